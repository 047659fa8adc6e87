#pragma once
// The engine's one sort for every index: a quicksort of an array of positions
// with a three-way comparator. Ties are not broken by id, and later steps pick
// conflict partners from the order ties end up in, so every index must come
// out of exactly this algorithm (std::sort or a stable sort would change plans).

#include <utility>
#include <vector>

namespace merota {

// Comparator answers for two positions a, b.
enum IndexOrder : int { kSame = 0, kBefore = 1, kAfter = 2 };

// Sorts positions [lo, hi] of `index` by `cmp(a, b)` (kSame / kBefore / kAfter).
// Pivot: the element in the middle of the range; the left cursor advances while
// its element sorts before the pivot, the right cursor retreats while its
// element sorts after it; both step on after a swap while left <= right.
// The smaller part is sorted by recursion and the larger by iteration, which
// bounds the stack without changing the result. The cursors read only inside
// [lo, hi]: with a comparator that answers kSame for an element and itself they
// stop inside anyway, and one that does not cannot make the sort run off the
// array.
template <class Index, class Cmp>
void IndexSort(std::vector<Index>& index, int lo, int hi, Cmp cmp) {
    while (lo < hi) {
        int i = lo;
        int j = hi;
        const Index pivot = index[static_cast<std::size_t>((lo + hi) / 2)];
        do {
            while (i < hi && cmp(index[static_cast<std::size_t>(i)], pivot) == kBefore) ++i;
            while (j > lo && cmp(index[static_cast<std::size_t>(j)], pivot) == kAfter) --j;
            if (i <= j) {
                std::swap(index[static_cast<std::size_t>(i)], index[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - lo < hi - i) {
            if (lo < j) IndexSort(index, lo, j, cmp);
            lo = i;
        } else {
            if (i < hi) IndexSort(index, i, hi, cmp);
            hi = j;
        }
    }
}

template <class Index, class Cmp>
void IndexSort(std::vector<Index>& index, Cmp cmp) {
    if (index.size() > 1) IndexSort(index, 0, static_cast<int>(index.size()) - 1, cmp);
}

// Three-way answer for two comparable keys.
template <class T>
constexpr int CompareKeys(const T& a, const T& b) {
    return a < b ? kBefore : (b < a ? kAfter : kSame);
}

}  // namespace merota
