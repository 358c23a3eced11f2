#include "core/UserInteraction.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <atomic>

namespace {

// Plain Qt dialogs; the program's own message windows install a richer one at start-up.
class WidgetInteraction : public IUserInteraction {
public:
    int messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst) override
    {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        switch (flags & 0xF0) {
        case 16: box.setIcon(QMessageBox::Critical); break;
        case 32: box.setIcon(QMessageBox::Question); break;
        case 48: box.setIcon(QMessageBox::Warning); break;
        case 64: box.setIcon(QMessageBox::Information); break;
        default: break;
        }
        QList<QPair<QMessageBox::StandardButton, int>> buttons;
        switch (flags & 0x0F) {
        case 1: buttons = {{QMessageBox::Ok, IdOk}, {QMessageBox::Cancel, IdCancel}}; break;
        case 2: buttons = {{QMessageBox::Abort, IdAbort}, {QMessageBox::Retry, IdRetry}, {QMessageBox::Ignore, IdIgnore}}; break;
        case 3: buttons = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}, {QMessageBox::Cancel, IdCancel}}; break;
        case 4: buttons = {{QMessageBox::Yes, IdYes}, {QMessageBox::No, IdNo}}; break;
        case 5: buttons = {{QMessageBox::Retry, IdRetry}, {QMessageBox::Cancel, IdCancel}}; break;
        default: buttons = {{QMessageBox::Ok, IdOk}}; break;
        }
        for (const auto &b : buttons) box.addButton(b.first);
        box.setDefaultButton(buttons.value(defaultFirst || buttons.size() < 2 ? 0 : 1).first);
        const auto pressed = QMessageBox::StandardButton(box.exec());
        for (const auto &b : buttons)
            if (b.first == pressed) return b.second;
        return buttons.size() > 1 ? buttons.last().second : IdOk;
    }

    int timedMessage(const QString &text, const QString &caption, int seconds, bool question) override
    {
        static bool showing = false;
        if (showing) return 0;
        showing = true;
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        box.addButton(QMessageBox::Ok);
        if (question) box.addButton(QMessageBox::Cancel);
        QTimer::singleShot(seconds * 1000, &box, [&box] { box.done(QMessageBox::Cancel); });
        const int r = box.exec();
        showing = false;
        return r == QMessageBox::Ok ? IdYes : IdNo;
    }

    bool passwordPrompt(const QString &caption, const QString &prompt, QString &password) override
    {
        bool ok = false;
        password = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Password, QString(), &ok);
        return ok;
    }

    bool inputQuery(const QString &caption, const QString &prompt, QString &value) override
    {
        bool ok = false;
        const QString v = QInputDialog::getText(nullptr, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok) value = v;
        return ok;
    }

    QString openFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getOpenFileName(nullptr, caption, dir, filter);
    }
    QString saveFileName(const QString &caption, const QString &dir, const QString &filter) override
    {
        return QFileDialog::getSaveFileName(nullptr, caption, dir, filter);
    }
    QString directory(const QString &caption, const QString &dir) override
    {
        return QFileDialog::getExistingDirectory(nullptr, caption, dir);
    }
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    void requestQuit() override { QCoreApplication::quit(); }
};

WidgetInteraction g_default;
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
