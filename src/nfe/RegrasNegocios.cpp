/*
 * Checks a built note against the tax authority's business rules and returns the rejections as
 * text, leaving the note unchanged. One TVerificacao serves one check: the rules common to both
 * models run first, then those of model 65 or 55, then the download persons, the items, the totals
 * and the payments. A failed rule does not stop the run; its text is appended, and an empty list
 * means the note passed. The item pass also adds up the amounts and sets the flags that the totals
 * pass needs, so it must come before it.
 */
#include "nfe/RegrasNegocios.h"

#include "core/Clock.h"
#include "core/StringUtils.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/ValidacaoFiscal.h"

#include <QStringList>
#include <cmath>

using namespace fis;

namespace {

// The authority's rejections, by code, as the operator reads them. The item texts end in
// "[nItem: " and get the item's number and "]".
struct TRejeicao {
    int codigo;
    // Begins with the rejection number, so the list shows the code through this text. It is UTF-8,
    // which is why falha and falhaItem decode it with fromUtf8.
    const char *texto;
};

namespace rej {
// every note
constexpr TRejeicao r701{701, "701-Rejeição: Versão inválida"};
constexpr TRejeicao r502{502, "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes"};
constexpr TRejeicao r897{897, "897-Rejeição: Código numérico em formato inválido "};
constexpr TRejeicao r226{226, "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora"};
constexpr TRejeicao r703{703, "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento"};
constexpr TRejeicao r228{228, "228-Rejeição: Data de Emissão muito atrasada"};
constexpr TRejeicao r253{253, "253-Rejeição: Digito Verificador da chave de acesso composta inválida"};
constexpr TRejeicao r270{270, "270-Rejeição: Código Município do Fato Gerador: dígito inválido"};
constexpr TRejeicao r271{271, "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente"};
constexpr TRejeicao r570{570, "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC"};
constexpr TRejeicao r571{571, "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN"};
constexpr TRejeicao r713{713, "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada"};
constexpr TRejeicao r252{252, "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do ambiente do Web Service)"};
constexpr TRejeicao r370{370, "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido"};
constexpr TRejeicao r556{556, "556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal"};
constexpr TRejeicao r557{557, "557-A Justificativa de entrada em contingência deve ser informada"};
constexpr TRejeicao r558{558, "558-Rejeição: Data de entrada em contingência posterior a data de recebimento"};
constexpr TRejeicao r569{569, "569-Rejeição: Data de entrada em contingência muito atrasada"};
constexpr TRejeicao r207{207, "207-Rejeição: CNPJ do emitente inválido"};
constexpr TRejeicao r272{272, "272-Rejeição: Código Município do Emitente: dígito inválido"};
constexpr TRejeicao r273{273, "273-Rejeição: Código Município do Emitente: difere da UF do emitente"};
constexpr TRejeicao r229{229, "229-Rejeição: IE do emitente não informada"};
constexpr TRejeicao r209{209, "209-Rejeição: IE do emitente inválida "};
constexpr TRejeicao r208{208, "208-Rejeição: CNPJ do destinatário inválido"};
constexpr TRejeicao r513{513, "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\""};
constexpr TRejeicao r276{276, "276-Rejeição: Código Município do Local de Retirada: dígito inválido"};
constexpr TRejeicao r277{277, "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada"};
constexpr TRejeicao r515{515, "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\""};
constexpr TRejeicao r278{278, "278-Rejeição: Código Município do Local de Entrega: dígito inválido"};
constexpr TRejeicao r279{279, "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega"};
constexpr TRejeicao r542{542, "542-Rejeição: CNPJ do Transportador inválido"};
constexpr TRejeicao r543{543, "543-Rejeição: CPF do Transportador inválido"};
constexpr TRejeicao r559{559, "559-Rejeição: UF do Transportador não informada"};
constexpr TRejeicao r544{544, "544-Rejeição: IE do Transportador inválida"};
// NFC-e
constexpr TRejeicao r704{704, "704-Rejeição: NFC-e com Data-Hora de emissão atrasada"};
constexpr TRejeicao r705{705, "705-Rejeição: NFC-e com data de entrada/saída"};
constexpr TRejeicao r706{706, "706-Rejeição: NFC-e para operação de entrada"};
constexpr TRejeicao r707{707, "707-NFC-e para operação interestadual ou com o exterior"};
constexpr TRejeicao r709{709, "709-Rejeição: NFC-e com formato de DANFE inválido"};
constexpr TRejeicao r712{712, "712-Rejeição: NF-e com contingência off-line"};
constexpr TRejeicao r782{782, "782-Rejeição: NFC-e não é autorizada pelo SCAN"};
constexpr TRejeicao r783{783, "783-Rejeição: NFC-e não é autorizada pela SVC"};
constexpr TRejeicao r715{715, "715-Rejeição: Rejeição: NFC-e com finalidade inválida"};
constexpr TRejeicao r716{716, "716-Rejeição: NFC-e em operação não destinada a consumidor final"};
constexpr TRejeicao r717{717, "717-Rejeição: NFC-e em operação não presencial"};
constexpr TRejeicao r785{785, "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF"};
constexpr TRejeicao r708{708, "708-Rejeição: NFC-e não pode referenciar documento fiscal"};
constexpr TRejeicao r718{718, "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário"};
constexpr TRejeicao r787{787, "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário"};
constexpr TRejeicao r789{789, "789-Rejeição: NFC-e para destinatário contribuinte de ICMS"};
constexpr TRejeicao r729{729, "729-Rejeição: NFC-e com informação da IE do destinatário"};
constexpr TRejeicao r730{730, "730-Rejeição: NFC-e com Inscrição Suframa"};
constexpr TRejeicao r753{753, "753-Rejeição: NFC-e com Frete"};
constexpr TRejeicao r754{754, "754-Rejeição: NFC-e com dados do Transportador"};
constexpr TRejeicao r786{786, "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador"};
constexpr TRejeicao r755{755, "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte"};
constexpr TRejeicao r756{756, "756-Rejeição: NFC-e com dados do veículo de Transporte"};
constexpr TRejeicao r757{757, "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte"};
constexpr TRejeicao r758{758, "758-Rejeição: NFC-e com dados do Vagão de Transporte"};
constexpr TRejeicao r759{759, "759-Rejeição: NFC-e com dados da Balsa de Transporte"};
constexpr TRejeicao r760{760, "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)"};
// Rejection 769 exists twice because its text names the model: this one is raised by somenteNFCe
// for any layout version, r769NFe by somenteNFe from version 4.00 on.
constexpr TRejeicao r769NFCe{769, "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento"};
constexpr TRejeicao r762{762, "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)"};
constexpr TRejeicao r763{763, "763-Rejeição: NFC-e com dados de aquisição de Cana"};
// NF-e
constexpr TRejeicao r504{504, "504-Rejeição: Data de Entrada/Saída posterior ao permitido"};
constexpr TRejeicao r505{505, "505-Rejeição: Data de Entrada/Saída anterior ao permitido"};
constexpr TRejeicao r506{506, "506-Rejeição: Data de Saída menor que a Data de Emissão"};
constexpr TRejeicao r710{710, "710-Rejeição: NF-e com formato de DANFE inválido"};
constexpr TRejeicao r711{711, "711-Rejeição: NF-e com contingência off-line"};
constexpr TRejeicao r254{254, "254-Rejeição: NF-e complementar não possui NF referenciada"};
constexpr TRejeicao r255{255, "255-Rejeição: NF-e complementar possui mais de uma NF referenciada"};
constexpr TRejeicao r269{269, "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada"};
constexpr TRejeicao r678{678, "678-Rejeição: NF referenciada com UF diferente da NF-e complementar"};
constexpr TRejeicao r321{321, "321-Rejeição: NF-e devolução não possui NF referenciada"};
constexpr TRejeicao r794{794, "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio"};
constexpr TRejeicao r237{237, "237-Rejeição: CPF do destinatário inválido"};
constexpr TRejeicao r721{721, "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF"};
constexpr TRejeicao r723{723, "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final"};
constexpr TRejeicao r724{724, "724-Rejeição: NF-e sem o nome do destinatário"};
constexpr TRejeicao r726{726, "726-Rejeição: NF-e sem a informação de endereço do destinatário"};
constexpr TRejeicao r509{509, "509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior"};
constexpr TRejeicao r727{727, "727-Rejeição: Operação com Exterior e UF diferente de EX"};
constexpr TRejeicao r771{771, "771-Rejeição: Operação Interestadual e UF de destino com EX"};
constexpr TRejeicao r773{773, "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial"};
constexpr TRejeicao r790{790, "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS"};
constexpr TRejeicao r768{768, "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento"};
constexpr TRejeicao r769NFe{769, "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento"};
constexpr TRejeicao r864{864, "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF referenciada"};
constexpr TRejeicao r868{868, "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados"};
// invoice
constexpr TRejeicao r895{895, "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura"};
constexpr TRejeicao r896{896, "896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto"};
constexpr TRejeicao r857{857, "857-Rejeição: Número da parcela inválido ou não informado"};
constexpr TRejeicao r894{894, "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão"};
constexpr TRejeicao r867{867, "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela anterior"};
constexpr TRejeicao r872{872, "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura"};
// persons allowed to download the XML
constexpr TRejeicao r325{325, "325-Rejeição: CPF autorizado para download inválido"};
constexpr TRejeicao r323{323, "323-Rejeição: CNPJ autorizado para download inválido"};
// items
constexpr TRejeicao r777{777, "777-Rejeição: Obrigatória a informação do NCM completo [nItem: "};
constexpr TRejeicao r725{725, "725-Rejeição: NFC-e com CFOP inválido [nItem: "};
constexpr TRejeicao r774{774, "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: "};
constexpr TRejeicao r736{736, "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: "};
constexpr TRejeicao r737{737, "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: "};
constexpr TRejeicao r738{738, "738-Rejeição: NFC-e com grupo de Armamentos [nItem: "};
constexpr TRejeicao r348{348, "348-Rejeição: NFC-e com grupo RECOPI [nItem: "};
constexpr TRejeicao r766{766, "766-Rejeição: NFC-e com CST 50-Suspensão [nItem: "};
constexpr TRejeicao r740{740, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: "};
constexpr TRejeicao r741{741, "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: "};
constexpr TRejeicao r742{742, "742-Rejeição: NFC-e com grupo do IPI [nItem: "};
constexpr TRejeicao r743{743, "743-Rejeição: NFC-e com grupo do II [nItem: "};
constexpr TRejeicao r746{746, "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: "};
constexpr TRejeicao r749{749, "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: "};
constexpr TRejeicao r856{856, "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: "};
constexpr TRejeicao r528{528, "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: "};
constexpr TRejeicao r629{629, "629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e Quantidade Comercial [nItem: "};
constexpr TRejeicao r625{625, "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: "};
constexpr TRejeicao r530{530, "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: "};
constexpr TRejeicao r287{287, "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: "};
constexpr TRejeicao r611{611, "611-Rejeição: GTIN (cEAN) inválido [nItem: "};
constexpr TRejeicao r882{882, "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: "};
constexpr TRejeicao r885{885, "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: "};
constexpr TRejeicao r612{612, "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: "};
constexpr TRejeicao r884{884, "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: "};
constexpr TRejeicao r886{886, "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: "};
constexpr TRejeicao r889{889, "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: "};
constexpr TRejeicao r879{879, "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante [nItem: "};
constexpr TRejeicao r489{489, "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: "};
constexpr TRejeicao r854{854, "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: "};
constexpr TRejeicao r877{877, "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: "};
constexpr TRejeicao r870{870, "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: "};
constexpr TRejeicao r873{873, "873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: "};
constexpr TRejeicao r461{461, "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP [nItem: "};
constexpr TRejeicao r855{855, "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 [nItem: "};
// after the items
constexpr TRejeicao r772{772, "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente"};
constexpr TRejeicao r531{531, "531-Rejeição: Total da BC ICMS difere do somatório dos itens"};
constexpr TRejeicao r532{532, "532-Rejeição: Total do ICMS difere do somatório dos itens"};
constexpr TRejeicao r795{795, "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens"};
constexpr TRejeicao r533{533, "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens"};
constexpr TRejeicao r534{534, "534-Rejeição: Total do ICMS-ST difere do somatório dos itens"};
constexpr TRejeicao r564{564, "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens"};
constexpr TRejeicao r535{535, "535-Rejeição: Total do Frete difere do somatório dos itens"};
constexpr TRejeicao r536{536, "536-Rejeição: Total do Seguro difere do somatório dos itens"};
constexpr TRejeicao r537{537, "537-Rejeição: Total do Desconto difere do somatório dos itens"};
constexpr TRejeicao r601{601, "601-Rejeição: Total do II difere do somatório dos itens"};
constexpr TRejeicao r538{538, "538-Rejeição: Total do IPI difere do somatório dos itens"};
constexpr TRejeicao r602{602, "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS"};
constexpr TRejeicao r603{603, "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS"};
constexpr TRejeicao r604{604, "604-Rejeição: Total do vOutro difere do somatório dos itens"};
constexpr TRejeicao r861{861, "861-Rejeição: Total do FCP difere do somatório dos itens"};
constexpr TRejeicao r862{862, "862-Rejeição: Total do FCP ST difere do somatório dos itens"};
constexpr TRejeicao r859{859, "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens"};
constexpr TRejeicao r863{863, "863-Rejeição: Total do IPI devolvido difere do somatório dos itens"};
constexpr TRejeicao r610{610, "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF."};
constexpr TRejeicao r685{685, "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens"};
// payments
constexpr TRejeicao r767{767, "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal"};
constexpr TRejeicao r899{899, "899-Rejeição: Informado incorretamente o campo meio de pagamento"};
constexpr TRejeicao r865{865, "865-Rejeição: Total dos pagamentos menor que o total da nota"};
constexpr TRejeicao r866{866, "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota"};
constexpr TRejeicao r869{869, "869-Rejeição: Valor do troco incorreto"};
constexpr TRejeicao r871{871, "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento"};
} // namespace rej

// States where the authority refuses off-line NFC-e, and those without home delivery (a
// placeholder until one is named).
const QStringList kUFSemOffLine{QStringLiteral("SP")};
const QStringList kUFSemEntregaDomicilio{QStringLiteral("XX")};
// Searched as one string by itens. The commas keep a four-digit CFOP from matching across two
// entries, so a new code must be added with its comma.
constexpr const char *kCFOPsNFCe = "XXXX,5101,5102,5103,5104,5115,5405,5656,5667,5933";
// An item whose comb.cProdANP equals this code is treated as GLP: rules 854, 855 and 856 then
// apply to it, and 461 applies to the items that are not GLP.
constexpr int kANPGLP = 210203001;
constexpr int kMunicipioExterior = 9999999;

// Money sums run on the raw four-decimal values in 128 bits, so no note overflows the check.
using Soma = __int128;
Soma bruto(const Currency &c) { return Soma(c.raw()); }

// Text made of blanks counts as empty here. Rules that call isEmpty directly are stricter about
// this: for them a single space is already a value.
bool vazio(const QString &s) { return s.trimmed().isEmpty(); }
QString digitos(const QString &s) { return SomenteNumeros(s.trimmed()); }
// Gives the state part of a municipality code as text: 3550308 gives "35". An unset code 0 gives
// "0", which equals no two-digit state code, so the comparisons made with it fail.
QString doisPrimeiros(int codigo) { return QString::number(codigo).left(2); }
// The literal "SEM GTIN" declares that the product has no barcode, so it counts as not informed
// and the digit and prefix rules are skipped for it. The comparison is case-sensitive, after
// trimming.
bool gtinInformado(const QString &gtin)
{
    const QString t = gtin.trimmed();
    return !t.isEmpty() && t != QLatin1String("SEM GTIN");
}

// An unset date-time reads as the oldest one, so it is "long ago", never "in the future".
QDateTime ouAntigo(const QDateTime &dt)
{
    return dt.isValid() ? dt : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
}
// Signed and fractional: 36 hours give 1.5, and the result is negative when ate comes before de. A
// test for "more than 30" therefore looks in one direction only, and the caller picks past or
// future by the order of the arguments.
double diasEntre(const QDateTime &de, const QDateTime &ate)
{
    return double(ouAntigo(de).msecsTo(ouAntigo(ate))) / 86400000.0;
}

// Holds the state of a single check. The sums, the flags and the list start empty and only grow,
// so executar must run once per object; a second run would double the sums and repeat the
// rejections. The note and the settings are kept by reference and must outlive the object.
class TVerificacao {
public:
    TVerificacao(const TNFe &n, const TConfigRegrasNegocios &c) : nfe(n), conf(c)
    {
        const QDateTime agora = Clock::now();
        // Five minutes of tolerance for clocks that differ: a note dated four minutes ahead still
        // passes rule 703. The moment is taken once, so every date rule of this check measures
        // from the same instant.
        referencia = agora.addSecs(300);
        nfce = n.Ide.modelo == 65;
        nfe55 = n.Ide.modelo == 55;
        versao = n.infNFe.Versao();
        // The version is a floating-point number, so the small margin keeps a 4.00 that is stored
        // slightly below 4 from being read as an older layout.
        v400 = versao >= 4.0 - 1e-9;
    }

    // The order of the calls is the order in which the operator reads the rejections. totais
    // depends on the sums and flags left by itens, so those two cannot be swapped. A note whose
    // model is neither 65 nor 55 still goes through the common rules, the items and the totals.
    QString executar()
    {
        todaNota();
        if (nfce)
            somenteNFCe();
        if (nfe55)
            somenteNFe();
        autorizados();
        itens();
        totais();
        pagamentos();
        return lista;
    }

private:
    const TNFe &nfe;
    const TConfigRegrasNegocios &conf;
    // Start of the check plus five minutes, not the current time; rules that need "now" have to
    // allow for the difference.
    QDateTime referencia;
    bool nfce = false, nfe55 = false, v400 = false;
    double versao = 0;
    // One rejection per line, each ended by CR LF, including the last. Empty means that no rule
    // has failed so far.
    QString lista;

    // sums over the items that count in the total
    Soma sTotTrib = 0, sBC = 0, sICMS = 0, sICMSDeson = 0, sBCST = 0, sICMSST = 0, sFCP = 0, sFCPST = 0,
         sFCPSTRet = 0, sFrete = 0, sSeg = 0, sDesc = 0, sOutro = 0, sII = 0, sIPI = 0, sPIS = 0, sCOFINS = 0,
         sISSQNBC = 0, sIPIDevol = 0, sProd = 0;
    // Set by itens when at least one item qualifies, and then valid for the whole note in totais:
    // the first selects the formula of the expected total, the second switches off rule 610, the
    // third switches off rule 772.
    bool faturamentoDireto = false, importacao = false, combOutraUF = false;

    // The condition describes the fault, not the valid state: true adds the rejection. Nothing is
    // thrown or returned, so all the rules run and the operator gets the complete list at once.
    void falha(bool condicao, const TRejeicao &r)
    {
        if (condicao)
            lista += QString::fromUtf8(r.texto) + QStringLiteral("\r\n");
    }
    // Closes the bracket that the item texts leave open, so rule 777 on item 3 ends in "[nItem:
    // 3]". Pass it only texts ending in "[nItem: "; the others belong to falha.
    void falhaItem(bool condicao, const TRejeicao &r, int nItem)
    {
        if (condicao)
            lista += QString::fromUtf8(r.texto) + QString::number(nItem) + QStringLiteral("]\r\n");
    }

    // The key's fields without its check digit, as the document's own fields compose them.
    bool idCorresponde() const
    {
        const TIde &ide = nfe.Ide;
        // With no issue date the year and month come from 1899-12-30 and read "9912", so a key
        // made with a real date does not match and rule 502 reports it.
        const QDate emissao = ouAntigo(ide.dEmi).date();
        // The parts have fixed widths, and numbers are padded with zeros on the left: month 3 of a
        // year ending in 24 gives "2403", series 1 gives "001", number 123 gives "000000123". An
        // 11-digit CPF as issuer is padded to the 14 places of a CNPJ. The order of the parts is
        // that of the access key and must not change.
        const QString esperado = QStringLiteral("%1").arg(ide.cUF, 2, 10, QLatin1Char('0'))
                                 + QStringLiteral("%1").arg(emissao.year() % 100, 2, 10, QLatin1Char('0'))
                                 + QStringLiteral("%1").arg(emissao.month(), 2, 10, QLatin1Char('0'))
                                 + SomenteNumeros(nfe.Emit.CNPJCPF).rightJustified(14, QLatin1Char('0'))
                                 + QStringLiteral("%1").arg(ide.modelo, 2, 10, QLatin1Char('0'))
                                 + QStringLiteral("%1").arg(ide.serie, 3, 10, QLatin1Char('0'))
                                 + QStringLiteral("%1").arg(ide.nNF, 9, 10, QLatin1Char('0'))
                                 + TipoEmissaoToStr(ide.tpEmis)
                                 + QStringLiteral("%1").arg(ide.cNF, 8, 10, QLatin1Char('0'));
        const QString id = QStringLiteral("NFe") + SomenteNumeros(nfe.infNFe.ID);
        // Skips the three letters of the prefix and compares as many characters as were composed,
        // leaving the check digit to rule 253. A key that is too short yields a shorter piece and
        // so fails.
        return id.mid(3, esperado.size()) == esperado;
    }

    // Serves both the pickup and the delivery place; the caller passes the three rejections that
    // name the place. A place left blank raises nothing, because each rule first requires a state
    // or a municipality name.
    void local(const TLocal &l, const TRejeicao &rEX, const TRejeicao &rDigito, const TRejeicao &rUF)
    {
        falha(l.UF == QLatin1String("EX") && l.cMun != kMunicipioExterior, rEX);
        // Abroad (UF "EX") the municipality is 9999999 or 513/515 says so: no state code to compare with.
        const bool noBrasil = l.UF != QLatin1String("EX");
        falha(noBrasil && !l.xMun.isEmpty() && !ValidarCodigoMunicipio(l.cMun), rDigito);
        // Compares the state taken from the municipality code with the one of the UF: 3550308
        // gives "35", which agrees with SP. A missing code is not compared, so a place with just a
        // UF does not fail here.
        falha(noBrasil && !l.UF.isEmpty() && l.cMun > 0 && doisPrimeiros(l.cMun) != QString::number(CodigoDaUF(l.UF)),
              rUF);
    }

    // Rules that hold for both models. The issuer's state is checked from two sides: the
    // municipality of the address against the state configured for the authority (226), and the
    // municipalities against the UF written in the address (271 and 273).
    void todaNota()
    {
        const TIde &ide = nfe.Ide;
        const TEmit &emitente = nfe.Emit;
        const TenderEmit &ender = emitente.EnderEmit;
        const QString codigoUFEmit = QString::number(CodigoDaUF(ender.UF));
        const bool tpContingenciaSVC = ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS;

        // The margin lets a version of exactly 3.10 pass whatever its binary rounding.
        falha(versao < 3.10 - 1e-9, rej::r701);
        falha(!idCorresponde(), rej::r502);
        falha(!CodigoNumericoValido(ide.cNF, ide.nNF), rej::r897);
        falha(doisPrimeiros(ender.cMun) != QString::number(conf.UFCodigo), rej::r226);
        // A missing issue date reads as 1899, so it passes this rule and is caught by the next one
        // as far too old.
        falha(ouAntigo(ide.dEmi) > referencia, rej::r703);
        // Measured from the reference time, five minutes ahead of the clock, so the limit is
        // reached five minutes before 30 full days have passed.
        falha(diasEntre(ide.dEmi, referencia) > 30, rej::r228);
        falha(!ValidarChaveAcesso(nfe.infNFe.ID), rej::r253);
        falha(!ValidarCodigoMunicipio(ide.cMunFG), rej::r270);
        falha(doisPrimeiros(ide.cMunFG) != codigoUFEmit, rej::r271);
        // These three rules keep the note's emission type in step with the mode the emitter is set
        // to. A SCAN or SVC note needs an emitter that has left the normal mode, and an emitter
        // set to SCAN or to either SVC accepts only notes of that kind; SVC-AN and SVC-RS count as
        // equal here.
        falha((ide.tpEmis == teSCAN || tpContingenciaSVC) && conf.FormaEmissao == teNormal, rej::r570);
        falha(conf.FormaEmissao == teSCAN && ide.tpEmis != teSCAN, rej::r571);
        falha((conf.FormaEmissao == teSVCAN || conf.FormaEmissao == teSVCRS) && !tpContingenciaSVC, rej::r713);
        falha(conf.Ambiente != ide.tpAmb, rej::r252);
        falha((ide.procEmi == peAvulsaFisco || ide.procEmi == peAvulsaContribuinte) && ide.tpEmis != teNormal,
              rej::r370);
        // A normal emission must carry neither a reason nor a contingency time; either one alone
        // is enough to reject. The next rule is its counterpart and demands the reason for the
        // three types it names.
        falha(ide.tpEmis == teNormal && (!ide.xJust.isEmpty() || ide.dhCont.isValid()), rej::r556);
        falha((ide.tpEmis == teContingencia || ide.tpEmis == teFSDA || ide.tpEmis == teOffLine)
                  && ide.xJust.isEmpty(),
              rej::r557);
        // The validity test matters in both rules on this field. Without it the 30-day rule would
        // read an unset time as 1899 and reject the notes that were never in contingency.
        falha(ide.dhCont.isValid() && ide.dhCont > referencia, rej::r558);
        falha(ide.dhCont.isValid() && diasEntre(ide.dhCont, referencia) > 30, rej::r569);
        falha(!ValidarCNPJouCPF(emitente.CNPJCPF), rej::r207);
        falha(!ValidarCodigoMunicipio(ender.cMun), rej::r272);
        falha(doisPrimeiros(ender.cMun) != codigoUFEmit, rej::r273);
        falha(emitente.IE.isEmpty(), rej::r229);
        falha(!ValidarIE(emitente.IE, ender.UF), rej::r209);
        // Only a document with 14 digits or more is tested as a CNPJ. A shorter one is taken up by
        // somenteNFe, which validates up to 11 digits as a CPF under rule 237.
        falha(digitos(nfe.Dest.CNPJCPF).size() > 13 && !ValidarCNPJ(nfe.Dest.CNPJCPF), rej::r208);
        local(nfe.Retirada, rej::r513, rej::r276, rej::r277);
        local(nfe.Entrega, rej::r515, rej::r278, rej::r279);

        const TTransporta &t = nfe.Transp.Transporta;
        // The carrier is optional, so its document is validated only when one is given; the number
        // of digits then decides between the CNPJ and the CPF rule.
        const bool comDocumento = !vazio(t.CNPJCPF);
        falha(comDocumento && digitos(t.CNPJCPF).size() > 13 && !ValidarCNPJ(t.CNPJCPF), rej::r542);
        falha(comDocumento && digitos(t.CNPJCPF).size() < 12 && !ValidarCPF(t.CNPJCPF), rej::r543);
        // The registration is validated by the rules of its state, so a carrier with an IE needs a
        // UF as well.
        falha(!vazio(t.IE) && vazio(t.UF), rej::r559);
        falha(!vazio(t.IE) && !ValidarIE(t.IE, t.UF), rej::r544);
    }

    // Looks at the towing vehicle alone, whatever the name suggests: plate, state or RNTC.
    // Trailers are a separate list, and both callers test Reboque.Count() themselves.
    bool veiculoOuReboque() const
    {
        const TveicTransp &v = nfe.Transp.veicTransp;
        return !vazio(v.placa) || !vazio(v.UF) || !vazio(v.RNTC);
    }

    // Rules of the consumer note, model 65. Most of them forbid groups that belong to the larger
    // model. Home delivery is the exception that runs through the method: it relaxes the presence,
    // freight and carrier rules and in exchange demands an address and an identified carrier.
    void somenteNFCe()
    {
        const TIde &ide = nfe.Ide;
        const QString &uf = nfe.Emit.EnderEmit.UF;
        const bool entrega = ide.indPres == pcEntregaDomicilio;
        const TTransp &tr = nfe.Transp;
        const TTransporta &t = tr.Transporta;

        // Ten minutes before the reference is five minutes before now, so a note issued six
        // minutes ago is late. The rule covers the emission types listed here; a note issued
        // off-line is not on the list, since it is sent later than it is issued.
        falha(ouAntigo(ide.dEmi) < referencia.addSecs(-600)
                  && (ide.tpEmis == teNormal || ide.tpEmis == teSCAN || ide.tpEmis == teSVCAN
                      || ide.tpEmis == teSVCRS),
              rej::r704);
        falha(ide.dSaiEnt.isValid(), rej::r705);
        falha(ide.tpNF == tnEntrada, rej::r706);
        falha(ide.idDest != doInterna, rej::r707);
        falha(ide.tpImp != tiNFCe && ide.tpImp != tiMsgEletronica, rej::r709);
        falha(ide.tpEmis == teOffLine && kUFSemOffLine.contains(uf), rej::r712);
        falha(ide.tpEmis == teSCAN, rej::r782);
        falha(ide.tpEmis == teSVCAN || ide.tpEmis == teSVCRS, rej::r783);
        falha(ide.finNFe != fnNormal, rej::r715);
        falha(ide.indFinal == cfNao, rej::r716);
        falha(ide.indPres != pcPresencial && !entrega, rej::r717);
        falha(entrega && kUFSemEntregaDomicilio.contains(uf), rej::r785);
        falha(ide.NFref.Count() > 0, rej::r708);
        falha(!vazio(nfe.Emit.IEST), rej::r718);
        // Either address will do: the delivery place or the recipient's own. The rejection is
        // raised when both streets are blank.
        falha(entrega && vazio(nfe.Entrega.xLgr) && vazio(nfe.Dest.EnderDest.xLgr), rej::r787);
        falha(nfe.Dest.indIEDest != inNaoContribuinte, rej::r789);
        falha(!vazio(nfe.Dest.IE), rej::r729);
        falha(!vazio(nfe.Dest.ISUF), rej::r730);
        falha(tr.modFrete != mfSemFrete && !entrega, rej::r753);
        // Without home delivery a single filled carrier field is enough to reject. With it the
        // next rule turns the demand round and wants both the document and the name.
        falha(!entrega
                  && (!vazio(t.CNPJCPF) || !vazio(t.xNome) || !vazio(t.IE) || !vazio(t.xEnder) || !vazio(t.xMun)
                      || !vazio(t.UF)),
              rej::r754);
        falha(entrega && (vazio(t.CNPJCPF) || vazio(t.xNome)), rej::r786);
        const TretTransp &ret = tr.retTransp;
        // All the fields of the group are tested because it has no flag of its own that says
        // whether it is present; one amount above zero, a CFOP or a municipality shows that it was
        // filled in.
        falha(ret.vServ > Currency() || ret.vBCRet > Currency() || ret.pICMSRet > Currency()
                  || ret.vICMSRet > Currency() || !vazio(ret.CFOP) || ret.cMunFG >= 1,
              rej::r755);
        falha(veiculoOuReboque(), rej::r756);
        falha(tr.Reboque.Count() > 0, rej::r757);
        falha(!vazio(tr.vagao), rej::r758);
        falha(!vazio(tr.balsa), rej::r759);
        const TFat &fat = nfe.Cobr.Fat;
        // The invoice and its instalments share one rejection, so a note with both still gets a
        // single line.
        falha(!vazio(fat.nFat) || fat.vOrig > Currency() || fat.vDesc > Currency() || fat.vLiq > Currency()
                  || nfe.Cobr.Dup.Count() > 0,
              rej::r760);
        falha(nfe.pag.Count() == 0, rej::r769NFCe);
        falha(!vazio(nfe.compra.xNEmp) || !vazio(nfe.compra.xPed) || !vazio(nfe.compra.xCont), rej::r762);
        falha(!vazio(nfe.cana.safra) || !vazio(nfe.cana.ref) || nfe.cana.fordia.Count() > 0
                  || nfe.cana.deduc.Count() > 0,
              rej::r763);
    }

    // Rules of model 55. Unlike the consumer note, it may refer to other documents, go to another
    // state or abroad, and carry an invoice, so most rules here compare the destination, the
    // purpose and the recipient with each other.
    void somenteNFe()
    {
        const TIde &ide = nfe.Ide;
        const TDest &dest = nfe.Dest;
        const QString &ufEmit = nfe.Emit.EnderEmit.UF;
        const QString &ufDest = dest.EnderDest.UF;
        const bool complementar = ide.finNFe == fnComplementar;
        const int refs = ide.NFref.Count();

        // The arguments are in reverse order compared with the next rule: this one counts the days
        // ahead of the reference, the next the days behind it. A departure 31 days ahead fails
        // here and gives a negative number there.
        falha(ide.dSaiEnt.isValid() && diasEntre(referencia, ide.dSaiEnt) > 30, rej::r504);
        falha(ide.dSaiEnt.isValid() && diasEntre(ide.dSaiEnt, referencia) > 30, rej::r505);
        falha(ide.dSaiEnt.isValid() && ide.dSaiEnt < ouAntigo(ide.dEmi), rej::r506);
        falha(ide.tpImp == tiNFCe || ide.tpImp == tiMsgEletronica, rej::r710);
        falha(ide.tpEmis == teOffLine, rej::r711);
        falha(complementar && refs == 0, rej::r254);
        falha(complementar && refs > 1, rej::r255);
        // The reference is read only when there is exactly one, so index 0 exists; the cases of
        // none and of several were reported just above.
        if (complementar && refs == 1) {
            const TNFrefCollectionItem &r = ide.NFref[0];
            const QString &cnpj = nfe.Emit.CNPJCPF;
            // Only the kind of reference that is filled in takes part: an empty document is
            // skipped, and so is a number of 0 in the state rule below. The documents are compared
            // as text, so both must be written in the same format.
            falha((!r.RefNF.CNPJ.isEmpty() && r.RefNF.CNPJ != cnpj)
                      || (!r.RefNFP.CNPJCPF.isEmpty() && r.RefNFP.CNPJCPF != cnpj),
                  rej::r269);
            const int cUF = CodigoDaUF(ufEmit);
            falha((r.RefNF.nNF > 0 && r.RefNF.cUF != cUF) || (r.RefNFP.nNF > 0 && r.RefNFP.cUF != cUF), rej::r678);
        }
        falha(ide.finNFe == fnDevolucao && refs == 0, rej::r321);
        falha(ide.indPres == pcEntregaDomicilio, rej::r794);
        const QString docDest = digitos(dest.CNPJCPF);
        // An empty document is accepted here, because a foreign recipient may have none; rule 721
        // demands it for a sale to another state.
        falha(!docDest.isEmpty() && docDest.size() <= 11 && !ValidarCPF(dest.CNPJCPF), rej::r237);
        falha(ide.idDest == doInterestadual && vazio(dest.CNPJCPF), rej::r721);
        falha(ide.idDest == doInterna && !vazio(dest.idEstrangeiro) && ide.indFinal != cfConsumidorFinal,
              rej::r723);
        falha(vazio(dest.xNome), rej::r724);
        falha(vazio(dest.EnderDest.xLgr), rej::r726);
        falha(ufDest == QLatin1String("EX") && dest.EnderDest.cMun != kMunicipioExterior, rej::r509);
        falha(ide.idDest == doExterior && ufDest != QLatin1String("EX"), rej::r727);
        falha(ide.idDest == doInterestadual && ufDest == QLatin1String("EX"), rej::r771);
        // A buyer from another state who is present at the counter still makes an internal
        // operation, so the states may differ when indPres is pcPresencial.
        falha(ide.idDest == doInterna && ufDest != ufEmit && ide.indPres != pcPresencial, rej::r773);
        falha(ide.idDest == doExterior && dest.indIEDest != inNaoContribuinte, rej::r790);
        // The payment group changes sides with the layout: forbidden before 4.00, required from
        // 4.00 on. Exactly one of these two rules can fail for a given note.
        falha(!v400 && nfe.pag.Count() > 0, rej::r768);
        falha(v400 && nfe.pag.Count() == 0, rej::r769NFe);
        falha(v400 && ide.indPres == pcPresencialForaEstabelecimento && refs == 0, rej::r864);
        falha(v400 && ide.idDest == doInterestadual && (veiculoOuReboque() || nfe.Transp.Reboque.Count() > 0),
              rej::r868);
        // Returns and adjustments skip the invoice rules; normal and complementary notes go
        // through them.
        if (v400 && (ide.finNFe == fnNormal || complementar))
            fatura();
    }

    // A note without an invoice passes: original, discount and net are all zero, and the
    // instalment rules need at least one instalment. Otherwise the net must be exact, so 100.00
    // less 10.00 has to be 90.00, with no tolerance.
    void fatura()
    {
        const TFat &fat = nfe.Cobr.Fat;
        const Soma liquidoEsperado = bruto(fat.vOrig) - bruto(fat.vDesc);
        falha(fat.vOrig < fat.vDesc, rej::r895);
        falha(bruto(fat.vLiq) != liquidoEsperado, rej::r896);
        // Starting from the issue date makes the first instalment pass the same comparison as the
        // others. A first due date before the issue is therefore reported twice, under 894 and
        // under 867.
        QDate anterior = nfe.Ide.dEmi.date();
        const QDate emissao = anterior;
        Soma parcelas = 0;
        for (const TDupCollectionItem &d : nfe.Cobr.Dup) {
            const QDate venc = d.dVenc.date();   // invalid when unset: earlier than any date
            // The texts do not name the instalment, so each faulty one adds its own line and the
            // same rejection can appear several times.
            falha(d.nDup.isEmpty(), rej::r857);
            falha(!d.dVenc.isValid() || venc < emissao, rej::r894);
            falha(venc < anterior, rej::r867);
            // Moves on even when the date was rejected, so each instalment is compared with its
            // direct neighbour. Equal due dates pass. After an unset date the next one is not
            // reported under 867, because an invalid date is below any other.
            anterior = venc;
            parcelas += bruto(d.vDup);
        }
        // Tests for a shortfall: with a net of 100.00, three instalments of 33.33 add up to 99.99
        // and fail, while 33.33, 33.33 and 33.34 pass. The stated net counts only when above zero;
        // the computed one always does.
        if (nfe.Cobr.Dup.Count() > 0)
            falha((fat.vLiq > Currency() && bruto(fat.vLiq) > parcelas) || parcelas < liquidoEsperado, rej::r872);
    }

    void autorizados()
    {
        for (const TautXMLCollectionItem &a : nfe.autXML) {
            // Splitting at 11 digits sends each person to exactly one validator, so an entry never
            // collects both rejections. An empty document goes to the CPF side.
            const int n = digitos(a.CNPJCPF).size();
            falha(n <= 11 && !ValidarCPF(a.CNPJCPF), rej::r325);
            falha(n > 11 && !ValidarCNPJ(a.CNPJCPF), rej::r323);
        }
    }

    // |vICMS − pICMS / 100 × vBC|, rounded to nine decimals, above 0.01; exact on the raw values.
    static bool icmsDivergente(const TICMS &icms)
    {
        // raw × raw is pICMS × vBC in 1e-8 units, which is pICMS / 100 × vBC in 1e-10 units
        const Soma produto = bruto(icms.pICMS) * bruto(icms.vBC);
        // Multiplying by 1,000,000 brings the four-decimal tax to the same 1e-10 units. For 18% of
        // 100.00 the product is 180,000,000,000; a tax of 18.01 gives 180,100,000,000, a
        // difference of 100,000,000, which is 0.01 and still passes, while 18.02 fails.
        const Soma diferenca10 = bruto(icms.vICMS) * Soma(1000000) - produto;
        Soma d = diferenca10 < 0 ? -diferenca10 : diferenca10;
        // to 1e-9 units, half to even
        Soma q = d / 10, r = d % 10;
        // Matters right at the limit: a difference of 100,000,005 gives q = 10,000,000 with
        // remainder 5, and since q is even it stays and passes; 100,000,006 goes up to 10,000,001
        // and is rejected.
        if (r > 5 || (r == 5 && (q % 2) != 0))
            ++q;
        return q > Soma(10000000);   // 0.01 in 1e-9 units
    }

    // |vProd − qCom × vUnCom| above 0.01, exact on the values as written (vUnCom to ten decimals).
    static bool produtoDivergente(const TProd &p)
    {
        // The unit price is a floating-point number that cannot hold most decimals exactly.
        // Rounding it to ten decimals recovers the value as written, and from there on the
        // calculation is in integers.
        const Soma unitario = Soma(std::roundl(static_cast<long double>(p.vUnCom) * 1e10L));   // 1e-10 units
        // Both terms end up in the same unit. For 3 units at 3.3333 and a total of 10.00 they are
        // 1,000,000,000,000,000 and 999,990,000,000,000; the difference is 0.0001, well within the
        // limit.
        const Soma diferenca = bruto(p.vProd) * Soma(10000000000LL) - bruto(p.qCom) * unitario;   // 1e-14 units
        return (diferenca < 0 ? -diferenca : diferenca) > Soma(1000000000000LL);
    }

    // One pass over the items does two jobs: it applies the item rules, and it prepares what
    // totais needs, namely the sums and the three flags. Every item is visited even after a
    // rejection, as a skipped one would also make the totals fail.
    void itens()
    {
        const QString &ufEmit = nfe.Emit.EnderEmit.UF;
        for (const TDetCollectionItem &det : nfe.Det) {
            const TProd &p = det.Prod;
            const TImposto &im = det.Imposto;
            const int n = p.nItem;
            const QString ncm = p.NCM.trimmed();
            const QString cfopDigitos = SomenteNumeros(p.CFOP);
            const bool glp = p.comb.cProdANP == kANPGLP;

            // The NCM "00" is accepted as it stands; anything else needs at least eight
            // characters, so an empty one is rejected. somar gives the same "00" a special
            // treatment.
            falhaItem(ncm != QLatin1String("00") && ncm.size() < 8, rej::r777, n);
            if (nfce) {
                // The empty test is needed because contains returns true for an empty string,
                // which would let an item without a CFOP through.
                falhaItem(cfopDigitos.isEmpty() || !QString::fromLatin1(kCFOPsNFCe).contains(cfopDigitos),
                          rej::r725, n);
                falhaItem(p.IndTot == itNaoSomaTotalNFe, rej::r774, n);
                falhaItem(!p.veicProd.chassi.isEmpty(), rej::r736, n);
                falhaItem(p.med.Count() > 0, rej::r737, n);
                falhaItem(p.arma.Count() > 0, rej::r738, n);
                falhaItem(!p.nRECOPI.isEmpty(), rej::r348, n);
                falhaItem(im.ICMS.CST == cst50, rej::r766, n);
                falhaItem(im.ICMS.CST == cst51, rej::r740, n);
                falhaItem(im.ICMS.CST == cstPart10 || im.ICMS.CST == cstPart90, rej::r741, n);
                const TIPI &ipi = im.IPI;
                // Here any amount other than zero shows that the group is present, and so does the
                // framing code alone.
                falhaItem(!ipi.cEnq.isEmpty() || !ipi.vBC.isZero() || !ipi.qUnid.isZero() || !ipi.vUnid.isZero()
                              || !ipi.pIPI.isZero() || !ipi.vIPI.isZero(),
                          rej::r742, n);
                const TII &ii = im.II;
                // A CFOP beginning with 3 counts as an import even when all the import tax amounts
                // are zero; the same test at the end of the loop sets the import flag.
                falhaItem(ii.vBc > Currency() || ii.vDespAdu > Currency() || ii.vII > Currency()
                              || ii.vIOF > Currency() || p.CFOP.startsWith(QLatin1Char('3')),
                          rej::r743, n);
                const TPISST &pst = im.PISST;
                falhaItem(pst.vBc > Currency() || pst.pPis > Currency() || pst.qBCProd > Currency()
                              || pst.vAliqProd > Currency() || pst.vPIS > Currency(),
                          rej::r746, n);
                const TCOFINSST &cst = im.COFINSST;
                falhaItem(cst.vBC > Currency() || cst.pCOFINS > Currency() || cst.qBCProd > Currency()
                              || cst.vAliqProd > Currency() || cst.vCOFINS > Currency(),
                          rej::r749, n);
            }
            falhaItem(nfe55 && v400 && glp && !(p.comb.vPart > Currency()), rej::r856, n);
            const TfisCSTIcms cst = im.ICMS.CST;
            // The tax is recomputed only for these four situations and only on notes of normal
            // purpose. Complementary, adjustment and return notes may carry a tax that does not
            // follow from their own base and rate.
            falhaItem((cst == cst00 || cst == cst10 || cst == cst20 || cst == cst70) && nfe.Ide.finNFe == fnNormal
                          && icmsDivergente(im.ICMS),
                      rej::r528, n);
            falhaItem(produtoDivergente(p), rej::r629, n);
            falhaItem(im.ICMS.motDesICMS == mdiSuframa && nfe.Dest.ISUF.isEmpty(), rej::r625, n);
            const TISSQN &iss = im.ISSQN;
            // Any trace of service tax, be it an amount, a municipality or a service code,
            // requires the issuer's municipal registration. The registration belongs to the
            // issuer, so without it each service item gets its own line.
            falhaItem(nfe.Emit.IM.isEmpty()
                          && (iss.vBC > Currency() || iss.vAliq > Currency() || iss.vISSQN > Currency()
                              || iss.cMunFG >= 1 || !iss.cListServ.isEmpty()),
                      rej::r530, n);
            falhaItem(iss.cMunFG > 0 && !ValidarCodigoMunicipio(iss.cMunFG), rej::r287, n);

            if (v400) {
                // The two barcodes go together: both informed or neither. Each one that is
                // informed is checked for its digit and its prefix independently, so one bad code
                // can give two rejections.
                const bool ean = gtinInformado(p.cEAN), eanTrib = gtinInformado(p.cEANTrib);
                falhaItem(ean && !ValidarGTIN(p.cEAN), rej::r611, n);
                falhaItem(ean && !ValidarPrefixoGTIN(p.cEAN), rej::r882, n);
                falhaItem(ean && !eanTrib, rej::r885, n);
                falhaItem(eanTrib && !ValidarGTIN(p.cEANTrib), rej::r612, n);
                falhaItem(eanTrib && !ValidarPrefixoGTIN(p.cEANTrib), rej::r884, n);
                falhaItem(eanTrib && !ean, rej::r886, n);
                // The field itself may not be blank. A product without a barcode has to say "SEM
                // GTIN", which satisfies this rule and is still treated as not informed by the
                // rules above.
                falhaItem(p.cEAN.trimmed().isEmpty(), rej::r889, n);
                falhaItem(p.indEscala == ieNaoRelevante && p.CNPJFab.isEmpty(), rej::r879, n);
                falhaItem(!p.CNPJFab.isEmpty() && !ValidarCNPJ(p.CNPJFab), rej::r489, n);
                falhaItem(glp && p.uTrib.toUpper() != QLatin1String("KG"), rej::r854, n);
                for (const TRastroCollectionItem &r : p.rastro) {
                    // Unset dates read as 1899. A missing manufacturing date thus passes here, and
                    // a batch with both dates missing passes the next rule as equal, but a missing
                    // expiry beside a real manufacturing date is rejected there.
                    falhaItem(ouAntigo(r.dFab) > ouAntigo(nfe.Ide.dEmi), rej::r877, n);
                    falhaItem(ouAntigo(r.dVal) < ouAntigo(r.dFab), rej::r870, n);
                }
                for (const TmedCollectionItem &m : p.med)
                    falhaItem(!m.cProdANVISA.isEmpty() && p.rastro.isEmpty(), rej::r873, n);
                falhaItem(!glp && (p.comb.pGLP > Currency() || p.comb.pGNn > Currency() || p.comb.pGNi > Currency()),
                          rej::r461, n);
                // The three shares must add up to exactly 100.0000. Shares of 33.33 each give
                // 99.99 and are rejected, so the last one has to absorb the rounding.
                falhaItem(glp && bruto(p.comb.pGLP) + bruto(p.comb.pGNn) + bruto(p.comb.pGNi) != bruto(Currency(100)),
                          rej::r855, n);
                // Fuel consumed in a state other than the issuer's can be an interstate operation
                // even when buyer and seller are in the same state, so one such item lifts rule
                // 772 for the note.
                if (!p.comb.UFcons.isEmpty() && p.comb.UFcons != ufEmit)
                    combOutraUF = true;
            }

            // Items marked as not counting stay out of all the sums, yet they have been through
            // the rules above and can still set the two flags below.
            if (p.IndTot == itSomaTotalNFe)
                somar(det);
            if (p.veicProd.tpOP == toFaturamentoDireto)
                faturamentoDireto = true;
            if (p.CFOP.startsWith(QLatin1Char('3')))
                importacao = true;
        }
    }

    // Adds one item to the sums, one addition for each total of the note that totais compares. A
    // new total needs a field, a line here and a comparison there.
    void somar(const TDetCollectionItem &det)
    {
        const TProd &p = det.Prod;
        const TImposto &im = det.Imposto;
        sTotTrib += bruto(im.vTotTrib);
        sBC += bruto(im.ICMS.vBC);
        sICMS += bruto(im.ICMS.vICMS);
        sICMSDeson += bruto(im.ICMS.vICMSDeson);
        sBCST += bruto(im.ICMS.vBCST);
        sICMSST += bruto(im.ICMS.vICMSST);
        sFCP += bruto(im.ICMS.vFCP);
        sFCPST += bruto(im.ICMS.vFCPST);
        sFCPSTRet += bruto(im.ICMS.vFCPSTRet);
        sFrete += bruto(p.vFrete);
        sSeg += bruto(p.vSeg);
        sDesc += bruto(p.vDesc);
        sOutro += bruto(p.vOutro);
        sII += bruto(im.II.vII);
        sIPI += bruto(im.IPI.vIPI);
        sPIS += bruto(im.PIS.vPIS);
        sCOFINS += bruto(im.COFINS.vCOFINS);
        sISSQNBC += bruto(im.ISSQN.vBC);
        sIPIDevol += bruto(det.vIPIDevol);
        // The product value of an item with NCM "00" is left out, except on adjustment notes. In
        // the expected total such an item counts through its service tax base, sISSQNBC, so adding
        // vProd as well would count it twice.
        if (p.NCM.trimmed() != QLatin1String("00") || nfe.Ide.finNFe == fnAjuste)
            sProd += bruto(p.vProd);
    }

    // Needs itens to have run. The sums are compared with the note's totals without tolerance, so
    // a total off by 0.0001 is rejected; each total must be the sum of the item amounts as
    // written, not a figure rounded on its own.
    void totais()
    {
        const TICMSTot &t = nfe.Total.ICMSTot;
        // Buyer and seller in the same state contradict an interstate operation, unless both have
        // the same document, as in a transfer between establishments written with one number.
        if (!combOutraUF)
            falha(nfe.Ide.idDest == doInterestadual && nfe.Dest.EnderDest.UF == nfe.Emit.EnderEmit.UF
                      && nfe.Dest.CNPJCPF != nfe.Emit.CNPJCPF,
                  rej::r772);

        // Direct invoicing of vehicles leaves ICMS-ST, FCP-ST and returned IPI out of the total.
        // With products 100.00, ICMS-ST 5.00, freight 10.00, IPI 3.00 and discount 8.00, the usual
        // formula gives 110.00 and the direct one 105.00.
        const Soma esperado = faturamentoDireto
                                  ? sProd + sFrete + sSeg + sOutro + sII + sIPI + sISSQNBC - (sDesc + sICMSDeson)
                                  : sProd + sICMSST + sFrete + sSeg + sOutro + sII + sIPI + sISSQNBC + sFCPST
                                        + sIPIDevol - (sDesc + sICMSDeson);

        falha(sBC != bruto(t.vBC), rej::r531);
        falha(sICMS != bruto(t.vICMS), rej::r532);
        falha(sICMSDeson != bruto(t.vICMSDeson), rej::r795);
        falha(sBCST != bruto(t.vBCST), rej::r533);
        falha(sICMSST != bruto(t.vST), rej::r534);
        falha(sProd != bruto(t.vProd), rej::r564);
        falha(sFrete != bruto(t.vFrete), rej::r535);
        falha(sSeg != bruto(t.vSeg), rej::r536);
        falha(sDesc != bruto(t.vDesc), rej::r537);
        falha(sII != bruto(t.vII), rej::r601);
        falha(sIPI != bruto(t.vIPI), rej::r538);
        falha(sPIS != bruto(t.vPIS), rej::r602);
        falha(sCOFINS != bruto(t.vCOFINS), rej::r603);
        falha(sOutro != bruto(t.vOutro), rej::r604);
        falha(sFCP != bruto(t.vFCP), rej::r861);
        // This total and the next two are compared for model 55 only; on a consumer note a
        // difference in them is not reported.
        falha(nfe55 && sFCPST != bruto(t.vFCPST), rej::r862);
        falha(nfe55 && sFCPSTRet != bruto(t.vFCPSTRet), rej::r859);
        falha(nfe55 && sIPIDevol != bruto(t.vIPIDevol), rej::r863);
        // Two totals are accepted, with the exempted ICMS deducted or not: for products of 100.00
        // and 18.00 exempted, both 82.00 and 100.00 pass. One import item, with a CFOP beginning
        // with 3, switches the rule off for the whole note.
        falha(!importacao && esperado != bruto(t.vNF) && bruto(t.vNF) != esperado + sICMSDeson, rej::r610);
        falha(sTotTrib != bruto(t.vTotTrib), rej::r685);
    }

    // Which rules apply depends on version, model and purpose. Before 4.00 only the consumer note
    // is checked, and roughly; from 4.00 on the change is checked exactly for normal and
    // complementary notes, and returns must have no payment. Adjustment notes have no payment rule
    // here.
    void pagamentos()
    {
        const TICMSTot &t = nfe.Total.ICMSTot;
        Soma pagos = 0;
        for (const TpagCollectionItem &p : nfe.pag)
            pagos += bruto(p.vPag);
        const Soma vNF = bruto(t.vNF);
        if (nfce && !v400) {
            const Soma d = vNF - pagos;
            // Older consumer notes may differ by up to 1.00 in either direction: a note of 50.00
            // passes with payments from 49.00 to 51.00.
            falha((d < 0 ? -d : d) > bruto(Currency(1)), rej::r767);
            return;
        }
        if (!v400)
            return;
        const TfisFinalidadeNFe fin = nfe.Ide.finNFe;
        if (fin == fnNormal || fin == fnComplementar) {
            if (nfce) {
                bool semPagamento = false;
                // Collects the answer over all the payments first, so the rejection is added once
                // however many entries are marked as without payment.
                for (const TpagCollectionItem &p : nfe.pag)
                    semPagamento = semPagamento || p.tPag == fpSemPagamento;
                falha(semPagamento, rej::r899);
                // Underpayment is tested for the consumer note alone. An NF-e may be sold on
                // credit or without payment, so its payments may be below the total.
                falha(vNF > pagos, rej::r865);
            }
            const Soma troco = bruto(nfe.pag.vTroco);
            // Paying more than the total requires the change to be stated. Since this rule needs a
            // change of zero and the next one above zero, a note never gets both.
            falha(troco == 0 && vNF < pagos, rej::r866);
            // Payments less change must give the total exactly: 80.00 paid with 100.00 needs a
            // change of 20.00, and 10.00 is rejected. It also rejects a change stated when nothing
            // was overpaid.
            falha(troco > 0 && vNF != pagos - troco, rej::r869);
        } else if (fin == fnDevolucao) {
            // Tested payment by payment, so a return with two real payments gets the line twice.
            for (const TpagCollectionItem &p : nfe.pag)
                falha(p.tPag != fpSemPagamento, rej::r871);
        }
    }
};

} // namespace

// Builds a fresh check for each call, so no sums or texts carry over from one note to the next,
// and the references it keeps last no longer than the call.
QString ListarRejeicoesRegrasNegocios(const TNFe &nfe, const TConfigRegrasNegocios &config)
{
    return TVerificacao(nfe, config).executar();
}

bool ValidarRegrasdeNegocios(const TNFe &nfe, const TConfigRegrasNegocios &config, QString &ErroRegrasdeNegocios)
{
    const QString lista = ListarRejeicoesRegrasNegocios(nfe, config);
    if (lista.isEmpty()) {
        // Cleared on success too, so a caller that reuses the same variable does not show the
        // rejections of an earlier note.
        ErroRegrasdeNegocios.clear();
        return true;
    }
    // The heading with the note's number comes on a line of its own, followed by the rejections,
    // each on its own line. The text is meant to be shown as it is.
    ErroRegrasdeNegocios = QStringLiteral("Erro(s) nas Regras de negócios da nota: ") + QString::number(nfe.Ide.nNF)
                           + QStringLiteral("\r\n") + lista;
    return false;
}
