/*
 * Fills two notes of one sale of 25.90 from a shared base and turns either into signed XML. Both
 * fill functions go through preencherComum, add their own recipient data, billing and payments,
 * and rebuild the key last, since it is computed from fields set before. A test that changes a
 * field of the key calls rechavear again before assinada, which writes the note as it stands.
 */
#include "NotasFixture.h"

#include "DFeTestSupport.h"
#include "../fiscal_xml/NFeTestSupport.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFeWriter.h"

using namespace fis;

namespace notasteste {

namespace {

Currency C(const char *v) { return Currency::parse(QString::fromLatin1(v)); }

// The corpus note of the NF-e tests, issued by the shop's clock in homologation, with the
// country in the shop's address and no payments yet.
void preencherComum(TNFe &n, int modelo)
{
    nfeteste::preencherNotaBase(n, modelo);
    TIde &i = n.Ide;
    i.indPag = {};
    // 10:21:00 less 30 seconds is 10:20:30, so the issue is not later than the clock the notes are
    // checked against.
    i.dEmi = kAgora.addSecs(-30);
    i.tpAmb = taHomologacao;
    TEmit &e = n.Emit;
    e.xFant.clear();
    e.EnderEmit.fone.clear();
    e.EnderEmit.cPais = 1058;
    e.EnderEmit.xPais = QStringLiteral("BRASIL");
    n.pag.Clear();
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
    // 30.00 in cash less 4.10 of change is the 25.90 of the note.
    p->vPag = C("30.00");
    n.pag.vTroco = C("4.10");
    rechavear(n);
}

void preencherNFe(TNFe &n)
{
    preencherComum(n, 55);
    // The corpus note's business customer, with the country in its address and no mail.
    TDest &d = n.Dest;
    d.EnderDest.cPais = 1058;
    d.EnderDest.xPais = QStringLiteral("BRASIL");
    d.Email.clear();
    n.Ide.indFinal = cfNao;

    n.Cobr.Fat.nFat = QStringLiteral("1234");
    n.Cobr.Fat.vOrig = C("25.90");
    n.Cobr.Fat.vLiq = C("25.90");
    for (int k = 1; k <= 2; ++k) {
        TDupCollectionItem *dup = n.Cobr.Dup.New();
        dup->nDup = QStringLiteral("00%1").arg(k);
        dup->dVenc = QDateTime(kAgora.date().addDays(30 * k), QTime(0, 0), Qt::OffsetFromUTC, -3 * 3600);
        // Two parcels of 12.95 add up to the 25.90 of vLiq and of the single payment below.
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
