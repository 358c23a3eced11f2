/*
 * Supplies the base behaviour of the certificate, HTTPS and XML signature back-ends, which all
 * read their settings from the facade they hold by reference. The certificate side runs one
 * loading sequence: unload, pick a source, load it through a virtual step, let the back-end fill
 * in the certificate's data, and only then mark it as read. The field getters start that sequence
 * on demand. The transport side copies a request into its public fields, runs the virtual Execute
 * and judges the result code left behind.
 */
#include "nfe/dfe/DFeSSLClasses.h"
#include "fiscal_xml/FxDFeException.h"
#include "nfe/dfe/DFeSSL.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {
QString entreAspas(const QString &t) { return QLatin1Char('"') + t + QLatin1Char('"'); }
}

// ---- TDFeSSLCryptClass

TDFeSSLCryptClass::TDFeSSLCryptClass(TDFeSSL &ssl) : m_ssl(ssl) {}

TDFeSSLCryptClass::~TDFeSSLCryptClass() = default;

// NomeClasse is virtual, so the text names the back-end that is running; CalcHash on the base
// class gives "CalcHash" não suportado em: TDFeSSLCryptClass. Because this never returns, callers
// with a return type need no return statement.
void TDFeSSLCryptClass::naoSuportado(const QString &operacao) const
{
    throw EFxDFeException(entreAspas(operacao) + QStringLiteral(" não suportado em: ") + NomeClasse());
}

void TDFeSSLCryptClass::naoImplementado(const QString &operacao) const
{
    throw EFxDFeException(entreAspas(operacao) + QStringLiteral(" não implementado em: ") + NomeClasse());
}

QByteArray TDFeSSLCryptClass::CertPFXData() const { return m_ssl.DadosPFX(); }

void TDFeSSLCryptClass::CarregarCertificadoDeArquivo()
{
    const QString arquivo = m_ssl.ArquivoPFX();
    if (!QFileInfo::exists(arquivo))
        throw EFxDFeException(QStringLiteral("Arquivo: ") + arquivo + QStringLiteral(" não encontrado"));
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        throw EFxDFeException(QStringLiteral("Arquivo: ") + arquivo + QStringLiteral(" não pôde ser lido"));
    // The bytes go to the facade before the next step because CertPFXData, and through it
    // IdentidadeTLS, takes them from there.
    m_ssl.setDadosPFX(f.readAll());
    CarregarCertificadoDeDadosPFX();
}

void TDFeSSLCryptClass::CarregarCertificadoDeDadosPFX() { naoImplementado(QStringLiteral("CarregarCertificadoDeDadosPFX")); }

void TDFeSSLCryptClass::CarregarCertificadoDeNumeroSerie() { naoSuportado(QStringLiteral("CarregarCertificadoDeNumeroSerie")); }

void TDFeSSLCryptClass::Clear() { m_dados.Clear(); }

QByteArray TDFeSSLCryptClass::CalcHash(QIODevice *, TSSLDgst, bool) { naoSuportado(QStringLiteral("CalcHash")); }

// Resets the extracted data and the flag but not the facade's sources, which CarregarCertificado
// still has to read after unloading.
void TDFeSSLCryptClass::DescarregarCertificado()
{
    Clear();
    m_lido = false;
}

QString TDFeSSLCryptClass::SelecionarCertificado() { naoSuportado(QStringLiteral("SelecionarCertificado")); }

// With no PFX bytes the identity comes back empty, which vazia() reports, instead of raising an
// error.
TIdentidadeTLS TDFeSSLCryptClass::IdentidadeTLS()
{
    TIdentidadeTLS id;
    const QByteArray pfx = CertPFXData();
    if (pfx.isEmpty())
        return id;
    // QBuffer wants a pointer to a non-const array, hence the copy.
    QByteArray copia(pfx);
    QBuffer buffer(&copia);
    buffer.open(QIODevice::ReadOnly);
    QByteArray senha = m_ssl.Senha();
    QList<QSslCertificate> cadeia;
    // Resetting the whole identity on failure means the caller gets key and certificate together
    // or neither.
    if (!QSslCertificate::importPkcs12(&buffer, &id.Chave, &id.Certificado, &cadeia, senha))
        id = TIdentidadeTLS();
    senha.fill('\0');
    return id;
}

void TDFeSSLCryptClass::CarregarCertificado()
{
    DescarregarCertificado();
    Clear();
    try {
        // The order decides when several sources are set: a URLPFX is refused even if DadosPFX is
        // filled too, and bytes already in memory win over a file or a serial number.
        if (!m_ssl.URLPFX().isEmpty())
            naoSuportado(QStringLiteral("URLPFX"));
        else if (!m_ssl.DadosPFX().isEmpty())
            CarregarCertificadoDeDadosPFX();
        else if (!m_ssl.ArquivoPFX().isEmpty())
            CarregarCertificadoDeArquivo();
        else if (!m_ssl.NumeroSerie().isEmpty())
            CarregarCertificadoDeNumeroSerie();
        else
            throw EFxDFeException(QStringLiteral("DadosPFX, ArquivoPFX, URLPFX ou NumeroSerie não especificados !"));
        PreencherDadosCertificado();
    } catch (...) {
        // A load that fails halfway may have filled part of the data, so it is dropped before the
        // original exception goes on to the caller.
        DescarregarCertificado();
        throw;
    }
    m_lido = true;
}

void TDFeSSLCryptClass::CarregarCertificadoSeNecessario()
{
    if (!m_lido)
        CarregarCertificado();
}

// The test is the serial number, not m_lido, so a back-end's PreencherDadosCertificado has to set
// NumeroSerie for the getters to reuse what was loaded.
void TDFeSSLCryptClass::garantirCarregado()
{
    if (m_dados.NumeroSerie.isEmpty())
        CarregarCertificado();
}

QString TDFeSSLCryptClass::CertNumeroSerie() { garantirCarregado(); return m_dados.NumeroSerie; }
QString TDFeSSLCryptClass::CertThumbPrint() { garantirCarregado(); return m_dados.ThumbPrint; }
QString TDFeSSLCryptClass::CertRazaoSocial() { garantirCarregado(); return m_dados.RazaoSocial; }
QString TDFeSSLCryptClass::CertCNPJ() { garantirCarregado(); return m_dados.CNPJ; }
QString TDFeSSLCryptClass::CertSubjectName() { garantirCarregado(); return m_dados.SubjectName(); }
QString TDFeSSLCryptClass::CertIssuerName() { garantirCarregado(); return m_dados.IssuerName(); }
QString TDFeSSLCryptClass::CertCertificadora() { garantirCarregado(); return m_dados.Certificadora; }
QDateTime TDFeSSLCryptClass::CertDataVenc() { garantirCarregado(); return m_dados.DataVenc; }
TSSLTipoCertificado TDFeSSLCryptClass::CertTipo() { garantirCarregado(); return m_dados.Tipo; }

// ---- TDFeSSLHttpClass

TDFeSSLHttpClass::TDFeSSLHttpClass(TDFeSSL &ssl) : m_ssl(ssl) {}

TDFeSSLHttpClass::~TDFeSSLHttpClass() = default;

// Leaves the request fields alone, since HTTPMethod fills them just before Execute runs.
void TDFeSSLHttpClass::PrepararConexao()
{
    DataResp.clear();
    HeaderResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
}

void TDFeSSLHttpClass::Execute() { PrepararConexao(); }

void TDFeSSLHttpClass::Clear()
{
    DataReq.clear();
    DataResp.clear();
    HeaderReq.clear();
    HeaderResp.clear();
    HTTPResultCode = 0;
    InternalErrorCode = 0;
    URL.clear();
    Method.clear();
    SoapAction.clear();
    MimeType.clear();
}

void TDFeSSLHttpClass::HTTPMethod(const QString &metodo, const QString &url)
{
    Method = metodo;
    URL = url;
    Execute();
}

QByteArray TDFeSSLHttpClass::Enviar(const QByteArray &conteudo, const QString &url, const QString &soapAction,
                                    const QString &mimeType)
{
    DataReq.clear();
    QString metodo = QStringLiteral("GET");
    if (!conteudo.isEmpty()) {
        metodo = QStringLiteral("POST");
        DataReq = conteudo;
    }
    // Headers set by the caller before Enviar are dropped here, so none carry over from an earlier
    // request.
    HeaderReq.clear();
    // These fields must be set before HTTPMethod, which runs the request before it returns.
    SoapAction = soapAction;
    MimeType = mimeType;
    HTTPMethod(metodo, url);
    // A back-end that never sets the code also ends here: the base Execute leaves 0, giving "Erro
    // Interno: 0" and "Erro HTTP: 0". DataResp is not cleared, so a reply body received with an
    // error stays readable after the exception.
    if (HTTPResultCode != 200 && HTTPResultCode != 201 && HTTPResultCode != 202) {
        const QString crlf = QStringLiteral("\r\n");
        throw EFxDFeException(QStringLiteral("Erro Interno: %1").arg(InternalErrorCode) + crlf +
                              QStringLiteral("Erro HTTP: %1").arg(HTTPResultCode) + crlf +
                              QStringLiteral("URL: %1").arg(url) + crlf + LastErrorDesc());
    }
    return DataResp;
}

// ---- TDFeSSLXmlSignClass

TDFeSSLXmlSignClass::TDFeSSLXmlSignClass(TDFeSSL &ssl) : m_ssl(ssl) {}

TDFeSSLXmlSignClass::~TDFeSSLXmlSignClass() = default;

QByteArray TDFeSSLXmlSignClass::Assinar(const QByteArray &, const QString &, const QString &, const QString &,
                                        const QString &, const QString &, const QString &)
{
    throw EFxDFeException(NomeClasse() + QStringLiteral(".Assinar, não implementado"));
}

bool TDFeSSLXmlSignClass::Validar(const QByteArray &, const QString &, QString &)
{
    throw EFxDFeException(entreAspas(QStringLiteral("Validar")) + QStringLiteral(" não suportado em: ") + NomeClasse());
}
