// The staged replies of the command-file monitor stand-in on a clock the test moves: late replies,
// a reply written in two steps or first left empty. Nothing waits in real time.

#include "FxMonitorSim.h"
#include "SimTestKit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace fsim;

namespace {

// Replies go from the simulator to the Entregador and wait on the manual agenda until a test
// advances it. Member order matters: estado takes its path from dir, entregas holds agenda, and
// sim, declared last, is destroyed before what it refers to.
class FxMonitorSimTempoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *p : {"comandos", "respostas", "troca", "enviadas"}) QDir().mkpath(dir.filePath(p));
        // A fixed clock keeps any time written into a reply the same, so replies of different
        // cases can be compared byte for byte.
        ASSERT_TRUE(relogio.fixar("2026-12-15T12:00:00-03:00"));
        QString erro;
        ASSERT_TRUE(identidade.loadPem(simtest::pki("client.pem"), simtest::pki("client.key"), &erro))
            << erro.toStdString();
        ASSERT_TRUE(confianca.carregar(simtest::pki("client-cas.pem"), &erro)) << erro.toStdString();
        sim = std::make_unique<FxMonitorSim>(
            PastasFxMonitor{pasta("comandos"), pasta("respostas"), pasta("troca"), pasta("enviadas")}, estado,
            Controle(pasta("controle.txt")), relogio, identidade, confianca, DadosQrCode(),
            FxMonitorSim::Opcoes{pasta("diario.jsonl"), {}, 35, "2", simtest::pastaSchemas()});
        sim->entregar = [this](const Entrega &e) { entregas.entregar(e); };
    }
    QString pasta(const QString &p) const { return dir.filePath(p); }
    void escrever(const QString &rel, const QByteArray &bytes)
    {
        QFile f(pasta(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ler(const QString &rel) const
    {
        // A missing file gives a marker instead of empty bytes, because the staged cases must tell
        // a reply not yet written from one written empty.
        QFile f(pasta(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
    }
    // The status reply after one poll under the control text, the clock moved on step by step.
    QList<QByteArray> status(const QByteArray &controle, const QList<int> &passos)
    {
        // The earlier reply has to go first, or a delayed one would look as if it had already
        // arrived.
        QFile::remove(pasta("respostas/sta-resp.txt"));
        escrever("controle.txt", controle);
        escrever("comandos/sta.txt", "NFE.StatusServico\r\n");
        sim->varrer();
        QList<QByteArray> vistos;
        for (int ms : passos) {
            // Steps are increments, not instants: {0, 1999, 1} looks at 0, 1999 and 2000 ms after
            // the poll.
            agenda.avancar(ms);
            vistos << ler("respostas/sta-resp.txt");
        }
        // The last step must have used up all scheduled work; a leftover stage would spill into
        // the next case.
        EXPECT_TRUE(agenda.vazia());
        return vistos;
    }

    QTemporaryDir dir;
    Estado estado{dir.filePath("estado")};
    Relogio relogio;
    Identidade identidade;
    Confianca confianca;
    AgendaManual agenda;
    Entregador entregas{agenda};
    std::unique_ptr<FxMonitorSim> sim;
};

TEST_F(FxMonitorSimTempoTest, StatusReplyLateOrStagedByControl)
{
    // The undelayed reply is the yardstick: the cases below expect it whole, or cut at half its
    // byte count.
    const QByteArray inteira = status("", {0}).value(0);
    ASSERT_TRUE(inteira.startsWith("[STATUS]")) << inteira.constData();
    const QByteArray metade = inteira.left(inteira.size() / 2);
    const QByteArray ausente = "<ausente>";
    struct Caso {
        const char *controle;
        QList<int> passos;
        QList<QByteArray> vistos;
    };
    // Each case looks just before and exactly at a limit. With atraso=1 and vazio=1 the waits add
    // up: absent at 999 ms, empty at 1000, whole at 2000.
    const Caso casos[] = {
        {"nfe.statusservico atraso=2", {0, 1999, 1}, {ausente, ausente, inteira}},
        {"* escrita=duas-etapas", {0, 999, 1}, {metade, metade, inteira}},
        {"nfe.statusservico vazio=1", {0, 999, 1}, {"", "", inteira}},
        {"nfe.statusservico atraso=1 vazio=1 once", {999, 1, 1000}, {ausente, "", inteira}},
        {"", {0}, {inteira}},   // the one-shot entry above was used up
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.controle);
        EXPECT_EQ(status(c.controle, c.passos), c.vistos);
        EXPECT_FALSE(QFile::exists(pasta("respostas/sta-resp.txt.tmp")));
    }
}

} // namespace
