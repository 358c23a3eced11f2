// The command-file emitter against the FxMonitor stand-in on temporary folders. The stand-in runs
// in-process and polls its command folder every 200 ms of the test's clock, so staged replies
// (late, first empty) meet the emitter's checks and nothing waits in real time.
#include "EmissorNFeTeste.h"
#include "DFeTestSupport.h"
#include "FxMonitorSim.h"
#include "NotasFixture.h"
#include "fiscal_xml/TextoXML.h"
#include "nfe/EmissorFxMonitor.h"
#include "nfe/FxNFe.h"
#include "nfe/IniResposta.h"
#include "nfe/dfe/XmlSeguro.h"
#include <QJsonArray>
#include <QRegularExpression>
#include <functional>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

using namespace emissorteste;

namespace {

TEST(IniRespostaTest, ValuesAreTakenWholeAndNamesMatchedIgnoringCase)
{
    // The sample collects what a plain INI reader could spoil: blanks around a value, an equals
    // sign and backslashes inside one, square brackets in a text, quotes that belong to the value,
    // and accented letters as Windows-1252 bytes.
    const QByteArray ini = "[ENVIO]\r\nCStat=103\r\nXMotivo=Lote recebido com sucesso\r\n"
                           "[NFE28]\r\ncstat = 204 \r\nXMotivo=Rejeicao: Duplicidade de NF-e [nRec:351]\r\n"
                           "Arquivo=C:\\troca\\a=b.xml\r\nAspas=\"entre aspas\"\r\n"
                           "[CP1252]\r\nTexto=Inutiliza\xe7\xe3o\r\n";
    const TIniResposta r(ini);
    struct Caso {
        const char *secao, *nome;
        QString esperado;
    };
    // Section and name are matched in any case, so CStat finds the line written as cstat, and its
    // value comes back as 204 without the blanks. The last two rows ask for a section and for a
    // name that do not exist and get the default.
    const QList<Caso> casos = {
        {"ENVIO", "CStat", "103"},
        {"envio", "cstat", "103"},
        {"NFE28", "CStat", "204"},
        {"NFE28", "XMotivo", "Rejeicao: Duplicidade de NF-e [nRec:351]"},
        {"NFE28", "Arquivo", "C:\\troca\\a=b.xml"},
        {"NFE28", "Aspas", "\"entre aspas\""},
        {"CP1252", "Texto", QStringLiteral("Inutilização")},
        {"STATUS", "XMotivo", "ausente"},
        {"ENVIO", "nProt", "ausente"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.secao) + "/" + c.nome);
        EXPECT_EQ(r.Ler(c.secao, c.nome, "ausente"), c.esperado);
    }
    EXPECT_TRUE(r.TemSecao("nfe28"));
    EXPECT_FALSE(r.TemSecao("CONSULTA"));
}

class EmissorFxMonitorTest : public EmissorFixture {
protected:
    void SetUp() override
    {
        EmissorFixture::SetUp();
        // The emitter is registered under the number that the setting on the next line selects.
        // TearDown registers a null pointer under the same number so that later tests do not
        // inherit it.
        TEmissorNFeFactory::Registrar(2, &TEmissorFxMonitor::GetInstance);
        config("NFe", "EmissorNFe", "2");
        relogio.set(notasteste::kAgora);
        for (const char *p : {"comandos", "respostas", "troca", "enviadas", "estado", "dfe"}) QDir().mkpath(pasta(p));
        // The folder settings end in a slash, while pasta returns a path without one.
        DadosEmpresa.Enviar = pasta("comandos") + "/";
        DadosEmpresa.Retorno = pasta("respostas") + "/";
        DadosEmpresa.Aguardando = pasta("troca") + "/";
        DadosEmpresa.Enviadas = pasta("enviadas") + "/";
        DadosEmpresa.CodCidade = "4314902";
        config("NFe", "pastaSchemas", TestEnv::schemaDir() + "/nfe-4.00");
        QString erro;
        ASSERT_TRUE(identidade.loadPem(dfetest::pki("client.pem"), dfetest::pki("client.key"), &erro)) << erro.toStdString();
        ASSERT_TRUE(confianca.carregar(dfetest::pki("client-cas.pem"), &erro)) << erro.toStdString();
        qr.idCsc = "000001";
        qr.csc = "CSC0123456789ABCDEF";
        // Hooked up last, so that no poll can run before the folders, the certificates and the QR
        // code data are in place.
        relogio.onAdvance = [this](int ms) { avancar(ms); };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is taken off the clock before the rest is torn
        // down.
        relogio.onAdvance = nullptr;
        TEmissorNFeFactory::Registrar(2, nullptr);
        EmissorFixture::TearDown();
    }
    QString pasta(const QString &p) const { return home.file("fx/" + p); }

    void avancar(int ms)
    {
        agenda.avancar(ms);
        if (parado) return;   // FxMonitor not running: nothing is taken
        desdeVarredura += ms;
        // The count goes back to zero and the remainder is dropped, so one step of the clock gives
        // one poll at most: a step of 500 ms polls once, not twice.
        if (desdeVarredura < 200) return;
        desdeVarredura = 0;
        varrer();
    }
    // One poll of the stand-in; the commands it finds are kept first.
    void varrer()
    {
        for (const QFileInfo &i : QDir(pasta("comandos")).entryInfoList({"*.txt"}, QDir::Files)) {
            const QByteArray b = dfetest::lerArquivo(i.filePath());
            comandos[i.fileName()] = b;
            TestEnv::keepDocument("nfe", "fxmonitor/" + i.fileName(), b);
        }
        fsim::Relogio agora;
        agora.fixar(relogio.now().toString(Qt::ISODate));
        FxMonitorSim sim({pasta("comandos"), pasta("respostas"), pasta("troca"), pasta("enviadas")}, *estado,
                         fsim::Controle(pasta("controle.txt")), agora, identidade, confianca, qr,
                         {pasta("diario.jsonl"), pasta("dfe"), 43, "2", TestEnv::schemaDir() + "/nfe-4.00"});
        sim.entregar = [this](const fsim::Entrega &e) { entregas.entregar(e); };
        sim.varrer();
        // Runs the agenda without adding time, ahead of the hook below, which may want to change a
        // reply that is due at once.
        agenda.avancar(0);
        // The hook is emptied before it is called, so it runs once, and a hook that sets a new one
        // does not lose it.
        if (depois) std::exchange(depois, nullptr)();
    }
    std::function<void()> depois;   // once, after the next poll
    void controle(const QByteArray &texto) { arquivo(pasta("controle.txt"), texto); }
    // What the stand-in read from the last command file whose name ends so.
    QJsonObject campos(const QString &fim) const
    {
        QJsonObject c;
        for (const QByteArray &linha : dfetest::lerArquivo(pasta("diario.jsonl")).split('\n')) {
            const QJsonObject j = QJsonDocument::fromJson(linha).object();
            if (j.value("arquivo").toString().endsWith(fim)) c = j.value("campos").toObject();
        }
        return c;
    }
    TEmissorNFe &emissor(TTipoVendaXML tipo = TTipoVendaXML::toNFCe)
    {
        TEmissorNFe *e = obter(tipo);
        EXPECT_TRUE(e);
        return *e;
    }
    // Casting to a reference throws if the factory delivered another kind of emitter, so a wrong
    // registration ends the test at this point.
    TEmissorFxMonitor &fx(TEmissorNFe &e) { return dynamic_cast<TEmissorFxMonitor &>(e); }
    // Writes a signed consumer note to a file and loads it into the emitter. The first three
    // characters of the ID are a prefix; what follows is the access key, which names the file and
    // is returned for the tests to build command file names from.
    QString carregarNota(TEmissorNFe &e)
    {
        fis::TNFe n;
        notasteste::preencherNFCe(n);
        const QString caminho = home.file("tmp/") + n.infNFe.ID.mid(3) + "-nfe.xml";
        arquivo(caminho, notasteste::assinada(n));
        EXPECT_FALSE(e.LerArquivoXML(caminho).HasError);
        return n.infNFe.ID.mid(3);
    }
    QString enviarAutorizada(TEmissorNFe &e)
    {
        const QString chave = carregarNota(e);
        const TReturnBoolean r = e.Enviar(1, false, true);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        return chave;
    }

    // Tests replace this with an object on another folder when they need an authority that has not
    // seen the note yet.
    std::unique_ptr<fsim::Estado> estado = std::make_unique<fsim::Estado>(pasta("estado"));
    fsim::Identidade identidade;
    fsim::Confianca confianca;   // the stand-in's trusted authorities
    fsim::DadosQrCode qr;
    fsim::AgendaManual agenda;
    // Built on agenda, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    fsim::Entregador entregas{agenda};
    int desdeVarredura = 0;
    QMap<QString, QByteArray> comandos;   // every command file the stand-in found, by name
    bool parado = false;                  // the stand-in polls nothing while the clock runs
};

TEST_F(EmissorFxMonitorTest, FoldersAreCheckedAndTheModelIsAnnounced)
{
    struct Caso {
        const char *nome;
        QString TEmpresa::*campo;
        QString mensagem;
    };
    // Each row points at the folder setting it breaks, so the loop can change and restore it
    // without naming the field.
    const QList<Caso> casos = {
        {"commands", &TEmpresa::Enviar, "Informe a pasta de envio do Monitor."},
        {"stored", &TEmpresa::Enviadas, "Informe a pasta para armazenar as NFe enviadas."},
        {"replies", &TEmpresa::Retorno, "Informe a pasta de retorno do Monitor."},
        {"exchange", &TEmpresa::Aguardando, "Informe a pasta de XML temporária do Monitor."},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QString antes = DadosEmpresa.*c.campo;
        // Points one setting at a folder that was not created. The emitter must then be refused
        // with the row's message, while the request made for mailing still succeeds.
        DadosEmpresa.*c.campo = home.file("sumiu/");
        TScriptedUser usuario;
        usuario.expectMessage(c.mensagem);
        EXPECT_EQ(obter(), nullptr);
        EXPECT_TRUE(usuario.allConsumed());
        EXPECT_TRUE(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toEnvioEmail));
        // Put back for the next row; otherwise two folders would be missing and the message could
        // come from the wrong one.
        DadosEmpresa.*c.campo = antes;
    }
    struct Modelo {
        TTipoVendaXML tipo;
        QByteArray comando;
    };
    for (const Modelo &m : QList<Modelo>{{TTipoVendaXML::toNFCe, "NFe.SetModeloDF(65)\r\n"}, {TTipoVendaXML::toNFe, "NFe.SetModeloDF(55)\r\n"}}) {
        SCOPED_TRACE(m.comando.constData());
        // A reply left by an earlier run. The emitter has to remove it when it announces the
        // model, or the old OK could be taken for the answer to the new command.
        arquivo(pasta("respostas/Modelo-resp.txt"), "OK: de antes");
        emissor(m.tipo);
        EXPECT_EQ(dfetest::lerArquivo(pasta("comandos/Modelo.txt")), m.comando);
        EXPECT_FALSE(QFile::exists(pasta("respostas/Modelo-resp.txt")));
    }
    // Mail with no command folder at all.
    DadosEmpresa.Enviar = home.file("sumiu/");
    EXPECT_TRUE(obter(TTipoVendaXML::toNFe, EmissorNFe::TTipoOperacao::toEnvioEmail));
}

TEST_F(EmissorFxMonitorTest, TheSendIsSynchronousOutsideSPGOAndBAAndTheAuthorisedNoteIsLoaded)
{
    struct Caso {
        const char *uf;
        bool sincrono;
        const char *flag;
    };
    // The last argument of the command is 1 when a synchronous send was asked for and the state is
    // neither SP nor BA. RS with true gives 1, BA and SP with true give 0, and RS with false gives
    // 0.
    for (const Caso &c : QList<Caso>{{"RS", true, "1"}, {"BA", true, "0"}, {"SP", true, "0"}, {"RS", false, "0"}}) {
        SCOPED_TRACE(std::string(c.uf) + (c.sincrono ? " sync" : " async"));
        // The same note is sent in every round, so each needs an authority of its own; with a
        // shared one the second send would come back as a duplicate.
        estado = std::make_unique<fsim::Estado>(pasta(QStringLiteral("estado-%1%2").arg(c.uf).arg(c.sincrono)));
        TEmissorNFe &e = emissor();
        e.GetFxNFe().Configuracoes().WebServices().setUF(c.uf);
        const QString chave = carregarNota(e);
        const TReturnBoolean r = e.Enviar(1, false, c.sincrono);
        EXPECT_FALSE(r.HasError) << r.Mensage.toStdString();
        const QString troca = pasta("troca/") + chave + "-nfe.xml";
        EXPECT_EQ(QString::fromLatin1(comandos.value(chave + "-nfe.txt")),
                  "NFE.ENVIARNFE(\"" + troca + "\",1,1,0,1," + c.flag + ")\r\n");
        // The exchange file is removed once the note is authorised. After a duplicate it stays,
        // because the look-up still needs it.
        EXPECT_FALSE(QFile::exists(troca));
        ASSERT_EQ(e.GetFxNFe().NotasFiscais().Count(), 1);
        // The status is read from the note the emitter holds after the send, so it shows that the
        // authorised document was loaded and not merely that the reply was good.
        EXPECT_EQ(e.GetFxNFe().NotasFiscais().GetItem(0).NFe().procNFe.cStat, 100);
    }
    // The loaded note is the program's signed nfeProc.
    const QString proc = home.file("proc.xml");
    // The note is written out and handed to xmlsec1, which verifies the signature inside the
    // processed document; saidaDe fails the test if the tool rejects it.
    ASSERT_TRUE(TEmissorNFe::Instancia()->GetFxNFe().NotasFiscais().GravarXML(proc));
    dfetest::saidaDe("xmlsec1", {"--verify", "--trusted-pem", dfetest::pki("ca.pem"), "--untrusted-pem",
                                 dfetest::pki("issuing-ca.pem"), "--id-attr:Id", "http://www.portalfiscal.inf.br/nfe:infNFe", proc});
}

TEST_F(EmissorFxMonitorTest, ADuplicateIsLookedUpFromTheSameExchangeFile)
{
    TEmissorNFe &e = emissor();
    e.GetFxNFe().Configuracoes().WebServices().setUF("SP");   // asynchronous: [ENVIO] 103
    const QString chave = enviarAutorizada(e);
    TEmissorNFe &outra = emissor();
    outra.GetFxNFe().Configuracoes().WebServices().setUF("SP");
    // Loads the note of the first send again. The duplicate depends on both calls producing the
    // same key.
    carregarNota(outra);
    const TReturnBoolean dup = outra.Enviar(1, false, true);
    EXPECT_TRUE(dup.HasError);
    EXPECT_FALSE(dup.Value);
    // Enviar reports an error for the duplicate but leaves this mark, which tells the caller to
    // look the note up instead of treating it as refused.
    EXPECT_TRUE(outra.DuplicidadeNFe());
    const QString troca = pasta("troca/") + chave + "-nfe.xml";
    EXPECT_TRUE(QFile::exists(troca));
    const TReturnBoolean v = outra.VerificarNFe();
    EXPECT_FALSE(v.HasError) << v.Mensage.toStdString();
    EXPECT_TRUE(v.Value);
    // The look-up names the path of the exchange file and not the key, which is why the send had
    // to leave that file in place.
    EXPECT_EQ(QString::fromLatin1(comandos.value(chave + "-ped-sit.txt")), "NFE.CONSULTARNFE(\"" + troca + "\")\r\n");
    // The second send brought no authorisation, so the protocol data checked here comes from the
    // look-up and is merged into the note already loaded.
    const fis::TProcNFe &p = outra.GetFxNFe().NotasFiscais().GetItem(0).NFe().procNFe;
    EXPECT_EQ(p.cStat, 100);
    EXPECT_EQ(p.chNFe, chave);
    EXPECT_FALSE(p.nProt.isEmpty());
    EXPECT_TRUE(p.dhRecbto.isValid());
    EXPECT_TRUE(outra.GetFxNFe().NotasFiscais().GetItem(0).GerarXML().contains("<protNFe"));
    EXPECT_FALSE(QFile::exists(troca));
    // Asking for an emitter again starts a new operation, and the duplicate mark of the last one
    // is gone even when read through the earlier reference.
    emissor();
    EXPECT_FALSE(outra.DuplicidadeNFe());
}

TEST_F(EmissorFxMonitorTest, RepliesErrorsSilenceAndEmptyFiles)
{
    TEmissorNFe &e = emissor();
    carregarNota(e);
    struct Caso {
        const char *controle;
        std::function<QString()> executar;
        qint64 esperaMs;
        QString mensagem;
    };
    // The waits agree with a check every 500 ms. A prompt reply is there at the first check and
    // has the same size at the second, which gives 1000 ms. The silent rows end one step short of
    // 150 and 30 seconds, at 149500 and 29500 ms.
    const QList<Caso> casos = {
        {"nfe.enviarnfe mudo", [&] { return e.Enviar(1, false, true).Mensage; }, 149500, "ERRO AO EMITIR NOTA: Tempo de resposta excedido."},
        {"nfe.statusservico mudo", [&] { return e.ConsultaServico().Mensage; }, 29500,
         "ERRO AO TENTAR CONSULTAR SERVIÇO: Tempo de resposta excedido."},
        {"nfe.cancelarnfe mudo", [&] { return e.CancelarNFe("Cliente desistiu da compra").Mensage; }, 29500,
         "ERRO AO TENTAR CANCELAR: Tempo de resposta excedido."},
        // A reply is read once its size stayed the same from one check to the next.
        {"nfe.statusservico erro=\"Certificado &amp; cadeia inv&aacute;lidos\"", [&] { return e.ConsultaServico().Mensage; }, 1000,
         QStringLiteral("ERRO: Certificado & cadeia inválidos")},
        // Empty at first, whole a second later: read two checks after.
        {"nfe.statusservico vazio=1", [&] { return e.ConsultaServico().Mensage; }, 2000, QStringLiteral("Servico em Operacao")},
        {"nfe.statusservico cstat=108", [&] { return e.ConsultaServico().Mensage; }, 1000, QStringLiteral("Servico Paralisado Momentaneamente (curto prazo)")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.controle);
        controle(QByteArray(c.controle) + "\n");
        // Time is measured on the test's clock, so the exact figure can be compared and a wait of
        // 149500 ms costs no real time.
        const qint64 antes = relogio.elapsedMs();
        EXPECT_EQ(c.executar(), c.mensagem);
        EXPECT_EQ(relogio.elapsedMs() - antes, c.esperaMs);
        // The mark of a running operation has to be cleared on every way out, the timeouts
        // included, or the next row could not start clean.
        EXPECT_FALSE(TEmissorNFe::EmOperacao());
        EXPECT_TRUE(QDir(pasta("respostas")).entryList({"*-resp.txt"}, QDir::Files).filter("sta-resp").isEmpty());
    }
}

TEST_F(EmissorFxMonitorTest, EventsAndTextsThatWouldBreakTheCommandLine)
{
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);

    // A motive with a double quote and a line break stays one argument.
    const TReturnInteger canc = e.CancelarNFe(QStringLiteral("Cliente disse \"não\"\r\nquero devolver"));
    EXPECT_FALSE(canc.HasError) << canc.Mensage.toStdString();
    EXPECT_EQ(canc.Value, 135);
    const QJsonArray args = campos(chave + "-env-canc.txt").value("argumentos").toArray();
    ASSERT_EQ(args.size(), 3);
    EXPECT_EQ(args[1].toString(), "Cliente disse 'nao' quero devolver");
    EXPECT_EQ(args[2].toString(), "11222333000181");
    // The reply the cancellation named is what the event filing stores.
    ASSERT_TRUE(e.GravarEvento(teCancelamento, QString()));
    EXPECT_TRUE(dfetest::lerArquivo(e.ArquivoEvento()).contains("procEventoNFe"));
    // The note is already cancelled, so the authority refuses the second request; the message
    // starts with a fixed heading and a carriage return ahead of the reason.
    const TReturnInteger dupla = e.CancelarNFe(QStringLiteral("Cliente desistiu da compra de novo"));
    EXPECT_TRUE(dupla.HasError);
    EXPECT_TRUE(dupla.Mensage.startsWith("CANCELAMENTO RECUSADO\r")) << dupla.Mensage.toStdString();

    // The correction letter's event travels as the exchange file.
    TEmissorNFe &nova = emissor();
    // The first authority holds this same note as authorised and cancelled. On a fresh state it
    // can be authorised again and then corrected.
    estado = std::make_unique<fsim::Estado>(pasta("estado-cce"));
    const QString outraChave = enviarAutorizada(nova);
    const TReturnInteger cce = nova.CartaCorrecaoEletronica(2, QStringLiteral("Endereço: Rua \"Sete\", nº 10"));
    EXPECT_FALSE(cce.HasError) << cce.Mensage.toStdString();
    EXPECT_EQ(cce.Value, 135);
    EXPECT_EQ(cce.Mensage, "Carta de correção HOMOLOGADA");
    // The event writer takes the accents out, as for every event text.
    EXPECT_EQ(campos(outraChave + "-env-cce.txt").value("xCorrecao").toString(), QStringLiteral("Endereco: Rua \"Sete\", n 10"));
    EXPECT_FALSE(QFile::exists(pasta("troca/") + outraChave + "-env-cce.xml"));
    EXPECT_EQ(nova.GetFxNFe().EventoNFe().Evento.Count(), 1);
    // Makes the authority refuse the next event. The number comes back in Value, so a caller can
    // tell which refusal it was without reading the message.
    controle("nfe.xmlenviarevento cstat=573\n");
    const TReturnInteger recusada = nova.CartaCorrecaoEletronica(3, QStringLiteral("Endereco do destinatario errado"));
    EXPECT_TRUE(recusada.HasError);
    EXPECT_EQ(recusada.Value, 573);
    EXPECT_TRUE(recusada.Mensage.startsWith("Carta de correção RECUSADA\r")) << recusada.Mensage.toStdString();
    // Emptied here, since the instruction stays in force for later polls and the manifestation
    // below is an event too.
    controle("");

    // The recipient's manifestation goes to the national organ.
    const TReturnBoolean man = nova.ManifestacaoDestinario(teManifDestConfirmacao, outraChave);
    EXPECT_FALSE(man.HasError) << man.Mensage.toStdString();
    EXPECT_TRUE(man.Value);

    // A void whose justification holds a quote; the command in Windows-1252.
    const TReturnBoolean inu = nova.InutilizarSequencia("11.222.333/0001-81", QStringLiteral("Numeração \"pulada\""), 65, 1, 50, 52);
    EXPECT_FALSE(inu.HasError) << inu.Mensage.toStdString();
    // The name is put together from fixed-width parts: 43 for the state, 24 for the year, the 14
    // digits of the taxpayer number, 65 for the model, 001 for the series, then 000000050 and
    // 000000052 for the first and last number.
    const QString id = "ID432411222333000181650010000000500000000" "52";
    EXPECT_EQ(comandos.value(id + "-ped-inu.txt"),
              QByteArray("NFE.INUTILIZARNFE(\"11222333000181\", \"Numera\xe7\xe3o 'pulada'\", 24, 65, 1, 50, 52)\r\n"));
}

TEST_F(EmissorFxMonitorTest, DownloadsArriveWholeOrSayWhenToTryAgain)
{
    TEmissorNFe &e = emissor();
    const QString chave = carregarNota(e);
    TEmissorFxMonitor &m = fx(e);
    EXPECT_FALSE(m.DownloadNFe(chave.left(43)).Mensage.isEmpty());
    // A key of 43 digits is turned down before anything is sent or waited for. Had a poll run, the
    // map would hold at least the model announcement.
    EXPECT_TRUE(comandos.isEmpty());

    const TReturnString ausente = m.DownloadNFe(chave);
    EXPECT_TRUE(ausente.HasError);
    EXPECT_TRUE(ausente.Mensage.endsWith(", aguarde a Sefaz liberar o documento para download.")) << ausente.Mensage.toStdString();
    EXPECT_EQ(QString::fromLatin1(comandos.value(chave + "-ped-nfe.txt")),
              "NFe.DistribuicaoDFePorChaveNFe(\"" + chave.left(2) + "\", \"11222333000181\", \"" + chave + "\")\r\n");

    // The 120000 characters and the escaped ampersand test that a long reply is not cut and that
    // its escapes are neither resolved nor doubled on the way.
    const QByteArray longo(120000, 'A');
    const QByteArray doc = "<resNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.01\"><chNFe>" + chave.toLatin1() +
                           "</chNFe><xNome>" + longo + " &amp; Cia</xNome></resNFe>";
    arquivo(pasta("dfe/11222333000181/001-resNFe_v1.01.xml"), doc);
    const TReturnString baixado = m.DownloadNFe(chave);
    EXPECT_FALSE(baixado.HasError) << baixado.Mensage.toStdString();
    // The whole text is compared, so one byte lost or added anywhere in the document fails the
    // test.
    EXPECT_EQ(baixado.Value.toUtf8(), doc);
    EXPECT_TRUE(dfe::LerXmlSeguro(baixado.Value.toUtf8()));
}

// The outcome of a send as the sale reads it (EmissorNFe::ConferirEnvio): only an authorisation
// finishes the note, a denial in [ENVIO] or [NFE28] spends the number, a duplicate and every reply
// that is not definite ("ERRO:", one without the note's status or this key's protocol, none) are
// looked up, and only a refusal lets the number go back: the program took the command, so the
// authority's 217 settles nothing. Each row on a state of its own.
TEST_F(EmissorFxMonitorTest, EveryOutcomeOfASendAsTheSaleReadsIt)
{
    // A row states the replies to stage, the three answers the sale must get, and how the name of
    // the last command ends. That ending shows whether the outcome was settled by the send itself
    // or by a look-up.
    struct Caso {
        const char *nome;
        const char *uf;             // RS answers the note at once, SP by receipt ([ENVIO] 103)
        QByteArray controle;        // the send's and the look-up's
        bool jaAutorizada;
        bool autorizada, denegada, podeCancelar;
        QString ultimo;             // the end of the last command file the stand-in journalled
        QString mensagem = {};
        bool semCStat = false;      // the send's reply loses its codes once written
    };
    const QString envio = "-nfe.txt", situacao = "-ped-sit.txt";
    // As an example, in the row with no reply but an authorised note the send is carried out in
    // silence, the wait runs out, the look-up finds the note, and the outcome is Autorizada with
    // -ped-sit.txt as the last command. A row marked jaAutorizada sends the note once beforehand.
    const QList<Caso> casos = {
        {"authorised", "RS", "", false, true, false, false, envio},
        {"SP authorised", "SP", "", false, true, false, false, envio},
        {"authorised out of time (150)", "RS", "nfe.enviarnfe cstat=150\n", false, true, false, false, envio},
        {"denied 302 in [ENVIO]", "RS", "nfe.enviarnfe cstat=302\n", false, false, true, false, envio},
        {"denied 110 in [ENVIO]", "RS", "nfe.enviarnfe cstat=110\n", false, false, true, false, envio},
        {"denied 302 in [NFE28]", "SP", "nfe.enviarnfe cstat=302\n", false, false, true, false, envio},
        {"denied 110 in [NFE28]", "SP", "nfe.enviarnfe cstat=110\n", false, false, true, false, envio},
        {"refused", "RS", "nfe.enviarnfe cstat=778\n", false, false, false, true, envio, "778"},
        {"duplicate, found authorised", "SP", "", true, true, false, false, situacao},
        {"duplicate, not at the authority", "SP", "nfe.consultarnfe cstat=217\n", true, false, false, true, situacao},
        {"duplicate, found denied", "SP", "nfe.consultarnfe cstat=302\n", true, false, true, false, situacao},
        // A protocol of another key answers for another note: looked up, or settling nothing.
        {"duplicate, found under another key", "SP", "nfe.consultarnfe protocolo=outra-chave\n", true, false, false, false, situacao,
         "Protocolo recebido para outra chave: "},
        {"the exchange file under another key, found authorised", "RS", "nfe.enviarnfe protocolo=outra-chave\n", false, true,
         false, false, situacao},
        {"number authorised under another key", "RS",
         "nfe.enviarnfe cstat=539 xmotivo=\"Rejeicao: Duplicidade de NF-e com diferenca na Chave de Acesso "
         "[chNFe:43240311222333000181650010000009991102030415]\"\n",
         false, false, false, false, envio, "43240311222333000181650010000009991102030415"},
        // "ERRO:" after the note was decided and kept, and a reply read before it was whole.
        {"ERRO: after the authorisation", "SP", "nfe.enviarnfe erro-tardio=\"Falha de comunicacao com a Sefaz\"\n", false, true,
         false, false, situacao},
        {"ERRO: after an authorisation out of time", "RS", "nfe.enviarnfe cstat=150 erro-tardio=\"Falha\"\n", false, true, false,
         false, situacao},
        {"ERRO: after a denial", "RS", "nfe.enviarnfe cstat=302 erro-tardio=\"Falha\"\n", false, false, true, false, situacao},
        {"ERRO: after a refusal, not at the authority", "RS", "nfe.enviarnfe cstat=778 erro-tardio=\"Falha\"\n", false, false,
         false, false, situacao, "Falha"},
        {"ERRO:, not at the authority", "RS", "nfe.enviarnfe erro=\"Falha de comunicacao\"\nnfe.consultarnfe cstat=217\n", false,
         false, false, false, situacao, "Falha de comunicacao"},
        {"a reply without [ENVIO] CStat, not at the authority", "RS", "nfe.consultarnfe cstat=217\n", false, false, false, false,
         situacao, "Resposta do Monitor sem a situação da NF-e.", true},
        {"the exchange file under another key, not at the authority", "RS",
         "nfe.enviarnfe protocolo=outra-chave\nnfe.consultarnfe cstat=217\n", false, false, false, false, situacao,
         "Protocolo recebido para outra chave: "},
        {"SP reply written in two steps", "SP", "nfe.enviarnfe escrita=duas-etapas\n", false, true, false, false, situacao},
        // No reply: the look-up decides, and a failed look-up settles nothing; the program took the
        // command, so not even the authority's 217 gives the number back.
        {"no reply, found authorised", "RS", "nfe.enviarnfe mudo\n", false, true, false, false, situacao},
        {"no reply, found denied 110", "RS", "nfe.enviarnfe mudo cstat=110\n", false, false, true, false, situacao},
        {"no reply, not at the authority", "RS", "nfe.enviarnfe mudo\nnfe.consultarnfe cstat=217\n", false, false, false, false,
         situacao},
        {"no reply, look-up ERRO:", "RS", "nfe.enviarnfe mudo\nnfe.consultarnfe erro=\"Servico indisponivel\"\n", false, false,
         false, false, situacao},
        {"no reply, look-up silent", "RS", "nfe.enviarnfe mudo\nnfe.consultarnfe mudo\n", false, false, false, false, situacao},
    };
    int n = 0;
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        estado = std::make_unique<fsim::Estado>(pasta(QStringLiteral("estado-desfecho-%1").arg(++n)));
        // Clears the instructions of the previous row, so that the preparatory send of a duplicate
        // row meets a normal authority.
        controle("");
        TEmissorNFe &e = emissor();
        e.GetFxNFe().Configuracoes().WebServices().setUF(c.uf);
        const QString chave = carregarNota(e);
        // The first send makes the note known to the authority and must succeed. Loading it again
        // puts the unprocessed note back, and the send under test then runs into the duplicate.
        if (c.jaAutorizada) {
            ASSERT_FALSE(e.Enviar(1, false, true).HasError);
            carregarNota(e);
        }
        // Set after the preparation, because the staged replies are meant for the send under test
        // and its look-up.
        controle(c.controle);
        // Runs after the poll that answers the send and blanks the digits after each CStat,
        // leaving a reply with its sections but no status. It is read and written as Latin-1 so
        // that the other bytes stay as they were.
        if (c.semCStat)
            depois = [this] {
                for (const QFileInfo &i : QDir(pasta("respostas")).entryInfoList({"*-nfe-resp.txt"}, QDir::Files))
                    arquivo(i.filePath(),
                            QString::fromLatin1(dfetest::lerArquivo(i.filePath())).replace(QRegularExpression("CStat=\\d+"), "CStat=").toLatin1());
            };
        // ConferirEnvio receives the result of the send and makes any look-up itself, so one call
        // covers the whole path the sale takes.
        const EmissorNFe::TDesfechoEnvio d = EmissorNFe::ConferirEnvio(e, e.Enviar(1, false, true));
        // Dropped in case no poll used it, so it cannot alter a reply of the next row.
        depois = nullptr;
        EXPECT_EQ(d.Autorizada, c.autorizada) << d.Mensage.toStdString();
        EXPECT_EQ(d.Denegada, c.denegada) << d.Mensage.toStdString();
        EXPECT_EQ(d.PodeCancelar, c.podeCancelar) << d.Mensage.toStdString();
        // The message is empty exactly when the note is authorised; each of the other outcomes has
        // to give the user a text.
        EXPECT_EQ(d.Mensage.isEmpty(), d.Autorizada) << d.Mensage.toStdString();
        if (!c.mensagem.isEmpty()) {
            EXPECT_TRUE(d.Mensage.contains(c.mensagem)) << d.Mensage.toStdString();
        }
        // The last command of this note (the model announcement is taken beside the first).
        QString ultimo;
        // Keeps the last journal line whose file name starts with this key. The model announcement
        // has a name without a key and is passed over.
        for (const QByteArray &linha : dfetest::lerArquivo(pasta("diario.jsonl")).split('\n')) {
            const QString arquivo = QJsonDocument::fromJson(linha).object().value("arquivo").toString();
            if (arquivo.startsWith(chave)) ultimo = arquivo;
        }
        EXPECT_EQ(ultimo, chave + c.ultimo);
        // As the sale does: the authorised and the denied note are filed with the authority's protocol.
        if (c.autorizada || c.denegada) {
            ASSERT_TRUE(e.GravarXML(QString()));
            // The protocol number is taken from the authority's own record, so a note filed with
            // the protocol of another key would be noticed.
            const auto nota = estado->registro("notas", chave);
            ASSERT_TRUE(nota);
            EXPECT_TRUE(dfetest::lerArquivo(e.ArquivoNota()).contains("<nProt>" + nota->value("nProt").toString().toUtf8() + "</nProt>"))
                << e.ArquivoNota().toStdString();
            // The rows use the same note, so a file left here could make the next row pass without
            // having written its own.
            QFile::remove(e.ArquivoNota());
        }
    }
}

// A cancellation FxMonitor does not answer through the wait. Left in the command folder (FxMonitor
// not running) it is taken back, as is the look-up, so FxMonitor running once afterwards finds
// nothing: the note stays authorised and the cancellation unconfirmed. Carried out and never
// answered, the look-up made at once finds the note cancelled, and the next request sends nothing.
// A look-up that names another key settles nothing.
TEST_F(EmissorFxMonitorTest, ACancellationUnansweredThroughTheWaitIsTakenBackOrLookedUp)
{
    // One note serves all the rows. It stays authorised through the first two and is cancelled by
    // the third, so that row has to remain the last.
    TEmissorNFe &e = emissor();
    const QString chave = enviarAutorizada(e);
    const QString comando = chave + "-env-canc.txt";
    struct Caso {
        const char *nome;
        bool parado;          // FxMonitor not running through the wait
        QByteArray controle;
        bool incerto, cancelada;
    };
    const Caso casos[] = {
        {"an error text, then a look-up for another key", false,
         "nfe.cancelarnfe erro=\"Falha\"\nnfe.consultarnfe protocolo=outra-chave\n", true, false},
        {"FxMonitor idle through the wait", true, "", true, false},
        {"FxMonitor carries it out and never answers", false, "nfe.cancelarnfe mudo\n", false, true},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        controle(c.controle);
        // While this is set, the clock runs on but nothing takes the commands, so the emitter
        // reaches its time limit with its file still in the folder.
        parado = c.parado;
        comandos.clear();
        const EmissorNFe::TDesfechoCancelamento d = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        parado = false;
        EXPECT_EQ(d.Cancelada, c.cancelada) << d.Mensage.toStdString();
        EXPECT_EQ(d.Incerto, c.incerto) << d.Mensage.toStdString();
        EXPECT_FALSE(d.ComOPrograma) << d.Mensage.toStdString();
        EXPECT_TRUE(d.PorPrograma);
        EXPECT_TRUE(QDir(pasta("comandos")).entryList({"*.txt"}, QDir::Files).isEmpty())
            << QDir(pasta("comandos")).entryList(QDir::Files).join(' ').toStdString();
        controle("");
        // Polls once more with normal replies. A cancellation forgotten in the folder would now be
        // carried out, and the record checked below would show it.
        varrer();
        EXPECT_EQ(estado->registro("notas", chave)->value("cancelada").toBool(), c.cancelada);
        QFile::remove(pasta("respostas/") + chave + "-env-canc-resp.txt");
        // What follows concerns the cancelled note alone: a second request for a cancellation that
        // has already been registered.
        if (!c.cancelada) continue;
        // Emptied so that the check below speaks of the second request and not of the command sent
        // by the first.
        comandos.clear();
        const EmissorNFe::TDesfechoCancelamento depois = EmissorNFe::ConferirCancelamento(e, "Cliente desistiu da compra");
        EXPECT_TRUE(depois.Cancelada) << depois.Mensage.toStdString();
        EXPECT_FALSE(comandos.contains(comando));
        // One file with the cancellation's event code 110111 shows that the authority registered
        // the event a single time, although it was requested twice.
        EXPECT_EQ(QDir(pasta("estado/eventos")).entryList({chave + "_110111_*.json"}, QDir::Files).size(), 1);
    }
}

} // namespace
