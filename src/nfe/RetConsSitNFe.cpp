/*
 * Reads the situation reply in stages: root and status, then the protocol, the cancellation and
 * the event documents, each found by a new level 1 extraction. The status code read first decides
 * whether protocol and cancellation are looked for; events are read whatever it says.
 */
#include "nfe/RetConsSitNFe.h"
#include "nfe/MensagemNFe.h"

using namespace nfemsg;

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
    return semExcecao([this] {
        if (Leitor.rExtrai(1, QStringLiteral("retConsSitNFe")).isEmpty())
            return false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        lerStatus(Leitor, *this);
        nRec = texto(Leitor, QStringLiteral("nRec"));
        dhRecbto = dataHora(Leitor, QStringLiteral("dhRecbto"));
        chNFe = texto(Leitor, QStringLiteral("chNFe"));

        if (comProtocolo(cStat)) {
            const QString prot = Leitor.rExtrai(1, QStringLiteral("protNFe"));
            if (!prot.isEmpty()) {
                XMLprotNFe = prot;
                Leitor.rExtrai(2, QStringLiteral("infProt"));
                lerProtocolo(Leitor, protNFe);
                protNFe.chNFe = texto(Leitor, QStringLiteral("chNFe"));
            }
        }

        // Zero marks the absence of a cancellation, so a reused object does not keep the status of
        // an earlier reply.
        retCancNFe.cStat = 0;
        // These three codes also pass comProtocolo, so one reply can fill both protNFe and
        // retCancNFe.
        if ((cStat == 101 || cStat == 151 || cStat == 155) && !Leitor.rExtrai(1, QStringLiteral("infCanc")).isEmpty()) {
            lerStatus(Leitor, retCancNFe);
            retCancNFe.chNFE = texto(Leitor, QStringLiteral("chNFe"));
            retCancNFe.dhRecbto = dataHora(Leitor, QStringLiteral("dhRecbto"));
            retCancNFe.nProt = texto(Leitor, QStringLiteral("nProt"));
        }

        procEventoNFe.Clear();
        for (int i = 1;; ++i) {
            const QString evento = Leitor.rExtrai(1, QStringLiteral("procEventoNFe"), QString(), i);
            if (evento.isEmpty())
                break;
            // Each event is parsed by its own reader over its own text. The result is not checked:
            // an event answering false keeps its place and its XML.
            TRetEventoNFe &r = procEventoNFe.New()->RetEventoNFe;
            r.Leitor.Arquivo = evento;
            r.XML = evento;
            r.LerXml();
        }
        return true;
    });
}
