/*
 * Answers whether a tax situation code is accepted for a kind of field by looking it up in a fixed
 * table. The table is built on first use and only read afterwards. CSTPermiteCampo finds the row
 * whose range of kinds holds the one asked for, picks one of its four code sets by operation and
 * flag, and scans that set's ranges for the code.
 */
#include "core/CstFields.h"

#include <initializer_list>
#include <vector>

namespace {
// Both ends are included; a single code is a range whose ends are equal.
struct Faixa { int de, ate; };
using Conjunto = std::vector<Faixa>;

// Turns single codes into one-value ranges, so that lists and true ranges share the same scan: {0,
// 10} becomes 0-0 and 10-10.
Conjunto lista(std::initializer_list<int> v)
{
    Conjunto c;
    for (int x : v) c.push_back({x, x});
    return c;
}

// One row of the table: field kinds, and the codes for entry without flag, entry with flag,
// other operation without flag, other operation with flag.
struct Linha {
    int tipoDe, tipoAte;
    Conjunto entrada, entradaFlag, outra, outraFlag;
};

const std::vector<Linha> &tabela()
{
    // A local static is initialised once, even when several threads make the first call together.
    static const std::vector<Linha> t = [] {
        std::vector<Linha> r;
        // Repeats the third set for both non-entry columns, so for kinds 0 to 17 the flag matters
        // on entries only.
        auto mesma = [](const Conjunto &a, const Conjunto &b, const Conjunto &c) { return std::vector<Conjunto>{a, b, c, c}; };
        // The sets must come in the column order of Linha, and there must be four: the indexes are
        // not checked.
        auto add = [&](int de, int ate, std::vector<Conjunto> c) { r.push_back({de, ate, c[0], c[1], c[2], c[3]}); };
        add(0, 1, mesma(lista({0, 10, 20, 40, 41, 50, 70, 90, 101, 201, 500, 900}), lista({0, 10, 20, 70, 90, 900}),
                        lista({0, 10, 20, 70, 900})));
        add(2, 3, mesma(lista({0, 10, 20, 40, 41, 50, 70, 90, 101, 201, 500, 900}), lista({0, 10, 20, 70, 90, 101, 900}),
                        lista({0, 10, 20, 70, 900})));
        add(4, 8, mesma(lista({10, 30, 40, 41, 50, 60, 70, 90, 201, 202, 203, 300, 400, 500, 900}),
                        lista({10, 30, 70, 90, 201, 202, 203, 900}), lista({10, 30, 70, 201, 202, 203, 900})));
        add(9, 9, mesma(lista({10, 20, 40, 41, 50, 51, 70, 90, 101, 201, 500, 900}), lista({10, 20, 51, 70, 90}),
                        lista({10, 20, 51, 70, 90})));
        add(10, 11, mesma(lista({0, 10, 20, 40, 41, 50, 51, 70, 90, 101, 201, 500, 900}), lista({0, 10, 20, 51, 70, 90}),
                          lista({0, 10, 20, 51, 70, 90})));
        add(12, 14, mesma(lista({0, 10, 20, 30, 40, 41, 50, 60, 70, 90, 101, 201, 202, 203, 500, 900}),
                          lista({10, 30, 60, 70, 90, 201, 202, 203, 500, 900}),
                          lista({10, 30, 60, 70, 90, 201, 202, 203, 500, 900})));
        add(15, 17, mesma(lista({60, 90, 500, 900}), lista({60, 500}), lista({60, 90, 500, 900})));
        const Conjunto ipiAmplo = {{0, 5}, {49, 55}, {99, 99}};
        const Conjunto ipiRestrito = lista({0, 49, 50, 99});
        // Here the flag chooses the set and the operation makes no difference: code 3 passes
        // without the flag and fails with it.
        add(18, 20, {ipiAmplo, ipiRestrito, ipiAmplo, ipiRestrito});
        const Conjunto pisCofins = {{1, 2}, {49, 56}, {60, 67}, {70, 75}, {98, 99}};
        add(21, 23, {pisCofins, pisCofins, pisCofins, pisCofins});
        add(25, 27, {pisCofins, pisCofins, pisCofins, pisCofins});
        const Conjunto semIncidencia = {{2, 9}};
        add(24, 24, {semIncidencia, semIncidencia, semIncidencia, semIncidencia});
        add(28, 28, {semIncidencia, semIncidencia, semIncidencia, semIncidencia});
        return r;
    }();
    return t;
}
}

bool CSTPermiteCampo(int cst, int tipoCampo, const QString &operacao, bool flag)
{
    // Any other text, a lower-case "e" or an empty one included, is treated as another operation.
    const bool entrada = operacao == QLatin1String("E");
    for (const Linha &l : tabela()) {
        if (tipoCampo < l.tipoDe || tipoCampo > l.tipoAte) continue;
        const Conjunto &c = entrada ? (flag ? l.entradaFlag : l.entrada) : (flag ? l.outraFlag : l.outra);
        for (const Faixa &f : c)
            if (cst >= f.de && cst <= f.ate) return true;
        // No two rows share a kind, so the first row that matches settles the answer and the order
        // of the rows is free.
        return false;
    }
    // Reached only by a kind outside 0 to 28, which has no row.
    return false;
}
