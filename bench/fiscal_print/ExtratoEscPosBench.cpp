// The CF-e extract on the receipt printer: a sale of 100 and of 200 items composed into the
// printer's buffer, beside concatenating the finished lines of the 100-item extract into one
// text; medians of the ratios of rounds measured one after the other.
#include "Tempo.h"
#include "fiscal_print/FxSATExtratoESCPOS.h"
#include "printers/FxPosPrinter.h"
#include "sat/CFe.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using benchfp::mediana;
using benchfp::ms;

namespace {

Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

void venda(fiscfe::TCFe &c, int itens)
{
    c.infCFe.ID = QStringLiteral("35200811222333000181599000012340000123456781");
    c.ide.cUF = 35;
    c.ide.nserieSAT = 123456;
    c.ide.nCFe = 1234;
    c.ide.tpAmb = taProducao;
    c.ide.SetdEmi(QDate(2020, 8, 14));
    c.ide.SethEmi(QTime(8, 0));
    c.ide.assinaturaQRCODE = QStringLiteral("QRSIG==");
    c.Emit.CNPJ = QStringLiteral("11222333000181");
    c.Emit.xNome = QStringLiteral("MERCADO EXEMPLO LTDA");
    c.Emit.xFant = QStringLiteral("MERCADO EXEMPLO");
    c.Emit.IE = QStringLiteral("111111111111");
    c.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    c.Emit.EnderEmit.nro = QStringLiteral("12");
    c.Emit.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    c.Emit.EnderEmit.CEP = 1234567;
    for (int i = 1; i <= itens; ++i) {
        fiscfe::TDetCollectionItem *d = c.Det.New();
        d->nItem = i;
        d->Prod.cProd = QString::number(7890000 + i);
        d->Prod.xProd = QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(i);
        d->Prod.qCom = i % 3 ? C("2") : C("1.5");
        d->Prod.uCom = QStringLiteral("UN");
        d->Prod.vUnCom = 10.5;
        d->Prod.vProd = C("21.00");
        d->Imposto.vItem12741 = C("1.20");
        if (i % 5 == 0)
            d->Prod.vDesc = C("0.50");
    }
    c.Total.vCFe = C("2100.00");
    c.Total.vCFeLei12741 = C("120.00");
    c.Pagto.New()->vMP = C("2100.00");
}

// Composes without printing: the buffer is what the comparison is about.
class TSemImprimir : public fimp::TFxSATExtratoESCPOS {
public:
    QStringList ultimo;

protected:
    void EnviarParaImpressora() override
    {
        ultimo = PosPrinter->Buffer();
        PosPrinter->BufferClear();
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    fiscfe::TCFe c100, c200;
    venda(c100, 100);
    venda(c200, 200);
    TFxPosPrinter impressora;
    impressora.setModelo(ppEscPosEpson);
    impressora.setPorta(QStringLiteral("FILE:") + dir.filePath(QStringLiteral("extrato.prn")));
    TSemImprimir extrato;
    extrato.PosPrinter = &impressora;
    extrato.ImprimirExtrato(&c100);
    const QStringList linhas = extrato.ultimo;
    qsizetype sink = 0;
    std::vector<double> r100, r200, ref, sobreRef, dobro;
    for (int i = 0; i < 41; ++i) {
        const double d = ms([&] {
            QString texto;
            for (const QString &l : linhas) {
                texto += l;
                texto += QLatin1String("\r\n");
            }
            sink += texto.size();
        });
        const double a = ms([&] { extrato.ImprimirExtrato(&c100); sink += extrato.ultimo.size(); });
        const double b = ms([&] { extrato.ImprimirExtrato(&c200); sink += extrato.ultimo.size(); });
        ref.push_back(d);
        r100.push_back(a);
        r200.push_back(b);
        sobreRef.push_back(a / d);
        dobro.push_back(b / a);
    }
    std::printf("finished lines concatenated, 100 items (%lld entries): %.3f ms\n", static_cast<long long>(linhas.size()), mediana(ref));
    std::printf("extract composed, 100 items: %.3f ms\nextract composed, 200 items: %.3f ms\n", mediana(r100), mediana(r200));
    std::printf("ratio composed / concatenated, 100 items: %.2f (goal <= 5.00)\n", mediana(sobreRef));
    std::printf("ratio 200 / 100 items: %.2f (goal <= 2.20)%s\n", mediana(dobro), sink == 42 ? " " : "");
    return 0;
}
