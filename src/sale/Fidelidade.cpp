/*
 * Records loyalty points earned and spent and works out a customer's balance. AddCredito and
 * AddDebito share one path: clear the current record, load the row the sale or movement may
 * already have, overwrite its fields, then save by Update or Insert. That single record,
 * fRegistro, is also what both select methods return by reference, so the next call changes what
 * an earlier caller holds. GetValores leaves it alone and sums in SQL.
 */
#include "sale/Fidelidade.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "sale/Calculo.h"
#include "sale/FinanceiroTipos.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

TPontuacaoDto::TPontuacaoDto()
{
    publish({{QLatin1StringView("IdPontuacao"), &IdPontuacao}, {QLatin1StringView("IdCliente"), &IdCliente},
             {QLatin1StringView("DtLancamento"), &DtLancamento}, {QLatin1StringView("Tipo"), &Tipo},
             {QLatin1StringView("Pontos"), &Pontos}, {QLatin1StringView("IdVenda"), &IdVenda},
             {QLatin1StringView("IdMovimentacao"), &IdMovimentacao}});
}

TPontuacaoBlo::TPontuacaoBlo(TConexao *conector) : TBLO(conector), fRegistro(std::make_unique<TPontuacaoDto>())
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
    // The base works on this same object, so what the methods here fill in is what gravar saves.
    SetDto(fRegistro.get());
}

// The column name goes into the SQL text unbound, so it must be a literal from the code, as both
// callers pass. When no row matches, the current record stays as it was; a caller that wants an
// empty one must clear it first.
TPontuacaoDto &TPontuacaoBlo::selectBy(const char *coluna, qint64 id)
{
    const TReturnObjLst<TPontuacaoDto> r =
        GetList({QStringLiteral("SELECT *"), QStringLiteral("FROM pontuacao_fidelidade"), QStringLiteral("WHERE"),
                 QStringLiteral("  %1 = %2").arg(QLatin1String(coluna)).arg(id), QStringLiteral("ORDER BY idPontuacao")});
    if (r.HasError) throw EMavoError(r.Mensage);
    if (const TPontuacaoDto *lido = r.Value->First()) {
        // The row becomes the current record, as read from the table.
        const QList<TPublishedField> &de = lido->Fields(), &para = fRegistro->Fields();
        // Fields are paired by position, which holds because both records are of the same class
        // and publish in the same order.
        for (int i = 0; i < de.size(); ++i) {
            if (de.at(i).field->IsNull()) para.at(i).field->SetIsNew();
            else para.at(i).field->SetValueBySQL(de.at(i).field->GetValue());
        }
        fRegistro->SetRecorded();
    }
    return *fRegistro;
}

TPontuacaoDto &TPontuacaoBlo::SelectByIdVenda(qint64 id) { return selectBy("idVenda", id); }
TPontuacaoDto &TPontuacaoBlo::SelectByIdMovimentacao(qint64 id) { return selectBy("idMovimentacao", id); }

TReturnBoolean TPontuacaoBlo::gravar()
{
    // An auto-increment key above 0 means selectBy found a row.
    return fRegistro->IdPontuacao.Value() > 0 ? Update() : Insert();
}

TReturnBoolean TPontuacaoBlo::AddCredito(qint64 idVenda, int idCliente, Currency Value)
{
    // Without this, a sale that has no row yet would keep the key of the record loaded before, and
    // gravar would overwrite that row.
    fRegistro->Clear();
    SelectByIdVenda(idVenda);
    Currency porValor;
    const TReturnBoolean lido = LerPontosPorValorPago(&porValor);
    if (lido.HasError) return lido;
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("SELECT PontosPorValorPago\nFROM pessoas\nWHERE idPessoa = ?"));
    q.addBindValue(idCliente);
    SqlValues::exec(q);
    const int extra = q.next() ? SqlValues::integer(q, "PontosPorValorPago") : 0;
    // The exact sum of both products, rounded once to whole points.
    const auto pontos = TCalculo::Produto(Value, porValor) + TCalculo::Produto(Value, Currency(extra));
    // With a setting of 1 and a customer rate of 2, a payment of 50.00 gives 50 + 100 = 150
    // points. With a rate of 0, 12.50 gives 12 and 13.50 gives 14.
    const Currency p = TCalculo::Arredondamento(0, pontos);

    const QDate hoje = Clock::today();
    TPontuacaoDto &d = *fRegistro;
    d.IdCliente.SetValue(idCliente);
    // Credits carry the last day of their month, so those of one month expire together. With a
    // validity of 1 month, a credit of 5 March is dated 31 March and counts through 30 April; on 1
    // May the limit is already 1 April.
    d.DtLancamento.SetValue(QDate(hoje.year(), hoje.month(), hoje.daysInMonth()));
    d.Tipo.SetValue(TTipoPontucao::Credito);
    d.Pontos.SetValue(int(p.raw() / Currency::Scale));
    d.IdVenda.SetValue(idVenda);
    d.IdMovimentacao.SetIsNull();
    return gravar();
}

TReturnBoolean TPontuacaoBlo::LerPontosPorValorPago(Currency *porValor) const
{
    TReturnBoolean r;
    const QString texto = FinanceiroSql::LerConfig(*fConector, QStringLiteral("CartaoFidelidade"), QStringLiteral("PontosPorValorPago"),
                                                   QStringLiteral("1")).toString();
    if (!Currency::tryParse(texto, *porValor)) {
        r.Mensage = QStringLiteral("Configuração CartaoFidelidade/PontosPorValorPago inválida: \"%1\".").arg(texto);
        return r;
    }
    r.HasError = false;
    r.Value = true;
    return r;
}

// Same path as AddCredito, but dated today. Value is expected positive: GetValores subtracts
// debits by their type, not by a sign.
TReturnBoolean TPontuacaoBlo::AddDebito(qint64 idMovimentacao, int idCliente, int Value)
{
    fRegistro->Clear();
    SelectByIdMovimentacao(idMovimentacao);
    TPontuacaoDto &d = *fRegistro;
    d.IdCliente.SetValue(idCliente);
    d.DtLancamento.SetValue(Clock::today());
    d.Tipo.SetValue(TTipoPontucao::Debito);
    d.Pontos.SetValue(Value);
    d.IdVenda.SetIsNull();
    d.IdMovimentacao.SetValue(idMovimentacao);
    return gravar();
}

int TPontuacaoBlo::GetValidadeMeses() const
{
    bool ok = false;
    const int m = FinanceiroSql::LerConfig(*fConector, QStringLiteral("CartaoFidelidade"), QStringLiteral("ValidadePontos"), 1).toInt(&ok);
    return ok ? m : 1;
}

QDate TPontuacaoBlo::LimiteValidade() const
{
    // A day the target month lacks becomes its last one: 31 March less 1 month is 28 or 29
    // February.
    return Clock::today().addMonths(-GetValidadeMeses());
}

TReturnPontuacaoValores TPontuacaoBlo::GetValores(int idCliente) const
{
    QSqlQuery q(fConector->database());
    // The literals 1 and 2 are TTipoPontucao's Credito and Debito and must change with it. A
    // credit has no movement and a debit no sale, so the IS NULL tests let each pass the other's
    // filter.
    SqlValues::prepare(q, QStringLiteral(
        "SELECT\n  SUM(IF(p.tipo = 1, p.pontos, 0)) AS credito,\n  SUM(IF(p.tipo = 2, p.pontos, 0)) AS debito\n"
        "FROM pontuacao_fidelidade AS p\n  LEFT JOIN vendas AS v ON (v.idVenda = p.idVenda)\n"
        "  LEFT JOIN movimentacao AS m ON (m.idMovimentacao = p.idMovimentacao)\nWHERE\n"
        "  (v.status IS NULL OR v.status = \"F\")\n  AND (m.stMov IS NULL OR m.stMov <> \"C\")\n"
        "  AND p.idCliente = ?\n  AND p.dtLancamento >= ?"));
    q.addBindValue(idCliente);
    q.addBindValue(SqlValues::date(LimiteValidade()));
    SqlValues::exec(q);
    TReturnPontuacaoValores r;
    if (q.next()) {
        r.Credito = SqlValues::integer(q, "credito");
        r.Debito = SqlValues::integer(q, "debito");
    }
    r.Saldo = r.Credito - r.Debito;
    return r;
}
