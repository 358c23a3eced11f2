/*
 * Works out a customer's balance from the difference rows and deletes rows by their history text.
 */
#include "sale/FinanceiroDiferenca.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>

TDiferencaDto::TDiferencaDto()
{
    publish({{QLatin1StringView("IdDiferenca"), &IdDiferenca}, {QLatin1StringView("IdPessoa"), &IdPessoa},
             {QLatin1StringView("DtBase"), &DtBase}, {QLatin1StringView("Tipo"), &Tipo},
             {QLatin1StringView("VValor"), &VValor}, {QLatin1StringView("Historico"), &Historico}});
}

TDiferencaBlo::TDiferencaBlo(TConexao *conector) : TBLO(conector), fRegistro(std::make_unique<TDiferencaDto>())
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
    SetDto(fRegistro.get());
}

// Only "C" adds; any other type is subtracted. A credit of 30.00 and a debit of 12.50 give 17.50,
// and a customer who owes more than was credited gets a negative balance.
Currency TDiferencaBlo::GetSaldo(int idPessoa) const
{
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("SELECT\n  SUM(IF(tipo = \"C\",  vValor, -1 * vValor)) AS saldo\nFROM diferenca\nWHERE\n  idPessoa = ?"));
    q.addBindValue(idPessoa);
    SqlValues::exec(q);
    if (!q.next()) return Currency();
    return SqlValues::money(q, "saldo").roundedHalfEven(2);
}

// Unlike GetSaldo, a database error raised as EMavoError comes back as a failed result with its
// message. Matching no row still counts as success.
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
