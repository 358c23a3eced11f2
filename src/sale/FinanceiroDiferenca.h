#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QString>

class TConexao;

// A credit ("C") or debit ("D") difference of a customer (`diferenca`); the balance is the
// customer's credit with the shop.
struct TDiferencaDto {
    qint64 IdDiferenca = 0;
    int IdPessoa = 0;
    QDate DtBase;
    QString Tipo;
    Currency VValor;  // two decimals
    QString Historico;
    static QString GetTableName() { return QStringLiteral("diferenca"); }
};

class TDiferencaBlo {
public:
    explicit TDiferencaBlo(TConexao *conector);
    TDiferencaDto &Registro() { return fObj; }
    // Adds the current record (or the one given); its id comes back in the record.
    TReturnBoolean Insert();
    TReturnBoolean Insert(TDiferencaDto &dto);
    // Credits minus debits; 0 without rows. Database errors propagate.
    Currency GetSaldo(int idPessoa) const;
    // Deletes the differences with exactly that history (bound, stored text compared verbatim).
    TReturnBoolean DeleteByHistorico(const QString &aValue) const;

private:
    TConexao *fConector;
    TDiferencaDto fObj;
};
