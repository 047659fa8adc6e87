#pragma once
// TPlanEdit: the one way a command changes the plan. A command opens an edit,
// changes the plan through the engine's operations (the jobs they change are
// noted for the history on the way) and commits. The commit closes the change
// in a fixed order: the conflict check of the touched rows, the summary, the
// schedule index, one planChanged signal naming the jobs and rows that
// changed, and one history step. An edit left without a commit (a command
// stopped by an exception) closes the same way, so the index, the summary and
// the history never stay behind the plan.

#include "engine/core/planchange.h"

#include <vector>

namespace merota {

class TF_JobUnit;


class TPlanEdit {
public:
    // Which rows the commit checks for conflicts.
    static constexpr int kAllRows = -1;
    static constexpr int kNoRows = 0;
    struct TClose {
        int checkRow = kAllRows;  // kAllRows, kNoRows or one row (wpi >= 1)
        bool summary = true;      // summary and schedule index
        int wpTempo = 1;          // the summary's usage figures (SumarSchedule's pWpTempo)
        bool wppIndex = true;     // the summary rebuilds the row orders
        bool history = true;      // off: the noted jobs wait for the next step
    };
    explicit TPlanEdit(TF_JobUnit& engine);
    TPlanEdit(TF_JobUnit& engine, TClose close);
    ~TPlanEdit();
    TPlanEdit(const TPlanEdit&) = delete;
    TPlanEdit& operator=(const TPlanEdit&) = delete;

    // Notes job `job` (an id) as changed: it goes into the history step.
    void note(int job);
    // Names a row the change touched besides those of the noted jobs.
    void touchRow(int wpi);
    // How the commit closes; a command may decide on the way.
    TClose& close() { return close_; }
    // Closes the change; a second commit does nothing.
    void commit();
    bool committed() const { return committed_; }

private:
    TF_JobUnit& e_;
    TClose close_;
    std::vector<int> rows_;
    bool committed_ = false;
};

}  // namespace merota
