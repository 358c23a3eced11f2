#include "fiscal_print/report/Medida.h"

#include <QImage>
#include <QPainter>
#include <mutex>

namespace fimp::rel {

void SubstituirFontesDoRelatorio()
{
    static std::once_flag feito;
    std::call_once(feito, [] {
        // Layouts name the fonts of the shop's old printouts; the Liberation fonts keep their metrics
        // (Lucida Console only its fixed pitch), so a text measures the same on every machine.
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        QFont::insertSubstitution(QStringLiteral("Lucida Console"), QStringLiteral("Liberation Mono"));
    });
}

QPaintDevice &dispositivoDeMedida()
{
    SubstituirFontesDoRelatorio();
    static QImage imagem = [] {
        QImage i(1, 1, QImage::Format_RGB32);
        const int pontosPorMetro = qRound(kPixelsPorPolegada / 0.0254);
        i.setDotsPerMeterX(pontosPorMetro);
        i.setDotsPerMeterY(pontosPorMetro);
        return i;
    }();
    return imagem;
}

QFont fonteParaPintor(const QPainter &p, const QFont &f)
{
    QFont r(f);
    if (f.pointSizeF() > 0 && p.device())
        r.setPointSizeF(f.pointSizeF() * kPixelsPorPolegada / p.device()->logicalDpiY());
    return r;
}

} // namespace fimp::rel
