#pragma once

class TConexao;

namespace delivery {
// The delivery window ("TfrmDeliveryWeb") on the program's connection.
void registrarJanelas(TConexao &conexao);
}
