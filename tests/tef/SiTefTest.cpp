#include "tef/DialogosSiTef.h"
#include "tef/SiTef.h"
#include "tef/TEFErros.h"
#include "tef/TEFLinhas.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Globais.h"
#include "core/InstallSettings.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "CenarioStandin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }

// Runs `acao` on the next modal window of kind J that opens.
template <typename J> void quandoAbrir(std::function<void(J *)> acao)
{
    // A modal dialog blocks the code that opens it, so the action has to come from a timer running
    // inside the dialog's event loop. Arm it before the call that opens the dialog. It polls until
    // a window of kind J is active, and other modal windows are left alone.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, acao] {
        if (auto *w = qobject_cast<J *>(QApplication::activeModalWidget())) {
            // Stopped before the action runs, because the action can process events and a second
            // tick would run it again. deleteLater keeps the timer, and this lambda with it, alive
            // until the action has returned.
            timer->stop();
            timer->deleteLater();
            acao(w);
        }
    });
    timer->start(0);
}

TTransacao transacao(TTipoTransacao tipo, TTipoOperacao op, const char *valor, const QString &forma)
{
    // The date and the number of instalments are left for the tests that need them.
    TTransacao t;
    t.Tipo = tipo;
    t.TipoOperacao = op;
    t.Valor = C(valor);
    t.NomeFormaPG = forma;
    t.COO = 12;
    return t;
}
}

// The SiTef client made by the factory over the stand-in library: the store code in the settings
// table, the shop's CNPJ in the company record, the software house's in the installation file.
class SiTefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(db.ok()) << db.error().toStdString();
        Clock::install(&relogio);
        // The installation file is written before InstallSettings::reset, so that the settings are
        // read from it afterwards.
        QFile ini(home.file(QStringLiteral("instalacao.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Instalacao]\nCNPJSoftwareHouse=11222333000181\nRazaoSocialSoftwareHouse=Mavo Sistemas\n");
        ini.close();
        InstallSettings::reset();
        // The settings below go into a new instance, not into one an earlier test has changed.
        TConfigIni::DeleteInstance();
        TTEF &cfg = TConfigIni::GetInstance().TEF();
        cfg.SetBibliotecaSiTef(QStringLiteral(CLISITEF_STANDIN_LIB));
        cfg.SetTipo(1);
        cfg.SetNumeroTerminal(QStringLiteral("SE000042"));
        SetConfig(QStringLiteral("TEF"), QStringLiteral("CodigoLoja"), QStringLiteral("12345678"), db.conexao(), true);
        DadosEmpresa.CNPJ = QStringLiteral("12345678000195");
        cenario({});
        TConexao &c = db.conexao();
        // Registered under 1, the same number given to SetTipo above, so GetTTEF builds this
        // client. The lambda holds a reference to the fixture's connection, not a copy.
        TTEFFactory::Registrar(1, [&c] { return std::make_shared<TSITEF>(c); });
    }
    void TearDown() override
    {
        TEFArquivos::DefinirFalhaApagar({});
        // Replaces the maker registered in SetUp, which refers to a database that is destroyed
        // with the fixture.
        TTEFFactory::Registrar(1, {});
        TConfigIni::DeleteInstance();
        InstallSettings::reset();
        // DadosEmpresa is global, so the CNPJ set in SetUp would otherwise reach later tests.
        DadosEmpresa = TEmpresa();
        Clock::install(nullptr);
    }
    void cenario(const QByteArray &linhas) { standin.cenario(linhas); }
    QStringList diario(const QString &inicio) const { return standin.diario(inicio); }
    QStringList backups() const { return QDir(home.file(QStringLiteral("TEF"))).entryList(QDir::Files); }
    std::shared_ptr<TSITEF> iniciar()
    {
        // The factory returns the base type, and the tests need members of TSITEF. A failed cast
        // returns null, which is why each caller asserts the result before using it.
        auto tef = std::dynamic_pointer_cast<TSITEF>(TTEFFactory::GetTTEF());
        EXPECT_TRUE(tef);
        return tef;
    }
    // One approved payment: its NSU, its two receipts and, for a pre-dated one, the date asked.
    QByteArray aprovada(const QByteArray &nsu)
    {
        // Step 1 asks for field 506, the date; the other steps hand over field values. 134 carries
        // the NSU, 121 the customer's receipt, 122 the store's, and 4029 a discount of 125 cents,
        // that is 1,25.
        return "passo.1=30|506|0|8|Data\npasso.2=0|134|0|0|" + nsu + "\npasso.3=0|121|0|0|CLIENTE " + nsu +
               "\npasso.4=0|122|0|0|LOJA " + nsu + "\npasso.5=0|4029|0|0|125\n";
    }

    // standin is built from home, so home must be declared first.
    TTestHome home;
    TCenarioStandin standin{home};
    TTestDatabase db;
    TManualClock relogio{QDateTime(QDate(2026, 12, 16), QTime(10, 0))};
    TScriptedUser usuario;
};

TEST_F(SiTefTest, ASaleOfTwoCardsIsRecordedPrintedAndConfirmed)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    // The parameters carry the shop's CNPJ first and the software house's second. The software
    // house's name is cut to eight characters, "Mavo Sis", before the 10.
    EXPECT_EQ(diario(QStringLiteral("ConfiguraIntSiTefInterativoEx")),
              QStringList({"ConfiguraIntSiTefInterativoEx [127.0.0.1] [12345678] [SE000042] 0 "
                           "[[ParmsClient=1=12345678000195;2=11222333000181;VersaoAutomacaoCielo=Mavo Sis10]]"}));
    EXPECT_EQ(diario(QStringLiteral("EscreveMensagemPermanentePinPad")).size(), 1);

    // The total of the sale, which the payments of 60 and 40 below add up to.
    tef->SetValor(C("100"));
    cenario(aprovada("000000111111"));
    ASSERT_TRUE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttCredito, TTipoOperacao::toAV, "60", "[3] CRÉDITO")));
    // The NSU loses its leading zeros here; this shorter form is the one later passed to
    // GetImpressao and Confirmacao.
    EXPECT_EQ(tef->NumControle(), "111111");
    // One second forward. The document number is the time of day, so the second payment gets
    // 100001; without this both would be 100000.
    relogio.advance(1000);
    cenario(aprovada("2222"));
    TTransacao debito = transacao(TTipoTransacao::ttDebito, TTipoOperacao::toPD, "40", "[4] DÉBITO");
    debito.Data = QDate(2027, 1, 15);
    ASSERT_TRUE(tef->EfetuaTransacao(debito));
    EXPECT_EQ(tef->NumControle(), "2222");

    const QStringList inicios = diario(QStringLiteral("IniciaFuncaoSiTefInterativo"));
    ASSERT_EQ(inicios.size(), 2);
    // Function 3 is credit and 2 is debit. The amount is followed by the document number, the date
    // and the time, all three taken from the clock. The list in the last brackets changes with the
    // kind of payment.
    EXPECT_EQ(inicios[0], "IniciaFuncaoSiTefInterativo 3 [60,00] [100000] [20261216] [100000] [] "
                          "[[27;28;34;35;36;41;];{TipoTratamento=4}]");
    EXPECT_EQ(inicios[1], "IniciaFuncaoSiTefInterativo 2 [40,00] [100001] [20261216] [100001] [] "
                          "[[16;19;3031;];{TipoTratamento=4}]");
    EXPECT_TRUE(diario(QStringLiteral("ContinuaFuncaoSiTefInterativo 0 [15012027]")).size() == 1);   // the date asked

    TListaTransacoesEfetuadas &lista = tef->GetTransacoesEfetuadas();
    ASSERT_EQ(lista.Count(), 2);
    EXPECT_EQ(lista[0]->ValorOperacao, C("58.75"));   // less the discount of 1,25
    EXPECT_EQ(lista[1]->Tipo, TTipoTransacao::ttDebito);
    // The list is also on disk before the sale is confirmed, so a client started later can read
    // both payments.
    QFile pendentes(lista.ArquivoDeDados);
    ASSERT_TRUE(pendentes.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pendentes.readAll().contains("QTDE=2"));
    // Each payment keeps a backup file until it is confirmed or undone.
    EXPECT_EQ(backups().size(), 2);
    // Receipts are found by NSU, the customer's copy before the store's. An unknown NSU gives an
    // empty list, not those of the last payment.
    EXPECT_EQ(tef->GetImpressao(QStringLiteral("111111")), QStringList({"CLIENTE 000000111111", "LOJA 000000111111"}));
    EXPECT_EQ(tef->GetImpressao(QStringLiteral("2222")), QStringList({"CLIENTE 2222", "LOJA 2222"}));
    EXPECT_TRUE(tef->GetImpressao(QStringLiteral("999999")).isEmpty());

    // Only one NSU is given, yet the whole sale is confirmed: both documents get a call whose
    // first argument is 1, in the order they were paid.
    ASSERT_TRUE(tef->Confirmacao(TTipoTransacao::ttCredito, QStringLiteral("111111")));
    QStringList finaliza = diario(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
    ASSERT_EQ(finaliza.size(), 2);
    EXPECT_TRUE(finaliza[0].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo 1 [100000]")));
    EXPECT_TRUE(finaliza[1].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo 1 [100001]")));
    EXPECT_TRUE(backups().isEmpty());
    ASSERT_TRUE(tef->FinalizaTransacao());   // nothing left to undo
    EXPECT_EQ(diario(QStringLiteral("FinalizaFuncaoSiTefInterativo")).size(), 2);
    EXPECT_EQ(tef->GetDesconto(), C("1.25"));   // still the last payment's, after the sale confirmed
}

TEST_F(SiTefTest, AnAbandonedSaleUndoesBothPayments)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    tef->SetValor(C("100"));
    cenario(aprovada("1"));
    ASSERT_TRUE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttCredito, TTipoOperacao::toAV, "60", "[3] CRÉDITO")));
    relogio.advance(1000);
    cenario(aprovada("2"));
    ASSERT_TRUE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttVoucher, TTipoOperacao::toAV, "40", "[5] VALE")));
    // A voucher uses function 627, with a list that differs from credit's by the extra 26.
    EXPECT_TRUE(diario(QStringLiteral("IniciaFuncaoSiTefInterativo 627 [40,00]")).value(0).endsWith("[[26;27;28;34;35;36;41;];{TipoTratamento=4}]"));

    usuario.allowUnexpectedMessages(true);   // "Transação não efetuada." for each
    // No Confirmacao came before, so both payments are undone: the first argument is 0 where a
    // confirmation sends 1.
    ASSERT_TRUE(tef->FinalizaTransacao());
    const QStringList finaliza = diario(QStringLiteral("FinalizaFuncaoSiTefInterativo"));
    ASSERT_EQ(finaliza.size(), 2);
    EXPECT_TRUE(finaliza[0].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo 0 ")));
    EXPECT_TRUE(finaliza[1].startsWith(QStringLiteral("FinalizaFuncaoSiTefInterativo 0 ")));
    EXPECT_TRUE(backups().isEmpty());
}

TEST_F(SiTefTest, AdministrativeOperationsRunInTheWaitingWindowWithTheRegisterFree)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    // Step 1 only shows a message; the NSU and both receipts follow it.
    cenario("passo.1=1||0|0|Processando\npasso.2=0|134|0|0|55\npasso.3=0|121|0|0|VIA CANCELAMENTO\n"
            "passo.4=0|122|0|0|VIA LOJA\n");
    ASSERT_TRUE(tef->CancelamentoPagamento(QStringLiteral("000055")));
    // Function 200 starts with a zero amount and no list in the last brackets.
    EXPECT_EQ(diario(QStringLiteral("IniciaFuncaoSiTefInterativo")).last(),
              "IniciaFuncaoSiTefInterativo 200 [0,00] [100000] [20261216] [100000] [] []");
    // An empty number asks for the receipts of the operation that has just run.
    EXPECT_EQ(tef->GetImpressao({}), QStringList({"VIA CANCELAMENTO", "VIA LOJA"}));
    // An administrative operation is confirmed as soon as it ends, with no call to Confirmacao,
    // and leaves no backup file.
    EXPECT_EQ(diario(QStringLiteral("FinalizaFuncaoSiTefInterativo 1")).size(), 1);
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_FALSE(tef->fMensagemOperador);   // the window's label is gone with it

    // This answer has neither an NSU nor a store receipt, and one receipt is enough for success.
    cenario("passo.1=0|56|0|0|\npasso.2=0|121|0|0|SEGUNDA VIA\n");
    ASSERT_TRUE(tef->ReimpressaoCupom());
    EXPECT_TRUE(diario(QStringLiteral("IniciaFuncaoSiTefInterativo 112")).size() == 1);
    EXPECT_EQ(tef->GetImpressao({}), QStringList({"SEGUNDA VIA"}));

    // The library ends the function with a negative result. The method returns false, although
    // function 110 was started.
    cenario("final=-40\n");
    EXPECT_FALSE(tef->TransacaoResgatePremio({}, {}));
    EXPECT_TRUE(diario(QStringLiteral("IniciaFuncaoSiTefInterativo 110")).size() == 1);
}

TEST_F(SiTefTest, TheCancelButtonInterruptsThePinPadWait)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    tef->SetValor(C("10"));
    QWidget janela;
    auto *botao = new QPushButton(QStringLiteral("Cancelar"), &janela);
    // The button starts disabled and a disabled button ignores clicks, so the test passes only if
    // the client enables it during the wait.
    botao->setEnabled(false);
    QObject::connect(botao, &QPushButton::clicked, [&] { tef->CancelarOperacao(); });
    janela.show();
    tef->fBotaoCancelar = botao;
    // Step 23 is the only one and keeps repeating, so it is the cancel that ends the wait.
    cenario("passo.1=23||0|0|\nrepete.1=0\n");
    // The operator presses the button while the library keeps the customer waiting.
    QTimer::singleShot(0, botao, [&] { QTest::mouseClick(botao, Qt::LeftButton); });
    EXPECT_FALSE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttCredito, TTipoOperacao::toAV, "10", "[3] CRÉDITO")));
    // The flag is still set after the operation has returned.
    EXPECT_TRUE(tef->AguardandoPinpad());
    EXPECT_TRUE(botao->isEnabled());
    // The cancel reaches the library once, as a continue call with -1.
    EXPECT_EQ(diario(QStringLiteral("ContinuaFuncaoSiTefInterativo -1")).size(), 1);
    EXPECT_EQ(tef->GetTransacoesEfetuadas().Count(), 0);
}

TEST_F(SiTefTest, PaymentKindsPrepareTheLibrarysAnswers)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    // For instalments the date answered is the first day of the next month: 16 December 2026 gives
    // 01012027, crossing the year, and 10 March gives 01042026.
    struct Caso {
        const char *nome;
        QDate hoje;
        TTipoOperacao op;
        const char *data;   // answered for field 506
    } casos[] = {
        {"instalments in December", QDate(2026, 12, 16), TTipoOperacao::toPA, "01012027"},
        {"instalments in March", QDate(2026, 3, 10), TTipoOperacao::toPA, "01042026"},
    };
    tef->SetValor(C("100"));
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // The clock also goes backwards here, from December to March of the same year.
        relogio.set(QDateTime(c.hoje, QTime(11, 0)));
        cenario(aprovada("9"));
        TTransacao t = transacao(TTipoTransacao::ttDebito, c.op, "10", "[4] DÉBITO");
        t.NumeroParcelas = 3;
        ASSERT_TRUE(tef->EfetuaTransacao(t));
        EXPECT_EQ(diario(QStringLiteral("ContinuaFuncaoSiTefInterativo 0 [") + QLatin1String(c.data) + "]").size(), 1);
    }
    // The diary still holds the starts of the cases above, so the refused payment is checked
    // against this count and not against zero.
    const int inicios = int(diario(QStringLiteral("IniciaFuncaoSiTefInterativo")).size());
    EXPECT_FALSE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttPrivateLabel, TTipoOperacao::toAV, "10", "[9] LOJA")));
    EXPECT_EQ(diario(QStringLiteral("IniciaFuncaoSiTefInterativo")).size(), inicios);   // the library is not called
}

TEST_F(SiTefTest, TheFiscalCardDataGetTheirPlaceholders)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    tef->SetValor(C("100"));
    struct Caso {
        const char *nome;
        // Numbered from passo.3, because the loop puts two steps of its own in front.
        QByteArray campos;   // stored fields after the NSU
        // "2804" becomes 04/28 because 28 cannot be a month, while "1225" already starts with one.
        // A text of three characters is passed on unchanged, and a missing field gives 00/00.
        const char *validade;
        // Only the 3 is kept as it is; 10, "abc" and a missing field all give 99.
        int bandeira;
        const char *instituicao;
        const char *bin;
    } casos[] = {
        {"pairs swapped", "passo.3=0|1002|0|0|2804\npasso.4=0|951|0|0|3\npasso.5=0|131|0|0|00125\npasso.6=0|136|0|0|412345\n",
         "04/28", 3, "Visanet Especificacao 4.1", "412345"},
        {"pairs in order", "passo.3=0|1002|0|0|1225\npasso.4=0|951|0|0|10\n", "12/25", 99, "Indefinida", "000000"},
        {"three characters", "passo.3=0|1002|0|0|122\npasso.4=0|951|0|0|abc\npasso.5=0|131|0|0|00271\n", "122", 99,
         "Indefinida", "000000"},
        {"nothing", "", "00/00", 99, "Indefinida", "000000"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        cenario("passo.1=0|134|0|0|1\npasso.2=0|121|0|0|VIA\n" + c.campos);
        ASSERT_TRUE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttCredito, TTipoOperacao::toAV, "1", "[3] CRÉDITO")));
        const TDadosNFCe d = tef->GetDadosNFCe();
        EXPECT_EQ(d.DataExpiracao, QLatin1String(c.validade));
        EXPECT_EQ(d.Bandeira, c.bandeira);
        EXPECT_EQ(d.InstituicaoFinanceira, QLatin1String(c.instituicao));
        EXPECT_EQ(d.BinCartao, QLatin1String(c.bin));
        // No case sends the holder or the last digits, so these two show their placeholders each
        // time.
        EXPECT_EQ(d.DonoCartao, "Indefinida");
        EXPECT_EQ(d.UltimosQuatroDigitos, "0000");
    }
    // The size and the last entry are pinned, so a row lost while editing the table shows up here.
    // Each entry has the form "code=name".
    EXPECT_EQ(TSITEF::TabelaRedesAut().size(), 277);
    EXPECT_EQ(TSITEF::TabelaRedesAut().last(), "00301=CTF Frota");
}

TEST_F(SiTefTest, MenusAndFieldsOfTheLibraryOpenTheDialogs)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    // Step 1 gives the menu its title, step 2 the options separated by semicolons, and step 3 asks
    // for a text of 2 to 6 characters.
    cenario("passo.1=4||0|0|Escolha\npasso.2=21||0|0|1:Cancelamento;2:Reimpressao;\npasso.3=30|512|2|6|Codigo\n"
            "final=-2\n");
    quandoAbrir<TfrmSelecaoTEF>([](TfrmSelecaoTEF *menu) {
        EXPECT_EQ(menu->Panel1->text(), "Escolha");
        EXPECT_EQ(menu->ListBox1->currentRow(), 0);
        // Down moves to the second option. The library gets "2", the part before the colon, and
        // not the row number, which is 1.
        QTest::keyClick(menu->ListBox1, Qt::Key_Down);
        QTest::keyClick(menu->ListBox1, Qt::Key_Return);
        // Armed from inside the menu's action, since the field dialog opens only after the menu
        // has closed.
        quandoAbrir<TfrmObtemCampoTEF>([](TfrmObtemCampoTEF *campo) {
            EXPECT_EQ(campo->Panel1->text(), "Codigo");
            QTest::keyClicks(campo->Edit1, QStringLiteral("AB12"));
            campo->BitBtn1->click();
        });
    });
    EXPECT_FALSE(tef->CancelamentoPagamento({}));   // ends with -2
    // The first two continue calls come before any answer from the operator, so mid skips them.
    EXPECT_EQ(diario(QStringLiteral("ContinuaFuncaoSiTefInterativo")).mid(2, 2),
              QStringList({"ContinuaFuncaoSiTefInterativo 0 [2]", "ContinuaFuncaoSiTefInterativo 0 [AB12]"}));

    // A cancelled field stops the function instead of handing the library the offered text.
    standin.limparDiario();
    cenario("passo.1=30|512|0|6|Codigo\n");
    quandoAbrir<TfrmObtemCampoTEF>([](TfrmObtemCampoTEF *campo) {
        QTest::keyClicks(campo->Edit1, QStringLiteral("99"));
        // The "99" already typed is dropped: the call with -1 carries an empty text.
        campo->BitBtn2->click();
    });
    EXPECT_FALSE(tef->ReimpressaoCupom());
    EXPECT_EQ(diario(QStringLiteral("ContinuaFuncaoSiTefInterativo")),
              QStringList({"ContinuaFuncaoSiTefInterativo 0 []", "ContinuaFuncaoSiTefInterativo -1 []"}));
}

TEST_F(SiTefTest, APendingFileReadAtStartDoesNotShiftThePaymentsResponse)
{
    // What an earlier run left in the pending file is in the client's list, not among the component's responses.
    TListaTransacoesEfetuadas anterior;
    auto velha = std::make_unique<TTransacaoEfetuada>();
    velha->NumeroControle = QStringLiteral("000001");
    anterior.Add(std::move(velha));
    // Must be written before iniciar, because the client reads the pending file when it starts.
    anterior.GravarArquivo();

    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    ASSERT_EQ(tef->GetTransacoesEfetuadas().Count(), 1);
    tef->SetValor(C("10"));
    cenario(aprovada("777777"));
    ASSERT_TRUE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttCredito, TTipoOperacao::toAV, "10", "[3] CRÉDITO")));
    EXPECT_EQ(tef->NumControle(), "777777");
    ASSERT_EQ(tef->GetTransacoesEfetuadas().Count(), 2);
    // The new payment is at index 1 of the list but is the component's first response. Its own
    // receipt shows that the two positions were not mixed up.
    EXPECT_EQ(tef->GetTransacoesEfetuadas()[1]->Comprovante1Via, QStringList({"CLIENTE 777777"}));
}

TEST(SiTefDialogosTest, TheFieldPromptFiltersKeysAndKeepsItsLimits)
{
    // An amount takes digits and the comma, so "1a,5" becomes "1,5"; cmc7 takes digits only; plain
    // text takes all the keys typed. A maximum of 0 means no limit, while 4 cuts "abcde" to
    // "abcd".
    struct Caso {
        const char *nome;
        TFxTEFDCliSiTefOperacaoCampo op;
        int maximo;
        const char *teclas;
        const char *texto;
    } casos[] = {
        {"amount", TFxTEFDCliSiTefOperacaoCampo::tcDouble, 0, "1a,5", "1,5"},
        {"cmc7", TFxTEFDCliSiTefOperacaoCampo::tcCMC7, 0, "12-3x4", "1234"},
        {"text", TFxTEFDCliSiTefOperacaoCampo::tcString, 0, "a1,-", "a1,-"},
        {"maximum", TFxTEFDCliSiTefOperacaoCampo::tcString, 4, "abcde", "abcd"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TfrmObtemCampoTEF f;
        f.Operacao = c.op;
        f.TamanhoMaximo = c.maximo;
        f.show();
        if (c.op == TFxTEFDCliSiTefOperacaoCampo::tcDouble) {
            // The first key typed replaces this text; otherwise the result would not be just
            // "1,5".
            EXPECT_EQ(f.Edit1->text(), "0,00");
        }
        QTest::keyClicks(f.Edit1, QString::fromLatin1(c.teclas));
        EXPECT_EQ(f.Edit1->text(), QLatin1String(c.texto));
        EXPECT_EQ(f.windowTitle(), QCoreApplication::applicationName());
    }

    TScriptedUser usuario;
    usuario.expectMessage(QStringLiteral("O Tamanho Mínimo para este campo é: 3"));
    TfrmObtemCampoTEF f;
    f.TamanhoMinimo = 3;
    // Field type 500 hides what is typed, as a password.
    f.TipoCampo = 500;
    f.show();
    EXPECT_EQ(f.Edit1->echoMode(), QLineEdit::Password);
    // Two characters are below the minimum of 3, so Return shows the message and leaves the dialog
    // open with its text. One more character makes "123", which is accepted.
    QTest::keyClicks(f.Edit1, QStringLiteral("12"));
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    EXPECT_TRUE(f.isVisible());   // kept open
    EXPECT_TRUE(usuario.allConsumed());
    QTest::keyClicks(f.Edit1, QStringLiteral("3"));
    QTest::keyClick(f.Edit1, Qt::Key_Return);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), mrOk);

    TfrmObtemCampoTEF voltar;
    voltar.show();
    voltar.BitBtn3->click();
    // Going back has its own result, separate from OK and cancel.
    EXPECT_EQ(voltar.result(), mrRetry);
}

TEST(SiTefDialogosTest, TheMenuStartsOnItsFirstOption)
{
    TfrmSelecaoTEF vazio;
    vazio.show();
    EXPECT_EQ(vazio.windowTitle(), "Menu Operação");
    vazio.BitBtn1->click();
    EXPECT_EQ(vazio.result(), mrOk);
    // OK is accepted on an empty menu with no row selected, so mrOk alone does not prove that
    // there is a choice.
    EXPECT_EQ(vazio.ListBox1->currentRow(), -1);

    TfrmSelecaoTEF menu;
    // The options are added before show, and the first one is already selected once the window is
    // up.
    menu.ListBox1->addItems({QStringLiteral("1:A"), QStringLiteral("2:B")});
    menu.show();
    EXPECT_EQ(menu.ListBox1->currentRow(), 0);
    QTest::keyClick(menu.ListBox1, Qt::Key_Escape);
    EXPECT_EQ(menu.result(), mrCancel);

    TfrmSelecaoTEF voltar;
    voltar.show();
    voltar.BitBtn3->click();
    EXPECT_EQ(voltar.result(), mrRetry);
}

// A confirmed payment whose backup file cannot be deleted has its confirmation written into the
// file first, so the next start only removes the file and never undoes what the sale recorded.
TEST_F(SiTefTest, AConfirmedPaymentWhoseFileStaysIsOnlyRemovedAtTheNextStart)
{
    std::shared_ptr<TSITEF> tef = iniciar();
    ASSERT_TRUE(tef);
    tef->SetValor(C("60"));
    cenario(aprovada("000000333333"));
    ASSERT_TRUE(tef->EfetuaTransacao(transacao(TTipoTransacao::ttCredito, TTipoOperacao::toAV, "60", "[3] CRÉDITO")));
    ASSERT_EQ(backups().size(), 1);
    const QString preso = QDir(home.file(QStringLiteral("TEF"))).filePath(backups().first());
    // Only this one file refuses to be deleted. The path is captured by value because a failed
    // ASSERT would leave the test with the hook still installed until TearDown.
    TEFArquivos::DefinirFalhaApagar([preso](const QString &a) { return a == preso; });
    // Confirmed and recorded, only the delete failed: the payment is not announced as pending.
    const QString confirmada = QStringLiteral("A transação TEF NSU: 000000333333 foi confirmada, mas o arquivo ") + preso +
                               QStringLiteral(" não pôde ser apagado; ele será removido na próxima inicialização do TEF.");
    usuario.expectMessage(confirmada);
    // Still true: the library has confirmed the payment, and a file that stays behind does not
    // turn that into a failure.
    ASSERT_TRUE(tef->Confirmacao(TTipoTransacao::ttCredito, QStringLiteral("333333")));
    EXPECT_EQ(diario(QStringLiteral("FinalizaFuncaoSiTefInterativo 1")).size(), 1);
    EXPECT_EQ(backups().size(), 1);
    EXPECT_TRUE(usuario.allConsumed());
    EXPECT_EQ(usuario.messages(), QStringList{confirmada});

    // A start that cannot delete it either says the same and sends nothing.
    tef.reset();
    standin.limparDiario();
    usuario.expectMessage(confirmada);
    std::shared_ptr<TSITEF> outra = iniciar();
    ASSERT_TRUE(outra);
    EXPECT_TRUE(usuario.allConsumed());
    // The confirmation was sent once already, so this start must neither repeat it nor send an
    // undo.
    EXPECT_TRUE(diario(QStringLiteral("FinalizaFuncaoSiTefInterativo")).isEmpty());
    EXPECT_EQ(backups().size(), 1);

    // Deleting works again, so the third start can remove the file.
    TEFArquivos::DefinirFalhaApagar({});
    outra.reset();
    standin.limparDiario();
    std::shared_ptr<TSITEF> depois = iniciar();   // nothing is shown: no "Transação não efetuada"
    ASSERT_TRUE(depois);
    EXPECT_TRUE(diario(QStringLiteral("FinalizaFuncaoSiTefInterativo")).isEmpty());
    EXPECT_TRUE(backups().isEmpty());
    // One message came from the confirmation and one from the second start; the third start added
    // none.
    EXPECT_EQ(usuario.messages().size(), 2);
}
