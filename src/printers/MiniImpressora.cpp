/*
 * Builds the fixed lists a settings screen offers and gives the default answers of the
 * receipt-printer base class. The two spooler kinds get their printer names from SpoolerProvider;
 * the other kinds get an empty list.
 */
#include "printers/MiniImpressora.h"

#include "printers/SpoolerProvider.h"

const char *const TImpressorasNomes[9] = {"Daruma DLL",   "Bematech POS", "Spooler",       "Nenhuma",  "Epson POS",
                                          "Daruma POS",   "Elgin Spooler", "Elgin POS",    "Tanca POS"};

QString NomeCodigoBarras(TCodigoBarras t)
{
    // Indexed by the enum value, so the order must match TCodigoBarras: code128 is 9 and picks the
    // tenth name.
    static const char *const nomes[] = {"ean13",   "ean8",    "upc_a", "code93", "code39", "codabar", "msi",
                                        "code11",  "pdf",     "code128", "i2of5", "s2of5", "qrCode"};
    return QString::fromLatin1(nomes[int(t)]);
}

QStringList AMiniImpressora::GetModeloImpressoras()
{
    QStringList r;
    // Value 3 is put first, so a row's position is not its enum value; the number in brackets
    // carries it, as in "[3] Nenhuma".
    for (int v : {3, 0, 1, 2, 4, 5, 6, 7, 8})
        r << QStringLiteral("[%1] %2").arg(v).arg(QString::fromUtf8(TImpressorasNomes[v]));
    return r;
}

QStringList AMiniImpressora::GetPortas(bool Serial)
{
    QStringList r;
    for (int i = 1; i <= 10; ++i) r << QStringLiteral("COM%1").arg(i);
    if (!Serial) r << "USB" << "LPT1" << "LPT2" << "LPT3";
    return r;
}

QStringList AMiniImpressora::GetBaud()
{
    return {"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "38400", "56000", "57600", "115200", "230400"};
}

QStringList AMiniImpressora::GetData() { return {"5", "6", "7", "8"}; }

QStringList AMiniImpressora::GetImpressoras(TImpressoras Modelo)
{
    if (Modelo == impSpooler || Modelo == impElginSpooler) return GetImpressorasWindows();
    return {};
}

QStringList AMiniImpressora::GetImpressorasWindows() { return SpoolerProvider::instance().impressoras(); }

// Gives -1 when the name is not installed, which the TSpooler constructor tests for.
int AMiniImpressora::GetIndiceImpressora(const QString &Nome)
{
    return int(GetImpressorasWindows().indexOf(Nome));
}
