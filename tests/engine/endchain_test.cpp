// The order of machine ends behind the quick push series, set against a
// literal walk of the same rule over a sorted list, while entries come and go.
#include "engine/core/endchain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace merota {
namespace {

using Entry = TEndChain::Entry;

bool KeyLess(const Entry& a, const Entry& b) {
    return a.stopMa != b.stopMa ? a.stopMa < b.stopMa : a.slot < b.slot;
}

// The rule walked end after end: from the group of entries ending at m, each
// next end is reached while the end before it is a working minute and the
// first entry of the next group blocks, starts less than td after it and
// passes the capacity next to the task; the job's own entry stops the walk.
std::optional<std::int32_t> Walk(std::vector<Entry> all, std::int32_t m, std::int32_t td, Entry own,
                                 double limitCap) {
    std::sort(all.begin(), all.end(), KeyLess);
    std::size_t i = 0;
    while (i < all.size() && all[i].stopMa <= m) ++i;
    if (i == 0 || all[i - 1].stopMa != m) return std::nullopt;
    std::optional<std::int32_t> last;
    for (; i < all.size() && KeyLess(all[i], own); ++i) {
        const Entry& prev = all[i - 1];
        const Entry& e = all[i];
        if (e.stopMa != prev.stopMa) {
            const bool certain = prev.endWorking && e.blocks && std::int64_t{e.start} - prev.stopMa < td &&
                                 e.cap >= 0 && e.cap > limitCap;
            if (!certain) break;
        }
        last = e.stopMa;
    }
    return last;
}

TEST(EndChain, JumpsAsFarAsTheWalkOfTheRule) {
    struct Case {
        unsigned seed;
        int entries, span, longest;
    };
    // Packed rows with ties, sparse rows with gaps, and short rows.
    for (const Case c : {Case{1, 400, 2000, 20}, Case{2, 300, 20000, 60}, Case{3, 40, 100, 10}, Case{4, 600, 600, 4}}) {
        SCOPED_TRACE(c.seed);
        std::mt19937 random(c.seed);
        TEndChain chain;
        std::vector<Entry> live;
        const auto randomEntry = [&](int slot) {
            Entry e;
            e.slot = slot;
            e.start = static_cast<std::int32_t>(random() % c.span);
            e.stopMa = e.start + static_cast<std::int32_t>(random() % (c.longest + 1));
            e.cap = random() % 10 == 0 ? 0.2 : 1.0;
            e.blocks = random() % 15 != 0 && e.stopMa > e.start;
            e.endWorking = random() % 12 != 0;
            return e;
        };
        for (int slot = 0; slot < c.entries; ++slot) {
            live.push_back(randomEntry(slot));
            chain.insert(live.back());
        }
        for (int round = 0; round < 400; ++round) {
            // Change an entry: taken out and put back with new times and marks.
            const std::size_t k = random() % live.size();
            chain.erase(live[k].stopMa, live[k].slot);
            live[k] = randomEntry(live[k].slot);
            chain.insert(live[k]);
            // Ask from the end of a random entry, with and without an own entry ahead.
            const Entry& from = live[random() % live.size()];
            const std::int32_t td = 1 + static_cast<std::int32_t>(random() % (c.longest + 5));
            Entry own;
            own.stopMa = std::numeric_limits<std::int32_t>::max();
            own.slot = std::numeric_limits<std::int32_t>::max();
            if (round % 3 == 0) own = live[random() % live.size()];
            const double limitCap = round % 2 == 0 ? 0.5 : 0.1;
            const auto got = chain.lastCertainEnd(from.stopMa, td, own.stopMa, own.slot, limitCap + 1e-9,
                                                  [&](double x) { return x >= 0 && x > limitCap; });
            ASSERT_EQ(got, Walk(live, from.stopMa, td, own, limitCap)) << "round " << round;
        }
        // An end no entry has starts nothing.
        EXPECT_EQ(chain.lastCertainEnd(-5, 10, std::numeric_limits<std::int32_t>::max(),
                                       std::numeric_limits<std::int32_t>::max(), 0, [](double) { return true; }),
                  std::nullopt);
    }
}

}  // namespace
}  // namespace merota
