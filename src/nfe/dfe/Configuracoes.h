#pragma once
#include "fiscal_xml/Conversao.h"
#include "fiscal_xml/TimeZone.h"
#include "nfe/dfe/DFeSSLTipos.h"
#include "nfe/dfe/SenhaEmbaralhada.h"
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <memory>

class TDFeSSL;
class TConfiguracoes;

// What the configuration needs of the fiscal-document component that owns it: its security facade
// and its document model's name ("NFe", "NFCe"). The component implements it beside QObject.
class IFxDFe {
public:
    virtual ~IFxDFe() = default;
    virtual TDFeSSL &SSL() = 0;
    virtual QString GetNomeModeloDFe() const = 0;
};

// A group of the configuration, with its link back to it.
class TGrupoConf : public QObject {
public:
    explicit TGrupoConf(TConfiguracoes &conf);

protected:
    // The owner component's facade, or none without an owner.
    TDFeSSL *ssl() const;
    TConfiguracoes &m_conf;
};

class TGeralConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    TSSLLib SSLLib() const { return m_sslLib; }
    // Sets the three libraries by its row; a value the facade refuses raises and changes nothing more.
    void setSSLLib(TSSLLib lib);
    TSSLCryptLib SSLCryptLib() const { return m_cryptLib; }
    TSSLHttpLib SSLHttpLib() const { return m_httpLib; }
    TSSLXmlSignLib SSLXmlSignLib() const { return m_xmlSignLib; }
    // Each goes into the owner's facade first (which may refuse it), then recomputes SSLLib.
    void setSSLCryptLib(TSSLCryptLib lib);
    void setSSLHttpLib(TSSLHttpLib lib);
    void setSSLXmlSignLib(TSSLXmlSignLib lib);

    // The stored text when it holds a placeholder, else the default.
    QString FormatoAlerta() const;
    void setFormatoAlerta(const QString &f) { m_formatoAlerta = f; }

    TfisTipoEmissao FormaEmissao = teNormal;
    bool Salvar = true;            // save each web-service message body
    bool ExibirErroSchema = true;
    bool RetirarAcentos = true;
    bool RetirarEspacos = true;
    bool IdentarXML = false;
    bool ValidarDigest = true;

private:
    void recalcular();

    TSSLLib m_sslLib = libNone;
    TSSLCryptLib m_cryptLib = cryNone;
    TSSLHttpLib m_httpLib = httpNone;
    TSSLXmlSignLib m_xmlSignLib = xsNone;
    QString m_formatoAlerta = QStringLiteral("TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.");
    bool m_recalcular = true;   // off while SSLLib itself sets the three
};

class TWebServicesConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    QString UF() const { return m_uf; }
    // Only the 27 abbreviations, exact case; anything else is ignored.
    void setUF(const QString &uf);
    int UFCodigo() const { return m_ufCodigo; }
    int Tentativas() const { return m_tentativas; }
    void setTentativas(int n) { m_tentativas = n <= 0 ? 5 : n; }
    quint32 IntervaloTentativas() const { return m_intervalo; }
    void setIntervaloTentativas(quint32 ms) { m_intervalo = ms <= 1000 ? 1000 : ms; }
    TSSLType SSLType() const { return m_sslType; }
    void setSSLType(TSSLType t);    // also into the owner's facade
    int TimeOut() const { return m_timeOut; }
    void setTimeOut(int ms);        // also into the owner's facade
    // Params from the file named by Arquivos.IniServicos when it exists, else the embedded table
    // named ResourceName; raises when neither is there.
    virtual void LerParams();

    bool Visualizar = false;
    TfisTipoAmbiente Ambiente = taHomologacao;
    QString ProxyHost, ProxyPort, ProxyUser, ProxyPass;
    quint32 AguardarConsultaRet = 0;   // milliseconds
    bool AjustaAguardaConsultaRet = false;
    bool Salvar = false;               // also the whole SOAP envelopes
    QStringList Params;                // the service-address table (INI text)
    bool TimeOutPorThread = false;
    TTimeZoneConf TimeZoneConf;
    QString ResourceName = QStringLiteral("FxServicos");
    QString QuebradeLinha = QStringLiteral("|");

private:
    QString m_uf = QStringLiteral("SP");
    int m_ufCodigo = 35;
    int m_tentativas = 5;
    quint32 m_intervalo = 1000;
    TSSLType m_sslType = LT_all;
    int m_timeOut = 5000;
};

class TCertificadosConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    // Each setter also writes the value into the owner's facade.
    QString ArquivoPFX() const { return m_arquivoPFX; }
    void setArquivoPFX(const QString &arquivo);
    QString NumeroSerie() const { return m_numeroSerie; }
    void setNumeroSerie(const QString &serie);   // stored without blanks, upper case
    // Held scrambled with a time-of-day key; reading gives the plain value.
    QByteArray Senha() const { return m_senha.Valor(); }
    void setSenha(const QByteArray &senha);
    QByteArray SenhaGuardada() const { return m_senha.Guardada(); }
    QString ModuloPKCS11() const { return m_moduloPKCS11; }
    void setModuloPKCS11(const QString &modulo);
    QString ArquivoCAs() const { return m_arquivoCAs; }
    void setArquivoCAs(const QString &arquivo);

    QString URLPFX;
    QByteArray DadosPFX;
    bool VerificarValidade = true;

private:
    QString m_arquivoPFX, m_numeroSerie, m_arquivoCAs;
    QString m_moduloPKCS11;   // empty: the facade's default module
    TSenhaEmbaralhada m_senha;
};

enum TTagOrdenacaoPath { opNenhum, opCNPJ, opModelo, opData, opLiteral, opIE };

struct TDownloadConf {
    QString PathDownload;          // empty: PathSalvar
    bool SepararPorNome = false;   // a folder per party name
};

class TArquivosConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;

    // With an owner, empty reads as the program's folder + "Docs/" ("Schemas/"); a trailing "/" is kept.
    QString PathSalvar();
    void setPathSalvar(const QString &p) { m_pathSalvar = p; }
    QString PathSchemas();
    void setPathSchemas(const QString &p) { m_pathSchemas = p; }
    // With an owner, empty reads as the program's folder + ResourceName + ".ini".
    QString IniServicos();
    void setIniServicos(const QString &p) { m_iniServicos = p; }

    bool SepararPorMes() const { return m_porMes; }
    void setSepararPorMes(bool v);   // false also clears SepararPorDia

    // The folder of a document, created when missing, without a trailing "/".
    virtual QString GetPath(const QString &aPath, const QString &aLiteral, const QString &cnpj = QString(),
                            const QString &ie = QString(), const QDateTime &data = QDateTime(),
                            const QString &modeloDescr = QString());
    QString GetPathDownload(const QString &xNome = QString(), const QString &cnpj = QString(),
                            const QString &ie = QString(), const QDateTime &data = QDateTime());
    QString GetPathDownloadEvento(TfisTpEvento tipoEvento, const QString &xNome = QString(),
                                  const QString &cnpj = QString(), const QString &ie = QString(),
                                  const QDateTime &data = QDateTime());

    bool Salvar = true;
    bool AdicionarLiteral = false;
    bool SepararPorCNPJ = false;
    bool SepararPorIE = false;
    bool SepararPorModelo = false;
    bool SepararPorAno = false;
    bool SepararPorDia = false;
    QList<TTagOrdenacaoPath> OrdenacaoPath;   // filled from the flags on the first GetPath, then kept
    TDownloadConf DownloadDFe;

private:
    QString baseDownload(const QString &xNome);
    QString m_pathSalvar, m_pathSchemas, m_iniServicos;
    bool m_porMes = false;
};

class TRespTecConf : public TGrupoConf {
public:
    using TGrupoConf::TGrupoConf;
    int IdCSRT = 0;
    QString CSRT;
};

// The settings of a fiscal-document component in five groups. Library, certificate, TLS and
// time-out choices go into the owner's facade the moment they are set. The groups are made by the
// five factories, in this order, on first access, so a derived configuration's factories count.
class TConfiguracoes : public QObject {
public:
    // Raises EFxDFeException when `owner` is given and is not a fiscal-document component.
    explicit TConfiguracoes(QObject *owner = nullptr);
    ~TConfiguracoes() override;

    TGeralConf &Geral() { return *grupos().geral; }
    TWebServicesConf &WebServices() { return *grupos().webServices; }
    TCertificadosConf &Certificados() { return *grupos().certificados; }
    TArquivosConf &Arquivos() { return *grupos().arquivos; }
    TRespTecConf &RespTec() { return *grupos().respTec; }

    IFxDFe *Owner() const { return m_owner; }

protected:
    virtual std::unique_ptr<TGeralConf> CreateGeralConf();
    virtual std::unique_ptr<TWebServicesConf> CreateWebServicesConf();
    virtual std::unique_ptr<TCertificadosConf> CreateCertificadosConf();
    virtual std::unique_ptr<TArquivosConf> CreateArquivosConf();
    virtual std::unique_ptr<TRespTecConf> CreateRespTecConf();

private:
    struct TGrupos {
        std::unique_ptr<TGeralConf> geral;
        std::unique_ptr<TWebServicesConf> webServices;
        std::unique_ptr<TCertificadosConf> certificados;
        std::unique_ptr<TArquivosConf> arquivos;
        std::unique_ptr<TRespTecConf> respTec;
    };
    TGrupos &grupos();

    IFxDFe *m_owner = nullptr;
    TGrupos m_grupos;
};
