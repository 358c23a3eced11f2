/*
 * Checks the 44-digit access key (built, validated, taken apart) and the validators of the numbers
 * a fiscal document carries. Keys and numbers are mostly composed in the tests, with check digits
 * from local helpers, so the library's arithmetic is compared with a second calculation. Wrong
 * inputs often get a correct check digit again, which leaves one rule to refuse them. Validators
 * that depend on the current year read a clock that the tests install globally and must remove
 * again. The last test feeds odd strings and extreme integers to them and asks only that nothing
 * is thrown.
 */
#include "core/Clock.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace {
// Its two check digits are right, and the rows expected to be valid depend on that; a replacement
// must pass ValidarCNPJ.
const QString kCNPJ = QStringLiteral("11222333000181");
const QString kCPF = QStringLiteral("11144477735");

// Check digit computed independently: weights 4,3,2,9,8,...,2 from the left over 43 digits.
int digitoIndependente(const QString &k43)
{
    // The caller must pass at least 43 characters, all of them ASCII digits: the loop reads
    // indexes 0 to 42 and checks neither length nor content.
    int soma = 0;
    for (int i = 0; i < 43; ++i) {
        // Index 42, the rightmost, weighs 2 and index 35 weighs 9; index 34 starts again at 2,
        // which makes index 0 weigh 4.
        const int peso = 2 + (42 - i) % 8;
        soma += (k43[i].unicode() - '0') * peso;
    }
    const int r = soma % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both become 0.
    // The first key of the next test sums to 394: remainder 9, digit 2.
    return r < 2 ? 0 : 11 - r;
}

// Sets the current year for as long as the object lives. Clock receives the address of a member,
// so the object must outlive every check that reads the time, and two of them must not overlap:
// the first to end removes the clock of the other. Noon in mid June keeps the year the same in any
// time zone.
class TRelogio {
public:
    explicit TRelogio(int ano) : m_relogio(QDateTime(QDate(ano, 6, 15), QTime(12, 0), Qt::UTC)) { Clock::install(&m_relogio); }
    ~TRelogio() { Clock::install(nullptr); }

private:
    TManualClock m_relogio;
};
} // namespace

// The first row becomes 35 1903 11222333000181 55 001 000000001 1 00012345 and the check digit:
// UF, year and month, document, model, series, number, emission type, code. MontarChaveAcesso does
// not judge its input; the rows marked false also give 44 digits with a right check digit, and
// only ValidarChaveAcesso refuses them.
TEST(ChaveAcesso, MontarEValidarCNPJeSerieCPF)
{
    struct Caso {
        int cUF;
        QString doc;
        int serie, modelo, cNF, tpEmis, numero;
        QDate data;
        bool valida;
    } casos[] = {
        {35, "11.222.333/0001-81", 1, 55, 12345, 1, 1, QDate(2019, 3, 1), true},
        {53, kCNPJ, 0, 65, 87654321, 9, 999999999, QDate(2026, 12, 31), true},
        {43, kCPF, 920, 55, 4321, 1, 77, QDate(2024, 1, 5), true},
        {43, kCPF, 969, 65, 4321, 1, 77, QDate(2024, 1, 5), true},
        {43, kCPF, 970, 55, 4321, 1, 77, QDate(2024, 1, 5), false},   // a CPF outside the series range
        {99, kCNPJ, 1, 55, 1234, 1, 1, QDate(2024, 1, 5), false},     // UF 99
    };
    for (const auto &c : casos) {
        const QString k = MontarChaveAcesso(c.cUF, c.doc, c.serie, c.modelo, c.cNF, c.tpEmis, c.numero, c.data);
        ASSERT_EQ(k.size(), 44) << k.toStdString();
        EXPECT_EQ(k.right(1).toInt(), digitoIndependente(k.left(43))) << k.toStdString();
        EXPECT_EQ(ValidarChaveAcesso(k), c.valida) << k.toStdString();
        EXPECT_EQ(CodigoUFDaChave(k), c.cUF);
        EXPECT_EQ(k.mid(2, 4), c.data.toString("yyMM"));
        // Series 920 to 969 say that the document is a CPF. Its 11 digits fill the 14 positions
        // with three zeros in front, and CNPJDaChave returns them with those zeros.
        if (c.serie >= 920 && c.serie <= 969) {
            EXPECT_EQ(CNPJDaChave(k), "000" + kCPF);
        }
        EXPECT_EQ(k.mid(22, 3).toInt(), c.serie);
        EXPECT_EQ(k.mid(25, 9).toInt(), c.numero);
    }
}

TEST(ChaveAcesso, CampoLongoMantemDigitosDaEsquerdaECodigoSorteado)
{
    // A fixed seed, so that a failing draw can be repeated.
    DefinirSementeCodigoNumerico(20261215);
    // a number too long for its width keeps its leftmost digits; the document is cut to 14
    const QString k = MontarChaveAcesso(35, "112223330001819", 1234, 55, 123456789, 12, 1234567890, QDate(2020, 5, 1));
    // Cut from the right, field by field: series 1234 to 123, code 123456789 to 12345678, emission
    // type 12 to 1, number 1234567890 to 123456789.
    EXPECT_EQ(k.left(43), "352005" "11222333000181" "55" "123" "123456789" "1" "12345678");
    // Only 0 and -1 ask for a drawn code, as the loop below shows; -5 is written as zeros.
    EXPECT_EQ(MontarChaveAcesso(35, kCNPJ, 1, 55, -5, 1, 10, QDate(2020, 5, 1)).mid(35, 8), "00000000");
    for (int cNF : {0, -1}) {
        for (int i = 0; i < 200; ++i) {
            const QString c = MontarChaveAcesso(35, kCNPJ, 1, 55, cNF, 1, 12345678, QDate(2020, 5, 1));
            const int codigo = c.mid(35, 8).toInt();
            EXPECT_TRUE(CodigoNumericoValido(codigo, 12345678)) << codigo;
            EXPECT_NE(codigo, 12345678);
        }
    }
    // the trivial codes and the note number are never drawn
    for (int i = 0; i < 2000; ++i) {
        const int c = GerarCodigoNumerico(7);
        EXPECT_GE(c, 0);
        // The top is 99999998 because 99999999, eight equal digits, is one of the refused codes.
        EXPECT_LE(c, 99999998);
        EXPECT_TRUE(CodigoNumericoValido(c, 7));
    }
    // Codes are judged as eight digits: 1234567 is 01234567, a rising run, and 90123456 is a run
    // that goes on from 9 to 0. Note number 5 equals none of them, so the refusal comes from the
    // code itself.
    for (int t : {0, 11111111, 99999999, 12345678, 90123456, 1234567})
        EXPECT_FALSE(CodigoNumericoValido(t, 5)) << t;
    EXPECT_FALSE(CodigoNumericoValido(4242, 4242));
}

TEST(ChaveAcesso, ValidacaoFalhaPorDigitoMesUFOuTamanho)
{
    const QString boa = MontarChaveAcesso(35, kCNPJ, 1, 55, 12345, 1, 1, QDate(2019, 3, 1));
    ASSERT_TRUE(ValidarChaveAcesso(boa));
    // The "NFe" prefix and the blanks between groups are accepted on input.
    ASSERT_TRUE(ValidarChaveAcesso("NFe" + FormatarChaveAcesso(boa)));
    QString digitoErrado = boa;
    // Adding 1 modulo 10 stays a digit and differs from the right one for any key.
    digitoErrado[43] = QChar('0' + (boa[43].unicode() - '0' + 1) % 10);
    // Gives an altered key a correct check digit again, so that it is refused for its month, UF or
    // CNPJ and not for the digit. The pieces joined below must add up to 43 characters, such as 4
    // + 2 + 37.
    auto comDigito = [](QString k43) { return k43 + QString::number(digitoIndependente(k43)); };
    const QString mes13 = comDigito(boa.left(4) + "13" + boa.mid(6, 37));
    const QString uf99 = comDigito("99" + boa.mid(2, 41));
    const QString cnpjRuim = comDigito(boa.left(6) + "11222333000182" + boa.mid(20, 23));
    for (const QString &k : {digitoErrado, mes13, uf99, cnpjRuim, boa.left(43), boa + "1", QString(), QString("abc"),
                             QString(100, '9'), QString::fromUtf8("çãõ€")})
        EXPECT_FALSE(ValidarChaveAcesso(k)) << k.toStdString();
    bool ok = true;
    EXPECT_EQ(CalcularDigitoChaveAcesso(boa.left(43), &ok), boa.right(1).toInt());
    EXPECT_TRUE(ok);
    CalcularDigitoChaveAcesso(boa.left(42) + "x", &ok);
    EXPECT_FALSE(ok);
    CalcularDigitoChaveAcesso(boa.left(42), &ok);
    EXPECT_FALSE(ok);
}

TEST(ChaveAcesso, DesmontarPorModelo)
{
    const QString nfe = MontarChaveAcesso(29, kCNPJ, 7, 65, 76543210, 9, 321, QDate(2021, 2, 1));
    EXPECT_EQ(ModeloDaChave(nfe), "65");
    EXPECT_EQ(SerieDaChave(nfe), 7);
    EXPECT_EQ(TipoEmissaoDaChave(nfe), 9);
    EXPECT_EQ(CodigoNumericoDaChave(nfe), 76543210);
    EXPECT_EQ(DigitoDaChave(nfe), nfe.right(1).toInt());
    // CF-e: 9-digit equipment serial at 23-31 and a 6-digit code at 38-43, no emission type.
    QString k43 = "35" "2101" + kCNPJ + "59" "900123456" "000321" "123456";
    // digitoIndependente reads 43 positions, so the length is settled first: 2 + 4 + 14 + 2 + 9 +
    // 6 + 6.
    ASSERT_EQ(k43.size(), 43);
    const QString cfe = k43 + QString::number(digitoIndependente(k43));
    ASSERT_TRUE(ValidarChaveAcesso(cfe));
    EXPECT_EQ(ModeloDaChave(cfe), "59");
    EXPECT_EQ(SerieDaChave(cfe), 900123456);
    EXPECT_EQ(CodigoNumericoDaChave(cfe), 123456);
    EXPECT_EQ(TipoEmissaoDaChave(cfe), 0);
    // an invalid key is taken apart by the NF-e positions
    EXPECT_EQ(ModeloDaChave(cfe.left(43) + "x"), "");
    EXPECT_EQ(DigitoDaChave(""), 0);
    // 44 digits in 11 groups of four, with 10 blanks between them, make 54.
    EXPECT_EQ(FormatarChaveAcesso(nfe).size(), 54);
    EXPECT_EQ(FormatarChaveAcesso(nfe).split(' ').size(), 11);
    EXPECT_FALSE(FormatarChaveAcesso(nfe).endsWith(' '));
}

TEST(ValidacaoFiscal, UFs)
{
    EXPECT_EQ(UFDoCodigo(35), "SP");
    EXPECT_EQ(UFDoCodigo(91), "DF");
    EXPECT_EQ(UFDoCodigo(90), "DF");
    EXPECT_EQ(UFDoCodigo(99), "");
    // "EX" is a valid abbreviation whose code is 0, the same answer an unknown one gets. Only
    // ValidarSiglaUF tells them apart. Lower case is not accepted by either.
    EXPECT_EQ(CodigoDaUF("EX"), 0);
    EXPECT_EQ(CodigoDaUF("TO"), 17);
    EXPECT_EQ(CodigoDaUF("sp"), 0);
    EXPECT_TRUE(ValidarSiglaUF("EX"));
    EXPECT_FALSE(ValidarSiglaUF("sp"));
    EXPECT_TRUE(ValidarCodigoUF(90));
    EXPECT_FALSE(ValidarCodigoUF(20));
    // Counts the accepted codes among 0 to 99, so a code added to or lost from the set shows even
    // if no line above names it.
    int n = 0;
    for (int c = 0; c < 100; ++c)
        n += ValidarCodigoUF(c);
    EXPECT_EQ(n, 29);
}

// These calls run while the array is built. An empty text is refused by each validator tried with
// one here, and so is a number of equal digits such as 11111111111111. ISENTO counts as a valid IE
// in any case and with blanks around it. The GTIN check digit and its prefix are separate
// questions.
TEST(ValidacaoFiscal, EscolhasDosInvolucros)
{
    const std::tuple<bool, bool> casos[] = {
        {ValidarCNPJ(""), false},
        {ValidarCNPJ("00000000000000"), false},
        {ValidarCNPJ("11111111111111"), false},
        {ValidarCNPJ("11.222.333/0001-81"), true},
        {ValidarCPF(""), false},
        {ValidarCPF("00000000000"), false},
        {ValidarCPF("111.444.777-35"), true},
        {ValidarCNPJouCPF("11222333000181"), true},
        {ValidarCNPJouCPF("11144477735"), true},
        {ValidarIE("", "SP"), false},
        {ValidarIE("ISENTO", "SP"), true},
        {ValidarIE(" isento ", "AC"), true},
        {ValidarGTIN(""), false},
        {ValidarGTIN("9788575225639"), true},    // a book (978)
        {ValidarGTIN("9788575225630"), false},   // wrong digit
        {ValidarGTIN("7891000315507"), true},
        {ValidarPrefixoGTIN("7891000315507"), true},
        {ValidarPrefixoGTIN("2001234567893"), false},   // restricted circulation
        {ValidarPrefixoGTIN("9788575225639"), true},
    };
    int i = 0;
    for (const auto &[obtido, esperado] : casos)
        EXPECT_EQ(obtido, esperado) << "caso " << i++;
}

TEST(ValidacaoFiscal, IdentificadoresDoLeiaute)
{
    EXPECT_TRUE(ValidarCodigoMunicipio(9999999));
    // Weights 1 and 2 alternate over the first six digits and the digits of each product are
    // added: 355030 gives 3 + 1 + 5 + 0 + 3 + 0 = 12, and 8 completes the next ten.
    EXPECT_TRUE(ValidarCodigoMunicipio(3550308));    // São Paulo
    EXPECT_TRUE(ValidarCodigoMunicipio(4305871));    // exception, its digit fails the rule
    EXPECT_FALSE(ValidarCodigoMunicipio(4305872));   // same family, not an entry
    EXPECT_FALSE(ValidarCodigoMunicipio(3500000));   // 0000 in digits 3-6
    EXPECT_FALSE(ValidarCodigoMunicipio(3550309));
    EXPECT_FALSE(ValidarCodigoMunicipio(2050308));   // UF 20
    EXPECT_FALSE(ValidarCodigoMunicipio(355030));
    // Three answers: 1 for an accepted country, -1 for a wrong last digit, 0 for a right digit on
    // a code that is not accepted. Weights 4, 3, 2 over 105 give 14, remainder 3, digit 8.
    EXPECT_EQ(ValidarCodigoPais(1058), 1);
    EXPECT_EQ(ValidarCodigoPais(6653), 1);
    EXPECT_EQ(ValidarCodigoPais(1059), -1);
    EXPECT_EQ(ValidarCodigoPais(1000), -1);  // r = 4: the digit would have to be 7
    // 100 gives 4, so 7 is the right digit, and the answer is 0 and not -1.
    EXPECT_EQ(ValidarCodigoPais(1007), 0);
    EXPECT_EQ(ValidarCodigoPais(0), 0);
    EXPECT_TRUE(ValidarItemListaServico(101));
    EXPECT_TRUE(ValidarItemListaServico(4001));
    EXPECT_FALSE(ValidarItemListaServico(714));
    EXPECT_TRUE(ValidarISUF("100000001"));   // 9 + 1 = 10 -> 11 - 10 = 1
    EXPECT_FALSE(ValidarISUF("100000002"));
    EXPECT_FALSE(ValidarISUF("12345678"));
    EXPECT_TRUE(ValidarAAMM("2612"));
    EXPECT_FALSE(ValidarAAMM("2613"));
    EXPECT_FALSE(ValidarAAMM("26 1"));
    EXPECT_FALSE(ValidarNumerico(""));
    EXPECT_FALSE(ValidarNumerico("12a"));
    EXPECT_TRUE(ValidarNumerico("0012"));
    EXPECT_TRUE(ValidarCodigoNVE("AB1234"));
    EXPECT_FALSE(ValidarCodigoNVE("A11234"));
    EXPECT_FALSE(ValidarCodigoNVE("AB123"));
    EXPECT_TRUE(ValidarModeloNFReferenciada(1, 3.1));
    // The layout version decides: model 2 is refused at 3.1 and accepted at 4.0.
    EXPECT_FALSE(ValidarModeloNFReferenciada(2, 3.1));
    EXPECT_TRUE(ValidarModeloNFReferenciada(2, 4.0));
}

namespace {
// Modulo 11 with weights 2..9 from the right (or 1, 2, 3, ... when crescente).
int mod11Teste(const QString &d, bool crescente = false)
{
    int soma = 0;
    for (int i = 0; i < d.size(); ++i) {
        const int pos = d.size() - 1 - i;   // 0 = rightmost
        // In the rising form the weight does not wrap at 9: over 19 digits it reaches 19.
        const int peso = crescente ? pos + 1 : 2 + pos % 8;
        soma += (d[i].unicode() - '0') * peso;
    }
    // The difference lies between 1 and 11, and 10 and 11 are written as 0. "26000012" sums to 73,
    // remainder 7, digit 4; "2260000001" sums to 66, remainder 0, digit 0.
    const int r = 11 - soma % 11;
    return r >= 10 ? 0 : r;
}
} // namespace

TEST(ValidacaoFiscal, NumerosDeImportacaoEExportacaoPeloAnoDoRelogio)
{
    const QString di10 = "2260000001";
    const QString di = di10 + QString::number(mod11Teste(di10));
    const QString drawback8 = "26000012";
    const QString drawback = drawback8 + QString::number(mod11Teste(drawback8));
    QString recopi18 = "201912345678901234";
    // Two digits in sequence, the second covering the first: 18 digits sum to 597 and give 8, then
    // 19 digits with that 8 sum to 672, remainder 1, which is written 0.
    QString recopi19 = recopi18 + QString::number(mod11Teste(recopi18, true));
    const QString recopi = recopi19 + QString::number(mod11Teste(recopi19, true));
    struct Caso {
        int ano;
        // Held as a function because the answer depends on the clock: it must run after the row's
        // year is installed, not while the table is built.
        std::function<bool()> f;
        bool esperado;
        const char *nome;
    } casos[] = {
        {2026, [&] { return ValidarNumeroDIComDigito(di); }, true, "DI com digito"},
        {2027, [&] { return ValidarNumeroDIComDigito("DI " + di.left(5) + "-" + di.mid(5)); }, true, "DI pontuada"},
        {2029, [&] { return ValidarNumeroDIComDigito(di); }, false, "DI fora do ano"},
        {2026, [&] { return ValidarNumeroDIComDigito(di.left(10) + QString::number((di.right(1).toInt() + 1) % 10)); }, false, "DI digito"},
        {2026, [&] { return ValidarNumeroDIComDigito("3" + di.mid(1)); }, false, "DI tipo 3"},
        {2026, [] { return ValidarNumeroDIAno("260000000001"); }, true, "DI ano"},
        {2025, [] { return ValidarNumeroDIAno("260000000001"); }, true, "DI ano -1"},
        {2028, [] { return ValidarNumeroDIAno("260000000001"); }, false, "DI ano +2"},
        {2026, [] { return ValidarNumeroDIAno("26000000000a"); }, false, "DI ano letra"},
        {2026, [] { return ValidarNumeroDIAno("26.000000000"); }, false, "DI ano ponto"},
        {2026, [] { return ValidarNumeroRE(""); }, true, "RE vazio"},
        {2010, [] { return ValidarNumeroRE("000000000000"); }, true, "RE zeros"},
        {2026, [] { return ValidarNumeroRE("261234567001"); }, true, "RE"},
        {2026, [] { return ValidarNumeroRE("261234567000"); }, false, "RE sequencia 0"},
        {2030, [] { return ValidarNumeroRE("261234567001"); }, false, "RE ano"},
        {2026, [] { return ValidarNumeroRE("26123456700a"); }, false, "RE letra"},
        {2026, [&] { return ValidarNumeroDrawback(drawback); }, true, "drawback"},
        {2028, [&] { return ValidarNumeroDrawback("20" + drawback); }, true, "drawback 11 digitos"},
        {2029, [&] { return ValidarNumeroDrawback(drawback); }, false, "drawback ano"},
        {2026, [&] { return ValidarNumeroDrawback(drawback.left(8) + QString::number((drawback.right(1).toInt() + 1) % 10)); }, false, "drawback digito"},
        {2026, [&] { return ValidarNumeroRECOPI(recopi); }, true, "RECOPI"},
        {2026, [&] { return ValidarNumeroRECOPI(recopi.left(19) + QString::number((recopi.right(1).toInt() + 1) % 10)); }, false, "RECOPI digito"},
        {2026, [&] { return ValidarNumeroRECOPI(recopi.left(19)); }, false, "RECOPI curto"},
    };
    for (const auto &c : casos) {
        // Built before the call and destroyed at the end of each pass, so the clock is removed
        // before the next row installs its own.
        TRelogio relogio(c.ano);
        EXPECT_EQ(c.f(), c.esperado) << c.nome;
    }
}

// No check raises or crashes on empty, very long or non-ASCII input.
TEST(ValidacaoFiscal, EntradasHostisNuncaFalham)
{
    const QString entradas[] = {QString(), "   ", QString(10000, '9'), QString(5000, 'x'), QString::fromUtf8("çãõ€😀"),
                                "-1", "NFe", QString::fromUtf8("３５")};
    for (const QString &s : entradas) {
        // The results are dropped on purpose: what is asked is that each call returns normally,
        // whatever it answers.
        EXPECT_NO_THROW({
            ValidarChaveAcesso(s); ModeloDaChave(s); CodigoUFDaChave(s); CNPJDaChave(s); SerieDaChave(s);
            CodigoNumericoDaChave(s); TipoEmissaoDaChave(s); DigitoDaChave(s); FormatarChaveAcesso(s);
            CalcularDigitoChaveAcesso(s); ValidarCNPJ(s); ValidarCPF(s); ValidarCNPJouCPF(s); ValidarIE(s, "SP");
            ValidarIE("123", s); ValidarGTIN(s); ValidarPrefixoGTIN(s); ValidarNumerico(s); ValidarAAMM(s);
            ValidarISUF(s); ValidarNumeroDIComDigito(s); ValidarNumeroDIAno(s); ValidarNumeroRE(s);
            ValidarNumeroDrawback(s); ValidarNumeroRECOPI(s); ValidarCodigoNVE(s); ValidarSiglaUF(s); CodigoDaUF(s);
        }) << s.left(20).toStdString();
    }
    // INT_MIN has no positive counterpart in an int, so a check that negates or takes digits from
    // it must cope with that.
    for (int n : {INT_MIN, -1, 0, 99999999, INT_MAX}) {
        EXPECT_NO_THROW({
            ValidarCodigoMunicipio(n); ValidarCodigoPais(n); ValidarItemListaServico(n); UFDoCodigo(n);
            ValidarCodigoUF(n);
        });
    }
    // QChar::isDigit accepts these characters, so the check has to compare with '0' to '9'.
    EXPECT_FALSE(ValidarNumerico(QString::fromUtf8("３５")));   // full-width digits are not digits here
}
