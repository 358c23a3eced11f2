// The CF-e extract on the receipt printer: a sale of 100 and of 200 items composed into the
// printer's buffer; medians of rounds measured one after the other.
#include "Composicao.h"
#include "fiscal_print/FxSATExtratoESCPOS.h"
#include "printers/FxPosPrinter.h"
#include "sat/CFe.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// Expects an empty sale, since New() appends: filling the same object twice would leave both sets
// of items and two payments in it.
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
        // The code follows the item number: item 1 gets 7890001 and item 200 gets 7890200, seven
        // digits in either sale.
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
    // The totals are constants, equal in both sales, which leaves the items as the difference
    // between them.
    c.Total.vCFe = C("2100.00");
    c.Total.vCFeLei12741 = C("120.00");
    c.Pagto.New()->vMP = C("2100.00");
}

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
    // The port names a file inside dir, which is declared first and therefore removed only after
    // the printer is destroyed.
    impressora.setPorta(QStringLiteral("FILE:") + dir.filePath(QStringLiteral("extrato.prn")));
    benchfp::TSemImprimir<fimp::TFxSATExtratoESCPOS> extrato;
    extrato.PosPrinter = &impressora;
    // The lines are read back from ultimo, which the EnviarParaImpressora override fills before it
    // clears the buffer, so the next receipt does not start with lines of this one.
    benchfp::compararComposicao("extract", [&](int itens) {
        extrato.ImprimirExtrato(itens == 100 ? &c100 : &c200);
        return extrato.ultimo;
    });
    return 0;
}
