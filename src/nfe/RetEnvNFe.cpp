#include "nfe/RetEnvNFe.h"
#include "nfe/MensagemNFe.h"

using namespace nfemsg;

bool TretEnvNFe::LerXml()
{
    return semExcecao([this] {
        if (Leitor.rExtrai(1, QStringLiteral("retEnviNFe")).isEmpty())
            return false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        lerStatus(Leitor, *this);
        // 4.00 keeps dhRecbto beside infRec, older layouts inside it: the first one either way
        infRec.nRec = texto(Leitor, QStringLiteral("nRec"));
        infRec.dhRecbto = dataHora(Leitor, QStringLiteral("dhRecbto"));
        infRec.tMed = inteiro(Leitor, QStringLiteral("tMed"));
        return true;
    });
}
