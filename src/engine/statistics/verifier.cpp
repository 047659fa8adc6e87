/*
 * Checks a finished plan against its scheduling rules and returns a sorted list of findings, each
 * marked broken or only reported. The Verifier first maps every live task on the schedule rows to
 * the operation it names (placed_, indexed by placedAt_). Its checks then run in a fixed order
 * over that list: task against operation, working calendar, order within an arc, order across
 * arcs, job windows, fixed times and workplace capacity. Calendars are built lazily per workplace
 * and cached for the Verifier's life. CaptureFixedTimes records the times of started operations
 * before a replan, and VerifyPlan can then report any that moved.
 */
#include "engine/statistics/verifier.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace merota {

namespace {

// Minutes per day; every time in the plan counts minutes from 1970-01-01 00:00.
constexpr std::int32_t kDay = 1440;
// Load may exceed a workplace's capacity by this much before it counts as overloaded.
constexpr double kCapacityTolerance = 0.001;
// Past the plan's last minute the calendar is read this much further, so a
// finding can say where an operation cut short should have ended.
constexpr std::int64_t kDaysBeyondPlan = 14;
// Capacities and demands are summed in millionths: whole numbers add up
// exactly, so a long sweep cannot drift over the tolerance.
constexpr double kCapacityUnits = 1e6;

std::int64_t DayOf(std::int64_t minute) {
    // Floor division, so negative minutes fall on the day before: -1 gives day -1 and 1439 gives
    // day 0, while plain division would put -1 on day 0.
    return minute >= 0 ? minute / kDay : -((-minute + kDay - 1) / kDay);
}

// Monday 0 … Sunday 6; day 0 (1970-01-01) was a Thursday.
int WeekdayIndex(std::int64_t day) {
    // The second modulo keeps negative days in 0..6: day -4 gives (-1 % 7) = -1, then 6, a Sunday.
    return static_cast<int>(((day + 3) % 7 + 7) % 7);
}

// Formats a plan minute as "yyyy-MM-dd HH:mm"; minute 1500 is day 1 with 60 minutes left, so
// "1970-01-02 01:00", and minute -1 is "1969-12-31 23:59".
QString TimeText(std::int64_t minute) {
    const std::int64_t day = DayOf(minute);
    const std::int64_t inDay = minute - day * kDay;
    return QDate(1970, 1, 1).addDays(day).toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(" %1:%2").arg(inDay / 60, 2, 10, QLatin1Char('0')).arg(inDay % 60, 2, 10, QLatin1Char('0'));
}

// ASCII-only uppercasing, so day type letters match regardless of case.
char16_t UpperLetter(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

std::int64_t CapacityUnits(double value) {
    // Rounds to the nearest millionth: 0.5 becomes 500000.
    return std::llround(value * kCapacityUnits);
}

// ---- the calendar, read from the records ----

// The working minutes of one workplace over a stretch of days: disjoint
// intervals in time order, with the minutes worked before each, so counting
// working minutes between two times is two binary searches.
class WorkingTime {
public:
    // Builds the interval list for days firstDay..lastDay from each day's type. Intervals may
    // overlap or touch, so they are sorted and merged before the running totals are taken.
    WorkingTime(const TWPRec& wp, const std::vector<TDaysRec>& dayTypes, const std::vector<std::int32_t>& holidays,
                std::int64_t firstDay, std::int64_t lastDay) {
        std::vector<std::pair<std::int64_t, std::int64_t>> raw;
        // The day before the first one can reach into it with a night interval.
        for (std::int64_t day = firstDay - 1; day <= lastDay; ++day) {
            const TDaysRec* type = DayType(wp, dayTypes, holidays, day);
            if (!type) continue;
            // Reads interval entries 1 through intcnt, capped at kMaxIntervals so a bad count
            // cannot read past the array.
            for (int k = 1; k <= type->intcnt && k <= TDaysRec::kMaxIntervals; ++k) {
                const TDayInterval& in = type->interval[static_cast<std::size_t>(k)];
                // Empty or reversed intervals add nothing; a stop beyond 1440 carries the interval
                // into the next day.
                if (in.stop > in.start) raw.emplace_back(day * kDay + in.start, day * kDay + in.stop);
            }
        }
        std::sort(raw.begin(), raw.end());
        for (const auto& [b, e] : raw) {
            // Merges overlapping and touching intervals: [480,720) and [720,1020) become one
            // [480,1020), which keeps Working and the binary searches working on disjoint ranges.
            if (!begin_.empty() && b <= end_.back()) {
                end_.back() = std::max(end_.back(), e);
                continue;
            }
            begin_.push_back(b);
            end_.push_back(e);
        }
        // before_[k] is the working minutes in all intervals before k. With [480,720) and
        // [780,1020), before_ is {0, 240} and total_ is 480.
        before_.resize(begin_.size());
        std::int64_t worked = 0;
        for (std::size_t k = 0; k < begin_.size(); ++k) {
            before_[k] = worked;
            worked += end_[k] - begin_[k];
        }
        total_ = worked;
    }

    // True when t falls inside the last interval beginning at or before t; false before the first
    // interval and in gaps.
    bool Working(std::int64_t t) const {
        const std::ptrdiff_t k = IntervalAtOrBefore(t);
        return k >= 0 && t < end_[static_cast<std::size_t>(k)];
    }

    // Working minutes in [a, b); negative when b is before a.
    std::int64_t WorkedIn(std::int64_t a, std::int64_t b) const { return WorkedBefore(b) - WorkedBefore(a); }

    // The minute right after the n-th working minute counted from `from`;
    // nothing when the known range ends first.
    std::optional<std::int64_t> EndAfter(std::int64_t from, std::int64_t n) const {
        // Turns the start into a running count; with the intervals above, from 480 and n 300 give
        // target 300.
        const std::int64_t target = WorkedBefore(from) + n;
        // Nothing is returned for a nonpositive count or when the calendar read holds too few
        // minutes.
        if (n <= 0 || target > total_) return std::nullopt;
        // The first interval whose end reaches the target count.
        std::size_t lo = 0, hi = begin_.size();
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (before_[mid] + (end_[mid] - begin_[mid]) >= target)
                hi = mid;
            else
                lo = mid + 1;
        }
        // Target 300 lands in interval 1 (cumulative 480), giving 780 + 60 = 840. Target 240
        // returns 720, the end of interval 0, not the start of the next.
        return begin_[lo] + (target - before_[lo]);
    }

    // The day type letter of `day` for workplace `wp`: its exception wins,
    // then the holiday letter on a holiday, then the weekday letter; '0' when
    // there is no work (also past the end of a short weekday string).
    static char16_t DayLetter(const TWPRec& wp, const std::vector<std::int32_t>& holidays, std::int64_t day) {
        const std::int64_t dayMinute = day * kDay;
        // An exception applies when its day field equals the day's first minute; an empty daytype
        // means no work.
        for (const TExtraDayRec& ex : wp.ma.extra)
            if (ex.day == dayMinute) return ex.daytype.empty() ? u'0' : UpperLetter(static_cast<unsigned char>(ex.daytype[0]));
        // Holidays are compared as day-start minutes and must be sorted for binary_search; the
        // Verifier sorts its copy.
        const bool holiday = std::binary_search(holidays.begin(), holidays.end(), dayMinute);
        // Position 7 of the days string holds the holiday letter; positions 0..6 are Monday to
        // Sunday.
        const std::size_t pos = holiday ? 7 : static_cast<std::size_t>(WeekdayIndex(day));
        const std::string_view days = wp.ma.days.view();
        return pos < days.size() ? UpperLetter(static_cast<unsigned char>(days[pos])) : u'0';
    }

private:
    static const TDaysRec* DayType(const TWPRec& wp, const std::vector<TDaysRec>& dayTypes,
                                   const std::vector<std::int32_t>& holidays, std::int64_t day) {
        const char16_t letter = DayLetter(wp, holidays, day);
        if (letter == u'0') return nullptr;
        // The first day type whose letter matches case-insensitively is used.
        for (const TDaysRec& d : dayTypes)
            if (UpperLetter(d.typ) == letter) return &d;
        return nullptr;  // an unknown letter gives no working minute
    }

    std::ptrdiff_t IntervalAtOrBefore(std::int64_t t) const {
        // Index of the last interval beginning at or before t, or -1 when t is before every
        // interval.
        return std::upper_bound(begin_.begin(), begin_.end(), t) - begin_.begin() - 1;
    }

    std::int64_t WorkedBefore(std::int64_t t) const {
        const std::ptrdiff_t k = IntervalAtOrBefore(t);
        if (k < 0) return 0;
        const auto i = static_cast<std::size_t>(k);
        // Minutes worked before t, with t clipped to the interval's end: with the intervals above,
        // t 900 gives 240 + 120 = 360 and t 750 gives 240.
        return before_[i] + std::min(t, end_[i]) - begin_[i];
    }

    std::vector<std::int64_t> begin_, end_, before_;
    std::int64_t total_ = 0;
};

// ---- the plan as the verifier sees it ----

// One operation with a live task.
struct PlacedOp {
    const TJobRec* job = nullptr;
    const TNtRec* arc = nullptr;
    const TOPRec* op = nullptr;
    const TTaskRec* task = nullptr;
    std::int32_t rowWp = 0;  // the workplace of the schedule row holding the task
};

class Verifier {
public:
    // Workplace id 0 is left out of the lookup. Holidays are sorted here because DayLetter binary
    // searches them. CollectPlacedOps must fill placed_ before any check runs.
    Verifier(const TF_JobUnit& e, const PlanFixedTimes* fixed) : plan_(e.plan()), fixed_(fixed) {
        for (const TWPRec& wp : plan_.fWpList)
            if (wp.id != 0) workplaces_.emplace(wp.id, &wp);
        holidays_ = plan_.fHoliList;
        std::sort(holidays_.begin(), holidays_.end());
        CollectPlacedOps();
    }

    // Each check appends to findings_; the order of calls only affects insertion order, which the
    // stable sort keeps for fully equal keys.
    std::vector<PlanFinding> Run() {
        CheckTasks();
        CheckWorkingTime();
        CheckSequences();
        CheckArcs();
        CheckJobWindows();
        CheckFixed();
        CheckCapacity();
        // Findings are grouped by rule, then ordered by time span and ids, so output is the same
        // across runs.
        std::stable_sort(findings_.begin(), findings_.end(), [](const PlanFinding& a, const PlanFinding& b) {
            return std::tie(a.rule, a.start, a.stop, a.job, a.op, a.otherOp) <
                   std::tie(b.rule, b.start, b.stop, b.job, b.op, b.otherOp);
        });
        // findings_ is moved out; VerifyPlan builds a fresh Verifier for each call.
        return std::move(findings_);
    }

private:
    // Live tasks name their operation by position; a task whose position
    // leads nowhere, or a second live task of one operation, is a finding.
    void CollectPlacedOps() {
        // placedAt_ mirrors the job, arc and operation vectors exactly, so Placed can index it
        // with the plan's own positions.
        placedAt_.resize(plan_.fJobList.size());
        for (std::size_t j = 0; j < plan_.fJobList.size(); ++j) {
            const TJobRec& job = plan_.fJobList[j];
            placedAt_[j].resize(job.nt.size());
            for (std::size_t n = 0; n < job.nt.size(); ++n) placedAt_[j][n].assign(job.nt[n].op.size(), -1);
        }
        for (std::size_t wpi = 0; wpi < plan_.fSchedule.wpp.size(); ++wpi) {
            const TWppRec& row = plan_.fSchedule.wpp[wpi];
            for (const TTaskRec& t : row.task) {
                // Only tasks with active == 1 are live; every other task is ignored by every
                // check.
                if (t.active != 1) continue;
                const TOPRec* op = OpAt(t.jobi, t.nti, t.opi);
                // A task counts as pointing to its operation only when its position is in range
                // and the operation there carries the task's op id.
                if (!op || op->id != t.op) {
                    Add(PlanRule::TaskMismatch, true, t.job, t.op, row.wp, 0, t.start, t.stopMa, 0,
                        QStringLiteral("live task of operation %1 on workplace %2 names position %3/%4/%5, "
                                       "which holds %6")
                            .arg(t.op)
                            .arg(row.wp)
                            .arg(t.jobi)
                            .arg(t.nti)
                            .arg(t.opi)
                            .arg(op ? QStringLiteral("operation %1").arg(op->id) : QStringLiteral("no operation")));
                    continue;
                }
                const auto j = static_cast<std::size_t>(t.jobi), n = static_cast<std::size_t>(t.nti),
                           o = static_cast<std::size_t>(t.opi);
                // A negative started marks an operation excluded from scheduling; its task is
                // reported and left out of placed_.
                if (op->started < 0) {
                    Add(PlanRule::TaskMismatch, true, op->job, op->id, row.wp, 0, t.start, t.stopMa, 0,
                        QStringLiteral("operation %1 is excluded from scheduling but has a live task at %2")
                            .arg(op->id)
                            .arg(TimeText(t.start)));
                    continue;
                }
                std::int32_t& slot = placedAt_[j][n][o];
                // When one operation has two live tasks, the first met, by row order then task
                // order, is kept; each later one is reported.
                if (slot >= 0) {
                    Add(PlanRule::TaskMismatch, true, op->job, op->id, row.wp, 0, t.start, t.stopMa, 0,
                        QStringLiteral("operation %1 has a second live task, on workplace %2 at %3")
                            .arg(op->id)
                            .arg(row.wp)
                            .arg(TimeText(t.start)));
                    continue;
                }
                // The stored task and row are pointers into plan_, which must outlive the
                // Verifier.
                slot = static_cast<std::int32_t>(placed_.size());
                placed_.push_back({&plan_.fJobList[j], &plan_.fJobList[j].nt[n], op, &t, row.wp});
            }
        }
    }

    const TOPRec* OpAt(std::int32_t jobi, std::int32_t nti, std::int32_t opi) const {
        // Bounds-checks every index, so a stale or negative position yields nullptr instead of
        // reading out of range.
        if (jobi < 0 || nti < 0 || opi < 0 || static_cast<std::size_t>(jobi) >= plan_.fJobList.size()) return nullptr;
        const TJobRec& job = plan_.fJobList[static_cast<std::size_t>(jobi)];
        if (static_cast<std::size_t>(nti) >= job.nt.size()) return nullptr;
        const TNtRec& arc = job.nt[static_cast<std::size_t>(nti)];
        if (static_cast<std::size_t>(opi) >= arc.op.size()) return nullptr;
        return &arc.op[static_cast<std::size_t>(opi)];
    }

    // The placed operation at a position, or nullptr.
    const PlacedOp* Placed(std::size_t j, std::size_t n, std::size_t o) const {
        // Does no bounds check; callers pass indices taken from the plan's own vectors.
        const std::int32_t slot = placedAt_[j][n][o];
        return slot < 0 ? nullptr : &placed_[static_cast<std::size_t>(slot)];
    }

    void Add(PlanRule rule, bool broken, std::int32_t job, std::int32_t op, std::int32_t wp, std::int32_t otherOp,
             std::int32_t start, std::int32_t stop, std::int64_t minutes, const QString& text) {
        // broken is false only for before-plan-start and deadline-overrun findings, which
        // BrokenCount therefore skips.
        findings_.push_back({rule, broken, job, op, wp, otherOp, start, stop, minutes, text});
    }

    // ---- the task mirrors its operation ----

    void CheckTasks() {
        // Compares the task's times and row workplace with its operation; minutes is the start
        // difference, so task 600 against operation 540 gives 60, and it is 0 when only stops
        // differ.
        for (const PlacedOp& p : placed_) {
            const TOPRec& op = *p.op;
            const TTaskRec& t = *p.task;
            QStringList differ;
            if (t.start != op.start) differ << QStringLiteral("start %1 / %2").arg(TimeText(t.start), TimeText(op.start));
            if (t.stopMa != op.stopMa)
                differ << QStringLiteral("machine stop %1 / %2").arg(TimeText(t.stopMa), TimeText(op.stopMa));
            if (t.stop != op.stop) differ << QStringLiteral("stop %1 / %2").arg(TimeText(t.stop), TimeText(op.stop));
            if (p.rowWp != op.wp) differ << QStringLiteral("workplace %1 / %2").arg(p.rowWp).arg(op.wp);
            if (differ.isEmpty()) continue;
            Add(PlanRule::TaskMismatch, true, op.job, op.id, op.wp, 0, t.start, t.stopMa,
                static_cast<std::int64_t>(t.start) - op.start,
                QStringLiteral("the task of operation %1 differs from it (task / operation): %2")
                    .arg(op.id)
                    .arg(differ.join(QStringLiteral(", "))));
        }
    }

    // ---- working time ----

    const WorkingTime* CalendarOf(std::int32_t wp) {
        // unordered_map keeps references to its elements valid when it grows, so pointers returned
        // earlier stay usable.
        const auto known = calendars_.find(wp);
        if (known != calendars_.end()) return &known->second;
        const auto w = workplaces_.find(wp);
        if (w == workplaces_.end()) return nullptr;
        const auto [firstDay, lastDay] = PlanDays();
        // A workplace missing from the list gets no calendar; the caller reports it.
        return &calendars_.emplace(wp, WorkingTime(*w->second, plan_.fDays, holidays_, firstDay, lastDay))
                    .first->second;
    }

    // The days the placed operations touch, and a margin after them.
    std::pair<std::int64_t, std::int64_t> PlanDays() {
        // Computed once, on the first calendar request; by then CollectPlacedOps has filled
        // placed_.
        if (!planDays_) {
            std::int64_t lo = 0, hi = 0;
            bool any = false;
            for (const PlacedOp& p : placed_) {
                const auto [mn, mx] = std::minmax({p.op->start, p.op->stopMa, p.op->stop});
                lo = any ? std::min<std::int64_t>(lo, mn) : mn;
                hi = any ? std::max<std::int64_t>(hi, mx) : mx;
                any = true;
            }
            // Operations spanning minutes 2000 to 5000 read days 1 through 3 + 14 = 17.
            planDays_ = std::make_pair(DayOf(lo), DayOf(hi) + kDaysBeyondPlan);
        }
        return *planDays_;
    }

    void CheckWorkingTime() {
        for (const PlacedOp& p : placed_) {
            const TOPRec& op = *p.op;
            // Operations on workplace 0 and operations with no machine time are not checked
            // against a calendar.
            if (op.wp == 0 || op.td <= 0) continue;  // the cooperation has no calendar
            const WorkingTime* cal = CalendarOf(op.wp);
            if (!cal) {
                Add(PlanRule::WorkingTime, true, op.job, op.id, op.wp, 0, op.start, op.stopMa, 0,
                    QStringLiteral("operation %1 runs on workplace %2, which is not in the workplace list")
                        .arg(op.id)
                        .arg(op.wp));
                continue;
            }
            // The stop is checked against tij working minutes, or against td when tij is not
            // positive.
            const std::int64_t tij = op.tij > 0 ? op.tij : op.td;
            QStringList faults;
            std::int64_t off = 0;
            if (!cal->Working(op.start)) faults << QStringLiteral("starts at %1, not a working minute").arg(TimeText(op.start));
            const auto endCheck = [&](const char* what, std::int32_t end, std::int64_t minutes) {
                // An end passes when exactly `minutes` working minutes lie before it and the
                // minute before it is worked. With intervals [480,720) and [780,1020), start 600
                // and 120 minutes, 720 passes while 750 fails: it has the same count but ends in a
                // gap.
                if (cal->WorkedIn(op.start, end) == minutes && end > op.start && cal->Working(end - 1)) return;
                const std::optional<std::int64_t> expected = cal->EndAfter(op.start, minutes);
                // off keeps the first nonzero offset found, machine stop before stop: a machine
                // stop of 780 where 840 was expected gives -60.
                if (expected && off == 0) off = end - *expected;
                faults << QStringLiteral("%1 %2 is not right after %3 working minutes (%4)")
                              .arg(QString::fromLatin1(what), TimeText(end))
                              .arg(minutes)
                              .arg(expected ? QStringLiteral("expected %1").arg(TimeText(*expected))
                                            : QStringLiteral("past the calendar read"));
            };
            // The machine stop is checked against td and the stop against tij, both counted from
            // the start.
            endCheck("machine stop", op.stopMa, op.td);
            endCheck("stop", op.stop, tij);
            if (faults.isEmpty()) continue;
            Add(PlanRule::WorkingTime, true, op.job, op.id, op.wp, 0, op.start, op.stopMa, off,
                QStringLiteral("operation %1 on workplace %2 from %3: %4")
                    .arg(op.id)
                    .arg(op.wp)
                    .arg(TimeText(op.start), faults.join(QStringLiteral("; "))));
        }
    }

    // ---- precedence ----

    // Within an arc the operations run in ix order; the vector keeps them
    // descending, so its back is the first.
    void CheckSequences() {
        // Placed operations are compared with the previous placed one in ix order, so unplaced
        // operations in between are skipped over.
        for (std::size_t j = 0; j < plan_.fJobList.size(); ++j)
            for (std::size_t n = 0; n < plan_.fJobList[j].nt.size(); ++n) {
                const PlacedOp* before = nullptr;
                for (std::size_t o = plan_.fJobList[j].nt[n].op.size(); o-- > 0;) {
                    const PlacedOp* p = Placed(j, n, o);
                    if (!p) continue;
                    if (before) CheckAfter(PlanRule::Sequence, *before, *p);
                    before = p;
                }
            }
    }

    void CheckAfter(PlanRule rule, const PlacedOp& pred, const PlacedOp& succ) {
        const TOPRec& a = *pred.op;
        const TOPRec& b = *succ.op;
        // A successor may start exactly at its predecessor's stop; the comparison uses stop, not
        // the machine stop.
        if (b.start >= a.stop) return;
        // minutes is the overlap: a predecessor stopping at 1000 and a successor starting at 940
        // give 60.
        Add(rule, true, b.job, b.id, b.wp, a.id, b.start, a.stop, static_cast<std::int64_t>(a.stop) - b.start,
            QStringLiteral("operation %1 (arc %2) starts at %3, before its predecessor %4 (arc %5) lets it, at %6")
                .arg(b.id)
                .arg(b.nt)
                .arg(TimeText(b.start))
                .arg(a.id)
                .arg(a.nt)
                .arg(TimeText(a.stop)));
    }

    const PlacedOp* FirstPlaced(std::size_t j, std::size_t n) const {
        // Searches from the back, where the earliest operation in ix order sits.
        for (std::size_t o = plan_.fJobList[j].nt[n].op.size(); o-- > 0;)
            if (const PlacedOp* p = Placed(j, n, o)) return p;
        return nullptr;
    }
    const PlacedOp* LastPlaced(std::size_t j, std::size_t n) const {
        // Searches from index 0, where the latest operation in ix order sits.
        for (std::size_t o = 0; o < plan_.fJobList[j].nt[n].op.size(); ++o)
            if (const PlacedOp* p = Placed(j, n, o)) return p;
        return nullptr;
    }

    // An arc starts after every arc ending at its start node; an arc with
    // nothing in the plan hands its own predecessors on.
    void CheckArcs() {
        for (std::size_t j = 0; j < plan_.fJobList.size(); ++j) {
            const TJobRec& job = plan_.fJobList[j];
            std::unordered_multimap<std::int32_t, std::size_t> endingAt;
            // Maps each end node b to the arcs ending there; one node may close several arcs.
            for (std::size_t n = 0; n < job.nt.size(); ++n) endingAt.emplace(job.nt[n].b, n);
            for (std::size_t n = 0; n < job.nt.size(); ++n) {
                const PlacedOp* first = FirstPlaced(j, n);
                if (!first) continue;
                // Marks n itself as seen, so a cycle leading back to it stops instead of checking
                // the arc against itself.
                std::unordered_set<std::size_t> seen{n};
                std::vector<std::int32_t> nodes{job.nt[n].a};
                while (!nodes.empty()) {
                    const std::int32_t node = nodes.back();
                    nodes.pop_back();
                    const auto [from, to] = endingAt.equal_range(node);
                    std::vector<std::size_t> preds;
                    for (auto it = from; it != to; ++it) preds.push_back(it->second);
                    // equal_range on an unordered container has no fixed order; sorting makes
                    // findings come out in a repeatable order.
                    std::sort(preds.begin(), preds.end());  // the same order on every run
                    for (std::size_t pn : preds) {
                        // Each predecessor arc is visited at most once per arc n, even when
                        // several paths reach it.
                        if (!seen.insert(pn).second) continue;
                        // A placed predecessor is checked and ends that path. An empty one pushes
                        // its own start node, so the search walks on through it.
                        if (const PlacedOp* last = LastPlaced(j, pn))
                            CheckAfter(PlanRule::Arc, *last, *first);
                        else
                            nodes.push_back(job.nt[pn].a);
                    }
                }
            }
        }
    }

    // ---- the job's window ----

    void CheckJobWindows() {
        for (std::size_t j = 0; j < plan_.fJobList.size(); ++j) {
            const TJobRec& job = plan_.fJobList[j];
            const PlacedOp* earliest = nullptr;
            const PlacedOp* latest = nullptr;
            // No job may start before its own release or before the plan start, whichever is
            // later.
            const std::int32_t release = std::max(job.db_start, plan_.fStartAt);
            for (std::size_t n = 0; n < job.nt.size(); ++n)
                for (std::size_t o = 0; o < job.nt[n].op.size(); ++o) {
                    const PlacedOp* p = Placed(j, n, o);
                    if (!p) continue;
                    if (!earliest || p->op->start < earliest->op->start) earliest = p;
                    if (!latest || p->op->stop > latest->op->stop) latest = p;
                    // Jobs with shtyp != 1 have each placed operation checked against the release,
                    // and each early operation is a broken finding.
                    if (job.shtyp != 1 && p->op->start < release)
                        Add(PlanRule::Release, true, job.id, p->op->id, p->op->wp, 0, p->op->start, release,
                            static_cast<std::int64_t>(release) - p->op->start,
                            QStringLiteral("operation %1 of job %2 starts at %3, before %4 (%5)")
                                .arg(p->op->id)
                                .arg(job.id)
                                .arg(TimeText(p->op->start), TimeText(release),
                                     release == job.db_start ? QStringLiteral("its release")
                                                             : QStringLiteral("the plan start")));
                }
            // A job with shtyp 1 is checked only through its earliest operation against the plan
            // start, and the finding is not broken.
            if (job.shtyp == 1 && earliest && earliest->op->start < plan_.fStartAt)
                Add(PlanRule::BeforePlanStart, false, job.id, earliest->op->id, earliest->op->wp, 0,
                    earliest->op->start, plan_.fStartAt,
                    static_cast<std::int64_t>(plan_.fStartAt) - earliest->op->start,
                    QStringLiteral("job %1, placed back from its due date, starts at %2 (operation %3), before the "
                                   "plan start %4")
                        .arg(job.id)
                        .arg(TimeText(earliest->op->start))
                        .arg(earliest->op->id)
                        .arg(TimeText(plan_.fStartAt)));
            // Only jobs with deadline == 1 are checked; overrunning db_stop is reported but not
            // broken. Ties keep the first operation found.
            if (job.deadline == 1 && latest && latest->op->stop > job.db_stop)
                Add(PlanRule::DeadlineOverrun, false, job.id, latest->op->id, latest->op->wp, 0, job.db_stop,
                    latest->op->stop, static_cast<std::int64_t>(latest->op->stop) - job.db_stop,
                    QStringLiteral("job %1 ends at %2 (operation %3), %4 minutes after its binding due date %5")
                        .arg(job.id)
                        .arg(TimeText(latest->op->stop))
                        .arg(latest->op->id)
                        .arg(static_cast<std::int64_t>(latest->op->stop) - job.db_stop)
                        .arg(TimeText(job.db_stop)));
        }
    }

    // ---- fixed operations ----

    void CheckFixed() {
        // Without captured fixed times there is nothing to compare.
        if (!fixed_) return;
        std::unordered_map<std::int32_t, const PlacedOp*> byId;
        // emplace keeps the first placed operation when two share an id.
        for (const PlacedOp& p : placed_) byId.emplace(p.op->id, &p);
        for (const auto& [id, times] : fixed_->times) {
            const auto [start, stop] = times;
            const auto it = byId.find(id);
            if (it == byId.end()) {
                Add(PlanRule::Fixed, true, 0, id, 0, 0, start, stop, 0,
                    QStringLiteral("fixed operation %1 (%2 to %3) is no longer in the plan")
                        .arg(id)
                        .arg(TimeText(start), TimeText(stop)));
                continue;
            }
            const TOPRec& op = *it->second->op;
            // Only start and stop must match; the machine stop may differ.
            if (op.start == start && op.stop == stop) continue;
            // minutes is the start shift: fixed at 600 and now at 660 gives 60.
            Add(PlanRule::Fixed, true, op.job, op.id, op.wp, 0, op.start, op.stop,
                static_cast<std::int64_t>(op.start) - start,
                QStringLiteral("fixed operation %1 moved from %2 - %3 to %4 - %5")
                    .arg(op.id)
                    .arg(TimeText(start), TimeText(stop), TimeText(op.start), TimeText(op.stop)));
        }
    }

    // ---- capacity ----

    struct Load {
        std::int32_t time = 0;
        std::int64_t units = 0;  // + at the start, - at the machine stop
        std::size_t task = 0;    // index into the row's live tasks
    };

    void CheckCapacity() {
        for (const TWppRec& row : plan_.fSchedule.wpp) {
            // Rows of workplace 0 and rows whose workplace is not in the list are skipped without
            // a finding.
            if (row.wp == 0) continue;  // the cooperation has no capacity
            const auto w = workplaces_.find(row.wp);
            if (w == workplaces_.end()) continue;
            CheckRowCapacity(row, w->second->capacity);
        }
    }

    // Sweeps the row's demands in time order; a stretch over the capacity
    // lasts from the moment the load first exceeds it until it falls back.
    void CheckRowCapacity(const TWppRec& row, double capacity) {
        std::vector<const TTaskRec*> tasks;
        std::vector<std::int64_t> demand;
        std::vector<Load> loads;
        for (const TTaskRec& t : row.task) {
            // Only live tasks with a positive machine span add load. A task is kept only when
            // stopMa > start, so its start event always sorts before its end.
            if (t.active != 1 || t.stopMa <= t.start) continue;
            const TOPRec* op = OpAt(t.jobi, t.nti, t.opi);
            // Demands at or below the tolerance are ignored, as are tasks without an operation and
            // excluded operations.
            if (!op || op->started < 0 || op->cap <= kCapacityTolerance) continue;
            const std::int64_t units = CapacityUnits(op->cap);
            loads.push_back({t.start, units, tasks.size()});
            loads.push_back({t.stopMa, -units, tasks.size()});
            tasks.push_back(&t);
            demand.push_back(units);
        }
        // At one minute the ends come first: [10, 20) and [20, 30) do not meet.
        std::sort(loads.begin(), loads.end(), [](const Load& a, const Load& b) {
            return std::tie(a.time, a.units, a.task) < std::tie(b.time, b.units, b.task);
        });
        // The tolerance is added before converting, so capacity 1 gives a limit of 1001000 units.
        const std::int64_t limit = CapacityUnits(capacity + kCapacityTolerance);
        std::int64_t load = 0, peak = 0;
        std::vector<std::size_t> active, involved;
        std::int32_t stretchStart = 0;
        bool over = false;
        // Every event at one minute is applied before the load is compared, so a stretch starts
        // and ends only on whole minutes.
        for (std::size_t i = 0; i < loads.size();) {
            const std::int32_t now = loads[i].time;
            for (; i < loads.size() && loads[i].time == now; ++i) {
                load += loads[i].units;
                if (loads[i].units > 0) {
                    active.push_back(loads[i].task);
                    if (over) involved.push_back(loads[i].task);
                } else {
                    // The task's start was applied earlier, so find always locates it in active.
                    active.erase(std::find(active.begin(), active.end(), loads[i].task));
                }
            }
            // Example: capacity 1 and two 0.6 demands on [10,30) and [20,40). At 20 the load is
            // 1200000 over 1001000, so a stretch opens with both tasks; at 30 it drops to 600000
            // and closes, reporting 20 to 30 with peak 1.2.
            if (load > limit && !over) {
                over = true;
                stretchStart = now;
                peak = load;
                involved = active;
            } else if (load > limit) {
                peak = std::max(peak, load);
            } else if (over) {
                over = false;
                AddOverload(row, capacity, tasks, involved, stretchStart, now, peak);
            }
        }
    }

    void AddOverload(const TWppRec& row, double capacity, const std::vector<const TTaskRec*>& tasks,
                     std::vector<std::size_t> involved, std::int32_t from, std::int32_t to, std::int64_t peak) {
        // Orders the tasks by start, then op id, which decides which operation the finding is
        // filed under.
        std::sort(involved.begin(), involved.end(), [&](std::size_t a, std::size_t b) {
            return std::tie(tasks[a]->start, tasks[a]->op) < std::tie(tasks[b]->start, tasks[b]->op);
        });
        QStringList ops;
        for (std::size_t k : involved) ops << QString::number(tasks[k]->op);
        const TTaskRec& first = *tasks[involved.front()];
        // The second task in that order becomes otherOp, or 0 when only one task was involved;
        // minutes is the stretch length.
        const std::int32_t other = involved.size() > 1 ? tasks[involved[1]]->op : 0;
        Add(PlanRule::Capacity, true, first.job, first.op, row.wp, other, from, to, static_cast<std::int64_t>(to) - from,
            QStringLiteral("workplace %1 (capacity %2) carries up to %3 from %4 to %5: operations %6")
                .arg(row.wp)
                .arg(capacity)
                .arg(static_cast<double>(peak) / kCapacityUnits)
                .arg(TimeText(from), TimeText(to), ops.join(QStringLiteral(", "))));
    }

    const TPlanState& plan_;
    const PlanFixedTimes* fixed_;
    std::unordered_map<std::int32_t, const TWPRec*> workplaces_;
    std::vector<std::int32_t> holidays_;
    std::vector<PlacedOp> placed_;
    // For each job, arc and operation position: its index in placed_, -1 when not in the plan.
    std::vector<std::vector<std::vector<std::int32_t>>> placedAt_;
    std::unordered_map<std::int32_t, WorkingTime> calendars_;
    std::optional<std::pair<std::int64_t, std::int64_t>> planDays_;
    std::vector<PlanFinding> findings_;
};

}  // namespace

// Gives the short name of each rule; a value outside the listed cases yields an empty string.
QString PlanRuleName(PlanRule rule) {
    switch (rule) {
        case PlanRule::WorkingTime: return QStringLiteral("working-time");
        case PlanRule::TaskMismatch: return QStringLiteral("task");
        case PlanRule::Sequence: return QStringLiteral("sequence");
        case PlanRule::Arc: return QStringLiteral("arc");
        case PlanRule::Release: return QStringLiteral("release");
        case PlanRule::BeforePlanStart: return QStringLiteral("before-plan-start");
        case PlanRule::DeadlineOverrun: return QStringLiteral("deadline-overrun");
        case PlanRule::Fixed: return QStringLiteral("fixed");
        case PlanRule::Capacity: return QStringLiteral("capacity");
    }
    return QString();
}

// Records start and stop of each live task's operation when its position is in range and its id
// matches. Only operations already started (started > 0) or belonging to jobs with shtyp 2 are
// recorded. A later task of the same id overwrites an earlier entry.
PlanFixedTimes CaptureFixedTimes(const TF_JobUnit& e) {
    PlanFixedTimes fixed;
    const TPlanState& plan = e.plan();
    for (const TWppRec& row : plan.fSchedule.wpp)
        for (const TTaskRec& t : row.task) {
            if (t.active != 1 || t.jobi < 0 || static_cast<std::size_t>(t.jobi) >= plan.fJobList.size()) continue;
            const TJobRec& job = plan.fJobList[static_cast<std::size_t>(t.jobi)];
            if (t.nti < 0 || static_cast<std::size_t>(t.nti) >= job.nt.size()) continue;
            const TNtRec& arc = job.nt[static_cast<std::size_t>(t.nti)];
            if (t.opi < 0 || static_cast<std::size_t>(t.opi) >= arc.op.size()) continue;
            const TOPRec& op = arc.op[static_cast<std::size_t>(t.opi)];
            if (op.id == t.op && (op.started > 0 || job.shtyp == 2)) fixed.times[op.id] = {op.start, op.stop};
        }
    return fixed;
}

// fixed may be null, in which case the fixed-time check is skipped.
std::vector<PlanFinding> VerifyPlan(const TF_JobUnit& e, const PlanFixedTimes* fixed) {
    return Verifier(e, fixed).Run();
}

// Counts only broken findings, so before-plan-start and deadline-overrun findings never add to it.
int BrokenCount(const std::vector<PlanFinding>& findings) {
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const PlanFinding& f) { return f.broken; }));
}

}  // namespace merota
