#pragma once
// A schedule task and the operation it was written from, shared by the
// schedule and conflict resolution.

#include "engine/core/listaccess.h"
#include "engine/core/records.h"

#include <vector>

namespace merota {

// Writes an operation into its task slot as a freshly added task (rows and
// conflict marks cleared); `active` is the caller's.
inline void FillTask(TTaskRec& t, const TOPRec& op, const TJobRec& jr, int pColor, bool severalArcs, int jobi,
                     int nti, int opi, int order) {
    t.start = op.start;
    t.stop = op.stop;
    t.stopMa = op.stopMa;
    t.setMa = op.setMa;
    t.job = op.job;
    t.nt = op.nt;
    t.op = op.id;
    t.op_ix = op.ix;
    t.td = op.td;
    t.tij = op.tij;
    t.ts = op.ts;
    t.op_ma = op.ma;
    t.color = pColor;
    t.nt_color = severalArcs ? op.nt_color : -1;
    t.jobstop = jr.stop;
    t.jobstart = jr.start;
    t.jobi = jobi;
    t.nti = nti;
    t.opi = opi;
    t.mai = t.vmai = t.konflikt = t.space = 0;
    t.t_order = order;
}

// The operation a task was written from; nullptr when its positions are stale.
template <class Jobs>
auto OpOf(Jobs& jobs, const TTaskRec& t) -> decltype(&jobs[0].nt[0].op[0]) {
    if (!InRange(jobs, t.jobi)) return nullptr;
    auto& job = At(jobs, t.jobi);
    if (!InRange(job.nt, t.nti)) return nullptr;
    auto& arc = At(job.nt, t.nti);
    if (!InRange(arc.op, t.opi)) return nullptr;
    return &At(arc.op, t.opi);
}

// The task slot of `op` on schedule row wpi while it still holds `op` (a slot
// that now holds another operation is not this one's); else nullptr.
template <class Schedule>
auto OwnTask(Schedule& schedule, int wpi, const TOPRec& op) -> decltype(&schedule.wpp[0].task[0]) {
    if (!InRange(schedule.wpp, wpi)) return nullptr;
    auto& tasks = At(schedule.wpp, wpi).task;
    const int slot = op.taski_plus - 1;
    if (!InRange(tasks, slot) || At(tasks, slot).op != op.id) return nullptr;
    return &At(tasks, slot);
}

}  // namespace merota
