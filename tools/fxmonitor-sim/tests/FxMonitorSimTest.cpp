// The command-file monitor stand-in driven through its folders only: every command with its INI
// answer in the success, refusal and error forms, one poll per run.

#include "SimTestKit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace simtest;

namespace {

const QString kNs = "http://www.portalfiscal.inf.br/nfe";
const QString kChaveGrande = "35261111444777000161550010000012341876543214";   // the distribution's large note

// Each poll is a separate process, so what one run must know of another has to pass through the
// state, control and journal files in dir. The uni folders serve the second simulator, which
// shares that state.
class FxMonitorSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {"comandos", "respostas", "troca", "enviadas", "uni/envio", "uni/enviadas", "uni/erro",
                              "uni/retorno", "uni/aguardando"})
            QDir().mkpath(dir.filePath(p));
    }
    QString pasta(const QString &p) const { return dir.filePath(p); }
    void rodar(const QStringList &extra = {})
    {
        // The extra options come last: cases that repeat --cert, --key or --now count on the later
        // value replacing the default. The fixed --now keeps dates and deadlines independent of
        // the day the test runs.
        const Saida s = executar(FXMONITOR_SIM, QStringList{"--comandos", pasta("comandos"), "--respostas", pasta("respostas"),
                                                 "--troca", pasta("troca"), "--enviadas", pasta("enviadas"), "--estado",
                                                 pasta("estado"), "--controle", pasta("controle.txt"), "--diario",
                                                 pasta("diario.jsonl"), "--cert", pki("client.pem"), "--key",
                                                 pki("client.key"), "--client-ca", pki("client-cas.pem"), "--dfe",
                                                 SEFAZ_SIM_DFE, "--now", "2026-12-15T12:00:00-03:00", "--uma-vez"} + extra);
        // A failed ASSERT leaves only this helper, so the calling test goes on and may report
        // further failures that follow from this one.
        ASSERT_EQ(s.rc, 0) << s.err.constData();
    }
    void gravar(const QString &rel, const QByteArray &bytes)
    {
        // WriteOnly truncates, so writing the same name again replaces the whole content. The
        // folder must already exist.
        QFile f(pasta(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ler(const QString &rel) const
    {
        QFile f(pasta(rel));
        // Missing and empty files both give empty bytes here; where the difference matters, a test
        // checks for existence separately.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Writes the command (Windows-1252 bytes, CR LF) and answers the reply's text.
    QByteArray comando(const QString &nome, const QByteArray &linha, const QStringList &extra = {})
    {
        gravar("comandos/" + nome + ".txt", linha + "\r\n");
        rodar(extra);
        const QByteArray r = ler("respostas/" + nome + "-resp.txt");
        // Removing the reply lets a test reuse a command name: a run that answers nothing then
        // gives empty text, not the previous answer.
        QFile::remove(pasta("respostas/" + nome + "-resp.txt"));
        return r;
    }
    // "SECTION/Key" -> value of an INI text.
    static QMap<QString, QString> ini(const QByteArray &texto)
    {
        QMap<QString, QString> m;
        QString secao;
        // Under [ENVIO], the line CStat=100 becomes "ENVIO/CStat" -> "100". Only the first equals
        // sign splits, so XML with attributes stays whole as a value. Lines without a key are
        // skipped, and a repeated key keeps its last value.
        for (QString l : QString::fromUtf8(texto).split("\r\n")) {
            if (l.startsWith('[') && l.endsWith(']')) secao = l.mid(1, l.size() - 2);
            else if (const qsizetype eq = l.indexOf('='); eq > 0) m.insert(secao + "/" + l.left(eq), l.mid(eq + 1));
        }
        return m;
    }
    QString xmlNaTroca(const DadosNota &d)
    {
        // The file is named after the note's key, so the same note written again replaces whatever
        // a send left there.
        const QString k = chave(d);
        gravar("troca/" + k + "-nfe.xml", notaTemplate(d));
        return pasta("troca/" + k + "-nfe.xml");
    }
    // A note of the shop numbered n, authorised through the monitor; its key.
    QString autorizada(int n)
    {
        DadosNota d;
        d.nNF = n;
        // EXPECT is used because ASSERT cannot return from a function with a result. The key
        // therefore comes back even when the authorisation failed, and the caller's later checks
        // fail with it.
        EXPECT_EQ(ini(comando("envio", "NFE.ENVIARNFE(\"" + xmlNaTroca(d).toUtf8() + "\",1,1,0,1,1)")).value("ENVIO/CStat"),
                  "100");
        return chave(d);
    }
    QList<QJsonObject> diario() const
    {
        QList<QJsonObject> l;
        // The journal has one JSON object per line; the empty piece after the final line end is
        // dropped, so last() is the newest command.
        for (const QByteArray &linha : ler("diario.jsonl").split('\n'))
            if (!linha.isEmpty()) l << QJsonDocument::fromJson(linha).object();
        return l;
    }
    // Replaces all earlier control entries. The text stays in place for later runs, so an entry
    // without "once" keeps acting until the next call.
    void controle(const QByteArray &texto) { gravar("controle.txt", texto); }
    // The event file the emitter writes into the exchange folder (its writer leaves the versions out).
    QByteArray evento(const QString &k, const QString &tp, int seq, const QString &cOrgao, const QByteArray &detalhe)
    {
        // The Id joins the type, the 44-digit key and a sequence padded to two digits: type 110110
        // with sequence 1 gives ID110110, the key, then 01, 54 characters in all.
        const QByteArray id = "ID" + tp.toUtf8() + k.toUtf8() + QByteArray::number(seq).rightJustified(2, '0');
        // The detail is inserted as it stands, so it must already be well-formed XML that begins
        // with its descEvento. The author's CNPJ is fixed to the shop's, even for a key of another
        // issuer.
        return "<envEvento xmlns=\"" + kNs.toUtf8() + "\" versao=\"\"><idLote>1</idLote><evento xmlns=\"" +
               kNs.toUtf8() + "\" versao=\"\"><infEvento Id=\"" + id + "\"><cOrgao>" + cOrgao.toUtf8() +
               "</cOrgao><tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>" + k.toUtf8() +
               "</chNFe><dhEvento>2026-12-15T12:00:00-03:00</dhEvento><tpEvento>" + tp.toUtf8() + "</tpEvento><nSeqEvento>" +
               QByteArray::number(seq) + "</nSeqEvento><verEvento></verEvento><detEvento versao=\"\">" + detalhe +
               "</detEvento></infEvento></evento></envEvento>";
    }
    Saida verificar(const QByteArray &xml, const QString &elemento)
    {
        gravar("verificar.xml", xml);
        // Without a DTD, xmlsec1 has to be told that Id is an identifier on this element, or the
        // signature's reference would not resolve. Only the root is trusted; the issuing
        // certificate merely completes the chain. Exit code 0 means the signature verified.
        return executar("xmlsec1", {"--verify", "--id-attr:Id", elemento, "--trusted-pem", pki("ca.pem"),
                                    "--untrusted-pem", pki("issuing-ca.pem"), pasta("verificar.xml")});
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(FxMonitorSimTest, CommandLinesAreParsedOrRefusedWithERRO)
{
    struct Caso {
        const char *nome;
        QByteArray linha;
        QByteArray inicio;        // of the reply
        QStringList argumentos;   // as journalled
    };
    // The names mix NFe and NFE, so matching must ignore case at least there. A comma inside
    // quotes belongs to the argument, an unknown command still has its arguments journalled, and a
    // path outside the exchange folder is answered like a missing file.
    const Caso casos[] = {
        {"modelo", "NFe.SetModeloDF(65)", "OK:", {"65"}},
        {"modelo-invalido", "NFe.SetModeloDF(99)", "ERRO:", {"99"}},
        {"sem-argumentos", "NFE.StatusServico", "[STATUS]", {}},
        {"aspas-e-brancos", "NFE.INUTILIZARNFE(\"11.222.333/0001-81\", \"Falha, com virgula\", 26, 55, 1, 40, 41)",
         "[INUTILIZACAO]", {"11.222.333/0001-81", "Falha, com virgula", "26", "55", "1", "40", "41"}},
        {"aspas-sem-par", "NFE.CANCELARNFE(\"3526, \"motivo\")", "ERRO:", {}},
        {"desconhecido", "NFE.IMPRIMIRDANFE(\"x\")", "ERRO: Comando desconhecido", {"x"}},
        {"sem-arquivo", "NFE.ENVIARNFE(\"" + pasta("troca/nao-existe.xml").toUtf8() + "\",1,1,0,1,1)",
         "ERRO: Arquivo nao encontrado", {pasta("troca/nao-existe.xml"), "1", "1", "0", "1", "1"}},
        {"fora-da-troca", "NFE.CONSULTARNFE(\"/etc/hostname\")", "ERRO: Arquivo nao encontrado", {"/etc/hostname"}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const QByteArray r = comando(c.nome, c.linha);
        EXPECT_TRUE(r.startsWith(c.inicio)) << r.constData();
        // The command just run wrote the newest journal entry, so the last one belongs to this
        // case.
        const QJsonObject campos = diario().last().value("campos").toObject();
        EXPECT_EQ(campos.value("finsDeLinha").toString(), "CRLF");
        // With unpaired quotes there is no dependable argument list to compare; the start of the
        // reply is the whole check for that case.
        if (!r.startsWith("ERRO: Aspas")) {
            QStringList args;
            for (const QJsonValue &v : campos.value("argumentos").toArray()) args << v.toString();
            EXPECT_EQ(args, c.argumentos);
        }
    }
    // Windows-1252: the accent and the euro sign come through as the emitter meant them
    comando("acentos", "NFE.INUTILIZARNFE(\"11222333000181\", \"Emiss\xe3o cancelada por \x80 errado\", 26, 55, 1, 50, 50)");
    // Byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this tells
    // the two decodings apart; 0xE3 alone would not.
    EXPECT_EQ(diario().last().value("campos").toObject().value("xJust").toString(),
              QString::fromUtf8("Emissão cancelada por € errado"));

    // a command still without its line end is read again, then taken as it stands
    gravar("comandos/meio.txt", "NFE.StatusServico");
    // Fourteen runs leave the unfinished command in place and the fifteenth answers it. As each
    // run is a new process, the number of tries has to survive between runs.
    for (int i = 0; i < 14; ++i) rodar();
    EXPECT_TRUE(QFile::exists(pasta("comandos/meio.txt")));
    rodar();
    EXPECT_TRUE(ler("respostas/meio-resp.txt").startsWith("[STATUS]"));
    // other names are left alone
    gravar("comandos/notas.xml", "<x/>");
    rodar();
    EXPECT_TRUE(QFile::exists(pasta("comandos/notas.xml")));
}

TEST_F(FxMonitorSimTest, SendSynchronousAndAsynchronousAndTheDuplicateOfAnotherStandIn)
{
    DadosNota d;
    d.nNF = 71;
    const QString xml = xmlNaTroca(d);
    auto r = ini(comando("envio", "NFE.ENVIARNFE(\"" + xml.toUtf8() + "\",1,1,0,1,1)"));
    EXPECT_EQ(r.value("ENVIO/CStat"), "100");
    EXPECT_EQ(r.value("NFE28/CStat"), "100");
    EXPECT_FALSE(r.value("NFE28/XMotivo").isEmpty());
    // A synchronous send replaces the note in the exchange folder with the processed document,
    // under the same name.
    const QByteArray proc = ler("troca/" + chave(d) + "-nfe.xml");
    EXPECT_TRUE(proc.contains("<nfeProc")) << proc.left(200).constData();
    // The signature covers infNFe, so it must still verify after the note has been wrapped
    // together with its protocol.
    EXPECT_EQ(verificar(proc, "infNFe").rc, 0);

    DadosNota a;
    a.nNF = 72;
    // The last argument picks the mode: with 0 the ENVIO section reports only the lot received
    // (103), while the note's own result, 100, comes in its section of the same reply.
    r = ini(comando("assincrono", "NFE.ENVIARNFE(\"" + xmlNaTroca(a).toUtf8() + "\",1,1,0,1,0)"));
    EXPECT_EQ(r.value("ENVIO/CStat"), "103");
    EXPECT_EQ(r.value("NFE28/CStat"), "100");

    // authorised through the folder-exchange stand-in, sharing the state: a duplicate here
    DadosNota u;
    // This note is first authorised by the other program with the same --estado folder; that
    // shared folder is the only link between the two runs.
    u.nNF = 73;
    gravar("uni/envio/" + chave(u) + "-nfe.xml", notaTemplate(u));
    const Saida s = executar(UNINFE_SIM, {"--envio", pasta("uni/envio"), "--enviadas", pasta("uni/enviadas"), "--erro",
                                          pasta("uni/erro"), "--retorno", pasta("uni/retorno"), "--aguardando",
                                          pasta("uni/aguardando"), "--estado", pasta("estado"), "--cert",
                                          pki("client.pem"), "--key", pki("client.key"), "--client-ca",
                                          pki("client-cas.pem"), "--now",
                                          "2026-12-15T12:00:00-03:00", "--uma-vez"});
    ASSERT_EQ(s.rc, 0) << s.err.constData();
    // Proves the first authorisation before the duplicate is tried; otherwise the 204 below would
    // have no basis. The month folder 202612 matches the date given with --now.
    ASSERT_TRUE(QFile::exists(pasta("uni/enviadas/202612/" + chave(u) + "-procNFe.xml")));
    const QString xu = xmlNaTroca(u);
    r = ini(comando("duplicada", "NFE.ENVIARNFE(\"" + xu.toUtf8() + "\",1,1,0,1,0)"));
    // The lot is still received normally; the duplicate shows only in the note's own section, so a
    // caller that reads ENVIO alone would miss it.
    EXPECT_EQ(r.value("ENVIO/CStat"), "103");
    EXPECT_EQ(r.value("NFE28/CStat"), "204");
    // A refused note stays byte for byte as it was written, unlike an authorised one, which is
    // replaced.
    EXPECT_EQ(ler("troca/" + chave(u) + "-nfe.xml"), notaTemplate(u));   // left for the consultation

    // consultation of the note the send left in the exchange folder
    r = ini(comando("consulta", "NFE.CONSULTARNFE(\"" + xu.toUtf8() + "\")"));
    EXPECT_EQ(r.value("CONSULTA/CStat"), "100");
    EXPECT_EQ(r.value("CONSULTA/chNFe"), chave(u));
    EXPECT_EQ(r.value("CONSULTA/tpAmb"), "2");
    // The time is the one given with --now, but without its -03:00 offset.
    EXPECT_EQ(r.value("CONSULTA/dhRecbto"), "2026-12-15T12:00:00");
    EXPECT_EQ(r.value("CONSULTA/nProt").size(), 15);
    EXPECT_FALSE(r.value("CONSULTA/digVal").isEmpty());
    DadosNota n;
    n.nNF = 74;
    r = ini(comando("desconhecida", "NFE.CONSULTARNFE(\"" + xmlNaTroca(n).toUtf8() + "\")"));
    EXPECT_EQ(r.value("CONSULTA/CStat"), "217");
    // This holds for an absent key as well as an empty one, since the map answers an empty string
    // for a key it lacks.
    EXPECT_EQ(r.value("CONSULTA/nProt"), "");

    // A forced error replaces the whole INI reply with one ERRO line, so this case compares raw
    // bytes rather than parsed keys.
    controle("nfe.enviarnfe erro=\"Certificado nao encontrado\"\n");
    DadosNota e;
    e.nNF = 75;
    EXPECT_EQ(comando("erro", "NFE.ENVIARNFE(\"" + xmlNaTroca(e).toUtf8() + "\",1,1,0,1,1)"),
              "ERRO: Certificado nao encontrado\r\n");
}

TEST_F(FxMonitorSimTest, CancellationEventsVoidDistributionAndStatus)
{
    const QString k = autorizada(81);

    auto r = ini(comando("canc", "NFE.CANCELARNFE(\"" + k.toUtf8() + "\",\"Cancelamento por erro de digitacao\",\"11222333000181\")"));
    EXPECT_EQ(r.value("CANCELAMENTO/CStat"), "135");
    // The file name carries the event's identity: key, type 110111 for the cancellation, and
    // sequence 01.
    const QByteArray proc = ler("troca/" + k + "_110111_01-procEventoNFe.xml");
    EXPECT_EQ(r.value("CANCELAMENTO/Arquivo"), pasta("troca/" + k + "_110111_01-procEventoNFe.xml"));
    EXPECT_EQ(verificar(proc, "infEvento").rc, 0);
    EXPECT_EQ(r.value("STATUS/XMotivo"), r.value("CANCELAMENTO/XMotivo"));
    // Repeating the cancellation in a new process shows that the event was kept in the state. The
    // duplicate, 573, names no file in Arquivo.
    r = ini(comando("canc2", "NFE.CANCELARNFE(\"" + k.toUtf8() + "\",\"Cancelamento por erro de digitacao\",\"11222333000181\")"));
    EXPECT_EQ(r.value("CANCELAMENTO/CStat"), "573");
    EXPECT_EQ(r.value("CANCELAMENTO/Arquivo"), "");

    const QByteArray cce = evento(k, "110110", 1, "35",
                                  "<descEvento>Carta de Correcao</descEvento><xCorrecao>Endereco de entrega corrigido"
                                  "</xCorrecao><xCondUso>A Carta de Correcao e disciplinada</xCondUso>");
    gravar("troca/" + k + "-env-cce.xml", cce);
    r = ini(comando(k + "-env-cce", "NFe.XMLEnviarEvento(\"" + pasta("troca/" + k + "-env-cce.xml").toUtf8() + "\")"));
    EXPECT_EQ(r.value("EVENTO001/CStat"), "135");
    EXPECT_TRUE(QFile::exists(r.value("EVENTO001/Arquivo")));
    r = ini(comando(k + "-env-cce", "NFe.XMLEnviarEvento(\"" + pasta("troca/" + k + "-env-cce.xml").toUtf8() + "\")"));
    // Type, key and sequence are unchanged, so the second send counts as the same event although
    // its command file was written anew.
    EXPECT_EQ(r.value("EVENTO001/CStat"), "573");
    // a manifestation goes to the national organ; on a key it does not know it registers unlinked
    DadosNota alheia;
    // Another issuer's CNPJ gives a key that this state has not seen, which is why the answer is
    // 136 and not the 135 of a linked event.
    alheia.cnpj = "11444777000161";
    const QString ka = chave(alheia);
    gravar("troca/" + ka + "-env-mdc.xml", evento(ka, "210210", 1, "91", "<descEvento>Ciencia da Operacao</descEvento>"));
    r = ini(comando(ka + "-env-mdc", "NFe.XMLEnviarEvento(\"" + pasta("troca/" + ka + "-env-mdc.xml").toUtf8() + "\")"));
    EXPECT_EQ(r.value("EVENTO001/CStat"), "136");

    const QByteArray inu = "NFE.INUTILIZARNFE(\"11222333000181\", \"Numeracao pulada por falha\", 26, 55, 1, 90, 92)";
    EXPECT_EQ(ini(comando("inu", inu)).value("INUTILIZACAO/CStat"), "102");
    // The same range 90 to 92 is voided twice: the first run records it and the second finds it
    // recorded.
    EXPECT_EQ(ini(comando("inu", inu)).value("INUTILIZACAO/CStat"), "563");

    // the large note arrives whole on one line
    r = ini(comando(kChaveGrande + "-ped-nfe",
                    "NFe.DistribuicaoDFePorChaveNFe(\"35\", \"11222333000181\", \"" + kChaveGrande.toUtf8() + "\")"));
    EXPECT_EQ(r.value("DISTRIBUICAODFE/CStat"), "138");
    // The size and the closing tag together show that nothing was cut. A CR LF inside the XML
    // would end the value early, because the parser splits on it.
    const QString grande = r.value("RESNFE001/XML");
    EXPECT_GT(grande.size(), 100000);
    EXPECT_TRUE(grande.endsWith("</nfeProc>"));
    EXPECT_TRUE(grande.contains(kChaveGrande));
    DadosNota ninguem;
    ninguem.nNF = 999;
    r = ini(comando("dist-nada", "NFe.DistribuicaoDFePorChaveNFe(\"35\", \"11222333000181\", \"" +
                                     chave(ninguem).toUtf8() + "\")"));
    EXPECT_EQ(r.value("DISTRIBUICAODFE/CStat"), "137");
    // Tests for the key itself, since reading its value would give empty text whether the section
    // were missing or blank.
    EXPECT_FALSE(r.contains("RESNFE001/XML"));

    EXPECT_EQ(ini(comando("sta", "NFE.StatusServico")).value("STATUS/CStat"), "107");
    // The entry with "once" changes just the next answer: 108, then 107 again although the control
    // file has not been rewritten, so its use must be remembered across processes.
    controle("nfe.statusservico cstat=108 once\n");
    EXPECT_EQ(ini(comando("sta", "NFE.StatusServico")).value("STATUS/CStat"), "108");
    EXPECT_EQ(ini(comando("sta", "NFE.StatusServico")).value("STATUS/CStat"), "107");
    controle("nfe.statusservico mudo\n");
    EXPECT_EQ(comando("sta", "NFE.StatusServico"), QByteArray());
    // An empty reply alone could also mean that the command was not read; its absence from the
    // folder shows that it was taken and left unanswered.
    EXPECT_FALSE(QFile::exists(pasta("comandos/sta.txt")));
}

TEST_F(FxMonitorSimTest, TheAuthoritysRefusalsReachTheReply)
{
    // The cancellation cases need an authorised note, and all of them use this one: each is
    // refused, so it stays uncancelled for the next.
    const QString k = autorizada(91);
    const QStringList xsd{"--xsd", pastaSchemas()};
    const auto cert = [](const QString &nome) { return QStringList{"--cert", pki(nome + ".pem"), "--key", pki(nome + ".key")}; };
    // Calling this writes the note at once, so all files exist before the first case runs. Each
    // case has its own number, so an earlier note cannot turn the expected refusal into a
    // duplicate.
    auto nota = [&](int n, bool semTransp) {
        DadosNota x;
        x.nNF = n;
        x.semTransp = semTransp;
        return "NFE.ENVIARNFE(\"" + xmlNaTroca(x).toUtf8() + "\",1,1,0,1,1)";
    };
    auto codigo = [&](int n, const QString &cNF) {
        DadosNota x;
        x.nNF = n;
        x.cNF = cNF;
        return "NFE.ENVIARNFE(\"" + xmlNaTroca(x).toUtf8() + "\",1,1,0,1,1)";
    };
    // Left open on purpose: each case appends the author's CNPJ and the closing parenthesis.
    const QByteArray cancelar = "NFE.CANCELARNFE(\"" + k.toUtf8() + "\",\"Cancelamento por erro de digitacao\",";
    struct Caso {
        const char *nome;
        QByteArray linha;
        QStringList extra;
        QString chave, cStat;   // "SECTION/CStat" of the reply
    };
    // Two pairs isolate their cause. With the same schemas, note 92 fails without its transport
    // group and 93 passes. With the same foreign CNPJ, a certificate of that company gives 574,
    // for the author is not the issuer, while the shop's certificate gives 213, for author and
    // certificate differ. The 501 case runs 72 hours after the authorisation.
    const Caso casos[] = {
        {"nota fora do schema", nota(92, true), xsd, "NFE28/CStat", "225"},
        {"nota valida com schemas", nota(93, false), xsd, "NFE28/CStat", "100"},
        {"certificado vencido", nota(94, false), cert("client-expired"), "NFE28/CStat", "291"},
        {"certificado de outra raiz", nota(95, false), cert("client-untrusted"), "NFE28/CStat", "293"},
        {"cancelamento por outra empresa", cancelar + "\"11444777000161\")", cert("client-other"), "CANCELAMENTO/CStat",
         "574"},
        {"autor de outra empresa que o certificado", cancelar + "\"11444777000161\")", {}, "CANCELAMENTO/CStat", "213"},
        {"codigo numerico trivial", codigo(96, "22222222"), {}, "NFE28/CStat", "897"},
        {"cancelamento tres dias depois", cancelar + "\"11222333000181\")", {"--now", "2026-12-18T12:00:00-03:00"},
         "CANCELAMENTO/CStat", "501"},
        {"documentos de outra empresa",
         "NFe.DistribuicaoDFePorChaveNFe(\"35\", \"11444777000161\", \"" + kChaveGrande.toUtf8() + "\")", {},
         "DISTRIBUICAODFE/CStat", "593"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        const auto r = ini(comando("pedido", c.linha, c.extra));
        // On failure the reason from the same section is printed: NFE28/CStat becomes
        // NFE28/XMotivo. The copy is needed because replace changes the string it is called on.
        EXPECT_EQ(r.value(c.chave), c.cStat) << r.value(QString(c.chave).replace("CStat", "XMotivo")).toStdString();
    }
    // None of the refused cancellations may leave an event document behind, as that would look
    // like a registered one.
    EXPECT_FALSE(QFile::exists(pasta("troca/" + k + "_110111_01-procEventoNFe.xml")));
}

TEST_F(FxMonitorSimTest, StaleReplyOfAnEarlierRunLeftByControlOnce)
{
    const QString k = "35261211222333000181550010000000421000000421";
    // Each entry names a command file, not a reply: the first, ending in -nfe.txt, should yield a
    // reply ending in -nfe-resp.txt, while Modelo.xml fits no known name.
    controle(("restos arquivo=\"" + k + "-nfe.txt\"\nrestos arquivo=\"Modelo.xml\"\n").toUtf8());
    rodar();
    const QString resposta = pasta("respostas/" + k + "-nfe-resp.txt");
    EXPECT_EQ(ler("respostas/" + k + "-nfe-resp.txt"), "ERRO: Resposta de uma execução anterior\r\n");
    // The leftover is dated one hour before the run: 12:00 at -03:00 is 15:00 UTC, and the file
    // shows 14:00 UTC, so its age is visible to a program that compares times.
    EXPECT_EQ(QFileInfo(resposta).lastModified().toUTC(), QDateTime(QDate(2026, 12, 15), QTime(14, 0), Qt::UTC));
    // One file only: the entry with the unknown name is journalled but writes nothing.
    EXPECT_EQ(QDir(pasta("respostas")).entryList(QDir::Files).size(), 1);
    const QList<QJsonObject> j = diario();
    // ASSERT stops here on a wrong count, because the next lines index both entries.
    ASSERT_EQ(j.size(), 2);
    EXPECT_EQ(j[0].value("desfecho").toString(), "restos deixados");
    EXPECT_EQ(j[1].value("desfecho").toString(), "restos: nome desconhecido");
    QFile::remove(resposta);
    // The control file is unchanged, yet the deleted reply must not come back: a leftover is laid
    // once, not on each run.
    rodar();
    EXPECT_FALSE(QFile::exists(resposta));
}
