// CF-e writer and reader against libxml2 parsing and re-serialising the same text.
#include "sat/CFe.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <libxml/parser.h>
#include <vector>

using namespace fiscfe;

namespace {

// Takes the amount as decimal text, so that a value such as 0.84 is not first rounded to a binary
// double.
Currency C(const char *s) { return Currency::parse(QString::fromLatin1(s)); }

// Fills c with a complete receipt of the given number of items. The amounts agree with each other:
// each item is 2 x 3.50 = 7.00, so 500 items give totals of 3500.00, and 0.84 of tax per item
// gives 420.00. Change an item's price and the totals below must change too.
void montar(TCFe &c, int itens)
{
    c.infCFe.versao = C("0.07");
    c.infCFe.versaoDadosEnt = C("0.07");
    c.infCFe.versaoSB = 10000;
    c.infCFe.ID = QStringLiteral("35240111222333000181599001234560000011234567");
    c.ide.cUF = 35;
    c.ide.cNF = 123456;
    c.ide.modelo = 59;
    c.ide.nserieSAT = 900123456;
    c.ide.nCFe = 1;
    c.ide.SetdEmi(QDate(2024, 1, 15));
    c.ide.SethEmi(QTime(10, 20, 30));
    c.ide.CNPJ = QStringLiteral("16716114000146");
    // Repeated letters fill the signature fields, here and at the end, so their length counts in
    // the timings without any signing taking place.
    c.ide.signAC = QString(344, QLatin1Char('A'));
    c.ide.assinaturaQRCODE = QString(344, QLatin1Char('B'));
    c.ide.numeroCaixa = 1;
    c.Emit.CNPJ = QStringLiteral("11222333000181");
    c.Emit.xNome = QStringLiteral("Mercadinho São João");
    c.Emit.EnderEmit.xLgr = QStringLiteral("Rua das Acácias");
    c.Emit.EnderEmit.nro = QStringLiteral("12");
    c.Emit.EnderEmit.xBairro = QStringLiteral("Centro");
    c.Emit.EnderEmit.xMun = QStringLiteral("São Paulo");
    c.Emit.EnderEmit.CEP = 1001000;
    c.Emit.IE = QStringLiteral("111111111111");
    c.Dest.CNPJCPF = QStringLiteral("11144477735");
    for (int i = 1; i <= itens; ++i) {
        TDetCollectionItem &d = *c.Det.New();
        d.nItem = i;
        d.Prod.cProd = QString::number(1000 + i);
        d.Prod.cEAN = QStringLiteral("7891234567895");
        d.Prod.xProd = QStringLiteral("Produto de teste número %1").arg(i);
        d.Prod.NCM = QStringLiteral("19059090");
        d.Prod.CFOP = QStringLiteral("5102");
        d.Prod.uCom = QStringLiteral("UN");
        d.Prod.qCom = C("2");
        d.Prod.vUnCom = 3.5;
        d.Prod.vProd = C("7");
        d.Prod.vItem = C("7");
        d.Imposto.vItem12741 = C("0.84");
        d.Imposto.ICMS.CSOSN = csosn102;
        d.Imposto.PIS.CST = pis49;
        d.Imposto.COFINS.CST = cof49;
        d.infAdProd = QStringLiteral("Informações adicionais");
    }
    c.Total.ICMSTot.vProd = Currency(7 * itens);
    c.Total.vCFe = Currency(7 * itens);
    c.Total.vCFeLei12741 = C("0.84") * Currency(itens);
    auto *mp = c.Pagto.New();
    mp->vMP = Currency(7 * itens);
    c.signature.DigestValue = QStringLiteral("ZGlnZXN0");
    c.signature.SignatureValue = QString(344, QLatin1Char('S'));
    c.signature.X509Certificate = QString(1200, QLatin1Char('C'));
}

// Times each call of f on its own with a clock that never goes backwards, then sorts the times and
// takes the middle one: with 11 calls, the sixth. It needs at least one call, since an empty
// series has no middle element.
double medianaMs(int vezes, const std::function<void()> &f)
{
    std::vector<double> t;
    for (int i = 0; i < vezes; ++i) {
        const auto a = std::chrono::steady_clock::now();
        f();
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a).count());
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main()
{
    TCFe modelo;
    montar(modelo, 500);
    QByteArray bytes;
    // The last text generated stays in bytes and is the input of both measurements below, so this
    // one has to run first.
    const double gerar = medianaMs(11, [&] { bytes = modelo.GerarXML(false); });
    std::size_t lidos = 0;
    // Each pass reads into a new TCFe, so building and destroying the object is part of the time.
    // The item count is kept for the printed line, where it should show 500.
    const double ler = medianaMs(11, [&] {
        TCFe c;
        c.SetXMLString(bytes);
        lidos = std::size_t(c.Det.Count());
    });
    // The tree and the output buffer are freed inside the timed call; otherwise each pass would
    // leave its memory behind. XML_PARSE_NONET keeps the parser from going to the network.
    const double libxml = medianaMs(11, [&] {
        xmlDocPtr d = xmlReadMemory(bytes.constData(), int(bytes.size()), "cfe.xml", "UTF-8", XML_PARSE_NONET);
        xmlChar *saida = nullptr;
        int tam = 0;
        xmlDocDumpMemoryEnc(d, &saida, &tam, "UTF-8");
        xmlFree(saida);
        xmlFreeDoc(d);
    });
    // This is the sum of two medians, not the median of combined passes. Missing the 200 ms goal
    // changes only the printed word; the exit code stays 0.
    const double total = gerar + ler;
    std::printf("CF-e de 500 itens (%lld bytes, %zu itens lidos): GerarXML %.2f ms, SetXMLString %.2f ms, "
                "juntos %.2f ms\n", static_cast<long long>(bytes.size()), lidos, gerar, ler, total);
    std::printf("libxml2 ler e regravar os mesmos bytes: %.2f ms; razão %.2fx; meta: juntos < 200 ms (%s)\n", libxml,
                total / libxml, total < 200 ? "atingida" : "NÃO atingida");
    return 0;
}
