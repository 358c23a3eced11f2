#include "NotasFixture.h"

#include "DFeTestSupport.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFeWriter.h"

using namespace fis;

namespace notasteste {

namespace {

Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }

void preencherComum(TNFe &n, int modelo)
{
    n.infNFe.SetVersao(4.0);
    TIde &i = n.Ide;
    i.cUF = 35;
    i.cNF = 10203040;
    i.natOp = QStringLiteral("VENDA DE MERCADORIA");
    i.modelo = modelo;
    i.serie = 1;
    i.nNF = 1234;
    i.dEmi = kAgora.addSecs(-30);
    i.tpNF = tnSaida;
    i.idDest = doInterna;
    i.cMunFG = 3550308;
    i.tpImp = modelo == 65 ? tiNFCe : tiRetrato;
    i.tpEmis = teNormal;
    i.tpAmb = taHomologacao;
    i.finNFe = fnNormal;
    i.indFinal = cfConsumidorFinal;
    i.indPres = pcPresencial;
    i.procEmi = peAplicativoContribuinte;
    i.verProc = QStringLiteral("MavoPDV 5.0");

    TEmit &e = n.Emit;
    e.CNPJCPF = QStringLiteral("11222333000181");
    e.xNome = QStringLiteral("MERCADO BOM PRECO LTDA");
    e.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    e.EnderEmit.nro = QStringLiteral("100");
    e.EnderEmit.xBairro = QStringLiteral("CENTRO");
    e.EnderEmit.cMun = 3550308;
    e.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    e.EnderEmit.UF = QStringLiteral("SP");
    e.EnderEmit.CEP = 1001000;
    e.EnderEmit.cPais = 1058;
    e.EnderEmit.xPais = QStringLiteral("BRASIL");
    e.IE = QStringLiteral("110042490114");
    e.CRT = crtRegimeNormal;

    TDetCollectionItem &d = *n.Det.New();
    TProd &p = d.Prod;
    p.nItem = 1;
    p.cProd = QStringLiteral("0001");
    p.cEAN = QStringLiteral("7891234567895");
    p.xProd = QStringLiteral("ARROZ TIPO 1 5KG");
    p.NCM = QStringLiteral("10063021");
    p.CFOP = QStringLiteral("5102");
    p.uCom = QStringLiteral("UN");
    p.qCom = Currency(1);
    p.vUnCom = 25.9;
    p.vProd = C("25.90");
    p.cEANTrib = QStringLiteral("7891234567895");
    p.uTrib = QStringLiteral("UN");
    p.qTrib = Currency(1);
    p.vUnTrib = 25.9;
    p.IndTot = itSomaTotalNFe;
    TImposto &im = d.Imposto;
    im.vTotTrib = C("7.25");
    im.ICMS.orig = oeNacional;
    im.ICMS.CST = cst00;
    im.ICMS.modBC = dbiValorOperacao;
    im.ICMS.vBC = C("25.90");
    im.ICMS.pICMS = Currency(18);
    im.ICMS.vICMS = C("4.66");
    im.PIS.CST = pis01;
    im.PIS.vBC = C("25.90");
    im.PIS.pPIS = C("0.65");
    im.PIS.vPIS = C("0.17");
    im.COFINS.CST = cof01;
    im.COFINS.vBC = C("25.90");
    im.COFINS.pCOFINS = Currency(3);
    im.COFINS.vCOFINS = C("0.78");

    TICMSTot &t = n.Total.ICMSTot;
    t.vBC = C("25.90");
    t.vICMS = C("4.66");
    t.vProd = C("25.90");
    t.vPIS = C("0.17");
    t.vCOFINS = C("0.78");
    t.vNF = C("25.90");
    t.vTotTrib = C("7.25");
    n.Transp.modFrete = mfSemFrete;
}

} // namespace

void rechavear(TNFe &n)
{
    const TIde &i = n.Ide;
    n.infNFe.ID = QStringLiteral("NFe")
                  + MontarChaveAcesso(i.cUF, n.Emit.CNPJCPF, i.serie, i.modelo, i.cNF,
                                      TipoEmissaoToStr(i.tpEmis).toInt(), i.nNF, i.dEmi);
}

void preencherNFCe(TNFe &n)
{
    preencherComum(n, 65);
    n.Dest.indIEDest = inNaoContribuinte;
    TpagCollectionItem *p = n.pag.New();
    p->tPag = fpDinheiro;
    p->vPag = C("30.00");
    n.pag.vTroco = C("4.10");
    rechavear(n);
}

void preencherNFe(TNFe &n)
{
    preencherComum(n, 55);
    TDest &d = n.Dest;
    d.CNPJCPF = QStringLiteral("11444777000161");
    d.xNome = QStringLiteral("COMERCIAL ABC LTDA");
    d.EnderDest.xLgr = QStringLiteral("AVENIDA PAULISTA");
    d.EnderDest.nro = QStringLiteral("1000");
    d.EnderDest.xBairro = QStringLiteral("BELA VISTA");
    d.EnderDest.cMun = 3550308;
    d.EnderDest.xMun = QStringLiteral("SAO PAULO");
    d.EnderDest.UF = QStringLiteral("SP");
    d.EnderDest.CEP = 1310100;
    d.EnderDest.cPais = 1058;
    d.EnderDest.xPais = QStringLiteral("BRASIL");
    d.indIEDest = inContribuinte;
    d.IE = QStringLiteral("110042490114");
    n.Ide.indFinal = cfNao;

    n.Cobr.Fat.nFat = QStringLiteral("1234");
    n.Cobr.Fat.vOrig = C("25.90");
    n.Cobr.Fat.vLiq = C("25.90");
    for (int k = 1; k <= 2; ++k) {
        TDupCollectionItem *dup = n.Cobr.Dup.New();
        dup->nDup = QStringLiteral("00%1").arg(k);
        dup->dVenc = QDateTime(kAgora.date().addDays(30 * k), QTime(0, 0), Qt::OffsetFromUTC, -3 * 3600);
        dup->vDup = C("12.95");
    }
    TpagCollectionItem *p = n.pag.New();
    p->tPag = fpBoletoBancario;
    p->vPag = C("25.90");
    rechavear(n);
}

QByteArray assinada(TNFe &n, QString *alertas)
{
    TNFeW w(&n);
    w.GerarXml();
    if (alertas)
        *alertas = w.Gerador().ListaDeAlertas.join(QLatin1Char('\n'));
    TDFeSSL ssl;
    dfetest::usarPfx(ssl, QStringLiteral("client"));
    ssl.setSSLXmlSignLib(xsLibXml2);
    return ssl.Assinar(w.Gerador().ArquivoFormatoXML.toUtf8(), QStringLiteral("NFe"), QStringLiteral("infNFe"));
}

} // namespace notasteste
