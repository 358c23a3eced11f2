#include "nfe/RetEnvEventoNFe.h"
#include "fiscal_xml/ConversaoNFe.h"
#include "nfe/MensagemNFe.h"

namespace {
// A decimal read without locale kept as money; an unreadable value stays 0.
Currency moeda(const TFisVariant &v)
{
    return Currency::fromDouble(v.toDouble());
}
} // namespace

bool TRetEventoNFe::lerEvento()
{
    if (Leitor.rExtrai(1, QStringLiteral("evento")).isEmpty())
        return false;
    bool ok = false;
    TInfEvento &e = InfEvento;
    Leitor.rExtrai(2, QStringLiteral("infEvento"));
    e.id = Leitor.rAtributo(QStringLiteral("Id"));
    e.setcOrgao(Leitor.rCampo(tcInt, QStringLiteral("cOrgao")).toInt());
    e.tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
    e.CNPJ = Leitor.rCampoCNPJCPF();
    e.chNFe = Leitor.rCampo(tcStr, QStringLiteral("chNFe")).toString();
    e.dhEvento = Leitor.rCampo(tcDatHor, QStringLiteral("dhEvento")).toDateTime();
    e.tpEvento = StrToTpEventoNFe(ok, Leitor.rCampo(tcStr, QStringLiteral("tpEvento")).toString());
    e.nSeqEvento = Leitor.rCampo(tcInt, QStringLiteral("nSeqEvento")).toInt();
    // kept as the number's shortest text: "1.00" reads back as "1"
    e.versaoEvento = QString::number(Leitor.rCampo(tcDe2, QStringLiteral("verEvento")).toDouble(), 'g', 15);

    TDetEvento &d = e.detEvento;
    Leitor.rExtrai(3, QStringLiteral("detEvento"));
    d.descEvento = Leitor.rCampo(tcStr, QStringLiteral("descEvento")).toString();
    d.xCorrecao = Leitor.rCampo(tcStr, QStringLiteral("xCorrecao")).toString();
    d.setxCondUso(Leitor.rCampo(tcStr, QStringLiteral("xCondUso")).toString());
    d.nProt = Leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
    d.xJust = Leitor.rCampo(tcStr, QStringLiteral("xJust")).toString();
    d.cOrgaoAutor = Leitor.rCampo(tcInt, QStringLiteral("cOrgaoAutor")).toInt();
    d.tpAutor = StrToTipoAutor(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAutor")).toString());
    d.verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
    d.dhEmi = Leitor.rCampo(tcDatHor, QStringLiteral("dhEmi")).toDateTime();
    d.tpNF = StrToTipoNFe(ok, Leitor.rCampo(tcStr, QStringLiteral("tpNF")).toString());
    d.IE = Leitor.rCampo(tcStr, QStringLiteral("IE")).toString();
    Leitor.rExtrai(4, QStringLiteral("dest"));
    d.dest.UF = Leitor.rCampo(tcStr, QStringLiteral("UF")).toString();
    d.dest.CNPJCPF = Leitor.rCampoCNPJCPF();
    d.dest.idEstrangeiro = Leitor.rCampo(tcStr, QStringLiteral("idEstrangeiro")).toString();
    d.dest.IE = Leitor.rCampo(tcStr, QStringLiteral("IE")).toString();
    d.vNF = moeda(Leitor.rCampo(tcDe2, QStringLiteral("vNF")));
    d.vICMS = moeda(Leitor.rCampo(tcDe2, QStringLiteral("vICMS")));
    d.vST = moeda(Leitor.rCampo(tcDe2, QStringLiteral("vST")));

    Leitor.rExtrai(2, QStringLiteral("Signature"));
    signature.URI = Leitor.rAtributo(QStringLiteral("URI"), QStringLiteral("Reference"));
    signature.DigestValue = Leitor.rCampo(tcStr, QStringLiteral("DigestValue")).toString();
    signature.SignatureValue = Leitor.rCampo(tcStr, QStringLiteral("SignatureValue")).toString();
    signature.X509Certificate = Leitor.rCampo(tcStr, QStringLiteral("X509Certificate")).toString();
    return true;
}

void TRetEventoNFe::lerRespostas()
{
    bool ok = false;
    versao = Leitor.rAtributo(QStringLiteral("versao"));
    idLote = Leitor.rCampo(tcInt, QStringLiteral("idLote")).toInt();
    tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
    verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
    cOrgao = Leitor.rCampo(tcInt, QStringLiteral("cOrgao")).toInt();
    cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
    xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
    for (int i = 1;; ++i) {
        const QString grupo = Leitor.rExtrai(2, QStringLiteral("infEvento"), QString(), i);
        if (grupo.isEmpty())
            break;
        TRetInfEvento &r = retEvento.New()->RetInfEvento;
        r.XML = grupo;
        r.Id = Leitor.rAtributo(QStringLiteral("Id"));
        r.tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        r.verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        r.cOrgao = Leitor.rCampo(tcInt, QStringLiteral("cOrgao")).toInt();
        r.cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        r.xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        r.chNFe = Leitor.rCampo(tcStr, QStringLiteral("chNFe")).toString();
        r.tpEvento = StrToTpEventoNFe(ok, Leitor.rCampo(tcStr, QStringLiteral("tpEvento")).toString());
        r.xEvento = Leitor.rCampo(tcStr, QStringLiteral("xEvento")).toString();
        r.nSeqEvento = Leitor.rCampo(tcInt, QStringLiteral("nSeqEvento")).toInt();
        r.CNPJDest = Leitor.rCampo(tcStr, QStringLiteral("CNPJDest")).toString();
        if (r.CNPJDest.isEmpty())
            r.CNPJDest = Leitor.rCampo(tcStr, QStringLiteral("CPFDest")).toString();
        r.emailDest = Leitor.rCampo(tcStr, QStringLiteral("emailDest")).toString();
        r.cOrgaoAutor = Leitor.rCampo(tcInt, QStringLiteral("cOrgaoAutor")).toInt();
        r.dhRegEvento = Leitor.rCampo(tcDatHor, QStringLiteral("dhRegEvento")).toDateTime();
        r.nProt = Leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
        for (int k = 1; !Leitor.rExtrai(3, QStringLiteral("chNFePend"), QString(), k).isEmpty(); ++k)
            r.chNFePend.New()->ChavePend = Leitor.rCampo(tcStr, QStringLiteral("chNFePend")).toString();
    }
}

bool TRetEventoNFe::LerXml()
{
    bool resultado = false;
    const bool ok = nfemsg::semExcecao([this, &resultado] {
        resultado = lerEvento();
        if (Leitor.rExtrai(1, QStringLiteral("retEnvEvento")).isEmpty() &&
            Leitor.rExtrai(1, QStringLiteral("retEvento")).isEmpty())
            return true;
        lerRespostas();
        resultado = true;
        return true;
    });
    return ok && resultado;
}
