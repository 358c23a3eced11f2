#pragma once
#include "fiscal_print/FxNFeDANFEDetalhes.h"
#include "nfe/DANFEComponentes.h"

#include <QColor>
#include <QString>

namespace fimp {

enum TNomeFonte { nfTimesNewRoman, nfCourierNew, nfArial };

// The fonts of the A4 DANFE; sizes in points.
class TFonte {
public:
    TNomeFonte Nome = nfTimesNewRoman;
    bool Negrito = false;                           // the data fields in bold
    int TamanhoFonteRazaoSocial = 8;
    int TamanhoFonteEndereco = 0;                   // 0 or less: 7
    int TamanhoFonteInformacoesComplementares = 8;
    int TamanhoFonteDemaisCampos = 8;
};

// The A4 DANFE of an NF-e (model 55): printed as one job for all its notes with the pages
// numbered per note, shown in the modal preview, or saved as one PDF per note for its e-mail.
// Every TipoDANFE prints the portrait page. The program sets Sistema, Site and Logo on the
// emitter's side of the component; the layout reads those. Errors of the report, the printer or
// the PDF come back as EMavoError; Cancelada is false again after every print.
class TFxNFeDANFeRL : public ::TFxNFeDANFeRL, public TFxNFeDANFEClass {
public:
    TFxNFeDANFeRL() = default;

    QString NomeClasse() const override { return QStringLiteral("TFxNFeDANFeRL"); }

    using ::TFxNFeDANFeRL::Logo;
    using ::TFxNFeDANFeRL::Sistema;
    using ::TFxNFeDANFeRL::Site;

    // With no note: every note of the linked component, in list order.
    void ImprimirDANFE(fis::TNFe *nfe = nullptr) override;
    // One file per note under PathPDF: NomeDocumento, else the key's digits and "-nfe.pdf".
    // ArquivoPDF names them one a line.
    void ImprimirDANFEPDF(fis::TNFe *nfe = nullptr) override;
    // Each event of the linked component as a job of its own: with no note, with the loaded note
    // of the event's key (none when no note matches), else with the note given.
    void ImprimirEVENTO(fis::TNFe *nfe = nullptr) override;

    void setTipoDANFE(TfisTipoImpressao tipo) override;
    bool ExibeEAN() const { return m_exibeEAN; }
    // Always false while the page is portrait.
    virtual void setExibeEAN(bool v);

    QString MarcadAgua;                    // a picture file printed in the middle of every page
    int LarguraCodProd = 54;               // report pixels
    TFonte Fonte;
    int AltLinhaComun = 30;                // report pixels of a row of the boxed blocks
    int EspacoEntreProdutos = 7;           // item line height; below 13 gives 12
    bool AlternaCoresProdutos = false;
    bool LogoemCima = false;
    bool ImprimeContinuacaoDadosAdicionaisPrimeiraPagina = false;
    // Not read by the portrait page, which shades with its own colour.
    QColor CorDestaqueProdutos = Qt::white;
    int TamanhoLogoHeight = 0;
    int TamanhoLogoWidth = 0;
    int RecuoEndereco = 0;
    int RecuoEmpresa = 0;
    int RecuoLogo = 0;

private:
    // The notes a print without a note covers.
    std::vector<fis::TNFe *> notas(fis::TNFe *nfe) const;

    bool m_exibeEAN = false;
};

} // namespace fimp
