#pragma once
#include "fiscal_print/FxDFeDANFeReport.h"

#include <QFlags>

namespace fis {
class TNFe;
class TpagCollectionItem;
}

namespace fimp {

enum TDescricaoPagamento { icaTipo = 0x1, icaBandeira = 0x2, icaAutorizacao = 0x4 };
using TDescricaoPagamentos = QFlags<TDescricaoPagamento>;

// What both NFC-e DANFE layouts share: roll width, item and payment options, the side logo and
// QR code switches, and the text of a payment. Item lines: one line, two justified lines (report
// layout only) or, with both off, each layout's default two-line form; never both on. The NF-e
// layer's emitter sets the run's options through its side of the layouts (IFxNFeDANFCe).
class TFxNFeDANFCEClass : public TFxDFeDANFeReport, public virtual IFxNFeDANFCe {
public:
    TFxNFeDANFCEClass() = default;

    void setImprimeTributos(TfisTributos tributos) override { ImprimeTributos = tributos; }
    void setImprimeLogoLateral(bool lateral) override { ImprimeLogoLateral = lateral; }
    void setImprimeQRCodeLateral(bool lateral) override { ImprimeQRCodeLateral = lateral; }
    void setSistema(const QString &sistema) override { Sistema = sistema; }
    void setvTroco(const Currency &troco) override { vTroco = troco; }

    // Kind, then brand and authorisation of a card payment that went through an integrated
    // terminal or carries an authorisation code. Trailing blanks are part of the text.
    virtual QString ManterDescricaoPagamentos(const fis::TpagCollectionItem &aPagto) const;

    bool ImprimeEmUmaLinha() const { return m_umaLinha; }
    void setImprimeEmUmaLinha(bool v);      // true clears ImprimeEmDuasLinhas
    bool ImprimeEmDuasLinhas() const { return m_duasLinhas; }
    void setImprimeEmDuasLinhas(bool v);    // true clears ImprimeEmUmaLinha

    int EspacoFinal = 38;                   // report pixels after the last line (report layout)
    int LarguraBobina = 302;                // report pixels at 96 per inch
    bool ImprimeDescAcrescItem = true;
    bool ImprimeItens = true;
    bool ViaConsumidor = false;
    Currency vTroco;                        // printed when the note carries no change
    bool ImprimeQRCodeLateral = false;
    bool ImprimeLogoLateral = false;
    TDescricaoPagamentos DescricaoPagamentos = TDescricaoPagamentos(icaTipo) | icaBandeira;

protected:
    // The note's QR code text, else the one the linked NF-e component builds for it (raising
    // "Componente FxNFe não atribuído" without one).
    QString DadosQRCode(const fis::TNFe &nfe) const;

private:
    bool m_umaLinha = false;
    bool m_duasLinhas = false;
};

} // namespace fimp
