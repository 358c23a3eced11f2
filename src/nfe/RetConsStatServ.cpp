/*
 * Reads the service-status reply field by field inside semExcecao, starting with the whole text as
 * the current group; without the root element it answers false before any field is set.
 */
#include "nfe/RetConsStatServ.h"
#include "nfe/MensagemNFe.h"

using namespace nfemsg;

bool TRetConsStatServ::LerXml()
{
    return semExcecao([this] {
        Leitor.Grupo = Leitor.Arquivo;
        if (Leitor.rExtrai(1, QStringLiteral("retConsStatServ") + m_sufixo).isEmpty())
            return false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        lerStatus(Leitor, *this);
        dhRecbto = dataHora(Leitor, QStringLiteral("dhRecbto"));
        tMed = inteiro(Leitor, QStringLiteral("tMed"));
        dhRetorno = dataHora(Leitor, QStringLiteral("dhRetorno"));
        xObs = texto(Leitor, QStringLiteral("xObs"));
        return true;
    });
}
