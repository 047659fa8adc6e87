#include "engine/core/indexsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace merota {
namespace {

// Positions 0..n-1 sorted by keys[position].
std::vector<int> SortedPositions(const std::vector<int>& keys) {
    std::vector<int> index(keys.size());
    std::iota(index.begin(), index.end(), 0);
    IndexSort(index, [&keys](int a, int b) {
        return CompareKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
    });
    return index;
}

bool IsPermutation(std::vector<int> index) {
    std::sort(index.begin(), index.end());
    for (std::size_t k = 0; k < index.size(); ++k)
        if (index[k] != static_cast<int>(k)) return false;
    return true;
}

// Tied positions end up in the order the partitioning leaves them, which is
// neither their input order nor its reverse in general. Each expectation was
// worked out by stepping through the partitions by hand.
TEST(IndexSortTest, TiesEndInTheOrderThePartitionsLeave) {
    struct Case {
        std::vector<int> keys;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{4}, {0}},
        {{1, 2}, {0, 1}},
        {{2, 1}, {1, 0}},
        // Equal keys are swapped whenever both cursors stop on them.
        {{1, 1}, {1, 0}},
        {{5, 5, 5}, {2, 1, 0}},
        {{7, 7, 7, 7}, {2, 3, 0, 1}},
        {{2, 1, 2, 1}, {3, 1, 0, 2}},
        {{3, 1, 2, 1, 3}, {1, 3, 2, 4, 0}},
        {{1, 2, 1, 2, 1}, {2, 4, 0, 3, 1}},
        {{4, 4, 1, 4, 4}, {2, 3, 4, 1, 0}},
        {{2, 2, 1, 1, 1, 2}, {3, 4, 2, 5, 0, 1}},
        {{1, 1, 1, 2}, {2, 1, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        EXPECT_EQ(SortedPositions(c.keys), c.expected);
    }
}

// The smaller part of every partition is sorted by recursion and the larger
// by iteration, so the stack stays shallow even where the middle pivot is the
// worst choice (an organ pipe: every pivot is a maximum and a naive recursion
// would go n/2 deep). The depth is read from the comparator's frame address.
TEST(IndexSortTest, LargeArraysSortOnAShallowStack) {
    struct Case {
        const char* name;
        int n;
        int (*key)(int k, int n);
    };
    const std::vector<Case> cases = {
        {"ascending", 1 << 17, [](int k, int) { return k; }},
        {"descending", 1 << 17, [](int k, int n) { return n - k; }},
        {"all equal", 1 << 17, [](int, int) { return 7; }},
        {"three values", 1 << 17, [](int k, int) { return k % 3; }},
        // Quadratic in time, hence smaller.
        {"organ pipe", 1 << 12, [](int k, int n) { return k < n / 2 ? k : n - k; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> keys(static_cast<std::size_t>(c.n));
        for (int k = 0; k < c.n; ++k) keys[static_cast<std::size_t>(k)] = c.key(k, c.n);
        std::vector<int> index(keys.size());
        std::iota(index.begin(), index.end(), 0);
        const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        std::uintptr_t deepest = top;
        IndexSort(index, [&keys, &deepest](int a, int b) {
            deepest = std::min(deepest, reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
            return CompareKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
        });
        EXPECT_LT(top - deepest, 32u * 1024u);
        ASSERT_TRUE(IsPermutation(index));
        EXPECT_TRUE(std::is_sorted(index.begin(), index.end(), [&keys](int a, int b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        }));
    }
}

// A comparator that never answers "same" (a mistake a new index could make)
// gives a useless order but no read past either end of the array.
TEST(IndexSortTest, BrokenComparatorStaysInsideTheArray) {
    for (const int answer : {kBefore, kAfter}) {
        std::vector<int> index(1000);
        std::iota(index.begin(), index.end(), 0);
        IndexSort(index, [answer](int, int) { return answer; });
        EXPECT_TRUE(IsPermutation(index)) << answer;
    }
}

}  // namespace
}  // namespace merota
