// Band reports: a receipt roll of 300 and 600 detail bands (two labels and a dotted rule each)
// laid out and saved as PDF, beside the same 300 bands' texts and rules drawn straight on a
// QPdfWriter; medians of the ratios of rounds measured one after the other.
#include "Tempo.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_print/report/Relatorio.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace fimp::rel;

using benchfp::mediana;
using benchfp::ms;

namespace {

constexpr double kLarguraMm = 80, kMargemMm = 2, kAltura = 16;

QFont fonte()
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(8);
    return f;
}

QString item(int i) { return QStringLiteral("%1 7891234567890 PRODUTO DE TESTE %1").arg(i, 3, 10, QLatin1Char('0')); }
QString valor(int i) { return QStringLiteral("%1,90").arg(i % 97); }

// The roll: one detail band per item with its description, value and a dotted rule.
struct TRolo {
    TRelatorio r;
    int atual = 0;
    explicit TRolo(int bandas)
    {
        r.LarguraPapelMm = kLarguraMm;
        r.AlturaPapelMm = 0;
        r.MargemEsquerdaMm = r.MargemDireitaMm = r.MargemSuperiorMm = r.MargemInferiorMm = kMargemMm;
        const double w = r.larguraUtil();
        TBanda &det = r.adicionarBanda(tbDetalhe);
        det.Altura = kAltura;
        TRotulo &desc = det.adicionar<TRotulo>(QRectF(0, 0, w * 0.75, 12));
        desc.Fonte = fonte();
        TRotulo &val = det.adicionar<TRotulo>(QRectF(w * 0.75, 0, w * 0.25, 12));
        val.Fonte = fonte();
        val.Alinhamento = Qt::AlignRight | Qt::AlignTop;
        det.adicionar<TLinha>(QRectF(0, 13, w, 2)).Pontilhada = true;
        det.AntesDeImprimir = [this, &desc, &val](TBanda &, bool &) {
            desc.Texto = item(atual);
            val.Texto = valor(atual);
        };
        r.NumeroRegistros = [bandas] { return bandas; };
        r.AoMudarRegistro = [this](int i) { atual = i; };
    }
};

// The least a report engine must do: the same texts and rules at the same places, no layout.
void direto(const QString &arquivo, int bandas)
{
    const double esquerda = mmParaPixels(kMargemMm), w = mmParaPixels(kLarguraMm - 2 * kMargemMm);
    const double alturaMm = 2 * kMargemMm + pixelsParaMm(bandas * kAltura);
    QPdfWriter pdf(arquivo);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setPageSize(QPageSize(QSizeF(kLarguraMm, alturaMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    QPainter p(&pdf);
    const double escala = pdf.logicalDpiX() / kPixelsPorPolegada;
    p.scale(escala, escala);
    p.setFont(fonteParaPintor(p, fonte()));
    const QPen pontilhado(Qt::black, 1, Qt::DotLine);
    for (int i = 0; i < bandas; ++i) {
        const double y = mmParaPixels(kMargemMm) + i * kAltura;
        p.setPen(Qt::black);
        p.drawText(QRectF(esquerda, y, w * 0.75, 12), Qt::AlignLeft | Qt::AlignTop, item(i));
        p.drawText(QRectF(esquerda + w * 0.75, y, w * 0.25, 12), Qt::AlignRight | Qt::AlignTop, valor(i));
        p.setPen(pontilhado);
        p.drawLine(QPointF(esquerda, y + 14), QPointF(esquerda + w, y + 14));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    const QString arquivo = dir.filePath(QStringLiteral("rolo.pdf"));
    auto relatorio = [&](int bandas) {
        TRolo rolo(bandas);
        TComposicao job;
        job.Relatorios = {&rolo.r};
        if (!SalvarPDF(job, arquivo))
            std::fprintf(stderr, "PDF não gravado\n");
    };
    relatorio(300);   // fonts and caches warmed before the first round
    direto(arquivo, 300);
    std::vector<double> d3, r3, r6, sobreDireto, dobro;
    for (int i = 0; i < 21; ++i) {
        const double d = ms([&] { direto(arquivo, 300); });
        const double a = ms([&] { relatorio(300); });
        const double b = ms([&] { relatorio(600); });
        d3.push_back(d);
        r3.push_back(a);
        r6.push_back(b);
        sobreDireto.push_back(a / d);
        dobro.push_back(b / a);
    }
    std::printf("QPdfWriter direct, 300 bands: %.2f ms\n", mediana(d3));
    std::printf("report to PDF, 300 bands: %.2f ms\nreport to PDF, 600 bands: %.2f ms\n", mediana(r3), mediana(r6));
    std::printf("ratio report / direct, 300 bands: %.2f (goal <= 3.00)\n", mediana(sobreDireto));
    std::printf("ratio 600 / 300 bands: %.2f (goal <= 2.20)\n", mediana(dobro));
    return 0;
}
