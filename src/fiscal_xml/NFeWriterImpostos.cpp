// The item taxes of the NF-e: ICMS (every case group), IPI, II, PIS, PISST, COFINS, COFINSST,
// ISSQN, ICMSUFDest and impostoDevol.
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/NFeWriterHelpers.h"

namespace fis {

namespace {
// Tells whether an amount counts as filled, which here means strictly above zero. Zero and
// negative values both count as absent, so 0.01 opens the group it belongs to and -5.00 does not.
bool set(Currency c) { return c > Currency(); }
// One text serves the vBC field of ICMS, IPI, II, PIS, PISST, COFINS and COFINSST. Changing it
// changes the description passed for all of them.
const QString kDescVBC = QStringLiteral("Valor da BC do ICMS");
}

// Writes the ICMS group of item i in three stages: flags saying which blocks of values are filled,
// small lambdas that each write one block, and a switch on CSOSN or CST that calls them in layout
// order. The layout is an XML sequence, so the order of the calls is as much a part of the result
// as the values. NFe must point to a note and i must be a valid item index.
void TNFeW::GerarICMS(int i)
{
    TNFe &n = *NFe;
    const TICMS &c = n.Det.Items(i).Imposto.ICMS;
    const double v = n.infNFe.Versao();
    // The margin of 1e-9 absorbs the rounding of doubles, so a version held as 3.0999999999999996
    // still counts as 3.10. The flags are cumulative: for 3.10 the first three are true and v400
    // is false, while 4.00 sets all four.
    const bool v200 = v >= 2.0 - 1e-9, v300 = v >= 3.0 - 1e-9, v310 = v >= 3.10 - 1e-9, v400 = v >= 4.0 - 1e-9;

    // Percentages: four decimals from 3.10, two before.
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    // The width follows the precision: two more decimals raise the limit from 5 to 7. Type and
    // width must change together, here and in the other tax methods that repeat this pair.
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    // Writes a percentage with the precision chosen above. Fields that keep two decimals whatever
    // the flag says call campo directly with tcDe2 instead.
    auto P = [&](const QString &id, const QString &tag, Currency val, const QString &desc, int occ = 1) {
        campo(tP, id, tag, 1, maxP, occ, val, desc);
    };
    // Amounts in money keep two decimals and width 15 in every layout version, whatever
    // FUsar_tcDe4 says.
    auto D2 = [&](const QString &id, const QString &tag, Currency val, const QString &desc, int occ = 1) {
        campo(tcDe2, id, tag, 1, 15, occ, val, desc);
    };
    auto txt = [&](const QString &id, const QString &tag, int min, int max, const QString &val, const QString &desc) {
        campo(tcStr, id, tag, min, max, 1, val, desc);
    };

    // The option has separate values for production and for test, so the environment of the note
    // decides which one applies. With tpAmb equal to taProducao, fgtSomenteHomologacao gives false
    // and fgtSomenteProducao gives true; fgtSempre gives true in both environments.
    const bool forcado = n.Ide.tpAmb == taProducao ? (m_opcoes.ForcarGerarTagRejeicao938 == fgtSempre
                                                       || m_opcoes.ForcarGerarTagRejeicao938 == fgtSomenteProducao)
                                                    : (m_opcoes.ForcarGerarTagRejeicao938 == fgtSempre
                                                       || m_opcoes.ForcarGerarTagRejeicao938 == fgtSomenteHomologacao);
    // Turns the forcing into an occurrence count for vICMSSubstituto and, in the ICMSST case, pST
    // too: 1 makes the field mandatory, 0 leaves it optional.
    const int occF = forcado ? 1 : 0;
    // Any one value of the trio marks the whole block as present, because the layout treats base,
    // rate and value as a unit. An item with pFCP 2.00 and no vFCP therefore still gets the
    // complete block. The ST and retained trios below follow the same rule.
    const bool FCP = set(c.vBCFCP) || set(c.pFCP) || set(c.vFCP);
    const bool FCPST = set(c.vBCFCPST) || set(c.pFCPST) || set(c.vFCPST);
    const bool FCPSTRet = set(c.vBCFCPSTRet) || set(c.pFCPSTRet) || set(c.vFCPSTRet);
    const bool Efet = set(c.pRedBCEfet) || set(c.vBCEfet) || set(c.pICMSEfet) || set(c.vICMSEfet);
    // Only the base or the tax value counts for the emitter's own ICMS. A lone pICMS of 18.00 with
    // vBC and vICMS at zero leaves this false, and CST 90 and CSOSN 900 then skip the block.
    const bool Own = set(c.vBC) || set(c.vICMS);
    const bool ST = set(c.vBCST) || set(c.vICMSST);
    const bool Deson = set(c.vICMSDeson);
    // Forcing also makes this flag true, so CST 60 and CSOSN 500 write the retained values even
    // when they are all zero. Without forcing, an item with none of these values ends after orig
    // and its code.
    const bool Ret = set(c.vBCSTRet) || set(c.pST) || set(c.vICMSSubstituto) || set(c.vICMSSTRet) || forcado;
    // The two partition codes set this flag by themselves. For cst10 and cst90, which share their
    // cases with those codes, it takes a UFST or a pBCOp other than zero.
    const bool Particao = !c.UFST.isEmpty() || !c.pBCOp.isZero() || c.CST == cstPart10 || c.CST == cstPart90;

    // The lambdas from here on capture by reference and read the item through c, so they are only
    // usable inside this call. Each one fixes the id, tag and description of a field, leaving the
    // switch cases to state just order and conditions.
    auto orig = [&] {
        txt(QStringLiteral("N11"), QStringLiteral("orig"), 1, 1, OrigemMercadoriaToStr(c.orig),
            QStringLiteral("Origem da mercadoria"));
    };
    auto modBC = [&] {
        txt(QStringLiteral("N13"), QStringLiteral("modBC"), 1, 1, DeterminacaoBaseIcmsToStr(c.modBC),
            QStringLiteral("Modalidade de determinação da BC do ICMS"));
    };
    // The occurrence is a parameter because the reduction is a mandatory part of some groups, such
    // as ICMS20 and ICMS70, and optional in others, such as ICMS90 and ICMSSN900, which pass 0.
    auto pRedBC = [&](int occ = 1) { P(QStringLiteral("N14"), QStringLiteral("pRedBC"), c.pRedBC, QStringLiteral("Percentual da Redução de BC"), occ); };
    auto vBC = [&] { D2(QStringLiteral("N15"), QStringLiteral("vBC"), c.vBC, kDescVBC); };
    auto pICMS = [&] { P(QStringLiteral("N16"), QStringLiteral("pICMS"), c.pICMS, QStringLiteral("Alíquota do imposto")); };
    auto vICMS = [&](int occ = 1) { D2(QStringLiteral("N17"), QStringLiteral("vICMS"), c.vICMS, QStringLiteral("Valor do ICMS"), occ); };
    // comBase is false only for CST 00, whose group has no vBCFCP field; there the fund is charged
    // on the base already written as vBC. The occurrence applies to all the fields written, so a
    // block is either wholly mandatory or wholly optional.
    auto blocoFCP = [&](bool comBase, int occ) {
        if (comBase)
            D2(QStringLiteral("N17a"), QStringLiteral("vBCFCP"), c.vBCFCP, QStringLiteral("Valor da Base de Cálculo do FCP"), occ);
        P(QStringLiteral("N17b"), QStringLiteral("pFCP"), c.pFCP,
          QStringLiteral("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"), occ);
        D2(QStringLiteral("N17c"), QStringLiteral("vFCP"), c.vFCP,
           QStringLiteral("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"), occ);
    };
    // Writes the substitution fields in the order shared by the groups that carry them. pMVAST and
    // pRedBCST are optional, while modBCST, the base, the rate and the value are mandatory once
    // the block is opened, which makes the caller responsible for deciding whether to open it.
    auto blocoST = [&](bool pMVAFixo) {
        txt(QStringLiteral("N18"), QStringLiteral("modBCST"), 1, 1, DeterminacaoBaseIcmsSTToStr(c.modBCST),
            QStringLiteral("Modalidade de determinação da BC do ICMS ST"));
        // CST 90 asks for pMVAST with a fixed two decimals and width 5; the other callers let it
        // follow the precision of the remaining percentages.
        if (pMVAFixo)
            campo(tcDe2, QStringLiteral("N19"), QStringLiteral("pMVAST"), 1, 5, 0, c.pMVAST,
                  QStringLiteral("Percentual da margem de valor Adicionado do ICMS ST"));
        else
            P(QStringLiteral("N19"), QStringLiteral("pMVAST"), c.pMVAST, QStringLiteral("Percentual da margem de valor Adicionado do ICMS ST"), 0);
        P(QStringLiteral("N20"), QStringLiteral("pRedBCST"), c.pRedBCST, QStringLiteral("Percentual da Redução de BC do ICMS ST"), 0);
        D2(QStringLiteral("N21"), QStringLiteral("vBCST"), c.vBCST, QStringLiteral("Valor da BC do ICMS ST"));
        P(QStringLiteral("N22"), QStringLiteral("pICMSST"), c.pICMSST, QStringLiteral("Alíquota do imposto do ICMS ST"));
        D2(QStringLiteral("N23"), QStringLiteral("vICMSST"), c.vICMSST, QStringLiteral("Valor do ICMS Substituição Tributaria"));
    };
    auto blocoFCPST = [&](int occ) {
        D2(QStringLiteral("N23a"), QStringLiteral("vBCFCPST"), c.vBCFCPST,
           QStringLiteral("Valor da Base de Cálculo do FCP por Substituição Tributária"), occ);
        P(QStringLiteral("N23b"), QStringLiteral("pFCPST"), c.pFCPST, QStringLiteral("Percentual do FCP retido por Substituição Tributária"), occ);
        D2(QStringLiteral("N23d"), QStringLiteral("vFCPST"), c.vFCPST, QStringLiteral("Valor do FCP retido por Substituição Tributária"), occ);
    };
    // The same two tags carry different ids depending on the group: N13a and N13b inside ICMS40,
    // N27a and N28 elsewhere. The tags in the XML are the same; the id is what ties an alert to
    // its place in the layout.
    auto blocoDeson = [&](bool grupo40) {
        D2(grupo40 ? QStringLiteral("N13a") : QStringLiteral("N27a"), QStringLiteral("vICMSDeson"), c.vICMSDeson,
           QStringLiteral("Valor do ICMS Desoneração"));
        campo(tcStr, grupo40 ? QStringLiteral("N13b") : QStringLiteral("N28"), QStringLiteral("motDesICMS"), 1, 2, 1,
              MotivoDesoneracaoICMSToStr(c.motDesICMS), QStringLiteral("Motivo da desoneração do ICMS"));
    };
    // pBCOp goes before UFST although its id is the higher one, N25 against N24. The order follows
    // the sequence of the layout, not the ids, so sorting these calls by id would break the
    // document.
    auto blocoParticao = [&] {
        P(QStringLiteral("N25"), QStringLiteral("pBCOp"), c.pBCOp, QStringLiteral("Percentual da BC operação própria"));
        txt(QStringLiteral("N24"), QStringLiteral("UFST"), 2, 2, c.UFST, QStringLiteral("UF para qual é devido o ICMS ST"));
    };
    // idPST is a parameter because pST is numbered N26a under CST 60 and N26.1 under CSOSN 500;
    // everything else in the block is common to both.
    auto blocoRet = [&](const QString &idPST) {
        D2(QStringLiteral("N26"), QStringLiteral("vBCSTRet"), c.vBCSTRet, QStringLiteral("Valor da BC do ICMS ST Retido"));
        // pST and vICMSSubstituto exist from layout 4.00 on and sit between the retained base and
        // the retained value. Below 4.00 the block shrinks to vBCSTRet followed by vICMSSTRet.
        if (v400) {
            P(idPST, QStringLiteral("pST"), c.pST, QStringLiteral("Alíquota suportada pelo Consumidor Final"));
            D2(QStringLiteral("N26b"), QStringLiteral("vICMSSubstituto"), c.vICMSSubstituto,
               QStringLiteral("Valor do ICMS Substituto"), occF);
        }
        D2(QStringLiteral("N27"), QStringLiteral("vICMSSTRet"), c.vICMSSTRet,
           QStringLiteral("Valor do ICMS Substituição Tributaria Retido"));
    };
    auto blocoFCPSTRet = [&] {
        D2(QStringLiteral("N27a"), QStringLiteral("vBCFCPSTRet"), c.vBCFCPSTRet,
           QStringLiteral("Valor da Base de Cálculo do FCP por Substituição Tributária"));
        P(QStringLiteral("N27b"), QStringLiteral("pFCPSTRet"), c.pFCPSTRet,
          QStringLiteral("Percentual do FCP retido anteriormente por Substituição Tributária"));
        D2(QStringLiteral("N27d"), QStringLiteral("vFCPSTRet"), c.vFCPSTRet, QStringLiteral("Valor do FCP retido por Substituição Tributária"));
    };
    // The effective values are written as four mandatory fields. Callers test Efet first, so an
    // item without any of them gets none, and one with only pICMSEfet gets all four.
    auto blocoEfet = [&] {
        P(QStringLiteral("N34"), QStringLiteral("pRedBCEfet"), c.pRedBCEfet, QStringLiteral("Percentual de redução da base de cálculo efetiva"));
        D2(QStringLiteral("N35"), QStringLiteral("vBCEfet"), c.vBCEfet, QStringLiteral("Valor da base de cálculo efetiva"));
        P(QStringLiteral("N36"), QStringLiteral("pICMSEfet"), c.pICMSEfet, QStringLiteral("Alíquota do ICMS efetiva"));
        D2(QStringLiteral("N37"), QStringLiteral("vICMSEfet"), c.vICMSEfet, QStringLiteral("Valor do ICMS efetivo"));
    };

    // A tag name opens a group and the same name with a leading slash closes it. Each path through
    // the method must close the inner group and then ICMS, or what follows would be nested inside
    // them.
    grupo(QStringLiteral("ICMS"), QStringLiteral("N01"));
    // The tax regime of the emitter, not the item, picks the family of groups. All items of a note
    // from a Simples Nacional emitter are classified by CSOSN and their CST is not read; for any
    // other CRT it is the reverse.
    if (n.Emit.CRT == crtSimplesNacional) {
        QString sufixo;
        switch (c.CSOSN) {
        case csosn101: sufixo = QStringLiteral("101"); break;
        // Several codes share one group in the layout. An item with csosn300 goes into ICMSSN102,
        // and its own code is still told by the CSOSN field inside.
        case csosn102: case csosn103: case csosn300: case csosn400: sufixo = QStringLiteral("102"); break;
        case csosn201: sufixo = QStringLiteral("201"); break;
        case csosn202: case csosn203: sufixo = QStringLiteral("202"); break;
        case csosn500: sufixo = QStringLiteral("500"); break;
        case csosn900: sufixo = QStringLiteral("900"); break;
        case csosnVazio: break;
        }
        // The name is kept so that the closing tag at the end is built from the same text as the
        // opening one.
        const QString g = QStringLiteral("ICMSSN") + sufixo;
        grupo(g, QStringLiteral("N10c"));
        orig();
        txt(QStringLiteral("N12a"), QStringLiteral("CSOSN"), 3, 3, CSOSNIcmsToStr(c.CSOSN),
            QStringLiteral("Código de Situação da Operação – Simples Nacional"));
        // The credit pair belongs to CSOSN 101, 201 and 900. It is always written as two mandatory
        // fields, so the caller decides whether it appears.
        auto credito = [&] {
            P(QStringLiteral("N29"), QStringLiteral("pCredSN"), c.pCredSN,
              QStringLiteral("Alíquota aplicável de cálculo do crédito (Simples Nacional)."));
            D2(QStringLiteral("N30"), QStringLiteral("vCredICMSSN"), c.vCredICMSSN,
               QStringLiteral("Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)"));
        };
        // Codes 102, 103, 300 and 400 reach the default: their group consists of orig and CSOSN
        // alone, and any amounts on the item are left out.
        switch (c.CSOSN) {
        case csosn101:
            credito();
            break;
        case csosn201:
            blocoST(false);
            // In CSOSN 201 the FCP ST fields are passed as optional, so a zero among them need not
            // be written. Codes 202, 203 and 900 pass them as mandatory. The credit pair has to
            // come after them.
            if (v400 && FCPST)
                blocoFCPST(0);
            credito();
            break;
        case csosn202: case csosn203:
            blocoST(false);
            if (v400 && FCPST)
                blocoFCPST(1);
            break;
        case csosn500:
            // The three blocks are independent of each other and appear in this fixed order. An
            // item with only effective values gets blocoEfet directly after the CSOSN.
            if (Ret)
                blocoRet(QStringLiteral("N26.1"));
            if (v400 && FCPSTRet)
                blocoFCPSTRet();
            if (v400 && Efet)
                blocoEfet();
            break;
        case csosn900:
            // CSOSN 900 covers the remaining operations, so nothing can be deduced from the code
            // and each block depends on its own values. vBC comes before pRedBC here, the opposite
            // of CST 20 and 70, as the layout demands.
            if (Own) {
                modBC();
                vBC();
                pRedBC(0);
                pICMS();
                vICMS();
            }
            if (ST)
                blocoST(false);
            if (v400 && FCPST)
                blocoFCPST(1);
            // The rate alone decides on the credit pair; a vCredICMSSN without pCredSN is not
            // written.
            if (set(c.pCredSN))
                credito();
            break;
        default:
            break;
        }
        grupo(QLatin1Char('/') + g);
        grupo(QStringLiteral("/ICMS"));
        // The Simples Nacional path has closed both groups by now. Going on would open a second
        // ICMS detail based on the CST.
        return;
    }

    QString sufixo;
    switch (c.CST) {
    case cst00: sufixo = QStringLiteral("00"); break;
    case cst10: sufixo = QStringLiteral("10"); break;
    case cst20: sufixo = QStringLiteral("20"); break;
    case cst30: sufixo = QStringLiteral("30"); break;
    case cst51: sufixo = QStringLiteral("51"); break;
    case cst60: sufixo = QStringLiteral("60"); break;
    case cst70: sufixo = QStringLiteral("70"); break;
    case cst80: sufixo = QStringLiteral("80"); break;
    case cst81: sufixo = QStringLiteral("81"); break;
    case cst90: sufixo = QStringLiteral("90"); break;
    // Exempt, not taxed and suspended operations share ICMS40. The CST field written next keeps
    // them apart.
    case cst40: case cst41: case cst50: sufixo = QStringLiteral("40"); break;
    case cstPart10: case cstPart90: sufixo = QStringLiteral("Part"); break;
    case cstRep41: sufixo = QStringLiteral("ST"); break;
    case cstRep60: sufixo = v400 ? QStringLiteral("ST") : QStringLiteral("60"); break;
    default: break;
    }
    const QString g = QStringLiteral("ICMS") + sufixo;
    grupo(g, QStringLiteral("N02"));
    orig();
    txt(QStringLiteral("N12"), QStringLiteral("CST"), 2, 2, CSTIcmsToStr(c.CST), QStringLiteral("Código da situação tributária"));
    // The amounts are copied as they stand on the item: nothing is computed from base and rate,
    // and no agreement between them is checked. With vBC 1000.00, pICMS 18.00 and vICMS 170.00 all
    // three go out unchanged.
    switch (c.CST) {
    case cst00:
        modBC();
        vBC();
        pICMS();
        vICMS();
        // The test leaves vBCFCP out because this group has no field for it. An item with only
        // that base filled would otherwise open a block with a zero rate and value.
        if (v400 && (set(c.pFCP) || set(c.vFCP)))
            blocoFCP(false, 1);
        break;
    case cst10: case cstPart10:
        modBC();
        vBC();
        // The own base can only be reduced in the partition form of this case. The field is
        // optional and keeps two decimals even when the other percentages use four.
        if (Particao)
            campo(tcDe2, QStringLiteral("N14"), QStringLiteral("pRedBC"), 1, 5, 0, c.pRedBC, QStringLiteral("Percentual da Redução de BC"));
        pICMS();
        vICMS();
        if (v400 && FCP)
            blocoFCP(true, 1);
        blocoST(false);
        if (v400 && FCPST)
            blocoFCPST(1);
        if (Particao)
            blocoParticao();
        break;
    case cst20:
        modBC();
        // The reduction is the point of CST 20, so it is mandatory and precedes the base it
        // explains.
        pRedBC();
        vBC();
        pICMS();
        vICMS();
        if (v400 && FCP)
            blocoFCP(true, 1);
        // The relief fields exist for this group from 3.10 on and depend on vICMSDeson alone; a
        // motDesICMS without a value is not written.
        if (v310 && Deson)
            blocoDeson(false);
        break;
    case cst30:
        blocoST(false);
        if (v400 && FCPST)
            blocoFCPST(1);
        if (v310 && Deson)
            blocoDeson(false);
        break;
    case cst40: case cst41: case cst50:
        // Before 3.10 the relief value travelled in vICMS with a reason of one digit, and the
        // reason was only given along with a value. From 3.10 on it has its own field, vICMSDeson,
        // and the reason may take two digits.
        if (!v310) {
            vICMS(0);
            if (set(c.vICMS))
                campo(tcStr, QStringLiteral("N28"), QStringLiteral("motDesICMS"), 1, 1, 0,
                      MotivoDesoneracaoICMSToStr(c.motDesICMS), QStringLiteral("Motivo da desoneração do ICMS"));
        } else if (Deson) {
            blocoDeson(true);
        }
        break;
    case cst51:
        // For deferral the mode of the base may be unknown, and dbiNenhum stands for that. The
        // field is then skipped, whereas the other cases write modBC without this test.
        if (c.modBC != dbiNenhum)
            modBC();
        pRedBC();
        vBC();
        pICMS();
        // These fields show the deferral step by step: with vICMSOp 180.00 and pDif 50.00, the
        // deferred part vICMSDif is 90.00 and vICMS is the remaining 90.00. The four values come
        // from the item and are not compared with each other.
        D2(QStringLiteral("N16a"), QStringLiteral("vICMSOp"), c.vICMSOp, QStringLiteral("Valor do ICMS"));
        P(QStringLiteral("N16b"), QStringLiteral("pDif"), c.pDif, QStringLiteral("Alíquota do imposto"));
        D2(QStringLiteral("N16c"), QStringLiteral("vICMSDif"), c.vICMSDif, QStringLiteral("Valor do ICMS"));
        vICMS();
        if (v400 && FCP)
            blocoFCP(true, 1);
        break;
    case cst60:
        // Layouts before 2.00 report the retained tax through the ordinary ST tags, and both
        // fields are mandatory. The blocks with names ending in Ret apply from 2.00 on.
        if (!v200) {
            D2(QStringLiteral("N21"), QStringLiteral("vBCST"), c.vBCST, QStringLiteral("Valor da BC do ICMS ST"));
            D2(QStringLiteral("N23"), QStringLiteral("vICMSST"), c.vICMSST, QStringLiteral("Valor do ICMS Substituição Tributaria"));
        } else {
            if (Ret)
                blocoRet(QStringLiteral("N26a"));
            if (v400 && FCPSTRet)
                blocoFCPSTRet();
            if (v400 && Efet)
                blocoEfet();
        }
        break;
    case cst70:
        modBC();
        pRedBC();
        vBC();
        pICMS();
        vICMS();
        if (v400 && FCP)
            blocoFCP(true, 1);
        blocoST(false);
        if (v400 && FCPST)
            blocoFCPST(1);
        if (v300 && Deson)
            blocoDeson(false);
        break;
    case cst90: case cstPart90:
        // As with CSOSN 900, the code says nothing about which values exist, so each block is
        // written only if its own flag is set. The FCP blocks are optional here, while CST 10 and
        // 70 make them mandatory.
        if (Own) {
            modBC();
            vBC();
            pRedBC(0);
            pICMS();
            vICMS();
        }
        if (v400 && FCP)
            blocoFCP(true, 0);
        if (ST)
            blocoST(true);
        if (v400 && FCPST)
            blocoFCPST(0);
        // cstPart90 shares this case, but the partition group has no relief fields, hence the
        // extra test on the CST.
        if (c.CST == cst90 && v310 && Deson)
            blocoDeson(false);
        if (Particao)
            blocoParticao();
        break;
    case cstRep41: case cstRep60:
        D2(QStringLiteral("N26"), QStringLiteral("vBCSTRet"), c.vBCSTRet, QStringLiteral("BC do ICMS ST retido"));
        if (v400) {
            // Here pST and vICMSSubstituto are both optional unless forced. This differs from
            // blocoRet, where pST is mandatory, so the lambda cannot be reused for this group.
            P(QStringLiteral("N26a"), QStringLiteral("pST"), c.pST, QStringLiteral("Alíquota suportada pelo Consumidor Final"), occF);
            D2(QStringLiteral("N26b"), QStringLiteral("vICMSSubstituto"), c.vICMSSubstituto,
               QStringLiteral("Valor do ICMS Substituto"), occF);
        }
        D2(QStringLiteral("N27"), QStringLiteral("vICMSSTRet"), c.vICMSSTRet,
           QStringLiteral("Valor do ICMS Substituição Tributaria Retido"));
        if (FCPSTRet) {
            D2(QStringLiteral("N27a"), QStringLiteral("vBCFCPSTRet"), c.vBCFCPSTRet, QStringLiteral("Valor da Base de Cálculo do FCP"), 0);
            P(QStringLiteral("N27b"), QStringLiteral("pFCPSTRet"), c.pFCPSTRet,
              QStringLiteral("Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"), 0);
            D2(QStringLiteral("N27c"), QStringLiteral("vFCPSTRet"), c.vFCPSTRet,
               QStringLiteral("Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"), 0);
        }
        // This group passes on tax already retained for another state, so it carries both sides:
        // the amounts retained before and, here, the amounts due to the state of destination. Both
        // destination fields are mandatory.
        D2(QStringLiteral("N31"), QStringLiteral("vBCSTDest"), c.vBCSTDest, QStringLiteral("BC do ICMS ST da UF de destino"));
        D2(QStringLiteral("N32"), QStringLiteral("vICMSSTDest"), c.vICMSSTDest,
           QStringLiteral("Valor do ICMS Substituição Tributaria da UF de Destino"));
        if (Efet)
            blocoEfet();
        break;
    default:
        break;
    }
    grupo(QLatin1Char('/') + g);
    grupo(QStringLiteral("/ICMS"));
}

// Writes the IPI group of item i, in the form IPINT for codes without tax or IPITrib for taxed
// ones. It can change the note: an empty cEnq is filled in on the item itself, which is why p is
// not const.
void TNFeW::GerarIPI(int i)
{
    TNFe &n = *NFe;
    // Only model 55, the NF-e, carries IPI; for an NFC-e the item values are ignored.
    if (n.Ide.modelo != 55)
        return;
    TIPI &p = n.Det.Items(i).Imposto.IPI;
    // Codes 00 and 49 are taxed entries, 50 and 99 taxed exits. All other codes take the IPINT
    // form, which has no amounts.
    const bool tributado = p.CST == ipi00 || p.CST == ipi49 || p.CST == ipi50 || p.CST == ipi99;
    if (!tributado && !m_opcoes.GerarTagIPIparaNaoTributado())
        return;
    // ipi00 with no cEnq and no amounts is taken as an item without IPI data. A different CST is
    // enough to get the group, even with all amounts at zero.
    if (p.cEnq.isEmpty() && p.CST == ipi00 && p.vBC.isZero() && p.qUnid.isZero() && p.vUnid.isZero() && p.pIPI.isZero()
        && p.vIPI.isZero())
        return;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    grupo(QStringLiteral("IPI"), QStringLiteral("O01"));
    if (n.infNFe.Versao() < 4.0 - 1e-9)
        campo(tcStr, QStringLiteral("O02"), QStringLiteral("clEnq"), 1, 5, 0, p.clEnq,
              QStringLiteral("Classe de enquadramento do IPI para Cigarros e Bebidas"));
    campo(tcStr, QStringLiteral("O03"), QStringLiteral("CNPJProd"), 14, 14, 0, p.CNPJProd,
          QStringLiteral("CNPJ do produtor da mercadoria, quando diferente do emitente"));
    campo(tcStr, QStringLiteral("O04"), QStringLiteral("cSelo"), 1, 60, 0, p.cSelo, QStringLiteral("Código do selo"));
    campo(tcInt, QStringLiteral("O05"), QStringLiteral("qSelo"), 1, 12, 0, p.qSelo, QStringLiteral("Quantidade de selo de controle"));
    // cEnq is mandatory, so an empty one becomes 999. The default has to be set after the test
    // above: set earlier, it would make cEnq non-empty and give every item an IPI group.
    if (p.cEnq.isEmpty())
        p.cEnq = QStringLiteral("999");
    campo(tcStr, QStringLiteral("O06"), QStringLiteral("cEnq"), 3, 3, 1, p.cEnq,
          QStringLiteral("Código de Enquadramento Legal do IPI"));
    if (!tributado) {
        grupo(QStringLiteral("IPINT"), QStringLiteral("O08"));
        campo(tcStr, QStringLiteral("O09"), QStringLiteral("CST"), 2, 2, 1, CstIpiToStr(p.CST), QStringLiteral("Código da situação tributária"));
        grupo(QStringLiteral("/IPINT"));
    } else {
        // The sums only test whether either member is filled: vBC 100.00 plus pIPI 5.00 gives
        // 105.00, a number with no meaning beyond being above zero. Filling both pairs raises an
        // alert, and writing goes on.
        if ((p.vBC + p.pIPI) > Currency() && (p.qUnid + p.vUnid) > Currency())
            alerta(QStringLiteral("O07"), QStringLiteral("IPITrib"), QStringLiteral("IPI Tributável"),
                   QStringLiteral("As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>"));
        grupo(QStringLiteral("IPITrib"), QStringLiteral("O07"));
        campo(tcStr, QStringLiteral("O09"), QStringLiteral("CST"), 2, 2, 1, CstIpiToStr(p.CST), QStringLiteral("Código da situação tributária"));
        // The quantity pair takes precedence when both are filled. With neither filled the
        // percentage form is used, so a taxed code always has one complete pair before vIPI.
        if ((p.qUnid + p.vUnid) <= Currency()) {
            campo(tcDe2, QStringLiteral("O10"), QStringLiteral("vBC"), 1, 15, 1, p.vBC, kDescVBC);
            campo(tP, QStringLiteral("O13"), QStringLiteral("pIPI"), 1, maxP, 1, p.pIPI, QStringLiteral("Alíquota do IPI"));
        } else {
            campo(tcDe4, QStringLiteral("O11"), QStringLiteral("qUnid"), 1, 16, 1, p.qUnid,
                  QStringLiteral("Quantidade total na unidade padrão para tributação (somente para os produtos tributados por unidade)"));
            campo(tcDe4, QStringLiteral("O12"), QStringLiteral("vUnid"), 1, 15, 1, p.vUnid, QStringLiteral("Valor por Unidade Tributável"));
        }
        campo(tcDe2, QStringLiteral("O14"), QStringLiteral("vIPI"), 1, 15, 1, p.vIPI,
              QStringLiteral("Valor do Imposto sobre Produtos Industrializados"));
        grupo(QStringLiteral("/IPITrib"));
    }
    grupo(QStringLiteral("/IPI"));
}

// Writes the import tax group when one of its amounts is filled, or when the CFOP starts with 3,
// the series for goods coming from abroad. An item with CFOP 3102 and no amounts thus gets the
// group with its four mandatory fields.
void TNFeW::GerarII(int i)
{
    const TDetCollectionItem &d = NFe->Det.Items(i);
    const TII &ii = d.Imposto.II;
    if (!(set(ii.vBc) || set(ii.vDespAdu) || set(ii.vII) || set(ii.vIOF) || d.Prod.CFOP.startsWith(QLatin1Char('3'))))
        return;
    grupo(QStringLiteral("II"), QStringLiteral("P01"));
    campo(tcDe2, QStringLiteral("P02"), QStringLiteral("vBC"), 1, 15, 1, ii.vBc, kDescVBC);
    campo(tcDe2, QStringLiteral("P03"), QStringLiteral("vDespAdu"), 1, 15, 1, ii.vDespAdu, QStringLiteral("Valor das despesas aduaneiras"));
    campo(tcDe2, QStringLiteral("P04"), QStringLiteral("vII"), 1, 15, 1, ii.vII, QStringLiteral("Valor do Imposto de Importação"));
    // vIOF follows vII: P05.
    campo(tcDe2, QStringLiteral("P05"), QStringLiteral("vIOF"), 1, 15, 1, ii.vIOF,
          QStringLiteral("Valor do Imposto sobre operações Financeiras"));
    grupo(QStringLiteral("/II"));
}

namespace {
// The four shapes a PIS or COFINS group can take: by percentage, by quantity, without tax, and
// other operations. Both taxes use the same code ranges, so they share this type and the function
// below.
enum class FormaPisCofins { Aliq, Qtde, NT, Outr };
// Maps the CST text to its shape by number: 01 and 02 go to Aliq, 03 to Qtde, 04 to 09 to NT, and
// the rest, such as 49 or 99, to Outr. Text that is not a number becomes 0 and also ends as Outr.
FormaPisCofins formaDoCodigo(const QString &cst)
{
    const int n = cst.toInt();
    if (n == 1 || n == 2)
        return FormaPisCofins::Aliq;
    if (n == 3)
        return FormaPisCofins::Qtde;
    if (n >= 4 && n <= 9)
        return FormaPisCofins::NT;
    return FormaPisCofins::Outr;
}
// Tells whether the code lets an NFC-e drop a group whose amounts are all zero. Codes 04 to 09, 49
// and 99 return false, since they say something even without amounts: 07 keeps its group and 01
// loses it.
bool semGrupoNoNFCe(const QString &cst)
{
    const int n = cst.toInt();
    return !((n >= 4 && n <= 9) || n == 49 || n == 99);
}
}

void TNFeW::GerarPIS(int i)
{
    const TPIS &p = NFe->Det.Items(i).Imposto.PIS;
    const QString cst = CstPisToStr(p.CST);
    // The group may be left out only if the model is not 55, all five amounts are zero and the
    // code allows it. An NF-e item always gets its PIS group.
    if (NFe->Ide.modelo != 55 && p.vBC.isZero() && p.pPIS.isZero() && p.vPIS.isZero() && p.qBCProd.isZero()
        && p.vAliqProd.isZero() && semGrupoNoNFCe(cst))
        return;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    // The fields are lambdas because the four forms combine the same six fields in different ways.
    // vPIS, with id Q09, closes each form that has amounts, even after Q10 and Q11.
    auto CST = [&] { campo(tcStr, QStringLiteral("Q06"), QStringLiteral("CST"), 2, 2, 1, cst, QStringLiteral("Código da situação tributária")); };
    auto vBC = [&] { campo(tcDe2, QStringLiteral("Q07"), QStringLiteral("vBC"), 1, 15, 1, p.vBC, kDescVBC); };
    auto pPIS = [&] { campo(tP, QStringLiteral("Q08"), QStringLiteral("pPIS"), 1, maxP, 1, p.pPIS, QStringLiteral("Alíquota do PIS (em percentual)")); };
    auto qBCProd = [&] { campo(tcDe4, QStringLiteral("Q10"), QStringLiteral("qBCProd"), 1, 16, 1, p.qBCProd, QStringLiteral("BC da CIDE")); };
    auto vAliqProd = [&] { campo(tcDe4, QStringLiteral("Q11"), QStringLiteral("vAliqProd"), 1, 15, 1, p.vAliqProd, QStringLiteral("Valor da alíquota (em reais)")); };
    auto vPIS = [&] { campo(tcDe2, QStringLiteral("Q09"), QStringLiteral("vPIS"), 1, 15, 1, p.vPIS, QStringLiteral("Valor do PIS")); };
    grupo(QStringLiteral("PIS"), QStringLiteral("Q01"));
    switch (formaDoCodigo(cst)) {
    case FormaPisCofins::Aliq:
        grupo(QStringLiteral("PISAliq"), QStringLiteral("Q02"));
        CST(); vBC(); pPIS(); vPIS();
        grupo(QStringLiteral("/PISAliq"));
        break;
    case FormaPisCofins::Qtde:
        grupo(QStringLiteral("PISQtde"), QStringLiteral("Q03"));
        CST(); qBCProd(); vAliqProd(); vPIS();
        grupo(QStringLiteral("/PISQtde"));
        break;
    case FormaPisCofins::NT:
        grupo(QStringLiteral("PISNT"), QStringLiteral("Q04"));
        CST();
        grupo(QStringLiteral("/PISNT"));
        break;
    case FormaPisCofins::Outr:
        // Percentage and quantity exclude each other. If both are filled an alert is raised and
        // the quantity pair is the one written; if neither is, vBC and pPIS are written. vPIS
        // follows in both cases.
        if ((p.vBC + p.pPIS) > Currency() && (p.vAliqProd + p.qBCProd) > Currency())
            alerta(QStringLiteral("Q05"), QStringLiteral("PISOutr"), QStringLiteral("Grupo PIS outras operações"),
                   QStringLiteral("As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
        grupo(QStringLiteral("PISOutr"), QStringLiteral("Q05"));
        CST();
        if ((p.vAliqProd + p.qBCProd) <= Currency()) {
            vBC(); pPIS();
        } else {
            qBCProd(); vAliqProd();
        }
        vPIS();
        grupo(QStringLiteral("/PISOutr"));
        break;
    }
    grupo(QStringLiteral("/PIS"));
}

// Writes PIS by substitution. Unlike GerarPIS it looks at no CST: the filled amounts alone decide
// whether there is a group and which form it takes.
void TNFeW::GerarPISST(int i)
{
    const TPISST &p = NFe->Det.Items(i).Imposto.PISST;
    if (!(set(p.vBc) || set(p.pPis) || set(p.qBCProd) || set(p.vAliqProd) || set(p.vPIS)))
        return;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    // A pair counts as filled when its sum is above zero, so one member is enough. With pPis 1.65
    // and vBc zero the percentage form is written with both fields.
    const bool percentual = (p.vBc + p.pPis) > Currency();
    const bool quantidade = (p.vAliqProd + p.qBCProd) > Currency();
    if (percentual && quantidade)
        alerta(QStringLiteral("R01"), QStringLiteral("PISST"), QStringLiteral("Grupo PIS outras operações"),
               QStringLiteral("As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
    if (percentual) {
        grupo(QStringLiteral("PISST"), QStringLiteral("R01"));
        campo(tcDe2, QStringLiteral("R02"), QStringLiteral("vBC"), 1, 15, 1, p.vBc, kDescVBC);
        campo(tP, QStringLiteral("R03"), QStringLiteral("pPIS"), 1, maxP, 1, p.pPis, QStringLiteral("Alíquota do PIS (em percentual)"));
        campo(tcDe2, QStringLiteral("R06"), QStringLiteral("vPIS"), 1, 15, 1, p.vPIS, QStringLiteral("Valor do PIS"));
        grupo(QStringLiteral("/PISST"));
    }
    // This test is independent of the one before, not its alternative. With both pairs filled, the
    // alert is raised and each pair gets its own PISST group, the percentage one first.
    if (quantidade) {
        grupo(QStringLiteral("PISST"), QStringLiteral("R01"));
        campo(tcDe4, QStringLiteral("R04"), QStringLiteral("qBCProd"), 1, 16, 1, p.qBCProd, QStringLiteral("BC da CIDE"));
        campo(tcDe4, QStringLiteral("R05"), QStringLiteral("vAliqProd"), 1, 15, 1, p.vAliqProd, QStringLiteral("Valor da alíquota (em reais)"));
        campo(tcDe2, QStringLiteral("R06"), QStringLiteral("vPIS"), 1, 15, 1, p.vPIS, QStringLiteral("Valor do PIS"));
        grupo(QStringLiteral("/PISST"));
    }
}

// Follows the same path as GerarPIS with the S ids and the COFINS values: the same code ranges,
// the same NFC-e exception and the same four forms. A change of rule in one usually belongs in the
// other.
void TNFeW::GerarCOFINS(int i)
{
    const TCOFINS &p = NFe->Det.Items(i).Imposto.COFINS;
    const QString cst = CstCofinsToStr(p.CST);
    if (NFe->Ide.modelo != 55 && p.vBC.isZero() && p.pCOFINS.isZero() && p.vCOFINS.isZero() && p.qBCProd.isZero()
        && p.vAliqProd.isZero() && semGrupoNoNFCe(cst))
        return;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    auto CST = [&] { campo(tcStr, QStringLiteral("S06"), QStringLiteral("CST"), 2, 2, 1, cst, QStringLiteral("Código da situação tributária")); };
    auto vBC = [&] { campo(tcDe2, QStringLiteral("S07"), QStringLiteral("vBC"), 1, 15, 1, p.vBC, kDescVBC); };
    auto pCOFINS = [&] { campo(tP, QStringLiteral("S08"), QStringLiteral("pCOFINS"), 1, maxP, 1, p.pCOFINS, QStringLiteral("Alíquota da COFINS (em percentual)")); };
    auto qBCProd = [&] { campo(tcDe4, QStringLiteral("S09"), QStringLiteral("qBCProd"), 1, 16, 1, p.qBCProd, QStringLiteral("BC da CIDE")); };
    auto vAliqProd = [&] { campo(tcDe4, QStringLiteral("S10"), QStringLiteral("vAliqProd"), 1, 15, 1, p.vAliqProd, QStringLiteral("Valor da alíquota (em reais)")); };
    auto vCOFINS = [&] { campo(tcDe2, QStringLiteral("S11"), QStringLiteral("vCOFINS"), 1, 15, 1, p.vCOFINS, QStringLiteral("Valor do COFINS")); };
    grupo(QStringLiteral("COFINS"), QStringLiteral("S01"));
    switch (formaDoCodigo(cst)) {
    case FormaPisCofins::Aliq:
        grupo(QStringLiteral("COFINSAliq"), QStringLiteral("S02"));
        CST(); vBC(); pCOFINS(); vCOFINS();
        grupo(QStringLiteral("/COFINSAliq"));
        break;
    case FormaPisCofins::Qtde:
        grupo(QStringLiteral("COFINSQtde"), QStringLiteral("S03"));
        CST(); qBCProd(); vAliqProd(); vCOFINS();
        grupo(QStringLiteral("/COFINSQtde"));
        break;
    case FormaPisCofins::NT:
        grupo(QStringLiteral("COFINSNT"), QStringLiteral("S04"));
        CST();
        grupo(QStringLiteral("/COFINSNT"));
        break;
    case FormaPisCofins::Outr:
        if ((p.vBC + p.pCOFINS) > Currency() && (p.vAliqProd + p.qBCProd) > Currency())
            alerta(QStringLiteral("S05"), QStringLiteral("COFINSOutr"), QStringLiteral("Grupo PIS outras operações"),
                   QStringLiteral("As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
        grupo(QStringLiteral("COFINSOutr"), QStringLiteral("S05"));
        CST();
        // The quantity pair again wins over the percentage pair, and no values at all leads to the
        // percentage form, so the group always holds one complete pair.
        if ((p.vAliqProd + p.qBCProd) <= Currency()) {
            vBC(); pCOFINS();
        } else {
            qBCProd(); vAliqProd();
        }
        vCOFINS();
        grupo(QStringLiteral("/COFINSOutr"));
        break;
    }
    grupo(QStringLiteral("/COFINS"));
}

// The counterpart of GerarPISST: the amounts choose the form, without any CST, and each filled
// pair writes its own group.
void TNFeW::GerarCOFINSST(int i)
{
    const TCOFINSST &p = NFe->Det.Items(i).Imposto.COFINSST;
    if (!(set(p.vBC) || set(p.pCOFINS) || set(p.qBCProd) || set(p.vAliqProd) || set(p.vCOFINS)))
        return;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    const bool percentual = (p.vBC + p.pCOFINS) > Currency();
    const bool quantidade = (p.vAliqProd + p.qBCProd) > Currency();
    if (percentual && quantidade)
        alerta(QStringLiteral("T01"), QStringLiteral("COFINSST"), QStringLiteral("Grupo de COFINS Substituição Tributária"),
               QStringLiteral("As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>"));
    if (percentual) {
        grupo(QStringLiteral("COFINSST"), QStringLiteral("T01"));
        campo(tcDe2, QStringLiteral("T02"), QStringLiteral("vBC"), 1, 15, 1, p.vBC, kDescVBC);
        campo(tP, QStringLiteral("T03"), QStringLiteral("pCOFINS"), 1, maxP, 1, p.pCOFINS, QStringLiteral("Alíquota da COFINS (em percentual)"));
        campo(tcDe2, QStringLiteral("T06"), QStringLiteral("vCOFINS"), 1, 15, 1, p.vCOFINS, QStringLiteral("Valor do COFINS"));
        grupo(QStringLiteral("/COFINSST"));
    }
    if (quantidade) {
        grupo(QStringLiteral("COFINSST"), QStringLiteral("T01"));
        campo(tcDe4, QStringLiteral("T04"), QStringLiteral("qBCProd"), 1, 16, 1, p.qBCProd, QStringLiteral("BC da CIDE"));
        campo(tcDe4, QStringLiteral("T05"), QStringLiteral("vAliqProd"), 1, 15, 1, p.vAliqProd, QStringLiteral("Valor da alíquota (em reais)"));
        campo(tcDe2, QStringLiteral("T06"), QStringLiteral("vCOFINS"), 1, 15, 1, p.vCOFINS, QStringLiteral("Valor do COFINS"));
        grupo(QStringLiteral("/COFINSST"));
    }
}

// Writes the service tax of item i. The group appears if an amount, a municipality code or a
// service list code is present, and the layout version then decides on the fields that follow
// cListServ.
void TNFeW::GerarISSQN(int i)
{
    const TISSQN &s = NFe->Det.Items(i).Imposto.ISSQN;
    if (!(set(s.vBC) || set(s.vAliq) || set(s.vISSQN) || s.cMunFG > 0 || !s.cListServ.isEmpty()))
        return;
    const double v = NFe->infNFe.Versao();
    const bool v310 = v >= 3.10 - 1e-9;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    grupo(QStringLiteral("ISSQN"), QStringLiteral("U01"));
    campo(tcDe2, QStringLiteral("U02"), QStringLiteral("vBC"), 1, 15, 1, s.vBC, QStringLiteral("Valor da Base de Cálculo do ISSQN"));
    campo(tP, QStringLiteral("U03"), QStringLiteral("vAliq"), 1, maxP, 1, s.vAliq, QStringLiteral("Alíquota"));
    campo(tcDe2, QStringLiteral("U04"), QStringLiteral("vISSQN"), 1, 15, 1, s.vISSQN,
          QStringLiteral("Valor do Imposto sobre Serviço de Qualquer Natureza"));
    campo(tcInt, QStringLiteral("U05"), QStringLiteral("cMunFG"), 7, 7, 1, s.cMunFG, QStringLiteral("Código do Município FG"));
    // The field is written first and its code checked afterwards, so an invalid municipality stays
    // in the XML and is reported as an alert.
    if (!ValidarCodigoMunicipio(s.cMunFG))
        alerta(QStringLiteral("U05"), QStringLiteral("cMunFG"), QStringLiteral("Código do Município FG"),
               QStringLiteral("Conteúdo inválido"));
    // The service code has a fixed length of 5 from 3.10 on and 3 or 4 characters before. The same
    // text cannot satisfy both layouts, so it must already suit the version of the note.
    campo(tcStr, QStringLiteral("U06"), QStringLiteral("cListServ"), v310 ? 5 : 3, v310 ? 5 : 4, 1, s.cListServ,
          QStringLiteral("Lista Prestação de Serviços"));
    // cSitTrib belongs to versions from 2.00 up to, but not including, 3.00. Its id U07 is used
    // again for vDeducao from 3.10 on; the two ranges do not overlap, so the id never occurs twice
    // in a group.
    if (v >= 2.0 - 1e-9 && v < 3.0 - 1e-9)
        campo(tcStr, QStringLiteral("U07"), QStringLiteral("cSitTrib"), 1, 1, 1, ISSQNcSitTribToStr(s.cSitTrib),
              QStringLiteral("Código de Tributação do ISSQN"));
    // Most of these additions are optional. indISS and indIncentivo are the exceptions: they are
    // mandatory, so each service item from 3.10 on states both.
    if (v310) {
        campo(tcDe2, QStringLiteral("U07"), QStringLiteral("vDeducao"), 1, 15, 0, s.vDeducao, QStringLiteral("Valor da Dedução"));
        campo(tcDe2, QStringLiteral("U08"), QStringLiteral("vOutro"), 1, 15, 0, s.vOutro, QStringLiteral("Valor Outras Deduções"));
        campo(tcDe2, QStringLiteral("U09"), QStringLiteral("vDescIncond"), 1, 15, 0, s.vDescIncond,
              QStringLiteral("Valor Desconto Incondicionado"));
        campo(tcDe2, QStringLiteral("U10"), QStringLiteral("vDescCond"), 1, 15, 0, s.vDescCond, QStringLiteral("Valor Desconto Condicionado"));
        campo(tcDe2, QStringLiteral("U12"), QStringLiteral("vISSRet"), 1, 15, 0, s.vISSRet, QStringLiteral("Valor Retenção ISS"));
        campo(tcStr, QStringLiteral("U13"), QStringLiteral("indISS"), 1, 1, 1, indISSToStr(s.indISS),
              QStringLiteral("Indicador da Exigibilidade do ISS"));
        campo(tcStr, QStringLiteral("U14"), QStringLiteral("cServico"), 1, 20, 0, s.cServico, QStringLiteral("Código do Serviço"));
        campo(tcInt, QStringLiteral("U15"), QStringLiteral("cMun"), 1, 7, 0, s.cMun, QStringLiteral("Código do Município"));
        campo(tcInt, QStringLiteral("U16"), QStringLiteral("cPais"), 1, 4, 0, s.cPais, QStringLiteral("Código do País"));
        campo(tcStr, QStringLiteral("U17"), QStringLiteral("nProcesso"), 1, 30, 0, s.nProcesso, QStringLiteral("Número do Processo"));
        campo(tcStr, QStringLiteral("U18"), QStringLiteral("indIncentivo"), 1, 1, 1, IndIncentivoToStr(s.indIncentivo),
              QStringLiteral("Indicador de Incentivo Fiscal"));
    }
    grupo(QStringLiteral("/ISSQN"));
}

// Writes the returned share of the goods and the IPI that goes with it. There is no condition
// inside, so whoever calls it decides whether the item is a return. The nested IPI group has the
// same tag as the one of GerarIPI but a different parent and content.
void TNFeW::GerarImpostoDevol(int i)
{
    const TDetCollectionItem &d = NFe->Det.Items(i);
    grupo(QStringLiteral("impostoDevol"), QStringLiteral("U50"));
    campo(tcDe2, QStringLiteral("U51"), QStringLiteral("pDevol"), 1, 5, 1, d.pDevol, QStringLiteral("Percentual da Mercadoria Devolvida"));
    grupo(QStringLiteral("IPI"), QStringLiteral("U60"));
    campo(tcDe2, QStringLiteral("U61"), QStringLiteral("vIPIDevol"), 1, 15, 1, d.vIPIDevol, QStringLiteral("Valor do IPI Devolvido"));
    grupo(QStringLiteral("/IPI"));
    grupo(QStringLiteral("/impostoDevol"));
}

// Writes the split of ICMS between the states of origin and destination for item i. The group is
// written on every call with all its fields mandatory, so the caller must first establish that the
// split applies.
void TNFeW::GerarICMSUFDest(int i)
{
    const TICMSUFDest &u = NFe->Det.Items(i).Imposto.ICMSUFDest;
    const TfisTipoCampo tP = FUsar_tcDe4 ? tcDe4 : tcDe2;
    const int maxP = FUsar_tcDe4 ? 7 : 5;
    grupo(QStringLiteral("ICMSUFDest"), QStringLiteral("NA01"));
    campo(tcDe2, QStringLiteral("NA03"), QStringLiteral("vBCUFDest"), 1, 15, 1, u.vBCUFDest,
          QStringLiteral("Valor da BC do ICMS na UF do destinatário"));
    // The separate base for the poverty fund exists only from layout 4.00 on and must stand
    // between vBCUFDest and the rates.
    if (NFe->infNFe.Versao() >= 4.0 - 1e-9)
        campo(tcDe2, QStringLiteral("NA04"), QStringLiteral("vBCFCPUFDest"), 1, 15, 1, u.vBCFCPUFDest,
              QStringLiteral("Valor da BC do ICMS na UF do destinatário"));
    campo(tP, QStringLiteral("NA05"), QStringLiteral("pFCPUFDest"), 1, maxP, 1, u.pFCPUFDest,
          QStringLiteral("Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza"));
    campo(tP, QStringLiteral("NA07"), QStringLiteral("pICMSUFDest"), 1, maxP, 1, u.pICMSUFDest,
          QStringLiteral("Alíquota interna da UF do destinatário"));
    // The interstate rate keeps two decimals in every version, while the rates around it follow
    // FUsar_tcDe4. Switching it to tP would change its format in the layouts with four decimals.
    campo(tcDe2, QStringLiteral("NA09"), QStringLiteral("pICMSInter"), 1, 5, 1, u.pICMSInter,
          QStringLiteral("Alíquota interestadual das UF envolvidas"));
    campo(tP, QStringLiteral("NA11"), QStringLiteral("pICMSInterPart"), 1, maxP, 1, u.pICMSInterPart,
          QStringLiteral("Percentual provisório de partilha entre os Estados"));
    campo(tcDe2, QStringLiteral("NA13"), QStringLiteral("vFCPUFDest"), 1, 15, 1, u.vFCPUFDest,
          QStringLiteral("Valor do ICMS realtivo ao Fundo de Combate à Pobreza"));
    campo(tcDe2, QStringLiteral("NA15"), QStringLiteral("vICMSUFDest"), 1, 15, 1, u.vICMSUFDest,
          QStringLiteral("Valor do ICMS de partilha para a UF do destinatário"));
    campo(tcDe2, QStringLiteral("NA17"), QStringLiteral("vICMSUFRemet"), 1, 15, 1, u.vICMSUFRemet,
          QStringLiteral("Valor do ICMS de partilha para a UF do remetente"));
    grupo(QStringLiteral("/ICMSUFDest"));
}

} // namespace fis
