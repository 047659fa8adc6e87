// "Improve plan": the model copied out of the engine, the decoder that turns
// row orders into a plan, the tabu search over critical swaps, and the
// engine's routine that takes a better plan in.

#include "engine/improve/improve.h"

#include "common/fatal.h"
#include "engine/core/jobunit.h"
#include "engine/core/listaccess.h"
#include "engine/core/planedit.h"
#include "engine/core/taskslot.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <queue>
#include <random>
#include <unordered_map>

namespace merota {

namespace {

// The engine's own tolerance: a load this little above capacity is no conflict.
constexpr double kCapTolerance = 0.001;

struct Node {
    std::int32_t jobi = 0, nti = 0, opi = 0, id = 0;
    int job = 0;       // model job
    int wp = 0;        // workplace id the operation is timed on
    int row = -1;      // model row whose capacity it takes; -1: none
    bool live = false;  // a task of the plan (the objective counts it)
    bool fixed = false;
    std::int32_t td = 0, tij = 0, ts = 0;
    double cap = 0;
    std::int32_t release = 0;
    std::int32_t start = 0, stop = 0, stopMa = 0, setMa = 0;  // as copied
};

struct Span {
    std::int32_t start = 0, stopMa = 0;
    double cap = 0;
    int node = -1;  // -1: a fixed operation
};

struct Row {
    double capacity = 1;
    bool disjunctive = true;  // no two of its operations fit side by side
    std::vector<int> seq;     // movable operations in the order of the copied plan
    std::vector<Span> fixed;  // fixed operations, by start
};

struct Job {
    std::int32_t due = 0;
    bool deadline = false;
};

struct Timing {
    std::int32_t start = 0, stop = 0, stopMa = 0, setMa = 0;
};

}  // namespace

struct PlanImprover::Model {
    std::vector<Node> nodes;
    std::vector<int> predFirst, preds;  // network predecessors, CSR
    std::vector<int> succFirst, succs;
    std::vector<Row> rows;
    std::vector<Job> jobs;
    // (predecessor, fixed operation): the fixed one keeps its start, so its
    // predecessors must still end by then.
    std::vector<std::pair<int, int>> intoFixed;
    int movable = 0;
    bool startConflicts = false;
    std::int32_t stopCap = 0;  // the start plan's stop; 0: none (it had conflicts)

    // The calendars, for a timing engine of the search's own.
    std::vector<TDaysRec> days;
    std::vector<TWPRec> wps;
    std::vector<std::int32_t> holidays;
    double fromDT = 0;
    std::int32_t startAt = 0;

    ImproveObjective objectiveOf(const std::vector<Timing>& t) const {
        ImproveObjective o;
        for (const auto& [u, v] : intoFixed)
            o.fixedOverrun += std::max(0, t[static_cast<std::size_t>(u)].stop - t[static_cast<std::size_t>(v)].start);
        std::vector<std::int32_t> finish(jobs.size(), std::numeric_limits<std::int32_t>::min());
        for (std::size_t v = 0; v < nodes.size(); ++v) {
            if (!nodes[v].live) continue;
            std::int32_t& f = finish[static_cast<std::size_t>(nodes[v].job)];
            f = std::max(f, t[v].stop);
            o.planStop = std::max(o.planStop, t[v].stop);
        }
        if (stopCap > 0) o.stopOverrun = std::max(0, o.planStop - stopCap);
        for (std::size_t j = 0; j < jobs.size(); ++j) {
            if (finish[j] == std::numeric_limits<std::int32_t>::min()) continue;
            const std::int64_t late = std::max<std::int64_t>(0, std::int64_t(finish[j]) - jobs[j].due);
            o.lateness += late;
            if (jobs[j].deadline) o.deadlineExcess += late;
            o.sumFinish += finish[j];
        }
        return o;
    }
};

PlanImprover::PlanImprover(const TF_JobUnit& e) : m_(std::make_unique<Model>()) {
    Model& m = *m_;
    m.days = e.fDays;
    m.wps = e.fWpList;
    m.holidays = e.fHoliList;
    m.fromDT = e.fFromDT;
    m.startAt = e.fStartAt;

    // Rows by schedule row (= workplace position).
    std::vector<int> rowOf(e.fWpList.size(), -1);
    std::vector<std::vector<std::pair<int, int>>> predPairs;  // per node: predecessors
    for (int jobi = 0; jobi < Size(e.fJobList); ++jobi) {
        const TJobRec& job = At(e.fJobList, jobi);
        // Only jobs with a task in the plan take part.
        bool inPlan = false;
        for (const TNtRec& arc : job.nt)
            for (const TOPRec& op : arc.op) {
                const TTaskRec* t = OwnTask(e.fSchedule, e.FindWp(op.wp), op);
                if (t && t->active == 1) inPlan = true;
            }
        if (!inPlan) continue;
        const int mj = Size(m.jobs);
        m.jobs.push_back({job.db_stop, job.deadline == 1});
        const std::int32_t release = std::max(job.db_start, e.fStartAt);

        // Arcs in the placement's walk order (from the back of the list), each
        // with the nodes that end it: its last operation, or for an arc
        // without operations the ends of the arcs before it.
        const int n = Size(job.nt);
        std::vector<std::vector<int>> ends(static_cast<std::size_t>(n));
        for (int ni = n - 1; ni >= 0; --ni) {
            const TNtRec& arc = At(job.nt, ni);
            std::vector<int> before;
            if (arc.first != 1)
                for (int x = ni + 1; x < n; ++x)
                    if (At(job.nt, x).b == arc.a)
                        for (int v : At(ends, x)) before.push_back(v);
            int prev = -1;
            for (int oi = Size(arc.op) - 1; oi >= 0; --oi) {
                const TOPRec& op = At(arc.op, oi);
                if (op.started < 0) continue;
                const int v = Size(m.nodes);
                Node nd;
                nd.jobi = jobi;
                nd.nti = ni;
                nd.opi = oi;
                nd.id = op.id;
                nd.job = mj;
                nd.wp = op.wp;
                nd.td = op.td;
                nd.tij = op.tij;
                nd.ts = op.ts;
                nd.cap = op.cap;
                nd.release = release;
                nd.start = op.start;
                nd.stop = op.stop;
                nd.stopMa = op.stopMa;
                nd.setMa = op.setMa;
                nd.fixed = job.shtyp == 2 || op.started > 0;
                const int wpi = e.FindWp(op.wp);
                const TTaskRec* t = OwnTask(e.fSchedule, wpi, op);
                nd.live = t && t->active == 1;
                if (nd.live && (t->konflikt == 1 || t->vmai >= 1)) m.startConflicts = true;
                if (nd.live && wpi > 0 && op.cap > kCapTolerance && op.td > 0) {
                    int& r = At(rowOf, wpi);
                    if (r < 0) {
                        r = Size(m.rows);
                        m.rows.emplace_back().capacity = At(e.fWpList, wpi).capacity;
                    }
                    // A demand above the capacity is a conflict wherever it
                    // stands; it takes no part in the row's orders.
                    if (op.cap - kCapTolerance <= At(m.rows, r).capacity) nd.row = r;
                }
                m.nodes.push_back(nd);
                predPairs.emplace_back();
                if (prev >= 0)
                    predPairs.back().push_back({prev, 0});
                else
                    for (int u : before) predPairs.back().push_back({u, 0});
                prev = v;
            }
            if (prev >= 0)
                At(ends, ni) = {prev};
            else
                At(ends, ni) = std::move(before);
        }
    }

    const int nn = Size(m.nodes);
    m.predFirst.assign(static_cast<std::size_t>(nn) + 1, 0);
    std::vector<int> succCount(static_cast<std::size_t>(nn), 0);
    for (int v = 0; v < nn; ++v) {
        auto& ps = At(predPairs, v);
        std::sort(ps.begin(), ps.end());
        ps.erase(std::unique(ps.begin(), ps.end()), ps.end());
        At(m.predFirst, v + 1) = At(m.predFirst, v) + Size(ps);
        for (const auto& p : ps) {
            m.preds.push_back(p.first);
            ++At(succCount, p.first);
            if (At(m.nodes, v).fixed) m.intoFixed.push_back({p.first, v});
        }
    }
    m.succFirst.assign(static_cast<std::size_t>(nn) + 1, 0);
    for (int v = 0; v < nn; ++v) At(m.succFirst, v + 1) = At(m.succFirst, v) + At(succCount, v);
    m.succs.assign(m.preds.size(), 0);
    std::vector<int> fill(m.succFirst.begin(), m.succFirst.end() - 1);
    for (int v = 0; v < nn; ++v)
        for (int k = At(m.predFirst, v); k < At(m.predFirst, v + 1); ++k) {
            const int u = At(m.preds, k);
            At(m.succs, At(fill, u)++) = v;
        }

    // Row orders: a topological order of the networks that follows the
    // copied starts, so the first orders are those of the plan and never
    // contradict a network.
    std::vector<int> indeg(static_cast<std::size_t>(nn));
    for (int v = 0; v < nn; ++v) At(indeg, v) = At(m.predFirst, v + 1) - At(m.predFirst, v);
    using Key = std::pair<std::int32_t, int>;
    std::priority_queue<Key, std::vector<Key>, std::greater<>> ready;
    for (int v = 0; v < nn; ++v)
        if (At(indeg, v) == 0) ready.push({At(m.nodes, v).start, v});
    std::vector<double> minCap(m.rows.size(), std::numeric_limits<double>::max());
    std::vector<double> minCap2(m.rows.size(), std::numeric_limits<double>::max());
    while (!ready.empty()) {
        const int v = ready.top().second;
        ready.pop();
        Node& nd = At(m.nodes, v);
        if (nd.row >= 0) {
            Row& r = At(m.rows, nd.row);
            if (nd.fixed)
                r.fixed.push_back({nd.start, nd.stopMa, nd.cap, -1});
            else
                r.seq.push_back(v);
            double& a = At(minCap, nd.row);
            double& b = At(minCap2, nd.row);
            if (nd.cap < a) {
                b = a;
                a = nd.cap;
            } else if (nd.cap < b) {
                b = nd.cap;
            }
        }
        for (int k = At(m.succFirst, v); k < At(m.succFirst, v + 1); ++k) {
            const int w = At(m.succs, k);
            if (--At(indeg, w) == 0) ready.push({At(m.nodes, w).start, w});
        }
    }
    for (int r = 0; r < Size(m.rows); ++r) {
        Row& row = At(m.rows, r);
        std::sort(row.fixed.begin(), row.fixed.end(),
                  [](const Span& x, const Span& y) { return x.start < y.start; });
        row.disjunctive = At(minCap2, r) == std::numeric_limits<double>::max() ||
                          At(minCap, r) + At(minCap2, r) - kCapTolerance > row.capacity;
    }
    for (const Node& nd : m.nodes) m.movable += nd.fixed ? 0 : 1;
    if (!m.startConflicts)
        for (const Node& nd : m.nodes)
            if (nd.live) m.stopCap = std::max(m.stopCap, nd.stop);
}

PlanImprover::~PlanImprover() = default;

ImproveObjective PlanImprover::StartObjective() const {
    std::vector<Timing> t(m_->nodes.size());
    for (std::size_t v = 0; v < t.size(); ++v) {
        const Node& nd = m_->nodes[v];
        t[v] = {nd.start, nd.stop, nd.stopMa, nd.setMa};
    }
    return m_->objectiveOf(t);
}

namespace {

// Row orders to plan: places every operation at its earliest start under the
// networks, the row orders, the capacities and the fixed operations.
class Decoder {
public:
    Decoder(const PlanImprover::Model& m, TF_JobUnit& timing)
        : m_(m), tm_(timing), n_(Size(m.nodes)) {
        t.resize(m.nodes.size());
        cause.resize(m.nodes.size());
        cacheAt_.assign(m.nodes.size(), std::numeric_limits<std::int32_t>::min());
        cache_.resize(m.nodes.size());
        indeg_.resize(m.nodes.size());
        seqPrev_.resize(m.nodes.size());
        seqNext_.resize(m.nodes.size());
        mark_.assign(m.nodes.size(), 0);
    }

    // False when the orders contradict the networks (a cycle).
    bool Decode(const std::vector<std::vector<int>>& seqs) {
        ++evaluations;
        std::fill(seqPrev_.begin(), seqPrev_.end(), -1);
        std::fill(seqNext_.begin(), seqNext_.end(), -1);
        for (const auto& s : seqs)
            for (std::size_t k = 0; k < s.size(); ++k) {
                if (k > 0) seqPrev_[static_cast<std::size_t>(s[k])] = s[k - 1];
                if (k + 1 < s.size()) seqNext_[static_cast<std::size_t>(s[k])] = s[k + 1];
            }
        stack_.clear();
        for (int v = 0; v < n_; ++v) {
            At(indeg_, v) = At(m_.predFirst, v + 1) - At(m_.predFirst, v) + (At(seqPrev_, v) >= 0 ? 1 : 0);
            if (At(indeg_, v) == 0) stack_.push_back(v);
        }
        int done = 0;
        while (!stack_.empty()) {
            const int v = stack_.back();
            stack_.pop_back();
            place(v);
            ++done;
            for (int k = At(m_.succFirst, v); k < At(m_.succFirst, v + 1); ++k) {
                const int w = At(m_.succs, k);
                if (--At(indeg_, w) == 0) stack_.push_back(w);
            }
            const int w = At(seqNext_, v);
            if (w >= 0 && --At(indeg_, w) == 0) stack_.push_back(w);
        }
        if (done < n_) return false;
        objective = m_.objectiveOf(t);
        return true;
    }

    int SeqPrev(int v) const { return At(seqPrev_, v); }

    // The plan of the last Decode with row neighbours u and v swapped (u
    // right before v), evaluated by re-placing only what the swap can reach;
    // the objective is left in `objective`, the times as they were. False
    // when the swap closes a cycle.
    bool EvaluateSwap(int u, int v) {
        ++evaluations;
        if (At(seqNext_, u) != v) return false;
        relink(u, v);
        ++epoch_;
        reach_.clear();
        const auto mark = [&](int w) {
            if (At(mark_, w) == epoch_) return;
            At(mark_, w) = epoch_;
            reach_.push_back(w);
        };
        mark(v);
        mark(u);
        for (std::size_t i = 0; i < reach_.size(); ++i) {
            const int w = reach_[i];
            for (int k = At(m_.succFirst, w); k < At(m_.succFirst, w + 1); ++k) mark(At(m_.succs, k));
            if (At(seqNext_, w) >= 0) mark(At(seqNext_, w));
        }
        stack_.clear();
        saved_.clear();
        for (const int w : reach_) {
            int d = At(seqPrev_, w) >= 0 && At(mark_, At(seqPrev_, w)) == epoch_ ? 1 : 0;
            for (int k = At(m_.predFirst, w); k < At(m_.predFirst, w + 1); ++k)
                d += At(mark_, At(m_.preds, k)) == epoch_ ? 1 : 0;
            At(indeg_, w) = d;
            if (d == 0) stack_.push_back(w);
            saved_.push_back(At(t, w));
        }
        std::size_t done = 0;
        while (!stack_.empty()) {
            const int w = stack_.back();
            stack_.pop_back();
            place(w);
            ++done;
            for (int k = At(m_.succFirst, w); k < At(m_.succFirst, w + 1); ++k) {
                const int x = At(m_.succs, k);
                if (--At(indeg_, x) == 0) stack_.push_back(x);
            }
            const int x = At(seqNext_, w);
            if (x >= 0 && --At(indeg_, x) == 0) stack_.push_back(x);
        }
        const bool ok = done == reach_.size();
        if (ok) objective = m_.objectiveOf(t);
        for (std::size_t i = 0; i < reach_.size(); ++i) At(t, reach_[i]) = saved_[i];
        unlink(u, v);
        return ok;
    }

    std::vector<Timing> t;
    // What held each operation back: its network predecessor (kind 1), an
    // operation of its row (kind 2) or nothing movable (kind 0).
    struct Cause {
        int node = -1;
        int kind = 0;
    };
    std::vector<Cause> cause;
    ImproveObjective objective;
    std::int64_t evaluations = 0;

private:
    // Row order a u v b becomes a v u b, and back.
    void relink(int u, int v) {
        const int a = At(seqPrev_, u), b = At(seqNext_, v);
        At(seqPrev_, v) = a;
        At(seqNext_, v) = u;
        At(seqPrev_, u) = v;
        At(seqNext_, u) = b;
        if (a >= 0) At(seqNext_, a) = v;
        if (b >= 0) At(seqPrev_, b) = u;
    }
    void unlink(int u, int v) {
        const int a = At(seqPrev_, v), b = At(seqNext_, u);
        At(seqPrev_, u) = a;
        At(seqNext_, u) = v;
        At(seqPrev_, v) = u;
        At(seqNext_, v) = b;
        if (a >= 0) At(seqNext_, a) = u;
        if (b >= 0) At(seqPrev_, b) = v;
    }

    const Timing& timeFrom(int v, std::int32_t from) {
        Timing& c = At(cache_, v);
        if (At(cacheAt_, v) != from) {
            const Node& nd = At(m_.nodes, v);
            tm_.TimeToMaFromStartMin(nd.wp, 0, from, nd.td, nd.tij, nd.ts, tr_);
            c = {tr_.Start, tr_.Stop, tr_.StopMa, tr_.setMa};
            At(cacheAt_, v) = from;
        }
        return c;
    }

    void place(int v) {
        const Node& nd = At(m_.nodes, v);
        Cause& why = At(cause, v);
        why = {};
        if (nd.fixed) {
            At(t, v) = {nd.start, nd.stop, nd.stopMa, nd.setMa};
            return;
        }
        std::int32_t s = nd.release;
        for (int k = At(m_.predFirst, v); k < At(m_.predFirst, v + 1); ++k) {
            const int u = At(m_.preds, k);
            if (At(t, u).stop > s || (At(t, u).stop == s && why.node < 0)) {
                s = At(t, u).stop;
                why = {u, 1};
            }
        }
        if (nd.row < 0) {
            At(t, v) = timeFrom(v, s);
            return;
        }
        const Row& row = At(m_.rows, nd.row);
        const int prev = At(seqPrev_, v);
        if (row.disjunctive) {
            if (prev >= 0 && At(t, prev).stopMa >= s) {
                s = At(t, prev).stopMa;
                why = {prev, 2};
            }
            for (;;) {
                const Timing& x = timeFrom(v, s);
                const Span* hit = nullptr;
                for (const Span& f : row.fixed) {
                    if (f.start >= x.stopMa) break;
                    if (f.stopMa > x.start && f.stopMa > f.start) {
                        hit = &f;
                        break;
                    }
                }
                if (!hit) {
                    At(t, v) = x;
                    return;
                }
                s = hit->stopMa;
                why = {};
            }
        }
        // Side by side: after the row's previous start, where the load leaves room.
        if (prev >= 0 && At(t, prev).start >= s) {
            s = At(t, prev).start;
            why = {prev, 2};
        }
        // Every operation before it in the row order is placed already.
        placed_.clear();
        for (int w = prev; w >= 0; w = At(seqPrev_, w))
            placed_.push_back({At(t, w).start, At(t, w).stopMa, At(m_.nodes, w).cap, w});
        const std::vector<Span>& placed = placed_;
        for (;;) {
            const Timing& x = timeFrom(v, s);
            over_.clear();
            for (const Span& f : row.fixed) {
                if (f.start >= x.stopMa) break;
                if (f.stopMa > x.start && f.stopMa > f.start) over_.push_back(f);
            }
            for (const Span& f : placed)
                if (f.start < x.stopMa && f.stopMa > x.start && f.stopMa > f.start) over_.push_back(f);
            const Span* first = nullptr;  // the earliest to end of those in the way
            bool fits = true;
            const auto loadAt = [&](std::int32_t at) {
                double load = nd.cap;
                for (const Span& f : over_)
                    if (f.start <= at && at < f.stopMa) load += f.cap;
                return load;
            };
            if (loadAt(x.start) - kCapTolerance > row.capacity) fits = false;
            for (std::size_t i = 0; fits && i < over_.size(); ++i)
                if (over_[i].start > x.start && loadAt(over_[i].start) - kCapTolerance > row.capacity) fits = false;
            if (fits) {
                At(t, v) = x;
                return;
            }
            for (const Span& f : over_)
                if (!first || f.stopMa < first->stopMa) first = &f;
            s = std::max(first->stopMa, s + 1);
            why = first->node >= 0 ? Cause{prev, 2} : Cause{};
        }
    }

    const PlanImprover::Model& m_;
    TF_JobUnit& tm_;
    int n_;
    std::vector<std::int32_t> cacheAt_;
    std::vector<Timing> cache_;
    std::vector<int> indeg_, seqPrev_, seqNext_, stack_;
    std::vector<Span> placed_, over_;
    std::vector<int> mark_, reach_;
    int epoch_ = 0;
    std::vector<Timing> saved_;
    TTransRec tr_;
};

std::uint64_t PairKey(int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

}  // namespace

ImproveResult PlanImprover::Run(const ImproveOptions& options) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0 = Clock::now();
    const auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
    };
    const Model& m = *m_;
    ImproveResult res;
    res.before = StartObjective();
    res.after = res.before;
    res.startConflicts = m.startConflicts;
    res.operations = m.movable;
    if (m.movable == 0) return res;

    // A timing engine of the search's own: the calendar searches keep caches.
    TF_JobUnit timing;
    timing.fDays = m.days;
    timing.fWpList = m.wps;
    timing.fHoliList = m.holidays;
    timing.fFromDT = m.fromDT;
    timing.fStartAt = m.startAt;

    const std::int64_t budgetMs = options.seconds > 0 ? static_cast<std::int64_t>(options.seconds * 1000) : 0;
    if (budgetMs == 0 && options.maxIterations <= 0) return res;
    std::mt19937_64 rng(options.seed);
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

    try {
        Decoder dec(m, timing);
        std::vector<std::vector<int>> cur(m.rows.size());
        for (std::size_t r = 0; r < m.rows.size(); ++r) cur[r] = m.rows[r].seq;
        if (!dec.Decode(cur)) return res;
        std::vector<std::vector<int>> best = cur;
        ImproveObjective bestObj = dec.objective;
        ImproveObjective curObj = dec.objective;
        std::vector<Timing> bestTimes = dec.t;

        // Where each movable node sits in its row.
        std::vector<int> pos(m.nodes.size(), -1);
        const auto index = [&] {
            for (const auto& s : cur)
                for (std::size_t k = 0; k < s.size(); ++k) pos[static_cast<std::size_t>(s[k])] = static_cast<int>(k);
        };
        index();
        const auto swap = [&](int u, int v) {
            const int r = m.nodes[static_cast<std::size_t>(u)].row;
            auto& s = cur[static_cast<std::size_t>(r)];
            std::swap(s[static_cast<std::size_t>(pos[static_cast<std::size_t>(u)])],
                      s[static_cast<std::size_t>(pos[static_cast<std::size_t>(v)])]);
            std::swap(pos[static_cast<std::size_t>(u)], pos[static_cast<std::size_t>(v)]);
        };

        // The moves of the current plan: swaps of a node with its row
        // predecessor along the critical path of a job the objective hinges on.
        std::vector<std::pair<int, int>> moves;
        std::vector<std::int32_t> finish(m.jobs.size());
        std::vector<int> lastNode(m.jobs.size());
        const auto collectMoves = [&] {
            moves.clear();
            std::fill(finish.begin(), finish.end(), std::numeric_limits<std::int32_t>::min());
            std::fill(lastNode.begin(), lastNode.end(), -1);
            int stopNode = -1;
            for (int v = 0; v < Size(m.nodes); ++v) {
                const Node& nd = At(m.nodes, v);
                if (!nd.live) continue;
                const std::int32_t s = At(dec.t, v).stop;
                if (s > At(finish, nd.job)) {
                    At(finish, nd.job) = s;
                    At(lastNode, nd.job) = v;
                }
                if (stopNode < 0 || s > At(dec.t, stopNode).stop) stopNode = v;
            }
            std::vector<int> late, lateDeadline;
            int worst = -1;
            for (int j = 0; j < Size(m.jobs); ++j) {
                if (At(lastNode, j) < 0 || At(finish, j) <= At(m.jobs, j).due) continue;
                late.push_back(j);
                if (At(m.jobs, j).deadline) lateDeadline.push_back(j);
                if (worst < 0 || At(finish, j) - At(m.jobs, j).due > At(finish, worst) - At(m.jobs, worst).due)
                    worst = j;
            }
            for (int attempt = 0; attempt < 4 && moves.empty(); ++attempt) {
                int target = stopNode;
                if (!lateDeadline.empty()) {
                    target = At(lastNode, At(lateDeadline, static_cast<int>(pick(lateDeadline.size()))));
                } else if (dec.objective.stopOverrun > 0 && attempt == 0) {
                    target = stopNode;
                } else if (!late.empty()) {
                    target = attempt == 0 && rng() % 2 == 0
                                 ? At(lastNode, worst)
                                 : At(lastNode, At(late, static_cast<int>(pick(late.size()))));
                } else if (attempt > 0 || rng() % 4 == 0) {
                    const int j = static_cast<int>(pick(m.jobs.size()));
                    if (At(lastNode, j) >= 0) target = At(lastNode, j);
                }
                for (int v = target, steps = 0; v >= 0 && steps <= Size(m.nodes); ++steps) {
                    const auto& c = At(dec.cause, v);
                    if (c.kind == 2) {
                        const int u = dec.SeqPrev(v);
                        if (u >= 0) moves.push_back({u, v});
                    }
                    v = c.node;
                }
            }
            std::sort(moves.begin(), moves.end());
            moves.erase(std::unique(moves.begin(), moves.end()), moves.end());
            // A long path: a fair share of it, chosen by the seed.
            constexpr std::size_t kMaxMoves = 32;
            while (moves.size() > kMaxMoves) {
                const std::size_t k = pick(moves.size());
                moves[k] = moves.back();
                moves.pop_back();
            }
        };

        std::unordered_map<std::uint64_t, std::int64_t> tabu;
        std::int64_t iter = 0, stall = 0, lastReport = -1000;
        int emptyRuns = 0;
        const std::int64_t stallLimit = std::max<std::int64_t>(500, 4 * m.movable);
        const int tenureBase = 6 + static_cast<int>(std::min<std::int64_t>(10, m.movable / 40));
        bool stop = false;
        while (!stop) {
            if (options.maxIterations > 0 && iter >= options.maxIterations) break;
            if ((iter & 15) == 0 || budgetMs > 0) {
                const std::int64_t ms = elapsedMs();
                if (budgetMs > 0 && ms >= budgetMs) break;
                if (options.progress && ms - lastReport >= 100) {
                    lastReport = ms;
                    if (!options.progress({ms, budgetMs, iter, bestObj})) {
                        res.cancelled = true;
                        break;
                    }
                }
            }
            ++iter;
            collectMoves();
            if (moves.empty()) {
                // No critical path holds a row to reorder, not even after
                // restarts: no swap can make the plan better.
                if (++emptyRuns > 50) break;
                stall = stallLimit;
            } else {
                emptyRuns = 0;
            }
            int chosen = -1;
            ImproveObjective chosenObj;
            for (int k = 0; k < Size(moves); ++k) {
                const auto [u, v] = At(moves, k);
                if (!dec.EvaluateSwap(u, v)) continue;
                const bool isTabu = [&] {
                    const auto it = tabu.find(PairKey(v, u));
                    return it != tabu.end() && it->second > iter;
                }();
                if (isTabu && !(dec.objective < bestObj)) continue;
                if (chosen < 0 || dec.objective < chosenObj) {
                    chosen = k;
                    chosenObj = dec.objective;
                }
            }
            if (chosen < 0 && !moves.empty()) chosen = static_cast<int>(pick(moves.size()));
            if (chosen >= 0) {
                const auto [u, v] = At(moves, chosen);
                swap(u, v);
                tabu[PairKey(u, v)] = iter + tenureBase + static_cast<std::int64_t>(rng() % 6);
            }
            if (!dec.Decode(cur)) {
                // Cannot happen for a swap that decoded before; start over from the best.
                cur = best;
                index();
                dec.Decode(cur);
            }
            curObj = dec.objective;
            if (curObj < bestObj) {
                bestObj = curObj;
                best = cur;
                bestTimes = dec.t;
                stall = 0;
            } else if (++stall > stallLimit) {
                // Restart from the best plan, shaken by a few random critical swaps.
                cur = best;
                index();
                dec.Decode(cur);
                tabu.clear();
                const int kicks = 2 + static_cast<int>(rng() % 4);
                for (int k = 0; k < kicks; ++k) {
                    collectMoves();
                    if (moves.empty()) break;
                    const auto [u, v] = moves[pick(moves.size())];
                    swap(u, v);
                    if (!dec.Decode(cur)) {
                        swap(u, v);
                        dec.Decode(cur);
                    }
                }
                curObj = dec.objective;
                stall = 0;
            }
            if (tabu.size() > 4096)
                for (auto it = tabu.begin(); it != tabu.end();) it = it->second <= iter ? tabu.erase(it) : std::next(it);
        }
        res.iterations = iter;
        res.evaluations = dec.evaluations;
        res.after = bestObj;
        if (!m.startConflicts) {
            res.improved = bestObj < res.before;
        } else if (bestObj.fixedOverrun <= res.before.fixedOverrun) {
            // Every plan the search decodes is free of conflicts. It replaces
            // a plan with conflicts at once only where it costs nothing a
            // planner watches; otherwise the planner decides.
            const bool noWorse = bestObj.deadlineExcess <= res.before.deadlineExcess &&
                                 bestObj.lateness <= res.before.lateness && bestObj.planStop <= res.before.planStop;
            res.improved = noWorse;
            res.worseWithoutConflicts = !noWorse;
        }
        if (res.improved || res.worseWithoutConflicts) {
            res.times.reserve(m.nodes.size());
            for (std::size_t v = 0; v < m.nodes.size(); ++v) {
                const Node& nd = m.nodes[v];
                if (nd.fixed) continue;
                const Timing& x = bestTimes[v];
                res.times.push_back({nd.jobi, nd.nti, nd.opi, nd.id, x.start, x.stop, x.stopMa, x.setMa});
            }
        } else {
            res.after = res.before;
        }
    } catch (const CommandAborted&) {
        // A calendar without working time: the plan stays as it is.
        res.improved = false;
        res.worseWithoutConflicts = false;
        res.times.clear();
        res.after = res.before;
    }
    res.ms = elapsedMs();
    if (options.progress) options.progress({res.ms, budgetMs, res.iterations, res.after});
    return res;
}

// ---- the engine's side ----

int TF_JobUnit::TakeImprovedPlan(const ImproveResult& result) {
    if (!result.takes()) return 0;
    std::vector<char> changed(fJobList.size(), 0);
    for (const ImproveOpTime& x : result.times) {
        if (!InRange(fJobList, x.jobi)) continue;
        TJobRec& job = At(fJobList, x.jobi);
        if (!InRange(job.nt, x.nti) || !InRange(At(job.nt, x.nti).op, x.opi)) continue;
        TOPRec& op = At(At(job.nt, x.nti).op, x.opi);
        if (op.id != x.id) continue;  // the plan changed under the search
        if (op.start == x.start && op.stop == x.stop && op.stopMa == x.stopMa && op.setMa == x.setMa) continue;
        op.start = x.start;
        op.stop = x.stop;
        op.stopMa = x.stopMa;
        op.setMa = x.setMa;
        At(changed, x.jobi) = 1;
    }
    int count = 0;
    for (int jobi = 0; jobi < Size(fJobList); ++jobi) {
        if (!At(changed, jobi)) continue;
        TJobRec& job = At(fJobList, jobi);
        for (TNtRec& arc : job.nt) {
            bool any = false;
            for (const TOPRec& op : arc.op) {
                if (op.started < 0) continue;
                arc.start = any ? std::min(arc.start, op.start) : op.start;
                any = true;
            }
            // The operations are kept by ix descending: the first live one is the last.
            for (const TOPRec& op : arc.op)
                if (op.started >= 0) {
                    arc.stop = op.stop;
                    break;
                }
        }
        JobStartStopRecalc(jobi);
        OpToSchedule(jobi);
        AddToSave(job.id);
        ++count;
    }
    return count;
}

ImproveResult TF_JobUnit::ImprovePlan(const ImproveOptions& options) {
    PlanImprover improver(*this);
    ImproveResult result = improver.Run(options);
    result.consented = options.acceptWorseWithoutConflicts;
    if (!result.takes()) return result;
    // Unlike the chart's command, the whole command rebuilds the row orders.
    TPlanEdit edit(*this, {.checkRow = TPlanEdit::kAllRows, .summary = true, .wpTempo = 1, .wppIndex = true, .history = true});
    edit.run([&] { TakeImprovedPlan(result); });
    return result;
}

int TF_JobUnit::ApplyImprovedPlan(const ImproveResult& result) {
    TPlanEdit edit(*this, TPlanEdit::ChartClose());
    return edit.run([&] {
        const int changed = TakeImprovedPlan(result);
        if (changed == 0) edit.discard();
        return changed;
    });
}

}  // namespace merota
