// The start order of all tasks ("Resolve conflicts by tasks start" walks it)
// and how it is brought up to date after a move without sorting it whole.
#pragma once

#include "engine/core/indexsort.h"
#include "engine/core/listaccess.h"
#include "engine/core/planstate.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace merota {

// Start order of all tasks; the "after" test comes first, so equal starts with
// X on a deadline but stopping later sort X after Y.
inline int CompareOpStart(const TPlanState::TShKeyRec& x, const TPlanState::TShKeyRec& y) {
    const bool sameStart = x.start == y.start, sameStop = x.stop == y.stop;
    if (x.start > y.start || (sameStart && x.deadline <= 0 && y.deadline == 1) ||
        (sameStart && x.stop > y.stop) || (sameStart && sameStop && x.cpm > y.cpm) ||
        (sameStart && sameStop && x.cpm == y.cpm && x.nt > y.nt))
        return kAfter;
    if (x.start < y.start || (sameStart && x.deadline == 1 && y.deadline <= 0) ||
        (sameStart && x.stop < y.stop) || (sameStart && sameStop && x.cpm < y.cpm) ||
        (sameStart && sameStop && x.cpm == y.cpm && x.nt < y.nt))
        return kBefore;
    return kSame;
}

// Whether key a stands before key b. The comparison is no order on every set
// of keys (with equal starts, a deadline task stopping later and a task
// without deadline each come "after" the other), but on a set that can be
// lined up with every neighbour before the next it is one: deadline tasks
// then come first at each start, all stopping no later than the others.
inline bool StartsBefore(const TPlanState::TShKeyRec& a, const TPlanState::TShKeyRec& b) {
    return CompareOpStart(a, b) == kBefore;
}

// Whether a sorted start order is the only sorted one: every neighbour
// before the next. Any correct sort then gives this order, whatever
// order it started from.
inline bool KeysDistinct(const std::vector<std::int32_t>& index, const std::vector<TPlanState::TShKeyRec>& keys) {
    for (std::size_t i = 1; i < index.size(); ++i)
        if (!StartsBefore(At(keys, index[i - 1]), At(keys, index[i]))) return false;
    return true;
}

// Puts the entries `moved` (whose keys changed) of a start order that was the
// only sorted one back in sorted place, so that it still is; false, with the
// index left as it was, when a moved entry would leave a doubt next to it
// (only the whole sort knows where such entries go).
inline bool MergeMoved(std::vector<std::int32_t>& index, const std::vector<TPlanState::TShKeyRec>& keys,
                       const std::vector<std::int32_t>& moved) {
    thread_local std::vector<char> isMoved;
    thread_local std::vector<std::int32_t> ins, rest, out, placed;
    const auto before = [&](std::int32_t a, std::int32_t b) { return StartsBefore(At(keys, a), At(keys, b)); };
    isMoved.assign(index.size(), 0);
    for (const std::int32_t m : moved) At(isMoved, m) = 1;
    ins = moved;
    std::sort(ins.begin(), ins.end(), before);
    for (std::size_t i = 1; i < ins.size(); ++i)
        if (!before(ins[i - 1], ins[i])) return false;
    rest.clear();
    for (const std::int32_t k : index)
        if (!At(isMoved, k)) rest.push_back(k);
    out.clear();
    placed.clear();
    std::size_t r = 0;
    for (const std::int32_t m : ins) {
        while (r < rest.size() && before(rest[r], m)) out.push_back(rest[r++]);
        placed.push_back(static_cast<std::int32_t>(out.size()));
        out.push_back(m);
    }
    out.insert(out.end(), rest.begin() + static_cast<std::ptrdiff_t>(r), rest.end());
    // The entries that stayed kept their neighbours' certainty; a moved one
    // must stand strictly between its two.
    for (const std::int32_t p : placed) {
        const auto at = static_cast<std::size_t>(p);
        if (at > 0 && !before(out[at - 1], out[at])) return false;
        if (at + 1 < out.size() && !before(out[at], out[at + 1])) return false;
    }
    index.swap(out);
    return true;
}

}  // namespace merota
