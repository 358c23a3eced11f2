#include "sale/Fidelidade.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "sale/Calculo.h"
#include "sale/FinanceiroTipos.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

TPontuacaoBlo::TPontuacaoBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

TPontuacaoDto &TPontuacaoBlo::selectBy(const char *coluna, qint64 id)
{
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("SELECT *\nFROM pontuacao_fidelidade\nWHERE\n  %1 = ?\nORDER BY idPontuacao")
                              .arg(QString::fromLatin1(coluna)));
    q.addBindValue(id);
    SqlValues::exec(q);
    if (q.next()) {
        fObj.IdPontuacao = SqlValues::int64(q, "idPontuacao");
        fObj.IdCliente = SqlValues::integer(q, "idCliente");
        fObj.DtLancamento = SqlValues::date(q, "dtLancamento");
        fObj.Tipo = TTipoPontucao(SqlValues::integer(q, "tipo"));
        fObj.Pontos = SqlValues::integer(q, "pontos");
        fObj.IdVenda = SqlValues::int64(q, "idVenda");
        fObj.IdMovimentacao = SqlValues::int64(q, "idMovimentacao");
    }
    return fObj;
}

TPontuacaoDto &TPontuacaoBlo::SelectByIdVenda(qint64 id) { return selectBy("idVenda", id); }
TPontuacaoDto &TPontuacaoBlo::SelectByIdMovimentacao(qint64 id) { return selectBy("idMovimentacao", id); }

TReturnBoolean TPontuacaoBlo::gravar()
{
    TReturnBoolean r;
    try {
        QSqlQuery q(fConector->database());
        const bool update = fObj.IdPontuacao > 0;
        SqlValues::prepare(q, update ? QStringLiteral("UPDATE pontuacao_fidelidade SET idCliente = ?, dtLancamento = ?, tipo = ?, "
                                                      "pontos = ?, idVenda = ?, idMovimentacao = ? WHERE idPontuacao = ?")
                                     : QStringLiteral("INSERT INTO pontuacao_fidelidade (idCliente, dtLancamento, tipo, pontos, "
                                                      "idVenda, idMovimentacao) VALUES (?, ?, ?, ?, ?, ?)"));
        q.addBindValue(fObj.IdCliente);
        q.addBindValue(SqlValues::date(fObj.DtLancamento));
        q.addBindValue(int(fObj.Tipo));
        q.addBindValue(fObj.Pontos);
        q.addBindValue(fObj.IdVenda > 0 ? QVariant(fObj.IdVenda) : SqlValues::nullInt());
        q.addBindValue(fObj.IdMovimentacao > 0 ? QVariant(fObj.IdMovimentacao) : SqlValues::nullInt());
        if (update) q.addBindValue(fObj.IdPontuacao);
        SqlValues::exec(q);
        if (!update) fObj.IdPontuacao = q.lastInsertId().toLongLong();
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

TReturnBoolean TPontuacaoBlo::AddCredito(qint64 idVenda, int idCliente, Currency Value)
{
    fObj.Clear();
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
    const Currency p = TCalculo::Arredondamento(0, pontos);

    const QDate hoje = Clock::today();
    fObj.IdCliente = idCliente;
    fObj.DtLancamento = QDate(hoje.year(), hoje.month(), hoje.daysInMonth());
    fObj.Tipo = TTipoPontucao::Credito;
    fObj.Pontos = int(p.raw() / Currency::Scale);
    fObj.IdVenda = idVenda;
    fObj.IdMovimentacao = 0;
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

TReturnBoolean TPontuacaoBlo::AddDebito(qint64 idMovimentacao, int idCliente, int Value)
{
    fObj.Clear();
    SelectByIdMovimentacao(idMovimentacao);
    fObj.IdCliente = idCliente;
    fObj.DtLancamento = Clock::today();
    fObj.Tipo = TTipoPontucao::Debito;
    fObj.Pontos = Value;
    fObj.IdVenda = 0;
    fObj.IdMovimentacao = idMovimentacao;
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
    return Clock::today().addMonths(-GetValidadeMeses());
}

TReturnPontuacaoValores TPontuacaoBlo::GetValores(int idCliente) const
{
    QSqlQuery q(fConector->database());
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
