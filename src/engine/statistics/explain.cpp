// "Why is this job late?": the deciding chain of a job and its waits, read
// from the plan through the engine's const view; the calendar questions go to
// the engine's own working-time search, so a wait is called "calendar"
// exactly where the timing found no working minute.

#include "engine/statistics/explain.h"

#include "common/enginetime.h"
#include "engine/core/jobunit.h"
#include "engine/core/listaccess.h"
#include "engine/core/taskslot.h"
#include "engine/statistics/planreport.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace merota {

namespace {

// The engine's own tolerance: a load this little above capacity is no conflict.
constexpr double kCapTolerance = 0.001;

// Indices of one operation within the current job: its network entry (nti) and its place within
// that entry (opi). -1 means none chosen yet.
struct OpAt {
    int nti = -1, opi = -1;
};

// Explain sets job_ and waits_ as it goes, so the helpers read the current job and append to the
// current link's waits. One Explainer can therefore serve many jobs in turn, as ExplainLateJobs
// uses it.
class Explainer {
public:
    explicit Explainer(TF_JobUnit& e) : e_(e), p_(e.plan()) {}

    // Runs in two passes. It traces the deciding chain back from the live operation that ends
    // last, then walks that chain forward from chainStart, splitting each link's time into waits
    // and working minutes. It returns nullopt when the job has no live operation.
    std::optional<JobExplanation> Explain(int jobi) {
        const TJobRec& job = At(p_.fJobList, jobi);
        job_ = &job;
        JobExplanation x;
        x.job = job.id;
        x.name = job.name.toQString();
        x.due = job.db_stop;
        x.deadline = job.deadline == 1;

        // The link that ends last decides the finish.
        OpAt last;
        for (int ni = 0; ni < Size(job.nt); ++ni)
            for (int oi = 0; oi < Size(At(job.nt, ni).op); ++oi) {
                if (!live(ni, oi)) continue;
                // On equal stop the later machine end (stopMa) wins. On a full tie the operation
                // found first is kept.
                if (last.nti < 0 || op(ni, oi).stop > op(last).stop ||
                    (op(ni, oi).stop == op(last).stop && op(ni, oi).stopMa > op(last).stopMa))
                    last = {ni, oi};
            }
        if (last.nti < 0) return std::nullopt;

        std::vector<OpAt> chain{last};
        // The walk stops at a fixed operation or where no live predecessor is found. The size
        // check ends it after at most 100001 links.
        for (OpAt cur = last; !fixed(op(cur)) && Size(chain) <= 100000;) {
            OpAt best;
            // Of several predecessors, the one that ends last (then the one with the latest
            // machine end) is followed.
            for (const OpAt& u : predecessors(cur))
                if (best.nti < 0 || op(u).stop > op(best).stop ||
                    (op(u).stop == op(best).stop && op(u).stopMa > op(best).stopMa))
                    best = u;
            if (best.nti < 0) break;
            chain.push_back(best);
            cur = best;
        }
        // Reversed so the first link comes first, the order JobExplanation::chain holds.
        std::reverse(chain.begin(), chain.end());

        x.finish = op(chain.back()).stop;
        // Computed in 64 bits, so the difference of two int32 minute values cannot overflow.
        x.lateness = std::int64_t(x.finish) - x.due;
        // When the plan starts before the first link, the chain starts at the plan start. For
        // example, with fStartAt 1000 and a first start of 1500, the 500 minutes in between are
        // split into release, calendar or idle waits of the first link.
        x.chainStart = std::min(p_.fStartAt, op(chain.front()).start);
        const std::int32_t release = job.db_start;

        // ready is where the previous link let go of the time: chainStart for the first link,
        // afterwards that link's end as computed below.
        std::int32_t ready = x.chainStart;
        const TOPRec* prev = nullptr;
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const TOPRec& o = op(chain[i]);
            const bool lastLink = i + 1 == chain.size();
            ExplainLink link;
            link.op = o.id;
            link.wp = o.wp;
            link.start = o.start;
            link.stop = o.stop;
            waits_ = &link.waits;
            // The helpers append to this link's waits until the next link replaces the pointer.
            std::int32_t t = ready;
            // The previous link's transport, after its machine end.
            if (prev && prev->stop > t) {
                const std::int32_t to = std::min(prev->stop, o.start);
                // Only working stretches of the previous operation's workplace count as transport.
                // Its off-time in between becomes calendar waits through offTime.
                walkCalendar(prev->wp, t, to, [&](std::int32_t a, std::int32_t b) {
                    addWait({ExplainCause::Predecessor, b - a, a, b, job.id, prev->id, {}});
                });
                t = std::max(t, to);
            }
            if (t < o.start) {
                if (fixed(o)) {
                    // A fixed operation's whole gap becomes one fixed wait, with no calendar
                    // split.
                    addWait({ExplainCause::Fixed, o.start - t, t, o.start, 0, 0, {}});
                } else {
                    // Time before the job's release is a release wait whatever the calendar. For
                    // example, with t 1000, release 1200 and start 1500, minutes 1000–1200 are
                    // release, and only 1200–1500 are walked by calendar.
                    if (t < release) {
                        const std::int32_t to = std::min(release, o.start);
                        addWait({ExplainCause::Release, to - t, t, to, 0, 0, {}});
                        t = to;
                    }
                    // first marks where this gap's waits begin, so holesTooShort reworks only
                    // those and leaves earlier transport waits alone.
                    const std::size_t first = link.waits.size();
                    walkCalendar(o.wp, t, o.start,
                                 [&](std::int32_t a, std::int32_t b) { machineOrIdle(o, a, b); });
                    holesTooShort(o, first);
                }
                t = o.start;
            }
            // A middle link ends at its machine end (stopMa, capped by stop), so its transport
            // shows up as the next link's predecessor wait. The last link runs to its stop, the
            // job's finish. The max keeps end from falling before t.
            const std::int32_t end = std::max(t, lastLink ? o.stop : std::min(o.stopMa, o.stop));
            // Only working stretches are counted. Off-time inside the link is appended to its
            // waits as calendar.
            walkCalendar(o.wp, t, end, [&](std::int32_t a, std::int32_t b) { link.workMinutes += b - a; });
            ready = end;
            prev = &o;
            x.chain.push_back(std::move(link));
        }
        return x;
    }

private:
    // job_ must already be set by Explain before any helper calls these.
    const TOPRec& op(int ni, int oi) const { return At(At(job_->nt, ni).op, oi); }
    const TOPRec& op(const OpAt& a) const { return op(a.nti, a.opi); }

    // An operation counts when it is not left out of scheduling (started >= 0) and the task
    // OwnTask finds for it on its workplace exists and is active.
    bool live(int ni, int oi) const {
        const TOPRec& o = op(ni, oi);
        if (o.started < 0) return false;
        const TTaskRec* t = OwnTask(p_.fSchedule, e_.FindWp(o.wp), o);
        return t && t->active == 1;
    }
    // Every operation of a job with shtyp 2 is fixed, as is every started one.
    bool fixed(const TOPRec& o) const { return o.started > 0 || job_->shtyp == 2; }

    // The live operations right before `a` in its job's network: the one
    // before it in its sequence, else the ends of the sequences that lead to
    // its sequence (through sequences without a live operation).
    std::vector<OpAt> predecessors(const OpAt& a) const {
        const TNtRec& arc = At(job_->nt, a.nti);
        // Operations are kept by ix descending: the earlier ones follow.
        for (int oi = a.opi + 1; oi < Size(arc.op); ++oi)
            if (live(a.nti, oi)) return {{a.nti, oi}};
        // Otherwise the network is searched backwards. A sequence `from` leads into `to` when
        // from.b equals to.a. A sequence with a live operation yields its lowest-index live one,
        // the latest by the descending order. One without a live operation is searched through in
        // turn, and a sequence with first == 1 is not searched behind. seen visits each sequence
        // at most once, which also ends the search on looping links.
        std::vector<OpAt> out;
        std::vector<char> seen(job_->nt.size(), 0);
        std::vector<int> todo{a.nti};
        while (!todo.empty()) {
            const TNtRec& to = At(job_->nt, todo.back());
            todo.pop_back();
            if (to.first == 1) continue;
            for (int ni = 0; ni < Size(job_->nt); ++ni) {
                const TNtRec& from = At(job_->nt, ni);
                if (from.b != to.a || At(seen, ni)) continue;
                At(seen, ni) = 1;
                int found = -1;
                for (int oi = 0; oi < Size(from.op) && found < 0; ++oi)
                    if (live(ni, oi)) found = oi;
                if (found >= 0)
                    out.push_back({ni, found});
                else
                    todo.push_back(ni);
            }
        }
        return out;
    }

    // Calls working(a, b) for each working stretch of workplace wp within
    // [from, to) and notes the minutes between them as calendar waits.
    template <class Fn>
    void walkCalendar(std::int32_t wp, std::int32_t from, std::int32_t to, Fn working) {
        const int wpi = e_.FindWp(wp);
        // A workplace FindWp does not know has no calendar, so the whole stretch counts as
        // working.
        if (wpi < 0) {
            if (from < to) working(from, to);
            return;
        }
        const TMachineRec& ma = At(p_.fWpList, wpi).ma;
        std::int32_t t = from;
        while (t < to) {
            const TShiftDayRec s = e_.ShiftDayFromStartMin(ma, t, 0, wp);
            // ws is where work resumes: the shift day's realStart clamped into [t, to]. The
            // minutes from t up to it are off-time, and t2 bounds the working stretch.
            const std::int32_t ws = std::min(std::max(s.realStart, t), to);
            if (ws > t) offTime(ma, wp, t, ws);
            if (ws >= to) break;
            const std::int32_t we = std::min(s.t2, to);
            if (we <= ws) {  // an empty interval: step over its minute
                offTime(ma, wp, ws, ws + 1);
                t = ws + 1;
                continue;
            }
            working(ws, we);
            t = we;
        }
    }

    // Minutes without work, day by day with what kind of day it was.
    void offTime(const TMachineRec& ma, std::int32_t wp, std::int32_t from, std::int32_t to) {
        for (std::int32_t a = from; a < to;) {
            // Splits at day boundaries so each calendar wait carries one day's kind. addWait then
            // joins consecutive waits of the same kind, so two weekend days in a row become a
            // single wait.
            const std::int32_t day = FloorDayMin(a);
            const std::int32_t b = std::min(to, day + kMinutesPerDay);
            QString kind;
            // The checks go in priority order: a dated exception of the workplace beats a holiday,
            // which beats a weekday letter '0'. Off-time on a working day is night.
            if (e_.FindExtraDay(wp, day) >= 0)
                kind = QStringLiteral("exception");
            else if (e_.Holiday(day))
                kind = QStringLiteral("holiday");
            else if (e_.DayLetterOf(ma, e_.ExtraDaysOf(wp), wp, day, true) == u'0')
                kind = QStringLiteral("weekend");
            else
                kind = QStringLiteral("night");
            addWait({ExplainCause::Calendar, b - a, a, b, 0, 0, kind});
            a = b;
        }
    }

    // Working minutes [from, to) before operation o started: the machine's
    // when its row had no room for o's demand, the plan's own otherwise.
    void machineOrIdle(const TOPRec& o, std::int32_t from, std::int32_t to) {
        const int wpi = e_.FindWp(o.wp);
        // Only an operation whose workplace index is above 0, whose load exceeds the tolerance,
        // whose duration td is positive and whose workplace has a schedule row can be blocked.
        // Otherwise the whole stretch is idle.
        const bool takesRoom = wpi > 0 && o.cap > kCapTolerance && o.td > 0 && InRange(p_.fSchedule.wpp, wpi);
        if (!takesRoom) {
            addWait({ExplainCause::Idle, to - from, from, to, 0, 0, {}});
            return;
        }
        const double capacity = At(p_.fWpList, wpi).capacity;
        in_.clear();
        // Gathers the other active tasks of the row whose machine time overlaps [from, to). Tasks
        // with no machine time (stopMa <= start) are left out.
        for (const TTaskRec& t : At(p_.fSchedule.wpp, wpi).task)
            if (t.active == 1 && t.op != o.id && t.start < to && t.stopMa > from && t.stopMa > t.start) in_.push_back(&t);
        // The cut points split [from, to) wherever the set of overlapping tasks changes, so each
        // piece has one constant load.
        cuts_.assign({from, to});
        for (const TTaskRec* t : in_) {
            if (t->start > from) cuts_.push_back(t->start);
            if (t->stopMa < to) cuts_.push_back(t->stopMa);
        }
        std::sort(cuts_.begin(), cuts_.end());
        cuts_.erase(std::unique(cuts_.begin(), cuts_.end()), cuts_.end());
        for (std::size_t k = 0; k + 1 < cuts_.size(); ++k) {
            const std::int32_t a = cuts_[k], b = cuts_[k + 1];
            double load = o.cap;
            const TTaskRec* front = nullptr;  // of those in the way, the one there first
            for (const TTaskRec* t : in_) {
                // A task covers the piece [a, b) when it has started by a and its machine time
                // runs past a.
                if (t->start > a || t->stopMa <= a) continue;
                load += capOf(*t);
                if (!front || t->start < front->start || (t->start == front->start && t->op < front->op)) front = t;
            }
            // For example, with capacity 1, o.cap 1 and one other task of cap 1 in the piece, the
            // load is 2, so the piece is a machine wait behind that task. Without any task in the
            // way it is always idle.
            if (front && load - kCapTolerance > capacity)
                addWait({ExplainCause::Machine, b - a, a, b, front->job, front->op, {}});
            else
                addWait({ExplainCause::Idle, b - a, a, b, 0, 0, {}});
        }
    }

    // A free stretch of the row with fewer working minutes than the
    // operation's duration before the next operation in the way could not
    // hold it: the operation waited behind that next one.
    void holesTooShort(const TOPRec& o, std::size_t first) {
        std::vector<ExplainWait>& w = *waits_;
        // Each run from an idle wait up to the next machine wait is a hole, and only its idle
        // minutes count as free. For example, with td 120, idle 50, calendar 600 and idle 40
        // before a machine wait, 90 < 120, so both idle waits become machine waits behind that
        // wait's operation.
        for (std::size_t i = first; i < w.size(); ++i) {
            if (w[i].cause != ExplainCause::Idle) continue;
            std::size_t j = i;
            std::int64_t free = 0;
            for (; j < w.size() && w[j].cause != ExplainCause::Machine; ++j)
                if (w[j].cause == ExplainCause::Idle) free += w[j].minutes;
            // Idle waits after the last machine wait stay idle.
            if (j == w.size()) break;
            if (free < o.td)
                for (std::size_t k = i; k < j; ++k)
                    if (w[k].cause == ExplainCause::Idle) {
                        w[k].cause = ExplainCause::Machine;
                        w[k].behindJob = w[j].behindJob;
                        w[k].behindOp = w[j].behindOp;
                    }
            // Resumes after the machine wait that closed the hole.
            i = j;
        }
        // Join what now goes on from the wait before.
        std::size_t n = first;
        // Compacts in place with n as the write position. Waits before first are never merged
        // into.
        for (std::size_t i = first; i < w.size(); ++i) {
            if (n > first && w[n - 1].cause == w[i].cause && w[n - 1].behindOp == w[i].behindOp &&
                w[n - 1].behindJob == w[i].behindJob && w[n - 1].day == w[i].day && w[n - 1].to == w[i].from) {
                w[n - 1].minutes += w[i].minutes;
                w[n - 1].to = w[i].to;
            } else {
                w[n++] = w[i];
            }
        }
        w.resize(n);
    }

    // The load another task puts on the row: its operation's cap when OpOf finds the matching
    // operation, otherwise 1.0.
    double capOf(const TTaskRec& t) const {
        const TOPRec* o = OpOf(p_.fJobList, t);
        return o && o->id == t.op ? o->cap : 1.0;
    }

    // Appends a wait, joined to the one before when it goes on from it.
    void addWait(ExplainWait w) {
        // Empty or negative stretches are dropped, so gaps of zero length add nothing.
        if (w.minutes <= 0) return;
        if (!waits_->empty()) {
            ExplainWait& b = waits_->back();
            if (b.cause == w.cause && b.behindOp == w.behindOp && b.behindJob == w.behindJob && b.day == w.day &&
                b.to == w.from) {
                b.minutes += w.minutes;
                b.to = w.to;
                return;
            }
        }
        waits_->push_back(std::move(w));
    }

    TF_JobUnit& e_;
    const TPlanState& p_;
    const TJobRec* job_ = nullptr;
    // Points at the current link's waits during Explain. addWait and holesTooShort write through
    // it.
    std::vector<ExplainWait>* waits_ = nullptr;
    // Scratch buffers kept as members so machineOrIdle reuses their storage from call to call.
    std::vector<const TTaskRec*> in_;
    std::vector<std::int32_t> cuts_;
};

}  // namespace

// A value outside the listed causes gives an empty string.
QString ExplainCauseName(ExplainCause cause) {
    switch (cause) {
        case ExplainCause::Machine: return QStringLiteral("machine");
        case ExplainCause::Predecessor: return QStringLiteral("predecessor");
        case ExplainCause::Calendar: return QStringLiteral("calendar");
        case ExplainCause::Release: return QStringLiteral("release");
        case ExplainCause::Fixed: return QStringLiteral("fixed");
        case ExplainCause::Idle: return QStringLiteral("idle");
    }
    return {};
}

// Linear search by id, with a fresh Explainer for the one job.
std::optional<JobExplanation> ExplainJob(TF_JobUnit& e, std::int32_t jobId) {
    const std::vector<TJobRec>& jobs = e.plan().fJobList;
    for (int jobi = 0; jobi < Size(jobs); ++jobi)
        if (At(jobs, jobi).id == jobId) return Explainer(e).Explain(jobi);
    return std::nullopt;
}

std::vector<JobExplanation> ExplainLateJobs(TF_JobUnit& e) {
    std::vector<JobExplanation> out;
    Explainer ex(e);
    for (int jobi = 0; jobi < Size(e.plan().fJobList); ++jobi) {
        std::optional<JobExplanation> x = ex.Explain(jobi);
        if (x && x->lateness > 0) out.push_back(std::move(*x));
    }
    // Largest lateness first; equal lateness by ascending job id.
    std::stable_sort(out.begin(), out.end(), [](const JobExplanation& a, const JobExplanation& b) {
        return a.lateness != b.lateness ? a.lateness > b.lateness : a.job < b.job;
    });
    return out;
}

QString MainCauseText(const JobExplanation& x) {
    // Ties go to the first wait found, since only a strictly longer one replaces it. The text
    // looks like "machine behind operation 1200 of job 7 3000 min".
    const ExplainWait* longest = nullptr;
    for (const ExplainLink& link : x.chain)
        for (const ExplainWait& w : link.waits)
            if (!longest || w.minutes > longest->minutes) longest = &w;
    if (!longest) return {};
    QString text = ExplainCauseName(longest->cause);
    if (!longest->day.isEmpty()) text += QStringLiteral(" (%1)").arg(longest->day);
    if (longest->cause == ExplainCause::Machine)
        text += QStringLiteral(" behind operation %1 of job %2").arg(longest->behindOp).arg(longest->behindJob);
    return text + QStringLiteral(" %1 min").arg(longest->minutes);
}

QString MainCauseWords(const TF_JobUnit& e, const JobExplanation& x) {
    const ExplainWait* longest = nullptr;
    const ExplainLink* where = nullptr;
    for (const ExplainLink& link : x.chain)
        for (const ExplainWait& w : link.waits)
            if (!longest || w.minutes > longest->minutes) {
                // The link is remembered for its workplace and operation in the words below.
                longest = &w;
                where = &link;
            }
    // Due before its chain could begin (a due date before the plan start):
    // that part of the lateness is no wait of the chain, and may be most of it.
    const std::int64_t dueEarly = std::int64_t{x.chainStart} - x.due;
    // For example, with chainStart 10000, due 7000 and a longest wait of 2000 minutes, dueEarly
    // 3000 wins, giving "mostly due before its work could begin, 2d 2h 00m".
    if (dueEarly > 0 && (!longest || dueEarly >= longest->minutes))
        return QStringLiteral("mostly due before its work could begin, %1")
            .arg(LatenessText(static_cast<std::int32_t>(std::min<std::int64_t>(dueEarly, INT32_MAX))));
    if (!longest) return {};
    const QString workplace = QStringLiteral("workplace %1").arg(where->wp);
    QString what;
    switch (longest->cause) {
    case ExplainCause::Machine: {
        const int jobi = e.FindJob(longest->behindJob);
        // Falls back to "job N" when the job is not found or its name is empty.
        QString other = jobi >= 0 ? e.plan().fJobList[static_cast<std::size_t>(jobi)].name.toQString() : QString();
        if (other.isEmpty()) other = QStringLiteral("job %1").arg(longest->behindJob);
        what = QStringLiteral("waiting behind %1 (operation %2) on %3").arg(other).arg(longest->behindOp).arg(workplace);
        break;
    }
    case ExplainCause::Predecessor:
        what = QStringLiteral("transport before operation %1").arg(where->op);
        break;
    case ExplainCause::Calendar:
        what = QStringLiteral("non-working time of %1").arg(workplace);
        if (!longest->day.isEmpty()) what += QStringLiteral(" (%1)").arg(longest->day);
        break;
    case ExplainCause::Release:
        what = QStringLiteral("waiting for its release");
        break;
    case ExplainCause::Fixed:
        what = QStringLiteral("operation %1 standing where it is (started or locked)").arg(where->op);
        break;
    case ExplainCause::Idle:
        what = QStringLiteral("%1 left free before operation %2").arg(workplace).arg(where->op);
        break;
    }
    return QStringLiteral("mostly %1, %2").arg(what, LatenessText(static_cast<std::int32_t>(longest->minutes)));
}

QString JobLatenessSummary(TF_JobUnit& e, std::int32_t jobId) {
    const int jobi = e.FindJob(jobId);
    if (jobi < 0) return {};
    // The lateness comes from the job record (stop past db_stop), not from the chain. The
    // explanation only adds cause words when it yields any.
    const std::int32_t late = JobLateness(e.plan().fJobList[static_cast<std::size_t>(jobi)]);
    if (late <= 0) return QStringLiteral("On time");
    QString text = QStringLiteral("Late ") + LatenessText(late);
    if (const std::optional<JobExplanation> x = ExplainJob(e, jobId)) {
        const QString cause = MainCauseWords(e, *x);
        if (!cause.isEmpty()) text += QStringLiteral(", ") + cause;
    }
    return text;
}

}  // namespace merota
