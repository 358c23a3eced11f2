#pragma once
#include "fiscal_print/report/Relatorio.h"

#include <QColor>
#include <QString>
#include <memory>
#include <vector>

namespace fis {
class TNFe;
}

namespace fimp {

class TFxNFeDANFeRL;

// The base of the A4 DANFE report forms: one report per note on an A4 page, its PDF filter and
// the note and component it prints. A form lives for one print or one PDF; the two class
// operations make the forms, run them and free them, also when the report fails (EMavoError).
class TfrlDANFeRL {
public:
    virtual ~TfrlDANFeRL() = default;
    TfrlDANFeRL(const TfrlDANFeRL &) = delete;
    TfrlDANFeRL &operator=(const TfrlDANFeRL &) = delete;

    // One job for all the notes, the pages numbered again for each note; the first report
    // carries the component's printer settings. Preview or direct print by MostraPreview.
    static void Imprimir(TFxNFeDANFeRL &danfe, const std::vector<fis::TNFe *> &notas);
    // The note as a PDF file, with the DANFE's title and keywords in its document information.
    static void SalvarPDF(TFxNFeDANFeRL &danfe, fis::TNFe &nfe, const QString &arquivo);

    // The title of the note's PDF and its keywords.
    static QString TituloPDF(const fis::TNFe &nfe);
    static QString PalavrasChavePDF(const fis::TNFe &nfe);

    rel::TRelatorio RLNFe;        // A4, 794 x 1123 report pixels
    rel::TFiltroPDF RLPDFFilter1;
    fis::TNFe *fpNFe = nullptr;
    TFxNFeDANFeRL *fpDANFe = nullptr;
    QColor fpCorDestaqueProdutos = QColor(0xE5, 0xE5, 0xE5);   // alternate item lines
    int fpAuxDiferencaPDF = 0;    // 10 in a PDF: left-aligned data fields are that much narrower
    int fpQuantItens = 0;

protected:
    TfrlDANFeRL();
    // Builds the page for fpNFe and fpDANFe; run once before the report is laid out.
    virtual void Preparar() = 0;

private:
    // The form of the component's TipoDANFE: the portrait page for every kind.
    static std::unique_ptr<TfrlDANFeRL> Criar(TFxNFeDANFeRL &danfe, fis::TNFe &nfe);
};

} // namespace fimp
