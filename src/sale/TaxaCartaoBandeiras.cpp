/*
 * Gives the fee percentage for a card payment from the rates stored per terminal and card brand.
 * TBandeirasTaxasBlo loads a terminal's rows into a list and adds unsaved rows for the brands
 * without one; the list finds the row for a terminal and brand, and that row picks the percentage
 * by payment kind and number of instalments. NomeBandeira decides which brand codes exist at all.
 */
#include "sale/TaxaCartaoBandeiras.h"
#include "core/ClassErrors.h"

#include <set>

// An empty result means the code has no brand; SelectByMaquineta uses that to skip the gap between
// 9 and 99.
QString NomeBandeira(int codigo)
{
    switch (codigo) {
    case 1: return QStringLiteral("Visa");
    case 2: return QStringLiteral("Mastercard");
    case 3: return QStringLiteral("American Express");
    case 4: return QStringLiteral("Sorocred");
    case 5: return QStringLiteral("Diners Club");
    case 6: return QStringLiteral("Elo");
    case 7: return QStringLiteral("Hipercard");
    case 8: return QStringLiteral("Aura");
    case 9: return QStringLiteral("Cabal");
    case 99: return QStringLiteral("Outros");
    default: return QString();
    }
}

TBandeirasTaxasDto::TBandeirasTaxasDto()
{
    // Pairs each field with a name under which it is published; a new field needs an entry here as
    // well.
    publish({{QLatin1StringView("IdBandeirasTaxas"), &IdBandeirasTaxas}, {QLatin1StringView("IdMaquinetaPOS"), &IdMaquinetaPOS},
             {QLatin1StringView("IdBandeira"), &IdBandeira}, {QLatin1StringView("IdFinanceira"), &IdFinanceira},
             {QLatin1StringView("Financeira"), &Financeira}, {QLatin1StringView("Debito"), &Debito},
             {QLatin1StringView("Vale"), &Vale}, {QLatin1StringView("Cred01"), &Cred01}, {QLatin1StringView("Cred02"), &Cred02}, {QLatin1StringView("Cred03"), &Cred03}, {QLatin1StringView("Cred04"), &Cred04}, {QLatin1StringView("Cred05"), &Cred05}, {QLatin1StringView("Cred06"), &Cred06}, {QLatin1StringView("Cred07"), &Cred07}, {QLatin1StringView("Cred08"), &Cred08}, {QLatin1StringView("Cred09"), &Cred09}, {QLatin1StringView("Cred10"), &Cred10}, {QLatin1StringView("Cred11"), &Cred11}, {QLatin1StringView("Cred12"), &Cred12}, {QLatin1StringView("Cred13"), &Cred13}});
}

Currency TBandeirasTaxasDto::GetTaxa(TTipoNFCe aTipo, int aQtdePar) const
{
    // The order matters: position n - 1 holds the rate for n instalments, and the last position
    // the rate for the other counts.
    const TCurrencyField *const cred[] = {&Cred01, &Cred02, &Cred03, &Cred04, &Cred05, &Cred06, &Cred07,
                                          &Cred08, &Cred09, &Cred10, &Cred11, &Cred12, &Cred13};
    Currency taxa;
    switch (aTipo) {
    case TTipoNFCe::CartaoCredito:
        // 3 instalments read cred[2], which is Cred03; 0 or 15 read cred[12], which is Cred13.
        taxa = (aQtdePar >= 1 && aQtdePar <= 12 ? cred[aQtdePar - 1] : cred[12])->Value();
        break;
    case TTipoNFCe::CartaoDebito:
        taxa = Debito.Value();
        break;
    case TTipoNFCe::ValeAlimentacao:
    case TTipoNFCe::ValeRefeicao:
    case TTipoNFCe::ValePresente:
    case TTipoNFCe::ValeCombustivel:
        taxa = Vale.Value();
        break;
    default:
        break;
    }
    // The columns hold floating point; the percentage counts with two decimals.
    return taxa.roundedHalfEven(2);
}

TBandeirasTaxasDto *TListaBanTax::Find(int aIdMaquineta, int aIdBandeira) const
{
    for (TBandeirasTaxasDto *t : *this)
        if (t->IdMaquinetaPOS.Value() == aIdMaquineta && t->IdBandeira.Value() == aIdBandeira) return t;
    return nullptr;
}

// Raises only when both ids are above 0; with either at 0 the result may be nullptr, so the caller
// has to test it.
const TBandeirasTaxasDto *TListaBanTax::Exigir(int aIdMaquineta, int aIdBandeira) const
{
    const TBandeirasTaxasDto *taxa = Find(aIdMaquineta, aIdBandeira);
    if (!taxa && aIdMaquineta > 0 && aIdBandeira > 0)
        throw EMavoError(QStringLiteral("Informe a taxa para a maquineta e bandeiras selecionadas"));
    return taxa;
}

TBandeirasTaxasBlo::TBandeirasTaxasBlo(TConexao *conector) : TBLO(conector)
{
    if (!conector) throw EParamError(QStringLiteral("Informe um conector"));
}

// Both joins are LEFT, so a rate is still listed when its terminal or card company has no row.
QStringList TBandeirasTaxasBlo::GetDefaultSelect()
{
    return ComJuncoes(TBLO::GetDefaultSelect(), {QStringLiteral("  m.idFinanceira,"), QStringLiteral("  p.razaoSocial AS financeira,")},
                      {QStringLiteral("  LEFT JOIN maquineta_pos AS m ON (m.idMaquinetaPos = bandeiras_taxas.idMaquinetaPos)"),
                       QStringLiteral("  LEFT JOIN pessoas       AS p ON (p.idPessoa       = m.idFinanceira)")});
}

// Saved rows come first in brand order and the added ones follow at the end. A terminal with rows
// for 1 and 3 gets new ones for 2, 4 to 9 and 99.
TReturnListaBanTax TBandeirasTaxasBlo::SelectByMaquineta(int aValue)
{
    QStringList sql = GetDefaultSelect();
    sql << QStringLiteral("WHERE") << QStringLiteral("  bandeiras_taxas.idMaquinetaPOS = ") + QString::number(aValue)
        << QStringLiteral("ORDER BY bandeiras_taxas.idBandeira, bandeiras_taxas.idBandeirasTaxas");
    TReturnListaBanTax r = GetList(sql);
    // A failed query is returned as it came, before its list is read.
    if (r.HasError) return r;
    // Every brand without a row is offered, gaps included.
    std::set<int> presentes;
    for (const TBandeirasTaxasDto *t : *r.Value) presentes.insert(t->IdBandeira.Value());
    for (int codigo = 1; codigo <= 99; ++codigo) {
        if (NomeBandeira(codigo).isEmpty() || presentes.count(codigo)) continue;
        // The new row carries its brand code only; IdMaquinetaPOS keeps its default of 0.
        auto novo = std::make_unique<TBandeirasTaxasDto>();
        novo->IdBandeira.SetValue(codigo);
        novo->Debito.SetValue(Currency());
        r.Value->Add(novo.release());   // mirrored into the list's memory table when it has one
    }
    return r;
}
