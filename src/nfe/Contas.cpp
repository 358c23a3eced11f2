#include "nfe/Contas.h"

#include "core/ClassErrors.h"

using namespace fis;

namespace {

QString codigo2(int codigo) { return QStringLiteral("%1").arg(codigo, 2, 10, QLatin1Char('0')); }

TfisFormaPagamento formaPagamento(int codigo)
{
    bool ok = false;
    const TfisFormaPagamento f = StrToFormaPagamento(ok, codigo2(codigo));
    if (!ok || codigo < 0)
        throw EMavoError(QStringLiteral(" tPag inválido"));
    return f;
}

TfisBandeiraCartao bandeira(int codigo)
{
    bool ok = false;
    const TfisBandeiraCartao b = StrToBandeiraCartao(ok, codigo2(codigo));
    if (!ok || codigo < 0)
        throw EMavoError(QStringLiteral(" CodigoBandeira inválido"));
    return b;
}

} // namespace

Currency TLstContas::GetTotalConta() const
{
    Currency t;
    for (const TConta &c : *this)
        t += c.Valor;
    return t;
}

Currency TLstContas::GetAVistaConta() const
{
    Currency t;
    for (const TConta &c : *this)
        if (c.AVista)
            t += c.Valor;
    return t;
}

Currency TLstContas::GetAPrazoConta() const
{
    Currency t;
    for (const TConta &c : *this)
        if (!c.AVista)
            t += c.Valor;
    return t;
}

void TLstContas::RatiarContas()
{
    const Currency diferenca = TotalNota - GetTotalConta();
    if (isEmpty() || diferenca.isZero())
        return;
    // Each payment takes the difference times its share of the total, to the cent, worked out
    // from the exact values (an apportioner holding the ratio at cents moves equal payments apart);
    // what rounding leaves goes to the largest payment (the first of equals), so the payments add
    // up to the note.
    const Currency total = GetTotalConta();
    TConta *maior = nullptr;
    for (TConta &c : *this)
        if (!maior || c.Valor > maior->Valor)
            maior = &c;
    Currency repartido;
    if (!total.isZero()) {
        for (TConta &c : *this) {
            const int64_t centavos = Currency::mulDivHalfEven(diferenca.raw(), c.Valor.raw(), total.raw() * 100);
            const Currency parte = Currency::fromRaw(centavos * 100);
            c.Valor += parte;
            repartido += parte;
        }
    }
    maior->Valor += diferenca - repartido;
}

void TLstContas::PreencherNota(TNFe &nfe, qint64 idMovimentacao, int finNFeBanco) const
{
    // Every code is checked before the note gets any group.
    for (const TConta &c : *this) {
        const TfisFormaPagamento f = formaPagamento(c.TipoPagamento);
        if (f == fpCartaoCredito || f == fpCartaoDebito)
            bandeira(c.CodigoBandeira);
    }
    if (nfe.Ide.modelo == 55 && !isEmpty()) {
        TFat &fat = nfe.Cobr.Fat;
        fat.nFat = QString::number(idMovimentacao);
        fat.vOrig = GetBrutoNota();
        fat.vDesc = TotalDesconto;
        fat.vLiq = GetLiquidoNota();
        int n = 0;
        for (const TConta &c : *this) {
            TDupCollectionItem *d = nfe.Cobr.Dup.New();
            d->nDup = QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0'));
            d->dVenc = c.DtVencimento.startOfDay(Qt::UTC);
            d->vDup = c.Valor;
        }
    }
    for (const TConta &c : *this) {
        TpagCollectionItem *p = nfe.pag.New();
        p->tPag = formaPagamento(c.TipoPagamento);
        p->indPag = c.AVista ? ipVista : ipPrazo;
        p->vPag = c.Valor;
        if (p->tPag == fpCartaoCredito || p->tPag == fpCartaoDebito) {
            bool ok = false;
            p->tpIntegra = StrTotpIntegra(ok, QString::number(c.TipoIntegracao));
            p->CNPJ = c.CNPJAdquirente;
            p->tBand = bandeira(c.CodigoBandeira);
            p->cAut = c.NumeroAutorizacao;
        } else if (p->tPag == fpPagamentoInstantaneo) {
            // The group of electronic payments: integrated when it went through the card network,
            // else the shop's own (a QR code read at the counter); the acquirer and the
            // authorisation when known. PIX has no card brand.
            p->tpIntegra = c.TipoIntegracao == 1 ? tiPagIntegrado : tiPagNaoIntegrado;
            p->CNPJ = c.CNPJAdquirente;
            p->cAut = c.NumeroAutorizacao;
        }
    }
    if (nfe.pag.Count() == 0) {
        TpagCollectionItem *p = nfe.pag.New();
        const bool semPagamento = finNFeBanco == 3 || finNFeBanco == 4;
        p->tPag = semPagamento ? fpSemPagamento : fpDinheiro;
        p->vPag = semPagamento ? Currency() : nfe.Total.ICMSTot.vNF;
    }
}
