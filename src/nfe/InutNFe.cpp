/*
 * Builds the voiding request in one pass through Gerador: the identifier first, then the opening
 * tags, the checked fields, an optional signature and the closing tag. A failed check adds an
 * alert and writing goes on, so the XML is completed even when the result is false. The alert list
 * is thus both the error report and the source of the return value.
 */
#include "nfe/InutNFe.h"
#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/MensagemNFe.h"

bool TinutNFe::GerarXML()
{
    // Cleared so that a second call neither appends to the previous XML nor fails on its alerts.
    Gerador.ArquivoFormatoXML.clear();
    Gerador.ListaDeAlertas.clear();
    const QString cnpj = nfemsg::Digitos(CNPJ);
    // The year is cut to its last two digits, so 2024 and 24 both give "24". The parts after "ID"
    // are 2 + 2 + 14 + 2 + 3 + 9 + 9 = 41 digits, in this fixed order.
    IDInutilizacao = QStringLiteral("ID") + IntToStrZeros(cUF, 2) + IntToStrZeros(ano, 4).right(2) + cnpj +
                     IntToStrZeros(modelo, 2) + IntToStrZeros(serie, 3) + IntToStrZeros(nNFIni, 9) +
                     IntToStrZeros(nNFFin, 9);

    Gerador.wGrupo(QStringLiteral("inutNFe ") + nfemsg::AtributoNamespaceNFe() + QStringLiteral(" versao=\"") +
                   Versao + QLatin1Char('"'));
    Gerador.wGrupo(QStringLiteral("infInut Id=\"") + IDInutilizacao + QLatin1Char('"'));
    // Zero padding fills the numeric parts, so a short identifier comes from a CNPJ with too few
    // digits: an empty one leaves 29 characters.
    if (IDInutilizacao.size() < 43)
        Gerador.wAlerta(QStringLiteral("DP04"), QStringLiteral("ID"), QString(),
                        QStringLiteral("ID de inutilização inválido"));

    const QString descUF = QStringLiteral("Código do UF (Unidade da Federação)");
    Gerador.wCampo(tcStr, QStringLiteral("DP05"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(tpAmb),
                   QStringLiteral("Identificação do Ambiente"));
    Gerador.wCampo(tcStr, QStringLiteral("DP06"), QStringLiteral("xServ"), 10, 10, 1, QStringLiteral("INUTILIZAR"),
                   QStringLiteral("Descrição do serviço"));
    Gerador.wCampo(tcInt, QStringLiteral("DP07"), QStringLiteral("cUF"), 2, 2, 1, cUF, descUF);
    if (!ValidarCodigoUF(cUF))
        Gerador.wAlerta(QStringLiteral("DP07"), QStringLiteral("cUF"), descUF, QStringLiteral("Conteúdo inválido"));
    Gerador.wCampo(tcInt, QStringLiteral("DP08"), QStringLiteral("ano"), 2, 2, 1, ano > 2000 ? ano - 2000 : ano,
                   QStringLiteral("Ano"));
    Gerador.wCampo(tcStr, QStringLiteral("DP09"), QStringLiteral("CNPJ"), 14, 14, 1, cnpj, QStringLiteral("CNPJ(MF)"));
    if (!ValidarCNPJ(cnpj))
        Gerador.wAlerta(QStringLiteral("DP09"), QStringLiteral("CNPJ"), QStringLiteral("CNPJ(MF)"),
                        QStringLiteral("Conteúdo inválido"));
    Gerador.wCampo(tcInt, QStringLiteral("DP10"), QStringLiteral("mod"), 2, 2, 1, modelo, QStringLiteral("Modelo"));
    Gerador.wCampo(tcInt, QStringLiteral("DP11"), QStringLiteral("serie"), 1, 3, 1, serie,
                   QStringLiteral("Série do Documento Fiscal"));
    Gerador.wCampo(tcInt, QStringLiteral("DP12"), QStringLiteral("nNFIni"), 1, 9, 1, nNFIni,
                   QStringLiteral("Numero inicial"));
    Gerador.wCampo(tcInt, QStringLiteral("DP13"), QStringLiteral("nNFFin"), 1, 9, 1, nNFFin,
                   QStringLiteral("Numero final"));
    // Equal numbers pass, which voids a single number.
    if (nNFFin < nNFIni)
        Gerador.wAlerta(QStringLiteral("DP13"), QStringLiteral("nNFFin"), QStringLiteral("Numero final"),
                        QStringLiteral("O numero final não pode ser menor que o inicial"));
    // Filtered here with ";" for line breaks, so the field itself is written as it stands.
    const QString justificativa =
        PrepararTextoXML(Gerador.Opcoes.RetirarEspacos, xJust, Gerador.Opcoes.RetirarAcentos, QStringLiteral(";"));
    Gerador.wCampo(tcStr, QStringLiteral("CP14"), QStringLiteral("xJust"), 15, 255, 1, justificativa,
                   QStringLiteral("Justificativa"), false);
    Gerador.wGrupo(QStringLiteral("/infInut"));
    // The signature is written by its own generator and its text copied in, after infInut closes
    // and before inutNFe does, making it a sibling of the group it refers to.
    if (!signature.URI.isEmpty()) {
        signature.GerarXML();
        Gerador.wTexto(signature.Gerador.ArquivoFormatoXML);
    }
    Gerador.wGrupo(QStringLiteral("/inutNFe"));
    return Gerador.ListaDeAlertas.isEmpty();
}
