/*
 * Collects one platform's base address, certificate file and time limit from the settings,
 * cleaning each value before use.
 */
#include "delivery/ConfigDelivery.h"

namespace delivery {

TConexaoPlataforma LerConexaoPlataforma(TTipoDeliveryWeb tipo, TConexao &conexao)
{
    TConexaoPlataforma c;
    // Every type other than td2Me gets the iFood address.
    const TChaveConfig &url = tipo == TTipoDeliveryWeb::td2Me ? ChavesDelivery::URLSupermenu : ChavesDelivery::URLIfood;
    c.BaseURL = url.Ler(conexao).toString().trimmed();
    while (c.BaseURL.endsWith(QLatin1Char('/'))) c.BaseURL.chop(1);
    c.ArquivoCA = ChavesDelivery::ArquivoCA.Ler(conexao).toString().trimmed();
    bool ok = false;
    const int segundos = ChavesDelivery::TempoLimite.Ler(conexao).toString().trimmed().toInt(&ok);
    // "45" gives 45000 ms; "abc", "0" or "-5" fall back to 30000.
    c.TempoLimiteMs = (ok && segundos > 0 ? segundos : 30) * 1000;
    return c;
}

}  // namespace delivery
