/*
 * Provides the common behaviour of list windows: a grid over a dataset, a row of buttons, keyboard
 * shortcuts and a layout kept per operator. The grid's current row and the dataset's record follow
 * each other, so the buttons act on the dataset alone. Button clicks, double clicks and keys seen
 * by an application-wide filter end in the same handlers, whose guard checks the button's state.
 * Adding or editing puts the dataset in the right state and then opens the form. The layout is
 * loaded at the first showing and saved at closing.
 */
#include "lists/LstBase.h"

#include "access/ControleAcesso.h"
#include "access/UCControls.h"
#include "core/ClassErrors.h"
#include "core/Connection.h"
#include "core/DbHelpers.h"
#include "core/EditQuery.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "lists/Acesso.h"
#include "lists/ConfigForm.h"
#include "lists/GridReport.h"
#include "ui/DBGridEx.h"
#include "ui/MDI.h"
#include "ui/SimpleControls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// An operator id that is not an integer becomes 0, so loading and saving the layout still agree on
// one key.
int idOperadorLogado()
{
    bool ok = false;
    const int id = Operador::IdOperador().toInt(&ok);
    return ok ? id : 0;
}

QString textoDe(const std::exception &e)
{
    // Takes the message as a QString where there is one; the rest is read as UTF-8 from what().
    if (auto *m = dynamic_cast<const EMavoError *>(&e)) return m->message();
    return QString::fromUtf8(e.what());
}

// Runs a handler; an error comes out again with the handler's name in front.
template <class F> void comNome(const char *nome, F &&f)
{
    try {
        // An abort passes through with its type intact. Other standard exceptions become
        // EMavoError, and nested calls add one name each: a failure in ChamaFicha during an
        // insertion carries both handlers' names.
        f();
    } catch (const EAbortError &) {
        throw;
    } catch (const std::exception &e) {
        throw EMavoError(ErroBanco::wrap(QString::fromLatin1(nome), textoDe(e)));
    }
}

QPushButton *botao(QWidget *parent, const char *nome, const QString &texto, const QString &dica)
{
    auto *b = new QPushButton(texto, parent);
    b->setObjectName(QLatin1String(nome));
    b->setToolTip(dica);
    // A click leaves the focus in the grid, where teclar looks at it to decide what Delete does.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}
}

TlstBase::TlstBase(QWidget *parent, TConexao &conexao, TEditQuery *mestre, const QString &nomeForm, const QString &grupo)
    : QWidget(parent), m_con(conexao), m_mestre(mestre), m_nomeForm(nomeForm)
{
    setWindowFlag(Qt::FramelessWindowHint);
    setFont(QFont(QStringLiteral("Tahoma"), -1));
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSectionsMovable(true);
    m_grid->setSortingEnabled(false);
    // The model comes before the signal connections below, because setModel gives the view a new
    // selection model and a connection to the former one would be lost.
    m_model = new TEditQueryModel(mestre, this);
    m_grid->setModel(m_model);
    m_print = botao(this, "BtnPrint", QStringLiteral("Imprimir"), QStringLiteral("Imprimir"));
    m_localizar = botao(this, "BtnLocalizar", QStringLiteral("Buscar"), QStringLiteral("Localizar"));
    m_add = botao(this, "BtnAdd", QStringLiteral("Adicionar"), QStringLiteral("Adicionar um Registro"));
    m_delete = botao(this, "BtnDelete", QStringLiteral("Apagar"), QStringLiteral("Apagar um Registro"));
    m_edit = botao(this, "BtnEdit", QStringLiteral("Editar"), QStringLiteral("Editar um Registro"));
    m_ok = botao(this, "BtnOk", QStringLiteral("Sair"), QStringLiteral("Sair da lista"));
    m_localizar->hide();
    auto *barra = new QHBoxLayout;
    barra->setObjectName(QStringLiteral("lcBotoes"));
    for (QPushButton *b : {m_print, m_localizar, m_add, m_delete, m_edit, m_ok}) barra->addWidget(b);
    barra->addStretch();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_grid, 1);
    lay->addLayout(barra);

    // Each click runs its handler inside the error guard, so an exception is reported there and
    // does not travel into Qt's event loop.
    auto ligar = [this](QPushButton *b, void (TlstBase::*h)()) {
        connect(b, &QPushButton::clicked, this, [this, h] { ErrorReport::guard([this, h] { (this->*h)(); }); });
    };
    ligar(m_print, &TlstBase::BtnPrintClick);
    ligar(m_localizar, &TlstBase::BtnLocalizarClick);
    ligar(m_add, &TlstBase::BtnAddClick);
    ligar(m_delete, &TlstBase::BtnDeleteClick);
    ligar(m_edit, &TlstBase::BtnEditClick);
    ligar(m_ok, &TlstBase::BtnOkClick);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this] { ErrorReport::guard([this] { BtnEditClick(); }); });
    // Grid to dataset: rows count from 0 and records from 1, so row 4 is record 5. The dataset
    // moves only while browsing, so a change of row does not leave a record under edit.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &cur) {
        if (m_mestre && m_mestre->Active() && cur.isValid() && m_mestre->State() == TDataSetState::dsBrowse)
            m_mestre->SetRecNo(cur.row() + 1);
    });
    if (mestre)
        connect(mestre, &TEditQuery::scrolled, this, [this] {
            // Dataset to grid, keeping the column; with no current cell its column is -1, raised
            // to 0. Setting a row that is already current emits no row change, so the two
            // connections do not chase each other.
            if (m_mestre && m_mestre->RecNo() > 0)
                m_grid->setCurrentIndex(m_model->index(m_mestre->RecNo() - 1, std::max(0, m_grid->currentIndex().column())));
        });

    // Must exist before AplicarDireitos, which uses it without a check.
    m_uc = std::make_unique<TUCControls>(this, grupo, nomeForm);
    AplicarDireitos();
    // Keys are seen before the focused control (the window previews the keyboard).
    qApp->installEventFilter(this);
    // Ctrl+Tab and Ctrl+Shift+Tab do not switch child windows here: the filter swallows them.
}

// Taken off first, so that no key reaches the filter while the window is being destroyed.
TlstBase::~TlstBase() { qApp->removeEventFilter(this); }

// The search button is visible only while there is a function to call; an empty one hides it
// again.
void TlstBase::SetBuscar(std::function<void()> buscar)
{
    m_buscar = std::move(buscar);
    m_localizar->setVisible(bool(m_buscar));
}

void TlstBase::AplicarDireitos() { m_uc->Aplicar(lists::Acesso()); }

// Double clicks and shortcut keys do not pass through the button, so its state is checked here: a
// disabled or hidden button blocks them as well. It also ensures that the dataset exists before a
// handler uses it. isHidden asks about the button itself, not about whether the window is on
// screen.
bool TlstBase::guarda(QPushButton *b) const
{
    return m_mestre && b && b->isEnabled() && !b->isHidden();
}

void TlstBase::ChamaFicha()
{
    comNome("TlstBase.ChamaFicha", [this] { TMDI::instance().CriaForm(m_ficha); });
}

void TlstBase::BtnAddClick()
{
    comNome("TlstBase.BtnAddClick", [this] {
        if (!guarda(m_add)) {
            MsgBox(QStringLiteral("Não é possivel inserir registros"), QStringLiteral("Erro"), 16);
            return;
        }
        // Adding opens a closed dataset, unlike editing, which needs a record already there.
        // Append comes before the form, so the form opens on the new record.
        if (!m_mestre->Active()) m_mestre->Open();
        m_mestre->Append();
        ChamaFicha();
    });
}

void TlstBase::BtnEditClick()
{
    comNome("TlstBase.BtnEditClick", [this] {
        if (!guarda(m_edit)) {
            MsgBox(QStringLiteral("Não é possivel editar registros"), QStringLiteral("Erro"), 16);
            return;
        }
        if (!m_mestre->Active() || m_mestre->IsEmpty()) {
            MsgBox(QStringLiteral("Não existe registro para exibir."), QStringLiteral("Erro"), 16);
            return;
        }
        m_mestre->Edit();
        ChamaFicha();
    });
}

void TlstBase::BtnDeleteClick()
{
    comNome("TlstBase.BtnDeleteClick", [this] {
        if (!guarda(m_delete)) {
            MsgBox(QStringLiteral("Não é possivel Apagar registros"), QStringLiteral("Erro"), 16);
            return;
        }
        // A false from ApagarRegistro ends here without a commit; after a true one the deletion
        // counts only if the commit succeeds.
        if (!ApagarRegistro(*m_mestre) || m_con.Commit()) return;
        // Nothing was deleted: the list shows the row again.
        const QString texto = m_con.lastErrorText();
        m_con.Rollback();
        m_mestre->Refresh();
        throw EMavoError(QStringLiteral("Registro não apagado.\r") + texto);
    });
}

void TlstBase::BtnOkClick()
{
    comNome("TlstBase.BtnOkClick", [this] {
        if (!guarda(m_ok)) return;
        close();
    });
}

void TlstBase::BtnPrintClick()
{
    // The report is a temporary holding its own copy of the rows, and it lives until Preview
    // returns.
    TGridReport::Preview(TGridReport(*m_grid, windowTitle()));
}

void TlstBase::BtnLocalizarClick()
{
    // F3 arrives here even while the button is hidden, so the function is checked again.
    if (m_buscar) m_buscar();
}

void TlstBase::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_layoutAplicado) return;
    // Set before the work, so a failure is reported once and not repeated at each showing.
    m_layoutAplicado = true;
    ErrorReport::guard([this] {
        AoMostrar();
        m_grid->horizontalHeader()->reset();
        // Starting widths are 8 pixels per display character with a floor of 40: a width of 3
        // gives 40, one of 30 gives 240. The operator's saved layout is loaded afterwards so that
        // it prevails.
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (TEditField *f = m_model->fieldAt(c)) m_grid->setColumnWidth(c, std::max(40, f->DisplayWidth * 8));
        const TReturnBoolean r = LoadConfigForm(idOperadorLogado(), m_nomeForm, m_grid, m_con);
        if (r.HasError) MsgBox(r.Mensage, windowTitle(), 16);
    });
}

bool TlstBase::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate && parentWidget()) parentWidget()->setWindowState(Qt::WindowMaximized);
    return QWidget::event(e);
}

// Returns true when the key is consumed. Ctrl+Tab is consumed without doing anything, other Ctrl
// or Alt combinations pass on, and a focused memo keeps its keys, so Delete and Escape there do
// not act on the list.
bool TlstBase::teclar(int key, Qt::KeyboardModifiers mods)
{
    if ((mods & Qt::ControlModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) return true;
    if (mods & (Qt::ControlModifier | Qt::AltModifier)) return false;
    QWidget *foco = QApplication::focusWidget();
    if (qobject_cast<TDBMemoEx *>(foco)) return false;
    switch (key) {
    case Qt::Key_Insert: BtnAddClick(); return true;
    case Qt::Key_F2: BtnEditClick(); return true;
    case Qt::Key_Delete:
        // Only from the program's own grid; the platform grid of a list keeps Del inert.
        if (qobject_cast<TDBGridEx *>(foco)) BtnDeleteClick();
        return true;
    case Qt::Key_F3: BtnLocalizarClick(); return true;
    case Qt::Key_Escape: BtnOkClick(); return true;
    default: return false;
    }
}

bool TlstBase::eventFilter(QObject *o, QEvent *e)
{
    // The filter sits on the application and sees the events of every object, so it narrows them
    // to key presses for this window or its children, in the same top-level window. m_fechado
    // stops shortcuts once closing has begun.
    if (e->type() == QEvent::KeyPress && !m_fechado) {
        auto *w = qobject_cast<QWidget *>(o);
        if (w && (w == this || isAncestorOf(w)) && w->window() == window() && w->isVisible()) {
            auto *k = static_cast<QKeyEvent *>(e);
            bool tratado = false;
            const bool ok = ErrorReport::guard([&] {
                comNome("TlstBase.FormKeyDown", [&] { tratado = teclar(k->key(), k->modifiers()); });
            });
            // A key whose handler failed is consumed too, so it does not go on to the focused
            // control after the error is shown.
            return tratado || !ok;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TlstBase::closeEvent(QCloseEvent *e)
{
    if (m_fechado) {
        QWidget::closeEvent(e);
        return;
    }
    // Raised before anything else, so a second close event arriving during the message or the
    // removal does not save the layout again.
    m_fechado = true;
    try {
        const TReturnBoolean r = SaveConfigForm(idOperadorLogado(), m_nomeForm, m_grid, m_con);
        if (r.HasError) {
            // A failed save is undone and reported, but the window still closes; only the layout
            // changes are lost.
            m_con.Rollback();
            MsgBox(r.Mensage, windowTitle(), 16);
        } else {
            m_con.Commit();
        }
        if (m_mestre) SQLRemoveWhereAndOrder(*m_mestre);
    } catch (const std::exception &ex) {
        // The platform's complaints about a dataset that is not open do not keep the window.
        if (!textoDe(ex).toUpper().contains(QLatin1String("CLOSE"))) ErrorReport::show(std::current_exception());
    }
    // Reached also after an exception above, so neither a failed save nor a dataset error keeps
    // the window open.
    QWidget::closeEvent(e);
    TMDI::instance().ApagaForm(this);
}
