/*
 * Describes a person or company as one wide row of typed fields, with the same shape for
 * customers, suppliers, staff, carriers and resellers. Each field registers itself with its owner
 * through `this` and starts from an empty value of its own type: 0, a null string, a null date or
 * a default Currency. Unlike the sold-item row, both texts of every field are the same here, so
 * none carries separate wording. Apart from the row's own id, the fields are all of the Normal
 * kind, including those that hold ids of other records.
 */
#pragma once
#include "core/Dto.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace delivery {

// One row of `pessoas` as the delivery import reads and writes it.
class TPessoasDto : public TDto {
    // The `public:` after the macro puts the fields in public access whatever access the macro
    // leaves in force, so keep it there.
    MAVO_DTO(TPessoasDto, "pessoas")
public:
    // The one AutoInc field. It is a TIntegerField, narrower than the TInt64Field ids of a sold
    // item, so the two kinds of id are not interchangeable.
    TIntegerField IdPessoa{this, QStringLiteral("idPessoa"), QStringLiteral("idPessoa"), TKeyField::AutoInc, 0};
    // The roles are separate text fields, not one code, so a row can hold several at once, such as
    // customer and supplier. Being text, they cannot be tested as booleans. TpRevendedor belongs
    // with these eight but is declared much further down.
    TStringField TpCliente{this, QStringLiteral("tpCliente"), QStringLiteral("tpCliente"), TKeyField::Normal, QString(), -1};
    TStringField TpFornecedor{this, QStringLiteral("tpFornecedor"), QStringLiteral("tpFornecedor"), TKeyField::Normal, QString(), -1};
    TStringField TpTransportador{this, QStringLiteral("tpTransportador"), QStringLiteral("tpTransportador"), TKeyField::Normal, QString(), -1};
    TStringField TpFuncionario{this, QStringLiteral("tpFuncionario"), QStringLiteral("tpFuncionario"), TKeyField::Normal, QString(), -1};
    TStringField TpVendedor{this, QStringLiteral("tpVendedor"), QStringLiteral("tpVendedor"), TKeyField::Normal, QString(), -1};
    TStringField TpCredenciada{this, QStringLiteral("tpCredenciada"), QStringLiteral("tpCredenciada"), TKeyField::Normal, QString(), -1};
    TStringField TpBeneficiario{this, QStringLiteral("tpBeneficiario"), QStringLiteral("tpBeneficiario"), TKeyField::Normal, QString(), -1};
    TStringField TpFinanceira{this, QStringLiteral("tpFinanceira"), QStringLiteral("tpFinanceira"), TKeyField::Normal, QString(), -1};
    // The row has no city name or state for the person. Those are in TCidadesDto, whose CodCidade
    // is also text and is the primary key there. UfVeiculo below is a different value and does not
    // fill that gap.
    TStringField CodCidade{this, QStringLiteral("codCidade"), QStringLiteral("codCidade"), TKeyField::Normal, QString(), -1};
    TStringField Status{this, QStringLiteral("status"), QStringLiteral("status"), TKeyField::Normal, QString(), -1};
    TStringField CodPais{this, QStringLiteral("codPais"), QStringLiteral("codPais"), TKeyField::Normal, QString(), -1};
    // Separate from the Tp role fields above: setting a role does not set this one.
    TStringField Tipo{this, QStringLiteral("tipo"), QStringLiteral("tipo"), TKeyField::Normal, QString(), -1};
    TIntegerField IdClassificacao{this, QStringLiteral("idClassificacao"), QStringLiteral("idClassificacao"), TKeyField::Normal, 0};
    TIntegerField IdContador{this, QStringLiteral("idContador"), QStringLiteral("idContador"), TKeyField::Normal, 0};
    TStringField Mensalista{this, QStringLiteral("mensalista"), QStringLiteral("mensalista"), TKeyField::Normal, QString(), -1};
    TStringField TipoMensalidade{this, QStringLiteral("tipoMensalidade"), QStringLiteral("tipoMensalidade"), TKeyField::Normal, QString(), -1};
    TStringField RazaoSocial{this, QStringLiteral("razaoSocial"), QStringLiteral("razaoSocial"), TKeyField::Normal, QString(), -1};
    TStringField NomeFantasia{this, QStringLiteral("nomeFantasia"), QStringLiteral("nomeFantasia"), TKeyField::Normal, QString(), -1};
    // Kept as text, like the postal code and telephones, because digits here are an identifier and
    // not a quantity. As a number, "01000000" would become 1000000 and lose its leading zero.
    TStringField CpfCnpj{this, QStringLiteral("cpfCnpj"), QStringLiteral("cpfCnpj"), TKeyField::Normal, QString(), -1};
    TStringField RgIe{this, QStringLiteral("rgIe"), QStringLiteral("rgIe"), TKeyField::Normal, QString(), -1};
    TStringField Im{this, QStringLiteral("im"), QStringLiteral("im"), TKeyField::Normal, QString(), -1};
    TStringField Suframa{this, QStringLiteral("suframa"), QStringLiteral("suframa"), TKeyField::Normal, QString(), -1};
    TStringField Bairro{this, QStringLiteral("bairro"), QStringLiteral("bairro"), TKeyField::Normal, QString(), -1};
    TStringField Logradouro{this, QStringLiteral("logradouro"), QStringLiteral("logradouro"), TKeyField::Normal, QString(), -1};
    // Text as well, so a house number with a letter, such as "12A", fits.
    TStringField Numero{this, QStringLiteral("numero"), QStringLiteral("numero"), TKeyField::Normal, QString(), -1};
    TStringField Complemento{this, QStringLiteral("complemento"), QStringLiteral("complemento"), TKeyField::Normal, QString(), -1};
    TStringField Cep{this, QStringLiteral("cep"), QStringLiteral("cep"), TKeyField::Normal, QString(), -1};
    TStringField Tel{this, QStringLiteral("tel"), QStringLiteral("tel"), TKeyField::Normal, QString(), -1};
    TStringField Cel{this, QStringLiteral("cel"), QStringLiteral("cel"), TKeyField::Normal, QString(), -1};
    TStringField Email{this, QStringLiteral("email"), QStringLiteral("email"), TKeyField::Normal, QString(), -1};
    // All six decimal fields of this row pass 2 as the last argument, while most in the sold-item
    // row pass 3. Check that number when copying a field from one class to the other.
    TCurrencyField SalarioFixo{this, QStringLiteral("salarioFixo"), QStringLiteral("salarioFixo"), TKeyField::Normal, Currency(), 2};
    TCurrencyField ComissaoVenda{this, QStringLiteral("comissaoVenda"), QStringLiteral("comissaoVenda"), TKeyField::Normal, Currency(), 2};
    TCurrencyField ComissaoServico{this, QStringLiteral("comissaoServico"), QStringLiteral("comissaoServico"), TKeyField::Normal, Currency(), 2};
    TCurrencyField LimiteCredito{this, QStringLiteral("limiteCredito"), QStringLiteral("limiteCredito"), TKeyField::Normal, Currency(), 2};
    TStringField Obs{this, QStringLiteral("obs"), QStringLiteral("obs"), TKeyField::Normal, QString(), -1};
    TStringField PlacaVeiculo{this, QStringLiteral("placaVeiculo"), QStringLiteral("placaVeiculo"), TKeyField::Normal, QString(), -1};
    TStringField UfVeiculo{this, QStringLiteral("ufVeiculo"), QStringLiteral("ufVeiculo"), TKeyField::Normal, QString(), -1};
    TStringField Rntc{this, QStringLiteral("rntc"), QStringLiteral("rntc"), TKeyField::Normal, QString(), -1};
    // A plain integer, not a date field. It starts from 0, which is no day of a month, and nothing
    // on this line limits it to 1 to 31.
    TIntegerField DiaVencimento{this, QStringLiteral("diaVencimento"), QStringLiteral("diaVencimento"), TKeyField::Normal, 0};
    // QDate() is a null date, for which isValid() is false, so code reading any of the four date
    // fields must expect one that was never filled.
    TDateField DtNascimento{this, QStringLiteral("dtNascimento"), QStringLiteral("dtNascimento"), TKeyField::Normal, QDate()};
    TStringField Profissao{this, QStringLiteral("profissao"), QStringLiteral("profissao"), TKeyField::Normal, QString(), -1};
    TStringField NomeMae{this, QStringLiteral("nomeMae"), QStringLiteral("nomeMae"), TKeyField::Normal, QString(), -1};
    TStringField EstadoCivil{this, QStringLiteral("estadoCivil"), QStringLiteral("estadoCivil"), TKeyField::Normal, QString(), -1};
    TStringField Adicional{this, QStringLiteral("adicional"), QStringLiteral("adicional"), TKeyField::Normal, QString(), -1};
    TStringField ContratoNumero{this, QStringLiteral("contratoNumero"), QStringLiteral("contratoNumero"), TKeyField::Normal, QString(), -1};
    TDateField ContratoData{this, QStringLiteral("contratoData"), QStringLiteral("contratoData"), TKeyField::Normal, QDate()};
    TCurrencyField ContratoValor{this, QStringLiteral("contratoValor"), QStringLiteral("contratoValor"), TKeyField::Normal, Currency(), 2};
    // Starts from 0, like the other integer ids. The Normal kind does not mark it as a reference,
    // so the declaration alone does not show that it points to another record.
    TIntegerField IdFaixaPreco{this, QStringLiteral("idFaixaPreco"), QStringLiteral("idFaixaPreco"), TKeyField::Normal, 0};
    TDateField DtAdmissao{this, QStringLiteral("dtAdmissao"), QStringLiteral("dtAdmissao"), TKeyField::Normal, QDate()};
    TDateField DtSaida{this, QStringLiteral("dtSaida"), QStringLiteral("dtSaida"), TKeyField::Normal, QDate()};
    TIntegerField IdRota{this, QStringLiteral("idRota"), QStringLiteral("idRota"), TKeyField::Normal, 0};
    TIntegerField Ordem{this, QStringLiteral("ordem"), QStringLiteral("ordem"), TKeyField::Normal, 0};
    // Only the first letter is lowered, giving "pRT" and not "prt"; a case-sensitive lookup has to
    // use exactly that spelling.
    TCurrencyField PRT{this, QStringLiteral("pRT"), QStringLiteral("pRT"), TKeyField::Normal, Currency(), 2};
    TStringField Coordenadas{this, QStringLiteral("coordenadas"), QStringLiteral("coordenadas"), TKeyField::Normal, QString(), -1};
    // The ninth role field, apart from the eight at the top. Code that copies or clears the roles
    // as a block must include it by name.
    TStringField TpRevendedor{this, QStringLiteral("tpRevendedor"), QStringLiteral("tpRevendedor"), TKeyField::Normal, QString(), -1};
    TIntegerField IdRevendedor{this, QStringLiteral("idRevendedor"), QStringLiteral("idRevendedor"), TKeyField::Normal, 0};
    TStringField UsuarioRevendedor{this, QStringLiteral("usuarioRevendedor"), QStringLiteral("usuarioRevendedor"), TKeyField::Normal, QString(), -1};
    TStringField SenhaRevendedor{this, QStringLiteral("senhaRevendedor"), QStringLiteral("senhaRevendedor"), TKeyField::Normal, QString(), -1};
    TIntegerField IdPlanoVenda{this, QStringLiteral("idPlanoVenda"), QStringLiteral("idPlanoVenda"), TKeyField::Normal, 0};
    TIntegerField PontosPorValorPago{this, QStringLiteral("pontosPorValorPago"), QStringLiteral("pontosPorValorPago"), TKeyField::Normal, 0};

    // The body runs after all the fields above are built, in the order they are declared. Moving a
    // declaration therefore changes the order in which the fields receive `this`.
    TPessoasDto();
};

}  // namespace delivery
