// Conflict resolution and task moves: pushing tasks out of capacity
// conflicts, compacting a job towards one operation, rotating the rows of
// parallel tasks and the clear-position searches of the shift commands.
//
// No time is ever written here by hand: a move re-places the job through the
// placement routines and OpToSchedule copies the new times into the schedule.
#include "common/errorlog.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/core/listaccess.h"
#include "engine/core/taskslot.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace merota {

namespace {

bool FromEnd(const TJobRec& job) {
    return job.deadline == 1 || job.shtyp == 1;
}

// Whether operation (ntiB, opiB) comes after (ntiA, opiA) in the job's
// network: later in the same arc (arcs keep their operations by ix
// descending), or on an arc reached from A's end node.
bool Follows(const TJobRec& job, int ntiA, int opiA, int ntiB, int opiB) {
    if (ntiA == ntiB) return opiB < opiA;
    if (!InRange(job.nt, ntiA) || !InRange(job.nt, ntiB)) return false;
    std::vector<char> seen(job.nt.size(), 0);
    std::vector<int> nodes{At(job.nt, ntiA).b};
    while (!nodes.empty()) {
        const int node = nodes.back();
        nodes.pop_back();
        for (int k = 0; k < Size(job.nt); ++k) {
            if (At(seen, k) || At(job.nt, k).a != node) continue;
            if (k == ntiB) return true;
            At(seen, k) = 1;
            nodes.push_back(At(job.nt, k).b);
        }
    }
    return false;
}

std::int64_t SlotKey(int wpi, int taski) {
    return (std::int64_t{wpi} << 32) | static_cast<std::uint32_t>(taski);
}

// Writes an entry afresh from its operation: live, in the job's colour.
void WriteEntry(TTaskRec& t, const TJobRec& job, const TOPRec& op, int jobi, int nti, int opi, int order) {
    t.active = 1;
    FillTask(t, op, job, job.color, job.nt.size() > 1, jobi, nti, opi, order);
}

}  // namespace

// ---------------------------------------------------------------------------

void TF_JobUnit::OpToSchedule(int jobi) {
    if (!InRange(fJobList, jobi)) return;
    const TJobRec& job = At(fJobList, jobi);
    for (const TNtRec& arc : job.nt)
        for (const TOPRec& op : arc.op) {
            TTaskRec* t = OwnTask(fSchedule, FindWp(op.wp), op);
            if (!t) continue;
            t->start = op.start;
            t->stop = op.stop;
            t->stopMa = op.stopMa;
            t->setMa = op.setMa;
            t->jobstop = job.stop;
            t->jobstart = job.start;
            NoteTaskTimes(FindWp(op.wp), op.taski_plus - 1);
        }
}

bool TF_JobUnit::PushTask(int wpi, int taski, int partner) {
    std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    TTaskRec& t = At(tasks, taski);
    TOPRec* op = OpOf(fJobList, t);
    if (!op) return false;
    const int jobi = t.jobi;
    const TJobRec& job = At(fJobList, jobi);
    const bool fromEnd = FromEnd(job);
    const auto stop = [&](const QString& why) {
        LogError(QStringLiteral(
                     "Conflict resolution: operation %1 of job %2 on workplace %3 stays in conflict: %4")
                     .arg(op->id)
                     .arg(job.id)
                     .arg(At(fSchedule.wpp, wpi).wp)
                     .arg(why));
        CapArangeTask(wpi, taski, 1);
        return false;
    };
    // Only its own slot conflicts: its demand alone exceeds the capacity, no push can help.
    if (partner == taski) return stop(QStringLiteral("its demand exceeds the workplace capacity"));
    if (!InRange(tasks, partner)) return false;
    const TTaskRec c = At(tasks, partner);
    const std::int32_t before = op->start, partnerStart = c.start, partnerStopMa = c.stopMa;

    // The job meets itself on the machine (an operation whose successor may
    // start before the machine is free): pushing the earlier one behind the
    // later would carry the later along for ever. The later one waits for
    // the machine instead (for a job placed from its end, the earlier one
    // ends on the machine before the later starts).
    if (c.jobi == jobi) {
        TOPRec* other = OpOf(fJobList, c);
        const bool otherFollows = other && Follows(job, t.nti, t.opi, c.nti, c.opi);
        const bool otherPrecedes = other && Follows(job, c.nti, c.opi, t.nti, t.opi);
        if (other && (fromEnd ? otherPrecedes : otherFollows)) {
            const std::int32_t otherBefore = other->start;
            if (!fromEnd) {
                SimpleAddJobFromStart(job.id, op->stopMa, other->id, false, false, 1, -1);
            } else {
                TTransRec tr;
                TimeToMaFromEndMin(other->wp, 0, op->start, other->td, other->td, other->ts, tr);
                TimeToMaFromStartMin(other->wp, 0, tr.Start, other->td, other->tij, other->ts, tr);
                SimpleAddJobFromEnd(job.id, tr.Stop, other->id, false, false, true, 1, -1);
            }
            OpToSchedule(jobi);
            if (other->start == otherBefore) return stop(QStringLiteral("its own job's task cannot move"));
            return true;
        }
    }

    if (!fromEnd) {
        SimpleAddJobFromStart(job.id, c.stopMa, op->id, false, false, 1, -1);
    } else {
        TTransRec tr;
        TimeToMaFromEndMin(op->wp, 0, c.start, op->td, op->td, op->ts, tr);
        TimeToMaFromStartMin(op->wp, 0, tr.Start, op->td, op->tij, op->ts, tr);
        SimpleAddJobFromEnd(job.id, tr.Stop, op->id, false, false, true, 1, -1);
    }
    OpToSchedule(jobi);

    const bool moved = fromEnd ? op->start < before : op->start > before;
    if (!moved) return stop(QStringLiteral("a push does not move it"));
    // A partner of the same job that moved along and still overlaps would be
    // chased for ever.
    const TTaskRec& cNow = At(tasks, partner);
    if (cNow.jobi == jobi && (cNow.start != partnerStart || cNow.stopMa != partnerStopMa) &&
        Overlay(op->start, op->stopMa, cNow.start, cNow.stopMa))
        return stop(QStringLiteral("the task it conflicts with moves along with its own job"));
    return true;
}

bool TF_JobUnit::PushUntilFree(int wpi, int taski) {
    // Each push passes one other entry that stays where it is, so the row's
    // size bounds the pushes; the bound only guards against a broken answer.
    const int bound = Size(At(fSchedule.wpp, wpi).task) + 1;
    int k = CapKonfAll(wpi, taski);
    // A task pushed along a busy row passes its tasks one by one; where the
    // series can be played on the row's times, the job is placed once from
    // where the series ends.
    if (fPlayPushSeries && k > 0 && k - 1 != taski) {
        if (const std::optional<std::int32_t> anchor = ForwardLanding(wpi, taski, bound)) {
            TTaskRec& t = At(At(fSchedule.wpp, wpi).task, taski);
            const TOPRec* op = OpOf(fJobList, t);
            SimpleAddJobFromStart(At(fJobList, t.jobi).id, *anchor, op->id, false, false, 1, -1);
            OpToSchedule(t.jobi);
            k = CapKonfAll(wpi, taski);
        }
    }
    for (int n = 0; k > 0; ++n) {
        if (n > bound) {
            LogError(
                QStringLiteral("Conflict resolution: operation %1 on workplace %2 still conflicts after %3 "
                               "pushes")
                    .arg(At(At(fSchedule.wpp, wpi).task, taski).op)
                    .arg(At(fSchedule.wpp, wpi).wp)
                    .arg(bound));
            CapArangeTask(wpi, taski, 1);
            return false;
        }
        if (!PushTask(wpi, taski, k - 1)) return false;
        k = CapKonfAll(wpi, taski);
    }
    return true;
}

void TF_JobUnit::CapOneSchedule(int wpi, int taski) {
    if (wpi < 1 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return;
    const TTaskRec& t = At(At(fSchedule.wpp, wpi).task, taski);
    if (!InRange(fJobList, t.jobi)) return;
    AddToSave(At(fJobList, t.jobi).id);
    if (PushUntilFree(wpi, taski)) CapArangeTask(wpi, taski, 0);
}

void TF_JobUnit::CapSchedule(int jobi, int nti, int fromOpi) {
    if (jobi < 0 || nti < 0 || !InRange(fJobList, jobi) || !InRange(At(fJobList, jobi).nt, nti)) {
        ErrorBox(QStringLiteral("AddNTToSchedule parameter jobi,nit"));
        return;
    }
    if (At(fJobList, jobi).color <= 0) {
        ErrorBox(QStringLiteral("AddNTToSchedule color is not defined"));
        return;
    }
    AddAllWp();
    const bool wasScheduled = At(fJobList, jobi).Scheduled != 0;
    std::vector<std::uint16_t> marks;
    for (const TNtRec& arc : At(fJobList, jobi).nt) marks.push_back(arc.disabled);
    if (!wasScheduled) AddJobToSchedule(At(fJobList, jobi).id, At(fJobList, jobi).color, -1, false);
    for (int k = 0; k < Size(marks); ++k) SetNtDisabledAt(jobi, k, At(marks, k), true);

    TJobRec& job = At(fJobList, jobi);
    job.Scheduled = 1;
    TNtRec& arc = At(job.nt, nti);
    arc.disabled = 0;
    const int n = Size(arc.op);

    // The entry of operation opi; nullptr when it has no slot of its own.
    const auto entry = [&](int opi, int* wpiOut) -> TTaskRec* {
        const TOPRec& op = At(arc.op, opi);
        *wpiOut = FindWp(op.wp);
        return OwnTask(fSchedule, *wpiOut, op);
    };

    if (!wasScheduled) {
        // First operation of the arc (the last element) first.
        for (int opi = n - 1; opi >= 0; --opi) {
            TOPRec& op = At(arc.op, opi);
            ++fSchedule.sh_order;
            op.disabled = 0;
            op.o_order = fSchedule.sh_order;
            int wpi = -1;
            if (TTaskRec* t = entry(opi, &wpi)) {
                WriteEntry(*t, job, op, jobi, nti, opi, fSchedule.sh_order);
                NoteTaskTimes(wpi, op.taski_plus - 1);
            }
        }
        // The task indexes take the new slots in at their next ResortStartStop
        // (it rebuilds when slots were added); the capacity check reads the
        // row orders, which keep themselves current.
    }

    const bool fromEnd = FromEnd(job);
    bool begun = fromOpi < 0;
    for (int s = 0; s < n; ++s) {
        const int opi = fromEnd ? s : n - 1 - s;
        if (!begun) {
            if (opi != fromOpi) continue;
            begun = true;
        }
        TOPRec& op = At(arc.op, opi);
        op.disabled = 0;
        int wpi = -1;
        TTaskRec* t = entry(opi, &wpi);
        if (t) {
            WriteEntry(*t, job, op, jobi, nti, opi, fSchedule.sh_order);
            NoteTaskTimes(wpi, op.taski_plus - 1);
        }
        if (op.wp <= 0 || !t) continue;
        const int taski = op.taski_plus - 1;
        if (PushUntilFree(wpi, taski)) CapArangeTask(wpi, taski, 0);
    }
    AddToSave(job.id);
}

void TF_JobUnit::CapScheduleAll() {
    if (fAddNT.empty()) return;
    // The edit closes also when an arc fails; the list goes first.
    TPlanEdit edit(*this);
    struct Empty {
        std::vector<std::int32_t>& list;
        ~Empty() { list.clear(); }
    };
    {
        const Empty empty{fAddNT};
        // The checks of the resolution read the live row index; the closing
        // re-check of the edit reads the rows as always.
        struct Live {
            TF_JobUnit& e;
            ~Live() { e.StopLiveRows(); }
        } const live{*this};
        AddAllWp();
        StartLiveRows();
        for (const std::int32_t id : fAddNT) SetNtDisabled(id, 1, true);
        const QString stage = QStringLiteral("resolve");
        const int total = Size(fAddNT);
        // About a hundred reports, however long one arc takes.
        const int step = std::max(1, total / 100);
        for (int i = 0; i < total; ++i) {
            const std::int32_t id = At(fAddNT, i);
            if (i % step == 0) progress(stage, i, total);
            if (id <= 0) continue;
            const TIndRec arc = FindNtRec(id);
            CapSchedule(arc.jobi, arc.nti, -1);
        }
        progress(stage, total, total);
    }
    edit.commit();
}

int TF_JobUnit::ScheduleSequencesResolved(const QString& pNT) {
    const int last = ReLoadJobNT(pNT, true, false);
    CapScheduleAll();
    return last;
}

void TF_JobUnit::NoteListedJobs(const QString& pNT) {
    for (const TJobNTChange& c : ParseJobNTChanges(pNT)) {
        const TIndRec arc = FindNtRec(c.nt);
        if (arc.jobi >= 0) AddToSave(At(fJobList, arc.jobi).id);
    }
}

int TF_JobUnit::ResolveSequenceChanges(const QString& pNT) {
    // Noted first, so that the resolution's step holds them together with the
    // jobs it pushed.
    NoteListedJobs(pNT);
    const int last = ReLoadJobNT(pNT, true, false);
    if (!fAddNT.empty()) {
        CapScheduleAll();  // one plan edit
    } else {
        // Arcs only taken out of the plan.
        TPlanEdit edit(*this);
        edit.commit();
    }
    return last;
}

int TF_JobUnit::ViewSequenceChanges(const QString& pNT) {
    TPlanEdit edit(*this);
    const int last = ReLoadJobNT(pNT, false, false);
    NoteListedJobs(pNT);
    edit.commit();
    return last;
}

bool TF_JobUnit::CapOneScheduleByStart(int wpi, int taski) {
    if (wpi < 1 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return false;
    std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    int k = CapKonfAll(wpi, taski);
    if (k <= 0) return CapArangeTask(wpi, taski, 0);

    const int selected = taski;
    int mover = taski, partner = k - 1;
    bool swapped = false, changed = false;
    std::vector<int> moved;  // jobs re-placed
    for (;;) {
        const TTaskRec& m = At(tasks, mover);
        if (!InRange(fJobList, m.jobi)) break;
        const bool moverFromEnd = FromEnd(At(fJobList, m.jobi));
        AddToSave(At(fJobList, m.jobi).id);
        if (!swapped) {
            k = CapKonfAll(wpi, mover);
            if (k < 1) break;
            partner = k - 1;
        }
        if (partner == mover) {
            // Its demand alone exceeds the capacity: the push step stops and says so.
            const int vmai = At(tasks, mover).vmai, konflikt = At(tasks, mover).konflikt;
            PushTask(wpi, mover, partner);
            changed = changed || At(tasks, mover).vmai != vmai || At(tasks, mover).konflikt != konflikt;
            break;
        }
        const TTaskRec& p = At(tasks, partner);
        bool moves = InRange(fJobList, p.jobi) && FromEnd(At(fJobList, p.jobi));
        if (!moves) {
            moves = moverFromEnd ? m.start <= p.start : m.start >= p.start;
            if (mover == selected && m.start == p.start) moves = false;
        }
        if (!moves) {
            // After one exchange the other entry always moves; a second "no" would only go round.
            if (swapped) break;
            TTaskRec& mm = At(tasks, mover);
            changed = changed || mm.vmai != 0 || mm.konflikt != 0;
            mm.vmai = 0;
            mm.konflikt = 0;
            std::swap(mover, partner);
            swapped = true;
            continue;
        }
        const std::int32_t before = At(tasks, mover).start;
        moved.push_back(At(tasks, mover).jobi);
        const bool pushed = PushTask(wpi, mover, partner);
        changed = changed || At(tasks, mover).start != before;
        if (!pushed) break;
        k = CapKonfAll(wpi, mover);
        changed = CapArangeTask(wpi, mover, 0) || changed;
        if (k > 0) changed = CapArangeTask(wpi, k - 1, 1) || changed;
        break;
    }
    // Rows are checked independently and every row was at rest before this
    // call: only the rows it touched (this one and those of the jobs it moved)
    // can change, so only they are checked again.
    std::vector<int> rows{wpi};
    for (const int jobi : moved) {
        for (const TNtRec& arc : At(fJobList, jobi).nt)
            for (const TOPRec& op : arc.op) rows.push_back(FindWp(op.wp));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (const int w : rows)
        if (w >= 1) AllControlKonflikt(w);
    return changed;
}

bool TF_JobUnit::CapScheduleByStart(int wpi, int taski) {
    if (wpi < 1 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return true;
    const TTaskRec& sel = At(At(fSchedule.wpp, wpi).task, taski);
    if (!InRange(fJobList, sel.jobi)) return true;
    const std::int32_t job = sel.job;
    const bool fromEnd = FromEnd(At(fJobList, sel.jobi));
    const std::int32_t a = sel.start;
    TPlanEdit edit(*this, {.checkRow = TPlanEdit::kAllRows, .summary = true, .wpTempo = 0, .wppIndex = true, .onlyIfMoved = true});
    const auto downstream = [&](const TTaskRec& t) { return fromEnd ? t.start <= a : t.start >= a; };

    // Conflicts of other jobs that were there before are left alone.
    std::unordered_set<std::int64_t> leave;
    for (int w = 0; w < Size(fSchedule.wpp); ++w) {
        const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, w).task;
        for (int i = 0; i < Size(tasks); ++i) {
            const TTaskRec& t = At(tasks, i);
            if (t.vmai > 0 && t.job != job && downstream(t)) leave.insert(SlotKey(w, i));
        }
    }

    CapOneScheduleByStart(wpi, taski);
    // Each pass walks the live start order: a move re-sorts it (through the
    // capacity checks and the closing re-check of the move), and the walk reads
    // position after position of the order as the moves leave it, so an entry
    // that a move carried past the walk's position is met again and one carried
    // behind it is not. A pass in which no call changed anything would be
    // repeated unchanged for ever: the passes end there.
    const QString stage = QStringLiteral("resolve");
    // The moves note the slots they write: the start order re-reads those.
    struct Log {
        TF_JobUnit& e;
        explicit Log(TF_JobUnit& engine) : e(engine) {
            e.fShOpLogOn = true;
            e.fShOpLog.clear();
        }
        ~Log() {
            e.fShOpLogOn = false;
            e.fShOpLog.clear();
        }
    } const log{*this};
    // Every call leaves a whole plan (its rows checked again), so a stop
    // request is honoured between calls.
    bool stopped = false;
    for (bool moved = true; moved && !stopped;) {
        moved = false;
        ResortStartStop();
        const int n = Size(fShOpStartIndex);
        const int step = std::max(1, n / 100);
        for (int s = 0; s < n; ++s) {
            if (s % step == 0) progress(stage, s, n);
            const int pos = fromEnd ? n - 1 - s : s;
            if (!InRange(fShOpStartIndex, pos)) break;
            const TShIndRec r = At(fShIndList, At(fShOpStartIndex, pos));
            if (!InRange(fSchedule.wpp, r.wpi) || !InRange(At(fSchedule.wpp, r.wpi).task, r.taski)) continue;
            const TWppRec& row = At(fSchedule.wpp, r.wpi);
            const TTaskRec& t = At(row.task, r.taski);
            if (t.active == 0 || row.wp == 0 || t.vmai < 1 || !downstream(t)) continue;
            if (leave.count(SlotKey(r.wpi, r.taski)) != 0) continue;
            if (stopRequested()) {
                stopped = true;
                break;
            }
            // The move's own checks re-sort the order the walk reads; a call
            // that changed nothing left every key as it was.
            if (CapOneScheduleByStart(r.wpi, r.taski)) {
                moved = true;
                ResortOpStartIndex();
            }
        }
        if (!stopped) progress(stage, n, n);
    }
    edit.commit();
    return !stopped;
}

bool TF_JobUnit::CapScheduleByStartFirst() {
    int bestW = -1, bestT = -1;
    std::int32_t best = INT_MAX;
    for (int w = 1; w < Size(fSchedule.wpp); ++w) {
        const TWppRec& row = At(fSchedule.wpp, w);
        if (row.wp == 0) continue;
        for (int i = 0; i < Size(row.task); ++i) {
            const TTaskRec& t = At(row.task, i);
            if (t.active != 0 && t.vmai > 0 && t.start < best) {
                best = t.start;
                bestW = w;
                bestT = i;
            }
        }
    }
    if (bestW < 0) return false;
    CapScheduleByStart(bestW, bestT);
    return true;
}

void TF_JobUnit::CapCompactRight(const TTaskDataRec& data, bool pOne) {
    const int n = NextOp(data.op);
    const TIndRec nPos = FindOpRec(n);
    const TIndRec sel = FindOpRec(data.op);
    if (sel.jobi < 0) return;
    // The plan as the command found it: kept when no clear place is left.
    TPlanState before = *this;
    TPlanEdit edit(*this, TPlanEdit::MoveClose());
    SimpleAddJobFromStart(data.job, data.start, data.op, pOne, true, 1, nPos.nti);
    AddNTToSchedule(sel.jobi, sel.nti, data.color);
    edit.note(data.job);
    // The neighbour is resolved against the plan as the move left it.
    edit.settle();
    if (n != data.op && nPos.jobi >= 0) CapSchedule(nPos.jobi, nPos.nti, nPos.opi);
    FinishCompaction(edit, before, sel.jobi, false);
}

void TF_JobUnit::CapCompactLeft(const TTaskDataRec& data, bool pOne) {
    const int p = PrevOp(data.op);
    const TIndRec pPos = FindOpRec(p);
    const TIndRec sel = FindOpRec(data.op);
    if (sel.jobi < 0) return;
    TPlanState before = *this;
    TPlanEdit edit(*this, TPlanEdit::MoveClose());
    SimpleAddJobFromEnd(data.job, data.stop, data.op, pOne, true, true, 1, pPos.nti);
    AddNTToSchedule(sel.jobi, sel.nti, data.color);
    edit.note(data.job);
    // The neighbour is resolved against the plan as the move left it.
    edit.settle();
    if (p != data.op && pPos.jobi >= 0) {
        // Pushed earlier again, never later: the job counts as scheduled from
        // its end for this pass, whatever interrupts it.
        struct Restore {
            std::int32_t& field;
            std::int32_t value;
            ~Restore() { field = value; }
        } restore{At(fJobList, pPos.jobi).shtyp, At(fJobList, pPos.jobi).shtyp};
        At(fJobList, pPos.jobi).shtyp = 1;
        CapSchedule(pPos.jobi, pPos.nti, pPos.opi);
    }
    FinishCompaction(edit, before, sel.jobi, true);
}

bool TF_JobUnit::ClearCompactionConflicts(int jobi, bool earlier, const TPlanState& before) {
    if (!InRange(fJobList, jobi)) return true;
    // The pushes go away from the selected operation, whatever the job's own
    // direction: a job counts as placed from its end when it has a binding
    // deadline or is scheduled from its end.
    struct Restore {
        std::int32_t& shtyp;
        std::int32_t& deadline;
        std::int32_t shtypWas, deadlineWas;
        ~Restore() {
            shtyp = shtypWas;
            deadline = deadlineWas;
        }
    } restore{At(fJobList, jobi).shtyp, At(fJobList, jobi).deadline, At(fJobList, jobi).shtyp,
              At(fJobList, jobi).deadline};
    At(fJobList, jobi).shtyp = earlier ? 1 : 0;
    if (!earlier) At(fJobList, jobi).deadline = 0;

    // A task of the job moved when the command found it elsewhere or out of the plan.
    const auto moved = [&](int wpi, int taski) {
        const TTaskRec& t = At(At(fSchedule.wpp, wpi).task, taski);
        if (t.active != 1 || t.jobi != jobi) return false;
        if (!InRange(before.fSchedule.wpp, wpi) || !InRange(At(before.fSchedule.wpp, wpi).task, taski)) return true;
        const TTaskRec& was = At(At(before.fSchedule.wpp, wpi).task, taski);
        return was.active != 1 || was.op != t.op || was.start != t.start || was.stopMa != t.stopMa;
    };
    // The moved tasks that do not fit beside the others, whatever rows the
    // check gave them. One whose demand alone exceeds its workplace's
    // capacity fits nowhere: it was in conflict before the command too.
    const auto misfits = [&] {
        std::vector<std::pair<int, int>> out;
        for (const TNtRec& arc : At(fJobList, jobi).nt)
            for (const TOPRec& op : arc.op) {
                const int wpi = FindWp(op.wp);
                const int taski = op.taski_plus - 1;
                if (wpi < 1 || !InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski) ||
                    !moved(wpi, taski))
                    continue;
                const int k = CapKonfAll(wpi, taski);
                if (k > 0 && k - 1 != taski) out.emplace_back(wpi, taski);
            }
        return out;
    };
    int ops = 0;
    for (const TNtRec& arc : At(fJobList, jobi).nt) ops += Size(arc.op);
    // Each push moves a task further away and may take the job's tasks
    // before (after) it along; the bound only guards against a broken answer.
    bool clear = false;
    for (int round = 0; round < 2 * ops + 4 && !clear; ++round) {
        const std::vector<std::pair<int, int>> push = misfits();
        clear = push.empty();
        for (const auto& [wpi, taski] : push) PushUntilFree(wpi, taski);
    }
    AllControlKonflikt(-1);
    return clear;
}

void TF_JobUnit::FinishCompaction(TPlanEdit& edit, TPlanState& before, int jobi, bool earlier) {
    bool kept = ClearCompactionConflicts(jobi, earlier, before);
    if (!kept) {
        PutPlanBack(before);
        WarningBox(QStringLiteral("No place closer to the selected task is free of conflicts: the plan stays as it "
                                  "was."));
    } else {
        kept = KeepEarlyWork(before);
    }
    if (!kept) {
        // The plan is as the command found it: nothing to check, sum up or keep.
        edit.close() = {TPlanEdit::kNoRows, false, 0, false, false};
    }
    edit.commit();
}

void TF_JobUnit::RotateRows(int wpi, int taski) {
    if (!InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return;
    TWppRec& row = At(fSchedule.wpp, wpi);
    if (row.wp == 0) return;
    std::vector<TTaskRec>& tasks = row.task;
    std::int32_t t1 = At(tasks, taski).start, t2 = At(tasks, taski).stopMa;
    const auto inWindow = [&](const TTaskRec& t) { return t.active != 0 && t.start < t2 && t.stopMa > t1; };
    for (bool grew = true; grew;) {
        grew = false;
        std::int32_t lo = t1, hi = t2;
        for (const TTaskRec& t : tasks)
            if (inWindow(t)) {
                lo = std::min(lo, t.start);
                hi = std::max(hi, t.stopMa);
            }
        if (lo != t1 || hi != t2) {
            t1 = lo;
            t2 = hi;
            grew = true;
        }
    }
    int d = INT_MIN, v = INT_MIN;
    for (const TTaskRec& t : tasks)
        if (inWindow(t)) {
            d = std::max(d, t.mai);
            v = std::max(v, t.vmai);
        }
    if (d <= 0 && v <= 0) return;
    for (TTaskRec& t : tasks) {
        if (!inWindow(t)) continue;
        if (t.vmai <= 0) {
            if (t.mai < d) {
                t.mai = std::max(t.mai, 0) + 1;
                t.konflikt = 0;
            } else if (v > 0) {
                t.mai = 0;
                t.vmai = 1;
                t.konflikt = 1;
            } else {
                t.mai = 0;
                t.konflikt = 0;
            }
        } else if (t.vmai < v) {
            ++t.vmai;
            t.konflikt = 1;
        } else {
            t.vmai = 0;
            t.mai = 0;
            t.konflikt = 0;
        }
    }
    AllControlKonflikt(wpi);
}

void TF_JobUnit::MathIntervalKonflikt(int start, int stopMA, int wpi, int self_taski, int KonfliktOnlyWithJob,
                                      std::vector<T2Rec>& pTasks) {
    if (!InRange(fSchedule.wpp, wpi)) return;
    const std::vector<TTaskRec>& tasks = At(fSchedule.wpp, wpi).task;
    const auto cpmOf = [this](const TTaskRec& t) {
        if (!InRange(fJobList, t.jobi) || !InRange(At(fJobList, t.jobi).nt, t.nti)) return 0;
        return At(At(fJobList, t.jobi).nt, t.nti).cpm_cpm;
    };
    const TTaskRec* self = InRange(tasks, self_taski) ? &At(tasks, self_taski) : nullptr;
    for (int j = 0; j < Size(tasks); ++j) {
        if (j == self_taski) continue;
        const TTaskRec& t = At(tasks, j);
        if (t.active == 0 || (KonfliktOnlyWithJob >= 0 && t.job != KonfliktOnlyWithJob)) continue;
        if (!Overlay(start, stopMA, t.start, t.stopMa)) continue;
        T2Rec r;
        r.a = self_taski;
        r.b = j;
        r.wpi = wpi;
        r.ok = 0;
        r.startA = start;
        r.stopMaA = stopMA;
        r.startB = t.start;
        r.stopMaB = t.stopMa;
        r.opA = self ? self->op : -1;
        r.opB = t.op;
        r.cpmA = self ? cpmOf(*self) : 0;
        r.cpmB = cpmOf(t);
        pTasks.push_back(r);
    }
}

int TF_JobUnit::RShift_Start(int opid, bool onlyInSelfJob) {
    const auto place = ShiftSearch(opid, onlyInSelfJob, true);
    return place ? place->first : 0;
}

int TF_JobUnit::LShift_StopMa(int opid, bool onlyInSelfJob) {
    const auto place = ShiftSearch(opid, onlyInSelfJob, false);
    return place ? place->second : 0;
}

std::optional<std::pair<std::int32_t, std::int32_t>> TF_JobUnit::ShiftSearch(int opid, bool onlyInSelfJob,
                                                                               bool toRight) {
    const TIndRec pos = FindOpRec(opid);
    if (pos.jobi < 0) return std::nullopt;
    const TOPRec op = At(At(At(fJobList, pos.jobi).nt, pos.nti).op, pos.opi);
    const int wpi = FindWp(op.wp);
    const int taski = op.taski_plus - 1;
    const int filter = onlyInSelfJob ? op.job : -1;
    std::int32_t s = op.start, e = op.stopMa;
    const int bound = InRange(fSchedule.wpp, wpi) ? Size(At(fSchedule.wpp, wpi).task) + 1 : 0;
    const auto jobOf = [&](const T2Rec& r) { return At(At(fSchedule.wpp, wpi).task, r.b).job; };
    std::vector<T2Rec> list;
    TTransRec tr;
    // Every round passes at least one entry, which stays where it is.
    for (int round = 0; round <= bound; ++round) {
        list.clear();
        MathIntervalKonflikt(s, e, wpi, taski, filter, list);
        if (list.empty()) break;
        if (!onlyInSelfJob && opid != fLastOpid) {
            const bool others =
                std::any_of(list.begin(), list.end(), [&](const T2Rec& r) { return jobOf(r) != op.job; });
            // To the right the search notes the operation when only its own job
            // is in the way; to the left as soon as the first overlap is its own job's.
            if (toRight ? !others : jobOf(list.front()) == op.job) fLastOpid = opid;
            if (!others) break;
        }
        if (toRight) {
            std::int32_t m = INT_MIN;
            for (const T2Rec& r : list) m = std::max(m, r.stopMaB);
            TimeToMaFromStartMin(op.wp, 0, m, op.td, op.tij, op.ts, tr);
        } else {
            std::int32_t m = INT_MAX;
            for (const T2Rec& r : list) m = std::min(m, r.startB);
            TimeToMaFromEndMin(op.wp, 0, m, op.td, op.td, op.ts, tr);
            TimeToMaFromStartMin(op.wp, 0, tr.Start, op.td, op.tij, op.ts, tr);
        }
        s = tr.Start;
        e = tr.StopMa;
    }
    return std::pair(s, e);
}

void TF_JobUnit::Rotation(int wpi, int taski) {
    TPlanEdit edit(*this, TPlanEdit::SignalOnly());
    edit.touchRow(wpi);
    edit.run([&] { RotateRows(wpi, taski); });
}

int TF_JobUnit::JobOfTask(int wpi, int taski) const {
    if (!InRange(fSchedule.wpp, wpi) || !InRange(At(fSchedule.wpp, wpi).task, taski)) return 0;
    return At(At(fSchedule.wpp, wpi).task, taski).job;
}

void TF_JobUnit::ResolveFromOperation(int op) {
    const TIndRec at = FindOpRec(op);
    if (at.jobi < 0) return;
    const int job = At(fJobList, at.jobi).id;
    TPlanEdit edit(*this, TPlanEdit::MoveClose());
    edit.run([&] {
        CapSchedule(at.jobi, at.nti, at.opi);
        edit.note(job);
    });
}

void TF_JobUnit::ResolveTask(int wpi, int taski) {
    const int job = JobOfTask(wpi, taski);
    TPlanEdit edit(*this, TPlanEdit::MoveClose());
    edit.run([&] {
        CapOneSchedule(wpi, taski);
        if (job > 0) edit.note(job);
    });
}

void TF_JobUnit::ResolveTaskByStart(int wpi, int taski) {
    const int job = JobOfTask(wpi, taski);
    TPlanEdit edit(*this, TPlanEdit::MoveClose());
    edit.run([&] {
        CapOneScheduleByStart(wpi, taski);
        if (job > 0) edit.note(job);
    });
}

}  // namespace merota
