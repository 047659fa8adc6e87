// Operation timing: where an operation's working minutes fall on a machine's
// working time, forward from a start or backward from an end.
//
// This runs for every operation placed, moved or compacted, so the inner
// searches allocate nothing and never copy the machine record; the only
// allocation is the growth of the answer's stretch list, whose capacity a
// reused TTransRec keeps from call to call.

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace merota {

namespace {

// A search looks this many days forward or backward before it gives up.
constexpr int kSearchDays = 200;
// Room for the stretches of a typical operation, taken once by a fresh TTransRec.
constexpr std::size_t kTypicalStretches = 16;
// Date-time value and engine minute of 2151-01-01 00:00: timing dates from there on are suspicious.
constexpr double kFirstDt2151 = 91678.0;
constexpr std::int32_t kFirstMin2151 =
    static_cast<std::int32_t>((kFirstDt2151 - kUnixEpochDt) * kMinutesPerDay);

// The machine of one search or timing call with its exceptions, looked up
// once, and the day types the call has met: its searches ask for the same few
// days again and again (each forward search starts with the day before).
struct Calendar {
    Calendar(const TMachineRec& m, const std::vector<TExtraDayRec>* e, int w, bool f)
        : ma(m), extra(e), wp(w), forward(f) {}

    const TDaysRec* typeOf(TF_JobUnit& u, std::int32_t day) {
        Seen& s = seen[static_cast<std::size_t>(day / kMinutesPerDay) & (seen.size() - 1)];
        if (s.day != day) s = {day, u.DayTypeOf(ma, extra, wp, day, forward)};
        return s.type;
    }

    const TMachineRec& ma;
    const std::vector<TExtraDayRec>* extra;
    int wp;
    bool forward;

private:
    struct Seen {
        std::int32_t day = 1;  // no day starts at minute 1: empty
        const TDaysRec* type = nullptr;
    };
    std::array<Seen, 4> seen{};
};

// The first working stretch at or after minute a within `days` days of the
// search; false when there is none. The search begins with the day before a's
// day, whose intervals may run past midnight.
bool forwardStretchWithin(TF_JobUnit& u, Calendar& cal, std::int32_t a, int days, TShiftDayRec& out) {
    std::int32_t d = FloorDayMin(a) - kMinutesPerDay;
    bool first = true;
    for (int pass = 0; pass < days; ++pass) {
        if (const TDaysRec* type = cal.typeOf(u, d)) {
            const std::int32_t offset = a - d;
            const int n = std::min(type->intcnt, TDaysRec::kMaxIntervals);
            for (int k = 1; k <= n; ++k) {
                const TDayInterval& e = type->interval[static_cast<std::size_t>(k)];
                // A minute equal to an interval's stop belongs to the next interval.
                if (offset >= e.stop) continue;
                TShiftDayRec s;
                s.shiftDay = d;
                s.realStop = 0;
                s.t2 = d + e.stop;
                if (e.start < offset) {  // a lies inside the interval
                    s.realStart = a;
                    s.t1 = a;
                    s.Len = d + e.stop - a;
                } else {
                    s.realStart = d + e.start;
                    s.t1 = s.realStart;
                    s.Len = e.stop - e.start;
                }
                out = s;
                return true;
            }
        }
        d += kMinutesPerDay;
        // From the third day examined on, the search starts at the day's 00:00.
        if (!first) a = d;
        first = false;
    }
    return false;
}

// The first working stretch at or after minute a; a machine without one
// within the search stops the command.
TShiftDayRec forwardStretch(TF_JobUnit& u, Calendar& cal, std::int32_t a) {
    TShiftDayRec s;
    if (forwardStretchWithin(u, cal, a, kSearchDays, s)) return s;
    u.AbortNoWorkingTime(cal.ma, cal.extra, cal.wp, FloorDayMin(a) - kMinutesPerDay, true, kSearchDays);
}

// The last working stretch at or before minute b.
TShiftDayRec backwardStretch(TF_JobUnit& u, Calendar& cal, std::int32_t b) {
    std::int32_t d = FloorDayMin(b);
    for (int pass = 0; pass < kSearchDays; ++pass) {
        if (const TDaysRec* type = cal.typeOf(u, d)) {
            const std::int32_t offset = b - d;
            for (int k = std::min(type->intcnt, TDaysRec::kMaxIntervals); k >= 1; --k) {
                const TDayInterval& e = type->interval[static_cast<std::size_t>(k)];
                // A minute equal to an interval's start belongs to the previous interval.
                if (e.start >= offset) continue;
                TShiftDayRec s;
                s.shiftDay = d;
                s.realStart = 0;
                s.t1 = d + e.start;
                s.t2 = std::min(d + e.stop, b);
                if (offset < e.stop) {  // b lies inside the interval
                    s.realStop = b;
                    s.Len = offset - e.start;
                } else {
                    s.realStop = d + e.stop;
                    s.Len = e.stop - e.start;
                }
                return s;
            }
        }
        d -= kMinutesPerDay;
    }
    u.AbortNoWorkingTime(cal.ma, cal.extra, cal.wp, d + kSearchDays * kMinutesPerDay, false, kSearchDays);
}

// The machine of workplace pWp. Workplace 0 is the sentinel (also before any
// load); an id that is not in the list stops the command, as a machine
// without any calendar would.
Calendar calendarOf(TF_JobUnit& u, int pWp, bool forward) {
    static const TWPRec kSentinel = WorkplaceSentinel();
    const int ix = u.WpIndexOf(pWp);
    if (ix >= 0) {
        const TMachineRec& ma = u.plan().fWpList[static_cast<std::size_t>(ix)].ma;
        return {ma, pWp > 0 ? &ma.extra : nullptr, pWp, forward};
    }
    if (pWp == 0) return {kSentinel.ma, nullptr, 0, forward};
    // Say what is missing and who needs it, not that a calendar is empty.
    QString text = QStringLiteral("Workplace %1 does not exist (it is not in tWorkplace)").arg(pWp);
    const auto firstUser = [&]() -> const TOPRec* {
        for (const TJobRec& job : u.plan().fJobList)
            for (const TNtRec& arc : job.nt)
                for (const TOPRec& op : arc.op)
                    if (op.wp == pWp) return &op;
        return nullptr;
    };
    if (const TOPRec* op = firstUser())
        text += QStringLiteral(": operation %1 of job %2 runs on it").arg(op->id).arg(op->job);
    text += QStringLiteral(". Add the workplace or move its operations to another one in the data dialog; the data "
                           "check (merota-cli check) lists every operation concerned.");
    ErrorBox(text);
    throw CommandAborted(text);
}

void clearTrans(TTransRec& t) {
    t.Start = t.Stop = t.Holi = t.Work = t.CntFirst = t.StopMa = t.setMa = 0;
    t.t.clear();  // keeps the capacity of a reused answer
    if (t.t.capacity() < kTypicalStretches) t.t.reserve(kTypicalStretches);
}

}  // namespace

bool TF_JobUnit::IsWorkingMinute(int pWp, std::int32_t t) {
    if (WpIndexOf(pWp) < 0 && pWp != 0) return false;
    Calendar cal = calendarOf(*this, pWp, true);
    // A stretch found within the day before and t's own day either holds t or
    // starts later; two days decide it, so nothing is searched further.
    TShiftDayRec s;
    return forwardStretchWithin(*this, cal, t, 2, s) && s.realStart == t;
}

TShiftDayRec TF_JobUnit::ShiftDayFromStart(const TMachineRec& ma, double pStart, int pMa, int pWp) {
    return ShiftDayFromStartMin(ma, DtToMin(pStart), pMa, pWp);
}

TShiftDayRec TF_JobUnit::ShiftDayFromEnd(const TMachineRec& ma, double pEnd, int pMa, int pWp) {
    return ShiftDayFromEndMin(ma, DtToMin(pEnd), pMa, pWp);
}

TShiftDayRec TF_JobUnit::ShiftDayFromStartMin(const TMachineRec& ma, std::int32_t pStart, int /*pMa*/,
                                              int pWp) {
    Calendar cal(ma, ExtraDaysOf(pWp), pWp, true);
    return forwardStretch(*this, cal, pStart);
}

TShiftDayRec TF_JobUnit::ShiftDayFromEndMin(const TMachineRec& ma, std::int32_t pEnd, int /*pMa*/, int pWp) {
    Calendar cal(ma, ExtraDaysOf(pWp), pWp, false);
    return backwardStretch(*this, cal, pEnd);
}

void TF_JobUnit::TimeToMaFromStart(int pWp, int pMa, double pStart, int pTd, int pTij, int pTs,
                                   TTransRec& pTrans) {
    if (pStart >= kFirstDt2151) ErrorBox(msg("46m"));
    TimeToMaFromStartMin(pWp, pMa, DtToMin(pStart), pTd, pTij, pTs, pTrans);
}

void TF_JobUnit::TimeToMaFromEnd(int pWp, int pMa, double pEnd, int pTd, int pTij, int pTs,
                                 TTransRec& pTrans) {
    if (pEnd >= kFirstDt2151) ErrorBox(msg("45m"));
    TimeToMaFromEndMin(pWp, pMa, DtToMin(pEnd), pTd, pTij, pTs, pTrans);
}

void TF_JobUnit::TimeToMaFromStartMin(int pWp, int /*pMa*/, std::int32_t pStart, int pTd, int pTij, int pTs,
                                      TTransRec& pTrans) {
    if (pStart >= kFirstMin2151) ErrorBox(msg("46m"));
    if (pTij <= 0) pTij = pTd;  // no transport time given: a successor waits for the machine
    clearTrans(pTrans);
    Calendar cal = calendarOf(*this, pWp, true);

    TShiftDayRec s = forwardStretch(*this, cal, pStart);
    pTrans.Start = s.realStart;
    std::int32_t cur = s.realStart;
    if (pTd <= 0) {
        // Nothing to lay out: every time is the first working minute.
        pTrans.Stop = pTrans.StopMa = pTrans.setMa = pTrans.Start;
        return;
    }

    // First phase: the smaller of td and tij; second phase: the difference, in the same stretches.
    std::vector<TIntervalRec>& t = pTrans.t;
    int rem = std::min(pTd, pTij);
    bool second = false;
    while (rem > 0) {
        s = forwardStretch(*this, cal, cur);
        cur = s.realStart;
        std::int32_t c = s.t1;
        const std::int32_t e = s.t2;
        int len = s.Len;
        for (;;) {
            if (rem > len) {
                pTrans.Work += len;
                t.push_back({c, e});
                rem -= len;
                cur += len;
                break;
            }
            pTrans.Work += rem;
            t.push_back({c, c + rem});
            cur += rem;
            len -= rem;
            c += rem;
            rem = 0;
            if (pTij == pTd || second) break;
            pTrans.CntFirst = static_cast<std::int32_t>(t.size() - 1);
            second = true;
            rem = std::abs(pTij - pTd);  // the rest of this stretch first
        }
    }
    const std::size_t last = t.size() - 1;
    if (pTij == pTd) pTrans.CntFirst = static_cast<std::int32_t>(last);
    pTrans.Stop = t[last].t2;
    pTrans.StopMa = t[static_cast<std::size_t>(pTrans.CntFirst)].t2;
    // The phases ran in the order of the smaller time first; StopMa is where td ends.
    if (pTd > pTij) std::swap(pTrans.Stop, pTrans.StopMa);

    pTrans.setMa = pTrans.Start;
    if (pTs < pTd) {
        int r = std::max(pTs, 0);
        for (const TIntervalRec& stretch : t) {
            const int d = stretch.t2 - stretch.t1;
            if (r > d) {
                r -= d;
                continue;
            }
            pTrans.setMa = stretch.t1 + r;
            break;
        }
    }
}

void TF_JobUnit::TimeToMaFromEndMin(int pWp, int /*pMa*/, std::int32_t pEnd, int pTd, int pTij, int pTs,
                                    TTransRec& pTrans) {
    if (pEnd >= kFirstMin2151) ErrorBox(msg("45m"));
    if (pTij <= 0) pTij = pTd;
    clearTrans(pTrans);
    Calendar cal = calendarOf(*this, pWp, false);

    TShiftDayRec s = backwardStretch(*this, cal, pEnd);
    pTrans.Stop = s.realStop;
    std::int32_t cur = s.realStop;
    if (pTd <= 0) {
        pTrans.Start = pTrans.StopMa = pTrans.setMa = pTrans.Stop;
        return;
    }

    // Laid out latest first: first the difference of td and tij back from the
    // end, then the smaller of the two.
    std::vector<TIntervalRec>& t = pTrans.t;
    int rem = pTd == pTij ? pTd : std::abs(pTij - pTd);
    bool second = false;
    while (rem > 0) {
        s = backwardStretch(*this, cal, cur);
        cur = s.realStop;
        const std::int32_t q = s.t1;
        std::int32_t r = s.t2;
        int len = s.Len;
        for (;;) {
            if (rem > len) {
                pTrans.Work += len;
                t.push_back({q, r});
                rem -= len;
                cur -= len;
                break;
            }
            pTrans.Work += rem;
            t.push_back({r - rem, r});
            len -= rem;
            r -= rem;
            rem = 0;
            if (pTd == pTij || second) break;
            second = true;
            rem = std::min(pTij, pTd);
            cur = r;
            pTrans.CntFirst = static_cast<std::int32_t>(t.size() - 1);
        }
    }
    const std::size_t last = t.size() - 1;
    pTrans.StopMa = pTd == pTij ? t[0].t2 : t[static_cast<std::size_t>(pTrans.CntFirst)].t1;
    pTrans.Start = t[last].t1;
    if (pTd > pTij) std::swap(pTrans.Stop, pTrans.StopMa);

    pTrans.setMa = pTrans.Start;
    if (pTs < pTd) {
        int r = std::max(pTs, 0);
        for (auto stretch = t.rbegin(); stretch != t.rend(); ++stretch) {  // forward in time
            const int d = stretch->t2 - stretch->t1;
            if (r > d) {
                r -= d;
                continue;
            }
            pTrans.setMa = stretch->t1 + r;
            break;
        }
    }
}

}  // namespace merota
