#include "sale/FormaPgtoTipoPg.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

QString NomeTipoNFCe(TTipoNFCe t)
{
    switch (t) {
    case TTipoNFCe::Sem: return QStringLiteral("Sem");
    case TTipoNFCe::Dinheiro: return QStringLiteral("Dinheiro");
    case TTipoNFCe::Cheque: return QStringLiteral("Cheque");
    case TTipoNFCe::CartaoCredito: return QStringLiteral("CartaoCredito");
    case TTipoNFCe::CartaoDebito: return QStringLiteral("CartaoDebito");
    case TTipoNFCe::CreditoLoja: return QStringLiteral("CreditoLoja");
    case TTipoNFCe::ValeAlimentacao: return QStringLiteral("ValeAlimentacao");
    case TTipoNFCe::ValeRefeicao: return QStringLiteral("ValeRefeicao");
    case TTipoNFCe::ValePresente: return QStringLiteral("ValePresente");
    case TTipoNFCe::ValeCombustivel: return QStringLiteral("ValeCombustivel");
    case TTipoNFCe::Outros: return QStringLiteral("Outros");
    }
    return QStringLiteral("null_%1").arg(int(t), 2, 10, QLatin1Char('0'));
}

TTipoNFCe TipoNFCeDeNumero(int numero)
{
    return numero >= 0 && numero <= 99 ? TTipoNFCe(numero) : TTipoNFCe::Sem;
}

bool TipoNFCeEhCartao(TTipoNFCe t)
{
    const int n = int(t);
    return n == 3 || n == 4 || (n >= 10 && n <= 13);
}

const TTipoPgDto *TListaTipoPg::Find(const QString &CodTipoPg) const
{
    for (const TTipoPgDto &t : Itens)
        if (t.CodTipoPg == CodTipoPg) return &t;
    return nullptr;
}

TTipoPgBlo::TTipoPgBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

QString TTipoPgBlo::GetDefaultSelect()
{
    return QStringLiteral("SELECT\n  tipo_pg.codTipoPg,\n  tipo_pg.descricao,\n  tipo_pg.parcelado,\n  tipo_pg.tPag\nFROM tipo_pg");
}

TReturnListaTipoPg TTipoPgBlo::select(const QString &sql, const QVariantList &binds) const
{
    TReturnListaTipoPg r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, sql);
        for (const QVariant &b : binds) q.addBindValue(b);
        SqlValues::exec(q);
        auto lista = std::make_shared<TListaTipoPg>();
        while (q.next()) {
            TTipoPgDto t;
            t.CodTipoPg = SqlValues::text(q, "codTipoPg");
            t.Descricao = SqlValues::text(q, "descricao");
            t.Parcelado = SqlValues::text(q, "parcelado").toUpper() == QLatin1String("S");
            t.TPag = TipoNFCeDeNumero(SqlValues::integer(q, "tPag"));
            lista->Itens.push_back(t);
        }
        r.Value = lista;
        r.HasError = false;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

TReturnListaTipoPg TTipoPgBlo::SelectAll() const
{
    return select(GetDefaultSelect() + QStringLiteral("\nORDER BY tipo_pg.codTipoPg"), {});
}

TReturnListaTipoPg TTipoPgBlo::SelecionarPorTipoNFCe(TTipoNFCe tipo) const
{
    return select(GetDefaultSelect() + QStringLiteral("\nWHERE tPag = ?\nORDER BY tipo_pg.codTipoPg"), {int(tipo)});
}

TReturnListaTipoPg TTipoPgBlo::SelectDistinctTipoNFCe() const
{
    // One row per kind: the lowest code of each (a plain GROUP BY would pick any row).
    return select(GetDefaultSelect()
                      + QStringLiteral("\nWHERE\n  tPag IN (1, 2, 3, 99)\n  AND codTipoPg = (SELECT MIN(t2.codTipoPg) FROM tipo_pg AS t2 WHERE t2.tPag = tipo_pg.tPag)\nORDER BY tPag"),
                  {});
}
