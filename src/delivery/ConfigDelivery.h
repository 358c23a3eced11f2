#pragma once
#include "core/ConfigKeys.h"
#include "sale/StatusDelivery.h"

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
// The platforms' credentials; Chave2Me, SenhaShIfood and SenhaIfood are kept protected. The
// software house's iFood client id and secret come from the installation.
inline constexpr TChaveConfig Chave2Me{"DeliveryWeb", "Chave2Me", ""};
inline constexpr TChaveConfig CredencialIfood{"DeliveryWeb", "CredencialIfood", "", "CredencialIfood"};
inline constexpr TChaveConfig SenhaShIfood{"DeliveryWeb", "SenhaShIfood", "", "SenhaShIfood"};
inline constexpr TChaveConfig UsuarioIfood{"DeliveryWeb", "UsuarioIfood", ""};
inline constexpr TChaveConfig SenhaIfood{"DeliveryWeb", "SenhaIfood", ""};
// The id of the one machine that polls (GetSerialMaquina); empty: none.
inline constexpr TChaveConfig MaquinaDeliveryWeb{"DeliveryWeb", "MaquinaDeliveryWeb", ""};
// The stock given to imported items.
inline constexpr TChaveConfig IdEstoquePadraoVenda{"InfoGeral", "idEstoquePadraoVenda", "0"};
}

struct TConexaoPlataforma {
    QString BaseURL;        // without a trailing "/"
    QString ArquivoCA;
    int TempoLimiteMs = 30000;
};

// The settings of one platform; a database error raises EMavoError (GetConfig's text).
TConexaoPlataforma LerConexaoPlataforma(TTipoDeliveryWeb tipo, TConexao &conexao);

}  // namespace delivery
