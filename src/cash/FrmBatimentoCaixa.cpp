/*
 * Collects the amount counted for each payment type and, outside the summary mode, a reason for
 * each row that differs from the system value. Rows enter through Append, the delegate's editors
 * write into the model through setData, and dataChanged carries the stored text back to the amount
 * editors that stay open. The flags bInformacoes and bConferencia hold the current step: showEvent
 * starts the count, and Salvar moves it to the check or accepts the window. Enter in an editor, in
 * the grid or in the window ends in Proximo, which becomes Salvar on the last row. The rows must
 * be appended before the window is shown.
 */
#include "cash/FrmBatimentoCaixa.h"
#include "cash/CaixaFormatos.h"
#include "core/Conversion.h"
#include "core/Mensagens.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
const QColor kSomenteLeitura(0xD7, 0xE4, 0xF2);

// Editors that end with Enter hand the key on to the window, so it walks the rows.
class TBatimentoDelegate : public QStyledItemDelegate {
public:
    // The window is both the parent, which owns the delegate, and the target of the Enter key.
    TBatimentoDelegate(TfrmBatimentoCaixa *frm) : QStyledItemDelegate(frm), m_frm(frm) {}
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &o, const QModelIndex &i) const override
    {
        QWidget *w = QStyledItemDelegate::createEditor(parent, o, i);
        if (auto *ed = qobject_cast<QLineEdit *>(w))
            if (i.column() == TBatimentoModel::colMotivo) ed->setMaxLength(TBatimentoModel::kMotivoMax);
        return w;
    }
    // Setting the text also clears the line edit's modified mark. The dataChanged handler of the
    // window relies on that mark to tell an untouched editor from one being typed into.
    void setEditorData(QWidget *editor, const QModelIndex &i) const override
    {
        if (auto *ed = qobject_cast<QLineEdit *>(editor)) ed->setText(i.data(Qt::EditRole).toString());
        else QStyledItemDelegate::setEditorData(editor, i);
    }
    // The text goes over as typed; TBatimentoModel::setData decides whether it is an amount and
    // may refuse it.
    void setModelData(QWidget *editor, QAbstractItemModel *m, const QModelIndex &i) const override
    {
        if (auto *ed = qobject_cast<QLineEdit *>(editor)) m->setData(i, ed->text(), Qt::EditRole);
        else QStyledItemDelegate::setModelData(editor, m, i);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(e)->key();
            if (k == Qt::Key_Return || k == Qt::Key_Enter) {
                auto *w = qobject_cast<QWidget *>(o);
                // Committed before the move: on the last row the move ends in Salvar, which reads
                // the records.
                emit commitData(w);
                emit closeEditor(w, QAbstractItemDelegate::NoHint);   // a row's amount editor stays open
                m_frm->ProximoDe(w);
                // The key stops here. If it went on, the window's own keyPressEvent could take the
                // same Enter and advance a second row.
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }
private:
    TfrmBatimentoCaixa *m_frm;
};
}

// Cuts the code to 2 characters and the description to 20, so "123" is kept as "12". The new row
// starts with no counted amount, which is not the same as a counted zero: Salvar sends the cashier
// back to it until something is entered.
void TBatimentoModel::Append(const QString &cod, const QString &descricao, const Currency &valorSistema)
{
    beginInsertRows({}, int(m_linhas.size()), int(m_linhas.size()));
    TBatimentoLinha l;
    l.codTipopg = cod.left(2);
    l.descricao = descricao.left(20);
    l.ValorSistema = valorSistema;
    m_linhas << l;
    endInsertRows();
}

// Turns the red colouring on or off. The whole table is announced as changed because the colour
// applies to entire rows; with no rows there is no last index to announce, hence the guard.
void TBatimentoModel::SetConferencia(bool on)
{
    m_conferencia = on;
    if (!m_linhas.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

// Locks or frees the counted amounts. flags() then stops offering the column for editing and
// data() gives it the read-only background, so the views must be told even though no value
// changed.
void TBatimentoModel::SetValorBloqueado(bool on)
{
    m_valorBloqueado = on;
    if (!m_linhas.isEmpty()) emit dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

QVariant TBatimentoModel::data(const QModelIndex &i, int role) const
{
    if (!i.isValid() || i.row() >= m_linhas.size()) return {};
    const TBatimentoLinha &l = m_linhas[i.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (i.column()) {
        case colCodTipopg: return l.codTipopg;
        case colDescricao: return l.descricao;
        case colValorSistema: return role == Qt::EditRole ? QVariant(l.ValorSistema.toDouble()) : QVariant(CaixaFormatos::N(l.ValorSistema));
        // The same text serves for display and for editing, and a row without a count shows blank
        // instead of a zero.
        case colValorInformado:
            if (!l.informado) return QString();
            return CaixaFormatos::N(l.ValorInformado);
        case colMotivo: return l.motivo;
        case colBatimento: return l.batimento();
        }
    }
    // Marks the whole row, and only during the check: red during the count would tell the cashier
    // which amounts are off. With a system value of 100 and a count of 90, batimento() is 1 and
    // the row turns red; writing a reason does not clear it.
    if (role == Qt::ForegroundRole && m_conferencia && l.batimento() != 0) return QColor(Qt::red);
    if (role == Qt::BackgroundRole) {
        if (i.column() == colCodTipopg || i.column() == colDescricao ||
            (i.column() == colValorInformado && m_valorBloqueado))
            return kSomenteLeitura;
    }
    if (role == Qt::TextAlignmentRole && i.column() == colValorInformado)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// Accepts only the counted amount and the reason. Blank text takes the count back, so the row is
// again unanswered, while a typed zero counts as an answer. Negative amounts and text that does
// not parse return false with no signal, leaving the record as it was.
bool TBatimentoModel::setData(const QModelIndex &i, const QVariant &v, int role)
{
    if (role != Qt::EditRole || !i.isValid() || i.row() >= m_linhas.size()) return false;
    TBatimentoLinha &l = m_linhas[i.row()];
    if (i.column() == colValorInformado) {
        const QString t = v.toString().trimmed();
        if (t.isEmpty()) {
            l.informado = false;
            l.ValorInformado = Currency();
        } else {
            Currency c;
            // Not an amount: the cell keeps what it had.
            if (!TryTextToCurrency(t, c) || c < Currency()) return false;
            l.informado = true;
            l.ValorInformado = c;
        }
    } else if (i.column() == colMotivo) {
        // Cut here as well as in the editor, since a caller can reach setData without one: 90
        // characters become 83.
        l.motivo = v.toString().left(kMotivoMax);
    } else {
        return false;
    }
    // The whole row is announced because the amount also decides the difference kind and the row's
    // colour.
    emit dataChanged(index(i.row(), 0), index(i.row(), colCount - 1));
    return true;
}

Qt::ItemFlags TBatimentoModel::flags(const QModelIndex &i) const
{
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (i.column() == colMotivo || (i.column() == colValorInformado && !m_valorBloqueado)) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TBatimentoModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, o, role);
    switch (section) {
    case colCodTipopg: return QStringLiteral("Cód. PG");
    case colDescricao: return QStringLiteral("Forma PG.");
    case colValorSistema: return QStringLiteral("Valor Sistema");
    case colValorInformado: return QStringLiteral("Valor Caixa");
    case colMotivo: return QStringLiteral("Motivo");
    }
    return {};
}

void TBatimentoGrid::ConfirmarEdicao()
{
    // The focused editor: a cell being edited, or a row's amount editor, which stays open.
    QWidget *ed = QApplication::focusWidget();
    // Only an editor sitting directly on this grid's viewport qualifies. With the focus on a
    // button or in another window there is nothing to hand over.
    if (!ed || ed->parentWidget() != viewport()) return;
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
}

void TBatimentoGrid::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    // With 5 rows this is true on row 4. In an empty model the missing current row, -1, equals 0 -
    // 1, so Tab and Down are swallowed there too.
    const bool ultima = model() && currentIndex().row() == model()->rowCount() - 1;
    // No record is ever appended or deleted from the keyboard.
    if (k == Qt::Key_Insert || k == Qt::Key_Delete || (ultima && (k == Qt::Key_Tab || k == Qt::Key_Down))) {
        e->accept();
        return;
    }
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        // Accepted so that the key does not rise to the window, whose keyPressEvent would call
        // Proximo a second time.
        e->accept();
        emit enterPressionado();
        return;
    }
    QTableView::keyPressEvent(e);
}

// The window flags ask for a title bar without a close button, so the cashier leaves through the
// two buttons, Esc or Enter on the last row.
TfrmBatimentoCaixa::TfrmBatimentoCaixa(bool resumido, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), bResumido(resumido)
{
    setObjectName(QStringLiteral("frmBatimentoCaixa"));
    setWindowTitle(QStringLiteral("Batimento do Caixa"));
    model = new TBatimentoModel(this);
    grid = new TBatimentoGrid(this);
    grid->setObjectName(QStringLiteral("dbgBatimento"));
    grid->setModel(model);
    grid->setItemDelegate(new TBatimentoDelegate(this));
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Hidden for good: the check shows which rows differ, not the value the system expected.
    grid->setColumnHidden(TBatimentoModel::colValorSistema, true);
    grid->setColumnHidden(TBatimentoModel::colBatimento, true);
    grid->setColumnWidth(TBatimentoModel::colValorInformado, 100);
    grid->setColumnWidth(TBatimentoModel::colMotivo, 300);
    // The amount editors stay open: each shows what its row holds, unless the cashier is typing
    // into it.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &de, const QModelIndex &ate) {
        for (int r = de.row(); r <= ate.row(); ++r) {
            const QModelIndex i = model->index(r, TBatimentoModel::colValorInformado);
            auto *ed = qobject_cast<QLineEdit *>(grid->indexWidget(i));
            if (ed && !(ed->hasFocus() && ed->isModified())) grid->itemDelegateForIndex(i)->setEditorData(ed, i);
        }
    });
    grid->verticalHeader()->hide();
    // Code, description, counted value, reason.
    grid->horizontalHeader()->moveSection(TBatimentoModel::colMotivo, TBatimentoModel::colValorInformado + 1);
    connect(grid, &TBatimentoGrid::enterPressionado, this, &TfrmBatimentoCaixa::Proximo);

    btnSalvar = new QPushButton(QStringLiteral("Salvar"), this);
    btnSalvar->setObjectName(QStringLiteral("btnSalvar"));
    btnSalvar->setToolTip(QStringLiteral("Salvar e Sair"));
    // An auto-default button that has the focus takes Enter as a click. With this off, the key
    // goes up to the window and walks the rows.
    btnSalvar->setAutoDefault(false);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setToolTip(QStringLiteral("Cancelar e Sair"));
    btnCancelar->setAutoDefault(false);
    connect(btnSalvar, &QPushButton::clicked, this, &TfrmBatimentoCaixa::Salvar);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(btnSalvar);
    barra->addWidget(btnCancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(grid);
    lay->addLayout(barra);
    resize(560, 320);
}

void TfrmBatimentoCaixa::irPara(int row, int col)
{
    // The cell's editor opens as it becomes current (every edit trigger is on) and takes the
    // focus: the grid is focused first, so it does not take the focus back and leave the digits
    // typed at once to a grid that is already editing (lost until F2). A row's amount editor is
    // open already: it takes the focus with its text selected, so the digits replace it.
    grid->setFocus();
    const QModelIndex i = model->index(row, col);
    grid->setCurrentIndex(i);
    if (auto *ed = qobject_cast<QLineEdit *>(grid->indexWidget(i))) {
        ed->setFocus();
        ed->selectAll();
    }
}

void TfrmBatimentoCaixa::editoresDoValor(bool abertos)
{
    for (int r = 0; r < model->rowCount(); ++r) {
        const QModelIndex i = model->index(r, TBatimentoModel::colValorInformado);
        if (abertos) grid->openPersistentEditor(i);
        else grid->closePersistentEditor(i);
    }
}

void TfrmBatimentoCaixa::ajustarLargura()
{
    // Every column in view, the reasons' too, which show at the check step.
    grid->resizeColumnToContents(TBatimentoModel::colCodTipopg);
    grid->resizeColumnToContents(TBatimentoModel::colDescricao);
    int colunas = 0;
    for (int c : {TBatimentoModel::colCodTipopg, TBatimentoModel::colDescricao, TBatimentoModel::colValorInformado, TBatimentoModel::colMotivo})
        colunas += grid->columnWidth(c);
    const QMargins m = layout()->contentsMargins();
    // Room for the scroll bar is counted even while it is not shown, so that it does not cover a
    // column when it appears.
    const int largura = colunas + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width() + m.left() + m.right();
    // The window only grows: at 560 wide, a need of 500 changes nothing and a need of 610 widens
    // it to 610.
    if (largura > width()) resize(largura, height());
}

void TfrmBatimentoCaixa::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    grid->setColumnHidden(TBatimentoModel::colMotivo, true);
    bInformacoes = true;
    bConferencia = false;
    ajustarLargura();
    // Centred after the width is settled, since a later resize would leave the window off centre.
    WindowPlacement::centreOnMainWindow(this);
    // Opens an editor for each row present now; a row appended afterwards would not get one.
    editoresDoValor(true);
    if (model->rowCount() > 0) irPara(0, TBatimentoModel::colValorInformado);
}

void TfrmBatimentoCaixa::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    // Enter walks the rows; it never closes the window by itself.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        Proximo();
        return;
    }
    // Other keys keep the dialog's handling, so Esc still rejects.
    QDialog::keyPressEvent(e);
}

void TfrmBatimentoCaixa::ProximoDe(QWidget *editor)
{
    // The row whose editor took the Enter, wherever the cashier clicked last.
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < TBatimentoModel::colCount; ++c)
            if (grid->indexWidget(model->index(r, c)) == editor) grid->setCurrentIndex(model->index(r, c));
    Proximo();
}

// Keeps the column while going down. With 3 rows, Enter on row 0 goes to 1, on 1 to 2, and on 2 it
// saves. Without a current cell it counts from row 0, and with no rows it saves at once.
void TfrmBatimentoCaixa::Proximo()
{
    const QModelIndex atual = grid->currentIndex();
    const int row = atual.isValid() ? atual.row() : 0;
    if (row < model->rowCount() - 1) irPara(row + 1, atual.isValid() ? atual.column() : TBatimentoModel::colValorInformado);
    else Salvar();
}

// Runs once in the summary mode and at least twice otherwise: the first pass that finds all
// amounts opens the check, a later one accepts. The first row that fails gets the focus and ends
// the pass, so rows are put right one at a time from the top.
void TfrmBatimentoCaixa::Salvar()
{
    // A pending edit counts: an open editor hands its text to the record first.
    grid->ConfirmarEdicao();
    const QList<TBatimentoLinha> &ls = model->Linhas();
    for (int r = 0; r < ls.size(); ++r) {
        if (bInformacoes && !ls[r].informado) {
            irPara(r, TBatimentoModel::colValorInformado);
            return;
        }
        // With 50 in the system and 45 counted, batimento() is 1 and a reason is required; one
        // made only of spaces does not count.
        if (bConferencia && ls[r].batimento() != 0 && ls[r].motivo.trimmed().isEmpty()) {
            irPara(r, TBatimentoModel::colMotivo);
            MsgBox(QStringLiteral("Informe o motivo da diferença do valor no caixa."), QStringLiteral("Batimento do Caixa"), 16);
            return;
        }
    }
    // The open editors are closed before the lock. The lock works through flags(), which is asked
    // when an edit starts, so an editor left open would still take typing.
    editoresDoValor(false);
    grid->setColumnHidden(TBatimentoModel::colMotivo, false);
    model->SetValorBloqueado(true);
    if (bInformacoes) {
        bInformacoes = false;
        // The check opens even when no row differs; the next Salvar then accepts straight away.
        if (!bResumido) {
            bConferencia = true;
            model->SetConferencia(true);
            if (model->rowCount() > 0) irPara(0, TBatimentoModel::colMotivo);
            return;
        }
        accept();
        return;
    }
    bConferencia = false;
    accept();
}
