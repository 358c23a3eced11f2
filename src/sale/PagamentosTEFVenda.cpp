/*
 * Decides whether a sale already records a card payment by adding up, per sale, the receivables on
 * its control number and comparing the sum with the amount.
 */
#include "sale/PagamentosTEFVenda.h"

#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

IPagamentosTEF::TSituacao TPagamentosTEFVenda::Consultar(const QString &numeroControle, Currency valor, qint64 &idVenda)
{
    idVenda = 0;
    const QString controle = numeroControle.trimmed();
    if (controle.isEmpty()) return TSituacao::Ausente;
    try {
        if (!m_con.isOpen()) return TSituacao::SemResposta;
        // Read committed: the statement sees every sale committed before it, by any station.
        QSqlQuery q(m_con.database());
        // tpOrigem tells whether a receivable reaches its sale through a movement or a service.
        // Amounts are summed as integers scaled by 10000, so 12.34 counts as 123400 and compares
        // exactly.
        SqlValues::prepare(q, QStringLiteral(
            "SELECT v.idVenda, SUM(CAST(ROUND(c.valor * 10000) AS SIGNED)) AS total"
            " FROM contas c"
            " LEFT JOIN movimentacao m ON c.tpOrigem = 'MOV' AND m.idMovimentacao = c.idOrigem"
            " LEFT JOIN servicos s ON c.tpOrigem = 'SER' AND s.idServico = c.idOrigem"
            " JOIN vendas v ON v.idVenda = COALESCE(m.idVenda, s.idVenda)"
            " WHERE c.NumeroControle = ? AND IFNULL(c.status, '') <> 'C' AND IFNULL(v.status, '') <> 'C'"
            " GROUP BY v.idVenda ORDER BY v.idVenda DESC"));
        q.addBindValue(controle);
        SqlValues::exec(q);
        const qint64 quantia = valor.roundedHalfEven(2).raw();
        while (q.next()) {
            // Sales come highest id first, so that one wins when several totals match.
            if (q.value(1).toLongLong() != quantia) continue;
            idVenda = SqlValues::int64(q, "idVenda");
            return TSituacao::Registrado;
        }
        return TSituacao::Ausente;
    } catch (...) {
        // A failure must not read as Ausente, which means no matching sale was found.
        return TSituacao::SemResposta;
    }
}
