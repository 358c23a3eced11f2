// The text rules the layouts share: patterns, justification at "|" marks, word wrap.
#include "fiscal_print/TextoImpressao.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace fimp;

// A comma before the decimal point in a pattern does not mark a position. It turns on groups of
// three, so "#,##0" and ",0.00" group alike. A 0 prints a digit even when there is none, a #
// prints nothing then, and text around them is copied. The result has "." between groups and ","
// before the decimals.
TEST(TextoImpressao, FormatarFloatPorPadrao)
{
    struct Caso {
        const char *padrao;
        double valor;
        const char *esperado;
    } casos[] = {
        {",0.00", 1234.5, "1.234,50"},
        {"-,0.00", 2.5, "-2,50"},
        {"000,000,000", 102, "000.000.102"},
        {"", 1234567.891, "1.234.567,89"},   // empty pattern is ",0.00"
        {",0.00", -1234.5, "-1.234,50"},
        {",0.00", -0.001, "0,00"},            // no minus on a value that rounds to zero
        {",0.00", 1.005, "1,01"},             // half away from zero on the decimal text
        {",0.00", 2.675, "2,68"},
        {",0.00", 999.995, "1.000,00"},       // the carry reaches a new group
        {"0", 2.5, "3"},
        {"0.##", 1.5, "1,5"},
        {"0.##", 2, "2"},
        {"#.##", 0.25, ",25"},
        {"0.0##", 1.23456, "1,235"},
        {"R$ ,0.00", 10, "R$ 10,00"},
        {"0.00 kg", 1.5, "1,50 kg"},
        {"#,##0", 1234567, "1.234.567"},
        {"---", 5, "---"},                   // no placeholder: the pattern itself
        {"0.00", 0.125, "0,13"},              // a binary half rounds away too
        {",0.00", 0.1 + 0.2, "0,30"},         // shortest text 0.30000000000000004
        {",0.00", 99999999999.99, "99.999.999.999,99"},
        {",0.00", 1e13, "10.000.000.000.000,00"},   // 15 digits and more: the double's own text
        {"0", 4503599627370497.0, "4503599627370497"},
    };
    for (const Caso &c : casos) {
        // Many rows share a pattern, so the trace needs the value too. std::to_string keeps six
        // decimals: 0.1 + 0.2 reads 0.300000 there.
        SCOPED_TRACE(std::string(c.padrao) + " " + std::to_string(c.valor));
        EXPECT_EQ(FormatarFloat(QString::fromLatin1(c.padrao), c.valor), QString::fromUtf8(c.esperado));
    }
}

TEST(TextoImpressao, PadraoDecimal)
{
    EXPECT_EQ(PadraoDecimal(2), QStringLiteral(",0.00"));
    EXPECT_EQ(PadraoDecimal(3), QStringLiteral(",0.000"));
    // Without decimals the pattern has no comma either, so thousands are not grouped: "0" leaves
    // 4503599627370497 as one run of digits. A negative count is taken as zero.
    EXPECT_EQ(PadraoDecimal(0), QStringLiteral("0"));
    EXPECT_EQ(PadraoDecimal(-1), QStringLiteral("0"));
}

// The result is exactly as wide as the columns asked for. Spare blanks go to the "|" marks, or to
// the right end when there is no mark, and a longer text is cut. "Troco R$|5,00" has 8 + 4
// characters beside its mark, so 20 columns leave 8 blanks there.
TEST(TextoImpressao, JustificarNasMarcas)
{
    struct Caso {
        const char *texto;
        int colunas;
        const char *esperado;
    } casos[] = {
        {"Troco R$|5,00", 20, "Troco R$        5,00"},
        {"Sem marca", 12, "Sem marca   "},
        {"Cortado antes de tudo", 7, "Cortado"},
        {"  a|b  ", 6, "a    b"},                 // blanks around go before the marks widen
        {"a|b|c", 8, "a  b   c"},                 // 5 blanks over 2 marks: the rightmost takes the extra
        {"a|b|c|d", 11, "a  b  c   d"},           // 7 over 3: 2, 2 and the rightmost 3
        {"<n>Total|9,99</n>", 20, "<n>Total    9,99</n>"},   // tags count as characters
        {"x|y", 3, "x y"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        const QString r = Justificar(QString::fromLatin1(c.texto), c.colunas);
        EXPECT_EQ(r, QString::fromLatin1(c.esperado));
        EXPECT_EQ(r.size(), c.colunas);
    }
    // wider than one ready run of blanks
    EXPECT_EQ(Justificar(QStringLiteral("a|b"), 150), QLatin1Char('a') + QString(148, QLatin1Char(' ')) + QLatin1Char('b'));
    // The unmarked text takes its long run of blanks at the end: 9 characters and 131 blanks make
    // 140.
    EXPECT_EQ(Justificar(QStringLiteral("sem marca"), 140), QStringLiteral("sem marca") + QString(131, QLatin1Char(' ')));
}

// Every break comes out as CR LF, whatever the input used. A line ends after the last blank inside
// the limit: with 7 columns "ab cdefg hij" first offers "ab cdef", so "ab " is taken, then "cdefg
// " and "hij". A word with no such blank is cut at the limit.
TEST(TextoImpressao, QuebrarLinhasEmBrancos)
{
    struct Caso {
        const char *nome;
        const char *texto;
        int colunas;
        const char *esperado;
    } casos[] = {
        {"cabe", "curto", 10, "curto"},
        {"branco logo depois do limite", "abcde fghij", 5, "abcde\r\nfghij"},
        {"ultimo branco dentro do limite, que fica", "ab cdefg hij", 7, "ab \r\ncdefg \r\nhij"},
        {"palavra maior que a linha", "abcdefghijkl", 5, "abcde\r\nfghij\r\nkl"},
        {"palavra longa depois de uma curta", "ab abcdefghij", 5, "ab \r\nabcde\r\nfghij"},
        {"brancos no inicio da linha seguinte caem", "abcde    fgh", 5, "abcde\r\nfgh"},
        {"quebras existentes ficam", "um\ndois tres\r\nquatro", 6, "um\r\ndois \r\ntres\r\nquatro"},
        {"CR sozinho e linhas vazias", "a\rb\r\n\r\nc\n", 5, "a\r\nb\r\n\r\nc\r\n"},
        {"brancos no fim nao deixam linha vazia", "abcde   ", 5, "abcde"},
        {"fora do Windows-1252", "caf\xC3\xA9 \xE2\x82\xAC \xE2\x86\x92", 20, "caf\xC3\xA9 \xE2\x82\xAC ?"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Both sides are read as UTF-8 for the last row: the euro sign exists in Windows-1252 and
        // stays, the arrow does not and becomes "?".
        EXPECT_EQ(QuebrarLinhas(QString::fromUtf8(c.texto), c.colunas), QString::fromUtf8(c.esperado));
    }
}

TEST(TextoImpressao, MascarasDeDocumentoECep)
{
    struct Caso {
        const char *nome;
        // The formatter is part of the row, so one loop serves the three masks. Short numbers are
        // padded with zeros on the left before the mask goes on, but a blank entry gives an empty
        // text and not a mask of zeros.
        QString (*formatar)(const QString &);
        const char *entrada, *esperado;
    } casos[] = {
        {"CNPJ", FormatarCNPJ, "11222333000181", "11.222.333/0001-81"},
        {"CNPJ curto ganha zeros", FormatarCNPJ, "1222333000181", "01.222.333/0001-81"},
        {"CNPJ ja mascarado", FormatarCNPJ, "11.222.333/0001-81", "11.222.333/0001-81"},
        {"14 digitos sao CNPJ", FormatarCNPJouCPF, "11222333000181", "11.222.333/0001-81"},
        {"CPF", FormatarCNPJouCPF, "12345678909", "123.456.789-09"},
        {"CPF curto ganha zeros", FormatarCNPJouCPF, "2345678909", "023.456.789-09"},
        {"vazio fica vazio", FormatarCNPJouCPF, "  ", ""},
        {"CEP", FormatarCEP, "1234567", "01234-567"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(c.formatar(QString::fromLatin1(c.entrada)), QString::fromLatin1(c.esperado));
    }
}
