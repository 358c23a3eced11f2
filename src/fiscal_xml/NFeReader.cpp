/*
 * Fills a TNFe from the XML text held by a TLeitor. LerXml first turns away text that
 * ProblemaNoXml objects to, takes the Id and the version from infNFe, then runs one reader method
 * per part of the document. These methods share a single TLeitor: rExtrai cuts a group and makes
 * it the current one, and the Campos helpers read from the current group, so a group's own fields
 * are read before a group inside it is cut. Order matters between parts too, since the item taxes
 * and the key check use values stored by lerIde. Problems become entries in ListaDeAlertas, which
 * make LerXml return false, or an EFxDFeException, which stops the reading partway.
 */
#include "fiscal_xml/NFeReader.h"

#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/NFeEnums.h"
#include "fiscal_xml/XmlBemFormado.h"


#include <algorithm>
#include <vector>

namespace fis {

namespace {

// Field readers over the group last cut. An absent field is answered by the reader at once (its
// tags are indexed), so every field is simply asked for.
class Campos {
public:
    // Holds only a reference, so each reader method can make its own Campos at no cost. They all
    // see the same TLeitor, and a cut made through one is seen by the others.
    explicit Campos(TLeitor &leitor) : l(leitor) {}
    TLeitor &l;

    // S and E both return text and differ only in the field type they ask of rCampo, tcStr or
    // tcEsp. Keep the one in use for a field, because the reader is told to treat the two
    // differently.
    QString S(const QString &tag) { return l.rCampo(tcStr, tag).toString(); }
    QString E(const QString &tag) { return l.rCampo(tcEsp, tag).toString(); }
    int I(const QString &tag) { return l.rCampo(tcInt, tag).toInt(); }
    // C and R ask for the same field type, tcDe10, and differ in the result: Currency here, double
    // in R. R serves the unit prices, the cana quantities and indTot.
    Currency C(const QString &tag) { return l.rCampo(tcDe10, tag).toCurrency(); }
    double R(const QString &tag) { return l.rCampo(tcDe10, tag).toDouble(); }
    QDateTime Dat(const QString &tag) { return data(l.rCampo(tcDat, tag)); }
    QDateTime DatHor(const QString &tag) { return data(l.rCampo(tcDatHor, tag)); }
    QDateTime Hor(const QString &tag) { return data(l.rCampo(tcHor, tag)); }
    QString CNPJCPF() { return l.rCampoCNPJCPF(); }
    // Codes read as integers, converted from their decimal text.
    QString IntTexto(const QString &tag) { return QString::number(I(tag)); }

    // Turns a variant that holds no date into a null QDateTime, so callers test an absent or
    // unreadable date with isNull() or isValid() and see no conversion error.
    static QDateTime data(const TFisVariant &v)
    {
        bool ok = false;
        QDateTime d = v.toDateTime(&ok);
        return ok ? d : QDateTime();
    }
};

// Adapts the StrToXxx converters, which report success through a bool reference, to a plain
// expression. The flag is dropped here: for an absent or unknown code the caller stores whatever
// the converter returns, and no alert is added. T must be named at the call, since only F can be
// deduced.
template <class T, class F>
T conv(F f, const QString &s)
{
    bool ok = false;
    return f(ok, s);
}

// The text without its CR LF pairs; one inside a tag (between attributes) becomes a blank, so
// that a start tag broken over lines keeps its name apart from its attributes.
QString semQuebrasDeLinha(QStringView t)
{
    // Example: a det tag broken by CR LF before nItem gets one blank between det and nItem, while
    // a CR LF between two elements simply disappears. The same rule applies to field text, so a
    // two-line text has its lines joined without a blank.
    QString r;
    r.reserve(t.size());
    bool dentroDeTag = false;
    // The loop index is moved once more when a pair is found, so the LF is consumed with its CR. A
    // CR or LF standing alone is copied unchanged.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar ch = t[i];
        if (ch == QLatin1Char('\r') && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n')) {
            ++i;
            if (dentroDeTag)
                r += QLatin1Char(' ');
            continue;
        }
        // The state changes after the line-break test and before the copy, so the angle brackets
        // themselves are always kept.
        if (ch == QLatin1Char('<'))
            dentroDeTag = true;
        else if (ch == QLatin1Char('>'))
            dentroDeTag = false;
        r += ch;
    }
    return r;
}

} // namespace

// The reader starts with an empty TLeitor. The caller loads the XML into its Arquivo before
// LerXml, which uses the NFe pointer without testing it for null.
TNFeR::TNFeR(TNFe *nfe) : NFe(nfe), m_leitor(std::make_unique<TLeitor>()) {}
// Defaulted here and not in the class body because destroying the unique_ptr needs the complete
// TLeitor type.
TNFeR::~TNFeR() = default;

// Returns true only when no alert was collected. False has two meanings: the text was refused
// before the model was touched, or the note was read in full and the key check complained. An
// exception for a bad Id, version or item number leaves the model filled up to that point.
bool TNFeR::LerXml()
{
    TLeitor &L = *m_leitor;
    TNFe &n = *NFe;
    Campos c(L);

    // Alerts from an earlier call are dropped first, since the return value is derived from this
    // list being empty.
    ListaDeAlertas.clear();
    // A cut or damaged file would otherwise read as a complete note of fewer items, or none.
    const QString problema = ProblemaNoXml(L.Arquivo);
    if (!problema.isEmpty()) {
        ListaDeAlertas << problema;
        return false;
    }

    // No group has been cut yet, so the whole text is made the current one before the attributes
    // of infNFe are asked for.
    L.Grupo = L.Arquivo;
    // One quote style is chosen for the whole document: double quotes if versao=" occurs anywhere,
    // otherwise single quotes. Only lerItens uses it, to find the bounds of each nItem value.
    const QString aspas = L.Arquivo.contains(QStringLiteral("versao=\"")) ? QStringLiteral("\"") : QStringLiteral("'");

    n.infNFe.ID = L.rAtributo(QStringLiteral("Id"), QStringLiteral("infNFe"));
    bool temDigito = false;
    // An Id without a single digit counts as missing, which covers both an absent attribute and
    // one holding only letters. Length and check digit are left to conferirChave, which raises an
    // alert where this check throws.
    for (QChar ch : n.infNFe.ID)
        temDigito = temDigito || ch.isDigit();
    if (!temDigito)
        throw EFxDFeException(QStringLiteral("Não encontrei o atributo: Id"));
    QString versao = L.rAtributo(QStringLiteral("versao"), QStringLiteral("infNFe")).trimmed();
    // A decimal comma is accepted: "3,10" becomes "3.10" and converts to 3.1. Text that is still
    // not a number, the empty text included, throws below.
    versao.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v0 = versao.toDouble(&ok);
    if (!ok)
        throw EFxDFeException(QStringLiteral("Não encontrei o atributo: versao"));
    n.infNFe.SetVersao(v0);
    // IDLido keeps the Id exactly as found in the file, apart from ID, so a later change to ID
    // does not lose it.
    n.infNFe.IDLido = n.infNFe.ID;
    // The version is taken back from the model after SetVersao, so the readers below branch on the
    // value the model holds and not on the raw attribute.
    const double v = n.infNFe.Versao();

    // lerIde has to run before lerItens, because lerImposto picks a default IPI code from
    // Ide.tpNF, and before conferirChave, which relies on m_ideLido and Ide.cDV.
    lerIde(v);
    lerEmit();
    lerAvulsa();
    lerDest(v);
    lerLocais();
    lerAutXML();
    lerItens(v, aspas);
    lerTotal(v);
    lerTransp();
    lerCobr();
    lerPag(v);
    lerInfAdic();
    lerFechamento();
    lerAssinatura();
    lerProtocolo();
    // Runs last and only adds alerts. A bad key therefore does not keep the rest of the note from
    // being available to the caller.
    conferirChave();
    return ListaDeAlertas.isEmpty();
}

// Checks the Id in two steps: first the key by itself, then its check digit against the cDV field.
// An invalid key ends the check, since comparing cDV with a digit taken from it would only add a
// second, misleading alert.
void TNFeR::conferirChave()
{
    const QString &id = NFe->infNFe.ID;
    if (!ValidarChaveAcesso(id)) {
        ListaDeAlertas << QStringLiteral("Chave de acesso do atributo Id inválida (dígito verificador ou tamanho): %1.")
                              .arg(id);
        return;
    }
    const int digito = DigitoDaChave(id);
    // Without an ide group cDV holds no value from this file, so the comparison is skipped.
    // Example: a key ending in check digit 5 with a cDV of 3 raises the alert with 3 and 5 in it.
    if (m_ideLido && NFe->Ide.cDV != digito)
        ListaDeAlertas << QStringLiteral("cDV %1 difere do dígito verificador %2 da chave de acesso do atributo Id.")
                              .arg(NFe->Ide.cDV)
                              .arg(digito);
}

void TNFeR::lerIde(double v)
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TIde &ide = NFe->Ide;
    // Remembered for conferirChave and set on every call, so a reader used twice does not keep the
    // answer of the previous note.
    m_ideLido = !L.rExtrai(1, QStringLiteral("ide")).isEmpty();
    if (!m_ideLido)
        return;
    ide.cUF = c.I(QStringLiteral("cUF"));
    ide.cNF = c.I(QStringLiteral("cNF"));
    // A cNF that reads as 0 is stored as -2, so once ide has been read, code using the model has
    // to look for -2 and not for 0.
    if (ide.cNF == 0)
        ide.cNF = -2;
    ide.natOp = c.S(QStringLiteral("natOp"));
    ide.indPag = conv<TfisIndicadorPagamento>(StrToIndicadorPagamento, c.S(QStringLiteral("indPag")));
    ide.modelo = c.I(QStringLiteral("mod"));
    ide.serie = c.I(QStringLiteral("serie"));
    ide.nNF = c.I(QStringLiteral("nNF"));
    // The small tolerance keeps a version of 3 that is stored slightly low as a double on the
    // right side of the limit. Example: version 2.00 takes the dates from dEmi and dSaiEnt and the
    // time from hSaiEnt, while 3.10 takes date and time together from dhEmi and dhSaiEnt and
    // leaves hSaiEnt alone.
    if (v < 3.0 - 1e-9) {
        ide.dEmi = c.Dat(QStringLiteral("dEmi"));
        ide.dSaiEnt = c.Dat(QStringLiteral("dSaiEnt"));
        ide.hSaiEnt = c.Hor(QStringLiteral("hSaiEnt"));
    } else {
        ide.dEmi = c.DatHor(QStringLiteral("dhEmi"));
        ide.dSaiEnt = c.DatHor(QStringLiteral("dhSaiEnt"));
    }
    ide.tpNF = conv<TfisTipoNFe>(StrToTipoNFe, c.S(QStringLiteral("tpNF")));
    // These three fields are asked for only from version 3 on. In an older note the model keeps
    // the values it already had.
    if (v >= 3.0 - 1e-9) {
        ide.idDest = conv<TfisDestinoOperacao>(StrToDestinoOperacao, c.S(QStringLiteral("idDest")));
        ide.indFinal = conv<TfisConsumidorFinal>(StrToConsumidorFinal, c.S(QStringLiteral("indFinal")));
        ide.indPres = conv<TfisPresencaComprador>(StrToPresencaComprador, c.S(QStringLiteral("indPres")));
    }
    ide.cMunFG = c.I(QStringLiteral("cMunFG"));
    ide.tpImp = conv<TfisTipoImpressao>(StrToTipoImpressao, c.S(QStringLiteral("tpImp")));
    ide.tpEmis = conv<TfisTipoEmissao>(StrToTipoEmissao, c.S(QStringLiteral("tpEmis")));
    ide.cDV = c.I(QStringLiteral("cDV"));
    ide.tpAmb = conv<TfisTipoAmbiente>(StrToTipoAmbiente, c.S(QStringLiteral("tpAmb")));
    ide.finNFe = conv<TfisFinalidadeNFe>(StrToFinNFe, c.S(QStringLiteral("finNFe")));
    ide.procEmi = conv<TfisProcessoEmissao>(StrToProcessoEmissao, c.S(QStringLiteral("procEmi")));
    ide.verProc = c.S(QStringLiteral("verProc"));
    ide.dhCont = c.DatHor(QStringLiteral("dhCont"));
    ide.xJust = c.S(QStringLiteral("xJust"));

    ide.NFref.Clear();
    // Occurrences are counted from 1 and the first empty cut ends the loop. This pattern is used
    // for the repeated groups of the document, and the list is emptied beforehand so that a second
    // reading does not append to the first.
    for (int i = 1;; ++i) {
        const QString g = L.rExtrai(2, QStringLiteral("NFref"), QString(), i);
        if (g.isEmpty())
            break;
        TNFrefCollectionItem *r = ide.NFref.New();
        // The two plain keys are read while NFref is the current group, before the cuts below
        // replace it.
        r->refNFe = c.E(QStringLiteral("refNFe"));
        r->refCTe = c.E(QStringLiteral("refCTe"));
        // This cut only tells whether refNF is there. The current group is then set back to the
        // whole NFref, and the refNF fields are read from that.
        if (!L.rExtrai(3, QStringLiteral("refNF")).trimmed().isEmpty()) {
            L.Grupo = g;
            r->RefNF.cUF = c.I(QStringLiteral("cUF"));
            r->RefNF.AAMM = c.E(QStringLiteral("AAMM"));
            r->RefNF.CNPJ = c.E(QStringLiteral("CNPJ"));
            r->RefNF.modelo = c.I(QStringLiteral("mod"));
            r->RefNF.serie = c.I(QStringLiteral("serie"));
            r->RefNF.nNF = c.I(QStringLiteral("nNF"));
        }
        // Puts NFref back as the current group whether or not refNF was found, so the next cuts
        // start from the same state in both cases.
        L.Grupo = g;
        if (!L.rExtrai(3, QStringLiteral("refNFP")).trimmed().isEmpty()) {
            r->RefNFP.cUF = c.I(QStringLiteral("cUF"));
            r->RefNFP.AAMM = c.E(QStringLiteral("AAMM"));
            r->RefNFP.CNPJCPF = c.CNPJCPF();
            r->RefNFP.IE = c.E(QStringLiteral("IE"));
            // Going through an integer removes leading zeros: a mod of "04" is stored as "4".
            r->RefNFP.modelo = c.IntTexto(QStringLiteral("mod"));
            r->RefNFP.serie = c.I(QStringLiteral("serie"));
            r->RefNFP.nNF = c.I(QStringLiteral("nNF"));
        }
        if (!L.rExtrai(3, QStringLiteral("refECF")).trimmed().isEmpty()) {
            r->RefECF.modelo = conv<TfisECFModRef>(StrToECFModRef, c.S(QStringLiteral("mod")));
            r->RefECF.nECF = c.S(QStringLiteral("nECF"));
            r->RefECF.nCOO = c.S(QStringLiteral("nCOO"));
        }
    }
}

// Shared by the issuer and the recipient. It reads the current group, so the caller must have just
// cut enderEmit or enderDest.
static void lerEndereco(Campos &c, TEndereco &a)
{
    a.xLgr = c.S(QStringLiteral("xLgr"));
    a.nro = c.S(QStringLiteral("nro"));
    a.xCpl = c.S(QStringLiteral("xCpl"));
    a.xBairro = c.S(QStringLiteral("xBairro"));
    a.cMun = c.I(QStringLiteral("cMun"));
    a.xMun = c.S(QStringLiteral("xMun"));
    a.UF = c.S(QStringLiteral("UF"));
    a.CEP = c.I(QStringLiteral("CEP"));
    a.cPais = c.I(QStringLiteral("cPais"));
    a.xPais = c.S(QStringLiteral("xPais"));
    a.fone = c.S(QStringLiteral("fone"));
    // Country code and country name get their defaults separately: a code of 0 becomes 1058 and an
    // empty name becomes BRASIL. An address without either field therefore ends up with both.
    if (a.cPais == 0)
        a.cPais = 1058;
    if (a.xPais.isEmpty())
        a.xPais = QStringLiteral("BRASIL");
}

void TNFeR::lerEmit()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TEmit &e = NFe->Emit;
    if (L.rExtrai(1, QStringLiteral("emit")).isEmpty())
        return;
    // All direct fields of emit come before the cut of enderEmit, because after that cut a read
    // would look in the address.
    e.CNPJCPF = c.CNPJCPF();
    e.xNome = c.S(QStringLiteral("xNome"));
    e.xFant = c.S(QStringLiteral("xFant"));
    e.IE = c.S(QStringLiteral("IE"));
    e.IEST = c.S(QStringLiteral("IEST"));
    e.IM = c.S(QStringLiteral("IM"));
    e.CNAE = c.S(QStringLiteral("CNAE"));
    e.CRT = conv<TfisCRT>(StrToCRT, c.S(QStringLiteral("CRT")));
    if (!L.rExtrai(2, QStringLiteral("enderEmit")).isEmpty())
        lerEndereco(c, e.EnderEmit);
}

void TNFeR::lerAvulsa()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TAvulsa &a = NFe->Avulsa;
    if (L.rExtrai(1, QStringLiteral("avulsa")).isEmpty())
        return;
    a.CNPJ = c.S(QStringLiteral("CNPJ"));
    a.xOrgao = c.S(QStringLiteral("xOrgao"));
    a.matr = c.S(QStringLiteral("matr"));
    a.xAgente = c.S(QStringLiteral("xAgente"));
    a.fone = c.S(QStringLiteral("fone"));
    a.UF = c.S(QStringLiteral("UF"));
    a.nDAR = c.S(QStringLiteral("nDAR"));
    a.dEmi = c.Dat(QStringLiteral("dEmi"));
    a.vDAR = c.C(QStringLiteral("vDAR"));
    a.repEmi = c.S(QStringLiteral("repEmi"));
    a.dPag = c.Dat(QStringLiteral("dPag"));
}

void TNFeR::lerDest(double v)
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TDest &d = NFe->Dest;
    // Without a recipient the only thing set is indIEDest, which becomes inNaoContribuinte. The
    // other recipient fields keep what the model held before.
    if (L.rExtrai(1, QStringLiteral("dest")).isEmpty()) {
        d.indIEDest = inNaoContribuinte;
        return;
    }
    d.CNPJCPF = c.CNPJCPF();
    d.xNome = c.S(QStringLiteral("xNome"));
    d.IE = c.S(QStringLiteral("IE"));
    d.ISUF = c.S(QStringLiteral("ISUF"));
    d.Email = c.S(QStringLiteral("email"));
    // Before version 3 these fields are not asked for, so indIEDest is not set from the file for
    // an older note that has a dest group.
    if (v >= 3.0 - 1e-9) {
        d.idEstrangeiro = c.S(QStringLiteral("idEstrangeiro"));
        d.indIEDest = conv<TfisindIEDest>(StrToindIEDest, c.S(QStringLiteral("indIEDest")));
        d.IM = c.S(QStringLiteral("IM"));
    }
    if (!L.rExtrai(2, QStringLiteral("enderDest")).isEmpty())
        lerEndereco(c, d.EnderDest);
}

// Unlike lerEndereco this reads the party and its address from one flat group and fills in no
// default country, so cPais may stay 0 and xPais may stay empty.
static void lerLocal(Campos &c, TLocal &l)
{
    l.CNPJCPF = c.CNPJCPF();
    l.xNome = c.S(QStringLiteral("xNome"));
    l.xLgr = c.S(QStringLiteral("xLgr"));
    l.nro = c.S(QStringLiteral("nro"));
    l.xCpl = c.S(QStringLiteral("xCpl"));
    l.xBairro = c.S(QStringLiteral("xBairro"));
    l.cMun = c.I(QStringLiteral("cMun"));
    l.xMun = c.S(QStringLiteral("xMun"));
    l.UF = c.S(QStringLiteral("UF"));
    l.CEP = c.I(QStringLiteral("CEP"));
    l.cPais = c.I(QStringLiteral("cPais"));
    l.xPais = c.S(QStringLiteral("xPais"));
    l.fone = c.S(QStringLiteral("fone"));
    l.Email = c.S(QStringLiteral("email"));
    l.IE = c.S(QStringLiteral("IE"));
}

void TNFeR::lerLocais()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    if (!L.rExtrai(1, QStringLiteral("retirada")).isEmpty())
        lerLocal(c, NFe->Retirada);
    if (!L.rExtrai(1, QStringLiteral("entrega")).isEmpty())
        lerLocal(c, NFe->Entrega);
}

void TNFeR::lerAutXML()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    NFe->autXML.Clear();
    // The loop condition itself makes the i-th autXML current, and the body then reads the
    // document number from it.
    for (int i = 1; !L.rExtrai(1, QStringLiteral("autXML"), QString(), i).isEmpty(); ++i)
        NFe->autXML.New()->CNPJCPF = c.CNPJCPF();
}

// Walks the item blocks by position in the text and hands each one to lerItem. aspas is the quote
// character found by LerXml. Throws when an nItem is not a whole number, with the items before it
// already added to Det.
void TNFeR::lerItens(double v, const QString &aspas)
{
    TLeitor &L = *m_leitor;
    // Held under its own name so that the positions computed below refer to one fixed text,
    // whatever the reader does with its groups while the items are cut.
    const QString inteiro = L.Arquivo;
    // Finds the next det start tag with an nItem attribute from position de on, giving a negative
    // result when there is none. Searching for tag and attribute together passes over other tags
    // that merely begin with det, such as detExport or detPag.
    const auto marca = [](QStringView t, qsizetype de, qsizetype *valor = nullptr) {
        return TLeitor::PosTagComAtributo(t, u"det", u"nItem", de, valor);
    };
    NFe->Det.Clear();

    // A text without items leaves Det empty and raises no alert.
    const qsizetype inicio = marca(inteiro, 0);
    if (inicio < 0)
        return;
    // The items run up to <total; a note without it keeps its items up to </infNFe> (or the end).
    qsizetype fim = inteiro.indexOf(QStringLiteral("<total"), inicio);
    if (fim < 0)
        fim = inteiro.indexOf(QStringLiteral("</infNFe>"), inicio);
    if (fim < 0)
        fim = inteiro.size();

    // The items' part loses its CR LF pairs; a part without any is walked in place, not copied.
    bool temCRLF = false;
    // Looks only inside the items' range, and the test r + 1 < fim keeps both characters of the
    // pair within it. Line breaks elsewhere in the document do not force a copy.
    for (qsizetype r = inteiro.indexOf(QLatin1Char('\r'), inicio); r >= 0 && r + 1 < fim;
         r = inteiro.indexOf(QLatin1Char('\r'), r + 1)) {
        if (inteiro[r + 1] == QLatin1Char('\n')) {
            temCRLF = true;
            break;
        }
    }
    // QString shares its data, so this assignment copies no characters. Only when pairs were found
    // is parte replaced by a cleaned text holding just the items, and pos and ate are then reset
    // to its bounds.
    QString parte = inteiro;
    qsizetype pos = inicio;
    qsizetype ate = fim;
    if (temCRLF) {
        parte = semQuebrasDeLinha(QStringView(inteiro).mid(inicio, fim - inicio));
        pos = 0;
        ate = parte.size();
    }

    // t begins at index 0 of parte, so a position in t is the same position in parte, which the
    // cut further down depends on. It is a view, so parte must not be changed while the loop runs.
    const QStringView t = QStringView(parte).left(ate);
    const QLatin1String fimDet("</det>");
    qsizetype valor = -1;
    while ((pos = marca(t, pos, &valor)) >= 0) {
        const qsizetype f = t.indexOf(fimDet, pos);
        // The block includes its end tag. When there is none it runs to the end of the range,
        // which also makes this the last turn of the loop.
        const qsizetype fimBloco = f < 0 ? t.size() : f + fimDet.size();
        const QStringView bloco = t.mid(pos, fimBloco - pos);
        // The number between the quotes after nItem= must be a whole number.
        const qsizetype a1 = bloco.indexOf(aspas, valor - pos);
        const qsizetype a2 = a1 < 0 ? -1 : bloco.indexOf(aspas, a1 + 1);
        const QStringView numero = (a1 >= 0 && a2 > a1) ? bloco.mid(a1 + 1, a2 - a1 - 1) : QStringView();
        bool ok = false;
        // Only the success flag matters, as the number itself is not stored. A missing quote
        // leaves numero empty, which fails the conversion and throws as well.
        static_cast<void>(numero.toInt(&ok));
        if (!ok)
            throw EFxDFeException(QStringLiteral("Tag <det> com conteúdo inválido. nItem=") + numero.toString());
        const qsizetype inicioBloco = pos;
        // Moved on before the continue statements below, so a skipped block cannot be found again
        // and loop forever.
        pos = fimBloco;
        // The item is cut as from the text "Item " + block: with no end tag at all, the cut keeps
        // only its first characters, "Item <", which hold no group.
        if (f < 0 && bloco.indexOf(QLatin1String("</det:")) < 0)
            continue;
        // the item's group is cut from its own block only
        if (L.rExtraiTrecho(1, parte, inicioBloco, fimBloco, QStringLiteral("det")).isEmpty())
            continue;
        TDetCollectionItem *d = NFe->Det.New();
        // Items are numbered by their place in the list and not by the file's nItem. Example:
        // blocks with nItem 1 and 3 become items 1 and 2.
        d->Prod.nItem = NFe->Det.Count();
        lerItem(*d, v);
    }
}

// Reads one item from the det group that lerItens has just cut. infAdProd comes first because it
// belongs to det itself, and the cut of prod makes prod the current group.
void TNFeR::lerItem(TDetCollectionItem &d, double v)
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    d.infAdProd = c.S(QStringLiteral("infAdProd"));
    if (!L.rExtrai(2, QStringLiteral("prod")).isEmpty())
        lerProd(d.Prod, v);
    lerImposto(d);
    if (!L.rExtrai(2, QStringLiteral("impostoDevol")).isEmpty()) {
        // pDevol belongs to impostoDevol and vIPIDevol to the IPI group inside it, so the
        // percentage is read before the inner cut.
        d.pDevol = c.C(QStringLiteral("pDevol"));
        if (!L.rExtrai(3, QStringLiteral("IPI")).isEmpty())
            d.vIPIDevol = c.C(QStringLiteral("vIPIDevol"));
    }
}

// Reads the prod group cut by lerItem: first its plain fields, then the repeated and optional
// groups at level 3 and their children at level 4. Lists are emptied and refilled, while single
// groups such as veicProd and comb are left alone when the file lacks them.
void TNFeR::lerProd(TProd &p, double v)
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    p.cProd = c.S(QStringLiteral("cProd"));
    p.cEAN = c.S(QStringLiteral("cEAN"));
    p.xProd = c.S(QStringLiteral("xProd"));
    p.NCM = c.S(QStringLiteral("NCM"));
    p.EXTIPI = c.S(QStringLiteral("EXTIPI"));
    p.SetCFOP(c.E(QStringLiteral("CFOP")));
    p.uCom = c.S(QStringLiteral("uCom"));
    p.qCom = c.C(QStringLiteral("qCom"));
    p.vUnCom = c.R(QStringLiteral("vUnCom"));
    p.vProd = c.C(QStringLiteral("vProd"));
    p.cEANTrib = c.S(QStringLiteral("cEANTrib"));
    p.uTrib = c.S(QStringLiteral("uTrib"));
    p.qTrib = c.C(QStringLiteral("qTrib"));
    p.vUnTrib = c.R(QStringLiteral("vUnTrib"));
    p.vFrete = c.C(QStringLiteral("vFrete"));
    p.vSeg = c.C(QStringLiteral("vSeg"));
    p.vDesc = c.C(QStringLiteral("vDesc"));
    p.vOutro = c.C(QStringLiteral("vOutro"));
    // indTot is read as a decimal, cut to an integer and turned back into text, so that a form
    // such as "1.00" reaches the converter as "1".
    p.IndTot = conv<TfisIndicadorTotal>(StrToIndicadorTotal, QString::number(int(c.R(QStringLiteral("indTot")))));
    p.xPed = c.S(QStringLiteral("xPed"));
    p.nItemPed = c.S(QStringLiteral("nItemPed"));
    p.nRECOPI = c.S(QStringLiteral("nRECOPI"));
    p.nFCI = c.S(QStringLiteral("nFCI"));
    p.CEST = c.S(QStringLiteral("CEST"));
    if (v >= 4.0 - 1e-9) {
        p.indEscala = conv<TfisIndEscala>(StrToIndEscala, c.S(QStringLiteral("indEscala")));
        p.CNPJFab = c.S(QStringLiteral("CNPJFab"));
        p.cBenef = c.S(QStringLiteral("cBenef"));
    }

    p.NVE.Clear();
    for (int i = 1; !L.rExtrai(3, QStringLiteral("NVE"), QString(), i).isEmpty(); ++i)
        p.NVE.New()->NVE = c.S(QStringLiteral("NVE"));

    p.DI.Clear();
    // The first argument of rExtrai is the nesting level. It lets this loop at level 3 go on to
    // its next DI after the inner loop has cut adi groups at level 4.
    for (int i = 1; !L.rExtrai(3, QStringLiteral("DI"), QString(), i).isEmpty(); ++i) {
        TDICollectionItem *d = p.DI.New();
        d->CNPJ = c.CNPJCPF();
        d->nDi = c.S(QStringLiteral("nDI"));
        d->dDi = c.Dat(QStringLiteral("dDI"));
        d->xLocDesemb = c.S(QStringLiteral("xLocDesemb"));
        d->UFDesemb = c.S(QStringLiteral("UFDesemb"));
        d->dDesemb = c.Dat(QStringLiteral("dDesemb"));
        d->tpViaTransp = conv<TfisTipoViaTransp>(StrToTipoViaTransp, c.IntTexto(QStringLiteral("tpViaTransp")));
        d->vAFRMM = c.C(QStringLiteral("vAFRMM"));
        d->tpIntermedio = conv<TfisTipoIntermedio>(StrToTipoIntermedio, c.IntTexto(QStringLiteral("tpIntermedio")));
        d->UFTerceiro = c.S(QStringLiteral("UFTerceiro"));
        d->cExportador = c.S(QStringLiteral("cExportador"));
        // All DI fields are read above this loop, since each adi cut replaces the current group.
        for (int k = 1; !L.rExtrai(4, QStringLiteral("adi"), QString(), k).isEmpty(); ++k) {
            TAdiCollectionItem *a = d->adi.New();
            a->nAdicao = c.I(QStringLiteral("nAdicao"));
            a->nSeqAdi = c.I(QStringLiteral("nSeqAdic"));
            a->cFabricante = c.S(QStringLiteral("cFabricante"));
            a->vDescDI = c.C(QStringLiteral("vDescDI"));
            a->nDraw = c.S(QStringLiteral("nDraw"));
        }
    }

    p.detExport.Clear();
    for (int i = 1; !L.rExtrai(3, QStringLiteral("detExport"), QString(), i).isEmpty(); ++i) {
        TdetExportCollectionItem *e = p.detExport.New();
        // nDraw is a field of detExport itself and is therefore read before exportInd is cut.
        e->nDraw = c.S(QStringLiteral("nDraw"));
        if (!L.rExtrai(4, QStringLiteral("exportInd")).isEmpty()) {
            e->nRE = c.S(QStringLiteral("nRE"));
            e->chNFe = c.S(QStringLiteral("chNFe"));
            e->qExport = c.C(QStringLiteral("qExport"));
        }
    }

    p.rastro.Clear();
    for (int i = 1; !L.rExtrai(3, QStringLiteral("rastro"), QString(), i).isEmpty(); ++i) {
        TRastroCollectionItem *r = p.rastro.New();
        r->nLote = c.S(QStringLiteral("nLote"));
        r->qLote = c.C(QStringLiteral("qLote"));
        r->dFab = c.Dat(QStringLiteral("dFab"));
        r->dVal = c.Dat(QStringLiteral("dVal"));
        r->cAgreg = c.S(QStringLiteral("cAgreg"));
    }

    if (!L.rExtrai(3, QStringLiteral("veicProd")).isEmpty()) {
        TveicProd &t = p.veicProd;
        t.tpOP = conv<TfisTipoOperacao>(StrToTipoOperacao, c.S(QStringLiteral("tpOp")));
        t.chassi = c.S(QStringLiteral("chassi"));
        t.cCor = c.S(QStringLiteral("cCor"));
        t.xCor = c.S(QStringLiteral("xCor"));
        t.pot = c.S(QStringLiteral("pot"));
        t.Cilin = c.S(QStringLiteral("cilin"));
        t.pesoL = c.S(QStringLiteral("pesoL"));
        t.pesoB = c.S(QStringLiteral("pesoB"));
        t.nSerie = c.S(QStringLiteral("nSerie"));
        t.tpComb = c.S(QStringLiteral("tpComb"));
        t.nMotor = c.S(QStringLiteral("nMotor"));
        t.CMT = c.S(QStringLiteral("CMT"));
        t.dist = c.S(QStringLiteral("dist"));
        t.anoMod = c.I(QStringLiteral("anoMod"));
        t.anoFab = c.I(QStringLiteral("anoFab"));
        t.tpPint = c.S(QStringLiteral("tpPint"));
        t.tpVeic = c.I(QStringLiteral("tpVeic"));
        t.espVeic = c.I(QStringLiteral("espVeic"));
        t.VIN = c.S(QStringLiteral("VIN"));
        t.condVeic = conv<TfisCondicaoVeiculo>(StrToCondicaoVeiculo, c.S(QStringLiteral("condVeic")));
        t.cMod = c.S(QStringLiteral("cMod"));
        t.cCorDENATRAN = c.S(QStringLiteral("cCorDENATRAN"));
        t.lota = c.I(QStringLiteral("lota"));
        t.tpRest = c.I(QStringLiteral("tpRest"));
    }

    p.med.Clear();
    for (int i = 1; !L.rExtrai(3, QStringLiteral("med"), QString(), i).isEmpty(); ++i) {
        TmedCollectionItem *m = p.med.New();
        m->cProdANVISA = c.S(QStringLiteral("cProdANVISA"));
        m->xMotivoIsencao = c.S(QStringLiteral("xMotivoIsencao"));
        m->nLote = c.S(QStringLiteral("nLote"));
        m->qLote = c.C(QStringLiteral("qLote"));
        m->dFab = c.Dat(QStringLiteral("dFab"));
        m->dVal = c.Dat(QStringLiteral("dVal"));
        m->vPMC = c.C(QStringLiteral("vPMC"));
    }

    p.arma.Clear();
    for (int i = 1; !L.rExtrai(3, QStringLiteral("arma"), QString(), i).isEmpty(); ++i) {
        TarmaCollectionItem *a = p.arma.New();
        a->tpArma = conv<TfisTipoArma>(StrToTipoArma, c.S(QStringLiteral("tpArma")));
        a->nSerie = c.S(QStringLiteral("nSerie"));
        a->nCano = c.S(QStringLiteral("nCano"));
        a->descr = c.S(QStringLiteral("descr"));
    }

    if (!L.rExtrai(3, QStringLiteral("comb")).isEmpty()) {
        TComb &b = p.comb;
        b.cProdANP = c.I(QStringLiteral("cProdANP"));
        b.pMixGN = c.C(QStringLiteral("pMixGN"));
        b.descANP = c.S(QStringLiteral("descANP"));
        b.pGLP = c.C(QStringLiteral("pGLP"));
        b.pGNn = c.C(QStringLiteral("pGNn"));
        b.pGNi = c.C(QStringLiteral("pGNi"));
        b.vPart = c.C(QStringLiteral("vPart"));
        b.CODIF = c.E(QStringLiteral("CODIF"));
        b.qTemp = c.C(QStringLiteral("qTemp"));
        b.UFcons = c.S(QStringLiteral("UFCons"));
        // The consumption state of comb serves as the starting value for ICMSCons. If the ICMSCons
        // group is present, its own UFCons replaces it further down.
        b.ICMSCons.UFcons = b.UFcons;
        if (!L.rExtrai(4, QStringLiteral("CIDE")).isEmpty()) {
            b.CIDE.qBCProd = c.C(QStringLiteral("qBCProd"));
            b.CIDE.vAliqProd = c.C(QStringLiteral("vAliqProd"));
            b.CIDE.vCIDE = c.C(QStringLiteral("vCIDE"));
        }
        if (!L.rExtrai(4, QStringLiteral("encerrante")).isEmpty()) {
            b.encerrante.nBico = c.I(QStringLiteral("nBico"));
            b.encerrante.nBomba = c.I(QStringLiteral("nBomba"));
            b.encerrante.nTanque = c.I(QStringLiteral("nTanque"));
            b.encerrante.vEncIni = c.C(QStringLiteral("vEncIni"));
            b.encerrante.vEncFin = c.C(QStringLiteral("vEncFin"));
        }
        if (!L.rExtrai(4, QStringLiteral("ICMSComb")).isEmpty()) {
            b.ICMS.vBCICMS = c.C(QStringLiteral("vBCICMS"));
            b.ICMS.vICMS = c.C(QStringLiteral("vICMS"));
            b.ICMS.vBCICMSST = c.C(QStringLiteral("vBCICMSST"));
            b.ICMS.vICMSST = c.C(QStringLiteral("vICMSST"));
        }
        if (!L.rExtrai(4, QStringLiteral("ICMSInter")).isEmpty()) {
            b.ICMSInter.vBCICMSSTDest = c.C(QStringLiteral("vBCICMSSTDest"));
            b.ICMSInter.vICMSSTDest = c.C(QStringLiteral("vICMSSTDest"));
        }
        if (!L.rExtrai(4, QStringLiteral("ICMSCons")).isEmpty()) {
            b.ICMSCons.vBCICMSSTCons = c.C(QStringLiteral("vBCICMSSTCons"));
            b.ICMSCons.vICMSSTCons = c.C(QStringLiteral("vICMSSTCons"));
            b.ICMSCons.UFcons = c.S(QStringLiteral("UFCons"));
        }
    }
}

// Reads the tax groups of one item. Each group is optional and a missing one leaves its part of
// the model as it was, so a note with ISSQN and no ICMS needs no special case.
void TNFeR::lerImposto(TDetCollectionItem &d)
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TImposto &im = d.Imposto;
    if (L.rExtrai(2, QStringLiteral("imposto")).isEmpty())
        return;
    im.vTotTrib = c.C(QStringLiteral("vTotTrib"));

    // The fields are asked of the ICMS group as a whole, without first finding out which variant
    // group inside it carries them. Those the variant lacks are simply answered as absent.
    if (!L.rExtrai(3, QStringLiteral("ICMS")).isEmpty()) {
        TICMS &i = im.ICMS;
        i.orig = conv<TfisOrigemMercadoria>(StrToOrigemMercadoria, c.S(QStringLiteral("orig")));
        i.CST = conv<TfisCSTIcms>(StrToCSTIcms, c.S(QStringLiteral("CST")));
        i.CSOSN = conv<TfisCSOSNIcms>(StrToCSOSNIcms, c.IntTexto(QStringLiteral("CSOSN")));
        i.modBC = conv<TfisDeterminacaoBaseIcms>(StrToDeterminacaoBaseIcms, c.S(QStringLiteral("modBC")));
        i.pRedBC = c.C(QStringLiteral("pRedBC"));
        i.vBC = c.C(QStringLiteral("vBC"));
        i.pICMS = c.C(QStringLiteral("pICMS"));
        i.vICMS = c.C(QStringLiteral("vICMS"));
        i.modBCST = conv<TfisDeterminacaoBaseIcmsST>(StrToDeterminacaoBaseIcmsST, c.S(QStringLiteral("modBCST")));
        i.pMVAST = c.C(QStringLiteral("pMVAST"));
        i.pRedBCST = c.C(QStringLiteral("pRedBCST"));
        i.vBCST = c.C(QStringLiteral("vBCST"));
        i.pICMSST = c.C(QStringLiteral("pICMSST"));
        i.vICMSST = c.C(QStringLiteral("vICMSST"));
        i.UFST = c.S(QStringLiteral("UFST"));
        i.pBCOp = c.C(QStringLiteral("pBCOp"));
        i.vBCSTRet = c.C(QStringLiteral("vBCSTRet"));
        i.vICMSSTRet = c.C(QStringLiteral("vICMSSTRet"));
        i.motDesICMS = conv<TfisMotivoDesoneracaoICMS>(StrToMotivoDesoneracaoICMS, c.S(QStringLiteral("motDesICMS")));
        i.pCredSN = c.C(QStringLiteral("pCredSN"));
        i.vCredICMSSN = c.C(QStringLiteral("vCredICMSSN"));
        i.vBCSTDest = c.C(QStringLiteral("vBCSTDest"));
        i.vICMSSTDest = c.C(QStringLiteral("vICMSSTDest"));
        i.vICMSDeson = c.C(QStringLiteral("vICMSDeson"));
        i.vICMSOp = c.C(QStringLiteral("vICMSOp"));
        i.pDif = c.C(QStringLiteral("pDif"));
        i.vICMSDif = c.C(QStringLiteral("vICMSDif"));
        i.vBCFCP = c.C(QStringLiteral("vBCFCP"));
        i.pFCP = c.C(QStringLiteral("pFCP"));
        i.vFCP = c.C(QStringLiteral("vFCP"));
        i.vBCFCPST = c.C(QStringLiteral("vBCFCPST"));
        i.pFCPST = c.C(QStringLiteral("pFCPST"));
        i.vFCPST = c.C(QStringLiteral("vFCPST"));
        i.vBCFCPSTRet = c.C(QStringLiteral("vBCFCPSTRet"));
        i.pFCPSTRet = c.C(QStringLiteral("pFCPSTRet"));
        i.vFCPSTRet = c.C(QStringLiteral("vFCPSTRet"));
        i.pST = c.C(QStringLiteral("pST"));
        i.pRedBCEfet = c.C(QStringLiteral("pRedBCEfet"));
        i.vBCEfet = c.C(QStringLiteral("vBCEfet"));
        i.pICMSEfet = c.C(QStringLiteral("pICMSEfet"));
        i.vICMSEfet = c.C(QStringLiteral("vICMSEfet"));
        i.vICMSSubstituto = c.C(QStringLiteral("vICMSSubstituto"));
        // ICMSPart and ICMSST reuse CST codes that also occur in other ICMS groups, so the code
        // alone cannot tell them apart. The CST read above is changed here by the name of the
        // group that holds it.
        if (!L.rExtrai(4, QStringLiteral("ICMSPart")).isEmpty()) {
            // Example: CST 10 inside ICMSPart becomes cstPart10, while the same code in another
            // group stays cst10. Codes other than 10 and 90 are left as read.
            if (i.CST == cst10)
                i.CST = cstPart10;
            else if (i.CST == cst90)
                i.CST = cstPart90;
        } else if (!L.rExtrai(4, QStringLiteral("ICMSST")).isEmpty()) {
            // Looked at only when there is no ICMSPart. Here 41 and 60 are the codes with a
            // separate value, cstRep41 and cstRep60.
            if (i.CST == cst41)
                i.CST = cstRep41;
            else if (i.CST == cst60)
                i.CST = cstRep60;
        }
    }

    if (!L.rExtrai(3, QStringLiteral("ICMSUFDest")).isEmpty()) {
        TICMSUFDest &u = im.ICMSUFDest;
        u.vBCUFDest = c.C(QStringLiteral("vBCUFDest"));
        u.vBCFCPUFDest = c.C(QStringLiteral("vBCFCPUFDest"));
        u.pFCPUFDest = c.C(QStringLiteral("pFCPUFDest"));
        u.pICMSUFDest = c.C(QStringLiteral("pICMSUFDest"));
        u.pICMSInter = c.C(QStringLiteral("pICMSInter"));
        u.pICMSInterPart = c.C(QStringLiteral("pICMSInterPart"));
        u.vFCPUFDest = c.C(QStringLiteral("vFCPUFDest"));
        u.vICMSUFDest = c.C(QStringLiteral("vICMSUFDest"));
        u.vICMSUFRemet = c.C(QStringLiteral("vICMSUFRemet"));
    }

    if (!L.rExtrai(3, QStringLiteral("IPI")).isEmpty()) {
        TIPI &p = im.IPI;
        p.clEnq = c.S(QStringLiteral("clEnq"));
        p.CNPJProd = c.S(QStringLiteral("CNPJProd"));
        p.cSelo = c.S(QStringLiteral("cSelo"));
        p.qSelo = c.I(QStringLiteral("qSelo"));
        p.cEnq = c.S(QStringLiteral("cEnq"));
        // Starting value for an IPI group with neither IPITrib nor IPINT: ipi53 for an incoming
        // note and ipi03 otherwise. It is set before both cuts so that a CST found in either of
        // them wins.
        p.CST = NFe->Ide.tpNF == tnEntrada ? ipi53 : ipi03;
        if (!L.rExtrai(4, QStringLiteral("IPITrib")).isEmpty()) {
            p.CST = conv<TfisCstIpi>(StrToCstIpi, c.S(QStringLiteral("CST")));
            p.vBC = c.C(QStringLiteral("vBC"));
            p.qUnid = c.C(QStringLiteral("qUnid"));
            p.vUnid = c.C(QStringLiteral("vUnid"));
            p.pIPI = c.C(QStringLiteral("pIPI"));
            p.vIPI = c.C(QStringLiteral("vIPI"));
        }
        // IPINT carries only a CST, so the base, rate and amount fields are not touched here.
        if (!L.rExtrai(4, QStringLiteral("IPINT")).isEmpty())
            p.CST = conv<TfisCstIpi>(StrToCstIpi, c.S(QStringLiteral("CST")));
    }

    if (!L.rExtrai(3, QStringLiteral("II")).isEmpty()) {
        im.II.vBc = c.C(QStringLiteral("vBC"));
        im.II.vDespAdu = c.C(QStringLiteral("vDespAdu"));
        im.II.vII = c.C(QStringLiteral("vII"));
        im.II.vIOF = c.C(QStringLiteral("vIOF"));
    }
    if (!L.rExtrai(3, QStringLiteral("PIS")).isEmpty()) {
        TPIS &p = im.PIS;
        p.CST = conv<TfisCstPis>(StrToCstPis, c.S(QStringLiteral("CST")));
        p.vBC = c.C(QStringLiteral("vBC"));
        p.pPIS = c.C(QStringLiteral("pPIS"));
        p.vPIS = c.C(QStringLiteral("vPIS"));
        p.qBCProd = c.C(QStringLiteral("qBCProd"));
        p.vAliqProd = c.C(QStringLiteral("vAliqProd"));
    }
    if (!L.rExtrai(3, QStringLiteral("PISST")).isEmpty()) {
        TPISST &p = im.PISST;
        p.vBc = c.C(QStringLiteral("vBC"));
        p.pPis = c.C(QStringLiteral("pPIS"));
        p.qBCProd = c.C(QStringLiteral("qBCProd"));
        p.vAliqProd = c.C(QStringLiteral("vAliqProd"));
        p.vPIS = c.C(QStringLiteral("vPIS"));
    }
    if (!L.rExtrai(3, QStringLiteral("COFINS")).isEmpty()) {
        TCOFINS &p = im.COFINS;
        p.CST = conv<TfisCstCofins>(StrToCstCofins, c.S(QStringLiteral("CST")));
        p.vBC = c.C(QStringLiteral("vBC"));
        p.pCOFINS = c.C(QStringLiteral("pCOFINS"));
        p.vCOFINS = c.C(QStringLiteral("vCOFINS"));
        p.vAliqProd = c.C(QStringLiteral("vAliqProd"));
        p.qBCProd = c.C(QStringLiteral("qBCProd"));
    }
    if (!L.rExtrai(3, QStringLiteral("COFINSST")).isEmpty()) {
        TCOFINSST &p = im.COFINSST;
        p.vBC = c.C(QStringLiteral("vBC"));
        p.pCOFINS = c.C(QStringLiteral("pCOFINS"));
        p.qBCProd = c.C(QStringLiteral("qBCProd"));
        p.vAliqProd = c.C(QStringLiteral("vAliqProd"));
        p.vCOFINS = c.C(QStringLiteral("vCOFINS"));
    }
    if (!L.rExtrai(3, QStringLiteral("ISSQN")).isEmpty()) {
        // vOutro and cMunFG exist in other groups of the note as well. They get the right values
        // here because ISSQN is the current group.
        TISSQN &s = im.ISSQN;
        s.vBC = c.C(QStringLiteral("vBC"));
        s.vAliq = c.C(QStringLiteral("vAliq"));
        s.vISSQN = c.C(QStringLiteral("vISSQN"));
        s.cMunFG = c.I(QStringLiteral("cMunFG"));
        s.cListServ = c.S(QStringLiteral("cListServ"));
        s.cSitTrib = conv<TfisISSQNcSitTrib>(StrToISSQNcSitTrib, c.S(QStringLiteral("cSitTrib")));
        s.vDeducao = c.C(QStringLiteral("vDeducao"));
        s.vOutro = c.C(QStringLiteral("vOutro"));
        s.vDescIncond = c.C(QStringLiteral("vDescIncond"));
        s.vDescCond = c.C(QStringLiteral("vDescCond"));
        s.vISSRet = c.C(QStringLiteral("vISSRet"));
        s.indISS = conv<TfisindISS>(StrToindISS, c.S(QStringLiteral("indISS")));
        s.cServico = c.S(QStringLiteral("cServico"));
        s.cMun = c.I(QStringLiteral("cMun"));
        s.cPais = c.I(QStringLiteral("cPais"));
        s.nProcesso = c.S(QStringLiteral("nProcesso"));
        s.indIncentivo = conv<TfisindIncentivo>(StrToIndIncentivo, c.S(QStringLiteral("indIncentivo")));
    }
}

// Fills the totals from up to three groups inside total, each read only if present. The amounts
// are stored as the file states them, with no sum made over the items.
void TNFeR::lerTotal(double v)
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    if (L.rExtrai(1, QStringLiteral("total")).isEmpty())
        return;
    if (!L.rExtrai(2, QStringLiteral("ICMSTot")).isEmpty()) {
        TICMSTot &t = NFe->Total.ICMSTot;
        t.vBC = c.C(QStringLiteral("vBC"));
        t.vICMS = c.C(QStringLiteral("vICMS"));
        t.vICMSDeson = c.C(QStringLiteral("vICMSDeson"));
        t.vFCPUFDest = c.C(QStringLiteral("vFCPUFDest"));
        t.vICMSUFDest = c.C(QStringLiteral("vICMSUFDest"));
        t.vICMSUFRemet = c.C(QStringLiteral("vICMSUFRemet"));
        t.vFCP = c.C(QStringLiteral("vFCP"));
        t.vBCST = c.C(QStringLiteral("vBCST"));
        t.vST = c.C(QStringLiteral("vST"));
        t.vFCPST = c.C(QStringLiteral("vFCPST"));
        t.vFCPSTRet = c.C(QStringLiteral("vFCPSTRet"));
        t.vProd = c.C(QStringLiteral("vProd"));
        t.vFrete = c.C(QStringLiteral("vFrete"));
        t.vSeg = c.C(QStringLiteral("vSeg"));
        t.vDesc = c.C(QStringLiteral("vDesc"));
        t.vII = c.C(QStringLiteral("vII"));
        t.vIPI = c.C(QStringLiteral("vIPI"));
        t.vIPIDevol = c.C(QStringLiteral("vIPIDevol"));
        t.vPIS = c.C(QStringLiteral("vPIS"));
        t.vCOFINS = c.C(QStringLiteral("vCOFINS"));
        t.vOutro = c.C(QStringLiteral("vOutro"));
        t.vNF = c.C(QStringLiteral("vNF"));
        t.vTotTrib = c.C(QStringLiteral("vTotTrib"));
    }
    if (!L.rExtrai(2, QStringLiteral("ISSQNtot")).isEmpty()) {
        TISSQNtot &t = NFe->Total.ISSQNtot;
        t.vServ = c.C(QStringLiteral("vServ"));
        t.vBC = c.C(QStringLiteral("vBC"));
        t.vISS = c.C(QStringLiteral("vISS"));
        t.vPIS = c.C(QStringLiteral("vPIS"));
        t.vCOFINS = c.C(QStringLiteral("vCOFINS"));
        // These fields of ISSQNtot are asked for only from version 3 on. The five amounts above
        // are read for every version.
        if (v >= 3.0 - 1e-9) {
            t.dCompet = c.Dat(QStringLiteral("dCompet"));
            t.vDeducao = c.C(QStringLiteral("vDeducao"));
            t.vOutro = c.C(QStringLiteral("vOutro"));
            t.vDescIncond = c.C(QStringLiteral("vDescIncond"));
            t.vDescCond = c.C(QStringLiteral("vDescCond"));
            t.vISSRet = c.C(QStringLiteral("vISSRet"));
            t.cRegTrib = conv<TfisRegTribISSQN>(StrToRegTribISSQN, c.S(QStringLiteral("cRegTrib")));
        }
    }
    if (!L.rExtrai(2, QStringLiteral("retTrib")).isEmpty()) {
        TretTrib &t = NFe->Total.retTrib;
        t.vRetPIS = c.C(QStringLiteral("vRetPIS"));
        t.vRetCOFINS = c.C(QStringLiteral("vRetCOFINS"));
        t.vRetCSLL = c.C(QStringLiteral("vRetCSLL"));
        t.vBCIRRF = c.C(QStringLiteral("vBCIRRF"));
        t.vIRRF = c.C(QStringLiteral("vIRRF"));
        t.vBCRetPrev = c.C(QStringLiteral("vBCRetPrev"));
        t.vRetPrev = c.C(QStringLiteral("vRetPrev"));
    }
}

// Reads transport data in three steps: the direct fields of transp, its single groups, then the
// lists. Without a transp group it returns before the lists are cleared, so Reboque and Vol keep
// their earlier entries.
void TNFeR::lerTransp()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TTransp &t = NFe->Transp;
    if (L.rExtrai(1, QStringLiteral("transp")).isEmpty())
        return;
    t.modFrete = conv<TfisModalidadeFrete>(StrToModalidadeFrete, c.S(QStringLiteral("modFrete")));
    t.vagao = c.S(QStringLiteral("vagao"));
    t.balsa = c.S(QStringLiteral("balsa"));
    if (!L.rExtrai(2, QStringLiteral("transporta")).isEmpty()) {
        t.Transporta.CNPJCPF = c.CNPJCPF();
        t.Transporta.xNome = c.S(QStringLiteral("xNome"));
        t.Transporta.IE = c.S(QStringLiteral("IE"));
        t.Transporta.xEnder = c.S(QStringLiteral("xEnder"));
        t.Transporta.xMun = c.S(QStringLiteral("xMun"));
        t.Transporta.UF = c.S(QStringLiteral("UF"));
    }
    if (!L.rExtrai(2, QStringLiteral("retTransp")).isEmpty()) {
        t.retTransp.vServ = c.C(QStringLiteral("vServ"));
        t.retTransp.vBCRet = c.C(QStringLiteral("vBCRet"));
        t.retTransp.pICMSRet = c.C(QStringLiteral("pICMSRet"));
        t.retTransp.vICMSRet = c.C(QStringLiteral("vICMSRet"));
        t.retTransp.CFOP = c.E(QStringLiteral("CFOP"));
        t.retTransp.cMunFG = c.I(QStringLiteral("cMunFG"));
    }
    if (!L.rExtrai(2, QStringLiteral("veicTransp")).isEmpty()) {
        t.veicTransp.placa = c.S(QStringLiteral("placa"));
        t.veicTransp.UF = c.S(QStringLiteral("UF"));
        t.veicTransp.RNTC = c.S(QStringLiteral("RNTC"));
    }
    t.Reboque.Clear();
    for (int i = 1; !L.rExtrai(2, QStringLiteral("reboque"), QString(), i).isEmpty(); ++i) {
        TreboqueCollectionItem *r = t.Reboque.New();
        r->placa = c.S(QStringLiteral("placa"));
        r->UF = c.S(QStringLiteral("UF"));
        r->RNTC = c.S(QStringLiteral("RNTC"));
    }
    t.Vol.Clear();
    for (int i = 1; !L.rExtrai(2, QStringLiteral("vol"), QString(), i).isEmpty(); ++i) {
        TVolCollectionItem *o = t.Vol.New();
        o->qVol = c.I(QStringLiteral("qVol"));
        o->esp = c.S(QStringLiteral("esp"));
        o->marca = c.S(QStringLiteral("marca"));
        o->nVol = c.S(QStringLiteral("nVol"));
        o->pesoL = c.C(QStringLiteral("pesoL"));
        o->pesoB = c.C(QStringLiteral("pesoB"));
        // The seals are cut one level below vol, after the fields of the volume have been read.
        // Each lacres group adds one seal.
        for (int k = 1; !L.rExtrai(3, QStringLiteral("lacres"), QString(), k).isEmpty(); ++k)
            o->Lacres.New()->nLacre = c.S(QStringLiteral("nLacre"));
    }
}

void TNFeR::lerCobr()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TCobr &b = NFe->Cobr;
    // Cutting cobr only tests whether there is billing data, as no field is read from it directly.
    // fat and dup are then cut by their own names.
    if (L.rExtrai(1, QStringLiteral("cobr")).isEmpty())
        return;
    if (!L.rExtrai(1, QStringLiteral("fat")).isEmpty()) {
        b.Fat.nFat = c.S(QStringLiteral("nFat"));
        b.Fat.vOrig = c.C(QStringLiteral("vOrig"));
        b.Fat.vDesc = c.C(QStringLiteral("vDesc"));
        b.Fat.vLiq = c.C(QStringLiteral("vLiq"));
    }
    b.Dup.Clear();
    for (int i = 1; !L.rExtrai(1, QStringLiteral("dup"), QString(), i).isEmpty(); ++i) {
        TDupCollectionItem *d = b.Dup.New();
        d->nDup = c.S(QStringLiteral("nDup"));
        d->dVenc = c.Dat(QStringLiteral("dVenc"));
        d->vDup = c.C(QStringLiteral("vDup"));
    }
}

// The payment layout depends on the version: none is read below 3, each pag group is one payment
// from 3 on, and from 4 on a pag group holds the change and a list of detPag. The two later
// layouts end in the same list.
void TNFeR::lerPag(double v)
{
    if (v < 3.0 - 1e-9)
        return;
    TLeitor &L = *m_leitor;
    Campos c(L);
    TpagCollection &l = NFe->pag;
    l.Clear();
    // Example: at version 3.10 two pag groups give two entries. At 4.00 nome becomes detPag, so
    // one pag holding two detPag also gives two entries, with vTroco stored once on the list.
    QString nome = QStringLiteral("pag");
    if (v >= 4.0 - 1e-9) {
        if (!L.rExtrai(1, QStringLiteral("pag")).isEmpty())
            l.vTroco = c.C(QStringLiteral("vTroco"));
        nome = QStringLiteral("detPag");
    }
    for (int i = 1; !L.rExtrai(1, nome, QString(), i).isEmpty(); ++i) {
        TpagCollectionItem *p = l.New();
        p->indPag = conv<TfisIndicadorPagamento>(StrToIndicadorPagamento, c.S(QStringLiteral("indPag")));
        p->tPag = conv<TfisFormaPagamento>(StrToFormaPagamento, c.S(QStringLiteral("tPag")));
        p->vPag = c.C(QStringLiteral("vPag"));
        // Card details are optional. They are cut last because indPag, tPag and vPag belong to the
        // payment group around them.
        if (!L.rExtrai(2, QStringLiteral("card")).isEmpty()) {
            p->tpIntegra = conv<TtpIntegra>(StrTotpIntegra, c.S(QStringLiteral("tpIntegra")));
            p->CNPJ = c.S(QStringLiteral("CNPJ"));
            p->tBand = conv<TfisBandeiraCartao>(StrToBandeiraCartao, c.S(QStringLiteral("tBand")));
            p->cAut = c.S(QStringLiteral("cAut"));
        }
    }
}

void TNFeR::lerInfAdic()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TInfAdic &a = NFe->InfAdic;
    if (L.rExtrai(1, QStringLiteral("infAdic")).isEmpty())
        return;
    a.infAdFisco = c.S(QStringLiteral("infAdFisco"));
    a.infCpl = c.S(QStringLiteral("infCpl"));
    a.obsCont.Clear();
    for (int i = 1; !L.rExtrai(2, QStringLiteral("obsCont"), QString(), i).isEmpty(); ++i) {
        TobsContCollectionItem *o = a.obsCont.New();
        // rAtributo without a tag name reads from the current group, here the obsCont just cut.
        // xCampo is an attribute of that element, while xTexto is a field inside it.
        o->xCampo = L.rAtributo(QStringLiteral("xCampo"));
        o->xTexto = c.S(QStringLiteral("xTexto"));
    }
    a.obsFisco.Clear();
    for (int i = 1; !L.rExtrai(2, QStringLiteral("obsFisco"), QString(), i).isEmpty(); ++i) {
        TobsFiscoCollectionItem *o = a.obsFisco.New();
        o->xCampo = L.rAtributo(QStringLiteral("xCampo"));
        o->xTexto = c.S(QStringLiteral("xTexto"));
    }
    a.procRef.Clear();
    for (int i = 1; !L.rExtrai(2, QStringLiteral("procRef"), QString(), i).isEmpty(); ++i) {
        TprocRefCollectionItem *p = a.procRef.New();
        p->nProc = c.S(QStringLiteral("nProc"));
        p->indProc = conv<TfisIndicadorProcesso>(StrToIndicadorProcesso, c.S(QStringLiteral("indProc")));
    }
}

// Reads the optional groups exporta, compra, cana and infRespTec. They do not depend on each
// other, and a missing one leaves its part of the model unchanged.
void TNFeR::lerFechamento()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TNFe &n = *NFe;
    if (!L.rExtrai(1, QStringLiteral("exporta")).isEmpty()) {
        n.exporta.UFembarq = c.S(QStringLiteral("UFEmbarq"));
        n.exporta.xLocEmbarq = c.S(QStringLiteral("xLocEmbarq"));
        n.exporta.UFSaidaPais = c.S(QStringLiteral("UFSaidaPais"));
        n.exporta.xLocExporta = c.S(QStringLiteral("xLocExporta"));
        n.exporta.xLocDespacho = c.S(QStringLiteral("xLocDespacho"));
    }
    if (!L.rExtrai(1, QStringLiteral("compra")).isEmpty()) {
        n.compra.xNEmp = c.S(QStringLiteral("xNEmp"));
        n.compra.xPed = c.S(QStringLiteral("xPed"));
        n.compra.xCont = c.S(QStringLiteral("xCont"));
    }
    if (!L.rExtrai(1, QStringLiteral("cana")).isEmpty()) {
        TCana &k = n.cana;
        k.safra = c.S(QStringLiteral("safra"));
        k.ref = c.S(QStringLiteral("ref"));
        k.qTotMes = c.R(QStringLiteral("qTotMes"));
        k.qTotAnt = c.R(QStringLiteral("qTotAnt"));
        k.qTotGer = c.R(QStringLiteral("qTotGer"));
        k.vFor = c.C(QStringLiteral("vFor"));
        k.vTotDed = c.C(QStringLiteral("vTotDed"));
        k.vLiqFor = c.C(QStringLiteral("vLiqFor"));
        // The harvest totals and values are read above, before the forDia and deduc cuts replace
        // cana as the current group.
        k.fordia.Clear();
        for (int i = 1; !L.rExtrai(2, QStringLiteral("forDia"), QString(), i).isEmpty(); ++i) {
            TForDiaCollectionItem *d = k.fordia.New();
            // The day is an attribute of forDia. QString::toInt gives 0 for text that is not a
            // number, so a missing or bad day is stored as 0.
            d->dia = L.rAtributo(QStringLiteral("dia")).trimmed().toInt();
            d->qtde = c.C(QStringLiteral("qtde"));
        }
        k.deduc.Clear();
        for (int i = 1; !L.rExtrai(2, QStringLiteral("deduc"), QString(), i).isEmpty(); ++i) {
            TDeducCollectionItem *d = k.deduc.New();
            d->xDed = c.S(QStringLiteral("xDed"));
            d->vDed = c.C(QStringLiteral("vDed"));
        }
    }
    if (!L.rExtrai(1, QStringLiteral("infRespTec")).isEmpty()) {
        TinfRespTec &r = n.infRespTec;
        r.CNPJ = c.S(QStringLiteral("CNPJ"));
        r.xContato = c.S(QStringLiteral("xContato"));
        r.email = c.S(QStringLiteral("email"));
        r.fone = c.S(QStringLiteral("fone"));
        r.idCSRT = c.I(QStringLiteral("idCSRT"));
        r.hashCSRT = c.S(QStringLiteral("hashCSRT"));
    }
}

// Reads the signature values and then, despite the name, the infNFeSupl group with the QR code.
// Nothing is verified here: the values are only copied into the model.
void TNFeR::lerAssinatura()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TSignature &s = NFe->signature;
    // The signature fields are searched in the whole text, so the group left over from the
    // previous reader has to be replaced first.
    L.Grupo = L.Arquivo;
    const QString marca = QStringLiteral("Reference URI=");
    const qsizetype p = L.Arquivo.indexOf(marca);
    if (p >= 0) {
        // a is the position of the opening quote, right after the equals sign. The test that
        // follows keeps at() within the text when the file ends there.
        const qsizetype a = p + marca.size();
        if (a < L.Arquivo.size()) {
            // The quote character is taken from the text, so single and double quotes both work.
            // Example: for URI="#abc" q is the double quote, f is its next occurrence, and #abc is
            // stored.
            const QChar q = L.Arquivo.at(a);
            const qsizetype f = L.Arquivo.indexOf(q, a + 1);
            // indexOf gives -1 when the closing quote is missing, in which case URI is left as it
            // was. An empty URI passes the test and is stored as empty text.
            if (f > a)
                s.URI = L.Arquivo.mid(a + 1, f - a - 1);
        }
    }
    s.DigestValue = c.S(QStringLiteral("DigestValue"));
    s.SignatureValue = c.S(QStringLiteral("SignatureValue"));
    s.X509Certificate = c.S(QStringLiteral("X509Certificate"));

    // Cut only after the three signature fields above, because it replaces the whole text as the
    // current group.
    if (!L.rExtrai(1, QStringLiteral("infNFeSupl")).isEmpty()) {
        QString qr = c.E(QStringLiteral("qrCode"));
        // The QR code may be wrapped in a CDATA section. The opening mark of 9 characters and the
        // closing one of 3 are removed separately, so text without them passes unchanged.
        const qsizetype i = qr.indexOf(QStringLiteral("<![CDATA["));
        if (i >= 0)
            qr.remove(i, 9);
        const qsizetype f = qr.indexOf(QStringLiteral("]]>"));
        if (f >= 0)
            qr.remove(f, 3);
        NFe->infNFeSupl.qrCode = qr;
        NFe->infNFeSupl.urlChave = c.S(QStringLiteral("urlChave"));
    }
}

// Reads the authority's answer when the file holds a protNFe group. A note without one is normal
// here: it raises no alert and procNFe keeps its earlier values.
void TNFeR::lerProtocolo()
{
    TLeitor &L = *m_leitor;
    Campos c(L);
    TProcNFe &p = NFe->procNFe;
    if (L.rExtrai(1, QStringLiteral("protNFe")).isEmpty())
        return;
    // This is the environment given in the protocol and is stored apart from Ide.tpAmb, which
    // comes from the note itself.
    p.tpAmb = conv<TfisTipoAmbiente>(StrToTipoAmbiente, c.S(QStringLiteral("tpAmb")));
    p.verAplic = c.S(QStringLiteral("verAplic"));
    p.chNFe = c.S(QStringLiteral("chNFe"));
    p.dhRecbto = c.DatHor(QStringLiteral("dhRecbto"));
    p.nProt = c.S(QStringLiteral("nProt"));
    p.digVal = c.S(QStringLiteral("digVal"));
    p.cStat = c.I(QStringLiteral("cStat"));
    p.xMotivo = c.S(QStringLiteral("xMotivo"));
    p.cMsg = c.I(QStringLiteral("cMsg"));
    p.xMsg = c.S(QStringLiteral("xMsg"));
}

} // namespace fis
