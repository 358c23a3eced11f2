/*
 * Prints the columns a table view shows, as plain text scaled to the page width on numbered pages.
 * The constructor copies titles, widths and cell texts, so later changes to the view or its model
 * do not reach the report. Configurar has to run on a printer first, because the page geometry is
 * computed from its layout. Preview does that itself and then draws through Imprimir, unless a
 * previewer has been set to take its place.
 */
#include "lists/GridReport.h"

#include <QHeaderView>
#include <QPageLayout>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTableView>

namespace {
TGridReport::Previewer &previewer()
{
    static TGridReport::Previewer p;
    return p;
}
constexpr double kMargem = 12.7, kCabecalho = 6.35;
}

TGridReport::TGridReport(const QTableView &view, const QString &titulo) : m_titulo(titulo)
{
    const QAbstractItemModel *m = view.model();
    const QHeaderView *h = view.horizontalHeader();
    if (!m) return;
    QList<int> cols;
    // Walking visual positions gives the columns in screen order. Rows come straight from the
    // model, so a row hidden in the view is printed too.
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (logical >= 0 && !h->isSectionHidden(logical)) cols << logical;
    }
    for (int c : cols) {
        m_titulos << m->headerData(c, Qt::Horizontal).toString();
        m_larguras << std::max(20, h->sectionSize(c));
    }
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList linha;
        for (int c : cols) linha << m->index(r, c).data().toString();
        m_linhas << linha;
    }
}

void TGridReport::Configurar(QPrinter &printer) const
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(kMargem, kMargem, kMargem, kMargem), QPageLayout::Millimeter);
    printer.setDocName(m_titulo);
}

namespace {
struct Geometria {
    QRectF pagina, corpo, cabecalho, rodape;
    double linha;
    int porPagina;
};
Geometria geometria(QPrinter &printer, const QFontMetricsF &fm)
{
    Geometria g;
    const double mm = printer.resolution() / 25.4;
    g.pagina = printer.pageLayout().fullRectPixels(printer.resolution());
    const QRectF corpo = printer.pageLayout().paintRectPixels(printer.resolution());
    // The painter's origin is the paint rectangle's corner.
    g.corpo = QRectF(0, 0, corpo.width(), corpo.height());
    // Title and page number lie in the margins, outside the body. At 254 dots per inch a
    // millimetre is 10 dots, so the title ends (12.7 - 6.35) * 10 = 63.5 dots above the body, at a
    // negative y.
    const double topo = (kMargem - kCabecalho) * mm;
    g.cabecalho = QRectF(0, -topo - fm.height(), corpo.width(), fm.height());
    g.rodape = QRectF(0, corpo.height() + topo, corpo.width(), fm.height());
    g.linha = fm.height() * 1.3;
    // One line is kept for the column titles: a body of 1000 with lines of 30 holds 32 rows. The
    // minimum of 1 also protects the divisions by porPagina.
    g.porPagina = std::max(1, int((g.corpo.height() - g.linha) / g.linha));
    return g;
}
}

int TGridReport::Paginas(QPrinter &printer) const
{
    const QFontMetricsF fm(QFont(QStringLiteral("Sans Serif"), 9), &printer);
    const Geometria g = geometria(printer, fm);
    // Rounds up: 65 rows at 32 a page give (65 + 31) / 32 = 3 pages. Imprimir repeats this formula
    // and font, and the two must stay alike.
    return std::max<int>(1, int((m_linhas.size() + g.porPagina - 1) / g.porPagina));
}

void TGridReport::Imprimir(QPrinter &printer) const
{
    QPainter p(&printer);
    if (!p.isActive()) return;
    QFont fonte(QStringLiteral("Sans Serif"), 9);
    p.setFont(fonte);
    const QFontMetricsF fm(fonte, &printer);
    const Geometria g = geometria(printer, fm);
    double total = 0;
    for (int w : m_larguras) total += w;
    // Widths totalling 500 on a body 1000 wide give 2, so the columns fill the page exactly.
    const double escala = total > 0 ? g.corpo.width() / total : 1;
    const int paginas = std::max<int>(1, int((m_linhas.size() + g.porPagina - 1) / g.porPagina));
    for (int pg = 0; pg < paginas; ++pg) {
        if (pg > 0) printer.newPage();
        p.drawText(g.cabecalho, Qt::AlignHCenter | Qt::AlignVCenter, m_titulo);
        p.drawText(g.rodape, Qt::AlignRight | Qt::AlignVCenter, QString::number(pg + 1));
        double x = 0;
        p.fillRect(QRectF(0, 0, g.corpo.width(), g.linha), QColor(210, 210, 210));
        for (int c = 0; c < m_titulos.size(); ++c) {
            const double w = m_larguras.at(c) * escala;
            p.drawText(QRectF(x + 2, 0, w - 4, g.linha), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(m_titulos.at(c), Qt::ElideRight, w - 4));
            x += w;
        }
        double y = g.linha;
        const int fim = std::min<int>(int(m_linhas.size()), (pg + 1) * g.porPagina);
        for (int r = pg * g.porPagina; r < fim; ++r, y += g.linha) {
            x = 0;
            for (int c = 0; c < m_titulos.size(); ++c) {
                const double w = m_larguras.at(c) * escala;
                p.drawText(QRectF(x + 2, y, w - 4, g.linha), Qt::AlignLeft | Qt::AlignVCenter,
                           fm.elidedText(m_linhas.at(r).value(c), Qt::ElideRight, w - 4));
                x += w;
            }
            p.drawLine(QPointF(0, y + g.linha), QPointF(g.corpo.width(), y + g.linha));
        }
    }
}

// An empty function brings the dialog back.
void TGridReport::SetPreviewer(Previewer p) { previewer() = std::move(p); }

void TGridReport::Preview(const TGridReport &report)
{
    if (previewer()) {
        previewer()(report);
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    report.Configurar(printer);
    QPrintPreviewDialog dlg(&printer);
    dlg.setWindowTitle(report.Titulo());
    // The dialog can ask for the drawing more than once. The captured reference holds because
    // exec() returns only after the dialog closes.
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, [&report](QPrinter *pr) { report.Imprimir(*pr); });
    dlg.exec();
}
