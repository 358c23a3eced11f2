/*
 * Checks the generator and the validators of the 44-digit access key against a modulo-11 digit
 * computed here on its own. montar drives the generator and strips the prefix, and comDigito
 * completes any 43 digits; the tests compare these keys with expected text or pass them to the
 * validator. Tests that use TValidaChaveNFe first set the program clock to December 2026.
 */
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/NFeAccessKey.h"
#include "fiscal_xml/ChaveAcesso.h"
#include <gtest/gtest.h>

namespace {
const QString kCNPJ = QStringLiteral("11.222.333/0001-81");
const QString kCPF = QStringLiteral("111.444.777-35");

// Must be a local of the test: it installs a pointer to its own member, and the destructor
// uninstalls that pointer before the member goes away.
class TRelogio2026 {
public:
    TRelogio2026() : m_relogio(QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC)) { Clock::install(&m_relogio); }
    ~TRelogio2026() { Clock::install(nullptr); }

private:
    TManualClock m_relogio;
};

// The modulo-11 digit written here on its own: weights 2..9 from the right.
int digito(const QString &d)
{
    // The rightmost digit weighs 2, the eighth from the right 9, and the ninth starts again at 2.
    // For "12" the sum is 2*2 + 1*3 = 7, so the digit is 11 - 7 = 4.
    int soma = 0;
    for (int i = 0; i < d.size(); ++i)
        soma += (d[i].unicode() - '0') * (2 + (d.size() - 1 - i) % 8);
    // A remainder of 1 gives 10 and a remainder of 0 gives 11; neither is a single digit, so both
    // become 0.
    const int r = 11 - soma % 11;
    return r >= 10 ? 0 : r;
}

QString montar(int cUF, QDate emissao, const QString &doc, const QString &modelo, int serie, int nNF, int tpEmis,
               const QString &cNF)
{
    TGeraChaveNFe g(0, 1);
    g.cUF = cUF;
    g.dhEmi = QDateTime(emissao, QTime(12, 0));
    g.CnpjCpf = doc;
    g.modelo = modelo;
    g.serie = serie;
    g.nNF = nNF;
    g.tpEmis = tpEmis;
    g.cNF = cNF;
    EXPECT_TRUE(g.GeraID());
    // cDV has to agree with the last digit of the ID on each key built here. The returned key
    // starts after the three letters "NFe".
    EXPECT_EQ(g.cDV, g.getID().right(1).toInt());
    return g.getID().mid(3);
}

// A key of 44 digits with its right check digit.
QString comDigito(const QString &k43)
{
    return k43 + QString::number(digito(k43));
}
} // namespace

TEST(ChaveNFe, GeraIDPartesEPreenchimento)
{
    TGeraChaveNFe g(55, 2);
    EXPECT_EQ(g.versao, "3.10");
    EXPECT_EQ(g.fModelo, 55);
    EXPECT_EQ(g.fAmbiente, 2);
    const QString k = montar(35, QDate(2026, 3, 9), kCNPJ, "55", 0, 1, 1, "123");
    // The parts show the padding: March 2026 becomes 2603, the CNPJ loses its punctuation, series
    // 0 becomes 000, number 1 takes nine digits and cNF 123 takes eight. That is 43 digits before
    // the check digit.
    EXPECT_EQ(k, comDigito("35" "2603" "11222333000181" "55" "000" "000000001" "1" "00000123"));
    // a 15-digit tax id: nothing is cut, the key has 45 characters and cDV is its last digit
    TGeraChaveNFe longo(0, 1);
    longo.cUF = 35;
    longo.dhEmi = QDateTime(QDate(2026, 3, 9), QTime(0, 0));
    longo.CnpjCpf = "112223330001819";
    longo.modelo = "65";
    longo.serie = 1;
    longo.nNF = 1;
    longo.tpEmis = 9;
    longo.cNF = "1";
    longo.GeraID();
    EXPECT_EQ(longo.getID().size(), 3 + 45);
    EXPECT_EQ(longo.cDV, longo.getID().right(1).toInt());
    // The digit is computed over all 44 digits before it, not over the usual 43.
    EXPECT_EQ(longo.cDV, digito(longo.getID().mid(3, 44)));
    // a non-digit part fails with the modulo-11 conversion error
    TGeraChaveNFe neg(0, 1);
    neg.cUF = 35;
    neg.dhEmi = QDateTime(QDate(2026, 3, 9), QTime(0, 0));
    neg.CnpjCpf = kCNPJ;
    neg.modelo = "55";
    neg.nNF = -5;
    neg.cNF = "1";
    EXPECT_THROW(neg.GeraID(), EMavoError);
    // The number is made valid again first, so the second exception can only come from the letter
    // in cNF.
    neg.nNF = 5;
    neg.cNF = "12a";
    EXPECT_THROW(neg.GeraID(), EMavoError);
}

TEST(ChaveNFe, DigitoZeroParaRestos0e1)
{
    bool resto0 = false, resto1 = false;
    // Tries one cNF after another until both remainders have turned up. The check after the loop
    // keeps the test from passing without having met either case.
    for (int c = 1; c < 500 && !(resto0 && resto1); ++c) {
        const QString k = montar(35, QDate(2026, 3, 9), kCNPJ, "55", 1, 1, 1, QString::number(c));
        int soma = 0;
        for (int i = 0; i < 43; ++i)
            soma += (k[i].unicode() - '0') * (2 + (42 - i) % 8);
        const int r = soma % 11;
        if (r == 0 || r == 1) {
            EXPECT_EQ(k.right(1), "0") << k.toStdString();
            (r == 0 ? resto0 : resto1) = true;
        }
    }
    EXPECT_TRUE(resto0 && resto1);
}

TEST(ChaveNFe, ValidacaoPassoAPassoComMensagens)
{
    TRelogio2026 relogio;
    const QString boa = montar(35, QDate(2026, 3, 9), kCNPJ, "55", 1, 1234, 1, "87654321");
    const QString base = boa.left(43);
    // Overwrites part of a good key and computes the digit anew, so the message must come from the
    // changed part and not from the digit. troca(0, "20"), for instance, only turns the leading 35
    // into 20.
    auto troca = [&](int pos, const QString &s) { return comDigito(base.left(pos) + s + base.mid(pos + s.size())); };
    struct Caso {
        QString chave;
        const char *mensagem;   // "" = valid
    } casos[] = {
        {boa, ""},
        {"NFe " + boa.left(4) + "." + boa.mid(4, 20) + " " + boa.mid(24), ""},
        {"", "A chave de acesso deve conter 44 caracteres."},
        {QString(100, '1'), "A chave de acesso deve conter 44 caracteres."},
        {"abcdefghij", "A chave de acesso deve conter 44 caracteres."},
        {QString::fromUtf8("çãõ€😀 ação"), "A chave de acesso deve conter 44 caracteres."},
        {boa.left(43), "A chave de acesso deve conter 44 caracteres."},
        {troca(0, "20"), "Código da UF inválido."},
        {troca(0, "54"), "Código da UF inválido."},
        {troca(0, "53"), ""},
        {troca(2, "10"), "Ano inválido."},
        {troca(2, "11"), ""},
        {troca(2, "31"), ""},
        {troca(2, "32"), "Ano inválido."},
        {troca(4, "00"), "Mês inválido."},
        {troca(4, "13"), "Mês inválido."},
        {troca(6, "11222333000182"), "CNPJ ou CPF inválido."},
        {troca(6, "00011144477735"), ""},
        {troca(20, "57"), "Modelo inválido."},
        {troca(20, "58"), ""},
        {troca(20, "65"), ""},
        {base + QString::number((digito(base) + 1) % 10), "A chave informada é inválida."},
    };
    for (const auto &c : casos) {
        TValidaChaveNFe v(c.chave);
        const TReturnBoolean r = v.GetResultado();
        const QString esperado = QString::fromUtf8(c.mensagem);
        // The three results move together: a valid key has Value true, no error and an empty
        // message, an invalid one the reverse.
        EXPECT_EQ(r.HasError, !esperado.isEmpty()) << c.chave.toStdString();
        EXPECT_EQ(r.Value, esperado.isEmpty()) << c.chave.toStdString();
        EXPECT_EQ(r.Mensage, esperado) << c.chave.toStdString();
    }
    TValidaChaveNFe v(boa);
    EXPECT_EQ(v.UF(), "35");
    EXPECT_EQ(v.Ano(), "26");
    EXPECT_EQ(v.Mes(), "03");
    EXPECT_EQ(v.Cnpj(), "11222333000181");
    EXPECT_EQ(v.Modelo(), "55");
    EXPECT_EQ(v.Serie(), "001");
    EXPECT_EQ(v.Numero(), 1234);
    EXPECT_EQ(v.Tipo(), "1");
    EXPECT_EQ(v.CodAcesso(), "87654321");
    EXPECT_EQ(v.DV(), boa.right(1));
    // Replacing the key must also drop the parts read from the old one: the accessors give empty
    // text and 0 afterwards, not 35 and 1234.
    v.SetChaveNFe("123");
    EXPECT_TRUE(v.GetResultado().HasError);
    EXPECT_EQ(v.UF(), "");
    EXPECT_EQ(v.Numero(), 0);
}

TEST(ChaveNFe, IdaEVoltaComAChecagemDaCamadaFiscal)
{
    TRelogio2026 relogio;
    struct Caso {
        int cUF;
        QDate data;
        QString doc, modelo;
        int serie, nNF, tpEmis;
        QString cNF;
    } casos[] = {
        {35, QDate(2026, 1, 2), kCNPJ, "55", 1, 1, 1, "12345678"},
        {53, QDate(2024, 12, 31), kCNPJ, "65", 0, 999999999, 9, "1"},
        {43, QDate(2025, 7, 15), "11222333000181", "65", 890, 42, 1, "00000042"},
        {29, QDate(2026, 11, 30), kCPF, "55", 920, 10, 1, "77777"},
        {31, QDate(2026, 2, 28), kCPF, "55", 969, 11, 1, "5"},
        {31, QDate(2026, 2, 28), kCPF, "65", 1, 11, 1, "5"},   // a CPF issuer outside 920-969
    };
    for (const auto &c : casos) {
        const QString k = montar(c.cUF, c.data, c.doc, c.modelo, c.serie, c.nNF, c.tpEmis, c.cNF);
        ASSERT_EQ(k.size(), 44);
        EXPECT_EQ(k.right(1).toInt(), digito(k.left(43))) << k.toStdString();
        TValidaChaveNFe v(k);
        EXPECT_FALSE(v.GetResultado().HasError) << k.toStdString() << " " << v.GetResultado().Mensage.toStdString();
        const bool cpf = c.doc == kCPF;
        // The two checks differ on purpose of rule, not of digit: the fiscal layer takes a CPF
        // issuer only in series 920 to 969. The last case, series 1 with a CPF, passes
        // TValidaChaveNFe and is refused by ValidarChaveAcesso.
        const bool camadaAceita = !cpf || (c.serie >= 920 && c.serie <= 969);
        EXPECT_EQ(ValidarChaveAcesso(k), camadaAceita) << k.toStdString();
    }
}

TEST(ChaveNFe, ListaIgnoraTextoVazio)
{
    TStringListNFe l;
    EXPECT_EQ(l.Add("a"), 0);
    // The 0 returned for ignored text is also the index of "a", so the return value alone does not
    // tell whether something was added.
    EXPECT_EQ(l.Add(""), 0);
    EXPECT_EQ(l.Add("b"), 1);
    EXPECT_EQ(l, QStringList({"a", "b"}));
}
