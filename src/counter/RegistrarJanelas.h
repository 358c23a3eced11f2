#pragma once

class TConexao;

namespace counter {
// Registers the counter-sale screens with the window manager ("TfrmPesquisaProduto",
// "TfrmTextoContrato"), on the program's connection.
void registrarJanelas(TConexao &conexao);
}
