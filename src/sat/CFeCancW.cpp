/*
 * Writes a cancellation as XML into Gerador.ArquivoFormatoXML, in one pass and in the fixed order
 * ide, emit, dest, total, infAdic, signature. The flag completo decides along the way between the
 * full document and the request, which leaves out most fields but keeps their groups. Alerts about
 * the content are collected and do not stop the writing, so the text is there even when GerarXml
 * returns false.
 */
#include "sat/CFeCancW.h"
#include "sat/CFeCanc.h"
#include "sat/CFeComum.h"

#include "fiscal_xml/TextoXML.h"
#include "fiscal_xml/ValidacaoFiscal.h"

namespace fiscfecanc {

namespace {
QString S(const char *t) { return QString::fromUtf8(t); }
// Goes through Currency to get a fixed two decimals, so 0.07 is written as "0.07".
QString versaoTexto(double v) { return Currency::fromDouble(v).toString(2); }
} // namespace

TCFeCancW::TCFeCancW(TCFeCanc &AOwner) : CFeCanc(AOwner)
{
    Gerador.IgnorarTagNivel = QStringLiteral("|?xml version|CFe xmlns|infCFe versao|obsCont|obsFisco|");
    Gerador.Opcoes.QuebraLinha.clear();
}

bool TCFeCancW::GerarXml(bool ApenasTagsAplicacao)
{
    const bool completo = !ApenasTagsAplicacao;
    const TCFeCanc &c = CFeCanc;
    TGerador &g = Gerador;
    // Output, alerts and nesting start empty, so the same writer can run again without adding to
    // its last result; the options set by the caller stay.
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    g.Opcoes.NivelIdentacao = 0;
    g.TagNivel.clear();

    g.wTexto(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    if (g.Opcoes.IdentarXML)
        g.wTexto(QStringLiteral("\r\n"));
    // A name opens a group and the name with a slash closes it. Each opening below needs its
    // closing, innermost first, or the XML is malformed.
    g.wGrupo(QStringLiteral("CFeCanc"));
    QString tag = QStringLiteral("infCFe");
    if (completo)
        tag += QStringLiteral(" versao=\"") + versaoTexto(c.infCFe.versao) + QStringLiteral("\" Id=\"")
               + fiscfe::EscaparAtributo(c.infCFe.ID) + QLatin1Char('"');
    // Attribute values are joined into the tag by hand, so they are escaped here; a raw quote or
    // ampersand would break the tag. Both forms name the cancelled CF-e.
    tag += QStringLiteral(" chCanc=\"") + fiscfe::EscaparAtributo(c.infCFe.chCanc) + QLatin1Char('"');
    g.wGrupo(tag);
    if (completo) {
        g.wCampo(tcDatCFe, "A07", "dEmi", 10, 10, 0, TFisVariant(c.infCFe.dEmi()), S("Data de emissão do CF-e cancelado"));
        g.wCampo(tcHorCFe, "A08", "hEmi", 8, 8, 0, TFisVariant(c.infCFe.hEmi()), S("Hora de emissão do CF-e cancelado"));
    }

    const Tide &i = c.ide;
    g.wGrupo(QStringLiteral("ide"), QStringLiteral("B01"));
    if (completo) {
        g.wCampo(tcInt, "B02", "cUF", 2, 2, 1, i.cUF, S("Código da UF do emitente"));
        // An unknown state code is still written; the alert only makes the result false.
        if (!ValidarCodigoUF(i.cUF))
            g.wAlerta("B02", "cUF", S("Código da UF do emitente"), S("Conteúdo inválido"));
        // Passed as text to keep leading zeros: 42 is written as 000042.
        g.wCampo(tcStr, "B03", "cNF", 6, 6, 1, IntToStrZeros(i.cNF, 6), S("Código numérico"));
        g.wCampo(tcInt, "B04", "mod", 2, 2, 1, i.modelo, S("Modelo do documento fiscal"));
        g.wCampo(tcInt, "B05", "nserieSAT", 9, 9, 1, i.nserieSAT, S("Número de série do SAT"));
        g.wCampo(tcInt, "B06", "nCFe", 6, 6, 1, i.nCFe, S("Número do CF-e"));
        g.wCampo(tcDatCFe, "B07", "dEmi", 10, 10, 1, TFisVariant(i.dEmi()), S("Data de emissão"));
        g.wCampo(tcHorCFe, "B08", "hEmi", 8, 8, 0, TFisVariant(i.hEmi()), S("Hora de emissão"));
        g.wCampo(tcInt, "B09", "cDV", 1, 1, 1, i.cDV, S("Dígito verificador"));
    }
    // The request's ide holds just three fields: this CNPJ, signAC and numeroCaixa.
    g.wCampoCNPJCPF("B10", "B10", i.CNPJ);
    g.wCampo(tcStr, "B11", "signAC", 344, 344, 1, i.signAC, S("Assinatura do aplicativo comercial"));
    if (completo)
        g.wCampo(tcStr, "B12", "assinaturaQRCODE", 441, 441, 1, i.assinaturaQRCODE, S("Assinatura do QR code"));
    g.wCampo(tcInt, "B13", "numeroCaixa", 3, 3, 1, i.numeroCaixa, S("Número do caixa"));
    g.wGrupo(QStringLiteral("/ide"));

    g.wGrupo(QStringLiteral("emit"), QStringLiteral("C01"));
    // In a request the emit group stays empty.
    if (completo) {
        const TEmit &e = c.Emit;
        g.wCampoCNPJCPF("C02", "C02", e.CNPJ);
        g.wCampo(tcStr, "C03", "xNome", 1, 60, 1, e.xNome, S("Razão social do emitente"));
        g.wCampo(tcStr, "C04", "xFant", 1, 60, 0, e.xFant, S("Nome fantasia do emitente"));
        g.wGrupo(QStringLiteral("enderEmit"), QStringLiteral("C05"));
        g.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, e.EnderEmit.xLgr, S("Logradouro"));
        g.wCampo(tcStr, "C07", "nro", 1, 60, 1, AjustarNumeroEndereco(Opcoes.AjustarTagNro, e.EnderEmit.nro), S("Número"));
        g.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, e.EnderEmit.xCpl, S("Complemento"));
        g.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, e.EnderEmit.xBairro, S("Bairro"));
        g.wCampo(tcStr, "C10", "xMun", 2, 60, 1, e.EnderEmit.xMun, S("Município"));
        g.wCampo(tcInt, "C11", "CEP", 8, 8, 1, e.EnderEmit.CEP, S("CEP"));
        g.wGrupo(QStringLiteral("/enderEmit"));
        fiscfe::EscreverIE(g, e.IE);
        g.wCampo(tcStr, "C13", "IM", 1, 15, 0, e.IM, S("Inscrição Municipal do emitente"));
    }
    g.wGrupo(QStringLiteral("/emit"));

    // The group is opened in both forms. The small margin in the version test absorbs rounding in
    // the double: a request at 0.06 writes the customer and one at 0.07 does not. A version of 0,
    // as after Clear, counts as older and writes it.
    g.wGrupo(QStringLiteral("dest"), QStringLiteral("E01"));
    // from layout 0.07 on the request names no customer
    if (completo || c.infCFe.versao < 0.07 - 1e-9)
        g.wCampoCNPJCPF("E02", "E03", c.Dest.CNPJCPF, false);
    g.wGrupo(QStringLiteral("/dest"));

    g.wGrupo(QStringLiteral("total"), QStringLiteral("W01"));
    if (completo)
        g.wCampo(tcDe2, "W11", "vCFe", 1, 15, 1, c.Total.vCFe, S("Valor Total do CF-e"));
    g.wGrupo(QStringLiteral("/total"));

    // Tested before the form is, so a request with remarks gets an infAdic group with nothing in
    // it.
    if (!c.InfAdic.obsFisco.isEmpty()) {
        g.wGrupo(QStringLiteral("infAdic"), QStringLiteral("Z01"));
        if (completo) {
            // The helper shared with the CF-e takes its own remark type, so the remarks of this
            // namespace's class are copied over in order.
            QList<fiscfe::TObservacao> obs;
            for (const TobsFiscoCollectionItem &o : c.InfAdic.obsFisco)
                obs.append({o.xCampo, o.xTexto});
            // Picks the code passed on for the remarks: ZA02 from 0.08 on, Z04 below, with the
            // same margin as for the customer.
            const bool v008 = c.infCFe.versao >= 0.08 - 1e-9;
            fiscfe::EscreverObservacoes(g, obs, QStringLiteral("Z03"), v008 ? QStringLiteral("ZA02") : QStringLiteral("Z04"),
                                        QStringLiteral("Z05"));
        }
        g.wGrupo(QStringLiteral("/infAdic"));
    }

    g.wGrupo(QStringLiteral("/infCFe"));
    // Comes after infCFe is closed and before CFeCanc is, which makes the signature a sibling of
    // infCFe; the reader therefore looks for it in the whole text.
    if (fiscfe::DeveAssinar(Opcoes.GerarTagAssinatura, CFeCanc.signature))
        fiscfe::EscreverAssinatura(g, CFeCanc.signature, c.infCFe.ID, g.Opcoes.IdentarXML);
    g.wGrupo(QStringLiteral("/CFeCanc"));
    return g.ListaDeAlertas.isEmpty();
}

} // namespace fiscfecanc
