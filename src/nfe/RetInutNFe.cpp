#include "nfe/RetInutNFe.h"
#include "nfe/MensagemNFe.h"

bool TRetInutNFe::LerXml()
{
    return nfemsg::semExcecao([this] {
        if (!Leitor.rExtrai(1, QStringLiteral("inutNFe")).isEmpty())
            Id = Leitor.rAtributo(QStringLiteral("Id"));
        if (Leitor.rExtrai(1, QStringLiteral("retInutNFe")).isEmpty() &&
            Leitor.rExtrai(1, QStringLiteral("infInut")).isEmpty())
            return false;
        bool ok = false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        ano = Leitor.rCampo(tcInt, QStringLiteral("ano")).toInt();
        CNPJ = Leitor.rCampo(tcStr, QStringLiteral("CNPJ")).toString();
        Modelo = Leitor.rCampo(tcInt, QStringLiteral("mod")).toInt();
        Serie = Leitor.rCampo(tcInt, QStringLiteral("serie")).toInt();
        nNFIni = Leitor.rCampo(tcInt, QStringLiteral("nNFIni")).toInt();
        nNFFin = Leitor.rCampo(tcInt, QStringLiteral("nNFFin")).toInt();
        dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
        nProt = Leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
        // the justification stands only in the request's infInut (a stored proof holds it)
        if (!Leitor.rExtrai(1, QStringLiteral("infInut")).isEmpty())
            xJust = Leitor.rCampo(tcStr, QStringLiteral("xJust")).toString();
        return true;
    });
}
