// The staged answers of the folder-exchange stand-in on a clock the test moves: late answers,
// a last file written in two steps or first left empty, and the reply chain of a refusal whole
// before the note reaches the error folder. Nothing waits in real time.

#include "SimTestKit.h"
#include "UniNFeSim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace fsim;

namespace {

const QString kStamp = "20261215T120000";

// Member order matters here. `dir` comes first because the state path is built from it, `agenda`
// precedes the `Entregador` made from it, and `sim` is last, so it is destroyed before the state,
// identity and roots it refers to.
class UniNFeSimTempoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {"envio", "enviadas", "erro", "retorno", "aguardando"}) QDir().mkpath(dir.filePath(p));
        ASSERT_TRUE(relogio.fixar("2026-12-15T12:00:00-03:00"));
        QString erro;
        ASSERT_TRUE(identidade.loadPem(simtest::pki("client.pem"), simtest::pki("client.key"), &erro))
            << erro.toStdString();
        ASSERT_TRUE(confianca.carregar(simtest::pki("client-cas.pem"), &erro)) << erro.toStdString();
        // The simulator is built before any control file exists. The tests write `controle.txt`
        // afterwards, so they depend on the file being read at the poll and not at construction.
        sim = std::make_unique<UniNFeSim>(
            PastasUniNFe{pasta("envio"), pasta("enviadas"), pasta("erro"), pasta("retorno"), pasta("aguardando")},
            "yyyymm", estado, Controle(pasta("controle.txt")), pasta("diario.jsonl"), relogio, identidade, confianca,
            DadosQrCode(), simtest::pastaSchemas());
        // Answers go through the `Entregador` on the hand-moved agenda, which is why the tests
        // call `avancar(0)` to see even what is due at once.
        sim->entregar = [this](const Entrega &e) { entregas.entregar(e); };
    }
    QString pasta(const QString &p) const { return dir.filePath(p); }
    void escrever(const QString &rel, const QByteArray &bytes)
    {
        QFile f(pasta(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // "ausente", "vazio", "incompleto" or "inteiro" (a whole document ends with its closing tag).
    QString estadoDe(const QString &rel) const
    {
        QFile f(pasta(rel));
        if (!f.open(QIODevice::ReadOnly)) return "ausente";
        const QByteArray b = f.readAll().trimmed();
        if (b.isEmpty()) return "vazio";
        // Both conditions are needed: a first half that happens to be cut right after a tag also
        // ends with ">", but has no `cStat` unless the cut falls later.
        return b.endsWith(">") && simtest::campo(b, "cStat").size() ? "inteiro" : "incompleto";
    }
    // Looks for leftover `.tmp` files in both answer folders, so that a finished delivery can be
    // shown to have left none behind.
    QStringList temporarios() const
    {
        QStringList t;
        for (const char *p : {"retorno", "erro"})
            for (const QString &a : QDir(pasta(p)).entryList({"*.tmp"}, QDir::Files)) t << a;
        return t;
    }

    QTemporaryDir dir;
    Estado estado{dir.filePath("estado")};
    Relogio relogio;
    Identidade identidade;
    Confianca confianca;
    AgendaManual agenda;
    Entregador entregas{agenda};
    std::unique_ptr<UniNFeSim> sim;
};

TEST_F(UniNFeSimTempoTest, StatusAnswerLateOrStagedByControl)
{
    struct Passo {
        int ms;          // moved on from the previous step
        const char *resposta;
    };
    struct Caso {
        const char *controle;
        QList<Passo> passos;
    };
    // Steps add up within a case. In the last one the file is absent at 2999 ms, half written at
    // 3000 once the delay of 3 s is over, and whole at 4000, one second later.
    const Caso casos[] = {
        {"", {{0, "inteiro"}}},
        {"status atraso=2", {{0, "ausente"}, {1999, "ausente"}, {1, "inteiro"}}},
        {"status escrita=duas-etapas", {{0, "incompleto"}, {999, "incompleto"}, {1, "inteiro"}}},
        {"status vazio=1", {{0, "vazio"}, {999, "vazio"}, {1, "inteiro"}}},
        {"status atraso=3 escrita=duas-etapas", {{2999, "ausente"}, {1, "incompleto"}, {1000, "inteiro"}}},
    };
    const QString resposta = "retorno/" + kStamp + "-sta.xml";
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.controle);
        // The cases share one answer name, so the previous answer must go first or "ausente" would
        // find the old file.
        QFile::remove(pasta(resposta));
        escrever("controle.txt", c.controle);
        escrever("envio/" + kStamp + "-ped-sta.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><consStatServ versao=\"4.00\" "
                 "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><cUF>35</cUF>"
                 "<xServ>STATUS</xServ></consStatServ>");
        // There is a single poll per case; what changes after it comes from moving the agenda
        // alone.
        sim->varrer();
        for (const Passo &p : c.passos) {
            agenda.avancar(p.ms);
            EXPECT_EQ(estadoDe(resposta), p.resposta) << "em " << agenda.agoraMs() << " ms";
        }
        // An empty agenda also keeps a late step of this case from writing into the next one.
        EXPECT_TRUE(agenda.vazia());
        EXPECT_TRUE(temporarios().isEmpty()) << temporarios().join(' ').toStdString();
    }
}

// The error-folder copy is what tells the waiting program of a refusal, so the replies explaining
// it must be readable by then.
TEST_F(UniNFeSimTempoTest, RefusalChainIsWholeBeforeTheStagedNoteInTheErrorFolder)
{
    simtest::DadosNota d;
    d.nNF = 31;
    const QString k = simtest::chave(d);
    escrever("controle.txt", "envio cstat=539 escrita=duas-etapas");
    escrever("envio/" + k + "-nfe.xml", simtest::notaTemplate(d));
    sim->varrer();
    agenda.avancar(0);
    // the reply chain is whole at once ...
    const QStringList retorno = QDir(pasta("retorno")).entryList(QDir::Files);
    ASSERT_EQ(retorno.size(), 3) << retorno.join(' ').toStdString();
    for (const QString &a : retorno) {
        QFile f(pasta("retorno/" + a));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().trimmed().endsWith(">")) << a.toStdString();
        // The closing tag is checked on the three replies; the processing reply must also carry a
        // `cStat`.
        if (a.endsWith("-pro-rec.xml")) EXPECT_EQ(estadoDe("retorno/" + a), "inteiro");
    }
    // ... while the note that reveals the refusal is still being written
    QFile nota(pasta("erro/" + k + "-nfe.xml"));
    ASSERT_TRUE(nota.open(QIODevice::ReadOnly));
    const QByteArray metade = nota.readAll();
    // Closed so that the second `open` reads the file again from its start, with what the second
    // step wrote.
    nota.close();
    EXPECT_FALSE(metade.trimmed().endsWith("</NFe>"));
    // Moving on by exactly `kMomentoMs` must be enough for the second step to complete the note.
    agenda.avancar(Entregador::kMomentoMs);
    ASSERT_TRUE(nota.open(QIODevice::ReadOnly));
    EXPECT_TRUE(nota.readAll().trimmed().endsWith("</NFe>"));
}

} // namespace
