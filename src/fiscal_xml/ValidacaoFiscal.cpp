/*
 * Checks the codes and document numbers of fiscal files: states, taxpayer numbers, bar codes,
 * municipalities, countries, service items and foreign-trade numbers. Each check stands alone and
 * reports its result by return value. Small helpers extract digits, compute modulo-11 check digits
 * and compare two-digit years with the current date from Clock, so some results change as the
 * years pass. CNPJ, CPF, IE and GTIN checks add their own rules here and leave the rest to the
 * core functions. Some checks drop punctuation first while others demand the bare form, so the
 * accepted spelling differs from one to the next.
 */
#include "fiscal_xml/ValidacaoFiscal.h"
#include "core/Clock.h"
#include "core/DocumentChecks.h"
#include <algorithm>
#include <array>

namespace {
struct TUF {
    int codigo;
    const char *sigla;
};
// In the order the functions search.
const TUF kUFs[] = {{12, "AC"}, {27, "AL"}, {16, "AP"}, {13, "AM"}, {29, "BA"}, {23, "CE"}, {53, "DF"},
                    {32, "ES"}, {52, "GO"}, {21, "MA"}, {51, "MT"}, {50, "MS"}, {31, "MG"}, {15, "PA"},
                    {25, "PB"}, {41, "PR"}, {26, "PE"}, {22, "PI"}, {33, "RJ"}, {24, "RN"}, {43, "RS"},
                    {11, "RO"}, {14, "RR"}, {42, "SC"}, {35, "SP"}, {28, "SE"}, {17, "TO"}};

// Keeps ASCII digits only, so that dig() may subtract '0' from what is left; digits of other
// scripts are dropped too.
QString digitos(const QString &s)
{
    QString r;
    for (QChar c : s)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    return r;
}

// Empty text is refused, so callers need no separate test for it.
bool soDigitos(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The index must be inside the text and the character an ASCII digit; neither is checked here.
int dig(const QString &s, int i)   // 0-based
{
    return s[i].unicode() - '0';
}

int num(const QString &s, int ini, int n)   // 0-based, digits only assumed
{
    return s.mid(ini, n).toInt();
}

// Finds numbers made of one repeated digit. A CPF such as 111.111.111-11 satisfies its own check
// digits, so the arithmetic alone would let it through.
bool repetido(const QString &s)
{
    return !s.isEmpty() && s.count(s[0]) == s.size();
}

// Modulo-11 digit with weights 2..9 repeated from the right; 0 when 11 - r is 10 or 11.
int mod11(const QString &d)
{
    // For "12345678" the weights from the right are 2 to 9 and the sum is 156; 156 % 11 = 2, so
    // the digit is 9.
    int soma = 0, peso = 2;
    for (qsizetype i = d.size() - 1; i >= 0; --i) {
        soma += dig(d, int(i)) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int r = 11 - soma % 11;
    return r >= 10 ? 0 : r;
}

// Modulo-11 digit with weights 1, 2, 3, ... from the right.
int mod11Crescente(const QString &d)
{
    // The weights grow without wrapping, unlike in mod11. For "123" the sum is 3*1 + 2*2 + 1*3 =
    // 10, so the digit is 1.
    long soma = 0;
    int peso = 1;
    for (qsizetype i = d.size() - 1; i >= 0; --i)
        soma += long(dig(d, int(i))) * peso++;
    const int r = 11 - int(soma % 11);
    return r >= 10 ? 0 : r;
}

int anoAtualYY()
{
    return Clock::today().year() % 100;
}

// Within current YY ± margem, on the two-digit circle (a window across a century turn).
bool anoNaJanela(int yy, int margem)
{
    const int atual = anoAtualYY();
    // Adding 100 keeps the remainder from going negative: with current year 00 and margin 1, the
    // accepted years are 99, 00 and 01.
    for (int d = -margem; d <= margem; ++d)
        if ((atual + d + 100) % 100 == yy)
            return true;
    return false;
}
} // namespace

QString UFDoCodigo(int codigo)
{
    // 90 and 91 are not in the table, so they are answered here, before the search. They are
    // one-way: CodigoDaUF gives 53 for "DF".
    if (codigo == 90 || codigo == 91)
        return QStringLiteral("DF");
    for (const auto &u : kUFs)
        if (u.codigo == codigo)
            return QString::fromLatin1(u.sigla);
    return QString();
}

int CodigoDaUF(const QString &uf)
{
    for (const auto &u : kUFs)
        if (uf == QLatin1String(u.sigla))
            return u.codigo;
    // 0 means not found, as no state has that code. The comparison is case-sensitive, so "sp" is
    // not found.
    return 0;
}

bool ValidarCodigoUF(int codigo)
{
    return codigo == 90 || codigo == 91 || !UFDoCodigo(codigo).isEmpty();
}

bool ValidarSiglaUF(const QString &uf)
{
    // "EX" is accepted although it has no entry in the table, so a valid uf may still give 0 from
    // CodigoDaUF.
    return uf == QLatin1String("EX") || CodigoDaUF(uf) != 0;
}

bool ValidarCNPJ(const QString &cnpj)
{
    // The digits serve only to refuse empty and repeated numbers; the core check receives the text
    // as it came, punctuation included.
    const QString d = digitos(cnpj);
    if (d.isEmpty() || repetido(d))
        return false;
    return CNPJValido(cnpj);
}

bool ValidarCPF(const QString &cpf)
{
    const QString d = digitos(cpf);
    if (d.isEmpty() || repetido(d))
        return false;
    return CPFValido(cpf);
}

bool ValidarCNPJouCPF(const QString &documento)
{
    // Only digits count towards the choice: up to 11 are checked as a CPF, 12 or more as a CNPJ,
    // and the chosen check judges the exact length.
    return digitos(documento).size() > 11 ? ValidarCNPJ(documento) : ValidarCPF(documento);
}

bool ValidarIE(const QString &ie, const QString &uf)
{
    const QString t = ie.trimmed();
    if (t.isEmpty())
        return false;
    // "ISENTO" in any letter case is valid for every state, so uf is not looked at in that case.
    if (t.toUpper() == QLatin1String("ISENTO"))
        return true;
    return IEValida(t, uf);
}

bool ValidarGTIN(const QString &gtin)
{
    const QString t = gtin.trimmed();
    if (t.isEmpty())
        return false;
    // The core refuses 13-digit codes beginning with 9; as a GTIN-14 with a leading zero the
    // check digit is the same, so books (978/979) pass here.
    if (t.size() == 13 && t.startsWith(QLatin1Char('9')) && soDigitos(t))
        return GTINValido(QLatin1Char('0') + t);
    return GTINValido(t);
}

bool ValidarPrefixoGTIN(const QString &gtin)
{
    QString t = gtin.trimmed();
    if (!soDigitos(t))
        return false;
    // Brings the 12- and 14-digit forms to 13 digits so that the prefix is always the first three:
    // 17891234567890 loses its leading 1 and gives 789. Codes of 8 digits are read as they stand.
    if (t.size() == 12)
        t.prepend(QLatin1Char('0'));
    else if (t.size() == 14)
        t.remove(0, 1);
    else if (t.size() != 13 && t.size() != 8)
        return false;
    const int p = t.left(3).toInt();
    // Assigned GS1 prefixes (restricted-circulation, coupon and refund ranges excluded).
    static const std::pair<int, int> faixas[] = {
        {0, 19}, {30, 39}, {60, 139}, {300, 380}, {383, 383}, {385, 385}, {387, 387}, {389, 390}, {400, 440},
        {450, 471}, {474, 489}, {490, 509}, {520, 521}, {528, 531}, {535, 535}, {539, 549}, {560, 560},
        {569, 579}, {590, 590}, {594, 594}, {599, 601}, {603, 604}, {608, 609}, {611, 611}, {613, 613},
        {615, 631}, {640, 649}, {680, 681}, {690, 709}, {729, 746}, {750, 750}, {754, 755}, {759, 771},
        {773, 773}, {775, 775}, {777, 780}, {784, 784}, {786, 786}, {789, 790}, {800, 839}, {840, 850},
        {858, 860}, {865, 865}, {867, 869}, {870, 880}, {883, 885}, {888, 888}, {890, 890}, {893, 893},
        {896, 896}, {899, 919}, {930, 951}, {955, 955}, {958, 958}, {960, 969}, {977, 979}
    };
    // Both ends of a range count as inside. Only the prefix is judged; the check digit is the work
    // of ValidarGTIN.
    return std::any_of(std::begin(faixas), std::end(faixas), [p](const auto &f) { return p >= f.first && p <= f.second; });
}

bool ValidarNumerico(const QString &texto)
{
    return soDigitos(texto);
}

bool ValidarAAMM(const QString &aamm)
{
    if (aamm.size() != 4 || !soDigitos(aamm))
        return false;
    // The year may be any two digits; only the month is limited, so "2513" is refused.
    const int mes = num(aamm, 2, 2);
    return mes >= 1 && mes <= 12;
}

bool ValidarCodigoMunicipio(int codigo)
{
    // Must come before the state test, which would refuse the prefix 99.
    if (codigo == 9999999)
        return true;
    // Codes accepted although their last digit does not follow the calculation below.
    static const int excecoes[] = {2201919, 2202251, 2201988, 2611533, 3117836, 3152131, 4305871, 5203939, 5203962};
    bool familia = false;
    for (int e : excecoes) {
        if (codigo == e)
            return true;
        // The same first six digits with another last digit is refused, even if the calculation
        // would accept it: 2201919 is the valid code, so 2201911 is not.
        if (codigo / 10 == e / 10)
            familia = true;
    }
    if (familia)
        return false;
    // Guarantees exactly seven digits for the indexing below.
    if (codigo < 1000000 || codigo > 9999999)
        return false;
    const QString s = QString::number(codigo);
    if (!ValidarCodigoUF(num(s, 0, 2)) || s.mid(2, 4) == QLatin1String("0000"))
        return false;
    // The digits of each product are added separately, and the weight 0 keeps the check digit out
    // of the sum. For 3550308 the parts are 3, 1, 5, 0, 3 and 0, in total 12, so the check digit
    // is 10 - 2 = 8.
    static const int pesos[] = {1, 2, 1, 2, 1, 2, 0};
    int soma = 0;
    for (int i = 0; i < 7; ++i) {
        const int p = dig(s, i) * pesos[i];
        soma += p / 10 + p % 10;
    }
    const int d = soma % 10;
    return dig(s, 6) == (d == 0 ? 0 : 10 - d);
}

int ValidarCodigoPais(int codigo)
{
    // Three results are possible: 1 for a listed code, 0 for an unlisted one whose check digit
    // holds, -1 for the rest. The list has to be searched first, since it holds codes that fail
    // the calculation: 1504 would need a final 3.
    static const int lista[] = {
        132, 7560, 175, 230, 370, 400, 418, 434, 477, 531, 590, 639, 647, 655, 698, 728, 736, 779, 809, 817, 833, 850,
        876, 884, 2291, 906, 973, 981, 1015, 1058, 1082, 1112, 310, 1155, 1198, 1279, 1457, 1414, 1490, 1511, 1546,
        1376, 1538, 7889, 1589, 1600, 1635, 5118, 7412, 1651, 1694, 1732, 1775, 8885, 1830, 1872, 1902, 1937, 1961,
        1988, 1953, 1996, 2321, 7838, 2356, 2402, 6874, 2445, 2399, 2437, 2470, 2461, 2453, 2496, 2518, 2534, 2550,
        2593, 8702, 2674, 2712, 1619, 2755, 2810, 2852, 2895, 2917, 2933, 2976, 3018, 3050, 3093, 3131, 3174, 1504,
        3379, 3255, 3298, 3344, 3310, 3417, 3450, 3514, 3557, 3573, 3611, 3654, 3727, 3697, 3751, 3794, 3832, 3867,
        3913, 3999, 1508, 3964, 4030, 4111, 4200, 4235, 4260, 4278, 4316, 4340, 4383, 4405, 4421, 4456, 4472, 4499,
        4502, 4525, 4553, 4588, 4618, 4642, 4677, 3595, 4723, 4740, 4766, 4774, 4855, 4880, 4936, 930, 4995, 4901,
        5053, 4944, 4952, 4979, 4985, 5010, 5070, 5088, 5177, 5215, 5258, 5282, 5312, 5355, 5380, 5428, 5487, 5568,
        5665, 5738, 5754, 5800, 5452, 5762, 5860, 5894, 5932, 5991, 6033, 6114, 6076, 6238, 6254, 6289, 6408, 6475,
        6602, 6700, 6750, 6769, 6858, 6781, 6777, 6904, 6912, 6971, 7102, 7153, 6955, 7005, 7056, 7285, 7358, 7370,
        7315, 7447, 7480, 7501, 7544, 7595, 7641, 7676, 7706, 7722, 7765, 7803, 7919, 7820, 7951, 8001, 8109, 8052,
        8150, 8206, 8230, 8249, 8273, 8281, 8311, 8338, 8451, 8478, 5517, 8486, 8508, 8583, 8630, 8664, 8737, 8907,
        6653};
    static_assert(sizeof(lista) / sizeof(lista[0]) == 240, "240 country codes");
    for (int c : lista)
        if (c == codigo)
            return 1;
    // Keeps the padded text at four digits with no minus sign, as dig() needs.
    if (codigo < 0 || codigo > 9999)
        return -1;
    // Padding keeps the weights 4, 3 and 2 on the right digits of short codes. For 1058 the sum is
    // 4 + 0 + 10 = 14, the remainder 3 and the check digit 8.
    const QString s = QStringLiteral("%1").arg(codigo, 4, 10, QLatin1Char('0'));
    const int soma = dig(s, 0) * 4 + dig(s, 1) * 3 + dig(s, 2) * 2;
    const int r = soma % 11;
    const int d4 = dig(s, 3);
    // With a remainder of 0 or 1, 11 - r is not a single digit, so 0 is the one digit accepted.
    if ((r < 2 && d4 == 0) || d4 == 11 - r)
        return 0;
    return -1;
}

bool ValidarItemListaServico(int codigo)
{
    static const int itens[] = {
        101, 102, 103, 104, 105, 106, 107, 108, 201, 302, 303, 304, 305, 401, 402, 403, 404, 405, 406, 407, 408,
        409, 410, 411, 412, 413, 414, 415, 416, 417, 418, 419, 420, 421, 422, 423, 501, 502, 503, 504, 505, 506,
        507, 508, 509, 601, 602, 603, 604, 605, 701, 702, 703, 704, 705, 706, 707, 708, 709, 710, 711, 712, 713,
        716, 717, 718, 719, 720, 721, 722, 801, 802, 901, 902, 903, 1001, 1002, 1003, 1004, 1005, 1006, 1007,
        1008, 1009, 1010, 1101, 1102, 1103, 1104, 1201, 1202, 1203, 1204, 1205, 1206, 1207, 1208, 1209, 1210,
        1211, 1212, 1213, 1214, 1215, 1216, 1217, 1302, 1303, 1304, 1305, 1401, 1402, 1403, 1404, 1405, 1406,
        1407, 1408, 1409, 1410, 1411, 1412, 1413, 1501, 1502, 1503, 1504, 1505, 1506, 1507, 1508, 1509, 1510,
        1511, 1512, 1513, 1514, 1515, 1516, 1517, 1518, 1601, 1701, 1702, 1703, 1704, 1705, 1706, 1708, 1709,
        1710, 1711, 1712, 1713, 1714, 1715, 1716, 1717, 1718, 1719, 1720, 1721, 1722, 1723, 1724, 1801, 1901,
        2001, 2002, 2003, 2101, 2201, 2301, 2401, 2501, 2502, 2503, 2504, 2601, 2701, 2801, 2901, 3001, 3101,
        3201, 3301, 3401, 3501, 3601, 3701, 3801, 3901, 4001};
    // A change to the list must change this count too, or the build stops. Order does not matter
    // to the search, and gaps such as 714 and 715 are refused.
    static_assert(sizeof(itens) / sizeof(itens[0]) == 193, "193 service items");
    return std::find(std::begin(itens), std::end(itens), codigo) != std::end(itens);
}

bool ValidarISUF(const QString &isuf)
{
    const QString d = digitos(isuf);
    if (d.size() < 9)
        return false;
    int soma = 0;
    for (int i = 0; i < 9; ++i)
        soma += dig(d, i) * (9 - i);
    int dv = 11 - soma % 11;
    if (dv > 9)
        dv = 0;
    return dig(d, 8) == dv;
}

bool ValidarModeloNFReferenciada(int modelo, double versaoLayout)
{
    // 4.0 has an exact binary form, so a layout of exactly 4.0 also accepts model 2.
    if (versaoLayout < 4.0)
        return modelo == 1;
    return modelo == 1 || modelo == 2;
}

bool ValidarNumeroDIComDigito(const QString &numero)
{
    const QString d = digitos(numero);
    // The length is settled before any position is read. Both lengths share one calculation
    // because mod11 counts its weights from the right.
    if (d.size() != 11 && d.size() != 12)
        return false;
    if (d[0] != QLatin1Char('2') && d[0] != QLatin1Char('4'))
        return false;
    // The year is in the second and third digits. While 25 is within a year of today, 22500000019
    // passes: the sum over the first ten digits is 57, the remainder 2 and the check digit 9.
    if (!anoNaJanela(num(d, 1, 2), 1))
        return false;
    return dig(d, int(d.size()) - 1) == mod11(d.left(d.size() - 1));
}

bool ValidarNumeroDIAno(const QString &numero)
{
    // The text must be twelve bare digits, with no punctuation removed, and the year is in the
    // first two.
    return numero.size() == 12 && soDigitos(numero) && anoNaJanela(num(numero, 0, 2), 1);
}

bool ValidarNumeroRE(const QString &numero)
{
    // Empty text and twelve zeros both pass, before the year is looked at.
    if (numero.isEmpty() || numero == QLatin1String("000000000000"))
        return true;
    if (numero.size() != 12 || !soDigitos(numero) || !anoNaJanela(num(numero, 0, 2), 1))
        return false;
    const int seq = num(numero, 9, 3);
    // Three digits cannot exceed 999, so in practice this refuses only the sequence 000.
    return seq >= 1 && seq <= 999;
}

bool ValidarNumeroDrawback(const QString &numero)
{
    QString d = digitos(numero);
    // Eleven digits carry a four-digit year; dropping the first two turns 2025... into 25..., the
    // layout the rest expects. The dropped digits are not checked.
    if (d.size() == 11)
        d = d.mid(2);
    // The window here is two years each way, wider than the one year of the other numbers.
    if (d.size() != 9 || !anoNaJanela(num(d, 0, 2), 2))
        return false;
    return dig(d, 8) == mod11(d.left(8));
}

bool ValidarNumeroRECOPI(const QString &numero)
{
    const QString d = digitos(numero);
    if (d.size() != 20)
        return false;
    // The second check digit is computed over 19 digits, the first check digit among them, so an
    // error in that one upsets both comparisons.
    return dig(d, 18) == mod11Crescente(d.left(18)) && dig(d, 19) == mod11Crescente(d.left(19));
}

bool ValidarCodigoNVE(const QString &nve)
{
    if (nve.size() != 6)
        return false;
    for (int i = 0; i < 2; ++i) {
        const QChar c = nve[i];
        // Only unaccented letters count, in either case; QChar::isLetter would accept others. The
        // remaining four characters must be digits, as in "AB0001".
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    }
    return soDigitos(nve.mid(2));
}
