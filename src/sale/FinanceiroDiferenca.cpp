#include "sale/FinanceiroDiferenca.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

TDiferencaBlo::TDiferencaBlo(TConexao *conector) : fConector(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

TReturnBoolean TDiferencaBlo::Insert()
{
    return Insert(fObj);
}

TReturnBoolean TDiferencaBlo::Insert(TDiferencaDto &dto)
{
    TReturnBoolean r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, QStringLiteral("INSERT INTO diferenca (idPessoa, dtBase, tipo, vValor, historico) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(dto.IdPessoa);
        q.addBindValue(SqlValues::date(dto.DtBase));
        q.addBindValue(dto.Tipo);
        q.addBindValue(SqlValues::money(dto.VValor.roundedHalfEven(2)));
        q.addBindValue(dto.Historico.isNull() ? SqlValues::nullText() : QVariant(dto.Historico));
        SqlValues::exec(q);
        dto.IdDiferenca = q.lastInsertId().toLongLong();
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}

Currency TDiferencaBlo::GetSaldo(int idPessoa) const
{
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("SELECT\n  SUM(IF(tipo = \"C\",  vValor, -1 * vValor)) AS saldo\nFROM diferenca\nWHERE\n  idPessoa = ?"));
    q.addBindValue(idPessoa);
    SqlValues::exec(q);
    if (!q.next()) return Currency();
    return SqlValues::money(q, "saldo").roundedHalfEven(2);
}

TReturnBoolean TDiferencaBlo::DeleteByHistorico(const QString &aValue) const
{
    TReturnBoolean r;
    try {
        QSqlQuery q(fConector->database());
        SqlValues::prepare(q, QStringLiteral("DELETE FROM diferenca\nWHERE historico = ?"));
        q.addBindValue(aValue);
        SqlValues::exec(q);
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    }
    return r;
}
