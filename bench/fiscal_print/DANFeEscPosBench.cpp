// The NFC-e DANFE on the receipt printer: a note of 100 and of 200 items composed into the
// printer's buffer; medians of rounds measured one after the other.
#include "Composicao.h"
#include "fiscal_print/FxNFeDANFeESCPOS.h"
#include "fiscal_xml/NFe.h"
#include "printers/FxPosPrinter.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Takes the amount as text, so no binary double stands between the literal and the parser.
Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// Appends items and one payment with New(), so it expects an empty note; a second call on the same
// one would add to it. The totals are fixed, not summed from the items.
void nota(fis::TNFe &n, int itens)
{
    n.infNFe.ID = QStringLiteral("NFe35240311222333000181650010000012341102030400");
    n.infNFe.SetVersao(4.0);
    n.Ide.cUF = 35;
    n.Ide.nNF = 1234;
    n.Ide.serie = 1;
    n.Ide.dEmi = QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::OffsetFromUTC, -3 * 3600);
    n.Emit.CNPJCPF = QStringLiteral("11222333000181");
    n.Emit.xNome = QStringLiteral("MERCADO EXEMPLO LTDA");
    n.Emit.IE = QStringLiteral("111111111111");
    n.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    n.Emit.EnderEmit.nro = QStringLiteral("12");
    n.Emit.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    n.Emit.EnderEmit.UF = QStringLiteral("SP");
    n.Emit.EnderEmit.CEP = 1234567;
    for (int i = 1; i <= itens; ++i) {
        fis::TDetCollectionItem *d = n.Det.New();
        d->Prod.nItem = i;
        d->Prod.cProd = QString::number(7890000 + i);
        d->Prod.xProd = QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(i);
        // Every third item has a fractional quantity, 33 of 100 and 66 of 200, so both receipts
        // mix the two forms alike.
        d->Prod.qCom = i % 3 ? C("2") : C("1.5");
        d->Prod.uCom = QStringLiteral("UN");
        d->Prod.vUnCom = 10.5;
        d->Prod.vProd = C("21.00");
        if (i % 5 == 0)
            d->Prod.vDesc = C("0.50");
    }
    n.Total.ICMSTot.vProd = C("2100.00");
    n.Total.ICMSTot.vNF = C("2100.00");
    fis::TpagCollectionItem *p = n.pag.New();
    p->tPag = fpDinheiro;
    p->vPag = C("2100.00");
    n.infNFeSupl.qrCode = QStringLiteral("https://www.nfce.fazenda.sp.gov.br/qrcode?p=35240311222333000181650010000012341102030400|2|1|1|0D4C4E27");
    n.infNFeSupl.urlChave = QStringLiteral("www.nfce.fazenda.sp.gov.br/consulta");
    n.procNFe.nProt = QStringLiteral("135240000012345");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Both notes are filled before the rounds start, so building them is not timed.
    fis::TNFe n100, n200;
    nota(n100, 100);
    nota(n200, 200);
    // Declared before danfe, which is given its address, and so destroyed after it.
    TFxPosPrinter impressora;
    impressora.setModelo(ppEscPosEpson);
    impressora.setPorta(QStringLiteral("FILE:") + dir.filePath(QStringLiteral("danfe.prn")));
    benchfp::TSemImprimir<fimp::TFxNFeDANFeESCPOS> danfe;
    danfe.PosPrinter = &impressora;
    // Called 1060 times for each size, 5 + 101 rounds of 10, and once more for 100 to count its
    // entries. A size other than 100 picks the larger note.
    benchfp::compararComposicao("receipt", [&](int itens) {
        danfe.ImprimirDANFE(itens == 100 ? &n100 : &n200);
        return danfe.ultimo;
    });
    return 0;
}
