#pragma once
// What both receipt benchmarks measure: composing 100 and 200 items into the printer's buffer;
// medians of rounds measured one after the other.
#include "Tempo.h"
#include "printers/FxPosPrinter.h"

#include <QStringList>
#include <cstdio>
#include <functional>
#include <vector>

namespace benchfp {

// A receipt layout that composes without printing: the buffer is what the comparison is about.
template <class Layout>
class TSemImprimir : public Layout {
public:
    QStringList ultimo;

protected:
    void EnviarParaImpressora() override
    {
        ultimo = this->PosPrinter->Buffer();
        this->PosPrinter->BufferClear();
    }
};

// `compor(200)` composes the 200-item receipt and answers its lines; likewise 100. Each round
// times a batch of calls of each measure, long enough for the clock and short enough that a
// disturbance of the shared machine spoils few rounds; the first rounds warm the caches and the
// allocator up and are not counted. The 100-item receipt against its goal, and the ratio of the
// medians, and of the fastest rounds, which a loaded machine disturbs least.
inline void compararComposicao(const char *documento, const std::function<QStringList(int)> &compor)
{
    constexpr int kAquecimento = 5, kRodadas = 101, kLote = 10;
    qsizetype sink = 0;
    std::vector<double> r100, r200;
    for (int i = 0; i < kAquecimento + kRodadas; ++i) {
        const double a = ms([&] {
                             for (int k = 0; k < kLote; ++k)
                                 sink += compor(100).size();
                         })
                         / kLote;
        const double b = ms([&] {
                             for (int k = 0; k < kLote; ++k)
                                 sink += compor(200).size();
                         })
                         / kLote;
        if (i < kAquecimento)
            continue;
        r100.push_back(a);
        r200.push_back(b);
    }
    std::printf("%s composed, 100 items (%lld entries): %.4f ms (goal <= 2.00 ms)\n", documento, static_cast<long long>(compor(100).size()),
                mediana(r100));
    std::printf("%s composed, 200 items: %.4f ms\n", documento, mediana(r200));
    std::printf("ratio 200 / 100 items: %.2f (goal <= 2.20; of the fastest rounds %.2f)%s\n", mediana(r200) / mediana(r100),
                minimo(r200) / minimo(r100), sink == 42 ? " " : "");
}

} // namespace benchfp
