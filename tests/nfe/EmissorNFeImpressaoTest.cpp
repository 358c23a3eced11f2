// What the emitter shows the user: the DANFE on the printer the station names (through recording
// DANFE components registered as the program registers the real ones), the external DANFE program
// started with one argument, the note mailed with its DANFE to the SMTP stand-in over STARTTLS,
// and the status window following the NF-e component.
#include "EmissorNFeTeste.h"
#include "DFeTestSupport.h"
#include "NotasFixture.h"
#include "SmtpStandin.h"
#include "StandinClient.h"
#include "core/DataModule.h"
#include "core/Mensagens.h"
#include "core/SecretStore.h"
#include "mail/FxMail.h"
#include "nfe/FxNFe.h"
#include "printers/MiniImpressora.h"
#include "ui/FrmStatus.h"
#include <QApplication>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <thread>

using namespace emissorteste;

namespace {

class EmissorImpressaoTest : public EmissorFixture {
protected:
    // The base fixture has to be ready first, since relogio and the other helpers used here belong
    // to it. pedidos() is shared by the tests, so prints recorded earlier are dropped before a
    // test compares the list.
    void SetUp() override
    {
        EmissorFixture::SetUp();
        pedidos().clear();
        relogio.set(notasteste::kAgora);
    }
    TMiniImpressora &mini() { return TConfigIni::GetInstance().MiniImpressora(); }
    // Every call goes through obter(), which configures the shared component again and makes the
    // emitter forget the files it had read. A note must therefore be read after the last call
    // here, not before it.
    TEmissorNFe &emissor(TTipoVendaXML tipo = TTipoVendaXML::toNFCe)
    {
        TEmissorNFe *e = obter(tipo);
        EXPECT_TRUE(e);
        return *e;
    }
    // The realistic note of the model as a file; `pasta` inside the data folder.
    QString nota(int modelo, const QString &pasta = QStringLiteral("tmp"))
    {
        fis::TNFe n;
        modelo == 65 ? notasteste::preencherNFCe(n) : notasteste::preencherNFe(n);
        const QString caminho = home.file(pasta) + QStringLiteral("/") + n.infNFe.ID.mid(3) + QStringLiteral("-nfe.xml");
        arquivo(caminho, notasteste::assinada(n));
        chave = n.infNFe.ID.mid(3);
        return caminho;
    }
    QString chave;
};

TEST_F(EmissorImpressaoTest, EachPrinterKindPicksItsDanfeAndPrinter)
{
    TStandinPrinterProcess impressora(TestEnv::binaryDir() + QStringLiteral("/tools/receipt_printer_standin/receipt_printer_standin"),
                                      QStringLiteral("epson"));
    ASSERT_TRUE(impressora.started()) << impressora.erro().toStdString();
    arquivo(home.file("Imagens/logoMini.bmp"), "BM");
    const QString nfce = nota(65);
    struct Caso {
        const char *nome;
        int fabricante;
        QStringList esperado;
    };
    // esperado is what reaches the recording components. The first two kinds expect an empty list:
    // the print is skipped without a message. The spooler kinds take the report with the printer's
    // name and logo, the ESC/POS kinds the text component with four lines.
    const QList<Caso> casos = {
        {"no receipt printer", impNenhuma, {}},
        {"printer of its own library", impDarumaDLL, {}},
        {"spooler", impSpooler, {"relatorio Balcao logo=" + home.file("Imagens/logoMini.bmp")}},
        {"Elgin spooler", impElginSpooler, {"relatorio Balcao logo=" + home.file("Imagens/logoMini.bmp")}},
        {"Epson ESC/POS", impEpsonPOS, {"escpos linhas=4"}},
        {"Tanca ESC/POS", impTancaPOS, {"escpos linhas=4"}},
    };
    mini().SetImpressora(QStringLiteral("Balcao"));
    mini().SetPorta(impressora.porta());
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        mini().SetFabricante(c.fabricante);
        // The kind of printer is set before this call and the note is read after it. With the note
        // read first, configuring would forget it and Imprimir() would ask for a file.
        TEmissorNFe &e = emissor();
        ASSERT_FALSE(e.LerArquivoXML(nfce).HasError);
        pedidos().clear();
        TScriptedUser usuario;   // nothing may be asked
        e.Imprimir();
        EXPECT_EQ(pedidos(), c.esperado);
        // The ESC/POS component is shared and outlives the print, so it must not be left holding
        // the printer of a finished call. The cast to a reference throws if the registered
        // component is not the recording one.
        EXPECT_EQ(dynamic_cast<TESCPOSGravador &>(*TEmissorNFe::DANFeESCPOS()).PosPrinter, nullptr);
    }
    impressora.sync();
    QStringList linhas;
    for (const QJsonObject &l : impressora.events(QStringLiteral("line")))
        if (l.value("text").toString().contains("DANFE")) linhas << l.value("text").toString().trimmed();
    // Six kinds were tried with the same port, but two lines are expected: one from the Epson case
    // and one from the Tanca case. A third would mean that a spooler or disabled kind had also
    // written to the port.
    EXPECT_EQ(linhas, QStringList({"DANFE NFC-e " + chave, "DANFE NFC-e " + chave}));

    // An NF-e goes to the A4 report with the printer's logo whatever the receipt printer.
    arquivo(home.file("Imagens/logoprn.bmp"), "BM");
    // The loop ended on the Tanca kind and nothing resets it, so an A4 print here shows that the
    // model of the note outweighs the receipt printer. nota(55) below also replaces chave, which
    // is why the receipt lines were compared before.
    TEmissorNFe &e = emissor(TTipoVendaXML::toNFe);
    ASSERT_FALSE(e.LerArquivoXML(nota(55)).HasError);
    pedidos().clear();
    e.Imprimir();
    EXPECT_EQ(pedidos(), QStringList({"A4 " + chave + " logo=" + home.file("Imagens/logoprn.bmp")}));
    // Without logos loaded there is none.
    e.bCarregarLogo = false;
    pedidos().clear();
    e.Imprimir();
    EXPECT_EQ(pedidos(), QStringList({"A4 " + chave + " logo="}));
    // Later calls of obter() hand out this same object, so the flag is put back.
    e.bCarregarLogo = true;
}

// The blocks share one emitter and depend on their order. The first two leave no note loaded, so
// the picker opens each time; the third leaves the NFC-e remembered, and the fourth prints it
// without asking, so its only message is the printer's.
TEST_F(EmissorImpressaoTest, MissingDocumentsAreAskedForAndFailuresShownNeverRaised)
{
    mini().SetFabricante(impSpooler);
    mini().SetImpressora(QStringLiteral("Balcao"));
    TEmissorNFe &e = emissor();
    const QString nfce = nota(65);
    const QString quebrado = home.file("quebrado-nfe.xml");
    // infNFe is opened and never closed, so the file exists but is not well-formed XML.
    arquivo(quebrado, "<nfeProc><NFe><infNFe Id=\"x\"></NFe>");
    const QString aviso = QStringLiteral("O arquivo XML não foi encontrado.\rPor favor localize o arquivo manualmente.");
    {
        SCOPED_TRACE("no note, the picker cancelled");
        TScriptedUser usuario;
        // The script is an ordered list: first the warning, then the picker. An empty file name
        // plays the operator cancelling the picker.
        usuario.expectMessage(aviso).expectFile(TScriptedUser::OpenFile, QString());
        e.Imprimir();
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_TRUE(pedidos().isEmpty());
        ASSERT_EQ(usuario.seen().size(), 2);
        EXPECT_EQ(usuario.seen()[0].caption, "DANFE");
        EXPECT_EQ(usuario.seen()[0].flags, 64);
        EXPECT_EQ(usuario.seen()[1].text, "Selecione a NFE");
        // The filter is a chain of description and mask pairs separated by bars. There are three
        // pairs, from the note's own suffix to any file, so a note saved under another name can
        // still be picked.
        EXPECT_EQ(TDM1::GetInstance().OpenDialog.Filter,
                  "Arquivos NFE (*-nfe.XML)|*-nfe.XML|Arquivos XML (*.XML)|*.XML|Todos os Arquivos (*.*)|*.*");
    }
    {
        SCOPED_TRACE("a broken file picked");
        TScriptedUser usuario;
        usuario.expectMessage(aviso).expectFile(TScriptedUser::OpenFile, quebrado).expectMessage("Arquivo não é válido.");
        e.Imprimir();
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_TRUE(pedidos().isEmpty());
    }
    {
        SCOPED_TRACE("the note picked, then its event not given");
        TScriptedUser usuario;
        // Printing a cancellation needs two files, the note and then its event. Giving up on the
        // second prints nothing, yet the note already picked stays remembered.
        usuario.expectMessage(aviso).expectFile(TScriptedUser::OpenFile, nfce).expectFile(TScriptedUser::OpenFile, QString());
        e.ImprimirCancelado();
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_EQ(usuario.seen().last().text, "Selecione o Evento");
        EXPECT_TRUE(pedidos().isEmpty());
        EXPECT_EQ(e.ArquivoNota(), nfce);
    }
    {
        SCOPED_TRACE("a printer that fails");
        mini().SetFabricante(impEpsonPOS);
        // Port 1 of the local machine normally has no listener, so the connection fails at once
        // without needing a real printer.
        mini().SetPorta(QStringLiteral("TCP:127.0.0.1:1"));
        TScriptedUser usuario;
        usuario.expectMessage("Erro ao imprimir, por favor verifique a impressora.");
        EXPECT_NO_THROW(e.Imprimir());
        EXPECT_TRUE(usuario.allConsumed());
        // value(0) gives an empty entry when no message was seen, so the check fails instead of
        // indexing past the end of the list.
        EXPECT_EQ(usuario.seen().value(0).caption, "NFe");
        EXPECT_EQ(usuario.seen().value(0).flags, 16);
        EXPECT_EQ(dynamic_cast<TESCPOSGravador &>(*TEmissorNFe::DANFeESCPOS()).PosPrinter, nullptr);
    }
}

TEST_F(EmissorImpressaoTest, TheExternalDanfeProgramGetsThePathAsOneArgument)
{
    const QString saida = home.file("unidanfe-args.txt");
    // The started program inherits the environment, which is how it learns where to write the
    // arguments it received.
    qputenv("MAVO_UNIDANFE_SAIDA", saida.toLocal8Bit());
    TConfigIni::GetInstance().NFE().SetUsarUniDANFE(true);
    TConfigIni::GetInstance().NFE().SetCaminhoUniDANFE(TestEnv::sourceDir() + QStringLiteral("/tools/unidanfe-standin/unidanfe"));
    // The program is run to its end here, so what it wrote can be read at once.
    int iniciados = 0;
    // The callback holds a reference to the local counter, so it must be unregistered before the
    // test returns.
    TEmissorNFe::RegistrarIniciarPrograma([&](const QString &programa, const QStringList &argumentos) {
        ++iniciados;
        return QProcess::execute(programa, argumentos) == 0;
    });
    TEmissorNFe &e = emissor();
    // Right after a configuration no file is remembered: nothing starts.
    e.Imprimir();
    EXPECT_EQ(iniciados, 0);
    // Spaces and both kinds of quote would break a command line put together as text. Passed as
    // one list element, the path arrives whole.
    const QString nfce = nota(65, QStringLiteral("pasta com 'aspas' e \"duplas\""));
    ASSERT_FALSE(e.LerArquivoXML(nfce).HasError);
    TScriptedUser usuario;
    e.Imprimir();
    qunsetenv("MAVO_UNIDANFE_SAIDA");
    const QByteArray args = dfetest::lerArquivo(saida);
    // The first line is the number of arguments and the next the argument itself. A path split at
    // its spaces would give a count above 1.
    EXPECT_EQ(args, "1\n" + ("a=" + nfce).toUtf8() + "\n");
    EXPECT_EQ(iniciados, 1);
    EXPECT_TRUE(pedidos().isEmpty());
    TEmissorNFe::RegistrarIniciarPrograma(nullptr);
    TConfigIni::GetInstance().NFE().SetUsarUniDANFE(false);
}

TEST_F(EmissorImpressaoTest, MailChecksInOrderThenTheNoteAndItsDanfeOverStartTls)
{
    QTemporaryDir pasta;
    const QString cert = pasta.filePath("cert.pem"), key = pasta.filePath("key.pem");
    ASSERT_TRUE(TSmtpStandin::gerarCertificado(cert, key));
    TSmtpStandin sink(pasta.filePath("caixa"));
    ASSERT_TRUE(sink.setCertificado(cert, key));
    sink.setCredenciais("loja", "s3nha");
    ASSERT_TRUE(sink.iniciar());

    TEmissorNFe &e = emissor(TTipoVendaXML::toNFe);
    e.GetFxNFe().NotasFiscais().Clear();
    const QString nfe = nota(55);
    struct Caso {
        const char *nome;
        QString xml, email;
        QString mensagem;
    };
    // Before the server's data are set up.
    const QList<Caso> casos = {
        {"no note", QString(), "c@loja.test", "Informe a xml."},
        {"a note file that is not there", home.file("nada-nfe.xml"), "c@loja.test", "Arquivo não encontrado."},
        {"no address", nfe, QString(), "Informe o Email."},
        {"an address without at sign", nfe, "cliente.loja.test", "Email inválido."},
        {"no server data", nfe, "c@loja.test", "Dados do servidor de email inválido."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const TReturnBoolean r = e.EnviarEmail(c.xml, c.email);
        EXPECT_TRUE(r.HasError);
        EXPECT_FALSE(r.Value);
        EXPECT_EQ(r.Mensage, c.mensagem);
    }
    EXPECT_TRUE(sink.mensagens().isEmpty());

    config("Email", "ServidorSMTP", "127.0.0.1");
    config("Email", "PortaEmail", QString::number(sink.serverPort()));
    config("Email", "UsuarioEmail", "loja");
    config("Email", "SenhaEmail", ProtegerSegredo("s3nha", TEscopoSegredo::Loja));
    config("Email", "EmailRemetente", "nfe@loja.test");
    config("Email", "NomeRemetente", "Loja Mavo");
    TEmissorNFe &pronto = emissor(TTipoVendaXML::toNFe);
    TEmissorNFe::Mail()->ArquivoCA = cert;
    TEmissorNFe::Mail()->TimeOutMs = 10000;
    const TReturnBoolean r = pronto.EnviarEmail(nfe, "cliente@loja.test");
    EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value);
    ASSERT_EQ(sink.mensagens().size(), 1);
    const QString eml = sink.mensagens().at(0);
    TestEnv::keepDocument("nfe", "emissor-mail.eml", dfetest::lerArquivo(eml));
    EXPECT_TRUE(dfetest::lerArquivo(eml).contains("X-Standin-TLS: yes"));

    // Read back with Python's own mail parser.
    const QString pdf = pasta.filePath("anexo.pdf");
    // Run with -c, Python puts the mail's path in argv[1] and the target of the PDF in argv[2].
    // The script prints the subject, the plain body and one line per attachment, in that order.
    const QString script = QStringLiteral(
        "import email,sys\n"
        "from email import policy\n"
        "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
        "print(m['subject'])\n"
        "print(m.get_body(preferencelist=('plain',)).get_content().strip())\n"
        "for p in m.iter_attachments():\n"
        "  print(p.get_filename())\n"
        "  if p.get_filename().endswith('.pdf'): open(sys.argv[2],'wb').write(p.get_content())\n");
    const QByteArray lido = dfetest::saidaDe("python3", {"-c", script, eml, pdf});
    const QString numero = QString::number(pronto.GetFxNFe().NotasFiscais().GetItem(0).NFe().Ide.nNF);
    // The output ends with a line break, so splitting leaves an empty last piece; mid(0, 4) keeps
    // the subject, the body and the two file names.
    EXPECT_EQ(QString::fromUtf8(lido).split('\n').mid(0, 4),
              QStringList({"Mercadinho Mavo Ltda - Nota Fiscal NF: " + numero,
                           "Segue em anexo a nota fiscal eletrônica NF: " + numero + " Chave de Acesso: " + chave,
                           chave + "-nfe.xml", chave + "-nfe.pdf"}));
    // Finding the key in the extracted text shows that the attachment is a readable PDF of this
    // note and not just a file with the right name.
    EXPECT_TRUE(dfetest::saidaDe("pdftotext", {pdf, "-"}).contains(chave.toLatin1()));
}

TEST_F(EmissorImpressaoTest, StatusWindowFollowsTheComponentFromAnyThreadAndHoldsInput)
{
    TStatusDisplay tela;
    ProgressDisplay::install(&tela);
    TEmissorNFe &e = emissor();
    TFxNFe &fx = e.GetFxNFe();
    const QList<QPair<TStatusFxNFe, QString>> legendas = {
        {stNFeStatusServico, "Verificando Status do servico..."}, {stNFeRecepcao, "Enviando dados da NFe..."},
        {stNFeRetRecepcao, "Recebendo dados da NFe..."},         {stNFeConsulta, "Consultando NFe..."},
        {stNFeCancelamento, "Enviando cancelamento de NFe..."},  {stNFeInutilizacao, "Enviando pedido de Inutilização..."},
        {stNFeRecibo, "Consultando Recibo de Lote..."},          {stNFeCadastro, "Consultando Cadastro..."},
        {stNFeEmail, "Enviando Email..."},                        {stNFeCCe, "Enviando Carta de Correção..."},
        {stNFeEvento, "Enviando Evento..."},
    };
    for (const auto &l : legendas) {
        SCOPED_TRACE(l.second.toStdString());
        fx.SetStatus(l.first);
        // The window is fetched again for each status instead of being kept in a variable, since
        // it is gone once the component is idle.
        ASSERT_TRUE(tela.statusWindow());
        EXPECT_EQ(tela.statusWindow()->lblStatus()->text(), l.second);
        EXPECT_TRUE(tela.statusWindow()->isVisible());
    }
    // These statuses have no caption of their own in the list above. They come right after
    // stNFeEvento, so the label must still read as that one left it.
    for (TStatusFxNFe s : {stConsNFeDest, stDownloadNFe, stAdmCSCNFCe, stDistDFeInt, stEnvioWebService}) {
        fx.SetStatus(s);
        ASSERT_TRUE(tela.statusWindow());
        EXPECT_EQ(tela.statusWindow()->lblStatus()->text(), "Enviando Evento...");
    }
    // The operator's typing goes nowhere while the window shows.
    QLineEdit campo;
    campo.show();
    QKeyEvent tecla(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // sendEvent delivers at once, passing through the application's event filters, so the field
    // can be checked on the next line without running the event loop.
    QApplication::sendEvent(&campo, &tecla);
    EXPECT_EQ(campo.text(), "");
    fx.SetStatus(stIdle);
    EXPECT_EQ(tela.statusWindow(), nullptr);
    QApplication::sendEvent(&campo, &tecla);
    EXPECT_EQ(campo.text(), "a");

    // A change on an exchange's thread reaches the window on this one.
    std::thread([&fx] { fx.SetStatus(stNFeConsulta); }).join();
    EXPECT_EQ(tela.statusWindow(), nullptr);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tela.statusWindow());
    EXPECT_EQ(tela.statusWindow()->lblStatus()->text(), "Consultando NFe...");
    fx.SetStatus(stIdle);
    // The installed display is a local of this test, so it is removed before tela is destroyed.
    ProgressDisplay::install(nullptr);
}

} // namespace
