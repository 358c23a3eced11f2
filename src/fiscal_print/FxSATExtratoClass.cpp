/*
 * Holds what a CF-e extract layout needs before it prints: the default switches, the PDF folder,
 * the QR code's text and the choice of documents. TomarExtrato or TomarCancelamento has to run
 * before a layout reads CFe() or CFeCanc(), which start as null. Both keep plain pointers, so the
 * documents must outlive the print call.
 */
#include "fiscal_print/FxSATExtratoClass.h"

#include "core/ClassErrors.h"
#include "fiscal_print/TextoImpressao.h"
#include "sat/FxSAT.h"

namespace fimp {

TFxSATExtratoClass::TFxSATExtratoClass(::TFxSATExtratoClass &sat) : Sat(sat)
{
    FormularioContinuo = true;
    Sat.ImprimeQRCode = true;
    Sat.ImprimeEmUmaLinha = true;
    Sat.ImprimeQRCodeLateral = true;
    Sat.ImprimeLogoLateral = true;
    Sat.MsgAppQRCode = QStringLiteral("Consulte o QR Code pelo aplicativo  \"De olho na nota\", "
                                      "disponível na AppStore (Apple) e PlayStore (Android)");
}

QString TFxSATExtratoClass::CalcularPathPDF(const QString &pasta)
{
    return (pasta.endsWith(QLatin1Char('/')) ? pasta : pasta + QLatin1Char('/')) + QStringLiteral("SAT");
}

QString TFxSATExtratoClass::CalcularConteudoQRCode(const QString &id, const QString &cpfCnpj, double valor,
                                                   const QString &assinaturaQRCode, const QDateTime &dataHora)
{
    // A comma from the formatter becomes a point, so 1234.5 goes in as 1234.50 whichever decimal
    // sign it writes.
    return id + QLatin1Char('|') + dataHora.toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('|')
           + FormatarFloat(QStringLiteral("0.00"), valor).replace(QLatin1Char(','), QLatin1Char('.')) + QLatin1Char('|') + cpfCnpj.trimmed()
           + QLatin1Char('|') + assinaturaQRCode;
}

void TFxSATExtratoClass::TomarExtrato(fiscfe::TCFe *cfe)
{
    if (!cfe) {
        if (!Sat.FxSAT())
            throw EMavoError(QStringLiteral("Componente FxSAT não atribuído"));
        cfe = &Sat.FxSAT()->CFe();
    }
    m_cfe = cfe;
    m_layout = lCompleto;
}

void TFxSATExtratoClass::TomarCancelamento(fiscfe::TCFe *cfe, fiscfecanc::TCFeCanc *cfeCanc)
{
    // This call sets the layout to lCompleto, so lCancelamento has to be set after it.
    TomarExtrato(cfe);
    if (!cfeCanc) {
        if (!Sat.FxSAT())
            throw EMavoError(QStringLiteral("Componente FxSAT não atribuído"));
        cfeCanc = &Sat.FxSAT()->CFeCanc();
    }
    m_cfeCanc = cfeCanc;
    m_layout = lCancelamento;
}

} // namespace fimp
