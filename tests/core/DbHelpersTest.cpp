/*
 * Covers the database helper functions and the editable query they work on. The first tests need
 * no server: they treat a query as eight text lines with fixed places, check formatting and
 * versions, and turn server errors into messages. The later ones open a test database and follow
 * TEditQuery from opening through locating, sorting, posting and deleting to a detail query, a
 * grid model and a bound editor. Helpers that talk to the user are checked with a scripted user,
 * whose expected messages are set before the call. db.scalar reads outside the connection's
 * transaction, so it sees only what was committed.
 */
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"
#include "core/FactorySQLUpdate.h"
#include "core/StringUtils.h"
#include "support/ScriptedUser.h"
#include "support/TestDatabase.h"
#include "ui/FieldBinding.h"

#include <QBuffer>
#include <QLineEdit>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {
std::string s(const QString &q) { return q.toStdString(); }

// A query over a small table with generated statements.
std::unique_ptr<TEditQuery> consulta(TTestDatabase &db, const QString &tabela, const QString &ordem)
{
    // The query's name is "zq" plus the table as written, which is why a caption further down
    // reads "zqitem".
    auto q = std::make_unique<TEditQuery>("zq" + tabela);
    q->SetConnection(&db.conexao());
    // The eight lines have fixed places: FROM is at index 2, conditions at 4 and 5, the order at
    // 6. The SQLAdd and SQLRemove helpers write by index, so unused places must stay as empty
    // lines.
    q->SetSQL({"SELECT *", "", "FROM " + tabela, "", "", "", ordem, ""});
    // Comes after the connection and the SQL, since the statements are generated from the table
    // named there and Create refuses a query without a connection.
    TFactorySQLUpdate::Create(q.get());
    return q;
}
}

TEST(DbHelpers, TextsOfFixedLayoutQueries)
{
    // The alias is dropped and the name comes back in lower case. The FROM line is found wherever
    // it stands, the first line included.
    EXPECT_EQ(s(GetNomeTabela(QStringList{"SELECT l.*", "", "FROM livro_caixa AS l", ""})), "livro_caixa");
    EXPECT_EQ(s(GetNomeTabela(QStringList{"SELECT *", "From Contas_Receber", ""})), "contas_receber");
    EXPECT_EQ(s(GetNomeTabela(QStringList{"FROM vendas", "WHERE x"})), "vendas");
    EXPECT_EQ(s(GetNomeTabela(QStringList{"SELECT 1", "xfrom nada"})), "");   // no FROM line: the last line, cut

    TEditQuery q("zqTeste");
    q.SetSQL({"SELECT *", "", "FROM t", "", "", "", "ORDER BY a", ""});
    // The last argument says whether to reopen the query. It is false here because this query has
    // no connection and only its text is looked at.
    SQLAddWhere(q, "a = 1", false);
    EXPECT_EQ(s(q.SQL()[5]), "WHERE a = 1");
    q.SQL()[4] = "WHERE b = 2";
    SQLAddWhere(q, "a = 3", false);
    EXPECT_EQ(s(q.SQL()[5]), "AND a = 3");
    EXPECT_EQ(q.SQL().size(), 8);
    SQLRemoveWhere(q, false);
    EXPECT_EQ(s(q.SQL()[5]), "");

    q.SQL()[6] = "/* ORDER BY nome */";
    q.SQL()[7] = "ORDER BY extra";
    SQLRemoveOrder(q);
    EXPECT_EQ(s(q.SQL()[6]), " ORDER BY nome ");
    EXPECT_EQ(s(q.SQL()[7]), "");
    // A slash without an asterisk is no commented order, so the whole line is emptied.
    q.SQL()[6] = "/ sem asterisco";
    SQLRemoveOrder(q);
    EXPECT_EQ(s(q.SQL()[6]), "");
    q.SQL()[5] = "AND x";
    q.SQL()[6] = "ORDER BY a";
    SQLRemoveWhereAndOrder(q);
    EXPECT_EQ(s(q.SQL()[5]), "");
    EXPECT_EQ(s(q.SQL()[6]), "ORDER BY a");

    // A time of exactly midnight is left out, which gives a pure date literal.
    EXPECT_EQ(s(DataHoraToSQL(QDate(2024, 5, 31), QTime(0, 0))), "'2024-05-31'");
    EXPECT_EQ(s(DataHoraToSQL(QDate(2024, 5, 31), QTime(13, 4, 5))), "'2024-05-31 13:04:05'");

    struct Versao { const char *texto; bool ok; };
    // The lowest accepted version is 5.5.0. The parts are compared as numbers, so 10.11.6 passes
    // although "10" sorts before "5" as text, and 5.4.99 fails despite its high last part. What
    // follows the dash does not count.
    const Versao versoes[] = {{"5.7.33-log", true}, {"5.1.73", false}, {"10.11.6-MariaDB-0+deb12u1", true},
                              {"5.5.0", true}, {"5.4.99-x", false}};
    for (const Versao &v : versoes) EXPECT_EQ(VersaoMySQLSuficiente(v.texto), v.ok) << v.texto;
}

TEST(DbHelpers, SaveErrorsBecomeMessages)
{
    struct Caso { const char *erro; const char *mensagem; };
    // The first case gives a fixed message. In the other two the quoted value is taken out of the
    // error and put into the message, whether the text came from the server or from a failed date
    // conversion.
    const Caso casos[] = {
        {"Duplicate entry '5' for key 'PRIMARY' QMYSQL: Unable to execute statement", "Já existe um registro com esse código."},
        {"Incorrect date value: '2024-02-31' for column `db`.`t`.`d` at row 1 QMYSQL: Unable to execute statement",
         "'2024-02-31' não é uma data válida."},
        {"'31/02/2024' is not a valid date", "'31/02/2024' não é uma data válida."},
    };
    for (const Caso &c : casos) {
        TScriptedUser user;
        user.expectMessage(c.mensagem);
        TratarErroGravacao(c.erro);
        ASSERT_EQ(user.seen().size(), 1);
        EXPECT_EQ(s(user.seen().first().caption), "Registro");
        EXPECT_EQ(user.seen().first().flags, 16);
    }
    try {
        // An error that is not recognised shows no message; it goes on to the caller as an
        // exception, with the original text after a carriage return.
        TratarErroGravacao("Lock wait timeout exceeded");
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(s(e.message()), "Erro em sttSalvar.\rLock wait timeout exceeded");
    }
}

TEST(DbHelpers, ConnectionHelpersOnTheServer)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    // The usual text form of a UUID has 32 hexadecimal digits and 4 hyphens, together 36
    // characters.
    EXPECT_EQ(GetUUID(c).size(), 36);
    EXPECT_NE(GetUUID(c), GetUUID(c));
    EXPECT_GT(GetIdTabela(c, "vendas"), 0);

    // A closed connection is opened and stays open with its uncommitted work.
    ASSERT_TRUE(db.runSql("CREATE TABLE nota (id INT PRIMARY KEY, txt VARCHAR(20))"));
    c.close();
    EXPECT_TRUE(ExecutarSQL(c, "INSERT INTO nota VALUES (1, 'a')", false));
    EXPECT_TRUE(c.isOpen());
    // The insert ran with false as its last argument and is not committed, so a reader outside the
    // transaction counts 0.
    EXPECT_EQ(s(db.scalar("SELECT COUNT(*) FROM nota")), "0");
    // The values are bound, so the quote and the dashes are plain data. The true at the end
    // commits, and since both inserts share one transaction the count goes from 0 to 2.
    EXPECT_TRUE(ExecutarSQL(c, "INSERT INTO nota VALUES (?, ?)", {2, "b'; --"}, true));
    EXPECT_EQ(s(db.scalar("SELECT COUNT(*) FROM nota")), "2");
    EXPECT_THROW(ExecutarSQL(c, "INSERT INTO nao_existe VALUES (1)", false), EMavoError);

    EXPECT_TRUE(VerificarVersaoMySQL(c));

    // Pictures: a JPEG in base64, none, and ids that are not numbers.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray jpg;
    QBuffer buf(&jpg);
    buf.open(QIODevice::WriteOnly);
    ASSERT_TRUE(img.save(&buf, "JPEG"));
    QSqlQuery ins(c.database());
    // Three cases for the reads below: product 5 has a picture, 6 has a row with NULL, and 7 has
    // no row. The last two both give data that loads as a null image, not an error.
    ins.prepare("INSERT INTO produtos_imagem (idProduto, base64) VALUES (5, ?), (6, NULL)");
    ins.addBindValue(QString::fromLatin1(jpg.toBase64()));
    ASSERT_TRUE(ins.exec());
    EXPECT_EQ(QImage::fromData(GetImagemProduto("5", false, c), "JPEG").size(), QSize(8, 6));
    EXPECT_TRUE(QImage::fromData(GetImagemProduto("6", false, c), "JPEG").isNull());
    EXPECT_TRUE(QImage::fromData(GetImagemProduto("7", false, c), "JPEG").isNull());
    // With true as the second argument no picture comes back, even for the product that has one.
    EXPECT_TRUE(QImage::fromData(GetImagemProduto("5", true, c), "JPEG").isNull());
    EXPECT_THROW(GetImagemProduto("", false, c), EParamError);
    EXPECT_THROW(GetImagemProduto("5 OR 1=1", false, c), EParamError);

    // Combo items from a query.
    ASSERT_TRUE(db.runSql("INSERT INTO nota VALUES (3, 'CAIXA')"));
    const QStringList itens = CarregarItensSQL(c, "SELECT id, txt FROM nota WHERE id = 3", "id", "txt", "Selecione");
    // A title adds a first line marked with a hyphen, and the key stands before the text. With the
    // last flag set, as below, the key goes behind the text, followed by a space.
    EXPECT_EQ(itens, (QStringList{"- Selecione", "[3]  CAIXA"}));
    EXPECT_EQ(CarregarItensSQL(c, "SELECT id, txt FROM nota WHERE id = 3", "id", "txt", "", true), (QStringList{"CAIXA [3] "}));
    EXPECT_THROW(CarregarItensSQL(c, "SELECT * FROM nao_existe", "id", "txt"), EMavoError);
}

TEST(DbHelpers, DatabaseVersionCheck)
{
    TTestDatabase db;
    ASSERT_DB(db);
    TConexao &c = db.conexao();
    struct Caso { const char *gravada; const char *programa; int qtde, idServ, versaoBD; int esperado; bool aviso; };
    // The result is 0 for equal versions, 2 with a message when the program is older than the
    // database, and 1 when it is newer or no version is stored. With two servers, IDSERV 2 and
    // VERSAO_BD at -1, the newer program gives 3 instead; with VERSAO_BD at 0 it is 1 again.
    const Caso casos[] = {
        {"5.0.1.12", "5.0.1.12", 1, 1, 0, 0, false}, {"5.0.1.12", "5.0.1.11", 1, 1, 0, 2, true},
        {"5.0.1.12", "5.0.1.13", 1, 1, 0, 1, false}, {"", "5.0.1.13", 1, 1, 0, 1, false},
        {"5.0.1.12", "5.0.1.13", 2, 2, -1, 3, false}, {"5.0.1.12", "5.0.1.13", 2, 2, 0, 1, false},
        {"5.0.x.1", "5.0.1.13", 2, 2, -1, 3, false},   // an error: as for a newer program
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.gravada);
        SetConfig("QXRT5", "VersaoAtual", k.gravada, c, false);
        SetConfig("MYSQL", "QTDESERV", k.qtde, c, false);
        SetConfig("MYSQL", "IDSERV", k.idServ, c, false);
        SetConfig("MYSQL", "VERSAO_BD", k.versaoBD, c, false);
        SetVersaoProgramaTeste(k.programa);
        TScriptedUser user;
        // Only the older program makes a message appear, so the other cases run with nothing
        // expected.
        if (k.aviso) user.expectMessage("é diferente da Versão do Banco de Dados(5.0.1.12).");
        EXPECT_EQ(VerificarVersaoBanco("QXRT5", c, 0), k.esperado);
        EXPECT_TRUE(user.allConsumed());
    }
    // The version set for the test is global, so it is taken back for the tests that follow.
    SetVersaoProgramaTeste({});
}

TEST(EditQuery, CursorLocateSortBookmarksAndRecords)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql("CREATE TABLE cor (id INT PRIMARY KEY, nome VARCHAR(20) NOT NULL, qtd INT NULL);"
                          "INSERT INTO cor VALUES (1, 'Verde', 5), (2, 'azul', 9), (3, 'Amarelo', 1);"
                          "CREATE TABLE tom (id INT, seq INT, nome VARCHAR(20), PRIMARY KEY (id, seq));"
                          "INSERT INTO tom VALUES (1, 1, 'claro'), (1, 2, 'escuro'), (2, 1, 'marinho');"));
    auto q = consulta(db, "cor", "ORDER BY id");
    q->Open();
    EXPECT_EQ(q->RecordCount(), 3);
    EXPECT_EQ(q->RecNo(), 1);
    EXPECT_TRUE(q->Bof());
    q->Last();
    EXPECT_TRUE(q->Eof());
    EXPECT_EQ(s(q->FieldByName("nome").AsString()), "Amarelo");
    // Moving past the last row leaves the cursor on it: RecNo stays 3 and does not become 4.
    q->Next();
    EXPECT_EQ(q->RecNo(), 3);
    // The field name is matched without regard to case as well, and "AZ" finds "azul" because both
    // options are given.
    EXPECT_TRUE(q->Locate("NOME", "AZ", TEditQuery::loCaseInsensitive | TEditQuery::loPartialKey));
    EXPECT_EQ(q->FieldByName("id").AsInteger(), 2);
    // A search that finds nothing does not move the cursor, so the bookmark taken next marks the
    // row with id 2.
    EXPECT_FALSE(q->Locate("nome", "azul2"));
    const qint64 marca = q->GetBookmark();
    // False means descending, which puts the quantity 9 first.
    q->SortBy("qtd", false);
    EXPECT_EQ(q->FieldByName("id").AsInteger(), 2);   // the current row stays current
    q->First();
    EXPECT_EQ(q->FieldByName("qtd").AsInteger(), 9);
    q->SortBy("nome");
    q->First();
    EXPECT_EQ(s(q->FieldByName("nome").AsString()), "Amarelo");
    // The bookmark belongs to the row and not to its position: it still leads to id 2 after two
    // sorts.
    EXPECT_TRUE(q->GotoBookmark(marca));
    EXPECT_EQ(q->FieldByName("id").AsInteger(), 2);
    EXPECT_THROW(q->FieldByName("nao_existe"), EMavoError);

    // Required fields are checked before posting; a browsing query saves nothing.
    EXPECT_TRUE(SalvarRegistro(*q));
    q->FieldByName("nome").Required = true;
    q->FieldByName("nome").DisplayLabel = "Nome";
    q->Append();
    q->FieldByName("id").SetValue(4);
    {
        TScriptedUser user;
        user.expectMessage("O campo Nome está vazio!");
        // The refused row is not thrown away. The query stays in the insert, and filling in the
        // name below completes that same row.
        EXPECT_FALSE(SalvarRegistro(*q));
    }
    q->FieldByName("nome").SetValue("Roxo");
    EXPECT_TRUE(SalvarRegistro(*q));
    q->Append();
    q->FieldByName("id").SetValue(4);
    q->FieldByName("nome").SetValue("Repetido");
    {
        TScriptedUser user;
        user.expectMessage("Já existe um registro com esse código.");
        EXPECT_FALSE(SalvarRegistro(*q));
    }
    // The duplicate is still pending after the refusal and has to be cancelled before the cursor
    // is used again.
    q->Cancel();
    db.conexao().Commit();
    EXPECT_EQ(s(db.scalar("SELECT nome FROM cor WHERE id = 4")), "Roxo");

    // Deleting asks first; No keeps the row.
    {
        TScriptedUser user;
        user.expectMessage("Deseja apagar o registro atual?", IUserInteraction::IdNo);
        // True after a No as well: the result means that nothing went wrong, not that a row was
        // deleted. The record count tells the two apart.
        EXPECT_TRUE(ApagarRegistro(*q));
        EXPECT_EQ(q->RecordCount(), 4);
        user.expectMessage("Deseja apagar o registro atual?", IUserInteraction::IdYes);
        EXPECT_TRUE(ApagarRegistro(*q));
        EXPECT_EQ(q->RecordCount(), 3);
    }
    // A delete the server refuses is told, not silent.
    ASSERT_TRUE(db.runSql("CREATE TABLE filho (idCor INT, FOREIGN KEY (idCor) REFERENCES cor (id)) ENGINE=InnoDB;"
                          "INSERT INTO filho VALUES (1)"));
    db.conexao().Commit();
    // The child row just inserted refers to this one, so the foreign key makes the server refuse
    // the delete.
    ASSERT_TRUE(q->Locate("id", 1));
    {
        TScriptedUser user;
        user.expectMessage("Deseja apagar o registro atual?", IUserInteraction::IdYes);
        user.expectMessage("Não foi possível apagar o registro.");
        EXPECT_FALSE(ApagarRegistro(*q));
        EXPECT_TRUE(user.allConsumed());
    }

    // Master/detail by parameter, grid model and editor binding.
    auto tom = std::make_unique<TEditQuery>("zqTom");
    tom->SetConnection(&db.conexao());
    tom->SetSQL({"SELECT *", "", "FROM tom", "", "WHERE id = :id", "", "ORDER BY seq", ""});
    // The master's current id fills the parameter :id of the detail. Each move in the master reads
    // the detail again, so id 1 gives two rows and id 2 gives one.
    tom->SetMaster(q.get(), {"id"});
    ASSERT_TRUE(q->Locate("id", 1));
    EXPECT_EQ(tom->RecordCount(), 2);
    ASSERT_TRUE(q->Locate("id", 2));
    EXPECT_EQ(tom->RecordCount(), 1);
    EXPECT_EQ(s(tom->FieldByName("nome").AsString()), "marinho");
    // Closing the master closes the detail too, which would otherwise show rows of a master that
    // is gone.
    q->Close();
    EXPECT_FALSE(tom->Active());

    q->Open();
    TEditQueryModel model(q.get());
    q->FieldByName("qtd").Visible = false;
    q->FieldByName("nome").DisplayLabel = "Nome";
    EXPECT_EQ(model.rowCount(), q->RecordCount());
    // Hidden fields take no column: of id, nome and qtd two remain, and index 1 is nome.
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(s(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString()), "Nome");
    EXPECT_EQ(s(model.data(model.index(0, 1), Qt::DisplayRole).toString()), "Verde");
    QLineEdit edit;
    TFieldBinding binding(&edit, q.get(), "nome");
    EXPECT_EQ(s(edit.text()), "Verde");
    q->Next();
    EXPECT_EQ(s(edit.text()), "azul");
    edit.setText("Celeste");
    // setText does not emit editingFinished, so the end of the typing is signalled by hand. That
    // signal carries the text to the field and puts the query into edit state; the row is written
    // only by Post.
    emit edit.editingFinished();
    EXPECT_EQ(q->State(), TDataSetState::dsEdit);
    q->Post();
    {
        // The same connection sees its own update before the commit; db.scalar sees it only after.
        QSqlQuery chk(db.conexao().database());
        ASSERT_TRUE(chk.exec("SELECT nome FROM cor WHERE id = 2") && chk.next());
        EXPECT_EQ(s(chk.value(0).toString()), "Celeste");
    }
    db.conexao().Commit();
    EXPECT_EQ(s(db.scalar("SELECT nome FROM cor WHERE id = 2")), "Celeste");

    // An empty query: nothing to delete.
    SQLAddWhere(*q, "id < 0", true);
    EXPECT_TRUE(q->IsEmpty());
    {
        TScriptedUser user;
        user.expectMessage("A tabela não possui registros.");
        EXPECT_FALSE(ApagarRegistro(*q));
    }
    // A bad condition leaves the SQL as it was, reopened.
    SQLAddWhere(*q, "coluna_que_nao_existe = 1", true);
    EXPECT_EQ(s(q->SQL()[5]), "WHERE id < 0");
    EXPECT_TRUE(q->Active());
}

TEST(EditQuery, AutoIncKeyFromGetId)
{
    TTestDatabase db;
    ASSERT_DB(db);
    ASSERT_TRUE(db.runSql("CREATE TABLE item (idItem BIGINT PRIMARY KEY, nome VARCHAR(20))"));
    auto q = consulta(db, "item", "");
    // Marks the key as filled by the program. This is the mark GetCampoAutoInc looks for, and
    // without it PreencherAutoInc has no field to fill.
    q->AddField("idItem", QMetaType::LongLong).AutoGenerateValue = TAutoGenerate::arAutoInc;
    q->BeforePost = [](TEditQuery &x) { PreencherAutoInc(x); };
    q->Open();
    EXPECT_EQ(s(GetCampoAutoInc(*q)), "idItem");
    q->Append();
    q->FieldByName("nome").SetValue("um");
    q->Post();
    EXPECT_GT(q->FieldByName("idItem").AsLargeInt(), 0);
    q->Append();
    q->FieldByName("idItem").SetValue(900);   // a key already given stays
    q->Post();
    EXPECT_EQ(q->FieldByName("idItem").AsLargeInt(), 900);

    // The same table, but without the mark on the key, to reach the warning.
    auto sem = consulta(db, "item", "");
    sem->BeforePost = [](TEditQuery &x) { PreencherAutoInc(x); };
    sem->Open();
    sem->Append();
    // The key is given by hand, so the post can still succeed after the warning.
    sem->FieldByName("idItem").SetValue(901);
    TScriptedUser user;
    user.expectMessage("Provavelmene falta um campo autoInc");
    sem->Post();   // the message, and the post goes on
    EXPECT_EQ(s(user.seen().first().caption), "zqitem");
}

TEST(EditQuery, ColumnsTheQueryDoesNotReadKeepTheirValues)
{
    TTestDatabase db;
    ASSERT_DB(db);
    // The column extra is not in the SELECT below. It is NOT NULL with a default, so sending NULL
    // for it would fail and sending an empty text would show in the result.
    ASSERT_TRUE(db.runSql("CREATE TABLE parte (id INT PRIMARY KEY, nome VARCHAR(20), extra VARCHAR(10) NOT NULL DEFAULT 'padrao');"
                          "INSERT INTO parte VALUES (1, 'um', 'guardado')"));
    TEditQuery q("zqParte");
    q.SetConnection(&db.conexao());
    q.SetSQL({"SELECT id, nome", "", "FROM parte", "", "", "", "ORDER BY id", ""});
    TFactorySQLUpdate::Create(&q);
    q.Open();
    q.Edit();
    q.FieldByName("nome").SetValue("UM");
    // The update names only the columns the query reads, so 'guardado' is not overwritten.
    q.Post();
    q.Append();
    q.FieldByName("id").SetValue(2);
    q.FieldByName("nome").SetValue("dois");
    // The insert does not mention extra either, and the server fills in its default 'padrao'.
    q.Post();
    db.conexao().Commit();
    EXPECT_EQ(db.scalar("SELECT CONCAT(nome, '/', extra) FROM parte WHERE id = 1").toStdString(), "UM/guardado");
    EXPECT_EQ(db.scalar("SELECT CONCAT(nome, '/', extra) FROM parte WHERE id = 2").toStdString(), "dois/padrao");
}
