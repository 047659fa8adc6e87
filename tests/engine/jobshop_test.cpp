// Classic job-shop instances: reading the text form, and an imported instance
// planned end to end with resolution into a plan a machine can run.
#include "common/convert.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <memory>
#include <vector>

namespace merota {
namespace {

// The valid inputs all give 2 jobs, 3 machines and the same route. Each error names the line on
// which the reader stopped.
TEST(JobShopText, ReadsInstancesAndNamesTheFaultyLine) {
    struct Case {
        const char* text;
        const char* error;  // nullptr: read
    };
    const std::vector<Case> cases = {
        {"2 3\n0 5 2 1\n1 4\n", nullptr},
        {"\n  2 3 \r\n\n0 5\t2 1\r\n1 4", nullptr},  // blank lines, tabs and CR are spacing
        {"", "line 1: no instance: the file is empty"},
        {"2\n0 5\n", "line 1: the first line must give the number of jobs and of machines"},
        {"0 3\n", "line 1: the first line must give the number of jobs and of machines"},
        {"2 3\n0 5 x 1\n1 4\n", "line 2: \"x\" is not a whole number"},
        {"2 3\n0 5 2\n1 4\n", "line 2: a job line holds pairs of machine and duration"},
        {"2 3\n0 5 3 1\n1 4\n", "line 2: machine 3 is not one of 0 .. 2"},
        {"2 3\n0 5\n1 -4\n", "line 3: duration -4 is negative"},
        {"2 3\n0 5\n", "line 3: 2 jobs announced, 1 job lines found"},
        {"2 3\n0 5\n1 4\n2 2\n", "line 4: more job lines than the 2 jobs announced"},
        // A header beyond what the tables and the planner take fails at once.
        {"1 2000000000\n0 5\n", "line 1: 2000000000 machines: the planner loads at most 8999 workplaces"},
        {"1 9000\n0 5\n", "line 1: 9000 machines: the planner loads at most 8999 workplaces"},
        {"2000000000 3\n0 5\n", "line 1: 2000000000 jobs: at most 1073741823 jobs fit the source tables"},
        {"1 99999999999\n0 5\n", "line 1: \"99999999999\" is not a whole number"},
    };
    // Each input is parsed into a fresh instance and error string.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JobShopInstance instance;
        QString error;
        const bool ok = ParseJobShop(QString::fromLatin1(c.text), &instance, &error);
        if (c.error == nullptr) {
            ASSERT_TRUE(ok) << error.toStdString();
            EXPECT_EQ(instance.jobs, 2);
            EXPECT_EQ(instance.machines, 3);
            // The route holds one list per job, each of (machine, duration) pairs in order. Job 0
            // uses machine 0 for 5 and then machine 2 for 1.
            const std::vector<std::vector<std::pair<int, int>>> route = {{{0, 5}, {2, 1}}, {{1, 4}}};
            EXPECT_EQ(instance.route, route);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.toStdString(), c.error);
        }
    }
}

class JobShopImport : public test::DatabaseSuite {
protected:
    void SetUp() override {
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
    }

    using Lines = std::vector<std::string>;
    // Runs sql, fails the test if it does not execute, and joins each row's cells with single
    // spaces.
    Lines Rows(const char* sql) {
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        Lines rows;
        while (q.next()) {
            QStringList cells;
            for (int c = 0; c < q.record().count(); ++c) cells << q.value(c).toString();
            rows.push_back(cells.join(u' ').toStdString());
        }
        return rows;
    }

    TF_JobUnit engine_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(JobShopImport, WritesOneJobPerLineOnRoundTheClockMachines) {
    JobShopInstance instance;
    QString error;
    // Job 1 uses machine 0 for 30 and then machine 1 for 20. Job 2 uses machine 1 for 10 and then
    // machine 0 for 5.
    ASSERT_TRUE(ParseJobShop(QStringLiteral("2 2\n0 30 1 20\n1 10 0 5\n"), &instance, &error));
    // Old rows of every table go, whatever they held.
    db_->exec(QStringLiteral("insert into tholiday (hd_day) values ('2026-01-06')"));
    const QDateTime release(QDate(2026, 1, 5), QTime(6, 0));
    engine_.ImportJobShop(instance, release);

    // A single day type A, working from 06:00 to 06:00 the next day.
    EXPECT_EQ(Rows("select wd_type, wd_intervals from tdays"), Lines{"A 06:00-06:00"});
    EXPECT_EQ(Rows("select count(*) from tholiday"), Lines{"0"});
    // Machine numbers 0 and 1 become workplace ids 1 and 2, each with type A in all eight slots.
    EXPECT_EQ(Rows("select wkp_id, wkp_days, wkp_capacity from tworkplace order by wkp_id"),
              (Lines{"1 AAAAAAAA 1", "2 AAAAAAAA 1"}));
    // Due when all 65 minutes of work could be done one after the other.
    EXPECT_EQ(Rows("select job_id, job_start, job_stop, job_deadline from tjob order by job_id"),
              (Lines{"1 2026-01-05T06:00:00.000 2026-01-05T07:05:00.000 0",
                           "2 2026-01-05T06:00:00.000 2026-01-05T07:05:00.000 0"}));
    // Each job gets one arc with its own node pair: 1 to 2 for job 1, and 3 to 4 for job 2.
    EXPECT_EQ(Rows("select net_id, net_job_id, net_a_id, net_b_id from tnetwork order by net_id"),
              (Lines{"1 1 1 2", "2 2 3 4"}));
    EXPECT_EQ(Rows("select seq_id, seq_net_id from tsequence order by seq_id"),
              (Lines{"1 1", "2 2"}));
    // Per line, operation indexes run 1 and 2. td and tij both equal the duration, setup is 0, and
    // capacity is 1.
    EXPECT_EQ(Rows("select opr_seq_id, opr_ix, opr_wkp_id, opr_td, opr_tij, opr_ts, opr_capacity "
                                  "from toperation order by opr_id"),
              (Lines{"1 1 1 30 30 0 1", "1 2 2 20 20 0 1", "2 1 2 10 10 0 1", "2 2 1 5 5 0 1"}));
    EXPECT_TRUE(sink_->boxes.empty());
}

// A failure half way leaves every source table as it was.
TEST_F(JobShopImport, AFailedImportLeavesTheSourceTables) {
    // One recognisable row in each source table, so that any write left behind by the failed
    // import shows up.
    db_->exec(QStringLiteral(
        "delete from tdays; delete from tholiday; delete from tpause; delete from tworkplace; delete from tjob;"
        "delete from tnetwork; delete from tsequence; delete from toperation;"
        "insert into tdays (wd_type, wd_intervals) values ('X', '07:00-15:00');"
        "insert into tholiday (hd_day) values ('2026-01-06');"
        "insert into tpause (pa_ma, pa_day, pa_daytype) values (7, '2026-01-07', '0');"
        "insert into tworkplace (wkp_id, wkp_days) values (7, 'XXXXX000');"
        "insert into tjob (job_id, job_name) values (70, 'kept');"
        "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (71, 70, 1, 2);"
        "insert into tsequence (seq_id, seq_net_id) values (72, 71);"
        "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
        "values (73, 72, 7, 1, 10, 10)"));
    const char* const tables[] = {"tdays",    "tholiday",  "tpause",    "tworkplace",
                                  "tjob",     "tnetwork",  "tsequence", "toperation"};
    // Lists each table's name followed by its rows, so a change in any of the eight tables breaks
    // the comparison.
    auto contents = [&] {
        Lines all;
        for (const char* t : tables) {
            const Lines rows = Rows((std::string("select * from ") + t).c_str());
            all.push_back(t);
            all.insert(all.end(), rows.begin(), rows.end());
        }
        return all;
    };
    const Lines before = contents();
    JobShopInstance instance;
    QString error;
    ASSERT_TRUE(ParseJobShop(QStringLiteral("2 2\n0 30 1 20\n1 10 0 5\n"), &instance, &error));
    // The operations, written last, are refused.
    db_->exec(QStringLiteral("alter table toperation add constraint merota_refuse check (opr_name <> 'J0-M0')"));
    EXPECT_THROW(engine_.ImportJobShop(instance, QDateTime(QDate(2026, 1, 5), QTime(6, 0))), CommandAborted);
    // The constraint is dropped right away, so the sound import below can write its operations.
    db_->exec(QStringLiteral("alter table toperation drop constraint merota_refuse"));
    EXPECT_EQ(contents(), before);
    // Exactly one box is shown, and its text names the failing command.
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("ImportJobShop: "))) << sink_->boxes[0].text.toStdString();

    // A sound import replaces them, exceptions included.
    sink_->boxes.clear();
    engine_.ImportJobShop(instance, QDateTime(QDate(2026, 1, 5), QTime(6, 0)));
    // The seeded pause and job 70 are gone. Only the imported jobs 1 and 2 remain.
    EXPECT_EQ(Rows("select count(*) from tpause"), Lines{"0"});
    EXPECT_EQ(Rows("select job_id from tjob order by job_id"), (Lines{"1", "2"}));
    EXPECT_TRUE(sink_->boxes.empty());
}

// A Start opens an empty plan that stops where it starts, with or without jobs.
TEST_F(JobShopImport, AnEmptyPlanStopsWhereItStarts) {
    JobShopInstance instance;
    QString error;
    ASSERT_TRUE(ParseJobShop(QStringLiteral("1 1\n0 30\n"), &instance, &error));
    const QDateTime release(QDate(2026, 1, 5), QTime(6, 0));
    // Date plus 0.25 day is 06:00, the release time as a day fraction.
    const double start = DateToDt(release.date()) + 0.25;
    for (const bool jobs : {true, false}) {
        SCOPED_TRACE(jobs ? "one job" : "no job");
        engine_.ImportJobShop(instance, release);
        // On the second pass the job rows are removed after the import, leaving only days and
        // workplaces.
        if (!jobs) db_->exec(QStringLiteral("delete from tjob"));
        TJobUnitTestAccess::State(engine_).aCopyData = false;
        engine_.LoadDays();
        // Workplaces are loaded from 60 days before the start date.
        engine_.LoadWPListFromStart(std::floor(start) - 60);
        engine_.StartGantt(DtToMin(start));
        // With nothing placed, the plan's stop equals its start.
        EXPECT_EQ(engine_.plan().fSchedule.pStart, DtToMin(start));
        EXPECT_EQ(engine_.plan().fSchedule.pStop, DtToMin(start));
    }
}

// The due time is counted on the wall clock, also across the hour the local
// clock skips in spring.
TEST_F(JobShopImport, DueTimeIsCountedOnTheWallClock) {
    // 2024-03-31 is the European spring clock change. 01:00 plus 65 wall-clock minutes gives
    // 02:05, a local time the clock skips; counting elapsed time would give 03:05 instead.
    test::ScopedTimeZone berlin;
    JobShopInstance instance;
    QString error;
    ASSERT_TRUE(ParseJobShop(QStringLiteral("1 1\n0 65\n"), &instance, &error));
    engine_.ImportJobShop(instance, QDateTime(QDate(2024, 3, 31), QTime(1, 0)));
    EXPECT_EQ(Rows("select date_format(job_start, '%Y-%m-%d %H:%i'), date_format(job_stop, '%Y-%m-%d %H:%i') "
                   "from tjob"),
              Lines{"2024-03-31 01:00 2024-03-31 02:05"});
    EXPECT_TRUE(sink_->boxes.empty());
}

// Planned with resolution, an instance gives a plan a shop can run: no machine
// does two things at once, every job's operations follow each other, and an
// operation works its full duration across midnight and the 06:00 day start.
TEST_F(JobShopImport, ResolvedPlanRunsOnTheMachines) {
    JobShopInstance instance;
    QString error;
    // Job totals are 1800, 1900 and 1500 minutes. Each job starts on a different machine: 0, 1 and
    // 2.
    ASSERT_TRUE(ParseJobShop(QStringLiteral("3 3\n"
                                            "0 600 1 900 2 300\n"
                                            "1 700 0 400 2 800\n"
                                            "2 500 0 650 1 350\n"),
                             &instance, &error));
    const QDateTime release(QDate(2026, 1, 5), QTime(6, 0));
    engine_.ImportJobShop(instance, release);
    const double start = DateToDt(release.date()) + 0.25;
    engine_.LoadDays();
    engine_.LoadWPListFromStart(std::floor(start) - 60);
    engine_.StartGantt(DtToMin(start));
    // Schedules with resolution the arc rows that MarkJobNTRows marks.
    engine_.ScheduleSequencesResolved(engine_.MarkJobNTRows(-1));

    struct Span {
        int job, ix, start, stop;
    };
    std::map<int, std::vector<Span>> byMachine, byJob;
    int latest = 0, count = 0;
    // Collects the active tasks only. Each one must be conflict-free and span exactly its own
    // duration.
    for (const TWppRec& row : engine_.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task) {
            if (t.active != 1) continue;
            ++count;
            EXPECT_EQ(t.konflikt, 0) << "operation " << t.op;
            EXPECT_EQ(t.stop - t.start, t.td) << "operation " << t.op << " works its whole duration";
            const Span s{t.job, t.op_ix, t.start, t.stop};
            byMachine[row.wp].push_back(s);
            byJob[t.job].push_back(s);
            latest = std::max(latest, t.stop);
        }
    // Three jobs with three operations each.
    EXPECT_EQ(count, 9);
    // Sorted by start, a machine's spans must never overlap.
    for (auto& [wp, spans] : byMachine) {
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        for (std::size_t k = 1; k < spans.size(); ++k)
            EXPECT_LE(spans[k - 1].stop, spans[k].start) << "machine " << wp;
    }
    for (auto& [job, spans] : byJob) {
        // Sorted by operation index, each job's spans must follow one another. Because the first
        // machines differ, every job can begin at the plan start.
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.ix < b.ix; });
        ASSERT_EQ(spans.size(), 3u);
        // The three jobs begin on three different machines.
        EXPECT_EQ(spans[0].start, DtToMin(start)) << "job " << job;
        for (std::size_t k = 1; k < spans.size(); ++k)
            EXPECT_LE(spans[k - 1].stop, spans[k].start) << "job " << job;
    }
    // No plan of this instance is shorter than its longest job (1900 minutes).
    EXPECT_GE(latest - DtToMin(start), 1900);
    EXPECT_TRUE(sink_->boxes.empty());
}

}  // namespace
}  // namespace merota
