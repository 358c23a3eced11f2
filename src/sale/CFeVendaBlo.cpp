#include "sale/CFeVendaBlo.h"

#include "core/Connection.h"
#include "sale/SqlValues.h"
#include "sat/SatDto.h"

using namespace SqlValues;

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

bool TCFeVendaBlo::Ler(qint64 idVenda, TSATDto &cfe)
{
    QSqlQuery q(fConector->database());
    prepare(q, QStringLiteral("SELECT numSerie, numCFe, chave, dtEmissao, hrEmissao FROM vendas_cfe WHERE idVenda = ? AND status = 'E'"));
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
