/*
 * Turns CF-e bytes into text and back, loads and saves the files, and holds the writing rules
 * shared by the sale and cancellation documents. Reading looks for a UTF-8 declaration near the
 * start and picks the decoding from it; writing makes sure such a declaration is there. The
 * element helpers append to the caller's TGerador, so the order in which a writer calls them is
 * the order of the XML. Problems with content become alerts on that generator, while file errors
 * are raised.
 */
#include "sat/CFeComum.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/Leitor.h"
#include "fiscal_xml/TextoXML.h"

#include <QFile>
#include <QFileInfo>

namespace fiscfe {

namespace {
bool declaraUTF8(const QString &texto)
{
    // Lower case makes the search accept any casing, and "utf-8" counts only after "encoding", so
    // the same word earlier in the text declares nothing.
    const QString inicio = texto.left(50).toLower();
    const int e = inicio.indexOf(QLatin1String("encoding"));
    return e >= 0 && inicio.indexOf(QLatin1String("utf-8"), e) >= 0;
}

QString semDeclaracao(const QString &texto)
{
    const int i = texto.indexOf(QLatin1String("<?"));
    // An opening mark without its closing one counts as no declaration, and the text is returned
    // whole.
    const int f = i >= 0 ? texto.indexOf(QLatin1String("?>"), i) : -1;
    if (f < 0)
        return texto;
    // The closing mark is two characters long, hence f + 2; whatever stood before the declaration
    // is kept.
    return texto.left(i) + texto.mid(f + 2);
}
} // namespace

QString TextoParaLeitura(const QByteArray &bytes)
{
    // Latin-1 gives one character per byte, so the start can be inspected before the real encoding
    // is known.
    if (declaraUTF8(QString::fromLatin1(bytes.left(50)))) {
        QString t = QString::fromUtf8(bytes);
        if (t.isEmpty())
            t = DecodificarBytes(bytes);
        return semDeclaracao(t);
    }
    return DecodificarBytes(bytes);
}

QByteArray BytesComDeclaracaoUTF8(const QString &texto)
{
    if (declaraUTF8(texto))
        return texto.toUtf8();
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + texto.toUtf8();
}

QByteArray LerArquivoXML(const QString &arquivo)
{
    TLeitor l;
    l.CarregarArquivo(arquivo);
    return l.Arquivo.toUtf8();
}

void GravarArquivoXML(const QString &arquivo, const QByteArray &bytes)
{
    if (bytes.isEmpty() && QFileInfo::exists(arquivo))
        return;
    QFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw EFxDFeException(QStringLiteral("Não foi possível gravar o arquivo \"%1\": %2")
                                  .arg(arquivo, f.errorString()));
}

QString EscaparAtributo(const QString &valor)
{
    QString r;
    r.reserve(valor.size());
    // One pass over the source characters, so the ampersands added by the replacements are not
    // escaped again.
    for (QChar c : valor) {
        switch (c.unicode()) {
        case '&': r += QLatin1String("&amp;"); break;
        case '<': r += QLatin1String("&lt;"); break;
        case '>': r += QLatin1String("&gt;"); break;
        case '"': r += QLatin1String("&quot;"); break;
        default: r += c;
        }
    }
    return r;
}

void EscreverIE(TGerador &g, const QString &ie, const QString &id)
{
    QString digitos;
    // isDigit also accepts digits of other scripts, so the limit of 128 keeps only 0 to 9.
    for (QChar c : ie)
        if (c.isDigit() && c.unicode() < 128)
            digitos += c;
    // blanks on the right keep a short IE clear of the size check; the text preparation drops them
    if (digitos.size() < 12)
        digitos = digitos.leftJustified(12, QLatin1Char(' '));
    g.wCampo(tcStrOrig, id, QStringLiteral("IE"), 2, 14, 1, digitos, QStringLiteral("Inscrição Estadual do emitente"));
}

bool DeveAssinar(TfisTagAssinatura politica, const TSignature &s)
{
    // A partly filled signature is neither complete nor empty, so both conditional policies answer
    // false for it.
    const bool completa = !s.DigestValue.isEmpty() && !s.SignatureValue.isEmpty() && !s.X509Certificate.isEmpty();
    const bool vazia = s.DigestValue.isEmpty() && s.SignatureValue.isEmpty() && s.X509Certificate.isEmpty();
    switch (politica) {
    case taNunca: return false;
    case taSempre: return true;
    case taSomenteSeAssinada: return completa;
    case taSomenteParaNaoAssinada: return vazia;
    }
    return false;
}

void EscreverAssinatura(TGerador &g, TSignature &s, const QString &idInfCFe, bool identar)
{
    QString digitos;
    for (QChar c : idInfCFe)
        if (c.isDigit() && c.unicode() < 128)
            digitos += c;
    // The reference and the indentation must be set before GerarXML builds the block that is then
    // copied into g.
    s.URI = QStringLiteral("#CFe") + digitos;
    s.Gerador.Opcoes.IdentarXML = identar;
    s.GerarXML();
    g.wTexto(s.Gerador.ArquivoFormatoXML);
}

void EscreverObservacoes(TGerador &g, const QList<TObservacao> &obs, const QString &idGrupo, const QString &idCampo,
                         const QString &idTexto)
{
    if (obs.size() > 10)
        g.wAlerta(idGrupo, QStringLiteral("obsFisco"), QStringLiteral("Observações do Fisco"),
                  QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo 10"));
    for (const TObservacao &o : obs) {
        // The length and emptiness checks look at the trimmed name, the same text that goes into
        // the attribute.
        const QString campo = o.xCampo.trimmed();
        g.wGrupo(QStringLiteral("obsFisco xCampo=\"") + EscaparAtributo(campo) + QLatin1Char('"'), idGrupo);
        if (campo.size() > 20)
            g.wAlerta(idCampo, QStringLiteral("xCampo"), QStringLiteral("Identificação do campo"),
                      QStringLiteral("Tamanho maior que o máximo permitido"));
        else if (campo.isEmpty())
            g.wAlerta(idCampo, QStringLiteral("xCampo"), QStringLiteral("Identificação do campo"),
                      QStringLiteral("Nenhum valor informado"));
        g.wCampo(tcStr, idTexto, QStringLiteral("xTexto"), 1, 60, 1, o.xTexto, QStringLiteral("Conteúdo do campo"));
        g.wGrupo(QStringLiteral("/obsFisco"));
    }
}

} // namespace fiscfe
