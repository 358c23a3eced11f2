/*
 * Gives a top-up window first sight of the keys pressed in its controls by filtering their events
 * into FormKeyDown, and runs the subclass hooks on show, activation and close under
 * ErrorReport::guard, provided previsaoTeclas was called once the controls existed.
 */
#include "topup/JanelaRecarga.h"

#include "core/ErrorReport.h"
#include "ui/MDI.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>

namespace topup {

TJanelaRecarga::TJanelaRecarga(QWidget *parent) : QWidget(parent) {}

void TJanelaRecarga::previsaoTeclas()
{
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
}

bool TJanelaRecarga::tecla(QKeyEvent *e)
{
    // Starts true so that a FormKeyDown that throws counts as having taken the key, and the
    // control does not act on it.
    bool tomada = true;
    ErrorReport::guard([&] { tomada = FormKeyDown(e); });
    return tomada;
}

bool TJanelaRecarga::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o != this && tecla(static_cast<QKeyEvent *>(e))) return true;
    return QWidget::eventFilter(o, e);
}

void TJanelaRecarga::keyPressEvent(QKeyEvent *e)
{
    // A key a control let through has already been seen by the filter at that control.
    if ((!focusWidget() || focusWidget() == this) && tecla(e)) return;
    QWidget::keyPressEvent(e);
}

bool TJanelaRecarga::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->setWindowState(Qt::WindowMaximized);
        const bool r = QWidget::event(e);
        ErrorReport::guard([this] { FormActivate(); });
        return r;
    }
    return QWidget::event(e);
}

void TJanelaRecarga::closeEvent(QCloseEvent *e)
{
    ErrorReport::guard([this] { FormClose(); });
    QWidget::closeEvent(e);
    // Comes last because it hands the window over for release.
    TMDI::instance().ApagaForm(this);
}

}
