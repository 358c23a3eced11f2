/*
 * Sends a batch of notes for authorisation and collects the outcome, either from the reply itself
 * or by polling with a receipt. The base of both services picks layout version and address, and
 * its anexarProtocolo writes a protocol onto its note and wraps a processed note into an nfeProc.
 * With Sincrono set, TNFeRecepcao attaches the single protocol at once; otherwise it yields
 * Recibo, which TNFeRetRecepcao needs in its own Recibo field before it runs. The notes are held
 * by reference in m_notas, so both services change the component's own list, and a protocol finds
 * its note by the access key.
 */
#include "nfe/NFeRecepcao.h"
#include "core/DeviceWait.h"
#include "nfe/ConsReciDFe.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/NotasFiscais.h"
#include "nfe/RetConsReciDFe.h"
#include "nfe/RetConsSitNFe.h"
#include "nfe/RetEnvNFe.h"
#include "sat/Integrador.h"

namespace {

QString substituirSemCaixa(QString texto, const QString &de, const QString &para)
{
    return texto.replace(de, para, Qt::CaseInsensitive);
}

} // namespace

// ---- batch services

TNFeWebServiceLote::TNFeWebServiceLote(TFxNFe &owner, TNotasFiscais &notas) : TNFeWebService(owner), m_notas(notas) {}

// The version is chosen before the base step because versaoLayout() hands out m_versaoDF. A first
// note whose version has no match falls back to the configured one, as an empty list does.
void TNFeWebServiceLote::PrepararServico()
{
    if (m_notas.Count() > 0) {
        bool ok = false;
        m_versaoDF = DblToVersaoDF(ok, m_notas.GetItem(0).NFe().infNFe.Versao());
        if (!ok)
            m_versaoDF = m_configuracoesNFe.Geral().VersaoDF;
    } else {
        m_versaoDF = m_configuracoesNFe.Geral().VersaoDF;
    }
    TNFeWebService::PrepararServico();
    HeaderElement = m_versaoDF < ve400 ? m_oldHeaderElement : QString();
}

// Only the first note is looked at, so a batch must not mix models, states or environments.
void TNFeWebServiceLote::DefinirURL()
{
    TConfiguracoesNFe &c = m_configuracoesNFe;
    TfisModeloDF modelo = c.Geral().ModeloDF();
    int ufCodigo = c.WebServices().UFCodigo();
    if (m_notas.Count() > 0) {
        const fis::TNFe &nfe = m_notas.GetItem(0).NFe();
        modelo = nfe.Ide.modelo == 65 ? moNFCe : moNFe;
        ufCodigo = nfe.Ide.cUF;
        if (nfe.Ide.tpAmb != c.WebServices().Ambiente)
            throw EFxNFeException(QStringLiteral("Ambiente do XML (tpAmb) é diferente do configurado no Componente "
                                                 "(Configuracoes.WebServices.Ambiente)"));
    }
    // The contingency services have sections of their own, which replace the state's: state code
    // 35 normally reads section SP, but under teSVCAN it reads SVC-AN.
    QString secao = CodigoUFToStr(ufCodigo);
    if (c.Geral().FormaEmissao == teSVCAN)
        secao = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao == teSVCRS)
        secao = QStringLiteral("SVC-RS");
    // Emptied first so that nothing of an earlier lookup survives if this one fills only some of
    // them.
    VersaoServico.clear();
    URL.clear();
    Servico.clear();
    SoapAction.clear();
    double versao = VersaoDFToDbl(m_versaoDF);
    m_fxNFe.TFxDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), secao, c.WebServices().Ambiente,
                                       LayOutToServico(Layout), versao, URL, Servico, SoapAction);
    VersaoServico = QString::number(versao, 'f', 2);
}

NotaFiscal *TNFeWebServiceLote::notaDaChave(const QString &chave) { return NotaDaChave(m_notas, chave); }

// A digest mismatch raises before the note is touched; a protocol without a digest is not
// compared. The record is then copied even for a rejected note, so its status can be shown, while
// only a processed one goes on to have its document built and filed.
void TNFeWebServiceLote::anexarProtocolo(NotaFiscal &nota, const fis::TProcNFe &p, const QString &xmlProtocolo,
                                         bool processado)
{
    fis::TNFe &nfe = nota.NFe();
    if (m_configuracoesNFe.Geral().ValidarDigest && !p.digVal.isEmpty() && p.digVal != nfe.signature.DigestValue)
        throw EFxNFeException(QStringLiteral("DigestValue do documento ") + nota.NumID() +
                              QStringLiteral(" não confere."));
    fis::TProcNFe &r = nfe.procNFe;
    r.tpAmb = p.tpAmb;
    r.verAplic = p.verAplic;
    r.chNFe = p.chNFe;
    r.dhRecbto = p.dhRecbto;
    r.nProt = p.nProt;
    r.digVal = p.digVal;
    r.cStat = p.cStat;
    r.xMotivo = p.xMotivo;
    r.cMsg = p.cMsg;
    r.xMsg = p.xMsg;
    if (!processado)
        return;

    fis::TProcNFe proc;
    // The note is embedded in a larger document, and XML allows a declaration only at the very
    // start, so its own is removed.
    proc.XML_NFe = QString::fromUtf8(SemDeclaracao(nota.XMLAssinado()));
    proc.XML_prot = xmlProtocolo;
    proc.Versao = VersaoServico;
    CopiarOpcoesGerador(proc.Gerador());
    if (!proc.GerarXML())
        throw EFxNFeException(QStringLiteral("Falha ao montar o nfeProc da nota ") + nota.NumID() +
                              QStringLiteral(": ") + proc.Gerador().ListaDeAlertas.join(QLatin1Char('\n')));
    // Reached only once the nfeProc was built; a failure above leaves procNFe filled but
    // XMLOriginal as it was.
    nota.setXMLOriginal(proc.Gerador().ArquivoFormatoXML.toUtf8());
    arquivarNota(nota);
}

// ---- submission

TNFeRecepcao::TNFeRecepcao(TFxNFe &owner, TNotasFiscais &notas)
    : TNFeWebServiceLote(owner, notas), m_retSinc(std::make_unique<TRetConsSitNFe>()),
      m_retAsync(std::make_unique<TretEnvNFe>())
{
    m_classe = QStringLiteral("TNFeRecepcao");
    definirNomes(QStringLiteral("NFeAutorizacao4"), QStringLiteral("/nfeAutorizacaoLote"),
                 QStringLiteral("NfeAutorizacao"), QStringLiteral("NfeAutorizacaoLote12"));
    Status = stNFeRecepcao;
    Layout = LayNfeAutorizacao;
    ArqEnv = QStringLiteral("env-lot");
    ArqResp = QStringLiteral("rec");
}

TNFeRecepcao::~TNFeRecepcao() = default;

QStringList TNFeRecepcao::ElementosResposta() const
{
    return {QStringLiteral("nfeAutorizacaoLoteResult"), QStringLiteral("nfeAutorizacaoResult"),
            QStringLiteral("nfeAutorizacaoLoteZipResult"), QStringLiteral("nfeResultMsg"),
            QStringLiteral("nfeResultMsgZip"), QStringLiteral("nfeRecepcaoLote2Result")};
}

void TNFeRecepcao::Clear()
{
    TNFeWebServiceLote::Clear();
    Status = stNFeRecepcao;
    Layout = LayNfeAutorizacao;
    ArqEnv = QStringLiteral("env-lot");
    ArqResp = QStringLiteral("rec");
    versao.clear();
    verAplic.clear();
    xMotivo.clear();
    Recibo.clear();
    Protocolo.clear();
    cStat = 0;
    TMed = 0;
    dhRecbto = QDateTime();
    TpAmb = m_configuracoesNFe.WebServices().Ambiente;
    cUF = m_configuracoesNFe.WebServices().UFCodigo();
    // Both readers are replaced, so no protocol of an earlier reply can show up in MontarMsgLog,
    // which reads the key from m_retSinc.
    m_retSinc = std::make_unique<TRetConsSitNFe>();
    m_retAsync = std::make_unique<TretEnvNFe>();
}

// Builds the batch by joining bytes, because passing signed notes through an XML writer could
// alter them and break their signatures. VersaoServico must already have been set by DefinirURL.
void TNFeRecepcao::DefinirDadosMsg()
{
    QByteArray notas;
    for (int i = 0; i < m_notas.Count(); ++i) {
        NotaFiscal &nota = m_notas.GetItem(i);
        const QByteArray xml = nota.XMLAssinado();
        // Only the NFe element: a declaration or an nfeProc wrapper around it is dropped.
        const qsizetype ini = xml.indexOf("<NFe");
        // The search is case-sensitive, so "<NFe" does not match an "<nfeProc" wrapper. An opening
        // tag without a closing one counts as not found. The 6 added below is the length of
        // "</NFe>".
        const qsizetype fim = ini < 0 ? -1 : xml.indexOf("</NFe>", ini);
        if (fim < 0)
            throw EFxNFeException(QStringLiteral("NFe não encontrada no XML da nota ") + nota.NumID());
        notas += xml.mid(ini, fim + 6 - ini);
    }
    DadosMsg = "<enviNFe " + nfemsg::AtributoNamespaceNFe().toUtf8() + " versao=\"" + VersaoServico.toUtf8() +
               "\"><idLote>" + Lote.toUtf8() + "</idLote><indSinc>" + (Sincrono ? "1" : "0") + "</indSinc>" + notas +
               "</enviNFe>";
    // Counted in characters after decoding, not in bytes: an accented letter takes two bytes in
    // UTF-8 but counts once. The limit of 512000 is 500 * 1024, and the message divides without
    // rounding, so 600000 shows as 585.
    const qsizetype tamanho = QString::fromUtf8(DadosMsg).size();
    if (tamanho > 512000)
        falhar(QStringLiteral("Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: ") +
               QString::number(tamanho / 1024) + QStringLiteral(" Kbytes"));
    // A receipt of an earlier batch must not outlive the new message, as MontarPrefixoArquivo
    // reads this field to choose a name.
    Recibo.clear();
}

// The note parameters describe the first note only. Without an integrator or without notes, the
// base parameters are all that is set.
void TNFeRecepcao::DefinirParametrosIntegrador()
{
    TNFeWebServiceLote::DefinirParametrosIntegrador();
    TFxIntegrador *integrador = m_fxNFe.Integrador();
    if (!integrador || m_notas.Count() == 0)
        return;
    NotaFiscal &nota = m_notas.GetItem(0);
    const fis::TNFe &nfe = nota.NFe();
    integrador->SetParametro(QStringLiteral("versaoDados"), QString::number(nfe.infNFe.Versao(), 'f', 2));
    integrador->SetParametro(QStringLiteral("NumeroNFCe"), nota.NumID());
    // Digits only: 5 March 2024 at 14:07:09 becomes 20240305140709.
    integrador->SetParametro(QStringLiteral("DataHoraNFCeGerado"), nfe.Ide.dEmi.toString(QStringLiteral("yyyyMMddHHmmss")));
    integrador->SetParametro(QStringLiteral("ValorNFCe"), nfe.Total.ICMSTot.vNF.toString(2));
}

// The result depends on the mode: with a receipt it means the batch was accepted for processing,
// in synchronous mode that the note's protocol has a processed status.
bool TNFeRecepcao::TratarResposta()
{
    ExtrairResposta();
    if (!Sincrono) {
        TretEnvNFe &r = *m_retAsync;
        r.Leitor.Arquivo = DecodificarResposta(RetWS);
        if (!r.LerXml())
            naoReconhecida(RetWS);
        versao = r.versao;
        TpAmb = r.tpAmb;
        verAplic = r.verAplic;
        cStat = r.cStat;
        xMotivo = r.xMotivo;
        dhRecbto = r.infRec.dhRecbto;
        TMed = r.infRec.tMed;
        cUF = r.cUF;
        Msg = xMotivo;
        Recibo = r.infRec.nRec.trimmed();
        return cStat == 103;
    }

    // The synchronous reply carries one protocol, as a situation reply does.
    QString corpo = DecodificarResposta(RetWS);
    // The element is renamed so that the reader of situation replies can take it. The replacement
    // covers opening and closing tags alike, whatever their case.
    if (corpo.contains(QLatin1String("retEnviNFe"), Qt::CaseInsensitive))
        corpo = substituirSemCaixa(corpo, QStringLiteral("retEnviNFe"), QStringLiteral("retConsSitNFe"));
    else if (corpo.contains(QLatin1String("retConsReciNFe"), Qt::CaseInsensitive))
        corpo = substituirSemCaixa(corpo, QStringLiteral("retConsReciNFe"), QStringLiteral("retConsSitNFe"));
    TRetConsSitNFe &r = *m_retSinc;
    r.Leitor.Arquivo = corpo;
    if (!r.LerXml())
        naoReconhecida(RetWS);
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cUF = r.cUF;
    Recibo = r.nRec.trimmed();
    // A reply without a protocol skips the key check, so the status of the batch itself is
    // reported below.
    const bool temProtocolo = r.protNFe.cStat > 0 || !r.protNFe.chNFe.isEmpty();
    if (temProtocolo && !conferirChaveDoProtocolo(r.protNFe.chNFe, m_notas)) {
        // No answer about the batch's note: nothing of the protocol is taken, Msg tells the key.
        dhRecbto = r.dhRecbto;
        cStat = r.cStat;
        xMotivo = r.xMotivo;
        return false;
    }
    // The protocol's values win over the batch's: a batch status of 104 with a protocol status of
    // 100 leaves cStat at 100. Each value falls back to the batch's when the protocol lacks it.
    dhRecbto = r.protNFe.dhRecbto.isValid() ? r.protNFe.dhRecbto : r.dhRecbto;
    cStat = r.protNFe.cStat > 0 ? r.protNFe.cStat : r.cStat;
    xMotivo = r.protNFe.xMotivo.isEmpty() ? r.xMotivo : r.protNFe.xMotivo;
    Msg = xMotivo;
    // Both levels must be processed. The batch's status is read from r.cStat because the member
    // may by now hold the protocol's. A rejected note stops here, so its procNFe is not changed.
    const bool processado = r.cStat == 104 && TFxNFe::CstatProcessado(r.protNFe.cStat);
    if (!processado)
        return false;
    Protocolo = r.protNFe.nProt;
    if (NotaFiscal *nota = notaDaChave(r.protNFe.chNFe)) {
        fis::TProcNFe p;
        p.Assign(r.protNFe);
        p.tpAmb = r.tpAmb;
        p.verAplic = r.verAplic;
        anexarProtocolo(*nota, p, r.XMLprotNFe, true);
    }
    return true;
}

QString TNFeRecepcao::MontarMsgLog()
{
    const QString recebimento = dhRecbto.isValid() ? dhRecbto.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
    if (Sincrono)
        return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                              "Status Descrição: %5 \r\nUF: %6 \r\ndhRecbto: %7 \r\nchNFe: %8 \r\n")
            .arg(versao, TipoAmbienteToStr(TpAmb), verAplic, QString::number(cStat), xMotivo, CodigoUFToStr(cUF),
                 recebimento, m_retSinc->protNFe.chNFe);
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nStatus Código: %4 \r\n"
                          "Status Descrição: %5 \r\nUF: %6 \r\nRecibo: %7 \r\nRecebimento: %8 \r\nTempo Médio: %9 \r\n")
        .arg(versao, TipoAmbienteToStr(TpAmb), verAplic, QString::number(cStat), xMotivo, CodigoUFToStr(cUF), Recibo,
             recebimento, QString::number(TMed));
}

// In synchronous mode this also sets ArqResp, so calling it has a side effect. A reply with a
// receipt number is named by it with pro-rec; otherwise the batch number goes with pro-lot.
QString TNFeRecepcao::MontarPrefixoArquivo()
{
    if (!Sincrono)
        return Lote;
    if (!Recibo.isEmpty()) {
        ArqResp = QStringLiteral("pro-rec");
        return Recibo;
    }
    ArqResp = QStringLiteral("pro-lot");
    return Lote;
}

// ---- receipt polling

TNFeRetRecepcao::TNFeRetRecepcao(TFxNFe &owner, TNotasFiscais &notas)
    : TNFeWebServiceLote(owner, notas), m_retorno(std::make_unique<TRetConsReciDFe>(QStringLiteral("NFe")))
{
    m_classe = QStringLiteral("TNFeRetRecepcao");
    definirNomes(QStringLiteral("NFeRetAutorizacao4"), QStringLiteral("/nfeRetAutorizacaoLote"),
                 QStringLiteral("NfeRetAutorizacao"), QStringLiteral("NfeRetAutorizacaoLote12"));
    Status = stNFeRetRecepcao;
    Layout = LayNfeRetAutorizacao;
    ArqEnv = QStringLiteral("ped-rec");
    ArqResp = QStringLiteral("pro-rec");
}

TNFeRetRecepcao::~TNFeRetRecepcao() = default;

QStringList TNFeRetRecepcao::ElementosResposta() const
{
    return {QStringLiteral("nfeRetAutorizacaoResult"), QStringLiteral("nfeRetAutorizacaoLoteResult"),
            QStringLiteral("nfeResultMsg"), QStringLiteral("nfeRetRecepcao2Result")};
}

void TNFeRetRecepcao::Clear()
{
    TNFeWebServiceLote::Clear();
    Status = stNFeRetRecepcao;
    Layout = LayNfeRetAutorizacao;
    ArqEnv = QStringLiteral("ped-rec");
    ArqResp = QStringLiteral("pro-rec");
    verAplic.clear();
    xMotivo.clear();
    versao.clear();
    xMsg.clear();
    cStat = 0;
    cMsg = 0;
    TpAmb = m_configuracoesNFe.WebServices().Ambiente;
    cUF = m_configuracoesNFe.WebServices().UFCodigo();
    // The protocols of the previous batch leave its notes before a new batch is asked for.
    for (int i = 0; i < m_retorno->ProtDFe.Count(); ++i)
        if (NotaFiscal *nota = notaDaChave(m_retorno->ProtDFe.Items(i).chDFe)) {
            fis::TProcNFe &r = nota->NFe().procNFe;
            r.verAplic.clear();
            r.chNFe.clear();
            r.dhRecbto = QDateTime();
            r.nProt.clear();
            r.digVal.clear();
            r.cStat = 0;
            r.xMotivo.clear();
            r.cMsg = 0;
            r.xMsg.clear();
        }
    // Replaced only now, because the loop above needs the old protocols' keys to find their notes.
    m_retorno = std::make_unique<TRetConsReciDFe>(QStringLiteral("NFe"));
}

// Recibo has to be set beforehand. The environment comes from the TpAmb field, which Clear takes
// from the configuration and a reply overwrites.
void TNFeRetRecepcao::DefinirDadosMsg()
{
    TConsReciDFe c(VersaoServico, nfemsg::AtributoNamespaceNFe(), QStringLiteral("NFe"));
    c.tpAmb = TpAmb;
    c.nRec = Recibo;
    CopiarOpcoesGerador(c.Gerador);
    c.GerarXML();
    DadosMsg = c.Gerador.ArquivoFormatoXML.toUtf8();
}

void TNFeRetRecepcao::DefinirParametrosIntegrador()
{
    TNFeWebServiceLote::DefinirParametrosIntegrador();
    versaoDadosConfigurada();
}

// True here means still in process (105), not success: Executar uses it to decide whether to ask
// again. The protocols stay in m_retorno for ProcessarProtocolos.
bool TNFeRetRecepcao::TratarResposta()
{
    ExtrairResposta();
    TRetConsReciDFe &r = *m_retorno;
    r.Leitor.Arquivo = DecodificarResposta(RetWS);
    if (!r.LerXML())
        naoReconhecida(RetWS);
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    cUF = r.cUF;
    xMotivo = r.xMotivo;
    cMsg = r.cMsg;
    xMsg = r.xMsg;
    Msg = xMotivo;
    return cStat == 105;
}

void TNFeRetRecepcao::EncerrarServico()
{
    // The status stays for the whole polling loop.
    m_fxNFe.SSL().setSSLType(m_oldSSLType);
    HeaderElement = m_oldHeaderElement;
}

// Waits once, asks, then repeats while the reply says 105: with Tentativas at 5 there are at most
// six requests. The status is set here and not per request, so the error path has to reset it as
// well.
bool TNFeRetRecepcao::Executar()
{
    TWebServicesConf &ws = m_configuracoesNFe.WebServices();
    m_fxNFe.SetStatus(stNFeRetRecepcao);
    try {
        DeviceWait::sleep(int(ws.AguardarConsultaRet));
        bool emProcessamento = TNFeWebServiceLote::Executar();
        for (int tentativa = 0; emProcessamento && tentativa < ws.Tentativas(); ++tentativa) {
            // The wait is in milliseconds, and a configured interval below 1000 is raised to one
            // second.
            DeviceWait::sleep(int(qMax<quint32>(1000, ws.IntervaloTentativas())));
            emProcessamento = TNFeWebServiceLote::Executar();
        }
    } catch (...) {
        m_fxNFe.SetStatus(stIdle);
        throw;
    }
    m_fxNFe.SetStatus(stIdle);
    // cStat is tested first because ProcessarProtocolos overwrites it with the first matched
    // protocol's status: after a processed batch it can read 100 instead of 104.
    return cStat == 104 && ProcessarProtocolos();
}

// Works in two passes: the first attaches protocols to notes, the second goes through the whole
// list, so an unconfirmed note for which no protocol came is reported too.
bool TNFeRetRecepcao::ProcessarProtocolos()
{
    TProtDFeCollection &prots = m_retorno->ProtDFe;
    // A protocol whose key is no valid key of the batch is taken for no note, and the batch is not
    // confirmed: the reply did not answer for it.
    QString recusa;
    const TProtDFeCollectionItem *primeiro = nullptr;
    for (int i = 0; i < prots.Count(); ++i) {
        const TProtDFeCollectionItem &item = prots.Items(i);
        if (!conferirChaveDoProtocolo(item.chDFe, m_notas)) {
            // The key check leaves its reason in Msg. The first one is set aside, because Msg is
            // rewritten further down.
            if (recusa.isEmpty())
                recusa = Msg;
            continue;
        }
        if (!primeiro)
            primeiro = &item;
        NotaFiscal *nota = notaDaChave(item.chDFe);
        fis::TProcNFe p;
        p.tpAmb = item.tpAmb;
        p.verAplic = item.verAplic;
        p.chNFe = item.chDFe;
        p.dhRecbto = item.dhRecbto;
        p.nProt = item.nProt;
        p.digVal = item.digVal;
        p.cStat = item.cStat;
        p.xMotivo = item.xMotivo;
        p.cMsg = item.cMsg;
        p.xMsg = item.xMsg;
        // For a rejected note the last argument is false: status and reason land in the note,
        // where the second pass reads them, but no nfeProc is built.
        anexarProtocolo(*nota, p, item.XMLprotDFe, TFxNFe::CstatProcessado(item.cStat));
    }

    bool algumaConfirmada = false;
    QString naoConfirmadas;
    for (int i = 0; i < m_notas.Count(); ++i) {
        NotaFiscal &nota = m_notas.GetItem(i);
        if (nota.Confirmada()) {
            algumaConfirmada = true;
            continue;
        }
        // One line per note: number 15 with status 204 and reason "X" gives "15->204-X".
        naoConfirmadas += QString::number(nota.NFe().Ide.nNF) + QStringLiteral("->") +
                          QString::number(nota.NFe().procNFe.cStat) + QLatin1Char('-') + nota.NFe().procNFe.xMotivo +
                          QLatin1Char('\n');
    }
    if (primeiro) {
        xMotivo = primeiro->xMotivo;
        Msg = xMotivo;
        ChaveNFe = primeiro->chDFe;
        Protocolo = primeiro->nProt;
        cStat = primeiro->cStat;
    }
    // Later assignments win: the list of unconfirmed notes replaces the first protocol's reason,
    // and a refused key replaces both.
    if (!naoConfirmadas.isEmpty())
        Msg = QStringLiteral("Nota(s) não confirmadas:\n") + naoConfirmadas;
    if (!recusa.isEmpty()) {
        Msg = recusa;
        // False even when some notes were confirmed; those keep the protocols already attached.
        return false;
    }
    return algumaConfirmada;
}

QString TNFeRetRecepcao::MontarMsgLog()
{
    return QStringLiteral("Versão Layout: %1 \r\nAmbiente: %2 \r\nVersão Aplicativo: %3 \r\nRecibo: %4 \r\n"
                          "Status Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\ncMsg: %8 \r\nxMsg: %9 \r\n")
        .arg(versao, TipoAmbienteToStr(TpAmb), verAplic, Recibo, QString::number(cStat), xMotivo, CodigoUFToStr(cUF),
             QString::number(cMsg), xMsg);
}
