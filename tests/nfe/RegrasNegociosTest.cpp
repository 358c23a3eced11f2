// The local business-rule check: two realistic notes that pass every rule (and the official schema
// once signed), and mutations of them, each naming the rejections it must raise, in order.
#include "MensagensTeste.h"
#include "NotasFixture.h"
#include "core/Clock.h"
#include "support/QtPrinters.h"
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

using namespace fis;
using namespace notasteste;

namespace {

// Reads an amount from decimal text, so a value such as 4.652 reaches Currency without passing
// through a double. The text is taken as Latin-1, so keep it to plain digits and a point.
Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }
// Counts whole days from kAgora, the same instant the fixture's clock is set to, so dia(-31) is 31
// days old whenever the tests run.
QDateTime dia(int dias) { return kAgora.addDays(dias); }

// "528" for a note rule, "528[1]" for item 1: the code and, for an item, its number.
QStringList codigos(const QString &lista)
{
    // Anchored at the end of the line, so it matches only the item suffix and not a bracket inside
    // the message text. It is static so that the pattern is built once for the many calls made by
    // the table tests.
    static const QRegularExpression item(QStringLiteral("\\[nItem: (\\d+)\\]$"));
    QStringList r;
    // Each rejection ends in CRLF, which leaves an empty piece after the last one. Skipping empty
    // pieces drops it, and also turns an empty listing into an empty list, which is what a passing
    // case expects.
    for (const QString &linha : lista.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Takes the text before the first hyphen only, so later hyphens do no harm: "707-NFC-e
        // para operação..." gives "707".
        QString c = linha.section(QLatin1Char('-'), 0, 0);
        const QRegularExpressionMatch m = item.match(linha);
        // A line that starts with 777 and ends in "[nItem: 2]" becomes "777[2]". Without the
        // suffix a case could not tell which item was rejected, nor an item rule from a note rule.
        if (m.hasMatch())
            c += QLatin1Char('[') + m.captured(1) + QLatin1Char(']');
        r << c;
    }
    return r;
}

// Gives each test a clock stopped at kAgora and a shortcut from a note to its list of codes. The
// time limits in the cases are exact to the second (an emission 300 seconds old passes, one 360
// seconds old fails), so they hold only while this clock is installed.
class RegrasNegociosTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::install(&relogio); }
    // Removes the pointer before the fixture, and relogio with it, is destroyed; otherwise Clock
    // could be left pointing at a dead object between tests.
    void TearDown() override { Clock::install(nullptr); }

    // Runs the listing and reduces it to codes, keeping their order and any repeats, so callers
    // can compare the whole result with one equality. The configuration defaults to the one the
    // intact notes pass under.
    QStringList verificar(const TNFe &n, const TConfigRegrasNegocios &c = kConfigRegras)
    {
        return codigos(ListarRejeicoesRegrasNegocios(n, c));
    }

    TManualClock relogio{kAgora};
};

// One row of the table: a change to an intact note and the exact rejections that must follow.
// Since the intact note raises nothing, whatever appears in the result is caused by the change.
struct Mutacao {
    const char *nome;
    // 65 starts from the NFC-e; any other value starts from the NF-e.
    int modelo;
    // Receives the configuration as well as the note because some rejections come from a mismatch
    // between the two, and a few rows change the configuration alone.
    std::function<void(TNFe &, TConfigRegrasNegocios &)> mudar;
    // Compared as a whole: a missing code, an extra one, a different order or a different number
    // of repeats fails the row. Empty means that the changed note must still pass.
    QStringList esperado;
};

// Turns an NFC-e into a valid home delivery. The rule set then wants a named carrier (786 without
// it) and an address (787 without it), so both are filled in here and a row can take one away to
// provoke just that rejection.
void entregaDomicilio(TNFe &n)
{
    n.Ide.indPres = pcEntregaDomicilio;
    // This CNPJ has correct check digits. The same number ending in 62 is what other rows use to
    // be rejected.
    n.Transp.Transporta.CNPJCPF = QStringLiteral("11444777000161");
    n.Transp.Transporta.xNome = QStringLiteral("ENTREGAS RAPIDAS LTDA");
    n.Dest.EnderDest.xLgr = QStringLiteral("RUA DO CLIENTE");
}
// Puts the note into a consistent contingency: type, justification and start time together, since
// 557 is raised when the justification is missing. Rows that want one of these wrong change it
// after the call.
void contingencia(TNFe &n, TfisTipoEmissao tp)
{
    n.Ide.tpEmis = tp;
    n.Ide.xJust = QStringLiteral("Falha de comunicacao com a SEFAZ autorizadora");
    // One hour back lies well inside the accepted window: one second beyond five minutes ahead
    // raises 558, and 31 days back raises 569.
    n.Ide.dhCont = kAgora.addSecs(-3600);
    // The access key carries the emission type, so it must be rebuilt once the type has changed; a
    // key that disagrees with the note's fields raises 502.
    rechavear(n);
}
// Makes item 1 a fuel product with the three given shares. They must add up to 100: 60 + 30.5 +
// 9.5 passes, while 60 + 30.5 + 9.4999 = 99.9999 raises 855. The starting value is left unset,
// which the NFC-e accepts and the NF-e rejects with 856.
void glp(TNFe &n, const char *pGLP, const char *pGNn, const char *pGNi)
{
    TComb &c = n.Det[0].Prod.comb;
    c.cProdANP = 210203001;
    c.pGLP = C(pGLP);
    c.pGNn = C(pGNn);
    c.pGNi = C(pGNi);
    // The taxable unit must be kilograms for such a product, in either letter case; "un" raises
    // 854.
    n.Det[0].Prod.uTrib = QStringLiteral("KG");
}
// Moves the issuer to Rio de Janeiro in every place the rules compare: configuration, note,
// municipality of the taxable event, address and state registration. Leaving one of them in São
// Paulo would add rejections such as 226, 271, 273 or 209 and hide what the row is about.
void emitenteNoRio(TNFe &n, TConfigRegrasNegocios &c)
{
    c.UFCodigo = 33;
    n.Ide.cUF = 33;
    n.Ide.cMunFG = 3304557;
    n.Emit.EnderEmit.UF = QStringLiteral("RJ");
    n.Emit.EnderEmit.cMun = 3304557;
    // The registration must satisfy Rio's own check digit: weights 2, 7, 6, 5, 4, 3, 2 over
    // 1234567 sum to 106, which leaves 7 modulo 11, and 11 - 7 = 4, the last digit.
    n.Emit.IE = QStringLiteral("12345674");
    // The state code is part of the access key, so the key is rebuilt after cUF has changed.
    rechavear(n);
}
// Appends one reference on each call, so calling it twice gives a note two references, which a
// complementary note may not have (255). With a single call such a note passes.
void refNFe(TNFe &n)
{
    n.Ide.NFref.New()->refNFe = QStringLiteral("35240311222333000181550010000000771123456783");
}

// Returns the shared table, built on the first call and constant afterwards. Rows hold only the
// change to make, so they do not depend on one another and can be added or moved freely. When
// adding one, rebuild the key with rechavear if the change touches a field the key contains,
// unless the mismatch is the point of the row.
const std::vector<Mutacao> &mutacoes()
{
    using N = TNFe;
    using K = TConfigRegrasNegocios;
    static const std::vector<Mutacao> m = {
        {"nfce intacta", 65, [](N &, K &) {}, {}},
        {"nfe intacta", 55, [](N &, K &) {}, {}},
        // every note
        {"versão 3.00, com pagamento", 55, [](N &n, K &) { n.infNFe.SetVersao(3.0); }, {"701", "768"}},
        {"série fora da chave", 65, [](N &n, K &) { n.Ide.serie = 2; }, {"502"}},
        {"cNF igual ao número", 65, [](N &n, K &) { n.Ide.cNF = 1234; }, {"502", "897"}},
        {"UF autorizadora", 65, [](N &, K &c) { c.UFCodigo = 33; }, {"226"}},
        {"emitida no futuro", 65, [](N &n, K &) { n.Ide.dEmi = kAgora.addSecs(301); }, {"703"}},
        {"emitida há 31 dias", 55, [](N &n, K &) { n.Ide.dEmi = dia(-31); rechavear(n); }, {"228"}},
        {"dígito da chave", 65, [](N &n, K &) {
             // A reference into the note, so the edit below changes its key in place. The key is
             // not rebuilt afterwards, since that would restore the right digit.
             QString &id = n.infNFe.ID;
             // Moves the last digit one step forward, wrapping 9 to 0, so the result is still a
             // digit and is certain to differ from the correct one.
             id.back() = QChar(u'0' + (id.back().digitValue() + 1) % 10);
         }, {"253"}},
        {"município do fato gerador", 65, [](N &n, K &) { n.Ide.cMunFG = 3550309; }, {"270"}},
        {"fato gerador em outra UF", 65, [](N &n, K &) { n.Ide.cMunFG = 3304557; }, {"271"}},
        {"SCAN sem contingência", 55, [](N &n, K &) { n.Ide.tpEmis = teSCAN; rechavear(n); }, {"570"}},
        {"contingência SCAN, nota normal", 55, [](N &, K &c) { c.FormaEmissao = teSCAN; }, {"571"}},
        {"contingência SVC, nota normal", 55, [](N &, K &c) { c.FormaEmissao = teSVCAN; }, {"713"}},
        {"ambiente", 55, [](N &, K &c) { c.Ambiente = taProducao; }, {"252"}},
        {"avulsa em contingência", 55,
         [](N &n, K &) { n.Ide.procEmi = peAvulsaFisco; contingencia(n, teContingencia); }, {"370"}},
        {"justificativa na emissão normal", 65, [](N &n, K &) { n.Ide.xJust = QStringLiteral("x"); }, {"556"}},
        {"entrada em contingência na emissão normal", 55, [](N &n, K &) { n.Ide.dhCont = dia(-1); }, {"556"}},
        {"FS-DA sem justificativa", 55,
         [](N &n, K &) { contingencia(n, teFSDA); n.Ide.xJust.clear(); }, {"557"}},
        {"contingência no futuro", 55,
         [](N &n, K &) { contingencia(n, teContingencia); n.Ide.dhCont = kAgora.addSecs(301); }, {"558"}},
        {"contingência há 31 dias", 55,
         [](N &n, K &) { contingencia(n, teContingencia); n.Ide.dhCont = dia(-31); }, {"569"}},
        {"CNPJ do emitente", 65,
         [](N &n, K &) { n.Emit.CNPJCPF = QStringLiteral("11222333000182"); rechavear(n); }, {"253", "207"}},
        {"município do emitente", 65, [](N &n, K &) { n.Emit.EnderEmit.cMun = 3550309; }, {"272"}},
        {"emitente noutra UF", 65, [](N &n, K &) { n.Emit.EnderEmit.cMun = 3304557; }, {"226", "273"}},
        {"sem IE", 65, [](N &n, K &) { n.Emit.IE.clear(); }, {"229", "209"}},
        {"IE inválida", 65, [](N &n, K &) { n.Emit.IE = QStringLiteral("110042490115"); }, {"209"}},
        {"CNPJ do destinatário", 55, [](N &n, K &) { n.Dest.CNPJCPF = QStringLiteral("11444777000162"); },
         {"208"}},
        {"retirada EX", 55,
         [](N &n, K &) { n.Retirada.UF = QStringLiteral("EX"); n.Retirada.cMun = 3550308; }, {"513"}},
        {"retirada no exterior", 55,
         [](N &n, K &) {
             // The counterpart of the row above: with state EX the municipality code has to be
             // 9999999, and then 513 is not raised.
             n.Retirada.UF = QStringLiteral("EX");
             n.Retirada.xMun = QStringLiteral("EXTERIOR");
             n.Retirada.cMun = 9999999;
         },
         {}},
        {"retirada, dígito", 55,
         [](N &n, K &) {
             n.Retirada.UF = QStringLiteral("SP");
             n.Retirada.xMun = QStringLiteral("SAO PAULO");
             // The right code is 3550308. Weights 1 and 2 in turn over 355030 give 3, 1 (from 10),
             // 5, 0, 3 and 0, which sum to 12, so the check digit is 8 and not 9. The prefix 35
             // still fits SP, so 277 stays out of the result.
             n.Retirada.cMun = 3550309;
         },
         {"276"}},
        {"retirada noutra UF", 55,
         [](N &n, K &) { n.Retirada.UF = QStringLiteral("SP"); n.Retirada.cMun = 3304557; }, {"277"}},
        {"entrega EX", 55, [](N &n, K &) { n.Entrega.UF = QStringLiteral("EX"); n.Entrega.cMun = 3550308; },
         {"515"}},
        {"entrega no exterior", 55,
         [](N &n, K &) {
             n.Entrega.UF = QStringLiteral("EX");
             n.Entrega.xMun = QStringLiteral("EXTERIOR");
             // Abroad, the delivery place follows the same rule as the pickup place: this code is
             // accepted, while a Brazilian one under EX raises 515.
             n.Entrega.cMun = 9999999;
         },
         {}},
        {"entrega, dígito", 55,
         [](N &n, K &) {
             n.Entrega.UF = QStringLiteral("SP");
             n.Entrega.xMun = QStringLiteral("SAO PAULO");
             // Only the check digit is wrong and the prefix still belongs to SP, so 278 appears
             // without 279.
             n.Entrega.cMun = 3550309;
         },
         {"278"}},
        {"entrega noutra UF", 55,
         [](N &n, K &) { n.Entrega.UF = QStringLiteral("SP"); n.Entrega.cMun = 3304557; }, {"279"}},
        {"CNPJ do transportador", 55,
         [](N &n, K &) { n.Transp.Transporta.CNPJCPF = QStringLiteral("11444777000162"); }, {"542"}},
        {"CPF do transportador", 55,
         [](N &n, K &) { n.Transp.Transporta.CNPJCPF = QStringLiteral("123.456.789-00"); }, {"543"}},
        {"IE do transportador sem UF", 55, [](N &n, K &) { n.Transp.Transporta.IE = QStringLiteral("ISENTO"); },
         {"559"}},
        {"IE do transportador inválida", 55,
         [](N &n, K &) {
             // The state is filled in as well, because a registration without one raises 559, as
             // in the row above. With it present, the number itself is judged and raises 544.
             n.Transp.Transporta.IE = QStringLiteral("123");
             n.Transp.Transporta.UF = QStringLiteral("SP");
         },
         {"544"}},
        // NFC-e only
        {"NFC-e há exatamente 5 minutos", 65, [](N &n, K &) { n.Ide.dEmi = kAgora.addSecs(-300); }, {}},
        {"NFC-e há 6 minutos", 65, [](N &n, K &) { n.Ide.dEmi = kAgora.addSecs(-360); }, {"704"}},
        {"NFC-e off-line há 6 minutos em SP", 65,
         [](N &n, K &) { n.Ide.dEmi = kAgora.addSecs(-360); contingencia(n, teOffLine); }, {"712"}},
        {"NFC-e off-line há 6 minutos no RJ", 65,
         [](N &n, K &c) {
             // Six minutes is past the limit for both normal and off-line issue. The same delay
             // raises 712 in São Paulo, while Rio accepts it, so this row guards the exception by
             // state.
             n.Ide.dEmi = kAgora.addSecs(-360);
             emitenteNoRio(n, c);
             // Comes last so that the final rebuilding of the key sees the new date, state and
             // emission type together.
             contingencia(n, teOffLine);
         },
         {}},
        {"NFC-e com saída", 65, [](N &n, K &) { n.Ide.dSaiEnt = n.Ide.dEmi; }, {"705"}},
        {"NFC-e de entrada", 65, [](N &n, K &) { n.Ide.tpNF = tnEntrada; }, {"706"}},
        {"NFC-e interestadual", 65, [](N &n, K &) { n.Ide.idDest = doInterestadual; }, {"707"}},
        {"NFC-e em retrato", 65, [](N &n, K &) { n.Ide.tpImp = tiRetrato; }, {"709"}},
        {"NFC-e pelo SCAN", 65, [](N &n, K &c) { c.FormaEmissao = teSCAN; n.Ide.tpEmis = teSCAN; rechavear(n); },
         {"782"}},
        {"NFC-e pela SVC", 65,
         [](N &n, K &c) { c.FormaEmissao = teSVCRS; n.Ide.tpEmis = teSVCRS; rechavear(n); }, {"783"}},
        {"NFC-e complementar", 65, [](N &n, K &) { n.Ide.finNFe = fnComplementar; }, {"715"}},
        {"NFC-e sem consumidor final", 65, [](N &n, K &) { n.Ide.indFinal = cfNao; }, {"716"}},
        {"NFC-e pela internet", 65, [](N &n, K &) { n.Ide.indPres = pcInternet; }, {"717"}},
        {"NFC-e entregue em UF sem entrega", 65,
         [](N &n, K &) { entregaDomicilio(n); n.Emit.EnderEmit.UF = QStringLiteral("XX"); },
         {"271", "273", "209", "785"}},
        {"NFC-e referenciando", 65, [](N &n, K &) { refNFe(n); }, {"708"}},
        {"NFC-e com IE ST", 65, [](N &n, K &) { n.Emit.IEST = QStringLiteral("123"); }, {"718"}},
        {"NFC-e entregue sem endereço", 65,
         [](N &n, K &) { entregaDomicilio(n); n.Dest.EnderDest.xLgr.clear(); }, {"787"}},
        {"NFC-e entregue no endereço de entrega", 65,
         [](N &n, K &) {
             entregaDomicilio(n);
             // With the recipient's street gone, the separate delivery address is enough to
             // satisfy the home-delivery rule; without either, 787 is raised.
             n.Dest.EnderDest.xLgr.clear();
             n.Entrega.xLgr = QStringLiteral("RUA DA ENTREGA");
         },
         {}},
        {"NFC-e a contribuinte", 65, [](N &n, K &) { n.Dest.indIEDest = inContribuinte; }, {"789"}},
        {"NFC-e com IE do destinatário", 65, [](N &n, K &) { n.Dest.IE = QStringLiteral("110042490114"); },
         {"729"}},
        {"NFC-e com Suframa", 65, [](N &n, K &) { n.Dest.ISUF = QStringLiteral("123456789"); }, {"730"}},
        {"NFC-e com frete", 65, [](N &n, K &) { n.Transp.modFrete = mfContaEmitente; }, {"753"}},
        {"NFC-e com transportador", 65, [](N &n, K &) { n.Transp.Transporta.xNome = QStringLiteral("X"); },
         {"754"}},
        {"NFC-e entregue sem transportador", 65,
         [](N &n, K &) { entregaDomicilio(n); n.Transp.Transporta.xNome = QStringLiteral("  "); }, {"786"}},
        {"NFC-e com retenção no transporte", 65, [](N &n, K &) { n.Transp.retTransp.cMunFG = 1; }, {"755"}},
        {"NFC-e com veículo", 65, [](N &n, K &) { n.Transp.veicTransp.RNTC = QStringLiteral("123"); }, {"756"}},
        {"NFC-e com reboque", 65, [](N &n, K &) { n.Transp.Reboque.New(); }, {"757"}},
        {"NFC-e com vagão", 65, [](N &n, K &) { n.Transp.vagao = QStringLiteral("V1"); }, {"758"}},
        {"NFC-e com balsa", 65, [](N &n, K &) { n.Transp.balsa = QStringLiteral("B1"); }, {"759"}},
        {"NFC-e com duplicata", 65, [](N &n, K &) { n.Cobr.Dup.New(); }, {"760"}},
        {"NFC-e sem pagamento", 65, [](N &n, K &) { n.pag.Clear(); n.pag.vTroco = Currency(); }, {"769", "865"}},
        {"NFC-e com pedido", 65, [](N &n, K &) { n.compra.xPed = QStringLiteral("P1"); }, {"762"}},
        {"NFC-e com cana", 65, [](N &n, K &) { n.cana.deduc.New(); }, {"763"}},
        // NF-e only
        {"saída em 31 dias", 55, [](N &n, K &) { n.Ide.dSaiEnt = kAgora.addSecs(300).addDays(31); }, {"504"}},
        {"saída há 31 dias", 55, [](N &n, K &) { n.Ide.dSaiEnt = dia(-31); }, {"505", "506"}},
        {"saída antes da emissão", 55, [](N &n, K &) { n.Ide.dSaiEnt = n.Ide.dEmi.addSecs(-1); }, {"506"}},
        {"NF-e com DANFE NFC-e", 55, [](N &n, K &) { n.Ide.tpImp = tiMsgEletronica; }, {"710"}},
        {"NF-e off-line", 55, [](N &n, K &) { contingencia(n, teOffLine); }, {"711"}},
        {"complementar sem referência", 55, [](N &n, K &) { n.Ide.finNFe = fnComplementar; }, {"254"}},
        {"complementar com duas", 55,
         [](N &n, K &) { n.Ide.finNFe = fnComplementar; refNFe(n); refNFe(n); }, {"255"}},
        {"complementar de outro CNPJ", 55,
         [](N &n, K &) {
             n.Ide.finNFe = fnComplementar;
             // The number itself is valid but is not the issuer's, so only the ownership rule,
             // 269, can object.
             n.Ide.NFref.New()->RefNF.CNPJ = QStringLiteral("11444777000161");
         },
         {"269"}},
        {"complementar de outra UF", 55,
         [](N &n, K &) {
             n.Ide.finNFe = fnComplementar;
             TRefNFP &r = n.Ide.NFref.New()->RefNFP;
             // Gives the referenced note the issuer's own document, which keeps 269 quiet and
             // leaves the foreign state code set below as the single cause of 678.
             r.CNPJCPF = n.Emit.CNPJCPF;
             r.nNF = 10;
             r.cUF = 33;
         },
         {"678"}},
        {"devolução sem referência, pago em boleto", 55, [](N &n, K &) { n.Ide.finNFe = fnDevolucao; },
         {"321", "871"}},
        {"devolução sem pagamento", 55,
         [](N &n, K &) {
             n.Ide.finNFe = fnDevolucao;
             refNFe(n);
             // A return has to reference a note (321) and must carry no payment (871), so a
             // passing one needs the reference above and this payment type with a zero amount.
             n.pag[0].tPag = fpSemPagamento;
             n.pag[0].vPag = Currency();
         },
         {}},
        {"devolução em cartão", 55,
         [](N &n, K &) {
             n.Ide.finNFe = fnDevolucao;
             // The reference is added so that 321 does not appear beside the 871 caused by the
             // card payment.
             refNFe(n);
             n.pag[0].tPag = fpCartaoCredito;
         },
         {"871"}},
        {"NF-e entregue em domicílio", 55, [](N &n, K &) { n.Ide.indPres = pcEntregaDomicilio; }, {"794"}},
        {"CPF do destinatário", 55, [](N &n, K &) { n.Dest.CNPJCPF = QStringLiteral("12345678900"); }, {"237"}},
        {"interestadual sem documento", 55,
         [](N &n, K &) { n.Ide.idDest = doInterestadual; n.Dest.CNPJCPF.clear(); }, {"721", "772"}},
        {"interestadual na mesma UF", 55, [](N &n, K &) { n.Ide.idDest = doInterestadual; }, {"772"}},
        {"interestadual, combustível consumido noutra UF", 55,
         [](N &n, K &) { n.Ide.idDest = doInterestadual; n.Det[0].Prod.comb.UFcons = QStringLiteral("RJ"); }, {}},
        {"estrangeiro não consumidor final", 55,
         [](N &n, K &) { n.Dest.idEstrangeiro = QStringLiteral("A123"); }, {"723"}},
        {"sem nome do destinatário", 55, [](N &n, K &) { n.Dest.xNome = QStringLiteral(" "); }, {"724"}},
        {"sem endereço do destinatário", 55, [](N &n, K &) { n.Dest.EnderDest.xLgr.clear(); }, {"726"}},
        {"exterior com município", 55,
         [](N &n, K &) {
             // The recipient is abroad but keeps the fixture's Brazilian municipality code, which
             // is what 509 rejects.
             n.Ide.idDest = doExterior;
             n.Dest.EnderDest.UF = QStringLiteral("EX");
             // A recipient abroad may not be a taxpayer; leaving the fixture's value here would
             // bring in 790 as well.
             n.Dest.indIEDest = inNaoContribuinte;
         },
         {"509"}},
        {"exterior em SP", 55,
         [](N &n, K &) { n.Ide.idDest = doExterior; n.Dest.indIEDest = inNaoContribuinte; }, {"727"}},
        {"interestadual para EX", 55,
         [](N &n, K &) {
             n.Ide.idDest = doInterestadual;
             n.Dest.EnderDest.UF = QStringLiteral("EX");
             // The code is right for EX, so the only complaint left is that an interstate
             // operation cannot have a recipient abroad (771).
             n.Dest.EnderDest.cMun = 9999999;
         },
         {"771"}},
        {"interna para o RJ pela internet", 55,
         [](N &n, K &) { n.Dest.EnderDest.UF = QStringLiteral("RJ"); n.Ide.indPres = pcInternet; }, {"773"}},
        {"exterior contribuinte", 55,
         [](N &n, K &) {
             // State and municipality are both correct for a foreign recipient. The taxpayer
             // indicator is deliberately left as the fixture has it, and that alone raises 790.
             n.Ide.idDest = doExterior;
             n.Dest.EnderDest.UF = QStringLiteral("EX");
             n.Dest.EnderDest.cMun = 9999999;
         },
         {"790"}},
        {"NF-e sem pagamento", 55, [](N &n, K &) { n.pag.Clear(); }, {"769"}},
        {"fora do estabelecimento sem referência", 55,
         [](N &n, K &) { n.Ide.indPres = pcPresencialForaEstabelecimento; }, {"864"}},
        {"interestadual com veículo", 55,
         [](N &n, K &) {
             n.Ide.idDest = doInterestadual;
             // Moving the recipient to another state makes the operation truly interstate; with
             // the recipient in the issuer's state 772 would be raised too.
             n.Dest.EnderDest.UF = QStringLiteral("RJ");
             n.Transp.veicTransp.placa = QStringLiteral("ABC1234");
         },
         {"868"}},
        {"desconto maior que a fatura", 55, [](N &n, K &) { n.Cobr.Fat.vDesc = Currency(30); }, {"895", "896"}},
        {"líquido da fatura", 55, [](N &n, K &) { n.Cobr.Fat.vLiq = Currency(20); }, {"896"}},
        {"parcela sem número", 55, [](N &n, K &) { n.Cobr.Dup[0].nDup.clear(); }, {"857"}},
        {"parcela sem vencimento", 55, [](N &n, K &) { n.Cobr.Dup[0].dVenc = QDateTime(); }, {"894", "867"}},
        {"parcela vencendo antes da emissão", 55, [](N &n, K &) { n.Cobr.Dup[0].dVenc = dia(-1); },
         {"894", "867"}},
        {"segunda parcela antes da primeira", 55, [](N &n, K &) { n.Cobr.Dup[1].dVenc = dia(29); }, {"867"}},
        {"parcelas somando menos", 55, [](N &n, K &) { n.Cobr.Dup[1].vDup = Currency(10); }, {"872"}},
        {"parcelas somando mais", 55, [](N &n, K &) { n.Cobr.Dup[1].vDup = Currency(20); }, {}},
        {"fatura de ajuste não conferida", 55,
         [](N &n, K &) { n.Ide.finNFe = fnAjuste; n.Cobr.Fat.vLiq = Currency(); }, {}},
        // persons allowed to download
        {"CPF autorizado", 65, [](N &n, K &) { n.autXML.New()->CNPJCPF = QStringLiteral("12345678900"); }, {"325"}},
        {"CNPJ autorizado", 65, [](N &n, K &) { n.autXML.New()->CNPJCPF = QStringLiteral("11444777000162"); },
         {"323"}},
        // items
        {"NCM incompleto", 65, [](N &n, K &) { n.Det[0].Prod.NCM = QStringLiteral("1006"); }, {"777[1]"}},
        {"CFOP 5405 na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.CFOP = QStringLiteral("5405"); }, {}},
        {"CFOP 5949 na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.CFOP = QStringLiteral("5949"); }, {"725[1]"}},
        {"CFOP vazio na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.CFOP.clear(); }, {"725[1]"}},
        {"item fora do total na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.IndTot = itNaoSomaTotalNFe; },
         {"774[1]", "531", "532", "564", "602", "603", "610", "685"}},
        {"veículo na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.veicProd.chassi = QStringLiteral("9BW"); },
         {"736[1]"}},
        {"medicamento na NFC-e", 65,
         [](N &n, K &) { n.Det[0].Prod.med.New()->cProdANVISA = QStringLiteral("1234567890123"); },
         {"737[1]", "873[1]"}},
        {"arma na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.arma.New(); }, {"738[1]"}},
        {"RECOPI na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.nRECOPI = QStringLiteral("1"); }, {"348[1]"}},
        {"CST 50 na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.ICMS.CST = cst50; }, {"766[1]"}},
        {"CST 51 na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.ICMS.CST = cst51; }, {"740[1]"}},
        {"partilha na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.ICMS.CST = cstPart90; }, {"741[1]"}},
        {"IPI na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.IPI.cEnq = QStringLiteral("999"); }, {"742[1]"}},
        {"II na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.II.vIOF = Currency(1); }, {"743[1]"}},
        {"importação na NFC-e", 65, [](N &n, K &) { n.Det[0].Prod.CFOP = QStringLiteral("3102"); },
         {"725[1]", "743[1]"}},
        {"PIS-ST na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.PISST.vAliqProd = Currency(1); }, {"746[1]"}},
        {"COFINS-ST na NFC-e", 65, [](N &n, K &) { n.Det[0].Imposto.COFINSST.qBCProd = Currency(1); },
         {"749[1]"}},
        {"grupos da NFC-e aceitos na NF-e", 55,
         [](N &n, K &) {
             // The chassis and, on the next line, CST 51 raise 736 and 740 on an NFC-e. Here they
             // must pass, which shows that those bans depend on the model.
             n.Det[0].Prod.veicProd.chassi = QStringLiteral("9BWZZZ377VT004251");
             n.Det[0].Imposto.ICMS.CST = cst51;
             n.Det[0].Prod.IndTot = itSomaTotalNFe;
         },
         {}},
        {"GLP sem valor de partida na NF-e", 55, [](N &n, K &) { glp(n, "100", "0", "0"); }, {"856[1]"}},
        {"ICMS a 0,01 do produto", 65,
         [](N &n, K &) { n.Det[0].Imposto.ICMS.vICMS = n.Total.ICMSTot.vICMS = C("4.652"); }, {}},
        {"ICMS a 0,02 do produto", 65,
         [](N &n, K &) { n.Det[0].Imposto.ICMS.vICMS = n.Total.ICMSTot.vICMS = C("4.642"); }, {"528[1]"}},
        {"ICMS a 0,02 numa complementar", 55,
         [](N &n, K &) {
             n.Ide.finNFe = fnComplementar;
             n.Ide.NFref.New()->refNFe = QStringLiteral("35240311222333000181550010000000771123456783");
             // The same 4.642 that raises 528 on the NFC-e row above is accepted on a
             // complementary note, so the product rule is skipped there. Item and total are set
             // together, since a difference between them would raise 532.
             n.Det[0].Imposto.ICMS.vICMS = n.Total.ICMSTot.vICMS = C("4.642");
         },
         {}},
        {"isenção ZFM sem Suframa", 65, [](N &n, K &) { n.Det[0].Imposto.ICMS.motDesICMS = mdiSuframa; },
         {"625[1]"}},
        {"ISSQN sem inscrição municipal", 65,
         [](N &n, K &) { n.Det[0].Imposto.ISSQN.cListServ = QStringLiteral("14.01"); }, {"530[1]"}},
        {"município do ISSQN", 65,
         [](N &n, K &) {
             // Without a municipal registration, filling in the ISSQN group raises 530; setting it
             // leaves the bad check digit, 287, as the only fault.
             n.Emit.IM = QStringLiteral("123456");
             n.Det[0].Imposto.ISSQN.cMunFG = 3550309;
         },
         {"287[1]"}},
        {"GTIN com dígito errado", 65, [](N &n, K &) { n.Det[0].Prod.cEAN = QStringLiteral("7891234567896"); },
         {"611[1]"}},
        {"GTIN de circulação restrita", 65,
         [](N &n, K &) { n.Det[0].Prod.cEAN = QStringLiteral("2000000000008"); }, {"882[1]"}},
        {"GTIN sem o tributável", 65, [](N &n, K &) { n.Det[0].Prod.cEANTrib = QStringLiteral("SEM GTIN"); },
         {"885[1]"}},
        {"GTIN tributável com dígito errado", 65,
         [](N &n, K &) { n.Det[0].Prod.cEANTrib = QStringLiteral("7891234567896"); }, {"612[1]"}},
        {"GTIN tributável restrito", 65,
         [](N &n, K &) { n.Det[0].Prod.cEANTrib = QStringLiteral("2000000000008"); }, {"884[1]"}},
        {"só o GTIN tributável", 65, [](N &n, K &) { n.Det[0].Prod.cEAN = QStringLiteral(" SEM GTIN "); },
         {"886[1]"}},
        {"sem GTIN algum", 65,
         [](N &n, K &) { n.Det[0].Prod.cEAN = n.Det[0].Prod.cEANTrib = QStringLiteral("SEM GTIN"); }, {}},
        {"GTIN vazio", 65, [](N &n, K &) { n.Det[0].Prod.cEAN = QStringLiteral(" "); }, {"886[1]", "889[1]"}},
        {"escala não relevante sem fabricante", 65,
         [](N &n, K &) { n.Det[0].Prod.indEscala = ieNaoRelevante; }, {"879[1]"}},
        {"CNPJ do fabricante", 65, [](N &n, K &) { n.Det[0].Prod.CNPJFab = QStringLiteral("00000000000000"); },
         {"489[1]"}},
        {"GLP em unidades", 65, [](N &n, K &) { glp(n, "100", "0", "0"); n.Det[0].Prod.uTrib = "un"; },
         {"854[1]"}},
        {"GLP em kg minúsculo", 65, [](N &n, K &) { glp(n, "100", "0", "0"); n.Det[0].Prod.uTrib = "kg"; }, {}},
        {"lote fabricado depois da emissão, vencido antes", 65,
         [](N &n, K &) {
             // The first lot is made a day after kAgora, which raises 877, and expires before it
             // was made, which raises 870.
             TRastroCollectionItem *r = n.Det[0].Prod.rastro.New();
             r->dFab = dia(1);
             r->dVal = dia(-1);
             // The second lot was made in the past, so it raises only 870: it expires ten days
             // before its own fabrication. Together the lots show that each one is checked and
             // that a code may repeat for the same item.
             TRastroCollectionItem *r2 = n.Det[0].Prod.rastro.New();
             r2->dFab = dia(-10);
             r2->dVal = dia(-20);
         },
         {"877[1]", "870[1]", "870[1]"}},
        {"medicamento sem rastro na NF-e", 55,
         [](N &n, K &) { n.Det[0].Prod.med.New()->cProdANVISA = QStringLiteral("1234567890123"); }, {"873[1]"}},
        {"percentual de GLP noutro produto", 65, [](N &n, K &) { n.Det[0].Prod.comb.pGNi = Currency(1); },
         {"461[1]"}},
        {"GLP somando exatamente 100", 65, [](N &n, K &) { glp(n, "60", "30.5", "9.5"); }, {}},
        {"GLP somando 99,9999", 65, [](N &n, K &) { glp(n, "60", "30.5", "9.4999"); }, {"855[1]"}},
        // after the items
        {"item fora do total na NF-e", 55,
         [](N &n, K &) {
             TDetCollectionItem *d = n.Det.New();
             *d = n.Det[0];
             // The copy carries number 1 from the first item and needs a number of its own.
             d->Prod.nItem = 2;
             // Leaves the second item out of the sums, so the totals written for one item remain
             // right. Without this the sums would double and no longer match.
             d->Prod.IndTot = itNaoSomaTotalNFe;
         },
         {}},
        {"total que soma o item fora do total", 55,
         [](N &n, K &) {
             TDetCollectionItem *d = n.Det.New();
             *d = n.Det[0];
             d->Prod.nItem = 2;
             d->Prod.IndTot = itNaoSomaTotalNFe;
             // Twice 25.90, as if the excluded item counted. Only 564 follows and not 610, because
             // the note's total is checked against the items and not against the declared vProd.
             n.Total.ICMSTot.vProd = C("51.80");
         },
         {"564"}},
        {"NCM 00 fora da soma dos produtos", 55, [](N &n, K &) { n.Det[0].Prod.NCM = QStringLiteral("00"); },
         {"564", "610"}},
        {"NCM 00 num ajuste", 55,
         [](N &n, K &) { n.Det[0].Prod.NCM = QStringLiteral("00"); n.Ide.finNFe = fnAjuste; }, {}},
        {"total da nota", 55, [](N &n, K &) { n.Total.ICMSTot.vNF = Currency(30); }, {"610"}},
        {"total da nota com importação", 55,
         [](N &n, K &) {
             n.Det[0].Prod.CFOP = QStringLiteral("3102");
             // On an import the note's total is not held to the sum of the items, so 30 passes
             // here although the same value raises 610 two rows up. The payment is moved along
             // with the total.
             n.Total.ICMSTot.vNF = n.pag[0].vPag = Currency(30);
         },
         {}},
        {"total com o ICMS desonerado", 55,
         [](N &n, K &) { n.Det[0].Imposto.ICMS.vICMSDeson = n.Total.ICMSTot.vICMSDeson = Currency(1); }, {}},
        {"total sem o ICMS desonerado", 55,
         [](N &n, K &) {
             // Exempted tax may or may not be deducted from the note's total. The row above keeps
             // the full total and passes; this one deducts 1 and must pass too.
             n.Det[0].Imposto.ICMS.vICMSDeson = n.Total.ICMSTot.vICMSDeson = Currency(1);
             // 25.90 - 1.00 = 24.90. The payment and the invoice values move with the total,
             // because an overpayment without change raises 866 on its own.
             n.Total.ICMSTot.vNF = n.pag[0].vPag = n.Cobr.Fat.vOrig = n.Cobr.Fat.vLiq = C("24.90");
             // Lowered by the same 1.00, so that the instalments again add up to the 24.90 of the
             // invoice.
             n.Cobr.Dup[1].vDup = C("11.95");
         },
         {}},
        {"total com FCP ST", 55,
         [](N &n, K &) {
             n.Det[0].Imposto.ICMS.vFCPST = n.Total.ICMSTot.vFCPST = Currency(1);
             // This tax is added to the total: 25.90 + 1.00 = 26.90. The next row leaves the total
             // unchanged and gets 610.
             n.Total.ICMSTot.vNF = n.pag[0].vPag = n.Cobr.Fat.vOrig = n.Cobr.Fat.vLiq = C("26.90");
             n.Cobr.Dup[1].vDup = C("13.95");
         },
         {}},
        {"total sem o FCP ST", 55,
         [](N &n, K &) { n.Det[0].Imposto.ICMS.vFCPST = n.Total.ICMSTot.vFCPST = Currency(1); }, {"610"}},
        {"faturamento direto sem o ICMS ST", 55,
         [](N &n, K &) {
             n.Det[0].Prod.veicProd.tpOP = toFaturamentoDireto;
             // With direct billing the tax of 2.00 may stay out of the note's total, which is
             // therefore left alone. Item and total receive the same value so that 534 does not
             // appear.
             n.Det[0].Imposto.ICMS.vICMSST = n.Total.ICMSTot.vST = Currency(2);
         },
         {}},
        {"tributos aproximados", 65, [](N &n, K &) { n.Total.ICMSTot.vTotTrib = Currency(8); }, {"685"}},
        // payments
        {"NFC-e 3.10 paga a 1,00 do total", 65,
         [](N &n, K &) { n.infNFe.SetVersao(3.1); n.pag[0].vPag = C("24.90"); }, {}},
        {"NFC-e 3.10 paga a 1,01 do total", 65,
         [](N &n, K &) { n.infNFe.SetVersao(3.1); n.pag[0].vPag = C("24.89"); }, {"767"}},
        {"NFC-e sem pagamento duas vezes", 65,
         [](N &n, K &) {
             n.pag[0].tPag = fpSemPagamento;
             // An entry that says there is no payment has to stand alone; the second one raises
             // 899, even though it is of the same type.
             n.pag.New()->tPag = fpSemPagamento;
         },
         {"899"}},
        {"NFC-e paga a menos", 65, [](N &n, K &) { n.pag[0].vPag = Currency(20); n.pag.vTroco = Currency(); },
         {"865"}},
        {"sem troco pagando a mais", 55, [](N &n, K &) { n.pag[0].vPag = Currency(30); }, {"866"}},
        {"troco errado", 55,
         [](N &n, K &) { n.pag[0].vPag = Currency(30); n.pag.vTroco = Currency(3); }, {"869"}},
        {"ajuste sem conferir pagamentos", 55,
         [](N &n, K &) { n.Ide.finNFe = fnAjuste; n.pag[0].vPag = Currency(99); }, {}},
    };
    return m;
}

// Applies each row to a new note and compares the complete list of codes. The expectation does not
// stop the loop, so one run reports every failing row, each under its name.
TEST_F(RegrasNegociosTest, MutacoesDasNotasFalhamAsRegrasEsperadasNaOrdem)
{
    for (const Mutacao &m : mutacoes()) {
        SCOPED_TRACE(m.nome);
        // Built inside the loop so that no change survives into the next row; the configuration is
        // copied below for the same reason.
        TNFe n;
        m.modelo == 65 ? preencherNFCe(n) : preencherNFe(n);
        TConfigRegrasNegocios c = kConfigRegras;
        m.mudar(n, c);
        EXPECT_EQ(verificar(n, c), m.esperado);
    }
}

// Every total of the note against the sum of its items; the last three are checked on the NF-e only.
TEST_F(RegrasNegociosTest, CadaTotalDivergenteDaSomaDosItens)
{
    // Pairs a rejection code with the total it guards. The member pointer lets one loop disturb
    // any of the totals without a separate mutation for each.
    struct Total {
        const char *codigo;
        Currency TICMSTot::*campo;
        // True where the NFC-e does not check this total, so the same disturbance must pass there.
        bool soNFe;
    };
    const Total totais[] = {
        {"531", &TICMSTot::vBC, false},      {"532", &TICMSTot::vICMS, false},   {"795", &TICMSTot::vICMSDeson, false},
        {"533", &TICMSTot::vBCST, false},    {"534", &TICMSTot::vST, false},     {"564", &TICMSTot::vProd, false},
        {"535", &TICMSTot::vFrete, false},   {"536", &TICMSTot::vSeg, false},    {"537", &TICMSTot::vDesc, false},
        {"601", &TICMSTot::vII, false},      {"538", &TICMSTot::vIPI, false},    {"602", &TICMSTot::vPIS, false},
        {"603", &TICMSTot::vCOFINS, false},  {"604", &TICMSTot::vOutro, false},  {"861", &TICMSTot::vFCP, false},
        {"862", &TICMSTot::vFCPST, true},    {"859", &TICMSTot::vFCPSTRet, true}, {"863", &TICMSTot::vIPIDevol, true},
    };
    for (int modelo : {55, 65}) {
        for (const Total &t : totais) {
            SCOPED_TRACE(std::string(t.codigo) + " modelo " + std::to_string(modelo));
            // A new note for each pair, because the change below adds to the existing value and
            // would otherwise pile up from one total to the next.
            TNFe n;
            modelo == 65 ? preencherNFCe(n) : preencherNFe(n);
            // This is the smallest step Currency can hold, so the row passes only if totals are
            // compared exactly. The one-cent tolerance of the item products does not apply here.
            n.Total.ICMSTot.*t.campo += Currency::fromRaw(1);   // one ten-thousandth off
            const QStringList esperado = t.soNFe && modelo == 65 ? QStringList() : QStringList{t.codigo};
            EXPECT_EQ(verificar(n), esperado);
        }
    }
}

// Ties the local rules to the official schema: the same untouched note must pass the rule check,
// be signed without warnings and then validate. A fixture that drifts from the schema fails here
// and not as a puzzling mutation.
TEST_F(RegrasNegociosTest, NotasIntactasAssinadasValidamNoSchema)
{
    for (int modelo : {65, 55}) {
        SCOPED_TRACE(modelo);
        TNFe n;
        modelo == 65 ? preencherNFCe(n) : preencherNFe(n);
        // Starts with text so that the later check proves a passing validation clears the message
        // and does not merely leave it alone.
        QString erro = QStringLiteral("não mudado");
        EXPECT_TRUE(ValidarRegrasdeNegocios(n, kConfigRegras, erro));
        EXPECT_TRUE(erro.isEmpty());
        QString alertas;
        const QByteArray xml = assinada(n, &alertas);
        EXPECT_TRUE(alertas.isEmpty()) << alertas.toStdString();
        msgteste::guardar(QStringLiteral("regras-%1-nfe.xml").arg(modelo), QString::fromUtf8(xml));
        // The validator answers with an empty string when the document is valid. Comparing it with
        // one, instead of testing a flag, makes a failure print the schema's message.
        EXPECT_EQ(msgteste::validarXsd(QString::fromUtf8(xml), QStringLiteral("nfe_v4.00.xsd")), QString());
    }
}

// An item's value against its quantity times its unit price: a difference above one cent is the
// authority's 629; the note's totals follow the item, so nothing else fails.
TEST_F(RegrasNegociosTest, ValorDoProdutoContraQuantidadeVezesUnitario)
{
    struct Caso {
        const char *qCom;
        // The unit price is a double in the note, unlike the quantity and value, which are given
        // as text and parsed into Currency.
        double vUnCom;
        const char *vProd;
        QStringList esperado;
    };
    // 4 x 25.90 = 103.60, so 100.00 fails and 103.60 passes. For 1.234 x 39.90 = 49.2366, the
    // value 49.23 is 0.0066 away and passes, while 49.25 is 0.0134 away and fails.
    const Caso casos[] = {
        {"4", 25.9, "100.00", {"629[1]"}},
        {"4", 25.9, "103.60", {}},
        {"1.234", 39.9, "49.24", {}},       // 49.2366
        {"1.234", 39.9, "49.23", {}},
        {"1.234", 39.9, "49.25", {"629[1]"}},
        {"1", 25.9, "25.89", {}},           // one cent off is the tolerance itself
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(std::string(c.qCom) + " x " + std::to_string(c.vUnCom) + " = " + c.vProd);
        TNFe n;
        preencherNFCe(n);
        TProd &p = n.Det[0].Prod;
        // The taxable quantity and price follow the commercial ones, so that the item does not
        // describe two different amounts.
        p.qCom = p.qTrib = C(c.qCom);
        p.vUnCom = p.vUnTrib = c.vUnCom;
        p.vProd = C(c.vProd);
        TICMSTot &t = n.Total.ICMSTot;
        // Shifts the note's total by the change in the product value. It must run before vProd is
        // overwritten on the next line, or the difference would be zero and the total would stay
        // behind.
        t.vNF += p.vProd - t.vProd;
        t.vProd = p.vProd;
        n.pag[0].vPag = t.vNF;
        // The payment now equals the total exactly, so any change money left over from the fixture
        // would be wrong and has to be cleared.
        n.pag.vTroco = Currency();
        EXPECT_EQ(verificar(n), c.esperado);
    }
    TNFe n;
    preencherNFCe(n);
    // Here only the quantity changes, so 103.60 is expected against the old value. This part looks
    // at the full wording and item number of the line, which the comparison by code above cannot
    // see.
    n.Det[0].Prod.qCom = Currency(4);
    EXPECT_TRUE(ListarRejeicoesRegrasNegocios(n, kConfigRegras)
                    .contains(QStringLiteral("629-Rejeição: Valor do Produto difere do produto Valor Unitário de Comercialização e "
                                             "Quantidade Comercial [nItem: 1]")));
}

// Checks the complete message as a user gets it: header with the note's number, then one line per
// rejection, each ended by CRLF.
TEST_F(RegrasNegociosTest, TresFalhasListadasNaOrdemDasTabelasSobOCabecalho)
{
    TNFe n;
    preencherNFCe(n);
    // The faults are set in the order 707, 705, 706 while the message lists 705, 706, 707, which
    // shows that the order comes from the rules and not from the edits.
    n.Ide.idDest = doInterestadual;     // 707
    n.Ide.dSaiEnt = n.Ide.dEmi;         // 705
    n.Ide.tpNF = tnEntrada;             // 706
    QString erro;
    EXPECT_FALSE(ValidarRegrasdeNegocios(n, kConfigRegras, erro));
    EXPECT_EQ(erro, QStringLiteral("Erro(s) nas Regras de negócios da nota: 1234\r\n"
                                   "705-Rejeição: NFC-e com data de entrada/saída\r\n"
                                   "706-Rejeição: NFC-e para operação de entrada\r\n"
                                   "707-NFC-e para operação interestadual ou com o exterior\r\n"));
    // A later pass empties it.
    preencherNFCe(n = TNFe());
    // The note was reset to an intact one, but erro still holds the earlier message, so the last
    // check fails if a pass does not empty it.
    EXPECT_TRUE(ValidarRegrasdeNegocios(n, kConfigRegras, erro));
    EXPECT_EQ(erro, QString());
}

// The texts whose form is easy to lose: trailing blanks, the doubled prefix, the ones without
// "Rejeição:", embedded quotes and an item's number.
TEST_F(RegrasNegociosTest, TextosExatosDasRejeicoes)
{
    // Each case names one full line of text. Other rejections may appear beside it, so a change
    // here need not be isolated as strictly as in the mutation table.
    struct Caso {
        int modelo;
        std::function<void(TNFe &)> mudar;
        QString linha;
    };
    // These strings must be kept character for character, including the blank that ends some of
    // them and the repeated "Rejeição:" in 715. Tidying one up makes its case fail.
    const Caso casos[] = {
        {65, [](TNFe &n) { n.Ide.cNF = 11111111; rechavear(n); },
         QStringLiteral("897-Rejeição: Código numérico em formato inválido ")},
        {65, [](TNFe &n) { n.Emit.IE = QStringLiteral("110042490115"); },
         QStringLiteral("209-Rejeição: IE do emitente inválida ")},
        {65, [](TNFe &n) { n.Ide.finNFe = fnComplementar; },
         QStringLiteral("715-Rejeição: Rejeição: NFC-e com finalidade inválida")},
        {65, [](TNFe &n) { n.Ide.xJust = QStringLiteral("x"); },
         QStringLiteral("556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal")},
        {55, [](TNFe &n) { contingencia(n, teContingencia); n.Ide.xJust.clear(); },
         QStringLiteral("557-A Justificativa de entrada em contingência deve ser informada")},
        {65, [](TNFe &n) { n.Ide.idDest = doExterior; },
         QStringLiteral("707-NFC-e para operação interestadual ou com o exterior")},
        {55,
         [](TNFe &n) {
             n.Ide.idDest = doExterior;
             n.Dest.EnderDest.UF = QStringLiteral("EX");
             n.Dest.indIEDest = inNaoContribuinte;
         },
         QStringLiteral("509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior")},
        {55, [](TNFe &n) { n.Retirada.UF = QStringLiteral("EX"); n.Retirada.cMun = 3550308; },
         QStringLiteral("513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"")},
        {55, [](TNFe &n) { n.Entrega.UF = QStringLiteral("EX"); n.Entrega.cMun = 1; },
         QStringLiteral("515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\"")},
        {65, [](TNFe &n) { n.Det.New()->Prod = n.Det[0].Prod; n.Det[1].Prod.nItem = 2; n.Det[1].Prod.NCM = "1"; },
         QStringLiteral("777-Rejeição: Obrigatória a informação do NCM completo [nItem: 2]")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.linha.toStdString());
        TNFe n;
        c.modelo == 65 ? preencherNFCe(n) : preencherNFe(n);
        c.mudar(n);
        // Split without trimming, so that a trailing blank in the text still counts in the
        // comparison below.
        const QStringList linhas = ListarRejeicoesRegrasNegocios(n, kConfigRegras).split(QStringLiteral("\r\n"));
        // Looks for the whole line among the others, not for a fragment of it. On failure the
        // lines found are printed joined by bars, so a lost blank can be seen.
        EXPECT_TRUE(linhas.contains(c.linha)) << linhas.join('|').toStdString();
    }
}

// Absent groups and values that cannot be read answer invalid; nothing raises.
TEST_F(RegrasNegociosTest, NotaVaziaNaoLevantaEReprovaAsRegrasBasicas)
{
    TNFe n;
    // The model is the one field set, so that NFC-e rules such as 704 and 709 are also tried on
    // empty data.
    n.Ide.modelo = 65;
    QString erro;
    EXPECT_NO_THROW(EXPECT_FALSE(ValidarRegrasdeNegocios(n, kConfigRegras, erro)));
    // Starts from the second line, since the header is not a rejection and would otherwise be read
    // as a code.
    const QStringList c = codigos(erro.section(QStringLiteral("\r\n"), 1));
    // Only the presence of these codes is required. An empty note may break further rules, and
    // neither those nor the order is fixed here.
    for (const char *codigo : {"701", "502", "897", "226", "228", "253", "207", "229", "704", "709", "769"})
        EXPECT_TRUE(c.contains(QString::fromLatin1(codigo))) << codigo;
    // The number of an unfilled note reads as 0, and the header is still produced with it.
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Erro(s) nas Regras de negócios da nota: 0\r\n")));
}

} // namespace
