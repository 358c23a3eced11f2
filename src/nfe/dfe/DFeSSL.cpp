/*
 * Holds the settings for certificates, signing and sending, and passes the work to three
 * replaceable back-ends for cryptography, HTTP and XML signatures. The back-ends keep a reference
 * to this object and read their settings from it, so the setters store a new value first and then
 * unload a certificate already read. Loading is left to the next operation that needs it. Around
 * the back-ends this code adds its own checks: arguments, the XML declaration, one send at a time
 * and the match between document and certificate.
 */
#include "nfe/dfe/DFeSSL.h"
#include "core/StringUtils.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/dfe/DFeHttpQt.h"
#include "nfe/dfe/DFeOpenSSL.h"
#include "nfe/dfe/DFePKCS11.h"
#include "nfe/dfe/DFeSSLXmlSignLibXml2.h"
#include <QBuffer>
#include <QFileInfo>

namespace {

// The XML declaration of a text that declares UTF-8 in its first 50 characters; "" otherwise.
QByteArray declaracaoUTF8(const QByteArray &xml)
{
    // Only the search is done in lower case; the declaration is cut from the original, so its case
    // survives. In <?xml version="1.0" encoding="UTF-8"?> the encoding starts at 20 and the value
    // at 30, well within the 50 characters.
    const QByteArray inicio = xml.left(50).toLower();
    const int enc = inicio.indexOf("encoding");
    if (enc < 0 || inicio.indexOf("utf-8", enc) < 0)
        return QByteArray();
    const int de = xml.indexOf("<?");
    const int ate = de < 0 ? -1 : xml.indexOf("?>", de);
    return ate < 0 ? QByteArray() : xml.mid(de, ate + 2 - de);
}

} // namespace

QString ModuloPKCS11Padrao() { return QStringLiteral("p11-kit-proxy.so"); }

TDFeSSL::TDFeSSL() { Clear(); }

TDFeSSL::~TDFeSSL()
{
    if (m_crypt)
        m_crypt->DescarregarCertificado();
}

void TDFeSSL::Clear()
{
    // Null only when the constructor calls Clear. Otherwise the certificate is unloaded first,
    // while the settings it was loaded with are still in place.
    if (m_crypt)
        m_crypt->DescarregarCertificado();
    m_arquivoPFX.clear();
    m_dadosPFX.clear();
    m_urlPFX.clear();
    m_numeroSerie.clear();
    m_proxyHost.clear();
    m_proxyPort.clear();
    m_proxyUser.clear();
    m_proxyPass.clear();
    m_senha.Limpar();
    m_nameSpaceURI.clear();
    m_moduloPKCS11 = ModuloPKCS11Padrao();
    m_arquivoCAs.clear();
    m_cryptLib = cryNone;
    m_httpLib = httpNone;
    m_xmlSignLib = xsNone;
    m_timeOut = 5000;
    m_timeOutPorThread = false;
    m_sslType = LT_all;
    m_dgst = dgstSHA1;
    m_storeLocation = slCurrentUser;
    m_storeName = QStringLiteral("My");
    m_useCertificateHTTP = true;
    // The base classes stand in for "none", so the three pointers are never null after
    // construction and the other methods can use them directly.
    m_crypt = std::make_unique<TDFeSSLCryptClass>(*this);
    m_http = std::make_unique<TDFeSSLHttpClass>(*this);
    m_xmlSign = std::make_unique<TDFeSSLXmlSignClass>(*this);
}

void TDFeSSL::setSSLCryptLib(TSSLCryptLib lib)
{
    if (lib == m_cryptLib)
        return;
    // The new back-end is built before the old one is touched, so a refused library throws with
    // the current back-end, its certificate and m_cryptLib unchanged.
    std::unique_ptr<TDFeSSLCryptClass> novo;
    switch (lib) {
    case cryOpenSSL:
        novo = std::make_unique<TDFeOpenSSL>(*this);
        break;
    case cryWinCrypt:
        // cryWinCrypt selects the PKCS#11 token back-end here.
        novo = std::make_unique<TDFePKCS11>(*this);
        break;
    case cryNone:
        novo = std::make_unique<TDFeSSLCryptClass>(*this);
        break;
    default:
        throw EFxDFeException(QStringLiteral("%1 não é suportado nesta versão do programa").arg(NomeSSLCryptLib(lib)));
    }
    m_crypt->DescarregarCertificado();
    m_crypt = std::move(novo);
    m_cryptLib = lib;
}

void TDFeSSL::setSSLHttpLib(TSSLHttpLib lib)
{
    if (lib == m_httpLib)
        return;
    // Every value other than httpNone gets the same Qt transport; m_httpLib still records which
    // one was asked for.
    if (lib == httpNone)
        m_http = std::make_unique<TDFeSSLHttpClass>(*this);
    else
        m_http = std::make_unique<TDFeHttpQt>(*this);
    m_httpLib = lib;
}

void TDFeSSL::setSSLXmlSignLib(TSSLXmlSignLib lib)
{
    if (lib == m_xmlSignLib)
        return;
    if (lib != xsNone && lib != xsLibXml2)
        throw EFxDFeException(QStringLiteral("%1 não é suportado nesta versão do programa").arg(NomeSSLXmlSignLib(lib)));
    if (lib == xsLibXml2)
        m_xmlSign = std::make_unique<TDFeSSLXmlSignLibXml2>(*this);
    else
        m_xmlSign = std::make_unique<TDFeSSLXmlSignClass>(*this);
    m_xmlSignLib = lib;
}

// The setters call this last, after the new value is stored. A certificate not read yet needs
// nothing, since loading will use the new settings.
void TDFeSSL::descarregarSeLido()
{
    if (m_crypt && m_crypt->CertificadoLido())
        m_crypt->DescarregarCertificado();
}

void TDFeSSL::setArquivoPFX(const QString &arquivo)
{
    if (arquivo == m_arquivoPFX)
        return;
    m_arquivoPFX = arquivo;
    if (arquivo.isEmpty())
        return;
    // The URL is left as it is, just as setURLPFX leaves the file: these two can be set together,
    // while bytes and serial number each clear every other source.
    m_numeroSerie.clear();
    m_dadosPFX.clear();
    descarregarSeLido();
}

void TDFeSSL::setDadosPFX(const QByteArray &dados)
{
    if (dados == m_dadosPFX)
        return;
    m_dadosPFX = dados;
    if (dados.isEmpty())
        return;
    m_arquivoPFX.clear();
    m_urlPFX.clear();
    m_numeroSerie.clear();
    descarregarSeLido();
}

void TDFeSSL::setURLPFX(const QString &url)
{
    if (url == m_urlPFX)
        return;
    m_urlPFX = url;
    if (url.isEmpty())
        return;
    m_numeroSerie.clear();
    m_dadosPFX.clear();
    descarregarSeLido();
}

void TDFeSSL::setNumeroSerie(const QString &serie)
{
    if (serie == m_numeroSerie)
        return;
    // Brings the serial to the form the token back-end compares with: "0a 3f 1b" becomes "0A3F1B".
    QString limpo = serie;
    limpo.remove(QLatin1Char(' '));
    m_numeroSerie = limpo.toUpper().trimmed();
    if (m_numeroSerie.isEmpty())
        return;
    m_arquivoPFX.clear();
    m_dadosPFX.clear();
    m_urlPFX.clear();
    descarregarSeLido();
}

void TDFeSSL::setSenha(const QByteArray &senha)
{
    // With a token's certificate loaded, the unload also logs out a session opened with the
    // previous password.
    if (m_senha.Atribuir(senha))
        descarregarSeLido();
}

void TDFeSSL::setModuloPKCS11(const QString &modulo)
{
    // A blank name means the default module, so the stored path is never empty.
    const QString m = modulo.trimmed().isEmpty() ? ModuloPKCS11Padrao() : modulo.trimmed();
    if (m == m_moduloPKCS11)
        return;
    m_moduloPKCS11 = m;
    descarregarSeLido();
}

QByteArray TDFeSSL::Assinar(const QByteArray &conteudoXML, const QString &docElement, const QString &infElement,
                            const QString &signatureNode, const QString &selectionNamespaces,
                            const QString &idSignature, const QString &idAttr)
{
    const QByteArray declaracao = declaracaoUTF8(conteudoXML);
    if (AntesDeAssinar) {
        QByteArray alterado = conteudoXML;
        AntesDeAssinar(alterado, docElement, infElement, signatureNode, selectionNamespaces, idSignature);
        // A hook that changes the XML takes over the signing: its text is returned as it stands,
        // without the signer or the declaration handling below. A hook that leaves its copy alone
        // lets normal signing go on.
        if (alterado != conteudoXML)
            return alterado;
    }
    QByteArray assinado = m_xmlSign->Assinar(conteudoXML, docElement, infElement, signatureNode, selectionNamespaces,
                                             idSignature, idAttr);
    if (declaracao.isEmpty())
        return assinado;
    // The signer's own declaration, if it wrote one, is replaced by the input's, so the result has
    // one and not two. Without one, the input's is simply put in front.
    const int de = assinado.startsWith("<?") ? 0 : -1;
    const int ate = de < 0 ? -1 : assinado.indexOf("?>");
    if (ate < 0)
        return declaracao + assinado;
    return declaracao + assinado.mid(ate + 2);
}

QByteArray TDFeSSL::Enviar(const QByteArray &conteudoXML, const QString &url, const QString &soapAction,
                           const QString &mimeType)
{
    // The wait pumps events: a second send from this thread would re-enter the transport.
    if (m_donoEnvio.load() == std::this_thread::get_id())
        throw EFxDFeException(QStringLiteral("Já existe uma comunicação em andamento com a SEFAZ."));
    if (m_useCertificateHTTP)
        CarregarCertificadoSeNecessario();
    const QString tipo = mimeType.isEmpty() ? QStringLiteral("application/soap+xml; charset=utf-8") : mimeType;
    std::lock_guard<std::mutex> trava(m_envio);
    m_donoEnvio = std::this_thread::get_id();
    // Declared after trava and so destroyed before it: the owner is cleared while the mutex is
    // still held, on return or exception, and cannot wipe the id of the next sender.
    struct Soltar {
        std::atomic<std::thread::id> &dono;
        ~Soltar() { dono = std::thread::id(); }
    } soltar{m_donoEnvio};
    return m_http->Enviar(conteudoXML, url, soapAction, tipo);
}

bool TDFeSSL::Validar(const QByteArray &conteudoXML, const QString &arqSchema, QString &msgErro)
{
    msgErro.clear();
    if (arqSchema.isEmpty())
        throw EFxDFeException(QStringLiteral("Arquivo de Schema não especificado"));
    if (!QFileInfo::exists(arqSchema))
        throw EFxDFeException(QStringLiteral("Arquivo \r\n") + arqSchema + QStringLiteral("\r\nNão encontrado"));
    return m_xmlSign->Validar(conteudoXML, arqSchema, msgErro);
}

QByteArray TDFeSSL::CalcHash(QIODevice *stream, TSSLDgst digest, TSSLHashOutput saida, bool assina)
{
    if (!stream)
        throw EFxDFeException(QStringLiteral("Stream inválido"));
    if (stream->size() <= 0)
        throw EFxDFeException(QStringLiteral("Stream vazio"));
    const QByteArray bytes = m_crypt->CalcHash(stream, digest, assina);
    // A SHA-1 digest of 20 bytes comes out as 40 hex digits, 28 Base64 characters or the 20 raw
    // bytes.
    switch (saida) {
    case outHexa:
        return bytes.toHex().toUpper();
    case outBase64:
        return bytes.toBase64().trimmed();
    case outBinary:
        break;
    }
    return bytes;
}

QByteArray TDFeSSL::CalcHash(const QByteArray &dados, TSSLDgst digest, TSSLHashOutput saida, bool assina)
{
    // Wraps the bytes in a stream so both overloads share one path; empty data therefore raises
    // "Stream vazio".
    QByteArray copia(dados);
    QBuffer buffer(&copia);
    buffer.open(QIODevice::ReadOnly);
    return CalcHash(&buffer, digest, saida, assina);
}

void TDFeSSL::CarregarCertificado() { m_crypt->CarregarCertificado(); }

void TDFeSSL::CarregarCertificadoSeNecessario() { m_crypt->CarregarCertificadoSeNecessario(); }

void TDFeSSL::DescarregarCertificado()
{
    if (m_crypt)
        m_crypt->DescarregarCertificado();
}

QString TDFeSSL::SelecionarCertificado()
{
    const QString serie = m_crypt->SelecionarCertificado();
    if (!serie.isEmpty()) {
        // Storing the serial clears the PFX sources. The explicit load is needed because the token
        // back-end unloads before showing its list, and choosing the same serial again makes the
        // setter return early.
        setNumeroSerie(serie);
        m_crypt->CarregarCertificado();
    }
    return serie;
}

void TDFeSSL::ValidarCNPJCertificado(const QString &cnpjDocumento)
{
    const QString doc = SomenteNumeros(cnpjDocumento);
    // Only two full CNPJs are compared. A document number of another length, such as an 11-digit
    // CPF, or a certificate without a CNPJ passes unchecked.
    if (doc.size() != 14)
        return;
    const QString cert = SomenteNumeros(CertCNPJ());
    if (cert.size() != 14)
        return;
    if (!ValidarCNPJ(doc))
        throw EFxDFeException(QStringLiteral("Erro CNPJ Documento: CNPJ inválido."));
    // The first 8 digits identify the company and the next 4 the branch, so a certificate of
    // 11222333/0001 serves a document of 11222333/0002.
    if (doc.left(8) != cert.left(8))
        throw EFxDFeException(QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
}
