#pragma once
#include "core/Blo.h"
#include "core/Currency.h"
#include "core/Dto.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QString>
#include <memory>

class TConexao;

// A credit ("C") or debit ("D") difference of a customer (`diferenca`); the balance is the
// customer's credit with the shop.
class TDiferencaDto : public TDto {
    MAVO_DTO(TDiferencaDto, "diferenca")
public:
    TInt64Field IdDiferenca{this, QStringLiteral("idDiferenca"), QString(), TKeyField::AutoInc, 0};
    TIntegerField IdPessoa{this, QStringLiteral("idPessoa"), QString(), TKeyField::Normal, 0};
    TDateField DtBase{this, QStringLiteral("dtBase"), QString(), TKeyField::Normal, QDate()};
    TStringField Tipo{this, QStringLiteral("tipo"), QString(), TKeyField::Normal, QString(), 0};
    TCurrencyField VValor{this, QStringLiteral("vValor"), QString(), TKeyField::Normal, Currency(), 2};
    TStringField Historico{this, QStringLiteral("historico"), QString(), TKeyField::Normal, QString(), 0};

    TDiferencaDto();
};

// Differences are added with the framework's Insert of the current record (its own).
class TDiferencaBlo : public TBLO<TDiferencaDto> {
public:
    explicit TDiferencaBlo(TConexao *conector);
    // Credits minus debits; 0 without rows. Database errors propagate.
    Currency GetSaldo(int idPessoa) const;
    // Deletes the differences with exactly that history (bound, stored text compared verbatim).
    TReturnBoolean DeleteByHistorico(const QString &aValue) const;

private:
    std::unique_ptr<TDiferencaDto> fRegistro;
};
