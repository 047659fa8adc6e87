// "Improve plan": the optimiser finds a known optimum, keeps every planning
// rule on calendars, fractional capacities, deadlines, started operations and
// locked jobs, repeats itself for a seed, and is undone by one Back.
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/improve/improve.h"
#include "engine/core/jobunit.h"
#include "engine/core/listaccess.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace merota {
namespace {

using test::at;
using test::dayType;

// The times of every operation and of every live task, to compare plans by.
using PlanTimes = std::vector<std::tuple<int, int, int, int, int>>;
PlanTimes Times(const TF_JobUnit& e) {
    PlanTimes p;
    for (const TJobRec& job : e.plan().fJobList)
        for (const TNtRec& arc : job.nt)
            for (const TOPRec& op : arc.op) p.emplace_back(op.id, op.start, op.stop, op.stopMa, op.setMa);
    for (const TWppRec& row : e.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task)
            if (t.active == 1) p.emplace_back(-t.op, t.start, t.stop, t.stopMa, t.setMa);
    std::sort(p.begin(), p.end());
    return p;
}

// Checks a plan without the optimiser's help: every live operation lies on
// its workplace's working time as the engine times it, follows its
// predecessor in the arc, starts no earlier than its job's release (unless it
// is fixed), and no workplace carries more than its capacity at any minute;
// the engine's own check finds no conflict. Answers the first fault.
std::string PlanFault(TF_JobUnit& e) {
    Steps(e).AllControlKonflikt(-1);
    std::map<int, std::vector<std::pair<std::int32_t, double>>> load;  // wp -> (minute, change)
    for (const TJobRec& job : e.plan().fJobList)
        for (const TNtRec& arc : job.nt)
            for (int oi = Size(arc.op) - 1; oi >= 0; --oi) {
                const TOPRec& op = At(arc.op, oi);
                const std::string name = "operation " + std::to_string(op.id);
                if (op.taski_plus <= 0) continue;
                const TTaskRec& t = At(At(e.plan().fSchedule.wpp, e.FindWp(op.wp)).task, op.taski_plus - 1);
                if (t.active != 1) continue;
                if (t.konflikt == 1 || t.vmai >= 1) return name + " is on a conflict row";
                if (t.start != op.start || t.stopMa != op.stopMa) return name + ": its task has other times";
                TTransRec tr;
                e.TimeToMaFromStartMin(op.wp, 0, op.start, op.td, op.tij, op.ts, tr);
                if (tr.Start != op.start || tr.StopMa != op.stopMa || tr.Stop != op.stop)
                    return name + " is not on its working time";
                if (oi + 1 < Size(arc.op) && op.start < At(arc.op, oi + 1).stop)
                    return name + " starts before its predecessor ends";
                if (op.started <= 0 && job.shtyp != 2 && op.start < std::max(job.db_start, e.plan().fStartAt))
                    return name + " starts before its job's release";
                auto& l = load[op.wp];
                l.push_back({op.start, op.cap});
                l.push_back({op.stopMa, -op.cap});
            }
    for (auto& [wp, steps] : load) {
        std::sort(steps.begin(), steps.end());  // at one minute the ends (negative) come first
        double now = 0;
        for (const auto& s : steps)
            if ((now += s.second) > At(e.plan().fWpList, e.FindWp(wp)).capacity + 0.001)
                return "workplace " + std::to_string(wp) + " is over its capacity at " + std::to_string(s.first);
    }
    return {};
}

// A history step as the window takes it: the step, then the conflict check and the summary.
void Step(TF_JobUnit& e, int direction) {
    Steps(e).LoadGr(direction);
    Steps(e).AllControlKonflikt(-1);
    Steps(e).SumarSchedule(1, false);
    Steps(e).CreateShIndex();
}

// ---- a classic instance with a known optimum, through the whole program ----

class ImproveJobShop : public test::DatabaseSuite {
protected:
    void SetUp() override {
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        JobShopInstance instance;
        QString error;
        // ft06: 6 jobs on 6 machines, optimum 55.
        ASSERT_TRUE(ParseJobShop(QStringLiteral("6 6\n"
                                                "2 1 0 3 1 6 3 7 5 3 4 6\n"
                                                "1 8 2 5 4 10 5 10 0 10 3 4\n"
                                                "2 5 3 4 5 8 0 9 1 1 4 7\n"
                                                "1 5 0 5 2 5 3 3 4 8 5 9\n"
                                                "2 9 1 3 4 5 5 4 0 3 3 1\n"
                                                "1 3 3 3 5 9 0 10 4 4 2 1\n"),
                                 &instance, &error))
            << error.toStdString();
        const QDateTime release(QDate(2026, 1, 5), QTime(6, 0));
        e_.ImportJobShop(instance, release);
        const double start = DateToDt(release.date()) + 0.25;
        e_.SaveClear();
        Steps(e_).ClearToSave();
        e_.LoadDays();
        e_.LoadWPListFromStart(std::floor(start) - 60);
        e_.StartGantt(DtToMin(start));
        e_.ScheduleSequencesResolved(e_.MarkJobNTRows(-1));
        ASSERT_TRUE(PlanFault(e_).empty()) << PlanFault(e_);
    }

    static ImproveOptions Bounded(std::uint64_t seed) {
        ImproveOptions o;
        o.seconds = 0;
        o.maxIterations = 4000;
        o.seed = seed;
        return o;
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(ImproveJobShop, FindsTheOptimumAndBackRestoresThePlanBefore) {
    const PlanTimes before = Times(e_);
    const std::int32_t stopBefore = e_.plan().fSchedule.pStop;
    ASSERT_GT(stopBefore - e_.plan().fStartAt, 55);

    const ImproveResult r = e_.ImprovePlan(Bounded(1));
    EXPECT_TRUE(r.improved);
    EXPECT_EQ(r.before.planStop, stopBefore);
    EXPECT_EQ(e_.plan().fSchedule.pStop - e_.plan().fStartAt, 55);
    EXPECT_EQ(r.after.planStop, e_.plan().fSchedule.pStop);
    EXPECT_EQ(PlanFault(e_), "");
    EXPECT_TRUE(sink_->boxes.empty());
    const PlanTimes after = Times(e_);

    Step(e_, -1);
    EXPECT_EQ(Times(e_), before);
    EXPECT_EQ(e_.plan().fSchedule.pStop, stopBefore);
    Step(e_, 1);
    EXPECT_EQ(Times(e_), after);
    EXPECT_EQ(e_.plan().fSchedule.pStop - e_.plan().fStartAt, 55);
}

// The second thread shares the best plan: what it returns is a whole plan
// of one thread's decoder, never a mix of the two.
TEST_F(ImproveJobShop, TwoThreadsFindTheOptimumToo) {
    ImproveOptions o = Bounded(3);
    o.threads = 2;
    const ImproveResult r = e_.ImprovePlan(o);
    EXPECT_TRUE(r.improved);
    EXPECT_EQ(e_.plan().fSchedule.pStop - e_.plan().fStartAt, 55);
    EXPECT_EQ(r.after.planStop, e_.plan().fSchedule.pStop);
    EXPECT_EQ(PlanFault(e_), "");
    EXPECT_EQ(test::BrokenRules(e_), "");
}

TEST_F(ImproveJobShop, TheSameSeedGivesTheSamePlan) {
    std::vector<std::vector<ImproveOpTime>> plans;
    for (int run = 0; run < 2; ++run) {
        ImproveOptions o = Bounded(7);
        o.maxIterations = 300;
        o.threads = 1;
        plans.push_back(PlanImprover(e_).Run(o).times);
    }
    ASSERT_FALSE(plans[0].empty());
    const auto key = [](const std::vector<ImproveOpTime>& v) {
        std::vector<std::tuple<int, int, int, int>> k;
        for (const ImproveOpTime& x : v) k.emplace_back(x.id, x.start, x.stop, x.stopMa);
        return k;
    };
    EXPECT_EQ(key(plans[0]), key(plans[1]));
}

TEST_F(ImproveJobShop, ACancelledSearchAnswersTheBestSoFarOrNothing) {
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        ImproveOptions o = Bounded(1);
        o.threads = threads;
        o.progress = [](const ImproveProgress&) { return false; };
        const ImproveResult r = PlanImprover(e_).Run(o);
        EXPECT_TRUE(r.cancelled);
        if (threads == 1) {
            EXPECT_FALSE(r.improved);
            EXPECT_TRUE(r.times.empty());
            EXPECT_EQ(r.after, r.before);
        } else {
            // The second thread may have found a better plan before the
            // first report: then that is the best so far.
            EXPECT_EQ(r.improved, !r.times.empty());
            EXPECT_EQ(r.improved, r.after < r.before);
            EXPECT_LE(r.after, r.before);
        }
    }
}

// Cancel ends every thread, not only the one that reports: a search with
// an hour's budget answers its best plan after a second of reports.
TEST_F(ImproveJobShop, CancelStopsTheSecondThreadAndKeepsTheBest) {
    ImproveOptions o;
    o.seconds = 3600;
    o.threads = 2;
    int reports = 0;
    o.progress = [&reports](const ImproveProgress&) { return ++reports < 10; };
    const ImproveResult r = PlanImprover(e_).Run(o);
    EXPECT_TRUE(r.cancelled);
    EXPECT_LT(r.ms, 600 * 1000);
    EXPECT_TRUE(r.improved);
    EXPECT_LT(r.after, r.before);
    EXPECT_FALSE(r.times.empty());
}

// ---- every rule kept ----

// Workplaces: 1 capacity 1 around the clock; 2 capacity 1 on the night shift
// 22:00-06:00 Monday to Friday (so Wednesday 2024-01-10, a holiday, has no
// night); 3 capacity 2.
class ImproveRules : public test::DatabaseSuite {
public:
    struct Op {
        int wp, td;
        double cap = 1.0;
        int started = 0;
    };

    void SetUp() override {
        db_->exec(QStringLiteral("delete from s_save; delete from s_newgr; delete from s_actgr"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        TJobUnitTestAccess::State(e_).fDays = {dayType("C", "00:00-00:00"), dayType("N", "22:00-06:00")};
        const auto wp = [](int id, double cap, const char* days) { return test::Workplace(id, days, cap); };
        TJobUnitTestAccess::State(e_).fWpList = {WorkplaceSentinel(), wp(1, 1, "CCCCCCCC"),
                                                 wp(2, 1, "NNNNN000"), wp(3, 2, "CCCCCCCC")};
        TJobUnitTestAccess::State(e_).fHoliList = {at(2, 0)};
        TJobUnitTestAccess::State(e_).fStartAt = at(0, 6);
        e_.SaveClear();
        Steps(e_).ClearToSave();
        Steps(e_).ClearSchedule();
        Steps(e_).AddAllWp();
    }

    // Job `id` with one arc of chained operations (ids id*100 + k), placed
    // from its release, or back from its due date when it is a deadline job.
    void Job(int id, std::int32_t release, const std::vector<Op>& ops, std::int32_t due, int deadline = 0,
             int shtyp = 0) {
        TJobRec job;
        job.id = id;
        job.db_start = release;
        job.db_stop = due;
        job.deadline = deadline;
        job.color = 256 + id;
        TNtRec arc;
        arc.id = arc.a = id * 10;
        arc.b = id * 10 + 1;
        arc.first = arc.last = 1;
        arc.selected = 1;
        for (int k = Size(ops); k >= 1; --k) {
            const Op& o = At(ops, k - 1);
            TOPRec op;
            op.id = id * 100 + k;
            op.wp = op.wp_orign = o.wp;
            op.job = id;
            op.nt = arc.id;
            op.ix = k;
            op.td = op.td_orign = op.tij = op.tij_orign = o.td;
            op.cap = o.cap;
            op.started = o.started;
            arc.op.push_back(op);
        }
        job.nt.push_back(arc);
        TJobUnitTestAccess::State(e_).fJobList.push_back(job);
        Steps(e_).ReInitJobs(Size(e_.plan().fJobList) - 1);
        TJobUnitTestAccess::State(e_).fJobList.back().shtyp = shtyp;
    }

    // Every job into the plan as placed (conflicts and all), recorded as the
    // history step the improvement follows.
    void PutAll() {
        Steps(e_).CreateOpIndex();
        Steps(e_).CreateNtIndex();
        for (int jobi = 0; jobi < Size(e_.plan().fJobList); ++jobi) {
            Steps(e_).AddNTToSchedule(jobi, 0, At(e_.plan().fJobList, jobi).color);
            Steps(e_).AddToSave(At(e_.plan().fJobList, jobi).id);
        }
        Steps(e_).AllControlKonflikt(-1);
        Steps(e_).SumarSchedule(1, true);
        Steps(e_).CreateShIndex();
        Steps(e_).SaveGr();
    }

    const TOPRec& OpRec(int id) {
        const TIndRec r = e_.FindOpRec(id);
        return At(At(At(e_.plan().fJobList, r.jobi).nt, r.nti).op, r.opi);
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(ImproveRules, KeepsCalendarsCapacitiesDeadlinesAndFixedOperations) {
    const std::int32_t due = at(6, 0);
    // Night work on workplace 2 and a shared workplace 3 (1 and 1.5 fit
    // side by side only as 1 + 1).
    Job(1, at(0, 6), {{1, 300}, {2, 240}, {3, 200, 1.5}}, due);
    Job(2, at(0, 6), {{3, 180, 1.0}, {2, 300}, {1, 120}}, due);
    Job(3, at(0, 6), {{1, 200}, {3, 150, 1.0}, {2, 200}}, due);
    Job(4, at(0, 8), {{3, 100, 1.5}, {1, 90}, {2, 120}}, due);
    // A deadline job, placed back from its due date.
    Job(5, at(0, 6), {{2, 180}, {3, 120, 1.0}, {1, 60}}, at(3, 12), 1);
    // A started operation and a locked job stay where they are.
    Job(6, at(0, 6), {{1, 60, 1.0, 1}, {3, 90, 1.0}, {2, 60}}, due);
    Job(7, at(0, 6), {{3, 240, 1.5}, {1, 60}}, due, 0, 2);
    PutAll();
    const std::int32_t started = OpRec(601).start;
    const PlanTimes locked = [&] {
        PlanTimes p;
        for (int id : {701, 702}) p.emplace_back(id, OpRec(id).start, OpRec(id).stop, OpRec(id).stopMa, 0);
        return p;
    }();
    const PlanTimes before = Times(e_);
    const PlanFixedTimes fixed = CaptureFixedTimes(e_);

    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        ImproveOptions o;
        o.threads = threads;
        o.seconds = 0;
        o.maxIterations = 2000;
        // Every plan without conflicts ends later than this one with them.
        o.acceptWorseWithoutConflicts = true;
        o.checkMoves = true;
        const ImproveResult r = e_.ImprovePlan(o);
        EXPECT_EQ(r.moveMismatches, 0);
        ASSERT_TRUE(r.worseWithoutConflicts);
        ASSERT_TRUE(r.takes());
        EXPECT_TRUE(r.startConflicts);
        EXPECT_EQ(PlanFault(e_), "");
        EXPECT_EQ(test::BrokenRules(e_, &fixed), "");
        EXPECT_LE(OpRec(503).stop, at(3, 12));
        EXPECT_EQ(r.after.deadlineExcess, 0);
        EXPECT_EQ(OpRec(601).start, started);
        for (const auto& [id, start, stop, stopMa, unused] : locked) {
            EXPECT_EQ(OpRec(id).start, start) << id;
            EXPECT_EQ(OpRec(id).stopMa, stopMa) << id;
        }
        // Workplace 2 works nights only, and not the night of the holiday.
        for (int id : {102, 202, 303, 403, 501, 603}) {
            const TOPRec& op = OpRec(id);
            TTransRec tr;
            e_.TimeToMaFromStartMin(op.wp, 0, op.start, op.td, op.tij, op.ts, tr);
            ASSERT_FALSE(tr.t.empty()) << id;
            for (const TIntervalRec& s : tr.t) {
                for (int d = 0; d < 7; ++d)
                    EXPECT_FALSE(s.t1 < at(d, 22) && s.t2 > at(d, 6)) << id << " works in daytime";
                EXPECT_FALSE(s.t1 < at(3, 6) && s.t2 > at(2, 22)) << id << " works the holiday's night";
            }
        }
        EXPECT_TRUE(sink_->boxes.empty());

        Step(e_, -1);
        EXPECT_EQ(Times(e_), before);
    }
}

// From a plan without conflicts the result is never worse, and a plan that
// cannot be bettered is left alone (no history step).
TEST_F(ImproveRules, NeverWorseThanThePlanItStartedFrom) {
    Job(1, at(0, 6), {{1, 60}, {3, 60}}, at(6, 0));
    Job(2, at(0, 6), {{3, 60}, {1, 60}}, at(6, 0));
    PutAll();
    ASSERT_EQ(PlanFault(e_), "");
    const PlanTimes before = Times(e_);
    ImproveOptions o;
    o.seconds = 0;
    o.maxIterations = 200;
    const ImproveResult r = e_.ImprovePlan(o);
    EXPECT_FALSE(r.improved);
    EXPECT_EQ(r.after, r.before);
    EXPECT_EQ(Times(e_), before);
}

// A started operation keeps its time, so the work before it must still end
// by then: the search may not bring an urgent job's task forward on the
// machine its predecessor needs.
TEST_F(ImproveRules, NeverRunsWorkBeforeTheFixedStepThatFollowsIt) {
    // p (workplace 1) then q (started, workplace 3); r on workplace 1 is
    // urgent, and would be on time only in p's place.
    Job(1, at(0, 6), {{1, 60}, {3, 60, 1.0, 1}}, at(6, 0));
    Job(2, at(0, 6), {{1, 120}}, at(0, 8));
    Steps(e_).CreateOpIndex();
    Steps(e_).CreateNtIndex();
    TJobUnitTestAccess::State(e_).fAddNT = {10, 20};
    e_.CapScheduleAll();
    ASSERT_EQ(PlanFault(e_), "");
    ASSERT_EQ(OpRec(102).start, at(0, 7));
    const PlanFixedTimes fixed = CaptureFixedTimes(e_);
    ImproveOptions o;
    o.seconds = 0;
    o.maxIterations = 300;
    const ImproveResult r = e_.ImprovePlan(o);
    EXPECT_EQ(r.after.fixedOverrun, 0);
    EXPECT_EQ(OpRec(102).start, at(0, 7));
    EXPECT_LE(OpRec(101).stop, OpRec(102).start);
    EXPECT_EQ(PlanFault(e_), "");
    EXPECT_EQ(test::BrokenRules(e_, &fixed), "");
}

// Every job late on one machine: the least lateness runs the shortest first,
// after a deadline job that must go first to keep its due date. Swapping
// neighbours gets there from the longest-first order only over many
// iterations; a plan built by rule has it before the first.
TEST_F(ImproveRules, EveryJobLateTheShortestRunFirstAtOnce) {
    const struct {
        const char* name;
        int deadlineWork;  // 0: no deadline job
        std::int64_t lateness;
    } cases[] = {
        {"late jobs only", 0, 60 + 180 + 360 + 600 + 900},
        {"and a deadline job", 200, 260 + 380 + 560 + 800 + 1100},
    };
    const std::vector<int> lengths = {300, 240, 180, 120, 60};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        for (int k = 0; k < Size(lengths); ++k) Job(k + 1, at(0, 6), {{1, At(lengths, k)}}, at(0, 6));
        if (c.deadlineWork > 0) Job(9, at(0, 6), {{1, c.deadlineWork}}, at(0, 6) + c.deadlineWork, 1);
        PutAll();  // all at once: capacity conflicts, so any plan without them is later
        ImproveOptions o;
        o.seconds = 0;
        o.maxIterations = 1;
        o.acceptWorseWithoutConflicts = true;
        o.checkMoves = true;
        const ImproveResult r = e_.ImprovePlan(o);
        ASSERT_TRUE(r.takes());
        EXPECT_EQ(r.moveMismatches, 0);
        EXPECT_EQ(r.after.deadlineExcess, 0);
        EXPECT_EQ(r.after.lateness, c.lateness);
        for (int k = 1; k < Size(lengths); ++k)
            EXPECT_LE(OpRec((k + 1) * 100 + 1).stop, OpRec(k * 100 + 1).start) << k;
        if (c.deadlineWork > 0) {
            EXPECT_EQ(OpRec(901).start, at(0, 6));
        }
        EXPECT_EQ(PlanFault(e_), "");
        EXPECT_EQ(test::BrokenRules(e_), "");
    }
}

// From a plan with conflicts, a plan without them that is later on deadlines,
// lateness or plan stop is taken only when the planner agrees.
TEST_F(ImproveRules, FromAPlanWithConflictsAWorsePlanNeedsConsent) {
    for (const bool consent : {false, true}) {
        SCOPED_TRACE(consent ? "agreed" : "not asked");
        SetUp();
        TJobUnitTestAccess::State(e_).fJobList.clear();
        // Both on time only side by side, which the capacity forbids.
        Job(1, at(0, 6), {{1, 60}}, at(0, 7));
        Job(2, at(0, 6), {{1, 60}}, at(0, 7));
        PutAll();
        const PlanTimes before = Times(e_);
        ImproveOptions o;
        o.seconds = 0;
        o.maxIterations = 100;
        o.acceptWorseWithoutConflicts = consent;
        const ImproveResult r = e_.ImprovePlan(o);
        EXPECT_FALSE(r.improved);
        EXPECT_TRUE(r.worseWithoutConflicts);
        EXPECT_EQ(r.after.lateness, 60);
        if (consent) {
            EXPECT_EQ(PlanFault(e_), "");
            EXPECT_EQ(test::BrokenRules(e_), "");
        } else {
            EXPECT_EQ(Times(e_), before);
            EXPECT_EQ(test::ConflictTasks(e_), 1);
        }
    }
}

}  // namespace
}  // namespace merota
