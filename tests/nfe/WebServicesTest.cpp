// The NF-e component's web services against the stand-in tax authority: the SOAP exchange base,
// the service status and the authorisation of notes, synchronous and by receipt, through the real
// component, HTTPS with the test PKI's client certificate and the service table the stand-in wrote.
#include "WebServicesFixture.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "sat/Integrador.h"
#include "support/IntegradorSimProcesso.h"
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

// The three exchanges reuse the one service object `s`, so its fields hold the latest reply.
// Replies 107 and 108 both come back through the return value, true and false; an unreachable
// server raises an exception instead.
TEST_F(WebServicesTest, ServiceStatusAnswersAndDown)
{
    TNFeStatusServico &s = fx.WebServices().StatusServico;
    EXPECT_TRUE(s.Executar());
    EXPECT_EQ(s.cStat, 107);
    EXPECT_EQ(s.cUF, 35);
    EXPECT_EQ(s.tpAmb, taProducao);
    EXPECT_EQ(s.Msg, s.xMotivo + "\r\n" + s.xObs);
    // The fixture's OnStatusChange notes fx.Status() at each change, so one exchange must leave
    // exactly two entries: the service's own state and the return to idle.
    EXPECT_EQ(estados, (QList<TStatusFxNFe>{stNFeStatusServico, stIdle}));
    // 4.00: no SOAP header, the body in the service's namespace, the request and the reply saved
    EXPECT_FALSE(s.EnvelopeSoap.contains("Header"));
    EXPECT_TRUE(s.EnvelopeSoap.startsWith("<soap12:Envelope xmlns:xsi="));
    EXPECT_TRUE(s.EnvelopeSoap.contains(
        "<soap12:Body><nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4\"><consStatServ"));
    EXPECT_EQ(s.SoapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NFeStatusServico4/nfeStatusServicoNF");
    // The name's stamp is the test clock as the fixture set it, 15:00 UTC, not the 12:00 of the
    // shop's -03:00 offset. The request and its reply share the stamp and differ in the suffix.
    EXPECT_TRUE(QFile::exists(salvo("20261215150000-ped-sta.xml")));
    EXPECT_TRUE(lerArquivo(salvo("20261215150000-sta.xml")).contains("<cStat>107</cStat>"));
    EXPECT_FALSE(QFile::exists(salvo("20261215150000-ped-sta-soap.xml")));
    EXPECT_TRUE(log.contains("Inicio TNFeStatusServico"));

    controle("status cstat=108 tmed=7\n");
    // With this setting on, the reply's tMed replaces the configured wait before a receipt query.
    // It comes in seconds and the setting holds milliseconds, so 7 becomes 7000 in place of the
    // fixture's 1000.
    fx.Configuracoes().WebServices().AjustaAguardaConsultaRet = true;
    EXPECT_FALSE(s.Executar());
    EXPECT_EQ(s.cStat, 108);
    EXPECT_FALSE(s.xMotivo.isEmpty());
    EXPECT_EQ(s.TMed, 7);
    EXPECT_EQ(fx.Configuracoes().WebServices().AguardarConsultaRet, 7000u);

    sim.reset();
    estados.clear();
    const QString erro = erroDe([&] { s.Executar(); });
    EXPECT_TRUE(erro.startsWith("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\n"))
        << erro.toStdString();
    // The fixed opening checked above is 79 characters long, line ends included, so a length over
    // 90 proves that at least a dozen more characters came after it.
    EXPECT_GT(erro.size(), 90);   // the transport's reason follows
    EXPECT_EQ(fx.Status(), stIdle);
    EXPECT_EQ(estados.last(), stIdle);
    EXPECT_TRUE(log.last().startsWith("ERRO: WebService Consulta Status serviço:"));
}

TEST_F(WebServicesTest, StatusOfLayout310CarriesTheHeader)
{
    // Ceará with an NFC-e on layout 3.10 reaches a service whose envelope still has a header. The
    // header's cUF is the state's code, 23 for CE, and the SOAP action is the bare namespace,
    // without the method name that the 4.00 action ends with.
    fx.Configuracoes().WebServices().setUF("CE");
    fx.Configuracoes().Geral().VersaoDF = ve310;
    fx.Configuracoes().Geral().setModeloDF(moNFCe);
    TNFeStatusServico &s = fx.WebServices().StatusServico;
    EXPECT_TRUE(s.Executar()) << s.RetornoWS.constData();
    EXPECT_TRUE(s.EnvelopeSoap.contains("<soap12:Header><nfeCabecMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                                        "NfeStatusServico2\"><cUF>23</cUF><versaoDados>3.10</versaoDados>"
                                        "</nfeCabecMsg></soap12:Header>"))
        << s.EnvelopeSoap.constData();
    EXPECT_EQ(s.SoapAction, "http://www.portalfiscal.inf.br/nfe/wsdl/NfeStatusServico2");
    EXPECT_EQ(s.HeaderElement, "nfeCabecMsg");   // restored after the exchange
}

TEST_F(WebServicesTest, ReplyFaultsGiveTheServiceException)
{
    struct Caso {
        const char *falha;
        const char *inicio;
    } casos[] = {
        {"fault=no-result", "\r\nErro ao obter resposta do webservice.\r\n"},
        {"fault=http500", "WebService Consulta Status serviço:"},
        {"fault=close", "WebService Consulta Status serviço:"},
    };
    // The cases run one after another on the same component, so a failed exchange must also leave
    // it idle and usable for the next one.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.falha);
        controle(QByteArray("status ") + c.falha + "\n");
        const QString erro = erroDe([&] { fx.WebServices().StatusServico.Executar(); });
        if (QByteArray(c.falha) == "fault=no-result")
            EXPECT_TRUE(erro.contains("Erro ao obter resposta do webservice.\r\n")) << erro.toStdString();
        else
            EXPECT_TRUE(erro.startsWith(c.inicio)) << erro.toStdString();
        EXPECT_EQ(fx.Status(), stIdle);
    }
    // A reply whose elements carry a namespace prefix is not a fault to the component: the result
    // is found by its local name, and the exchange succeeds right after the failed ones.
    controle("status fault=prefixed\n");
    EXPECT_TRUE(fx.WebServices().StatusServico.Executar());
}

TEST_F(WebServicesTest, ExpiredCertificateIsRefusedBeforeSending)
{
    // Only the program's clock moves; the certificate is the fixture's own. The test holds as long
    // as the test PKI's client certificate ends before 2099.
    relogio.set(QDateTime(QDate(2099, 1, 1), QTime(12, 0), Qt::UTC));
    const QString erro = erroDe([&] { fx.WebServices().StatusServico.Executar(); });
    // The expected date is read from the loaded certificate, not written here, so making the test
    // PKI anew does not break the comparison.
    const QDateTime venc = fx.SSL().CertDataVenc();
    EXPECT_TRUE(erro.endsWith("\r\nData de Validade do Certificado já expirou: " + venc.toString("dd/MM/yyyy")))
        << erro.toStdString();
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(WebServicesTest, APlainHttpAddressOfTheTableIsRefusedBeforeAnythingIsSent)
{
    // A plain listener of this test that counts what reaches it.
    QTcpServer ouvinte;
    // No port is given, so the system picks a free one; serverPort() below supplies it for the
    // service table.
    ASSERT_TRUE(ouvinte.listen(QHostAddress::LocalHost));
    int conexoes = 0;
    qint64 lidos = 0;
    QObject::connect(&ouvinte, &QTcpServer::newConnection, [&] {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // drained until nextPendingConnection() returns null.
        while (QTcpSocket *s = ouvinte.nextPendingConnection()) {
            ++conexoes;
            QObject::connect(s, &QTcpSocket::readyRead, s, [&lidos, s] { lidos += s->readAll().size(); });
        }
    });
    const QString ini = dir.filePath("servicos.ini");
    QByteArray tabela = lerArquivo(ini);
    const QByteArray https = QString("https://127.0.0.1:%1/ws/SP/P/NFeStatusServico4").arg(sim->porta()).toUtf8();
    const QByteArray http = QString("http://127.0.0.1:%1/ws/SP/P/NFeStatusServico4").arg(ouvinte.serverPort()).toUtf8();
    ASSERT_TRUE(tabela.contains(https));
    gravarArquivo(ini, tabela.replace(https, http));
    // The listener never answers, so if a request did go out, this short limit would keep the test
    // from waiting long before it fails.
    fx.Configuracoes().WebServices().setTimeOut(1000);
    const QString erro = erroDe([&] { fx.WebServices().StatusServico.Executar(); });
    EXPECT_TRUE(erro.endsWith("\r\nO endereço do serviço deve usar HTTPS: " + QString::fromUtf8(http))) << erro.toStdString();
    // QTcpServer reports connections through the event loop. Without this call the counters would
    // stay at zero even if a connection were waiting, and the checks below would prove nothing.
    QCoreApplication::processEvents();   // a connection would be taken here
    EXPECT_EQ(conexoes, 0);
    EXPECT_EQ(lidos, 0);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(WebServicesTest, SynchronousAuthorisationAttachesTheProtocol)
{
    fx.Configuracoes().Geral().Salvar = true;
    NotaFiscal &nota = novaNota(1);
    // The first argument is the batch number, which ends up in idLote and in the file names; the
    // last asks for the synchronous answer, sent as indSinc 1.
    EXPECT_TRUE(fx.Enviar(1, false, true));
    EXPECT_EQ(nota.cStat(), 100);
    EXPECT_TRUE(TFxNFe::CstatAutorizado(nota.cStat()));
    EXPECT_EQ(nota.NFe().procNFe.nProt.size(), 15);
    // The digest in the protocol must be the one in the note's own signature: this ties the
    // authorisation to the exact text that was signed. WrongDigestLeavesTheNoteWithoutProtocol
    // covers the opposite case.
    EXPECT_EQ(nota.NFe().procNFe.digVal, nota.NFe().signature.DigestValue);
    EXPECT_EQ(fx.WebServices().Enviar.Protocolo, nota.NFe().procNFe.nProt);
    conferirNfeProc(nota, "autorizada-sincrona-nfeProc.xml");
    // The fixture fills `consultas` when the receipt service logs its start, so an empty list,
    // with the single journal line, shows that one request settled the note.
    EXPECT_TRUE(consultas.isEmpty());
    EXPECT_EQ(journal().size(), 1);
    EXPECT_TRUE(QFile::exists(salvo("1-env-lot.xml")));
    const TNFeRecepcao &e = fx.WebServices().Enviar;
    // The reply's file name depends on whether the answer brought a receipt: without one it takes
    // the batch number, 1-pro-lot.xml, and with one it takes the receipt's number and the -pro-rec
    // suffix.
    EXPECT_TRUE(QFile::exists(salvo((e.Recibo.isEmpty() ? QString("1-pro-lot") : e.Recibo + "-pro-rec") + ".xml")));
    const QByteArray pedido = lerArquivo(salvo("1-env-lot.xml"));
    EXPECT_TRUE(pedido.contains("<idLote>1</idLote><indSinc>1</indSinc><NFe xmlns")) << pedido.left(200).constData();
    EXPECT_EQ(fx.Status(), stIdle);
}

TEST_F(WebServicesTest, AsynchronousAuthorisationPollsTheReceipt)
{
    fx.Configuracoes().Geral().Salvar = true;
    controle("recibo polls=2\n");
    NotaFiscal &nota = novaNota(2);
    // Times are taken from the program's clock, which is the fixture's manual one, so the
    // intervals below can be compared exactly instead of within a tolerance.
    const qint64 inicio = Clock::elapsedMs();
    EXPECT_TRUE(fx.Enviar(7, false, false));
    EXPECT_EQ(nota.cStat(), 100);
    conferirNfeProc(nota, "autorizada-recibo-nfeProc.xml");
    // the first query a second after the submission, then one a second: 105, 105, 104
    ASSERT_EQ(consultas.size(), 3);
    // The first wait is the AguardarConsultaRet of 1000 ms set by the fixture.
    EXPECT_EQ(consultas[0] - inicio, 1000);
    EXPECT_EQ(consultas[1] - consultas[0], 1000);
    EXPECT_EQ(consultas[2] - consultas[1], 1000);
    const QString recibo = fx.WebServices().Retorno.Recibo;
    EXPECT_EQ(recibo.size(), 15);
    EXPECT_TRUE(QFile::exists(salvo("7-env-lot.xml")));
    EXPECT_TRUE(QFile::exists(salvo("7-rec.xml")));
    EXPECT_TRUE(QFile::exists(salvo(recibo + "-ped-rec.xml")));
    EXPECT_TRUE(lerArquivo(salvo(recibo + "-pro-rec.xml")).contains("<cStat>104</cStat>"));
    // Three queries were made, yet there is a single stNFeRetRecepcao entry: the polling happens
    // inside one run of the receipt service, which returns to idle once.
    EXPECT_EQ(estados, (QList<TStatusFxNFe>{stNFeRecepcao, stIdle, stNFeRetRecepcao, stIdle}));
}

TEST_F(WebServicesTest, ReceiptStillProcessingAfterEveryRetryRaisesItsReason)
{
    // Far more pending answers than the retries allowed below, so the receipt never gets to its
    // final reply within this test.
    controle("recibo polls=99\n");
    fx.Configuracoes().WebServices().setTentativas(5);
    fx.Configuracoes().WebServices().setIntervaloTentativas(200);   // counts as a second
    NotaFiscal &nota = novaNota(3);
    const QString erro = erroDe([&] { fx.Enviar(8, false, false); });
    // The first query is not counted as a retry: 1 + 5 configured attempts = 6 queries, five
    // intervals apart.
    EXPECT_EQ(consultas.size(), 6);
    for (int i = 1; i < consultas.size(); ++i)
        EXPECT_EQ(consultas[i] - consultas[i - 1], 1000);
    EXPECT_EQ(erro, fx.WebServices().Retorno.xMotivo);
    EXPECT_EQ(fx.WebServices().Retorno.cStat, 105);
    EXPECT_FALSE(erro.isEmpty());
    // A batch still in processing decides nothing about the note, so it keeps code 0 and no
    // protocol, even though the receipt service itself holds 105.
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_FALSE(nota.XMLOriginal().contains("<nfeProc"));
    EXPECT_EQ(fx.Status(), stIdle);
}

TEST_F(WebServicesTest, RejectionsDenialsAndMixedBatches)
{
    // a duplicate is refused with the authority's reason and no protocol
    NotaFiscal &primeira = novaNota(4);
    ASSERT_TRUE(fx.Enviar(1, false, true));
    fx.NotasFiscais().Clear();
    NotaFiscal &repetida = novaNota(4);
    const QString duplicidade = erroDe([&] { fx.Enviar(2, false, true); });
    EXPECT_TRUE(duplicidade.startsWith("Rejeicao: Duplicidade de NF-e")) << duplicidade.toStdString();
    EXPECT_EQ(fx.WebServices().Enviar.cStat, 204);
    EXPECT_EQ(repetida.cStat(), 0);   // a synchronous rejection attaches nothing
    EXPECT_FALSE(repetida.XMLOriginal().contains("<nfeProc"));
    Q_UNUSED(primeira);

    // a batch by receipt with one new note and that duplicate: true, the rejected one listed
    fx.NotasFiscais().Clear();
    NotaFiscal &nova = novaNota(5);
    NotaFiscal &outra = novaNota(4);
    EXPECT_TRUE(fx.Enviar(3, false, false));
    EXPECT_EQ(nova.cStat(), 100);
    // By receipt the refusal reaches the note itself, which takes 204; the same duplicate sent
    // synchronously above left the note at 0 and the code in the service object.
    EXPECT_EQ(outra.cStat(), 204);
    // The message lists the note that was refused, by its number, code and reason; the authorised
    // note 5 does not appear in it.
    EXPECT_EQ(fx.WebServices().Retorno.Msg, "Nota(s) não confirmadas:\n4->204-" + outra.Msg() + "\n");

    // a denial of use is processed: Envia succeeds and the note keeps its code and its nfeProc
    controle("autorizacao cstat=302\n");
    fx.NotasFiscais().Clear();
    NotaFiscal &denegada = novaNota(6);
    EXPECT_TRUE(fx.Enviar(4, false, true));
    EXPECT_EQ(denegada.cStat(), 302);
    // Confirmada() tells that the authority processed the note, not that it may be used: it is
    // true for a denial as well. Code that needs an authorised note has to ask CstatAutorizado.
    EXPECT_TRUE(denegada.Confirmada());
    EXPECT_FALSE(TFxNFe::CstatAutorizado(denegada.cStat()));
    EXPECT_TRUE(TFxNFe::CstatDenegado(denegada.cStat()));
    EXPECT_FALSE(denegada.Msg().isEmpty());
    conferirNfeProc(denegada, "denegada-nfeProc.xml");
}

TEST_F(WebServicesTest, ReplyFormsStillGiveAWellFormedNfeProc)
{
    struct Caso {
        const char *nome, *controle;
    } casos[] = {
        {"prefixada", "autorizacao fault=prefixed\n"},
        {"escapada", "autorizacao fault=escaped\n"},
        {"motivo-com-entidades", "autorizacao xmotivo=entities\n"},
    };
    int n = 10;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        // The list is cleared at the start of a round and not at its end: the check after the loop
        // reads the last case's note, the one whose reason has entities.
        fx.NotasFiscais().Clear();
        NotaFiscal &nota = novaNota(n++);
        EXPECT_TRUE(fx.Enviar(n, false, true));
        EXPECT_EQ(nota.cStat(), 100);
        conferirNfeProc(nota, QString("resposta-") + c.nome + "-nfeProc.xml");
    }
    // the reason read back keeps its "&" and "<" as text
    EXPECT_TRUE(fx.NotasFiscais().GetItem(0).Msg().contains('<') || fx.NotasFiscais().GetItem(0).Msg().contains('&'));
}

TEST_F(WebServicesTest, BadBatchesFailBeforeAnythingIsSent)
{
    NotaFiscal &nota = novaNota(20);
    fx.Configuracoes().WebServices().Ambiente = taHomologacao;
    fx.Configuracoes().WebServices().AguardarConsultaRet = 0;
    // Set on the note after novaNota, so that it contradicts the component's environment; the
    // mismatch must stop the batch before it is sent.
    nota.NFe().Ide.tpAmb = taProducao;
    EXPECT_EQ(erroDe([&] { fx.Enviar(1, false, true); }),
              "Ambiente do XML (tpAmb) é diferente do configurado no Componente (Configuracoes.WebServices.Ambiente)");

    // a batch over 500 KB: a signed text padded past the limit
    fx.Configuracoes().WebServices().Ambiente = taProducao;
    QByteArray grande = nota.XMLAssinado();
    // The padding is a comment placed after the signature and outside the signed infNFe element.
    // It adds 600 * 1024 = 614400 characters, which alone exceeds the limit.
    grande.replace("</Signature>", "</Signature><!--" + QByteArray(600 * 1024, 'x') + "-->");
    nota.setXMLOriginal(grande);
    // The batch is sent through WebServices directly, with the padded text just set on the note as
    // its content.
    const QString erro = erroDe([&] { fx.WebServices().Envia("2", true); });
    // The size reported is that of the whole message, in whole kilobytes by integer division, so
    // it is computed here from DadosMsg and not written as a fixed number.
    EXPECT_EQ(erro, "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: " +
                        QString::number(fx.WebServices().Enviar.DadosMsg.size() / 1024) + " Kbytes");
    EXPECT_GE(fx.WebServices().Enviar.DadosMsg.size() / 1024, 600);
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_EQ(fx.Status(), stIdle);
}

TEST_F(WebServicesTest, WrongDigestLeavesTheNoteWithoutProtocol)
{
    controle("autorizacao digval=wrong\n");
    NotaFiscal &nota = novaNota(30);
    const QString erro = erroDe([&] { fx.Enviar(1, false, true); });
    EXPECT_EQ(erro, "\r\nDigestValue do documento " + nota.NumID() + " não confere.");
    // The exception alone is not enough: the note must also stay as it was, or a later step could
    // take the mismatched protocol for its own.
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_FALSE(nota.XMLOriginal().contains("<nfeProc"));
}

// A protocol is taken only for a valid key that is the note's: the synchronous reply, the receipt
// and the situation query each refuse a protocol for another key or with a wrong check digit,
// attach nothing and say which key came.
TEST_F(WebServicesTest, AProtocolIsTakenOnlyForTheNotesOwnValidKey)
{
    enum Via { sincrona, recibo, consulta };
    struct Caso {
        const char *nome;
        Via via;
        bool outraChave;   // else the note's key with another check digit
    };
    const QList<Caso> casos = {
        {"synchronous, another key", sincrona, true},   {"synchronous, wrong check digit", sincrona, false},
        {"receipt, another key", recibo, true},         {"receipt, wrong check digit", recibo, false},
        {"situation, another key", consulta, true},     {"situation, wrong check digit", consulta, false},
    };
    // Incremented before use, so the six cases take notes 61 to 66 and none is refused as a
    // duplicate of an earlier one.
    int n = 60;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        fx.NotasFiscais().Clear();
        NotaFiscal &nota = novaNota(++n);
        // Signed before sending so that the access key is known and the expected message can be
        // built from it.
        fx.NotasFiscais().Assinar();
        const QString chave = nota.NumID();
        QString veio = chave;
        if (c.outraChave) {
            // Characters 25 to 33 of the key, counted from zero, are the note's number in nine
            // digits: for note 61, "000000061" becomes "000000062". The rest is kept up to
            // character 42, which leaves 43 digits without the check digit.
            veio = chave.left(25) + QString::number(chave.mid(25, 9).toInt() + 1).rightJustified(9, '0') + chave.mid(34, 9);
            // The check digit is worked out anew, so this key is valid in itself and can be
            // refused only for belonging to another note.
            veio += QString::number(CalcularDigitoChaveAcesso(veio));
        } else {
            // The last of the 44 digits moves up by one and wraps from 9 to 0, so it always
            // differs from the right one.
            veio[43] = QChar('0' + (chave.at(43).digitValue() + 1) % 10);
        }
        const QString esperada = c.outraChave ? "Protocolo recebido para outra chave: " + veio + " (enviada: " + chave + ")"
                                              : "Chave de acesso inválida no protocolo: " + veio;
        const char *modo = c.outraChave ? "protocolo=outra-chave" : "protocolo=digito-errado";
        if (c.via == consulta) {
            // This send needs a normal answer, so the control file left by the previous case must
            // not touch the synchronous authorisation. It holds a "recibo" or "consulta" line
            // here; a situation case placed right after a synchronous one would find "autorizacao"
            // and fail.
            ASSERT_TRUE(fx.Enviar(n, false, true));   // authorised, then looked up as a copy without protocol
            fx.NotasFiscais().Clear();
            // The same number gives the same cNF and so the same key, which lets the query find
            // the note authorised a moment ago.
            NotaFiscal &copia = novaNota(n);
            fx.NotasFiscais().Assinar();
            controle(QByteArray("consulta ") + modo + "\n");
            // Unlike the two ways of sending, the query does not raise on a refused protocol: it
            // returns true, and the refusal shows in ChaveRecusada and Msg. A caller that looks at
            // the return value alone would miss it.
            EXPECT_TRUE(fx.Consultar());
            const TNFeConsulta &q = fx.WebServices().Consulta;
            EXPECT_TRUE(q.ChaveRecusada);
            EXPECT_EQ(q.Msg, esperada);
            EXPECT_EQ(copia.cStat(), 0);
            EXPECT_FALSE(copia.XMLOriginal().contains("<nfeProc"));
            EXPECT_TRUE(q.protNFe.nProt.isEmpty());
            continue;
        }
        controle(QByteArray(c.via == sincrona ? "autorizacao " : "recibo ") + modo + "\n");
        EXPECT_EQ(erroDe([&] { fx.Enviar(n, false, c.via == sincrona); }), esperada);
        EXPECT_EQ(nota.cStat(), 0);
        EXPECT_FALSE(nota.XMLOriginal().contains("<nfeProc"));
        EXPECT_TRUE(c.via == sincrona ? fx.WebServices().Enviar.Protocolo.isEmpty() : fx.WebServices().Retorno.Protocolo.isEmpty());
    }
}

// An NFC-e of Ceará with an MF-e goes through the Integrador: the envelope in Base64 as "dados",
// the reply as the seventh field; an NF-e of the same shop goes straight to the authority.
TEST_F(WebServicesTest, NfceThroughTheIntegrador)
{
    TIntegradorSimProcesso integradorSim{QStringLiteral(INTEGRADOR_SIM), dir.filePath("integrador")};
    ASSERT_TRUE(integradorSim.pronto());
    gravarArquivo(integradorSim.estado + "nfce.txt", QString("url=https://127.0.0.1:%1\np12=%2\nsenha=1234\nca=%3\n")
                                                         .arg(sim->porta()).arg(pki("client.p12"), pki("ca.pem")).toUtf8());
    integradorSim.acompanhar(relogio);
    TFxIntegrador integrador;
    integrador.SetPastaInput(integradorSim.entrada);
    integrador.SetPastaOutput(integradorSim.saida);
    fx.setIntegrador(&integrador);
    TConfiguracoesNFe &c = fx.Configuracoes();
    c.WebServices().setUF("CE");
    c.Geral().VersaoDF = ve310;
    c.Geral().setModeloDF(moNFCe);
    TNFeStatusServico &s = fx.WebServices().StatusServico;
    EXPECT_TRUE(s.Executar()) << s.RetornoWS.constData();
    EXPECT_EQ(s.cUF, 23);
    EXPECT_EQ(integradorSim.metodos(), QStringList{"NfeStatusServico2Soap12"});
    EXPECT_TRUE(integradorSim.journal().last().contains("|NFCE|"));
    EXPECT_TRUE(lerArquivo(integradorSim.estado + "nfce-envio.xml").contains("<nfeCabecMsg"));
    EXPECT_TRUE(lerArquivo(dir.filePath("journal.txt")).contains("/ws-nfce/CE/P/NfeStatusServico2"));

    struct Caso {
        const char *falha, *erro;
    } casos[] = {
        {"nfce_xml\n", ""},
        {"nfce_erro\n", "\r\nErro simulado na SEFAZ"},
        {"nfce_campos 2\n", "\r\nResposta do Integrador inválida\r"},
        {"nfce_campos 6\n", "\r\nResposta do Integrador inválida\r"},
    };
    // An empty `erro` marks a reply that must be accepted. The others are the Integrador's own
    // failures, reported after the same opening as an unreachable service.
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.falha);
        integradorSim.falhas(k.falha);
        const QString erro = erroDe([&] { s.Executar(); });
        if (QByteArray(k.erro).isEmpty())
            EXPECT_EQ(s.cStat, 107) << erro.toStdString();
        else
            EXPECT_TRUE(erro.startsWith("WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente." +
                                        QString::fromUtf8(k.erro)))
                << erro.toStdString();
    }

    // an NF-e is never sent through the Integrador, and the link survives the exchange
    c.Geral().setModeloDF(moNFe);
    EXPECT_TRUE(s.Executar());
    // One call before the loop and four inside it make five; the NF-e exchange just done adds
    // none.
    EXPECT_EQ(integradorSim.metodos().size(), 5);
    EXPECT_EQ(fx.Integrador(), &integrador);
}

TEST_F(WebServicesTest, ConsoleAsksTheStatusAndSendsANote)
{
    const QString ini = iniCli("65");
    // The settings file has neither the certificate's password nor the CSC; the console program
    // takes them from the environment, which it inherits from this process.
    qputenv("NFE_CLI_SENHA", "1234");
    qputenv("NFE_CLI_CSC", "CSC0123456789ABCDEF");
    EXPECT_TRUE(saidaDe(NFE_CLI, {ini, "status"}).startsWith("cStat=107\n"));

    NotaFiscal &nota = novaNota(50);
    const QString arquivo = dados.path() + "/nota-50.xml";
    gravarArquivo(arquivo, nota.GerarXML());
    // This first send goes by receipt. The second, below, posts the same file without --async, and
    // the key already authorised makes it a duplicate.
    const QByteArray proc = saidaDe(NFE_CLI, {ini, "send", arquivo, "--async"});
    EXPECT_TRUE(proc.contains("<nfeProc")) << proc.left(200).constData();
    EXPECT_TRUE(proc.contains("<cStat>100</cStat>"));

    // sent again: a duplicate, refused with a non-zero exit
    const simtest::Saida repetida = simtest::executar(NFE_CLI, {ini, "send", arquivo});
    EXPECT_EQ(repetida.rc, 1);
    EXPECT_TRUE(repetida.err.contains("Duplicidade")) << repetida.err.constData();
    // The environment belongs to the whole test process, so the variables are removed to keep them
    // from the tests that follow.
    qunsetenv("NFE_CLI_CSC");
    qunsetenv("NFE_CLI_SENHA");
}

TEST(WebServiceExtracao, ResultElementFoundByNameAnyCaseOrPrefix)
{
    struct Caso {
        const char *nome, *resposta, *esperado;
    } casos[] = {
        {"simples", "<Body><nfeResultMsg xmlns=\"x\"><a/></nfeResultMsg></Body>", "<a/>"},
        {"caixa", "<Body><NFERESULTMSG><a/></NFERESULTMSG></Body>", "<a/>"},
        {"prefixo", "<s:Body><ns2:nfeResultMsg xmlns:ns2=\"x\"><a/></ns2:nfeResultMsg></s:Body>", "<a/>"},
        {"primeiro-nao-vazio", "<nfeStatusServicoNF2Result> </nfeStatusServicoNF2Result><nfeResultMsg>b</nfeResultMsg>",
         "b"},
        {"nome-maior-nao-conta", "<nfeResultMsgX>c</nfeResultMsgX>", ""},
        {"cortada", "<nfeResultMsg><retConsStatServ>", ""},
        {"vazia", "<nfeResultMsg/>", ""},
    };
    // Both names are tried and the first element with content wins: blank text counts as empty, so
    // the search goes on to the next name. A longer name that merely starts alike, a missing end
    // tag and a self-closed element all give an empty result.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TDFeWebService::ExtrairConteudo(c.resposta, {"nfeStatusServicoNF2Result", "nfeResultMsg"}),
                  QByteArray(c.esperado));
    }
}

TEST(WebServiceExtracao, EntitiesUndoneOnlyForAnEscapedBody)
{
    struct Caso {
        const char *nome, *corpo, *esperado;
    } casos[] = {
        {"xml-mantem-escapes", "<x>A &lt; B &amp; C</x>", "<x>A &lt; B &amp; C</x>"},
        {"escapado", " &lt;x&gt;A &amp;amp; B&lt;/x&gt;", " <x>A &amp; B</x>"},
        {"acentos", "<x>Servi&ccedil;o em opera&ccedil;&atilde;o</x>", "<x>Serviço em operação</x>"},
    };
    // A body that is already XML keeps its escapes, or "A &lt; B" would break it. An escaped body
    // loses one level only: "&amp;amp;" becomes "&amp;", still valid inside the XML. Accent
    // entities such as "&ccedil;" are replaced even in plain XML, which does not define them.
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(TDFeWebService::DecodificarResposta(c.corpo), QString::fromUtf8(c.esperado));
    }
}

TEST(WebServiceExtracao, IntegradorReplyFields)
{
    const QString soap = "<soap:Envelope><nfeResultMsg>ok</nfeResultMsg></soap:Envelope>";
    const QString b64 = QString::fromLatin1(soap.toUtf8().toBase64());
    struct Caso {
        const char *nome;
        QStringList campos;
        QString resposta, erro;
    } casos[] = {
        {"base64", {"1", "2", "3", "4", "5", "6", b64}, soap, {}},
        {"xml-puro", {"1", "2", "3", "4", "5", "6", soap}, soap, {}},
        {"tres-campos", {"1", "EE", "Erro no Integrador"}, {}, "Erro no Integrador"},
        {"cinco-campos", {"1", "EE", "Falhou", "4", "5"}, {}, "Falhou"},
        {"dois-campos", {"1", "2"}, {}, "Resposta do Integrador inválida\r1\r\n2"},
        {"seis-campos", {"1", "2", "3", "4", "5", "6"}, {}, "Resposta do Integrador inválida\r1\r\n2\r\n3\r\n4\r\n5\r\n6"},
        {"nenhum", {}, {}, "Resposta do Integrador inválida\r"},
        {"setimo-vazio", {"1", "2", "3", "4", "5", "6", " "}, {}, "Resposta do Integrador inválida\r1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n "},
    };
    // The seventh field is the reply, in Base64 or as plain XML. The lists of three and five
    // fields give their third as the error; those of none, two or six, or with a blank seventh,
    // are invalid, and the fields received follow the message joined by line ends, as in "1\r\n2".
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Declared outside the lambda and new for each case, so it stays empty when the call
        // raises, as the error cases expect.
        QByteArray r;
        const QString erro = erroDe([&] { r = TDFeWebService::RespostaDoIntegrador(c.campos); });
        EXPECT_EQ(erro, c.erro);
        EXPECT_EQ(QString::fromUtf8(r), c.resposta);
    }
}
