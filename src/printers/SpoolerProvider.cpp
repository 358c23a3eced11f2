/*
 * Supplies the printer names and printer objects from QPrinterInfo and QPrinter, unless install
 * has put another provider in their place.
 */
#include "printers/SpoolerProvider.h"

#include <QPrinterInfo>

namespace {
class TCupsProvider : public ISpoolerProvider {
public:
    QStringList impressoras() override { return QPrinterInfo::availablePrinterNames(); }
    QString padrao() override { return QPrinterInfo::defaultPrinterName(); }
    std::unique_ptr<QPrinter> criar(const QString &nome) override
    {
        auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // With an empty name the call is skipped and QPrinter keeps the printer it chose itself.
        if (!nome.isEmpty()) p->setPrinterName(nome);
        return p;
    }
};
TCupsProvider g_cups;
ISpoolerProvider *g_provider = nullptr;
}

namespace SpoolerProvider {
ISpoolerProvider &instance() { return g_provider ? *g_provider : g_cups; }
void install(ISpoolerProvider *p) { g_provider = p; }
}
