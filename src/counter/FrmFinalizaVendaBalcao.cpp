/*
 * Closes a counter sale: it shows what is due, takes payments made now, on term lines or from the
 * customer's credit, charges the cards and hands the result to the sale. SetVenda fills the
 * fields. Typing runs campoAlterado and then CalcularTotais, while leaving a field runs
 * campoSaida, which formats it and may ask for the discount password. pagar builds the payment
 * lines, PagarCartoes charges them, and then the payment goes onto the sale. fCalculando keeps the
 * program's own field changes from restarting the sums. The payment lines outlive a failed
 * attempt, so a charged card is skipped on the next.
 */
#include "counter/FrmFinalizaVendaBalcao.h"

#include "access/ControleAcesso.h"
#include "access/Senha.h"
#include "access/UCControls.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Conversion.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "lists/Acesso.h"
#include "counter/FrmPGPos.h"
#include "counter/FrmPGTef.h"
#include "lists/LstAuxiliar.h"
#include "sale/Calculo.h"
#include "sale/CalculoAcrescimoDesconto.h"
#include "sale/FinanceiroDiferenca.h"
#include "sale/FinanceiroEstorno.h"
#include "sale/PessoaDto.h"
#include "sale/SqlValues.h"
#include "sale/Venda.h"
#include "sale/VendaDto.h"
#include "sale/VendaFormaPgtoBlo.h"
#include "sat/Sat.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditEx.h"
#include "ui/KeyFilters.h"
#include "tef/TEF.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Windows message box flag values; 36 joins the yes/no buttons (4) and the question icon (32).
constexpr int MB_ICONERROR = 16, MB_YESNO_QUESTION = 36, MB_ICONINFORMATION = 64;
const QString kCaption = QStringLiteral("Fechar Venda");
// Text of a payment or term field that has no payment type behind it or is not open yet. The sums
// test for it through emUso and leave such a field out.
const QString kNaoUsado = QStringLiteral("*");
const QString kLinhaVazia = QStringLiteral("-----------------------------------------");
// Counted in characters by filtrarValor, so a typed comma uses up one of them.
constexpr int kMaxDigitos = 7;

QString moeda(Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffCurrency, 2); }
QString duasCasas(Currency v) { return CurrencyToTextFmt(v, TFloatFormat::ffFixed, 2); }
Currency arred2(Currency v) { return TCalculo::Arredondamento(-2, v); }
Currency valor(const QLineEdit *e) { return TextToCurrency(e->text()); }
bool emUso(const QLineEdit *e) { return e->text() != kNaoUsado; }

// The card kind of an NFC-e payment kind; false for kinds no card dialog takes.
bool tipoCartao(TTipoNFCe kind, TTipoTransacao &tipo)
{
    // Credit is 3, debit is 4, and 10 to 13 all go as voucher. On false, tipo is left unassigned,
    // so a caller must return without reading it.
    switch (int(kind)) {
    case 3: tipo = TTipoTransacao::ttCredito; return true;
    case 4: tipo = TTipoTransacao::ttDebito; return true;
    case 10: case 11: case 12: case 13: tipo = TTipoTransacao::ttVoucher; return true;
    default: return false;
    }
}

QFont fonte(int px, bool negrito)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(px);
    f.setBold(negrito);
    return f;
}

QLabel *rotulo(const QString &texto, QWidget *pai = nullptr)
{
    auto *l = new QLabel(texto, pai);
    l->setFont(fonte(12, true));
    return l;
}

// Runs the body with the recomputation of the figures held off, and lets it go again after.
class TSemRecalculo {
public:
    // The earlier state is kept and put back, so guards can be nested: when LimparCampos ends
    // inside SetVenda, its guard restores true and the sums stay off until SetVenda's own guard
    // ends.
    explicit TSemRecalculo(bool &flag) : m_flag(flag), m_antes(flag) { m_flag = true; }
    ~TSemRecalculo() { m_flag = m_antes; }

private:
    bool &m_flag;
    bool m_antes;
};
}

TfrmFinalizaVendaBalcao::TfrmFinalizaVendaBalcao(TConexao &conexao, QWidget *parent)
    : QDialog(parent), fConexao(conexao), fAcesso(lists::Acesso())
{
    setObjectName(QStringLiteral("frmFinalizaVendaBalcao"));
    setWindowTitle(kCaption);
    setModal(true);
    montarTela();
    // The dialog sees every key before the control that has the focus.
    installEventFilter(this);
    // Covers the controls that exist at this moment, so montarTela has to run first; a control
    // created later would need the filter installed by hand.
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
    fUC = std::make_unique<TUCControls>(this, QStringLiteral("Venda Balcão"), QStringLiteral("frmFinalizaVendaBalcao"));
    fUC->Aplicar(fAcesso);
}

TfrmFinalizaVendaBalcao::~TfrmFinalizaVendaBalcao() = default;

QString TfrmFinalizaVendaBalcao::caption() const { return kCaption; }

// The pointer is kept, not the object, so the rights must outlive the dialog or be replaced. Null
// is allowed: acesso() then falls back to rights of its own.
void TfrmFinalizaVendaBalcao::SetAcesso(const TControleAcesso *acesso)
{
    fAcesso = acesso;
    fUC->Aplicar(fAcesso);
}

void TfrmFinalizaVendaBalcao::montarTela()
{
    setFont(fonte(12, false));
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(6, 6, 6, 6);
    raiz->setSpacing(4);

    const auto campoValor = [this](const QString &nome) {
        auto *e = new TEditEx;
        e->setObjectName(nome);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(110);
        // textChanged also fires when the program calls setText, so code that fills these fields
        // holds a TSemRecalculo while doing it. Without that, each setText would run the sums on
        // half-filled fields.
        connect(e, &QLineEdit::textChanged, this, [this, e] { ErrorReport::guard([&] { campoAlterado(e); }); });
        return e;
    };
    const auto somenteLeitura = [](TEditEx *e) {
        // With no focus policy, Tab and the mouse pass these fields by, and the Enter key's
        // focusNextChild skips them too.
        e->SetReadOnlyEx(true);
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };

    // Top: surcharge, discount, seller, fee and the amount due.
    pnlTopo = new QWidget;
    pnlTopo->setObjectName(QStringLiteral("pnlTopo"));
    auto *topo = new QGridLayout(pnlTopo);
    topo->setContentsMargins(4, 4, 4, 4);
    edtpAcrescimo = campoValor(QStringLiteral("edtpAcrescimo"));
    edtvAcrescimo = campoValor(QStringLiteral("edtvAcrescimo"));
    edtpDesconto = campoValor(QStringLiteral("edtpDesconto"));
    edtvDesconto = campoValor(QStringLiteral("edtvDesconto"));
    topo->addWidget(rotulo(QStringLiteral("Acréscimo:")), 0, 0);
    topo->addWidget(new QLabel(QStringLiteral("Percentual (%)")), 0, 1);
    topo->addWidget(edtpAcrescimo, 0, 2);
    topo->addWidget(new QLabel(QStringLiteral("Valor($)")), 0, 3);
    topo->addWidget(edtvAcrescimo, 0, 4);
    topo->addWidget(rotulo(QStringLiteral("Desconto:")), 1, 0);
    topo->addWidget(new QLabel(QStringLiteral("Percentual (%)")), 1, 1);
    topo->addWidget(edtpDesconto, 1, 2);
    topo->addWidget(new QLabel(QStringLiteral("Valor($)")), 1, 3);
    topo->addWidget(edtvDesconto, 1, 4);
    topo->addWidget(rotulo(QStringLiteral("Vendedor:")), 2, 0);
    edtVendedor = somenteLeitura(new TEditEx);
    edtVendedor->setObjectName(QStringLiteral("edtVendedor"));
    topo->addWidget(edtVendedor, 2, 1, 1, 3);
    btnVendedor = new QPushButton(QStringLiteral("..."));
    btnVendedor->setObjectName(QStringLiteral("btnVendedor"));
    btnVendedor->setFixedWidth(30);
    btnVendedor->setAutoDefault(false);
    connect(btnVendedor, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnVendedorClick(); }));
    topo->addWidget(btnVendedor, 2, 4, Qt::AlignLeft);
    lblTaxa = rotulo(QStringLiteral("Taxa Serviço ($)"));
    lblTaxa->setObjectName(QStringLiteral("lblTaxa"));
    edtTaxa = somenteLeitura(new TEditEx);
    edtTaxa->setObjectName(QStringLiteral("edtTaxa"));
    edtTaxa->setAlignment(Qt::AlignRight);
    edtTaxa->setFixedWidth(110);
    btnRemoverTaxa = new QPushButton(QStringLiteral("X"));
    btnRemoverTaxa->setObjectName(QStringLiteral("btnRemoverTaxa"));
    btnRemoverTaxa->setFixedWidth(30);
    btnRemoverTaxa->setAutoDefault(false);
    connect(btnRemoverTaxa, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnRemoverTaxaClick(); }));
    topo->addWidget(lblTaxa, 0, 5);
    topo->addWidget(edtTaxa, 1, 5);
    topo->addWidget(btnRemoverTaxa, 1, 6);
    lblValor = new QLabel(QStringLiteral("0,00"));
    lblValor->setObjectName(QStringLiteral("lblValor"));
    lblValor->setFont(fonte(30, true));
    lblValor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    topo->addWidget(lblValor, 2, 5, 1, 2);
    topo->setColumnStretch(5, 1);
    raiz->addWidget(pnlTopo);

    // Middle: the payment types paid now and the customer's credit.
    pnlAVista = new QWidget;
    pnlAVista->setObjectName(QStringLiteral("pnlAVista"));
    auto *meio = new QVBoxLayout(pnlAVista);
    meio->setContentsMargins(4, 2, 4, 2);
    auto *tituloAVista = new QHBoxLayout;
    tituloAVista->addWidget(rotulo(QStringLiteral("A VISTA:")));
    lblAVista = rotulo(QStringLiteral("0,00"));
    lblAVista->setObjectName(QStringLiteral("lblAVista"));
    tituloAVista->addWidget(lblAVista);
    tituloAVista->addStretch();
    meio->addLayout(tituloAVista);
    auto *linhas = new QGridLayout;
    linhas->setVerticalSpacing(1);
    for (int i = 0; i < 10; ++i) {
        lblFormaPg[size_t(i)] = new QLabel(kLinhaVazia);
        lblFormaPg[size_t(i)]->setObjectName(QStringLiteral("lblFormaPg%1").arg(i + 1));
        edtFormaPg[size_t(i)] = campoValor(QStringLiteral("edtFormaPg%1").arg(i + 1));
        // Two blocks of five rows, each a label column and a field column. Index 7 (F8) gives row
        // 2, label in column 2 and field in column 3.
        const int col = (i / 5) * 2;
        linhas->addWidget(lblFormaPg[size_t(i)], i % 5, col);
        linhas->addWidget(edtFormaPg[size_t(i)], i % 5, col + 1);
    }
    meio->addLayout(linhas);
    pnlCredito = new QWidget;
    pnlCredito->setObjectName(QStringLiteral("pnlCredito"));
    auto *credito = new QHBoxLayout(pnlCredito);
    credito->setContentsMargins(0, 0, 0, 0);
    lblCredito = rotulo(QStringLiteral("Crédito disponível"));
    lblCredito->setObjectName(QStringLiteral("lblCredito"));
    edtCredito = campoValor(QStringLiteral("edtCredito"));
    credito->addWidget(lblCredito);
    credito->addStretch();
    credito->addWidget(edtCredito);
    meio->addWidget(pnlCredito);
    meio->addStretch();
    raiz->addWidget(pnlAVista);

    // Bottom: three term lines.
    pnlAPrazo = new QWidget;
    pnlAPrazo->setObjectName(QStringLiteral("pnlAPrazo"));
    auto *baixo = new QGridLayout(pnlAPrazo);
    baixo->setContentsMargins(4, 2, 4, 2);
    baixo->addWidget(rotulo(QStringLiteral("A PRAZO:")), 0, 0);
    lblAPrazo = rotulo(QStringLiteral("0,00"));
    lblAPrazo->setObjectName(QStringLiteral("lblAPrazo"));
    baixo->addWidget(lblAPrazo, 0, 1);
    baixo->addWidget(new QLabel(QStringLiteral("Tipo Pagamento")), 1, 0);
    baixo->addWidget(new QLabel(QStringLiteral("Qtde. Parc.")), 1, 1);
    baixo->addWidget(new QLabel(QStringLiteral("Valor")), 1, 2);
    baixo->addWidget(new QLabel(QStringLiteral("Data Pagamento")), 1, 3);
    for (int j = 0; j < 3; ++j) {
        auto *cb = new TComboBoxEx2;
        cb->setObjectName(QStringLiteral("cbTipoPg%1").arg(j + 1));
        cb->SetAutoDrop(false);
        cbTipoPg[size_t(j)] = cb;
        auto *qt = new QSpinBox;
        qt->setObjectName(QStringLiteral("edtQtdeParc%1").arg(j + 1));
        // The spin box clamps to this range, so the 0 written by LimparCampos becomes 1.
        qt->setRange(1, 99);
        edtQtdeParc[size_t(j)] = qt;
        edtValorPrazo[size_t(j)] = campoValor(QStringLiteral("edtValorPrazo%1").arg(j + 1));
        auto *dt = new QDateEdit;
        dt->setObjectName(QStringLiteral("dtPagamento%1").arg(j + 1));
        dt->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        dt->setCalendarPopup(true);
        dtPagamento[size_t(j)] = dt;
        baixo->addWidget(cb, j + 2, 0);
        baixo->addWidget(qt, j + 2, 1);
        baixo->addWidget(edtValorPrazo[size_t(j)], j + 2, 2);
        baixo->addWidget(dt, j + 2, 3);
    }
    chkPromissoria = new QCheckBox(QStringLiteral("Imprimir promissória"));
    chkPromissoria->setObjectName(QStringLiteral("chkPromissoria"));
    baixo->addWidget(chkPromissoria, 5, 0, 1, 2);
    baixo->setColumnStretch(0, 1);
    raiz->addWidget(pnlAPrazo);

    // Button bar.
    auto *barra = new QHBoxLayout;
    btnPagar = new QPushButton(QStringLiteral("F12 PAGAR"));
    btnPagar->setObjectName(QStringLiteral("btnPagar"));
    btnPagar->setToolTip(QStringLiteral("Finaliza Cupom"));
    btnCancelar = new QPushButton(QStringLiteral("CANCELAR"));
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setToolTip(QStringLiteral("Cancela cupom"));
    for (QPushButton *b : {btnPagar, btnCancelar}) {
        // Keeps Qt from picking one of these as the default button for Enter; that key is decided
        // in teclaDoDialogo.
        b->setAutoDefault(false);
        b->setFont(fonte(14, true));
        b->setMinimumHeight(40);
        barra->addWidget(b);
    }
    // Neither this slot nor the cancel slot is wrapped in a guard, because both methods catch the
    // errors of their own work.
    connect(btnPagar, &QPushButton::clicked, this, [this] { BtnPagarClick(); });
    connect(btnCancelar, &QPushButton::clicked, this, [this] { BtnCancelarClick(); });
    barra->addStretch();
    edtTotal = somenteLeitura(new TEditEx);
    edtTotal->setObjectName(QStringLiteral("edtTotal"));
    edtTroco = somenteLeitura(new TEditEx);
    edtTroco->setObjectName(QStringLiteral("edtTroco"));
    for (auto [titulo, campo] : {std::pair{QStringLiteral("TOTAL:"), edtTotal}, std::pair{QStringLiteral("TROCO:"), edtTroco}}) {
        campo->setFont(fonte(16, true));
        campo->setAlignment(Qt::AlignRight);
        campo->setFixedWidth(150);
        barra->addWidget(rotulo(titulo));
        barra->addWidget(campo);
    }
    raiz->addLayout(barra);

    // The size without the credit row; CarregarCredito changes both heights when a registered
    // customer needs it.
    setFixedSize(760, 579);
    pnlAVista->setFixedHeight(172);
}

// ---- Loading the sale ----

void TfrmFinalizaVendaBalcao::LimparCampos()
{
    // Every field below is about to change. With the sums held off, none of the resets is taken
    // for typing by the cashier.
    TSemRecalculo sem(fCalculando);
    for (int i = 0; i < 10; ++i) {
        lblFormaPg[size_t(i)]->setText(kLinhaVazia);
        edtFormaPg[size_t(i)]->setText(kNaoUsado);
        edtFormaPg[size_t(i)]->setEnabled(false);
    }
    for (int j = 0; j < 3; ++j) {
        cbTipoPg[size_t(j)]->Clear();
        edtQtdeParc[size_t(j)]->setValue(0);   // the least count the field takes
        edtValorPrazo[size_t(j)]->setText(kNaoUsado);
        dtPagamento[size_t(j)]->setDate(Clock::today());
        for (QWidget *w : std::initializer_list<QWidget *>{cbTipoPg[size_t(j)], edtQtdeParc[size_t(j)],
                                                           edtValorPrazo[size_t(j)], dtPagamento[size_t(j)]})
            w->setEnabled(false);
    }
    for (TEditEx *e : {edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto}) e->setText(QStringLiteral("0"));
    edtCredito->setText(QStringLiteral("0,00"));
    for (TEditEx *e : {edtVendedor, edtTotal, edtTroco}) e->setText(QStringLiteral("0,00"));
    for (QLabel *l : {lblValor, lblAVista, lblAPrazo}) l->setText(QStringLiteral("0,00"));
    // The remembered entry texts belong to the previous sale; a leftover could make a new discount
    // look unchanged in AcrescimoDescontoExit.
    fTextoEntrada.clear();
}

// Loads a sale into the dialog; a null one is stored and nothing else happens. The fee, the
// fixed-total flag and the delivery flag are read here, so they have to be set before this call.
// The payment list is fetched anew, which drops the lines of an earlier sale.
void TfrmFinalizaVendaBalcao::SetVenda(TVenda *venda)
{
    fVenda = venda;
    if (!fVenda) return;
    TSemRecalculo sem(fCalculando);
    LimparCampos();
    TVendaDto &v = *fVenda->GetDados();

    // A seller already on the sale is shown and cannot be swapped here; without one the button
    // stays as it was, so that the cashier can choose.
    if (v.Vendedor && v.Vendedor->Idpessoa() > 0) {
        edtVendedor->setText(QStringLiteral("[%1] %2").arg(v.Vendedor->Idpessoa()).arg(v.Vendedor->Razaosocial));
        btnVendedor->setEnabled(false);
    }
    chkPromissoria->setEnabled(clienteRegistrado());

    // Applies to a customer record whose name is blank. The code is taken from the configured
    // text, and a negative one becomes 0.
    if (v.Cliente && v.Cliente->Razaosocial.trimmed().isEmpty()) {
        const QString padrao = ConfigTexto(GetConfig(QStringLiteral("vendas"), QStringLiteral("clienteVendaBalcaoPadrao"),
                                                     QString(), fConexao));
        fVenda->SetCliente(qMax(0, TextToIntDef(ExtrairCodigo(padrao))));
    }

    fLstFormaPgto = TFormaPgtoBlo(&fConexao).GetListaFormaPgto();
    // Marks where the loaded types end. pagar appends term and credit lines to the same list, so
    // loops over the types alone stop at this count.
    fQtdeTipos = fLstFormaPgto->Count();
    // These pointers refer to lines of the previous list; pagar creates new ones the first time
    // they are needed.
    fLinhaPrazo = {};
    fLinhaCredito.reset();
    QStringList itensPrazo;
    for (int i = 0; i < fQtdeTipos; ++i) {
        const TFormaPgtoDto &t = *(*fLstFormaPgto)[i];
        // The dialog has ten fields. Types from the eleventh on get none and pagar gives them a
        // zero amount, but they can still be offered for the term lines.
        if (i < 10) {
            edtFormaPg[size_t(i)]->setEnabled(true);
            edtFormaPg[size_t(i)]->setText(QStringLiteral("0,00"));
            lblFormaPg[size_t(i)]->setText(PadRight(QStringLiteral("F%1: ").arg(i + 1), QStringLiteral(" "), 5) + t.Descricao);
        }
        const int kind = int(t.TipoNFCe());
        // Kinds 10 to 13, the ones tipoCartao treats as vouchers, are not offered for payment on
        // term.
        if (kind < 10 || kind > 13) itensPrazo << QStringLiteral("[%1] %2").arg(t.CodTipoPg, t.Descricao);
    }
    for (TComboBoxEx2 *cb : cbTipoPg) {
        cb->addItems(itensPrazo);
        cb->SetItemIndex(-1);
    }

    const Currency acr = arred2(v.GetVAcrescimoTotal()), des = arred2(v.GetVDescontoTotal());
    edtvAcrescimo->setText(duasCasas(acr));
    edtpAcrescimo->setText(duasCasas(arred2(v.GetPAcrescimoTotal())));
    edtvDesconto->setText(duasCasas(des));
    edtpDesconto->setText(duasCasas(arred2(v.GetPDescontoTotal())));
    // Remembers that the sale came with a surcharge or discount, so that leaving without payment
    // puts one back on it.
    bDescAcre = acr > Currency() || des > Currency();
    // With a fixed total, neither the surcharge nor the discount can be edited, and the button
    // that removes the fee is hidden below.
    for (TEditEx *e : {edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto}) e->setEnabled(!fTotalFixo);

    const bool comTaxa = fValorTaxa > Currency();
    lblTaxa->setVisible(comTaxa);
    edtTaxa->setVisible(comTaxa);
    btnRemoverTaxa->setVisible(comTaxa && !fTotalFixo);
    lblTaxa->setText(fDelivery ? QStringLiteral("Taxa Entrega ($)") : QStringLiteral("Taxa Serviço ($)"));
    edtTaxa->setText(duasCasas(fValorTaxa));

    CarregarCredito();

    // Taken before the sale's discount is set to zero at the end of this method, so it is the
    // amount due with the sale's own figures still in it.
    const Currency devido = totalVenda() + fValorTaxa;
    if (fQtdeTipos > 0) {
        Currency credito;
        const bool priorizar = ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("PriorizarCredito"), false, fConexao), false);
        // A balance below zero is a debt of the customer, never credit to offer.
        if (priorizar && clienteRegistrado()) credito = qMax(Currency(), qMin(vCreditoDisp, devido));
        edtCredito->setText(duasCasas(credito));
        edtFormaPg[0]->setText(duasCasas(devido - credito));
    }
    lblValor->setText(moeda(totalVenda()));
    // The amount proposed in the first field counts as given, so typing in another field does not
    // change it until the cashier clears it.
    bValRec1Informado = true;
    // Just the first term line is opened here; PrazoExit opens the second and third as the line
    // before them is filled in.
    if (!itensPrazo.isEmpty()) {
        for (QWidget *w : std::initializer_list<QWidget *>{cbTipoPg[0], edtQtdeParc[0], edtValorPrazo[0], dtPagamento[0]})
            w->setEnabled(true);
        cbTipoPg[0]->SetItemIndex(0);
        edtQtdeParc[0]->setValue(1);
        edtValorPrazo[0]->setText(QStringLiteral("0,00"));
    }
    for (QDateEdit *d : dtPagamento) d->setDate(Clock::today());

    // The discount now lives in the fields, and CalcularTotais takes it off the sale's total
    // itself. Left on the sale as well, it would be counted twice.
    fVenda->SetValDesconto(Currency(), true);
    CalcularTotais(nullptr);
}

// Tells a customer on file, with an id above 0, from none. Credit, the promissory note and the
// limit check depend on it, and code that reads the customer's id relies on it to rule out a null
// customer.
bool TfrmFinalizaVendaBalcao::clienteRegistrado() const
{
    const TPessoaDto *c = fVenda ? fVenda->GetDados()->Cliente : nullptr;
    return c && c->Idpessoa() > 0;
}

// Reads the balance for a registered customer and takes it as zero otherwise, then shows or hides
// the credit row. The balance may be negative; SetVenda deals with that when it proposes an
// amount.
void TfrmFinalizaVendaBalcao::CarregarCredito()
{
    const bool registrado = clienteRegistrado();
    vCreditoDisp = registrado ? TDiferencaBlo(&fConexao).GetSaldo(fVenda->GetDados()->Cliente->Idpessoa()) : Currency();
    lblCredito->setText(QStringLiteral("Crédito disponível ") + moeda(vCreditoDisp));
    pnlCredito->setVisible(registrado);
    // Panel and window grow by the same 38 pixels (172 to 210 and 579 to 617), the room the credit
    // row takes. The two pairs have to be changed together.
    pnlAVista->setFixedHeight(registrado ? 210 : 172);
    setFixedHeight(registrado ? 617 : 579);
}

// Puts just the percentage text in place; the value field and the totals are not touched. The text
// is also stored as the entry text, so leaving the field without changing it merely formats it
// again.
void TfrmFinalizaVendaBalcao::ProporPercentualDesconto(Currency percentual)
{
    TSemRecalculo sem(fCalculando);
    edtpDesconto->setText(duasCasas(arred2(percentual)));
    fTextoEntrada.insert(edtpDesconto, edtpDesconto->text());
}

void TfrmFinalizaVendaBalcao::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog can be shown more than once, for example after being hidden; the settings are read
    // and the focus is placed on the first showing alone, so the cashier's later choices stay.
    if (fMostrado) return;
    fMostrado = true;
    ErrorReport::guard([&] {
        bDeliveryVFPe = ConfigBool(GetConfig(QStringLiteral("SAT"), QStringLiteral("DeliveryVFPe"), false, fConexao), false);
        fPromissoriaPadrao = ConfigBool(GetConfig(QStringLiteral("vendas"), QStringLiteral("habilitarPromissoria"), false, fConexao), false);
        chkPromissoria->setChecked(fPromissoriaPadrao);
    });
    if (edtFormaPg[0]->isEnabled()) {
        edtFormaPg[0]->setFocus(Qt::OtherFocusReason);
        edtFormaPg[0]->selectAll();
    }
}

// ---- Figures ----

Currency TfrmFinalizaVendaBalcao::totalVenda() const { return fVenda->GetDados()->GetTotal(true, true, true); }

// The same sum as Total in CalcularTotais, but read straight from the fields, because
// CalcularRestante runs before that method has refreshed Acrecimo and Desconto.
Currency TfrmFinalizaVendaBalcao::totalAPagar() const
{
    return totalVenda() + valor(edtvAcrescimo) + fValorTaxa - valor(edtvDesconto) - fDescontoCartao;
}

// Recomputes every total from the fields and shows them. Sender is the field being typed in, whose
// text must not be rewritten under the cashier's cursor; null means that any term field may be
// cut. Teclado, pagar and the discount code rely on the members set here.
void TfrmFinalizaVendaBalcao::CalcularTotais(const QWidget *Sender)
{
    if (!fVenda) return;
    TSemRecalculo sem(fCalculando);
    Acrecimo = valor(edtvAcrescimo);
    // The discount given by the card acquirer is kept apart from the typed one and added again on
    // each run; otherwise the next keystroke would lose it.
    Desconto = valor(edtvDesconto) + fDescontoCartao;
    // Reads the fee back from its field, which holds it with two decimals, so the total matches
    // the fee on the screen.
    if (bTaxaServico && fValorTaxa > Currency()) fValorTaxa = valor(edtTaxa);
    avista = Currency();
    for (const TEditEx *e : edtFormaPg)
        if (emUso(e)) avista += valor(e);
    vCredito = valor(edtCredito);
    aPrazo = Currency();
    for (const TEditEx *e : edtValorPrazo)
        if (emUso(e)) aPrazo += valor(e);
    Total = totalVenda() + Acrecimo + fValorTaxa - Desconto;
    // Negative while something is still owed, positive when there is change to give.
    Troco = arred2(avista + vCredito + aPrazo - Total);
    // What is paid beyond the amount due comes off the term first.
    if (Troco > Currency() && aPrazo > Currency()) {
        // With 100 due, 30 paid now and 100 on term, the excess of 30 brings the term down to 70
        // and leaves no change. With 120 paid now and 10 on term, the excess is 30, the term falls
        // to 0 and 20 is left as change.
        aPrazo -= Troco;
        Troco = Currency();
        if (aPrazo < Currency()) {
            Troco = -aPrazo;
            aPrazo = Currency();
        }
    }
    // Shares the reduced term amount among the lines from the top. With 70 left and lines of 50
    // and 40, the first keeps 50, the second is cut to 20 and later ones become 0.
    Currency resta = aPrazo;
    for (TEditEx *e : edtValorPrazo) {
        if (!emUso(e)) continue;
        const Currency v = valor(e);
        if (v <= resta) {
            resta -= v;
            continue;
        }
        if (e != Sender) e->setText(duasCasas(resta));
        resta = Currency();
    }
    lblAVista->setText(moeda(avista + vCredito));
    lblAPrazo->setText(moeda(aPrazo));
    edtTotal->setText(moeda(Total));
    lblValor->setText(moeda(Total));
    edtTroco->setText(moeda(Troco));
    pintarTroco();
}

// Blue for change to give, red for an amount still owed, black when the payment is exact.
void TfrmFinalizaVendaBalcao::pintarTroco()
{
    QPalette p = edtTroco->palette();
    p.setColor(QPalette::Text, Troco > Currency() ? QColor(Qt::blue) : Troco < Currency() ? QColor(Qt::red) : QColor(Qt::black));
    edtTroco->setPalette(p);
}

// Gives the first payment field what the credit, the other types and the term lines leave due, and
// never less than zero. With 100 due, 30 in the second field and 10 of credit, it becomes 60. The
// sums are held off, so this write does not count as the cashier filling the field.
void TfrmFinalizaVendaBalcao::CalcularRestante()
{
    TSemRecalculo sem(fCalculando);
    Currency outros = valor(edtCredito);
    for (size_t i = 1; i < edtFormaPg.size(); ++i)
        if (emUso(edtFormaPg[i])) outros += valor(edtFormaPg[i]);
    for (const TEditEx *e : edtValorPrazo)
        if (emUso(e)) outros += valor(e);
    if (emUso(edtFormaPg[0])) edtFormaPg[0]->setText(duasCasas(qMax(Currency(), totalAPagar() - outros)));
}

// Sorts a control into the group that decides how typing and leaving are handled. Nenhum covers
// all other objects, so a different result also proves that the object is a TEditEx, which the
// casts in eventFilter depend on.
TfrmFinalizaVendaBalcao::Campo TfrmFinalizaVendaBalcao::tipoDoCampo(const QObject *o) const
{
    if (!o) return Campo::Nenhum;
    for (const TEditEx *e : edtFormaPg)
        if (o == e) return Campo::Pagamento;
    if (o == edtCredito) return Campo::Credito;
    if (indicePrazo(o) >= 0) return Campo::Prazo;
    if (o == edtpAcrescimo || o == edtvAcrescimo || o == edtpDesconto || o == edtvDesconto) return Campo::AcrescimoDesconto;
    return Campo::Nenhum;
}

int TfrmFinalizaVendaBalcao::indicePrazo(const QObject *o) const
{
    for (int j = 0; j < 3; ++j)
        if (o == edtValorPrazo[size_t(j)]) return j;
    return -1;
}

// Runs on each text change that is not made under a TSemRecalculo. CalcularRestante has to come
// before the totals, since it changes a field that they add up.
void TfrmFinalizaVendaBalcao::campoAlterado(TEditEx *campo)
{
    if (fCalculando || !fVenda) return;
    const Campo t = tipoDoCampo(campo);
    // Cleared by the cashier, the first field takes whatever the others leave due.
    if (campo == edtFormaPg[0]) bValRec1Informado = valor(campo) > Currency();
    // Other payment fields and the credit move the first field; term fields do not, nor do the
    // surcharge and discount.
    if (((t == Campo::Pagamento && campo != edtFormaPg[0]) || t == Campo::Credito) && !bValRec1Informado) CalcularRestante();
    CalcularTotais(campo);
}

// ---- Leaving a field ----

void TfrmFinalizaVendaBalcao::campoSaida(TEditEx *campo)
{
    if (!fVenda) return;
    const Campo t = tipoDoCampo(campo);
    if (t == Campo::Nenhum) return;
    // Lets sairDoCampoAtual see whether a focus event has already done this work.
    ++fSaidas;
    if (t == Campo::AcrescimoDesconto) {
        AcrescimoDescontoExit(campo);
    } else {
        if (emUso(campo)) campo->setText(duasCasas(valor(campo)));
        if (t == Campo::Prazo) PrazoExit(indicePrazo(campo));
    }
    // Stored after formatting, so the next leaving compares with the text as it now stands.
    fTextoEntrada.insert(campo, campo->text());
}

void TfrmFinalizaVendaBalcao::AcrescimoDescontoExit(TEditEx *campo)
{
    // An untouched field is just formatted again: no password is asked and the other three fields
    // stay as they are.
    if (campo->text() == fTextoEntrada.value(campo)) {
        TSemRecalculo sem(fCalculando);
        campo->setText(duasCasas(valor(campo)));
        return;
    }
    const bool acrescimo = campo == edtpAcrescimo || campo == edtvAcrescimo;
    Currency v = valor(campo);
    // Clearing one kind while the other holds a percentage leaves both as they are.
    if (v.isZero() && valor(acrescimo ? edtpDesconto : edtpAcrescimo) > Currency()) return;
    // Any surcharge or discount above zero needs the password. A refusal does not put the old
    // figure back but goes on with zero.
    if (v > Currency() && !liberarDesconto()) v = Currency();
    // A new calculator gets a single one of the four figures, on the sale's total plus the fee,
    // and all four fields are then written from it. That keeps each percentage and its value in
    // step.
    TCalcAcrescimoDesconto calc;
    calc.SetPrincipal(totalVenda() + fValorTaxa);
    if (campo == edtpAcrescimo) calc.SetPercentualAcrescimo(v);
    else if (campo == edtvAcrescimo) calc.SetValorAcrescimo(v);
    else if (campo == edtpDesconto) calc.SetPercentualDesconto(v);
    else calc.SetValorDesconto(v);
    {
        TSemRecalculo sem(fCalculando);
        edtpAcrescimo->setText(duasCasas(arred2(calc.PercentualAcrescimo())));
        edtvAcrescimo->setText(duasCasas(arred2(calc.ValorAcrescimo())));
        edtpDesconto->setText(duasCasas(arred2(calc.PercentualDesconto())));
        edtvDesconto->setText(duasCasas(arred2(calc.ValorDesconto())));
        // All four texts have just changed. Storing them as entry texts keeps a later visit to any
        // of the fields from asking for the password without a new change.
        for (TEditEx *e : {edtpAcrescimo, edtvAcrescimo, edtpDesconto, edtvDesconto}) fTextoEntrada.insert(e, e->text());
    }
    CalcularTotais(nullptr);
}

// Returns the rights given to the dialog or, when there are none, a local object that is created
// on first use and kept for later questions.
const TControleAcesso &TfrmFinalizaVendaBalcao::acesso()
{
    if (fAcesso) return *fAcesso;
    // Nobody's rights registered: only the shop's release passwords can release.
    if (!fAcessoLocal)
        fAcessoLocal = std::make_unique<TControleAcesso>(fConexao, TControleAcesso::segredoDaEstacao(), QString());
    return *fAcessoLocal;
}

// Asks for the password that allows a surcharge or discount. A refusal shows the reason it came
// with, and AcrescimoDescontoExit then continues with zero.
bool TfrmFinalizaVendaBalcao::liberarDesconto()
{
    TSenha senha(fConexao, acesso());
    senha.Titulo = caption();
    senha.Texto = QStringLiteral("Digite a senha para liberar a operação.");
    const TReturnBoolean r = senha.ParaDesconto(true);
    if (r.Value) return true;
    MsgBox(r.Mensage, caption(), MB_ICONERROR);
    return false;
}

// Opens the next term line once this one holds an amount above zero. The third line has no
// successor, so index 2 ends here, as does the -1 that indicePrazo gives for other fields.
void TfrmFinalizaVendaBalcao::PrazoExit(int linha)
{
    if (linha < 0 || linha >= 2 || !emUso(edtValorPrazo[size_t(linha)]) ||
        valor(edtValorPrazo[size_t(linha)]) <= Currency())
        return;
    const size_t n = size_t(linha) + 1;
    for (QWidget *w : std::initializer_list<QWidget *>{cbTipoPg[n], edtQtdeParc[n], edtValorPrazo[n], dtPagamento[n]})
        w->setEnabled(true);
    if (!emUso(edtValorPrazo[n])) edtValorPrazo[n]->setText(QStringLiteral("0,00"));
    // A type is chosen when the line had none, because pagar skips a term line without one; a
    // choice made earlier is kept.
    if (cbTipoPg[n]->ItemIndex() < 0 && cbTipoPg[n]->count() > 0) cbTipoPg[n]->SetItemIndex(0);
}

// Ends the editing of the focused field before payment, so that its formatting, discount password
// or next term line is dealt with first. Giving the focus to the pay button normally triggers this
// through FocusOut.
void TfrmFinalizaVendaBalcao::sairDoCampoAtual()
{
    QWidget *atual = focusWidget();
    const int saidas = fSaidas;
    btnPagar->setFocus(Qt::OtherFocusReason);
    // Without an active window no focus event comes: the field is left here instead.
    if (auto *e = qobject_cast<TEditEx *>(atual); e && fSaidas == saidas && tipoDoCampo(e) != Campo::Nenhum) campoSaida(e);
}

// ---- Keys ----

bool TfrmFinalizaVendaBalcao::eventFilter(QObject *o, QEvent *e)
{
    bool tratado = false;
    ErrorReport::guard([&] {
        switch (e->type()) {
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(e);
            if (teclaDoDialogo(o, k)) tratado = true;
            else if (auto *campo = qobject_cast<TEditEx *>(o); campo && tipoDoCampo(campo) != Campo::Nenhum)
                tratado = filtrarValor(campo, k);
            break;
        }
        case QEvent::FocusIn:
            // Keeps the text found on entry, with which AcrescimoDescontoExit later decides
            // whether anything was changed.
            if (tipoDoCampo(o) != Campo::Nenhum) fTextoEntrada.insert(o, static_cast<TEditEx *>(o)->text());
            break;
        case QEvent::FocusOut: {
            const auto motivo = static_cast<QFocusEvent *>(e)->reason();
            // Another window taking the focus (a question, the password prompt) is no leaving.
            if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason && tipoDoCampo(o) != Campo::Nenhum)
                campoSaida(static_cast<TEditEx *>(o));
            break;
        }
        default: break;
        }
    });
    return tratado || QDialog::eventFilter(o, e);
}

bool TfrmFinalizaVendaBalcao::teclaDoDialogo(QObject *o, QKeyEvent *k)
{
    const int key = k->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A focused button takes Enter as its click: on "CANCELAR" it never pays.
        if (auto *b = qobject_cast<QPushButton *>(o); b && b->hasFocus()) {
            b->click();
            return true;
        }
        // One cent of tolerance: with a total of 100,00, Enter starts the payment at 99,99 but
        // moves to the next control at 99,98. pagar still makes its own check of what is missing.
        if (avista + vCredito + aPrazo >= Total - Currency::parse(QStringLiteral("0.01"))) BtnPagarClick();
        else focusNextChild();
        return true;
    }
    if (key == Qt::Key_Escape) {
        BtnCancelarClick();
        return true;
    }
    if (key == Qt::Key_F12) {
        BtnPagarClick();
        return true;
    }
    // Qt numbers the function keys in sequence, so F3 gives index 2. The key is swallowed even if
    // that field is disabled or hidden.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F10) {
        TEditEx *e = edtFormaPg[size_t(key - Qt::Key_F1)];
        if (e->isEnabled() && e->isVisibleTo(this)) {
            e->setFocus(Qt::ShortcutFocusReason);
            e->selectAll();
        }
        return true;
    }
    return false;
}

// Returns true to swallow the key. Digits and the comma are let through, Backspace and keys
// without a character go on to the field, and other characters are refused.
bool TfrmFinalizaVendaBalcao::filtrarValor(TEditEx *campo, QKeyEvent *k)
{
    if (KeyFilters::changesTextByShortcut(k)) return true;
    if (KeyFilters::isBackspace(k)) return false;
    const QChar c = KeyFilters::typedChar(k);
    if (c.isNull()) return false;
    if (!c.isDigit() && c != QLatin1Char(',')) return true;
    // Selected text is about to be replaced, so it does not count. In "12345,6", which is 7
    // characters long, another digit is refused, but with two characters selected it is accepted.
    return campo->text().size() - campo->selectedText().size() >= kMaxDigitos;
}

// ---- Buttons ----

void TfrmFinalizaVendaBalcao::btnVendedorClick()
{
    if (!btnVendedor->isEnabled() || !fVenda) return;
    TlstAuxiliar lista(this, fConexao, false);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Vendedores"));
    // The column aliases are also the names under which the chosen row is read further down, so
    // both places must change together.
    lista.SQL() = QStringList{
        QStringLiteral("SELECT idPessoa AS \"ID\", razaoSocial AS \"Nome\", comissaoVenda AS \"Comissão\""),
        QStringLiteral("FROM pessoas"),
        QStringLiteral("WHERE tpVendedor = 'S' AND (idPessoa LIKE \"%%\" OR razaoSocial LIKE \"%%\")"),
        QStringLiteral("ORDER BY razaoSocial"),
    };
    lista.Open();
    if (lista.exec() != QDialog::Accepted) return;
    const QVariant id = lista.Valor(QStringLiteral("ID"));
    if (!id.isValid() || id.isNull()) return;
    fVenda->SetVendedor(id.toInt());
    edtVendedor->setText(QStringLiteral("[%1] %2").arg(id.toString(), lista.Valor(QStringLiteral("Nome")).toString()));
}

void TfrmFinalizaVendaBalcao::btnRemoverTaxaClick()
{
    // Visibility is tested as well as the enabled state, since the button is hidden when there is
    // no fee or the total is fixed.
    if (!btnRemoverTaxa->isEnabled() || !btnRemoverTaxa->isVisibleTo(this)) return;
    const QString taxa = fDelivery ? QStringLiteral("Entrega") : QStringLiteral("Serviço");
    if (MsgBox(QStringLiteral("Deseja remover a taxa de ") + taxa + QStringLiteral("?"), caption(), MB_YESNO_QUESTION) ==
        IUserInteraction::IdNo)
        return;
    fPercentTaxa = Currency();
    // Must be zero before CalcularTotais runs: that method reads the fee from its field when the
    // member is above zero, and otherwise leaves the member alone.
    fValorTaxa = Currency();
    {
        TSemRecalculo sem(fCalculando);
        edtTaxa->setText(duasCasas(fValorTaxa));
    }
    CalcularTotais(nullptr);
}

// For leaving without payment. SetVenda took the discount off the sale, so a sale that arrived
// with a surcharge or discount gets the dialog's figures spread on it again; any other sale is
// left alone.
void TfrmFinalizaVendaBalcao::restaurarAcrescimoDesconto()
{
    if (!bDescAcre || !fVenda) return;
    aplicarAcrescimoDesconto();
}

void TfrmFinalizaVendaBalcao::aplicarAcrescimoDesconto()
{
    // Spread on the sale, a surcharge and a discount each clear the other: both at once (an
    // imported order's extras beside its discounts, a card's acquirer discount beside a typed
    // surcharge) go in as their difference, so the sale keeps the total the dialog asked for.
    const Currency liquido = Acrecimo - Desconto;
    // A surcharge of 5 beside a discount of 8 gives -3, so the sale receives a surcharge of 0 and
    // a discount of 3.
    fVenda->SetValAcrescimo(liquido > Currency() ? liquido : Currency(), false);
    fVenda->SetValDesconto(liquido < Currency() ? -liquido : Currency(), false);
}

// Leaves without payment. Charged transactions are undone first, and only after the cashier
// agrees; then the surcharge or discount goes back to the sale and the dialog closes as rejected.
void TfrmFinalizaVendaBalcao::BtnCancelarClick()
{
    if (!btnCancelar->isEnabled()) return;
    if (transacoesFeitas()) {
        // No keeps the dialog open: closing would leave the charged transactions neither undone nor
        // handed to the sale, and the next finishing would charge the card again.
        if (MsgBox(QStringLiteral("Deseja cancelar a finalização?\rSe sim, o sistema irá cancelar qualquer operação TEF já "
                                  "realizada."),
                   caption(), MB_YESNO_QUESTION) != IUserInteraction::IdYes)
            return;
        // If the undoing fails, the error is shown and the dialog stays open, so the charged lines
        // are not lost and the cashier can try again.
        if (!ErrorReport::guard([&] { CancelaTef(); })) return;
    }
    ErrorReport::guard([&] { restaurarAcrescimoDesconto(); });
    // Calls done directly, because reject() is overridden to come back to this method and would
    // recurse without end.
    QDialog::done(QDialog::Rejected);
}

// Qt also calls this when the window is closed by its title bar, so that way out asks the same
// question and undoes the same charges as the button.
void TfrmFinalizaVendaBalcao::reject() { BtnCancelarClick(); }

// Runs pagar and deals with whatever it throws: the charged cards are undone, the sale gets its
// figures back, and the dialog closes as rejected. A plain return from pagar, such as a refused
// check, leaves the dialog open.
void TfrmFinalizaVendaBalcao::BtnPagarClick()
{
    if (!btnPagar->isEnabled() || !fVenda) return;
    try {
        pagar();
    } catch (...) {
        // The text is taken first, while this exception is the current one; the try blocks below
        // may raise others.
        QString texto = ErrorReport::textOf(std::current_exception());
        // Closing with charged transactions would charge the card again at the next finishing.
        if (transacoesFeitas()) {
            try {
                if (CancelaTef()) texto += QStringLiteral("\rAs operações TEF já realizadas foram canceladas.");
            } catch (...) {
                texto += QStringLiteral("\r") + ErrorReport::textOf(std::current_exception());
            }
        }
        // The sale gets back what Cancel would give it.
        try {
            restaurarAcrescimoDesconto();
        } catch (...) {
        }
        QDialog::done(QDialog::Rejected);
        MsgBox(QStringLiteral("frmPagamento.\r") + texto, caption(), MB_ICONERROR);
    }
}

// Finds the type whose code stands in brackets in the combo's text, or null if none is selected.
// The search stops at the loaded types, because the term and credit lines appended by pagar carry
// copies of the same codes.
TFormaPgtoDto *TfrmFinalizaVendaBalcao::tipoPgDoCombo(int linha) const
{
    const QString codigo = ExtrairCodigo(cbTipoPg[size_t(linha)]->currentText());
    for (int i = 0; i < fQtdeTipos; ++i)
        if ((*fLstFormaPgto)[i]->CodTipoPg == codigo) return (*fLstFormaPgto)[i];
    return nullptr;
}

// Takes the sale from the question to the finished payment: checks the amounts and the cash
// settings, brings the payment lines up to date, checks limits and cards, charges the cards and
// then writes to the sale. Each early return comes before that writing and keeps the dialog open
// for another try, which reuses the same lines. Exceptions go to BtnPagarClick.
void TfrmFinalizaVendaBalcao::pagar()
{
    // Null rather than a field, so that the term field last typed in can be cut to size too,
    // something CalcularTotais avoids during typing.
    CalcularTotais(nullptr);
    if (MsgBox(QStringLiteral("Deseja pagar?"), caption(), MB_YESNO_QUESTION) != IUserInteraction::IdYes) return;
    sairDoCampoAtual();
    const auto focarPrimeiro = [this] {
        if (edtFormaPg[0]->isEnabled()) edtFormaPg[0]->setFocus(Qt::OtherFocusReason);
    };

    bool parcial = false;
    // A missing amount is accepted only if the sale allows partial payment and the cashier
    // confirms it; otherwise the focus returns to the first field.
    if (Troco < Currency()) {
        const QString falta = QStringLiteral("Ainda falta ") + moeda(-Troco);
        if (fVenda->PagamentoParcial) {
            if (MsgBox(falta + QStringLiteral("\rDeseja realizar um pagamento parcial da conta?"), caption(),
                       MB_YESNO_QUESTION) != IUserInteraction::IdYes) {
                focarPrimeiro();
                return;
            }
            parcial = true;
        } else {
            MsgBox(falta + QStringLiteral("."), caption(), MB_ICONERROR);
            focarPrimeiro();
            return;
        }
    }
    if (Troco >= Currency(1000000)) {
        MsgBox(QStringLiteral("O troco deve ser menor que 1.000.000,00.\rPor favor reduza o valor do(s) pagamento(s)."), caption(),
               MB_ICONINFORMATION);
        return;
    }
    if (ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("codContasCaixaVenda"), QString(), fConexao))
            .trimmed()
            .isEmpty()) {
        MsgBox(QStringLiteral("Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta "
                              "Caixa padrão."),
               caption(), MB_ICONINFORMATION);
        return;
    }
    if (IdCaixaEstacao <= 0) {
        MsgBox(QStringLiteral("Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."), caption(),
               MB_ICONINFORMATION);
        return;
    }

    // The payment lines: the types paid now, the term lines, the customer's credit.
    Currency totalCartao;
    // Amounts are written for all the loaded types, zeros included, so a value left from an
    // earlier attempt is cleared. Types beyond the tenth have no field and get zero.
    for (int i = 0; i < fQtdeTipos; ++i) {
        TFormaPgtoDto &l = *(*fLstFormaPgto)[i];
        // A charged line keeps what was charged.
        if (l.TrasacaoEfetuada) {
            totalCartao += l.Valor;
            continue;
        }
        const Currency v = i < 10 && emUso(edtFormaPg[size_t(i)]) ? valor(edtFormaPg[size_t(i)]) : Currency();
        if (!v.isZero()) l.Tipo = TTipoFormaPgto::Entrada;
        l.Valor = v;
        if (l.TEF) totalCartao += l.Valor;
    }
    for (int j = 0; j < 3; ++j) {
        if (!emUso(edtValorPrazo[size_t(j)])) continue;
        const TFormaPgtoDto *tipo = tipoPgDoCombo(j);
        if (!tipo) continue;
        auto &linha = fLinhaPrazo[size_t(j)];
        if (linha && linha->TrasacaoEfetuada) {
            totalCartao += linha->Valor;
            continue;
        }
        // The line is copied and added to the list once and then kept in fLinhaPrazo. A second
        // attempt updates that copy with the type now chosen, where adding another would double
        // the term amount.
        if (!linha) {
            linha = std::shared_ptr<TFormaPgtoDto>(tipo->Clone());
            fLstFormaPgto->Add(linha);
        } else {
            linha->CodTipoPg = tipo->CodTipoPg;
            linha->Descricao = tipo->Descricao;
            linha->Parcelado = tipo->Parcelado;
            linha->Comissao = tipo->Comissao;
            linha->SetTipoNFCe(tipo->TipoNFCe());
            linha->TEF = tipo->TEF;
        }
        linha->Tipo = TTipoFormaPgto::Parcela;
        linha->QtdeParcelas = edtQtdeParc[size_t(j)]->value();
        linha->Valor = valor(edtValorPrazo[size_t(j)]);
        linha->SetVencimento(dtPagamento[size_t(j)]->date());
        if (linha->TEF && linha->Valor > Currency()) totalCartao += linha->Valor;
    }
    if (clienteRegistrado()) {
        Currency prazo;
        for (const auto &l : *fLstFormaPgto) {
            // The credit line is a copy of the first payment type and may carry that type's kind,
            // so it is left out before kinds are compared; spending a balance is not new debt.
            if (l->Tipo == TTipoFormaPgto::Credito) continue;
            if (l->Tipo == TTipoFormaPgto::Parcela || l->TipoNFCe() == TTipoNFCe::CreditoLoja || l->TipoNFCe() == TTipoNFCe::Outros)
                prazo += l->Valor;
        }
        // Counts term lines plus amounts under the store credit and "other" kinds, even when
        // entered as paid now. With nothing of that sort, neither overdue accounts nor the limit
        // are looked at.
        if (prazo > Currency() && !VerificarLimiteCliente(prazo)) return;
    }
    // A line from an earlier attempt is updated even if the credit is now zero. If 50 was tried
    // first and then cleared, the line drops to 0 instead of still paying 50.
    if (vCredito > Currency() || fLinhaCredito) {
        if (!fLinhaCredito && fQtdeTipos > 0) {
            fLinhaCredito = std::shared_ptr<TFormaPgtoDto>((*fLstFormaPgto)[0]->Clone());
            fLstFormaPgto->Add(fLinhaCredito);
        }
        if (fLinhaCredito) {
            fLinhaCredito->Tipo = TTipoFormaPgto::Credito;
            fLinhaCredito->Valor = vCredito;
        }
    }

    if (parcial) {
        for (const auto &l : *fLstFormaPgto)
            if (l->Tipo == TTipoFormaPgto::Parcela && l->Valor > Currency()) {
                MsgBox(QStringLiteral("Pagamento parcial só é permitido à vista."), caption(), MB_ICONINFORMATION);
                return;
            }
    }
    // Cards may cover the total but not exceed it: with a total of 90, cards adding up to 100 are
    // refused, though the same sum in cash would just give change. Lines charged earlier are part
    // of the card sum.
    if (Total > Currency() && totalCartao > Total) {
        MsgBox(QStringLiteral("Pagamento no cartão não pode ultrapassar o valor total da venda."), caption(), MB_ICONINFORMATION);
        return;
    }
    if (vCredito > vCreditoDisp) {
        MsgBox(QStringLiteral("Crédito informado não pode ultrapassar o crédito disponível."), caption(), MB_ICONINFORMATION);
        return;
    }

    // The last step that can send the cashier back to the open dialog. Lines already charged keep
    // their mark, so the next attempt passes over them.
    if (!PagarCartoes(totalCartao)) return;

    // Has to follow the cards, because PagaComTEF adds the acquirer's discount to Desconto and the
    // sale must receive that as well.
    aplicarAcrescimoDesconto();
    fVenda->SetTaxaServico(bTaxaServico);
    fVenda->SetTipoComissao(fTipoComissao);
    fVenda->SetComissaoTaxa(fValorTaxa);
    fVenda->SetEntregador(fIdEntregador);
    fVenda->SetPagamento(fLstFormaPgto);
    EnviarValidador();

    // The choice goes with the sale; the shop's setting is only the next dialog's default, written
    // and committed at once when the box differs from it (a failure is the payment's, as before:
    // the charged cards are undone).
    fVenda->SetImprimirPromissoria(chkPromissoria->isChecked());
    if (chkPromissoria->isChecked() != fPromissoriaPadrao) {
        SetConfig(QStringLiteral("vendas"), QStringLiteral("habilitarPromissoria"), chkPromissoria->isChecked(), fConexao, true);
        fPromissoriaPadrao = chkPromissoria->isChecked();
    }
    QDialog::done(QDialog::Accepted);
}

namespace {
int quantidadeMaquinasPOS(TConexao &conexao)
{
    QSqlQuery q(conexao.database());
    SqlValues::prepare(q, QStringLiteral("SELECT COUNT(*) FROM maquineta_pos"));
    SqlValues::exec(q);
    return q.next() ? q.value(0).toInt() : 0;
}
// Needs both the setting and a live client object. Code that uses InstanciaTEF checks this first,
// or is reached only after it held.
bool tefAtivo() { return TConfigIni::GetInstance().TEF().AtivarTEF() && InstanciaTEF; }
}

// Charges the card lines that have an amount and are not yet paid. True means that nothing was
// left to charge or that each charge succeeded; false means one failed, and pagar then stops with
// the dialog open.
bool TfrmFinalizaVendaBalcao::PagarCartoes(Currency totalCartao)
{
    const auto aPagar = [](const TFormaPgtoDto &l) { return l.TEF && l.Valor > Currency() && !l.TrasacaoEfetuada; };
    if (std::none_of(fLstFormaPgto->begin(), fLstFormaPgto->end(), [&](const auto &l) { return aPagar(*l); })) return true;

    bool usarTEF = false;
    // With fewer than two registered POS machines TEF is used without asking; with two or more the
    // cashier chooses. When TEF is off, the lines go to the POS dialog.
    if (totalCartao > Currency() && tefAtivo())
        usarTEF = quantidadeMaquinasPOS(fConexao) < 2 ||
                  MsgBox(QStringLiteral("Deseja fazer a transação via TEF?"), caption(), MB_YESNO_QUESTION) == IUserInteraction::IdYes;
    if (usarTEF) InstanciaTEF->SetValor(totalCartao);
    fUsouTEF = usarTEF;

    bool todas = true;
    for (const auto &l : *fLstFormaPgto) {
        if (!aPagar(*l)) continue;
        TResultadoPagamento r;
        if (usarTEF) PagaComTEF(*l, r);
        else PagaComPOS(*l, r);
        // Stops at the first failure. Lines charged before it stay paid, and later ones wait for
        // the next attempt.
        if (!r.Efetuado) {
            todas = false;
            break;
        }
        // Records what was really paid. A line of 100 with 5 off becomes 95, while PagaComTEF has
        // raised the sale's discount by the same 5, so payments and total still agree.
        l->Valor = r.Valor - r.Desconto;
        l->TrasacaoEfetuada = true;
        if (TEditEx *campo = campoDaLinha(l.get())) {
            TSemRecalculo sem(fCalculando);
            campo->setText(duasCasas(l->Valor));
        }
    }
    if (todas) return true;
    // Either answer returns false and charges nothing more now. Yes locks the panels until the
    // cashier presses pay again; No opens them for changes, except for the lines already paid.
    if (MsgBox(QStringLiteral("Deseja tentar Novamente?"), caption(), MB_YESNO_QUESTION) == IUserInteraction::IdYes) {
        // Only "F12 PAGAR" (for the remaining card lines) and "CANCELAR" are left.
        habilitarPaineis(false);
    } else {
        habilitarPaineis(true);
        BloquearLinhasPagas();
    }
    return false;
}

void TfrmFinalizaVendaBalcao::habilitarPaineis(bool on)
{
    for (QWidget *p : {pnlTopo, pnlAVista, pnlAPrazo}) p->setEnabled(on);
}

// Looks at the marks on all lines, whether charged by TEF or recorded through a POS machine.
// Before a sale is loaded there is no list, and the answer is false.
bool TfrmFinalizaVendaBalcao::transacoesFeitas() const
{
    if (!fLstFormaPgto) return false;
    return std::any_of(fLstFormaPgto->begin(), fLstFormaPgto->end(), [](const auto &l) { return l->TrasacaoEfetuada; });
}

// Compares the line objects themselves, not their codes, since a term line copies the code of its
// type. Types beyond the tenth and the credit line have no field here and give null.
TEditEx *TfrmFinalizaVendaBalcao::campoDaLinha(const TFormaPgtoDto *linha) const
{
    for (int i = 0; i < fQtdeTipos && i < 10; ++i)
        if ((*fLstFormaPgto)[i] == linha) return edtFormaPg[size_t(i)];
    for (size_t j = 0; j < fLinhaPrazo.size(); ++j)
        if (fLinhaPrazo[j].get() == linha) return edtValorPrazo[j];
    return nullptr;
}

// Used after the panels are opened again. The amount already charged can no longer be typed over,
// and a paid term line also locks its type, number of instalments and date.
void TfrmFinalizaVendaBalcao::BloquearLinhasPagas()
{
    for (const auto &l : *fLstFormaPgto) {
        if (!l->TrasacaoEfetuada) continue;
        TEditEx *campo = campoDaLinha(l.get());
        if (!campo) continue;
        campo->SetReadOnlyEx(true);
        campo->setEnabled(false);
        QPalette p = campo->palette();
        p.setColor(QPalette::Base, QColor(215, 228, 242));
        campo->setPalette(p);
        for (size_t j = 0; j < fLinhaPrazo.size(); ++j)
            if (fLinhaPrazo[j] == l)
                for (QWidget *w : std::initializer_list<QWidget *>{cbTipoPg[j], edtQtdeParc[j], dtPagamento[j]}) w->setEnabled(false);
    }
}

// Charges one line through the TEF dialog and copies the card data to it. A return before approval
// leaves resultado as it was reset, and PagarCartoes reads that as not paid. After approval the
// line counts as paid, even if the card data cannot be read.
void TfrmFinalizaVendaBalcao::PagaComTEF(TFormaPgtoDto &linha, TResultadoPagamento &resultado)
{
    resultado = {};
    int idMaquineta = 0;
    bool bandeirasCE = false;
    try {
        TTipoTransacao tipo;
        if (!tipoCartao(linha.TipoNFCe(), tipo)) return;
        // Read before the card is charged: once the client approves, the line is paid whatever
        // fails after, so nothing after it may send the cashier to charge the card again.
        idMaquineta = GetConfig(QStringLiteral("TEF"), QStringLiteral("IdMaquinetaTef"), 0, fConexao).toInt();
        // Ceará's NFC-e on layout 3.10 knows only the first four brands.
        bandeirasCE = DadosEmpresa.UF.compare(QStringLiteral("CE"), Qt::CaseInsensitive) == 0 &&
                      GetConfig(QStringLiteral("NFe"), QStringLiteral("VersaoNFe"), 1, fConexao).toInt() == 0 &&
                      ConfigBool(GetConfig(QStringLiteral("NFCe"), QStringLiteral("ativado"), false, fConexao), false);
        TfrmPGTef frm(this);
        frm.TipoCD = tipo;
        frm.ValorOperacao = linha.Valor;
        frm.Data = linha.Vencimento();
        frm.NomeFormaPG = QStringLiteral("[%1] %2").arg(linha.CodTipoPg, linha.Descricao);
        // The instalment count is passed on for term lines only; anything paid now goes as a
        // single payment.
        frm.QtdeParcelas = linha.Tipo == TTipoFormaPgto::Parcela ? linha.QtdeParcelas : 1;
        if (frm.exec() != QDialog::Accepted) return;
        resultado.Desconto = frm.ValorDesconto;
    } catch (...) {
        try {
            // The failure is logged, and a failing log is ignored, so that the caller can go on to
            // its own question about trying again.
            GravarLogErro(QStringLiteral("TfrmFinalizaCupom.PagaComTEF: ") + ErrorReport::textOf(std::current_exception()), true);
        } catch (...) {
        }
        return;
    }
    resultado.Efetuado = true;
    resultado.Valor = linha.Valor;
    // TEF payments are marked 1 here, and PagaComPOS marks its own with 2.
    linha.TipoIntegracao = 1;
    linha.NumeroControle = InstanciaTEF->NumControle();
    linha.IdMaquineta = idMaquineta;
    Desconto += resultado.Desconto;
    // Kept in its own sum as well, so CalcularTotais can add it again on each run and CancelaTef
    // can take off exactly that part.
    fDescontoCartao += resultado.Desconto;
    // The card data the client cannot give: the line keeps what the clients give for unknown data.
    TDadosNFCe d;
    d.Bandeira = 99;
    d.BinCartao = QStringLiteral("000000");
    d.InstituicaoFinanceira = d.DonoCartao = QStringLiteral("Indefinida");
    d.DataExpiracao = QStringLiteral("00/00");
    d.UltimosQuatroDigitos = QStringLiteral("0000");
    try {
        // Assigned only if the call returns, so on an exception the placeholder values above
        // remain and are copied to the line.
        d = InstanciaTEF->GetDadosNFCe();
    } catch (...) {
        const QString texto = QStringLiteral("Pagamento TEF aprovado, mas os dados do cartão não foram lidos: ") +
                              ErrorReport::textOf(std::current_exception());
        try {
            GravarLogErro(texto, false);
        } catch (...) {
        }
        MsgBox(texto, caption(), MB_ICONERROR);
    }
    linha.CNPJRedeAdquirente = d.CNPJ;
    // Under that rule a brand code of 6 is stored as 99, while 4 stays 4; elsewhere the code is
    // kept as it came.
    linha.IdBandeira = bandeirasCE && d.Bandeira > 4 ? 99 : d.Bandeira;
    linha.NumeroAutorizacaoRede = d.NumeroAutorizacao;
    linha.BinCartao = d.BinCartao;
    linha.InstituicaoFinanceira = d.InstituicaoFinanceira;
    linha.DonoCartao = d.DonoCartao;
    linha.DataExpiracao = d.DataExpiracao;
    linha.UltimosQuatroDigitos = d.UltimosQuatroDigitos;
}

// Records one line paid on a separate POS machine, using what the cashier enters in the dialog. A
// line whose kind tipoCartao refuses, or a cancelled dialog, returns without marking the payment
// as made.
void TfrmFinalizaVendaBalcao::PagaComPOS(TFormaPgtoDto &linha, TResultadoPagamento &resultado)
{
    resultado = {};
    try {
        // With both flags on, the cashier may put off the card data; the line then counts as paid
        // at its full amount without opening the POS dialog.
        if (bMFe && bDeliveryVFPe &&
            MsgBox(QStringLiteral("Deseja informar os dados do pagamento posteriormente?"), caption(), MB_YESNO_QUESTION, false) ==
                IUserInteraction::IdYes) {
            resultado.Efetuado = true;
            resultado.Valor = linha.Valor;
            linha.TipoIntegracao = 2;
            return;
        }
        TTipoTransacao tipo;
        if (!tipoCartao(linha.TipoNFCe(), tipo)) return;
        TfrmPGPos frm(fConexao, this);
        frm.ValorOperacao = linha.Valor;
        frm.VFPe = bMFe;
        frm.TipoCD = tipo;
        if (frm.exec() != QDialog::Accepted) return;
        resultado.Efetuado = true;
        resultado.Valor = linha.Valor;
        linha.TipoIntegracao = 2;
        linha.NumeroControle = frm.NSU;
        linha.CNPJRedeAdquirente.clear();
        linha.IdMaquineta = frm.IdMaquineta;
        linha.IdBandeira = frm.Bandeira;
        linha.NumeroAutorizacaoRede = frm.CodigoAutorizacao;
        linha.InstituicaoFinanceira = frm.Adquirente;
        if (bMFe) {
            // The validator fills the real card data later.
            linha.BinCartao = QStringLiteral("000000");
            linha.DonoCartao = QStringLiteral("Indefinida");
            linha.DataExpiracao = QStringLiteral("00/00");
            linha.UltimosQuatroDigitos = QStringLiteral("0000");
            linha.PosIntegrado = frm.PosIntegrado;
            // Kept in the dialog rather than on the line; EnviarValidador sends the payment with
            // these three values unless TEF was used.
            sChaveRequisicao = frm.ChaveRequisicao;
            sCodigoLoja = frm.CodigoEstabelecimento;
            sSerialPOS = frm.Serial;
        }
    } catch (...) {
        // The error may come after the flag was set to true, so it is cleared here and the line is
        // treated as not paid.
        resultado.Efetuado = false;
        try {
            GravarLogErro(QStringLiteral("TfrmFinalizaCupom.PagaComPOS: ") + ErrorReport::textOf(std::current_exception()), true);
        } catch (...) {
        }
    }
}

// Sends the charged card lines to the validator and stores its payment id on each. Nothing happens
// without MFe and a SAT object, or while the setting for sending later is on, which is its
// default. A return from here does not stop the payment, but an exception does and reaches
// BtnPagarClick.
void TfrmFinalizaVendaBalcao::EnviarValidador()
{
    if (!bMFe || !InstanciaSat) return;
    if (ConfigBool(GetConfig(QStringLiteral("SAT"), QStringLiteral("TransmitirVFPePosteriormente"), true, fConexao), true)) return;
    // TEF has no terminal dialog to supply these values, so they come from the settings and
    // replace whatever a POS line left behind.
    if (fUsouTEF) {
        sChaveRequisicao = ConfigTexto(GetConfig(QStringLiteral("TEF"), QStringLiteral("ChaveRequisicao"), QString(), fConexao));
        sCodigoLoja = ConfigTexto(GetConfig(QStringLiteral("TEF"), QStringLiteral("CodigoLoja"), QStringLiteral("00000000"), fConexao));
        sSerialPOS = QStringLiteral("TEF");
    }
    ISat &sat = *InstanciaSat;
    const QString titulo = QStringLiteral("Status do componente Integrador");
    // Its destructor closes the status window on every way out of the method, including returns
    // inside the loop and exceptions.
    struct TFecharStatus {
        ~TFecharStatus() { FecharStatus(); }
    } fechar;
    for (const auto &l : *fLstFormaPgto) {
        if (!l->TEF || l->Valor <= Currency() || !l->TrasacaoEfetuada) continue;
        // Without a linked terminal or a control number there is nothing to match the payment by;
        // lines whose card data were put off can be passed over here.
        if (!l->PosIntegrado && l->NumeroControle.isEmpty()) continue;
        // Reports the first value that is missing, in the order key, store code, serial, and then
        // gives up on the remaining lines as well.
        const QString falta = sChaveRequisicao.isEmpty() ? QStringLiteral("Informe a Chave Requisição nas Configurações.")
                              : sCodigoLoja.isEmpty()   ? QStringLiteral("Informe o Código do Estabelecimento nas Configurações.")
                              : sSerialPOS.isEmpty()    ? QStringLiteral("Informe o Serial do POS no cadastro da Maquineta POS.")
                                                        : QString();
        if (!falta.isEmpty()) {
            MsgBox(falta, caption(), MB_ICONERROR);
            return;
        }
        ExibirStatus(titulo, QStringLiteral("Transmitindo Pagamento VFP-e..."));
        QString msg;
        const double valor = l->Valor.toDouble();
        // A payment the validator did not take has nothing to be queried or completed.
        if (!sat.EnviarPagamento(sChaveRequisicao, sSerialPOS, sCodigoLoja, valor, valor, msg)) continue;
        // The call succeeded but the validator's text does not confirm it, so the remaining lines
        // are not sent either.
        if (!msg.contains(QLatin1String("Pagamento enviado com sucesso"))) return;
        l->IdPagamento = sat.GetRespVPFE().IdPagamento;
        if (l->PosIntegrado) {
            // The linked terminal's card data come from the validator once it has them.
            for (;;) {
                ExibirStatus(titulo, QStringLiteral("Consultando Pagamento VFP-e..."));
                if (sat.VerificarStatusValidador(l->IdPagamento, msg)) {
                    const TRespVPFE &r = sat.GetRespVPFE();
                    l->NumeroAutorizacaoRede = r.CodigoAutorizacao;
                    l->NumeroControle = r.CodigoPagamento;
                    l->QtdeParcelas = r.NumParcelas;
                    l->IdBandeira = TextToIntDef(r.TipoPagamento.trimmed());
                    l->InstituicaoFinanceira = r.InstituicaoFinanceira;
                    l->BinCartao = r.BinCartao;
                    l->DonoCartao = r.DonoCartao;
                    l->DataExpiracao = r.DataExpiracao;
                    l->UltimosQuatroDigitos = r.UltimosQuatroDigitos;
                    break;
                }
                // Closed before the question, so the status window is not left standing beside it;
                // the next round opens it again.
                FecharStatus();
                if (MensagemTime(QStringLiteral("Pagamento ") + l->IdPagamento + QStringLiteral(" não encontrado, deseja consultar novamente?"),
                                 caption(), 10, nullptr, TTipoMensagem::tmPerguntaAutomatico, false) == IUserInteraction::IdNo)
                    break;
            }
        } else if (tefAtivo()) {
            sat.EnviarStatusValidador(l->IdPagamento, l->NumeroAutorizacaoRede, l->BinCartao, l->DonoCartao, l->DataExpiracao,
                                      l->InstituicaoFinanceira, QString::number(l->QtdeParcelas), l->NumeroControle, valor,
                                      PadLeft(QString::number(l->IdBandeira), QStringLiteral("0"), 2), l->UltimosQuatroDigitos, msg);
        }
    }
}

// Undoes the TEF transactions, then removes their file and clears their list. Returns false
// without doing anything when TEF is not active. Failures are thrown again with this method's name
// in front, for the caller to show. The paid marks on the lines are not changed here; both callers
// go on to close the dialog.
bool TfrmFinalizaVendaBalcao::CancelaTef()
{
    try {
        if (!tefAtivo()) return false;
        InstanciaTEF->FinalizaTransacao();
        TListaTransacoesEfetuadas &feitas = InstanciaTEF->GetTransacoesEfetuadas();
        feitas.ApagaArquivo();
        feitas.Clear();
        // What was undone gives nothing off the sale.
        Desconto -= fDescontoCartao;
        fDescontoCartao = Currency();
        habilitarPaineis(true);
        return true;
    } catch (...) {
        throw EMavoError(QStringLiteral("TfrmFinalizaVendaBalcao.CancelaTef: ") + ErrorReport::textOf(std::current_exception()));
    }
}

// Decides whether the customer may take on this term amount: overdue accounts and an exceeded
// limit each need the password. The customer is read without a null test, so call it only after
// clienteRegistrado() has held, as pagar does.
bool TfrmFinalizaVendaBalcao::VerificarLimiteCliente(Currency valorPrazo)
{
    const int idCliente = fVenda->GetDados()->Cliente->Idpessoa();
    TSenha senha(fConexao, acesso());
    senha.Titulo = caption();
    bool pediu = false;
    const auto liberar = [&](const QString &texto) {
        senha.Texto = texto;
        // Spent at once by the first question: another station cannot release with the same value
        // meanwhile; the same value still answers this check's second question.
        const TReturnBoolean r = senha.ParaCliente(!pediu);
        if (!r.Value) {
            MsgBox(r.Mensage, caption(), MB_ICONERROR);
            return false;
        }
        pediu = true;
        return true;
    };
    if (PossuiContasVencidas(fConexao, idCliente) &&
        !liberar(QStringLiteral("O cliente está em débito. Por favor informe a senha para liberar a venda.")))
        return false;
    // With 300 still available and 450 on term, the question says the limit is exceeded by 150. An
    // amount equal to what is available passes without a question.
    const Currency limite = GetLimiteCreditoDisponivel(fConexao, idCliente);
    // The text says by how much the term exceeds what is still available.
    if (limite < valorPrazo &&
        !liberar(QStringLiteral("O limite do cliente foi ultrapassado em ") + moeda(valorPrazo - limite) +
                 QStringLiteral(" Reais. Por favor informe a senha para liberar a venda.")))
        return false;
    // Reached only when each question asked was answered, so the password is reset once, after its
    // last use here; a refusal returns earlier.
    if (pediu) senha.ResetarSenhaCliente();
    return true;
}
