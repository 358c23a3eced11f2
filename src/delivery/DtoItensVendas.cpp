/*
 * Gives the base class a name and an address for each of the 33 fields of a sold-item row, in the
 * order the header declares them.
 */
#include "delivery/DtoItensVendas.h"

namespace delivery {

TItemVendaDto::TItemVendaDto()
{
    // The fields are built before this body runs, so their addresses already point at finished
    // objects. Each name copies the member's spelling, not the field's own first text: "IdItem"
    // here, "idItem" in the header. A field added to the header needs its own line here too,
    // because the compiler does not notice a missing one.
    publish({
        {QLatin1StringView("IdVendaItem"), &IdVendaItem},
        {QLatin1StringView("IdVenda"), &IdVenda},
        {QLatin1StringView("IdItem"), &IdItem},
        {QLatin1StringView("IdEstoque"), &IdEstoque},
        {QLatin1StringView("IdTabelaPreco"), &IdTabelaPreco},
        {QLatin1StringView("DtInclusao"), &DtInclusao},
        {QLatin1StringView("IdProduto"), &IdProduto},
        {QLatin1StringView("Nome"), &Nome},
        {QLatin1StringView("Un"), &Un},
        {QLatin1StringView("Tipo"), &Tipo},
        {QLatin1StringView("Qtde"), &Qtde},
        {QLatin1StringView("CustoUn"), &CustoUn},
        {QLatin1StringView("ValUn"), &ValUn},
        {QLatin1StringView("PesoLiquido"), &PesoLiquido},
        {QLatin1StringView("PesoBruto"), &PesoBruto},
        {QLatin1StringView("PAcrescimo"), &PAcrescimo},
        {QLatin1StringView("VAcrescimo"), &VAcrescimo},
        {QLatin1StringView("VAquisicao"), &VAquisicao},
        {QLatin1StringView("PDesconto"), &PDesconto},
        {QLatin1StringView("VDesconto"), &VDesconto},
        {QLatin1StringView("VComissao3"), &VComissao3},
        {QLatin1StringView("VSubTotal"), &VSubTotal},
        {QLatin1StringView("VTotal"), &VTotal},
        {QLatin1StringView("CstICMS"), &CstICMS},
        {QLatin1StringView("PICMS"), &PICMS},
        {QLatin1StringView("Obs"), &Obs},
        {QLatin1StringView("IdVendedor"), &IdVendedor},
        {QLatin1StringView("Vendedor"), &Vendedor},
        {QLatin1StringView("PComissaoVendedor"), &PComissaoVendedor},
        {QLatin1StringView("Cancelado"), &Cancelado},
        {QLatin1StringView("QtdeM2"), &QtdeM2},
        {QLatin1StringView("AlturaM2"), &AlturaM2},
        {QLatin1StringView("LarguraM2"), &LarguraM2}
    });
}

}  // namespace delivery
