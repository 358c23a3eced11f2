// The NF-e document model: defaults, lists, deep copies and the fuel description.
#include "fiscal_xml/NFe.h"

#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

using namespace fis;

TEST(NFeModelo, DocumentoNovoTemOsPadroes)
{
    // A new document already reads as version 2.0 without any SetVersao call, and VersaoStr()
    // gives the whole attribute, name and quotes included, not just the number.
    TNFe n;
    EXPECT_DOUBLE_EQ(n.infNFe.Versao(), 2.0);
    EXPECT_EQ(n.infNFe.VersaoStr(), QStringLiteral("versao=\"2.00\""));
    EXPECT_EQ(n.Ide.NFref.Count(), 0);
    EXPECT_EQ(n.autXML.Count(), 0);
    EXPECT_EQ(n.Det.Count(), 0);
    EXPECT_EQ(n.pag.Count(), 0);
    // The change amount belongs to the payment list itself, not to one of its items, so it can be
    // read while the list is still empty.
    EXPECT_TRUE(n.pag.vTroco.isZero());
    // Issuer and recipient addresses start with country 1058 and BRASIL, while the pickup place
    // starts with code 0 and no name. Code that fills Retirada therefore has to set the country
    // itself.
    EXPECT_EQ(n.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(n.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(n.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(n.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(n.Retirada.cPais, 0);
    EXPECT_TRUE(n.Retirada.xPais.isEmpty());
    EXPECT_EQ(n.Emit.CRT, crtRegimeNormal);
    EXPECT_EQ(n.Ide.tpNF, tnEntrada);
    EXPECT_EQ(n.Ide.tpAmb, taProducao);
    EXPECT_FALSE(n.Ide.dEmi.isValid());

    // New() appends a default item and returns a pointer to it. The list keeps ownership, so the
    // pointer is used here but never deleted.
    TNFrefCollectionItem *r = n.Ide.NFref.New();
    EXPECT_EQ(r->RefNF.nNF, 0);
    EXPECT_TRUE(r->RefNFP.modelo.isEmpty());
    EXPECT_EQ(r->RefECF.modelo, ECFModRefVazio);

    TDetCollectionItem *d = n.Det.New();
    EXPECT_EQ(d->Prod.indEscala, ieNenhum);
    // The two tax codes start differently: CST already holds a real value, cst00, while CSOSN
    // starts at its empty marker.
    EXPECT_EQ(d->Imposto.ICMS.CST, cst00);
    EXPECT_EQ(d->Imposto.ICMS.CSOSN, csosnVazio);
    EXPECT_EQ(d->Imposto.ICMS.orig, oeNacional);
    EXPECT_EQ(d->Prod.comb.cProdANP, 0);
    EXPECT_TRUE(d->Prod.veicProd.chassi.isEmpty());
    EXPECT_EQ(d->Prod.DI.Count(), 0);

    TpagCollectionItem *p = n.pag.New();
    // The payment indicator starts at an explicit "none" value, but the means of payment starts at
    // cash, so an item whose tPag was never set can't be told apart from one paid in cash.
    EXPECT_EQ(p->indPag, ipNenhum);
    EXPECT_EQ(p->tPag, fpDinheiro);
    EXPECT_EQ(n.Transp.Vol.New()->Lacres.Count(), 0);
}

TEST(NFeModelo, VersaoComPontoEmQualquerLocale)
{
    struct Caso {
        double versao;
        const char *texto;
        double lida;
    } casos[] = {{4, "versao=\"4.00\"", 4}, {3.1, "versao=\"3.10\"", 3.1}, {3, "versao=\"3.00\"", 3},
                 {0, "versao=\"2.00\"", 2}, {-1, "versao=\"2.00\"", 2}};
    const char *antigo = std::setlocale(LC_NUMERIC, nullptr);
    // setlocale returns a pointer to storage that a later call may overwrite, so the name is
    // copied before the locale is changed.
    const std::string guardado = antigo ? antigo : "C";
    std::setlocale(LC_ALL, "");   // the machine's locale (pt_BR under the pt_BR run)
    // Brazilian Portuguese uses a decimal comma, so locale-dependent formatting through Qt's
    // default locale would yield 4,00 and fail the comparison.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const Caso &c : casos) {
        TInfNFe i;
        i.SetVersao(c.versao);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so the locale reset
        // below it still runs. The streamed version tells which case failed.
        EXPECT_EQ(i.VersaoStr(), QString::fromLatin1(c.texto)) << c.versao;
        EXPECT_DOUBLE_EQ(i.Versao(), c.lida);
    }
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, guardado.c_str());
}

TEST(NFeModelo, IndiceForaDaListaLevantaErro)
{
    TDetCollection l;
    EXPECT_THROW(l.Items(0), EListIndexError);
    l.New();
    l.New();
    // With two items the valid indexes are 0 and 1, so the checks sit on both sides of each bound:
    // 1 passes, while 2 and -1 throw.
    EXPECT_NO_THROW(l.Items(1));
    EXPECT_THROW(l.Items(2), EListIndexError);
    EXPECT_THROW(l.Items(-1), EListIndexError);
    EXPECT_THROW(l.GetItem(2), EListIndexError);
    // Writing out of range releases the given item (ASan would see a leak otherwise).
    EXPECT_THROW(l.SetItems(2, std::make_unique<TDetCollectionItem>()), EListIndexError);

    auto novo = std::make_unique<TDetCollectionItem>();
    novo->Prod.cProd = QStringLiteral("NOVO");
    // SetItems takes ownership through the unique_ptr and replaces the item at that index instead
    // of inserting, which is why the count stays at 2 below.
    l.SetItems(0, std::move(novo));
    EXPECT_EQ(l.Items(0).Prod.cProd, QStringLiteral("NOVO"));
    EXPECT_EQ(l.Count(), 2);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

TEST(NFeModelo, CopiaProfundaNaoCompartilhaNada)
{
    TNFe a;
    // The version is set to something other than the default 2.0, otherwise a copy that dropped it
    // would still pass.
    a.infNFe.SetVersao(4);
    a.Ide.nNF = 10;
    a.Ide.NFref.New()->refNFe = QStringLiteral("35240311222333000181550010000012341102030405");
    a.autXML.New()->CNPJCPF = QStringLiteral("11222333000181");
    TDetCollectionItem *d = a.Det.New();
    d->Prod.cProd = QStringLiteral("A1");
    // Two import declarations with three additions each give lists nested inside lists, so the
    // copy has to reach every level below the detail item.
    for (int i = 0; i < 2; ++i) {
        TDICollectionItem *di = d->Prod.DI.New();
        di->nDi = QStringLiteral("DI%1").arg(i);
        for (int k = 0; k < 3; ++k)
            di->adi.New()->nAdicao = k + 1;
    }
    d->Prod.comb.cProdANP = 210203001;
    d->Prod.comb.pMixGN = Currency::parse(QStringLiteral("12.3456"));
    // The three percentages differ from one another, so a copy that swapped or skipped one of
    // these neighbouring fields would show up.
    d->Prod.comb.pGLP = Currency(60);
    d->Prod.comb.pGNn = Currency(25);
    d->Prod.comb.pGNi = Currency(15);
    d->Prod.comb.vPart = Currency::parse(QStringLiteral("4.50"));
    d->Prod.comb.qTemp = Currency::parse(QStringLiteral("10.1234"));
    d->Prod.comb.CIDE.vCIDE = Currency(1);
    d->Prod.comb.encerrante.nBico = 3;
    for (int v = 0; v < 2; ++v) {
        TVolCollectionItem *vol = a.Transp.Vol.New();
        // The seal text encodes its position, volume then seal: the third seal of the second
        // volume is L12, the value looked up in the copies below.
        for (int s = 0; s < 3; ++s)
            vol->Lacres.New()->nLacre = QStringLiteral("L%1%2").arg(v).arg(s);
    }
    a.pag.vTroco = Currency(5);
    a.pag.New()->vPag = Currency(20);
    a.signature.DigestValue = QStringLiteral("abc=");
    a.procNFe.nProt = QStringLiteral("135240000000001");

    TNFe b;
    b.Assign(a);
    TNFe c(a);   // the copy constructor is the same deep copy

    for (TNFe *copia : {&b, &c}) {
        EXPECT_DOUBLE_EQ(copia->infNFe.Versao(), 4.0);
        // ASSERT ends the test here if the count is wrong, since Items(0) on an empty list would
        // throw.
        ASSERT_EQ(copia->Det.Count(), 1);
        const TComb &k = copia->Det.Items(0).Prod.comb;
        EXPECT_EQ(k.pMixGN, Currency::parse(QStringLiteral("12.3456")));
        EXPECT_EQ(k.pGLP, Currency(60));
        EXPECT_EQ(k.pGNn, Currency(25));
        EXPECT_EQ(k.pGNi, Currency(15));
        EXPECT_EQ(k.vPart, Currency::parse(QStringLiteral("4.50")));
        EXPECT_EQ(k.qTemp, Currency::parse(QStringLiteral("10.1234")));
        EXPECT_EQ(k.CIDE.vCIDE, Currency(1));
        EXPECT_EQ(k.encerrante.nBico, 3);
        EXPECT_EQ(copia->Det.Items(0).Prod.DI.Items(1).adi.Count(), 3);
        EXPECT_EQ(copia->Transp.Vol.Items(1).Lacres.Items(2).nLacre, QStringLiteral("L12"));
        EXPECT_EQ(copia->pag.vTroco, Currency(5));
        EXPECT_EQ(copia->signature.DigestValue, QStringLiteral("abc="));
        EXPECT_EQ(copia->procNFe.nProt, QStringLiteral("135240000000001"));
        // Equal values alone could come from shared objects, so the addresses of the item and of
        // the generator inside procNFe are compared too.
        EXPECT_NE(&copia->Det.Items(0), &a.Det.Items(0));
        EXPECT_NE(&copia->procNFe.Gerador(), &a.procNFe.Gerador());
    }

    // Changing either side leaves the other as it was.
    b.Det.Items(0).Prod.DI.Items(0).adi.Items(0).nAdicao = 99;
    // The copy's second declaration grows to four additions, while the one in the source must
    // still count three.
    b.Det.Items(0).Prod.DI.Items(1).adi.New();
    b.Transp.Vol.Items(0).Lacres.Clear();
    b.pag.Items(0).vPag = Currency(1);
    // From here the source is changed instead, to show that the copies don't look back at it
    // either.
    a.Det.Items(0).Prod.cProd = QStringLiteral("MUDOU");
    a.Ide.NFref.Clear();
    a.autXML.New();
    EXPECT_EQ(a.Det.Items(0).Prod.DI.Items(0).adi.Items(0).nAdicao, 1);
    EXPECT_EQ(a.Det.Items(0).Prod.DI.Items(1).adi.Count(), 3);
    EXPECT_EQ(a.Transp.Vol.Items(0).Lacres.Count(), 3);
    EXPECT_EQ(a.pag.Items(0).vPag, Currency(20));
    EXPECT_EQ(b.Det.Items(0).Prod.cProd, QStringLiteral("A1"));
    EXPECT_EQ(b.Ide.NFref.Count(), 1);
    EXPECT_EQ(b.autXML.Count(), 1);
    // The second copy must also keep its 1 after the first was set to 99, so the copies share
    // nothing with each other.
    EXPECT_EQ(c.Det.Items(0).Prod.DI.Items(0).adi.Items(0).nAdicao, 1);
}

TEST(NFeModelo, CopiaDeVersaoNaoDefinidaGuardaDois)
{
    TInfNFe origem;
    origem.ID = QStringLiteral("NFe123");
    TInfNFe copia;
    copia.Assign(origem);
    // The stored value is read here because Versao() gives 2.0 even for an object whose version
    // was never set, and so couldn't show what Assign wrote.
    EXPECT_DOUBLE_EQ(copia.VersaoArmazenada(), 2.0);
    EXPECT_EQ(copia.ID, QStringLiteral("NFe123"));
}

TEST(NFeModelo, ListaAtribuidaECopiadaNaoTomada)
{
    TNFe n;
    TpagCollection l;
    // The change amount sits beside the items in the list, so Setpag has to carry it over along
    // with them.
    l.vTroco = Currency(3);
    l.New()->tPag = fpCartaoCredito;
    n.Setpag(l);
    // Editing the original list after the call shows that the document holds its own items: it
    // keeps the credit card and the 3.
    l.Items(0).tPag = fpCheque;
    l.vTroco = Currency(9);
    ASSERT_EQ(n.pag.Count(), 1);
    EXPECT_EQ(n.pag.Items(0).tPag, fpCartaoCredito);
    EXPECT_EQ(n.pag.vTroco, Currency(3));

    TProd p;
    TDICollection dis;
    dis.New()->adi.New()->cFabricante = QStringLiteral("F");
    p.SetDI(dis);
    // Clearing the source empties it, yet the product still reaches the manufacturer two lists
    // down, so SetDI copied the nested additions as well.
    dis.Clear();
    EXPECT_EQ(p.DI.Items(0).adi.Items(0).cFabricante, QStringLiteral("F"));
}

TEST(NFeModelo, DinheiroArredondadoNaEntradaEUnitarioComDezCasas)
{
    TProd p;
    // Currency keeps four decimals and rounds on entry, so 1.234567891 becomes 1.2346. The unit
    // price is a plain double and keeps all ten decimals.
    p.qCom = Currency::fromDouble(1.234567891);
    p.vUnCom = 1.2345678901;
    EXPECT_EQ(p.qCom, Currency::parse(QStringLiteral("1.2346")));
    EXPECT_DOUBLE_EQ(p.vUnCom, 1.2345678901);

    TForDiaCollectionItem dia;
    dia.qtde = Currency::fromDouble(12.3456789012);
    // raw() is the amount in ten-thousandths: 12.3456789012 rounds to 12.3457 and is held as
    // 123457.
    EXPECT_EQ(dia.qtde.raw(), 123457);
    TCana cana;
    cana.qTotMes = 1234.5678901234;
    EXPECT_DOUBLE_EQ(cana.qTotMes, 1234.5678901234);
}

TEST(NFeModelo, DescricaoDoCombustivel)
{
    // A one-digit code is padded before lookup, so 2 gives the same text as 02. Codes without a
    // description, such as 19, 00, ABC or an empty one, come back unchanged, with no dash added.
    struct Caso {
        const char *tpComb;
        const char *texto;
    } casos[] = {
        {"01", "01 - ALCOOL"}, {"02", "02 - GASOLINA"}, {"2", "02 - GASOLINA"}, {"03", "03 - DIESEL"},
        {"04", "04 - GASOGENIO"}, {"05", "05 - GAS METANO"}, {"06", "06 - ELETRICO/FONTE INTERNA"},
        {"07", "07 - ELETRICO/FONTE EXTERNA"}, {"08", "08 - GASOL/GAS NATURAL COMBUSTIVEL"},
        {"09", "09 - ALCOOL/GAS NATURAL COMBUSTIVEL"}, {"10", "10 - DIESEL/GAS NATURAL COMBUSTIVEL"},
        {"11", "11 - VIDE/CAMPO/OBSERVACAO"}, {"12", "12 - ALCOOL/GAS NATURAL VEICULAR"},
        {"13", "13 - GASOLINA/GAS NATURAL VEICULAR"}, {"14", "14 - DIESEL/GAS NATURAL VEICULAR"},
        {"15", "15 - GAS NATURAL VEICULAR"}, {"16", "16 - ALCOOL/GASOLINA"}, {"17", "17 - GASOLINA/ALCOOL/GAS NATURAL"},
        {"18", "18 - GASOLINA/ELETRICO"}, {"19", "19"}, {"ABC", "ABC"}, {"", ""}, {"00", "00"},
    };
    for (const Caso &c : casos) {
        TveicProd v;
        v.tpComb = QString::fromLatin1(c.tpComb);
        EXPECT_EQ(v.CombDescricao(), QString::fromLatin1(c.texto)) << c.tpComb;
    }
}
