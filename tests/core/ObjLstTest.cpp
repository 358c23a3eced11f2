/*
 * Checks a typed record list, its cursor and the table model that mirrors its fields as rows and
 * columns. Small helpers build records and read back their ids, once in list order and once in row
 * order, since the two orders may differ. The tests look up and sort by field, then change the
 * list and expect rows and records to agree. Changes also go the other way, from model edits,
 * submitted rows and row removal back into records. A last test covers a list that does not own
 * what it holds.
 */
#include "EntityTestRecords.h"
#include "core/ObjLstModel.h"
#include "ui/ObjLstView.h"

#include <QAbstractItemModelTester>
#include <QTableView>
#include <gtest/gtest.h>

using EntityTest::TCor;

namespace {
// The record is made on the heap and the caller passes it on to a list, which frees it if it owns
// its records. Fields beyond these three keep their defaults, which the sort by Valor relies on.
TTesteDto *rec(qint64 id, int codigo, const QString &nome)
{
    auto *d = new TTesteDto;
    d->Id.SetValue(id);
    d->Codigo.SetValue(codigo);
    d->Nome.SetValue(nome);
    return d;
}

QList<qint64> ids(const TObjLst<TTesteDto> &l)
{
    QList<qint64> out;
    for (TTesteDto *d : l) out << d->Id.Value();
    return out;
}

// Ids in row order, read from the model instead of the records, so a difference from ids() shows
// where a row sits apart from its record.
QList<qint64> mirrorIds(const TObjLst<TTesteDto> &l)
{
    QList<qint64> out;
    const TObjLstModel *m = l.FDMenTable();
    for (int r = 0; r < m->rowCount(); ++r) out << m->value(r, u"id").toLongLong();
    return out;
}
}

TEST(ObjLst, FindAndLocateCompareTexts)
{
    TObjLst<TTesteDto> l;
    l.AddRange({rec(1, 5, QStringLiteral("5")), rec(2, 1234, QStringLiteral("Abc")), rec(3, 23, QStringLiteral("abcd"))});
    EXPECT_EQ(l.Find(QStringLiteral("codigo"), 5), l[0]);  // property names ignore case
    EXPECT_EQ(l.Find(QStringLiteral("Nome"), 5), l[0]);    // the variant 5 matches the text 5 too
    EXPECT_EQ(l.Find(QStringLiteral("Nome"), QStringLiteral("abc")), nullptr);
    // The field passed in names the property to search; its own value plays no part. It belongs to
    // record 0, whose code is 5, yet the match is record 2 with 23.
    EXPECT_EQ(l.Find(l[0]->Codigo, 23), l[2]);
    EXPECT_THROW(l.Find(QStringLiteral("Inexistente"), 1), EPropertyError);

    struct Case { const char *prop; QVariant key; TLocateOptions opt; int found; };
    // Without options the whole text must match, case included. "BCD" with both options skips
    // "Abc", which does not contain it, and stops at "abcd", index 2.
    const Case cases[] = {
        {"Codigo", 23, {}, 2},
        {"Codigo", 23, loPartialKey, 1},  // 1234 contains 23 and comes first
        {"Nome", QStringLiteral("ABC"), {}, -1},
        {"Nome", QStringLiteral("ABC"), loCaseInsensitive, 1},
        {"Nome", QStringLiteral("BCD"), loCaseInsensitive | loPartialKey, 2},
        {"Nome", QStringLiteral("zz"), loPartialKey, -1},
    };
    for (const Case &c : cases) {
        const bool ok = l.Locate(QString::fromLatin1(c.prop), c.key, c.opt);
        EXPECT_EQ(ok, c.found >= 0) << c.prop << " " << c.key.toString().toStdString();
        // A miss must also clear the current record. The third case misses right after a hit on
        // record 1, so a stale cursor would fail here.
        EXPECT_EQ(l.Registro(), c.found >= 0 ? l[c.found] : nullptr) << c.prop;
    }
}

TEST(ObjLst, SortComparesNumbersByValueAndTextsByCharacterCode)
{
    TObjLst<TTesteDto> l;
    l.AddRange({rec(1, 9, QStringLiteral("a")), rec(2, 10, QStringLiteral("B")), rec(3, -1, QStringLiteral("b")),
                rec(4, 100, QStringLiteral("A"))});
    struct Case { const char *prop; TOrdem ordem; QList<qint64> order; };
    // By value the codes run -1, 9, 10, 100, giving ids 3, 1, 2, 4; compared as text, 10 and 100
    // would come before 9. Each case starts from the order the one before it left.
    const Case cases[] = {
        {"Codigo", TOrdem::Crescente, {3, 1, 2, 4}},
        {"Codigo", TOrdem::Decrecente, {4, 2, 1, 3}},
        {"Nome", TOrdem::Crescente, {4, 2, 1, 3}},  // 'A' 'B' 'a' 'b'
        {"Id", TOrdem::Decrecente, {4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        l.Sort(QString::fromLatin1(c.prop), c.ordem);
        EXPECT_EQ(ids(l), c.order) << c.prop;
    }
    // This record is not in the list: its Codigo field serves just to name the property to sort
    // by.
    TTesteDto probe;
    l.Sort(probe.Codigo, TOrdem::Decrecente);
    EXPECT_EQ(ids(l), (QList<qint64>{4, 2, 1, 3}));
    // After the sort above these are records 4 and 2. The values 10 and 9 are chosen because a
    // text comparison would put 10 first.
    l[0]->Valor.SetValue(Currency(10));
    l[1]->Valor.SetValue(Currency(9));
    l.Sort(QStringLiteral("Valor"), TOrdem::Crescente);  // 0, 0, 9, 10
    EXPECT_EQ(l[2]->Valor.Value(), Currency(9));
    EXPECT_EQ(l[3]->Valor.Value(), Currency(10));
    EXPECT_THROW(l.Sort(QStringLiteral("Nada"), TOrdem::Crescente), EPropertyError);
    TObjLst<TTesteDto> empty;
    empty.Sort(QStringLiteral("Nada"), TOrdem::Crescente);  // nothing to sort
}

TEST(ObjLst, ChangesKeepRowIdsMirrorAndRecordsInStep)
{
    TObjLst<TTesteDto> l(true, true);
    TObjLstModel *m = l.FDMenTable();
    ASSERT_NE(m, nullptr);
    // The tester watches the model's signals and stops the run at the first inconsistent change,
    // so every step below is also checked for proper row notifications.
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(l.IndexFieldName(), QStringLiteral("_index"));
    EXPECT_EQ(m->objectName(), QStringLiteral("fdmTTesteDto"));

    l.AddRange({rec(1, 1, QStringLiteral("um")), rec(2, 2, QStringLiteral("dois")), rec(3, 3, QStringLiteral("tres"))});
    EXPECT_EQ(l[1]->Codigo.RegId(), 2);
    l.Delete(1);
    l.Add(rec(4, 4, QStringLiteral("quatro")));
    // Record 2 is gone and its id stays retired: the new record gets 4, and its row is the third,
    // after those of records 1 and 3.
    EXPECT_EQ(l.Last()->Id.RegId(), 4);  // ids never repeat
    EXPECT_EQ(m->value(2, u"_index").toLongLong(), 4);

    // Insert puts the record first in the list while its row goes last.
    l.Insert(0, rec(5, 5, QStringLiteral("cinco")));
    l.InsertRange(1, {rec(6, 6, QStringLiteral("seis")), rec(7, 7, QStringLiteral("sete"))});
    EXPECT_EQ(ids(l), (QList<qint64>{5, 6, 7, 1, 3, 4}));
    // The rows end in 5, 7, 6 while the list has 5, 6, 7: a range gets its rows from its last
    // record to its first.
    EXPECT_EQ(mirrorIds(l), (QList<qint64>{1, 3, 4, 5, 7, 6}));
    // The refused insert must leave nothing behind; the counts further down, 5 after one
    // extraction from 6, depend on it.
    EXPECT_THROW(l.Insert(99, rec(8, 8, QString())), EParamError);

    // A field change reaches its row at once, wherever the record sits in the list.
    l[0]->Nome.SetValue(QStringLiteral("CINCO"));
    EXPECT_EQ(m->value(m->rowOfRegId(l[0]->Id.RegId()), u"nome").toString(), QStringLiteral("CINCO"));
    l[0]->Cor.SetValue(TCor::Verde);
    // Record 5 is first in the list but has row 3. One enum field fills two cells, the name in
    // "cor_calc" and the number in "cor".
    EXPECT_EQ(m->value(3, u"cor_calc").toString(), QStringLiteral("Verde"));
    EXPECT_EQ(m->value(3, u"cor").toInt(), 1);
    l[0]->Nome.SetIsNull();
    EXPECT_FALSE(m->value(3, u"nome").isValid());

    // The cursor's record is found by the row's "_index", not by its position.
    l.Sort(QStringLiteral("Id"), TOrdem::Decrecente);
    for (int row = 0; row < m->rowCount(); ++row) {
        m->setCurrentRow(row);
        ASSERT_NE(l.GetObject(), nullptr);
        // The list is now 7, 6, 5, 4, 3, 1. The expected id comes from the row itself, so the
        // check holds whatever order the rows have.
        EXPECT_EQ(l.GetObject()->Id.Value(), m->value(row, u"id").toLongLong()) << row;
    }

    TTesteDto *keep = l.Find(QStringLiteral("Id"), 6);
    // Extract takes the record and its row out without freeing it, so the caller owns it from here
    // and deletes it below.
    EXPECT_EQ(l.Extract(keep), keep);
    EXPECT_EQ(l.Count(), 5);
    EXPECT_EQ(m->rowCount(), 5);
    keep->Nome.SetValue(QStringLiteral("solto"));  // no longer tied to the list
    delete keep;
    // The list is down to 7, 5, 4, 3, 1, so record 7 is at index 0. The list owns its records, so
    // that pointer is not to be used after Remove.
    const int index = l.Remove(l.Find(QStringLiteral("Id"), 7));
    EXPECT_EQ(index, 0);
    EXPECT_THROW(l.Delete(10), EParamError);
    EXPECT_EQ(l.Count(), 4);

    try {
        TObjLst<TTesteDto> other;
        l.AddRange(other);
        ADD_FAILURE();
    } catch (const EMavoError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Função inacessível"));
    }
    // These calls are refused as such, not for their arguments: 0 and 1 would be a valid range in
    // a list of four.
    EXPECT_THROW(l.InsertRange(0, TObjLst<TTesteDto>()), EMavoError);
    EXPECT_THROW(l.DeleteRange(0, 1), EMavoError);
    EXPECT_THROW(l.ExtractItem(), EMavoError);

    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(l.GetObject(), nullptr);
}

TEST(ObjLst, MirrorColumnsFollowTheFields)
{
    TObjLst<TTesteDto> l(true, true);
    const QList<TMirrorColumn> &cols = l.FDMenTable()->columns();
    struct Expect { const char *name; bool visible; int width; bool calculated; };
    // Compared by position, so the order counts as much as the names: the hidden "_index" comes
    // first and "cor_calc" stands just before the "cor" it is derived from.
    const Expect expected[] = {
        {"_index", false, 0, false}, {"id", true, 18, false},     {"codigo", true, 9, false},
        {"nome", true, 10, false},   {"valor", true, 19, false},  {"ativo", true, 5, false},
        {"data", true, 10, false},   {"hora", false, 8, false},   {"momento", true, 19, false},
        {"cor_calc", true, 8, false}, {"cor", false, 8, false},   {"grupo", true, 30, false},
        {"dobro", true, 9, true},
    };
    // Must stop the test on a mismatch, because the loop uses the same index in both arrays.
    ASSERT_EQ(cols.size(), std::size(expected));
    for (int i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(cols[i].name, QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(cols[i].visible, expected[i].visible) << expected[i].name;
        EXPECT_EQ(cols[i].displayWidth, expected[i].width) << expected[i].name;
        EXPECT_EQ(cols[i].calculated, expected[i].calculated) << expected[i].name;
    }
    EXPECT_EQ(cols[1].componentName, QStringLiteral("fdmTTesteDtoid"));
    TTesteDto probe;
    EXPECT_EQ(cols[2].label, probe.Codigo.DisplayField());

    // A zero date leaves its cell empty; a set one is kept.
    auto *d = rec(1, 1, QStringLiteral("x"));
    d->Data.SetValue(QDate());
    d->Momento.SetValue(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    l.Add(d);
    EXPECT_FALSE(l.FDMenTable()->value(0, u"data").isValid());
    // Column 8 is "momento", counted from "_index" at 0. data() gives the formatted text for
    // display, where value() gives the stored value.
    EXPECT_EQ(l.FDMenTable()->data(l.FDMenTable()->index(0, 8)).toString(), QStringLiteral("02/01/2024 03:04:05"));
}

TEST(ObjLst, ViewAppendEditAndRemoveComeBackAsRecords)
{
    TObjLst<TTesteDto> l(true, true);
    TObjLstModel *m = l.FDMenTable();
    QAbstractItemModelTester tester(m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto *first = rec(10, 1, QStringLiteral("um"));
    // Marks the present values as recorded. Without it the edit below would not start from Ready,
    // nor would "um" be there as the value to compare with.
    first->SetRecorded();
    l.Add(first);
    // Declared after the list, so it is destroyed first and does not outlive the list whose model
    // it shows.
    QTableView view;
    view.setModel(m);
    ObjLstView::applyLayout(*m, &view);
    ObjLstView::followView(*m, &view);
    EXPECT_TRUE(view.isColumnHidden(0));
    EXPECT_TRUE(view.isColumnHidden(m->columnOf(u"cor")));

    // An edit of the grid reaches the record (Ready -> Update), without a round trip.
    const QModelIndex nome = m->index(0, m->columnOf(u"nome"));
    ASSERT_TRUE(m->setData(nome, QStringLiteral("editado pelo usuario")));
    EXPECT_EQ(first->Nome.Value(), QStringLiteral("editado pe"));  // the column's size 10
    EXPECT_EQ(first->State(), TState::Update);
    EXPECT_EQ(first->Nome.RecordedValue(), QStringLiteral("um"));
    ASSERT_TRUE(m->setData(m->index(0, m->columnOf(u"valor")), QStringLiteral("12,5")));
    // The comma is the decimal sign when typing: "12,5" is stored as 12.5 and shown with two
    // places as "12,50".
    EXPECT_EQ(first->Valor.Value(), Currency::parse(QStringLiteral("12.5")));
    EXPECT_EQ(m->data(m->index(0, m->columnOf(u"valor"))).toString(), QStringLiteral("12,50"));
    EXPECT_FALSE(m->setData(m->index(0, m->columnOf(u"codigo")), QStringLiteral("doze")));  // refused
    EXPECT_EQ(first->Codigo.Value(), 1);
    EXPECT_EQ(m->value(0, u"dobro").toInt(), 2);  // the calculated-fields hook
    first->Codigo.SetValue(21);
    // The calculated cell follows a change made on the record too: 21 doubled is 42, with no edit
    // through the model.
    EXPECT_EQ(m->value(0, u"dobro").toInt(), 42);
    EXPECT_FALSE(m->setData(m->index(0, 0), 99));  // "_index" is not editable
    ASSERT_TRUE(m->setData(m->index(0, m->columnOf(u"ativo")), int(Qt::Checked), Qt::CheckStateRole));
    EXPECT_TRUE(first->Ativo.Value());

    // An appended row becomes a New record when posted.
    ASSERT_TRUE(m->insertRows(m->rowCount(), 1));
    const int row = m->rowCount() - 1;
    // The row exists but is still pending: the list keeps its single record until submit() posts
    // the row.
    EXPECT_EQ(l.Count(), 1);
    ASSERT_TRUE(m->setData(m->index(row, m->columnOf(u"codigo")), 42));
    ASSERT_TRUE(m->setData(m->index(row, m->columnOf(u"data")), QStringLiteral("05/03/2024")));
    ASSERT_TRUE(m->submit());
    ASSERT_EQ(l.Count(), 2);
    TTesteDto *added = l.Last();
    EXPECT_EQ(added->State(), TState::New);
    EXPECT_EQ(added->Codigo.Value(), 42);
    EXPECT_EQ(added->Data.Value(), QDate(2024, 3, 5));
    EXPECT_TRUE(added->Momento.IsNull());  // an empty date cell leaves the field alone
    // Record and row share one id after posting; the cursor and later field changes find each
    // other through it.
    EXPECT_EQ(added->Id.RegId(), m->regIdAt(row));
    m->setCurrentRow(row);
    EXPECT_EQ(l.GetObject(), added);
    added->Nome.SetValue(QStringLiteral("novo"));
    EXPECT_EQ(m->value(row, u"nome").toString(), QStringLiteral("novo"));

    // A pending row dropped by revert leaves no record.
    ASSERT_TRUE(m->insertRows(m->rowCount(), 1));
    m->revert();
    EXPECT_EQ(m->rowCount(), 2);
    EXPECT_EQ(l.Count(), 2);

    // Removing a row in the grid removes (and frees) its record.
    ASSERT_TRUE(m->removeRows(0, 1));
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l[0], added);
}

TEST(ObjLst, NonOwningListLeavesRecordsAliveAndUntied)
{
    // On the stack and outside the inner block, so they outlive the list; a list that tried to
    // free them would corrupt memory.
    TTesteDto a, b;
    {
        // The second argument, false, leaves ownership with the caller. One record leaves through
        // Delete and the other is still held when the list is destroyed, so both ways of untying
        // are covered.
        TObjLst<TTesteDto> l(true, false);
        l.Add(&a);
        l.Add(&b);
        l.Delete(0);
    }
    // Both outlive the list; assignments no longer call into it.
    a.Nome.SetValue(QStringLiteral("a"));
    b.Nome.SetValue(QStringLiteral("b"));
    // Id 0 means the field is tied to no row.
    EXPECT_EQ(a.Nome.RegId(), 0);
    EXPECT_EQ(b.Nome.Value(), QStringLiteral("b"));
}
