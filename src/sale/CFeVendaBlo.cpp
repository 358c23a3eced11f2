/*
 * Tracks the CF-e of each counter sale as one row of vendas_cfe, moving its status letter with
 * single SQL statements. Pendente opens the row before the device is asked; then Gravar turns it
 * into an issued CF-e or DescartarPendente removes it. A cancellation goes the same way:
 * PedirCancelamento first, then Cancelar or DesistirCancelamento. The upserts rely on idVenda
 * being a unique key of the table, and the WHERE status tests keep a late call from overriding
 * another state.
 */
#include "sale/CFeVendaBlo.h"

#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"
#include "sat/SatDto.h"

using namespace SqlValues;

// Overwrites the sale's row whatever its status, normally the 'P' one, so storing the same answer
// twice leaves the same row.
void TCFeVendaBlo::Gravar(qint64 idVenda, const TSATDto &cfe)
{
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("INSERT INTO vendas_cfe (idVenda, numSerie, numCFe, chave, dtEmissao, hrEmissao, status)\n"
                              "VALUES (?, ?, ?, ?, ?, ?, 'E')\n"
                              "ON DUPLICATE KEY UPDATE numSerie = VALUES(numSerie), numCFe = VALUES(numCFe), chave = VALUES(chave),\n"
                              "  dtEmissao = VALUES(dtEmissao), hrEmissao = VALUES(hrEmissao), status = 'E'"));
    q.addBindValue(QVariant(idVenda));
    q.addBindValue(QVariant(cfe.NumSerie));
    q.addBindValue(cfe.NumCFe);
    q.addBindValue(cfe.Chave);
    q.addBindValue(date(cfe.Data));
    q.addBindValue(time(cfe.Hora));
    exec(q);
}

// An 'X' row still counts as issued because its cancellation is not yet confirmed; 'P' and 'C'
// rows answer false.
bool TCFeVendaBlo::Ler(qint64 idVenda, TSATDto &cfe)
{
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("SELECT numSerie, numCFe, chave, dtEmissao, hrEmissao FROM vendas_cfe WHERE idVenda = ? AND status IN ('E', 'X')"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
    if (!q.next()) return false;
    cfe.NumSerie = int64(q, "numSerie");
    cfe.NumCFe = integer(q, "numCFe");
    cfe.Chave = text(q, "chave");
    cfe.Data = date(q, "dtEmissao");
    cfe.Hora = time(q, "hrEmissao");
    return true;
}

void TCFeVendaBlo::Cancelar(qint64 idVenda)
{
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("UPDATE vendas_cfe SET status = 'C' WHERE idVenda = ?"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
}

QChar TCFeVendaBlo::Situacao(qint64 idVenda)
{
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("SELECT status FROM vendas_cfe WHERE idVenda = ?"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
    if (!q.next()) return QChar();
    const QString s = text(q, "status");
    // An empty status reads the same as no row.
    return s.isEmpty() ? QChar() : s.at(0);
}

void TCFeVendaBlo::Pendente(qint64 idVenda)
{
    QSqlQuery q(fConector->database());
    // An existing row has its number, key and dates blanked too, so nothing of an earlier CF-e
    // stays beside the 'P'.
    prepare(q, QStringLiteral("INSERT INTO vendas_cfe (idVenda, numSerie, numCFe, chave, dtEmissao, hrEmissao, status)\n"
                              "VALUES (?, 0, 0, '', NULL, NULL, 'P')\n"
                              "ON DUPLICATE KEY UPDATE numSerie = 0, numCFe = 0, chave = '', dtEmissao = NULL, hrEmissao = NULL,\n"
                              "  status = 'P'"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
}

void TCFeVendaBlo::DescartarPendente(qint64 idVenda)
{
    QSqlQuery q(fConector->database());
    // The status test spares a row that Gravar has already turned into 'E'.
    prepare(q, QStringLiteral("DELETE FROM vendas_cfe WHERE idVenda = ? AND status = 'P'"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
}

void TCFeVendaBlo::PedirCancelamento(qint64 idVenda)
{
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("UPDATE vendas_cfe SET status = 'X' WHERE idVenda = ? AND status = 'E'"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
    // No row, or any status but 'E', matches nothing and raises; so does a second request while
    // 'X' stands.
    if (q.numRowsAffected() != 1) throw EMavoError(QStringLiteral("O CF-e da venda %1 não está emitido.").arg(idVenda));
}

void TCFeVendaBlo::DesistirCancelamento(qint64 idVenda)
{
    QSqlQuery q(fConector->database());
    // Unlike PedirCancelamento, finding no 'X' row is no error here and changes nothing.
    prepare(q, QStringLiteral("UPDATE vendas_cfe SET status = 'E' WHERE idVenda = ? AND status = 'X'"));
    q.addBindValue(QVariant(idVenda));
    exec(q);
}

qint64 TCFeVendaBlo::PedirCancelamentoDaChave(const QString &chave)
{
    QSqlQuery q(fConector->database());
    // When several movements carry the key, the one with the highest idMovimentacao decides;
    // movements without a sale are passed over.
    prepare(q, QStringLiteral("SELECT idVenda FROM movimentacao WHERE chaveNFe = ? AND tpNota = 'CFe' AND idVenda > 0"
                              " ORDER BY idMovimentacao DESC LIMIT 1"));
    q.addBindValue(chave);
    exec(q);
    if (!q.next()) throw EMavoError(QStringLiteral("Movimentação da chave não encontrada."));
    const qint64 idVenda = int64(q, "idVenda");
    QSqlQuery m(fConector->database());
    // A new row holds just the key, with zero numbers and no dates. On an existing row only the
    // status can change: 'E' becomes 'X', while 'P' and 'C' stay.
    prepare(m, QStringLiteral("INSERT INTO vendas_cfe (idVenda, numSerie, numCFe, chave, dtEmissao, hrEmissao, status)\n"
                              "VALUES (?, 0, 0, ?, NULL, NULL, 'X')\n"
                              "ON DUPLICATE KEY UPDATE status = IF(status IN ('E', 'X'), 'X', status)"));
    m.addBindValue(QVariant(idVenda));
    m.addBindValue(chave);
    exec(m);
    return idVenda;
}
