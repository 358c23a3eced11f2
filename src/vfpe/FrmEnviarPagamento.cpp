/*
 * Sends one card payment to the validator and gathers the card data that goes with it, writing
 * both into the TFormaPgtoDto the caller lends through FormaPgto. Showing the window fills the
 * boxes from that object and starts a single-shot timer, whose tick takes the terminal data from
 * the TEF settings or the POS chooser and sends the payment. A positive result enables OK, which
 * checks the boxes and copies them back before accepting. The payment id is stored in FormaPgto as
 * soon as it arrives, so cancelling has to clear it again. FormaPgto must be set before the window
 * is shown.
 */
#include "vfpe/FrmEnviarPagamento.h"

#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "vfpe/FrmSelecionaMaquinaPOS.h"
#include "vfpe/Teclas.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Win32 MessageBox flag values: 36 is 4 (Yes and No buttons) plus 32 (question icon).
constexpr int MB_ICONERROR = 16, MB_YESNO_QUESTION = 36;

// The box is created without a parent; adding it to the form layout makes the dialog its owner.
QLineEdit *caixa(const char *nome, bool somenteLeitura = false)
{
    auto *e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(nome));
    e->setReadOnly(somenteLeitura);
    return e;
}

// textEdited fires for typing but not for setText, so the handler does not trigger itself and
// values loaded by preencher keep their case.
void maiusculas(QLineEdit *e)
{
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        // setText moves the cursor to the end. Typing "b" between the letters of "AC" leaves the
        // cursor at 2, and without the restore it would jump to 3 and the next letter would land
        // after the C.
        const int pos = e->cursorPosition();
        e->setText(t.toUpper());
        e->setCursorPosition(pos);
    });
}
}

TfrmEnviarPagamento::TfrmEnviarPagamento(TConexao &conexao, ISat &sat, QWidget *parent)
    : QDialog(parent), m_con(conexao), m_sat(sat)
{
    setObjectName(QStringLiteral("frmEnviarPagamento"));
    setWindowTitle(QStringLiteral("Enviar Pagamento"));
    EditIdPagamento = caixa("EditIdPagamento", true);
    edtRetorno = caixa("edtRetorno", true);
    edtCodigoAutorizacao = caixa("edtCodigoAutorizacao");
    maiusculas(edtCodigoAutorizacao);
    edtCodigoPagamento = caixa("edtCodigoPagamento");
    maiusculas(edtCodigoPagamento);
    seParcelas = new QSpinBox;
    seParcelas->setObjectName(QStringLiteral("seParcelas"));
    seParcelas->setRange(1, 48);
    seParcelas->setValue(1);
    cbTipo = new QComboBox;
    cbTipo->setObjectName(QStringLiteral("cbTipo"));
    // The two digits after the bracket are data: preencher finds an item by its "[nn]" prefix and
    // BtnOkClick reads the brand id from positions 1 and 2. A new item must keep this shape.
    cbTipo->addItems({QStringLiteral("[01] VISA"), QStringLiteral("[02] MASTERCARD"), QStringLiteral("[03] AMERICAN EXPRESS"),
                      QStringLiteral("[04] SOROCRED"), QStringLiteral("[05] DINERS CLUB"), QStringLiteral("[06] ELO"),
                      QStringLiteral("[07] HIPERCARD"), QStringLiteral("[08] AURA"), QStringLiteral("[09] CABAL"),
                      QStringLiteral("[99] OUTROS")});
    // Starting with no brand selected is what lets ValidarCampos demand a choice.
    cbTipo->setCurrentIndex(-1);
    edtInstituicaoFinanceira = caixa("edtInstituicaoFinanceira", true);
    edtBin = caixa("edtBin");
    edtDonoCartao = caixa("edtDonoCartao");
    medtDataExpiracao = caixa("medtDataExpiracao");
    // The mask takes digits only and the slash is part of text(): typing 1227 yields "12/27".
    medtDataExpiracao->setInputMask(QStringLiteral("99/99;_"));
    edtUltimosQuatroDigitos = caixa("edtUltimosQuatroDigitos");
    edtUltimosQuatroDigitos->setMaxLength(4);
    edtValorPagamento = caixa("edtValorPagamento", true);

    auto *raiz = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Id de Pagamento:"), EditIdPagamento);
    form->addRow(QStringLiteral("Retorno"), edtRetorno);
    form->addRow(QStringLiteral("Código Autorização"), edtCodigoAutorizacao);
    form->addRow(QStringLiteral("NSU"), edtCodigoPagamento);
    form->addRow(QStringLiteral("Parcelas"), seParcelas);
    form->addRow(QStringLiteral("Bandeira"), cbTipo);
    form->addRow(QStringLiteral("Adquirente"), edtInstituicaoFinanceira);
    form->addRow(QStringLiteral("Bin"), edtBin);
    form->addRow(QStringLiteral("Dono Cartão"), edtDonoCartao);
    form->addRow(QStringLiteral("Data Expiração"), medtDataExpiracao);
    form->addRow(QStringLiteral("Últimos Quatro Dígitos"), edtUltimosQuatroDigitos);
    form->addRow(QStringLiteral("Valor"), edtValorPagamento);
    raiz->addLayout(form);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    BtnOk = new QPushButton(QStringLiteral("OK"));
    BtnCancelar = new QPushButton(QStringLiteral("Cancelar"));
    for (QPushButton *b : {BtnOk, BtnCancelar}) {
        // An auto-default button reacts to Enter by itself when it has the focus. With this off,
        // Enter on a focused Cancelar reaches keyPressEvent and means OK, as everywhere else in
        // the window.
        b->setAutoDefault(false);
        botoes->addWidget(b);
    }
    raiz->addLayout(botoes);
    connect(BtnOk, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(BtnCancelar, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnCancelarClick(); }));

    // The send blocks the interface until the answer is back, so the short delay gives the window
    // time to appear first.
    TimerEnviaPagamento.setInterval(50);
    TimerEnviaPagamento.setSingleShot(true);
    connect(&TimerEnviaPagamento, &QTimer::timeout, this, ErrorReport::guarded([this] { TimerEnviaPagamentoTimer(); }));
}

TfrmEnviarPagamento::~TfrmEnviarPagamento() = default;

void TfrmEnviarPagamento::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Qt calls showEvent itself, and an exception must not travel through its event loop.
    ErrorReport::guard([this] { preencher(); });
}

// Clears the previous answer and disables OK until enviar gets a positive result. Without a
// FormaPgto it stops there: the timer is not started and nothing is sent.
void TfrmEnviarPagamento::preencher()
{
    EditIdPagamento->clear();
    edtRetorno->clear();
    BtnOk->setEnabled(false);
    if (!FormaPgto) return;
    const TFormaPgtoDto &f = *FormaPgto;
    // Provisional value; enviar replaces it with the terminal the request really goes out with.
    fIdMaquineta = f.IdMaquineta;
    edtCodigoAutorizacao->setText(f.NumeroAutorizacaoRede);
    edtCodigoPagamento->setText(f.NumeroControle);
    // A payment stored with 0 instalments is shown as 1, the lowest value the spin box accepts.
    seParcelas->setValue(qMax(1, f.QtdeParcelas));
    // The id is padded to two digits to match the item prefix: 6 gives "[06]" and selects "[06]
    // ELO". An id outside the list, such as 0 ("[00]"), leaves the box unselected.
    const QString codigo = QStringLiteral("[%1]").arg(f.IdBandeira, 2, 10, QLatin1Char('0'));
    cbTipo->setCurrentIndex(-1);
    for (int i = 0; i < cbTipo->count(); ++i)
        if (cbTipo->itemText(i).startsWith(codigo)) cbTipo->setCurrentIndex(i);
    edtInstituicaoFinanceira->setText(f.InstituicaoFinanceira);
    edtBin->setText(f.BinCartao);
    edtDonoCartao->setText(f.DonoCartao);
    medtDataExpiracao->setText(f.DataExpiracao);
    edtUltimosQuatroDigitos->setText(f.UltimosQuatroDigitos);
    edtValorPagamento->setText(f.Valor.toString(2).replace(QLatin1Char('.'), QLatin1Char(',')));
    TimerEnviaPagamento.start();
    edtCodigoAutorizacao->setFocus();
}

void TfrmEnviarPagamento::erro(const QString &texto) { MsgBox(texto, windowTitle(), MB_ICONERROR); }

void TfrmEnviarPagamento::TimerEnviaPagamentoTimer()
{
    TimerEnviaPagamento.stop();
    edtRetorno->setText(QStringLiteral("Enviando solicitação de pagamento."));
    enviar();
}

// Collects key, serial and establishment code from one of two sources, then sends. A missing
// setting shows its message and returns before the request, with OK still disabled.
void TfrmEnviarPagamento::enviar()
{
    if (!FormaPgto) return;
    const QString chaveValidador = TConfigSATBlo::GetInstance().Sat().ChaveAcessoValidador();
    if (chaveValidador.isEmpty()) return erro(QStringLiteral("Informe a Chave de Acesso do Validador nas Configurações"));

    const bool tef = TConfigIni::GetInstance().TEF().AtivarTEF();
    QString chave, serial, estabelecimento, adquirente;
    // With TEF active there is no terminal to choose: the data comes from the "TEF" settings and
    // the serial is the fixed text "TEF".
    if (tef) {
        fIdMaquineta = GetConfig(QStringLiteral("TEF"), QStringLiteral("IdMaquinetaTef"), 0, m_con).toInt();
        chave = GetConfig(QStringLiteral("TEF"), QStringLiteral("ChaveRequisicao"), QString(), m_con).toString();
        serial = QStringLiteral("TEF");
        estabelecimento = GetConfig(QStringLiteral("TEF"), QStringLiteral("CodigoLoja"), QStringLiteral("00000000"), m_con).toString();
        if (fIdMaquineta < 1) return erro(QStringLiteral("Informe a ID da maquineta TEF em: Manutenção > Configurações > TEF"));
        if (chave.isEmpty()) return erro(QStringLiteral("Informe a Chave Requisição nas Configurações"));
        if (estabelecimento.isEmpty()) return erro(QStringLiteral("Informe o Código do Estabelecimento nas Configurações"));
    } else {
        TfrmSelecionaMaquinaPOS seletor(m_con, this);
        seletor.Execute();
        // Execute has already taken the terminal when there is exactly one, and the short circuit
        // then skips the window. With none or several the chooser opens. With none its OK only
        // shows a message, so the operator can only cancel, which closes this window too.
        if (seletor.Qtde != 1 && seletor.exec() != QDialog::Accepted) {
            erro(QStringLiteral("Não foi possível selecionar a Maquineta POS."));
            reject();
            return;
        }
        if (seletor.ChaveRequisicao.isEmpty()) return erro(QStringLiteral("Informe a Chave Requisição no cadastro da Maquineta POS"));
        if (seletor.CodigoEstabelecimento.isEmpty())
            return erro(QStringLiteral("Informe o Código do Estabelecimento no cadastro da Maquineta POS"));
        if (seletor.Serial.isEmpty()) return erro(QStringLiteral("Informe o Serial do POS no cadastro da Maquineta POS"));
        fIdMaquineta = int(seletor.IdMaquineta);
        chave = seletor.ChaveRequisicao;
        serial = seletor.Serial;
        estabelecimento = seletor.CodigoEstabelecimento;
        adquirente = seletor.Adquirente;
    }
    const double valor = FormaPgto->Valor.toDouble();
    QString resposta;
    // The return value and the answer text are tested separately. A true result without the
    // success phrase still enables OK, but the id box stays empty and ValidarCampos stops at its
    // first check.
    if (m_sat.EnviarPagamento(chave, serial, estabelecimento, valor, valor, resposta)) {
        if (resposta.contains(QLatin1String("Pagamento enviado com sucesso"))) {
            EditIdPagamento->setText(m_sat.GetRespVPFE().IdPagamento);
            FormaPgto->IdPagamento = m_sat.GetRespVPFE().IdPagamento;
        }
        // The acquirer is known only from the chosen POS terminal; with TEF the box keeps what
        // preencher loaded from the payment.
        if (!tef) edtInstituicaoFinanceira->setText(adquirente);
        BtnOk->setEnabled(true);
    }
    // Set in both outcomes, so a refused send shows its reason while OK stays disabled.
    edtRetorno->setText(resposta);
}

// Stops at the first failing check, shows its message and moves the focus there. Values already
// padded stay in their boxes when a later check fails, and the defaults are filled only once every
// mandatory field has passed.
bool TfrmEnviarPagamento::ValidarCampos()
{
    const auto falha = [this](const QString &texto, QWidget *foco) {
        MsgBox(texto, windowTitle(), MB_ICONERROR);
        foco->setFocus();
        return false;
    };
    // The id box is read-only, so the operator cannot supply a missing id; the focus therefore
    // goes to Cancelar.
    if (EditIdPagamento->text().isEmpty())
        return falha(QStringLiteral("Id de Pagamento não recuperado, reinicie a operação."), BtnCancelar);
    if (edtCodigoAutorizacao->text().isEmpty()) return falha(QStringLiteral("Informe o Código de Autorização."), edtCodigoAutorizacao);
    if (edtCodigoPagamento->text().isEmpty()) return falha(QStringLiteral("Informe o NSU."), edtCodigoPagamento);
    // Short numbers are padded on the left with zeros to six characters: "123" becomes "000123".
    edtCodigoPagamento->setText(PadLeft(edtCodigoPagamento->text(), QStringLiteral("0"), 6));
    if (cbTipo->currentIndex() < 0) return falha(QStringLiteral("Informe a Bandeira."), cbTipo);
    if (edtInstituicaoFinanceira->text().isEmpty()) return falha(QStringLiteral("Informe a Adquirente."), edtInstituicaoFinanceira);
    if (edtBin->text().isEmpty()) edtBin->setText(QStringLiteral("000000"));
    if (edtDonoCartao->text().isEmpty()) edtDonoCartao->setText(QStringLiteral("Indefinida"));
    // the mask shows "/" alone while nothing was typed
    if (QString(medtDataExpiracao->text()).remove(QLatin1Char('/')).trimmed().isEmpty())
        medtDataExpiracao->setText(QStringLiteral("00/00"));
    if (edtUltimosQuatroDigitos->text().isEmpty()) edtUltimosQuatroDigitos->setText(QStringLiteral("0000"));
    return true;
}

// Enter arrives here through keyPressEvent even while the button is disabled, hence the check on
// isEnabled. If copying fails halfway the window closes as rejected, so the caller does not take a
// partly filled payment as accepted.
void TfrmEnviarPagamento::BtnOkClick()
{
    if (!BtnOk->isEnabled() || !FormaPgto || !ValidarCampos()) return;
    try {
        TFormaPgtoDto &f = *FormaPgto;
        f.QtdeParcelas = seParcelas->value();
        f.NumeroControle = edtCodigoPagamento->text();
        f.IdMaquineta = fIdMaquineta;
        bool ok = false;
        // "[06] ELO" gives "06" and then 6. Text that is not a number is stored as brand 0.
        const int bandeira = cbTipo->currentText().mid(1, 2).toInt(&ok);
        f.IdBandeira = ok ? bandeira : 0;
        f.NumeroAutorizacaoRede = edtCodigoAutorizacao->text();
        f.BinCartao = edtBin->text();
        f.DonoCartao = edtDonoCartao->text();
        f.DataExpiracao = medtDataExpiracao->text();
        f.InstituicaoFinanceira = edtInstituicaoFinanceira->text();
        f.UltimosQuatroDigitos = edtUltimosQuatroDigitos->text();
    } catch (...) {
        reject();
        return;
    }
    accept();
}

void TfrmEnviarPagamento::BtnCancelarClick()
{
    if (!BtnCancelar->isEnabled()) return;
    // Stopped before the question is asked, so that a pending send cannot go out while the
    // operator is deciding.
    TimerEnviaPagamento.stop();
    if (MsgBox(QStringLiteral("Deseja Cancelar a Operação"), windowTitle(), MB_YESNO_QUESTION) != IUserInteraction::IdYes) return;
    // enviar may already have stored an id; clearing it keeps a cancelled payment from looking
    // like a reported one.
    if (FormaPgto) FormaPgto->IdPagamento.clear();
    reject();
}

void TfrmEnviarPagamento::keyPressEvent(QKeyEvent *e)
{
    // Handled keys must not reach QDialog, whose own Escape handling would close the window
    // without the question and without clearing the payment id.
    if (vfpe::teclaOkCancelar(e, [this] { BtnOkClick(); }, [this] { BtnCancelarClick(); })) return;
    QDialog::keyPressEvent(e);
}
