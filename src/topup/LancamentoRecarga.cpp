/*
 * Turns a top-up sale the provider has confirmed into a cash-book credit, and settles sales whose
 * confirmation reply was lost. LerContaRecarga supplies the target account that LancarVendaRecarga
 * needs. ConfirmacaoSemDesfecho picks out the replies that tell no outcome, and
 * ConsultarConfirmacaoPerdida then asks the provider for the sale's status. The posting itself is
 * written by lancar inside a marked write on the caller's connection, repeated as long as the
 * operator agrees. Failures to write the error log are swallowed so that the operator still gets
 * the message.
 */
#include "topup/LancamentoRecarga.h"

#include "access/ControleAcesso.h"
#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/Conversion.h"
#include "core/DataModule.h"
#include "core/EditQuery.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "core/GravacaoMarcada.h"
#include "core/Mensagens.h"
#include "core/DeviceWait.h"
#include "sale/FinanceiroLancamento.h"
#include "topup/RecargaOnline.h"

namespace topup {

namespace {
constexpr int kInformacao = 64, kPerguntaSimNao = 36, kSim = 6, kTentativasStatus = 3, kEsperaStatusMs = 1000;

// Writes the posting; the caller commits it with its mark.
void lancar(TConexao &conexao, const TContaRecarga &conta, const TVendaRecargaConfirmada &venda)
{
    TEditQuery *tipos = TDM1::GetInstance().zqTipoPg;
    // The query belongs to the data module, not to this function, so the guard closes it on every
    // way out, including an exception from Lancar.
    struct Fechar {
        TEditQuery *q;
        ~Fechar() { q->Close(); }
    } fechar{tipos};
    tipos->Open();
    tipos->First();
    // With no payment types the code stays empty and the posting still goes ahead.
    const QString codTipoPg = tipos->IsEmpty() ? QString() : tipos->FieldByName(QStringLiteral("codTipoPg")).AsString();

    TLancamento l(&conexao);
    l.IdOperador = Operador::IdOperador().toInt();
    l.IdCaixa = conta.IdCaixa;
    l.Origem = TTipoOrigem::VEN;
    l.Tipo = TTipoConta::Credito;
    l.Status = QStringLiteral("A");
    l.Parcela = 0;
    l.QtdeParcelas = 0;
    l.Historico = venda.Historico;
    l.CodContasCaixa = conta.CodContasCaixa;
    l.DtLancamento = Clock::now();
    l.DtVencimento = Clock::today();
    l.Valor = venda.Valor;
    l.CodTipoPg = codTipoPg;
    l.Lancar(TStatusConta::Paga, false);
}

QString descricao(const TVendaRecargaConfirmada &v)
{
    return QStringLiteral("compra %1, COD ONLINE %2, valor R$ %3, %4")
        .arg(v.Compra)
        .arg(v.CodOnline)
        .arg(CurrencyToTextFmt(v.Valor, TFloatFormat::ffNumber, 2), v.Produto);
}
}

bool LerContaRecarga(TConexao &conexao, const QString &caption, TContaRecarga &conta)
{
    const QString grupo = QStringLiteral("Regarga");
    // Text that is not a number converts to 0, so it is treated like a missing setting and the
    // operator gets the same message.
    conta.IdCaixa = ConfigTexto(GetConfig(grupo, QStringLiteral("CaixaRecarga"), 0, conexao)).trimmed().toInt();
    if (conta.IdCaixa == 0) {
        MsgBox(QStringLiteral("Informe o caixa padrão para recarga nas configurações do sistema"), caption, kInformacao);
        return false;
    }
    conta.CodContasCaixa = ConfigTexto(GetConfig(grupo, QStringLiteral("ContasCaixaRegarca"), QString(), conexao));
    if (conta.CodContasCaixa.isEmpty()) {
        MsgBox(QStringLiteral("Informe o código de conta do caixa padrão para recarga nas configurações do sistema"), caption,
               kInformacao);
        return false;
    }
    return true;
}

bool LancarVendaRecarga(TConexao &conexao, const TContaRecarga &conta, const TVendaRecargaConfirmada &venda,
                        const QString &caption)
{
    using D = TGravacaoMarcada::TDesfecho;
    // The posting commits with its mark: a lost answer is settled by the server, and a posting
    // whose outcome stayed unknown is asked for before it is offered again.
    TGravacaoMarcada gravacao(conexao);
    // Ends only with the posting recorded or the operator's refusal. The same gravacao serves all
    // tries because it remembers an uncertain one.
    for (;;) {
        QString erro;
        // An exception leaves this value in place, so a failed reconnect or an error in lancar is
        // reported as not posted.
        D d = D::NaoGravada;
        try {
            // A link lost before this try is opened again (the keep-alive may not have run).
            if (!gravacao.Incerta() && !conexao.ping()) conexao.reconnect();
            d = gravacao.Gravar([&] {
                lancar(conexao, conta, venda);
                return true;
            });
            if (d == D::Gravada) return true;
            erro = gravacao.Mensagem();
        } catch (...) {
            erro = ErrorReport::textOf(std::current_exception());
            conexao.Rollback();
        }
        const bool incerta = d == D::Incerta;
        try {
            GravarLogErro(QStringLiteral("Venda de recarga confirmada e %1 (%2): %3")
                              .arg(incerta ? QStringLiteral("sem saber se foi lançada no caixa") : QStringLiteral("não lançada no caixa"),
                                   descricao(venda), erro),
                          false);
        } catch (...) {
            // the question below still reaches the operator
        }
        const QString causa = incerta ? QStringLiteral("Não foi possível saber se a venda de recarga foi lançada no caixa: ")
                                      : QStringLiteral("Ocorreu um erro ao lançar conta: ");
        if (MsgBox(causa + erro + QStringLiteral("\r\nDeseja tentar lançar novamente?"), caption, kPerguntaSimNao) == kSim)
            continue;
        // The two notices differ because an uncertain posting may already be in the cash book, and
        // entering it by hand would then double the credit.
        if (incerta)
            ShowMessage(QStringLiteral("A venda de recarga (%1) foi confirmada na operadora e não se sabe se foi lançada no caixa: "
                                       "confira o caixa antes de lançá-la.")
                            .arg(descricao(venda)));
        else
            ShowMessage(QStringLiteral("A venda de recarga (%1) foi confirmada na operadora e não foi lançada no caixa.").arg(descricao(venda)));
        return false;
    }
}

TDesfechoConfirmacao ConsultarConfirmacaoPerdida(IRegargaOnline &recarga, TConexao &conexao, const TVendaRecargaConfirmada &venda)
{
    TRVConsultaStatus consulta(conexao);
    consulta.Compra = venda.Compra;
    consulta.CodOnline = venda.CodOnline;
    // At most three questions, each after a one-second pause, so about three seconds plus the time
    // of the calls.
    for (int i = 0; i < kTentativasStatus; ++i) {
        DeviceWait::sleep(kEsperaStatusMs);
        const std::unique_ptr<TRetorno> r = recarga.ConsultaStatus(consulta);
        const auto *s = dynamic_cast<const TRVRetornoStatus *>(r.get());
        // Null or an error reply says nothing about the sale and uses up one try.
        if (!s) continue;
        // Tests the number as read, since Status also says Confirmada for values ConsultaStatus
        // does not know.
        if (s->StatusLido == 0) return TDesfechoConfirmacao::Confirmada;
        if (s->StatusLido == 2) {
            ShowMessage(QStringLiteral("A venda %1 continua pendente na operadora e deve ser finalizada em \"Pendentes\".").arg(venda.Compra));
            return TDesfechoConfirmacao::Pendente;
        }
        // The provider did answer, with neither 0 nor 2, so it is not asked again and the sale
        // goes on to the log and the unknown notice.
        break;
    }
    try {
        GravarLogErro(QStringLiteral("Venda de recarga sem resposta da confirmação (%1)").arg(descricao(venda)), false);
    } catch (...) {
        // the notice below still reaches the operator
    }
    ShowMessage(QStringLiteral("Não foi possível saber se a venda %1 foi confirmada pela operadora.").arg(venda.Compra));
    return TDesfechoConfirmacao::Desconhecido;
}

// Finalizar gives null after an exception and CodigoSemResposta for an absent or empty document.
// An error with another code is an answer from the provider and gives false.
bool ConfirmacaoSemDesfecho(const TRetorno *resposta)
{
    const auto *erro = dynamic_cast<const TRVRetornoErro *>(resposta);
    return !resposta || (erro && erro->Codigo == TRVRecargaOnline::CodigoSemResposta);
}

}
