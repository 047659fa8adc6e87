#pragma once
// Index access to the engine's lists by the int positions the records carry
// (jobi, nti, wpi, taski …), without a cast at every use.

#include <cstddef>

namespace merota {

template <class V>
auto& At(V& v, int i) {
    return v[static_cast<std::size_t>(i)];
}

template <class V>
bool InRange(const V& v, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < v.size();
}

int Size(const auto& v) {
    return static_cast<int>(v.size());
}

}  // namespace merota
