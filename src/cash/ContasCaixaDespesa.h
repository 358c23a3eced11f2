#pragma once
#include <QStringList>

class TConexao;

// The expense window's accounts: the debit accounts of the cash-book chart that are not
// transfer accounts, as "[code]  description" items.
QStringList ListaContasCaixaDespesa(TConexao &conexao);
