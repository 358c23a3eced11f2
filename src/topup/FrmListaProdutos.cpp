/*
 * Presents the plans of one operator and passes the chosen one to the sale dialog. SetOperadora
 * has to run first: it copies the plans, fills the list in the same order and selects the first
 * one, so a list row is also an index into the copied vector. SelecionarProduto then refreshes the
 * detail fields and presets the model combo. btnVenderClick takes the plan and the combo index
 * from there and opens the sale dialog, provided none is open already.
 */
#include "topup/FrmListaProdutos.h"

#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "topup/FrmVendaRecarga.h"
#include "ui/MDI.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace topup {

namespace {
// A row of the details column: its label and a read-only, disabled field (or the given control).
QWidget *linha(QWidget *pai, const char *nome, const QString &rotulo, QWidget *campo)
{
    auto *p = new QWidget(pai);
    p->setObjectName(QString::fromLatin1(nome));
    auto *l = new QHBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    auto *r = new QLabel(rotulo, p);
    r->setMinimumWidth(110);
    l->addWidget(r);
    // The control arrives without a parent and the row takes ownership here, so hiding or
    // destroying the row does the same to its field.
    campo->setParent(p);
    l->addWidget(campo, 1);
    return p;
}

// Returns a field with no parent; it has no owner until linha adopts it.
QLineEdit *campo(const char *nome)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(nome));
    e->setReadOnly(true);
    e->setEnabled(false);
    return e;
}
}

// The panels are missing from the initialiser list because linha builds them around fields that
// must exist first; they are assigned in the body, before SetOperadora can hide them.
TfrmListaProdutos::TfrmListaProdutos(QWidget *parent)
    : TJanelaRecarga(parent), lblOperadora(new QLabel(this)), listBoxProdutos(new QListWidget(this)), editValidade(campo("editValidade")),
      editValorMin(campo("editValorMin")), editValorMax(campo("editValorMax")), editValorInc(campo("editValorInc")),
      cbModeloRecarga(new QComboBox), btnCancelar(new QPushButton(QStringLiteral("Cancelar"), this)),
      btnVender(new QPushButton(QStringLiteral("Vender"), this))
{
    setWindowTitle(QStringLiteral("Planos por Operadora"));
    setMinimumSize(496, 462);
    lblOperadora->setObjectName(QStringLiteral("lblOperadora"));
    listBoxProdutos->setObjectName(QStringLiteral("listBoxProdutos"));
    cbModeloRecarga->setObjectName(QStringLiteral("cbModeloRecarga"));
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnVender->setObjectName(QStringLiteral("btnVender"));
    // In a dialog an auto-default button takes Enter when it has the focus; with it off,
    // FormKeyDown alone decides what Enter does.
    for (QPushButton *b : {btnCancelar, btnVender}) b->setAutoDefault(false);
    // The item index is the ordinal of the chosen model.
    cbModeloRecarga->addItems({RecargaUtil::TModeloRecargaToString(TModeloRecarga::mrOnline),
                               RecargaUtil::TModeloRecargaToString(TModeloRecarga::mrPIN)});

    panelValidade = linha(this, "panelValidade", QStringLiteral("Validade:"), editValidade);
    panelValorMinimo = linha(this, "panelValorMinimo", QStringLiteral("Valor Mínimo:"), editValorMin);
    panelValorMaximo = linha(this, "panelValorMaximo", QStringLiteral("Valor Máximo:"), editValorMax);
    panelValorInc = linha(this, "panelValorInc", QStringLiteral("Valor Incremento:"), editValorInc);
    panelModeloRecarga = linha(this, "panelModeloRecarga", QStringLiteral("Modelo Recarga:"), cbModeloRecarga);

    connect(listBoxProdutos, &QListWidget::itemClicked, this, ErrorReport::guarded([this] { listBoxProdutosClick(); }));
    connect(listBoxProdutos, &QListWidget::itemDoubleClicked, this, ErrorReport::guarded([this] { listBoxProdutosDblClick(); }));
    connect(btnVender, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnVenderClick(); }));
    connect(btnCancelar, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnCancelarClick(); }));

    auto *topo = new QHBoxLayout;
    topo->addWidget(new QLabel(QStringLiteral("Operadora:"), this));
    topo->addWidget(lblOperadora, 1);
    auto *lista = new QVBoxLayout;
    lista->addWidget(new QLabel(QStringLiteral("Planos:"), this));
    lista->addWidget(listBoxProdutos, 1);
    auto *detalhes = new QVBoxLayout;
    for (QWidget *p : {panelValidade, panelValorMinimo, panelValorMaximo, panelValorInc, panelModeloRecarga}) detalhes->addWidget(p);
    detalhes->addStretch();
    auto *corpo = new QHBoxLayout;
    corpo->addLayout(lista, 1);
    corpo->addLayout(detalhes, 1);
    auto *barra = new QHBoxLayout;
    barra->addWidget(btnCancelar);
    barra->addStretch();
    barra->addWidget(btnVender);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(topo);
    raiz->addLayout(corpo, 1);
    raiz->addLayout(barra);
    previsaoTeclas();
}

// Can be called again for another operator: the old plans, rows and selection go first. An
// operator without plans leaves nothing selected, and btnVenderClick then asks for a plan.
void TfrmListaProdutos::SetOperadora(const TRVOperadora &operadora)
{
    m_operadora = operadora.Nome;
    lblOperadora->setText(operadora.Nome);
    m_produtos.clear();
    m_selecionado = -1;
    listBoxProdutos->clear();
    for (const auto &p : operadora.Produtos) {
        // Vector and list grow in step; sorting or filtering only one of them would make a row
        // show one plan and sell another.
        m_produtos.push_back(*p);
        listBoxProdutos->addItem(p->Nome);
    }
    // The validity row stays visible; the other four depend on the plan and are shown again by
    // SelecionarProduto.
    for (QWidget *p : {panelValorMinimo, panelValorMaximo, panelValorInc, panelModeloRecarga}) p->setVisible(false);
    if (!m_produtos.empty()) SelecionarProduto(0);
}

// The pointer refers into m_produtos, so it is valid only until the next SetOperadora. Null means
// no selection, which the -1 start value gives.
const TRVProduto *TfrmListaProdutos::ProdutoSelecionado() const
{
    return m_selecionado >= 0 && m_selecionado < int(m_produtos.size()) ? &m_produtos[m_selecionado] : nullptr;
}

// Does not check indice: callers pass 0 with a non-empty list, or a row already tested against the
// list's bounds.
void TfrmListaProdutos::SelecionarProduto(int indice)
{
    // Moving the row in code emits no itemClicked, so this does not re-enter through
    // listBoxProdutosClick.
    listBoxProdutos->setCurrentRow(indice);
    m_selecionado = indice;
    const TRVProduto &p = m_produtos[indice];
    editValorMin->setText(RecargaUtil::CurrencyToString(p.ValorMinimo));
    editValorMax->setText(RecargaUtil::CurrencyToString(p.ValorMaximo));
    editValorInc->setText(RecargaUtil::CurrencyToString(p.ValorIncremento));
    editValidade->setText(QString::number(p.Validade) + QStringLiteral(" DIAS"));
    for (QWidget *w : {panelValorMinimo, panelValorMaximo, panelValorInc}) w->setVisible(p.PrecoVariavel);
    if (p.ModeloRecarga == TModeloRecarga::mrAmbos) {
        panelModeloRecarga->setVisible(true);
        // With both models accepted the combo starts empty, and btnVenderClick refuses to go on
        // until the operator picks one.
        cbModeloRecarga->setCurrentIndex(-1);
    } else {
        panelModeloRecarga->setVisible(false);
        // The combo is hidden here but its index still matters, since btnVenderClick reads the
        // model from it: 0 for online, 1 for PIN.
        cbModeloRecarga->setCurrentIndex(p.ModeloRecarga == TModeloRecarga::mrOnline ? 0 : 1);
    }
}

void TfrmListaProdutos::listBoxProdutosClick()
{
    if (const int i = listBoxProdutos->currentRow(); i >= 0) SelecionarProduto(i);
}

void TfrmListaProdutos::listBoxProdutosDblClick()
{
    listBoxProdutosClick();
    btnVenderClick();
}

void TfrmListaProdutos::btnVenderClick()
{
    // Null covers both an empty list and a list without a current row.
    const TRVProduto *p = listBoxProdutos->currentRow() >= 0 ? ProdutoSelecionado() : nullptr;
    if (!p) {
        ShowMessage(QStringLiteral("Selecione um plano para vender!"));
        return;
    }
    if (p->ModeloRecarga == TModeloRecarga::mrAmbos && cbModeloRecarga->currentIndex() < 0) {
        ShowMessage(QStringLiteral("Esse plano aceita vendas PIN e ONLINE.\r\nSelecione um dos dois modelos para essa venda."));
        return;
    }
    // The sale dialog can have this window removed through liberarListaProdutos, so the plan,
    // model and operator are copied to locals and no member is read once the dialog is being
    // opened.
    const TRVProduto produto = *p;
    const TModeloRecarga modelo = static_cast<TModeloRecarga>(cbModeloRecarga->currentIndex());
    const QString operadora = m_operadora;
    // One sale at a time: with a sale dialog open nothing more happens.
    if (TMDI::instance().FindForm(QStringLiteral("TfrmVendaRecarga"))) return;
    // The setters must precede Execute, which throws without a product and builds its request from
    // the model. The lambda holds references to locals, so it has to run before AbrirForm returns.
    TMDI::instance().AbrirForm(QStringLiteral("TfrmVendaRecarga"), [&](QWidget *w) {
        auto *venda = qobject_cast<TfrmVendaRecarga *>(w);
        if (!venda) return;
        venda->SetProduto(produto);
        venda->SetOperadora(operadora);
        venda->SetModeloRecarga(modelo);
        venda->Execute();
    });
}

void TfrmListaProdutos::btnCancelarClick() { close(); }

// Returning true marks the key as handled; false leaves it to the focused control.
bool TfrmListaProdutos::FormKeyDown(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnVender->click();
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        if (listBoxProdutos->hasFocus()) return false;
        // The list does not wrap. With no current row (-1), Down gives 0 and selects the first
        // plan, while Up gives -2 and is ignored.
        const int i = listBoxProdutos->currentRow() + (e->key() == Qt::Key_Up ? -1 : 1);
        if (i >= 0 && i < listBoxProdutos->count()) SelecionarProduto(i);
        return true;
    }
    default: return false;
    }
}

}
