#pragma once
#include "core/Blo.h"
#include "core/Currency.h"
#include "core/Dto.h"
#include "core/ObjLst.h"
#include "core/ReturnRecords.h"
#include "sale/FormaPgtoTipoPg.h"

#include <QString>
#include <memory>

class TConexao;

// Card brand codes of the fiscal layout: 1..9 and 99 have a brand; "" for the others.
QString NomeBandeira(int codigo);

// The card-fee percentages of one POS terminal and card brand (`bandeiras_taxas`), with the
// terminal's card company and its name (read from the join, never written).
class TBandeirasTaxasDto : public TDto {
    MAVO_DTO(TBandeirasTaxasDto, "bandeiras_taxas")
public:
    TIntegerField IdBandeirasTaxas{this, QStringLiteral("idBandeirasTaxas"), QString(), TKeyField::AutoInc, 0};
    TIntegerField IdMaquinetaPOS{this, QStringLiteral("idMaquinetaPOS"), QString(), TKeyField::Normal, 0};
    TIntegerField IdBandeira{this, QStringLiteral("idBandeira"), QString(), TKeyField::Normal, 0};
    TIntegerField IdFinanceira{this, QStringLiteral("idFinanceira"), QString(), TKeyField::ForeignField, 0};
    TStringField Financeira{this, QStringLiteral("financeira"), QString(), TKeyField::ForeignField, QString(), 0};
    TCurrencyField Debito{this, QStringLiteral("debito"), QStringLiteral("Débito"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Vale{this, QStringLiteral("vale"), QStringLiteral("Vales"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred01{this, QStringLiteral("cred01"), QStringLiteral("01 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred02{this, QStringLiteral("cred02"), QStringLiteral("02 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred03{this, QStringLiteral("cred03"), QStringLiteral("03 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred04{this, QStringLiteral("cred04"), QStringLiteral("04 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred05{this, QStringLiteral("cred05"), QStringLiteral("05 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred06{this, QStringLiteral("cred06"), QStringLiteral("06 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred07{this, QStringLiteral("cred07"), QStringLiteral("07 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred08{this, QStringLiteral("cred08"), QStringLiteral("08 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred09{this, QStringLiteral("cred09"), QStringLiteral("09 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred10{this, QStringLiteral("cred10"), QStringLiteral("10 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred11{this, QStringLiteral("cred11"), QStringLiteral("11 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred12{this, QStringLiteral("cred12"), QStringLiteral("12 Par"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Cred13{this, QStringLiteral("cred13"), QStringLiteral("... Par"), TKeyField::Normal, Currency(), 2};

    TBandeirasTaxasDto();
    // Credit: cred01..cred12 by instalments, cred13 for 0 or more than 12; debit: debito;
    // vouchers: vale; other kinds: 0. Percentages with two decimals.
    Currency GetTaxa(TTipoNFCe aTipo, int aQtdePar) const;
};

class TListaBanTax : public TObjLst<TBandeirasTaxasDto> {
public:
    using TObjLst::TObjLst;
    using TObjLst::Find;
    TBandeirasTaxasDto *Find(int aIdMaquineta, int aIdBandeira) const;
    // The row a card payment is posted with. A payment naming both a terminal and a brand
    // that have no row cannot be posted: EMavoError "Informe a taxa para a maquineta e
    // bandeiras selecionadas". Without both ids: the row found, if any.
    const TBandeirasTaxasDto *Exigir(int aIdMaquineta, int aIdBandeira) const;
};

using TReturnListaBanTax = TReturnValue<std::shared_ptr<TListaBanTax>>;

class TBandeirasTaxasBlo : public TBLO<TBandeirasTaxasDto, TListaBanTax> {
public:
    explicit TBandeirasTaxasBlo(TConexao *conector);
    // The table's columns plus the terminal's card company and its name.
    QStringList GetDefaultSelect() override;
    // The terminal's rows in brand order, and a new (unsaved) row for every brand of the
    // brand table that has none.
    TReturnListaBanTax SelectByMaquineta(int aValue);
};
