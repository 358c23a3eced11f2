// The party groups of the NF-e: emit, avulsa, dest, retirada, entrega and autXML.
#include "fiscal_xml/NFeWriter.h"
#include "fiscal_xml/NFeWriterHelpers.h"

namespace fis {

namespace {
// Turns the issuer, recipient and pickup or delivery data held in NFe into XML groups, passing
// values on with their layout id, tag, length limits and description. A group opens with its name
// and closes with the same name after a slash; the order of the calls in between is the element
// order, which the NF-e schema fixes. Where municipality and UF are normalised, AjustarMunicipioUF
// does it on local copies before the group is written. An invalid UF, municipality or country code
// raises an alert and writing goes on. GerarDest is the one method here that also changes NFe.
const QString kHomologacaoDest = QStringLiteral("NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL");
const QString kConteudoInvalido = QStringLiteral("Conteúdo inválido");

// True for the upper-case word ISENTO, outer blanks ignored. Callers then write the text as it
// stands, since reducing it to digits would leave nothing of it.
bool ehIsento(const QString &ie) { return ie.trimmed() == QLatin1String("ISENTO"); }
}

// Changes its three arguments in place, so callers hand in copies. A foreign country overwrites
// them first; then, if the option is on, a missing municipality code or name is looked up from the
// other. With cPais 1058, cMun 0, xMun "Campinas" and UF "SP" the code is looked up; with cMun
// 3509502 and an empty xMun the name is. When both are filled, neither changes.
void TNFeW::AjustarMunicipioUF(int &cMun, QString &xMun, QString &UF, int cPais) const
{
    // Runs before the option check, so a foreign address gets these fixed values even with
    // normalisation off. Any country other than 1058 counts as foreign here, 0 included.
    if (cPais != 1058) {
        cMun = 9999999;
        xMun = QStringLiteral("EXTERIOR");
        UF = QStringLiteral("EX");
    }
    if (!m_opcoes.NormatizarMunicipios)
        return;
    // The tests on EXTERIOR and 9999999 matter when the caller's data already holds one of them
    // under country 1058: cMun 0 with EXTERIOR, or 9999999 without a name, stays as it is.
    if (cMun == 0 && xMun != QLatin1String("EXTERIOR"))
        cMun = ObterCodigoMunicipio(xMun, UF, m_opcoes.PathArquivoMunicipios);
    else if (xMun.isEmpty() && cMun != 0 && cMun != 9999999)
        xMun = ObterNomeMunicipio(cMun, m_opcoes.PathArquivoMunicipios);
}

void TNFeW::GerarEmit()
{
    const TEmit &e = NFe->Emit;
    grupo(QStringLiteral("emit"), QStringLiteral("C01"));
    m_gerador->wCampoCNPJCPF(QStringLiteral("C02"), QStringLiteral("C02a"), e.CNPJCPF, true, true);
    campo(tcStr, QStringLiteral("C03"), QStringLiteral("xNome"), 2, 60, 1, e.xNome, QStringLiteral("Razão Social ou Nome"));
    campo(tcStr, QStringLiteral("C04"), QStringLiteral("xFant"), 1, 60, 0, e.xFant, QStringLiteral("Nome de Fantasia"));
    GerarEnderEmit();
    // ISENTO must bypass SomenteDigitos, which keeps digits; any other registration loses its
    // punctuation here.
    campo(tcStr, QStringLiteral("C17"), QStringLiteral("IE"), 0, 14, 1, ehIsento(e.IE) ? e.IE : SomenteDigitos(e.IE),
          QStringLiteral("Inscrição Estadual"));
    campo(tcStr, QStringLiteral("C18"), QStringLiteral("IEST"), 2, 14, 0, e.IEST,
          QStringLiteral("Inscrição Estadual do Substituto tributário"));
    campo(tcStr, QStringLiteral("C19"), QStringLiteral("IM"), 1, 15, 0, e.IM, QStringLiteral("Inscrição Municipal"));
    // CNAE depends on the municipal registration: with IM empty, a filled CNAE is left out of the
    // XML without an alert.
    if (!e.IM.isEmpty())
        campo(tcStr, QStringLiteral("C20"), QStringLiteral("CNAE"), 7, 7, 0, e.CNAE,
              QStringLiteral("Classificação Nacional de Atividades Econômicas"));
    campo(tcStr, QStringLiteral("C21"), QStringLiteral("CRT"), 1, 1, 1, CRTToStr(e.CRT),
          QStringLiteral("Código de Regime Tributário"));
    grupo(QStringLiteral("/emit"));
}

// Treats the issuer as Brazilian whatever EnderEmit.cPais says: 1058 goes both to the adjustment,
// which therefore never takes its foreign branch, and to the cPais field.
void TNFeW::GerarEnderEmit()
{
    const TenderEmit &a = NFe->Emit.EnderEmit;
    int cMun = a.cMun;
    QString xMun = a.xMun, UF = a.UF;
    AjustarMunicipioUF(cMun, xMun, UF, 1058);
    grupo(QStringLiteral("enderEmit"), QStringLiteral("C05"));
    campo(tcStr, QStringLiteral("C06"), QStringLiteral("xLgr"), 2, 60, 1, a.xLgr, QStringLiteral("Logradouro"));
    campo(tcStr, QStringLiteral("C07"), QStringLiteral("nro"), 1, 60, 1, a.nro, QStringLiteral("Número"));
    campo(tcStr, QStringLiteral("C08"), QStringLiteral("xCpl"), 1, 60, 0, a.xCpl, QStringLiteral("Complemento (Endereço)"));
    campo(tcStr, QStringLiteral("C09"), QStringLiteral("xBairro"), 2, 60, 1, a.xBairro, QStringLiteral("Bairro"));
    campo(tcInt, QStringLiteral("C10"), QStringLiteral("cMun"), 1, 7, 1, cMun, QStringLiteral("Código do Município"));
    // Checks the adjusted code, not the stored one, so a code found by the lookup passes or fails
    // on its own merit. The field has been written by then; the alert only reports.
    if (!ValidarCodigoMunicipio(cMun))
        alerta(QStringLiteral("C10"), QStringLiteral("cMun"), QStringLiteral("Código do Município"), kConteudoInvalido);
    campo(tcStr, QStringLiteral("C11"), QStringLiteral("xMun"), 2, 60, 1, xMun, QStringLiteral("Nome do Município"));
    campo(tcStr, QStringLiteral("C12"), QStringLiteral("UF"), 2, 2, 1, UF, QStringLiteral("Sigla da UF"));
    if (!ValidarSiglaUF(UF))
        alerta(QStringLiteral("C12"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    campo(tcInt, QStringLiteral("C13"), QStringLiteral("CEP"), 8, 8, 1, a.CEP, QStringLiteral("CEP"));
    campo(tcInt, QStringLiteral("C14"), QStringLiteral("cPais"), 4, 4, 0, 1058, QStringLiteral("Código do País"));
    campo(tcStr, QStringLiteral("C15"), QStringLiteral("xPais"), 1, 60, 0, a.xPais, QStringLiteral("Nome do País"));
    campo(tcStr, QStringLiteral("C16"), QStringLiteral("fone"), 6, 14, 0, SomenteDigitos(a.fone), QStringLiteral("Telefone"));
    grupo(QStringLiteral("/enderEmit"));
}

void TNFeW::GerarAvulsa()
{
    const TAvulsa &a = NFe->Avulsa;
    grupo(QStringLiteral("avulsa"), QStringLiteral("D01"));
    campo(tcStr, QStringLiteral("D02"), QStringLiteral("CNPJ"), 14, 14, 1, a.CNPJ, QStringLiteral("CNPJ(MF)"));
    campo(tcStr, QStringLiteral("D03"), QStringLiteral("xOrgao"), 1, 60, 1, a.xOrgao, QStringLiteral("Orgão emitente"));
    campo(tcStr, QStringLiteral("D04"), QStringLiteral("matr"), 1, 60, 1, a.matr, QStringLiteral("Matrícula do agente"));
    campo(tcStr, QStringLiteral("D05"), QStringLiteral("xAgente"), 1, 60, 1, a.xAgente, QStringLiteral("Nome do agente"));
    campo(tcStr, QStringLiteral("D06"), QStringLiteral("fone"), 6, 14, 0, SomenteDigitos(a.fone), QStringLiteral("Telefone"));
    campo(tcStr, QStringLiteral("D07"), QStringLiteral("UF"), 2, 2, 1, a.UF, QStringLiteral("Sigla da UF"));
    if (!ValidarSiglaUF(a.UF))
        alerta(QStringLiteral("D07"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    campo(tcStr, QStringLiteral("D08"), QStringLiteral("nDAR"), 1, 60, 0, a.nDAR,
          QStringLiteral("Número do Documento Arrecadação de Receita"));
    campo(tcDat, QStringLiteral("D09"), QStringLiteral("dEmi"), 10, 10, 0, a.dEmi, QStringLiteral("Data de emissão"));
    campo(tcDe2, QStringLiteral("D10"), QStringLiteral("vDAR"), 1, 15, 0, a.vDAR,
          QStringLiteral("Valor total constante no Documento de arrecadação de Receita"));
    campo(tcStr, QStringLiteral("D11"), QStringLiteral("repEmi"), 1, 60, 1, a.repEmi,
          QStringLiteral("Repartição Fiscal emitente"));
    campo(tcDat, QStringLiteral("D12"), QStringLiteral("dPag"), 10, 10, 0, a.dPag,
          QStringLiteral("Data de pagamento do Documento de Arrecadação"));
    grupo(QStringLiteral("/avulsa"));
}

// Writes the recipient by rules that depend on the document model and on the layout version. Model
// 55 requires identification, name and address; other models pass them as optional. The version
// decides between idEstrangeiro and CNPJ/CPF, and whether indIEDest exists.
void TNFeW::GerarDest()
{
    TNFe &n = *NFe;
    TDest &d = n.Dest;
    // The version is a double, so the comparisons below allow 1e-9 for values such as 3.10 that
    // have no exact binary form.
    const double v = n.infNFe.Versao();
    const bool m55 = n.Ide.modelo == 55;
    const int occ = m55 ? 1 : 0;
    grupo(QStringLiteral("dest"), QStringLiteral("E01"));
    // From 3.00 either a foreign document number or a known foreign country selects idEstrangeiro.
    // Country 249 with no number still does so, and the empty text is then passed with minimum
    // length 0. A cPais of 0 means not informed here and does not make the recipient foreign.
    const bool estrangeiro = v >= 3.0 - 1e-9
                             && (!d.idEstrangeiro.isEmpty()
                                 || (d.EnderDest.cPais != 0 && d.EnderDest.cPais != 1058));
    if (estrangeiro)
        campo(tcStr, QStringLiteral("E03a"), QStringLiteral("idEstrangeiro"), 0, 20, 1, d.idEstrangeiro,
              QStringLiteral("Documento de Identificação do Estrangeiro"));
    else
        m_gerador->wCampoCNPJCPF(QStringLiteral("E02"), QStringLiteral("E03"), d.CNPJCPF, m55, true);
    // In the homologation environment the fixed sentence replaces the recipient's name, whatever
    // xNome holds.
    campo(tcStr, QStringLiteral("E04"), QStringLiteral("xNome"), 2, 60, occ,
          n.Ide.tpAmb == taHomologacao ? kHomologacaoDest : d.xNome, QStringLiteral("Razão Social ou Nome"));
    QString UF;
    // Outside model 55 the street decides: without xLgr the whole address group is dropped, even
    // if other address fields are filled.
    if (m55 || !d.EnderDest.xLgr.isEmpty())
        GerarEnderDest(UF);
    // Layouts before 3.10 have no indIEDest element. The value is then set in NFe itself to
    // inContribuinte, so that the IE test below cannot be blocked by an indicator that was never
    // written.
    if (v >= 3.10 - 1e-9)
        campo(tcStr, QStringLiteral("E16a"), QStringLiteral("indIEDest"), 1, 1, 1, indIEDestToStr(d.indIEDest),
              QStringLiteral("Indicador da IE do Destinatário"));
    else
        d.indIEDest = inContribuinte;
    // An exempt recipient gets no IE element. Otherwise an empty IE is written only below 3.00:
    // version 2.00 passes an empty text, while 3.10 leaves the element out.
    if (d.indIEDest != inIsento && (!d.IE.isEmpty() || v < 3.0 - 1e-9)) {
        // Reached with an empty IE only below 3.00. The last branch leaves out an IE made of
        // blanks for model 65, while model 55 still passes its digits.
        if (d.IE.isEmpty())
            campo(tcStr, QStringLiteral("E17"), QStringLiteral("IE"), 0, 14, 1, QString(), QStringLiteral("Inscrição Estadual"));
        else if (ehIsento(d.IE))
            campo(tcStr, QStringLiteral("E17"), QStringLiteral("IE"), 0, 14, 1, d.IE, QStringLiteral("Inscrição Estadual"));
        else if (!(n.Ide.modelo == 65 && d.IE.trimmed().isEmpty()))
            campo(tcStr, QStringLiteral("E17"), QStringLiteral("IE"), 0, 14, 1, SomenteDigitos(d.IE),
                  QStringLiteral("Inscrição Estadual"));
    }
    campo(tcStr, QStringLiteral("E18"), QStringLiteral("ISUF"), 8, 9, 0, d.ISUF, QStringLiteral("Inscrição na SUFRAMA"));
    campo(tcStr, QStringLiteral("E18a"), QStringLiteral("IM"), 1, 15, 0, d.IM, QStringLiteral("Inscrição Municipal"));
    campo(tcStr, QStringLiteral("E19"), QStringLiteral("email"), 1, 60, 0, d.Email, QStringLiteral("Endereço de Email"));
    grupo(QStringLiteral("/dest"));
}

// UF is an output: it starts from the stored value and returns to the caller as adjusted, "EX" for
// a foreign country. cPais itself is written as stored.
void TNFeW::GerarEnderDest(QString &UF)
{
    const TenderDest &a = NFe->Dest.EnderDest;
    int cMun = a.cMun;
    QString xMun = a.xMun;
    UF = a.UF;
    AjustarMunicipioUF(cMun, xMun, UF, a.cPais);
    grupo(QStringLiteral("enderDest"), QStringLiteral("E05"));
    campo(tcStr, QStringLiteral("E06"), QStringLiteral("xLgr"), 2, 60, 1, a.xLgr, QStringLiteral("Logradouro"));
    campo(tcStr, QStringLiteral("E07"), QStringLiteral("nro"), 1, 60, 1, a.nro, QStringLiteral("Número"));
    campo(tcStr, QStringLiteral("E08"), QStringLiteral("xCpl"), 1, 60, 0, a.xCpl, QStringLiteral("Complemento (Endereço)"));
    campo(tcStr, QStringLiteral("E09"), QStringLiteral("xBairro"), 1, 60, 1, a.xBairro, QStringLiteral("Bairro"));
    campo(tcInt, QStringLiteral("E10"), QStringLiteral("cMun"), 1, 7, 1, cMun, QStringLiteral("Código do Município"));
    if (!ValidarCodigoMunicipio(cMun))
        alerta(QStringLiteral("E10"), QStringLiteral("cMun"), QStringLiteral("Código do Município"), kConteudoInvalido);
    campo(tcStr, QStringLiteral("E11"), QStringLiteral("xMun"), 2, 60, 1, xMun, QStringLiteral("Nome do Município"));
    campo(tcStr, QStringLiteral("E12"), QStringLiteral("UF"), 2, 2, 1, UF, QStringLiteral("Sigla da UF"));
    if (!ValidarSiglaUF(UF))
        alerta(QStringLiteral("E12"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    campo(tcInt, QStringLiteral("E13"), QStringLiteral("CEP"), 8, 8, 0, a.CEP, QStringLiteral("CEP"));
    campo(tcInt, QStringLiteral("E14"), QStringLiteral("cPais"), 2, 4, 0, a.cPais, QStringLiteral("Código do País"));
    // A country of 0 is taken as not informed and is not checked; for a positive one, any result
    // other than 1 raises the alert.
    if (a.cPais > 0 && ValidarCodigoPais(a.cPais) != 1)
        alerta(QStringLiteral("E14"), QStringLiteral("cPais"), QStringLiteral("Código do País"), kConteudoInvalido);
    campo(tcStr, QStringLiteral("E15"), QStringLiteral("xPais"), 2, 60, 0, a.xPais, QStringLiteral("Nome do País"));
    campo(tcStr, QStringLiteral("E16"), QStringLiteral("fone"), 6, 14, 0, SomenteDigitos(a.fone), QStringLiteral("Telefone"));
    grupo(QStringLiteral("/enderDest"));
}

// Shared body of the retirada and entrega groups. The municipality and UF come as separate
// arguments, not from l, so that the caller can pass adjusted values.
static void gerarLocal(TGerador &g, const TLocal &l, const QString &tag, const QString &p, int cMun,
                       const QString &xMun, const QString &UF)
{
    // Builds the layout id from the group's letter: prefix "F" with "07" gives F07 for the pickup
    // place, and "G" gives G07 for the delivery place.
    auto id = [&](const char *s) { return p + QLatin1String(s); };
    g.wGrupo(tag, id("01"));
    g.wCampoCNPJCPF(id("02"), id("02a"), l.CNPJCPF, true, false);
    g.wCampo(tcStr, id("02b"), QStringLiteral("xNome"), 2, 60, 0, l.xNome, QStringLiteral("Razão Social ou Nome"));
    g.wCampo(tcStr, id("03"), QStringLiteral("xLgr"), 2, 60, 1, l.xLgr, QStringLiteral("Logradouro"));
    g.wCampo(tcStr, id("04"), QStringLiteral("nro"), 1, 60, 1, l.nro, QStringLiteral("Número"));
    g.wCampo(tcStr, id("05"), QStringLiteral("xCpl"), 1, 60, 0, l.xCpl, QStringLiteral("Complemento (Endereço)"));
    g.wCampo(tcStr, id("06"), QStringLiteral("xBairro"), 1, 60, 1, l.xBairro, QStringLiteral("Bairro"));
    g.wCampo(tcInt, id("07"), QStringLiteral("cMun"), 1, 7, 1, cMun, QStringLiteral("Código do Município"));
    if (!ValidarCodigoMunicipio(cMun))
        g.wAlerta(id("07"), QStringLiteral("cMun"), QStringLiteral("Código do Município"), kConteudoInvalido);
    g.wCampo(tcStr, id("08"), QStringLiteral("xMun"), 2, 60, 1, xMun, QStringLiteral("Nome do Município"));
    g.wCampo(tcStr, id("09"), QStringLiteral("UF"), 2, 2, 1, UF, QStringLiteral("Sigla da UF"));
    if (!ValidarSiglaUF(UF))
        g.wAlerta(id("09"), QStringLiteral("UF"), QStringLiteral("Sigla da UF"), kConteudoInvalido);
    g.wCampo(tcInt, id("10"), QStringLiteral("CEP"), 8, 8, 0, l.CEP, QStringLiteral("CEP"));
    g.wCampo(tcInt, id("11"), QStringLiteral("cPais"), 2, 4, 0, l.cPais, QStringLiteral("Código do País"));
    if (l.cPais > 0 && ValidarCodigoPais(l.cPais) != 1)
        g.wAlerta(id("11"), QStringLiteral("cPais"), QStringLiteral("Código do País"), kConteudoInvalido);
    g.wCampo(tcStr, id("12"), QStringLiteral("xPais"), 2, 60, 0, l.xPais, QStringLiteral("Nome do País"));
    g.wCampo(tcStr, id("13"), QStringLiteral("fone"), 6, 14, 0, SomenteDigitos(l.fone), QStringLiteral("Telefone"));
    g.wCampo(tcStr, id("14"), QStringLiteral("email"), 1, 60, 0, l.Email, QStringLiteral("Endereço de Email"));
    // ISENTO is written as a mandatory field with its letters kept; any other IE is optional and
    // reduced to digits, so an empty one brings no obligation.
    if (ehIsento(l.IE))
        g.wCampo(tcStr, id("15"), QStringLiteral("IE"), 0, 14, 1, l.IE, QStringLiteral("Inscrição Estadual"));
    else
        g.wCampo(tcStr, id("15"), QStringLiteral("IE"), 2, 14, 0, SomenteDigitos(l.IE), QStringLiteral("Inscrição Estadual"));
    g.wGrupo(QLatin1Char('/') + tag);
}

void TNFeW::GerarRetirada()
{
    const TRetirada &r = NFe->Retirada;
    // The street stands for the whole group: if it is blank, nothing is written, whatever the
    // other fields hold.
    if (r.xLgr.trimmed().isEmpty())
        return;
    // Local copies, because the adjustment overwrites its arguments and the document must stay
    // unchanged.
    int cMun = r.cMun;
    QString xMun = r.xMun, UF = r.UF;
    AjustarMunicipioUF(cMun, xMun, UF, NFe->Emit.EnderEmit.cPais);
    gerarLocal(*m_gerador, r, QStringLiteral("retirada"), QStringLiteral("F"), cMun, xMun, UF);
}

// Writes the delivery place with municipality and UF as stored, without passing them through
// AjustarMunicipioUF. A blank street omits the group, as in GerarRetirada.
void TNFeW::GerarEntrega()
{
    const TEntrega &e = NFe->Entrega;
    if (e.xLgr.trimmed().isEmpty())
        return;
    gerarLocal(*m_gerador, e, QStringLiteral("entrega"), QStringLiteral("G"), e.cMun, e.xMun, e.UF);
}

// Writes one autXML group for each person allowed to fetch the XML; an empty list writes nothing.
void TNFeW::GerarAutXML()
{
    const TautXMLCollection &l = NFe->autXML;
    for (const TautXMLCollectionItem &a : l) {
        grupo(QStringLiteral("autXML"), QStringLiteral("G50"));
        m_gerador->wCampoCNPJCPF(QStringLiteral("G51"), QStringLiteral("G52"), a.CNPJCPF, true, true);
        grupo(QStringLiteral("/autXML"));
    }
    // The limit is reported, not enforced: with 11 entries, all 11 are already in the XML when the
    // alert is raised.
    if (l.Count() > 10)
        alertaOcorrencias(QStringLiteral("G50"), QStringLiteral("autXML"), QString(), 10);
}

} // namespace fis
