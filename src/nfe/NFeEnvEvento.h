#pragma once
#include "nfe/NFeWebService.h"
#include <memory>

class TEventoNFe;
class TRetEventoNFe;

// Sends the component's event batch: each event signed alone, the message and each detail checked
// against their schemas before anything is sent, to the state's event service or the national one
// (manifestations). Executar is true when the batch was processed (128); each event then holds its
// own result and, once registered (135, 136, 155), its proof document.
class TNFeEnvEvento : public TNFeWebService {
public:
    TNFeEnvEvento(TFxNFe &owner, TEventoNFe &evento);
    ~TNFeEnvEvento() override;

    int idLote = 0;
    int cStat = 0;
    QString xMotivo;
    TfisTipoAmbiente TpAmb = taHomologacao;
    TRetEventoNFe &EventoRetorno() { return *m_retorno; }

    void Clear() override;
    void DefinirURL() override;
    void DefinirDadosMsg() override;
    void DefinirParametrosIntegrador() override;
    bool TratarResposta() override;
    QString MontarMsgLog() override;
    QString MontarPrefixoArquivo() override { return QString::number(idLote); }

protected:
    QStringList ElementosResposta() const override;

private:
    TEventoNFe &m_evento;
    QString m_cnpj, m_ie;
    std::unique_ptr<TRetEventoNFe> m_retorno;
};
