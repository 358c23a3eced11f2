/*
 * Runs the window that lists open delivery sales and moves them through approval, dispatch and
 * closing. CarregarDeliverys reads sales and items into memory, aplicarFiltro picks the rows of
 * the chosen tab, and a change of current row makes cdsDeliverysAfterScroll fill the details, the
 * items and the set of visible buttons. The buttons work on a copy of the current row, write the
 * new status, report it to the web platform and reload. Closing a delivery writes nothing here: it
 * passes the sale to the counter-sale window. The list model keeps a pointer to the window's
 * vector, so a reload has to be followed by a new filter.
 */
#include "delivery/FrmDeliveryWeb.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "core/UserInteraction.h"
#include "delivery/DeliveryManipulator.h"
#include "delivery/FrmEntregaDelivery.h"
#include "sale/CalculoAcrescimoDesconto.h"
#include "sale/Venda.h"
#include "sale/VendaBalcaoForm.h"
#include "ui/MDI.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>
#include <cstdlib>

namespace delivery {

namespace {

// These are the Win32 MessageBox flags; 36 is 4 (yes and no buttons) plus 32 (question icon).
constexpr int MB_ICONERROR = 16, MB_YESNO_QUESTION = 36, MB_ICONINFORMATION = 64;
// Pixels. Used both as the fixed row height of the items table and as the divisor that counts how
// many rows fit.
constexpr int kAlturaItem = 49;
// The title without counters. CarregarDeliverys appends the counts to it, and errors reported by
// the platform use it bare.
const QString kCaption = QStringLiteral("Delivery Web");

// Qt keeps override cursors on a stack, so each set needs one restore. Tying the pair to a scope
// restores the cursor even when loading throws.
struct TCursorEspera {
    TCursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCursorEspera() { QApplication::restoreOverrideCursor(); }
};

// Gives a null string for SQL NULL, so the code that uses it need not test for NULL.
QString texto(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
// Passes through double on the way to Currency; NULL becomes a default Currency.
Currency valor(const QVariant &v) { return v.isNull() ? Currency() : Currency::fromDouble(v.toDouble()); }
// Two decimals with a decimal comma, with no thousands separator added here: 12.5 gives "12,50".
QString virgula(Currency v) { return v.toString(2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// The open delivery sales; the customer's landline comes from the customer's own record.
const char *kSqlVendas =
    "SELECT v.idVenda, IFNULL(v.idVendedor, -1) AS idVendedor, IFNULL(v.idCliente, -1) AS idCliente,"
    " IFNULL(v.idEntregador, -1) AS idEntregador, IFNULL(v.tpDelivery, -1) AS tpDelivery,"
    " IFNULL(v.tpDeliveryWeb, -1) AS tpDeliveryWeb, ADDTIME(v.dtVenda, v.hrVenda) AS dhVenda,"
    " v.razaoSocial, v.cpfCnpj, c.tel, v.cel, v.bairro, v.logradouro, v.numero, v.complemento, v.cep, v.idRota,"
    " r.nome AS Nomerota, IFNULL(r.taxaEntrega, 0) AS taxaEntrega, v.`status` AS situacao, IFNULL(v.vTroco, 0) AS vTroco,"
    " p.razaoSocial AS nomeEntregador, IFNULL(v.obs, '') AS obs, IFNULL(v.correlationId, '') AS correlationId,"
    " IFNULL(v.subTotal, 0) AS subTotal"
    " FROM vendas AS v"
    " LEFT JOIN rotas AS r ON r.idRota = v.idRota"
    " LEFT JOIN pessoas AS p ON p.idPessoa = v.idEntregador"
    " LEFT JOIN pessoas AS c ON c.idPessoa = v.idCliente"
    " WHERE v.`status` IN ('A', 'E', 'P', 'V') AND v.tpDelivery > 0"
    " ORDER BY situacao, v.idVenda";

// The WHERE must select the same sales as kSqlVendas, or rows would come without their items.
// Because it tests columns of `v`, an item without a sale is dropped in spite of the LEFT JOIN.
const char *kSqlItens =
    "SELECT i.idVenda, i.idItem, i.idProduto, i.nome, i.qtde, i.valUn, i.vAcrescimo, i.vDesconto, i.vSubTotal,"
    " i.vTotal, i.obs, i.cancelado"
    " FROM itens_vendas AS i"
    " LEFT JOIN vendas AS v ON v.idVenda = i.idVenda"
    " WHERE v.`status` IN ('A', 'E', 'P', 'V') AND v.tpDelivery > 0"
    " ORDER BY i.idVenda, i.idItem";

}  // namespace

// Joins the opening time with the elapsed hours and minutes. An opening 3725 seconds ago is 62
// whole minutes and ends in "TEMPO: 01:02". Two digits is a minimum width: 100 hours reads
// "100:00".
QString TempoDelivery(const QDateTime &abertura, const QDateTime &agora)
{
    // The absolute value keeps the text free of minus signs when the sale's clock is ahead of this
    // one. Division drops the leftover seconds, so 59 seconds count as 0 minutes.
    const qint64 minutos = std::llabs(abertura.secsTo(agora)) / 60;
    return abertura.toString(QStringLiteral("dd/MM/yyyy hh:mm")) + QStringLiteral(" TEMPO: ") +
           QStringLiteral("%1:%2").arg(minutos / 60, 2, 10, QLatin1Char('0')).arg(minutos % 60, 2, 10, QLatin1Char('0'));
}

// Pads the amount to ten characters so the totals line up, which works only in a fixed-width font:
// "1234,50" gets three spaces in front. A longer amount is not cut; it just widens the line.
QString LinhaTotal(const QString &rotulo, Currency v) { return rotulo + virgula(v).rightJustified(10, QLatin1Char(' ')) + QStringLiteral("  "); }

// ---- Models ----

void TDeliverysModel::setLinhas(const std::vector<TLinhaDelivery> *linhas, std::vector<int> visiveis)
{
    // Both members must change between the begin and end calls, since the visible indices mean
    // nothing without their vector. The reset also makes the view drop its current row, which is
    // why aplicarFiltro chooses one afterwards. The vector is not copied and has to outlive the
    // model.
    beginResetModel();
    m_linhas = linhas;
    m_visiveis = std::move(visiveis);
    endResetModel();
}

// Translates a row on screen into a position in the full list: with visible indices {0, 3}, row 1
// is sale 3. Returns null outside the range. The pointer goes stale when the list is reloaded.
const TLinhaDelivery *TDeliverysModel::linha(int row) const
{
    if (!m_linhas || row < 0 || row >= int(m_visiveis.size())) return nullptr;
    return &(*m_linhas)[size_t(m_visiveis[size_t(row)])];
}

// An invalid index has row -1, so linha() gives null and the answer is an empty variant.
QVariant TDeliverysModel::data(const QModelIndex &index, int role) const
{
    const TLinhaDelivery *l = linha(index.row());
    if (!l) return {};
    // Dispatched sales are painted green. This has to stand before the DisplayRole test, which
    // returns for the other roles.
    if (role == Qt::ForegroundRole && l->Situacao == QLatin1String("E")) return QColor(0, 128, 0);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return l->idVenda;
    case 1: return l->Nome;
    case 2: return virgula(l->Total());
    case 3: return l->Tempo;
    default: return l->cel;
    }
}

QVariant TDeliverysModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order and number must match the column switch in data(), where column 4 is the default
    // case.
    static const char *titulos[] = {"Id. Venda", "Nome", "Total", "Tempo", "Cel"};
    return section >= 0 && section < 5 ? QString::fromUtf8(titulos[section]) : QVariant();
}

// Takes the list by value and moves it in, so this model owns its rows, unlike the sales model.
void TItensDeliveryModel::setItens(std::vector<TLinhaItemDelivery> itens)
{
    beginResetModel();
    m_itens = std::move(itens);
    endResetModel();
}

QVariant TItensDeliveryModel::data(const QModelIndex &index, int role) const
{
    if (index.row() < 0 || index.row() >= rowCount()) return {};
    const TLinhaItemDelivery &i = m_itens[size_t(index.row())];
    // Cancelled items stay in the list, struck through. As with the colour of a sale, the test
    // must come before the DisplayRole one.
    if (role == Qt::FontRole && i.Cancelado) {
        QFont f;
        f.setStrikeOut(true);
        return f;
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case 0: return i.Item;
    case 1: return i.Nome;
    // Three decimals, so quantities sold by weight can be read: 1.5 becomes "1,500". The unit
    // price below uses two.
    case 2: return QString::number(i.Qtde, 'f', 3).replace(QLatin1Char('.'), QLatin1Char(','));
    case 3: return QString::number(i.ValorUn, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    case 4: return virgula(i.Total);
    default: return i.Obs;
    }
}

QVariant TItensDeliveryModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Keep in step with the six columns of data(); the last one is its default case.
    static const char *titulos[] = {"Item", "Nome", "Qtde", "Valor Un.", "Total", "Obs"};
    return section >= 0 && section < 6 ? QString::fromUtf8(titulos[section]) : QVariant();
}

// ---- Window ----

TfrmDeliveryWeb::TfrmDeliveryWeb(TConexao &conexao, QWidget *parent) : QWidget(parent), fConexao(conexao)
{
    setWindowTitle(kCaption);
    montarTela();
    // Gives the model its vector before anything is loaded; no row is visible yet.
    cdsDeliverysModel.setLinhas(&cdsDeliverys, {});
    // Must follow montarTela(): findChildren sees just the widgets that exist now, so one created
    // later would not pass its keys through eventFilter.
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
    // With no row available this hides the four action buttons until a load brings sales.
    cdsDeliverysAfterScroll();
}

TfrmDeliveryWeb::~TfrmDeliveryWeb() = default;

// Builds the widgets in code. The order of the helper calls is the order on screen, since each
// helper appends to its layout.
void TfrmDeliveryWeb::montarTela()
{
    // The items table used by resizeEvent does not exist yet. That works because Qt holds back the
    // resize event of a hidden widget until it is shown.
    resize(1000, 640);
    auto *raiz = new QVBoxLayout(this);

    auto *abas = new QHBoxLayout;
    auto *grupo = new QButtonGroup(this);
    grupo->setExclusive(true);
    // The tag is the value SelecionarTipo stores in fTipoDelivery and the filter tests, so it must
    // stay within 1 to 3. It is kept as a property so that SelecionarTipo can find the button to
    // check.
    auto aba = [&](const char *nome, const QString &titulo, int tag) {
        auto *b = new QPushButton(titulo, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setCheckable(true);
        b->setProperty("tag", tag);
        grupo->addButton(b, tag);
        abas->addWidget(b);
        // Qt does not support exceptions leaving a slot, so handlers that may throw are wrapped in
        // ErrorReport::guarded.
        connect(b, &QPushButton::clicked, this, ErrorReport::guarded([this, tag] { SelecionarTipo(tag); }));
        return b;
    };
    // The tags do not follow the order on screen: pending is 3, take-away is 1 and delivery is 2.
    sbPedidoWeb = aba("sbPedidoWeb", QStringLiteral("&Pendentes"), 3);
    sbParaLevar = aba("sbParaLevar", QStringLiteral("&Para Levar"), 1);
    sbEntregar = aba("sbEntregar", QStringLiteral("&Entregar"), 2);
    // setChecked does not emit clicked, so no filter runs here.
    sbEntregar->setChecked(true);
    abas->addStretch();
    raiz->addLayout(abas);

    auto *corpo = new QHBoxLayout;
    cxGrid1 = new QTableView(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setModel(&cdsDeliverysModel);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->verticalHeader()->hide();
    cxGrid1->horizontalHeader()->setStretchLastSection(true);
    // Has to come after setModel, which creates a new selection model; a connection made earlier
    // would not be to this one.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            ErrorReport::guarded([this] { cdsDeliverysAfterScroll(); }));
    corpo->addWidget(cxGrid1, 3);

    auto *detalhe = new QVBoxLayout;
    // Puts a caption and a value label into one panel and returns the label. Callers that need to
    // hide the pair pass `pnl` to receive the panel; the others pass nullptr.
    auto linha = [&](const char *painel, const char *nome, const QString &titulo, QWidget **pnl) {
        auto *p = new QWidget(this);
        p->setObjectName(QString::fromLatin1(painel));
        auto *h = new QHBoxLayout(p);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(titulo, p));
        auto *l = new QLabel(p);
        l->setObjectName(QString::fromLatin1(nome));
        l->setWordWrap(true);
        h->addWidget(l, 1);
        detalhe->addWidget(p);
        if (pnl) *pnl = p;
        return l;
    };
    lDelivery = linha("pnlDelivery", "lDelivery", QStringLiteral("Venda:"), nullptr);
    lAtendente = linha("pnlAtendente", "lAtendente", QStringLiteral("Atendente:"), &pnlAtendente);
    lCliente = linha("pnlCliente", "lCliente", QStringLiteral("Cliente:"), nullptr);
    lAbertura = linha("pnlAbertura", "lAbertura", QStringLiteral("Abertura:"), nullptr);
    lRota = linha("pnlRota", "lRota", QStringLiteral("Rota:"), &pnlRota);
    lTelefone = linha("pnlTelefone", "lTelefone", QStringLiteral("Telefone:"), &pnlTelefone);
    lEntregador = linha("pnlEntregador", "lEntregador", QStringLiteral("Entregador:"), &pnlEntregador);
    lEndereco = linha("pnlEndereco", "lEndereco", QStringLiteral("Endereço:"), &pnlEndereco);
    lTipoDeliveryWeb = linha("pnlTipoDeliveryWeb", "lTipoDeliveryWeb", QStringLiteral("Plataforma:"), &pnlTipoDeliveryWeb);
    lObs = linha("pnlObs", "lObs", QStringLiteral("Obs.:"), &pnlObs);

    dbcgItens = new QTableView(this);
    dbcgItens->setObjectName(QStringLiteral("dbcgItens"));
    dbcgItens->setModel(&cdsItensModel);
    dbcgItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Without focus, the items table does not take the arrow keys from the list of sales.
    dbcgItens->setFocusPolicy(Qt::NoFocus);
    dbcgItens->verticalHeader()->hide();
    // Fixed height makes the division in resizeEvent match what is on screen.
    dbcgItens->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    dbcgItens->verticalHeader()->setDefaultSectionSize(kAlturaItem);
    dbcgItens->horizontalHeader()->setStretchLastSection(true);
    detalhe->addWidget(dbcgItens, 1);

    QFont mono(QStringLiteral("Monospace"));
    // Asks for a typewriter style if no font called "Monospace" exists; LinhaTotal depends on
    // equal character widths.
    mono.setStyleHint(QFont::TypeWriter);
    auto total = [&](const char *nome) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(nome));
        l->setFont(mono);
        l->setAlignment(Qt::AlignRight);
        detalhe->addWidget(l);
        return l;
    };
    lleSubTotalDelivery = total("lleSubTotalDelivery");
    lleDescontoDelivery = total("lleDescontoDelivery");
    lleTaxaEntregaDelivery = total("lleTaxaEntregaDelivery");
    lleTotalDelivery = total("lleTotalDelivery");
    corpo->addLayout(detalhe, 2);
    raiz->addLayout(corpo, 1);

    auto *botoes = new QHBoxLayout;
    // Takes the action as a pointer to a method with no arguments and no result. NoFocus keeps the
    // keyboard in the list after a click.
    auto botao = [&](const char *nome, const QString &titulo, void (TfrmDeliveryWeb::*acao)()) {
        auto *b = new QPushButton(titulo, this);
        b->setObjectName(QString::fromLatin1(nome));
        b->setFocusPolicy(Qt::NoFocus);
        botoes->addWidget(b);
        connect(b, &QPushButton::clicked, this, ErrorReport::guarded([this, acao] { (this->*acao)(); }));
        return b;
    };
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setFocusPolicy(Qt::NoFocus);
    botoes->addWidget(btnSair);
    // Connected by hand, since close() returns bool and does not fit the signature the helper
    // expects.
    connect(btnSair, &QPushButton::clicked, this, [this] { close(); });
    btnBuscar = botao("btnBuscar", QStringLiteral("(F3, 0) Buscar"), &TfrmDeliveryWeb::BuscarDelivery);
    btnLocalizar = botao("btnLocalizar", QStringLiteral("(F5) Atualizar"), &TfrmDeliveryWeb::CarregarDeliverys);
    botoes->addStretch();
    // The visibility of these four buttons is decided per row in cdsDeliverysAfterScroll, which is
    // also where the rules for each status are.
    btnFecharDelivery = botao("btnFecharDelivery", QStringLiteral("Fechar Delivery"), &TfrmDeliveryWeb::btnFecharDeliveryClick);
    btnAprovar = botao("btnAprovar", QStringLiteral("Aprovar"), &TfrmDeliveryWeb::btnAprovarClick);
    btnRejeitar = botao("btnRejeitar", QStringLiteral("Rejeitar"), &TfrmDeliveryWeb::btnRejeitarClick);
    btnEntregar = botao("btnEntregar", QStringLiteral("Entregar"), &TfrmDeliveryWeb::btnEntregarClick);
    raiz->addLayout(botoes);
}

// The MDI area is not known in the constructor. It can be found once the window gets a sub-window
// as parent, so the activation signal is connected here. The event still goes on to QWidget.
bool TfrmDeliveryWeb::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange) {
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            QMdiArea *area = sub->mdiArea();
            // The stored connection prevents a second one if the parent changes again, which would
            // reload the list twice per activation. Without an area nothing is stored, so a later
            // parent change can try again.
            if (area && !fAtivacao)
                fAtivacao = connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow *ativa) {
                    // The signal is sent for the whole area, and with null when no sub-window is
                    // active, so just a match with this window's own frame counts.
                    if (ativa == sub) ErrorReport::guard([this] { FormActivate(); });
                });
        }
    }
    return QWidget::event(e);
}

// Reloads on each activation, so changes made while another window was in front show up on return.
void TfrmDeliveryWeb::FormActivate()
{
    TCursorEspera espera;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        // Tested first so that a window already maximised is not maximised again on each
        // activation.
        if (!sub->isMaximized()) sub->showMaximized();
    } else if (isWindow()) {
        showMaximized();
    }
    CarregarDeliverys();
}

// Closes without asking and then passes itself to the MDI manager.
void TfrmDeliveryWeb::closeEvent(QCloseEvent *e)
{
    e->accept();
    TMDI::instance().ApagaForm(this);
}

// Counts the whole rows that fit: a viewport of 200 pixels gives 200 / 49 = 4, and the partial
// fifth is not counted.
void TfrmDeliveryWeb::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    fLinhasItens = dbcgItens->viewport()->height() / kAlturaItem;
}

// Sees the keys of the child widgets before they do; returning true stops the key there. If the
// action throws, `tratada` is still false and the key continues to the widget.
bool TfrmDeliveryWeb::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        bool tratada = false;
        ErrorReport::guard([&] { tratada = tecla(static_cast<QKeyEvent *>(e)); });
        if (tratada) return true;
    }
    return QWidget::eventFilter(o, e);
}

// Handles keys that reach the window itself, through the same tecla() as the filter.
void TfrmDeliveryWeb::keyPressEvent(QKeyEvent *e)
{
    bool tratada = false;
    ErrorReport::guard([&] { tratada = tecla(e); });
    if (!tratada) QWidget::keyPressEvent(e);
}

// Returns true when the key was used. Keys with Ctrl or Alt are left alone, which keeps Alt
// mnemonics of the tab buttons working.
bool TfrmDeliveryWeb::tecla(QKeyEvent *k)
{
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    switch (k->key()) {
    case Qt::Key_Escape: close(); return true;
    case Qt::Key_0:
    case Qt::Key_F3: BuscarDelivery(); return true;
    // The letters follow neither tag nor caption order: D is the pending tab (3), E delivery (2)
    // and P take-away (1).
    case Qt::Key_D: SelecionarTipo(3); return true;
    case Qt::Key_E: SelecionarTipo(2); return true;
    case Qt::Key_P: SelecionarTipo(1); return true;
    case Qt::Key_F5: CarregarDeliverys(); return true;
    default: return false;
    }
}

// Reads both queries into local lists and replaces the window's data at the end, so if either
// query throws, the previous list stays on screen unchanged.
void TfrmDeliveryWeb::CarregarDeliverys()
{
    QSqlQuery q(fConexao.database());
    if (!q.exec(QString::fromLatin1(kSqlVendas))) throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TfrmDeliveryWeb.CarregarDeliverys"), TextoErroBanco(q)));
    std::vector<TLinhaDelivery> linhas;
    int abertos = 0, entregar = 0, pendentes = 0;
    // Read once, so the elapsed times of the whole list refer to the same moment.
    const QDateTime agora = Clock::now();
    while (q.next()) {
        TLinhaDelivery l;
        l.idVenda = texto(q.value("idVenda"));
        l.Nome = texto(q.value("razaoSocial"));
        l.Situacao = texto(q.value("situacao"));
        l.tipo = q.value("tpDelivery").toInt();
        l.correlationId = texto(q.value("correlationId"));
        l.tpDeliveryWeb = q.value("tpDeliveryWeb").toInt();
        l.Logradouro = texto(q.value("logradouro"));
        l.Numero = texto(q.value("numero"));
        l.Complemento = texto(q.value("complemento"));
        l.Bairro = texto(q.value("bairro"));
        l.Obs = texto(q.value("obs"));
        // Cut to 13 characters, and BuscarDelivery compares with this shortened text.
        l.cel = texto(q.value("cel")).left(13);
        l.Tel = texto(q.value("tel")).left(13);
        const QDateTime abertura = q.value("dhVenda").toDateTime();
        // A sale without a valid date and time keeps Tempo empty instead of showing a meaningless
        // duration.
        if (abertura.isValid()) l.Tempo = TempoDelivery(abertura, agora);
        const int entregador = q.value("idEntregador").toInt();
        // NULL arrives as -1. For that and for 0 the row keeps its default courier fields.
        if (entregador > 0) {
            l.idEntregador = entregador;
            l.nomeEntregador = texto(q.value("nomeEntregador"));
        }
        l.nomeRota = texto(q.value("Nomerota"));
        l.Valor = valor(q.value("subTotal"));
        // Comes from the route, with 0 when the sale has none.
        l.TaxaEntrega = valor(q.value("taxaEntrega"));
        // Status V has no counter and shows up in the total alone.
        if (l.Situacao == QLatin1String("A")) ++abertos;
        else if (l.Situacao == QLatin1String("E")) ++entregar;
        else if (l.Situacao == QLatin1String("P")) ++pendentes;
        linhas.push_back(std::move(l));
    }

    QSqlQuery qi(fConexao.database());
    if (!qi.exec(QString::fromLatin1(kSqlItens))) throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TfrmDeliveryWeb.CarregarDeliverys"), TextoErroBanco(qi)));
    std::vector<TLinhaItemDelivery> itens;
    while (qi.next()) {
        TLinhaItemDelivery i;
        i.idVenda = qi.value("idVenda").toLongLong();
        // Padded to three digits: item 7 becomes "007".
        i.Item = texto(qi.value("idItem")).rightJustified(3, QLatin1Char('0'));
        i.Nome = texto(qi.value("idProduto")) + QStringLiteral(" - ") + texto(qi.value("nome"));
        i.Qtde = qi.value("qtde").toDouble();
        i.ValorUn = qi.value("valUn").toDouble();
        i.VAcrescimo = valor(qi.value("vAcrescimo"));
        i.VDesconto = valor(qi.value("vDesconto"));
        i.Total = valor(qi.value("vTotal"));
        i.Obs = texto(qi.value("obs"));
        // Just "S" counts as cancelled; NULL and other texts do not.
        i.Cancelado = texto(qi.value("cancelado")) == QLatin1String("S");
        itens.push_back(std::move(i));
    }

    // The model points at this same vector but still holds the old row indices, which may lie
    // beyond the new end. Nothing may read the model before aplicarFiltro() below replaces them.
    cdsDeliverys = std::move(linhas);
    cdsItens = std::move(itens);
    if (!cdsDeliverys.empty()) {
        // With 3 sales in A, 1 in P, 2 in E and 1 in V the title reads "Delivery Web (Aberto: 3
        // Pendente: 1 Entregar: 2 Total: 7)". The counts cover all tabs, not just the visible one.
        QString titulo = kCaption + QStringLiteral(" (Aberto: ") + QString::number(abertos);
        if (pendentes > 0) titulo += QStringLiteral(" Pendente: ") + QString::number(pendentes);
        titulo += QStringLiteral(" Entregar: ") + QString::number(entregar) + QStringLiteral(" Total: ") +
                  QString::number(cdsDeliverys.size()) + QLatin1Char(')');
        setWindowTitle(titulo);
    }
    // Also moves to the first row, so a reload does not keep the operator's place in the list.
    aplicarFiltro();
}

// Describes the filter of the current tab as text. aplicarFiltro makes the same choice in code and
// does not read this string, so change both together.
QString TfrmDeliveryWeb::Filtro() const
{
    switch (fTipoDelivery) {
    case 1: return QStringLiteral("tipo IN(-1, 1)");
    case 2: return QStringLiteral("tipo IN(-1, 2) and situacao <> 'P'");
    default: return QStringLiteral("situacao = 'P'");
    }
}

void TfrmDeliveryWeb::SelecionarTipo(int tab)
{
    fTipoDelivery = tab;
    // Needed because the keyboard also gets here without a click on the button. setChecked does
    // not emit clicked, so this does not call itself again.
    for (QPushButton *b : {sbParaLevar, sbEntregar, sbPedidoWeb}) b->setChecked(b->property("tag").toInt() == tab);
    aplicarFiltro();
}

// Stores positions in cdsDeliverys rather than copies of the rows, keeping the order of the query.
void TfrmDeliveryWeb::aplicarFiltro()
{
    std::vector<int> visiveis;
    for (size_t i = 0; i < cdsDeliverys.size(); ++i) {
        const TLinhaDelivery &l = cdsDeliverys[i];
        const bool tipo = l.tipo == -1 || l.tipo == (fTipoDelivery == 1 ? 1 : 2);
        const bool pendente = l.Situacao == QLatin1String("P");
        // A pending sale of type 1 appears under tab 3 and tab 1; one of type 2 appears under tab
        // 3 but not tab 2, which leaves pending sales out.
        const bool entra = fTipoDelivery == 3 ? pendente : (fTipoDelivery == 2 ? tipo && !pendente : tipo);
        if (entra) visiveis.push_back(int(i));
    }
    cdsDeliverysModel.setLinhas(&cdsDeliverys, std::move(visiveis));
    IrPara(0);
}

// Selects a visible row and makes sure the details are refreshed once, whatever the previous row
// was.
void TfrmDeliveryWeb::IrPara(int linhaVisivel)
{
    if (linhaVisivel >= 0 && linhaVisivel < cdsDeliverysModel.rowCount()) {
        const QModelIndex i = cdsDeliverysModel.index(linhaVisivel, 0);
        // Setting the index that is already current sends no currentRowChanged, so the refresh is
        // called directly. Otherwise the signal does it.
        if (cxGrid1->currentIndex() == i) cdsDeliverysAfterScroll();
        else cxGrid1->setCurrentIndex(i);
    } else {
        // This path covers the empty list, for which the details and buttons must still be
        // updated.
        cdsDeliverysAfterScroll();
    }
}

// Falls back to the first row when nothing is selected and returns null when the tab is empty. The
// pointer leads into cdsDeliverys, so copy the row before anything that might reload.
const TLinhaDelivery *TfrmDeliveryWeb::LinhaAtual() const
{
    const QModelIndex i = cxGrid1->currentIndex();
    return cdsDeliverysModel.linha(i.isValid() ? i.row() : 0);
}

// Brings the right-hand side in line with the current row. It also fixes which actions are
// offered, so a new status needs its rules here.
void TfrmDeliveryWeb::cdsDeliverysAfterScroll()
{
    const TLinhaDelivery *l = LinhaAtual();
    if (!l) {
        for (QPushButton *b : {btnAprovar, btnRejeitar, btnEntregar, btnFecharDelivery}) b->setVisible(false);
        cdsItensModel.setItens({});
        return;
    }
    const bool pendente = l->Situacao == QLatin1String("P");
    // P offers approve and refuse. Other statuses offer closing, and A offers dispatch as well.
    btnAprovar->setVisible(pendente);
    btnRejeitar->setVisible(pendente);
    btnFecharDelivery->setVisible(!pendente);
    btnEntregar->setVisible(l->Situacao == QLatin1String("A"));
    lDelivery->setText(l->idVenda);

    // The same four letters as in the WHERE of the queries; a status added there has to be added
    // here, or its details are blanked.
    static const QStringList conhecidos{QStringLiteral("A"), QStringLiteral("E"), QStringLiteral("V"), QStringLiteral("P")};
    if (conhecidos.contains(l->Situacao)) {
        lAtendente->setText(QStringLiteral("Web"));
        lCliente->setText(l->Nome);
        lRota->setText(l->nomeRota);
        lEntregador->setText(l->nomeEntregador);
        lAbertura->setText(l->Tempo);
        // Gives for instance "Rua A, 10, ap 2 - Centro"; the complement and its comma are left out
        // when it is blank.
        QString endereco = l->Logradouro + QStringLiteral(", ") + l->Numero;
        if (!l->Complemento.trimmed().isEmpty()) endereco += QStringLiteral(", ") + l->Complemento;
        lEndereco->setText(endereco + QStringLiteral(" - ") + l->Bairro);
        QString fone = l->cel.trimmed();
        // The slash is added just when both numbers exist, so a single number stands alone.
        if (!fone.isEmpty() && !l->Tel.trimmed().isEmpty()) fone += QStringLiteral(" / ");
        lTelefone->setText(fone + l->Tel);
        lTipoDeliveryWeb->setText(GetNomeDeliveryWeb(l->tpDeliveryWeb));
        lObs->setText(l->Obs);
    } else {
        for (QLabel *r : {lAtendente, lCliente, lRota, lEntregador, lAbertura, lEndereco, lTelefone, lTipoDeliveryWeb, lObs})
            r->clear();
    }

    const bool entregaOuPendente = fTipoDelivery == 2 || fTipoDelivery == 3;
    pnlAtendente->setVisible(false);
    // First sets the panels by tab, then the block below hides those the row has no data for. The
    // reverse order would show the empty ones again.
    for (QWidget *p : {pnlRota, pnlEndereco, pnlTelefone, pnlEntregador, pnlTipoDeliveryWeb, pnlObs}) p->setVisible(entregaOuPendente);
    if (entregaOuPendente) {
        pnlEntregador->setVisible(l->idEntregador > 0);
        pnlTipoDeliveryWeb->setVisible(l->tpDeliveryWeb >= 0);
        pnlObs->setVisible(!l->Obs.trimmed().isEmpty());
    }
    // On the take-away tab the subtotal and discount lines appear just when there is a discount;
    // otherwise the total says it all.
    const bool subtotal = entregaOuPendente || l->Descontos > Currency();
    lleSubTotalDelivery->setVisible(subtotal);
    lleDescontoDelivery->setVisible(subtotal);
    lleTaxaEntregaDelivery->setVisible(entregaOuPendente);

    lleSubTotalDelivery->setText(LinhaTotal(QStringLiteral("SubTotal          "), l->Valor));
    lleDescontoDelivery->setText(LinhaTotal(QStringLiteral("Desconto        - "), l->Descontos));
    lleTaxaEntregaDelivery->setText(LinhaTotal(QStringLiteral("Taxa de Entrega + "), l->TaxaEntrega));
    lleTotalDelivery->setText(LinhaTotal(QStringLiteral("Total            "), l->Total()));

    std::vector<TLinhaItemDelivery> itens;
    // The sale's id is text in the list and a number in the items, so it is converted once before
    // comparing.
    const qint64 id = l->idVenda.toLongLong();
    // Copies the matching items out of the full list in the order of the query, by item number
    // within the sale.
    for (const TLinhaItemDelivery &i : cdsItens)
        if (i.idVenda == id) itens.push_back(i);
    cdsItensModel.setItens(std::move(itens));
}

// Searches the rows of the current tab, not the other tabs, and moves to the first match.
void TfrmDeliveryWeb::BuscarDelivery()
{
    QString resposta;
    if (!UserInteraction::instance().inputQuery(QStringLiteral("Buscar"), QStringLiteral("Informe dados para consulta"), resposta)) return;
    // An empty text is a prefix of any string, so it would match the first row.
    if (resposta.isEmpty()) return;
    const int n = cdsDeliverysModel.rowCount();
    // Tries one rule on the visible rows and reports whether it found one, so the next rule runs
    // just after a miss.
    auto achar = [&](const std::function<bool(const TLinhaDelivery &)> &igual) {
        for (int r = 0; r < n; ++r)
            if (igual(*cdsDeliverysModel.linha(r))) {
                IrPara(r);
                return true;
            }
        return false;
    };
    // The exact id goes first. Typing 11 finds sale 11 even if a phone earlier in the list starts
    // with 11; then come the phone prefix and the name prefix, ignoring case.
    if (achar([&](const TLinhaDelivery &l) { return l.idVenda == resposta; })) return;
    if (achar([&](const TLinhaDelivery &l) { return l.cel.startsWith(resposta); })) return;
    if (achar([&](const TLinhaDelivery &l) { return l.Nome.startsWith(resposta, Qt::CaseInsensitive); })) return;
    MsgBox(QStringLiteral("Delivery não encontrado."), windowTitle(), MB_ICONINFORMATION);
}

// Runs one statement and commits it, so it cannot form part of a larger transaction. A failure at
// any step throws, and the rollback is left to the caller's catch block.
void TfrmDeliveryWeb::gravar(const QString &sql, const QVariantMap &valores)
{
    QSqlQuery q(fConexao.database());
    if (!q.prepare(sql)) throw EMavoError(TextoErroBanco(q));
    // The map holds bare names; the colon is added here, so a key "status" fills ":status".
    for (auto it = valores.constBegin(); it != valores.constEnd(); ++it) q.bindValue(QLatin1Char(':') + it.key(), it.value());
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));
    if (!fConexao.Commit()) throw EMavoError(fConexao.lastErrorText());
}

// Shared path of approval and refusal. The platform is told first and the sale is updated just if
// it reports no error, the opposite order to btnEntregarClick.
void TfrmDeliveryWeb::mudarStatusWeb(const QString &pergunta, TStatusOrder status, const QString &situacao)
{
    const TLinhaDelivery *atual = LinhaAtual();
    if (!atual) return;
    // A copy, because the message box lets events run and an activation of the window could reload
    // the list under the pointer.
    const TLinhaDelivery l = *atual;
    if (MsgBox(pergunta, windowTitle(), MB_YESNO_QUESTION) != IUserInteraction::IdYes) return;
    try {
        const TReturnBoolean r = TDeliveryManipulator::GetInstance(&fConexao).SetStatusOrder(l.tpDeliveryWeb, l.correlationId, status);
        // A refusal by the platform leaves the sale's status in the database as it was.
        if (r.HasError) {
            MsgBox(r.Mensage, kCaption, MB_ICONERROR);
            return;
        }
        // The id is bound as a number, although the list keeps it as text.
        gravar(QStringLiteral("UPDATE vendas\nSET\n  `status`    = :status\nWHERE idVenda = :idVenda"),
               {{QStringLiteral("status"), situacao}, {QStringLiteral("idVenda"), l.idVenda.toLongLong()}});
        CarregarDeliverys();
    } catch (...) {
        // Undoes the database side alone; a status the platform has already taken is not withdrawn
        // by it. The error is then thrown on with its text, read while the exception is still
        // being handled.
        fConexao.Rollback();
        throw EMavoError(QStringLiteral(": \r") + ErrorReport::textOf(std::current_exception()));
    }
}

void TfrmDeliveryWeb::btnAprovarClick()
{
    mudarStatusWeb(QStringLiteral("Deseja aprovar o delivery web?"), TStatusOrder::soApproved, QStringLiteral("A"));
}

// C is not among the statuses the queries select, so a refused sale leaves the list at the reload.
void TfrmDeliveryWeb::btnRejeitarClick()
{
    mudarStatusWeb(QStringLiteral("Deseja rejeitar o delivery web?"), TStatusOrder::soRefused, QStringLiteral("C"));
}

// Asks for a courier, then stores courier and status E in one statement, so a sale is not marked
// as dispatched without its courier.
void TfrmDeliveryWeb::btnEntregarClick()
{
    const TLinhaDelivery *atual = LinhaAtual();
    if (!atual) return;
    // Copied before the dialog opens, for the same reason as in mudarStatusWeb.
    const TLinhaDelivery l = *atual;
    TfrmEntregaDelivery picker(fConexao, this);
    if (picker.exec() != QDialog::Accepted) return;
    try {
        // Committed before the platform is told: a platform failure leaves the sale dispatched here.
        gravar(QStringLiteral("UPDATE vendas\nSET\n  idEntregador = :idEntregador\n  ,`status`    = :status\nWHERE idVenda = :idVenda"),
               {{QStringLiteral("idEntregador"), picker.fID},
                {QStringLiteral("status"), QStringLiteral("E")},
                {QStringLiteral("idVenda"), l.idVenda.toLongLong()}});
        const TReturnBoolean r = TDeliveryManipulator::GetInstance(&fConexao).SetStatusOrder(l.tpDeliveryWeb, l.correlationId,
                                                                                          TStatusOrder::soDispatch);
        if (r.HasError) {
            MsgBox(r.Mensage, kCaption, MB_ICONERROR);
            return;
        }
        CarregarDeliverys();
    } catch (...) {
        fConexao.Rollback();
        throw EMavoError(QStringLiteral(": \r") + ErrorReport::textOf(std::current_exception()));
    }
}

// Hands the sale to the counter-sale window to be finished there; this method changes no status
// itself.
void TfrmDeliveryWeb::btnFecharDeliveryClick()
{
    const TLinhaDelivery *atual = LinhaAtual();
    // The button's visibility carries the rule that a pending sale cannot be closed. isVisibleTo
    // tests it relative to this window, so the answer does not depend on the window being on
    // screen.
    if (!atual || !btnFecharDelivery->isVisibleTo(this)) return;
    const TLinhaDelivery l = *atual;
    const bool entregar = l.Situacao == QLatin1String("E");
    // On the delivery tab a sale must have been dispatched first. The take-away tab has no such
    // step, so its sales pass with status A.
    if (fTipoDelivery == 2 && !entregar) {
        MsgBox(QStringLiteral("Não é possível finalizar um delivery que não foi para entregar."), windowTitle(), MB_ICONINFORMATION);
        return;
    }
    // Both stay at their defaults unless the sale was dispatched, so a take-away order carries no
    // delivery fee.
    Currency percentual, taxa;
    if (entregar) {
        TCalcAcrescimoDesconto calculo;
        // The subtotal is the base and the fee is entered as an amount; the matching percentage is
        // read back, since the sale window is given both.
        calculo.SetPrincipal(l.Valor);
        calculo.SetValorAcrescimo(l.TaxaEntrega);
        percentual = calculo.PercentualAcrescimo();
        taxa = calculo.ValorAcrescimo();
    }
    const QString classe = QStringLiteral("TfrmVendaBalcao");
    TMDI &mdi = TMDI::instance();
    // Uses the open counter-sale window if there is one and creates it otherwise, looking it up
    // again after creation.
    QWidget *janela = mdi.FindForm(classe);
    if (!janela) {
        mdi.CriaForm(classe);
        janela = mdi.FindForm(classe);
    }
    // A null window also casts to null, so this one test covers both a window that could not be
    // found and one of another type.
    auto *form = dynamic_cast<IVendaBalcaoForm *>(janela);
    if (!form) return;
    // Handing over a new sale would throw away the one the operator is ringing up.
    if (form->VendaEmAberto()) {
        MsgBox(QStringLiteral("Existe uma venda em aberto. Finalize a venda ou cancele antes de fechar o delivery."), windowTitle(),
               MB_ICONINFORMATION);
        return;
    }
    // The new sale object is handed over through the unique_ptr, so this method keeps no hold on
    // it. The settings below follow it and come before AbrirVenda.
    form->SetVenda(std::make_unique<TVenda>(&fConexao, TModoVenda::VendaBalcao));
    form->SetIdQmc(1);
    if (entregar) {
        form->SetIdEntregador(l.idEntregador);
        form->SetDelivery(true);
    }
    // The charge is switched on just for a percentage above zero, so a dispatched sale on a route
    // without a fee leaves it off.
    form->SetTaxaServico(percentual > Currency());
    form->SetTipoComissao(TTipoComissao::Normal);
    form->SetPercentTaxa(percentual);
    form->SetValorTaxa(taxa);
    form->BloquearOperacoesDelivery();
    form->SetAutoFechar(true);
    // Brings the sale window to the front. The check on its parent skips this when the window is
    // not inside an MDI frame.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(janela->parentWidget()))
        if (QMdiArea *area = sub->mdiArea()) area->setActiveSubWindow(sub);
    // Comes last, once the sale object, courier, fee and the other options are in place.
    form->AbrirVenda(l.idVenda.toLongLong(), true, false);
}

}  // namespace delivery
