#include "core/UserInteraction.h"

#include <QCoreApplication>
#include <QtGlobal>
#include <atomic>

namespace {

// Before the program installs its dialogs (ui::installDefaults) nobody can answer: every box is
// taken as closed without a choice, and its text goes to the diagnostic output.
class NoInteraction : public IUserInteraction {
public:
    int messageBox(const QString &text, const QString &caption, int flags, bool) override
    {
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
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

} // namespace

namespace UserInteraction {
IUserInteraction &instance()
{
    IUserInteraction *ui = g_current.load();
    return ui ? *ui : g_default;
}
void install(IUserInteraction *ui) { g_current.store(ui); }
}
