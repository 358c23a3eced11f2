#pragma once
#include "nfe/DistribuicaoDFe.h"
#include "nfe/NFeConsulta.h"
#include "nfe/NFeEnvEvento.h"
#include "nfe/NFeInutilizacao.h"
#include "nfe/NFeRecepcao.h"
#include "nfe/NFeStatusServico.h"

// The NF-e component's web services, one object of each, made in this order and owned here; the
// batch services work on the component's note list.
class TWebServices {
public:
    explicit TWebServices(TFxNFe &owner);
    ~TWebServices();
    TWebServices(const TWebServices &) = delete;
    TWebServices &operator=(const TWebServices &) = delete;

    TFxNFe &FxNFe;
    TNFeStatusServico StatusServico;
    TNFeRecepcao Enviar;
    TNFeRetRecepcao Retorno;
    TNFeConsulta Consulta;
    TNFeInutilizacao Inutilizacao;
    TNFeEnvEvento EnvEvento;
    TDistribuicaoDFe DistribuicaoDFe;

    // Sends the batch and, when it was taken by receipt, polls it. True, or raises with the
    // authority's reason (or the list of notes it did not confirm).
    bool Envia(const QString &lote, bool sincrono = false, bool zipado = false);
    bool Envia(int lote, bool sincrono = false, bool zipado = false)
    {
        return Envia(QString::number(lote), sincrono, zipado);
    }
};
