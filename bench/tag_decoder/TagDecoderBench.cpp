// Receipt tag decoding of 4,000 and 8,000 lines beside a plain byte-by-byte copy of the same
// 4,000-line text, medians of the ratios of many rounds in the same process.
#include "printers/FxPosPrinter.h"

#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Lines as the receipts and the fiscal extracts write them: plain text, style tags around
// alignment blocks, rules, small print.
QByteArray recibo(int linhas)
{
    static const char *const modelos[] = {
        "<n><ce>EXTRATO No. 000123 DO CUPOM FISCAL ELETRONICO</ce></n>",
        "001 7891234567890 ARROZ TIPO 1 5KG   1 UN X 25,90   25,90",
        "<c>Desconto sobre item                            -1,00</c>",
        "</linha_simples>",
        "<n>TOTAL R$</n><ad>125,40</ad>",
        "Dinheiro                                         130,00",
        "<ae>Troco R$ 4,60</ae>",
        "<c>Tributos aprox. Lei Fed. 12.741/2012 R$ 12,34 (9,84%)</c>",
    };
    QByteArray t;
    for (int i = 0; i < linhas; ++i) {
        t += modelos[i % int(std::size(modelos))];
        t += '\n';
    }
    return t;
}

double ms(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main()
{
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    const QByteArray r4 = recibo(4000), r8 = recibo(8000);
    qsizetype sink = 0;
    const auto decodificar = [&](const QByteArray &t) { sink += p.TagProcessor().Decodificar(t).size(); };
    const auto copiar = [&] {
        // The least a decoder must do: look at every byte and write it out.
        QByteArray out;
        for (char c : r4) out.append(c);
        sink += out.size();
    };
    // The three are measured one after the other in every round, and each ratio is taken within
    // its round, so a busy machine slows both sides of a ratio alike; the medians are printed.
    std::vector<double> copias, d4s, d8s, dobro, sobreCopia;
    for (int i = 0; i < 61; ++i) {
        const double c = ms(copiar), a = ms([&] { decodificar(r4); }), b = ms([&] { decodificar(r8); });
        copias.push_back(c);
        d4s.push_back(a);
        d8s.push_back(b);
        dobro.push_back(b / a);
        sobreCopia.push_back(a / c);
    }
    std::printf("plain copy, 4000 lines (%lld bytes): %.3f ms\n", static_cast<long long>(r4.size()), mediana(copias));
    std::printf("decoding 4000 lines: %.3f ms\ndecoding 8000 lines: %.3f ms\n", mediana(d4s), mediana(d8s));
    std::printf("ratio 8000 / 4000 lines: %.2f (goal <= 2.20)\n", mediana(dobro));
    std::printf("ratio 4000 lines / plain copy: %.2f (goal <= 5.00)%s\n", mediana(sobreCopia), sink == 42 ? " " : "");
    return 0;
}
