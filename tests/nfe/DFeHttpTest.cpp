// The HTTPS transport of the facade against the stand-in tax authority and a small local server.
#include "DFeTestSupport.h"
#include "core/DeviceWait.h"
#include "support/TestEnv.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

using namespace dfetest;

namespace {

const QByteArray kNs = "http://www.portalfiscal.inf.br/nfe";

// Builds the service-status request sent by the tests that talk to the simulator. Its `cUF` 35 is
// SP, matching the SP address that url() returns.
QByteArray envelopeStatus()
{
    return simtest::envelope("NFeStatusServico4", "<consStatServ xmlns=\"" + kNs +
                                                      "\" versao=\"4.00\"><tpAmb>2</tpAmb><cUF>35</cUF>"
                                                      "<xServ>STATUS</xServ></consStatServ>");
}

// Holds the simulator process and the folder it shares with the test. A test calls iniciar()
// first, since url() needs a running process, then configures a TDFeSSL of its own and sends with
// status().
class DFeHttpTest : public ::testing::Test {
protected:
    // May be called again with another certificate. The new process is built before the old one is
    // destroyed, and the port may change, so url() has to be asked again afterwards.
    void iniciar(const QString &certServidor = "server")
    {
        sim = std::make_unique<simtest::Processo>(
            SEFAZ_SIM, QStringList{"--cert", pki(certServidor + ".pem"), "--key", pki(certServidor + ".key"),
                                   "--client-ca", pki("client-cas.pem"), "--state", dir.filePath("estado"),
                                   "--control", dir.filePath("controle.txt"), "--now", "2026-12-15T12:00:00-03:00",
                                   "--xsd", simtest::pastaSchemas()});
        // A failure here ends only this helper, not the calling test. `sim` is already set, so
        // url() still has an object to ask.
        ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    }
    // Replaces the whole control file while the simulator runs. An empty text withdraws the fault
    // set before.
    void controle(const QByteArray &texto) { gravarArquivo(dir.filePath("controle.txt"), texto); }
    QString url(const QString &host = "localhost") const
    {
        return QString("https://%1:%2/ws/SP/H/NFeStatusServico4").arg(host).arg(sim->porta());
    }
    // Sets the working base that the cases then spoil one piece at a time: a client certificate,
    // the OpenSSL transport and the authority that signed the server's certificate.
    void configurar(TDFeSSL &ssl, const QString &cliente = "client")
    {
        usarPfx(ssl, cliente);
        ssl.setSSLHttpLib(httpOpenSSL);
        ssl.setArquivoCAs(pki("ca.pem"));
    }
    QByteArray status(TDFeSSL &ssl, const QString &endereco = {})
    {
        const QByteArray req = envelopeStatus();
        // Kept before sending, so the request is on record even when Enviar throws; the response
        // is kept only after a success.
        TestEnv::keepDocument("nfe", "status-req.xml", req);
        const QByteArray resp = ssl.Enviar(req, endereco.isEmpty() ? url() : endereco,
                                           simtest::acao("NFeStatusServico4", "/nfeStatusServicoNF"));
        TestEnv::keepDocument("nfe", "status-resp.xml", resp);
        return resp;
    }

    // Declared before `sim`, so the process is destroyed first, while the folder with its state
    // and control files still exists.
    QTemporaryDir dir;
    std::unique_ptr<simtest::Processo> sim;
};

TEST_F(DFeHttpTest, StatusComCertificadoDoClienteResponde107)
{
    iniciar();
    TDFeSSL ssl;
    configurar(ssl);
    const QByteArray resp = status(ssl);
    EXPECT_EQ(simtest::campo(resp, "cStat"), "107");
    EXPECT_EQ(ssl.HTTPResultCode(), 200);
    EXPECT_EQ(ssl.InternalErrorCode(), 0);
    EXPECT_TRUE(ssl.CertificadoLido());   // loaded for the handshake
    // The exact TLS version the server speaks works; another is refused by the handshake.
    ssl.setSSLType(LT_TLSv1_2);
    EXPECT_EQ(simtest::campo(status(ssl), "cStat"), "107");
    // Asking for exactly TLS 1.3 must not fall back to 1.2, so this send has to fail although the
    // previous one on the same object worked.
    ssl.setSSLType(LT_TLSv1_3);
    EXPECT_TRUE(erroDe([&] { status(ssl); }).startsWith("Erro Interno: "));
}

// Each case spoils one piece of a working connection and checks the four lines of the error:
// internal code, HTTP code, address and reason.
TEST_F(DFeHttpTest, FalhasDaConexaoTrazemCodigosEMotivo)
{
    struct Caso {
        const char *nome, *certServidor;
        // Left empty where only the server's certificate differs, which is why it is tested before
        // being called.
        std::function<void(TDFeSSL &)> ajustar;
        QString erroHttp, motivo;   // second line, and the fourth, in the operator's words
    };
    // Shared by the cases in which the server's certificate is not accepted. Without a client
    // certificate it is the server that closes the connection, so that reason comes without this
    // prefix.
    const QString tls = "Falha na conexão segura (TLS) com o servidor; ";
    const Caso casos[] = {
        {"sem certificado do cliente", "server", [](TDFeSSL &s) { s.setUseCertificateHTTP(false); }, "Erro HTTP: 0",
         "O servidor fechou a conexão antes de responder"},
        {"servidor vencido", "server-expired", nullptr, "Erro HTTP: 0", tls + "O certificado do servidor está vencido"},
        {"outro host", "server-otherhost", nullptr, "Erro HTTP: 0", tls + "O certificado do servidor é de outro endereço"},
        {"raiz desconhecida", "server-untrusted", nullptr, "Erro HTTP: 0", tls + "O emissor do certificado do servidor é desconhecido; O certificado do servidor não é confiável"},
        {"sem a AC de teste", "server", [](TDFeSSL &s) { s.setArquivoCAs(""); }, "Erro HTTP: 0",
         tls + "O certificado do servidor é autoassinado e não é confiável"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        iniciar(c.certServidor);
        TDFeSSL ssl;
        configurar(ssl);
        // Runs after configurar(), because it undoes one of the settings made there.
        if (c.ajustar)
            c.ajustar(ssl);
        const QStringList linhas = erroDe([&] { status(ssl); }).split("\r\n");
        // Stops here on any other number of lines, as the checks below index all four.
        ASSERT_EQ(linhas.size(), 4) << linhas.join('|').toStdString();
        // No response arrived, so the HTTP code is 0 and only the internal code tells that
        // something failed.
        EXPECT_NE(linhas[0], "Erro Interno: 0");
        EXPECT_EQ(linhas[1], c.erroHttp);
        EXPECT_EQ(linhas[2], "URL: " + url());
        EXPECT_EQ(linhas[3], c.motivo);
        // the password never shows (the URL line is left out: its port may hold those digits)
        for (int i : {0, 1, 3})
            EXPECT_FALSE(linhas[i].contains("1234")) << linhas[i].toStdString();
    }
}

TEST_F(DFeHttpTest, Http500ComFaultLevantaErroInternoSemDevolverOCorpo)
{
    iniciar();
    controle("status fault=http500\n");
    TDFeSSL ssl;
    configurar(ssl);
    // A marker: if Enviar handed back the body of the fault instead of throwing, this text would
    // be overwritten.
    QByteArray resp = "nada";
    const QString erro = erroDe([&] { resp = status(ssl); });
    // The internal code is read after the send has failed, so the message and the facade must
    // agree on the same number.
    EXPECT_TRUE(erro.startsWith("Erro Interno: " + QString::number(ssl.InternalErrorCode()) + "\r\nErro HTTP: 500\r\nURL: "))
        << erro.toStdString();
    // The fourth line tells the kind of failure in the operator's words.
    EXPECT_EQ(erro.split("\r\n").value(3), "O servidor respondeu HTTP 500");
    EXPECT_NE(ssl.InternalErrorCode(), 0);
    EXPECT_EQ(resp, "nada");
}

TEST_F(DFeHttpTest, RespostaParadaFalhaNoTempoLimiteSemCongelarAJanela)
{
    iniciar();
    controle("status fault=silent\n");
    TDFeSSL ssl;
    configurar(ssl);
    ssl.setTimeOut(400);
    // Loaded beforehand so that the time for reading the certificate does not enter the
    // measurement below.
    ssl.CarregarCertificado();
    int batidas = 0;
    QString reentrada;
    QTimer relogio;
    // The timer can only fire during the send if Enviar processes events while it waits, so the
    // count shows that a window would stay alive.
    QObject::connect(&relogio, &QTimer::timeout, [&] {
        // The third tick comes about 60 ms into a wait of 400, so the first send is still pending.
        // The equality makes the second attempt happen only once.
        if (++batidas == 3)   // a second send while the first waits
            reentrada = erroDe([&] { status(ssl); });
    });
    relogio.start(20);
    QElapsedTimer t;
    t.start();
    const QString erro = erroDe([&] { status(ssl); });
    const qint64 ms = t.elapsed();
    EXPECT_TRUE(erro.contains("Tempo limite de 400 ms esgotado")) << erro.toStdString();
    // The extra second is slack for a slow machine; without the limit the silent server would keep
    // the send waiting.
    EXPECT_LT(ms, 400 + 1000);
    EXPECT_GE(batidas, 3);
    // The second send is turned away by the lock, and the first still ends with its own timeout
    // message.
    EXPECT_EQ(reentrada, "Já existe uma comunicação em andamento com a SEFAZ.");
    // The lock is free again afterwards.
    controle("");
    EXPECT_EQ(simtest::campo(status(ssl), "cStat"), "107");
}

TEST_F(DFeHttpTest, AEsperaPelaRespostaEUmaEsperaDeDispositivo)
{
    iniciar();
    // At one tick every 20 ms, a delay of 500 ms leaves room for some 25 samples, of which the
    // test asks for only three.
    controle("status fault=delay ms=500\n");
    TDFeSSL ssl;
    configurar(ssl);
    ssl.CarregarCertificado();
    bool trocaTerminada = false;
    QList<bool> durante, depois;   // DeviceWait::active() at each tick of a window timer
    QTimer relogio;
    // The flag sorts the samples: those taken while Enviar waits go into `durante`, the later ones
    // into `depois`.
    QObject::connect(&relogio, &QTimer::timeout, [&] { (trocaTerminada ? depois : durante) << DeviceWait::active(); });
    relogio.start(20);
    EXPECT_EQ(simtest::campo(status(ssl), "cStat"), "107");
    trocaTerminada = true;
    // Once the send has returned nothing processes events, so this loop runs for 100 ms to let the
    // timer tick a few more times.
    QEventLoop folga;
    QTimer::singleShot(100, &folga, &QEventLoop::quit);
    folga.exec();
    EXPECT_GE(durante.size(), 3);
    // An empty list would pass this check too, hence the size check before it and the ASSERT on
    // `depois`.
    EXPECT_FALSE(durante.contains(false));
    ASSERT_FALSE(depois.isEmpty());
    EXPECT_FALSE(depois.contains(true));
}

// A one-shot HTTPS server of this test: answers each request with `codigo` and records it.
class TServidorFixo : public QSslServer {
public:
    explicit TServidorFixo(int codigo) : m_codigo(codigo)
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(QSslCertificate::fromPath(pki("server.pem")));
        QFile k(pki("server.key"));
        k.open(QIODevice::ReadOnly);
        tls.setPrivateKey(QSslKey(&k, QSsl::Rsa));
        // No client certificate is asked for, so the tests using this server depend only on the
        // HTTP exchange.
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        setSslConfiguration(tls);
        connect(this, &QSslServer::pendingConnectionAvailable, this, [this] {
            QTcpSocket *s = nextPendingConnection();
            // The socket is also the context object, so the handler goes away together with it.
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // A request may arrive in pieces. They are gathered until the blank line is there
                // and then until the whole body is.
                pedido += s->readAll();
                const int fim = pedido.indexOf("\r\n\r\n");
                if (fim < 0)
                    return;
                // Without the header the empty text converts to 0, so a GET is complete at the
                // blank line. The 4 added below is the length of that `\r\n\r\n`.
                const int tam = cabecalho("Content-Length").toInt();
                if (pedido.size() < fim + 4 + tam)
                    return;
                // The header announces four bytes and five follow, so a client that respects the
                // length returns `corp`.
                s->write("HTTP/1.1 " + QByteArray::number(m_codigo) + " X\r\nContent-Length: 4\r\nConnection: close\r\n\r\ncorpo");
                s->disconnectFromHost();
            });
        });
        // No port is given, so the system picks a free one, which url() reads back through
        // serverPort().
        listen(QHostAddress::LocalHost);
    }
    // Finds a header whatever its letter case and returns its value without blanks or the carriage
    // return left by the split. A missing header gives an empty value, which the tests use for
    // "not sent".
    QByteArray cabecalho(const QByteArray &nome) const
    {
        for (const QByteArray &l : pedido.left(pedido.indexOf("\r\n\r\n")).split('\n'))
            if (l.toLower().startsWith(nome.toLower() + ":"))
                return l.mid(nome.size() + 1).trimmed();
        return QByteArray();
    }
    QString url() const { return QString("https://localhost:%1/ws").arg(serverPort()); }
    // Grows over the life of the server and is not cleared between requests, so each case creates
    // a server of its own.
    QByteArray pedido;

private:
    int m_codigo;
};

// 204 is in the list because it belongs to the 2xx range and must still be reported as an error.
TEST_F(DFeHttpTest, SoHttp200201E202SaoSucesso)
{
    for (int codigo : {200, 201, 202, 204, 404}) {
        SCOPED_TRACE(codigo);
        TServidorFixo servidor(codigo);
        TDFeSSL ssl;
        configurar(ssl);
        QByteArray resp;
        const QString erro = erroDe([&] { resp = ssl.Enviar("<a/>", servidor.url(), "urn:acao"); });
        // The code is available after a failure as well, not only when a body is returned.
        EXPECT_EQ(ssl.HTTPResultCode(), codigo);
        if (codigo <= 202) {
            EXPECT_EQ(erro, "");
            // Four letters of `corpo`, as many as the server's Content-Length announces.
            EXPECT_EQ(resp, "corp");
        } else {
            EXPECT_TRUE(erro.contains("\r\nErro HTTP: " + QString::number(codigo) + "\r\n")) << erro.toStdString();
        }
    }
}

TEST_F(DFeHttpTest, CabecalhosEMetodoDoPedido)
{
    struct Caso {
        const char *nome;
        QByteArray corpo;
        QString acao, tipo;
        QByteArray linha, soapAction, contentType;
    };
    // An empty type means the SOAP one, and a given type replaces it. The action is sent between
    // quotes, and an empty body turns the POST into a GET.
    const Caso casos[] = {
        {"post soap", "<a/>", "urn:x/op", "", "POST /ws HTTP/1.1", "\"urn:x/op\"", "application/soap+xml; charset=utf-8"},
        {"sem acao", "<a/>", "", "text/xml; charset=utf-8", "POST /ws HTTP/1.1", "", "text/xml; charset=utf-8"},
        {"get sem corpo", "", "", "", "GET /ws HTTP/1.1", "", "application/soap+xml; charset=utf-8"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TServidorFixo servidor(200);
        TDFeSSL ssl;
        configurar(ssl);
        ssl.Enviar(c.corpo, servidor.url(), c.acao, c.tipo);
        EXPECT_EQ(servidor.pedido.left(servidor.pedido.indexOf("\r\n")), c.linha);
        EXPECT_EQ(servidor.cabecalho("SOAPAction"), c.soapAction);
        // The content type is not compared for a GET, which has no body to describe.
        if (!c.corpo.isEmpty()) {
            EXPECT_EQ(servidor.cabecalho("Content-Type"), c.contentType);
        }
        // The body must follow the blank line unchanged and be the last thing sent; for the GET
        // the request ends at the blank line.
        EXPECT_TRUE(servidor.pedido.endsWith("\r\n\r\n" + c.corpo));
    }
}

TEST_F(DFeHttpTest, ProxyComUsuarioMenosParaEstaMaquina)
{
    // A proxy of this test: asks for credentials once, then records them and refuses the tunnel.
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QList<QByteArray> pedidos;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        QTcpSocket *s = proxy.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&pedidos, s] {
            const QByteArray p = s->readAll();
            pedidos << p;
            // The first CONNECT gets a 407, which makes the client repeat it with credentials. The
            // repeat gets a 502, so no tunnel opens and the send has to fail.
            s->write(p.contains("Proxy-Authorization")
                         ? "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                         : "HTTP/1.1 407 Auth\r\nProxy-Authenticate: Basic realm=\"t\"\r\nContent-Length: 0\r\n\r\n");
        });
    });
    TDFeSSL ssl;
    configurar(ssl);
    ssl.setProxyHost("127.0.0.1");
    ssl.setProxyPort(QString::number(proxy.serverPort()));
    ssl.setProxyUser("loja");
    ssl.setProxyPass("segredo");
    ssl.setTimeOut(3000);
    // Names under `.invalid` never resolve, so the host can only be reached by handing its name to
    // the proxy, which the CONNECT line then shows with the default port 443.
    EXPECT_FALSE(erroDe([&] { ssl.Enviar("<a/>", "https://sefaz.exemplo.invalid/ws", ""); }).isEmpty());
    ASSERT_FALSE(pedidos.isEmpty());
    EXPECT_TRUE(pedidos.first().startsWith("CONNECT sefaz.exemplo.invalid:443 HTTP/1.1"));
    EXPECT_TRUE(pedidos.last().contains("Proxy-Authorization: Basic " + QByteArray("loja:segredo").toBase64()));

    // This machine's own addresses go straight, whatever the proxy.
    iniciar();
    // Emptied so that the final check speaks only of the two local sends. The proxy settings stay
    // on `ssl` all the while.
    pedidos.clear();
    EXPECT_EQ(simtest::campo(status(ssl), "cStat"), "107");
    EXPECT_EQ(simtest::campo(status(ssl, url("127.0.0.1")), "cStat"), "107");
    EXPECT_TRUE(pedidos.isEmpty());
}

// Nothing needs to listen on port 1: the message is about the version and not about a failed
// connection, so the refusal comes before connecting.
TEST_F(DFeHttpTest, VersaoTLSQueAConstrucaoNaoOfereceERecusada)
{
    TDFeSSL ssl;
    configurar(ssl);
    for (TSSLType t : {LT_SSLv2, LT_SSLv3, LT_SSHv2}) {
        SCOPED_TRACE(NomeSSLType(t).toStdString());
        ssl.setSSLType(t);
        // The library's version text is asked from Qt, so the expected message follows whichever
        // library the build uses.
        EXPECT_EQ(erroDe([&] { ssl.Enviar("<a/>", "https://localhost:1/ws", ""); }),
                  QSslSocket::sslLibraryVersionString() + ", não suporta " + NomeSSLType(t));
    }
}

TEST_F(DFeHttpTest, LinhaDeComandoMostraOCertificadoEEnvia)
{
    iniciar();
    const QString ini = dir.filePath("nfe-cli.ini");
    // The file carries no password; the program gets it from the environment variable set below,
    // which the child process inherits.
    gravarArquivo(ini, "[Certificado]\nArquivoPFX=" + pki("client-accents.p12").toUtf8() +
                           "\nArquivoCAs=" + pki("ca.pem").toUtf8() + "\n[WebServices]\nTimeOut=3000\n");
    qputenv("NFE_CLI_SENHA", "1234");
    const QString cert = QString::fromUtf8(saidaDe(NFE_CLI, {ini, "cert"}));
    // The line breaks on both sides make the whole line count, so a longer number would not pass.
    // The name checked next must also keep its accents on the way from the certificate to the
    // output.
    EXPECT_TRUE(cert.contains("\nCNPJ=33544005000134\n")) << cert.toStdString();
    EXPECT_TRUE(cert.contains("\nRazaoSocial=PADARIA SÃO JOÃO LTDA\n")) << cert.toStdString();
    const QString corpo = dir.filePath("status.xml");
    gravarArquivo(corpo, envelopeStatus());
    const QByteArray resp =
        saidaDe(NFE_CLI, {ini, "post", url(), corpo, simtest::acao("NFeStatusServico4", "/nfeStatusServicoNF")});
    EXPECT_TRUE(resp.startsWith("HTTP 200\n")) << resp.constData();
    EXPECT_EQ(simtest::campo(resp, "cStat"), "107");
    qputenv("NFE_CLI_SENHA", "errada");
    // Run with executar() because this call is meant to fail, and both the exit code and the error
    // text are needed.
    const simtest::Saida falha = simtest::executar(NFE_CLI, {ini, "cert"});
    EXPECT_EQ(falha.rc, 1);
    EXPECT_TRUE(falha.err.contains("Provavelmente a senha está errada"));
    // The variable belongs to the test process, so it is removed to keep later tests from passing
    // it on to their children.
    qunsetenv("NFE_CLI_SENHA");
}

} // namespace
