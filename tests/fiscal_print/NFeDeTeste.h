/*
 * Builds one complete note in memory for tests to print. preencher fills a note the caller owns,
 * calling item once for each product line, then derives the totals, invoice, duplicate and payment
 * from the item count, so the amounts agree with one another. The access key is computed midway
 * from the identification fields already set, and chave later reads it back out of the note's ID.
 * Nothing is recomputed afterwards: a case that changes an item, the date or the number must also
 * adjust the totals or the key that depend on it.
 */
#pragma once
// The NF-e (model 55) the A4 DANFE tests print: an authorised production sale between two
// companies, with recipient, invoice, duplicates, transport and items; the cases change it.
#include "core/Currency.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFe.h"

#include <QString>

namespace nfeteste {

inline Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

// The fixed UTC-3 offset keeps the printed date and time the same whatever the time zone of the
// machine; the exit, due and receipt times are all counted from here.
inline const QDateTime kEmissao(QDate(2024, 5, 20), QTime(9, 15, 0), Qt::OffsetFromUTC, -3 * 3600);

// Appends a line whose amounts are tied together: 2 units at 50 give 100.00, and 18% of that base
// gives 18.00. preencher's totals repeat these figures.
inline fis::TDetCollectionItem &item(fis::TNFe &n, int k)
{
    using namespace fis;
    TDetCollectionItem *d = n.Det.New();
    d->Prod.nItem = k;
    // Padded with zeros to four digits: item 7 becomes P0007.
    d->Prod.cProd = QStringLiteral("P%1").arg(k, 4, 10, QLatin1Char('0'));
    d->Prod.cEAN = QStringLiteral("SEM GTIN");
    d->Prod.xProd = QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(k);
    d->Prod.NCM = QStringLiteral("84713012");
    d->Prod.CFOP = QStringLiteral("5102");
    d->Prod.uCom = QStringLiteral("UN");
    d->Prod.uTrib = QStringLiteral("UN");
    d->Prod.qCom = C("2");
    d->Prod.qTrib = C("2");
    d->Prod.vUnCom = 50;
    d->Prod.vUnTrib = 50;
    d->Prod.vProd = C("100.00");
    d->Imposto.ICMS.orig = oeNacional;
    d->Imposto.ICMS.CST = cst00;
    d->Imposto.ICMS.vBC = C("100.00");
    d->Imposto.ICMS.pICMS = C("18.00");
    d->Imposto.ICMS.vICMS = C("18.00");
    return *d;
}

// Expects a fresh note, since items, duplicate, payment and volume are appended: a second call
// would double them while the totals still counted only `itens`.
inline void preencher(fis::TNFe &n, int itens = 2)
{
    using namespace fis;
    n.infNFe.SetVersao(4.0);
    TIde &i = n.Ide;
    i.cUF = 35;
    i.cNF = 10203040;
    i.natOp = QStringLiteral("VENDA DE MERCADORIA");
    i.modelo = 55;
    i.serie = 1;
    i.nNF = 1234;
    i.dEmi = kEmissao;
    i.dSaiEnt = kEmissao.addSecs(3600);
    i.tpNF = tnSaida;
    i.tpImp = tiRetrato;
    i.tpEmis = teNormal;
    i.tpAmb = taProducao;
    // Must follow the fields above, which it reads. The emitter is filled only below, so its CNPJ
    // is repeated here and the two literals have to match.
    n.infNFe.ID = QStringLiteral("NFe") + MontarChaveAcesso(i.cUF, QStringLiteral("11222333000181"), i.serie, i.modelo, i.cNF, 1, i.nNF, i.dEmi);

    TEmit &e = n.Emit;
    e.CNPJCPF = QStringLiteral("11222333000181");
    e.xNome = QStringLiteral("DISTRIBUIDORA EXEMPLO LTDA");
    e.xFant = QStringLiteral("EXEMPLO");
    e.IE = QStringLiteral("111111111111");
    e.CRT = crtRegimeNormal;
    e.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    e.EnderEmit.nro = QStringLiteral("12");
    e.EnderEmit.xBairro = QStringLiteral("CENTRO");
    e.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    e.EnderEmit.UF = QStringLiteral("SP");
    e.EnderEmit.CEP = 1234567;
    e.EnderEmit.fone = QStringLiteral("1133334444");

    TDest &d = n.Dest;
    d.CNPJCPF = QStringLiteral("44555666000199");
    d.xNome = QStringLiteral("COMPRADORA MODELO S.A.");
    d.IE = QStringLiteral("222222222222");
    d.EnderDest.xLgr = QStringLiteral("AVENIDA BRASIL");
    d.EnderDest.nro = QStringLiteral("1000");
    d.EnderDest.xBairro = QStringLiteral("JARDIM");
    d.EnderDest.xMun = QStringLiteral("CAMPINAS");
    d.EnderDest.UF = QStringLiteral("SP");
    d.EnderDest.CEP = 13010000;
    d.EnderDest.fone = QStringLiteral("19988887777");

    for (int k = 1; k <= itens; ++k)
        item(n, k);
    TICMSTot &t = n.Total.ICMSTot;
    // Two items give 200.00 of products and 36.00 of ICMS.
    t.vProd = Currency::fromDouble(100.0 * itens);
    t.vNF = t.vProd;
    t.vBC = t.vProd;
    t.vICMS = Currency::fromDouble(18.0 * itens);

    n.Cobr.Fat.nFat = QStringLiteral("FAT-1234");
    n.Cobr.Fat.vOrig = t.vNF;
    n.Cobr.Fat.vLiq = t.vNF;
    TDupCollectionItem *dp = n.Cobr.Dup.New();
    dp->nDup = QStringLiteral("001");
    dp->dVenc = kEmissao.addDays(30);
    dp->vDup = t.vNF;
    TpagCollectionItem *p = n.pag.New();
    p->tPag = fpBoletoBancario;
    p->vPag = t.vNF;

    n.Transp.modFrete = mfContaEmitente;
    n.Transp.Transporta.xNome = QStringLiteral("TRANSPORTES RAPIDOS LTDA");
    n.Transp.Transporta.CNPJCPF = QStringLiteral("77888999000100");
    n.Transp.veicTransp.placa = QStringLiteral("ABC1D23");
    n.Transp.veicTransp.UF = QStringLiteral("SP");
    TVolCollectionItem *v = n.Transp.Vol.New();
    v->qVol = 2;
    v->esp = QStringLiteral("CAIXA");
    v->pesoB = C("12.500");
    v->pesoL = C("11.000");

    n.InfAdic.infCpl = QStringLiteral("PEDIDO 998877;ENTREGAR NO PERIODO DA MANHA");
    n.procNFe.nProt = QStringLiteral("135240000054321");
    n.procNFe.dhRecbto = kEmissao.addSecs(5);
    n.procNFe.cStat = 100;
    n.procNFe.xMotivo = QStringLiteral("Autorizado o uso da NF-e");
}

// Drops the three letters "NFe" that preencher puts before the key.
inline QString chave(const fis::TNFe &n) { return n.infNFe.ID.mid(3); }

} // namespace nfeteste
