#pragma once
#include "fiscal_print/FxNFeDANFEClass.h"

#include <QFont>
#include <QString>

namespace fimp {

namespace rel { class TRelatorio; }

// The NFC-e DANFE, and the receipt of its cancellation, as a band report on a roll: printed on a
// spooler queue (the print dialog only when there is neither a queue nor a preview), shown in the
// modal preview, or saved as PDF under PathPDF. Without a note the first note of the linked NF-e
// component prints. The report is built for one print and dropped after it, also when it fails;
// errors of the report, the printer or the save come back as EMavoError.
class TFxNFeDANFCeFortes : public TFxNFeDANFCEClass, public ::TFxNFeDANFCeFortes {
public:
    TFxNFeDANFCeFortes();

    QString NomeClasse() const override { return QStringLiteral("TFxNFeDANFCeFortes"); }

    void setLarguraBobina(int pixels) override { LarguraBobina = pixels; }
    void setMostraPreview(bool mostrar) override { MostraPreview = mostrar; }
    void setImpressora(const QString &impressora) override { Impressora = impressora; }
    void setLogo(const QString &logo) override { Logo = logo; }

    void ImprimirDANFE(fis::TNFe *nfe = nullptr) override;
    void ImprimirDANFEResumido(fis::TNFe *nfe = nullptr) override;
    // The file is PathPDF and the title with ".pdf"; ArquivoPDF names it, and is empty after a
    // save that failed.
    void ImprimirDANFEPDF(fis::TNFe *nfe = nullptr) override;
    void ImprimirDANFEResumidoPDF(fis::TNFe *nfe = nullptr) override;
    // The cancellation receipt, always without items; ImprimirEVENTO prints the same one.
    void ImprimirDANFECancelado(fis::TNFe *nfe = nullptr) override;
    void ImprimirEVENTO(fis::TNFe *nfe = nullptr) override;
    void ImprimirEVENTOPDF(fis::TNFe *nfe = nullptr) override;

    QFont FonteLinhaItem;            // of the item lines; Lucida Console 7 by default
    int TamanhoLogoHeight = 50;      // report pixels
    int TamanhoLogoWidth = 77;

    // `linha` with "[DesProd]" replaced by the description cut or padded to the first length
    // (from 10 on) at which the line, in `fonte`, reaches `largura` less 40 pixels; empty when
    // that is no room at all.
    static QString AjustarDescricao(const QString &xProd, const QString &linha, double largura, const QFont &fonte);
    // The emitter's address on one line, each part only when present.
    QString EnderecoEmitente() const;
    // "CNPJ:" and the digits as stored, then the state and city registrations when present.
    QString IdentificacaoEmitente() const;

protected:
    // The note given, else the linked component's first (its list's index error when empty).
    void DefinirNota(fis::TNFe *nfe);
    // The report of the note set, as every print and save lays it out: title, printer options,
    // paper and bands.
    void MontarRelatorio(rel::TRelatorio &r, bool cancelamento, bool resumido);

private:
    void ExecutarRelatorio(bool cancelamento, bool resumido, bool pdf);
    void MontarVenda(rel::TRelatorio &r, bool resumido);
    void MontarCancelamento(rel::TRelatorio &r);
    // The job's title: NomeDocumento, else the key's digits with "-cancelado" and "-nfe.xml".
    QString TituloRelatorio(bool cancelamento) const;

    fis::TNFe *m_nfe = nullptr;   // the note printing, owned by the caller or the note list
};

} // namespace fimp
