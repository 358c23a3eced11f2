#pragma once
#include "fiscal_xml/Conversao.h"
#include "nfe/TabelaServicos.h"
#include "nfe/dfe/Configuracoes.h"
#include "nfe/dfe/DFeSSL.h"
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QSaveFile;
class TFxIntegrador;
class TFxMail;

// The base of the fiscal-document component: its configuration (made by the derived component's
// CreateConfiguracoes), the security facade, the tax authorities' service table with its lookup by
// model, state, environment, service and version, the schema files, the writing of XML files, mail
// through the linked mail component and the one way failures are reported (log handler, then
// EFxDFeException unless the handler took it).
//
// The configuration is made on first use of Configuracoes() or SSL(), after construction, so the
// derived component's factory is the one that runs; its values are then copied into the facade.
class TFxDFe : public QObject, public IFxDFe {
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TLogEvent = std::function<void(const QString &msg, bool &tratado)>;

    explicit TFxDFe(QObject *owner = nullptr);
    ~TFxDFe() override;
    TFxDFe(const TFxDFe &) = delete;
    TFxDFe &operator=(const TFxDFe &) = delete;

    TConfiguracoes &Configuracoes();
    TDFeSSL &SSL() override;

    // Links that clear themselves when the linked object is freed.
    TFxMail *MAIL() const;
    void setMAIL(TFxMail *mail);
    TFxIntegrador *Integrador() const;
    void setIntegrador(TFxIntegrador *integrador);

    TNotifyEvent OnTransmit;
    TNotifyEvent OnTransmitError;
    TNotifyEvent OnStatusChange;
    TLogEvent OnGerarLog;
    // Kept on the facade: when set, it runs instead of the certificate's CNPJ check.
    TDFeSSL::TAntesDeAssinar OnAntesDeAssinar() { return SSL().AntesDeAssinar; }
    void setOnAntesDeAssinar(TDFeSSL::TAntesDeAssinar f) { SSL().AntesDeAssinar = std::move(f); }

    // Writes the XML into NomeArquivo's folder, else aPath, else Arquivos.PathSalvar, declared UTF-8,
    // through a temporary file renamed over the old one. False only when the log handler took the
    // failure; otherwise a failure raises "Erro ao salvar." with the reason.
    bool Gravar(const QString &nomeArquivo, const QByteArray &conteudoXML, const QString &aPath = QString(),
                bool conteudoEhUTF8 = true);

    // Mails through the linked mail component: sMensagem as the HTML body with a plain-text
    // alternative, xml (when given) attached as nomeArq, then the files of `anexos`.
    virtual void EnviarEmail(const QString &sPara, const QString &sAssunto, const QString &sMensagem,
                             const QStringList &sCC = {}, const QStringList &anexos = {},
                             const std::optional<QByteArray> &xml = std::nullopt, const QString &nomeArq = QString(),
                             const QStringList &sReplyTo = {});

    // The service table's address of a service for model, state and environment, following the
    // sections' Usar redirections; Versao is the version asked for and receives the one found.
    void LerServicoDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                            const QString &nomeServico, double &versao, QString &url, QString &servico,
                            QString &soapAction);
    void LerServicoDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                            const QString &nomeServico, double &versao, QString &url);
    // Inside one section: the exact version, else the highest one not above it, else the unversioned key.
    void LerServicoChaveDeParams(const QString &nomeSessao, const QString &nomeServico, double &versao, QString &url);
    void LerDeParams(const QString &nomeSessao, const QString &nomeServico, double &versao, QString &url)
    {
        LerServicoChaveDeParams(nomeSessao, nomeServico, versao, url);
    }
    virtual double LerVersaoDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                                     const QString &nomeServico, double versaoBase);
    virtual QString LerURLDeParams(const QString &modeloDFe, const QString &uf, TfisTipoAmbiente ambiente,
                                   const QString &nomeServico, double versaoBase);

    // The schema file (folder included, name as on disk) of `nome` for the version asked; Versao
    // receives the version found, 0 when none.
    virtual QString LocalizarArquivoSchema(const QString &nome, double &versao);

    virtual void CarregarTabelaServicos(bool somenteSeNaoCarregada = true);
    virtual QString NomeSchemaDoServico(const QString &nomeServico) { Q_UNUSED(nomeServico); return QString(); }
    // The version of a schema file name ("consStatServ_v4.00.xsd" → 4), 0 when it has none.
    virtual double VersaoDoNomeSchema(const QString &arquivo);
    // 4 → "4.00"; 0 or less → "".
    virtual QString VersaoSchemaParaTexto(double versao);
    virtual double TextoParaVersaoSchema(const QString &texto);
    QString GetNomeModeloDFe() const override { return QString(); }
    virtual QString GetNameSpaceURI() const { return QString(); }

    // Tratado starts false; a non-empty message goes to OnGerarLog, which may set it.
    void FazerLog(const QString &msg, bool &tratado);
    // Logs "ERRO: " + the text (msg, a line break and the error's text when there is one) and raises
    // it as EFxDFeException unless the log handler took it.
    void GerarException(const QString &msg, std::exception_ptr erro = nullptr);

protected:
    virtual std::unique_ptr<TConfiguracoes> CreateConfiguracoes();
    // Writes the bytes into the temporary file; false (or an exception) abandons it.
    virtual bool EscreverArquivo(QSaveFile &arquivo, const QByteArray &dados);

private:
    void criarConfiguracoes();
    void carregarListaSchemas(const QString &pasta);

    static constexpr const char *kSeparadorVersao = "_v";
    std::unique_ptr<TDFeSSL> m_ssl;
    std::unique_ptr<TConfiguracoes> m_configuracoes;
    bool m_criandoConfiguracoes = false;
    QPointer<TFxMail> m_mail;
    QPointer<TFxIntegrador> m_integrador;
    QStringList m_schemas;
    QString m_pastaSchemas;
    TTabelaServicos m_tabela;
};
