#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/reportqueries.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

using test::at;
using test::Rows;
using test::dayType;

constexpr int kColor = 256;

// One task: its workplace, machine span and demand.
struct Op {
    int wp;
    std::int32_t start, stopMa;
    double cap = 1.0;
    int ts = 0;
};


// An engine whose workplaces 1 (capacity 1) and 2 (capacity 2) work A
// (06:00-14:00) Monday to Friday, workplace 3 works around the clock and
// workplace 4 never works. Boxes are recorded, not shown.
class Usage : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral("delete from v_wpusage; delete from v_jobs; delete from twpgroup"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        TJobUnitTestAccess::State(e_).fDays = {dayType("A", "06:00-14:00"), dayType("C", "00:00-00:00")};
        TJobUnitTestAccess::State(e_).fWpList = {WorkplaceSentinel(), Workplace(1, 1, "AAAAA000"),
                                                 Workplace(2, 2, "AAAAA000"), Workplace(3, 1, "CCCCCCCC"),
                                                 Workplace(4, 1, "00000000")};
        Start(at(0, 6));
    }
    static TWPRec Workplace(int id, double capacity, const char* days) {
        TWPRec wp;
        wp.id = id;
        wp.capacity = capacity;
        wp.ma.id = id;
        wp.ma.days = days;
        return wp;
    }
    void Start(std::int32_t startAt) {
        TJobUnitTestAccess::State(e_).fStartAt = startAt;
        TJobUnitTestAccess::State(e_).fJobList.clear();
        Steps(e_).ClearSchedule();
        Steps(e_).AddAllWp();
    }
    // Each task its own job (ids from 1), brought into the plan; then the
    // indexes and the summary.
    void Plan(const std::vector<Op>& ops, std::vector<int> deadlines = {}) {
        for (const Op& o : ops) {
            TJobRec job;
            job.id = static_cast<int>(e_.plan().fJobList.size()) + 1;
            job.deadline = deadlines.empty() ? 0 : deadlines[e_.plan().fJobList.size()];
            TNtRec arc;
            arc.id = job.id * 10;
            TOPRec op;
            op.id = job.id * 100;
            op.wp = o.wp;
            op.job = job.id;
            op.nt = arc.id;
            op.ix = 1;
            op.start = o.start;
            op.setMa = o.start + o.ts;
            op.stopMa = op.stop = o.stopMa;
            op.td = o.stopMa - o.start;
            op.ts = o.ts;
            op.cap = o.cap;
            job.start = op.start;
            job.stop = op.stop;
            arc.op.push_back(op);
            job.nt.push_back(arc);
            TJobUnitTestAccess::State(e_).fJobList.push_back(job);
            Steps(e_).AddJobToSchedule(job.id, kColor, -1, false);
        }
        Steps(e_).CreateShIndex();
        Steps(e_).SumarSchedule(0, false);
    }
    std::vector<int> Used(int wpi, int days) {
        std::vector<int> used;
        for (int k = 0; k < days; ++k) used.push_back(e_.plan().fWpTempo[wpi].days[k].used);
        return used;
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

// ---- the working-time profile and the used minutes ----

TEST_F(Usage, UsedMinutesPerDay) {
    struct Case {
        const char* name;
        std::int32_t startAt;
        std::vector<Op> ops;
        int wpi;
        std::vector<int> used;  // days 0, 1, 2, ...
    };
    // Monday is day 1 for a plan starting at 06:00 (day 0 is the Sunday before).
    const std::vector<Case> cases = {
        {"a full day", at(0, 6), {{1, at(0, 6), at(0, 14)}}, 1, {0, 480, 0}},
        {"two machines in parallel", at(0, 6), {{2, at(0, 6), at(0, 14)}, {2, at(0, 6), at(0, 14)}}, 2,
         {0, 960, 0}},
        {"cut at both ends", at(0, 6), {{1, at(0, 7), at(0, 13)}}, 1, {0, 360, 0}},
        {"over the night into the next day", at(0, 6), {{1, at(0, 10), at(1, 8)}}, 1, {0, 240, 120}},
        {"an earlier long task does not hide a later one", at(0, 6),
         {{2, at(0, 6), at(2, 14)}, {2, at(1, 6), at(1, 14)}}, 2, {0, 480, 960, 480}},
        {"a started task from before the plan start is clipped", at(1, 6),
         {{1, at(0, 6), at(1, 10)}, {1, at(2, 6), at(2, 8)}}, 1, {0, 240, 120}},
        {"a task in the break before work counts from the work", at(0, 6), {{1, at(0, 2), at(0, 7)}}, 1,
         {0, 60, 0}},
        {"a task after the days asked for is left out", at(0, 6), {{1, at(15, 6), at(15, 14)}}, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.startAt);
        e_.CreateWpTempo();
        Plan(c.ops);
        e_.WPTempoTd(c.wpi, 10);
        EXPECT_EQ(Used(c.wpi, static_cast<int>(c.used.size())), c.used);
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(Usage, PlanFigureAndHeaderHint) {
    // Starting at 06:00, day 0 is Sunday: empty and left out of the hint.
    e_.CreateWpTempo();
    EXPECT_EQ(e_.plan().fWpTempo[1].days[0].len, 0);
    EXPECT_EQ(e_.plan().fWpTempo[1].days[1].len, 480);
    QSignalSpy changed(&e_, &TF_JobUnit::usageChanged);
    Plan({{2, at(0, 6), at(0, 14)}, {2, at(0, 6), at(0, 14)}, {1, at(1, 6), at(1, 10)}});
    Steps(e_).SumarSchedule(1, false);
    ASSERT_EQ(changed.count(), 1);
    // Up to Tuesday, the last day with work: workplace 2 used 960 of 960
    // minutes (weight 960/1200), workplace 1 240 of 960 (weight 240/1200).
    EXPECT_DOUBLE_EQ(e_.plan().fSchedule.pVyuz, 1.0 * 960 / 1200 + 0.25 * 240 / 1200);
    EXPECT_EQ(e_.plan().fUsageText, QStringLiteral("85.00%"));
    // Per day: Monday 200 % x 0.8, Tuesday 50 % x 0.2.
    EXPECT_EQ(e_.plan().fUsageHint, QStringLiteral("2024.01.08:   160.00%\n"
                                                   "2024.01.09:   10.00%\n"
                                                   "------------  85.00%  --"));
    EXPECT_EQ(e_.plan().fSchedule.jobcnt, 3);
}

TEST_F(Usage, ProfileStaysInsideItsTables) {
    // Many breaks a day: 13 intervals a day over 29 days are more than 300.
    TJobUnitTestAccess::State(e_).fDays.push_back(
        dayType("M",
                "00:00-01:00,01:30-02:30,03:00-04:00,04:30-05:30,06:00-07:00,07:30-08:30,"
                "09:00-10:00,10:30-11:30,12:00-13:00,13:30-14:30,15:00-16:00,16:30-17:30,"
                "18:00-19:00"));
    TJobUnitTestAccess::State(e_).fWpList[1].ma.days = "MMMMMMM0";
    // A Friday start; holidays from the 29th day on push the next working
    // interval far past the profile's window.
    const std::int32_t friday = at(4, 0);
    TJobUnitTestAccess::State(e_).fHoliList.clear();
    for (int d = 25; d < 60; ++d) TJobUnitTestAccess::State(e_).fHoliList.push_back(at(4 + d, 0));
    Start(friday);
    e_.CreateWpTempo();
    const std::int32_t windowEnd = friday + TWPTempoRec::kWindowMinutes;
    for (int wpi : {1, 2}) {
        SCOPED_TRACE(wpi);
        const TWPTempoRec& rec = e_.plan().fWpTempo[wpi];
        ASSERT_GT(rec.count, 0);
        EXPECT_EQ(static_cast<std::size_t>(rec.count), rec.interval.size());
        EXPECT_LT(rec.interval.back().start, windowEnd);
        EXPECT_LT(rec.dayscount, TWPTempoRec::kMaxDays);
    }
    EXPECT_GT(e_.plan().fWpTempo[1].count, 300);
    // Workplace 1 works every day until the holidays: 25 days of 13 hours.
    int len = 0;
    for (const TWPTempoDay& d : e_.plan().fWpTempo[1].days) len += d.len;
    EXPECT_EQ(len, 25 * 13 * 60);

    // Every day, also those after a workplace's own last day, starts where it falls.
    Plan({{2, at(7, 6), at(7, 14)}});
    e_.CreateWPTempoTd(30);
    const std::int32_t d0 = at(3, 0);  // the day of the instant 12 hours before the start
    for (std::size_t wpi = 1; wpi < e_.plan().fWpTempo.size(); ++wpi)
        for (int j = 0; j <= e_.plan().fWpTempo[wpi].dayscount; ++j)
            ASSERT_EQ(e_.plan().fWpTempo[wpi].days[j].daystart, d0 + j * 1440) << wpi << " day " << j;
    ASSERT_TRUE(e_.SaveUsage());
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select count(*) from v_wpusage where u_day < '2024-01-01'")),
              QStringList{QStringLiteral("0")});
}

TEST_F(Usage, WorkplaceWithoutWorkingTimeStaysEmpty) {
    test::LogCapture log;
    e_.CreateWpTempo();
    EXPECT_TRUE(sink_->boxes.empty());
    EXPECT_EQ(e_.plan().fWpTempo[4].count, 0);
    EXPECT_EQ(e_.plan().fWpTempo[4].dayscount, 0);
    EXPECT_TRUE(log.Text().contains(QStringLiteral("workplace 4"))) << log.Text().toStdString();
    // The others are measured all the same.
    EXPECT_GT(e_.plan().fWpTempo[3].count, 0);
}

// ---- the usage table ----

TEST_F(Usage, UsageTable) {
    e_.CreateWpTempo();
    Plan({{2, at(0, 6), at(0, 14)}, {2, at(0, 6), at(0, 14)}, {1, at(1, 6), at(1, 10)}});
    e_.CreateWPTempoTd(30);
    ASSERT_TRUE(e_.SaveUsage());
    const QSqlDatabase db = db_->db();
    // Workplace 2's Monday: 960 of 480 minutes.
    EXPECT_EQ(Rows(db, QStringLiteral("select u_len, u_td, u_usage, u_usage_days from v_wpusage where u_wp=2 and "
                                      "u_day='2024-01-08'")),
              QStringList{QStringLiteral("480 960 200 200")});
    EXPECT_EQ(Rows(db, QStringLiteral("select u_usage_days from v_wpusage where u_wp=1 and u_day='2024-01-09'")),
              QStringList{QStringLiteral("25")});
    // Shares of the used time; one last day per workplace with a profile.
    EXPECT_EQ(Rows(db, QStringLiteral("select u_wp, round(max(u_domination), 2), sum(u_end) from v_wpusage where "
                                      "u_end in (0, 1) group by u_wp order by u_wp")),
              (QStringList{QStringLiteral("1 20 1"), QStringLiteral("2 80 1"), QStringLiteral("3 0 1")}));
    EXPECT_EQ(Rows(db, QStringLiteral("select u_wp, u_td from v_wpusage where u_end=99")),
              QStringList{QStringLiteral("0 3")});
    // One summary per day, numbered -1, -2, ... by day; the chart gets the same figures.
    const QStringList days = Rows(db, QStringLiteral("select u_end, u_usage from v_wpusage where u_end < 0 and "
                                                     "u_day <= '2024-01-09' order by u_day"));
    EXPECT_EQ(days, (QStringList{QStringLiteral("-1 0"), QStringLiteral("-2 160"), QStringLiteral("-3 10")}));
    ASSERT_GE(e_.plan().fUsageChart.size(), 3u);
    EXPECT_EQ(e_.plan().fUsageChart[1].day, at(0, 0));
    EXPECT_DOUBLE_EQ(e_.plan().fUsageChart[1].usage, 160);
    // Refilled, not added to, also where a write killed half-way left its
    // table behind; the table keeps its keys and nothing else stays.
    ASSERT_TRUE(e_.SaveUsage());
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from v_wpusage where u_end=99")),
              QStringList{QStringLiteral("1")});
    db_->exec(QStringLiteral("create table v_wpusage_new like v_wpusage;"
                             "insert into v_wpusage_new (u_wp, u_end) values (9, 99)"));
    ASSERT_TRUE(e_.SaveUsage());
    EXPECT_EQ(Rows(db, QStringLiteral("select u_wp from v_wpusage where u_end=99")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(Rows(db, QStringLiteral("select index_name from information_schema.statistics where "
                                      "table_schema=database() and table_name='v_wpusage' group by index_name "
                                      "order by index_name")),
              (QStringList{QStringLiteral("ix_v_wpusage_day"), QStringLiteral("ix_v_wpusage_wp"),
                           QStringLiteral("PRIMARY")}));
    EXPECT_EQ(Rows(db, QStringLiteral("select count(*) from information_schema.tables where table_schema=database() "
                                      "and table_name in ('v_wpusage_new', 'v_wpusage_old')")),
              QStringList{QStringLiteral("0")});
}

// ---- the capacity profile ----

TEST_F(Usage, CapacityProfile) {
    const std::int32_t t = at(0, 8);
    struct Case {
        const char* name;
        std::vector<Op> ops;
        const char* rows;
        bool setTime;
        const char* top;
        std::vector<std::pair<int, const char*>> lines;  // minutes after t, change
    };
    const std::vector<Case> cases = {
        {"equal starts add into one token", {{3, t, t + 60, 1}, {3, t, t + 120, 0.5}}, "", false, "1.50",
         {{0, "1.50"}, {60, "-1.00"}, {120, "-0.50"}}},
        {"an end and a start of equal demand cancel", {{3, t, t + 60, 2}, {3, t + 60, t + 120, 2}}, "", false,
         "2.00", {{0, "2.00"}, {120, "-2.00"}}},
        {"only the listed rows", {{3, t, t + 60, 2}, {1, t, t + 60, 1}}, "(one [3])[1]", false, "1.00",
         {{0, "1.00"}, {60, "-1.00"}}},
        {"setting time only", {{3, t, t + 120, 1, 60}, {3, t, t + 120, 1, 0}}, "", true, "1.00",
         {{0, "1.00"}, {60, "-1.00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(at(0, 6));
        Plan(c.ops);
        // "[top]" first, then one line per minute with its key in 10 digits.
        QString text = QStringLiteral("[%1]").arg(QLatin1String(c.top));
        for (const auto& [offset, value] : c.lines)
            text += QStringLiteral("%1=%2\n").arg(t + offset, 10, 10, QLatin1Char('0')).arg(QLatin1String(value));
        EXPECT_EQ(e_.CapSuma(QString::fromLatin1(c.rows), c.setTime), text);
    }
}

TEST_F(Usage, CapacityScaleHoldsTheLoad) {
    // Ten tasks of demand 1 with different starts, all running at once at the end.
    std::vector<Op> ops;
    for (int i = 0; i < 10; ++i) ops.push_back({3, at(0, 8) + i, at(0, 20)});
    Plan(ops);
    const TF_JobUnit::TCapProfile p = e_.CapProfile(QString(), false);
    ASSERT_TRUE(p.ok);
    EXPECT_DOUBLE_EQ(p.top, 10);
    // An operation that is not loaded any more: no profile.
    TJobUnitTestAccess::State(e_).fJobList[0].nt[0].op[0].id = 1;
    EXPECT_FALSE(e_.CapProfile(QString(), false).ok);
    EXPECT_EQ(e_.CapSuma(QString(), false), QString());
}

TEST(CapScaleTop, RoundsUpToFives) {
    struct Case {
        double m;
        bool has;
        double top;
    };
    const std::vector<Case> cases = {{0, false, 10}, {3, true, 5}, {5, true, 5}, {12, true, 15}, {10.5, true, 10.5},
                                     {0, true, 5}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(TF_JobUnit::CapScaleTop(c.m, c.has), c.top) << c.m;
}

// ---- the job reserve ----

TEST_F(Usage, JobReserveInDays) {
    Plan({{1, at(0, 6), at(0, 14)}, {1, at(1, 6), at(1, 14)}, {1, at(2, 6), at(2, 14)}, {1, at(3, 6), at(3, 14)}},
         {1, 1, 0, 1});
    TJobUnitTestAccess::State(e_).fJobList[0].db_stop = at(2, 14);  // two days early
    TJobUnitTestAccess::State(e_).fJobList[1].db_stop = at(1, 2);   // 12 hours late
    TJobUnitTestAccess::State(e_).fJobList[2].db_stop = at(9, 0);   // no deadline: no reserve
    TJobUnitTestAccess::State(e_).fJobList[3].db_stop = at(3, 14);  // on the minute
    TJobUnitTestAccess::State(e_).fJobList[3].nt[0].disabled = 1;
    ASSERT_TRUE(e_.SaveJobsReserve());
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select v_job, v_deadline, v_nocomplet_nt, v_reserve, v_stop from "
                                             "v_jobs order by v_job")),
              (QStringList{QStringLiteral("1 1 0 2 2024-01-08T14:00:00.000"),
                           QStringLiteral("2 1 0 -0.5 2024-01-09T14:00:00.000"),
                           QStringLiteral("3 0 0 0 2024-01-10T14:00:00.000"),
                           QStringLiteral("4 1 1 0 2024-01-11T14:00:00.000")}));
    // A job out of the plan leaves the table with the next fill.
    Steps(e_).DelJobFromSchedule(1, -1);
    ASSERT_TRUE(e_.SaveJobsReserve());
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select count(*) from v_jobs where v_job=1")),
              QStringList{QStringLiteral("0")});
}

// ---- the groups of the capacity chart ----

TEST_F(Usage, GroupRoundTrip) {
    ASSERT_TRUE(e_.SaveGroup({QStringLiteral(" presses "), {3, 1}, QStringLiteral("2=day, 4=night")}));
    ASSERT_TRUE(e_.SaveGroup({QStringLiteral("lathes"), {2}, {}}));
    EXPECT_EQ(e_.GroupNames(), (QStringList{QStringLiteral("lathes"), QStringLiteral("presses")}));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select gr_wp from twpgroup where gr_name='presses'")),
              QStringList{QStringLiteral("3,1,")});
    // Saving an existing name changes it in place.
    ASSERT_TRUE(e_.SaveGroup({QStringLiteral("presses"), {1, 2, 3}, QStringLiteral("5")}));
    const auto g = e_.LoadGroup(QStringLiteral("presses"));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->wp, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g->humanCapacity, QStringLiteral("5"));
    EXPECT_FALSE(e_.LoadGroup(QStringLiteral("none")).has_value());
    EXPECT_FALSE(e_.SaveGroup({QStringLiteral("  "), {1}, {}}));
    ASSERT_TRUE(e_.DeleteGroup(QStringLiteral("lathes")));
    EXPECT_EQ(e_.GroupNames(), QStringList{QStringLiteral("presses")});
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST(ChartRows, TokensAfterTheTitle) {
    EXPECT_EQ(TF_JobUnit::ChartRows(QStringLiteral("(a [9] b)[1][12]")), (std::vector<int>{1, 12}));
    EXPECT_EQ(TF_JobUnit::ChartRows(QStringLiteral("[3][x][4]")), (std::vector<int>{3, 4}));
    EXPECT_TRUE(TF_JobUnit::ChartRows(QString()).empty());
}

// ---- the report windows' queries ----

// Runs a report query as a grid would: its text with its parameters bound.
QStringList ReportRows(const TReportQuery& r, const QSqlDatabase& db) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.prepare(r.sql)) << r.sql.toStdString();
    for (const auto& [name, value] : r.params) q.bindValue(QLatin1Char(':') + name, value);
    EXPECT_TRUE(q.exec()) << r.sql.toStdString();
    QStringList rows;
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
        rows << row.join(QLatin1Char(' '));
    }
    return rows;
}

// Workplaces Press (1) and Lathe (2, the higher preference); usage of two
// workplaces and three days, with rows each report must leave out; an
// exported plan around 2024-01-08 .. 2024-01-10.
class ReportQueries : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from v_wpusage; delete from m_scheduled; delete from tworkplace;"
            "insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_prefer, wkp_capacity) values "
            "(1, 'Press', 'P1', 1, 1), (2, 'Lathe', 'L2', 5, 2);"
            // The per-day summaries (u_end < 0); a day without usage is no report row.
            "insert into v_wpusage (u_wp, u_day, u_len, u_td, u_usage, u_usage_days, u_end) values "
            "(0, '2024-01-09', 0, 0, 40, 30, -2), (0, '2024-01-08', 0, 0, 20, 20, -1), "
            "(0, '2024-01-10', 0, 0, 0, 30, -3),"
            // Workplace days: with work (u_end 0, the last day 1), without, and the overall summary (99).
            "(1, '2024-01-08', 480, 240, 50, 50, 0), (2, '2024-01-08', 480, 120, 25, 25, 1), "
            "(2, '2024-01-09', 480, 0, 0, 25, 1), (1, '2024-01-09', 0, 0, 0, 50, 0), (1, null, 960, 240, 25, 25, 99);"
            "insert into m_scheduled (sh_wp, sh_op, sh_start, sh_stop) values "
            "(1, 11, '2024-01-08 06:00', '2024-01-08 10:00'), (2, 21, '2024-01-08 08:00', '2024-01-08 09:00'), "
            "(1, 13, '2024-01-07 22:00', '2024-01-08 02:00'), (1, 14, '2024-01-09 20:00', '2024-01-10 02:00')"));
    }
};

TEST_F(ReportQueries, UsageListsDaysAndWorkplacesWithWorkOnly) {
    EXPECT_EQ(ReportRows(UsageDaysQuery(), db_->db()),
              (QStringList{QStringLiteral("2024-01-08T00:00:00.000 20 20"),
                           QStringLiteral("2024-01-09T00:00:00.000 40 30")}));
    // Named through the workplace table; on one day the higher preference first.
    QStringList named;
    for (const QString& row : ReportRows(UsageWorkplacesQuery(), db_->db()))
        named << row.section(QLatin1Char(' '), 0, 1) + QLatin1Char(' ') + row.section(QLatin1Char(' '), 9, 10);
    EXPECT_EQ(named, (QStringList{QStringLiteral("Lathe L2 480 120"), QStringLiteral("Press P1 480 240")}));
}

TEST_F(ReportQueries, OperationPlanTakesTheWorkplaceAndTheTasksInsideTheDates) {
    struct Case {
        int wp;
        QDate from, to;
        QStringList ops;  // by workplace name, then start
    } cases[] = {
        {0, QDate(2024, 1, 8), QDate(2024, 1, 10), {QStringLiteral("21"), QStringLiteral("11")}},
        {1, QDate(2024, 1, 8), QDate(2024, 1, 10), {QStringLiteral("11")}},
        {2, QDate(2024, 1, 8), QDate(2024, 1, 10), {QStringLiteral("21")}},
        {0, QDate(2024, 1, 7), QDate(2024, 1, 11),
         {QStringLiteral("21"), QStringLiteral("13"), QStringLiteral("11"), QStringLiteral("14")}},
        {3, QDate(2024, 1, 7), QDate(2024, 1, 11), {}},
    };
    for (const Case& c : cases) {
        const TReportQuery q = WorkplaceOperationPlanQuery(c.wp, c.from, c.to);
        QStringList ops;
        const int opColumn = 15;  // sh_op
        for (const QString& row : ReportRows(q, db_->db())) ops << row.split(QLatin1Char(' ')).at(opColumn);
        EXPECT_EQ(ops, c.ops) << "workplace " << c.wp << " from " << c.from.toString(Qt::ISODate).toStdString();
    }
}

TEST_F(ReportQueries, WorkplaceItemsByName) {
    const auto items = WorkplaceItems(db_->db());
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].id, 2);
    EXPECT_EQ((*items)[0].name, QStringLiteral("Lathe"));
    EXPECT_EQ((*items)[1].id, 1);
    EXPECT_FALSE(WorkplaceItems(QSqlDatabase()).has_value());
}

}  // namespace
}  // namespace merota
