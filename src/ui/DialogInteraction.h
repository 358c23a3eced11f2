#pragma once
#include "core/Mensagens.h"
#include "core/UserInteraction.h"

// The program's real dialogs behind MsgBox, MensagemTime and the password prompt.
class TDialogInteraction : public IUserInteraction, public ITimedMessageEx {
public:
    int messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst) override;
    // Lower folders asking for a plain timed question get tmPerguntaAutomatico, a notice tmAviso.
    int timedMessage(const QString &text, const QString &caption, int seconds, bool question) override;
    int timedMessageEx(const QString &text, const QString &caption, int seconds, const TFonteMensagem *font,
                       TTipoMensagem kind, bool blockAll) override;
    bool passwordPrompt(const QString &caption, const QString &prompt, QString &password) override;
    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override;
    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override;
    QString directory(const QString &caption, const QString &dir) override;
    bool openUrl(const QUrl &url) override;
    void requestQuit() override;

    // The caption a message box shows: the given one, else the standard caption of its icon,
    // else the application's title.
    static QString captionFor(const QString &caption, int flags);
};
