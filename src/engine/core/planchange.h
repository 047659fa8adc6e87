#pragma once
// What one committed change of the plan touched, as the planChanged signal
// carries it.

#include <vector>

namespace merota {

// What one committed change touched; the chart redraws only these.
struct TPlanChange {
    std::vector<int> jobs;  // job ids, in the order they were noted
    std::vector<int> rows;  // schedule rows (positions in fSchedule.wpp), ascending
};

}  // namespace merota
