/*
 * Reads a CF-e text into the TCFe it was given, group by group. LerXml narrows the Leitor to a
 * group with rExtrai and then takes the fields by name, so each extraction must come before the
 * reads that depend on it. The infCFe attributes come first because the version decides where
 * remarks are looked for and whether CEST is read. Items are handled apart: each det is cut out,
 * made the Leitor's whole text for a while and passed to LerItem, after which the full document is
 * put back for the totals, payments, remarks and signature.
 */
#include "sat/CFeR.h"
#include "sat/CFe.h"

#include "fiscal_xml/FxDFeException.h"

namespace fiscfe {

namespace {
QString S(const char *t) { return QString::fromUtf8(t); }

QString texto(TLeitor &l, const char *tag) { return l.rCampo(tcStr, S(tag)).toString(); }
int inteiro(TLeitor &l, const char *tag) { return l.rCampo(tcInt, S(tag)).toInt(); }
// Decimals are kept to four places.
Currency decimal(TLeitor &l, const char *tag) { return l.rCampo(tcDe4, S(tag)).toCurrency().roundedHalfEven(4); }

// An attribute of infCFe read as a number; the current value stays when it is missing or not one.
Currency decimalOu(const QString &atributo, Currency atual)
{
    Currency v;
    // Blank text and text that does not parse both give back atual, so a damaged attribute never
    // resets a version already held.
    return !atributo.trimmed().isEmpty() && Currency::tryParse(atributo.trimmed(), v) ? v : atual;
}

// The date and time fields: an empty one is day zero or midnight; impossible digits raise.
QDate data(TLeitor &l, const char *tag) { return l.rCampo(tcDatCFe, S(tag)).toDate(); }
QTime hora(TLeitor &l, const char *tag)
{
    // The emptiness test comes before the conversion, so a missing time becomes a real midnight
    // instead of whatever an empty variant would convert to.
    const TFisVariant v = l.rCampo(tcHorCFe, S(tag));
    return v.isEmpty() ? QTime(0, 0) : v.toTime();
}

// The two layout limits: up to 0.07 the remarks are read inside infAdic, from 0.08 on they are
// read beside it and items carry CEST.
const Currency k008 = Currency::parse(QStringLiteral("0.08"));
const Currency k007 = Currency::parse(QStringLiteral("0.07"));
} // namespace

// Returns true whenever it reaches the end, even if no group was found; trouble shows as an
// exception, not as false. Groups that are absent leave their part of the document as it was.
bool TCFeR::LerXml()
{
    const QString &x = Leitor.Arquivo;
    // The quote style is judged once, from the versao attribute, and later used to cut out the
    // item numbers. Text without a single-quoted versao is taken to use double quotes.
    m_aspas = x.contains(QLatin1String("versao='")) ? QLatin1Char('\'') : QLatin1Char('"');
    // Only a text carrying the serial number element empties the document first. Any other text is
    // read over what is already there, so single fields are replaced while items, payments and
    // remarks are added to the existing lists.
    if (x.contains(QLatin1String("<nserieSAT>")))
        CFe.Clear();

    if (!Leitor.rExtrai(1, S("infCFe")).isEmpty()) {
        // Upper-casing first lets the prefix be removed in any casing: "CFe3519" becomes "CFE3519"
        // and then "3519". The key is therefore held without its prefix.
        CFe.infCFe.ID = Leitor.rAtributo(S("Id")).toUpper().remove(S("CFE"));
        CFe.infCFe.versao = decimalOu(Leitor.rAtributo(S("versao")), CFe.infCFe.versao);
        bool ok = false;
        // Leading zeros vanish in the conversion, "000012" giving 12; the old number stays when
        // the attribute is not an integer.
        const int sb = Leitor.rAtributo(S("versaoSB")).trimmed().toInt(&ok);
        if (ok)
            CFe.infCFe.versaoSB = sb;
        CFe.infCFe.versaoDadosEnt = decimalOu(Leitor.rAtributo(S("versaoDadosEnt")), CFe.infCFe.versaoDadosEnt);
    }

    if (!Leitor.rExtrai(1, S("ide")).isEmpty()) {
        Tide &i = CFe.ide;
        i.cUF = inteiro(Leitor, "cUF");
        i.cNF = inteiro(Leitor, "cNF");
        i.modelo = inteiro(Leitor, "mod");
        i.nserieSAT = inteiro(Leitor, "nserieSAT");
        i.nCFe = inteiro(Leitor, "nCFe");
        i.SetdEmi(data(Leitor, "dEmi"));
        i.SethEmi(hora(Leitor, "hEmi"));
        i.cDV = inteiro(Leitor, "cDV");
        bool ok = false;
        i.tpAmb = StrToTipoAmbiente(ok, texto(Leitor, "tpAmb"));
        i.CNPJ = Leitor.rCampo(tcEsp, S("CNPJ")).toString();
        i.signAC = texto(Leitor, "signAC");
        i.assinaturaQRCODE = texto(Leitor, "assinaturaQRCODE");
        i.numeroCaixa = inteiro(Leitor, "numeroCaixa");
    }

    if (!Leitor.rExtrai(1, S("emit")).isEmpty()) {
        TEmit &e = CFe.Emit;
        // Unlike the other groups, emit replaces a field only when the text brings something for
        // it, so issuer data already in the document survives a blank or missing element.
        auto trocar = [](QString &campo, const QString &lido) {
            if (!lido.trimmed().isEmpty())
                campo = lido;
        };
        trocar(e.CNPJ, Leitor.rCampoCNPJCPF());
        trocar(e.xNome, texto(Leitor, "xNome"));
        trocar(e.xFant, texto(Leitor, "xFant"));
        trocar(e.IE, texto(Leitor, "IE"));
        trocar(e.IM, texto(Leitor, "IM"));
        bool ok = false;
        QString c = texto(Leitor, "cRegTrib");
        // The conversion is skipped for an absent element, which keeps the current tax regime
        // instead of setting it from an empty string.
        if (!c.isEmpty())
            e.cRegTrib = StrToRegTrib(ok, c);
        c = texto(Leitor, "cRegTribISSQN");
        if (!c.isEmpty())
            e.cRegTribISSQN = StrToRegTribISSQN(ok, c);
        c = texto(Leitor, "indRatISSQN");
        if (!c.isEmpty())
            e.indRatISSQN = StrToIndRatISSQN(ok, c);
        // The address is a second-level group inside emit, so it is opened only after emit's own
        // fields have been read.
        if (!Leitor.rExtrai(2, S("enderEmit")).isEmpty()) {
            TenderEmit &d = e.EnderEmit;
            d.xLgr = texto(Leitor, "xLgr");
            d.nro = texto(Leitor, "nro");
            d.xCpl = texto(Leitor, "xCpl");
            d.xBairro = texto(Leitor, "xBairro");
            d.xMun = texto(Leitor, "xMun");
            d.CEP = inteiro(Leitor, "CEP");
        }
    }

    if (!Leitor.rExtrai(1, S("dest")).isEmpty()) {
        CFe.Dest.CNPJCPF = Leitor.rCampoCNPJCPF();
        CFe.Dest.xNome = texto(Leitor, "xNome");
    }

    if (!Leitor.rExtrai(1, S("entrega")).isEmpty()) {
        TEntrega &e = CFe.Entrega;
        e.xLgr = texto(Leitor, "xLgr");
        e.nro = texto(Leitor, "nro");
        e.xCpl = texto(Leitor, "xCpl");
        e.xBairro = texto(Leitor, "xBairro");
        e.xMun = texto(Leitor, "xMun");
        e.UF = texto(Leitor, "UF");
    }

    // Items: each cut out of the text before "<total" and read as a text of its own.
    const QString documento = Leitor.Arquivo;
    const auto marca = [](const QString &t, qsizetype de = 0, qsizetype *valor = nullptr) {
        // Finds a det tag that has an nItem attribute, from position de on; a negative result
        // means there is none. Through valor it also reports where the search for the attribute's
        // opening quote begins.
        return TLeitor::PosTagComAtributo(t, u"det", u"nItem", de, valor);
    };
    const qsizetype ini = marca(documento);
    const qsizetype tot = documento.indexOf(S("<total"));
    // Items are read only when a det stands before the total group; with no total in the text,
    // bloco is empty and the loop below does not run.
    QString bloco = ini >= 0 && tot > ini ? documento.mid(ini, tot - ini) : QString();
    auto cortar = [&](const QString &b) {
        const qsizetype i = marca(b);
        if (i < 0)
            return QString();
        const qsizetype f = b.indexOf(S("</det>"), i);
        // The closing tag has 6 characters, so f + 6 - i takes it in: with i = 0 and f = 40 the
        // cut is 46 characters long. A det that is never closed runs to the end of the block.
        return f < 0 ? b.mid(i) : b.mid(i, f + 6 - i);
    };
    QString item = cortar(bloco);
    // The Leitor's text is swapped inside the loop, so an exception must put the whole document
    // back before it goes on to the caller.
    try {
        qsizetype valor = -1;
        while (marca(item, 0, &valor) >= 0) {
            Leitor.Arquivo = item;
            // A missing quote makes a equal to 0, which leaves b at -1 and numero empty, and the
            // conversion below then raises. For nItem="12", a is the position of the 1, b that of
            // the closing quote, and the cut is "12".
            const qsizetype a = item.indexOf(m_aspas, valor) + 1;
            const qsizetype b = a > 0 ? item.indexOf(m_aspas, a) : -1;
            const QString numero = b >= a ? item.mid(a, b - a) : QString();
            bool ok = false;
            const int n = numero.toInt(&ok);
            // The check comes before Det.New(), so a bad number adds no half-read item; items read
            // earlier stay in the document.
            if (!ok)
                throw EFxDFeException(QStringLiteral("'%1' não é um valor inteiro válido").arg(numero));
            // The current item is removed before the next is cut, since cortar takes the first det
            // it finds in bloco. Without the removal the same item would come back for ever.
            bloco.remove(bloco.indexOf(item), item.size());
            const QString proximo = cortar(bloco);
            // the item's own text: its one det group
            Leitor.rExtrai(1, S("det"));
            TDetCollectionItem *d = CFe.Det.New();
            d->nItem = n;
            LerItem(*d);
            item = proximo;
        }
    } catch (...) {
        Leitor.Arquivo = documento;
        throw;
    }
    // The groups that follow lie outside any item, so they need the full text again.
    Leitor.Arquivo = documento;

    if (!Leitor.rExtrai(1, S("total")).isEmpty()) {
        TTotal &t = CFe.Total;
        // The values that belong directly to total are taken before the inner groups are opened.
        t.vCFe = decimal(Leitor, "vCFe");
        t.vCFeLei12741 = decimal(Leitor, "vCFeLei12741");
        if (!Leitor.rExtrai(2, S("ICMSTot")).isEmpty()) {
            TICMSTot &i = t.ICMSTot;
            i.vICMS = decimal(Leitor, "vICMS");
            i.vProd = decimal(Leitor, "vProd");
            i.vDesc = decimal(Leitor, "vDesc");
            i.vPIS = decimal(Leitor, "vPIS");
            i.vCOFINS = decimal(Leitor, "vCOFINS");
            i.vPISST = decimal(Leitor, "vPISST");
            i.vCOFINSST = decimal(Leitor, "vCOFINSST");
            i.vOutro = decimal(Leitor, "vOutro");
        }
        // vPIS, vCOFINS and their ST forms exist in both ICMSTot and ISSQNtot, so each set is read
        // right after its own group is extracted.
        if (!Leitor.rExtrai(2, S("ISSQNtot")).isEmpty()) {
            TISSQNtot &s = t.ISSQNtot;
            s.vBC = decimal(Leitor, "vBC");
            s.vISS = decimal(Leitor, "vISS");
            s.vPIS = decimal(Leitor, "vPIS");
            s.vCOFINS = decimal(Leitor, "vCOFINS");
            s.vPISST = decimal(Leitor, "vPISST");
            s.vCOFINSST = decimal(Leitor, "vCOFINSST");
        }
        if (!Leitor.rExtrai(2, S("DescAcrEntr")).isEmpty()) {
            t.DescAcrEntr.vDescSubtot = decimal(Leitor, "vDescSubtot");
            t.DescAcrEntr.vAcresSubtot = decimal(Leitor, "vAcresSubtot");
        }
    }

    if (!Leitor.rExtrai(1, S("pgto")).isEmpty()) {
        CFe.Pagto.vTroco = decimal(Leitor, "vTroco");
        // Occurrences count from 1, and the first empty extraction ends the loop. With two MP
        // groups, k = 3 finds nothing and stops it.
        for (int k = 1; !Leitor.rExtrai(2, S("MP"), QString(), k).isEmpty(); ++k) {
            TMPCollectionItem *mp = CFe.Pagto.New();
            bool ok = false;
            mp->cMP = StrToCodigoMP(ok, texto(Leitor, "cMP"));
            mp->vMP = decimal(Leitor, "vMP");
            mp->cAdmC = inteiro(Leitor, "cAdmC");
        }
    }

    if (!Leitor.rExtrai(1, S("infAdic")).isEmpty()) {
        CFe.InfAdic.infCpl = texto(Leitor, "infCpl");
        // In the older layout a remark goes into both lists, the one of infAdic and the document's
        // own, so callers can use CFe.obsFisco whatever the version.
        if (CFe.infCFe.versao <= k007) {
            for (int k = 1; !Leitor.rExtrai(2, S("obsFisco"), QString(), k).isEmpty(); ++k) {
                TobsFiscoCollectionItem *o = CFe.InfAdic.obsFisco.New();
                o->xCampo = Leitor.rAtributo(S("xCampo"));
                o->xTexto = texto(Leitor, "xTexto");
                *CFe.obsFisco.New() = *o;
            }
        }
    }

    if (CFe.infCFe.versao >= k008) {
        // Here the remarks are first-level groups, looked up in the document and not inside
        // infAdic, and they fill only the document's list.
        for (int k = 1; !Leitor.rExtrai(1, S("obsFisco"), QString(), k).isEmpty(); ++k) {
            TobsFiscoCollectionItem *o = CFe.obsFisco.New();
            o->xCampo = Leitor.rAtributo(S("xCampo"));
            o->xTexto = texto(Leitor, "xTexto");
        }
    }

    // Makes the whole text the current group, because the signature lies outside the groups read
    // so far. In an unsigned document these fields become empty.
    Leitor.Grupo = Leitor.Arquivo;
    CFe.signature.URI = Leitor.rAtributo(S("URI"), S("Reference"));
    CFe.signature.DigestValue = texto(Leitor, "DigestValue");
    CFe.signature.SignatureValue = texto(Leitor, "SignatureValue");
    CFe.signature.X509Certificate = texto(Leitor, "X509Certificate");
    return true;
}

// Expects the caller to have made the item's det the first-level group; everything below is opened
// at levels 2 and 3 within it. Needs CFe.infCFe.versao already read.
void TCFeR::LerItem(TDetCollectionItem &item)
{
    // Taken while det itself is still the current group, before prod is opened.
    item.infAdProd = texto(Leitor, "infAdProd");
    if (!Leitor.rExtrai(2, S("prod")).isEmpty()) {
        TProd &p = item.Prod;
        p.cProd = texto(Leitor, "cProd");
        p.cEAN = texto(Leitor, "cEAN");
        p.xProd = texto(Leitor, "xProd");
        p.NCM = texto(Leitor, "NCM");
        if (CFe.infCFe.versao >= k008)
            p.CEST = texto(Leitor, "CEST");
        p.CFOP = Leitor.rCampo(tcEsp, S("CFOP")).toString();
        p.uCom = texto(Leitor, "uCom");
        p.qCom = decimal(Leitor, "qCom");
        // The unit value is read with up to ten decimals as a double and does not pass through
        // decimal(), which would cut it to four.
        p.vUnCom = Leitor.rCampo(tcDe10, S("vUnCom")).toDouble();
        p.vProd = decimal(Leitor, "vProd");
        bool ok = false;
        p.indRegra = StrToIndRegra(ok, texto(Leitor, "indRegra"));
        p.vDesc = decimal(Leitor, "vDesc");
        p.vOutro = decimal(Leitor, "vOutro");
        p.vItem = decimal(Leitor, "vItem");
        p.vRatDesc = decimal(Leitor, "vRatDesc");
        p.vRatAcr = decimal(Leitor, "vRatAcr");
        // The XML has no fuel mark of its own, so it is derived from the truncation rule. This is
        // the reverse of TCFeW::GerarProd, which derives the rule from the mark.
        p.EhCombustivel = p.indRegra == irTruncamento;
        for (int k = 1; !Leitor.rExtrai(3, S("obsFiscoDet"), QString(), k).isEmpty(); ++k) {
            TobsFiscoDetCollectionItem *o = p.obsFiscoDet.New();
            o->xCampoDet = Leitor.rAtributo(S("xCampoDet"));
            o->xTextoDet = texto(Leitor, "xTextoDet");
        }
    }
    // Without a tax group the item keeps the tax values it was created with.
    if (Leitor.rExtrai(2, S("imposto")).isEmpty())
        return;
    TImposto &im = item.Imposto;
    im.vItem12741 = decimal(Leitor, "vItem12741");
    bool ok = false;
    if (!Leitor.rExtrai(3, S("ICMS")).isEmpty()) {
        im.ICMS.orig = StrToOrigemMercadoria(ok, texto(Leitor, "Orig"));
        im.ICMS.CST = StrToCSTIcms(ok, texto(Leitor, "CST"));
        // Passing through an integer normalises the code before the lookup, so " 0102" and "102"
        // would both be looked up as "102".
        im.ICMS.CSOSN = StrToCSOSNIcms(ok, QString::number(inteiro(Leitor, "CSOSN")));
        im.ICMS.pICMS = decimal(Leitor, "pICMS");
        im.ICMS.vICMS = decimal(Leitor, "vICMS");
    }
    // The inner group, such as PISAliq or PISOutr, is not opened: the fields are found by name
    // inside PIS, whichever form was written. COFINS below works the same way.
    if (!Leitor.rExtrai(3, S("PIS")).isEmpty()) {
        TPIS &p = im.PIS;
        p.CST = StrToCstPis(ok, texto(Leitor, "CST"));
        p.vBC = decimal(Leitor, "vBC");
        p.pPIS = decimal(Leitor, "pPIS");
        p.vPIS = decimal(Leitor, "vPIS");
        p.qBCProd = decimal(Leitor, "qBCProd");
        p.vAliqProd = decimal(Leitor, "vAliqProd");
    }
    if (!Leitor.rExtrai(3, S("PISST")).isEmpty()) {
        TPISST &p = im.PISST;
        p.vBc = decimal(Leitor, "vBC");
        p.pPis = decimal(Leitor, "pPIS");
        p.qBCProd = decimal(Leitor, "qBCProd");
        p.vAliqProd = decimal(Leitor, "vAliqProd");
        p.vPIS = decimal(Leitor, "vPIS");
    }
    if (!Leitor.rExtrai(3, S("COFINS")).isEmpty()) {
        TCOFINS &c = im.COFINS;
        c.CST = StrToCstCofins(ok, texto(Leitor, "CST"));
        c.vBC = decimal(Leitor, "vBC");
        c.pCOFINS = decimal(Leitor, "pCOFINS");
        c.qBCProd = decimal(Leitor, "qBCProd");
        c.vAliqProd = decimal(Leitor, "vAliqProd");
        c.vCOFINS = decimal(Leitor, "vCOFINS");
    }
    if (!Leitor.rExtrai(3, S("COFINSST")).isEmpty()) {
        TCOFINSST &c = im.COFINSST;
        c.vBC = decimal(Leitor, "vBC");
        c.pCOFINS = decimal(Leitor, "pCOFINS");
        c.qBCProd = decimal(Leitor, "qBCProd");
        c.vAliqProd = decimal(Leitor, "vAliqProd");
        c.vCOFINS = decimal(Leitor, "vCOFINS");
    }
    // cNatOp matters beyond its own value: when the document is written again, a number above zero
    // makes GerarImposto choose ISSQN over ICMS.
    if (!Leitor.rExtrai(3, S("ISSQN")).isEmpty()) {
        TISSQN &s = im.ISSQN;
        s.vDeducISSQN = decimal(Leitor, "vDeducISSQN");
        s.vBC = decimal(Leitor, "vBC");
        s.vAliq = decimal(Leitor, "vAliq");
        s.vISSQN = decimal(Leitor, "vISSQN");
        s.cMunFG = inteiro(Leitor, "cMunFG");
        s.cListServ = texto(Leitor, "cListServ");
        s.cServTribMun = texto(Leitor, "cServTribMun");
        s.cNatOp = inteiro(Leitor, "cNatOp");
        s.indIncFisc = StrToIndIncentivo(ok, QString::number(inteiro(Leitor, "indIncFisc")));
    }
}

} // namespace fiscfe
