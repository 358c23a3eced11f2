/*
 * Supplies fixed sale and cancellation documents, together with the QR strings expected for the
 * sale. The fillers write literal values and calculate nothing, so a changed amount, date, key or
 * signature must be carried by hand into the totals and kQr. Pass a new document to preencher,
 * because it adds items and a payment to the collections it is given.
 */
#pragma once
// The CF-e documents the extract tests print: a production sale of two items paid in cash with
// change, to an unnamed consumer, and its cancellation.
#include "core/Currency.h"
#include "sat/CFe.h"
#include "sat/CFeCanc.h"

#include <QString>

namespace cfeteste {

inline Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

inline const QString kChave = QStringLiteral("35200811222333000181599000012340000123456781");
inline const QString kChaveCanc = QStringLiteral("35200811222333000181599000012340000124456787");

// A sale of two items to an unnamed consumer, issued in production.
inline void preencher(fiscfe::TCFe &c)
{
    c.infCFe.ID = kChave;
    c.ide.cUF = 35;
    c.ide.nserieSAT = 123456;
    c.ide.nCFe = 1234;
    c.ide.tpAmb = taProducao;
    // This date and the time below appear in kQr as 20200814080000.
    c.ide.SetdEmi(QDate(2020, 8, 14));
    c.ide.SethEmi(QTime(8, 0, 0));
    c.ide.assinaturaQRCODE = QStringLiteral("QRSIG==");
    c.Emit.CNPJ = QStringLiteral("11222333000181");
    c.Emit.xNome = QStringLiteral("MERCADO EXEMPLO LTDA");
    c.Emit.xFant = QStringLiteral("MERCADO EXEMPLO");
    c.Emit.IE = QStringLiteral("111111111111");
    c.Emit.IM = QStringLiteral("0");
    c.Emit.cRegTrib = RTRegimeNormal;
    c.Emit.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    c.Emit.EnderEmit.nro = QStringLiteral("12");
    c.Emit.EnderEmit.xBairro = QStringLiteral("CENTRO");
    c.Emit.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    // A number cannot keep the leading zero: this is CEP 01234-567.
    c.Emit.EnderEmit.CEP = 1234567;
    // Adds one item and returns it so that the caller can set further fields. The product value is
    // passed in, not worked out from quantity and price.
    auto item = [&](int n, const char *cod, const char *desc, const char *q, double vun, const char *vprod) {
        fiscfe::TDetCollectionItem *d = c.Det.New();
        d->nItem = n;
        d->Prod.cProd = QString::fromLatin1(cod);
        d->Prod.xProd = QString::fromLatin1(desc);
        d->Prod.qCom = C(q);
        d->Prod.uCom = QStringLiteral("UN");
        d->Prod.vUnCom = vun;
        d->Prod.vProd = C(vprod);
        return d;
    };
    // 2 x 10.50 = 21.00 and, below, 1.5 x 8 = 12.00, which gives the 33.00 of both totals. Only
    // the second item sets vItem12741.
    item(1, "789", "ARROZ TIPO 1", "2", 10.5, "21.00");
    item(2, "456", "FEIJAO CARIOCA", "1.5", 8, "12.00")->Imposto.vItem12741 = C("1.20");
    c.Total.ICMSTot.vProd = C("33.00");
    c.Total.vCFe = C("33.00");
    fiscfe::TMPCollectionItem *p = c.Pagto.New();
    p->cMP = mpDinheiro;
    p->vMP = C("50.00");
    // 50.00 paid less 33.00 due.
    c.Pagto.vTroco = C("17.00");
}

// Fills the cancellation with its own key, number and signature, half an hour after the sale, and
// repeats the sale's total of 33.00.
inline void preencherCancelamento(fiscfecanc::TCFeCanc &k)
{
    k.infCFe.ID = kChaveCanc;
    k.ide.nserieSAT = 123456;
    k.ide.nCFe = 1240;
    k.ide.SetdEmi(QDate(2020, 8, 14));
    k.ide.SethEmi(QTime(8, 30, 15));
    k.ide.assinaturaQRCODE = QStringLiteral("CANCSIG==");
    k.Total.vCFe = C("33.00");
}

// The QR text of that sale.
inline const QString kQr = QStringLiteral("35200811222333000181599000012340000123456781|20200814080000|33.00||QRSIG==");
// Must stay below kQr, which has to be initialised before it is joined in here.
inline const QString kTagsQr = QStringLiteral("<qrcode_tipo>2</qrcode_tipo><qrcode_error>0</qrcode_error><qrcode>") + kQr + QStringLiteral("</qrcode>");


} // namespace cfeteste
