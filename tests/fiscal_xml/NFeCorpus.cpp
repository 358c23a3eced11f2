/*
 * Builds the sample invoices that tests run on: one list for layout 4.00 and one for layouts 2.00,
 * 3.00 and 3.10. Each list entry holds a name and a function that fills a note handed to it, so
 * nothing is filled until a caller runs that function. A filler starts from preencherNotaBase,
 * adds items with simple proportional taxes, rebuilds the tax groups under test, then calls
 * totalizar. The order matters: payments, invoices and instalments copy the total, so they come
 * after totalizar, which itself must see the final items. The two lists are built once and shared
 * by const reference.
 */
#include "NFeCorpus.h"
#include "NFeTestSupport.h"

using namespace fis;

namespace nfeteste {

namespace {
// Amounts are parsed from decimal text, so a rate such as 0.0065 never passes through a double on
// its way to Currency.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }
// Midnight is fixed in UTC, so the date does not shift with the time zone of the machine running
// the tests.
QDateTime dia(int a, int m, int d) { return QDateTime(QDate(a, m, d), QTime(0, 0), Qt::UTC); }

// Keeps every total equal to the sum of the items so that the notes look as they would in use.
void totalizar(TNFe &n)
{
    // A reference, not a copy: the sums below land directly in the note.
    TICMSTot &t = n.Total.ICMSTot;
    // Starting from an empty group makes a second call give the same result instead of adding the
    // items twice, and drops any totals the note had before.
    t = TICMSTot();
    for (const TDetCollectionItem &d : n.Det) {
        t.vProd += d.Prod.vProd;
        t.vBC += d.Imposto.ICMS.vBC;
        t.vICMS += d.Imposto.ICMS.vICMS;
        t.vBCST += d.Imposto.ICMS.vBCST;
        t.vST += d.Imposto.ICMS.vICMSST;
        t.vFCP += d.Imposto.ICMS.vFCP;
        t.vIPI += d.Imposto.IPI.vIPI;
        t.vII += d.Imposto.II.vII;
        t.vPIS += d.Imposto.PIS.vPIS;
        t.vCOFINS += d.Imposto.COFINS.vCOFINS;
        t.vTotTrib += d.Imposto.vTotTrib;
        t.vICMSUFDest += d.Imposto.ICMSUFDest.vICMSUFDest;
        t.vFCPUFDest += d.Imposto.ICMSUFDest.vFCPUFDest;
        t.vIPIDevol += d.vIPIDevol;
    }
    // Has to follow the loop, since it reads the finished sums. Goods of 1200, IPI of 100 and II
    // of 140 with no ST would give 1440.
    t.vNF = t.vProd + t.vST + t.vIPI + t.vII;
}

// The text and the address are literals, so they stay the same whatever number, date or value the
// note has. A test that compares them with the note's own key has to set them itself.
void qrCode(TNFe &n)
{
    n.infNFeSupl.qrCode = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica/Paginas/"
                                         "ConsultaQRCode.aspx?p=35240311222333000181650010000012341102030400|2|1|1|"
                                         "0123456789ABCDEF0123456789ABCDEF01234567");
    n.infNFeSupl.urlChave = QStringLiteral("https://www.homologacao.nfce.fazenda.sp.gov.br/consulta");
}

// Adds an item through novoItem and prices it from one decimal text, which also becomes the base
// of ICMS (18%), PIS (0.65%) and COFINS (3%). For "8.49" the taxes are 1.5282, 0.0552 and 0.2547,
// rounded to 1.53, 0.06 and 0.25. The returned reference points into the note, so callers adjust
// the item in place, and they must do so before totalizar.
TDetCollectionItem &item(TNFe &n, const QString &descricao, const char *valor)
{
    TDetCollectionItem &d = novoItem(n, descricao);
    // Unit prices are doubles while amounts are Currency; parsing the same text for both keeps the
    // two in step.
    d.Prod.vUnCom = Currency::parse(QString::fromLatin1(valor)).toDouble();
    d.Prod.vUnTrib = d.Prod.vUnCom;
    d.Prod.vProd = C(valor);
    d.Imposto.ICMS.vBC = C(valor);
    d.Imposto.ICMS.vICMS = (C(valor) * C("0.18")).roundedHalfEven(2);
    d.Imposto.PIS.vBC = C(valor);
    d.Imposto.PIS.vPIS = (C(valor) * C("0.0065")).roundedHalfEven(2);
    d.Imposto.COFINS.vBC = C(valor);
    d.Imposto.COFINS.vCOFINS = (C(valor) * C("0.03")).roundedHalfEven(2);
    return d;
}

// Replaces the item's ICMS group with one shaped for the given CST. The base is taken from the vBC
// that item() wrote, so this must run after item() and only once per item: a CST without its own
// ICMS leaves vBC at zero, and a second call would then compute everything from zero.
void icms(TDetCollectionItem &d, TfisCSTIcms cst)
{
    TICMS &c = d.Imposto.ICMS;
    // Saved before the reset on the next line, which wipes vBC along with the rest of the group.
    const Currency base = c.vBC;
    c = TICMS();
    c.CST = cst;
    c.orig = oeNacional;
    c.modBC = dbiNenhum;   // only the groups with their own ICMS write modBC
    // The item's own ICMS: the full base at 18%, so 100.00 gives 18.00. It captures by reference
    // and writes straight into the group.
    auto proprio = [&] {
        c.modBC = dbiValorOperacao;
        c.vBC = base;
        c.pICMS = C("18");
        c.vICMS = (base * C("0.18")).roundedHalfEven(2);
    };
    // Tax substitution with a 40% margin: a base of 100.00 gives vBCST 140.00, and 25.20 less the
    // own 18.00 leaves 7.20. The own tax is computed again from the base instead of read from
    // vICMS, because cst30 calls this without proprio and has vICMS at zero. vBCST must be set
    // before vICMSST, which reads it.
    auto st = [&] {
        c.modBCST = dbisMargemValorAgregado;
        c.pMVAST = C("40");
        c.vBCST = (base * C("1.4")).roundedHalfEven(2);
        c.pICMSST = C("18");
        c.vICMSST = (c.vBCST * C("0.18") - base * C("0.18")).roundedHalfEven(2);
    };
    switch (cst) {
    // Besides the own ICMS, this case carries the 2% FCP: 2.00 on a base of 100.00, which
    // totalizar adds to vFCP.
    case cst00: proprio(); c.pFCP = C("2"); c.vFCP = (base * C("0.02")).roundedHalfEven(2); break;
    case cst10: proprio(); st(); break;
    case cst20: proprio(); c.pRedBC = C("33.33"); c.vICMSDeson = C("1.5"); c.motDesICMS = mdiOutros; break;
    case cst30: st(); c.vICMSDeson = C("2"); c.motDesICMS = mdiSuframa; break;
    case cst40: c.vICMSDeson = C("3"); c.motDesICMS = mdiOutros; break;
    // The order counts: vICMSOp must copy the full tax before vICMS is lowered by the deferred
    // part. With a base of 100.00, vICMSOp is 18.00, vICMSDif 1.00 and vICMS ends at 17.00.
    case cst51: proprio(); c.vICMSOp = c.vICMS; c.pDif = C("33.33"); c.vICMSDif = C("1"); c.vICMS = c.vICMSOp - c.vICMSDif; break;
    // The base goes to the retained field while vBC stays at zero, so this item adds nothing to
    // the vBC, vICMS and vST totals.
    case cst60: c.vBCSTRet = base; c.pST = C("18"); c.vICMSSubstituto = C("1.1"); c.vICMSSTRet = C("2.2"); break;
    case cst70: proprio(); st(); c.pRedBC = C("10"); break;
    case cst90: proprio(); c.pRedBC = C("5"); break;
    case cstPart10: proprio(); st(); c.pBCOp = C("100"); c.UFST = QStringLiteral("RJ"); break;
    // The same base fills both the retained and the destination side; as with cst60, none of these
    // fields is summed by totalizar.
    case cstRep60: c.vBCSTRet = base; c.vICMSSTRet = C("3"); c.vBCSTDest = base; c.vICMSSTDest = C("1.2"); break;
    // A CST not listed keeps just the code, the origin and modBC, with no amounts.
    default: break;
    }
}

// The counterpart of icms for issuers under Simples Nacional, with the same precondition: vBC must
// still hold the price that item() wrote, because it is read once and then wiped by the reset.
void csosn(TDetCollectionItem &d, TfisCSOSNIcms cs)
{
    TICMS &c = d.Imposto.ICMS;
    const Currency base = c.vBC;
    c = TICMS();
    c.CSOSN = cs;
    c.CST = cstVazio;   // a Simples Nacional group carries no CST
    c.modBC = dbiNenhum;
    c.orig = oeNacional;
    // A 30% margin turns a base of 50.00 into vBCST 65.00. vICMSST is a literal here, so unlike
    // vBCST it does not move with the price.
    auto st = [&] {
        c.modBCST = dbisMargemValorAgregado;
        c.pMVAST = C("30");
        c.vBCST = (base * C("1.3")).roundedHalfEven(2);
        c.pICMSST = C("18");
        c.vICMSST = C("1.05");
    };
    switch (cs) {
    // The rounding mode shows here: 50.00 at 1.25% is 0.625, and half-even rounding gives 0.62
    // where half-up would give 0.63.
    case csosn101: c.pCredSN = C("1.25"); c.vCredICMSSN = (base * C("0.0125")).roundedHalfEven(2); break;
    case csosn201: st(); c.pCredSN = C("1.25"); c.vCredICMSSN = C("0.2"); break;
    case csosn202: st(); break;
    case csosn500: c.vBCSTRet = base; c.pST = C("18"); c.vICMSSTRet = C("1.5"); break;
    // The one case in this switch with its own ICMS, so the one that puts back modBC and vBC after
    // the reset: 50.00 at 12% gives 6.00.
    case csosn900:
        c.modBC = dbiValorOperacao;
        c.vBC = base;
        c.pICMS = C("12");
        c.vICMS = (base * C("0.12")).roundedHalfEven(2);
        c.pCredSN = C("2");
        c.vCredICMSSN = C("0.3");
        break;
    // csosn102 from the list below ends here: its group has the code and origin but no amounts.
    default: break;
    }
}

// Turns the recipient into a private consumer: an 11-digit CPF in the field that can also hold a
// CNPJ, and the matching non-contributor indicator.
void cliente(TNFe &n)
{
    n.Dest.CNPJCPF = QStringLiteral("11144477735");
    n.Dest.xNome = QStringLiteral("MARIA DA SILVA");
    n.Dest.indIEDest = inNaoContribuinte;
}

// Settles the whole note with one cash payment. Call it after totalizar, because it copies vNF as
// it stands; an earlier call would record an outdated amount. Payments already in the note are
// cleared first, so the sum paid equals the total.
void pagar(TNFe &n)
{
    n.pag.Clear();
    TpagCollectionItem *p = n.pag.New();
    p->tPag = fpDinheiro;
    p->vPag = n.Total.ICMSTot.vNF;
}

// Returns the layout 4.00 notes. The fillers capture nothing and depend only on the note passed
// in, so they can run in any order and more than once, each time on a fresh note.
std::vector<TNotaCorpus> montar400()
{
    std::vector<TNotaCorpus> v;
    v.push_back({QStringLiteral("nfce-consumidor-dinheiro-cartao"), [](TNFe &n) {
                     // The base comes first, as the lines after it change or add to what it
                     // filled. 65 is the consumer note (NFC-e) and 55 the ordinary one (NF-e).
                     preencherNotaBase(n, 65);
                     n.Ide.tpAmb = taHomologacao;
                     n.Ide.tpImp = tiNFCe;
                     item(n, QStringLiteral("FEIJAO CARIOCA 1KG"), "8.49");
                     item(n, QStringLiteral("OLEO DE SOJA 900ML"), "7.99");
                     totalizar(n);
                     n.pag.Clear();
                     TpagCollectionItem *a = n.pag.New();
                     a->indPag = ipVista;
                     a->tPag = fpDinheiro;
                     a->vPag = C("30");
                     TpagCollectionItem *b = n.pag.New();
                     b->tPag = fpCartaoCredito;
                     // Cash and card together cover the total plus the change: 30 + (vNF - 30 +
                     // 10) = vNF + 10, and vTroco hands the 10 back. The card share is positive
                     // only while vNF is above 20.
                     b->vPag = n.Total.ICMSTot.vNF - C("30") + C("10");
                     b->tpIntegra = tiPagNaoIntegrado;
                     b->CNPJ = QStringLiteral("01027058000191");
                     b->tBand = bcVisa;
                     b->cAut = QStringLiteral("123456");
                     n.pag.vTroco = C("10");
                     qrCode(n);
                 }, {}});
    v.push_back({QStringLiteral("nfce-cpf"), [](TNFe &n) {
                     preencherNotaBase(n, 65);
                     cliente(n);
                     item(n, QStringLiteral("CAFE TORRADO 500G"), "15.90");
                     totalizar(n);
                     pagar(n);
                     qrCode(n);
                 }, {}});
    v.push_back({QStringLiteral("nfe-cnpj-transporte-cobranca"), [](TNFe &n) {
                     preencherNotaBase(n, 55);
                     n.Ide.dSaiEnt = QDateTime(QDate(2024, 3, 15), QTime(14, 0), Qt::UTC);
                     item(n, QStringLiteral("ACUCAR CRISTAL 5KG"), "21.50").Prod.qCom = Currency(10);
                     totalizar(n);
                     TTransp &t = n.Transp;
                     t.modFrete = mfContaEmitente;
                     t.Transporta.CNPJCPF = QStringLiteral("11444777000161");
                     t.Transporta.xNome = QStringLiteral("TRANSPORTADORA RAPIDA LTDA");
                     t.Transporta.IE = QStringLiteral("ISENTO");
                     t.Transporta.xEnder = QStringLiteral("RODOVIA DOS BANDEIRANTES KM 20");
                     t.Transporta.xMun = QStringLiteral("JUNDIAI");
                     t.Transporta.UF = QStringLiteral("SP");
                     t.veicTransp.placa = QStringLiteral("ABC1D23");
                     t.veicTransp.UF = QStringLiteral("SP");
                     t.veicTransp.RNTC = QStringLiteral("12345678");
                     TVolCollectionItem *vol = t.Vol.New();
                     vol->qVol = 3;
                     vol->esp = QStringLiteral("CAIXA");
                     vol->marca = QStringLiteral("BOM PRECO");
                     vol->pesoL = C("45.5");
                     vol->pesoB = C("47.25");
                     vol->Lacres.New()->nLacre = QStringLiteral("LAC001");
                     n.Cobr.Fat.nFat = QStringLiteral("FAT-1234");
                     // Original and net value are equal, so the invoice carries no discount; both
                     // need the total from totalizar above.
                     n.Cobr.Fat.vOrig = n.Total.ICMSTot.vNF;
                     n.Cobr.Fat.vLiq = n.Total.ICMSTot.vNF;
                     // Two instalments numbered 001 and 002, due on 15 April and 15 May 2024. The
                     // number pattern and the month sum suit a single-digit i up to 9.
                     for (int i = 1; i <= 2; ++i) {
                         TDupCollectionItem *d = n.Cobr.Dup.New();
                         d->nDup = QStringLiteral("00%1").arg(i);
                         d->dVenc = dia(2024, 3 + i, 15);
                         // Each instalment is half the total in whole cents: 21.50 would split
                         // into 10.75 and 10.75.
                         d->vDup = (n.Total.ICMSTot.vNF / Currency(2)).roundedHalfEven(2);
                     }
                     n.pag.Clear();
                     TpagCollectionItem *p = n.pag.New();
                     p->indPag = ipPrazo;
                     p->tPag = fpBoletoBancario;
                     p->vPag = n.Total.ICMSTot.vNF;
                     n.InfAdic.infCpl = QStringLiteral("PEDIDO 998; ENTREGA EM HORARIO COMERCIAL");
                     n.InfAdic.infAdFisco = QStringLiteral("ICMS RECOLHIDO CONFORME LEGISLACAO");
                     TobsContCollectionItem *o = n.InfAdic.obsCont.New();
                     o->xCampo = QStringLiteral("Vendedor");
                     o->xTexto = QStringLiteral("JOAO");
                     n.infRespTec.CNPJ = QStringLiteral("11222333000181");
                     n.infRespTec.xContato = QStringLiteral("SUPORTE MAVO");
                     n.infRespTec.email = QStringLiteral("suporte@mavo.com.br");
                     n.infRespTec.fone = QStringLiteral("1133334444");
                     n.autXML.New()->CNPJCPF = QStringLiteral("11222333000181");
                     n.compra.xPed = QStringLiteral("PED-998");
                 }, QStringLiteral("G8063VRTNDMO886SFNK5LDUDEI24XJ22YIPO")});
    v.push_back({QStringLiteral("nfe-icms-regime-normal"), [](TNFe &n) {
                     preencherNotaBase(n, 55);
                     // Removes any items the base brought, so the note holds exactly one item per
                     // CST in the list.
                     n.Det.Clear();
                     const TfisCSTIcms csts[] = {cst00, cst10, cst20, cst30, cst40, cst51, cst60, cst70, cst90, cstPart10, cstRep60};
                     // item() runs first and leaves a base of 100.00, which icms() then picks up
                     // and redistributes.
                     for (TfisCSTIcms c : csts)
                         icms(item(n, QStringLiteral("PRODUTO CST %1").arg(CSTIcmsToStr(c)), "100.00"), c);
                     // Runs after the groups are rebuilt. Seven of them have their own ICMS, so
                     // vBC is 700.00 and vICMS 125.00 (six of 18.00 and the 17.00 of cst51); four
                     // have substitution, so vST is 28.80.
                     totalizar(n);
                     pagar(n);
                 }, {}});
    v.push_back({QStringLiteral("nfe-icms-simples-nacional"), [](TNFe &n) {
                     preencherNotaBase(n, 55);
                     // The issuer's regime has to agree with the CSOSN groups below, which take
                     // the place of the CST ones.
                     n.Emit.CRT = crtSimplesNacional;
                     n.Det.Clear();
                     for (TfisCSOSNIcms c : {csosn101, csosn102, csosn201, csosn202, csosn500, csosn900}) {
                         TDetCollectionItem &d = item(n, QStringLiteral("PRODUTO CSOSN %1").arg(CSOSNIcmsToStr(c)), "50.00");
                         csosn(d, c);
                         // item() has already written PIS and COFINS amounts; fresh groups drop
                         // them, so that codes 99 go out without values and the totals do not
                         // count them.
                         d.Imposto.PIS = TPIS();
                         d.Imposto.PIS.CST = pis99;
                         d.Imposto.COFINS = TCOFINS();
                         d.Imposto.COFINS.CST = cof99;
                     }
                     totalizar(n);
                     pagar(n);
                 }, {}});
    v.push_back({QStringLiteral("nfe-importacao-ipi-pis-cofins"), [](TNFe &n) {
                     preencherNotaBase(n, 55);
                     // An entry note for an operation abroad; the CFOP of both items, 3102, starts
                     // with the 3 used for entries from abroad.
                     n.Ide.tpNF = tnEntrada;
                     n.Ide.idDest = doExterior;
                     n.Ide.natOp = QStringLiteral("IMPORTACAO");
                     n.Det.Clear();
                     // This reference is read again after the second item is added, so it relies
                     // on the collection leaving existing items in place as it grows.
                     TDetCollectionItem &a = item(n, QStringLiteral("MAQUINA IMPORTADA"), "1000.00");
                     a.Prod.CFOP = QStringLiteral("3102");
                     a.Prod.xPed = QStringLiteral("IMP-77");
                     a.Prod.nItemPed = QStringLiteral("1");
                     TDICollectionItem *di = a.Prod.DI.New();
                     di->nDi = QStringLiteral("241234567890");
                     di->dDi = dia(2024, 3, 1);
                     di->xLocDesemb = QStringLiteral("PORTO DE SANTOS");
                     di->UFDesemb = QStringLiteral("SP");
                     di->dDesemb = dia(2024, 3, 5);
                     di->tpViaTransp = tvMaritima;
                     di->vAFRMM = C("25");
                     di->tpIntermedio = tiContaPropria;
                     di->cExportador = QStringLiteral("EXP-001");
                     TAdiCollectionItem *ad = di->adi.New();
                     ad->nAdicao = 1;
                     ad->nSeqAdi = 1;
                     ad->cFabricante = QStringLiteral("FAB-9");
                     ad->vDescDI = C("10");
                     a.Imposto.II.vBc = C("1000");
                     a.Imposto.II.vDespAdu = C("50");
                     a.Imposto.II.vII = C("140");
                     a.Imposto.II.vIOF = C("3.8");
                     a.Imposto.IPI.CST = ipi00;
                     a.Imposto.IPI.cEnq = QStringLiteral("999");
                     a.Imposto.IPI.vBC = C("1000");
                     a.Imposto.IPI.pIPI = C("10");
                     a.Imposto.IPI.vIPI = C("100");
                     a.Imposto.PIS.CST = pis03;
                     a.Imposto.PIS.vBC = Currency();   // the quantity form has no base nor rate
                     a.Imposto.PIS.pPIS = Currency();
                     // Tax by quantity: 1 unit at 2.1 gives the 2.10 below, in place of the
                     // percentage result from item().
                     a.Imposto.PIS.qBCProd = C("1");
                     a.Imposto.PIS.vAliqProd = C("2.1");
                     a.Imposto.PIS.vPIS = C("2.1");
                     a.Imposto.COFINS.CST = cof02;
                     // The base of 1000.00 from item() stays, so 9.65% gives 96.50 and replaces
                     // the 30.00 computed at 3%.
                     a.Imposto.COFINS.pCOFINS = C("9.65");
                     a.Imposto.COFINS.vCOFINS = C("96.5");
                     TDetCollectionItem &b = item(n, QStringLiteral("PECA DE REPOSICAO"), "200.00");
                     b.Prod.CFOP = QStringLiteral("3102");
                     // Gives the second item the same import declaration as the first, including
                     // its addition; it must come after a.Prod.DI is filled.
                     b.Prod.DI.Assign(a.Prod.DI);
                     b.Imposto.IPI.CST = ipi53;
                     b.Imposto.PIS = TPIS();
                     b.Imposto.PIS.CST = pis06;
                     // The reset also clears the base, so it is set again below: 200.00 at 3%
                     // gives 6.00.
                     b.Imposto.COFINS = TCOFINS();
                     b.Imposto.COFINS.CST = cof70;
                     b.Imposto.COFINS.vBC = C("200");
                     b.Imposto.COFINS.pCOFINS = C("3");
                     b.Imposto.COFINS.vCOFINS = C("6");
                     // PISST uses the percentage form (200.00 at 0.65% is 1.30) and COFINSST the
                     // quantity form (2 at 1.5 is 3.00), so both shapes are written. totalizar
                     // reads neither group.
                     b.Imposto.PISST.vBc = C("200");
                     b.Imposto.PISST.pPis = C("0.65");
                     b.Imposto.PISST.vPIS = C("1.3");
                     b.Imposto.COFINSST.qBCProd = C("2");
                     b.Imposto.COFINSST.vAliqProd = C("1.5");
                     b.Imposto.COFINSST.vCOFINS = C("3");
                     totalizar(n);
                     pagar(n);
                 }, {}});
    v.push_back({QStringLiteral("nfe-grupos-especificos"), [](TNFe &n) {
                     preencherNotaBase(n, 55);
                     // State, city code, city name and idDest change together: the recipient moves
                     // to another state, which the destination-state ICMS group further down
                     // depends on. The state registration is cleared because the recipient becomes
                     // a non-contributor.
                     n.Dest.EnderDest.UF = QStringLiteral("RJ");
                     n.Dest.EnderDest.cMun = 3304557;
                     n.Dest.EnderDest.xMun = QStringLiteral("RIO DE JANEIRO");
                     n.Dest.indIEDest = inNaoContribuinte;
                     n.Dest.IE.clear();
                     n.Ide.idDest = doInterestadual;
                     n.Det.Clear();
                     TDetCollectionItem &e = item(n, QStringLiteral("CAFE EM GRAO PARA EXPORTACAO"), "500.00");
                     e.Prod.CFOP = QStringLiteral("6501");
                     TdetExportCollectionItem *x = e.Prod.detExport.New();
                     x->nDraw = QStringLiteral("241234565");
                     x->nRE = QStringLiteral("241234567890");
                     x->chNFe = QStringLiteral("35240311222333000181550010000000011000000015");
                     x->qExport = C("10");
                     TRastroCollectionItem *r = e.Prod.rastro.New();
                     r->nLote = QStringLiteral("LOTE-A1");
                     r->qLote = C("10");
                     r->dFab = dia(2024, 1, 10);
                     r->dVal = dia(2025, 1, 10);
                     // The figures agree with each other: 500.00 at 20% less 12% is 40.00, all of
                     // it for the destination state (100%), and the 2% FCP is 10.00.
                     e.Imposto.ICMSUFDest.vBCUFDest = C("500");
                     e.Imposto.ICMSUFDest.vBCFCPUFDest = C("500");
                     e.Imposto.ICMSUFDest.pFCPUFDest = C("2");
                     e.Imposto.ICMSUFDest.pICMSUFDest = C("20");
                     e.Imposto.ICMSUFDest.pICMSInter = C("12");
                     e.Imposto.ICMSUFDest.pICMSInterPart = C("100");
                     e.Imposto.ICMSUFDest.vFCPUFDest = C("10");
                     e.Imposto.ICMSUFDest.vICMSUFDest = C("40");
                     TDetCollectionItem &m = item(n, QStringLiteral("DIPIRONA 500MG 10 COMPRIMIDOS"), "12.50");
                     m.Prod.NCM = QStringLiteral("30049099");
                     // Medicine, weapon, batch and export data are collections, so each entry is
                     // created with New(); fuel and vehicle data are plain members of the product
                     // and are filled in place.
                     TmedCollectionItem *md = m.Prod.med.New();
                     md->cProdANVISA = QStringLiteral("1234567890123");
                     md->vPMC = C("14.9");
                     TDetCollectionItem &a = item(n, QStringLiteral("PISTOLA CALIBRE 380"), "4500.00");
                     a.Prod.NCM = QStringLiteral("93020000");
                     TarmaCollectionItem *ar = a.Prod.arma.New();
                     ar->tpArma = taUsoPermitido;
                     ar->nSerie = QStringLiteral("SER123");
                     ar->nCano = QStringLiteral("CAN456");
                     ar->descr = QStringLiteral("PISTOLA SEMIAUTOMATICA CALIBRE 380");
                     TDetCollectionItem &c = item(n, QStringLiteral("GASOLINA COMUM"), "290.00");
                     c.Prod.NCM = QStringLiteral("27101259");
                     c.Prod.uCom = QStringLiteral("L");
                     c.Prod.qCom = C("50");
                     // 50 units at 5.8 make the 290.00 given to item(), so vProd needs no change.
                     c.Prod.vUnCom = 5.8;
                     TComb &k = c.Prod.comb;
                     k.cProdANP = 320102001;
                     k.descANP = QStringLiteral("GASOLINA C COMUM");
                     k.UFcons = QStringLiteral("SP");
                     k.CODIF = QStringLiteral("123456789");
                     k.qTemp = C("50");
                     k.CIDE.qBCProd = C("50");
                     k.CIDE.vAliqProd = C("0.1");
                     // 50 units at 0.1 each.
                     k.CIDE.vCIDE = C("5");
                     k.encerrante.nBico = 3;
                     k.encerrante.nBomba = 1;
                     k.encerrante.nTanque = 2;
                     k.encerrante.vEncIni = C("12000");
                     // The pump readings differ by 50, the quantity sold.
                     k.encerrante.vEncFin = C("12050");
                     TDetCollectionItem &g = item(n, QStringLiteral("GAS LIQUEFEITO DE PETROLEO P13"), "110.00");
                     g.Prod.NCM = QStringLiteral("27111910");
                     g.Prod.comb.cProdANP = 210203001;
                     g.Prod.comb.descANP = QStringLiteral("GLP");
                     // The three gas shares add up to 100%.
                     g.Prod.comb.pGLP = C("100");
                     g.Prod.comb.pGNn = C("0");
                     g.Prod.comb.pGNi = C("0");
                     g.Prod.comb.vPart = C("110");
                     g.Prod.comb.UFcons = QStringLiteral("SP");
                     TDetCollectionItem &v = item(n, QStringLiteral("AUTOMOVEL SEDAN 0KM"), "95000.00");
                     v.Prod.NCM = QStringLiteral("87032310");
                     TveicProd &vp = v.Prod.veicProd;
                     vp.tpOP = toVendaConcessionaria;
                     vp.chassi = QStringLiteral("9BWZZZ377VT004251");
                     vp.cCor = QStringLiteral("0001");
                     vp.xCor = QStringLiteral("PRATA");
                     vp.pot = QStringLiteral("110");
                     vp.Cilin = QStringLiteral("1598");
                     vp.pesoL = QStringLiteral("1200");
                     vp.pesoB = QStringLiteral("1250");
                     vp.nSerie = QStringLiteral("AB1234567");
                     vp.tpComb = QStringLiteral("16");
                     vp.nMotor = QStringLiteral("MOT123456");
                     vp.CMT = QStringLiteral("1.5000");
                     vp.dist = QStringLiteral("2600");
                     vp.anoMod = 2024;
                     vp.anoFab = 2024;
                     vp.tpPint = QStringLiteral("M");
                     vp.tpVeic = 6;
                     vp.espVeic = 1;
                     vp.VIN = QStringLiteral("N");
                     vp.condVeic = cvAcabado;
                     vp.cMod = QStringLiteral("123456");
                     vp.cCorDENATRAN = QStringLiteral("10");
                     vp.lota = 5;
                     vp.tpRest = 0;
                     TDetCollectionItem &dv = item(n, QStringLiteral("DEVOLUCAO PARCIAL"), "100.00");
                     dv.pDevol = C("50");
                     // totalizar carries this amount into the vIPIDevol total, so it has to be set
                     // before that call.
                     dv.vIPIDevol = C("5");
                     dv.infAdProd = QStringLiteral("Devolucao referente a NF 1000");
                     totalizar(n);
                     pagar(n);
                 }, {}});
    return v;
}

// Returns two notes, models 55 and 65, for each of the three older layouts: six in all, named from
// nfe-2.00 to nfce-3.10.
std::vector<TNotaCorpus> montarAntigo()
{
    std::vector<TNotaCorpus> v;
    for (double versao : {2.0, 3.0, 3.1}) {
        // versao is captured by value because the filler runs long after this loop has ended; a
        // reference would dangle.
        v.push_back({QStringLiteral("nfe-%1").arg(versao, 0, 'f', 2), [versao](TNFe &n) {
                         preencherNotaBase(n, 55, versao);
                         // Below layout 3 the departure is split: the date here has midnight as
                         // its time, and the 14:00 goes to hSaiEnt on the zero date 1899-12-30.
                         // From 3.00 on, one field holds both.
                         n.Ide.dSaiEnt = QDateTime(QDate(2024, 3, 15), versao < 3 ? QTime(0, 0) : QTime(14, 0, 0), Qt::UTC);
                         if (versao < 3)
                             n.Ide.hSaiEnt = QDateTime(QDate(1899, 12, 30), QTime(14, 0), Qt::UTC);
                         item(n, QStringLiteral("SABAO EM PO 1KG"), "9.99");
                         totalizar(n);
                         // New() followed by Items(0) reaches the same instalment only if the list
                         // was empty, so the base must not bring instalments of its own.
                         n.Cobr.Dup.New()->vDup = n.Total.ICMSTot.vNF;
                         n.Cobr.Dup.Items(0).nDup = QStringLiteral("001");
                         n.Cobr.Dup.Items(0).dVenc = dia(2024, 4, 15);
                         pagar(n);
                     }, {}});
        v.push_back({QStringLiteral("nfce-%1").arg(versao, 0, 'f', 2), [versao](TNFe &n) {
                         preencherNotaBase(n, 65, versao);
                         cliente(n);
                         item(n, QStringLiteral("PAO FRANCES KG"), "12.00");
                         totalizar(n);
                         pagar(n);
                     }, {}});
    }
    return v;
}
} // namespace

// Fills the signature fields with fixed text that is not computed from the note. It gives the
// signature group content where only its shape matters; the values do not change when the note
// does and will not pass a cryptographic check.
void assinaturaFicticia(TNFe &n)
{
    n.signature.DigestValue = QStringLiteral("q5cVSf0dLZ8bJpp6kQTX2Rhy7uw=");
    n.signature.SignatureValue = QStringLiteral("TWF2b1BEViBhc3NpbmF0dXJhIGZpY3RpY2lhIHBhcmEgbyB0ZXN0ZSBkZSBzY2hlbWE=");
    n.signature.X509Certificate = QStringLiteral("TWF2b1BEViBjZXJ0aWZpY2FkbyBmaWN0aWNpbyBwYXJhIG8gdGVzdGU=");
}

const std::vector<TNotaCorpus> &corpus400()
{
    // Built on the first call and kept until the program ends, so references to the list and its
    // entries stay valid for every test; initialisation of a local static is thread-safe in C++.
    static const std::vector<TNotaCorpus> c = montar400();
    return c;
}

const std::vector<TNotaCorpus> &corpusAntigo()
{
    // Same arrangement as corpus400: a test that never asks for the older layouts does not build
    // their list.
    static const std::vector<TNotaCorpus> c = montarAntigo();
    return c;
}

} // namespace nfeteste
