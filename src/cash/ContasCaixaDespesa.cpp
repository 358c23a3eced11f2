#include "cash/ContasCaixaDespesa.h"
#include "core/StringUtils.h"

QStringList ListaContasCaixaDespesa(TConexao &conexao)
{
    // Same selection as sale processing's chart list with "D" and 2.
    return CarregarItensSQL(conexao,
                            QStringLiteral("SELECT codContasCaixa, descricao FROM contas_caixa WHERE tipo = 'L' "
                                           "AND tipoLancamento = 'D' AND tpTransferencia = 0 ORDER BY codContasCaixa"),
                            QStringLiteral("codContasCaixa"), QStringLiteral("descricao"));
}
