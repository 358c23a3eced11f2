#include "tef/CliSiTefAPI.h"
#include "tef/TEFErros.h"
#include "CenarioStandin.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// The binding on the stand-in library: a scenario file and the journal of its calls.
class CliSiTefAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The library's full path is split in two: the folder goes in here, the file name through
        // the constructor of api.
        api.SetPathDLL(QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).path());
    }
    void cenario(const QByteArray &linhas) { standin.cenario(linhas); }
    QStringList diario() const { return standin.diario(); }

    // The order of these members matters: standin takes its file paths from home, and on
    // destruction it unsets the variables before the folder is removed.
    TTestHome home;
    TCenarioStandin standin{home};
    TFxTEFCliSiTefAPI api{QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).fileName()};
};

TEST_F(CliSiTefAPITest, LibraryFileAndLoading)
{
    // This object only composes paths and loads nothing, so the folder need not exist. A trailing
    // slash must not be doubled.
    TFxTEFCliSiTefAPI semPasta(QStringLiteral("libclisitef.so"));
    EXPECT_EQ(semPasta.ArquivoBiblioteca(), "libclisitef.so");
    semPasta.SetPathDLL(QStringLiteral("/opt/sitef"));
    EXPECT_EQ(semPasta.ArquivoBiblioteca(), "/opt/sitef/libclisitef.so");
    semPasta.SetPathDLL(QStringLiteral("/opt/sitef/"));
    EXPECT_EQ(semPasta.ArquivoBiblioteca(), "/opt/sitef/libclisitef.so");

    EXPECT_FALSE(api.Inicializada());
    api.SetInicializada(true);
    EXPECT_TRUE(api.Inicializada());
    api.SetInicializada(false);
    EXPECT_FALSE(api.Inicializada());
    EXPECT_TRUE(api.VerificaPresencaPinPad());   // a method loads the library itself
    EXPECT_TRUE(api.Inicializada());

    TFxTEFCliSiTefAPI incompleta(QFileInfo(QStringLiteral(CLISITEF_SEM_PINPAD_LIB)).fileName());
    incompleta.SetPathDLL(api.PathDLL());
    try {
        incompleta.CarregarCliSiTef();
        FAIL() << "no error";
    } catch (const EFxTEFErro &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro ao carregar a função:ObtemDadoPinPadDiretoEx de: ") +
                                   incompleta.ArquivoBiblioteca());
    }
    EXPECT_FALSE(incompleta.Inicializada());

    // With the file itself absent, the error still has the form of a missing function, and names
    // the full path that was tried.
    TFxTEFCliSiTefAPI ausente(QStringLiteral("nao-existe.so"));
    ausente.SetPathDLL(home.path());
    try {
        ausente.VerificaPresencaPinPad();
        FAIL() << "no error";
    } catch (const EFxTEFErro &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Erro ao carregar a função:ConfiguraIntSiTefInterativoEx de: ") +
                                   home.file(QStringLiteral("nao-existe.so")));
    }
}

TEST_F(CliSiTefAPITest, ArgumentsReachTheLibraryInOrder)
{
    // Each line fixes one reply: configura=5 comes back from the first call below, pendentes=2
    // from the third. The blanks after RESPOSTA are there to be trimmed.
    cenario("configura=5\npendentes=2\npinpad=2\ndireto.resposta=RESPOSTA   \n");
    EXPECT_EQ(api.ConfiguraIntSiTefInterativo(QStringLiteral("127.0.0.1"), QStringLiteral("00000000"),
                                              QStringLiteral("SE000001"), 0, QStringLiteral("[ParmsClient=1]")),
              5);
    EXPECT_EQ(api.IniciaFuncaoSiTefInterativo(3, QStringLiteral("1.234,50"), QStringLiteral("143005"), QStringLiteral("20261216"),
                                              QStringLiteral("143005"), {}, QStringLiteral("{TipoTratamento=4}")),
              10000);
    // Only the date reaches the library: 9:00 on 16 December 2026 is journalled as 20261216. The
    // empty second argument arrives as a null pointer, while the empty ones of the other
    // interactive calls arrive as empty strings.
    EXPECT_EQ(api.ObtemQuantidadeTransacoesPendentes(QDateTime(QDate(2026, 12, 16), QTime(9, 0)), {}), 2);
    // False because of pinpad=2; without a scenario, the loading test gets true from the same
    // call.
    EXPECT_FALSE(api.VerificaPresencaPinPad());
    api.FinalizaFuncaoSiTefInterativo(1, QStringLiteral("143005"), QStringLiteral("20261216"), QStringLiteral("143005"), {});
    QString rx;
    // Starts at -1 so that the 0 expected below proves the call has written it.
    short codigo = -1;
    // The 11 matches the untrimmed reply, 8 letters and 3 blanks, although rx comes back with the
    // 8 letters alone.
    EXPECT_EQ(api.EnviaRecebeSiTefDireto(1, 2, 3, QStringLiteral("TX"), rx, codigo, 30, {}, true, QStringLiteral("OP")), 11);
    EXPECT_EQ(rx, "RESPOSTA");
    EXPECT_EQ(codigo, 0);
    const QStringList d = diario();
    // One line per call above, and none for loading the library. It must be an ASSERT, since the
    // indexing below would run past a shorter list.
    ASSERT_EQ(d.size(), 6);
    EXPECT_EQ(d[0], "ConfiguraIntSiTefInterativoEx [127.0.0.1] [00000000] [SE000001] 0 [[ParmsClient=1]]");
    EXPECT_EQ(d[1], "IniciaFuncaoSiTefInterativo 3 [1.234,50] [143005] [20261216] [143005] [] [{TipoTratamento=4}]");
    EXPECT_EQ(d[2], "ObtemQuantidadeTransacoesPendentes [20261216] (null)");
    EXPECT_EQ(d[4], "FinalizaFuncaoSiTefInterativo 1 [143005] [20261216] [143005] []");
    // The length after [TX] is 3, one more than its two characters. Only the start and end of the
    // line are compared, which leaves one field in the middle unchecked.
    EXPECT_TRUE(d[5].startsWith(QStringLiteral("EnviaRecebeSiTefDireto 1 2 3 [TX] 3 20001 30 (null) [")));
    EXPECT_TRUE(d[5].endsWith(QStringLiteral("] [OP] 1")));
}

TEST_F(CliSiTefAPITest, PinPadDocumentsAndAFullOutputArea)
{
    // The first four characters of each reply are not part of the document: 0011123.456.789-01
    // gives 123.456.789-01. Type 3 then keeps 14 characters, so (11) 98765-4321XXXX ends at (11)
    // 98765-432.
    struct Caso {
        int tipo;
        QByteArray dado;
        const char *esperado;
    } casos[] = {
        {1, "0011123.456.789-01", "123.456.789-01"},
        {2, "002012.345.678/0001-95", "12.345.6/0001-95"},   // positions 9 and 10 of the 19 dropped
        {3, "0011(11) 98765-4321XXXX", "(11) 98765-432"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.tipo);
        cenario("pinpad.dado=" + c.dado + "\n");
        EXPECT_EQ(api.ObtemDadoPinPadDiretoEx(c.tipo, QStringLiteral("K"), QStringLiteral("I")), QString::fromLatin1(c.esperado));
        // The last field of the journal line is the prompt, which must be the one belonging to
        // this type.
        EXPECT_TRUE(diario().last().endsWith("[" + TFxTEFCliSiTefAPI::PromptDocumento(c.tipo) + "]"));
    }
    EXPECT_EQ(TFxTEFCliSiTefAPI::PromptDocumento(1).size(), 71);
    EXPECT_EQ(TFxTEFCliSiTefAPI::PromptDocumento(2).size(), 140);
    EXPECT_EQ(TFxTEFCliSiTefAPI::PromptDocumento(3).size(), 72);

    const int chamadas = int(diario().size());
    EXPECT_EQ(api.ObtemDadoPinPadDiretoEx(4, {}, {}), "");
    EXPECT_EQ(diario().size(), chamadas);   // no call for an unknown type
    // The same data gave a document in the first case above; with a return code of 1 it must be
    // discarded.
    cenario("pinpad.dado=0011123.456.789-01\npinpad.retorno=1\n");
    EXPECT_EQ(api.ObtemDadoPinPadDiretoEx(1, {}, {}), "");
}

TEST(CliSiTefTextosTest, StatusAndConfigurationTexts)
{
    // Negative codes have texts of their own, or the general one with the number, as for -7; -5
    // gives none. Zero and positive codes count as refusals by the authoriser, so 0 must not be
    // passed here as a success.
    const std::pair<int, const char *> status[] = {
        {-1, "Módulo não inicializado"}, {-2, "Operação cancelada pelo operador"}, {-5, ""},
        {-6, "Operação cancelada pelo usuário"}, {-40, "Transação negada pelo SiTef"},
        {-7, "Erros detectados internamente pela rotina (-7)"}, {0, "Negada pelo autorizador (0)"},
        {13, "Negada pelo autorizador (13)"}};
    for (auto [sts, texto] : status) {
        SCOPED_TRACE(sts);
        EXPECT_EQ(TFxTEFCliSiTefAPI::TraduzirErro(sts), QString::fromUtf8(texto));
    }
    // Codes 0 and 5 both give an empty text, so the text alone cannot tell them apart.
    EXPECT_EQ(TFxTEFCliSiTefAPI::TextoResultadoConfiguracao(0), "");
    EXPECT_EQ(TFxTEFCliSiTefAPI::TextoResultadoConfiguracao(5), "");
    EXPECT_EQ(TFxTEFCliSiTefAPI::TextoResultadoConfiguracao(1), "Endereço IP inválido ou não resolvido");
    // Checks that the line break inside the message is kept as carriage return and line feed.
    EXPECT_TRUE(TFxTEFCliSiTefAPI::TextoResultadoConfiguracao(10).contains(QStringLiteral("escrita) \r\nou o PinPad")));
}
