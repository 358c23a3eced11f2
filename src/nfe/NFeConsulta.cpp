/*
 * Asks for the situation of one note by its access key and applies the answer to the loaded note
 * with that key. The key has to be set first, because the address, the SOAP header, the message
 * and the check of the reply all derive from m_chave. DefinirURL settles TpAmb and VersaoServico,
 * which DefinirDadosMsg then writes into the request. TratarResposta fills the public members,
 * chooses which protocol stands and updates the note, its XML and the archive. Events are cut from
 * the raw reply text, so their content stays as received.
 */
#include "nfe/NFeConsulta.h"
#include "core/Clock.h"
#include "fiscal_xml/ChaveAcesso.h"
#include "nfe/ConsSitNFe.h"
#include "nfe/FxNFe.h"
#include "nfe/MensagemNFe.h"
#include "nfe/NotasFiscais.h"
#include "sat/Integrador.h"
#include <QRegularExpression>

namespace {

// The content of the first element `nome` of `texto` (without its tags), or "".
QString conteudoDoElemento(const QString &texto, const QString &nome)
{
    // The name is searched without its closing bracket, so a start tag with attributes is found
    // too. A failed search gives -1, which carries through the next steps to the empty result.
    const qsizetype ini = texto.indexOf(QLatin1Char('<') + nome);
    const qsizetype gt = ini < 0 ? -1 : texto.indexOf(QLatin1Char('>'), ini);
    const qsizetype fim = gt < 0 ? -1 : texto.indexOf(QStringLiteral("</") + nome + QLatin1Char('>'), gt);
    return fim < 0 ? QString() : texto.mid(gt + 1, fim - gt - 1);
}

// Stricter than conteudoDoElemento: the start tag must have no attributes. For a cStat of 135 the
// tag takes 7 characters, the end tag is found at 10 and mid(7, 3) gives "135". The first match
// wins; an absent or unclosed element gives "".
QString campo(const QString &texto, const QString &nome)
{
    const QString tag = QLatin1Char('<') + nome + QLatin1Char('>');
    const qsizetype ini = texto.indexOf(tag);
    const qsizetype fim = ini < 0 ? -1 : texto.indexOf(QStringLiteral("</") + nome + QLatin1Char('>'), ini);
    return fim < 0 ? QString() : texto.mid(ini + tag.size(), fim - ini - tag.size());
}

bool soDigitos(const QString &s)
{
    for (QChar c : s)
        if (!c.isDigit())
            return false;
    // The loop finds no fault with an empty string, so emptiness is refused here.
    return !s.isEmpty();
}

} // namespace

// The notes are held by reference and must outlive this object. Status, Layout, ArqEnv and ArqResp
// are set again in Clear, so a change to one of them belongs in both places.
TNFeConsulta::TNFeConsulta(TFxNFe &owner, TNotasFiscais &notas) : TNFeWebService(owner), m_notas(notas)
{
    m_classe = QStringLiteral("TNFeConsulta");
    definirNomes(QStringLiteral("NFeConsultaProtocolo4"), QStringLiteral("/nfeConsultaNF"),
                 QStringLiteral("NfeConsulta2"), QStringLiteral("NfeConsulta2Soap12"));
    Status = stNFeConsulta;
    Layout = LayNfeConsulta;
    ArqEnv = QStringLiteral("ped-sit");
    ArqResp = QStringLiteral("sit");
}

QStringList TNFeConsulta::ElementosResposta() const
{
    return {QStringLiteral("NfeConsultaNF2Result"), QStringLiteral("NfeConsultaNFResult"),
            QStringLiteral("nfeResultMsg")};
}

// Passing the key already held returns at once, and so does an empty key while none is set. When a
// key is refused, m_chave keeps its former value.
void TNFeConsulta::setNFeChave(const QString &chave)
{
    if (chave == m_chave)
        return;
    const QString digitos = nfemsg::Digitos(chave);
    if (!ValidarChaveAcesso(digitos))
        throw EFxNFeException(QStringLiteral("Chave \"") + chave + QStringLiteral("\" inválida."));
    m_chave = digitos;
}

// Drops the results of the last query but keeps m_chave and ExtrairEventos, so the same key can be
// asked again. The base is cleared first so that the values assigned here are the ones that stand.
void TNFeConsulta::Clear()
{
    TNFeWebService::Clear();
    Status = stNFeConsulta;
    Layout = LayNfeConsulta;
    ArqEnv = QStringLiteral("ped-sit");
    ArqResp = QStringLiteral("sit");
    verAplic.clear();
    XMotivo.clear();
    Protocolo.clear();
    versao.clear();
    RetNFeDFe.clear();
    cStat = 0;
    DhRecbto = QDateTime();
    // Configured values hold only until DefinirURL takes the environment from a loaded note and
    // the state from the key.
    TpAmb = m_configuracoesNFe.WebServices().Ambiente;
    cUF = m_configuracoesNFe.WebServices().UFCodigo();
    protNFe = fis::TProcNFe();
    retCancNFe = TRetCancNFe();
    procEventoNFe.Clear();
    ProcEventoCancelamento.clear();
    ChaveRecusada = false;
}

// Must run before DefinirDadosMsg, which uses the TpAmb and VersaoServico set here. The key, not
// the configuration, decides the model and the state: a key starting with 35 gives cUF 35.
void TNFeConsulta::DefinirURL()
{
    TConfiguracoesNFe &c = m_configuracoesNFe;
    VersaoServico.clear();
    URL.clear();
    const TfisModeloDF modelo = ModeloPelaChave(m_chave);
    cUF = m_chave.left(2).toInt();
    // With notes loaded, the first one decides the environment, whether or not it is the note
    // being asked about.
    TpAmb = m_notas.Count() > 0 ? m_notas.GetItem(0).NFe().Ide.tpAmb : c.WebServices().Ambiente;
    QString secao = CodigoUFToStr(cUF);
    // Under SVC contingency the virtual service answers in place of the state's own, so its
    // section replaces the state's in the lookup.
    if (c.Geral().FormaEmissao == teSVCAN)
        secao = QStringLiteral("SVC-AN");
    else if (c.Geral().FormaEmissao == teSVCRS)
        secao = QStringLiteral("SVC-RS");
    // This local number hides the member versao, which is the text version of the last reply.
    double versao = VersaoDFToDbl(c.Geral().VersaoDF);
    m_fxNFe.TFxDFe::LerServicoDeParams(ModeloDFToPrefixo(modelo), secao, TpAmb, LayOutToServico(Layout), versao, URL,
                                       Servico, SoapAction);
    // Two decimals are forced because the text goes into the message as its version: 4 becomes
    // "4.00".
    VersaoServico = QString::number(versao, 'f', 2);
}

QString TNFeConsulta::MontarUFSoap()
{
    return QStringLiteral("<cUF>") + QString::number(m_chave.left(2).toInt()) + QStringLiteral("</cUF>");
}

void TNFeConsulta::DefinirDadosMsg()
{
    TConsSitNFe c;
    c.tpAmb = TpAmb;
    c.chNFe = m_chave;
    c.Versao = VersaoServico;
    CopiarOpcoesGerador(c.Gerador);
    c.GerarXML();
    DadosMsg = c.Gerador.ArquivoFormatoXML.toUtf8();
}

void TNFeConsulta::DefinirParametrosIntegrador()
{
    TNFeWebService::DefinirParametrosIntegrador();
    versaoDadosConfigurada();
}

// Returns true only for a processed or cancelled note whose protocol passes the key check. On
// false the status members still tell the reason, since they are filled before either test. The
// digest check and the rebuilding of the nfeProc can raise EFxNFeException.
bool TNFeConsulta::TratarResposta()
{
    ExtrairResposta();
    const QString corpo = DecodificarResposta(RetWS);
    TRetConsSitNFe r;
    r.Leitor.Arquivo = corpo;
    if (!r.LerXml())
        naoReconhecida(RetWS);
    versao = r.versao;
    TpAmb = r.tpAmb;
    verAplic = r.verAplic;
    cStat = r.cStat;
    XMotivo = r.xMotivo;
    cUF = r.cUF;
    Msg = XMotivo;
    // A protocol of another key answers for another note: nothing of the reply is taken.
    if ((r.protNFe.cStat > 0 || !r.protNFe.chNFe.isEmpty()) && !conferirChaveDoProtocolo(r.protNFe.chNFe, QStringList{m_chave})) {
        // Status, reason and environment already hold the reply's values here; the protocols, the
        // events and the loaded note are left alone. A reply without any protocol, as for an
        // unknown key, skips this check.
        ChaveRecusada = true;
        return false;
    }

    bool achouProtocolo = false;
    // The protocol that stands is chosen by precedence: a cancellation event overrides retCancNFe,
    // and the authorisation protocol serves only when neither exists. Protocolo, DhRecbto and Msg
    // are set together so that they describe the same act.
    if (r.retCancNFe.cStat > 0) {
        retCancNFe = r.retCancNFe;
        Protocolo = r.retCancNFe.nProt;
        DhRecbto = r.retCancNFe.dhRecbto;
        Msg = r.xMotivo;
        achouProtocolo = true;
    }
    protNFe.Assign(r.protNFe);
    procEventoNFe = r.procEventoNFe;
    // A cancellation registered as an event stands for the cancellation; the last one wins.
    for (int e = 0; e < procEventoNFe.Count(); ++e) {
        const TRetEventoNFe &ev = procEventoNFe.Items(e).RetEventoNFe;
        for (int i = 0; i < ev.retEvento.Count(); ++i) {
            const TRetInfEvento &ri = ev.retEvento.Items(i).RetInfEvento;
            if (ri.tpEvento == teCancelamento || ri.tpEvento == teCancSubst) {
                achouProtocolo = true;
                Protocolo = ri.nProt;
                DhRecbto = ri.dhRegEvento;
                Msg = ri.xMotivo;
            }
        }
    }
    if (!achouProtocolo && !protNFe.nProt.isEmpty()) {
        Protocolo = protNFe.nProt;
        DhRecbto = protNFe.dhRecbto;
        Msg = protNFe.xMotivo;
    }

    if (!TFxNFe::CstatProcessado(cStat) && !TFxNFe::CstatCancelada(cStat))
        return false;

    // The raw text of the events, from the first procEventoNFe up to the end of retConsSitNFe, or
    // to the end of the reply when that end tag is missing. It stays empty when there are no
    // events, and the steps below test for that.
    QString bloco;
    const qsizetype iniEventos = corpo.indexOf(QLatin1String("<procEventoNFe"));
    if (iniEventos >= 0) {
        const qsizetype fim = corpo.indexOf(QLatin1String("</retConsSitNFe"), iniEventos);
        bloco = corpo.mid(iniEventos, fim < 0 ? -1 : fim - iniEventos);
    }
    for (const auto &evento : EventosDoBloco(bloco)) {
        // The search starts at retEvento so that the status read is the answer to the event and
        // not a cStat found earlier in its text.
        const QString registro = campo(evento.first.mid(evento.first.indexOf(QLatin1String("<retEvento"))), QStringLiteral("cStat"));
        if (campo(evento.first, QStringLiteral("tpEvento")) == QLatin1String("110111") &&
            campo(evento.first, QStringLiteral("chNFe")) == m_chave &&
            (registro == QLatin1String("135") || registro == QLatin1String("155")))
            ProcEventoCancelamento = evento.second;
    }
    TArquivosConfNFe &arquivos = m_configuracoesNFe.Arquivos();
    // Without loaded notes there is nothing to update, so only the events can be written, and the
    // query still counts as successful.
    if (m_notas.Count() == 0) {
        if (ExtrairEventos && arquivos.Salvar && !bloco.isEmpty())
            GravarEventosExtraidos(bloco);
        return true;
    }
    NotaFiscal *nota = NotaDaChave(m_notas, m_chave);
    if (!nota)
        return true;

    // Decides whether the note is rewritten. With AtualizarXMLCancelado off, a cancelled note is
    // first excluded, but an authorised or denied protNFe in the same reply includes it again; it
    // then goes through the second branch below and receives that protocol, not the
    // cancellation's.
    const bool cancelada = TFxNFe::CstatCancelada(cStat);
    const bool atualizarCancelado = m_configuracoesNFe.Geral().AtualizarXMLCancelado;
    bool atualizar = !r.XMLprotNFe.isEmpty();
    if (cancelada && !atualizarCancelado)
        atualizar = false;
    if (TFxNFe::CstatProcessado(protNFe.cStat))
        atualizar = true;

    fis::TNFe &nfe = nota->NFe();
    // Compared only when both digests are present. The exception comes before procNFe is touched,
    // so a note that differs keeps its protocol and XML.
    if (m_configuracoesNFe.Geral().ValidarDigest && !protNFe.digVal.isEmpty() &&
        !nfe.signature.DigestValue.isEmpty() && protNFe.digVal.compare(nfe.signature.DigestValue, Qt::CaseInsensitive) != 0)
        throw EFxNFeException(QStringLiteral("DigestValue do documento ") + nota->NumID() +
                              QStringLiteral(" não confere."));
    // Set even when the note is not rewritten; the second branch below replaces it with the
    // protocol's own status.
    nfe.procNFe.cStat = cStat;
    if (atualizar) {
        fis::TProcNFe &p = nfe.procNFe;
        // Here procNFe describes the cancellation, through the Protocolo and DhRecbto chosen
        // above, while the digest and version still come from the authorisation protocol.
        if (cancelada && atualizarCancelado) {
            p.tpAmb = TpAmb;
            p.verAplic = verAplic;
            p.chNFe = r.chNFe;
            p.cStat = cStat;
            p.xMotivo = XMotivo;
            p.dhRecbto = DhRecbto;
            p.nProt = Protocolo;
            p.digVal = protNFe.digVal;
            p.Versao = protNFe.Versao;
            nota->GerarXML();
        } else {
            p.tpAmb = protNFe.tpAmb;
            p.verAplic = protNFe.verAplic;
            p.chNFe = protNFe.chNFe;
            p.dhRecbto = protNFe.dhRecbto;
            p.nProt = protNFe.nProt;
            p.digVal = protNFe.digVal;
            p.cStat = protNFe.cStat;
            p.xMotivo = protNFe.xMotivo;
            p.Versao = protNFe.Versao;
            p.cMsg = protNFe.cMsg;
            p.xMsg = protNFe.xMsg;
            fis::TProcNFe proc;
            // The nfeProc joins the note's original text and the protocol's raw text, because
            // generating the signed note again could invalidate its signature. The XML declaration
            // has to go, as it may not stand inside another document.
            proc.XML_NFe = QString::fromUtf8(SemDeclaracao(nota->XMLOriginal()));
            proc.XML_prot = r.XMLprotNFe;
            proc.Versao = protNFe.Versao.isEmpty() ? VersaoServico : protNFe.Versao;
            CopiarOpcoesGerador(proc.Gerador());
            if (!proc.GerarXML())
                throw EFxNFeException(QStringLiteral("Falha ao montar o nfeProc da nota ") + nota->NumID() +
                                      QStringLiteral(": ") + proc.Gerador().ListaDeAlertas.join(QLatin1Char('\n')));
            nota->setXMLOriginal(proc.Gerador().ArquivoFormatoXML.toUtf8());
        }
    }

    RetNFeDFe.clear();
    if (!bloco.isEmpty()) {
        const QString aspasVersao = QLatin1Char('"') + versao + QLatin1Char('"');
        // The nfeProc content is read from the XML just stored, so this must follow the update
        // above. If the note holds no nfeProc, the procNFe part is empty.
        RetNFeDFe = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=") + aspasVersao +
                    QLatin1Char('>') + conteudoDoElemento(QString::fromUtf8(nota->XMLOriginal()), QStringLiteral("nfeProc")) +
                    QStringLiteral("</procNFe><procEventoNFe versao=") + aspasVersao + QLatin1Char('>') + bloco +
                    QStringLiteral("</procEventoNFe></NFeDFe>");
    }

    if (arquivos.Salvar && atualizar) {
        // EmissaoPathNFe files the note under its emission date; otherwise the current date picks
        // the folder.
        const QDateTime data = arquivos.EmissaoPathNFe ? nfe.Ide.dEmi : Clock::now();
        const QString pasta = arquivos.GetPathNFe(data, nfe.Emit.CNPJCPF, nfe.Emit.IE, nfe.Ide.modelo);
        if (!RetNFeDFe.isEmpty())
            m_fxNFe.Gravar(m_chave + QStringLiteral("-NFeDFe.xml"), RetNFeDFe.toUtf8(), pasta);
        arquivarNota(*nota);
        if (ExtrairEventos && !bloco.isEmpty())
            GravarEventosExtraidos(bloco);
    }
    return true;
}

// Cuts the block event by event, resuming after each end tag; an element without an end stops the
// search and the earlier events are kept. Since versao is the fallback version, it must be set
// from the reply beforehand.
QList<QPair<QString, QString>> TNFeConsulta::EventosDoBloco(const QString &bloco) const
{
    QList<QPair<QString, QString>> eventos;
    const QString abre = QStringLiteral("<procEventoNFe"), fecha = QStringLiteral("</procEventoNFe>");
    qsizetype pos = 0;
    while ((pos = bloco.indexOf(abre, pos)) >= 0) {
        const qsizetype gt = bloco.indexOf(QLatin1Char('>'), pos);
        const qsizetype fim = gt < 0 ? -1 : bloco.indexOf(fecha, gt);
        if (fim < 0)
            break;
        // The event's own layout version (1.00), else the reply's.
        static const QRegularExpression versaoEvento(QStringLiteral("versao=\"([0-9.]+)\""));
        const QRegularExpressionMatch v = versaoEvento.match(bloco.mid(pos, gt - pos));
        const QString conteudo = bloco.mid(gt + 1, fim - gt - 1);
        pos = fim + fecha.size();
        // The start tag is written anew with the namespace, which the element inherited from the
        // reply and would lose once cut out of it.
        eventos.append({conteudo, QStringLiteral("<procEventoNFe versao=\"") + (v.hasMatch() ? v.captured(1) : versao) +
                                      QStringLiteral("\" ") + nfemsg::AtributoNamespaceNFe() + QLatin1Char('>') + conteudo + fecha});
    }
    return eventos;
}

void TNFeConsulta::GravarEventosExtraidos(const QString &bloco)
{
    for (const auto &[conteudo, xml] : EventosDoBloco(bloco)) {
        // The event's id names the file only when it is what an id is, 52 digits: a reply never
        // chooses a path.
        QString nome;
        const qsizetype id = conteudo.indexOf(QLatin1String("Id=\"ID"));
        // The searched prefix has 6 characters, so the digits begin at id + 6. The size is tested
        // as well because mid returns a shorter piece near the end of the text.
        if (id >= 0 && soDigitos(conteudo.mid(id + 6, 52)) && conteudo.mid(id + 6, 52).size() == 52)
            nome = conteudo.mid(id + 6, 52);
        else
            nome = Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
        bool ok = false;
        const TfisTpEvento tipo = StrToTpEventoNFe(ok, campo(conteudo, QStringLiteral("tpEvento")));
        const QString pasta = m_configuracoesNFe.Arquivos().GetPathEvento(tipo, campo(conteudo, QStringLiteral("CNPJ")));
        m_fxNFe.Gravar(nome + QStringLiteral("-procEventoNFe.xml"), xml.toUtf8(), pasta);
    }
}

QString TNFeConsulta::MontarMsgLog()
{
    // The values go through a single arg call, so a percent sign inside XMotivo is not taken for a
    // placeholder, as it could be with chained calls. An invalid DhRecbto is logged as blank.
    return QStringLiteral("Versão Layout: %1 \r\nIdentificador: %2 \r\nAmbiente: %3 \r\nVersão Aplicativo: %4 \r\n"
                          "Status Código: %5 \r\nStatus Descrição: %6 \r\nUF: %7 \r\nChave Acesso: %8 \r\n"
                          "Recebimento: %9 \r\nProtocolo: %10 \r\nDigest Value: %11 \r\n")
        .arg(versao, m_chave, TipoAmbienteToStr(TpAmb), verAplic, QString::number(cStat), XMotivo, CodigoUFToStr(cUF),
             m_chave, DhRecbto.isValid() ? DhRecbto.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString(),
             Protocolo, protNFe.digVal);
}
