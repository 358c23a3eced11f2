// The SAT component against the stand-in device library (loaded from the build tree, a fresh
// state folder per test), against the stand-in Integrador, and its mail and extract links.
#include "CFeTestSupport.h"
#include "SmtpStandin.h"
#include "core/Clock.h"
#include "mail/MailSender.h"
#include "sat/FxSAT.h"
#include "sat/FxSATClass.h"
#include "sat/FxSATMFe.h"
#include "sat/Integrador.h"
#include "sat/SatExtrato.h"
#include "support/SatSimBiblioteca.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The device's date: its clock keeps São Paulo's legal time (UTC − 3) whatever zone the machine
// runs in, so from 21:00 there it is a day behind a machine in UTC.
QDate hojeNoDispositivo() { return QDateTime::currentDateTimeUtc().toOffsetFromUtc(-3 * 3600).date(); }

// Handed out by the component's handlers. Tests also search the log for this code to prove that it
// was masked.
const QString kCodigo = QStringLiteral("cod-ativ-1");
const QString kSignAC = QStringLiteral("c2lnbkFDIGRvIHRlc3Rl");

// A file that can't be opened reads as empty bytes, so a check that some text is absent needs a
// positive check on the same file beside it.
QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A component wired as the program wires it: its own session numbers, code and signature.
class FxSATBase : public ::testing::Test {
protected:
    TTestHome home;
    TFxSAT sat;
    // Incremented before use, so the first command runs as session 101 and proxima equals the
    // session of the latest command. A test that needs a certain number sets the one before it,
    // such as 76 to get 77.
    int proxima = 100;
    // The handler reads this at each request, so a test can change or clear the code in the middle
    // of a run.
    QString codigo = kCodigo;

    void SetUp() override
    {
        sat.OnGetNumeroSessao = [this](int &n) { n = ++proxima; };
        sat.OnGetcodigoDeAtivacao = [this](QString &c) { c = codigo; };
        sat.OnGetsignAC = [](QString &c) { c = kSignAC; };
        sat.ArqLOG = home.file("sat.log");
        sat.Config().ide_CNPJ = QStringLiteral("16716114000146");
        sat.Config().ide_numeroCaixa = 1;
        sat.Config().emit_CNPJ = QStringLiteral("11222333000181");
        sat.Config().emit_IE = QStringLiteral("111111111111");
        sat.Config().emit_indRatISSQN = irNao;
        sat.Config().PaginaDeCodigo = 0;
        // Turning UTF-8 on moves the code page from 0 to 65001, so this has to come after the line
        // above.
        sat.Config().SetEhUTF8(true);
    }
    QString log() const { return QString::fromUtf8(lerArquivo(home.file("sat.log"))); }
    // Restarts the component's CF-e, fills in the sample sale and returns its XML text. The sale
    // also stays loaded in the component, and the mail test calls this for that effect alone.
    QString venda()
    {
        sat.InicializaCFe();
        cfeteste::PreencherVenda(sat.CFe());
        return QString::fromUtf8(sat.CFe().GerarXML(true));
    }
};

// Adds the device library and its state folder to the base wiring. Through pasta a test scripts
// the device's misbehaviour with falhas and reads what the device wrote with ler.
class FxSATDispositivo : public FxSATBase {
protected:
    TSatSimPasta pasta;

    void SetUp() override
    {
        FxSATBase::SetUp();
        // Nothing is bound here: the library is loaded by Inicializar, so a test can still change
        // the path or the model before that call.
        sat.SetModelo(satDinamico_cdecl);
        sat.SetNomeDLL(QStringLiteral(SATSIM_LIB));
    }
    // Brings the device to the state the sale and query tests start from: initialised, activated
    // and with the signature linked. The CNPJ is given with punctuation, and the log check further
    // down expects it sent as the bare digits 11222333000181. The signature is linked to two CNPJs
    // joined without a separator, 14 + 14 = 28 digits.
    void ativar()
    {
        sat.Inicializar();
        sat.AtivarSAT(1, QStringLiteral("11.222.333/0001-81"), 35);
        ASSERT_EQ(sat.Resposta().codigoDeRetorno, 4000) << sat.RespostaComando().toStdString();
        sat.AssociarAssinatura(QStringLiteral("11222333000181") + sat.Config().ide_CNPJ, kSignAC);
        ASSERT_EQ(sat.Resposta().codigoDeRetorno, 13000) << sat.RespostaComando().toStdString();
    }
};

} // namespace

// Feeds raw replies straight to the decoder, with no device involved, one row for each shape of
// reply.
TEST(FxSATResposta, RepliesDecodeByTheFourDigitRule)
{
    // Field 2, counting from 0, decides the layout. In "123|06000|0000|Emitido com sucesso|0|SEFAZ
    // ok|..." it has four digits, so it is the error code, and the message, SEFAZ code and SEFAZ
    // message follow in fields 3, 4 and 5. In "9|10000| Resposta com Sucesso. |7| msg |a" it does
    // not, so these three move up to fields 2, 3 and 4 and are trimmed. With too few fields for
    // its layout, the whole reply becomes the message; codes that are not numbers decode to 0.
    struct Caso {
        const char *nome, *texto;
        int sessao, codigo, erro;
        const char *mensagem;
        int sefaz;
        const char *mensagemSefaz;
    } casos[] = {
        {"sale with error code", "123|06000|0000|Emitido com sucesso|0|SEFAZ ok|QkFTRTY0|x", 123, 6000, 0, "Emitido com sucesso", 0,
         "SEFAZ ok"},
        {"field 2 not four digits", "123|08001|palavra", 123, 8001, 0, "123|08001|palavra", 0, ""},
        {"no separator at all", "resposta solta", 0, 0, 0, "resposta solta", 0, ""},
        {"empty reply", "", 0, 0, 0, "", 0, ""},
        {"message at field 2", "9|10000| Resposta com Sucesso. |7| msg |a", 9, 10000, 0, "Resposta com Sucesso.", 7, "msg"},
        {"four digits but too few fields", "5|06001|1999|Rejeitado", 5, 6001, 1999, "5|06001|1999|Rejeitado", 0, ""},
        {"codes that are no numbers", "x|y|z|w|v", 0, 0, 0, "z", 0, "v"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TFxSATResposta r;
        // A leftover message must not survive decoding: the empty reply has to turn "resto" into
        // an empty text.
        r.mensagemRetorno = QStringLiteral("resto");
        r.SetRetornoStr(QString::fromUtf8(c.texto));
        EXPECT_EQ(r.numeroSessao, c.sessao);
        EXPECT_EQ(r.codigoDeRetorno, c.codigo);
        EXPECT_EQ(r.codigoDeErro, c.erro);
        EXPECT_EQ(r.mensagemRetorno, QString::fromUtf8(c.mensagem));
        EXPECT_EQ(r.codigoSEFAZ, c.sefaz);
        EXPECT_EQ(r.mensagemSEFAZ, QString::fromUtf8(c.mensagemSefaz));
        // The raw reply is kept exactly as received, including the blanks that were trimmed from
        // the decoded messages.
        EXPECT_EQ(r.RetornoStr(), QString::fromUtf8(c.texto));
    }
}

// Covers the rules that hold before any library is bound. One component serves the whole test and
// its model has to stay satNenhum, because the later steps expect the errors of a component
// without a model.
TEST(FxSATConfiguracao, LibraryNameCodePageAndOwnerRules)
{
    TFxSAT sat;
    const struct {
        const char *dado, *esperado;
    } nomes[] = {
        {"", "libsat.so"},
        {"  /opt/sat/  ", "/opt/sat/libsat.so"},
        {"/opt/sat/libfabricante.so", "/opt/sat/libfabricante.so"},
        {"  libfabricante.so ", "libfabricante.so"},
    };
    for (const auto &n : nomes) {
        SCOPED_TRACE(n.dado);
        // A throwaway name goes in first, so the empty row proves that an empty name restores the
        // default. Names are trimmed, and one that ends in a slash gets the default file name: "
        // /opt/sat/  " becomes "/opt/sat/libsat.so".
        sat.SetNomeDLL(QStringLiteral("x"));
        sat.SetNomeDLL(QString::fromUtf8(n.dado));
        EXPECT_EQ(sat.NomeDLL(), QString::fromUtf8(n.esperado));
    }

    TFxSATConfig &c = sat.Config();
    // Turning UTF-8 off leaves a page that isn't UTF-8 alone, so 1252 stays. Coming from 65001 it
    // gives 0 and not 1252, because the page used before is not remembered.
    c.PaginaDeCodigo = 1252;
    c.SetEhUTF8(false);
    EXPECT_EQ(c.PaginaDeCodigo, 1252);
    c.SetEhUTF8(true);
    EXPECT_EQ(c.PaginaDeCodigo, 65001);
    EXPECT_TRUE(c.EhUTF8());
    c.SetEhUTF8(false);
    EXPECT_EQ(c.PaginaDeCodigo, 0);

    try {
        TFxSATConfig semDono(nullptr);
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Dono de TFxSATConfig deve ser TFxSAT");
    }
    try {
        TFxSATDinamico_cdecl semDono(nullptr);
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Essa Classe deve ser instanciada por TFxSAT");
    }
    // Built beside the component without becoming its current model: the owner is enough for the
    // constructor, and the name is available without a library.
    EXPECT_EQ(TFxSATDinamico_cdecl(&sat).ModeloStr(), "Emulador_SAT_Dinamico_cdecl");
    EXPECT_EQ(TFxSATDinamico_stdcall(&sat).ModeloStr(), "Emulador_SAT_Dinamico");

    try {
        sat.Inicializar();
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Modelo de SAT não definido");
    }
    try {
        sat.SetModelo(mfe_Integrador_XML);
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Componente FxIntegrador não atribuido a FxSAT");
    }
    // The refused change must leave the model as it was, so the command below still meets a
    // component that was never initialised.
    EXPECT_EQ(sat.Modelo(), satNenhum);
    try {
        sat.ConsultarSAT();
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "FxSAT não foi inicializado corretamente");
    }
}

// Walks through the life cycle twice, once for each calling convention of the library model, with
// the same library file.
TEST_F(FxSATDispositivo, InicializarBindsTheLibraryAndReadsTheLayoutVersion)
{
    ativar();
    try {
        // The model is locked while the component is initialised; DesInicializar has to come
        // before the next SetModelo.
        sat.SetModelo(satDinamico_stdcall);
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Não é possível mudar o Modelo com o SAT Inicializado");
    }
    sat.DesInicializar();
    EXPECT_FALSE(sat.Inicializado());
    // SAT() returns the base type. The cast holds because SetUp chose a model of the dynamic
    // library kind.
    EXPECT_FALSE(static_cast<TFxSATDinamico &>(sat.SAT()).Carregada());

    // a new model starts unbound and binds again; with no version set it asks the device
    sat.SetModelo(satDinamico_stdcall);
    sat.Config().infCFe_versaoDadosEnt = 0;
    sat.Inicializar();
    EXPECT_TRUE(sat.Inicializado());
    // The layout version arrives in the status reply as the text "00.07" and is kept in the
    // configuration as the number 0.07.
    EXPECT_DOUBLE_EQ(sat.Config().infCFe_versaoDadosEnt, 0.07);
    EXPECT_EQ(sat.Status().VER_LAYOUT, "00.07");
    EXPECT_TRUE(log().contains("FxSAT.Inicializado"));
    EXPECT_TRUE(log().contains("FxSAT.DesInicializado"));
}

// Checks that a failed bind names the file or function at fault and leaves the component
// uninitialised.
TEST_F(FxSATDispositivo, MissingFileOrFunctionNamesTheCulprit)
{
    const QString semArquivo = home.file("nao-existe/libsat.so");
    // A name with a folder is checked on disk, so its error is about the file. A bare name is left
    // to the system's library search, so its failure shows up at the first function looked up,
    // AssociarAssinatura. The library in the middle row does load and fails just at TesteFimAFim.
    const struct {
        const char *nome;
        QString biblioteca, mensagem;
    } casos[] = {
        {"missing file in a folder", semArquivo, QStringLiteral("Arquivo não encontrado: ") + semArquivo},
        {"library without TesteFimAFim", QStringLiteral(SATSIM_SEM_TESTE_LIB),
         QStringLiteral("Erro ao carregar a função: TesteFimAFim na Biblioteca: ") + QStringLiteral(SATSIM_SEM_TESTE_LIB)},
        {"bare name nobody can find", QStringLiteral("libmavo-nenhum-sat.so"),
         QStringLiteral("Erro ao carregar a função: AssociarAssinatura na Biblioteca: libmavo-nenhum-sat.so")},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        sat.SetNomeDLL(c.biblioteca);
        try {
            sat.Inicializar();
            FAIL();
        } catch (const EFxSATErro &e) {
            EXPECT_EQ(e.message(), c.mensagem);
        }
        EXPECT_FALSE(sat.Inicializado());
        // Drops whatever the failed attempt had bound, so the next row starts from nothing. The
        // middle row needs this most, since its library loads before the bind fails.
        sat.SAT().UnLoadDLLFunctions();
    }
    EXPECT_EQ(pasta.ler("journal.txt"), QByteArray());   // nothing reached a device
}

// One activated device serves the whole test, so the order counts: the network is set before the
// status is read, a sale comes before its cancellation, and the log is judged at the end, when
// every command has left its record.
TEST_F(FxSATDispositivo, EveryOperationRoundTripsAndTheLogHidesTheSecrets)
{
    ativar();
    EXPECT_TRUE(sat.ConsultarSAT().contains("|08000|"));
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 8000);

    sat.ComunicarCertificadoICPBRASIL(QStringLiteral("MIIB-certificado"));
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 5000);
    EXPECT_EQ(pasta.ler("certificado.txt"), "MIIB-certificado");

    sat.Rede().tipoInter = fisrede::infWIFI;
    sat.Rede().SSID = QStringLiteral("loja");
    sat.Rede().seg = fisrede::segWPA2;
    sat.Rede().codigo = QStringLiteral("wifi-segredo");
    sat.Rede().tipoLan = fisrede::lanIPFIX;
    sat.Rede().lanIP = QStringLiteral("10.1.2.3");
    sat.Rede().proxy = 1;
    sat.Rede().proxy_ip = QStringLiteral("10.1.2.9");
    sat.Rede().proxy_porta = 3128;
    sat.Rede().proxy_user = QStringLiteral("caixa");
    sat.Rede().proxy_senha = QStringLiteral("proxy-segredo");
    sat.ConfigurarInterfaceDeRede();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 12000);
    // The device must receive both secrets in clear. The log checks at the end expect asterisks in
    // the same elements, so together they show that masking touches the log and not the data sent.
    EXPECT_TRUE(pasta.ler("rede.xml").contains("<codigo>wifi-segredo</codigo>"));
    EXPECT_TRUE(pasta.ler("rede.xml").contains("<proxy_senha>proxy-segredo</proxy_senha>"));

    sat.ConsultarStatusOperacional();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno, 10000);
    EXPECT_EQ(sat.Status().NSERIE, "900123456");
    EXPECT_EQ(sat.Status().STATUS_LAN, lanCONECTADO);
    EXPECT_EQ(sat.Status().NIVEL_BATERIA, batALTO);
    EXPECT_EQ(sat.Status().CERT_EMISSAO.date(), hojeNoDispositivo());
    EXPECT_EQ(sat.Status().CERT_VENCIMENTO.date(), hojeNoDispositivo().addYears(5));
    EXPECT_EQ(sat.Status().ESTADO_OPERACAO, opDESBLOQUEADO);
    // The status reply is also decoded into Rede(), not just into Status(), so the LAN fields must
    // still match what was configured above.
    EXPECT_EQ(sat.Rede().tipoLan, fisrede::lanIPFIX);
    EXPECT_EQ(sat.Rede().lanIP, "10.1.2.3");

    sat.EnviarDadosVenda(venda());
    ASSERT_EQ(sat.Resposta().codigoDeRetorno, 6000) << sat.RespostaComando().toStdString();
    // Copied now because the calls below load other documents. The key is held as 44 characters
    // without a prefix, while the cancellation refers to it as "CFe" followed by the key.
    const QString chave = sat.CFe().infCFe.ID;
    EXPECT_EQ(chave.size(), 44);
    EXPECT_EQ(sat.CFe().Dest.xNome, "Jose da Silva");

    // Takes no argument and cancels the sale still loaded in the component, so it has to follow
    // that sale.
    sat.CancelarUltimaVenda();
    ASSERT_EQ(sat.Resposta().codigoDeRetorno, 7000) << sat.RespostaComando().toStdString();
    EXPECT_EQ(sat.CFeCanc().infCFe.chCanc, "CFe" + chave);
    EXPECT_EQ(sat.CFeCanc().infCFe.ID.size(), 44);

    sat.TesteFimAFim(venda());
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 9000);
    EXPECT_EQ(sat.CFe().infCFe.ID.size(), 44);

    QStringList linhas;
    sat.ExtrairLogs(linhas);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 15000);
    EXPECT_TRUE(linhas.join('\n').contains("SAT ativado para o CNPJ 11222333000181"));
    QBuffer stream;
    // The old content makes the equality below prove that the stream is replaced, not appended to.
    // Field 5 of the reply carries the log in Base64, which is decoded before it is written.
    stream.setData("conteudo anterior que some");
    stream.open(QIODevice::ReadWrite);
    sat.ExtrairLogs(stream);
    EXPECT_EQ(stream.data(), QByteArray::fromBase64(sat.Resposta().RetornoLst.value(5).toLatin1()));
    sat.ExtrairLogs(home.file("device.log"));
    EXPECT_TRUE(lerArquivo(home.file("device.log")).contains("SAT ativado para o CNPJ 11222333000181, UF 35\r\n"));
    try {
        // QString() selects the overload that takes a file name. An empty name is refused with an
        // exception.
        sat.ExtrairLogs(QString());
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Nome para Arquivo de Log não especificado");
    }

    sat.AtualizarSoftwareSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 14000);
    sat.BloquearSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 16000);
    sat.DesbloquearSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 17000);

    // an empty current code sends the component's own; the new code goes as its confirmation too
    sat.TrocarCodigoDeAtivacao(QString(), 1, QStringLiteral("novo-cod-2"));
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 18000) << sat.RespostaComando().toStdString();
    // The component doesn't keep the new code for the program: the handler has to return it from
    // now on. The 16000 below shows that the device accepts it.
    codigo = QStringLiteral("novo-cod-2");
    sat.BloquearSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 16000);

    const QString l = log();
    // every record starts with its time stamp; the network XML is the one text that spans lines
    QString registros = l;
    // Cuts out the network command, whose XML spans lines, so that the rest can be split at CR LF
    // into one record per piece. The lazy match may cross line breaks but stops at the first
    // closing " )" followed by CR LF.
    registros.remove(QRegularExpression(QStringLiteral("ConfigurarInterfaceDeRede\\( .*? \\)\r\n"),
                                        QRegularExpression::DotMatchesEverythingOption));
    const QStringList linhasLog = registros.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Three two-digit date parts, the time, and then milliseconds as three digits after one more
    // colon.
    const QRegularExpression formato(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d\\d\\d - "));
    for (const QString &linha : linhasLog)
        EXPECT_TRUE(formato.match(linha).hasMatch()) << linha.toStdString();
    // The secrets must be absent as plain text. The checks for the masked records that follow show
    // that the commands were logged, so the absence doesn't come from an empty log.
    EXPECT_FALSE(l.contains(kCodigo));
    EXPECT_FALSE(l.contains("novo-cod-2"));
    EXPECT_FALSE(l.contains("wifi-segredo"));
    EXPECT_FALSE(l.contains("proxy-segredo"));
    EXPECT_TRUE(l.contains(" - Comando: TrocarCodigoDeAtivacao(********, 1, ******** )"));
    EXPECT_TRUE(l.contains(" - Comando: AtivarSAT( 1, 11222333000181, 35 )"));
    EXPECT_TRUE(l.contains("<codigo>********</codigo>"));
    EXPECT_TRUE(l.contains("<proxy_senha>********</proxy_senha>"));
    EXPECT_TRUE(l.contains("  Inicio do Envio\r\n"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("  Tempo de Processamento: \\d+\\.\\d\\d\\d segundos\r\n")).match(l).hasMatch());
    // Two commands ran after DesbloquearSAT, the code change and the last block, and each took one
    // number, so its session is proxima - 2. The single arg() fills both %1 places.
    EXPECT_TRUE(l.contains(QStringLiteral("NumeroSessao: %1 - Resposta:%1|17000|").arg(proxima - 2)));
}

// Drives the device through scripted faults and checks how much of each odd reply the component
// keeps, reports or recovers.
TEST_F(FxSATDispositivo, SessionChecksLostRepliesAndShortReplies)
{
    ativar();
    // another session in the reply: logged and accepted
    pasta.falhas("sessao_trocada 5\n");
    sat.ConsultarSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 8000);
    EXPECT_TRUE(log().contains(QStringLiteral("   ERRO: Sessao retornada pelo SAT [5], diferente da enviada [%1].").arg(proxima)));

    // a lost sale reply is empty (session 0: not flagged); the session query brings the sale back
    proxima = 76;
    pasta.falhas("perder_resposta\n");
    sat.EnviarDadosVenda(venda());
    EXPECT_EQ(sat.numeroSessao(), 77);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 0);
    EXPECT_TRUE(sat.RespostaComando().isEmpty());
    EXPECT_FALSE(log().contains("ERRO: Sessao retornada pelo SAT [0]"));
    // Emptying the CF-e shows that the key found afterwards was loaded by the session query and
    // was not left over from the sale.
    sat.CFe().Clear();
    sat.ConsultarNumeroSessao(77);
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 6000);
    EXPECT_EQ(sat.Resposta().numeroSessao, 77);
    EXPECT_EQ(sat.CFe().infCFe.ID.size(), 44);
    EXPECT_TRUE(log().contains("   Sessao [77] recuperada com sucesso"));
    // The query itself ran as session 78, while its reply carries 77, the session being recovered.
    // That difference is expected here and must not be logged as an error.
    EXPECT_FALSE(log().contains("diferente da enviada [78]"));

    // a 06000 reply without its CF-e fails plainly, keeping what was decoded
    pasta.falhas("sem_campo6\n");
    try {
        sat.EnviarDadosVenda(venda());
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Resposta do SAT incompleta (sessão %1, código 6000).").arg(proxima));
    }
    // The exception comes after decoding, so the caller can still see that the sale was accepted
    // with code 6000. The waiting state must be cleared too, or the next command would be refused
    // as busy.
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 6000);
    EXPECT_FALSE(sat.AguardandoResposta());

    // both status layouts put the later dates in place
    sat.ConsultarStatusOperacional();
    // Kept as the reference for the shorter layout. The 27-field reply has no LISTA_FINAL, so the
    // later fields sit at other positions, and reading them at fixed places would give wrong
    // dates. LISTA_FINAL must also come out empty instead of keeping the text of the previous
    // reply.
    const QDateTime dh28 = sat.Status().DH_CFe;
    EXPECT_TRUE(dh28.isValid());
    EXPECT_FALSE(sat.Status().LISTA_FINAL.isEmpty());
    pasta.falhas("status27\n");
    sat.ConsultarStatusOperacional();
    EXPECT_EQ(sat.Resposta().RetornoLst.size(), 27);
    EXPECT_EQ(sat.Status().DH_CFe, dh28);
    EXPECT_TRUE(sat.Status().LISTA_FINAL.isEmpty());
    EXPECT_EQ(sat.Status().CERT_VENCIMENTO.date(), hojeNoDispositivo().addYears(5));
}

// Events are still processed while a command waits for the device, so a timer or a click can reach
// the component in the middle of a call. The test proves that such a second command is turned away
// without disturbing the first.
TEST_F(FxSATDispositivo, ACommandFromATimerDuringASlowCallIsRefusedAsBusy)
{
    ativar();
    // The number the slow call is going to take. If proxima still equals it afterwards, the
    // refused command never asked for a number of its own.
    const int esperada = proxima + 1;
    QString recusa;
    QWidget janela;
    janela.show();
    bool fechou = true;
    // Queued with no delay, but it can't run until events are processed, which happens inside the
    // slow ConsultarSAT below. The exception is caught within the lambda because Qt doesn't
    // support exceptions that leave an event handler.
    QTimer::singleShot(0, [&] {
        fechou = janela.close();
        try {
            sat.ConsultarSAT();
        } catch (const EFxSATErro &e) {
            recusa = e.message();
        }
    });
    pasta.falhas("atraso 300\n");
    const QString r = sat.ConsultarSAT();
    EXPECT_EQ(recusa, QStringLiteral("SAT ocupado!\r\nAguardando resposta da sessão %1").arg(esperada));
    // Closing a window is refused as well while the command waits. The last line shows that the
    // same window closes normally once the reply is in.
    EXPECT_FALSE(fechou);
    EXPECT_TRUE(janela.isVisible());
    // the refused command touched nothing of the one waiting
    EXPECT_EQ(sat.numeroSessao(), esperada);
    EXPECT_EQ(proxima, esperada);
    EXPECT_TRUE(r.startsWith(QString::number(esperada) + "|08000|")) << r.toStdString();
    EXPECT_TRUE(janela.close());
}

// Component and extract point at each other. The test checks that both pointers stay in step
// whichever side makes the link, replaces it or is destroyed first.
TEST(FxSATExtratoLink, LinkedBothWaysAndUnlinkedByEitherSide)
{
    // Records each print request with the key it would print. A null cfe stands for the document
    // loaded in the component, reached through the back link.
    struct TExtratoGravador : TFxSATExtratoESCPOS {
        QStringList chamadas;
        void ImprimirExtrato(fiscfe::TCFe *cfe) override
        {
            chamadas << QStringLiteral("extrato ") + (cfe ? cfe->infCFe.ID : FxSAT()->CFe().infCFe.ID);
        }
        void ImprimirExtratoCancelamento(fiscfe::TCFe *, fiscfecanc::TCFeCanc *) override
        {
            chamadas << QStringLiteral("cancelamento ") + FxSAT()->CFeCanc().infCFe.ID;
        }
        void setCasasQuantidade(int, const QString &) override {}
        void setCasasValorUnitario(int, const QString &) override {}
    };
    TFxSAT sat;
    const struct {
        const char *nome;
        std::function<void()> acao;
        const char *mensagem;
    } falhas[] = {
        {"no extract", [&] { sat.ImprimirExtrato(); }, "Nenhum componente \"FxSATExtrato\" associado"},
    };
    for (const auto &f : falhas) {
        SCOPED_TRACE(f.nome);
        try {
            f.acao();
            FAIL();
        } catch (const EFxSATErro &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(f.mensagem));
        }
    }
    // Held by a smart pointer so that it can be destroyed in the middle of the test, while b lives
    // until the end.
    auto a = std::make_unique<TExtratoGravador>();
    TExtratoGravador b;
    sat.SetExtrato(a.get());
    EXPECT_EQ(a->FxSAT(), &sat);
    // The link is now made from the extract's side. The component holds a single extract, so b
    // displaces a, and a's back link must become null.
    b.SetFxSAT(&sat);
    EXPECT_EQ(sat.Extrato(), &b);
    EXPECT_EQ(a->FxSAT(), nullptr);
    // These rows need an extract already linked; without one, the message would be the one about
    // the missing extract checked above.
    const struct {
        const char *nome;
        std::function<void()> acao;
        const char *mensagem;
    } vazios[] = {
        {"no CF-e loaded", [&] { sat.ImprimirExtrato(); }, "Nenhum CFe carregado na memória"},
        {"no cancellation loaded", [&] { sat.ImprimirExtratoCancelamento(); }, "Nenhum CFeCanc ou CFe carregado na memória"},
    };
    for (const auto &f : vazios) {
        SCOPED_TRACE(f.nome);
        try {
            f.acao();
            FAIL();
        } catch (const EFxSATErro &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(f.mensagem));
        }
    }
    // A key alone makes the CF-e count as loaded, and that is enough for the cancellation extract
    // too. No cancellation exists yet, so its record ends after the blank: "cancelamento ".
    sat.CFe().infCFe.ID = QStringLiteral("35240111222333000181590009001234560000012345");
    sat.ImprimirExtrato();
    sat.ImprimirExtratoCancelamento();
    EXPECT_EQ(b.chamadas, (QStringList{"extrato 35240111222333000181590009001234560000012345", "cancelamento "}));
    a->SetFxSAT(&sat);
    EXPECT_EQ(b.FxSAT(), nullptr);
    // Destroying the linked extract must clear the component's pointer, or the component would
    // print through a dead object.
    a.reset();
    EXPECT_EQ(sat.Extrato(), nullptr);
    {
        TFxSAT outro;
        // The reverse case: outro is destroyed at the end of this block while b is linked to it,
        // and b must not keep its address.
        b.SetFxSAT(&outro);
    }
    EXPECT_EQ(b.FxSAT(), nullptr);
}

TEST_F(FxSATBase, MailSendsTheCFeXmlAsItsAttachment)
{
    // Its content doesn't matter: it serves as the extra attachment, and the message must show it
    // under the name of the copy.
    QFile::copy(TestEnv::sourceDir() + "/tools/satsim/README.md", home.file("anexo.txt"));
    try {
        sat.EnviarEmail(QStringLiteral("ana@mavo.test"), QStringLiteral("Cupom"));
        FAIL();
    } catch (const EFxSATErro &e) {
        EXPECT_EQ(e.message(), "Componente FxMail não associado");
    }

    TSmtpStandin servidor(home.file("caixa"));
    ASSERT_TRUE(servidor.iniciar());
    TMailConta conta;
    conta.servidor = QStringLiteral("127.0.0.1");
    conta.porta = servidor.serverPort();
    conta.nomeRemetente = QStringLiteral("Loja");
    conta.emailRemetente = QStringLiteral("loja@mavo.test");
    conta.tempoLimiteMs = 5000;
    // The component keeps a pointer to the account, so conta has to be alive while the mail is
    // sent.
    sat.MAIL = &conta;
    venda();
    // Set after venda(), which restarts the CF-e. The attachment's name is built from this key:
    // "AD", the 44 digits and ".xml".
    sat.CFe().infCFe.ID = QStringLiteral("35240111222333000181590009001234560000012345");
    sat.EnviarEmail(QStringLiteral("ana@mavo.test"), QStringLiteral("Cupom fiscal"), {home.file("anexo.txt")},
                    {QStringLiteral("copia@mavo.test")}, {QStringLiteral("<p>Segue o <b>cupom</b></p>")});
    ASSERT_EQ(servidor.mensagens().size(), 1);
    const QByteArray m = lerArquivo(servidor.mensagens().value(0));
    EXPECT_TRUE(m.contains("X-Envelope-To: <ana@mavo.test>")) << m.left(400).constData();
    EXPECT_TRUE(m.contains("<copia@mavo.test>"));
    EXPECT_TRUE(m.contains("Cc: copia@mavo.test\r\n"));
    EXPECT_TRUE(m.contains("filename=\"AD35240111222333000181590009001234560000012345.xml\""));
    EXPECT_TRUE(m.contains("filename=\"anexo.txt\""));
    // The bodies travel in Base64, so they are searched for in encoded form. Only HTML was given,
    // yet a plain version without the tags must be in the message as well.
    EXPECT_TRUE(m.contains(QByteArray("Segue o cupom").toBase64()));
    EXPECT_TRUE(m.contains(QByteArray("<p>Segue o <b>cupom</b></p>").toBase64()));
    // MIME breaks Base64 into lines of 76 characters, so a longer piece would not be found in one
    // run. These 76 characters cover the first 57 bytes of the XML.
    EXPECT_TRUE(m.contains(sat.CFe().XMLOriginal().toBase64().left(76)));
}

namespace {

// The MF-e model over the stand-in Integrador; the MF-e is the stand-in device of this folder.
class FxSATMFe : public FxSATBase {
protected:
    // A separate process for each test. It exchanges files with the component through the in and
    // out folders and keeps its journal in estado.
    QProcess sim;
    TFxIntegrador integ;
    int programa = 5000;   // the program's own Integrador numbering

    void SetUp() override
    {
        FxSATBase::SetUp();
        for (const char *p : {"in", "out", "estado"})
            QDir().mkpath(home.file(p));
        sim.start(QStringLiteral(INTEGRADOR_SIM),
                  {"--entrada", home.file("in"), "--saida", home.file("out"), "--estado", home.file("estado")});
        ASSERT_TRUE(sim.waitForReadyRead(30000));
        ASSERT_TRUE(sim.readAll().contains("pronto"));
        integ.SetPastaInput(home.file("in"));
        integ.SetPastaOutput(home.file("out"));
        integ.OnGetNumeroSessao = [this](int &n) { n = ++programa; };
        // The Integrador has to be linked before the model is chosen, because SetModelo refuses
        // mfe_Integrador_XML without one.
        sat.SetIntegrador(&integ);
        sat.SetModelo(mfe_Integrador_XML);
    }
    // Waits after the kill so that the process has ended before its QProcess object and the test's
    // folder go away.
    void TearDown() override
    {
        sim.kill();
        sim.waitForFinished(5000);
    }
    QByteArray journal() const { return lerArquivo(home.file("estado/journal-integrador.txt")); }
    // The envelope the SAT log recorded for a session.
    QString envelope(int sessao) const
    {
        // The lazy match ends at the first CR LF, which works because an envelope is logged on a
        // single line. A session that isn't in the log gives an empty text.
        const QRegularExpression re(QStringLiteral("Sessão: %1, Dados: (.*?)\r\n").arg(sessao));
        return re.match(log()).captured(1);
    }
};

} // namespace

// Follows the SAT commands through the Integrador and checks in the log and the journal that they
// carry the SAT session number, not a number from the program's own counter.
TEST_F(FxSATMFe, CommandsGoAsIntegradorEnvelopesOfTheSatSession)
{
    sat.Inicializar();
    sat.AtivarSAT(1, QStringLiteral("11222333000181"), 23);
    ASSERT_EQ(sat.Resposta().codigoDeRetorno, 4000) << sat.RespostaComando().toStdString();
    sat.AssociarAssinatura(QStringLiteral("1122233300018116716114000146"), kSignAC);
    ASSERT_EQ(sat.Resposta().codigoDeRetorno, 13000);

    sat.ConsultarSAT();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 8000);
    EXPECT_TRUE(journal().contains(QByteArray("|MF-e|ConsultarMFe|") + QByteArray::number(proxima)));
    // The list closes right after numeroSessao, which shows that this query sends no other
    // parameter.
    EXPECT_TRUE(envelope(proxima).contains("<Parametros><Parametro><Nome>numeroSessao</Nome><Valor>"
                                           + QString::number(proxima) + "</Valor></Parametro></Parametros>"));

    // an indented sale reaches the Integrador on one line, session 4711 throughout
    proxima = 4710;
    sat.CFe().IdentarXML = true;
    const QString dados = venda();
    // Confirms that the XML really is indented; otherwise the checks for a single line below would
    // prove nothing.
    ASSERT_TRUE(dados.contains("\n   <"));
    sat.EnviarDadosVenda(dados);
    ASSERT_EQ(sat.Resposta().codigoDeRetorno, 6000) << sat.RespostaComando().toStdString();
    EXPECT_TRUE(journal().contains("|MF-e|EnviarDadosVenda|4711"));
    const QString env = envelope(4711);
    EXPECT_TRUE(env.contains("<Identificador><Valor>4711</Valor></Identificador>")) << env.toStdString();
    const qsizetype pSessao = env.indexOf("<Nome>numeroSessao</Nome><Valor>4711</Valor>");
    const qsizetype pCodigo = env.indexOf("<Nome>codigoDeAtivacao</Nome><Valor>********</Valor>");
    const qsizetype pDados = env.indexOf("<Nome>dadosVenda</Nome><Valor><![CDATA[<?xml");
    const qsizetype pDoc = env.indexOf("<Nome>nrDocumento</Nome><Valor>4711</Valor>");
    // indexOf gives -1 for a missing text, so the chain that starts at pSessao >= 0 checks both
    // that all four parameters are present and that they come in this order.
    EXPECT_TRUE(pSessao >= 0 && pSessao < pCodigo && pCodigo < pDados && pDados < pDoc) << env.toStdString();
    EXPECT_FALSE(env.contains("> <"));
    EXPECT_FALSE(env.contains('\n'));
    EXPECT_FALSE(log().contains(kCodigo));
    const QString chave = sat.CFe().infCFe.ID;

    sat.CancelarUltimaVenda();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 7000) << sat.RespostaComando().toStdString();
    // The key of the sale is sent without a prefix. It was copied before the cancellation, so the
    // check doesn't depend on what is loaded now.
    EXPECT_TRUE(envelope(proxima).contains("<Nome>chave</Nome><Valor>" + chave + "</Valor>"));

    sat.ConfigurarInterfaceDeRede();
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 12000) << sat.RespostaComando().toStdString();
    EXPECT_TRUE(envelope(proxima).contains("</config>|||]]></Valor>"));

    // a VFP-e exchange while the MF-e model exists keeps the program's numbering
    EXPECT_EQ(integ.GerarNumeroSessao(), programa);
    EXPECT_NE(programa, proxima);

    // the emergency code goes as the current code (the device checks it under option 2)
    sat.TrocarCodigoDeAtivacao(QStringLiteral("emergencia01"), 2, QStringLiteral("novo-mfe-1"));
    EXPECT_EQ(sat.Resposta().codigoDeRetorno, 18000) << sat.RespostaComando().toStdString();
    EXPECT_TRUE(envelope(proxima).contains("<Nome>confNovoCodigo</Nome>"));
    EXPECT_FALSE(log().contains("novo-mfe-1"));

    // With an empty code, the parameter is left out of the envelope altogether instead of being
    // sent without a value.
    codigo.clear();
    sat.ConsultarStatusOperacional();
    EXPECT_FALSE(envelope(proxima).contains("codigoDeAtivacao"));

    // leaving the MF-e model gives the Integrador its own handlers back
    sat.DesInicializar();
    sat.SetModelo(satDinamico_cdecl);
    // Copied before the call, so antes + 1 shows that the handler from SetUp supplies the number
    // again. The fixture never set OnGravarLog, so giving the handlers back means that it ends up
    // empty.
    const int antes = programa;
    EXPECT_EQ(integ.GerarNumeroSessao(), antes + 1);
    EXPECT_FALSE(bool(integ.OnGravarLog));
}

TEST(FxSATMFeCompactacao, XmlGoesOnOneLineWithSingleBlanks)
{
    // Line breaks are removed, runs of blanks shrink to one, and a blank left between ">" and "<"
    // goes too. In the first row the indentation before <b> disappears and "x  y" becomes "x y",
    // so blanks inside a value are reduced as well. The last row has no tags around its blanks, so
    // one of them stays.
    const struct {
        const char *nome, *dado, *esperado;
    } casos[] = {
        {"line breaks and indentation", "<?xml version=\"1.0\"?>\r\n<a>\r\n   <b>x  y</b>\r  <c/>\n</a>\n",
         "<?xml version=\"1.0\"?><a><b>x y</b><c/></a>"},
        {"blank between elements", "<a> <b/> </a>", "<a><b/></a>"},
        {"only blanks", "   ", " "},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TFxSATMFe_integrador_XML::Compactar(c.dado), QByteArray(c.esperado));
    }
}
