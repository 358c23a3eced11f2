#pragma once
#include "core/Currency.h"

#include <QList>
#include <QString>

// One sales plan (table `plano_vendas`): down payment, instalments and their intervals,
// interest, largest discount and surcharge, commission.
class TPlanoVendasDto {
public:
    TPlanoVendasDto() { Clear(); }
    void Clear();

    // Instalments in `Intervalo` (days separated by backslashes).
    int GetQtdeParcelas() const;
    // Days of each instalment; a part that is not a whole number counts as 30.
    QList<int> GetIntervalo() const;

    int IdPlanoVenda = 0;
    QString Nome;
    QString Ativo;
    Currency EntradaMin;
    Currency DescontoMax;
    Currency AcrescimoMax;
    Currency Juros;
    Currency Comissao;
    QString Intervalo;
    QString CodTipoPgEnt;
    QString CodTipoPgPar;
    QString BaixarEntrada;
};
