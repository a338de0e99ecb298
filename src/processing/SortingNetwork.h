#pragma once

#include <array>
#include <initializer_list>
#include <utility>

namespace kor {

// A sorting network's comparators, each putting the smaller value on its first wire.
template <int N> struct Network {
    static constexpr int kMaxComparators = 512;
    std::array<std::pair<int, int>, kMaxComparators> comparators{};
    int count = 0;
};

// Batcher's merge-exchange sorting network for N wires (any N), ascending,
// pruned to the comparators that decide the `outputs` wires: a selection
// network doing only the work that puts those ranks in place.
template <int N> constexpr Network<N> selectionNetwork(std::initializer_list<int> outputs)
{
    Network<N> all;
    int t = 0;
    while ((1 << t) < N)
        ++t;
    for (int p = 1 << (t - 1); p > 0; p >>= 1) {
        int q = 1 << (t - 1), r = 0, d = p;
        for (;;) {
            for (int i = 0; i < N - d; ++i)
                if ((i & p) == r)
                    all.comparators[all.count++] = {i, i + d};
            if (q == p)
                break;
            d = q - p;
            q >>= 1;
            r = p;
        }
    }
    std::array<bool, N> needed{};
    for (const int wire : outputs)
        needed[wire] = true;
    Network<N> kept;
    for (int i = all.count - 1; i >= 0; --i) {
        const auto [a, b] = all.comparators[i];
        if (needed[a] || needed[b]) {
            needed[a] = needed[b] = true;
            kept.comparators[kept.count++] = {a, b};
        }
    }
    for (int i = 0, j = kept.count - 1; i < j; ++i, --j)
        std::swap(kept.comparators[i], kept.comparators[j]);
    return kept;
}

} // namespace kor
