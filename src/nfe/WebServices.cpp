/*
 * Builds the service objects around one component and chains the sending of a batch with the
 * polling of its receipt.
 */
#include "nfe/WebServices.h"
#include "nfe/FxNFe.h"

TWebServices::TWebServices(TFxNFe &owner)
    : FxNFe(owner), StatusServico(owner), Enviar(owner, owner.NotasFiscais()), Retorno(owner, owner.NotasFiscais()),
      Consulta(owner, owner.NotasFiscais()), Inutilizacao(owner),
      EnvEvento(owner, owner.EventoNFe()), DistribuicaoDFe(owner)
{
}

TWebServices::~TWebServices() = default;

bool TWebServices::Envia(const QString &lote, bool sincrono, bool zipado)
{
    // Both are cleared so that nothing from an earlier batch, such as its receipt, is carried
    // over.
    Enviar.Clear();
    Retorno.Clear();
    Enviar.Lote = lote.trimmed();
    Enviar.Sincrono = sincrono;
    Enviar.Zipado = zipado;
    if (!Enviar.Executar()) {
        Enviar.LancarExcecao(Enviar.Msg);
        return false;
    }
    // A synchronous call goes on to polling only with both a receipt and status 103.
    if (sincrono && (Enviar.Recibo.isEmpty() || Enviar.cStat != 103))
        return true;
    Retorno.Recibo = Enviar.Recibo.trimmed();
    if (!Retorno.Executar()) {
        Retorno.LancarExcecao(Retorno.Msg);
        return false;
    }
    return true;
}
