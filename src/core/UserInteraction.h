#pragma once
#include <QList>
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
// The thread's held notices while one is open (TAvisosDaTentativa), else the installed one.
IUserInteraction &instance();
// The installed one itself, beneath any held notices: for what is never held (timed windows).
IUserInteraction &installed();
// nullptr brings back the default, which has nobody to ask (the windows live in src/ui, whose
// ui::installDefaults installs them); the caller keeps ownership.
void install(IUserInteraction *ui);
}

// While a database attempt that a conflict may repeat runs on this thread, its notices (boxes with
// an OK button alone) are held, and shown once that attempt turns out to be the last: a repeat
// would show them again. Questions and dialogs pass at once. A nested one hands its notices to the
// one around it.
class TAvisosDaTentativa : public IUserInteraction {
public:
    TAvisosDaTentativa();
    ~TAvisosDaTentativa() override { Mostrar(); }
    TAvisosDaTentativa(const TAvisosDaTentativa &) = delete;
    TAvisosDaTentativa &operator=(const TAvisosDaTentativa &) = delete;
    // The attempt was the last: what it held is shown, and notices from now on pass at once.
    void Mostrar();
    // The attempt is repeated, and the repeat gives its notices again: these are dropped, and
    // notices from now on (the pause before the repeat paints the windows) pass at once.
    void Descartar();

    int messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst) override;
    int timedMessage(const QString &text, const QString &caption, int seconds, bool question) override;
    bool passwordPrompt(const QString &caption, const QString &prompt, QString &password) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString directory(const QString &caption, const QString &dir) override;
    bool openUrl(const QUrl &url) override;
    void requestQuit() override;

private:
    struct Aviso {
        QString texto, titulo;
        int flags;
        bool primeiro;
    };
    IUserInteraction &fora();   // where the notices go: the one around, or the installed one
    void sair();
    TAvisosDaTentativa *m_anterior;
    bool m_dentro = true;
    QList<Aviso> m_avisos;
};
