// Every way of building a plan, over seeded random source sets, gives a plan
// the verifier finds sound: only "no resolution" may leave capacity
// overloads, and the resolving commands only those the engine marks itself.
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/historystore.h"
#include "engine/improve/improve.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/verifier.h"
#include "enginehelpers.h"
#include "randomset.h"
#include "testdb.h"

#include <QDate>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace merota {
namespace {

enum class Strategy { NoResolution, Resolved, ByStartUntilClear, Improve, ImproveTwoThreads };

std::string StrategyName(Strategy s);

// The table's rows name their strategy in a failure.
void PrintTo(Strategy s, std::ostream* os) {
    *os << StrategyName(s);
}

std::string StrategyName(Strategy s) {
    switch (s) {
        case Strategy::NoResolution: return "NoResolution";
        case Strategy::Resolved: return "OkSchedule";
        case Strategy::ByStartUntilClear: return "ByStartUntilClear";
        case Strategy::Improve: return "ImprovePlan";
        case Strategy::ImproveTwoThreads: return "ImprovePlanTwoThreads";
    }
    return "?";
}

// A capacity finding the engine owns up to: a task it marks as in conflict
// lies on that workplace within the overloaded stretch.
bool EngineMarksIt(const TF_JobUnit& e, const PlanFinding& f) {
    for (const TWppRec& row : e.plan().fSchedule.wpp) {
        if (row.wp != f.wp) continue;
        for (const TTaskRec& t : row.task)
            if (t.active == 1 && t.konflikt == 1 && t.start < f.stop && t.stopMa > f.start) return true;
    }
    return false;
}

// The broken findings the strategy may not leave.
std::vector<PlanFinding> Faults(const TF_JobUnit& e, Strategy s, const std::vector<PlanFinding>& findings) {
    std::vector<PlanFinding> faults;
    for (const PlanFinding& f : findings) {
        if (!f.broken) continue;
        if (f.rule == PlanRule::Capacity && (s == Strategy::NoResolution || EngineMarksIt(e, f))) continue;
        faults.push_back(f);
    }
    return faults;
}

std::string Describe(const std::vector<PlanFinding>& findings) {
    std::string s;
    for (const PlanFinding& f : findings)
        s += "\n  " + PlanRuleName(f.rule).toStdString() + ": " + f.text.toStdString();
    return s;
}

// A fresh engine over the source tables as they are, after a Start.
class Engine {
public:
    Engine(const QSqlDatabase& db, double planStart) {
        e.setDatabase(db);
        e.setHistoryStore(std::make_unique<THistoryMemory>());
        TJobUnitTestAccess::State(e).fServer = 2;
        test::RunStartStages(e, planStart);
    }
    TF_JobUnit e;
};

// The plan a strategy builds; the fixed times are captured where the
// strategy must keep them (before "Improve plan").
std::optional<PlanFixedTimes> Build(TF_JobUnit& e, Strategy s) {
    switch (s) {
        case Strategy::NoResolution:
            e.ScheduleSequences(e.MarkJobNTRows(-1));
            return std::nullopt;
        case Strategy::Resolved:
            e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));
            return std::nullopt;
        case Strategy::ByStartUntilClear:
            // As a planner would: pressed again while that lowers the tasks in conflict.
            e.ScheduleSequences(e.MarkJobNTRows(-1));
            for (int left = test::ConflictTasks(e); e.CapScheduleByStartFirst();) {
                const int now = test::ConflictTasks(e);
                if (now == 0 || now >= left) break;
                left = now;
            }
            return std::nullopt;
        case Strategy::Improve:
        case Strategy::ImproveTwoThreads: {
            e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));
            PlanFixedTimes fixed = CaptureFixedTimes(e);
            ImproveOptions o;
            o.seconds = 0;
            o.seed = 1;
            o.threads = s == Strategy::ImproveTwoThreads ? 2 : 1;
            o.maxIterations = 300;
            o.checkMoves = true;
            EXPECT_EQ(e.ImprovePlan(o).moveMismatches, 0) << "a move re-timed only in part differs from a full placement";
            return fixed;
        }
    }
    return std::nullopt;
}

class PlanCheck : public test::DatabaseSuite, public ::testing::WithParamInterface<std::tuple<int, Strategy>> {
protected:
    test::LogCapture log_;  // the resolution logs what it leaves in conflict
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_P(PlanCheck, ThePlanKeepsEveryRule) {
    const auto [seed, strategy] = GetParam();
    db_->exec(test::RandomSourceSetSql(static_cast<std::uint32_t>(seed)));
    Engine run(db_->db(), test::kRandomSetPlanStart);
    ASSERT_FALSE(HasFatalFailure());
    const std::optional<PlanFixedTimes> fixed = Build(run.e, strategy);
    const std::vector<PlanFinding> findings = VerifyPlan(run.e, fixed ? &*fixed : nullptr);
    const std::vector<PlanFinding> faults = Faults(run.e, strategy, findings);
    EXPECT_TRUE(faults.empty()) << faults.size() << " broken:" << Describe(faults);
    // No demand here exceeds its workplace's capacity: "OK - Schedule" can
    // clear every conflict, and Improve plan starts from its plan.
    if (strategy == Strategy::Resolved || strategy == Strategy::Improve || strategy == Strategy::ImproveTwoThreads) {
        EXPECT_EQ(test::ConflictTasks(run.e), 0) << log_.Text().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, PlanCheck,
                         ::testing::Combine(::testing::Range(1, 11),
                                            ::testing::Values(Strategy::NoResolution, Strategy::Resolved,
                                                              Strategy::ByStartUntilClear, Strategy::Improve,
                                                              Strategy::ImproveTwoThreads)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Strategy>>& p) {
                             return "seed" + std::to_string(std::get<0>(p.param)) + "_" +
                                    StrategyName(std::get<1>(p.param));
                         });

// ---- plans reduced from the table's failures ----

// A deadline job is placed back from its due date, Wednesday 2024-01-10
// 00:00. Its operation 111 runs 120 minutes on a day shift 08:00-16:00 and
// lets its successor start after 60 (tij < td); the successor, one hour
// around the clock, starts Tuesday 23:00. The 60 minutes end with Tuesday's
// shift at 16:00, so that is 111's stop; the rest of its machine time runs
// Wednesday 08:00-09:00.
class ReducedPlans : public test::DatabaseSuite {
protected:
    test::LogCapture log_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(ReducedPlans, ARunOnTimeEndingWithAShiftIsTheStop) {
    const QString common = QStringLiteral(
        "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
        "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
        "delete from s_save; delete from tconfig;"
        "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
        "truncate table t_nd; truncate table t_cpm;"
        "insert into tdays (wd_type, wd_intervals) values ('A', '00:00-00:00'), ('D', '08:00-16:00');"
        "insert into tworkplace (wkp_id, wkp_days) values (1, 'AAAAAAAA'), (2, 'DDDDDDDD');"
        "insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline) "
        "values (1, 'J1', '2024-01-08', '2024-01-10', 0, 1);");
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"the successor in the same arc",
         "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (11, 1, 101, 102);"
         "insert into tsequence (seq_id, seq_net_id, seq_name) values (11, 11, 'S11');"
         "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
         "values (111, 11, 2, 1, 120, 60), (112, 11, 1, 2, 60, 60);"},
        {"the successor in the next arc",
         "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (11, 1, 101, 102), (12, 1, 102, 103);"
         "insert into tsequence (seq_id, seq_net_id, seq_name) values (11, 11, 'S11'), (12, 12, 'S12');"
         "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) "
         "values (111, 11, 2, 1, 120, 60), (121, 12, 1, 1, 60, 60);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_->exec(common + QString::fromLatin1(c.sql));
        Engine run(db_->db(), test::kRandomSetPlanStart);
        ASSERT_FALSE(HasFatalFailure());
        run.e.ScheduleSequencesResolved(run.e.MarkJobNTRows(-1));
        const std::vector<PlanFinding> faults = Faults(run.e, Strategy::Resolved, VerifyPlan(run.e));
        EXPECT_TRUE(faults.empty()) << faults.size() << " broken:" << Describe(faults);
    }
}

// ---- the random sets themselves ----

class RandomSet : public test::DatabaseSuite {};

int Count(const QSqlDatabase& db, const char* sql) {
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
    return q.next() ? q.value(0).toInt() : -1;
}

TEST_F(RandomSet, TheSameSeedGivesTheSameSetAndEverySetPassesTheDataCheck) {
    EXPECT_EQ(test::RandomSourceSetSql(3), test::RandomSourceSetSql(3));
    EXPECT_NE(test::RandomSourceSetSql(3), test::RandomSourceSetSql(4));
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // What the sets promise, counted over the seeds of the plan table.
    const char* const kFeatures[] = {
        "select count(*) from toperation where opr_started = 1",
        "select count(*) from toperation where opr_started = -1",
        "select count(*) from toperation where opr_tij < opr_td",
        "select count(*) from toperation where opr_tij > opr_td",
        "select count(*) from toperation where opr_capacity = 0.5",
        "select count(*) from tworkplace where wkp_capacity = 1.5",
        "select count(*) from tjob where job_deadline = 1",
        "select count(*) from tpause where pa_daytype = '0'",
        "select count(*) from (select net_b_id from tnetwork group by net_b_id having count(*) > 1) j",
        "select count(*) from (select net_a_id from tnetwork group by net_a_id having count(*) > 1) f",
    };
    std::vector<int> seen(std::size(kFeatures), 0);
    for (int seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        db_->exec(test::RandomSourceSetSql(static_cast<std::uint32_t>(seed)));
        auto sink = std::make_shared<RecordingSink>();
        ScopedMessageSink guard(sink);
        TF_JobUnit e;
        e.setDatabase(db_->db());
        TJobUnitTestAccess::State(e).fServer = 2;
        ASSERT_TRUE(e.CopyData());
        EXPECT_TRUE(e.ValidData(dir.path())) << (sink->boxes.empty() ? "" : sink->boxes[0].text.toStdString());
        const int jobs = Count(db_->db(), "select count(*) from tjob");
        const int workplaces = Count(db_->db(), "select count(*) from tworkplace");
        EXPECT_TRUE(jobs >= 12 && jobs <= 25) << jobs;
        EXPECT_TRUE(workplaces >= 6 && workplaces <= 10) << workplaces;
        for (std::size_t k = 0; k < seen.size(); ++k) seen[k] += Count(db_->db(), kFeatures[k]);
    }
    for (std::size_t k = 0; k < seen.size(); ++k) EXPECT_GT(seen[k], 0) << kFeatures[k];
}

// ---- the big generated set ----

class BigSet : public test::DatabaseSuite {};

// "OK - Schedule" over the generators' big set: the verifier finds only the
// overloads the engine marks itself, and says how long it took.
TEST_F(BigSet, TheVerifierReadsAPlanOfThousandsOfOperations) {
    const test::LogCapture log;
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    TF_JobUnit e;
    e.setDatabase(db_->db());
    e.setHistoryStore(std::make_unique<THistoryMemory>());
    TJobUnitTestAccess::State(e).fServer = 2;
    test::GenerateSet(e, 7, true);
    const double start = DateToDt(QDate(2026, 1, 5)) + 0.25;
    test::StartOverSourceTables(e, start);
    e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));
    int live = 0;
    for (const TWppRec& row : e.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task) live += t.active == 1;
    ASSERT_GT(live, 5000);

    QElapsedTimer timer;
    timer.start();
    const std::vector<PlanFinding> findings = VerifyPlan(e);
    const qint64 ms = timer.elapsed();
    std::cout << "[ verify   ] " << live << " live tasks verified in " << ms << " ms, " << findings.size()
              << " findings\n";
    RecordProperty("verify_ms", static_cast<int>(ms));
    const std::vector<PlanFinding> faults = Faults(e, Strategy::Resolved, findings);
    EXPECT_TRUE(faults.empty()) << faults.size() << " broken:" << Describe(faults);
}

}  // namespace
}  // namespace merota
