/*
 * Reads a voiding reply in one pass, selecting the request, the reply and the request's infInut in
 * turn, because each holds values the others may lack.
 */
#include "nfe/RetInutNFe.h"
#include "nfe/MensagemNFe.h"

using namespace nfemsg;

bool TRetInutNFe::LerXml()
{
    return semExcecao([this] {
        // Optional: a reply without its request just leaves Id as it was.
        if (!Leitor.rExtrai(1, QStringLiteral("inutNFe")).isEmpty())
            Id = Leitor.rAtributo(QStringLiteral("Id"));
        // infInut is tried only when retInutNFe is absent, so in a stored proof the status and
        // protocol come from the reply and not from the request.
        if (Leitor.rExtrai(1, QStringLiteral("retInutNFe")).isEmpty() &&
            Leitor.rExtrai(1, QStringLiteral("infInut")).isEmpty())
            return false;
        versao = Leitor.rAtributo(QStringLiteral("versao"));
        lerStatus(Leitor, *this);
        ano = inteiro(Leitor, QStringLiteral("ano"));
        CNPJ = texto(Leitor, QStringLiteral("CNPJ"));
        Modelo = inteiro(Leitor, QStringLiteral("mod"));
        Serie = inteiro(Leitor, QStringLiteral("serie"));
        nNFIni = inteiro(Leitor, QStringLiteral("nNFIni"));
        nNFFin = inteiro(Leitor, QStringLiteral("nNFFin"));
        dhRecbto = dataHora(Leitor, QStringLiteral("dhRecbto"));
        nProt = texto(Leitor, QStringLiteral("nProt"));
        // the justification stands only in the request's infInut (a stored proof holds it)
        if (!Leitor.rExtrai(1, QStringLiteral("infInut")).isEmpty())
            xJust = texto(Leitor, QStringLiteral("xJust"));
        return true;
    });
}
