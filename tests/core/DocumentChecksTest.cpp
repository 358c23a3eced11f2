#include "core/DocumentChecks.h"

#include <gtest/gtest.h>

namespace {
// The same number with its last check digit moved by one.
QString digitoTrocado(const QString &ie)
{
    QString r = ie;
    const int last = int(r.size()) - 1;
    r[last] = QChar('0' + (r[last].unicode() - '0' + 1) % 10);
    return r;
}
}

TEST(DocumentChecks, CnpjAndCpf)
{
    struct Caso { const char *texto; bool cnpj, cpf; };
    const Caso casos[] = {
        {"11.222.333/0001-81", true, false}, {"11222333000181", true, false}, {"11222333000182", false, false},
        {"00000000000000", false, false},    {"", false, false},              {"1122233300018", false, false},
        {"529.982.247-25", false, true},     {"52998224725", false, true},     {"52998224726", false, false},
        {"11111111111", false, false},       {"abc", false, false},
    };
    for (const Caso &c : casos) {
        EXPECT_EQ(CNPJValido(c.texto), c.cnpj) << c.texto;
        EXPECT_EQ(CPFValido(c.texto), c.cpf) << c.texto;
    }
}

// One valid registration per state, each worked from the state's published rule; moving its
// last check digit makes it invalid.
TEST(DocumentChecks, StateRegistrationPerState)
{
    struct Caso { const char *uf, *ie; };
    const Caso validas[] = {
        // AC: 13 digits from 01; d1 weights 4,3,2,9..2 = 0*4+1*3+0*2+0*9+4*8+8*7+2*6+3*5+0*4+0*3+1*2 = 120, 120%11=10, 11-10=1; d2 -> 2.
        {"AC", "0100482300112"},
        // AL: 24 + digits; (sum 9..2 = 2*9+4*8+4*2 = 58) *10 = 580, 580 % 11 = 8.
        {"AL", "240000048"},
        // AP: 03012345 lies in 03000001..03017000: p=5; 5 + (3*8+1*6+2*5+3*4+4*3+5*2 = 74) = 79, 79%11 = 2, 11-2 = 9.
        {"AP", "030123459"},
        // AM: 9*44 = 396, 396 % 11 = 0 -> 0.
        {"AM", "999999990"},
        // BA, 8 digits, first 1 -> modulo 10: d2 over 123456 (7..2) = 77 -> 3; d1 over 1234563 (8..2) = 104 -> 6.
        {"BA", "12345663"},
        {"BA", "100000306"},
        // CE: 0*9+6*8+1*2 = 50, 50%11 = 6, 11-6 = 5.
        {"CE", "060000015"},
        {"DF", "0730000100109"},
        {"ES", "999999990"},
        // GO: 1*9+0*8+9*7+8*6+7*5+6*4+5*3+4*2 = 202, 202%11 = 4, 11-4 = 7.
        {"GO", "109876547"},
        {"MA", "120000385"},
        // MT: padded to 11 digits, weights 3,2,9,8..2: 1*9+3*8+1*2 = 35, 35%11 = 2, 11-2 = 9.
        {"MT", "00130000019"},
        {"MT", "130000019"},
        {"MS", "283115947"},
        {"MG", "0623079040081"},
        {"PA", "159999995"},
        {"PB", "060000015"},
        {"PR", "1234567850"},
        {"PE", "032141840"},
        {"PE", "18100100000049"},
        {"PI", "012345679"},
        // RJ: 9*2+9*7+9*6+9*5+9*4+9*3+9*2 = 261, 261%11 = 8, 11-8 = 3.
        {"RJ", "99999993"},
        {"RN", "200400401"},
        {"RN", "2000400400"},
        {"RS", "2243658792"},
        {"RO", "00000000625213"},
        {"RO", "101625213"},
        // RR: 2*1+4*2+0+0+6*5+6*6+2*7+8*8 = 154, 154 % 9 = 1.
        {"RR", "240066281"},
        {"SC", "251040852"},
        {"SP", "110042490114"},
        {"SP", "P011004243002"},
        {"SE", "271234563"},
        {"TO", "29010227836"},
    };
    for (const Caso &c : validas) {
        EXPECT_TRUE(IEValida(c.ie, c.uf)) << c.uf << " " << c.ie;
        if (QString(c.ie).startsWith('P')) continue;   // the rural producer's check digit is not the last
        EXPECT_FALSE(IEValida(digitoTrocado(c.ie), c.uf)) << c.uf << " " << digitoTrocado(c.ie).toStdString();
    }
    // Punctuation as typed is accepted; an empty registration passes; a wrong state fails.
    EXPECT_TRUE(IEValida("110.042.490.114", "sp"));
    EXPECT_TRUE(IEValida("P-01100424.3/002", "SP"));
    EXPECT_FALSE(IEValida("P-01100424.4/002", "SP"));
    EXPECT_TRUE(IEValida("", "SP"));
    EXPECT_TRUE(IEValida("   ", "XX"));
    EXPECT_FALSE(IEValida("110042490114", "XX"));
    EXPECT_FALSE(IEValida("110042490114", "RJ"));
    EXPECT_FALSE(IEValida("11004249011A", "SP"));
    EXPECT_FALSE(IEValida("ISENTO", "SP"));
}

TEST(DocumentChecks, EmailAndGtin)
{
    EXPECT_TRUE(EmailValido("loja@exemplo.com.br"));
    EXPECT_TRUE(EmailValido("a.b+c@x-y.com"));
    EXPECT_FALSE(EmailValido("sem-arroba.com"));
    EXPECT_FALSE(EmailValido("a@b"));
    EXPECT_FALSE(EmailValido("a@@b.com"));
    EXPECT_FALSE(EmailValido(""));
    EXPECT_TRUE(EmailValido("", true));

    struct Caso { const char *codigo; bool ok; };
    const Caso casos[] = {
        {"7891000100103", true},  {"7891000100104", false}, {"96385074", true},       {"96385075", false},
        {"036000291452", true},   {"036000291453", false},  {"17891000100100", true}, {"17891000100101", false},
        {"9780201379624", false},  // right check digit, but 13 characters starting with 9
        {"789100010010", false},   {"78910001001X3", false},
    };
    for (const Caso &c : casos) EXPECT_EQ(GTINValido(c.codigo), c.ok) << c.codigo;
    EXPECT_FALSE(GTINValido(""));
    EXPECT_TRUE(GTINValido("", true));
}
