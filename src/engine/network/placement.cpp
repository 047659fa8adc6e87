// Forward and backward placement of one job on its workplaces' working time,
// with unlimited capacity.
//
// Arcs are kept in descending layer, so a walk from the end of a job's arc
// list meets every arc after its predecessors and a walk from the start meets
// it before them. A finished arc hands its times to the arcs that meet it at a
// node; those are found through a per-call grouping of the arcs by node, so a
// job with many arcs costs a lookup per arc, not a scan of all of them.
//
// This runs for every job at every Start and for every push of conflict
// resolution: one TTransRec is reused for all operations of a call.

#include "common/convert.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

namespace merota {

namespace {

constexpr std::int32_t kNoStart = std::numeric_limits<std::int32_t>::max();

// The arcs of one job grouped by start node and by end node.
class ArcNodes {
public:
    explicit ArcNodes(const std::vector<TNtRec>& nt) : nt_(nt) {
        const int n = static_cast<int>(nt.size());
        if (n < 2) return;  // one arc has no neighbours
        pos_.resize(2 * static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            pos_[static_cast<std::size_t>(i)] = pos_[static_cast<std::size_t>(n + i)] = i;
        const auto byA = [&](int x, int y) { return std::pair(at(x).a, x) < std::pair(at(y).a, y); };
        const auto byB = [&](int x, int y) { return std::pair(at(x).b, x) < std::pair(at(y).b, y); };
        std::sort(pos_.begin(), pos_.begin() + n, byA);
        std::sort(pos_.begin() + n, pos_.end(), byB);
    }

    // Positions of the arcs that start / end at `node`, ascending.
    std::span<const int> startingAt(std::int32_t node) const {
        return range(0, node, [this](int x) { return at(x).a; });
    }
    std::span<const int> endingAt(std::int32_t node) const {
        return range(pos_.size() / 2, node, [this](int x) { return at(x).b; });
    }

private:
    const TNtRec& at(int x) const { return nt_[static_cast<std::size_t>(x)]; }

    template <class Key>
    std::span<const int> range(std::size_t from, std::int32_t node, Key key) const {
        const auto first = pos_.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = first + static_cast<std::ptrdiff_t>(pos_.size() / 2);
        const auto lo =
            std::lower_bound(first, last, node, [&](int x, std::int32_t v) { return key(x) < v; });
        const auto hi = std::upper_bound(lo, last, node, [&](std::int32_t v, int x) { return v < key(x); });
        return {lo, hi};
    }

    const std::vector<TNtRec>& nt_;
    std::vector<int> pos_;  // first half by start node, second half by end node
};

void store(TOPRec& op, const TTransRec& t) {
    op.start = t.Start;
    op.stop = t.Stop;
    op.stopMa = t.StopMa;
    op.setMa = t.setMa;
}

}  // namespace

int TF_JobUnit::SimpleAddJobFromStart(int pJob, std::int32_t pStart, int pOpId, bool pOne, bool pCompact,
                                      int pOnlySelected, int pOnlyNti) {
    const int jobi = FindJob(pJob);
    if (jobi < 0) return -1;
    TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
    std::vector<TNtRec>& nts = job.nt;
    // The job's own times change only when the walk gets through.
    std::int32_t jStart = job.start, jStop = job.stop, jShtyp = job.shtyp;
    bool found = false, shift = false;
    int count = 0;
    std::int32_t savedA = 0, savedB = 0, savedLayer = 0;

    if (pOpId == 0) {
        jStart = jStop = pStart;
        if (jShtyp != 2) jShtyp = 0;
    }
    if (pOpId <= 0 && pCompact)
        for (TNtRec& a : nts) a.start = a.stop = pStart;

    const ArcNodes nodes(nts);
    TTransRec tr;
    for (int ni = static_cast<int>(nts.size()) - 1; ni >= 0; --ni) {
        TNtRec& arc = nts[static_cast<std::size_t>(ni)];
        if (found && pOnlyNti >= 0 && ni != pOnlyNti) continue;
        if ((shift || pCompact) && pOnlySelected == 1 && arc.selected != 1) continue;
        if (pOpId > 0 && found && arc.cpm_ix <= savedLayer) continue;

        std::int32_t aStart = arc.start, aStop = arc.stop;
        if (arc.first == 1)
            aStart = jStart;
        else if (pOpId == 0)
            // An arc whose predecessors were all left out of the plan gets no
            // start from them; it still may not begin before the job.
            aStart = std::max(aStart, jStart);
        std::int32_t prev = aStart;

        for (int oi = static_cast<int>(arc.op.size()) - 1; oi >= 0; --oi) {
            TOPRec& op = arc.op[static_cast<std::size_t>(oi)];
            if (op.started < 0) continue;
            if (pOpId > 0 && op.id == pOpId) {
                if (op.start > pStart) {
                    WarningBox(msg("56m"));
                    return jobi;
                }
                if (pOne) {
                    savedA = arc.a;
                    savedB = arc.b;
                    shift = true;
                    pStart = op.start;
                } else {
                    // Moving an operation onto its own start pulls what follows tight.
                    if (fCompactChange) shift = op.start == pStart;
                    fCompactChange = true;
                }
                found = true;
                savedLayer = arc.cpm_ix;
                op.start = pStart;
                prev = pStart;
            }
            if (pOpId > 0 && !found) continue;

            if (pCompact) shift = true;
            if (shift && pOne && ((arc.a == savedA && arc.b == savedB) || arc.a == savedB) && ++count >= 3)
                shift = false;
            if (shift && !pOne && op.started > 0) shift = false;
            std::int32_t s = std::max(aStart, prev);
            if (pOpId > 0 && !shift) s = std::max(s, op.start);  // only ever pushed later

            TimeToMaFromStartMin(op.wp, 0, s, op.td, op.tij, op.ts, tr);
            store(op, tr);
            prev = tr.Stop;
            if (aStart <= 0) aStart = tr.Start;
            aStop = tr.Stop;
            jStop = std::max(jStop, tr.Stop);
        }

        if (!found && pOpId != 0) continue;
        arc.start = aStart;
        arc.stop = aStop;
        const std::span<const int> next = nodes.startingAt(arc.b);
        if (shift) {
            // Tight: the next arcs wait for every operation ending at the node, machines included.
            std::int32_t e = 0;
            for (const int x : nodes.endingAt(arc.b))
                for (const TOPRec& o : nts[static_cast<std::size_t>(x)].op)
                    e = std::max({e, o.stop, o.stopMa});
            for (const int x : next)
                if (x < ni) nts[static_cast<std::size_t>(x)].start = e;
        } else {
            for (const int x : next)
                if (x < ni) {
                    std::int32_t& s = nts[static_cast<std::size_t>(x)].start;
                    s = std::max(s, aStop);
                }
        }
    }

    job.start = jStart;
    job.stop = jStop;
    job.shtyp = jShtyp;
    JobStartStopRecalc(jobi);
    return jobi;
}

int TF_JobUnit::SimpleAddJobFromEnd(int pJob, std::int32_t pStop, int pOpId, bool pOne, bool pCompact,
                                    bool pMoveStarted, int pOnlySelected, int pOnlyNti) {
    const int jobi = FindJob(pJob);
    if (jobi < 0) return -1;
    TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
    std::vector<TNtRec>& nts = job.nt;
    std::int32_t jStart = job.start, jStop = job.stop, jShtyp = job.shtyp;
    bool found = false, shift = false;
    int count = 0;
    std::int32_t savedA = 0, savedB = 0, savedLayer = 0;

    if (pOpId == 0) {
        jStart = jStop = pStop;
        jShtyp = 1;
    }
    if (pOpId <= 0 && pCompact)
        for (TNtRec& a : nts) a.start = a.stop = pStop;

    const ArcNodes nodes(nts);
    TTransRec tr;
    const int n = static_cast<int>(nts.size());
    for (int ni = 0; ni < n; ++ni) {
        TNtRec& arc = nts[static_cast<std::size_t>(ni)];
        if (found && pOnlyNti >= 0 && ni != pOnlyNti) continue;
        if (pOpId > 0 && found && arc.cpm_ix >= savedLayer) continue;

        std::int32_t aStart = arc.start, aStop = arc.stop;
        if (arc.last == 1)
            aStop = jStop;
        else if (pOpId == 0)
            // An arc whose successors were all left out of the plan gets no
            // stop from them; it still may not end after the job.
            aStop = aStop == 0 ? jStop : std::min(aStop, jStop);
        std::int32_t next = aStop;
        if ((shift || pCompact) && pOnlySelected == 1 && arc.selected != 1) continue;

        for (TOPRec& op : arc.op) {
            if (op.started < 0) continue;
            const bool moved = pOpId > 0 && op.id == pOpId;
            if (moved) {
                if (op.stop < pStop) {
                    WarningBox(msg("56m"));
                    return jobi;
                }
                if (pOne) {
                    savedA = arc.a;
                    savedB = arc.b;
                    shift = true;
                    pStop = op.stop;
                } else {
                    if (fCompactChange) shift = op.stop == pStop;
                    fCompactChange = true;
                }
                op.stop = pStop;
                next = pStop;
                found = true;
                savedLayer = arc.cpm_ix;
            }
            if (pOpId > 0 && !found) continue;

            if (pCompact) shift = true;
            if (shift && pOne && ((arc.a == savedA && arc.b == savedB) || arc.b == savedA) && ++count >= 3)
                shift = false;
            if (shift && !pOne && op.started > 0) shift = false;
            const std::int32_t bound = std::min(aStop, next);
            // A started operation only moves earlier unless it may move at all; a
            // move that is not tight only ever pulls earlier.
            const bool keep = (op.started > 0 && !pMoveStarted) || (pOpId > 0 && !shift);
            op.stop = keep ? std::min(op.stop, bound) : bound;

            const int tij = op.tij <= 0 ? op.td : op.tij;
            if (tij < op.td) {
                // The bound holds the successors' release, which comes tij into
                // the work; the machine runs on to the end of td.
                TimeToMaFromEndMin(op.wp, 0, op.stop, tij, tij, op.ts, tr);
                TimeToMaFromStartMin(op.wp, 0, tr.Start, op.td, op.td, op.ts, tr);
                op.stop = tr.Stop;
            }
            TimeToMaFromEndMin(op.wp, 0, op.stop, op.td, op.tij, op.ts, tr);
            // Timed back, the end of the shorter of td and tij may come out as
            // the first minute of the next working stretch where the work ends
            // with a stretch (a night later than it is): timed forward again
            // from its start, stop and machine stop are the minutes right after
            // the work, as successors and the capacity check read them. The
            // moved operation so also lies where a forward placement would put it.
            TimeToMaFromStartMin(op.wp, 0, tr.Start, op.td, op.tij, op.ts, tr);
            store(op, tr);
            next = tr.Start;
            aStart = tr.Start;
            if (aStop < tr.Stop || aStop == 0) aStop = tr.Stop;
            if (jStart > tr.Start || jStart == 0) jStart = tr.Start;
        }

        if (!found && pOpId != 0) continue;
        arc.start = aStart;
        arc.stop = aStop;
        const std::span<const int> prior = nodes.endingAt(arc.a);
        if (shift) {
            // Tight: the arcs before the node end where the first of the arcs
            // leaving it begins (this arc and its siblings at the fork).
            std::int32_t e = kNoStart;
            for (const int x : nodes.startingAt(arc.a))
                for (const TOPRec& o : nts[static_cast<std::size_t>(x)].op)
                    if (o.start > 0) e = std::min(e, o.start);
            if (e != kNoStart)
                for (const int x : prior)
                    if (x > ni) nts[static_cast<std::size_t>(x)].stop = e;
        } else {
            for (const int x : prior)
                if (x > ni) {
                    std::int32_t& s = nts[static_cast<std::size_t>(x)].stop;
                    if (s > aStart || s == 0) s = aStart;
                }
        }
    }

    job.start = jStart;
    job.stop = jStop;
    job.shtyp = jShtyp;
    JobStartStopRecalc(jobi);
    return jobi;
}

void TF_JobUnit::JobStartStopRecalc(int jobi) {
    if (jobi < 0 || jobi >= static_cast<int>(fJobList.size())) {
        ErrorBox(QStringLiteral("JobStartStopRecalc.jobi"));
        return;
    }
    TJobRec& job = fJobList[static_cast<std::size_t>(jobi)];
    if (job.nt.empty()) return;
    std::int32_t start = job.nt.front().start, stop = job.nt.front().stop;
    for (const TNtRec& a : job.nt) {
        start = std::min(start, a.start);
        stop = std::max(stop, a.stop);
    }
    job.start = start;
    job.stop = stop;
    job.tc = stop - start;
}

void TF_JobUnit::ReInitJobs(int pJobi) {
    const int n = static_cast<int>(fJobList.size());
    int first = pJobi, last = pJobi;
    if (pJobi < 0) {
        ClearSchedule();
        AddAllWp();
        first = 0;
        last = n - 1;
    } else if (pJobi >= n) {
        return;
    }

    const auto reset = [](TJobRec& job, std::int32_t t, bool orign) {
        job.start = job.stop = t;
        for (TNtRec& a : job.nt) {
            a.start = a.stop = t;
            for (TOPRec& o : a.op) {
                if (orign) {
                    o.ts = o.ts_orign;
                    o.td = o.td_orign;
                    o.tij = o.tij_orign;
                    o.wp = o.wp_orign;
                    o.taski_plus = 0;
                }
                o.start = o.stop = o.stopMa = o.setMa = t;
            }
        }
    };
    const QString stage = QStringLiteral("ReInitJobs");
    for (int i = first; i <= last; ++i) {
        if (pJobi < 0 && i % 256 == 0) progress(stage, i, n);
        TJobRec& job = fJobList[static_cast<std::size_t>(i)];
        reset(job, fStartAt, true);
        SimpleAddJobFromStart(job.id, std::max(job.db_start, fStartAt), 0, false, false, 1, -1);
        if (job.deadline != 1) continue;
        if (job.db_stop <= fStartAt) {
            job.deadline = 0;  // a due date already past no longer binds
            continue;
        }
        reset(job, job.db_stop, false);
        SimpleAddJobFromEnd(job.id, job.db_stop, 0, false, true, false, 0, -1);
    }
    if (pJobi < 0) progress(stage, n, n);
}

void TF_JobUnit::UpdateJobStart(bool pAll, int job_id) {
    // One statement for every job: a row-by-row update costs two round trips
    // a job (about a second for 8,000 jobs). The columns are compared and
    // written as wall-clock values on the server: a local time in a
    // daylight-saving gap would void the window. The first window and the
    // length are set before job_start and job_stop change, so they read the
    // old values whichever order the server assigns in.
    QString where = QStringLiteral(" where job_start>='0001-01-01'");
    if (job_id > 0)
        where += QStringLiteral(" and job_id=") + QString::number(job_id);
    else if (!pAll)
        where += QStringLiteral(" and (job_start<:P_NOW or job_stop<=:P_NOW)");
    QSqlDatabase db = database();
    QSqlQuery up(db);
    const bool ok =
        up.prepare(QStringLiteral(
                       "update TJOB set "
                       "job_orig_start=coalesce(job_orig_start, cast(job_start as date)), "
                       "job_orig_stop=coalesce(job_orig_stop, job_stop), "
                       "job_enabled_days=timestampdiff(second, cast(job_start as date), "
                       "greatest(coalesce(job_stop, cast(job_start as date)), cast(job_start as date) + interval 1 "
                       "day))/86400e0, "
                       "job_stop=greatest(coalesce(job_stop, cast(job_start as date)), cast(job_start as date) + "
                       "interval 1 day), "
                       "job_start=cast(job_start as date)") +
                   where);
    if (ok && job_id <= 0 && !pAll)
        up.bindValue(QStringLiteral(":P_NOW"), QDateTime(QDate::currentDate(), QTime(0, 0), Qt::UTC));
    if (!ok || !up.exec()) ErrorBox(QStringLiteral("UpdateJobStart: ") + up.lastError().text());
}

void TF_JobUnit::SetStartedTask() {
    aStartedTasks.clear();
    QSqlQuery q(database());
    if (!q.exec(QStringLiteral("select opr_id from toperation where opr_started>0"))) {
        ErrorBox(QStringLiteral("SetStartedTask: ") + q.lastError().text());
        return;
    }
    while (q.next()) aStartedTasks += QLatin1Char(',') + q.value(0).toString();
    if (!aStartedTasks.isEmpty()) aStartedTasks += QLatin1Char(',');
}

}  // namespace merota
