#include "nfe/RetConsStatServ.h"
#include "nfe/MensagemNFe.h"

bool TRetConsStatServ::LerXml()
{
    return nfemsg::semExcecao([this] {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, QStringLiteral("retConsStatServ") + m_sufixo).isEmpty())
            return false;
        bool ok = false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
        tMed = Leitor.rCampo(tcInt, QStringLiteral("tMed")).toInt();
        dhRetorno = Leitor.rCampo(tcDatHor, QStringLiteral("dhRetorno")).toDateTime();
        xObs = Leitor.rCampo(tcStr, QStringLiteral("xObs")).toString();
        return true;
    });
}
