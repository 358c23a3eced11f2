#pragma once
#include <QPrinter>
#include <QStringList>
#include <memory>

// The installed printers, the default one and the making of the printer object, behind one seam:
// the program asks CUPS through QPrinterInfo; tests make the printer write a PDF.
class ISpoolerProvider {
public:
    virtual ~ISpoolerProvider() = default;
    virtual QStringList impressoras() = 0;    // in the spooler's order
    virtual QString padrao() = 0;             // empty when none
    virtual std::unique_ptr<QPrinter> criar(const QString &nome) = 0;
};

namespace SpoolerProvider {
ISpoolerProvider &instance();
void install(ISpoolerProvider *p);   // nullptr: back to CUPS; the caller keeps ownership
}
