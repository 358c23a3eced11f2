#pragma once
#include "core/Currency.h"
#include "sale/TipoComissao.h"
#include <QtGlobal>
#include <memory>

class QMenuBar;
class TVenda;

// What the windows that create the counter-sale window ("TfrmVendaBalcao") hand to it: the main
// window a new sale; the delivery window one saved delivery sale to take to its end, in this
// order: SetVenda, SetIdQmc, the courier and fee, SetTipoComissao, BloquearOperacoesDelivery,
// SetAutoFechar, then AbrirVenda (which raises when the sale cannot be loaded).
class IVendaBalcaoForm {
public:
    virtual ~IVendaBalcaoForm() = default;
    virtual void SetVenda(std::unique_ptr<TVenda> venda) = 0;
    // The window holds a sale with items that is neither a table's nor a delivery's: the operator
    // must finish or cancel it before the window takes another.
    virtual bool VendaEmAberto() const = 0;
    virtual void SetMainMenu(QMenuBar *menu) = 0;
    virtual void SetTipoComissao(TTipoComissao tipo) = 0;
    virtual void TelaCheia() = 0;

    virtual void SetIdQmc(int id) = 0;
    virtual void SetIdEntregador(int id) = 0;
    virtual void SetDelivery(bool on) = 0;
    virtual void SetTaxaServico(bool on) = 0;
    virtual void SetPercentTaxa(Currency v) = 0;
    virtual void SetValorTaxa(Currency v) = 0;
    // Disables "Vendas", "Cancelar" and "Cancelar item": a delivery sale is neither swapped nor cancelled here.
    virtual void BloquearOperacoesDelivery() = 0;
    // The window closes itself once the sale is finished.
    virtual void SetAutoFechar(bool on) = 0;
    // QXVN: the subtotal and fee lines shown.
    virtual void AbrirVenda(qint64 idVenda, bool QXVN, bool PagamentoParcial) = 0;
};
