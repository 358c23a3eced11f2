// The items of the NF-e: det, prod and the product's groups, and the imposto frame.
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/NFeWriterHelpers.h"

namespace fis {

namespace {
// Message text for the alerts raised when a validator rejects a value. It accompanies a field that
// has already been handed to campo, so the alert does not stop the field from being passed on.
const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");
// Plays two parts in GerarProd: from layout 4.0 it replaces a blank barcode, and in every layout a
// barcode equal to it skips the GTIN check. Both uses must keep the same text, or the filler
// itself would be checked as a barcode.
const QString kSemGTIN = QStringLiteral("SEM GTIN");
const QString kHomologacaoProd = QStringLiteral("NOTA FISCAL EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
// Description passed to the occurrence alerts, for the groups nested inside an item as well as for
// the item count itself.
const QString kNumeroItem = QStringLiteral("Numero do item");
// Strictly greater than a default Currency, so an amount equal to that or below it counts as not
// filled. The optional groups in this code hang on this test, which means a negative amount alone
// never opens one.
bool set(Currency c) { return c > Currency(); }
}

// Walks the items by position and hands that position, not the item, to the helpers, which look
// the item up again in NFe. The order of the calls is the order of the elements in the XML, and
// the NF-e schema fixes that order. The occurrence checks come after the loop and only raise
// alerts: they neither drop items nor stop the writing.
void TNFeW::GerarDet()
{
    TDetCollection &l = NFe->Det;
    for (int i = 0; i < l.Count(); ++i) {
        TDetCollectionItem &d = l.Items(i);
        // The attribute travels inside the group name, while the closing call uses the bare name.
        // The number comes from Prod.nItem and not from the loop position, so an item at position
        // 0 with nItem 3 opens det nItem="3", and gaps or repeats in the numbering are written as
        // they stand.
        grupo(QStringLiteral("det nItem=\"") + QString::number(d.Prod.nItem) + QLatin1Char('"'), QStringLiteral("H01"));
        GerarProd(i);
        GerarImposto(i);
        // The returned-goods tax group depends on the percentage alone: with pDevol at zero
        // nothing is written, whatever else that group holds. It belongs between imposto and
        // infAdProd.
        if (set(d.pDevol))
            GerarImpostoDevol(i);
        campo(tcStr, QStringLiteral("V01"), QStringLiteral("infAdProd"), 1, 500, 0, d.infAdProd,
              QStringLiteral("Informações adicionais do Produto"));
        grupo(QStringLiteral("/det"));
    }
    // With 991 items the loop above has already written them all; this adds a single alert for the
    // whole note, not one for each extra item.
    if (l.Count() > 990)
        alertaOcorrencias(QStringLiteral("H02"), QStringLiteral("nItem"), kNumeroItem, 990);
    // A note has at least one item; none is what a cut or damaged source leaves.
    if (l.Count() == 0)
        alerta(QStringLiteral("H01"), QStringLiteral("det"), QStringLiteral("Detalhamento de Produtos e Serviços"),
               QStringLiteral("Número de ocorrências menor que o mínimo permitido - Mínimo 1"));
}

// Writes one item's prod group from top to bottom in schema order, so moving a call moves an
// element. The reference to the product is deliberately not const: blank barcodes are filled in on
// the note itself, and code that reads the note afterwards sees the filled value.
void TNFeW::GerarProd(int i)
{
    TNFe &n = *NFe;
    TProd &p = n.Det.Items(i).Prod;
    const double v = n.infNFe.Versao();
    // The version is a double, so the 1e-9 slack keeps a value that lands a hair under 2.0 or 4.0
    // in its proper layout. Version 3.1, for example, sets v200 but not v400.
    const bool v200 = v >= 2.0 - 1e-9, v400 = v >= 4.0 - 1e-9;
    grupo(QStringLiteral("prod"), QStringLiteral("I01"));
    campo(tcStr, QStringLiteral("I02"), QStringLiteral("cProd"), 1, 60, 1, p.cProd, QStringLiteral("Código do produto ou serviço"));
    // Has to run before the field is written, because layout 4.0 expects a literal where there is
    // no barcode. Below 4.0 a blank code stays as it is, which the minimum length of 0 allows for.
    if (v400 && p.cEAN.trimmed().isEmpty())
        p.cEAN = kSemGTIN;
    campo(tcStr, QStringLiteral("I03"), QStringLiteral("cEAN"), 0, 14, 1, p.cEAN, QStringLiteral("Código de Barra do Item"));
    // Neither an empty code nor the filler is a barcode, so both skip the check. MensagemGTIN
    // supplies the alert text directly, and no test of its result is made here.
    if (!p.cEAN.isEmpty() && p.cEAN != kSemGTIN)
        alerta(QStringLiteral("I03"), QStringLiteral("cEAN"), QStringLiteral("Código de Barra do Item"), MensagemGTIN(p.cEAN));
    // Applies to model 65 in the homologation environment, and only to the item numbered 1; the
    // number counts, not the position in the list. The replacement goes to the output alone, so
    // p.xProd keeps its real description, unlike the barcodes above.
    const bool homologacao65 = n.Ide.modelo == 65 && n.Ide.tpAmb == taHomologacao && p.nItem == 1;
    campo(tcStr, QStringLiteral("I04"), QStringLiteral("xProd"), 1, 120, 1, homologacao65 ? kHomologacaoProd : p.xProd,
          QStringLiteral("Descrição do Produto ou Serviço"));
    // The sixth argument says whether the field must appear: NCM is compulsory from layout 2.0 and
    // optional before it.
    campo(tcStr, QStringLiteral("I05"), QStringLiteral("NCM"), 2, 8, v200 ? 1 : 0, p.NCM, QStringLiteral("Código NCM"));
    GerarNVE(i);
    // Punctuation is stripped first because the field takes exactly 7 characters: 01.001.00 has
    // nine, and becomes 0100100.
    const QString cest = SomenteDigitos(p.CEST);
    const QString descCEST = QStringLiteral("Código Identificador da Substitução Tributária");
    // CEST has a different field id on each side of 4.0. Before it, the field is simply optional.
    // From 4.0 a filled CEST also brings indEscala and CNPJFab, and with an empty one those two
    // are not written even if they hold data. cBenef stands outside that test and does not depend
    // on CEST.
    if (!v400) {
        campo(tcStr, QStringLiteral("I05w"), QStringLiteral("CEST"), 7, 7, 0, cest, descCEST);
    } else {
        if (!cest.isEmpty()) {
            campo(tcStr, QStringLiteral("I05c"), QStringLiteral("CEST"), 7, 7, 1, cest, descCEST);
            campo(tcStr, QStringLiteral("I05d"), QStringLiteral("indEscala"), 1, 1, 0, IndEscalaToStr(p.indEscala),
                  QStringLiteral("Indicador de Escala de Produção"));
            campo(tcStr, QStringLiteral("I05e"), QStringLiteral("CNPJFab"), 14, 14, 0, p.CNPJFab,
                  QStringLiteral("CNPJ do Fabricante da Mercadoria"));
        }
        campo(tcStr, QStringLiteral("I05f"), QStringLiteral("cBenef"), 8, 10, 0, p.cBenef,
              QStringLiteral("Código de Benefício Fiscal na UF aplicado ao item"));
    }
    campo(tcStr, QStringLiteral("I06"), QStringLiteral("EXTIPI"), 2, 3, 0, p.EXTIPI, QStringLiteral("EX_TIPI"));
    // Reduced to digits to meet the fixed length of 4, so 5.102 is written as 5102.
    campo(tcEsp, QStringLiteral("I08"), QStringLiteral("CFOP"), 4, 4, 1, SomenteDigitos(p.CFOP), QStringLiteral("CFOP"));
    campo(tcStr, QStringLiteral("I09"), QStringLiteral("uCom"), 1, 6, 1, p.uCom, QStringLiteral("Unidade Comercial"));
    campo(tcDe4, QStringLiteral("I10"), QStringLiteral("qCom"), 0, 15, 1, p.qCom, QStringLiteral("Quantidade Comercial"));
    // Unit prices go from four decimals to ten at layout 2.0, while quantities keep four in every
    // layout. The taxable unit price further down follows the same switch, and the two should
    // change together.
    campo(v200 ? tcDe10 : tcDe4, QStringLiteral("I10a"), QStringLiteral("vUnCom"), 0, 21, 1, p.vUnCom,
          QStringLiteral("Valor Unitário de Comercialização"));
    campo(tcDe2, QStringLiteral("I11"), QStringLiteral("vProd"), 0, 15, 1, p.vProd,
          QStringLiteral("Valor Total Bruto dos Produtos ou Serviços"));
    // The taxable barcode is filled separately from cEAN: a product with a valid cEAN and a blank
    // cEANTrib still gets the filler here, and it is stored on the note too.
    if (v400 && p.cEANTrib.trimmed().isEmpty())
        p.cEANTrib = kSemGTIN;
    campo(tcStr, QStringLiteral("I12"), QStringLiteral("cEANTrib"), 0, 14, 1, p.cEANTrib,
          QStringLiteral("Código de Barra do Item Tributação"));
    if (!p.cEANTrib.isEmpty() && p.cEANTrib != kSemGTIN)
        alerta(QStringLiteral("I12"), QStringLiteral("cEANTrib"), QStringLiteral("Código de Barra do Item Tributação"),
               MensagemGTIN(p.cEANTrib));
    campo(tcStr, QStringLiteral("I13"), QStringLiteral("uTrib"), 1, 6, 1, p.uTrib, QStringLiteral("Unidade Tributável"));
    campo(tcDe4, QStringLiteral("I14"), QStringLiteral("qTrib"), 0, 15, 1, p.qTrib, QStringLiteral("Quantidade Tributável"));
    campo(v200 ? tcDe10 : tcDe4, QStringLiteral("I14a"), QStringLiteral("vUnTrib"), 0, 21, 1, p.vUnTrib,
          QStringLiteral("Valor unitário de Tributação"));
    campo(tcDe2, QStringLiteral("I15"), QStringLiteral("vFrete"), 0, 15, 0, p.vFrete, QStringLiteral("Valor Total do Frete"));
    campo(tcDe2, QStringLiteral("I16"), QStringLiteral("vSeg"), 0, 15, 0, p.vSeg, QStringLiteral("Valor Total do Seguro"));
    campo(tcDe2, QStringLiteral("I17"), QStringLiteral("vDesc"), 0, 15, 0, p.vDesc, QStringLiteral("Valor do desconto"));
    campo(tcDe2, QStringLiteral("I17a"), QStringLiteral("vOutro"), 0, 15, 0, p.vOutro, QStringLiteral("Outras Despesas Acessórias"));
    // The tag is written only from layout 2.0; once there it is compulsory.
    if (v200)
        campo(tcStr, QStringLiteral("I17b"), QStringLiteral("indTot"), 1, 1, 1, IndicadorTotalToStr(p.IndTot),
              QStringLiteral("Indicador de soma no total da NFe"));
    GerarDI(i);
    GerarDetExport(i);
    campo(tcStr, QStringLiteral("I30"), QStringLiteral("xPed"), 1, 15, 0, p.xPed, QStringLiteral("Pedido"));
    campo(tcStr, QStringLiteral("I31"), QStringLiteral("nItemPed"), 1, 6, 0, SomenteDigitos(p.nItemPed),
          QStringLiteral("Item do Pedido de Compra da DI – adição"));
    campo(tcStr, QStringLiteral("I70"), QStringLiteral("nFCI"), 36, 36, 0, p.nFCI, QStringLiteral("Número de Controle da FCI"));
    // From 4.0 the lot data of a product has its own rastro group; in earlier layouts GerarMed
    // writes lot, quantity and dates inside med. The test is made here because GerarRastro does
    // not look at the version.
    if (v400)
        GerarRastro(i);
    // These four calls need no condition here. Each helper decides from its own data: a filled
    // chassi, entries in the med or arma lists, or a positive cProdANP. For an ordinary product
    // they write nothing.
    GerarVeicProd(i);
    GerarMed(i);
    GerarArma(i);
    GerarComb(i);
    campo(tcStr, QStringLiteral("L109"), QStringLiteral("nRECOPI"), 20, 20, 0, p.nRECOPI, QStringLiteral("Número do RECOPI"));
    // The field is optional, so a blank number must not raise an alert; only a filled one goes to
    // the validator.
    if (!p.nRECOPI.trimmed().isEmpty() && !ValidarNumeroRECOPI(p.nRECOPI))
        alerta(QStringLiteral("L109"), QStringLiteral("nRECOPI"), QStringLiteral("Número do RECOPI"), kConteudoInvalido);
    grupo(QStringLiteral("/prod"));
}

// NVE is a repeated plain field with no group around it, so the loop writes one element per entry.
// Every entry goes to the validator, an empty one included, because an entry in the list is taken
// as meant to hold a code.
void TNFeW::GerarNVE(int i)
{
    const TNVECollection &l = NFe->Det.Items(i).Prod.NVE;
    const QString desc = QStringLiteral("Nomenclatura de Valor Aduaneiro e Estatística");
    for (const TNVECollectionItem &e : l) {
        campo(tcStr, QStringLiteral("I05a"), QStringLiteral("NVE"), 6, 6, 0, e.NVE, desc);
        if (!ValidarCodigoNVE(e.NVE))
            alerta(QStringLiteral("I05a"), QStringLiteral("NVE"), desc, kConteudoInvalido);
    }
    // The limit is per product. A ninth code is still written, and the alert is raised once.
    if (l.Count() > 8)
        alertaOcorrencias(QStringLiteral("I05a"), QStringLiteral("NVE"), kNumeroItem, 8);
}

// Writes one DI group per import document of the item. The loop runs on an index because GerarAdi
// needs both positions, item and document, to find the additions that belong inside the group
// still open.
void TNFeW::GerarDI(int i)
{
    const TDICollection &l = NFe->Det.Items(i).Prod.DI;
    const bool v300 = NFe->infNFe.Versao() >= 3.0 - 1e-9;
    for (int j = 0; j < l.Count(); ++j) {
        const TDICollectionItem &d = l.Items(j);
        grupo(QStringLiteral("DI"), QStringLiteral("I18"));
        const QString descNDI = QStringLiteral("Numero do Documento de Importação DI/DSI/DA");
        campo(tcStr, QStringLiteral("I19"), QStringLiteral("nDI"), 1, 12, 1, d.nDi, descNDI);
        // Two number formats are accepted, so the alert is raised only when both validators refuse
        // the value. Joining them with "or" instead would reject a number that is good in just one
        // format.
        if (!ValidarNumeroDIComDigito(d.nDi) && !ValidarNumeroDIAno(d.nDi))
            alerta(QStringLiteral("I19"), QStringLiteral("nDI"), descNDI, kConteudoInvalido);
        campo(tcDat, QStringLiteral("I20"), QStringLiteral("dDI"), 10, 10, 1, d.dDi, QStringLiteral("Data de registro da DI/DSI/DA"));
        campo(tcStr, QStringLiteral("I21"), QStringLiteral("xLocDesemb"), 1, 60, 1, d.xLocDesemb,
              QStringLiteral("Local de Desembaraço"));
        const QString descUF = QStringLiteral("Sigla da UF onde ocorreu o Desembaraço Aduaneiro");
        campo(tcStr, QStringLiteral("I22"), QStringLiteral("UFDesemb"), 2, 2, 1, d.UFDesemb, descUF);
        if (!ValidarSiglaUF(d.UFDesemb))
            alerta(QStringLiteral("I22"), QStringLiteral("UFDesemb"), descUF, kConteudoInvalido);
        campo(tcDat, QStringLiteral("I23"), QStringLiteral("dDesemb"), 10, 10, 1, d.dDesemb,
              QStringLiteral("Data do Desembaraço Aduaneiro"));
        // The transport and intermediation fields exist from layout 3.0 on, so 3.1 writes them and
        // 2.0 goes straight on to cExportador.
        if (v300) {
            campo(tcStr, QStringLiteral("I23a"), QStringLiteral("tpViaTransp"), 1, 2, 1, TipoViaTranspToStr(d.tpViaTransp),
                  QStringLiteral("Via de Transporte Internacional"));
            // Sea transport makes the AFRMM amount compulsory, so it is then asked for even when
            // it is zero. With any other route it is optional.
            campo(tcDe2, QStringLiteral("I23b"), QStringLiteral("vAFRMM"), 0, 15, d.tpViaTransp == tvMaritima ? 1 : 0, d.vAFRMM,
                  QStringLiteral("Valor da AFRMM"));
            campo(tcStr, QStringLiteral("I23c"), QStringLiteral("tpIntermedio"), 1, 1, 1, TipoIntermedioToStr(d.tpIntermedio),
                  QStringLiteral("Forma de Importação"));
            campo(tcStr, QStringLiteral("I23d"), QStringLiteral("CNPJ"), 14, 14, 0, d.CNPJ, QStringLiteral("CNPJ(MF)"));
            campo(tcStr, QStringLiteral("I23e"), QStringLiteral("UFTerceiro"), 2, 2, 0, d.UFTerceiro, QStringLiteral("Sigla da UF"));
            // Unlike UFDesemb, which is compulsory and always checked, this state is optional, so
            // an empty one is passed over without an alert.
            if (!d.UFTerceiro.isEmpty() && !ValidarSiglaUF(d.UFTerceiro))
                alerta(QStringLiteral("I23e"), QStringLiteral("UFTerceiro"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
        }
        campo(tcStr, QStringLiteral("I24"), QStringLiteral("cExportador"), 1, 60, 1, d.cExportador,
              QStringLiteral("Código do exportador"));
        // Must stay between the opening and closing of DI: the additions are children of this
        // document, and a call after the close would place them outside it.
        GerarAdi(i, j);
        grupo(QStringLiteral("/DI"));
    }
    if (l.Count() > 100)
        alertaOcorrencias(QStringLiteral("I18"), QStringLiteral("DI"), kNumeroItem, 100);
}

// Writes the additions of document j of item i. Since it runs once per document, its limit of 100
// counts the additions of a single DI, not those of the whole item.
void TNFeW::GerarAdi(int i, int j)
{
    const TAdiCollection &l = NFe->Det.Items(i).Prod.DI.Items(j).adi;
    for (const TAdiCollectionItem &a : l) {
        grupo(QStringLiteral("adi"), QStringLiteral("I25"));
        campo(tcInt, QStringLiteral("I26"), QStringLiteral("nAdicao"), 1, 3, 1, a.nAdicao, QStringLiteral("Numero da Adição"));
        campo(tcInt, QStringLiteral("I27"), QStringLiteral("nSeqAdic"), 1, 3, 1, a.nSeqAdi,
              QStringLiteral("Numero seqüencial do item dentro da adição"));
        campo(tcStr, QStringLiteral("I28"), QStringLiteral("cFabricante"), 1, 60, 1, a.cFabricante, QStringLiteral("Fabricante"));
        campo(tcDe2, QStringLiteral("I29"), QStringLiteral("vDescDI"), 0, 15, 0, a.vDescDI,
              QStringLiteral("Valor do desconto do item da DI – adição"));
        campo(tcStr, QStringLiteral("I29a"), QStringLiteral("nDraw"), 9, 11, 0, a.nDraw, QStringLiteral("Número do Drawback"));
        // The drawback number is optional, so blank text skips the validator. GerarDetExport
        // applies the same rule to its own nDraw.
        if (!a.nDraw.trimmed().isEmpty() && !ValidarNumeroDrawback(a.nDraw))
            alerta(QStringLiteral("I29a"), QStringLiteral("nDraw"), QStringLiteral("Número do Drawback"), kConteudoInvalido);
        grupo(QStringLiteral("/adi"));
    }
    if (l.Count() > 100)
        alertaOcorrencias(QStringLiteral("I25"), QStringLiteral("adi"), kNumeroItem, 100);
}

// Writes one detExport group per entry. Each has an optional drawback number and, for indirect
// exports, a nested exportInd group. An entry with neither still produces its outer group.
void TNFeW::GerarDetExport(int i)
{
    const TdetExportCollection &l = NFe->Det.Items(i).Prod.detExport;
    for (const TdetExportCollectionItem &e : l) {
        grupo(QStringLiteral("detExport"), QStringLiteral("I50"));
        campo(tcStr, QStringLiteral("I51"), QStringLiteral("nDraw"), 9, 11, 0, e.nDraw, QStringLiteral("Número do Drawback"));
        if (!e.nDraw.trimmed().isEmpty() && !ValidarNumeroDrawback(e.nDraw))
            alerta(QStringLiteral("I51"), QStringLiteral("nDraw"), QStringLiteral("Número do Drawback"), kConteudoInvalido);
        // Either value opens the group, and from then on both are compulsory and both are
        // validated. An entry with only chNFe filled therefore sends an empty nRE to its validator
        // as well. A quantity in qExport does not open the group by itself.
        if (!e.nRE.isEmpty() || !e.chNFe.isEmpty()) {
            grupo(QStringLiteral("exportInd"), QStringLiteral("I52"));
            const QString descRE = QStringLiteral("Número do Registro de Exportação");
            campo(tcStr, QStringLiteral("I53"), QStringLiteral("nRE"), 0, 12, 1, e.nRE, descRE);
            if (!ValidarNumeroRE(e.nRE))
                alerta(QStringLiteral("I53"), QStringLiteral("nRE"), descRE, kConteudoInvalido);
            // The digits are taken once and used for both the field and the check, so the two see
            // the same text. A key typed as eleven blocks of four digits with spaces comes down to
            // the 44 characters required.
            const QString chave = SomenteDigitos(e.chNFe);
            const QString descCh = QStringLiteral("Chave de acesso das NF-e referenciadas");
            campo(tcEsp, QStringLiteral("I54"), QStringLiteral("chNFe"), 44, 44, 1, chave, descCh);
            if (!ValidarChaveAcesso(chave))
                alerta(QStringLiteral("I54"), QStringLiteral("chNFe"), descCh, kConteudoInvalido);
            campo(tcDe4, QStringLiteral("I55"), QStringLiteral("qExport"), 0, 15, 1, e.qExport, QStringLiteral("Qtde Exportada"));
            grupo(QStringLiteral("/exportInd"));
        }
        grupo(QStringLiteral("/detExport"));
    }
    if (l.Count() > 500)
        alertaOcorrencias(QStringLiteral("I50"), QStringLiteral("detExport"), kNumeroItem, 500);
}

// Writes the batches of a product, one group each, with only cAgreg optional. GerarProd calls it
// from layout 4.0 on, and there is no version test in here, so another caller would have to make
// that test itself.
void TNFeW::GerarRastro(int i)
{
    const TRastroCollection &l = NFe->Det.Items(i).Prod.rastro;
    for (const TRastroCollectionItem &r : l) {
        grupo(QStringLiteral("rastro"), QStringLiteral("I80"));
        campo(tcStr, QStringLiteral("I81"), QStringLiteral("nLote"), 1, 20, 1, r.nLote, QStringLiteral("Número do Lote do medicamento"));
        campo(tcDe3, QStringLiteral("I82"), QStringLiteral("qLote"), 0, 11, 1, r.qLote,
              QStringLiteral("Quantidade de produto no Lote do medicamento"));
        campo(tcDat, QStringLiteral("I83"), QStringLiteral("dFab"), 10, 10, 1, r.dFab, QStringLiteral("Data de fabricação"));
        campo(tcDat, QStringLiteral("I84"), QStringLiteral("dVal"), 10, 10, 1, r.dVal, QStringLiteral("Data de validade"));
        campo(tcStr, QStringLiteral("I85"), QStringLiteral("cAgreg"), 1, 20, 0, r.cAgreg, QStringLiteral("Código de Agregação"));
        grupo(QStringLiteral("/rastro"));
    }
    if (l.Count() > 500)
        alertaOcorrencias(QStringLiteral("I80"), QStringLiteral("rastro"), kNumeroItem, 500);
}

void TNFeW::GerarVeicProd(int i)
{
    const TveicProd &v = NFe->Det.Items(i).Prod.veicProd;
    // The chassis number is the sole sign that the product is a vehicle; with it blank, the other
    // vehicle data is ignored. The return comes before the group is opened, since leaving later
    // would skip the closing call. The other optional groups here follow the same pattern.
    if (v.chassi.trimmed().isEmpty())
        return;
    const bool v200 = NFe->infNFe.Versao() >= 2.0 - 1e-9;
    grupo(QStringLiteral("veicProd"), QStringLiteral("J01"));
    campo(tcStr, QStringLiteral("J02"), QStringLiteral("tpOp"), 1, 1, 1, TipoOperacaoToStr(v.tpOP), QStringLiteral("Tipo da operação"));
    campo(tcStr, QStringLiteral("J03"), QStringLiteral("chassi"), 17, 17, 1, v.chassi, QStringLiteral("Número do chassi"));
    campo(tcStr, QStringLiteral("J04"), QStringLiteral("cCor"), 4, 4, 1, v.cCor, QStringLiteral("Cor do Veículo"));
    campo(tcStr, QStringLiteral("J05"), QStringLiteral("xCor"), 1, 40, 1, v.xCor, QStringLiteral("Descrição da Cor"));
    campo(tcStr, QStringLiteral("J06"), QStringLiteral("pot"), 1, 4, 1, v.pot, QStringLiteral("Potência Motor"));
    // The same Cilin value changes tag and length rule with the layout. A value of 600 fits the 1
    // to 4 characters allowed from 2.0, while the older tag takes exactly four, as in 0600.
    if (v200)
        campo(tcStr, QStringLiteral("J07"), QStringLiteral("cilin"), 1, 4, 1, v.Cilin, QStringLiteral("Cilindradas"));
    else
        campo(tcStr, QStringLiteral("J07"), QStringLiteral("CM3"), 4, 4, 1, v.Cilin, QStringLiteral("Cilindradas"));
    campo(tcStr, QStringLiteral("J08"), QStringLiteral("pesoL"), 0, 9, 1, v.pesoL, QStringLiteral("Peso Líquido (em kg)"));
    campo(tcStr, QStringLiteral("J09"), QStringLiteral("pesoB"), 0, 9, 1, v.pesoB, QStringLiteral("Peso Bruto (em kg)"));
    campo(tcStr, QStringLiteral("J10"), QStringLiteral("nSerie"), 0, 9, 1, v.nSerie, QStringLiteral("Número de série"));
    campo(tcStr, QStringLiteral("J11"), QStringLiteral("tpComb"), 2, 2, 1, v.tpComb, QStringLiteral("Tipo de combustível"));
    campo(tcStr, QStringLiteral("J12"), QStringLiteral("nMotor"), 0, 21, 1, v.nMotor, QStringLiteral("Número de Motor"));
    // Same pattern as the engine size: one stored value, CMT, with a fixed length of 9 under the
    // old tag and 1 to 9 under the new one.
    if (v200)
        campo(tcStr, QStringLiteral("J13"), QStringLiteral("CMT"), 1, 9, 1, v.CMT, QStringLiteral("Capacidade Máxima de Tração"));
    else
        campo(tcStr, QStringLiteral("J13"), QStringLiteral("CMKG"), 9, 9, 1, v.CMT, QStringLiteral("Capacidade Máxima de Tração"));
    campo(tcStr, QStringLiteral("J14"), QStringLiteral("dist"), 0, 4, 1, v.dist, QStringLiteral("Distância entre os eixos"));
    campo(tcInt, QStringLiteral("J16"), QStringLiteral("anoMod"), 0, 4, 1, v.anoMod, QStringLiteral("Ano do Modelo de Fabricação"));
    campo(tcInt, QStringLiteral("J17"), QStringLiteral("anoFab"), 0, 4, 1, v.anoFab, QStringLiteral("Ano de Fabricação"));
    campo(tcStr, QStringLiteral("J18"), QStringLiteral("tpPint"), 0, 1, 1, v.tpPint, QStringLiteral("Tipo de Pintura"));
    campo(tcInt, QStringLiteral("J19"), QStringLiteral("tpVeic"), 0, 2, 1, v.tpVeic, QStringLiteral("Tipo de Veículo"));
    campo(tcInt, QStringLiteral("J20"), QStringLiteral("espVeic"), 0, 1, 1, v.espVeic, QStringLiteral("Espécie de veículo"));
    campo(tcStr, QStringLiteral("J21"), QStringLiteral("VIN"), 0, 1, 1, v.VIN, QStringLiteral("Condição do VIN"));
    campo(tcStr, QStringLiteral("J22"), QStringLiteral("condVeic"), 0, 1, 1, CondicaoVeiculoToStr(v.condVeic),
          QStringLiteral("Condições do Veículo"));
    campo(tcStr, QStringLiteral("J23"), QStringLiteral("cMod"), 0, 6, 1, v.cMod, QStringLiteral("Modelo do Veículo"));
    // These three fields are written from layout 2.0 only and close the group, so they have to
    // stay last.
    if (v200) {
        campo(tcStr, QStringLiteral("J24"), QStringLiteral("cCorDENATRAN"), 0, 2, 1, v.cCorDENATRAN,
              QStringLiteral("Código da Cor DENATRAN"));
        campo(tcInt, QStringLiteral("J25"), QStringLiteral("lota"), 1, 3, 1, v.lota, QStringLiteral("Indicador de lotação"));
        campo(tcInt, QStringLiteral("J26"), QStringLiteral("tpRest"), 1, 1, 1, v.tpRest, QStringLiteral("Restrição"));
    }
    grupo(QStringLiteral("/veicProd"));
}

// The content of med depends on the layout. Before 4.0 each entry is a batch, with its lot,
// quantity and dates; from 4.0 it carries the ANVISA code, and the batches are written by
// GerarRastro. The maximum consumer price is common to both.
void TNFeW::GerarMed(int i)
{
    const TmedCollection &l = NFe->Det.Items(i).Prod.med;
    const bool v400 = NFe->infNFe.Versao() >= 4.0 - 1e-9;
    for (const TmedCollectionItem &m : l) {
        grupo(QStringLiteral("med"), QStringLiteral("K01"));
        if (v400) {
            const QString desc = QStringLiteral("Código de Produto da ANVISA");
            campo(tcStr, QStringLiteral("K01a"), QStringLiteral("cProdANVISA"), 6, 13, 1, m.cProdANVISA, desc);
            if (!CProdANVISAValido(m.cProdANVISA))
                alerta(QStringLiteral("K01a"), QStringLiteral("cProdANVISA"), desc, QStringLiteral("Valor inválido."));
            campo(tcStr, QStringLiteral("K01b"), QStringLiteral("xMotivoIsencao"), 1, 255, 0, m.xMotivoIsencao, desc);
        } else {
            campo(tcStr, QStringLiteral("K02"), QStringLiteral("nLote"), 1, 20, 1, m.nLote, QStringLiteral("Número do Lote do medicamento"));
            campo(tcDe3, QStringLiteral("K03"), QStringLiteral("qLote"), 0, 11, 1, m.qLote,
                  QStringLiteral("Quantidade de produto no Lote do medicamento"));
            campo(tcDat, QStringLiteral("K04"), QStringLiteral("dFab"), 10, 10, 1, m.dFab, QStringLiteral("Data de fabricação"));
            campo(tcDat, QStringLiteral("K05"), QStringLiteral("dVal"), 10, 10, 1, m.dVal, QStringLiteral("Data de validade"));
        }
        campo(tcDe2, QStringLiteral("K06"), QStringLiteral("vPMC"), 0, 15, 1, m.vPMC, QStringLiteral("Preço Máximo ao Consumidor"));
        grupo(QStringLiteral("/med"));
    }
    // Before 4.0 each batch was an entry, hence up to 500. From 4.0 one entry describes the
    // medicine, so a second one is still written but raises the alert.
    const int maximo = v400 ? 1 : 500;
    if (l.Count() > maximo)
        alertaOcorrencias(QStringLiteral("K01"), QStringLiteral("med"), kNumeroItem, maximo);
}

// One group per weapon, as each has its own serial and barrel numbers. The limit of 500 is counted
// per product and checked after the entries have been written.
void TNFeW::GerarArma(int i)
{
    const TarmaCollection &l = NFe->Det.Items(i).Prod.arma;
    for (const TarmaCollectionItem &a : l) {
        grupo(QStringLiteral("arma"), QStringLiteral("L01"));
        campo(tcStr, QStringLiteral("L02"), QStringLiteral("tpArma"), 1, 1, 1, TipoArmaToStr(a.tpArma),
              QStringLiteral("Indicador do tipo de arma de fogo"));
        campo(tcStr, QStringLiteral("L03"), QStringLiteral("nSerie"), 1, 15, 1, a.nSerie, QStringLiteral("Número de série"));
        campo(tcStr, QStringLiteral("L04"), QStringLiteral("nCano"), 1, 15, 1, a.nCano, QStringLiteral("Numero de série do cano"));
        campo(tcStr, QStringLiteral("L05"), QStringLiteral("descr"), 1, 256, 1, a.descr, QStringLiteral("Descrição completa"));
        grupo(QStringLiteral("/arma"));
    }
    if (l.Count() > 500)
        alertaOcorrencias(QStringLiteral("L01"), QStringLiteral("arma"), kNumeroItem, 500);
}

// Writes the fuel group when the product has a positive ANP code. The end of the group comes in
// two forms: the old one with separate ICMS groups, and the later one with the consumption state
// placed directly under comb.
void TNFeW::GerarComb(int i)
{
    const TComb &c = NFe->Det.Items(i).Prod.comb;
    if (c.cProdANP <= 0)
        return;
    const double v = NFe->infNFe.Versao();
    const bool v200 = v >= 2.0 - 1e-9, v400 = v >= 4.0 - 1e-9;
    grupo(QStringLiteral("comb"), QStringLiteral("L101"));
    campo(tcInt, QStringLiteral("L102"), QStringLiteral("cProdANP"), 9, 9, 1, c.cProdANP, QStringLiteral("Código do produto ANP"));
    if (!v400)
        campo(tcDe4, QStringLiteral("L102a"), QStringLiteral("pMixGN"), 0, 6, 0, c.pMixGN, QStringLiteral("Percentual de Gás Natural"));
    else {
        campo(tcStr, QStringLiteral("LA03"), QStringLiteral("descANP"), 2, 95, 1, c.descANP,
              QStringLiteral("Descrição do produto conforme ANP"));
        // Only this product code takes the GLP shares and the starting value. With any other code,
        // pGLP, pGNn, pGNi and vPart are not written, even if they are filled.
        if (c.cProdANP == 210203001) {
            // Exactly 100 is written with two decimals and may be left out.
            auto pct = [&](const QString &id, const QString &tag, Currency val, const QString &desc) {
                // The format changes because of the length limit: 100.0000 has eight characters
                // against the maximum of 7 passed below, whereas 100.00 has six. Any share under
                // 100 fits with its four decimals, as 99.9999 has seven.
                const bool cem = val == Currency(100);
                campo(cem ? tcDe2 : tcDe4, id, tag, 1, 7, cem ? 0 : 1, val, desc);
            };
            pct(QStringLiteral("LA03a"), QStringLiteral("pGLP"), c.pGLP,
                QStringLiteral("Percentual do GLP derivado do petróleo no produto GLP"));
            pct(QStringLiteral("LA03b"), QStringLiteral("pGNn"), c.pGNn,
                QStringLiteral("Percentual de Gás Natural Nacional – GLGNn para o produto GLP"));
            pct(QStringLiteral("LA03c"), QStringLiteral("pGNi"), c.pGNi,
                QStringLiteral("Percentual de Gás Natural Importado – GLGNi para o produto GLP"));
            campo(tcDe2, QStringLiteral("LA03d"), QStringLiteral("vPart"), 1, 15, 1, c.vPart, QStringLiteral("Valor de partida"));
        }
    }
    // The guard makes the field optional, and once inside it is passed as compulsory, so a blank
    // code writes no element at all.
    if (!c.CODIF.trimmed().isEmpty())
        campo(tcEsp, QStringLiteral("L103"), QStringLiteral("CODIF"), 0, 21, 1, c.CODIF,
              QStringLiteral("Código de autorização / registro do CODIF"));
    // This tests for zero rather than using set(), so a negative quantity is also passed on to
    // campo.
    if (!c.qTemp.isZero())
        campo(tcDe4, QStringLiteral("L104"), QStringLiteral("qTemp"), 1, 16, 1, c.qTemp,
              QStringLiteral("Quantidade de combustível faturada à temperatura ambiente."));
    // The old form needs both a layout below 2.0 and at least one positive ICMS amount. Version
    // 1.1 with only vICMS at 12.50 takes it; the same version with every amount at zero falls to
    // the other branch. The state in ICMSCons is not part of the test, so it cannot select the old
    // form alone.
    const bool caudaAntiga = !v200
                             && (set(c.ICMS.vBCICMS) || set(c.ICMS.vICMS) || set(c.ICMS.vBCICMSST) || set(c.ICMS.vICMSST)
                                 || set(c.ICMSInter.vBCICMSSTDest) || set(c.ICMSInter.vICMSSTDest)
                                 || set(c.ICMSCons.vBCICMSSTCons) || set(c.ICMSCons.vICMSSTCons));
    if (caudaAntiga) {
        GerarCIDE(i);
        GerarICMSComb(i);
        GerarICMSInter(i);
        GerarICMSCons(i);
    } else {
        // This state is the one held by comb itself, whereas the old form writes the one held by
        // ICMSCons. It is compulsory here, so it is validated without first testing for blank.
        campo(tcStr, QStringLiteral("L120"), QStringLiteral("UFCons"), 2, 2, 1, c.UFcons, QStringLiteral("Sigla da UF de consumo"));
        if (!ValidarSiglaUF(c.UFcons))
            alerta(QStringLiteral("L120"), QStringLiteral("UFcons"), QStringLiteral("Sigla da UF de consumo"), kConteudoInvalido);
        // CIDE appears in both forms but in a different place: first in the old one, after the
        // state in this one. That is why the call is repeated in each branch instead of being
        // shared. The pump readings exist only in this form.
        GerarCIDE(i);
        GerarEncerrante(i);
    }
    grupo(QStringLiteral("/comb"));
}

// One positive amount is enough to open the group, and then all three fields are passed as
// compulsory. With only vCIDE at 5.00, the base and the rate go along as zeros.
void TNFeW::GerarCIDE(int i)
{
    const TCIDE &c = NFe->Det.Items(i).Prod.comb.CIDE;
    if (!(set(c.qBCProd) || set(c.vAliqProd) || set(c.vCIDE)))
        return;
    grupo(QStringLiteral("CIDE"), QStringLiteral("L105"));
    campo(tcDe4, QStringLiteral("L106"), QStringLiteral("qBCProd"), 1, 16, 1, c.qBCProd, QStringLiteral("BC da CIDE"));
    campo(tcDe4, QStringLiteral("L107"), QStringLiteral("vAliqProd"), 1, 15, 1, c.vAliqProd, QStringLiteral("Valor da alíquota (em reais)"));
    campo(tcDe2, QStringLiteral("L108"), QStringLiteral("vCIDE"), 1, 15, 1, c.vCIDE, QStringLiteral("Valor da CIDE"));
    grupo(QStringLiteral("/CIDE"));
}

// The nozzle number decides whether there are pump readings at all. Once the group is open only
// nBomba may be left out; the readings are compulsory, so a starting value of zero is still asked
// for.
void TNFeW::GerarEncerrante(int i)
{
    const Tencerrante &e = NFe->Det.Items(i).Prod.comb.encerrante;
    if (e.nBico <= 0)
        return;
    grupo(QStringLiteral("encerrante"), QStringLiteral("LA11"));
    campo(tcInt, QStringLiteral("LA12"), QStringLiteral("nBico"), 1, 3, 1, e.nBico, QStringLiteral("Número de identificação do bico"));
    campo(tcInt, QStringLiteral("LA13"), QStringLiteral("nBomba"), 1, 3, 0, e.nBomba, QStringLiteral("Número de identificação da bomba"));
    campo(tcInt, QStringLiteral("LA14"), QStringLiteral("nTanque"), 1, 3, 1, e.nTanque,
          QStringLiteral("Número de identificação do tanque"));
    campo(tcDe3, QStringLiteral("LA15"), QStringLiteral("vEncIni"), 1, 15, 1, e.vEncIni,
          QStringLiteral("Valor do Encerrante no início do abastecimento"));
    campo(tcDe3, QStringLiteral("LA16"), QStringLiteral("vEncFin"), 1, 15, 1, e.vEncFin,
          QStringLiteral("Valor do Encerrante no final do abastecimento"));
    grupo(QStringLiteral("/encerrante"));
}

// Has no guard of its own and relies on the test in GerarComb. When only a destination or
// consumption amount selected the old form, this group is still written, with its four amounts at
// zero.
void TNFeW::GerarICMSComb(int i)
{
    const TICMSComb &c = NFe->Det.Items(i).Prod.comb.ICMS;
    grupo(QStringLiteral("ICMSComb"), QStringLiteral("L109"));
    campo(tcDe2, QStringLiteral("L110"), QStringLiteral("vBCICMS"), 1, 15, 1, c.vBCICMS, QStringLiteral("BC do ICMS"));
    campo(tcDe2, QStringLiteral("L111"), QStringLiteral("vICMS"), 1, 15, 1, c.vICMS, QStringLiteral("Valor do ICMS"));
    campo(tcDe2, QStringLiteral("L112"), QStringLiteral("vBCICMSST"), 1, 15, 1, c.vBCICMSST, QStringLiteral("BC do ICMS ST retido"));
    campo(tcDe2, QStringLiteral("L113"), QStringLiteral("vICMSST"), 1, 15, 1, c.vICMSST,
          QStringLiteral("Valor do ICMS Substituição Tributaria"));
    grupo(QStringLiteral("/ICMSComb"));
}

// Written only when a destination amount is positive, so an old-form fuel item with no interstate
// amounts has ICMSComb and no ICMSInter.
void TNFeW::GerarICMSInter(int i)
{
    const TICMSInter &c = NFe->Det.Items(i).Prod.comb.ICMSInter;
    if (!(set(c.vBCICMSSTDest) || set(c.vICMSSTDest)))
        return;
    grupo(QStringLiteral("ICMSInter"), QStringLiteral("L114"));
    campo(tcDe2, QStringLiteral("L115"), QStringLiteral("vBCICMSSTDest"), 1, 15, 1, c.vBCICMSSTDest,
          QStringLiteral("BC do ICMS ST da UF de destino"));
    campo(tcDe2, QStringLiteral("L116"), QStringLiteral("vICMSSTDest"), 1, 15, 1, c.vICMSSTDest,
          QStringLiteral("Valor do ICMS Substituição Tributaria da UF de Destino"));
    grupo(QStringLiteral("/ICMSInter"));
}

void TNFeW::GerarICMSCons(int i)
{
    const TICMSCons &c = NFe->Det.Items(i).Prod.comb.ICMSCons;
    // A filled state is enough to open this group even with both amounts at zero. In the opposite
    // case, amounts without a state, the group opens as well and the empty state goes to the
    // validator below.
    if (!(set(c.vBCICMSSTCons) || set(c.vICMSSTCons) || !c.UFcons.trimmed().isEmpty()))
        return;
    grupo(QStringLiteral("ICMSCons"), QStringLiteral("L117"));
    campo(tcDe2, QStringLiteral("L118"), QStringLiteral("vBCICMSSTCons"), 1, 15, 1, c.vBCICMSSTCons,
          QStringLiteral("Valor do ICMS ST da UF de consumo"));
    campo(tcDe2, QStringLiteral("L119"), QStringLiteral("vICMSSTCons"), 1, 15, 1, c.vICMSSTCons,
          QStringLiteral("Valor do ICMS Substituição Tributaria da UF de Consumo"));
    campo(tcStr, QStringLiteral("L120"), QStringLiteral("UFCons"), 2, 2, 1, c.UFcons, QStringLiteral("Sigla da UF de consumo"));
    if (!ValidarSiglaUF(c.UFcons))
        alerta(QStringLiteral("L120"), QStringLiteral("UFcons"), QStringLiteral("Sigla da UF de consumo"), kConteudoInvalido);
    grupo(QStringLiteral("/ICMSCons"));
}

// Decides whether the item is taxed as a service or as goods and calls the tax writers in schema
// order. ISSQN and ICMS exclude each other, and II goes only with goods; PIS and COFINS, with
// their ST variants, follow in both cases.
void TNFeW::GerarImposto(int i)
{
    const TDetCollectionItem &d = NFe->Det.Items(i);
    const TImposto &im = d.Imposto;
    const double v = NFe->infNFe.Versao();
    grupo(QStringLiteral("imposto"), QStringLiteral("M01"));
    campo(tcDe2, QStringLiteral("M02"), QStringLiteral("vTotTrib"), 1, 15, 0, im.vTotTrib,
          QStringLiteral("Valor Aproximado Total de Tributos"));
    // A filled ISSQN situation marks a service in any layout. Above 3.0 a service list code is
    // enough as well: with only cListServ filled, version 3.1 takes the service branch and version
    // 3.0 the goods branch. The slack is added here, not subtracted, to keep 3.0 itself out.
    const bool servico = im.ISSQN.cSitTrib != ISSQNcSitTribVazio || (v > 3.0 + 1e-9 && !im.ISSQN.cListServ.isEmpty());
    if (servico) {
        // This limit includes 3.0, unlike the one above. From there on a service item may also
        // carry IPI, which goes before ISSQN; in older layouts it is not written for services.
        if (v >= 3.0 - 1e-9)
            GerarIPI(i);
        GerarISSQN(i);
    } else {
        GerarICMS(i);
        GerarIPI(i);
        GerarII(i);
    }
    GerarPIS(i);
    GerarPISST(i);
    GerarCOFINS(i);
    GerarCOFINSST(i);
    // The interstate share percentage alone decides on this group: at zero, the other values of
    // ICMSUFDest are not written. It comes last inside imposto.
    if (set(im.ICMSUFDest.pICMSInterPart))
        GerarICMSUFDest(i);
    grupo(QStringLiteral("/imposto"));
}

} // namespace fis
