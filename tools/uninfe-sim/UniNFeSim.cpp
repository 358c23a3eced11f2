/*
 * Answers fiscal requests exchanged as files: each poll scans the outbound folder, recognises a
 * request by its file name and produces the reply files the client expects. varrer drives a poll
 * and passes each recognised request through atender to the handler for its operation. The handler
 * adds journal fields to the Pedido, sets an outcome text and returns an Entrega, which varrer
 * journals and hands to the entregar callback. Retry counts and the names already reported as
 * ignored live in m_estado, so they carry over from one poll to the next. The control settings
 * read for a request can silence, delay or replace its reply.
 */
#include "UniNFeSim.h"

#include "Autorizacao.h"
#include "Chave.h"
#include "Diario.h"
#include "Eventos.h"
#include "Nfe.h"
#include "Restos.h"
#include "Xml.h"
#include "XmlDsig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace fsim;

namespace {

// Polls a half-written request is read again before it is refused (about three seconds at 200 ms).
constexpr int kTentativas = 15;

enum class Operacao { Envio, Cancelamento, Cce, Inutilizacao, Situacao, Status };

// Ties a file name pattern to its operation. Group 1 of the pattern is the prefix that names the
// replies; only the correction letter has a group 2, its sequence.
struct Nome {
    Operacao op;
    const char *controle;   // the operation's name in the control file
    QRegularExpression re;
};

const QList<Nome> &nomes()
{
    // Built once, so the patterns are not compiled again on each poll and varrer can hold a
    // pointer to an entry. The patterns are anchored and end in different suffixes, so a name fits
    // at most one of them.
    static const QList<Nome> t{
        {Operacao::Envio, "envio", QRegularExpression("^(\\d{44})-nfe\\.xml$")},
        {Operacao::Cancelamento, "cancelamento", QRegularExpression("^(\\d{44})-env-canc\\.xml$")},
        {Operacao::Cce, "cce", QRegularExpression("^(\\d{44})-(\\d{2})-env-cce\\.xml$")},
        {Operacao::Inutilizacao, "inutilizacao", QRegularExpression("^(ID\\d{41})-ped-inu\\.xml$")},
        {Operacao::Situacao, "situacao", QRegularExpression("^(\\d{44})-ped-sit\\.xml$")},
        {Operacao::Status, "status", QRegularExpression("^(\\d{8}T\\d{6})-ped-sta\\.xml$")},
    };
    return t;
}

QString finsDeLinha(const QByteArray &b)
{
    // Each CRLF is counted in both totals, so equal totals mean that no bare LF exists. "a\r\nb\n"
    // gives 1 and 2, hence "misto"; a lone CR is not counted.
    const qsizetype crlf = b.count("\r\n"), lf = b.count('\n');
    if (lf == 0) return "nenhum";
    return crlf == lf ? "CRLF" : crlf == 0 ? "LF" : "misto";
}

// Keeps the date as written, with no time zone conversion: "2024-05-03T23:30:00-03:00" gives 3
// May. Empty or malformed text gives an invalid date, which subPasta replaces with the current
// one.
QDate dataDe(const QString &dh)
{
    const QDate d = QDate::fromString(dh.left(10), "yyyy-MM-dd");
    return d;
}

} // namespace

// One request while it is being answered. The file is deleted before the handler runs, so bytes is
// what the handlers parse, sign and copy to the error folder.
struct UniNFeSim::Pedido {
    QString arquivo;          // the request's file name
    Operacao op;
    QString controle;
    QString prefixo;          // key, void id or stamp
    QString seq;              // correction letter's sequence, two digits
    QByteArray bytes;
    QJsonObject campos;       // what the journal shows of it
};

UniNFeSim::UniNFeSim(PastasUniNFe pastas, const QString &formatoSubPasta, Estado &estado, Controle controle,
                     QString diario, Relogio relogio, const Identidade &identidade, const Confianca &confianca,
                     DadosQrCode qr, QString pastaXsd)
    : m_pastas(std::move(pastas)), m_formato(formatoQt(formatoSubPasta)), m_estado(estado),
      m_controle(std::move(controle)), m_diario(std::move(diario)), m_relogio(relogio), m_id(identidade),
      m_confianca(confianca), m_qr(std::move(qr)), m_schemas(std::move(pastaXsd))
{
}

// Translates a folder format into Qt's date format, ignoring case. "m" is the month and "n" the
// minute, which Qt writes as "M" and "m". Other letters are quoted so that Qt does not read them
// as codes: "Lote_yyyymm" becomes "'Lote'_yyyyMM".
QString UniNFeSim::formatoQt(const QString &formato)
{
    QString out, literal;
    // Closes the pending run of literal letters. It must run before anything else is appended, or
    // the letters would come out after the code or separator that follows them.
    auto fecharLiteral = [&] {
        if (!literal.isEmpty()) out += '\'' + literal + '\'';
        literal.clear();
    };
    for (const QChar c : formato) {
        const QChar l = c.toLower();
        // Stays null when the letter is no date code, which the test below uses to tell codes from
        // literals.
        QChar qt;
        if (l == 'y') qt = 'y';
        else if (l == 'm') qt = 'M';
        else if (l == 'd') qt = 'd';
        else if (l == 'h') qt = 'H';
        else if (l == 'n') qt = 'm';
        else if (l == 's') qt = 's';
        if (!qt.isNull()) {
            fecharLiteral();
            out += qt;
        } else if (c.isLetter() || c == '\'') {
            // Inside a quoted run Qt reads two single quotes as one, so a quote in the format is
            // doubled.
            literal += c == '\'' ? QString("''") : QString(c);
        } else {
            fecharLiteral();
            out += c;
        }
    }
    fecharLiteral();
    return out;
}

QString UniNFeSim::em(const QString &pasta, const QString &nome) const
{
    // Trailing slashes are cut so that the join adds just one: "/a//" and "x.xml" give "/a/x.xml".
    // The size test keeps a bare "/" from being cut to nothing.
    QString p = pasta;
    while (p.endsWith('/') && p.size() > 1) p.chop(1);
    return p + "/" + nome;
}

QString UniNFeSim::subPasta(const QDate &d) const
{
    // An invalid date falls back to the current date of m_relogio. The date is widened to a date
    // and time because the format may hold hour, minute or second codes, which QDate alone would
    // not fill in.
    return em(m_pastas.enviadas, (d.isValid() ? d : m_relogio.agora().date()).startOfDay().toString(m_formato));
}

void UniNFeSim::registrar(const QString &arquivo, const QJsonObject &campos, const QString &desfecho) const
{
    QJsonObject l{{"arquivo", arquivo}, {"desfecho", desfecho}};
    // Entries without fields, such as those for ignored files, carry no "campos" member at all.
    if (!campos.isEmpty()) l.insert("campos", campos);
    Diario(m_diario).registrar(l, m_relogio.dh());
}

// Counts one more failed parse of this file and tells whether to wait for another poll. With
// kTentativas at 15, counts 1 to 14 return true; the fifteenth drops the entry and returns false,
// so the caller goes on and refuses the file.
bool UniNFeSim::aindaIncompleto(const QString &arquivo)
{
    auto o = m_estado.registro("uninfe", "tentativas").value_or(QJsonObject());
    const int n = o.value(arquivo).toInt() + 1;
    if (n >= kTentativas) {
        o.remove(arquivo);
        m_estado.gravar("uninfe", "tentativas", o);
        return false;
    }
    o.insert(arquivo, n);
    m_estado.gravar("uninfe", "tentativas", o);
    return true;
}

QList<Arquivo> UniNFeSim::respostasDeErro(const QString &arquivo) const
{
    for (const Nome &n : nomes()) {
        const QRegularExpressionMatch m = n.re.match(arquivo);
        if (!m.hasMatch()) continue;
        const QString base = m.captured(1);
        const QByteArray texto = "Resposta de uma execução anterior";
        // The request's content is not available here, so its copy in the error folder is a
        // well-formed declaration and comment with no root element.
        const QByteArray pedido = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- pedido de uma execução anterior -->";
        const Arquivo naPastaErro{em(m_pastas.erro, arquivo), pedido};
        switch (n.op) {
        case Operacao::Envio: return {{em(m_pastas.retorno, base + "-nfe.err"), texto}, naPastaErro};
        case Operacao::Cancelamento: return {{em(m_pastas.retorno, base + "-ret-env-canc.err"), texto}, naPastaErro};
        case Operacao::Cce:
            return {{em(m_pastas.retorno, base + "-" + m.captured(2) + "-ret-env-cce.err"), texto}, naPastaErro};
        case Operacao::Inutilizacao: return {{em(m_pastas.retorno, base + "-inu.err"), texto}, naPastaErro};
        // The two queries get only the .err file, as in situacao and status, with no copy in the
        // error folder.
        case Operacao::Situacao: return {{em(m_pastas.retorno, base + "-sit.err"), texto}};
        case Operacao::Status: return {{em(m_pastas.retorno, base + "-sta.err"), texto}};
        }
    }
    return {};
}

void UniNFeSim::deixarRestos()
{
    // The two callbacks supply what is particular to this simulator: which error files belong to a
    // request name, and how its outcome is journaled, here with no fields.
    deixarRestosDoControle(
        m_estado, m_controle, "uninfe", m_relogio.agora(), [this](const QString &a) { return respostasDeErro(a); },
        [this](const QString &a, const QString &desfecho) { registrar(a, {}, desfecho); });
}

// One poll of the outbound folder. Leftovers are dealt with first, then the files in name order.
// The list is taken before the loop, so deleting files inside it does not disturb the iteration,
// and a file that arrives meanwhile waits for the next poll.
void UniNFeSim::varrer()
{
    deixarRestos();
    const QDir dir(m_pastas.envio);
    for (const QString &arquivo : dir.entryList(QDir::Files, QDir::Name)) {
        const QString caminho = dir.filePath(arquivo);
        const Nome *nome = nullptr;
        QRegularExpressionMatch m;
        for (const Nome &n : nomes()) {
            m = n.re.match(arquivo);
            if (m.hasMatch()) {
                nome = &n;
                break;
            }
        }
        // An unrecognised file stays in the folder. Its name is remembered in the state so that it
        // is journaled once and not again on each poll.
        if (!nome) {
            auto vistos = m_estado.registro("uninfe", "ignorados").value_or(QJsonObject());
            if (!vistos.contains(arquivo)) {
                vistos.insert(arquivo, true);
                m_estado.gravar("uninfe", "ignorados", vistos);
                registrar(arquivo, {}, "ignorado");
            }
            continue;
        }
        QFile f(caminho);
        // A file that cannot be opened yet is left in place, and the next poll tries it again.
        if (!f.open(QIODevice::ReadOnly)) continue;
        Pedido p{arquivo, nome->op, nome->controle, m.captured(1), m.captured(2), f.readAll(), {}};
        f.close();

        QString erroXml;
        auto doc = XmlDoc::parse(p.bytes, &erroXml);
        // The attempt is counted only when parsing failed, because && stops at a good document.
        // Once the attempts run out, the flow goes on with a null doc, which is turned into an
        // "erro" setting further down.
        if (!doc && aindaIncompleto(arquivo)) continue;   // still being written: next poll
        QFile::remove(caminho);
        p.campos.insert("finsDeLinha", finsDeLinha(p.bytes));

        // Held until the end of this iteration, so it spans reading the control settings, deciding
        // the answer, consuming the settings and handing over the reply.
        auto trava = m_estado.lock();
        Controle::Leitura leitura = m_controle.ler();
        // The prefix of a void is its id and that of a status query a time stamp. Neither is an
        // access key, so their settings are looked up with an empty one.
        const QString chave = p.op == Operacao::Inutilizacao || p.op == Operacao::Status ? QString() : p.prefixo;
        QMap<QString, QString> ctl = leitura.para(p.controle, chave);
        QString desfecho;
        Entrega r;
        // With "mudo" the handler is not called, so nothing is decided or stored and no reply goes
        // out. The request has still been taken from the folder, and it is journaled and its
        // control reading consumed.
        if (ctl.contains("mudo")) {
            desfecho = "sem resposta";
        } else {
            // Each handler tests "erro" before it parses, so this yields the error reply proper to
            // the operation and keeps a null document from being dereferenced. It replaces an
            // "erro" text that came from the control settings.
            if (!doc) ctl.insert("erro", "Arquivo XML mal formado ou fora de UTF-8: " + erroXml);
            r = atender(p, ctl, desfecho);
            r.aplicarControle(ctl);
        }
        leitura.consumir();
        registrar(arquivo, p.campos, desfecho);
        // atraso-documento=N: the reply beside a stored event or void first, the stored document N s later.
        const bool registro = desfecho.startsWith("registrado") || desfecho.startsWith("inutilizada");
        if (ctl.contains("atraso-documento") && registro && r.arquivos.size() == 2) {
            // The copy is made before the list is cut, so the document keeps the delay already set
            // on the reply. It is the last of the two files, and a value of 5 adds 5000 ms to its
            // delay.
            Entrega documento = r;
            documento.arquivos = {r.arquivos.takeLast()};
            documento.atrasoMs += ctl.value("atraso-documento").toInt() * 1000;
            if (entregar) entregar(documento);
        }
        if (entregar && !r.arquivos.isEmpty()) entregar(r);
    }
}

// Picks the handler for the operation. Cancellations and correction letters share one, since they
// differ in file names and journal fields but are registered the same way.
Entrega UniNFeSim::atender(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho)
{
    switch (p.op) {
    case Operacao::Envio: return envio(p, ctl, desfecho);
    case Operacao::Cancelamento:
    case Operacao::Cce: return evento(p, ctl, desfecho);
    case Operacao::Inutilizacao: return inutilizacao(p, ctl, desfecho);
    case Operacao::Situacao: return situacao(p, ctl, desfecho);
    case Operacao::Status: return status(p, ctl, desfecho);
    }
    return {};
}

// Signs the named element with the simulator's own key and certificate. Callers take an empty
// result as failure and put the text from erro in their error reply.
QByteArray UniNFeSim::assinar(const QByteArray &xml, const char *elemento, QString *erro) const
{
    return signXml(xml, elemento, m_id.key(), m_id.cert(), SignatureAlg::RsaSha1, erro);
}

// Answers a note. An authorised note yields one file, the processed note; a refused or denied one
// yields a chain of replies and the original request in the error folder; an error yields only the
// .err file.
Entrega UniNFeSim::envio(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho)
{
    Entrega r;
    const QString chave = p.prefixo;
    // Sets desfecho and r by reference as well as returning r, which lets the late error below
    // call it for its effects alone.
    auto erro = [&](const QString &texto) {
        desfecho = "erro: " + texto;
        r.arquivos = {{em(m_pastas.retorno, chave + "-nfe.err"), texto.toUtf8()}};
        return r;
    };
    // Must come before the parse: for a malformed file varrer sets "erro", and the document below
    // would be null.
    if (ctl.contains("erro")) return erro(ctl.value("erro"));

    // The note as the authority would get it: its QR code (NFC-e) added, signed with our certificate.
    auto doc = XmlDoc::parse(p.bytes);
    xmlNodePtr ide = find(doc->root(), "ide");
    p.campos.insert("chave", chave);
    p.campos.insert("mod", childText(ide, "mod"));
    p.campos.insert("nNF", childText(ide, "nNF"));
    p.campos.insert("natOp", childText(ide, "natOp"));
    // Notes without dhEmi give their date in dEmi. Only the first ten characters are used later,
    // to choose the folder.
    const QString dhEmi = childText(ide, "dhEmi").isEmpty() ? childText(ide, "dEmi") : childText(ide, "dhEmi");
    QString erroNota;
    const QByteArray assinada = prepararNota(p.bytes, m_id.key(), m_id.cert(), m_qr, &erroNota);
    auto assinadaDoc = assinada.isEmpty() ? nullptr : XmlDoc::parse(assinada);
    if (!assinadaDoc) return erro("Falha ao assinar a NF-e: " + erroNota);

    // Both numbers are drawn once the note is signed, so a signing failure uses up neither. An
    // authorised note uses up a lot number too, though only the refusal replies show it.
    const qint64 lote = m_estado.proximo("loteUniNFe");
    const QString nRec = m_estado.novoRecibo(Chave::of(chave).cUF);
    const ContextoNota ctx{.estado = m_estado, .relogio = m_relogio, .confianca = m_confianca, .schemas = &m_schemas,
                           .nRec = nRec, .ctl = ctl};
    ResultadoNota rn = autorizarNota(*assinadaDoc, assinadaDoc->root(), ctx);
    p.campos.insert("cStat", rn.prot.cStat);
    // Applied after the decision, so it changes the protocol text sent back and not the status.
    if (ctl.contains("protocolo")) rn.protXml = chaveDosProtocolos(rn.protXml, ctl.value("protocolo"));
    // Decided and kept, then an error in place of the answer, as a link lost on the way back.
    if (ctl.contains("erro-tardio")) {
        erro(ctl.value("erro-tardio"));
        desfecho = QString::number(rn.prot.cStat) + " e " + desfecho;
        return r;
    }
    if (autorizado(rn.prot.cStat)) {
        desfecho = "autorizada " + QString::number(rn.prot.cStat);
        // The folder follows the note's emission date, not the day of the answer. The note loses
        // its XML declaration because one may stand only at the start of a document, and here the
        // note is nested in another.
        r.arquivos = {{em(subPasta(dataDe(dhEmi)), chave + "-procNFe.xml"),
                     nfeProc(semDeclaracao(assinada), rn.protXml)}};
        return r;
    }
    // Refused or denied: the reply chain, then the note in the error folder.
    desfecho = (denegado(rn.prot.cStat) ? "denegada " : "rejeitada ") + QString::number(rn.prot.cStat);
    // The receipt file is named by the lot padded to 15 digits, so lot 42 gives 000000000000042,
    // while the first reply carries the plain number.
    const QString loteTexto = QString::number(lote).rightJustified(15, '0');
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const int cUF = Chave::of(chave).cUF;
    // Each reply leads to the next: the file named by the key gives the lot, the one named by the
    // lot gives the receipt, and the one named by the receipt holds the protocol. Statuses 103 and
    // 104 speak of the lot; the refusal itself is in protXml.
    r.arquivos = {
        {em(m_pastas.retorno, chave + "-num-lot.xml"),
         decl + "<DadosLoteNfe>" + el("NumeroLoteGerado", QString::number(lote)) + "</DadosLoteNfe>"},
        {em(m_pastas.retorno, loteTexto + "-rec.xml"),
         decl + "<retEnviNFe versao=\"4.00\" xmlns=\"" + kNsNFe + "\">" + el("tpAmb", rn.prot.tpAmb) +
             el("verAplic", kVerAplic) + el("cStat", "103") + el("xMotivo", motivo(103)) + el("cUF", QString::number(cUF)) +
             el("dhRecbto", m_relogio.dh()) + "<infRec>" + el("nRec", nRec) + el("tMed", "1") + "</infRec></retEnviNFe>"},
        {em(m_pastas.retorno, nRec + "-pro-rec.xml"),
         decl + "<retConsReciNFe versao=\"4.00\" xmlns=\"" + kNsNFe + "\">" + el("tpAmb", rn.prot.tpAmb) +
             el("verAplic", kVerAplic) + el("nRec", nRec) + el("cStat", "104") + el("xMotivo", motivo(104)) +
             el("cUF", QString::number(cUF)) + el("dhRecbto", m_relogio.dh()) + rn.protXml + "</retConsReciNFe>"},
        {em(m_pastas.erro, chave + "-nfe.xml"), p.bytes},
    };
    return r;
}

// Answers a cancellation or a correction letter. The correction's reply names include its
// sequence, so several letters for one note do not overwrite each other's replies.
Entrega UniNFeSim::evento(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho)
{
    Entrega r;
    const QString chave = p.prefixo;
    const bool cce = p.op == Operacao::Cce;
    const QString base = cce ? chave + "-" + p.seq : chave;
    const QString retorno = em(m_pastas.retorno, base + (cce ? "-ret-env-cce" : "-ret-env-canc"));
    auto erro = [&](const QString &texto) {
        desfecho = "erro: " + texto;
        // The request has already left the outbound folder, so its bytes are put in the error
        // folder beside the message.
        r.arquivos = {{retorno + ".err", texto.toUtf8()}, {em(m_pastas.erro, p.arquivo), p.bytes}};
        return r;
    };
    if (ctl.contains("erro")) return erro(ctl.value("erro"));
    auto doc = XmlDoc::parse(p.bytes);
    xmlNodePtr inf = find(doc->root(), "infEvento");
    if (!is(doc->root(), "envEvento") || !inf) return erro("Arquivo nao contem um envEvento");
    p.campos.insert("chave", childText(inf, "chNFe"));
    p.campos.insert("tpEvento", childText(inf, "tpEvento"));
    p.campos.insert("nSeqEvento", childText(inf, "nSeqEvento"));
    p.campos.insert("dhEvento", childText(inf, "dhEvento"));
    p.campos.insert("idLote", childText(doc->root(), "idLote"));
    xmlNodePtr det = child(inf, "detEvento");
    // Only the elements present are journaled, so each kind of event shows just its own.
    for (const char *c : {"nProt", "xJust", "xCorrecao", "xCondUso"})
        if (child(det, c)) p.campos.insert(c, childText(det, c));

    QString erroAss;
    const QByteArray assinado = assinar(p.bytes, "infEvento", &erroAss);
    auto assinadoDoc = assinado.isEmpty() ? nullptr : XmlDoc::parse(assinado);
    if (!assinadoDoc) return erro("Falha ao assinar o evento: " + erroAss);
    ContextoEvento ctx{m_estado, m_relogio, m_confianca, &m_schemas, QString(), false, ctl};
    const ResultadoEvento re = registrarEvento(*assinadoDoc, find(assinadoDoc->root(), "evento"), ctx);
    p.campos.insert("cStat", re.cStat);
    // Decided and kept, then an error in place of the answer, as a link lost on the way back.
    if (ctl.contains("erro-tardio")) {
        // Called for its effects on r and desfecho. The status is then put in front, so the
        // journal shows both the decision and the error sent in its place.
        erro(ctl.value("erro-tardio"));
        desfecho = QString::number(re.cStat) + " e " + desfecho;
        return r;
    }
    // Status 128 belongs to the envelope; the event's own result comes from retEvento. The lot,
    // environment and organ are echoed from the request.
    const Arquivo resposta{retorno + ".xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><retEnvEvento versao=\"1.00\" xmlns=\"" +
                               QByteArray(kNsNFe) + "\">" + el("idLote", childText(doc->root(), "idLote")) +
                               el("tpAmb", childText(inf, "tpAmb")) + el("verAplic", kVerAplic) +
                               el("cOrgao", childText(inf, "cOrgao")) + el("cStat", "128") + el("xMotivo", motivo(128)) +
                               retEvento(re) + "</retEnvEvento>"};
    // A filled procEventoNFe is what marks the event as accepted; the status number is only
    // reported.
    if (!re.procEventoNFe.isEmpty()) {
        desfecho = "registrado " + QString::number(re.cStat);
        // The event is stored under the emission date of its note, read from the state. If the
        // note is not there, the invalid date makes subPasta use the current one.
        const auto nota = m_estado.registro("notas", chave);
        const QDate emissao = nota ? dataDe(nota->value("dhEmi").toString()) : QDate();
        const QString nome = cce ? chave + "_" + p.seq + "-procEventoNFe.xml" : chave + "_110111_01-procEventoNFe.xml";
        // The authority's reply lies beside the stored event, as the program leaves it.
        r.arquivos = {resposta, {em(subPasta(emissao), nome), re.procEventoNFe}};
        return r;
    }
    desfecho = "rejeitado " + QString::number(re.cStat);
    r.arquivos = {resposta};
    return r;
}

// Answers a request to void a range of numbers. The id from the file name serves only to name the
// replies; the decision works on the signed document.
Entrega UniNFeSim::inutilizacao(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho)
{
    Entrega r;
    const QString id = p.prefixo;
    auto erro = [&](const QString &texto) {
        desfecho = "erro: " + texto;
        r.arquivos = {{em(m_pastas.retorno, id + "-inu.err"), texto.toUtf8()}, {em(m_pastas.erro, p.arquivo), p.bytes}};
        return r;
    };
    if (ctl.contains("erro")) return erro(ctl.value("erro"));
    auto doc = XmlDoc::parse(p.bytes);
    xmlNodePtr inf = child(doc->root(), "infInut");
    if (!is(doc->root(), "inutNFe") || !inf) return erro("Arquivo nao contem um inutNFe");
    for (const char *c : {"tpAmb", "cUF", "ano", "CNPJ", "mod", "serie", "nNFIni", "nNFFin", "xJust"})
        p.campos.insert(c, childText(inf, c));
    QString erroAss;
    const QByteArray assinado = assinar(p.bytes, "infInut", &erroAss);
    auto assinadoDoc = assinado.isEmpty() ? nullptr : XmlDoc::parse(assinado);
    if (!assinadoDoc) return erro("Falha ao assinar a inutilizacao: " + erroAss);
    const ResultadoInutilizacao ri = inutilizar(*assinadoDoc, assinadoDoc->root(), m_estado, m_relogio, m_confianca, QString(), ctl);
    p.campos.insert("cStat", ri.cStat);
    const Arquivo resposta{em(m_pastas.retorno, id + "-inu.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + ri.retInutNFe};
    // As with events, a filled processed document marks acceptance. The reply again comes first
    // and the document last, for the split in varrer.
    if (!ri.procInutNFe.isEmpty()) {
        desfecho = "inutilizada " + QString::number(ri.cStat);
        // A void has no emission date, so the current day at UTC-3 picks the folder: at 01:30 UTC
        // on 2 May it is 22:30 on 1 May, and the document goes under 1 May.
        r.arquivos = {resposta, {em(subPasta(m_relogio.agora().toOffsetFromUtc(-3 * 3600).date()), id + "-procInutNFe.xml"),
                                 ri.procInutNFe}};
        return r;
    }
    desfecho = "rejeitada " + QString::number(ri.cStat);
    // A refusal is an ordinary answer, so unlike an error it puts no copy of the request in the
    // error folder.
    r.arquivos = {resposta};
    return r;
}

// Answers a query on a note's situation. Its errors produce only the .err file, with no copy of
// the request.
Entrega UniNFeSim::situacao(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho)
{
    Entrega r;
    const QString chave = p.prefixo;
    const QString err = em(m_pastas.retorno, chave + "-sit.err");
    if (ctl.contains("erro")) {
        desfecho = "erro: " + ctl.value("erro");
        r.arquivos = {{err, ctl.value("erro").toUtf8()}};
        return r;
    }
    auto doc = XmlDoc::parse(p.bytes);
    if (!is(doc->root(), "consSitNFe")) {
        desfecho = "erro: nao e consSitNFe";
        r.arquivos = {{err, QByteArray("Arquivo nao contem um consSitNFe")}};
        return r;
    }
    p.campos.insert("chave", childText(doc->root(), "chNFe"));
    p.campos.insert("tpEmis", childText(doc->root(), "tpEmis"));
    int cStat = 0;
    // The note is looked up by the key inside the document, while the key from the file name
    // supplies the state code and names the reply.
    const QByteArray resposta = retConsSitNFe(m_estado, Chave::of(childText(doc->root(), "chNFe")).digitos,
                                              childText(doc->root(), "tpAmb"), Chave::of(chave).cUF, m_relogio.dh(),
                                              ctl, &cStat);
    desfecho = "situacao " + QString::number(cStat);
    p.campos.insert("cStat", cStat);
    // The "protocolo" setting alters the finished reply, after cStat was taken for the journal.
    r.arquivos = {{em(m_pastas.retorno, chave + "-sit.xml"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" +
                       (ctl.contains("protocolo") ? chaveDosProtocolos(resposta, ctl.value("protocolo")) : resposta)}};
    return r;
}

// Answers a service status query. The reply is built from the request's fields, the clock and the
// control settings, without consulting m_estado; the stamp only names the reply file.
Entrega UniNFeSim::status(Pedido &p, const QMap<QString, QString> &ctl, QString &desfecho)
{
    Entrega r;
    const QString stamp = p.prefixo;
    const QString err = em(m_pastas.retorno, stamp + "-sta.err");
    if (ctl.contains("erro")) {
        desfecho = "erro: " + ctl.value("erro");
        r.arquivos = {{err, ctl.value("erro").toUtf8()}};
        return r;
    }
    auto doc = XmlDoc::parse(p.bytes);
    if (!is(doc->root(), "consStatServ")) {
        desfecho = "erro: nao e consStatServ";
        r.arquivos = {{err, QByteArray("Arquivo nao contem um consStatServ")}};
        return r;
    }
    for (const char *c : {"tpAmb", "cUF", "tpEmis", "xServ"}) p.campos.insert(c, childText(doc->root(), c));
    int cStat = 0;
    // A cUF that is missing or not a number is passed on as 0.
    const QByteArray resposta = retConsStatServ(childText(doc->root(), "tpAmb"), childText(doc->root(), "cUF").toInt(),
                                                m_relogio.dh(), ctl, &cStat);
    desfecho = "status " + QString::number(cStat);
    p.campos.insert("cStat", cStat);
    r.arquivos = {{em(m_pastas.retorno, stamp + "-sta.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + resposta}};
    return r;
}
