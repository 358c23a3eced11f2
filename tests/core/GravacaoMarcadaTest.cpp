// The marked write against a relay at the server: the COMMIT's answer lost, the link dropped
// before the COMMIT, a COMMIT landing after the look-up, the look-up unable to reach the server;
// what the server holds committed decides, never the failed call.
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/GravacaoMarcada.h"
#include "support/RepasseBanco.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
using D = TGravacaoMarcada::TDesfecho;
using F = TRepasseBanco::Falha;

const char *nome(D d) { return d == D::Gravada ? "Gravada" : d == D::NaoGravada ? "NaoGravada" : "Incerta"; }

class GravacaoMarcadaTest : public ::testing::Test {
protected:
    TTestDatabase db;
    QString usuario;
    std::unique_ptr<TRepasseBanco> repasse;
    TConexao via;

    void SetUp() override
    {
        ASSERT_DB(db);
        usuario = QStringLiteral("gm_") + db.name();
        ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE lancamento (id INT PRIMARY KEY, valor INT) ENGINE=InnoDB;"
                                             "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY 'pw'; GRANT ALL ON `%2`.* TO '%1'@'127.0.0.1';")
                                  .arg(usuario, db.name())));
        repasse = std::make_unique<TRepasseBanco>(db.port());
        ASSERT_GT(repasse->porta(), 0);
        TConexao::Params p;
        p.port = repasse->porta();
        p.user = usuario;
        p.password = QStringLiteral("pw");
        p.database = db.name();
        ASSERT_TRUE(via.open(p)) << via.lastErrorText().toStdString();
    }
    void TearDown() override
    {
        via.close();
        repasse.reset();
        db.runSql(QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';").arg(usuario));
    }
    bool lancar(int id)
    {
        QSqlQuery q(via.database());
        q.prepare(QStringLiteral("INSERT INTO lancamento (id, valor) VALUES (?, 30)"));
        q.addBindValue(id);
        return q.exec();
    }
    QString lancados() { return db.scalar("SELECT IFNULL(GROUP_CONCAT(id ORDER BY id), '') FROM lancamento"); }
    QString marcas() { return db.scalar("SELECT COUNT(*) FROM mavopdv_gravacoes"); }
};
}

// Each fault at the write's COMMIT, then the same write offered again: it is stored exactly once,
// and the outcome told is what the server holds.
TEST_F(GravacaoMarcadaTest, TheOutcomeIsWhatTheServerHoldsAndTheRepeatStoresOnce)
{
    struct Caso {
        const char *nome;
        F falha;
        bool consultaFalha;
        D desfecho;            // of the first Gravar
        const char *depois;    // rows after it
        D repetido;            // the same write again (after the server is reachable)
    };
    const Caso casos[] = {
        {"answer lost", F::RespostaPerdida, false, D::Gravada, "1", D::Gravada},
        {"link dropped before the COMMIT", F::CaiAntes, false, D::NaoGravada, "", D::Gravada},
        {"a late COMMIT after the look-up", F::CommitAtrasado, false, D::NaoGravada, "", D::Gravada},
        {"answer lost, look-up unreachable", F::RespostaPerdida, true, D::Incerta, "1", D::Gravada},
        {"dropped before, look-up unreachable", F::CaiAntes, true, D::Incerta, "", D::Gravada},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_TRUE(db.runSql("DELETE FROM lancamento;"));
        TGravacaoMarcada g(via);
        int tentativas = 0;
        const auto escrita = [&] {
            ++tentativas;
            return lancar(1);
        };
        repasse->armar(c.falha, TRepasseBanco::kMarca, "SELECT COUNT(*) FROM");
        repasse->recusarLigacoes(c.consultaFalha);
        const D d = g.Gravar(escrita);
        EXPECT_STREQ(nome(d), nome(c.desfecho)) << g.Mensagem().toStdString();
        EXPECT_EQ(lancados(), QString::fromLatin1(c.depois));
        EXPECT_EQ(g.Incerta(), c.desfecho == D::Incerta);
        if (c.desfecho != D::Gravada) {
            EXPECT_EQ(g.Mensagem(), QStringLiteral("Sem conexão com o banco de dados."));
        }
        if (c.falha == F::CommitAtrasado) {
            EXPECT_EQ(repasse->atrasadosEntregues(), 0);
            EXPECT_EQ(lancados(), QString());
        }
        repasse->recusarLigacoes(false);
        repasse->desarmar();
        // The same key: a write found stored is not written again; one absent is.
        const int antes = tentativas;
        const D r = d == D::Gravada ? D::Gravada : g.Gravar(escrita);
        EXPECT_STREQ(nome(r), nome(c.repetido)) << g.Mensagem().toStdString();
        EXPECT_EQ(lancados(), QStringLiteral("1"));
        EXPECT_EQ(tentativas - antes, d == D::Gravada || QLatin1String(c.depois) == QLatin1String("1") ? 0 : 1);
        EXPECT_FALSE(g.Incerta());
    }
}

// A refusal at the COMMIT is NaoGravada with the server's text, rolled back; the write's own
// failure is rolled back with its mark; the marks of a stored write stay.
TEST_F(GravacaoMarcadaTest, ARefusalAndAFailedAttemptLeaveNothing)
{
    ASSERT_TRUE(db.runSql("INSERT INTO lancamento VALUES (7, 1);"));
    TGravacaoMarcada g(via);
    EXPECT_EQ(g.Gravar([&] { return lancar(7); }), D::NaoGravada);   // duplicate key: the attempt failed
    EXPECT_EQ(g.Gravar([&] { return lancar(8) && false; }), D::NaoGravada);
    EXPECT_EQ(lancados(), QStringLiteral("7"));
    EXPECT_EQ(marcas(), QStringLiteral("0"));
    EXPECT_EQ(g.Gravar([&] { return lancar(9); }), D::Gravada);
    EXPECT_EQ(lancados(), QStringLiteral("7,9"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM mavopdv_gravacoes WHERE marca = '%1'").arg(g.Marca())), QStringLiteral("1"));
    EXPECT_FALSE(g.Incerta());
}

// The session id is the one read at the opening: it names the session after the link went.
TEST_F(GravacaoMarcadaTest, TheSessionIdIsKeptFromTheOpening)
{
    const qint64 id = via.connectionId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1 AND USER = '%2'").arg(id).arg(usuario)),
              QStringLiteral("1"));
    via.close();
    EXPECT_EQ(via.connectionId(), id);
}
