// Administration from the counter-sale window: the ADM and TEF menus, cancelling an item or the
// sale, saving the open sale as waiting and reopening a saved one.
#include "counter/FrmVendaBalcao.h"

#include "access/ControleAcesso.h"
#include "access/Senha.h"
#include "cash/ControleCaixa.h"
#include "cash/FrmMovimentoCaixa.h"
#include "cash/FrmReimprimirSuprimentoSangria.h"
#include "core/Clock.h"
#include "core/ConfigIni.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "core/StringUtils.h"
#include "core/UserInteraction.h"
#include "counter/FrmEscolhaCFe.h"
#include "counter/Panel.h"
#include "lists/Acesso.h"
#include "lists/LstAuxiliar.h"
#include "sale/BloVendas.h"
#include "sale/CFeVendaBlo.h"
#include "sale/EmissorNFe.h"
#include "sale/FinanceiroEstorno.h"
#include "sale/ItemVendaDto.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/PessoaDto.h"
#include "sale/ReciboVenda.h"
#include "sale/VendaDto.h"
#include "sat/ConfigSat.h"
#include "sat/Sat.h"
#include "sat/SatDto.h"
#include "tef/TEF.h"
#include "ui/EditEx.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>

namespace {
constexpr int MB_YESNO = 4, MB_ICONERROR = 16, MB_ICONQUESTION = 32, MB_ICONINFORMATION = 64;
constexpr int IDYES = 6, IDNO = 7;
constexpr int kMaxMotivo = 255;   // the cancellation event's justification holds no more

}

void TfrmVendaBalcao::btnFuncoesADMClick()
{
    if (!ativo(btnFuncoesADM, true)) return;
    pFuncoesADM->popup(btnFuncoesADM->mapToGlobal(QPoint(0, btnFuncoesADM->height())));
}

void TfrmVendaBalcao::btnTEFClick()
{
    if (!ativo(btnTEF, true)) return;
    pTef->popup(btnTEF->mapToGlobal(QPoint(0, btnTEF->height())));
}

TControleCaixa &TfrmVendaBalcao::caixa() const { return *TControleCaixa::GetInstance(&fConexao); }

bool TfrmVendaBalcao::liberar(const QString &texto)
{
    const TControleAcesso *acesso = lists::Acesso();
    if (!acesso) {
        MsgBox(QStringLiteral("Nenhum operador conectado."), caption(), MB_ICONERROR);
        return false;
    }
    TSenha senha(fConexao, *acesso);
    senha.Titulo = caption();
    senha.Texto = texto;
    const TReturnBoolean r = senha.ParaDesconto(true);
    if (!r.HasError && r.Value) return true;
    MsgBox(r.Mensage, caption(), MB_ICONERROR);
    return false;
}

void TfrmVendaBalcao::AberturadeCaixa1Click()
{
    // The supply is offered only to whom holds its right.
    if (caixa().AbrirCaixa(IdCaixaEstacao, operador(), true) && Suprimento1->isEnabled() &&
        MsgBox(QStringLiteral("Deseja fazer o suprimento?"), caption(), MB_YESNO | MB_ICONQUESTION) != IDNO)
        Suprimento1Click();
    ExibirAviso();
}

void TfrmVendaBalcao::FechamentodeCaixa1Click()
{
    TControleCaixa &c = caixa();
    if (!c.VerificarCaixa(IdCaixaEstacao, -1, false)) {
        MsgBox(QStringLiteral("O Caixa já está fechado."), caption(), MB_ICONERROR);
    } else if (c.GetQtdeCaixaAberto(-1) == 1 && c.GetVendaEmAberto()) {
        MsgBox(QStringLiteral("O Caixa não pode ser fechado porque ainda há vendas em aberto."), caption(), MB_ICONERROR);
    } else if (MsgBox(QStringLiteral("Deseja executar o fechamento do caixa?"), caption(), MB_YESNO | MB_ICONQUESTION) != IDNO) {
        c.FecharCaixa(IdCaixaEstacao, operador(), true);
    }
    ExibirAviso();
}

void TfrmVendaBalcao::VisualizarCaixa1Click()
{
    if (!caixa().VerificarCaixa(IdCaixaEstacao, operador(), true)) return;
    if (liberar(QStringLiteral("Digite a senha para visualizar o Caixa."))) caixa().ExibirPrevia(IdCaixaEstacao);
}

void TfrmVendaBalcao::Suprimento1Click()
{
    if (!Suprimento1->isEnabled()) return;
    if (!caixa().VerificarCaixa(IdCaixaEstacao, operador(), true)) return;
    TfrmSuprimento janela(fConexao, caixa(), this);
    janela.exec();
}

void TfrmVendaBalcao::Despesa1Click()
{
    if (!caixa().VerificarCaixa(IdCaixaEstacao, operador(), true)) return;
    TfrmLancaDespesa janela(fConexao, caixa(), this);
    janela.exec();
}

void TfrmVendaBalcao::Sangria1Click()
{
    if (!caixa().VerificarCaixa(IdCaixaEstacao, operador(), true)) return;
    if (!liberar(QStringLiteral("Digite a senha para realizar a sangria."))) return;
    TfrmSangria janela(fConexao, caixa(), this);
    janela.ValorTotal = Currency();
    janela.fFechamentoCaixa = false;
    janela.exec();
}

void TfrmVendaBalcao::ReimprimirSuprimentoSangria1Click()
{
    TfrmReimprimirSuprimentoSangria janela(this);
    janela.fConector = &fConexao;
    if (janela.exec() != QDialog::Accepted) return;
    if (ICaixaServicos *s = caixa().Servicos())
        s->ImprimirSuprimentoSangria(janela.fTipo, janela.fData, janela.fValor, janela.fCaixaOrigem, janela.fCaixaDestino,
                                     janela.fOperador, janela.fLogin, janela.fDescricaoPG);
}

// The card client shows its own dialogs; nothing it raises reaches the operator here.
void TfrmVendaBalcao::ReimprimirTransao1Click()
{
    try {
        TReciboVenda(*fVenda).ReimprimirTEF();
    } catch (...) {
    }
}

void TfrmVendaBalcao::ResgatedePrmio1Click()
{
    try {
        if (InstanciaTEF) InstanciaTEF->TransacaoResgatePremio(QStringLiteral("0"), QString());
    } catch (...) {
    }
}

void TfrmVendaBalcao::CancelarUltimaTransao1Click()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TReciboVenda(*fVenda).CancelarTEF();
    } catch (...) {
    }
    QApplication::restoreOverrideCursor();
}

void TfrmVendaBalcao::BtnCacelaItemClick()
{
    if (!ativo(BtnCacelaItem) || !fVenda || fVenda->GetDados()->Itens.Count() == 0 || recusarComCFe()) return;
    if (!liberar(QStringLiteral("Digite a senha para cancelar o item"))) return;
    int numero = 0;
    for (;;) {
        QString resposta;
        if (!UserInteraction::instance().inputQuery(QStringLiteral("Cancelar Item"), QStringLiteral("Digite o numero do Item"), resposta))
            return;
        resposta = resposta.trimmed();
        if (resposta.isEmpty()) return;
        bool ok = false;
        numero = resposta.toInt(&ok);
        if (ok && numero > 0) break;
    }
    const QString item = QString::number(numero).rightJustified(3, QLatin1Char('0'));
    for (int row = 0; row < cdsItens.rowCount(); ++row) {
        if (cdsItens.At(row).Item != item) continue;
        cdsItens.SetCancelado(row, true);
        fVenda->CancelItem(fVenda->GetDados()->Itens[cdsItens.At(row).Index]);
        AtualizarTotais();
        return;
    }
    MsgBox(QStringLiteral("O item ") + item + QStringLiteral(" não foi encontrado"), caption(), MB_ICONERROR);
}

void TfrmVendaBalcao::BtnCancelClick()
{
    if (!ativo(BtnCancel) || conferirIncerta().parar) return;
    EscolherCancelamento();
}

void TfrmVendaBalcao::EscolherCancelamento()
{
    const TVendaDto *d = fVenda->GetDados();
    if (d->IdVenda > 0 || d->Itens.Count() > 0) CancelarVendaAberta(true);
    else CancelarVendaAnterior();
}

void TfrmVendaBalcao::CancelarVendaAberta(bool pedirSenha)
{
    if (pedirSenha && !liberar(QStringLiteral("Digite a senha para cancelar a venda"))) return;
    if (MsgBox(QStringLiteral("Deseja cancelar esta venda?"), caption(), MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    // A request or cancellation that may have reached the device is settled with it first; the
    // CF-e the device issued for this sale goes next, and while it stands the sale stays too.
    const TResolucaoCFe resolucao = resolverCFe();
    if (resolucao == TResolucaoCFe::Parar) return;
    if (resolucao == TResolucaoCFe::Cancelada || fVenda->CFeEmitido()) {
        if (resolucao != TResolucaoCFe::Cancelada && !cancelarCFeDaVenda()) return;
        cancelarVendaComCFeCancelado();
        return;
    }
    const qint64 id = fVenda->GetDados()->IdVenda;
    fVenda->CancelarVenda();
    limparTransacoesTEF(true);
    if (!confirmarCancelamento(id)) return;
    LimparTela(true);
}

bool TfrmVendaBalcao::confirmarCancelamento(qint64 id)
{
    const TReturnBoolean r = fVenda->Confirmar();
    if (!r.HasError) return true;
    if (fVenda->GravacaoIncerta()) {
        // The server may hold it cancelled: the window keeps showing the sale, and the next key
        // asks first.
        MsgBox(QStringLiteral("Não foi possível saber se a venda foi cancelada: ") + fVenda->GravacaoBanco().Mensagem(), caption(),
               MB_ICONERROR);
        fIncerta = TIncerta::Cancelamento;
        fIdIncerta = id;
        return false;
    }
    MsgBox(r.Mensage, caption(), MB_ICONERROR);
    // The cancel emptied the controller, but the server kept the sale: the window shows it as stored.
    if (id > 0) AbrirVenda(id, false, false);
    else LimparTela(true);
    return false;
}

void TfrmVendaBalcao::CancelarVendaAnterior()
{
    if (!liberar(QStringLiteral("Digite a senha para cancelar a venda"))) return;
    // The spent release is kept on its own: whatever fails after, it never releases again.
    if (!fConexao.Commit()) {
        const QString causa = fConexao.lastErrorText();
        fConexao.Rollback();
        throw EMavoError(causa);
    }
    if (MsgBox(QStringLiteral("Deseja cancelar venda anteriores?"), caption(), MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    if (IdCaixaEstacao <= 0)
        throw EMavoError(QStringLiteral("Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão."));
    if (ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("codContaCaixaEstorno"), QString(), fConexao)).isEmpty())
        throw EMavoError(QStringLiteral("Defina uma conta de caixa padrão para o estorno."));
    switch (TipoEmissao) {
    case TTipoEmissaoDocumento::NFCe:
        if (!cancelarNFCeAnterior()) return;
        break;
    case TTipoEmissaoDocumento::CFe:
        if (!cancelarCFeAnterior()) return;
        break;
    default:
        // A station without fiscal documents has no earlier document to choose: the empty
        // controller is only cleared.
        fVenda->CancelarVenda();
        break;
    }
    if (!confirmar()) return;
    LimparTela(true);
}

bool TfrmVendaBalcao::cancelarNFCeAnterior()
{
    TfrmCancelamentoCFe janela(this, fConexao, TipoEmissao);
    if (janela.exec() != TfrmEscolhaCFe::mrOk) return true;
    QString motivo;
    for (;;) {
        if (!UserInteraction::instance().inputQuery(janela.windowTitle(), QStringLiteral("Informe o motivo do cancelamento."), motivo))
            return false;
        motivo = motivo.trimmed();
        if (motivo.size() > kMaxMotivo)
            MsgBox(QStringLiteral("O motivo do cancelamento deve ter no máximo %1 caracteres.").arg(kMaxMotivo), caption(), MB_ICONERROR);
        else if (motivo.size() >= 15)
            break;
    }
    IEmissorNFe *emissor = emissorNFCe(janela.Chave());
    if (!emissor) return false;
    const EmissorNFe::TDesfechoCancelamento cancelado = EmissorNFe::ConferirCancelamento(*emissor, motivo);
    const QString chave = janela.Chave();
    // The transport's texts come with empty lines, which a box does not show.
    const QString motivoFalha = SemLinhasVazias(cancelado.Mensage);
    auto comMotivo = [&](const QString &texto) { return motivoFalha.isEmpty() ? texto : texto + QLatin1Char('\r') + motivoFalha; };
    if (cancelado.ComOPrograma) {
        // The outside program holds the request and may still carry it out: the next F8 asks first.
        relatarFalhaLocal(QStringLiteral("O cancelamento da NFC-e ") + chave +
                          QStringLiteral(" ainda pode ser processado pelo emissor; confira com F8 depois."));
        return false;
    }
    if (cancelado.Incerto) {
        // The station's own folders are no failure of the authority's.
        relatarFalhaLocal(comMotivo(QStringLiteral("O cancelamento da NFC-e ") + chave +
                                    (cancelado.PorPrograma ? QStringLiteral(" não foi confirmado pelo emissor")
                                                           : QStringLiteral(" não foi confirmado pela Sefaz")) +
                                    QStringLiteral(", e a venda não foi cancelada. Tente novamente.")));
        return false;
    }
    if (cancelado.Autorizada) {
        // The event went unanswered and the look-up finds the note as it was.
        MsgBox(comMotivo(QStringLiteral("A NFC-e ") + chave + QStringLiteral(" continua autorizada, e a venda não foi cancelada.")),
               caption(), MB_ICONERROR);
        return false;
    }
    if (!cancelado.Cancelada) {
        MsgBox(SemLinhasVazias((cancelado.CStat > 0 ? QString::number(cancelado.CStat) + QStringLiteral(" - ") : QString()) +
                               cancelado.Mensage),
               caption(), MB_ICONERROR);
        return false;
    }
    // The note stands cancelled at the authority whatever happens here: a proof that could not be
    // filed is told and logged, and the sale is cancelled all the same.
    QString causa;
    bool gravado = false;
    try {
        gravado = emissor->GravarEvento(EmissorNFe::TTipoXML::txCancelamento, QString());
    } catch (...) {
        causa = ErrorReport::textOf(std::current_exception());
    }
    if (!gravado)
        relatarFalhaLocal(QStringLiteral("A NFC-e ") + janela.Chave() +
                          QStringLiteral(" foi cancelada na Sefaz, mas o evento de cancelamento não pôde ser gravado") +
                          (causa.isEmpty() ? QStringLiteral(".") : QStringLiteral(":\r") + SemLinhasVazias(causa)));
    if (!cancelarDocumentoLocal(janela.Chave(), QStringLiteral("A NFC-e ") + janela.Chave() +
                                                    QStringLiteral(" foi cancelada na Sefaz, mas a venda não pôde ser cancelada:\r")))
        return false;
    if (TConfigIni::GetInstance().ImpComprovante() ||
        MsgBox(QStringLiteral("NFCe cancelada com sucesso, deseja imprimir o cancelamento?"), caption(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        emissor->ImprimirCancelado();
    return true;
}

bool TfrmVendaBalcao::cancelarCFeAnterior()
{
    TfrmCancelamentoCFe janela(this, fConexao, TipoEmissao);
    if (janela.exec() != TfrmEscolhaCFe::mrOk) return true;
    const QString chave = janela.Chave();
    const QString arquivo = arquivoCFe(janela.Data(), chave);
    if (!QFileInfo::exists(arquivo)) {
        MsgBox(QStringLiteral("Arquivo XML não encontrado"), caption(), MB_ICONERROR);
        return false;
    }
    if (!InstanciaSat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
    // The earlier sale's intent is committed as the open sale's is, so a reply lost or rows left
    // uncancelled are settled by the device at the next F8, never sent again.
    qint64 idVenda = 0;
    // Each mark commits through the sale's marked write, so a lost answer is looked up, never
    // guessed (an unknown one sends nothing: the next key settles it first).
    const auto escrita = [](const std::function<void()> &f) {
        return [f] {
            TReturnBoolean r;
            r.Clear();
            try {
                f();
                r.HasError = false;
            } catch (...) {
                r.Mensage = ErrorReport::textOf(std::current_exception());
            }
            return r;
        };
    };
    const auto marcar = [&] {
        QString causa;
        const TGravacaoMarcada::TDesfecho d =
            gravarMarca(escrita([&] { idVenda = TCFeVendaBlo(&fConexao).PedirCancelamentoDaChave(chave); }), causa);
        if (d == TGravacaoMarcada::TDesfecho::Gravada) return true;
        relatarFalhaLocal((d == TGravacaoMarcada::TDesfecho::Incerta
                               ? QStringLiteral("Não foi possível saber se o cancelamento do CF-e %1 foi gravado: nada foi enviado ao SAT/MFe.\r")
                               : QStringLiteral("Não foi possível gravar o cancelamento do CF-e %1: nada foi cancelado.\r"))
                              .arg(chave) +
                          causa);
        return false;
    };
    const auto desistir = [&] {
        // the mark left standing is settled by the device at the next F8
        QString causa;
        gravarMarca(escrita([&] { TCFeVendaBlo(&fConexao).DesistirCancelamento(idVenda); }), causa);
    };
    if (!marcar()) return false;
    switch (cancelarNoSat(chave, arquivo, desistir,
                          QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda não foi cancelada. "
                                         "Confira com F8 depois."))) {
    case TCancelamentoCFe::Cancelado: break;
    // The device kept the coupon: the operator read why, and the window goes on as after any choice.
    case TCancelamentoCFe::Mantido: return true;
    case TCancelamentoCFe::SemResposta: return false;
    }
    if (!cancelarDocumentoLocal(chave, QStringLiteral("O CF-e ") + chave +
                                           QStringLiteral(" foi cancelado no SAT, mas a venda não pôde ser cancelada:\r")))
        return false;
    QString causa;
    if (gravarMarca(escrita([&] { TCFeVendaBlo(&fConexao).Cancelar(idVenda); }), causa) != TGravacaoMarcada::TDesfecho::Gravada) {
        // The sale stands cancelled; its mark stays 'X', which only a reopened sale reads.
        try {
            GravarLogErro(QStringLiteral("Marca de cancelamento do CF-e %1 não gravada: %2").arg(chave, causa), false);
        } catch (...) {
        }
    }
    imprimirCFeCancelado();
    return true;
}

TfrmVendaBalcao::TCancelamentoCFe TfrmVendaBalcao::cancelarNoSat(const QString &chave, const QString &arquivo,
                                                                  const std::function<void()> &desistir,
                                                                  const QString &semResposta)
{
    if (!InstanciaSat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
    const auto perdida = [&] {
        MsgBox(semResposta.arg(chave), caption(), MB_ICONERROR);
        return TCancelamentoCFe::SemResposta;
    };
    // A cancellation the device may already hold is asked for before anything goes out: sent
    // again it would meet "already cancelled" and read as a refusal.
    ExibirStatus(tituloStatusSat(), QStringLiteral("Consultando cancelamento do CF-e..."));
    ISat::TDesfecho antes = ISat::TDesfecho::Desconhecido;
    try {
        antes = InstanciaSat->ConsultarCancelamentoSemResposta(chave);
    } catch (...) {
        // a question that fails keeps the outcome unknown
    }
    FecharStatus();
    if (antes == ISat::TDesfecho::Feito) return TCancelamentoCFe::Cancelado;
    if (antes == ISat::TDesfecho::Desconhecido) return perdida();
    if (InstanciaSat->Cancelar(arquivo)) return TCancelamentoCFe::Cancelado;
    QString anotado;
    try {
        anotado = InstanciaSat->CancelamentoSemResposta();
    } catch (...) {
        anotado = chave;
    }
    if (anotado == chave) return perdida();
    const TResposta r = InstanciaSat->GetResposta();
    // Refused: the CF-e stands issued.
    desistir();
    MsgBox(QStringLiteral("Erro ao cancelar CFe\r") + QString::number(r.CodigoDeRetorno) + QStringLiteral(" - ") + r.MensagemRetorno,
           caption(), MB_ICONERROR);
    return TCancelamentoCFe::Mantido;
}

void TfrmVendaBalcao::imprimirCFeCancelado()
{
    if (TConfigIni::GetInstance().ImpComprovante() ||
        MsgBox(QStringLiteral("CFe cancelado com sucesso, deseja imprimir o cancelamento?"), caption(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        InstanciaSat->ImprimirCFeCancelado(QString());
}

bool TfrmVendaBalcao::cancelarCFeDaVenda()
{
    const TSATDto &cfe = *fVenda->GetSAT();
    const QString chave = cfe.Chave;
    const QString arquivo = arquivoCFe((cfe.Data.isValid() ? cfe.Data : Clock::today()).toString(QStringLiteral("yyyyMM")), chave);
    if (!QFileInfo::exists(arquivo)) {
        MsgBox(QStringLiteral("Arquivo XML não encontrado"), caption(), MB_ICONERROR);
        return false;
    }
    if (!InstanciaSat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
    // Said durably before the device is asked: a reply lost, or a mark lost after, is settled by
    // asking the device, and the sale is never finished with a CF-e it may have cancelled.
    QString causa;
    const TGravacaoMarcada::TDesfecho pedido = gravarMarca([this] { return fVenda->PedirCancelamentoCFe(); }, causa);
    if (pedido != TGravacaoMarcada::TDesfecho::Gravada) {
        try {
            GravarLogErro(QStringLiteral("Cancelamento do CF-e %1 não gravado: %2").arg(chave, causa), false);
        } catch (...) {
        }
        // Perhaps noted: nothing goes to the device until the next key has looked it up.
        MsgBox(pedido == TGravacaoMarcada::TDesfecho::Incerta
                   ? QStringLiteral("Não foi possível saber se o cancelamento foi gravado: nada foi enviado ao SAT/MFe.\r") + causa
                   : QStringLiteral("Não foi possível gravar o cancelamento: nada foi cancelado."),
               caption(), MB_ICONERROR);
        return false;
    }
    const auto desistir = [&] {
        // Refused: the CF-e stands issued; a mark that cannot be put back is settled the same way later.
        QString semVolta;
        gravarMarca([this] { return fVenda->DesistirCancelamentoCFe(); }, semVolta);
    };
    if (cancelarNoSat(chave, arquivo, desistir,
                      QStringLiteral("O cancelamento do CF-e %1 ficou sem resposta do SAT/MFe: a venda fica retida até que ele "
                                     "responda (F6 ou F8).")) != TCancelamentoCFe::Cancelado)
        return false;
    imprimirCFeCancelado();
    return true;
}

bool TfrmVendaBalcao::recusarComCFe()
{
    if (!fVenda) return false;
    const TVenda::TSituacaoCFe situacao = fVenda->SituacaoCFe();
    if (situacao == TVenda::TSituacaoCFe::Pendente) {
        MsgBox(QStringLiteral("O CF-e desta venda pode já ter sido emitido. Finalize (F6) ou cancele (F8) a venda."), caption(),
               MB_ICONINFORMATION);
        return true;
    }
    if (!fVenda->CFeEmitido() && situacao != TVenda::TSituacaoCFe::Cancelando) return false;
    MsgBox(QStringLiteral("Esta venda já tem CF-e emitido. Finalize (F6) ou cancele (F8) a venda."), caption(), MB_ICONINFORMATION);
    return true;
}

bool TfrmVendaBalcao::cancelarDocumentoLocal(const QString &chave, const QString &falha)
{
    // The authority or the device has already cancelled the document: what the emitter noted is
    // kept first, then the sale's rows go in a marked transaction of their own, repeated from its
    // start when the server aborts it for a conflict; a lost answer is looked up by its mark. A
    // failure after that is shown and logged, never lost.
    if (!fConexao.Commit()) {
        const QString causa = fConexao.lastErrorText();
        fConexao.Rollback();
        relatarFalhaLocal(falha + causa);
        return false;
    }
    QString causa;
    TGravacaoMarcada::TDesfecho d = TGravacaoMarcada::TDesfecho::NaoGravada;
    try {
        d = gravarMarca(
            [&] {
                const TReturnInt64 mov = fVenda->GetMovimentancaoBlo()->Cancelar(chave, 0);
                if (mov.HasError) throw EMavoError(QStringLiteral("Movimentação da chave não encontrada."));
                fVenda->GetVendaBlo()->Cancelar(mov.Value);
                if (!::CancelarContas(fConexao, TTipoOrigem::MOV, false, mov.Value, {operador(), IdCaixaEstacao}))
                    throw EMavoError(QStringLiteral("Não foi possível cancelar as contas da venda."));
                TReturnBoolean r;
                r.HasError = false;
                r.Value = true;
                return r;
            },
            causa);
    } catch (...) {
        causa = ErrorReport::textOf(std::current_exception());
    }
    if (d == TGravacaoMarcada::TDesfecho::Incerta) {
        relatarFalhaLocal(falha + QStringLiteral("Não foi possível saber se a venda foi cancelada: ") + causa);
        return false;
    }
    if (d != TGravacaoMarcada::TDesfecho::Gravada) {
        relatarFalhaLocal(falha + causa);
        return false;
    }
    fVenda->CancelarVenda();
    return true;
}

void TfrmVendaBalcao::relatarFalhaLocal(const QString &texto)
{
    try {
        GravarLogErro(texto, false);
    } catch (...) {
    }
    MsgBox(texto, caption(), MB_ICONERROR);
}

QString TfrmVendaBalcao::arquivoCFe(const QString &mes, const QString &chave) const
{
    QString pasta = Configuracoes->Sat().DiretorioXML();
    if (!pasta.isEmpty() && !pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\'))) pasta += QLatin1Char('/');
    const QString arquivo = pasta + QStringLiteral("CF-e/Aut/") + mes + QLatin1Char('/') + chave + QStringLiteral("-cfe.xml");
    // An authorised CF-e its folder refused was kept apart.
    if (!QFileInfo::exists(arquivo) && QFileInfo::exists(ArquivoCFeNaoGravado(chave))) return ArquivoCFeNaoGravado(chave);
    return arquivo;
}

void TfrmVendaBalcao::ReimprimirVenda1Click()
{
    TfrmReimprimirCFe janela(this, fConexao, TipoEmissao);
    if (janela.exec() != TfrmEscolhaCFe::mrOk) return;
    if (TipoEmissao == TTipoEmissaoDocumento::NFCe) {
        if (IEmissorNFe *emissor = emissorNFCe(janela.Chave())) emissor->Imprimir();
    } else if (TipoEmissao == TTipoEmissaoDocumento::CFe) {
        const QString arquivo = arquivoCFe(janela.Data(), janela.Chave());
        if (!QFileInfo::exists(arquivo)) {
            MsgBox(QStringLiteral("Arquivo XML não encontrado"), caption(), MB_ICONERROR);
            return;
        }
        if (!InstanciaSat) throw EMavoError(QStringLiteral("Equipamento SAT não configurado."));
        InstanciaSat->ImprimirCFe(arquivo);
    }
}

void TfrmVendaBalcao::btnGravarClick()
{
    // A save left unknown is settled first; found or absent, this F11 saves the sale as it is now.
    if (!ativo(btnGravar, true) || conferirIncerta().parar || recusarComCFe()) return;
    TVendaDto *d = fVenda->GetDados();
    if ((d->GetTotal(true, true, true) + fValorTaxa).isZero()) return;
    if (MsgBox(QStringLiteral("Deseja gravar a venda?"), caption(), MB_YESNO | MB_ICONQUESTION) == IDNO) return;
    try {
        d->Tipo = QStringLiteral("ESP");
        d->DtVenda = Clock::today();
        d->HrVenda = Clock::now().time();
        d->Status = TStatusVenda::svAberta;
        d->Cliente->Razaosocial = edtNome->text();
        d->Cliente->Cpfcnpj = SomenteNumeros(edtCpfCnpj->text());
        const TReturnBoolean r = fVenda->GravarConfirmando();
        if (r.HasError) {
            notarIncerta(TIncerta::Gravar);
            MsgBox(r.Mensage, caption(), MB_ICONERROR);
            return;
        }
        LimparTela(true);
    } catch (...) {
        fConexao.Rollback();
        throw EMavoError(ErroBanco::wrapColon(QStringLiteral("TfrmVendaBalcao.btnGravarClick"), ErrorReport::textOf(std::current_exception())));
    }
}

void TfrmVendaBalcao::btnVendasClick()
{
    if (!ativo(btnVendas, true) || conferirIncerta().parar || recusarComCFe()) return;
    TlstAuxiliar lista(this, fConexao, true);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Vendas"));
    lista.SQL() = QStringList{
        QStringLiteral("SELECT v.idVenda AS \"ID\", LPAD(v.idVenda, 8, '0') AS \"Codigo\","),
        QStringLiteral("  CONCAT(LPAD(IFNULL(v.idCliente, 0), 4, '0'), ' - ', IFNULL(v.razaoSocial, '')) AS \"Cliente\","),
        QStringLiteral("  CASE v.tipo WHEN 'ESP' THEN 'ESPERA' WHEN 'NOR' THEN 'NORMAL' WHEN 'PET' THEN 'PET' ELSE v.tipo END AS \"Tipo\","),
        QStringLiteral("  v.dtVenda AS \"Dt. Venda\", v.vTotal AS \"Total\""),
        QStringLiteral("FROM vendas v LEFT JOIN pessoas s ON s.idPessoa = v.idVendedor"),
        QStringLiteral("WHERE v.status = 'A' AND (v.idVenda LIKE \"%%\" OR v.razaoSocial LIKE \"%%\" OR v.idVendedor LIKE \"%%\""
                       " OR s.razaoSocial LIKE \"%%\" OR v.tipo LIKE \"%%\" OR v.dtVenda LIKE \"%%\" OR v.idCliente LIKE \"%%\")"),
        QStringLiteral("ORDER BY v.idVenda"),
    };
    lista.SetOcultarCampo(QStringLiteral("ID"));
    lista.Open();
    if (lista.exec() != QDialog::Accepted || !lista.Valor(QStringLiteral("ID")).isValid()) return;
    AbrirVenda(lista.Valor(QStringLiteral("ID")).toLongLong(), false, false);
}

void TfrmVendaBalcao::AbrirVenda(qint64 idVenda, bool QXVN, bool PagamentoParcial)
{
    try {
        LimparTela(idVenda > 0);
        if (idVenda > 0) fVenda->SelectVenda(idVenda, TipoEmissao == TTipoEmissaoDocumento::CFe);
        fVenda->PagamentoParcial = PagamentoParcial;
        const TVendaDto *d = fVenda->GetDados();
        for (int i = 0; i < d->Itens.Count(); ++i)
            if (d->Itens[i]->Ativo()) mostrarItem(i);
        const TPessoaDto *c = d->Cliente;
        edtNome->setText(c->Razaosocial);
        edtCpfCnpj->setText(c->Cpfcnpj);
        edtCidade->setText(c->Cidade);
        edtUF->setText(c->Uf);
        EdtBairro->setText(c->Bairro);
        edtLogradouro->setText(c->Logradouro);
        edtNumero->setText(c->Numero);
        edtObservacao->setText(d->Obs);
        edtVale->setText(d->Vale > 0 ? QString::number(d->Vale) : QString());
        liSubtotal->setVisible(QXVN);
        liTaxa->setVisible(QXVN);
        liPgAntecipado->setVisible(PagamentoParcial);
        if (fDelivery)
            if (QLabel *titulo = liTaxa->findChild<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
                titulo->setText(QStringLiteral("TAXA DE ENTREGA"));
        limparTransacoesTEF(false);
        AtualizarTotais();
        bVendaAberta = true;
        bEmOperacao = true;
        BloquearCliente(false);
        ajustarGravar();
        ExibirAviso();
        updateGeometry();
    } catch (...) {
        throw EMavoError(ErroBanco::prefixar(QStringLiteral("AbrirVenda."), ErrorReport::textOf(std::current_exception())));
    }
}
