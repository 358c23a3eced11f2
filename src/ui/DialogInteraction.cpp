/*
 * Asks the operator through modal Qt dialogs over the main window and hands back ids, texts or
 * paths. messageBox() decodes one flags number into icon, caption, buttons and default button,
 * then finds the pressed button's id. The timed messages run a TfrmMensagemTime, of which one at a
 * time may be open. The prompts write their reference argument only when the operator accepts.
 */
#include "ui/DialogInteraction.h"

#include "ui/EditEx.h"
#include "ui/FonteMensagem.h"
#include "ui/FrmMensagemTime.h"
#include "ui/InputSenha.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

QString TDialogInteraction::captionFor(const QString &caption, int flags)
{
    if (!caption.isEmpty()) return caption;
    // Bits 4 to 7 choose the icon, and with it the caption: 36 is 32 + 4, so it gives "Confirme".
    // A warning (48) shares its caption with an information (64).
    switch (flags & 0xF0) {
    case 16: return QStringLiteral("Erro");
    case 32: return QStringLiteral("Confirme");
    case 48:
    case 64: return QStringLiteral("Informação");
    default: break;
    }
    const QString title = QGuiApplication::applicationDisplayName();
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

int TDialogInteraction::messageBox(const QString &text, const QString &caption, int flags, bool defaultFirst)
{
    QMessageBox box(WindowPlacement::mainWindow());
    box.setWindowTitle(captionFor(caption, flags));
    // Qt breaks lines at \n, so a text that uses a lone \r would otherwise run together.
    box.setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (flags & 0xF0) {
    case 16: box.setIcon(QMessageBox::Critical); break;
    case 32: box.setIcon(QMessageBox::Question); break;
    case 48: box.setIcon(QMessageBox::Warning); break;
    case 64: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // The list order matters: the default button and the answer's id are both found by index,
    // while the role only tells Qt where to place a button and how to treat it.
    struct B { QString text; QMessageBox::ButtonRole role; int id; };
    QList<B> buttons;
    const QString ok = QStringLiteral("OK"), sim = QStringLiteral("Sim"), nao = QStringLiteral("Não"),
                  cancelar = QStringLiteral("Cancelar");
    switch (flags & 0x0F) {
    case 1: buttons = {{ok, QMessageBox::AcceptRole, IdOk}, {cancelar, QMessageBox::RejectRole, IdCancel}}; break;
    case 2:
        buttons = {{QStringLiteral("Anular"), QMessageBox::RejectRole, IdAbort},
                   {QStringLiteral("Repetir"), QMessageBox::AcceptRole, IdRetry},
                   {QStringLiteral("Ignorar"), QMessageBox::AcceptRole, IdIgnore}};
        break;
    case 3:
        buttons = {{sim, QMessageBox::YesRole, IdYes}, {nao, QMessageBox::NoRole, IdNo},
                   {cancelar, QMessageBox::RejectRole, IdCancel}};
        break;
    case 4: buttons = {{sim, QMessageBox::YesRole, IdYes}, {nao, QMessageBox::NoRole, IdNo}}; break;
    case 5:
        buttons = {{QStringLiteral("Repetir"), QMessageBox::AcceptRole, IdRetry},
                   {cancelar, QMessageBox::RejectRole, IdCancel}};
        break;
    // A box with 0 or an unlisted value in the low four bits still gets a button, so made is not
    // empty below.
    default: buttons = {{ok, QMessageBox::AcceptRole, IdOk}}; break;
    }
    QList<QPushButton *> made;
    for (const B &b : buttons) made << box.addButton(b.text, b.role);
    // Flags 292 (256 + 32 + 4) make "Não" the default of a yes/no question, as does defaultFirst
    // false. With a single button both are ignored, since index 1 would not exist.
    const bool second = (!defaultFirst || (flags & 256)) && made.size() > 1;
    box.setDefaultButton(made.at(second ? 1 : 0));
    // Esc answers OK in a one-button box and "Não" in a yes/no one. The other sets have exactly
    // one RejectRole button, which Qt takes for Esc by itself.
    if (made.size() == 1) box.setEscapeButton(made.first());
    else if ((flags & 0x0F) == 4) box.setEscapeButton(made.at(1));
    // The box sizes itself to its text; a row as wide as its title keeps the title whole.
    if (auto *grade = qobject_cast<QGridLayout *>(box.layout()))
        grade->addItem(new QSpacerItem(WindowPlacement::larguraDoTitulo(&box), 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grade->rowCount(), 0,
                       1, std::max(grade->columnCount(), 1));
    box.exec();
    // With custom buttons the result of exec() is no usable id, so the pressed button is looked up
    // in made, which runs parallel to buttons.
    for (int i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made.at(i)) return buttons.at(i).id;
    // Reached when the box ended without one of its buttons.
    return buttons.size() > 1 ? IdCancel : IdOk;
}

int TDialogInteraction::timedMessage(const QString &text, const QString &caption, int seconds, bool question)
{
    // A plain question accepts itself when the time is up; a notice keeps its button locked until
    // then and waits to be closed.
    return timedMessageEx(text, caption, seconds, nullptr,
                          question ? TTipoMensagem::tmPerguntaAutomatico : TTipoMensagem::tmAviso, false);
}

int TDialogInteraction::timedMessageEx(const QString &text, const QString &caption, int seconds, const TFonteMensagem *font,
                                       TTipoMensagem kind, bool blockAll)
{
    // A second message while one is open is dropped, not queued. The caller gets 0, as it does
    // when showing the form throws.
    if (TfrmMensagemTime::current()) return 0;
    int result = 0;
    TfrmMensagemTime *form = nullptr;
    try {
        form = new TfrmMensagemTime(WindowPlacement::mainWindow());
        // The setters come before run(), because the form measures its text and starts its
        // countdown when it is first shown.
        form->SetMensagem(text);
        form->setWindowTitle(caption);
        form->SetIntervalo(seconds);
        form->SetBloquearTudo(blockAll);
        form->SetTipo(kind);
        if (font) form->SetMessageFont(*font);
        result = form->run();
    } catch (...) {
        // A notice that fails to show must not break the caller.
    }
    // Also reached after an exception. The destructor clears current(), without which no later
    // timed message would appear.
    delete form;
    return result;
}

bool TDialogInteraction::passwordPrompt(const QString &caption, const QString &prompt, QString &password)
{
    TfrmInputSenha form(caption, prompt, password, WindowPlacement::mainWindow());
    // On cancel the caller's password stays as it was.
    if (form.exec() != QDialog::Accepted) return false;
    password = form.Edit()->text();
    return true;
}

bool TDialogInteraction::inputQuery(const QString &caption, const QString &prompt, QString &value)
{
    bool ok = false;
    QInputDialog dlg(WindowPlacement::mainWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(value);
    dlg.setOkButtonText(QStringLiteral("OK"));
    dlg.setCancelButtonText(QStringLiteral("Cancelar"));
    // The dialog's layout fixes its size to its children: its text takes the title's width.
    if (auto *texto = dlg.findChild<QLabel *>()) {
        // The label lies inside the margins, so they come off the title's width: a title of 300
        // with margins of 11 on both sides needs a label of 278.
        const QMargins m = dlg.layout() ? dlg.layout()->contentsMargins() : QMargins();
        texto->setMinimumWidth(WindowPlacement::larguraDoTitulo(&dlg) - m.left() - m.right());
    }
    ok = dlg.exec() == QDialog::Accepted;
    if (ok) value = dlg.textValue();
    return ok;
}

// Gives a null string when the operator cancels, as saveFileName() and directory() do.
QString TDialogInteraction::openFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(WindowPlacement::mainWindow(), caption, dir, filter);
}

QString TDialogInteraction::saveFileName(const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(WindowPlacement::mainWindow(), caption, dir, filter);
}

QString TDialogInteraction::directory(const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(WindowPlacement::mainWindow(), caption, dir);
}

bool TDialogInteraction::openUrl(const QUrl &url) { return QDesktopServices::openUrl(url); }

// Only asks the event loop to end: the call returns and the caller's code goes on.
void TDialogInteraction::requestQuit() { QCoreApplication::quit(); }
