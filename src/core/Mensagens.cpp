/*
 * Routes the program's messages, password prompts and progress display to whichever implementation
 * is installed, so this code needs no window classes. Dialogs go through UserInteraction, while
 * status and progress go through the pointer held in g_display and do nothing when it is null.
 */
#include "core/Mensagens.h"

#include "core/Clock.h"

#include <QCoreApplication>

#include <atomic>

int MsgBox(const QString &text, const QString &caption, int flags, bool defaultFirst)
{
    // Yes/no flags 36 become 292 here, which makes the second button the default.
    if (!defaultFirst) flags |= 256;
    return UserInteraction::instance().messageBox(text, caption, flags, defaultFirst);
}

void ShowMessage(const QString &text)
{
    UserInteraction::instance().messageBox(text, QCoreApplication::applicationName(), 0, true);
}

int MensagemTime(const QString &message, const QString &caption, int seconds, const TFonteMensagem *font,
                 TTipoMensagem kind, bool blockAll)
{
    // Errors while showing are swallowed: a notice must never break the caller's flow.
    try {
        // A timed window is never held for a repeated attempt: the installed one shows it, with its look.
        IUserInteraction &ui = UserInteraction::installed();
        // The full window is used only when the installed object also implements ITimedMessageEx;
        // otherwise font and blockAll are dropped and kind shrinks to question or notice.
        if (auto *rich = dynamic_cast<ITimedMessageEx *>(&ui))
            return rich->timedMessageEx(message, caption, seconds, font, kind, blockAll);
        const bool question = kind == TTipoMensagem::tmPergunta || kind == TTipoMensagem::tmPerguntaAutomatico;
        return ui.timedMessage(message, caption, seconds, question);
    } catch (...) {
        return 0;
    }
}

bool InputQuerySenha(const QString &caption, const QString &prompt, QString &text)
{
    // The prompt edits a copy, so a cancelled one cannot alter the caller's text.
    QString typed = text;
    if (!UserInteraction::instance().passwordPrompt(caption, prompt, typed)) return false;
    text = typed;
    return true;
}

QString InputBoxSenha(const QString &caption, const QString &prompt, const QString &defaultText)
{
    QString result = defaultText;
    // The result can be ignored: on cancel, result still holds the default.
    InputQuerySenha(caption, prompt, result);
    return result;
}

namespace {
// Not owned: whoever installs a display must keep it alive until it is replaced or removed and no
// call is still using it.
std::atomic<IProgressDisplay *> g_display{nullptr};
}

namespace ProgressDisplay {
IProgressDisplay *instance() { return g_display.load(); }
void install(IProgressDisplay *display) { g_display.store(display); }
}

void ExibirStatus(const QString &title, const QString &status)
{
    if (auto *d = ProgressDisplay::instance()) d->showStatus(title, status);
}

void FecharStatus()
{
    if (auto *d = ProgressDisplay::instance()) d->closeStatus();
}

void ExibirProgresso(const QString &caption, const QString &first, const QString &second, int maximum)
{
    if (auto *d = ProgressDisplay::instance()) d->showProgress(caption, first, second, maximum);
}

void AvancarProgresso(int pauseMs)
{
    auto *d = ProgressDisplay::instance();
    // The gauge moves inside this test, and without an open window the function returns before the
    // pause, so a loop with nothing to show is not slowed down.
    if (!d || !d->advanceProgress()) return;
    if (pauseMs > 0) Clock::sleep(pauseMs);
}

void FecharProgresso()
{
    if (auto *d = ProgressDisplay::instance()) d->closeProgress();
}
