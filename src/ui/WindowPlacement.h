#pragma once
class QWidget;

namespace WindowPlacement {
// The program's main window (the MDI parent) or, before it exists, the active window.
QWidget *mainWindow();
// Centres a top-level window on the main window, else on its screen.
void centreOnMainWindow(QWidget *w);
}
