#pragma once
#include "fiscal_print/FxNFeDANFEClass.h"

#include <QChar>
#include <QString>
#include <optional>

class TFxPosPrinter;
class TEventoNFe;

namespace fimp {

// The NFC-e DANFE, and the receipt of its cancellation or another event, as tag text on an
// ESC/POS receipt printer: every block appended to the printer component's buffer, then one print
// of NumCopias copies. Without a note the first note of the linked NF-e component prints; the
// events are always that component's. The printer is borrowed for one print and gives no notice
// when freed: whoever frees it clears PosPrinter first (the NF-e layer's TPosPrinterEmprestada
// does both). A failure while composing leaves the lines so far in the buffer; the printer's
// errors pass through unchanged.
class TFxNFeDANFeESCPOS : public TFxNFeDANFCEClass, public ::TFxNFeDANFeESCPOS {
public:
    TFxNFeDANFeESCPOS() = default;

    QString NomeClasse() const override { return QStringLiteral("TFxNFeDANFeESCPOS"); }

    void setPosPrinter(TFxPosPrinter *impressora) override { PosPrinter = impressora; }

    // While Cancelada, the cancellation receipt instead.
    void ImprimirDANFE(fis::TNFe *nfe = nullptr) override;
    // The receipt without items; ImprimeItens is back afterwards, also when the print fails.
    void ImprimirDANFEResumido(fis::TNFe *nfe = nullptr) override;
    // The receipt of the component's first event for the note.
    void ImprimirDANFECancelado(fis::TNFe *nfe = nullptr) override;
    void ImprimirEVENTO(fis::TNFe *nfe = nullptr) override;

    TFxPosPrinter *PosPrinter = nullptr;   // borrowed, see above
    bool SuportaCondensado = true;         // lines carry "<c>" and count condensed columns

protected:
    // One Imprimir of the whole buffer, NumCopias copies.
    virtual void EnviarParaImpressora();

private:
    void AtivarImpressora();
    TFxNFe &componente() const;
    void ComporEImprimir(fis::TNFe *nfe, bool resumido);
    void adicionar(const QString &linha);

    int W() const;
    QString C() const;
    int metade() const { return W() / 2; }
    bool PodeImprimirLateral() const;

    void BlocoEmitente();
    void BlocoTitulo();
    QString TextoAvisosEmissao(std::optional<QChar> preenchimento) const;
    void BlocoItens();
    void BlocoTotais();
    void BlocoPagamentos();
    void BlocoConsultaChave();
    void ParteCentral(const QString &qrCode);
    QString TextoConsumidor(int largura) const;
    QString TextoIdentificacao(int largura, bool meia) const;
    QString TextoMensagemFiscal() const;
    QString TextoQRCode(const QString &dados, bool comProtocolo) const;
    // The printer's module width, or the least one that makes the data's symbol 25 mm wide.
    int LarguraModuloQRCode(const QString &dados) const;
    void BlocoObservacoes();
    void BlocoTributos();
    void BlocoRodape();
    void BlocoEvento();
    void BlocoJustificativa();

    fis::TNFe *m_nfe = nullptr;          // the note printing, owned by the caller or the note list
    TEventoNFe *m_evento = nullptr;      // the NF-e component's event list
};

} // namespace fimp
