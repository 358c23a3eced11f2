#pragma once
#include "lists/Acesso.h"

class TConexao;

namespace lists {
// Registers the list and record windows with the window manager ("TlstOperadores",
// "TfchOperadores"); their rights come from `acesso` (the logged operator's rights module).
void registrarJanelas(TConexao &conexao, TAcessoProvider acesso = {});
}
