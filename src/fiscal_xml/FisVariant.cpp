#include "fiscal_xml/FisVariant.h"
#include <limits>
#include <charconv>
#include <cmath>

namespace {
// Without a precision, to_chars writes the shortest text that reads back as the same double, with
// a point whatever the locale: 0.1 gives "0.1". That form fits easily in 64 bytes, so the error
// code is not tested.
QString duploParaTexto(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QString::fromLatin1(buf, int(r.ptr - buf));
}

bool textoParaDuplo(const QString &s, double &out)
{
    QString t = s.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    out = t.toDouble(&ok);   // QString::toDouble is locale-independent
    // Text such as "inf" or "nan" can parse successfully, so finiteness is checked apart.
    if (!ok || !std::isfinite(out)) {
        out = 0;
        return false;
    }
    return true;
}

// Joins one lambda per alternative into a single overload set for std::visit. Each takes its
// alternative's exact type, so a bool is not swallowed by the int64_t or double branch.
template <class... F> struct Visitor : F... { using F::operator()...; };
template <class... F> Visitor(F...) -> Visitor<F...>;
} // namespace

// An invalid date is stored as an invalid QDateTime, so the kind stays DateTime rather than Empty.
TFisVariant::TFisVariant(QDate d) : m_v(d.isValid() ? QDateTime(d, QTime(0, 0), Qt::UTC) : QDateTime()) {}

TFisVariant::TFisVariant(QTime t) : m_v(t.isValid() ? QDateTime(zeroDate(), t, Qt::UTC) : QDateTime()) {}

QString TFisVariant::toString() const
{
    return std::visit(Visitor{[](std::monostate) { return QString(); },
                              [](const QString &s) { return s; },
                              [](int64_t v) { return QString::number(v); },
                              [](Currency c) { return c.toPlainString(); },
                              [](double d) { return duploParaTexto(d); },
                              [](const QDateTime &d) {
                                  // Milliseconds and any zone offset are dropped: 09:15:56.250 at
                                  // -03:00 is written as 09:15:56.
                                  return d.isValid() ? d.date().toString(QStringLiteral("yyyy-MM-dd")) +
                                                           QLatin1Char('T') +
                                                           d.time().toString(QStringLiteral("HH:mm:ss"))
                                                     : QString();
                              },
                              [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }},
                      m_v);
}

int64_t TFisVariant::toInt64(bool *ok) const
{
    bool bom = true;
    int64_t r = std::visit(Visitor{[&](std::monostate) -> int64_t { bom = false; return 0; },
                                   [&](const QString &s) -> int64_t {
                                       bool k = false;
                                       // The whole-number reading comes first because a double
                                       // holds integers exactly only up to 2^53: 9007199254740993
                                       // would come back ending in 2. Only text that fails here is
                                       // read as a decimal, so "12,5" gives 13.
                                       const qlonglong v = s.trimmed().toLongLong(&k);
                                       if (k) return v;
                                       double d = 0;
                                       if (textoParaDuplo(s, d) && std::fabs(d) < 9.2e18) return std::llround(d);
                                       bom = false;
                                       return 0;
                                   },
                                   [](int64_t v) { return v; },
                                   [](Currency c) -> int64_t {
                                       // Division truncates toward zero and the remainder keeps
                                       // the sign, so halves are rounded away from zero by hand,
                                       // as llround does: -2.50 has q = -2 and m = minus half of
                                       // Scale, giving -3.
                                       const int64_t q = c.raw() / Currency::Scale, m = c.raw() % Currency::Scale;
                                       if (2 * std::abs(m) >= Currency::Scale) return q + (m < 0 ? -1 : 1);
                                       return q;
                                   },
                                   [&](double d) -> int64_t {
                                       // The bound lies just under the int64_t maximum of about
                                       // 9.223e18, because llround on a larger value has no
                                       // defined result.
                                       if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) { bom = false; return 0; }
                                       return std::llround(d);
                                   },
                                   [&](const QDateTime &) -> int64_t { bom = false; return 0; },
                                   [](bool b) -> int64_t { return b ? 1 : 0; }},
                           m_v);
    if (ok) *ok = bom;
    return r;
}

double TFisVariant::toDouble(bool *ok) const
{
    bool bom = true;
    double r = std::visit(Visitor{[&](std::monostate) { bom = false; return 0.0; },
                                  [&](const QString &s) { double d; bom = textoParaDuplo(s, d); return d; },
                                  [](int64_t v) { return double(v); },
                                  [](Currency c) { return c.toDouble(); },
                                  [&](double d) { if (!std::isfinite(d)) { bom = false; return 0.0; } return d; },
                                  [&](const QDateTime &) { bom = false; return 0.0; },
                                  [](bool b) { return b ? 1.0 : 0.0; }},
                          m_v);
    if (ok) *ok = bom;
    return r;
}

Currency TFisVariant::toCurrency(bool *ok) const
{
    bool bom = true;
    Currency r;
    if (const auto *c = std::get_if<Currency>(&m_v)) {
        r = *c;
    } else if (const auto *s = std::get_if<QString>(&m_v)) {
        bom = Currency::tryParse(s->trimmed(), r);
        if (!bom) r = Currency();
    } else if (const auto *i = std::get_if<int64_t>(&m_v)) {
        // beyond what money holds (a damaged text of many digits): unreadable, as a bad number is
        constexpr int64_t limite = std::numeric_limits<int64_t>::max() / Currency::Scale;
        bom = *i >= -limite && *i <= limite;
        r = bom ? Currency((long long)*i) : Currency();
    } else {
        const double d = toDouble(&bom);
        bom = bom && std::fabs(d) < 9.2e14;   // money holds up to about 9.22e14
        r = bom ? Currency::fromDouble(d) : Currency();
    }
    if (ok) *ok = bom;
    return r;
}

QDateTime TFisVariant::toDateTime(bool *ok) const
{
    bool bom = true;
    QDateTime r;
    if (const auto *d = std::get_if<QDateTime>(&m_v)) {
        r = *d;
    } else if (const auto *s = std::get_if<QString>(&m_v)) {
        const QString t = s->trimmed();
        // Blank text, like an empty value, is the zero date: the result is invalid yet ok stays
        // true. The numeric conversions report both as unreadable.
        if (!t.isEmpty()) {
            r = QDateTime::fromString(t, Qt::ISODate);
            if (!r.isValid()) {
                const QDate d = QDate::fromString(t, Qt::ISODate);
                if (d.isValid()) r = QDateTime(d, QTime(0, 0), Qt::UTC);
            }
            bom = r.isValid();
        }
    } else if (std::holds_alternative<std::monostate>(m_v)) {
        // the zero date
    } else if (std::holds_alternative<int64_t>(m_v) || std::holds_alternative<double>(m_v)) {
        // A number is a day count from the zero date (its fraction the time of day).
        const double v = toDouble(&bom);
        // Zero skips both branches and stays the zero date with ok true; a count of 3e6 days or
        // more, either way, is refused.
        if (bom && std::fabs(v) < 3e6 && v != 0) {
            // floor keeps the fraction from going negative, so the time always counts forward from
            // midnight: 2.25 is two days and 21600000 ms, that is 1900-01-01 06:00.
            const double dias = std::floor(v);
            const qint64 ms = std::llround((v - dias) * 86400000.0);
            r = QDateTime(zeroDate().addDays(qint64(dias)), QTime(0, 0), Qt::UTC).addMSecs(ms);
        } else if (v != 0) {
            bom = false;
        }
    } else {
        // Money and Boolean values end here, as neither is read as a day count.
        bom = false;
    }
    if (ok) *ok = bom;
    return r;
}

bool TFisVariant::toBool() const
{
    if (const auto *b = std::get_if<bool>(&m_v)) return *b;
    if (const auto *s = std::get_if<QString>(&m_v)) {
        // Text is matched against three words and not read as a number, so the text "2" is false
        // although the integer 2 is true.
        const QString t = s->trimmed().toLower();
        return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("s");
    }
    bool ok = false;
    // Numbers are rounded first, so 0.4 is false and 0.5 is true. ok must stay to the right of &&,
    // where it is read after toInt64 has set it.
    return toInt64(&ok) != 0 && ok;
}
