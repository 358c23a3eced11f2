#include "core/Conversion.h"

#include "core/ClassErrors.h"

#include <QStringList>
#include <limits>

// An invalid date and ZeroDate() itself both give 0, so the number alone can't tell them apart.
qint64 DateToDayNumber(const QDate &d)
{
    return d.isValid() ? ZeroDate().daysTo(d) : 0;
}

// Negative counts give dates before ZeroDate().
QDate DayNumberToDate(qint64 days)
{
    return ZeroDate().addDays(days);
}

namespace {
const char *const kMesesAbrev[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
const char *const kMeses[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho",
                              "agosto", "setembro", "outubro", "novembro", "dezembro"};
// Monday comes first because QDate::dayOfWeek() runs from 1 (Monday) to 7 (Sunday) and is used
// less one as the index; reordering either day table would shift the names.
const char *const kDiasAbrev[] = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
const char *const kDias[] = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                             "sexta-feira", "sábado", "domingo"};

QString dois(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
}

// Walks the mask by runs of one letter in either case, the run's length choosing the form: for 5
// March, "d/m" gives "5/3" and "dd/mmm" gives "05/mar". An invalid date is written as ZeroDate()
// and an invalid time as midnight, so the name tables are never indexed with an invalid date's
// zeros.
QString FormatarDataHora(const QString &mascara, const QDateTime &valor)
{
    const QDate d = valor.date().isValid() ? valor.date() : ZeroDate();
    const QTime t = valor.time().isValid() ? valor.time() : QTime(0, 0);
    QString r;
    // Tells minutes from months for "m". Separators, quoted text and "z" leave it set, so the "mm"
    // of "hh:mm" is minutes; the other fields clear it, so the "mm" of "dd/mm" is the month.
    bool depoisDeHora = false;
    const qsizetype n = mascara.size();
    qsizetype i = 0;
    auto corrida = [&](QChar c) {
        qsizetype k = i;
        while (k < n && mascara[k].toLower() == c) ++k;
        return int(k - i);
    };
    while (i < n) {
        const QChar c = mascara[i];
        const QChar l = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Quoted text is copied without its quotes; when the closing one is absent, the rest
            // of the mask is literal and `i` ends past `n`, which stops the loop.
            const qsizetype fim = mascara.indexOf(c, i + 1);
            const qsizetype ate = fim < 0 ? n : fim;
            r += mascara.mid(i + 1, ate - i - 1);
            i = ate + 1;
            continue;
        }
        const int len = corrida(l);
        if (l == QLatin1Char('d')) {
            if (len == 1) r += QString::number(d.day());
            else if (len == 2) r += dois(d.day());
            else if (len == 3) r += QString::fromUtf8(kDiasAbrev[d.dayOfWeek() - 1]);
            else r += QString::fromUtf8(kDias[d.dayOfWeek() - 1]);
            i += len;
            depoisDeHora = false;
        } else if (l == QLatin1Char('m')) {
            // Only one or two letters can mean minutes: "mmm" or longer is a month name even right
            // after an hour.
            if (depoisDeHora && len <= 2) {
                r += len == 1 ? QString::number(t.minute()) : dois(t.minute());
            } else if (len == 1) r += QString::number(d.month());
            else if (len == 2) r += dois(d.month());
            else if (len == 3) r += QString::fromUtf8(kMesesAbrev[d.month() - 1]);
            else r += QString::fromUtf8(kMeses[d.month() - 1]);
            i += len;
            depoisDeHora = false;
        } else if (l == QLatin1Char('y')) {
            r += len <= 2 ? dois(d.year() % 100) : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += len;
            depoisDeHora = false;
        } else if (l == QLatin1Char('h')) {
            r += len == 1 ? QString::number(t.hour()) : dois(t.hour());
            i += len;
            depoisDeHora = true;
        } else if (l == QLatin1Char('n')) {
            r += len == 1 ? QString::number(t.minute()) : dois(t.minute());
            i += len;
            depoisDeHora = false;
        } else if (l == QLatin1Char('s')) {
            r += len == 1 ? QString::number(t.second()) : dois(t.second());
            i += len;
            depoisDeHora = false;
        } else if (l == QLatin1Char('z')) {
            r += len >= 3 ? QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')) : QString::number(t.msec());
            i += len;
        } else {
            r += c;   // "/", ":", "-", blanks and anything else as written
            ++i;
        }
    }
    return r;
}

namespace {
// Doubles apostrophes, which a mask's literal text can bring in, so they don't end the SQL literal
// early.
QString quoted(const QString &s)
{
    QString q = s;
    q.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}
}

// The time is replaced by midnight, so hour fields in the mask come out as zeros. An invalid date
// becomes the literal of ZeroDate(), not NULL.
QString DateToSQL(const QDateTime &valor, const QString &mascara)
{
    return quoted(FormatarDataHora(mascara, QDateTime(valor.date(), QTime(0, 0))));
}

QString DateToSQL(const QDate &valor, const QString &mascara)
{
    return quoted(FormatarDataHora(mascara, QDateTime(valor, QTime(0, 0))));
}

QString DateTimeToSQL(const QDateTime &valor, const QString &mascara)
{
    return quoted(FormatarDataHora(mascara, valor));
}

QString DateToText(const QDateTime &valor, const QString &mascara)
{
    if (IsZeroDate(valor.date())) return QString();
    return FormatarDataHora(mascara, valor);
}

QString DateToText(const QDate &valor, const QString &mascara)
{
    if (IsZeroDate(valor)) return QString();
    return FormatarDataHora(mascara, QDateTime(valor, QTime(0, 0)));
}

// ZeroDate() counts as empty only at midnight; with another time, such as 08:30, the value is
// still formatted, date fields included.
QString DateTimeToText(const QDateTime &valor, const QString &mascara)
{
    if (!valor.isValid() && !valor.date().isValid()) return QString();
    if (valor.date() == ZeroDate() && (!valor.time().isValid() || valor.time() == QTime(0, 0))) return QString();
    return FormatarDataHora(mascara, valor);
}

// Takes the code out of text such as "Nome [12]", giving the string "12". Without "]" the answer
// is the integer -1; when no "[" precedes the first "]", it is everything before it, so "12]" also
// gives "12". The code isn't trimmed or checked for digits.
QVariant CodeToVariant(const QString &texto)
{
    const qsizetype fecha = texto.indexOf(QLatin1Char(']'));
    if (fecha < 0) return QVariant(-1);
    const qsizetype abre = texto.indexOf(QLatin1Char('['));
    if (abre < 0 || abre > fecha) return QVariant(texto.left(fecha));
    return QVariant(texto.mid(abre + 1, fecha - abre - 1));
}

namespace {
// A number as typed in pt-BR, the rule money and quantities share: an optional sign, digits with
// "." only between groups of three, "," the decimal mark. Gives the sign, the whole digits and the
// decimals.
bool numeroBrasileiro(const QString &texto, QString &sinal, QString &numero, QString &fracao)
{
    const QString t = texto.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
    sinal = t.left(i);
    // Only the first comma splits the number; a second one stays in `fracao` and fails the digit
    // check. "-1.234,56" gives "-", "1234" and "56".
    const qsizetype virgula = t.indexOf(QLatin1Char(','), i);
    const QString inteiro = t.mid(i, (virgula < 0 ? t.size() : virgula) - i);
    fracao = virgula < 0 ? QString() : t.mid(virgula + 1);
    const auto digitos = [](const QString &s) {
        for (QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        return true;
    };
    if (inteiro.contains(QLatin1Char('.'))) {
        // A point only separates thousands: "12.50" is refused rather than read as 1.250, and so
        // is "0.500", whose first group holds no thousands.
        const QStringList grupos = inteiro.split(QLatin1Char('.'));
        if (grupos[0].isEmpty() || grupos[0].size() > 3 || grupos[0].count(QLatin1Char('0')) == grupos[0].size()) return false;
        for (qsizetype k = 0; k < grupos.size(); ++k)
            if (!digitos(grupos[k]) || (k > 0 && grupos[k].size() != 3)) return false;
        numero = grupos.join(QString());
    } else {
        if (!digitos(inteiro)) return false;
        numero = inteiro;
    }
    // One side of the comma may be empty, so ",5" and "5," pass, but a lone sign or comma doesn't.
    // The outputs may already be filled when the answer is false.
    return digitos(fracao) && !(numero.isEmpty() && fracao.isEmpty());
}

bool lerNumero(const QString &sinal, const QString &numero, const QString &fracao, Currency &valor)
{
    return Currency::tryParse(sinal + numero + (fracao.isEmpty() ? QString() : QLatin1Char(',') + fracao), valor);
}
}

bool TryTextToCurrency(const QString &texto, Currency &valor)
{
    QString sinal, numero, fracao;
    return numeroBrasileiro(texto, sinal, numero, fracao) && lerNumero(sinal, numero, fracao, valor);
}

// With three decimals, "1,5000" is cut to "1,500" and accepted, while "1,2345" is refused. With
// none, "2,00" reads as 2.
bool TryTextToQuantity(const QString &texto, int decimais, Currency &valor)
{
    QString sinal, numero, fracao;
    if (!numeroBrasileiro(texto, sinal, numero, fracao)) return false;
    // Zeros past the field's decimals change nothing; any other digit there is refused, never rounded.
    while (fracao.size() > decimais && fracao.endsWith(QLatin1Char('0'))) fracao.chop(1);
    return fracao.size() <= decimais && lerNumero(sinal, numero, fracao, valor);
}

// Unreadable text gives zero, the same as a typed "0"; a caller that must tell them apart needs
// TryTextToCurrency.
Currency TextToCurrency(const QString &texto)
{
    Currency c;
    return TryTextToCurrency(texto, c) ? c : Currency();
}

// Takes an optional sign and ASCII digits only, with no blanks or separators. `valor` is written
// only on success.
bool TryParseInt64(const QString &texto, qint64 &valor)
{
    if (texto.isEmpty()) return false;
    qsizetype i = 0;
    bool negativo = false;
    if (texto[0] == QLatin1Char('-') || texto[0] == QLatin1Char('+')) {
        negativo = texto[0] == QLatin1Char('-');
        i = 1;
    }
    if (i >= texto.size()) return false;
    quint64 acc = 0;
    // The negative side reaches one further, so "-9223372036854775808" is accepted but the same
    // digits without the sign aren't.
    const quint64 limite = negativo ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    for (; i < texto.size(); ++i) {
        const QChar c = texto[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        acc = acc * 10 + quint64(c.unicode() - '0');
        if (acc > limite) return false;
    }
    // Negated while still unsigned, because the magnitude of the lowest qint64 has no positive
    // signed counterpart.
    valor = negativo ? qint64(0 - acc) : qint64(acc);
    return true;
}

// Narrows the 64-bit result: "3000000000" parses there but is refused here, leaving `valor` as it
// was.
bool TryParseInt(const QString &texto, int &valor)
{
    qint64 v = 0;
    if (!TryParseInt64(texto, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    valor = int(v);
    return true;
}

// Blanks around the number are ignored, but the error quotes the text as received.
int TextToInt(const QString &texto)
{
    int v = 0;
    if (!TryParseInt(texto.trimmed(), v))
        throw EMavoError(QStringLiteral("'%1' não é um valor inteiro válido").arg(texto));
    return v;
}

// Doesn't trim, unlike TextToInt: " 7" gives 0 here and 7 there.
int TextToIntDef(const QString &texto)
{
    int v = 0;
    return TryParseInt(texto, v) ? v : 0;
}

namespace {
// "1234,56" with the given decimals (0..4), optionally with thousands points.
QString brasileiro(Currency valor, int decimais, bool milhares)
{
    decimais = qBound(0, decimais, 4);
    const Currency arredondado = valor.roundedHalfEven(decimais);
    QString t = arredondado.abs().toString(decimais);   // "1234.56"
    // The sign comes from the rounded value, so -0.004 at two decimals is "0,00" without a minus.
    const QString sinal = arredondado.raw() < 0 ? QStringLiteral("-") : QString();
    const qsizetype ponto = t.indexOf(QLatin1Char('.'));
    QString inteiro = ponto < 0 ? t : t.left(ponto);
    const QString fracao = ponto < 0 ? QString() : t.mid(ponto + 1);
    if (milhares)
        for (qsizetype p = inteiro.size() - 3; p > 0; p -= 3) inteiro.insert(p, QLatin1Char('.'));
    QString r = sinal + inteiro;
    if (!fracao.isEmpty()) r += QLatin1Char(',') + fracao;
    return r;
}
}

QString CurrencyToTextFmt(Currency valor, TFloatFormat formato, int decimais)
{
    switch (formato) {
    case TFloatFormat::ffFixed: return brasileiro(valor, decimais, false);
    case TFloatFormat::ffNumber: return brasileiro(valor, decimais, true);
    case TFloatFormat::ffCurrency: {
        // Formats the absolute value so the minus can stand before the symbol, as in "-R$
        // 1.234,56".
        const QString n = brasileiro(valor.abs(), decimais, true);
        return valor.raw() < 0 ? QStringLiteral("-R$ ") + n : QStringLiteral("R$ ") + n;
    }
    case TFloatFormat::ffExponent: {
        // Here `decimais` counts significant digits, one of them before the mark: 1234.5 with 3
        // gives "1,23E+03".
        QString t = QString::number(valor.toDouble(), 'E', qMax(0, decimais - 1));
        return t.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case TFloatFormat::ffGeneral: break;
    }
    return CurrencyToText(valor);
}

// Gives a bare number with a decimal point, unquoted and without rounding to a field's decimals.
QString CurrencyToSQL(Currency valor)
{
    return valor.toPlainString().replace(QLatin1Char(','), QLatin1Char('.'));
}

// No thousands points are added; ffGeneral ends here too, ignoring its `decimais`.
QString CurrencyToText(Currency valor)
{
    return valor.toPlainString().replace(QLatin1Char('.'), QLatin1Char(','));
}
