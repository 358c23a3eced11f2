/*
 * Builds the alert pop-ups and keeps track of them. Closing by button, menu entry, click or timer
 * ends in close(), which also destroys the window. The manager therefore holds guarded pointers
 * that turn null by themselves, next to a text history that outlives the windows.
 */
#include "delivery/AlertaDelivery.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace delivery {

TAlertaDelivery::TAlertaDelivery(const QString &caption, const QString &texto, int duracaoMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      fCaption(new QLabel(caption, this)), fTexto(new QLabel(texto, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Keeps the keyboard focus where the user is typing when an alert pops up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName(QStringLiteral("AlertWind"));
    QFont fc = fCaption->font();
    fc.setPointSize(14);
    fc.setBold(true);
    fCaption->setFont(fc);
    QFont ft = fTexto->font();
    ft.setPointSize(12);
    fTexto->setFont(ft);
    fTexto->setWordWrap(true);

    auto *menu = new QToolButton(this);
    menu->setText(QStringLiteral("▾"));
    menu->setPopupMode(QToolButton::InstantPopup);
    auto *opcoes = new QMenu(menu);
    opcoes->addAction(QStringLiteral("Fechar"), this, &QWidget::close);
    menu->setMenu(opcoes);
    auto *fechar = new QToolButton(this);
    fechar->setObjectName(QStringLiteral("btnFechar"));
    fechar->setText(QStringLiteral("✕"));
    connect(fechar, &QToolButton::clicked, this, &QWidget::close);

    auto *topo = new QHBoxLayout;
    topo->addWidget(fCaption, 1);
    topo->addWidget(menu);
    topo->addWidget(fechar);
    auto *l = new QVBoxLayout(this);
    l->addLayout(topo);
    l->addWidget(fTexto);
    setMinimumWidth(320);
    // The size has to be settled before the move below, which works from width() and height().
    adjustSize();
    if (const QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        // On a screen whose right() is 1919, a 320 wide alert lands at x = 1919 - 320 - 16 = 1583.
        move(r.right() - width() - 16, r.bottom() - height() - 16);
    }
    // With this window as context, the timer is dropped if the alert is destroyed earlier.
    QTimer::singleShot(duracaoMs, this, &QWidget::close);
}

QString TAlertaDelivery::Caption() const { return fCaption->text(); }
QString TAlertaDelivery::Texto() const { return fTexto->text(); }

void TAlertaDelivery::mousePressEvent(QMouseEvent *)
{
    // The program's main window to the front.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && w->isVisible()) {
            w->showNormal();
            w->raise();
            w->activateWindow();
            break;
        }
    // Delete-on-close defers the deletion to the event loop, so closing inside the window's own
    // handler is allowed.
    close();
}

void TAlertasDelivery::Mostrar(const QString &caption, const QString &texto)
{
    fMostrados.append({caption, texto});
    auto *a = new TAlertaDelivery(caption, texto, DuracaoMs);
    fAbertos.append(a);
    a->show();
    QApplication::beep();
}

QList<TAlertaDelivery *> TAlertasDelivery::Abertos() const
{
    QList<TAlertaDelivery *> r;
    for (const QPointer<TAlertaDelivery> &p : fAbertos)
        if (p) r << p.data();
    return r;
}

void TAlertasDelivery::FecharTodos()
{
    // Deletes directly instead of calling close(), so the windows are gone on return; alerts
    // closed earlier are null and skipped. The history stays.
    for (const QPointer<TAlertaDelivery> &p : fAbertos)
        if (p) delete p.data();
    fAbertos.clear();
}

}  // namespace delivery
