#pragma once
#include "ui/FieldLink.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// A field of an editable query, as the data-aware controls see it.
struct TFakeField : IFieldLink {
    QVariant v;
    bool numeric = false;
    bool editing = true;
    int writes = 0;
    QVariant value() const override { return v; }
    bool isNull() const override { return v.isNull(); }
    bool isNumeric() const override { return numeric; }
    bool isEditing() const override { return editing; }
    void setValue(const QVariant &value) override { v = value; ++writes; }
};

// Runs `act` once the modal loop that `start` opens is running; whatever `act` leaves open is
// closed afterwards so that no test hangs on a modal window.
inline void whileModal(const std::function<void(QWidget *modal)> &act)
{
    QTimer::singleShot(0, [act] {
        QWidget *modal = QApplication::activeModalWidget();
        act(modal);
        if (QWidget *still = QApplication::activeModalWidget())
            if (auto *dlg = qobject_cast<QDialog *>(still)) dlg->done(0);
    });
}

// Keys go where the operator's would: the focused widget, else the window.
inline void press(QWidget *window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    if (!target || target->window() != window) target = window;
    QTest::keyClick(target, key, mods);
}

inline bool showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    return QTest::qWaitForWindowActive(w);
}

// Types text as key presses, accents included (QTest's own helper takes ASCII only).
inline void typeText(QWidget *w, const QString &text)
{
    for (QChar c : text) {
        const int key = c.unicode() < 0x80 ? int(c.toUpper().unicode()) : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}
