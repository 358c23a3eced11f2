/*
 * Undoes financial accounts: a settled one is reversed, with an opposite cash book line, and any
 * other is simply marked cancelled. CancelarContas walks the accounts of one origin and picks the
 * way for each by its status, using TEstorno for the settled ones and CancelarConta for the rest.
 * Refusals the user can act on are shown in a message and end in false, while database errors are
 * raised again with a prefix. No transaction is opened here, so a caller that needs all the steps
 * or none must hold one. The remaining functions are look-ups for cash accounts, payment types and
 * customer credit.
 */
#include "sale/FinanceiroEstorno.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "sale/LivroCaixa.h"
#include "sale/SqlValues.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// Rows whose history holds "RST:" + the id, the exact id: no digit may follow.
const QString kRstMatch = QStringLiteral("historico REGEXP CONCAT('RST:', ?, '([^0-9]|$)')");

} // namespace

TEstorno::TEstorno(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

// Checks come first and writes after, so a refusal leaves the data untouched. The writes are
// three: the account loses its settlement, the cash book gets the opposite line, and the accounts
// linked by "RST:" are deleted. Cancelar decides whether the account ends cancelled ("C") or open
// again ("A").
bool TEstorno::Estornar(bool Cancelar)
{
    try {
        TConexao &c = *fConector;
        // Plain digits, so the id can stand inside the REGEXP pattern without escaping. For 12, a
        // history with "RST:12;" matches and one with "RST:123" does not.
        const QString id = QString::number(IdConta);
        {
            QSqlQuery q(c.database());
            SqlValues::prepare(q, QStringLiteral("SELECT idConta FROM contas WHERE status = 'P' AND ") + kRstMatch
                                      + QStringLiteral(" ORDER BY idConta"));
            q.addBindValue(id);
            SqlValues::exec(q);
            QStringList ligadas;
            while (q.next()) ligadas << q.value(0).toString();
            // The last step deletes the linked accounts, so a settled one among them stops the
            // reversal before its payment would vanish with it.
            if (!ligadas.isEmpty()) {
                MsgBox(QStringLiteral("A conta N°:") + id
                           + QStringLiteral(" não pode ser estornada por que as contas a baixo estão vinculadas a ela e já foram baixadas.\r")
                           + ligadas.join(QLatin1Char('\r')),
                       QStringLiteral("Estorno"), 48);
                return false;
            }
        }
        QSqlQuery row(c.database());
        SqlValues::prepare(row, QStringLiteral("SELECT status, tipo, valBaixa, codTipoPg, historico FROM contas WHERE idConta = ?"));
        row.addBindValue(IdConta);
        SqlValues::exec(row);
        if (!row.next()) {
            MsgBox(QStringLiteral("Conta não encontrada"), QStringLiteral("Financeiro"), 64);
            return false;
        }
        // Only a settled account has an amount to hand back to the cash book.
        if (SqlValues::text(row, "status") != QLatin1String("P")) {
            MsgBox(QStringLiteral("Esta conta NÃO esta baixada por tanto não pode ser estornada."), QStringLiteral("Financeiro"), 64);
            return false;
        }
        // Kept aside because the update below zeroes valBaixa, while the cash book line still
        // needs the settled amount.
        const Currency valBaixa = SqlValues::money(row, "valBaixa");
        const QString tipo = SqlValues::text(row, "tipo");
        const QString codTipoPg = SqlValues::text(row, "codTipoPg");
        const QString historico = SqlValues::text(row, "historico");

        QSqlQuery up(c.database());
        SqlValues::prepare(up, QStringLiteral("UPDATE contas SET caixaExtorno = ?, motivoExtorno = ?, dtExtorno = ?, status = ?, "
                                              "valMulta = 0, valJuros = 0, dtBaixa = NULL, valBaixa = 0, dtUltimaAlteracao = ? "
                                              "WHERE idConta = ?"));
        up.addBindValue(IdOperador);
        // Cut to 50 characters here; the cash book history further down starts again from the full
        // text.
        up.addBindValue(Motivo.left(50));
        up.addBindValue(FinanceiroSql::dataHora(DtEstorno.isValid() ? DtEstorno : Clock::now()));
        up.addBindValue(Cancelar ? QStringLiteral("C") : QStringLiteral("A"));
        up.addBindValue(FinanceiroSql::dataHora(Clock::now()));
        up.addBindValue(IdConta);
        SqlValues::exec(up);

        TLivroCaixaLinha l;
        l.dtLancamento = Clock::now();
        l.dtCadastro = Clock::now();
        l.caixa = IdOperador;
        l.idCaixa = IdCaixa;
        // The opposite side with the same positive amount: a "C" account settled at 80.00 posts a
        // "D" line of 80.00.
        l.tipo = tipo == QLatin1String("C") ? QStringLiteral("D") : QStringLiteral("C");
        l.codContasCaixa = CodContasCaixa;
        l.valor = valBaixa;
        l.codTipoPg = codTipoPg;
        l.docGerador = id;
        // The account's old history comes last, so it is what the cut at 100 drops first. With the
        // motive CancelarContas sets, 17 characters long, the prefix takes 28 and 72 remain for
        // it.
        l.historico = (QStringLiteral("ESTORNO: ") + Motivo + QStringLiteral("; ") + historico).left(100);
        LivroCaixa::Postar(c, l);

        // Must use the same pattern as the check at the top, which made sure that none of these
        // rows is settled.
        QSqlQuery del(c.database());
        SqlValues::prepare(del, QStringLiteral("DELETE FROM contas WHERE ") + kRstMatch);
        del.addBindValue(id);
        SqlValues::exec(del);
        return true;
    } catch (const EMavoError &e) {
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TContas.Estornar"), e.message()));
    }
}

// Does not look at the account's status: the caller must send settled accounts through TEstorno
// instead, or their cash book entry stays without its opposite. The operator id is only tested,
// not stored; without one, a message is shown and the function returns without raising.
void CancelarConta(TConexao &conexao, const QString &Motivo, qint64 IdConta, int idOperadorLogado)
{
    if (idOperadorLogado <= 0) {
        MsgBox(QStringLiteral("Não Existe nenhum Operador Cadastrado!"), QStringLiteral("Cancelar Conta"), 16);
        return;
    }
    try {
        QSqlQuery q(conexao.database());
        SqlValues::prepare(q, QStringLiteral("UPDATE contas SET status = 'C', dtUltimaAlteracao = NOW(), dtCancelamento = NOW(), "
                                             "motivoCancelamento = ? WHERE idConta = ?"));
        q.addBindValue(Motivo.left(50));
        q.addBindValue(IdConta);
        SqlValues::exec(q);
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Erro ao Cancelar Conta\r") + e.message());
    }
}

bool CancelarContas(TConexao &conexao, TTipoOrigem Origem, bool somenteVerificar, qint64 IdOrigem, const TOperadorCaixa &operador)
{
    try {
        const QString conta = FinanceiroSql::LerConfig(conexao, QStringLiteral("InfoGeral"), QStringLiteral("codContaCaixaEstorno"), QString()).toString();
        // Both settings are demanded before the accounts are read, so they are needed even when
        // none turns out to be settled.
        if (operador.IdCaixa <= 0)
            throw EMavoError(QStringLiteral("Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."));
        if (conta.isEmpty()) throw EMavoError(QStringLiteral("Defina uma conta de caixa padrão para o estorno."));

        // One object serves all the reversals; only IdCaixa and IdConta change from account to
        // account.
        TEstorno estorno(&conexao);
        estorno.IdOperador = operador.IdOperador;
        estorno.DtEstorno = Clock::now();
        estorno.CodContasCaixa = conta;
        estorno.Motivo = QStringLiteral("Estorno da Conta.");

        QSqlQuery q(conexao.database());
        SqlValues::prepare(q, QStringLiteral("SELECT c.idConta, c.status, c.idCaixa, p.razaoSocial FROM contas AS c "
                                             "LEFT JOIN pessoas AS p ON (p.idPessoa = c.idPessoa) "
                                             "WHERE c.tpOrigem = ? AND c.idOrigem = ? ORDER BY c.idConta"));
        q.addBindValue(CodigoOrigem(Origem));
        q.addBindValue(IdOrigem);
        SqlValues::exec(q);
        struct Row { qint64 id; QString status; int idCaixa; QString nome; };
        // The rows are read to the end first, because the loop below runs its own updates and
        // deletes on the same connection.
        QList<Row> rows;
        while (q.next())
            rows.append({SqlValues::int64(q, "idConta"), SqlValues::text(q, "status"), SqlValues::integer(q, "idCaixa"),
                         SqlValues::text(q, "razaoSocial")});

        // The first entry is the heading, so more than one entry means that at least one settled
        // account was found.
        QStringList mensagens{QStringLiteral("Não foi Possível Cancelar essas Contas pois já foram Baixadas")};
        for (const Row &r : rows) {
            if (r.status != QLatin1String("P")) {
                CancelarConta(conexao, QString(), r.id, operador.IdOperador);
            } else if (somenteVerificar) {
                mensagens << QStringLiteral("Cód. Conta: %1 - Cliente: %2").arg(r.id).arg(r.nome);
            } else {
                // The opposite line goes to the cash register stored in the account, not to the
                // operator's current one.
                estorno.IdCaixa = r.idCaixa;
                estorno.IdConta = r.id;
                // Estornar has already told the user why. The run stops here, and the accounts
                // handled before this one stay cancelled.
                if (!estorno.Estornar(true)) return false;
            }
        }
        if (mensagens.size() > 1) {
            ShowMessage(mensagens.join(QLatin1Char('\n')));
            return false;
        }
        return true;
    } catch (const EMavoError &e) {
        throw EMavoError(QStringLiteral("Erro ao Cancelar Conta\r") + e.message());
    }
}

// An empty TipoLancamento lists both sides. Transferencia 1 keeps only transfer accounts, 2 leaves
// them out, and any other value does not filter.
QStringList GetListaContasCaixa(TConexao &conexao, const QString &TipoLancamento, quint8 Transferencia)
{
    // The letter reaches the SQL text only after it is checked to be one plain letter.
    static const QRegularExpression umaLetra(QStringLiteral("^[A-Za-z]$"));
    if (!TipoLancamento.isEmpty() && !umaLetra.match(TipoLancamento).hasMatch())
        throw EParamError(QStringLiteral("Tipo de lançamento inválido: %1").arg(TipoLancamento));
    QString sql = QStringLiteral("SELECT codContasCaixa, descricao FROM contas_caixa WHERE tipo = 'L'");
    if (!TipoLancamento.isEmpty()) sql += QStringLiteral(" AND tipoLancamento = '%1'").arg(TipoLancamento);
    if (Transferencia == 1) sql += QStringLiteral(" AND tpTransferencia = 1");
    else if (Transferencia == 2) sql += QStringLiteral(" AND tpTransferencia = 0");
    sql += QStringLiteral(" ORDER BY codContasCaixa");
    return CarregarItensSQL(conexao, sql, QStringLiteral("codContasCaixa"), QStringLiteral("descricao"));
}

// Several payment types may share one tPag; the lowest code wins, so the answer is stable. No
// match gives an empty string.
QString GetCodTipoPg(TConexao &conexao, int tPag)
{
    QSqlQuery q(conexao.database());
    SqlValues::prepare(q, QStringLiteral("SELECT codTipoPg FROM tipo_pg WHERE tPag = ? ORDER BY codTipoPg LIMIT 1"));
    q.addBindValue(tPag);
    SqlValues::exec(q);
    return q.next() ? q.value(0).toString() : QString();
}

// An account due today is not overdue yet: one due on 10 March counts from the 11th. With no
// overdue account the SUM still returns a row, but a NULL one, hence the extra test.
bool PossuiContasVencidas(TConexao &conexao, int IdPessoa)
{
    QSqlQuery q(conexao.database());
    SqlValues::prepare(q, QStringLiteral("SELECT SUM(valor) FROM contas WHERE idPessoa = ? AND status = 'A' AND dtVencimento < ?"));
    q.addBindValue(IdPessoa);
    q.addBindValue(SqlValues::date(Clock::today()));
    SqlValues::exec(q);
    return q.next() && !q.value(0).isNull() && Currency::fromDouble(q.value(0).toDouble()) > Currency();
}

Currency GetLimiteCreditoDisponivel(TConexao &conexao, int IdPessoa)
{
    QSqlQuery q(conexao.database());
    SqlValues::prepare(q, QStringLiteral("SELECT p.limiteCredito, (SELECT SUM(c.valor) FROM contas AS c WHERE c.idPessoa = p.idPessoa "
                                         "AND c.status = 'A') AS aberto FROM pessoas AS p WHERE p.idPessoa = ?"));
    q.addBindValue(IdPessoa);
    SqlValues::exec(q);
    Currency limite, aberto;
    if (q.next()) {
        limite = SqlValues::money(q, "limiteCredito");
        aberto = SqlValues::money(q, "aberto");
    }
    // A limit of zero means no limit, answered with a very large amount; a customer not found ends
    // here too.
    if (limite.isZero()) return Currency(999999999LL);
    // Goes negative once the open accounts exceed the limit: 500.00 against 620.00 open gives
    // -120.00.
    return limite - aberto;
}
