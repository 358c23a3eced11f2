/*
 * Decides who answers when the program speaks to the user. instance() gives the calling thread's
 * innermost TAvisosDaTentativa, else the installed interface, else a default that answers without
 * asking. The holders form a chain through m_anterior: the constructor puts the new one on top and
 * sair takes it off, so on one thread they must end in the reverse order of their creation. Held
 * notices travel outwards one holder at a time.
 */
#include "core/UserInteraction.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <atomic>
#include <utility>

namespace {

// Before the program installs its dialogs (ui::installDefaults) nobody can answer: every box is
// taken as closed without a choice, and its text goes to the diagnostic output.
class NoInteraction : public IUserInteraction {
public:
    int messageBox(const QString &text, const QString &caption, int flags, bool) override
    {
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
        // The low four bits are the button set: 64 gives 0, a lone OK, and answers IdOk; 36 gives
        // 4, Yes/No, and answers IdCancel.
        const int buttons = flags & 0x0F;
        return buttons == 0 ? IdOk : IdCancel;
    }
    int timedMessage(const QString &text, const QString &caption, int, bool) override
    {
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
        return IdNo;
    }
    bool passwordPrompt(const QString &, const QString &, QString &) override { return false; }
    bool inputQuery(const QString &, const QString &, QString &) override { return false; }
    QString openFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString directory(const QString &, const QString &) override { return {}; }
    bool openUrl(const QUrl &) override { return false; }
    void requestQuit() override { QCoreApplication::quit(); }
};

NoInteraction g_default;
std::atomic<IUserInteraction *> g_current{nullptr};
// One chain per thread, so notices held here do not hold up those of other threads.
thread_local TAvisosDaTentativa *t_avisos = nullptr;

} // namespace

namespace UserInteraction {
IUserInteraction &instance()
{
    if (t_avisos) return *t_avisos;
    return installed();
}
IUserInteraction &installed()
{
    IUserInteraction *ui = g_current.load();
    return ui ? *ui : g_default;
}
void install(IUserInteraction *ui) { g_current.store(ui); }
}

TAvisosDaTentativa::TAvisosDaTentativa() : m_anterior(t_avisos) { t_avisos = this; }

void TAvisosDaTentativa::sair()
{
    // Mostrar and Descartar both come here, and the destructor calls Mostrar again; the flag keeps
    // a later call from resetting t_avisos when another holder may be on top.
    if (!m_dentro) return;
    m_dentro = false;
    t_avisos = m_anterior;
}

void TAvisosDaTentativa::Descartar()
{
    sair();
    m_avisos.clear();
}

void TAvisosDaTentativa::Mostrar()
{
    // Leaving comes first, so that a notice raised through instance() while these are shown does
    // not land in this same list.
    sair();
    // Taken out before showing, so a second Mostrar, such as the destructor's, finds nothing to
    // repeat.
    const QList<Aviso> avisos = std::exchange(m_avisos, {});
    for (const Aviso &a : avisos) {
        try {
            // Held flags have no button bits, so a surrounding holder queues the notice in its
            // turn.
            fora().messageBox(a.texto, a.titulo, a.flags, a.primeiro);
        } catch (...) {
            // a notice that cannot be shown must not end the operation it followed
        }
    }
}

IUserInteraction &TAvisosDaTentativa::fora() { return m_anterior ? *m_anterior : UserInteraction::installed(); }

int TAvisosDaTentativa::messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst)
{
    // Only a notice can wait: a question's answer is needed now.
    if ((flags & 0x0F) != 0) return fora().messageBox(text, caption, flags, defaultFirst);
    m_avisos.append({text, caption, flags, defaultFirst});
    // The caller gets OK before the user has seen the notice.
    return IdOk;
}

int TAvisosDaTentativa::timedMessage(const QString &text, const QString &caption, int seconds, bool question)
{
    return fora().timedMessage(text, caption, seconds, question);
}

bool TAvisosDaTentativa::passwordPrompt(const QString &caption, const QString &prompt, QString &password)
{
    return fora().passwordPrompt(caption, prompt, password);
}

bool TAvisosDaTentativa::inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    return fora().inputQuery(caption, prompt, value);
}

QString TAvisosDaTentativa::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return fora().openFileName(caption, dir, filter);
}

QString TAvisosDaTentativa::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return fora().saveFileName(caption, dir, filter);
}

QString TAvisosDaTentativa::directory(const QString &caption, const QString &dir) { return fora().directory(caption, dir); }

bool TAvisosDaTentativa::openUrl(const QUrl &url) { return fora().openUrl(url); }

void TAvisosDaTentativa::requestQuit() { fora().requestQuit(); }
