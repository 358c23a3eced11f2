/*
 * Fills a TRetEventoNFe from the XML in Leitor in two passes over the same text: first the event
 * with its signature, then the authority's answers. LerXml drives both. Leitor works on a current
 * group chosen by rExtrai, and the field and attribute reads after it take from that group, so the
 * order of the rExtrai calls decides which element a value comes from.
 */
#include "nfe/RetEnvEventoNFe.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "nfe/MensagemNFe.h"

using namespace nfemsg;

namespace {
// A decimal read without locale kept as money; an unreadable value stays 0.
Currency moeda(const TFisVariant &v)
{
    return Currency::fromDouble(v.toDouble());
}
} // namespace

// Gives false only when there is no evento. A missing infEvento or detEvento is not checked, so
// true means that an event is present, not that its fields are complete.
bool TRetEventoNFe::lerEvento()
{
    if (Leitor.rExtrai(1, QStringLiteral("evento")).isEmpty())
        return false;
    bool ok = false;
    TInfEvento &e = InfEvento;
    Leitor.rExtrai(2, QStringLiteral("infEvento"));
    e.id = Leitor.rAtributo(QStringLiteral("Id"));
    e.setcOrgao(inteiro(Leitor, QStringLiteral("cOrgao")));
    e.tpAmb = ambiente(Leitor);
    e.CNPJ = Leitor.rCampoCNPJCPF();
    e.chNFe = texto(Leitor, QStringLiteral("chNFe"));
    e.dhEvento = dataHora(Leitor, QStringLiteral("dhEvento"));
    e.tpEvento = StrToTpEventoNFe(ok, texto(Leitor, QStringLiteral("tpEvento")));
    e.nSeqEvento = inteiro(Leitor, QStringLiteral("nSeqEvento"));
    // kept as the number's shortest text: "1.00" reads back as "1"
    e.versaoEvento = QString::number(Leitor.rCampo(tcDe2, QStringLiteral("verEvento")).toDouble(), 'g', 15);

    TDetEvento &d = e.detEvento;
    Leitor.rExtrai(3, QStringLiteral("detEvento"));
    d.descEvento = texto(Leitor, QStringLiteral("descEvento"));
    d.xCorrecao = texto(Leitor, QStringLiteral("xCorrecao"));
    d.setxCondUso(texto(Leitor, QStringLiteral("xCondUso")));
    d.nProt = texto(Leitor, QStringLiteral("nProt"));
    d.xJust = texto(Leitor, QStringLiteral("xJust"));
    d.cOrgaoAutor = inteiro(Leitor, QStringLiteral("cOrgaoAutor"));
    d.tpAutor = StrToTipoAutor(ok, texto(Leitor, QStringLiteral("tpAutor")));
    d.verAplic = texto(Leitor, QStringLiteral("verAplic"));
    d.dhEmi = dataHora(Leitor, QStringLiteral("dhEmi"));
    d.tpNF = StrToTipoNFe(ok, texto(Leitor, QStringLiteral("tpNF")));
    d.IE = texto(Leitor, QStringLiteral("IE"));
    // The three amounts are also read with dest selected; moving them above this line would change
    // the group they come from.
    Leitor.rExtrai(4, QStringLiteral("dest"));
    d.dest.UF = texto(Leitor, QStringLiteral("UF"));
    d.dest.CNPJCPF = Leitor.rCampoCNPJCPF();
    d.dest.idEstrangeiro = texto(Leitor, QStringLiteral("idEstrangeiro"));
    d.dest.IE = texto(Leitor, QStringLiteral("IE"));
    d.vNF = moeda(Leitor.rCampo(tcDe2, QStringLiteral("vNF")));
    d.vICMS = moeda(Leitor.rCampo(tcDe2, QStringLiteral("vICMS")));
    d.vST = moeda(Leitor.rCampo(tcDe2, QStringLiteral("vST")));

    // Back to level 2, because Signature stands beside infEvento inside evento.
    Leitor.rExtrai(2, QStringLiteral("Signature"));
    signature.URI = Leitor.rAtributo(QStringLiteral("URI"), QStringLiteral("Reference"));
    signature.DigestValue = texto(Leitor, QStringLiteral("DigestValue"));
    signature.SignatureValue = texto(Leitor, QStringLiteral("SignatureValue"));
    signature.X509Certificate = Leitor.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();
    return true;
}

// Expects the root of the answers to be the current group, as LerXml leaves it. The header is read
// first, since the loop narrows the group and each answer has a cStat and tpAmb of its own.
void TRetEventoNFe::lerRespostas()
{
    bool ok = false;
    versao = Leitor.rAtributo(QStringLiteral("versao"));
    idLote = inteiro(Leitor, QStringLiteral("idLote"));
    tpAmb = ambiente(Leitor);
    verAplic = texto(Leitor, QStringLiteral("verAplic"));
    cOrgao = inteiro(Leitor, QStringLiteral("cOrgao"));
    cStat = inteiro(Leitor, QStringLiteral("cStat"));
    xMotivo = texto(Leitor, QStringLiteral("xMotivo"));
    // i counts the infEvento groups from 1 until one comes back empty: with two answers, 1 and 2
    // each add an item and 3 ends the loop.
    for (int i = 1;; ++i) {
        const QString grupo = Leitor.rExtrai(2, QStringLiteral("infEvento"), QString(), i);
        if (grupo.isEmpty())
            break;
        TRetInfEvento &r = retEvento.New()->RetInfEvento;
        r.XML = grupo;
        r.Id = Leitor.rAtributo(QStringLiteral("Id"));
        r.tpAmb = ambiente(Leitor);
        r.verAplic = texto(Leitor, QStringLiteral("verAplic"));
        r.cOrgao = inteiro(Leitor, QStringLiteral("cOrgao"));
        r.cStat = inteiro(Leitor, QStringLiteral("cStat"));
        r.xMotivo = texto(Leitor, QStringLiteral("xMotivo"));
        r.chNFe = texto(Leitor, QStringLiteral("chNFe"));
        r.tpEvento = StrToTpEventoNFe(ok, texto(Leitor, QStringLiteral("tpEvento")));
        r.xEvento = texto(Leitor, QStringLiteral("xEvento"));
        r.nSeqEvento = inteiro(Leitor, QStringLiteral("nSeqEvento"));
        r.CNPJDest = texto(Leitor, QStringLiteral("CNPJDest"));
        if (r.CNPJDest.isEmpty())
            r.CNPJDest = texto(Leitor, QStringLiteral("CPFDest"));
        r.emailDest = texto(Leitor, QStringLiteral("emailDest"));
        r.cOrgaoAutor = inteiro(Leitor, QStringLiteral("cOrgaoAutor"));
        r.dhRegEvento = dataHora(Leitor, QStringLiteral("dhRegEvento"));
        r.nProt = texto(Leitor, QStringLiteral("nProt"));
        // Stays last in the item: selecting chNFePend narrows the current group, while the reads
        // above need infEvento.
        for (int k = 1; !Leitor.rExtrai(3, QStringLiteral("chNFePend"), QString(), k).isEmpty(); ++k)
            r.chNFePend.New()->ChavePend = texto(Leitor, QStringLiteral("chNFePend"));
    }
}

// resultado says whether something was found, ok whether the reading ran to its end. An evento
// alone gives true; if lerRespostas then raises, the result is false although the event's fields
// stay filled.
bool TRetEventoNFe::LerXml()
{
    bool resultado = false;
    const bool ok = semExcecao([this, &resultado] {
        resultado = lerEvento();
        // When retEnvEvento is found, && skips the second call, which would otherwise replace the
        // group that lerRespostas reads its header from.
        if (Leitor.rExtrai(1, QStringLiteral("retEnvEvento")).isEmpty() &&
            Leitor.rExtrai(1, QStringLiteral("retEvento")).isEmpty())
            return true;
        lerRespostas();
        resultado = true;
        return true;
    });
    return ok && resultado;
}
