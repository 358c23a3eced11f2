/*
 * Builds the three modal windows used while the SiTef library holds a dialogue: a menu, a field
 * prompt and a message window that itself starts the administrative function. The first two share
 * their header, button row and Enter/Esc handling, and each button ends the window through done()
 * with its own result code. Callers fill the public widgets and fields before exec(), because
 * showEvent reads them to decide the layout, masking and initial text. The message window works
 * the other way round: showing it starts the work, and the end of the work closes it.
 */
#include "tef/DialogosSiTef.h"
#include "tef/TEF.h"
#include "tef/TEFComponente.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The size is in pixels, not points, so the text keeps its proportion to the fixed window sizes
// used here.
QFont fonte(const QString &familia, int pixels, bool negrito = false)
{
    QFont f(familia);
    f.setPixelSize(pixels);
    f.setBold(negrito);
    return f;
}

QLabel *cabecalho(QWidget *pai)
{
    auto *l = new QLabel(pai);
    l->setFixedHeight(50);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Panel);
    l->setWordWrap(true);
    return l;
}

// The three buttons in one row: Confirmar (OK), Cancelar, Voltar (Retry).
QHBoxLayout *botoes(QDialog *d, QPushButton *&confirmar, QPushButton *&cancelar, QPushButton *&voltar)
{
    confirmar = new QPushButton(QStringLiteral("&Confirmar"), d);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), d);
    voltar = new QPushButton(QStringLiteral("&Voltar"), d);
    // Inside a QDialog push buttons are auto-default, and Enter would press one of them by focus.
    // Enter is handled by enterOuEsc instead, where it always means Confirmar.
    for (QPushButton *b : {confirmar, cancelar, voltar}) b->setAutoDefault(false);
    // done() is virtual, so the prompt's minimum length check also runs for this button.
    QObject::connect(confirmar, &QPushButton::clicked, d, [d] { d->done(mrOk); });
    QObject::connect(cancelar, &QPushButton::clicked, d, [d] { d->done(mrCancel); });
    QObject::connect(voltar, &QPushButton::clicked, d, [d] { d->done(mrRetry); });
    auto *linha = new QHBoxLayout;
    linha->addWidget(confirmar);
    linha->addStretch();
    linha->addWidget(cancelar);
    linha->addStretch();
    linha->addWidget(voltar);
    return linha;
}

// Goes through click() rather than done(), so a key and a mouse press take the same path. True
// means the key was used and must go no further.
bool enterOuEsc(QKeyEvent *e, QPushButton *confirmar, QPushButton *cancelar)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        confirmar->click();
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        cancelar->click();
        return true;
    }
    return false;
}
}

TfrmSelecaoTEF::TfrmSelecaoTEF(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Menu Operação"));
    setFixedSize(598, 380);
    setFont(fonte(QStringLiteral("MS Sans Serif"), 19));
    Panel1 = cabecalho(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setFont(fonte(font().family(), 19, true));
    ListBox1->setStyleSheet(QStringLiteral("QListWidget::item { height: 24px; }"));
    ListBox1->installEventFilter(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setFont(fonte(QStringLiteral("Courier"), 13));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->hide();
    m_splitter = new QFrame(this);
    m_splitter->setFixedWidth(5);
    m_splitter->hide();

    auto *meio = new QHBoxLayout;
    meio->addWidget(ListBox1, 1);
    meio->addWidget(m_splitter);
    meio->addWidget(Memo1);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Panel1);
    v->addLayout(meio, 1);
    v->addLayout(botoes(this, BitBtn1, BitBtn2, BitBtn3));
}

void TfrmSelecaoTEF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only a memo filled before the window is shown gets space: half the width less 10, which for
    // 598 pixels is 299 - 10 = 289. The list takes the rest.
    if (!Memo1->toPlainText().isEmpty()) {
        Memo1->setFixedWidth(qRound(width() / 2.0) - 10);
        Memo1->show();
        m_splitter->show();
    }
    ListBox1->setFocus();
    // Without a current row, an immediate Enter would return row -1 to the caller.
    if (ListBox1->count() > 0) ListBox1->setCurrentRow(0);
}

void TfrmSelecaoTEF::keyPressEvent(QKeyEvent *e)
{
    if (!enterOuEsc(e, BitBtn1, BitBtn2)) QDialog::keyPressEvent(e);
}

bool TfrmSelecaoTEF::eventFilter(QObject *alvo, QEvent *e)
{
    // The list would take Enter for itself: the form sees the keys first.
    if (alvo == ListBox1 && e->type() == QEvent::KeyPress && enterOuEsc(static_cast<QKeyEvent *>(e), BitBtn1, BitBtn2))
        return true;
    return QDialog::eventFilter(alvo, e);
}

TfrmObtemCampoTEF::TfrmObtemCampoTEF(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QCoreApplication::applicationName());
    // With the close button gone, the window ends through its three buttons or through Enter and
    // Esc.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint |
                                                                  Qt::WindowMinMaxButtonsHint));
    setFixedSize(576, 150);
    setFont(fonte(QStringLiteral("MS Sans Serif"), 19));
    Panel1 = cabecalho(this);
    Edit1 = new QLineEdit(this);
    Edit1->setMinimumWidth(510);
    Edit1->installEventFilter(this);
    auto *v = new QVBoxLayout(this);
    v->addWidget(Panel1);
    v->addWidget(Edit1);
    v->addLayout(botoes(this, BitBtn1, BitBtn2, BitBtn3));
}

void TfrmObtemCampoTEF::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The masked type is tested first, so such a field is never given the "0,00". For an amount
    // that text replaces whatever the caller had put in the edit.
    if (TipoCampo == TFxTEFDCliSiTef::CampoSenha) Edit1->setEchoMode(QLineEdit::Password);
    else if (Operacao == TFxTEFDCliSiTefOperacaoCampo::tcDouble) Edit1->setText(QStringLiteral("0,00"));
    Edit1->setFocus();
    Edit1->selectAll();   // the first key replaces what is offered
}

// Judges each key before the edit gets it: true drops the key, false lets it in. With a maximum of
// 4 and "1234" typed, a fifth digit is dropped (4 - 0 >= 4), but if the whole text is selected the
// digit goes in and replaces it (4 - 4 = 0).
bool TfrmObtemCampoTEF::eventFilter(QObject *alvo, QEvent *e)
{
    if (alvo != Edit1 || e->type() != QEvent::KeyPress) return QDialog::eventFilter(alvo, e);
    auto *k = static_cast<QKeyEvent *>(e);
    const QString t = k->text();
    // Editing keys, Enter and keys without printable text skip the filters below; otherwise a full
    // field could not be corrected or confirmed.
    if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter || t.isEmpty() ||
        !t.at(0).isPrint())
        return false;
    const QChar c = t.at(0);
    if ((Operacao == TFxTEFDCliSiTefOperacaoCampo::tcDouble || Operacao == TFxTEFDCliSiTefOperacaoCampo::tcCMC7) &&
        (c.unicode() > 255 || !((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(','))))
        return true;
    // What is selected gives way to the key, so it does not count.
    if (TamanhoMaximo > 0 && Edit1->text().size() - Edit1->selectedText().size() >= TamanhoMaximo) return true;
    return false;
}

void TfrmObtemCampoTEF::keyPressEvent(QKeyEvent *e)
{
    if (!enterOuEsc(e, BitBtn1, BitBtn2)) QDialog::keyPressEvent(e);
}

// The minimum applies to confirming only; cancelling and going back close with any text. With a
// minimum of 4, "123" shows the message and returns without reaching QDialog::done, so exec() goes
// on.
void TfrmObtemCampoTEF::done(int r)
{
    if (r == mrOk && TamanhoMinimo > 0 && Edit1->text().size() < TamanhoMinimo) {
        ShowMessage(QStringLiteral("O Tamanho Mínimo para este campo é: %1").arg(TamanhoMinimo));
        Edit1->setFocus();
        return;
    }
    QDialog::done(r);
}

TfrmSITEFMsg::TfrmSITEFMsg(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    setFixedSize(319, 204);
    setFont(fonte(QStringLiteral("Tahoma"), 11));
    pMensagem = new QFrame(this);
    pMensagem->setAutoFillBackground(true);
    pMensagem->setBackgroundRole(QPalette::Base);
    lMensagemOperador = new QLabel(QStringLiteral("Aguarde"), pMensagem);
    lMensagemOperador->setAlignment(Qt::AlignCenter);
    lMensagemOperador->setWordWrap(true);
    lMensagemOperador->setFont(fonte(QStringLiteral("Tahoma"), 16, true));
    auto *dentro = new QVBoxLayout(pMensagem);
    dentro->addWidget(lMensagemOperador);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(pMensagem);
    // One shot, a few milliseconds after the show event, so that exec() is already running its
    // event loop when the function starts and holds the thread.
    Timer1.setSingleShot(true);
    Timer1.setInterval(5);
    connect(&Timer1, &QTimer::timeout, this, ErrorReport::guarded([this] { Timer1Timer(); }));
}

void TfrmSITEFMsg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // The client set by the caller comes first, the global instance second. The widgets are lent
    // before the timer starts, so the function's first message already has somewhere to go.
    ATEF *cliente = Cliente ? Cliente : InstanciaTEF.get();
    if (cliente) {
        cliente->fPanelOperador = pMensagem;
        cliente->fMensagemOperador = lMensagemOperador;
    }
    Timer1.start();
}

void TfrmSITEFMsg::Timer1Timer()
{
    Timer1.stop();
    bool ok = false;
    try {
        // Without a component the result is false and the window closes as cancelled.
        ok = FxTEFD && FxTEFD->ADM(TFxTEFDTipo::gpCliSiTef);
    } catch (...) {
        ok = false;   // the component has shown what the library said
    }
    // Closes directly, since reject() does nothing here and Esc therefore cannot end the window
    // while the function is processing events.
    QDialog::done(ok ? mrOk : mrCancel);
}
