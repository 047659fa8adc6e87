// Workplace usage, the job reserve, the workplace operation plan and the
// capacity profile of the chart under the Gantt chart.
#include "engine/core/jobunit.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "common/errorlog.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "db/batchinsert.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace merota {

namespace {

// Day 0 of a profile: the day of the instant 12 hours before the plan start.
std::int32_t ProfileDay0(std::int32_t startAt) {
    // Worked: a plan starting at 06:00 gives 18:00 of the day before, so day 0 is the previous
    // day; a start at 14:00 gives 02:00, so day 0 is the start's own day.
    return FloorDayMin(startAt - kMinutesPerDay / 2);
}

double Round2(double v) {
    // Keeps sums at two decimals so that changes which cancel come back to exactly zero, e.g. 0.1
    // + 0.2 becomes 0.3.
    return std::round(v * 100.0) / 100.0;
}

// Runs a statement list in one transaction; the first failure rolls back and
// shows "caption: server text".
class Transaction {
public:
    // open_ records whether the driver actually began a transaction.
    explicit Transaction(QSqlDatabase db) : db_(db), open_(db_.transaction()) {}
    ~Transaction() {
        // Leaving scope without commit() undoes every statement, so an error that breaks out early
        // restores the old rows.
        if (open_) db_.rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    bool commit() {
        if (!open_) return true;  // the driver has no transactions: every statement stood alone
        // Cleared before committing so the destructor never rolls back after a commit attempt,
        // even a failed one.
        open_ = false;
        return db_.commit();
    }

private:
    QSqlDatabase db_;
    bool open_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Working-time profile.

void TF_JobUnit::CreateWpTempo() {
    // Rebuilt from scratch with one record per workplace list entry; entry 0 stays empty because
    // every loop here starts at 1.
    fWpTempo.clear();
    fWpTempo.resize(fWpList.size());
    for (std::size_t wpi = 1; wpi < fWpList.size(); ++wpi) WPTempo(static_cast<int>(wpi));
}

void TF_JobUnit::WPTempo(int wpi) {
    if (wpi < 0 || static_cast<std::size_t>(wpi) >= fWpList.size()) return;
    // Lets WPTempo be called alone for one workplace after the list has grown.
    if (fWpTempo.size() != fWpList.size()) fWpTempo.resize(fWpList.size());
    TWPTempoRec& rec = fWpTempo[static_cast<std::size_t>(wpi)];
    const TWPRec& wp = fWpList[static_cast<std::size_t>(wpi)];
    // Reset first, so a workplace with id 0 or with a failing calendar ends with an empty profile.
    rec = TWPTempoRec{};
    if (wp.id == 0) return;
    rec.id = wp.id;

    const std::int32_t d0 = ProfileDay0(fStartAt);
    // Every day starts where it falls, also those after the workplace's last
    // working day, which would otherwise go out as 1970-01-01.
    for (int j = 0; j < TWPTempoRec::kMaxDays; ++j) rec.days[static_cast<std::size_t>(j)].daystart = d0 + j * kMinutesPerDay;

    const std::int32_t windowEnd = fStartAt + TWPTempoRec::kWindowMinutes;
    // e walks forward: each pass asks the calendar for the next working interval from e, then
    // moves e to that interval's end.
    std::int32_t e = fStartAt;
    // p is the day index of the previous interval (-1 before any) and sum its gathered minutes; a
    // day's len is written only when the day changes or after the loop.
    int p = -1;
    std::int32_t sum = 0;
    try {
        // The calendar's own box would end the Start; here the row just stays empty.
        auto quiet = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(quiet);
        while (e < windowEnd) {
            const TShiftDayRec s = ShiftDayFromStartMin(wp.ma, e, 0, wp.id);
            // An interval that begins past the window (after a long holiday)
            // is not part of the profile and could lie beyond the day table.
            if (s.realStart >= windowEnd || s.Len <= 0) break;
            // Worked: shiftDay two days after d0 gives 2880 / 1440 = 2.
            int f = static_cast<int>((s.shiftDay - d0) / kMinutesPerDay);
            f = std::max(f, 0);  // a night shift of the day before day 0
            if (f >= TWPTempoRec::kMaxDays) break;
            if (f != p) {
                // Days with no interval keep len 0.
                if (p >= 0) rec.days[static_cast<std::size_t>(p)].len = sum;
                sum = 0;
            }
            rec.interval.push_back({s.realStart, s.realStart + s.Len, f});
            e = s.realStart + s.Len;
            sum += s.Len;
            p = f;
        }
    } catch (const CommandAborted& aborted) {
        LogError(QStringLiteral("Workplace usage: workplace %1 has no usable working time (%2); its usage is left "
                                "empty.")
                     .arg(wp.id)
                     .arg(aborted.reason()));
        // Partial intervals are dropped; count and dayscount stay 0 from the reset.
        rec.interval.clear();
        for (TWPTempoDay& d : rec.days) d.len = d.used = 0;
        return;
    }
    if (p >= 0) rec.days[static_cast<std::size_t>(p)].len = sum;
    rec.count = static_cast<std::int32_t>(rec.interval.size());
    // dayscount is the index of the last day with work, not a number of days; 0 when there is
    // none.
    rec.dayscount = std::max(p, 0);
}

// ---------------------------------------------------------------------------
// Used minutes and the plan usage.

void TF_JobUnit::WPTempoTd(int wpi, int pDaysCount) {
    // Worked: 45 becomes 30 and 0 becomes 2.
    pDaysCount = std::clamp(pDaysCount, 2, 30);
    if (wpi < 1 || static_cast<std::size_t>(wpi) >= fWpTempo.size()) return;
    TWPTempoRec& rec = fWpTempo[static_cast<std::size_t>(wpi)];
    // Cleared even on the early returns below, so used minutes from an earlier plan do not linger.
    for (TWPTempoDay& d : rec.days) d.used = 0;
    if (rec.id == 0 || rec.interval.empty()) return;
    if (static_cast<std::size_t>(wpi) >= fSchedule.wpp.size()) return;
    const TWppRec& row = fSchedule.wpp[static_cast<std::size_t>(wpi)];

    std::vector<std::int32_t> bySt;
    AllTasksByStart(wpi, bySt);
    // Worked: with 8 days the walk stops at tasks starting after fStartAt + 7 * 1440.
    const std::int64_t limit = std::int64_t{fStartAt} + std::int64_t{pDaysCount - 1} * kMinutesPerDay;
    const std::vector<TWPTempoInterval>& iv = rec.interval;
    const std::size_t n = iv.size();
    // Entries come by start, so each one's first interval is at or after the
    // previous one's; they may overlap, so the last interval is no bound.
    std::size_t cur = 0;
    for (const std::int32_t slot : bySt) {
        if (slot < 0 || static_cast<std::size_t>(slot) >= row.task.size()) continue;
        const TTaskRec& t = row.task[static_cast<std::size_t>(slot)];
        if (t.active == 0) continue;
        // Break, not continue: bySt ascends by start, so no later entry can fall inside the limit.
        if (t.start > limit) break;
        const std::int32_t s = t.start;
        const std::int32_t m = t.stopMa;
        // The task's extent runs from start to stopMa; empty or inverted extents add nothing.
        if (m <= s) continue;
        // First interval: the one holding s, or the next one after it (a
        // started task may begin before the profile or in a break).
        while (cur < n && iv[cur].stop <= s) ++cur;
        if (cur == n) continue;
        const std::size_t first = cur;
        if (m <= iv[first].start) continue;  // wholly in a break or before the profile
        // Last interval: the last one beginning before m.
        std::size_t last = first;
        while (last + 1 < n && iv[last + 1].start < m) ++last;
        // Worked: intervals [480,960) and [1440,1920), task 600 to 1500: first 0, last 1, cutA
        // 120, cutB 420, so 360 and 60 minutes are added, exactly the working time the task
        // covers.
        const std::int32_t cutA = std::max(0, s - iv[first].start);
        // Zero when m falls in the break after the last interval, so that interval counts whole.
        const std::int32_t cutB = std::max(0, iv[last].stop - m);
        for (std::size_t k = first; k <= last; ++k) {
            std::int32_t len = iv[k].stop - iv[k].start;
            if (k == first) len -= cutA;
            if (k == last) len -= cutB;
            if (len > 0) rec.days[static_cast<std::size_t>(iv[k].day)].used += len;
        }
    }
}

void TF_JobUnit::CreateWPTempoTd(int pDaysCount) {
    if (fWpTempo.empty()) return;
    pDaysCount = std::clamp(pDaysCount, 2, 30);
    // D becomes the latest day index with work over all workplaces.
    int D = 0;
    for (std::size_t wpi = 1; wpi < fWpTempo.size(); ++wpi) {
        WPTempoTd(static_cast<int>(wpi), pDaysCount);
        D = std::max(D, fWpTempo[wpi].dayscount);
    }
    // Trailing empty days of the first eight are left out.
    int r = 7;
    auto usedOn = [this](int day) {
        return std::any_of(fWpTempo.begin() + 1, fWpTempo.end(), [day](const TWPTempoRec& rec) {
            // A day past a workplace's last working day reads that last day instead.
            const int k = std::min(day, rec.dayscount);
            return rec.id != 0 && rec.days[static_cast<std::size_t>(k)].used != 0;
        });
    };
    while (r > 1 && !usedOn(r)) --r;

    const int lastDay = std::min(r, D);
    std::array<double, 8> P{};
    double T = 0;
    // At least 1, so the weight never divides by zero.
    const double ptd = std::max(fSchedule.ptd, 1);
    for (std::size_t wpi = 1; wpi < fWpTempo.size(); ++wpi) {
        TWPTempoRec& rec = fWpTempo[wpi];
        // A workplace without working time keeps its empty profile.
        if (rec.id == 0 || rec.interval.empty()) continue;
        // Every workplace with working time gets the common D, so SaveUsage writes the same range
        // of days for all of them.
        rec.dayscount = D;
        const double htd = wpi < fSchedule.wpp.size() ? fSchedule.wpp[wpi].htd : 0;
        // Each workplace counts by its row's htd over the schedule's ptd.
        const double w = htd / ptd;
        double U = 0, L = 0;
        for (int k = 0; k <= lastDay; ++k) {
            const TWPTempoDay& d = rec.days[static_cast<std::size_t>(k)];
            if (d.len <= 0) continue;
            U += d.used;
            L += d.len;
            // P[k] is the day's weighted used/len, but T divides summed used by summed len.
            // Worked, w 1: days 240/480 and 480/480 give P 0.5 and 1.0, and T 720/960 = 0.75.
            P[static_cast<std::size_t>(k)] += (static_cast<double>(d.used) / d.len) * w;
        }
        if (L > 0) T += (U / L) * w;
    }
    fSchedule.pVyuz = T;

    const std::int32_t d0 = ProfileDay0(fStartAt);
    QString hint;
    for (int k = 0; k <= lastDay; ++k) {
        const double pct = P[static_cast<std::size_t>(k)] * 100;
        // Day 0 mostly precedes the plan start, so it is shown only when it carries any usage.
        if (k == 0 && pct < 0.01) continue;
        QString v = FloatToStrDec(2, pct);
        // Worked: "5.00" gets two spaces so it lines up under "55.00".
        if (v.size() < 5) v = QStringLiteral("  ") + v;
        hint += WallClockOfMin(d0 + k * kMinutesPerDay).toString(QStringLiteral("yyyy.MM.dd")) +
                QStringLiteral(":   ") + v + QStringLiteral("%\n");
    }
    hint += QStringLiteral("------------  ") + FloatToStrDec(2, T * 100) + QStringLiteral("%  --");
    // Published only when Raiting counted a scheduled job; otherwise the previous text and hint
    // stay.
    if (fSchedule.jobcnt > 0) {
        fUsageText = FloatToStrDec(2, T * 100) + QStringLiteral("%");
        fUsageHint = hint;
        emit usageChanged();
    }
}

bool TF_JobUnit::SaveUsage() {
    if (fWpTempo.empty()) return true;
    struct Row {
        int wp;
        std::int32_t day;
        int len, td;
        double usage, usageDays;
        int end;
        double domination = 0;
    };
    std::vector<Row> rows;
    std::map<int, std::int64_t> usedByWp;
    std::int64_t total = 0;
    for (const TWPTempoRec& rec : fWpTempo) {
        if (rec.id == 0 || rec.dayscount <= 0) continue;
        std::int64_t runLen = 0, runUsed = 0;
        // Bounded so a dayscount beyond the table cannot read past the days array.
        const int last = std::min(rec.dayscount, TWPTempoRec::kMaxDays - 1);
        for (int j = 0; j <= last; ++j) {
            const TWPTempoDay& d = rec.days[static_cast<std::size_t>(j)];
            runLen += d.len;
            runUsed += d.used;
            // usage is the day's own share and usageDays the running share. Worked: 240/480 gives
            // 50, then 480/480 gives 50 and 75 (720/960).
            rows.push_back({rec.id, d.daystart, d.len, d.used, d.len < 1 ? 0.0 : d.used * 100.0 / d.len,
                            runLen < 1 ? 0.0 : static_cast<double>(runUsed) * 100.0 / static_cast<double>(runLen),
                            j == rec.dayscount ? 1 : 0});
            usedByWp[rec.id] += d.used;
            total += d.used;
        }
    }
    // A workplace's share of all used time; nothing used, no share.
    for (Row& row : rows)
        row.domination = total > 0 ? static_cast<double>(usedByWp[row.wp]) * 100.0 / static_cast<double>(total) : 0.0;

    // The overall summary over the last days of the workplaces.
    double avg = 0;
    int cnt = 0;
    std::int32_t lastDay = 0;
    bool anyLast = false;
    // The per-day summaries, by day.
    std::map<std::int32_t, std::pair<double, double>> byDay;
    for (const Row& row : rows) {
        if (row.end == 1) {
            // The overall figure weighs each workplace's final running usage by its share of all
            // used time.
            avg += row.domination / 100 * row.usageDays;
            ++cnt;
            lastDay = anyLast ? std::max(lastDay, row.day) : row.day;
            anyLast = true;
        }
        // Per day, the share-weighted usage and share-weighted running usage are summed over all
        // workplaces.
        auto& [a1, a2] = byDay[row.day];
        a1 += row.domination / 100 * row.usage;
        a2 += row.domination / 100 * row.usageDays;
    }

    QString error;
    // Written beside the table and swapped in where the server allows it:
    // deleting the old rows took longer than writing the new ones.
    const QString table = QStringLiteral("v_wpusage");
    const bool swap = AsideTable::Possible(db_, fServer, table);
    AsideTable aside(db_, table);
    // A failed prepare stops before anything has been written.
    if (swap && !aside.prepare(&error)) {
        ErrorBox(QStringLiteral("SaveUsage: ") + error);
        return false;
    }
    {
        Transaction tx(db_);
        QSqlQuery q(db_);
        // Not truncate: it would end the transaction and leave the table empty on a failure.
        if (!swap && !q.exec(QStringLiteral("delete from v_wpusage"))) error = q.lastError().text();
        BatchInsert ins(db_,
                        QStringLiteral("insert into %1 (u_wp, u_day, u_len, u_td, u_usage, u_usage_days, "
                                       "u_end, u_domination) VALUES ")
                            .arg(swap ? aside.name() : table),
                        8, BatchInsert::RowsPerStatement(fServer, 8, 500));
        for (const Row& row : rows) {
            // After an error the remaining adds are skipped and commit is never reached, so the
            // transaction rolls back.
            if (!error.isEmpty()) break;
            ins.add({row.wp, WallClockOfMin(row.day), row.len, row.td, row.usage, row.usageDays, row.end,
                     row.domination},
                    &error);
        }
        if (error.isEmpty() && anyLast)
            ins.add({0, WallClockOfMin(lastDay), 0, cnt, avg, avg, 99, QVariant()}, &error);
        int k = 0;
        for (const auto& [day, a] : byDay) {
            if (!error.isEmpty()) break;
            // k is decremented first, so the per-day rows carry u_end -1, -2, … in ascending day
            // order.
            ins.add({0, WallClockOfMin(day), 0, 0, a.first, a.second, --k, QVariant()}, &error);
        }
        if (error.isEmpty()) ins.finish(&error);
        if (error.isEmpty() && !tx.commit()) error = db_.lastError().text();
    }
    if (error.isEmpty() && swap) aside.swap(&error);
    // On any failure discard() is called instead of swap().
    if (!error.isEmpty() && swap) aside.discard();
    if (!error.isEmpty()) {
        ErrorBox(QStringLiteral("SaveUsage: ") + error);
        return false;
    }
    // The chart is refreshed only after a successful save, so a failure leaves the previous one.
    fUsageChart.clear();
    for (const auto& [day, a] : byDay) fUsageChart.push_back({day, a.first, a.second});
    return true;
}

void TF_JobUnit::Raiting() {
    // Counts jobs with Scheduled 1 and a non-negative color; CreateWPTempoTd publishes the usage
    // only when this is above zero.
    fSchedule.jobcnt = static_cast<std::int32_t>(std::count_if(
        fJobList.begin(), fJobList.end(), [](const TJobRec& j) { return j.Scheduled == 1 && j.color >= 0; }));
}

// ---------------------------------------------------------------------------
// Capacity profile.

std::vector<int> TF_JobUnit::ChartRows(const QString& pWPList) {
    std::vector<int> rows;
    // The title may hold anything, brackets too; the tokens come after it.
    qsizetype i = pWPList.startsWith(QLatin1Char('(')) ? pWPList.lastIndexOf(QLatin1Char(')')) + 1 : 0;
    while (true) {
        const qsizetype open = pWPList.indexOf(QLatin1Char('['), i);
        if (open < 0) break;
        const qsizetype close = pWPList.indexOf(QLatin1Char(']'), open);
        // An unclosed '[' ends the reading.
        if (close < 0) break;
        bool ok = false;
        const int row = pWPList.mid(open + 1, close - open - 1).toInt(&ok);
        if (ok) rows.push_back(row);
        i = close + 1;
    }
    return rows;
}

TF_JobUnit::TCapProfile TF_JobUnit::CapProfile(const QString& pWPList, bool pSetTime) const {
    TCapProfile out;
    // An empty list selects every row.
    std::vector<char> wanted(fSchedule.wpp.size(), pWPList.isEmpty() ? 1 : 0);
    if (!pWPList.isEmpty())
        for (const int r : ChartRows(pWPList))
            if (r >= 0 && static_cast<std::size_t>(r) < wanted.size()) wanted[static_cast<std::size_t>(r)] = 1;
    // Row 0 is never counted.
    if (!wanted.empty()) wanted[0] = 0;

    std::map<std::int32_t, double> tokens;
    double top = 0;
    // tokens maps a time to the net change of load there; a time whose changes cancel, such as
    // +1.5 and -1.5 at 600, is erased.
    auto addAt = [&](std::int32_t t, double c) {
        double& v = tokens[t];
        v = Round2(v + c);
        top = std::max(top, v);
        if (std::abs(v) < 0.001) tokens.erase(t);
    };
    auto take = [&](const TShIndRec& at) {
        if (at.wpi < 0 || static_cast<std::size_t>(at.wpi) >= wanted.size() || !wanted[static_cast<std::size_t>(at.wpi)])
            return true;
        const TWppRec& row = fSchedule.wpp[static_cast<std::size_t>(at.wpi)];
        if (at.taski < 0 || static_cast<std::size_t>(at.taski) >= row.task.size()) return true;
        const TTaskRec& t = row.task[static_cast<std::size_t>(at.taski)];
        if (t.active == 0) return true;
        const std::int32_t t1 = t.start;
        // pSetTime ends the task at start + ts instead of stopMa.
        const std::int32_t t2 = pSetTime ? t.start + t.ts : t.stopMa;
        if (t1 >= t2) return true;
        if (t.jobi < 0 || static_cast<std::size_t>(t.jobi) >= fJobList.size()) return false;
        const TJobRec& job = fJobList[static_cast<std::size_t>(t.jobi)];
        if (t.nti < 0 || static_cast<std::size_t>(t.nti) >= job.nt.size()) return false;
        const TNtRec& nt = job.nt[static_cast<std::size_t>(t.nti)];
        if (t.opi < 0 || static_cast<std::size_t>(t.opi) >= nt.op.size()) return false;
        const TOPRec& op = nt.op[static_cast<std::size_t>(t.opi)];
        // A task whose indexes lead to an operation of another id makes the whole profile fail.
        if (op.id != t.op) return false;
        const double c = op.cap;
        top = std::max(top, c);
        addAt(t1, c);
        addAt(t2, -c);
        return true;
    };
    bool ok = true;
    // The start index when it covers every slot, else the rows in order.
    std::size_t slotCount = 0;
    for (const TWppRec& row : fSchedule.wpp) slotCount += row.task.size();
    // The start index is trusted only when both lists hold exactly one entry per slot; otherwise
    // rows and slots are walked in order.
    if (fShOpStartIndex.size() == slotCount && fShIndList.size() == slotCount) {
        for (const std::int32_t k : fShOpStartIndex)
            if (!(ok = take(fShIndList[static_cast<std::size_t>(k)]))) break;
    } else {
        for (std::size_t r = 0; ok && r < fSchedule.wpp.size(); ++r)
            for (std::size_t s = 0; ok && s < fSchedule.wpp[r].task.size(); ++s)
                ok = take({static_cast<std::int32_t>(r), static_cast<std::int32_t>(s)});
    }
    if (!ok) return TCapProfile{false, 0, {}};
    // The scale must hold the load itself, not only the largest change of it.
    double load = 0;
    for (const auto& [t, v] : tokens) {
        // The load is the running sum, clamped at 0. Worked: +2 at 100, +1 at 200, -2 at 300 give
        // loads 2, 3 and 1, so top becomes 3.
        load = std::max(0.0, load + v);
        top = std::max(top, load);
        out.steps.emplace_back(t, v);
    }
    out.top = top;
    return out;
}

QString TF_JobUnit::CapSuma(const QString& pWPList, bool pSetTime) const {
    const TCapProfile p = CapProfile(pWPList, pSetTime);
    if (!p.ok) return QString();
    // Worked: top 3 and a +2 step at minute 1234 give "[3.00]0000001234=2.00" followed by a
    // newline; a failed profile gives an empty string.
    QString text = QLatin1Char('[') + FloatToStrDec(2, p.top) + QLatin1Char(']');
    for (const auto& [t, v] : p.steps)
        text += QStringLiteral("%1=%2\n").arg(t, 10, 10, QLatin1Char('0')).arg(FloatToStrDec(2, v));
    return text;
}

double TF_JobUnit::CapScaleTop(double pM, bool pHas) {
    double r = pHas ? pM : 7.0;
    const long long whole = static_cast<long long>(std::trunc(r));
    // Worked: 12.3 truncates to 12 and becomes 15; 3 becomes 5; with no value, 7 becomes 10.
    if (r >= 5 && whole % 5 != 0) r = static_cast<double>((whole / 5 + 1) * 5);
    if (r < 5) r = 5;
    return r;
}

// ---------------------------------------------------------------------------
// Job reserve and the workplace operation plan.

bool TF_JobUnit::SaveJobsReserve() {
    QString error;
    {
        Transaction tx(db_);
        QSqlQuery q(db_);
        // Cleared inside the transaction, so a failed insert brings the old rows back on rollback.
        if (!q.exec(QStringLiteral("delete from v_jobs"))) error = q.lastError().text();
        BatchInsert ins(db_,
                        QStringLiteral("insert into v_jobs (v_job,v_Scheduled, v_deadline, v_nocomplet_nt, v_start, "
                                       "v_stop, v_reserve, v_comment) VALUES "),
                        8, BatchInsert::RowsPerStatement(fServer, 8, 500));
        for (const TJobRec& job : fJobList) {
            if (!error.isEmpty()) break;
            if (job.Scheduled == 0) continue;
            const int open = static_cast<int>(
                std::count_if(job.nt.begin(), job.nt.end(), [](const TNtRec& nt) { return nt.disabled != 0; }));
            const double reserve =
                job.deadline >= 1 ? (static_cast<double>(job.db_stop) - static_cast<double>(job.stop)) / kMinutesPerDay
                                  : 0.0;
            ins.add({job.id, job.Scheduled, job.deadline, open, WallClockOfMin(job.start), WallClockOfMin(job.stop),
                     reserve, QVariant(QMetaType::fromType<QString>())},
                    &error);
        }
        if (error.isEmpty()) ins.finish(&error);
        if (error.isEmpty() && !tx.commit()) error = db_.lastError().text();
    }
    if (!error.isEmpty()) {
        ErrorBox(QStringLiteral("SaveJobsReserve: ") + error);
        return false;
    }
    return true;
}

QString TF_JobUnit::JobsReserveSql() {
    return QStringLiteral(
        "select jo_name, v_deadline, v_reserve, jo_prefer, jo_domination, v_scheduled, v_start, v_stop, jo_stop, "
        "v_nocomplet_nt, jo_op_cnt, v_job from v_jobs right join m_job on jo_id=v_job "
        "order by v_deadline desc, v_reserve, jo_name, v_job");
}

QString TF_JobUnit::WorkplaceOperationPlanSql() {
    return QStringLiteral(
        "select wkp_name, wkp_code, job_name, seq_name, opr_name, sh_nt, sh_ix, sh_start, sh_stopMa, sh_stop, "
        "sh_ts, sh_td, sh_tij, sh_ma, sh_job, sh_op, sh_wp "
        "from m_scheduled "
        "join TWorkplace on wkp_id=sh_wp "
        "left join TOperation on opr_id=sh_op "
        "left join TSequence on seq_id=opr_seq_id "
        "left join TNetwork on net_id=sh_nt "
        "left join TJob on job_id=sh_job "
        "where (sh_wp=:p_wp or :p_any=0) and sh_start>=:p_start and sh_stop<=:p_stop "
        "order by wkp_name, sh_start");
}

// ---------------------------------------------------------------------------
// Groups of the capacity chart.

QStringList TF_JobUnit::GroupNames() {
    QStringList names;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("select gr_name from twpGroup order by gr_name"))) {
        ErrorBox(QStringLiteral("twpGroup: ") + q.lastError().text());
        // A failed query shows a box and returns an empty list, the same as having no groups.
        return names;
    }
    while (q.next()) names << q.value(0).toString();
    return names;
}

std::optional<TF_JobUnit::TWpGroup> TF_JobUnit::LoadGroup(const QString& pName) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select gr_name, gr_wp, gr_human_capacity from twpGroup where gr_name=:p_name"));
    q.bindValue(QStringLiteral(":p_name"), pName);
    if (!q.exec()) {
        ErrorBox(QStringLiteral("twpGroup: ") + q.lastError().text());
        return std::nullopt;
    }
    // An unknown name gives nullopt without a box.
    if (!q.next()) return std::nullopt;
    TWpGroup g;
    g.name = q.value(0).toString();
    // Worked: " 3, x,5" gives ids 3 and 5; empty and non-numeric parts are dropped.
    for (const QString& part : q.value(1).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (ok) g.wp.push_back(id);
    }
    g.humanCapacity = q.value(2).toString();
    return g;
}

bool TF_JobUnit::SaveGroup(const TWpGroup& pGroup) {
    const QString name = pGroup.name.trimmed();
    // A blank name is refused without a box.
    if (name.isEmpty()) return false;
    QString ids;
    // Written with a trailing comma, e.g. "3,5,", which LoadGroup reads back through
    // SkipEmptyParts.
    for (const int id : pGroup.wp) ids += QString::number(id) + QLatin1Char(',');
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("select count(*) from twpGroup where gr_name=:p_name"));
    q.bindValue(QStringLiteral(":p_name"), name);
    // A failed count is taken as "not there", so an insert is tried.
    const bool exists = q.exec() && q.next() && q.value(0).toInt() > 0;
    q.prepare(exists ? QStringLiteral("update twpgroup set gr_wp=:p_wp, gr_human_capacity=:p_human_capacity where "
                                      "gr_name=:p_name")
                     : QStringLiteral("insert into twpGroup (gr_name,gr_wp,gr_human_capacity) values "
                                      "(:p_name,:p_wp,:p_human_capacity)"));
    q.bindValue(QStringLiteral(":p_name"), name);
    q.bindValue(QStringLiteral(":p_wp"), ids);
    q.bindValue(QStringLiteral(":p_human_capacity"), pGroup.humanCapacity.trimmed());
    if (!q.exec()) {
        ErrorBox(QStringLiteral("twpGroup: ") + q.lastError().text());
        return false;
    }
    return true;
}

bool TF_JobUnit::DeleteGroup(const QString& pName) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("delete from twpGroup where gr_name=:p_name"));
    // A name that matches nothing still succeeds, removing no rows.
    q.bindValue(QStringLiteral(":p_name"), pName);
    if (!q.exec()) {
        ErrorBox(QStringLiteral("twpGroup: ") + q.lastError().text());
        return false;
    }
    return true;
}

}  // namespace merota
