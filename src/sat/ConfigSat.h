#pragma once
#include "core/BaseConfig.h"
#include "sat/SatEnumerators.h"

#include <QString>

// SAT/MFE settings. Machine-local values live in the configuration file, section "sat";
// values shared by the shop's stations live in the settings table, group "sat". Nothing is
// cached: each read goes to its store, each write goes there at once (a table write commits
// the data module's connection). The activation code, the two network passwords and the
// validator's access key are kept protected (see SecretStore.h) and never logged.

class TLan : public TBaseConfig {
public:
    TSatTipoLan Tipo();
    QString DNS1();
    QString DNS2();
    QString GW();
    QString IP();
    QString Mask();
    void SetTipo(TSatTipoLan v);
    void SetDNS1(const QString &v);
    void SetDNS2(const QString &v);
    void SetGW(const QString &v);
    void SetIP(const QString &v);
    void SetMask(const QString &v);
};

class TProxy : public TBaseConfig {
public:
    int Proxy();
    QString Ip();
    int Porta();
    QString Senha();
    QString Usuario();
    void SetProxy(int v);
    void SetIp(const QString &v);
    void SetPorta(int v);
    void SetSenha(const QString &v);
    void SetUsuario(const QString &v);
};

class TRede : public TBaseConfig {
public:
    TSatTipoInterface tipoInter();
    QString SSID();
    TCriptWiFi Criptografia();
    QString codigo();
    TLan &Lan() { return m_lan; }
    QString usuario();
    QString senha();
    TProxy &Proxy() { return m_proxy; }
    void SettipoInter(TSatTipoInterface v);
    void SetSSID(const QString &v);
    void SetCriptografia(TCriptWiFi v);
    void Setcodigo(const QString &v);
    void Setusuario(const QString &v);
    void Setsenha(const QString &v);

private:
    TLan m_lan;
    TProxy m_proxy;
};

class TImpressao : public TBaseConfig {
public:
    bool ImprimeEmUmaLinha();
    void SetImprimeEmUmaLinha(bool v);
};

class TSatConfig : public TBaseConfig {
public:
    // File-kept (section "sat").
    int EquipamentoSAT();   // 0 none, 1 SAT device through its library, 2 MFE Integrador
    TSatModelo Modelo();
    QString ArqLog();
    QString NomeDLL();
    QString CodigoAtivacao();
    int NumeroCaixa();
    QString IntegradorInput();
    QString IntegradorOutput();
    void SetEquipamentoSAT(int v);
    void SetModelo(TSatModelo v);
    void SetArqLog(const QString &v);
    void SetNomeDLL(const QString &v);
    void SetCodigoAtivacao(const QString &v);
    void SetNumeroCaixa(int v);
    void SetIntegradorInput(const QString &v);
    void SetIntegradorOutput(const QString &v);
    TImpressao &Impressao() { return m_impressao; }
    TRede &Rede() { return m_rede; }

    // Table-kept (group "sat").
    TRegimeTributario RegTrib();
    TRegimeTributarioISSQN RegTribIssqn();
    bool IndRateioIssqn();
    TTipoAmbiente TpAmb();
    int PaginaDeCodigo();
    QString versaoDadosEnt();
    QString Assinatura();
    QString DiretorioXML();
    QString ChaveAcessoValidador();
    QString CnpjSH();
    void SetRegTrib(TRegimeTributario v);
    void SetRegTribIssqn(TRegimeTributarioISSQN v);
    void SetIndRateioIssqn(bool v);
    void SetTpAmb(TTipoAmbiente v);
    void SetPaginaDeCodigo(int v);
    void SetversaoDadosEnt(const QString &v);
    void SetAssinatura(const QString &v);
    void SetDiretorioXML(const QString &v);
    void SetChaveAcessoValidador(const QString &v);
    void SetCnpjSH(const QString &v);

private:
    TImpressao m_impressao;
    TRede m_rede;
};

class TConfigSATBlo {
public:
    // Errors while making the holder raise "TConfigSATBlo.GetInstance: " + the cause.
    static TConfigSATBlo &GetInstance();
    // Destroys the holder; an error while destroying it is ignored.
    static void DeleteInstance();
    // There is no public construction; this always raises the refusal.
    [[noreturn]] static void Create();
    // Any other way of releasing the holder is refused with this error.
    [[noreturn]] static void Free();

    TSatConfig &Sat() { return m_sat; }

    TConfigSATBlo(const TConfigSATBlo &) = delete;
    TConfigSATBlo &operator=(const TConfigSATBlo &) = delete;

private:
    TConfigSATBlo() = default;
    ~TConfigSATBlo() = default;   // only DeleteInstance destroys the holder
    TSatConfig m_sat;
};
