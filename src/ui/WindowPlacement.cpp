#include "ui/WindowPlacement.h"

#include "ui/MDI.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace WindowPlacement {

QWidget *mainWindow()
{
    if (QWidget *pai = TMDI::instance().FormPai()) return pai->window();
    return QApplication::activeWindow();
}

void centreOnMainWindow(QWidget *w)
{
    QWidget *main = mainWindow();
    QRect area;
    if (main && main != w && main->isVisible()) area = main->frameGeometry();
    else if (QScreen *s = w->screen()) area = s->availableGeometry();
    if (!area.isValid()) return;
    QPoint canto = area.center() - QPoint(w->width() / 2, w->height() / 2);
    // A main window larger than the screen, or a window wider than it, must not push the
    // window off the screen.
    if (QScreen *s = w->screen()) {
        const QRect tela = s->availableGeometry();
        canto.setX(std::max(tela.left(), std::min(canto.x(), tela.right() + 1 - w->width())));
        canto.setY(std::max(tela.top(), std::min(canto.y(), tela.bottom() + 1 - w->height())));
    }
    w->move(canto);
}

int larguraDoTitulo(const QWidget *w)
{
    // The platform appends the program's display name to every title that does not end with it.
    QString titulo = w->windowTitle();
    const QString programa = QGuiApplication::applicationDisplayName();
    if (!programa.isEmpty() && !titulo.endsWith(programa)) titulo += (titulo.isEmpty() ? QString() : QStringLiteral(" \u2014 ")) + programa;
    QFont fonte = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    fonte.setBold(true);   // window managers draw titles bold: the wider measure
    const int texto = QFontMetrics(fonte).horizontalAdvance(titulo);
    // The icon and the minimise, maximise and close buttons, square as the bar is high, and the
    // bar's margins (one more button's width).
    const int botao = std::max(w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w), 24);
    return texto + 5 * botao;
}

}
