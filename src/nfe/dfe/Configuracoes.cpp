/*
 * Holds the component's settings in groups and passes changes on to the owner's SSL object. Each
 * group reaches that object through its TConfiguracoes, so without an owner the setters only store
 * the value. The combined SSL choice and its three parts are kept in step both ways: setSSLLib
 * sets the parts from a table, and setting one part derives the combined choice again. LerParams
 * loads the service table as lines, and the groups themselves are created on first access.
 */
#include "nfe/dfe/Configuracoes.h"
#include "fiscal_xml/FxDFeException.h"
#include "fiscal_xml/ValidacaoFiscal.h"
#include "nfe/dfe/DFeSSL.h"
#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

struct TLinhaLib {
    TSSLLib lib;
    TSSLCryptLib crypt;
    TSSLHttpLib http;
    TSSLXmlSignLib xmlSign;
};

// Each row has a different combination of the three parts, so recalcular can match at most one. A
// new row must keep this true.
const std::array<TLinhaLib, 5> kLibs{{
    {libNone, cryNone, httpNone, xsNone},
    {libOpenSSL, cryOpenSSL, httpOpenSSL, xsLibXml2},
    {libCapicom, cryCapicom, httpWinINet, xsMsXmlCapicom},
    {libCapicomSoap, cryCapicom, httpIndy, xsMsXmlCapicom},
    {libWinCrypt, cryWinCrypt, httpWinHttp, xsLibXml2},
}};

const QString kFormatoAlertaPadrao = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");

} // namespace

// The embedded table lives in this static library: its registration is pulled in by name, outside
// any namespace (the macro declares the generated function).
static void registrarTabelaServicos() { Q_INIT_RESOURCE(servicos); }

// ---- groups

TGrupoConf::TGrupoConf(TConfiguracoes &conf) : m_conf(conf) {}

TDFeSSL *TGrupoConf::ssl() const { return m_conf.Owner() ? &m_conf.Owner()->SSL() : nullptr; }

// Recalculation is suspended while the three parts change, as the mixtures in between would count
// as libCustom. A value without a row, such as libCustom itself, leaves the parts alone and is
// only recorded.
void TGeralConf::setSSLLib(TSSLLib lib)
{
    m_recalcular = false;
    try {
        for (const TLinhaLib &l : kLibs)
            if (l.lib == lib) {
                setSSLCryptLib(l.crypt);
                setSSLHttpLib(l.http);
                setSSLXmlSignLib(l.xmlSign);
            }
    } catch (...) {
        // If the second setter raises, for example, the first part has already changed; m_sslLib
        // is then derived from the actual mixture before the exception goes on.
        m_recalcular = true;
        recalcular();   // what did change stays consistent
        throw;
    }
    m_recalcular = true;
    m_sslLib = lib;
}

// The SSL object is told first: if it raises, m_cryptLib keeps its former value. The two setters
// below follow the same order.
void TGeralConf::setSSLCryptLib(TSSLCryptLib lib)
{
    if (TDFeSSL *s = ssl())
        s->setSSLCryptLib(lib);
    m_cryptLib = lib;
    recalcular();
}

void TGeralConf::setSSLHttpLib(TSSLHttpLib lib)
{
    if (TDFeSSL *s = ssl())
        s->setSSLHttpLib(lib);
    m_httpLib = lib;
    recalcular();
}

void TGeralConf::setSSLXmlSignLib(TSSLXmlSignLib lib)
{
    if (TDFeSSL *s = ssl())
        s->setSSLXmlSignLib(lib);
    m_xmlSignLib = lib;
    recalcular();
}

// Starts from libCustom and replaces it only on a full match: cryOpenSSL, httpOpenSSL and
// xsLibXml2 give libOpenSSL, but with httpWinHttp instead the result stays libCustom.
void TGeralConf::recalcular()
{
    if (!m_recalcular)
        return;
    m_sslLib = libCustom;
    for (const TLinhaLib &l : kLibs)
        if (l.crypt == m_cryptLib && l.http == m_httpLib && l.xmlSign == m_xmlSignLib)
            m_sslLib = l.lib;
}

// A format without a single known marker, the empty one included, would show nothing of the alert,
// so the default takes its place.
QString TGeralConf::FormatoAlerta() const
{
    static const char *marcas[] = {"%TAGNIVEL%", "%TAG%", "%ID%", "%MSG%", "%DESCRICAO%"};
    for (const char *m : marcas)
        if (m_formatoAlerta.contains(QLatin1String(m)))
            return m_formatoAlerta;
    return kFormatoAlertaPadrao;
}

void TWebServicesConf::setUF(const QString &uf)
{
    // ValidarSiglaUF also takes "EX", which has no state code.
    const int codigo = ValidarSiglaUF(uf) ? CodigoDaUF(uf) : 0;
    // An unknown state changes neither field, so m_uf and m_ufCodigo keep describing the same
    // state.
    if (codigo <= 0)
        return;
    m_uf = uf;
    m_ufCodigo = codigo;
}

void TWebServicesConf::setSSLType(TSSLType t)
{
    if (t == m_sslType)
        return;
    m_sslType = t;
    if (TDFeSSL *s = ssl())
        s->setSSLType(t);
}

void TWebServicesConf::setTimeOut(int ms)
{
    if (ms == m_timeOut)
        return;
    m_timeOut = ms;
    if (TDFeSSL *s = ssl())
        s->setTimeOut(ms);
}

// An external table takes precedence over the embedded one. A file that is absent, cannot be
// opened or is empty leads to the embedded table, and only a failure to open that raises.
void TWebServicesConf::LerParams()
{
    QByteArray texto;
    const QString arquivo = m_conf.Arquivos().IniServicos();
    if (!arquivo.isEmpty() && QFileInfo(arquivo).isFile()) {
        QFile f(arquivo);
        if (f.open(QIODevice::ReadOnly))
            texto = f.readAll();
    }
    if (texto.isEmpty()) {
        registrarTabelaServicos();
        QFile recurso(QStringLiteral(":/servicos/") + ResourceName);
        if (!recurso.open(QIODevice::ReadOnly))
            throw EFxDFeException(QStringLiteral("Tabela de serviços não encontrada: ") + ResourceName);
        texto = recurso.readAll();
    }
    Params = QString::fromUtf8(texto).split(QLatin1Char('\n'));
    // Splitting at "\n" leaves the "\r" of Windows line ends; removing it gives the same lines for
    // both styles.
    for (QString &linha : Params)
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
}

void TCertificadosConf::setArquivoPFX(const QString &arquivo)
{
    if (arquivo == m_arquivoPFX)
        return;
    m_arquivoPFX = arquivo;
    if (TDFeSSL *s = ssl())
        s->setArquivoPFX(arquivo);
}

// Stored without spaces and in upper case: "0a 1b" becomes "0A1B". The early return compares the
// text as given with that stored form, so the spaced form is processed again each time.
void TCertificadosConf::setNumeroSerie(const QString &serie)
{
    if (serie == m_numeroSerie)
        return;
    QString limpo = serie;
    limpo.remove(QLatin1Char(' '));
    m_numeroSerie = limpo.toUpper().trimmed();
    if (TDFeSSL *s = ssl())
        s->setNumeroSerie(m_numeroSerie);
}

void TCertificadosConf::setSenha(const QByteArray &senha)
{
    // The SSL object gets the password only when Atribuir returns true.
    if (!m_senha.Atribuir(senha))
        return;
    if (TDFeSSL *s = ssl())
        s->setSenha(senha);
}

void TCertificadosConf::setModuloPKCS11(const QString &modulo)
{
    if (modulo == m_moduloPKCS11)
        return;
    m_moduloPKCS11 = modulo;
    if (TDFeSSL *s = ssl())
        s->setModuloPKCS11(modulo);
}

void TCertificadosConf::setArquivoCAs(const QString &arquivo)
{
    if (arquivo == m_arquivoCAs)
        return;
    m_arquivoCAs = arquivo;
    if (TDFeSSL *s = ssl())
        s->setArquivoCAs(arquivo);
}

// ---- TConfiguracoes

TConfiguracoes::TConfiguracoes(QObject *owner) : QObject(owner)
{
    // A null owner is allowed and leaves the settings standing alone; any other object must
    // implement IFxDFe.
    if (owner) {
        m_owner = dynamic_cast<IFxDFe *>(owner);
        if (!m_owner)
            throw EFxDFeException(QStringLiteral("Owner de TConfiguracoes deve ser do tipo TFxDFe"));
    }
}

TConfiguracoes::~TConfiguracoes() = default;

TConfiguracoes::TGrupos &TConfiguracoes::grupos()
{
    // geral stands for the whole set: once it exists, the other four are taken as created too.
    if (!m_grupos.geral) {
        m_grupos.geral = CreateGeralConf();
        m_grupos.geral->setObjectName(QStringLiteral("GeralConf"));
        m_grupos.webServices = CreateWebServicesConf();
        m_grupos.webServices->setObjectName(QStringLiteral("WebServicesConf"));
        m_grupos.certificados = CreateCertificadosConf();
        m_grupos.certificados->setObjectName(QStringLiteral("CertificadosConf"));
        m_grupos.arquivos = CreateArquivosConf();
        m_grupos.arquivos->setObjectName(QStringLiteral("ArquivosConf"));
        m_grupos.respTec = CreateRespTecConf();
        m_grupos.respTec->setObjectName(QStringLiteral("RespTecConf"));
    }
    return m_grupos;
}

// The caller owns the new group, but the group refers back to this object and must not outlive it;
// the same holds for the other Create methods.
std::unique_ptr<TGeralConf> TConfiguracoes::CreateGeralConf() { return std::make_unique<TGeralConf>(*this); }
std::unique_ptr<TWebServicesConf> TConfiguracoes::CreateWebServicesConf()
{
    return std::make_unique<TWebServicesConf>(*this);
}
std::unique_ptr<TCertificadosConf> TConfiguracoes::CreateCertificadosConf()
{
    return std::make_unique<TCertificadosConf>(*this);
}
std::unique_ptr<TArquivosConf> TConfiguracoes::CreateArquivosConf() { return std::make_unique<TArquivosConf>(*this); }
std::unique_ptr<TRespTecConf> TConfiguracoes::CreateRespTecConf() { return std::make_unique<TRespTecConf>(*this); }
