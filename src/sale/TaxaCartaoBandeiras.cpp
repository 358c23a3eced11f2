#include "sale/TaxaCartaoBandeiras.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>
#include <set>

QString NomeBandeira(int codigo)
{
    switch (codigo) {
    case 1: return QStringLiteral("Visa");
    case 2: return QStringLiteral("Mastercard");
    case 3: return QStringLiteral("American Express");
    case 4: return QStringLiteral("Sorocred");
    case 5: return QStringLiteral("Diners Club");
    case 6: return QStringLiteral("Elo");
    case 7: return QStringLiteral("Hipercard");
    case 8: return QStringLiteral("Aura");
    case 9: return QStringLiteral("Cabal");
    case 99: return QStringLiteral("Outros");
    default: return QString();
    }
}

Currency TBandeirasTaxasDto::GetTaxa(TTipoNFCe aTipo, int aQtdePar) const
{
    switch (aTipo) {
    case TTipoNFCe::CartaoCredito:
        return aQtdePar >= 1 && aQtdePar <= 12 ? Cred[size_t(aQtdePar - 1)] : Cred[12];
    case TTipoNFCe::CartaoDebito:
        return Debito;
    case TTipoNFCe::ValeAlimentacao:
    case TTipoNFCe::ValeRefeicao:
    case TTipoNFCe::ValePresente:
    case TTipoNFCe::ValeCombustivel:
        return Vale;
    default:
        return Currency();
    }
}

const TBandeirasTaxasDto *TListaBanTax::Find(int aIdMaquineta, int aIdBandeira) const
{
    for (const TBandeirasTaxasDto &t : Itens)
        if (t.IdMaquinetaPOS == aIdMaquineta && t.IdBandeira == aIdBandeira) return &t;
    return nullptr;
}

const TBandeirasTaxasDto *TListaBanTax::Exigir(int aIdMaquineta, int aIdBandeira) const
{
    const TBandeirasTaxasDto *taxa = Find(aIdMaquineta, aIdBandeira);
    if (!taxa && aIdMaquineta > 0 && aIdBandeira > 0)
        throw EMavoError(QStringLiteral("Informe a taxa para a maquineta e bandeiras selecionadas"));
    return taxa;
}

TBandeirasTaxasBlo::TBandeirasTaxasBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

namespace {
QString credColumn(int i) { return QStringLiteral("cred%1").arg(i, 2, 10, QLatin1Char('0')); }
}

QString TBandeirasTaxasBlo::GetDefaultSelect()
{
    QString s = QStringLiteral("SELECT\n  m.idFinanceira,\n  p.razaoSocial AS financeira,\n"
                               "  bandeiras_taxas.idBandeirasTaxas,\n  bandeiras_taxas.idMaquinetaPOS,\n"
                               "  bandeiras_taxas.idBandeira,\n  bandeiras_taxas.debito,\n  bandeiras_taxas.vale");
    for (int i = 1; i <= 13; ++i) s += QStringLiteral(",\n  bandeiras_taxas.") + credColumn(i);
    s += QStringLiteral("\nFROM bandeiras_taxas\n"
                        "  LEFT JOIN maquineta_pos AS m ON (m.idMaquinetaPos = bandeiras_taxas.idMaquinetaPos)\n"
                        "  LEFT JOIN pessoas       AS p ON (p.idPessoa       = m.idFinanceira)");
    return s;
}

TReturnListaBanTax TBandeirasTaxasBlo::select(const QString &sql, const QVariantList &binds) const
{
    TReturnListaBanTax r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, sql);
        for (const QVariant &b : binds) q.addBindValue(b);
        SqlValues::exec(q);
        auto lista = std::make_shared<TListaBanTax>();
        while (q.next()) {
            TBandeirasTaxasDto t;
            t.IdBandeirasTaxas = SqlValues::integer(q, "idBandeirasTaxas");
            t.IdMaquinetaPOS = SqlValues::integer(q, "idMaquinetaPOS");
            t.IdBandeira = SqlValues::integer(q, "idBandeira");
            t.IdFinanceira = SqlValues::integer(q, "idFinanceira");
            t.Financeira = SqlValues::text(q, "financeira");
            // Percentages are kept with two decimals.
            t.Debito = SqlValues::money(q, "debito").roundedHalfEven(2);
            t.Vale = SqlValues::money(q, "vale").roundedHalfEven(2);
            for (int i = 1; i <= 13; ++i)
                t.Cred[size_t(i - 1)] = SqlValues::money(q, credColumn(i).toLatin1().constData()).roundedHalfEven(2);
            lista->Itens.push_back(t);
        }
        r.Value = lista;
        r.HasError = false;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

TReturnListaBanTax TBandeirasTaxasBlo::SelectAll() const
{
    return select(GetDefaultSelect() + QStringLiteral("\nORDER BY bandeiras_taxas.idBandeirasTaxas"), {});
}

TReturnListaBanTax TBandeirasTaxasBlo::SelectByMaquineta(int aValue) const
{
    TReturnListaBanTax r = select(GetDefaultSelect()
                                      + QStringLiteral("\nWHERE\n  bandeiras_taxas.idMaquinetaPOS = ?\n"
                                                       "ORDER BY bandeiras_taxas.idBandeira, bandeiras_taxas.idBandeirasTaxas"),
                                  {aValue});
    if (r.HasError) return r;
    // Every brand without a row is offered, gaps included.
    std::set<int> presentes;
    for (const TBandeirasTaxasDto &t : r.Value->Itens) presentes.insert(t.IdBandeira);
    for (int codigo = 1; codigo <= 99; ++codigo) {
        if (NomeBandeira(codigo).isEmpty() || presentes.count(codigo)) continue;
        TBandeirasTaxasDto novo;
        novo.IdBandeira = codigo;
        novo.Debito = Currency();
        r.Value->Itens.push_back(novo);
    }
    return r;
}

TReturnBoolean TBandeirasTaxasBlo::Gravar(TBandeirasTaxasDto &dto) const
{
    TReturnBoolean r;
    try {
        QString cols = QStringLiteral("idMaquinetaPOS = ?, idBandeira = ?, debito = ?, vale = ?");
        for (int i = 1; i <= 13; ++i) cols += QStringLiteral(", ") + credColumn(i) + QStringLiteral(" = ?");
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, dto.IdBandeirasTaxas > 0
                                  ? QStringLiteral("UPDATE bandeiras_taxas SET ") + cols + QStringLiteral(" WHERE idBandeirasTaxas = ?")
                                  : QStringLiteral("INSERT INTO bandeiras_taxas SET ") + cols);
        q.addBindValue(dto.IdMaquinetaPOS);
        q.addBindValue(dto.IdBandeira);
        q.addBindValue(SqlValues::money(dto.Debito));
        q.addBindValue(SqlValues::money(dto.Vale));
        for (const Currency &c : dto.Cred) q.addBindValue(SqlValues::money(c));
        if (dto.IdBandeirasTaxas > 0) q.addBindValue(dto.IdBandeirasTaxas);
        SqlValues::exec(q);
        if (dto.IdBandeirasTaxas <= 0) dto.IdBandeirasTaxas = q.lastInsertId().toInt();
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}
