#pragma once
// What a finishing test sets up for the whole test and takes down after: a clock stopped at
// 15/12/2026 16:00, register 1 with operator 3, and the company of the fiscal movement.
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"

struct TAmbienteVenda {
    TManualClock clock{QDateTime(QDate(2026, 12, 15), QTime(16, 0))};
    TAmbienteVenda()
    {
        Clock::install(&clock);
        TVenda::SetEstacao({1, QStringLiteral("3"), QStringLiteral("OPERADOR3"), false});
        TMovimentacaoBlo::SetEmpresa({QStringLiteral("3550308"), QStringLiteral("12.345.678/0001-95"), 2, 3});
    }
    ~TAmbienteVenda()
    {
        TMovimentacaoBlo::SetEmpresa({});
        TVenda::SetEstacao({});
        Clock::install(nullptr);
    }
    TAmbienteVenda(const TAmbienteVenda &) = delete;
    TAmbienteVenda &operator=(const TAmbienteVenda &) = delete;
};
