/*
 * Lays bands out on pages and renders the pages on a painter or as HTML. A paginator object serves
 * one layout run: it moves a vertical cursor down the page and stores a copy of each visible
 * control with its position, so a handler can refill the same control for the next record without
 * changing what is already placed. Positions are in report pixels and page sizes in millimetres. A
 * job joins the pages of its reports in order. Painting takes pages already laid out, whereas the
 * HTML writer runs the layout itself.
 */
#include "fiscal_print/report/Relatorio.h"

#include "fiscal_print/report/Medida.h"

#include <QBuffer>
#include <QPainter>
#include <QSaveFile>
#include <QtMath>
#include <algorithm>

namespace fimp::rel {

// The band grows by what its most demanding visible control needs beyond its designed height, and
// never shrinks below Altura. With Altura 20 and a memo designed 16 high that needs 48, the result
// is 20 + 48 - 16 = 52.
double TBanda::alturaNecessaria() const
{
    double h = Altura;
    for (const auto &c : m_controles)
        if (c->Visivel)
            h = std::max(h, Altura + c->alturaNecessaria() - c->Area.height());
    return h;
}

// Bands are held by pointer, so the returned reference stays valid when more bands are added.
TBanda &TRelatorio::adicionarBanda(TTipoBanda tipo)
{
    m_bandas.push_back(std::make_unique<TBanda>(tipo));
    return *m_bandas.back();
}

double TRelatorio::larguraUtil() const { return mmParaPixels(LarguraPapelMm - MargemEsquerdaMm - MargemDireitaMm); }

namespace {

// One pass over the bands, page by page.
class TPaginador {
public:
    // Either a paper height of 0 or SemQuebraDePagina selects the single-page mode, in which
    // imprimir() never breaks. For A4 with 10 mm margins m_util is 277 mm, about 1047 report
    // pixels; for a roll it is 0, so the footers directly follow the content.
    explicit TPaginador(TRelatorio &r) : m_r(r), m_umaPagina(r.AlturaPapelMm <= 0 || r.SemQuebraDePagina)
    {
        m_esquerda = mmParaPixels(r.MargemEsquerdaMm);
        m_topo = mmParaPixels(r.MargemSuperiorMm);
        // On one page the design height only sets where the footers stand and how short the page can be.
        m_util = r.AlturaPapelMm <= 0 ? 0 : mmParaPixels(r.AlturaPapelMm - r.MargemSuperiorMm - r.MargemInferiorMm);
    }

    std::vector<TPagina> executar()
    {
        // Runs before iniciarPagina() because that call already prints the header bands, whose
        // handlers may rely on the state reset here.
        if (m_r.AntesDeImprimir)
            m_r.AntesDeImprimir();
        iniciarPagina();
        // The title once, with the column headers under it on the first page.
        m_emCabecalho = true;
        imprimirTodas(tbTitulo);
        imprimirTodas(tbCabecalhoColunas);
        m_emCabecalho = false;
        // Page 1's title and column headers are content: a band that does not fit under them
        // moves to page 2 rather than pushing the footers off the sheet.
        const int n = m_r.NumeroRegistros ? m_r.NumeroRegistros() : 1;
        // The record count is read once, before the first record. With 0 records no detail or
        // sub-detail prints, but the summary and the footers still do.
        for (int i = 0; i < n; ++i) {
            if (m_r.AoMudarRegistro)
                m_r.AoMudarRegistro(i);
            imprimirTodas(tbDetalhe);
            for (const auto &b : m_r.Bandas()) {
                if (b->Tipo != tbSubDetalhe)
                    continue;
                // Asked after the detail record has moved, so the count may depend on that record.
                // Each sub-detail band goes through all its records before the next band starts.
                const int m = b->NumeroRegistros ? b->NumeroRegistros() : 1;
                for (int j = 0; j < m; ++j) {
                    if (b->AoMudarRegistro)
                        b->AoMudarRegistro(j);
                    imprimir(*b);
                }
            }
        }
        imprimirTodas(tbSumario);
        fecharPagina();
        // The total is known only after the last page is closed. Controls receive these numbers
        // when they are drawn, so a text placed on page 1 can still show the final count.
        for (size_t k = 0; k < m_paginas.size(); ++k)
            m_paginas[k].numero = TPaginaAtual{int(k + 1), int(m_paginas.size())};
        // Moving the pages out leaves the object empty, so a new run needs a new paginator.
        return std::move(m_paginas);
    }

private:
    void imprimirTodas(TTipoBanda tipo)
    {
        for (const auto &b : m_r.Bandas())
            if (b->Tipo == tipo)
                imprimir(*b);
    }

    void iniciarPagina()
    {
        m_pagina = TPagina();
        m_y = 0;
        m_emCabecalho = true;
        imprimirTodas(tbCabecalho);
        // On page 1 no page is stored yet, and executar() prints the column headers itself, after
        // the title.
        if (!m_paginas.empty())
            imprimirTodas(tbCabecalhoColunas);
        m_emCabecalho = false;
        m_inicioConteudo = m_y;
        // A band that starts a page breaks after anything below the headers, page 1's title too.
        m_limiteQuebra = m_y;
        // A header handler may have hidden footers for the pages to come: they take no room there.
        m_reservaRodape = alturaDosRodapes();
    }

    double alturaDosRodapes() const
    {
        double h = 0;
        for (const auto &b : m_r.Bandas())
            if (b->Tipo == tbRodape && b->Visivel)
                h += b->alturaNecessaria();
        return h;
    }

    void fecharPagina()
    {
        // Keeps imprimir() from breaking the page for a footer, which would call this method again
        // from within itself.
        m_emCabecalho = true;
        // The footers at the foot of the page, or right under the bands of a page that grew past it.
        m_y = std::max(m_y, m_util - alturaDosRodapes());
        imprimirTodas(tbRodape);
        m_emCabecalho = false;
        // m_y starts at 0 below the top margin, so both margins are added. On a roll with 10 mm
        // margins and m_y at 480, this is 10 + 127 + 10 = 147 mm.
        const double conteudoMm = m_r.MargemSuperiorMm + pixelsParaMm(m_y) + m_r.MargemInferiorMm;
        const double alturaMm = m_umaPagina ? std::max(m_r.AlturaPapelMm, conteudoMm) : m_r.AlturaPapelMm;
        m_pagina.tamanhoMm = QSizeF(m_r.LarguraPapelMm, alturaMm);
        m_paginas.push_back(std::move(m_pagina));
    }

    void imprimir(TBanda &b)
    {
        if (!b.Visivel)
            return;
        bool imprimir = true;
        if (b.AntesDeImprimir)
            b.AntesDeImprimir(b, imprimir);
        // Visivel is tested again because the handler may have hidden the band itself instead of
        // clearing `imprimir`.
        if (!imprimir || !b.Visivel)
            return;
        // Measured after the handler, which may have put a longer text in a memo.
        const double h = b.alturaNecessaria();
        if (!m_emCabecalho && !m_umaPagina) {
            // A band taller than an empty page stays where it is: a new page would not hold it either.
            const bool temConteudo = m_y > m_inicioConteudo;
            // With m_util 1047, 40 reserved for footers and the cursor at 1000, a band of height
            // 20 ends at 1020, past 1007, and moves to a new page. A band with NovaPaginaAntes
            // that already stands right below the headers does not break, which avoids a blank
            // page.
            if ((b.NovaPaginaAntes && m_y > m_limiteQuebra) || (temConteudo && m_y + h > m_util - m_reservaRodape)) {
                // The band's own handler has already run and is not called again; footer and
                // header handlers run here, before the band is placed.
                fecharPagina();
                iniciarPagina();
            }
        }
        colocar(b, h);
    }

    void colocar(const TBanda &b, double h)
    {
        for (const auto &c : b.Controles()) {
            if (!c->Visivel)
                continue;
            QRectF a = c->Area.translated(m_esquerda, m_topo + m_y);
            // The designed height gives way to the needed one, the same measure that made the band
            // grow.
            a.setHeight(c->alturaNecessaria());
            // An auto-sized picture takes its own width, one image pixel counting as one report
            // pixel.
            if (auto *img = dynamic_cast<const TImagem *>(c.get()); img && img->AutoTamanho && !img->Imagem.isNull())
                a.setWidth(img->Imagem.width());
            m_pagina.itens.push_back(TItemPagina{a, std::shared_ptr<const TControle>(c->copia())});
        }
        m_y += h;
    }

    TRelatorio &m_r;
    const bool m_umaPagina;
    double m_esquerda = 0, m_topo = 0, m_util = 0, m_reservaRodape = 0;
    double m_y = 0, m_inicioConteudo = 0, m_limiteQuebra = 0;
    bool m_emCabecalho = false;
    TPagina m_pagina;
    std::vector<TPagina> m_paginas;
};

} // namespace

std::vector<TPagina> TRelatorio::paginar() { return TPaginador(*this).executar(); }

QString TComposicao::titulo() const
{
    if (!Titulo.isEmpty() || Relatorios.empty())
        return Titulo;
    return Relatorios.front()->Titulo;
}

QString TComposicao::palavrasChave() const
{
    if (!PalavrasChave.isEmpty() || Relatorios.empty())
        return PalavrasChave;
    return Relatorios.front()->PalavrasChave;
}

std::vector<TPagina> TComposicao::paginar() const
{
    std::vector<TPagina> todas;
    // The pointers must not be null. Although this method is const, laying out runs the reports'
    // handlers, which may change them.
    for (TRelatorio *r : Relatorios) {
        std::vector<TPagina> p = r->paginar();
        std::move(p.begin(), p.end(), std::back_inserter(todas));
    }
    return todas;
}

void DesenharPaginas(QPainter &p, const std::vector<TPagina> &paginas, const std::function<void(const TPagina &)> &novaPagina)
{
    // Device dots per report pixel: 600 dpi gives 6.25. One factor serves both axes, so
    // proportions hold.
    const double escala = p.device()->logicalDpiX() / kPixelsPorPolegada;
    for (const TPagina &pg : paginas) {
        if (novaPagina)
            novaPagina(pg);
        p.save();
        p.scale(escala, escala);
        for (const TItemPagina &i : pg.itens) {
            // Set for each control, since the one before may have left another pen.
            p.setPen(Qt::black);
            i.controle->desenhar(p, i.area, pg.numero);
        }
        p.restore();
    }
}

namespace {

QString px(double v) { return QString::number(v, 'f', 1) + QStringLiteral("px"); }

QString alinhamentoCss(Qt::Alignment a)
{
    if (a & Qt::AlignRight)
        return QStringLiteral("right");
    if (a & Qt::AlignHCenter)
        return QStringLiteral("center");
    return QStringLiteral("left");
}

// A drawing (rule, frame, picture, code) as a PNG of its own area.
QString imagemDe(const TItemPagina &i, const TPaginaAtual &n)
{
    // A thin rule may have an area without width or height; an image of size 0 would be null and
    // could not be painted on.
    const QSize s(std::max(1, qCeil(i.area.width())), std::max(1, qCeil(i.area.height())));
    QImage img(s, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels.
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&img);
        i.controle->desenhar(p, QRectF(QPointF(0, 0), i.area.size()), n);
    }
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(b.data().toBase64());
}

} // namespace

bool SalvarHTML(const TComposicao &job, const QString &arquivo, QString *erro)
{
    const std::vector<TPagina> paginas = job.paginar();
    QString h = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>") + job.titulo().toHtmlEscaped()
                + QStringLiteral("</title><meta name=\"keywords\" content=\"") + job.palavrasChave().toHtmlEscaped()
                + QStringLiteral("\"></head>\n<body style=\"background:#eee\">\n");
    for (const TPagina &pg : paginas) {
        h += QStringLiteral("<div class=\"pagina\" style=\"position:relative;background:#fff;margin:0 0 16px 0;width:%1;height:%2\">\n")
                 .arg(px(mmParaPixels(pg.tamanhoMm.width())), px(mmParaPixels(pg.tamanhoMm.height())));
        for (const TItemPagina &i : pg.itens) {
            const QString lugar = QStringLiteral("position:absolute;left:%1;top:%2;width:%3;height:%4;")
                                      .arg(px(i.area.left()), px(i.area.top()), px(i.area.width()), px(i.area.height()));
            const TControle &c = *i.controle;
            if (c.ehTexto()) {
                const QFont &f = c.Fonte;
                // Only memos wrap their lines; other texts keep to their own line breaks and are
                // clipped at their box.
                const bool memo = dynamic_cast<const TMemo *>(&c) != nullptr;
                // One arg() call fills all the places in a single pass, so a "%1" inside the
                // printed text stays as it is.
                h += QStringLiteral("<div style=\"%1font-family:'%2';font-size:%3pt;font-weight:%4;font-style:%5;text-align:%6;"
                                    "white-space:%7;overflow:hidden\">%8</div>\n")
                         .arg(lugar, f.family(), QString::number(f.pointSizeF()), f.bold() ? QStringLiteral("bold") : QStringLiteral("normal"),
                              f.italic() ? QStringLiteral("italic") : QStringLiteral("normal"), alinhamentoCss(c.Alinhamento),
                              memo ? QStringLiteral("pre-wrap") : QStringLiteral("pre"), c.texto(pg.numero).toHtmlEscaped());
            } else {
                h += QStringLiteral("<img style=\"%1\" alt=\"\" src=\"%2\">\n").arg(lugar, imagemDe(i, pg.numero));
            }
        }
        h += QStringLiteral("</div>\n");
    }
    h += QStringLiteral("</body></html>\n");
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an earlier file intact.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(h.toUtf8()) < 0 || !f.commit()) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar o arquivo HTML: ") + arquivo;
        return false;
    }
    return true;
}

} // namespace fimp::rel
