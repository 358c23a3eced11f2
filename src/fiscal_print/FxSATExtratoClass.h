#pragma once
#include "fiscal_print/FxDFeReport.h"
#include "sat/SatExtrato.h"

#include <QDateTime>
#include <QImage>
#include <QString>

namespace fiscfe { class TCFe; }
namespace fiscfecanc { class TCFeCanc; }

namespace fimp {

enum TFxSATExtratoFiltro { fiNenhum, fiPDF, fiHTML };
enum TFxSATExtratoLayOut { lCompleto, lCancelamento };

// What both CF-e extract layouts share: the documents to print, the print options and the QR
// code's text. A layout is also the SAT layer's extract (`::TFxSATExtratoClass`), which holds the
// link to the SAT component and the switches the SAT interface sets; this part reaches them
// through `Sat`. The documents are borrowed from the SAT component for one print call.
class TFxSATExtratoClass : public TFxDFeReport {
public:
    // The folder with "SAT/" under it.
    QString CalcularPathPDF(const QString &pasta) override;
    // Key, emission as yyyymmddhhmmss, total as 0.00 with a point, trimmed CPF/CNPJ and the
    // device's signature, joined by "|".
    static QString CalcularConteudoQRCode(const QString &id, const QString &cpfCnpj, double valor, const QString &assinaturaQRCode,
                                          const QDateTime &dataHora);

    bool ImprimeMsgOlhoNoImposto = true;   // the approximate-tax total
    bool ImprimeCPFNaoInformado = true;    // the consumer line also without a consumer
    QImage PictureLogo;                    // report layout
    TFxSATExtratoFiltro Filtro = fiNenhum;
    bool ImprimeDescAcrescItem = true;
    bool ImprimeCodigoEan = false;

    fiscfe::TCFe *CFe() const { return m_cfe; }
    fiscfecanc::TCFeCanc *CFeCanc() const { return m_cfeCanc; }
    TFxSATExtratoLayOut LayOut() const { return m_layout; }

protected:
    // `sat` is this same object as the SAT layer sees it; its switches get the extract's defaults.
    explicit TFxSATExtratoClass(::TFxSATExtratoClass &sat);
    // The CF-e given, else the SAT component's; raises "Componente FxSAT não atribuído".
    void TomarExtrato(fiscfe::TCFe *cfe);
    // Likewise the cancelled sale and the cancellation.
    void TomarCancelamento(fiscfe::TCFe *cfe, fiscfecanc::TCFeCanc *cfeCanc);

    ::TFxSATExtratoClass &Sat;

private:
    fiscfe::TCFe *m_cfe = nullptr;
    fiscfecanc::TCFeCanc *m_cfeCanc = nullptr;
    TFxSATExtratoLayOut m_layout = lCompleto;
};

} // namespace fimp
