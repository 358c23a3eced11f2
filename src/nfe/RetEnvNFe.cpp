#include "nfe/RetEnvNFe.h"
#include "nfe/MensagemNFe.h"

bool TretEnvNFe::LerXml()
{
    return nfemsg::semExcecao([this] {
        if (Leitor.rExtrai(1, QStringLiteral("retEnviNFe")).isEmpty())
            return false;
        bool ok = false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        // 4.00 keeps dhRecbto beside infRec, older layouts inside it: the first one either way
        infRec.nRec = Leitor.rCampo(tcStr, QStringLiteral("nRec")).toString();
        infRec.dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
        infRec.tMed = Leitor.rCampo(tcInt, QStringLiteral("tMed")).toInt();
        return true;
    });
}
