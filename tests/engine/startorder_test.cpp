// The start order brought up to date after a move by merging the moved
// entries, set against sorting it whole as the walk did after every move: the
// same order whenever the keys differ, and no merge at all when a moved key
// meets an equal one (the sort is not stable, so only it knows where ties go).
#include "engine/network/startorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

namespace merota {
namespace {

using Key = TPlanState::TShKeyRec;

void SortWhole(std::vector<std::int32_t>& index, const std::vector<Key>& keys) {
    IndexSort(index, [&](std::int32_t a, std::int32_t b) { return CompareOpStart(At(keys, a), At(keys, b)); });
}

struct Case {
    const char* name;
    int entries;
    int startRange;  // a small range makes equal starts, the other fields decide
    int fieldRange;  // 1: stop, cpm and arc alike, so equal starts are equal keys
    int movesPerStep;
    bool mixedDeadlines;  // deadline and other tasks at one start: no order
    bool copyKeys = false;  // a moved entry often takes another's key or start
};

TEST(StartOrder, MergedMovesGiveTheWholeSortsOrder) {
    const Case cases[] = {
        {"distinct starts", 200, 1000000, 50, 1, true},
        {"equal starts, other fields decide", 300, 40, 1000, 3, false},
        {"equal starts, deadlines mixed", 300, 40, 1000, 3, true},
        {"many moves at once", 100, 1000000, 50, 40, true},
        {"ties everywhere", 60, 10, 1, 2, false},
        {"one entry", 1, 100, 5, 1, true},
        {"moves onto another's key or start", 200, 1000000, 50, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        const auto draw = [&](Key& k) {
            k.start = 1 + static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.startRange));
            k.stop = k.start + static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.fieldRange));
            k.deadline = c.mixedDeadlines ? static_cast<std::int32_t>(rng() % 2) : k.start % 2;
            k.cpm = static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.fieldRange));
            k.nt = static_cast<std::int32_t>(rng() % static_cast<unsigned>(c.fieldRange));
        };
        std::vector<Key> keys(static_cast<std::size_t>(c.entries));
        for (Key& k : keys) draw(k);
        std::vector<std::int32_t> whole(keys.size());
        std::iota(whole.begin(), whole.end(), 0);
        SortWhole(whole, keys);
        std::vector<std::int32_t> merged = whole;
        bool distinct = KeysDistinct(merged, keys);
        int mergedSteps = 0, sortedWhole = 0;
        for (int step = 0; step < 300; ++step) {
            std::vector<std::int32_t> moved;
            std::vector<char> taken(keys.size(), 0);
            for (int m = 0; m < c.movesPerStep; ++m) {
                const auto i = static_cast<std::int32_t>(rng() % keys.size());
                if (taken[static_cast<std::size_t>(i)]) continue;
                taken[static_cast<std::size_t>(i)] = 1;
                Key& k = keys[static_cast<std::size_t>(i)];
                draw(k);
                if (c.copyKeys && rng() % 2 == 0) {
                    const Key& other = keys[rng() % keys.size()];
                    if (rng() % 2 == 0) {
                        k = other;
                    } else {
                        k.start = other.start;  // a deadline task meeting one without, maybe
                        k.deadline = 1 - other.deadline;
                    }
                }
                moved.push_back(i);
            }
            SortWhole(whole, keys);
            const std::vector<std::int32_t> before = merged;
            if (distinct && MergeMoved(merged, keys, moved)) {
                ++mergedSteps;
                ASSERT_EQ(merged, whole) << "step " << step;
            } else {
                ++sortedWhole;
                if (distinct) {
                    ASSERT_EQ(merged, before) << "a refused merge leaves the index as it was";
                }
                merged = before;
                SortWhole(merged, keys);
                ASSERT_EQ(merged, whole) << "step " << step;
                distinct = KeysDistinct(merged, keys);
            }
        }
        // Both ways are taken where the keys allow them.
        const bool ties = c.fieldRange == 1 || (c.mixedDeadlines && c.startRange < c.entries);
        if (!ties) {
            EXPECT_GT(mergedSteps, 0);
        }
        if ((ties || c.copyKeys) && c.entries > 1) {
            EXPECT_GT(sortedWhole, 0);
        }
    }
}

}  // namespace
}  // namespace merota
