/*
 * Turns amounts, dates and text into the fixed strings and columns that a voucher line is made of.
 * N and C share one rounding step and one thousands grouping and differ only in the currency sign,
 * while Simples keeps the four stored decimals. The short helpers cut, fill, centre or split text
 * by character count.
 */
#include "cash/CaixaFormatos.h"

namespace CaixaFormatos {

namespace {
// Two decimals, half to even, split into sign, whole part and cents.
void partes(const Currency &valor, bool &negativo, qint64 &inteiro, int &centavos)
{
    qint64 raw = valor.raw();
    negativo = raw < 0;
    if (negativo) raw = -raw;
    qint64 c = raw / 100;
    const qint64 resto = raw % 100;
    // A tie goes to the even cent: raw 12350 (1,2350) gives 1,24, and raw 12450 (1,2450) also
    // gives 1,24.
    if (resto > 50 || (resto == 50 && (c % 2) == 1)) ++c;
    inteiro = c / 100;
    centavos = int(c % 100);
    // A small negative that rounds to zero, such as -0,0040, prints as 0,00 without a sign.
    if (inteiro == 0 && centavos == 0) negativo = false;
}
QString milhares(qint64 inteiro)
{
    QString s = QString::number(inteiro);
    // Dots go in from the right, so earlier positions stay valid: 1234567 becomes 1234.567, then
    // 1.234.567.
    for (int i = s.size() - 3; i > 0; i -= 3) s.insert(i, QLatin1Char('.'));
    return s;
}
}

QString N(const Currency &valor)
{
    bool neg;
    qint64 inteiro;
    int cent;
    partes(valor, neg, inteiro, cent);
    return (neg ? QStringLiteral("-") : QString()) + milhares(inteiro) + QLatin1Char(',') +
           QStringLiteral("%1").arg(cent, 2, 10, QLatin1Char('0'));
}

QString C(const Currency &valor)
{
    bool neg;
    qint64 inteiro;
    int cent;
    partes(valor, neg, inteiro, cent);
    return (neg ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + milhares(inteiro) + QLatin1Char(',') +
           QStringLiteral("%1").arg(cent, 2, 10, QLatin1Char('0'));
}

QString DT(const QDateTime &dt)
{
    if (!dt.isValid()) return QString();
    if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd/MM/yyyy"));
    return dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

QString Simples(const Currency &valor)
{
    qint64 raw = valor.raw();
    const bool neg = raw < 0;
    if (neg) raw = -raw;
    QString s = QString::number(raw / Currency::Scale);
    // Padding to four digits keeps leading zeros: a remainder of 500 becomes "0500" and then "05".
    QString frac = QStringLiteral("%1").arg(raw % Currency::Scale, 4, 10, QLatin1Char('0'));
    while (frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    if (!frac.isEmpty()) s += QLatin1Char(',') + frac;
    return (neg ? QStringLiteral("-") : QString()) + s;
}

QString L(const QString &t, int n) { return t.left(qMax(0, n)); }
QString R(const QString &t, int n) { return t.size() >= n ? t : t + QString(n - t.size(), QLatin1Char(' ')); }
QString P(const QString &t, int n, QChar f) { return t.size() >= n ? t : QString(n - t.size(), f) + t; }
QString M(const QString &t, int largura) { return QString(qMax(0, (largura - int(t.size())) / 2), QLatin1Char(' ')) + t; }

QStringList Pedacos(const QString &t, int n)
{
    // Empty text gives no pieces; n must be above zero, since the loop advances by it.
    QStringList r;
    for (int i = 0; i < t.size(); i += n) r << t.mid(i, n);
    return r;
}

} // namespace CaixaFormatos
