/*
 * Holds the in-memory side of a stock or fiscal movement: the translation between enums and stored
 * codes, the column tables, and the clearing, copying and list handling of header, items and
 * referenced documents. The two column tables pair a column name with a member pointer, and Clear
 * and Clone both walk them, so one entry there decides whether a field is reset and copied.
 * Members outside the tables, such as an item's Nome and Un, are handled by hand next to those
 * calls. The lists own their elements and hand out references, and they raise EParamError on a
 * null element or an index out of range.
 */
#include "sale/MovimentacaoDto.h"
#include "core/ClassErrors.h"
#include "sale/Calculo.h"

namespace {
// The position is the numeric value of TTipoNota, so the order must follow the enum: "NFe" is 7
// and "NFCe" is 13. A new kind also needs the 15 raised in CodigoTipoNota and IndiceTipoNota,
// which is written out there.
const char *const kTipoNota[] = {"-", "AJU", "AVA", "CF", "CMP", "CNF", "NF1", "NFe", "NVC", "SUC", "TRA", "VB", "PRO", "NFCe", "CFe"};
// Indexed by the value of TModoMov in the same way; IndiceModoMov has the length 3 written out.
const char *const kModoMov[] = {"-", "E", "S"};

// Sets each listed field to the empty value of its own type. The generic lambda is compiled once
// per member type the variant can hold, so numbers become 0 and strings empty without a switch on
// the type. Defaults that aren't empty have to be set again afterwards.
template <class R>
void clearFields(R &r, const std::vector<TColunaMov<R>> &cols)
{
    for (const auto &c : cols) std::visit([&](auto m) { r.*m = {}; }, c.campo);
}

// Copies field by field through the same table as clearFields. A member missing from the table
// keeps the value it had in the target.
template <class R>
void copyFields(R &to, const R &from, const std::vector<TColunaMov<R>> &cols)
{
    for (const auto &c : cols) std::visit([&](auto m) { to.*m = from.*m; }, c.campo);
}
} // namespace

QString CodigoTipoNota(TTipoNota t)
{
    // A value outside the table, possible through a cast from an integer, gives "-" instead of
    // reading past the array.
    const int i = int(t);
    return i >= 0 && i < 15 ? QString::fromLatin1(kTipoNota[i]) : QStringLiteral("-");
}

// Reverse of CodigoTipoNota. The whole code is compared, case included, so "CF" gives 3 and "CFe"
// gives 14, while "nfe" isn't found. Note the two different results for no kind: "-" gives 0, an
// empty or unknown code gives -1.
int IndiceTipoNota(const QString &codigo)
{
    for (int i = 0; i < 15; ++i)
        if (codigo == QLatin1String(kTipoNota[i])) return i;
    return -1;
}

// The fiscal document model of the three electronic kinds, as their access key carries it. 0 means
// the kind has no such model.
int ModeloTipoNota(TTipoNota t)
{
    switch (t) {
    case TTipoNota::tnNFe: return 55;
    case TTipoNota::tnNFCe: return 65;
    case TTipoNota::tnCFe: return 59;
    default: return 0;
    }
}

// Indexes the table directly, with no fallback as in CodigoTipoNota, so m must be one of the three
// values 0 to 2.
QString LetraModoMov(TModoMov m)
{
    return QString::fromLatin1(kModoMov[int(m)]);
}

// "E" gives 1 and "S" gives 2; "-" gives 0, but an empty or unknown letter gives -1, so callers
// must tell these apart.
int IndiceModoMov(const QString &letra)
{
    for (int i = 0; i < 3; ++i)
        if (letra == QLatin1String(kModoMov[i])) return i;
    return -1;
}

// The header's columns. A new scalar field of TMovimentacao needs an entry here, or Clear leaves
// its old value and Clone loses it. The lists LstNFRef and Itens aren't columns and are treated
// separately in both.
const std::vector<TColunaMov<TMovimentacao>> &ColunasMovimentacao()
{
    // Built once, at the first call, and shared by all later ones. The column name and the member
    // name can differ (pesoB is PesoBruto, numNF is NumNf), so the pairing matters, not the
    // spelling.
    static const std::vector<TColunaMov<TMovimentacao>> cols = {
    {"aidf", &TMovimentacao::Aidf},
    {"bairro", &TMovimentacao::Bairro},
    {"bcICMS", &TMovimentacao::BcIcms},
    {"bcICMSST", &TMovimentacao::BcIcmsSt},
    {"cep", &TMovimentacao::Cep},
    {"chaveNFe", &TMovimentacao::ChaveNfe},
    {"cidade", &TMovimentacao::Cidade},
    {"cidadeTransp", &TMovimentacao::CidadeTransp},
    {"codcidade", &TMovimentacao::Codcidade},
    {"codPais", &TMovimentacao::CodPais},
    {"complemento", &TMovimentacao::Complemento},
    {"cpfCnpj", &TMovimentacao::CpfCnpj},
    {"docProprio", &TMovimentacao::DocProprio},
    {"dtEmissao", &TMovimentacao::DtEmissao},
    {"dtMovimentacao", &TMovimentacao::DtMovimentacao},
    {"emial", &TMovimentacao::Emial},
    {"enderecoTransp", &TMovimentacao::EnderecoTransp},
    {"especie", &TMovimentacao::Especie},
    {"especieVolumes", &TMovimentacao::EspecieVolumes},
    {"finNFe", &TMovimentacao::FinNfe},
    {"hrEmissao", &TMovimentacao::HrEmissao},
    {"hrMovimentacao", &TMovimentacao::HrMovimentacao},
    {"idAidf", &TMovimentacao::IdAidf},
    {"idMovimentacao", &TMovimentacao::IdMovimentacao},
    {"idNatOp", &TMovimentacao::IdNatOp},
    {"idOperador", &TMovimentacao::IdOperador},
    {"idPessoa", &TMovimentacao::IdPessoa},
    {"IdTransportador", &TMovimentacao::IdTransportador},
    {"idVenda", &TMovimentacao::IdVenda},
    {"infAdFisco", &TMovimentacao::InfAdFisco},
    {"infCpl", &TMovimentacao::InfCpl},
    {"logradouro", &TMovimentacao::Logradouro},
    {"marcaVolumes", &TMovimentacao::MarcaVolumes},
    {"modFrete", &TMovimentacao::ModFrete},
    {"modoMov", &TMovimentacao::ModoMov},
    {"motivoCancelamento", &TMovimentacao::MotivoCancelamento},
    {"nomePessoa", &TMovimentacao::NomePessoa},
    {"numCCe", &TMovimentacao::NumCce},
    {"numeracaoVolumes", &TMovimentacao::NumeracaoVolumes},
    {"numero", &TMovimentacao::Numero},
    {"numFabricacao", &TMovimentacao::NumFabricacao},
    {"numNF", &TMovimentacao::NumNf},
    {"pesoB", &TMovimentacao::PesoBruto},
    {"pesoL", &TMovimentacao::PesoLiquido},
    {"placaVeicTransp", &TMovimentacao::PlacaveicTransp},
    {"qtdeVolumes", &TMovimentacao::QtdeVolumes},
    {"RNTC", &TMovimentacao::RNTC},
    {"rgIe", &TMovimentacao::Rgie},
    {"serie", &TMovimentacao::Serie},
    {"somaICMSST", &TMovimentacao::SomaIcmsSt},
    {"stMov", &TMovimentacao::StMov},
    {"telefone", &TMovimentacao::Telefone},
    {"textoCCe", &TMovimentacao::TextoCce},
    {"totalBruto", &TMovimentacao::TotalBruto},
    {"totalLiquido", &TMovimentacao::TotalLiquido},
    {"tpNota", &TMovimentacao::TpNota},
    {"tpEmissao", &TMovimentacao::TpEmissao},
    {"troco", &TMovimentacao::Troco},
    {"uf", &TMovimentacao::Uf},
    {"UfTransp", &TMovimentacao::UfTransp},
    {"ufVeicTrans", &TMovimentacao::UfVeicTrans},
    {"uuId", &TMovimentacao::Uuid},
    {"valAcrecimo", &TMovimentacao::ValAcrecimo},
    {"valCOFINS", &TMovimentacao::ValCofins},
    {"valDesconto", &TMovimentacao::ValDesconto},
    {"valFrete", &TMovimentacao::ValFrete},
    {"valICMS", &TMovimentacao::ValIcms},
    {"valICMSST", &TMovimentacao::ValIcmsSt},
    {"valIPI", &TMovimentacao::ValIpi},
    {"valII", &TMovimentacao::ValII},
    {"valOutrasDespesas", &TMovimentacao::ValOutrasDespesas},
    {"valPIS", &TMovimentacao::ValPis},
    {"valSeguro", &TMovimentacao::ValSeguro},
    {"nDI", &TMovimentacao::nDI},
    {"dDI", &TMovimentacao::dDI},
    {"xLocDesemb", &TMovimentacao::xLocDesemb},
    {"UFDesemb", &TMovimentacao::UFDesemb},
    {"dDesemb", &TMovimentacao::dDesemb},
    {"tpViaTransp", &TMovimentacao::tpViaTransp},
    {"vAFRMM", &TMovimentacao::vAFRMM},
    {"tpIntermedio", &TMovimentacao::tpIntermedio},    };
    return cols;
}

// The same for an item line. Nome, Un and ItensGrade have no entry, which is why Clear and
// copyScalars name the ones they handle.
const std::vector<TColunaMov<TItemMovimentacaoDto>> &ColunasItemMovimentacao()
{
    static const std::vector<TColunaMov<TItemMovimentacaoDto>> cols = {
    {"idMovimentacaoItem", &TItemMovimentacaoDto::IdMovimentacaoItem},
    {"bcCOFINS", &TItemMovimentacaoDto::BcCofins},
    {"bcICMS", &TItemMovimentacaoDto::BcIcms},
    {"bcICMSST", &TItemMovimentacaoDto::BcIcmsSt},
    {"bcIPI", &TItemMovimentacaoDto::BcIpi},
    {"bcPIS", &TItemMovimentacaoDto::BcPis},
    {"cancelado", &TItemMovimentacaoDto::Cancelado},
    {"codCfop", &TItemMovimentacaoDto::CodCfop},
    {"cstCOFINS", &TItemMovimentacaoDto::CstCofins},
    {"cstICMS", &TItemMovimentacaoDto::CstIcms},
    {"cstIPI", &TItemMovimentacaoDto::CstIpi},
    {"cstPIS", &TItemMovimentacaoDto::CstPis},
    {"idEstoque", &TItemMovimentacaoDto::IdEstoque},
    {"idItem", &TItemMovimentacaoDto::IdItem},
    {"idMovimentacao", &TItemMovimentacaoDto::IdMovimentacao},
    {"idProduto", &TItemMovimentacaoDto::IdProduto},
    {"infAdicionais", &TItemMovimentacaoDto::InfAdicionais},
    {"med_dFab", &TItemMovimentacaoDto::MedDFab},
    {"med_dVal", &TItemMovimentacaoDto::MedDVal},
    {"med_nLote", &TItemMovimentacaoDto::MedNLote},
    {"med_qLote", &TItemMovimentacaoDto::MedQLote},
    {"med_vPMC", &TItemMovimentacaoDto::MedVPmc},
    {"orig", &TItemMovimentacaoDto::Orig},
    {"pAgrICMSST", &TItemMovimentacaoDto::PAgrIcmsSt},
    {"pCOFINS", &TItemMovimentacaoDto::PCofins},
    {"pesoBruto", &TItemMovimentacaoDto::PesoBruto},
    {"pesoLiquido", &TItemMovimentacaoDto::PesoLiquido},
    {"pICMS", &TItemMovimentacaoDto::PIcms},
    {"pICMSST", &TItemMovimentacaoDto::PIcmsSt},
    {"pIPI", &TItemMovimentacaoDto::PIpi},
    {"pPIS", &TItemMovimentacaoDto::PPis},
    {"pRedICMS", &TItemMovimentacaoDto::PRedicms},
    {"pRedICMSST", &TItemMovimentacaoDto::PRedicmsSt},
    {"qtde", &TItemMovimentacaoDto::Qtde},
    {"qtdeDevolvida", &TItemMovimentacaoDto::QtdedeVolvida},
    {"subTotal", &TItemMovimentacaoDto::Subtotal},
    {"tipo", &TItemMovimentacaoDto::Tipo},
    {"valAcrecimo", &TItemMovimentacaoDto::ValAcrescimo},
    {"valDesconto", &TItemMovimentacaoDto::ValDesconto},
    {"valFrete", &TItemMovimentacaoDto::ValFrete},
    {"valOutrasDespesas", &TItemMovimentacaoDto::ValOutrasDespesas},
    {"valSeguro", &TItemMovimentacaoDto::ValSeguro},
    {"valUn", &TItemMovimentacaoDto::ValUn},
    {"vCOFINS", &TItemMovimentacaoDto::VCofins},
    {"veic_chassi", &TItemMovimentacaoDto::VeicChassi},
    {"veic_tpOperacao", &TItemMovimentacaoDto::VeicTpOperacao},
    {"veic_anoFabricacao", &TItemMovimentacaoDto::VeicAnoFabricacao},
    {"veic_anoModelo", &TItemMovimentacaoDto::VeicAnoModelo},
    {"veic_cilindrada", &TItemMovimentacaoDto::VeicCilindrada},
    {"veic_cmt", &TItemMovimentacaoDto::VeicCmt},
    {"veic_codMarcaModelo", &TItemMovimentacaoDto::VeicCodMarcaModelo},
    {"veic_codCor", &TItemMovimentacaoDto::VeicCodCor},
    {"veic_corDENETRAN", &TItemMovimentacaoDto::VeicCorDenatran},
    {"veic_descCor", &TItemMovimentacaoDto::VeicDesccor},
    {"veic_distEntreEixos", &TItemMovimentacaoDto::VeicDistEntreEixos},
    {"veic_especieVeiculo", &TItemMovimentacaoDto::VeicEspecieVeiculo},
    {"veic_lotacao", &TItemMovimentacaoDto::VeicLotacao},
    {"veic_numMotor", &TItemMovimentacaoDto::VeicNumMotor},
    {"veic_numSerie", &TItemMovimentacaoDto::VeicNumSerie},
    {"veic_potencia", &TItemMovimentacaoDto::VeicPotencia},
    {"veic_tpPintura", &TItemMovimentacaoDto::VeicTpPintura},
    {"veic_tpVeiculo", &TItemMovimentacaoDto::VeicTpVeiculo},
    {"veic_tpCombustivel", &TItemMovimentacaoDto::VeicTpCombustivel},
    {"vICMS", &TItemMovimentacaoDto::VIcms},
    {"vICMSST", &TItemMovimentacaoDto::VIcmsSt},
    {"vIPI", &TItemMovimentacaoDto::VIpi},
    {"vPIS", &TItemMovimentacaoDto::VPis},
    {"nAdicao", &TItemMovimentacaoDto::nAdicao},
    {"nSeqAdic", &TItemMovimentacaoDto::nSeqAdic},
    {"cFabricante", &TItemMovimentacaoDto::cFabricante},
    {"pFCPUFDest", &TItemMovimentacaoDto::PFCPUFDest},
    {"pICMSUFDest", &TItemMovimentacaoDto::PICMSUFDest},
    {"bcII", &TItemMovimentacaoDto::bcII},
    {"vDespAdu", &TItemMovimentacaoDto::vDespAdu},
    {"vII", &TItemMovimentacaoDto::vII},
    {"vIOF", &TItemMovimentacaoDto::vIOF},
    {"comb_CODIF", &TItemMovimentacaoDto::Comb_CODIF},
    {"comb_cProdANP", &TItemMovimentacaoDto::Comb_cProdANP},    };
    return cols;
}

void TItemMovimentacaoDto::Clear()
{
    clearFields(*this, ColunasItemMovimentacao());
    Nome.clear();
    Un.clear();
    // Must follow clearFields, which has just emptied this column: a cleared line counts as not
    // cancelled.
    Cancelado = QStringLiteral("N");
    ItensGrade.clear();
}

// Copies the columns plus the two texts that have none. ItensGrade isn't touched, so the target
// keeps its own.
void TItemMovimentacaoDto::copyScalars(const TItemMovimentacaoDto &o)
{
    copyFields(*this, o, ColunasItemMovimentacao());
    Nome = o.Nome;
    Un = o.Un;
}

// The copy carries the ids too (IdMovimentacaoItem, IdMovimentacao), and its ItensGrade is that of
// a newly built item. The caller owns it.
std::unique_ptr<TItemMovimentacaoDto> TItemMovimentacaoDto::Clone() const
{
    auto c = std::make_unique<TItemMovimentacaoDto>();
    c->copyScalars(*this);
    return c;
}

// Computed anew at each call from quantity and unit price; it neither reads nor updates Subtotal,
// and freight, insurance and taxes stay out of it.
Currency TItemMovimentacaoDto::GetTotal() const
{
    const auto v = TCalculo::Produto(Qtde, ValUn);
    // Type C, in either case, cuts the product to cents, the others round it. 2 x 0.619 = 1.238
    // becomes 1.23 for C and 1.24 otherwise. This happens before the discount and surcharge, so
    // with 0.10 off and 0.05 added the totals are 1.18 and 1.19.
    const Currency s = Tipo.toUpper() == QLatin1String("C") ? TCalculo::Truncamento(-2, v) : TCalculo::Arredondamento(-2, v);
    // Rounded again because the discount and surcharge may themselves hold fractions of a cent.
    return TCalculo::Arredondamento(-2, s - ValDesconto + ValAcrescimo);
}

// Takes ownership and returns the new item's index. Items are held by pointer, so references got
// earlier from Items or Find stay valid when the vector grows.
int TListaItemMovimentacao::Add(std::unique_ptr<TItemMovimentacaoDto> item)
{
    if (!item) throw EParamError(QStringLiteral("Informe o item da movimentação."));
    fItens.push_back(std::move(item));
    return int(fItens.size()) - 1;
}

TItemMovimentacaoDto &TListaItemMovimentacao::Items(int index) const
{
    if (index < 0 || index >= int(fItens.size()))
        throw EParamError(QStringLiteral("Item %1 fora da lista (%2 itens).").arg(index).arg(fItens.size()));
    return *fItens[size_t(index)];
}

void TListaItemMovimentacao::SetItems(int index, std::unique_ptr<TItemMovimentacaoDto> item)
{
    // Called only for its range check, which raises before anything is changed.
    Items(index);
    if (!item) throw EParamError(QStringLiteral("Informe o item da movimentação."));
    // Destroys the item that was there; references and pointers to it must not be used afterwards.
    fItens[size_t(index)] = std::move(item);
}

// Searches by IdItem, not by position or by IdMovimentacaoItem. With duplicates the first one
// wins, and cancelled lines are found as well. The pointer still belongs to the list.
TItemMovimentacaoDto *TListaItemMovimentacao::Find(const QVariant &idItem) const
{
    bool ok = false;
    const int id = idItem.toInt(&ok);
    // A null variant or a text that isn't a number finds nothing, instead of being taken as id 0.
    if (!ok) return nullptr;
    for (const auto &i : fItens)
        if (i->IdItem == id) return i.get();
    return nullptr;
}

int TListaNotasReferenciadas::Add(std::unique_ptr<TNotasReferenciadas> nota)
{
    if (!nota) throw EParamError(QStringLiteral("Informe o documento referenciado."));
    fItens.push_back(std::move(nota));
    return int(fItens.size()) - 1;
}

// Like the item list, it returns a modifiable reference even from a const list, and the list keeps
// ownership.
TNotasReferenciadas &TListaNotasReferenciadas::Items(int index) const
{
    if (index < 0 || index >= int(fItens.size()))
        throw EParamError(QStringLiteral("Documento referenciado %1 fora da lista.").arg(index));
    return *fItens[size_t(index)];
}

void TMovimentacao::Clear()
{
    clearFields(*this, ColunasMovimentacao());
    // These three follow clearFields because it empties them too. With TpNota at "-"
    // IndiceTipoNota gives 0, where an empty text would give -1.
    StMov = QStringLiteral("M");
    TpNota = QStringLiteral("-");
    TpEmissao = QStringLiteral("1");
    LstNFRef.Clear();
    Itens.Clear();
}

// A deep copy: each referenced document and item is cloned in order, so changing the copy leaves
// the original alone. Ids, number and access key are copied with the other columns, so the copy
// still identifies the same movement.
std::unique_ptr<TMovimentacao> TMovimentacao::Clone() const
{
    auto c = std::make_unique<TMovimentacao>();
    copyFields(*c, *this, ColunasMovimentacao());
    for (int i = 0; i < LstNFRef.Count(); ++i) c->LstNFRef.Add(LstNFRef.Items(i).Clone());
    for (int i = 0; i < Itens.Count(); ++i) c->Itens.Add(Itens.Items(i).Clone());
    return c;
}
