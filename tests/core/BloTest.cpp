/*
 * Exercises the generic record layer against a real database: it builds records, lets a TBLO
 * subclass turn them into SQL, and compares both the statement text and the rows left on the
 * server. A record is attached with SetDto, its state decides what Post does, and its recorded
 * values decide which columns and which key go into the statement. The select tests follow the
 * opposite path, from rows to a list of records that may be mirrored in a table model. The last
 * test joins both paths, editing a row in a grid and posting it.
 */
#include "EntityTestRecords.h"
#include "support/TestDatabase.h"
#include "ui/ObjLstView.h"

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSqlQuery>
#include <QLineEdit>
#include <QTableView>
#include <gtest/gtest.h>

using EntityTest::TCor;

namespace {
// Inherits the constructors and adds nothing, which shows the base class works by itself for a
// record with a key of two columns, loja and codigo.
class TChaveBlo : public TBLO<TChaveDto> {
public:
    using TBLO<TChaveDto>::TBLO;
};

// The constructor creates the table only if the database is available, and leaves the outcome in
// ok. A fatal assertion cannot be used in a constructor, so each test asserts ok before touching
// the table.
struct Fixture {
    TTestDatabase db;
    bool ok = false;
    Fixture() { ok = db.ok() && db.runSql(QString::fromLatin1(kTesteTableSql)); }
};

QString one(TConexao &c, const QString &sql)
{
    QSqlQuery q(c.database());
    if (!q.exec(sql) || !q.next()) return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("NULL") : q.value(0).toString();
}
}

TEST(Blo, DefaultSelectListsTheStoredColumns)
{
    TTestDatabase db;
    TTesteBlo blo(&db.conexao());
    // The qualified call skips the override in TTesteBlo and reaches the generic select. The plain
    // call below returns the override, which puts the joined table's column first and has one more
    // line after FROM.
    EXPECT_EQ(blo.TBLO<TTesteDto>::GetDefaultSelect(),
              (QStringList{"SELECT", "  teste_entidade.id,", "  teste_entidade.codigo,", "  teste_entidade.nome,",
                           "  teste_entidade.valor,", "  teste_entidade.ativo,", "  teste_entidade.data,",
                           "  teste_entidade.hora,", "  teste_entidade.momento,", "  teste_entidade.cor",
                           "FROM teste_entidade"}));
    const QStringList joined = blo.GetDefaultSelect();
    EXPECT_EQ(joined.at(1), QStringLiteral("  teste_grupo.grupo,"));
    EXPECT_EQ(joined.at(joined.size() - 2), QStringLiteral("FROM teste_entidade"));
    EXPECT_FALSE(blo.CreateDataSet());
    EXPECT_TRUE(blo.ObjectsOwnInList());
}

TEST(Blo, InsertUpdateDeleteRoundTripOnTheServer)
{
    Fixture f;
    ASSERT_TRUE(f.ok) << f.db.error().toStdString();
    TConexao &c = f.db.conexao();
    TTesteBlo blo(&c);
    // Allocated with new because FreeAndNilRegister disposes of it at the end; the other records
    // attached in this test belong to a list or to the stack.
    auto *d = new TTesteDto;
    blo.SetDto(d);
    d->Codigo.SetValue(5);
    // A quote and a backslash together: both must be doubled in the statement, and reading the row
    // back must give the original text once more.
    d->Nome.SetValue(QStringLiteral("O'Brien\\"));

    TReturnBoolean r = blo.Post();  // New/Insert -> insert with a key from getId
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Value);
    const qint64 id1 = d->Id.Value();
    EXPECT_GT(id1, 0);
    // Only the generated key and the two assigned fields appear. Null fields are left out of an
    // insert, so the server stores its default for them, as the null valor shows.
    EXPECT_EQ(blo.SQL(), QStringLiteral("INSERT INTO teste_entidade (`id`, `codigo`, `nome`) VALUES (%1, 5, 'O''Brien\\\\')").arg(id1));
    EXPECT_EQ(d->State(), TState::Ready);
    EXPECT_EQ(d->Nome.RecordedValue(), QStringLiteral("O'Brien\\"));
    EXPECT_EQ(one(c, QStringLiteral("SELECT nome FROM teste_entidade WHERE id = %1").arg(id1)), QStringLiteral("O'Brien\\"));
    EXPECT_EQ(one(c, QStringLiteral("SELECT valor FROM teste_entidade WHERE id = %1").arg(id1)), QStringLiteral("NULL"));

    r = blo.Post();  // Ready: nothing runs
    EXPECT_FALSE(r.HasError);
    EXPECT_TRUE(r.Value);
    // Unlike Post, a direct Insert does not look at the Ready state: the same record is written
    // again, under a new key that replaces the one it held.
    r = blo.Insert();  // a second insert takes another key
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    const qint64 id2 = d->Id.Value();
    EXPECT_GT(id2, id1);

    // Read back the first row: changed fields and every null one are written, under the recorded key.
    TReturnObjLst<TTesteDto> sel = blo.SelectBy(QStringLiteral("id"), QVariant::fromValue<qlonglong>(id1));
    ASSERT_FALSE(sel.HasError) << sel.Mensage.toStdString();
    ASSERT_EQ(sel.Value->Count(), 1);
    TTesteDto *read = sel.Value->First();
    EXPECT_EQ(read->State(), TState::Ready);
    EXPECT_TRUE(read->Valor.IsNull());
    EXPECT_EQ(read->Nome.Value(), QStringLiteral("O'Brien\\"));
    blo.SetDto(read);
    read->Codigo.SetValue(6);
    read->Valor.SetValue(Currency::parse(QStringLiteral("10.5")));
    r = blo.Post();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    // The columns come in the record's order. nome is absent because it was read and not changed;
    // codigo and valor are there because they changed, and the five after them because they are
    // null. The WHERE uses the key as it was read.
    EXPECT_EQ(blo.SQL(), QStringLiteral("UPDATE teste_entidade\nSET\n`codigo` = 6\n,`valor` = 10.5\n,ativo = NULL\n,data = NULL\n"
                                        ",hora = NULL\n,momento = NULL\n,cor = NULL\nWHERE\n`id` = %1").arg(id1));
    EXPECT_EQ(one(c, QStringLiteral("SELECT valor FROM teste_entidade WHERE id = %1").arg(id1)), QStringLiteral("10.5"));

    // An unchanged record without null fields has nothing to write.
    for (TBaseField *fld : {static_cast<TBaseField *>(&read->Ativo), static_cast<TBaseField *>(&read->Data),
                            static_cast<TBaseField *>(&read->Hora), static_cast<TBaseField *>(&read->Momento),
                            static_cast<TBaseField *>(&read->Cor)})
        fld->ClearValue();
    // ClearValue gives the null fields a value, which would itself count as a change. Taking the
    // current values as the recorded ones leaves neither changes nor nulls, so Update finds
    // nothing to write.
    read->SetRecorded();
    r = blo.Update();
    EXPECT_FALSE(r.HasError);
    // Nothing to update is not an error: HasError stays false, and Value false together with the
    // message tells the caller that no statement ran.
    EXPECT_FALSE(r.Value);
    EXPECT_EQ(r.Mensage, QStringLiteral("teste_entidade: Não existem campos para atualizar"));

    // A changed key: Update finds the row by the old key.
    read->Id.SetValue(id1 + 1000);
    // The recorded key is still id1, so it finds the row while the new key goes into SET. The new
    // value must therefore not be recorded before the statement has succeeded.
    r = blo.Update();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM teste_entidade WHERE id = %1").arg(id1 + 1000)), QStringLiteral("1"));

    // Delete: the record ends Excluded and later assignments are ignored.
    read->SetForDeleting();
    r = blo.Post();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(read->State(), TState::Excluded);
    // The row left is the one from the second insert, so the delete touched the changed key alone.
    EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM teste_entidade")), QStringLiteral("1"));
    read->Codigo.SetValue(99);
    EXPECT_EQ(read->Codigo.Value(), 6);
    TTesteDto onlyKey;  // every other field null: only the key is written
    blo.SetDto(&onlyKey);
    r = blo.Insert();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(blo.SQL(), QStringLiteral("INSERT INTO teste_entidade (`id`) VALUES (%1)").arg(onlyKey.Id.Value()));
    // The heap record must be attached again before FreeAndNilRegister, because the attached one
    // at this point is onlyKey, a stack object that must not be deleted.
    blo.SetDto(d);
    blo.FreeAndNilRegister();
    EXPECT_EQ(blo.Registro(), nullptr);
}

TEST(Blo, InsertAllWritesEachRecordAsInsertWouldWithKeysOfTheirOwn)
{
    Fixture f;
    ASSERT_TRUE(f.ok) << f.db.error().toStdString();
    TConexao &c = f.db.conexao();
    TTesteBlo blo(&c);
    TTesteDto antes;
    blo.SetDto(&antes);
    ASSERT_FALSE(blo.Insert().HasError);

    // Neighbours with and without a name: the rows differ in their columns.
    TTesteDto a, b, semNome, d;
    a.Codigo.SetValue(1);
    a.Nome.SetValue(QStringLiteral("A'1"));
    b.Codigo.SetValue(2);
    b.Nome.SetValue(QStringLiteral("B\\2"));
    b.Id.SetValue(antes.Id.Value());  // a key held is replaced by a new one, as Insert does
    semNome.Codigo.SetValue(3);
    d.Codigo.SetValue(4);
    d.Nome.SetValue(QStringLiteral("D"));
    const std::vector<TTesteDto *> todos{&a, &b, &semNome, &d};
    TReturnBoolean r = blo.InsertAll(todos);
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    // Starts with the key already in the table; four new distinct keys bring the set to five,
    // while a repeated or reused key would leave it smaller.
    QSet<qint64> chaves{antes.Id.Value()};
    QStringList esperado;
    for (TTesteDto *t : todos) {
        EXPECT_GT(t->Id.Value(), antes.Id.Value());
        chaves.insert(t->Id.Value());
        EXPECT_EQ(t->State(), TState::Ready);
        esperado << QStringLiteral("%1|%2|%3").arg(t->Id.Value()).arg(t->Codigo.Value()).arg(t->Nome.IsNull() ? QStringLiteral("NULL") : t->Nome.Value());
    }
    EXPECT_EQ(chaves.size(), 5);
    // CONCAT_WS skips nulls, so without IFNULL the nameless row would lose its third part. The
    // condition codigo > 0 leaves out the row inserted first, whose codigo is null.
    EXPECT_EQ(one(c, QStringLiteral("SELECT GROUP_CONCAT(CONCAT_WS('|', id, codigo, IFNULL(nome, 'NULL')) ORDER BY codigo) FROM teste_entidade WHERE codigo > 0")),
              esperado.join(QLatin1Char(',')));
    EXPECT_EQ(blo.InsertAll({}).HasError, false);

    // A refused statement names the table; a list holding no record writes nothing.
    TChaveBlo chaveBlo(&c);
    TChaveDto x, y;
    // Both records get the same key, so the server refuses the statement. Their state must not
    // become Ready then, or a later Post would take them for saved.
    for (TChaveDto *t : {&x, &y}) {
        t->Loja.SetValue(1);
        t->Codigo.SetValue(QStringLiteral("mesma"));
    }
    r = chaveBlo.InsertAll({&x, &y});
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.startsWith(QStringLiteral("teste_chave: "))) << r.Mensage.toStdString();
    EXPECT_NE(x.State(), TState::Ready);
    TChaveDto z;
    z.Loja.SetValue(2);
    z.Codigo.SetValue(QStringLiteral("z"));
    // The valid record comes first on purpose: the count of zero below shows that it was not
    // written before the null pointer was found.
    r = chaveBlo.InsertAll({&z, nullptr});
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Mensage, QStringLiteral("teste_chave: Registro não informado."));
    EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM teste_chave")), QStringLiteral("0"));
}

TEST(Blo, DeleteAfterAKeyChangeRemovesTheRecordsOwnRow)
{
    Fixture f;
    ASSERT_TRUE(f.ok) << f.db.error().toStdString();
    TConexao &c = f.db.conexao();
    ASSERT_TRUE(f.db.runSql(QStringLiteral("INSERT INTO teste_chave VALUES (1, 'A', 'primeiro', NULL), (1, 'B', 'segundo', NULL);")));
    TChaveBlo blo(&c);
    TReturnObjLst<TChaveDto> sel = blo.SelectBy({TFilterPair(QStringLiteral("loja"), 1), TFilterPair(QStringLiteral("codigo"), QStringLiteral("A"))});
    ASSERT_FALSE(sel.HasError) << sel.Mensage.toStdString();
    ASSERT_EQ(sel.Value->Count(), 1);
    TChaveDto *a = sel.Value->First();
    blo.SetDto(a);
    a->Codigo.SetValue(QStringLiteral("B"));  // now names the other record's key
    TReturnBoolean r = blo.Delete();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    // Both key columns carry the values that were read, 1 and 'A'. Had the assigned 'B' been used,
    // the neighbouring record would have been deleted.
    EXPECT_EQ(blo.SQL(), QStringLiteral("DELETE FROM teste_chave\nWHERE\n`loja` = 1\nAND `codigo` = 'A'"));
    EXPECT_EQ(one(c, QStringLiteral("SELECT GROUP_CONCAT(codigo) FROM teste_chave")), QStringLiteral("B"));

    // A record never read nor written is deleted by the key it holds.
    TChaveDto fresh;
    fresh.Loja.SetValue(1);
    fresh.Codigo.SetValue(QStringLiteral("B"));
    blo.SetDto(&fresh);
    r = blo.Delete();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM teste_chave")), QStringLiteral("0"));
}

TEST(Blo, SelectByFormsAndTheirRefusals)
{
    Fixture f;
    ASSERT_TRUE(f.ok) << f.db.error().toStdString();
    // The C++ and SQL escapes stack up: four backslashes here are two in the statement and one in
    // the stored name. Row 2 holds text that would widen the condition if the value were pasted in
    // unescaped, and row 3 has a lower-case 's', which a search for true must also match.
    ASSERT_TRUE(f.db.runSql(QStringLiteral(
        "INSERT INTO teste_entidade (id, codigo, nome, valor, ativo, data, momento, cor) VALUES"
        " (1, 10, 'fim\\\\', 10.5, 'S', '2024-03-05', '2024-03-05 10:20:30', 2),"
        " (2, 20, 'fim\\\\'' OR ''1''=''1', 3, 'N', NULL, NULL, 0),"
        " (3, 30, 'outro', 10.5, 's', '2024-03-06', NULL, 1);")));
    TTesteBlo blo(&f.db.conexao());
    TTesteDto probe;

    // A null error means the search must succeed and give exactly these ids in this order. run is
    // a function, so probe is filled in when the case is executed and not while the table is being
    // built.
    struct Case { const char *what; std::function<TReturnObjLst<TTesteDto>()> run; QList<qint64> ids; const char *error; };
    // The order of the cases matters, because they share probe. The case "fields" sets codigo to
    // 30 but relies on the 10.5 left in Valor by the currency case: the value alone matches rows 1
    // and 3, and both conditions together leave row 3.
    const Case cases[] = {
        {"text ending in a backslash", [&] { return blo.SelectBy(QStringLiteral("nome"), QStringLiteral("fim\\")); }, {1}, nullptr},
        {"hostile text", [&] { return blo.SelectBy(QStringLiteral("nome"), QStringLiteral("fim\\' OR '1'='1")); }, {2}, nullptr},
        {"boolean field", [&] { probe.Ativo.SetValue(true); return blo.SelectBy(probe.Ativo); }, {1, 3}, nullptr},
        {"currency field", [&] { probe.Valor.SetValue(Currency::parse(QStringLiteral("10.5"))); return blo.SelectBy(probe.Valor); }, {1, 3}, nullptr},
        {"date-time field", [&] { probe.Momento.SetValue(QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30))); return blo.SelectBy(probe.Momento); }, {1}, nullptr},
        {"date field", [&] { probe.Data.SetValue(QDate(2024, 3, 6)); return blo.SelectBy(probe.Data); }, {3}, nullptr},
        {"enum field", [&] { probe.Cor.SetValue(TCor::Vermelho); return blo.SelectBy(probe.Cor); }, {1}, nullptr},
        {"qualified name", [&] { return blo.SelectBy(QStringLiteral("teste_entidade.codigo"), 20); }, {2}, nullptr},
        {"double", [&] { return blo.SelectBy(QStringLiteral("valor"), 3.0); }, {2}, nullptr},
        {"fields", [&] { probe.Codigo.SetValue(30); return blo.SelectBy(QList<const TBaseField *>{&probe.Valor, &probe.Codigo}); }, {3}, nullptr},
        {"no match", [&] { return blo.SelectBy(QStringLiteral("codigo"), 99); }, {}, nullptr},
        {"blank name", [&] { return blo.SelectBy(QStringLiteral("   "), 1); }, {}, "Informe o nome do campo."},
        {"empty value", [&] { return blo.SelectBy(QStringLiteral("nome"), QString()); }, {}, "Informe o valor do filtro."},
        {"zero date", [&] { TTesteDto z; return blo.SelectBy(z.Data); }, {}, "Informe o valor do filtro."},
        {"no pairs", [&] { return blo.SelectBy(QList<TFilterPair>{}); }, {}, "Informe no mínimo um filtro."},
        {"no fields", [&] { return blo.SelectBy(QList<const TBaseField *>{}); }, {}, "Informe no mínimo um filtro."},
        {"pair with blank name", [&] { return blo.SelectBy(QList<TFilterPair>{{QStringLiteral("id"), 1}, {QString(), 2}}); }, {}, "Informe o nome do campo."},
    };
    for (const Case &c : cases) {
        const TReturnObjLst<TTesteDto> r = c.run();
        if (c.error) {
            // A refusal must be reported as an error with its own message. An empty result, as in
            // "no match", is a success, so the two must not be confused.
            EXPECT_TRUE(r.HasError) << c.what;
            EXPECT_EQ(r.Mensage, QString::fromUtf8(c.error)) << c.what;
            continue;
        }
        ASSERT_FALSE(r.HasError) << c.what << ": " << r.Mensage.toStdString();
        QList<qint64> got;
        for (TTesteDto *d : *r.Value) got << d->Id.Value();
        EXPECT_EQ(got, c.ids) << c.what;
    }
    // None of the searches may change the table, not even the one whose text contains SQL.
    EXPECT_EQ(one(f.db.conexao(), QStringLiteral("SELECT COUNT(*) FROM teste_entidade")), QStringLiteral("3"));
}

TEST(Blo, FailedSelectKeepsTheRowsReadSoFarInTheCallersList)
{
    Fixture f;
    ASSERT_TRUE(f.ok) << f.db.error().toStdString();
    ASSERT_TRUE(f.db.runSql(QStringLiteral("INSERT INTO teste_entidade (id, codigo, cor) VALUES (1, 1, 0), (2, 2, 1);")));
    TTesteBlo blo(&f.db.conexao());
    // Asks for a table model beside the list, so the test can check that both stop at the same row
    // when reading fails.
    blo.SetCreateDataSet(true);
    // The second row's "cor" is no whole number.
    QStringList sql = blo.GetDefaultSelect();
    // Only row 2 gets the unreadable value. The search text has no comma because cor is the last
    // column of the select; ordering by id then makes sure the good row is read before the bad
    // one.
    sql.replace(sql.indexOf(QStringLiteral("  teste_entidade.cor")),
                QStringLiteral("  CASE WHEN id = 2 THEN 'x' ELSE cor END AS cor"));
    sql << QStringLiteral("ORDER BY id");
    TReturnObjLst<TTesteDto> r = blo.GetList(sql);
    EXPECT_TRUE(r.HasError);
    ASSERT_NE(r.Value, nullptr);
    // The error does not empty the list: the row converted before it remains, and the caller has
    // to look at HasError and not judge by the count.
    EXPECT_EQ(r.Value->Count(), 1);
    EXPECT_EQ(r.Value->FDMenTable()->rowCount(), 1);  // the mirror holds the same rows
    // With no record attached, nothing stands before the dot. After SetDto below, the same kind of
    // message begins with the table's name.
    EXPECT_EQ(r.Mensage, QStringLiteral(".cor: ENUMERATOR: O valor informado não é um inteiro"));

    TTesteDto current;
    blo.SetDto(&current);
    // nome is missing from this select. A field whose column is not in the result is an error on
    // the first row, not a silent null, so the list stays empty.
    r = blo.GetList({QStringLiteral("SELECT id, codigo, NULL AS grupo FROM teste_entidade")});
    EXPECT_TRUE(r.HasError);
    EXPECT_EQ(r.Value->Count(), 0);
    EXPECT_TRUE(r.Mensage.startsWith(QStringLiteral("teste_entidade.nome: "))) << r.Mensage.toStdString();

    r = blo.GetList({QStringLiteral("SELECT * FROM tabela_que_nao_existe")});
    EXPECT_TRUE(r.HasError);
    EXPECT_TRUE(r.Mensage.startsWith(QStringLiteral("teste_entidade: "))) << r.Mensage.toStdString();
    EXPECT_TRUE(r.Mensage.contains(QStringLiteral("tabela_que_nao_existe"))) << r.Mensage.toStdString();

    TChaveBlo keys(&f.db.conexao());
    TChaveDto empty;
    keys.SetDto(&empty);
    // Nothing to insert is reported as an error, in contrast to Update, where nothing to write is
    // not. This key is not generated, so an empty record has no column at all to put in the
    // statement.
    const TReturnBoolean ins = keys.Insert();  // every field null
    EXPECT_TRUE(ins.HasError);
    EXPECT_EQ(ins.Mensage, QStringLiteral("teste_chave: Não existem campos para inserir"));
}

TEST(Blo, MirroredListInAGridEditsReachTheDatabase)
{
    Fixture f;
    ASSERT_TRUE(f.ok) << f.db.error().toStdString();
    // The second record has no group, yet it must still be listed with a null Grupo, so the select
    // may not drop rows that lack a partner in teste_grupo.
    ASSERT_TRUE(f.db.runSql(QStringLiteral(
        "INSERT INTO teste_grupo VALUES (7, 'Bebidas');"
        "INSERT INTO teste_entidade (id, codigo, nome, ativo, data, cor, idGrupo) VALUES"
        " (1, 1, 'um', 'N', '2024-01-01', 0, 7), (2, 2, 'dois', 'S', NULL, 2, NULL);")));
    TConexao &c = f.db.conexao();
    TTesteBlo blo(&c);
    blo.SetCreateDataSet(true);
    TReturnObjLst<TTesteDto> r = blo.SelectAll();
    ASSERT_FALSE(r.HasError) << r.Mensage.toStdString();
    TObjLst<TTesteDto> &list = *r.Value;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->Grupo.Value(), QStringLiteral("Bebidas"));
    EXPECT_TRUE(list[1]->Grupo.IsNull());

    TObjLstModel *m = list.FDMenTable();
    // Watches the model from here on and aborts the test as soon as a signal or an index breaks
    // Qt's model contract, so it is attached before the view and the edits.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QTableView view;
    view.setModel(m);
    ObjLstView::applyLayout(*m, &view);
    // Ties the view's current row to the list, which is why GetObject below returns the record of
    // whichever row was last selected.
    ObjLstView::followView(*m, &view);
    view.show();
    // A calculated column that shows the enum's name: the stored 2 appears as "Vermelho".
    EXPECT_EQ(m->data(m->index(1, m->columnOf(u"cor_calc"))).toString(), QStringLiteral("Vermelho"));
    EXPECT_EQ(m->data(m->index(0, m->columnOf(u"grupo"))).toString(), QStringLiteral("Bebidas"));

    // The operator moves to the second row and edits its name through the view's editor.
    const QModelIndex nome = m->index(1, m->columnOf(u"nome"));
    view.setCurrentIndex(nome);
    view.edit(nome);
    auto *editor = view.indexWidget(nome);
    // The delegate's editor may not be registered as the index widget, so the search falls back to
    // a line edit among the view's children.
    if (!editor) editor = view.findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setProperty("text", QStringLiteral("DOIS"));
    // Emits the delegate's own signal, so the text travels the same way as when the operator
    // finishes editing: view, model, then the record's field.
    QMetaObject::invokeMethod(view.itemDelegate(), "commitData", Q_ARG(QWidget *, editor));
    TTesteDto *obj = list.GetObject();
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->Id.Value(), 2);
    EXPECT_EQ(obj->Nome.Value(), QStringLiteral("DOIS"));
    // The assignment through the grid moves the record from Ready to Update, which is what makes
    // the later Post write it.
    EXPECT_EQ(obj->State(), TState::Update);

    // After a sort of the list the operator still acts on the row's own record.
    list.Sort(QStringLiteral("Id"), TOrdem::Decrecente);
    view.setCurrentIndex(m->index(0, m->columnOf(u"nome")));
    EXPECT_EQ(list.GetObject()->Id.Value(), 1);
    // Back to the edited row, so that the record attached and posted is number 2. The two queries
    // after it check that the new name went there and that record 1 kept its own.
    view.setCurrentIndex(nome);
    blo.SetDto(list.GetObject());
    const TReturnBoolean w = blo.Post();
    ASSERT_FALSE(w.HasError) << w.Mensage.toStdString();
    EXPECT_EQ(one(c, QStringLiteral("SELECT nome FROM teste_entidade WHERE id = 2")), QStringLiteral("DOIS"));
    EXPECT_EQ(one(c, QStringLiteral("SELECT nome FROM teste_entidade WHERE id = 1")), QStringLiteral("um"));
    c.Rollback();
}
