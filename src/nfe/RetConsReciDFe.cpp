#include "nfe/RetConsReciDFe.h"
#include "nfe/MensagemNFe.h"

bool TRetConsReciDFe::LerXML()
{
    return nfemsg::semExcecao([this] {
        if (Leitor.rExtrai(1, QStringLiteral("retConsReci") + m_sufixo).isEmpty())
            return false;
        bool ok = false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        nRec = Leitor.rCampo(tcStr, QStringLiteral("nRec")).toString();
        cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        cMsg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
        xMsg = Leitor.rCampo(tcStr, QStringLiteral("xMsg")).toString();
        // protocols count only once the batch is processed
        if (cStat != 104)
            return true;
        for (int i = 1;; ++i) {
            const QString prot = Leitor.rExtrai(1, QStringLiteral("prot") + m_sufixo, QString(), i);
            if (prot.isEmpty())
                break;
            TProtDFeCollectionItem &p = *ProtDFe.New();
            p.XMLprotDFe = prot;
            Leitor.rExtrai(2, QStringLiteral("infProt"));
            p.Id = Leitor.rAtributo(QStringLiteral("Id"));
            p.tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
            p.verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
            p.chDFe = Leitor.rCampo(tcStr, QStringLiteral("ch") + m_sufixo).toString();
            p.dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
            p.nProt = Leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
            p.digVal = Leitor.rCampo(tcStr, QStringLiteral("digVal")).toString();
            p.cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
            p.xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
            p.cMsg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
            p.xMsg = Leitor.rCampo(tcStr, QStringLiteral("xMsg")).toString();
        }
        return true;
    });
}
