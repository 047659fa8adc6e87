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

namespace merota {

// The steps that close a plan edit, in the order they run.
enum class TCloseStep { ConflictCheck, Summary, Index, Signal, History };

}  // namespace merota
