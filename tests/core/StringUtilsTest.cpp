/*
 * Checks the text helpers: cutting, padding, splitting, cleaning, combo codes, dates, amounts in
 * words, check digits and a rule that allows or refuses fields. Most tests pair inputs with exact
 * expected texts, so a change in spacing, case or accents counts as a failure. The date test runs
 * under a manual clock, because a missing year is taken from the current date, and must remove
 * that clock at its end.
 */
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/CstFields.h"
#include "core/StringUtils.h"

#include <gtest/gtest.h>

namespace {
// gtest prints a std::string as readable text when a comparison fails.
std::string s(const QString &q) { return q.toStdString(); }
}

TEST(StringUtils, CuttingAndPadding)
{
    EXPECT_EQ(s(Esquerda("abcdef", 2)), "ab");
    EXPECT_EQ(s(Esquerda("abc", 0)), "");
    // A count beyond the length gives the whole text; zero or a negative count gives an empty one.
    EXPECT_EQ(s(Esquerda("abc", 9)), "abc");
    EXPECT_EQ(s(Direita("abcdef", 2)), "ef");
    EXPECT_EQ(s(Direita("abc", -1)), "");
    EXPECT_EQ(s(PadLeft("7", "0", 3)), "007");
    EXPECT_EQ(s(PadLeft("12345", "0", 3)), "12345");
    EXPECT_EQ(s(PadLeft("7", "ab", 3)), "abab7");   // two copies of a two-character fill
    EXPECT_EQ(s(PadRight("7", "-", 3)), "7--");
    // Half of 5 is 2: two fills each side, one character short of the width.
    EXPECT_EQ(s(PadCenter("ab", "*", 7, true)), "**ab**");
    // With false the right side is left unfilled, but the left still gets only half of the missing
    // width.
    EXPECT_EQ(s(PadCenter("ab", "*", 7, false)), "**ab");
    // One place is free and half of 1 is 0, so nothing is added.
    EXPECT_EQ(s(PadCenter("abcdef", "*", 7, true)), "abcdef");
    EXPECT_EQ(s(IIfStr(true, "S", "N")), "S");
}

TEST(StringUtils, SplittingAndJoining)
{
    QStringList l{"antes"};
    // Parts are appended to what the list already holds, and the result is the size of the whole
    // list: antes plus three parts is 4. The separator at the end gives a last, empty part.
    EXPECT_EQ(SepararTexto(';', "a;b;", l), 4);
    EXPECT_EQ(l, (QStringList{"antes", "a", "b", ""}));
    QStringList vazia;
    // An empty text adds nothing, not even one empty part.
    EXPECT_EQ(SepararTexto(';', "", vazia), 0);
    EXPECT_EQ(s(JuntarTexto('|', {"a", "b"})), "a|b");
    EXPECT_EQ(s(JuntarTexto('|', {})), "");
}

TEST(StringUtils, Cleaning)
{
    // The list names characters to keep besides the digits; the dots stay, while the hyphen and
    // the letters go.
    EXPECT_EQ(s(SomenteNumeros("5.7.33-log", {"."})), "5.7.33");
    EXPECT_EQ(s(SomenteNumeros("(11) 9876-5432")), "1198765432");
    EXPECT_EQ(s(RemoverCaracteresEspeciais(" 12.345.678/0001-90 ", false)), "12345678000190");
    EXPECT_EQ(s(RemoverCaracteresEspeciais("R. (A) [b] {c} nº 1", true)), "RAbcn1");
    const QString acentos = QStringLiteral("Ação nº 1");
    const QString sem = RemoverAcentos(acentos);
    EXPECT_EQ(s(sem), "Acao n  1");
    // Each character is replaced by exactly one, so positions found in one text hold in the other.
    // The sign º becomes a space, which is why two spaces stand before the 1.
    EXPECT_EQ(sem.length(), acentos.length());
    // The last ten characters, from & to ¬, have no plain letter and become ten spaces.
    EXPECT_EQ(s(RemoverAcentos(QStringLiteral("ÁÉÍÓÚáéíóúÀÈÌÒÙàèìòùÂÊÎÔÛâêîôûÃÕãõÜüÇç&ºª§¹²³£¢¬"))),
              "AEIOUaeiouAEIOUaeiouAEIOUaeiouAOaoUuCc          ");
    // The percent sign is encoded too, so a text that is already encoded gets encoded again: %20
    // becomes %2520. Call it once, on the raw text.
    EXPECT_EQ(s(CodificarURL("a b%20")), "a%20b%2520");
    EXPECT_EQ(s(CodificarURL("x=1&y=[2].")), "x%3D1%26y%3D%5B2%5D%2E");
}

TEST(StringUtils, ComboItems)
{
    EXPECT_EQ(s(ExtrairCodigo("[12] CAIXA")), "12");
    // The code is what stands before the closing bracket. The opening one may be missing, but
    // without the closing one there is no code.
    EXPECT_EQ(s(ExtrairCodigo("12] CAIXA")), "12");
    EXPECT_EQ(s(ExtrairCodigo("CAIXA")), "");
    // 0 takes the description after the code and 1 the one before it. Another position, or a text
    // without brackets, gives an empty string.
    EXPECT_EQ(s(ExtrairDescricao("[12]  CAIXA ", 0)), "CAIXA");
    EXPECT_EQ(s(ExtrairDescricao("CAIXA [12] ", 1)), "CAIXA");
    EXPECT_EQ(s(ExtrairDescricao("CAIXA", 0)), "");
    EXPECT_EQ(s(ExtrairDescricao("[1] A", 2)), "");

    const QStringList linhas{"- Selecione", "[1]  UM", "[2]  DOIS"};
    EXPECT_EQ(IndexOfCodigo(linhas, "2", 7, false), 2);
    // The third argument comes back unchanged when the code is not found, even if it is no valid
    // index of the list.
    EXPECT_EQ(IndexOfCodigo(linhas, "9", 7, false), 7);
    // An empty or null list gives -1 whatever default was passed.
    EXPECT_EQ(IndexOfCodigo(QStringList{}, "1", 7, false), -1);
    EXPECT_EQ(IndexOfCodigo(nullptr, "1", 7, false), -1);
    const QStringList fim{"UM [1] ", "DOIS [2] "};
    // The last argument says that the code stands at the end of the line; with false the same
    // lines do not match.
    EXPECT_EQ(IndexOfCodigo(fim, "2", -5, true), 1);
    EXPECT_EQ(IndexOfCodigo(fim, "2", -5, false), -5);
}

TEST(StringUtils, DateAndTimeParsing)
{
    // Sets the current year to 2026, which the row without a year expects.
    TManualClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
    Clock::install(&clock);
    struct Caso { const char *mascara, *texto; QDate esperado; const char *erro; };
    // Blank text gives a null date and no error, while 31/02 is refused. 1/2/2024 has 8 characters
    // against the mask's 10, so the format does not match. The last three rows fit their masks in
    // length, but a part is too wide or has three digits for the year.
    const Caso casos[] = {
        {"dd/mm/yy", "05/12/24", QDate(2024, 12, 5), nullptr},
        {"dd/mm/yyyy", "00/12/2024", QDate(2024, 12, 1), nullptr},    // day 00 reads as 1
        {"dd/mm/yyyy", "15/00/2024", QDate(2024, 1, 15), nullptr},
        {"dd/mm/yyyy", "15/06/0000", QDate(2026, 6, 15), nullptr},    // no year: this year
        {"DD/MM/YYYY", "01/02/2025", QDate(2025, 2, 1), nullptr},
        {"dd/mm/yyyy", "          ", QDate(), nullptr},
        {"dd/mm/yyyy", "31/02/2024", QDate(), "Não é uma data válida."},
        {"dd/mm/yyyy", "1/2/2024", QDate(), "O formato não confere com a string."},
        {"ddd/mm/yyyy", "001/02/2024", QDate(), "O dia deve conter ate 2 dígitos."},
        {"dd/mmm/yyyy", "01/002/2024", QDate(), "O mês deve conter ate 2 dígitos."},
        {"dd/mm/yyy", "01/02/024", QDate(), "O ano deve conter 2 ou 4 dígitos."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto);
        // A row without a message must parse; the others must throw exactly that text.
        if (c.erro) {
            try {
                TextoParaData(c.mascara, c.texto);
                ADD_FAILURE() << "no error";
            } catch (const EMavoError &e) {
                EXPECT_EQ(s(e.message()), c.erro);
            }
        } else {
            EXPECT_EQ(TextoParaData(c.mascara, c.texto), c.esperado);
        }
    }
    EXPECT_EQ(TextoParaHora("hh:nn:ss", "13:05:09"), QTime(13, 5, 9));
    // A blank time reads as midnight, unlike a blank date, which stays null.
    EXPECT_EQ(TextoParaHora("hh:nn", "  :  "), QTime(0, 0));
    EXPECT_THROW(TextoParaHora("hh:nn:ss", "25:00:00"), EMavoError);
    EXPECT_THROW(TextoParaHora("hhh:nn", "001:00"), EMavoError);
    EXPECT_EQ(TextoParaDataHora("dd/mm/yyyy hh:nn", "05/12/2024 10:30"), QDateTime(QDate(2024, 12, 5), QTime(10, 30)));
    // The clock is a local object, so leaving it installed would leave a pointer to a destroyed
    // one.
    Clock::install(nullptr);
}

TEST(StringUtils, AmountsInWords)
{
    struct Caso { double valor; bool moeda; const char *esperado; };
    // Without currency the fraction is cut, not rounded: 1000000.99 is still one million. With
    // currency the cents are named even when zero, but an amount of 0 names the cents alone.
    const Caso casos[] = {
        {1234.56, true, "Um Mil e Duzentos e Trinta e Quatro Reais e Cinquenta e Seis Centavos"},
        {0, true, "Zero Centavos"},
        {1.01, true, "Um Reais e Um Centavo"},
        {1000000, false, "Um Milhão"},
        {1000000.99, false, "Um Milhão"},
        {2500000, false, "Dois Milhões e Quinhentos Mil"},
        {100, true, "Cem Reais e Zero Centavos"},
        {115.10, true, "Cento e Quinze Reais e Dez Centavos"},
        {999999999.99, false, "Novecentos e Noventa e Nove Milhões e Novecentos e Noventa e Nove Mil e Novecentos e Noventa e Nove"},
    };
    for (const Caso &c : casos) EXPECT_EQ(s(ValorPorExtenso(c.valor, c.moeda)), c.esperado) << c.valor;
    // Outside the range the fixed group positions would give garbage.
    EXPECT_THROW(ValorPorExtenso(-0.01, true), EParamError);
    EXPECT_THROW(ValorPorExtenso(1000000000.0, true), EParamError);
    EXPECT_EQ(s(CentenaPorExtenso("000", false)), "");
    // Exactly 100 is Cem, as in the table above; with anything after it the word is Cento.
    EXPECT_EQ(s(CentenaPorExtenso("110", false)), "Cento e Dez");
    EXPECT_EQ(s(MesPorExtenso(3)), "Março");
    // The second argument picks the case: 1 for capitals, 2 for small letters, and a capital
    // initial when absent. A month outside the year gives an empty text.
    EXPECT_EQ(s(MesPorExtenso(3, 1)), "MARÇO");
    EXPECT_EQ(s(MesPorExtenso(12, 2)), "dezembro");
    EXPECT_EQ(s(MesPorExtenso(13)), "");
}

TEST(StringUtils, Modulo11)
{
    // 261533 with weights 2..9 from the right: 3*2+3*3+5*4+1*5+6*6+2*7 = 90; 90 mod 11 = 2; 11-2 = 9.
    EXPECT_EQ(s(Modulo11("261533", 9, "0")), "9");
    // Remainder 0 (r = 11) and remainder 1 (r = 10) give the substitute.
    EXPECT_EQ(s(Modulo11("0000", 9, "X")), "X");
    EXPECT_EQ(s(Modulo11("6", 9, "X")), "X");   // 6*2 = 12, 12 mod 11 = 1
    // The weight returns to 2 after the maximum: 1111 with M=3 weighs 2,3,2,3 = 10 -> 1; with M=9 2+3+4+5 = 14 -> 8.
    EXPECT_EQ(s(Modulo11("1111", 3, "X")), "1");
    // 14 mod 11 = 3 and 11 - 3 = 8. With the maximum of 3 above, 10 mod 11 = 10 and 11 - 10 = 1.
    EXPECT_EQ(s(Modulo11("1111", 9, "X")), "8");
    EXPECT_THROW(Modulo11("12a", 9, "0"), EMavoError);
}

TEST(StringUtils, CstPermiteCampo)
{
    struct Caso { int cst, tipo; const char *op; bool flag; bool esperado; };
    // Several rows differ in one input to show that it decides. 101 with type 1 is refused for S
    // and allowed for E, and a small e does not count as E. For 3 with type 18, the flag alone
    // turns the answer.
    const Caso casos[] = {
        {0, 1, "S", false, true},   {101, 1, "S", false, false}, {50, 21, "S", false, true},
        {7, 21, "S", false, false}, {101, 1, "E", false, true},  {101, 1, "e", false, false},
        {90, 0, "E", true, true},   {40, 0, "E", true, false},   {3, 18, "S", false, true},
        {3, 18, "S", true, false},  {52, 18, "E", false, true},  {5, 24, "S", false, true},
        {1, 24, "S", false, false}, {60, 16, "E", true, true},   {90, 16, "E", true, false},
        {10, 29, "S", false, false}, {98, 27, "E", true, true},  {56, 22, "S", false, true},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(CSTPermiteCampo(c.cst, c.tipo, c.op, c.flag), c.esperado) << c.cst << " " << c.tipo << " " << c.op;
}
