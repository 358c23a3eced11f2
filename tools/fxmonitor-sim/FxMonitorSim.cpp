/*
 * Carries out commands that arrive as text files in a folder and answers each with an INI-style
 * reply file. varrer() reads and removes a file, interpretar() splits its first line, atender()
 * picks the handler, and the reply is handed to the entregar callback together with any exchange
 * files the handler changed. Handlers give up by throwing ErroComando, which varrer() turns into
 * an "ERRO: " reply. Notes, receipts and retry counts live in m_estado, while the control settings
 * read for each command can replace, delay or suppress its outcome.
 */
#include "FxMonitorSim.h"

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
#include <QFileInfo>
#include <QJsonArray>

using namespace fsim;

namespace {

// Polls a command file without its line end is read again before it is taken as it is.
constexpr int kTentativas = 15;

// Ends a command with a reply "ERRO: " + texto.
struct ErroComando {
    QString texto;
};

// Reply text in INI form, CR LF as the monitor writes it.
class Ini {
public:
    // Text comes out in the order of the calls, so a key belongs to the last section opened before
    // it.
    Ini &secao(const char *nome)
    {
        m_out += "[" + QByteArray(nome) + "]\r\n";
        return *this;
    }
    // The value is written unescaped as UTF-8 and must be a single line, since a line break in it
    // would start a new entry.
    Ini &chave(const char *nome, const QString &valor)
    {
        m_out += QByteArray(nome) + "=" + valor.toUtf8() + "\r\n";
        return *this;
    }
    QByteArray texto() const { return m_out; }

private:
    QByteArray m_out;
};

// Each CR LF also counts as one LF, so equal counts mean CR LF throughout. Three LF with two CR LF
// are "misto".
QString finsDeLinha(const QByteArray &b)
{
    const qsizetype crlf = b.count("\r\n"), lf = b.count('\n');
    if (lf == 0) return "nenhum";
    return crlf == lf ? "CRLF" : crlf == 0 ? "LF" : "misto";
}

// An unreadable file looks like an empty one. In varrer() both lack a final line feed and are
// therefore tried again on later passes.
QByteArray lerArquivo(const QString &caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The monitor signs what it sends: the first element of that name in the text.
QByteArray assinado(const QByteArray &xml, const char *elemento, const Identidade &id)
{
    QString erro;
    const QByteArray r = signXml(xml, elemento, id.key(), id.cert(), SignatureAlg::RsaSha1, &erro);
    // signXml() signals failure by an empty result, with the reason in erro.
    if (r.isEmpty()) throw ErroComando{"Falha ao assinar: " + erro};
    return r;
}

// Throws rather than returning null, so handlers can use the document without a check of their
// own.
std::unique_ptr<XmlDoc> lerXml(const QByteArray &bytes)
{
    QString erro;
    auto d = XmlDoc::parse(bytes, &erro);
    if (!d) throw ErroComando{"XML invalido: " + erro};
    return d;
}

const QByteArray kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Text of the n-th element of that local name in a reply the core wrote.
QString campoXml(const QByteArray &xml, const char *nome, int n = 0)
{
    // n counts from 0. findAll() covers the descendants, so a root of that name is put in front to
    // be number 0. An unreadable reply or too few elements give an empty string.
    auto d = XmlDoc::parse(xml);
    if (!d) return {};
    QList<xmlNodePtr> l = findAll(d->root(), nome);
    if (is(d->root(), nome)) l.prepend(d->root());
    return n < l.size() ? text(l.at(n)).trimmed() : QString();
}

// Handlers index from 0 but the message counts from 1: a missing index 2 is reported as argument
// 3.
QString arg(const FxMonitorSim::Comando &c, int i)
{
    if (i >= c.args.size()) throw ErroComando{"Argumento " + QString::number(i + 1) + " ausente em " + c.nome};
    return c.args.at(i);
}

} // namespace

// The archive and the schemas are built from m_op because opcoes has been moved from by then.
// Members are initialised in the order of their declaration, so m_op has to be declared before
// both.
FxMonitorSim::FxMonitorSim(PastasFxMonitor pastas, Estado &estado, Controle controle, Relogio relogio,
                           const Identidade &identidade, const Confianca &confianca, DadosQrCode qr, Opcoes opcoes)
    : m_pastas(std::move(pastas)), m_estado(estado), m_controle(std::move(controle)), m_relogio(relogio),
      m_id(identidade), m_confianca(confianca), m_qr(std::move(qr)), m_op(std::move(opcoes)), m_acervo(m_op.pastaDfe),
      m_schemas(m_op.pastaXsd)
{
}

// Gives one character for each byte and cannot fail. Byte 0x93 takes entry 0x13 of the table,
// U+201C, while 0xE7 is outside the table's range and keeps its value, U+00E7.
QString FxMonitorSim::deWindows1252(const QByteArray &bytes)
{
    // 0x80..0x9F differ from Latin-1; the five holes stay as their control codes.
    static const char16_t alto[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                      0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    QString s;
    s.reserve(bytes.size());
    for (const char c : bytes) {
        // char may be signed; without the cast, bytes from 0x80 up could be negative and miss the
        // range test.
        const auto b = static_cast<unsigned char>(c);
        s += b >= 0x80 && b < 0xA0 ? QChar(alto[b - 0x80]) : QChar(b);
    }
    return s;
}

// Reads a name with an optional list of arguments in parentheses, such as Nome(a, "b, c"), which
// gives the two arguments a and b, c. On bad syntax erro is set and the name kept where it is
// known, so the journal can still show which command failed.
FxMonitorSim::Comando FxMonitorSim::interpretar(const QString &linha)
{
    Comando c;
    const QString l = linha.trimmed();
    const qsizetype abre = l.indexOf('(');
    // Without a parenthesis the whole line is the name and there are no arguments.
    if (abre < 0) {
        c.nome = l;
        if (c.nome.isEmpty()) c.erro = "Comando vazio";
        return c;
    }
    c.nome = l.left(abre).trimmed();
    if (!l.endsWith(')')) {
        c.erro = "Parenteses sem par na linha de comando";
        return c;
    }
    // Runs from the first opening parenthesis to the last character of the line, so parentheses
    // inside an argument do no harm.
    const QString corpo = l.mid(abre + 1, l.size() - abre - 2);
    qsizetype i = 0;
    const qsizetype n = corpo.size();
    auto pularEspacos = [&] {
        while (i < n && corpo.at(i).isSpace()) ++i;
    };
    pularEspacos();
    // Empty parentheses mean no arguments, not one empty argument.
    if (i == n) return c;
    while (true) {
        pularEspacos();
        QString arg;
        if (i < n && corpo.at(i) == '"') {
            // There is no escape for a quote: the next one ends the argument. Commas and outer
            // blanks inside quotes are kept, whereas an unquoted argument is trimmed.
            const qsizetype fim = corpo.indexOf('"', i + 1);
            if (fim < 0) {
                c.erro = "Aspas sem par na linha de comando";
                return c;
            }
            arg = corpo.mid(i + 1, fim - i - 1);
            i = fim + 1;
            pularEspacos();
            if (i < n && corpo.at(i) != ',') {
                c.erro = "Esperada virgula depois do argumento " + QString::number(c.args.size() + 1);
                return c;
            }
        } else {
            const qsizetype virgula = corpo.indexOf(',', i);
            arg = corpo.mid(i, virgula < 0 ? n - i : virgula - i).trimmed();
            // A quote in the middle of an unquoted argument is refused instead of being taken as
            // text.
            if (arg.contains('"')) {
                c.erro = "Aspas sem par na linha de comando";
                return c;
            }
            i = virgula < 0 ? n : virgula;
        }
        c.args << arg;
        // Leaves only when no comma follows. After a final comma the loop runs once more and adds
        // an empty argument, so Nome(a,) has two.
        if (i >= n) break;
        ++i;   // the comma
    }
    return c;
}

// Counts the passes that found this file without a final line feed. The first fourteen return
// true; the fifteenth clears the count and returns false, so a writer that never ends its line
// still gets an answer.
bool FxMonitorSim::aindaIncompleto(const QString &arquivo)
{
    auto o = m_estado.registro("fxmonitor", "tentativas").value_or(QJsonObject());
    const int n = o.value(arquivo).toInt() + 1;
    if (n >= kTentativas) o.remove(arquivo);
    else o.insert(arquivo, n);
    m_estado.gravar("fxmonitor", "tentativas", o);
    return n < kTentativas;
}

// Accepts only an existing file that lies directly in the exchange folder. Canonical paths resolve
// links and parent steps, so a path that merely looks right does not pass, nor does one in a
// subfolder. Callers take an empty result as not found.
QString FxMonitorSim::arquivoDeTroca(const QString &caminho) const
{
    const QFileInfo f(caminho);
    if (!f.isFile() || f.absoluteDir().canonicalPath() != QDir(m_pastas.troca).canonicalPath()) return {};
    return f.absoluteFilePath();
}

// Takes off the four characters of ".txt": "cmd01.txt" is answered in "cmd01-resp.txt". The name
// must end that way.
QString FxMonitorSim::resposta(const QString &arquivo) const
{
    return m_pastas.respostas + "/" + arquivo.chopped(4) + "-resp.txt";
}

// One pass over the command folder. Each file is taken through reading, execution, journal and
// delivery before the next one starts.
void FxMonitorSim::varrer()
{
    // The first callback lists the files to leave behind for a name: a .txt command gets a stale
    // reply, other names get nothing. The second one writes the outcome to the journal.
    deixarRestosDoControle(
        m_estado, m_controle, "fxmonitor", m_relogio.agora(),
        [this](const QString &a) {
            return a.endsWith(".txt") ? QList<Arquivo>{{resposta(a), "ERRO: Resposta de uma execução anterior\r\n"}}
                                      : QList<Arquivo>{};
        },
        [this](const QString &a, const QString &desfecho) {
            Diario(m_op.diario).registrar(QJsonObject{{"arquivo", a}, {"desfecho", desfecho}}, m_relogio.dh());
        });
    const QDir dir(m_pastas.comandos);
    // Sorted by name, so programs that number their command files have them carried out in that
    // order.
    for (const QString &arquivo : dir.entryList({"*.txt"}, QDir::Files, QDir::Name)) {
        const QString caminho = dir.filePath(arquivo);
        const QByteArray bytes = lerArquivo(caminho);
        if (!bytes.endsWith('\n') && aindaIncompleto(arquivo)) continue;   // still being written
        // Removed before it is carried out, so a command that fails is not picked up again by the
        // next pass.
        QFile::remove(caminho);
        const QString texto = deWindows1252(bytes);
        // Only the first line is the command; interpretar() trims the CR that may end it.
        const Comando c = interpretar(texto.section('\n', 0, 0));
        const QString resposta = this->resposta(arquivo);

        // Held to the end of this turn of the loop, so the control reading, the handler's changes
        // to the state and the delivery belong together.
        auto trava = m_estado.lock();
        Controle::Leitura leitura = m_controle.ler();
        QJsonObject campos{{"comando", c.nome}, {"argumentos", QJsonArray::fromStringList(c.args)},
                           {"finsDeLinha", finsDeLinha(bytes)}};
        QString desfecho;
        Entrega e;
        QByteArray corpo;
        const QString operacao = c.nome.toLower();
        QString chave;
        // An argument counts as the key only when it is valid and holds exactly 44 digits. The
        // last such argument wins; with none, chave stays empty and the settings are looked up
        // without one.
        for (const QString &a : c.args)
            if (Chave::of(a).valid() && soDigitos(a).size() == 44) chave = soDigitos(a);
        const QMap<QString, QString> ctl = leitura.para(operacao, chave);
        try {
            if (!c.erro.isEmpty()) throw ErroComando{c.erro};
            // Thrown before atender(), so nothing is carried out; erro-tardio below comes after it
            // and leaves the state changed.
            if (ctl.contains("erro")) throw ErroComando{ctl.value("erro")};
            corpo = atender(c, ctl, e.arquivos, campos, desfecho);
            // Carried out (a note decided and kept), then an error in place of the reply.
            if (ctl.contains("erro-tardio")) throw ErroComando{ctl.value("erro-tardio")};
        } catch (const ErroComando &erro) {
            // Drops the files the handler had prepared, so the exchange folder keeps its old
            // content even where the state has already moved on.
            e.arquivos.clear();
            corpo = "ERRO: " + erro.texto.toUtf8() + "\r\n";
            desfecho = "ERRO: " + erro.texto;
        }
        // Also reached after an error, so a failed command uses up the control reading just as a
        // successful one does.
        leitura.consumir();
        // The command has been carried out and its effects on the state remain; only the delivery
        // is suppressed.
        if (ctl.contains("mudo")) {
            desfecho = "sem resposta";
            e.arquivos.clear();
        } else {
            // The reply goes last in the list, after the exchange files it speaks of, so a
            // delivery that keeps the order never announces a file before writing it.
            e.arquivos << Arquivo{resposta, corpo};
            e.aplicarControle(ctl);
        }
        QJsonObject linha{{"arquivo", arquivo}, {"desfecho", desfecho}};
        linha.insert("campos", campos);
        Diario(m_op.diario).registrar(linha, m_relogio.dh());
        // The journal line is written first. An unset callback or an empty list means nothing is
        // delivered.
        if (entregar && !e.arquivos.isEmpty()) entregar(e);
    }
}

// Command names are compared in lower case, so any spelling of the case works. Handlers put files
// in antes and journal fields in campos as they go, so the fields gathered before an error still
// reach the journal.
QByteArray FxMonitorSim::atender(const Comando &c, const QMap<QString, QString> &ctl, QList<Arquivo> &antes,
                                 QJsonObject &campos, QString &desfecho)
{
    const QString nome = c.nome.toLower();
    QByteArray r;
    if (nome == "nfe.setmodelodf") {
        if (c.args.size() != 1 || (c.args[0] != "55" && c.args[0] != "65"))
            throw ErroComando{"Modelo de documento invalido: " + c.args.join(',')};
        m_estado.gravar("fxmonitor", "modelo", QJsonObject{{"modelo", c.args[0]}});
        r = "OK: Modelo de documento " + c.args[0].toUtf8() + "\r\n";
    } else if (nome == "nfe.enviarnfe") {
        r = enviarNFe(c, ctl, antes, campos);
    } else if (nome == "nfe.cancelarnfe") {
        r = cancelar(c, ctl, antes, campos);
    } else if (nome == "nfe.xmlenviarevento") {
        r = enviarEvento(c, ctl, antes, campos);
    } else if (nome == "nfe.distribuicaodfeporchavenfe") {
        r = distribuicao(c, campos);
    } else if (nome == "nfe.inutilizarnfe") {
        r = inutilizar(c, ctl, campos);
    } else if (nome == "nfe.consultarnfe") {
        r = consultar(c, ctl, campos);
    } else if (nome == "nfe.statusservico") {
        int cStat = 0;
        // The reply is built as XML; the code comes back through the pointer and the reason is
        // read out of the text.
        const QByteArray ret = retConsStatServ(m_op.tpAmb, m_op.cUF, m_relogio.dh(), ctl, &cStat);
        r = Ini().secao("STATUS").chave("CStat", QString::number(cStat)).chave("XMotivo", campoXml(ret, "xMotivo")).texto();
    } else {
        throw ErroComando{"Comando desconhecido: " + c.nome};
    }
    // Reached only on success: the start of the reply, folded into one line, becomes the outcome
    // in the journal. After an error varrer() sets the outcome.
    desfecho = QString::fromUtf8(r.left(300)).simplified();
    return r;
}

// Signs the note from the exchange folder and has it judged at once, whether or not a synchronous
// reply was asked for. That choice only changes the ENVIO section: asynchronous callers read 103
// there and find the note's own result in the second section.
QByteArray FxMonitorSim::enviarNFe(const Comando &c, const QMap<QString, QString> &ctl, QList<Arquivo> &antes,
                                   QJsonObject &campos)
{
    const QString xml = arquivoDeTroca(arg(c, 0));
    if (xml.isEmpty()) throw ErroComando{"Arquivo nao encontrado na pasta de troca: " + arg(c, 0)};
    // A missing sixth argument reads as an empty string and so means asynchronous.
    const bool sincrono = c.args.value(5) == "1";
    campos.insert("sincrono", sincrono);
    QString erro;
    const QByteArray nota = prepararNota(lerArquivo(xml), m_id.key(), m_id.cert(), m_qr, &erro);
    if (nota.isEmpty()) throw ErroComando{"Falha ao assinar a NF-e: " + erro};
    auto doc = lerXml(nota);
    const QString chave = Chave::of(attr(find(doc->root(), "infNFe"), "Id")).digitos;
    campos.insert("chave", chave);
    // Drawn before the note is judged, so a rejected note uses up a receipt number too.
    const QString nRec = m_estado.novoRecibo(Chave::of(chave).cUF);
    const ContextoNota ctx{.estado = m_estado, .relogio = m_relogio, .confianca = m_confianca, .schemas = &m_schemas,
                           .nRec = nRec, .ctl = ctl};
    ResultadoNota rn = autorizarNota(*doc, doc->root(), ctx);
    // Has to come before nfeProc(), so that the file written back carries the replaced key as
    // well.
    if (ctl.contains("protocolo")) rn.protXml = chaveDosProtocolos(rn.protXml, ctl.value("protocolo"));
    // Authorised or denied, the exchange file becomes the note with its protocol.
    if (autorizado(rn.prot.cStat) || denegado(rn.prot.cStat)) antes << Arquivo{xml, nfeProc(nota, rn.protXml)};
    Ini ini;
    if (sincrono)
        ini.secao("ENVIO").chave("CStat", QString::number(rn.prot.cStat)).chave("XMotivo", rn.prot.xMotivo);
    else
        ini.secao("ENVIO").chave("CStat", "103").chave("XMotivo", motivo(103));
    ini.secao("NFE28").chave("CStat", QString::number(rn.prot.cStat)).chave("XMotivo", rn.prot.xMotivo);
    return ini.texto();
}

// Builds, signs and registers a cancellation event from three arguments: key, reason and CNPJ.
// Only the key is checked here; the reason and the CNPJ go into the event as given, and
// registrarEvento() supplies the result.
QByteArray FxMonitorSim::cancelar(const Comando &c, const QMap<QString, QString> &ctl, QList<Arquivo> &antes,
                                  QJsonObject &campos)
{
    const QString chave = soDigitos(arg(c, 0)), motivoTexto = arg(c, 1), cnpj = soDigitos(arg(c, 2));
    if (!Chave::of(chave).valid()) throw ErroComando{"Chave de acesso invalida: " + arg(c, 0)};
    campos.insert("chave", chave);
    campos.insert("xJust", motivoTexto);
    campos.insert("CNPJ", cnpj);
    // An unknown note does not end the command: the event then carries the configured tpAmb and an
    // empty nProt.
    const auto nota = m_estado.registro("notas", chave);
    const QString tpAmb = nota ? nota->value("tpAmb").toString() : m_op.tpAmb;
    const QByteArray ns = kNsNFe;
    const QByteArray env =
        "<envEvento versao=\"1.00\" xmlns=\"" + ns + "\">" + el("idLote", "1") + "<evento versao=\"1.00\" xmlns=\"" + ns +
        "\"><infEvento Id=\"ID110111" + chave.toUtf8() + "01\">" + el("cOrgao", chave.left(2)) + el("tpAmb", tpAmb) +
        el("CNPJ", cnpj) + el("chNFe", chave) + el("dhEvento", m_relogio.dh()) + el("tpEvento", "110111") +
        el("nSeqEvento", "1") + el("verEvento", "1.00") + "<detEvento versao=\"1.00\">" +
        el("descEvento", "Cancelamento") + el("nProt", nota ? nota->value("nProt").toString() : QString()) +
        el("xJust", motivoTexto) + "</detEvento></infEvento></evento></envEvento>";
    // The new Signature is appended to the evento element, the parent of infEvento.
    auto doc = lerXml(assinado(env, "infEvento", m_id));
    ContextoEvento ctx{m_estado, m_relogio, m_confianca, &m_schemas, QString(), false, ctl};
    const ResultadoEvento re = registrarEvento(*doc, find(doc->root(), "evento"), ctx);
    QString arquivo;
    // Without a processed event nothing is delivered and the Arquivo entry of the reply stays
    // empty.
    if (!re.procEventoNFe.isEmpty()) {
        arquivo = m_pastas.troca + "/" + chave + "_110111_01-procEventoNFe.xml";
        antes << Arquivo{arquivo, re.procEventoNFe};
    }
    return Ini()
        .secao("CANCELAMENTO")
        .chave("CStat", QString::number(re.cStat))
        .chave("XMotivo", re.xMotivo)
        .chave("Arquivo", arquivo)
        .secao("STATUS")
        .chave("XMotivo", re.xMotivo)
        .texto();
}

// Registers an event that the caller wrote as a file. Only the first infEvento is signed and only
// the first evento registered, even if the batch holds more.
QByteArray FxMonitorSim::enviarEvento(const Comando &c, const QMap<QString, QString> &ctl, QList<Arquivo> &antes,
                                      QJsonObject &campos)
{
    const QString xml = arquivoDeTroca(arg(c, 0));
    if (xml.isEmpty()) throw ErroComando{"Arquivo nao encontrado na pasta de troca: " + arg(c, 0)};
    auto pedido = lerXml(lerArquivo(xml));
    xmlNodePtr inf = find(pedido->root(), "infEvento");
    // Both are needed: the right root, and an infEvento from which the fields below are read.
    if (!is(pedido->root(), "envEvento") || !inf) throw ErroComando{"Arquivo nao contem um envEvento: " + arg(c, 0)};
    const QString chave = childText(inf, "chNFe"), tp = childText(inf, "tpEvento"), seq = childText(inf, "nSeqEvento");
    campos.insert("chave", chave);
    campos.insert("tpEvento", tp);
    campos.insert("nSeqEvento", seq);
    if (xmlNodePtr x = find(inf, "xCorrecao")) campos.insert("xCorrecao", text(x));
    // Signing starts from the file's bytes and replaces any Signature already beside infEvento.
    // inf still points into pedido, so pedido must stay alive until its last use below.
    auto doc = lerXml(assinado(lerArquivo(xml), "infEvento", m_id));
    ContextoEvento ctx{m_estado, m_relogio, m_confianca, &m_schemas, QString(), childText(inf, "cOrgao") == "91", ctl};
    const ResultadoEvento re = registrarEvento(*doc, find(doc->root(), "evento"), ctx);
    QString arquivo;
    if (!re.procEventoNFe.isEmpty()) {
        // The sequence is padded to two digits in the name only: 1 becomes "01", while the event
        // keeps what the caller wrote.
        arquivo = m_pastas.troca + "/" + chave + "_" + tp + "_" + seq.rightJustified(2, '0') + "-procEventoNFe.xml";
        antes << Arquivo{arquivo, re.procEventoNFe};
    }
    return Ini()
        .secao("EVENTO001")
        .chave("CStat", QString::number(re.cStat))
        .chave("XMotivo", re.xMotivo)
        .chave("Arquivo", arquivo)
        .texto();
}

// Looks a document up by key, first in the archive and then among the notes kept in the state. The
// reply carries 138 with the XML, or 137 when neither place has it.
QByteArray FxMonitorSim::distribuicao(const Comando &c, QJsonObject &campos)
{
    const QString cnpj = soDigitos(arg(c, 1)), chave = soDigitos(arg(c, 2));
    campos.insert("cUF", arg(c, 0));
    campos.insert("CNPJ", cnpj);
    campos.insert("chave", chave);
    Ini ini;
    // The monitor asks with its own certificate: the party must be its holder.
    if (const int cStat = conferirInteressado(cnpj, certInfo(m_id.cert()).cnpj))
        return ini.secao("DISTRIBUICAODFE").chave("CStat", QString::number(cStat)).chave("XMotivo", motivo(cStat)).texto();
    QByteArray doc = documentoPorChave(m_acervo, cnpj, chave).xml;
    // Note and protocol are stored apart, so the processed document is put together here.
    if (doc.isEmpty() && m_estado.registro("notas", chave))
        doc = nfeProc(m_estado.documento("notas", chave + "-nfe.xml"), m_estado.documento("notas", chave + "-protNFe.xml"));
    if (doc.isEmpty())
        return ini.secao("DISTRIBUICAODFE").chave("CStat", "137").chave("XMotivo", motivo(137)).texto();
    // an INI value is one line: the line breaks between the elements go
    doc.replace("\r", "").replace("\n", "");
    return ini.secao("DISTRIBUICAODFE")
        .chave("CStat", "138")
        .chave("XMotivo", motivo(138))
        .secao("RESNFE001")
        .chave("XML", QString::fromUtf8(doc))
        .texto();
}

// Takes seven arguments and builds the whole request itself; the state code comes from the
// options, not from the command.
QByteArray FxMonitorSim::inutilizar(const Comando &c, const QMap<QString, QString> &ctl, QJsonObject &campos)
{
    const QString cnpj = soDigitos(arg(c, 0)), just = arg(c, 1), ano = arg(c, 2), mod = arg(c, 3), serie = arg(c, 4),
                  ini = arg(c, 5), fin = arg(c, 6);
    // Blanks, signs and letters are refused because these values go straight into the Id, where
    // each must keep its width.
    for (const QString &n : {ano, mod, serie, ini, fin})
        if (n.isEmpty() || soDigitos(n) != n) throw ErroComando{"Argumento numerico invalido: " + n};
    campos.insert("CNPJ", cnpj);
    campos.insert("xJust", just);
    const QString cUF = QString::number(m_op.cUF).rightJustified(2, '0');
    // Series 1 and numbers 10 to 12 appear as "001", "000000010" and "000000012" in the Id, but
    // unpadded in the elements below. Padding does not shorten a value that is too long.
    const QString id = "ID" + cUF + ano.rightJustified(2, '0') + cnpj + mod.rightJustified(2, '0') +
                       serie.rightJustified(3, '0') + ini.rightJustified(9, '0') + fin.rightJustified(9, '0');
    const QByteArray pedido = "<inutNFe xmlns=\"" + QByteArray(kNsNFe) + "\" versao=\"4.00\"><infInut Id=\"" +
                              id.toUtf8() + "\">" + el("tpAmb", m_op.tpAmb) + el("xServ", "INUTILIZAR") +
                              el("cUF", cUF) + el("ano", ano) + el("CNPJ", cnpj) + el("mod", mod) +
                              el("serie", serie) + el("nNFIni", ini) + el("nNFFin", fin) + el("xJust", just) +
                              "</infInut></inutNFe>";
    auto doc = lerXml(assinado(pedido, "infInut", m_id));
    // The namespace is spelled out because the method of the same name would otherwise hide the
    // function.
    const ResultadoInutilizacao r = fsim::inutilizar(*doc, doc->root(), m_estado, m_relogio, m_confianca, QString(), ctl);
    if (!r.procInutNFe.isEmpty()) {
        const QString pasta = m_pastas.enviadas + "/" + id + "-procInutNFe.xml";
        // Written at once and not through the delivery list, so the control's erro-tardio and mudo
        // do not hold this file back.
        gravar({Arquivo{pasta, r.procInutNFe}});
    }
    return Ini().secao("INUTILIZACAO").chave("CStat", QString::number(r.cStat)).chave("XMotivo", r.xMotivo).texto();
}

// Uses the file only to learn the note's key; the answer comes from what the state holds under
// that key, not from the file's content.
QByteArray FxMonitorSim::consultar(const Comando &c, const QMap<QString, QString> &ctl, QJsonObject &campos)
{
    const QString xml = arquivoDeTroca(arg(c, 0));
    if (xml.isEmpty()) throw ErroComando{"Arquivo nao encontrado na pasta de troca: " + arg(c, 0)};
    auto doc = lerXml(lerArquivo(xml));
    const QString chave = Chave::of(attr(find(doc->root(), "infNFe"), "Id")).digitos;
    if (chave.isEmpty()) throw ErroComando{"Arquivo nao contem uma NF-e: " + arg(c, 0)};
    campos.insert("chave", chave);
    int cStat = 0;
    const QByteArray ret = retConsSitNFe(m_estado, chave, m_op.tpAmb, Chave::of(chave).cUF, m_relogio.dh(), ctl, &cStat);
    Ini ini;
    ini.secao("CONSULTA").chave("CStat", QString::number(cStat)).chave("XMotivo", campoXml(ret, "xMotivo"));
    // The protocol's key, as the program copies it (the control's protocolo= may name another).
    const QByteArray prot = ctl.contains("protocolo") ? chaveDosProtocolos(ret, ctl.value("protocolo")) : ret;
    // Index 1 is the second chNFe of the reply, the one that belongs to the protocol. A reply with
    // a single chNFe gives an empty string, and the key that was asked for is written instead.
    const QString chaveProt = campoXml(prot, "chNFe", 1);
    ini.chave("tpAmb", campoXml(ret, "tpAmb")).chave("verAplic", campoXml(ret, "verAplic"))
        .chave("chNFe", chaveProt.isEmpty() ? chave : chaveProt);
    // the protocol's reception time, without its offset
    ini.chave("dhRecbto", campoXml(ret, "dhRecbto", 1).left(19))
        .chave("nProt", campoXml(ret, "nProt"))
        .chave("digVal", campoXml(ret, "digVal"));
    return ini.texto();
}
