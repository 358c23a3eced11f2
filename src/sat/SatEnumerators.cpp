/*
 * Translates between the tax code enumerations and their texts through two tables in which an
 * entry's position is the enumerator's ordinal. Going to text is an indexed read, coming back is a
 * search whose position is cast to the enumeration. Table and enumeration must therefore change
 * together.
 */
#include "sat/SatEnumerators.h"

#include <iterator>

namespace {

const char *const kIcms[] = {
    "", "000", "010", "020", "030", "040", "041", "045", "050", "051", "060", "070", "080", "081", "090",
    "", "", "",
    "101", "102", "103", "201", "202", "203", "300", "400", "500", "900",
};
// Catches a missing or extra entry, but not two swapped ones; the order has to be checked by eye
// against TCstCsosn.
static_assert(std::size(kIcms) == 28);

// PIS and COFINS share their texts.
const char *const kPisCofins[] = {
    "01", "02", "03", "04", "05", "06", "07", "08", "09", "49",
    "50", "51", "52", "53", "54", "55", "56",
    "60", "61", "62", "63", "64", "65", "66", "67",
    "70", "71", "72", "73", "74", "75",
    "98", "99", "",
};
static_assert(std::size(kPisCofins) == 34);

// Matches whole texts only: "020" is found at 3, which is icms20, while "20" is not in the ICMS
// table and gives -1.
template <size_t N>
int find(const char *const (&table)[N], const QString &cst)
{
    for (size_t i = 0; i < N; ++i)
        if (cst == QLatin1String(table[i])) return int(i);
    return -1;
}

template <typename E, size_t N>
std::optional<E> fromString(const char *const (&table)[N], const QString &cst)
{
    const int i = find(table, cst);
    if (i < 0) return std::nullopt;
    return E(i);
}

template <size_t N>
QString text(const char *const (&table)[N], int i)
{
    // The sign is tested before the cast, as a negative number would turn into a huge size_t. An
    // ordinal outside the table gives a null string.
    return i >= 0 && size_t(i) < N ? QString::fromLatin1(table[i]) : QString();
}

} // namespace

namespace SatCst {
QString toString(TCstCsosn v) { return text(kIcms, int(v)); }
QString toString(TCstPis v) { return text(kPisCofins, int(v)); }
QString toString(TCstCofins v) { return text(kPisCofins, int(v)); }
std::optional<TCstCsosn> icmsFromString(const QString &cst) { return fromString<TCstCsosn>(kIcms, cst); }
std::optional<TCstPis> pisFromString(const QString &cst) { return fromString<TCstPis>(kPisCofins, cst); }
std::optional<TCstCofins> cofinsFromString(const QString &cst) { return fromString<TCstCofins>(kPisCofins, cst); }
}
