/*
 * Writes the distDFeInt request through Gerador and hands the result back in the writer's own text
 * and alert list. The caller fills the public fields first, then calls GerarXML, which picks one
 * of three searches from whichever fields are filled. A failed check adds an alert but does not
 * stop the writing, so the XML is complete either way.
 */
#include "nfe/DistDFeInt.h"
#include "core/Clock.h"
#include "fiscal_xml/ChaveAcesso.h"

namespace {
// An NSU as the layout writes it: 15 digits, zero-padded, the rightmost 15 kept; not a number counts as 0.
QString nsu15(const QString &texto)
{
    // "1234" gives "000000000001234"; an empty text or "12a" gives fifteen zeros; a 17-digit text
    // loses its two leftmost digits.
    const QString t = texto.trimmed();
    bool numero = !t.isEmpty();
    for (QChar c : t)
        numero = numero && c.isDigit();
    const QString digitos = numero ? t : QStringLiteral("0");
    return digitos.rightJustified(15, QLatin1Char('0')).right(15);
}
} // namespace

TDistDFeInt::TDistDFeInt(const QString &versao, const QString &ns, const QString &tagGrupoMsg,
                         const QString &tagconsChDFe, const QString &tagchDFe, bool gerarcUFAutor)
    : m_versao(versao), m_ns(ns), m_tagGrupoMsg(tagGrupoMsg), m_tagconsChDFe(tagconsChDFe), m_tagchDFe(tagchDFe),
      m_gerarcUFAutor(gerarcUFAutor)
{
}

bool TDistDFeInt::GerarXML()
{
    TGerador &g = Gerador;
    // Output and alerts are emptied first, so a second call on the same object does not append to
    // the first request.
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    if (!m_tagGrupoMsg.isEmpty())
        g.wGrupo(m_tagGrupoMsg);
    g.wGrupo(QStringLiteral("distDFeInt ") + m_ns + QStringLiteral(" versao=\"") + m_versao + QLatin1Char('"'));
    g.wCampo(tcStr, QStringLiteral("A03"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb),
             QStringLiteral("Identificação do Ambiente"));
    if (m_gerarcUFAutor)
        g.wCampo(tcInt, QStringLiteral("A04"), QStringLiteral("cUFAutor"), 2, 2, 0, cUFAutor,
                 QStringLiteral("Código da UF do Autor"));
    g.wCampoCNPJCPF(QStringLiteral("A05"), QStringLiteral("A06"), CNPJCPF);
    // The order decides when several fields are filled: NSU wins over Chave, and Chave over
    // ultNSU. With both empty, distNSU is written even when ultNSU is empty too, as fifteen zeros.
    if (!NSU.isEmpty()) {
        g.wGrupo(QStringLiteral("consNSU"));
        g.wCampo(tcStr, QStringLiteral("A10"), QStringLiteral("NSU"), 15, 15, 1, nsu15(NSU), QStringLiteral("NSU"));
        g.wGrupo(QStringLiteral("/consNSU"));
    } else if (!Chave.isEmpty()) {
        g.wGrupo(m_tagconsChDFe);
        g.wCampo(tcStr, QStringLiteral("A12"), m_tagchDFe, 44, 44, 1, Chave, QStringLiteral("Chave do DFe"));
        // The key is already in the XML at this point; the alert only turns the answer into false.
        if (!ValidarChaveAcesso(Chave))
            g.wAlerta(QStringLiteral("A12"), m_tagchDFe, QStringLiteral("Chave do DFe"),
                      QStringLiteral("Chave do DFe inválida"));
        g.wGrupo(QLatin1Char('/') + m_tagconsChDFe);
    } else {
        g.wGrupo(QStringLiteral("distNSU"));
        g.wCampo(tcStr, QStringLiteral("A08"), QStringLiteral("ultNSU"), 15, 15, 1, nsu15(ultNSU),
                 QStringLiteral("Último NSU recebido"));
        g.wGrupo(QStringLiteral("/distNSU"));
    }
    g.wGrupo(QStringLiteral("/distDFeInt"));
    if (!m_tagGrupoMsg.isEmpty())
        g.wGrupo(QLatin1Char('/') + m_tagGrupoMsg);
    return g.ListaDeAlertas.isEmpty();
}

QString TDistDFeInt::ObterNomeArquivo()
{
    return Clock::now().toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral("-con-dist-dfe.xml");
}
