#pragma once
#include "core/ConfigKeys.h"
#include "core/StatusDelivery.h"

#include <QString>

class TConexao;

namespace delivery {

// Where and how the clients reach the platforms (settings group "DeliveryWeb").
namespace ChavesDelivery {
inline constexpr TChaveConfig URLSupermenu{"DeliveryWeb", "URLSupermenu", "https://api.supermenu.com.br/pdv"};
inline constexpr TChaveConfig URLIfood{"DeliveryWeb", "URLIfood", "https://merchant-api.ifood.com.br"};
// A PEM file of certificate authorities trusted besides the system's (empty: the system's only).
inline constexpr TChaveConfig ArquivoCA{"DeliveryWeb", "CADeliveryWeb", ""};
inline constexpr TChaveConfig TempoLimite{"DeliveryWeb", "TempoLimiteDeliveryWeb", "30"};   // seconds
}

struct TConexaoPlataforma {
    QString BaseURL;        // without a trailing "/"
    QString ArquivoCA;
    int TempoLimiteMs = 30000;
};

// The settings of one platform; a database error raises EMavoError (GetConfig's text).
TConexaoPlataforma LerConexaoPlataforma(TTipoDeliveryWeb tipo, TConexao &conexao);

}  // namespace delivery
