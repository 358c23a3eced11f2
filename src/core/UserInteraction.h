#pragma once
#include <QString>
#include <QUrl>

// Every question, notice and dialog the program puts to the user goes through here,
// so that tests can answer them by script and a failed device never hangs on a hidden box.
class IUserInteraction {
public:
    // Windows message-box button ids, as the callers compare them.
    enum Button { IdOk = 1, IdCancel = 2, IdAbort = 3, IdRetry = 4, IdIgnore = 5, IdYes = 6, IdNo = 7 };
    // Flags as the callers pass them (16 error, 32 question, 48 warning, 64 information;
    // 0 OK, 1 OK/Cancel, 4 Yes/No, ...). defaultFirst false makes the second button the default.
    virtual ~IUserInteraction() = default;
    virtual int messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst) = 0;
    // Timed notice (question=false) or question; 6 Ok, 7 Cancelar/Sair, 0 when one is already shown.
    virtual int timedMessage(const QString &text, const QString &caption, int seconds, bool question) = 0;
    virtual bool passwordPrompt(const QString &caption, const QString &prompt, QString &password) = 0;
    virtual bool inputQuery(const QString &caption, const QString &prompt, QString &value) = 0;
    virtual QString openFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString saveFileName(const QString &caption, const QString &dir, const QString &filter) = 0;
    virtual QString directory(const QString &caption, const QString &dir) = 0;
    virtual bool openUrl(const QUrl &url) = 0;
    virtual void requestQuit() = 0;
};

namespace UserInteraction {
IUserInteraction &instance();
// nullptr brings back the default, which has nobody to ask (the windows live in src/ui, whose
// ui::installDefaults installs them); the caller keeps ownership.
void install(IUserInteraction *ui);
}
