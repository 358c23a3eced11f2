/*
 * Turns numbers, document codes and free text into the strings a print layout shows. FormatarFloat
 * reads its pattern, has digitosArredondados round the value as decimal text, then joins sign,
 * literals, groups and fraction. The document and telephone functions reduce their input to digits
 * and place them in a mask through encaixarDigitos, which relies on its callers for enough digits.
 * Justificar and QuebrarLinhas fit text to a column count. Apart from FormatarIE's constant table
 * nothing is kept between calls.
 */
#include "fiscal_print/TextoImpressao.h"

#include "fiscal_xml/TextoXML.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace fimp {

namespace {

bool digito(QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('#'); }

// The decimal digits of |valor| rounded half away from zero to `casas` places, the integer part
// (at least one digit) and the fraction apart. Taken from the shortest text that reads back as
// the same double, so a value typed as 1.005 rounds as 1.005 and not as its binary neighbour.
void digitosArredondados(double valor, int casas, QString &inteiro, QString &fracao)
{
    char buf[400];   // a double's longest fixed text: 309 integer digits, or 0. and 340 places
    // The sign is dropped here; FormatarFloat puts it back once it knows whether the rounded
    // digits are all zero.
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(valor), std::chars_format::fixed);
    const QString t = QString::fromLatin1(buf, r.ptr - buf);
    const qsizetype ponto = t.indexOf(QLatin1Char('.'));
    const QString i = ponto < 0 ? t : t.left(ponto);
    QString f = ponto < 0 ? QString() : t.mid(ponto + 1);
    // The first dropped digit alone decides: 1.005 to two places leaves "00" with a "5" after it,
    // so "100" goes up to "101", read as 1 and 01.
    const bool sobe = f.size() > casas && f[casas] >= QLatin1Char('5');
    f = f.left(casas).leftJustified(casas, QLatin1Char('0'));
    QString todos = i + f;
    if (sobe) {
        qsizetype k = todos.size() - 1;
        // The carry runs through the nines and may need a new leading digit: 9.995 to two places
        // goes from "999" to "000" to "1000", that is 10 and 00.
        while (k >= 0 && todos[k] == QLatin1Char('9'))
            todos[k--] = QLatin1Char('0');
        if (k < 0)
            todos.prepend(QLatin1Char('1'));
        else
            todos[k] = QChar(todos[k].unicode() + 1);
    }
    // Split by counting places from the right, so a digit added by the carry lands in the integer
    // part.
    inteiro = todos.left(todos.size() - casas);
    fracao = todos.right(casas);
    while (inteiro.size() > 1 && inteiro[0] == QLatin1Char('0'))
        inteiro.remove(0, 1);
    if (inteiro.isEmpty())
        inteiro = QStringLiteral("0");
}

// The digits in the "9"s of the mask, its other characters as they stand; `digitos` has at
// least as many as the mask has "9"s.
QString encaixarDigitos(const QString &mascara, const QString &digitos)
{
    QString r;
    qsizetype k = 0;
    for (QChar m : mascara)
        r += m == QLatin1Char('9') ? digitos[k++] : m;
    return r;
}

// The digits of `t`, zeros added on the left up to `n`, the first `n` of them in the mask's
// `n` "9"s.
QString preencherMascara(const QString &mascara, int n, const QString &t)
{
    // rightJustified pads but does not cut, so encaixarDigitos never runs out of digits. In the
    // eight-digit CEP mask "1310100" becomes "01310-100".
    return encaixarDigitos(mascara, Digitos(t).rightJustified(n, QLatin1Char('0')));
}

} // namespace

QString FormatarFloat(const QString &padrao_, double valor)
{
    const QString padrao = padrao_.isEmpty() ? QStringLiteral(",0.00") : padrao_;
    const qsizetype ponto = padrao.indexOf(QLatin1Char('.'));
    const QString parteInteira = ponto < 0 ? padrao : padrao.left(ponto);
    const QString parteFracao = ponto < 0 ? QString() : padrao.mid(ponto + 1);

    // Index of the first placeholder; it later separates the literals that lead from those that
    // follow the number.
    qsizetype primeiro = 0;
    while (primeiro < padrao.size() && !digito(padrao[primeiro]))
        ++primeiro;
    if (primeiro == padrao.size())
        return padrao;   // no digit at all: the pattern is the text

    // Integer digits always shown: the placeholders from the first "0" on.
    int minimoInteiro = 0;
    bool agrupar = false, contando = false;
    for (QChar c : parteInteira) {
        if (c == QLatin1Char(','))
            agrupar = true;
        if (c == QLatin1Char('0'))
            contando = true;
        if (contando && digito(c))
            ++minimoInteiro;
    }
    // casas is where the value is rounded; minimoFracao is the position of the last "0", below
    // which no zero is trimmed. For "0.0#" they are 2 and 1, so 1.5 gives "1,5" and 2 gives "2,0".
    int casas = 0, minimoFracao = 0;
    for (QChar c : parteFracao)
        if (digito(c)) {
            ++casas;
            if (c == QLatin1Char('0'))
                minimoFracao = casas;
        }

    QString inteiro, fracao;
    digitosArredondados(valor, casas, inteiro, fracao);
    while (fracao.size() > minimoFracao && fracao.endsWith(QLatin1Char('0')))
        fracao.chop(1);
    // Without a "0" in the integer part a lone zero disappears: 0.5 by "#.##" gives ",5".
    if (inteiro == QLatin1String("0") && minimoInteiro == 0)
        inteiro.clear();
    inteiro = inteiro.rightJustified(minimoInteiro, QLatin1Char('0'));
    // Tested on the digits that will show, and before the grouping dots go in, which would make
    // "0.000" look nonzero. It keeps -0.001 by ",0.00" from printing as "-0,00".
    const QString mostrados = inteiro + fracao;
    const bool zero = std::all_of(mostrados.begin(), mostrados.end(), [](QChar c) { return c == QLatin1Char('0'); });
    // Works from the right, so inserting a dot does not shift the positions still to come:
    // "1234567" becomes "1234.567", then "1.234.567".
    if (agrupar)
        for (qsizetype k = inteiro.size() - 3; k > 0; k -= 3)
            inteiro.insert(k, QLatin1Char('.'));

    // Literals before the first placeholder lead, the others follow the number in their order.
    QString antes, depois;
    for (qsizetype k = 0; k < padrao.size(); ++k)
        if (!digito(padrao[k]) && padrao[k] != QLatin1Char(',') && k != ponto)
            (k < primeiro ? antes : depois) += padrao[k];
    QString r;
    // The minus goes before the leading literals: -1.5 by "$ ,0.00" gives "-$ 1,50".
    if (valor < 0 && !zero)
        r += QLatin1Char('-');
    r += antes + inteiro;
    if (!fracao.isEmpty())
        r += QLatin1Char(',') + fracao;
    return r + depois;
}

QString Digitos(const QString &texto)
{
    QString d;
    for (QChar c : texto)
        if (c.isDigit())
            d += c;
    return d;
}

QString PadraoDecimal(int casas)
{
    return casas < 1 ? QStringLiteral("0") : QStringLiteral(",0.") + QString(casas, QLatin1Char('0'));
}

QString Justificar(const QString &texto, int colunas)
{
    const int n = std::max(colunas, 0);
    // Cut before counting, so marks beyond the last column take no part in the sharing.
    QString t = texto.left(n);
    const int marcas = int(t.count(QLatin1Char('|')));
    if (marcas == 0)
        return t.leftJustified(n, QLatin1Char(' '));
    t = t.trimmed();
    // The marks are replaced, so their own places count as blanks to share. "A|B|C" in 10 columns
    // has 10 + 2 - 5 = 7 blanks: three for the first mark and four for the second.
    const int brancos = n + marcas - int(t.size());
    const int cada = brancos / marcas;
    const int aMais = brancos - marcas * cada;   // the rightmost ones take one more
    QString r;
    int vista = 0;
    for (QChar c : t) {
        if (c != QLatin1Char('|')) {
            r += c;
            continue;
        }
        ++vista;
        r += QString(cada + (vista > marcas - aMais ? 1 : 0), QLatin1Char(' '));
    }
    return r;
}

QString QuantidadeUnidadeValor(const QString &qtd, const QString &un, const QString &valor, int colunas)
{
    // The "|" is left in the text as a mark that Justificar can widen once the rest of the line is
    // known.
    if (colunas < 48)
        return qtd + QLatin1Char('|') + un + QStringLiteral(" X ") + valor;
    // The fixed form is always 38 characters long: 15 + 1 + 6 + 3 + 13. The true argument cuts
    // longer values, so the columns stay aligned.
    return qtd.leftJustified(15, QLatin1Char(' '), true) + QLatin1Char(' ') + un.leftJustified(6, QLatin1Char(' '), true) + QStringLiteral(" X ")
           + valor.leftJustified(13, QLatin1Char(' '), true);
}

QString QuebrarLinhas(const QString &texto, int colunas)
{
    // With at least one column each pass of the loop below removes a character; a width of zero
    // would never end it.
    const int n = std::max(colunas, 1);
    // Converted before measuring, so the columns are counted on the text that is returned.
    QString t = PassarPorCP1252(texto);
    // CR LF, CR and LF each end a line
    const QStringList linhas = t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    QStringList saida;
    for (QString resto : linhas) {
        bool quebrada = false;
        while (resto.size() > n) {
            quebrada = true;
            qsizetype corte;
            // A blank just past the limit means the first n characters end on a whole word; that
            // blank is then dropped with the others leading the next line.
            if (resto[n] == QLatin1Char(' ')) {
                corte = n;
            } else {
                // Otherwise the cut falls after the last blank that fits: "abc defgh" in 6 columns
                // gives "abc " and "defgh".
                const qsizetype branco = resto.left(n).lastIndexOf(QLatin1Char(' '));
                corte = branco < 0 ? n : branco + 1;
            }
            saida << resto.left(corte);
            resto = resto.mid(corte);
            qsizetype k = 0;
            while (k < resto.size() && resto[k] == QLatin1Char(' '))
                ++k;
            resto.remove(0, k);
        }
        // A line that was empty in the input is still kept, because it was never broken.
        if (!quebrada || !resto.isEmpty())   // blanks after the last break leave no empty line
            saida << resto;
    }
    return saida.join(QStringLiteral("\r\n"));
}

QString FormatarCNPJ(const QString &cnpj) { return preencherMascara(QStringLiteral("99.999.999/9999-99"), 14, cnpj); }

QString FormatarCNPJouCPF(const QString &documento)
{
    const QString d = Digitos(documento);
    // Without this an empty document would be padded to "000.000.000-00".
    if (d.isEmpty())
        return QString();
    if (d.size() == 14)
        return FormatarCNPJ(d);
    return preencherMascara(QStringLiteral("999.999.999-99"), 11, d);
}

QString FormatarCEP(const QString &cep) { return preencherMascara(QStringLiteral("99999-999"), 8, cep); }

QString FormatarFone(const QString &fone)
{
    const QString d = Digitos(fone);
    // Each mask has exactly as many "9"s as its case has digits, as encaixarDigitos requires. The
    // default returns the given text, not its bare digits, so its own punctuation stays.
    switch (d.size()) {
    case 8: return encaixarDigitos(QStringLiteral("9999-9999"), d);
    case 9: return encaixarDigitos(QStringLiteral("99999-9999"), d);
    case 10: return encaixarDigitos(QStringLiteral("(99)9999-9999"), d);
    case 11: return encaixarDigitos(QStringLiteral("(99)99999-9999"), d);
    default: return fone.trimmed();
    }
}

QString FormatarIE(const QString &ie, const QString &uf)
{
    // The usual written forms, by state; a state may have more than one length.
    static const QHash<QString, QStringList> formas = {
        {QStringLiteral("AC"), {QStringLiteral("99.999.999/999-99")}},
        {QStringLiteral("AM"), {QStringLiteral("99.999.999-9")}},
        {QStringLiteral("BA"), {QStringLiteral("999999-99"), QStringLiteral("9999999-99")}},
        {QStringLiteral("CE"), {QStringLiteral("99999999-9")}},
        {QStringLiteral("DF"), {QStringLiteral("99999999999-99")}},
        {QStringLiteral("ES"), {QStringLiteral("999.999.99-9")}},
        {QStringLiteral("GO"), {QStringLiteral("99.999.999-9")}},
        {QStringLiteral("MG"), {QStringLiteral("999.999.999/9999")}},
        {QStringLiteral("MT"), {QStringLiteral("9999999999-9")}},
        {QStringLiteral("PA"), {QStringLiteral("99-999999-9")}},
        {QStringLiteral("PB"), {QStringLiteral("99999999-9")}},
        {QStringLiteral("PE"), {QStringLiteral("9999999-99")}},
        {QStringLiteral("PR"), {QStringLiteral("99999999-99")}},
        {QStringLiteral("RJ"), {QStringLiteral("99.999.99-9")}},
        {QStringLiteral("RN"), {QStringLiteral("99.999.999-9"), QStringLiteral("99.9.999.999-9")}},
        {QStringLiteral("RO"), {QStringLiteral("9999999999999-9")}},
        {QStringLiteral("RS"), {QStringLiteral("999/9999999")}},
        {QStringLiteral("SC"), {QStringLiteral("999.999.999")}},
        {QStringLiteral("SE"), {QStringLiteral("99999999-9")}},
        {QStringLiteral("SP"), {QStringLiteral("999.999.999.999")}},
    };
    const QString t = ie.trimmed();
    const QString d = Digitos(t);
    // Any character that is not a digit, including punctuation already in place, sends the value
    // back trimmed but otherwise unchanged.
    if (d.isEmpty() || d.size() != t.size())
        return t;
    // An unknown state yields an empty list and falls through to the plain text. No zeros are
    // added here: the length picks the form, so in BA 8 digits take the first and 9 the second.
    for (const QString &forma : formas.value(uf.trimmed().toUpper()))
        if (forma.count(QLatin1Char('9')) == d.size())
            return encaixarDigitos(forma, d);
    return t;
}

QString PassarPorCP1252(const QString &texto) { return CP1252ParaTexto(TextoParaCP1252(texto)); }

} // namespace fimp
