#pragma once

namespace topup {
// Registers the top-up windows with the window manager ("TfrmOperadoras", "TfrmListaProdutos",
// "TfrmVendaRecarga", "TfrmListaPendentes").
void registrarJanelas();
}
