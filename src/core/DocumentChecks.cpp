/*
 * Judges Brazilian registration numbers, e-mail addresses and trade item codes by form and check
 * digit alone, without looking anything up. For the registration numbers digitosDe strips the
 * punctuation, and the rules then work on a plain string of digits. Their common engine is soma, a
 * weighted digit sum, whose result is reduced to the expected check digit and compared with the
 * typed one. IEValida picks the state's rule from the table in regras and hands it the cleaned
 * text. A rule has to test the length before it calls soma or d, as neither checks its index.
 */
#include "core/DocumentChecks.h"

#include <QRegularExpression>
#include <QVector>
#include <functional>
#include <map>

namespace {
// Only digits after dropping the usual punctuation; false when another character remains.
bool digitosDe(const QString &texto, QString &digitos)
{
    digitos.clear();
    for (QChar c : texto) {
        // isDigit also accepts digits of other scripts; the limit of 128 keeps 0 to 9 only, which
        // d relies on when it subtracts the character '0'.
        if (c.isDigit() && c.unicode() < 128) digitos += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('/') || c == QLatin1Char(' '))
            continue;
        else return false;
    }
    return true;
}

int d(const QString &s, int i) { return s[i].unicode() - '0'; }

// Weighted sum of the first weights.size() digits.
int soma(const QString &s, const QVector<int> &pesos, int inicio = 0)
{
    int r = 0;
    for (int i = 0; i < pesos.size(); ++i) r += d(s, inicio + i) * pesos[i];
    return r;
}

// 11 - remainder; 10 and 11 give 0.
int dvMod11(int s) { const int r = 11 - (s % 11); return r >= 10 ? 0 : r; }
// remainder 0 or 1 gives 0, else 11 - remainder.
int dvMod11Resto(int s) { const int r = s % 11; return r <= 1 ? 0 : 11 - r; }
QVector<int> decrescente(int de, int ate) { QVector<int> v; for (int p = de; p >= ate; --p) v << p; return v; }

bool todosIguais(const QString &s)
{
    for (QChar c : s) if (c != s[0]) return false;
    return true;
}
}

bool CNPJValido(const QString &cnpj)
{
    QString s;
    // The length test comes before any indexing. Fourteen zeros would satisfy the arithmetic,
    // since a sum of 0 gives the digit 0, so repeated digits are refused separately.
    if (!digitosDe(cnpj, s) || s.size() != 14 || todosIguais(s)) return false;
    // For 11222333000181 the first twelve digits sum to 102, remainder 3, digit 8. The second sum
    // takes in that 8 and gives 120, remainder 10, digit 1.
    const int d1 = dvMod11Resto(soma(s, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    const int d2 = dvMod11Resto(soma(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return d1 == d(s, 12) && d2 == d(s, 13);
}

bool CPFValido(const QString &cpf)
{
    QString s;
    if (!digitosDe(cpf, s) || s.size() != 11 || todosIguais(s)) return false;
    const int d1 = dvMod11Resto(soma(s, decrescente(10, 2)));
    const int d2 = dvMod11Resto(soma(s, decrescente(11, 2)));
    return d1 == d(s, 9) && d2 == d(s, 10);
}

namespace {
using Regra = std::function<bool(const QString &)>;

// Shared by AC and DF, which differ just in the required prefix. The second sum includes the typed
// first check digit; if that digit is wrong, the d1 comparison fails anyway.
bool ac_df(const QString &s, const char *prefixo)
{
    if (s.size() != 13 || !s.startsWith(QLatin1String(prefixo))) return false;
    const int d1 = dvMod11(soma(s, {4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    const int d2 = dvMod11(soma(s, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}));
    return d1 == d(s, 11) && d2 == d(s, 12);
}

// Nine digits, weights 9..2 on the first eight, rule for the digit.
bool nove(const QString &s, int (*dv)(int), const char *prefixo = nullptr)
{
    if (s.size() != 9) return false;
    if (prefixo && !s.startsWith(QLatin1String(prefixo))) return false;
    // dvMod11 and dvMod11Resto, the helpers passed as dv, agree on any sum of zero or more:
    // remainders 0 and 1 give 0, the others 11 minus the remainder.
    return dv(soma(s, decrescente(9, 2))) == d(s, 8);
}

// The last check digit is worked out first, from the base alone, and the one before it from the
// base and the last. For 12345663 the base sums to 77, which modulo 10 gives 3; the other sum is
// 98 + 3 * 2 = 104 and gives 6.
bool ba(const QString &s)
{
    if (s.size() != 8 && s.size() != 9) return false;
    const int base = s.size() - 2;                 // digits before the two check digits
    // The deciding digit is the first of an eight-digit number but the second of a nine-digit one.
    // 0 to 5 and 8 select modulo 10; 6, 7 and 9 select modulo 11.
    const int chave = s.size() == 8 ? d(s, 0) : d(s, 1);
    const bool mod10 = chave <= 5 || chave == 8;
    auto dv = [&](int total) {
        if (mod10) { const int r = total % 10; return r == 0 ? 0 : 10 - r; }
        return dvMod11Resto(total);
    };
    // The second check digit first, over the base; then the first over the base and the second.
    const int d2 = dv(soma(s, decrescente(base + 1, 2)));
    int s1 = 0;
    for (int i = 0; i < base; ++i) s1 += d(s, i) * (base + 2 - i);
    s1 += d2 * 2;
    const int d1 = dv(s1);
    return d1 == d(s, base) && d2 == d(s, base + 1);
}

bool am(const QString &s)
{
    if (s.size() != 9) return false;
    const int t = soma(s, decrescente(9, 2));
    // This differs from dvMod11Resto only for a sum of 0: it gives 11, which no digit equals, so
    // nine zeros are refused.
    const int dv = t < 11 ? 11 - t : dvMod11Resto(t);
    return dv == d(s, 8);
}

bool al(const QString &s)
{
    if (s.size() != 9 || !s.startsWith(QLatin1String("24"))) return false;
    // Multiplying by 10 first gives 11 minus the remainder directly. For 24000004 the sum is 58
    // and 580 % 11 is 8, the same as 11 - 58 % 11.
    int dv = (soma(s, decrescente(9, 2)) * 10) % 11;
    if (dv == 10) dv = 0;
    return dv == d(s, 8);
}

bool ap(const QString &s)
{
    if (s.size() != 9 || !s.startsWith(QLatin1String("03"))) return false;
    const int n = s.left(8).toInt();
    // p is added to the sum, and dd is the digit used when the subtraction below gives 11. Outside
    // the two number ranges both stay 0. For 03012345 the sum 74 plus 5 is 79, remainder 2, digit
    // 9.
    int p = 0, dd = 0;
    if (n >= 3000001 && n <= 3017000) { p = 5; dd = 0; }
    else if (n >= 3017001 && n <= 3019022) { p = 9; dd = 1; }
    int dv = 11 - ((p + soma(s, decrescente(9, 2))) % 11);
    if (dv == 10) dv = 0;
    else if (dv == 11) dv = dd;
    return dv == d(s, 8);
}

bool go(const QString &s)
{
    if (s.size() != 9) return false;
    const int prefixo = s.left(2).toInt();
    if (prefixo != 10 && prefixo != 11 && prefixo != 15 && !(prefixo >= 20 && prefixo <= 29)) return false;
    const int n = s.left(8).toInt();
    // This one number is accepted with 0 or 1. Its sum is 111, remainder 1, which the general rule
    // below would turn into 0 only.
    if (n == 11094402) return d(s, 8) == 0 || d(s, 8) == 1;
    const int r = soma(s, decrescente(9, 2)) % 11;
    int dv;
    if (r == 0) dv = 0;
    else if (r == 1) dv = (n >= 10103105 && n <= 10119997) ? 1 : 0;
    else dv = 11 - r;
    return dv == d(s, 8);
}

bool mt(const QString &entrada)
{
    if (entrada.size() > 11 || entrada.size() < 9) return false;
    // Zeros on the left line the weights up from the right and add nothing to the sum. 130000019
    // becomes 00130000019, sum 35, remainder 2, digit 9.
    const QString s = entrada.rightJustified(11, QLatin1Char('0'));
    return dvMod11Resto(soma(s, {3, 2, 9, 8, 7, 6, 5, 4, 3, 2})) == d(s, 10);
}

bool ms(const QString &s)
{
    if (s.size() != 9 || !(s.startsWith(QLatin1String("28")) || s.startsWith(QLatin1String("50")))) return false;
    const int r = soma(s, decrescente(9, 2)) % 11;
    int dv = r == 0 ? 0 : 11 - r;
    if (dv > 9) dv = 0;
    return dv == d(s, 8);
}

bool mg(const QString &s)
{
    if (s.size() != 13) return false;
    // First digit: a "0" after the municipality, weights 1,2,1,2... summing the digits of each product.
    const QString base = s.left(3) + QLatin1Char('0') + s.mid(3, 8);
    int t = 0;
    for (int i = 0; i < base.size(); ++i) {
        const int p = d(base, i) * (i % 2 == 0 ? 1 : 2);
        // Tens plus units is the digit sum, as a product is at most 18: 9 * 2 adds 1 + 8 = 9.
        t += p / 10 + p % 10;
    }
    const int d1 = (10 - t % 10) % 10;
    if (d1 != d(s, 11)) return false;
    const int d2 = dvMod11Resto(soma(s, {3, 2, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
    return d2 == d(s, 12);
}

bool pr(const QString &s)
{
    if (s.size() != 10) return false;
    const int d1 = dvMod11Resto(soma(s, {3, 2, 7, 6, 5, 4, 3, 2}));
    const int d2 = dvMod11Resto(soma(s, {4, 3, 2, 7, 6, 5, 4, 3, 2}));
    return d1 == d(s, 8) && d2 == d(s, 9);
}

bool pe(const QString &s)
{
    if (s.size() == 9) {
        const int d1 = dvMod11Resto(soma(s, decrescente(8, 2)));
        const int d2 = dvMod11Resto(soma(s, decrescente(9, 2)));
        return d1 == d(s, 7) && d2 == d(s, 8);
    }
    if (s.size() == 14) {   // the earlier registration of fourteen digits
        // Remainder 0 gives 11 and ends as 1, remainder 1 gives 10 and ends as 0. In the
        // nine-digit form both end as 0.
        int dv = 11 - (soma(s, {5, 4, 3, 2, 1, 9, 8, 7, 6, 5, 4, 3, 2}) % 11);
        if (dv > 9) dv -= 10;
        return dv == d(s, 13);
    }
    return false;
}

bool rj(const QString &s)
{
    if (s.size() != 8) return false;
    return dvMod11Resto(soma(s, {2, 7, 6, 5, 4, 3, 2})) == d(s, 7);
}

bool rn(const QString &s)
{
    if ((s.size() != 9 && s.size() != 10) || !s.startsWith(QLatin1String("20"))) return false;
    // The index of the check digit is also the count of digits summed, so the weights start at 9
    // or 10 depending on the length.
    const int n = int(s.size()) - 1;
    int dv = (soma(s, decrescente(n + 1, 2)) * 10) % 11;
    if (dv == 10) dv = 0;
    return dv == d(s, n);
}

bool rs(const QString &s)
{
    if (s.size() != 10) return false;
    return dvMod11(soma(s, {2, 9, 8, 7, 6, 5, 4, 3, 2})) == d(s, 9);
}

bool ro(const QString &s)
{
    int dv;
    if (s.size() == 14) {
        dv = 11 - (soma(s, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) % 11);
    } else if (s.size() == 9) {   // earlier form: municipality + five digits + check digit
        dv = 11 - (soma(s, {6, 5, 4, 3, 2}, 3) % 11);
    } else {
        return false;
    }
    if (dv >= 10) dv -= 10;
    return dv == d(s, int(s.size()) - 1);
}

bool rr(const QString &s)
{
    if (s.size() != 9 || !s.startsWith(QLatin1String("24"))) return false;
    // The remainder is the digit itself, with nothing subtracted: 24000010 sums to 2 + 8 + 7 = 17,
    // remainder 8.
    return soma(s, {1, 2, 3, 4, 5, 6, 7, 8}) % 9 == d(s, 8);
}

bool sp(const QString &entrada)
{
    if (entrada.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)) {   // rural producer: P + 12 digits
        const QString s = entrada.mid(1);
        if (s.size() != 12) return false;
        for (QChar c : s) if (!c.isDigit()) return false;
        // Only the ninth digit is checked in this form; the three after it are free.
        return (soma(s, {1, 3, 4, 5, 6, 7, 8, 10}) % 11) % 10 == d(s, 8);
    }
    const QString &s = entrada;
    if (s.size() != 12) return false;
    // The second modulo turns a remainder of 10 into 0: 11004249 sums to 164, remainder 10, digit
    // 0.
    const int d1 = (soma(s, {1, 3, 4, 5, 6, 7, 8, 10}) % 11) % 10;
    const int d2 = (soma(s, {3, 2, 10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11) % 10;
    return d1 == d(s, 8) && d2 == d(s, 11);
}

bool to(const QString &s)
{
    if (s.size() == 9) {
        const int r = soma(s, decrescente(9, 2)) % 11;
        return (r < 2 ? 0 : 11 - r) == d(s, 8);
    }
    if (s.size() == 11) {   // earlier form: the 3rd and 4th digits name the kind and are left out
        const QString tipo = s.mid(2, 2);
        if (tipo != QLatin1String("01") && tipo != QLatin1String("02") && tipo != QLatin1String("03") &&
            tipo != QLatin1String("99"))
            return false;
        const QString base = s.left(2) + s.mid(4);
        const int r = soma(base, decrescente(9, 2)) % 11;
        return (r < 2 ? 0 : 11 - r) == d(s, 10);
    }
    return false;
}

// Built at the first call and shared afterwards. The keys are upper case, so the caller converts
// the state code before the lookup. Rules that need a prefix or a choice of helper are wrapped in
// lambdas to fit the one-argument signature.
const std::map<QString, Regra> &regras()
{
    static const std::map<QString, Regra> r = {
        {QStringLiteral("AC"), [](const QString &s) { return ac_df(s, "01"); }},
        {QStringLiteral("AL"), al},
        {QStringLiteral("AP"), ap},
        {QStringLiteral("AM"), am},
        {QStringLiteral("BA"), ba},
        {QStringLiteral("CE"), [](const QString &s) { return nove(s, dvMod11); }},
        {QStringLiteral("DF"), [](const QString &s) { return ac_df(s, "07"); }},
        {QStringLiteral("ES"), [](const QString &s) { return nove(s, dvMod11Resto); }},
        {QStringLiteral("GO"), go},
        {QStringLiteral("MA"), [](const QString &s) { return nove(s, dvMod11Resto, "12"); }},
        {QStringLiteral("MT"), mt},
        {QStringLiteral("MS"), ms},
        {QStringLiteral("MG"), mg},
        {QStringLiteral("PA"), [](const QString &s) { return nove(s, dvMod11Resto, "15"); }},
        {QStringLiteral("PB"), [](const QString &s) { return nove(s, dvMod11); }},
        {QStringLiteral("PR"), pr},
        {QStringLiteral("PE"), pe},
        {QStringLiteral("PI"), [](const QString &s) { return nove(s, dvMod11); }},
        {QStringLiteral("RJ"), rj},
        {QStringLiteral("RN"), rn},
        {QStringLiteral("RS"), rs},
        {QStringLiteral("RO"), ro},
        {QStringLiteral("RR"), rr},
        {QStringLiteral("SC"), [](const QString &s) { return nove(s, dvMod11Resto); }},
        {QStringLiteral("SP"), sp},
        {QStringLiteral("SE"), [](const QString &s) { return nove(s, dvMod11); }},
        {QStringLiteral("TO"), to},
    };
    return r;
}
}

bool IEValida(const QString &ie, const QString &uf)
{
    const QString t = ie.trimmed();
    // Tested before the state lookup, so a blank number passes even with an unknown state.
    if (t.isEmpty()) return true;
    const auto it = regras().find(uf.trimmed().toUpper());
    if (it == regras().end()) return false;
    QString s;
    // digitosDe refuses letters, so for SP the leading P is taken off before cleaning and put back
    // in upper case for sp to recognise. In other states a P makes the number invalid.
    if (it->first == QLatin1String("SP") && t.startsWith(QLatin1Char('P'), Qt::CaseInsensitive)) {
        if (!digitosDe(t.mid(1), s)) return false;
        s.prepend(QLatin1Char('P'));
    } else if (!digitosDe(t, s)) {
        return false;
    }
    if (s.isEmpty()) return false;
    return it->second(s);
}

bool EmailValido(const QString &email, bool permitirVazio)
{
    const QString t = email.trimmed();
    if (t.isEmpty()) return permitirVazio;
    // Dots may only separate non-empty parts, so two in a row fail. The domain needs at least two
    // labels, each of up to 63 characters and without a hyphen at either end.
    static const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
        "@[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"));
    return t.size() <= 254 && re.match(t).hasMatch();
}

bool GTINValido(const QString &codigo, bool permitirVazio)
{
    const QString s = codigo.trimmed();
    if (s.isEmpty()) return permitirVazio;
    if (s.size() == 13 && s.startsWith(QLatin1Char('9'))) return false;
    if (s.size() != 8 && s.size() != 12 && s.size() != 13 && s.size() != 14) return false;
    // Separators are not dropped here, so a code with blanks or hyphens inside it is refused.
    for (QChar c : s) if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    // Weights 3,1,3,1... from the digit before the check digit, leftwards.
    int total = 0;
    // For 12345670 the products add up to 60; 10 - 0 is 10, which the outer modulo turns into the
    // check digit 0. Counting from the right keeps the weights unchanged when zeros are put in
    // front.
    int peso = 3;
    for (qsizetype i = s.size() - 2; i >= 0; --i) {
        total += (s[i].unicode() - '0') * peso;
        peso = peso == 3 ? 1 : 3;
    }
    return (10 - total % 10) % 10 == s.back().unicode() - '0';
}
