#pragma once
#include "nfe/dfe/DFeSSLClasses.h"
#include "nfe/dfe/SenhaEmbaralhada.h"
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QIODevice;

// The one object through which the fiscal-document layer loads and describes the shop's certificate,
// computes digests and RSA signatures, signs and validates XML and posts SOAP over HTTPS with that
// certificate. It owns its three back-ends, each chosen by a setting; changing the certificate's
// source, its password or the certificate back-end unloads the certificate, which is loaded again on
// first need. Every error is EFxDFeException. XML and bodies are UTF-8 bytes.
class TDFeSSL {
public:
    using TAntesDeAssinar = std::function<void(QByteArray &xml, const QString &docElement, const QString &infElement,
                                               const QString &signatureNode, const QString &selectionNamespaces,
                                               const QString &idSignature)>;

    TDFeSSL();
    ~TDFeSSL();
    TDFeSSL(const TDFeSSL &) = delete;
    TDFeSSL &operator=(const TDFeSSL &) = delete;

    // Back to the defaults, with the three base back-ends and nothing loaded.
    void Clear();

    TSSLCryptLib SSLCryptLib() const { return m_cryptLib; }
    TSSLHttpLib SSLHttpLib() const { return m_httpLib; }
    TSSLXmlSignLib SSLXmlSignLib() const { return m_xmlSignLib; }
    // cryCapicom is refused and the current back-end stays.
    void setSSLCryptLib(TSSLCryptLib lib);
    void setSSLHttpLib(TSSLHttpLib lib);
    // xsXmlSec, xsMsXml and xsMsXmlCapicom are refused and the current signer stays.
    void setSSLXmlSignLib(TSSLXmlSignLib lib);

    TSSLType SSLType() const { return m_sslType; }
    void setSSLType(TSSLType t) { m_sslType = t; }
    TSSLDgst SSLDgst() const { return m_dgst; }
    void setSSLDgst(TSSLDgst d) { m_dgst = d; }
    TSSLStoreLocation StoreLocation() const { return m_storeLocation; }
    void setStoreLocation(TSSLStoreLocation l) { m_storeLocation = l; }
    QString StoreName() const { return m_storeName; }
    void setStoreName(const QString &n) { m_storeName = n; }

    // Certificate sources: assigning a different non-empty value to one empties the others and
    // unloads; an empty value is only stored.
    QString ArquivoPFX() const { return m_arquivoPFX; }
    void setArquivoPFX(const QString &arquivo);
    QByteArray DadosPFX() const { return m_dadosPFX; }
    void setDadosPFX(const QByteArray &dados);
    QString URLPFX() const { return m_urlPFX; }
    void setURLPFX(const QString &url);
    QString NumeroSerie() const { return m_numeroSerie; }
    // Stored without blanks, in upper case.
    void setNumeroSerie(const QString &serie);
    // The password (or PIN), held scrambled; a new one unloads.
    QByteArray Senha() const { return m_senha.Valor(); }
    void setSenha(const QByteArray &senha);

    // Module of the PKCS#11 tokens (default: the p11-kit proxy, which reaches every registered token).
    QString ModuloPKCS11() const { return m_moduloPKCS11; }
    void setModuloPKCS11(const QString &modulo);
    // PEM file of trusted CAs added to the system's for the servers' certificates.
    QString ArquivoCAs() const { return m_arquivoCAs; }
    void setArquivoCAs(const QString &arquivo) { m_arquivoCAs = arquivo; }

    QString ProxyHost() const { return m_proxyHost; }
    void setProxyHost(const QString &v) { m_proxyHost = v; }
    QString ProxyPort() const { return m_proxyPort; }
    void setProxyPort(const QString &v) { m_proxyPort = v; }
    QString ProxyUser() const { return m_proxyUser; }
    void setProxyUser(const QString &v) { m_proxyUser = v; }
    QString ProxyPass() const { return m_proxyPass; }
    void setProxyPass(const QString &v) { m_proxyPass = v; }
    int TimeOut() const { return m_timeOut; }   // milliseconds
    void setTimeOut(int ms) { m_timeOut = ms; }
    bool TimeOutPorThread() const { return m_timeOutPorThread; }
    void setTimeOutPorThread(bool v) { m_timeOutPorThread = v; }
    QString NameSpaceURI() const { return m_nameSpaceURI; }
    void setNameSpaceURI(const QString &v) { m_nameSpaceURI = v; }
    bool UseCertificateHTTP() const { return m_useCertificateHTTP; }
    void setUseCertificateHTTP(bool v) { m_useCertificateHTTP = v; }
    TAntesDeAssinar AntesDeAssinar;

    // Signed XML; a UTF-8 declaration of the input is kept.
    QByteArray Assinar(const QByteArray &conteudoXML, const QString &docElement, const QString &infElement,
                       const QString &signatureNode = QString(), const QString &selectionNamespaces = QString(),
                       const QString &idSignature = QString(), const QString &idAttr = QString());
    // Posts the text (GET when empty) and returns the reply body. A second call while one runs on
    // this facade's thread is refused at once; calls from other threads wait their turn.
    QByteArray Enviar(const QByteArray &conteudoXML, const QString &url, const QString &soapAction,
                      const QString &mimeType = QString());
    // Raises for a missing schema name or file; false with the reason for an invalid document.
    bool Validar(const QByteArray &conteudoXML, const QString &arqSchema, QString &msgErro);
    QByteArray CalcHash(QIODevice *stream, TSSLDgst digest, TSSLHashOutput saida = outHexa, bool assina = false);
    QByteArray CalcHash(const QByteArray &dados, TSSLDgst digest, TSSLHashOutput saida = outHexa,
                        bool assina = false);

    void CarregarCertificado();
    void CarregarCertificadoSeNecessario();
    void DescarregarCertificado();
    // The chosen certificate's serial number (loaded as NumeroSerie), or "" when cancelled.
    QString SelecionarCertificado();
    // Raises when the document's CNPJ belongs to another company than the certificate's.
    void ValidarCNPJCertificado(const QString &cnpjDocumento);

    bool CertificadoLido() const { return m_crypt->CertificadoLido(); }
    QDateTime CertDataVenc() { return m_crypt->CertDataVenc(); }
    QString CertCNPJ() { return m_crypt->CertCNPJ(); }
    const TDadosCertificado &DadosCertificado() const { return m_crypt->DadosCertificado(); }
    int HTTPResultCode() const { return m_http->HTTPResultCode; }
    int InternalErrorCode() const { return m_http->InternalErrorCode; }

    TDFeSSLCryptClass &SSLCryptClass() { return *m_crypt; }
    TDFeSSLHttpClass &SSLHttpClass() { return *m_http; }
    TDFeSSLXmlSignClass &SSLXmlSignClass() { return *m_xmlSign; }

private:
    void descarregarSeLido();

    TSSLCryptLib m_cryptLib = cryNone;
    TSSLHttpLib m_httpLib = httpNone;
    TSSLXmlSignLib m_xmlSignLib = xsNone;
    TSSLType m_sslType = LT_all;
    TSSLDgst m_dgst = dgstSHA1;
    TSSLStoreLocation m_storeLocation = slCurrentUser;
    QString m_storeName = QStringLiteral("My");
    QString m_arquivoPFX;
    QByteArray m_dadosPFX;
    QString m_urlPFX;
    QString m_numeroSerie;
    TSenhaEmbaralhada m_senha;
    QString m_moduloPKCS11;
    QString m_arquivoCAs;
    QString m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPass;
    int m_timeOut = 5000;
    bool m_timeOutPorThread = false;
    QString m_nameSpaceURI;
    bool m_useCertificateHTTP = true;

    std::unique_ptr<TDFeSSLCryptClass> m_crypt;
    std::unique_ptr<TDFeSSLHttpClass> m_http;
    std::unique_ptr<TDFeSSLXmlSignClass> m_xmlSign;

    // Serialises sends; the owner's thread id tells a re-entrant call (from the wait's event loop).
    std::mutex m_envio;
    std::atomic<std::thread::id> m_donoEnvio{};
};

// The p11-kit proxy module, default of ModuloPKCS11.
QString ModuloPKCS11Padrao();
