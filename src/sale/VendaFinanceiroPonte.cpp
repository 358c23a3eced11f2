/*
 * Turns the payment lines of a sale into receivable postings, and also posts single debits and
 * cancels what an origin has posted. LancarContasReceber first runs ConferirRecebimento, which
 * writes nothing, and then fills one TLancamento that two passes reuse: first the lines that are
 * not instalments, then the instalment lines. A refusal by the check comes back as text in the
 * result, whereas a posting that fails afterwards is raised, so callers have to handle both.
 */
#include "sale/VendaFinanceiroPonte.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "sale/FinanceiroEstorno.h"
#include "sale/FinanceiroLancamento.h"
#include "sale/Calculo.h"
#include "sale/VendaFormaPgtoDto.h"
#include "sale/FinanceiroTipos.h"
#include "sale/TaxaCartaoBandeiras.h"

namespace {
// Finds the enum value by comparing each known origin's code with the text. An unknown text
// raises, so nothing is posted under a wrong origin.
TTipoOrigem origemDe(const QString &origem)
{
    for (TTipoOrigem t : {TTipoOrigem::DNF, TTipoOrigem::MOV, TTipoOrigem::VEN, TTipoOrigem::SER, TTipoOrigem::CON,
                          TTipoOrigem::OS})
        if (CodigoOrigem(t) == origem) return t;
    throw EParamError(QStringLiteral("Origem de contas desconhecida: %1").arg(origem));
}

// Called for every posted line, cards or not: the TLancamento is reused, and a line without card
// data must overwrite what the line before it left there.
void copiarCartao(TLancamento &l, const TFormaPgtoDto &f)
{
    l.TipoIntegracao = f.TipoIntegracao;
    l.NumeroControle = f.NumeroControle;
    l.CNPJRedeAdquirente = f.CNPJRedeAdquirente;
    l.IdMaquineta = f.IdMaquineta;
    l.IdBandeira = f.IdBandeira;
    l.NumeroAutorizacaoRede = f.NumeroAutorizacaoRede;
    l.BinCartao = f.BinCartao;
    l.DonoCartao = f.DonoCartao;
    l.DataExpiracao = f.DataExpiracao;
    l.InstituicaoFinanceira = f.InstituicaoFinanceira;
    l.UltimosQuatroDigitos = f.UltimosQuatroDigitos;
    l.IdFila = f.IdPagamento;
}

// The kinds posted as one open receivable: the debit card, store credit, the vouchers, and PIX,
// which reaches the shop's bank account, not the drawer.
bool ehVale(TTipoNFCe t)
{
    return t == TTipoNFCe::CartaoDebito || t == TTipoNFCe::CreditoLoja || t == TTipoNFCe::ValeAlimentacao ||
           t == TTipoNFCe::ValeRefeicao || t == TTipoNFCe::ValePresente || t == TTipoNFCe::ValeCombustivel ||
           t == TTipoNFCe::Pix;
}

// The kinds that post a receivable; `Sem` and unnamed codes post nothing.
bool lancavel(TTipoNFCe t)
{
    return t == TTipoNFCe::Dinheiro || t == TTipoNFCe::Outros || t == TTipoNFCe::Cheque || t == TTipoNFCe::CartaoCredito ||
           ehVale(t);
}

const QString kSemIntervalo = QStringLiteral("Informe um intervalo para cada parcela.");

QString semParcelas(const TFormaPgtoDto &f)
{
    return QStringLiteral("Informe a quantidade de parcelas da forma de pagamento %1.").arg(f.CodTipoPg);
}

void exigir(bool ok)
{
    // The poster reports its own failure text; a false answer without one still stops the posting.
    if (!ok) throw EMavoError(QStringLiteral("Erro ao lançar contas a receber da venda."));
}
}

namespace VendaFinanceiro {

// Checks in order of cost: the settings, then the lines themselves, then the fee and payment type
// tables. Early returns fill in only the text and rely on Clear having left the result marked as
// failed; success is set at the very end.
TReturnBoolean ConferirRecebimento(TConexao &conexao, const TRecebimento &r, const TListaFormaPgto &linhas)
{
    TReturnBoolean res;
    res.Clear();
    if (r.CodContasCaixa.trimmed().isEmpty()) {
        res.Mensage = QStringLiteral(
            "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa padrão.");
        return res;
    }
    if (r.IdCaixa == 0) {
        res.Mensage = QStringLiteral("Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão.");
        return res;
    }
    bool comCartao = false;
    for (const auto &fp : linhas) {
        const TFormaPgtoDto &f = *fp;
        // Lines that would post nothing cannot block the sale. The posting passes skip the same
        // ones, so both sides have to change together.
        if (f.Valor.isZero() || !lancavel(f.TipoNFCe())) continue;
        if (f.Tipo == TTipoFormaPgto::Parcela && f.QtdeParcelas <= 0) {
            res.Mensage = semParcelas(f);
            return res;
        }
        // Orders and mobile sales date their instalments by the plan's intervals.
        if (f.Tipo == TTipoFormaPgto::Parcela && !r.VendaBalcao && r.Intervalos.size() < f.QtdeParcelas) {
            res.Mensage = kSemIntervalo;
            return res;
        }
        // One line with both a terminal and a brand is enough to have the fee table read; the loop
        // below then looks at all postable lines.
        comCartao = comCartao || (f.IdMaquineta > 0 && f.IdBandeira > 0);
    }
    if (comCartao) {
        // The fee rows are read only when some line names a terminal and a brand.
        const TReturnListaBanTax taxas = TBandeirasTaxasBlo(&conexao).SelectAll();
        if (taxas.HasError) {
            res.Mensage = taxas.Mensage;
            return res;
        }
        std::shared_ptr<TListaTipoPg> tipos;   // read when a fee goes to a card company
        for (const auto &fp : linhas) {
            const TFormaPgtoDto &f = *fp;
            if (f.Valor.isZero() || !lancavel(f.TipoNFCe())) continue;
            // Exigir raises when a required fee row is missing; the catch turns that into a
            // refusal the operator can read, before anything is written.
            const TBandeirasTaxasDto *taxa = nullptr;
            try {
                taxa = taxas.Value->Exigir(f.IdMaquineta, f.IdBandeira);
            } catch (const EMavoError &e) {
                res.Mensage = e.message();
                return res;
            }
            // Only a fee that goes to a card company needs the payment type looked up.
            if (!taxa || taxa->IdFinanceira.Value() <= 0) continue;
            // Read at most once, however many lines need it.
            if (!tipos) {
                const TReturnListaTipoPg lidos = TTipoPgBlo(&conexao).SelectAll();
                if (lidos.HasError) {
                    res.Mensage = lidos.Mensage;
                    return res;
                }
                tipos = lidos.Value;
            }
            if (!tipos->Find(f.CodTipoPg)) {
                res.Mensage = FormaPgtoNaoCadastrada(f.CodTipoPg);
                return res;
            }
        }
    }
    res.HasError = false;
    res.Value = true;
    return res;
}

TReturnInt64 LancarContasReceber(TConexao &conexao, const TRecebimento &r, const TListaFormaPgto &linhas)
{
    TReturnInt64 res;
    res.Clear();
    const TReturnBoolean conferido = ConferirRecebimento(conexao, r, linhas);
    if (conferido.HasError) {
        res.Mensage = conferido.Mensage;
        return res;
    }
    // The fields set before the loops hold for all lines. Whatever differs from line to line must
    // be assigned again in each pass, or the previous line's value would be posted.
    TLancamento l(&conexao);
    l.IdOperador = r.IdOperador;
    l.IdVendedor = r.IdVendedor;
    l.IdCaixa = r.IdCaixa;
    l.CodContasCaixa = r.CodContasCaixa;
    l.CodContasCaixaTaxa = r.CodContasCaixaTaxa;
    l.Origem = origemDe(r.Origem);
    l.IdOrigem = r.IdOrigem;
    l.Tipo = TTipoConta::Credito;
    l.IdPessoa = r.IdPessoa;
    l.Historico = r.Historico;
    l.DtLancamento = Clock::now();
    l.ValDesconto = l.ValJuros = l.ValMulta = Currency();
    const QDateTime hoje(Clock::today(), QTime(0, 0));

    for (const auto &fp : linhas) {
        const TFormaPgtoDto &f = *fp;
        // Instalment lines wait for the second pass, which works out their split.
        if (f.Valor.isZero() || f.Tipo == TTipoFormaPgto::Parcela) continue;
        l.ValTaxa = Currency();
        l.Valor = f.Valor;
        l.ValorComissao = f.Comissao;
        l.CodTipoPg = f.CodTipoPg;
        l.DtVencimento = Clock::today();
        l.DiaVencimento = r.DiaVencimento;
        l.QtdeParcelas = 0;
        copiarCartao(l, f);
        const bool credito = f.Tipo == TTipoFormaPgto::Credito;
        const TTipoNFCe k = f.TipoNFCe();
        // Cash is posted as paid at once, except a down payment (Entrada) when BaixarNaHora is
        // off, which stays open.
        if (k == TTipoNFCe::Dinheiro || k == TTipoNFCe::Outros) {
            if (r.BaixarNaHora || f.Tipo != TTipoFormaPgto::Entrada) exigir(l.Lancar(TStatusConta::Paga, credito));
            else exigir(l.Lancar(TStatusConta::Aberta, false));
        } else if (k == TTipoNFCe::Cheque) {
            // A cheque stays open even when BaixarNaHora is on.
            exigir(l.Lancar(TStatusConta::Aberta, false));
        } else if (k == TTipoNFCe::CartaoCredito) {
            // The customer's due day is put aside for cards: the amount goes out as a single
            // instalment reckoned from today, unless an order settles at once.
            l.DiaVencimento = 0;
            l.QtdeParcelas = 1;
            if (r.Pedido && r.BaixarNaHora) exigir(l.Lancar(TStatusConta::Paga, false));
            else exigir(l.LancarParcelas(hoje, 30, true));
        } else if (ehVale(k)) {
            l.DiaVencimento = 0;
            l.QtdeParcelas = 1;
            // Outside orders these stay open whatever BaixarNaHora says; both flags are needed to
            // post them as paid.
            exigir(l.Lancar(r.Pedido && r.BaixarNaHora ? TStatusConta::Paga : TStatusConta::Aberta, false));
        }
    }

    for (const auto &fp : linhas) {
        const TFormaPgtoDto &f = *fp;
        if (f.Tipo != TTipoFormaPgto::Parcela || f.Valor.isZero()) continue;
        const TTipoNFCe k = f.TipoNFCe();
        if (!lancavel(k)) continue;
        if (f.QtdeParcelas <= 0) throw EParamError(semParcelas(f));   // refused by ConferirRecebimento already
        const Currency n((long long)f.QtdeParcelas);
        l.ValTaxa = Currency();
        l.QtdeParcelas = f.QtdeParcelas;
        // Instalments in cents that add up to the line: the first one takes the difference.
        // An order's line holds one instalment at four decimals (100,00 / 3 = 33,3333): the
        // instalments add up to the amount it stands for, not to three times that.
        const Currency total = r.VendaBalcao                     ? f.Valor
                               : r.ValorParcelado > Currency() ? TCalculo::Arredondamento(-2, r.ValorParcelado)
                                                               : f.Valor * n;
        // Truncating rather than rounding keeps the others from adding up to more than the total,
        // so the first instalment is never the smaller one: 100,00 in 3 gives 33,33 each and
        // 100,00 - 66,66 = 33,34 for the first.
        const Currency parcela = TCalculo::Truncamento(-2, total / n);
        l.Valor = parcela;
        l.ValorPrimeiraParcela = total - parcela * Currency((long long)(f.QtdeParcelas - 1));
        // Split like the amount unless ParcelaUnica is on: a commission of 10,00 over 3 gives
        // 3,33, and 3,34 on the first.
        const Currency comissao = r.ParcelaUnica ? f.Comissao : TCalculo::Truncamento(-2, f.Comissao / n);
        l.ValorComissao = comissao;
        l.ComissaoPrimeiraParcela = r.ParcelaUnica ? f.Comissao
                                                   : f.Comissao - comissao * Currency((long long)(f.QtdeParcelas - 1));
        l.CodTipoPg = f.CodTipoPg;
        // Set again because the card and voucher branches of the first pass leave it at 0.
        l.DiaVencimento = r.DiaVencimento;
        l.DtVencimento = f.Vencimento();
        copiarCartao(l, f);
        // Outside the counter, ConferirRecebimento has made sure there is at least one interval
        // for each instalment.
        QVector<int> intervalos(r.Intervalos.begin(), r.Intervalos.end());
        // At the counter, credit card instalments run from today and the other kinds from the
        // line's own due date. Orders and mobile sales follow the plan's intervals.
        if (r.VendaBalcao) {
            if (k == TTipoNFCe::CartaoCredito) exigir(l.LancarParcelas(hoje, 30, true));
            else exigir(l.LancarParcelas(QDateTime(f.Vencimento(), QTime(0, 0)), 30, false));
        } else {
            exigir(l.LancarParcelas(hoje, intervalos, true));
        }
        // These two belong to this line's split; left set, they would still be there for whatever
        // is posted next with the same object.
        l.ValorPrimeiraParcela.reset();
        l.ComissaoPrimeiraParcela.reset();
    }
    res.HasError = false;
    res.Value = l.IdConta;
    return res;
}

// Posts the debit as open. Unlike the receivables, a false answer is handed back and not raised,
// so the caller must test it; an unknown origin still raises.
bool LancarDebito(TConexao &conexao, const QString &origem, qint64 idOrigem, int idOperador, int idCaixa,
                  const QString &conta, int idPessoa, const QString &historico, const QString &codTipoPg,
                  const QDate &vencimento, Currency valor)
{
    TLancamento l(&conexao);
    l.IdOperador = idOperador;
    l.IdCaixa = idCaixa;
    l.CodContasCaixa = conta;
    l.Origem = origemDe(origem);
    l.IdOrigem = idOrigem;
    l.Tipo = TTipoConta::Debito;
    l.IdPessoa = idPessoa;
    l.Historico = historico;
    l.DtLancamento = Clock::now();
    l.CodTipoPg = codTipoPg;
    l.DtVencimento = vencimento;
    l.Valor = valor;
    return l.Lancar(TStatusConta::Aberta, false);
}

// Sem serves as the "not found" mark here, so an unknown origin raises before any posting is
// touched.
bool CancelarContas(TConexao &conexao, const QString &origem, qint64 idOrigem, int idOperador, int idCaixa)
{
    TTipoOrigem o = TTipoOrigem::Sem;
    for (TTipoOrigem t : {TTipoOrigem::DNF, TTipoOrigem::MOV, TTipoOrigem::VEN, TTipoOrigem::SER, TTipoOrigem::CON,
                          TTipoOrigem::OS})
        if (CodigoOrigem(t) == origem) o = t;
    if (o == TTipoOrigem::Sem) throw EParamError(QStringLiteral("Origem de contas desconhecida: %1").arg(origem));
    TOperadorCaixa operador;
    operador.IdOperador = idOperador;
    operador.IdCaixa = idCaixa;
    // The leading :: names the global function, not this namespace's function of the same name.
    return ::CancelarContas(conexao, o, false, idOrigem, operador);
}

}
