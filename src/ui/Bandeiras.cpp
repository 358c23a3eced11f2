/*
 * Paints a rounded card with the brand name on it and keeps the result in a static table, so a
 * repeated name costs one lookup. QPixmap belongs to the GUI thread, and the table has no lock.
 */
#include "ui/Bandeiras.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPainter>

QPixmap ImagemBandeira(const QString &nome)
{
    static QHash<QString, QPixmap> bandeiras;
    // Trimmed and upper-cased, so " visa" and "VISA" share one entry.
    const QString chave = nome.trimmed().toUpper();
    auto it = bandeiras.find(chave);
    if (it != bandeiras.end()) return *it;
    struct Cor { const char *nome; QColor fundo; };
    static const Cor cores[] = {
        {"VISA", QColor(26, 31, 113)},    {"MASTERCARD", QColor(235, 0, 27)}, {"ELO", QColor(0, 0, 0)},
        {"AMEX", QColor(0, 111, 207)},    {"HIPERCARD", QColor(183, 18, 23)}, {"DINERS", QColor(0, 76, 151)},
        {"HIPER", QColor(244, 121, 32)},  {"CABAL", QColor(0, 84, 147)},      {"SOROCRED", QColor(0, 140, 69)},
    };
    QColor fundo(110, 110, 110);
    for (const Cor &c : cores)
        if (chave == QLatin1String(c.nome)) fundo = c.fundo;
    QPixmap pm(60, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fundo);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 58, 38), 5, 5);
    p.setPen(Qt::white);
    QFont f = p.font();
    // Longer names get smaller letters to fit: "VISA" is drawn at 12 pixels, "MASTERCARD" at 9.
    f.setPixelSize(chave.size() > 6 ? 9 : 12);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(2, 2, 56, 36), Qt::AlignCenter, chave.isEmpty() ? QStringLiteral("CARTÃO") : chave.left(10));
    // Painting has to end before the pixmap is copied into the table.
    p.end();
    bandeiras.insert(chave, pm);
    return pm;
}
