#pragma once
#include "nfe/dfe/DadosCertificado.h"
#include "nfe/dfe/DFeSSLTipos.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QIODevice;
class TDFeSSL;

// The three back-ends of the security facade. Each base class stands in for a back-end that was not
// chosen and refuses, naming the class that refused; every error is EFxDFeException.

// What the HTTPS transport presents as TLS client certificate.
struct TIdentidadeTLS {
    QSslCertificate Certificado;
    QSslKey Chave;
    bool vazia() const { return Certificado.isNull() || Chave.isNull(); }
};

// Certificate and hashing back-end. It reads its sources and password from the facade.
class TDFeSSLCryptClass {
public:
    explicit TDFeSSLCryptClass(TDFeSSL &ssl);
    virtual ~TDFeSSLCryptClass();
    TDFeSSLCryptClass(const TDFeSSLCryptClass &) = delete;
    TDFeSSLCryptClass &operator=(const TDFeSSLCryptClass &) = delete;

    virtual QString NomeClasse() const { return QStringLiteral("TDFeSSLCryptClass"); }
    // The PKCS#12 bytes of the loaded certificate: the facade's DadosPFX.
    virtual QByteArray CertPFXData() const;
    // Reads ArquivoPFX once into the facade's DadosPFX (which empties ArquivoPFX), then loads those bytes.
    virtual void CarregarCertificadoDeArquivo();
    virtual void CarregarCertificadoDeDadosPFX();
    virtual void CarregarCertificadoDeNumeroSerie();
    virtual void PreencherDadosCertificado() {}
    virtual void Clear();
    // Digest of the whole stream, or with `assina` its RSA PKCS#1 v1.5 signature, most significant byte first.
    virtual QByteArray CalcHash(QIODevice *stream, TSSLDgst digest, bool assina);
    virtual void DescarregarCertificado();
    // Lets the user pick a certificate; its serial number, or "" when cancelled.
    virtual QString SelecionarCertificado();
    // The transport's client identity; base: CertPFXData opened with the facade's password.
    virtual TIdentidadeTLS IdentidadeTLS();

    // Unloads, then loads from the first source set (DadosPFX, ArquivoPFX, NumeroSerie). A failure
    // leaves nothing loaded.
    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();
    bool CertificadoLido() const { return m_lido; }
    const TDadosCertificado &DadosCertificado() const { return m_dados; }

    // The certificate's fields; each loads the certificate first while none was read.
    QString CertNumeroSerie();
    QString CertThumbPrint();
    QString CertRazaoSocial();
    QString CertCNPJ();
    QString CertSubjectName();
    QString CertIssuerName();
    QString CertCertificadora();
    QDateTime CertDataVenc();
    TSSLTipoCertificado CertTipo();

protected:
    // "Operacao" não suportado em: Classe / ... não implementado em: ...
    [[noreturn]] void naoSuportado(const QString &operacao) const;
    [[noreturn]] void naoImplementado(const QString &operacao) const;
    void garantirCarregado();

    TDFeSSL &m_ssl;
    TDadosCertificado m_dados;
    bool m_lido = false;
};

// HTTPS transport: one request per Execute with what the fields hold.
class TDFeSSLHttpClass {
public:
    using TCabecalhos = QList<QPair<QByteArray, QByteArray>>;

    explicit TDFeSSLHttpClass(TDFeSSL &ssl);
    virtual ~TDFeSSLHttpClass();
    TDFeSSLHttpClass(const TDFeSSLHttpClass &) = delete;
    TDFeSSLHttpClass &operator=(const TDFeSSLHttpClass &) = delete;

    virtual QString NomeClasse() const { return QStringLiteral("TDFeSSLHttpClass"); }
    // Empties the reply and both codes.
    virtual void PrepararConexao();
    virtual QString LastErrorDesc() const { return QString(); }
    // The base class performs no request: the codes stay 0.
    virtual void Execute();

    void Clear();
    void HTTPMethod(const QString &metodo, const QString &url);
    // POST of `conteudo` (GET when empty); the reply body. Any code but 200, 201 and 202 raises
    // "Erro Interno: n", "Erro HTTP: n", "URL: ..." and LastErrorDesc on four lines.
    QByteArray Enviar(const QByteArray &conteudo, const QString &url, const QString &soapAction,
                      const QString &mimeType);

    QByteArray DataReq, DataResp;
    TCabecalhos HeaderReq, HeaderResp;
    QString URL, Method, MimeType, SoapAction;
    int HTTPResultCode = 0;
    int InternalErrorCode = 0;

protected:
    TDFeSSL &m_ssl;
};

// XML signature and schema validation back-end.
class TDFeSSLXmlSignClass {
public:
    explicit TDFeSSLXmlSignClass(TDFeSSL &ssl);
    virtual ~TDFeSSLXmlSignClass();
    TDFeSSLXmlSignClass(const TDFeSSLXmlSignClass &) = delete;
    TDFeSSLXmlSignClass &operator=(const TDFeSSLXmlSignClass &) = delete;

    virtual QString NomeClasse() const { return QStringLiteral("TDFeSSLXmlSignClass"); }
    virtual QByteArray Assinar(const QByteArray &conteudoXML, const QString &docElement, const QString &infElement,
                               const QString &signatureNode, const QString &selectionNamespaces,
                               const QString &idSignature, const QString &idAttr);
    virtual bool Validar(const QByteArray &conteudoXML, const QString &arqSchema, QString &msgErro);

protected:
    TDFeSSL &m_ssl;
};
