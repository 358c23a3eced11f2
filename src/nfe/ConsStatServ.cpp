/*
 * Writes the service-status request through Gerador, taking version, namespace and suffix from the
 * constructor and the environment and state code from public fields set before the call.
 */
#include "nfe/ConsStatServ.h"

TConsStatServ::TConsStatServ(const QString &versao, const QString &ns, const QString &sufixo, bool gerarcUF)
    : m_versao(versao), m_ns(ns), m_sufixo(sufixo), m_gerarcUF(gerarcUF)
{
}

bool TConsStatServ::GerarXML()
{
    // Alerts from an earlier call would otherwise make this one answer false.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    Gerador.wGrupo(QStringLiteral("consStatServ") + m_sufixo + QLatin1Char(' ') + m_ns + QStringLiteral(" versao=\"") +
                   m_versao + QLatin1Char('"'));
    Gerador.wCampo(tcStr, QStringLiteral("FP03"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb),
                   QStringLiteral("Identificação do Ambiente"));
    // With m_gerarcUF false the cUF field is neither written nor checked, so its value 0 raises no
    // alert.
    if (m_gerarcUF)
        Gerador.wCampo(tcInt, QStringLiteral("FP04"), QStringLiteral("cUF"), 2, 2, 1, cUF,
                       QStringLiteral("Código do UF (Unidade da Federação)"));
    Gerador.wCampo(tcStr, QStringLiteral("FP05"), QStringLiteral("xServ"), 6, 6, 1, QStringLiteral("STATUS"),
                   QStringLiteral("Descrição do serviço"));
    Gerador.wGrupo(QStringLiteral("/consStatServ") + m_sufixo);
    return Gerador.ListaDeAlertas.isEmpty();
}
