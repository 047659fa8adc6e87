// The plan verifier over a small real plan: the plan as "OK - Schedule" leaves
// it keeps every rule, and each case changes one record so that one rule
// breaks (or, for the calendar readings, so that a reading only a sound
// calendar gives still passes).
#include "common/messages.h"
#include "engine/core/historystore.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/verifier.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace merota {
namespace {

using test::at;

// The cases build times with test::at(day, hour[, minute]) counted from this plan start; the
// second test expects at(3, 8) to print as 2024-01-11 08:00, and its sequence finding is off by
// 120 minutes between at(0, 2) and at(0, 4).
const double kPlanStart = 45299.0;  // Monday 2024-01-08 00:00

// Day types C (around the clock), N (22:00-06:00, into the next day) and D
// (06:00-14:00); Wednesday 2024-01-10 is a holiday.
// Workplaces: 1, 4, 5, 6 around the clock, capacity 1; 2 nights Monday to
// Friday, the day shift D on a holiday; 3 the day shift on weekdays, no work
// on a holiday or on Tuesday 2024-01-09 (an exception '0'), capacity 1.5.
// Job 1: one arc of 111 (wp 4, td 120, run-on 60), 112 (wp 1, td 60, run-on
// 180), 113 (wp 4, td 60), 114 (wp 2, td 300).
// Jobs 2, 3, 4: one operation each (211, 311, 411) of 600 minutes on wp 3,
// demand 0.5: together they fill its capacity.
// Job 5: arcs 51 (nodes 1-2, op 511 on wp 5), 52 (2-3, 521 on wp 5), 53 (2-4,
// 531 on wp 6, td 120), 54 (4-3, 541 on wp 6), 55 (3-5, 551 on wp 5), 60
// minutes unless said.
const char* const kFixtureSql = R"(
delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;
delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;
delete from s_save; delete from tconfig;
truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;
truncate table t_nd; truncate table t_cpm;
insert into tdays (wd_type, wd_intervals) values ('C', '00:00-00:00'), ('N', '22:00-06:00'), ('D', '06:00-14:00');
insert into tholiday (hd_day) values ('2024-01-10');
insert into tworkplace (wkp_id, wkp_days, wkp_capacity) values (1, 'CCCCCCCC', 1), (2, 'NNNNN00D', 1),
  (3, 'DDDDD000', 1.5), (4, 'CCCCCCCC', 1), (5, 'CCCCCCCC', 1), (6, 'CCCCCCCC', 1);
insert into tpause (pa_ma, pa_day, pa_daytype) values (3, '2024-01-09', '0');
insert into tjob (job_id, job_name, job_start, job_stop, job_disabled, job_deadline) values
  (1, 'J1', '2024-01-08', '2024-03-01', 0, 0), (2, 'J2', '2024-01-08', '2024-03-01', 0, 0),
  (3, 'J3', '2024-01-08', '2024-03-01', 0, 0), (4, 'J4', '2024-01-08', '2024-03-01', 0, 0),
  (5, 'J5', '2024-01-08', '2024-03-01', 0, 0);
insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (11, 1, 101, 102), (21, 2, 201, 202),
  (31, 3, 301, 302), (41, 4, 401, 402), (51, 5, 501, 502), (52, 5, 502, 503), (53, 5, 502, 504),
  (54, 5, 504, 503), (55, 5, 503, 505);
insert into tsequence (seq_id, seq_net_id, seq_name) values (11, 11, 'S11'), (21, 21, 'S21'), (31, 31, 'S31'),
  (41, 41, 'S41'), (51, 51, 'S51'), (52, 52, 'S52'), (53, 53, 'S53'), (54, 54, 'S54'), (55, 55, 'S55');
insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij, opr_capacity) values
  (111, 11, 4, 1, 120, 60, 1), (112, 11, 1, 2, 60, 180, 1), (113, 11, 4, 3, 60, 60, 1), (114, 11, 2, 4, 300, 300, 1),
  (211, 21, 3, 1, 600, 600, 0.5), (311, 31, 3, 1, 600, 600, 0.5), (411, 41, 3, 1, 600, 600, 0.5),
  (511, 51, 5, 1, 60, 60, 1), (521, 52, 5, 1, 60, 60, 1), (531, 53, 6, 1, 120, 120, 1),
  (541, 54, 6, 1, 60, 60, 1), (551, 55, 5, 1, 60, 60, 1);
)";

// What a case expects of one finding.
struct Expected {
    PlanRule rule;
    bool broken;
    // The operation the finding is about. otherOp is the second operation it names, such as the
    // predecessor or the task it overlaps; it stays 0 when the rule names only one.
    int op;
    int otherOp = 0;
    // Defaulted == and <=> let the test sort the found and expected lists and compare them whole,
    // so the order in which VerifyPlan returns findings does not matter.
    bool operator==(const Expected&) const = default;
    auto operator<=>(const Expected&) const = default;
};

// Puts each finding on its own line as rule name, "(reported)" when it is not broken, and its
// text. An empty list gives "(no finding)", so a failure message is never blank.
std::string Describe(const std::vector<PlanFinding>& findings) {
    std::string s;
    for (const PlanFinding& f : findings)
        s += "\n  " + PlanRuleName(f.rule).toStdString() + (f.broken ? "" : " (reported)") + ": " +
             f.text.toStdString();
    return s.empty() ? "\n  (no finding)" : s;
}

class Verifier : public test::DatabaseSuite {
public:
    // The test body calls this again for every case, so each case starts from freshly loaded
    // tables and a freshly scheduled plan. No change leaks from one case into the next.
    void SetUp() override {
        db_->exec(QString::fromLatin1(kFixtureSql));
        e_.setDatabase(db_->db());
        // A fresh in-memory history store on each call, so nothing recorded for one case is seen
        // by the next.
        e_.setHistoryStore(std::make_unique<THistoryMemory>());
        TJobUnitTestAccess::State(e_).fServer = 2;
        // Every case starts over from the source tables.
        TJobUnitTestAccess::State(e_).aCopyData = false;
        test::RunStartStages(e_, kPlanStart);
        // An ASSERT inside a helper returns only from that helper, so this check stops SetUp
        // before scheduling on a half-started engine.
        ASSERT_FALSE(HasFatalFailure());
        e_.ScheduleSequencesResolved(e_.MarkJobNTRows(-1));
        // The scheduled baseline must have no conflicting tasks, so any finding in a case comes
        // from that case's change alone.
        ASSERT_EQ(test::ConflictTasks(e_), 0);
    }

    TPlanState& State() { return TJobUnitTestAccess::State(e_); }
    // Indexes with at(), so an index that is out of range throws instead of reading past the list.
    // The reference it returns lets a case edit the job in place.
    TJobRec& Job(int id) { return State().fJobList.at(static_cast<std::size_t>(e_.FindJob(id))); }
    // FindOpRec gives the job, arc and operation indexes, and this walks fJobList, then nt, then
    // op, to the operation record itself.
    TOPRec& Op(int id) {
        const TIndRec r = e_.FindOpRec(id);
        return State()
            .fJobList.at(static_cast<std::size_t>(r.jobi))
            .nt.at(static_cast<std::size_t>(r.nti))
            .op.at(static_cast<std::size_t>(r.opi));
    }
    // Searches every workplace row for the task of this operation whose active flag is 1. Tasks
    // that are taken out of the plan are passed over.
    TTaskRec& Task(int op) {
        for (TWppRec& row : State().fSchedule.wpp)
            for (TTaskRec& t : row.task)
                if (t.op == op && t.active == 1) return t;
        ADD_FAILURE() << "operation " << op << " has no live task";
        // With no live task, a non-fatal failure is recorded and writes go to this one static
        // record, which keeps its values across calls.
        static TTaskRec none;
        return none;
    }
    // Moves an operation and its task together, as a sound move would.
    void Place(int op, std::int32_t start, std::int32_t stopMa, std::int32_t stop) {
        TOPRec& o = Op(op);
        TTaskRec& t = Task(op);
        // The operation and its task get the same times, so a moved operation does not also raise
        // TaskMismatch. Only the mismatch case edits the task alone.
        o.start = t.start = start;
        o.stopMa = t.stopMa = stopMa;
        o.stop = t.stop = stop;
    }

    test::LogCapture log_;
    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // Members are built in declaration order, so sink_ already exists when guard_ installs it for
    // the life of the fixture.
    ScopedMessageSink guard_{sink_};
};

using Change = std::function<void(Verifier&)>;

// One case: what labels the trace, change edits the scheduled plan, and expected lists the
// findings in any order.
struct Case {
    const char* what;
    Change change;
    std::vector<Expected> expected;
    Change beforeCapture = nullptr;  // set: the fixed times are captured after it, before `change`
};

TEST_F(Verifier, NamesTheRuleEachChangeBreaks) {
    // Short name for the rule most calendar cases expect.
    constexpr auto W = PlanRule::WorkingTime;
    const Change none = [](Verifier&) {};
    const std::vector<Case> cases = {
        {"the plan as scheduled keeps every rule", none, {}},

        // ---- the calendar ----
        {"a night shift runs past midnight, Friday's into the Saturday without work",
         [](Verifier& t) { t.Place(114, at(4, 22), at(5, 3), at(5, 3)); },
         {}},
        {"a holiday works its holiday letter's day shift and has no night after it",
         [](Verifier& t) { t.Place(114, at(2, 12), at(4, 1), at(4, 1)); },
         {}},
        {"Thursday follows its weekday letter: no day shift",
         [](Verifier& t) { t.Place(114, at(3, 8), at(3, 13), at(3, 13)); },
         {{W, true, 114}}},
        {"an exception without work is not counted",
         [](Verifier& t) { t.Place(211, at(0, 6), at(1, 8), at(1, 8)); },
         {{W, true, 211}}},
        {"the stop counts the run-on time when it is shorter than the duration",
         [](Verifier& t) { t.Place(111, at(0, 0), at(0, 2), at(0, 2)); },
         {{W, true, 111}, {PlanRule::Sequence, true, 112, 111}}},
        {"a run-on time longer than the duration holds the successor back after the machine is free",
         [](Verifier& t) { t.Place(113, at(0, 2), at(0, 3), at(0, 3)); },
         {{PlanRule::Sequence, true, 113, 112}}},

        // ---- tasks and precedence ----
        {"a task that no longer mirrors its operation", [](Verifier& t) { t.Task(112).start += 10; },
         {{PlanRule::TaskMismatch, true, 112}}},
        {"an arc starts before an arc ending at its start node",
         [](Verifier& t) { t.Place(551, at(0, 2, 30), at(0, 3, 30), at(0, 3, 30)); },
         {{PlanRule::Arc, true, 551, 541}}},
        {"an arc out of the plan hands its predecessors on",
         [](Verifier& t) {
             // With 541's task inactive, arc 54 no longer counts at node 3. The finding then names
             // 531, on arc 53, which ends at node 4 where arc 54 starts.
             t.Task(541).active = 0;
             t.Place(551, at(0, 2, 30), at(0, 3, 30), at(0, 3, 30));
         },
         {{PlanRule::Arc, true, 551, 531}}},
        {"an operation before its job's release", [](Verifier& t) { t.Job(5).db_start = at(0, 0, 30); },
         {{PlanRule::Release, true, 511}}},

        // ---- reported only ----
        {"a job placed back from its due date that starts before the plan start",
         [](Verifier& t) {
             // shtyp 1 marks job 2 as placed back from its due date. Starting three days before
             // the plan start is then only reported: the finding has broken false.
             t.Job(2).shtyp = 1;
             t.Place(211, at(-3, 6), at(0, 8), at(0, 8));
         },
         {{PlanRule::BeforePlanStart, false, 211}}},
        {"a binding due date overrun",
         [](Verifier& t) {
             // deadline 1 makes the due date binding, and a stop at Wednesday 00:00 lies before
             // job 4's scheduled end. The overrun is reported, not broken, so BrokenCount stays 0.
             t.Job(4).deadline = 1;
             t.Job(4).db_stop = at(2, 0);
         },
         {{PlanRule::DeadlineOverrun, false, 411}}},

        // ---- fixed operations ----
        {"fixed operations that stayed", none, {},
         [](Verifier& t) {
             // Both marks are made before the capture, and nothing moves afterwards, so the
             // captured times still hold and nothing is found.
             t.Op(311).started = 1;
             t.Job(1).shtyp = 2;
         }},
        {"a started operation moved", [](Verifier& t) { t.Place(311, at(3, 6), at(4, 8), at(4, 8)); },
         {{PlanRule::Fixed, true, 311}}, [](Verifier& t) { t.Op(311).started = 1; }},
        {"an operation of a locked job moved", [](Verifier& t) { t.Place(114, at(4, 22), at(5, 3), at(5, 3)); },
         {{PlanRule::Fixed, true, 114}}, [](Verifier& t) { t.Job(1).shtyp = 2; }},

        // ---- capacity ----
        {"a demand of 1 beside two of 0.5 overloads a capacity of 1.5",
         [](Verifier& t) { t.Op(411).cap = 1.0; },
         {{PlanRule::Capacity, true, 211, 311}}},
        {"an excess within the tolerance of 0.001", [](Verifier& t) { t.Op(411).cap = 0.5009; }, {}},
        {"an excess just past the tolerance", [](Verifier& t) { t.Op(411).cap = 0.5011; },
         {{PlanRule::Capacity, true, 211, 311}}},
        {"an overlap of one minute",
         [](Verifier& t) { t.Place(521, at(0, 0, 59), at(0, 1, 59), at(0, 1, 59)); },
         {{PlanRule::Arc, true, 521, 511}, {PlanRule::Capacity, true, 511, 521}}},
        {"a demand of at most 0.001 takes no capacity",
         [](Verifier& t) {
             // A demand of exactly 0.001 takes no capacity, so 521 overlapping 511 on workplace 5
             // for 30 minutes gives no capacity finding. The arc rule still sees 521 start before
             // 511 ends.
             t.Op(521).cap = 0.001;
             t.Place(521, at(0, 0, 30), at(0, 1, 30), at(0, 1, 30));
         },
         {{PlanRule::Arc, true, 521, 511}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloads and reschedules the plan for this case. The fixture's own SetUp ran once before
        // the body.
        SetUp();
        // SetUp's ASSERTs only return from SetUp, so the loop stops here if the reload failed.
        ASSERT_FALSE(HasFatalFailure());
        PlanFixedTimes fixed;
        // Fixed times are captured after the marks and before the change, so the change is judged
        // against where the fixed operations stood. A capture that comes out empty means the marks
        // took no effect.
        if (c.beforeCapture) {
            c.beforeCapture(*this);
            fixed = CaptureFixedTimes(e_);
            EXPECT_FALSE(fixed.times.empty());
        }
        c.change(*this);
        // Cases without beforeCapture pass nullptr, so only the fixed-operation cases give the
        // verifier times to compare.
        const std::vector<PlanFinding> findings = VerifyPlan(e_, c.beforeCapture ? &fixed : nullptr);
        std::vector<Expected> got;
        // Keeps just the fields Expected compares; the text is shown only through Describe.
        for (const PlanFinding& f : findings) got.push_back({f.rule, f.broken, f.op, f.otherOp});
        std::vector<Expected> expected = c.expected;
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << Describe(findings);
        // Reported-only findings (broken false) must not be counted. For example, the deadline
        // case expects one finding but a broken count of 0.
        EXPECT_EQ(BrokenCount(findings),
                  std::count_if(expected.begin(), expected.end(), [](const Expected& x) { return x.broken; }));
    }
}

// What a finding says: the times in words, how far off, the other operation.
TEST_F(Verifier, AFindingCarriesItsTimesAndHowFarOff) {
    // Workplace 2 works only nights on a Thursday, so 08:00-13:00 breaks working time. It also
    // makes job 1 end that Thursday.
    Place(114, at(3, 8), at(3, 13), at(3, 13));
    // Due date Wednesday 00:00 against job 4, bound by deadline 1.
    Job(4).deadline = 1;
    Job(4).db_stop = at(2, 0);
    // 113 starts at 02:00 while 112 lets its successor start only at 04:00, so the sequence
    // finding spans 02:00 to 04:00, 120 minutes.
    Place(113, at(0, 2), at(0, 3), at(0, 3));
    const std::vector<PlanFinding> f = VerifyPlan(e_);
    ASSERT_EQ(f.size(), 3u) << Describe(f);
    // Sorted by rule: working time, sequence, deadline overrun.
    EXPECT_EQ(f[0].rule, PlanRule::WorkingTime);
    // The working-time finding names the workplace and job of 114.
    EXPECT_EQ(f[0].wp, 2);
    EXPECT_EQ(f[0].job, 1);
    EXPECT_TRUE(f[0].text.contains(QStringLiteral("2024-01-11 08:00"))) << f[0].text.toStdString();
    EXPECT_EQ(f[1].rule, PlanRule::Sequence);
    EXPECT_EQ(f[1].start, at(0, 2));
    EXPECT_EQ(f[1].stop, at(0, 4));  // 112 lets its successor start at 04:00
    EXPECT_EQ(f[1].minutes, 120);
    EXPECT_EQ(f[2].rule, PlanRule::DeadlineOverrun);
    // The overrun is measured from the due date, at(2, 0), to Thursday 08:00, at(3, 8).
    EXPECT_EQ(f[2].minutes, at(3, 8) - at(2, 0));
    EXPECT_TRUE(f[2].text.contains(QStringLiteral("2024-01-11 08:00"))) << f[2].text.toStdString();
    EXPECT_EQ(PlanRuleName(f[2].rule), QStringLiteral("deadline-overrun"));
}

}  // namespace
}  // namespace merota
