#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"
#include "sale/FormaPgtoTipoPg.h"

#include <QString>
#include <array>
#include <memory>
#include <vector>

class TConexao;

// Card brand codes of the fiscal layout: 1..9 and 99 have a brand; "" for the others.
QString NomeBandeira(int codigo);

// The card-fee percentages of one POS terminal and card brand (`bandeiras_taxas`).
struct TBandeirasTaxasDto {
    int IdBandeirasTaxas = 0;
    int IdMaquinetaPOS = 0;
    int IdBandeira = 0;
    int IdFinanceira = 0;   // the terminal's card company (read from the join, never written)
    QString Financeira;     // its name (likewise)
    Currency Debito;
    Currency Vale;
    std::array<Currency, 13> Cred{};  // cred01..cred12, cred13 = 13 instalments or more

    static QString GetTableName() { return QStringLiteral("bandeiras_taxas"); }
    // Credit: cred01..cred12 by instalments, cred13 for 0 or more than 12; debit: debito;
    // vouchers: vale; other kinds: 0.
    Currency GetTaxa(TTipoNFCe aTipo, int aQtdePar) const;
};

class TListaBanTax {
public:
    std::vector<TBandeirasTaxasDto> Itens;
    int Count() const { return int(Itens.size()); }
    const TBandeirasTaxasDto *Find(int aIdMaquineta, int aIdBandeira) const;
    // The row a card payment is posted with. A payment naming both a terminal and a brand
    // that have no row cannot be posted: EMavoError "Informe a taxa para a maquineta e
    // bandeiras selecionadas". Without both ids: the row found, if any.
    const TBandeirasTaxasDto *Exigir(int aIdMaquineta, int aIdBandeira) const;
};

using TReturnListaBanTax = TReturnValue<std::shared_ptr<TListaBanTax>>;

class TBandeirasTaxasBlo {
public:
    explicit TBandeirasTaxasBlo(TConexao *conector);
    // The table's columns plus the terminal's card company and its name.
    static QString GetDefaultSelect();
    TReturnListaBanTax SelectAll() const;
    // The terminal's rows in brand order, and a new (unsaved) row for every brand of the
    // brand table that has none.
    TReturnListaBanTax SelectByMaquineta(int aValue) const;
    // Inserts (id 0) or updates one row; the joined fields are never written.
    TReturnBoolean Gravar(TBandeirasTaxasDto &dto) const;

private:
    TReturnListaBanTax select(const QString &sql, const QVariantList &binds) const;
    TConexao *fConector;
};
