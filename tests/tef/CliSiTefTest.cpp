/*
 * Runs the CliSiTef manager, alone and through the TFxTEFD component, against a library that plays
 * a scripted dialogue and keeps a journal of the calls it gets. A test writes the scenario, starts
 * a payment or an administrative function, and compares the journal with what the events recorded
 * and with the files in the backup folder. The scenario has to be in place before the call that
 * plays it. Two tests let a helper process die in the middle of a payment and settle that payment
 * from here.
 */
#include "tef/CliSiTef.h"
#include "tef/TEF.h"
#include "tef/TEFComponente.h"
#include "tef/TEFErros.h"
#include "core/Clock.h"
#include "core/DeviceWait.h"
#include "CenarioStandin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <gtest/gtest.h>

namespace {
const QString kCRLF = QStringLiteral("\r\n");
Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }
}

// The component with the SiTef manager over the stand-in library, every event answered and
// recorded; the scenario and the journal of the library in a fresh data folder.
class CliSiTefTest : public ::testing::Test {
protected:
    // The clock is fixed first, so dates and times in the journal can be written as literals. The
    // events read the fixture's fields when they are raised: a test changes an answer by setting a
    // field, without replacing the event.
    void SetUp() override
    {
        Clock::install(&relogio);
        tef.PathBackup = home.file(QStringLiteral("TEF"));
        QDir().mkpath(tef.PathBackup);
        tef.Identificacao.SetSoftwareHouse(QStringLiteral("Mavo"));
        // The component owns the manager; g is a borrowed pointer, good for as long as tef lives.
        // The library's path is given in two parts, file name here and folder to SetPathDLL.
        g = static_cast<TFxTEFDCliSiTef *>(&tef.AdicionarGerenciador(
            std::make_unique<TFxTEFDCliSiTef>(&tef, QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).fileName())));
        g->SetPathDLL(QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).path());
        // item is an index into the options counted from zero, with -1 for a menu left without a
        // choice. voltarMenu is cleared after one use, or a menu shown again would be answered
        // with back for ever.
        g->OnExibeMenu = [this](const QString &titulo, const QStringList &opcoes, int &item, bool &voltar) {
            eventos << QStringLiteral("menu %1 %2").arg(titulo, opcoes.join(QLatin1Char('/')));
            item = itemMenu;
            voltar = voltarMenu;
            voltarMenu = false;   // back once
        };
        // resposta is recorded before it is overwritten, so the text in brackets is the answer the
        // manager offered, not the one typed. The check of CNC relies on this.
        g->OnObtemCampo = [this](const QString &titulo, int, int, int tipo, TFxTEFDCliSiTefOperacaoCampo op,
                                 QString &resposta, bool &digitado, bool &) {
            eventos << QStringLiteral("campo %1 %2 %3 [%4]").arg(titulo).arg(tipo).arg(int(op)).arg(resposta);
            resposta = respostaCampo;
            digitado = true;
        };
        // As the answer to a question, 6 is Yes and 7 is No. aoExibir runs inside the event, so a
        // test can look at the backup folder while the dialogue is still going on.
        tef.OnExibeMsg = [this](TFxTEFDOperacaoMensagem op, const QString &m, int &r) {
            mensagens << QStringLiteral("%1|%2").arg(int(op)).arg(m);
            r = respostaMsg;
            if (aoExibir) aoExibir();
        };
        tef.OnInfoECF = [this](TFxTEFDInfoECF op, QString &r) {
            r = op == TFxTEFDInfoECF::ineEstadoECF ? estado
                : op == TFxTEFDInfoECF::ineSubTotal ? QStringLiteral("1234,50")
                                                    : QStringLiteral("0");
        };
        tef.OnComandaECF = [](TFxTEFDOperacaoECF, TFxTEFDResp &, int &r) { r = 1; };
        tef.OnComandaECFAbreVinculado = [](const QString &, const QString &, Currency, int &r) { r = 1; };
        tef.OnComandaECFImprimeVia = [this](TFxTEFDTipoRelatorio, int via, const QStringList &img, int &r) {
            vias << QStringLiteral("%1:%2").arg(via).arg(img.join(QLatin1Char('/')));
            r = 1;
        };
        tef.OnComandaECFSubtotaliza = [](Currency, int &r) { r = 1; };
        // The last figure of the record is 1 when DeviceWait is active. The countdown interrupts
        // on reaching zero: from 3, the third wait named "23" or "52" stops the dialogue, while
        // the default -1 goes on to -2 and -3 and interrupts nothing.
        tef.OnAguardaResp = [this](const QString &arquivo, int, bool &interromper) {
            eventos << QStringLiteral("aguarda %1 %2").arg(arquivo).arg(int(DeviceWait::active()));
            if (arquivo == QLatin1String("23") || arquivo == QLatin1String("52")) interromper = --esperasAteInterromper == 0;
        };
    }
    // Both hooks are global and outlive the test. Clock holds a pointer to relogio, a member of
    // this fixture, so it must let go before the fixture is destroyed.
    void TearDown() override
    {
        TEFArquivos::DefinirFalhaApagar({});
        Clock::install(nullptr);
    }
    void cenario(const QByteArray &linhas) { standin.cenario(linhas); }
    QStringList diario(const QString &inicio = {}) const { return standin.diario(inicio); }
    // The navigation value and answer of each dialogue step, "0 []" and so on.
    QStringList continuacoes() const
    {
        QStringList r;
        for (const QString &l : diario(QStringLiteral("ContinuaFuncaoSiTefInterativo ")))
            r << l.mid(int(qstrlen("ContinuaFuncaoSiTefInterativo ")));
        return r;
    }
    void limparDiario() { standin.limparDiario(); }
    QStringList arquivos() const { return QDir(tef.PathBackup).entryList(QDir::Files, QDir::Name); }
    // Start-up runs with an empty scenario and its calls are wiped from the journal, so what is
    // compared later comes from the test's own function. A test therefore writes its scenario
    // after this call.
    void inicializar()
    {
        cenario({});
        tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
        limparDiario();
    }

    TTestHome home;
    // Built on home, so home must stay declared before it.
    TCenarioStandin standin{home};
    TManualClock relogio{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    TFxTEFD tef;
    TFxTEFDCliSiTef *g = nullptr;
    QString estado = QStringLiteral("N"), respostaCampo;
    int itemMenu = 0, respostaMsg = 6, esperasAteInterromper = -1;
    bool voltarMenu = false;
    std::function<void()> aoExibir;
    QStringList eventos, mensagens, vias;
};

// Start-up with four outcomes: accepted with result 5, refused for a missing event, refused for
// result 10, and refused for a library that lacks a function. The settings come before Inicializar
// because they go out with the configuration call.
TEST_F(CliSiTefTest, InitialisationSendsTheClientParametersAndRefusesTheListedResults)
{
    g->EnderecoIP = QStringLiteral("10.0.0.5");
    g->CodigoLoja = QStringLiteral("00000000");
    g->NumeroTerminal = QStringLiteral("SE000001");
    g->PortaPinPad = 3;
    g->ParametrosAdicionais << QStringLiteral("ParmsClient=1=12345678000195") << QStringLiteral("2=11222333000181");
    cenario("configura=5\n");
    tef.Inicializar(TFxTEFDTipo::gpCliSiTef);   // 5 is no error
    EXPECT_TRUE(g->Inicializado());
    // The additional parameters keep their order, PortaPinPad and VersaoAutomacaoCielo follow, and
    // semicolons join them. The name "Mavo" is followed by four spaces, so it fills eight places
    // before the 10.
    EXPECT_EQ(diario(QStringLiteral("Configura")),
              QStringList({"ConfiguraIntSiTefInterativoEx [10.0.0.5] [00000000] [SE000001] 0 "
                           "[[ParmsClient=1=12345678000195;2=11222333000181;PortaPinPad=3;"
                           "VersaoAutomacaoCielo=Mavo    10]]"}));
    g->SetNumVias(1);
    EXPECT_EQ(g->NumVias(), 2);

    TFxTEFD outro;
    auto &m = static_cast<TFxTEFDCliSiTef &>(outro.AdicionarGerenciador(
        std::make_unique<TFxTEFDCliSiTef>(&outro, QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).fileName())));
    m.SetPathDLL(g->PathDLL());
    // Gives the error text of f, or "(nenhum)" when nothing is raised, so a check that does not
    // raise shows up as a text mismatch.
    const auto erro = [&](const std::function<void()> &f) -> QString {
        try {
            f();
        } catch (const EMavoError &e) {
            return e.message();
        }
        return QStringLiteral("(nenhum)");
    };
    EXPECT_EQ(erro([&] { m.Inicializar(); }), QStringLiteral("Evento \"OnExibeMenu\" não programado"));
    m.OnExibeMenu = g->OnExibeMenu;
    EXPECT_EQ(erro([&] { m.Inicializar(); }), QStringLiteral("Evento \"OnObtemCampo\" não programado"));
    m.OnObtemCampo = g->OnObtemCampo;
    cenario("configura=10\n");
    EXPECT_EQ(erro([&] { m.Inicializar(); }),
              QStringLiteral("Erro de acesso na pasta CliSiTef (possível falta de permissão para escrita) \r\n"
                             "ou o PinPad não está devidamente configurado no arquivo CliSiTef.ini \r\n"
                             "ou parâmetros IdLoja e IdTerminal inválidos"));
    EXPECT_FALSE(m.Inicializado());
    EXPECT_TRUE(m.SiTefAPI().Inicializada());   // the library stays loaded after a refused configuration

    // Both events are set, so the function the library lacks is the one thing left to refuse.
    TFxTEFDCliSiTef incompleto(&outro, QFileInfo(QStringLiteral(CLISITEF_SEM_PINPAD_LIB)).fileName());
    incompleto.SetPathDLL(g->PathDLL());
    incompleto.OnExibeMenu = g->OnExibeMenu;
    incompleto.OnObtemCampo = g->OnObtemCampo;
    EXPECT_EQ(erro([&] { incompleto.Inicializar(); }), QStringLiteral("Erro ao carregar a função:ObtemDadoPinPadDiretoEx de: ") +
                                                           incompleto.SiTefAPI().ArquivoBiblioteca());
}

// Follows a credit payment from its first message to its confirmation. CRT leaves it pending, with
// a response in the list and a file in the backup folder; the library's finishing call comes
// later, with ConfirmarTransacoesPendentes.
TEST_F(CliSiTefTest, ACreditIsApprovedKeptWithItsBackupAndFinishedOncePerDocument)
{
    inicializar();
    // A step reads command, field type, shortest and longest answer, text. The commands here are 1
    // and 3 for a message, 4 for a menu title, 21 for the menu, 30 for a typed field, 23 for the
    // pin pad wait and 0 for a value handed over under its field type. repete.5=3 delivers step 5
    // three times.
    cenario("passo.1=1||0|0|Insira ou passe o cartao@PINPAD\n"
            "passo.2=4||0|0|Forma de pagamento\n"
            "passo.3=21||0|0|1:A vista;2:Parcelado;\n"
            "passo.4=30|500|4|6|Senha\n"
            "passo.5=23||0|0|\n"
            "repete.5=3\n"
            "passo.6=0|1|0|0|DADOS\n"
            "passo.7=0|134|0|0|000123456789\n"
            "passo.8=0|105|0|0|20261216095959\n"
            "passo.9=0|121|0|0|VIA CLIENTE\\nAPROVADA\n"
            "passo.10=0|122|0|0|VIA LOJA\n"
            "passo.11=3||0|0|APROVADA/nRETIRE O CARTAO\n");
    // Index 1 is the second option, "2:Parcelado". The library gets the code in front of the
    // colon, so the answer sent is "2".
    itemMenu = 1;
    respostaCampo = QStringLiteral("1234");
    g->Restricoes = QStringLiteral("[27;28;34;35;36;41;];");
    g->OperacaoCRT = 3;   // credit, as the card client sets it
    aoExibir = [this] { eventos << QStringLiteral("arquivos ") + arquivos().join(QLatin1Char(',')); };

    ASSERT_TRUE(tef.CRT(C("1234.50"), QStringLiteral("02")));

    // CRT was given no document, so the clock supplies it: 10:00:00 makes 100000. The same digits
    // come again after the date, there as the time.
    EXPECT_EQ(diario(QStringLiteral("Inicia")),
              QStringList({"IniciaFuncaoSiTefInterativo 3 [1.234,50] [100000] [20261216] [100000] [] "
                           "[[27;28;34;35;36;41;];{TipoTratamento=4}]"}));
    // An answer travels with the call after the step that asked for it: the menu of step 3 is
    // answered in the fourth call, the field of step 4 in the fifth. Eleven steps with step 5
    // delivered three times make 13, and the call that gets the end of the dialogue makes 14.
    EXPECT_EQ(continuacoes(), QStringList({"0 []", "0 []", "0 []", "0 [2]", "0 [1234]", "0 []", "0 []", "0 []", "0 []",
                                           "0 []", "0 []", "0 []", "0 []", "0 []"}));
    EXPECT_EQ(eventos.filter(QStringLiteral("menu")), QStringList({"menu Forma de pagamento 1:A vista/2:Parcelado"}));
    EXPECT_EQ(eventos.filter(QStringLiteral("campo")), QStringList({"campo Senha 500 0 []"}));
    EXPECT_EQ(eventos.filter(QStringLiteral("aguarda")), QStringList(3, QStringLiteral("aguarda 23 1")));
    EXPECT_EQ(mensagens.first(), QStringLiteral("2|Insira ou passe o cartao\r\nPINPAD"));
    // The dialogue's own backup file lives until its end; the payment's stays for the sale.
    EXPECT_EQ(eventos.filter(QStringLiteral("arquivos")).last(), QStringLiteral("arquivos Fx_CliSiTef_001.tef"));
    EXPECT_EQ(arquivos(), QStringList({"Fx_CliSiTef_001.tef"}));
    QFile backup(tef.PathBackup + QStringLiteral("/Fx_CliSiTef_001.tef"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray conteudo = backup.readAll();
    EXPECT_TRUE(conteudo.contains("134-000 = 000123456789"));
    EXPECT_FALSE(conteudo.contains("500-")) << "a masked field's answer is never kept";
    EXPECT_FALSE(g->AguardandoResposta());
    EXPECT_FALSE(tef.TecladoBloqueado());

    ASSERT_EQ(tef.RespostasPendentes().Count(), 1);
    TFxTEFResp *r = tef.RespostasPendentes().Objects(0);
    // Field 899-103 holds the amount in cents, without separators: 1234.50 becomes 123450.
    EXPECT_EQ(r->LeInformacao(899, 103).AsString, "123450");
    EXPECT_EQ(r->DocumentoVinculado, "100000");
    EXPECT_EQ(r->NSU, "000123456789");
    EXPECT_EQ(r->ImagemComprovante1aVia, QStringList({"VIA CLIENTE", "APROVADA"}));
    EXPECT_EQ(r->Header(), "CRT");
    EXPECT_EQ(g->Resp().LeInformacao(899, 2).AsString, "02");
    EXPECT_TRUE(diario(QStringLiteral("Finaliza")).isEmpty());

    tef.ConfirmarTransacoesPendentes();
    g->CNF(QString(), QString(), QString(), QStringLiteral("100000"));   // the same document again
    // The time sent is 095959, from field 105 of the dialogue, and not the clock's 100000 sent at
    // the start.
    EXPECT_EQ(diario(QStringLiteral("Finaliza")),
              QStringList({"FinalizaFuncaoSiTefInterativo 1 [100000] [20261216] [095959] []"}));
    EXPECT_TRUE(arquivos().isEmpty());
    EXPECT_EQ(tef.RespostasPendentes().Count(), 0);
}

// Plays a short ADM dialogue per case and compares the answers the library got. The line final=-5
// makes the dialogue end as a failure, so ADM returns false for the table; the block after the
// loop leaves it out and ADM succeeds.
TEST_F(CliSiTefTest, DialogueCommandsAnswerTheLibrary)
{
    struct Caso {
        const char *nome;
        QByteArray passos;
        int item;
        bool voltar;
        int respostaMsg;
        const char *campo;
        QStringList continuacoes;   // of the calls after the start
        int removidas;              // messages removed by the dialogue
    } casos[] = {
        {"second option", "passo.1=21||0|0|1:Credito;2:Debito\n", 1, false, 6, "", {"0 []", "0 [2]"}, 0},
        {"back to the menu", "passo.1=21||0|0|1:Credito;2:Debito\npasso.2=1||0|0|x\n", 0, true, 6, "",
         {"0 []", "1 []", "0 [1]", "0 []"}, 2},
        {"menu left", "passo.1=21||0|0|1:Credito;2:Debito\n", -1, false, 6, "", {"0 []", "-1 []"}, 2},
        {"question yes", "passo.1=20||0|0|\n", 0, false, 6, "", {"0 []", "0 [0]"}, 0},
        {"question no", "passo.1=20||0|0|\n", 0, false, 7, "", {"0 []", "0 [1]"}, 0},
        {"amount", "passo.1=34|146|0|12|Valor\n", 0, false, 6, "1234,5", {"0 []", "0 [1.234,50]"}, 0},
        {"amount not a number", "passo.1=34|146|0|12|Valor\n", 0, false, 6, "abc", {"0 []", "0 [0,00]"}, 0},
    };
    inicializar();
    // In "back to the menu" the first answer is 1, which brings the menu again; voltarMenu is
    // cleared by then, so index 0 sends code 1, and the message of step 2 takes the fourth call.
    // Leaving a menu sends -1. For a question 0 is yes and 1 is no. An amount that is not a number
    // goes out as 0,00.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        limparDiario();
        mensagens.clear();
        cenario(c.passos + "final=-5\n");
        itemMenu = c.item;
        voltarMenu = c.voltar;
        respostaMsg = c.respostaMsg;
        respostaCampo = QString::fromLatin1(c.campo);
        EXPECT_FALSE(g->ADM());
        EXPECT_EQ(continuacoes(), c.continuacoes);
        // A removal is a message of operation 3 or 5 with an empty text; the pattern is tied to
        // both ends so that messages with a text are not counted.
        EXPECT_EQ(mensagens.filter(QRegularExpression(QStringLiteral("^[35]\\|$"))).size(), c.removidas);
        if (QByteArray(c.nome).startsWith("question")) {
            EXPECT_EQ(mensagens.first(), QStringLiteral("1|CONFIRMA ?"));
        }
    }

    limparDiario();
    cenario("passo.1=0|29|0|0|qualquer\npasso.2=0|121|0|0|VIA\n");
    estado = QStringLiteral("L");
    ASSERT_TRUE(g->ADM());
    EXPECT_TRUE(g->Resp().Digitado);   // field 29 read as typed by hand
}

// The third wait sets the flag, so the call after it carries -1 in place of 0, and the scenario
// then ends the dialogue with -2. No response, backup file, keyboard block or device wait may be
// left behind.
TEST_F(CliSiTefTest, TheCancelFlagDuringThePinPadWaitStopsThePayment)
{
    inicializar();
    // repete.1=0 keeps the wait coming back, so it is the flag that ends the dialogue and not the
    // script.
    cenario("passo.1=23||0|0|\nrepete.1=0\ninterrompido=-2\n");
    esperasAteInterromper = 3;
    EXPECT_FALSE(tef.CRT(C("10"), QStringLiteral("02")));
    EXPECT_EQ(continuacoes(), QStringList({"0 []", "0 []", "0 []", "-1 []"}));
    EXPECT_EQ(diario(QStringLiteral("Fim")), QStringList({"Fim -2"}));
    EXPECT_EQ(tef.RespostasPendentes().Count(), 0);
    EXPECT_TRUE(arquivos().isEmpty());
    EXPECT_FALSE(g->AguardandoResposta());
    EXPECT_FALSE(tef.TecladoBloqueado());
    EXPECT_FALSE(DeviceWait::active());
}

// The stop comes on command 52, after data has been delivered, so the document is undone by a
// finishing call with flag 0. It carries the 4711 given to CRT and, as no field 105 came, the
// clock's time.
TEST_F(CliSiTefTest, AStopAskedByTheLibraryUndoesTheDocumentOfTheFunction)
{
    inicializar();
    cenario("passo.1=0|1|0|0|DADOS\npasso.2=52||0|0|\nfinal=-2\n");
    esperasAteInterromper = 1;
    EXPECT_FALSE(tef.CRT(C("10"), QStringLiteral("02"), QStringLiteral("4711")));
    // The response's properties are not read yet at that point: the document comes from its line.
    EXPECT_EQ(diario(QStringLiteral("Finaliza")), QStringList({"FinalizaFuncaoSiTefInterativo 0 [4711] [20261216] [100000] []"}));
    EXPECT_EQ(mensagens.last(), QStringLiteral("0|Transação não efetuada.\r\nFavor reter o Cupom"));
    EXPECT_TRUE(arquivos().isEmpty());
}

// Field types reported in the dialogue decide what follows it: 121 brings receipt lines, 56 marks
// a reprint and 110 a cancellation. NCN acts on what the ADM before it left in the manager, so
// those two calls must stay in this order.
TEST_F(CliSiTefTest, AdministrativeFunctionsPrintAndFinishByWhatTheDialogueReported)
{
    inicializar();
    estado = QStringLiteral("L");

    // Without receipt lines: nothing pending, printed or finished.
    cenario("passo.1=0|134|0|0|1\n");
    ASSERT_TRUE(g->ADM());
    EXPECT_TRUE(vias.isEmpty());
    EXPECT_TRUE(diario(QStringLiteral("Finaliza")).isEmpty());

    // A reprint is printed and never finished.
    cenario("passo.1=0|56|0|0|\npasso.2=0|121|0|0|REIMPRESSAO\n");
    ASSERT_TRUE(g->ADM());
    EXPECT_EQ(vias, QStringList({"1:REIMPRESSAO"}));
    EXPECT_TRUE(diario(QStringLiteral("Finaliza")).isEmpty());

    // A cancellation is confirmed even when undone, and the operator is told to reprint.
    cenario("passo.1=0|110|0|0|\npasso.2=0|134|0|0|999888\npasso.3=0|121|0|0|CANCELAMENTO\n");
    ASSERT_TRUE(g->ADM());
    limparDiario();
    mensagens.clear();
    g->NCN(QString(), QString(), QString(), Currency(), QStringLiteral("777"));
    EXPECT_TRUE(diario(QStringLiteral("Finaliza")).value(0).startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo 1 [777]")));
    EXPECT_EQ(mensagens, QStringList({"0|Transação TEF efetuada.\r\nFavor reimprimir último Cupom.\r\n999888\r\n"
                                      "(Para Cielo utilizar os 6 últimos dígitos.)"}));

    // The NSU of a payment cancellation is the answer offered for field 516.
    cenario("passo.1=30|516|0|12|NSU\n");
    respostaCampo = QStringLiteral("123");
    eventos.clear();
    EXPECT_TRUE(g->CNC(QStringLiteral("REDE"), QStringLiteral("654321"), QDateTime(QDate(2026, 12, 15), QTime(9, 0)),
                       C("12.5")));
    EXPECT_EQ(eventos.filter(QStringLiteral("campo")), QStringList({"campo NSU 516 0 [654321]"}));
    // The date sent is the clock's day, not the 15th of the payment being cancelled, and 12.5 goes
    // out as 12,50. Comparing the end of the line leaves the function number open.
    EXPECT_TRUE(diario(QStringLiteral("Inicia")).last().endsWith(QStringLiteral("[12,50] [100000] [20261216] [100000] [] [[10]]")));
}

// TextoDoBuffer stops at the first zero byte or at the given size, whichever comes first. The
// three direct calls cover the size reached first, a zero that is the last byte of the array
// although the size allows one more, and a zero in the middle.
TEST_F(CliSiTefTest, ABufferWithoutAZeroByteIsReadNoFurtherThanItsSize)
{
    // Memory going on past the buffer with no zero byte: only the buffer's bytes are read.
    const char memoria[] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', '\0'};
    EXPECT_EQ(TFxTEFCliSiTefAPI::TextoDoBuffer(memoria, 4), "ABCD");
    EXPECT_EQ(TFxTEFCliSiTefAPI::TextoDoBuffer(memoria + 5, 4), "FG");
    const char curto[] = {'A', 'B', '\0', 'D', 'E'};
    EXPECT_EQ(TFxTEFCliSiTefAPI::TextoDoBuffer(curto, 5), "AB");

    // The library fills the whole buffer (under the sanitizer, a read past it is reported).
    inicializar();
    cenario("buffer.cheio=1\npasso.1=1||0|0|\n");
    EXPECT_TRUE(g->ADM());
    ASSERT_FALSE(mensagens.isEmpty());
    EXPECT_EQ(mensagens.first().size(), 2 + TFxTEFCliSiTefAPI::BufferTamanho);   // "2|" and the whole buffer
}

// The helper works on the same backup folder and dies with its payment unconfirmed, leaving one
// file. This test registers no committed sales to ask, and the start undoes the payment.
TEST_F(CliSiTefTest, APaymentLeftByAKilledRunIsUndoneAtTheNextStart)
{
    // The library keeps its pending payments in this file, because the helper and this process
    // load it separately and share no memory.
    cenario("estado.arquivo=" + home.file(QStringLiteral("pendentes.txt")).toLocal8Bit() +
            "\npasso.1=0|134|0|0|000555\npasso.2=0|121|0|0|VIA CLIENTE\n");
    QProcess auxiliar;
    auxiliar.start(QStringLiteral(TEF_SITEF_INTERROMPIDO),
                   {tef.PathBackup, g->PathDLL(), QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).fileName()});
    ASSERT_TRUE(auxiliar.waitForFinished(30000));
    // The crash is part of the test: a normal end could run clean-up that a killed process does
    // not get.
    EXPECT_EQ(auxiliar.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(arquivos(), QStringList({"Fx_CliSiTef_001.tef"}));
    // Split at spaces, the line is name, function, amount, document, so part 3 is the document
    // with its brackets. It is read from the journal because the helper does not run on the clock
    // fixed here.
    const QString documento = diario(QStringLiteral("Inicia")).value(0).section(QLatin1Char(' '), 3, 3);
    EXPECT_EQ(g->ObtemQuantidadeTransacoesPendentes(Clock::now(), {}), 1);
    limparDiario();

    // Called directly, since inicializar() would wipe the finishing call that is checked next.
    tef.Inicializar(TFxTEFDTipo::gpCliSiTef);   // the register reads "N"
    const QStringList finaliza = diario(QStringLiteral("Finaliza"));
    ASSERT_EQ(finaliza.size(), 1);
    EXPECT_TRUE(finaliza[0].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo 0 ") + documento));
    EXPECT_EQ(diario(QStringLiteral("Desfeita")).size(), 1);
    EXPECT_TRUE(arquivos().isEmpty());
    EXPECT_EQ(g->ObtemQuantidadeTransacoesPendentes(Clock::now(), {}), 0);
}

namespace {
// The committed sales as the card clients ask them at start-up, answering from a script.
class TPagamentosRoteirizados : public IPagamentosTEF {
public:
    explicit TPagamentosRoteirizados(TSituacao s) : resposta(s) {}
    // The question is kept as control number and plain amount, so R$ 50,00 is recorded as 50.
    // idVenda is 7 whatever the answer, but the expected notices quote it just for a recorded
    // payment.
    TSituacao Consultar(const QString &numeroControle, Currency valor, qint64 &idVenda) override
    {
        perguntas << numeroControle + QLatin1Char(' ') + valor.toPlainString();
        idVenda = 7;
        return resposta;
    }
    TSituacao resposta;
    QStringList perguntas;
};
}

// A payment a killed run left unconfirmed is settled at the next start by what the committed sales
// record: confirmed when its sale was committed (also when its confirmation had reached the library
// before the kill), undone when no sale records it, kept untouched when the database does not
// answer (an abandoned sale's undo in this run leaves it too); the operator is told each.
TEST_F(CliSiTefTest, AtTheNextStartAPendingPaymentIsSettledByTheCommittedSales)
{
    using S = IPagamentosTEF::TSituacao;
    struct Caso {
        const char *nome;
        const char *modo;   // "cnf": killed between the confirmation and its file's rewrite
        S situacao;
        QStringList finaliza;   // the library's finishing calls of the start, by their confirm flag
        // Counted over the case's whole journal, the helper's lines included, while finaliza
        // covers the start made in this process.
        int confirmadas, desfeitas;
        bool arquivoFica;
        QStringList avisos;   // the library's own text of an undo first
    };
    const QString transacao = QStringLiteral("0|A transação TEF 000555 (R$ 50,00)");
    const Caso casos[] = {
        {"killed after the sale's commit", "", S::Registrado, {"1"}, 1, 0, false, {transacao + " da venda 7 foi confirmada."}},
        {"killed between the confirmation and the file's rewrite", "cnf", S::Registrado, {"1"}, 1, 0, false,
         {transacao + " da venda 7 foi confirmada."}},
        {"no sale records it", "", S::Ausente, {"0"}, 0, 1, false,
         {QStringLiteral("0|Transação não efetuada.\r\nFavor reter o Cupom"), transacao + " foi desfeita: nenhuma venda a registra."}},
        {"the database does not answer", "", S::SemResposta, {}, 0, 0, true,
         {transacao + " ficou pendente: o banco de dados não respondeu."}},
    };
    // In the "cnf" case the helper has already sent the confirmation and the start sends it again,
    // because the file still shows the payment as pending. The journal must hold one Confirmada
    // for the two calls.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Start-up has to run afresh in each round, and a file the round before kept would
        // otherwise be settled along with the new one.
        tef.DesInicializar(TFxTEFDTipo::gpCliSiTef);
        for (const QString &f : arquivos()) QFile::remove(tef.PathBackup + QLatin1Char('/') + f);
        // The place in the table, 0 to 3, names the file, so one case does not see the pending
        // payments of another.
        const QString estado = home.file(QStringLiteral("pendentes-%1.txt").arg(int(&c - casos)));
        cenario("estado.arquivo=" + estado.toLocal8Bit() + "\npasso.1=0|134|0|0|000555\npasso.2=0|121|0|0|VIA CLIENTE\n");
        limparDiario();
        mensagens.clear();
        QProcess auxiliar;
        QStringList args{tef.PathBackup, g->PathDLL(), QFileInfo(QStringLiteral(CLISITEF_STANDIN_LIB)).fileName()};
        if (*c.modo) args << QString::fromLatin1(c.modo);
        // The killed run names its document by its clock's second, and one run finishes a document
        // once: each case's run gets a second of its own.
        for (const QTime antes = QTime::currentTime(); QTime::currentTime().toString(QStringLiteral("HHmmss")) == antes.toString(QStringLiteral("HHmmss"));)
            QThread::msleep(20);
        auxiliar.start(QStringLiteral(TEF_SITEF_INTERROMPIDO), args);
        ASSERT_TRUE(auxiliar.waitForFinished(30000));
        EXPECT_EQ(auxiliar.exitStatus(), QProcess::CrashExit);
        ASSERT_EQ(arquivos(), QStringList({"Fx_CliSiTef_001.tef"}));
        const int antes = int(diario(QStringLiteral("Finaliza")).size());

        auto pagamentos = std::make_shared<TPagamentosRoteirizados>(c.situacao);
        // Registered before the start, because that is when the question is asked. Retirar
        // withdraws the answers at the end of the round, also if a call below raises.
        IPagamentosTEF::Registrar(pagamentos);
        struct Retirar {
            ~Retirar() { IPagamentosTEF::Registrar(nullptr); }
        } retirar;
        tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
        EXPECT_EQ(pagamentos->perguntas, QStringList{QStringLiteral("000555 50")});
        QStringList finaliza;
        for (const QString &l : diario(QStringLiteral("Finaliza")).mid(antes)) finaliza << l.section(QLatin1Char(' '), 1, 1);
        EXPECT_EQ(finaliza, c.finaliza);
        EXPECT_EQ(diario(QStringLiteral("Confirmada")).size(), c.confirmadas);
        EXPECT_EQ(diario(QStringLiteral("Desfeita")).size(), c.desfeitas);
        EXPECT_EQ(!arquivos().isEmpty(), c.arquivoFica);
        EXPECT_EQ(mensagens, c.avisos);
        // An abandoned sale of this run undoes its own payments only.
        tef.CancelarTransacoesPendentes();
        EXPECT_EQ(diario(QStringLiteral("Desfeita")).size(), c.desfeitas);
        EXPECT_EQ(!arquivos().isEmpty(), c.arquivoFica);
    }
}

// 0.005 tells two rounding rules apart, as half to even would give 0,00. In messages both the @
// and the two characters /n become a line break.
TEST(CliSiTefFormatosTest, AmountsAndMessages)
{
    EXPECT_EQ(TFxTEFDCliSiTef::FormatarValor(C("1234.5")), "1.234,50");
    EXPECT_EQ(TFxTEFDCliSiTef::FormatarValor(Currency()), "0,00");
    EXPECT_EQ(TFxTEFDCliSiTef::FormatarValor(C("0.005")), "0,01");   // half away from zero
    EXPECT_EQ(TFxTEFDCliSiTef::FormatarMensagemSiTef(QStringLiteral("A@B/nC")), "A" + kCRLF + "B" + kCRLF + "C");
}

// A card typed by hand: the library gets every typed field, but the response, its backup file and
// the manager's log keep only what the response reads back (the instalments, 505); the card
// number (512) and the security code (514) are logged as their length.
TEST_F(CliSiTefTest, TypedCardDataIsKeptOnlyWhereTheResponseReadsIt)
{
    const QString log = home.file(QStringLiteral("clisitef.log"));
    g->ArqLOG = log;
    g->LogDebug = true;
    inicializar();
    cenario("passo.1=30|512|13|19|Digite o numero do cartao\n"
            "passo.2=30|514|3|4|Codigo de seguranca\n"
            "passo.3=30|505|1|2|Numero de parcelas\n"
            "passo.4=0|1|0|0|DADOS\n"
            "passo.5=0|134|0|0|000123456789\n"
            "passo.6=0|121|0|0|VIA CLIENTE\n"
            "passo.7=0|122|0|0|VIA LOJA\n");
    const QHash<int, QString> digitado = {{512, QStringLiteral("4111111111111111")}, {514, QStringLiteral("737")}, {505, QStringLiteral("3")}};
    // Takes the place of the fixture's event, so eventos stays without fields here. It holds
    // digitado by reference and is good just while this test body runs.
    g->OnObtemCampo = [&](const QString &, int, int, int tipo, TFxTEFDCliSiTefOperacaoCampo, QString &resposta, bool &ok, bool &) {
        resposta = digitado.value(tipo);
        ok = true;
    };
    g->OperacaoCRT = 3;
    ASSERT_TRUE(tef.CRT(C("90"), QStringLiteral("02")));

    EXPECT_EQ(continuacoes().mid(1, 3), QStringList({"0 [4111111111111111]", "0 [737]", "0 [3]"}));
    ASSERT_EQ(arquivos(), QStringList({"Fx_CliSiTef_001.tef"}));
    QFile backup(tef.PathBackup + QStringLiteral("/Fx_CliSiTef_001.tef"));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray copia = backup.readAll();
    ASSERT_EQ(tef.RespostasPendentes().Count(), 1);
    // Two responses are searched, the pending one in the list and the manager's own, as the text
    // could be kept in either.
    const QString resposta = tef.RespostasPendentes().Objects(0)->Conteudo.Conteudo().join(QLatin1Char('\n')) + QLatin1Char('\n') +
                             g->Resp().Conteudo.Conteudo().join(QLatin1Char('\n'));
    QFile registro(log);
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QByteArray linhas = registro.readAll();
    for (const char *segredo : {"4111111111111111", "737"}) {
        SCOPED_TRACE(segredo);
        EXPECT_FALSE(copia.contains(segredo)) << copia.toStdString();
        EXPECT_FALSE(resposta.contains(QLatin1String(segredo))) << resposta.toStdString();
        EXPECT_FALSE(linhas.contains(segredo)) << linhas.toStdString();
    }
    EXPECT_FALSE(copia.contains("512-")) << copia.toStdString();
    EXPECT_TRUE(copia.contains("505-000 = 3")) << copia.toStdString();
    EXPECT_EQ(tef.RespostasPendentes().Objects(0)->QtdParcelas, 3);
    // In place of the digits the log shows 16, the length of the card number, and 3, that of the
    // security code.
    EXPECT_TRUE(linhas.contains("Buffer = (16 caracteres)")) << linhas.toStdString();
    EXPECT_TRUE(linhas.contains("Buffer = (3 caracteres)"));
}
