/*
 * Writes the batch-receipt query through Gerador: the start tag with namespace and version, the
 * environment, the receipt number, then the end tag.
 */
#include "nfe/ConsReciDFe.h"

TConsReciDFe::TConsReciDFe(const QString &versao, const QString &ns, const QString &sufixo)
    : m_versao(versao), m_ns(ns), m_sufixo(sufixo)
{
}

bool TConsReciDFe::GerarXML()
{
    // Output and alerts outlive a call; an alert left from an earlier one would turn this result
    // false.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(QStringLiteral("consReci") + m_sufixo + QLatin1Char(' ') + m_ns + QStringLiteral(" versao=\"") +
                   m_versao + QLatin1Char('"'));
    Gerador.wCampo(tcStr, QStringLiteral("BP03"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb),
                   QStringLiteral("Identificação do Ambiente"));
    Gerador.wCampo(tcEsp, QStringLiteral("BP04"), QStringLiteral("nRec"), 15, 15, 1, nRec,
                   QStringLiteral("Numero do recibo"));
    // The suffix must match the start tag's.
    Gerador.wGrupo(QStringLiteral("/consReci") + m_sufixo);
    return Gerador.ListaDeAlertas.isEmpty();
}
