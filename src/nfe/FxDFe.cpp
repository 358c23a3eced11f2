/*
 * Makes the component's configuration on first use, copies it into the security facade, and gives
 * derived components the shared work of saving XML, mailing it and finding service addresses and
 * schema files. A service lookup goes from model, state and environment to a section of the table,
 * then along the Usar redirections, and ends by letting the schema folder settle the version.
 * Versions travel as in-out doubles in which 0 stands for none found. The service table and the
 * schema list stay in memory between calls. Saving reports failures through GerarException,
 * whereas lookups and mailing throw EFxDFeException directly.
 */
#include "nfe/FxDFe.h"
#include "core/ErrorReport.h"
#include "fiscal_xml/FxDFeException.h"
#include "mail/FxMail.h"
#include "nfe/XmlUTF8.h"
#include "sat/Integrador.h"
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

// The NF-e service table is a resource of this static library: its registration is pulled in by
// name, outside any namespace.
static void registrarTabelaNFe() { Q_INIT_RESOURCE(servicos_nfe); }

namespace {

// Two decimals with a dot whatever the locale, so 4 gives "4.00". Service keys and schema file
// names are both matched against this text.
QString textoVersao(double v) { return QString::number(v, 'f', 2); }

QString entreAspas(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Why a file could not be written, in the operator's words, by the kind of failure.
QString motivoDaFalha(const QSaveFile &arquivo)
{
    // QSaveFile reports the final target's name here, not that of its temporary file, so the
    // operator sees the path he asked for.
    const QString caminho = arquivo.fileName();
    if (QFileInfo(caminho).isDir()) return QStringLiteral("O caminho é uma pasta: ") + caminho;
    switch (arquivo.error()) {
    case QFileDevice::PermissionsError: return QStringLiteral("Sem permissão para gravar ") + caminho;
    case QFileDevice::ResourceError: return QStringLiteral("Não há espaço para gravar ") + caminho;
    case QFileDevice::WriteError: return QStringLiteral("Falha ao escrever ") + caminho;
    default: return QStringLiteral("Não foi possível gravar ") + caminho;
    }
}

} // namespace

TFxDFe::TFxDFe(QObject *owner) : QObject(owner), m_ssl(std::make_unique<TDFeSSL>())
{
    registrarTabelaNFe();
}

TFxDFe::~TFxDFe() = default;

TFxMail *TFxDFe::MAIL() const { return m_mail; }
void TFxDFe::setMAIL(TFxMail *mail) { m_mail = mail; }
TFxIntegrador *TFxDFe::Integrador() const { return m_integrador; }
void TFxDFe::setIntegrador(TFxIntegrador *integrador) { m_integrador = integrador; }

std::unique_ptr<TConfiguracoes> TFxDFe::CreateConfiguracoes() { return std::make_unique<TConfiguracoes>(this); }

TConfiguracoes &TFxDFe::Configuracoes()
{
    if (!m_configuracoes)
        criarConfiguracoes();
    return *m_configuracoes;
}

TDFeSSL &TFxDFe::SSL()
{
    // While the configuration is being made its groups may already reach the facade.
    if (!m_configuracoes && !m_criandoConfiguracoes)
        criarConfiguracoes();
    return *m_ssl;
}

void TFxDFe::criarConfiguracoes()
{
    // The flag keeps SSL() from starting a second creation while the factory runs. It is cleared
    // on both ways out, and after an exception the pointer is still null, so the next use tries
    // again.
    m_criandoConfiguracoes = true;
    try {
        m_configuracoes = CreateConfiguracoes();
    } catch (...) {
        m_criandoConfiguracoes = false;
        throw;
    }
    m_criandoConfiguracoes = false;
    m_configuracoes->setObjectName(QStringLiteral("Configuracoes"));

    TConfiguracoes &c = *m_configuracoes;
    TDFeSSL &s = *m_ssl;
    // An empty certificate source leaves what the facade already has, while the plain assignments
    // below overwrite it even with an empty value. The copy is made once, right after creation, so
    // a setting changed later does not reach the facade through here.
    if (!c.Certificados().URLPFX.isEmpty())
        s.setURLPFX(c.Certificados().URLPFX);
    if (!c.Certificados().ArquivoPFX().isEmpty())
        s.setArquivoPFX(c.Certificados().ArquivoPFX());
    if (!c.Certificados().DadosPFX.isEmpty())
        s.setDadosPFX(c.Certificados().DadosPFX);
    // A virtual call: it runs after construction, so the derived component supplies its own
    // namespace.
    s.setNameSpaceURI(GetNameSpaceURI());
    if (!c.Certificados().NumeroSerie().isEmpty())
        s.setNumeroSerie(c.Certificados().NumeroSerie());
    s.setSenha(c.Certificados().Senha());
    s.setModuloPKCS11(c.Certificados().ModuloPKCS11());
    s.setArquivoCAs(c.Certificados().ArquivoCAs());
    s.setProxyHost(c.WebServices().ProxyHost);
    s.setProxyPass(c.WebServices().ProxyPass);
    s.setProxyPort(c.WebServices().ProxyPort);
    s.setProxyUser(c.WebServices().ProxyUser);
    s.setTimeOut(c.WebServices().TimeOut());
    s.setTimeOutPorThread(c.WebServices().TimeOutPorThread);
    s.setSSLCryptLib(c.Geral().SSLCryptLib());
    s.setSSLHttpLib(c.Geral().SSLHttpLib());
    s.setSSLXmlSignLib(c.Geral().SSLXmlSignLib());
}

// ---- failures

void TFxDFe::FazerLog(const QString &msg, bool &tratado)
{
    // Cleared before the handler runs, so with no handler or an empty message the failure counts
    // as not taken, whatever the caller passed in.
    tratado = false;
    if (!msg.isEmpty() && OnGerarLog)
        OnGerarLog(msg, tratado);
}

void TFxDFe::GerarException(const QString &msg, std::exception_ptr erro)
{
    QString texto = msg;
    if (erro)
        texto += QLatin1Char('\n') + ErrorReport::textOf(erro);
    bool tratado = false;
    FazerLog(QStringLiteral("ERRO: ") + texto, tratado);
    // When the handler took the failure this method returns normally, so callers need their own
    // return after it to stop the work.
    if (!tratado)
        throw EFxDFeException(texto);
}

// ---- files

bool TFxDFe::EscreverArquivo(QSaveFile &arquivo, const QByteArray &dados)
{
    // A short write and the -1 of an error both differ from the size, so one comparison catches
    // the two.
    return arquivo.write(dados) == dados.size();
}

bool TFxDFe::Gravar(const QString &nomeArquivo, const QByteArray &conteudoXML, const QString &aPath,
                    bool conteudoEhUTF8)
{
    try {
        // A path that ends in a slash yields an empty name and is refused here, before a folder is
        // created.
        const QString nome = QFileInfo(nomeArquivo).fileName();
        if (nome.isEmpty())
            throw EFxDFeException(QStringLiteral("Nome de arquivo não informado"));
        QString pasta;
        // The part before the last slash is the folder: "a/b/nota.xml" gives "a/b", and
        // "/nota.xml" gives an empty text that the slash added below turns into the root.
        if (nomeArquivo.contains(QLatin1Char('/')))
            pasta = nomeArquivo.left(nomeArquivo.lastIndexOf(QLatin1Char('/')));
        else if (!aPath.trimmed().isEmpty())
            pasta = aPath.trimmed();
        else
            pasta = Configuracoes().Arquivos().PathSalvar();
        if (!pasta.endsWith(QLatin1Char('/')))
            pasta += QLatin1Char('/');

        QByteArray conteudo = conteudoXML;
        // Works on a copy, since the caller's bytes are const. The marker is taken out before the
        // declaration is put in place.
        conteudo.replace("<-><->", "");
        conteudo = nfexml::ComDeclaracaoUTF8(conteudo, conteudoEhUTF8);

        if (!QDir().mkpath(pasta))
            throw EFxDFeException(QStringLiteral("Não foi possível criar a pasta ") + pasta);
        // A crash or a full disk midway must not leave a truncated authorised note: the old file
        // stays until the new one is complete.
        QSaveFile arquivo(pasta + nome);
        if (!arquivo.open(QIODevice::WriteOnly))
            throw EFxDFeException(motivoDaFalha(arquivo));
        if (!EscreverArquivo(arquivo, conteudo)) {
            // The reason has to be read before cancelWriting(), which sets an error of its own on
            // the file and would hide the real cause.
            const QString motivo = motivoDaFalha(arquivo);
            arquivo.cancelWriting();
            throw EFxDFeException(QStringLiteral("Falha na gravação de ") + pasta + nome + QStringLiteral(": ") + motivo);
        }
        // The rename onto the target happens here. Without a commit the destructor discards the
        // temporary file and the old one remains.
        if (!arquivo.commit())
            throw EFxDFeException(motivoDaFalha(arquivo));
        return true;
    } catch (...) {
        // The exceptions thrown above land here too, so the specific reason becomes the second
        // line under "Erro ao salvar.".
        GerarException(QStringLiteral("Erro ao salvar."), std::current_exception());
        return false;
    }
}

// ---- mail

void TFxDFe::EnviarEmail(const QString &sPara, const QString &sAssunto, const QString &sMensagem,
                         const QStringList &sCC, const QStringList &anexos, const std::optional<QByteArray> &xml,
                         const QString &nomeArq, const QStringList &sReplyTo)
{
    TFxMail *mail = m_mail;
    // Thrown directly, so the log handler gets no chance to take this one. The pointer is also
    // null after the linked mail component has been destroyed.
    if (!mail)
        throw EFxDFeException(QStringLiteral("Componente FxMail não associado"));
    // The component is shared between calls, so what the previous message left is cleared before
    // this one is filled in.
    mail->Clear();
    mail->AddAddress(sPara);
    mail->Subject = sAssunto;
    if (!sMensagem.isEmpty()) {
        mail->Body = sMensagem;
        QString simples = sMensagem;
        // Drops whatever stands between angle brackets: "<b>Total</b>" becomes "Total". Entities
        // such as "&amp;" stay as they are.
        simples.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        mail->AltBody = simples;
    }
    mail->ClearAttachments();
    // Tests whether a value was given, not whether it has bytes: an empty array is still attached.
    if (xml)
        mail->AddAttachment(*xml, nomeArq);
    for (const QString &a : anexos)
        if (!a.trimmed().isEmpty())
            mail->AddAttachment(a);
    for (const QString &cc : sCC)
        if (!cc.trimmed().isEmpty())
            mail->AddCC(cc.trimmed());
    for (const QString &r : sReplyTo)
        if (!r.trimmed().isEmpty())
            mail->AddReplyTo(r.trimmed());
    mail->Send();
}

// ---- service table

void TFxDFe::CarregarTabelaServicos(bool somenteSeNaoCarregada)
{
    // Passing false rebuilds the table even when it is loaded. The parameters are read again just
    // when Params is empty, so a rebuild otherwise uses the text already in the configuration.
    if (somenteSeNaoCarregada && m_tabela.Carregada())
        return;
    TWebServicesConf &ws = Configuracoes().WebServices();
    if (ws.Params.isEmpty())
        ws.LerParams();
    m_tabela.Carregar(ws.Params);
}

void TFxDFe::LerServicoChaveDeParams(const QString &nomeSessao, const QString &nomeServico, double &versao,
                                     QString &url)
{
    // An empty url is how callers learn that nothing was found. If the section does not exist,
    // versao keeps the caller's value.
    url.clear();
    CarregarTabelaServicos(true);
    if (!m_tabela.SecaoExiste(nomeSessao))
        return;
    // The underscore ends the service name, so a longer name that merely begins the same way does
    // not match. For version 4 the exact key ends in "_4.00".
    const QString prefixo = nomeServico.toUpper() + QLatin1Char('_');
    const QString exata = m_tabela.Ler(nomeSessao, prefixo + textoVersao(versao));
    if (versao > 0 && !exata.isEmpty()) {
        url = exata;
        return;
    }
    // Looks for the highest version not above the one asked: with keys for 2.00, 3.10 and 5.00, a
    // request for 4.00 takes 3.10. The 1e-9 margin absorbs binary rounding, and keys with an empty
    // value are passed over.
    double melhor = 0;
    QString valorMelhor;
    for (const auto &[chave, valor] : m_tabela.Chaves(nomeSessao)) {
        if (!chave.toUpper().startsWith(prefixo))
            continue;
        bool ok = false;
        double v = chave.mid(prefixo.size()).toDouble(&ok);
        if (!ok)
            v = 0;
        if (v > 0 && v <= versao + 1e-9 && v > melhor + 1e-9 && !valor.isEmpty()) {
            melhor = v;
            valorMelhor = valor;
        }
    }
    // Becomes 0 when the address comes from the unversioned key or is missing. LerServicoDeParams
    // relies on this to tell whether a version was really found.
    versao = melhor;
    url = melhor > 0 ? valorMelhor : m_tabela.Ler(nomeSessao, nomeServico);
}

void TFxDFe::LerServicoDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                                const QString &nomeServico, double &versao, QString &url, QString &servico,
                                QString &soapAction)
{
    if (modeloDFe.isEmpty())
        throw EFxDFeException(QStringLiteral("ModeloDFe não pode ser vazio"));
    if (uf.isEmpty())
        throw EFxDFeException(QStringLiteral("UF não pode ser vazia"));
    const QString recurso = entreAspas(Configuracoes().WebServices().ResourceName);
    // For model "NFCe", state "SP" and homologation the section is "NFCe_SP_H"; other environments
    // end in "P".
    QString sessao = modeloDFe + QLatin1Char('_') + uf + QLatin1Char('_') +
                     (ambiente == taHomologacao ? QStringLiteral("H") : QStringLiteral("P"));
    // The search works on this copy, so a lookup that throws leaves the caller's version as it
    // was.
    double v = versao;
    url.clear();
    servico.clear();
    soapAction.clear();

    // Captures by reference, so a second call reads whatever section and version are set by then.
    // The WSDL and SoapAction entries name further sections, where the same service is looked up
    // from the version just found; vAux keeps the versions of those sections away from v.
    const auto lerSessao = [&] {
        LerServicoChaveDeParams(sessao, nomeServico, v, url);
        const QString wsdl = m_tabela.Ler(sessao, QStringLiteral("WSDL"));
        double vAux = v;
        servico.clear();
        if (!wsdl.isEmpty())
            LerDeParams(wsdl, nomeServico, vAux, servico);
        const QString soap = m_tabela.Ler(sessao, QStringLiteral("SoapAction"));
        vAux = v;
        soapAction.clear();
        if (!soap.isEmpty())
            LerDeParams(soap, nomeServico, vAux, soapAction);
    };
    lerSessao();

    QStringList visitadas;
    // Follows redirections until a section yields an address. If A sends to B and B back to A, the
    // second arrival at A finds it in visitadas and throws, where otherwise the loop would not
    // end.
    while (url.isEmpty()) {
        if (!sessao.isEmpty()) {
            // A section met again means the Usar entries go round in a circle.
            for (const QString &s : visitadas)
                if (s.compare(sessao, Qt::CaseInsensitive) == 0)
                    throw EFxDFeException(QStringLiteral("Redirecionamento circular detectado: Sessão ") +
                                          entreAspas(sessao) + QStringLiteral(" no arquivo ") + recurso);
            visitadas << sessao;
        }
        if (!m_tabela.SecaoExiste(sessao))
            throw EFxDFeException(QStringLiteral("Sessão ") + entreAspas(sessao) +
                                  QStringLiteral(", não encontrada no arquivo ") + recurso);
        const QString usar = m_tabela.Ler(sessao, QStringLiteral("Usar")).trimmed();
        if (usar.isEmpty())
            throw EFxDFeException(QStringLiteral("URL para o serviço ") + entreAspas(nomeServico) +
                                  QStringLiteral(" não encontrada na sessão ") + entreAspas(sessao) +
                                  QStringLiteral(" no arquivo ") + recurso);
        sessao = usar;
        // The section that failed has set v to 0, so the requested version must be restored before
        // the next one is searched.
        v = versao;
        lerSessao();
    }

    // A schema version takes precedence over the table's. If 4.00 was asked and the newest
    // suitable schema is 3.10, the caller receives 3.10 even when the address was found under
    // 4.00.
    const QString schema = NomeSchemaDoServico(nomeServico);
    if (!schema.isEmpty()) {
        double vSchema = versao;
        LocalizarArquivoSchema(schema, vSchema);
        if (vSchema > 0)
            v = vSchema;
    }
    // With an unversioned address and no schema version v is 0, and the caller keeps the version
    // he asked for.
    if (v > 0)
        versao = v;
}

void TFxDFe::LerServicoDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                                const QString &nomeServico, double &versao, QString &url)
{
    QString servico, soapAction;
    LerServicoDeParams(modeloDFe, uf, ambiente, nomeServico, versao, url, servico, soapAction);
}

double TFxDFe::LerVersaoDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                                 const QString &nomeServico, double versaoBase)
{
    double versao = versaoBase;
    QString url;
    LerServicoDeParams(modeloDFe, uf, ambiente, nomeServico, versao, url);
    return versao;
}

QString TFxDFe::LerURLDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                               const QString &nomeServico, double versaoBase)
{
    double versao = versaoBase;
    QString url;
    LerServicoDeParams(modeloDFe, uf, ambiente, nomeServico, versao, url);
    return url;
}

// ---- schemas

QString TFxDFe::VersaoSchemaParaTexto(double versao) { return versao > 0 ? textoVersao(versao) : QString(); }

double TFxDFe::TextoParaVersaoSchema(const QString &texto)
{
    bool ok = false;
    const double v = texto.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

double TFxDFe::VersaoDoNomeSchema(const QString &arquivo)
{
    const QString nome = QFileInfo(arquivo).fileName();
    // Splits at the last separator, so an earlier "_v" inside the name does no harm.
    const qsizetype p = nome.lastIndexOf(QLatin1String(kSeparadorVersao));
    if (p < 0)
        return 0;
    QString texto = nome.mid(p + 2);
    if (texto.endsWith(QLatin1String(".xsd"), Qt::CaseInsensitive))
        texto.chop(4);
    return TextoParaVersaoSchema(texto);
}

void TFxDFe::carregarListaSchemas(const QString &pasta)
{
    // The list is kept per folder: files added to the same folder later are not seen once it has
    // been filled. An empty list is not kept as a result, so the next call reads the folder again.
    if (pasta != m_pastaSchemas) {
        m_schemas.clear();
        m_pastaSchemas = pasta;
    }
    if (!m_schemas.isEmpty())
        return;
    m_schemas = QDir(pasta).entryList({QStringLiteral("*.xsd")}, QDir::Files, QDir::Name);
    if (m_schemas.isEmpty())
        throw EFxDFeException(QStringLiteral("Nenhum arquivo de Schema encontrado na pasta: \r\n") + pasta);
    m_schemas.sort();
}

QString TFxDFe::LocalizarArquivoSchema(const QString &nome, double &versao)
{
    if (nome.isEmpty())
        return QString();
    const QString pasta = Configuracoes().Arquivos().PathSchemas();
    carregarListaSchemas(pasta);

    const QString separador = QLatin1String(kSeparadorVersao);
    // Version 4 looks for the name followed by "_v4.00.xsd", and version 0 for the bare name with
    // ".xsd". An exact hit returns at once and leaves versao untouched.
    const QString procurado = versao != 0 ? nome + separador + VersaoSchemaParaTexto(versao) + QStringLiteral(".xsd")
                                          : nome + QStringLiteral(".xsd");
    for (const QString &arquivo : m_schemas)
        if (arquivo.compare(procurado, Qt::CaseInsensitive) == 0)
            return pasta + arquivo;

    QString achado;
    double melhor = 0;
    if (versao > 0)
        for (const QString &arquivo : m_schemas) {
            // Matching the separator along with the name keeps "nfe" from picking up
            // "nfeProc_v4.00.xsd".
            if (!arquivo.startsWith(nome + separador))
                continue;
            QString texto = arquivo.mid(nome.size() + separador.size());
            if (texto.endsWith(QLatin1String(".xsd"), Qt::CaseInsensitive))
                texto.chop(4);
            const double v = TextoParaVersaoSchema(texto);
            if (v > 0 && v <= versao + 1e-9 && v > melhor + 1e-9) {
                melhor = v;
                achado = arquivo;
            }
        }
    // Overwrites the version asked with the one found, or with 0 when no file fits, in which case
    // the returned path is empty.
    versao = melhor;
    return achado.isEmpty() ? QString() : pasta + achado;
}
