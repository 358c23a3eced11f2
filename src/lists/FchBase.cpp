/*
 * Drives a window that edits the current row of a master query, from display to save or cancel.
 * Linked controls are reloaded when the query scrolls, opens or changes state; Salvar saves the
 * row and, with auto commit on, commits it, while Cancelar discards the edit. An application-wide
 * event filter turns Enter and Esc into those same two actions, and errors raised by buttons or
 * keys end in ErrorReport::guard. m_state starts as the state the query had at construction, and
 * m_fechado marks a window already closing, which handles no more keys.
 */
#include "lists/FchBase.h"

#include "access/UCControls.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "lists/Acesso.h"
#include "lists/QueryFieldLink.h"
#include "ui/ComboBoxEx2.h"
#include "ui/DBButtonEditEx.h"
#include "ui/DBEditEx.h"
#include "ui/MDI.h"
#include "ui/RadioGroupEx.h"
#include "ui/SimpleControls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The master must already be in the wanted state, since m_state is read here and decides whether a
// save offers another record. Without a master the window can still be built, but Salvar does
// nothing.
TfchBase::TfchBase(QWidget *parent, TEditQuery *mestre, const QString &chave, const QString &nomeForm, const QString &grupo)
    : QWidget(parent), m_mestre(mestre), m_state(mestre ? mestre->State() : TDataSetState::dsInactive)
{
    setWindowFlag(Qt::FramelessWindowHint);
    auto *lay = new QVBoxLayout(this);
    auto *rotulo = new QLabel(QStringLiteral("Registro Nº"), this);
    m_numReg = new TDBEditEx(this);
    m_numReg->setObjectName(QStringLiteral("DBENumReg"));
    m_numReg->setReadOnly(true);
    m_numReg->setFocusPolicy(Qt::NoFocus);
    m_numReg->SetDataLink(Link(chave));
    lay->addWidget(rotulo);
    lay->addWidget(m_numReg);
    m_campos = new QGridLayout;
    lay->addLayout(m_campos);
    lay->addStretch(1);
    auto *barra = new QHBoxLayout;
    m_print = new QPushButton(QStringLiteral("Imprimir"), this);
    m_print->setObjectName(QStringLiteral("BtnPrint"));
    m_print->hide();
    m_ok = new QPushButton(QStringLiteral("Salvar"), this);
    m_ok->setObjectName(QStringLiteral("BtnOk"));
    m_ok->setToolTip(QStringLiteral("Salvar e Sair"));
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("BtnCancel"));
    m_cancel->setToolTip(QStringLiteral("Cancelar e Sair"));
    barra->addStretch();
    barra->addWidget(m_print);
    barra->addWidget(m_ok);
    barra->addWidget(m_cancel);
    lay->addLayout(barra);
    connect(m_print, &QPushButton::clicked, this, [this] { if (m_relatorio) ErrorReport::guard(m_relatorio); });
    connect(m_ok, &QPushButton::clicked, this, [this] { ErrorReport::guard([this] { BtnOkClick(); }); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { ErrorReport::guard([this] { BtnCancelClick(); }); });
    if (mestre) {
        connect(mestre, &TEditQuery::scrolled, this, &TfchBase::Recarregar);
        connect(mestre, &TEditQuery::stateChanged, this, &TfchBase::Recarregar);
        connect(mestre, &TEditQuery::opened, this, &TfchBase::Recarregar);
    }
    m_uc = std::make_unique<TUCControls>(this, grupo, nomeForm);
    qApp->installEventFilter(this);
}

// Removed while the members the filter reads still exist.
TfchBase::~TfchBase() { qApp->removeEventFilter(this); }

void TfchBase::SetRelatorio(std::function<void()> relatorio)
{
    m_relatorio = std::move(relatorio);
    m_print->setVisible(bool(m_relatorio));
}

// The rights module is asked for at each call rather than kept. The constructor does not apply it,
// so the window's user has to.
void TfchBase::AplicarDireitos() { m_uc->Aplicar(lists::Acesso()); }

TQueryFieldLink *TfchBase::Link(const QString &campo)
{
    // Each link is allocated on its own, so the pointer given to a control stays valid when the
    // vector grows.
    m_links.push_back(std::make_unique<TQueryFieldLink>(m_mestre, campo));
    return m_links.back().get();
}

void TfchBase::Recarregar()
{
    m_numReg->Reload();
    for (auto *w : findChildren<TDBButtonEditEx *>()) w->Reload();
    for (auto *w : findChildren<TDBEditEx *>()) w->Reload();
    for (auto *w : findChildren<TDBCheckBoxEx *>()) w->Reload();
    for (auto *w : findChildren<TDBRadioGroupEx *>()) w->Reload();
}

void TfchBase::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    Recarregar();
}

bool TfchBase::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && parentWidget()) parentWidget()->setWindowState(Qt::WindowMaximized);
    return QWidget::event(e);
}

QWidget *TfchBase::primeiroControle() const
{
    for (QWidget *w : findChildren<QWidget *>())
        if (w->isEnabled() && w->isVisibleTo(this) && (w->focusPolicy() & Qt::TabFocus) && w != m_ok && w != m_cancel &&
            w != m_print && !qobject_cast<QLabel *>(w))
            return w;
    return nullptr;
}

void TfchBase::BtnOkClick()
{
    // Enter reaches this method without a click, so a button that is disabled or hidden has to be
    // tested here too.
    if (!m_mestre || !m_ok->isEnabled() || m_ok->isHidden()) return;
    if (!SalvarRegistro(*m_mestre)) return;
    TConexao *con = m_mestre->Connection();
    if (m_autoCommit && con && !con->Commit()) {
        // Nothing was stored: the window stays open with what was typed, still to be saved, so
        // saving again once the server commits writes it as the first attempt would.
        const QString texto = con->lastErrorText();
        con->Rollback();
        m_mestre->DesfazerPost();
        throw EMavoError(ErroBanco::wrap(QStringLiteral("TfchBase.BtnOkClick"), QStringLiteral("Registro não gravado.\r") + texto));
    }
    // m_state still holds the state from construction, as the query itself may have left insert on
    // saving. It stays dsInsert after a yes, so the question comes back after the next new record.
    if (m_state == TDataSetState::dsInsert && m_continuar) {
        if (MsgBox(QStringLiteral("Deseja inserir outro registro?"), windowTitle(), 36, true) == IUserInteraction::IdYes) {
            if (!m_mestre->Active()) m_mestre->Open();
            m_mestre->Append();
            Recarregar();
            if (QWidget *w = primeiroControle()) w->setFocus();
            return;
        }
    }
    m_state = TDataSetState::dsBrowse;
    close();
}

void TfchBase::BtnCancelClick()
{
    // A new record is dropped without a question; in every other state, an unchanged row included,
    // the user is asked first.
    if (m_mestre && m_mestre->State() != TDataSetState::dsInsert &&
        MsgBox(QStringLiteral("Deseja sair sem salvar as alterações?"), windowTitle(), 36, true) == IUserInteraction::IdNo)
        return;
    if (m_mestre) m_mestre->Cancel();
    close();
}

bool TfchBase::teclar(int key, Qt::KeyboardModifiers mods)
{
    if ((mods & Qt::ControlModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) return true;
    QWidget *foco = QApplication::focusWidget();
    if (!foco || qobject_cast<TDBMemoEx *>(foco) || qobject_cast<TComboBoxEx2 *>(foco)) return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Leaving the field writes it to the row before saving.
        m_ok->setFocus();
        // When the button is disabled or hidden it cannot take the focus, and this still makes the
        // field lose it.
        foco->clearFocus();
        BtnOkClick();
        return true;
    }
    if (key == Qt::Key_Escape) {
        BtnCancelClick();
        return true;
    }
    return false;
}

bool TfchBase::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && !m_fechado) {
        auto *w = qobject_cast<QWidget *>(o);
        // The filter sees the whole application's events: only keys for this window or its
        // children count, and a child dialog with a window of its own is left alone.
        if (w && (w == this || isAncestorOf(w)) && w->window() == window() && w->isVisible()) {
            auto *k = static_cast<QKeyEvent *>(e);
            bool tratado = false;
            const bool ok = ErrorReport::guard([&] { tratado = teclar(k->key(), k->modifiers()); });
            // A key whose action raised an error is swallowed as well, so the control does not
            // process it afterwards.
            return tratado || !ok;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TfchBase::closeEvent(QCloseEvent *e)
{
    if (m_fechado) {
        QWidget::closeEvent(e);
        return;
    }
    // Set before Cancel so that a close arriving meanwhile passes straight through at the top.
    m_fechado = true;
    try {
        if (m_mestre && (m_mestre->State() == TDataSetState::dsEdit || m_mestre->State() == TDataSetState::dsInsert))
            m_mestre->Cancel();
    } catch (const EMavoError &ex) {
        // An error whose message contains CLOSE is ignored and other ones are shown, but the
        // window closes in both cases.
        if (!ex.message().toUpper().contains(QLatin1String("CLOSE"))) ErrorReport::show(std::current_exception());
    }
    QWidget::closeEvent(e);
    TMDI::instance().ApagaForm(this);
}
