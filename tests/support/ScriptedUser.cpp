/*
 * Plays the user in tests: it installs itself as the UserInteraction handler and answers prompts
 * from a queue of expected steps. The expect methods append steps; each prompt is recorded in
 * m_seen and then matched by next() against the front of the queue only, so order matters. Prompts
 * that do not match, and steps left over at destruction, become test failures.
 */
#include "support/ScriptedUser.h"

#include <gtest/gtest.h>

namespace {
const char *kindName(TScriptedUser::Kind k)
{
    // Indexed by the enum's value, so the order must follow Kind.
    static const char *names[] = {"message", "timed message", "password", "input", "open file", "save file",
                                  "directory", "url", "quit"};
    return names[int(k)];
}
}

TScriptedUser::TScriptedUser() { UserInteraction::install(this); }

TScriptedUser::~TScriptedUser()
{
    // Uninstalled first, so no later prompt reaches a destroyed object.
    UserInteraction::install(nullptr);
    for (const Step &s : m_steps)
        ADD_FAILURE() << "expected " << kindName(s.kind) << " never came: " << s.textContains.toStdString();
}

TScriptedUser &TScriptedUser::expectMessage(const QString &contains, int button)
{
    m_steps.append({Message, contains, button, {}, true});
    return *this;
}
TScriptedUser &TScriptedUser::expectTimed(const QString &contains, int button)
{
    m_steps.append({Timed, contains, button, {}, true});
    return *this;
}
TScriptedUser &TScriptedUser::expectPassword(const QString &password, bool accept)
{
    m_steps.append({Password, {}, IdOk, password, accept});
    return *this;
}
TScriptedUser &TScriptedUser::expectInput(const QString &value, bool accept, const QString &promptContains)
{
    m_steps.append({Input, promptContains, IdOk, value, accept});
    return *this;
}
TScriptedUser &TScriptedUser::expectFile(Kind kind, const QString &path)
{
    m_steps.append({kind, {}, IdOk, path, true});
    return *this;
}
TScriptedUser &TScriptedUser::expectUrl(const QString &contains)
{
    m_steps.append({Url, contains, IdOk, {}, true});
    return *this;
}
TScriptedUser &TScriptedUser::expectQuit()
{
    m_steps.append({Quit, {}, IdOk, {}, true});
    return *this;
}

// Attaches to the step queued last, replacing any action it already had.
TScriptedUser &TScriptedUser::then(std::function<void()> action)
{
    if (m_steps.isEmpty()) ADD_FAILURE() << "then() before any expected step";
    else m_steps.last().action = std::move(action);
    return *this;
}

// Includes messages that matched no step, in the order shown.
QStringList TScriptedUser::messages() const
{
    QStringList out;
    for (const Seen &s : m_seen)
        if (s.kind == Message || s.kind == Timed) out << s.text;
    return out;
}

// Takes the front step if its kind and text match; an empty expected text matches anything. The
// pointer refers to m_current, so it holds only until another step is taken.
const TScriptedUser::Step *TScriptedUser::next(Kind kind, const QString &text)
{
    if (!m_steps.isEmpty() && m_steps.first().kind == kind &&
        (m_steps.first().textContains.isEmpty() || text.contains(m_steps.first().textContains))) {
        m_current = m_steps.takeFirst();
        // Runs before the prompt returns, so the caller sees its effects together with the answer.
        if (m_current.action) m_current.action();
        return &m_current;
    }
    // Lenient mode forgives only messages, and the front step stays queued for a later prompt.
    if (m_lenient && (kind == Message || kind == Timed)) return nullptr;
    // The failure does not stop the test, nor is the front step consumed, so it may be reported
    // again at destruction.
    ADD_FAILURE() << "unexpected " << kindName(kind) << ": " << text.toStdString()
                  << (m_steps.isEmpty() ? std::string(" (script empty)")
                                        : " (expected " + std::string(kindName(m_steps.first().kind)) + ": " +
                                              m_steps.first().textContains.toStdString() + ")");
    return nullptr;
}

int TScriptedUser::messageBox(const QString &text, const QString &caption, int flags, bool)
{
    m_seen.append({Message, text, caption, flags});
    const Step *s = next(Message, text);
    // Without a step, strict mode answers by the low four bits of the flags: 0x24 gives 4, hence
    // IdNo, while 0x21 gives 1, hence IdCancel.
    if (!s) return m_lenient ? IdOk : ((flags & 0x0F) == 4 ? IdNo : IdCancel);
    return s->button;
}

int TScriptedUser::timedMessage(const QString &text, const QString &caption, int, bool)
{
    m_seen.append({Timed, text, caption, 0});
    const Step *s = next(Timed, text);
    return s ? s->button : IdNo;
}

bool TScriptedUser::passwordPrompt(const QString &caption, const QString &prompt, QString &password)
{
    m_seen.append({Password, prompt, caption, 0});
    const Step *s = next(Password, prompt);
    if (!s) return false;
    // Written even when the step refuses, unlike inputQuery, which leaves the caller's value alone
    // on refusal.
    password = s->value;
    return s->accept;
}

bool TScriptedUser::inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    m_seen.append({Input, prompt, caption, 0});
    const Step *s = next(Input, prompt);
    if (!s) return false;
    if (s->accept) value = s->value;
    return s->accept;
}

QString TScriptedUser::openFileName(const QString &caption, const QString &, const QString &)
{
    // File dialogs have no prompt, so the caption serves as the text. With no matching step the
    // answer is an empty path.
    m_seen.append({OpenFile, caption, caption, 0});
    const Step *s = next(OpenFile, caption);
    return s ? s->value : QString();
}

QString TScriptedUser::saveFileName(const QString &caption, const QString &, const QString &)
{
    m_seen.append({SaveFile, caption, caption, 0});
    const Step *s = next(SaveFile, caption);
    return s ? s->value : QString();
}

QString TScriptedUser::directory(const QString &caption, const QString &)
{
    m_seen.append({Directory, caption, caption, 0});
    const Step *s = next(Directory, caption);
    return s ? s->value : QString();
}

bool TScriptedUser::openUrl(const QUrl &url)
{
    m_seen.append({Url, url.toString(), {}, 0});
    return next(Url, url.toString()) != nullptr;
}

void TScriptedUser::requestQuit()
{
    m_seen.append({Quit, {}, {}, 0});
    next(Quit, {});
}
