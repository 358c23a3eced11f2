#pragma once
#include "fiscal_print/FxSATExtratoClass.h"

#include <QStringList>

class TFxPosPrinter;

namespace fimp {

enum TAutoSimNao { rAuto, rSim, rNao };

// The CF-e extract (sale or cancellation) as tag text on an ESC/POS receipt printer: every
// block appended to the printer component's buffer, then one print of NumCopias copies. The
// printer is borrowed for one print: the SAT interface sets PosPrinter before it and clears it
// after, even when the print fails. Errors of the printer component pass through unchanged.
class TFxSATExtratoESCPOS : public ::TFxSATExtratoESCPOS, public TFxSATExtratoClass {
public:
    TFxSATExtratoESCPOS();

    void ImprimirExtrato(fiscfe::TCFe *cfe = nullptr) override;
    void ImprimirExtratoCancelamento(fiscfe::TCFe *cfe = nullptr, fiscfecanc::TCFeCanc *cfeCanc = nullptr) override;
    void setCasasQuantidade(int casas, const QString &mascara) override { CasasDecimais.setQuantidade(casas, mascara); }
    void setCasasValorUnitario(int casas, const QString &mascara) override { CasasDecimais.setValorUnitario(casas, mascara); }

    // The SAT interface sets the credit line on its side of the extract.
    using ::TFxSATExtratoESCPOS::Sistema;
    using ::TFxSATExtratoESCPOS::Site;

    TAutoSimNao ImprimeChaveEmUmaLinha = rAuto;

protected:
    // One Imprimir of the whole buffer, NumCopias copies.
    virtual void EnviarParaImpressora();

private:
    void PrepararImpressora();
    QString TextoEnderecoEmitente() const;
    void MontarCabecalho(bool cancelamento);
    void MontarItens();
    void MontarTotais(bool cancelamento);
    void MontarPagamentos();
    void MontarObsFisco();
    void MontarEntrega();
    void MontarObsContribuinte();
    void MontarRodape(bool cancelamento);
    void MontarCancelamento();
    void MontarFechamento();
    bool PodeQRCodeLateral() const;
    bool PodeLogoLateral() const;
    void adicionar(const QString &linha);
    // The Code 128 entries of a key: one barcode, or its two halves of 22.
    void codigosDeBarras(const QString &chave, bool umaSo);
    int N() const;
    int C() const;
    int E() const;
};

} // namespace fimp
