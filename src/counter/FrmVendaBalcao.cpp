/*
 * Runs the counter sale window: it builds the widgets in code, sets them up from the
 * configuration, and steers keys, focus, totals and closing. The constructor builds the screen,
 * loads the settings, puts an event filter on the child widgets and then applies the access
 * rights. A key goes from eventFilter() to filtrarTecla(), which tries the window's own keys first
 * and then the rules of the focused field; function keys and buttons end in the same click
 * handlers. fVenda holds the sale, cdsItens the rows shown, and LimparTela() resets both for the
 * next one. Closing is refused until FormClose() has set fFechando.
 */
#include "counter/FrmVendaBalcao.h"

#include "access/ControleAcesso.h"
#include "access/UCControls.h"
#include "cash/ControleCaixa.h"
#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/DeviceWait.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "counter/Balanca.h"
#include "counter/Panel.h"
#include "counter/ProdutoDto.h"
#include "lists/Acesso.h"
#include "sale/EmissorNFe.h"
#include "sale/PessoaDto.h"
#include "sale/VendaDto.h"
#include "sat/ConfigSat.h"
#include "tef/TEF.h"
#include "ui/EditEx.h"
#include "ui/MDI.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int MB_ICONERROR = 16, MB_ICONWARNING = 48, MB_ICONINFORMATION = 64;
const QString kCaption = QStringLiteral("Venda Balcão");
const QString kZero = QStringLiteral("0,00");

// Colours of the screen, as the stored layouts number them (blue in the high byte).
constexpr quint32 kCorPainel = 15789541;                                   // 229, 237, 240
constexpr quint32 kCorAzul1 = 12279812, kCorAzul2 = 6562560;               // 4, 96, 187 to 0, 35, 100
constexpr quint32 kCorVerde1 = 3330927, kCorVerde2 = 96044;                // 111, 211, 50 to 44, 119, 1
// Red is in the low byte: 14811135 = 225 * 65536 + 255 * 256 + 255, so red 255, green 255 and blue
// 225, a pale yellow.
constexpr quint32 kCorLinhaItem = 14811135;

QString moeda(Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffNumber, 2); }

QFont fonte(int px, bool negrito)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(px);
    f.setBold(negrito);
    return f;
}
}

// The order is fixed: FormCreate() shows, hides and enables widgets that montarTela() must have
// made, and the filter loop reaches only children that exist when it runs. A widget added later
// needs its own installEventFilter() or the window's keys are not caught there.
TfrmVendaBalcao::TfrmVendaBalcao(TConexao &conexao, QWidget *parent) : QWidget(parent), fConexao(conexao), cdsItens(this)
{
    setObjectName(QStringLiteral("frmVendaBalcao"));
    setWindowTitle(kCaption);
    montarTela();
    FormCreate();
    // The window sees every key before the control that has the focus; an open pop-up menu keeps
    // its own (Enter chooses, Esc closes only the menu).
    for (QWidget *w : findChildren<QWidget *>())
        if (!qobject_cast<QMenu *>(w)) w->installEventFilter(this);
    fUC = std::make_unique<TUCControls>(this, kCaption, QStringLiteral("frmVendaBalcao"));
    fUC->Aplicar(lists::Acesso());
    // The timer fires once, half a second after showEvent() starts it. TimerServicoTimer() starts
    // it again itself when it has to wait.
    fTimerServico.setSingleShot(true);
    fTimerServico.setInterval(500);
    connect(&fTimerServico, &QTimer::timeout, this, [this] { TimerServicoTimer(); });
}

TfrmVendaBalcao::~TfrmVendaBalcao() = default;

QString TfrmVendaBalcao::caption() const { return kCaption; }

int TfrmVendaBalcao::operador() const { return TextToIntDef(Operador::IdOperador()); }

QPushButton *TfrmVendaBalcao::botao(const char *nome, const QString &caption, const QString &hint)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(nome));
    b->setToolTip(hint);
    b->setFixedSize(65, 65);
    // Without focus on click, pressing a button leaves the caret in the field where the cashier
    // was typing.
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(fonte(11, true));
    return b;
}

// With a null valor the panel gets its title alone and the caller adds its own edit to the layout;
// otherwise *valor receives a new label showing "0,00". The panel joins fPaineis so that
// resizeEvent() rounds its corners, and it has no parent until the caller puts it in a layout.
TPanel *TfrmVendaBalcao::painel(const char *nome, const QString &titulo, QLabel **valor)
{
    auto *p = new TPanel;
    p->setObjectName(QString::fromLatin1(nome));
    auto *lay = new QVBoxLayout(p);
    lay->setContentsMargins(8, 4, 8, 4);
    lay->setSpacing(0);
    auto *t = new QLabel(titulo);
    t->setFont(fonte(11, true));
    lay->addWidget(t);
    if (valor) {
        *valor = new QLabel(kZero);
        (*valor)->setFont(fonte(22, true));
        (*valor)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lay->addWidget(*valor);
    }
    p->SetArrendondar(true);
    fPaineis << p;
    return p;
}

void TfrmVendaBalcao::montarTela()
{
    QFont f = fonte(13, false);
    setFont(f);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    raiz->setSpacing(4);

    // The background label is in no layout: it lies beneath the other widgets and resizeEvent()
    // gives it the size of the window.
    imgFundo = new QLabel(this);
    imgFundo->setAlignment(Qt::AlignCenter);
    imgFundo->lower();

    // Header: logo and the customer fields.
    pnlCabecalho = new QWidget;
    pnlCabecalho->setObjectName(QStringLiteral("pnlCabecalho"));
    pnlCabecalho->setFixedHeight(81);
    pnlCabecalho->setAutoFillBackground(true);
    QPalette branco = pnlCabecalho->palette();
    branco.setColor(QPalette::Window, Qt::white);
    pnlCabecalho->setPalette(branco);
    auto *cab = new QHBoxLayout(pnlCabecalho);
    imgLogo = new QLabel;
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(160, 70);
    imgLogo->setAlignment(Qt::AlignCenter);
    cab->addWidget(imgLogo);
    auto *campos = new QGridLayout;
    const auto campo = [](const char *nome, const QString &dica, int tamanho) {
        auto *e = new TEditEx;
        e->setObjectName(QString::fromLatin1(nome));
        e->setPlaceholderText(dica);
        if (tamanho > 0) e->setMaxLength(tamanho);
        return e;
    };
    edtNome = campo("edtNome", QStringLiteral("Nome"), 45);
    edtCpfCnpj = campo("edtCpfCnpj", QStringLiteral("CPF/CNPJ"), 14);
    edtCidade = campo("edtCidade", QStringLiteral("Cidade"), 0);
    edtUF = campo("edtUF", QStringLiteral("UF"), 0);
    EdtBairro = campo("EdtBairro", QStringLiteral("Bairro"), 30);
    edtLogradouro = campo("edtLogradouro", QStringLiteral("Logradouro"), 40);
    edtNumero = campo("edtNumero", QStringLiteral("Núm."), 5);
    edtVale = campo("edtVale", QStringLiteral("Vale N°"), 30);
    edtObservacao = campo("edtObservacao", QStringLiteral("Observação"), 30);
    // City and state cannot be typed in or focused. They are therefore left out of the tab chain
    // below, where btnCidade takes their place, and out of the fields that eventFilter() remembers
    // for refocar().
    for (TEditEx *e : {edtCidade, edtUF}) {
        e->SetReadOnlyEx(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    edtUF->setFixedWidth(40);
    btnCidade = new QPushButton(QStringLiteral("..."));
    btnCidade->setObjectName(QStringLiteral("btnCidade"));
    btnCidade->setFixedWidth(30);
    campos->addWidget(edtNome, 0, 0);
    campos->addWidget(edtCpfCnpj, 0, 1);
    campos->addWidget(edtCidade, 0, 2);
    campos->addWidget(edtUF, 0, 3);
    campos->addWidget(btnCidade, 0, 4);
    campos->addWidget(EdtBairro, 1, 0);
    campos->addWidget(edtLogradouro, 1, 1);
    campos->addWidget(edtNumero, 1, 2, 1, 3);
    campos->addWidget(edtVale, 0, 5);
    campos->addWidget(edtObservacao, 1, 5);
    cab->addLayout(campos, 1);
    raiz->addWidget(pnlCabecalho);
    setTabOrder(edtNome, edtCpfCnpj);
    setTabOrder(edtCpfCnpj, btnCidade);
    setTabOrder(btnCidade, EdtBairro);
    setTabOrder(EdtBairro, edtLogradouro);
    setTabOrder(edtLogradouro, edtNumero);
    setTabOrder(edtNumero, edtVale);
    setTabOrder(edtVale, edtObservacao);

    auto *corpo = new QHBoxLayout;
    corpo->setContentsMargins(6, 0, 6, 6);
    raiz->addLayout(corpo, 1);

    // Left column: entry panels, then the buttons.
    auto *esquerda = new QVBoxLayout;
    corpo->addLayout(esquerda);
    TPanel *pnlCodigo = painel("pnlCodigo", QStringLiteral("CÓDIGO"), nullptr);
    edtLancamento = new TEditEx;
    edtLancamento->setObjectName(QStringLiteral("edtLancamento"));
    edtLancamento->setFont(fonte(26, true));
    pnlCodigo->layout()->addWidget(edtLancamento);
    TPanel *pnlQtde = painel("pnlQuantidade", QStringLiteral("QUANTIDADE"), nullptr);
    edtQtde = new TEditEx;
    edtQtde->setObjectName(QStringLiteral("edtQtde"));
    edtQtde->setFont(fonte(22, true));
    edtQtde->setMaxLength(7);
    edtQtde->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlQtde->layout()->addWidget(edtQtde);
    TPanel *pnlValorUn = painel("pnlValorUn", QStringLiteral("VALOR UN"), &lblValorUn);
    TPanel *pnlTotalItem = painel("pnlTotalItem", QStringLiteral("TOTAL DO ITEM"), &lblTotalItem);
    lblValorUn->setObjectName(QStringLiteral("lblValorUn"));
    lblTotalItem->setObjectName(QStringLiteral("lblTotalItem"));
    for (TPanel *p : {pnlCodigo, pnlQtde, pnlValorUn, pnlTotalItem}) {
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, TPanel::CorDeTColor(kCorPainel));
        p->setPalette(pal);
        // Three 65-pixel buttons and two 6-pixel gaps make 207 pixels, so the panels are as wide
        // as a full row of buttons below them.
        p->setFixedWidth(3 * 65 + 2 * 6);
        esquerda->addWidget(p);
    }

    btnFinalizarVenda = botao("btnFinalizarVenda", QStringLiteral("Finalizar"), QStringLiteral("F6 Finalizar Venda"));
    BtnCacelaItem = botao("BtnCacelaItem", QStringLiteral("Can Item"), QStringLiteral("F7 Cancelar Item"));
    BtnCancel = botao("BtnCancel", QStringLiteral("Can Venda"), QStringLiteral("F8 Cancelar Venda"));
    btnCliente = botao("btnCliente", QStringLiteral("Clientes"), QStringLiteral("F5 Selecionar Cliente"));
    btnLocalizar = botao("btnLocalizar", QStringLiteral("Produtos"), QStringLiteral("F3 Selecionar Produto"));
    btnVendas = botao("btnVendas", QStringLiteral("Vendas"), QStringLiteral("F4 Selecionar Venda"));
    btnTabelaPreco = botao("btnTabelaPreco", QStringLiteral("Tab. Preço"), QStringLiteral("F2 Selecionar Tabela de Preço"));
    btnFuncoesADM = botao("btnFuncoesADM", QStringLiteral("ADM"), QStringLiteral("F9 Funções ADM"));
    btnTEF = botao("btnTEF", QStringLiteral("TEF"), QStringLiteral("F10 TEF"));
    btnGravar = botao("btnGravar", QStringLiteral("Gravar"), QStringLiteral("F11 Gravar"));
    btnSair = botao("btnSair", QStringLiteral("Sair"), QStringLiteral("Sair"));
    const auto espaco = [](const char *nome) {
        auto *s = new QWidget;
        s->setObjectName(QString::fromLatin1(nome));
        s->setFixedWidth(6);
        return s;
    };
    // Spacing is zero because the gaps are widgets of their own. That lets ajustarLinha3() and
    // ajustarGravar() hide a gap together with its button; layout spacing could not be switched
    // off gap by gap.
    const auto linha = [&](std::initializer_list<QWidget *> ws, const char *nome) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(nome));
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        for (QWidget *b : ws) l->addWidget(b);
        l->addStretch();
        esquerda->addWidget(w);
        return w;
    };
    linha({btnFinalizarVenda, espaco(""), BtnCacelaItem, espaco(""), BtnCancel}, "pnlLinha1");
    linha({btnCliente, espaco(""), btnLocalizar, espaco(""), btnVendas}, "pnlLinha2");
    spcTabelaPreco = espaco("spcTabelaPreco");
    spcADM = espaco("spcADM");
    pnlLinha3 = linha({btnTabelaPreco, spcTabelaPreco, btnFuncoesADM, spcADM, btnTEF}, "pnlLinha3");
    spcGravar = espaco("spcGravar");
    linha({btnGravar, spcGravar, btnSair}, "pnlLinha4");
    esquerda->addStretch();

    // Right column: product, notices, items and totals.
    auto *direita = new QVBoxLayout;
    corpo->addLayout(direita, 1);
    TPanel *pnlProduto = painel("pnlProduto", QStringLiteral("PRODUTO"), &lblProduto);
    lblProduto->setObjectName(QStringLiteral("lblProduto"));
    lblProduto->setAlignment(Qt::AlignCenter);
    lblProduto->clear();
    TPanel *pnlAvisos = painel("pnlAvisos", QStringLiteral("AVISOS"), &lblAviso);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setAlignment(Qt::AlignCenter);
    lblAviso->clear();
    direita->addWidget(pnlProduto);
    direita->addWidget(pnlAvisos);

    TPanel *pnlItens = new TPanel;
    pnlItens->setObjectName(QStringLiteral("pnlItens"));
    pnlItens->SetArrendondar(true);
    fPaineis << pnlItens;
    auto *li = new QVBoxLayout(pnlItens);
    li->setContentsMargins(4, 4, 4, 4);
    grdItens = new QTableView;
    grdItens->setObjectName(QStringLiteral("grdItens"));
    grdItens->setModel(&cdsItens);
    grdItens->setFocusPolicy(Qt::NoFocus);
    grdItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdItens->setSelectionMode(QAbstractItemView::NoSelection);
    grdItens->verticalHeader()->hide();
    grdItens->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdItens->verticalHeader()->setDefaultSectionSize(32);
    grdItens->horizontalHeader()->setSectionResizeMode(TItensVendaModel::Nome, QHeaderView::Stretch);
    grdItens->setColumnHidden(TItensVendaModel::Index, true);
    grdItens->setColumnHidden(TItensVendaModel::Cancelado, true);
    grdItens->setFont(fonte(15, false));
    QPalette pg = grdItens->palette();
    pg.setColor(QPalette::Base, TPanel::CorDeTColor(kCorLinhaItem));
    grdItens->setPalette(pg);
    li->addWidget(grdItens);
    direita->addWidget(pnlItens, 1);

    auto *totais = new QHBoxLayout;
    liSubtotal = painel("liSubtotal", QStringLiteral("SUBTOTAL"), &lblSubtotal);
    liTaxa = painel("liTaxa", QStringLiteral("TAXAS"), &lblTaxa);
    // painel() adds the title before the value, so the first label found is the title. The search
    // must stay an unnamed one, as the label gets its name only on the next line.
    lblTituloTaxa = liTaxa->findChild<QLabel *>();
    lblTituloTaxa->setObjectName(QStringLiteral("lblTituloTaxa"));
    liPgAntecipado = painel("liPgAntecipado", QStringLiteral("PGTO. ANTECIPADO"), &lblPgAntecipado);
    TPanel *pnlTotal = painel("pnlTotal", QStringLiteral("TOTAL"), &lblTotal);
    lblSubtotal->setObjectName(QStringLiteral("lblSubtotal"));
    lblTaxa->setObjectName(QStringLiteral("lblTaxa"));
    lblPgAntecipado->setObjectName(QStringLiteral("lblPgAntecipado"));
    lblTotal->setObjectName(QStringLiteral("lblTotal"));
    lblTotal->setFont(fonte(30, true));
    for (TPanel *p : {pnlProduto, pnlAvisos, liSubtotal, liTaxa, liPgAntecipado}) {
        p->SetColor1(TPanel::CorDeTColor(kCorAzul1));
        p->SetColor2(TPanel::CorDeTColor(kCorAzul2));
        p->SetGradiente(true);
    }
    pnlTotal->SetColor1(TPanel::CorDeTColor(kCorVerde1));
    pnlTotal->SetColor2(TPanel::CorDeTColor(kCorVerde2));
    pnlTotal->SetGradiente(true);
    for (TPanel *p : {pnlProduto, pnlAvisos, liSubtotal, liTaxa, liPgAntecipado, pnlTotal})
        for (QLabel *l : p->findChildren<QLabel *>()) {
            QPalette pl = l->palette();
            pl.setColor(QPalette::WindowText, Qt::white);
            l->setPalette(pl);
        }
    lblProduto->setFont(fonte(24, true));
    for (TPanel *p : {liSubtotal, liTaxa, liPgAntecipado, pnlTotal}) totais->addWidget(p);
    liSubtotal->hide();
    liTaxa->hide();
    liPgAntecipado->hide();
    direita->addLayout(totais);

    // Menus of the ADM and TEF buttons and of the price tables.
    pFuncoesADM = new QMenu(this);
    pFuncoesADM->setObjectName(QStringLiteral("pFuncoesADM"));
    // The handler is a member pointer captured by value and called inside ErrorReport::guarded, as
    // for the buttons. A null handler leaves the entry without a connection.
    const auto acao = [this](QMenu *m, const char *nome, const QString &caption, void (TfrmVendaBalcao::*h)() = nullptr) {
        QAction *a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(nome));
        if (h) connect(a, &QAction::triggered, this, ErrorReport::guarded([this, h] { (this->*h)(); }));
        return a;
    };
    AberturadeCaixa1 = acao(pFuncoesADM, "AberturadeCaixa1", QStringLiteral("Abertura de Caixa"), &TfrmVendaBalcao::AberturadeCaixa1Click);
    FechamentodeCaixa1 =
        acao(pFuncoesADM, "FechamentodeCaixa1", QStringLiteral("Fechamento de Caixa"), &TfrmVendaBalcao::FechamentodeCaixa1Click);
    VisualizarCaixa1 = acao(pFuncoesADM, "VisualizarCaixa1", QStringLiteral("Visualizar Caixa"), &TfrmVendaBalcao::VisualizarCaixa1Click);
    Suprimento1 = acao(pFuncoesADM, "Suprimento1", QStringLiteral("Suprimento"), &TfrmVendaBalcao::Suprimento1Click);
    Sangria1 = acao(pFuncoesADM, "Sangria1", QStringLiteral("Sangria"), &TfrmVendaBalcao::Sangria1Click);
    Despesa1 = acao(pFuncoesADM, "Despesa1", QStringLiteral("Despesa"), &TfrmVendaBalcao::Despesa1Click);
    ReimprimirVenda1 = acao(pFuncoesADM, "ReimprimirVenda1", QStringLiteral("Reimprimir Venda"), &TfrmVendaBalcao::ReimprimirVenda1Click);
    ReimprimirSuprimentoSangria1 = acao(pFuncoesADM, "ReimprimirSuprimentoSangria1", QStringLiteral("Reimprimir Suprimento/Sangria"),
                                        &TfrmVendaBalcao::ReimprimirSuprimentoSangria1Click);
    pTef = new QMenu(this);
    pTef->setObjectName(QStringLiteral("pTef"));
    ReimprimirTransao1 = acao(pTef, "ReimprimirTransao1", QStringLiteral("Reimprimir Transação"), &TfrmVendaBalcao::ReimprimirTransao1Click);
    ResgatedePrmio1 = acao(pTef, "ResgatedePrmio1", QStringLiteral("Resgate de Prêmio"), &TfrmVendaBalcao::ResgatedePrmio1Click);
    CancelarUltimaTransao1 =
        acao(pTef, "CancelarUltimaTransao1", QStringLiteral("Cancelar Transação"), &TfrmVendaBalcao::CancelarUltimaTransao1Click);
    pTabelaPreco = new QMenu(this);
    pTabelaPreco->setObjectName(QStringLiteral("pTabelaPreco"));

    const auto clique = [this](QPushButton *b, void (TfrmVendaBalcao::*h)()) {
        connect(b, &QPushButton::clicked, this, ErrorReport::guarded([this, h] { (this->*h)(); }));
    };
    clique(btnFinalizarVenda, &TfrmVendaBalcao::btnFinalizarVendaClick);
    clique(BtnCacelaItem, &TfrmVendaBalcao::BtnCacelaItemClick);
    clique(BtnCancel, &TfrmVendaBalcao::BtnCancelClick);
    clique(btnCliente, &TfrmVendaBalcao::btnClienteClick);
    clique(btnLocalizar, &TfrmVendaBalcao::btnLocalizarClick);
    clique(btnVendas, &TfrmVendaBalcao::btnVendasClick);
    clique(btnTabelaPreco, &TfrmVendaBalcao::btnTabelaPrecoClick);
    clique(btnFuncoesADM, &TfrmVendaBalcao::btnFuncoesADMClick);
    clique(btnTEF, &TfrmVendaBalcao::btnTEFClick);
    clique(btnGravar, &TfrmVendaBalcao::btnGravarClick);
    clique(btnSair, &TfrmVendaBalcao::btnSairClick);
    clique(btnCidade, &TfrmVendaBalcao::btnCidadeClick);
    // textChanged also fires for changes made in code. The clear() in LimparTela() gets here while
    // fProduto may still be set, so the handler has to cope with an empty quantity and a product
    // at hand.
    connect(edtQtde, &QLineEdit::textChanged, this, [this] { ErrorReport::guard([this] { edtQtdePropertiesChange(); }); });
}

// Configuracoes must be set before tipoConfigurado() is called, since that method skips the SAT
// test while the pointer is null. The row of optional buttons is arranged after their visibility
// is settled.
void TfrmVendaBalcao::FormCreate()
{
    fProduto.reset();
    fEdtFocusControl = nullptr;
    Configuracoes = &TConfigSATBlo::GetInstance();
    const int equipamento = Configuracoes->Sat().EquipamentoSAT();
    // Equipment 2 sets bMFE in any state, equipment 1 only in CE: 1 with "ce" gives true through
    // toUpper(), 1 with "SP" gives false.
    bMFE = equipamento == 2 || (equipamento == 1 && DadosEmpresa.UF.toUpper() == QLatin1String("CE"));
    TipoEmissao = tipoConfigurado();
    CarregarTabelasPreco();

    bVendaAberta = false;
    fAutoFechar = false;
    fIdQmc = 0;
    fDelivery = false;
    fIdEntregador = 0;
    fPercentTaxa = Currency();
    fValorTaxa = Currency();
    bTaxaServico = false;
    fTipoComissao = TTipoComissao::Normal;
    fMenuProcesso = nullptr;
    fMenuContas = nullptr;
    bTelaCheia = false;
    BloquearCliente(true);

    // ADM: the reprint only on fiscal stations; the cash items only with cash control.
    ReimprimirVenda1->setVisible(TipoEmissao != TTipoEmissaoDocumento::dNaoFiscal);
    const bool controleCaixa =
        ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("ControleDoCaixa"), QStringLiteral("False"), fConexao), false);
    for (QAction *a : {AberturadeCaixa1, FechamentodeCaixa1, VisualizarCaixa1, Suprimento1, Sangria1, Despesa1,
                       ReimprimirSuprimentoSangria1})
        a->setVisible(controleCaixa);
    // The ADM button goes away when its menu would be empty, that is with no cash control and no
    // fiscal document to reprint.
    btnFuncoesADM->setVisible(controleCaixa || ReimprimirVenda1->isVisible());
    // Both conditions are needed: TEF switched on in the settings and an instance that exists.
    // limparTransacoesTEF() makes the same test before it uses the pointer.
    btnTEF->setVisible(TConfigIni::GetInstance().TEF().AtivarTEF() && InstanciaTEF);
    ajustarLinha3();

    btnFinalizarVenda->setEnabled(!TConfigIni::GetInstance().BloquearFinalizacao());

    // An unplugged scale must not stop the selling: say so once; weighed items then get the
    // scale's own status message.
    BalancaFx = &TBalancaFx::GetInstance(true);
    if (BalancaFx->GetSituacao() != TTipoSituacao::tsNaoConfigurado) {
        try {
            BalancaFx->Conectar();
        } catch (...) {
            MsgBox(ErrorReport::textOf(std::current_exception()), caption(), MB_ICONWARNING);
        }
    }
}

// The order of the tests sets the priority: with NFCe active and SAT equipment configured, the
// result is NFCe. With neither, the sale is non-fiscal.
TTipoEmissaoDocumento TfrmVendaBalcao::tipoConfigurado() const
{
    if (ConfigBool(GetConfig(QStringLiteral("NFCe"), QStringLiteral("ativado"), QStringLiteral("False"), fConexao), false))
        return TTipoEmissaoDocumento::NFCe;
    if (Configuracoes && Configuracoes->Sat().EquipamentoSAT() != 0) return TTipoEmissaoDocumento::CFe;
    return TTipoEmissaoDocumento::dNaoFiscal;
}

// isHidden() tells whether a button was hidden on purpose. isVisible() would not serve, because it
// is false for every child until the window is on screen, and FormCreate() calls this before that.
// A gap shows only between two shown buttons: with price and TEF but no ADM, spcTabelaPreco
// separates them and spcADM is hidden. With none of the three, the whole row goes.
void TfrmVendaBalcao::ajustarLinha3()
{
    const bool preco = !btnTabelaPreco->isHidden(), adm = !btnFuncoesADM->isHidden(), tef = !btnTEF->isHidden();
    spcTabelaPreco->setVisible(preco && (adm || tef));
    spcADM->setVisible(adm && tef);
    pnlLinha3->setVisible(preco || adm || tef);
}

// The save button shows only while it is enabled and fAutoFechar is off. showEvent() calls this
// again, after the constructor has applied the access rights.
void TfrmVendaBalcao::ajustarGravar()
{
    const bool mostrar = btnGravar->isEnabled() && !fAutoFechar;
    btnGravar->setVisible(mostrar);
    spcGravar->setVisible(mostrar);
}

void TfrmVendaBalcao::SetAutoFechar(bool on)
{
    fAutoFechar = on;
    ajustarGravar();
}

void TfrmVendaBalcao::BloquearOperacoesDelivery()
{
    for (QPushButton *b : {btnVendas, BtnCancel, BtnCacelaItem}) b->setEnabled(false);
}

// Takes ownership of the sale and destroys the previous one. A null sale is accepted and shows
// zero totals plus the current fee. The rows in cdsItens are not touched here.
void TfrmVendaBalcao::SetVenda(std::unique_ptr<TVenda> venda)
{
    fVenda = std::move(venda);
    AtualizarTotais();
}

bool TfrmVendaBalcao::event(QEvent *e)
{
    if (e->type() == QEvent::ParentChange) {
        // Inside the window manager: no title-bar buttons, no system menu (and so no Ctrl+F4).
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
            sub->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
            sub->setSystemMenu(nullptr);
            QMdiArea *area = sub->mdiArea();
            // Reparenting can happen more than once, so the connection is made only the first
            // time; a second one would run FormActivate() twice per activation.
            if (area && !fAtivacao)
                fAtivacao = connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow *ativa) {
                    if (ativa == sub) ErrorReport::guard([this] { FormActivate(); });
                });
        }
    }
    return QWidget::event(e);
}

void TfrmVendaBalcao::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for instance when a minimized program is
    // restored. Passing them on would clear the product name and repeat the service check in the
    // middle of a sale.
    if (e->spontaneous()) return;
    ErrorReport::guard([this] {
        ajustarGravar();
        ExibirAviso();
        lblProduto->clear();
        fTimerServico.start();
        FormActivate();
    });
}

// An edit of this window that already has the focus keeps it, so coming back to the window does
// not take the cashier out of a customer field. In other cases the focus goes to the code field.
void TfrmVendaBalcao::FormActivate()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()); sub && !sub->isMaximized()) sub->showMaximized();
    QWidget *foco = QApplication::focusWidget();
    const bool emCampo = foco && foco != this && isAncestorOf(foco) && qobject_cast<TEditEx *>(foco);
    if (!emCampo) edtLancamento->setFocus(Qt::OtherFocusReason);
}

void TfrmVendaBalcao::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    for (TPanel *p : std::as_const(fPaineis)) p->MakeRounded();
    // Dividing by 35 while rows are 32 pixels high keeps the count at or below the whole rows that
    // fit: 350 pixels give 10 rows, which take 320. The minimum of 1 covers a grid with no height
    // yet.
    fLinhasVisiveis = qMax(1, grdItens->viewport()->height() / 35);
    imgFundo->setGeometry(rect());
    seguirUltimoItem();
}

void TfrmVendaBalcao::seguirUltimoItem()
{
    // The newest row is the last of the rows the grid shows; the grid lays its new rows out first,
    // or the scroll would stop at the old end.
    const int ultima = cdsItens.rowCount() - 1;
    if (ultima < 0) return;
    grdItens->doItemsLayout();
    // With 12 rows and 10 visible, the last index is 11 and row 2 goes to the top, so rows 2 to 11
    // show. When the rows fit, the result is negative and qMax() makes it 0.
    grdItens->scrollTo(cdsItens.index(qMax(0, ultima - fLinhasVisiveis + 1), 0), QAbstractItemView::PositionAtTop);
}

void TfrmVendaBalcao::mousePressEvent(QMouseEvent *e)
{
    QWidget::mousePressEvent(e);
    refocar();
}

// fEdtFocusControl is the field that last received the focus, as noted by eventFilter(). If it is
// null, or has since been disabled or hidden, the code field takes the focus instead.
void TfrmVendaBalcao::refocar()
{
    if (fEdtFocusControl && fEdtFocusControl->isEnabled() && fEdtFocusControl->isVisibleTo(this))
        fEdtFocusControl->setFocus(Qt::OtherFocusReason);
    else
        edtLancamento->setFocus(Qt::OtherFocusReason);
}

// Function keys call the click handlers directly, without Qt's own check that a button can be
// clicked, so the handlers need this test. isVisibleTo(this) looks at the button's state within
// the window, even while the window itself is not shown.
bool TfrmVendaBalcao::ativo(const QWidget *botao, bool exigeVisivel) const
{
    return botao->isEnabled() && (!exigeVisivel || botao->isVisibleTo(this));
}

// An open sale takes precedence, and the cash register is not queried then. Change bVendaAberta
// before calling this, or the old notice stays.
void TfrmVendaBalcao::ExibirAviso()
{
    if (bVendaAberta) {
        lblAviso->setText(QStringLiteral("VENDA"));
        return;
    }
    const bool aberto = TControleCaixa::GetInstance(&fConexao)->VerificarCaixa(IdCaixaEstacao, operador(), false);
    lblAviso->setText(aberto ? QStringLiteral("CAIXA ABERTO") : QStringLiteral("CAIXA FECHADO"));
}

void TfrmVendaBalcao::AtualizarTotais()
{
    const TVendaDto *d = fVenda ? fVenda->GetDados() : nullptr;
    const Currency subtotal = d ? d->GetSubTotal(true) : Currency();
    const Currency antecipado = d ? d->GetTotalPagoAntecipado() : Currency();
    // The fee is not part of the sale's own total, so it is added here and the sum is rounded
    // once, half to even: 10,00 plus 0,125 is 10,125 and shows as 10,12.
    const Currency total = ((d ? d->GetTotal(true, true, true) : Currency()) + fValorTaxa).roundedHalfEven(2);
    lblSubtotal->setText(moeda(subtotal));
    lblTaxa->setText(moeda(fValorTaxa));
    lblPgAntecipado->setText(moeda(antecipado));
    lblTotal->setText(moeda(total));
}

// Pendentes() is asked before the file and the list are cleared, since an emptied list would have
// nothing left to report. With desfazerPendentes false the records are dropped without calling
// FinalizaTransacao(). Without TEF the method does nothing.
void TfrmVendaBalcao::limparTransacoesTEF(bool desfazerPendentes)
{
    if (!TConfigIni::GetInstance().TEF().AtivarTEF() || !InstanciaTEF) return;
    TListaTransacoesEfetuadas &lista = InstanciaTEF->GetTransacoesEfetuadas();
    if (desfazerPendentes && lista.Pendentes()) InstanciaTEF->FinalizaTransacao();
    lista.ApagaArquivo();
    lista.Clear();
}

// With LimparVenda false the TVenda object keeps its contents and just the screen is reset. The
// object itself is kept in both cases.
void TfrmVendaBalcao::LimparTela(bool LimparVenda)
{
    if (LimparVenda && fVenda) fVenda->Clear();
    cdsItens.EmptyDataSet();
    // The flag has to fall before ExibirAviso() runs further down; otherwise the notice would stay
    // at "VENDA" instead of showing the state of the cash register.
    bVendaAberta = false;
    bEmOperacao = false;
    BloquearCliente(true);
    edtLancamento->clear();
    edtQtde->clear();
    lblProduto->clear();
    for (QLabel *l : {lblValorUn, lblTotalItem, lblSubtotal, lblTaxa, lblPgAntecipado, lblTotal}) l->setText(kZero);
    for (TEditEx *e : {edtNome, edtCpfCnpj, edtCidade, edtUF, EdtBairro, edtLogradouro, edtNumero, edtVale, edtObservacao})
        e->clear();
    fPercentDesconto = Currency();
    fImprimirCFe = false;
    fDescontoCartao = Currency();
    limparTransacoesTEF(true);
    edtLancamento->setFocus(Qt::OtherFocusReason);
    ExibirAviso();
    fProduto.reset();
}

// bTelaCheia is set before the switch, so FormClose() undoes full screen even if EntrarTelaCheia()
// stopped halfway with an exception.
void TfrmVendaBalcao::TelaCheia()
{
    bTelaCheia = true;
    pnlCabecalho->setFixedHeight(105);
    EntrarTelaCheia();
    CarregarFundo();
}

void TfrmVendaBalcao::EntrarTelaCheia()
{
    try {
        QWidget *principal = fMainMenu ? fMainMenu->window() : TMDI::instance().FormPai();
        // Out of sight but still there: the menu's shortcuts (F12 and the like) keep working.
        if (fMainMenu) fMainMenu->setFixedHeight(0);
        if (principal && principal != this) {
            // Qt hides a window when its flags change, so a show call has to follow
            // setWindowFlag(); showMaximized() does both jobs here.
            principal->showNormal();
            principal->setWindowFlag(Qt::FramelessWindowHint, true);
            principal->move(0, 0);
            principal->showMaximized();
        }
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->showMaximized();
    } catch (...) {
        throw EMavoError(QStringLiteral("EntrarTelaCheia.") + ErrorReport::textOf(std::current_exception()));
    }
}

void TfrmVendaBalcao::SairTelaCheia()
{
    try {
        if (fMainMenu) {
            // setFixedHeight(0) had set both the minimum and the maximum, so both limits have to
            // be lifted for the menu bar to return.
            fMainMenu->setMinimumHeight(0);
            fMainMenu->setMaximumHeight(QWIDGETSIZE_MAX);
        }
        if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) sub->showMinimized();
        QWidget *principal = fMainMenu ? fMainMenu->window() : TMDI::instance().FormPai();
        if (principal && principal != this) {
            // The window state is read before the flag changes and set again afterwards, so a
            // maximized main window comes back maximized. The show() is needed because the flag
            // change hides it.
            const Qt::WindowStates estado = principal->windowState();
            principal->setWindowFlag(Qt::FramelessWindowHint, false);
            principal->setWindowState(estado);
            principal->show();
        }
    } catch (...) {
        throw EMavoError(QStringLiteral("SairTelaCheia.") + ErrorReport::textOf(std::current_exception()));
    }
}

// A missing or empty resource, or data that does not load as PNG, leaves the window without a
// background and raises no error.
void TfrmVendaBalcao::CarregarFundo()
{
    QFile recurso(QStringLiteral(":/fundo"));
    if (!recurso.exists() || recurso.size() == 0) return;
    QPixmap fundo;
    if (recurso.open(QIODevice::ReadOnly) && fundo.loadFromData(recurso.readAll(), "PNG")) imgFundo->setPixmap(fundo);
}

// The check applies only with NFCe active. One message covers both an error and a plain negative
// answer from the service.
void TfrmVendaBalcao::TimerServicoTimer()
{
    fTimerServico.stop();
    // A device wait pumps events and holds the shared connection: the check runs once it ended.
    if (DeviceWait::active()) {
        fTimerServico.start();
        return;
    }
    try {
        if (!ConfigBool(GetConfig(QStringLiteral("NFCe"), QStringLiteral("ativado"), QStringLiteral("False"), fConexao), false))
            return;
        IEmissorNFe *emissor =
            EmissorNFe::GetEmissorNFe(EmissorNFe::TTipoVendaXML::toNFe, fConexao, EmissorNFe::TTipoOperacao::toEmissao);
        if (!emissor) return;
        const TReturnBoolean r = emissor->ConsultaServico();
        if (r.HasError || !r.Value)
            MsgBox(QStringLiteral("Erro ao verificar comunicação com o servidor da Sefaz.\r") + r.Mensage, caption(), MB_ICONERROR);
    } catch (...) {
        // The check never interrupts the cashier beyond its one message.
    }
}

// Items alone do not make an open sale: with 3 items and fIdQmc at 0 the result is true and
// btnSairClick() refuses to leave, while with fIdQmc at 15 it is false and the window may close.
bool TfrmVendaBalcao::VendaEmAberto() const
{
    const TVendaDto *d = fVenda ? fVenda->GetDados() : nullptr;
    return d && d->Itens.Count() > 0 && fIdQmc == 0;
}

void TfrmVendaBalcao::btnSairClick()
{
    if (!ativo(btnSair)) return;
    if (VendaEmAberto()) {
        MsgBox(QStringLiteral("Existe uma venda em aberto. Finalize a venda ou cancele antes de sair."), caption(),
               MB_ICONINFORMATION);
        return;
    }
    FormClose();
}

// fFechando comes first, because closeEvent() ignores a close while it is false. The sale object
// is released before the rollback, which discards what was not committed on the shared connection.
void TfrmVendaBalcao::FormClose()
{
    fFechando = true;
    // The two menu entries get F8 and F11 back, keys this window uses for itself. FormCreate()
    // starts both pointers at null, so entries that were never handed over are skipped.
    if (fMenuProcesso) fMenuProcesso->setShortcut(QKeySequence(Qt::Key_F8));
    if (fMenuContas) fMenuContas->setShortcut(QKeySequence(Qt::Key_F11));
    if (BalancaFx) BalancaFx->Desconectar();
    fVenda.reset();
    fConexao.Rollback();
    // No sale is open once the window is gone, even one closed with its delivery order's items.
    bEmOperacao = false;
    TMDI::instance().ApagaForm(this);
    if (bTelaCheia) SairTelaCheia();
}

void TfrmVendaBalcao::closeEvent(QCloseEvent *e)
{
    // Alt+F4, Ctrl+F4 and the window manager close nothing: only "Sair" does.
    if (fFechando) e->accept();
    else e->ignore();
}

// Returns true when the key is used up. Combinations with Ctrl or Alt are left alone, but Shift is
// not tested, so Shift+F6 acts as F6. Enter in the code and quantity fields returns false so that
// filtrarTecla() can run their own handlers; elsewhere it moves to the code field and goes no
// further, so on btnCidade it does not press the button.
bool TfrmVendaBalcao::teclaDaJanela(QObject *alvo, QKeyEvent *k)
{
    const int tecla = k->key();
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
        if (alvo == edtLancamento || alvo == edtQtde) return false;
        edtLancamento->setFocus(Qt::OtherFocusReason);
        return true;
    }
    // The handlers are called whatever the state of their buttons, so each handler has to test
    // that itself, as btnSairClick() does with ativo(). A new key also has to be in the range that
    // the ShortcutOverride case of eventFilter() claims.
    switch (tecla) {
    case Qt::Key_Escape: btnSairClick(); return true;
    case Qt::Key_F2: btnTabelaPrecoClick(); return true;
    case Qt::Key_F3: btnLocalizarClick(); return true;
    case Qt::Key_F4: btnVendasClick(); return true;
    case Qt::Key_F5: btnClienteClick(); return true;
    case Qt::Key_F6: btnFinalizarVendaClick(); return true;
    case Qt::Key_F7: BtnCacelaItemClick(); return true;
    case Qt::Key_F8: BtnCancelClick(); return true;
    case Qt::Key_F9: btnFuncoesADMClick(); return true;
    case Qt::Key_F10: btnTEFClick(); return true;
    case Qt::Key_F11: btnGravarClick(); return true;
    default: return false;
    }
}

// The result says whether to swallow the key. The KeyPress handlers take aceita by reference and
// refuse a character by setting it to false. A key that no rule concerns returns false and reaches
// the control.
bool TfrmVendaBalcao::filtrarTecla(QObject *o, QKeyEvent *k)
{
    if (teclaDaJanela(o, k)) return true;
    bool aceita = true;
    if (o == edtLancamento) {
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            edtLancamentoKeyDown();
            return true;
        }
        edtLancamentoKeyPress(k, aceita);
    } else if (o == edtQtde) {
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            edtQtdeKeyDown();
            return true;
        }
    } else if (o == edtCpfCnpj) {
        edtCpfCnpjKeyPress(k, aceita);
    } else if (o == edtNumero) {
        edtNumeroKeyPress(k, aceita);
    }
    return !aceita;
}

bool TfrmVendaBalcao::eventFilter(QObject *o, QEvent *e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride: {
        // The window's keys win over any shortcut of the program while it has the focus.
        auto *k = static_cast<QKeyEvent *>(e);
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary KeyPress instead of
        // firing a shortcut. Esc and F2 to F11 are claimed; F12 is outside the range and still
        // works as a menu shortcut, and so do combinations with Ctrl or Alt.
        const int t = k->key();
        if (!(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            (t == Qt::Key_Escape || (t >= Qt::Key_F2 && t <= Qt::Key_F11))) {
            e->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        // It starts as true so that a handler that throws before the assignment leaves the key
        // consumed, and the control does not act on it as well.
        bool consumida = true;
        ErrorReport::guard([&] { consumida = filtrarTecla(o, static_cast<QKeyEvent *>(e)); });
        if (consumida) return true;
        break;
    }
    // Noting the field here is what lets refocar() return to it after a click on the grid or on an
    // empty part of the window.
    case QEvent::FocusIn:
        if (qobject_cast<TEditEx *>(o) || o == btnCidade)
            if (o != edtCidade && o != edtUF) fEdtFocusControl = static_cast<QWidget *>(o);
        break;
    case QEvent::MouseButtonRelease:
        // The call is queued so that the focus moves only after the grid has finished with the
        // mouse release.
        if (o == grdItens->viewport() || o == grdItens) QMetaObject::invokeMethod(this, [this] { refocar(); }, Qt::QueuedConnection);
        break;
    default: break;
    }
    return QWidget::eventFilter(o, e);
}
