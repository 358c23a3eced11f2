/*
 * Turns a list of events into one envEvento document and reads an event document back into the
 * same list. On writing, GerarXML opens the batch and gerarEvento adds each event to the shared
 * Gerador, whose alert list decides the result at the end. A failed check does not stop the
 * writing, so the text is complete even when the answer is false. On reading, the file path ends
 * in the string path, which lets TRetEventoNFe parse and then copies its fields into a new item.
 */
#include "nfe/EnvEventoNFe.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/TimeZone.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/MensagemNFe.h"
#include "nfe/RetEnvEventoNFe.h"
#include <QFile>

namespace {
// Tells the four recipient manifestations from the other kinds; gerarEvento uses it to keep a
// 14-digit author whole for them.
bool manifestacao(TfisTpEvento t)
{
    return t == teManifDestConfirmacao || t == teManifDestCiencia || t == teManifDestDesconhecimento ||
           t == teManifDestOperNaoRealizada;
}
} // namespace

bool TEventoNFe::GerarXML()
{
    // The writer is a member and keeps its content between calls. Without both clears a second
    // call would append to the first document, and an old alert would turn the result false for a
    // batch that raised none.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(QStringLiteral("envEvento ") + nfemsg::AtributoNamespaceNFe() + QStringLiteral(" versao=\"") +
                   Versao + QLatin1Char('"'));
    Gerador.wCampo(tcInt, QStringLiteral("HP03"), QStringLiteral("idLote"), 1, 15, 1, idLote,
                   QStringLiteral("Numero do Lote"));
    for (TInfEventoCollectionItem &item : Evento)
        gerarEvento(item);
    Gerador.wGrupo(QStringLiteral("/envEvento"));
    return Gerador.ListaDeAlertas.isEmpty();
}

// Writes one evento group. Element order follows the HP numbering, so a new field has to go in at
// its own place.
void TEventoNFe::gerarEvento(TInfEventoCollectionItem &item)
{
    // A reference, not a copy: the id built below stays in the item after the call.
    TInfEvento &e = item.InfEvento;
    e.id = QStringLiteral("ID") + e.TipoEvento() + nfemsg::Digitos(e.chNFe) + IntToStrZeros(e.nSeqEvento, 2);
    const QString versao = QStringLiteral(" versao=\"") + Versao + QLatin1Char('"');
    Gerador.wGrupo(QStringLiteral("evento ") + nfemsg::AtributoNamespaceNFe() + versao);
    Gerador.wGrupo(QStringLiteral("infEvento Id=\"") + e.id + QLatin1Char('"'));
    // A full id has 54 characters: 2 for the prefix, 6 for the kind, 44 for the key and 2 for the
    // sequence. A kind without a code gives 48 and a key one digit short gives 53, so both raise
    // the alert.
    if (e.id.size() < 54)
        Gerador.wAlerta(QStringLiteral("HP07"), QStringLiteral("ID"), QString(), QStringLiteral("ID de Evento inválido"));

    // Taken once because it serves twice: as the cOrgao field and, further down, to find the state
    // whose offset completes dhEvento.
    const int cOrgao = e.cOrgao();
    Gerador.wCampo(tcInt, QStringLiteral("HP08"), QStringLiteral("cOrgao"), 1, 2, 1, cOrgao);
    Gerador.wCampo(tcStr, QStringLiteral("HP09"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(e.tpAmb),
                   QStringLiteral("Identificação do Ambiente"));

    // The author: the given document, else the issuer's from the key; a key of the series kept for
    // issuers without CNPJ (910-969) holds a CPF in its last 11 digits, except for a recipient's
    // manifestation, which always comes from a CNPJ.
    QString autor = nfemsg::Digitos(e.CNPJ);
    if (autor.isEmpty())
        autor = CNPJDaChave(e.chNFe);
    const int serie = SerieDaChave(e.chNFe);
    // The cut also applies to a 14-digit document given by the caller. Example: with series 920,
    // 00012345678909 loses its first three digits and becomes 12345678909.
    if (autor.size() == 14 && serie >= 910 && serie <= 969 && !manifestacao(e.tpEvento))
        autor = autor.mid(3, 11);
    // From here the length alone picks the element: 11 digits give CPF, 14 give CNPJ, and another
    // length writes neither. A number that fails its check is still written, with an alert beside
    // it.
    if (autor.size() == 11) {
        Gerador.wCampo(tcStr, QStringLiteral("HP11"), QStringLiteral("CPF"), 11, 11, 1, autor, QStringLiteral("CPF"));
        if (!ValidarCPF(autor))
            Gerador.wAlerta(QStringLiteral("HP11"), QStringLiteral("CPF"), QStringLiteral("CPF"),
                            QStringLiteral("Conteúdo inválido"));
    } else if (autor.size() == 14) {
        Gerador.wCampo(tcStr, QStringLiteral("HP10"), QStringLiteral("CNPJ"), 14, 14, 1, autor,
                       QStringLiteral("CNPJ(MF)"));
        if (!ValidarCNPJ(autor))
            Gerador.wAlerta(QStringLiteral("HP10"), QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"),
                            QStringLiteral("Conteúdo inválido"));
    }

    // The key goes out as stored, while the id above uses its digits only.
    Gerador.wCampo(tcStr, QStringLiteral("HP12"), QStringLiteral("chNFe"), 44, 44, 1, e.chNFe,
                   QStringLiteral("Chave do DFe"));
    if (!ValidarChaveAcesso(e.chNFe))
        Gerador.wAlerta(QStringLiteral("HP12"), QStringLiteral("chNFe"), QString(),
                        QStringLiteral("Chave de NFe inválida"));
    // dhEvento holds no offset of its own. The offset is worked out for that very date and joined
    // to the end of the text.
    Gerador.wCampo(tcStr, QStringLiteral("HP13"), QStringLiteral("dhEvento"), 1, 50, 1,
                   DataHoraParaXML(e.dhEvento) + FusoParaEscrita(UFDoCodigo(cOrgao), e.dhEvento));
    Gerador.wCampo(tcStr, QStringLiteral("HP14"), QStringLiteral("tpEvento"), 6, 6, 1, e.TipoEvento());
    Gerador.wCampo(tcInt, QStringLiteral("HP15"), QStringLiteral("nSeqEvento"), 1, 2, 1, e.nSeqEvento);
    Gerador.wCampo(tcStr, QStringLiteral("HP16"), QStringLiteral("verEvento"), 1, 4, 1, Versao);

    Gerador.wGrupo(QStringLiteral("detEvento") + versao);
    Gerador.wCampo(tcStr, QStringLiteral("HP19"), QStringLiteral("descEvento"), 4, 60, 1, e.DescEvento());
    const TDetEvento &d = e.detEvento;
    // Only the kinds with a case add fields after descEvento; a new kind with details needs its
    // own case here.
    switch (e.tpEvento) {
    case teCCe:
        Gerador.wCampo(tcStr, QStringLiteral("HP20"), QStringLiteral("xCorrecao"), 15, 1000, 1, d.xCorrecao);
        Gerador.wCampo(tcStr, QStringLiteral("HP20a"), QStringLiteral("xCondUso"), 1, 5000, 1, d.xCondUso());
        break;
    case teCancelamento:
        Gerador.wCampo(tcStr, QStringLiteral("HP20"), QStringLiteral("nProt"), 15, 15, 1, d.nProt);
        Gerador.wCampo(tcStr, QStringLiteral("HP21"), QStringLiteral("xJust"), 15, 255, 1, d.xJust);
        break;
    case teManifDestOperNaoRealizada:
        Gerador.wCampo(tcStr, QStringLiteral("HP21"), QStringLiteral("xJust"), 15, 255, 1, d.xJust);
        break;
    default:
        // the other manifestations carry no detail; the kinds this system never creates neither
        break;
    }
    Gerador.wGrupo(QStringLiteral("/detEvento"));
    Gerador.wGrupo(QStringLiteral("/infEvento"));
    // The signature has its own writer, so its text is built there and then spliced in. It takes
    // over the indentation option first, so that both parts are laid out alike. It sits inside
    // evento but outside infEvento.
    if (!item.signature.URI.isEmpty()) {
        item.signature.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
        item.signature.GerarXML();
        Gerador.wTexto(item.signature.Gerador.ArquivoFormatoXML);
    }
    Gerador.wGrupo(QStringLiteral("/evento"));
}

bool TEventoNFe::LerXML(const QString &CaminhoArquivo)
{
    QFile f(CaminhoArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    // The byte order mark is three bytes in UTF-8; it is dropped so that the text starts with the
    // markup.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return LerXMLFromString(QString::fromUtf8(bytes));
}

// Appends the item whatever the reader answers: after false the list is still one longer and holds
// what was read. Fields are copied one by one, so a field added to the records must be added here
// too.
bool TEventoNFe::LerXMLFromString(const QString &AXML)
{
    TRetEventoNFe leitor;
    leitor.Leitor.Arquivo = AXML;
    const bool resultado = leitor.LerXml();

    TInfEventoCollectionItem &item = *Evento.New();
    item.XML = AXML;
    const TInfEvento &lido = leitor.InfEvento;
    TInfEvento &e = item.InfEvento;
    e.id = lido.id;
    e.setcOrgao(lido.cOrgao());
    e.tpAmb = lido.tpAmb;
    e.CNPJ = lido.CNPJ;
    e.chNFe = lido.chNFe;
    e.dhEvento = lido.dhEvento;
    e.tpEvento = lido.tpEvento;
    e.nSeqEvento = lido.nSeqEvento;
    e.versaoEvento = lido.versaoEvento;
    const TDetEvento &dl = lido.detEvento;
    TDetEvento &d = e.detEvento;
    d.descEvento = dl.descEvento;
    d.xCorrecao = dl.xCorrecao;
    // Goes through the setter, so an event read without this text, such as a cancellation, ends up
    // holding the standard one.
    d.setxCondUso(dl.xCondUso());
    d.nProt = dl.nProt;
    d.xJust = dl.xJust;
    d.chNFeRef = dl.chNFeRef;
    d.cOrgaoAutor = dl.cOrgaoAutor;
    d.tpAutor = dl.tpAutor;
    d.verAplic = dl.verAplic;
    d.dhEmi = dl.dhEmi;
    d.tpNF = dl.tpNF;
    d.IE = dl.IE;
    d.dest = dl.dest;
    d.vNF = dl.vNF;
    d.vICMS = dl.vICMS;
    d.vST = dl.vST;
    item.signature.URI = leitor.signature.URI;
    item.signature.DigestValue = leitor.signature.DigestValue;
    item.signature.SignatureValue = leitor.signature.SignatureValue;
    item.signature.X509Certificate = leitor.signature.X509Certificate;

    // Only the first answer is taken over. With none, RetInfEvento keeps its defaults, so cStat
    // stays 0.
    if (leitor.retEvento.Count() > 0) {
        const TRetInfEvento &rl = leitor.retEvento[0].RetInfEvento;
        TRetInfEvento &r = item.RetInfEvento;
        r.Id = rl.Id;
        r.tpAmb = rl.tpAmb;
        r.verAplic = rl.verAplic;
        r.cOrgao = rl.cOrgao;
        r.cStat = rl.cStat;
        r.xMotivo = rl.xMotivo;
        r.chNFe = rl.chNFe;
        r.tpEvento = rl.tpEvento;
        r.xEvento = rl.xEvento;
        r.nSeqEvento = rl.nSeqEvento;
        r.cOrgaoAutor = rl.cOrgaoAutor;
        r.CNPJDest = rl.CNPJDest;
        r.emailDest = rl.emailDest;
        r.dhRegEvento = rl.dhRegEvento;
        r.nProt = rl.nProt;
        r.XML = rl.XML;
    }
    return resultado;
}
