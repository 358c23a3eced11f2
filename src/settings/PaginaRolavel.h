#pragma once
#include <QFrame>
#include <QScrollArea>

// A settings page inside a scroll area: on a screen smaller than the page the page scrolls, so no
// field is squeezed below its size and the window's buttons stay in view.
inline QScrollArea *PaginaRolavel(QWidget *pagina)
{
    auto *area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The page never gets less than its layout wants: a form squeezed to its bare minimum lets
    // its last rows run past the page, out of reach of the scroll bar.
    pagina->setMinimumSize(pagina->sizeHint());
    area->setWidget(pagina);
    return area;
}
