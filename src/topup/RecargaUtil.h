#pragma once
#include "core/Currency.h"
#include "topup/XmlRecarga.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace topup {

enum class TModeloRecarga : quint8 { mrOnline = 0, mrPIN = 1, mrAmbos = 2, mrNenhum = 255 };

// The provider's transport and the value conversions of both sides of the wire.
class RecargaUtil {
public:
    RecargaUtil() = delete;

    // Posts the form body to the address through the system's curl (an argument list, no shell)
    // and returns the reply document: none when curl is missing ("curl.exe não encontrado!"),
    // failed or timed out; a document without root when the reply was empty. A reply that is not
    // XML raises EMavoError. Each call uses a fresh temporary reply file of its own. While curl
    // runs, windows repaint but take no input, and the device-wait mark is held.
    static std::unique_ptr<TXmlDocumento> CurlPostAndGetXML(const QString &url, const QString &params);

    // Where curl is looked for (default: "curl" on the PATH); tests point it elsewhere.
    static void SetProgramaCurl(const QString &programa);
    static QString ProgramaCurl();

    static QString CurrencyToString(const Currency &numero);
    // Thousands commas ignored; raises EMavoError on text that is not a number.
    static Currency StringToCurrency(const QString &numero);
    static QString TDateTimeToString(const QDateTime &data);
    // "yyyy-mm-dd[ hh:nn:ss]" or "yyyymmdd"; raises EMavoError on text that cannot be read.
    static QDateTime StringToTDateTime(const QString &data);
    static TModeloRecarga StringToTModeloRecarga(const QString &valor);
    static QString TModeloRecargaToString(TModeloRecarga valor);
    static QString PadLeft(const QString &str, int tam, QChar padChar);
    static QString PadRight(const QString &str, int tam, QChar padChar);
};

}
