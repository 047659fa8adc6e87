// "Why is this job late?": chains worked out by hand on small plans (behind
// another job, a hole too short, night, weekend, holiday, exception, release,
// transport, a started operation, a locked job), and on random sets and the
// big set the parts of every explanation add up to its finish.
#include "common/messages.h"
#include "engine/core/historystore.h"
#include "engine/core/jobunit.h"
#include "engine/core/listaccess.h"
#include "engine/statistics/explain.h"
#include "enginehelpers.h"
#include "randomset.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace merota {
namespace {

using test::at;
using test::dayType;

// One link a line: "op: waits | work", a wait as cause[/day][@op] minutes.
std::string Render(const JobExplanation& x) {
    std::string s;
    for (const ExplainLink& link : x.chain) {
        if (!s.empty()) s += " -> ";
        s += std::to_string(link.op) + ":";
        for (const ExplainWait& w : link.waits) {
            s += " " + ExplainCauseName(w.cause).toStdString();
            if (!w.day.isEmpty()) s += "/" + w.day.toStdString();
            if (w.behindOp) s += "@" + std::to_string(w.behindOp);
            s += " " + std::to_string(w.minutes);
        }
        s += " | " + std::to_string(link.workMinutes);
    }
    return s;
}

// The parts of an explanation cover finish - chain start exactly, wait by
// wait without gaps, and the lateness is finish - due.
void ExpectAddsUp(const JobExplanation& x) {
    std::int64_t sum = 0;
    for (const ExplainLink& link : x.chain) {
        sum += link.workMinutes;
        for (const ExplainWait& w : link.waits) {
            EXPECT_GT(w.minutes, 0) << "job " << x.job;
            EXPECT_LE(w.minutes, std::int64_t(w.to) - w.from) << "job " << x.job;
            sum += w.minutes;
        }
    }
    EXPECT_EQ(sum, std::int64_t(x.finish) - x.chainStart) << "job " << x.job << ": " << Render(x);
    EXPECT_EQ(x.lateness, std::int64_t(x.finish) - x.due) << "job " << x.job;
}

// Workplaces: 1 around the clock; 2 a day shift 06:00-14:00 Monday to Friday,
// no work on holidays (Wednesday 2024-01-10 is one); 3 like 2 with Thursday
// 2024-01-11 off by exception. The plan starts Monday 2024-01-08 06:00.
class PlanFixture {
public:
    struct Op {
        int wp, td;
        int tij = 0;  // 0: as td
        int started = 0;
    };

    PlanFixture() {
        TPlanState& s = TJobUnitTestAccess::State(e_);
        s.fDays = {dayType("C", "00:00-00:00"), dayType("D", "06:00-14:00")};
        const auto wp = [](int id, const char* days) { return test::Workplace(id, days); };
        TWPRec three = wp(3, "DDDDD000");
        three.ma.extra = {{at(3, 0), "0"}};
        s.fWpList = {WorkplaceSentinel(), wp(1, "CCCCCCCC"), wp(2, "DDDDD000"), three};
        s.fHoliList = {at(2, 0)};
        e_.SetPlanStart(at(0, 6));
        Steps(e_).ClearSchedule();
        Steps(e_).AddAllWp();
    }

    // Job `id` of one arc, its operations (ids id*100 + k) started at the
    // given minutes as the calendar times them.
    void Job(int id, std::int32_t release, std::int32_t due, const std::vector<Op>& ops,
             const std::vector<std::int32_t>& starts, int shtyp = 0) {
        TJobRec job;
        job.id = id;
        job.db_start = release;
        job.db_stop = due;
        job.shtyp = shtyp;
        job.color = 256 + id;
        std::vector<test::TimedOp> timed;
        for (int k = 0; k < Size(ops); ++k) {
            const Op& o = At(ops, k);
            timed.push_back({.wp = o.wp, .td = o.td, .start = At(starts, k), .tij = o.tij, .started = o.started});
        }
        test::AddTimedJob(e_, job, timed);
    }

    void PutAll() {
        Steps(e_).CreateOpIndex();
        Steps(e_).CreateNtIndex();
        for (int jobi = 0; jobi < Size(e_.plan().fJobList); ++jobi)
            Steps(e_).AddNTToSchedule(jobi, 0, At(e_.plan().fJobList, jobi).color);
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST(Explain, ChainsWorkedOutByHand) {
    struct Case {
        const char* what;
        std::function<void(PlanFixture&)> plan;  // job 9 is the one explained
        std::int32_t due;
        std::string chain;
        std::int32_t chainStart = at(0, 6);
    };
    const Case cases[] = {
        {"behind another job on its workplace",
         [](PlanFixture& t) {
             t.Job(1, at(0, 6), at(5, 0), {{1, 120}}, {at(0, 6)});
             t.Job(9, at(0, 6), at(0, 8), {{1, 60}}, {at(0, 8)});
         },
         at(0, 8), "901: machine@101 120 | 60"},
        {"a hole shorter than its duration counts for the job after the hole",
         [](PlanFixture& t) {
             t.Job(1, at(0, 6), at(5, 0), {{1, 60}}, {at(0, 6)});
             t.Job(2, at(0, 6), at(5, 0), {{1, 90}}, {at(0, 7, 30)});
             t.Job(9, at(0, 6), at(0, 8), {{1, 60}}, {at(0, 9)});
         },
         at(0, 8), "901: machine@101 60 machine@201 120 | 60"},
        {"a hole long enough was left by the plan",
         [](PlanFixture& t) {
             t.Job(1, at(0, 6), at(5, 0), {{1, 60}}, {at(0, 6)});
             t.Job(2, at(0, 6), at(5, 0), {{1, 90}}, {at(0, 8)});
             t.Job(9, at(0, 6), at(0, 8), {{1, 60}}, {at(0, 9, 30)});
         },
         at(0, 8), "901: machine@101 60 idle 60 machine@201 90 | 60"},
        {"the night and the weekend inside it",
         [](PlanFixture& t) { t.Job(9, at(4, 6), at(4, 14), {{2, 600}}, {at(4, 6)}); },
         at(4, 14), "901: release 5760 calendar/night 600 calendar/weekend 2880 calendar/night 360 | 600"},
        {"a holiday before it starts",
         [](PlanFixture& t) {
             t.Job(1, at(1, 6), at(5, 0), {{2, 480}}, {at(1, 6)});
             t.Job(9, at(1, 6), at(1, 14), {{2, 60}}, {at(3, 6)});
         },
         at(1, 14),
         "901: release 1440 machine@101 480 calendar/night 600 calendar/holiday 1440 calendar/night 360 | 60"},
        {"a day off by exception",
         [](PlanFixture& t) { t.Job(9, at(3, 0), at(3, 14), {{3, 60}}, {at(4, 6)}); },
         at(3, 14), "901: release 3960 calendar/exception 1440 calendar/night 360 | 60"},
        {"the transport of its predecessor",
         [](PlanFixture& t) { t.Job(9, at(0, 6), at(0, 7), {{1, 60, 90}, {1, 30}}, {at(0, 6), at(0, 7, 30)}); },
         at(0, 7), "901: | 60 -> 902: predecessor@901 30 | 30"},
        {"a started operation stands where it is",
         [](PlanFixture& t) {
             t.Job(9, at(0, 0), at(0, 10), {{1, 240, 0, 1}, {1, 60}}, {at(0, 8), at(0, 12)});
         },
         at(0, 10), "901: fixed 120 | 240 -> 902: | 60"},
        {"a locked job stands where it is",
         [](PlanFixture& t) { t.Job(9, at(0, 6), at(0, 8), {{1, 60}}, {at(1, 6)}, 2); },
         at(0, 8), "901: fixed 1440 | 60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanFixture t;
        c.plan(t);
        t.PutAll();
        ASSERT_EQ(test::BrokenRules(t.e_), "");
        const std::optional<JobExplanation> x = ExplainJob(t.e_, 9);
        ASSERT_TRUE(x);
        EXPECT_EQ(Render(*x), c.chain);
        EXPECT_EQ(x->chainStart, c.chainStart);
        EXPECT_EQ(x->finish, t.e_.plan().fJobList.back().stop);
        EXPECT_EQ(x->due, c.due);
        ExpectAddsUp(*x);
    }
}

TEST(Explain, LateJobsComeWorstFirstAndAJobOutOfThePlanHasNone) {
    PlanFixture t;
    t.Job(1, at(0, 6), at(0, 7), {{1, 120}}, {at(0, 6)});   // 60 late
    t.Job(2, at(0, 6), at(0, 10), {{1, 60}}, {at(0, 8)});   // 60 early
    t.Job(3, at(0, 6), at(0, 8), {{1, 60}}, {at(0, 9)});    // 120 late
    t.PutAll();
    TF_JobUnit& e_ = t.e_;
    const std::vector<JobExplanation> late = ExplainLateJobs(e_);
    ASSERT_EQ(late.size(), 2u);
    EXPECT_EQ(late[0].job, 3);
    EXPECT_EQ(late[0].lateness, 120);
    EXPECT_EQ(late[1].job, 1);
    const std::optional<JobExplanation> onTime = ExplainJob(e_, 2);
    ASSERT_TRUE(onTime);
    EXPECT_EQ(onTime->lateness, -60);
    EXPECT_FALSE(ExplainJob(e_, 4));
    EXPECT_EQ(MainCauseText(late[0]).toStdString(), "machine behind operation 101 of job 1 120 min");
}

// The main cause in a planner's words: the longest wait, unless the job was
// due further before its chain began than it waited anywhere.
TEST(Explain, MainCauseInWords) {
    TF_JobUnit e;  // no jobs: a job in the way is named by its number
    const auto wait = [](ExplainCause cause, std::int64_t minutes, const char* day = "") {
        ExplainWait w;
        w.cause = cause;
        w.minutes = minutes;
        w.behindJob = cause == ExplainCause::Machine ? 7 : 0;
        w.behindOp = cause == ExplainCause::Machine ? 701 : 0;
        w.day = QString::fromLatin1(day);
        return w;
    };
    const struct {
        const char* name;
        std::int32_t due;  // the chain begins at 10000
        std::vector<ExplainWait> waits;
        const char* words;
    } cases[] = {
        {"behind another job", 10000, {wait(ExplainCause::Calendar, 60, "night"), wait(ExplainCause::Machine, 150)},
         "mostly waiting behind job 7 (operation 701) on workplace 3, 2h 30m"},
        {"a weekend", 10000, {wait(ExplainCause::Calendar, 2880, "weekend")},
         "mostly non-working time of workplace 3 (weekend), 2d 0h 00m"},
        {"due before the plan could start it", 10000 - 2 * 1440, {wait(ExplainCause::Machine, 60)},
         "mostly due before its work could begin, 2d 0h 00m"},
        {"a longer wait than the early due date", 10000 - 30, {wait(ExplainCause::Release, 60)},
         "mostly waiting for its release, 1h 00m"},
        {"no wait, due after the chain began", 10030, {}, ""},
    };
    for (const auto& c : cases) {
        JobExplanation x;
        x.due = c.due;
        x.chainStart = 10000;
        ExplainLink link;
        link.op = 301;
        link.wp = 3;
        link.waits = c.waits;
        x.chain = {link};
        EXPECT_EQ(MainCauseWords(e, x).toStdString(), c.words) << c.name;
    }
}

// ---- random sets: every job explained, every explanation adds up ----

class ExplainRandomSet : public test::DatabaseSuite, public ::testing::WithParamInterface<int> {
protected:
    test::LogCapture log_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_P(ExplainRandomSet, EveryLateJobIsExplainedAndItsPartsAddUp) {
    db_->exec(test::RandomSourceSetSql(static_cast<std::uint32_t>(GetParam())));
    TF_JobUnit e;
    e.setDatabase(db_->db());
    e.setHistoryStore(std::make_unique<THistoryMemory>());
    TJobUnitTestAccess::State(e).fServer = 2;
    test::RunStartStages(e, test::kRandomSetPlanStart);
    ASSERT_FALSE(HasFatalFailure());
    e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));

    int lateInPlan = 0;
    for (const TJobRec& job : e.plan().fJobList) {
        const std::optional<JobExplanation> x = ExplainJob(e, job.id);
        if (!x) continue;
        ExpectAddsUp(*x);
        // The finish is the latest stop of the job's tasks in the schedule
        // (the job record's own stop may lag behind its operations).
        std::int32_t lastTask = 0;
        for (const TWppRec& row : e.plan().fSchedule.wpp)
            for (const TTaskRec& t : row.task)
                if (t.active == 1 && t.job == job.id) lastTask = std::max(lastTask, t.stop);
        EXPECT_EQ(x->finish, lastTask) << "job " << job.id;
        lateInPlan += x->lateness > 0;
    }
    const std::vector<JobExplanation> late = ExplainLateJobs(e);
    EXPECT_EQ(static_cast<int>(late.size()), lateInPlan);
    for (std::size_t k = 1; k < late.size(); ++k) EXPECT_GE(late[k - 1].lateness, late[k].lateness);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ExplainRandomSet, ::testing::Range(1, 9));

}  // namespace
}  // namespace merota
