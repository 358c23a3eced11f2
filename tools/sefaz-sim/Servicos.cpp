/*
 * Answers the SOAP requests of the electronic invoice services in place of the tax authorities.
 * atender() stores each request, checks its path, headers and envelope, and lets processar() pass
 * the message to one operation, which returns the reply XML and sets cStat. It then wraps that
 * XML, applies the fault the control asks for and writes a log line. The operations are tied
 * together by the state: autorizacao() stores a receipt with its finished protocols, recibo()
 * hands them out, and consulta() looks at the same receipt to tell whether a note counts as
 * processed.
 */
#include "Servicos.h"

#include "Certificado.h"
#include "Chave.h"
#include "Eventos.h"
#include "Nfe.h"
#include "Xml.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

using namespace fsim;

namespace {

// Both demanded of incoming envelopes and written in replies; an envelope of another SOAP version
// has a different namespace and gets a VersionMismatch fault.
const char *kSoap12 = "http://www.w3.org/2003/05/soap-envelope";

// Ties the last path segment to an operation, a version and the names used in the SOAP exchange.
// Both generations lead to the same operations, so a new service needs an entry here and, if its
// operation is new, a branch in processar(). The list is static, so pointers into it stay valid
// until the program ends.
const QList<ServicoWs> &tabela()
{
    static const QList<ServicoWs> t{
        {"NFeStatusServico4", "status", "4.00", "/nfeStatusServicoNF", "nfeResultMsg"},
        {"NFeAutorizacao4", "autorizacao", "4.00", "/nfeAutorizacaoLote", "nfeResultMsg"},
        {"NFeRetAutorizacao4", "recibo", "4.00", "/nfeRetAutorizacaoLote", "nfeResultMsg"},
        {"NFeConsultaProtocolo4", "consulta", "4.00", "/nfeConsultaNF", "nfeResultMsg"},
        {"NFeInutilizacao4", "inutilizacao", "4.00", "/nfeInutilizacaoNF", "nfeResultMsg"},
        {"NFeRecepcaoEvento4", "evento", "4.00", "/nfeRecepcaoEvento", "nfeResultMsg"},
        {"NFeDistribuicaoDFe", "distribuicao", "1.01", "/nfeDistDFeInteresse", "nfeDistDFeInteresseResult",
         "nfeDistDFeInteresse"},
        {"NfeStatusServico2", "status", "3.10", "", "nfeStatusServicoNF2Result"},
        {"NfeAutorizacao", "autorizacao", "3.10", "", "nfeAutorizacaoLoteResult"},
        {"NfeRetAutorizacao", "recibo", "3.10", "", "nfeRetAutorizacaoLoteResult"},
        {"NfeConsulta2", "consulta", "3.10", "", "nfeConsultaNF2Result"},
        {"NfeInutilizacao2", "inutilizacao", "3.10", "", "nfeInutilizacaoNF2Result"},
        {"RecepcaoEvento", "evento", "3.10", "", "nfeRecepcaoEventoResult"},
    };
    return t;
}

// The cUF an authority of the path writes in its answers: a state's own, the shared ones' host.
int codigoAutoridade(const QString &sigla)
{
    static const QMap<QString, int> compartilhadas{{"AN", 91}, {"SVRS", 43}, {"SVAN", 91}, {"SVC-AN", 91}, {"SVC-RS", 43}};
    // A shared authority takes its code from the map, and other names go to codigoUF(). A result
    // of 0 means an unknown authority, which atender() answers with 404.
    return compartilhadas.value(sigla, codigoUF(sigla));
}

// The model a path serves: /ws/ NF-e, /ws-nfce/ NFC-e.
int modeloDoCaminho(const QString &raiz) { return raiz == "ws" ? 55 : raiz == "ws-nfce" ? 65 : 0; }

// The code is given without its prefix, as "Sender" or "Receiver". The reason goes through esc()
// because it can quote the path, the action or a parser message.
QByteArray fault(const QString &code, const QString &reason)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12 +
           "\"><soap:Body><soap:Fault><soap:Code><soap:Value>soap:" + code.toUtf8() +
           "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" + esc(reason) +
           "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

// The HTTP status is chosen apart from the SOAP code: an unknown service is 404 and a wrong
// content type 415, both with the code "Sender".
Resposta faultResposta(int http, const QString &code, const QString &reason)
{
    Resposta r;
    r.http = http;
    r.corpo = fault(code, reason);
    return r;
}

} // namespace

// Compares the whole name with its letter case, so "NfeAutorizacao" finds the 3.10 service and
// "NFeAutorizacao4" the 4.00 one. Returns null when there is no such service.
const ServicoWs *servicoPorNome(const QString &nome)
{
    for (const ServicoWs &s : tabela())
        if (s.nome == nome) return &s;
    return nullptr;
}

QList<ServicoWs> todosServicos() { return tabela(); }

// What the operations need to know about one request. msg points into the tree owned by doc and is
// valid only as long as doc is. atender() fills the fields by position, so a change of their order
// must be made there too.
struct SefazSim::Mensagem {
    const ServicoWs &servico;
    int modelo;                // 55 or 65, by the path
    QString autoridade;        // SP, CE, AN, SVRS ...
    QString tpAmbServico;      // "1" production, "2" homologation
    std::unique_ptr<XmlDoc> doc;
    xmlNodePtr msg = nullptr;  // the request message: consStatServ, enviNFe ...
    QString host;
    QString cnpjCertificado;   // of the TLS client certificate
    QString dh;                // reply time, with the control's clock skew
    int cUF = 0;
};

SefazSim::SefazSim(Estado &estado, const Confianca &confianca, Controle controle, Diario diario, Relogio relogio,
                   QString pastaXsd, QString pastaDfe)
    : m_estado(estado), m_confianca(confianca), m_controle(std::move(controle)), m_diario(std::move(diario)),
      m_relogio(relogio), m_schemas(std::move(pastaXsd)), m_acervo(std::move(pastaDfe))
{
}

Resposta SefazSim::atender(const Requisicao &req)
{
    // Kept until the function returns, so the counter, the operation's changes to the state and
    // the log line belong to one request at a time.
    auto travado = m_estado.lock();
    const qint64 n = m_estado.proximo("requisicao");
    // Request 42 is stored as 000042.xml; mid(12) cuts off "requisicoes/", while the log keeps the
    // full relative path. The body is saved before the checks, so refused requests can be looked
    // up as well.
    const QString arquivo = QString("requisicoes/%1.xml").arg(n, 6, 10, QChar('0'));
    m_estado.gravarDocumento("requisicoes", arquivo.mid(12), req.corpo);

    Resposta r;
    QString servicoNome, falha;
    // The checks sit in a lambda called on the spot: a return leaves them early but still reaches
    // the log line below.
    [&] {
        // /ws/<authority>/<P|H>/<service> for NF-e, /ws-nfce/... for NFC-e
        const QStringList partes = req.caminho.split('/', Qt::SkipEmptyParts);
        // The count of four segments is tested first, since at() needs them to exist.
        // /ws/SP/H/NFeStatusServico4 gives model 55, authority SP and homologation.
        const ServicoWs *s = partes.size() == 4 && modeloDoCaminho(partes.at(0)) ? servicoPorNome(partes.at(3)) : nullptr;
        // When s is null the rest is not evaluated, so the segments and s->operacao are read only
        // for a path of the right shape.
        if (!s || (partes.at(2) != "P" && partes.at(2) != "H") || codigoAutoridade(partes.at(1)) == 0 ||
            (s->operacao == "distribuicao" && partes.at(0) != "ws")) {
            r = faultResposta(404, "Sender", "Servico inexistente: " + req.caminho);
            return;
        }
        servicoNome = s->nome;
        // Only the start is compared, so parameters such as a charset may follow.
        if (!req.contentType.toLower().startsWith("application/soap+xml")) {
            r = faultResposta(415, "Sender", "Content-Type deve ser application/soap+xml");
            return;
        }
        QString action = req.soapAction.trimmed();
        // The header value may come with or without quotes. An empty action is accepted; only a
        // wrong one is refused.
        if (action.size() >= 2 && action.startsWith('"') && action.endsWith('"')) action = action.mid(1, action.size() - 2);
        if (!action.isEmpty() && action != s->acaoEsperada()) {
            r = faultResposta(500, "Sender", "SOAPAction invalida: " + action);
            return;
        }
        QString erro;
        Mensagem m{*s, modeloDoCaminho(partes.at(0)), partes.at(1), partes.at(2) == "P" ? "1" : "2",
                   XmlDoc::parse(req.corpo, &erro), nullptr, req.hostLocal, certInfo(req.certDer).cnpj, {}, 0};
        if (!m.doc) {
            r = faultResposta(500, "Sender", "XML mal formado: " + erro);
            return;
        }
        xmlNodePtr env = m.doc->root();
        if (!is(env, "Envelope") || nsOf(env) != kSoap12) {
            r = faultResposta(500, "VersionMismatch", "Envelope SOAP 1.2 esperado");
            return;
        }
        xmlNodePtr header = child(env, "Header");
        xmlNodePtr cab = child(header, "nfeCabecMsg");
        // Version 3.10 needs a header with exactly cUF and versaoDados, in that order. Only
        // elements are counted, because white space between them is also a node in the tree. The
        // cUF read here returns in the reply header.
        if (s->versao == "3.10") {
            QList<xmlNodePtr> itens;
            for (xmlNodePtr c = cab ? cab->children : nullptr; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) itens << c;
            if (!cab || nsOf(cab) != s->ns() || itens.size() != 2 || !is(itens.at(0), "cUF") ||
                !is(itens.at(1), "versaoDados")) {
                r = faultResposta(500, "Sender", "Cabecalho nfeCabecMsg com cUF e versaoDados esperado");
                return;
            }
            m.cUF = text(itens.at(0)).trimmed().toInt();
        } else if (header && header->children) {
            // In the other versions an empty header, or one with only white space, is tolerated,
            // but an element inside it is refused.
            for (xmlNodePtr c = header->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE) {
                    r = faultResposta(500, "Sender", "Cabecalho SOAP nao esperado nesta versao");
                    return;
                }
        }
        xmlNodePtr corpo = child(child(env, "Body"), s->corpo.toUtf8().constData());
        if (!corpo || nsOf(corpo) != s->ns()) {
            r = faultResposta(500, "Sender", "Elemento " + s->corpo + " com xmlns " + s->ns() + " esperado");
            return;
        }
        // The distribution service has an outer element of its own around nfeDadosMsg, so the
        // message lies one level deeper. The namespace check above applies to that outer element.
        if (s->corpo != "nfeDadosMsg") corpo = child(corpo, "nfeDadosMsg");
        // Takes the first element and passes over white space and comments before it.
        for (xmlNodePtr c = corpo ? corpo->children : nullptr; c && !m.msg; c = c->next)
            if (c->type == XML_ELEMENT_NODE) m.msg = c;
        if (!m.msg) {
            r = faultResposta(500, "Sender", "Mensagem ausente em nfeDadosMsg");
            return;
        }
        // Here 0 means not found yet: the 3.10 header comes first, then the message, then the
        // authority of the path. A request to AN without a cUF thus ends with 91.
        if (!m.cUF) m.cUF = childText(m.msg, "cUF").toInt();
        if (!m.cUF) m.cUF = codigoAutoridade(m.autoridade);

        // Read anew for each request. The entries are used up only after processar(), because
        // autorizacao() and evento() ask this same reading for the entries of each note or event.
        Controle::Leitura leitura = m_controle.ler();
        // The key selects the control entries. Queries carry it in chNFe, notes in the Id of
        // infNFe and events in the chNFe of infEvento; a later find replaces the earlier value.
        QString chave = Chave::of(childText(m.msg, "chNFe")).digitos;
        if (xmlNodePtr inf = find(m.msg, "infNFe")) chave = Chave::of(attr(inf, "Id")).digitos;
        if (xmlNodePtr ev = find(m.msg, "infEvento")) chave = Chave::of(childText(ev, "chNFe")).digitos;
        QMap<QString, QString> ctl = leitura.para(s->operacao, chave, req.hostLocal);
        // Without a clock-skew entry the value is empty and converts to 0, so the reply carries
        // the unshifted time.
        m.dh = m_relogio.dh(ctl.value("clock-skew").toInt());
        int cStat = 0;
        QByteArray resposta = processar(*s, m, ctl, leitura, cStat);
        leitura.consumir();
        if (ctl.contains("protocolo")) resposta = chaveDosProtocolos(resposta, ctl.value("protocolo"));
        // The operations write 4.00 whatever the service, so a 3.10 reply is adjusted here, nested
        // protocols included. It has to happen before the wrapping.
        if (s->versao == "3.10") resposta.replace("versao=\"4.00\"", "versao=\"3.10\"");
        r.cStat = cStat;

        const QString f = ctl.value("fault");
        falha = f;
        const QByteArray ns = s->ns().toUtf8();
        const QByteArray res = s->resultado.toUtf8();
        QByteArray conteudo = "<" + res + " xmlns=\"" + ns + "\">" + resposta + "</" + res + ">";
        // These variants keep the operation's answer and change only its wrapping: "prefixed" uses
        // a namespace prefix, "escaped" sends the XML as text inside the result element, and
        // "no-result" leaves the result element out.
        if (f == "prefixed") conteudo = "<ws:" + res + " xmlns:ws=\"" + ns + "\">" + resposta + "</ws:" + res + ">";
        else if (f == "escaped") conteudo = "<" + res + " xmlns=\"" + ns + "\">" + esc(QString::fromUtf8(resposta)) + "</" + res + ">";
        else if (f == "no-result") conteudo = "<outroElemento xmlns=\"" + ns + "\"/>";
        QByteArray cabecalho;
        if (s->versao == "3.10")
            cabecalho = "<soap:Header><nfeCabecMsg xmlns=\"" + ns + "\"><cUF>" + QByteArray::number(m.cUF) +
                        "</cUF><versaoDados>3.10</versaoDados></nfeCabecMsg></soap:Header>";
        r.corpo = QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") + kSoap12 +
                  "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">" +
                  cabecalho + "<soap:Body>" + conteudo + "</soap:Body></soap:Envelope>";
        // The delivery faults come after the operation has run, so its changes to the state
        // remain. With "silent" a batch may already have its receipt stored although the client
        // hears nothing.
        if (f == "http500") r = faultResposta(500, "Receiver", "Erro interno no servidor da SEFAZ");
        else if (f == "http503") { r.http = 503; r.corpo.clear(); r.contentType.clear(); }
        else if (f == "garbage") r.corpo = "<html><body>Servico temporariamente indisponivel<br></body";
        else if (f == "silent") r.entrega = Resposta::Entrega::Silencio;
        else if (f == "close") r.entrega = Resposta::Entrega::Fechar;
        else if (f == "delay") r.atrasoMs = ctl.value("ms", "1000").toInt();
        // Set again because "http500" replaces the whole reply; the log thus still shows what the
        // operation decided.
        r.cStat = cStat;
    }();

    // Written for refused requests too; servico stays empty when the path was refused before a
    // service was found.
    QJsonObject linha{{"caminho", req.caminho}, {"servico", servicoNome}, {"acao", req.soapAction},
                      {"contentType", req.contentType}, {"host", req.hostLocal}, {"certSubject", req.certSubject},
                      {"certSerial", req.certSerial}, {"corpo", arquivo}, {"http", r.http}, {"cStat", r.cStat}};
    if (!falha.isEmpty()) linha.insert("falha", falha);
    // The log takes the time without the control's clock skew, so its lines stay comparable when a
    // reply carries a shifted one.
    m_diario.registrar(linha, m_relogio.dh());
    return r;
}

// Chooses by operation and not by service name, so both versions share the code. The operations in
// tabela() each have a branch; the closing 999 answers one added there without a branch here.
QByteArray SefazSim::processar(const ServicoWs &s, Mensagem &m, QMap<QString, QString> &ctl, Controle::Leitura &leitura,
                               int &cStat)
{
    if (s.operacao == "status") return status(m, ctl, cStat);
    if (s.operacao == "autorizacao") return autorizacao(m, ctl, leitura, cStat);
    if (s.operacao == "recibo") return recibo(m, ctl, cStat);
    if (s.operacao == "consulta") return consulta(m, ctl, cStat);
    if (s.operacao == "inutilizacao") return inutilizacao(m, ctl, cStat);
    if (s.operacao == "evento") return evento(m, ctl, leitura, cStat);
    if (s.operacao == "distribuicao") return distribuicao(m, ctl, cStat);
    cStat = 999;
    return QByteArray("<retConsStatServ versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
           el("verAplic", kVerAplic) + el("cStat", "999") + el("xMotivo", "Rejeicao: Servico nao disponivel") +
           "</retConsStatServ>";
}

namespace {

// A batch-level answer of any message kind: tpAmb, verAplic, cStat, xMotivo, cUF, dhRecbto.
QByteArray retSimples(const char *raiz, const QString &tpAmb, int cStat, int cUF, const QString &dh,
                      const QMap<QString, QString> &ctl)
{
    return QByteArray("<") + raiz + " versao=\"4.00\" xmlns=\"" + kNsNFe + "\">" + el("tpAmb", tpAmb) +
           el("verAplic", kVerAplic) + el("cStat", QString::number(cStat)) + el("xMotivo", motivoControlado(cStat, ctl)) +
           el("cUF", QString::number(cUF)) + el("dhRecbto", dh) + "</" + raiz + ">";
}

} // namespace

// The checks run from the form of the message to its content, and the first that fails decides
// cStat: 215 for a wrong root or schema, 252 for the environment. Only then does retConsStatServ()
// choose the answer, which the control can influence.
QByteArray SefazSim::status(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat)
{
    if (!is(m.msg, "consStatServ")) {
        cStat = 215;
        return retSimples("retConsStatServ", m.tpAmbServico, cStat, m.cUF, m.dh, ctl);
    }
    QString erro;
    // Each layout against its own schema.
    if (m_schemas.ativo() && !m_schemas.validar(m.doc->doc(), m.msg, "consStatServ_v" + m.servico.versao + ".xsd", &erro)) {
        cStat = 215;
        return retSimples("retConsStatServ", m.tpAmbServico, cStat, m.cUF, m.dh, ctl);
    }
    // The environment in the message must agree with the path: tpAmb 1 sent to an /H/ address,
    // whose value is "2", gives 252.
    if (childText(m.msg, "tpAmb") != m.tpAmbServico) {
        cStat = 252;
        return retSimples("retConsStatServ", m.tpAmbServico, cStat, m.cUF, m.dh, ctl);
    }
    return retConsStatServ(m.tpAmbServico, m.cUF, m.dh, ctl, &cStat);
}

// Works in two stages. The batch is first checked as a whole, and a refusal there stores nothing
// and judges no note. Then each note is judged alone, so a refused note does not stop the others,
// and the protocols go out at once or wait behind a receipt.
QByteArray SefazSim::autorizacao(Mensagem &m, const QMap<QString, QString> &ctl, Controle::Leitura &leitura, int &cStat)
{
    // Refuses the batch as a whole: the reply has neither protocols nor a receipt number.
    auto lote = [&](int c) {
        cStat = c;
        return retSimples("retEnviNFe", m.tpAmbServico, c, m.cUF, m.dh, ctl);
    };
    if (!is(m.msg, "enviNFe")) return lote(215);
    const QList<xmlNodePtr> notas = children(m.msg, "NFe");
    // Measures the message serialised again, without the envelope; exactly 512000 still passes.
    if (outer(m.doc->doc(), m.msg).size() > 512000) return lote(214);
    if (notas.isEmpty() || notas.size() > 50) return lote(215);
    // The message's own fields; each note is judged on its own (225).
    QString erro;
    if (m_schemas.ativo() && m.servico.versao == "4.00" &&
        !m_schemas.validarMoldura(m.msg, "enviNFe_v4.00.xsd", "NFe", &erro))
        return lote(215);
    // A synchronous request may carry one note only; two or more with indSinc 1 give 452.
    const bool sinc = childText(m.msg, "indSinc") == "1";
    if (sinc && notas.size() > 1) return lote(452);
    // Placed before the receipt number is drawn and the notes are judged, so a forced batch status
    // leaves no trace of the notes.
    if (ctl.contains("cstat-lote")) return lote(ctl.value("cstat-lote").toInt());

    // Drawn for synchronous batches too, because each note's context takes it. No receipt is
    // stored for those, so consulta() finds none that could hold the note back.
    const QString nRec = m_estado.novoRecibo(m.cUF);
    QJsonArray protocolos, chaves;
    QByteArray prots;
    for (xmlNodePtr nfe : notas) {
        const QString chave = Chave::of(attr(child(nfe, "infNFe"), "Id")).digitos;
        // The control is asked with the note's own key, so one note of a batch can be given a
        // different outcome from its neighbours. For 3.10 the schema pointer is null.
        ContextoNota ctx{m_estado, m_relogio, m_confianca, m.servico.versao == "4.00" ? &m_schemas : nullptr,
                         m.tpAmbServico, nRec, leitura.para("autorizacao", chave, m.host), m_csc, m.autoridade, m.modelo};
        const ResultadoNota rn = autorizarNota(*m.doc, nfe, ctx);
        // The notes are judged now, even in an asynchronous batch. The receipt only delays handing
        // over the finished protocols.
        protocolos.append(QString::fromUtf8(rn.protXml));
        chaves.append(rn.chave);
        prots += rn.protXml;
    }
    // The control value sync=103 makes a synchronous request get a receipt all the same, so a
    // client can be led through the polling path.
    const bool respostaSincrona = sinc && ctl.value("sync") != "103";
    if (respostaSincrona) {
        cStat = 104;
        return QByteArray("<retEnviNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
               el("verAplic", kVerAplic) + el("cStat", "104") + el("xMotivo", motivoControlado(104, ctl)) +
               el("cUF", QString::number(m.cUF)) + el("dhRecbto", m.dh) + prots + "</retEnviNFe>";
    }
    // consultas starts at 0 and counts the polls answered with 105; tpAmb is kept so that a query
    // from the other environment does not find the receipt.
    m_estado.gravar("recibos", nRec,
                    QJsonObject{{"nRec", nRec}, {"cUF", m.cUF}, {"tpAmb", m.tpAmbServico}, {"consultas", 0},
                                {"chaves", chaves}, {"protocolos", protocolos}, {"dhRecbto", m.dh}});
    cStat = 103;
    return QByteArray("<retEnviNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
           el("verAplic", kVerAplic) + el("cStat", "103") + el("xMotivo", motivoControlado(103, ctl)) +
           el("cUF", QString::number(m.cUF)) + el("dhRecbto", m.dh) + "<infRec>" + el("nRec", nRec) +
           el("tMed", ctl.value("tmed", "1")) + "</infRec></retEnviNFe>";
}

// Never judges a note: it returns the protocols that autorizacao() stored, once the receipt has
// been polled often enough.
QByteArray SefazSim::recibo(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat)
{
    const QString nRec = childText(m.msg, "nRec");
    auto resposta = [&](int c, const QByteArray &prots) {
        cStat = c;
        return QByteArray("<retConsReciNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
               el("verAplic", kVerAplic) + el("nRec", nRec) + el("cStat", QString::number(c)) +
               el("xMotivo", motivoControlado(c, ctl)) + el("cUF", QString::number(m.cUF)) + el("dhRecbto", m.dh) +
               prots + "</retConsReciNFe>";
    };
    if (!is(m.msg, "consReciNFe")) return resposta(215, {});
    QString erro;
    if (m_schemas.ativo() && m.servico.versao == "4.00" &&
        !m_schemas.validar(m.doc->doc(), m.msg, "consReciNFe_v4.00.xsd", &erro))
        return resposta(215, {});
    if (childText(m.msg, "tpAmb") != m.tpAmbServico) return resposta(252, {});
    auto rec = m_estado.registro("recibos", nRec);
    // A receipt of the other environment is treated like one that does not exist.
    if (!rec || rec->value("tpAmb").toString() != m.tpAmbServico) return resposta(106, {});
    const int feitas = rec->value("consultas").toInt();
    // With polls=2 the first two queries store 1 and 2 and answer 105; the third finds 2 and gets
    // 104. Without the entry the first query already gets the result.
    if (feitas < ctl.value("polls", "0").toInt()) {
        rec->insert("consultas", feitas + 1);
        m_estado.gravar("recibos", nRec, *rec);
        return resposta(105, {});
    }
    // The protocols are joined in the order of the batch, and stay stored, so asking again returns
    // the same ones.
    QByteArray prots;
    for (const QJsonValue &p : rec->value("protocolos").toArray()) prots += p.toString().toUtf8();
    return resposta(104, prots);
}

// Finds the situation of one note by its key. The key is checked before the state is read, and the
// note is reported as unknown while its receipt is still pending.
QByteArray SefazSim::consulta(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat)
{
    const QString chave = childText(m.msg, "chNFe");
    auto rejeita = [&](int c) {
        cStat = c;
        return QByteArray("<retConsSitNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
               el("verAplic", kVerAplic) + el("cStat", QString::number(c)) + el("xMotivo", motivoControlado(c, ctl)) +
               el("cUF", QString::number(m.cUF)) + el("dhRecbto", m.dh) + el("chNFe", chave) + "</retConsSitNFe>";
    };
    if (!is(m.msg, "consSitNFe")) return rejeita(215);
    QString erro;
    if (m_schemas.ativo() && m.servico.versao == "4.00" &&
        !m_schemas.validar(m.doc->doc(), m.msg, "consSitNFe_v4.00.xsd", &erro))
        return rejeita(215);
    if (childText(m.msg, "tpAmb") != m.tpAmbServico) return rejeita(252);
    const Chave c = Chave::of(chave);
    // The length of the text is tested besides the parsed key, so extra characters around the 44
    // digits give 502. A wrong check digit has its own status, 236.
    if (!c.valid() || chave.size() != 44) return rejeita(502);
    if (!c.digitoOk) return rejeita(236);
    // A key of model 65 sent to a /ws/ path, which serves 55, is refused.
    if (c.modelo != m.modelo) return rejeita(999);
    // A batch whose receipt still answers 105 is not processed yet: its notes are unknown to the
    // situation (asked without using up the receipt's one-shot entries).
    if (!ctl.contains("cstat")) {
        const auto nota = m_estado.registro("notas", c.digitos);
        const auto rec = nota ? m_estado.registro("recibos", nota->value("nRec").toString()) : std::nullopt;
        // With polls=2 and one query made so far, 1 is below 2 and the answer is 217. Comparing
        // with the same number as recibo() keeps the two services in agreement.
        if (rec && rec->value("consultas").toInt() < m_controle.ler().para("recibo", c.digitos, m.host).value("polls", "0").toInt())
            return rejeita(217);
    }
    // The cUF passed on is the one inside the key, not the one of the request.
    return retConsSitNFe(m_estado, c.digitos, m.tpAmbServico, c.cUF, m.dh, ctl, &cStat);
}

// Checks the request for voiding a range of numbers and leaves the decision to inutilizar().
// Refusals made here carry their fields inside infInut.
QByteArray SefazSim::inutilizacao(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat)
{
    auto rejeita = [&](int c) {
        cStat = c;
        return QByteArray("<retInutNFe versao=\"4.00\" xmlns=\"") + kNsNFe + "\"><infInut>" + el("tpAmb", m.tpAmbServico) +
               el("verAplic", kVerAplic) + el("cStat", QString::number(c)) + el("xMotivo", motivoControlado(c, ctl)) +
               el("cUF", QString::number(m.cUF)) + el("dhRecbto", m.dh) + "</infInut></retInutNFe>";
    };
    // infInut is required before the schema check, since the model is read from it even when no
    // schemas are active.
    if (!is(m.msg, "inutNFe") || !child(m.msg, "infInut")) return rejeita(215);
    QString erro;
    if (m_schemas.ativo() && !m_schemas.validar(m.doc->doc(), m.msg, "inutNFe_v" + m.servico.versao + ".xsd", &erro))
        return rejeita(215);
    // The model in the request must be the one its path serves, as with the key in consulta().
    if (childText(child(m.msg, "infInut"), "mod").toInt() != m.modelo) return rejeita(999);
    const ResultadoInutilizacao r = inutilizar(*m.doc, m.msg, m_estado, m_relogio, m_confianca, m.tpAmbServico, ctl);
    cStat = r.cStat;
    return r.retInutNFe;
}

// Registers a batch of events. After the batch checks each event is judged alone, and its outcome
// goes into its own return element, so the batch status is 128 even if an event is refused.
QByteArray SefazSim::evento(Mensagem &m, const QMap<QString, QString> &ctl, Controle::Leitura &leitura, int &cStat)
{
    const bool nacional = m.autoridade == "AN";
    // AN signs its answers as 91 whatever the request says; other authorities use the cUF found by
    // atender().
    const QString cOrgao = nacional ? QString("91") : QString::number(m.cUF);
    const QString idLote = childText(m.msg, "idLote");
    auto lote = [&](int c, const QByteArray &rets) {
        cStat = c;
        return QByteArray("<retEnvEvento versao=\"1.00\" xmlns=\"") + kNsNFe + "\">" + el("idLote", idLote) +
               el("tpAmb", m.tpAmbServico) + el("verAplic", kVerAplic) + el("cOrgao", cOrgao) +
               el("cStat", QString::number(c)) + el("xMotivo", motivoControlado(c, ctl)) + rets + "</retEnvEvento>";
    };
    if (!is(m.msg, "envEvento")) return lote(215, {});
    const QList<xmlNodePtr> eventos = children(m.msg, "evento");
    if (eventos.isEmpty() || eventos.size() > 20) return lote(215, {});
    QString erro;
    // The event layout has its own version, 1.00, so the same schema serves both generations and
    // the 3.10 adjustment in atender() does not alter the root's version.
    if (m_schemas.ativo() && !m_schemas.validar(m.doc->doc(), m.msg, "envEvento_v1.00.xsd", &erro)) return lote(215, {});
    if (ctl.contains("cstat-lote")) return lote(ctl.value("cstat-lote").toInt(), {});
    QList<QByteArray> rets;
    for (xmlNodePtr ev : eventos) {
        // Each event is looked up by its own key, so the control can make one of them fail within
        // a batch.
        const QString chave = Chave::of(childText(child(ev, "infEvento"), "chNFe")).digitos;
        ContextoEvento ctx{m_estado, m_relogio, m_confianca, &m_schemas, m.tpAmbServico, nacional,
                           leitura.para("evento", chave, m.host), m.modelo};
        rets << retEvento(registrarEvento(*m.doc, ev, ctx));
    }
    // Reversing the answers shows whether a client matches them by their content or merely by
    // their position.
    if (ctl.value("ordem") == "inversa") std::reverse(rets.begin(), rets.end());
    return lote(128, rets.join());
}

// Only AN distributes documents, so another authority gets 215 even for a well-formed request.
// This layout is version 1.01 and carries dhResp in place of dhRecbto and cUF.
QByteArray SefazSim::distribuicao(Mensagem &m, const QMap<QString, QString> &ctl, int &cStat)
{
    if (!is(m.msg, "distDFeInt") || m.autoridade != "AN") {
        cStat = 215;
        return QByteArray("<retDistDFeInt versao=\"1.01\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
               el("verAplic", kVerAplic) + el("cStat", "215") + el("xMotivo", motivo(215)) + el("dhResp", m.dh) +
               "</retDistDFeInt>";
    }
    QString erro;
    if (m_schemas.ativo() && !m_schemas.validar(m.doc->doc(), m.msg, "distDFeInt_v1.01.xsd", &erro)) {
        cStat = 215;
        return QByteArray("<retDistDFeInt versao=\"1.01\" xmlns=\"") + kNsNFe + "\">" + el("tpAmb", m.tpAmbServico) +
               el("verAplic", kVerAplic) + el("cStat", "215") + el("xMotivo", motivo(215)) + el("dhResp", m.dh) +
               "</retDistDFeInt>";
    }
    // The CNPJ from the client certificate goes along with the message, so distribuir() knows who
    // connected as well as who is named in the request.
    const ResultadoDist r = distribuir(m.msg, m_acervo, m_estado, m_relogio, m.tpAmbServico, m.cnpjCertificado, ctl);
    cStat = r.cStat;
    return r.retDistDFeInt;
}
