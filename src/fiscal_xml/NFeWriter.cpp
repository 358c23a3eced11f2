/*
 * Turns a TNFe document into the XML text of a note, written in order into one TGerador. GerarXml
 * is the entry: it resets the generator, builds the access key from the document's fields, stores
 * the key back into the document, then writes infNFe, the QR-code supplement, the signature and
 * the protocol. The Gerar* methods below write through campo and grupo and report bad content
 * through alerta, without stopping. They rely on the Id, key and version flags that GerarXml sets
 * first, so they make sense only inside that call.
 */
#include "fiscal_xml/NFeWriter.h"

#include "fiscal_xml/NFeWriterHelpers.h"

namespace fis {

const QString kNamespaceNFe = QStringLiteral("http://www.portalfiscal.inf.br/nfe");

// Keeps the raw pointer without taking ownership: nothing here deletes the document, so it must
// outlive the writer. The generator is owned.
TNFeW::TNFeW(TNFe *nfe) : NFe(nfe), m_gerador(std::make_unique<TGerador>())
{
    m_gerador->IgnorarTagNivel = QStringLiteral("|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|");
    m_gerador->Opcoes.QuebraLinha = QStringLiteral(";");
}

TNFeW::~TNFeW() = default;

// Keeps only the digits of the Id, which drops the NFe prefix: NFe followed by 44 digits gives
// those 44 digits plus the suffix. GerarXml sets the Id, so call this afterwards for the name to
// match the text; an empty Id gives just the suffix.
QString TNFeW::ObterNomeArquivo() const
{
    return SomenteDigitos(NFe->infNFe.ID) + QStringLiteral("-nfe.xml");
}

// min and max bound the length of the written text, such as 1 to 3 for serie. occ is 1 for a
// required field and 0 for one that may be absent, such as dSaiEnt.
void TNFeW::campo(TfisTipoCampo tipo, const QString &id, const QString &tag, int min, int max, int occ,
                  const TFisVariant &valor, const QString &descricao, bool parse, const QString &atributo)
{
    m_gerador->wCampo(tipo, id, tag, min, max, occ, valor, descricao, parse, atributo);
}

// Opens a group, or closes it when tag starts with a slash. Attributes travel inside tag, after
// the name. Each opening needs its own closing call on every path, or the XML is left unbalanced.
void TNFeW::grupo(const QString &tag, const QString &id)
{
    m_gerador->wGrupo(tag, id);
}

void TNFeW::alerta(const QString &id, const QString &tag, const QString &descricao, const QString &msg)
{
    m_gerador->wAlerta(id, tag, descricao, msg);
}

// Only reports the excess. Callers have already written all the occurrences, so nothing is cut off
// at maximo.
void TNFeW::alertaOcorrencias(const QString &id, const QString &tag, const QString &descricao, int maximo)
{
    alerta(id, tag, descricao,
           QStringLiteral("Número de ocorrências maior que o máximo permitido - Máximo ") + QString::number(maximo));
}

// The offset adds six characters to the 19 of the plain form, as in 2024-01-15T10:30:00-03:00,
// which gives the 25 that the dh fields require. The configured zone is looked up by the state in
// Ide.cUF, so that code must be set first.
QString TNFeW::dataHoraComFuso(const QDateTime &dt) const
{
    // A date-time read from a document keeps the offset it came with; the configured zone applies
    // only to a wall-clock one, such as the program's own new notes.
    return DataHoraParaXML(dt) + FusoParaEscrita(UFDoCodigo(NFe->Ide.cUF), dt);
}

// The return value says whether alerts were raised, not whether text was produced: after false the
// generator still holds the whole note. The call also changes the document, setting the Id, cDV,
// cNF and, when a signature is written, its URI.
bool TNFeW::GerarXml()
{
    TGerador &g = *m_gerador;
    TNFe &n = *NFe;
    g.ListaDeAlertas.clear();
    // The 1e-9 margin, used in all the version tests, keeps a double that lands a hair below 3.10
    // from being taken for an older layout.
    FUsar_tcDe4 = n.infNFe.Versao() >= 3.10 - 1e-9;
    // VersaoStr gives the whole attribute. Its name, equals sign and opening quote take 8
    // characters, so mid(8, 4) picks out just the number, such as 4.00.
    FVersao = n.infNFe.VersaoStr().mid(8, 4);

    // When Avulsa has a CNPJ, that one goes into the key in place of the issuer's.
    QString emitente = n.Emit.CNPJCPF;
    if (!n.Avulsa.CNPJ.isEmpty())
        emitente = n.Avulsa.CNPJ;
    const int tpEmis = TipoEmissaoToStr(n.Ide.tpEmis).toInt();
    FChaveNFe = MontarChaveAcesso(n.Ide.cUF, emitente, n.Ide.serie, n.Ide.modelo, n.Ide.cNF, tpEmis, n.Ide.nNF,
                                  n.Ide.dEmi);
    n.infNFe.ID = QStringLiteral("NFe") + FChaveNFe;
    // A note read from a document keeps its key: its QR code and signature were made for it.
    const QString chaveLida = SomenteDigitos(n.infNFe.IDLido);
    // Compares digits only, so the NFe prefix of the Id read does not count as a difference. A
    // mismatch is reported and writing goes on with the key built from the fields. A note with no
    // Id read skips the test.
    if (!chaveLida.isEmpty() && chaveLida != FChaveNFe)
        alerta(QStringLiteral("A03"), QStringLiteral("Id"), QStringLiteral("Identificador da TAG a ser assinada"),
               QStringLiteral("Chave de acesso montada dos campos (") + FChaveNFe
                   + QStringLiteral(") difere da chave do Id da nota lida (") + chaveLida + QLatin1Char(')'));
    // Both are taken back from the finished key, so that the document agrees with its Id whatever
    // the caller had put in them. This must come before GerarInfNFe, since GerarIde writes cDV
    // from the document.
    n.Ide.cDV = DigitoDaChave(n.infNFe.ID);
    n.Ide.cNF = CodigoNumericoDaChave(n.infNFe.ID);

    // Clears what an earlier call left, so the same writer can generate again. With ten items the
    // reservation below is 8192 + 10 * 1536 = 23552.
    g.ArquivoFormatoXML.clear();
    // Room for the whole note at once (about a kilobyte a line item) instead of regrowing it.
    g.ArquivoFormatoXML.reserve(8192 + qsizetype(n.Det.Count()) * 1536);
    g.ArquivoFormatoTXT.clear();
    g.TagNivel.clear();
    g.Opcoes.NivelIdentacao = 0;

    // A protocol number is what makes this a processed note: the same flag opens nfeProc here and
    // closes it at the end, so the two must stay tied to one value.
    const bool comProtocolo = !n.procNFe.nProt.isEmpty();
    const QString xmlns = QStringLiteral(" xmlns=\"") + kNamespaceNFe + QLatin1Char('"');
    if (comProtocolo)
        grupo(QStringLiteral("nfeProc ") + n.infNFe.VersaoStr() + xmlns);
    grupo(QStringLiteral("NFe") + xmlns);
    grupo(QStringLiteral("infNFe ") + n.infNFe.VersaoStr() + QStringLiteral(" Id=\"") + n.infNFe.ID
          + QLatin1Char('"'));
    GerarInfNFe();
    grupo(QStringLiteral("/infNFe"));

    if (!n.infNFeSupl.qrCode.isEmpty())
        GerarInfNFeSupl();

    // A signature with only some of its three parts is neither cheia nor vazia. With just
    // DigestValue filled, both conditional options therefore write no signature, while taSempre
    // still does.
    const TSignature &s = n.signature;
    const bool cheia = !s.DigestValue.isEmpty() && !s.SignatureValue.isEmpty() && !s.X509Certificate.isEmpty();
    const bool vazia = s.DigestValue.isEmpty() && s.SignatureValue.isEmpty() && s.X509Certificate.isEmpty();
    bool assinar = false;
    switch (m_opcoes.GerarTagAssinatura) {
    case taNunca: assinar = false; break;
    case taSempre: assinar = true; break;
    case taSomenteSeAssinada: assinar = cheia; break;
    case taSomenteParaNaoAssinada: assinar = vazia; break;
    }
    if (assinar) {
        // The reference must equal the Id attribute of infNFe, NFe plus the digits of the key,
        // because that is the element the signature covers.
        n.signature.URI = QStringLiteral("#NFe") + SomenteDigitos(n.infNFe.ID);
        // The signature has a generator of its own, so the indentation option is copied before its
        // text is made and then inserted whole into this one.
        n.signature.Gerador.Opcoes.IdentarXML = g.Opcoes.IdentarXML;
        n.signature.GerarXML();
        g.wTexto(n.signature.Gerador.ArquivoFormatoXML);
    }
    grupo(QStringLiteral("/NFe"));

    // protNFe is a sibling of NFe within nfeProc, so it can only be written once NFe has been
    // closed.
    if (comProtocolo) {
        GerarProtNFe();
        grupo(QStringLiteral("/nfeProc"));
    }
    return g.ListaDeAlertas.isEmpty();
}

// The layout fixes the sequence of these groups, so a call cannot be moved without making the XML
// invalid.
void TNFeW::GerarInfNFe()
{
    TNFe &n = *NFe;
    const double v = n.infNFe.Versao();
    GerarIde();
    GerarEmit();
    if (!n.Avulsa.CNPJ.trimmed().isEmpty())
        GerarAvulsa();
    // A model 65 note may go to an unnamed consumer, and then dest is left out. A UF of EX in the
    // address still gets the group, even with both identifiers empty.
    const bool consumidorSemIdentificacao = n.Ide.modelo == 65 && n.Dest.CNPJCPF.isEmpty()
                                            && n.Dest.idEstrangeiro.isEmpty() && n.Dest.EnderDest.UF != QLatin1String("EX");
    if (!consumidorSemIdentificacao)
        GerarDest();
    GerarRetirada();
    GerarEntrega();
    GerarAutXML();
    GerarDet();
    GerarTotal();
    GerarTransp();
    GerarCobr();
    // From 4.00 on, payment is written for every model; in the 3.x layouts, for models other than
    // 55. So 3.10 writes it for model 65 but not for 55, and 2.00 for neither.
    if ((v >= 3.0 - 1e-9 && n.Ide.modelo != 55) || v >= 4.0 - 1e-9)
        GerarPag();
    GerarInfAdic();
    GerarExporta();
    GerarCompra();
    GerarCana();
    if (v >= 4.0 - 1e-9)
        GerarInfRespTec();
}

void TNFeW::GerarIde()
{
    TNFe &n = *NFe;
    const TIde &ide = n.Ide;
    const double v = n.infNFe.Versao();
    const bool v300 = v >= 3.0 - 1e-9;
    grupo(QStringLiteral("ide"), QStringLiteral("B01"));
    campo(tcInt, QStringLiteral("B02"), QStringLiteral("cUF"), 2, 2, 1, ide.cUF,
          QStringLiteral("Código do UF (Unidade da Federação)"));
    // The length limits given to campo cannot tell whether a two-digit code belongs to a real
    // state, hence this separate check. The field is written either way.
    if (!ValidarCodigoUF(ide.cUF))
        alerta(QStringLiteral("B02"), QStringLiteral("cUF"), QStringLiteral("Código do UF (Unidade da Federação)"),
               QStringLiteral("Conteúdo inválido"));
    // Taken from the key again and padded with zeros to the fixed eight digits: 1234 is written as
    // 00001234.
    campo(tcStr, QStringLiteral("B03"), QStringLiteral("cNF"), 8, 8, 1, IntToStrZeros(CodigoNumericoDaChave(n.infNFe.ID), 8),
          QStringLiteral("Número da Nota Fiscal Eletrônica"));
    campo(tcStr, QStringLiteral("B04"), QStringLiteral("natOp"), 1, 60, 1, ide.natOp,
          QStringLiteral("Descrição da Natureza da Operação"));
    // indPag exists only in layouts before 4.00.
    if (v < 4.0 - 1e-9)
        campo(tcStr, QStringLiteral("B05"), QStringLiteral("indPag"), 1, 1, 1, IndicadorPagamentoToStr(ide.indPag),
              QStringLiteral("Indicador da forma de pagamento"));
    campo(tcInt, QStringLiteral("B06"), QStringLiteral("mod"), 2, 2, 1, ide.modelo, QStringLiteral("Modelo"));
    campo(tcInt, QStringLiteral("B07"), QStringLiteral("serie"), 1, 3, 1, ide.serie,
          QStringLiteral("Série do Documento Fiscal"));
    campo(tcInt, QStringLiteral("B08"), QStringLiteral("nNF"), 1, 9, 1, ide.nNF,
          QStringLiteral("Número do Documento Fiscal"));
    // Before 3.00 the date and the time of departure are separate fields, and the time is written
    // only if there is a date. Later layouts merge them into one value with an offset, so dSaiEnt
    // must then carry the time itself and hSaiEnt is not used.
    if (!v300) {
        campo(tcDat, QStringLiteral("B09"), QStringLiteral("dEmi"), 10, 10, 1, ide.dEmi, QStringLiteral("Data de emissão"));
        campo(tcDat, QStringLiteral("B10"), QStringLiteral("dSaiEnt"), 10, 10, 0, ide.dSaiEnt,
              QStringLiteral("Data de saída ou entrada da mercadoria/produto"));
        if (ide.dSaiEnt.isValid())
            campo(tcHor, QStringLiteral("B10a"), QStringLiteral("hSaiEnt"), 8, 8, 0, ide.hSaiEnt,
                  QStringLiteral("Hora de saída ou entrada da mercadoria/produto"));
    } else {
        campo(tcStr, QStringLiteral("B09"), QStringLiteral("dhEmi"), 25, 25, 1, dataHoraComFuso(ide.dEmi),
              QStringLiteral("Data de emissão"));
        // In these layouts the departure moment is written for model 55 alone; any other model
        // drops it without an alert.
        if (ide.modelo == 55 && ide.dSaiEnt.isValid())
            campo(tcStr, QStringLiteral("B10"), QStringLiteral("dhSaiEnt"), 25, 25, 0, dataHoraComFuso(ide.dSaiEnt),
                  QStringLiteral("Data de saída ou entrada da mercadoria/produto"));
    }
    campo(tcStr, QStringLiteral("B11"), QStringLiteral("tpNF"), 1, 1, 1, TipoNFeToStr(ide.tpNF),
          QStringLiteral("Tipo do Documento Fiscal"));
    if (v300)
        campo(tcStr, QStringLiteral("B11a"), QStringLiteral("idDest"), 1, 1, 1, DestinoOperacaoToStr(ide.idDest),
              QStringLiteral("Destino da Operação"));
    campo(tcInt, QStringLiteral("B12"), QStringLiteral("cMunFG"), 7, 7, 1, ide.cMunFG,
          QStringLiteral("Código do Município FG"));
    if (!ValidarCodigoMunicipio(ide.cMunFG))
        alerta(QStringLiteral("B12"), QStringLiteral("cMunFG"), QStringLiteral("Código do Município FG"),
               QStringLiteral("Conteúdo inválido"));
    // The references change place with the layout: here, ahead of tpImp, before 3.00, and at the
    // end of ide from 3.00 on. The two conditions are opposites, so the groups are written exactly
    // once.
    if (!v300)
        GerarNFref();
    campo(tcStr, QStringLiteral("B21"), QStringLiteral("tpImp"), 1, 1, 1, TipoImpressaoToStr(ide.tpImp),
          QStringLiteral("Formato de Impressão do Documento Auxiliar"));
    campo(tcStr, QStringLiteral("B22"), QStringLiteral("tpEmis"), 1, 1, 1, TipoEmissaoToStr(ide.tpEmis),
          QStringLiteral("Forma de Emissão do DF-e"));
    campo(tcInt, QStringLiteral("B23"), QStringLiteral("cDV"), 1, 1, 1, ide.cDV, QStringLiteral("Digito Verificador"));
    campo(tcStr, QStringLiteral("B24"), QStringLiteral("tpAmb"), 1, 1, 1, TipoAmbienteToStr(ide.tpAmb),
          QStringLiteral("Identificação do Ambiente"));
    campo(tcStr, QStringLiteral("B25"), QStringLiteral("finNFe"), 1, 1, 1, FinNFeToStr(ide.finNFe),
          QStringLiteral("Finalidade de emissão da NFe"));
    if (v300) {
        campo(tcStr, QStringLiteral("B25a"), QStringLiteral("indFinal"), 1, 1, 1, ConsumidorFinalToStr(ide.indFinal),
              QStringLiteral("Indicador de Operação com Consumidor Final"));
        campo(tcStr, QStringLiteral("B25b"), QStringLiteral("indPres"), 1, 1, 1, PresencaCompradorToStr(ide.indPres),
              QStringLiteral("Indicador de Presença do Consumidor Final"));
    }
    campo(tcStr, QStringLiteral("B26"), QStringLiteral("procEmi"), 1, 1, 1, ProcessoEmissaoToStr(ide.procEmi),
          QStringLiteral("Processo de emissão do DF-e"));
    campo(tcStr, QStringLiteral("B27"), QStringLiteral("verProc"), 1, 20, 1, ide.verProc,
          QStringLiteral("Versão do Processo de emissão do DF-e"));
    // Either value alone is enough to mark contingency, and then both fields are written as
    // required ones. Before 3.00 the time has 19 characters and no offset, afterwards 25 with it.
    if (ide.dhCont.isValid() || !ide.xJust.isEmpty()) {
        if (!v300)
            campo(tcStr, QStringLiteral("B28"), QStringLiteral("dhCont"), 19, 19, 1, DataHoraParaXML(ide.dhCont),
                  QStringLiteral("Data e Hora de entrada em contingencia"));
        else
            campo(tcStr, QStringLiteral("B28"), QStringLiteral("dhCont"), 25, 25, 1, dataHoraComFuso(ide.dhCont),
                  QStringLiteral("Data e Hora de entrada em contingencia"));
        campo(tcStr, QStringLiteral("B29"), QStringLiteral("xJust"), 1, 256, 1, ide.xJust,
              QStringLiteral("Justificativa de entrada em contingencia"));
    }
    if (v300)
        GerarNFref();
    grupo(QStringLiteral("/ide"));
}

// A reference kind counts as present when its key or number is filled. The tests are independent,
// so an item with two kinds filled would put both into one NFref; fill one kind per item. Past 500
// items, all are written and then one alert is raised.
void TNFeW::GerarNFref()
{
    const TNFrefCollection &l = NFe->Ide.NFref;
    for (int i = 0; i < l.Count(); ++i) {
        const TNFrefCollectionItem &r = l.Items(i);
        grupo(QStringLiteral("NFref"), QStringLiteral("BA01"));
        if (!r.refNFe.isEmpty())
            GerarRefNFe(i);
        if (r.RefNF.nNF > 0)
            GerarRefNF(i);
        if (r.RefNFP.nNF > 0)
            GerarRefNFP(i);
        if (!r.refCTe.isEmpty())
            GerarRefCTe(i);
        if (!r.RefECF.nCOO.isEmpty())
            GerarRefECF(i);
        grupo(QStringLiteral("/NFref"));
    }
    if (l.Count() > 500)
        alertaOcorrencias(QStringLiteral("B12a"), QStringLiteral("NFref"), QStringLiteral("Quantidade de Documento Fiscal"),
                          500);
}

void TNFeW::GerarRefNFe(int i)
{
    // Reduced to digits first, so a key typed with spaces or dots is accepted, and the text
    // checked below is the very text written.
    const QString chave = SomenteDigitos(NFe->Ide.NFref.Items(i).refNFe);
    campo(tcEsp, QStringLiteral("B13"), QStringLiteral("refNFe"), 44, 44, 1, chave,
          QStringLiteral("Chave de acesso das NF-e referenciadas"));
    if (!ValidarChaveAcesso(chave))
        alerta(QStringLiteral("B13"), QStringLiteral("refNFe"), QStringLiteral("Chave de acesso das NF-e referenciadas"),
               QStringLiteral("Conteúdo inválido"));
}

void TNFeW::GerarRefNF(int i)
{
    const TRefNF &r = NFe->Ide.NFref.Items(i).RefNF;
    grupo(QStringLiteral("refNF"), QStringLiteral("B14"));
    campo(tcInt, QStringLiteral("B15"), QStringLiteral("cUF"), 2, 2, 1, r.cUF,
          QStringLiteral("Código do UF (Unidade da Federação)"));
    if (!ValidarCodigoUF(r.cUF))
        alerta(QStringLiteral("B15"), QStringLiteral("cUF"), QStringLiteral("Código do UF (Unidade da Federação)"),
               QStringLiteral("Conteúdo inválido"));
    campo(tcEsp, QStringLiteral("B16"), QStringLiteral("AAMM"), 4, 4, 1, r.AAMM, QStringLiteral("Ano e Mês"));
    if (!ValidarAAMM(r.AAMM))
        alerta(QStringLiteral("B16"), QStringLiteral("AAMM"), QStringLiteral("Ano e Mês"), QStringLiteral("Periodo inválido"));
    m_gerador->wCampoCNPJCPF(QStringLiteral("B17"), QStringLiteral("B17"), r.CNPJ, true, true);
    campo(tcInt, QStringLiteral("B18"), QStringLiteral("mod"), 2, 2, 1, r.modelo, QStringLiteral("Modelo"));
    // Which models may be referenced depends on the layout version, so the version of the note
    // being written goes into the check.
    if (!ValidarModeloNFReferenciada(r.modelo, NFe->infNFe.Versao()))
        alerta(QStringLiteral("B18"), QStringLiteral("mod"), QStringLiteral("Modelo"),
               QStringLiteral("Modelo de documento inválido"));
    campo(tcInt, QStringLiteral("B19"), QStringLiteral("serie"), 1, 3, 1, r.serie,
          QStringLiteral("Série do Documento Fiscal"));
    campo(tcInt, QStringLiteral("B20"), QStringLiteral("nNF"), 1, 9, 1, r.nNF, QStringLiteral("Número do Documento Fiscal"));
    grupo(QStringLiteral("/refNF"));
}

void TNFeW::GerarRefNFP(int i)
{
    const TRefNFP &r = NFe->Ide.NFref.Items(i).RefNFP;
    grupo(QStringLiteral("refNFP"), QStringLiteral("B20a"));
    campo(tcInt, QStringLiteral("B20b"), QStringLiteral("cUF"), 2, 2, 1, r.cUF,
          QStringLiteral("Código do UF (Unidade da Federação)"));
    if (!ValidarCodigoUF(r.cUF))
        alerta(QStringLiteral("B20b"), QStringLiteral("cUF"), QStringLiteral("Código do UF (Unidade da Federação)"),
               QStringLiteral("Conteúdo inválido"));
    campo(tcEsp, QStringLiteral("B20c"), QStringLiteral("AAMM"), 4, 4, 1, r.AAMM, QStringLiteral("Ano e Mês"));
    if (!ValidarAAMM(r.AAMM))
        alerta(QStringLiteral("B20c"), QStringLiteral("AAMM"), QStringLiteral("Ano e Mês"), QStringLiteral("Periodo inválido"));
    m_gerador->wCampoCNPJCPF(QStringLiteral("B20d"), QStringLiteral("B20e"), r.CNPJCPF, true, true);
    campo(tcStr, QStringLiteral("B20f"), QStringLiteral("IE"), 1, 14, 1, r.IE, QStringLiteral("Inscrição Estadual"));
    campo(tcInt, QStringLiteral("B20f"), QStringLiteral("mod"), 2, 2, 1, r.modelo, QStringLiteral("Modelo"));
    campo(tcInt, QStringLiteral("B20g"), QStringLiteral("serie"), 1, 3, 1, r.serie,
          QStringLiteral("Série do Documento Fiscal"));
    campo(tcInt, QStringLiteral("B20h"), QStringLiteral("nNF"), 1, 9, 1, r.nNF, QStringLiteral("Número do Documento Fiscal"));
    grupo(QStringLiteral("/refNFP"));
}

void TNFeW::GerarRefCTe(int i)
{
    const QString chave = SomenteDigitos(NFe->Ide.NFref.Items(i).refCTe);
    campo(tcEsp, QStringLiteral("B20i"), QStringLiteral("refCTe"), 44, 44, 1, chave,
          QStringLiteral("Chave de acesso do CT-e referenciado"));
    if (!ValidarChaveAcesso(chave))
        alerta(QStringLiteral("B20i"), QStringLiteral("refCTe"), QStringLiteral("Chave de acesso do CT-e referenciado"),
               QStringLiteral("Conteúdo inválido"));
}

void TNFeW::GerarRefECF(int i)
{
    const TRefECF &r = NFe->Ide.NFref.Items(i).RefECF;
    grupo(QStringLiteral("refECF"), QStringLiteral("B20j"));
    campo(tcStr, QStringLiteral("B20k"), QStringLiteral("mod"), 2, 2, 1, ECFModRefToStr(r.modelo), QStringLiteral("Modelo"));
    campo(tcInt, QStringLiteral("B20l"), QStringLiteral("nECF"), 3, 3, 1, r.nECF,
          QStringLiteral("Número de ordem seqüencial do ECF"));
    campo(tcInt, QStringLiteral("B20m"), QStringLiteral("nCOO"), 6, 6, 1, r.nCOO,
          QStringLiteral("Número do Contador de Ordem de Operação - COO"));
    grupo(QStringLiteral("/refECF"));
}

namespace {
// The access key a QR-code text carries ("?p=<key>|..." or "?chNFe=<key>&..."), empty when it
// names none of 44 digits in either form.
QString chaveDoQrCode(const QString &qr)
{
    // The forms starting with an ampersand find the parameter when it is not the first in the
    // address. Only the first occurrence of each marker is looked at, and upper or lower case does
    // not matter.
    for (const QLatin1String marca : {QLatin1String("?p="), QLatin1String("&p="), QLatin1String("?chNFe="),
                                      QLatin1String("&chNFe=")}) {
        const qsizetype p = qr.indexOf(marca, 0, Qt::CaseInsensitive);
        if (p < 0)
            continue;
        const qsizetype ini = p + marca.size();
        qsizetype fim = ini;
        // isDigit also accepts digits of other scripts; the limit of 0x80 keeps the run to 0
        // through 9.
        while (fim < qr.size() && qr[fim].isDigit() && qr[fim].unicode() < 0x80)
            ++fim;
        // The run must be exactly 44 long: the p form ends at its bar, the chNFe form at the next
        // ampersand. A run of 43 or 45 is refused and the next marker is tried.
        if (fim - ini == 44)
            return qr.mid(ini, 44);
    }
    return QString();
}
} // namespace

void TNFeW::GerarInfNFeSupl()
{
    const TinfNFeSupl &s = NFe->infNFeSupl;
    // A QR code made for another key would send the consumer to another note.
    const QString chaveQr = chaveDoQrCode(s.qrCode);
    // Text in which no key can be found passes and is written; only a key that is found and
    // differs holds the group back. Returning before grupo opens anything keeps the XML balanced.
    if (!chaveQr.isEmpty() && chaveQr != FChaveNFe) {
        alerta(QStringLiteral("ZX02"), QStringLiteral("qrCode"), QStringLiteral("Texto com o QR-Code impresso no DANFE NFC-e."),
               QStringLiteral("QR-Code da chave de acesso ") + chaveQr + QStringLiteral(", não da chave da nota (")
                   + FChaveNFe + QStringLiteral("): grupo infNFeSupl não gerado"));
        return;
    }
    // Both values below are already in XML form, one as CDATA and one escaped, so parse is passed
    // as false to keep them from being converted again.
    grupo(QStringLiteral("infNFeSupl"), QStringLiteral("ZX01"));
    campo(tcStr, QStringLiteral("ZX02"), QStringLiteral("qrCode"), 100, 600, 1,
          QStringLiteral("<![CDATA[") + s.qrCode + QStringLiteral("]]>"),
          QStringLiteral("Texto com o QR-Code impresso no DANFE NFC-e."), false);
    // The address is written as given, with the characters XML reserves escaped.
    if (NFe->infNFe.Versao() >= 4.0 - 1e-9)
        campo(tcStr, QStringLiteral("ZX03"), QStringLiteral("urlChave"), 21, 85, 1, EscaparTextoXML(s.urlChave, false),
              QStringLiteral("URL de consulta por chave de acesso a ser impressa no DANFE NFC-e"), false);
    grupo(QStringLiteral("/infNFeSupl"));
}

// Builds the protocol as plain text instead of through campo, so no length limits apply and no
// alerts arise here. The receipt time carries an offset from layout 3.10 on, and none before.
void TNFeW::GerarProtNFe()
{
    const TNFe &n = *NFe;
    const TProcNFe &p = n.procNFe;
    // Texts from the authority are escaped so that the filed document stays well-formed.
    const QString dh = FUsar_tcDe4 ? dataHoraComFuso(p.dhRecbto) : DataHoraParaXML(p.dhRecbto);
    QString t = QStringLiteral("<protNFe ") + n.infNFe.VersaoStr() + QStringLiteral("><infProt>");
    t += QStringLiteral("<tpAmb>") + TipoAmbienteToStr(p.tpAmb) + QStringLiteral("</tpAmb>");
    t += QStringLiteral("<verAplic>") + EscaparTextoXML(p.verAplic, true) + QStringLiteral("</verAplic>");
    t += QStringLiteral("<chNFe>") + EscaparTextoXML(p.chNFe, true) + QStringLiteral("</chNFe>");
    t += QStringLiteral("<dhRecbto>") + dh + QStringLiteral("</dhRecbto>");
    t += QStringLiteral("<nProt>") + EscaparTextoXML(p.nProt, true) + QStringLiteral("</nProt>");
    t += QStringLiteral("<digVal>") + EscaparTextoXML(p.digVal, true) + QStringLiteral("</digVal>");
    t += QStringLiteral("<cStat>") + QString::number(p.cStat) + QStringLiteral("</cStat>");
    t += QStringLiteral("<xMotivo>") + EscaparTextoXML(p.xMotivo, true) + QStringLiteral("</xMotivo>");
    // The code and its message go together: if either is present both are written, so a message
    // without a code comes out with cMsg 0.
    if (p.cMsg > 0 || !p.xMsg.isEmpty())
        t += QStringLiteral("<cMsg>") + QString::number(p.cMsg) + QStringLiteral("</cMsg><xMsg>")
             + EscaparTextoXML(p.xMsg, true) + QStringLiteral("</xMsg>");
    t += QStringLiteral("</infProt></protNFe>");
    m_gerador->wTexto(t);
}

// Refuses only a six-character text other than ISENTO, compared with case: isento fails, while a
// text of any other length, even an empty one, passes.
bool CProdANVISAValido(const QString &s)
{
    return !(s.size() == 6 && s != QLatin1String("ISENTO"));
}

} // namespace fis
