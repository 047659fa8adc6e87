#pragma once
// A static index of intervals that answers "which intervals meet [k1, k2]"
// in about log n + k steps (k = intervals reported), for the checks that run
// many times over one row whose times do not change meanwhile.
//
// The intervals are sorted by their low end; a max-tree over their high ends
// lets a query skip every block whose intervals all end before k1. Bounds are
// closed on both sides and taken as min/max of the two values, so the answer
// is a superset of any stricter overlap test: callers apply their own test to
// each id reported.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace merota {

class TIntervalIndex {
public:
    void clear() {
        items_.clear();
        tree_.clear();
        size_ = 0;
    }
    void add(std::int32_t a, std::int32_t b, std::int32_t id) {
        items_.push_back({std::min(a, b), std::max(a, b), id});
    }
    void build() {
        std::sort(items_.begin(), items_.end(), [](const Item& x, const Item& y) { return x.lo < y.lo; });
        size_ = 1;
        while (size_ < items_.size()) size_ *= 2;
        tree_.assign(2 * size_, kNone);
        for (std::size_t i = 0; i < items_.size(); ++i) tree_[size_ + i] = items_[i].hi;
        for (std::size_t i = size_ - 1; i >= 1; --i) tree_[i] = std::max(tree_[2 * i], tree_[2 * i + 1]);
    }
    std::size_t size() const { return items_.size(); }

    // Calls f(id) for every interval [lo, hi] with lo <= max(k1, k2) and
    // hi >= min(k1, k2), in no particular order.
    template <class F>
    void query(std::int32_t k1, std::int32_t k2, F&& f) const {
        if (items_.empty()) return;
        const std::int32_t qlo = std::min(k1, k2), qhi = std::max(k1, k2);
        // Items [0, end) start at or before qhi.
        const std::size_t end = static_cast<std::size_t>(
            std::upper_bound(items_.begin(), items_.end(), qhi,
                             [](std::int32_t v, const Item& x) { return v < x.lo; }) -
            items_.begin());
        if (end == 0) return;
        visit(1, 0, size_, end, qlo, f);
    }

private:
    struct Item {
        std::int32_t lo, hi, id;
    };
    static constexpr std::int32_t kNone = INT32_MIN;

    template <class F>
    void visit(std::size_t node, std::size_t from, std::size_t to, std::size_t end, std::int32_t qlo,
               F& f) const {
        if (from >= end || tree_[node] < qlo) return;
        if (to - from == 1) {
            f(items_[from].id);
            return;
        }
        const std::size_t mid = (from + to) / 2;
        visit(2 * node, from, mid, end, qlo, f);
        visit(2 * node + 1, mid, to, end, qlo, f);
    }

    std::vector<Item> items_;
    std::vector<std::int32_t> tree_;
    std::size_t size_ = 0;
};

}  // namespace merota
