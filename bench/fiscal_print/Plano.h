/*
 * Flattens laid-out pages into plain values once, then replays them as often as a benchmark asks,
 * so the timed reference pays for drawing and not for layout. The plan is all that passes between
 * the two steps; it holds copies of areas, fonts, colours and resolved texts, and no pointer to a
 * control. Coordinates stay in the layout's pixels until drawing scales them to the PDF's
 * resolution.
 */
#pragma once
// The reference of the band-report PDF benchmarks: what the layout placed, drawn with bare
// QPainter calls on a QPdfWriter, page by page at the sizes the layout gave: texts where they
// landed in their fonts and colours, frames and rules as rectangles and lines.
#include "fiscal_print/report/Controles.h"
#include "fiscal_print/report/Medida.h"
#include "fiscal_print/report/Relatorio.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <vector>

namespace benchfp {

struct TPlano {
    struct TTexto {
        QRectF area;
        QFont fonte;
        QColor cor;
        int flags;
        QString texto;
    };
    struct TPagina {
        QSizeF tamanhoMm;
        std::vector<TTexto> textos;
        std::vector<QRectF> molduras, linhas;
    };
    std::vector<TPagina> paginas;
    size_t textos() const
    {
        size_t n = 0;
        for (const TPagina &p : paginas)
            n += p.textos.size();
        return n;
    }
};

// Texts are resolved here with their page number, outside the timed drawing. A control that is
// neither text, frame nor rule is left out of the plan.
inline TPlano plano(const std::vector<fimp::rel::TPagina> &pgs)
{
    using namespace fimp::rel;
    TPlano p;
    for (const TPagina &pg : pgs) {
        TPlano::TPagina &d = p.paginas.emplace_back();
        d.tamanhoMm = pg.tamanhoMm;
        for (const TItemPagina &i : pg.itens) {
            const TControle &c = *i.controle;
            if (c.ehTexto()) {
                const bool quebra = dynamic_cast<const TMemo *>(&c) != nullptr;
                d.textos.push_back({i.area, c.Fonte, c.Cor, int(c.Alinhamento) | (quebra ? int(Qt::TextWordWrap) : 0), c.texto(pg.numero)});
            } else if (dynamic_cast<const TMoldura *>(&c))
                d.molduras.push_back(i.area);
            else if (dynamic_cast<const TLinha *>(&c))
                d.linhas.push_back(i.area);
        }
    }
    return p;
}

inline void direto(const QString &arquivo, const TPlano &pl)
{
    // ExactMatch keeps the given size instead of snapping to a standard paper of nearly the same
    // dimensions.
    auto tamanho = [](const TPlano::TPagina &pg) { return QPageSize(pg.tamanhoMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch); };
    QPdfWriter pdf(arquivo);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // The first page takes its size when the painter begins, so it is set before that; an empty
    // plan has no front() to read.
    if (!pl.paginas.empty())
        pdf.setPageSize(tamanho(pl.paginas.front()));
    QPainter p(&pdf);
    const double escala = pdf.logicalDpiX() / fimp::rel::kPixelsPorPolegada;
    p.scale(escala, escala);
    for (size_t k = 0; k < pl.paginas.size(); ++k) {
        const TPlano::TPagina &pg = pl.paginas[k];
        // Page one already exists once the painter is open. For later pages the size comes before
        // newPage(), which applies it.
        if (k) {
            pdf.setPageSize(tamanho(pg));
            pdf.newPage();
        }
        for (const TPlano::TTexto &t : pg.textos) {
            p.setPen(t.cor);
            p.setFont(fimp::rel::fonteParaPintor(p, t.fonte));
            p.drawText(t.area, t.flags, t.texto);
        }
        // The texts leave their last colour in the pen, so it is reset for frames and rules.
        p.setPen(Qt::black);
        for (const QRectF &m : pg.molduras)
            p.drawRect(m);
        for (const QRectF &l : pg.linhas)
            p.drawLine(l.topLeft(), l.bottomRight());
    }
}

} // namespace benchfp
