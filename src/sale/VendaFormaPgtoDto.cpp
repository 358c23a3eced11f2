/*
 * Implements the payment line, which resets, copies and date-checks itself, and the list that
 * holds shared pointers to such lines in the order added. The date setters share one age test,
 * which fCloneMode switches off while Clone fills a copy. The due date test also depends on Tipo,
 * so a new line needs its role before its due date.
 */
#include "sale/VendaFormaPgtoDto.h"

#include "core/ClassErrors.h"
#include "core/Clock.h"

// Also run by the constructor, so it defines a new line. Dates are emptied directly, since the
// setters would refuse empty ones. A new field must be added here and in Clone.
void TFormaPgtoDto::Clear()
{
    CodTipoPg.clear();
    Descricao.clear();
    Parcelado = false;
    fTipoNFCe = TTipoNFCe::Sem;
    Comissao = {};
    fLancamento = {};
    fPagamento = {};
    Tipo = TTipoFormaPgto::Sem;
    QtdeParcelas = 0;
    Valor = {};
    ValTroco = {};
    fVencimento = {};
    TEF = false;
    TrasacaoEfetuada = false;
    TipoIntegracao = 0;
    NumeroControle.clear();
    CNPJRedeAdquirente.clear();
    IdMaquineta = 0;
    IdBandeira = 0;
    NumeroAutorizacaoRede.clear();
    IdPagamento.clear();
    BinCartao.clear();
    DonoCartao.clear();
    DataExpiracao.clear();
    InstituicaoFinanceira.clear();
    UltimosQuatroDigitos.clear();
    RatearComissao = true;
    PosIntegrado = false;
    fCloneMode = false;
}

std::unique_ptr<TFormaPgtoDto> TFormaPgtoDto::Clone() const
{
    auto c = std::make_unique<TFormaPgtoDto>();
    c->fCloneMode = true;
    // Switches the checks back on however Clone ends. off is declared after c, so if a step throws
    // it is destroyed first, while the copy still exists.
    struct Off {
        TFormaPgtoDto *p;
        ~Off() { p->fCloneMode = false; }
    } off{c.get()};
    c->CodTipoPg = CodTipoPg;
    c->Descricao = Descricao;
    c->Parcelado = Parcelado;
    c->fTipoNFCe = fTipoNFCe;
    c->Comissao = Comissao;
    c->Tipo = Tipo;
    // The source may hold empty dates, as a cleared line does; without fCloneMode the setter would
    // throw here.
    c->SetLancamento(fLancamento);
    c->SetPagamento(fPagamento);
    c->SetVencimento(fVencimento);
    c->QtdeParcelas = QtdeParcelas;
    c->Valor = Valor;
    c->ValTroco = ValTroco;
    c->TEF = TEF;
    c->TrasacaoEfetuada = TrasacaoEfetuada;
    c->TipoIntegracao = TipoIntegracao;
    c->NumeroControle = NumeroControle;
    c->CNPJRedeAdquirente = CNPJRedeAdquirente;
    c->IdMaquineta = IdMaquineta;
    c->IdBandeira = IdBandeira;
    c->NumeroAutorizacaoRede = NumeroAutorizacaoRede;
    c->IdPagamento = IdPagamento;
    c->BinCartao = BinCartao;
    c->DonoCartao = DonoCartao;
    c->DataExpiracao = DataExpiracao;
    c->InstituicaoFinanceira = InstituicaoFinanceira;
    c->UltimosQuatroDigitos = UltimosQuatroDigitos;
    c->RatearComissao = RatearComissao;
    c->PosIntegrado = PosIntegrado;
    return c;
}

// With today at 2024-05-10 the limit is 2014-05-10: that day itself passes and 2014-05-09 is too
// old.
bool TFormaPgtoDto::muitoAntiga(const QDate &d)
{
    // A missing date counts as the oldest day of all.
    return !d.isValid() || d < Clock::today().addMonths(-120);
}

void TFormaPgtoDto::SetLancamento(const QDateTime &v)
{
    if (!fCloneMode && muitoAntiga(v.date())) throw EParamError(QStringLiteral("A data de lançamento é muito antiga."));
    fLancamento = v;
}

void TFormaPgtoDto::SetPagamento(const QDate &v)
{
    if (!fCloneMode && muitoAntiga(v)) throw EParamError(QStringLiteral("A data de pagamento é muito antiga."));
    fPagamento = v;
}

void TFormaPgtoDto::SetVencimento(const QDate &v)
{
    // Lines of the other roles may have an old due date or none.
    if (!fCloneMode && Tipo == TTipoFormaPgto::Parcela && muitoAntiga(v))
        throw EParamError(QStringLiteral("A data de vencimento é muito antiga."));
    fVencimento = v;
}

int TListaFormaPgto::Add(std::shared_ptr<TFormaPgtoDto> obj)
{
    fItens.push_back(std::move(obj));
    return Count() - 1;
}

// Follows each pointer up to the match, so the list must not hold a null line.
TFormaPgtoDto *TListaFormaPgto::Find(const QString &CodTipoPg) const
{
    for (const auto &l : fItens)
        if (l->CodTipoPg == CodTipoPg) return l.get();
    return nullptr;
}
