#pragma once
class QApplication;

// The program's main block: splash, company choice, database check, main window, message loop.
class TStartup {
public:
    static int run(QApplication &app);
};
