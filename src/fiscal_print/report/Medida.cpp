#include "fiscal_print/report/Medida.h"

#include <QImage>
#include <QPainter>

namespace fimp::rel {

QPaintDevice &dispositivoDeMedida()
{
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
