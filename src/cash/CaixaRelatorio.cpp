/*
 * Builds the cash register's vouchers and its shift report as lists of text lines, each with an
 * optional font role, and sends such lists to the receipt printer. The builders only read the
 * database and return the lines, so the same result can be turned into plain strings or printed.
 * The shift report first loads the payment types, then adds sales and cash book entries to them,
 * and only then writes its sections from those sums. The closing report is the shift report of a
 * register's latest entry. A failed statement leaves a builder as an exception, so no partial list
 * is returned.
 */
#include "cash/CaixaRelatorio.h"
#include "cash/CaixaFormatos.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "printers/MiniImpressoraFactory.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

using namespace CaixaFormatos;

namespace CaixaRelatorio {

namespace {

const QString kHash = QString(48, QLatin1Char('#'));

// Turns a failed statement into an exception carrying the database's text, so the callers can go
// straight to reading rows.
void exec(QSqlQuery &q)
{
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
}

QString cfg(TConexao &con, const QString &chave)
{
    return ConfigTexto(GetConfig(QStringLiteral("INFOGERAL"), chave, QString(), con));
}

// "n - descrição" as the database builds it; empty for a register without a row.
QString textoCaixa(TConexao &con, int caixa)
{
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT CONCAT(idCaixa, ' - ', descricao) FROM caixas WHERE idCaixa = ?"));
    q.addBindValue(caixa);
    exec(q);
    return q.next() ? q.value(0).toString() : QString();
}

// Text form of the shift limits as bound in the queries; fractions of a second are dropped.
QString sqlDt(const QDateTime &dt) { return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

void add(TLinhasCaixa &l, const QString &t, TFonteCaixa f = TFonteCaixa::Nenhuma) { l.append({t, f}); }

// One payment type and its sums for the shift. The difference is kept apart from the receipts
// because the report shows the received value and the counted value side by side.
struct TipoPg {
    QString cod, descricao;
    Currency vendas, recebimentos, baixaCredito, diferenca;
    QString motivo;
    bool temMotivo = false;
};

// One cash book row, held in memory because the report goes through the same rows several times
// with different filters.
struct Lancamento {
    QString conta, tipo, historico, nome;
    Currency valor;
    QDateTime data;
    QString codTipoPg;
};

} // namespace

// The left joins keep the voucher printable when the register or operator row is gone: that text
// is then empty. Only a missing entry raises an error.
TLinhasCaixa Abertura(TConexao &con, int idEntrada)
{
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral(
        "SELECT CONCAT(c.idCaixa, ' - ', c.descricao), CONCAT(o.idOperador, ' - ', o.login), eo.dtHrEntrada "
        "FROM entrada_operadores eo LEFT JOIN caixas c ON c.idCaixa = eo.idCaixa "
        "LEFT JOIN acesso_operadores o ON o.idOperador = eo.idOprAbertura "
        "WHERE eo.idEntradaOperador = ?"));
    q.addBindValue(idEntrada);
    exec(q);
    if (!q.next()) throw EMavoError(QStringLiteral("Caixa sem abertura."));
    TLinhasCaixa l;
    add(l, kHash);
    add(l, QStringLiteral("ABERTURA DE CAIXA"), TFonteCaixa::Titulo);
    add(l, kHash);
    // The cut lengths fill a 48-character line: a 7-character label leaves 41 here, and the
    // 10-character operator label leaves 38.
    add(l, QStringLiteral("Caixa: ") + L(q.value(0).toString(), 41));
    add(l, QStringLiteral("Data Abertura: ") + DT(q.value(2).toDateTime()));
    add(l, QStringLiteral("Operador: ") + L(q.value(1).toString(), 38));
    add(l, QString());
    return l;
}

// Only the two register names are looked up; the date, value, operator and payment description are
// printed as the caller passes them.
TLinhasCaixa SuprimentoSangria(TConexao &con, TSuprimentoSangria tipo, const QDateTime &data, const Currency &valor,
                               int caixaOrigem, int caixaDestino, int operador, const QString &login,
                               const QString &descricaoPG)
{
    QSqlQuery q(con.database());
    // Two scalar subqueries bring both names in one statement and one row. A register that does
    // not exist gives NULL, printed as an empty name, without hiding the other one.
    q.prepare(QStringLiteral("SELECT (SELECT CONCAT(idCaixa, ' - ', descricao) FROM caixas WHERE idCaixa = ?), "
                             "(SELECT CONCAT(idCaixa, ' - ', descricao) FROM caixas WHERE idCaixa = ?)"));
    q.addBindValue(caixaOrigem);
    q.addBindValue(caixaDestino);
    exec(q);
    QString origem, destino;
    if (q.next()) {
        origem = q.value(0).toString();
        destino = q.value(1).toString();
    }
    TLinhasCaixa l;
    add(l, kHash);
    add(l, tipo == TSuprimentoSangria::ssSangria ? QStringLiteral("SANGRIA") : QStringLiteral("SUPRIMENTO"),
        TFonteCaixa::Titulo);
    add(l, kHash);
    add(l, QStringLiteral("Caixa Origem:  ") + L(origem, 33));
    add(l, QStringLiteral("Caixa Destino: ") + L(destino, 33));
    add(l, QStringLiteral("Data: ") + DT(data));
    add(l, QStringLiteral("Operador: ") + L(QString::number(operador) + QStringLiteral(" - ") + login, 38));
    add(l, QStringLiteral("Tipo: ") + L(descricaoPG, 42));
    add(l, QString());
    add(l, QStringLiteral("VALOR"), TFonteCaixa::Titulo);
    add(l, C(valor), TFonteCaixa::Titulo);
    add(l, QString());
    add(l, QString());
    return l;
}

// Like the supply voucher, but with a single register and a free description that may run over
// several lines.
TLinhasCaixa Despesa(TConexao &con, const QString &descricao, int caixaOrigem, const QString &descricaoPG,
                     const QString &login, int operador, const Currency &valor, const QDateTime &data)
{
    TLinhasCaixa l;
    add(l, kHash);
    add(l, QStringLiteral("DESPESA"), TFonteCaixa::Titulo);
    add(l, kHash);
    add(l, QStringLiteral("Caixa Origem:  ") + L(textoCaixa(con, caixaOrigem), 33));
    add(l, QStringLiteral("Data: ") + DT(data));
    add(l, QStringLiteral("Operador: ") + L(QString::number(operador) + QStringLiteral(" - ") + login, 38));
    add(l, QStringLiteral("Tipo: ") + L(descricaoPG, 42));
    add(l, QString());
    add(l, QStringLiteral("Descrição: ") + L(descricao, 37));
    // The first line holds 37 characters after its label and the rest follows in full lines: a
    // description of 100 characters is split into 37, 48 and 15. One of 37 or fewer adds no line
    // here.
    for (const QString &p : Pedacos(descricao.mid(37), 48)) add(l, p);
    add(l, QString());
    add(l, QStringLiteral("VALOR"), TFonteCaixa::Titulo);
    add(l, C(valor), TFonteCaixa::Titulo);
    add(l, QString());
    add(l, QString());
    return l;
}

// Reports one shift, open or closed. The time in agora is used only as the end of a shift that has
// no closing time yet. Unlike Fechamento, which returns an empty list when it finds no entry, this
// raises an error for an unknown one.
TLinhasCaixa Turno(TConexao &con, int idEntrada, const TOpcoes &op, const QDateTime &agora)
{
    // Most columns below are derived from W, but the receipts table and its heading are laid out
    // for 48 characters whatever W is.
    const int W = op.largura;
    const bool tx = op.texto;
    QSqlQuery t(con.database());
    t.prepare(QStringLiteral(
        "SELECT eo.idCaixa, CONCAT(c.idCaixa, ' - ', c.descricao), CONCAT(oa.idOperador, ' - ', oa.login), "
        "CONCAT(ofc.idOperador, ' - ', ofc.login), eo.dtHrEntrada, eo.dtHrSaida "
        "FROM entrada_operadores eo LEFT JOIN caixas c ON c.idCaixa = eo.idCaixa "
        "LEFT JOIN acesso_operadores oa ON oa.idOperador = eo.idOprAbertura "
        "LEFT JOIN acesso_operadores ofc ON ofc.idOperador = eo.idOprFechamento "
        "WHERE eo.idEntradaOperador = ?"));
    t.addBindValue(idEntrada);
    exec(t);
    if (!t.next()) throw EMavoError(QStringLiteral("Movimentação do caixa não encontrada."));
    const int caixa = t.value(0).toInt();
    const QString caixaTexto = t.value(1).toString();
    const QString oprAbertura = t.value(2).toString();
    const QString oprFechamento = t.value(3).toString();
    const QDateTime inicio = t.value(4).toDateTime();
    const bool fechado = !t.value(5).isNull();
    const QDateTime fim = fechado ? t.value(5).toDateTime() : agora;
    // These two texts bound the time-limited queries below, and BETWEEN includes both ends.
    const QString S = sqlDt(inicio), E = sqlDt(fim);

    // Each setting is compared as one whole account code with the account of a cash book row, so a
    // list of codes in it would match no row.
    const QString sup = cfg(con, QStringLiteral("codContasCaixaSuprimento"));
    const QString san = cfg(con, QStringLiteral("codContasCaixaSangria"));
    const QString est = cfg(con, QStringLiteral("codContaCaixaEstorno"));
    const QString batE = cfg(con, QStringLiteral("codContasCaixaBatEntrada"));
    const QString batS = cfg(con, QStringLiteral("codContasCaixaBatSaida"));

    // Payment types with their sums.
    QList<TipoPg> tipos;
    // Position of each code in tipos. The list must be complete before any sum is added, and it
    // must not be reordered afterwards, or the positions would point at other types.
    QMap<QString, int> indice;
    {
        QSqlQuery q(con.database());
        // Grouping leaves one row per code even if the table repeats it. Types without movement
        // stay in the list and print with zero.
        q.prepare(QStringLiteral("SELECT codTipoPg, MAX(descricao) FROM tipo_pg GROUP BY codTipoPg ORDER BY codTipoPg"));
        exec(q);
        while (q.next()) {
            TipoPg tp;
            tp.cod = q.value(0).toString();
            tp.descricao = q.value(1).toString();
            indice.insert(tp.cod, int(tipos.size()));
            tipos << tp;
        }
    }
    {
        QSqlQuery q(con.database());
        // Sales count by the movement's issue date and time. COALESCE matters in the filters: a
        // NULL status compared with 'C' would give NULL and drop the row, while here it counts as
        // not cancelled.
        q.prepare(QStringLiteral(
            "SELECT c.codTipoPg, c.valor FROM contas c JOIN movimentacao m ON m.idMovimentacao = c.idOrigem "
            "WHERE c.tpOrigem = 'MOV' AND COALESCE(c.status, '') <> 'C' AND c.tipo = 'C' AND COALESCE(m.stMov, '') <> 'C' "
            "AND c.idCaixa = ? AND ADDTIME(m.dtEmissao, m.hrEmissao) BETWEEN ? AND ? "
            "AND COALESCE(c.historico, '') NOT LIKE '%RST:%'"));
        q.addBindValue(caixa);
        q.addBindValue(S);
        q.addBindValue(E);
        exec(q);
        // A receivable whose payment type is not in tipo_pg is left out of the sales.
        while (q.next())
            if (indice.contains(q.value(0).toString()))
                tipos[indice.value(q.value(0).toString())].vendas += Currency::fromDouble(q.value(1).toDouble());
    }
    QList<Lancamento> livro;
    {
        QSqlQuery q(con.database());
        // The order by id decides both the order of the printed entries and which count reason
        // comes first. The left join keeps entries without a matching operator, with an empty
        // name.
        q.prepare(QStringLiteral(
            "SELECT COALESCE(l.codContasCaixa, ''), l.tipo, COALESCE(l.historico, ''), COALESCE(o.nomeExibicao, ''), "
            "l.valor, l.dtLancamento, l.codTipoPg FROM livro_caixa l LEFT JOIN acesso_operadores o ON o.idOperador = l.caixa "
            "WHERE l.idCaixa = ? AND l.dtLancamento BETWEEN ? AND ? ORDER BY l.idLivroCaixa"));
        q.addBindValue(caixa);
        q.addBindValue(S);
        q.addBindValue(E);
        exec(q);
        while (q.next()) {
            Lancamento r;
            r.conta = q.value(0).toString();
            r.tipo = q.value(1).toString();
            r.historico = q.value(2).toString();
            r.nome = q.value(3).toString();
            r.valor = Currency::fromDouble(q.value(4).toDouble());
            r.data = q.value(5).toDateTime();
            r.codTipoPg = q.value(6).toString();
            livro << r;
        }
    }
    for (const Lancamento &r : livro) {
        // An unknown payment type is skipped only in the sums per type; the same row can still
        // appear among the supplies, withdrawals and expenses, which read livro again.
        if (!indice.contains(r.codTipoPg)) continue;
        TipoPg &tp = tipos[indice.value(r.codTipoPg)];
        const bool credito = r.tipo == QLatin1String("C");
        const Currency assinado = credito ? r.valor : -r.valor;
        // Receipts are the credits other than supplies and count surpluses, plus reversals of
        // either sign. A credit of 100,00 and a reversal debit of 30,00 leave 70,00. Rows marked
        // [PgCred] go to the credit settlement sum instead, which has its own total.
        if (r.conta != sup && r.conta != batE && (credito || r.conta == est)) {
            if (r.historico.contains(QStringLiteral("[PgCred]"))) tp.baixaCredito += assinado;
            else tp.recebimentos += assinado;
        }
        // Count adjustments keep their sign: a debit of 5,00 on the batS account makes the
        // difference -5,00.
        if (r.conta == batE || r.conta == batS) {
            tp.diferenca += assinado;
            // Only the first reason per type is kept. The flag, not the text, records that one was
            // taken, so an empty first reason is not replaced by a later one.
            if (!tp.temMotivo) {
                tp.temMotivo = true;
                tp.motivo = r.historico;
            }
        }
    }

    TLinhasCaixa l;
    const QString hashes(W, QLatin1Char('#'));
    const QString tracos(W, QLatin1Char('-'));
    const QString iguais(W, QLatin1Char('='));
    // The label is right-aligned in W - 14 characters and the value in the last 14. With W at 48,
    // the longest label, the one for cancelled values, has exactly the 34 characters available.
    // Bold is given only outside text mode.
    const auto total = [&](const QString &rotulo, const Currency &v, bool negrito) {
        add(l, P(rotulo, W - 14) + P(C(v), 14), negrito && !tx ? TFonteCaixa::Total : TFonteCaixa::Nenhuma);
    };
    // Text mode centres with blanks; otherwise the section font does the centring when Enviar
    // prints the line.
    const auto secao = [&](const QString &titulo) {
        if (tx) add(l, M(titulo, W));
        else add(l, titulo, TFonteCaixa::Secao);
    };

    add(l, hashes);
    if (tx) add(l, M(fechado ? QStringLiteral("MOVIMENTAÇÃO DO CAIXA") : QStringLiteral("MOVIMENTAÇÃO DO CAIXA ATUAL"), W));
    else add(l, QStringLiteral("FECHAMENTO DO CAIXA"), TFonteCaixa::Titulo);
    add(l, hashes);
    add(l, QStringLiteral("Caixa: ") + L(caixaTexto, W - 7));
    add(l, QStringLiteral("Data Abertura:   ") + DT(inicio));
    // In text mode an open shift shows no closing date or closing operator, since its end is only
    // the moment of the report.
    if (!tx || fechado) add(l, QStringLiteral("Data Fechamento: ") + DT(fim));
    if (oprAbertura != oprFechamento) {
        add(l, QStringLiteral("Operador Abertura:   ") + L(oprAbertura, W - 21));
        if (!tx || fechado) add(l, QStringLiteral("Operador Fechamento: ") + L(oprFechamento, W - 21));
    } else {
        add(l, QStringLiteral("Operador: ") + L(oprAbertura, W - 10));
    }

    // Sales.
    add(l, QString());
    add(l, QStringLiteral("Vendas.:"));
    add(l, QString());
    Currency totVendas, totReceb, totBaixa;
    for (const TipoPg &tp : tipos) {
        // Code, description and their blanks take 24 characters, and the value gets the rest. A
        // description longer than 20 is not cut and pushes the value to the right.
        add(l, P(tp.cod, 2, QLatin1Char('0')) + QLatin1Char(' ') + R(tp.descricao, 20) + QLatin1Char(' ') +
                   P(N(tp.vendas), W - 24));
        totVendas += tp.vendas;
    }
    add(l, tracos);
    total(QStringLiteral("Total vendas:"), totVendas, true);

    // Receipts with the count differences.
    add(l, QString());
    add(l, QStringLiteral("Recebimentos.:"));
    add(l, QString());
    add(l, QStringLiteral("FORMA RECEBIMENTO        V. RECEBIDO    V. CAIXA"));
    for (const TipoPg &tp : tipos) {
        // The columns add up to 48: 24 for the type, 12 for the received value, a blank and 11 for
        // the counted value. Receipts of 100,00 with a difference of -5,00 print 100,00 and 95,00.
        add(l, P(tp.cod, 2, QLatin1Char('0')) + QLatin1Char(' ') + R(tp.descricao, 20) + QLatin1Char(' ') +
                   P(N(tp.recebimentos), 12) + QLatin1Char(' ') + P(N(tp.recebimentos + tp.diferenca), 11));
        if (tp.diferenca != Currency()) {
            add(l, QStringLiteral("  Diferença ") + N(tp.diferenca));
            // The bare standard heading says nothing about the reason, so it is not printed. Other
            // reasons are split at W - 2 to leave room for the two-blank indent.
            if (tp.motivo.trimmed() != QStringLiteral("Batimento Caixa:"))
                for (const QString &p : Pedacos(tp.motivo, W - 2)) add(l, QStringLiteral("  ") + p);
        }
        // The total takes the counted value, so differences reach the grand total through the
        // receipts and must not be added again there.
        totReceb += tp.recebimentos + tp.diferenca;
        totBaixa += tp.baixaCredito;
    }
    add(l, tracos);
    total(QStringLiteral("Total recebimentos:"), totReceb, true);
    add(l, QString());
    total(QStringLiteral("Total baixa de crédito:"), totBaixa, true);

    // Supplies, withdrawals and expenses.
    const auto linhaLivro = [&](const Lancamento &r) {
        // Name 13, date and time 19, value 14 and two blanks make 48. An entry at exactly midnight
        // prints the date alone, which makes its line shorter.
        add(l, R(L(r.nome, 13), 13) + QLatin1Char(' ') + DT(r.data) + QLatin1Char(' ') + P(C(r.valor), 14));
    };
    // Entries paid from a balance are kept out of the three lists below and their totals; the sums
    // per payment type above were made from the unfiltered rows.
    QList<Lancamento> listados;
    for (const Lancamento &r : livro)
        if (!r.historico.contains(QStringLiteral("Pagamento C/Saldo"))) listados << r;
    Currency totSup, totSan, totDesp;
    add(l, QString());
    secao(QStringLiteral("SUPRIMENTOS"));
    add(l, iguais);
    // Selected by account alone and summed unsigned; the sign comes in the grand total, where
    // supplies add and withdrawals subtract.
    for (const Lancamento &r : listados)
        if (r.conta == sup) {
            linhaLivro(r);
            totSup += r.valor;
        }
    total(QStringLiteral("Total suprimentos:"), totSup, false);
    add(l, QString());
    secao(QStringLiteral("SANGRIAS"));
    add(l, iguais);
    for (const Lancamento &r : listados)
        if (r.conta == san) {
            linhaLivro(r);
            totSan += r.valor;
        }
    total(QStringLiteral("Total sangrias:"), totSan, false);
    add(l, QString());
    secao(QStringLiteral("DESPESAS"));
    add(l, iguais);
    // Expenses are what remains of the rows that are not credits. Withdrawals have their own
    // total, and reversals and count shortages already went into the sums per type, so listing
    // them here would subtract them twice.
    for (const Lancamento &r : listados)
        if (r.conta != san && r.conta != est && r.conta != batS && r.tipo != QLatin1String("C")) {
            linhaLivro(r);
            for (const QString &p : Pedacos(r.historico, W - 2)) add(l, QStringLiteral("  ") + p);
            totDesp += r.valor;
        }
    total(QStringLiteral("Total despesas:"), totDesp, false);

    // Cancelled receivables, for information only.
    Currency cancelados;
    {
        QSqlQuery q(con.database());
        // Selected by the receivable's own entry date, not by the movement's issue time as the
        // sales are. The sum is printed and enters no other total.
        q.prepare(QStringLiteral(
            "SELECT c.valor FROM contas c JOIN movimentacao m ON m.idMovimentacao = c.idOrigem "
            "WHERE c.tpOrigem = 'MOV' AND c.status = 'C' AND c.idCaixa = ? AND c.dtLancamento BETWEEN ? AND ?"));
        q.addBindValue(caixa);
        q.addBindValue(S);
        q.addBindValue(E);
        exec(q);
        while (q.next()) cancelados += Currency::fromDouble(q.value(0).toDouble());
    }
    add(l, QString());
    total(QStringLiteral("Cancelados(Meramente informativo):"), cancelados, false);
    add(l, QString());
    // Receipts of 500,00, supplies of 100,00, withdrawals of 200,00 and expenses of 50,00 give
    // 350,00. Sales, credit settlements and cancelled values stay out.
    total(QStringLiteral("Total Geral:"), totReceb + totSup - totSan - totDesp, true);

    // Values per seller and payment type.
    add(l, QString());
    add(l, tx ? M(QStringLiteral("VALORES POR VENDEDOR"), W) : M(QStringLiteral("VALORES POR OPERADOR DO CAIXA"), W));
    add(l, QString(48, QLatin1Char('=')));
    {
        QSqlQuery q(con.database());
        // The filters are those of the sales query and should change together with it. The inner
        // join to vendas leaves out movements without a sale, so these values can add up to less
        // than the sales total.
        q.prepare(QStringLiteral(
            "SELECT CONCAT('[', v.idVendedor, '] ', p.razaoSocial), CONCAT('[', c.codTipoPg, '] ', tp.descricao), c.valor "
            "FROM vendas v JOIN movimentacao m ON m.idVenda = v.idVenda "
            "JOIN contas c ON c.tpOrigem = 'MOV' AND c.idOrigem = m.idMovimentacao "
            "LEFT JOIN pessoas p ON p.idPessoa = v.idVendedor LEFT JOIN tipo_pg tp ON tp.codTipoPg = c.codTipoPg "
            "WHERE COALESCE(c.status, '') <> 'C' AND c.tipo = 'C' AND COALESCE(m.stMov, '') <> 'C' AND c.idCaixa = ? "
            "AND ADDTIME(m.dtEmissao, m.hrEmissao) BETWEEN ? AND ? AND COALESCE(c.historico, '') NOT LIKE '%RST:%' "
            "ORDER BY v.idVendedor, c.codTipoPg, c.idConta"));
        q.addBindValue(caixa);
        q.addBindValue(S);
        q.addBindValue(E);
        exec(q);
        // Summed here in the exact money type, grouped by seller and payment type in query order.
        struct Grupo { QString vendedor, pagamento; Currency valor; };
        QList<Grupo> grupos;
        while (q.next()) {
            const QString vend = q.value(0).toString(), pag = q.value(1).toString();
            const Currency v = Currency::fromDouble(q.value(2).toDouble());
            // Comparing with the last group alone is enough because the query returns the rows of
            // a seller and payment type next to each other; the ORDER BY must keep that.
            if (!grupos.isEmpty() && grupos.last().vendedor == vend && grupos.last().pagamento == pag) grupos.last().valor += v;
            else grupos.append({vend, pag, v});
        }
        // Without this flag, a first group with an empty seller would equal the initial atual and
        // lose its "Nenhum" heading.
        bool primeiro = true;
        QString atual;
        for (const Grupo &g : grupos) {
            if (primeiro || g.vendedor != atual) {
                add(l, g.vendedor.trimmed().isEmpty() ? QStringLiteral("Nenhum") : L(g.vendedor, W));
                atual = g.vendedor;
                primeiro = false;
            }
            // Four blanks, W - 15 for the payment type, one blank and 10 for the value fill the
            // width. Outside text mode the value follows a fixed 33-character column and is not
            // right-aligned.
            if (tx) add(l, QStringLiteral("    ") + R(L(g.pagamento, W - 15), W - 15) + QLatin1Char(' ') + P(N(g.valor), 10));
            else add(l, QStringLiteral("    ") + R(L(g.pagamento, 33), 33) + QLatin1Char(' ') + N(g.valor));
        }
    }
    add(l, tx ? QStringLiteral(" ") : QString());
    return l;
}

// Takes the register's entry with the highest id, whether open or closed. A register that was
// never opened gives an empty list, not an error.
TLinhasCaixa Fechamento(TConexao &con, int caixa)
{
    QSqlQuery q(con.database());
    q.prepare(QStringLiteral("SELECT idEntradaOperador FROM entrada_operadores WHERE idCaixa = ? "
                             "ORDER BY idEntradaOperador DESC LIMIT 1"));
    q.addBindValue(caixa);
    exec(q);
    if (!q.next()) return {};
    // Turno does not read the empty time passed here when the entry has a closing time.
    return Turno(con, q.value(0).toInt(), TOpcoes{}, QDateTime());
}

// Keeps the order and the empty lines, and drops the font roles.
QStringList Textos(const TLinhasCaixa &linhas)
{
    QStringList r;
    for (const TLinhaCaixa &l : linhas) r << l.texto;
    return r;
}

// Translates the font roles into printer fonts: titles are centred, expanded and bold, sections
// centred and bold, totals only bold. All lines are added first, and one print call follows.
void Enviar(AMiniImpressora &impressora, const TLinhasCaixa &linhas)
{
    TFonteMiniImpressora titulo, secao, total;
    titulo.Alinhamento = Centralizado;
    titulo.Densidade = Expandido;
    titulo.Negrito = true;
    secao.Alinhamento = Centralizado;
    secao.Negrito = true;
    total.Negrito = true;
    for (const TLinhaCaixa &l : linhas) {
        // Stays null for a line without a role. The three fonts are locals that live until the
        // print call has returned.
        const TFonteMiniImpressora *f = nullptr;
        switch (l.fonte) {
        case TFonteCaixa::Titulo: f = &titulo; break;
        case TFonteCaixa::Secao: f = &secao; break;
        case TFonteCaixa::Total: f = &total; break;
        case TFonteCaixa::Nenhuma: break;
        }
        impressora.AddTexto(l.texto, f);
    }
    impressora.Imprimir(true);
}

void Imprimir(const TLinhasCaixa &linhas)
{
    std::unique_ptr<AMiniImpressora> impressora = TMiniImpressoraFactory::GetAMiniImpressora();
    // Without a printer from the factory the lines are dropped silently, and the caller is not
    // told.
    if (!impressora) return;
    Enviar(*impressora, linhas);
}

} // namespace CaixaRelatorio
