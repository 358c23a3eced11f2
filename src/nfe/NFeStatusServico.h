#pragma once
#include "nfe/NFeWebService.h"
#include <QDateTime>

// Whether the state's authorisation service is up: Executar is true when it answers 107. Msg is
// the reason, CR LF and the observation. With AjustaAguardaConsultaRet on, the answered mean time
// becomes the wait before the first receipt query.
class TNFeStatusServico : public TNFeWebService {
public:
    explicit TNFeStatusServico(TFxNFe &owner);

    QString versao;
    TfisTipoAmbiente tpAmb = taHomologacao;
    QString verAplic;
    int cStat = 0;
    QString xMotivo;
    int cUF = 0;
    QDateTime dhRecbto;
    int TMed = 0;   // seconds
    QDateTime dhRetorno;
    QString xObs;
    // Host domain of the shared virtual authority of Rio Grande do Sul, whose receipt time may come
    // an hour off outside daylight-saving time.
    QString DominioSVRS = QStringLiteral("svrs.rs.gov.br");

    void Clear() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarMsgErro(std::exception_ptr erro) override;

protected:
    QStringList ElementosResposta() const override;
};
