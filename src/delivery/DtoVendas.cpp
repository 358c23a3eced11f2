/*
 * Turns the sale kind into its three-letter text and fills the name table of the sale row. The
 * constructor runs once the field members exist and hands their addresses to publish(), each under
 * the member's own name. The two parts do not call each other: whoever fills Tipo has to convert
 * the enum first.
 */
#include "delivery/DtoVendas.h"

namespace delivery {

// Maps each kind to the text kept in `vendas.tipo`. Normal is the one whose text differs from its
// name: it gives "NOR".
QString TipoVendaTexto(TTipoVenda tipo)
{
    // There is no default label, so compilers that check enum switches can warn when a new kind
    // has no text here.
    switch (tipo) {
    case TTipoVenda::Normal: return QStringLiteral("NOR");
    case TTipoVenda::ABS: return QStringLiteral("ABS");
    case TTipoVenda::ESP: return QStringLiteral("ESP");
    case TTipoVenda::PET: return QStringLiteral("PET");
    case TTipoVenda::LOT: return QStringLiteral("LOT");
    }
    // Reached just for a value outside the enumerators, such as one cast from an unexpected
    // integer; the result is then a null string.
    return QString();
}

// Takes no arguments and sets no values; the fields keep the defaults from their declarations.
TVendasDto::TVendasDto()
{
    // The list has the 52 fields of the header in the same order. A field added there needs its
    // own entry here to be published. Names begin with a capital ("IdVenda"), unlike the fields'
    // own strings ("idVenda"), and a wrong pairing of name and address would still compile when
    // both are fields.
    publish({
        {QLatin1StringView("IdVenda"), &IdVenda},
        {QLatin1StringView("IdCliente"), &IdCliente},
        {QLatin1StringView("Tipo"), &Tipo},
        {QLatin1StringView("RazaoSocial"), &RazaoSocial},
        {QLatin1StringView("CpfCnpj"), &CpfCnpj},
        {QLatin1StringView("IdVendedor"), &IdVendedor},
        {QLatin1StringView("Vendedor"), &Vendedor},
        {QLatin1StringView("IdPlanoVenda"), &IdPlanoVenda},
        {QLatin1StringView("Status"), &Status},
        {QLatin1StringView("DtVenda"), &DtVenda},
        {QLatin1StringView("HrVenda"), &HrVenda},
        {QLatin1StringView("Comissao"), &Comissao},
        {QLatin1StringView("CustoVenda"), &CustoVenda},
        {QLatin1StringView("Subtotal"), &Subtotal},
        {QLatin1StringView("PDesconto"), &PDesconto},
        {QLatin1StringView("PAcrescimo"), &PAcrescimo},
        {QLatin1StringView("VDesconto"), &VDesconto},
        {QLatin1StringView("VAcrescimo"), &VAcrescimo},
        {QLatin1StringView("TipoFrete"), &TipoFrete},
        {QLatin1StringView("Frete"), &Frete},
        {QLatin1StringView("Entrada"), &Entrada},
        {QLatin1StringView("VEntrada"), &VEntrada},
        {QLatin1StringView("PJuros"), &PJuros},
        {QLatin1StringView("QtdeParcelas"), &QtdeParcelas},
        {QLatin1StringView("VParcela"), &VParcela},
        {QLatin1StringView("VTotal"), &VTotal},
        {QLatin1StringView("PesoLiquido"), &PesoLiquido},
        {QLatin1StringView("PesoBruto"), &PesoBruto},
        {QLatin1StringView("Intervalo"), &Intervalo},
        {QLatin1StringView("Obs"), &Obs},
        {QLatin1StringView("IdOrdemServico"), &IdOrdemServico},
        {QLatin1StringView("PlacaVeiculo"), &PlacaVeiculo},
        {QLatin1StringView("ChassiVeiculo"), &ChassiVeiculo},
        {QLatin1StringView("IdPessoaRT"), &IdPessoaRT},
        {QLatin1StringView("NomeRT"), &NomeRT},
        {QLatin1StringView("PRT"), &PRT},
        {QLatin1StringView("VRT"), &VRT},
        {QLatin1StringView("IdEntregador"), &IdEntregador},
        {QLatin1StringView("TpDelivery"), &TpDelivery},
        {QLatin1StringView("VTroco"), &VTroco},
        {QLatin1StringView("CodCidade"), &CodCidade},
        {QLatin1StringView("Bairro"), &Bairro},
        {QLatin1StringView("Logradouro"), &Logradouro},
        {QLatin1StringView("Numero"), &Numero},
        {QLatin1StringView("Complemento"), &Complemento},
        {QLatin1StringView("Cep"), &Cep},
        {QLatin1StringView("Cel"), &Cel},
        {QLatin1StringView("Latitude"), &Latitude},
        {QLatin1StringView("Longitude"), &Longitude},
        {QLatin1StringView("IdRota"), &IdRota},
        {QLatin1StringView("CorrelationId"), &CorrelationId},
        {QLatin1StringView("TpDeliveryWeb"), &TpDeliveryWeb}
    });
}

}  // namespace delivery
