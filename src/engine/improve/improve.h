#pragma once
// "Improve plan": a local search for a better plan under every rule the
// engine plans by. PlanImprover copies what the search needs out of the
// engine (the plan's operations, the rows' capacities, the calendars), so
// the search runs without the database, the history or the engine itself,
// on any thread. The engine takes the result in with ApplyImprovedPlan.
//
// A solution is the order of the movable operations on each workplace row.
// It is decoded by placing each operation, in an order that respects both
// the job networks and the row orders, at its earliest start on its
// workplace's working time (the engine's own timing): after its network
// predecessors, after its row predecessor (capacity 1) or where the row's
// load leaves room for its demand (fractional capacities), never inside a
// fixed operation. Started operations and every operation of a locked job
// stay where they are. The search first builds row orders afresh by
// dispatching rules (the least work left first, jobs near the plan stop or a
// deadline before them), then rebuilds around the best plan, then runs a
// tabu search (restarts from the best plan) over swaps of row neighbours at
// the ends of the critical blocks of the job the objective hinges on (the
// plan stop's or a late job's): runs of operations each held by the one
// before it on their row. Each swap is first estimated from the operations'
// starts and the longest chains after them; only the best two or three are
// re-timed exactly, and the exact plan decides. Every candidate is a plan
// without capacity conflicts. Several search threads may
// run, each on its own copy of the decoder and timing engine; they share only
// the best plan found (under a mutex) and a stop flag.

#include <QString>

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace merota {

class TF_JobUnit;

// Lexicographic: a plan is better when it is lower in the first field that
// differs. Binding deadlines come first: a plan that overruns one less is
// better whatever else it does; then the plan stop is kept from growing.
struct ImproveObjective {
    // Minutes by which movable operations end after the start of a fixed
    // operation that follows them (started, or of a locked job): a plan that
    // runs work after the step it depends on cannot be carried out, so this
    // comes before everything else.
    std::int64_t fixedOverrun = 0;
    std::int64_t deadlineExcess = 0;  // minutes past the due date of deadline jobs, summed
    // Minutes the plan stop lies beyond that of the plan the search started
    // from (when that had no conflicts): less lateness is no reason to finish
    // the whole plan later.
    std::int32_t stopOverrun = 0;
    std::int64_t lateness = 0;        // minutes past the due date (job_stop), summed over jobs
    std::int32_t planStop = 0;        // latest operation stop
    std::int64_t sumFinish = 0;       // sum of the jobs' finish minutes
    friend auto operator<=>(const ImproveObjective&, const ImproveObjective&) = default;
};

struct ImproveProgress {
    std::int64_t elapsedMs = 0;
    std::int64_t budgetMs = 0;  // 0: no time budget
    std::int64_t iterations = 0;
    ImproveObjective best;
};

struct ImproveOptions {
    double seconds = 10;           // time budget; 0 or less: none (then maxIterations must bound it)
    std::uint64_t seed = 1;        // same seed and iteration count: same plan
    std::int64_t maxIterations = 0;  // 0: until the time is up (each thread's count)
    // Search threads sharing the best plan; the first runs on the caller's
    // thread. With one, the same seed and iteration count give the same plan;
    // with more, which thread finds what depends on timing.
    int threads = 1;
    // Called about ten times a second; answering false cancels the search,
    // which then answers the best plan found so far.
    std::function<bool(const ImproveProgress&)> progress;
    // From a plan with conflicts: take a plan without them even when it is
    // later on deadlines, lateness or plan stop (the planner said so).
    bool acceptWorseWithoutConflicts = false;
    // Each move the search keeps is placed again from scratch and compared
    // (moveMismatches): a check for the tests, slow.
    bool checkMoves = false;
};

// Search threads for a planner's run: both cores where there are two.
int ImproveThreadsDefault();

// New times of one operation, by its position in the engine's job list.
struct ImproveOpTime {
    std::int32_t jobi = 0, nti = 0, opi = 0;
    std::int32_t id = 0;  // the operation, checked before its times are taken
    std::int32_t start = 0, stop = 0, stopMa = 0, setMa = 0;
};

struct ImproveResult {
    ImproveObjective before, after;
    bool startConflicts = false;  // the plan it started from had capacity conflicts
    // times hold a better plan; from a plan with conflicts, one without them
    // that is no later on deadlines, lateness and plan stop
    bool improved = false;
    // From a plan with conflicts: times hold a plan without them that is
    // later on deadlines, lateness or plan stop. It is taken in only when the
    // planner agrees (consented).
    bool worseWithoutConflicts = false;
    bool consented = false;
    bool cancelled = false;
    std::int64_t iterations = 0;
    std::int64_t evaluations = 0;
    std::int64_t moveMismatches = 0;  // with checkMoves
    std::int64_t ms = 0;
    int operations = 0;  // operations the search could move
    // The lateness if no operation waited for its workplace: no plan is less
    // late (0 when the search did not run).
    std::int64_t latenessFloor = 0;
    std::vector<ImproveOpTime> times;  // every movable operation; empty unless improved or worseWithoutConflicts

    // Whether ApplyImprovedPlan takes the times in.
    bool takes() const { return improved || (worseWithoutConflicts && consented); }
};

class PlanImprover {
public:
    // Copies the plan and the calendars out of `engine` (needs the job list,
    // the schedule and the calendars loaded).
    explicit PlanImprover(const TF_JobUnit& engine);
    ~PlanImprover();
    PlanImprover(const PlanImprover&) = delete;
    PlanImprover& operator=(const PlanImprover&) = delete;

    // The search. Touches nothing outside this object.
    ImproveResult Run(const ImproveOptions& options);

    // The objective of the plan as it was copied.
    ImproveObjective StartObjective() const;

    struct Model;  // the copy (improve.cpp)

    // A timing engine for one search thread: the copied calendars.
    static void SetUpTiming(const Model& m, TF_JobUnit& timing);

private:
    std::unique_ptr<Model> m_;
};

}  // namespace merota
