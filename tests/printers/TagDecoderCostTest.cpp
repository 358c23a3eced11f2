// How the tag decoder's work grows with the text, told by the bytes it allocates (a count, not
// a time): a decoder that copies the rest of the text for each tag allocates with the square of
// the text.
#include "printers/FxPosPrinter.h"

#include <QByteArray>
#include <atomic>
#include <cstddef>
#include <gtest/gtest.h>

namespace {
std::atomic<bool> g_contando{false};
std::atomic<size_t> g_bytes{0};
void contar(size_t n)
{
    if (g_contando.load(std::memory_order_relaxed)) g_bytes.fetch_add(n, std::memory_order_relaxed);
}
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the allocator is the sanitizer's: it tells its hooks of every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void *, size_t), void (*)(const volatile void *));
namespace {
const int g_ganchos = __sanitizer_install_malloc_and_free_hooks([](const volatile void *, size_t n) { contar(n); },
                                                                 [](const volatile void *) {});
}
#else
// This test program's allocations pass through here on their way to the C library's allocator.
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_realloc(void *, size_t);

extern "C" void *malloc(size_t n)
{
    contar(n);
    return __libc_malloc(n);
}

extern "C" void *realloc(void *p, size_t n)
{
    contar(n);
    return __libc_realloc(p, n);
}
#endif

namespace {

size_t bytesAlocados(TFxPosPrinter &p, const QByteArray &texto)
{
    g_bytes = 0;
    g_contando = true;
    const QByteArray r = p.TagProcessor().Decodificar(texto);
    g_contando = false;
    EXPECT_FALSE(r.isEmpty());
    return g_bytes.load();
}

QByteArray repetido(const QByteArray &linha, int vezes)
{
    QByteArray t;
    for (int i = 0; i < vezes; ++i) t += linha;
    return t;
}

} // namespace

TEST(TagDecoderCost, GrowsWithTheTextNotItsSquare)
{
    struct Caso {
        const char *name;
        QByteArray linha;
    };
    const Caso casos[] = {
        {"receipt lines", "<n><ce>TOTAL</ce></n>\n001 ARROZ 5KG  1 UN X 25,90  25,90\n<c>Tributos R$ 1,00</c></linha_simples>\n"},
        {"closing tags in capitals", "<AD>12,50</AD><Ae>x</aE>\n"},
        {"blocks never closed", "<ce>texto sem fechamento <ad>nem aqui\n"},
    };
    TFxPosPrinter p;
    p.setModelo(ppEscPosEpson);
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.name);
        const QByteArray t4 = repetido(c.linha, 2000), t8 = repetido(c.linha, 4000);
        g_bytes = 0;
        g_contando = true;
        void *volatile probe = malloc(10);   // volatile: the pair may not be optimised away
        g_contando = false;
        free(probe);
        ASSERT_EQ(g_bytes.load(), 10u);
        const size_t a4 = bytesAlocados(p, t4), a8 = bytesAlocados(p, t8);
        // Twice the text, about twice the memory, and a small multiple of the text itself.
        EXPECT_LE(double(a8) / double(a4), 2.5) << a4 << " -> " << a8;
        EXPECT_LE(a8, size_t(t8.size()) * 30) << a8;
    }
}
