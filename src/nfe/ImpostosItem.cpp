/*
 * Fills the tax groups of one note item from the named columns of its query row. Each public
 * filler takes a group and the row, reads amounts through DinheiroDaColuna, which turns a missing
 * value into 0, and turns code columns into enums through codigo, which raises on a code outside
 * its list. So bad money passes as zero while a bad code stops the item with EMavoError, leaving
 * the group partly filled. The fillers share no state; the item's context and the clock's year
 * decide the cases the row alone cannot.
 */
#include "nfe/ImpostosItem.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"

#include <algorithm>

using namespace fis;

namespace {

// A column missing from the row gives an invalid QVariant, which counts as null and so becomes 0.
Currency dinheiro(const TLinhaItem &l, const char *coluna) { return DinheiroDaColuna(l.value(QString::fromLatin1(coluna))); }

QString texto(const TLinhaItem &l, const char *coluna) { return l.value(QString::fromLatin1(coluna)).toString(); }

[[noreturn]] void invalido(const char *nome) { throw EMavoError(QStringLiteral(" %1 inválido").arg(QString::fromUtf8(nome))); }

// Checks the text against the accepted list first and only then converts it, so a code known to
// the converter but absent from the list is still refused. The comparison is exact: "1" does not
// match "01", which is why callers trim and pad beforehand.
template <class T>
T codigo(const QString &cod, const char *nome, std::initializer_list<const char *> lista,
         T (*conversor)(bool &, const QString &))
{
    if (std::find_if(lista.begin(), lista.end(), [&](const char *c) { return cod == QLatin1String(c); }) == lista.end())
        invalido(nome);
    bool ok = false;
    const T v = conversor(ok, cod);
    if (!ok)
        invalido(nome);
    return v;
}

// The fuels whose ICMS was handed over by substitution: CST 60 becomes the hand-over group.
bool repasseCombustivel(int anp)
{
    // Single codes are matched exactly, while the ranges below include both ends: 820101011 and
    // 820101022 both match, 820101023 does not.
    static const int codigos[] = {210203001, 220102001, 320101001, 320101002, 320102001, 320102002, 320102003,
                                  320102005, 320103001, 320103002, 320201001, 320301001, 410101001, 410102001,
                                  410103001, 420101004, 420101005, 420102004, 420102005, 420104001, 420105001,
                                  420106001, 420106002, 420202001, 420301001, 420301002, 420301004, 430101004,
                                  510101001, 510101002, 510102001, 510102002, 510103001, 510201001, 510201003,
                                  510301001, 510301003, 830101001};
    static const std::pair<int, int> faixas[] = {{820101003, 820101006}, {820101011, 820101022},
                                                 {820101025, 820101027}, {820101030, 820101034}};
    return std::find(std::begin(codigos), std::end(codigos), anp) != std::end(codigos)
           || std::any_of(std::begin(faixas), std::end(faixas),
                          [anp](const auto &f) { return anp >= f.first && anp <= f.second; });
}

// base × p1 / 100 × p2 / 100, exact, rounded once (half to even) to the money type.
Currency percentualDe(Currency base, Currency p1, Currency p2 = Currency(100))
{
    using I = __int128;
    // The product of three raw values outgrows 64 bits quickly: a base of 10000.00 at 18% is
    // 100000000 × 180000 × 1000000 = 1.8e19, so 128 bits are used until the division.
    const I num = I(base.raw()) * I(p1.raw()) * I(p2.raw());
    // A raw value is ten thousand times the amount, so dividing a raw percentage by 1000000
    // removes both that scale and the hundred. The default p2 of 100 has raw 1000000 and cancels
    // out.
    const I den = I(1000000) * I(1000000);   // two percents of raw values
    I q = num / den, r = num % den;
    // Doubling the remainder compares it with one half without fractions. A raw result of 1.5
    // becomes 2 and 0.5 stays 0, because an exact half moves only an odd quotient; the step
    // follows the sign of the product.
    const I r2 = (r < 0 ? -r : r) * 2;
    if (r2 > den || (r2 == den && (q % 2) != 0))
        q += num < 0 ? -1 : 1;
    return Currency::fromRaw(int64_t(q));
}

} // namespace

// Integer columns take the text path, as only floating-point types go through fromDouble.
Currency DinheiroDaColuna(const QVariant &valor)
{
    if (valor.isNull())
        return Currency();
    Currency c;
    if (valor.typeId() == QMetaType::Double || valor.typeId() == QMetaType::Float)
        return Currency::fromDouble(valor.toDouble());
    return Currency::tryParse(valor.toString().trimmed(), c) ? c : Currency();
}

// NULL and blank text raise too, since neither converts to a number; a leading zero is accepted,
// so "060" gives 60.
qint64 ComoNumero(const QVariant &valor, const QString &nome)
{
    bool ok = false;
    const qint64 n = valor.toString().trimmed().toLongLong(&ok);
    if (!ok)
        throw EMavoError(QStringLiteral(" ") + nome + QStringLiteral(" inválido"));
    return n;
}

void PreencherICMSItem(TICMS &icms, const TLinhaItem &l, int cProdANP, const TContextoItem &c)
{
    // Both codes are emptied first, so a reused group ends with just one of CST and CSOSN set, and
    // the tests on them further down cannot see an old value.
    icms.CST = cstVazio;
    icms.CSOSN = csosnVazio;
    const QString cst = texto(l, "cstICMS").trimmed();
    // The number only chooses between the two code tables; the text itself is what gets matched.
    // "060" gives 60 and is looked up as "60", while "101" goes to the CSOSN list.
    const qint64 n = ComoNumero(cst, QStringLiteral("CstICMS"));
    // The movement writer stores the product's two digits ("00", "40"); a three-digit code below
    // 100 carries a leading digit ("060"); the origin is the item's own column.
    if (n < 100)
        icms.CST = codigo<TfisCSTIcms>(cst.size() == 3 ? cst.mid(1) : cst, "CstICMS",
                                       {"00", "10", "20", "30", "40", "41", "45", "50", "51", "60", "70", "80", "81", "90"},
                                       StrToCSTIcms);
    else
        icms.CSOSN = codigo<TfisCSOSNIcms>(cst, "CstICMS",
                                           {"101", "102", "103", "201", "202", "203", "300", "400", "500", "900"},
                                           StrToCSOSNIcms);
    // Must follow the CST conversion and precede the pST test at the end, which accepts either
    // form of 60.
    if (c.nfe55 && icms.CST == cst60 && repasseCombustivel(cProdANP))
        icms.CST = cstRep60;

    bool ok = false;
    // Going through a number normalises the text, so "00" reaches the converter as "0".
    const QString orig = QString::number(ComoNumero(texto(l, "orig"), QStringLiteral("Orig")));
    icms.orig = StrToOrigemMercadoria(ok, orig);
    if (!ok)
        invalido("Orig");

    // For code 101 the rate and value columns count as the credit alone, and the item's own ICMS
    // rate and value are zeroed; for other codes the same columns fill both pairs.
    const bool csosn101 = cst == QLatin1String("101");
    icms.pCredSN = dinheiro(l, "pICMS");
    icms.vCredICMSSN = dinheiro(l, "vICMS");
    icms.modBC = dbiMargemValorAgregado;
    icms.pRedBC = dinheiro(l, "pRedICMS");
    icms.vBC = dinheiro(l, "bcICMS");
    icms.pICMS = csosn101 ? Currency() : dinheiro(l, "pICMS");
    icms.vICMS = csosn101 ? Currency() : dinheiro(l, "vICMS");

    icms.modBCST = dbisPrecoTabelado;
    icms.pMVAST = dinheiro(l, "pAgrICMSST");
    icms.pRedBCST = dinheiro(l, "pRedICMSST");
    icms.vBCST = dinheiro(l, "bcICMSST");
    icms.pICMSST = dinheiro(l, "pICMSST");
    icms.vICMSST = dinheiro(l, "vICMSST");

    // These fields are not read from the row; zeroing them keeps amounts of an earlier item out of
    // a reused group.
    icms.vBCSTRet = icms.vICMSSTRet = icms.vICMSSubstituto = Currency();
    icms.pRedBCEfet = icms.vBCEfet = icms.pICMSEfet = icms.vICMSEfet = Currency();
    icms.vBCSTDest = icms.vICMSSTDest = Currency();
    icms.motDesICMS = mdiDeficienteCondutor;

    icms.vBCFCP = dinheiro(l, "bcFCP");
    icms.pFCP = dinheiro(l, "pFCP");
    icms.vFCP = dinheiro(l, "vFCP");
    icms.vBCFCPST = dinheiro(l, "bcFCPST");
    icms.pFCPST = dinheiro(l, "pFCPST");
    icms.vFCPST = dinheiro(l, "vFCPST");
    icms.vBCFCPSTRet = dinheiro(l, "bcFCPSTRet");
    icms.pFCPSTRet = dinheiro(l, "pFCPSTRet");
    icms.vFCPSTRet = dinheiro(l, "vFCPSTRet");
    // The substitution rate and the retained FCP rate are added for these codes only: 18 and 2
    // give 20. For other codes pST keeps whatever it held.
    if (icms.CST == cst60 || icms.CST == cstRep60 || icms.CSOSN == csosn500)
        icms.pST = icms.pICMSST + icms.pFCPSTRet;
}

// Splits the interstate rate difference between the recipient's and the sender's states. Outside
// an interstate sale to a non-contributor final consumer it returns at once and leaves the group
// untouched.
void PreencherICMSUFDestItem(TICMSUFDest &u, const TLinhaItem &l, const TContextoItem &c)
{
    if (!c.consumidorFinalInterestadual)
        return;
    static const QStringList sulSudeste{"ES", "MG", "RJ", "SP", "PR", "RS", "SC"};
    static const QStringList norteNordesteCentro{"AC", "AM", "AP", "PA", "RO", "RR", "TO", "AL", "BA", "CE",
                                                 "MA", "PB", "PE", "PI", "RN", "SE", "GO", "MS", "MT"};
    u.vBCUFDest = u.vBCFCPUFDest = dinheiro(l, "bcICMS");
    u.pFCPUFDest = dinheiro(l, "pFCPUFDest");
    u.pICMSUFDest = dinheiro(l, "pICMSUFDest");
    // The order of the tests matters: the issuer's country is settled before the states are
    // compared. Direction counts as well: SP to BA gives 7, BA to SP gives 12.
    if (c.cPaisEmitente != 1058)
        u.pICMSInter = Currency(4);
    else if (sulSudeste.contains(c.ufEmitente) && norteNordesteCentro.contains(c.ufDestinatario))
        u.pICMSInter = Currency(7);
    else
        u.pICMSInter = Currency(12);
    // The recipient state's share of the difference; years outside 2015 to 2018 take the full 100.
    switch (Clock::today().year()) {
    case 2015: u.pICMSInterPart = Currency(20); break;
    case 2016: u.pICMSInterPart = Currency(40); break;
    case 2017: u.pICMSInterPart = Currency(60); break;
    case 2018: u.pICMSInterPart = Currency(80); break;
    default: u.pICMSInterPart = Currency(100); break;
    }
    u.vFCPUFDest = percentualDe(u.vBCUFDest, u.pFCPUFDest);
    // With base 1000, a destination rate of 18 and an interstate rate of 12, the difference is 6.
    // A share of 80 gives 48 to the destination and 12 to the sender; a share of 100 gives 60 and
    // 0. A zero destination rate skips the split, as the subtraction would otherwise go negative.
    if (u.pICMSUFDest > Currency()) {
        const Currency diferenca = u.pICMSUFDest - u.pICMSInter;
        u.vICMSUFDest = percentualDe(u.vBCUFDest, diferenca, u.pICMSInterPart);
        u.vICMSUFRemet = percentualDe(u.vBCUFDest, diferenca, Currency(100) - u.pICMSInterPart);
    } else {
        u.vICMSUFDest = u.vICMSUFRemet = Currency();
    }
}

void PreencherIPIIIPISCOFINSItem(TImposto &im, const TLinhaItem &l)
{
    const QString cstIPI = texto(l, "cstIPI").trimmed();
    // A code of -1 means the item has no IPI, and the group is left as it was. Blank text raises
    // here, before the padding below could turn it into the valid code "00".
    if (ComoNumero(cstIPI, QStringLiteral("CstIPI")) != -1) {
        im.IPI.cEnq = QStringLiteral("999");
        im.IPI.CST = codigo<TfisCstIpi>(cstIPI.rightJustified(2, QLatin1Char('0')), "CstIPI",
                                        {"00", "49", "50", "99", "01", "02", "03", "04", "05", "51", "52", "53", "54", "55"},
                                        StrToCstIpi);
        im.IPI.vBC = dinheiro(l, "bcIPI");
        im.IPI.pIPI = dinheiro(l, "pIPI");
        im.IPI.vIPI = dinheiro(l, "vIPI");
    }
    // A CFOP starting with 3 marks goods entering from abroad, the only case in which the import
    // tax group is filled.
    if (texto(l, "codCfop").startsWith(QLatin1Char('3'))) {
        im.II.vBc = dinheiro(l, "bcII");
        im.II.vDespAdu = dinheiro(l, "vDespAdu");
        im.II.vII = dinheiro(l, "vII");
        im.II.vIOF = dinheiro(l, "vIOF");
    }
    static const std::initializer_list<const char *> cstsPisCofins{
        "01", "02", "03", "04", "05", "06", "07", "08", "09", "49", "50", "51", "52", "53", "54", "55", "56",
        "60", "61", "62", "63", "64", "65", "66", "67", "70", "71", "72", "73", "74", "75", "98", "99"};
    // PIS and COFINS have no "absent" code as IPI does. Padding turns "1" into "01" and blank text
    // into "00", which is not in the list, so a missing code raises.
    im.PIS.CST = codigo<TfisCstPis>(texto(l, "cstPIS").trimmed().rightJustified(2, QLatin1Char('0')), "CstPIS", cstsPisCofins, StrToCstPis);
    im.PIS.vBC = dinheiro(l, "bcPIS");
    im.PIS.pPIS = dinheiro(l, "pPIS");
    im.PIS.vPIS = dinheiro(l, "vPIS");
    im.COFINS.CST = codigo<TfisCstCofins>(texto(l, "cstCOFINS").trimmed().rightJustified(2, QLatin1Char('0')), "CstCOFINS", cstsPisCofins, StrToCstCofins);
    im.COFINS.vBC = dinheiro(l, "bcCOFINS");
    im.COFINS.pCOFINS = dinheiro(l, "pCOFINS");
    im.COFINS.vCOFINS = dinheiro(l, "vCOFINS");
}
