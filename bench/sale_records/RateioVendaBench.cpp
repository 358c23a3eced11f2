// Apportioning a sale-level discount over 500 and over 1,000 items with the sale controller,
// beside a plain sum loop over the same items, in the same run. The 1,000-item time should be
// at most 2.2 times the 500-item time (linear).
#include "core/Connection.h"
#include "sale/Venda.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {
double segundos(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Medida {
    double rateio = 1e9;
    double soma = 1e9;
};

Medida medir(int n)
{
    TConexao semBanco;
    TVenda venda(&semBanco, TModoVenda::VendaBalcao);
    for (int i = 0; i < n; ++i) {
        auto it = std::make_unique<TItemVendaDto>();
        it->ValUn = Currency::fromRaw(10000 + 37 * i);
        it->Qtde = Currency(1 + i % 4);
        if (i % 10 == 9) it->Cancelado = QStringLiteral("S");
        venda.AddItem(std::move(it));
    }
    Medida m;
    volatile qint64 sink = 0;
    for (int r = 0; r < 20; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        venda.SetValDesconto(Currency::fromRaw(1234567 + r), false);
        m.rateio = std::min(m.rateio, segundos(t0));
        t0 = std::chrono::steady_clock::now();
        Currency s;
        for (const auto &i : venda.GetDados()->Itens)
            if (i->Ativo()) s += i->ValUn * i->Qtde;
        sink = sink + s.raw();
        m.soma = std::min(m.soma, segundos(t0));
    }
    return m;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Medida a = medir(500), b = medir(1000);
    std::printf("apportioning: 500 items %.3f ms, 1000 items %.3f ms, ratio %.2f (goal <= 2.20)\n", a.rateio * 1e3,
                b.rateio * 1e3, b.rateio / a.rateio);
    std::printf("plain sum loop: 500 items %.3f ms, 1000 items %.3f ms\n", a.soma * 1e3, b.soma * 1e3);
    return 0;
}
