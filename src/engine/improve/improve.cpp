// "Improve plan": the model copied out of the engine, the decoder that turns
// row orders into a plan, the plans built by rule, the tabu search over
// critical swaps, and the engine's routine that takes a better plan in.

#include "engine/improve/improve.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "engine/core/jobunit.h"
#include "engine/core/listaccess.h"
#include "engine/core/planedit.h"
#include "engine/core/taskslot.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <mutex>
#include <queue>
#include <random>
#include <thread>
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

// The working stretches of each workplace as the engine's timing walks them
// (each found by the engine's own search from the end of the one before),
// with the working minutes before each: an operation is then timed by two
// binary searches instead of a walk over the days. A workplace whose search
// answers otherwise for a minute inside a stretch is left to the engine.
class WorkCalendar {
public:
    WorkCalendar(const PlanImprover::Model& m, TF_JobUnit& timing) : m_(m), tm_(timing) {}

    // Times an operation from minute `from` as TimeToMaFromStartMin does;
    // false when the table cannot answer (the caller asks the engine).
    bool Time(int wp, std::int32_t from, int td, int tij, int ts, Timing& out) {
        Table& tb = table(wp);
        if (!tb.usable || from < tb.begin) return false;
        if (tij <= 0) tij = td;
        std::int64_t base = 0;
        std::int32_t start = 0;
        if (!startAt(tb, from, start, base)) return false;
        if (td <= 0) {
            out = {start, start, start, start};
            return true;
        }
        std::int32_t stop = 0, stopMa = 0, setMa = start;
        if (!endAfter(tb, base + tij, stop) || !endAfter(tb, base + td, stopMa)) return false;
        if (ts < td && ts > 0 && !endAfter(tb, base + ts, setMa)) return false;
        out = {start, stop, stopMa, setMa};
        return true;
    }

private:
    struct Table {
        bool built = false, usable = true, ended = false;
        int wp = 0;
        const TMachineRec* ma = nullptr;
        std::int32_t begin = 0;
        std::vector<std::int32_t> t1, t2;
        std::vector<std::int64_t> before;  // working minutes before each stretch
    };

    Table& table(int wp) {
        Table& tb = tables_[wp];
        if (!tb.built) {
            tb.built = true;
            tb.begin = m_.startAt;
            const int wpi = tm_.FindWp(wp);
            tb.usable = wpi >= 0;
            tb.wp = wp;
            if (tb.usable) tb.ma = &At(tm_.plan().fWpList, wpi).ma;
        }
        return tb;
    }

    // Appends stretches until one ends after `minute` (or the table ends).
    bool reach(Table& tb, std::int32_t minute) {
        constexpr std::int32_t kLast = static_cast<std::int32_t>((91678.0 - kUnixEpochDt) * kMinutesPerDay);
        while (tb.usable && !tb.ended && (tb.t2.empty() || tb.t2.back() <= minute)) {
            const std::int32_t from = tb.t2.empty() ? tb.begin : tb.t2.back();
            if (from >= kLast) {
                tb.ended = true;
                break;
            }
            const TShiftDayRec s = tm_.ShiftDayFromStartMin(*tb.ma, from, 0, tb.wp);
            if (s.t2 <= s.realStart || s.realStart < from) {
                tb.usable = false;
                break;
            }
            // A minute inside the stretch must lead to the same stretch end.
            if (s.t2 - s.realStart > 1) {
                const TShiftDayRec in = tm_.ShiftDayFromStartMin(*tb.ma, s.realStart + 1, 0, tb.wp);
                if (in.realStart != s.realStart + 1 || in.t2 != s.t2) {
                    tb.usable = false;
                    break;
                }
            }
            tb.before.push_back(tb.t1.empty() ? 0 : tb.before.back() + (tb.t2.back() - tb.t1.back()));
            tb.t1.push_back(s.realStart);
            tb.t2.push_back(s.t2);
        }
        return tb.usable && !tb.t2.empty() && tb.t2.back() > minute;
    }

    bool startAt(Table& tb, std::int32_t from, std::int32_t& start, std::int64_t& worked) {
        if (!reach(tb, from)) return false;
        const auto k = static_cast<std::size_t>(std::upper_bound(tb.t2.begin(), tb.t2.end(), from) - tb.t2.begin());
        start = std::max(from, tb.t1[k]);
        worked = tb.before[k] + (start - tb.t1[k]);
        return true;
    }

    // The minute the `worked`-th working minute ends.
    bool endAfter(Table& tb, std::int64_t worked, std::int32_t& at) {
        for (;;) {
            const std::int64_t have = tb.before.back() + (tb.t2.back() - tb.t1.back());
            if (have >= worked) break;
            if (!reach(tb, tb.t2.back())) return false;
        }
        // The first stretch whose end covers `worked`.
        std::size_t lo = 0, hi = tb.t1.size() - 1;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (tb.before[mid] + (tb.t2[mid] - tb.t1[mid]) >= worked)
                hi = mid;
            else
                lo = mid + 1;
        }
        at = tb.t1[lo] + static_cast<std::int32_t>(worked - tb.before[lo]);
        return true;
    }

    const PlanImprover::Model& m_;
    TF_JobUnit& tm_;
    std::unordered_map<int, Table> tables_;
};

// Row orders to plan: places every operation at its earliest start under the
// networks, the row orders, the capacities and the fixed operations.
class Decoder {
public:
    Decoder(const PlanImprover::Model& m, TF_JobUnit& timing)
        : m_(m), tm_(timing), n_(Size(m.nodes)), cal_(m, timing) {
        t.resize(m.nodes.size());
        cause.resize(m.nodes.size());
        for (std::size_t v = 0; v < m.nodes.size(); ++v)
            t[v] = {m.nodes[v].start, m.nodes[v].stop, m.nodes[v].stopMa, m.nodes[v].setMa};
        cacheAt_.assign(m.nodes.size(), std::numeric_limits<std::int32_t>::min());
        cache_.resize(m.nodes.size());
        indeg_.resize(m.nodes.size());
        seqPrev_.resize(m.nodes.size());
        seqNext_.resize(m.nodes.size());
        mark_.assign(m.nodes.size(), 0);
        pos_.assign(m.nodes.size(), 0);
        at_.assign(m.nodes.size(), 0);
        queued_.assign(m.nodes.size(), 0);
        jobNodesFirst_.assign(m.jobs.size() + 1, 0);
        for (const Node& nd : m.nodes)
            if (nd.live) ++At(jobNodesFirst_, nd.job + 1);
        for (std::size_t j = 0; j < m.jobs.size(); ++j) jobNodesFirst_[j + 1] += jobNodesFirst_[j];
        jobNodes_.assign(static_cast<std::size_t>(jobNodesFirst_.back()), 0);
        std::vector<int> fill(jobNodesFirst_.begin(), jobNodesFirst_.end() - 1);
        for (int v = 0; v < n_; ++v)
            if (At(m.nodes, v).live) At(jobNodes_, At(fill, At(m.nodes, v).job)++) = v;
        overrunFirst_.assign(m.nodes.size() + 1, 0);
        for (const auto& [u, v] : m.intoFixed) ++At(overrunFirst_, u + 1);
        for (int v = 0; v < n_; ++v) At(overrunFirst_, v + 1) += At(overrunFirst_, v);
        overrunOf_.assign(m.intoFixed.size(), 0);
        std::vector<int> fillO(overrunFirst_.begin(), overrunFirst_.end() - 1);
        for (const auto& [u, v] : m.intoFixed) At(overrunOf_, At(fillO, u)++) = v;
        finish.assign(m.jobs.size(), std::numeric_limits<std::int32_t>::min());
        lastNode.assign(m.jobs.size(), -1);
        // Predecessors come before their successors in the model's numbering.
        tail_.assign(m.nodes.size(), 0);
        for (int v = n_ - 1; v >= 0; --v) {
            double longest = 0;
            for (int k = At(m.succFirst, v); k < At(m.succFirst, v + 1); ++k)
                longest = std::max(longest, At(tail_, At(m.succs, k)));
            At(tail_, v) = longest + At(m.nodes, v).td;
        }
    }

    // False when the orders contradict the networks (a cycle). Places every
    // operation; the placement order (ready operations by their previous
    // start) is the topological order the moves keep up to date.
    bool Decode(const std::vector<std::vector<int>>& seqs) {
        ++evaluations;
        std::fill(seqPrev_.begin(), seqPrev_.end(), -1);
        std::fill(seqNext_.begin(), seqNext_.end(), -1);
        for (const auto& s : seqs)
            for (std::size_t k = 0; k < s.size(); ++k) {
                if (k > 0) seqPrev_[static_cast<std::size_t>(s[k])] = s[k - 1];
                if (k + 1 < s.size()) seqNext_[static_cast<std::size_t>(s[k])] = s[k + 1];
            }
        using Key = std::pair<std::int32_t, int>;
        std::priority_queue<Key, std::vector<Key>, std::greater<>> ready;
        for (int v = 0; v < n_; ++v) {
            At(indeg_, v) = At(m_.predFirst, v + 1) - At(m_.predFirst, v) + (At(seqPrev_, v) >= 0 ? 1 : 0);
            if (At(indeg_, v) == 0) ready.push({At(t, v).start, v});
        }
        int done = 0;
        while (!ready.empty()) {
            const int v = ready.top().second;
            ready.pop();
            place(v);
            At(pos_, v) = done;
            At(at_, done) = v;
            ++done;
            for (int k = At(m_.succFirst, v); k < At(m_.succFirst, v + 1); ++k) {
                const int w = At(m_.succs, k);
                if (--At(indeg_, w) == 0) ready.push({At(t, w).start, w});
            }
            const int w = At(seqNext_, v);
            if (w >= 0 && --At(indeg_, w) == 0) ready.push({At(t, w).start, w});
        }
        if (done < n_) return false;
        aggregate();
        return true;
    }

    int SeqPrev(int v) const { return At(seqPrev_, v); }

    // Where a tail does not lead to the operation the path ends at.
    static constexpr std::int64_t kUnreached = std::numeric_limits<std::int64_t>::min() / 4;

    // The earliest an operation could start for its job alone: its release
    // and its network predecessors' stops as they stand.
    std::int32_t JobHead(int v) const {
        std::int32_t h = At(m_.nodes, v).release;
        for (int k = At(m_.predFirst, v); k < At(m_.predFirst, v + 1); ++k) h = std::max(h, At(t, At(m_.preds, k)).stop);
        return h;
    }

    // The tails of the plan as it stands: for each operation, the longest
    // chain of operations after it, in the wall minutes they take now, up to
    // the end of the plan (target < 0) or up to the end of `target`
    // (kUnreached where no chain leads there).
    void Tails(int target, std::vector<std::int64_t>& q) const {
        q.assign(static_cast<std::size_t>(n_), target < 0 ? 0 : kUnreached);
        if (target >= 0) At(q, target) = 0;
        for (int i = n_ - 1; i >= 0; --i) {
            const int x = At(at_, i);
            if (x == target) continue;
            std::int64_t longest = At(q, x);
            forSuccs(x, [&](int y) {
                if (At(q, y) != kUnreached) longest = std::max(longest, length(y) + At(q, y));
            });
            At(q, x) = longest;
        }
    }

    // The end of the longest chain through row neighbours u and v (u right
    // before v) once swapped, from the heads (their starts) and the tails:
    // exact on continuous time with one operation at a time on each row,
    // elsewhere only a guide to which swaps to time exactly.
    std::int64_t EstimateSwap(int u, int v, int target, const std::vector<std::int64_t>& q) const {
        const auto jobTail = [&](int x) {
            std::int64_t longest = target < 0 || x == target ? 0 : kUnreached;
            for (int k = At(m_.succFirst, x); k < At(m_.succFirst, x + 1); ++k) {
                const int y = At(m_.succs, k);
                if (At(q, y) != kUnreached) longest = std::max(longest, length(y) + At(q, y));
            }
            return longest;
        };
        const int a = At(seqPrev_, u), b = At(seqNext_, v);
        std::int64_t rv = JobHead(v);
        if (a >= 0) rv = std::max<std::int64_t>(rv, At(t, a).stopMa);
        const std::int64_t ev = rv + length(v);
        const std::int64_t eu = std::max<std::int64_t>(JobHead(u), ev) + length(u);
        std::int64_t qu = jobTail(u);
        if (b >= 0 && At(q, b) != kUnreached) qu = std::max(qu, length(b) + At(q, b));
        std::int64_t qv = jobTail(v);
        if (qu != kUnreached) qv = std::max(qv, length(u) + qu);
        std::int64_t est = kUnreached;
        if (qv != kUnreached) est = ev + qv;
        if (qu != kUnreached) est = std::max(est, eu + qu);
        return est;
    }

    // The lateness were no operation ever to wait for its workplace: each at
    // its earliest after its release and its network predecessors, on its
    // working time (fixed ones where they are). No plan is less late.
    std::int64_t LatenessFloor() {
        std::vector<std::int32_t> stop(m_.nodes.size(), 0);
        std::vector<std::int32_t> last(m_.jobs.size(), std::numeric_limits<std::int32_t>::min());
        for (int v = 0; v < n_; ++v) {  // predecessors first
            const Node& nd = At(m_.nodes, v);
            std::int32_t s = nd.release;
            for (int k = At(m_.predFirst, v); k < At(m_.predFirst, v + 1); ++k) s = std::max(s, At(stop, At(m_.preds, k)));
            At(stop, v) = nd.fixed ? nd.stop : timeFrom(v, s).stop;
            if (nd.live) At(last, nd.job) = std::max(At(last, nd.job), At(stop, v));
        }
        std::int64_t late = 0;
        for (std::size_t j = 0; j < m_.jobs.size(); ++j)
            if (last[j] != std::numeric_limits<std::int32_t>::min())
                late += std::max<std::int64_t>(0, std::int64_t(last[j]) - m_.jobs[j].due);
        return late;
    }

    // How a constructed plan picks the next operation for a row: the lowest
    // of tailWeight * (the job's work from it on) + tdWeight * (its own work)
    // + noise, except that an operation whose job would end past the plan
    // stop of the start plan, or past its due date for a deadline job (its
    // remaining work stretched by stretch), comes first, the tightest first.
    struct Rule {
        double tailWeight = 1, tdWeight = 0, noise = 0, stretch = 1.4;
        std::int32_t margin = 0;
        const std::vector<char>* urgent = nullptr;  // by model job: always by slack, before the rest
        const std::vector<Timing>* guide = nullptr;  // a plan whose starts are added to the key
    };

    // Row orders built by list scheduling: the row whose next operation can
    // end first takes, of those that could start before then, the one the
    // rule puts first. Times here are estimates (side-by-side rows are
    // treated as one at a time); Decode gives the true plan of the orders.
    void Construct(const Rule& rule, std::mt19937_64& rng, std::vector<std::vector<int>>& seqs) {
        seqs.assign(m_.rows.size(), {});
        const std::size_t nr = m_.rows.size();
        std::vector<std::int32_t> rowFree(nr, std::numeric_limits<std::int32_t>::min());
        std::vector<std::vector<int>> readyOn(nr);
        std::vector<std::int32_t> from(m_.nodes.size(), 0);
        std::vector<Timing> at(m_.nodes.size());
        std::vector<double> key(m_.nodes.size(), 0);
        std::vector<int> left(m_.nodes.size(), 0);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int v = 0; v < n_; ++v) {
            At(left, v) = At(m_.predFirst, v + 1) - At(m_.predFirst, v);
            At(from, v) = At(m_.nodes, v).release;
        }
        const auto timeOnRow = [&](int v) {
            const Node& nd = At(m_.nodes, v);
            std::int32_t s = std::max(At(from, v), At(rowFree, nd.row));
            for (;;) {
                const Timing& x = timeFrom(v, s);
                const Span* hit = nullptr;
                for (const Span& f : At(m_.rows, nd.row).fixed) {
                    if (f.start >= x.stopMa) break;
                    if (f.stopMa > x.start && f.stopMa > f.start) {
                        hit = &f;
                        break;
                    }
                }
                if (!hit) {
                    At(at, v) = x;
                    break;
                }
                s = hit->stopMa;
            }
            double k = rule.tailWeight * At(tail_, v) + rule.tdWeight * nd.td + rule.noise * unit(rng);
            if (rule.guide) k += At(*rule.guide, v).start;
            const Job& job = At(m_.jobs, nd.job);
            if (m_.stopCap > 0 || job.deadline) {
                const std::int32_t end = m_.stopCap > 0 && job.deadline ? std::min(m_.stopCap, job.due)
                                         : job.deadline                ? job.due
                                                                       : m_.stopCap;
                const double slack = end - At(at, v).start - rule.stretch * At(tail_, v);
                if (slack < rule.margin || (rule.urgent && At(*rule.urgent, nd.job))) k = -1e12 + slack;
            }
            At(key, v) = k;
        };
        std::vector<int> now;  // ready operations that take no row: placed at once
        const auto release = [&](int v, std::int32_t stop) {
            for (int k = At(m_.succFirst, v); k < At(m_.succFirst, v + 1); ++k) {
                const int w = At(m_.succs, k);
                At(from, w) = std::max(At(from, w), stop);
                if (--At(left, w) > 0) continue;
                const Node& nd = At(m_.nodes, w);
                if (nd.fixed || nd.row < 0) {
                    now.push_back(w);
                } else {
                    readyOn[static_cast<std::size_t>(nd.row)].push_back(w);
                    timeOnRow(w);
                }
            }
        };
        for (int v = 0; v < n_; ++v) {
            if (At(left, v) > 0) continue;
            const Node& nd = At(m_.nodes, v);
            if (nd.fixed || nd.row < 0) {
                now.push_back(v);
            } else {
                readyOn[static_cast<std::size_t>(nd.row)].push_back(v);
                timeOnRow(v);
            }
        }
        for (;;) {
            while (!now.empty()) {
                const int v = now.back();
                now.pop_back();
                const Node& nd = At(m_.nodes, v);
                const std::int32_t stop = nd.fixed ? nd.stop : timeFrom(v, At(from, v)).stop;
                release(v, stop);
            }
            int r = -1;
            std::int32_t end = 0;
            for (std::size_t q = 0; q < nr; ++q)
                for (int v : readyOn[q])
                    if (r < 0 || At(at, v).stopMa < end) {
                        r = static_cast<int>(q);
                        end = At(at, v).stopMa;
                    }
            if (r < 0) break;
            auto& ready = readyOn[static_cast<std::size_t>(r)];
            std::size_t pick = ready.size();
            for (std::size_t i = 0; i < ready.size(); ++i) {
                const int v = ready[i];
                if (At(at, v).start >= end) continue;
                if (pick == ready.size() || At(key, v) < At(key, ready[pick])) pick = i;
            }
            const int v = ready[pick];
            ready[pick] = ready.back();
            ready.pop_back();
            seqs[static_cast<std::size_t>(r)].push_back(v);
            At(rowFree, r) = At(at, v).stopMa;
            for (int w : ready) timeOnRow(w);
            release(v, At(at, v).stop);
        }
    }

    // The plan of the last Decode or ApplySwap with row neighbours u and v
    // swapped (u right before v): only what the swap reaches is re-placed,
    // in topological order, and only while a time changes. The objective is
    // left in `objective`; the plan is put back by its undo log. False when
    // the swap closes a cycle.
    bool EvaluateSwap(int u, int v) {
        ++evaluations;
        const ImproveObjective before = objective;
        if (!apply(u, v)) return false;
        const ImproveObjective after = objective;
        undo();
        objective = before;
        evaluated = after;
        return true;
    }

    // The same swap, kept.
    bool ApplySwap(int u, int v) {
        ++evaluations;
        if (!apply(u, v)) return false;
        log_.clear();
        jobLog_.clear();
        posLog_.clear();
        return true;
    }

    ImproveObjective evaluated;  // of the last EvaluateSwap
    // Per model job: its latest live stop and the node that has it.
    std::vector<std::int32_t> finish;
    std::vector<int> lastNode;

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
    // Row order a u v b becomes a v u b.
    void relink(int u, int v) {
        const int a = At(seqPrev_, u), b = At(seqNext_, v);
        At(seqPrev_, v) = a;
        At(seqNext_, v) = u;
        At(seqPrev_, u) = v;
        At(seqNext_, u) = b;
        if (a >= 0) At(seqNext_, a) = v;
        if (b >= 0) At(seqPrev_, b) = u;
    }

    template <class Fn>
    void forSuccs(int w, Fn fn) const {
        for (int k = At(m_.succFirst, w); k < At(m_.succFirst, w + 1); ++k) fn(At(m_.succs, k));
        if (At(seqNext_, w) >= 0) fn(At(seqNext_, w));
    }
    template <class Fn>
    void forPreds(int w, Fn fn) const {
        for (int k = At(m_.predFirst, w); k < At(m_.predFirst, w + 1); ++k) fn(At(m_.preds, k));
        if (At(seqPrev_, w) >= 0) fn(At(seqPrev_, w));
    }

    // Swaps u and v (u right before v) and re-places what that changes,
    // noting every change in the undo log. False (nothing changed) when v
    // can reach u only through u: a cycle.
    bool apply(int u, int v) {
        if (At(seqNext_, u) != v) return false;
        relink(u, v);
        // v now comes before u: find what lies between them in the
        // topological order and must move (the affected region of a
        // dynamic topological order).
        const int lb = At(pos_, u), ub = At(pos_, v);
        ++epoch_;
        fwd_.clear();
        stack_.assign(1, u);
        At(mark_, u) = epoch_;
        bool cycle = false;
        while (!stack_.empty() && !cycle) {
            const int w = stack_.back();
            stack_.pop_back();
            fwd_.push_back(w);
            forSuccs(w, [&](int x) {
                if (x == v) cycle = true;
                if (At(mark_, x) != epoch_ && At(pos_, x) < ub) {
                    At(mark_, x) = epoch_;
                    stack_.push_back(x);
                }
            });
        }
        if (cycle) {
            relink(v, u);
            return false;
        }
        bwd_.clear();
        stack_.assign(1, v);
        At(mark_, v) = epoch_;
        while (!stack_.empty()) {
            const int w = stack_.back();
            stack_.pop_back();
            bwd_.push_back(w);
            forPreds(w, [&](int x) {
                if (At(mark_, x) != epoch_ && At(pos_, x) > lb) {
                    At(mark_, x) = epoch_;
                    stack_.push_back(x);
                }
            });
        }
        const auto byPos = [&](int x, int y) { return At(pos_, x) < At(pos_, y); };
        std::sort(fwd_.begin(), fwd_.end(), byPos);
        std::sort(bwd_.begin(), bwd_.end(), byPos);
        slots_.clear();
        for (int w : bwd_) slots_.push_back(At(pos_, w));
        for (int w : fwd_) slots_.push_back(At(pos_, w));
        std::sort(slots_.begin(), slots_.end());
        std::size_t k = 0;
        for (const auto* part : {&bwd_, &fwd_})
            for (int w : *part) {
                posLog_.push_back({w, At(pos_, w)});
                At(pos_, w) = slots_[k];
                At(at_, slots_[k]) = w;
                ++k;
            }
        swapped_ = {u, v};

        // Re-place from u and v (and v's old successor on the row, now u's)
        // in topological order, going on only where a time changed.
        aggLog_ = agg_;
        heap_.clear();
        ++qepoch_;
        const auto push = [&](int x) {
            if (At(queued_, x) == qepoch_) return;
            At(queued_, x) = qepoch_;
            heap_.push_back({At(pos_, x), x});
            std::push_heap(heap_.begin(), heap_.end(), std::greater<>());
        };
        push(u);
        push(v);
        if (At(seqNext_, u) >= 0) push(At(seqNext_, u));
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), std::greater<>());
            const int w = heap_.back().second;
            heap_.pop_back();
            At(queued_, w) = 0;
            const Timing old = At(t, w);
            log_.push_back({w, old, At(cause, w)});
            place(w);
            const Timing& now = At(t, w);
            if (now.start == old.start && now.stop == old.stop && now.stopMa == old.stopMa && now.setMa == old.setMa)
                continue;
            noteChange(w, old);
            for (int k2 = At(m_.succFirst, w); k2 < At(m_.succFirst, w + 1); ++k2) push(At(m_.succs, k2));
            const int r = At(m_.nodes, w).row;
            if (r >= 0 && !At(m_.rows, r).disjunctive) {
                for (int x = At(seqNext_, w); x >= 0; x = At(seqNext_, x)) push(x);
            } else if (At(seqNext_, w) >= 0) {
                push(At(seqNext_, w));
            }
        }
        finishObjective();
        return true;
    }

    // Puts the plan back as it was before the last apply.
    void undo() {
        for (std::size_t i = log_.size(); i-- > 0;) {
            At(t, log_[i].node) = log_[i].t;
            At(cause, log_[i].node) = log_[i].cause;
        }
        for (std::size_t i = jobLog_.size(); i-- > 0;) {
            At(finish, jobLog_[i].job) = jobLog_[i].finish;
            At(lastNode, jobLog_[i].job) = jobLog_[i].last;
        }
        for (std::size_t i = posLog_.size(); i-- > 0;) {
            At(pos_, posLog_[i].first) = posLog_[i].second;
            At(at_, posLog_[i].second) = posLog_[i].first;
        }
        relink(swapped_.second, swapped_.first);
        agg_ = aggLog_;
        log_.clear();
        jobLog_.clear();
        posLog_.clear();
    }

    // The running sums of the objective after node w's times changed.
    void noteChange(int w, const Timing& old) {
        for (int k = At(overrunFirst_, w); k < At(overrunFirst_, w + 1); ++k) {
            const std::int32_t fs = At(t, At(overrunOf_, k)).start;
            agg_.fixedOverrun += std::max(0, At(t, w).stop - fs) - std::max(0, old.stop - fs);
        }
        const Node& nd = At(m_.nodes, w);
        if (!nd.live || At(t, w).stop == old.stop) return;
        const int j = nd.job;
        const std::int32_t f = At(finish, j);
        std::int32_t nf = f;
        int nl = At(lastNode, j);
        if (At(t, w).stop > f) {
            nf = At(t, w).stop;
            nl = w;
        } else if (old.stop == f) {
            nf = std::numeric_limits<std::int32_t>::min();
            for (int k = At(jobNodesFirst_, j); k < At(jobNodesFirst_, j + 1); ++k) {
                const int x = At(jobNodes_, k);
                if (At(t, x).stop > nf) {
                    nf = At(t, x).stop;
                    nl = x;
                }
            }
        }
        if (nf == f && nl == At(lastNode, j)) return;
        jobLog_.push_back({j, f, At(lastNode, j)});
        setFinish(j, f, nf);
        At(lastNode, j) = nl;
    }

    void setFinish(int j, std::int32_t f, std::int32_t nf) {
        const Job& job = At(m_.jobs, j);
        const auto late = [&](std::int32_t x) { return std::max<std::int64_t>(0, std::int64_t(x) - job.due); };
        agg_.lateness += late(nf) - late(f);
        if (job.deadline) agg_.deadlineExcess += late(nf) - late(f);
        agg_.sumFinish += std::int64_t(nf) - f;
        At(finish, j) = nf;
        if (nf > agg_.planStop) agg_.planStop = nf;
        if (f == agg_.planStop && nf < f) agg_.stopStale = true;
    }

    // The objective from the running sums (the plan stop looked up again
    // only when the job that had it ended earlier).
    void finishObjective() {
        if (agg_.stopStale) {
            agg_.planStop = 0;
            for (std::int32_t f : finish) agg_.planStop = std::max(agg_.planStop, f);
            agg_.stopStale = false;
        }
        objective = agg_.objective(m_.stopCap);
    }

    // Every sum of the objective from the times as they stand.
    void aggregate() {
        agg_ = {};
        for (std::size_t j = 0; j < m_.jobs.size(); ++j) {
            finish[j] = std::numeric_limits<std::int32_t>::min();
            lastNode[j] = -1;
            for (int k = At(jobNodesFirst_, static_cast<int>(j)); k < At(jobNodesFirst_, static_cast<int>(j) + 1); ++k) {
                const int x = At(jobNodes_, k);
                if (At(t, x).stop > finish[j]) {
                    finish[j] = At(t, x).stop;
                    lastNode[j] = x;
                }
            }
            if (lastNode[j] < 0) continue;
            const std::int64_t late = std::max<std::int64_t>(0, std::int64_t(finish[j]) - m_.jobs[j].due);
            agg_.lateness += late;
            if (m_.jobs[j].deadline) agg_.deadlineExcess += late;
            agg_.sumFinish += finish[j];
            agg_.planStop = std::max(agg_.planStop, finish[j]);
        }
        for (const auto& [u, v] : m_.intoFixed)
            agg_.fixedOverrun += std::max(0, At(t, u).stop - At(t, v).start);
        objective = agg_.objective(m_.stopCap);
        log_.clear();
        jobLog_.clear();
        posLog_.clear();
    }

    std::int64_t length(int v) const { return At(t, v).stop - At(t, v).start; }

    const Timing& timeFrom(int v, std::int32_t from) {
        Timing& c = At(cache_, v);
        if (At(cacheAt_, v) != from) {
            const Node& nd = At(m_.nodes, v);
            if (!cal_.Time(nd.wp, from, nd.td, nd.tij, nd.ts, c)) {
                tm_.TimeToMaFromStartMin(nd.wp, 0, from, nd.td, nd.tij, nd.ts, tr_);
                c = {tr_.Start, tr_.Stop, tr_.StopMa, tr_.setMa};
            }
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

    // The sums the objective is made of, kept up to date move by move.
    struct Sums {
        std::int64_t fixedOverrun = 0, deadlineExcess = 0, lateness = 0, sumFinish = 0;
        std::int32_t planStop = 0;
        bool stopStale = false;
        ImproveObjective objective(std::int32_t stopCap) const {
            ImproveObjective o;
            o.fixedOverrun = fixedOverrun;
            o.deadlineExcess = deadlineExcess;
            o.lateness = lateness;
            o.sumFinish = sumFinish;
            o.planStop = planStop;
            if (stopCap > 0) o.stopOverrun = std::max(0, planStop - stopCap);
            return o;
        }
    };
    struct Change {
        int node;
        Timing t;
        Cause cause;
    };
    struct JobChange {
        int job;
        std::int32_t finish;
        int last;
    };

    const PlanImprover::Model& m_;
    TF_JobUnit& tm_;
    int n_;
    WorkCalendar cal_;
    std::vector<std::int32_t> cacheAt_;
    std::vector<Timing> cache_;
    std::vector<int> indeg_, seqPrev_, seqNext_, stack_;
    std::vector<Span> placed_, over_;
    std::vector<int> mark_;
    int epoch_ = 0;
    // The topological order: each node's position and the node at each.
    std::vector<int> pos_, at_;
    std::vector<int> fwd_, bwd_, slots_;
    std::vector<int> queued_;
    int qepoch_ = 0;
    std::vector<std::pair<int, int>> heap_;
    std::vector<int> jobNodesFirst_, jobNodes_;    // live nodes by job
    std::vector<int> overrunFirst_, overrunOf_;    // fixed successors by node
    Sums agg_, aggLog_;
    std::vector<Change> log_;
    std::vector<JobChange> jobLog_;
    std::vector<std::pair<int, int>> posLog_;
    std::pair<int, int> swapped_{-1, -1};
    TTransRec tr_;
    std::vector<double> tail_;  // work minutes from each operation to the end of its job
};

std::uint64_t PairKey(int a, int b) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(a)) << 32) | static_cast<std::uint32_t>(b);
}

// The best plan of all search threads. A thread offers each plan that beats
// its own best and, when it restarts, starts from this one if it is better.
class SharedBest {
public:
    SharedBest(const ImproveObjective& o, std::vector<std::vector<int>> seqs, std::vector<Timing> times)
        : obj_(o), seqs_(std::move(seqs)), times_(std::move(times)) {}

    void Offer(const ImproveObjective& o, const std::vector<std::vector<int>>& seqs, const std::vector<Timing>& times) {
        const std::lock_guard lock(mu_);
        if (!(o < obj_)) return;
        obj_ = o;
        seqs_ = seqs;
        times_ = times;
    }

    // Replaces the caller's best with the shared one when that is better.
    bool TakeIfBetter(ImproveObjective& o, std::vector<std::vector<int>>& seqs, std::vector<Timing>& times) const {
        const std::lock_guard lock(mu_);
        if (!(obj_ < o)) return false;
        o = obj_;
        seqs = seqs_;
        times = times_;
        return true;
    }

    ImproveObjective Objective() const {
        const std::lock_guard lock(mu_);
        return obj_;
    }

    // Read once every thread has ended.
    const std::vector<Timing>& Times() const { return times_; }

    std::atomic<bool> stop{false};  // cancelled: every thread ends at its next iteration

private:
    mutable std::mutex mu_;
    ImproveObjective obj_;
    std::vector<std::vector<int>> seqs_;
    std::vector<Timing> times_;
};

struct LaneStats {
    std::int64_t iterations = 0, evaluations = 0, moveMismatches = 0;
    bool cancelled = false;  // lane 0: the progress callback said stop
};

// One search thread, on its own timing engine and decoder. Lane 0 runs on
// the caller's thread and alone reports progress; the others differ in seed
// and neighbourhood (they chase any late job rather than the worst, over
// more swaps, and restart sooner) so the two do not walk the same path.
class Lane {
public:
    Lane(const PlanImprover::Model& m, const ImproveOptions& options, int lane, SharedBest& shared,
         std::chrono::steady_clock::time_point t0, std::int64_t budgetMs)
        : m_(m), o_(options), lane_(lane), shared_(shared), t0_(t0), budgetMs_(budgetMs) {}

    // Throws CommandAborted when a calendar has no working time.
    LaneStats Search();

private:
    std::int64_t elapsedMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0_).count();
    }

    const PlanImprover::Model& m_;
    const ImproveOptions& o_;
    int lane_;
    SharedBest& shared_;
    std::chrono::steady_clock::time_point t0_;
    std::int64_t budgetMs_;
};

LaneStats Lane::Search() {
    const PlanImprover::Model& m = m_;
    const ImproveOptions& options = o_;
    LaneStats out;
    // A timing engine of the thread's own: the calendar searches keep caches.
    TF_JobUnit timing;
    PlanImprover::SetUpTiming(m, timing);

    const bool chaser = lane_ > 0;
    std::mt19937_64 rng(options.seed + static_cast<std::uint64_t>(lane_) * 0x9E3779B97F4A7C15ULL);
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

    Decoder dec(m, timing);
    std::vector<std::vector<int>> cur(m.rows.size());
    for (std::size_t r = 0; r < m.rows.size(); ++r) cur[r] = m.rows[r].seq;
    if (!dec.Decode(cur)) return out;
    std::vector<std::vector<int>> best = cur;
    ImproveObjective bestObj = dec.objective;
    ImproveObjective curObj = dec.objective;
    std::vector<Timing> bestTimes = dec.t;

    // Cancel and the time budget, asked before each step; lane 0 reports
    // progress here, so Cancel is heard while plans are built too.
    std::int64_t lastReport = -1000;
    const auto goOn = [&](std::int64_t iter) {
        if (shared_.stop.load(std::memory_order_relaxed)) return false;
        const std::int64_t ms = elapsedMs();
        if (budgetMs_ > 0 && ms >= budgetMs_) return false;
        if (lane_ == 0 && options.progress && ms - lastReport >= 100) {
            lastReport = ms;
            if (!options.progress({ms, budgetMs_, iter, shared_.Objective()})) {
                out.cancelled = true;
                shared_.stop = true;
                return false;
            }
        }
        return true;
    };

    // Plans built afresh by dispatching rules (up to 300, in at most a
    // quarter of the time, until 100 in a row found nothing better): swaps of
    // row neighbours barely move the sum of the jobs' finishes, a rule that
    // serves the jobs with the least work left first moves it a lot. A rule
    // that runs past the plan stop (or a deadline) but is less late than the
    // best is run again with the jobs that ended too late first. The search
    // goes on from the best plan of all.
    {
        std::vector<std::vector<int>> built;
        std::vector<char> urgent(m.jobs.size(), 0);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int k = 0, failed = 0; k < 300 && failed < 100; ++k, ++failed) {
            if (!goOn(0)) break;
            // A count of iterations asks for the same plan run for run: then
            // the clock does not cut this short.
            if (options.maxIterations == 0 && budgetMs_ > 0 && elapsedMs() >= budgetMs_ / 4) break;
            Decoder::Rule rule;
            // Every fourth the most remaining work first: the rule for the
            // plan stop when lateness is not at stake.
            rule.tailWeight = k % 4 == 3 ? -1 : 1;
            rule.tdWeight = (k % 3) * 0.5;
            rule.noise = k < 4 ? 0 : 200 * unit(rng);
            rule.stretch = 1.5 + 2 * unit(rng);
            rule.margin = static_cast<std::int32_t>(unit(rng) * 3000);
            rule.urgent = &urgent;
            std::fill(urgent.begin(), urgent.end(), 0);
            for (int pass = 0; pass < 8; ++pass) {
                dec.Construct(rule, rng, built);
                if (!dec.Decode(built)) break;
                if (dec.objective < bestObj) {
                    failed = 0;
                    bestObj = dec.objective;
                    best = built;
                    bestTimes = dec.t;
                    shared_.Offer(bestObj, best, bestTimes);
                }
                // Putting jobs first only adds lateness: worth it only while
                // the plan is less late than the best.
                const ImproveObjective& o = dec.objective;
                if ((o.stopOverrun == 0 && o.deadlineExcess == 0) ||
                    (o.lateness >= bestObj.lateness && o.deadlineExcess >= bestObj.deadlineExcess))
                    break;
                for (int j = 0; j < Size(m.jobs); ++j)
                    if ((m.stopCap > 0 && At(dec.finish, j) > m.stopCap) ||
                        (At(m.jobs, j).deadline && At(dec.finish, j) > At(m.jobs, j).due))
                        At(urgent, j) = 1;
            }
        }
        // Then plans rebuilt around the best one (its starts as the key,
        // nudged by the work left and by chance) until 40 % of the time is
        // gone or 150 in a row found nothing better: early on this finds more
        // than swaps do. A count of iterations asks for at most 100.
        for (int k = 0, failed = 0; (options.maxIterations == 0 || k < 100) && failed < 150; ++k) {
            if (!goOn(0)) break;
            // Around the best plan of any thread.
            if (k % 16 == 0) shared_.TakeIfBetter(bestObj, best, bestTimes);
            if (options.maxIterations == 0 && (budgetMs_ == 0 || elapsedMs() * 5 >= budgetMs_ * 2)) break;
            Decoder::Rule rule;
            rule.tailWeight = 0.5 * unit(rng);
            rule.tdWeight = 0.5 * unit(rng);
            rule.noise = 400 * unit(rng);
            rule.margin = std::numeric_limits<std::int32_t>::min();
            rule.guide = &bestTimes;
            dec.Construct(rule, rng, built);
            ++failed;
            if (!dec.Decode(built) || !(dec.objective < bestObj)) continue;
            failed = 0;
            bestObj = dec.objective;
            best = built;
            bestTimes = dec.t;
            shared_.Offer(bestObj, best, bestTimes);
        }
        shared_.TakeIfBetter(bestObj, best, bestTimes);
        cur = best;
        if (!dec.Decode(cur)) {
            out.evaluations = dec.evaluations;
            return out;
        }
        curObj = dec.objective;
    }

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

    // The moves of the current plan, along the critical path of a job the
    // objective hinges on (the target): its blocks are the runs of operations
    // each held by the one before it on their row. Swapping two inside a block
    // leaves the path as long; a swap at either end of a block may shorten
    // it, except the first pair where the second could not start before the
    // first does anyway, and the last pair of the block that ends the plan
    // when the plan stop is at stake. With `all`, every row pair of the path
    // (the shakes of a restart).
    struct Move {
        int u = -1, v = -1;
        std::int64_t estimate = 0;
        std::uint64_t tie = 0;
    };
    std::vector<Move> moves;
    std::vector<int> path;
    std::vector<std::int64_t> tails;
    int target = -1;
    bool stopMode = false;  // the target ends the plan and the plan stop is at stake
    const std::vector<std::int32_t>& finish = dec.finish;
    const std::vector<int>& lastNode = dec.lastNode;
    const auto collectMoves = [&](bool all) {
        moves.clear();
        int stopNode = -1;
        for (int j = 0; j < Size(m.jobs); ++j) {
            const int v = At(lastNode, j);
            if (v >= 0 && (stopNode < 0 || At(dec.t, v).stop > At(dec.t, stopNode).stop)) stopNode = v;
        }
        std::vector<int> late, lateDeadline;
        int worst = -1;
        for (int j = 0; j < Size(m.jobs); ++j) {
            if (At(lastNode, j) < 0 || At(finish, j) <= At(m.jobs, j).due) continue;
            late.push_back(j);
            if (At(m.jobs, j).deadline) lateDeadline.push_back(j);
            if (worst < 0 || At(finish, j) - At(m.jobs, j).due > At(finish, worst) - At(m.jobs, worst).due) worst = j;
        }
        for (int attempt = 0; attempt < 4 && moves.empty(); ++attempt) {
            target = stopNode;
            stopMode = false;
            if (!lateDeadline.empty()) {
                target = At(lastNode, At(lateDeadline, static_cast<int>(pick(lateDeadline.size()))));
            } else if (dec.objective.stopOverrun > 0 && attempt == 0) {
                stopMode = true;
            } else if (!late.empty()) {
                target = attempt == 0 && !chaser && rng() % 2 == 0
                             ? At(lastNode, worst)
                             : At(lastNode, At(late, static_cast<int>(pick(late.size()))));
            } else if (attempt > 0 || rng() % 4 == 0) {
                const int j = static_cast<int>(pick(m.jobs.size()));
                if (At(lastNode, j) >= 0) target = At(lastNode, j);
                stopMode = target == stopNode;
            } else {
                stopMode = true;
            }
            // The path from its first operation to the target.
            path.clear();
            for (int v = target, steps = 0; v >= 0 && steps <= Size(m.nodes); ++steps) {
                path.push_back(v);
                v = At(dec.cause, v).node;
            }
            std::reverse(path.begin(), path.end());
            const auto rowLink = [&](int i) {  // path[i] held by path[i - 1] on its row
                const auto& c = At(dec.cause, At(path, i));
                return c.kind == 2 && c.node == At(path, i - 1) && dec.SeqPrev(At(path, i)) == c.node;
            };
            const int len = Size(path);
            for (int s = 0; s < len;) {
                int e = s;
                while (e + 1 < len && rowLink(e + 1)) ++e;
                if (all) {
                    for (int i = s; i < e; ++i) moves.push_back({At(path, i), At(path, i + 1)});
                } else if (e > s) {
                    const bool firstIdle = dec.JobHead(At(path, s + 1)) >= At(dec.t, At(path, s)).start;
                    const bool lastIdle = stopMode && e == len - 1;
                    if (e - s == 1) {
                        if (!firstIdle || !lastIdle) moves.push_back({At(path, s), At(path, e)});
                    } else {
                        if (!firstIdle) moves.push_back({At(path, s), At(path, s + 1)});
                        if (!lastIdle) moves.push_back({At(path, e - 1), At(path, e)});
                    }
                }
                s = e + 1;
            }
        }
        for (Move& mv : moves) mv.tie = rng();
    };
    // The moves in the order to time them: by their estimates when there are
    // more than are timed exactly, else as the seed shuffled them.
    const int exactPerStep = chaser ? 3 : 2;
    const auto rankMoves = [&] {
        if (Size(moves) > exactPerStep) {
            dec.Tails(stopMode ? -1 : target, tails);
            for (Move& mv : moves) mv.estimate = dec.EstimateSwap(mv.u, mv.v, stopMode ? -1 : target, tails);
        }
        std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
            return a.estimate != b.estimate ? a.estimate < b.estimate : a.tie < b.tie;
        });
    };

    const auto checkMove = [&] {
        if (!options.checkMoves) return;
        Decoder full(m, timing);
        const bool same = full.Decode(cur) && full.objective == dec.objective &&
                          std::equal(full.t.begin(), full.t.end(), dec.t.begin(), [](const Timing& a, const Timing& b) {
                              return a.start == b.start && a.stop == b.stop && a.stopMa == b.stopMa &&
                                     a.setMa == b.setMa;
                          });
        out.moveMismatches += same ? 0 : 1;
    };

    std::unordered_map<std::uint64_t, std::int64_t> tabu;
    std::int64_t iter = 0, stall = 0;
    int emptyRuns = 0;
    // A step times two or three swaps: a restart waits for many of them.
    const std::int64_t stallLimit = 4 * std::max<std::int64_t>(500, 4 * m.movable) / (chaser ? 2 : 1);
    const int tenureBase = 10 + static_cast<int>(std::min<std::int64_t>(14, m.movable / 40)) + (chaser ? 3 : 0);
    for (;;) {
        if (options.maxIterations > 0 && iter >= options.maxIterations) break;
        if (shared_.stop.load(std::memory_order_relaxed)) break;
        if (((iter & 15) == 0 || budgetMs_ > 0) && !goOn(iter)) break;
        ++iter;
        collectMoves(false);
        if (moves.empty()) {
            // No critical path holds a swap that could shorten it, not even
            // after restarts: no swap can make the plan better.
            if (++emptyRuns > 50) break;
            stall = stallLimit;
        } else {
            emptyRuns = 0;
        }
        rankMoves();
        // Only the best estimated few are timed exactly; a tabu one only when
        // its estimate promises a shorter path (it may beat the best plan).
        const std::int64_t pathEnd = stopMode || target < 0 ? dec.objective.planStop : At(dec.t, target).stop;
        int chosen = -1, timed = 0;
        ImproveObjective chosenObj;
        for (int k = 0; k < Size(moves) && timed < exactPerStep; ++k) {
            const Move& mv = At(moves, k);
            const bool isTabu = [&] {
                const auto it = tabu.find(PairKey(mv.v, mv.u));
                return it != tabu.end() && it->second > iter;
            }();
            if (isTabu && !(mv.estimate < pathEnd)) continue;
            ++timed;
            if (!dec.EvaluateSwap(mv.u, mv.v)) continue;
            if (isTabu && !(dec.evaluated < bestObj)) continue;
            if (chosen < 0 || dec.evaluated < chosenObj) {
                chosen = k;
                chosenObj = dec.evaluated;
            }
        }
        if (chosen < 0 && !moves.empty()) chosen = static_cast<int>(pick(moves.size()));
        if (chosen >= 0) {
            const Move mv = At(moves, chosen);
            if (dec.ApplySwap(mv.u, mv.v)) {
                swap(mv.u, mv.v);
                checkMove();
                tabu[PairKey(mv.u, mv.v)] = iter + tenureBase + static_cast<std::int64_t>(rng() % 6);
            }
        }
        curObj = dec.objective;
        if (curObj < bestObj) {
            bestObj = curObj;
            best = cur;
            bestTimes = dec.t;
            shared_.Offer(bestObj, best, bestTimes);
            stall = 0;
        } else if (++stall > stallLimit) {
            // Restart from the best plan of any thread, shaken by a few
            // random critical swaps.
            shared_.TakeIfBetter(bestObj, best, bestTimes);
            cur = best;
            index();
            dec.Decode(cur);
            tabu.clear();
            const int kicks = 2 + static_cast<int>(rng() % 4);
            for (int k = 0; k < kicks; ++k) {
                collectMoves(true);
                if (moves.empty()) break;
                const Move mv = moves[pick(moves.size())];
                if (dec.ApplySwap(mv.u, mv.v)) {
                    swap(mv.u, mv.v);
                    checkMove();
                }
            }
            curObj = dec.objective;
            stall = 0;
        }
        if (tabu.size() > 4096)
            for (auto it = tabu.begin(); it != tabu.end();) it = it->second <= iter ? tabu.erase(it) : std::next(it);
    }
    out.iterations = iter;
    out.evaluations = dec.evaluations;
    return out;
}

}  // namespace

void PlanImprover::SetUpTiming(const Model& m, TF_JobUnit& timing) {
    timing.fDays = m.days;
    timing.fWpList = m.wps;
    timing.fHoliList = m.holidays;
    timing.fFromDT = m.fromDT;
    timing.fStartAt = m.startAt;
}

int ImproveThreadsDefault() {
    return std::thread::hardware_concurrency() >= 2 ? 2 : 1;
}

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

    const std::int64_t budgetMs = options.seconds > 0 ? static_cast<std::int64_t>(options.seconds * 1000) : 0;
    if (budgetMs == 0 && options.maxIterations <= 0) return res;

    try {
        // The plan as copied, decoded once: the shared best starts from it,
        // and a calendar without working time stops the search here, on the
        // caller's thread, before any other starts.
        std::vector<std::vector<int>> start(m.rows.size());
        for (std::size_t r = 0; r < m.rows.size(); ++r) start[r] = m.rows[r].seq;
        ImproveObjective startObj;
        std::vector<Timing> startTimes;
        {
            TF_JobUnit timing;
            SetUpTiming(m, timing);
            Decoder dec(m, timing);
            if (!dec.Decode(start)) return res;
            startObj = dec.objective;
            res.latenessFloor = dec.LatenessFloor();
            startTimes = dec.t;
        }
        SharedBest shared(startObj, start, std::move(startTimes));

        const int lanes = std::clamp(options.threads, 1, 16);
        std::vector<LaneStats> stats(static_cast<std::size_t>(lanes));
        std::atomic<int> running{lanes - 1};
        std::vector<std::thread> helpers;
        for (int k = 1; k < lanes; ++k)
            helpers.emplace_back([&, k] {
                try {
                    stats[static_cast<std::size_t>(k)] = Lane(m, options, k, shared, t0, budgetMs).Search();
                } catch (...) {
                    // A calendar without working time further on, or no
                    // memory: this thread adds nothing, the others go on.
                }
                --running;
            });
        // The helpers end with lane 0 on a cancel or an error; otherwise each
        // runs its own budget, and lane 0 keeps reporting while they do.
        struct Join {
            std::vector<std::thread>& threads;
            SharedBest& shared;
            ~Join() {
                shared.stop = true;
                for (std::thread& t : threads) t.join();
            }
        } join{helpers, shared};
        stats[0] = Lane(m, options, 0, shared, t0, budgetMs).Search();
        for (std::int64_t lastReport = elapsedMs(); running.load() > 0 && !shared.stop.load();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const std::int64_t ms = elapsedMs();
            if (options.progress && ms - lastReport >= 100) {
                lastReport = ms;
                if (!options.progress({ms, budgetMs, stats[0].iterations, shared.Objective()})) {
                    stats[0].cancelled = true;
                    shared.stop = true;
                }
            }
        }
        shared.stop = true;
        for (std::thread& t : helpers) t.join();
        helpers.clear();

        for (const LaneStats& s : stats) {
            res.iterations += s.iterations;
            res.evaluations += s.evaluations;
            res.moveMismatches += s.moveMismatches;
        }
        res.cancelled = stats[0].cancelled;
        const ImproveObjective bestObj = shared.Objective();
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
            const std::vector<Timing>& bestTimes = shared.Times();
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
