/*
 * Checks the TFxTEFD component itself, with a test manager that records its calls: what it demands
 * before it starts, how it reads the register's answers, what becomes of pending responses, and
 * how it times messages and blocks input. A test swaps an event or sets an answer of the fixture,
 * calls the component, and compares the manager's calls, the messages and their times. Most of the
 * error checks compare the text as well as the type.
 */
#include "GerenciadorTeste.h"
#include "core/DeviceWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

class TEFComponenteTest : public TEFFixture {};

// OnAguardaResp is asked for when a manager is switched on, the other events even with gpNenhum.
// The backup folder is created with its parents if missing, refused if that fails, and given a
// default if empty.
TEST_F(TEFComponenteTest, InitialisationNeedsTheEventsAndABackupFolder)
{
    tef.OnAguardaResp = nullptr;
    try {
        tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
        FAIL() << "no error";
    } catch (const EFxTEFDErro &e) {
        EXPECT_EQ(e.message(), "Evento \"OnAguardaResp\" não programado");
    }
    tef.Inicializar(TFxTEFDTipo::gpNenhum);   // no manager is on yet: nothing asks for that event
    EXPECT_FALSE(tef.Inicializado());

    // Takes one event away, expects start-up to name it, and puts it back. The parameter is
    // generic because the events have different types.
    const auto semEvento = [this](const char *nome, auto &evento) {
        SCOPED_TRACE(nome);
        auto guardado = evento;
        evento = nullptr;
        try {
            tef.Inicializar(TFxTEFDTipo::gpNenhum);
            // ADD_FAILURE goes on to the line that restores the event; FAIL would leave the lambda
            // with the event still empty.
            ADD_FAILURE() << "no error";
        } catch (const EFxTEFDErro &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Evento \"%1\" não programado").arg(QLatin1String(nome)));
        }
        evento = guardado;
    };
    semEvento("OnExibeMsg", tef.OnExibeMsg);
    semEvento("OnComandaECF", tef.OnComandaECF);
    semEvento("OnComandaECFAbreVinculado", tef.OnComandaECFAbreVinculado);
    semEvento("OnComandaECFImprimeVia", tef.OnComandaECFImprimeVia);
    semEvento("OnInfoECF", tef.OnInfoECF);

    tef.OnAguardaResp = [](const QString &, int, bool &) {};
    tef.PathBackup = home.file(QStringLiteral("a/b/TEF"));
    tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
    EXPECT_TRUE(QDir(tef.PathBackup).exists());
    EXPECT_TRUE(tef.Inicializado(TFxTEFDTipo::gpCliSiTef));
    EXPECT_TRUE(gerenciador->Habilitado);

    // An ordinary file named "arquivo" stands where a folder is needed, so "arquivo/TEF" cannot be
    // created.
    QFile ocupado(home.file(QStringLiteral("arquivo")));
    ASSERT_TRUE(ocupado.open(QIODevice::WriteOnly));
    ocupado.close();
    tef.PathBackup = home.file(QStringLiteral("arquivo/TEF"));
    try {
        tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
        FAIL() << "no error";
    } catch (const EFxTEFDErro &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Diretório de Backup não existente:\r\n") + tef.PathBackup);
    }

    tef.PathBackup.clear();   // the data folder's TEF
    tef.Inicializar(TFxTEFDTipo::gpCliSiTef);
    EXPECT_EQ(tef.PathBackup, home.file(QStringLiteral("TEF")));
}

// EstadoECF takes the first letter in upper case: "n" gives N and "Livre" gives L. An empty answer
// is asked again, at most ten questions in all, so a silent register cannot hold the caller for
// ever. An unknown letter raises the long text.
TEST_F(TEFComponenteTest, RegisterStateAnswers)
{
    const QString estadoLongo = QStringLiteral(
        "Retorno de \"OnInfoEcf( ineEstadoECF, Retorno )\" deve ser:\r\n\"L\" = Livre\r\n\"V\" = Venda de Itens\r\n"
        "\"P\" - Pagamento (ou SubTotal efetuado)\r\n\"C\" ou \"R\" - CDC ou Cupom Vinculado\r\n"
        "\"G\" ou \"R\" - Relatório Gerencial\r\n\"N\" - Recebimento Não Fiscal\r\n\"O\" - Outro");
    QStringList respostas;
    int perguntas = 0;
    tef.OnInfoECF = [&](TFxTEFDInfoECF, QString &r) {
        ++perguntas;
        r = respostas.isEmpty() ? QString() : respostas.takeFirst();
    };
    struct Caso {
        const char *nome;
        QStringList respostas;
        QChar estado;   // 0: the long state message
    } casos[] = {
        {"lower case", {"n"}, QLatin1Char('N')},
        {"empty, then an answer", {"", "Livre"}, QLatin1Char('L')},
        {"unknown", {"x"}, QChar()},
        {"never an answer", {}, QChar()},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        respostas = c.respostas;
        perguntas = 0;
        try {
            EXPECT_EQ(tef.EstadoECF(), c.estado);
        } catch (const EFxTEFDECF &e) {
            EXPECT_TRUE(c.estado.isNull());
            EXPECT_EQ(e.message(), estadoLongo);
        }
        EXPECT_LE(perguntas, 10);
    }

    // A handler that raises: "continue?" Yes asks again, No raises its text.
    int falhas = 1;
    tef.OnInfoECF = [&](TFxTEFDInfoECF, QString &r) {
        // With falhas at 1 the first question raises and leaves it at 0, so the second one is
        // answered.
        if (falhas-- > 0) throw EFxTEFDErro(QStringLiteral("porta fechada"));
        r = QStringLiteral("V");
    };
    respostaMsg = 6;
    EXPECT_EQ(tef.EstadoECF(), QLatin1Char('V'));
    EXPECT_EQ(mensagens, QStringList({"1|Impressora não responde.\r\nDeseja continuar ?"}));
    falhas = 1;
    respostaMsg = 7;
    try {
        tef.EstadoECF();
        FAIL() << "no error";
    } catch (const EFxTEFDECF &e) {
        // The handler's text arrives unchanged, but as an EFxTEFDECF, although the handler raised
        // an EFxTEFDErro.
        EXPECT_EQ(e.message(), "porta fechada");
    }
}

TEST_F(TEFComponenteTest, RegisterCommandResults)
{
    struct Caso {
        int retorno;
        const char *erro;
    } casos[] = {
        {1, ""},
        {0, "Erro ao executar Operação: [opeAbreGerencial]"},
        {-1, "Operação [opeAbreGerencial] não tratada em \"OnComandaECF\""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.retorno);
        // For -1 the event leaves the result as it came in, so the value the component starts with
        // is what tells an untreated operation from one that failed with 0.
        tef.OnComandaECF = [&](TFxTEFDOperacaoECF, TFxTEFDResp &, int &) {};
        if (c.retorno >= 0) tef.OnComandaECF = [&](TFxTEFDOperacaoECF, TFxTEFDResp &, int &r) { r = c.retorno; };
        try {
            EXPECT_EQ(tef.ComandarECF(TFxTEFDOperacaoECF::opeAbreGerencial), c.retorno);
        } catch (const EFxTEFDECF &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.erro));
        }
    }
    retornoImpressao = -1;
    try {
        tef.ECFImprimeVia(TFxTEFDTipoRelatorio::trGerencial, 1, {QStringLiteral("x")});
        FAIL() << "no error";
    } catch (const EFxTEFDECF &e) {
        EXPECT_EQ(e.message(), "\"OnComandaECFImprimeVia\" não tratado");
    }
}

// Settings that differ from the current ones are refused while responses are pending. Confirming
// then goes through the list in order; one failed try costs one more call, so three responses make
// four calls, and a second round on the empty list adds none.
TEST_F(TEFComponenteTest, PendingResponsesAreConfirmedOnceAndTheListEmptied)
{
    for (const char *nsu : {"1", "2", "3"}) {
        auto r = std::make_unique<TFxTEFDRespCliSiTef>();
        r->NSU = QString::fromLatin1(nsu);
        r->DocumentoVinculado = QStringLiteral("D");
        tef.RespostasPendentes().Add(std::move(r));
    }
    EXPECT_THROW(tef.SetMultiplosCartoes(true), EFxTEFDErro);
    tef.SetMultiplosCartoes(false);   // its current value: nothing to refuse
    try {
        tef.SetAutoFinalizarCupom(false);
        FAIL() << "no error";
    } catch (const EFxTEFDErro &e) {
        EXPECT_EQ(e.message(), "Existem Respostas Pendentes. Não é possível alterar \"AutoFinalizarCupom\"");
    }

    gerenciador->falharCNF = 1;   // the first try of the first one fails: it is tried again, not skipped
    tef.ConfirmarTransacoesPendentes(true);
    EXPECT_EQ(gerenciador->chamadas, QStringList({"CNF 1 D", "CNF 1 D", "CNF 2 D", "CNF 3 D"}));
    EXPECT_EQ(tef.RespostasPendentes().Count(), 0);
    tef.ConfirmarTransacoesPendentes(true);
    EXPECT_EQ(gerenciador->chamadas.size(), 4);
    EXPECT_TRUE(mensagens.isEmpty());
}

// The confirmation and the file are handled apart: the response leaves the list once confirmed,
// even though the hook makes every deletion fail, and the operator gets a notice in place of a
// retry.
TEST_F(TEFComponenteTest, APendingFileThatCannotBeDeletedDoesNotHoldTheCounter)
{
    auto r = std::make_unique<TFxTEFDRespCliSiTef>();
    r->NSU = QStringLiteral("999");
    const QString arquivo = backup(1, QStringLiteral("999"), QStringLiteral("1"));
    r->SetArqBackup(arquivo);
    tef.RespostasPendentes().Add(std::move(r));
    TEFArquivos::DefinirFalhaApagar([](const QString &) { return true; });
    tef.ConfirmarTransacoesPendentes(true);
    // The text ends in a space because this response has no DocumentoVinculado.
    EXPECT_EQ(gerenciador->chamadas, QStringList({"CNF 999 "}));   // confirmed once, not per attempt
    EXPECT_EQ(tef.RespostasPendentes().Count(), 0);
    EXPECT_TRUE(QFile::exists(arquivo));
    // The confirmation went out and is in the file: only the file stays.
    EXPECT_EQ(mensagens, QStringList({"0|A transação TEF NSU: 999 foi confirmada, mas o arquivo " + arquivo +
                                      " não pôde ser apagado; ele será removido na próxima inicialização do TEF."}));
}

// The first message is timed from 10:00:00. At 10:00:02 a message for the customer's side appears
// at once, but the next one for the operator waits until 10:00:05, so the minimum is five seconds
// counted from the first message and not from the new one.
TEST_F(TEFComponenteTest, TimedMessageKeepsItsMinimumTime)
{
    tef.DoExibeMsg(TFxTEFDOperacaoMensagem::opmExibirMsgOperador, QStringLiteral("PASSE O CARTÃO"), true);
    relogio.advance(2000);
    tef.DoExibeMsg(TFxTEFDOperacaoMensagem::opmExibirMsgCliente, QStringLiteral("outro lado"));   // not held up
    EXPECT_EQ(momentos.last(), QDateTime(QDate(2026, 12, 16), QTime(10, 0, 2)));
    bool durante = false;
    tef.OnAguardaResp = [&](const QString &arquivo, int, bool &) {
        if (arquivo == QLatin1String("TempoMinimoMensagemFinal")) durante = DeviceWait::active();
    };
    tef.DoExibeMsg(TFxTEFDOperacaoMensagem::opmExibirMsgOperador, QStringLiteral("APROVADA"));
    EXPECT_EQ(momentos.last(), QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5)));
    EXPECT_TRUE(durante);
    // The second operator message was not a timed one, so no start time may be left to hold up the
    // next.
    EXPECT_FALSE(tef.TempoInicialMensagemOperador.isValid());
}

// Sends real key and mouse events to a shown window, so what is tested is what reaches the widgets
// and not just the flag.
TEST_F(TEFComponenteTest, BlockingInputLetsOnlyTheCancelButtonAndMessageBoxesThrough)
{
    QWidget janela;
    auto *campo = new QLineEdit(&janela);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), &janela);
    auto *outro = new QPushButton(QStringLiteral("Outro"), &janela);
    auto *layout = new QVBoxLayout(&janela);
    layout->addWidget(campo);
    layout->addWidget(cancelar);
    layout->addWidget(outro);
    janela.show();
    int cancelados = 0, outros = 0;
    QObject::connect(cancelar, &QPushButton::clicked, [&] { ++cancelados; });
    QObject::connect(outro, &QPushButton::clicked, [&] { ++outros; });
    // The component lets clicks on this one button through a block, so that the operator can still
    // cancel.
    tef.BotaoCancelar = cancelar;

    tef.BloquearMouseTeclado(true);
    EXPECT_TRUE(tef.TecladoBloqueado());
    QTest::keyClicks(campo, QStringLiteral("abc"));
    QTest::mouseClick(outro, Qt::LeftButton);
    QTest::mouseClick(cancelar, Qt::LeftButton);
    EXPECT_EQ(campo->text(), "");
    EXPECT_EQ(outros, 0);
    EXPECT_EQ(cancelados, 1);

    // Keys queued while blocked are dropped on release.
    QCoreApplication::postEvent(campo, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    tef.BloquearMouseTeclado(false);
    // A posted event is delivered here, after the release. Had the queued x survived, the field
    // would read "xok" and not "ok".
    QCoreApplication::processEvents();
    QTest::keyClicks(campo, QStringLiteral("ok"));
    QTest::mouseClick(outro, Qt::LeftButton);
    EXPECT_EQ(campo->text(), "ok");
    EXPECT_EQ(outros, 1);

    // A message box during a block gets the input; the block comes back after it.
    tef.BloquearMouseTeclado(true);
    // Starts as true, so the check below also fails if the event is not raised.
    bool bloqueadoNaCaixa = true;
    tef.OnExibeMsg = [&](TFxTEFDOperacaoMensagem, const QString &, int &r) {
        bloqueadoNaCaixa = tef.TecladoBloqueado();
        r = 6;
    };
    EXPECT_EQ(tef.DoExibeMsg(TFxTEFDOperacaoMensagem::opmYesNo, QStringLiteral("?")), 6);
    EXPECT_FALSE(bloqueadoNaCaixa);
    EXPECT_TRUE(tef.TecladoBloqueado());
    tef.BloquearMouseTeclado(false);
}
