/*
 * Copies the XML text in Leitor into the owner's fields, group by group: extracting a group makes
 * it the place where the field reads that follow look. An absent group is skipped and keeps its
 * cleared values. The signature is read last, from the whole text. Leitor.Arquivo must be set
 * before LerXml runs.
 */
#include "sat/CFeCancR.h"
#include "sat/CFeCanc.h"

namespace fiscfecanc {

namespace {
QString S(const char *t) { return QString::fromUtf8(t); }
QString texto(TLeitor &l, const char *tag) { return l.rCampo(tcStr, S(tag)).toString(); }
int inteiro(TLeitor &l, const char *tag) { return l.rCampo(tcInt, S(tag)).toInt(); }
QDate data(TLeitor &l, const char *tag) { return l.rCampo(tcDatCFe, S(tag)).toDate(); }
// A missing time reads as midnight, the same value a cleared document has.
QTime hora(TLeitor &l, const char *tag)
{
    const TFisVariant v = l.rCampo(tcHorCFe, S(tag));
    return v.isEmpty() ? QTime(0, 0) : v.toTime();
}
} // namespace

// Returns true for any text that raises nothing, even when no infCFe was found.
bool TCFeCancR::LerXml()
{
    TCFeCanc &c = CFeCanc;
    c.Clear();
    if (!Leitor.rExtrai(1, S("infCFe")).isEmpty()) {
        // Upper case comes first so that the prefix goes in any spelling: "CFe3514" becomes
        // "CFE3514" and then "3514". chCanc below keeps its prefix.
        c.infCFe.ID = Leitor.rAtributo(S("Id")).toUpper().remove(S("CFE"));
        bool ok = false;
        // Accepts a decimal comma: "0,07" becomes "0.07" and then 0.07. A missing or unreadable
        // version becomes 0.
        const double v = Leitor.rAtributo(S("versao")).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        c.infCFe.versao = ok ? v : 0;
        c.infCFe.chCanc = Leitor.rAtributo(S("chCanc"));
        c.infCFe.SetdEmi(data(Leitor, "dEmi"));
        c.infCFe.SethEmi(hora(Leitor, "hEmi"));
    }
    if (!Leitor.rExtrai(1, S("ide")).isEmpty()) {
        Tide &i = c.ide;
        i.cUF = inteiro(Leitor, "cUF");
        i.cNF = inteiro(Leitor, "cNF");
        i.modelo = inteiro(Leitor, "mod");
        i.nserieSAT = inteiro(Leitor, "nserieSAT");
        i.nCFe = inteiro(Leitor, "nCFe");
        i.SetdEmi(data(Leitor, "dEmi"));
        i.SethEmi(hora(Leitor, "hEmi"));
        i.cDV = inteiro(Leitor, "cDV");
        i.CNPJ = Leitor.rCampo(tcEsp, S("CNPJ")).toString();
        i.signAC = texto(Leitor, "signAC");
        i.assinaturaQRCODE = texto(Leitor, "assinaturaQRCODE");
        i.numeroCaixa = inteiro(Leitor, "numeroCaixa");
    }
    if (!Leitor.rExtrai(1, S("emit")).isEmpty()) {
        TEmit &e = c.Emit;
        e.CNPJ = Leitor.rCampoCNPJCPF();
        e.xNome = texto(Leitor, "xNome");
        e.xFant = texto(Leitor, "xFant");
        e.IE = texto(Leitor, "IE");
        e.IM = texto(Leitor, "IM");
        // Comes after the other emit fields, because from here on reads look inside enderEmit.
        if (!Leitor.rExtrai(2, S("enderEmit")).isEmpty()) {
            e.EnderEmit.xLgr = texto(Leitor, "xLgr");
            e.EnderEmit.nro = texto(Leitor, "nro");
            e.EnderEmit.xCpl = texto(Leitor, "xCpl");
            e.EnderEmit.xBairro = texto(Leitor, "xBairro");
            e.EnderEmit.xMun = texto(Leitor, "xMun");
            e.EnderEmit.CEP = inteiro(Leitor, "CEP");
        }
    }
    if (!Leitor.rExtrai(1, S("dest")).isEmpty())
        c.Dest.CNPJCPF = Leitor.rCampoCNPJCPF();
    if (!Leitor.rExtrai(1, S("total")).isEmpty())
        c.Total.vCFe = Leitor.rCampo(tcDe2, S("vCFe")).toCurrency().roundedHalfEven(4);
    if (!Leitor.rExtrai(1, S("infAdic")).isEmpty()) {
        // Remarks are counted from 1 and the first empty result ends the loop: with two remarks, k
        // = 3 stops it.
        for (int k = 1; !Leitor.rExtrai(2, S("obsFisco"), QString(), k).isEmpty(); ++k) {
            TobsFiscoCollectionItem *o = c.InfAdic.obsFisco.New();
            o->xCampo = Leitor.rAtributo(S("xCampo"));
            o->xTexto = texto(Leitor, "xTexto");
        }
    }
    // The signature stands outside infCFe, so the search goes back to the whole text instead of
    // the group extracted last.
    Leitor.Grupo = Leitor.Arquivo;
    c.signature.URI = Leitor.rAtributo(S("URI"), S("Reference"));
    c.signature.DigestValue = texto(Leitor, "DigestValue");
    c.signature.SignatureValue = texto(Leitor, "SignatureValue");
    c.signature.X509Certificate = texto(Leitor, "X509Certificate");
    return true;
}

} // namespace fiscfecanc
