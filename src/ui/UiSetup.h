#pragma once
class QCoreApplication;

namespace ui {
// Start-up of the program's dialogs: Qt's own texts in Brazilian Portuguese, the real message
// dialogs behind MsgBox/MensagemTime/InputBoxSenha, and the status and progress windows.
void installDefaults(QCoreApplication &app);
// Loads the pt_BR translations of Qt's own texts; false when they are not installed.
bool installPortugueseTranslations(QCoreApplication &app);
}
