/*
 * Writes the query for one note's situation through Gerador, with the environment, a fixed service
 * word and the access key between the start and end tags.
 */
#include "nfe/ConsSitNFe.h"
#include "nfe/MensagemNFe.h"

bool TConsSitNFe::GerarXML()
{
    // Both are emptied so that the object can be reused: the result below depends on this call's
    // alerts alone.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(QStringLiteral("consSitNFe ") + nfemsg::AtributoNamespaceNFe() + QStringLiteral(" versao=\"") +
                   Versao + QLatin1Char('"'));
    Gerador.wCampo(tcStr, QStringLiteral("EP03"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb),
                   QStringLiteral("Identificação do Ambiente"));
    Gerador.wCampo(tcStr, QStringLiteral("EP04"), QStringLiteral("xServ"), 9, 9, 1, QStringLiteral("CONSULTAR"),
                   QStringLiteral("Descrição do serviço"));
    Gerador.wCampo(tcEsp, QStringLiteral("EP05"), QStringLiteral("chNFe"), 44, 44, 1, chNFe,
                   QStringLiteral("Chave da NFe"));
    Gerador.wGrupo(QStringLiteral("/consSitNFe"));
    return Gerador.ListaDeAlertas.isEmpty();
}
