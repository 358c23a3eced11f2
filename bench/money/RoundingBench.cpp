// Calls per second of the money rounding to two decimals beside a plain integer
// round-half-even of the same scaled values, measured in the same run.
#include "sale/Calculo.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Division in C++ truncates toward zero, so the remainder takes the sign of raw and is made
// positive before the comparison. A tie goes to the even quotient: 12350 gives q 123, r 50 and
// becomes 12400, while 12450 gives q 124 and stays at 12400.
int64_t plainHalfEven(int64_t raw)
{
    const int64_t unit = 100;
    int64_t q = raw / unit, r = raw % unit;
    if (r < 0) r = -r;
    // The direction comes from raw and not from q, because q is 0 for small negatives: -60 gives q
    // 0, r 60 and must become -100.
    if (r * 2 > unit || (r * 2 == unit && (q & 1))) q += raw < 0 ? -1 : 1;
    return q * unit;
}

template <typename F>
double callsPerSecond(const std::vector<int64_t> &values, int rounds, F &&f, int64_t &sink)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
        for (int64_t v : values) sink += f(v);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return double(values.size()) * rounds / s;
}

} // namespace

int main()
{
    // The fixed seed gives both functions the same values, and repeats them from run to run.
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<int64_t> dist(-10'000'000'000'000LL, 10'000'000'000'000LL);
    std::vector<int64_t> values(1 << 16);
    for (int64_t &v : values) v = dist(rng);
    int64_t sink = 0;
    const int rounds = 200;
    const double plain = callsPerSecond(values, rounds, plainHalfEven, sink);
    const double abnt = callsPerSecond(values, rounds, [](int64_t v) {
        return TCalculo::Arredondamento(-2, Currency::fromRaw(v)).raw();
    }, sink);
    std::printf("plain half-even: %.0f calls/s\nTCalculo::Arredondamento(-2): %.0f calls/s\n", plain, abnt);
    // Printing something that depends on sink keeps the compiler from dropping the measured calls
    // as unused.
    std::printf("ratio (plain / ABNT): %.2f (goal <= 3.00)%s\n", plain / abnt, sink == 42 ? " " : "");
    return 0;
}
