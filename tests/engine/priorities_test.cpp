#include "common/convert.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "db/query.h"
#include "engine/core/jobunit.h"
#include "engine/network/priorities_sql.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDate>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

using Texts = std::vector<const char*>;

QStringList Q(const Texts& texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

// Plan start: Monday 2024-01-08 00:00; every workplace works around the clock.
const double kPlanStart = 45299.0;

// One job with a chain of arcs (nodes job*10+1, +2, …): arc k (from 1) has the
// id job*10+k and one operation of `td` minutes on workplace 1 (id arc*100).
struct Job {
    int id;
    int arcs = 1;
    int deadline = 0;
    double prefer = 100;
    int disabled = 0;
    int td = 60;
    const char* stop = "2024-03-01";
    const char* start = "2024-01-08";
};

QString JobSql(const Job& j) {
    QString s = QStringLiteral(
                    "insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline, "
                    "job_prefer) values (%1, 'J%1', '%6', '%2', %3, %4, %5);")
                    .arg(j.id)
                    .arg(QString::fromLatin1(j.stop))
                    .arg(j.disabled)
                    .arg(j.deadline)
                    .arg(j.prefer)
                    .arg(QString::fromLatin1(j.start));
    for (int k = 1; k <= j.arcs; ++k) {
        const int arc = j.id * 10 + k;
        s += QStringLiteral(
                 "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (%1, %2, %3, %4);"
                 "insert into tsequence (seq_id, seq_net_id, seq_name) values (%1, %1, 'S%1');"
                 "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
                 "values (%5, %1, 1, 1, %6, %6);")
                 .arg(arc)
                 .arg(j.id)
                 .arg(j.id * 10 + k)
                 .arg(j.id * 10 + k + 1)
                 .arg(arc * 100)
                 .arg(j.td);
    }
    return s;
}

class Priorities : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
            "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
            "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
            "truncate table t_nd; truncate table t_cpm; delete from s_save;"
            "insert into tdays (wd_type, wd_intervals) values ('C', '00:00-00:00');"
            "insert into tworkplace (wkp_id, wkp_days) values (1, 'CCCCCCCC')"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
    }

    // The engine's part of a Start over `jobs`, with these priority steps.
    void Start(const std::vector<Job>& jobs, double prefKoef = 0, double planStart = kPlanStart) {
        QString sql;
        for (const Job& j : jobs) sql += JobSql(j);
        db_->exec(sql);
        // A case stands for a new program run: the copy of the working tables
        // is skipped only on the second Start of one run.
        TJobUnitTestAccess::State(e_).aCopyData = false;
        test::RunStartStages(e_, planStart, prefKoef);
    }

    // The rows of `sql`, each as its values joined by blanks.
    static QStringList Rows(const QString& sql) {
        QStringList rows;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i)
                row << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            rows << row.join(QLatin1Char(' '));
        }
        return rows;
    }

    const TJobRec& JobOf(int id) { return e_.plan().fJobList.at(static_cast<std::size_t>(e_.FindJob(id))); }

    // Live tasks of arc `nt` in the schedule, and the colour they carry.
    int LiveTasks(int nt, int* color = nullptr) const {
        int n = 0;
        for (const TWppRec& row : e_.plan().fSchedule.wpp)
            for (const TTaskRec& t : row.task)
                if (t.nt == nt && t.active == 1) {
                    ++n;
                    if (color) *color = t.color;
                }
        return n;
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

// The computed columns of one job placed on a round-the-clock workplace:
// 60 minutes of work give a possible span of 1.2 x 60 + 10 = 82 minutes, and
// the work content (2 x 60 + 60) / 3 = 60 gives ((0.8 x 60 + 10) / 1440)^2.
TEST_F(Priorities, JobUpdateFillsComputedColumns) {
    Start({{.id = 4}});
    const double calc = std::pow((0.8 * 60 + 10) / 1440.0, 2);
    EXPECT_EQ(Rows(QStringLiteral("select jo_nt_cnt, jo_op_cnt, jo_zm, jo_km, jo_ok_start, jo_ok_stop, "
                                  "round(jo_tc*1440), jo_from_end from m_job")),
              QStringList{QStringLiteral("1 1 2024-01-08T00:00:00.000 2024-01-08T01:22:00.000 "
                                         "2024-01-08T00:00:00.000 2024-01-08T01:22:00.000 82 0")});
    EXPECT_NEAR(Rows(QStringLiteral("select jo_calc_pref from m_job")).value(0).toDouble(), calc, 1e-12);
    EXPECT_DOUBLE_EQ(JobOf(4).pref, calc);
    // Reserve: due 2024-03-01 00:00 minus the possible stop.
    const double rc = EncodeDate(2024, 3, 1) - (kPlanStart + 82 / 1440.0);
    EXPECT_NEAR(Rows(QStringLiteral("select jo_rc from m_job")).value(0).toDouble(), rc, 1e-9);
    EXPECT_TRUE(sink_->boxes.empty());
}

// The possible start and stop are wall-clock values: a job that starts in the
// hour the local clock skips in spring, or repeats in autumn, keeps them.
// Start-up cuts a release to its day, so that hour comes from the plan start.
TEST_F(Priorities, JobUpdateKeepsTimesInADaylightSavingChange) {
    test::ScopedTimeZone berlin;
    const struct {
        Job job;
        int month, day;
        const char* row;
    } cases[] = {
        {{.id = 4, .stop = "2024-04-01", .start = "2024-03-31"}, 3, 31,
         "4 2024-03-31 02:30 2024-03-31 03:52 2024-03-31 02:30 2024-03-31 03:52"},
        {{.id = 5, .stop = "2024-10-28", .start = "2024-10-27"}, 10, 27,
         "5 2024-10-27 02:30 2024-10-27 03:52 2024-10-27 02:30 2024-10-27 03:52"},
    };
    const QString f = QStringLiteral("'%Y-%m-%d %H:%i'");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.id);
        SetUp();
        const double at = EncodeDateTime({2024, c.month, c.day, 2, 30, 0, 0});
        Start({c.job}, 0, at);
        EXPECT_EQ(Rows(QStringLiteral("select jo_id, date_format(jo_zm, %1), date_format(jo_km, %1), "
                                      "date_format(jo_ok_start, %1), date_format(jo_ok_stop, %1) from m_job "
                                      "order by jo_id")
                           .arg(f)),
                  Q({c.row}));
        EXPECT_EQ(JobOf(c.job.id).start, DtToMin(at));
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

// Domination: shares of the computational preference blended with the user
// preference. Job 1 is disabled (in m_job, not loaded) and comes first by id.
TEST_F(Priorities, DominationSharesPairRowsWithJobsById) {
    struct Case {
        double calc2, calc3, k;
        double weight2, weight3, domination2, domination3;
        int reddest;  // job of the highest domination: the first palette colour
    };
    const std::vector<Case> cases = {
        {1, 2, 0, 100.0 / 3, 200.0 / 3, 100.0 / 3, 200.0 / 3, 3},
        {1, 3, 0, 25, 75, 25, 75, 3},
        {1, 3, 1, 25, 75, 30, 20, 1},  // user preferences 50 (disabled), 30, 20 of 100
        {1, 3, 0.5, 25, 75, 27.5, 47.5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        SetUp();
        Start({{.id = 1, .prefer = 50, .disabled = 1}, {.id = 2, .prefer = 30}, {.id = 3, .prefer = 20}});
        db_->exec(QStringLiteral(
                      "update m_job set jo_calc_pref=case jo_id when 2 then %1 when 3 then %2 else 0 end")
                      .arg(c.calc2)
                      .arg(c.calc3));
        ASSERT_TRUE(e_.MJobDomination());
        EXPECT_NEAR(JobOf(2).domination, c.weight2 / 100, 1e-9);
        double k = c.k;
        ASSERT_TRUE(e_.MJobRecalc(k));
        EXPECT_DOUBLE_EQ(k, c.k);
        ASSERT_TRUE(e_.MJobColors());
        const QStringList rows = Rows(QStringLiteral(
            "select jo_id, jo_full_domination, jo_domination, jo_color from m_job order by jo_id"));
        ASSERT_EQ(rows.size(), 3);
        const auto value = [&](int row, int col) {
            return rows[row].split(QLatin1Char(' '))[col].toDouble();
        };
        EXPECT_NEAR(value(0, 1), 0, 1e-9);
        EXPECT_NEAR(value(1, 1), c.weight2, 1e-9);
        EXPECT_NEAR(value(2, 1), c.weight3, 1e-9);
        EXPECT_NEAR(value(1, 2), c.domination2, 1e-9);
        EXPECT_NEAR(value(2, 2), c.domination3, 1e-9);
        EXPECT_NEAR(JobOf(2).domination, c.domination2, 1e-9);
        EXPECT_NEAR(JobOf(3).domination, c.domination3, 1e-9);
        // Red, stored + 1.
        EXPECT_EQ(value(c.reddest - 1, 3), 0x0000FF + 1);
    }
}

// The list: a deadline job (any value above 0) walks its network from the end,
// a forward job from the start; within equal priorities the ids decide.
TEST_F(Priorities, ListOrdersArcsByDirection) {
    struct Case {
        int deadline;
        Texts rows;  // g_nt g_cpm_ix g_deadline g_deadline_screen in g_ix order
    };
    const std::vector<Case> cases = {
        {0, {"51 1 0 0", "52 2 0 0", "53 3 0 0"}},
        {1, {"53 -3 1 1", "52 -2 1 1", "51 -1 1 1"}},
        {2, {"53 -3 1 2", "52 -2 1 2", "51 -1 1 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deadline);
        SetUp();
        Start({{.id = 5, .arcs = 3, .deadline = c.deadline}});
        EXPECT_EQ(Rows(QStringLiteral(
                      "select g_nt, g_cpm_ix, g_deadline, g_deadline_screen from m_jobnt order by g_ix")),
                  Q(c.rows));
        EXPECT_EQ(JobOf(5).deadline, c.deadline > 0 ? 1 : 0);
    }

    // Two equal jobs: their rows come in job id order, whatever the insert order.
    SetUp();
    Start({{.id = 7}, {.id = 6}});
    EXPECT_EQ(Rows(QStringLiteral("select g_job from m_jobnt order by g_ix")), Q({"6", "7"}));
    EXPECT_EQ(Rows(QStringLiteral("select g_no from m_jobnt order by g_ix")),
              Rows(QStringLiteral("select g_ix from m_jobnt order by g_ix")));
}

// A due date not after the plan start stops binding; a later one places the
// job backwards so that it ends on it.
TEST_F(Priorities, PastDeadlineIsDropped) {
    Start({{.id = 8, .deadline = 1, .stop = "2024-01-01", .start = "2023-12-20"},
           {.id = 9, .deadline = 1, .stop = "2024-01-20"}});
    EXPECT_EQ(Rows(QStringLiteral("select jo_id, jo_deadline, jo_from_end from m_job order by jo_id")),
              Q({"8 0 0", "9 1 1"}));
    EXPECT_EQ(JobOf(8).deadline, 0);
    EXPECT_EQ(JobOf(8).start, DtToMin(kPlanStart));
    EXPECT_EQ(JobOf(9).stop, DtToMin(EncodeDate(2024, 1, 20)));
    EXPECT_EQ(Rows(QStringLiteral("select g_job, g_deadline from m_jobnt order by g_ix")), Q({"9 1", "8 0"}));
}

// g_fix is the greatest running number of an arc's started operations, and
// "2 - domination" puts the higher numbers first: the started operations 1100,
// 2100 and 4100 are numbered 1, 2 and 3 by id.
TEST_F(Priorities, FixedArcsCarryTheirStartedOperationsNumber) {
    db_->exec(JobSql({.id = 1}) + JobSql({.id = 2}) + JobSql({.id = 3}) + JobSql({.id = 4}) +
              QStringLiteral("update toperation set opr_started=1 where opr_id in (1100, 2100, 4100)"));
    test::RunStartStages(e_, kPlanStart);
    EXPECT_EQ(Rows(QStringLiteral("select g_job, g_fix from m_jobnt order by ") +
                   QString::fromLatin1(kJobNTOrderDomination)),
              Q({"4 3", "2 2", "1 1", "3 0"}));
    EXPECT_TRUE(sink_->boxes.empty());
}

// A job whose first arc carries only excluded operations (41), or none (51),
// enters the list from its first arc that carries schedulable ones.
TEST_F(Priorities, JobsBehindAnArcWithNothingToScheduleEnterTheList) {
    db_->exec(JobSql({.id = 1}) + JobSql({.id = 2}) + JobSql({.id = 4, .arcs = 2}) +
              JobSql({.id = 5, .arcs = 2}) +
              QStringLiteral("update toperation set opr_started=-1 where opr_seq_id=41;"
                             "delete from toperation where opr_seq_id=51"));
    test::RunStartStages(e_, kPlanStart);
    EXPECT_EQ(Rows(QStringLiteral("select g_job, g_nt, g_cpm_ix from m_jobnt order by g_job, g_nt")),
              Q({"1 11 1", "2 21 1", "4 42 1", "5 52 1"}));
    ASSERT_EQ(e_.plan().fJobList.size(), 4u);
    for (int id : {4, 5}) {
        SCOPED_TRACE(id);
        const TJobRec& job = JobOf(id);
        ASSERT_EQ(job.nt.size(), 1u);
        EXPECT_EQ(job.nt[0].first, 1);
        EXPECT_EQ(job.start, DtToMin(kPlanStart));
        EXPECT_EQ(job.stop, DtToMin(kPlanStart) + 60);
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

// The work content written to tjob is the sum of (2 td + tij) / 3 over the
// job's operations with work, rounded once at the end (thirds rounded or cut
// one by one give other minutes); a disabled job gets it too, and tij of 1 or
// less counts as td. The list's arc sums count only the working operations.
TEST_F(Priorities, WorkContentAndArcSumsCountTheRightOperations) {
    // Operations as (arc, td, tij, started); arc k of job j is j*10+k.
    struct Op {
        int arc, td, tij, started;
    };
    const struct {
        Job job;
        std::vector<Op> ops;
        const char* tjob;  // job_calc_minutes job_op_count
    } cases[] = {
        {{.id = 2}, {{21, 2, 3, 0}, {21, 2, 3, 0}}, "5 2"},            // 14/3 = 4.67
        {{.id = 3}, {{31, 2, 3, 0}, {31, 0, 5, 0}}, "2 1"},            // 7/3, no work in the second
        {{.id = 4, .disabled = 1}, {{41, 4, 1, 0}}, "4 1"},            // tij taken as td
        {{.id = 5, .arcs = 2}, {{51, 1, 2, 0}, {52, 1, 2, 0}}, "3 2"},  // 4/3 + 4/3 = 2.67
        {{.id = 6, .arcs = 2}, {{61, 30, 90, -1}, {61, 30, 30, 0}, {62, 9, 9, 0}}, "89 3"},
    };
    QString sql;
    int id = 1000;
    for (const auto& c : cases) {
        sql += JobSql(c.job) + QStringLiteral("delete from toperation where opr_seq_id in (select net_id from "
                                              "tnetwork where net_job_id=%1);")
                                   .arg(c.job.id);
        for (const Op& o : c.ops)
            sql += QStringLiteral("insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij, "
                                  "opr_started) values (%1, %2, 1, %1, %3, %4, %5);")
                       .arg(++id)
                       .arg(o.arc)
                       .arg(o.td)
                       .arg(o.tij)
                       .arg(o.started);
    }
    db_->exec(sql);
    test::RunStartStages(e_, kPlanStart);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job.id);
        EXPECT_EQ(Rows(QStringLiteral("select job_calc_minutes, job_op_count from tjob where job_id=%1")
                           .arg(c.job.id)),
                  QStringList{QString::fromLatin1(c.tjob)});
    }
    // Arc 61 has one excluded operation: one counted, its td alone summed.
    EXPECT_EQ(Rows(QStringLiteral("select g_nt, g_op_cnt, g_tc from m_jobnt where g_job in (5, 6) order by g_nt")),
              Q({"51 1 1", "52 1 1", "61 1 30", "62 1 9"}));
    EXPECT_TRUE(sink_->boxes.empty());
}

// A job without work content has domination 0: its priority value is 0 and
// has no logarithm, which must not stop the list in strict mode.
TEST_F(Priorities, ZeroPriorityValueKeepsItsRow) {
    Start({{.id = 2, .td = 0}, {.id = 3}});
    EXPECT_TRUE(sink_->boxes.empty());
    EXPECT_EQ(Rows(QStringLiteral("select g_job, g_c0, g_c1, g_c6 from m_jobnt where g_job=2")),
              QStringList{QStringLiteral("2 0 NULL NULL")});
    const QStringList c = Rows(QStringLiteral("select g_c0, g_c1, g_c2, g_c3 from m_jobnt where g_job=3"));
    ASSERT_EQ(c.size(), 1);
    const QStringList v = c[0].split(QLatin1Char(' '));
    const double ln = std::log(v[0].toDouble());
    EXPECT_EQ(v[1].toInt(), std::lround(ln * 100));
    EXPECT_EQ(v[3].toInt(), std::lround(ln));
}

TEST(PrioritiesText, ChangeListsSplitAtSeparators) {
    struct Case {
        const char* list;
        std::vector<TF_JobUnit::TJobNTChange> items;
    };
    const std::vector<Case> cases = {
        {"1=57:256,", {{1, 57, 256}}},
        {"0=57:256,", {{0, 57, 256}}},
        {"-1=1234:16711681,1=5:3,", {{-1, 1234, 16711681}, {1, 5, 3}}},
        {"1=x:2,=5:6,1=7,1=8:9", {{1, 8, 9}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const auto items = TF_JobUnit::ParseJobNTChanges(QString::fromLatin1(c.list));
        ASSERT_EQ(items.size(), c.items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].schedule, c.items[i].schedule);
            EXPECT_EQ(items[i].nt, c.items[i].nt);
            EXPECT_EQ(items[i].color, c.items[i].color);
        }
    }
}

TEST(PrioritiesText, GridOrdersComeFromTheirColumns) {
    struct Case {
        const char* requested;
        const char* jobNT;
        const char* job;
    };
    const std::vector<Case> cases = {
        {"", "g_ix, g_no", "jo_domination desc,jo_calc_pref desc,jo_id"},
        {"JOB_NAME Desc", "job_name desc, g_no", "jo_domination desc,jo_calc_pref desc,jo_id"},
        {"seq_name, g_no desc", "seq_name, g_no desc", "jo_domination desc,jo_calc_pref desc,jo_id"},
        {"jo_name desc", "g_ix, g_no", "jo_name desc, jo_id"},
        {kJobNTOrderDomination, "g_fix desc, g_deadline desc, g_domination desc, g_cpm_ix, g_cpm_cpm, g_no",
         "jo_domination desc,jo_calc_pref desc,jo_id"},
        {"g_ix; drop table m_job", "g_ix, g_no", "jo_domination desc,jo_calc_pref desc,jo_id"},
        {"g_ix desc nulls", "g_ix, g_no", "jo_domination desc,jo_calc_pref desc,jo_id"},
        {"(select 1)", "g_ix, g_no", "jo_domination desc,jo_calc_pref desc,jo_id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(JobNTOrderBy(QString::fromLatin1(c.requested)), QString::fromLatin1(c.jobNT));
        EXPECT_EQ(JobGridOrderBy(QString::fromLatin1(c.requested)), QString::fromLatin1(c.job));
    }
}

// The change list in the grid's order runs for every column the grid shows.
TEST_F(Priorities, GridQueriesRunInEveryOrder) {
    Start({{.id = 2, .arcs = 2}});
    for (const QString& column : JobNTGridColumns()) {
        SCOPED_TRACE(column.toStdString());
        Rows(JobNTGridSql(column + QStringLiteral(" desc")));
        Rows(JobNTChangeListSql(column));
    }
    for (const QString& column : JobGridColumns()) Rows(JobGridSql(column));
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.prepare(JobNTJobGridSql()));
    q.bindValue(QStringLiteral(":p_id"), 2);
    ASSERT_TRUE(q.exec());
    int n = 0;
    while (q.next()) ++n;
    EXPECT_EQ(n, 2);
}

// Change lists reach the plan: added arcs get live tasks in the job colour,
// removed ones lose them; unknown arcs are skipped.
TEST_F(Priorities, ChangeListsBringArcsInAndOut) {
    Start({{.id = 5, .arcs = 2}});
    struct Step {
        const char* list;
        bool add;  // through fAddNT and ScheduleSequences, else ReLoadJobNT straight
        int answer, live51, live52;
    };
    const std::vector<Step> steps = {
        {"1=51:256,", true, 51, 1, 0}, {"1=999:256,", true, 0, 1, 0}, {"1=52:256,", false, 52, 1, 1},
        {"0=51:256,", false, 0, 0, 1}, {"-1=52:256,", true, 0, 0, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.list);
        const QString list = QString::fromLatin1(s.list);
        EXPECT_EQ(s.add ? e_.ScheduleSequences(list) : Steps(e_).ReLoadJobNT(list, false, false), s.answer);
        int color = 0;
        EXPECT_EQ(LiveTasks(51, &color), s.live51);
        EXPECT_EQ(LiveTasks(52, &color), s.live52);
        if (s.live51 + s.live52 > 0) {
            EXPECT_EQ(color, 256);
        }
        EXPECT_TRUE(e_.plan().fAddNT.empty());
    }
    EXPECT_EQ(JobOf(5).Scheduled, 0);
    EXPECT_TRUE(sink_->boxes.empty());

    // "OK - Schedule" keeps the arcs for conflict resolution with the job's colour.
    EXPECT_EQ(Steps(e_).ReLoadJobNT(QStringLiteral("1=52:4,1=51:4,"), true, false), 51);
    EXPECT_EQ(e_.plan().fAddNT, (std::vector<std::int32_t>{52, 51}));
    EXPECT_EQ(JobOf(5).color, 4);
}

// The sequence window's "OK - View" and an "OK - Schedule" that only takes
// arcs out close as every change does: the summary follows the plan, one
// history step each, one planChanged each.
TEST_F(Priorities, SequenceWindowChangesCloseAsPlanEdits) {
    Start({{.id = 5, .arcs = 2}});
    std::vector<TPlanChange> changes;
    QObject::connect(&e_, &TF_JobUnit::planChanged, [&](const TPlanChange& c) { changes.push_back(c); });
    const int wpi = e_.FindWp(1);
    ASSERT_GE(wpi, 1);
    const auto& row = e_.plan().fSchedule.wpp.at(static_cast<std::size_t>(wpi));
    struct Step {
        const char* list;
        bool view;  // "OK - View", else "OK - Schedule"
        int answer, live51, live52;
    };
    const std::vector<Step> steps = {
        {"1=51:256,", true, 51, 1, 0},
        {"0=51:256,", false, 0, 0, 0},  // only out: no resolution runs
        {"1=52:256,", false, 52, 0, 1},
    };
    int step = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.list);
        ++step;
        const QString list = QString::fromLatin1(s.list);
        EXPECT_EQ(s.view ? e_.ViewSequenceChanges(list) : e_.ResolveSequenceChanges(list), s.answer);
        EXPECT_EQ(LiveTasks(51), s.live51);
        EXPECT_EQ(LiveTasks(52), s.live52);
        EXPECT_EQ(row.hcnt, s.live51 + s.live52);
        ASSERT_EQ(static_cast<int>(changes.size()), step);
        EXPECT_EQ(changes.back().jobs, (std::vector<int>{5}));
        EXPECT_EQ(changes.back().rows, (std::vector<int>{wpi}));
        EXPECT_EQ(Rows(QStringLiteral("select count(distinct s_gr) from s_save")).value(0).toInt(), step);
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

// Marking rows as the window does, and bringing them into the plan.
TEST_F(Priorities, MarkedRowsEnterThePlan) {
    Start({{.id = 2, .arcs = 2}, {.id = 3}});
    const QString first = Rows(QStringLiteral("select concat(g_nt, ':', jo_color) from m_jobnt "
                                              "join m_job on jo_id=g_job order by g_ix limit 1"))
                              .value(0);
    EXPECT_EQ(e_.MarkJobNTRows(1), QStringLiteral("1=") + first + QLatin1Char(','));
    EXPECT_EQ(Rows(QStringLiteral("select g_Schedule from m_jobnt order by g_ix")), Q({"1", "0", "0"}));

    e_.ScheduleSequences(QStringLiteral("1=") + first + QLatin1Char(','));
    EXPECT_EQ(e_.plan().fSchedule.jobcnt, 1);
    // The next visit sends only the rows it changed.
    const QString rest = e_.MarkJobNTRows(-1);
    EXPECT_EQ(rest.count(QLatin1Char(',')), 2);
    EXPECT_FALSE(rest.contains(first));
    e_.ScheduleSequences(rest);
    // Each "OK - Schedule" is one history step holding the jobs it changed.
    EXPECT_EQ(Rows(QStringLiteral("select count(distinct s_gr) from s_save")), Q({"2"}));
    EXPECT_EQ(Rows(QStringLiteral("select s_job from s_save order by s_gr, s_job")), Q({"2", "2", "3"}));
    for (int nt : {21, 22, 31}) {
        EXPECT_EQ(LiveTasks(nt), 1) << nt;
    }
    EXPECT_EQ(e_.plan().fSchedule.jobcnt, 2);
    EXPECT_TRUE(sink_->boxes.empty());

    // The sequence list follows the chart again; a bar without a row is listed.
    db_->exec(QStringLiteral("update m_jobnt set g_Schedule=1"));
    Steps(e_).SetNtDisabled(22, 1, true);
    QTemporaryDir dir;
    QStringList bars = {QStringLiteral("j9o1i1w1n77J0I1")};
    for (const TWppRec& row : e_.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task)
            if (t.active == 1) bars << QStringLiteral("j%1o%2i1w1n%3J0I1").arg(t.job).arg(t.op).arg(t.nt);
    EXPECT_EQ(e_.SynchronJobNT(bars, dir.path()), 1);
    EXPECT_EQ(Rows(QStringLiteral("select g_nt, g_Schedule from m_jobnt order by g_nt")),
              Q({"21 1", "22 0", "31 1"}));
    QFile out(dir.filePath(QStringLiteral("Load_out.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(out.readAll()), QStringLiteral("j9n77\r\n"));
    out.close();
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text,
              QStringLiteral("Some sequences of jobs are not found in imported datas, count: 1"));
    // Once every bar has its row, the earlier list goes and no empty one is left.
    bars.removeFirst();
    EXPECT_EQ(e_.SynchronJobNT(bars, dir.path()), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Load_out.txt"))));
    // The same from the schedule's own bars: every one has its row.
    db_->exec(QStringLiteral("update m_jobnt set g_Schedule=0"));
    EXPECT_EQ(e_.SynchronJobNT(dir.path()), 0);
    EXPECT_EQ(Rows(QStringLiteral("select g_nt, g_Schedule from m_jobnt order by g_nt")),
              Q({"21 1", "22 0", "31 1"}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Load_out.txt"))));
    EXPECT_EQ(sink_->boxes.size(), 1u);

    // "all": the plan is rebuilt from the marked rows of coloured jobs.
    EXPECT_EQ(Steps(e_).ReLoadJobNT(QStringLiteral("all"), false, false), 0);
    for (int nt : {21, 31}) {
        EXPECT_EQ(LiveTasks(nt), 1) << nt;
    }
    EXPECT_EQ(LiveTasks(22), 0);
}

// The coefficient is stored in row 1 even when the row is missing.
TEST_F(Priorities, PreferenceCoefficientIsStored) {
    struct Case {
        double k;
        const char* stored;
    };
    for (const Case& c : std::vector<Case>{{0, "0.0000"}, {1, "1.0000"}, {0.12345, "0.1235"}}) {
        db_->exec(QStringLiteral("delete from tconfig where cf_code=1"));
        ASSERT_TRUE(e_.SavePrefKoef(c.k));
        EXPECT_EQ(ConfigValue(db_->db(), 1), QString::fromLatin1(c.stored));
        e_.GetConfig();
        EXPECT_NEAR(e_.plan().fPrefKoef, c.k, 0.00005);
    }
}

}  // namespace
}  // namespace merota
