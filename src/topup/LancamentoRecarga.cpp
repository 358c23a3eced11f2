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
#include "core/Mensagens.h"
#include "sale/FinanceiroLancamento.h"

namespace topup {

namespace {
constexpr int kInformacao = 64, kPerguntaSimNao = 36, kSim = 6;

void lancar(TConexao &conexao, const TContaRecarga &conta, const TVendaRecargaConfirmada &venda)
{
    TEditQuery *tipos = TDM1::GetInstance().zqTipoPg;
    struct Fechar {
        TEditQuery *q;
        ~Fechar() { q->Close(); }
    } fechar{tipos};
    tipos->Open();
    tipos->First();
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
    if (!conexao.Commit()) throw EMavoError(conexao.lastErrorText());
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
    for (;;) {
        QString erro;
        try {
            lancar(conexao, conta, venda);
            return true;
        } catch (...) {
            erro = ErrorReport::textOf(std::current_exception());
        }
        conexao.Rollback();
        try {
            GravarLogErro(QStringLiteral("Venda de recarga confirmada e não lançada no caixa (%1): %2").arg(descricao(venda), erro), false);
        } catch (...) {
            // the question below still reaches the operator
        }
        if (MsgBox(QStringLiteral("Ocorreu um erro ao lançar conta: ") + erro + QStringLiteral("\r\nDeseja tentar lançar novamente?"),
                   caption, kPerguntaSimNao) == kSim)
            continue;
        ShowMessage(QStringLiteral("A venda de recarga (%1) foi confirmada na operadora e não foi lançada no caixa.").arg(descricao(venda)));
        return false;
    }
}

}
