/*
 * Collects the kind of operation and the instalments for a card payment, then runs it through
 * InstanciaTEF. preparar fills the list from TipoCD and QtdeParcelas; BtnOkClick either turns to
 * the instalments page or builds a TTransacao and calls EfetuaTransacao while the dialog stays
 * open. With SiTef the client borrows the message panel, its label and the cancel button, and the
 * destructor takes them back.
 */
#include "counter/FrmPGTef.h"

#include "core/ClassErrors.h"
#include "core/ConfigIni.h"
#include "core/Conversion.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "ui/EditEx.h"
#include "ui/KeyFilters.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int MB_ICONERROR = 16, MB_YESNO_QUESTION = 36;

// These texts are captions and keys at once: tipoOperacao compares the selected item with them.
// The leading number is no key, since 2 and 3 each begin two different items.
const QString kAVista = QStringLiteral("1-À Vista");
const QString kFinancADM = QStringLiteral("2-Financ. ADM");
const QString kFinancLoja = QStringLiteral("3-Financ. Loja");
const QString kParcelamento = QStringLiteral("2-Parcelamento");
const QString kPreDatado = QStringLiteral("3-Pré-Datado");
}

TfrmPGTef::TfrmPGTef(QWidget *parent) : TfrmOperacaoCartao(QStringLiteral("frmPGTef"), parent)
{
    auto *raiz = new QVBoxLayout(this);
    pgPaginas = new QStackedWidget;
    auto *pgOperacao = new QWidget;
    auto *lo = new QVBoxLayout(pgOperacao);
    lo->addWidget(new QLabel(QStringLiteral("Selecione o Tipo de Operação")));
    lstOperacao = new QListWidget;
    lstOperacao->setObjectName(QStringLiteral("lstOperacao"));
    lo->addWidget(lstOperacao);
    auto *pgParcelas = new QWidget;
    auto *lp = new QVBoxLayout(pgParcelas);
    lp->addWidget(new QLabel(QStringLiteral("Informe a Qtde de Parcelas")));
    lp->addWidget(new QLabel(QStringLiteral("Qtde de Parcelas")));
    edtParcelas = new TEditEx;
    edtParcelas->setObjectName(QStringLiteral("edtParcelas"));
    edtParcelas->setMaxLength(2);
    lp->addWidget(edtParcelas);
    lp->addStretch();
    pgPaginas->addWidget(pgOperacao);
    pgPaginas->addWidget(pgParcelas);
    raiz->addWidget(pgPaginas);

    pnlMensagem = new QWidget;
    pnlMensagem->setObjectName(QStringLiteral("pnlMensagem"));
    auto *lm = new QVBoxLayout(pnlMensagem);
    lblMensagem = new QLabel;
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setWordWrap(true);
    lm->addWidget(lblMensagem);
    raiz->addWidget(pnlMensagem);
    montarBotoes(raiz);
}

TfrmPGTef::~TfrmPGTef()
{
    // The client must not write into a window that is gone.
    if (InstanciaTEF && InstanciaTEF->fPanelOperador == pnlMensagem) {
        // The pointers are cleared when the client still points at this dialog's panel, so a panel
        // set by another dialog is left in place.
        InstanciaTEF->fPanelOperador = nullptr;
        InstanciaTEF->fMensagemOperador = nullptr;
        InstanciaTEF->fBotaoCancelar = nullptr;
    }
}

bool TfrmPGTef::PaginaParcelas() const { return pgPaginas->currentIndex() == 1; }

void TfrmPGTef::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (fPreparado) return;
    fPreparado = true;
    ErrorReport::guard([this] { preparar(); });
}

void TfrmPGTef::preparar()
{
    // SiTef writes its operator messages in the panel; DPOS has its own window.
    const bool sitef = TConfigIni::GetInstance().TEF().Tipo() == 1;
    pnlMensagem->setVisible(sitef);
    setFixedHeight(sitef ? 424 : 195);
    if (sitef && InstanciaTEF) {
        // The client gets plain pointers to widgets this dialog owns; the destructor must clear
        // them before the widgets go.
        InstanciaTEF->fPanelOperador = pnlMensagem;
        InstanciaTEF->fMensagemOperador = lblMensagem;
        InstanciaTEF->fBotaoCancelar = btnCancelar;
    }

    pgPaginas->setCurrentIndex(0);
    QStringList itens;
    switch (TipoCD) {
    case TTipoTransacao::ttCredito:
        // For credit, 1 instalment offers "1-À Vista" alone, 0 offers three kinds, and a fixed
        // count such as 3 offers the two financed kinds.
        if (QtdeParcelas == 1) itens = {kAVista};
        else if (QtdeParcelas <= 0) itens = {kAVista, kFinancADM, kFinancLoja};
        else itens = {kFinancADM, kFinancLoja};
        break;
    case TTipoTransacao::ttDebito:
        if (QtdeParcelas == 1) {
            itens = {kAVista};
            if (Data.isValid()) itens << kPreDatado;
        } else if (QtdeParcelas <= 0) {
            itens = {kAVista, kParcelamento, kPreDatado};
        } else {
            itens = {kParcelamento};
        }
        break;
    case TTipoTransacao::ttVoucher:
    case TTipoTransacao::ttPrivateLabel: itens = {kAVista}; break;
    }
    setWindowTitle(TituloOperacaoCartao(TipoCD, ValorOperacao));
    lstOperacao->clear();
    lstOperacao->addItems(itens);
    if (QtdeParcelas <= 0) {
        edtParcelas->setText(QStringLiteral("00"));
        edtParcelas->SetReadOnlyEx(false);
    } else {
        // A fixed count is padded to two digits, 3 becoming "03". The field is locked but still
        // matters, because BtnOkClick reads the count from it.
        edtParcelas->setText(QStringLiteral("%1").arg(QtdeParcelas, 2, 10, QLatin1Char('0')));
        edtParcelas->SetReadOnlyEx(true);
    }
    lstOperacao->setCurrentRow(0);
    lstOperacao->setFocus(Qt::OtherFocusReason);
    PrimeiraVez = true;
    habilitarBotoes(true);
    // Started last, because the timer may press OK and that needs a current row, the instalments
    // text and enabled buttons.
    iniciarTimer();
}

void TfrmPGTef::Timer1Timer()
{
    m_timer.stop();
    // Besides vouchers and private label cards, this covers credit with 1 instalment and debit
    // with a fixed count of 2 or more.
    if (lstOperacao->count() == 1) BtnOkClick();
}

void TfrmPGTef::habilitarBotoes(bool on)
{
    btnOk->setEnabled(on);
    btnCancelar->setEnabled(on);
}

// The instalment count can outrank the selected item. Credit with 1 instalment is toAV whatever
// the item, and debit with 2 or more is toPA; credit in 3 with "3-Financ. Loja" gives toFL, and
// debit in 1 with "3-Pré-Datado" gives toPD.
TTipoOperacao TfrmPGTef::tipoOperacao(int parcelas) const
{
    const QString item = lstOperacao->currentItem() ? lstOperacao->currentItem()->text() : QString();
    switch (TipoCD) {
    case TTipoTransacao::ttCredito:
        if (parcelas == 1) return TTipoOperacao::toAV;
        if (item == kFinancADM) return TTipoOperacao::toFA;
        if (item == kFinancLoja) return TTipoOperacao::toFL;
        return TTipoOperacao::toAV;
    case TTipoTransacao::ttDebito:
        if (parcelas >= 2) return TTipoOperacao::toPA;
        return item == kPreDatado ? TTipoOperacao::toPD : TTipoOperacao::toAV;
    case TTipoTransacao::ttVoucher:
    case TTipoTransacao::ttPrivateLabel: break;
    }
    return TTipoOperacao::toAV;
}

void TfrmPGTef::BtnOkClick()
{
    // The disabled button doubles as the busy mark. Enter arrives through tecla and not through
    // the button, so without this check it could start a second transaction while one is running.
    if (!btnOk->isEnabled()) return;
    m_timer.stop();
    if (lstOperacao->currentRow() < 0) {
        MsgBox(QStringLiteral("Selecione o Tipo de Operação"), windowTitle(), MB_ICONERROR);
        return;
    }
    const bool outroItem = lstOperacao->currentRow() > 0;
    // When the count is open, the first OK on a later item just turns to the instalments page.
    // PrimeiraVez holds the message back that once; a further OK with "01" shows it, and "02"
    // passes.
    if (QtdeParcelas == 0 && outroItem && TextToIntDef(edtParcelas->text()) < 2) {
        pgPaginas->setCurrentIndex(1);
        if (!PrimeiraVez) MsgBox(QStringLiteral("O Parcelamento Mínimo é de 2 Vezes"), windowTitle(), MB_ICONERROR);
        PrimeiraVez = false;
        edtParcelas->setText(QStringLiteral("00"));
        edtParcelas->setFocus(Qt::OtherFocusReason);
        edtParcelas->selectAll();
        return;
    }
    // The limit itself is accepted: 9.99 is refused and 10.00 goes through.
    if (outroItem && ValorOperacao < Currency(10)) {
        MsgBox(QStringLiteral("O Valor Mínimo Parcelado deve ser igual ou superior a 10 Reais."), windowTitle(), MB_ICONERROR);
        return;
    }
    habilitarBotoes(false);
    bool feito = false;
    try {
        int parcelas = TextToIntDef(edtParcelas->text());
        // A single payment chosen with the field at "00" becomes 1 instalment, which also keeps
        // the division below from dividing by zero.
        if (parcelas <= 0) parcelas = 1;
        // Rounded to cents: 100.00 in 3 gives 33.33. The instalments may not add up to the total,
        // which travels separately in Valor.
        ValorParcelas = (ValorOperacao / Currency(parcelas)).roundedHalfEven(2);
        edtParcelas->setText(QString::number(parcelas));
        TTransacao t;
        t.NomeFormaPG = NomeFormaPG;
        t.Tipo = TipoCD;
        t.Valor = ValorOperacao;
        t.COO = 0;
        t.TipoOperacao = tipoOperacao(parcelas);
        t.NumeroParcelas = parcelas;
        t.ValorParcelas = ValorParcelas;
        t.ValorTaxaServicos = Currency();
        t.Data = Data;
        // Thrown inside the try block so that a missing client is reported like a failed
        // transaction and the buttons come back.
        if (!InstanciaTEF) throw EMavoError(QStringLiteral("Cliente TEF não iniciado."));
        feito = InstanciaTEF->EfetuaTransacao(t);
        if (feito) ValorDesconto = InstanciaTEF->GetDesconto();
    } catch (...) {
        // Nothing was charged: the operator may try again or cancel.
        habilitarBotoes(true);
        MsgBox(ErrorReport::textOf(std::current_exception()), windowTitle(), MB_ICONERROR);
        return;
    }
    habilitarBotoes(true);
    // A client that returns false closes the dialog as Rejected, while an exception above keeps it
    // open for another attempt.
    done(feito ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmPGTef::BtnCancelarClick()
{
    // BtnOkClick disables this button before the transaction, so a cancel gets through during it
    // only if the button has been enabled again meanwhile.
    if (!btnCancelar->isEnabled()) return;
    if (MsgBox(QStringLiteral("Deseja Cancelar a Operação"), windowTitle(), MB_YESNO_QUESTION) != IUserInteraction::IdYes)
        return;
    // While the PIN pad waits, the transaction in course is stopped and the client ends it.
    if (InstanciaTEF && InstanciaTEF->AguardandoPinpad()) {
        // The dialog is not closed here: EfetuaTransacao is still running inside BtnOkClick, which
        // closes it with the result once the call returns.
        InstanciaTEF->CancelarOperacao();
        return;
    }
    done(QDialog::Rejected);
}

bool TfrmPGTef::tecla(QObject *alvo, QKeyEvent *k)
{
    if (TfrmOperacaoCartao::tecla(alvo, k)) return true;
    if (alvo != edtParcelas || KeyFilters::isBackspace(k)) return false;
    const QChar c = KeyFilters::typedChar(k);
    // True swallows the key. In the instalments field this hits typed characters other than digits
    // and the comma; a null character passes on to the field.
    return !c.isNull() && !c.isDigit() && c != QLatin1Char(',');
}
