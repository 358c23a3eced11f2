#pragma once
#include "fiscal_print/report/Controles.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

// A report of bands laid out on pages of a given paper, or on one roll of unlimited height.
// Layout runs the before-print handlers, which may hide a band, change its controls or ask for
// a new page; the pages it gives are then drawn on any device or written as HTML.
namespace fimp::rel {

enum TTipoBanda { tbCabecalho, tbTitulo, tbCabecalhoColunas, tbDetalhe, tbSubDetalhe, tbSumario, tbRodape };

class TBanda {
public:
    explicit TBanda(TTipoBanda tipo) : Tipo(tipo) {}
    TBanda(const TBanda &) = delete;
    TBanda &operator=(const TBanda &) = delete;

    const TTipoBanda Tipo;
    double Altura = 20;            // report pixels; memos may grow it
    bool Visivel = true;
    bool NovaPaginaAntes = false;   // starts a page (not on a roll, nor without page breaking)
    // Called before each print of the band; clearing `imprimir` skips it this time.
    std::function<void(TBanda &, bool &imprimir)> AntesDeImprimir;
    // A sub-detail band's own records, printed after each detail record; AoMudarRegistro moves
    // to record i (0-based) before the band prints.
    std::function<int()> NumeroRegistros;
    std::function<void(int)> AoMudarRegistro;

    template <class T> T &adicionar(const QRectF &area)
    {
        auto c = std::make_unique<T>();
        c->Area = area;
        T &r = *c;
        m_controles.push_back(std::move(c));
        return r;
    }
    const std::vector<std::unique_ptr<TControle>> &Controles() const { return m_controles; }
    double alturaNecessaria() const;

private:
    std::vector<std::unique_ptr<TControle>> m_controles;
};

// What is drawn where: one control as it stood when its band was laid out.
struct TItemPagina {
    QRectF area;   // on the page, report pixels
    std::shared_ptr<const TControle> controle;
};

struct TPagina {
    QSizeF tamanhoMm;
    std::vector<TItemPagina> itens;
    TPaginaAtual numero;
};

// How a report goes to a printer; set by the layouts from their print component.
struct TOpcoesImpressao {
    QString Impressora;              // spooler queue; empty: the default one
    int Copias = 1;
    bool MostrarDialogo = false;     // the print dialog before the job
    bool MostrarProgresso = true;    // the progress of the pages while they are drawn
};

class TRelatorio {
public:
    TRelatorio() = default;
    TRelatorio(const TRelatorio &) = delete;
    TRelatorio &operator=(const TRelatorio &) = delete;

    QString Titulo;
    QString PalavrasChave;
    double LarguraPapelMm = 210;
    double AlturaPapelMm = 297;   // 0: a roll, one page as long as its content
    // No page breaking: every band on one page, at least AlturaPapelMm high and longer when the
    // bands need it; a band's request for a new page is ignored.
    bool SemQuebraDePagina = false;
    double MargemSuperiorMm = 10, MargemInferiorMm = 10, MargemEsquerdaMm = 10, MargemDireitaMm = 10;
    TOpcoesImpressao Impressao;
    // Called at the start of every layout run, before the first band: a preview may lay a report
    // out more than once, and the band handlers' state starts again here.
    std::function<void()> AntesDeImprimir;
    // The detail records (1 when unset: one detail print); AoMudarRegistro moves to record i.
    std::function<int()> NumeroRegistros;
    std::function<void(int)> AoMudarRegistro;

    TBanda &adicionarBanda(TTipoBanda tipo);
    const std::vector<std::unique_ptr<TBanda>> &Bandas() const { return m_bandas; }
    double larguraUtil() const;   // report pixels between the margins

    // Runs the layout: the pages with their numbers within this report.
    std::vector<TPagina> paginar();

private:
    std::vector<std::unique_ptr<TBanda>> m_bandas;
};

// Reports printed as one job; page numbers start again with each report. The job prints with
// its first report's print options.
class TComposicao {
public:
    std::vector<TRelatorio *> Relatorios;
    QString Titulo;                     // empty: the first report's title
    QString PalavrasChave;
    QString titulo() const;           // Titulo, else the first report's
    QString palavrasChave() const;    // likewise
    std::vector<TPagina> paginar() const;
};

// Draws laid-out pages on a device, one after the other (`novaPagina` turns the device's page
// and may set its size first).
void DesenharPaginas(QPainter &p, const std::vector<TPagina> &paginas,
                     const std::function<void(const TPagina &)> &novaPagina);

// The engine's PDF save filter: the file a job is written to.
struct TFiltroPDF {
    QString NomeArquivo;
    bool MostrarProgresso = true;
};

// Writes the job as PDF, its title in the document information and its keywords in the XMP
// metadata; false with the reason when the file cannot be written.
bool SalvarPDF(const TComposicao &job, const QString &arquivo, QString *erro = nullptr);
// Writes the job as one HTML page, each page a box with its texts and drawings placed as laid out.
bool SalvarHTML(const TComposicao &job, const QString &arquivo, QString *erro = nullptr);

} // namespace fimp::rel
