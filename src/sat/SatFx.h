#pragma once
// The SAT back-end for a SAT device reached through its maker's library.
#include "sat/SatBase.h"

class TSatFx : public TSat {
public:
    // The run's instance (made on first use); errors "TSatFx.GetInstance: " + the cause.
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
    TSatFx() = default;
    // A reply line that never raises: the call's error goes into the line.
    QString linha(const std::function<void()> &chamada);
};
