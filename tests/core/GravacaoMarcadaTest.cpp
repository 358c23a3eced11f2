// The marked write against a relay at the server: the COMMIT's answer lost, the link dropped
// before the COMMIT, a COMMIT landing after the look-up, the look-up unable to reach the server;
// what the server holds committed decides, never the failed call.
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/GravacaoMarcada.h"
#include "support/RepasseBanco.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QUuid>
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
        ASSERT_TRUE(via.open(login(repasse->porta()))) << via.lastErrorText().toStdString();
    }
    // The test's own login, through the relay or straight to the server.
    TConexao::Params login(int porta) const
    {
        TConexao::Params p;
        p.host = QStringLiteral("127.0.0.1");
        p.port = porta;
        p.user = usuario;
        p.password = QStringLiteral("pw");
        p.database = db.name();
        return p;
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

// An unknown write kept over a restart names the session of its COMMIT and the start of the
// server it was on. When the server was started again since, that id may be another station's
// session now: it is left alone and the mark decides; on the same run of the server the old
// session is ended first, as a file without the server's start also has it.
TEST_F(GravacaoMarcadaTest, ASessionIdOfAnEarlierRunOfTheServerEndsNoOtherStationsSession)
{
    TTestHome home;
    const qint64 inicio = db.scalar("SELECT UNIX_TIMESTAMP() - (SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS"
                                    " WHERE VARIABLE_NAME = 'UPTIME')")
                              .toLongLong();
    ASSERT_GT(inicio, 0);
    EXPECT_EQ(via.inicioServidor(), inicio);
    struct Caso {
        const char *nome;
        const char *inicioGuardado;   // the file's third line; nullptr: a file without it
        bool marcaNoServidor;
        D desfecho;
        bool outraViva;               // the session that holds the id now
    };
    const QString anterior = QString::number(inicio - 3600), mesmo = QString::number(inicio);
    const QByteArray anteriorL = anterior.toLatin1(), mesmoL = mesmo.toLatin1();
    const Caso casos[] = {
        {"an earlier run, mark absent", anteriorL.constData(), false, D::NaoGravada, true},
        {"an earlier run, mark present", anteriorL.constData(), true, D::Gravada, true},
        {"this run", mesmoL.constData(), false, D::NaoGravada, false},
        {"start not kept", nullptr, false, D::NaoGravada, false},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // Another station with the same login, straight to the server.
        TConexao outra;
        ASSERT_TRUE(outra.open(login(db.port()))) << outra.lastErrorText().toStdString();
        const QString marca = QUuid::createUuid().toString(QUuid::Id128);
        if (c.marcaNoServidor) ASSERT_TRUE(db.runSql(QStringLiteral("INSERT INTO mavopdv_gravacoes (marca) VALUES ('%1');").arg(marca)));
        QByteArray conteudo = (marca + QLatin1Char('\n') + QString::number(outra.connectionId()) + QLatin1Char('\n')).toLatin1();
        if (c.inicioGuardado) conteudo += QByteArray(c.inicioGuardado) + '\n';
        QDir().mkpath(home.file(QStringLiteral("gravacoes")));
        QFile f(home.file(QStringLiteral("gravacoes/caixa")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
        f.close();

        TGravacaoMarcada g(via);
        g.Lembrar(QStringLiteral("caixa"));
        ASSERT_TRUE(g.Incerta());
        EXPECT_STREQ(nome(g.Conferir()), nome(c.desfecho)) << g.Mensagem().toStdString();
        EXPECT_FALSE(g.Incerta());
        EXPECT_FALSE(QFile::exists(home.file(QStringLiteral("gravacoes/caixa"))));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(outra.connectionId())),
                  QLatin1String(c.outraViva ? "1" : "0"));
    }

    // A COMMIT whose answer was lost while the server could not be asked keeps that start too.
    TGravacaoMarcada g(via);
    g.Lembrar(QStringLiteral("venda"));
    repasse->armar(F::RespostaPerdida, TRepasseBanco::kMarca, "SELECT COUNT(*) FROM");
    repasse->recusarLigacoes(true);
    EXPECT_EQ(g.Gravar([&] { return lancar(3); }), D::Incerta);
    QFile f(home.file(QStringLiteral("gravacoes/venda")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList linhas = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(linhas.size(), 3);
    EXPECT_EQ(linhas[0], g.Marca());
    EXPECT_EQ(linhas[2], mesmo);
    repasse->recusarLigacoes(false);
    repasse->desarmar();
    EXPECT_EQ(g.Conferir(), D::Gravada);
    EXPECT_EQ(lancados(), QStringLiteral("3"));
}
