/*
 * Sends a batch of events for notes and gives each event its own result. DefinirURL reads the
 * first event and settles the environment, CNPJ, layout and destination for the whole batch, so it
 * has to run before DefinirDadosMsg. That method copies the events into a fresh batch, signs them
 * one by one, joins them again and validates the result before it can be sent. TratarResposta
 * pairs the reply's results with the caller's events and builds a procEventoNFe for each
 * registered one from the signed request and the reply. The two sides meet by position, so
 * m_evento and DadosMsg must not change in between.
 */
#include "nfe/NFeEnvEvento.h"
#include "nfe/EnvEventoNFe.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/NotasFiscais.h"
#include "nfe/RetEnvEventoNFe.h"
#include "sat/Integrador.h"

namespace {

// Occurrence n (0 = first) of element `nome`, start tag to end tag; "" when there is none.
QString elemento(const QString &texto, const QString &nome, int n)
{
    // Each round finds one whole element and moves pos past its end tag. In two adjacent elements
    // "a" of 8 characters each, asking for n = 1 skips the first, sets pos to 8 and returns the 8
    // characters from there.
    qsizetype pos = 0;
    for (int i = 0;; ++i) {
        qsizetype ini = texto.indexOf(QLatin1Char('<') + nome, pos);
        while (ini >= 0) {
            // The character after the name must end it, otherwise a longer name with the same
            // beginning would match. At the end of the text a null character stands in, which
            // matches nothing and lets the search run out.
            const qsizetype depois = ini + nome.size() + 1;
            const QChar c = depois < texto.size() ? texto.at(depois) : QChar();
            if (c == QLatin1Char('>') || c == QLatin1Char(' ') || c == QLatin1Char('/'))
                break;
            ini = texto.indexOf(QLatin1Char('<') + nome, ini + 1);
        }
        if (ini < 0)
            return QString();
        const QString fecha = QStringLiteral("</") + nome + QLatin1Char('>');
        // The first end tag closes the element, so this suits only elements that do not contain
        // another of the same name. An element without an end also gives "", which callers read as
        // the end of the list.
        const qsizetype fim = texto.indexOf(fecha, ini);
        if (fim < 0)
            return QString();
        if (i == n)
            return texto.mid(ini, fim + fecha.size() - ini);
        pos = fim + fecha.size();
    }
}

// Expects a single element as elemento returns it: the content lies between the first closing
// bracket and the last opening one. An empty or self-closed element gives "".
QString conteudo(const QString &elem)
{
    const qsizetype gt = elem.indexOf(QLatin1Char('>'));
    const qsizetype lt = elem.lastIndexOf(QLatin1Char('<'));
    return gt < 0 || lt <= gt ? QString() : elem.mid(gt + 1, lt - gt - 1);
}

// The detail schema of each event kind; false for a kind without one.
bool schemaDoEvento(TfisTpEvento tipo, TSchemaNFe &schema)
{
    // On false the schema argument is left untouched, and DefinirDadosMsg refuses a batch in which
    // no event has a schema. A new kind needs a case here as well as its fields in copiarDetalhe.
    switch (tipo) {
    case teCCe: schema = schEnvCCe; return true;
    case teCancelamento: schema = schcancNFe; return true;
    case teManifDestConfirmacao: schema = schManifDestConfirmacao; return true;
    case teManifDestCiencia: schema = schManifDestCiencia; return true;
    case teManifDestDesconhecimento: schema = schManifDestDesconhecimento; return true;
    case teManifDestOperNaoRealizada: schema = schManifDestOperNaoRealizada; return true;
    case teEPECNFe: schema = schEnvEPEC; return true;
    case tePedProrrog1: schema = schPedProrrog1; return true;
    case tePedProrrog2: schema = schPedProrrog2; return true;
    case teCanPedProrrog1: schema = schCanPedProrrog1; return true;
    case teCanPedProrrog2: schema = schCanPedProrrog2; return true;
    case teCancSubst: schema = schCancSubst; return true;
    default: return false;
    }
}

// The detail fields of its kind, the only ones the batch sends.
void copiarDetalhe(const TInfEvento &de, TDetEvento &para)
{
    // A field not copied here never reaches the message, even if the caller filled it. Kinds
    // without a case, such as teManifDestCiencia, send none of these detail fields.
    const TDetEvento &d = de.detEvento;
    switch (de.tpEvento) {
    case teCCe:
        para.xCorrecao = d.xCorrecao;
        para.setxCondUso(d.xCondUso());
        break;
    case teCancelamento:
        para.nProt = d.nProt;
        para.xJust = d.xJust;
        break;
    case teManifDestOperNaoRealizada:
        para.xJust = d.xJust;
        break;
    case teEPECNFe:
        para.cOrgaoAutor = d.cOrgaoAutor;
        para.tpAutor = d.tpAutor;
        para.verAplic = d.verAplic;
        para.dhEmi = d.dhEmi;
        para.tpNF = d.tpNF;
        para.IE = d.IE;
        para.dest = d.dest;
        para.vNF = d.vNF;
        para.vICMS = d.vICMS;
        para.vST = d.vST;
        break;
    case tePedProrrog1:
    case tePedProrrog2:
        para.nProt = d.nProt;
        para.itemPedido = d.itemPedido;
        break;
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        para.idPedidoCancelado = d.idPedidoCancelado;
        para.nProt = d.nProt;
        break;
    case teCancSubst:
        para.cOrgaoAutor = d.cOrgaoAutor;
        para.tpAutor = d.tpAutor;
        para.verAplic = d.verAplic;
        para.nProt = d.nProt;
        para.xJust = d.xJust;
        para.chNFeRef = d.chNFeRef;
        break;
    default:
        break;
    }
}

} // namespace

// The reply object exists from the start, so MontarMsgLog can read m_retorno before any exchange.
// The values of Status, Layout, ArqEnv and ArqResp are repeated in Clear and must be changed
// together.
TNFeEnvEvento::TNFeEnvEvento(TFxNFe &owner, TEventoNFe &evento)
    : TNFeWebService(owner), m_evento(evento), m_retorno(std::make_unique<TRetEventoNFe>())
{
    m_classe = QStringLiteral("TNFeEnvEvento");
    definirNomes(QStringLiteral("NFeRecepcaoEvento4"), QStringLiteral("/nfeRecepcaoEvento"),
                 QStringLiteral("RecepcaoEvento"), QStringLiteral("RecepcaoEvento"));
    Status = stNFeEvento;
    Layout = LayNFeEvento;
    ArqEnv = QStringLiteral("ped-eve");
    ArqResp = QStringLiteral("eve");
}

// Defined here, where TRetEventoNFe is a complete type, as deleting it through its owning pointer
// requires.
TNFeEnvEvento::~TNFeEnvEvento() = default;

QStringList TNFeEnvEvento::ElementosResposta() const
{
    return {QStringLiteral("nfeRecepcaoEventoResult"), QStringLiteral("nfeRecepcaoEventoNFResult"),
            QStringLiteral("nfeResultMsg")};
}

// Resets the exchange but leaves the caller's events in m_evento alone.
void TNFeEnvEvento::Clear()
{
    TNFeWebService::Clear();
    Status = stNFeEvento;
    Layout = LayNFeEvento;
    ArqEnv = QStringLiteral("ped-eve");
    ArqResp = QStringLiteral("eve");
    cStat = 0;
    xMotivo.clear();
    m_cnpj.clear();
    TpAmb = m_configuracoesNFe.WebServices().Ambiente;
    // A new object replaces the former reply, so a reference taken to the old one must not be used
    // after Clear.
    m_retorno = std::make_unique<TRetEventoNFe>();
}

// The first event speaks for the batch: its key gives the model and the state, and its environment
// and CNPJ are later written into every event. Events sent together therefore have to agree on
// these. An empty batch is refused before anything is looked up.
void TNFeEnvEvento::DefinirURL()
{
    TConfiguracoesNFe &c = m_configuracoesNFe;
    if (m_evento.Evento.Count() == 0)
        throw EFxNFeException(QStringLiteral("Nenhum Evento adicionado ao Lote"));
    const TInfEvento &ev = m_evento.Evento.Items(0).InfEvento;
    // Reset on each call, because the switch below may have left another layout from an earlier
    // batch.
    Layout = LayNFeEvento;
    double versao = VersaoDFToDbl(c.Geral().VersaoDF);
    m_cnpj = ev.CNPJ;
    TpAmb = ev.tpAmb;
    const TfisModeloDF modelo = ModeloPelaChave(ev.chNFe);
    m_ie = ev.detEvento.IE;
    QString secao = CodigoUFToStr(nfemsg::Digitos(ev.chNFe).left(2).toInt());
    // Contingency redirects only the kinds that keep this section; those sent to the national
    // service below overwrite it.
    if (c.Geral().FormaEmissao == teSVCAN)
        secao = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao == teSVCRS)
        secao = QStringLiteral("SVC-RS");
    // Chooses who receives the batch. The first group stays with the section found above. An EPEC
    // stays there only when UFCodigo is 35 and the model is moNFCe, with a layout of its own; any
    // other EPEC falls through to the national service.
    switch (ev.tpEvento) {
    case teCCe: case teCancelamento: case tePedProrrog1: case tePedProrrog2: case teCanPedProrrog1:
    case teCanPedProrrog2: case teCancSubst:
        break;
    case teEPECNFe:
        if (c.WebServices().UFCodigo() == 35 && c.Geral().ModeloDF() == moNFCe) {
            Layout = LayNFCeEPEC;
            break;
        }
        [[fallthrough]];
    default:
        // the recipient's manifestations and the other kinds go to the national service
        Layout = LayNFeEventoAN;
        secao = QStringLiteral("AN");
    }
    URL.clear();
    m_fxNFe.TFxDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), secao, TpAmb, LayOutToServico(Layout), versao, URL,
                                       Servico, SoapAction);
    // Two decimals, since this text becomes the version in the message and in the detEvento that
    // is validated: 1 gives "1.00".
    VersaoServico = QString::number(versao, 'f', 2);
}

void TNFeEnvEvento::DefinirParametrosIntegrador()
{
    TNFeWebService::DefinirParametrosIntegrador();
    TFxIntegrador *integrador = m_fxNFe.Integrador();
    TNotasFiscais &notas = m_fxNFe.NotasFiscais();
    // The extra parameters describe a sale being cancelled, so they are sent only when an
    // integrator is present, the first event is a cancellation and a note is loaded to take the
    // values from.
    if (!integrador || m_evento.Evento.Count() == 0 || notas.Count() == 0 ||
        m_evento.Evento.Items(0).InfEvento.tpEvento != teCancelamento)
        return;
    NotaFiscal &nota = notas.GetItem(0);
    const fis::TNFe &nfe = nota.NFe();
    integrador->SetParametro(QStringLiteral("versaoDados"), QString::number(nfe.infNFe.Versao(), 'f', 2));
    integrador->SetParametro(QStringLiteral("NumeroNFCe"), nota.NumID());
    integrador->SetParametro(QStringLiteral("DataHoraNFCeGerado"), nfe.Ide.dEmi.toString(QStringLiteral("yyyyMMddHHmmss")));
    integrador->SetParametro(QStringLiteral("ValorNFCe"), nfe.Total.ICMSTot.vNF.toString(2));
}

// Raises EFxNFeException when signing output or event details do not pass the schemas; on a normal
// return DadosMsg holds the signed batch. The caller's events are copied, not changed, until the
// end, where they receive their ids.
void TNFeEnvEvento::DefinirDadosMsg()
{
    TEventoNFe lote;
    lote.idLote = idLote;
    // One detail schema serves the whole batch, namely that of the last event that has one, so the
    // events of a batch need to be of kinds that share it.
    TSchemaNFe schema = schErro;
    bool comSchema = false;
    for (int i = 0; i < m_evento.Evento.Count(); ++i) {
        const TInfEvento &de = m_evento.Evento.Items(i).InfEvento;
        TInfEvento &para = lote.Evento.New()->InfEvento;
        // Environment and CNPJ are the ones DefinirURL took from the first event, not those of the
        // event being copied.
        para.tpAmb = TpAmb;
        para.CNPJ = m_cnpj;
        para.setcOrgao(de.cOrgao());
        para.chNFe = de.chNFe;
        para.dhEvento = de.dhEvento;
        para.tpEvento = de.tpEvento;
        para.nSeqEvento = de.nSeqEvento;
        para.versaoEvento = de.versaoEvento;
        copiarDetalhe(de, para.detEvento);
        TSchemaNFe s = schErro;
        if (schemaDoEvento(de.tpEvento, s)) {
            schema = s;
            comSchema = true;
        }
    }
    lote.Versao = VersaoServico;
    CopiarOpcoesGerador(lote.Gerador);
    lote.GerarXML();
    const QString mensagem = lote.Gerador.ArquivoFormatoXML;
    // The batch is split into the text before the first event and the events themselves, because
    // each event is signed as a document of its own. The closing tag of envEvento, 12 characters
    // long, is removed here and added back after signing.
    const qsizetype iniEventos = mensagem.indexOf(QLatin1String("<evento "));
    const QString cabecalho = iniEventos < 0 ? mensagem : mensagem.left(iniEventos);
    QString eventos = iniEventos < 0 ? QString() : mensagem.mid(iniEventos);
    if (eventos.endsWith(QLatin1String("</envEvento>")))
        eventos.chop(12);

    QByteArray assinados;
    for (int i = 0;; ++i) {
        const QString ev = elemento(eventos, QStringLiteral("evento"), i);
        if (ev.isEmpty())
            break;
        // The signed event is left in DadosMsg, which the next round overwrites, so it is
        // collected at once.
        AssinarDados(ev.toUtf8(), QStringLiteral("evento"), QStringLiteral("infEvento"),
                     QStringLiteral("Falha ao assinar o Envio de Evento "));
        assinados += DadosMsg;
    }
    // A signed event may start with an XML declaration, which is only allowed at the very
    // beginning. The text is therefore cut after it and the batch header goes in between:
    // declaration, header, events, closing tag.
    const qsizetype decl = assinados.indexOf("?>");
    if (decl >= 0)
        DadosMsg = assinados.left(decl + 2) + cabecalho.toUtf8() + assinados.mid(decl + 2) + "</envEvento>";
    else
        DadosMsg = cabecalho.toUtf8() + assinados + "</envEvento>";

    // Nothing goes out that the schemas refuse.
    Msg.clear();
    const double versao = VersaoServico.toDouble();
    // Validation has two stages: the signed batch against the layout's schema, then each event's
    // detail against the schema of its kind.
    const bool valida = m_fxNFe.SSL().Validar(DadosMsg, m_fxNFe.GerarNomeArqSchema(Layout, versao), Msg);
    if (valida && comSchema) {
        const QString arquivo = m_fxNFe.GerarNomeArqSchemaEvento(schema, versao);
        for (int i = 0;; ++i) {
            const QString ev = elemento(eventos, QStringLiteral("evento"), i);
            if (ev.isEmpty())
                break;
            // The detail is wrapped in a detEvento with its own version and namespace, because
            // once cut out of the batch it no longer inherits the namespace from the elements
            // around it.
            const QString detalhe = QStringLiteral("<detEvento versao=\"") + VersaoServico + QStringLiteral("\" ") +
                                    nfemsg::AtributoNamespaceNFe() + QLatin1Char('>') +
                                    conteudo(elemento(ev, QStringLiteral("detEvento"), 0)) +
                                    QStringLiteral("</detEvento>");
            if (!m_fxNFe.SSL().Validar(detalhe.toUtf8(), arquivo, Msg))
                throw EFxNFeException(QStringLiteral("Falha na validação dos dados do Evento: ") + Msg);
        }
        // Hands the ids of the generated events back to the caller's events; TratarResposta builds
        // the file names from them. This happens only after both stages have passed.
        for (int i = 0; i < m_evento.Evento.Count() && i < lote.Evento.Count(); ++i)
            m_evento.Evento.Items(i).InfEvento.id = lote.Evento.Items(i).InfEvento.id;
        return;
    }
    // Reached when the batch is invalid or when no event had a detail schema. In the second case
    // validation may have left no message, so one is supplied.
    if (!comSchema && Msg.isEmpty())
        Msg = QStringLiteral("Schema do Evento não foi definido");
    throw EFxNFeException(QStringLiteral("Falha na validação da Mensagem do Evento: ") + Msg);
}

// True means that the batch was processed, not that its events were registered: the caller has to
// look at the RetInfEvento of each event for that.
bool TNFeEnvEvento::TratarResposta()
{
    m_evento.idLote = idLote;
    ExtrairResposta();
    const QString corpo = DecodificarResposta(RetWS);
    TRetEventoNFe &r = *m_retorno;
    r.Leitor.Arquivo = corpo;
    if (!r.LerXml())
        naoReconhecida(RetWS);
    cStat = r.cStat;
    xMotivo = r.xMotivo;
    Msg = xMotivo;
    TpAmb = r.tpAmb;
    // Any other batch status ends here, with cStat and xMotivo filled and the events' results
    // untouched.
    if (cStat != 128)
        return false;

    const QString versao = m_fxNFe.LerVersaoDeParams(LayNFeEvento);
    // The request as it was signed and sent; its i-th infEvento belongs to the i-th event of
    // m_evento, as DefinirDadosMsg copied them in that order.
    const QString assinado = QString::fromUtf8(DadosMsg);
    for (int i = 0; i < m_evento.Evento.Count(); ++i) {
        TInfEventoCollectionItem &item = m_evento.Evento.Items(i);
        const TInfEvento &ev = item.InfEvento;
        // Two events of one note in one batch each take their own result: by key, type and
        // sequence, or by key alone when the reply leaves the other two out.
        int j = -1;
        for (int k = 0; k < r.retEvento.Count() && j < 0; ++k) {
            const TRetInfEvento &ri = r.retEvento.Items(k).RetInfEvento;
            if (ri.chNFe == ev.chNFe && ri.tpEvento == ev.tpEvento && ri.nSeqEvento == ev.nSeqEvento)
                j = k;
        }
        // The second pass accepts only results that leave out the type or the sequence. For an
        // event with sequence 2, a result saying 1 is not taken, while one saying 0 is.
        for (int k = 0; k < r.retEvento.Count() && j < 0; ++k) {
            const TRetInfEvento &ri = r.retEvento.Items(k).RetInfEvento;
            if (ri.chNFe == ev.chNFe && (ri.tpEvento == teNaoMapeado || ri.nSeqEvento == 0))
                j = k;
        }
        // An event that the reply does not answer keeps the RetInfEvento it had, and the remaining
        // events are still handled.
        if (j < 0)
            continue;
        TRetInfEvento &ri = r.retEvento.Items(j).RetInfEvento;
        TRetInfEvento &res = item.RetInfEvento;
        res.tpAmb = ri.tpAmb;
        res.nProt = ri.nProt;
        res.dhRegEvento = ri.dhRegEvento;
        res.cStat = ri.cStat;
        res.xMotivo = ri.xMotivo;
        // Only these three statuses produce a procEventoNFe. For the others the status and reason
        // are kept and the XML is emptied, so no earlier document remains beside a refusal.
        if (ri.cStat != 135 && ri.cStat != 136 && ri.cStat != 155) {
            res.XML.clear();
            ri.XML.clear();
            continue;
        }
        const QString aspas = QLatin1Char('"') + versao + QLatin1Char('"');
        // Put together from exact pieces of the request, since the signature covers the infEvento
        // as it was sent. Index i counts in the request and j in the reply: if the second event is
        // answered first, i is 1 and j is 0.
        const QString prova = QStringLiteral("<procEventoNFe versao=") + aspas + QLatin1Char(' ') +
                              nfemsg::AtributoNamespaceNFe() + QStringLiteral("><evento versao=") + aspas +
                              QLatin1Char('>') + elemento(assinado, QStringLiteral("infEvento"), i) +
                              QStringLiteral("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">") +
                              elemento(assinado, QStringLiteral("SignedInfo"), i) +
                              elemento(assinado, QStringLiteral("SignatureValue"), i) +
                              elemento(assinado, QStringLiteral("KeyInfo"), i) +
                              QStringLiteral("</Signature></evento><retEvento versao=") + aspas + QLatin1Char('>') +
                              elemento(corpo, QStringLiteral("infEvento"), j) +
                              QStringLiteral("</retEvento></procEventoNFe>");
        TArquivosConfNFe &arquivos = m_configuracoesNFe.Arquivos();
        if (arquivos.Salvar) {
            QString pasta = arquivos.GetPathEvento(m_evento.Evento.Items(0).InfEvento.tpEvento, ev.CNPJ, ev.detEvento.IE);
            // The file name is appended directly to the folder, so the separator has to be there.
            if (!pasta.endsWith(QLatin1Char('/')))
                pasta += QLatin1Char('/');
            // Digitos leaves only the digits of the id that DefinirDadosMsg stored in the event.
            const QString nome = pasta + nfemsg::Digitos(ev.id) + QStringLiteral("-procEventoNFe.xml");
            m_fxNFe.Gravar(nome, prova.toUtf8());
            res.NomeArquivo = nome;
            ri.NomeArquivo = nome;
        }
        // Kept as built: undoing its escapes would turn a "&" or "<" of a justification into markup.
        res.XML = DecodificarResposta(prova.toUtf8());
        ri.XML = res.XML;
    }
    return true;
}

QString TNFeEnvEvento::MontarMsgLog()
{
    // Logs the status of the batch as parsed, not the outcome of each event.
    const TRetEventoNFe &r = *m_retorno;
    QString texto = QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                                   "Status Descrição: %5 \r\n")
                        .arg(r.versao, TipoAmbienteToStr(r.tpAmb), r.verAplic, QString::number(r.cStat), r.xMotivo);
    // Only the first result supplies the receipt time. The line is left out when the reply has no
    // results, and the time is blank when the date is invalid.
    if (r.retEvento.Count() > 0) {
        const QDateTime d = r.retEvento.Items(0).RetInfEvento.dhRegEvento;
        texto += QStringLiteral("Recebimento: %1 \r\n")
                     .arg(d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString());
    }
    return texto;
}
