#pragma once

#include <QtGlobal>

#include <algorithm>
#include <thread>
#include <vector>

namespace platform {

// How many parts [0, count) is worked in side by side: up to four, each of at
// least minPart items; one where that gains nothing or there is one core.
inline int partsOf(qint64 count, qint64 minPart)
{
    if (count < 2 * minPart)
        return 1;
    // Asked once: each asking reads a system file.
    static const int threads = int(std::min<unsigned>(4, std::max(1u, std::thread::hardware_concurrency())));
    if (threads < 2)
        return 1;
    return int(std::min<qint64>(threads, count / minPart));
}

// Runs work(part, begin, end) over [0, count) cut in parts, the first on the
// calling thread; returns, or throws what the first part threw, once all ended.
template <typename Work>
void runInParts(int parts, qint64 count, Work&& work)
{
    const auto bound = [&](int k) { return count * k / parts; };
    std::vector<std::thread> pool;
    for (int k = 1; k < parts; ++k)
        pool.emplace_back([&, k] { work(k, bound(k), bound(k + 1)); });
    try {
        work(0, qint64(0), bound(1));
    } catch (...) {
        for (std::thread& t : pool)
            t.join();
        throw;
    }
    for (std::thread& t : pool)
        t.join();
}

} // namespace platform
