#pragma once
class QWidget;

namespace WindowPlacement {
// The program's main window (the MDI parent) or, before it exists, the active window.
QWidget *mainWindow();
// Centres a top-level window on the main window, else on its screen.
void centreOnMainWindow(QWidget *w);
// The width a top-level window needs for its title as the window manager shows it: the title with
// the program's name the platform adds (" — Mavo PDV 5.0"), in the title font, beside the title
// bar's icon and buttons. A box as narrow as its text has its title cut.
int larguraDoTitulo(const QWidget *w);
}
