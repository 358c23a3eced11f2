/*
 * Controls one sale in memory, from adding items to finishing it with its movement, service
 * document, receivables and commissions. Changes to items and amounts end in a recalculation of
 * the sales plan for orders. Gravar, PreFinalizar and Finalizar run inside tudoOuNada, which
 * restores the controller and rolls back when a step fails; the Confirmando variants also mark,
 * commit and repeat the step. A CF-e sale is finished in two steps, PreFinalizar before the device
 * is asked and Finalizar after it answered; other kinds finish within PreFinalizar. All
 * controllers share the station data in g_estacao.
 */
#include "sale/Venda.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"
#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/ErroBanco.h"
#include "core/ErrorLog.h"
#include "core/ErrorReport.h"
#include "sale/CFeVendaBlo.h"
#include "sale/Calculo.h"
#include "sale/DadosCFeVendaSAT.h"
#include "sale/Comissao.h"
#include "sale/Fidelidade.h"
#include "sale/FinanceiroParcelamento.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/ServicoDocBlo.h"
#include "sale/VendaFinanceiroPonte.h"
#include "sale/SqlValues.h"
#include "sale/PessoaDto.h"
#include "sale/PlanoVendasDto.h"
#include "sale/VendaFormaPgtoBlo.h"
#include "sat/SatDto.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <map>

namespace {
const QString kSemVenda = QStringLiteral("Selecione uma venda.");
const QString kItemEmBranco = QStringLiteral("O items está em branco.");
const QString kItemNaoEncontrado = QStringLiteral("Item não encontrado na venda.");
const QString kSemOrigem = QStringLiteral("Nenhuma movimentação ou serviço criado.");
const QString kChaveTerceiros = QStringLiteral("codContaCaixaComissaoTerceiros");
const QString kSemContaTerceiros = QStringLiteral(
    "Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa Comissão Terceiros.");
const QString kChaveRT = QStringLiteral("codContasCaixaRT");
const QString kSemContaRT =
    QStringLiteral("Selecione um plano de contas do caixa em Manutenção >> Configurações livres >> Vendas >> Conta Caixa RT.");
// What a finishing reads of the settings, read ahead in one statement.
QList<QPair<QString, QString>> configFinalizacao()
{
    const QString geral = QStringLiteral("InfoGeral"), fidelidade = QStringLiteral("CartaoFidelidade");
    return {{geral, QStringLiteral("infCplNFe")},          {QStringLiteral("NFCe"), QStringLiteral("natOp")},
            {QStringLiteral("NFCe"), QStringLiteral("cfop")}, {geral, QStringLiteral("ObrigadoSPEDA")},
            {QStringLiteral("MYSQL"), QStringLiteral("IDSERV")}, {geral, QStringLiteral("codContasCaixaVenda")},
            {geral, QStringLiteral("codContasCaixaTaxaCartao")}, {geral, QStringLiteral("TipoComissao")},
            {geral, kChaveTerceiros},                        {geral, kChaveRT},
            {fidelidade, QStringLiteral("Ativado")},         {fidelidade, QStringLiteral("PontosPorValorPago")},
            {fidelidade, QStringLiteral("ValidadePontos")},   {QStringLiteral("NFe"), QStringLiteral("ModoFusoHorario")}};
}

// One record for the whole process, used by each TVenda; Clear does not touch it, so it outlives
// the single sale.
TVendaEstacao g_estacao;
}

TVenda::TVenda(TConexao *conector, TModoVenda pTipoVenda)
    : TipoVenda(pTipoVenda),
      fConector(conector),
      fVendaBlo(std::make_unique<TVendaBlo>(conector)),
      fMovimentacaoBlo(std::make_unique<TMovimentacaoBlo>(conector)),
      fServicoBlo(std::make_unique<TServicoBlo>(conector)),
      fSatDto(std::make_unique<TSATDto>()),
      fLstFormaPgto(std::make_shared<TListaFormaPgto>()),
      fGravacao(*conector)
{
    TVenda::Clear();
}

TVenda::~TVenda() = default;

// Borrowed from the business object and possibly nullptr, which is why methods call checkVenda
// before they dereference it.
TVendaDto *TVenda::GetDados() const
{
    return fVendaBlo ? fVendaBlo->Registro() : nullptr;
}

void TVenda::checkVenda() const
{
    if (!fVendaBlo || !fVendaBlo->Registro()) throw EPropertyError(kSemVenda);
}

// Returns the controller to a state without a sale. The pending undo goes first because it holds
// raw pointers to the items that clearing the sale gives up. The payment list is emptied in place,
// so whoever shares that list sees it emptied too.
void TVenda::Clear()
{
    fDesfazerPasso = nullptr;
    fGravacao.Esquecer();
    if (fVendaBlo) fVendaBlo->Clear();
    if (fMovimentacaoBlo) fMovimentacaoBlo->Clear();
    if (fServicoBlo) fServicoBlo->Clear();
    fIdMov = 0;
    fIdServ = 0;
    if (fSatDto) fSatDto->Clear();
    if (fLstFormaPgto) fLstFormaPgto->Clear();
    else fLstFormaPgto = std::make_shared<TListaFormaPgto>();
    fVTroco = Currency();
    bTaxaServico = false;
    fTipoComissao = TTipoComissao::Normal;
    fIdEntregador = 0;
    fImprimirPromissoria = false;
    AcrescimoMaior = false;
    DescontoMaior = false;
    EntradaMenor = false;
    PagamentoParcial = false;
    fRegistroAlterado = false;
}

// One line with both an amount and an IdPagamento is enough; a line with only one of them does not
// count.
bool TVenda::GetVFPe() const
{
    if (!fLstFormaPgto) return false;
    for (const auto &l : *fLstFormaPgto)
        if (!l->Valor.isZero() && !l->IdPagamento.isEmpty()) return true;
    return false;
}

// Follows each change to items or their shares. Orders work out entry, interest and instalment
// again because these depend on the total; other kinds of sale only note that something changed.
void TVenda::depoisDeAlterarItens()
{
    if (TipoVenda == TModoVenda::Pedidos) CalcularPlanoVenda(true);
    fRegistroAlterado = true;
}

TReturnInteger TVenda::AddItem(std::unique_ptr<TItemVendaDto> item)
{
    checkVenda();
    if (!item) throw EParamError(kItemEmBranco);
    TReturnInteger r;
    r.Clear();
    TVendaDto &v = *GetDados();
    // The new number is one above the highest in the sale, cancelled items included: items 1, 2
    // and 4 are followed by 5, and the gap at 3 stays. A number the caller set is overwritten.
    int maior = 0;
    for (const auto &i : v.Itens)
        if (i->IdItem > maior) maior = i->IdItem;
    item->IdItem = maior + 1;
    item->DtInclusao = Clock::today();
    r.Value = v.Itens.Add(std::move(item));
    r.HasError = false;
    depoisDeAlterarItens();
    return r;
}

// Removes the item and returns the index it had, which EditarItem uses to put the replacement in
// the same place. The item must belong to this sale.
int TVenda::DeletarItem(TItemVendaDto *item)
{
    checkVenda();
    if (!item) throw EParamError(kItemEmBranco);
    TVendaDto &v = *GetDados();
    const int index = v.Itens.IndexOf(item);
    if (index < 0) throw EParamError(kItemNaoEncontrado);
    // Only a sale that already has an id can have the item in the database, so only then is its
    // number kept for deletion.
    if (v.IdVenda > 0 && item->IdItem > 0) v.DeleteItems.append(item->IdItem);
    fDesfazerPasso = nullptr;   // it holds the items as they were
    v.Itens.Delete(index);
    depoisDeAlterarItens();
    return index;
}

// Replaces the item that has the same IdItem, at the same position. On a sale with an id,
// DeletarItem also notes that number in DeleteItems.
void TVenda::EditarItem(std::unique_ptr<TItemVendaDto> item)
{
    checkVenda();
    if (!item) throw EParamError(kItemEmBranco);
    TVendaDto &v = *GetDados();
    TItemVendaDto *antigo = v.Itens.Find(item->IdItem);
    if (!antigo) throw EParamError(kItemNaoEncontrado);
    const int index = DeletarItem(antigo);
    v.Itens.Insert(index, std::move(item));
    // Needed although DeletarItem already did it: that pass worked out the plan without the item.
    depoisDeAlterarItens();
}

// Found by IdItem, so a copy of the item may be passed. The sale's own item stays in the list,
// marked "S".
void TVenda::CancelItem(const TItemVendaDto *item)
{
    checkVenda();
    if (!item) throw EParamError(kItemEmBranco);
    TItemVendaDto *daVenda = GetDados()->Itens.Find(item->IdItem);
    if (!daVenda) throw EParamError(kItemNaoEncontrado);
    daVenda->Cancelado = QStringLiteral("S");
    depoisDeAlterarItens();
}

// True as soon as one active item is not of type "S". A sale with both kinds of item makes
// CriarServico true as well and gets both documents.
bool TVenda::CriarMovimentacao() const
{
    checkVenda();
    for (const auto &i : GetDados()->Itens)
        if (i->Ativo() && i->Tipo != QLatin1String("S")) return true;
    return false;
}

bool TVenda::CriarServico() const
{
    checkVenda();
    for (const auto &i : GetDados()->Itens)
        if (i->Ativo() && i->Tipo == QLatin1String("S")) return true;
    return false;
}

void TVenda::LimparItensDeletados()
{
    checkVenda();
    GetDados()->DeleteItems.clear();
}

// An id of 0 is accepted; GerarOBS then writes the customer's name, when there is one, into the
// remark.
void TVenda::SetCliente(int id)
{
    checkVenda();
    if (id < 0) throw EParamError(QStringLiteral("A ID do cliente deve ser maior ou igual a zero."));
    GetDados()->Cliente->SetIdpessoa(id);
    fRegistroAlterado = true;
}

void TVenda::SetVendedor(int id)
{
    checkVenda();
    if (id < 0) throw EParamError(QStringLiteral("A ID do vendedor deve ser maior ou igual a zero."));
    GetDados()->Vendedor->SetIdpessoa(id);
    fRegistroAlterado = true;
}

// Ignored without a service fee. The id decides who receives the commission of Mesa mode in
// lancarComissoes.
void TVenda::SetEntregador(int id)
{
    if (bTaxaServico) fIdEntregador = id;
}

// Spreads an amount, or a percentage, over the active items in proportion to their subtotals and
// stores each share in the field that alvo selects. Each share is rounded, and the difference to
// the whole goes to the item with the largest subtotal, the first one on a tie. With two decimals,
// 10.00 over three items of 10.00 gives 3.33 each, 9.99 together, and the first item ends with
// 3.34.
void TVenda::ratear(Alvo alvo, Currency valor, bool percentual, bool Zerar)
{
    TVendaDto &v = *GetDados();
    // Fee and interest shares are always in cents. Surcharge and discount use three decimals when
    // Zerar is set and two otherwise.
    const int d = (alvo == Alvo::Taxa || alvo == Alvo::Juros) ? 2 : (Zerar ? 3 : 2);
    const auto alvoDe = [alvo](TItemVendaDto &i) -> Currency & {
        switch (alvo) {
        case Alvo::Acrescimo: return i.VAcrRateio;
        case Alvo::Desconto: return i.VDesRateio;
        case Alvo::Taxa: return i.VTaxaRateio;
        case Alvo::Juros: break;
        }
        return i.VJuros;
    };
    // Surcharge and discount exclude each other: writing one share clears the other. Fee and
    // interest have no opposite, hence nullptr.
    const auto opostoDe = [alvo](TItemVendaDto &i) -> Currency * {
        if (alvo == Alvo::Acrescimo) return &i.VDesRateio;
        if (alvo == Alvo::Desconto) return &i.VAcrRateio;
        return nullptr;
    };
    // Clears the item's own surcharge and discount and its fee share. The rateio fields of
    // surcharge and discount are written separately by the walk.
    const auto zerar = [](TItemVendaDto &i) {
        i.VTaxaRateio = Currency();
        i.PAcrescimo = Currency();
        i.VAcrescimo = Currency();
        i.PDesconto = Currency();
        i.VDesconto = Currency();
    };

    // Summed before any item changes, so the shares below are measured against the same subtotals.
    Currency base;
    for (const auto &i : v.Itens)
        if (i->Ativo()) base += i->GetSubTotal(true);

    if (valor.isZero()) {
        // A zero amount never divides: it clears (when asked) and leaves every share at 0.
        for (const auto &i : v.Itens) {
            if (!i->Ativo()) continue;
            if (Zerar) zerar(*i);
            alvoDe(*i) = Currency();
            if (Currency *o = opostoDe(*i)) *o = Currency();
        }
        return;
    }
    // Guards the division and stops before any item was touched, so a refused call leaves the
    // earlier shares in place.
    if (base <= Currency()) throw EParamError(QStringLiteral("Não há itens ativos para ratear o valor."));

    // For a percentage the whole is rounded once on the base and each part on its own subtotal.
    // 10% on three items of 1.04 with two decimals gives a whole of 0.31 and parts of 0.10; the
    // 0.01 left over goes to the first item.
    const Currency montante = percentual ? TCalculo::Arredondamento(-d, TCalculo::PercentualDe(valor, base)) : valor;
    const Currency razao = percentual ? Currency() : montante / base;
    Currency escrito;
    TItemVendaDto *maior = nullptr;
    Currency maiorS;
    bool parou = false;
    for (const auto &ip : v.Itens) {
        TItemVendaDto &i = *ip;
        if (!i.Ativo()) continue;
        // Rounding up can use more than the amount. 0.06 over ten items of 1.00 gives 0.01 each;
        // after the seventh, 0.07 is written and the last three get 0. The closing correction
        // takes 0.01 back from the first item.
        if (!parou && escrito > montante) parou = true;
        if (parou) {
            // Items the walk did not reach keep no share from an earlier call.
            if (Zerar) zerar(i);
            alvoDe(i) = Currency();
            if (Currency *o = opostoDe(i)) *o = Currency();
            continue;
        }
        // Read before zerar changes the item, to match how base was summed; taken afterwards it
        // could differ from the part counted there.
        const Currency s = i.GetSubTotal(true);
        const Currency parte = percentual ? TCalculo::Arredondamento(-d, TCalculo::PercentualDe(valor, s))
                                          : TCalculo::Arredondamento(-d, TCalculo::Produto(razao, s));
        if (Zerar) zerar(i);
        alvoDe(i) = parte;
        if (Currency *o = opostoDe(i)) *o = Currency();
        if (!maior || s > maiorS) {
            maior = &i;
            maiorS = s;
        }
        escrito += parte;
    }
    // Makes the shares add up to the amount exactly; the correction may be negative.
    if (maior && escrito != montante) alvoDe(*maior) += montante - escrito;
}

// A zero amount without Zerar changes nothing; with Zerar it clears the surcharges and discounts
// of the active items.
void TVenda::SetValAcrescimo(Currency valor, bool Zerar)
{
    checkVenda();
    if (valor < Currency()) throw EParamError(QStringLiteral("O valor do Acréscimo deve ser maior ou igual a zero."));
    if (valor.isZero() && !Zerar) return;
    ratear(Alvo::Acrescimo, valor, false, Zerar);
    depoisDeAlterarItens();
}

void TVenda::SetValDesconto(Currency valor, bool Zerar)
{
    checkVenda();
    if (valor < Currency()) throw EParamError(QStringLiteral("O valor do Desconto deve ser maior ou igual a zero."));
    // A discount equal to the subtotal is still accepted; only a larger one is refused.
    if (valor > GetDados()->GetSubTotal(true))
        throw EParamError(QStringLiteral("O valor do desconto é maior que o valor da venda."));
    if (valor.isZero() && !Zerar) return;
    ratear(Alvo::Desconto, valor, false, Zerar);
    depoisDeAlterarItens();
}

void TVenda::RetirarDesconto(Currency valor)
{
    checkVenda();
    Currency liquido = valor;
    for (const auto &i : GetDados()->Itens)
        if (i->Ativo()) liquido += i->VAcrRateio - i->VDesRateio;
    // A zero amount clears both shares.
    if (liquido > Currency()) ratear(Alvo::Acrescimo, liquido, false, false);
    else ratear(Alvo::Desconto, -liquido, false, false);
    depoisDeAlterarItens();
}

// The percentage applies to each active item's subtotal and, as with amounts, zero without Zerar
// is no change.
void TVenda::SetPerAcrescimo(Currency valor, bool Zerar)
{
    checkVenda();
    if (valor < Currency())
        throw EParamError(QStringLiteral("A porcentagem do Acréscimo deve ser maior ou igual a zero."));
    if (valor.isZero() && !Zerar) return;
    ratear(Alvo::Acrescimo, valor, true, Zerar);
    depoisDeAlterarItens();
}

void TVenda::SetPerDesconto(Currency valor, bool Zerar)
{
    checkVenda();
    if (valor < Currency())
        throw EParamError(QStringLiteral("A porcentagem do Desconto deve ser maior ou igual a zero."));
    // The highest percentage accepted is 99.99, so a discount by percentage cannot reach the full
    // 100.
    if (valor > Currency::parse(QStringLiteral("99.99")))
        throw EParamError(QStringLiteral("A porcentagem desconto é maior que o valor da venda."));
    if (valor.isZero() && !Zerar) return;
    ratear(Alvo::Desconto, valor, true, Zerar);
    depoisDeAlterarItens();
}

// With a service fee, the fee itself is the sale's commission: apurarComissao then leaves it as
// set here instead of calculating one. A fee of 0 clears the items' fee shares.
void TVenda::SetComissaoTaxa(Currency valor)
{
    if (!bTaxaServico) return;
    checkVenda();
    // Checked before it is stored, so a refused fee never becomes the sale's commission.
    if (valor < Currency()) throw EParamError(QStringLiteral("O valor da taxa deve ser maior ou igual a zero."));
    TVendaDto &v = *GetDados();
    const Currency antes = v.Comissao;
    v.Comissao = valor;
    try {
        ratear(Alvo::Taxa, valor, false, false);
    } catch (...) {
        // A fee that cannot be spread is not the sale's commission either.
        v.Comissao = antes;
        throw;
    }
    depoisDeAlterarItens();
}

// Spreads the interest already held in VJuros over the items. It calls CalcularPlanoVenda directly
// and not depoisDeAlterarItens, so fRegistroAlterado keeps its value.
void TVenda::RatearJuros()
{
    checkVenda();
    const Currency juros = GetDados()->VJuros;
    if (juros < Currency()) throw EParamError(QStringLiteral("O valor do juros deve ser maior ou igual a zero."));
    ratear(Alvo::Juros, juros, false, false);
    if (TipoVenda == TModoVenda::Pedidos) CalcularPlanoVenda(true);
}

// Adds up the commission by mode. Normal and ParcelaUnica take the items' price-table and
// product-group parts, the plan's percentage and the seller's; Mesa takes the seller's percentage
// only; Item and Compartilhada take the items' seller commissions. In Normal mode a total of
// 200.00 with 1% for the plan and 3% for the seller gives 8.00 plus the items' parts. The sum is
// not rounded here.
void TVenda::CalcularComissao()
{
    checkVenda();
    TVendaDto &v = *GetDados();
    Currency c;
    const Currency total = v.GetTotal(false, false, false);
    if (fTipoComissao == TTipoComissao::Normal || fTipoComissao == TTipoComissao::ParcelaUnica) {
        for (const auto &i : v.Itens) c += i->GetVComissaoTabelaPreco() + i->GetVComissaoGrupoProdutos();
        if (v.PlanoVenda) c += total * v.PlanoVenda->Comissao / Currency(100);
    }
    if (fTipoComissao == TTipoComissao::Item || fTipoComissao == TTipoComissao::Compartilhada)
        for (const auto &i : v.Itens) c += i->GetVComissaoVendedor();
    if (fTipoComissao == TTipoComissao::Normal || fTipoComissao == TTipoComissao::Mesa ||
        fTipoComissao == TTipoComissao::ParcelaUnica) {
        if (v.Vendedor) c += total * v.Vendedor->Comissaovenda / Currency(100);
    }
    v.Comissao = c;
}

// Takes over the plan's terms and discards entry, instalment and interest of the plan before it.
// The plan object is shared, not copied.
void TVenda::SetPlanoVenda(std::shared_ptr<TPlanoVendasDto> plano)
{
    checkVenda();
    if (!plano) throw EParamError(QStringLiteral("Informe o plano de vendas"));
    TVendaDto &v = *GetDados();
    v.PlanoVenda = std::move(plano);
    v.VEntrada = Currency();
    v.VParcela = Currency();
    v.QtdeParcelas = v.PlanoVenda->GetQtdeParcelas();
    v.PJuros = v.PlanoVenda->Juros;
    v.VJuros = Currency();
    v.Intervalo = v.PlanoVenda->Intervalo;
    v.Entrada = v.PlanoVenda->EntradaMin > Currency() ? QStringLiteral("S") : QStringLiteral("N");
    if (TipoVenda == TModoVenda::Pedidos && !fLstFormaPgto) fLstFormaPgto = std::make_shared<TListaFormaPgto>();
    DescontoMaior = false;
    AcrescimoMaior = false;
    // Reset before the calculation: while it is set, CalcularPlanoVenda would keep the entry at
    // the 0 just stored instead of taking the plan's minimum.
    EntradaMenor = false;
    CalcularPlanoVenda(true);
    fRegistroAlterado = true;
}

// Stores the entry in cents. CalcularPlanoVenda gets false so that the amount given here is kept
// and only interest and instalment follow it; with no instalments that method works out the entry
// again all the same.
void TVenda::SetEntrada(Currency valor)
{
    checkVenda();
    TVendaDto &v = *GetDados();
    v.VEntrada = TCalculo::Arredondamento(-2, valor);
    v.Entrada = valor.isZero() ? QStringLiteral("N") : QStringLiteral("S");
    if (TipoVenda == TModoVenda::Pedidos) CalcularPlanoVenda(false);
}

// Derives entry, interest and instalment from the current total. Without a plan, or with one whose
// id is below 1, the sale's values stay as they are.
void TVenda::CalcularPlanoVenda(bool RecalcularEntrada)
{
    checkVenda();
    TVendaDto &v = *GetDados();
    if (!v.PlanoVenda || v.PlanoVenda->IdPlanoVenda < 1) return;
    // Without instalments the sale is paid as an entry, so the entry is switched on and worked out
    // even when the caller asked to keep it.
    if (v.QtdeParcelas == 0) {
        v.Entrada = QStringLiteral("S");
        RecalcularEntrada = true;
    }
    const Currency total = v.GetTotal(true, false, false);
    if (v.Entrada == QLatin1String("S") && RecalcularEntrada) {
        // With EntradaMenor set, a lower entry is kept, unless the total has since fallen below
        // it. Otherwise the plan's minimum percentage applies: 20% of 150.00 is 30.00.
        if (!EntradaMenor || v.VEntrada > total)
            v.VEntrada = TCalculo::Arredondamento(-2, TCalculo::PercentualDe(v.PlanoVenda->EntradaMin, total));
    }
    TCalcularParcelamento parcelamento;
    parcelamento.ComEntrada = v.Entrada == QLatin1String("S");
    parcelamento.Quantidade = int(v.QtdeParcelas);
    parcelamento.PerJuros = v.PJuros;
    parcelamento.Capital = total;
    parcelamento.Entrada = v.VEntrada;
    parcelamento.CalcularComJurosComposto();
    // The interest becomes money charged: whole cents only.
    v.VJuros = TCalculo::Arredondamento(-2, parcelamento.ValJuros);
    // Left unrounded: 100.00 without an entry in 3 instalments gives 33.3333. For orders,
    // recebimento passes the whole amount along as well, so the thirds need not add up.
    if (v.QtdeParcelas > 0) v.VParcela = (v.GetTotal(true, true, false) - v.VEntrada) / Currency((long long)v.QtdeParcelas);
    if (v.PRT > Currency()) v.VRT = v.GetTotal(false, false, false) * v.PRT / Currency(100);
}

// Builds an order's payment lines from its plan, at most one for the entry and one for the
// instalments. The new list replaces the old one only at the end, so an unknown payment code
// leaves the old list in place.
void TVenda::GerarLstFormaPgto()
{
    checkVenda();
    TVendaDto &v = *GetDados();
    auto nova = std::make_shared<TListaFormaPgto>();
    const auto tipos = TFormaPgtoBlo(fConector).GetListaFormaPgto();
    const auto tipoDoPlano = [&](const QString &codigo) {
        TFormaPgtoDto *t = tipos->Find(codigo);
        if (!t)
            throw EParamError(QStringLiteral("Forma de pagamento %1 do plano de vendas não cadastrada.").arg(codigo));
        return t;
    };
    const QString codEnt = v.PlanoVenda ? v.PlanoVenda->CodTipoPgEnt : QString();
    const QString codPar = v.PlanoVenda ? v.PlanoVenda->CodTipoPgPar : QString();
    // Freight is collected with the entry, so freight alone is enough to create this line.
    if (v.VEntrada > Currency() || v.Frete > Currency()) {
        std::shared_ptr<TFormaPgtoDto> e = tipoDoPlano(codEnt)->Clone();
        e->Tipo = TTipoFormaPgto::Entrada;
        e->Valor = v.VEntrada + v.Frete;
        // A line that holds only freight takes no part in the commission.
        e->RatearComissao = v.VEntrada > Currency();
        nova->Add(std::move(e));
    }
    if (v.VParcela > Currency()) {
        std::shared_ptr<TFormaPgtoDto> p = tipoDoPlano(codPar)->Clone();
        p->Tipo = TTipoFormaPgto::Parcela;
        // The amount of one instalment, not their sum; the number of instalments goes beside it.
        p->Valor = v.VParcela;
        p->QtdeParcelas = int(v.QtdeParcelas);
        p->SetVencimento(Clock::today());
        nova->Add(std::move(p));
    }
    fLstFormaPgto = std::move(nova);
}

// Checks the payment lines against the total, takes the change off one of them and keeps the list.
// The refusals come before any line is altered. The lines are shared with the caller, who
// therefore sees the reduced amount.
void TVenda::SetPagamento(std::shared_ptr<TListaFormaPgto> lst)
{
    checkVenda();
    const Currency total = GetDados()->GetTotal(true, true, true);
    // Zeroed before the checks, so a refused payment leaves no change from an earlier one.
    fVTroco = Currency();
    if (!lst) throw EParamError(QStringLiteral("Forma de pagamento em branco"));
    Currency pago, entrada;
    for (const auto &l : *lst) {
        pago += l->Valor;
        if (l->Tipo == TTipoFormaPgto::Entrada || l->Tipo == TTipoFormaPgto::Credito) entrada += l->Valor;
    }
    // Being short by 0.01 is tolerated; 0.02 is refused unless the payment is partial.
    if (!PagamentoParcial && total - pago > Currency::parse(QStringLiteral("0.01")))
        throw EParamError(QStringLiteral("A soma das formas de pagamento é MENOR que o valor total da venda."));
    Currency troco;
    if (pago > total) {
        troco = pago - total;
        // Change can only come out of entry and credit lines taken together: with a total of
        // 90.00, an entry of 5.00 and instalments of 95.00, the change of 10.00 is refused.
        if (entrada < troco)
            throw EPropertyError(
                QStringLiteral("O valor do troco é maior que o valor da entrada, por favor reduza o valor do parcelamento."));
    }
    TFormaPgtoDto *linhaTroco = nullptr;
    if (troco > Currency()) {
        // The first line at least as large as the change takes all of it. For a total of 90.00
        // paid with one line of 100.00, that line becomes 90.00 with ValTroco 10.00.
        for (const auto &l : *lst)
            if (l->Valor >= troco) {
                linhaTroco = l.get();
                break;
            }
        // Spread over several lines the change would be taken off nothing and posted as paid.
        if (!linhaTroco)
            throw EParamError(
                QStringLiteral("Não foi possível descontar o troco de uma só forma de pagamento; ajuste os valores."));
    }
    // Lines may carry change from an earlier call, so all are reset before one is set.
    for (const auto &l : *lst) l->ValTroco = Currency();
    if (linhaTroco) {
        linhaTroco->Valor -= troco;
        linhaTroco->ValTroco = troco;
    }
    fVTroco = troco;
    fLstFormaPgto = std::move(lst);
}

void TVenda::SetEstacao(const TVendaEstacao &estacao)
{
    g_estacao = estacao;
    // The movements of a sale record the same operator.
    TMovimentacaoBlo::SetOperadorLogado(estacao.IdOperador);
}

TVendaEstacao TVenda::Estacao()
{
    return g_estacao;
}

// Saves the sale without finishing it. The commission is worked out first so that it is stored
// with the sale. A parameter error is thrown on to the caller, not turned into a result.
TReturnBoolean TVenda::Gravar()
{
    return tudoOuNada(
        [&] {
            CalcularComissao();
            TReturnBoolean r = fVendaBlo->Gravar();
            if (r.HasError) return r;
            // Follows a successful save only, so the next save no longer treats the sale as new.
            fVendaBlo->SetNewVenda(false);
            fRegistroAlterado = false;
            r.HasError = false;
            r.Value = true;
            return r;
        },
        false);
}

// Loads a saved sale into the cleared controller and returns false when there is none. The CF-e
// data is read along with it, so CFeEmitido also answers for a reopened sale.
bool TVenda::SelectVenda(qint64 id, bool Arredondar)
{
    Clear();
    const TVendaDto *d = fVendaBlo->SelectVenda(id, Arredondar);
    if (!d || d->IdVenda <= 0) return false;
    TCFeVendaBlo(fConector).Ler(d->IdVenda, *fSatDto);
    return true;
}

// Number and key must both be present; one alone is not taken as issued.
bool TVenda::CFeEmitido() const { return fSatDto && fSatDto->NumCFe > 0 && !fSatDto->Chave.isEmpty(); }

namespace {
// A step that raises on failure, as a result record.
TReturnBoolean comoResultado(const std::function<void()> &passo)
{
    TReturnBoolean r;
    // Clear leaves the result as a failure, which the early returns in this class rely on; only a
    // step that ran to its end turns it into success.
    r.Clear();
    try {
        passo();
        r.HasError = false;
        r.Value = true;
    } catch (const EMavoError &e) {
        r.Mensage = e.message();
    } catch (const std::exception &e) {
        r.Mensage = QString::fromUtf8(e.what());
    }
    return r;
}
}

TReturnBoolean TVenda::GravarCFeEmitido()
{
    return comoResultado([this] {
        checkVenda();
        TCFeVendaBlo(fConector).Gravar(GetDados()->IdVenda, *fSatDto);
    });
}

// The held number and key are dropped even when the database update failed, and the result reports
// only that update. exigirSemCFe still looks up the stored record.
TReturnBoolean TVenda::CancelarCFeEmitido()
{
    const TReturnBoolean r = comoResultado([this] {
        checkVenda();
        TCFeVendaBlo(fConector).Cancelar(GetDados()->IdVenda);
    });
    // Cancelled on the device: this sale must never be finished with it.
    fSatDto->NumCFe = 0;
    fSatDto->Chave.clear();
    return r;
}

// Translates the stored state letter. For 'E' and 'X' the CF-e data is loaded as well, so the
// caller can go on with the number and key. A sale without an id has no state and costs no query.
TVenda::TSituacaoCFe TVenda::SituacaoCFe()
{
    const qint64 id = GetDados() ? GetDados()->IdVenda : 0;
    if (id <= 0) return TSituacaoCFe::Nenhum;
    TCFeVendaBlo blo(fConector);
    switch (blo.Situacao(id).unicode()) {
    case 'P': return TSituacaoCFe::Pendente;
    case 'E': blo.Ler(id, *fSatDto); return TSituacaoCFe::Emitido;
    case 'X': blo.Ler(id, *fSatDto); return TSituacaoCFe::Cancelando;
    case 'C': return TSituacaoCFe::Cancelado;
    default: return TSituacaoCFe::Nenhum;
    }
}

TReturnBoolean TVenda::DescartarCFePendente()
{
    return comoResultado([this] {
        checkVenda();
        TCFeVendaBlo(fConector).DescartarPendente(GetDados()->IdVenda);
    });
}

TReturnBoolean TVenda::PedirCancelamentoCFe()
{
    return comoResultado([this] {
        checkVenda();
        TCFeVendaBlo(fConector).PedirCancelamento(GetDados()->IdVenda);
    });
}

TReturnBoolean TVenda::DesistirCancelamentoCFe()
{
    return comoResultado([this] {
        checkVenda();
        TCFeVendaBlo(fConector).DesistirCancelamento(GetDados()->IdVenda);
    });
}

// Refuses to finish a sale that already has a CF-e. The data held in memory is asked first, then
// the stored record, then the state; 'P' also refuses, since the device may have issued the
// document without the reply arriving.
TReturnBoolean TVenda::exigirSemCFe() const
{
    TReturnBoolean r;
    r.HasError = false;
    r.Value = true;
    const TVendaDto &v = *GetDados();
    QString chave = CFeEmitido() ? fSatDto->Chave : QString();
    // Read into a local object so that the check does not alter fSatDto.
    TSATDto gravado;
    if (chave.isEmpty() && v.IdVenda > 0 && TCFeVendaBlo(fConector).Ler(v.IdVenda, gravado)) chave = gravado.Chave;
    if (chave.isEmpty() && v.IdVenda > 0 && TCFeVendaBlo(fConector).Situacao(v.IdVenda) == QLatin1Char('P')) {
        r.Clear();
        r.Mensage = QStringLiteral("O CF-e desta venda pode já ter sido emitido. Finalize (F6) ou cancele (F8) a venda.");
        return r;
    }
    if (chave.isEmpty()) return r;
    r.Clear();
    r.Mensage = QStringLiteral("A venda já possui documento fiscal emitido (chave %1). Cancele-o antes de finalizar a venda novamente.")
                    .arg(chave);
    return r;
}

// Overwrites the sale's entry and instalment with what the payment lines hold, credit counting as
// entry. The returned sum covers the lines of each type, so it can exceed the two together.
Currency TVenda::apurarPagamentos()
{
    TVendaDto &v = *GetDados();
    Currency entrada, parcela, pago;
    if (fLstFormaPgto)
        for (const auto &l : *fLstFormaPgto) {
            pago += l->Valor;
            if (l->Tipo == TTipoFormaPgto::Entrada || l->Tipo == TTipoFormaPgto::Credito) entrada += l->Valor;
            if (l->Tipo == TTipoFormaPgto::Parcela) parcela += l->Valor;
        }
    v.VEntrada = entrada;
    v.VParcela = parcela;
    return pago;
}

// A service fee stays as SetComissaoTaxa stored it. Only Normal and ParcelaUnica put the
// commission on the payment lines; the other modes post theirs through lancarComissoes at the end
// of finalizar.
void TVenda::apurarComissao()
{
    if (!bTaxaServico) CalcularComissao();
    if (fTipoComissao == TTipoComissao::Normal || fTipoComissao == TTipoComissao::ParcelaUnica) RatearComissaoPagamentos();
}

bool TVenda::NewVenda()
{
    Clear();
    // Clear only emptied the list it had; a new object separates this sale from anyone still
    // holding that one.
    fLstFormaPgto = std::make_shared<TListaFormaPgto>();
    return true;
}

// Adds cash desk, operator, seller and a customer known by name only to the remark, separated by
// carriage returns. The seller line appears only for an id above 0.
void TVenda::GerarOBS()
{
    checkVenda();
    TVendaDto &v = *GetDados();
    QStringList l;
    l << QStringLiteral("Caixa: %1").arg(g_estacao.IdCaixa);
    l << QStringLiteral("Operador: %1 %2").arg(g_estacao.IdOperador, g_estacao.NomeOperador);
    if (v.Vendedor && v.Vendedor->Idpessoa() > 0)
        l << QStringLiteral("Vendedor: %1 %2").arg(v.Vendedor->Idpessoa()).arg(v.Vendedor->Razaosocial);
    if (v.Cliente && v.Cliente->Idpessoa() == 0 && !v.Cliente->Razaosocial.trimmed().isEmpty())
        l << QStringLiteral("Cliente: %1").arg(v.Cliente->Razaosocial);
    // A later pass or a reopened sale (its Obs read back, through the window's remark field) already
    // carries the note.
    static const QRegularExpression nota(QStringLiteral("(^|\\s)Caixa: \\d+\\s+Operador: "));
    // The carriage return between the two parts counts as white space, so the pattern finds a note
    // written below. Without this test each pass would append another one.
    if (v.Obs.contains(nota)) return;
    v.Obs += QLatin1Char(' ') + l.join(QLatin1Char('\r'));
}

// Turns an exception into a failed result, so the caller has one way to learn of both a shortage
// and a failed query.
TReturnBoolean TVenda::VerificarEstoque()
{
    try {
        return verificarEstoque();
    } catch (const EMavoError &e) {
        TReturnBoolean r;
        r.Clear();
        r.Mensage = e.message();
        return r;
    } catch (const std::exception &e) {
        TReturnBoolean r;
        r.Clear();
        r.Mensage = QString::fromUtf8(e.what());
        return r;
    }
}

// Compares the quantities sold with the stock and stops at the first product that falls short.
// With the blocking setting off it succeeds without reading any stock.
TReturnBoolean TVenda::verificarEstoque()
{
    using namespace SqlValues;
    checkVenda();
    TReturnBoolean r;
    r.Clear();
    if (!ConfigBool(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("BloquearEstoqueNegativo"), true, *fConector),
                    true)) {
        r.HasError = false;
        r.Value = true;
        return r;
    }
    const bool producaoPropria =
        ConfigTexto(GetConfig(QStringLiteral("Estoque"), QStringLiteral("CALCULAR_PRODUCAO_PROPRIA"), QStringLiteral("N"),
                              *fConector)) == QLatin1String("S");

    struct Junto { qint64 idProduto; int idItem; int idEstoque; Currency qtde; };
    std::vector<Junto> juntos;
    for (const auto &i : GetDados()->Itens) {
        if (!i->Ativo()) continue;
        // Lines of the same product are added up first: two lines of 3 against a stock of 5 would
        // each pass alone but fail as 6. Item number and stock id are those of the first line.
        auto it = std::find_if(juntos.begin(), juntos.end(), [&](const Junto &j) { return j.idProduto == i->IdProduto; });
        if (it == juntos.end()) juntos.push_back({i->IdProduto, i->IdItem, i->IdEstoque, i->Qtde});
        else it->qtde += i->Qtde;
    }

    struct Linha { QString nome, tipo; Currency estoque; };
    std::map<qint64, Linha> linhas;
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    // The map keeps the first row read for a product; later rows of the same product do not
    // replace it. A product without a stock row reads as 0 through money.
    const auto lerLinhas = [&] {
        while (q.next())
            linhas.emplace(int64(q, "idProduto"), Linha{text(q, "nome"), text(q, "tpManufatura"), money(q, "estoque")});
    };
    if (!g_estacao.EstoqueMultiplo) {
        // Without an active product there is nothing to look up (an empty IN list is no statement).
        if (!juntos.empty()) {
            // One named mark per product, :p0, :p1 and so on, so a single query covers the sale
            // and the ids are still bound.
            QStringList marcas;
            for (size_t i = 0; i < juntos.size(); ++i) marcas << QStringLiteral(":p%1").arg(i);
            prepare(q, QStringLiteral("SELECT\n  p.idProduto,\n  p.nome,\n  p.tpManufatura,\n  e.estoque\n"
                                      "FROM produtos AS p\n"
                                      "  LEFT JOIN produtos_estoque AS e ON (e.idProduto = p.idProduto)\n"
                                      "WHERE p.idProduto IN (") + marcas.join(QStringLiteral(", ")) + QStringLiteral(")"));
            for (size_t i = 0; i < juntos.size(); ++i) q.bindValue(marcas[int(i)], QVariant(juntos[i].idProduto));
            exec(q);
            lerLinhas();
        }
    }
    for (const Junto &j : juntos) {
        // With several stocks each product is asked for on its own, since the stock id can differ
        // from line to line. The quantity comes from the movements with stMov "E", entries minus
        // exits, less what itens_composicao used.
        if (g_estacao.EstoqueMultiplo) {
            prepare(q, QStringLiteral(
                "SELECT\n  p.idProduto,\n  p.nome,\n  p.tpManufatura,\n  (\n"
                "    IF((SELECT COALESCE((SELECT `valor` FROM `configuracoes` WHERE `grupo` = \"ESTOQUE\" AND `chave` = "
                "\"CALCULAR_PRODUCAO_PROPRIA\"), \"N\")) = \"N\" and p.`tpManufatura` <> \"T\"\n     ,0\n     ,(\n"
                "        SELECT COALESCE(SUM(IF(m.modoMov = \"E\", +i.qtde, -i.qtde)), 0)\n        FROM itens AS i\n"
                "         JOIN movimentacao AS m ON (m.idMovimentacao = i.idMovimentacao AND stMov = \"E\")\n"
                "         LEFT JOIN cfops AS c ON(c.codCfop = i.codCfop)\n        WHERE\n"
                "          i.idProduto     = p.idProduto\n          AND i.idEstoque = :idEstoque\n"
                "          AND i.cancelado = \"N\"\n"
                "          AND (c.estoque = 0 OR i.codCfop IS NULL OR i.codCfop = \"\")\n      )\n      -\n      (\n"
                "        SELECT COALESCE(SUM(qtde), 0)\n        FROM itens_composicao\n        WHERE\n"
                "          idProduto     = p.idProduto\n          AND idEstoque = :idEstoque\n      )\n    )\n"
                "  ) AS Estoque\nFROM produtos AS p\n  WHERE p.idProduto = :idProduto"));
            q.bindValue(QStringLiteral(":idEstoque"), j.idEstoque);
            q.bindValue(QStringLiteral(":idProduto"), QVariant(j.idProduto));
            exec(q);
            // Drops the previous product's row, so the lookup below can only meet the current one.
            linhas.clear();
            lerLinhas();
        }
        const auto it = linhas.find(j.idProduto);
        // A product the query did not return is passed over, not reported as short.
        if (it == linhas.end()) continue;
        const Linha &l = it->second;
        // Type "T" is always checked and type "P" only when own production is calculated; other
        // types never block the sale.
        const bool verificar = l.tipo == QLatin1String("T") || (l.tipo == QLatin1String("P") && producaoPropria);
        // Selling exactly what is in stock is allowed. A stock of 5 against 6 sold reports a
        // shortfall of 1.
        if (verificar && l.estoque < j.qtde) {
            QString dif = (l.estoque - j.qtde).abs().toPlainString();
            dif.replace(QLatin1Char('.'), QLatin1Char(','));
            // Name and shortfall go in with one arg call, so a percent sign followed by a digit in
            // the product's name is not taken for a mark.
            r.Mensage = QStringLiteral("A venda ultrapassou o estoque do item %1 produto [%2] %3 em %4")
                            .arg(j.idItem).arg(j.idProduto).arg(l.nome, dif);
            return r;
        }
    }
    r.HasError = false;
    r.Value = true;
    return r;
}

// Cancels the sale and those of its documents that have an id, each together with its accounts. No
// commit happens here; it is left to the caller. After a failure everything is rolled back and the
// error is raised again as EMavoError; only success clears the controller.
void TVenda::CancelarVenda()
{
    checkVenda();
    TVendaDto &v = *GetDados();
    // Both ids are read before anything is cancelled, and they decide which parts are cancelled at
    // all.
    const qint64 idMov = fMovimentacaoBlo->Registro().IdMovimentacao;
    const int idServ = fServicoBlo->Registro()->IdServico;
    bool okOperador = false;
    // An operator code that is not a number counts as 0.
    const int idOperador = g_estacao.IdOperador.toInt(&okOperador);
    const auto cancelarContas = [&](const QString &origem, qint64 id) {
        if (!VendaFinanceiro::CancelarContas(*fConector, origem, id, okOperador ? idOperador : 0, g_estacao.IdCaixa))
            throw EMavoError(QStringLiteral("Não foi possível cancelar as contas da venda (%1 %2).").arg(origem).arg(id));
    };
    try {
        if (v.IdVenda > 0) fVendaBlo->Cancelar();
        if (idMov > 0) {
            fMovimentacaoBlo->Cancelar();
            cancelarContas(QStringLiteral("MOV"), idMov);
        }
        if (idServ > 0) {
            fServicoBlo->Cancelar();
            cancelarContas(QStringLiteral("SER"), idServ);
        }
    } catch (const EMavoError &e) {
        // Nothing of a failed cancel stays; the sale stays in the window.
        fConector->Rollback();
        throw EMavoError(e.message());
    } catch (const std::exception &e) {
        fConector->Rollback();
        throw EMavoError(QString::fromUtf8(e.what()));
    }
    Clear();
}

// Spreads the commission over the payment lines that take part, in proportion to their amounts,
// and gives the rounding difference to the largest. A commission of 1.00 over lines of 100.00 and
// 200.00 has a ratio of 0.0033: 0.33 and 0.66, with the 0.01 left going to the second, 0.67.
void TVenda::RatearComissaoPagamentos()
{
    checkVenda();
    TVendaDto &v = *GetDados();
    // Commission becomes money owed: whole cents, before it is spread.
    v.Comissao = TCalculo::Arredondamento(-2, v.Comissao);
    const Currency c = v.Comissao;
    if (c <= Currency() || !fLstFormaPgto) return;
    // The first line that qualifies takes the whole commission and the rest are not touched. When
    // none qualifies, the sum below is not above 0 and the method ends there.
    if (fTipoComissao == TTipoComissao::ParcelaUnica) {
        for (const auto &l : *fLstFormaPgto)
            if (l->Valor > Currency() && l->RatearComissao) {
                l->Comissao = c;
                return;
            }
    }
    Currency soma;
    for (const auto &l : *fLstFormaPgto)
        if (l->RatearComissao) soma += l->Valor;
    if (soma <= Currency()) return;   // no line to take it
    const Currency r = c / soma;
    Currency dado;
    TFormaPgtoDto *maior = nullptr;
    bool parou = false;
    for (const auto &l : *fLstFormaPgto) {
        if (!l->RatearComissao) continue;
        // Rounding up may give out more than the commission; the walk then stops and the
        // difference is taken back from the largest line.
        if (!parou && c < dado) parou = true;
        if (parou) {
            // Lines the walk did not reach keep no share from an earlier call.
            l->Comissao = Currency();
            continue;
        }
        const Currency parte = TCalculo::Arredondamento(-2, TCalculo::Produto(r, l->Valor));
        l->Comissao = parte;
        dado += parte;
        if (!maior || l->Valor > maior->Valor) maior = l.get();
    }
    if (maior && dado != c) maior->Comissao += c - dado;
}

// Moves the accounts already posted as partial payments from the open sale to the document that
// now stands for it. The amounts are not touched, only the origin and, for a mobile sale with a
// customer, the person.
TReturnBoolean TVenda::VincularPgtoAntecipado(const QString &tpOrigem, qint64 idOrigem)
{
    checkVenda();
    TVendaDto &v = *GetDados();
    TReturnBoolean r;
    r.Clear();
    // Nothing to move is a success; it also keeps the statement below from having an empty IN
    // list.
    if (v.LstPgtoParcial.Count() == 0) {
        r.HasError = false;
        r.Value = true;
        return r;
    }
    QStringList marcas;
    for (int i = 0; i < v.LstPgtoParcial.Count(); ++i) marcas << QStringLiteral(":c%1").arg(i);
    const bool comPessoa = TipoVenda == TModoVenda::Mobile && v.Cliente && v.Cliente->Idpessoa() > 0;
    QSqlQuery q(fConector->database());
    SqlValues::prepare(q, QStringLiteral("UPDATE contas\nSET\n  tpOrigem = :tpOrigem\n  ,idOrigem = :idOrigem\n") +
                              (comPessoa ? QStringLiteral("  ,idPessoa = :idPessoa\n") : QString()) +
                              QStringLiteral("WHERE\n  idConta IN (") + marcas.join(QStringLiteral(", ")) +
                              QStringLiteral(")"));
    q.bindValue(QStringLiteral(":tpOrigem"), tpOrigem);
    q.bindValue(QStringLiteral(":idOrigem"), QVariant(idOrigem));
    if (comPessoa) q.bindValue(QStringLiteral(":idPessoa"), v.Cliente->Idpessoa());
    for (int i = 0; i < v.LstPgtoParcial.Count(); ++i)
        q.bindValue(marcas[i], QVariant(v.LstPgtoParcial.GetObject(i)->IdConta));
    SqlValues::exec(q);
    r.HasError = false;
    r.Value = true;
    return r;
}

// Posts the payment lines as accounts of the given origin. The returned id is what finalizar
// passes on to the commissions. Without a payment list an empty static one stands in, since a
// reference is required.
TReturnInt64 TVenda::LancarContasReceber(const QString &tpOrigem, qint64 idOrigem)
{
    checkVenda();
    static const TListaFormaPgto vazia;
    return VendaFinanceiro::LancarContasReceber(*fConector, recebimento(tpOrigem, idOrigem), fLstFormaPgto ? *fLstFormaPgto : vazia);
}

// Gathers what the receivables need from the sale, the station and the settings.
// ConferirRecebimento in the check before a CF-e gets the same record, so check and posting judge
// the same data.
VendaFinanceiro::TRecebimento TVenda::recebimento(const QString &tpOrigem, qint64 idOrigem) const
{
    const TVendaDto &v = *GetDados();
    VendaFinanceiro::TRecebimento r;
    r.Origem = tpOrigem;
    r.IdOrigem = idOrigem;
    r.IdOperador = g_estacao.IdOperador.toInt();
    r.IdCaixa = g_estacao.IdCaixa;
    r.IdVendedor = v.Vendedor ? v.Vendedor->Idpessoa() : 0;
    r.IdPessoa = v.Cliente ? v.Cliente->Idpessoa() : 0;
    r.DiaVencimento = v.Cliente ? v.Cliente->Diavencimento : 0;
    r.CodContasCaixa = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("codContasCaixaVenda"), QString(), *fConector));
    r.CodContasCaixaTaxa =
        ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), QStringLiteral("codContasCaixaTaxaCartao"), QString(), *fConector));
    Currency pago;
    if (fLstFormaPgto)
        for (const auto &l : *fLstFormaPgto) pago += l->Valor;
    // The text speaks of a partial payment only while a balance is left; once the lines cover the
    // total it reads as an ordinary sale.
    r.Historico = (PagamentoParcial && v.GetTotal(true, true, true) > pago ? QStringLiteral("Pgto Parcial Venda ")
                                                                           : QStringLiteral("Venda ")) +
                  QString::number(v.IdVenda);
    if (v.Vale > 0) r.Historico += QStringLiteral(" Vale: ") + QString::number(v.Vale);
    r.VendaBalcao = TipoVenda == TModoVenda::VendaBalcao;
    r.Pedido = TipoVenda == TModoVenda::Pedidos;
    // For an order the plan decides whether the entry is settled at once; otherwise the station's
    // setting does.
    r.BaixarNaHora = r.Pedido ? (v.PlanoVenda && v.PlanoVenda->BaixarEntrada == QLatin1String("S"))
                              : g_estacao.BaixaAutomatica;
    // The exact amount to split. For 100.00 in three it is 100.00, where three times the
    // instalment of 33.3333 would come to 99.9999.
    if (r.Pedido && v.VParcela > Currency()) r.ValorParcelado = v.GetTotal(true, true, false) - v.VEntrada;
    r.ParcelaUnica = fTipoComissao == TTipoComissao::ParcelaUnica;
    if (v.PlanoVenda) r.Intervalos = v.PlanoVenda->GetIntervalo();
    return r;
}

// Takes a snapshot and returns a function that puts it back. Items are kept as raw pointers, so
// the function must be dropped before an item is deleted; DeletarItem and Clear do that. fSatDto
// is not part of it, and Finalizar still reads it for the log after an undo. A new step that
// changes another field has to add it here.
std::function<void()> TVenda::estadoAtual()
{
    TVendaDto &v = *GetDados();
    // Everything a step may change, to be given back.
    struct ItemAntes { TItemVendaDto *item; int idItem; qint64 idVenda; Currency juros; };
    struct LinhaAntes { std::shared_ptr<TFormaPgtoDto> linha; Currency comissao; };
    struct Estado {
        std::vector<ItemAntes> itens;
        std::shared_ptr<TListaFormaPgto> lista;
        std::vector<LinhaAntes> linhas;
        qint64 idVenda = 0;
        QDate dt;
        QTime hr;
        Currency comissao, entrada, parcela;
        bool novo = true, parcial = false, alterado = false;
        qint64 idMov = 0;
        int idServ = 0;
        std::unique_ptr<TMovimentacao> movimento;
        std::unique_ptr<TServico> servico;
    };
    // Shared because std::function must be copyable, while Estado owns unique pointers and cannot
    // be copied.
    auto e = std::make_shared<Estado>();
    for (const auto &i : v.Itens) e->itens.push_back({i.get(), i->IdItem, i->IdVenda, i->VJuros});
    e->lista = fLstFormaPgto;
    if (fLstFormaPgto)
        for (const auto &l : *fLstFormaPgto) e->linhas.push_back({l, l->Comissao});
    e->idVenda = v.IdVenda;
    e->dt = v.DtVenda;
    e->hr = v.HrVenda;
    e->comissao = v.Comissao;
    e->entrada = v.VEntrada;
    e->parcela = v.VParcela;
    e->novo = fVendaBlo->NewVenda();
    e->parcial = PagamentoParcial;
    e->alterado = fRegistroAlterado;
    e->idMov = fIdMov;
    e->idServ = fIdServ;
    e->movimento = fMovimentacaoBlo->Registro().Clone();
    e->servico = fServicoBlo->Registro()->Clone();
    return [this, e] {
        TVendaDto &v = *GetDados();
        for (const ItemAntes &a : e->itens) {
            a.item->IdItem = a.idItem;
            a.item->IdVenda = a.idVenda;
            a.item->VJuros = a.juros;
        }
        fLstFormaPgto = e->lista;
        for (const LinhaAntes &l : e->linhas) l.linha->Comissao = l.comissao;
        v.IdVenda = e->idVenda;
        v.DtVenda = e->dt;
        v.HrVenda = e->hr;
        v.Comissao = e->comissao;
        v.VEntrada = e->entrada;
        v.VParcela = e->parcela;
        // Not taken from the snapshot: an undone step always leaves the sale open.
        v.Status = TStatusVenda::svAberta;
        fVendaBlo->SetNewVenda(e->novo);
        PagamentoParcial = e->parcial;
        fRegistroAlterado = e->alterado;
        fIdMov = e->idMov;
        fIdServ = e->idServ;
        // Copies: the same state may be given back more than once.
        fMovimentacaoBlo->SetRegistro(e->movimento->Clone());
        fServicoBlo->SetRegistro(e->servico->Clone());
    };
}

// Runs a step so that either all of it counts or none. The snapshot is taken first; an exception
// or a failed result rolls the database back and restores the controller. On success nothing is
// committed yet, so the undo is kept for Confirmar. erroParametroComoResultado decides whether a
// parameter error comes back as a result or is thrown on.
TReturnBoolean TVenda::tudoOuNada(const std::function<TReturnBoolean()> &passo, bool erroParametroComoResultado)
{
    checkVenda();
    std::function<void()> desfazer = estadoAtual();
    const auto falhou = [&] {
        fConector->Rollback();
        desfazer();
        fDesfazerPasso = nullptr;
    };
    TReturnBoolean r;
    try {
        r = passo();
    } catch (const EParamError &e) {
        falhou();
        if (!erroParametroComoResultado) throw;
        r.Clear();
        r.Mensage = e.message();
        return r;
    } catch (...) {
        falhou();
        throw;
    }
    if (r.HasError) falhou();
    else fDesfazerPasso = std::move(desfazer);   // until the window's commit is known
    return r;
}

namespace {
const QString kNaoConfirmada = QStringLiteral("Não foi possível confirmar a venda no banco de dados.\r");
const QString kIncerta = QStringLiteral("Não foi possível saber se a venda foi gravada: ");
}

// The function is moved out and the member emptied before it runs, so the same step is undone once
// at most. Without a pending step this does nothing.
void TVenda::desfazerPasso()
{
    if (!fDesfazerPasso) return;
    const std::function<void()> desfazer = std::move(fDesfazerPasso);
    fDesfazerPasso = nullptr;
    desfazer();
}

// Commits the marked step and brings the controller in line with the outcome. Stored drops the
// undo, not stored runs it, and uncertain keeps it for ConferirGravacao. The last two both return
// a failure; fGravacao.Incerta() tells them apart.
TReturnBoolean TVenda::Confirmar()
{
    TReturnBoolean r;
    r.Clear();
    switch (fGravacao.Confirmar()) {
    case TGravacaoMarcada::TDesfecho::Gravada:
        fDesfazerPasso = nullptr;
        r.HasError = false;
        r.Value = true;
        return r;
    case TGravacaoMarcada::TDesfecho::Incerta:
        // Perhaps stored: the controller stays as after the step until a look-up says.
        r.Mensage = kIncerta + fGravacao.Mensagem();
        return r;
    case TGravacaoMarcada::TDesfecho::NaoGravada: break;
    }
    // The server has none of the step: the controller must not think it has.
    r.Mensage = kNaoConfirmada + fGravacao.Mensagem();
    desfazerPasso();
    return r;
}

// Settles an uncertain commit by looking it up. A failed result means it is still unknown. Without
// an error, Value is set to true only when the step was found stored; when it was not, the
// controller has been restored.
TReturnBoolean TVenda::ConferirGravacao()
{
    TReturnBoolean r;
    r.Clear();
    if (!fGravacao.Incerta()) {
        r.HasError = false;
        return r;
    }
    switch (fGravacao.Conferir()) {
    case TGravacaoMarcada::TDesfecho::Incerta: r.Mensage = kIncerta + fGravacao.Mensagem(); return r;
    case TGravacaoMarcada::TDesfecho::Gravada:
        fDesfazerPasso = nullptr;
        r.Value = true;
        break;
    case TGravacaoMarcada::TDesfecho::NaoGravada: desfazerPasso(); break;
    }
    r.HasError = false;
    return r;
}

// Runs a step with its own mark and commit and lets ConflitoBanco::Repetir run it again. The order
// is fixed: settle an old uncertainty, commit earlier work, then mark, step and commit as one
// transaction. r lives outside the function passed on, so it holds the result of the last attempt.
TReturnBoolean TVenda::confirmando(const std::function<TReturnBoolean()> &passo)
{
    TReturnBoolean r;
    r.Clear();
    // What was left unknown is settled first: written again on top of a step the server may hold,
    // the sale would be saved twice.
    if (fGravacao.Incerta()) {
        const TReturnBoolean c = ConferirGravacao();
        if (c.HasError) return c;
    }
    // What the window wrote before the step (a spent one-time release, "Imprimir promissória") is
    // not the step's: committed first, a repeat's rollback cannot throw it away.
    if (!fConector->Commit()) {
        r.Mensage = kNaoConfirmada + fConector->lastErrorText();
        fConector->Rollback();
        return r;
    }
    ConflitoBanco::Repetir(*fConector, [&] {
        // The mark first: the step's rows and the mark are one transaction.
        if (!fGravacao.Marcar()) {
            r.Clear();
            r.Mensage = kNaoConfirmada + fGravacao.Mensagem();
            fConector->Rollback();
            return false;
        }
        r = passo();
        // Only a step that succeeded is committed; a failed one was already rolled back by
        // tudoOuNada.
        if (!r.HasError) r = Confirmar();
        // Perhaps stored: never run again.
        return !r.HasError || fGravacao.Incerta();
    });
    return r;
}

TReturnBoolean TVenda::GravarConfirmando()
{
    return confirmando([this] { return Gravar(); });
}

TReturnBoolean TVenda::PreFinalizarConfirmando(TTipoEmissaoDocumento TipoEmissao)
{
    return confirmando([&] { return PreFinalizar(TipoEmissao); });
}

TReturnBoolean TVenda::FinalizarConfirmando(TTipoEmissaoDocumento TipoEmissao)
{
    return confirmando([&] { return Finalizar(TipoEmissao); });
}

TReturnBoolean TVenda::PreFinalizar(TTipoEmissaoDocumento TipoEmissao)
{
    // A named object, so it lives until the step has ended; an unnamed one would be gone before
    // the step reads a setting.
    const TConfigLida config(*fConector, configFinalizacao());
    return tudoOuNada([&] { return preFinalizar(TipoEmissao); });
}

// Finishes a sale, for a CF-e after the device has issued it. A failure, whether returned or
// raised as EMavoError, is logged with the CF-e's number and key when the kind is CF-e.
TReturnBoolean TVenda::Finalizar(TTipoEmissaoDocumento TipoEmissao)
{
    const auto registrarCFe = [&](const QString &motivo) {
        // The device already issued this CF-e: keep its data so the finishing can be repeated.
        if (TipoEmissao != TTipoEmissaoDocumento::CFe) return;
        try {
            GravarLogErro(QStringLiteral("CF-e emitido sem finalizar a venda %1: série %2, número %3, chave %4. %5")
                          .arg(GetDados() ? GetDados()->IdVenda : 0)
                          .arg(fSatDto->NumSerie)
                          .arg(fSatDto->NumCFe)
                          .arg(fSatDto->Chave, motivo),
                          false);
        } catch (const std::exception &) {
            // The finishing's own failure is what the operator must see.
        }
    };
    try {
        const TConfigLida config(*fConector, configFinalizacao());
        // By the time a failure is known here the database has been rolled back and the sale
        // restored, so the log is written outside the lost transaction.
        TReturnBoolean r = tudoOuNada([&] { return finalizar(TipoEmissao); });
        if (r.HasError) registrarCFe(r.Mensage);
        return r;
    } catch (const EMavoError &e) {
        registrarCFe(e.message());
        throw;
    }
}

// The first half of finishing. A partial payment only posts accounts and leaves the sale open. A
// CF-e sale is checked, saved as open and marked pending for the device. Other kinds are saved as
// finished and go straight on to finalizar, in the same transaction.
TReturnBoolean TVenda::preFinalizar(TTipoEmissaoDocumento TipoEmissao)
{
    TVendaDto &v = *GetDados();
    TReturnBoolean r;
    r.Clear();
    const TReturnBoolean semCFe = exigirSemCFe();
    if (semCFe.HasError) return semCFe;
    if (TipoVenda == TModoVenda::VendaBalcao) {
        const Currency pago = apurarPagamentos();
        // A payment announced as partial stops being so once its lines cover the total, and the
        // sale is then finished normally.
        if (PagamentoParcial) PagamentoParcial = v.GetTotal(true, true, true) > pago;
    } else if (TipoVenda == TModoVenda::Pedidos) {
        GerarLstFormaPgto();
        RatearJuros();
    }
    if (PagamentoParcial) {
        // There is no document yet, so the accounts are posted on the sale itself as "VEN".
        // VincularPgtoAntecipado moves the ones in LstPgtoParcial when the sale is finished.
        const TReturnInt64 c = LancarContasReceber(QStringLiteral("VEN"), v.IdVenda);
        if (c.HasError) {
            r.Mensage = c.Mensage;
            return r;
        }
    } else {
        // A CF-e sale stays open until the device has answered; finalizar sets it to finished.
        v.Status = TipoEmissao == TTipoEmissaoDocumento::CFe ? TStatusVenda::svAberta : TStatusVenda::svFinalizada;
        v.DtVenda = Clock::today();
        v.HrVenda = Clock::time();
        apurarComissao();
        if (TipoEmissao == TTipoEmissaoDocumento::CFe) {
            // Once the device has issued the CF-e the sale must finish: refuse now what
            // Finalizar(CFe) would refuse then.
            TReturnBoolean c = conferirFinalizacao(TipoEmissao);
            if (c.HasError) return c;
        }
        // Read before saving, since the flag is cleared right after; finalizar needs to know
        // whether the sale existed before.
        const bool nova = fVendaBlo->NewVenda();
        TReturnBoolean g = fVendaBlo->Gravar();
        if (g.HasError) return g;
        fVendaBlo->SetNewVenda(false);
        if (TipoEmissao == TTipoEmissaoDocumento::CFe) {
            fSatDto->Clear();
            // Built only for its effect: it gets fSatDto together with the sale, the payment lines
            // and the change.
            TVendaSAT(fConector, fSatDto.get(), &v, fLstFormaPgto.get(), fVTroco);
            // Committed with the sale before the request goes out: whatever becomes of its reply,
            // the sale is settled by asking the device, never sent again.
            fSatDto->IdVenda = v.IdVenda;
            TCFeVendaBlo(fConector).Pendente(v.IdVenda);
        } else {
            struct Repor {
                // Resets the flag on each way out, exceptions included, so a later finishing never
                // takes an old sale for a new one.
                bool &marca;
                ~Repor() { marca = false; }
            } repor{fVendaRecemGravada};
            fVendaRecemGravada = nova;
            TReturnBoolean f = finalizar(TipoEmissao);
            if (f.HasError) return f;
        }
    }
    r.HasError = false;
    r.Value = true;
    return r;
}

// Creates the documents first, because the accounts, commissions and debits all need an origin id,
// and takes the fiscal number last. A failing step returns at once; what was already written is
// undone by tudoOuNada around it. A refusal added here needs its counterpart in
// conferirFinalizacao, which has to find it before a CF-e is issued.
TReturnBoolean TVenda::finalizar(TTipoEmissaoDocumento TipoEmissao)
{
    TVendaDto &v = *GetDados();
    TReturnBoolean r;
    r.Clear();
    const bool cfe = TipoEmissao == TTipoEmissaoDocumento::CFe;
    bool okOperador = false;
    const int idOperador = g_estacao.IdOperador.toInt(&okOperador);
    const auto cancelarContas = [&](const QString &origem, qint64 id) {
        if (!VendaFinanceiro::CancelarContas(*fConector, origem, id, okOperador ? idOperador : 0, g_estacao.IdCaixa))
            throw EMavoError(QStringLiteral("Não foi possível cancelar as contas da venda (%1 %2).").arg(origem).arg(id));
    };
    if (cfe) {
        // After a reopen the payment lines were taken anew: they are worked out as PreFinalizar
        // would have, and the mark goes with the finished sale even when its own commit failed.
        if (TipoVenda == TModoVenda::VendaBalcao) {
            apurarPagamentos();
            apurarComissao();
        }
        // The CF-e data is stored first, then the sale is saved a second time, now as finished;
        // PreFinalizar had left it open.
        TCFeVendaBlo(fConector).Gravar(v.IdVenda, *fSatDto);
        fVendaBlo->SetNewVenda(false);
        v.Status = TStatusVenda::svFinalizada;
        v.DtVenda = Clock::today();
        v.HrVenda = Clock::time();
        TReturnBoolean g = fVendaBlo->Gravar();
        if (g.HasError) return g;
    }
    QString origem;
    qint64 idOrigem = 0;
    if (CriarMovimentacao()) {
        // The movement of an earlier finishing. Its accounts are cancelled before new ones are
        // posted, or the sale would be charged twice.
        const qint64 anterior = fIdMov;
        TReturnBoolean m = montarMovimentacao(*fMovimentacaoBlo, TipoEmissao);
        if (m.HasError) return m;
        TMovimentacao &mov = fMovimentacaoBlo->Registro();
        if (!cfe && anterior > 0) cancelarContas(QStringLiteral("MOV"), anterior);
        // The fiscal number is taken by the last statement below, so its range stays locked
        // for the commit only, not for the whole finishing.
        fMovimentacaoBlo->SetNumeracaoAoFim(true);
        fMovimentacaoBlo->SetVendaSemMovimento(fVendaRecemGravada);
        TReturnBoolean g = fMovimentacaoBlo->Gravar();
        if (g.HasError) return g;
        // The id is taken over only after the save, and from then on it is the origin of the
        // postings.
        fIdMov = mov.IdMovimentacao;
        origem = QStringLiteral("MOV");
        idOrigem = fIdMov;
    }
    if (CriarServico()) {
        const int anterior = fIdServ;
        TReturnBoolean s = fServicoBlo->SetVenda(&v);
        if (s.HasError) return s;
        if (!cfe && anterior > 0) cancelarContas(QStringLiteral("SER"), anterior);
        TReturnBoolean g = fServicoBlo->Gravar();
        if (g.HasError) return g;
        fIdServ = fServicoBlo->Registro()->IdServico;
        // With both documents the movement carries the accounts; the service document is the
        // origin only when it stands alone.
        if (origem.isEmpty()) {
            origem = QStringLiteral("SER");
            idOrigem = fIdServ;
        }
    }
    // Reached when the sale has no active item, so there is no document to post against.
    if (origem.isEmpty()) {
        r.Mensage = kSemOrigem;
        return r;
    }
    // Earlier partial payments move to the new origin before the remaining accounts are posted on
    // it.
    TReturnBoolean vinc = VincularPgtoAntecipado(origem, idOrigem);
    if (vinc.HasError) return vinc;
    const TReturnInt64 contas = LancarContasReceber(origem, idOrigem);
    if (contas.HasError) {
        r.Mensage = contas.Mensage;
        return r;
    }
    if (v.GetComissao3() > Currency()) {
        TReturnBoolean t = LancarComissaoTerceiros(origem, idOrigem);
        if (t.HasError) return t;
    }
    if (v.VRT > Currency()) {
        TReturnBoolean t = LancarRT(origem, idOrigem);
        if (t.HasError) return t;
    }
    // These modes post commission records of their own, tied to the account just created. In
    // Normal and ParcelaUnica the commission already lies on the payment lines.
    if (fTipoComissao == TTipoComissao::Mesa || fTipoComissao == TTipoComissao::Item ||
        fTipoComissao == TTipoComissao::Compartilhada) {
        TReturnBoolean c = lancarComissoes(fTipoComissao, contas.Value);
        if (c.HasError) return c;
    }
    if (creditaFidelidade()) {
        TReturnBoolean p = TPontuacaoBlo(fConector).AddCredito(v.IdVenda, v.Cliente->Idpessoa(), v.GetTotal(true, true, true));
        if (p.HasError) return p;
    }
    if (CriarMovimentacao()) {
        try {
            // Comes after all other statements, as the numbering was put off above. A refusal
            // becomes a result, so the surrounding step is rolled back.
            fMovimentacaoBlo->ConfirmarNumeracao();
        } catch (const EMavoError &e) {
            // As the movement's save would say it.
            r.Mensage = ErroBanco::wrapColon(QStringLiteral("TMovimentacaoBlo"), e.message());
            return r;
        }
    }
    r.HasError = false;
    r.Value = true;
    fRegistroAlterado = false;
    return r;
}

// Fills a movement from the sale without saving it. The business object is a parameter so that
// finalizar can use the held one and conferirFinalizacao a temporary one.
TReturnBoolean TVenda::montarMovimentacao(TMovimentacaoBlo &blo, TTipoEmissaoDocumento TipoEmissao)
{
    TTipoNota tipo = TTipoNota::tnVB;
    // "M" stays for NFe, NFCe and CF, while non-fiscal sales and CF-e get "E". The stock query for
    // several stocks counts movements with "E" only.
    QString stMov = QStringLiteral("M");
    switch (TipoEmissao) {
    case TTipoEmissaoDocumento::dNaoFiscal: tipo = TTipoNota::tnVB; stMov = QStringLiteral("E"); break;
    case TTipoEmissaoDocumento::NFe: tipo = TTipoNota::tnNFe; break;
    case TTipoEmissaoDocumento::NFCe: tipo = TTipoNota::tnNFCe; break;
    case TTipoEmissaoDocumento::CFe: tipo = TTipoNota::tnCFe; stMov = QStringLiteral("E"); break;
    case TTipoEmissaoDocumento::CF: tipo = TTipoNota::tnCF; break;
    }
    TReturnBoolean m = blo.SetVenda(GetDados(), tipo);
    if (m.HasError) return m;
    blo.SetModo(TModoMov::mmSaida);
    blo.SetFinNFe(1);
    TMovimentacao &mov = blo.Registro();
    mov.StMov = stMov;
    if (TipoEmissao == TTipoEmissaoDocumento::CFe) {
        // Serial number, document number and key of a CF-e come from the device's data in fSatDto.
        mov.NumFabricacao = QString::number(fSatDto->NumSerie);
        mov.NumNf = fSatDto->NumCFe;
        mov.ChaveNfe = fSatDto->Chave;
    }
    mov.Troco = fVTroco;
    return m;
}

// Rehearses a finishing without posting anything. It builds movement and service document in
// temporary objects and asks the same questions about receivables, debits and loyalty points as
// finalizar, under the same conditions. The two must be kept alike.
TReturnBoolean TVenda::conferirFinalizacao(TTipoEmissaoDocumento TipoEmissao)
{
    TVendaDto &v = *GetDados();
    TReturnBoolean r;
    r.Clear();
    bool origem = false;
    if (CriarMovimentacao()) {
        // On a business object of its own: the held movement stays as it was.
        TMovimentacaoBlo mov(fConector);
        TReturnBoolean m = montarMovimentacao(mov, TipoEmissao);
        if (m.HasError) return m;
        try {
            mov.ExigirSemDocumentoEmitido(v.IdVenda);
            mov.ExigirNumeracao(TTipoNota::tnCFe);
        } catch (const EMavoError &e) {
            // As the movement's save would say it.
            r.Mensage = ErroBanco::wrapColon(QStringLiteral("TMovimentacaoBlo"), e.message());
            return r;
        }
        origem = true;
    }
    if (CriarServico()) {
        TServicoBlo serv(fConector);
        TReturnBoolean s = serv.SetVenda(&v);
        if (s.HasError) return s;
        origem = true;
    }
    if (!origem) {
        r.Mensage = kSemOrigem;
        return r;
    }
    static const TListaFormaPgto vazia;
    // No document exists yet, so the record carries the origin "MOV" with id 0.
    TReturnBoolean c = VendaFinanceiro::ConferirRecebimento(*fConector, recebimento(QStringLiteral("MOV"), 0),
                                                            fLstFormaPgto ? *fLstFormaPgto : vazia);
    if (c.HasError) return c;
    // Only the check matters here; the account code it fills in is not used further.
    QString conta;
    if (v.GetComissao3() > Currency()) {
        TReturnBoolean t = conferirDebito(kChaveTerceiros, kSemContaTerceiros, &conta);
        if (t.HasError) return t;
    }
    if (v.VRT > Currency()) {
        TReturnBoolean t = conferirDebito(kChaveRT, kSemContaRT, &conta);
        if (t.HasError) return t;
    }
    if (creditaFidelidade()) {
        Currency porValor;
        TReturnBoolean p = TPontuacaoBlo(fConector).LerPontosPorValorPago(&porValor);
        if (p.HasError) return p;
    }
    r.HasError = false;
    r.Value = true;
    return r;
}

// Points need the programme switched on and a customer with an id above 0. The check and the
// posting both ask here, so they cannot disagree.
bool TVenda::creditaFidelidade() const
{
    const TVendaDto &v = *GetDados();
    return ConfigBool(GetConfig(QStringLiteral("CartaoFidelidade"), QStringLiteral("Ativado"), false, *fConector), false) &&
           v.Cliente && v.Cliente->Idpessoa() > 0;
}

TReturnBoolean TVenda::lancarDebito(const QString &tpOrigem, qint64 idOrigem, const QString &chaveConta,
                                    const QString &semConta, int idPessoa, const QString &historico,
                                    const QDate &vencimento, Currency valor)
{
    QString conta;
    // The check also guarantees that the payment list has a line, which the access to its first
    // element below depends on.
    TReturnBoolean r = conferirDebito(chaveConta, semConta, &conta);
    if (r.HasError) return r;
    r.Clear();
    // Money posted is whole cents.
    r.Value = VendaFinanceiro::LancarDebito(*fConector, tpOrigem, idOrigem, g_estacao.IdOperador.toInt(), g_estacao.IdCaixa,
                                            conta, idPessoa, historico, (*fLstFormaPgto)[0]->CodTipoPg, vencimento,
                                            TCalculo::Arredondamento(-2, valor));
    if (r.Value) r.HasError = false;
    else r.Mensage = QStringLiteral("Erro ao lançar comissão terceiros.");
    return r;
}

// Looks for the account, the station's cash desk and a payment line, in that order, and reports
// the first one absent. conta is filled even when a later test refuses. The posting and the check
// before a CF-e share it.
TReturnBoolean TVenda::conferirDebito(const QString &chaveConta, const QString &semConta, QString *conta) const
{
    TReturnBoolean r;
    r.Clear();
    *conta = ConfigTexto(GetConfig(QStringLiteral("InfoGeral"), chaveConta, QString(), *fConector));
    if (conta->trimmed().isEmpty()) {
        r.Mensage = semConta;
        return r;
    }
    if (g_estacao.IdCaixa == 0) {
        r.Mensage = QStringLiteral("Selecione um caixa em: Manutenção >> Configurações livres >> Vendas >> Caixa padrão.");
        return r;
    }
    if (!fLstFormaPgto || fLstFormaPgto->Count() == 0) {
        r.Mensage = QStringLiteral("Informe uma forma de pagamento para o lançamento.");
        return r;
    }
    r.HasError = false;
    r.Value = true;
    return r;
}

// Posts the sum of GetComissao3 as a debit due today, for the customer's Idcontador or for person
// 0 when there is none.
TReturnBoolean TVenda::LancarComissaoTerceiros(const QString &tpOrigem, qint64 idOrigem)
{
    checkVenda();
    TVendaDto &v = *GetDados();
    const int contador = v.Cliente && v.Cliente->Idcontador > 0 ? v.Cliente->Idcontador : 0;
    return lancarDebito(tpOrigem, idOrigem, kChaveTerceiros, kSemContaTerceiros, contador,
                        QStringLiteral("Comissão Terceiros Venda %1").arg(v.IdVenda), Clock::today(), v.GetComissao3());
}

TReturnBoolean TVenda::LancarRT(const QString &tpOrigem, qint64 idOrigem)
{
    checkVenda();
    TVendaDto &v = *GetDados();
    const QString historico = QStringLiteral("RT Venda %1 Dt. Venda: %2 - Cód. Vendedor: %3")
                                  .arg(v.IdVenda)
                                  .arg(v.DtVenda.toString(QStringLiteral("dd/MM/yyyy")))
                                  .arg(v.Vendedor ? v.Vendedor->Idpessoa() : 0);
    // Due one month from today; where the next month is shorter its last day is taken, so 31
    // January gives the end of February.
    return lancarDebito(tpOrigem, idOrigem, kChaveRT, kSemContaRT, v.IdPessoaRT, historico, Clock::today().addMonths(1), v.VRT);
}

TReturnBoolean TVenda::LancarComissaoMesa(qint64 idConta)
{
    return lancarComissoes(TTipoComissao::Mesa, idConta);
}

TReturnBoolean TVenda::LancarComissaoItem(qint64 idConta)
{
    return lancarComissoes(TTipoComissao::Item, idConta);
}

TReturnBoolean TVenda::LancarComissaoCompartilhada(qint64 idConta)
{
    return lancarComissoes(TTipoComissao::Compartilhada, idConta);
}

// Works out a commission per item, groups it by seller and saves one record or several, according
// to the mode. Mesa makes one record, Item one per seller, and Compartilhada splits the sum
// equally among the sellers. Without a qualifying item, Item and Compartilhada save nothing and
// still succeed.
TReturnBoolean TVenda::lancarComissoes(TTipoComissao modo, qint64 idConta)
{
    checkVenda();
    TVendaDto &v = *GetDados();
    TReturnBoolean r;
    r.Clear();
    // With a service fee the fee is the commission, so a fee of 0 leaves nothing to post.
    if (bTaxaServico && v.Comissao.isZero()) {
        r.HasError = false;
        r.Value = true;
        return r;
    }
    const Currency taxaVendedor = v.Vendedor ? v.Vendedor->Comissaovenda : Currency();
    std::vector<std::pair<int, Currency>> porVendedor;   // in the order the sellers first appear
    Currency soma;
    for (const auto &i : v.Itens) {
        if (!i->Ativo() || !i->CobrarTaxaServico) continue;
        // In Mesa mode an item counts even without a seller, because the sum goes to one person
        // anyway.
        if (modo != TTipoComissao::Mesa && i->IdVendedor < 1) continue;
        // The item's own rate applies when it is above 0, otherwise the rate of the sale's seller.
        // Mesa always uses the latter.
        const Currency taxa = modo != TTipoComissao::Mesa && i->PComissaoVendedor > Currency() ? i->PComissaoVendedor
                                                                                            : taxaVendedor;
        // Rounded per item, so the sellers' sums and the total are made of the same cents.
        const Currency c = TCalculo::Arredondamento(-2, TCalculo::PercentualDe(taxa, i->GetSubTotal(true)));
        soma += c;
        auto it = std::find_if(porVendedor.begin(), porVendedor.end(), [&](const auto &p) { return p.first == i->IdVendedor; });
        if (it == porVendedor.end()) porVendedor.push_back({i->IdVendedor, c});
        else it->second += c;
    }
    std::vector<std::pair<int, Currency>> registros;
    if (modo == TTipoComissao::Mesa) {
        // A delivery person takes the sale's whole commission, which is the fee itself. Otherwise
        // the sum from the items goes to the sale's seller.
        if (fIdEntregador > 0) registros.push_back({fIdEntregador, v.Comissao});
        else registros.push_back({v.Vendedor ? v.Vendedor->Idpessoa() : 0, soma});
    } else if (modo == TTipoComissao::Item) {
        registros = porVendedor;
    } else if (!porVendedor.empty()) {
        // Shared in cents: the first seller takes what the division leaves.
        const Currency n((long long)porVendedor.size());
        // Cut off rather than rounded, so that positive shares never exceed the sum: 10.00 among
        // three gives 3.33 each, and the first seller gets the 0.01 left, 3.34.
        const Currency parte = TCalculo::Truncamento(-2, soma / n);
        for (size_t k = 0; k < porVendedor.size(); ++k) registros.push_back({porVendedor[k].first, parte});
        registros[0].second += soma - parte * n;
    }
    TComissaoBlo blo(fConector);
    for (const auto &[vendedor, valor] : registros) {
        TComissaoDto c;
        c.DtBase = Clock::today();
        c.Historico = QStringLiteral("Venda %1").arg(v.IdVenda);
        c.IdConta = idConta;
        c.IdVendedor = vendedor;
        c.Status = QStringLiteral("A");
        c.Tipo = QStringLiteral("C");
        c.Valor = valor;
        blo.SetComissao(&c);
        TReturnBoolean g;
        blo.Gravar(g);
        // The first failed record ends the loop; in finalizar the records saved before it go with
        // the rollback.
        if (g.HasError) return g;
    }
    r.HasError = false;
    r.Value = true;
    return r;
}
