/*
 * Exchanges commands with the Integrador through files: an XML envelope goes into one folder and
 * the reply is awaited in another. Enviar obtains a session number, builds the envelope and passes
 * it through trocar to EnviaComando, which writes the file and polls with AguardaArqResposta until
 * a reply matches or time runs out. Replies are taken apart by text searches, not by an XML
 * parser. One component runs one exchange at a time: m_aguardando refuses a second one asked for
 * during the wait.
 */
#include "sat/Integrador.h"

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/DeviceWait.h"
#include "fiscal_xml/TextoXML.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// File names are appended directly to the folder, so it must end in a separator. An empty folder
// stays empty, as adding a slash would turn it into the root.
QString comBarra(const QString &pasta)
{
    if (pasta.isEmpty() || pasta.endsWith(QLatin1Char('/')) || pasta.endsWith(QLatin1Char('\\')))
        return pasta;
    return pasta + QLatin1Char('/');
}

// Where the element `tag` (exact case; its start tag may carry attributes) begins and ends.
struct TTrechoElemento {
    // Offsets into the searched text, the ends exclusive; inicio stays -1 when nothing was found.
    // For "<a>xy</a>" they are 0, 3, 5 and 9.
    qsizetype inicio = -1, conteudo = -1, fimConteudo = -1, fim = -1;
};
// Finds the first such element and ends it at the first closing tag of the same name, so it suits
// elements that do not contain themselves.
TTrechoElemento acharElemento(const QString &texto, const QString &tag)
{
    TTrechoElemento r;
    const QString abre = QLatin1Char('<') + tag;
    for (qsizetype i = texto.indexOf(abre); i >= 0; i = texto.indexOf(abre, i + 1)) {
        const qsizetype depois = i + abre.size();
        if (depois >= texto.size())
            break;
        const QChar c = texto[depois];
        // The character after the name must end it: a search for "Integrador" would otherwise stop
        // at "<IntegradorResposta>".
        if (c != QLatin1Char('>') && c != QLatin1Char('/') && !c.isSpace())
            continue;
        const qsizetype gt = texto.indexOf(QLatin1Char('>'), depois);
        if (gt < 0)
            break;
        r.inicio = i;
        // An empty element in short form has no closing tag to look for; its content is an empty
        // range just after it.
        if (texto[gt - 1] == QLatin1Char('/')) {   // <tag/>
            r.conteudo = r.fimConteudo = gt + 1;
            r.fim = gt + 1;
            return r;
        }
        const QString fecha = QStringLiteral("</") + tag + QLatin1Char('>');
        const qsizetype f = texto.indexOf(fecha, gt + 1);
        if (f < 0)
            break;
        r.conteudo = gt + 1;
        r.fimConteudo = f;
        r.fim = f + fecha.size();
        return r;
    }
    // A fresh value and not r, whose inicio is already set when the closing tag turns out to be
    // missing.
    return TTrechoElemento();
}

// The inner text of an element: a leaf's text decoded, else the inner XML as it stands.
QString conteudoElemento(const QString &texto, const QString &tag, bool *achou = nullptr)
{
    const TTrechoElemento t = acharElemento(texto, tag);
    // Lets the caller tell a missing element from an empty one, since both give an empty string.
    if (achou)
        *achou = t.inicio >= 0;
    if (t.inicio < 0)
        return QString();
    const QString dentro = texto.mid(t.conteudo, t.fimConteudo - t.conteudo);
    // A "<" in the content means child elements, unless the content opens with CDATA, where it is
    // part of the text.
    return dentro.contains(QLatin1Char('<')) && !dentro.trimmed().startsWith(QLatin1String("<![CDATA["))
               ? dentro.trimmed()
               : DecodificarTextoXML(dentro);
}

// A field inside a group, its tag in any letter case.
QString campoSemCaixa(const QString &grupo, const QString &tag)
{
    // The optional part must begin with a blank, so a longer tag name does not match. The capture
    // is lazy and stops at the first closing tag; no match gives an empty string.
    const QRegularExpression re(QStringLiteral("<%1(?:\\s[^>]*)?>(.*?)</%1>").arg(QRegularExpression::escape(tag)),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(grupo);
    return m.hasMatch() ? DecodificarTextoXML(m.captured(1)) : QString();
}

const QString kAsteriscos = QStringLiteral("********");

} // namespace

// ---- reply and envelope ----------------------------------------------------------------------

void TIntegradorResposta::LerResposta(const QString &texto)
{
    // Cleared before the root is looked for, so a text without an Integrador element leaves
    // nothing of an earlier reply.
    Clear();
    const TTrechoElemento raiz = acharElemento(texto, QStringLiteral("Integrador"));
    if (raiz.inicio < 0)
        return;
    const QString integrador = texto.mid(raiz.conteudo, raiz.fimConteudo - raiz.conteudo);
    bool achou = false;
    const QString ident = conteudoElemento(integrador, QStringLiteral("Identificador"), &achou);
    // The number may stand in a child element or directly in Identificador. A bare one is wrapped
    // in <valor> first, so both forms take the same path; text that is not a number gives 0.
    if (achou)
        Identificador = campoSemCaixa(ident.contains(QLatin1Char('<')) ? ident : QStringLiteral("<valor>%1</valor>").arg(ident),
                                      QStringLiteral("valor")).trimmed().toInt();
    const TTrechoElemento r = acharElemento(integrador, QStringLiteral("IntegradorResposta"));
    if (r.inicio >= 0) {
        const QString g = integrador.mid(r.conteudo, r.fimConteudo - r.conteudo);
        Codigo = campoSemCaixa(g, QStringLiteral("Codigo")).trimmed();
        Valor = campoSemCaixa(g, QStringLiteral("Valor")).trimmed();
    }
}

// Indentation has to stay off for the log as well: MascararEnvelope matches "</Nome><Valor>" with
// nothing in between.
void PrepararGeradorEnvelope(TGerador &g)
{
    g.ArquivoFormatoXML.clear();
    g.ListaDeAlertas.clear();
    g.Opcoes.IdentarXML = false;
    g.Opcoes.TagVaziaNoFormatoResumido = true;
    g.Opcoes.RetirarAcentos = true;
    g.Opcoes.RetirarEspacos = true;
}

// Opens the groups and leaves them open: the parameters are written next, and FinalizarMetodo
// closes the groups in reverse order. AdicionarParametros must not change between the two calls,
// or the Parametros group would be left unbalanced.
void TMetodo::GerarMetodo(int Valor, const QString &Componente, const QString &Metodo)
{
    m_g.wGrupo(QStringLiteral("Integrador"));
    m_g.wGrupo(QStringLiteral("Identificador"));
    m_g.wCampo(tcStr, QString(), QStringLiteral("Valor"), 1, 99, 1, QString::number(Valor));
    m_g.wGrupo(QStringLiteral("/Identificador"));
    m_g.wGrupo(QStringLiteral("Componente Nome=\"%1\"").arg(Componente));
    m_g.wGrupo(QStringLiteral("Metodo Nome=\"%1\"").arg(Metodo));
    if (AdicionarParametros)
        m_g.wGrupo(QStringLiteral("Parametros"));
}

void TMetodo::FinalizarMetodo()
{
    if (AdicionarParametros)
        m_g.wGrupo(QStringLiteral("/Parametros"));
    m_g.wGrupo(QStringLiteral("/Metodo"));
    m_g.wGrupo(QStringLiteral("/Componente"));
    m_g.wGrupo(QStringLiteral("/Integrador"));
}

// ParseTextoXML is false for a value that already carries a CDATA section; Enviar decides this for
// each parameter.
void TParametro::GerarParametro(const QString &Nome, const TFisVariant &Valor, bool ParseTextoXML, TfisTipoCampo Tipo)
{
    m_g.wGrupo(QStringLiteral("Parametro"));
    m_g.wCampo(tcStr, QString(), QStringLiteral("Nome"), 1, 99, 1, Nome);
    m_g.wCampo(Tipo, QString(), QStringLiteral("Valor"), 1, 99, 1, Valor, QString(), ParseTextoXML);
    m_g.wGrupo(QStringLiteral("/Parametro"));
}

QString MascararXMLRede(const QString &xml)
{
    // The back reference \2 makes the closing tag match the one that opened. A value of any length
    // becomes eight asterisks: "<senha>abc</senha>" turns into "<senha>********</senha>".
    static const QRegularExpression senhaRede(QStringLiteral("(<(codigo|senha|proxy_senha)>)(.*?)(</\\2>)"),
                                              QRegularExpression::DotMatchesEverythingOption);
    QString r = xml;
    return r.replace(senhaRede, QStringLiteral("\\1") + kAsteriscos + QStringLiteral("\\4"));
}

// Works on a copy meant for the log; the envelope that is sent keeps its values. Codes are
// replaced whole, while the network configuration keeps its structure and loses only the fields
// MascararXMLRede covers.
QString MascararEnvelope(const QString &envelope)
{
    static const QRegularExpression segredo(
        QStringLiteral("(<Nome>(?:codigoDeAtivacao|chaveAcessoValidador|novoCodigo|confNovoCodigo)</Nome><Valor>)"
                       "(.*?)(</Valor>)"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression rede(QStringLiteral("(<Nome>dadosConfiguracao</Nome><Valor>)(.*?)(</Valor>)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString r = envelope;
    r.replace(segredo, QStringLiteral("\\1") + kAsteriscos + QStringLiteral("\\3"));
    QString saida;
    qsizetype ultimo = 0;
    // Rebuilds the text piece by piece: what lies before each value is copied as it is, then the
    // value in masked form. ultimo marks the end of the last value handled, and the tail is added
    // on return.
    for (auto it = rede.globalMatch(r); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        saida += r.mid(ultimo, m.capturedStart(2) - ultimo) + MascararXMLRede(m.captured(2));
        ultimo = m.capturedEnd(2);
    }
    return saida + r.mid(ultimo);
}

// ---- the file exchange -----------------------------------------------------------------------

TComandoIntegrador::TComandoIntegrador(TFxIntegrador &dono)
    : PastaInput(AppPaths::dataDir() + QStringLiteral("/Integrador/Input/")),
      PastaOutput(AppPaths::dataDir() + QStringLiteral("/Integrador/Output/")), m_dono(dono)
{
}

// Forgets the results of the last exchange; the folders and the time-out are settings and stay.
void TComandoIntegrador::Clear()
{
    Erro.clear();
    ErroTimeout = false;
    ComandoTomado = false;
    Resposta.clear();
    IntegradorResposta.Clear();
}

// Does not return: the message is logged first, then thrown.
void TComandoIntegrador::falhar(const QString &mensagem)
{
    m_dono.DoLog(QStringLiteral("EComandoIntegradorException: ") + mensagem);
    throw EComandoIntegradorException(mensagem);
}

// The content is written under a .tmp name and renamed when finished, so a reader that looks for
// .xml files does not meet a half-written command. Returns the final path, which EnviaComando
// needs for deleting it.
QString TComandoIntegrador::gravarComando(const QString &base, const QByteArray &comando)
{
    const QString tmp = base + QStringLiteral(".tmp");
    m_dono.DoLog(QStringLiteral("Criando arquivo: ") + tmp);
    {
        // The inner block closes the file, which flushes it, before the rename.
        QFile f(tmp);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(comando);
    }
    if (!QFileInfo::exists(tmp))
        falhar(QStringLiteral("Erro ao criar o arquivo: ") + tmp);
    const QString final = base + QStringLiteral(".xml");
    m_dono.DoLog(QStringLiteral("Renomeando arquivo: ") + tmp + QStringLiteral(" para: ") + final);
    // QFile::rename refuses to replace an existing file, so an older one of the same name has to
    // go first.
    QFile::remove(final);
    if (!QFile::rename(tmp, final)) {
        QFile::remove(tmp);   // nothing of ours stays behind
        falhar(QStringLiteral("Erro ao renomear o arquivo: ") + tmp + QStringLiteral(" para: ") + final);
    }
    return final;
}

QString TComandoIntegrador::EnviaComando(int numeroSessao, const QString &Nome, int TimeOutComando,
                                         const QByteArray &Comando)
{
    Clear();
    // The name in lower case plus the session number: "BloquearMFe" with session 123 gives
    // "bloquearmfe-123", to which gravarComando adds the extension.
    const QString base = PastaInput + Nome.toLower() + QLatin1Char('-') + QString::number(numeroSessao);
    QString arquivo = gravarComando(base, Comando);

    DeviceWait::TDeviceWaitGuard espera;
    const qint64 inicio = Clock::elapsedMs();
    qint64 proximaRegravacao = inicio + 5000;
    // A value below 1 selects the Timeout setting, which is what trocar asks for by passing 0.
    // Either way at least 25 seconds are given: 10 becomes 25, 60 stays 60.
    int segundos = TimeOutComando < 1 ? Timeout : TimeOutComando;
    if (segundos <= 25)
        segundos = 25;
    const qint64 prazo = inicio + qint64(segundos) * 1000;

    // A sale or a cancellation is never written twice: an Integrador may have read the file and
    // still run it after our delete took it away; its silence is a lost reply, asked by session.
    const QString metodo = Nome.section(QLatin1Char('-'), 0, 0).toLower();
    // The method is the part of the name before the first dash. Comparing its end also covers the
    // "H" that SetNomeMetodo may put in front, as in "henviardadosvenda".
    const bool regravar = !metodo.endsWith(QLatin1String("enviardadosvenda")) && !metodo.endsWith(QLatin1String("cancelarultimavenda"));
    QString resposta = AguardaArqResposta(numeroSessao);
    try {
        // The deadline is tested between looks, not inside them, so a look that retries a stubborn
        // file can run past it.
        while (resposta.isEmpty() && prazo > Clock::elapsedMs()) {
            DeviceWait::sleep(100);
            resposta = AguardaArqResposta(numeroSessao);
            const qint64 agora = Clock::elapsedMs();
            if (regravar && agora > proximaRegravacao) {
                // Moved on even when the file is already gone, so there are at least 5 seconds
                // between two attempts.
                proximaRegravacao = agora + 5000;
                // a command the Integrador has not taken in 5 s is written again under a new name;
                // only once our own delete took it away: otherwise the Integrador may have taken it
                // meanwhile, and a second copy would run it twice (a second sale)
                if (QFileInfo::exists(arquivo)) {
                    m_dono.DoLog(QStringLiteral("Apagando arquivo não processado: ") + arquivo);
                    // A handler, when set, takes over the delete; its result must mean what
                    // QFile::remove's does, true only if the file was really removed here.
                    const bool apagado = m_dono.OnApagarComando ? m_dono.OnApagarComando(arquivo) : QFile::remove(arquivo);
                    if (apagado)
                        arquivo = gravarComando(base + QLatin1Char('-') + Clock::now().toString(QStringLiteral("HHmmss")),
                                                Comando);
                    else
                        m_dono.DoLog(QStringLiteral("Arquivo não apagado, aguardando a resposta: ") + arquivo);
                }
            }
        }
    } catch (...) {
        // The caller is about to get an exception, so the command is not left in the folder for
        // the Integrador to pick up later. arquivo names the latest copy written.
        QFile::remove(arquivo);
        throw;
    }
    // Becomes true only if the command was still in the folder and our own delete succeeded, which
    // shows that it was not taken.
    bool retirado = false;
    if (QFileInfo::exists(arquivo)) {
        m_dono.DoLog(QStringLiteral("Apagando arquivo: ") + arquivo);
        retirado = QFile::remove(arquivo);
    }
    if (resposta.isEmpty()) {
        // Both flags are set before falhar, which throws, so that they can be read after the
        // exception is caught.
        ErroTimeout = true;
        // Only a command taken back here never reaches the Integrador.
        ComandoTomado = !retirado;
        falhar(QStringLiteral("Sem Resposta do Integrador"));
    }
    m_dono.DoLog(QStringLiteral("RespostaIntegrador: ") + resposta);
    Resposta = resposta;
    IntegradorResposta.LerResposta(resposta);
    // With this code the whole reply is returned and no inner part is extracted.
    if (IntegradorResposta.Codigo == QLatin1String("EE"))
        return resposta;
    // retorno is preferred, even when empty; Resposta is read only if there is no retorno element.
    // "<IntegradorResposta>" is not mistaken for it, because the search text begins with "<".
    bool temRetorno = false;
    QString util = conteudoElemento(resposta, QStringLiteral("retorno"), &temRetorno);
    if (!temRetorno)
        util = conteudoElemento(resposta, QStringLiteral("Resposta"));
    const TTrechoElemento erro = acharElemento(resposta, QStringLiteral("Erro"));
    // The error is kept with its tags. If there is an error and no useful text, the empty result
    // makes Enviar raise this one; with neither, the whole reply goes back.
    if (erro.inicio >= 0)
        Erro = resposta.mid(erro.inicio, erro.fim - erro.inicio);
    if (util.isEmpty() && Erro.isEmpty())
        return resposta;
    return util;
}

// Looks through the folder once and returns the first matching reply, or an empty string when
// there is none yet. Replies for other sessions stay where they are.
QString TComandoIntegrador::AguardaArqResposta(int numeroSessao)
{
    m_dono.DoLog(Clock::now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + QStringLiteral(" - AguardaArqResposta, sessao: ")
                 + QString::number(numeroSessao));
    QDir saida(PastaOutput);
    // broken links count too: a reply being put in place is retried, never skipped
    const QStringList nomes = saida.entryList({QStringLiteral("*.xml")}, QDir::Files | QDir::System, QDir::Unsorted);
    // The pause falls between listing and reading, so a file just listed has 50 ms more before it
    // is opened.
    DeviceWait::sleep(50);
    for (const QString &nome : nomes) {
        const QString caminho = saida.filePath(nome);
        const QFileInfo info(caminho);
        if (!info.isFile() && !info.isSymLink())
            continue;   // a pipe or device would block the read
        QString texto;
        // A file that cannot be opened gets five tries with four pauses of 500 ms, about 2 seconds
        // in all; then its text stays empty and it is passed over until the next look.
        for (int tentativa = 1; tentativa <= 5; ++tentativa) {
            QFile f(caminho);
            if (f.open(QIODevice::ReadOnly)) {
                texto = DecodificarBytes(f.readAll());
                break;
            }
            if (tentativa < 5)
                DeviceWait::sleep(500);
        }
        TIntegradorResposta r;
        r.LerResposta(texto);
        // The Identificador element itself must be present, so that a default number in r does not
        // pass for a match.
        const bool daSessao = !texto.isEmpty() && r.Identificador == numeroSessao
                              && acharElemento(texto, QStringLiteral("Identificador")).inicio >= 0;
        // These two values are accepted whatever session number the reply carries.
        if (daSessao || r.Valor == QLatin1String("NFCE HABILITADA") || r.Valor == QLatin1String("NFCE DESABILITADA")) {
            // Removed once read, so that a later look does not take the same reply again.
            QFile::remove(caminho);
            return texto.trimmed();
        }
    }
    return QString();
}

// ---- the component ---------------------------------------------------------------------------

TFxIntegrador::TFxIntegrador() : m_comando(*this) {}

void TFxIntegrador::SetPastaInput(const QString &pasta) { m_comando.PastaInput = comBarra(pasta); }
void TFxIntegrador::SetPastaOutput(const QString &pasta) { m_comando.PastaOutput = comBarra(pasta); }

// Parameters are kept as "name=value" lines in the order they were first set. A new value replaces
// the old one in place, and an empty value removes the line or adds none.
void TFxIntegrador::SetParametro(const QString &nome, const QString &valor)
{
    // The "=" is part of the comparison, so "chave" does not match a line that starts with
    // "chaveAcessoValidador=".
    const QString chave = nome + QLatin1Char('=');
    for (int i = 0; i < Parametros.size(); ++i) {
        if (Parametros[i].startsWith(chave)) {
            if (valor.isEmpty())
                Parametros.removeAt(i);
            else
                Parametros[i] = chave + valor;
            return;
        }
    }
    if (!valor.isEmpty())
        Parametros.append(chave + valor);
}

// Resets what describes one command; folders, handlers and the pieces of the last reply are kept.
void TFxIntegrador::Clear()
{
    m_numeroSessao = 0;
    NomeMetodo.clear();
    NomeComponente.clear();
    Parametros.clear();
}

void TFxIntegrador::SetNomeMetodo(const QString &nome, bool homologacao)
{
    // With homologacao set, "EnviarDadosVenda" becomes "HEnviarDadosVenda".
    NomeMetodo = homologacao ? QLatin1Char('H') + nome : nome;
}

// The drawn number is only a proposal: a handler may replace it, and an answer of zero or less
// falls back to the draw.
int TFxIntegrador::GerarNumeroSessao()
{
    const int sorteado = int(QRandomGenerator::global()->bounded(999999));
    int n = sorteado;
    if (OnGetNumeroSessao)
        OnGetNumeroSessao(n);
    if (n <= 0)
        n = sorteado;
    m_numeroSessao = n;
    return n;
}

// The handler comes first and may claim the line through tratado; otherwise it is appended to
// ArqLOG, if one is set. A log file that cannot be opened loses the line without disturbing the
// exchange.
void TFxIntegrador::DoLog(const QString &linha)
{
    bool tratado = false;
    if (OnGravarLog)
        OnGravarLog(linha, tratado);
    if (tratado || ArqLOG.isEmpty())
        return;
    QFile f(ArqLOG);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((Clock::now().toString(QStringLiteral("dd/MM/yy hh:mm:ss:zzz")) + QStringLiteral(" - ") + linha
                 + QStringLiteral("\r\n")).toUtf8());
}

void TFxIntegrador::falhar(const QString &mensagem)
{
    DoLog(QStringLiteral("EIntegradorException: ") + mensagem);
    throw EIntegradorException(mensagem);
}

QString TFxIntegrador::trocar(int sessao, const QString &nome, const QByteArray &comando)
{
    // Tested again here, next to where the flag is set, so trocar keeps the rule whoever calls it.
    if (m_aguardando)
        falhar(QStringLiteral("Integrador ocupado: aguardando resposta da sessão %1").arg(m_sessaoAguardada));
    m_aguardando = true;
    m_sessaoAguardada = sessao;
    // Lowers the flag when the function is left, by an exception too; a time-out would otherwise
    // leave the component busy for good.
    struct TFim {
        bool &f;
        ~TFim() { f = false; }
    } fim{m_aguardando};
    return m_comando.EnviaComando(sessao, nome, 0, comando);
}

QString TFxIntegrador::Enviar(bool AdicionarNumeroSessao)
{
    // asked while another exchange waits (a timer): refused before anything of that one changes
    if (m_aguardando)
        falhar(QStringLiteral("Integrador ocupado: aguardando resposta da sessão %1").arg(m_sessaoAguardada));
    m_respostas.clear();
    m_comando.Clear();
    // Drawn before the envelope is built, because the same number goes into Identificador, the
    // parameter list, the file name and the match with the reply.
    const int n = GerarNumeroSessao();
    if (AdicionarNumeroSessao)
        Parametros.prepend(QStringLiteral("numeroSessao=") + QString::number(n));

    TGerador g;
    PrepararGeradorEnvelope(g);
    TMetodo metodo(g);
    metodo.GerarMetodo(n, NomeComponente, NomeMetodo);
    TParametro parametro(g);
    for (const QString &linha : Parametros) {
        // Split at the first "=" only, so a value may contain more of them: "assinaturaCNPJs=ab=="
        // gives the value "ab==".
        const qsizetype eq = linha.indexOf(QLatin1Char('='));
        const QString nome = eq < 0 ? linha : linha.left(eq);
        const QString valor = eq < 0 ? QString() : linha.mid(eq + 1);
        parametro.GerarParametro(nome, valor, !valor.contains(QLatin1String("<![CDATA[")));
    }
    metodo.FinalizarMetodo();

    // Checked before trocar, so no file is written for a command without a method.
    if (NomeMetodo.isEmpty())
        falhar(QStringLiteral("NomeMetodo não definido"));
    // The dash matters: EnviaComando reads the method as the text before it.
    const QString nome = NomeMetodo + QLatin1Char('-') + Clock::now().toString(QStringLiteral("yyyyMMddhhmmss"));
    const QString envelope = g.ArquivoFormatoXML;
    DoLog(QStringLiteral("Sessão: %1, Dados: %2").arg(n).arg(MascararEnvelope(envelope)));
    QString resposta = trocar(n, nome, envelope.toUtf8());
    DoLog(QStringLiteral("Sessão: %1, Resposta: %2").arg(n).arg(resposta));
    // The error element found in the reply, if any, becomes the message.
    if (resposta.isEmpty())
        falhar(m_comando.Erro.isEmpty() ? QStringLiteral("Sem resposta do Integrador") : m_comando.Erro);
    // Drops a leading backslash and quote, two characters, before the reply is split.
    if (resposta.startsWith(QLatin1String("\\\"")))
        resposta.remove(0, 2);
    // Empty fields keep their place: "a|b||c" gives four pieces, the third one empty.
    m_respostas = resposta.split(QLatin1Char('|'));
    return resposta;
}
