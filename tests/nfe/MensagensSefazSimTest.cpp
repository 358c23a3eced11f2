// The requests as written here, signed by xmlsec1 and posted to the stand-in tax authority, and its
// replies read back: the writers speak what the authority accepts and the readers read what it answers.

#include "MensagensTeste.h"
#include "SimTestKit.h"
#include "nfe/ConsReciDFe.h"
#include "nfe/ConsSitNFe.h"
#include "nfe/ConsStatServ.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/InutNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/RetConsReciDFe.h"
#include "nfe/RetConsSitNFe.h"
#include "nfe/RetConsStatServ.h"
#include "nfe/RetEnvEventoNFe.h"
#include "nfe/RetEnvNFe.h"
#include "nfe/RetInutNFe.h"
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Marked UTC but meant as a bare wall clock: it reads 12:00, the same hour as the 12:00:00-03:00
// that SetUp passes to --now. It goes into dhEvento as it is, so changing one of the two without
// the other moves events away from the simulator's time.
const QDateTime kAgora(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);   // the stand-in's clock, at -03:00
// ... as its answers give it back: the same wall clock with the offset they carry
const QDateTime kAgoraLido(QDate(2026, 12, 15), QTime(12, 0), Qt::OffsetFromUTC, -3 * 3600);

// Each test gets its own simulator process with an empty state folder, so notes sent in one test
// are unknown in the next. The helpers write and sign a message, post it and hand back the raw
// reply, which the test assigns to a reader's Leitor.Arquivo before calling LerXml.
class MensagensSefazSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The control file is only named here; it comes into being when a test calls controle.
        // State and control both live in the temporary folder, and the clock is set so that
        // replies carry a date the tests can compare exactly.
        sim = std::make_unique<simtest::Processo>(
            SEFAZ_SIM, QStringList{"--cert", simtest::pki("server.pem"), "--key", simtest::pki("server.key"),
                                   "--client-ca", simtest::pki("client-cas.pem"), "--state", dir.filePath("estado"),
                                   "--control", dir.filePath("controle.txt"), "--now", "2026-12-15T12:00:00-03:00",
                                   "--xsd", simtest::pastaSchemas()});
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to post to a
        // process that never started.
        ASSERT_TRUE(sim->iniciado()) << sim->saida().constData();
    }
    void controle(const QByteArray &texto)
    {
        // WriteOnly truncates, so each call replaces the earlier instructions instead of adding to
        // them. The file is flushed when f goes out of scope, before the caller can post its next
        // message.
        QFile f(dir.filePath("controle.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
    }
    // Posts one message to a service of SP homologation; the reply is the whole SOAP text, which
    // the readers search for their root. Both are kept for inspection.
    QString postar(const QString &nome, const QString &servico, const QString &operacao, const QByteArray &msg)
    {
        // The port is asked of the running process at each call, so no port number is written into
        // the tests.
        const QString url = QStringLiteral("https://localhost:%1/ws/SP/H/%2").arg(sim->porta()).arg(servico);
        // The message goes inside a SOAP envelope, and an XML declaration is only legal at the
        // very start of a document, hence semDeclaracao.
        const simtest::Http h = simtest::postar(url, simtest::envelope(servico, simtest::semDeclaracao(msg)),
                                                simtest::acao(servico, operacao));
        // An EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a value. A
        // reply other than 200 is therefore still saved and returned, and the reader then works on
        // whatever came back.
        EXPECT_EQ(h.codigo, 200) << nome.toStdString() << ": " << h.corpo.constData();
        msgteste::guardar(QStringLiteral("sefaz-sim-") + nome + QStringLiteral("-ped.xml"), QString::fromUtf8(msg));
        msgteste::guardar(QStringLiteral("sefaz-sim-") + nome + QStringLiteral("-ret.xml"), QString::fromUtf8(h.corpo));
        return QString::fromUtf8(h.corpo);
    }
    QString situacao(const QString &chave)
    {
        TConsSitNFe c;
        c.tpAmb = taHomologacao;
        c.chNFe = chave;
        c.Versao = QStringLiteral("4.00");
        c.GerarXML();
        return postar(QStringLiteral("sit-") + chave, QStringLiteral("NFeConsultaProtocolo4"),
                      QStringLiteral("/nfeConsultaNF"), c.Gerador.ArquivoFormatoXML.toUtf8());
    }
    // One event of the shop's note, written here and signed on its infEvento.
    QString evento(const QString &nome, const std::function<void(TInfEvento &)> &preencher)
    {
        // The order matters: defaults, then the caller's callback, which may override them, then
        // two passes of the writer, then the signature over the final text.
        TEventoNFe ev;
        ev.idLote = 1;
        ev.Versao = QStringLiteral("1.00");
        TInfEventoCollectionItem &item = *ev.Evento.New();
        item.InfEvento.tpAmb = taHomologacao;
        item.InfEvento.dhEvento = kAgora;
        item.InfEvento.nSeqEvento = 1;
        preencher(item.InfEvento);
        ev.GerarXML();
        // The first GerarXML is what fills InfEvento.id; the signature must refer to it as # plus
        // that id, so the text is generated again once the URI is known. Only the second pass has
        // its result checked.
        item.signature.URI = QLatin1Char('#') + item.InfEvento.id;
        EXPECT_TRUE(ev.GerarXML()) << ev.Gerador.ListaDeAlertas.join('\n').toStdString();
        const QByteArray assinado = simtest::assinar(ev.Gerador.ArquivoFormatoXML.toUtf8(), QStringLiteral("infEvento"));
        EXPECT_FALSE(assinado.isEmpty());
        return postar(nome, QStringLiteral("NFeRecepcaoEvento4"), QStringLiteral("/nfeRecepcaoEvento"), assinado);
    }

    // Declared first, so the state-table offsets are in force before the process starts and stay
    // so until everything else is destroyed.
    msgteste::TFusoPorUF fuso;
    QTemporaryDir dir;
    // Declared after dir, so it is destroyed before it: the process goes away while its state and
    // control files still exist.
    std::unique_ptr<simtest::Processo> sim;
};

} // namespace

// One note travels through its whole life, and each step feeds the next: the receipt number from
// the batch reply goes into the query, the protocol number from the query into the cancellation,
// and the key into everything after. The steps cannot be reordered.
TEST_F(MensagensSefazSimTest, StatusAuthorisationByReceiptSituationCancellationAndCorrection)
{
    TConsStatServ cs(QStringLiteral("4.00"), nfemsg::AtributoNamespaceNFe(), QString(), true);
    cs.tpAmb = taHomologacao;
    cs.cUF = 35;
    cs.GerarXML();
    TRetConsStatServ status;
    status.Leitor.Arquivo = postar(QStringLiteral("status"), QStringLiteral("NFeStatusServico4"),
                                   QStringLiteral("/nfeStatusServicoNF"), cs.Gerador.ArquivoFormatoXML.toUtf8());
    ASSERT_TRUE(status.LerXml());
    EXPECT_EQ(status.cStat, 107);
    EXPECT_EQ(status.versao, QStringLiteral("4.00"));
    EXPECT_EQ(status.tpAmb, taHomologacao);
    EXPECT_EQ(status.cUF, 35);
    EXPECT_EQ(status.dhRecbto, kAgoraLido);

    // the batch goes by receipt; the first query finds it still in process
    controle("recibo polls=1\n");
    simtest::DadosNota d;
    d.nNF = 31;
    const QByteArray nota = simtest::notaAssinada(d);
    const QString chave = simtest::chave(d);
    // The batch is put together as bytes around the signed note, because writing the note again
    // could change what its digest covers. indSinc 0 asks for asynchronous handling, which is why
    // the reply is 103 with a receipt and not a protocol.
    const QByteArray lote = "<enviNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><idLote>1</idLote>"
                            "<indSinc>0</indSinc>" + simtest::semDeclaracao(nota) + "</enviNFe>";
    TretEnvNFe env;
    env.Leitor.Arquivo = postar(QStringLiteral("lote"), QStringLiteral("NFeAutorizacao4"),
                                QStringLiteral("/nfeAutorizacaoLote"), lote);
    ASSERT_TRUE(env.LerXml());
    EXPECT_EQ(env.cStat, 103);
    EXPECT_EQ(env.infRec.nRec.size(), 15);
    EXPECT_EQ(env.infRec.dhRecbto, kAgoraLido);

    // Written once and posted twice unchanged: only the simulator's answer differs between the two
    // queries.
    TConsReciDFe cr(QStringLiteral("4.00"), nfemsg::AtributoNamespaceNFe(), QStringLiteral("NFe"));
    cr.tpAmb = taHomologacao;
    cr.nRec = env.infRec.nRec;
    ASSERT_TRUE(cr.GerarXML());
    int cStats[2] = {0, 0};
    // Lives outside the loop because p, taken below, refers to an item inside it and is used to
    // the end of the test. The readers made in the loop are gone after each turn.
    TRetConsReciDFe ret;
    for (int i = 0; i < 2; ++i) {
        TRetConsReciDFe r;
        r.Leitor.Arquivo = postar(QStringLiteral("recibo%1").arg(i), QStringLiteral("NFeRetAutorizacao4"),
                                  QStringLiteral("/nfeRetAutorizacaoLote"), cr.Gerador.ArquivoFormatoXML.toUtf8());
        ASSERT_TRUE(r.LerXML());
        cStats[i] = r.cStat;
        if (i == 0)
            EXPECT_EQ(r.ProtDFe.Count(), 0);
        else
            ret.Leitor.Arquivo = r.Leitor.Arquivo;
    }
    // 105 is a batch still in process and 104 one that is done; the polls=1 instruction allows
    // exactly one 105 first.
    EXPECT_EQ(cStats[0], 105);
    EXPECT_EQ(cStats[1], 104);
    ASSERT_TRUE(ret.LerXML());
    EXPECT_EQ(ret.nRec, env.infRec.nRec);
    ASSERT_EQ(ret.ProtDFe.Count(), 1);
    const TProtDFeCollectionItem &p = ret.ProtDFe[0];
    EXPECT_EQ(p.chDFe, chave);
    EXPECT_EQ(p.cStat, 100);
    EXPECT_EQ(p.nProt.size(), 15);
    // Ties the protocol to the very text that was signed: the authority must echo the digest found
    // in the note's signature.
    EXPECT_EQ(p.digVal, simtest::digestValue(nota));
    EXPECT_TRUE(p.XMLprotDFe.startsWith(QStringLiteral("<protNFe")));
    EXPECT_TRUE(p.XMLprotDFe.endsWith(QStringLiteral("</protNFe>")));

    TRetConsSitNFe autorizada;
    autorizada.Leitor.Arquivo = situacao(chave);
    ASSERT_TRUE(autorizada.LerXml());
    EXPECT_EQ(autorizada.cStat, 100);
    EXPECT_EQ(autorizada.protNFe.nProt, p.nProt);
    EXPECT_EQ(autorizada.protNFe.chNFe, chave);
    EXPECT_EQ(autorizada.procEventoNFe.Count(), 0);

    // cancellation: author and organ taken from the key
    TRetEventoNFe canc;
    // CNPJ is left unset here, and the check on pe.InfEvento.CNPJ further down shows that it was
    // filled with the issuer's.
    canc.Leitor.Arquivo = evento(QStringLiteral("canc"), [&](TInfEvento &e) {
        e.chNFe = chave;
        e.tpEvento = teCancelamento;
        e.detEvento.nProt = p.nProt;
        e.detEvento.xJust = QStringLiteral("Cancelamento por erro de digitação");
    });
    ASSERT_TRUE(canc.LerXml());
    // Two levels of answer: 128 says the batch of events was handled, and only the inner 135 says
    // this event was registered.
    EXPECT_EQ(canc.cStat, 128);
    ASSERT_EQ(canc.retEvento.Count(), 1);
    const TRetInfEvento &rc = canc.retEvento[0].RetInfEvento;
    EXPECT_EQ(rc.cStat, 135) << rc.xMotivo.toStdString();
    EXPECT_EQ(rc.chNFe, chave);
    EXPECT_EQ(rc.tpEvento, teCancelamento);
    EXPECT_EQ(rc.nSeqEvento, 1);
    EXPECT_EQ(rc.nProt.size(), 15);

    TRetConsSitNFe cancelada;
    cancelada.Leitor.Arquivo = situacao(chave);
    ASSERT_TRUE(cancelada.LerXml());
    // The situation turns from 100 to 101, while protNFe still holds the authorisation's number;
    // the cancellation's own protocol sits in the event.
    EXPECT_EQ(cancelada.cStat, 101);
    EXPECT_EQ(cancelada.protNFe.nProt, p.nProt);
    ASSERT_EQ(cancelada.procEventoNFe.Count(), 1);
    const TRetEventoNFe &pe = cancelada.procEventoNFe[0].RetEventoNFe;
    EXPECT_EQ(pe.InfEvento.tpEvento, teCancelamento);
    EXPECT_EQ(pe.InfEvento.CNPJ, d.cnpj);
    // Set in the callback as "digitação" but coming back without accents, so a comparison with the
    // original text would fail.
    EXPECT_EQ(pe.InfEvento.detEvento.xJust, QStringLiteral("Cancelamento por erro de digitacao"));
    EXPECT_FALSE(pe.signature.SignatureValue.isEmpty());
    ASSERT_EQ(pe.retEvento.Count(), 1);
    EXPECT_EQ(pe.retEvento[0].RetInfEvento.nProt, rc.nProt);
    // the event document the situation carries reads back as an event of its own
    TEventoNFe lido;
    ASSERT_TRUE(lido.LerXMLFromString(pe.XML));
    EXPECT_EQ(lido.Evento[0].InfEvento.chNFe, chave);
    EXPECT_EQ(lido.Evento[0].RetInfEvento.cStat, 135);

    TRetEventoNFe cce;
    // nSeqEvento is 1 again although the cancellation had 1 as well: the two events differ in
    // tpEvento.
    cce.Leitor.Arquivo = evento(QStringLiteral("cce"), [&](TInfEvento &e) {
        e.chNFe = chave;
        e.CNPJ = d.cnpj;
        e.tpEvento = teCCe;
        e.detEvento.xCorrecao = QStringLiteral("Corrige o endereço de entrega da mercadoria");
        e.detEvento.setxCondUso(QString());
    });
    ASSERT_TRUE(cce.LerXml());
    ASSERT_EQ(cce.retEvento.Count(), 1);
    EXPECT_EQ(cce.retEvento[0].RetInfEvento.tpEvento, teCCe);
    EXPECT_EQ(cce.retEvento[0].RetInfEvento.cStat, 135) << cce.retEvento[0].RetInfEvento.xMotivo.toStdString();
}

TEST_F(MensagensSefazSimTest, VoidingARangeAndTheUnknownNote)
{
    TinutNFe inut;
    inut.tpAmb = taHomologacao;
    inut.cUF = 35;
    // Given with four digits here and read back from the reply as 26.
    inut.ano = 2026;
    inut.CNPJ = QStringLiteral("11222333000181");
    inut.modelo = 55;
    inut.serie = 1;
    inut.nNFIni = 20;
    inut.nNFFin = 25;
    inut.xJust = QStringLiteral("Numeracao pulada por falha no sistema");
    inut.Versao = QStringLiteral("4.00");
    inut.GerarXML();
    // Two passes as in evento: the first yields IDInutilizacao, which the signature's URI needs
    // before the text that gets signed is written.
    inut.signature.URI = QLatin1Char('#') + inut.IDInutilizacao;
    ASSERT_TRUE(inut.GerarXML()) << inut.Gerador.ListaDeAlertas.join('\n').toStdString();
    const QByteArray assinado = simtest::assinar(inut.Gerador.ArquivoFormatoXML.toUtf8(), QStringLiteral("infInut"));
    ASSERT_FALSE(assinado.isEmpty());
    // The reader of the reply is a member of the request object, so inut has to outlive r.
    TRetInutNFe &r = inut.RetInutNFe;
    r.Leitor.Arquivo = postar(QStringLiteral("inut"), QStringLiteral("NFeInutilizacao4"),
                              QStringLiteral("/nfeInutilizacaoNF"), assinado);
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 102) << r.xMotivo.toStdString();
    EXPECT_EQ(r.nProt.size(), 15);
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.ano, 26);
    EXPECT_EQ(r.CNPJ, inut.CNPJ);
    EXPECT_EQ(r.Modelo, 55);
    EXPECT_EQ(r.Serie, 1);
    EXPECT_EQ(r.nNFIni, 20);
    EXPECT_EQ(r.nNFFin, 25);
    EXPECT_EQ(r.dhRecbto, kAgoraLido);

    simtest::DadosNota d;
    // A number never sent in this test, and the state folder is new, so the authority answers 217.
    // The reader must then leave the protocol text empty and the cancellation status at 0.
    d.nNF = 999;
    TRetConsSitNFe desconhecida;
    desconhecida.Leitor.Arquivo = situacao(simtest::chave(d));
    ASSERT_TRUE(desconhecida.LerXml());
    EXPECT_EQ(desconhecida.cStat, 217);
    EXPECT_EQ(desconhecida.XMLprotNFe, QString());
    EXPECT_EQ(desconhecida.retCancNFe.cStat, 0);
}
