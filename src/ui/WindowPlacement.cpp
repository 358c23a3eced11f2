#include "ui/WindowPlacement.h"

#include "ui/MDI.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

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
    if (area.isValid()) w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

}
