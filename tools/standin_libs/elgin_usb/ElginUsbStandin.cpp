// Stand-in of the Elgin USB printer library: one printer object, its port, and direct I/O.
#include "StandinLib.h"

#include <memory>
#include <string>
#include <vector>

namespace {
struct Printer {
    std::string model;
    standin::Link link;
    // Kept apart from link because Link::open() also succeeds with no printer address, leaving fd
    // at -1; PrtDirectIO could not tell that capture mode from a closed port by fd.
    bool open = false;
};

// The library owns the printer objects it hands out (its callers have nothing to free them with);
// they go when it is unloaded.
std::vector<std::unique_ptr<Printer>> &printers()
{
    // Each printer sits behind its own unique_ptr, so the raw handles given to callers stay valid
    // when the vector grows.
    static std::vector<std::unique_ptr<Printer>> v;
    return v;
}

std::string fromUtf16(const char16_t *s)
{
    std::string r;
    // A null string gives an empty result, and each UTF-16 unit from 128 up becomes one '?', so a
    // surrogate pair shows as two.
    for (; s && *s; ++s) r += char(*s < 128 ? *s : '?');
    return r;
}
}

STANDIN_EXPORT int PrtPrinterCreatorW(void **printer, const char16_t *model)
{
    standin::journal("PrtPrinterCreatorW(" + fromUtf16(model) + ")");
    const int r = standin::scriptInt("PrtPrinterCreatorW", 0);
    // A scripted failure leaves *printer unwritten.
    if (r != 0) return r;
    printers().push_back(std::make_unique<Printer>(Printer{fromUtf16(model), {}, false}));
    *printer = printers().back().get();
    return 0;
}

STANDIN_EXPORT int PrtPortOpenW(void *printer, const char16_t *port)
{
    standin::journal("PrtPortOpenW(" + fromUtf16(port) + ")");
    const int r = standin::scriptInt("PrtPortOpenW", 0);
    if (r != 0) return r;
    auto *p = static_cast<Printer *>(printer);
    if (!p || !p->link.open()) return -1;
    p->open = true;
    return 0;
}

STANDIN_EXPORT int PrtPortClose(void *printer)
{
    standin::journal("PrtPortClose()");
    auto *p = static_cast<Printer *>(printer);
    if (p) {
        p->link.close();
        p->open = false;
    }
    return standin::scriptInt("PrtPortClose", 0);
}

STANDIN_EXPORT int PrtDirectIO(void *printer, const unsigned char *wbuf, unsigned wlen, unsigned char *rbuf, unsigned rsize,
                               unsigned *rlen)
{
    auto *p = static_cast<Printer *>(printer);
    // Cleared before the checks, so each error return reports zero bytes read.
    if (rlen) *rlen = 0;
    if (!p || !p->open) return -2;
    if (wbuf && wlen) {
        standin::journal("PrtDirectIO(write " + standin::hex(wbuf, wlen) + ")");
        if (!p->link.write(wbuf, wlen)) return -3;
    }
    if (rbuf && rsize) {
        // Waits at most 20 ms; silence gives a count of 0, not an error.
        const size_t n = p->link.read(rbuf, rsize, 20);
        if (rlen) *rlen = unsigned(n);
    }
    // Read after the transfer, so a scripted failure still comes with bytes already sent.
    return standin::scriptInt("PrtDirectIO", 0);
}
