// NF-e writer and reader against an in-process libxml2 parse of the same text.
#include "fiscal_xml/NFeReader.h"
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/TimeZone.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libxml/parser.h>
#include <malloc.h>
#include <vector>

using namespace fis;

namespace {

// Amounts are handed over as decimal text, so a value such as 37.04 does not pass through a binary
// double first.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Fills an empty note with one issuer, one recipient and the given number of items. The items
// differ in number, code, description, order line and lot text, while their amounts are equal, so
// the text grows in step with the item count and the two sizes can be compared.
void montar(TNFe &n, int itens)
{
    n.infNFe.SetVersao(4.0);
    n.Ide.cUF = 35;
    n.Ide.cNF = 10203040;
    n.Ide.natOp = QStringLiteral("VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS");
    n.Ide.modelo = 55;
    n.Ide.serie = 1;
    n.Ide.nNF = 4321;
    n.Ide.dEmi = QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::UTC);
    n.Ide.tpNF = tnSaida;
    n.Ide.cMunFG = 3550308;
    n.Ide.tpImp = tiRetrato;
    n.Ide.indFinal = cfConsumidorFinal;
    n.Ide.indPres = pcPresencial;
    n.Ide.verProc = QStringLiteral("MavoPDV 5.0");
    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Emit.xNome = QStringLiteral("MERCADO BOM PRECO LTDA");
    n.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    n.Emit.EnderEmit.nro = QStringLiteral("100");
    n.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO");
    n.Emit.EnderEmit.cMun = 3550308;
    n.Emit.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    n.Emit.EnderEmit.UF = QStringLiteral("SP");
    n.Emit.EnderEmit.CEP = 1001000;
    n.Emit.IE = QStringLiteral("110042490114");
    n.Dest.CNPJCPF = QStringLiteral("11444777000161");
    n.Dest.xNome = QStringLiteral("COMERCIAL ABC LTDA");
    n.Dest.EnderDest = TenderDest();
    n.Dest.EnderDest.xLgr = QStringLiteral("AVENIDA PAULISTA");
    n.Dest.EnderDest.nro = QStringLiteral("1000");
    n.Dest.EnderDest.xBairro = QStringLiteral("BELA VISTA");
    n.Dest.EnderDest.cMun = 3550308;
    n.Dest.EnderDest.xMun = QStringLiteral("SAO PAULO");
    n.Dest.EnderDest.UF = QStringLiteral("SP");
    n.Dest.EnderDest.cPais = 1058;
    n.Dest.IE = QStringLiteral("110042490114");
    for (int i = 1; i <= itens; ++i) {
        TDetCollectionItem &d = *n.Det.New();
        TProd &p = d.Prod;
        p.nItem = i;
        // Zero-filled to six digits: item 7 becomes PRD000007, so the code has the same length at
        // both sizes.
        p.cProd = QStringLiteral("PRD%1").arg(i, 6, 10, QLatin1Char('0'));
        p.cEAN = QStringLiteral("7891234567895");
        p.xProd = QStringLiteral("PRODUTO DE MERCEARIA NUMERO %1 EMBALAGEM COM 12 UNIDADES").arg(i);
        p.NCM = QStringLiteral("19053100");
        p.CEST = QStringLiteral("1706200");
        p.CFOP = QStringLiteral("5102");
        p.uCom = QStringLiteral("CX");
        p.qCom = C("3");
        p.vUnCom = 12.345;
        // The amounts agree with each other: 3 x 12.345 = 37.035, rounded to 37.04, and 36 x
        // 1.0288888889 gives the same 37.04. Change them together.
        p.vProd = C("37.04");
        p.cEANTrib = QStringLiteral("7891234567895");
        p.uTrib = QStringLiteral("UN");
        p.qTrib = C("36");
        p.vUnTrib = 1.0288888889;
        p.vDesc = C("0.5");
        p.IndTot = itSomaTotalNFe;
        p.xPed = QStringLiteral("PED-2024-77");
        p.nItemPed = QString::number(i);
        d.infAdProd = QStringLiteral("Lote %1 validade 12/2025").arg(i);
        TICMS &c = d.Imposto.ICMS;
        c.CST = cst00;
        c.modBC = dbiValorOperacao;
        // The base is 37.04 - 0.50 = 36.54. From it follow 18% = 6.58 here, and below 1.65% = 0.60
        // and 7.6% = 2.78.
        c.vBC = C("36.54");
        c.pICMS = C("18");
        c.vICMS = C("6.58");
        d.Imposto.PIS.CST = pis01;
        d.Imposto.PIS.vBC = C("36.54");
        d.Imposto.PIS.pPIS = C("1.65");
        d.Imposto.PIS.vPIS = C("0.60");
        d.Imposto.COFINS.CST = cof01;
        d.Imposto.COFINS.vBC = C("36.54");
        d.Imposto.COFINS.pCOFINS = C("7.6");
        d.Imposto.COFINS.vCOFINS = C("2.78");
        d.Imposto.vTotTrib = C("11.2");
    }
    n.Transp.modFrete = mfSemFrete;
    // 500 items x 36.54 = 18270.00; the amount is a constant and does not follow itens.
    n.pag.New()->vPag = C("18270.00");
}

// Calls f once untimed, then times the given number of calls and averages the two middle values.
// With 10 calls these are positions 4 and 5 of the sorted times. The count has to be even and at
// least 2, because the lower index is size / 2 - 1.
double medianaMs(int vezes, const std::function<void()> &f)
{
    f();   // warm-up
    std::vector<double> t;
    for (int i = 0; i < vezes; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
}

struct Medidas {
    double gerar, ler, libxml;
};

// Writes the note, then has both readers parse that same text. The three medians come back so that
// main can compare the two sizes.
Medidas medir(int itens)
{
    TNFe n;
    montar(n, itens);
    TNFeW w(&n);
    QString xml;
    // Besides being timed, the lambda leaves the written text in xml, which the two parses below
    // depend on; this measurement must stay first.
    const double gerar = medianaMs(10, [&] {
        w.GerarXml();
        xml = w.Gerador().ArquivoFormatoXML;
    });
    // Converted once outside the timing: libxml2 takes UTF-8 bytes, while the reader is given the
    // QString itself.
    const QByteArray bytes = xml.toUtf8();
    const double libxml = medianaMs(10, [&] {
        // The network stays barred during the parse. The tree is freed within the timed span, just
        // as the reader's note is destroyed within its own.
        xmlDocPtr d = xmlReadMemory(bytes.constData(), int(bytes.size()), "nfe.xml", "UTF-8", XML_PARSE_NONET);
        xmlFreeDoc(d);
    });
    const double ler = medianaMs(10, [&] {
        // A fresh note for each pass, so items do not pile up from one read to the next; building
        // and destroying it is part of the time.
        TNFe m;
        TNFeR r(&m);
        r.Leitor().Arquivo = xml;
        r.LerXml();
    });
    std::printf("%4d itens (%lld bytes): GerarXml %.2f ms, LerXml %.2f ms, libxml2 xmlReadMemory %.2f ms\n", itens,
                static_cast<long long>(bytes.size()), gerar, ler, libxml);
    std::printf("      razões contra libxml2: GerarXml %.2fx, LerXml %.2fx (meta: <= 3x)\n", gerar / libxml, ler / libxml);
    return {gerar, ler, libxml};
}

} // namespace

int main()
{
    // Freed memory stays with the process. Otherwise the allocator hands the top of the heap back
    // to the kernel after each parse and the next one pays for fresh pages: the libxml2 figure of
    // the 990-item note then swung between about 8 and 45 ms from run to run.
    // Large blocks then come from the heap as well (fixing one threshold stops the allocator from
    // raising the other by itself, which would send every growing text to fresh mappings).
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    // 32 << 20 is 32 MiB; requests below that size are served from the heap, where the trim
    // setting above applies.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // Set before the first note is written, through the shared settings object and not per note,
    // so both sizes run with the same mode.
    ObterTimeZoneConf().setModoDeteccao(tzTabelaUF);
    // libxml2's global set-up is done here so that it does not fall into a measurement.
    xmlInitParser();
    const Medidas m500 = medir(500);
    const Medidas m990 = medir(990);
    // 990 / 500 = 1.98, so work that grows linearly lands near 1.98x and the limit of 2.2x leaves
    // about a tenth for noise. Quadratic growth would show as about 3.9x.
    std::printf("990 contra 500 itens: GerarXml %.2fx, LerXml %.2fx (meta: <= 2.2x)\n", m990.gerar / m500.gerar,
                m990.ler / m500.ler);
    // Releases libxml2's global state, so it has to come after the last parse.
    xmlCleanupParser();
    return 0;
}
