/*
 * Answers XML command files dropped in an input folder with XML reply files in an output folder,
 * and misbehaves on demand when a control file in the state folder asks for it. A timer drives
 * varrer, which loads the fault lines for one command and hands its file to atender; that parses,
 * journals and deletes it, executar runs the handler registered for the component, and responder
 * writes the reply. The steps share m_falhas, the faults of the command in hand, so varrer must
 * fill it before atender runs. Handlers return only the inside of the reply, and what they keep
 * between commands lies in the state folder.
 */
#include "IntegradorSim.h"
#include "SatSimDispositivo.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

QString escapar(QString s)
{
    // The ampersand goes first. Were it replaced last, the "&lt;" made from "<" would be escaped
    // again into "&amp;lt;".
    s.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;").replace('"', "&quot;");
    return s;
}

QString nomeDe(const xmlNode *n) { return QString::fromUtf8(reinterpret_cast<const char *>(n->name)); }

// Looks at direct children only and returns the first match. A null parent gives null, so calls
// can be nested, as in filho(filho(raiz, "Identificador"), "Valor"), and checked once at the end.
xmlNode *filho(xmlNode *pai, const char *nome)
{
    for (xmlNode *n = pai ? pai->children : nullptr; n; n = n->next)
        if (n->type == XML_ELEMENT_NODE && nomeDe(n) == QLatin1String(nome))
            return n;
    return nullptr;
}

QString texto(xmlNode *n)
{
    if (!n)
        return {};
    // libxml2 hands back an allocated copy here, as it does from xmlGetProp below, so each must go
    // back through xmlFree once the QString has its own copy.
    xmlChar *c = xmlNodeGetContent(n);
    const QString r = QString::fromUtf8(reinterpret_cast<const char *>(c));
    xmlFree(c);
    return r;
}

QString atributo(xmlNode *n, const char *nome)
{
    // A missing node or attribute leaves v null, which becomes an empty QString, so the caller
    // can't tell a missing attribute from an empty one.
    xmlChar *v = n ? xmlGetProp(n, reinterpret_cast<const xmlChar *>(nome)) : nullptr;
    const QString r = QString::fromUtf8(reinterpret_cast<const char *>(v));
    xmlFree(v);
    return r;
}

// Works because the document is parsed without XML_PARSE_NOCDATA; with that option CDATA sections
// would be merged into plain text nodes and this would find none.
bool temCData(xmlNode *n)
{
    for (xmlNode *c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_CDATA_SECTION_NODE)
            return true;
    return false;
}

// Collects every Parametro below the node at whatever depth, by descending into elements of other
// names. Names are trimmed but values are kept as they are, and a repeated name keeps the last
// value. A multi-line CDATA value is still stored, but it sets erro, and executar then answers
// with that error instead of calling the handler.
void lerParametros(xmlNode *no, std::map<QString, QString> &saida, QString &erro)
{
    for (xmlNode *n = no ? no->children : nullptr; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (nomeDe(n) == QLatin1String("Parametro")) {
            xmlNode *valor = filho(n, "Valor");
            const QString v = texto(valor);
            if (temCData(valor) && v.contains('\n'))
                erro = QStringLiteral("Parâmetro %1: conteúdo CDATA em mais de uma linha").arg(texto(filho(n, "Nome")));
            saida[texto(filho(n, "Nome")).trimmed()] = v;
        } else {
            lerParametros(n, saida, erro);
        }
    }
}

std::string s(const QString &t) { return t.toStdString(); }

// The Erro element is a sibling of IntegradorResposta, not a child; responder adds the common
// root. The message is escaped here, so callers pass plain text.
QString erroEE(const QString &mensagem)
{
    return QStringLiteral("<IntegradorResposta><Codigo>EE</Codigo><Valor>Erro</Valor></IntegradorResposta>"
                          "<Erro><Codigo>1</Codigo><Valor>%1</Valor></Erro>").arg(escapar(mensagem));
}

// The resposta argument goes in as markup and is not escaped here; mfe escapes the device's text
// before the call and nfce wraps its own in CDATA. Giving both values to one arg call fills them
// in a single pass, so a "%2" inside the first is left alone.
QString aprovado(const QString &componente, const QString &resposta)
{
    return QStringLiteral("<IntegradorResposta><Codigo>AP</Codigo><Valor>%1</Valor></IntegradorResposta>"
                          "<Resposta>%2</Resposta>").arg(componente, resposta);
}

} // namespace

TIntegradorSim::TIntegradorSim(QString entrada, QString saida, QString estado)
    : m_entrada(std::move(entrada)), m_saida(std::move(saida)), m_estado(std::move(estado))
{
    // The journal, the control file and the handlers' own files are opened in this folder, and
    // QFile does not create missing folders.
    QDir().mkpath(m_estado);
    // These names are matched exactly against the Nome attribute of Componente, so a different
    // case ends in the unknown component error.
    registrar(QStringLiteral("MF-e"), [this](const TComando &c) { return mfe(c); });
    registrar(QStringLiteral("VFP-e"), [this](const TComando &c) { return vfpe(c); });
    registrar(QStringLiteral("NFCE"), [this](const TComando &c) { return nfce(c); });
    connect(&m_timer, &QTimer::timeout, this, &TIntegradorSim::varrer);
}

void TIntegradorSim::iniciar(int intervaloMs) { m_timer.start(intervaloMs); }

// The fault lines: a line serves the first command after it was written, unless it ends in
// "sempre"; "parado" stays while it is there.
QString TIntegradorSim::falhaTomada(const QString &nome, QString *argumento)
{
    // Only looks the fault up and removes nothing; one-shot lines are used up by varrer when it
    // rewrites the control file. The name is returned rather than the argument because a fault
    // such as "mudo" has no argument, and an empty result must mean that the fault is not set.
    auto it = m_falhas.find(nome);
    if (it == m_falhas.end())
        return {};
    if (argumento)
        *argumento = it->second;
    return nome;
}

// Handles all waiting commands in file name order. The control file is read once per sweep, and
// linhas then carries what is left of it from one command to the next. With no command waiting,
// the fault lines stay in the file for a later sweep.
void TIntegradorSim::varrer()
{
    QFile controle(m_estado + "/controle-integrador.txt");
    QStringList linhas;
    if (controle.open(QIODevice::ReadOnly))
        linhas = QString::fromUtf8(controle.readAll()).split('\n', Qt::SkipEmptyParts);
    controle.close();
    // Stops before any command is opened, so the files stay in the input folder and are picked up
    // once the line is gone.
    for (const QString &l : linhas)
        if (l.trimmed() == QLatin1String("parado"))
            return;
    const QStringList comandos = QDir(m_entrada).entryList({"*.xml"}, QDir::Files, QDir::Name);
    for (const QString &c : comandos) {
        if (m_emMaos.count(QDir(m_entrada).filePath(c)))
            continue;   // read already, its delete still to come
        // Each command starts without the faults of the one before; only lines still in linhas are
        // loaded again.
        m_falhas.clear();
        QStringList resto;
        for (const QString &l0 : linhas) {
            // A line is a name, an optional argument and an optional "sempre". "atraso 2 sempre"
            // gives m_falhas["atraso"] = "2" and stays in the file; "mudo" gives an empty argument
            // and is dropped after this command.
            QStringList p = l0.trimmed().split(' ', Qt::SkipEmptyParts);
            if (p.isEmpty())
                continue;
            const bool sempre = p.last() == QLatin1String("sempre");
            if (sempre)
                p.removeLast();
            m_falhas[p.value(0)] = p.value(1);
            if (sempre)
                resto << l0.trimmed();
        }
        // The file is rewritten before the command runs, so the one-shot lines are already gone
        // from it when the reply appears. Setting linhas to resto does the same for the later
        // commands of this sweep.
        if (resto != linhas) {
            QFile f(m_estado + "/controle-integrador.txt");
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write((resto.join('\n') + (resto.isEmpty() ? "" : "\n")).toUtf8());
            linhas = resto;
        }
        atender(QDir(m_entrada).filePath(c));
    }
}

void TIntegradorSim::atender(const QString &arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return;
    TComando c;
    c.bruto = f.readAll();
    f.close();

    QString erro;
    xmlDoc *d = xmlReadMemory(c.bruto.constData(), int(c.bruto.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // A document with a DOCTYPE has an internal subset and is refused like one that does not
    // parse. Either way the command goes on with empty fields and an error text, so it is still
    // journaled, deleted and passed to executar.
    xmlNode *raiz = d && !d->intSubset ? xmlDocGetRootElement(d) : nullptr;
    if (!raiz || nomeDe(raiz) != QLatin1String("Integrador")) {
        erro = QStringLiteral("Comando mal formado");
    } else {
        // A missing or non-numeric identifier becomes 0, since toInt returns 0 on failure.
        c.identificador = texto(filho(filho(raiz, "Identificador"), "Valor")).trimmed().toInt();
        xmlNode *comp = filho(raiz, "Componente");
        xmlNode *met = filho(comp, "Metodo");
        c.componente = atributo(comp, "Nome");
        c.metodo = atributo(met, "Nome");
        lerParametros(met, c.parametros, erro);
    }
    // The tree can go now because everything kept in c was copied into QStrings; no xmlNode
    // pointer may be used after this.
    if (d)
        xmlFreeDoc(d);

    // Written before any fault is looked at and before the file is deleted, so commands that get
    // no reply are journaled too. A malformed command leaves component and method empty and has
    // identifier 0.
    QFile j(m_estado + "/journal-integrador.txt");
    if (j.open(QIODevice::WriteOnly | QIODevice::Append))
        j.write((QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz") + '|' + QFileInfo(arquivo).fileName()
                 + '|' + c.componente + '|' + c.metodo + '|' + QString::number(c.identificador) + '\n').toUtf8());
    j.close();

    QString depois;
    if (falhaTomada("apagar_depois", &depois).size()) {
        // read now, deleted and run only later: meanwhile the file is still there for the sender
        m_emMaos.insert(arquivo);
        // The delay is in milliseconds, and other commands may refill m_falhas meanwhile. The
        // lambda therefore carries its own copy and puts it back just before executar. The path in
        // m_emMaos must be built as varrer builds it, or the sweep would read the file a second
        // time.
        const std::map<QString, QString> falhas = m_falhas;
        QTimer::singleShot(depois.toInt(), this, [this, arquivo, c, erro, falhas] {
            m_emMaos.erase(arquivo);
            QFile::remove(arquivo);
            m_falhas = falhas;
            executar(c, erro);
        });
        return;
    }
    QFile::remove(arquivo);
    executar(c, erro);
}

void TIntegradorSim::executar(const TComando &c, const QString &erro)
{
    // Returns without running the handler or releasing a command held in m_tardio; that one waits
    // for a later command that gets further.
    if (falhaTomada("mudo").size())
        return;
    if (falhaTomada("tardio").size()) {
        // There is room for one held command, so a second "tardio" replaces the first. No reply is
        // ever written for a held command.
        m_tardio = c;
        return;
    }
    QString corpo;
    // A parse error wins over the simulated one, and both skip the handler, so the command has no
    // effect on the handlers' state.
    if (!erro.isEmpty())
        corpo = erroEE(erro);
    else if (falhaTomada("erro_ee").size())
        corpo = erroEE(QStringLiteral("Erro simulado do Integrador"));
    else if (m_tratadores.count(c.componente))
        corpo = m_tratadores[c.componente](c);
    else
        corpo = erroEE(QStringLiteral("Componente desconhecido: ") + c.componente);

    // From here on only the reply is altered; the handler has already run and its effects stand.
    // The reply's file name still uses the command's own identifier, so a sender finds the file
    // and meets the wrong number inside it. "nfce_habilitada" comes last and overrides both
    // identifier and body.
    int identificador = c.identificador;
    if (falhaTomada("outro_identificador").size())
        identificador = c.identificador + 1;
    if (falhaTomada("nfce_habilitada").size()) {
        identificador = 0;
        corpo = QStringLiteral("<IntegradorResposta><Codigo>AP</Codigo><Valor>NFCE HABILITADA</Valor></IntegradorResposta>");
    }
    // A command held earlier goes out now, before this answer is written: whoever reads this
    // answer finds the held one already done.
    executarTardio();
    QString atraso;
    // EnviarDadosVenda with identifier 123 gives "enviardadosvenda-123", which responder turns
    // into "enviardadosvenda-123-resp.xml".
    const QString nome = c.metodo.toLower() + '-' + QString::number(c.identificador);
    // This argument is in seconds, unlike those of "apagar_depois" and "ilegivel", which are
    // milliseconds. Only the writing of the reply waits; the command has been carried out.
    if (falhaTomada("atraso", &atraso).size()) {
        QTimer::singleShot(atraso.toInt() * 1000, this, [this, identificador, corpo, nome] { responder(identificador, corpo, nome); });
        return;
    }
    responder(identificador, corpo, nome);
}

void TIntegradorSim::executarTardio()
{
    if (!m_tardio)
        return;
    // Copied and cleared before the handler runs, so that a held command is carried out once. The
    // handler's result is dropped: only its effects count.
    const TComando c = *m_tardio;
    m_tardio.reset();
    if (m_tratadores.count(c.componente))
        m_tratadores[c.componente](c);
}

void TIntegradorSim::responder(int identificador, const QString &corpo, const QString &nome)
{
    // "NUA:" marks a reply that is the bare text alone, without an envelope
    const QString xml = corpo.startsWith(QLatin1String("NUA:"))
                            ? corpo.mid(4)
                            : QStringLiteral("<Integrador><Identificador><Valor>%1</Valor></Identificador>%2</Integrador>")
                                  .arg(identificador).arg(corpo);
    // The text is written under a ".tmp" name and renamed when complete, so a reader waiting for
    // the ".xml" name does not see half a reply.
    const QString base = QDir(m_saida).filePath(nome + "-resp");
    QFile f(base + ".tmp");
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write(xml.toUtf8());
    f.close();
    QString ms;
    if (falhaTomada("ilegivel", &ms).size()) {
        // the reply's name is there, but it cannot be read until the file takes its place
        QFile::link(base + ".inexistente", base + ".xml");
        QTimer::singleShot(ms.toInt(), this, [base] {
            QFile::remove(base + ".xml");
            QFile::rename(base + ".tmp", base + ".xml");
        });
        return;
    }
    // QFile::rename refuses to overwrite, so an earlier reply of the same name has to be removed
    // first.
    QFile::remove(base + ".xml");
    QFile::rename(base + ".tmp", base + ".xml");
}

QString TIntegradorSim::mfe(const TComando &c)
{
    QString metodo = c.metodo;
    const auto p = [&](const char *n) {
        auto it = c.parametros.find(QString::fromLatin1(n));
        return it == c.parametros.end() ? QString() : it->second;
    };
    // A missing parameter reads as an empty string and so as 0. The session number must equal the
    // envelope's identifier, or the command is refused before the device is touched.
    const int sessao = p("numeroSessao").toInt();
    if (sessao != c.identificador)
        return erroEE(QStringLiteral("Identificador %1 difere do numeroSessao %2").arg(c.identificador).arg(sessao));
    static const QStringList conhecidos = {"AtivarMFe", "AssociarAssinatura", "AtualizarSoftwareMFe", "BloquearMFe",
                                           "CancelarUltimaVenda", "ComunicarCertificadoICPBRASIL",
                                           "ConfigurarInterfaceDeRedeMFE", "ConsultarNumeroSessao", "ConsultarMFe",
                                           "ConsultarStatusOperacionalMFE", "DesbloquearMFe", "EnviarDadosVenda",
                                           "ExtrairLogs", "TesteFimAFim", "TrocarCodigoDeAtivacao"};
    // The leading H is cut only if the whole name is unknown and the rest is known:
    // "HEnviarDadosVenda" becomes "EnviarDadosVenda", while "HOutro" stays whole and ends in the
    // unknown method error. A new method must be added both to this list and to the chain below
    // for its H form to work.
    if (!conhecidos.contains(metodo) && metodo.startsWith('H') && conhecidos.contains(metodo.mid(1)))
        metodo = metodo.mid(1);   // homologation
    // The device object lives for this one command and is built anew from the state folder each
    // time.
    satsim::TDispositivo mf(s(m_estado));
    const std::string cod = s(p("codigoDeAtivacao"));
    satsim::TResposta r;
    if (metodo == "AtivarMFe")
        r = mf.AtivarSAT(sessao, p("subComando").toInt(), cod, s(p("CNPJ")), p("cUF").toInt());
    else if (metodo == "AssociarAssinatura")
        r = mf.AssociarAssinatura(sessao, cod, s(p("cnpjValue")), s(p("assinaturaCNPJs")));
    else if (metodo == "AtualizarSoftwareMFe")
        r = mf.AtualizarSoftwareSAT(sessao, cod);
    else if (metodo == "BloquearMFe")
        r = mf.BloquearSAT(sessao, cod);
    else if (metodo == "DesbloquearMFe")
        r = mf.DesbloquearSAT(sessao, cod);
    else if (metodo == "CancelarUltimaVenda")
        r = mf.CancelarUltimaVenda(sessao, cod, "CFe" + s(p("chave")), s(p("dadosCancelamento")));
    else if (metodo == "ComunicarCertificadoICPBRASIL")
        r = mf.ComunicarCertificadoICPBRASIL(sessao, cod, s(p("certificado")));
    else if (metodo == "ConfigurarInterfaceDeRedeMFE") {
        QString x = p("dadosConfiguracao");
        // One trailing "|||" is cut before the configuration reaches the device; text without it
        // passes unchanged.
        if (x.endsWith("|||"))
            x.chop(3);
        r = mf.ConfigurarInterfaceDeRede(sessao, cod, s(x));
    } else if (metodo == "ConsultarNumeroSessao")
        r = mf.ConsultarNumeroSessao(sessao, cod, p("cNumeroDeSessao").toInt());
    else if (metodo == "ConsultarMFe")
        r = mf.ConsultarSAT(sessao);
    else if (metodo == "ConsultarStatusOperacionalMFE")
        r = mf.ConsultarStatusOperacional(sessao, cod);
    else if (metodo == "EnviarDadosVenda")
        r = mf.EnviarDadosVenda(sessao, cod, s(p("dadosVenda")));
    else if (metodo == "ExtrairLogs")
        r = mf.ExtrairLogs(sessao, cod);
    else if (metodo == "TesteFimAFim")
        r = mf.TesteFimAFim(sessao, cod, s(p("dadosVenda")));
    else if (metodo == "TrocarCodigoDeAtivacao")
        r = mf.TrocarCodigoDeAtivacao(sessao, cod, p("opcao").toInt(), s(p("novoCodigo")), s(p("confNovoCodigo")));
    else
        return erroEE(QStringLiteral("Método desconhecido do MF-e: ") + c.metodo);
    QString retorno = QString::fromUtf8(r.texto.data(), int(r.texto.size()));
    // Puts a backslash and a double quote in front of the device's text. This happens before
    // escaping, so the reply file holds \&quot; and stays well-formed XML.
    if (falhaTomada("barra_aspas").size())
        retorno.prepend("\\\"");
    return aprovado(QStringLiteral("MF-e"), QStringLiteral("<retorno>%1</retorno>").arg(escapar(retorno)));
}

QString TIntegradorSim::vfpe(const TComando &c)
{
    const auto p = [&](const char *n) {
        auto it = c.parametros.find(QString::fromLatin1(n));
        return it == c.parametros.end() ? QString() : it->second;
    };
    // the validator's key, its queue and its payment numbers live in the state folder
    QFile cf(m_estado + "/validador.txt");
    // Defaults for when validador.txt is missing; each line found in the file overrides its key.
    // Only the first "=" separates, so a value may contain more of them.
    std::map<QString, QString> v = {{"chave", "7A1E0B64-C29F-4D83-B5E2-90D4F61C3A87"}, {"fila", "0"},
                                    {"consultas", "0"}, {"pagamento", "0"}};
    if (cf.open(QIODevice::ReadOnly))
        for (const QString &l : QString::fromUtf8(cf.readAll()).split('\n', Qt::SkipEmptyParts))
            v[l.section('=', 0, 0)] = l.section('=', 1);
    cf.close();
    // Writes the whole map back, so keys that this code does not use survive a rewrite.
    auto gravar = [&] {
        QFile g(m_estado + "/validador.txt");
        if (g.open(QIODevice::WriteOnly | QIODevice::Truncate))
            for (const auto &[k, x] : v)
                g.write((k + '=' + x + '\n').toUtf8());
    };
    if (p("chaveAcessoValidador") != v["chave"])
        return QStringLiteral("<IntegradorResposta><Codigo>ER</Codigo><Valor>Chave de acesso do validador inválida"
                              "</Valor></IntegradorResposta><Resposta><StatusPagamento>ERRO</StatusPagamento>"
                              "<Mensagem>Chave de acesso do validador inválida</Mensagem></Resposta>");
    if (c.metodo == "EnviarPagamento") {
        // The number is stored before the reply is built, so numbering continues after a restart.
        // Starting from "0", the first payment gets 1.
        const int id = v["pagamento"].toInt() + 1;
        v["pagamento"] = QString::number(id);
        gravar();
        return aprovado(QStringLiteral("VFP-e"),
                        QStringLiteral("<IDPagamento>%1</IDPagamento><Mensagem>Pagamento enviado com sucesso"
                                       "</Mensagem><StatusPagamento>Enviado</StatusPagamento>").arg(id));
    }
    if (c.metodo == "VerificarStatusValidador") {
        // With fila=2 the first two queries answer "queue item" and the third gives the
        // authorization. The count is stored and not reset here, so later queries give the
        // authorization too, until validador.txt is changed.
        const int consultas = v["consultas"].toInt() + 1;
        v["consultas"] = QString::number(consultas);
        gravar();
        if (consultas <= v["fila"].toInt())
            return aprovado(QStringLiteral("VFP-e"), QStringLiteral("<retorno>queue item</retorno>"));
        return aprovado(QStringLiteral("VFP-e"),
                        QStringLiteral("<CodigoAutorizacao>123456</CodigoAutorizacao><Bin>411111</Bin>"
                                       "<DonoCartao>JOSE DA SILVA</DonoCartao><DataExpiracao>12/30</DataExpiracao>"
                                       "<InstituicaoFinanceira>Banco Simulado</InstituicaoFinanceira>"
                                       "<Parcelas>1</Parcelas><CodigoPagamento>%1</CodigoPagamento>"
                                       "<ValorPagamento>12.50</ValorPagamento><idFila>%2</idFila><Tipo>1</Tipo>"
                                       "<UltimosQuatroDigitos>1111</UltimosQuatroDigitos>")
                            .arg(v["pagamento"], p("idFila")));
    }
    if (c.metodo == "EnviarStatusPagamento" || c.metodo == "RespostaFiscal") {
        // The "01" is appended as text, not added: identifier 57 gives "5701". With "resposta_nua"
        // the prefix makes responder write just those digits to the file.
        const QString id = QString::number(c.identificador) + "01";
        if (falhaTomada("resposta_nua").size())
            return QStringLiteral("NUA:") + id;
        return aprovado(QStringLiteral("VFP-e"), QStringLiteral("<retorno>%1</retorno>").arg(id));
    }
    return erroEE(QStringLiteral("Método desconhecido do VFP-e: ") + c.metodo);
}

// NFC-e of the state through the Integrador: the decoded SOAP envelope goes to the tax authority
// (STATE/nfce.txt: url, p12, senha, ca) by curl, and the reply comes back as the seventh of the
// "|" fields, in Base64.
QString TIntegradorSim::nfce(const TComando &c)
{
    const auto p = [&](const char *n) {
        auto it = c.parametros.find(QString::fromLatin1(n));
        return it == c.parametros.end() ? QString() : it->second;
    };
    const int sessao = p("numeroSessao").toInt();
    if (sessao != c.identificador)
        return erroEE(QStringLiteral("Identificador %1 difere do numeroSessao %2").arg(c.identificador).arg(sessao));
    struct TServico {
        const char *metodo, *v310, *v400;
    };
    static const TServico servicos[] = {
        {"NfeStatusServico2Soap12", "NfeStatusServico2", "NFeStatusServico4"},
        {"NfeAutorizacaoLote12", "NfeAutorizacao", "NFeAutorizacao4"},
        {"NfeRetAutorizacaoLote12", "NfeRetAutorizacao", "NFeRetAutorizacao4"},
        {"NfeConsulta2Soap12", "NfeConsulta2", "NFeConsultaProtocolo4"},
        {"NfeInutilizacao2Soap12", "NfeInutilizacao2", "NFeInutilizacao4"},
        {"RecepcaoEvento", "RecepcaoEvento", "NFeRecepcaoEvento4"},
    };
    const TServico *servico = nullptr;
    bool homologacao = false;
    // Each name is tried plain and with a leading H, which selects the homologation path. The
    // names in the table are distinct, so at most one row matches and the loop needs no break.
    for (const TServico &sv : servicos) {
        if (c.metodo == QLatin1String(sv.metodo))
            servico = &sv;
        else if (c.metodo == QLatin1Char('H') + QLatin1String(sv.metodo)) {
            servico = &sv;
            homologacao = true;
        }
    }
    if (!servico)
        return erroEE(QStringLiteral("Método desconhecido do NFCE: ") + c.metodo);

    std::map<QString, QString> conf;
    QFile arq(m_estado + "/nfce.txt");
    if (arq.open(QIODevice::ReadOnly))
        for (const QString &l : QString::fromUtf8(arq.readAll()).split('\n', Qt::SkipEmptyParts))
            conf[l.section('=', 0, 0).trimmed()] = l.section('=', 1).trimmed();
    static const std::map<int, QString> ufs = {{23, "CE"}, {35, "SP"}, {43, "RS"}, {33, "RJ"}, {31, "MG"}};
    // A state code outside this table falls back to CE. Only the exact version "3.10" takes the
    // older service name; anything else, a missing version included, takes the newer one.
    const auto uf = ufs.find(p("cUF").toInt());
    const QString nomeServico = p("versaoDados") == QLatin1String("3.10") ? servico->v310 : servico->v400;
    // The Integrador carries NFC-e only: the authority's NFC-e paths.
    const QString url = conf["url"] + "/ws-nfce/" + (uf == ufs.end() ? QStringLiteral("CE") : uf->second) + '/' +
                        (homologacao ? 'H' : 'P') + '/' + nomeServico;

    QString erro;
    QByteArray soap;
    const QString envio = m_estado + "/nfce-envio.xml";
    QFile e(envio);
    if (!e.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        erro = QStringLiteral("Falha ao gravar o envio");
    } else {
        e.write(QByteArray::fromBase64(p("dados").toLatin1()));
        e.close();
        QProcess curl;
        // The envelope goes through a file sent with --data-binary, which leaves its bytes and
        // line breaks untouched. The -S beside -s keeps curl's error messages, which are read from
        // stderr below.
        curl.start("curl", {"-s", "-S", "--max-time", "60", "--cert", conf["p12"] + ':' + conf["senha"], "--cert-type",
                            "P12", "--cacert", conf["ca"], "-H", "Content-Type: application/soap+xml; charset=utf-8",
                            "--data-binary", '@' + envio, url});
        // Blocks the thread, so no sweep or delayed reply runs meanwhile. curl gives up after 60
        // seconds, before the 70 allowed here, so its own message can be reported. An HTTP error
        // status does not make curl fail; the body it came with is passed on as the answer.
        if (!curl.waitForFinished(70000) || curl.exitCode() != 0)
            erro = QStringLiteral("Falha na comunicação com a SEFAZ: ") + QString::fromUtf8(curl.readAllStandardError()).trimmed();
        soap = curl.readAllStandardOutput();
    }

    // The fields end in "|" so that the element closing the reply is a field of its own.
    QStringList campos;
    QString n, fim = QStringLiteral("|");
    // The simulated error is looked at only after curl has run, so the request has gone out even
    // though the reply says EE.
    if (!erro.isEmpty() || falhaTomada("nfce_erro").size())
        campos = {QString::number(sessao), "EE", erro.isEmpty() ? QStringLiteral("Erro simulado na SEFAZ") : erro};
    else if (falhaTomada("nfce_campos", &n).size())
        for (int i = 1; i <= n.toInt(); ++i, fim.clear())
            campos << QString::number(i);
    else
        campos = {QString::number(sessao), "AP", "Processado", p("cUF"), c.metodo,
                  QDateTime::currentDateTime().toString("yyyyMMddHHmmss"),
                  falhaTomada("nfce_xml").size() ? QString::fromUtf8(soap) : QString::fromLatin1(soap.toBase64())};
    return aprovado(QStringLiteral("NFCE"), "<retorno><![CDATA[" + campos.join('|') + fim + "]]></retorno>");
}
