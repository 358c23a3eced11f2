// The item groups of the NF-e writer: ICMS case groups, the other taxes and the product groups.
#include "NFeTestSupport.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TimeZone.h"

#include <functional>
#include <gtest/gtest.h>

using namespace fis;
using namespace nfeteste;

namespace {

// Checks the item part of the invoice XML by filling a base note, changing its first item and
// comparing the text TNFeW produces with literal XML. Most cases go through escreverItem, which
// builds a fresh note and writer per call and returns the XML cut into pieces along with the alert
// list, so cases share no note state. The ICMS test and the other-taxes test are tables run by a
// loop; the later tests build their notes step by step, and some drive TNFeW directly when they
// need the model afterwards or several items. The one setting that outlives a note is the time
// zone mode, which each test holds in a guard object for its whole body.
struct TFusoTabela {
    // The mode must be set before any note is written, so each test declares this guard as its
    // first statement.
    TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzTabelaUF); }
    // Runs on every way out of the test, including a thrown exception. It sets tzSistema outright
    // instead of the mode found on entry, so a nested guard would end the table mode for the outer
    // one too.
    ~TFusoTabela() { ObterTimeZoneConf().setModoDeteccao(tzSistema); }
};

// Amounts are given as decimal text, so a case such as C("7.2") does not start from a binary
// double that can only approximate 7.2.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Holds copies of the text, so a result stays usable after the note and writer inside escreverItem
// are gone. A piece whose tags are not in the XML is an empty string, which makes a contains check
// fail and a negated contains check pass.
struct TItemEscrito {
    QString xml, imposto, prod, det;
    QStringList alertas;
    bool ok = false;
};

// Returns the text from inicio to fim with both tags included, or an empty string if either is not
// found. With ultimo the closing tag is searched from the end, so the cut runs to the last one in
// the document; otherwise the first one after inicio ends it.
QString entre(const QString &xml, const QString &inicio, const QString &fim, bool ultimo = false)
{
    const qsizetype i = xml.indexOf(inicio);
    if (i < 0)
        return QString();
    // Searching from i skips a closing tag that stands before the opening one, which would
    // otherwise give a negative length.
    const qsizetype f = ultimo ? xml.lastIndexOf(fim) : xml.indexOf(fim, i);
    return f < 0 ? QString() : xml.mid(i, f + fim.size() - i);
}

// Works in a fixed order: base note, then ajustar on the note and its first item, then opcoes on
// the writer, then GerarXml. A case can therefore override anything the base note set, and options
// are in place before the first tag is written. Leaving opcoes out keeps the writer's defaults.
TItemEscrito escreverItem(int modelo, double versao, const std::function<void(TNFe &, TDetCollectionItem &)> &ajustar,
                          const std::function<void(TNFeW &)> &opcoes = {})
{
    TNFe n;
    preencherNotaBase(n, modelo, versao);
    TDetCollectionItem &d = n.Det.Items(0);
    // Cleared before ajustar runs, so the total-tax amount of the base note stays out of the
    // compared text while a case could still set its own.
    d.Imposto.vTotTrib = Currency();
    ajustar(n, d);
    // The writer receives the address of the local note, so the note has to be declared first and
    // outlive it.
    TNFeW w(&n);
    // An empty std::function converts to false; calling it without this test would throw
    // std::bad_function_call.
    if (opcoes)
        opcoes(w);
    TItemEscrito r;
    r.ok = w.GerarXml();
    r.xml = w.Gerador().ArquivoFormatoXML;
    r.alertas = w.Gerador().ListaDeAlertas;
    // The space in "<det " keeps the search from stopping at longer tag names that begin with det.
    // The cut goes to the last closing tag, so for a note with several items it would span all of
    // them.
    r.det = entre(r.xml, QStringLiteral("<det "), QStringLiteral("</det>"), true);
    r.imposto = entre(r.xml, QStringLiteral("<imposto>"), QStringLiteral("</imposto>"));
    r.prod = entre(r.xml, QStringLiteral("<prod>"), QStringLiteral("</prod>"));
    // A non-fatal check made for every document that passes through here. If it fails the result
    // is still returned and the comparisons of the case still run, but the failure is reported at
    // this line without the case name.
    EXPECT_TRUE(bemFormadoXmllint(r.xml));
    guardarNumerado(QStringLiteral("impostos"), r.xml);
    return r;
}

// Cuts the outer ICMS group out of the imposto text. The closing tag is searched from the end
// because CST 45 and the other-state case write an ICMS element inside the ICMS element; the first
// closing tag would cut those short.
QString icmsDe(const QString &imposto)
{
    const qsizetype i = imposto.indexOf(QStringLiteral("<ICMS>"));
    const qsizetype f = imposto.lastIndexOf(QStringLiteral("</ICMS>"));
    // The 7 is the length of "</ICMS>", so the closing tag is part of the result.
    return i < 0 || f < 0 ? QString() : imposto.mid(i, f + 7 - i);
}

// Replaces the whole structure with a default one, so no ICMS amount of the base note leaks into a
// case. The origin is reset as well, which is why every expected text starts with origin 0.
void zerarIcms(TICMS &c) { c = TICMS(); }

} // namespace

TEST(NFeImpostos, GruposDoIcms)
{
    TFusoTabela fuso;
    using F = std::function<void(TICMS &)>;
    // Own-tax values that agree with each other: 18% of a base of 100 is 18. Cases combine this
    // filler with st by calling one after the other, and set their special fields afterwards.
    const F proprio = [](TICMS &c) {
        c.modBC = dbiValorOperacao;
        c.vBC = C("100");
        c.pICMS = C("18");
        c.vICMS = C("18");
    };
    // Substitution values that continue the same example: 100 plus a 40% margin gives a base of
    // 140, 18% of that is 25.20, and taking off the own tax of 18 leaves 7.20.
    const F st = [](TICMS &c) {
        c.modBCST = dbisMargemValorAgregado;
        c.pMVAST = C("40");
        c.vBCST = C("140");
        c.pICMSST = C("18");
        c.vICMSST = C("7.2");
    };
    const QString P = QStringLiteral("<orig>0</orig>");
    // Rates have four decimals here, which fits the 3.10 and 4.00 cases. The 2.00 and 3.00 cases
    // expect two (18.00) and so spell their text out. So do cases that put pRedBC among these
    // tags, before vBC for CST 20 but after it for CST 10 with a split.
    const QString own4 = QStringLiteral("<modBC>3</modBC><vBC>100.00</vBC><pICMS>18.0000</pICMS><vICMS>18.00</vICMS>");
    // Fits the 4.00 groups that write the margin with four decimals. CST 90 expects pMVAST as
    // 40.00 even in 4.00, and the 3.00 case for CST 70 has two decimals throughout, so neither can
    // use this constant.
    const QString st4 = QStringLiteral("<modBCST>4</modBCST><pMVAST>40.0000</pMVAST><vBCST>140.00</vBCST><pICMSST>18.0000</pICMSST>"
                                       "<vICMSST>7.20</vICMSST>");
    // One row is one complete note. The row lambdas capture proprio and st by reference, so those
    // two must stay declared above the table and alive while the loop runs.
    struct Caso {
        const char *nome;
        // Decides which code picks the group: with crtSimplesNacional the CSOSN does, even when a
        // CST is set as in SN101, while crtSimplesExcessoReceita goes by the CST although a CSOSN
        // is set too.
        TfisCRT crt;
        double versao;
        // Controls whether zero withheld amounts are written for CST 60 and the Rep41 case. The
        // zeros appear with fgtSempre and fgtSomenteProducao but not with fgtSomenteHomologacao,
        // so the base note counts as a production one.
        TForcarGeracaoTag forcar;
        F valores;
        // The full group with its outer ICMS tags. Rows also pin what is left out: CST 00 with
        // vFCP set writes pFCP and vFCP in 4.00, yet drops both in 2.00, and vBCFCP does not
        // appear although it was filled.
        QString icms;
        // Expected number of alerts; a negative value means the number is not checked. An empty
        // CSOSN still writes a group, ICMSSN with code 0, and raises one alert.
        int alertas;
    } casos[] = {
        {"00", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst00; proprio(c); },
         QStringLiteral("<ICMS><ICMS00>") + P + QStringLiteral("<CST>00</CST>") + own4 + QStringLiteral("</ICMS00></ICMS>"), 0},
        {"00 so vFCP", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst00; proprio(c); c.vFCP = C("2"); c.vBCFCP = C("100"); },
         QStringLiteral("<ICMS><ICMS00>") + P + QStringLiteral("<CST>00</CST>") + own4
             + QStringLiteral("<pFCP>0.0000</pFCP><vFCP>2.00</vFCP></ICMS00></ICMS>"), 0},
        {"00 em 2.00", crtRegimeNormal, 2.0, fgtNunca, [&](TICMS &c) { c.CST = cst00; proprio(c); c.vFCP = C("2"); },
         QStringLiteral("<ICMS><ICMS00>") + P + QStringLiteral("<CST>00</CST><modBC>3</modBC><vBC>100.00</vBC><pICMS>18.00</pICMS>"
                                                              "<vICMS>18.00</vICMS></ICMS00></ICMS>"), 0},
        {"10", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst10; proprio(c); st(c); },
         QStringLiteral("<ICMS><ICMS10>") + P + QStringLiteral("<CST>10</CST>") + own4 + st4 + QStringLiteral("</ICMS10></ICMS>"), 0},
        {"10 com particao", crtRegimeNormal, 4.0, fgtNunca,
         [&](TICMS &c) { c.CST = cst10; proprio(c); st(c); c.UFST = QStringLiteral("RJ"); c.pBCOp = C("50"); c.pRedBC = C("10"); },
         QStringLiteral("<ICMS><ICMS10>") + P + QStringLiteral("<CST>10</CST><modBC>3</modBC><vBC>100.00</vBC><pRedBC>10.00</pRedBC>"
                                                              "<pICMS>18.0000</pICMS><vICMS>18.00</vICMS>")
             + st4 + QStringLiteral("<pBCOp>50.0000</pBCOp><UFST>RJ</UFST></ICMS10></ICMS>"), 0},
        {"Part10", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cstPart10; proprio(c); st(c); c.UFST = QStringLiteral("RJ"); },
         QStringLiteral("<ICMS><ICMSPart>") + P + QStringLiteral("<CST>10</CST>") + own4 + st4
             + QStringLiteral("<pBCOp>0.0000</pBCOp><UFST>RJ</UFST></ICMSPart></ICMS>"), 0},
        {"20 desonerado 3.10", crtRegimeNormal, 3.1, fgtNunca,
         [&](TICMS &c) { c.CST = cst20; proprio(c); c.pRedBC = C("33.33"); c.vICMSDeson = C("5"); c.motDesICMS = mdiOutros; },
         QStringLiteral("<ICMS><ICMS20>") + P + QStringLiteral("<CST>20</CST><modBC>3</modBC><pRedBC>33.3300</pRedBC><vBC>100.00</vBC>"
                                                              "<pICMS>18.0000</pICMS><vICMS>18.00</vICMS><vICMSDeson>5.00</vICMSDeson>"
                                                              "<motDesICMS>9</motDesICMS></ICMS20></ICMS>"), 0},
        {"20 desonerado 3.00", crtRegimeNormal, 3.0, fgtNunca,
         [&](TICMS &c) { c.CST = cst20; proprio(c); c.vICMSDeson = C("5"); },
         QStringLiteral("<ICMS><ICMS20>") + P + QStringLiteral("<CST>20</CST><modBC>3</modBC><pRedBC>0.00</pRedBC><vBC>100.00</vBC>"
                                                              "<pICMS>18.00</pICMS><vICMS>18.00</vICMS></ICMS20></ICMS>"), 0},
        {"30 com FCPST", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst30; st(c); c.vFCPST = C("1.4"); },
         QStringLiteral("<ICMS><ICMS30>") + P + QStringLiteral("<CST>30</CST>") + st4
             + QStringLiteral("<vBCFCPST>0.00</vBCFCPST><pFCPST>0.0000</pFCPST><vFCPST>1.40</vFCPST></ICMS30></ICMS>"), 0},
        {"40 em 2.00 sem valor", crtRegimeNormal, 2.0, fgtNunca, [&](TICMS &c) { c.CST = cst40; },
         QStringLiteral("<ICMS><ICMS40>") + P + QStringLiteral("<CST>40</CST></ICMS40></ICMS>"), 0},
        {"41 em 2.00 com valor", crtRegimeNormal, 2.0, fgtNunca, [&](TICMS &c) { c.CST = cst41; c.vICMS = C("3"); c.motDesICMS = mdiTaxi; },
         QStringLiteral("<ICMS><ICMS40>") + P + QStringLiteral("<CST>41</CST><vICMS>3.00</vICMS><motDesICMS>1</motDesICMS></ICMS40></ICMS>"), 0},
        {"50 desonerado 4.00", crtRegimeNormal, 4.0, fgtNunca,
         [&](TICMS &c) { c.CST = cst50; c.vICMS = C("3"); c.vICMSDeson = C("3"); c.motDesICMS = mdiSuframa; },
         QStringLiteral("<ICMS><ICMS40>") + P + QStringLiteral("<CST>50</CST><vICMSDeson>3.00</vICMSDeson><motDesICMS>7</motDesICMS>"
                                                              "</ICMS40></ICMS>"), 0},
        {"51 sem modalidade", crtRegimeNormal, 4.0, fgtNunca,
         [&](TICMS &c) { c.CST = cst51; c.modBC = dbiNenhum; c.vBC = C("100"); c.pICMS = C("18"); c.vICMSOp = C("18"); c.pDif = C("100"); c.vICMSDif = C("18"); },
         QStringLiteral("<ICMS><ICMS51>") + P + QStringLiteral("<CST>51</CST><pRedBC>0.0000</pRedBC><vBC>100.00</vBC><pICMS>18.0000</pICMS>"
                                                              "<vICMSOp>18.00</vICMSOp><pDif>100.0000</pDif><vICMSDif>18.00</vICMSDif>"
                                                              "<vICMS>0.00</vICMS></ICMS51></ICMS>"), 0},
        {"60 zerado", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst60; },
         QStringLiteral("<ICMS><ICMS60>") + P + QStringLiteral("<CST>60</CST></ICMS60></ICMS>"), 0},
        {"60 forcado", crtRegimeNormal, 4.0, fgtSempre, [&](TICMS &c) { c.CST = cst60; },
         QStringLiteral("<ICMS><ICMS60>") + P + QStringLiteral("<CST>60</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
                                                              "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet>"
                                                              "</ICMS60></ICMS>"), 0},
        {"60 forcado so em homologacao", crtRegimeNormal, 4.0, fgtSomenteHomologacao, [&](TICMS &c) { c.CST = cst60; },
         QStringLiteral("<ICMS><ICMS60>") + P + QStringLiteral("<CST>60</CST></ICMS60></ICMS>"), 0},
        {"60 antes de 2.00", crtRegimeNormal, 1.1, fgtNunca, [&](TICMS &c) { c.CST = cst60; st(c); c.vBCSTRet = C("9"); },
         QStringLiteral("<ICMS><ICMS60>") + P + QStringLiteral("<CST>60</CST><vBCST>140.00</vBCST><vICMSST>7.20</vICMSST></ICMS60></ICMS>"), -1},
        {"60 em 3.10 com retido", crtRegimeNormal, 3.1, fgtNunca, [&](TICMS &c) { c.CST = cst60; st(c); c.vBCSTRet = C("9"); c.vICMSSTRet = C("1"); },
         QStringLiteral("<ICMS><ICMS60>") + P + QStringLiteral("<CST>60</CST><vBCSTRet>9.00</vBCSTRet><vICMSSTRet>1.00</vICMSSTRet></ICMS60></ICMS>"), 0},
        {"70 desonerado 3.00", crtRegimeNormal, 3.0, fgtNunca,
         [&](TICMS &c) { c.CST = cst70; proprio(c); st(c); c.pRedBC = C("10"); c.vICMSDeson = C("2"); c.motDesICMS = mdiOutros; },
         QStringLiteral("<ICMS><ICMS70>") + P + QStringLiteral("<CST>70</CST><modBC>3</modBC><pRedBC>10.00</pRedBC><vBC>100.00</vBC>"
                                                              "<pICMS>18.00</pICMS><vICMS>18.00</vICMS><modBCST>4</modBCST>"
                                                              "<pMVAST>40.00</pMVAST><vBCST>140.00</vBCST><pICMSST>18.00</pICMSST>"
                                                              "<vICMSST>7.20</vICMSST><vICMSDeson>2.00</vICMSDeson>"
                                                              "<motDesICMS>9</motDesICMS></ICMS70></ICMS>"), 0},
        {"90 so ST", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst90; st(c); c.vICMSDeson = C("1"); c.motDesICMS = mdiOutros; },
         QStringLiteral("<ICMS><ICMS90>") + P + QStringLiteral("<CST>90</CST><modBCST>4</modBCST><pMVAST>40.00</pMVAST><vBCST>140.00</vBCST>"
                                                              "<pICMSST>18.0000</pICMSST><vICMSST>7.20</vICMSST>"
                                                              "<vICMSDeson>1.00</vICMSDeson><motDesICMS>9</motDesICMS></ICMS90></ICMS>"), 0},
        {"Part90 sem desoneracao", crtRegimeNormal, 4.0, fgtNunca,
         [&](TICMS &c) { c.CST = cstPart90; proprio(c); c.vICMSDeson = C("1"); c.UFST = QStringLiteral("MG"); c.pBCOp = C("100"); },
         QStringLiteral("<ICMS><ICMSPart>") + P + QStringLiteral("<CST>90</CST>") + own4
             + QStringLiteral("<pBCOp>100.0000</pBCOp><UFST>MG</UFST></ICMSPart></ICMS>"), 0},
        {"Rep60 em 3.10", crtRegimeNormal, 3.1, fgtNunca,
         [&](TICMS &c) { c.CST = cstRep60; c.vBCSTRet = C("10"); c.vICMSSTRet = C("1.8"); c.pST = C("18"); },
         QStringLiteral("<ICMS><ICMS60>") + P + QStringLiteral("<CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.80</vICMSSTRet>"
                                                              "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMS60></ICMS>"), 0},
        {"Rep60 em 4.00", crtRegimeNormal, 4.0, fgtNunca,
         [&](TICMS &c) { c.CST = cstRep60; c.vBCSTRet = C("10"); c.vICMSSTRet = C("1.8"); c.vFCPSTRet = C("0.2"); },
         QStringLiteral("<ICMS><ICMSST>") + P + QStringLiteral("<CST>60</CST><vBCSTRet>10.00</vBCSTRet><vICMSSTRet>1.80</vICMSSTRet>"
                                                              "<vFCPSTRet>0.20</vFCPSTRet><vBCSTDest>0.00</vBCSTDest>"
                                                              "<vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>"), 0},
        {"Rep41 forcado", crtRegimeNormal, 4.0, fgtSomenteProducao, [&](TICMS &c) { c.CST = cstRep41; },
         QStringLiteral("<ICMS><ICMSST>") + P + QStringLiteral("<CST>41</CST><vBCSTRet>0.00</vBCSTRet><pST>0.0000</pST>"
                                                              "<vICMSSubstituto>0.00</vICMSSubstituto><vICMSSTRet>0.00</vICMSSTRet>"
                                                              "<vBCSTDest>0.00</vBCSTDest><vICMSSTDest>0.00</vICMSSTDest></ICMSST></ICMS>"), 0},
        {"80", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst80; proprio(c); },
         QStringLiteral("<ICMS><ICMS80>") + P + QStringLiteral("<CST>80</CST></ICMS80></ICMS>"), 0},
        {"45 aninhado", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst45; },
         QStringLiteral("<ICMS><ICMS>") + P + QStringLiteral("<CST>45</CST></ICMS></ICMS>"), 0},
        {"outra UF aninhado", crtRegimeNormal, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cstICMSOutraUF; },
         QStringLiteral("<ICMS><ICMS>") + P + QStringLiteral("<CST>90</CST></ICMS></ICMS>"), 0},
        {"SN101", crtSimplesNacional, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst00; c.CSOSN = csosn101; c.pCredSN = C("1.25"); c.vCredICMSSN = C("0.32"); },
         QStringLiteral("<ICMS><ICMSSN101>") + P + QStringLiteral("<CSOSN>101</CSOSN><pCredSN>1.2500</pCredSN><vCredICMSSN>0.32</vCredICMSSN>"
                                                                 "</ICMSSN101></ICMS>"), 0},
        {"SN400 no grupo 102", crtSimplesNacional, 4.0, fgtNunca, [&](TICMS &c) { c.CSOSN = csosn400; },
         QStringLiteral("<ICMS><ICMSSN102>") + P + QStringLiteral("<CSOSN>400</CSOSN></ICMSSN102></ICMS>"), 0},
        {"SN201 FCPST opcional", crtSimplesNacional, 4.0, fgtNunca, [&](TICMS &c) { c.CSOSN = csosn201; st(c); c.vFCPST = C("1"); c.pCredSN = C("2"); },
         QStringLiteral("<ICMS><ICMSSN201>") + P + QStringLiteral("<CSOSN>201</CSOSN>") + st4
             + QStringLiteral("<vFCPST>1.00</vFCPST><pCredSN>2.0000</pCredSN><vCredICMSSN>0.00</vCredICMSSN></ICMSSN201></ICMS>"), 0},
        {"SN203 no grupo 202", crtSimplesNacional, 4.0, fgtNunca, [&](TICMS &c) { c.CSOSN = csosn203; st(c); },
         QStringLiteral("<ICMS><ICMSSN202>") + P + QStringLiteral("<CSOSN>203</CSOSN>") + st4 + QStringLiteral("</ICMSSN202></ICMS>"), 0},
        {"SN500 retido", crtSimplesNacional, 4.0, fgtNunca,
         [&](TICMS &c) { c.CSOSN = csosn500; c.vBCSTRet = C("10"); c.vICMSSTRet = C("1.8"); },
         QStringLiteral("<ICMS><ICMSSN500>") + P + QStringLiteral("<CSOSN>500</CSOSN><vBCSTRet>10.00</vBCSTRet><pST>0.0000</pST>"
                                                                 "<vICMSSTRet>1.80</vICMSSTRet></ICMSSN500></ICMS>"), 0},
        {"SN900 sem credito", crtSimplesNacional, 4.0, fgtNunca, [&](TICMS &c) { c.CSOSN = csosn900; proprio(c); },
         QStringLiteral("<ICMS><ICMSSN900>") + P + QStringLiteral("<CSOSN>900</CSOSN>") + own4 + QStringLiteral("</ICMSSN900></ICMS>"), 0},
        {"SN vazio", crtSimplesNacional, 4.0, fgtNunca, [&](TICMS &c) { c.CSOSN = csosnVazio; },
         QStringLiteral("<ICMS><ICMSSN>") + P + QStringLiteral("<CSOSN>0</CSOSN></ICMSSN></ICMS>"), 1},
        {"excesso de receita usa CST", crtSimplesExcessoReceita, 4.0, fgtNunca, [&](TICMS &c) { c.CST = cst00; c.CSOSN = csosn101; proprio(c); },
         QStringLiteral("<ICMS><ICMS00>") + P + QStringLiteral("<CST>00</CST>") + own4 + QStringLiteral("</ICMS00></ICMS>"), 0},
    };
    for (const Caso &c : casos) {
        const TItemEscrito r = escreverItem(55, c.versao,
            [&](TNFe &n, TDetCollectionItem &d) {
                n.Emit.CRT = c.crt;
                // Has to come before the row's values are applied, or it would erase them.
                zerarIcms(d.Imposto.ICMS);
                c.valores(d.Imposto.ICMS);
            },
            [&](TNFeW &w) { w.Opcoes().ForcarGerarTagRejeicao938 = c.forcar; });
        // Compares the group character for character, so a changed tag order, number of decimals
        // or extra zero tag fails the row. The name tells the failing row apart, since all rows
        // share this line.
        EXPECT_EQ(icmsDe(r.imposto), c.icms) << c.nome;
        if (c.alertas >= 0) {
            EXPECT_EQ(r.alertas.size(), c.alertas) << c.nome << "\n" << r.alertas.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST(NFeImpostos, IpiIiPisCofinsEIssqn)
{
    TFusoTabela fuso;
    using F = std::function<void(TNFe &, TDetCollectionItem &)>;
    // Rows start from the tax values of the base note and change just what they name, unlike the
    // ICMS table. PIS and COFINS rows therefore assign a fresh TPIS or TCOFINS first, whose
    // default code is 01.
    struct Caso {
        const char *nome;
        int modelo;
        double versao;
        F ajustar;
        // Always compared, so an empty text is a claim too: nothing may stand between the ICMS
        // group and PIS. That is how the rows for an untouched IPI and for model 65 show that no
        // IPI group is written.
        QString trecho;    // expected text between </ICMS> (or <imposto> for services) and <PIS>
        QString pis;       // expected PIS..COFINSST text; empty: not checked
        // The complete list of messages in order, so an empty list means that no alert may be
        // raised.
        QStringList alertas;
    } casos[] = {
        {"IPI 53 nao tributado", 55, 4.0, [](TNFe &, TDetCollectionItem &d) { d.Imposto.IPI.CST = ipi53; },
         QStringLiteral("<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI>"), QString(), {}},
        {"IPI intocado", 55, 4.0, [](TNFe &, TDetCollectionItem &) {}, QString(), QString(), {}},
        {"IPI so cEnq", 55, 4.0, [](TNFe &, TDetCollectionItem &d) { d.Imposto.IPI.cEnq = QStringLiteral("101"); },
         QStringLiteral("<IPI><cEnq>101</cEnq><IPITrib><CST>00</CST><vBC>0.00</vBC><pIPI>0.0000</pIPI><vIPI>0.00</vIPI></IPITrib></IPI>"),
         QString(), {}},
        {"IPI por quantidade vence", 55, 3.1,
         [](TNFe &, TDetCollectionItem &d) {
             // Fills both ways of charging IPI at once, by value (10 at 5%) and by quantity (2
             // units at 0.5, which gives the 1.00 in vIPI). The quantity form is written, the
             // value form is dropped and an alert reports the clash. cEnq is not set here and
             // comes out as 999.
             TIPI &p = d.Imposto.IPI;
             p.CST = ipi50;
             p.clEnq = QStringLiteral("A1");
             p.vBC = C("10");
             p.pIPI = C("5");
             p.qUnid = C("2");
             p.vUnid = C("0.5");
             p.vIPI = C("1");
         },
         QStringLiteral("<IPI><clEnq>A1</clEnq><cEnq>999</cEnq><IPITrib><CST>50</CST><qUnid>2.0000</qUnid><vUnid>0.5000</vUnid>"
                        "<vIPI>1.00</vIPI></IPITrib></IPI>"),
         QString(),
         {QStringLiteral("TAG:<det nItem=\"1\"><imposto><IPI> ID:O07/IPITrib(IPI Tributável) - As TAG <vBC> e <pIPI> não podem ser "
                         "informadas em conjunto com as TAG <qUnid> e <vUnid>.")}},
        {"NFC-e sem IPI", 65, 4.0, [](TNFe &, TDetCollectionItem &d) { d.Imposto.IPI.CST = ipi53; d.Imposto.IPI.vIPI = C("1"); },
         QString(), QString(), {}},
        {"II por CFOP de importacao", 55, 4.0, [](TNFe &, TDetCollectionItem &d) { d.Prod.CFOP = QStringLiteral("3102"); },
         QStringLiteral("<II><vBC>0.00</vBC><vDespAdu>0.00</vDespAdu><vII>0.00</vII><vIOF>0.00</vIOF></II>"), QString(), {}},
        {"PIS e COFINS NT e Outr na NFC-e", 65, 4.0,
         [](TNFe &, TDetCollectionItem &d) { d.Imposto.PIS = TPIS(); d.Imposto.PIS.CST = pis07; d.Imposto.COFINS = TCOFINS(); d.Imposto.COFINS.CST = cof99; },
         QString(),
         QStringLiteral("<PIS><PISNT><CST>07</CST></PISNT></PIS><COFINS><COFINSOutr><CST>99</CST><vBC>0.00</vBC><pCOFINS>0.0000</pCOFINS>"
                        "<vCOFINS>0.00</vCOFINS></COFINSOutr></COFINS>"),
         {}},
        {"PIS 01 zerado na NFC-e some", 65, 4.0,
         [](TNFe &, TDetCollectionItem &d) { d.Imposto.PIS = TPIS(); d.Imposto.COFINS = TCOFINS(); },
         QString(), QStringLiteral("-"), {}},
        {"PIS 01 zerado na NF-e", 55, 4.0,
         [](TNFe &, TDetCollectionItem &d) { d.Imposto.PIS = TPIS(); d.Imposto.COFINS = TCOFINS(); d.Imposto.COFINS.CST = cof03; },
         QString(),
         QStringLiteral("<PIS><PISAliq><CST>01</CST><vBC>0.00</vBC><pPIS>0.0000</pPIS><vPIS>0.00</vPIS></PISAliq></PIS><COFINS><COFINSQtde>"
                        "<CST>03</CST><qBCProd>0.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vCOFINS>0.00</vCOFINS></COFINSQtde></COFINS>"),
         {}},
        {"PISOutr com as duas formas", 55, 4.0,
         [](TNFe &, TDetCollectionItem &d) {
             d.Imposto.PIS = TPIS();
             d.Imposto.PIS.CST = pis49;
             d.Imposto.PIS.vBC = C("10");
             // With a value base of 10 also present, the quantity form is again the one written,
             // with an alert. The unit rate was left at zero and still appears as 0.0000.
             d.Imposto.PIS.qBCProd = C("1");
             d.Imposto.COFINS = TCOFINS();
             d.Imposto.COFINS.CST = cof08;
         },
         QString(),
         QStringLiteral("<PIS><PISOutr><CST>49</CST><qBCProd>1.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vPIS>0.00</vPIS></PISOutr>"
                        "</PIS><COFINS><COFINSNT><CST>08</CST></COFINSNT></COFINS>"),
         {QStringLiteral("TAG:<det nItem=\"1\"><imposto><PIS> ID:Q05/PISOutr(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não "
                         "podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.")}},
        {"PISST e COFINSST", 55, 4.0,
         [](TNFe &, TDetCollectionItem &d) {
             d.Imposto.PIS = TPIS();
             d.Imposto.PIS.CST = pis05;
             d.Imposto.COFINS = TCOFINS();
             d.Imposto.COFINS.CST = cof05;
             // Both forms are filled here as well, but the outcome differs from IPI and PISOutr:
             // two PISST groups are written, one per form, next to the alert.
             d.Imposto.PISST.vBc = C("10");
             d.Imposto.PISST.pPis = C("1.65");
             d.Imposto.PISST.qBCProd = C("2");
             // 1.65% of 10 is 0.165, rounded to 0.17. Both PISST groups repeat this same amount.
             d.Imposto.PISST.vPIS = C("0.17");
             d.Imposto.COFINSST.vCOFINS = C("3");   // only the value: nothing is written
         },
         QString(),
         QStringLiteral("<PIS><PISNT><CST>05</CST></PISNT></PIS><PISST><vBC>10.00</vBC><pPIS>1.6500</pPIS><vPIS>0.17</vPIS></PISST>"
                        "<PISST><qBCProd>2.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vPIS>0.17</vPIS></PISST>"
                        "<COFINS><COFINSNT><CST>05</CST></COFINSNT></COFINS>"),
         {QStringLiteral("TAG:<det nItem=\"1\"><imposto> ID:R01/PISST(Grupo PIS outras operações) - As TAG <vBC> e <pPIS> não podem "
                         "ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>.")}},
    };
    for (const Caso &c : casos) {
        const TItemEscrito r = escreverItem(c.modelo, c.versao, c.ajustar);
        // The 7 steps over "</ICMS>" itself, so the compared text starts right after the group.
        // This relies on the item having an ICMS group, as goods items do.
        const qsizetype i = r.imposto.indexOf(QStringLiteral("</ICMS>")) + 7;
        // The closing bracket matters: without it the search would also match PISST.
        const qsizetype p = r.imposto.indexOf(QStringLiteral("<PIS>"));
        const qsizetype fimC = r.imposto.indexOf(QStringLiteral("</imposto>"));
        // Between ICMS and PIS (or the end of imposto when no PIS group is written).
        const QString meio = r.imposto.mid(i, (p < 0 ? fimC : p) - i);
        // When no PIS group exists the text runs to the end of imposto, so the row whose PIS
        // disappears on model 65 also shows that no COFINS group is left behind.
        EXPECT_EQ(meio, c.trecho) << c.nome;
        if (!c.pis.isEmpty()) {   // "-": no PIS group at all
            // Runs from PIS to the end of imposto, so PISST, COFINS, COFINSST and anything written
            // after them must match too.
            EXPECT_EQ(p < 0 ? QStringLiteral("-") : r.imposto.mid(p, fimC - p), c.pis) << c.nome;
        }
        EXPECT_EQ(r.alertas, c.alertas) << c.nome;
    }
}

TEST(NFeImpostos, ServicoIcmsUFDestEDevolucao)
{
    TFusoTabela fuso;
    // A service item whose numbers agree: 5% of 100 is 5. The later calls run this filler first
    // and then change single fields, since running it last would overwrite them.
    auto servico = [](TNFe &, TDetCollectionItem &d) {
        TISSQN &s = d.Imposto.ISSQN;
        s.vBC = C("100");
        s.vAliq = C("5");
        s.vISSQN = C("5");
        s.cMunFG = 3550308;
        s.cListServ = QStringLiteral("14.01");
        s.indISS = iiExigivel;
        s.indIncentivo = iiNao;
        s.indISSRet = iirSim;   // never written
        // Set so that each layout shows whether a service item may carry IPI: 3.10 writes the
        // group, 2.00 leaves it out.
        d.Imposto.IPI.CST = ipi53;
    };
    TItemEscrito r = escreverItem(55, 3.1, servico);
    EXPECT_FALSE(r.imposto.contains(QStringLiteral("<ICMS>")));
    EXPECT_FALSE(r.imposto.contains(QStringLiteral("<II>")));
    // One unbroken text, so it also fixes that IPI comes directly before ISSQN and that indISSRet,
    // although set, does not follow indIncentivo.
    EXPECT_TRUE(r.imposto.contains(QStringLiteral(
        "<IPI><cEnq>999</cEnq><IPINT><CST>53</CST></IPINT></IPI><ISSQN><vBC>100.00</vBC><vAliq>5.0000</vAliq><vISSQN>5.00</vISSQN>"
        "<cMunFG>3550308</cMunFG><cListServ>14.01</cListServ><indISS>1</indISS><indIncentivo>2</indIncentivo></ISSQN>")))
        << r.imposto.toStdString();
    EXPECT_TRUE(r.alertas.isEmpty()) << r.alertas.join(QLatin1Char('\n')).toStdString();

    // Without the dot the service code has four characters instead of the five of 14.01, which is
    // below the minimum in 3.10 and raises the length alert.
    r = escreverItem(55, 3.1, [&](TNFe &n, TDetCollectionItem &d) { servico(n, d); d.Imposto.ISSQN.cListServ = QStringLiteral("1401"); });
    EXPECT_EQ(r.alertas, QStringList{QStringLiteral("TAG:<det nItem=\"1\"><imposto><ISSQN> ID:U06/cListServ(Lista Prestação de Serviços)"
                                                    " - Tamanho menor que o mínimo permitido [1401].")});
    r = escreverItem(55, 2.0, [&](TNFe &n, TDetCollectionItem &d) {
        servico(n, d);
        d.Imposto.ISSQN.cListServ = QStringLiteral("1401");
        d.Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL;
    });
    EXPECT_FALSE(r.imposto.contains(QStringLiteral("<IPI>")));   // a 2.00 service item has no IPI
    // 2.00 takes the code without a dot and closes the group with cSitTrib; indISS and
    // indIncentivo are filled by servico but do not appear.
    EXPECT_TRUE(r.imposto.contains(QStringLiteral("<cListServ>1401</cListServ><cSitTrib>N</cSitTrib></ISSQN>")));
    r = escreverItem(55, 3.0, [&](TNFe &n, TDetCollectionItem &d) {
        servico(n, d);
        d.Imposto.ISSQN.cListServ = QStringLiteral("1401");
        d.Imposto.ISSQN.cSitTrib = ISSQNcSitTribNORMAL;   // in 3.00 only cSitTrib makes a service item
    });
    // The closing tag directly after cListServ is the point: in 3.00 cSitTrib must be set, yet
    // neither it nor indISS and indIncentivo are written.
    EXPECT_TRUE(r.imposto.contains(QStringLiteral("<cListServ>1401</cListServ></ISSQN>")));

    // Sale to another state with matching numbers: 18% minus 12% leaves 6% of 100, and a share of
    // 100% gives the whole 6 to the destination, so the sender's part stays zero. The poverty fund
    // is 2% of 100. The two return fields belong to the item, not to its taxes.
    auto partilha = [](TNFe &, TDetCollectionItem &d) {
        TICMSUFDest &u = d.Imposto.ICMSUFDest;
        u.vBCUFDest = C("100");
        u.vBCFCPUFDest = C("100");
        u.pFCPUFDest = C("2");
        u.pICMSUFDest = C("18");
        u.pICMSInter = C("12");
        u.pICMSInterPart = C("100");
        u.vFCPUFDest = C("2");
        u.vICMSUFDest = C("6");
        d.pDevol = C("50");
        d.vIPIDevol = C("1.5");
    };
    r = escreverItem(55, 4.0, partilha);
    // endsWith fixes this group as the last one in imposto. The interstate rate has two decimals
    // while the other rates have four, and the sender's amount is written as 0.00 although it was
    // not set.
    EXPECT_TRUE(r.imposto.endsWith(QStringLiteral(
        "<ICMSUFDest><vBCUFDest>100.00</vBCUFDest><vBCFCPUFDest>100.00</vBCFCPUFDest><pFCPUFDest>2.0000</pFCPUFDest>"
        "<pICMSUFDest>18.0000</pICMSUFDest><pICMSInter>12.00</pICMSInter><pICMSInterPart>100.0000</pICMSInterPart>"
        "<vFCPUFDest>2.00</vFCPUFDest><vICMSUFDest>6.00</vICMSUFDest><vICMSUFRemet>0.00</vICMSUFRemet></ICMSUFDest></imposto>")));
    // Checked in det because the return group stands outside imposto, between its end and the end
    // of the item.
    EXPECT_TRUE(r.det.contains(QStringLiteral("</imposto><impostoDevol><pDevol>50.00</pDevol><IPI><vIPIDevol>1.50</vIPIDevol></IPI>"
                                              "</impostoDevol></det>")));
    r = escreverItem(55, 3.1, partilha);
    // vBCFCPUFDest is filled as before but missing between these two tags, since 3.10 does not
    // write it.
    EXPECT_TRUE(r.imposto.contains(QStringLiteral("<vBCUFDest>100.00</vBCUFDest><pFCPUFDest>2.0000</pFCPUFDest>")));
    // Each group hangs on one field: a zero pICMSInterPart drops the whole destination group and a
    // zero pDevol drops the return group, even though the other amounts, such as vIPIDevol, are
    // still set.
    r = escreverItem(55, 4.0, [&](TNFe &n, TDetCollectionItem &d) { partilha(n, d); d.Imposto.ICMSUFDest.pICMSInterPart = Currency(); d.pDevol = Currency(); });
    // Searches the whole document for the bare name, so longer tags containing it, such as
    // vICMSUFDest, must be missing too.
    EXPECT_FALSE(r.xml.contains(QStringLiteral("ICMSUFDest")));
    EXPECT_FALSE(r.xml.contains(QStringLiteral("impostoDevol")));
}

TEST(NFeImpostos, ProdutoPorVersao)
{
    TFusoTabela fuso;
    // 4.00: empty GTINs become "SEM GTIN" in the text and in the model; CEST brings its companions.
    TNFe n;
    preencherNotaBase(n, 55);
    // A reference into the note, kept so that the checks after writing can see what GerarXml
    // changed in the model. escreverItem would not do here, as its note is gone when it returns.
    TProd &p = n.Det.Items(0).Prod;
    p.cEAN.clear();
    // Blanks count as empty: this field ends up with the same replacement text as the cleared one
    // above.
    p.cEANTrib = QStringLiteral("  ");
    // Written as 0300200, without the dots.
    p.CEST = QStringLiteral("03.002.00");
    p.indEscala = ieRelevante;
    p.CNPJFab = QStringLiteral("11222333000181");
    p.cBenef = QStringLiteral("SP123456");
    // Eleven decimals go in and ten come out in 4.00: 1.2345678901.
    p.vUnCom = 1.23456789012;
    // Comes out as 12, so the letters and the dash are dropped.
    p.nItemPed = QStringLiteral("item-12");
    TNFeW w(&n);
    w.GerarXml();
    const QString prod = entre(w.Gerador().ArquivoFormatoXML, QStringLiteral("<prod>"), QStringLiteral("</prod>"));
    EXPECT_EQ(prod, QStringLiteral("<prod><cProd>0001</cProd><cEAN>SEM GTIN</cEAN><xProd>ARROZ TIPO 1 5KG</xProd><NCM>10063021</NCM>"
                                   "<CEST>0300200</CEST><indEscala>S</indEscala><CNPJFab>11222333000181</CNPJFab>"
                                   "<cBenef>SP123456</cBenef><CFOP>5102</CFOP><uCom>UN</uCom><qCom>1.0000</qCom>"
                                   "<vUnCom>1.2345678901</vUnCom><vProd>25.90</vProd><cEANTrib>SEM GTIN</cEANTrib><uTrib>UN</uTrib>"
                                   "<qTrib>1.0000</qTrib><vUnTrib>25.9000000000</vUnTrib><indTot>1</indTot><nItemPed>12</nItemPed>"
                                   "</prod>"));
    // Writing has a side effect on the note: both GTIN fields now hold the replacement text. Code
    // that reuses a note after GerarXml sees these values and not the original blanks.
    EXPECT_EQ(p.cEAN, QStringLiteral("SEM GTIN"));
    EXPECT_EQ(p.cEANTrib, QStringLiteral("SEM GTIN"));

    // Before 4.00 the empty GTIN stays empty and CEST takes I05w; a bad GTIN gives the check's message.
    TItemEscrito r = escreverItem(55, 3.1, [](TNFe &, TDetCollectionItem &d) {
        d.Prod.cEAN.clear();
        // The check digit is wrong. Weighting the first twelve digits 1 and 3 in turn gives 135,
        // so the last digit must be 5 to reach 140, as in the 7891234567895 that the base note
        // uses.
        d.Prod.cEANTrib = QStringLiteral("7891234567890");
        d.Prod.CEST = QStringLiteral("0300200");
        d.Prod.cBenef = QStringLiteral("SP123456");
    });
    // CFOP directly after CEST shows that cBenef, although filled, is not written in 3.10; in 4.00
    // it stands between them.
    EXPECT_TRUE(r.prod.contains(QStringLiteral("<cEAN/><xProd>ARROZ TIPO 1 5KG</xProd><NCM>10063021</NCM><CEST>0300200</CEST><CFOP>")));
    // The alert does not hold the value back: the invalid code is still written as given.
    EXPECT_TRUE(r.prod.contains(QStringLiteral("<cEANTrib>7891234567890</cEANTrib>")));
    EXPECT_EQ(r.alertas, QStringList{QStringLiteral("TAG:<det nItem=\"1\"><prod> ID:I12/cEANTrib(Código de Barra do Item Tributação) - "
                                                    "Código GTIN inválido.")});

    // NFC-e in homologation: only item 1 gets the fixed description; numbering comes from the model.
    TNFe h;
    preencherNotaBase(h, 65);
    h.Ide.tpAmb = taHomologacao;
    novoItem(h, QStringLiteral("FEIJAO"));
    // The second item sits at index 1 but is numbered 7, which tells a number read from the model
    // apart from one counted by position.
    h.Det.Items(1).Prod.nItem = 7;
    TNFeW wh(&h);
    wh.GerarXml();
    const QString xh = wh.Gerador().ArquivoFormatoXML;
    EXPECT_TRUE(xh.contains(QStringLiteral("<det nItem=\"1\"><prod><cProd>0001</cProd><cEAN>7891234567895</cEAN><xProd>NOTA FISCAL "
                                           "EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL</xProd>")));
    EXPECT_TRUE(xh.contains(QStringLiteral("<det nItem=\"7\"><prod><cProd>0002</cProd><cEAN>7891234567895</cEAN><xProd>FEIJAO</xProd>")));
    // The counterpart for model 55: in the same environment the first item keeps its own
    // description.
    TNFe h55;
    preencherNotaBase(h55, 55);
    h55.Ide.tpAmb = taHomologacao;
    TNFeW w55(&h55);
    w55.GerarXml();
    EXPECT_TRUE(w55.Gerador().ArquivoFormatoXML.contains(QStringLiteral("<xProd>ARROZ TIPO 1 5KG</xProd>")));

    // Before 2.00 the unit values have four decimals.
    r = escreverItem(55, 1.1, [](TNFe &, TDetCollectionItem &) {});
    EXPECT_TRUE(r.prod.contains(QStringLiteral("<vUnCom>25.9000</vUnCom>")));
}

TEST(NFeImpostos, GruposDoProdutoELimites)
{
    TFusoTabela fuso;
    // GLP fuel: exactly 100 written with two decimals and optional; other values with four and required.
    TItemEscrito r = escreverItem(55, 4.0, [](TNFe &, TDetCollectionItem &d) {
        // Quantities and percentages that show the format rules side by side: 100 becomes 100.00,
        // 12.3456 keeps four decimals, and the meter readings get three.
        TComb &c = d.Prod.comb;
        c.cProdANP = 210203001;
        c.descANP = QStringLiteral("GLP");
        c.pGLP = C("100");
        // Zero on purpose: the tag must still appear, as 0.0000.
        c.pGNn = Currency();
        c.pGNi = C("12.3456");
        c.vPart = C("5");
        c.UFcons = QStringLiteral("SP");
        // A single filled field brings the whole CIDE group, with the unset rate and amount
        // written as zeros.
        c.CIDE.qBCProd = C("10");
        c.encerrante.nBico = 1;
        c.encerrante.nTanque = 2;
        c.encerrante.vEncIni = C("100");
        c.encerrante.vEncFin = C("110");
    });
    EXPECT_TRUE(r.prod.contains(QStringLiteral(
        "<comb><cProdANP>210203001</cProdANP><descANP>GLP</descANP><pGLP>100.00</pGLP><pGNn>0.0000</pGNn><pGNi>12.3456</pGNi>"
        "<vPart>5.00</vPart><UFCons>SP</UFCons><CIDE><qBCProd>10.0000</qBCProd><vAliqProd>0.0000</vAliqProd><vCIDE>0.00</vCIDE></CIDE>"
        "<encerrante><nBico>1</nBico><nTanque>2</nTanque><vEncIni>100.000</vEncIni><vEncFin>110.000</vEncFin></encerrante></comb>")))
        << r.prod.toStdString();
    // A description and a state without a product code are not enough to bring the fuel group.
    r = escreverItem(55, 4.0, [](TNFe &, TDetCollectionItem &d) { d.Prod.comb.descANP = QStringLiteral("X"); d.Prod.comb.UFcons = QStringLiteral("SP"); });
    EXPECT_FALSE(r.prod.contains(QStringLiteral("<comb>")));

    // med: two entries in 4.00 are both written with one alert; the ANVISA code check.
    r = escreverItem(55, 4.0, [](TNFe &, TDetCollectionItem &d) {
        // The first code has thirteen digits and passes; the second has six and raises the value
        // alert, but its entry is written all the same.
        for (const char *codigo : {"1234567890123", "123456"}) {
            TmedCollectionItem *m = d.Prod.med.New();
            m->cProdANVISA = QString::fromLatin1(codigo);
            m->vPMC = C("9.9");
            // Filled to show that 4.00 ignores it: the expected entry has just the ANVISA code and
            // the price.
            m->nLote = QStringLiteral("L1");
        }
    });
    EXPECT_EQ(r.prod.count(QStringLiteral("<med>")), 2);
    EXPECT_TRUE(r.prod.contains(QStringLiteral("<med><cProdANVISA>1234567890123</cProdANVISA><vPMC>9.90</vPMC></med>")));
    // Order matters in this comparison. The alert for the bad code comes while its entry is being
    // written, with med in the path; the one for too many entries follows once the path is back at
    // prod.
    EXPECT_EQ(r.alertas, (QStringList{QStringLiteral("TAG:<det nItem=\"1\"><prod><med> ID:K01a/cProdANVISA(Código de Produto da ANVISA) - "
                                                     "Valor inválido.."),
                                      QStringLiteral("TAG:<det nItem=\"1\"><prod> ID:K01/med(Numero do item) - Número de ocorrências "
                                                     "maior que o máximo permitido - Máximo 1.")}));

    // 991 items: all written, one alert.
    TNFe n;
    preencherNotaBase(n, 55);
    // The base note already has one item, so the loop adds 990 and the total is 991, one above the
    // limit.
    for (int i = 1; i < 991; ++i)
        novoItem(n);
    TNFeW w(&n);
    w.GerarXml();
    // Passing the limit does not cut the list, so the count must include the item that is over it.
    EXPECT_EQ(w.Gerador().ArquivoFormatoXML.count(QStringLiteral("<det nItem=")), 991);
    // The path after TAG is empty because the alert is raised outside any det element. The exact
    // comparison also means that none of the 991 items raises an alert of its own.
    EXPECT_EQ(w.Gerador().ListaDeAlertas,
              QStringList{QStringLiteral("TAG: ID:H02/nItem(Numero do item) - Número de ocorrências maior que o máximo permitido - Máximo 990.")});
}
