#pragma once
// The commission mode of a sale (also the value of the setting InfoGeral / TipoComissao).
enum class TTipoComissao { Normal, Mesa, Item, Compartilhada, ParcelaUnica };
