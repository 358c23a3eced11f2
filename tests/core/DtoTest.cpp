/*
 * Checks the record class on its own, with no database: how a record's state moves, how its fields
 * are listed and found, and how it turns into JSON and back. The records come from
 * EntityTestRecords.h, so the expected orders and texts follow the publish lists and column names
 * there. Values pass through the fields, then ToJSON or FromJSON, and the tests compare text, null
 * flags, recorded values and state.
 */
#include "EntityTestRecords.h"

#include <gtest/gtest.h>

using EntityTest::TCor;

TEST(Dto, StateTable)
{
    enum class Ev { Change, Delete };
    struct Case { TState before; Ev ev; TState after; };
    // Deleting a New record leaves it New, while an Insert one becomes Delete. Excluded and Delete
    // are final here: neither a change nor a deletion moves them.
    const Case cases[] = {
        {TState::New, Ev::Change, TState::Insert},     {TState::Ready, Ev::Change, TState::Update},
        {TState::Insert, Ev::Change, TState::Insert},  {TState::Update, Ev::Change, TState::Update},
        {TState::Delete, Ev::Change, TState::Delete},  {TState::Excluded, Ev::Change, TState::Excluded},
        {TState::New, Ev::Delete, TState::New},        {TState::Excluded, Ev::Delete, TState::Excluded},
        {TState::Insert, Ev::Delete, TState::Delete},  {TState::Ready, Ev::Delete, TState::Delete},
        {TState::Update, Ev::Delete, TState::Delete},  {TState::Delete, Ev::Delete, TState::Delete},
    };
    for (const Case &c : cases) {
        TTesteDto d;
        // SetState forces the starting point, so each row tests one step alone.
        d.SetState(c.before);
        if (c.ev == Ev::Change) d.Nome.SetValue(QStringLiteral("novo"));
        else d.SetForDeleting();
        EXPECT_EQ(d.State(), c.after) << int(c.before) << "/" << int(c.ev);
    }
}

TEST(Dto, FieldsInDeclarationOrderOwnBeforeInherited)
{
    TChaveDetalheDto d;
    QStringList names;
    for (const TPublishedField &p : d.Fields()) names << QString(p.name);
    // The base constructor publishes Loja, Codigo and Descricao before the derived one adds Obs,
    // yet Obs must be listed first.
    EXPECT_EQ(names, (QStringList{"Obs", "Loja", "Codigo", "Descricao"}));
    EXPECT_EQ(d.FieldByProperty(u"descricao"), &d.Descricao);  // property names ignore case
    EXPECT_EQ(d.FieldByColumn(u"obs"), &d.Obs);
    EXPECT_EQ(d.GetTableName(), QStringLiteral("teste_chave"));
}

TEST(Dto, ToJsonKeepsPropertyOrderWithoutBlanksAndSkipsNullFields)
{
    TTesteDto d;
    // Id and Codigo are both declared with 0, but on a fresh record only Id is written; the other
    // fields start null.
    EXPECT_EQ(d.ToJSON(), QStringLiteral("{\"id\":0}"));
    d.Id.SetIsNull();
    EXPECT_EQ(d.ToJSON(), QStringLiteral("{}"));
    d.Id.SetValue(5);
    d.Ativo.SetValue(true);
    EXPECT_EQ(d.ToJSON(), QStringLiteral("{\"id\":5,\"ativo\":true}"));

    d.Nome.SetValue(QStringLiteral("a\"b\\c\n\u00e7"));
    d.Valor.SetValue(Currency::parse(QStringLiteral("12.50")));
    d.Data.SetValue(QDate(2024, 3, 5));
    d.Hora.SetValue(QTime(10, 0, 1));
    d.Momento.SetValue(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 1)));
    d.Cor.SetValue(TCor::Vermelho);
    // Members follow the publish order, not the order of the calls: ativo was set before nome.
    // 12.50 loses its trailing zero, ç stays unescaped, and Vermelho is written as its ordinal, 2.
    EXPECT_EQ(d.ToJSON(), QStringLiteral("{\"id\":5,\"nome\":\"a\\\"b\\\\c\\n\u00e7\",\"valor\":12.5,\"ativo\":true,"
                                         "\"data\":\"2024-03-05\",\"hora\":\"10:00:01\",\"momento\":\"2024-03-05 10:00:01\","
                                         "\"cor\":2}"));
}

TEST(Dto, FromJsonReadsMembersByColumnAndNullsWhatIsMissing)
{
    TTesteDto d;
    d.Codigo.SetValue(3);
    d.SetRecorded();
    d.FromJSON(QStringLiteral("{\"momento\":\"2024-03-05 10:20:30\",\"id\":7,\"nome\":\"Zé\",\"valor\":1.25,"
                              "\"ativo\":false,\"data\":\"2024-03-05T10:00:00.000Z\",\"hora\":\"08:09:10\",\"cor\":1,"
                              "\"Codigo\":9}"));
    EXPECT_EQ(d.Id.Value(), 7);
    EXPECT_EQ(d.Nome.Value(), QStringLiteral("Zé"));
    EXPECT_EQ(d.Valor.Value().toPlainString(), QStringLiteral("1.25"));
    EXPECT_FALSE(d.Ativo.Value());
    EXPECT_FALSE(d.Ativo.IsNull());
    EXPECT_EQ(d.Data.Value(), QDate(2024, 3, 5));
    EXPECT_EQ(d.Hora.Value(), QTime(8, 9, 10));
    EXPECT_EQ(d.Momento.Value(), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(d.Cor.Value(), TCor::Verde);
    EXPECT_TRUE(d.Codigo.IsNull());  // "Codigo" is not the column name "codigo"
    EXPECT_EQ(d.Codigo.RecordedValue(), 3);
    // Loading nulls Codigo but keeps its recorded 3, and the record stays Ready instead of
    // becoming Update.
    EXPECT_EQ(d.State(), TState::Ready);

    // Round trip of its own text.
    TTesteDto back;
    back.FromJSON(d.ToJSON());
    EXPECT_EQ(back.ToJSON(), d.ToJSON());

    struct Bad { const char *json; const char *message; };
    // A null message checks only that EMavoError is thrown. A date ending in Z is accepted above,
    // but one with an offset is refused; 2024-02-31 has the right shape and fails as a calendar
    // day.
    const Bad bad[] = {
        {"[1,2]", nullptr},
        {"{\"data\":\"2024-03-05T10:00:00.000+03:00\"}", "O formato não confere com a string."},
        {"{\"data\":\"2024-02-31\"}", "Não é uma data válida."},
    };
    for (const Bad &b : bad) {
        TTesteDto x;
        try {
            x.FromJSON(QString::fromUtf8(b.json));
            ADD_FAILURE() << b.json;
        } catch (const EMavoError &e) {
            if (b.message) {
                EXPECT_EQ(e.message(), QString::fromUtf8(b.message)) << b.json;
            }
        }
    }
    TTesteDto blank;
    blank.FromJSON(QStringLiteral("{\"data\":\"\"}"));
    EXPECT_FALSE(blank.Data.IsNull());
    EXPECT_FALSE(blank.Data.Value().isValid());  // a blank text is the zero date
}
