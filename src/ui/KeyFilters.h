#pragma once
#include <QChar>
#include <QKeyEvent>
#include <QString>

namespace KeyFilters {
// ASCII punctuation, the diaeresis, both ordinal indicators and the acute accent.
inline bool isEspecialChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) ||
           (u >= 0x7B && u <= 0x7E) || u == 0xA8 || u == 0xAA || u == 0xB4 || u == 0xBA;
}
inline bool isBackspace(const QKeyEvent *e) { return e->key() == Qt::Key_Backspace; }
// The typed character of a key, or a null QChar for keys that type nothing (arrows, Delete...).
inline QChar typedChar(const QKeyEvent *e)
{
    const QString t = e->text();
    if (t.isEmpty() || e->key() == Qt::Key_Backspace) return {};
    const QChar c = t.at(0);
    return c.unicode() < 0x20 || c.unicode() == 0x7F ? QChar() : c;
}
// Keys that paste, cut or undo count as typed text for the filters.
inline bool changesTextByShortcut(QKeyEvent *e)
{
    return e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut) || e->matches(QKeySequence::Undo) ||
           e->matches(QKeySequence::Redo);
}
}
