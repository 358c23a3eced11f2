// The NFC-e DANFE of a 30-item note saved as PDF on the 73 mm roll (layout of the report and the
// PDF), beside QPdfWriter drawing the same texts straight at the places the layout gave them.
// Medians of rounds measured one after the other, with the spread of their ratios.
#include "NFCeDeTeste.h"
#include "Plano.h"
#include "Tempo.h"
#include "fiscal_print/FxNFeDANFCeFortes.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace nfceteste;
using benchfp::mediana;
using benchfp::ms;

namespace {

// The component with the hook to its laid-out report, for the plan of the reference.
class TDANFCe : public fimp::TFxNFeDANFCeFortes {
public:
    std::vector<fimp::rel::TPagina> paginas(fis::TNFe &n)
    {
        DefinirNota(&n);
        fimp::rel::TRelatorio r;
        MontarRelatorio(r, false, false);
        return r.paginar();
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    fis::TNFe n;
    preencher(n);
    crescer(n, 30);
    // As the emitter sets it up for a roll printer.
    TDANFCe danfe;
    danfe.setImprimeTributos(trbSeparadamente);
    danfe.LarguraBobina = 275;
    danfe.MostraPreview = false;
    danfe.MostraStatus = false;
    danfe.Sistema = QStringLiteral("Mavo PDV www.mavopdv.com.br");
    danfe.setPathPDF(dir.path() + QLatin1Char('/'));
    const QString arquivo = dir.filePath(QStringLiteral("direto.pdf"));
    const benchfp::TPlano pl = benchfp::plano(danfe.paginas(n));
    danfe.ImprimirDANFEPDF(&n);   // fonts and caches warmed before the first round
    benchfp::direto(arquivo, pl);
    std::vector<double> d, a, razao;
    for (int i = 0; i < 21; ++i) {
        const double td = ms([&] { benchfp::direto(arquivo, pl); });
        const double ta = ms([&] { danfe.ImprimirDANFEPDF(&n); });
        d.push_back(td);
        a.push_back(ta);
        razao.push_back(ta / td);
    }
    const auto [menor, maior] = std::minmax_element(razao.begin(), razao.end());
    std::printf("QPdfWriter direct, 30-item NFC-e (%zu texts, %zu page(s)): %.2f ms\n", pl.textos(), pl.paginas.size(), mediana(d));
    std::printf("NFC-e DANFE to PDF, 30 items: %.2f ms\n", mediana(a));
    std::printf("ratio DANFE / direct: %.2f (rounds %.2f..%.2f; goal <= 3.00)\n", mediana(razao), *menor, *maior);
    return 0;
}
