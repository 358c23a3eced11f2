/*
 * Declares the kinds of sale, their conversion to text and the field set of a `vendas` row. The
 * enum is exposed to Qt's meta-object system, while the row keeps the kind as plain text, so
 * TipoVendaTexto is the step between them. The delivery window reads the same table with its own
 * SQL and gives meaning to several of these columns, above all the status, the delivery type, the
 * courier and the pair that identifies a web order.
 */
#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QObject>

namespace delivery {
// Needed for Q_ENUM_NS below; it gives the namespace a meta-object that moc defines. A second
// Q_NAMESPACE for `delivery` in another header would define that object twice and fail at link
// time.
Q_NAMESPACE

// The kind of sale; `vendas.tipo` holds its text.
enum class TTipoVenda { Normal, ABS, ESP, PET, LOT };
// Lets QMetaEnum name the enumerators. Those names are not the stored text: it yields "Normal",
// whereas the table holds "NOR", so use TipoVendaTexto for the database.
Q_ENUM_NS(TTipoVenda)
// "NOR", "ABS", "ESP", "PET", "LOT".
QString TipoVendaTexto(TTipoVenda tipo);

// One row of `vendas` as the delivery import reads and writes it.
class TVendasDto : public TDto {
    // Binds the class to the `vendas` table name.
    MAVO_DTO(TVendasDto, "vendas")
public:
    // 64-bit, as is IdOrdemServico; the other ids in this row are TIntegerField.
    TInt64Field IdVenda{this, QStringLiteral("idVenda"), QStringLiteral("ID"), TKeyField::AutoInc, 0};
    TIntegerField IdCliente{this, QStringLiteral("idCliente"), QStringLiteral("idCliente"), TKeyField::Normal, 0};
    // Plain text, so nothing here rejects a value that TipoVendaTexto would not produce.
    TStringField Tipo{this, QStringLiteral("tipo"), QStringLiteral("tipo"), TKeyField::Normal, QString(), -1};
    // The customer name kept on the sale itself; the delivery window shows this one and takes just
    // the landline from the customer's record.
    TStringField RazaoSocial{this, QStringLiteral("razaoSocial"), QStringLiteral("Cliente"), TKeyField::Normal, QString(), 50};
    TStringField CpfCnpj{this, QStringLiteral("cpfCnpj"), QStringLiteral("cpfCnpj"), TKeyField::Normal, QString(), -1};
    TIntegerField IdVendedor{this, QStringLiteral("idVendedor"), QStringLiteral("idVendedor"), TKeyField::Normal, 0};
    // The one ForeignField of this row; the seller's id in IdVendedor is the Normal column.
    TStringField Vendedor{this, QStringLiteral("vendedor"), QStringLiteral("Vendedor"), TKeyField::ForeignField, QString(), 50};
    TIntegerField IdPlanoVenda{this, QStringLiteral("idPlanoVenda"), QStringLiteral("idPlanoVenda"), TKeyField::Normal, 0};
    // One-letter codes in the delivery window: it lists A, E, P and V, and writes A on approval, E
    // on dispatch and C on refusal.
    TStringField Status{this, QStringLiteral("status"), QStringLiteral("Status"), TKeyField::Normal, QString(), 2};
    // Null by default. The delivery query adds HrVenda to this date to get the opening moment, so
    // without a date there is no elapsed time to show.
    TDateField DtVenda{this, QStringLiteral("dtVenda"), QStringLiteral("Dt. Venda"), TKeyField::Normal, QDate()};
    // QTime(0, 0) is a valid midnight, not a null time, so an unset hour cannot be told from a
    // sale made at 00:00.
    TTimeField HrVenda{this, QStringLiteral("hrVenda"), QStringLiteral("Hr. Venda"), TKeyField::Normal, QTime(0, 0)};
    TCurrencyField Comissao{this, QStringLiteral("comissao"), QStringLiteral("comissao"), TKeyField::Normal, Currency(), 2};
    TCurrencyField CustoVenda{this, QStringLiteral("custoVenda"), QStringLiteral("custoVenda"), TKeyField::Normal, Currency(), 2};
    TCurrencyField Subtotal{this, QStringLiteral("subtotal"), QStringLiteral("subtotal"), TKeyField::Normal, Currency(), 2};
    // PDesconto and PAcrescimo are stored beside VDesconto and VAcrescimo; this class does not
    // keep the pairs in step.
    TCurrencyField PDesconto{this, QStringLiteral("pDesconto"), QStringLiteral("pDesconto"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PAcrescimo{this, QStringLiteral("pAcrescimo"), QStringLiteral("pAcrescimo"), TKeyField::Normal, Currency(), 2};
    TCurrencyField VDesconto{this, QStringLiteral("vDesconto"), QStringLiteral("vDesconto"), TKeyField::Normal, Currency(), 2};
    TCurrencyField VAcrescimo{this, QStringLiteral("vAcrescimo"), QStringLiteral("vAcrescimo"), TKeyField::Normal, Currency(), 2};
    TIntegerField TipoFrete{this, QStringLiteral("tipoFrete"), QStringLiteral("tipoFrete"), TKeyField::Normal, 0};
    TCurrencyField Frete{this, QStringLiteral("frete"), QStringLiteral("frete"), TKeyField::Normal, Currency(), 2};
    TStringField Entrada{this, QStringLiteral("entrada"), QStringLiteral("entrada"), TKeyField::Normal, QString(), -1};
    TCurrencyField VEntrada{this, QStringLiteral("vEntrada"), QStringLiteral("vEntrada"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PJuros{this, QStringLiteral("pJuros"), QStringLiteral("pJuros"), TKeyField::Normal, Currency(), 2};
    TIntegerField QtdeParcelas{this, QStringLiteral("qtdeParcelas"), QStringLiteral("qtdeParcelas"), TKeyField::Normal, 0};
    TCurrencyField VParcela{this, QStringLiteral("vParcela"), QStringLiteral("vParcela"), TKeyField::Normal, Currency(), 2};
    // Stored as given; it does not follow Subtotal, discounts or freight when those change.
    TCurrencyField VTotal{this, QStringLiteral("vTotal"), QStringLiteral("Total"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PesoLiquido{this, QStringLiteral("pesoLiquido"), QStringLiteral("pesoLiquido"), TKeyField::Normal, Currency(), 2};
    TCurrencyField PesoBruto{this, QStringLiteral("pesoBruto"), QStringLiteral("pesoBruto"), TKeyField::Normal, Currency(), 2};
    TStringField Intervalo{this, QStringLiteral("intervalo"), QStringLiteral("intervalo"), TKeyField::Normal, QString(), -1};
    TStringField Obs{this, QStringLiteral("obs"), QStringLiteral("obs"), TKeyField::Normal, QString(), -1};
    TInt64Field IdOrdemServico{this, QStringLiteral("idOrdemServico"), QStringLiteral("idOrdemServico"), TKeyField::Normal, 0};
    TStringField PlacaVeiculo{this, QStringLiteral("placaVeiculo"), QStringLiteral("placaVeiculo"), TKeyField::Normal, QString(), -1};
    TStringField ChassiVeiculo{this, QStringLiteral("chassiVeiculo"), QStringLiteral("chassiVeiculo"), TKeyField::Normal, QString(), -1};
    TIntegerField IdPessoaRT{this, QStringLiteral("idPessoaRT"), QStringLiteral("idPessoaRT"), TKeyField::Normal, 0};
    TStringField NomeRT{this, QStringLiteral("nomeRT"), QStringLiteral("nomeRT"), TKeyField::Normal, QString(), -1};
    TCurrencyField PRT{this, QStringLiteral("pRT"), QStringLiteral("pRT"), TKeyField::Normal, Currency(), 2};
    TCurrencyField VRT{this, QStringLiteral("vRT"), QStringLiteral("vRT"), TKeyField::Normal, Currency(), 2};
    // The delivery window takes a value above 0 as an assigned courier; the default 0 therefore
    // reads as none.
    TIntegerField IdEntregador{this, QStringLiteral("idEntregador"), QStringLiteral("idEntregador"), TKeyField::Normal, 0};
    // The delivery window lists sales with a value above 0, so the default keeps a sale out of it.
    // Its tabs use 1 for "Para Levar" and 2 for "Entregar".
    TIntegerField TpDelivery{this, QStringLiteral("tpDelivery"), QStringLiteral("tpDelivery"), TKeyField::Normal, 0};
    TCurrencyField VTroco{this, QStringLiteral("vTroco"), QStringLiteral("vTroco"), TKeyField::Normal, Currency(), 2};
    TStringField CodCidade{this, QStringLiteral("codCidade"), QStringLiteral("codCidade"), TKeyField::Normal, QString(), -1};
    TStringField Bairro{this, QStringLiteral("bairro"), QStringLiteral("bairro"), TKeyField::Normal, QString(), -1};
    TStringField Logradouro{this, QStringLiteral("logradouro"), QStringLiteral("logradouro"), TKeyField::Normal, QString(), -1};
    // Text, because a house number can be "12A" or have no digits at all.
    TStringField Numero{this, QStringLiteral("numero"), QStringLiteral("numero"), TKeyField::Normal, QString(), -1};
    TStringField Complemento{this, QStringLiteral("complemento"), QStringLiteral("complemento"), TKeyField::Normal, QString(), -1};
    // Text, so a postcode that starts with 0, such as 01310100, keeps its eight digits.
    TStringField Cep{this, QStringLiteral("cep"), QStringLiteral("cep"), TKeyField::Normal, QString(), -1};
    TStringField Cel{this, QStringLiteral("cel"), QStringLiteral("cel"), TKeyField::Normal, QString(), -1};
    // The fourth decimal, 0.0001 of a degree of latitude, is about 11 metres on the ground; the 2
    // used by the other currency fields would be about 1.1 km.
    TCurrencyField Latitude{this, QStringLiteral("latitude"), QStringLiteral("latitude"), TKeyField::Normal, Currency(), 4};   // degrees, to 4 decimals
    TCurrencyField Longitude{this, QStringLiteral("longitude"), QStringLiteral("longitude"), TKeyField::Normal, Currency(), 4};   // degrees, to 4 decimals
    // Just the link to the route. The delivery window reads the route's name and its delivery fee
    // from `rotas`, so a changed fee also shows on sales already open.
    TIntegerField IdRota{this, QStringLiteral("idRota"), QStringLiteral("idRota"), TKeyField::Normal, 0};
    // Goes together with TpDeliveryWeb: the delivery window passes both when it reports a new
    // status to the platform.
    TStringField CorrelationId{this, QStringLiteral("correlationId"), QStringLiteral("correlationId"), TKeyField::Normal, QString(), -1};
    // In the delivery window NULL becomes -1 and values from 0 up show the platform panel, so 0
    // counts as a platform there.
    TIntegerField TpDeliveryWeb{this, QStringLiteral("tpDeliveryWeb"), QStringLiteral("tpDeliveryWeb"), TKeyField::Normal, 0};

    // Publishes the members by name; see the list in the constructor's body when adding a field.
    TVendasDto();
};

}  // namespace delivery
