#pragma once
// The timing both fiscal print benchmarks use: one call in milliseconds, the median of a series.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchfp {

inline double ms(const std::function<void()> &f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

inline double mediana(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double minimo(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

} // namespace benchfp
