#pragma once
// The NFC-e the DANFE tests print: an authorised production sale of two items to an unidentified
// consumer, paid in cash with change, with the QR code text the emitter gives it, and the events
// printed for it.
#include "core/ClassErrors.h"
#include "core/Currency.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/NFe.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/FxNFe.h"

#include <QString>

namespace nfceteste {

inline Currency C(const char *t) { return Currency::parse(QString::fromLatin1(t)); }

inline const QDateTime kEmissao(QDate(2024, 3, 15), QTime(10, 20, 30), Qt::OffsetFromUTC, -3 * 3600);

// The tests' CSC and its id, set on a component as the emitter sets the shop's.
inline void usarCSC(TFxNFe &fx)
{
    TGeralConfNFe &g = fx.Configuracoes().Geral();
    g.VersaoQRCode = veqr200;
    g.setIdCSC(QStringLiteral("1"));
    g.setCSC(QStringLiteral("CSC0123456789ABCDEF"));
}

// The QR text the emitter writes into the note when it signs it: for its environment and its
// emission type (an off-line note's carries its day, value and digest), with the tests' CSC.
inline QString qrCode(const fis::TNFe &n)
{
    TFxNFe fx;
    usarCSC(fx);
    const QString destinatario = !n.Dest.idEstrangeiro.isEmpty() ? n.Dest.idEstrangeiro.trimmed() : n.Dest.CNPJCPF.trimmed();
    return fx.GetURLQRCode(n.Ide.cUF, n.Ide.tpAmb, n.infNFe.ID, destinatario, n.Ide.dEmi, n.Total.ICMSTot.vNF, n.Total.ICMSTot.vICMS,
                           n.signature.DigestValue, n.infNFe.Versao());
}

// The key and the QR text for the note as a case left it (its environment, its emission type).
inline void rechavear(fis::TNFe &n)
{
    const fis::TIde &i = n.Ide;
    n.infNFe.ID = QStringLiteral("NFe")
                  + MontarChaveAcesso(i.cUF, n.Emit.CNPJCPF, i.serie, i.modelo, i.cNF, TipoEmissaoToStr(i.tpEmis).toInt(), i.nNF, i.dEmi);
    n.infNFeSupl.qrCode = qrCode(n);
}

// An item without GTIN sold by the unit.
inline fis::TDetCollectionItem *item(fis::TNFe &n, int nItem, const QString &cod, const QString &desc, const Currency &q, double vun,
                                     const Currency &total)
{
    fis::TDetCollectionItem *d = n.Det.New();
    d->Prod.nItem = nItem;
    d->Prod.cProd = cod;
    d->Prod.cEAN = QStringLiteral("SEM GTIN");
    d->Prod.xProd = desc;
    d->Prod.qCom = q;
    d->Prod.uCom = QStringLiteral("UN");
    d->Prod.vUnCom = vun;
    d->Prod.vProd = total;
    return d;
}

inline void preencher(fis::TNFe &n)
{
    using namespace fis;
    n.infNFe.SetVersao(4.0);
    TIde &i = n.Ide;
    i.cUF = 35;
    i.cNF = 10203040;
    i.modelo = 65;
    i.serie = 1;
    i.nNF = 1234;
    i.dEmi = kEmissao;
    i.tpImp = tiNFCe;
    i.tpEmis = teNormal;
    i.tpAmb = taProducao;

    TEmit &e = n.Emit;
    e.CNPJCPF = QStringLiteral("11222333000181");
    e.xNome = QStringLiteral("MERCADO EXEMPLO LTDA");
    e.xFant = QStringLiteral("MERCADO EXEMPLO");
    e.IE = QStringLiteral("111111111111");
    e.EnderEmit.xLgr = QStringLiteral("RUA DAS FLORES");
    e.EnderEmit.nro = QStringLiteral("12");
    e.EnderEmit.xBairro = QStringLiteral("CENTRO");
    e.EnderEmit.xMun = QStringLiteral("SAO PAULO");
    e.EnderEmit.UF = QStringLiteral("SP");
    e.EnderEmit.CEP = 1234567;
    e.EnderEmit.fone = QStringLiteral("1133334444");

    item(n, 1, QStringLiteral("123"), QStringLiteral("ARROZ TIPO 1"), C("2"), 10.0, C("20.00"));
    item(n, 2, QStringLiteral("456"), QStringLiteral("FEIJAO CARIOCA"), C("1.5"), 8.0, C("12.00"));

    TICMSTot &t = n.Total.ICMSTot;
    t.vProd = C("32.00");
    t.vNF = C("32.00");
    t.vTotTrib = C("5.10");
    TpagCollectionItem *p = n.pag.New();
    p->tPag = fpDinheiro;
    p->vPag = C("50.00");
    n.pag.vTroco = C("18.00");

    rechavear(n);
    n.infNFeSupl.urlChave = QStringLiteral("www.nfce.fazenda.sp.gov.br/consulta");
    n.procNFe.nProt = QStringLiteral("135240000012345");
    n.procNFe.dhRecbto = kEmissao.addSecs(2);
    n.procNFe.cStat = 100;
}

// The sale grown to `itens` items, every fifth with a discount, totals and payment to match.
inline void crescer(fis::TNFe &n, int itens)
{
    fis::TICMSTot &t = n.Total.ICMSTot;
    for (int k = n.Det.Count() + 1; k <= itens; ++k) {
        const Currency q = k % 3 ? C("2") : C("1.5");
        const Currency total = k % 3 ? C("21.00") : C("15.75");
        fis::TDetCollectionItem *d = item(n, k, QString::number(7890000 + k), QStringLiteral("PRODUTO DE TESTE NUMERO %1").arg(k), q, 10.5, total);
        if (k % 5 == 0)
            d->Prod.vDesc = C("0.50");
        t.vProd = t.vProd + total;
        t.vDesc = t.vDesc + d->Prod.vDesc;
    }
    t.vNF = t.vProd - t.vDesc;
    n.pag.Items(0).vPag = t.vNF;
    n.pag.vTroco = Currency();
}

// The text of the error the call raises.
template <class F>
QString erroDe(F &&f)
{
    try {
        f();
    } catch (const EMavoError &e) {
        return e.message();
    }
    return QStringLiteral("(nenhum erro)");
}

inline QString chave(const fis::TNFe &n) { return n.infNFe.ID.mid(3); }

// The cancellation of the note, authorised in production.
inline void cancelamento(TEventoNFe &l, const fis::TNFe &n)
{
    TInfEventoCollectionItem *e = l.Evento.New();
    e->InfEvento.chNFe = chave(n);
    e->InfEvento.tpEvento = teCancelamento;
    e->InfEvento.dhEvento = kEmissao.addSecs(600);
    e->InfEvento.nSeqEvento = 1;
    e->InfEvento.versaoEvento = QStringLiteral("1.00");
    e->InfEvento.detEvento.xJust = QStringLiteral("DESISTENCIA DO CLIENTE NA COMPRA");
    e->RetInfEvento.tpAmb = taProducao;
    e->RetInfEvento.cStat = 135;
    e->RetInfEvento.xMotivo = QStringLiteral("Evento registrado e vinculado a NF-e");
    e->RetInfEvento.nProt = QStringLiteral("135240000099999");
    e->RetInfEvento.dhRegEvento = kEmissao.addSecs(605);
}

} // namespace nfceteste
