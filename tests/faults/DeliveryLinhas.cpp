// The delivery poll's import, against the database as a peer: each order stored once, and the
// platform told (acknowledgment) only of what the server holds.
#include "DeliveryStandInProcesso.h"
#include "Matriz.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/MachineId.h"
#include "core/SecretStore.h"
#include "delivery/DeliveryManipulator.h"
#include "support/RepasseBanco.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace delivery;

namespace {
using F = TRepasseBanco::Falha;
// The outcomes after the first poll: stored and acknowledged, neither stored nor acknowledged, or
// stored while the poll could not learn it.
enum class TFim { Gravada, NaoGravada, Incerta };

// Runs one order through two polls, the first under the fault and the second with the link whole.
// For Incerta the sale count after the first poll is 1 with 1 event still pending; after the
// second each outcome must end at 1 sale and 0 pending.
void importacao(F falha, TFim fim)
{
    TTestHome home;
    TTestDatabase db;
    ASSERT_DB(db);
    TManualClock relogio{QDateTime(QDate(2026, 12, 16), QTime(9, 30))};
    Clock::install(&relogio);
    SetSerialMaquinaOverride(QStringLiteral("MAQ-DELIVERY"));
    TDeliveryStandInProcesso standin(home.file("diario"));
    ASSERT_TRUE(standin.pronto());
    ASSERT_EQ(standin.controlar("chave Chave-Loja"), "ok");
    const auto config = [&](const QString &chave, const QString &valor) { SetConfig("DeliveryWeb", chave, valor, db.conexao(), true); };
    config("URLSupermenu", standin.url("/pdv"));
    config("CADeliveryWeb", TestEnv::binaryDir() + "/testpki/ca.pem");
    config("MaquinaDeliveryWeb", "MAQ-DELIVERY");
    config("Chave2Me", ProtegerSegredo("Chave-Loja", TEscopoSegredo::Loja));
    // Named after the test's own database, since the matrix runs several rows at once and each
    // creates and drops its user.
    const QString usuario = QStringLiteral("md_") + db.name();
    ASSERT_TRUE(db.runSql(QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON `%2`.* TO '%1'@'127.0.0.1';")
                              .arg(usuario, db.name())));
    ASSERT_EQ(standin.controlar(R"(pedido 2me P-1 {"id":"P-1","subTotal":0,"customer":{"name":"ana","phone":"11999990000"}})"), "ok");
    ASSERT_EQ(standin.controlar("evento 2me e1 PENDING_APPROVAL P-1"), "ok");

    // Only the link under test goes through the relay; db keeps its direct link, so the setup and
    // the checks are untouched by the fault.
    TRepasseBanco repasse(db.port());
    ASSERT_GT(repasse.porta(), 0);
    TConexao via;
    TConexao::Params p;
    p.host = QStringLiteral("127.0.0.1");
    p.port = repasse.porta();
    p.user = usuario;
    p.password = QStringLiteral("pw");
    p.database = db.name();
    ASSERT_TRUE(via.open(p)) << via.lastErrorText().toStdString();
    // Declared after via and the clock, so it is destroyed before them: the singleton holding &via
    // goes first, also when an ASSERT below returns early.
    struct Fim {
        QString usuario;
        const TTestDatabase &db;
        ~Fim()
        {
            TDeliveryManipulator::DeleteInstance();
            SetSerialMaquinaOverride(QString());
            Clock::install(nullptr);
            db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(usuario));
        }
    } fimDoTeste{usuario, db};

    TDeliveryManipulator &m = TDeliveryManipulator::GetInstance(&via);
    m.Iniciar();
    // Set after Iniciar, which needs a working link. With new links refused, the poll cannot ask
    // the server whether its COMMIT arrived.
    if (fim == TFim::Incerta) repasse.recusarLigacoes(true);
    repasse.armar(falha);
    m.Refresh();
    repasse.recusarLigacoes(false);
    // Proves that the fault struck; without it the Gravada row would pass just as well on an
    // undisturbed poll.
    EXPECT_EQ(repasse.cortados(), 1);
    const auto vendas = [&] { return db.scalar("SELECT COUNT(*) FROM vendas WHERE correlationId = 'P-1'"); };
    // Acknowledged exactly when stored and known.
    EXPECT_EQ(vendas(), fim == TFim::NaoGravada ? "0" : "1");
    EXPECT_EQ(standin.controlar("pendentes 2me"), fim == TFim::Gravada ? "ok 0" : "ok 1");
    // The next poll: the event sent again is imported (not stored) or found imported (unknown),
    // once, and acknowledged.
    m.Refresh();
    EXPECT_EQ(vendas(), "1");
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM vendas_eventos"), "1");
    EXPECT_EQ(standin.controlar("pendentes 2me"), "ok 0");
}

const QString kCaminho = QStringLiteral("Delivery: pedidos da plataforma (a cada 30 s)");
// The last row injects the same fault as the first, so its fault text must differ: rows are looked
// up by joined name and the first match wins.
const matriz::TRegistro linhas{
    {kCaminho, matriz::par::Commit, matriz::falha::RespostaPerdida, QStringLiteral("próxima consulta"),
     [] { importacao(F::RespostaPerdida, TFim::Gravada); }},
    {kCaminho, matriz::par::Commit, matriz::falha::CaiuAntes, QStringLiteral("próxima consulta"),
     [] { importacao(F::CaiAntes, TFim::NaoGravada); }},
    {kCaminho, matriz::par::Commit, matriz::falha::CommitAtrasado, QStringLiteral("próxima consulta"),
     [] { importacao(F::CommitAtrasado, TFim::NaoGravada); }},
    {kCaminho, matriz::par::Commit, QStringLiteral("resposta perdida, consulta sem servidor"), QStringLiteral("próxima consulta"),
     [] { importacao(F::RespostaPerdida, TFim::Incerta); }},
};
}
