/*
 * Takes a withdrawal, a supply or an expense for this station's till and posts it through
 * fControle. The base window owns the buttons, the keys, the error messages and the posting; each
 * derived window adds its fields, fills its lists when shown and checks the input in Confirmar. OK
 * runs BtnOkClick, which first settles a movement whose commit went unanswered and only then calls
 * Confirmar, which posts through LancarConfirmando. fGravacao holds the state of that commit, and
 * fPendente with fResultadoPendente keep the voucher and the window result for when the answer is
 * known. Each derived constructor must end with Terminar.
 */
#include "cash/FrmMovimentoCaixa.h"
#include "cash/CaixaErro.h"
#include "cash/CaixaFormatos.h"
#include "cash/ControleCaixa.h"
#include "access/ControleAcesso.h"
#include "core/ClassErrors.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/Globais.h"
#include "core/GravacaoMarcada.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "cash/ContasCaixaDespesa.h"
#include "ui/ComboBoxEx2.h"
#include "ui/EditNumericEx.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTodos = QStringLiteral("Todos");   // shown "- Todos"

// Upper case as it is typed.
void maiusculas(QLineEdit *ed)
{
    // textEdited comes only from the user's typing, not from setText, so rewriting the text does
    // not call this again. setText moves the cursor to the end, which would disturb typing in the
    // middle of a word, so the position is put back.
    QObject::connect(ed, &QLineEdit::textEdited, ed, [ed](const QString &t) {
        const int pos = ed->cursorPosition();
        if (t != t.toUpper()) {
            ed->setText(t.toUpper());
            ed->setCursorPosition(pos);
        }
    });
}
}

TfrmMovimentoCaixa::TfrmMovimentoCaixa(TConexao &conexao, TControleCaixa &controle, QWidget *parent)
    : QDialog(parent), fConexao(conexao), fControle(controle), fGravacao(conexao)
{
    // Left empty here: the derived constructors add their rows to it, and they appear above the
    // buttons whatever the order of creation.
    form = new QFormLayout;
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Salvar e Sair"));
    btnOk->setAutoDefault(false);
    btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));
    btnCancelar->setToolTip(QStringLiteral("Cancelar e Sair"));
    btnCancelar->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &TfrmMovimentoCaixa::BtnOkClick);
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    auto *barra = new QHBoxLayout;
    barra->addStretch();
    barra->addWidget(btnOk);
    barra->addWidget(btnCancelar);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(barra);
}

// Has to come last in a derived constructor. The key under which a movement is remembered is built
// from the object name, for example "caixa.frmSangria", so the name must be set, and the key
// filter reaches only the widgets that exist at this point.
void TfrmMovimentoCaixa::Terminar()
{
    // A movement left unknown by a program that ended is asked for by this window's OK first.
    fGravacao.Lembrar(QStringLiteral("caixa.") + objectName());
    for (QWidget *w : findChildren<QWidget *>()) w->installEventFilter(this);
    adjustSize();
}

// Gives Enter and Esc the same meaning in whichever field has the focus. isAncestorOf holds only
// within one window, so an open drop-down list, a window of its own, keeps both keys for choosing
// or closing.
bool TfrmMovimentoCaixa::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && o->isWidgetType() && isAncestorOf(static_cast<QWidget *>(o))) {
        const int k = static_cast<QKeyEvent *>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            BtnOkClick();
            // Consumed, or the same Enter could rise to keyPressEvent and run OK again.
            return true;
        }
        if (k == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// Covers an Enter that reaches the window itself, which is not among the children that Terminar
// filters.
void TfrmMovimentoCaixa::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        BtnOkClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The focus moves after the message has been closed, and stays where it was when no field is
// given. The checks in Confirmar return this call directly, so the first failure ends the attempt
// with the window still open.
void TfrmMovimentoCaixa::Erro(const QString &texto, QWidget *foco, int icone)
{
    MsgBox(texto, windowTitle(), icone);
    if (foco) foco->setFocus();
}

QString TfrmMovimentoCaixa::Config(const QString &chave, const QString &padrao)
{
    return ConfigTexto(GetConfig(QStringLiteral("INFOGERAL"), chave, padrao, fConexao));
}

// Emptied first because each showing fills the list again. The operator in session is then
// preselected, and another may be chosen.
void TfrmMovimentoCaixa::CarregarOperadores(TComboBoxEx2 *cb)
{
    cb->Clear();
    cb->addItems(CarregarItensSQL(fConexao,
                                  QStringLiteral("SELECT idOperador, nomeExibicao FROM acesso_operadores ORDER BY idOperador"),
                                  QStringLiteral("idOperador"), QStringLiteral("nomeExibicao")));
    cb->SetIndexByCode(Operador::IdOperador(), 0);
}

// The optional first entry precedes the types read from the table. TfrmSangria passes kTodos and
// counts on finding it at index 0; the other windows pass nothing, so their index 0 is a real
// type.
void TfrmMovimentoCaixa::CarregarTiposPg(TComboBoxEx2 *cb, const QString &primeiro)
{
    cb->Clear();
    cb->addItems(CarregarItensSQL(fConexao, QStringLiteral("SELECT codTipoPg, descricao FROM tipo_pg ORDER BY codTipoPg"),
                                  QStringLiteral("codTipoPg"), QStringLiteral("descricao"), primeiro));
}

// The one place where failures of settling, checking and posting are caught, including the
// EMavoError that LancarConfirmando throws.
void TfrmMovimentoCaixa::BtnOkClick()
{
    try {
        // A movement whose commit went unanswered is settled before anything is read or posted.
        if (ConferirPendente()) return;
        Confirmar();
    } catch (...) {
        // Rolled back before the message, so that no transaction is held open while the message
        // waits for an answer.
        fConexao.Rollback();
        CaixaErro::Mostrar(NomeClasse() + QStringLiteral(".BtnOkClick"), windowTitle(), std::current_exception());
    }
}

// Posts through fGravacao and returns true only when the movement is known to be stored, with the
// voucher handled and the window closed with resultado. False means that the posting refused or
// that the outcome is unknown; callers tell the two apart with fGravacao.Incerta(). Any other
// failure to store is thrown.
bool TfrmMovimentoCaixa::LancarConfirmando(const std::function<bool(TComprovanteCaixa &)> &lancar, int resultado)
{
    using D = TGravacaoMarcada::TDesfecho;
    // NaoGravada alone does not say why nothing was stored. This flag separates a refusal, already
    // explained to the user, from a failure that still has to be reported.
    bool recusado = false;
    TComprovanteCaixa comprovante;
    switch (fGravacao.Gravar([&] {
        // Starts blank on each run of the function, so a repeated attempt carries nothing over
        // from the one before.
        comprovante = TComprovanteCaixa();
        recusado = !lancar(comprovante);
        // Its voucher is owed with it, until printed (a program ended before prints it at its start).
        if (!recusado) fControle.AnotarComprovante(fGravacao.Marca(), IdCaixaEstacao, comprovante);
        return !recusado;
    })) {
    case D::Gravada:
        imprimir(comprovante);
        done(resultado);
        return true;
    case D::Incerta:
        // Nothing printed, nothing posted again: the same OK asks the server first.
        fPendente = comprovante;
        fResultadoPendente = resultado;
        Erro(textoIncerto());
        return false;
    case D::NaoGravada:
        break;
    }
    if (recusado) return false;   // the posting refused, having said why
    throw EMavoError(fGravacao.Mensagem());
}

// True means that this OK is used up: the movement was found stored and the window closes, or the
// outcome is still unknown and the window stays. False lets BtnOkClick go on to Confirmar, because
// nothing was pending or the pending movement turned out not to be stored. Skipping this step
// could post the same movement twice.
bool TfrmMovimentoCaixa::ConferirPendente()
{
    using D = TGravacaoMarcada::TDesfecho;
    if (!fGravacao.Incerta()) return false;
    switch (fGravacao.Conferir()) {
    case D::Incerta:
        Erro(textoIncerto());
        return true;
    case D::Gravada:
        // Left unknown by a program that ended: its voucher is the owed one of its mark.
        if (fPendente.tipo == TComprovanteCaixa::Tipo::Nenhum)
            fControle.ImprimirComprovanteDevido(fGravacao.Marca());
        else
            imprimir(fPendente);
        // A result kept by LancarConfirmando is used again, so a withdrawal that was to end with
        // mrTudo still does. Zero means that no result was kept in this window, and the movement
        // counts as plainly accepted.
        done(fResultadoPendente != 0 ? fResultadoPendente : int(QDialog::Accepted));
        return true;
    case D::NaoGravada:
        break;
    }
    return false;   // not stored: this OK posts it as a first one would
}

QString TfrmMovimentoCaixa::textoIncerto() const
{
    return QStringLiteral("Não foi possível saber se ") + Movimento() + QStringLiteral(": ") + fGravacao.Mensagem();
}

void TfrmMovimentoCaixa::imprimir(const TComprovanteCaixa &comprovante)
{
    // The voucher of what is stored, once; a printer's failure is told and the movement stays.
    CaixaErro::Executar(NomeClasse() + QStringLiteral(".BtnOkClick"), windowTitle(),
                        [&] { fControle.ImprimirComprovante(comprovante); });
    // Cleared after the printing attempt, not before: if the program ends in between, the voucher
    // is still on record as owed.
    fControle.BaixarComprovante(fGravacao.Marca());
}

// Runs f so that a failure is reported under the class and handler name, for instance ending in
// ".FormShow". Meant for work started by a window event, which has no BtnOkClick around it.
void TfrmMovimentoCaixa::Protegido(const QString &handler, const std::function<void()> &f)
{
    CaixaErro::Executar(NomeClasse() + QLatin1Char('.') + handler, windowTitle(), f);
}

// ---------------------------------------------------------------------------------------------

TfrmSangria::TfrmSangria(TConexao &conexao, TControleCaixa &controle, QWidget *parent)
    : TfrmMovimentoCaixa(conexao, controle, parent)
{
    setObjectName(QStringLiteral("frmSangria"));
    setWindowTitle(QStringLiteral("Sangria"));
    cbOperador = new TComboBoxEx2(this);
    cbOperador->setObjectName(QStringLiteral("cbOperador"));
    cbTipoSangria = new TComboBoxEx2(this);
    cbTipoSangria->setObjectName(QStringLiteral("cbTipoSangria"));
    edtValor = new TEditNumericEx(this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    form->addRow(QStringLiteral("Operador"), cbOperador);
    form->addRow(QStringLiteral("Forma da Sangria"), cbTipoSangria);
    form->addRow(QStringLiteral("Valor da Sangria"), edtValor);
    // Connected before the list is ever filled, so filling it can run the handler with no type
    // chosen. showEvent therefore calls it again once the selection is final.
    connect(cbTipoSangria, &TComboBoxEx2::Change, this, &TfrmSangria::TipoSangriaChange);
    Terminar();
}

// fFechamentoCaixa and fBatimento must be set before the window is shown: the first decides the
// selection and whether it can change, the second goes into the reading of the limit.
void TfrmSangria::showEvent(QShowEvent *e)
{
    TfrmMovimentoCaixa::showEvent(e);
    Protegido(QStringLiteral("FormShow"), [this] {
        CarregarOperadores(cbOperador);
        CarregarTiposPg(cbTipoSangria, kTodos);
        cbTipoSangria->setEnabled(!fFechamentoCaixa);
        cbTipoSangria->SetItemIndex(fFechamentoCaixa ? 0 : cbTipoSangria->count() > 1 ? 1 : 0);
        // Called directly so that limit and amount match the selection even if setting the index
        // announced no change.
        TipoSangriaChange();
        // Focused only now: filling the list ran the change with no type, which disabled the
        // amount, and a disabled field takes no focus (OK would get it, and Enter the balance).
        if (fFechamentoCaixa) {
            btnOk->setFocus();
        } else {
            edtValor->setFocus();
            edtValor->selectAll();
        }
    });
}

// Reads the limit for the chosen type and proposes all of it as the amount. If the reading fails,
// Protegido reports it and the limit stays at zero, so Confirmar turns down any positive amount.
void TfrmSangria::TipoSangriaChange()
{
    // Until the balance of the chosen type is read, nothing may be withdrawn.
    vLimiteSangria = Currency();
    Protegido(QStringLiteral("cbTipoSangriaChange"), [this] {
        const QString cod = cbTipoSangria->currentIndex() > 0 ? cbTipoSangria->GetCode().toString() : QString();
        vLimiteSangria = fControle.LimiteSangriaDespesa(cod, IdCaixaEstacao, fBatimento);
        edtValor->SetValue(vLimiteSangria);
        const bool real = !cod.isEmpty();
        edtValor->setEnabled(real);
        if (real) edtValor->selectAll();
    });
}

// Checks the settings first, then the amount, then the type, and posts only when all of them pass.
// The money leaves this station's till for the one named in idCaixaSuprimentoSangria.
void TfrmSangria::Confirmar()
{
    setResult(0);
    const Currency valor = edtValor->Value();
    if (Config(QStringLiteral("idCaixaSuprimentoSangria"), QStringLiteral("0")).toInt() == 0)
        return Erro(QStringLiteral("Selecione o Caixa de Destino."));
    if (Config(QStringLiteral("codContasCaixaSangria")).isEmpty())
        return Erro(QStringLiteral("Selecione o Cod. de Conta do Caixa para Sangria."));
    if (Config(QStringLiteral("codContasCaixaSuprimento")).isEmpty())
        return Erro(QStringLiteral("Selecione o Cod. de Conta do Caixa para Suprimento."));
    if (valor <= Currency()) return Erro(QStringLiteral("O valor da sangria deve ser maior que zero."), edtValor);
    // Measured against the limit that TipoSangriaChange last read, and equality passes: with a
    // limit of 200,00, an amount of 200,00 goes through and 200,01 is refused.
    if (valor > vLimiteSangria)
        return Erro(QStringLiteral("O valor da sangria não deve exceder ") + CaixaFormatos::Simples(vLimiteSangria) +
                        QLatin1Char('.'),
                    edtValor);
    if (cbTipoSangria->currentIndex() < 0) return Erro(QStringLiteral("Selecione uma forma da sangria"), cbTipoSangria);
    const bool todos = cbTipoSangria->currentIndex() == 0;
    const QString cod = todos ? QString() : cbTipoSangria->GetCode().toString();
    const QString descricaoPG = todos ? cbTipoSangria->currentText() : cbTipoSangria->GetText();
    const int destino = Config(QStringLiteral("idCaixaSuprimentoSangria"), QStringLiteral("0")).toInt();
    const int origem = IdCaixaEstacao;
    // A transfer needs two different tills; with one and the same, the withdrawal and the supply
    // would cancel out.
    if (destino == origem)
        return Erro(QStringLiteral("O caixa para suprimento/sangria NÃO pode ser igual ao caixa padrão."), nullptr, 48);
    // At closing each attempt posts the count with the withdrawal: both are stored or neither.
    LancarConfirmando(
        [&](TComprovanteCaixa &c) {
            fControle.PostarBatimento(fBatimento);
            return fControle.LancaSuprimentoSangria(TSuprimentoSangria::ssSangria, cod, valor, origem, destino,
                                                    cbOperador->GetCode().toInt(), cbOperador->GetText(), descricaoPG, &c);
        },
        todos || valor == ValorTotal ? mrTudo : QDialog::Accepted);
}

// ---------------------------------------------------------------------------------------------

TfrmSuprimento::TfrmSuprimento(TConexao &conexao, TControleCaixa &controle, QWidget *parent)
    : TfrmMovimentoCaixa(conexao, controle, parent)
{
    setObjectName(QStringLiteral("frmSuprimento"));
    setWindowTitle(QStringLiteral("Suprimento"));
    cbOperador = new TComboBoxEx2(this);
    cbOperador->setObjectName(QStringLiteral("cbOperador"));
    cbTipoSuprimento = new TComboBoxEx2(this);
    cbTipoSuprimento->setObjectName(QStringLiteral("cbTipoSuprimento"));
    // A plain text field: what is typed becomes an amount only in Confirmar.
    edtValor = new QLineEdit(QStringLiteral("0"), this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    maiusculas(edtValor);
    form->addRow(QStringLiteral("Operador"), cbOperador);
    form->addRow(QStringLiteral("Forma do suprimento"), cbTipoSuprimento);
    form->addRow(QStringLiteral("Valor do Suprimento"), edtValor);
    Terminar();
}

void TfrmSuprimento::showEvent(QShowEvent *e)
{
    TfrmMovimentoCaixa::showEvent(e);
    Protegido(QStringLiteral("FormShow"), [this] {
        CarregarOperadores(cbOperador);
        CarregarTiposPg(cbTipoSuprimento);
        cbTipoSuprimento->SetItemIndex(0);
        // Proposes the amount of the last supply, which Confirmar stores under this key. It is
        // selected, so typing replaces it.
        edtValor->setText(Config(QStringLiteral("valorCaixaSuprimento"), QStringLiteral("0")));
        edtValor->setFocus();
        edtValor->selectAll();
    });
}

// The mirror of the withdrawal: the configured till is the origin and this station's till the
// destination. Both account settings are still required, since one transfer involves a withdrawal
// and a supply.
void TfrmSuprimento::Confirmar()
{
    const Currency valor = TextToCurrency(edtValor->text().trimmed());
    if (Config(QStringLiteral("idCaixaSuprimentoSangria"), QStringLiteral("0")).toInt() == 0)
        return Erro(QStringLiteral("Selecione o Caixa de Origem."));
    if (Config(QStringLiteral("codContasCaixaSangria")).isEmpty())
        return Erro(QStringLiteral("Selecione o Cod. de Conta do Caixa para Sangria."));
    if (Config(QStringLiteral("codContasCaixaSuprimento")).isEmpty())
        return Erro(QStringLiteral("Selecione o Cod. de Conta do Caixa para Suprimento."));
    if (valor <= Currency()) return Erro(QStringLiteral("O valor suprimento deve ser maior que zero."), edtValor);
    if (cbTipoSuprimento->currentIndex() < 0)
        return Erro(QStringLiteral("Selecione uma forma do suprimento"), cbTipoSuprimento);
    const int origem = Config(QStringLiteral("idCaixaSuprimentoSangria"), QStringLiteral("0")).toInt();
    const int destino = IdCaixaEstacao;
    if (origem == destino)
        return Erro(QStringLiteral("O caixa para suprimento/sangria NÃO pode ser igual ao caixa padrão."), nullptr, 48);
    const bool ok = LancarConfirmando(
        [&](TComprovanteCaixa &c) {
        if (!fControle.LancaSuprimentoSangria(TSuprimentoSangria::ssSuprimento, cbTipoSuprimento->GetCode().toString(), valor,
                                              origem, destino, cbOperador->GetCode().toInt(), cbOperador->GetText(),
                                              cbTipoSuprimento->GetText(), &c))
            return false;
        // Reached only after the posting was accepted, and inside the function given to Gravar, so
        // a refused supply does not change the amount proposed next time.
        SetConfig(QStringLiteral("INFOGERAL"), QStringLiteral("valorCaixaSuprimento"), edtValor->text(), fConexao, false);
        return true;
    },
        QDialog::Accepted);
    // Refused, it closes all the same; unknown, it stays open so that OK asks the server first.
    if (!ok && !fGravacao.Incerta()) done(QDialog::Rejected);
}

// ---------------------------------------------------------------------------------------------

TfrmLancaDespesa::TfrmLancaDespesa(TConexao &conexao, TControleCaixa &controle, QWidget *parent)
    : TfrmMovimentoCaixa(conexao, controle, parent)
{
    setObjectName(QStringLiteral("frmLancaDespesa"));
    setWindowTitle(QStringLiteral("Lançamento de Despesas"));
    edtDescricao = new QLineEdit(this);
    edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
    // The length is held while typing, so Confirmar checks only that the description is not blank.
    edtDescricao->setMaxLength(100);
    maiusculas(edtDescricao);
    edtValor = new QLineEdit(QStringLiteral("0"), this);
    edtValor->setObjectName(QStringLiteral("edtValor"));
    cbContaCaixa = new TComboBoxEx2(this);
    cbContaCaixa->setObjectName(QStringLiteral("cbContaCaixa"));
    cbTipoDespesa = new TComboBoxEx2(this);
    cbTipoDespesa->setObjectName(QStringLiteral("cbTipoDespesa"));
    form->addRow(QStringLiteral("Descrição"), edtDescricao);
    form->addRow(QStringLiteral("Valor da Despesa"), edtValor);
    form->addRow(QStringLiteral("Conta Caixa"), cbContaCaixa);
    form->addRow(QStringLiteral("Forma da Despesa"), cbTipoDespesa);
    setTabOrder(edtDescricao, edtValor);
    setTabOrder(edtValor, cbContaCaixa);
    setTabOrder(cbContaCaixa, cbTipoDespesa);
    Terminar();
}

void TfrmLancaDespesa::showEvent(QShowEvent *e)
{
    TfrmMovimentoCaixa::showEvent(e);
    // Reset outside Protegido and before the lists are read, so the fields of the previous expense
    // are gone even if the reading fails.
    edtDescricao->clear();
    edtValor->setText(QStringLiteral("0"));
    edtDescricao->setFocus();
    Protegido(QStringLiteral("FormShow"), [this] {
        cbContaCaixa->Clear();
        cbContaCaixa->addItems(ListaContasCaixaDespesa(fConexao));
        // Preselects the account of the last expense, which Confirmar stores under the same key.
        cbContaCaixa->SetIndexByCode(Config(QStringLiteral("codContasCaixaDespesa")), 0);
        CarregarTiposPg(cbTipoDespesa);
        cbTipoDespesa->SetItemIndex(0);
    });
}

// Unlike the withdrawal window, this one has no handler for a change of type: the limit is read
// here, on each OK, for the type selected at that moment.
void TfrmLancaDespesa::Confirmar()
{
    // Empty when no type is selected. The limit is then read with an empty code, but the check of
    // the type below ends the attempt before anything is posted.
    const QString tipoPg = cbTipoDespesa->currentIndex() >= 0 ? cbTipoDespesa->GetCode().toString() : QString();
    vLimiteDespesa = fControle.LimiteSangriaDespesa(tipoPg, IdCaixaEstacao);
    const Currency valor = TextToCurrency(edtValor->text().trimmed());
    if (cbContaCaixa->currentIndex() < 0)
        return Erro(QStringLiteral("Selecione a conta do caixa da despesa."), cbContaCaixa);
    if (cbTipoDespesa->currentIndex() < 0) return Erro(QStringLiteral("Selecione uma forma da despesa"), cbTipoDespesa);
    if (edtDescricao->text().trimmed().isEmpty()) return Erro(QStringLiteral("Informe a descrição da despesa."), edtDescricao);
    if (valor <= Currency()) return Erro(QStringLiteral("O valor da depesa deve ser maior que zero."), edtValor);
    // Equality passes: with a limit of 80,00, an expense of 80,00 is posted and one of 80,01 is
    // refused.
    if (valor > vLimiteDespesa)
        return Erro(QStringLiteral("O valor da despesa não deve exceder ") + CaixaFormatos::Simples(vLimiteDespesa) +
                        QLatin1Char('.'),
                    edtValor);
    const QString conta = cbContaCaixa->GetCode().toString();
    const bool ok = LancarConfirmando(
        [&](TComprovanteCaixa &c) {
        // The expense goes under the operator in session, as this window has no operator list.
        if (!fControle.LancaDespesa(conta, tipoPg, valor, edtDescricao->text(), IdCaixaEstacao, Operador::IdOperador().toInt(),
                                    Operador::NomeOperador(), cbTipoDespesa->GetText(), &c))
            return false;
        // Remembered only once the expense was accepted; a refusal returns before this and leaves
        // the former account as the proposal.
        SetConfig(QStringLiteral("INFOGERAL"), QStringLiteral("codContasCaixaDespesa"), conta, fConexao, false);
        return true;
    },
        QDialog::Accepted);
    // Refused, it closes all the same; unknown, it stays open so that OK asks the server first.
    if (!ok && !fGravacao.Incerta()) done(QDialog::Rejected);
}
