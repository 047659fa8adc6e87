#pragma once
// TPlanEdit: the one way a command changes the plan. A command opens an edit,
// changes the plan through the engine's operations (the jobs they change are
// noted for the history on the way) and commits. The commit closes the change
// in a fixed order: the conflict check of the touched rows, the summary, the
// schedule index, one planChanged signal naming the jobs and rows that
// changed, and one history step.
//
// A command stopped by an exception keeps what it changed up to there (no
// roll back: a copy of the whole plan at every frame would cost each command
// its size, and every placement leaves whole jobs, which Back undoes), and
// its frame still runs every closing step, so the index, the summary, the
// redraw and the history never stay behind the plan. A closing step that
// throws does not stop the later ones; the first failure reaches the caller
// once all have run. A FatalError is never held back: the program ends.

#include "engine/core/planchange.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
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
        // A command that only moves tasks: when no task of a noted job has a
        // new time, the commit writes no history step (Back would undo
        // nothing), and the notes wait for the next step.
        bool onlyIfMoved = false;
    };
    // The closings the commands share.
    // A chart command: the row it started from (or every row) checked, the
    // chart's row order kept.
    static constexpr TClose ChartClose(int checkRow = kAllRows) {
        return {.checkRow = checkRow, .summary = true, .wpTempo = 1, .wppIndex = false, .history = true};
    }
    // A chart command that moves tasks (a shift, a gap, a compaction, a
    // resolution): no history step when it moved nothing.
    static constexpr TClose MoveClose(int checkRow = kAllRows) {
        TClose c = ChartClose(checkRow);
        c.onlyIfMoved = true;
        return c;
    }
    // Only the signal: the display rows rotated, a path marked, the workplaces
    // or the sequence list reloaded. Nothing is checked (a check would sort
    // rotated rows back), summed up or written into the history.
    static constexpr TClose SignalOnly() {
        return {.checkRow = kNoRows, .summary = false, .wpTempo = 0, .wppIndex = false, .history = false};
    }

    explicit TPlanEdit(TF_JobUnit& engine);
    TPlanEdit(TF_JobUnit& engine, TClose close);
    // Not noexcept: an edit left by a plain return commits here and a
    // failure of the closing goes on to the caller.
    ~TPlanEdit() noexcept(false);
    TPlanEdit(const TPlanEdit&) = delete;
    TPlanEdit& operator=(const TPlanEdit&) = delete;

    // Notes job `job` (an id) as changed: it goes into the history step.
    void note(int job);
    // Names a row the change touched besides those of the noted jobs.
    void touchRow(int wpi);
    // How the commit closes; a command may decide on the way.
    TClose& close() { return close_; }
    // Runs the conflict check, the summary and the index now, as the commit
    // will: the command goes on against a plan checked so far. No signal, no
    // history step.
    void settle();
    // Closes the change; a second commit does nothing. Done only once every
    // step has run.
    void commit();
    bool committed() const { return state_ == State::Closed; }
    // The command changed nothing, or put the plan back as it found it: no
    // closing step runs and nothing is signalled.
    void discard() { state_ = State::Closed; }

    // Runs the command's work and commits. When the work throws, the frame
    // closes before the exception goes on; a FatalError of the closing takes
    // its place (the program ends), any other failure of the closing gives way
    // to the work's own. Answers what the work answers.
    template <class Work>
    auto run(Work&& work) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            try {
                work();
            } catch (...) {
                closeAfterFailure();
                throw;
            }
            commit();
        } else {
            std::optional<Result> result;
            try {
                result.emplace(work());
            } catch (...) {
                closeAfterFailure();
                throw;
            }
            commit();
            return std::move(*result);
        }
    }

private:
    enum class State { Open, Closing, Closed };
    void closeAfterFailure();
    // One closing step; a failure other than FatalError is kept in `failure`.
    template <class Step>
    void closingStep(TCloseStep step, std::exception_ptr& failure, Step&& work);

    // Per job id, a fingerprint of its tasks' rows and times.
    using TaskTimes = std::unordered_map<int, std::uint64_t>;
    TaskTimes TimesNow() const;
    bool NotedJobsMoved() const;

    TF_JobUnit& e_;
    TClose close_;
    std::optional<TaskTimes> timesAtOpen_;
    std::vector<int> rows_;
    State state_ = State::Open;
    int uncaughtAtOpen_;
};

}  // namespace merota
