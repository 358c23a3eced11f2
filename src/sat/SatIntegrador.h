#pragma once
// The SAT back-end for the MF-e reached through the fiscal Integrador: the SAT component runs
// its MF-e model, and every answer is read from the Integrador's reply fields. Device operations
// never raise: a failed check, the component's error or an unreadable reply ends in the kept
// reply's message (GetResposta), and the operation answers false or its reply line.
#include "sat/SatBase.h"

// Readers of the Integrador's "|"-separated reply fields; absent fields read as empty or 0.
class TSatIntegradorStatus {
public:
    TSatIntegradorStatus() = delete;
    static TResposta RetornoPadrao(const QStringList &Retorno);
    static TResposta RetornoVendaCancelamento(const QStringList &Retorno);
    static TResposta RetornoExtrairLog(const QStringList &Retorno);
    // Fewer than 28 fields: the empty status.
    static TSatStatus RetornoStatusOperacional(const QStringList &Retorno);
};

class TSatIntegrador : public TSat {
public:
    // The run's instance (shared with the SAT device back-end); errors "TSatFx.GetInstance: " + the cause.
    static std::shared_ptr<ISat> GetInstance();

    bool Ativo() override;
    QString AtualizarSoftwareSAT() override;
    bool Cancelar(const QString &NomeArquivo) override;
    QString ConsultarNumeroSessao(int Numero) override;
    QString ConsultarSat() override;
    bool EnviarVenda(TSATDto *Venda) override;
    TSatStatus GetStatusOperacional() override;
    bool TesteFimAFim() override;
    bool TrocarCodigoAtivacao(TSatTipoCodigo Tipo, const QString &CodigoAtual, const QString &NovoCodigo) override;
    TResposta GetResposta() override;
    void AssociarAssinatura(const QString &CNPJEmitente, const QString &CNPJSoftwareHouse, const QString &Assinatura) override;
    void Ativar(const QString &CNPJEmitente, int UFEmitente) override;
    void BloquearSat() override;
    void DesbloquearSat() override;
    void ComunicarSertificado(const QString &NomeArquivo) override;
    void ExtrairLogs(const QString &NomeArquivo) override;
    void SetConfigSat(const TConfigSat *Configuracoes) override;

protected:
    TSatIntegrador() = default;
    void CreatePrivate() override;
    // The session's sale or cancellation read from the Integrador's reply into the CF-e models.
    void ConsultarSessao(int sessao) override;

private:
    // Clears the kept reply, runs the call trapped; an error's message goes into the reply.
    bool trap(const std::function<void()> &chamada);
    // A device call whose reply has the common layout, trapped.
    bool padrao(const std::function<void()> &chamada);
    QString linha() const;
    const QStringList &campos() const;
    // Runs a sale, cancellation or session query and reads its reply into the kept one (and the
    // CF-e models); a time-out or a reply that cannot be read raises ERespostaPerdida, an
    // incomplete one EFxSATRespostaIncompleta.
    void lendoVendaCancelamento(const std::function<void()> &chamada);

    TResposta Resposta;
};
