/*
 * Turns a distribution reply into a list of typed documents. LerXml reads the header fields, then
 * decodes and unpacks the text of each docZip element with Descompactar and hands the result to
 * lerDocumento, which recognises the document by its root element and fills the matching part of
 * the item. Each document gets a reader of its own, so Leitor keeps its place in the outer reply.
 * Extraction order matters throughout: attributes and fields are taken from the element extracted
 * last. Unpacking failures are raised as EFxDFeException, not turned into false.
 */
#include "nfe/RetDistDFeInt.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/XmlUTF8.h"
#include <QFile>
#include <zlib.h>

namespace {

QString texto(TLeitor &l, const QString &tag) { return l.rCampo(tcStr, tag).toString(); }
int inteiro(TLeitor &l, const QString &tag) { return l.rCampo(tcInt, tag).toInt(); }
QDateTime dataHora(TLeitor &l, const QString &tag) { return l.rCampo(tcDatHor, tag).toDateTime(); }
TfisTipoAmbiente ambiente(TLeitor &l)
{
    // The flag is dropped, so an unknown tpAmb is not reported; the field takes whatever
    // StrToTipoAmbiente returns for it.
    bool ok = false;
    return StrToTipoAmbiente(ok, texto(l, QStringLiteral("tpAmb")));
}

// The element's own text, between its start and end tags.
QString conteudo(const QString &elemento)
{
    // Cuts between the first > and the last <, so the attributes fall away. A self-closed element
    // has its only > after its only <, which gives an empty string instead of a negative length.
    const qsizetype gt = elemento.indexOf(QLatin1Char('>'));
    const qsizetype lt = elemento.lastIndexOf(QLatin1Char('<'));
    return gt < 0 || lt <= gt ? QString() : elemento.mid(gt + 1, lt - gt - 1);
}

QString declarado(const QString &documento)
{
    return QString::fromUtf8(nfexml::ComDeclaracaoUTF8(documento.trimmed().toUtf8(), true));
}

} // namespace

QByteArray TRetDistDFeInt::Descompactar(const QString &base64, qsizetype limite)
{
    // Surrounding white space is trimmed because the decoder is told to stop at a character
    // outside the Base64 alphabet, not to skip it and go on with altered data.
    const auto b = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!b)
        throw EFxDFeException(QStringLiteral("Documento compactado inválido: o texto não é Base64"));
    const QByteArray &dados = *b;
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect the gzip wrapper and check its CRC and
    // length; a bare deflate or zlib stream is refused.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        throw EFxDFeException(QStringLiteral("Falha ao iniciar a descompactação"));
    // Frees the inflate state on every way out, the throws below included. It is created only
    // after inflateInit2 has succeeded.
    struct TFim {
        z_stream &z;
        ~TFim() { inflateEnd(&z); }
    } fim{z};
    // The cast is needed because next_in is not const by default; inflate only reads through it.
    // The bytes belong to b, which has to outlive the loop.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(dados.constData()));
    z.avail_in = uInt(dados.size());
    QByteArray saida;
    char bloco[65536];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef *>(bloco);
        z.avail_out = sizeof bloco;
        const int r = inflate(&z, Z_NO_FLUSH);
        // Z_BUF_ERROR means that inflate could make no progress. It is tolerated only with a full
        // output block; with empty input, for example, the block is untouched and the call ends
        // here. z.msg can be null, hence the fallback text.
        if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && z.avail_out == 0))
            throw EFxDFeException(QStringLiteral("Documento compactado inválido: ") +
                                  QString::fromLatin1(z.msg ? z.msg : "dados gzip corrompidos ou incompletos"));
        // What is left in avail_out tells how much this pass produced. The limit is tested after
        // each append, so saida passes it by at most one block of 65536 bytes before the throw,
        // while exactly limite bytes are still accepted.
        saida.append(bloco, qsizetype(sizeof bloco - z.avail_out));
        // The size comes from outside: a small document may unpack to gigabytes.
        if (saida.size() > limite)
            throw EFxDFeException(QStringLiteral("Documento descompactado excede o limite de %1 MiB")
                                      .arg(limite / (1024 * 1024)));
        if (r == Z_STREAM_END)
            return saida;
        // Input used up with room left in the block means the stream was cut short. If the block
        // is full, zlib may still hold output, so another pass is made.
        if (z.avail_in == 0 && z.avail_out != 0)
            throw EFxDFeException(QStringLiteral("Documento compactado inválido: dados gzip incompletos"));
    }
}

// Nothing is caught here: a corrupt document ends the loop with an exception, and docZip then
// holds the earlier items plus the failing one, with its NSU, schema and InfZip but nothing
// unpacked.
bool TRetDistDFeInt::LerXml()
{
    // Stored before the root is checked, so the raw text is available even when the answer is
    // false.
    XML = Leitor.Arquivo;
    if (Leitor.rExtrai(1, QStringLiteral("retDistDFeInt")).isEmpty())
        return false;
    versao = Leitor.rAtributo(QStringLiteral("versao"));
    tpAmb = ambiente(Leitor);
    verAplic = texto(Leitor, QStringLiteral("verAplic"));
    cStat = inteiro(Leitor, QStringLiteral("cStat"));
    xMotivo = texto(Leitor, QStringLiteral("xMotivo"));
    dhResp = dataHora(Leitor, QStringLiteral("dhResp"));
    // Both NSU values stay text, which preserves any leading zeros.
    ultNSU = texto(Leitor, QStringLiteral("ultNSU"));
    maxNSU = texto(Leitor, QStringLiteral("maxNSU"));
    docZip.Clear();
    for (int i = 1;; ++i) {
        const QString elemento = Leitor.rExtrai(2, QStringLiteral("docZip"), QString(), i);
        if (elemento.isEmpty())
            break;
        TdocZipCollectionItem &item = *docZip.New();
        item.NSU = Leitor.rAtributo(QStringLiteral("NSU"));
        const QString schema = Leitor.rAtributo(QStringLiteral("schema"));
        // Only the part before the first underscore names the schema: resNFe_v1.01 gives resNFe.
        // Without an underscore indexOf gives -1, and left(-1) returns the whole string.
        item.schema = StrToSchemaDFe(schema.left(schema.indexOf(QLatin1Char('_'))));
        item.InfZip = conteudo(elemento);
        lerDocumento(item, QString::fromUtf8(Descompactar(item.InfZip)));
    }
    return true;
}

// The item's schema plays no part here: four root names are tried in turn, built from m_tpDFe.
// With NFe they are resNFe, resEvento, nfeProc (or nfeOSProc) and procEventoNFe. If none is found,
// the item's XML and typed fields are left as they were.
void TRetDistDFeInt::lerDocumento(TdocZipCollectionItem &item, const QString &documento)
{
    TLeitor l;
    l.Arquivo = documento;
    bool ok = false;
    TresDFe &res = item.resDFe;
    if (!l.rExtrai(1, QStringLiteral("res") + m_tpDFe).isEmpty()) {
        item.XML = declarado(documento);
        res.chDFe = texto(l, QStringLiteral("ch") + m_tpDFe);
        res.CNPJCPF = l.rCampoCNPJCPF();
        res.xNome = texto(l, QStringLiteral("xNome"));
        res.IE = texto(l, QStringLiteral("IE"));
        res.dhEmi = dataHora(l, QStringLiteral("dhEmi"));
        res.tpNF = StrToTipoNFe(ok, texto(l, QStringLiteral("tpNF")));
        res.vNF = l.rCampo(tcDe2, QStringLiteral("vNF")).toCurrency();
        res.digVal = texto(l, QStringLiteral("digVal"));
        res.dhRecbto = dataHora(l, QStringLiteral("dhRecbto"));
        res.nProt = texto(l, QStringLiteral("nProt"));
        // A code outside 1 to 4 leaves cSitDFe at its previous value.
        const QString sit = texto(l, QStringLiteral("cSit") + m_tpDFe);
        if (sit == QLatin1String("1"))
            res.cSitDFe = snAutorizado;
        else if (sit == QLatin1String("2"))
            res.cSitDFe = snDenegado;
        else if (sit == QLatin1String("3"))
            res.cSitDFe = snCancelado;
        else if (sit == QLatin1String("4"))
            res.cSitDFe = snEncerrado;
    }
    if (!l.rExtrai(1, QStringLiteral("resEvento")).isEmpty()) {
        item.XML = declarado(documento);
        TresEvento &e = item.resEvento;
        e.cOrgao = inteiro(l, QStringLiteral("cOrgao"));
        e.CNPJCPF = l.rCampoCNPJCPF();
        e.chDFe = texto(l, QStringLiteral("chNFe"));
        e.dhEvento = dataHora(l, QStringLiteral("dhEvento"));
        e.tpEvento = StrToTpEventoDFe(ok, texto(l, QStringLiteral("tpEvento")), m_tpDFe);
        e.nSeqEvento = inteiro(l, QStringLiteral("nSeqEvento"));
        e.xEvento = texto(l, QStringLiteral("xEvento"));
        e.dhRecbto = dataHora(l, QStringLiteral("dhRecbto"));
        e.nProt = texto(l, QStringLiteral("nProt"));
    }
    // Full documents fill the same resDFe as the summaries, so callers read key, issuer, value and
    // status from one place.
    QString proc = l.rExtrai(1, m_tpDFe.toLower() + QStringLiteral("Proc"));
    if (proc.isEmpty())
        proc = l.rExtrai(1, m_tpDFe.toLower() + QStringLiteral("OSProc"));
    if (!proc.isEmpty()) {
        item.XML = declarado(documento);
        const bool cte = m_tpDFe.startsWith(QLatin1String("CTe"), Qt::CaseInsensitive);
        // The Id is the type prefix followed by the 44-digit key, so for NFe mid(3, 44) drops the
        // prefix. The CTe group needs its own spelling because its name ends in a lower-case te,
        // which m_tpDFe would not produce.
        if (!l.rExtrai(2, cte ? QStringLiteral("infCte") : QStringLiteral("inf") + m_tpDFe).isEmpty())
            res.chDFe = l.rAtributo(QStringLiteral("Id")).mid(m_tpDFe.size(), 44);
        if (!l.rExtrai(3, QStringLiteral("emit")).isEmpty()) {
            res.CNPJCPF = l.rCampoCNPJCPF();
            res.xNome = texto(l, QStringLiteral("xNome"));
            res.IE = texto(l, QStringLiteral("IE"));
        }
        if (!l.rExtrai(3, QStringLiteral("ide")).isEmpty()) {
            res.dhEmi = dataHora(l, QStringLiteral("dhEmi"));
            // Layouts without a time of issue carry only the date, in dEmi; it is stored as
            // midnight.
            if (!res.dhEmi.isValid())
                res.dhEmi = QDateTime(l.rCampo(tcDat, QStringLiteral("dEmi")).toDate(), QTime(0, 0));
            res.tpNF = StrToTipoNFe(ok, texto(l, QStringLiteral("tpNF")));
        }
        if (!l.rExtrai(3, QStringLiteral("total")).isEmpty())
            res.vNF = l.rCampo(tcDe2, QStringLiteral("vNF")).toCurrency();
        // A transport document has no note total: its service value stands in.
        if (res.vNF.isZero() && !l.rExtrai(3, QStringLiteral("vPrest")).isEmpty())
            res.vNF = l.rCampo(tcDe2, QStringLiteral("vTPrest")).toCurrency();
        // The situation is derived from the protocol's status code, since a full document has no
        // cSit field; codes not listed leave cSitDFe alone.
        if (!l.rExtrai(2, QStringLiteral("infProt")).isEmpty()) {
            res.digVal = texto(l, QStringLiteral("digVal"));
            res.dhRecbto = dataHora(l, QStringLiteral("dhRecbto"));
            res.nProt = texto(l, QStringLiteral("nProt"));
            switch (inteiro(l, QStringLiteral("cStat"))) {
            case 100: res.cSitDFe = snAutorizado; break;
            case 101: res.cSitDFe = snCancelado; break;
            case 110: res.cSitDFe = snDenegado; break;
            case 132: res.cSitDFe = snEncerrado; break;
            default: break;
            }
        }
    }
    if (!l.rExtrai(1, QStringLiteral("procEvento") + m_tpDFe).isEmpty()) {
        item.XML = declarado(documento);
        TprocEvento &p = item.procEvento;
        // infEvento occurs twice in this document, in the event and in the authority's answer.
        // This level 2 lookup takes the event's; the answer's is read further down, after
        // retEvento has been extracted.
        if (!l.rExtrai(2, QStringLiteral("infEvento")).isEmpty()) {
            p.Id = l.rAtributo(QStringLiteral("Id"));
            p.cOrgao = inteiro(l, QStringLiteral("cOrgao"));
            p.tpAmb = ambiente(l);
            p.CNPJ = l.rCampoCNPJCPF();
            p.chDFe = texto(l, QStringLiteral("chNFe"));
            p.dhEvento = dataHora(l, QStringLiteral("dhEvento"));
            p.tpEvento = StrToTpEventoDFe(ok, texto(l, QStringLiteral("tpEvento")), m_tpDFe);
            p.nSeqEvento = inteiro(l, QStringLiteral("nSeqEvento"));
            p.verEvento = texto(l, QStringLiteral("verEvento"));
            if (!l.rExtrai(3, QStringLiteral("detEvento")).isEmpty()) {
                TprocEvento_DetEvento &d = p.DetEvento;
                d.Versao = l.rAtributo(QStringLiteral("versao"));
                d.nProt = texto(l, QStringLiteral("nProt"));
                d.xJust = texto(l, QStringLiteral("xJust"));
                d.xCorrecao = texto(l, QStringLiteral("xCorrecao"));
                d.DescEvento = texto(l, QStringLiteral("descEvento"));
                d.tpAutor = inteiro(l, QStringLiteral("tpAutor"));
                d.verAplic = texto(l, QStringLiteral("verAplic"));
                if (!l.rExtrai(4, QStringLiteral("CTe")).isEmpty()) {
                    d.CTe.chCTe = texto(l, QStringLiteral("chCTe"));
                    d.CTe.modal = texto(l, QStringLiteral("modal"));
                    d.CTe.dhEmi = dataHora(l, QStringLiteral("dhEmi"));
                    d.CTe.nProt = texto(l, QStringLiteral("nProt"));
                    d.CTe.dhRecbto = dataHora(l, QStringLiteral("dhRecbto"));
                }
                if (!l.rExtrai(4, QStringLiteral("emit")).isEmpty()) {
                    d.Emit.CNPJ = texto(l, QStringLiteral("CNPJ"));
                    d.Emit.IE = texto(l, QStringLiteral("IE"));
                    d.Emit.xNome = texto(l, QStringLiteral("xNome"));
                }
                d.itensAverbados.Clear();
                // The extraction is itself the loop condition, so each pass reads its fields from
                // the occurrence just found, and the first missing one ends the list.
                for (int k = 1; !l.rExtrai(4, QStringLiteral("itensAverbados"), QString(), k).isEmpty(); ++k) {
                    TitensAverbadosCollectionItem &a = *d.itensAverbados.New();
                    a.dhEmbarque = dataHora(l, QStringLiteral("dhEmbarque"));
                    a.dhAverbacao = dataHora(l, QStringLiteral("dhAverbacao"));
                    a.nDue = texto(l, QStringLiteral("nDue"));
                    a.nItem = inteiro(l, QStringLiteral("nItem"));
                    a.nItemDue = inteiro(l, QStringLiteral("nItemDue"));
                    a.qItem = inteiro(l, QStringLiteral("qItem"));
                    a.motAlteracao = inteiro(l, QStringLiteral("motAlteracao"));
                }
            }
        }
        // The answer may be named with or without the document type; the longer name is tried only
        // when the plain one is missing. It has to be extracted before the level 3 infEvento,
        // which is looked up inside it.
        QString ret = l.rExtrai(2, QStringLiteral("retEvento"));
        if (ret.isEmpty())
            ret = l.rExtrai(2, QStringLiteral("retEvento") + m_tpDFe);
        if (!ret.isEmpty() && !l.rExtrai(3, QStringLiteral("infEvento")).isEmpty()) {
            TprocEvento_RetInfEvento &r = p.RetInfEvento;
            r.Id = l.rAtributo(QStringLiteral("Id"));
            r.tpAmb = ambiente(l);
            r.verAplic = texto(l, QStringLiteral("verAplic"));
            r.cOrgao = inteiro(l, QStringLiteral("cOrgao"));
            r.cStat = inteiro(l, QStringLiteral("cStat"));
            r.xMotivo = texto(l, QStringLiteral("xMotivo"));
            r.chDFe = texto(l, QStringLiteral("chNFe"));
            r.tpEvento = StrToTpEventoDFe(ok, texto(l, QStringLiteral("tpEvento")), m_tpDFe);
            r.xEvento = texto(l, QStringLiteral("xEvento"));
            r.nSeqEvento = inteiro(l, QStringLiteral("nSeqEvento"));
            r.CNPJDest = texto(l, QStringLiteral("CNPJDest"));
            r.emailDest = texto(l, QStringLiteral("emailDest"));
            r.cOrgaoAutor = inteiro(l, QStringLiteral("cOrgaoAutor"));
            r.dhRegEvento = dataHora(l, QStringLiteral("dhRegEvento"));
            r.nProt = texto(l, QStringLiteral("nProt"));
        }
    }
}

bool TRetDistDFeInt::LerXMLFromFile(const QString &arquivo)
{
    // Loading replaces the reader's text, after which the file takes the same path as a reply
    // received directly, exceptions included.
    Leitor.CarregarArquivo(arquivo);
    return LerXml();
}
