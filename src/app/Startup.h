#pragma once
#include <memory>

class QApplication;
class TfrmPrincipal;

// The program's main block: splash, company choice, database check, main window, message loop.
class TStartup {
public:
    // Everything before the message loop, once the program's dialogs are installed
    // (ui::installDefaults): the services registered, the schemas installed, the splash played,
    // the database checked and the main window created and shown. None when the check failed or
    // the window could not be made (the reason already shown to the operator).
    static std::unique_ptr<TfrmPrincipal> Iniciar(QApplication &app);
    // The run's singletons released once the main window is gone.
    static void Encerrar();
    // Iniciar, then the message loop until the main window closes.
    static int run(QApplication &app);
};
