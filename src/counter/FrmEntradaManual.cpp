/*
 * Lets the cashier pick one product, works out its subtotal, quantity or unit price from the other
 * two, and applies a surcharge or discount. The fields on screen hold the working values: calcular
 * reads them, updates the product and its price entry, and writes the results back. A field acts
 * when it is left; eventFilter queues it and sairDosCampos runs its handler, which leads to
 * CalcularValores. A changed subtotal sends the surcharge and discount fields through again.
 * btnAdicionarClick recalculates and checks price, quantity and stock before accepting.
 */
#include "counter/FrmEntradaManual.h"

#include "access/Senha.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "counter/Balanca.h"
#include "counter/ProdutoDto.h"
#include "lists/Acesso.h"
#include "sale/Calculo.h"
#include "sale/CalculoAcrescimoDesconto.h"
#include "ui/EditEx.h"
#include "ui/KeyFilters.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
constexpr int MB_ICONERROR = 16;
const QString kCaption = QStringLiteral("Adição manual");
const QColor kCorSomenteLeitura(215, 228, 242);

// A numeric field's value; 0 when it is no number.
Currency valor(const TEditEx *e) { return TextToCurrency(e->text()); }
QString texto(Currency v) { return CurrencyToText(v); }
}

// The widgets must exist before the last two steps: the event filter goes on the children found at
// that moment, and RelayCampos writes to the fields. The pricing mode is read once here, so a
// changed setting reaches the next dialog, not this one.
TfrmEntradaManual::TfrmEntradaManual(TConexao &Conector, QWidget *parent) : QDialog(parent), fConector(Conector)
{
    setObjectName(QStringLiteral("frmEntradaManual"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    montarTela();
    modoPreco = TModoPreco(TextToIntDef(ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("ModoVenda"), 0, fConector))));
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
    RelayCampos();
}

// The dialog does not own the scale object, which must let go of the quantity field and label
// while they still exist. Qt deletes the child widgets only after this body has run.
TfrmEntradaManual::~TfrmEntradaManual()
{
    if (fBalancaLigada) {
        TBalancaFx &balanca = TBalancaFx::GetInstance(false);
        balanca.SetEdit(nullptr);
        balanca.SetLabel(nullptr);
    }
}

void TfrmEntradaManual::montarTela()
{
    const auto campo = [this](const char *nome, bool numerico) {
        auto *e = new TEditEx;
        e->setObjectName(QString::fromLatin1(nome));
        e->SetColorReadOnly(kCorSomenteLeitura);
        if (numerico) {
            e->setText(QStringLiteral("0"));
            e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
        return e;
    };
    edtCodigo = campo("edtCodigo", false);
    edtNome = campo("edtNome", false);
    edtUn = campo("edtUn", false);
    edtValUn = campo("edtValUn", true);
    EdtQuantidade = campo("EdtQuantidade", true);
    edtSubtotal = campo("edtSubtotal", true);
    edtDescValor = campo("edtDescValor", true);
    edtDescPerc = campo("edtDescPerc", true);
    edtAcrescValor = campo("edtAcrescValor", true);
    edtAcrescPerc = campo("edtAcrescPerc", true);
    edtTotal = campo("edtTotal", true);
    btnProduto = new QPushButton(QStringLiteral(". . ."));
    btnProduto->setObjectName(QStringLiteral("btnProduto"));
    rbValorUn = new QRadioButton(QStringLiteral("Valor Und."));
    rbQuantidade = new QRadioButton(QStringLiteral("Quantidad."));
    rbSubtotal = new QRadioButton(QStringLiteral("Sub total"));
    rbValorUn->setObjectName(QStringLiteral("rbValorUn"));
    rbQuantidade->setObjectName(QStringLiteral("rbQuantidade"));
    rbSubtotal->setObjectName(QStringLiteral("rbSubtotal"));
    // Checked before the toggled handlers are connected, so none runs during the build. It has to
    // agree with fCalcularCampo, which starts as ccSubtotal.
    rbSubtotal->setChecked(true);
    lblBalanca = new QLabel;
    lblBalanca->setObjectName(QStringLiteral("lblBalanca"));
    lblBalanca->hide();
    btnAdicionar = new QPushButton(QStringLiteral("Adicionar"));
    btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
    btnAdicionar->setToolTip(QStringLiteral("Salvar e Sair"));
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"));
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setToolTip(QStringLiteral("Cancelar e Sair"));
    btnAdicionar->setAutoDefault(false);
    btnCancelar->setAutoDefault(false);

    auto *g = new QGridLayout;
    const auto rotulo = [g](const QString &t, int l, int c) { g->addWidget(new QLabel(t), l, c); };
    rotulo(QStringLiteral("Produto"), 0, 0);
    g->addWidget(edtCodigo, 1, 0);
    g->addWidget(edtNome, 1, 1, 1, 3);
    g->addWidget(btnProduto, 1, 4);
    rotulo(QStringLiteral("Unid."), 2, 0);
    rotulo(QStringLiteral("Valor Un."), 2, 1);
    rotulo(QStringLiteral("Quantidade"), 2, 2);
    rotulo(QStringLiteral("Sub total"), 2, 3);
    g->addWidget(edtUn, 3, 0);
    g->addWidget(edtValUn, 3, 1);
    g->addWidget(EdtQuantidade, 3, 2);
    g->addWidget(edtSubtotal, 3, 3);
    rotulo(QStringLiteral("Desc. ($)"), 4, 0);
    rotulo(QStringLiteral("Desc. (%)"), 4, 1);
    rotulo(QStringLiteral("Acrésc. ($)"), 4, 2);
    rotulo(QStringLiteral("Acrésc. (%)"), 4, 3);
    g->addWidget(edtDescValor, 5, 0);
    g->addWidget(edtDescPerc, 5, 1);
    g->addWidget(edtAcrescValor, 5, 2);
    g->addWidget(edtAcrescPerc, 5, 3);
    rotulo(QStringLiteral("Total"), 6, 3);
    g->addWidget(edtTotal, 7, 3);
    auto *radios = new QHBoxLayout;
    radios->addWidget(rbValorUn);
    radios->addWidget(rbQuantidade);
    radios->addWidget(rbSubtotal);
    g->addLayout(radios, 7, 0, 1, 3);
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(lblBalanca, 1);
    botoes->addWidget(btnAdicionar);
    botoes->addWidget(btnCancelar);
    auto *raiz = new QVBoxLayout(this);
    raiz->addLayout(g);
    raiz->addLayout(botoes);

    for (TEditEx *e : {edtCodigo, edtNome, edtUn, edtTotal}) editavel(e, false);

    connect(btnProduto, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnProdutoClick(); }));
    connect(btnAdicionar, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnAdicionarClick(); }));
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    // A switch fires toggled for the button going off and for the one going on; only the latter
    // acts. fCalcularCampo is set before RelayCampos, which locks the field now worked out.
    const auto radio = [this](QRadioButton *rb, TCalcularCampo campo) {
        connect(rb, &QRadioButton::toggled, this, [this, campo](bool on) {
            if (!on) return;
            ErrorReport::guard([this, campo] {
                fCalcularCampo = campo;
                RelayCampos();
            });
        });
    };
    radio(rbValorUn, ccValorUnit);
    radio(rbQuantidade, ccQuantidade);
    radio(rbSubtotal, ccSubtotal);
}

void TfrmEntradaManual::editavel(TEditEx *e, bool on)
{
    e->SetReadOnlyEx(!on);
    e->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// Starts the calculation over after a new product or another choice of the value to work out. Unit
// price and quantity keep their text. Fields open only with a product chosen, and the one worked
// out stays locked: with ccQuantidade the operator types the subtotal, and the unit price if
// fAlterarValor allows it.
void TfrmEntradaManual::RelayCampos()
{
    ValorSubtotal = Currency();
    ValorTotal = Currency();
    fSubtotalAnterior = Currency();
    fValorAcrecimo = Currency();
    fValorDesconto = Currency();
    for (TEditEx *e : {edtSubtotal, edtAcrescPerc, edtAcrescValor, edtDescPerc, edtDescValor, edtTotal})
        e->setText(QStringLiteral("0"));
    const bool produto = temProduto();
    editavel(edtValUn, produto && fAlterarValor && fCalcularCampo != ccValorUnit);
    editavel(EdtQuantidade, produto && fCalcularCampo != ccQuantidade);
    editavel(edtSubtotal, produto && fCalcularCampo != ccSubtotal);
    for (TEditEx *e : {edtAcrescPerc, edtAcrescValor, edtDescPerc, edtDescValor}) editavel(e, produto);
}

void TfrmEntradaManual::btnProdutoClick()
{
    // GetInstance resets the lookup's settings except TipoVenda, so the ones this dialog relies on
    // are set again before GetSaida.
    TEstoque &estoque = TEstoque::GetInstance(this, fConector);
    estoque.TipoVenda = fTipoEmissao == TTipoEmissaoDocumento::CFe || fTipoEmissao == TTipoEmissaoDocumento::CF
                            ? TTipoVenda::tvSimples
                            : TTipoVenda::tvNFe;
    int tabela = -2;
    if (!TryParseInt(fTabelaPreco.trimmed(), tabela)) tabela = -2;
    estoque.IdTabelaPreco = tabela;
    estoque.ExibirFracionados = true;
    estoque.ExibirRestaurante = true;
    estoque.Arredondar = fTipoEmissao == TTipoEmissaoDocumento::CFe;
    auto produto = estoque.GetSaida(QString());
    if (!produto || produto->ID == 0) return;
    // Replacing the product destroys the old one with the price list fPreco points into, so the
    // pointer is cleared at once. RelayCampos follows the move because it opens the fields only
    // when a product is present.
    fProduto = std::move(produto);
    fPreco = nullptr;
    RelayCampos();
    // A kit is expanded by the caller, which asks for the number of kits.
    if (fProduto->Manufatura == QLatin1String("K")) {
        // fPreco is still null here, so Preco() gives the caller no price entry for a kit.
        accept();
        return;
    }
    edtCodigo->setText(QString::number(fProduto->ID));
    edtNome->setText(fProduto->nome);
    edtUn->setText(fProduto->un);
    // The entry for a quantity of 0 gives the starting price; in mvAtacarejo mode calcular looks
    // it up again for the quantity entered. The product keeps ownership of the entry.
    fPreco = fProduto->GetValorVenda(Currency());
    edtValUn->setText(CurrencyToTextFmt(fPreco ? fPreco->Valor() : Currency(), TFloatFormat::ffNumber, 3));
    TBalancaFx &balanca = TBalancaFx::GetInstance(false);
    if (fProduto->un.trimmed().toUpper() == QLatin1String("KG") && balanca.GetSituacao() != TTipoSituacao::tsNaoConfigurado) {
        // Later readings keep the quantity and the status label up to date.
        balanca.SetEdit(EdtQuantidade);
        balanca.SetLabel(lblBalanca);
        fBalancaLigada = true;
        balanca.LerPeso();
        // Without a good reading the quantity becomes 0, which btnAdicionarClick refuses, so the
        // previous product's weight is not carried over.
        if (balanca.GetSituacao() != TTipoSituacao::tsOk) EdtQuantidade->setText(QStringLiteral("0"));
        lblBalanca->setText(balanca.GetMensagem());
        lblBalanca->setVisible(balanca.GetSituacao() != TTipoSituacao::tsOk);
    } else {
        // A scale still bound from an earlier weighed product would go on overwriting this
        // product's quantity.
        if (fBalancaLigada) {
            balanca.SetEdit(nullptr);
            balanca.SetLabel(nullptr);
            fBalancaLigada = false;
        }
        lblBalanca->hide();
        EdtQuantidade->setText(QStringLiteral("1"));
    }
    EdtQuantidade->setFocus(Qt::OtherFocusReason);
}

// Runs calcular under a flag, so a call arriving while the fields are being rewritten returns at
// once. The flag is cleared before the surcharge and discount fields are re-run, because their
// handler calls back here and that nested call has to do its work.
void TfrmEntradaManual::CalcularValores()
{
    if (!temProduto() || fRecalculando) return;
    {
        fRecalculando = true;
        // Clears the flag even when calcular throws; left set, it would stop later calculations.
        struct Fim {
            bool &f;
            ~Fim() { f = false; }
        } fim{fRecalculando};
        calcular();
    }
    // A new subtotal re-runs the surcharge and discount fields over it, in this order.
    if (ValorSubtotal != fSubtotalAnterior) {
        // Stored before the loop, so the nested calls find the subtotal unchanged and do not start
        // the loop again.
        fSubtotalAnterior = ValorSubtotal;
        for (Campo c : {Campo::AcrescimoPercentual, Campo::AcrescimoValor, Campo::DescontoPercentual, Campo::DescontoValor})
            acrescimoDescontoExit(c);
    }
}

// Only the surcharge and discount amounts enter the total; the percentages count once
// acrescimoDescontoExit has turned them into amounts. With a quantity of 0, unless the quantity is
// the value worked out, the fields and ValorTotal keep what they had.
void TfrmEntradaManual::calcular()
{
    fProduto->Quantidade = valor(EdtQuantidade);
    if (modoPreco == TModoPreco::mvAtacarejo) fPreco = fProduto->GetValorVenda(fProduto->Quantidade);
    ValorSubtotal = valor(edtSubtotal);
    fValorAcrecimo = valor(edtAcrescValor);
    fValorDesconto = valor(edtDescValor);
    // The quantity worked out needs none to start from; the others divide or multiply by it.
    if (fCalcularCampo == ccQuantidade || fProduto->Quantidade > Currency()) {
        const Currency unitario = fPreco ? fPreco->Valor() : Currency();
        switch (fCalcularCampo) {
        // Rounded to cents: 1.235 at 4.99 is 6.16265 and becomes 6.16.
        case ccSubtotal: ValorSubtotal = TCalculo::Arredondamento(-2, TCalculo::Produto(unitario, fProduto->Quantidade)); break;
        case ccQuantidade:
            // A unit price of 0 gives no quantity, which "Adicionar" then refuses.
            if (unitario <= Currency() || ValorSubtotal <= Currency()) {
                fProduto->Quantidade = Currency();
            } else if (fProduto->Tipo.toUpper() == QLatin1String("C")) {
                // Fuel: cut to the litre's thousandth, then one thousandth more.
                fProduto->Quantidade = TCalculo::Truncamento(-3, ValorSubtotal / unitario) + Currency::parse(QStringLiteral("0.001"));
            } else {
                fProduto->Quantidade = TCalculo::ArredondamentoQuociente(-3, ValorSubtotal, unitario);
            }
            break;
        case ccValorUnit:
            // The result goes into the product's own price entry, which the caller reads
            // afterwards. A subtotal of 10.00 for 3 units gives 3.333.
            if (fPreco) fPreco->SetValor(TCalculo::ArredondamentoQuociente(-3, ValorSubtotal, fProduto->Quantidade));
            break;
        }
        ValorTotal = ValorSubtotal + fValorAcrecimo - fValorDesconto;
        edtValUn->setText(texto(fPreco ? fPreco->Valor() : Currency()));
        EdtQuantidade->setText(texto(fProduto->Quantidade));
        edtSubtotal->setText(texto(ValorSubtotal));
        edtTotal->setText(texto(ValorTotal));
    }
}

// Puts the typed price into the price entry first, because calcular takes the price from there and
// not from the field. Text that is no number leaves the entry as it was.
void TfrmEntradaManual::edtValUnExit()
{
    if (!temProduto() || !fPreco) return;
    Currency v;
    if (TryTextToCurrency(edtValUn->text(), v)) fPreco->SetValor(v);
    CalcularValores();
}

// Asks for the password that releases a surcharge or discount. With no operator logged on it
// refuses before prompting; on false the caller goes on with a value of 0.
bool TfrmEntradaManual::LiberarOperacao()
{
    const TControleAcesso *acesso = lists::Acesso();
    if (!acesso) {
        MsgBox(QStringLiteral("Nenhum operador conectado."), windowTitle(), MB_ICONERROR);
        return false;
    }
    TSenha senha(ConexaoDados(), *acesso);
    senha.Titulo = windowTitle();
    senha.Texto = QStringLiteral("Digite a senha para liberar a operação.");
    const TReturnBoolean r = senha.ParaDesconto(true);
    if (r.HasError || !r.Value) {
        MsgBox(r.Mensage, windowTitle(), MB_ICONERROR);
        return false;
    }
    return true;
}

// Acts only when the field's changed flag is set, a product is chosen and the subtotal is above 0.
// All four fields are then rewritten from one calculator, which keeps percentage and amount in
// step: 10% off 200.00 shows 20.00 and leaves a total of 180.00.
void TfrmEntradaManual::acrescimoDescontoExit(Campo campo)
{
    TEditEx *e = campo == Campo::AcrescimoPercentual ? edtAcrescPerc
                 : campo == Campo::AcrescimoValor    ? edtAcrescValor
                 : campo == Campo::DescontoPercentual ? edtDescPerc
                                                      : edtDescValor;
    if (!e->Alterado() || !temProduto()) return;
    const Currency subtotal = valor(edtSubtotal);
    if (subtotal <= Currency()) return;
    const bool acrescimo = campo == Campo::AcrescimoPercentual || campo == Campo::AcrescimoValor;
    Currency novo = valor(e);
    const Currency oposto = valor(acrescimo ? edtDescPerc : edtAcrescPerc);
    // Leaving one side empty does not clear the other side in force.
    if (oposto > Currency() && novo.isZero()) return;
    // A positive value needs the password, also when a new subtotal sends the field through again.
    // A refusal does not end the method: the fields are rewritten with 0 for this value.
    if (novo > Currency() && !LiberarOperacao()) novo = Currency();
    TCalcAcrescimoDesconto calc;
    calc.SetPrincipal(subtotal);
    switch (campo) {
    case Campo::AcrescimoPercentual: calc.SetPercentualAcrescimo(novo); break;
    case Campo::AcrescimoValor: calc.SetValorAcrescimo(novo); break;
    case Campo::DescontoPercentual:
        // Capped at the whole subtotal, as the amount is below: 120 becomes 100, and 60.00 off
        // 50.00 becomes 50.00.
        novo = qMin(novo, Currency(100));
        calc.SetPercentualDesconto(novo);
        break;
    case Campo::DescontoValor:
        novo = qMin(novo, subtotal);
        calc.SetValorDesconto(novo);
        break;
    }
    const auto duas = [](Currency v) { return texto(TCalculo::Arredondamento(-2, v)); };
    edtAcrescPerc->setText(duas(calc.PercentualAcrescimo()));
    edtAcrescValor->setText(duas(calc.ValorAcrescimo()));
    edtDescPerc->setText(duas(calc.PercentualDesconto()));
    edtDescValor->setText(duas(calc.ValorDesconto()));
    // Three decimals keep what two would lose: 33.333 would come back as 33.33 and be used so for
    // the next subtotal.
    if (campo == Campo::DescontoPercentual) edtDescPerc->setText(CurrencyToTextFmt(novo, TFloatFormat::ffFixed, 3));
    if (campo == Campo::DescontoValor) edtDescValor->setText(CurrencyToTextFmt(novo, TFloatFormat::ffFixed, 2));
    CalcularValores();
}

void TfrmEntradaManual::erro(const QString &texto, QWidget *foco)
{
    MsgBox(texto, windowTitle(), MB_ICONERROR);
    if (foco) foco->setFocus(Qt::OtherFocusReason);
}

// Stops at the first failed check and leaves the dialog open with the focus where the correction
// is due. The checks read the field texts, so the recalculation has to come first.
void TfrmEntradaManual::btnAdicionarClick()
{
    CalcularValores();
    if (!temProduto() || edtCodigo->text().isEmpty() || edtNome->text().isEmpty()) {
        erro(QStringLiteral("Selecione um produto."), btnProduto);
        return;
    }
    if (valor(edtValUn) <= Currency()) {
        erro(QStringLiteral("O valor deve ser MAIOR que zero."), edtValUn);
        return;
    }
    if (valor(EdtQuantidade) <= Currency()) {
        erro(QStringLiteral("A quantidade deve ser MAIOR que zero."), EdtQuantidade);
        return;
    }
    // With this setting off, the item is accepted without a stock check.
    if (!ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("BloquearEstoqueNegativo"), QStringLiteral("True"), fConector), true)) {
        accept();
        return;
    }
    const Currency qtde = valor(EdtQuantidade);
    // A product marked P is checked through its components, any other against its own stock: with
    // 3 available, 3 passes and 3.5 is refused.
    if (fProduto->Manufatura != QLatin1String("P")) {
        if (qtde > fProduto->Estoque) {
            erro(QStringLiteral("Só existem ") + CurrencyToTextFmt(fProduto->Estoque, TFloatFormat::ffFixed, 3)
                     + QStringLiteral(" unidades disponíveis."),
                 EdtQuantidade);
            return;
        }
    } else if (!TEstoque::VerificarEstoqueComposicao(fConector, fProduto->ID, qtde)) {
        erro(QStringLiteral("A quantidade de composto excede o estoque de materia prima."), EdtQuantidade);
        return;
    }
    accept();
}

bool TfrmEntradaManual::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        bool consumida = false;
        ErrorReport::guard([&] {
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                consumida = true;
                // Moving the focus makes the current field send its FocusOut now, which puts it on
                // fSaidas for the call below.
                if (btnAdicionar->isEnabled()) btnAdicionar->setFocus(Qt::OtherFocusReason);
                // The field just left takes its value first (its prompt included), so the
                // recalculation below starts from what was typed.
                sairDosCampos();
                CalcularValores();
                if (ValorTotal >= Currency()) btnAdicionarClick();
            } else if (k->key() == Qt::Key_Escape) {
                consumida = true;
                if (btnCancelar->isEnabled()) btnCancelar->setFocus(Qt::OtherFocusReason);
                reject();
            } else if (auto *edit = qobject_cast<TEditEx *>(o); edit && edit != edtCodigo && edit != edtNome && edit != edtUn) {
                // The numeric fields take digits and the comma only.
                if (k->matches(QKeySequence::Paste)) {
                    consumida = true;
                    return;
                }
                // A key for which typedChar gives a null character passes. The minus sign does
                // not, so a negative number cannot be typed.
                const QChar c = KeyFilters::typedChar(k);
                consumida = !c.isNull() && !c.isDigit() && c != QLatin1Char(',');
            }
        });
        if (consumida) return true;
    } else if (e->type() == QEvent::FocusOut) {
        // Leaving a field works the item out again, once the field has taken its changed flag.
        const bool r = QDialog::eventFilter(o, e);
        fSaidas << o;
        // Queued because the filter runs before the field handles the event itself. If Enter has
        // already emptied the list, the late call finds nothing to do.
        QMetaObject::invokeMethod(this, [this] { ErrorReport::guard([this] { sairDosCampos(); }); }, Qt::QueuedConnection);
        return r;
    }
    return QDialog::eventFilter(o, e);
}

// An entry is taken off before its handler runs, because the handler may open the password prompt
// and cause more focus changes that lead back here. Widgets without a handler are passed over, and
// a destroyed one reads as null and matches nothing.
void TfrmEntradaManual::sairDosCampos()
{
    while (!fSaidas.isEmpty()) {
        const QObject *o = fSaidas.takeFirst();
        if (o == edtValUn) edtValUnExit();
        else if (o == EdtQuantidade || o == edtSubtotal) CalcularValores();
        else if (o == edtAcrescPerc) acrescimoDescontoExit(Campo::AcrescimoPercentual);
        else if (o == edtAcrescValor) acrescimoDescontoExit(Campo::AcrescimoValor);
        else if (o == edtDescPerc) acrescimoDescontoExit(Campo::DescontoPercentual);
        else if (o == edtDescValor) acrescimoDescontoExit(Campo::DescontoValor);
    }
}
