#pragma once
#include "support/QtPrinters.h"
#include "core/UserInteraction.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Answers the program's prompts from a script. Each expected prompt names the kind and a
// part of its text; an unexpected prompt fails the test (and is answered with Cancel/No).
// Installed for its lifetime.
class TScriptedUser : public IUserInteraction {
public:
    enum Kind { Message, Timed, Password, Input, OpenFile, SaveFile, Directory, Url, Quit };
    struct Step {
        Kind kind;
        QString textContains;   // empty: any text
        int button = IdOk;      // reply of Message/Timed
        QString value;          // reply of Password/Input/file dialogs
        bool accept = true;     // Password/Input: OK or Cancel
        std::function<void()> action;   // run when the prompt comes, before it is answered
    };
    struct Seen {
        Kind kind;
        QString text;
        QString caption;
        int flags = 0;
    };

    TScriptedUser();
    ~TScriptedUser() override;

    TScriptedUser &expectMessage(const QString &contains, int button = IdOk);
    TScriptedUser &expectTimed(const QString &contains, int button = IdYes);
    TScriptedUser &expectPassword(const QString &password, bool accept = true);
    TScriptedUser &expectInput(const QString &value, bool accept = true, const QString &promptContains = {});
    TScriptedUser &expectFile(Kind kind, const QString &path);
    TScriptedUser &expectUrl(const QString &contains = {});
    TScriptedUser &expectQuit();
    // Runs `action` when the prompt of the last expected step comes (the world changing while the
    // user reads it), before the answer goes back.
    TScriptedUser &then(std::function<void()> action);
    // When set, messages not in the script are recorded and answered OK instead of failing.
    void allowUnexpectedMessages(bool allow) { m_lenient = allow; }

    const QList<Seen> &seen() const { return m_seen; }
    QStringList messages() const;   // texts of every message/timed prompt seen
    bool allConsumed() const { return m_steps.isEmpty(); }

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
    const Step *next(Kind kind, const QString &text);
    QList<Step> m_steps;
    QList<Seen> m_seen;
    Step m_current;
    bool m_lenient = false;
};
