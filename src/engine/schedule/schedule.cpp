// The workplace schedule: tasks per workplace row, their machine and conflict
// rows, the capacity check, the task indexes and the plan summary.
//
// Speed. The capacity check and the row assignment of a task read only the
// tasks of its own row, so every row keeps its own start and stopMa orders
// (fShRowOrder), re-sorted only when a slot was added or a time changed. The
// conflict re-check runs each row to its own rest: a call that changes nothing
// has no effect, and a change only matters to the calls of the tasks it
// overlaps, so only those are asked again instead of starting every row over.
// The end state is the one of re-running all rows from the first pass after
// every change.

#include "common/errorlog.h"
#include "common/messages.h"
#include "engine/core/indexsort.h"
#include "engine/core/intervalindex.h"
#include "engine/network/startorder.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/core/listaccess.h"
#include "engine/core/planaccess.h"
#include "engine/core/taskslot.h"

#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <bitset>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <optional>
#include <queue>
#include <vector>

namespace merota {

namespace {

using OpSlots = TF_JobUnit::TShOpSlotsRec;
using RowOrder = TF_JobUnit::TShRowOrderRec;
using ShKey = TF_JobUnit::TShKeyRec;

constexpr double kCapTolerance = 0.001;  // a load this little above capacity is no conflict
// Pushes of one series after which its row keeps the order of ends that lets
// a series jump (keeping it costs a little at every change of the row).
constexpr int kChainAfterPushes = 16;
constexpr double kSureMargin = 1e-6;     // far above the rounding of a few summed demands
constexpr int kMachineRows = 100;        // machine rows 0..100
constexpr int kConflictRows = 100;       // conflict rows 1..100

// ---- slots of each operation id (open addressing over op ids) ----

std::size_t HashOf(std::int32_t id) {
    std::uint32_t h = static_cast<std::uint32_t>(id) * 2654435761u;
    return static_cast<std::size_t>(h ^ (h >> 15));
}

std::vector<TShIndRec>* FindOpSlots(OpSlots& m, std::int32_t id) {
    if (m.id.empty()) return nullptr;
    const std::size_t mask = m.id.size() - 1;
    for (std::size_t b = HashOf(id) & mask;; b = (b + 1) & mask) {
        if (m.list[b] < 0) return nullptr;
        if (m.id[b] == id) return &At(m.entries, m.list[b]);
    }
}

void PlaceBucket(OpSlots& m, std::int32_t id, std::int32_t list) {
    const std::size_t mask = m.id.size() - 1;
    std::size_t b = HashOf(id) & mask;
    while (m.list[b] >= 0) b = (b + 1) & mask;
    m.id[b] = id;
    m.list[b] = list;
}

void AddOpSlot(OpSlots& m, std::int32_t id, TShIndRec slot) {
    if (std::vector<TShIndRec>* list = FindOpSlots(m, id)) {
        // Kept in (row, slot) order: the clean-up walks it as a scan of the rows would.
        const auto at = std::upper_bound(list->begin(), list->end(), slot, [](TShIndRec a, TShIndRec b) {
            return a.wpi != b.wpi ? a.wpi < b.wpi : a.taski < b.taski;
        });
        if (at == list->begin() || (at - 1)->wpi != slot.wpi || (at - 1)->taski != slot.taski)
            list->insert(at, slot);
        return;
    }
    if ((m.entries.size() + 1) * 2 > m.id.size()) {
        const std::vector<std::int32_t> oldId = std::move(m.id), oldList = std::move(m.list);
        const std::size_t size = std::max<std::size_t>(64, oldId.size() * 2);
        m.id.assign(size, 0);
        m.list.assign(size, -1);
        for (std::size_t b = 0; b < oldId.size(); ++b)
            if (oldList[b] >= 0) PlaceBucket(m, oldId[b], oldList[b]);
    }
    PlaceBucket(m, id, Size(m.entries));
    m.entries.push_back({slot});
}

void BuildOpSlots(OpSlots& m, const TScheduleRec& s) {
    m = OpSlots{};
    m.built = true;
    for (int wpi = 0; wpi < Size(s.wpp); ++wpi) {
        const std::vector<TTaskRec>& tasks = At(s.wpp, wpi).task;
        for (int taski = 0; taski < Size(tasks); ++taski) AddOpSlot(m, At(tasks, taski).op, {wpi, taski});
    }
}

// The slots of operation `id`, checked against the schedule; the map is
// rebuilt when it has fallen behind (the schedule was replaced).
const std::vector<TShIndRec>* OpSlotsOf(OpSlots& m, const TScheduleRec& s, std::int32_t id) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m.built) BuildOpSlots(m, s);
        const std::vector<TShIndRec>* list = FindOpSlots(m, id);
        const bool sound = !list || std::all_of(list->begin(), list->end(), [&](TShIndRec r) {
            return InRange(s.wpp, r.wpi) && InRange(At(s.wpp, r.wpi).task, r.taski) &&
                   At(At(s.wpp, r.wpi).task, r.taski).op == id;
        });
        if (sound) return list;
        m.built = false;
    }
    return nullptr;
}

// ---- task orders ----

void SortRow(std::vector<std::int32_t>& order, const std::vector<std::int32_t>& key) {
    IndexSort(order, [&key](std::int32_t a, std::int32_t b) { return CompareKeys(At(key, a), At(key, b)); });
}

// Row wpi's orders, brought up to date: a row with new slots is sorted afresh,
// a row whose times changed is sorted again, an unchanged row is left alone.
const RowOrder& RowOrderOf(TF_JobUnit& engine, int wpi) {
    TPlanState& e = TPlanStateAccess::Of(engine);
    if (e.fShRowOrder.size() < e.fSchedule.wpp.size()) e.fShRowOrder.resize(e.fSchedule.wpp.size());
    RowOrder& o = At(e.fShRowOrder, wpi);
    const std::vector<TTaskRec>& tasks = At(e.fSchedule.wpp, wpi).task;
    const std::size_t n = tasks.size();
    if (o.keyStart.size() != n || o.keyStopMa.size() != n || o.byStart.size() != n ||
        o.byStopMa.size() != n) {
        o.keyStart.resize(n);
        o.keyStopMa.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            o.keyStart[i] = tasks[i].start;
            o.keyStopMa[i] = tasks[i].stopMa;
        }
        o.byStart.resize(n);
        o.byStopMa.resize(n);
        std::iota(o.byStart.begin(), o.byStart.end(), 0);
        std::iota(o.byStopMa.begin(), o.byStopMa.end(), 0);
        SortRow(o.byStart, o.keyStart);
        SortRow(o.byStopMa, o.keyStopMa);
        return o;
    }
    bool startMoved = false, stopMoved = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (o.keyStart[i] != tasks[i].start) {
            o.keyStart[i] = tasks[i].start;
            startMoved = true;
        }
        if (o.keyStopMa[i] != tasks[i].stopMa) {
            o.keyStopMa[i] = tasks[i].stopMa;
            stopMoved = true;
        }
    }
    if (startMoved) SortRow(o.byStart, o.keyStart);
    if (stopMoved) SortRow(o.byStopMa, o.keyStopMa);
    return o;
}

ShKey KeyOf(const TF_JobUnit& engine, TShIndRec r) {
    const TPlanState& e = engine.plan();
    const TWppRec& row = At(e.fSchedule.wpp, r.wpi);
    const TTaskRec& t = At(row.task, r.taski);
    ShKey k;
    k.wp = row.wp;
    k.start = t.start;
    k.stopMa = t.stopMa;
    k.stop = t.stop;
    k.nt = t.nt;
    if (InRange(e.fJobList, t.jobi)) {
        const TJobRec& job = At(e.fJobList, t.jobi);
        k.deadline = job.deadline;
        if (InRange(job.nt, t.nti)) k.cpm = At(job.nt, t.nti).cpm_cpm;
    }
    return k;
}

int CompareWpStart(const ShKey& x, const ShKey& y) {
    const int c = CompareKeys(x.wp, y.wp);
    return c != kSame ? c : CompareKeys(x.start, y.start);
}

int CompareWpStop(const ShKey& x, const ShKey& y) {
    const int c = CompareKeys(x.wp, y.wp);
    return c != kSame ? c : CompareKeys(x.stopMa, y.stopMa);
}

void SortShIndex(std::vector<std::int32_t>& index, const std::vector<ShKey>& keys,
                 int (*cmp)(const ShKey&, const ShKey&)) {
    IndexSort(index, [&keys, cmp](std::int32_t a, std::int32_t b) { return cmp(At(keys, a), At(keys, b)); });
}

// Every row's orders read off the task indexes, which must be current: each
// row gets the order (ties included) the whole-schedule sort gave it.
void DeriveRowOrders(TF_JobUnit& engine) {
    TPlanState& e = TPlanStateAccess::Of(engine);
    const std::size_t rows = e.fSchedule.wpp.size();
    e.fShRowOrder.resize(rows);
    for (RowOrder& o : e.fShRowOrder) {
        o.byStart.clear();
        o.byStopMa.clear();
    }
    for (std::int32_t pos : e.fShWpStartIndex) {
        const TShIndRec r = At(e.fShIndList, pos);
        At(e.fShRowOrder, r.wpi).byStart.push_back(r.taski);
    }
    for (std::int32_t pos : e.fShWpStopIndex) {
        const TShIndRec r = At(e.fShIndList, pos);
        At(e.fShRowOrder, r.wpi).byStopMa.push_back(r.taski);
    }
    for (std::size_t wpi = 0; wpi < rows; ++wpi) {
        RowOrder& o = e.fShRowOrder[wpi];
        const std::vector<TTaskRec>& tasks = e.fSchedule.wpp[wpi].task;
        o.keyStart.resize(tasks.size());
        o.keyStopMa.resize(tasks.size());
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            o.keyStart[i] = tasks[i].start;
            o.keyStopMa[i] = tasks[i].stopMa;
        }
    }
}

// Whether fShIndList and the indexes still describe the slots of the rows.
bool IndexCoversRows(const TF_JobUnit& engine) {
    const TPlanState& e = engine.plan();
    const std::vector<TWppRec>& rows = e.fSchedule.wpp;
    if (e.fShRowSizes.size() != rows.size()) return false;
    std::size_t n = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(e.fShRowSizes[i]) != rows[i].task.size()) return false;
        n += rows[i].task.size();
    }
    return e.fShIndList.size() == n && e.fShKeys.size() == n && e.fShWpStartIndex.size() == n &&
           e.fShWpStopIndex.size() == n && e.fShOpStartIndex.size() == n;
}

// ---- capacity sweep ----

// One task in a capacity check: its slot, its operation's machine times and demand.
struct CapEntry {
    std::int32_t slot, start, stopMa;
    double cap;
};

// The sweep of the capacity check over the tasks in start order (a) and in
// stopMa order (b): starts and ends at one minute are taken together, and the
// load after each step is held against the capacity.
bool SweepExceeds(const std::vector<CapEntry>& a, const std::vector<CapEntry>& b, double capacity) {
    double load = 0;
    std::size_t ia = 0, ib = 0;
    while (ia < a.size() || ib < b.size()) {
        const std::size_t a0 = ia, b0 = ib;
        std::int32_t tA = 0, tB = 0;
        double capA = 0, capB = 0;
        if (ia < a.size()) {
            tA = a[ia].start;
            for (; ia < a.size() && a[ia].start == tA; ++ia) capA += a[ia].cap;
        }
        if (ib < b.size()) {
            tB = b[ib].stopMa;
            for (; ib < b.size() && b[ib].stopMa == tB; ++ib) capB += b[ib].cap;
        }
        if (tA == tB && tA > 0) {
            load += capA - capB;
        } else if (tA > 0 && (tA < tB || tB == 0)) {
            load += capA;
            ib = b0;  // the ends come later
        } else if (tB > 0 && (tB < tA || tA == 0)) {
            load -= capB;
            ia = a0;
        }
        if (load - kCapTolerance > capacity) return true;
    }
    return false;
}

// The answer of a capacity check over the tasks a (by start) and b (by
// stopMa) that meet slot taski: 0 when the capacity holds, else 1 + the slot
// of its partner, the first to end (from the start) or the last to start
// (from the end) of the others; taski + 1 when it is alone.
int CapVerdict(const std::vector<CapEntry>& a, const std::vector<CapEntry>& b, int taski, bool backward,
               double capacity) {
    int partner = -1;
    if (!backward) {
        for (const CapEntry& x : b)
            if (x.slot != taski) {
                partner = x.slot;
                break;
            }
    } else {
        for (auto it = a.rbegin(); it != a.rend(); ++it)
            if (it->slot != taski) {
                partner = it->slot;
                break;
            }
    }
    const int k = partner >= 0 ? partner + 1 : taski + 1;
    return SweepExceeds(a, b, capacity) ? k : 0;
}

// ---- conflict re-check of one row ----

int CycleBound(const TF_JobUnit& engine, int taskCount) {
    const TPlanState& e = engine.plan();
    return e.fAllControlMaxCycles > 0 ? e.fAllControlMaxCycles : 1000 + 100 * taskCount;
}

// ---- the live row index ----

// Calls f(slot) for every slot of a live row index whose span meets [q1, q2]
// (closed, a superset of every overlap test; callers test each slot).
template <class F>
void LiveNear(const TF_JobUnit::TShLiveRowRec& row, std::int32_t q1, std::int32_t q2, F&& f) {
    if (row.byLow.empty()) return;
    const std::int64_t qlo = std::min(q1, q2), qhi = std::max(q1, q2);
    const std::int64_t from = qlo - *row.lengths.rbegin();
    auto it = from <= INT32_MIN ? row.byLow.begin()
                                : row.byLow.lower_bound({static_cast<std::int32_t>(from), INT32_MIN});
    for (; it != row.byLow.end() && it->first <= qhi; ++it) {
        const auto& k = row.key[static_cast<std::size_t>(it->second)];
        if (std::max(k.first, k.second) >= qlo) f(it->second);
    }
}

// CapKonf of slot taski through the live row index: the same tasks, found
// near the operation's span, in start and stopMa order (equal times by slot).
int CapKonfLive(TF_JobUnit& e, const TF_JobUnit::TShLiveRowRec& live, int wpi, int taski, int pAll,
                bool backward, double capacity) {
    const std::vector<TTaskRec>& tasks = At(e.plan().fSchedule.wpp, wpi).task;
    const TOPRec* o = OpOf(e.plan().fJobList, At(tasks, taski));
    thread_local std::vector<CapEntry> a, b;
    a.clear();
    LiveNear(live, o->start, o->stopMa, [&](std::int32_t k) {
        const TTaskRec& t = At(tasks, k);
        if ((pAll < 1 && t.vmai >= 1 && k != taski) || t.active == 0) return;
        const TOPRec* to = OpOf(e.plan().fJobList, t);
        if (!to || !(to->start < o->stopMa && to->stopMa > o->start)) return;
        a.push_back({k, to->start, to->stopMa, to->cap});
    });
    b = a;
    std::sort(a.begin(), a.end(), [](const CapEntry& x, const CapEntry& y) {
        return x.start != y.start ? x.start < y.start : x.slot < y.slot;
    });
    std::sort(b.begin(), b.end(), [](const CapEntry& x, const CapEntry& y) {
        return x.stopMa != y.stopMa ? x.stopMa < y.stopMa : x.slot < y.slot;
    });
    return CapVerdict(a, b, taski, backward, capacity);
}

// CapArangeTask of slot taski, with `each(f)` calling f on every slot that
// may overlap it (more, or twice, does no harm).
template <class Each>
bool ArangeTask(TF_JobUnit& e, int wpi, int taski, int pKonflikt, Each each) {
    std::vector<TTaskRec>& tasks = At(TPlanStateAccess::Of(e).fSchedule.wpp, wpi).task;
    TTaskRec& s = At(tasks, taski);
    if (s.active == 0) return false;

    // Rows taken by the other live tasks that overlap this one.
    std::bitset<kMachineRows + 1> machineUsed;
    std::bitset<kConflictRows + 1> conflictUsed;
    each([&](int j) {
        if (j == taski) return;
        const TTaskRec& t = At(tasks, j);
        if (t.active == 0 || !TF_JobUnit::Overlay(t.start, t.stopMa, s.start, s.stopMa)) return;
        if (t.vmai > 0) {
            if (t.vmai <= kConflictRows) conflictUsed.set(static_cast<std::size_t>(t.vmai));
        } else {
            const int m = std::max(t.mai, 0);
            if (m <= kMachineRows) machineUsed.set(static_cast<std::size_t>(m));
        }
    });
    int mai = 0, vmai = 0, konflikt = 0;
    bool full = false;
    if (pKonflikt > 0) {
        for (int v = 1; v <= kConflictRows; ++v)
            if (!conflictUsed.test(static_cast<std::size_t>(v))) {
                vmai = v;
                break;
            }
        // Every conflict row taken: the task stays on row 0 but still counts as a conflict.
        konflikt = 1;
        full = vmai == 0;
    } else {
        for (int m = 0; m <= kMachineRows; ++m)
            if (!machineUsed.test(static_cast<std::size_t>(m))) {
                mai = m;
                break;
            }
    }
    const bool changed = s.mai != mai || s.vmai != vmai || s.konflikt != konflikt;
    s.mai = mai;
    s.vmai = vmai;
    s.konflikt = konflikt;
    if (changed && full)
        LogError(QStringLiteral("CapArangeTask: all %1 conflict rows of workplace %2 are taken; operation %3 "
                                "stays on row 0 as a conflict")
                     .arg(kConflictRows)
                     .arg(At(e.plan().fSchedule.wpp, wpi).wp)
                     .arg(s.op));
    return changed;
}

// The checks of one row while its times stand still (the re-check of a row
// changes only machine and conflict rows): which tasks meet a span, by the
// entries' times and by their operations' times, in about log n + k steps.
class RowProbe {
public:
    RowProbe(TF_JobUnit& e, int wpi)
        : e_(e), wpi_(wpi), tasks_(At(TPlanStateAccess::Of(e).fSchedule.wpp, wpi).task) {
        const int n = Size(tasks_);
        ops_.resize(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            const TTaskRec& t = At(tasks_, j);
            const TOPRec* o = OpOf(e.plan().fJobList, t);
            At(ops_, j) = o;
            byTask_.add(t.start, t.stopMa, j);
            if (o) byOp_.add(o->start, o->stopMa, j);
        }
        byTask_.build();
        byOp_.build();
    }
    const TOPRec* op(int j) const { return At(ops_, j); }
    // The row's orders as the capacity checks read them (read once).
    void order() {
        if (ordered_) return;
        const RowOrder& order = RowOrderOf(e_, wpi_);
        posStart_.assign(tasks_.size(), 0);
        posStopMa_.assign(tasks_.size(), 0);
        for (int i = 0; i < Size(order.byStart); ++i) At(posStart_, At(order.byStart, i)) = i;
        for (int i = 0; i < Size(order.byStopMa); ++i) At(posStopMa_, At(order.byStopMa, i)) = i;
        ordered_ = true;
    }
    bool ordered() const { return ordered_; }
    const std::vector<std::int32_t>& posStart() const { return posStart_; }
    const std::vector<std::int32_t>& posStopMa() const { return posStopMa_; }

    // Calls f(j) for every slot whose entry meets [k1, k2] or whose
    // operation meets [o1, o2]; a slot may come twice.
    template <class F>
    void near(std::int32_t k1, std::int32_t k2, F&& f) const {
        byTask_.query(k1, k2, f);
    }
    template <class F>
    void nearOp(std::int32_t o1, std::int32_t o2, F&& f) const {
        byOp_.query(o1, o2, f);
    }

    // AddKonflikt of slot x as the schedule would answer it.
    bool addKonflikt(int x) {
        if (wpi_ < 1 || At(tasks_, x).active == 0) return false;
        return arange(x, capKonfView(x) > 0);
    }

    // CapArangeTask of slot x.
    bool arange(int x, bool konflikt) {
        if (At(tasks_, x).active == 0) return false;
        const TTaskRec& s = At(tasks_, x);
        return ArangeTask(e_, wpi_, x, konflikt ? 1 : 0, [&](const auto& f) { near(s.start, s.stopMa, f); });
    }

private:
    // CapKonf(pAll 0) of slot x: whether the capacity is exceeded (1) or not (0).
    int capKonfView(int x) {
        if (!InRange(e_.plan().fWpList, wpi_)) return 0;
        const TOPRec* o = op(x);
        if (!o || o->cap <= kCapTolerance) return 0;
        // The row's orders are brought up to date where the check always did,
        // so they keep the order their sorts gave them; the times stand still
        // from here on.
        order();
        a_.clear();
        nearOp(o->start, o->stopMa, [&](std::int32_t k) {
            const TTaskRec& t = At(tasks_, k);
            if ((t.vmai >= 1 && k != x) || t.active == 0) return;
            const TOPRec* to = op(k);
            if (!to || !(to->start < o->stopMa && to->stopMa > o->start)) return;
            a_.push_back({k, to->start, to->stopMa, to->cap});
        });
        // The sweep takes the tasks in the row's own orders, as the full check does.
        b_ = a_;
        std::sort(a_.begin(), a_.end(),
                  [&](const CapEntry& p, const CapEntry& q) { return At(posStart_, p.slot) < At(posStart_, q.slot); });
        std::sort(b_.begin(), b_.end(), [&](const CapEntry& p, const CapEntry& q) {
            return At(posStopMa_, p.slot) < At(posStopMa_, q.slot);
        });
        return SweepExceeds(a_, b_, At(e_.plan().fWpList, wpi_).capacity) ? 1 : 0;
    }

    TF_JobUnit& e_;
    const int wpi_;
    std::vector<TTaskRec>& tasks_;
    std::vector<const TOPRec*> ops_;
    TIntervalIndex byTask_, byOp_;
    bool ordered_ = false;
    std::vector<std::int32_t> posStart_, posStopMa_;
    std::vector<CapEntry> a_, b_;
};

using RestSlot = TPlanState::TShRestSlotRec;

// What the calls of the row re-check read of one slot.
RestSlot RestSlotOf(const TF_JobUnit& e, const TTaskRec& t) {
    RestSlot r;
    r.start = t.start;
    r.stopMa = t.stopMa;
    r.active = t.active;
    r.mai = t.mai;
    r.vmai = t.vmai;
    r.konflikt = t.konflikt;
    if (const TOPRec* o = OpOf(e.plan().fJobList, t)) {
        r.hasOp = true;
        r.opStart = o->start;
        r.opStopMa = o->stopMa;
        r.opCap = o->cap;
    }
    return r;
}

// Whether a demand sums exactly in any order (a multiple of 1/1024 well
// below 2^20): then the capacity checks' verdicts do not depend on the order
// of tasks with equal times.
bool ExactDemand(double cap) {
    const double scaled = cap * 1024.0;
    return std::abs(cap) < 1048576.0 && scaled == std::floor(scaled);
}

// Slots of groups of equal keys (in `order`, by `key`) whose members that did
// not change stand in another order than at the last rest (positions `was`).
void ReorderedTies(const std::vector<std::int32_t>& order, const std::vector<std::int32_t>& key,
                   const std::vector<std::int32_t>& was, const std::vector<char>& changed,
                   std::vector<std::int32_t>& out) {
    const int n = Size(order);
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && At(key, At(order, j)) == At(key, At(order, i))) ++j;
        if (j - i > 1) {
            std::int32_t last = -1;
            bool moved = false;
            for (int k = i; k < j && !moved; ++k) {
                const std::int32_t slot = At(order, k);
                if (At(changed, slot)) continue;
                moved = At(was, slot) <= last;
                last = At(was, slot);
            }
            if (moved)
                for (int k = i; k < j; ++k) out.push_back(At(order, k));
        }
        i = j;
    }
}

// The row a task takes from the tasks that overlap it: a conflict row, or a
// machine row (0 when it has none).
struct RowUse {
    bool conflict;
    int row;
    bool operator==(const RowUse& o) const { return conflict == o.conflict && row == o.row; }
    bool operator!=(const RowUse& o) const { return !(*this == o); }
};

RowUse RowUseOf(int mai, int vmai) { return vmai > 0 ? RowUse{true, vmai} : RowUse{false, std::max(mai, 0)}; }

// Whether the first free row of task t (of its kind, as its calls chose it)
// can move when an overlapping task goes from row `was` to row `is`: a row
// below t's freed, or t's own row taken. Row 0 of t may also mean every row
// of its kind is taken: then any change of that kind counts.
bool RowChoiceMoves(const TTaskRec& t, const std::optional<RowUse>& was, const std::optional<RowUse>& is) {
    const bool conflict = t.vmai > 0 || t.konflikt > 0;
    const int row = conflict ? t.vmai : std::max(t.mai, 0);
    return (was && was->conflict == conflict && (row == 0 || was->row < row)) ||
           (is && is->conflict == conflict && (row == 0 || is->row == row));
}

// Whether the first call of task t, which gave its present rows, can give
// others when a task enters or leaves the list its capacity check sums. With
// sums exact in any order and demands not below zero the sweep's peak only
// grows with a task more: a verdict "exceeded" then stands when one enters,
// "holds" when one leaves.
bool VerdictMayMove(const TTaskRec& t, bool enters, bool leaves, bool monotone) {
    const bool conflict = t.vmai > 0 || t.konflikt > 0;
    if (!conflict && t.mai <= 0) return false;  // that call changes nothing
    if (!monotone) return enters || leaves;
    return (enters && !conflict) || (leaves && conflict);
}

// Runs row wpi to rest as the three passes would when started over after
// every change: calls are numbered in pass order (pass 1 slots ascending,
// pass 2 descending, pass 3 ascending); every call before `frontier` is known
// to change nothing unless it waits in `dirty`. The earliest call that changes
// something is therefore the least waiting one, or the frontier.
//
// A row left at rest by the last re-check is known to be at rest in every
// call whose inputs did not change since (what the calls read is kept per
// row): the re-check then starts with its frontier at the end and only those
// calls waiting, and ends at once when nothing changed. The row's orders are
// read exactly when the full passes would read them, as their later sorts
// start from them.
void ControlRow(TF_JobUnit& e, int wpi) {
    TPlanState& st = TPlanStateAccess::Of(e);
    std::vector<TTaskRec>& tasks = At(st.fSchedule.wpp, wpi).task;
    const int n = Size(tasks);
    if (n == 0) return;
    const bool indexed = e.plan().fRowIndexes;
    const int total = 3 * n;

    // What the calls read now, and what changed since the row was last at rest.
    if (st.fShRest.size() < st.fSchedule.wpp.size()) st.fShRest.resize(st.fSchedule.wpp.size());
    TPlanState::TShRestRec& rest = At(st.fShRest, wpi);
    const bool hasCapacity = InRange(st.fWpList, wpi);
    const double capacity = hasCapacity ? At(st.fWpList, wpi).capacity : 0;
    thread_local std::vector<RestSlot> now;
    thread_local std::vector<char> changedMark;
    thread_local std::vector<std::int32_t> changed, reordered, posStart, posStopMa;
    changed.clear();
    reordered.clear();
    // The full passes read the row's orders at the first capacity check: a
    // first-pass call of a live slot on a machine or conflict row with a demand.
    bool readsOrders = false, exactSums = true;
    // The sweep's quirks at minute 0 and before keep it from being monotone.
    bool monotone = true;
    if (indexed) {
        now.resize(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) {
            const RestSlot r = RestSlotOf(e, At(tasks, j));
            At(now, j) = r;
            if (r.active != 0 && r.hasOp) {
                exactSums = exactSums && ExactDemand(r.opCap);
                monotone = monotone && r.opCap >= 0 && r.opStart > 0 && r.opStopMa > 0;
            }
            readsOrders = readsOrders || (r.active != 0 && (r.vmai > 0 || r.konflikt > 0 || r.mai > 0) &&
                                          r.hasOp && r.opCap > kCapTolerance);
        }
        readsOrders = readsOrders && wpi >= 1 && hasCapacity;
        monotone = monotone && exactSums;
        if (readsOrders) {
            const RowOrder& order = RowOrderOf(e, wpi);
            posStart.assign(static_cast<std::size_t>(n), 0);
            posStopMa.assign(static_cast<std::size_t>(n), 0);
            for (int i = 0; i < Size(order.byStart); ++i) At(posStart, At(order.byStart, i)) = i;
            for (int i = 0; i < Size(order.byStopMa); ++i) At(posStopMa, At(order.byStopMa, i)) = i;
        }
    }
    const bool incremental = indexed && rest.valid && Size(rest.slot) == n && rest.hasCapacity == hasCapacity &&
                             rest.capacity == capacity;
    // The row is at rest: what its calls read, and the orders they read
    // (also when only a call of this run read them).
    const auto keepRest = [&](bool valid, const RowProbe* probe) {
        rest.valid = valid && indexed;
        if (!rest.valid) return;
        rest.hasCapacity = hasCapacity;
        rest.capacity = capacity;
        rest.slot.resize(static_cast<std::size_t>(n));
        for (int j = 0; j < n; ++j) At(rest.slot, j) = RestSlotOf(e, At(tasks, j));
        rest.ordered = readsOrders || (probe && probe->ordered());
        if (probe && probe->ordered()) {
            rest.posStart = probe->posStart();
            rest.posStopMa = probe->posStopMa();
        } else if (readsOrders) {
            rest.posStart = posStart;
            rest.posStopMa = posStopMa;
        }
    };
    if (incremental) {
        changedMark.assign(static_cast<std::size_t>(n), 0);
        for (int j = 0; j < n; ++j)
            if (!(At(now, j) == At(rest.slot, j))) {
                changed.push_back(j);
                At(changedMark, j) = 1;
            }
        // Ties the sorts put in another order can change a verdict only
        // through the rounding of summed demands.
        if (readsOrders && rest.ordered && !exactSums) {
            const RowOrder& order = RowOrderOf(e, wpi);
            ReorderedTies(order.byStart, order.keyStart, rest.posStart, changedMark, reordered);
            ReorderedTies(order.byStopMa, order.keyStopMa, rest.posStopMa, changedMark, reordered);
        }
        if (changed.empty() && reordered.empty()) {
            keepRest(true, nullptr);
            return;
        }
    }

    RowProbe probe(e, wpi);
    if (readsOrders) probe.order();
    const auto slotOf = [n](int p) { return p / n == 1 ? n - 1 - p % n : p % n; };
    const auto call = [&](int p) {
        const int slot = slotOf(p);
        const TTaskRec& t = At(tasks, slot);
        const bool konflikt = t.vmai > 0 || t.konflikt > 0;
        if (p < n) {
            if (!konflikt && t.mai <= 0) return false;
            return indexed ? probe.addKonflikt(slot) : TPlanStateAccess::AddKonflikt(e, wpi, slot);
        }
        return indexed ? probe.arange(slot, konflikt) : TPlanStateAccess::CapArangeTask(e, wpi, slot, konflikt ? 1 : 0);
    };
    std::priority_queue<int, std::vector<int>, std::greater<int>> dirty;
    std::vector<char> waiting(static_cast<std::size_t>(total), 0);
    int frontier = incremental ? total : 0;
    // Calls known to change nothing although their turn has not come: a
    // slot's later calls compute what its earlier call just computed, until
    // something it reads changes (which asks them again).
    std::vector<char> settled(static_cast<std::size_t>(total), 0);
    const auto askCall = [&](int p) {
        At(settled, p) = 0;
        if (p < frontier && !At(waiting, p)) {
            At(waiting, p) = 1;
            dirty.push(p);
        }
    };
    const auto ask = [&](int slot) {
        for (int p : {slot, 2 * n - 1 - slot, 2 * n + slot}) askCall(p);
    };
    // Only the first pass reads the capacity list.
    const auto askFirst = [&](int slot) { askCall(slot); };
    if (incremental) {
        // The calls of every changed slot and of every slot whose calls read
        // it, before or after the change; the closed spans the indexes answer
        // hold every overlap the calls test.
        const auto askAll = [&](std::int32_t j) { ask(j); };
        for (const std::int32_t x : changed) {
            ask(x);
            // Of the slots x met before or after, those whose calls x's change
            // can alter (as after a call in the loop below): every call of a
            // slot that did not change gave its present rows at the last rest.
            const RestSlot& was = At(rest.slot, x);
            const RestSlot& is = At(now, x);
            const auto touched = [&](std::int32_t j) {
                if (j == x || At(changedMark, j)) return;  // a changed slot asks its own calls
                const TTaskRec& tj = At(tasks, j);
                if (tj.active == 0) return;
                const auto rowOf = [&](const RestSlot& r) -> std::optional<RowUse> {
                    if (r.active == 0 || !TF_JobUnit::Overlay(tj.start, tj.stopMa, r.start, r.stopMa)) return {};
                    return RowUseOf(r.mai, r.vmai);
                };
                const std::optional<RowUse> left = rowOf(was), taken = rowOf(is);
                if (left != taken && RowChoiceMoves(tj, left, taken)) {
                    ask(j);
                    return;
                }
                const TOPRec* oj = probe.op(j);
                if (!oj) return;
                const auto inList = [&](const RestSlot& r) {
                    return r.active != 0 && r.hasOp && r.vmai < 1 && oj->start < r.opStopMa && oj->stopMa > r.opStart;
                };
                const bool inWas = inList(was), inIs = inList(is);
                // With sums that depend on their order, x's place among equal
                // times counts too.
                const bool same = inWas && inIs && exactSums && was.opStart == is.opStart &&
                                  was.opStopMa == is.opStopMa && was.opCap == is.opCap;
                if (same || !(inWas || inIs)) return;
                // A task that stays in the list with other times or demand
                // has left it and entered it again.
                if (VerdictMayMove(tj, inIs, inWas, monotone)) askFirst(j);
            };
            for (const RestSlot* r : {&was, &is}) {
                probe.near(r->start, r->stopMa, touched);
                if (r->hasOp) probe.nearOp(r->opStart, r->opStopMa, touched);
            }
        }
        for (const std::int32_t x : reordered) {
            ask(x);
            const RestSlot& r = At(now, x);
            probe.near(r.start, r.stopMa, askAll);
            if (r.hasOp) probe.nearOp(r.opStart, r.opStopMa, askAll);
        }
    }
    const int bound = CycleBound(e, n);
    int changes = 0;
    for (;;) {
        int p = 0;
        if (!dirty.empty()) {
            p = dirty.top();
            dirty.pop();
            At(waiting, p) = 0;
        } else if (frontier < total) {
            p = frontier++;
        } else {
            keepRest(true, &probe);
            return;
        }
        if (At(settled, p)) {
            At(settled, p) = 0;
            continue;
        }
        const int x = slotOf(p);
        TTaskRec& tx = At(tasks, x);
        const int mai = tx.mai, vmai = tx.vmai, konflikt = tx.konflikt;
        if (!call(p)) {
            // Every call of a live slot on a checked row chooses its rows
            // among the same overlaps, of the kind its present rows have once
            // a call left them as they were; the first-pass call that skips
            // its task chooses nothing.
            const bool chose = indexed && wpi >= 1 && tx.active != 0 &&
                               (p >= n || tx.vmai > 0 || tx.konflikt > 0 || tx.mai > 0);
            if (chose)
                for (const int q : {2 * n - 1 - x, 2 * n + x})
                    if (q > p) At(settled, q) = 1;
            continue;
        }
        if (++changes > bound) {
            // One change too many: undone, so the rows stay as the bound left them.
            tx.mai = mai;
            tx.vmai = vmai;
            tx.konflikt = konflikt;
            LogError(
                QStringLiteral("AllControlKonflikt: workplace %1 (row %2) still changing after %3 cycles; "
                               "its rows are left as they are")
                    .arg(At(e.plan().fSchedule.wpp, wpi).wp)
                    .arg(wpi)
                    .arg(bound));
            keepRest(false, nullptr);
            return;
        }
        // The changed task's own calls, and those of the live tasks that see it.
        ask(x);
        if (indexed) {
            // Of the tasks that see x, only those whose verdict x's change can
            // alter: every call of theirs that is not waiting gave their
            // present rows, so their row choice moves only when x leaves a row
            // below theirs or takes theirs, and their capacity list changes
            // only when x enters or leaves it (a conflict row keeps x out).
            const RowUse was = RowUseOf(mai, vmai), is = RowUseOf(tx.mai, tx.vmai);
            const bool listFlips = (vmai >= 1) != (tx.vmai >= 1);
            const TOPRec* ox = probe.op(x);
            const auto touched = [&](std::int32_t j) {
                const TTaskRec& tj = At(tasks, j);
                if (j == x || tj.active == 0) return;
                if (TF_JobUnit::Overlay(tj.start, tj.stopMa, tx.start, tx.stopMa) && RowChoiceMoves(tj, was, is)) {
                    ask(j);
                    return;
                }
                if (listFlips && ox) {
                    const TOPRec* oj = probe.op(j);
                    if (oj && oj->start < ox->stopMa && oj->stopMa > ox->start &&
                        VerdictMayMove(tj, tx.vmai < 1, tx.vmai >= 1, monotone))
                        askFirst(j);
                }
            };
            if (was != is) probe.near(tx.start, tx.stopMa, touched);
            if (listFlips && ox) probe.nearOp(ox->start, ox->stopMa, touched);
        } else {
            // Every task that sees x: its row choice (overlap) or its capacity
            // list (operation times).
            const TOPRec* ox = probe.op(x);
            for (int j = 0; j < n; ++j) {
                const TTaskRec& tj = At(tasks, j);
                if (j == x || tj.active == 0) continue;
                bool sees = TF_JobUnit::Overlay(tj.start, tj.stopMa, tx.start, tx.stopMa);
                if (!sees && ox) {
                    const TOPRec* oj = probe.op(j);
                    sees = oj && oj->start < ox->stopMa && oj->stopMa > ox->start;
                }
                if (sees) ask(j);
            }
        }
    }
}

// ---- row display orders ----

int CompareFinish(const TWppRec& x, const TWppRec& y) {
    if (x.hstop != y.hstop) return x.hstop > y.hstop ? kBefore : kAfter;
    if (x.sum_td != y.sum_td) return x.sum_td > y.sum_td ? kBefore : kAfter;
    if (x.wp != y.wp) return x.wp > y.wp ? kBefore : kAfter;
    return kSame;
}

int ComparePreference(const TWppRec& x, const TWppRec& y, bool busyFirst) {
    if (busyFirst && (x.hstop >= 1) != (y.hstop >= 1)) return x.hstop >= 1 ? kBefore : kAfter;
    if (x.prefer != y.prefer) return x.prefer > y.prefer ? kBefore : kAfter;
    if (x.sum_td != y.sum_td) return x.sum_td > y.sum_td ? kBefore : kAfter;
    if (x.wp != y.wp) return x.wp > y.wp ? kBefore : kAfter;
    return kSame;
}

// Sorts a row order again, or afresh when the number of rows changed.
void SortRows(std::vector<std::int32_t>& order, const std::vector<TWppRec>& rows,
              const std::function<int(const TWppRec&, const TWppRec&)>& cmp) {
    if (order.size() != rows.size()) {
        order.resize(rows.size());
        std::iota(order.begin(), order.end(), 0);
    }
    IndexSort(order, [&](std::int32_t a, std::int32_t b) { return cmp(At(rows, a), At(rows, b)); });
}

}  // namespace

// ---------------------------------------------------------------------------

void TF_JobUnit::StartLiveRows() {
    fShLive.assign(fSchedule.wpp.size(), TShLiveRowRec{});
    for (int wpi = 0; wpi < Size(fSchedule.wpp); ++wpi) {
        const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
        TShLiveRowRec& row = At(fShLive, wpi);
        // The checks read the operations' times and the index the entries':
        // a row where a live entry disagrees with its operation is left out.
        row.indexed = std::all_of(tasks.begin(), tasks.end(), [&](const TTaskRec& t) {
            if (t.active == 0) return true;
            const TOPRec* o = OpOf(fJobList, t);
            return !o || (o->start == t.start && o->stopMa == t.stopMa);
        });
    }
    fShLiveOn = true;
    for (int wpi = 0; wpi < Size(fSchedule.wpp); ++wpi)
        for (int taski = 0; taski < Size(At(fSchedule.wpp, wpi).task); ++taski) NoteTaskTimes(wpi, taski);
}

void TF_JobUnit::StopLiveRows() {
    fShLiveOn = false;
    fShLive.clear();
}

void TF_JobUnit::NoteTaskTimes(int wpi, int taski) {
    if (fShOpLogOn) fShOpLog.push_back({wpi, taski});
    if (!fShLiveOn || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return;
    if (fShLive.size() < fSchedule.wpp.size()) fShLive.resize(fSchedule.wpp.size());
    TShLiveRowRec& row = At(fShLive, wpi);
    const TTaskRec& t = At(At(fSchedule.wpp, wpi).task, taski);
    const std::size_t slot = static_cast<std::size_t>(taski);
    if (row.key.size() <= slot) {
        row.key.resize(slot + 1);
        row.in.resize(slot + 1, 0);
    }
    if (row.endOf.size() <= slot) row.endOf.resize(slot + 1);
    if (row.chained) NoteSlotJob(row, taski, t.jobi);
    if (row.activeOf.size() <= slot) row.activeOf.resize(slot + 1, 0);
    auto& key = row.key[slot];
    // Demands do not change while the index is on: times and the live mark decide.
    if (row.in[slot] != 0 && key.first == t.start && key.second == t.stopMa && row.activeOf[slot] == (t.active != 0))
        return;
    row.activeOf[slot] = t.active != 0;
    const TOPRec* op = t.active != 0 ? OpOf(fJobList, t) : nullptr;
    const bool blocks = op && t.stopMa > t.start && t.start > 0;
    TEndChain::Entry& end = row.endOf[slot];
    if (row.in[slot] != 0) {
        if (key.first != t.start || key.second != t.stopMa) {
            row.byLow.erase({std::min(key.first, key.second), taski});
            row.lengths.erase(row.lengths.find(std::abs(key.second - key.first)));
            row.byLow.insert({std::min(t.start, t.stopMa), taski});
            row.lengths.insert(std::abs(t.stopMa - t.start));
        }
        if (row.chained) row.ends.erase(end.stopMa, end.slot);
        if (end.cap < 0) --row.negatives;
    } else {
        row.byLow.insert({std::min(t.start, t.stopMa), taski});
        row.lengths.insert(std::abs(t.stopMa - t.start));
    }
    key = {t.start, t.stopMa};
    row.in[slot] = 1;
    end.stopMa = t.stopMa;
    end.slot = taski;
    end.start = t.start;
    end.cap = op ? op->cap : 0;
    end.blocks = blocks;
    if (end.cap < 0) ++row.negatives;
    if (row.chained) {
        end.endWorking = blocks && IsWorkingMinute(At(fSchedule.wpp, wpi).wp, t.stopMa);
        row.ends.insert(end);
    }
}

void TF_JobUnit::NoteSlotJob(TShLiveRowRec& row, int taski, int jobi) {
    const std::size_t slot = static_cast<std::size_t>(taski);
    if (row.jobOf.size() <= slot) row.jobOf.resize(slot + 1, -1);
    if (row.jobOf[slot] == jobi) return;
    if (row.jobOf[slot] >= 0) {
        std::vector<std::int32_t>& was = row.slotsOfJob[row.jobOf[slot]];
        was.erase(std::find(was.begin(), was.end(), taski));
    }
    row.slotsOfJob[jobi].push_back(taski);
    row.jobOf[slot] = jobi;
}

void TF_JobUnit::ChainLiveRow(int wpi) {
    if (!fShLiveOn || !InRange(fShLive, wpi)) return;
    TShLiveRowRec& row = At(fShLive, wpi);
    if (row.chained) return;
    row.chained = true;
    row.ends.clear();
    const int wp = At(fSchedule.wpp, wpi).wp;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    for (std::size_t k = 0; k < row.in.size() && k < row.endOf.size(); ++k) {
        if (row.in[k] == 0) continue;
        NoteSlotJob(row, static_cast<int>(k), tasks[k].jobi);
        TEndChain::Entry& end = row.endOf[k];
        end.endWorking = end.blocks && IsWorkingMinute(wp, end.stopMa);
        row.ends.insert(end);
    }
}

const TF_JobUnit::TShLiveRowRec* TF_JobUnit::LiveRow(int wpi) const {
    if (!fShLiveOn || !InRange(fShLive, wpi)) return nullptr;
    const TShLiveRowRec& row = At(fShLive, wpi);
    if (!fRowIndexes) return nullptr;
    // A slot written without a note would be missed: the row then takes the full checks.
    if (!row.indexed || row.in.size() != At(fSchedule.wpp, wpi).task.size()) return nullptr;
    return &row;
}

void TF_JobUnit::AddAllWp() {
    if (fSchedule.wpp.size() >= fWpList.size()) return;
    fSchedule.wpp.resize(fWpList.size());
    for (std::size_t i = 0; i < fWpList.size(); ++i) {
        fSchedule.wpp[i].wp = fWpList[i].id;
        fSchedule.wpp[i].prefer = fWpList[i].prefer;
        fSchedule.wpp[i].sum_td = fWpList[i].sum_td;
    }
}

void TF_JobUnit::ClearSchedule() {
    fSchedule = TScheduleRec{};
    fSchedule.pStart = fSchedule.pStop = fStartAt;
    // The indexes would point at slots that are gone.
    fShIndList.clear();
    fShWpStartIndex.clear();
    fShWpStopIndex.clear();
    fShOpStartIndex.clear();
    fShKeys.clear();
    fShOpKeys.clear();
    fShOpKeysDistinct = false;
    fShOpLog.clear();
    fShJobEntryFirst.clear();
    fShJobEntries.clear();
    fShRowSizes.clear();
    fShRowOrder.clear();
    fShOpSlots = TShOpSlotsRec{};
    fShLive.clear();
}

void TF_JobUnit::AddJobToSchedule(int job, int pColor, int pJobIndex, bool pAdd) {
    if (job < 1 && pJobIndex == -1) return;
    const int jobi = pJobIndex == -1 ? FindJob(job) : pJobIndex;
    if (!InRange(fJobList, jobi)) return;
    TJobRec& jr = At(fJobList, jobi);
    if (pColor < 1) pColor = jr.color;
    if (pColor < 1) {
        ErrorBox(QStringLiteral("AddToSchedule color is not defined"));
        return;
    }
    AddAllWp();
    jr.color = pColor;
    jr.Scheduled = 1;
    const bool severalArcs = jr.nt.size() > 1;
    for (int nti = 0; nti < Size(jr.nt); ++nti) {
        TNtRec& arc = At(jr.nt, nti);
        for (int opi = 0; opi < Size(arc.op); ++opi) {
            TOPRec& op = At(arc.op, opi);
            ++fSchedule.sh_order;
            op.o_order = fSchedule.sh_order;
            const int wpi = FindWp(op.wp);
            if (!InRange(fSchedule.wpp, wpi)) continue;
            std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;

            // The slot: reuse the operation's own, else append one. A task of
            // this operation still live elsewhere (its slot was lost) goes out.
            const int s = op.taski_plus;
            int slot = -1;
            bool cleanUp = false;
            if (pAdd || s <= 0) {
                op.taski_plus = 0;
            } else if (Size(tasks) < s) {
                // The slot is gone; a task of this operation still live elsewhere
                // (it moved to another workplace) would be drawn twice.
                op.taski_plus = 0;
                cleanUp = true;
            } else if (At(tasks, s - 1).op != op.id) {
                op.taski_plus = 0;
                cleanUp = true;
            } else {
                slot = s - 1;
                cleanUp = At(tasks, slot).active == 0;
            }
            if (cleanUp) {
                if (const std::vector<TShIndRec>* held = OpSlotsOf(fShOpSlots, fSchedule, op.id)) {
                    // The scan of the rows stops after a row that held such a task
                    // in another row than wpi and at another slot than s - 1.
                    int row = -1;
                    bool stop = false;
                    for (const TShIndRec r : *held) {
                        if (r.wpi != row) {
                            if (stop) break;
                            row = r.wpi;
                        }
                        TTaskRec& t = At(At(fSchedule.wpp, r.wpi).task, r.taski);
                        if (t.active == 0) continue;
                        t.active = 0;
                        NoteTaskTimes(r.wpi, r.taski);
                        if (r.wpi != wpi && r.taski != s - 1) stop = true;
                    }
                }
            }
            if (slot < 0) {
                tasks.emplace_back();
                slot = Size(tasks) - 1;
                op.taski_plus = slot + 1;
                if (fShOpSlots.built) AddOpSlot(fShOpSlots, op.id, {wpi, slot});
            }

            TTaskRec& t = At(tasks, slot);
            t.active = op.disabled == 1 ? 0 : 1;
            FillTask(t, op, jr, pColor, severalArcs, jobi, nti, opi, fSchedule.sh_order);
            NoteTaskTimes(wpi, slot);
            if (op.wp > 0) AddKonflikt(wpi, slot);
        }
    }
    ++fSchedule.jobcnt;
    // Disabled sequences stay out of the plan.
    for (int nti = 0; nti < Size(jr.nt); ++nti) SetNtDisabledAt(jobi, nti, At(jr.nt, nti).disabled, true);
}

void TF_JobUnit::AddNTToSchedule(int jobi, int nti, int pColor) {
    if (jobi < 0 || nti < 0 || !InRange(fJobList, jobi) || !InRange(At(fJobList, jobi).nt, nti)) {
        ErrorBox(QStringLiteral("AddNTToSchedule parameter jobi,nit"));
        return;
    }
    if (pColor <= 0) {
        ErrorBox(QStringLiteral("AddNTToSchedule color is not defined"));
        return;
    }
    AddAllWp();
    const bool wasScheduled = At(fJobList, jobi).Scheduled != 0;
    std::vector<std::uint16_t> marks;
    for (const TNtRec& arc : At(fJobList, jobi).nt) marks.push_back(arc.disabled);

    AddJobToSchedule(At(fJobList, jobi).id, pColor, jobi, false);
    for (int k = 0; k < Size(marks); ++k) SetNtDisabledAt(jobi, k, At(marks, k), true);

    TJobRec& jr = At(fJobList, jobi);
    jr.color = pColor;
    jr.Scheduled = 1;
    TNtRec& arc = At(jr.nt, nti);
    arc.disabled = 0;
    const bool severalArcs = jr.nt.size() > 1;
    for (int opi = 0; opi < Size(arc.op); ++opi) {
        TOPRec& op = At(arc.op, opi);
        ++fSchedule.sh_order;
        op.disabled = 0;
        op.o_order = fSchedule.sh_order;
        const int wpi = FindWp(op.wp);
        TTaskRec* t = OwnTask(fSchedule, wpi, op);
        if (!t) continue;
        t->active = 1;
        FillTask(*t, op, jr, pColor, severalArcs, jobi, nti, opi, fSchedule.sh_order);
        NoteTaskTimes(wpi, op.taski_plus - 1);
        if (op.wp > 0) AddKonflikt(wpi, op.taski_plus - 1);
    }
    // Noted for the next history step; a job new to the plan is noted once more.
    AddToSave(jr.id);
    if (!wasScheduled) AddToSave(jr.id);
}

void TF_JobUnit::DelJobFromSchedule(int job, int pJobIndex) {
    if (job <= 0) return;
    const int jobi = pJobIndex == -1 ? FindJob(job) : pJobIndex;
    if (!InRange(fJobList, jobi)) return;
    TJobRec& jr = At(fJobList, jobi);
    if (jr.Scheduled > 0) {
        for (const TNtRec& arc : jr.nt)
            for (const TOPRec& op : arc.op) {
                const int wpi = FindWp(op.wp);
                TTaskRec* t = OwnTask(fSchedule, wpi, op);
                if (!t) continue;
                t->t_order = -std::abs(t->t_order);
                DeactivateTask(wpi, op.taski_plus - 1);
            }
        if (jr.color != 0) --fSchedule.jobcnt;
    }
    jr.Scheduled = 0;
}

void TF_JobUnit::SetNtDisabled(int nt_id, int pDisabled, bool pJobControl) {
    const TIndRec at = FindNtRec(nt_id);
    if (at.jobi < 0 || at.nti < 0) return;
    SetNtDisabledAt(at.jobi, at.nti, pDisabled, pJobControl);
}

void TF_JobUnit::SetNtDisabledAt(int jobi, int nti, int pDisabled, bool pJobControl) {
    if (!InRange(fJobList, jobi) || !InRange(At(fJobList, jobi).nt, nti)) return;
    TJobRec& jr = At(fJobList, jobi);
    TNtRec& arc = At(jr.nt, nti);
    arc.disabled = static_cast<std::uint16_t>(pDisabled);
    for (TOPRec& op : arc.op) {
        op.disabled = static_cast<std::uint16_t>(pDisabled);
        const int wpi = FindWp(op.wp);
        TTaskRec* t = OwnTask(fSchedule, wpi, op);
        if (!t) continue;
        if (pDisabled == 1) {
            t->t_order = -std::abs(t->t_order);
            op.o_order = t->t_order;
            DeactivateTask(wpi, op.taski_plus - 1);
        } else if (pDisabled == 0) {
            // Live again only when its job is written anew.
            t->t_order = std::abs(t->t_order);
            op.o_order = t->t_order;
        }
    }
    if (pJobControl && pDisabled == 1 && jr.Scheduled == 1) {
        const bool allDisabled =
            std::all_of(jr.nt.begin(), jr.nt.end(), [](const TNtRec& a) { return a.disabled == 1; });
        if (allDisabled) {
            --fSchedule.jobcnt;
            jr.Scheduled = 0;
        } else {
            jr.Scheduled = 1;
        }
    }
}

void TF_JobUnit::SetDisabledAllNT() {
    for (int jobi = 0; jobi < Size(fJobList); ++jobi) {
        for (int nti = 0; nti < Size(At(fJobList, jobi).nt); ++nti) SetNtDisabledAt(jobi, nti, 1, false);
        At(fJobList, jobi).Scheduled = 0;
    }
}

void TF_JobUnit::DeactivateTask(int wpi, int taski) {
    if (!InRange(fSchedule.wpp, wpi)) return;
    std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    if (!InRange(tasks, taski)) return;
    TTaskRec& s = At(tasks, taski);
    s.active = 0;
    NoteTaskTimes(wpi, taski);
    const auto step = [&](int j) {
        if (j == taski) return;
        TTaskRec& t = At(tasks, j);
        if (t.active == 0 || !Overlay(t.start, t.stopMa, s.start, s.stopMa)) return;
        if (t.vmai > 0) {
            if (t.vmai > s.vmai || s.vmai == 0) {
                --t.vmai;
                if (t.vmai == 0) t.mai = 0;
            }
        } else if (t.mai > s.mai) {
            --t.mai;
        }
    };
    // Each overlapping task steps once, whatever the order.
    if (const TShLiveRowRec* live = LiveRow(wpi)) {
        LiveNear(*live, s.start, s.stopMa, step);
    } else {
        for (int j = 0; j < Size(tasks); ++j) step(j);
    }
}

bool TF_JobUnit::Overlay(int t1, int t2, int k1, int k2) {
    return (t1 >= k1 && t1 < k2) || (t2 <= k2 && t2 > k1) || (k1 >= t1 && k1 < t2) || (k2 <= t2 && k2 > t1);
}

int TF_JobUnit::CapKonf(int wpi, int taski, int pAll) {
    if (taski < 0 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return -1;
    // A row without a workplace behind it has no capacity to exceed.
    if (!InRange(fWpList, wpi)) return 0;
    const double capacity = At(fWpList, wpi).capacity;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    const TTaskRec& s = At(tasks, taski);
    const TOPRec* o = OpOf(fJobList, s);
    if (!o || o->cap <= kCapTolerance) return 0;
    const TJobRec& job = At(fJobList, s.jobi);
    const bool backward = job.deadline == 1 || job.shtyp == 1;
    if (const TShLiveRowRec* live = LiveRow(wpi))
        return CapKonfLive(*this, *live, wpi, taski, pAll, backward, capacity);

    // The check reads only this row, whose orders are brought up to date here;
    // rows are independent, so the other rows' orders and the whole-schedule
    // indexes wait until someone reads them (ResortStartStop).
    const RowOrder& order = RowOrderOf(*this, wpi);
    using Entry = CapEntry;
    // Which slots take part, read once; both lists walk the same set.
    thread_local std::vector<Entry> bySlot;
    thread_local std::vector<char> takes;
    bySlot.resize(tasks.size());
    takes.assign(tasks.size(), 0);
    for (int k = 0; k < Size(tasks); ++k) {
        const TTaskRec& t = At(tasks, k);
        if ((pAll < 1 && t.vmai >= 1 && k != taski) || t.active == 0) continue;
        const TOPRec* to = OpOf(fJobList, t);
        if (!to || !(to->start < o->stopMa && to->stopMa > o->start)) continue;
        At(takes, k) = 1;
        At(bySlot, k) = {k, to->start, to->stopMa, to->cap};
    }
    thread_local std::vector<Entry> a, b;
    a.clear();
    b.clear();
    for (std::int32_t k : order.byStart)
        if (At(takes, k)) a.push_back(At(bySlot, k));
    for (std::int32_t k : order.byStopMa)
        if (At(takes, k)) b.push_back(At(bySlot, k));

    return CapVerdict(a, b, taski, backward, capacity);
}

std::optional<std::int32_t> TF_JobUnit::ForwardLanding(int wpi, int taski, int bound) {
    // Repeated pushes of a task of a job placed from its start each re-place
    // the job from a later anchor: the operation starts at the first working
    // minute from the anchor and what follows it only ever moves later, so a
    // single placement from the last anchor leaves the job exactly as the
    // whole series does. The series is played here on the row's times alone,
    // one capacity sweep per push over the few tasks the window overlaps,
    // while it provably matches the pushes: only other jobs' tasks meet the
    // window (the job's own ones neither overlap its path nor can the
    // operation's followers reach its machine time, as it stops no earlier on
    // the machine than for its successor). Anything else goes the slow way.
    if (!InRange(fSchedule.wpp, wpi) || !InRange(fWpList, wpi)) return std::nullopt;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    if (!InRange(tasks, taski)) return std::nullopt;
    const TTaskRec& self = At(tasks, taski);
    const TOPRec* o = OpOf(fJobList, self);
    if (!o || o->cap <= kCapTolerance || !InRange(fJobList, self.jobi)) return std::nullopt;
    const TJobRec& job = At(fJobList, self.jobi);
    if (job.deadline == 1 || job.shtyp == 1) return std::nullopt;
    if (o->stop < o->stopMa || self.start != o->start || self.stopMa != o->stopMa) return std::nullopt;
    const double capacity = At(fWpList, wpi).capacity;
    const std::int32_t start0 = o->start;

    // Other jobs' live tasks that end after the window's first start, by start;
    // the job's own live tasks apart.
    thread_local std::vector<CapEntry> later, own;
    later.clear();
    own.clear();
    // Its own job's task k: to be kept off the path unless it is a follower in
    // the arc (those move along and stay behind it).
    const auto ownKept = [&](const TTaskRec& t, const TOPRec* to) {
        const bool follower = t.jobi == self.jobi && t.nti == self.nti && t.opi < self.opi && to->started >= 0;
        return !follower;
    };
    const TShLiveRowRec* live = LiveRow(wpi);
    if (!live) {
        for (int k = 0; k < Size(tasks); ++k) {
            if (k == taski) continue;
            const TTaskRec& t = At(tasks, k);
            if (t.active == 0) continue;
            const TOPRec* to = OpOf(fJobList, t);
            if (!to) continue;
            // The check reads the operations, the push the entries: they must agree.
            if (t.start != to->start || t.stopMa != to->stopMa) return std::nullopt;
            if (t.jobi == self.jobi || to->job == o->job) {
                if (ownKept(t, to)) own.push_back({k, to->start, to->stopMa, to->cap});
            } else if (to->stopMa > start0) {
                later.push_back({k, to->start, to->stopMa, to->cap});
            }
        }
        std::sort(later.begin(), later.end(),
                  [](const CapEntry& x, const CapEntry& y) { return x.start < y.start; });
    }
    // With the live index the other jobs' tasks are read by start as the
    // window reaches them; one that ends before the window's first start
    // starts before start0 - (longest task), so the reading begins there.
    auto cursor = live ? live->byLow.begin() : std::set<std::pair<std::int32_t, std::int32_t>>::const_iterator{};
    if (live) {
        const std::int64_t from = std::int64_t{start0} - *live->lengths.rbegin();
        if (from > INT32_MIN) cursor = live->byLow.lower_bound({static_cast<std::int32_t>(from), INT32_MIN});
    }
    bool agree = true;
    const auto readUpTo = [&](std::int32_t end) {
        for (; cursor != live->byLow.end() && cursor->first < end; ++cursor) {
            const int k = cursor->second;
            if (k == taski) continue;
            const TTaskRec& t = At(tasks, k);
            if (t.active == 0) continue;
            const TOPRec* to = OpOf(fJobList, t);
            if (!to) continue;
            if (t.start != to->start || t.stopMa != to->stopMa) agree = false;
            if (t.jobi == self.jobi || to->job == o->job) continue;
            if (to->stopMa > start0) later.push_back({k, to->start, to->stopMa, to->cap});
        }
    };

    // On a row packed with other jobs' tasks the series passes one end after
    // the other; where each of those pushes is certain (see TEndChain), it
    // jumps to the last of them at once. The job's own tasks on the row end
    // a jump: they are not pushed past.
    const bool jump = fJumpSeries && live && live->negatives == 0 && o->td >= 1 && o->wp == At(fSchedule.wpp, wpi).wp;
    // The job's own slots in the row, once the row is chained.
    static const std::vector<std::int32_t> kNoSlots;
    const auto ownSlots = [&]() -> const std::vector<std::int32_t>& {
        const auto it = live->slotsOfJob.find(self.jobi);
        return it == live->slotsOfJob.end() ? kNoSlots : it->second;
    };
    int pushes = 0;
    const auto jumpFrom = [&](std::int32_t m) -> std::optional<std::int32_t> {
        // Most series are short: a row keeps its order of ends once one is not.
        if (!live->chained) {
            if (pushes < kChainAfterPushes) return std::nullopt;
            ChainLiveRow(wpi);
        }
        std::pair<std::int32_t, std::int32_t> ownEnd{INT32_MAX, INT32_MAX};
        for (const std::int32_t k : ownSlots()) {
            const std::pair<std::int32_t, std::int32_t> key{live->key[static_cast<std::size_t>(k)].second, k};
            if (key.first > m && key < ownEnd) ownEnd = key;
        }
        const double limit = capacity + kCapTolerance + kSureMargin;
        return live->ends.lastCertainEnd(m, o->td, ownEnd.first, ownEnd.second, limit - o->cap + 1e-9,
                                         [&](double x) { return x >= 0 && o->cap + x > limit; });
    };
    std::int32_t s = o->start, e = o->stopMa, anchor = 0;
    thread_local std::vector<CapEntry> meet, a, b;
    meet.clear();
    std::size_t next = 0;
    TTransRec tr;
    for (;; ++pushes) {
        // The tasks the window [s, e) overlaps, as the capacity check takes them.
        if (live) {
            readUpTo(e);
            if (!agree) return std::nullopt;
        }
        for (; next < later.size() && At(later, next).start < e; ++next) meet.push_back(At(later, next));
        meet.erase(std::remove_if(meet.begin(), meet.end(), [s](const CapEntry& x) { return x.stopMa <= s; }),
                   meet.end());
        // Two tasks that overlap the window by a positive span are on the
        // machine together from the later start on: when their demands alone
        // pass the capacity (by far more than rounding) and no demand is
        // negative, the sweep could only answer "exceeded". Most pushes of a
        // long series are decided so, without sorting.
        bool exceeded = false;
        if (e > s && s > 0) {
            bool pair = false, negative = false;
            for (const CapEntry& x : meet) {
                negative = negative || x.cap < 0;
                pair = pair || (x.stopMa > x.start && x.start > 0 &&
                                o->cap + x.cap > capacity + kCapTolerance + kSureMargin);
            }
            exceeded = pair && !negative;
        }
        if (!exceeded) {
            a.assign(meet.begin(), meet.end());
            a.push_back({taski, s, e, o->cap});
            b = a;
            std::sort(a.begin(), a.end(), [](const CapEntry& x, const CapEntry& y) { return x.start < y.start; });
            std::sort(b.begin(), b.end(),
                      [](const CapEntry& x, const CapEntry& y) { return x.stopMa < y.stopMa; });
            exceeded = SweepExceeds(a, b, capacity);
        }
        if (!exceeded) {
            if (pushes == 0) return std::nullopt;
            // The job's own tasks stay off the whole path.
            if (live) {
                // The job's tasks in the row whose span meets [start0, e]
                // (closed): on a chained row read from the job's slots (the
                // path may pass thousands of tasks), else near the path.
                bool clear = true;
                const auto check = [&](int k) {
                    if (k == taski) return;
                    const TTaskRec& t = At(tasks, k);
                    if (t.active == 0) return;
                    const TOPRec* to = OpOf(fJobList, t);
                    if (!to || !(t.jobi == self.jobi || to->job == o->job) || !ownKept(t, to)) return;
                    if (t.start != to->start || t.stopMa != to->stopMa) clear = false;
                    if (to->start < e && to->stopMa > start0) clear = false;
                };
                if (live->chained) {
                    const std::int32_t qlo = std::min(start0, e), qhi = std::max(start0, e);
                    for (const std::int32_t k : ownSlots()) {
                        const auto& key = live->key[static_cast<std::size_t>(k)];
                        if (std::min(key.first, key.second) <= qhi && std::max(key.first, key.second) >= qlo) check(k);
                    }
                } else {
                    LiveNear(*live, start0, e, check);
                }
                if (!clear) return std::nullopt;
            }
            for (const CapEntry& x : own)
                if (x.start < e && x.stopMa > start0) return std::nullopt;
            return anchor;
        }
        // A demand above the capacity on its own, or too many pushes: the
        // pushes themselves stop and say so.
        if (meet.empty() || pushes >= bound) return std::nullopt;
        std::int32_t m = INT_MAX;
        for (const CapEntry& x : meet) m = std::min(m, x.stopMa);
        const std::optional<std::int32_t> far = jump ? jumpFrom(m) : std::nullopt;
        if (far) m = *far;
        TimeToMaFromStartMin(o->wp, 0, m, o->td, o->tij, o->ts, tr);
        if (tr.Start <= s || tr.Stop < tr.StopMa) return std::nullopt;
        anchor = m;
        s = tr.Start;
        e = tr.StopMa;
        if (far) {
            // The tasks passed are behind the window: the reading starts again
            // where a task could still reach it.
            later.clear();
            meet.clear();
            next = 0;
            cursor = live->byLow.lower_bound({static_cast<std::int32_t>(std::max<std::int64_t>(
                                                  std::int64_t{s} - *live->lengths.rbegin(), INT32_MIN)),
                                              INT32_MIN});
        }
    }
}

bool TF_JobUnit::AddKonflikt(int wpi, int taski) {
    if (wpi < 1 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return false;
    if (At(At(fSchedule.wpp, wpi).task, taski).active == 0) return false;
    return CapArangeTask(wpi, taski, CapKonfView(wpi, taski));
}

bool TF_JobUnit::CapArangeTask(int wpi, int taski, int pKonflikt) {
    if (wpi == 0 || taski < 0 || !InRange(fSchedule.wpp, wpi)) return false;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    if (!InRange(tasks, taski)) return false;
    if (const TShLiveRowRec* live = LiveRow(wpi)) {
        const TTaskRec& s = At(tasks, taski);
        return ArangeTask(*this, wpi, taski, pKonflikt,
                          [&](const auto& f) { LiveNear(*live, s.start, s.stopMa, f); });
    }
    return ArangeTask(*this, wpi, taski, pKonflikt, [&](const auto& f) {
        for (int j = 0; j < Size(tasks); ++j) f(j);
    });
}

void TF_JobUnit::AllControlKonflikt(int pWpi) {
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{fAllControl};
    fAllControl = true;
    // Row 0 never changes: its calls all answer "no change". The check of one
    // row reads only that row's orders, which keep themselves current.
    const int rows = Size(fSchedule.wpp);
    if (pWpi == -1) {
        ResortStartStop();
        for (int wpi = 1; wpi < rows; ++wpi) ControlRow(*this, wpi);
    } else if (pWpi >= 1 && pWpi < rows) {
        ControlRow(*this, pWpi);
    }
}

void TF_JobUnit::TasksByStart(int wpi, std::vector<std::int32_t>& pTask, int addTaski) {
    pTask.clear();
    if (!InRange(fSchedule.wpp, wpi)) return;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    for (std::int32_t k : RowOrderOf(*this, wpi).byStart)
        if (At(tasks, k).vmai < 1 || k == addTaski) pTask.push_back(k);
}

void TF_JobUnit::TasksByStopMa(int wpi, std::vector<std::int32_t>& pTask, int addTaski) {
    pTask.clear();
    if (!InRange(fSchedule.wpp, wpi)) return;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    const std::vector<std::int32_t>& order = RowOrderOf(*this, wpi).byStopMa;
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (At(tasks, *it).vmai < 1 || *it == addTaski) pTask.push_back(*it);
}

void TF_JobUnit::AllTasksByStart(int wpi, std::vector<std::int32_t>& pTask) {
    pTask.clear();
    if (InRange(fSchedule.wpp, wpi)) pTask = RowOrderOf(*this, wpi).byStart;
}

void TF_JobUnit::AllTasksByStopMa(int wpi, std::vector<std::int32_t>& pTask) {
    pTask.clear();
    if (!InRange(fSchedule.wpp, wpi)) return;
    const std::vector<std::int32_t>& order = RowOrderOf(*this, wpi).byStopMa;
    pTask.assign(order.rbegin(), order.rend());
}

void TF_JobUnit::CreateShIndex() {
    fShIndList.clear();
    fShRowSizes.clear();
    for (int wpi = 0; wpi < Size(fSchedule.wpp); ++wpi) {
        const int n = Size(At(fSchedule.wpp, wpi).task);
        fShRowSizes.push_back(n);
        for (int taski = 0; taski < n; ++taski) fShIndList.push_back({wpi, taski});
    }
    fShKeys.clear();
    fShKeys.reserve(fShIndList.size());
    for (const TShIndRec r : fShIndList) fShKeys.push_back(KeyOf(*this, r));
    for (std::vector<std::int32_t>* index : {&fShWpStartIndex, &fShWpStopIndex, &fShOpStartIndex}) {
        index->resize(fShIndList.size());
        std::iota(index->begin(), index->end(), 0);
    }
    SortShIndex(fShWpStartIndex, fShKeys, CompareWpStart);
    SortShIndex(fShWpStopIndex, fShKeys, CompareWpStop);
    SortShIndex(fShOpStartIndex, fShKeys, CompareOpStart);
    fShOpKeys = fShKeys;
    fShOpKeysDistinct = KeysDistinct(fShOpStartIndex, fShOpKeys);
    fShOpLog.clear();
    fShJobEntryFirst.clear();
    DeriveRowOrders(*this);
}

void TF_JobUnit::ResortStartStop() {
    // Slots written since the last build are taken in, so a new task is seen.
    if (!IndexCoversRows(*this)) {
        CreateShIndex();
        return;
    }
    bool wpStart = false, wpStop = false;
    for (std::size_t i = 0; i < fShIndList.size(); ++i) {
        const ShKey now = KeyOf(*this, fShIndList[i]);
        ShKey& was = fShKeys[i];
        wpStart = wpStart || now.wp != was.wp || now.start != was.start;
        wpStop = wpStop || now.wp != was.wp || now.stopMa != was.stopMa;
        was = now;
    }
    // An index whose keys did not change is left as it is.
    if (wpStart) SortShIndex(fShWpStartIndex, fShKeys, CompareWpStart);
    if (wpStop) SortShIndex(fShWpStopIndex, fShKeys, CompareWpStop);
    if (wpStart || wpStop) DeriveRowOrders(*this);
    ResortOpStart(true);
}

void TF_JobUnit::ResortOpStartIndex() {
    ResortOpStart(false);
}

namespace {

bool OpKeyMoved(const ShKey& now, const ShKey& was) {
    return now.start != was.start || now.deadline != was.deadline || now.stop != was.stop || now.cpm != was.cpm ||
           now.nt != was.nt;
}

// Each job's entries of the task index (by job index), for re-reading the
// keys of the jobs a move re-placed.
void GroupEntriesByJob(TPlanState& e) {
    const std::size_t jobs = e.fJobList.size();
    e.fShJobEntryFirst.assign(jobs + 1, 0);
    e.fShJobEntries.assign(e.fShIndList.size(), 0);
    const auto jobOf = [&](std::size_t i) {
        const TShIndRec r = e.fShIndList[i];
        return At(At(e.fSchedule.wpp, r.wpi).task, r.taski).jobi;
    };
    for (std::size_t i = 0; i < e.fShIndList.size(); ++i) {
        const int jobi = jobOf(i);
        if (jobi >= 0 && static_cast<std::size_t>(jobi) < jobs) ++e.fShJobEntryFirst[static_cast<std::size_t>(jobi) + 1];
    }
    for (std::size_t j = 0; j < jobs; ++j) e.fShJobEntryFirst[j + 1] += e.fShJobEntryFirst[j];
    std::vector<std::int32_t> fill(e.fShJobEntryFirst.begin(), e.fShJobEntryFirst.end() - 1);
    for (std::size_t i = 0; i < e.fShIndList.size(); ++i) {
        const int jobi = jobOf(i);
        if (jobi >= 0 && static_cast<std::size_t>(jobi) < jobs)
            e.fShJobEntries[static_cast<std::size_t>(fill[static_cast<std::size_t>(jobi)]++)] =
                static_cast<std::int32_t>(i);
    }
}

}  // namespace

void TF_JobUnit::ResortOpStart(bool full) {
    if (!IndexCoversRows(*this) || fShOpKeys.size() != fShIndList.size()) {
        CreateShIndex();
        return;
    }
    thread_local std::vector<std::int32_t> moved;
    moved.clear();
    // Within the walk only the slots written since the last sort, and the
    // other slots of their jobs (a job's deadline or paths may have changed
    // with them), can hold other keys: the rest is not read.
    const bool fromLog = !full && fRowIndexes && fShOpLogOn && fShJobEntryFirst.size() == fJobList.size() + 1 &&
                         fShJobEntries.size() == fShIndList.size();
    if (fromLog) {
        thread_local std::vector<char> seenJob;
        thread_local std::vector<std::int32_t> jobs;
        seenJob.assign(fJobList.size(), 0);
        jobs.clear();
        for (const TShIndRec r : fShOpLog) {
            if (!InRange(fSchedule.wpp, r.wpi) || !InRange(At(fSchedule.wpp, r.wpi).task, r.taski)) continue;
            const int jobi = At(At(fSchedule.wpp, r.wpi).task, r.taski).jobi;
            if (InRange(fJobList, jobi) && !At(seenJob, jobi)) {
                At(seenJob, jobi) = 1;
                jobs.push_back(jobi);
            }
        }
        for (const std::int32_t jobi : jobs)
            for (std::int32_t k = At(fShJobEntryFirst, jobi); k < At(fShJobEntryFirst, jobi + 1); ++k) {
                const std::int32_t i = At(fShJobEntries, k);
                const ShKey now = KeyOf(*this, At(fShIndList, i));
                ShKey& was = At(fShOpKeys, i);
                if (OpKeyMoved(now, was)) moved.push_back(i);
                was = now;
            }
#ifndef NDEBUG
        // The tests' builds prove the log whole: no other key moved.
        for (std::size_t i = 0; i < fShIndList.size(); ++i)
            Q_ASSERT_X(!OpKeyMoved(KeyOf(*this, fShIndList[i]), fShOpKeys[i]), "ResortOpStartIndex",
                       "a task's times changed without NoteTaskTimes");
#endif
    } else {
        for (std::size_t i = 0; i < fShIndList.size(); ++i) {
            const ShKey now = KeyOf(*this, fShIndList[i]);
            ShKey& was = fShOpKeys[i];
            if (OpKeyMoved(now, was)) moved.push_back(static_cast<std::int32_t>(i));
            was = now;
        }
        if (fShOpLogOn && fRowIndexes) GroupEntriesByJob(*this);
    }
    fShOpLog.clear();
    if (moved.empty()) return;
    // The walk moves a job or two between sorts. While no two keys are equal
    // the sorted order is unique: the entries that moved are merged into the
    // others at their places, which is what the full sort would give. Equal
    // keys leave their order to the sort itself (it is not stable), so then,
    // or when a moved entry meets an equal key, the whole index is sorted.
    if (fRowIndexes && fShOpKeysDistinct && MergeMoved(fShOpStartIndex, fShOpKeys, moved)) return;
    SortShIndex(fShOpStartIndex, fShOpKeys, CompareOpStart);
    fShOpKeysDistinct = KeysDistinct(fShOpStartIndex, fShOpKeys);
}

void TF_JobUnit::SumarSchedule(int pWpTempo, bool pWppIndex) {
    TScheduleRec& p = fSchedule;
    p.FirstKonfliktOp = p.LastKonfliktOp = 0;
    std::int32_t konfStart = INT_MAX, konfStop = 0, planStart = INT_MAX, planStop = 0;
    std::int64_t konfTotal = 0, busyTotal = 0, tdTotal = 0;
    for (TWppRec& row : p.wpp) {
        if (row.wp == 0) continue;
        // Every figure computed here starts from nothing, so two calls agree.
        row.ht = row.htd = row.hcnt = row.hma = row.maCnt = row.hKonflikt = row.hvma = 0;
        row.hEf = row.hVyuz = 0;
        row.hstart = INT_MAX;
        row.hstop = 0;
        int highest = 0;
        for (TTaskRec& t : row.task) {
            if (t.active == 0) continue;
            ++row.hcnt;
            if (t.mai == -1) t.mai = 0;
            row.ht += t.stopMa - t.start;
            row.htd += t.td;
            if (t.vmai > highest) {
                highest = t.vmai;
                ++row.hKonflikt;
                if (t.start < konfStart) {
                    konfStart = t.start;
                    p.FirstKonfliktOp = t.op;
                }
                if (t.stop > konfStop) {
                    konfStop = t.stop;
                    p.LastKonfliktOp = t.op;
                }
            }
            row.hma = std::max(row.hma, t.mai);
            row.maCnt = std::max({row.maCnt, t.mai + 1, 1});
            row.hvma = highest;
            row.hstop = std::max(row.hstop, t.stop);
            row.hstart = std::min(row.hstart, t.start);
        }
        const std::int64_t span = std::int64_t{row.hstop} - row.hstart;
        row.hEf = row.hcnt > 0 && span > 0 ? static_cast<double>(row.ht) / static_cast<double>(span) : 0.0;
        konfTotal += row.hKonflikt;
        busyTotal += row.ht;
        tdTotal += row.htd;
        planStart = std::min(planStart, row.hstart);
        planStop = std::max(planStop, row.hstop);
    }
    p.pStart = planStart == INT_MAX ? 0 : planStart;
    p.pStop = planStop;
    p.pKonflikt = static_cast<std::int32_t>(konfTotal);
    p.pt = static_cast<std::int32_t>(busyTotal);
    p.ptd = static_cast<std::int32_t>(tdTotal);
    p.hgroup = 0;

    p.pWpCnt = p.pRowCnt = 0;
    p.pEf = p.pVyuz = 0;
    for (TWppRec& row : p.wpp) {
        if (row.wp == 0) continue;
        const double span = static_cast<double>(std::int64_t{row.hstop} - p.pStart);
        if (p.pt > 0 && row.ht > 0) {
            ++p.pWpCnt;
            p.pRowCnt += row.maCnt + row.hvma;
            if (span > 0.001) {
                row.hVyuz = row.ht / span;
                // Durations of zero would weigh by nothing and divide by zero.
                if (p.ptd > 0) {
                    p.pVyuz += row.htd * row.hVyuz / p.ptd;
                    p.pEf += row.htd * row.hEf / p.ptd;
                }
            } else {
                row.hVyuz = row.hEf = 0;
            }
        } else {
            row.hVyuz = 0;
            if (p.pt > 0) row.hEf = 0;
        }
    }

    if (pWppIndex) {
        SortRows(fWppStopIndex, p.wpp, CompareFinish);
        const bool busyFirst = aCombinatedIndex;
        SortRows(fWppPrefIndex, p.wpp, [busyFirst](const TWppRec& x, const TWppRec& y) {
            return ComparePreference(x, y, busyFirst);
        });
        ChangeWppIndex();
    }

    Raiting();
    if (pWpTempo == 1) CreateWPTempoTd(10);
}

bool TF_JobUnit::ChangeWppIndex() {
    const bool byFinish = aActWppStopIndex > 0;
    std::vector<std::int32_t>& source = byFinish ? fWppStopIndex : fWppPrefIndex;
    if (source.size() != fSchedule.wpp.size()) {
        if (byFinish) {
            SortRows(source, fSchedule.wpp, CompareFinish);
        } else {
            const bool busyFirst = aCombinatedIndex;
            SortRows(source, fSchedule.wpp, [busyFirst](const TWppRec& x, const TWppRec& y) {
                return ComparePreference(x, y, busyFirst);
            });
        }
    }
    fWppIndex = source;
    return fWppIndex.size() == fSchedule.wpp.size();
}

bool TF_JobUnit::SetWppOrder(int pStopIndex, bool pCombinated) {
    if (pCombinated != aCombinatedIndex) {
        aCombinatedIndex = pCombinated;
        SortRows(fWppPrefIndex, fSchedule.wpp, [pCombinated](const TWppRec& x, const TWppRec& y) {
            return ComparePreference(x, y, pCombinated);
        });
    }
    aActWppStopIndex = pStopIndex > 0 ? 1 : 0;
    if (ChangeWppIndex()) return true;
    aActWppStopIndex = 0;
    ChangeWppIndex();
    return false;
}

QString TF_JobUnit::FilterWP(int job) const {
    QString filter;
    const int jobi = FindJob(job);
    if (!InRange(fJobList, jobi)) return filter;
    for (const TNtRec& arc : At(fJobList, jobi).nt)
        for (const TOPRec& op : arc.op) {
            const TTaskRec* t = OwnTask(fSchedule, FindWp(op.wp), op);
            if (!t || t->active == 0) continue;
            filter += QLatin1Char('[') + QString::number(op.wp) + QLatin1Char(']');
        }
    return filter;
}

void TF_JobUnit::ScheduleJobs(const std::vector<int>& jobIds) {
    // The colours the sequences window would use: the job table's, else the
    // job's own, else the automatic colour of its place in the list.
    std::vector<std::int32_t> tableColor(fJobList.size(), 0);
    {
        QSqlQuery q(database());
        if (q.exec(QStringLiteral("select jo_id, jo_color from m_job")))
            while (q.next()) {
                const int jobi = FindJob(q.value(0).toInt());
                if (InRange(tableColor, jobi)) At(tableColor, jobi) = q.value(1).toInt();
            }
    }
    // The jobs stay noted: the history step is the next command's.
    TPlanEdit edit(*this, {TPlanEdit::kAllRows, true, 0, true, false});
    std::vector<int> positions;
    if (jobIds.empty()) {
        positions.resize(fJobList.size());
        std::iota(positions.begin(), positions.end(), 0);
    } else {
        for (int id : jobIds) {
            const int jobi = FindJob(id);
            if (jobi < 0)
                WarningBox(QStringLiteral("ScheduleJobs: job %1 is not loaded").arg(id));
            else
                positions.push_back(jobi);
        }
    }
    const QString stage = QStringLiteral("schedule");
    const int total = Size(positions);
    for (int k = 0; k < total; ++k) {
        const int jobi = At(positions, k);
        const TJobRec& job = At(fJobList, jobi);
        std::int32_t color = At(tableColor, jobi);
        if (color <= 0) color = job.color;
        if (color <= 0) color = static_cast<std::int32_t>(SequencePaletteColor(k) + 1);
        // Predecessor sequences first: they are at the end of the list.
        for (int nti = Size(job.nt) - 1; nti >= 0; --nti) AddNTToSchedule(jobi, nti, color);
        if (k % 100 == 0) progress(stage, k, total);
    }
    progress(stage, total, total);
    edit.commit();
}

void TF_JobUnit::RecheckPlan() {
    TPlanEdit edit(*this, {.checkRow = TPlanEdit::kAllRows, .summary = true, .wpTempo = 1, .wppIndex = true, .history = false});
    edit.commit();
}

void TF_JobUnit::ReloadWorkplaces(double fromDate) {
    TPlanEdit edit(*this, TPlanEdit::SignalOnly());
    edit.run([&] {
        LoadWPListFromStart(fromDate);
        // Workplaces new in the list get their rows; placed tasks stay where they are.
        AddAllWp();
        CreateWpTempo();
    });
}

}  // namespace merota
