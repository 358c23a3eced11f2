/*
 * Searches products as the user types and simulates a sale of the highlighted one. Typed keys
 * gather in edtPesquisa, the timer runs Pesquisar after a pause, and linhaMudou passes the current
 * row to the image, the variants and Calcular. The percent fields lead the simulation: an exit
 * handler converts what was typed, checks it against the sales plan's limit and recalculates.
 * m_con must be set before Execute, and a TConsulta owned by the main form carries text, order and
 * row from one opening to the next.
 */
#include "counter/FrmPesquisaProduto.h"

#include "access/ControleAcesso.h"
#include "access/Senha.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/DbHelpers.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "core/ObjLst.h"
#include "core/ObjLstModel.h"
#include "counter/FrmVisualizarImagem.h"
#include "lists/Acesso.h"
#include "lists/LstAuxiliar.h"
#include "sale/MovimentacaoGrade.h"
#include "sale/PlanoVendasBlo.h"
#include "ui/ComboBoxEx2.h"
#include "ui/DBGridEx.h"
#include "ui/EditEx.h"
#include "ui/KeyFilters.h"
#include "ui/MDI.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTransposeProxyModel>
#include <QVBoxLayout>

namespace {
// This flag belongs to this source alone; the card dialogs have their own. When it is set,
// TimerPesquisaTimer has to be called by hand.
bool g_manualTimer = false;
constexpr int MB_ICONERROR = 16;
// Milliseconds without a key before the typed text is searched.
constexpr int kPausaPesquisa = 1500;
const QString kCaption = QStringLiteral("Pesquisa de Produtos");
// Part of the key for both reading and writing the stored choice, so changing the text would leave
// saved choices unfound.
const QString kGrupoConsultas = QStringLiteral("Concultas");
constexpr int kValorRole = Qt::UserRole + 1;   // a money column's exact value (raw Currency)

// Restores the cursor on every way out, exceptions included. Qt stacks override cursors, so the
// nested use by Pesquisar and Calcular stays balanced.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The grid's columns in the query's order; the formatted ones show three decimals.
struct Coluna {
    const char *nome;
    const char *titulo;
    bool dinheiro;
    bool oculta;
};
// The position is the link to the query: Pesquisar puts result column i under entry i, so "Custo"
// must be seventh both here and in the SELECT list. An entry added or moved here needs the same
// change in sqlProdutos.
const Coluna kColunas[] = {
    {"Id. Produto", "Id. Produto", false, false}, {"grupo", "Grupo Produtos", false, false},
    {"tipo", "tipo", false, false},               {"Nome", "Nome", false, false},
    {"Unid.", "Unid.", false, false},             {"Preço", "Preço", true, false},
    {"Custo", "Custo", true, false},              {"Cod. Barras", "Cod. Barras", false, false},
    {"estoque", "Estoque", false, false},         {"Referência", "Referência", false, false},
    {"Localização", "Localização", false, false}, {"Descrição", "Descrição", false, false},
    {"Produto", "Produto", false, true},          {"idProduto", "idProduto", false, true},
    {"Marca", "Marca", false, false},
};

// Accepts the query name or the shown title, with case and accents exact. Unknown names give -1,
// which aplicarOrdem takes as no sorting.
int colunaDe(const QString &nome)
{
    for (int i = 0; i < int(std::size(kColunas)); ++i)
        if (nome == QString::fromUtf8(kColunas[i].nome) || nome == QString::fromUtf8(kColunas[i].titulo)) return i;
    return -1;
}

// The product query for a price table (0: the product's own price). A table's row is its price
// even when it holds 0; only a product without a row in the table falls back to its own price.
QString sqlProdutos(int idTabela)
{
    // With a table the price holds two parameter marks, without one it holds none, and Pesquisar
    // must bind accordingly. Among several rows for one product the lowest qtde wins, then the
    // lowest idPreco.
    const QString preco = idTabela == 0
        ? QStringLiteral("p.valVenda")
        : QStringLiteral("IF(EXISTS(SELECT 1 FROM precos AS t WHERE t.idProduto = p.idProduto AND t.idTabelaPreco = ?),"
                         " (SELECT t.valVenda FROM precos AS t WHERE t.idProduto = p.idProduto AND t.idTabelaPreco = ?"
                         " ORDER BY t.qtde, t.idPreco LIMIT 1), p.valVenda)");
    // Twelve fields give twelve marks, matched by the loop of 12 in Pesquisar; a new field must
    // raise that count too. The price compared is the product's own, even when a price table is
    // chosen.
    QStringList busca;
    for (const char *c : {"p.idProduto", "g.tipo", "p.codBarras", "p.nome", "p.un", "p.valVenda", "pe.estoque",
                          "m.descricao", "p.localizacao", "p.referencia", "p.descricao", "g.descricao"})
        busca << QString::fromLatin1(c) + QStringLiteral(" LIKE ?");
    // The left joins keep products that have no group, brand or stock row, and the grouping
    // returns one row per product even when several stock rows match. Products whose status is not
    // 'A' are left out.
    return QStringLiteral(
               "SELECT p.idProduto AS `Id. Produto`, g.descricao AS grupo, g.tipo AS tipo, p.nome AS Nome, p.un AS `Unid.`,\n"
               "  %1 AS `Preço`, p.valAquisicao AS Custo, p.codBarras AS `Cod. Barras`, pe.estoque AS estoque,\n"
               "  p.referencia AS `Referência`, p.localizacao AS `Localização`, p.descricao AS `Descrição`,\n"
               "  CONCAT(p.idProduto, ' - ', COALESCE(p.nome, '')) AS Produto, p.idProduto AS idProduto, m.descricao AS Marca\n"
               "FROM produtos AS p\n"
               "LEFT JOIN grupo_produtos AS g ON g.idGrupoProduto = p.idgrupoProduto\n"
               "LEFT JOIN marcas AS m ON m.idMarca = p.idMarca\n"
               "LEFT JOIN produtos_estoque AS pe ON pe.idProduto = p.idProduto\n"
               "WHERE p.status = 'A' AND (%2)\n"
               "GROUP BY p.idProduto\n"
               "ORDER BY p.nome")
        .arg(preco, busca.join(QStringLiteral(" OR ")));
}

QString fixo(const Currency &v, int casas) { return CurrencyToTextFmt(v, TFloatFormat::ffFixed, casas); }

// A field's number; a text that is no number raises, which stops the step silently.
Currency numero(const TEditEx *campo)
{
    Currency v;
    if (!TryTextToCurrency(campo->text(), v)) throw EParamError(campo->objectName());
    return v;
}

// Shows the grid variants' name and stock as two rows, captioned "Nome" and "Qtde".
class TGradeVertical : public QTransposeProxyModel {
public:
    using QTransposeProxyModel::QTransposeProxyModel;
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        // After transposing, a row of this view is a column of the source, so the vertical section
        // number asks for the source's column name. Other columns keep the inherited header.
        if (o == Qt::Vertical && role == Qt::DisplayRole && sourceModel()) {
            const QString nome = sourceModel()->headerData(section, Qt::Horizontal, TObjLstModel::ColumnNameRole).toString();
            if (nome == QLatin1String("nome")) return QStringLiteral("Nome");
            if (nome == QLatin1String("estoque")) return QStringLiteral("Qtde");
        }
        return QTransposeProxyModel::headerData(section, o, role);
    }
};
}

// No query runs here. The window is built first, gets its connector and is then started by
// Execute.
TfrmPesquisaProduto::TfrmPesquisaProduto(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPesquisaProduto"));
    setWindowTitle(kCaption);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kPausaPesquisa);
    connect(&m_timer, &QTimer::timeout, this, ErrorReport::guarded([this] { TimerPesquisaTimer(); }));
    montarTela();
}

TfrmPesquisaProduto::~TfrmPesquisaProduto()
{
    // The panel's view goes before the list whose model it shows.
    if (m_gradeVertical) m_gradeVertical->setSourceModel(nullptr);
}

void TfrmPesquisaProduto::setManualTimer(bool manual) { g_manualTimer = manual; }

void TfrmPesquisaProduto::montarTela()
{
    const auto edit = [this](const char *nome, const QString &texto, bool leitura) {
        auto *e = new TEditEx(this);
        e->setObjectName(QLatin1String(nome));
        e->setText(texto);
        e->SetReadOnlyEx(leitura);
        // The filter enforces the digit and length rules, which the read-only result fields do not
        // need.
        if (!leitura) e->installEventFilter(this);
        return e;
    };
    m_grid = new TDBGridEx(this);
    m_grid->setObjectName(QStringLiteral("grdProdutos"));
    // The grid shows m_produtos directly, without a sorting proxy. Sorting moves the model's own
    // rows, so a grid row can be used as a model row throughout.
    m_grid->setModel(&m_produtos);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->horizontalHeader()->setSortIndicatorShown(true);
    m_grid->installEventFilter(this);
    // Wheel events arrive at the viewport and keys at the grid itself, so both need the filter.
    m_grid->viewport()->installEventFilter(this);
    // Sorting goes by the stored value and not by the shown text; as text, 10 would come before 9.
    m_produtos.setSortRole(Qt::UserRole);
    QStringList titulos;
    for (const Coluna &c : kColunas) titulos << QString::fromUtf8(c.titulo);
    m_produtos.setHorizontalHeaderLabels(titulos);
    for (int i = 0; i < int(std::size(kColunas)); ++i) m_grid->setColumnHidden(i, kColunas[i].oculta);
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int coluna) { ErrorReport::guard([&] { ordenarPor(coluna); }); });
    // Must follow setModel, because that call gives the grid a new selection model and a
    // connection to the former one would be lost.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ErrorReport::guard([this] { linhaMudou(); }); });
    connect(m_grid, &QAbstractItemView::clicked, this, [this] { Calcular(); });

    grdGrade = new QTableView(this);
    grdGrade->setObjectName(QStringLiteral("grdGrade"));
    grdGrade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdGrade->setMaximumHeight(70);
    grdGrade->horizontalHeader()->hide();
    m_gradeVertical = new TGradeVertical(this);
    grdGrade->setModel(m_gradeVertical);
    grdGrade->hide();

    // The grid takes the typed search; the box only shows it.
    edtPesquisa = new TEditEx(this);
    edtPesquisa->setObjectName(QStringLiteral("edtPesquisa"));
    edtPesquisa->setEnabled(false);
    edtPesquisa->setFocusPolicy(Qt::NoFocus);

    cbPlanoVendas = new TComboBoxEx2(this);
    cbPlanoVendas->setObjectName(QStringLiteral("cbPlanoVendas"));
    connect(cbPlanoVendas, &TComboBoxEx2::Change, this, [this] { ErrorReport::guard([this] { PlanoVendasChange(); }); });
    cbTabelaPreco = new TComboBoxEx2(this);
    cbTabelaPreco->setObjectName(QStringLiteral("cbTabelaPreco"));
    connect(cbTabelaPreco, &TComboBoxEx2::Change, this, [this] { ErrorReport::guard([this] { TabelaPrecoChange(); }); });

    edtProduto = edit("edtProduto", QString(), true);
    edtPreco = edit("edtPreco", QString(), true);
    edtQtde = edit("edtQtde", QStringLiteral("1"), false);
    edtPDesconto = edit("edtPDesconto", QStringLiteral("0"), false);
    edtVDesconto = edit("edtVDesconto", QStringLiteral("0"), false);
    edtPAcrescimo = edit("edtPAcrescimo", QStringLiteral("0"), false);
    edtVAcrescimo = edit("edtVAcrescimo", QStringLiteral("0"), false);
    edtPEntrada = edit("edtPEntrada", QStringLiteral("0"), false);
    edtVEntrada = edit("edtVEntrada", QStringLiteral("0"), false);
    edtDescontoMax = edit("edtDescontoMax", QString(), true);
    edtAcrescimoMax = edit("edtAcrescimoMax", QString(), true);
    edtEntradaMin = edit("edtEntradaMin", QString(), true);
    edtQtdeParcelas = edit("edtQtdeParcelas", QString(), true);
    edtValorParcela = edit("edtValorParcela", QString(), true);
    edtValorTotal = edit("edtValorTotal", QString(), true);
    edtCustoTotal = edit("edtCustoTotal", QString(), true);
    // Pairs each editable field with the step to run when its editing ends. editingFinished also
    // fires when the focus leaves an unchanged field, so these steps must stand being repeated.
    const std::pair<TEditEx *, void (TfrmPesquisaProduto::*)()> saidas[] = {
        {edtQtde, &TfrmPesquisaProduto::QtdeExit},
        {edtVDesconto, &TfrmPesquisaProduto::DescontoValorExit},
        {edtPDesconto, &TfrmPesquisaProduto::DescontoPercentualExit},
        {edtVAcrescimo, &TfrmPesquisaProduto::AcrescimoValorExit},
        {edtPAcrescimo, &TfrmPesquisaProduto::AcrescimoPercentualExit},
        {edtVEntrada, &TfrmPesquisaProduto::EntradaValorExit},
        {edtPEntrada, &TfrmPesquisaProduto::EntradaPercentualExit},
    };
    // The capture is written saida = saida because C++17 does not let a lambda capture a
    // structured binding directly.
    for (const auto &[campo, saida] : saidas)
        connect(campo, &QLineEdit::editingFinished, this, [this, saida = saida] { ErrorReport::guard([&] { (this->*saida)(); }); });

    imgProduto = new QLabel(this);
    imgProduto->setObjectName(QStringLiteral("imgProduto"));
    imgProduto->setFixedSize(180, 180);
    imgProduto->setAlignment(Qt::AlignCenter);
    imgProduto->setFrameShape(QFrame::StyledPanel);
    imgProduto->installEventFilter(this);
    chkVisualizarImagem = new QCheckBox(QStringLiteral("Visualizar Imagem"), this);
    chkVisualizarImagem->setObjectName(QStringLiteral("chkVisualizarImagem"));
    // clicked comes from the user and not from setChecked, so restoring the box in executar does
    // not write the setting back.
    connect(chkVisualizarImagem, &QCheckBox::clicked, this, [this](bool marcado) {
        ErrorReport::guard([&] {
            mostrarImagem();
            SetConfig(QStringLiteral("infoGeral"), QStringLiteral("ImagemPesquisaProduto"), marcado, *m_con, true);
        });
    });
    chkArmazenarConsulta = new QCheckBox(QStringLiteral("Armazenar Consulta"), this);
    chkArmazenarConsulta->setObjectName(QStringLiteral("chkArmazenarConsulta"));
    connect(chkArmazenarConsulta, &QCheckBox::clicked, this, [this](bool marcado) {
        ErrorReport::guard([&] {
            // The choice is stored under the remembered search's object name; without a main form
            // there is no such object and nothing to store.
            if (m_consulta) SetConfig(kGrupoConsultas, m_consulta->objectName(), marcado, *m_con, true);
        });
    });
    btnSair = new QPushButton(QStringLiteral("Sair"), this);
    btnSair->setObjectName(QStringLiteral("btnSair"));
    btnSair->setAutoDefault(false);
    connect(btnSair, &QPushButton::clicked, this, [this] {
        // close() runs closeEvent before it returns, so the flag covers just this call and lets an
        // empty list be left.
        m_sair = true;
        close();
        m_sair = false;
    });

    auto *simulacao = new QGridLayout;
    int linha = 0;
    // Places a label and its field on the current linha: coluna 2 takes grid columns 4 and 5. The
    // label is returned so that the cost label can be hidden together with its field.
    const auto par = [&](const char *rotulo, QWidget *w, int coluna) {
        auto *l = new QLabel(QString::fromUtf8(rotulo), this);
        simulacao->addWidget(l, linha, coluna * 2);
        simulacao->addWidget(w, linha, coluna * 2 + 1);
        return l;
    };
    par("Pla. Vendas:", cbPlanoVendas, 0);
    ++linha;
    par("Produto:", edtProduto, 0);
    par("Preço:", edtPreco, 1);
    ++linha;
    par("Qtde:", edtQtde, 0);
    par("Q. Parc:", edtQtdeParcelas, 1);
    ++linha;
    par("D. %:", edtPDesconto, 0);
    par("D. $:", edtVDesconto, 1);
    par("D. Máx.%:", edtDescontoMax, 2);
    ++linha;
    par("A. %:", edtPAcrescimo, 0);
    par("A. $:", edtVAcrescimo, 1);
    par("A. Máx.%:", edtAcrescimoMax, 2);
    ++linha;
    par("Ent. %:", edtPEntrada, 0);
    par("Ent. $:", edtVEntrada, 1);
    par("Ent. Min%:", edtEntradaMin, 2);
    ++linha;
    par("Val. Parc:", edtValorParcela, 0);
    par("Valor Total:", edtValorTotal, 1);
    lblCustoTotal = par("Custo Total", edtCustoTotal, 2);

    auto *imagem = new QVBoxLayout;
    imagem->addWidget(cbTabelaPreco);
    imagem->addWidget(imgProduto, 0, Qt::AlignHCenter);
    imagem->addWidget(chkVisualizarImagem);
    auto *baixo = new QHBoxLayout;
    baixo->addLayout(simulacao, 1);
    baixo->addLayout(imagem);
    auto *rodape = new QHBoxLayout;
    rodape->addWidget(edtPesquisa, 1);
    rodape->addWidget(chkArmazenarConsulta);
    rodape->addWidget(btnSair);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(m_grid, 1);
    raiz->addWidget(grdGrade);
    raiz->addLayout(baixo);
    raiz->addLayout(rodape);
}

// ---- Start ----

void TfrmPesquisaProduto::Execute()
{
    ErrorReport::guard([this] { executar(); });
}

// The combos and settings come first because restaurarConsulta, near the end, runs the first
// search and that search depends on idTabela, bEmBranco and bUsarGrade. A failing combo query
// throws and ends the start there.
void TfrmPesquisaProduto::executar()
{
    if (!m_con) throw EMavoError(QStringLiteral("Informe o conector da pesquisa de produtos."));
    TConexao &con = *m_con;
    bUsarGrade = ConfigTexto(GetConfig(QStringLiteral("infoGeral"), QStringLiteral("usarGrade"), QStringLiteral("N"), con)) ==
                 QLatin1String("S");
    grdGrade->setVisible(bUsarGrade);

    {
        // Blocks Change while the combo is filled, so PlanoVendasChange does not run on a
        // half-filled list.
        const QSignalBlocker bloqueio(cbPlanoVendas);
        cbPlanoVendas->clear();
        QSqlQuery q(con.database());
        if (!q.exec(QStringLiteral("SELECT idPlanoVenda, nome FROM plano_vendas ORDER BY idPlanoVenda")))
            throw EMavoError(TextoErroBanco(q));
        while (q.next()) cbPlanoVendas->addItem(QStringLiteral("[%1]  %2").arg(q.value(0).toString(), q.value(1).toString()));
        cbPlanoVendas->setCurrentIndex(cbPlanoVendas->count() > 0 ? 0 : -1);
    }
    const QString padrao = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("idPrecoPadraoVenda"), QString(), con));
    {
        const QSignalBlocker bloqueio(cbTabelaPreco);
        cbTabelaPreco->clear();
        cbTabelaPreco->addItem(QStringLiteral("- Padrão"));
        QSqlQuery q(con.database());
        if (!q.exec(QStringLiteral("SELECT idTabelaPreco, nome FROM tabela_precos WHERE status = 'A' ORDER BY idTabelaPreco")))
            throw EMavoError(TextoErroBanco(q));
        while (q.next()) cbTabelaPreco->addItem(QStringLiteral("[%1]  %2").arg(q.value(0).toString(), q.value(1).toString()));
        cbTabelaPreco->SetIndexByCode(padrao, 0);
    }
    // The combo's signals were blocked, so TabelaPrecoChange did not run and the table for the
    // first search is set here.
    idTabela = TextToIntDef(padrao.trimmed());

    chkVisualizarImagem->setChecked(
        ConfigBool(GetConfig(QStringLiteral("infoGeral"), QStringLiteral("ImagemPesquisaProduto"), false, con), false));
    imgProduto->setCursor(chkVisualizarImagem->isChecked() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Positions of "Sim", "Não": only "Sim" (0) shows the cost, in the total and in its column.
    const bool custo = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("MostrarPrecoCusto"), 1, con)).trimmed() ==
                       QLatin1String("0");
    lblCustoTotal->setVisible(custo);
    edtCustoTotal->setVisible(custo);
    m_grid->setColumnHidden(colunaDe(QStringLiteral("Custo")), !custo);
    bEmBranco = ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("OtimizarListaProdutos"), false, con), false);
    restaurarConsulta();
    m_grid->setFocus();
}

// The remembered search is a child of the main form, so it outlives this window and is found again
// by a name made from that form and the title. Without a main form the window searches but
// remembers nothing.
void TfrmPesquisaProduto::restaurarConsulta()
{
    QWidget *dono = TMDI::instance().FormPai();
    if (!dono) {
        Pesquisar();
        return;
    }
    const QString nome = NomeConsulta(dono, windowTitle());
    if (auto *achada = dono->findChild<TConsulta *>(nome, Qt::FindDirectChildrenOnly)) {
        m_consulta = achada;
        if (ConfigBool(GetConfig(kGrupoConsultas, nome, false, *m_con), false)) {
            chkArmazenarConsulta->setChecked(true);
            // The text goes in before the search, while order and row follow it: the saved row is
            // a position in the sorted list, so it makes sense after aplicarOrdem has run.
            edtPesquisa->setText(achada->Texto);
            Pesquisar();
            m_campoOrdem = achada->Campo;
            m_ordem = achada->Ordem;
            aplicarOrdem();
            // The products may have changed since the row was saved, so it is used only if it
            // still lies inside the list.
            if (achada->Posicao >= 0 && achada->Posicao < m_produtos.rowCount()) m_grid->selectRow(achada->Posicao);
        } else {
            Pesquisar();
        }
        return;
    }
    auto *nova = new TConsulta(dono);
    // The name is what the next opening looks for. Pesquisar fills in the text, and closeEvent
    // adds the order and the row.
    nova->setObjectName(nome);
    m_consulta = nova;
    Pesquisar();
}

// ---- Search ----

void TfrmPesquisaProduto::Pesquisar()
{
    WaitCursor espera;
    // Remembers the text in force; the grid's Enter key compares the box with it to see whether a
    // search is still pending.
    sFiltro = edtPesquisa->text().trimmed();
    const QString padrao = TlstAuxiliar::Padrao(sFiltro, bEmBranco, false);
    QSqlQuery q(m_con->database());
    // The rows are read once and copied into the model, so the query need not keep them for going
    // back.
    q.setForwardOnly(true);
    if (!q.prepare(sqlProdutos(idTabela))) throw EMavoError(TextoErroBanco(q));
    // The marks for the price stand in the SELECT list, ahead of those in WHERE, so they are bound
    // first. That makes 14 values with a table and 12 without.
    if (idTabela != 0) {
        q.addBindValue(idTabela);
        q.addBindValue(idTabela);
    }
    for (int i = 0; i < 12; ++i) q.addBindValue(padrao);
    if (!q.exec()) throw EMavoError(TextoErroBanco(q));

    // Held until the function ends. Otherwise emptying and refilling the list could run linhaMudou
    // on passing rows, each time with image, variants and simulation.
    const QSignalBlocker bloqueio(m_grid->selectionModel());
    // Removing the rows keeps the header titles, which clear() would drop.
    m_produtos.removeRows(0, m_produtos.rowCount());
    while (q.next()) {
        QList<QStandardItem *> linha;
        for (int i = 0; i < int(std::size(kColunas)); ++i) {
            auto *item = new QStandardItem;
            const QVariant v = q.value(i);
            if (kColunas[i].dinheiro) {
                // A NULL price or cost counts as zero. The cell then holds three forms: the text
                // with three decimals, the raw amount for calculations and a double for sorting.
                const Currency c = v.isNull() ? Currency() : Currency::fromDouble(v.toDouble());
                item->setText(fixo(c, 3));
                item->setData(qlonglong(c.raw()), kValorRole);
                item->setData(c.toDouble(), Qt::UserRole);
            } else if (v.isNull()) {
                item->setData(QString(), Qt::UserRole);
            } else {
                // Floating-point results go through Currency to get their text, while the sort
                // value stays as the database returned it.
                const bool numerica = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
                item->setText(numerica ? CurrencyToText(Currency::fromDouble(v.toDouble())) : v.toString());
                item->setData(v, Qt::UserRole);
            }
            linha << item;
        }
        // The model takes ownership of the items.
        m_produtos.appendRow(linha);
    }
    aplicarOrdem();
    // Runs after the sort, so the highlighted product is the first in the shown order. The cell
    // lies in "Nome", which is not hidden.
    if (m_produtos.rowCount() > 0) m_grid->setCurrentIndex(m_produtos.index(0, colunaDe(QStringLiteral("Nome"))));
    if (m_consulta) m_consulta->Texto = sFiltro;
    // Called by hand because the selection model's signals are still blocked here. It also runs
    // for an empty result, which clears the product and price fields.
    linhaMudou();
}

void TfrmPesquisaProduto::ordenarPor(int coluna)
{
    const QString titulo = m_produtos.horizontalHeaderItem(coluna)->text();
    // A second click on the same title turns ascending into descending, and a third turns it back.
    // A click on another title starts ascending.
    m_ordem = titulo == m_campoOrdem && m_ordem == int(Qt::AscendingOrder) ? int(Qt::DescendingOrder) : int(Qt::AscendingOrder);
    m_campoOrdem = titulo;
    aplicarOrdem();
}

void TfrmPesquisaProduto::aplicarOrdem()
{
    const int coluna = colunaDe(m_campoOrdem);
    // With no known column or direction the rows keep the query's order by name, and section -1
    // removes the arrow.
    if (coluna < 0 || m_ordem < 0) {
        m_grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    m_produtos.sort(coluna, Qt::SortOrder(m_ordem));
    m_grid->horizontalHeader()->setSortIndicator(coluna, Qt::SortOrder(m_ordem));
}

void TfrmPesquisaProduto::digitar(QKeyEvent *k)
{
    // Each key starts the pause again, so the search waits until typing stops instead of running
    // once per letter.
    m_timer.stop();
    QString t = edtPesquisa->text();
    if (k->key() == Qt::Key_Backspace) t.chop(1);
    else t += k->text().toUpper();
    edtPesquisa->setText(t);
    // Marks a search as pending even when the timer is run by hand, since TimerPesquisaTimer does
    // nothing without it.
    m_timerAtivo = true;
    if (!g_manualTimer) m_timer.start();
}

void TfrmPesquisaProduto::TimerPesquisaTimer()
{
    if (!m_timerAtivo) return;
    // A device wait pumps events and holds the shared connection: the search waits for its end.
    if (DeviceWait::active()) {
        // m_timerAtivo stays true, so the search is still pending when the pause ends again.
        if (!g_manualTimer) m_timer.start();
        return;
    }
    m_timer.stop();
    m_timerAtivo = false;
    Pesquisar();
    Calcular();
}

void TfrmPesquisaProduto::TabelaPrecoChange()
{
    const QVariant codigo = cbTabelaPreco->GetCode();
    // A negative code means no table and becomes 0, the product's own price.
    idTabela = codigo.toInt() < 0 ? 0 : TextToIntDef(codigo.toString());
    Pesquisar();
}

// ---- The highlighted product ----

QVariant TfrmPesquisaProduto::celula(const QString &coluna) const
{
    const QModelIndex atual = m_grid->currentIndex();
    const int c = colunaDe(coluna);
    // An invalid QVariant is returned without a highlighted row or for an unknown column; callers
    // that use toString() get an empty text.
    if (!atual.isValid() || c < 0) return QVariant();
    return m_produtos.item(atual.row(), c)->data(Qt::UserRole);
}

// coluna must name a money column of kColunas: the exact amount is stored in those cells alone.
// Using the raw amount avoids calculating with the rounded text or with a double.
Currency TfrmPesquisaProduto::valorCelula(const QString &coluna) const
{
    const QModelIndex atual = m_grid->currentIndex();
    if (!atual.isValid()) return Currency();
    return Currency::fromRaw(m_produtos.item(atual.row(), colunaDe(coluna))->data(kValorRole).toLongLong());
}

// Without a current row the product and price are emptied, and the image and variants clear
// themselves, but Calcular leaves the last figures standing.
void TfrmPesquisaProduto::linhaMudou()
{
    const QModelIndex atual = m_grid->currentIndex();
    edtProduto->setText(atual.isValid() ? celula(QStringLiteral("Produto")).toString() : QString());
    edtPreco->setText(atual.isValid() ? m_produtos.item(atual.row(), colunaDe(QStringLiteral("Preço")))->text() : QString());
    carregarImagem();
    carregarGrade();
    Calcular();
}

void TfrmPesquisaProduto::carregarImagem()
{
    // Emptied first, so a product without a picture does not keep the one before. m_imagem holds
    // the full size for the viewer, while the label gets a scaled copy.
    m_imagem = QPixmap();
    if (chkVisualizarImagem->isChecked() && m_grid->currentIndex().isValid()) {
        const QImage img = QImage::fromData(GetImagemProduto(celula(QStringLiteral("idProduto")).toString(), false, *m_con), "JPEG");
        if (!img.isNull()) m_imagem = QPixmap::fromImage(img);
    }
    if (m_imagem.isNull()) imgProduto->clear();
    else imgProduto->setPixmap(m_imagem.scaled(imgProduto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TfrmPesquisaProduto::mostrarImagem()
{
    imgProduto->setCursor(chkVisualizarImagem->isChecked() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    carregarImagem();
}

void TfrmPesquisaProduto::carregarGrade()
{
    if (!bUsarGrade) return;
    // Keeps the former list alive to the end of the function, because the view still shows its
    // model until setSourceModel replaces it.
    std::shared_ptr<TObjLst<TGradeDto>> antiga = m_grade;
    m_grade.reset();
    if (m_grid->currentIndex().isValid()) {
        TGradeBlo blo(m_con);
        blo.SetCreateDataSet(true);
        const auto r = blo.SelectBy(QStringLiteral("grade.idProduto"), celula(QStringLiteral("idProduto")));
        if (r.HasError) {
            // The view lets go of the old model before the message opens: the message box
            // processes events and the old list is about to be freed.
            m_gradeVertical->setSourceModel(nullptr);
            MsgBox(r.Mensage, windowTitle(), MB_ICONERROR);
            return;
        }
        m_grade = r.Value;
    }
    m_gradeVertical->setSourceModel(m_grade ? m_grade->DataSource() : nullptr);
    if (m_grade && m_grade->DataSource())
        for (int i = 0; i < m_gradeVertical->rowCount(); ++i) {
            const QString nome = m_grade->DataSource()->headerData(i, Qt::Horizontal, TObjLstModel::ColumnNameRole).toString();
            // Row i of the transposed view is column i of the list, so the column names decide
            // what stays visible: "nome" and "estoque".
            grdGrade->setRowHidden(i, nome != QLatin1String("nome") && nome != QLatin1String("estoque"));
        }
}

// ---- Simulation ----

TPlanoVendasDto TfrmPesquisaProduto::PlanoContas() const
{
    // The window keeps no copy of the plan. calcular and the checks each ask for the one selected
    // in the combo, so a change of plan leaves no old limits behind.
    TplanoVendasBlo blo(m_con);
    return *blo.SelectPlanoVenda(cbPlanoVendas->GetCode().toInt(), true);
}

int TfrmPesquisaProduto::GetQtdeParcelas(const QString &intervalo)
{
    // The instalments are the parts between backslashes: 30\60\90 has two of them and gives 3. An
    // empty interval gives 0, for which calcular shows no instalment value.
    return intervalo.isEmpty() ? 0 : int(intervalo.count(QLatin1Char('\\'))) + 1;
}

// Works from the percent fields; discount and surcharge are both taken on the gross amount. A
// price of 50.00 times 2 with 10% off and 5% added gives gross 100.00, discount 10.00, surcharge
// 5.00 and net 95.00. False means a gross of zero, which callers must not divide by; a field that
// is no number throws.
bool TfrmPesquisaProduto::figuras(TFiguras &f) const
{
    f.bruto = valorCelula(QStringLiteral("Preço")) * numero(edtQtde);
    if (f.bruto.isZero()) return false;
    f.vDesconto = (numero(edtPDesconto) / Currency(100) * f.bruto).roundedHalfEven(2);
    f.vAcrescimo = (numero(edtPAcrescimo) / Currency(100) * f.bruto).roundedHalfEven(2);
    f.liquido = f.bruto - f.vDesconto + f.vAcrescimo;
    return true;
}

void TfrmPesquisaProduto::Calcular()
{
    // Signals can arrive before the connector is set, and the plan cannot be read without it.
    if (!m_con) return;
    WaitCursor espera;
    try {
        calcular();
    } catch (...) {
        // A field that is no number, or nothing highlighted: the figures stay as they are.
    }
}

void TfrmPesquisaProduto::calcular()
{
    const TPlanoVendasDto plano = PlanoContas();
    if (!m_grid->currentIndex().isValid()) return;
    TFiguras f;
    if (!figuras(f)) return;
    // A typed down payment at or above the minimum (or a lower one released) is kept; the
    // minimum applies when none was typed or a lower one was refused.
    Currency entrada = numero(edtVEntrada);
    // The 0.01 allows for rounding: with 100.00 net and a minimum of 10%, 9.99 still passes while
    // 9.98 is below.
    const bool abaixo = (entrada / f.liquido * Currency(100)).roundedHalfEven(2) + Currency::parse(QStringLiteral("0.01")) <
                        plano.EntradaMin;
    if (!EntradaMenor && (!EntradaDigitada || abaixo)) entrada = plano.EntradaMin / Currency(100) * f.liquido;
    const int parcelas = GetQtdeParcelas(plano.Intervalo);
    edtQtdeParcelas->setText(QString::number(parcelas));
    // The down payment comes off first: 95.00 net less 19.00 over 3 instalments is 25.33 each.
    edtValorParcela->setText(parcelas > 0 ? fixo(((f.liquido - entrada) / Currency(parcelas)).roundedHalfEven(2), 2)
                                          : QStringLiteral("0"));
    edtEntradaMin->setText(fixo(plano.EntradaMin, 2));
    edtAcrescimoMax->setText(fixo(plano.AcrescimoMax, 2));
    edtDescontoMax->setText(fixo(plano.DescontoMax, 2));
    edtCustoTotal->setText(QStringLiteral("R$ ") + fixo(valorCelula(QStringLiteral("Custo")), 2));
    // The texts as shown are kept so that the exit handlers can tell a typed down payment from a
    // field that was merely visited.
    m_vEntradaMostrada = fixo(entrada, 2);
    m_pEntradaMostrada = fixo((entrada / f.liquido * Currency(100)).roundedHalfEven(3), 3);
    edtVEntrada->setText(m_vEntradaMostrada);
    edtPEntrada->setText(m_pEntradaMostrada);
    // The values are written back from the percentages, so whatever converter or a refused check
    // left in the value fields is replaced here.
    edtVDesconto->setText(fixo(f.vDesconto, 2));
    edtVAcrescimo->setText(fixo(f.vAcrescimo, 2));
    edtValorTotal->setText(QStringLiteral("R$ ") + fixo(f.liquido, 2));
}

void TfrmPesquisaProduto::PlanoVendasChange()
{
    edtQtde->setText(QStringLiteral("1"));
    for (TEditEx *e : {edtPDesconto, edtVDesconto, edtPAcrescimo, edtVAcrescimo}) e->setText(QStringLiteral("0"));
    // Releases and a typed down payment hold for one plan; under the new plan they have to be
    // given again. The setText calls above do not fire editingFinished, so no check runs in
    // between.
    EntradaMenor = DescontoMenor = AcrescimoMaior = EntradaDigitada = false;
    Calcular();
}

void TfrmPesquisaProduto::QtdeExit() { Calcular(); }

// Turns the typed field into its partner. With deValor a value becomes a percentage: 25 on a base
// of 200 gives 12.5, and without it 12.5 gives 25. sobreLiquido takes the net as base, as for the
// down payment, otherwise the gross. The check runs before Calcular because it may put the limit
// in place of the typed figure.
void TfrmPesquisaProduto::converter(TEditEx *origem, TEditEx *par, bool deValor, bool sobreLiquido,
                                    void (TfrmPesquisaProduto::*verificar)())
{
    try {
        TFiguras f;
        if (!figuras(f)) return;
        const Currency base = sobreLiquido ? f.liquido : f.bruto;
        const Currency v = numero(origem);
        // Three decimals keep the percentage close enough to return to the cent in a case like
        // 10.00 off 30.00: 33.333% of 30.00 rounds back to 10.00.
        par->setText(fixo(deValor ? v / base * Currency(100) : v / Currency(100) * base, 3));
    } catch (...) {
        // A text that is no number ends the step: nothing is converted, checked or recalculated.
        return;
    }
    (this->*verificar)();
    Calcular();
}

void TfrmPesquisaProduto::DescontoValorExit()
{
    // The flags say that a value was typed and that it refers to the gross amount. The percentage
    // it yields is what the check and the figures use.
    converter(edtVDesconto, edtPDesconto, true, false, &TfrmPesquisaProduto::VerificarDesconto);
}

void TfrmPesquisaProduto::DescontoPercentualExit()
{
    converter(edtPDesconto, edtVDesconto, false, false, &TfrmPesquisaProduto::VerificarDesconto);
}

void TfrmPesquisaProduto::AcrescimoValorExit()
{
    converter(edtVAcrescimo, edtPAcrescimo, true, false, &TfrmPesquisaProduto::VerificarAcrescimo);
}

void TfrmPesquisaProduto::AcrescimoPercentualExit()
{
    converter(edtPAcrescimo, edtVAcrescimo, false, false, &TfrmPesquisaProduto::VerificarAcrescimo);
}

void TfrmPesquisaProduto::EntradaValorExit()
{
    // Leaving the field without a change also gets here, so only a text other than the one last
    // shown counts as typed. From then on calcular keeps the amount unless it is below the
    // minimum.
    if (edtVEntrada->text() != m_vEntradaMostrada) EntradaDigitada = true;
    converter(edtVEntrada, edtPEntrada, true, true, &TfrmPesquisaProduto::VerificarEntrada);
}

void TfrmPesquisaProduto::EntradaPercentualExit()
{
    if (edtPEntrada->text() != m_pEntradaMostrada) EntradaDigitada = true;
    converter(edtPEntrada, edtVEntrada, false, true, &TfrmPesquisaProduto::VerificarEntrada);
}

const TControleAcesso &TfrmPesquisaProduto::acesso()
{
    // Looked up on every call, so rights registered later take over from the local object, which
    // is made once and belongs to this window.
    if (const TControleAcesso *a = lists::Acesso()) return *a;
    // Nobody's rights registered: only the shop's release password can release.
    if (!m_acessoLocal)
        m_acessoLocal = std::make_unique<TControleAcesso>(*m_con, TControleAcesso::segredoDaEstacao(), QString());
    return *m_acessoLocal;
}

// Asks for a release and returns true when it is given; a refusal is shown to the user here, so
// callers just put the limit back. Discount, surcharge and down payment share this one kind of
// release.
bool TfrmPesquisaProduto::liberar(const QString &texto)
{
    TSenha senha(*m_con, acesso());
    senha.Titulo = windowTitle();
    senha.Texto = texto;
    const TReturnBoolean r = senha.ParaDesconto(true);
    if (r.Value) return true;
    MsgBox(r.Mensage, windowTitle(), MB_ICONERROR);
    return false;
}

void TfrmPesquisaProduto::VerificarDesconto()
{
    // A release given earlier holds until the plan changes, so the password is not asked for at
    // each recalculation.
    if (DescontoMenor) return;
    const TPlanoVendasDto plano = PlanoContas();
    Currency percentual;
    // The maximum itself is allowed: with a limit of 10, 10 passes and 10.5 asks for a release. If
    // that is refused the percentage goes back to 10, and the Calcular that follows corrects the
    // value field.
    if (!TryTextToCurrency(edtPDesconto->text(), percentual) || percentual <= plano.DescontoMax) return;
    if (liberar(QStringLiteral("O desconto máximo é de ") + CurrencyToText(plano.DescontoMax) + QStringLiteral("%.") +
                QStringLiteral(" Desbloquear Desconto?")))
        DescontoMenor = true;
    else
        edtPDesconto->setText(CurrencyToText(plano.DescontoMax));
}

void TfrmPesquisaProduto::VerificarAcrescimo()
{
    if (AcrescimoMaior) return;
    const TPlanoVendasDto plano = PlanoContas();
    Currency percentual;
    // Same rule as for the discount, with the surcharge limit: equal passes, and a refusal puts
    // the limit into the percent field.
    if (!TryTextToCurrency(edtPAcrescimo->text(), percentual) || percentual <= plano.AcrescimoMax) return;
    if (liberar(QStringLiteral("O acréscimo máximo é de ") + CurrencyToText(plano.AcrescimoMax) + QStringLiteral("%.") +
                QStringLiteral(" Desbloquear Acréscimo?")))
        AcrescimoMaior = true;
    else
        edtPAcrescimo->setText(CurrencyToText(plano.AcrescimoMax));
}

void TfrmPesquisaProduto::VerificarEntrada()
{
    if (EntradaMenor) return;
    const TPlanoVendasDto plano = PlanoContas();
    TFiguras f;
    Currency entrada;
    try {
        // With a gross of zero there is no percentage to compare, so the check ends without a
        // question.
        if (!figuras(f) || !TryTextToCurrency(edtVEntrada->text(), entrada)) return;
    } catch (...) {
        return;
    }
    const Currency percentual = (entrada / f.liquido * Currency(100)).roundedHalfEven(2);
    // The tolerance must stay the same as in calcular; otherwise an amount accepted here could be
    // replaced there by the minimum.
    if (percentual + Currency::parse(QStringLiteral("0.01")) >= plano.EntradaMin) return;
    if (liberar(QStringLiteral("A Entrada Mínima é de ") + CurrencyToText(plano.EntradaMin) + QStringLiteral("%.") +
                QStringLiteral(" Desbloquear Entrada?")))
        EntradaMenor = true;
    else {
        // After a refusal the down payment no longer counts as typed, so calcular sets the minimum
        // itself and lets it follow later changes of the net amount.
        EntradaDigitada = false;
        edtVEntrada->setText(fixo(f.liquido * plano.EntradaMin / Currency(100), 2));
    }
}

// ---- Keys and closing ----

bool TfrmPesquisaProduto::eventFilter(QObject *o, QEvent *e)
{
    // The returns inside the lambda leave only the lambda. While tratado is false the event goes
    // on to its widget; true swallows it.
    bool tratado = false;
    ErrorReport::guard([&] {
        if (o == imgProduto && e->type() == QEvent::MouseButtonRelease) {
            if (chkVisualizarImagem->isChecked() && !m_imagem.isNull()) {
                TfrmVisualizarImagem janela(m_imagem, this);
                janela.exec();
            }
            return;
        }
        if (o == m_grid->viewport() && e->type() == QEvent::Wheel) {
            // The grid has not handled the wheel yet at this point. The zero timer puts the
            // calculation after the current event.
            QTimer::singleShot(0, this, [this] { Calcular(); });
            return;
        }
        if (e->type() != QEvent::KeyPress) return;
        auto *k = static_cast<QKeyEvent *>(e);
        if (o == m_grid) {
            switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // A search not applied yet runs at once.
                if (edtPesquisa->text().trimmed() != sFiltro) {
                    // Cancels the pending pause, which would otherwise run the same search again.
                    m_timer.stop();
                    m_timerAtivo = false;
                    Pesquisar();
                    Calcular();
                    tratado = true;
                }
                return;
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // Tab is swallowed so that the focus stays in the grid, where typing feeds the
                // search.
                tratado = true;
                return;
            case Qt::Key_Left:
            case Qt::Key_Right: {
                QScrollBar *barra = m_grid->horizontalScrollBar();
                // Whole rows are selected, so the arrows scroll sideways instead of moving between
                // cells.
                barra->setValue(barra->value() + (k->key() == Qt::Key_Right ? barra->singleStep() : -barra->singleStep()));
                tratado = true;
                Calcular();
                return;
            }
            default:
                break;
            }
            // Typed characters are taken before the grid sees them, since an item view would use
            // them for its own keyboard search.
            if (k->key() == Qt::Key_Backspace || !KeyFilters::typedChar(k).isNull()) {
                digitar(k);
                tratado = true;
                Calcular();
            }
            return;
        }
        // The simulation's fields take digits and the comma, up to their length.
        auto *campo = qobject_cast<TEditEx *>(o);
        if (!campo || campo->isReadOnly()) return;
        const QChar c = KeyFilters::typedChar(k);
        // Shortcuts that change the text would bypass the checks made on single characters below.
        if (KeyFilters::changesTextByShortcut(k)) {
            tratado = true;
            return;
        }
        if (c.isNull()) return;
        // Longest text per field: 3 characters for the discount and surcharge percentages, 6 for
        // the down payment percentage and 9 for the others.
        const int maximo = campo == edtPDesconto || campo == edtPAcrescimo ? 3 : campo == edtPEntrada ? 6 : 9;
        // Selected text is about to be replaced and does not count: with "100" fully selected in a
        // field of 3, the next digit is accepted.
        const int restante = int(campo->text().size() - campo->selectedText().size());
        tratado = !(c.isDigit() || c == QLatin1Char(',')) || restante >= maximo;
    });
    return tratado || QWidget::eventFilter(o, e);
}

// Gets the keys that the focused child passed up. Esc clicks the button instead of calling
// close(), so that m_sair is set and an empty list can be left too.
void TfrmPesquisaProduto::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_grid->setFocus();
        return;
    case Qt::Key_Escape:
        btnSair->click();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TfrmPesquisaProduto::closeEvent(QCloseEvent *e)
{
    // Only "Sair" leaves an empty list.
    if (!m_sair && m_produtos.rowCount() == 0) {
        e->ignore();
        return;
    }
    if (m_consulta) {
        const QModelIndex atual = m_grid->currentIndex();
        // A row of -1 means none was highlighted; restaurarConsulta then leaves the selection made
        // by the search.
        m_consulta->Posicao = atual.isValid() ? atual.row() : -1;
        m_consulta->Campo = m_campoOrdem;
        m_consulta->Ordem = m_ordem;
    }
    // A pause still running must not start a search after the window has closed.
    m_timer.stop();
    QWidget::closeEvent(e);
    TMDI::instance().ApagaForm(this);
}
