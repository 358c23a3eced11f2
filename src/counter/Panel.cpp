/*
 * Paints either a plain frame or a vertical two-colour gradient, and can clip the widget to
 * rounded corners. With the gradient on, paintEvent asks Canal for red, green and blue separately
 * on each pixel row. Rounding works apart from painting, through the widget's mask.
 */
#include "counter/Panel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <algorithm>

TPanel::TPanel(QWidget *parent) : QFrame(parent) {}

QColor TPanel::CorDeTColor(quint32 tcolor)
{
    // Red sits in the low byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(int(tcolor & 0xFF), int((tcolor >> 8) & 0xFF), int((tcolor >> 16) & 0xFF));
}

int TPanel::Canal(int c1, int c2, int i, int h)
{
    if (h <= 0) return std::clamp(c1, 0, 255);
    const long long n = (long long)i * (c2 - c1);
    // Ceiling of n / h for either sign (integer division truncates towards zero).
    const long long passo = n >= 0 ? (n + h - 1) / h : -((-n) / h);
    // From 0 to 255 over 100 rows, row 1 gives 2.55, raised to 3; from 255 to 0 it gives -2.55,
    // raised to -2, so 253.
    return int(std::clamp<long long>(c1 + passo, 0, 255));
}

void TPanel::SetGradiente(bool on)
{
    fGradiente = on;
    // Every row is painted: nothing of the parent shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, on);
    if (on) setAutoFillBackground(false);
    update();
}

void TPanel::SetArrendondar(bool on)
{
    fArredondar = on;
    MakeRounded();
}

void TPanel::MakeRounded()
{
    if (!fArredondar) return;
    QPainterPath p;
    p.addRoundedRect(QRectF(rect()), 10, 10);
    // The mask is a fixed shape that does not follow the widget's size, so it has to be rebuilt
    // after a resize.
    setMask(QRegion(p.toFillPolygon().toPolygon()));
    update();
}

void TPanel::paintEvent(QPaintEvent *e)
{
    if (!fGradiente) {
        QFrame::paintEvent(e);
        return;
    }
    QPainter painter(this);
    const QRect r = rect();
    const int h = r.height();
    for (int i = 0; i < h; ++i) {
        painter.setPen(QColor(Canal(fColor1.red(), fColor2.red(), i, h), Canal(fColor1.green(), fColor2.green(), i, h),
                              Canal(fColor1.blue(), fColor2.blue(), i, h)));
        painter.drawLine(r.left(), r.top() + i, r.right(), r.top() + i);
    }
}
