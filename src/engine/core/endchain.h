#pragma once
// The tasks of one row in the order of their machine ends, for the quick
// series of pushes: a task pushed from an end m onto a row packed with other
// jobs' tasks passes them one end after the other. Each of those pushes is
// certain without placing the task when the next end's task starts less than
// the task's working minutes after m, m itself is a working minute (the task
// starts right there) and that task blocks it on its own. The index finds the
// first end where that no longer holds in about log n steps, so the series
// can jump there.
//
// Entries are ordered by (stopMa, slot). Each entry keeps what the check
// needs: its start, demand, whether it may block at all (live, positive
// length, after minute 0) and whether its own end is a working minute. The
// first entry of a group of equal ends carries the gap to the end before it;
// the others of the group add no condition (the group's first entry already
// proves the push).

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace merota {

class TEndChain {
public:
    struct Entry {
        std::int32_t stopMa = 0;
        std::int32_t slot = 0;
        std::int32_t start = 0;
        double cap = 0;
        bool blocks = false;      // live, positive length, starts after minute 0
        bool endWorking = false;  // stopMa is a working minute of the row
    };

    void clear() {
        nodes_.clear();
        free_.clear();
        root_ = kNil;
    }

    void insert(const Entry& e) {
        const int n = alloc(e);
        root_ = insertAt(root_, n);
        refresh(e.stopMa, e.slot);
        if (const Node* s = successorOf(e.stopMa, e.slot)) refresh(s->e.stopMa, s->e.slot);
    }

    void erase(std::int32_t stopMa, std::int32_t slot) {
        root_ = eraseAt(root_, stopMa, slot);
        if (const Node* s = successorOf(stopMa, slot)) refresh(s->e.stopMa, s->e.slot);
    }

    // The last end a series of certain pushes reaches from end m (exclusive)
    // for a task of `td` working minutes and demand `cap`, stopping before
    // the first entry at or after `stopKey` (the pushed job's own tasks) and
    // before the first entry that does not certainly block. `exceeds(x)`
    // tells whether a demand x next to the task's passes the capacity.
    // Nothing when not even the first push is certain.
    template <class Exceeds>
    std::optional<std::int32_t> lastCertainEnd(std::int32_t m, std::int32_t td, std::int32_t stopKeyMa,
                                               std::int32_t stopKeySlot, double capFloor,
                                               Exceeds&& exceeds) const {
        const Key lo{m, std::numeric_limits<std::int32_t>::max()};
        const Key hi{stopKeyMa, stopKeySlot};
        // The first push is read from the group of entries ending at m.
        const Node* from = predecessorOf(lo);
        if (!from || from->e.stopMa != m) return std::nullopt;
        const int fail = firstFail(root_, lo, hi, td, capFloor, exceeds);
        const Key bound = fail == kNil ? hi : keyOf(nodes_[static_cast<std::size_t>(fail)]);
        const Node* last = predecessorOf(bound);
        if (!last || !(keyOf(*last) > lo)) return std::nullopt;
        return last->e.stopMa;
    }

    bool empty() const { return root_ == kNil; }

private:
    static constexpr int kNil = -1;
    static constexpr std::int64_t kPass = std::numeric_limits<std::int64_t>::min();
    static constexpr std::int64_t kFail = std::numeric_limits<std::int64_t>::max();

    struct Key {
        std::int32_t stopMa, slot;
        bool operator<(const Key& o) const { return stopMa != o.stopMa ? stopMa < o.stopMa : slot < o.slot; }
        bool operator>(const Key& o) const { return o < *this; }
        bool operator==(const Key& o) const { return stopMa == o.stopMa && slot == o.slot; }
    };
    struct Node {
        Entry e;
        std::uint32_t prio = 0;
        int left = kNil, right = kNil;
        std::int64_t gap = kFail;  // start - previous end; kPass inside a group, kFail when it cannot block
        double capv = 0;           // demand of a group's first entry (infinite otherwise)
        std::int64_t maxGap = kFail;
        double minCap = 0;
    };
    static Key keyOf(const Node& n) { return {n.e.stopMa, n.e.slot}; }

    int alloc(const Entry& e) {
        Node n;
        n.e = e;
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        n.prio = static_cast<std::uint32_t>(seed_ >> 33);
        if (!free_.empty()) {
            const int i = free_.back();
            free_.pop_back();
            nodes_[static_cast<std::size_t>(i)] = n;
            return i;
        }
        nodes_.push_back(n);
        return static_cast<int>(nodes_.size() - 1);
    }
    Node& at(int i) { return nodes_[static_cast<std::size_t>(i)]; }
    const Node& at(int i) const { return nodes_[static_cast<std::size_t>(i)]; }

    void pull(int i) {
        Node& n = at(i);
        n.maxGap = n.gap;
        n.minCap = n.capv;
        for (const int c : {n.left, n.right}) {
            if (c == kNil) continue;
            n.maxGap = std::max(n.maxGap, at(c).maxGap);
            n.minCap = std::min(n.minCap, at(c).minCap);
        }
    }
    int rotateRight(int i) {
        const int l = at(i).left;
        at(i).left = at(l).right;
        at(l).right = i;
        pull(i);
        pull(l);
        return l;
    }
    int rotateLeft(int i) {
        const int r = at(i).right;
        at(i).right = at(r).left;
        at(r).left = i;
        pull(i);
        pull(r);
        return r;
    }
    int insertAt(int i, int n) {
        if (i == kNil) {
            pull(n);
            return n;
        }
        if (keyOf(at(n)) < keyOf(at(i))) {
            at(i).left = insertAt(at(i).left, n);
            if (at(at(i).left).prio > at(i).prio) return rotateRight(i);
        } else {
            at(i).right = insertAt(at(i).right, n);
            if (at(at(i).right).prio > at(i).prio) return rotateLeft(i);
        }
        pull(i);
        return i;
    }
    int merge(int a, int b) {
        if (a == kNil) return b;
        if (b == kNil) return a;
        if (at(a).prio > at(b).prio) {
            at(a).right = merge(at(a).right, b);
            pull(a);
            return a;
        }
        at(b).left = merge(a, at(b).left);
        pull(b);
        return b;
    }
    int eraseAt(int i, std::int32_t stopMa, std::int32_t slot) {
        if (i == kNil) return kNil;
        const Key k{stopMa, slot};
        if (k == keyOf(at(i))) {
            const int rest = merge(at(i).left, at(i).right);
            free_.push_back(i);
            return rest;
        }
        if (k < keyOf(at(i)))
            at(i).left = eraseAt(at(i).left, stopMa, slot);
        else
            at(i).right = eraseAt(at(i).right, stopMa, slot);
        pull(i);
        return i;
    }

    const Node* predecessorOf(const Key& k) const {
        const Node* best = nullptr;
        for (int i = root_; i != kNil;) {
            if (keyOf(at(i)) < k) {
                best = &at(i);
                i = at(i).right;
            } else {
                i = at(i).left;
            }
        }
        return best;
    }
    const Node* successorOf(std::int32_t stopMa, std::int32_t slot) const {
        const Key k{stopMa, slot};
        const Node* best = nullptr;
        for (int i = root_; i != kNil;) {
            if (k < keyOf(at(i))) {
                best = &at(i);
                i = at(i).left;
            } else {
                i = at(i).right;
            }
        }
        return best;
    }

    // Recomputes the condition an entry carries from its predecessor, and the
    // subtree figures on the path to it.
    void refresh(std::int32_t stopMa, std::int32_t slot) {
        const Key k{stopMa, slot};
        const Node* p = predecessorOf(k);
        std::int64_t gap = kFail;
        double capv = std::numeric_limits<double>::infinity();
        if (p && p->e.stopMa == stopMa) {
            gap = kPass;
        } else if (p) {
            // Found below; the entry's own fields decide.
            gap = 0;
        }
        refreshAt(root_, k, p, gap, capv);
    }
    void refreshAt(int i, const Key& k, const Node* p, std::int64_t gap, double capv) {
        if (i == kNil) return;
        Node& n = at(i);
        if (k == keyOf(n)) {
            if (gap == kPass) {
                n.gap = kPass;
                n.capv = capv;
            } else if (gap == kFail || !p->e.endWorking || !n.e.blocks) {
                n.gap = kFail;
                n.capv = capv;
            } else {
                n.gap = std::int64_t{n.e.start} - p->e.stopMa;
                n.capv = n.e.cap;
            }
        } else if (k < keyOf(n)) {
            refreshAt(n.left, k, p, gap, capv);
        } else {
            refreshAt(n.right, k, p, gap, capv);
        }
        pull(i);
    }

    // The first entry in (lo, hi) whose push is not certain.
    template <class Exceeds>
    int firstFail(int i, const Key& lo, const Key& hi, std::int32_t td, double capFloor, Exceeds& exceeds) const {
        if (i == kNil) return kNil;
        const Node& n = at(i);
        // No entry below fails: the gaps are short and every demand is far
        // above what could fit next to the task.
        if (n.maxGap < td && n.minCap > capFloor) return kNil;
        const Key k = keyOf(n);
        if (!(lo < k)) return firstFail(n.right, lo, hi, td, capFloor, exceeds);
        if (!(k < hi)) return firstFail(n.left, lo, hi, td, capFloor, exceeds);
        if (const int l = firstFail(n.left, lo, hi, td, capFloor, exceeds); l != kNil) return l;
        if (n.gap != kPass && (n.gap >= td || !exceeds(n.capv))) return i;
        return firstFail(n.right, lo, hi, td, capFloor, exceeds);
    }

    std::vector<Node> nodes_;
    std::vector<int> free_;
    int root_ = kNil;
    std::uint64_t seed_ = 0x9E3779B97F4A7C15ULL;
};

}  // namespace merota
