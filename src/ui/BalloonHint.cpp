/*
 * Builds a frameless tool-tip window from two stacked labels and places it below a control. It is
 * shown without activation, so the field being edited keeps the keyboard.
 */
#include "ui/BalloonHint.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

TBalloonHint::TBalloonHint(QWidget *parent)
    : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint), m_title(new QLabel(this)), m_text(new QLabel(this))
{
    setFrameShape(QFrame::Box);
    setAttribute(Qt::WA_ShowWithoutActivating);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 4, 6, 4);
    lay->addWidget(m_title);
    lay->addWidget(m_text);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
    setPalette(p);
    setAutoFillBackground(true);
}

void TBalloonHint::showUnder(QWidget *control, const QString &title, const QString &text, int hideAfterMs)
{
    m_title->setText(title);
    m_text->setText(text);
    // The size must follow the new texts before width() is used for centring: under a control 100
    // wide, a hint 60 wide starts 50 - 30 = 20 pixels from its left edge.
    adjustSize();
    const QPoint at = control->mapToGlobal(QPoint(control->width() / 2, control->height()));
    move(at.x() - width() / 2, at.y());
    show();
    raise();
    // With this object as context, the timer is dropped if the hint is destroyed first.
    QTimer::singleShot(hideAfterMs, this, &QWidget::hide);
}

QString TBalloonHint::title() const { return m_title->text(); }
QString TBalloonHint::text() const { return m_text->text(); }
