// A repeated operation and the transaction a cluster aborted under it.
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/Mensagens.h"
#include "core/UserInteraction.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
QString inserir(TConexao &c, int id)
{
    QSqlQuery q(c.database());
    return q.exec(QStringLiteral("INSERT INTO lancamento (id, quem) VALUES (%1, 'esta')").arg(id)) ? QString() : TextoErroBanco(q);
}
}

// A cluster aborts a transaction that sits between two statements for another node's commit and
// says so only at the next statement; a layer that took that for another failure ran the rest in
// a new transaction, which then met the other station's rows (a key both took: "Duplicate entry").
// Stand-in: the attempt's transaction ends under it (a bare ROLLBACK), then its insert meets a key
// already taken. That attempt had a conflict and is repeated; a plain duplicate is not.
TEST(ConflitoBanco, AnAttemptThatFailedAfterItsTransactionWasAbortedIsRepeated)
{
    struct Caso {
        const char *nome;
        bool abortada;   // the transaction ended under the first attempt
        bool lanca;      // the attempt raises (else it returns false)
        int tentativas;
        bool gravou;
    };
    const Caso casos[] = {
        {"aborted, then raised", true, true, 2, true},
        {"aborted, then returned false", true, false, 2, true},
        {"a plain duplicate raised", false, true, 1, false},
        {"a plain duplicate returned false", false, false, 1, false},
    };
    ConflitoBanco::SetPausaMaximaMs(0);
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        TTestDatabase db;
        ASSERT_DB(db);
        ASSERT_TRUE(db.runSql(QStringLiteral("CREATE TABLE lancamento (id INT PRIMARY KEY, quem VARCHAR(10)) ENGINE=InnoDB;"
                                             "INSERT INTO lancamento VALUES (1, 'outra');")));
        TConexao &c = db.conexao();
        int tentativas = 0;
        bool ok = false, lancou = false;
        try {
            ok = ConflitoBanco::Repetir(c, [&] {
                ++tentativas;
                if (tentativas == 1) {
                    if (caso.abortada) QSqlQuery(c.database()).exec(QStringLiteral("ROLLBACK"));
                    const QString erro = inserir(c, 1);
                    if (!erro.isEmpty()) {
                        if (caso.lanca) throw EMavoError(erro);
                        return false;
                    }
                }
                return inserir(c, 2).isEmpty() && c.Commit();
            });
        } catch (const EMavoError &) {
            lancou = true;
        }
        c.Rollback();
        EXPECT_EQ(tentativas, caso.tentativas);
        EXPECT_EQ(ok, caso.gravou);
        EXPECT_EQ(lancou, !caso.gravou && caso.lanca);
        EXPECT_EQ(db.scalar("SELECT GROUP_CONCAT(id, ':', quem ORDER BY id) FROM lancamento"),
                  caso.gravou ? QStringLiteral("1:outra,2:esta") : QStringLiteral("1:outra"));
    }
    ConflitoBanco::SetPausaMaximaMs(320);
}

// The pause before a repeat: drawn up to a ceiling that starts at the failed attempt's length
// (10 ms at least), doubles with each repeat and stops at 320 ms.
TEST(ConflitoBanco, ThePauseIsDrawnOverTheFailedAttemptDoublingAndBounded)
{
    struct Caso {
        int repeticao;
        qint64 tentativaMs;
        int teto;
    };
    const Caso casos[] = {{1, 0, 10}, {2, 0, 20}, {3, 4, 40}, {6, 0, 320}, {9, 0, 320},
                          {1, 150, 150}, {2, 150, 300}, {3, 150, 320}, {1, 5000, 320}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(testing::Message() << c.repeticao << " after " << c.tentativaMs << " ms");
        int pedido = -1;
        ConflitoBanco::SetSorteioPausa([&](int teto) { pedido = teto; return teto; });
        EXPECT_EQ(ConflitoBanco::PausaMs(c.repeticao, c.tentativaMs), c.teto);
        EXPECT_EQ(pedido, c.teto);
        ConflitoBanco::SetSorteioPausa([](int) { return 0; });
        EXPECT_EQ(ConflitoBanco::PausaMs(c.repeticao, c.tentativaMs), 1);
        ConflitoBanco::SetSorteioPausa({});
        for (int k = 0; k < 200; ++k) {
            const int p = ConflitoBanco::PausaMs(c.repeticao, c.tentativaMs);
            ASSERT_GE(p, 1);
            ASSERT_LE(p, c.teto);
        }
    }
    ConflitoBanco::SetPausaMaximaMs(0);
    EXPECT_EQ(ConflitoBanco::PausaMs(3, 150), 0);
    ConflitoBanco::SetPausaMaximaMs(320);
}

// What an attempt tells the user reaches the user once, from the attempt that turned out to be the
// last: a register's "está aberto para operador" came twice to a station whose read of the open
// shift was followed by the cluster's abort. A question is asked when it comes (its answer is
// needed then); a nested operation's notices wait for the operation around it.
TEST(ConflitoBanco, TheUserIsToldWhatTheLastAttemptSaysOnce)
{
    enum class Fim { Ok, Falso, Lanca };
    struct Caso {
        const char *nome;
        Fim primeira;      // how the first attempt ends, after a conflict
        Fim ultima;        // how the second ends, without one
        bool pergunta;     // each attempt also asks a question
        bool aninhada;     // the notices come from an operation inside the attempt
        QStringList visto; // what the user was shown, in order
    };
    const Caso casos[] = {
        {"a conflict returned false, then done", Fim::Falso, Fim::Ok, false, false, {"aviso 2"}},
        {"a conflict raised, then refused", Fim::Lanca, Fim::Falso, false, false, {"aviso 2"}},
        {"a conflict, then an error", Fim::Falso, Fim::Lanca, false, false, {"aviso 2"}},
        {"a question in each attempt", Fim::Falso, Fim::Ok, true, false, {"pergunta 1", "pergunta 2", "aviso 2"}},
        {"nested", Fim::Falso, Fim::Ok, false, true, {"aviso 2"}},
    };
    ConflitoBanco::SetPausaMaximaMs(0);
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.nome);
        TScriptedUser user;
        user.allowUnexpectedMessages(true);
        int n = 0;
        bool lancou = false;
        const auto terminar = [](Fim f) {
            if (f == Fim::Lanca) throw std::runtime_error("falha");
            return f == Fim::Ok;
        };
        try {
            ConflitoBanco::Repetir(c, [&] {
                ++n;
                if (caso.pergunta) {
                    EXPECT_EQ(UserInteraction::instance().messageBox(QStringLiteral("pergunta %1").arg(n), QString(), 4 + 32, true),
                              IUserInteraction::IdOk);
                }
                const auto avisar = [&] {
                    UserInteraction::instance().messageBox(QStringLiteral("aviso %1").arg(n), QString(), 16, true);
                    return true;
                };
                if (caso.aninhada) ConflitoBanco::Repetir(c, avisar);
                else avisar();
                // The user has seen no notice while the attempt may still be repeated.
                for (const auto &v : user.seen()) EXPECT_FALSE(v.text.startsWith(QLatin1String("aviso"))) << v.text.toStdString();
                if (n == 1) {
                    ConflitoBanco::Notar(1213);
                    return terminar(caso.primeira);
                }
                return terminar(caso.ultima);
            });
        } catch (const std::runtime_error &) {
            lancou = true;
        }
        c.Rollback();
        EXPECT_EQ(n, 2);
        EXPECT_EQ(lancou, caso.ultima == Fim::Lanca);
        EXPECT_EQ(user.messages(), caso.visto);
        // Once the operation is over, a notice is shown when given.
        UserInteraction::instance().messageBox(QStringLiteral("depois"), QString(), 64, true);
        EXPECT_EQ(user.messages().size(), caso.visto.size() + 1);
    }
    ConflitoBanco::SetPausaMaximaMs(320);
}

namespace {
// Keeps the kind of the timed window asked for, as the program's dialogs take it.
class TUsuarioJanelaTemporizada : public TScriptedUser, public ITimedMessageEx {
public:
    QList<TTipoMensagem> tipos;
    int timedMessageEx(const QString &, const QString &, int, const TFonteMensagem *, TTipoMensagem kind, bool) override
    {
        tipos << kind;
        return IUserInteraction::IdOk;
    }
};
}

// A timed window asked for inside an attempt reaches the program's dialogs at once, with its kind:
// the held notices do not stand in for them.
TEST(ConflitoBanco, ATimedWindowInsideAnAttemptKeepsItsKind)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TUsuarioJanelaTemporizada user;
    ConflitoBanco::Repetir(db.conexao(), [&] {
        MensagemTime(QStringLiteral("aviso"), QString(), 3, nullptr, TTipoMensagem::tmAvisoAutomatico, true);
        EXPECT_EQ(user.tipos, QList<TTipoMensagem>{TTipoMensagem::tmAvisoAutomatico});
        return true;
    });
    db.conexao().Rollback();
}
