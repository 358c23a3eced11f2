// Finishing a counter sale (F6): payments in the closing dialog, the fiscal document, printing.
#include "counter/FrmVendaBalcao.h"

#include <QPushButton>

void TfrmVendaBalcao::btnFinalizarVendaClick()
{
    if (!ativo(btnFinalizarVenda)) return;
    FinalizarVenda();
}

void TfrmVendaBalcao::FinalizarVenda() {}
