/*
 * Pins down conversions between text and values: dates to SQL literals and display text, amounts
 * and quantities typed with a decimal comma to Currency, integers, and JSON to structs. Amounts
 * are compared by raw value, a count of ten-thousandths, so 1,00 is 10000. The Try functions
 * report whether the text was accepted, while TextToCurrency answers zero for refused text. JSON
 * reaches a struct through its jsonMembers table, which ties names to fields. The number test
 * changes the process-wide default locale and sets it back at its end.
 */
#include "core/ClassErrors.h"
#include "core/Conversion.h"
#include "core/JsonObject.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
// Plain std::string lets a failed comparison print readable text.
std::string s(const QString &q) { return q.toStdString(); }
}

TEST(Conversion, DatesToTextAndSql)
{
    const QDateTime tarde(QDate(2026, 12, 14), QTime(17, 30, 5));
    EXPECT_EQ(s(DateToSQL(tarde, "yyyy-MM-dd")), "'2026-12-14'");
    // Here nn stands for minutes, and the result carries its own SQL quotes.
    EXPECT_EQ(s(DateTimeToSQL(tarde, "yyyy-MM-dd hh:nn:ss")), "'2026-12-14 17:30:05'");
    // Text quoted inside the format is copied literally: 'dia' loses its own quotes, and the pair
    // left in the result is the SQL literal's.
    EXPECT_EQ(s(DateTimeToSQL(tarde, "'dia' dd")), "'dia 14'");
    EXPECT_EQ(s(DateToText(tarde, "dd/MM/yyyy")), "14/12/2026");
    EXPECT_EQ(s(DateTimeToText(tarde, "dd/MM/yyyy hh:nn:ss")), "14/12/2026 17:30:05");
    EXPECT_EQ(s(DateTimeToText(tarde, "hh:mm")), "17:30");   // mm after an hour means minutes
    EXPECT_EQ(s(DateTimeToText(tarde, "yyyy_mm_dd")), "2026_12_14");
    // The zero date with a time part: no date, but a date-time.
    const QDateTime meioDia(ZeroDate(), QTime(12, 0));
    EXPECT_EQ(s(DateToText(meioDia, "dd/MM/yyyy")), "");
    EXPECT_EQ(s(DateTimeToText(meioDia, "hh:nn")), "12:00");
    // Midnight on the zero date is the empty date-time, so it prints nothing, unlike noon on the
    // same date above.
    EXPECT_EQ(s(DateTimeToText(QDateTime(ZeroDate(), QTime(0, 0)), "hh:nn")), "");
    EXPECT_EQ(s(DateToText(QDate(), "dd/MM/yyyy")), "");
    // Day numbers count from 1899-12-30 as day 0, which makes 1900-01-01 day 2.
    EXPECT_EQ(DateToDayNumber(QDate(1900, 1, 1)), 2);
    EXPECT_EQ(DayNumberToDate(45443), QDate(2024, 5, 31));
}

TEST(Conversion, CodesNumbersAndMoney)
{
    // The machine's locale never changes the format.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(CodeToVariant("[12] CAIXA"), QVariant(QStringLiteral("12")));
    // Without a closing bracket there is no code, and the answer is the integer -1 rather than a
    // string.
    EXPECT_EQ(CodeToVariant("CAIXA"), QVariant(-1));
    // The opening bracket is optional; the code is what stands before the closing one.
    EXPECT_EQ(CodeToVariant("12] CAIXA"), QVariant(QStringLiteral("12")));

    // Money as typed: a "." only between groups of three digits; anything else is no amount (0).
    struct Caso { const char *texto; bool aceito; qint64 raw; };
    // Each raw is the amount times 10000: "1.250" reads as one thousand two hundred and fifty,
    // hence 12500000, while "1.25" is refused because its last group has two digits. Refused rows
    // carry raw 0, the value TextToCurrency must give for them.
    const Caso moedas[] = {
        {"1.234,56", true, 12345600}, {"1.250,50", true, 12505000}, {"1250,50", true, 12505000},
        {"1250", true, 12500000},     {"1.250", true, 12500000},    {" 1.234.567,8 ", true, 12345678000},
        {"-0,5", true, -5000},        {"10", true, 100000},         {",5", true, 5000},
        {"12.50", false, 0},          {"1.25", false, 0},           {"12.5.0", false, 0},
        {"1250.50", false, 0},        {".250", false, 0},           {"1234.567", false, 0},
        {"1.250,5,0", false, 0},      {"1.250.", false, 0},         {"abc", false, 0},
        {"", false, 0},               {"-", false, 0},              {"1 250", false, 0},
        // A first group of zeros holds no thousands: no amount, never 500,00 or 1,00.
        {"0.500", false, 0},          {"00.500", false, 0},         {"000.001", false, 0},
        {"-0.500", false, 0},         {"0.000,50", false, 0},       {"0,500", true, 5000},
        {"1.000", true, 10000000},    {"10.001", true, 100010000},
        // Beyond the range is no amount rather than a wrapped one.
        {"922.337.203.685.477,5807", true, 9223372036854775807}, {"922.337.203.685.477,9999", false, 0},
        {"-922.337.203.685.477,5809", false, 0},
    };
    for (const Caso &c : moedas) {
        SCOPED_TRACE(c.texto);
        // No row expects -1, so an accepted text passes only if the parser really stored its
        // value.
        Currency v = Currency::fromRaw(-1);
        EXPECT_EQ(TryTextToCurrency(QString::fromUtf8(c.texto), v), c.aceito);
        if (c.aceito) EXPECT_EQ(v.raw(), c.raw);
        // Runs for refused rows too, where the amount must come out as zero without an exception.
        EXPECT_EQ(TextToCurrency(QString::fromUtf8(c.texto)).raw(), c.raw);
    }

    // Quantities by the same rule, with at most the field's decimals.
    struct Quantidade { const char *texto; int decimais; bool aceito; qint64 raw; };
    // Zeros past the allowed decimals do not count against the limit: "2,5000" passes with 3 and
    // "7,0" with 0, but "1,2345" is refused for its fourth digit.
    const Quantidade quantidades[] = {
        {"1,5", 3, true, 15000},     {"1.500", 3, true, 15000000}, {"1500", 3, true, 15000000},
        {"0,125", 3, true, 1250},    {"2,5000", 3, true, 25000},   {"1.5", 3, false, 0},
        {"1.25", 3, false, 0},       {"1,2345", 3, false, 0},      {"0.500", 3, false, 0},
        {"1,25", 0, false, 0},       {"7,0", 0, true, 70000},      {"", 3, false, 0},
    };
    for (const Quantidade &c : quantidades) {
        SCOPED_TRACE(std::string(c.texto) + " / " + std::to_string(c.decimais));
        Currency v = Currency::fromRaw(-1);
        EXPECT_EQ(TryTextToQuantity(QString::fromUtf8(c.texto), c.decimais, v), c.aceito);
        if (c.aceito) {
            EXPECT_EQ(v.raw(), c.raw);
        }
    }

    EXPECT_EQ(TextToInt(" 42 "), 42);
    // TextToInt accepts surrounding spaces; TextToIntDef does not and falls back to 0.
    EXPECT_EQ(TextToIntDef(" 42 "), 0);
    EXPECT_EQ(TextToIntDef("-7"), -7);
    // The number does not fit a 32-bit int, so the fallback is returned instead of a wrapped
    // value.
    EXPECT_EQ(TextToIntDef("99999999999"), 0);
    EXPECT_THROW(TextToInt("4x"), EMavoError);
    EXPECT_THROW(TextToInt(""), EMavoError);

    const Currency v = Currency::parse("1234.5");
    EXPECT_EQ(s(CurrencyToSQL(v)), "1234.5");
    EXPECT_EQ(s(CurrencyToSQL(Currency())), "0");
    EXPECT_EQ(s(CurrencyToText(v)), "1234,5");
    EXPECT_EQ(s(CurrencyToTextFmt(Currency::parse("1234.56"), TFloatFormat::ffNumber, 2)), "1.234,56");
    EXPECT_EQ(s(CurrencyToTextFmt(Currency::parse("1234567.891"), TFloatFormat::ffNumber, 2)), "1.234.567,89");
    EXPECT_EQ(s(CurrencyToTextFmt(Currency::parse("1234.56"), TFloatFormat::ffFixed, 2)), "1234,56");
    // Rounds to zero at two decimals, and the minus sign must go with it.
    EXPECT_EQ(s(CurrencyToTextFmt(Currency::parse("-0.001"), TFloatFormat::ffFixed, 2)), "0,00");
    // The tie goes to 1000, so rounding has to come before grouping for the new thousands
    // separator to appear.
    EXPECT_EQ(s(CurrencyToTextFmt(Currency::parse("-999.5"), TFloatFormat::ffNumber, 0)), "-1.000");
    // The default locale is shared by the whole process; later tests must not inherit the one set
    // above.
    QLocale::setDefault(QLocale::system());
}

namespace {
struct TPedidoJson {
    QString codigo;
    int itens = 0;
    Currency total;
    bool pago = false;
    QDateTime criado;
    static const QList<JsonMember<TPedidoJson>> &jsonMembers()
    {
        // Built once on the first call and kept for the life of the process, so the returned
        // reference stays valid.
        static const QList<JsonMember<TPedidoJson>> m = {
            jsonMember("codigo", &TPedidoJson::codigo), jsonMember("itens", &TPedidoJson::itens),
            jsonMember("total", &TPedidoJson::total), jsonMember("pago", &TPedidoJson::pago),
            jsonMember("criado", &TPedidoJson::criado)};
        return m;
    }
};
}

TEST(JsonObject, ObjectsAndLists)
{
    // Names match in any case ("CODIGO" fills codigo), and a member the struct does not list, such
    // as "extra", is ignored.
    auto p = JSONToObject<TPedidoJson>(
        R"({"CODIGO":"A1","Itens":3,"total":12.5,"pago":true,"criado":"2024-05-31T10:00:00-03:00","extra":1})");
    EXPECT_EQ(s(p->codigo), "A1");
    EXPECT_EQ(p->itens, 3);
    EXPECT_EQ(p->total, Currency::parse("12.5"));
    EXPECT_TRUE(p->pago);
    // 10:00 at offset -03:00 is 13:00 UTC.
    EXPECT_EQ(p->criado, QDateTime(QDate(2024, 5, 31), QTime(13, 0), Qt::UTC));
    // QDateTime equality compares instants, so the comparison above would also pass with another
    // time spec.
    EXPECT_EQ(p->criado.timeSpec(), Qt::UTC);
    // Text that is not JSON still yields an object, with its fields at their defaults, not a null
    // pointer.
    auto vazio = JSONToObject<TPedidoJson>("isto não é json");
    ASSERT_TRUE(vazio);
    EXPECT_TRUE(vazio->codigo.isEmpty());

    auto lista = JSONToObjectList<TPedidoJson>(R"([{"codigo":"x"},{"codigo":"y","criado":"2024-01-01T00:00:00"}])");
    ASSERT_EQ(lista.size(), 2u);
    EXPECT_EQ(s(lista[1]->codigo), "y");
    // A date-time without an offset is taken as UTC.
    EXPECT_EQ(lista[1]->criado, QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_TRUE(JSONToObjectList<TPedidoJson>("<html>").empty());
    // A lone object is not a list: the result is empty, not a list of one.
    EXPECT_TRUE(JSONToObjectList<TPedidoJson>(R"({"codigo":"x"})").empty());
    // Inside a real array, one element that is not an object fails the whole call instead of being
    // skipped.
    EXPECT_THROW(JSONToObjectList<TPedidoJson>(R"([{"codigo":"x"}, 5])"), EMavoError);
}
