#include "nfe/RetConsSitNFe.h"
#include "nfe/MensagemNFe.h"

namespace {
// Codes whose reply carries the note's protocol.
bool comProtocolo(int cStat)
{
    switch (cStat) {
    case 100: case 101: case 104: case 110: case 150: case 151: case 155: case 301: case 302: case 303:
        return true;
    default:
        return false;
    }
}
} // namespace

bool TRetConsSitNFe::LerXml()
{
    return nfemsg::semExcecao([this] {
        if (Leitor.rExtrai(1, QStringLiteral("retConsSitNFe")).isEmpty())
            return false;
        bool ok = false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
        verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
        nRec = Leitor.rCampo(tcStr, QStringLiteral("nRec")).toString();
        cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
        xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
        cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
        dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
        chNFe = Leitor.rCampo(tcStr, QStringLiteral("chNFe")).toString();

        if (comProtocolo(cStat)) {
            const QString prot = Leitor.rExtrai(1, QStringLiteral("protNFe"));
            if (!prot.isEmpty()) {
                XMLprotNFe = prot;
                Leitor.rExtrai(2, QStringLiteral("infProt"));
                protNFe.tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
                protNFe.verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
                protNFe.chNFe = Leitor.rCampo(tcStr, QStringLiteral("chNFe")).toString();
                protNFe.dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
                protNFe.nProt = Leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
                protNFe.digVal = Leitor.rCampo(tcStr, QStringLiteral("digVal")).toString();
                protNFe.cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
                protNFe.xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
                protNFe.cMsg = Leitor.rCampo(tcInt, QStringLiteral("cMsg")).toInt();
                protNFe.xMsg = Leitor.rCampo(tcStr, QStringLiteral("xMsg")).toString();
            }
        }

        retCancNFe.cStat = 0;
        if (cStat == 101 || cStat == 151 || cStat == 155) {
            if (!Leitor.rExtrai(1, QStringLiteral("infCanc")).isEmpty()) {
                retCancNFe.tpAmb = StrToTipoAmbiente(ok, Leitor.rCampo(tcStr, QStringLiteral("tpAmb")).toString());
                retCancNFe.verAplic = Leitor.rCampo(tcStr, QStringLiteral("verAplic")).toString();
                retCancNFe.cStat = Leitor.rCampo(tcInt, QStringLiteral("cStat")).toInt();
                retCancNFe.xMotivo = Leitor.rCampo(tcStr, QStringLiteral("xMotivo")).toString();
                retCancNFe.cUF = Leitor.rCampo(tcInt, QStringLiteral("cUF")).toInt();
                retCancNFe.chNFE = Leitor.rCampo(tcStr, QStringLiteral("chNFe")).toString();
                retCancNFe.dhRecbto = Leitor.rCampo(tcDatHor, QStringLiteral("dhRecbto")).toDateTime();
                retCancNFe.nProt = Leitor.rCampo(tcStr, QStringLiteral("nProt")).toString();
            }
        }

        procEventoNFe.Clear();
        for (int i = 1;; ++i) {
            const QString evento = Leitor.rExtrai(1, QStringLiteral("procEventoNFe"), QString(), i);
            if (evento.isEmpty())
                break;
            TRetEventoNFe &r = procEventoNFe.New()->RetEventoNFe;
            r.Leitor.Arquivo = evento;
            r.XML = evento;
            r.LerXml();
        }
        return true;
    });
}
