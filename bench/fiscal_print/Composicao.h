#pragma once
// What both receipt benchmarks compare: composing 100 and 200 items into the printer's buffer,
// beside concatenating the finished lines of the 100-item receipt into one text; medians of the
// ratios of rounds measured one after the other.
#include "Tempo.h"
#include "printers/FxPosPrinter.h"

#include <QString>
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

// `compor(200)` composes the 200-item receipt and answers its lines; likewise 100.
inline void compararComposicao(const char *documento, const std::function<QStringList(int)> &compor)
{
    const QStringList linhas = compor(100);
    qsizetype sink = 0;
    std::vector<double> r100, r200, ref, sobreRef, dobro;
    for (int i = 0; i < 41; ++i) {
        const double d = ms([&] {
            QString texto;
            for (const QString &l : linhas) {
                texto += l;
                texto += QLatin1String("\r\n");
            }
            sink += texto.size();
        });
        const double a = ms([&] { sink += compor(100).size(); });
        const double b = ms([&] { sink += compor(200).size(); });
        ref.push_back(d);
        r100.push_back(a);
        r200.push_back(b);
        sobreRef.push_back(a / d);
        dobro.push_back(b / a);
    }
    std::printf("finished lines concatenated, 100 items (%lld entries): %.3f ms\n", static_cast<long long>(linhas.size()), mediana(ref));
    std::printf("%s composed, 100 items: %.3f ms\n%s composed, 200 items: %.3f ms\n", documento, mediana(r100), documento, mediana(r200));
    std::printf("ratio composed / concatenated, 100 items: %.2f (goal <= 5.00)\n", mediana(sobreRef));
    std::printf("ratio 200 / 100 items: %.2f (goal <= 2.20)%s\n", mediana(dobro), sink == 42 ? " " : "");
}

} // namespace benchfp
