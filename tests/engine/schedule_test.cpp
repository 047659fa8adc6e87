/*
 * Tests the schedule engine TF_JobUnit. They cover the span-overlap predicate, how workplace
 * capacity sends a task to a machine row or a conflict row, taking jobs and arcs out and back in,
 * the summary figures and row orders, the task indexes, the bounded conflict re-check (checked
 * against a restart-from-scratch reference), and ScheduleJobs against a test database. The helpers
 * write engine state directly through TJobUnitTestAccess::State, drive the engine through Steps(e)
 * and read results back through plan(). Init must run before AddJob, and a job must be scheduled
 * before TaskOf can find its tasks, because the lookup goes through the slot that scheduling
 * writes into each operation.
 */
#include "common/errorlog.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <tuple>
#include <vector>

// Lets gtest print QString values in failure messages as quoted text instead of raw bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

using test::LogCapture;

constexpr std::int32_t kT0 = 29'000'000;  // an engine minute in 2025; offsets below are minutes after it
constexpr int kColor = 256;               // a job colour as stored (red + 1)

// One operation: its workplace, machine span [start, stopMa) after kT0 and its demand.
struct Op {
    int wp;
    int start;
    int stopMa;
    // The default demand 1.0 fills a capacity-1 workplace by itself, so two such overlapping tasks
    // cannot share its machine rows.
    double cap = 1.0;
};

// Rows of one task as the chart reads them.
struct Rows {
    // Compared as a whole through the defaulted ==. In the cases below, a task that fits has vmai
    // 0 and konflikt 0, while a task pushed aside has vmai above 0 and konflikt 1.
    int mai, vmai, konflikt;
    bool operator==(const Rows&) const = default;
};

// Lets EXPECT_EQ failures on Rows show the three fields by name rather than as bytes.
void PrintTo(const Rows& r, std::ostream* os) {
    *os << "{mai " << r.mai << ", vmai " << r.vmai << ", konflikt " << r.konflikt << '}';
}

// Gives the record and its ma the same id; every other field keeps the TWPRec default, and the
// tests set prefer or sum_td afterwards where they need them.
TWPRec Workplace(int id, double capacity) {
    TWPRec wp;
    wp.id = id;
    wp.capacity = capacity;
    wp.ma.id = id;
    return wp;
}

// An engine with workplaces 7 (capacity 1), 8 (capacity 2) and 9 (capacity 0),
// an empty schedule and no jobs.
void Init(TF_JobUnit& e) {
    // Entry 0 of the list is the sentinel, so workplaces 7, 8 and 9 sit at positions 1 to 3 and
    // schedule rows wpp[1] to wpp[3] match them. The tests rely on this when they touch fWpList[1]
    // or wpp[1] for workplace 7, and the sentinel's own row shows up as workplace 0 in the row
    // orders.
    TJobUnitTestAccess::State(e).fStartAt = kT0;
    TJobUnitTestAccess::State(e).fWpList = {WorkplaceSentinel(), Workplace(7, 1), Workplace(8, 2),
                                            Workplace(9, 0)};
    // ClearSchedule runs only after the workplace list is set, so AddAllWp builds one schedule row
    // per entry, the sentinel included.
    Steps(e).ClearSchedule();
    Steps(e).AddAllWp();
}

// Appends job `id` (ids ascending) with one arc per entry of `arcs`; arc ids
// are id * 10 + k, operation ids arc * 100 + k. Answers the job's position.
int AddJob(TF_JobUnit& e, int id, const std::vector<std::vector<Op>>& arcs, int deadline = 0) {
    TJobRec job;
    job.id = id;
    job.deadline = deadline;
    // Starts at INT32_MAX so the first operation's start replaces it through std::min.
    job.start = INT32_MAX;
    for (std::size_t k = 0; k < arcs.size(); ++k) {
        TNtRec arc;
        // Example: job 4, second arc gives arc id 41, and its first operation gets op id 4100; a
        // one-operation job n therefore has op id n * 1000.
        arc.id = id * 10 + static_cast<int>(k);
        arc.nt_color = static_cast<int>(k) + 1;
        arc.cpm_cpm = 1;
        for (std::size_t i = 0; i < arcs[k].size(); ++i) {
            const Op& o = arcs[k][i];
            TOPRec op;
            op.id = arc.id * 100 + static_cast<int>(i);
            op.wp = o.wp;
            op.job = id;
            op.nt = arc.id;
            // Counts down along the arc: an arc of three operations gives them ix 3, 2, 1.
            op.ix = static_cast<int>(arcs[k].size() - i);
            // Start equals setMa and stopMa equals stop, so each operation has no gap before or
            // after its machine span.
            op.start = op.setMa = kT0 + o.start;
            op.stopMa = op.stop = kT0 + o.stopMa;
            // Duration in minutes, e.g. 10 for {7, 10, 20}.
            op.td = o.stopMa - o.start;
            op.cap = o.cap;
            job.start = std::min(job.start, op.start);
            job.stop = std::max(job.stop, op.stop);
            arc.op.push_back(op);
        }
        job.nt.push_back(arc);
    }
    TJobUnitTestAccess::State(e).fJobList.push_back(job);
    // The job was just appended, so its position is the new list size minus one: 0 for the first
    // job.
    return static_cast<int>(e.plan().fJobList.size()) - 1;
}

// The task of operation `opId`, through the operation's slot.
TTaskRec& TaskOf(TF_JobUnit& e, int opId) {
    for (TJobRec& job : TJobUnitTestAccess::State(e).fJobList)
        for (TNtRec& arc : job.nt)
            for (TOPRec& op : arc.op)
                if (op.id == opId)
                    return TJobUnitTestAccess::State(e)
                        .fSchedule.wpp.at(static_cast<std::size_t>(e.FindWp(op.wp)))
                        .task.at(static_cast<std::size_t>(op.taski_plus - 1));
    // Reached only when no operation anywhere has the id.
    throw std::logic_error("no such operation");
}

Rows RowsOf(const TTaskRec& t) {
    return {t.mai, t.vmai, t.konflikt};
}

// Each test gets a fresh engine prepared by Init; Job and Task forward to AddJob and TaskOf on
// that engine.
class Schedule : public ::testing::Test {
protected:
    void SetUp() override { Init(e_); }
    int Job(int id, const std::vector<std::vector<Op>>& arcs, int deadline = 0) {
        return AddJob(e_, id, arcs, deadline);
    }
    TTaskRec& Task(int opId) { return TaskOf(e_, opId); }

    TF_JobUnit e_;
};

// ---- overlap ----

TEST(ScheduleOverlay, SpansShareAMinute) {
    struct Case {
        int t1, t2, k1, k2;
        bool overlap;
    };
    // Each case gives the spans [t1, t2) and [k1, k2). A zero-length span counts as overlapping a
    // longer span that contains its minute, including that span's first and end minute, but never
    // another zero-length span.
    const std::vector<Case> cases = {
        {10, 20, 15, 25, true},                            // partly
        {10, 20, 12, 18, true},                            // one inside the other
        {10, 20, 20, 30, false},                           // touching: the end minute is not part of the span
        {10, 20, 25, 30, false}, {15, 15, 10, 20, true},   // a zero-length span inside
        {10, 10, 10, 20, true},                            // ... at the start (first clause)
        {20, 20, 10, 20, true},                            // ... at the end (second clause)
        {25, 25, 10, 20, false}, {15, 15, 15, 15, false},  // two zero-length spans never overlap
        {15, 15, 14, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t1 << ".." << c.t2 << " / " << c.k1 << ".." << c.k2);
        // Overlay is static, so no engine is needed.
        EXPECT_EQ(TF_JobUnit::Overlay(c.t1, c.t2, c.k1, c.k2), c.overlap);
        // The other order reaches the zero-length cases through the third and fourth clauses.
        EXPECT_EQ(TF_JobUnit::Overlay(c.k1, c.k2, c.t1, c.t2), c.overlap);
    }
}

// ---- capacity ----

TEST_F(Schedule, CapacityDecidesMachineOrConflictRow) {
    // Marks cases where which other task is named depends on the stop order, so only "some other
    // task" is checked.
    constexpr int kAnyPartner = -2;
    struct Case {
        const char* name;
        double capacity;
        std::vector<Op> tasks;  // each its own job, added in this order
        std::vector<Rows> rows;
        // CapKonfAll per task: 0, or the partner slot + 1; among tasks that stop
        // at the same minute the partner is whichever the stop order lists first.
        std::vector<int> capKonfAll;
    };
    // Traced examples. Capacity 1: task 2 starts at 15 inside task 1's 10..20, so it goes to
    // conflict row 1, and each names the other's slot + 1 (task 1 names 2, task 2 names 1). Three
    // demands of 0.3334 (1.0002 in all) still share capacity 1 on machine rows 0, 1, 2. Three of
    // 0.3337 (1.0011) push the third to a conflict row. On capacity 0 a task of demand 1 conflicts
    // alone and names its own slot 0 + 1.
    const std::vector<Case> cases = {
        {"capacity 1", 1, {{7, 10, 20}, {7, 15, 25}}, {{0, 0, 0}, {0, 1, 1}}, {2, 1}},
        {"capacity 2", 2, {{7, 10, 20}, {7, 15, 25}}, {{0, 0, 0}, {1, 0, 0}}, {0, 0}},
        {"touching spans", 1, {{7, 10, 20}, {7, 20, 30}}, {{0, 0, 0}, {0, 0, 0}}, {0, 0}},
        {"0.3334 x 3 is within the tolerance",
         1,
         {{7, 10, 20, 0.3334}, {7, 10, 20, 0.3334}, {7, 10, 20, 0.3334}},
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}},
         {0, 0, 0}},
        {"0.3337 x 3 is not",
         1,
         {{7, 10, 20, 0.3337}, {7, 10, 20, 0.3337}, {7, 10, 20, 0.3337}},
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}},
         {kAnyPartner, kAnyPartner, kAnyPartner}},
        {"demand 0 never conflicts",
         1,
         {{7, 10, 20}, {7, 10, 20}, {7, 10, 20, 0}},
         {{0, 0, 0}, {0, 1, 1}, {1, 0, 0}},
         {kAnyPartner, kAnyPartner, 0}},
        {"capacity 0: a task conflicts with itself",
         0,
         {{7, 10, 20}, {7, 30, 40, 0}},
         {{0, 1, 1}, {0, 0, 0}},
         {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TF_JobUnit e;
        Init(e);
        // Position 1 is workplace 7, the only workplace these cases use.
        TJobUnitTestAccess::State(e).fWpList[1].capacity = c.capacity;
        for (std::size_t i = 0; i < c.tasks.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            // One-operation jobs, so the task of job id belongs to operation id * 1000 and its
            // slot on row 1 is id - 1.
            AddJob(e, id, {{c.tasks[i]}});
            Steps(e).AddJobToSchedule(id, kColor, -1, false);
        }
        Steps(e).AllControlKonflikt(-1);
        for (std::size_t i = 0; i < c.tasks.size(); ++i) {
            SCOPED_TRACE(i);
            const int op = (static_cast<int>(i) + 1) * 1000;
            EXPECT_EQ(RowsOf(TaskOf(e, op)), c.rows[i]);
            // Asks row 1 (workplace 7) about slot i and gets 0 for no conflict or the partner's
            // slot + 1.
            const int k = Steps(e).CapKonfAll(1, static_cast<int>(i));
            if (c.capKonfAll[i] == kAnyPartner) {
                EXPECT_GT(k, 0);
                EXPECT_NE(k, static_cast<int>(i) + 1);  // another task than itself
            } else {
                EXPECT_EQ(k, c.capKonfAll[i]);
            }
        }
    }
}

TEST_F(Schedule, CapKonfAnswersMinusOneWithoutATask) {
    // Both a negative slot and a slot on an empty row give -1, which is distinct from 0, "no
    // conflict".
    EXPECT_EQ(Steps(e_).CapKonfAll(1, -1), -1);
    EXPECT_EQ(Steps(e_).CapKonfAll(1, 0), -1);  // the row is empty
}

// ---- taking tasks out and bringing them back ----

TEST_F(Schedule, RemovingTheTaskOnRowZeroMovesTheOthersDown) {
    // Capacity 3 lets the three identical 10..20 tasks sit on machine rows 0, 1 and 2 with no
    // conflict.
    TJobUnitTestAccess::State(e_).fWpList[1].capacity = 3;
    for (int id : {1, 2, 3}) {
        Job(id, {{{7, 10, 20}}});
        Steps(e_).AddJobToSchedule(id, kColor, -1, false);
    }
    ASSERT_EQ(Task(1000).mai, 0);
    ASSERT_EQ(Task(2000).mai, 1);
    ASSERT_EQ(Task(3000).mai, 2);
    ASSERT_EQ(e_.plan().fSchedule.jobcnt, 3);

    // The removed task keeps its slot but becomes inactive with a negative t_order; the remaining
    // tasks close up one machine row, and the job's Scheduled flag and jobcnt drop.
    Steps(e_).DelJobFromSchedule(1, -1);
    EXPECT_EQ(Task(1000).active, 0);
    EXPECT_LT(Task(1000).t_order, 0);
    EXPECT_EQ(Task(2000).mai, 0);
    EXPECT_EQ(Task(3000).mai, 1);
    EXPECT_EQ(e_.plan().fJobList[0].Scheduled, 0);
    EXPECT_EQ(e_.plan().fSchedule.jobcnt, 2);
}

TEST_F(Schedule, ReAddedJobKeepsItsDisabledArcOut) {
    // Arc 40 has op 4000 on workplace 7 and op 4001 on workplace 8; arc 41 has op 4100 on
    // workplace 8.
    Job(4, {{{7, 10, 20}, {8, 20, 30}}, {{8, 40, 50}}});
    Steps(e_).CreateNtIndex();
    Steps(e_).AddJobToSchedule(4, kColor, -1, false);
    Steps(e_).SetNtDisabled(41, 1, true);
    EXPECT_EQ(Task(4100).active, 0);
    // Slot counts are recorded so the checks below can show that re-adding reuses the existing
    // slots instead of appending new ones.
    const std::size_t slots7 = e_.plan().fSchedule.wpp[1].task.size(),
                      slots8 = e_.plan().fSchedule.wpp[2].task.size();

    // Taking the whole job out and back in must not revive arc 41, which was disabled on its own.
    Steps(e_).DelJobFromSchedule(4, -1);
    Steps(e_).AddJobToSchedule(4, kColor, -1, false);

    for (int op : {4000, 4001}) {
        EXPECT_EQ(Task(op).active, 1) << op;
        EXPECT_GT(Task(op).t_order, 0) << op;
    }
    EXPECT_EQ(Task(4100).active, 0);
    EXPECT_LT(Task(4100).t_order, 0);
    // The operation's o_order mirrors its task's negative t_order.
    EXPECT_EQ(e_.plan().fJobList[0].nt[1].op[0].o_order, Task(4100).t_order);
    // The same slots were written again.
    EXPECT_EQ(e_.plan().fSchedule.wpp[1].task.size(), slots7);
    EXPECT_EQ(e_.plan().fSchedule.wpp[2].task.size(), slots8);

    // Bringing the arc back makes its task live in its old slot, and notes the job for the history.
    Steps(e_).AddNTToSchedule(0, 1, kColor);
    EXPECT_EQ(e_.plan().fToSave, QStringLiteral("[4],"));
    EXPECT_EQ(Task(4100).active, 1);
    EXPECT_GT(Task(4100).t_order, 0);
    EXPECT_EQ(e_.plan().fSchedule.wpp[2].task.size(), slots8);
}

TEST_F(Schedule, AnOperationThatChangedWorkplaceLeavesNoLiveTaskBehind) {
    struct Case {
        const char* name;
        bool newRowHasThatSlot;  // the new row's slot at the old position holds another operation
    };
    // Checks that an operation whose workplace was edited gets a live slot on the new row and
    // leaves its old slot inactive. This is tested once with the new row too short for the old
    // slot number and once with that slot already taken.
    for (const Case& c : {Case{"new row shorter", false}, Case{"slot taken by another operation", true}}) {
        SCOPED_TRACE(c.name);
        TF_JobUnit e;
        Init(e);
        // Position 2 is workplace 8; capacity 5 keeps ops 1000 and 1001 (and job 2's op) on
        // machine rows.
        TJobUnitTestAccess::State(e).fWpList[2].capacity = 5;
        AddJob(e, 1, {{{8, 0, 5}, {8, 5, 8}, {7, 10, 20}}});  // op 1002 on slot 0 of workplace 7
        if (c.newRowHasThatSlot) AddJob(e, 2, {{{8, 30, 40}}});
        for (TJobRec& job : TJobUnitTestAccess::State(e).fJobList)
            Steps(e).AddJobToSchedule(job.id, kColor, -1, false);
        TOPRec& op = TJobUnitTestAccess::State(e).fJobList[0].nt[0].op[2];
        ASSERT_EQ(op.taski_plus, 1);
        const TTaskRec& old = e.plan().fSchedule.wpp[1].task[0];
        ASSERT_EQ(old.active, 1);

        // Workplace 9 has capacity 0, and the task is still expected to land in a live slot there.
        op.wp = 9;  // edited onto workplace 9
        if (c.newRowHasThatSlot) {
            // Workplace 9 gets a task of another job first, on slot 0.
            TJobUnitTestAccess::State(e).fJobList[1].nt[0].op[0].wp = 9;
            // Resetting taski_plus to 0 lets job 2's operation take a fresh slot on workplace 9,
            // which becomes slot 0 before op 1002 arrives.
            TJobUnitTestAccess::State(e).fJobList[1].nt[0].op[0].taski_plus = 0;
            Steps(e).AddJobToSchedule(2, kColor, -1, false);
        }
        Steps(e).AddJobToSchedule(1, kColor, -1, false);

        // Row 1 is workplace 7, the operation's old row; slot 0 there held op 1002.
        EXPECT_EQ(e.plan().fSchedule.wpp[1].task[0].active, 0);
        // Row 3 is workplace 9.
        const std::vector<TTaskRec>& row9 = e.plan().fSchedule.wpp[3].task;
        ASSERT_TRUE(op.taski_plus >= 1 && op.taski_plus <= static_cast<int>(row9.size()));
        EXPECT_EQ(row9[static_cast<std::size_t>(op.taski_plus - 1)].op, 1002);
        EXPECT_EQ(row9[static_cast<std::size_t>(op.taski_plus - 1)].active, 1);
        if (c.newRowHasThatSlot) {
            EXPECT_EQ(row9[0].op, 2000);
        }
    }
}

// ---- summary ----

TEST_F(Schedule, SummaryOfAnEmptySchedule) {
    // With no tasks every total stays 0, and each row's hstart stays at INT32_MAX, the untouched
    // start value of a minimum.
    Steps(e_).SumarSchedule(0, true);
    const TScheduleRec& s = e_.plan().fSchedule;
    EXPECT_EQ(s.pStart, 0);
    EXPECT_EQ(s.pStop, 0);
    for (int v :
         {s.pKonflikt, s.pt, s.ptd, s.pWpCnt, s.pRowCnt, s.jobcnt, s.FirstKonfliktOp, s.LastKonfliktOp})
        EXPECT_EQ(v, 0);
    EXPECT_EQ(s.pEf, 0);
    EXPECT_EQ(s.pVyuz, 0);
    // The row index still gets one entry per schedule row, sentinel row included.
    EXPECT_EQ(e_.plan().fWppIndex.size(), e_.plan().fSchedule.wpp.size());
    for (const TWppRec& row : s.wpp) {
        EXPECT_EQ(row.hstart, 2147483647);
        EXPECT_EQ(row.hstop, 0);
    }
}

TEST_F(Schedule, SummaryTwiceGivesTheSameFigures) {
    Job(1, {{{7, 10, 20}, {8, 20, 30}}});
    Job(2, {{{7, 15, 25}, {8, 20, 40}}});
    for (int id : {1, 2}) Steps(e_).AddJobToSchedule(id, kColor, -1, false);
    Steps(e_).AllControlKonflikt(-1);

    // Flattens the schedule totals and every row's figures into one vector, so a second summary
    // that accumulated onto the first would show up in a single comparison.
    const auto figures = [this] {
        const TScheduleRec& s = e_.plan().fSchedule;
        std::vector<double> f = {double(s.pWpCnt), double(s.pRowCnt), double(s.pt),        double(s.ptd),
                                 double(s.pStart), double(s.pStop),   double(s.pKonflikt), s.pEf,
                                 s.pVyuz,          double(s.jobcnt)};
        for (const TWppRec& r : s.wpp)
            f.insert(f.end(), {double(r.ht), double(r.htd), double(r.hcnt), double(r.hma), double(r.maCnt),
                               double(r.hKonflikt), double(r.hvma), r.hEf, r.hVyuz});
        return f;
    };
    Steps(e_).SumarSchedule(0, true);
    const std::vector<double> once = figures();
    Steps(e_).SumarSchedule(0, true);
    EXPECT_EQ(figures(), once);

    const TScheduleRec& s = e_.plan().fSchedule;
    EXPECT_EQ(s.pWpCnt, 2);
    // Workplace 7 has capacity 1, so 10..20 and 15..25 overlap and one of them goes to a conflict
    // row. Workplace 8 has capacity 2 and holds 20..30 and 20..40 on two machine rows.
    EXPECT_EQ(s.pRowCnt, 2 + 2);  // workplace 7: one machine row and one conflict row; 8: two machine rows
    EXPECT_EQ(s.pt, 10 + 10 + 10 + 20);
    EXPECT_EQ(s.pStart, kT0 + 10);
    EXPECT_EQ(s.pStop, kT0 + 40);
    // Only op 2000, added second, is pushed aside, which is why it is also the first conflict
    // operation.
    EXPECT_EQ(s.pKonflikt, 1);
    EXPECT_EQ(s.FirstKonfliktOp, 2000);
    EXPECT_EQ(s.jobcnt, 2);
    // Workplace 7 carries 20 minutes of work over its span 10..25, which is 15 minutes, giving 20
    // / 15.
    EXPECT_DOUBLE_EQ(s.wpp[1].hEf, 20.0 / 15.0);
    EXPECT_DOUBLE_EQ(s.wpp[1].hVyuz, 20.0 / 15.0);
    EXPECT_DOUBLE_EQ(s.wpp[2].hVyuz, 30.0 / 30.0);
    // The total is the workplaces' figures weighted by their work minutes, 20 for workplace 7 and
    // 30 for workplace 8, over 50 minutes in all.
    EXPECT_DOUBLE_EQ(s.pVyuz, (20 * (20.0 / 15.0) + 30 * 1.0) / 50);
}

TEST_F(Schedule, HKonfliktCountsRisesOfTheConflictRow) {
    struct Case {
        std::vector<int> vmai;  // of the row's live tasks in slot order
        int hKonflikt, hvma;
    };
    // hKonflikt counts the places where vmai rises from the previous task (starting from 0), and
    // hvma is the largest vmai. {1, 1, 2} rises twice with max 2; {2, 1} rises once with max 2;
    // {0, 3, 0} rises once with max 3.
    for (const Case& c : {Case{{1, 1, 2}, 2, 2}, Case{{2, 1}, 1, 2}, Case{{0, 3, 0}, 1, 3}}) {
        SCOPED_TRACE(c.vmai.size());
        // Tasks are written straight into row 1 (workplace 7), all live on the same span, so only
        // their vmai differs.
        std::vector<TTaskRec>& tasks = TJobUnitTestAccess::State(e_).fSchedule.wpp[1].task;
        tasks.clear();
        for (int v : c.vmai) {
            TTaskRec t;
            t.active = 1;
            t.start = kT0;
            t.stop = t.stopMa = kT0 + 10;
            t.vmai = v;
            t.konflikt = v > 0;
            tasks.push_back(t);
        }
        Steps(e_).SumarSchedule(0, false);
        EXPECT_EQ(e_.plan().fSchedule.wpp[1].hKonflikt, c.hKonflikt);
        EXPECT_EQ(e_.plan().fSchedule.wpp[1].hvma, c.hvma);
        // Row 1 is the only row with tasks, so the schedule total equals its count.
        EXPECT_EQ(e_.plan().fSchedule.pKonflikt, c.hKonflikt);
    }
}

TEST_F(Schedule, RowOrders) {
    TJobUnitTestAccess::State(e_).fWpList = {WorkplaceSentinel(), Workplace(7, 1), Workplace(8, 1),
                                             Workplace(9, 1), Workplace(10, 1)};
    // One preference per list position, the sentinel first: workplace 7 prefers 5, 8 prefers 1,
    // and 9 and 10 prefer 3.
    const std::vector<double> prefer = {0, 5, 1, 3, 3};
    for (std::size_t i = 0; i < e_.plan().fWpList.size(); ++i)
        TJobUnitTestAccess::State(e_).fWpList[i].prefer = prefer[i];
    TJobUnitTestAccess::State(e_).fWpList[3].sum_td = 2;  // breaks the tie of workplaces 9 and 10
    // The schedule rows are rebuilt because the workplace list was replaced.
    Steps(e_).ClearSchedule();
    Steps(e_).AddAllWp();
    // Workplace 8 becomes busy until minute 50 and workplace 10 until minute 60; 7 and 9 stay
    // idle.
    Job(1, {{{8, 10, 50}, {10, 50, 60}}});
    Steps(e_).AddJobToSchedule(1, kColor, -1, false);

    struct Case {
        int stopOrder;
        bool busyFirst;
        std::vector<int> workplaces;  // of fWppIndex
    };
    // By finish, 10 (stop 60) precedes 8 (stop 50), and the idle ones follow in descending id. By
    // preference, 7 (5) leads, 9 and 10 tie at 3 with 9 first on its sum_td, then 8 and the
    // sentinel. With busy first, 10 and 8 lead, each part ordered by preference.
    const std::vector<Case> cases = {
        {1, false, {10, 8, 9, 7, 0}},  // by finish: busy ones by hstop, then idle by workplace id
        {0, false, {7, 9, 10, 8, 0}},  // by preference, then sum_td
        {0, true, {10, 8, 7, 9, 0}},   // workplaces with tasks first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stopOrder << c.busyFirst);
        // Both switches are read when SumarSchedule rebuilds fWppIndex, so they are set before it
        // runs.
        TJobUnitTestAccess::State(e_).aActWppStopIndex = c.stopOrder;
        TJobUnitTestAccess::State(e_).aCombinatedIndex = c.busyFirst;
        Steps(e_).SumarSchedule(0, true);
        std::vector<int> order;
        for (std::int32_t row : e_.plan().fWppIndex)
            order.push_back(e_.plan().fSchedule.wpp[static_cast<std::size_t>(row)].wp);
        EXPECT_EQ(order, c.workplaces);
    }
}

// ---- filter, indexes ----

TEST_F(Schedule, FilterWPListsTheLiveTasksOfTheJob) {
    // Arc 50 has two operations on workplace 7, and arc 51 has one on workplace 8.
    Job(5, {{{7, 10, 20}, {7, 30, 40}}, {{8, 50, 60}}});
    Steps(e_).SetDisabledAllNT();
    // With every arc disabled the job has no live task, so the filter is empty.
    EXPECT_EQ(e_.FilterWP(5), QString());
    Steps(e_).AddNTToSchedule(0, 0, kColor);
    // Only arc 50 is brought in, giving one "[7]" per live task; arc 51 stays out.
    EXPECT_EQ(e_.FilterWP(5), QStringLiteral("[7][7]"));
    // An unknown job id also gives an empty filter.
    EXPECT_EQ(e_.FilterWP(6), QString());
}

TEST_F(Schedule, TaskIndexes) {
    // Capacity 5 keeps all three tasks on workplace 7 on machine rows, so every task appears in
    // the indexes.
    TJobUnitTestAccess::State(e_).fWpList[1].capacity = 5;
    Job(1, {{{8, 20, 40}, {7, 25, 35}}});
    Job(2, {{{7, 20, 40}}});
    Job(3, {{{7, 10, 50}}});
    TJobUnitTestAccess::State(e_).fJobList[0].nt[0].cpm_cpm =
        3;  // same start and stop as job 2: the lower weight comes first
    TJobUnitTestAccess::State(e_).fJobList[1].nt[0].cpm_cpm = 2;
    // Scheduling order fixes the slots on workplace 7: op 1001 in slot 0, op 2000 in slot 1 and op
    // 3000 in slot 2.
    for (int id : {1, 2, 3}) Steps(e_).AddJobToSchedule(id, kColor, -1, false);
    Steps(e_).CreateShIndex();

    // Maps each index position through fShIndList's (row, slot) pair to the operation id of that
    // task.
    const auto ops = [this](const std::vector<std::int32_t>& index) {
        std::vector<int> list;
        for (std::int32_t pos : index) {
            const TShIndRec r = e_.plan().fShIndList[static_cast<std::size_t>(pos)];
            list.push_back(e_.plan()
                               .fSchedule.wpp[static_cast<std::size_t>(r.wpi)]
                               .task[static_cast<std::size_t>(r.taski)]
                               .op);
        }
        return list;
    };
    // Grouped by workplace and then by start: on workplace 7 the starts are 10, 20, 25, then
    // workplace 8's op 1000.
    EXPECT_EQ(ops(e_.plan().fShWpStartIndex), (std::vector<int>{3000, 2000, 1001, 1000}));
    // Same grouping by stop: 35, 40, 50 on workplace 7, then op 1000.
    EXPECT_EQ(ops(e_.plan().fShWpStopIndex), (std::vector<int>{1001, 2000, 3000, 1000}));
    // Across all workplaces by start: ops 2000 and 1000 both run 20..40, and weight 2 puts 2000
    // before 1000's weight 3.
    EXPECT_EQ(ops(e_.plan().fShOpStartIndex), (std::vector<int>{3000, 2000, 1000, 1001}));

    std::vector<std::int32_t> order;
    e_.AllTasksByStopMa(1, order);  // latest machine stop first
    // Slots of row 1 by machine stop, latest first: slot 2 stops at 50, slot 1 at 40, slot 0 at
    // 35.
    EXPECT_EQ(order, (std::vector<std::int32_t>{2, 1, 0}));
}

TEST_F(Schedule, NewTasksAddedTogetherAreComparedWithEachOther) {
    // The Start builds the indexes over an empty schedule.
    Steps(e_).SumarSchedule(0, true);
    Steps(e_).CreateShIndex();
    Job(1, {{{7, 10, 20}}});
    Job(2, {{{7, 15, 25}}});
    for (int id : {1, 2}) Steps(e_).AddJobToSchedule(id, kColor, -1, false);
    std::vector<std::int32_t> order;
    // Task 2 (slot 1) went to a conflict row on arrival, so only slot 0 is listed here;
    // AllTasksByStart includes it.
    e_.TasksByStart(1, order, -1);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0}));  // task 1 is on a conflict row
    e_.AllTasksByStart(1, order);
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1}));

    Steps(e_).AllControlKonflikt(-1);
    EXPECT_EQ(RowsOf(Task(1000)), (Rows{0, 0, 0}));
    EXPECT_EQ(RowsOf(Task(2000)), (Rows{0, 1, 1}));
}

// ---- the conflict re-check ----

TEST_F(Schedule, AllControlKonfliktStopsAtItsBound) {
    // Capacity 3 puts the three identical tasks on machine rows 0, 1 and 2.
    TJobUnitTestAccess::State(e_).fWpList[1].capacity = 3;
    for (int id : {1, 2, 3}) {
        Job(id, {{{7, 10, 20}}});
        Steps(e_).AddJobToSchedule(id, kColor, -1, false);
    }
    // With all three forced onto machine row 0, getting them apart again needs more than one
    // cycle.
    for (TTaskRec& t : TJobUnitTestAccess::State(e_).fSchedule.wpp[1].task)
        t.mai = 0;  // rows that need two changes

    // Captures log text so the bound's message can be checked.
    LogCapture log;
    TJobUnitTestAccess::State(e_).fAllControlMaxCycles = 1;
    Steps(e_).AllControlKonflikt(-1);
    // The re-check clears fAllControl when it ends, even when the bound cuts it short.
    EXPECT_FALSE(e_.plan().fAllControl);
    EXPECT_EQ(Task(1000).mai, 0);
    EXPECT_EQ(Task(2000).mai, 0);
    EXPECT_EQ(Task(3000).mai, 1);
    EXPECT_TRUE(
        log.Text().contains(QStringLiteral("AllControlKonflikt: workplace 7 (row 1) still changing after 1 "
                                           "cycles; its rows are left as they are")))
        << log.Text().toStdString();

    // With a bound of 0 the re-check goes on until the rows settle: the tasks end on rows 0, 2 and
    // 1, in that order rather than in slot order.
    TJobUnitTestAccess::State(e_).fAllControlMaxCycles = 0;
    Steps(e_).AllControlKonflikt(-1);
    EXPECT_EQ(Task(2000).mai, 2);
    EXPECT_EQ(Task(3000).mai, 1);
}

TEST_F(Schedule, TaskBeyondTheHundredthConflictRowStaysAConflict) {
    // 102 jobs with the same 10..20 span on workplace 7 of capacity 1: one fits the machine row
    // and the next 100 fill conflict rows 1 to 100.
    for (int id = 1; id <= 102; ++id) Job(id, {{{7, 10, 20}}});
    LogCapture log;
    // The capture starts before scheduling because the overflow message is logged while job 102 is
    // added.
    for (int id = 1; id <= 102; ++id) Steps(e_).AddJobToSchedule(id, kColor, -1, false);
    EXPECT_EQ(RowsOf(Task(101000)), (Rows{0, 100, 1}));
    EXPECT_EQ(RowsOf(Task(102000)), (Rows{0, 0, 1}));
    EXPECT_TRUE(log.Text().contains(QStringLiteral(
        "CapArangeTask: all 100 conflict rows of workplace 7 are taken; operation 102000 stays on row 0 as a "
        "conflict")))
        << log.Text().toStdString();

    // Counted as a conflict, the overflowing task no longer pushes the task
    // on machine row 0 up and down: the row comes to rest.
    Steps(e_).AllControlKonflikt(-1);
    EXPECT_FALSE(log.Text().contains(QStringLiteral("AllControlKonflikt"))) << log.Text().toStdString();
    EXPECT_EQ(Task(102000).konflikt, 1);
    EXPECT_EQ(Task(102000).vmai, 0);
    Steps(e_).SumarSchedule(0, true);
    // All 100 conflict rows rise one after another in slot order, so the count and the highest row
    // are both 100.
    EXPECT_EQ(e_.plan().fSchedule.pKonflikt, 100);
    EXPECT_EQ(e_.plan().fSchedule.wpp[1].hvma, 100);
}

// The conflict re-check exactly as the rows are re-checked when every change
// starts all rows over from the first pass.
bool RecheckFromScratch(TF_JobUnit& e, int maxCycles) {
    // The flag is set for the whole loop and cleared afterwards, as AllControlKonflikt leaves it.
    TJobUnitTestAccess::State(e).fAllControl = true;
    Steps(e).ResortStartStop();
    const int rows = static_cast<int>(e.plan().fSchedule.wpp.size());
    const auto size = [&e](int wpi) {
        return static_cast<int>(e.plan().fSchedule.wpp[static_cast<std::size_t>(wpi)].task.size());
    };
    const auto task = [&e](int wpi, int taski) -> const TTaskRec& {
        return e.plan().fSchedule.wpp[static_cast<std::size_t>(wpi)].task[static_cast<std::size_t>(taski)];
    };
    // One cycle makes three passes: AddKonflikt over tasks that carry any row or conflict mark,
    // then CapArangeTask over every slot backwards, then forwards. It returns at the first change,
    // so every change starts the next cycle from the first pass again.
    const auto cycle = [&] {
        for (int wpi = 0; wpi < rows; ++wpi)
            for (int k = 0; k < size(wpi); ++k) {
                const TTaskRec& t = task(wpi, k);
                if ((t.vmai > 0 || t.konflikt > 0 || t.mai > 0) && Steps(e).AddKonflikt(wpi, k)) return true;
            }
        for (int wpi = 0; wpi < rows; ++wpi)
            for (int k = size(wpi) - 1; k >= 0; --k)
                if (Steps(e).CapArangeTask(wpi, k, task(wpi, k).vmai > 0 || task(wpi, k).konflikt > 0 ? 1 : 0))
                    return true;
        for (int wpi = 0; wpi < rows; ++wpi)
            for (int k = 0; k < size(wpi); ++k)
                if (Steps(e).CapArangeTask(wpi, k, task(wpi, k).vmai > 0 || task(wpi, k).konflikt > 0 ? 1 : 0))
                    return true;
        return false;
    };
    bool rest = false;
    // Reports true only if some cycle within maxCycles made no change at all.
    for (int n = 0; n < maxCycles && !rest; ++n) rest = !cycle();
    TJobUnitTestAccess::State(e).fAllControl = false;
    return rest;
}

TEST_F(Schedule, RecheckEndsWhereStartingOverEnds) {
    // A fixed seed makes every round repeat exactly from run to run.
    std::mt19937 rnd(12345);
    // Gives an int in [0, n).
    const auto draw = [&rnd](int n) { return static_cast<int>(rnd() % static_cast<unsigned>(n)); };
    const std::vector<double> demands = {0, 0.5, 1, 1, 0.3334, 2};
    int compared = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        TF_JobUnit fast, plain;
        for (TF_JobUnit* e : {&fast, &plain}) Init(*e);
        // Workplace 7 gets capacity 1 or 2; workplace 8 gets 0, 0.5, 1 or 1.5.
        TJobUnitTestAccess::State(fast).fWpList[1].capacity = 1 + draw(2);
        TJobUnitTestAccess::State(fast).fWpList[2].capacity = 0.5 * draw(4);
        // From 3 to 27 jobs, each one arc of 1 to 3 operations on workplaces 7 to 9. Starts are
        // multiples of 5 up to 55 and lengths 0 to 20 minutes, and about one job in four gets
        // deadline 1.
        const int jobs = 3 + draw(25);
        for (int id = 1; id <= jobs; ++id) {
            std::vector<Op> ops;
            for (int k = draw(3); k >= 0; --k) {
                const int start = 5 * draw(12);
                ops.push_back(
                    {7 + draw(3), start, start + 5 * draw(5), demands[static_cast<std::size_t>(draw(6))]});
            }
            AddJob(fast, id, {ops}, draw(4) == 0 ? 1 : 0);
            Steps(fast).AddJobToSchedule(id, kColor, -1, false);
        }
        // Rows as a half-finished edit may leave them, some tasks out of the plan.
        for (TWppRec& row : TJobUnitTestAccess::State(fast).fSchedule.wpp)
            for (TTaskRec& t : row.task) {
                if (draw(3) == 0) {
                    // Row marks become arbitrary: mai from -1 to 2, vmai from 0 to 2 and konflikt
                    // 0 or 1.
                    t.mai = draw(4) - 1;
                    t.vmai = draw(3);
                    t.konflikt = draw(2);
                }
                if (draw(8) == 0) t.active = 0;
            }
        // Operations re-placed but not yet copied into their tasks, as conflict resolution leaves them.
        for (TJobRec& job : TJobUnitTestAccess::State(fast).fJobList)
            for (TOPRec& op : job.nt[0].op)
                if (draw(6) == 0) {
                    // A shift from -10 to +10 minutes; the machine stop may move 5 more, so an
                    // operation's span can also grow.
                    const int shift = 5 * (draw(5) - 2);
                    op.start += shift;
                    op.stopMa += shift + 5 * draw(2);
                }
        // The reference engine gets exact copies of the scrambled state, so both start from the
        // same rows.
        TJobUnitTestAccess::State(plain).fWpList = fast.plan().fWpList;
        TJobUnitTestAccess::State(plain).fJobList = fast.plan().fJobList;
        TJobUnitTestAccess::State(plain).fSchedule = fast.plan().fSchedule;

        // Rounds where the reference never settles within 20000 cycles have no result to compare
        // against.
        if (!RecheckFromScratch(plain, 20000)) continue;  // never came to rest: nothing to compare
        ++compared;
        Steps(fast).AllControlKonflikt(-1);
        for (std::size_t w = 0; w < fast.plan().fSchedule.wpp.size(); ++w)
            for (std::size_t k = 0; k < fast.plan().fSchedule.wpp[w].task.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "row " << w << " slot " << k);
                ASSERT_EQ(RowsOf(fast.plan().fSchedule.wpp[w].task[k]),
                          RowsOf(plain.plan().fSchedule.wpp[w].task[k]));
            }
    }
    // At least 141 of the 150 rounds must have settled and been compared, so the check cannot pass
    // by skipping.
    EXPECT_GT(compared, 140);
}

// ---- bringing jobs into the plan as the command line does ----

class ScheduleJobsDb : public test::DatabaseSuite {};

TEST_F(ScheduleJobsDb, BringsEveryArcInWithItsJobColour) {
    // Job 1 gets colour 66 in the database; job 2 has no row there.
    db_->exec(QStringLiteral("delete from m_job; insert into m_job (jo_id, jo_color) values (1, 66)"));
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    TF_JobUnit e;
    e.setDatabase(db_->db());
    TJobUnitTestAccess::State(e).fServer = 2;
    Init(e);
    // Job 1 has arc 10 (op 1000 on workplace 7, 10..20) and arc 11 (op 1100 on workplace 8,
    // 0..10). Job 2 has arc 20 with op 2000 on workplace 7 (15..25) and op 2001 on workplace 9
    // with demand 0.
    AddJob(e, 1, {{{7, 10, 20}}, {{8, 0, 10}}});
    AddJob(e, 2, {{{7, 15, 25}, {9, 30, 40, 0}}});
    Steps(e).CreateNtIndex();
    Steps(e).SetDisabledAllNT();

    // Job 3 is not in the job list, so it yields exactly one message box while job 2 is still
    // brought in, alone and without conflict.
    e.ScheduleJobs({2, 3});
    ASSERT_EQ(sink->boxes.size(), 1u);
    EXPECT_EQ(sink->boxes[0].text, QStringLiteral("ScheduleJobs: job 3 is not loaded"));
    EXPECT_EQ(e.plan().fSchedule.jobcnt, 1);
    EXPECT_EQ(TaskOf(e, 2000).active, 1);
    EXPECT_EQ(TaskOf(e, 2000).konflikt, 0);

    // An empty list brings in the jobs still out of the plan.
    e.ScheduleJobs({});
    EXPECT_EQ(e.plan().fSchedule.jobcnt, 2);
    for (int op : {1000, 1100, 2000, 2001}) EXPECT_EQ(TaskOf(e, op).active, 1) << op;
    EXPECT_EQ(TaskOf(e, 1000).color, 66);
    // Job 2 keeps the colour it was first brought in with.
    EXPECT_EQ(TaskOf(e, 2000).color, static_cast<int>(SequencePaletteColor(0) + 1));
    for (const TJobRec& job : e.plan().fJobList)
        for (const TNtRec& arc : job.nt) EXPECT_EQ(arc.disabled, 0) << arc.id;
    // Job 1 came in after job 2 and overlaps it on workplace 7 (capacity 1).
    EXPECT_EQ(TaskOf(e, 1000).konflikt + TaskOf(e, 2000).konflikt, 1);
    EXPECT_EQ(e.plan().fSchedule.pKonflikt, 1);
    // One index entry per live task: ops 1000, 1100, 2000 and 2001.
    EXPECT_EQ(e.plan().fShIndList.size(), 4u);
}

}  // namespace
}  // namespace merota
