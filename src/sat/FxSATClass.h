#pragma once
// The models that carry out the fifteen device functions for the SAT component: the base model
// (no device), the device maker's library loaded at run time, and (FxSATMFe.h) the MF-e through
// the Integrador. A model reads the session number, the activation code and the library name
// from its component at every call; results are the device's reply bytes. Failures raise
// EFxSATErro.
#include <QByteArray>
#include <QString>

class TFxSAT;

class TFxSATClass {
public:
    // Raises "Essa Classe deve ser instanciada por TFxSAT" without a component.
    explicit TFxSATClass(TFxSAT *dono);
    virtual ~TFxSATClass();
    TFxSATClass(const TFxSATClass &) = delete;
    TFxSATClass &operator=(const TFxSATClass &) = delete;

    virtual QString ModeloStr() const { return m_modeloStr; }
    virtual void LoadDLLFunctions() {}
    virtual void UnLoadDLLFunctions() {}
    virtual void Inicializar() { LoadDLLFunctions(); }
    virtual void DesInicializar() { UnLoadDLLFunctions(); }

    virtual QByteArray AssociarAssinatura(const QByteArray &CNPJvalue, const QByteArray &assinaturaCNPJs);
    virtual QByteArray AtivarSAT(int subComando, const QByteArray &CNPJ, int cUF);
    virtual QByteArray AtualizarSoftwareSAT();
    virtual QByteArray BloquearSAT();
    virtual QByteArray CancelarUltimaVenda(const QByteArray &chave, const QByteArray &dadosCancelamento);
    virtual QByteArray ComunicarCertificadoICPBRASIL(const QByteArray &certificado);
    virtual QByteArray ConfigurarInterfaceDeRede(const QByteArray &dadosConfiguracao);
    virtual QByteArray ConsultarNumeroSessao(int cNumeroDeSessao);
    virtual QByteArray ConsultarSAT();
    virtual QByteArray ConsultarStatusOperacional();
    virtual QByteArray DesbloquearSAT();
    virtual QByteArray EnviarDadosVenda(const QByteArray &dadosVenda);
    virtual QByteArray ExtrairLogs();
    virtual QByteArray TesteFimAFim(const QByteArray &dadosVenda);
    virtual QByteArray TrocarCodigoDeAtivacao(const QByteArray &codigoDeAtivacaoOuEmergencia, int opcao,
                                              const QByteArray &novoCodigo);

protected:
    TFxSAT &fpSAT;
    QString m_modeloStr;
};

// The device maker's library (dlopen). On x86-64 both calling conventions are the same C call,
// so the two models differ in their names only. Each library call runs on a worker thread while
// the calling thread waits as a device wait (windows paint, no user input, no window closes);
// nothing abandons a call the library has not returned from: the library has its own time-out.
class TFxSATDinamico : public TFxSATClass {
public:
    TFxSATDinamico(TFxSAT *dono, const QString &nome);
    ~TFxSATDinamico() override;

    void LoadDLLFunctions() override;
    void UnLoadDLLFunctions() override;
    // Binds one function; a bound one is left alone.
    void FunctionDetect(const char *nome, void **ponteiro);
    bool Carregada() const { return m_lib != nullptr; }

    QByteArray AssociarAssinatura(const QByteArray &CNPJvalue, const QByteArray &assinaturaCNPJs) override;
    QByteArray AtivarSAT(int subComando, const QByteArray &CNPJ, int cUF) override;
    QByteArray AtualizarSoftwareSAT() override;
    QByteArray BloquearSAT() override;
    QByteArray CancelarUltimaVenda(const QByteArray &chave, const QByteArray &dadosCancelamento) override;
    QByteArray ComunicarCertificadoICPBRASIL(const QByteArray &certificado) override;
    QByteArray ConfigurarInterfaceDeRede(const QByteArray &dadosConfiguracao) override;
    QByteArray ConsultarNumeroSessao(int cNumeroDeSessao) override;
    QByteArray ConsultarSAT() override;
    QByteArray ConsultarStatusOperacional() override;
    QByteArray DesbloquearSAT() override;
    QByteArray EnviarDadosVenda(const QByteArray &dadosVenda) override;
    QByteArray ExtrairLogs() override;
    QByteArray TesteFimAFim(const QByteArray &dadosVenda) override;
    QByteArray TrocarCodigoDeAtivacao(const QByteArray &codigoDeAtivacaoOuEmergencia, int opcao,
                                      const QByteArray &novoCodigo) override;

private:
    using FnSessao = const char *(*)(int);
    using FnCodigo = const char *(*)(int, const char *);
    using FnCodigo1 = const char *(*)(int, const char *, const char *);
    using FnCodigo2 = const char *(*)(int, const char *, const char *, const char *);

    QByteArray codigo() const;
    int sessao() const;

    void *m_lib = nullptr;
    FnCodigo2 fAssociarAssinatura = nullptr;
    const char *(*fAtivarSAT)(int, int, const char *, const char *, int) = nullptr;
    FnCodigo fAtualizarSoftwareSAT = nullptr;
    FnCodigo fBloquearSAT = nullptr;
    FnCodigo2 fCancelarUltimaVenda = nullptr;
    FnCodigo1 fComunicarCertificadoICPBRASIL = nullptr;
    FnCodigo1 fConfigurarInterfaceDeRede = nullptr;
    const char *(*fConsultarNumeroSessao)(int, const char *, int) = nullptr;
    FnSessao fConsultarSAT = nullptr;
    FnCodigo fConsultarStatusOperacional = nullptr;
    FnCodigo fDesbloquearSAT = nullptr;
    FnCodigo1 fEnviarDadosVenda = nullptr;
    FnCodigo fExtrairLogs = nullptr;
    FnCodigo1 fTesteFimAFim = nullptr;
    const char *(*fTrocarCodigoDeAtivacao)(int, const char *, int, const char *, const char *) = nullptr;
};

class TFxSATDinamico_cdecl : public TFxSATDinamico {
public:
    explicit TFxSATDinamico_cdecl(TFxSAT *dono) : TFxSATDinamico(dono, QStringLiteral("Emulador_SAT_Dinamico_cdecl")) {}
};

class TFxSATDinamico_stdcall : public TFxSATDinamico {
public:
    explicit TFxSATDinamico_stdcall(TFxSAT *dono) : TFxSATDinamico(dono, QStringLiteral("Emulador_SAT_Dinamico")) {}
};
