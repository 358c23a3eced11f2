/*
 * Builds the texts an A4 DANFE prints about a note: the details of one item and the box of
 * complementary information. ManterinfAdProd joins the base class's item text with the approximate
 * taxes and the vehicle, medicine, lot, arm and fuel builders, each of which returns an empty text
 * when the item has no such group. ManterInformacoesDadosAdicionais does the same at note level
 * and turns semicolons into line breaks at the end. The builders read the note and the settings
 * and change neither.
 */
#include "fiscal_print/FxNFeDANFEDetalhes.h"

#include "fiscal_print/TextoImpressao.h"
#include "fiscal_xml/NFe.h"

namespace fimp {

namespace {

const QString kQuebra = QStringLiteral("\r\n");
const QString kData = QStringLiteral("dd/MM/yyyy");
// In Qt date masks MM is the month and mm the minutes, so the case of these letters matters.
const QString kDataHora = QStringLiteral("dd/MM/yyyy hh:mm:ss");

QString dinheiro(double v) { return FormatarFloat(QStringLiteral(",0.00"), v); }
QString dinheiro(const Currency &v) { return dinheiro(v.toDouble()); }
QString tresCasas(const Currency &v) { return FormatarFloat(QStringLiteral(",0.000"), v.toDouble()); }
QString quatroCasas(const Currency &v) { return FormatarFloat(QStringLiteral(",0.0000"), v.toDouble()); }

// Item indexes start at 0: with 3 items, 0 to 2 pass and -1 or 3 fail. The builders test this
// before they call Items, so a bad index does not reach the collection.
bool itemValido(const fis::TNFe &nfe, int inItem) { return inItem >= 0 && inItem < nfe.Det.Count(); }

// A key in groups of four digits.
QString emGrupos(const QString &chave)
{
    QString r;
    // A 44-digit key gives 11 groups and 10 blanks, 54 characters in all. mid() returns what is
    // left at the end, so other lengths only shorten the last group.
    for (qsizetype i = 0; i < chave.size(); i += 4) {
        if (!r.isEmpty())
            r += QLatin1Char(' ');
        r += chave.mid(i, 4);
    }
    return r;
}

// Only the first reference of each kind carries its label.
void adicionarReferencia(QString &t, const QString &rotulo, const QString &valor)
{
    // Two references of one kind followed by another kind give "NFe Ref.:(A), (B), CTe Ref.:(C)".
    if (t.isEmpty())
        t = rotulo;
    else if (t.contains(rotulo))
        t += QStringLiteral(", ");
    else
        t += QStringLiteral(", ") + rotulo;
    t += QLatin1Char('(') + valor + QLatin1Char(')');
}

} // namespace

// Choosing ptPersonalizado again keeps the percentage already set; any other kind drops it, so
// going back to ptPersonalizado later starts from 0.
void TFxNFeDANFEClass::setTributosPercentual(TfisPercentualTributos v)
{
    m_tributosPercentual = v;
    if (v != ptPersonalizado)
        m_percentualPersonalizado = 0;
}

// The kind has to be set first: 12.5 passed while the kind is still ptValorProdutos is stored as 0
// and is not recovered when the kind changes afterwards.
void TFxNFeDANFEClass::setTributosPercentualPersonalizado(double v)
{
    m_percentualPersonalizado = m_tributosPercentual == ptPersonalizado ? v : 0;
}

// The base version is called by its qualified name, since a plain call would come back to this
// override. Each piece added here is either empty or starts with its own separator.
QString TFxNFeDANFEClass::ManterinfAdProd(const fis::TNFe &nfe, int inItem) const
{
    QString r = TFxDFeDANFeReport::ManterinfAdProd(nfe, inItem) + ManterValAprox(nfe, inItem);
    if (ImprimeDetalhamentoEspecifico)
        r += ManterVeiculos(nfe, inItem) + ManterMedicamentos(nfe, inItem) + ManterRastro(nfe, inItem) + ManterArma(nfe, inItem)
             + ManterCombustivel(nfe, inItem);
    return r;
}

QString TFxNFeDANFEClass::ManterValAprox(const fis::TNFe &nfe, int inItem) const
{
    if (!ExibeTotalTributosItem || !itemValido(nfe, inItem))
        return QString();
    const fis::TDetCollectionItem &d = nfe.Det.Items(inItem);
    const Currency trib = d.Imposto.vTotTrib;
    if (trib.isZero())
        return QString();
    QString r = SeparadorDetalhamentos() + QStringLiteral("Val Aprox Tributos: ") + dinheiro(trib);
    Currency base = d.Prod.vProd;
    // For ptValorNF the base is added up from the item's own amounts: product, freight, other
    // costs, insurance, IPI and ICMS ST.
    if (m_tributosPercentual == ptValorNF)
        base = d.Prod.vProd + d.Prod.vFrete + d.Prod.vOutro + d.Prod.vSeg + d.Imposto.IPI.vIPI + d.Imposto.ICMS.vICMSST;
    // A zero base has no percentage: the part in parentheses is left out whatever the base kind.
    if (!base.isZero())
        r += QStringLiteral(" (") + dinheiro(trib.toDouble() * 100 / base.toDouble()) + QStringLiteral("%)");
    return r;
}

// The chassis number decides whether the item has a vehicle group at all; the other fields are not
// tested, so a selected field with an empty value still prints its label.
QString TFxNFeDANFEClass::ManterVeiculos(const fis::TNFe &nfe, int inItem) const
{
    if (!itemValido(nfe, inItem))
        return QString();
    const fis::TveicProd &v = nfe.Det.Items(inItem).Prod.veicProd;
    if (v.chassi.isEmpty())
        return QString();
    const QString sep = SeparadorDetalhamentos();
    QString r = sep;
    // Appends label, value and separator when DetVeiculos holds the member. The value is worked
    // out before this test, so the conversions run for unselected fields too. The accented labels
    // are plain char literals and need fromUtf8.
    auto linha = [&](TDetVeiculo m, const char *rotulo, const QString &valor) {
        if (DetVeiculos.contem(m))
            r += QString::fromUtf8(rotulo) + valor + sep;
    };
    linha(dv_tpOp, "TIPO DA OPERAÇÃO: ", TipoOperacaoToDescricao(v.tpOP));
    linha(dv_chassi, "CHASSI: ", v.chassi);
    linha(dv_cCor, "CÓDIGO DA COR: ", v.cCor);
    linha(dv_xCor, "NOME DA COR: ", v.xCor);
    linha(dv_pot, "POTÊNCIA DO MOTOR: ", v.pot);
    linha(dv_cilin, "CILINDRADAS: ", v.Cilin);
    linha(dv_pesoL, "PESO LÍQUIDO: ", v.pesoL);
    linha(dv_pesoB, "PESO BRUTO: ", v.pesoB);
    linha(dv_nSerie, "NÚMERO DE SÉRIE: ", v.nSerie);
    linha(dv_tpComb, "COMBUSTÍVEL: ", TipoCombustivelToDescricao(v.tpComb));
    linha(dv_nMotor, "NÚMERO DO MOTOR: ", v.nMotor);
    linha(dv_CMT, "CAP. MÁX. TRAÇÃO: ", v.CMT);
    linha(dv_dist, "DISTÂNCIA ENTRE EIXOS: ", v.dist);
    linha(dv_anoMod, "ANO DO MODELO: ", QString::number(v.anoMod));
    linha(dv_anoFab, "ANO DE FABRICAÇÃO: ", QString::number(v.anoFab));
    linha(dv_tpPint, "TIPO DE PINTURA: ", v.tpPint);
    linha(dv_tpVeic, "TIPO DE VEÍCULO: ", TipoVeiculoToDescricao(v.tpVeic));
    linha(dv_espVeic, "ESPÉCIE DO VEÍCULO: ", EspecieVeiculoToDescricao(v.espVeic));
    linha(dv_VIN, "VIN (CHASSI): ", CondicaoVINToDescricao(v.VIN));
    linha(dv_condVeic, "CONDIÇÃO DO VEÍCULO: ", CondicaoVeiculoToDescricao(v.condVeic));
    linha(dv_cMod, "CÓDIGO MARCA MODELO: ", v.cMod);
    linha(dv_cCorDENATRAN, "CÓDIGO COR DENATRAN: ", CorDENATRANToDescricao(v.cCorDENATRAN));
    linha(dv_lota, "CAPACIDADE MÁXIMA DE LOTAÇÃO: ", QString::number(v.lota));
    linha(dv_tpRest, "RESTRIÇÃO: ", RestricaoVeiculoToDescricao(v.tpRest));
    return r;
}

// Lot, quantity and dates come from the medicine group only below layout 4.0. From 4.0 on the
// group gives its ANVISA code, printed whatever DetMedicamentos holds, and lots are taken from
// Prod.rastro by ManterRastro.
QString TFxNFeDANFEClass::ManterMedicamentos(const fis::TNFe &nfe, int inItem) const
{
    if (!itemValido(nfe, inItem))
        return QString();
    const fis::TmedCollection &l = nfe.Det.Items(inItem).Prod.med;
    if (l.Count() == 0)
        return QString();
    const QString sep = SeparadorDetalhamentos();
    const bool layout4 = nfe.infNFe.Versao() >= 4.0;
    QString r = sep;
    for (int i = 0; i < l.Count(); ++i) {
        const fis::TmedCollectionItem &m = l.Items(i);
        if (!layout4) {
            if (DetMedicamentos.contem(dm_nLote))
                r += QStringLiteral("LOTE: ") + m.nLote + sep;
            if (DetMedicamentos.contem(dm_qLote))
                r += QStringLiteral("QTD: ") + tresCasas(m.qLote) + sep;
            if (DetMedicamentos.contem(dm_dFab))
                r += QStringLiteral("FAB: ") + m.dFab.toString(kData) + sep;
            if (DetMedicamentos.contem(dm_dVal))
                r += QStringLiteral("VAL: ") + m.dVal.toString(kData) + sep;
        } else {
            r += QStringLiteral("C.P. ANVISA ") + m.cProdANVISA + sep;
        }
        if (DetMedicamentos.contem(dm_vPMC) && m.vPMC > Currency())
            r += QStringLiteral("PMC: R$") + dinheiro(m.vPMC) + sep;
    }
    return r;
}

// Prints the chosen fields of each arm in turn, under one leading separator for the whole list.
// Empty serial numbers or descriptions are not filtered out.
QString TFxNFeDANFEClass::ManterArma(const fis::TNFe &nfe, int inItem) const
{
    if (!itemValido(nfe, inItem))
        return QString();
    const fis::TarmaCollection &l = nfe.Det.Items(inItem).Prod.arma;
    if (l.Count() == 0)
        return QString();
    const QString sep = SeparadorDetalhamentos();
    QString r = sep;
    for (int i = 0; i < l.Count(); ++i) {
        const fis::TarmaCollectionItem &a = l.Items(i);
        if (DetArmamentos.contem(da_tpArma))
            r += QStringLiteral("TIPO DE ARMA: ") + TipoArmaToDescricao(a.tpArma) + sep;
        if (DetArmamentos.contem(da_nSerie))
            r += QStringLiteral("No. SÉRIE ARMA: ") + a.nSerie + sep;
        if (DetArmamentos.contem(da_nCano))
            r += QStringLiteral("No. SÉRIE CANO: ") + a.nCano + sep;
        if (DetArmamentos.contem(da_descr))
            r += QStringLiteral("DESCRIÇÃO ARMA: ") + a.descr + sep;
    }
    return r;
}

// A product code of zero or less means the item has no fuel group. CODIF is also dropped when
// empty, and the quantity at ambient temperature when not positive.
QString TFxNFeDANFEClass::ManterCombustivel(const fis::TNFe &nfe, int inItem) const
{
    if (!itemValido(nfe, inItem))
        return QString();
    const fis::TComb &c = nfe.Det.Items(inItem).Prod.comb;
    if (c.cProdANP <= 0)
        return QString();
    const QString sep = SeparadorDetalhamentos();
    QString r = sep;
    if (DetCombustiveis.contem(dc_cProdANP))
        r += QStringLiteral("CÓD. PRODUTO ANP: ") + QString::number(c.cProdANP) + sep;
    if (DetCombustiveis.contem(dc_CODIF) && !c.CODIF.isEmpty())
        r += QStringLiteral("AUTORIZAÇÃO/CODIF: ") + c.CODIF + sep;
    if (DetCombustiveis.contem(dc_qTemp) && c.qTemp > Currency())
        r += QStringLiteral("QTD. FATURADA TEMP. AMBIENTE: ") + quatroCasas(c.qTemp) + sep;
    if (DetCombustiveis.contem(dc_UFCons))
        r += QStringLiteral("UF DE CONSUMO: ") + c.UFcons + sep;
    // A positive CIDE base opens the three CIDE lines; each still needs its member in
    // DetCombustiveis.
    if (c.CIDE.qBCProd > Currency()) {
        if (DetCombustiveis.contem(dc_qBCProd))
            r += QStringLiteral("BASE DE CÁLCULO CIDE: ") + quatroCasas(c.CIDE.qBCProd) + sep;
        if (DetCombustiveis.contem(dc_vAliqProd))
            r += QStringLiteral("ALÍQUOTA CIDE: ") + quatroCasas(c.CIDE.vAliqProd) + sep;
        if (DetCombustiveis.contem(dc_vCIDE))
            r += QStringLiteral("VALOR CIDE: ") + dinheiro(c.CIDE.vCIDE) + sep;
    }
    const fis::Tencerrante &e = c.encerrante;
    // The nozzle number alone opens this part, not DetCombustiveis. With nBico 2, nBomba 0 and
    // nTanque 1 it prints the heading, nozzle, tank and both readings, without a pump line.
    if (e.nBico > 0) {
        r += QStringLiteral("ENCERRANTE") + sep + QStringLiteral("BICO: ") + QString::number(e.nBico) + sep;
        if (e.nBomba > 0)
            r += QStringLiteral("BOMBA: ") + QString::number(e.nBomba) + sep;
        r += QStringLiteral("TANQUE: ") + QString::number(e.nTanque) + sep + QStringLiteral("NO INÍCIO: ") + tresCasas(e.vEncIni) + sep
             + QStringLiteral("NO FINAL: ") + tresCasas(e.vEncFin) + sep;
    }
    return r;
}

// With every field switched off this returns an empty text before looking at the item. The layout
// version plays no part: what counts is whether Prod.rastro has lots.
QString TFxNFeDANFEClass::ManterRastro(const fis::TNFe &nfe, int inItem) const
{
    if (DetRastros.vazio() || !itemValido(nfe, inItem))
        return QString();
    const fis::TRastroCollection &l = nfe.Det.Items(inItem).Prod.rastro;
    if (l.Count() == 0)
        return QString();
    const QString sep = SeparadorDetalhamentos();
    QString r = sep;
    for (int i = 0; i < l.Count(); ++i) {
        const fis::TRastroCollectionItem &x = l.Items(i);
        if (DetRastros.contem(dr_nLote))
            r += QStringLiteral("LOTE: ") + x.nLote + sep;
        if (DetRastros.contem(dr_qLote))
            r += QStringLiteral("QTD: ") + dinheiro(x.qLote) + sep;
        if (DetRastros.contem(dr_dFab))
            r += QStringLiteral("FAB: ") + x.dFab.toString(kData) + sep;
        if (DetRastros.contem(dr_dVal))
            r += QStringLiteral("VAL: ") + x.dVal.toString(kData) + sep;
        if (DetRastros.contem(dr_cAgreg) && !x.cAgreg.isEmpty())
            r += QStringLiteral("C.AGREGAÇÃO: ") + x.cAgreg + sep;
    }
    return r;
}

// Gross value is price times quantity: a discount of 8 on 2 units at 20 gives 8 * 100 / 40 = 20
// percent. The three tests keep the division away from zero, and a missing price or quantity gives
// 0.
double TFxNFeDANFEClass::ManterVDesc(double dvDesc, double dVUnCom, double dQCom) const
{
    if (!ImprimeDescPorPercentual)
        return dvDesc;
    if (dvDesc > 0 && dVUnCom > 0 && dQCom > 0)
        return dvDesc * 100 / (dVUnCom * dQCom);
    return 0;
}

// The setting is a three-way choice here, unlike the bool of the same name in TFxNFeDANFCEClass.
// With idaiComValor a total discount of 0 hides the column.
bool TFxNFeDANFEClass::ManterColunaDesconto(double valor) const
{
    switch (ImprimeDescAcrescItem) {
    case idaiSempre: return true;
    case idaiNunca: return false;
    case idaiComValor: return valor > 0;
    }
    return true;
}

// Taxes of 18 over a base of 120 give 15. A base of zero or less gives 0 in place of a division,
// and ptPersonalizado ignores all three arguments and returns the stored percentage.
double TFxNFeDANFEClass::ManterVTribPerc(double dVTotTrib, double dVProd, double dVNF) const
{
    switch (m_tributosPercentual) {
    case ptValorProdutos: return dVProd > 0 ? dVTotTrib * 100 / dVProd : 0;
    case ptValorNF: return dVNF > 0 ? dVTotTrib * 100 / dVNF : 0;
    case ptPersonalizado: return m_percentualPersonalizado;
    }
    return 0;
}

// A protocol text needs both an emission type of teContingencia or teFSDA and a protocol status of
// exactly 100; other notes get an empty text.
QString TFxNFeDANFEClass::ManterProtocolo(const fis::TNFe &nfe) const
{
    const TfisTipoEmissao t = nfe.Ide.tpEmis;
    if ((t != teContingencia && t != teFSDA) || nfe.procNFe.cStat != 100)
        return QString();
    return QStringLiteral("PROTOCOLO DE AUTORIZAÇÃO DE USO: ") + nfe.procNFe.nProt + QLatin1Char(' ')
           + NoEstado(nfe.procNFe.dhRecbto, nfe.Ide.cUF).toString(kDataHora);
}

QString TFxNFeDANFEClass::ManterSuframa(const fis::TNFe &nfe) const
{
    return nfe.Dest.ISUF.isEmpty() ? QString() : QStringLiteral("INSCRIÇÃO SUFRAMA: ") + nfe.Dest.ISUF;
}

QString TFxNFeDANFEClass::ManterPagamentos(const fis::TNFe &nfe) const
{
    if (ExibeCampoDePagamento != eipAdicionais || nfe.pag.Count() == 0)
        return QString();
    QString r = QStringLiteral("Pagamento(s): (");
    for (int i = 0; i < nfe.pag.Count(); ++i) {
        const fis::TpagCollectionItem &p = nfe.pag.Items(i);
        if (i > 0)
            r += QStringLiteral(", ");
        r += FormaPagamentoToDescricao(p.tPag) + QStringLiteral(" R$") + dinheiro(p.vPag);
    }
    return r + QLatin1Char(')') + SeparadorDetalhamentos();
}

// The tests are independent, so one entry may add more than one text. Each kind has its own sign
// of being filled in: a key, an ECF model, a CNPJ for an NF, a number above zero for an NFP.
QString TFxNFeDANFEClass::ManterDocreferenciados(const fis::TNFe &nfe) const
{
    const fis::TNFrefCollection &l = nfe.Ide.NFref;
    if (!ExibeDadosDocReferenciados || l.Count() == 0)
        return QString();
    QString t;
    for (int i = 0; i < l.Count(); ++i) {
        const fis::TNFrefCollectionItem &r = l.Items(i);
        if (!r.refNFe.isEmpty()) {
            // In an access key the state (2 digits), year and month (4) and CNPJ (14) take the
            // first 20 positions, so the model is the pair at index 20. Anything but 59 and 65 is
            // labelled as an NF-e.
            const QString modelo = r.refNFe.mid(20, 2);
            const QString rotulo = modelo == QLatin1String("59")   ? QStringLiteral("CFe-SAT Ref.:")
                                   : modelo == QLatin1String("65") ? QStringLiteral("NFCe Ref.:")
                                                                   : QStringLiteral("NFe Ref.:");
            adicionarReferencia(t, rotulo, emGrupos(r.refNFe));
        }
        if (!r.refCTe.isEmpty())
            adicionarReferencia(t, QStringLiteral("CTe Ref.:"), emGrupos(r.refCTe));
        if (r.RefECF.modelo != ECFModRefVazio)
            adicionarReferencia(t, QStringLiteral("ECF Ref.:"),
                                QStringLiteral("modelo: ") + ECFModRefToStr(r.RefECF.modelo) + QStringLiteral(" ECF: ") + r.RefECF.nECF
                                    + QStringLiteral(" COO: ") + r.RefECF.nCOO);
        if (!r.RefNF.CNPJ.isEmpty())
            adicionarReferencia(t, QStringLiteral("NF Ref.:"),
                                QStringLiteral("série: ") + QString::number(r.RefNF.serie) + QStringLiteral(" número: ")
                                    + QString::number(r.RefNF.nNF) + QStringLiteral(" emit: ") + FormatarCNPJouCPF(r.RefNF.CNPJ)
                                    + QStringLiteral(" modelo: ") + QString::number(r.RefNF.modelo));
        if (r.RefNFP.nNF > 0)
            adicionarReferencia(t, QStringLiteral("NFP Ref.:"),
                                QStringLiteral("série: ") + QString::number(r.RefNFP.serie) + QStringLiteral(" número: ")
                                    + QString::number(r.RefNFP.nNF) + QStringLiteral(" modelo: ") + r.RefNFP.modelo
                                    + QStringLiteral(" emit: ") + FormatarCNPJouCPF(r.RefNFP.CNPJCPF) + QStringLiteral(" IE: ")
                                    + r.RefNFP.IE + QStringLiteral(" UF: ") + CodigoUFToStr(r.RefNFP.cUF));
    }
    if (!t.isEmpty())
        t += SeparadorDetalhamentos();
    return t;
}

// The semicolons in these texts are the line ends: ManterInformacoesDadosAdicionais replaces them
// later. Any emission type besides teNormal and teDPEC gets the general text.
QString TFxNFeDANFEClass::ManterContingencia(const fis::TNFe &nfe) const
{
    switch (nfe.Ide.tpEmis) {
    case teNormal: return QString();
    case teDPEC:
        return QStringLiteral("DANFE IMPRESSO EM CONTINGÊNCIA - DPEC REGULARMENTE RECEBIDA PELA RECEITA FEDERAL DO BRASIL;")
               + QStringLiteral("DATA/HORA INÍCIO: ")
               + (nfe.Ide.dhCont.isValid() ? nfe.Ide.dhCont.toString(kDataHora) : QStringLiteral(" ")) + QLatin1Char(';')
               + QStringLiteral("MOTIVO CONTINGÊNCIA: ") + (nfe.Ide.xJust.isEmpty() ? QStringLiteral(" ") : nfe.Ide.xJust)
               + QLatin1Char(';');
    default: return QStringLiteral("DANFE EM CONTINGÊNCIA, IMPRESSO EM DECORRÊNCIA DE PROBLEMAS TÉCNICOS;");
    }
}

// The order of the calls is the order in the box. The replacement runs over the joined text, so
// semicolons typed in the note's own fields break lines too: "A;B" comes out on two lines.
QString TFxNFeDANFEClass::ManterInformacoesDadosAdicionais(const fis::TNFe &nfe) const
{
    QString t = ManterProtocolo(nfe) + ManterSuframa(nfe) + ManterPagamentos(nfe) + ManterDocreferenciados(nfe) + ManterInfAdFisco(nfe)
                + ManterObsFisco(nfe) + ManterProcreferenciado(nfe) + ManterInfContr(nfe) + ManterInfCompl(nfe) + ManterContingencia(nfe);
    return t.replace(QLatin1Char(';'), kQuebra);
}

} // namespace fimp
