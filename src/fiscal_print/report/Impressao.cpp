/*
 * Sends a composed job to a spooler printer, to the modal preview or to a PDF. All three routes
 * lay the job out into pages and pass them to one drawing routine, which sets the device's page
 * size from each page. The printer and preview routes resolve a queue through the spooler seam
 * first and read their options from the job's first report, while the PDF route needs no queue.
 * Dialogs come from a replaceable object held in a file-wide pointer, so a replacement must be
 * installed before the call that opens a dialog and must outlive it.
 */
#include "fiscal_print/report/Impressao.h"

#include "printers/SpoolerProvider.h"

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <memory>

namespace fimp::rel {

namespace {

class TDialogosQt : public IDialogosImpressao {
public:
    bool escolherImpressora(QPrinter &impressora) override
    {
        QPrintDialog d(&impressora);
        return d.exec() == QDialog::Accepted;
    }
    void visualizar(QPrinter &impressora, const std::function<void(QPrinter &)> &desenhar) override
    {
        QPrintPreviewDialog d(&impressora);
        // Holding `desenhar` by reference works because exec() below returns only once the preview
        // is closed, so the connection dies with `d` before the caller's function object does.
        QObject::connect(&d, &QPrintPreviewDialog::paintRequested, &d, [&desenhar](QPrinter *p) { desenhar(*p); });
        d.exec();
    }
};

TDialogosQt g_qt;
IDialogosImpressao *g_dialogos = nullptr;

// ExactMatch keeps the millimetres as given. The default fuzzy match could snap a sheet of 209.5 x
// 296.5 mm to A4.
QPageSize tamanho(const TPagina &p) { return QPageSize(p.tamanhoMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch); }

const TOpcoesImpressao &opcoesDe(const TComposicao &job)
{
    // A job without reports gets the defaults: one copy, the default queue, no print dialog. The
    // static keeps the returned reference valid.
    static const TOpcoesImpressao padrao;
    return job.Relatorios.empty() ? padrao : job.Relatorios.front()->Impressao;
}

QByteArray xmp(const QString &titulo, const QString &palavras)
{
    // Metadata set by hand replaces what the writer would generate, so the title is repeated here
    // besides setTitle(). Both values go into a single arg() call, so a title that contains "%2"
    // is kept as text, and escaping keeps "<" or "&" from breaking the XML.
    const QString x = QStringLiteral(
        "<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n"
        "<pdf:Keywords>%2</pdf:Keywords>\n"
        "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>")
                          .arg(titulo.toHtmlEscaped(), palavras.toHtmlEscaped());
    return x.toUtf8();
}

// Pages counted in a progress window that shows only when drawing takes a while and lets the
// window repaint meanwhile; none without a widget application.
class TProgresso {
public:
    TProgresso(bool mostrar, const QString &titulo, int total)
    {
        // With m_dlg left null, avancar() does nothing. The cast fails under a plain
        // QCoreApplication or QGuiApplication, where a widget cannot be created.
        if (!mostrar || total <= 1 || !qobject_cast<QApplication *>(QCoreApplication::instance()))
            return;
        // The null button text leaves out the cancel button.
        m_dlg = std::make_unique<QProgressDialog>(QStringLiteral("Gerando %1...").arg(titulo), QString(), 0, total);
        // setValue() processes events only for a modal dialog; without this line the window would
        // not repaint while pages are drawn.
        m_dlg->setWindowModality(Qt::ApplicationModal);
    }
    void avancar()
    {
        if (m_dlg)
            m_dlg->setValue(++m_feitas);
    }

private:
    std::unique_ptr<QProgressDialog> m_dlg;
    int m_feitas = 0;
};

// Draws the pages on a printer or writer whose size follows each page.
bool desenhar(QPagedPaintDevice &d, const std::vector<TPagina> &paginas, TProgresso &progresso)
{
    // The size must be set before begin(), which opens the first page with the size then in force.
    if (!paginas.empty())
        d.setPageSize(tamanho(paginas.front()));
    QPainter p;
    if (!p.begin(&d))
        return false;
    bool primeira = true;
    // begin() has already opened page 1, so three pages need two newPage() calls. A new size takes
    // effect on the next page, hence setPageSize() before newPage().
    DesenharPaginas(p, paginas, [&](const TPagina &pg) {
        if (!primeira) {
            d.setPageSize(tamanho(pg));
            d.newPage();
        }
        primeira = false;
        progresso.avancar();
    });
    return p.end();
}

void prepararImpressora(QPrinter &pr, const TComposicao &job)
{
    // The laid-out areas already contain the report's margins, so the origin must be the corner of
    // the sheet; device margins would shift everything a second time.
    pr.setFullPage(true);
    pr.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pr.setDocName(job.titulo());
    pr.setDuplex(QPrinter::DuplexNone);
    const int copias = opcoesDe(job).Copias;
    if (copias > 0)
        pr.setCopyCount(copias);
}

// The printer of the job's queue, or none with the reason.
std::unique_ptr<QPrinter> impressoraDe(const TComposicao &job, QString *erro)
{
    ISpoolerProvider &sp = SpoolerProvider::instance();
    // A name made only of spaces counts as empty and leads to the default queue.
    QString nome = opcoesDe(job).Impressora.trimmed();
    if (nome.isEmpty())
        nome = sp.padrao();
    if (nome.isEmpty()) {
        if (erro)
            *erro = QStringLiteral("Nenhuma impressora instalada.");
        return nullptr;
    }
    // An unknown name would silently turn the job into a file nobody asked for.
    if (!sp.impressoras().contains(nome)) {
        if (erro)
            *erro = QStringLiteral("Impressora \"%1\" não encontrada.").arg(nome);
        return nullptr;
    }
    // A listed queue may still yield no printer; the caller then gets the same message as for an
    // unknown name.
    std::unique_ptr<QPrinter> pr = sp.criar(nome);
    if (pr)
        prepararImpressora(*pr, job);
    else if (erro)
        *erro = QStringLiteral("Impressora \"%1\" não encontrada.").arg(nome);
    return pr;
}

} // namespace

namespace DialogosImpressao {
IDialogosImpressao &instance() { return g_dialogos ? *g_dialogos : g_qt; }
void install(IDialogosImpressao *d) { g_dialogos = d; }
} // namespace DialogosImpressao

bool Imprimir(const TComposicao &job, QString *erro)
{
    std::unique_ptr<QPrinter> pr = impressoraDe(job, erro);
    if (!pr)
        return false;
    if (opcoesDe(job).MostrarDialogo && !DialogosImpressao::instance().escolherImpressora(*pr)) {
        if (erro)
            erro->clear();
        return false;
    }
    // Layout runs the reports' handlers, so it waits until the operator has accepted the dialog; a
    // cancelled job leaves them uncalled.
    const std::vector<TPagina> paginas = job.paginar();
    TProgresso progresso(opcoesDe(job).MostrarProgresso, job.titulo(), int(paginas.size()));
    if (!desenhar(*pr, paginas, progresso)) {
        if (erro)
            *erro = QStringLiteral("Não foi possível imprimir em \"%1\".").arg(pr->printerName());
        return false;
    }
    return true;
}

void Visualizar(const TComposicao &job)
{
    std::unique_ptr<QPrinter> pr = impressoraDe(job, nullptr);
    if (!pr) {
        // No queue to print to: the preview still shows the job.
        pr = std::make_unique<QPrinter>(QPrinter::HighResolution);
        prepararImpressora(*pr, job);
    }
    // Each paint request lays the job out again, so the reports' handlers run once per request and
    // must start from a clean state in the report's AntesDeImprimir.
    DialogosImpressao::instance().visualizar(*pr, [&job](QPrinter &destino) {
        // A total of 0 and `false` both keep the progress window away, since the preview is itself
        // a modal window.
        TProgresso semJanela(false, QString(), 0);
        desenhar(destino, job.paginar(), semJanela);
    });
}

bool SalvarPDF(const TComposicao &job, const TFiltroPDF &filtro, QString *erro)
{
    const std::vector<TPagina> paginas = job.paginar();
    QPdfWriter w(filtro.NomeArquivo);
    w.setTitle(job.titulo());
    w.setCreator(QStringLiteral("MavoPDV"));
    w.setDocumentXmpMetadata(xmp(job.titulo(), job.palavrasChave()));
    // Zero margins for the same reason as on a printer: the areas include them.
    w.setPageMargins(QMarginsF(0, 0, 0, 0));
    TProgresso progresso(filtro.MostrarProgresso, job.titulo(), int(paginas.size()));
    if (!desenhar(w, paginas, progresso)) {
        if (erro)
            *erro = QStringLiteral("Não foi possível gravar o arquivo PDF: ") + filtro.NomeArquivo;
        return false;
    }
    return true;
}

// Saves without a progress window, which TFiltroPDF would otherwise ask for by default.
bool SalvarPDF(const TComposicao &job, const QString &arquivo, QString *erro)
{
    TFiltroPDF f;
    f.NomeArquivo = arquivo;
    f.MostrarProgresso = false;
    return SalvarPDF(job, f, erro);
}

} // namespace fimp::rel
