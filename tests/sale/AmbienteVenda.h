#pragma once
// What a finishing test sets up for the whole test and takes down after: a clock stopped at
// 15/12/2026 16:00, register 1 with operator 3, and the company of the fiscal movement.
#include "core/Clock.h"
#include "sale/MovimentacaoBlo.h"
#include "sale/Venda.h"

#include <memory>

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

// Product 1, "CAFE", from stock location 1.
inline std::unique_ptr<TItemVendaDto> ItemCafe(Currency qtde, Currency valUn)
{
    auto i = std::make_unique<TItemVendaDto>();
    i->IdProduto = 1;
    i->Nome = QStringLiteral("CAFE");
    i->Tipo = QStringLiteral("P");
    i->IdEstoque = 1;
    i->Qtde = qtde;
    i->ValUn = valUn;
    return i;
}

inline std::shared_ptr<TFormaPgtoDto> LinhaPgto(const char *cod, TTipoNFCe tipo, Currency valor,
                                                TTipoFormaPgto papel = TTipoFormaPgto::Entrada, int parcelas = 0)
{
    auto l = std::make_shared<TFormaPgtoDto>();
    l->CodTipoPg = QString::fromLatin1(cod);
    l->SetTipoNFCe(tipo);
    l->Valor = valor;
    l->Tipo = papel;
    l->QtdeParcelas = parcelas;
    return l;
}

// Two coffees of 10,00 paid 20,00 in cash (payment type "01").
inline void VendaDeDoisCafes(TVenda &venda)
{
    venda.AddItem(ItemCafe(Currency(2), Currency(10)));
    auto lista = std::make_shared<TListaFormaPgto>();
    lista->Add(LinhaPgto("01", TTipoNFCe::Dinheiro, Currency(20)));
    venda.SetPagamento(lista);
}
