/*
 * Exercises the typed fields of a record against two sample records, mostly TTesteDto. A value
 * enters either by SetValue, which notifies a callback and moves the record's state, or by
 * SetValueBySQL, which converts what the database gave and touches neither the state nor the old
 * and recorded values. It leaves as an SQL literal or as display text. The tests follow one value
 * through these paths and look at the null mark, OldValue, RecordedValue and State after each
 * step, so the order of the calls inside a test matters. No database is used.
 */
#include "EntityTestRecords.h"

#include <gtest/gtest.h>

using EntityTest::TCor;

namespace {
// Keeps the four arguments of one update callback. The lambdas below fill it as {id, f, v, e}, so
// the members must stay in the order of the callback's parameters.
struct Notice {
    qint64 regId;
    QString field;
    QVariant value;
    QString enumText;
};
}

TEST(CustomField, NewRecordHasItsAutoKeyNotNullAndEveryOtherFieldNullAtItsDefault)
{
    TTesteDto d;
    EXPECT_EQ(d.State(), TState::New);
    EXPECT_FALSE(d.Id.IsNull());
    EXPECT_EQ(d.Id.Value(), 0);
    for (const TPublishedField &p : d.Fields()) {
        // The key is told apart by address, not by name: it is the one field that starts not null,
        // with value 0, so the null check below would fail on it.
        if (p.field == &d.Id) continue;
        EXPECT_TRUE(p.field->IsNull()) << p.name.data();
        EXPECT_EQ(p.field->GetValue(), p.field->GetDefaultValue()) << p.name.data();
    }
    EXPECT_EQ(d.ToString(), QStringLiteral("0"));
    TChaveDto k;
    EXPECT_EQ(k.ToString(), QString());  // a null first field gives no text
}

// Walks one record through New, Insert, Ready, Update and Excluded, checking at each stop whether
// an assignment counts as a change.
TEST(CustomField, SetterStoresNotifiesAndMovesTheStateOnlyForARealChange)
{
    TTesteDto d;
    QList<Notice> notices;
    // The number given here comes back as the first argument of the callback, which is how a
    // listener knows the row to update.
    d.Codigo.SetRegId(9);
    d.Codigo.SetOnUpdateDataSetField([&](qint64 id, const QString &f, const QVariant &v, const QString &e) {
        notices.append({id, f, v, e});
    });
    d.Codigo.SetValue(0);  // same value as the default, but the field is null: stored
    EXPECT_FALSE(d.Codigo.IsNull());
    EXPECT_EQ(d.State(), TState::Insert);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].regId, 9);
    EXPECT_EQ(notices[0].field, QStringLiteral("codigo"));
    EXPECT_EQ(notices[0].value, QVariant(0));

    // After SetRecorded the next real change leads to Update, where the same change on a new
    // record led to Insert.
    d.SetRecorded();
    EXPECT_EQ(d.State(), TState::Ready);
    d.Codigo.SetValue(0);  // same value, not null: nothing at all
    EXPECT_EQ(notices.size(), 1);
    EXPECT_EQ(d.State(), TState::Ready);
    d.Codigo.SetValue(5);
    // OldValue is the value the last assignment replaced: 0 before 5.
    EXPECT_EQ(d.Codigo.OldValue(), 0);
    EXPECT_EQ(d.State(), TState::Update);
    ASSERT_EQ(notices.size(), 2);

    d.Cor.SetRegId(3);
    d.Cor.SetOnUpdateDataSetField([&](qint64 id, const QString &f, const QVariant &v, const QString &e) {
        notices.append({id, f, v, e});
    });
    d.Cor.SetValue(TCor::Vermelho);
    // An enumeration travels as its ordinal, 2 for Vermelho, with the name beside it in the fourth
    // argument.
    EXPECT_EQ(notices.last().value, QVariant(2));
    EXPECT_EQ(notices.last().enumText, QStringLiteral("Vermelho"));

    d.SetState(TState::Excluded);
    d.Codigo.SetValue(77);  // an excluded record ignores assignments
    EXPECT_EQ(d.Codigo.Value(), 5);
}

TEST(CustomField, TextIsCutToMaxSizeAndCurrencyRoundedToItsDecimals)
{
    TTesteDto d;
    // Sixteen letters go in and the first ten stay; the excess is dropped without an error.
    d.Nome.SetValue(QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(d.Nome.Value(), QStringLiteral("ABCDEFGHIJ"));
    TChaveDto k;
    // Descricao has no such limit: all 5000 characters come back.
    const QString longText(5000, u'x');
    k.Descricao.SetValue(longText);
    EXPECT_EQ(k.Descricao.Value(), longText);

    struct Case { const char *in; const char *out; };
    // Exact halves go to the even neighbour: 12.345 gives 12.34 because 4 is even, 12.355 gives
    // 12.36. Anything past the half goes up, so 12.3451 gives 12.35. The sign does not change the
    // rule, and trailing zeros are not printed: 0.005 becomes 0.
    const Case cases[] = {
        {"12.345", "12.34"}, {"12.355", "12.36"}, {"12.3451", "12.35"}, {"-12.355", "-12.36"},
        {"-12.345", "-12.34"}, {"0.005", "0"}, {"0.0150", "0.02"}, {"7", "7"},
    };
    for (const Case &c : cases) {
        // Parsing from text keeps the halves exact. A double cannot hold 12.345 exactly, so the
        // tie would be lost before the rounding is reached.
        d.Valor.SetValue(Currency::parse(QString::fromLatin1(c.in)));
        EXPECT_EQ(d.Valor.Value().toPlainString(), QString::fromLatin1(c.out)) << c.in;
    }
    // A value read from the database keeps its decimals.
    d.Valor.SetValueBySQL(12.3456);
    EXPECT_EQ(d.Valor.Value().toPlainString(), QStringLiteral("12.3456"));
}

TEST(CustomField, LiteralsAndDisplayTextsByType)
{
    TTesteDto d;
    d.Nome.SetValue(QStringLiteral("O'Brien\\"));
    d.Codigo.SetValue(-42);
    // Nine thousand million does not fit in 32 bits, so this also shows that the key keeps 64.
    d.Id.SetValue(9000000000LL);
    d.Valor.SetValue(Currency::parse(QStringLiteral("1234.50")));
    d.Ativo.SetValue(false);
    d.Data.SetValue(QDate(2024, 3, 5));
    d.Hora.SetValue(QTime(7, 8, 9));
    d.Momento.SetValue(QDateTime(QDate(2024, 3, 5), QTime(23, 59, 1)));
    d.Cor.SetValue(TCor::Verde);
    struct Case { const TBaseField *f; const char *sql; const char *text; };
    // One row for each field: the SQL literal, then the display text. In SQL the quote and the
    // backslash are doubled, dates are year first and the decimal mark is a point; on display
    // dates are day first and the mark is a comma. The enumeration is written as 1 but shown as
    // Verde.
    const Case cases[] = {
        {&d.Nome, "'O''Brien\\\\'", "O'Brien\\"},
        {&d.Codigo, "-42", "-42"},
        {&d.Id, "9000000000", "9000000000"},
        {&d.Valor, "1234.5", "1234,5"},
        {&d.Ativo, "'N'", "N"},
        {&d.Data, "'2024-03-05'", "05/03/2024"},
        {&d.Hora, "'07:08:09'", "07:08:09"},
        {&d.Momento, "'2024-03-05 23:59:01'", "05/03/2024 23:59:01"},
        {&d.Cor, "1", "Verde"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.f->GetValueToSQL(), QString::fromUtf8(c.sql)) << c.f->FieldName().toStdString();
        EXPECT_EQ(c.f->ToString(), QString::fromUtf8(c.text)) << c.f->FieldName().toStdString();
    }
    // Codigo holds -42 by now, yet the recorded value is still the 0 it started with: SetValue
    // does not move it.
    EXPECT_EQ(d.Codigo.GetRecordedValueToSQL(), QStringLiteral("0"));
    // A field can live without a record, here with a null parent. No value is set, so the key text
    // comes from the default 7, and its trailing space is part of the result.
    TIntegerField sete(nullptr, QStringLiteral("n"), QString(), TKeyField::Normal, 7);
    EXPECT_EQ(sete.ToKey(), QStringLiteral("[7] "));
    // The zero date is written as the day 0 of the database forms.
    TTesteDto z;
    EXPECT_EQ(z.Data.GetValueToSQL(), QStringLiteral("'1899-12-30'"));
    EXPECT_EQ(z.Momento.GetValueToSQL(), QStringLiteral("'1899-12-30 00:00:00'"));
}

TEST(CustomField, SetValueBySqlConvertsOrRefusesLeavingTheFieldAsItWas)
{
    TTesteDto d;
    struct BoolCase { QVariant in; bool out; };
    // For text only the letter S, in either case, means true; "1" is false. A value that reads as
    // false still leaves the field not null.
    const BoolCase bools[] = {{QStringLiteral("s"), true}, {QStringLiteral("S"), true}, {QStringLiteral("N"), false},
                              {QString(), false}, {QStringLiteral("1"), false}, {QVariant(true), true}};
    for (const BoolCase &c : bools) {
        d.Ativo.SetValueBySQL(c.in);
        EXPECT_EQ(d.Ativo.Value(), c.out) << c.in.toString().toStdString();
        EXPECT_FALSE(d.Ativo.IsNull());
    }
    // Puts true in first, so that the check after the refused integer can tell "left alone" from
    // "reset to false".
    d.Ativo.SetValueBySQL(true);
    try {
        d.Ativo.SetValueBySQL(1);
        FAIL() << "integer accepted as Boolean";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("BOLEANO: O valor informado não é uma string válida"));
    }
    EXPECT_TRUE(d.Ativo.Value());

    // The enumeration is the stricter one: it takes the integer 2 but refuses the text "2", while
    // Codigo below accepts "12".
    d.Cor.SetValueBySQL(2);
    EXPECT_EQ(d.Cor.Value(), TCor::Vermelho);
    try {
        d.Cor.SetValueBySQL(QStringLiteral("2"));
        FAIL() << "text accepted as enumeration";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ENUMERATOR: O valor informado não é um inteiro"));
    }
    EXPECT_EQ(d.Cor.Value(), TCor::Vermelho);

    d.Codigo.SetValueBySQL(QStringLiteral("12"));
    EXPECT_EQ(d.Codigo.Value(), 12);
    EXPECT_THROW(d.Codigo.SetValueBySQL(QStringLiteral("doze")), EConvertError);
    // 2 to the power of 40 is beyond a 32-bit integer. It is refused rather than cut, and the 12
    // stored before stays.
    EXPECT_THROW(d.Codigo.SetValueBySQL(QVariant::fromValue<qlonglong>(1LL << 40)), EConvertError);
    EXPECT_EQ(d.Codigo.Value(), 12);
    // A date field keeps the day of a date and time and drops the hour.
    d.Data.SetValueBySQL(QDateTime(QDate(2020, 1, 2), QTime(10, 0)));
    EXPECT_EQ(d.Data.Value(), QDate(2020, 1, 2));
    d.Valor.SetValueBySQL(QStringLiteral("10,5"));
    EXPECT_EQ(d.Valor.Value(), Currency::parse(QStringLiteral("10.5")));
    // Neither the old nor the recorded value, nor the state, move.
    EXPECT_EQ(d.Codigo.OldValue(), 0);
    EXPECT_EQ(d.Codigo.RecordedValue(), 0);
    EXPECT_EQ(d.State(), TState::New);
}

TEST(CustomField, ClearNullAndNewResetTheValuesAsEachPromises)
{
    TTesteDto d;
    d.Codigo.SetValue(5);
    // The callback is set after this, so the assignment of 5 is not among the notices counted
    // below.
    d.Codigo.SetRecorded();
    QList<Notice> notices;
    d.Codigo.SetOnUpdateDataSetField([&](qint64 id, const QString &f, const QVariant &v, const QString &e) {
        notices.append({id, f, v, e});
    });
    d.Codigo.SetValue(6);
    // Clearing goes back to the default 0 and moves 6 to OldValue, but the field stays not null.
    d.Codigo.ClearValue();
    EXPECT_FALSE(d.Codigo.IsNull());
    EXPECT_EQ(d.Codigo.OldValue(), 6);
    EXPECT_EQ(d.Codigo.Value(), 0);
    EXPECT_EQ(notices.size(), 1);  // ClearValue tells nobody

    d.Codigo.SetValue(8);
    // Unlike ClearValue this one notifies: the three notices are those for 6, for 8 and for the
    // null.
    d.Codigo.SetIsNull();
    EXPECT_TRUE(d.Codigo.IsNull());
    EXPECT_EQ(d.Codigo.OldValue(), 8);
    ASSERT_EQ(notices.size(), 3);
    EXPECT_FALSE(notices.last().value.isValid());  // the mirror cell is emptied

    d.Codigo.SetIsNew();
    EXPECT_TRUE(d.Codigo.IsNull());
    EXPECT_EQ(d.Codigo.RecordedValue(), 0);
    EXPECT_EQ(d.Codigo.DefaultValue(), 0);

    TTesteDto c;
    c.Nome.SetValue(QStringLiteral("x"));
    // Clearing the whole record treats its fields like ClearValue does: empty, not null, old value
    // kept. The state stays at Insert.
    c.Clear();
    EXPECT_FALSE(c.Nome.IsNull());
    EXPECT_EQ(c.Nome.Value(), QString());
    EXPECT_EQ(c.Nome.OldValue(), QStringLiteral("x"));
    EXPECT_EQ(c.State(), TState::Insert);
}

TEST(CustomField, PrimaryKeyRefusalsAndCloneAndEnumNames)
{
    struct Refusal { std::function<void()> make; const char *text; };
    // Each field is built inside a lambda so that its constructor throws within the try of the
    // loop below, not while the table is being filled.
    const Refusal refusals[] = {
        {[] { TCurrencyField f(nullptr, QStringLiteral("v"), QString(), TKeyField::PrimaryKey, Currency(), 2); },
         "TCurrencyField não pode ser TKeyField.PrimaryKey"},
        {[] { TBooleanField f(nullptr, QStringLiteral("b"), QString(), TKeyField::PrimaryKey, false); },
         "TBooleanField não pode ser TKeyField.PrimaryKey"},
        {[] { TEnumField<TCor> f(nullptr, QStringLiteral("e"), QString(), TKeyField::PrimaryKey, TCor::Azul, 5); },
         "TEnumField<T> não pode ser TKeyField.PrimaryKey"},
    };
    for (const Refusal &r : refusals) {
        try {
            r.make();
            // ADD_FAILURE lets the loop go on to the next type; FAIL would leave the test here.
            ADD_FAILURE() << r.text;
        } catch (const ENotImplemented &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(r.text));
        }
    }

    TTesteDto d;
    d.Valor.SetValue(Currency::parse(QStringLiteral("3.25")));
    d.Valor.SetRegId(4);
    // The clone carries the parent, name, decimals, row id, null mark and value, but it does not
    // join the parent's field list, which still counts 11.
    const auto clone = d.Valor.Clone();
    EXPECT_EQ(clone->Parent(), &d);
    EXPECT_EQ(clone->FieldName(), QStringLiteral("valor"));
    EXPECT_EQ(clone->QtdeDecimals(), 2);
    EXPECT_EQ(clone->RegId(), 4);
    EXPECT_FALSE(clone->IsNull());
    EXPECT_EQ(clone->Value(), d.Valor.Value());
    EXPECT_EQ(d.Fields().size(), 11);  // the clone is not a field of the record

    d.Cor.StrToEnum(QStringLiteral("Verde"));
    EXPECT_EQ(d.Cor.AsString(), QStringLiteral("Verde"));
    EXPECT_EQ(d.Cor.AsInteger(), 1);
    // An unknown name throws before anything is stored, so Verde remains.
    EXPECT_THROW(d.Cor.StrToEnum(QStringLiteral("Roxo")), EAbortError);
    EXPECT_EQ(d.Cor.Value(), TCor::Verde);
}
