/*
 * Runs the data module TDM1 against a test database: the update lock at connect and reconnect, the
 * keep-alive timer, the retries and log of failed posts, the generated SQL statements, and the
 * shared queries with their masks and computed fields. TDM1 is a singleton that works on a
 * borrowed connection, so each test lends one with UsarConexao and takes it back with nullptr at
 * its end. Dialogs are answered by a scripted user, who also records what was shown. Checks
 * through db.scalar see only committed data, so tests commit first or read through the query's own
 * connection.
 */
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/DataModule.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"
#include "core/FactorySQLUpdate.h"
#include "core/MachineId.h"
#include "core/UpdateLock.h"
#include "support/ContadoresSessao.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
const char *kMensagemBloqueio = "O Banco de dados está sendo atualizado por outra máquina";

// The data module over a test database, this machine's id fixed.
struct DmFixture : ::testing::Test {
    // Supplies the folder under which the post error log is looked for, so log lines counted in a
    // test are its own.
    TTestHome home;
    TTestDatabase db;
    void SetUp() override
    {
        ASSERT_DB(db);
        // With a fixed id, a lock row with this text is the machine's own and one with
        // OUTRA-MAQUINA belongs to someone else.
        SetSerialMaquinaOverride("ESTA-MAQUINA");
        // Starts as true so that a refused reconnect can be seen turning it false.
        bBancoVerificado = true;
    }
    void TearDown() override
    {
        // The instance, the machine id and the clock are global and would reach the next test. The
        // clock installed by a test is a local of its body and no longer exists here, so the
        // pointer to it has to be replaced.
        TDM1::DeleteInstance();
        ResetSerialMaquina();
        Clock::install(nullptr);
    }
    // Reads the log as lines ending in CR LF. Empty parts are dropped, so the break after the last
    // line does not count as one more, and a file that cannot be opened gives an empty list.
    QStringList linhasLog(const QString &f)
    {
        QFile in(f);
        if (!in.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(in.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }
    // Ends the victim's session from a second connection, as a server restart or a network cut
    // would. The client object is not told, so it finds out at its next use. The asserts leave
    // only this helper, not the test that called it.
    void killFromOtherConnection(TConexao &vitima)
    {
        const qint64 id = vitima.connectionId();
        ASSERT_GT(id, 0);
        auto admin = db.newConnection();
        QSqlQuery q(admin->database());
        ASSERT_TRUE(q.exec(QStringLiteral("KILL %1").arg(id)));
    }
};
}

// The lock is a row in table block that holds the serial of the machine doing the update. The test
// goes through the cases a connecting station can meet: no such table, its own row, and the row of
// another machine.
TEST_F(DmFixture, UpdateLockAtConnectAndAfterReconnect)
{
    TDM1 &dm = TDM1::GetInstance();
    auto c = db.newConnection();
    dm.UsarConexao(c.get());
    TTravaAtualizacao upd(*c);

    // Table missing: every station connects.
    ASSERT_TRUE(db.runSql("RENAME TABLE block TO block_fora"));
    EXPECT_TRUE(upd.ChecaPermissaoConexao());
    EXPECT_TRUE(c->reconnect());
    ASSERT_TRUE(db.runSql("RENAME TABLE block_fora TO block"));

    // This machine's own lock: it connects, and releasing removes only its row.
    upd.BloquearBanco();
    EXPECT_EQ(db.scalar("SELECT serial FROM block").toStdString(), "ESTA-MAQUINA");
    upd.BloquearBanco();   // already held: nothing added
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM block").toStdString(), "1");
    // The own row is still in the table here, so this shows that the check compares serials and
    // does not just look for any row.
    EXPECT_TRUE(c->reconnect());
    EXPECT_TRUE(c->isOpen());
    upd.LiberaConexoes();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM block").toStdString(), "0");

    // Another machine's lock: release leaves it; connecting shows the message and ends the program.
    ASSERT_TRUE(db.runSql("INSERT INTO block SET serial = 'OUTRA-MAQUINA'"));
    upd.LiberaConexoes();
    EXPECT_EQ(db.scalar("SELECT serial FROM block").toStdString(), "OUTRA-MAQUINA");
    {
        TScriptedUser user;
        // Both steps are expected in this order, the message and then the end of the program;
        // allConsumed below confirms that neither was left out.
        user.expectMessage(kMensagemBloqueio).expectQuit();
        c->reconnect();
        EXPECT_TRUE(user.allConsumed());
        EXPECT_EQ(user.seen().first().caption.toStdString(), "Atualização do banco de dados");
        EXPECT_EQ(user.seen().first().flags, 64);
    }
    EXPECT_FALSE(c->isOpen());
    // The refused connection also withdraws the mark that SetUp had put at true.
    EXPECT_FALSE(bBancoVerificado);
    dm.UsarConexao(nullptr);
}

TEST_F(DmFixture, KeepAliveReconnectsAfterKillAndMeetsTheLock)
{
    TDM1 &dm = TDM1::GetInstance();
    auto c = db.newConnection();
    dm.UsarConexao(c.get());
    // The quotes inside the name would break a statement put together by plain concatenation; the
    // name has to come back unchanged below.
    SetUsuarioMySQL(*c, "7", "MARIA \"GERENTE\"");

    // A cut connection comes back with the operator's session values.
    killFromOtherConnection(*c);
    // The timer's handler is called directly, so the test does not wait for an interval to pass.
    dm.TimerReconectTimer();
    ASSERT_TRUE(c->isOpen());
    QSqlQuery q(c->database());
    // User variables belong to one server session, and a new session starts with them at NULL.
    // Finding 7 and the name here means that the reconnect set them again.
    ASSERT_TRUE(q.exec("SELECT @IdUser, @User") && q.next());
    EXPECT_EQ(q.value(0).toString().toStdString(), "7");
    EXPECT_EQ(q.value(1).toString().toStdString(), "MARIA \"GERENTE\"");
    LimparUsuarioMySQL(*c);
    // IS NULL returns 1 for a variable without a value, so 1 in both columns means both were
    // emptied.
    ASSERT_TRUE(q.exec("SELECT @IdUser IS NULL, @User IS NULL") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 1);

    // Another machine takes the lock in the middle of the run: the next reconnect ends the program.
    ASSERT_TRUE(db.runSql("INSERT INTO block SET serial = 'OUTRA-MAQUINA'"));
    dm.TimerReconectTimer();   // connection alive: nothing happens
    EXPECT_TRUE(c->isOpen());
    // The foreign lock has been there since before the last timer call, but it is met only when a
    // reconnect is needed, which this forces.
    killFromOtherConnection(*c);
    {
        TScriptedUser user;
        user.expectMessage(kMensagemBloqueio).expectQuit();
        dm.TimerReconectTimer();
        EXPECT_TRUE(user.allConsumed());
    }
    EXPECT_FALSE(c->isOpen());
    EXPECT_FALSE(bBancoVerificado);
    dm.UsarConexao(nullptr);
}

// Disabled: a new row now reaches the first post with key 1 instead of an empty key, so the
// first log line is a key duplicate; to be looked at with the editable query's insert defaults.
TEST_F(DmFixture, PostRetriesDuplicatesAndLogsEachFailure)
{
    // The table has two unique columns, the key and codigo, so a duplicate can come from either. A
    // fresh key cures only the first kind, and the steps below depend on that difference.
    ASSERT_TRUE(db.runSql("CREATE TABLE amostra (idAmostra BIGINT PRIMARY KEY, codigo VARCHAR(10) NOT NULL UNIQUE, "
                          "nome VARCHAR(20) NULL, alterado TIMESTAMP NULL);"
                          "INSERT INTO amostra (idAmostra, codigo) VALUES (1, 'A'); CALL sincronizar_ids();"));
    // The log's file name carries the day, so a fixed clock makes it known beforehand: 31 May 2024
    // gives "PostError 2024_05_31.txt".
    TManualClock clock(QDateTime(QDate(2024, 5, 31), QTime(10, 0)));
    Clock::install(&clock);
    TDM1 &dm = TDM1::GetInstance();
    dm.UsarConexao(&db.conexao());
    TEditQuery q("zqAmostra");
    q.SetConnection(&db.conexao());
    q.SetSQL({"SELECT *", "", "FROM amostra", "", "", "", "ORDER BY idAmostra", ""});
    q.AddField("idAmostra", QMetaType::LongLong).AutoGenerateValue = TAutoGenerate::arAutoInc;
    // This query is not one of the module's own, so it has to be given the module's event handlers
    // before it posts.
    dm.LigarEventos(q);
    TFactorySQLUpdate::Create(&q);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);

    // A duplicate of another unique column: four silent retries, then the error; five log lines.
    q.Append();
    q.FieldByName("codigo").SetValue("A");
    EXPECT_THROW(q.Post(), EMavoError);
    // The count of violations must be back at 0 after giving up, or the next failed post would
    // start with part of its retries already spent.
    EXPECT_EQ(dm.PrimaryViolationCount.load(), 0);
    const QStringList log = linhasLog(home.path() + "/Log/PostError 2024_05_31.txt");
    // Stops the test when the count differs, because the lines below index into the list.
    ASSERT_EQ(log.size(), 5);
    EXPECT_TRUE(log[0].startsWith("amostra: ")) << log[0].toStdString();
    EXPECT_TRUE(log[0].contains("Duplicate entry 'A'")) << log[0].toStdString();
    EXPECT_TRUE(log[0].endsWith(",")) << log[0].toStdString();
    // The refused row is still being inserted; it is dropped here so that the next Append starts a
    // new one.
    q.Cancel();

    // A duplicate of the key getId handed out succeeds on the retry with a fresh key.
    db.conexao().Rollback();   // the counter the failed posts raised stays locked until then
    // Looks up the key that will be handed out next and gives it to another row, which forces one
    // collision. If ultimo were 5, row B would take 6, the first post would fail on 6 and the
    // retry would go through with a higher key.
    const QString proximo = db.scalar("SELECT ultimo + 1 FROM id_sequencia WHERE tabela = 'amostra'");
    ASSERT_TRUE(db.runSql(QString("INSERT INTO amostra (idAmostra, codigo) VALUES (%1, 'B')").arg(proximo)));
    q.Append();
    q.FieldByName("codigo").SetValue("C");
    q.Post();
    EXPECT_GT(q.FieldByName("idAmostra").AsLargeInt(), proximo.toLongLong());
    // One more line than the five before: the single collision was logged although the post
    // succeeded in the end.
    EXPECT_EQ(linhasLog(home.path() + "/Log/PostError 2024_05_31.txt").size(), 6);
    EXPECT_EQ(dm.PrimaryViolationCount.load(), 0);
    db.conexao().Commit();
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM amostra WHERE codigo = 'C'").toStdString(), "1");

    // Another error: one line, straight to the caller, the count back at 0.
    q.Append();
    q.FieldByName("codigo").SetValue(QVariant());   // NOT NULL
    // A missing value is no duplicate, so nothing is retried and the log grows by one line, from 6
    // to 7.
    EXPECT_THROW(q.Post(), EMavoError);
    EXPECT_EQ(linhasLog(home.path() + "/Log/PostError 2024_05_31.txt").size(), 7);
    EXPECT_EQ(dm.PrimaryViolationCount.load(), 0);
    q.Cancel();
    dm.UsarConexao(nullptr);
}

TEST_F(DmFixture, GeneratedStatementsAndDisplayWidths)
{
    // The columns are declared idB first while the key is (idA, idB), so the expected texts can
    // show which order the statements follow: that of the key.
    ASSERT_TRUE(db.runSql("CREATE TABLE par (idB INT NOT NULL, idA INT NOT NULL, valor DOUBLE, alterado TIMESTAMP NULL, "
                          "PRIMARY KEY (idA, idB))"));
    TEditQuery q("zqPar");
    q.SetConnection(&db.conexao());
    q.SetSQL({"SELECT *", "", "FROM par", "", "", "", "", ""});
    TFactorySQLUpdate::Create(&q);
    ASSERT_TRUE(q.UpdateObject());
    // The conditions use the old_ values and the assignments the new_ ones, so a row whose key was
    // edited is still found by the key it had.
    EXPECT_EQ(q.UpdateObject()->DeleteSQL, (QStringList{"DELETE FROM par", "WHERE", "  idA = :old_idA", "  AND idB = :old_idB"}));
    // The timestamp column alterado is read by SELECT * but left out of the insert and the update,
    // which leaves it to the server.
    EXPECT_EQ(q.UpdateObject()->InsertSQL,
              (QStringList{"INSERT INTO par (", "  idA,", "  idB,", "  valor", ") VALUES (", "  :new_idA,", "  :new_idB,", "  :new_valor", ")"}));
    EXPECT_EQ(q.UpdateObject()->ModifySQL, (QStringList{"UPDATE par", "SET", "  idA = :new_idA,", "  idB = :new_idB,",
                                                        "  valor = :new_valor", "WHERE", "  idA = :old_idA", "  AND idB = :old_idB"}));
    // Insert, modify, delete through them.
    q.Open();
    q.Append();
    q.FieldByName("idA").SetValue(1);
    q.FieldByName("idB").SetValue(2);
    q.FieldByName("valor").SetValue(3.5);
    q.Post();
    q.Edit();
    q.FieldByName("valor").SetValue(4.5);
    q.Post();
    EXPECT_EQ(db.scalar("SELECT 1").toStdString(), "1");
    // Reads through the query's own connection because nothing has been committed yet.
    QSqlQuery chk(db.conexao().database());
    ASSERT_TRUE(chk.exec("SELECT valor FROM par WHERE idA = 1 AND idB = 2") && chk.next());
    EXPECT_EQ(chk.value(0).toDouble(), 4.5);
    q.Delete();
    ASSERT_TRUE(chk.exec("SELECT COUNT(*) FROM par") && chk.next());
    EXPECT_EQ(chk.value(0).toInt(), 0);

    EXPECT_THROW(TFactorySQLUpdate::Create(nullptr), EMavoError);
    // A query without a connection is refused by name, since the columns and the key have to be
    // read from the server.
    TEditQuery semConexao("zqSolta");
    try {
        TFactorySQLUpdate::Create(&semConexao);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message().toStdString(), "Informe o conector do query zqSolta");
    }

    // The shared queries: widths widened to their labels; every one gets statements.
    TDM1 &dm = TDM1::GetInstance();
    dm.UsarConexao(&db.conexao());
    // A reference to the field itself, so the widening from 5 to 14 is seen on the same object
    // after CriaUpdateSQL.
    TEditField &parcelas = dm.zqContas->FieldByName("Parcelas");
    EXPECT_EQ(parcelas.DisplayWidth, 5);
    // Built right before the call it measures, so the commands sent earlier on this session are
    // not in the count.
    TContadoresSessao contadores(db.conexao());
    dm.CriaUpdateSQL();
    // All the shared tables' columns in one statement.
    EXPECT_EQ(contadores.comandos(), 1);
    EXPECT_EQ(parcelas.DisplayWidth, 14);
    // Each query's statements as its own column read gives them.
    for (TEditQuery *s : dm.Consultas()) {
        SCOPED_TRACE(s->Name().toStdString());
        ASSERT_TRUE(s->UpdateObject());
        // Has to be a copy. The next line generates the statements of the same query again, and a
        // reference would compare them with themselves.
        const TUpdateSQL juntos = *s->UpdateObject();
        TFactorySQLUpdate::Create(s);
        EXPECT_EQ(juntos.DeleteSQL, s->UpdateObject()->DeleteSQL);
        EXPECT_EQ(juntos.InsertSQL, s->UpdateObject()->InsertSQL);
        EXPECT_EQ(juntos.ModifySQL, s->UpdateObject()->ModifySQL);
    }
    dm.UsarConexao(nullptr);
}

TEST_F(DmFixture, CompanyQueryMasksAndInstalmentsField)
{
    // The numbers are stored as bare digits; the punctuation seen below is added by DisplayText.
    ASSERT_TRUE(db.runSql("INSERT INTO empresa (idEmpresa, razaoSocial, nomeFantasia, cnpj, cep, tel) "
                          "VALUES (1, 'LOJA', 'LOJA', '11222333000181', '01001000', '1133334444')"));
    TDM1 &dm = TDM1::GetInstance();
    dm.UsarConexao(&db.conexao());
    dm.CriaUpdateSQL();
    TEditQuery &e = *dm.zqEmpresa;
    e.Open();
    EXPECT_EQ(e.FieldByName("cnpj").DisplayText().toStdString(), "11.222.333/0001-81");
    EXPECT_EQ(e.FieldByName("cep").DisplayText().toStdString(), "01.001-000");
    EXPECT_EQ(e.FieldByName("tel").DisplayText().toStdString(), "(11)3333-4444");
    EXPECT_EQ(e.FieldByName("ie").DisplayName().toStdString(), "Ins. Estatual");
    e.Edit();
    // The way back: the value is typed with its punctuation and only the fourteen digits reach the
    // table.
    e.FieldByName("cnpj").SetValue("99.888.777/0001-66");
    e.Post();
    db.conexao().Commit();
    EXPECT_EQ(db.scalar("SELECT cnpj FROM empresa").toStdString(), "99888777000166");

    // The tables the receivables list reads (made by other areas; here only what it needs).
    ASSERT_TRUE(db.runSql(
        "CREATE TABLE IF NOT EXISTS pessoas (idPessoa INT NOT NULL PRIMARY KEY);"
        "ALTER TABLE pessoas ADD COLUMN IF NOT EXISTS razaoSocial VARCHAR(100) NULL, ADD COLUMN IF NOT EXISTS nomeFantasia VARCHAR(100) NULL,"
        " ADD COLUMN IF NOT EXISTS tel VARCHAR(20) NULL, ADD COLUMN IF NOT EXISTS cel VARCHAR(20) NULL;"
        "CREATE TABLE IF NOT EXISTS contas_caixa (codContasCaixa VARCHAR(12) NOT NULL PRIMARY KEY);"
        "ALTER TABLE contas_caixa ADD COLUMN IF NOT EXISTS descricao VARCHAR(60) NULL;"
        "CREATE TABLE IF NOT EXISTS contas (idConta BIGINT NOT NULL PRIMARY KEY);"
        "ALTER TABLE contas ADD COLUMN IF NOT EXISTS idPessoa INT NULL, ADD COLUMN IF NOT EXISTS parcela INT NULL,"
        " ADD COLUMN IF NOT EXISTS qtdeParcelas INT NULL, ADD COLUMN IF NOT EXISTS codContasCaixa VARCHAR(12) NULL,"
        " ADD COLUMN IF NOT EXISTS idCentroCusto INT NULL;"
        "INSERT INTO pessoas (idPessoa, razaoSocial, tel, cel) VALUES (1, 'A', '1133334444', ''), (2, 'B', '', '11999998888'), (3, 'C', '11', '22');"
        "INSERT INTO contas (idConta, idPessoa, parcela, qtdeParcelas) VALUES (10, 1, 1, 3), (11, 2, 12, 120), (12, 3, 1, 1);"));
    // Parcelas is computed from two columns, each padded to three digits: 1 of 3 reads "001 / 003"
    // and 12 of 120 reads "012 / 120". The field contatos joins tel and cel with a slash only when
    // both are filled. The three people cover this: the first has tel alone, the second cel alone,
    // the third both.
    dm.zqContas->Open();
    EXPECT_EQ(dm.zqContas->FieldByName("Parcelas").AsString().toStdString(), "001 / 003");
    dm.zqContas->Next();
    EXPECT_EQ(dm.zqContas->FieldByName("Parcelas").AsString().toStdString(), "012 / 120");
    EXPECT_EQ(dm.zqContas->FieldByName("contatos").AsString().toStdString(), "11999998888");
    dm.zqContas->First();
    EXPECT_EQ(dm.zqContas->FieldByName("contatos").AsString().toStdString(), "1133334444");
    dm.zqContas->Last();
    EXPECT_EQ(dm.zqContas->FieldByName("contatos").AsString().toStdString(), "11 / 22");
    dm.UsarConexao(nullptr);
}
