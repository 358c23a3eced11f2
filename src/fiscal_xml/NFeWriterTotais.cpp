// The NF-e groups after the items: total, transp, cobr, pag, infAdic, exporta, compra, cana and
// infRespTec.
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/NFeWriterHelpers.h"

namespace fis {

namespace {
// Writes the closing part of the NF-e, from the totals to the technical responsible, out of the
// data in NFe. Methods for optional groups first test whether there is anything to say and return
// before opening the group, so no empty element is left behind; GerarTotal, GerarTransp and
// GerarPag call or loop over the parts below them in schema order. The layout version, read from
// infNFe, decides which fields exist and which are mandatory. Limits on repeated groups raise
// alerts but do not cut the lists. GerarInfRespTec also needs the access key and CSRT data held by
// the writer.
const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");
// Shared by the vServ fields of ISSQNtot and retTransp, so both describe the amount with the same
// text.
const QString kDescVServ =
    QStringLiteral("Valor total dos Serviços sob não incidência ou não Tributados pelo ICMS  / Valor do Serviço");
// Tells whether an amount was filled in: it must be greater than a default-constructed Currency. A
// negative amount therefore counts as not filled and does not open a group by itself.
bool set(Currency c) { return c > Currency(); }
// Text made only of spaces counts as absent, so stray blanks do not open an optional group.
bool blank(const QString &s) { return s.trimmed().isEmpty(); }
}

// ICMSTot is written for every document, while GerarISSQNtot and GerarRetTrib may return without
// output. The three calls must keep this order, which is the order of the elements inside total.
void TNFeW::GerarTotal()
{
    grupo(QStringLiteral("total"), QStringLiteral("W01"));
    GerarICMSTot();
    GerarISSQNtot();
    GerarRetTrib();
    grupo(QStringLiteral("/total"));
}

// Writes the ICMS totals as stored; nothing is summed here, so Total.ICMSTot must be complete
// before the call. Fields added by later layouts are interleaved with the older ones at their
// schema positions, which is why the version tests are repeated along the method instead of being
// gathered in one block.
void TNFeW::GerarICMSTot()
{
    const TICMSTot &t = NFe->Total.ICMSTot;
    const double v = NFe->infNFe.Versao();
    // The margin of 1e-9 keeps a version stored as a double from falling just under its own limit.
    // Version 3.10 sets v310 alone; version 4.00 sets both flags, so it gets the 3.10 fields as
    // well.
    const bool v310 = v >= 3.10 - 1e-9, v400 = v >= 4.0 - 1e-9;
    grupo(QStringLiteral("ICMSTot"), QStringLiteral("W02"));
    campo(tcDe2, QStringLiteral("W03"), QStringLiteral("vBC"), 1, 15, 1, t.vBC, QStringLiteral("Valor da BC do ICMS"));
    campo(tcDe2, QStringLiteral("W04"), QStringLiteral("vICMS"), 1, 15, 1, t.vICMS, QStringLiteral("Valor do ICMS"));
    // Within this block only the relieved ICMS is mandatory; the three interstate shares are
    // optional.
    if (v310) {
        campo(tcDe2, QStringLiteral("W04a"), QStringLiteral("vICMSDeson"), 1, 15, 1, t.vICMSDeson,
              QStringLiteral("Valor do ICMS Desoneração"));
        campo(tcDe2, QStringLiteral("W04c"), QStringLiteral("vFCPUFDest"), 1, 15, 0, t.vFCPUFDest, QStringLiteral("Valor do ICMS"));
        campo(tcDe2, QStringLiteral("W04e"), QStringLiteral("vICMSUFDest"), 1, 15, 0, t.vICMSUFDest, QStringLiteral("Valor do ICMS"));
        campo(tcDe2, QStringLiteral("W04g"), QStringLiteral("vICMSUFRemet"), 1, 15, 0, t.vICMSUFRemet,
              QStringLiteral("Valor do ICMS"));
    }
    // vFCP has to stand between the interstate shares and vBCST, so it cannot be moved down to the
    // other 4.00 fields.
    if (v400)
        campo(tcDe2, QStringLiteral("W04h"), QStringLiteral("vFCP"), 1, 15, 1, t.vFCP,
              QStringLiteral("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"));
    campo(tcDe2, QStringLiteral("W05"), QStringLiteral("vBCST"), 1, 15, 1, t.vBCST, QStringLiteral("Valor da BC do ICMS ST"));
    campo(tcDe2, QStringLiteral("W06"), QStringLiteral("vST"), 1, 15, 1, t.vST,
          QStringLiteral("Valor TOTAL Icms substituição Tributária"));
    // Both FCP amounts of tax substitution are mandatory from 4.00, even for a document without
    // such tax; version 3.10 goes straight from vST to vProd.
    if (v400) {
        campo(tcDe2, QStringLiteral("W06a"), QStringLiteral("vFCPST"), 1, 15, 1, t.vFCPST,
              QStringLiteral("Valor do FCP retido por Substituição Tributária"));
        campo(tcDe2, QStringLiteral("W06b"), QStringLiteral("vFCPSTRet"), 1, 15, 1, t.vFCPSTRet,
              QStringLiteral("Valor do FCP retido por Substituição Tributária"));
    }
    campo(tcDe2, QStringLiteral("W07"), QStringLiteral("vProd"), 1, 15, 1, t.vProd,
          QStringLiteral("Valor Total Bruto dos Produtos ou Serviços"));
    campo(tcDe2, QStringLiteral("W08"), QStringLiteral("vFrete"), 1, 15, 1, t.vFrete, QStringLiteral("Valor Total do Frete"));
    campo(tcDe2, QStringLiteral("W09"), QStringLiteral("vSeg"), 1, 15, 1, t.vSeg, QStringLiteral("Valor Total do Seguro"));
    campo(tcDe2, QStringLiteral("W10"), QStringLiteral("vDesc"), 1, 15, 1, t.vDesc, QStringLiteral("Valor do desconto"));
    campo(tcDe2, QStringLiteral("W11"), QStringLiteral("vII"), 1, 15, 1, t.vII, QStringLiteral("Valor do Imposto de Importação"));
    campo(tcDe2, QStringLiteral("W12"), QStringLiteral("vIPI"), 1, 15, 1, t.vIPI,
          QStringLiteral("Valor do Imposto sobre Produtos Industrializados"));
    // The returned IPI follows vIPI directly and is mandatory from 4.00.
    if (v400)
        campo(tcDe2, QStringLiteral("W12a"), QStringLiteral("vIPIDevol"), 1, 15, 1, t.vIPIDevol,
              QStringLiteral("Valor do IPI Devolvido"));
    campo(tcDe2, QStringLiteral("W13"), QStringLiteral("vPIS"), 1, 15, 1, t.vPIS, QStringLiteral("Valor do PIS"));
    campo(tcDe2, QStringLiteral("W14"), QStringLiteral("vCOFINS"), 1, 15, 1, t.vCOFINS, QStringLiteral("Valor do COFINS"));
    campo(tcDe2, QStringLiteral("W15"), QStringLiteral("vOutro"), 1, 15, 1, t.vOutro, QStringLiteral("Outras Despesas Acessórias"));
    campo(tcDe2, QStringLiteral("W16"), QStringLiteral("vNF"), 1, 15, 1, t.vNF, QStringLiteral("Valor Total do DF-e"));
    // The approximate tax burden is the last field and, unlike the totals before it, optional.
    campo(tcDe2, QStringLiteral("W16a"), QStringLiteral("vTotTrib"), 1, 15, 0, t.vTotTrib,
          QStringLiteral("Valor Aproximado Total de Tributos"));
    grupo(QStringLiteral("/ICMSTot"));
}

// Writes the service totals if at least one of five main amounts is positive. The amounts that
// came with 3.10, such as vDeducao and vISSRet, are not part of that test: on their own they do
// not open the group.
void TNFeW::GerarISSQNtot()
{
    const TISSQNtot &t = NFe->Total.ISSQNtot;
    if (!(set(t.vServ) || set(t.vBC) || set(t.vISS) || set(t.vPIS) || set(t.vCOFINS)))
        return;
    const bool v310 = NFe->infNFe.Versao() >= 3.10 - 1e-9;
    grupo(QStringLiteral("ISSQNtot"), QStringLiteral("W17"));
    campo(tcDe2, QStringLiteral("W18"), QStringLiteral("vServ"), 1, 15, 0, t.vServ, kDescVServ);
    campo(tcDe2, QStringLiteral("W19"), QStringLiteral("vBC"), 1, 15, 0, t.vBC, QStringLiteral("Valor da BC do ICMS"));
    campo(tcDe2, QStringLiteral("W20"), QStringLiteral("vISS"), 1, 15, 0, t.vISS, QStringLiteral("Valor do Imposto sobre Serviço"));
    campo(tcDe2, QStringLiteral("W21"), QStringLiteral("vPIS"), 1, 15, 0, t.vPIS, QStringLiteral("Valor do PIS"));
    campo(tcDe2, QStringLiteral("W22"), QStringLiteral("vCOFINS"), 1, 15, 0, t.vCOFINS, QStringLiteral("Valor do COFINS"));
    // From 3.10 the date of service becomes a mandatory field of this group, while the deductions,
    // discounts and withheld ISS stay optional.
    if (v310) {
        campo(tcDat, QStringLiteral("W22a"), QStringLiteral("dCompet"), 10, 10, 1, t.dCompet,
              QStringLiteral("Data da Prestação do Serviço"));
        campo(tcDe2, QStringLiteral("W22b"), QStringLiteral("vDeducao"), 1, 15, 0, t.vDeducao, QStringLiteral("Valor da Dedução"));
        campo(tcDe2, QStringLiteral("W22c"), QStringLiteral("vOutro"), 1, 15, 0, t.vOutro, QStringLiteral("Valor Outras Deduções"));
        campo(tcDe2, QStringLiteral("W22d"), QStringLiteral("vDescIncond"), 1, 15, 0, t.vDescIncond,
              QStringLiteral("Valor Desconto Incondicionado"));
        campo(tcDe2, QStringLiteral("W22e"), QStringLiteral("vDescCond"), 1, 15, 0, t.vDescCond,
              QStringLiteral("Valor Desconto Condicionado"));
        campo(tcDe2, QStringLiteral("W22f"), QStringLiteral("vISSRet"), 1, 15, 0, t.vISSRet, QStringLiteral("Valor Retenção ISS"));
        // RTISSNenhum means that no special regime applies, so the element is skipped instead of
        // being written with a code for none.
        if (t.cRegTrib != RTISSNenhum)
            campo(tcStr, QStringLiteral("W22g"), QStringLiteral("cRegTrib"), 1, 1, 0, RegTribISSQNToStr(t.cRegTrib),
                  QStringLiteral("Código do Regime Especial de Tributação"));
    }
    grupo(QStringLiteral("/ISSQNtot"));
}

// One positive amount among the seven is enough to open the group. The fields are all optional, so
// a document with only vRetPIS filled is not obliged to state the other six.
void TNFeW::GerarRetTrib()
{
    const TretTrib &t = NFe->Total.retTrib;
    if (!(set(t.vRetPIS) || set(t.vRetCOFINS) || set(t.vRetCSLL) || set(t.vBCIRRF) || set(t.vIRRF) || set(t.vBCRetPrev)
          || set(t.vRetPrev)))
        return;
    grupo(QStringLiteral("retTrib"), QStringLiteral("W23"));
    campo(tcDe2, QStringLiteral("W24"), QStringLiteral("vRetPIS"), 1, 15, 0, t.vRetPIS, QStringLiteral("Valor Retido do PIS"));
    campo(tcDe2, QStringLiteral("W25"), QStringLiteral("vRetCOFINS"), 1, 15, 0, t.vRetCOFINS, QStringLiteral("Valor Retido do COFINS"));
    campo(tcDe2, QStringLiteral("W26"), QStringLiteral("vRetCSLL"), 1, 15, 0, t.vRetCSLL,
          QStringLiteral("Valor Retido da CONTRIBUIÇÃO SOCIAL SOBRE O LUCRO LÍQUIDO"));
    campo(tcDe2, QStringLiteral("W27"), QStringLiteral("vBCIRRF"), 1, 15, 0, t.vBCIRRF, QStringLiteral("Base de Cálculo do IRRF"));
    campo(tcDe2, QStringLiteral("W28"), QStringLiteral("vIRRF"), 1, 15, 0, t.vIRRF,
          QStringLiteral("Valor do Imposto de Renda Retido na Fonte"));
    campo(tcDe2, QStringLiteral("W29"), QStringLiteral("vBCRetPrev"), 1, 15, 0, t.vBCRetPrev,
          QStringLiteral("Base de Cálculo da Retenção da Previdência Social"));
    campo(tcDe2, QStringLiteral("W30"), QStringLiteral("vRetPrev"), 1, 15, 0, t.vRetPrev,
          QStringLiteral("Valor da Retenção da Previdência Social"));
    grupo(QStringLiteral("/retTrib"));
}

// The group is written for every document because modFrete is mandatory. The calls below decide
// for themselves whether they add anything, and vagao and balsa must stay between the trailers and
// the volumes.
void TNFeW::GerarTransp()
{
    const TTransp &t = NFe->Transp;
    grupo(QStringLiteral("transp"), QStringLiteral("X01"));
    campo(tcStr, QStringLiteral("X02"), QStringLiteral("modFrete"), 1, 1, 1, ModalidadeFreteToStr(t.modFrete),
          QStringLiteral("Modalidade do Frete"));
    GerarTransporta();
    GerarRetTransp();
    GerarVeicTransp();
    GerarReboque();
    campo(tcStr, QStringLiteral("X25a"), QStringLiteral("vagao"), 1, 20, 0, t.vagao, QStringLiteral("Identificação do vagão"));
    campo(tcStr, QStringLiteral("X25b"), QStringLiteral("balsa"), 1, 20, 0, t.balsa, QStringLiteral("Identificação da balsa"));
    GerarVol();
    grupo(QStringLiteral("/transp"));
}

// Writes the carrier if any of its six fields has text. The elements are optional, so a carrier
// known only by name gives a transporta group with xNome and no complaint about its document or
// UF.
void TNFeW::GerarTransporta()
{
    const TTransporta &t = NFe->Transp.Transporta;
    if (blank(t.CNPJCPF) && blank(t.xNome) && blank(t.IE) && blank(t.xEnder) && blank(t.xMun) && blank(t.UF))
        return;
    grupo(QStringLiteral("transporta"), QStringLiteral("X03"));
    // Guarded because the document number is passed on as it is elsewhere for a required one; a
    // carrier without CNPJ or CPF has to skip the call.
    if (!blank(t.CNPJCPF))
        m_gerador->wCampoCNPJCPF(QStringLiteral("X04"), QStringLiteral("X05"), t.CNPJCPF, true, true);
    // ISENTO is kept as text in the IE that follows, and any other value is reduced to its digits.
    // The comparison is spelled out because the ehIsento helper lives in the unnamed namespace of
    // another source file and cannot be reached from here.
    campo(tcStr, QStringLiteral("X06"), QStringLiteral("xNome"), 1, 60, 0, t.xNome, QStringLiteral("Razão Social ou Nome"));
    campo(tcStr, QStringLiteral("X07"), QStringLiteral("IE"), 2, 14, 0,
          t.IE.trimmed() == QLatin1String("ISENTO") ? t.IE : SomenteDigitos(t.IE), QStringLiteral("Inscrição Estadual"));
    campo(tcStr, QStringLiteral("X08"), QStringLiteral("xEnder"), 1, 60, 0, t.xEnder, QStringLiteral("Endereço Completo"));
    campo(tcStr, QStringLiteral("X09"), QStringLiteral("xMun"), 1, 60, 0, t.xMun, QStringLiteral("Nome do Município"));
    // UF is checked only when filled, since an absent UF is acceptable for a carrier and must not
    // raise an alert.
    if (!blank(t.UF)) {
        campo(tcStr, QStringLiteral("X10"), QStringLiteral("UF"), 1, 2, 0, t.UF, QStringLiteral("Sigla da UF"));
        if (!ValidarSiglaUF(t.UF))
            alerta(QStringLiteral("X10"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    }
    grupo(QStringLiteral("/transporta"));
}

// Any one of the six values opens the group, and then all six are mandatory. With only vServ
// filled, for example, the rate, the CFOP and the municipality are passed as required fields too.
void TNFeW::GerarRetTransp()
{
    const TretTransp &r = NFe->Transp.retTransp;
    if (!(set(r.vServ) || set(r.vBCRet) || set(r.pICMSRet) || set(r.vICMSRet) || !blank(r.CFOP) || r.cMunFG > 0))
        return;
    grupo(QStringLiteral("retTransp"), QStringLiteral("X11"));
    campo(tcDe2, QStringLiteral("X12"), QStringLiteral("vServ"), 1, 15, 1, r.vServ, kDescVServ);
    campo(tcDe2, QStringLiteral("X13"), QStringLiteral("vBCRet"), 1, 15, 1, r.vBCRet, QStringLiteral("BC da Retenção do ICMS"));
    campo(tcDe2, QStringLiteral("X14"), QStringLiteral("pICMSRet"), 1, 5, 1, r.pICMSRet, QStringLiteral("Alíquota da Retenção"));
    campo(tcDe2, QStringLiteral("X15"), QStringLiteral("vICMSRet"), 1, 15, 1, r.vICMSRet, QStringLiteral("Valor do ICMS Retido"));
    // Reduced to digits first, so a CFOP typed as "5.353" becomes "5353" and fits the length of
    // exactly 4.
    campo(tcEsp, QStringLiteral("X16"), QStringLiteral("CFOP"), 4, 4, 1, SomenteDigitos(r.CFOP), QStringLiteral("CFOP"));
    // The number is passed as text to be held to exactly 7 characters; a cMunFG of 0 becomes "0",
    // one character long, and then also goes through the code check below.
    campo(tcStr, QStringLiteral("X17"), QStringLiteral("cMunFG"), 7, 7, 1, QString::number(r.cMunFG),
          QStringLiteral("Código do Município FG"));
    if (!ValidarCodigoMunicipio(r.cMunFG))
        alerta(QStringLiteral("X17"), QStringLiteral("cMunFG"), QStringLiteral("Código do Município FG"), kConteudoInvalido);
    grupo(QStringLiteral("/retTransp"));
}

// Opens the group if the plate, the UF or the RNTC is filled; plate and UF are then mandatory. For
// this reason the UF is checked even when blank, unlike in GerarTransporta.
void TNFeW::GerarVeicTransp()
{
    const TveicTransp &v = NFe->Transp.veicTransp;
    if (blank(v.placa) && blank(v.UF) && blank(v.RNTC))
        return;
    grupo(QStringLiteral("veicTransp"), QStringLiteral("X18"));
    campo(tcStr, QStringLiteral("X19"), QStringLiteral("placa"), 6, 7, 1, v.placa, QStringLiteral("Placa do Veículo"));
    campo(tcStr, QStringLiteral("X20"), QStringLiteral("UF"), 2, 2, 1, v.UF, QStringLiteral("Sigla da UF"));
    if (!ValidarSiglaUF(v.UF))
        alerta(QStringLiteral("X20"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    campo(tcStr, QStringLiteral("X21"), QStringLiteral("RNTC"), 1, 20, 0, v.RNTC,
          QStringLiteral("Registro Nacional de Transportador de Carga (ANTT)"));
    grupo(QStringLiteral("/veicTransp"));
}

void TNFeW::GerarReboque()
{
    const TreboqueCollection &l = NFe->Transp.Reboque;
    // The sixth trailer triggers the alert, raised once before the loop. The loop still writes the
    // whole list.
    if (l.Count() > 5)
        alertaOcorrencias(QStringLiteral("X22"), QStringLiteral("reboque"), QStringLiteral("Reboque"), 5);
    // A trailer in the list gets its group even if its fields are blank, so unused entries should
    // not be added to the collection.
    for (const TreboqueCollectionItem &r : l) {
        grupo(QStringLiteral("reboque"), QStringLiteral("X22"));
        campo(tcStr, QStringLiteral("X23"), QStringLiteral("placa"), 6, 7, 1, r.placa, QStringLiteral("Placa do Veículo"));
        campo(tcStr, QStringLiteral("X24"), QStringLiteral("UF"), 2, 2, 1, r.UF, QStringLiteral("Sigla da UF"));
        if (!ValidarSiglaUF(r.UF))
            alerta(QStringLiteral("X24"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
        campo(tcStr, QStringLiteral("X25"), QStringLiteral("RNTC"), 1, 20, 0, r.RNTC,
              QStringLiteral("Registro Nacional de Transportador de Carga (ANTT)"));
        grupo(QStringLiteral("/reboque"));
    }
}

// Writes one vol group per entry, with the seals nested in it. The count of volumes is the only
// mandatory field.
void TNFeW::GerarVol()
{
    const TVolCollection &l = NFe->Transp.Vol;
    // An index is used instead of a range loop because GerarLacres needs the position to find the
    // seals of the same volume.
    for (int i = 0; i < l.Count(); ++i) {
        const TVolCollectionItem &v = l.Items(i);
        grupo(QStringLiteral("vol"), QStringLiteral("X26"));
        campo(tcInt, QStringLiteral("X27"), QStringLiteral("qVol"), 1, 15, 1, v.qVol,
              QStringLiteral("Quantidade de volumes transportados"));
        campo(tcStr, QStringLiteral("X28"), QStringLiteral("esp"), 1, 60, 0, v.esp,
              QStringLiteral("Espécie dos volumes transportados"));
        campo(tcStr, QStringLiteral("X29"), QStringLiteral("marca"), 1, 60, 0, v.marca,
              QStringLiteral("Marca dos volumes transportados"));
        campo(tcStr, QStringLiteral("X30"), QStringLiteral("nVol"), 1, 60, 0, v.nVol,
              QStringLiteral("Numeração dos volumes transportados"));
        campo(tcDe3, QStringLiteral("X31"), QStringLiteral("pesoL"), 1, 15, 0, v.pesoL, QStringLiteral("Peso Líquido (em kg)"));
        campo(tcDe3, QStringLiteral("X32"), QStringLiteral("pesoB"), 1, 15, 0, v.pesoB, QStringLiteral("Peso Bruto (em kg)"));
        // Must run before the group is closed, as the seals are children of this vol element.
        GerarLacres(i);
        grupo(QStringLiteral("/vol"));
    }
}

// Writes the seals of volume i, which must be a valid index into Transp.Vol. Each seal gets a
// lacres group of its own: three seals give three groups with one nLacre each.
void TNFeW::GerarLacres(int i)
{
    for (const TLacresCollectionItem &l : NFe->Transp.Vol.Items(i).Lacres) {
        grupo(QStringLiteral("lacres"), QStringLiteral("X33"));
        campo(tcStr, QStringLiteral("X34"), QStringLiteral("nLacre"), 1, 60, 1, l.nLacre, QStringLiteral("Número dos Lacres"));
        grupo(QStringLiteral("/lacres"));
    }
}

void TNFeW::GerarCobr()
{
    const TCobr &c = NFe->Cobr;
    const TFat &f = c.Fat;
    // The invoice counts as present if its number has text or one of its three amounts is
    // positive.
    const bool comFat = !blank(f.nFat) || set(f.vOrig) || set(f.vDesc) || set(f.vLiq);
    // Either part is enough for the group: two instalments without invoice data give a cobr
    // holding only the two dup groups.
    if (!comFat && c.Dup.isEmpty())
        return;
    grupo(QStringLiteral("cobr"), QStringLiteral("Y01"));
    // The presence test has to be made here, since GerarFat opens its group without testing.
    // GerarDup needs no guard: an empty list writes nothing.
    if (comFat)
        GerarFat();
    GerarDup();
    grupo(QStringLiteral("/cobr"));
}

void TNFeW::GerarFat()
{
    const TFat &f = NFe->Cobr.Fat;
    // The invoice fields become mandatory only if the option is on and the layout is 4.00 or
    // later; with the option on and version 3.10, occ stays 0.
    const int occ = (m_opcoes.CamposFatObrigatorios && NFe->infNFe.Versao() >= 4.0 - 1e-9) ? 1 : 0;
    grupo(QStringLiteral("fat"), QStringLiteral("Y02"));
    campo(tcStr, QStringLiteral("Y03"), QStringLiteral("nFat"), 1, 60, occ, f.nFat, QStringLiteral("Número da fatura"));
    campo(tcDe2, QStringLiteral("Y04"), QStringLiteral("vOrig"), 1, 15, occ, f.vOrig, QStringLiteral("Valor Original da Fatura"));
    campo(tcDe2, QStringLiteral("Y05"), QStringLiteral("vDesc"), 1, 15, occ, f.vDesc, QStringLiteral("Valor do desconto"));
    campo(tcDe2, QStringLiteral("Y06"), QStringLiteral("vLiq"), 1, 15, occ, f.vLiq, QStringLiteral("Valor Líquido da Fatura"));
    grupo(QStringLiteral("/fat"));
}

void TNFeW::GerarDup()
{
    const TDupCollection &l = NFe->Cobr.Dup;
    // From 4.00 an instalment must have a number and a due date. Its amount is mandatory in every
    // version, so it does not use occ.
    const int occ = NFe->infNFe.Versao() >= 4.0 - 1e-9 ? 1 : 0;
    for (const TDupCollectionItem &d : l) {
        grupo(QStringLiteral("dup"), QStringLiteral("Y07"));
        campo(tcStr, QStringLiteral("Y08"), QStringLiteral("nDup"), 1, 60, occ, d.nDup, QStringLiteral("Número da duplicata"));
        campo(tcDat, QStringLiteral("Y09"), QStringLiteral("dVenc"), 10, 10, occ, d.dVenc, QStringLiteral("Data de vencimento"));
        campo(tcDe2, QStringLiteral("Y10"), QStringLiteral("vDup"), 1, 15, 1, d.vDup, QStringLiteral("Valor da duplicata"));
        grupo(QStringLiteral("/dup"));
    }
    // Instalment 121 triggers the alert, after the whole list has been written.
    if (l.Count() > 120)
        alertaOcorrencias(QStringLiteral("Y07"), QStringLiteral("dup"), QStringLiteral("Numero do item"), 120);
}

// Builds two different structures from one list. Before 4.00 every payment is a pag group of its
// own; from 4.00 a single pag encloses one detPag per payment and then the change. Two payments
// thus give pag, pag in 3.10, and one pag with two detPag and vTroco in 4.00. The closing tags
// depend on the same v400 flag as the opening ones and must be changed together with them.
void TNFeW::GerarPag()
{
    const TpagCollection &l = NFe->pag;
    const bool v400 = NFe->infNFe.Versao() >= 4.0 - 1e-9;
    if (v400)
        grupo(QStringLiteral("pag"), QStringLiteral("YA01"));
    for (const TpagCollectionItem &p : l) {
        // indPag exists only inside detPag; the older form goes directly from the opening of pag
        // to tPag.
        if (v400) {
            grupo(QStringLiteral("detPag"), QStringLiteral("YA01a"));
            campo(tcStr, QStringLiteral("YA01b"), QStringLiteral("indPag"), 1, 1, 0, IndicadorPagamentoToStr(p.indPag),
                  QStringLiteral("Indicador da forma de pagamento"));
        } else {
            grupo(QStringLiteral("pag"), QStringLiteral("YA01"));
        }
        campo(tcStr, QStringLiteral("YA02"), QStringLiteral("tPag"), 2, 2, 1, FormaPagamentoToStr(p.tPag),
              QStringLiteral("Forma de Pagamento"));
        campo(tcDe2, QStringLiteral("YA03"), QStringLiteral("vPag"), 1, 15, 1, p.vPag, QStringLiteral("Valor do Pagamento"));
        // The group of cards, PIX, bank slips and other electronic payments.
        const bool cartao = p.tPag == fpCartaoCredito || p.tPag == fpCartaoDebito;
        // Only credit card, debit card and instant payment can have this group, and only if the
        // CNPJ or the type of integration was informed. An authorisation number alone does not
        // open it.
        if ((cartao || p.tPag == fpPagamentoInstantaneo) && (!p.CNPJ.isEmpty() || p.tpIntegra != tiNaoInformado)) {
            grupo(QStringLiteral("card"), QStringLiteral("YA04"));
            campo(tcStr, QStringLiteral("YA04a"), QStringLiteral("tpIntegra"), 1, 1, 1, tpIntegraToStr(p.tpIntegra),
                  QStringLiteral("Tipo de Integração para pagamento"));
            campo(tcStr, QStringLiteral("YA05"), QStringLiteral("CNPJ"), 14, 14, 0, p.CNPJ, QStringLiteral("CNPJ(MF)"));
            // The card brand has no meaning for an instant payment, so tBand is passed only for
            // the two card types.
            if (cartao)
                campo(tcStr, QStringLiteral("YA06"), QStringLiteral("tBand"), 2, 2, 0, BandeiraCartaoToStr(p.tBand),
                      QStringLiteral("Bandeira da Operadora de Cartão"));
            campo(tcStr, QStringLiteral("YA07"), QStringLiteral("cAut"), 1, 20, 0, p.cAut, QStringLiteral("Número da Autorização"));
            grupo(QStringLiteral("/card"));
        }
        // Closes whichever element was opened for this payment at the top of the loop.
        grupo(v400 ? QStringLiteral("/detPag") : QStringLiteral("/pag"));
    }
    if (v400) {
        // From 4.00 the group holds one payment at least (an NF-e without one says tPag 90).
        if (l.Count() == 0)
            alerta(QStringLiteral("YA01a"), QStringLiteral("detPag"), QStringLiteral("Grupo Detalhamento do Pagamento"),
                   QStringLiteral("Número de ocorrências menor que o mínimo permitido - Mínimo 1"));
        // The change belongs to the collection, not to one payment, so it is written once after
        // the last detPag and before pag closes. Earlier layouts do not get it.
        campo(tcDe2, QStringLiteral("YA09"), QStringLiteral("vTroco"), 1, 15, 0, l.vTroco, QStringLiteral("Valor do troco"));
        grupo(QStringLiteral("/pag"));
    }
    // Counts payments in both forms of the group, so from 4.00 the alert names pag although detPag
    // is what repeats.
    if (l.Count() > 100)
        alertaOcorrencias(QStringLiteral("YA01"), QStringLiteral("pag"), QString(), 100);
}

// ---- closing groups ----------------------------------------------------------------------------

void TNFeW::GerarInfAdic()
{
    const TInfAdic &a = NFe->InfAdic;
    // The two texts are judged without their outer blanks, the three lists by whether they hold
    // entries. An entry opens the group even if its own fields are blank.
    if (blank(a.infAdFisco) && blank(a.infCpl) && a.obsCont.isEmpty() && a.obsFisco.isEmpty() && a.procRef.isEmpty())
        return;
    grupo(QStringLiteral("infAdic"), QStringLiteral("Z01"));
    campo(tcStr, QStringLiteral("Z02"), QStringLiteral("infAdFisco"), 1, 2000, 0, a.infAdFisco,
          QStringLiteral("Informações adicionais de interesse do Fisco"));
    campo(tcStr, QStringLiteral("Z03"), QStringLiteral("infCpl"), 1, 5000, 0, a.infCpl,
          QStringLiteral("Informações complementares de interesse do contribuinte"));
    // The lists follow the texts in schema order; each call writes nothing for an empty list.
    GerarObsCont();
    GerarObsFisco();
    GerarProcRef();
    grupo(QStringLiteral("/infAdic"));
}

// Writes the taxpayer's free fields. The field name is an attribute of obsCont, not an element, so
// it goes into the text of the opening tag and never passes through campo; its length and presence
// are therefore checked by hand in the loop.
void TNFeW::GerarObsCont()
{
    const TobsContCollection &l = NFe->InfAdic.obsCont;
    if (l.Count() > 10)
        alertaOcorrencias(QStringLiteral("Z04"), QStringLiteral("obsCont"),
                          QStringLiteral("Observações de interesse do contribuite"), 10);
    for (const TobsContCollectionItem &o : l) {
        // The name lands inside a quoted attribute, so it must be escaped: a raw quote or
        // ampersand would break the XML. The closing call uses the bare element name, without the
        // attribute.
        grupo(QStringLiteral("obsCont xCampo=\"") + EscaparTextoXML(o.xCampo, true) + QLatin1Char('"'), QStringLiteral("Z04"));
        // The checks measure the trimmed name: 20 characters pass, 21 raise the alert, and a name
        // of blanks counts as missing.
        const QString x = o.xCampo.trimmed();
        if (x.size() > 20)
            alerta(QStringLiteral("Z05"), QStringLiteral("xCampo"), QStringLiteral("Identificação do Campo"),
                   QStringLiteral("Tamanho maior que o máximo permitido"));
        if (x.isEmpty())
            alerta(QStringLiteral("Z05"), QStringLiteral("xCampo"), QStringLiteral("Identificação do Campo"),
                   QStringLiteral("Nenhum valor informado"));
        campo(tcStr, QStringLiteral("Z06"), QStringLiteral("xTexto"), 1, 60, 1, o.xTexto, QStringLiteral("Conteúdo do Campo"));
        grupo(QStringLiteral("/obsCont"));
    }
}

// Works like GerarObsCont for the notes to the tax authority, with the name checked by hand for
// the same reason.
void TNFeW::GerarObsFisco()
{
    const TobsFiscoCollection &l = NFe->InfAdic.obsFisco;
    if (l.Count() > 10)
        alertaOcorrencias(QStringLiteral("Z07"), QStringLiteral("obsFisco"), QStringLiteral("Observações de interesse do fisco"),
                          10);
    for (const TobsFiscoCollectionItem &o : l) {
        // Trimmed before use, so the name that is written is the same one that the two checks
        // measure.
        const QString x = o.xCampo.trimmed();
        grupo(QStringLiteral("obsFisco xCampo=\"") + EscaparTextoXML(x, true) + QLatin1Char('"'), QStringLiteral("Z07"));
        // The ID of the two xCampo checks of obsFisco is ours to choose: Z08, the attribute's place.
        if (x.size() > 20)
            alerta(QStringLiteral("Z08"), QStringLiteral("xCampo"), QStringLiteral("Identificação do Campo"),
                   QStringLiteral("Tamanho maior que o máximo permitido"));
        if (x.isEmpty())
            alerta(QStringLiteral("Z08"), QStringLiteral("xCampo"), QStringLiteral("Identificação do Campo"),
                   QStringLiteral("Nenhum valor informado"));
        campo(tcStr, QStringLiteral("Z09"), QStringLiteral("xTexto"), 1, 60, 1, o.xTexto, QStringLiteral("Conteúdo do Campo"));
        grupo(QStringLiteral("/obsFisco"));
    }
}

// Writes one procRef per referenced process, with number and origin both mandatory. There is no
// limit check here, and an empty list writes nothing.
void TNFeW::GerarProcRef()
{
    for (const TprocRefCollectionItem &p : NFe->InfAdic.procRef) {
        grupo(QStringLiteral("procRef"), QStringLiteral("Z10"));
        campo(tcStr, QStringLiteral("Z11"), QStringLiteral("nProc"), 1, 60, 1, p.nProc,
              QStringLiteral("Identificador do processo ou ato concessório"));
        campo(tcStr, QStringLiteral("Z12"), QStringLiteral("indProc"), 1, 1, 1, IndicadorProcessoToStr(p.indProc),
              QStringLiteral("Indicador da origem do processo"));
        grupo(QStringLiteral("/procRef"));
    }
}

// Writes the place of shipment under the names of the layout in use. Before 3.10 these are
// UFEmbarq and xLocEmbarq; from 3.10 they are UFSaidaPais and xLocExporta, with an optional
// xLocDespacho. The two sets are stored in separate fields, so the caller must fill the one that
// matches the version. Both branches open the same group, and the single closing call at the end
// serves them both.
void TNFeW::GerarExporta()
{
    const TExporta &e = NFe->exporta;
    const QString descUF = QStringLiteral("Sigla da UF onde ocorrerá o embarque dos produtos");
    const QString descLocal = QStringLiteral("Local onde ocorrerá o embarque dos produtos");
    if (NFe->infNFe.Versao() < 3.10 - 1e-9) {
        // Joining the texts tests both at once: the result is blank only if both parts are. If one
        // is filled, both become mandatory.
        if (blank(e.UFembarq + e.xLocEmbarq))
            return;
        grupo(QStringLiteral("exporta"), QStringLiteral("ZA01"));
        campo(tcStr, QStringLiteral("ZA02"), QStringLiteral("UFEmbarq"), 2, 2, 1, e.UFembarq, descUF);
        if (!ValidarSiglaUF(e.UFembarq))
            alerta(QStringLiteral("ZA02"), QStringLiteral("UFEmbarq"), descUF, kConteudoInvalido);
        campo(tcStr, QStringLiteral("ZA03"), QStringLiteral("xLocEmbarq"), 1, 60, 1, e.xLocEmbarq, descLocal);
    } else {
        // xLocDespacho is not part of the test, so a place of dispatch alone does not produce the
        // group.
        if (blank(e.UFSaidaPais + e.xLocExporta))
            return;
        grupo(QStringLiteral("exporta"), QStringLiteral("ZA01"));
        campo(tcStr, QStringLiteral("ZA02"), QStringLiteral("UFSaidaPais"), 2, 2, 1, e.UFSaidaPais, descUF);
        if (!ValidarSiglaUF(e.UFSaidaPais))
            alerta(QStringLiteral("ZA02"), QStringLiteral("UFSaidaPais"), descUF, kConteudoInvalido);
        campo(tcStr, QStringLiteral("ZA03"), QStringLiteral("xLocExporta"), 1, 60, 1, e.xLocExporta, descLocal);
        campo(tcStr, QStringLiteral("ZA04"), QStringLiteral("xLocDespacho"), 1, 60, 0, e.xLocDespacho,
              QStringLiteral("Local de Despacho"));
    }
    grupo(QStringLiteral("/exporta"));
}

// Writes the purchase references if any of the three has text; once open, the group requires none
// of them in particular.
void TNFeW::GerarCompra()
{
    const TCompra &c = NFe->compra;
    if (blank(c.xNEmp + c.xPed + c.xCont))
        return;
    grupo(QStringLiteral("compra"), QStringLiteral("ZB01"));
    campo(tcStr, QStringLiteral("ZB02"), QStringLiteral("xNEmp"), 1, 22, 0, c.xNEmp, QStringLiteral("Nota de Empenho"));
    campo(tcStr, QStringLiteral("ZB03"), QStringLiteral("xPed"), 1, 60, 0, c.xPed, QStringLiteral("Pedido"));
    campo(tcStr, QStringLiteral("ZB04"), QStringLiteral("xCont"), 1, 60, 0, c.xCont, QStringLiteral("Contrato"));
    grupo(QStringLiteral("/compra"));
}

// Writes the sugar cane supply group. Harvest, reference month, daily supplies or deductions can
// open it; the totals are not looked at, so totals alone write nothing. Once the group is open,
// the quantities and amounts are mandatory and are written as stored, without being derived from
// the lists.
void TNFeW::GerarCana()
{
    const TCana &c = NFe->cana;
    if (blank(c.safra) && blank(c.ref) && c.fordia.isEmpty() && c.deduc.isEmpty())
        return;
    grupo(QStringLiteral("cana"), QStringLiteral("ZC01"));
    campo(tcStr, QStringLiteral("ZC02"), QStringLiteral("safra"), 4, 9, 0, c.safra, QStringLiteral("Identificação da safra"));
    campo(tcStr, QStringLiteral("ZC03"), QStringLiteral("ref"), 4, 9, 0, c.ref, QStringLiteral("Mês e ano de referência"));
    // The daily supplies come before the monthly quantities, and the deductions after them and
    // before the values; the schema fixes this interleaving.
    GerarForDia();
    campo(tcDe10, QStringLiteral("ZC07"), QStringLiteral("qTotMes"), 1, 21, 1, c.qTotMes, QStringLiteral("Quantidade Total do Mês"));
    campo(tcDe10, QStringLiteral("ZC08"), QStringLiteral("qTotAnt"), 1, 21, 1, c.qTotAnt, QStringLiteral("Quantidade Total Anterior"));
    campo(tcDe10, QStringLiteral("ZC09"), QStringLiteral("qTotGer"), 1, 21, 1, c.qTotGer, QStringLiteral("Quantidade Total Geral"));
    GerarDeduc();
    campo(tcDe2, QStringLiteral("ZC13"), QStringLiteral("vFor"), 1, 15, 1, c.vFor, QStringLiteral("Valor dos Fornecimentos"));
    campo(tcDe2, QStringLiteral("ZC14"), QStringLiteral("vTotDed"), 1, 15, 1, c.vTotDed, QStringLiteral("Valor Total da Dedução"));
    campo(tcDe2, QStringLiteral("ZC15"), QStringLiteral("vLiqFor"), 1, 15, 1, c.vLiqFor,
          QStringLiteral("Valor Líquido dos Fornecimentos"));
    grupo(QStringLiteral("/cana"));
}

void TNFeW::GerarForDia()
{
    const TForDiaCollection &l = NFe->cana.fordia;
    // Same as more than 31, one entry per day of the longest month. The alert does not shorten the
    // list.
    if (l.Count() >= 32)
        alertaOcorrencias(QStringLiteral("ZC04"), QStringLiteral("forDia"), QStringLiteral("Grupo de Fornecimento diário de cana"),
                          31);
    for (const TForDiaCollectionItem &d : l) {
        // The day is an attribute, so it is placed in the opening tag. Being a number, it holds no
        // character that needs escaping.
        grupo(QStringLiteral("forDia dia=\"") + QString::number(d.dia) + QLatin1Char('"'), QStringLiteral("ZC04"));
        campo(tcDe10, QStringLiteral("ZC06"), QStringLiteral("qtde"), 11, 21, 1, d.qtde, QStringLiteral("Quantidade"));
        grupo(QStringLiteral("/forDia"));
    }
}

// Writes one deduc group per deduction, with description and value both mandatory. The eleventh
// entry triggers the alert, and the list is still written in full.
void TNFeW::GerarDeduc()
{
    const TDeducCollection &l = NFe->cana.deduc;
    if (l.Count() > 10)
        alertaOcorrencias(QStringLiteral("ZC10"), QStringLiteral("deduc"),
                          QStringLiteral("Grupo de Deduções – Taxas e Contribuições"), 10);
    for (const TDeducCollectionItem &d : l) {
        grupo(QStringLiteral("deduc"), QStringLiteral("ZC10"));
        campo(tcStr, QStringLiteral("ZC11"), QStringLiteral("xDed"), 1, 60, 1, d.xDed, QStringLiteral("Descrição da Dedução"));
        campo(tcDe2, QStringLiteral("ZC12"), QStringLiteral("vDed"), 1, 15, 1, d.vDed, QStringLiteral("Valor da Dedução"));
        grupo(QStringLiteral("/deduc"));
    }
}

// Writes who is technically responsible for the issuing software. The CNPJ decides: if it is empty
// the group is omitted, and if present, contact, email and phone are mandatory.
void TNFeW::GerarInfRespTec()
{
    const TinfRespTec &r = NFe->infRespTec;
    if (r.CNPJ.isEmpty())
        return;
    grupo(QStringLiteral("infRespTec"), QStringLiteral("#081"));
    // The CNPJ of the technical responsible is written and alerted under #082, between #081 and #083.
    m_gerador->wCampoCNPJ(QStringLiteral("#082"), r.CNPJ, 1058, true);
    campo(tcStr, QStringLiteral("#083"), QStringLiteral("xContato"), 2, 60, 1, r.xContato, QStringLiteral("Nome do Contato"));
    campo(tcStr, QStringLiteral("#084"), QStringLiteral("email"), 6, 60, 1, r.email, QStringLiteral("Endereço de Email"));
    campo(tcStr, QStringLiteral("#085"), QStringLiteral("fone"), 7, 12, 1, r.fone, QStringLiteral("Telefone"));
    // IdCSRT, CSRT and FChaveNFe are held by the writer, not by NFe. Identifier and hash are
    // written as a pair, so both the number and the code must be set. The hash is calculated from
    // the code and the access key, so FChaveNFe must already have its final value when this method
    // runs; the code itself is not written.
    if (IdCSRT != 0 && !CSRT.isEmpty()) {
        campo(tcInt, QStringLiteral("#086"), QStringLiteral("idCSRT"), 2, 2, 1, IdCSRT,
              QStringLiteral("Identificador CSRT - Código de Segurança do Responsável Técnico"));
        campo(tcStr, QStringLiteral("#087"), QStringLiteral("hashCSRT"), 28, 28, 1, CalcularHashCSRT(CSRT, FChaveNFe),
              QStringLiteral("Hash do CSRT - Código de Segurança do Responsável Técnico"));
    }
    grupo(QStringLiteral("/infRespTec"));
}

} // namespace fis
