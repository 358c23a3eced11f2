#pragma once

class TConexao;

namespace counter {
// Registers the counter-sale screens with the window manager ("TfrmPesquisaProduto",
// "TfrmTextoContrato", "TfrmVendaBalcao"), on the program's connection.
void registrarJanelas(TConexao &conexao);
}
