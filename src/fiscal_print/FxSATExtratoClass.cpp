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
    static const QString kFormato = QStringLiteral("yyyyMMddHHmmss"), kPadrao = QStringLiteral("0.00");
    QString quando;
    const QDate d = dataHora.date();
    const QTime t = dataHora.time();
    if (dataHora.isValid() && d.year() >= 1 && d.year() <= 9999) {
        // Every extract asks for it: the stamp's digits written directly.
        quando.resize(14);
        QChar *p = quando.data();
        auto dois = [&p](int v) {
            *p++ = QLatin1Char(char('0' + v / 10));
            *p++ = QLatin1Char(char('0' + v % 10));
        };
        int ano, mes, dia;
        d.getDate(&ano, &mes, &dia);
        for (int v : {ano / 100, ano % 100, mes, dia, t.hour(), t.minute(), t.second()})
            dois(v);
    } else {
        quando = dataHora.toString(kFormato);
    }
    const QStringView documento = QStringView(cpfCnpj).trimmed();
    QString r;
    r.reserve(id.size() + quando.size() + 24 + documento.size() + assinaturaQRCode.size() + 4);
    r += id;
    r += QLatin1Char('|');
    r += quando;
    r += QLatin1Char('|');
    const qsizetype inicioValor = r.size();
    AcrescentarFloat(r, kPadrao, valor);
    for (qsizetype k = inicioValor; k < r.size(); ++k)
        if (r[k] == QLatin1Char(','))
            r[k] = QLatin1Char('.');
    r += QLatin1Char('|');
    r += documento;
    r += QLatin1Char('|');
    r += assinaturaQRCode;
    return r;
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
