#pragma once
#include "sale/TipoComissao.h"
#include <memory>

class QMenuBar;
class TVenda;

// What the main window hands to the counter-sale window it creates ("TfrmVendaBalcao").
class IVendaBalcaoForm {
public:
    virtual ~IVendaBalcaoForm() = default;
    virtual void SetVenda(std::unique_ptr<TVenda> venda) = 0;
    virtual void SetMainMenu(QMenuBar *menu) = 0;
    virtual void SetTipoComissao(TTipoComissao tipo) = 0;
    virtual void TelaCheia() = 0;
};
