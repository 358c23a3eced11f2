#pragma once
#include "core/UserInteraction.h"

#include <QString>

// Kinds of the timed message window, in the order callers store them.
enum class TTipoMensagem { tmAviso = 0, tmPergunta = 1, tmPerguntaAutomatico = 2, tmAvisoAutomatico = 3 };

// The look of a timed message's text (ui/FonteMensagem.h): passed through to the window untouched.
struct TFonteMensagem;

// The program's own dialogs offer the full timed window (kind, block-all, font); any other
// interaction (a script in tests, the plain default) gets IUserInteraction::timedMessage.
class ITimedMessageEx {
public:
    virtual ~ITimedMessageEx() = default;
    virtual int timedMessageEx(const QString &text, const QString &caption, int seconds, const TFonteMensagem *font,
                               TTipoMensagem kind, bool blockAll) = 0;
};

// Message box: flags as the callers pass them (16 error, 36 yes/no, 48 warning, 64 information);
// defaultFirst false adds 256 (second button is the default). Returns the button id (1, 2, 6, 7).
int MsgBox(const QString &text, const QString &caption, int flags, bool defaultFirst = true);

// The plain message window: the text, the application's title as caption, one OK button.
void ShowMessage(const QString &text);

// Timed notice or question: 6 for Ok, 7 for Cancelar/Sair, 2 otherwise, 0 when another is shown.
int MensagemTime(const QString &message, const QString &caption, int seconds, const TFonteMensagem *font,
                 TTipoMensagem kind, bool blockAll);

// Password prompt: True on Ok with text holding what was typed; otherwise text is unchanged.
bool InputQuerySenha(const QString &caption, const QString &prompt, QString &text);
// The typed text on Ok, else the default.
QString InputBoxSenha(const QString &caption, const QString &prompt, const QString &defaultText);

// Status strip and progress window. The windows live in src/ui; lower folders reach them through
// this seam, and nothing is shown while no display is installed.
class IProgressDisplay {
public:
    virtual ~IProgressDisplay() = default;
    virtual void showStatus(const QString &title, const QString &status) = 0;
    virtual void closeStatus() = 0;
    virtual void showProgress(const QString &caption, const QString &first, const QString &second, int maximum) = 0;
    // False when no progress window is open.
    virtual bool advanceProgress() = 0;
    virtual void closeProgress() = 0;
};

namespace ProgressDisplay {
IProgressDisplay *instance();
// nullptr removes it; the caller keeps ownership.
void install(IProgressDisplay *display);
}

void ExibirStatus(const QString &title, const QString &status);
void FecharStatus();
void ExibirProgresso(const QString &caption, const QString &first, const QString &second, int maximum);
// Moves the gauge one step, then pauses (through the injectable clock) when a window is open.
void AvancarProgresso(int pauseMs);
void FecharProgresso();
