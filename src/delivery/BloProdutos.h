#pragma once
#include "core/Blo.h"
#include "delivery/DtoProdutos.h"

namespace delivery {

// The products with their stock and group: one row per stock row, so a product with two stock
// rows is listed twice and one without stock row or group is not listed. Never commits.
class TProdutosBlo : public TBLO<TProdutosDto> {
public:
    using TBLO::TBLO;
    QStringList GetDefaultSelect() override;
};

}  // namespace delivery
