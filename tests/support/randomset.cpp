#include "randomset.h"

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace merota::test {

namespace {

// Draws through the raw generator only: the standard distributions may differ
// between libraries, and the same seed must give the same set everywhere.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : gen_(seed) {}
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(gen_() % static_cast<std::uint32_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    bool oneIn(int n) { return below(n) == 0; }

private:
    std::mt19937 gen_;
};

const QDate kFirstDay(2024, 1, 8);  // a Monday, the plan start's day

QString Day(int offset) {
    return kFirstDay.addDays(offset).toString(QStringLiteral("yyyy-MM-dd"));
}

// Monday..Sunday, then the holiday letter. The first four are in every set.
const char* const kCalendars[] = {
    "AAAAAAAA",  // around the clock, holidays too
    "BBBBB000",  // two shifts on weekdays
    "NNNNN00S",  // nights, a short day on a holiday
    "BBBBBS0S",  // two shifts, short Saturdays and holidays
    "AAAAA00A",  // around the clock on weekdays and holidays
    "NNNNNN00",  // nights, Saturday's too
};
constexpr int kCalendarKinds = 6;
constexpr int kCalendarsInEverySet = 4;

QString EmptyTablesSql() {
    return QStringLiteral(
        "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
        "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
        "delete from s_save; delete from tconfig;"
        "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
        "truncate table t_nd; truncate table t_cpm;");
}

QString CalendarSql() {
    return QStringLiteral(
        "insert into tdays (wd_type, wd_intervals) values ('A', '00:00-00:00'), "
        "('B', '06:00-14:00, 14:30-22:30'), ('N', '22:00-06:00'), ('S', '06:00-12:00');"
        "insert into tholiday (hd_day) values ('%1');")
        .arg(Day(2));
}

QString WorkplacesSql(Draw& draw, int count) {
    static const double kCapacities[] = {1.0, 1.5, 2.0};
    QString sql;
    for (int wp = 1; wp <= count; ++wp) {
        const int calendar = wp <= kCalendarsInEverySet ? wp - 1 : draw.below(kCalendarKinds);
        sql += QStringLiteral(
                   "insert into tworkplace (wkp_id, wkp_code, wkp_name, wkp_capacity, wkp_days) "
                   "values (%1, 'W%1', 'Workplace %1', %2, '%3');")
                   .arg(wp)
                   .arg(kCapacities[draw.below(3)])
                   .arg(QString::fromLatin1(kCalendars[calendar]));
    }
    return sql;
}

// Dated exceptions within the first two weeks, at most one per workplace and
// day (two on one date stop the Start); the first is always a day off.
QString ExceptionsSql(Draw& draw, int workplaces) {
    static const char kLetters[] = {'0', 'A', 'S'};
    std::set<std::pair<int, int>> taken;
    QString sql;
    const int count = draw.between(2, 4);
    for (int k = 0; k < count; ++k) {
        const std::pair<int, int> at{draw.between(1, workplaces), draw.below(14)};
        if (!taken.insert(at).second) continue;
        sql += QStringLiteral("insert into tpause (pa_ma, pa_day, pa_daytype) values (%1, '%2', '%3');")
                   .arg(at.first)
                   .arg(Day(at.second))
                   .arg(QLatin1Char(k == 0 ? '0' : kLetters[draw.below(3)]));
    }
    return sql;
}

// The arcs of a job's network as (start node, end node), nodes numbered from 1.
std::vector<std::pair<int, int>> Network(Draw& draw) {
    switch (draw.below(4)) {
        case 0:  // a fork whose branches join again: 1-2, 2-3 and 2-4-3, then 3-5
            return {{1, 2}, {2, 3}, {2, 4}, {4, 3}, {3, 5}};
        case 1:  // two starting arcs joining
            return {{1, 3}, {2, 3}, {3, 4}};
        default: {  // a chain
            std::vector<std::pair<int, int>> arcs;
            const int n = draw.between(1, 3);
            for (int k = 1; k <= n; ++k) arcs.emplace_back(k, k + 1);
            return arcs;
        }
    }
}

// Run-on time: as long as the duration, shorter, or longer.
int RunOn(Draw& draw, int td) {
    switch (draw.below(3)) {
        case 0: return std::max(1, td / 2 - draw.below(td / 4 + 1));
        case 1: return td + draw.between(15, 120);
        default: return td;
    }
}

QString JobSql(Draw& draw, int job, int workplaces) {
    const int release = draw.below(5);
    QString due = Day(release + 30);
    int deadline = 0;
    if (draw.oneIn(4)) {
        deadline = 1;
        // Either room to spare, or a day for work that takes longer.
        due = Day(release + (draw.oneIn(2) ? draw.between(7, 10) : 1));
    }
    QString sql = QStringLiteral(
                      "insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline, "
                      "job_prefer) values (%1, 'Job %1', '%2', '%3', 0, %4, %5);")
                      .arg(job)
                      .arg(Day(release), due)
                      .arg(deadline)
                      .arg(draw.between(50, 150));
    // Work under way: the first one or two operations of the first arc.
    const int started = draw.oneIn(5) ? draw.between(1, 2) : 0;
    const std::vector<std::pair<int, int>> arcs = Network(draw);
    for (int k = 1; k <= static_cast<int>(arcs.size()); ++k) {
        const int arc = job * 10 + k;
        const auto [a, b] = arcs[static_cast<std::size_t>(k - 1)];
        sql += QStringLiteral(
                   "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (%1, %2, %3, %4);"
                   "insert into tsequence (seq_id, seq_net_id, seq_name) values (%1, %1, 'S%1');")
                   .arg(arc)
                   .arg(job)
                   .arg(job * 100 + a)
                   .arg(job * 100 + b);
        const int ops = draw.between(1, 4);
        // One operation of a longer sequence left out, never one under way.
        const int excluded = ops >= 3 && draw.oneIn(5) ? draw.between(3, ops) : 0;
        for (int ix = 1; ix <= ops; ++ix) {
            const int td = draw.between(15, 240);
            const int state = ix == excluded ? -1 : (k == 1 && ix <= started ? 1 : 0);
            sql += QStringLiteral(
                       "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij, "
                       "opr_capacity, opr_started) values (%1, %2, %3, %4, %5, %6, %7, %8);")
                       .arg(arc * 10 + ix)
                       .arg(arc)
                       .arg(draw.between(1, workplaces))
                       .arg(ix)
                       .arg(td)
                       .arg(RunOn(draw, td))
                       .arg(draw.oneIn(4) ? 0.5 : 1.0)
                       .arg(state);
        }
    }
    return sql;
}

}  // namespace

QString RandomSourceSetSql(std::uint32_t seed, const RandomSetShape& shape) {
    Draw draw(seed);
    const int workplaces = draw.between(shape.minWorkplaces, shape.maxWorkplaces);
    const int jobs = draw.between(shape.minJobs, shape.maxJobs);
    QString sql = EmptyTablesSql() + CalendarSql() + WorkplacesSql(draw, workplaces) + ExceptionsSql(draw, workplaces);
    for (int job = 1; job <= jobs; ++job) sql += JobSql(draw, job, workplaces);
    return sql;
}

}  // namespace merota::test
