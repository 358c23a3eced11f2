#pragma once
// Reports the print tests share: receipt rolls of a few bands, and a way to run the outside checkers.
#include "fiscal_print/report/Relatorio.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace fimp::rel::teste {

inline QString executar(const QString &programa, const QStringList &args, QByteArray *saida = nullptr)
{
    QProcess p;
    p.start(programa, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << programa.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << programa.toStdString() << ": " << p.readAllStandardError().toStdString();
    const QByteArray out = p.readAllStandardOutput();
    if (saida)
        *saida = out;
    return QString::fromUtf8(out);
}

// A word of a page as pdftotext places it, in points from the page's top left corner.
struct TPalavra {
    QString texto;
    QRectF caixa;
};

inline std::vector<TPalavra> palavrasDaPagina(const QString &pdf, int pagina)
{
    const QString html = executar(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(pagina), QStringLiteral("-l"),
                                                                QString::number(pagina), pdf, QStringLiteral("-")});
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<TPalavra> r;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString t = m.captured(5).replace(QStringLiteral("&amp;"), QStringLiteral("&")).replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(
            QStringLiteral("&gt;"), QStringLiteral(">"));
        r.push_back({t, QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
    }
    return r;
}

// The first word of that text; none when missing.
inline const TPalavra *palavra(const std::vector<TPalavra> &ps, const QString &t)
{
    for (const TPalavra &p : ps)
        if (p.texto == t)
            return &p;
    return nullptr;
}

// The pages of a PDF drawn in grey at `dpi`, first page first.
inline std::vector<QImage> paginasDesenhadas(const QString &pdf, int dpi)
{
    QTemporaryDir dir;
    executar(QStringLiteral("pdftoppm"), {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), pdf, dir.filePath(QStringLiteral("p"))});
    // The page numbers in the names are padded to one width: the name order is the page order.
    std::vector<QImage> paginas;
    for (const QString &n : QDir(dir.path()).entryList({QStringLiteral("p-*.pgm")}, QDir::Files, QDir::Name))
        paginas.emplace_back(dir.filePath(n));
    return paginas;
}

inline bool tinta(const QImage &img, int x, int y) { return qGray(img.pixel(x, y)) < 240; }

// Where a page of the PDF has ink right of its printable right edge or below its printable
// bottom, in words; empty when every page keeps inside. A frame's border counts, though a text
// extractor sees none of it; one pixel of the render is allowed for the smoothing of an edge.
inline QString tintaForaDaAreaImpressa(const QString &pdf, double margemDireitaMm, double margemInferiorMm)
{
    constexpr int dpi = 100;
    constexpr double pxPorMm = dpi / 25.4;
    const std::vector<QImage> paginas = paginasDesenhadas(pdf, dpi);
    if (paginas.empty())
        return QStringLiteral("nenhuma página desenhada");
    for (size_t k = 0; k < paginas.size(); ++k) {
        const QImage &img = paginas[k];
        const int direita = int(std::ceil(img.width() - margemDireitaMm * pxPorMm)) + 1;
        const int baixo = int(std::ceil(img.height() - margemInferiorMm * pxPorMm)) + 1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = y >= baixo ? 0 : direita; x < img.width(); ++x)
                if (tinta(img, x, y))
                    return QStringLiteral("página %1: tinta a %2 mm da esquerda e %3 mm do topo, fora da área impressa")
                        .arg(k + 1)
                        .arg(x / pxPorMm, 0, 'f', 1)
                        .arg(y / pxPorMm, 0, 'f', 1);
    }
    return QString();
}

// The blank between a page's last ink and its bottom edge, in millimetres.
inline double brancoNoFimMm(const QImage &pagina, int dpi)
{
    for (int y = pagina.height() - 1; y >= 0; --y)
        for (int x = 0; x < pagina.width(); ++x)
            if (tinta(pagina, x, y))
                return (pagina.height() - 1 - y) * 25.4 / dpi;
    return pagina.height() * 25.4 / dpi;
}

// The codes an outside reader finds on page 1 at 300 dpi, their bytes as encoded (`png` names the
// picture it reads, without extension).
inline QByteArray codigosLidos(const QString &pdf, const QString &png)
{
    executar(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, png});
    QByteArray lido;
    executar(QStringLiteral(MAVOPDV_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sbinary"), png + QStringLiteral(".png")}, &lido);
    return lido;
}

inline QFont fonte(int pontos, bool negrito = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSize(pontos);
    f.setBold(negrito);
    return f;
}

inline TRotulo &rotulo(TBanda &b, const QRectF &area, const QString &texto)
{
    TRotulo &r = b.adicionar<TRotulo>(area);
    r.Texto = texto;
    r.Fonte = fonte(8);
    return r;
}

// A receipt roll: a header, one detail line per item, a total and the page label.
struct TCupom {
    TRelatorio r;
    QStringList itens;
    int atual = 0;
    explicit TCupom(const QString &nome, QStringList lista) : itens(std::move(lista))
    {
        r.Titulo = nome;
        r.LarguraPapelMm = 80;
        r.AlturaPapelMm = 0;
        r.MargemEsquerdaMm = r.MargemDireitaMm = 2;
        r.MargemSuperiorMm = r.MargemInferiorMm = 2;
        const double w = r.larguraUtil();
        TBanda &cab = r.adicionarBanda(tbCabecalho);
        cab.Altura = 18;
        rotulo(cab, QRectF(0, 0, w, 18), nome).Fonte = fonte(10, true);
        TBanda &det = r.adicionarBanda(tbDetalhe);
        det.Altura = 16;
        TRotulo &linha = rotulo(det, QRectF(0, 0, w, 16), QString());
        det.AntesDeImprimir = [this, &linha](TBanda &, bool &) { linha.Texto = itens[atual]; };
        r.NumeroRegistros = [this] { return int(itens.size()); };
        r.AoMudarRegistro = [this](int i) { atual = i; };
        TBanda &sum = r.adicionarBanda(tbSumario);
        sum.Altura = 30;
        sum.adicionar<TLinha>(QRectF(0, 0, w, 4)).Pontilhada = true;
        rotulo(sum, QRectF(0, 6, w, 16), QStringLiteral("TOTAL DE ITENS %1").arg(itens.size()));
        TBanda &rod = r.adicionarBanda(tbRodape);
        TNumeroPagina &n = rod.adicionar<TNumeroPagina>(QRectF(0, 0, w, 16));
        n.Texto = QStringLiteral("Pagina %1 de %2");
        n.Fonte = fonte(7);
    }
};


} // namespace fimp::rel::teste
