/*
 * Writes a sale CF-e as XML, in the complete form or in the reduced form holding what the
 * commercial application supplies. GerarXml resets the Gerador, GerarInfCFe calls one method per
 * group in document order, and all of them append to the same generator, so moving a call moves
 * the element. completo() tells the groups which form is wanted; fields that only the complete
 * form carries are passed a different occurrence number or skipped. Checks add alerts and the
 * writing goes on, and the result of GerarXml says whether there were any. Writing also updates
 * the document: each item's calculation rule and, when the block is written, the signature's
 * reference.
 */
#include "sat/CFeW.h"
#include "sat/CFe.h"
#include "sat/CFeComum.h"

#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/ValidacaoFiscal.h"

namespace fiscfe {

namespace {
QString S(const char *t) { return QString::fromUtf8(t); }

// "0.07": two decimals and a point, whatever the locale.
QString versaoTexto(const Currency &v) { return v.toString(2); }

// Strictly above zero, so zero and negative amounts both count as not informed.
bool positivo(const Currency &v) { return v > Currency(); }

// The device multiplies qCom by vUnCom as written: a unit value with a third decimal keeps it
// (fuel always has three); any other keeps its two.
TfisTipoCampo tipoValorUnitario(const TProd &p)
{
    // Rounding to three places first ignores noise further right. 2.345 differs from its two-place
    // form 2.34 and is written with three decimals; 2.3004 becomes 2.300, equals 2.30 and is
    // written with two.
    const Currency v = Currency::fromDouble(p.vUnCom).roundedHalfEven(3);
    return p.EhCombustivel || v != v.roundedHalfEven(2) ? tcDe3 : tcDe2;
}

// "Número de ocorrências maior que o máximo permitido - Máximo N"
QString maximo(int n) { return S("Número de ocorrências maior que o máximo permitido - Máximo ") + QString::number(n); }

// The blank-collapsing option put back however the block ends.
class TRestauraEspacos {
public:
    // The old setting is taken at construction, so the object has to be created before the option
    // is changed.
    explicit TRestauraEspacos(TGerador &g) : m_g(g), m_antes(g.Opcoes.RetirarEspacos) {}
    // Runs on an exception too, so a failed field cannot leave the option changed for the rest of
    // the document.
    ~TRestauraEspacos() { m_g.Opcoes.RetirarEspacos = m_antes; }

private:
    TGerador &m_g;
    bool m_antes;
};
} // namespace

TCFeW::TCFeW(TCFe &AOwner) : CFe(AOwner)
{
    Gerador.IgnorarTagNivel = QStringLiteral("|?xml version|CFe xmlns|infCFe versao|obsCont|obsFisco|");
    // A text's line breaks become ";", as on the NF-e: the extracts print each one as a line.
    Gerador.Opcoes.QuebraLinha = QStringLiteral(";");
}

// Returns true when no alert was raised. A false result still leaves a full text in
// Gerador.ArquivoFormatoXML, with the reasons in ListaDeAlertas.
bool TCFeW::GerarXml(bool ApenasTagsAplicacao)
{
    // Stored before the first group, because the group methods take no mode parameter and ask
    // completo() instead.
    m_apenasTagsAplicacao = ApenasTagsAplicacao;
    // The generator is reused between calls, so text, alerts, indentation and tag levels must
    // start afresh; otherwise a second call would append to the first document.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.Opcoes.NivelIdentacao = 0;
    Gerador.TagNivel.clear();

    Gerador.wGrupo(QStringLiteral("CFe"));
    GerarInfCFe();
    // infCFe is opened inside GerarInfCFe, where its attributes are built, but closed here.
    Gerador.wGrupo(QStringLiteral("/infCFe"));
    // The signature goes after the end of infCFe, which it refers to, and still inside CFe.
    if (DeveAssinar(Opcoes.GerarTagAssinatura, CFe.signature))
        EscreverAssinatura(Gerador, CFe.signature, CFe.infCFe.ID, Gerador.Opcoes.IdentarXML);
    Gerador.wGrupo(QStringLiteral("/CFe"));
    return Gerador.ListaDeAlertas.isEmpty();
}

// Builds the opening tag with its attributes and then writes the children in document order. The
// closing tag is left to GerarXml.
void TCFeW::GerarInfCFe()
{
    QString tag = QStringLiteral("infCFe");
    // The application's form carries versaoDadosEnt alone; the layout version, the software
    // version and the key are attributes of the complete form.
    if (completo())
        tag += QStringLiteral(" versao=\"") + versaoTexto(CFe.infCFe.versao) + QLatin1Char('"');
    tag += QStringLiteral(" versaoDadosEnt=\"") + versaoTexto(CFe.infCFe.versaoDadosEnt) + QLatin1Char('"');
    if (completo()) {
        // Padded with zeros to six digits, so 12 is written as "000012".
        tag += QStringLiteral(" versaoSB=\"") + IntToStrZeros(CFe.infCFe.versaoSB, 6) + QLatin1Char('"');
        tag += QStringLiteral(" Id=\"") + EscaparAtributo(CFe.infCFe.ID) + QLatin1Char('"');
    }
    Gerador.wGrupo(tag);
    GerarIde();
    GerarEmit();
    GerarDest();
    GerarEntrega();
    GerarDet();
    GerarTotal();
    GerarPgto();
    GerarInfAdic();
    GerarObsFisco();
}

void TCFeW::GerarIde()
{
    const Tide &i = CFe.ide;
    // The occurrence number for fields of the complete form: 0 there and -1 in the application's
    // form. CNPJ, signAC and numeroCaixa do not use it, being the part of ide that the application
    // supplies.
    const int o = completo() ? 0 : -1;
    Gerador.wGrupo(QStringLiteral("ide"), QStringLiteral("B01"));
    Gerador.wCampo(tcInt, "B02", "cUF", 2, 2, o, i.cUF, S("Código da UF do emitente"));
    // Checked only in the complete form, as the state code is not something the application's form
    // supplies.
    if (completo() && !ValidarCodigoUF(i.cUF))
        Gerador.wAlerta("B02", "cUF", S("Código da UF do emitente"), S("Conteúdo inválido"));
    Gerador.wCampo(tcInt, "B03", "cNF", 6, 6, o, i.cNF, S("Código numérico"));
    Gerador.wCampo(tcInt, "B04", "mod", 2, 2, o, i.modelo, S("Modelo do documento fiscal"));
    Gerador.wCampo(tcInt, "B05", "nserieSAT", 9, 9, o, i.nserieSAT, S("Número de série do SAT"));
    Gerador.wCampo(tcInt, "B06", "nCFe", 6, 6, o, i.nCFe, S("Número do CF-e"));
    Gerador.wCampo(tcDatCFe, "B07", "dEmi", 8, 8, o, TFisVariant(i.dEmi()), S("Data de emissão"));
    Gerador.wCampo(tcHorCFe, "B08", "hEmi", 6, 6, o, TFisVariant(i.hEmi()), S("Hora de emissão"));
    Gerador.wCampo(tcInt, "B09", "cDV", 1, 1, o, i.cDV, S("Dígito verificador"));
    Gerador.wCampo(tcStr, "B10", "tpAmb", 1, 1, o, TipoAmbienteToStr(i.tpAmb), S("Tipo de ambiente"));
    Gerador.wCampoCNPJCPF("B11", "B11", i.CNPJ);
    Gerador.wCampo(tcStr, "B12", "signAC", 1, 344, 1, i.signAC, S("Assinatura do aplicativo comercial"));
    Gerador.wCampo(tcStr, "B13", "assinaturaQRCODE", 344, 344, o, i.assinaturaQRCODE, S("Assinatura do QR code"));
    Gerador.wCampo(tcInt, "B14", "numeroCaixa", 3, 3, 1, i.numeroCaixa, S("Número do caixa"));
    Gerador.wGrupo(QStringLiteral("/ide"));
}

// Writes the issuer. The names and the address belong to the complete form; the CNPJ, the IE and
// the apportionment indicator are handled in both.
void TCFeW::GerarEmit()
{
    const TEmit &e = CFe.Emit;
    Gerador.wGrupo(QStringLiteral("emit"), QStringLiteral("C01"));
    Gerador.wCampoCNPJCPF("C02", "C02", e.CNPJ);
    if (completo()) {
        Gerador.wCampo(tcStr, "C03", "xNome", 1, 60, 0, e.xNome, S("Razão social do emitente"));
        Gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 0, e.xFant, S("Nome fantasia do emitente"));
        const TenderEmit &d = e.EnderEmit;
        Gerador.wGrupo(QStringLiteral("enderEmit"), QStringLiteral("C05"));
        Gerador.wCampo(tcStr, "C06", "xLgr", 2, 60, 0, d.xLgr, S("Logradouro"));
        // The house number passes through the AjustarTagNro option first, here and in the delivery
        // address.
        Gerador.wCampo(tcStr, "C07", "nro", 1, 60, 0, AjustarNumeroEndereco(Opcoes.AjustarTagNro, d.nro), S("Número"));
        Gerador.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, d.xCpl, S("Complemento"));
        Gerador.wCampo(tcStr, "C09", "xBairro", 2, 60, 0, d.xBairro, S("Bairro"));
        Gerador.wCampo(tcStr, "C10", "xMun", 2, 60, 0, d.xMun, S("Município"));
        Gerador.wCampo(tcInt, "C11", "CEP", 8, 8, 0, d.CEP, S("CEP"));
        Gerador.wGrupo(QStringLiteral("/enderEmit"));
    }
    // The shared helper reduces the IE to digits and keeps a short one from raising a size alert.
    EscreverIE(Gerador, e.IE);
    // The municipal registration also governs the ISSQN regime below: with a blank IM neither
    // element is written, whatever cRegTribISSQN holds.
    const bool temIM = !e.IM.trimmed().isEmpty();
    if (temIM)
        Gerador.wCampo(tcStr, "C13", "IM", 1, 15, 1, e.IM, S("Inscrição Municipal do emitente"));
    if (completo())
        Gerador.wCampo(tcInt, "C14", "cRegTrib", 1, 1, 1, RegTribToStr(e.cRegTrib), S("Regime tributário"));
    if (temIM && e.cRegTribISSQN != RTISSNenhum)
        Gerador.wCampo(tcInt, "C15", "cRegTribISSQN", 1, 1, 1, RegTribISSQNToStr(e.cRegTribISSQN),
                       S("Regime especial de tributação do ISSQN"));
    Gerador.wCampo(tcStr, "C16", "indRatISSQN", 1, 1, 1, IndRatISSQNToStr(e.indRatISSQN),
                   S("Indicador de rateio do desconto sobre subtotal para ISSQN"));
    Gerador.wGrupo(QStringLiteral("/emit"));
}

// The dest group is opened and closed even when the customer is not identified, unlike entrega,
// which disappears when empty.
void TCFeW::GerarDest()
{
    Gerador.wGrupo(QStringLiteral("dest"), QStringLiteral("E01"));
    Gerador.wCampoCNPJCPF("E02", "E03", CFe.Dest.CNPJCPF, false);
    Gerador.wCampo(tcStr, "E04", "xNome", 1, 60, 0, CFe.Dest.xNome, S("Nome do destinatário"));
    Gerador.wGrupo(QStringLiteral("/dest"));
}

void TCFeW::GerarEntrega()
{
    const TEntrega &e = CFe.Entrega;
    // The six parts are joined so that one test covers them. They are not trimmed: a single blank
    // in any part is enough to open the group, and its required fields are then checked.
    if ((e.xLgr + e.nro + e.xCpl + e.xBairro + e.xMun + e.UF).isEmpty())
        return;
    Gerador.wGrupo(QStringLiteral("entrega"), QStringLiteral("G01"));
    Gerador.wCampo(tcStr, "G02", "xLgr", 2, 60, 1, e.xLgr, S("Logradouro"));
    Gerador.wCampo(tcStr, "G03", "nro", 1, 60, 1, AjustarNumeroEndereco(Opcoes.AjustarTagNro, e.nro), S("Número"));
    Gerador.wCampo(tcStr, "G04", "xCpl", 1, 60, 0, e.xCpl, S("Complemento"));
    Gerador.wCampo(tcStr, "G05", "xBairro", 1, 60, 1, e.xBairro, S("Bairro"));
    Gerador.wCampo(tcStr, "G06", "xMun", 2, 60, 1, e.xMun, S("Município"));
    Gerador.wCampo(tcStr, "G07", "UF", 2, 2, 1, e.UF, S("Sigla da UF"));
    // The state is checked after it is written, so an unknown one appears in the XML and in the
    // alerts.
    if (!ValidarSiglaUF(e.UF))
        Gerador.wAlerta("G07", "UF", S("Sigla da UF"), S("Conteúdo inválido"));
    Gerador.wGrupo(QStringLiteral("/entrega"));
}

// Writes one det per item in list order, with nItem taken from the item itself and not from its
// position.
void TCFeW::GerarDet()
{
    for (int k = 0; k < CFe.Det.Count(); ++k) {
        // A non-const reference is needed because GerarProd stores the calculation rule in the
        // item.
        TDetCollectionItem &item = CFe.Det.Items(k);
        Gerador.wGrupo(QStringLiteral("det nItem=\"") + EscaparAtributo(QString::number(item.nItem)) + QLatin1Char('"'),
                       QStringLiteral("H01"));
        GerarProd(item);
        GerarImposto(item);
        Gerador.wCampo(tcStr, "V01", "infAdProd", 1, 500, 0, item.infAdProd, S("Informações adicionais do produto"));
        Gerador.wGrupo(QStringLiteral("/det"));
    }
    // The limit only raises an alert; items past 500 have already been written by then.
    if (CFe.Det.Count() > 500)
        Gerador.wAlerta("H01", "det", S("Item"), maximo(500));
}

// Writes the product group and changes the item on the way: indRegra is overwritten, so a value
// set by the caller does not survive.
void TCFeW::GerarProd(TDetCollectionItem &item)
{
    TProd &p = item.Prod;
    // Two occurrence numbers for values of the complete form: o makes gross and net value required
    // there, oo leaves the apportioned discount and surcharge optional. Both become -1 in the
    // application's form.
    const int o = completo() ? 1 : -1;
    const int oo = completo() ? 0 : -1;
    // The rule follows from the fuel mark alone: truncation for fuel, rounding for everything
    // else. TCFeR::LerItem turns it back into the mark.
    p.indRegra = p.EhCombustivel ? irTruncamento : irArredondamento;
    Gerador.wGrupo(QStringLiteral("prod"), QStringLiteral("I01"));
    Gerador.wCampo(tcStr, "I02", "cProd", 1, 60, 1, p.cProd, S("Código do produto"));
    Gerador.wCampo(tcStr, "I03", "cEAN", 8, 14, 0, p.cEAN, S("GTIN do produto"));
    Gerador.wCampo(tcStr, "I04", "xProd", 1, 120, 1, p.xProd, S("Descrição do produto"));
    Gerador.wCampo(tcStr, "I05", "NCM", 2, 8, 0, p.NCM, S("Código NCM"));
    // CEST exists from data layout 0.08 on; in older layouts the element is left out even when the
    // item has a code.
    if (CFe.infCFe.versaoDadosEnt >= Currency::parse(QStringLiteral("0.08")))
        Gerador.wCampo(tcStr, "I05w", "CEST", 7, 7, 0, p.CEST, S("Código CEST"));
    QString cfop;
    // Only the digits 0 to 9 are kept, so "5.102" is written as "5102" and fits the size of four.
    for (QChar c : p.CFOP)
        if (c.isDigit() && c.unicode() < 128)
            cfop += c;
    Gerador.wCampo(tcEsp, "I06", "CFOP", 4, 4, 1, cfop, S("CFOP"));
    Gerador.wCampo(tcStr, "I07", "uCom", 1, 6, 1, p.uCom, S("Unidade comercial"));
    Gerador.wCampo(tcDe4, "I08", "qCom", 5, 15, 1, p.qCom, S("Quantidade comercial"));
    // The field type varies per item, since the number of decimals written takes part in the
    // device's multiplication.
    Gerador.wCampo(tipoValorUnitario(p), "I09", "vUnCom", 3, 15, 1, p.vUnCom, S("Valor unitário"));
    Gerador.wCampo(tcDe2, "I10", "vProd", 3, 15, o, p.vProd, S("Valor bruto do produto"));
    Gerador.wCampo(tcStr, "I11", "indRegra", 1, 1, 1, IndRegraToStr(p.indRegra), S("Regra de cálculo"));
    Gerador.wCampo(tcDe2, "I12", "vDesc", 3, 15, 0, p.vDesc, S("Valor do desconto"));
    Gerador.wCampo(tcDe2, "I13", "vOutro", 3, 15, 0, p.vOutro, S("Outras despesas acessórias"));
    Gerador.wCampo(tcDe2, "I14", "vItem", 3, 15, o, p.vItem, S("Valor líquido do item"));
    Gerador.wCampo(tcDe2, "I15", "vRatDesc", 3, 15, oo, p.vRatDesc, S("Rateio do desconto sobre subtotal"));
    Gerador.wCampo(tcDe2, "I16", "vRatAcr", 3, 15, oo, p.vRatAcr, S("Rateio do acréscimo sobre subtotal"));
    // Item remarks are written in both forms and without a limit on their number; the attribute is
    // escaped but not trimmed.
    for (const TobsFiscoDetCollectionItem &obs : p.obsFiscoDet) {
        Gerador.wGrupo(QStringLiteral("obsFiscoDet xCampoDet=\"") + EscaparAtributo(obs.xCampoDet) + QLatin1Char('"'),
                       QStringLiteral("I18"));
        Gerador.wCampo(tcStr, "I19", "xTextoDet", 1, 60, 1, obs.xTextoDet, S("Conteúdo do campo"));
        Gerador.wGrupo(QStringLiteral("/obsFiscoDet"));
    }
    Gerador.wGrupo(QStringLiteral("/prod"));
}

// Writes the item's taxes in a fixed order: ISSQN or ICMS, then PIS, PIS ST, COFINS and COFINS ST.
void TCFeW::GerarImposto(const TDetCollectionItem &item)
{
    Gerador.wGrupo(QStringLiteral("imposto"), QStringLiteral("M01"));
    Gerador.wCampo(tcDe2, "M02", "vItem12741", 3, 15, 0, item.Imposto.vItem12741, S("Valor aproximado dos tributos"));
    // The nature of the operation decides between service and goods. An item with cNatOp above
    // zero gets no ICMS group, even if GerarISSQN then finds no amounts and writes nothing.
    if (item.Imposto.ISSQN.cNatOp > 0)
        GerarISSQN(item);
    else
        GerarICMS(item);
    GerarPIS(item);
    GerarPISST(item);
    GerarCOFINS(item);
    GerarCOFINSST(item);
    Gerador.wGrupo(QStringLiteral("/imposto"));
}

// Chooses the inner group first, from the issuer's regime and the item's code, and then writes it
// with one common sequence. Only the groups that carry a rate set comAliquota.
void TCFeW::GerarICMS(const TDetCollectionItem &item)
{
    const TICMS &i = item.Imposto.ICMS;
    const int o = completo() ? 1 : -1;
    QString grupo;
    bool comAliquota = false;
    // The issuer's regime decides which code counts: CST under the normal regime, CSOSN under any
    // other. The code that does not apply is ignored, even when filled.
    if (CFe.Emit.cRegTrib == RTRegimeNormal) {
        if (i.CST == cst00 || i.CST == cst20 || i.CST == cst90) {
            grupo = QStringLiteral("ICMS00");
            comAliquota = true;
        } else if (i.CST == cst40 || i.CST == cst41 || i.CST == cst50 || i.CST == cst60) {
            grupo = QStringLiteral("ICMS40");
        }
    } else if (i.CSOSN == csosn102 || i.CSOSN == csosn300 || i.CSOSN == csosn400 || i.CSOSN == csosn500) {
        grupo = QStringLiteral("ICMSSN102");
    } else if (i.CSOSN == csosn900) {
        grupo = QStringLiteral("ICMSSN900");
        comAliquota = true;
    }
    Gerador.wGrupo(QStringLiteral("ICMS"), QStringLiteral("N01"));
    // A code outside the lists above leaves grupo empty, and ICMS is written with nothing inside.
    if (!grupo.isEmpty()) {
        Gerador.wGrupo(grupo);
        Gerador.wCampo(tcStr, "N06", "Orig", 1, 1, 1, OrigemMercadoriaToStr(i.orig), S("Origem da mercadoria"));
        // The same regime test as above, so the code element written always matches the group that
        // was chosen.
        if (CFe.Emit.cRegTrib == RTRegimeNormal)
            Gerador.wCampo(tcStr, "N07", "CST", 2, 2, 1, CSTIcmsToStr(i.CST), S("Tributação do ICMS"));
        else
            Gerador.wCampo(tcStr, "N10", "CSOSN", 3, 3, 1, CSOSNIcmsToStr(i.CSOSN), S("Código de situação da operação - Simples Nacional"));
        // Written for ICMS00 and ICMSSN900 only. The rate is required in both forms, while the
        // amount is required only in the complete one.
        if (comAliquota) {
            Gerador.wCampo(tcDe2, "N08", "pICMS", 3, 5, 1, i.pICMS, S("Alíquota efetiva do imposto"));
            Gerador.wCampo(tcDe2, "N09", "vICMS", 3, 15, o, i.vICMS, S("Valor do ICMS"));
        }
        Gerador.wGrupo(QLatin1Char('/') + grupo);
    }
    Gerador.wGrupo(QStringLiteral("/ICMS"));
}

// Writes the service tax, reached only when cNatOp is above zero.
void TCFeW::GerarISSQN(const TDetCollectionItem &item)
{
    const TISSQN &i = item.Imposto.ISSQN;
    // With no deduction, base, rate or amount above zero the group is left out entirely; a filled
    // municipality or service code alone does not bring it back.
    if (!positivo(i.vDeducISSQN) && !positivo(i.vBC) && !positivo(i.vAliq) && !positivo(i.vISSQN))
        return;
    const int o = completo() ? 1 : -1;
    Gerador.wGrupo(QStringLiteral("ISSQN"), QStringLiteral("U01"));
    Gerador.wCampo(tcDe2, "U02", "vDeducISSQN", 3, 15, 1, i.vDeducISSQN, S("Valor das deduções para ISSQN"));
    Gerador.wCampo(tcDe2, "U03", "vBC", 3, 15, o, i.vBC, S("Valor da base de cálculo do ISSQN"));
    Gerador.wCampo(tcDe2, "U04", "vAliq", 5, 5, 1, i.vAliq, S("Alíquota do ISSQN"));
    Gerador.wCampo(tcDe2, "U05", "vISSQN", 3, 15, o, i.vISSQN, S("Valor do ISSQN"));
    Gerador.wCampo(tcInt, "U06", "cMunFG", 7, 7, 0, i.cMunFG, S("Município do fato gerador"));
    // Zero means no municipality was given, which is allowed; any other number has to be a valid
    // code.
    if (i.cMunFG != 0 && !ValidarCodigoMunicipio(i.cMunFG))
        Gerador.wAlerta("U06", "cMunFG", S("Município do fato gerador"), S("Conteúdo inválido"));
    Gerador.wCampo(tcStr, "U07", "cListServ", 5, 5, 0, i.cListServ, S("Item da lista de serviços"));
    // The point is removed before the lookup, so "14.01" is looked up as 1401. The check runs only
    // when the option asks for it and a code was given.
    if (Opcoes.ValidarListaServicos && !i.cListServ.trimmed().isEmpty()
        && !ValidarItemListaServico(QString(i.cListServ).remove(QLatin1Char('.')).toInt()))
        Gerador.wAlerta("U07", "cListServ", S("Item da lista de serviços"), S("Conteúdo inválido"));
    Gerador.wCampo(tcStr, "U08", "cServTribMun", 20, 20, 0, i.cServTribMun, S("Código do serviço no município"));
    Gerador.wCampo(tcInt, "U09", "cNatOp", 2, 2, 1, i.cNatOp, S("Natureza da operação de ISSQN"));
    Gerador.wCampo(tcStr, "U10", "indIncFisc", 1, 1, 1, IndIncentivoToStr(i.indIncFisc), S("Indicador de incentivo fiscal"));
    Gerador.wGrupo(QStringLiteral("/ISSQN"));
}

namespace {
// The numeric value of a PIS or COFINS situation code ("01" → 1).
int codigoCst(const QString &cst) { return cst.toInt(); }
} // namespace

// The numeric value of the CST selects one of five inner groups, each with its own set of fields.
// A code in none of the ranges, such as 0 or 10, leaves an empty PIS element.
void TCFeW::GerarPIS(const TDetCollectionItem &item)
{
    const TPIS &p = item.Imposto.PIS;
    const int o = completo() ? 1 : -1;
    const QString cst = CstPisToStr(p.CST);
    const int c = codigoCst(cst);
    // One small writer per field, so each branch below shows only which fields its group has and
    // in what order.
    auto wCST = [&] { Gerador.wCampo(tcStr, "Q07", "CST", 2, 2, 1, cst, S("Código de situação tributária do PIS")); };
    auto wVBC = [&] { Gerador.wCampo(tcDe2, "Q08", "vBC", 3, 15, 1, p.vBC, S("Base de cálculo do PIS")); };
    auto wPPIS = [&] { Gerador.wCampo(tcDe4, "Q09", "pPIS", 5, 5, 1, p.pPIS, S("Alíquota do PIS")); };
    // The minimum size is a parameter because the groups differ: 1 in PISQtde and 5 in PISOutr.
    auto wQ = [&](int min) { Gerador.wCampo(tcDe4, "Q11", "qBCProd", min, 16, 1, p.qBCProd, S("Quantidade vendida")); };
    auto wAliqProd = [&] { Gerador.wCampo(tcDe4, "Q12", "vAliqProd", 5, 15, 1, p.vAliqProd, S("Alíquota do PIS em reais")); };
    // The smallest size is 1 in PISAliq and 3 in the other groups that carry the amount, which is
    // required only in the complete form.
    auto wVPIS = [&](int min) { Gerador.wCampo(tcDe2, "Q10", "vPIS", min, 15, o, p.vPIS, S("Valor do PIS")); };

    Gerador.wGrupo(QStringLiteral("PIS"), QStringLiteral("Q01"));
    // Taxed by percentage: base and rate, then the amount.
    if (c == 1 || c == 2 || c == 5) {
        Gerador.wGrupo(QStringLiteral("PISAliq"), QStringLiteral("Q02"));
        wCST(); wVBC(); wPPIS(); wVPIS(1);
        Gerador.wGrupo(QStringLiteral("/PISAliq"));
    } else if (c == 3) {
        Gerador.wGrupo(QStringLiteral("PISQtde"), QStringLiteral("Q03"));
        wCST(); wQ(1); wAliqProd(); wVPIS(3);
        Gerador.wGrupo(QStringLiteral("/PISQtde"));
    } else if (c == 4 || (c >= 6 && c <= 9)) {
        // Codes without taxation carry the CST and no values.
        Gerador.wGrupo(QStringLiteral("PISNT"), QStringLiteral("Q04"));
        wCST();
        Gerador.wGrupo(QStringLiteral("/PISNT"));
    } else if (c == 49) {
        Gerador.wGrupo(QStringLiteral("PISSN"), QStringLiteral("Q05"));
        wCST();
        Gerador.wGrupo(QStringLiteral("/PISSN"));
    } else if (c >= 50) {
        // Adding rate and base means that either one above zero marks that way of calculating as
        // used.
        const bool valor = positivo(p.pPIS + p.vBC), quantidade = positivo(p.vAliqProd + p.qBCProd);
        // Both ways filled raises an alert, yet the group is still written, with the quantity
        // fields. With vBC 100 and qBCProd 5, for example, vBC is left out and qBCProd written.
        if (valor && quantidade)
            Gerador.wAlerta("Q06", "PISOutr", S("PIS outras operações"),
                            S("As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
        Gerador.wGrupo(QStringLiteral("PISOutr"), QStringLiteral("Q06"));
        wCST();
        // Base and rate are also the choice when nothing is filled, so the group always has one
        // pair of fields before the amount.
        if (!quantidade) {
            wVBC(); wPPIS();
        } else {
            wQ(5); wAliqProd();
        }
        wVPIS(3);
        Gerador.wGrupo(QStringLiteral("/PISOutr"));
    }
    Gerador.wGrupo(QStringLiteral("/PIS"));
}

// Follows the same selection by code as GerarPIS. The field sizes are not the same: quantity and
// amount have one minimum here for all groups, 5 and 3, so their writers take no parameter.
void TCFeW::GerarCOFINS(const TDetCollectionItem &item)
{
    const TCOFINS &p = item.Imposto.COFINS;
    const int o = completo() ? 1 : -1;
    const QString cst = CstCofinsToStr(p.CST);
    const int c = codigoCst(cst);
    auto wCST = [&] { Gerador.wCampo(tcStr, "S07", "CST", 2, 2, 1, cst, S("Código de situação tributária da COFINS")); };
    auto wVBC = [&] { Gerador.wCampo(tcDe2, "S08", "vBC", 3, 15, 1, p.vBC, S("Base de cálculo da COFINS")); };
    auto wP = [&] { Gerador.wCampo(tcDe4, "S09", "pCOFINS", 5, 5, 1, p.pCOFINS, S("Alíquota da COFINS")); };
    auto wQ = [&] { Gerador.wCampo(tcDe4, "S11", "qBCProd", 5, 16, 1, p.qBCProd, S("Quantidade vendida")); };
    auto wAliqProd = [&] { Gerador.wCampo(tcDe4, "S12", "vAliqProd", 5, 15, 1, p.vAliqProd, S("Alíquota da COFINS em reais")); };
    auto wV = [&] { Gerador.wCampo(tcDe2, "S10", "vCOFINS", 3, 15, o, p.vCOFINS, S("Valor da COFINS")); };

    Gerador.wGrupo(QStringLiteral("COFINS"), QStringLiteral("S01"));
    if (c == 1 || c == 2 || c == 5) {
        Gerador.wGrupo(QStringLiteral("COFINSAliq"), QStringLiteral("S02"));
        wCST(); wVBC(); wP(); wV();
        Gerador.wGrupo(QStringLiteral("/COFINSAliq"));
    } else if (c == 3) {
        Gerador.wGrupo(QStringLiteral("COFINSQtde"), QStringLiteral("S03"));
        wCST(); wQ(); wAliqProd(); wV();
        Gerador.wGrupo(QStringLiteral("/COFINSQtde"));
    } else if (c == 4 || (c >= 6 && c <= 9)) {
        Gerador.wGrupo(QStringLiteral("COFINSNT"), QStringLiteral("S04"));
        wCST();
        Gerador.wGrupo(QStringLiteral("/COFINSNT"));
    } else if (c == 49) {
        Gerador.wGrupo(QStringLiteral("COFINSSN"), QStringLiteral("S05"));
        wCST();
        Gerador.wGrupo(QStringLiteral("/COFINSSN"));
    } else if (c >= 50) {
        // As for PIS, either field of a pair marks it as used; if both pairs are, the alert is
        // raised and the quantity pair is the one written.
        const bool valor = positivo(p.pCOFINS + p.vBC), quantidade = positivo(p.vAliqProd + p.qBCProd);
        if (valor && quantidade)
            Gerador.wAlerta("S06", "COFINSOutr", S("COFINS outras operações"),
                            S("As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
        Gerador.wGrupo(QStringLiteral("COFINSOutr"), QStringLiteral("S06"));
        wCST();
        if (!quantidade) {
            wVBC(); wP();
        } else {
            wQ(); wAliqProd();
        }
        wV();
        Gerador.wGrupo(QStringLiteral("/COFINSOutr"));
    }
    Gerador.wGrupo(QStringLiteral("/COFINS"));
}

// Writes PIS under tax substitution, which has no situation code: the amounts alone decide whether
// the group exists and which fields it has.
void TCFeW::GerarPISST(const TDetCollectionItem &item)
{
    const TPISST &p = item.Imposto.PISST;
    // All five values at zero mean the tax does not apply, and the item gets no PISST element.
    if (!positivo(p.vBc) && !positivo(p.pPis) && !positivo(p.qBCProd) && !positivo(p.vAliqProd) && !positivo(p.vPIS))
        return;
    Gerador.wGrupo(QStringLiteral("PISST"), QStringLiteral("R01"));
    // A quantity or a rate in reais takes precedence over base and percentage. Unlike PISOutr, no
    // alert is raised when both pairs are filled.
    if (!positivo(p.vAliqProd + p.qBCProd)) {
        Gerador.wCampo(tcDe2, "R02", "vBC", 3, 15, 0, p.vBc, S("Base de cálculo do PIS ST"));
        Gerador.wCampo(tcDe4, "R03", "pPIS", 5, 5, 0, p.pPis, S("Alíquota do PIS ST"));
    } else {
        Gerador.wCampo(tcDe4, "R04", "qBCProd", 5, 16, 0, p.qBCProd, S("Quantidade vendida"));
        Gerador.wCampo(tcDe4, "R05", "vAliqProd", 5, 15, 0, p.vAliqProd, S("Alíquota do PIS ST em reais"));
    }
    // Required in the complete form once the group exists, so a zero amount is still written
    // there.
    Gerador.wCampo(tcDe2, "R06", "vPIS", 3, 15, completo() ? 1 : -1, p.vPIS, S("Valor do PIS ST"));
    Gerador.wGrupo(QStringLiteral("/PISST"));
}

// The COFINS counterpart of GerarPISST: present only when some amount is above zero, and with the
// quantity pair taking precedence.
void TCFeW::GerarCOFINSST(const TDetCollectionItem &item)
{
    const TCOFINSST &p = item.Imposto.COFINSST;
    if (!positivo(p.vBC) && !positivo(p.pCOFINS) && !positivo(p.qBCProd) && !positivo(p.vAliqProd)
        && !positivo(p.vCOFINS))
        return;
    Gerador.wGrupo(QStringLiteral("COFINSST"), QStringLiteral("T01"));
    // Only one pair is written. With vBC 50 and vAliqProd 0.10 the sum is positive, so quantity
    // and rate in reais are written and the base is not.
    if (!positivo(p.vAliqProd + p.qBCProd)) {
        Gerador.wCampo(tcDe2, "T02", "vBC", 3, 15, 0, p.vBC, S("Base de cálculo da COFINS ST"));
        Gerador.wCampo(tcDe4, "T03", "pCOFINS", 5, 5, 0, p.pCOFINS, S("Alíquota da COFINS ST"));
    } else {
        Gerador.wCampo(tcDe4, "T04", "qBCProd", 4, 16, 0, p.qBCProd, S("Quantidade vendida"));
        Gerador.wCampo(tcDe4, "T05", "vAliqProd", 4, 15, 0, p.vAliqProd, S("Alíquota da COFINS ST em reais"));
    }
    // unlike the PIS ST value, a zero COFINS ST value is left out
    Gerador.wCampo(tcDe2, "T06", "vCOFINS", 1, 15, completo() ? 0 : -1, p.vCOFINS, S("Valor da COFINS ST"));
    Gerador.wGrupo(QStringLiteral("/COFINSST"));
}

// Writes the totals stored in the document; nothing is added up here from the items, so the caller
// or the XML read before must have filled them.
void TCFeW::GerarTotal()
{
    const TTotal &t = CFe.Total;
    Gerador.wGrupo(QStringLiteral("total"), QStringLiteral("W01"));
    const TICMSTot &i = t.ICMSTot;
    // One positive total is enough to open ICMSTot, and then all eight fields are required, zeros
    // included. In the application's form the group is skipped.
    if (completo() && (positivo(i.vICMS) || positivo(i.vProd) || positivo(i.vDesc) || positivo(i.vPIS)
                       || positivo(i.vCOFINS) || positivo(i.vPISST) || positivo(i.vCOFINSST) || positivo(i.vOutro))) {
        Gerador.wGrupo(QStringLiteral("ICMSTot"), QStringLiteral("W02"));
        Gerador.wCampo(tcDe2, "W03", "vICMS", 3, 15, 1, i.vICMS, S("Valor total do ICMS"));
        Gerador.wCampo(tcDe2, "W04", "vProd", 3, 15, 1, i.vProd, S("Valor total dos produtos"));
        Gerador.wCampo(tcDe2, "W05", "vDesc", 3, 15, 1, i.vDesc, S("Valor total dos descontos"));
        Gerador.wCampo(tcDe2, "W06", "vPIS", 3, 15, 1, i.vPIS, S("Valor total do PIS"));
        Gerador.wCampo(tcDe2, "W07", "vCOFINS", 3, 15, 1, i.vCOFINS, S("Valor total da COFINS"));
        Gerador.wCampo(tcDe2, "W08", "vPISST", 3, 15, 1, i.vPISST, S("Valor total do PIS ST"));
        Gerador.wCampo(tcDe2, "W09", "vCOFINSST", 3, 15, 1, i.vCOFINSST, S("Valor total da COFINS ST"));
        Gerador.wCampo(tcDe2, "W10", "vOutro", 3, 15, 1, i.vOutro, S("Outras despesas acessórias"));
        Gerador.wGrupo(QStringLiteral("/ICMSTot"));
    }
    // The document total stands between the two tax groups, so it cannot be moved next to the
    // other plain fields.
    Gerador.wCampo(tcDe2, "W11", "vCFe", 3, 15, completo() ? 1 : -1, t.vCFe, S("Valor Total do CF-e"));
    const TISSQNtot &s = t.ISSQNtot;
    // Same rule as ICMSTot: complete form only, at least one positive value, and then every field.
    if (completo() && (positivo(s.vBC) || positivo(s.vISS) || positivo(s.vPIS) || positivo(s.vCOFINS)
                       || positivo(s.vPISST) || positivo(s.vCOFINSST))) {
        Gerador.wGrupo(QStringLiteral("ISSQNtot"), QStringLiteral("W12"));
        Gerador.wCampo(tcDe2, "W13", "vBC", 3, 15, 1, s.vBC, S("Base de cálculo do ISSQN"));
        Gerador.wCampo(tcDe2, "W14", "vISS", 3, 15, 1, s.vISS, S("Valor total do ISSQN"));
        Gerador.wCampo(tcDe2, "W15", "vPIS", 3, 15, 1, s.vPIS, S("Valor total do PIS sobre serviços"));
        Gerador.wCampo(tcDe2, "W16", "vCOFINS", 3, 15, 1, s.vCOFINS, S("Valor total da COFINS sobre serviços"));
        Gerador.wCampo(tcDe2, "W17", "vPISST", 3, 15, 1, s.vPISST, S("Valor total do PIS ST sobre serviços"));
        Gerador.wCampo(tcDe2, "W18", "vCOFINSST", 3, 15, 1, s.vCOFINSST, S("Valor total da COFINS ST sobre serviços"));
        Gerador.wGrupo(QStringLiteral("/ISSQNtot"));
    }
    const TDescAcrEntr &d = t.DescAcrEntr;
    // The discount or surcharge on the subtotal is written in both forms. Each field is optional,
    // so the one at zero does not accompany the other.
    if (positivo(d.vDescSubtot) || positivo(d.vAcresSubtot)) {
        Gerador.wGrupo(QStringLiteral("DescAcrEntr"), QStringLiteral("W19"));
        Gerador.wCampo(tcDe2, "W20", "vDescSubtot", 3, 15, 0, d.vDescSubtot, S("Desconto sobre subtotal"));
        Gerador.wCampo(tcDe2, "W21", "vAcresSubtot", 3, 15, 0, d.vAcresSubtot, S("Acréscimo sobre subtotal"));
        Gerador.wGrupo(QStringLiteral("/DescAcrEntr"));
    }
    Gerador.wCampo(tcDe2, "W22", "vCFeLei12741", 3, 15, 1, t.vCFeLei12741, S("Valor aproximado dos tributos do CF-e"));
    Gerador.wGrupo(QStringLiteral("/total"));
}

// Writes the payments in list order, followed by the change.
void TCFeW::GerarPgto()
{
    Gerador.wGrupo(QStringLiteral("pgto"), QStringLiteral("WA01"));
    // Payments beyond the tenth raise the alert and are still written by the loop below.
    if (CFe.Pagto.Count() > 10)
        Gerador.wAlerta("WA01", "pgto", S("Pagamento"), maximo(10));
    for (const TMPCollectionItem &mp : CFe.Pagto) {
        Gerador.wGrupo(QStringLiteral("MP"), QStringLiteral("WA02"));
        Gerador.wCampo(tcStr, "WA03", "cMP", 2, 2, 0, CodigoMPToStr(mp.cMP), S("Código do Meio de Pagamento"));
        Gerador.wCampo(tcDe2, "WA04", "vMP", 3, 15, 1, mp.vMP, S("Valor do Meio de Pagamento"));
        Gerador.wCampo(tcInt, "WA05", "cAdmC", 3, 3, 0, mp.cAdmC, S("Credenciadora de cartão"));
        Gerador.wGrupo(QStringLiteral("/MP"));
    }
    // The change is a value of the complete form, where it is required even at zero.
    Gerador.wCampo(tcDe2, "WA06", "vTroco", 3, 15, completo() ? 1 : -1, CFe.Pagto.vTroco, S("Valor do troco"));
    Gerador.wGrupo(QStringLiteral("/pgto"));
}

// Writes the free remark and, in the older layout, the tax authority's remarks as well.
void TCFeW::GerarInfAdic()
{
    // A blank infCpl does not suppress the group while InfAdic.obsFisco has entries; that list is
    // consulted here whatever the form and the layout version.
    if (CFe.InfAdic.infCpl.trimmed().isEmpty() && CFe.InfAdic.obsFisco.isEmpty())
        return;
    Gerador.wGrupo(QStringLiteral("infAdic"), QStringLiteral("Z01"));
    {
        // the remark keeps its blanks as typed
        TRestauraEspacos r(Gerador);
        // Switched off for this one field. The enclosing block ends right after it, so the remarks
        // below are written with the caller's setting again.
        Gerador.Opcoes.RetirarEspacos = false;
        Gerador.wCampo(tcStr, "Z02", "infCpl", 1, 5000, 0, CFe.InfAdic.infCpl, S("Informações complementares"));
    }
    // Up to data layout 0.07 the remarks belong inside infAdic and come from its own list; from
    // 0.08 on GerarObsFisco writes them from the document's list. No version satisfies both tests,
    // so remarks are never written twice.
    if (completo() && CFe.infCFe.versaoDadosEnt <= Currency::parse(QStringLiteral("0.07"))) {
        QList<TObservacao> obs;
        for (const TobsFiscoCollectionItem &o : CFe.InfAdic.obsFisco)
            obs.append({o.xCampo, o.xTexto});
        EscreverObservacoes(Gerador, obs, QStringLiteral("Z03"), QStringLiteral("Z04"), QStringLiteral("Z05"));
    }
    Gerador.wGrupo(QStringLiteral("/infAdic"));
}

// Writes the remarks as the last children of infCFe, after infAdic, for data layout 0.08 and
// later.
void TCFeW::GerarObsFisco()
{
    if (!completo() || CFe.infCFe.versaoDadosEnt < Currency::parse(QStringLiteral("0.08")))
        return;
    QList<TObservacao> obs;
    // Copied into the neutral TObservacao type so that the helper shared with the cancellation can
    // write them under the identifiers of this place.
    for (const TobsFiscoCollectionItem &o : CFe.obsFisco)
        obs.append({o.xCampo, o.xTexto});
    EscreverObservacoes(Gerador, obs, QStringLiteral("ZA01"), QStringLiteral("ZA02"), QStringLiteral("ZA03"));
}

} // namespace fiscfe
