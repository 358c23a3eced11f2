/*
 * Extends the framework's product select with the stock quantity and the group's name, so lists
 * built on it carry both without a second query.
 */
#include "delivery/BloProdutos.h"

namespace delivery {

QStringList TProdutosBlo::GetDefaultSelect()
{
    return ComJuncoes(TBLO::GetDefaultSelect(),
                      {QStringLiteral("  e.estoque,"), QStringLiteral("  g.descricao AS nomeGrupoProduto,")},
                      {QStringLiteral("  JOIN produtos_estoque AS e ON (e.idProduto      = produtos.idProduto)"),
                       QStringLiteral("  JOIN grupo_produtos   AS g ON (g.idGrupoProduto = produtos.idGrupoProduto)")});
}

}  // namespace delivery
