/*
 * Tests how the job unit places, moves and re-times jobs, and how it updates job windows and
 * started tasks in the source tables. makeJob builds a job in the unit's in-memory layout, and
 * TJobUnitTestAccess::State writes it straight into the unit's state. The steps run, and the test
 * checks operation times, job times and the message boxes that the RecordingSink collected.
 * PlacementTest's SetUp installs the day types, workplaces and plan start that every placement
 * case relies on. SourceJobTest instead runs against a database whose tjob and toperation tables
 * it clears before each test.
 */
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace merota {
namespace {

using test::at;
using test::dayType;

// An operation in sequence order; tij -1 = the same as td.
struct Op {
    // makeJob turns a negative tij into td, so only a non-negative value gives an operation its
    // own tij.
    int id, wp, td, tij = -1;
};
// One arc; `first` / `last` -1: judged from the arcs given (no arc ends at a /
// starts at b), as the working tables mark them.
struct Arc {
    int id, a, b, layer;
    std::vector<Op> ops;
    // A value of 0 or more overrides the derived flag; the cases with excluded predecessors or
    // successors set these by hand.
    int first = -1, last = -1;
};

// A job as the job list holds it: arcs by layer descending, then id; each
// arc's operations last first.
TJobRec makeJob(int id, std::vector<Arc> arcs, std::int32_t dbStart, std::int32_t dbStop, int deadline) {
    // Sorts descending by layer, then ascending by id; for `join` the order becomes arc 3 (layer
    // 2), then arcs 1 and 2.
    std::sort(arcs.begin(), arcs.end(), [](const Arc& x, const Arc& y) {
        return x.layer != y.layer ? x.layer > y.layer : x.id < y.id;
    });
    TJobRec job;
    job.id = id;
    job.db_start = dbStart;
    job.db_stop = dbStop;
    // The window length is the stop minus the start, taken from the same two arguments.
    job.db_rc = dbStop - dbStart;
    job.deadline = deadline;
    for (const Arc& arc : arcs) {
        TNtRec nt;
        nt.id = arc.id;
        nt.a = arc.a;
        nt.b = arc.b;
        nt.cpm_ix = arc.layer;
        // Both lambdas scan every arc, the current one included; an arc whose b equals its own a
        // would therefore count as ending at a.
        const auto endsAt = [&](int node) {
            return std::any_of(arcs.begin(), arcs.end(), [&](const Arc& x) { return x.b == node; });
        };
        const auto startsAt = [&](int node) {
            return std::any_of(arcs.begin(), arcs.end(), [&](const Arc& x) { return x.a == node; });
        };
        // For chain1's single arc 1→2, no arc ends at 1 and none starts at 2, so first and last
        // are both 1; `join`'s arc 3→4 gets first 0 because arcs 1 and 2 end at node 3.
        nt.first = arc.first >= 0 ? arc.first : !endsAt(arc.a);
        nt.last = arc.last >= 0 ? arc.last : !startsAt(arc.b);
        // Walks the operations backwards so they are stored last first; ix keeps each one's
        // 1-based position in the given order, so three operations get ix 3, 2, 1 and only ix 3 is
        // marked lastix.
        for (int ix = static_cast<int>(arc.ops.size()); ix >= 1; --ix) {
            const Op& o = arc.ops[static_cast<std::size_t>(ix - 1)];
            TOPRec op;
            op.id = o.id;
            // The *_orign copies start equal to the working values.
            op.wp = op.wp_orign = o.wp;
            op.job = id;
            op.nt = arc.id;
            op.ix = ix;
            op.lastix = ix == static_cast<int>(arc.ops.size());
            op.td = op.td_orign = o.td;
            op.tij = op.tij_orign = o.tij < 0 ? o.td : o.tij;
            nt.op.push_back(op);
        }
        job.nt.push_back(std::move(nt));
    }
    return job;
}

// Searches every job, arc and operation and returns a reference into the unit's own state, so
// writes through it change the plan; an unknown id throws and fails the test.
TOPRec& opOf(TF_JobUnit& u, int id) {
    for (TJobRec& j : TJobUnitTestAccess::State(u).fJobList)
        for (TNtRec& a : j.nt)
            for (TOPRec& o : a.op)
                if (o.id == id) return o;
    throw std::logic_error("no such operation");
}

// Sets an operation's times by hand (workplace 2 works around the clock).
void putAt(TF_JobUnit& u, int id, std::int32_t start, int td) {
    TOPRec& o = opOf(u, id);
    o.start = start;
    // stopMa is set to stop, so a hand-placed operation holds its machine only for td.
    o.stop = o.stopMa = start + td;
}

constexpr int kJob = 7;
// The exact warning text that a refused move is expected to produce.
const QString kRefused = QStringLiteral("(30) Move is not allowed to this position");

// Workplace 1 works 06:00-14:00 Monday to Friday, workplace 2 around the
// clock. The plan starts on Monday 03:00, outside workplace 1's working time.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Day types are matched by name: "A" is workplace 1's shift and "C" is workplace 2's whole
        // day.
        TJobUnitTestAccess::State(u_).fDays = {dayType("A", "06:00-14:00"), dayType("C", "00:00-00:00")};
        const auto workplace = [](int id, const char* days) {
            TWPRec wp;
            wp.id = id;
            wp.ma.id = id;
            wp.ma.days = days;
            return wp;
        };
        // WorkplaceSentinel takes index 0, so workplace ids 1 and 2 sit at their own indices.
        TJobUnitTestAccess::State(u_).fWpList = {WorkplaceSentinel(), workplace(1, "AAAAA000"),
                                                 workplace(2, "CCCCCCCC")};
        TJobUnitTestAccess::State(u_).fStartAt = t0;
    }

    // at(day, hour) counts days from the plan's Monday; this is Monday 03:00.
    const std::int32_t t0 = at(0, 3);
    TF_JobUnit u_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // Declared after sink_, so it is built from an already created sink and reroutes messages for
    // the fixture's whole lifetime.
    ScopedMessageSink guard_{sink_};
};

TEST_F(PlacementTest, PlacesAndMovesJobs) {
    using Act = std::function<void(TF_JobUnit&)>;
    const Act reinit = [](TF_JobUnit& u) { Steps(u).ReInitJobs(0); };
    struct Expect {
        int op;
        std::int32_t start, stop;
        // Expected machine stop when it differs from stop, as with tij < td.
        std::optional<std::int32_t> stopMa = {};  // none: the same as stop
    };
    struct Case {
        const char* what;
        std::vector<Arc> arcs;
        std::int32_t dbStart, dbStop;
        int deadline;
        Act act;
        std::vector<Expect> ops;
        std::int32_t jobStart, jobStop;
        // Both default to 0, the values expected for forward placement.
        int shtyp = 0;
        int deadlineAfter = 0;
        bool refused = false;
    };
    const std::int32_t d = at(1, 10);  // a due date on Tuesday 10:00
    // Three operations on workplace 1; the 480-minute one spans Monday 07:00-14:00 (420 minutes)
    // plus Tuesday 06:00-07:00 (60), ending Tuesday 07:00.
    const std::vector<Arc> chain1 = {{1, 1, 2, 1, {{1, 1, 60}, {2, 1, 480}, {3, 1, 60}}}};
    // Four 60-minute operations on workplace 2, which has no gaps, so placed times are simple
    // sums.
    const std::vector<Arc> chain2 = {{1, 1, 2, 1, {{1, 2, 60}, {2, 2, 60}, {3, 2, 60}, {4, 2, 60}}}};
    // Two arcs join at node 3; the one from node 2 frees its successors 100
    // minutes in but keeps its machine for 300.
    const std::vector<Arc> join = {
        {1, 1, 3, 1, {{11, 2, 200}}}, {2, 2, 3, 1, {{21, 2, 300, 100}}}, {3, 3, 4, 2, {{31, 2, 50}}}};

    // Every case reuses the fixture's single unit in turn; each replaces the job list, but
    // anything else a case leaves in the unit carries into the next.
    const std::vector<Case> cases = {
        {"a chain placed from inside a non-working period starts at the next working minute",
         chain1,
         t0 - 600,
         t0 + 9000,
         0,
         reinit,
         {{1, at(0, 6), at(0, 7)}, {2, at(0, 7), at(1, 7)}, {3, at(1, 7), at(1, 8)}},
         t0,
         at(1, 8)},  // the job starts when it was asked to
        {"tij < td lets the successor start before the machine is free",
         {{1, 1, 2, 1, {{1, 2, 120, 30}, {2, 2, 60}}}},
         t0,
         t0 + 9000,
         0,
         reinit,
         {{1, t0, t0 + 30, t0 + 120}, {2, t0 + 30, t0 + 90}},
         t0,
         t0 + 90},
        {"tij 0 counts as td",
         {{1, 1, 2, 1, {{1, 2, 120, 0}, {2, 2, 60}}}},
         t0,
         t0 + 9000,
         0,
         reinit,
         {{1, t0, t0 + 120}, {2, t0 + 120, t0 + 180}},
         t0,
         t0 + 180},
        {"without compaction an arc waits for the later stop of the arcs joining at its node",
         join,
         t0,
         t0 + 9000,
         0,
         reinit,
         {{11, t0, t0 + 200}, {21, t0, t0 + 100, t0 + 300}, {31, t0 + 200, t0 + 250}},
         t0,
         t0 + 250},
        {"with compaction it waits for their machines as well",
         join,
         t0,
         t0 + 9000,
         0,
         [](TF_JobUnit& u) {
             Steps(u).ReInitJobs(0);
             // A second placement after ReInitJobs; the expected op 31 start moves from op 11's
             // stop (t0 + 200) to op 21's machine stop (t0 + 300).
             Steps(u).SimpleAddJobFromStart(kJob, u.plan().fStartAt, 0, false, true, 0, -1);
         },
         {{11, t0, t0 + 200}, {21, t0, t0 + 100, t0 + 300}, {31, t0 + 300, t0 + 350}},
         t0,
         t0 + 350},
        {"a move to an earlier start is refused and changes nothing",
         chain2,
         t0,
         t0 + 9000,
         0,
         [](TF_JobUnit& u) {
             Steps(u).ReInitJobs(0);
             // ReInitJobs first places the chain at t0; the expectations then require the original
             // times and one warning.
             Steps(u).SimpleAddJobFromStart(kJob, u.plan().fStartAt + 30, 2, false, false, 1, -1);
         },
         {{1, t0, t0 + 60}, {2, t0 + 60, t0 + 120}, {3, t0 + 120, t0 + 180}, {4, t0 + 180, t0 + 240}},
         t0,
         t0 + 240,
         0,
         0,
         true},
        {"a move later pushes what follows only as far as needed",
         chain2,
         t0,
         t0 + 9000,
         0,
         [](TF_JobUnit& u) {
             Steps(u).ReInitJobs(0);
             // Op 4 is moved out to t0 + 400 first, so the pushed ops 2 and 3 (ending t0 + 240)
             // never reach it and it stays put.
             putAt(u, 4, u.plan().fStartAt + 400, 60);
             Steps(u).SimpleAddJobFromStart(kJob, u.plan().fStartAt + 120, 2, false, false, 1, -1);
         },
         {{1, t0, t0 + 60}, {2, t0 + 120, t0 + 180}, {3, t0 + 180, t0 + 240}, {4, t0 + 400, t0 + 460}},
         t0,
         t0 + 460},
        {"pOne pulls only the next operation tight",
         chain2,
         t0,
         t0 + 9000,
         0,
         [](TF_JobUnit& u) {
             Steps(u).ReInitJobs(0);
             // Spaces ops 2-4 at t0 + 120, 240 and 360; the case expects only op 2 to close up to
             // op 1 (t0 + 60) while ops 3 and 4 keep their hand-set times.
             for (int id = 2; id <= 4; ++id) putAt(u, id, u.plan().fStartAt + 120 * (id - 1), 60);
             Steps(u).SimpleAddJobFromStart(kJob, u.plan().fStartAt + 500, 1, true, false, 1, -1);
         },
         {{1, t0, t0 + 60}, {2, t0 + 60, t0 + 120}, {3, t0 + 240, t0 + 300}, {4, t0 + 360, t0 + 420}},
         t0,
         t0 + 420},
        {"a due date before the plan start stops binding and the job is placed forwards",
         chain2,
         t0 - 2880,
         t0 - 1440,
         1,
         reinit,
         {{1, t0, t0 + 60}, {2, t0 + 60, t0 + 120}, {3, t0 + 120, t0 + 180}, {4, t0 + 180, t0 + 240}},
         t0,
         t0 + 240},
        {"a binding due date places the job backwards on the working time",
         chain1,
         t0,
         d,
         1,
         reinit,
         {{1, at(0, 8), at(0, 9)}, {2, at(0, 9), at(1, 9)}, {3, at(1, 9), d}},
         at(0, 8),
         d,
         1,
         1},
        {"backwards with tij < td the successor's start bounds tij, the machine runs on",
         {{1, 1, 2, 1, {{1, 2, 120, 30}, {2, 2, 60}}}},
         t0,
         d,
         1,
         reinit,
         {{1, d - 90, d - 60, d + 30}, {2, d - 60, d}},
         d - 90,
         d,
         1,
         1},
        {"a move earlier pulls what precedes only as far as needed, later operations stay",
         chain2,
         t0,
         d,
         1,
         [](TF_JobUnit& u) {
             Steps(u).ReInitJobs(0);
             // Op 1 is set far back at d - 400; the move places op 3 at d - 160, pulls op 2 to end
             // there, leaves op 1 alone because it already ends before d - 220, and leaves op 4 at
             // d - 60.
             putAt(u, 1, at(1, 10) - 400, 60);
             Steps(u).SimpleAddJobFromEnd(kJob, at(1, 10) - 100, 3, false, false, true, 1, -1);
         },
         {{1, d - 400, d - 340}, {2, d - 220, d - 160}, {3, d - 160, d - 100}, {4, d - 60, d}},
         d - 400,
         d,
         1,
         1},
        // Arc 2→3 is all that is left of 1→2→3 when every operation of 1→2 is excluded.
        {"an arc whose predecessors were left out does not start before the job's release",
         {{2, 2, 3, 1, {{1, 2, 60}}, 0, 1}},
         t0 + 1440,
         t0 + 9000,
         0,
         reinit,
         {{1, t0 + 1440, t0 + 1500}},
         t0 + 1440,
         t0 + 1500},
        {"an arc whose successors were left out does not end after the job's due date",
         {{1, 1, 2, 1, {{1, 2, 60}}, 1, 0}},
         t0,
         d,
         1,
         [](TF_JobUnit& u) { Steps(u).SimpleAddJobFromEnd(kJob, at(1, 10), 0, false, false, true, 1, -1); },
         {{1, d - 60, d}},
         d - 60,
         d,
         1,
         1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh job built from its own table row.
        TJobUnitTestAccess::State(u_).fJobList = {makeJob(kJob, c.arcs, c.dbStart, c.dbStop, c.deadline)};
        // Set before every case, so the two `join` cases differ only in what their act calls.
        TJobUnitTestAccess::State(u_).fCompactChange = true;
        // Cleared so that each case sees only its own boxes.
        sink_->boxes.clear();
        c.act(u_);
        for (const Expect& e : c.ops) {
            const TOPRec& o = opOf(u_, e.op);
            EXPECT_EQ(o.start, e.start) << "op " << e.op;
            EXPECT_EQ(o.stop, e.stop) << "op " << e.op;
            // With no stopMa given, the machine stop is expected to equal stop.
            EXPECT_EQ(o.stopMa, e.stopMa.value_or(e.stop)) << "op " << e.op;
        }
        const TJobRec& job = u_.plan().fJobList[0];
        EXPECT_EQ(job.start, c.jobStart);
        EXPECT_EQ(job.stop, c.jobStop);
        // tc is expected to be the job's length in minutes.
        EXPECT_EQ(job.tc, c.jobStop - c.jobStart);
        EXPECT_EQ(job.shtyp, c.shtyp);
        EXPECT_EQ(job.deadline, c.deadlineAfter);
        if (c.refused) {
            // ASSERT leaves the whole test function, so a failure here skips every later case.
            ASSERT_EQ(sink_->boxes.size(), 1u);
            EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Warning);
            EXPECT_EQ(sink_->boxes[0].text, kRefused);
        } else {
            EXPECT_TRUE(sink_->boxes.empty());
        }
    }
}

// A fork: 1→2 precedes both 2→3 and 2→4. Placed backwards to a due date, the
// long branch starts first, and the arc before the fork must end before it,
// not merely before the branch handled last.
TEST_F(PlacementTest, BackwardPlacementEndsAForkPredecessorBeforeEveryBranch) {
    // With the long branch 21 taking 300 minutes and 31 only 100, both end at the due date; op 11
    // must then end at the earlier branch start, due - 300, and start 60 minutes before that.
    const std::int32_t due = at(3, 12);
    TJobUnitTestAccess::State(u_).fJobList = {makeJob(
        kJob, {{1, 1, 2, 1, {{11, 2, 60}}}, {2, 2, 3, 2, {{21, 2, 300}}}, {3, 2, 4, 2, {{31, 2, 100}}}}, t0,
        due, 1)};
    Steps(u_).ReInitJobs(0);
    EXPECT_EQ(opOf(u_, 21).start, due - 300);
    EXPECT_EQ(opOf(u_, 31).start, due - 100);
    EXPECT_EQ(opOf(u_, 11).stop, due - 300);
    EXPECT_EQ(opOf(u_, 11).start, due - 360);
}

TEST_F(PlacementTest, ReInitOfAllJobsEmptiesTheScheduleAndPlacesEveryJob) {
    // Job 3's release (t0 + 100) lies after its stop, and job 7 sits on workplace 1, whose shift
    // only opens at 06:00.
    TJobUnitTestAccess::State(u_).fJobList = {makeJob(3, {{1, 1, 2, 1, {{31, 2, 60}}}}, t0 + 100, t0, 0),
                                              makeJob(kJob, {{2, 3, 4, 1, {{71, 1, 60}}}}, t0, t0, 0)};
    // Leaves a stale, too-short schedule so the test can see ReInitJobs(-1) resize it to one row
    // per workplace and empty every row.
    TJobUnitTestAccess::State(u_).fSchedule.wpp.resize(1);
    TJobUnitTestAccess::State(u_).fSchedule.wpp[0].task.resize(2);
    Steps(u_).ReInitJobs(-1);
    EXPECT_EQ(u_.plan().fSchedule.wpp.size(), u_.plan().fWpList.size());
    for (const TWppRec& row : u_.plan().fSchedule.wpp) EXPECT_TRUE(row.task.empty());
    EXPECT_EQ(u_.plan().fSchedule.pStart, t0);
    EXPECT_EQ(opOf(u_, 31).start, t0 + 100);
    EXPECT_EQ(opOf(u_, 71).start, at(0, 6));
}

TEST_F(PlacementTest, RecalcOfAPositionOutsideTheListOnlyReports) {
    TJobUnitTestAccess::State(u_).fJobList = {makeJob(kJob, {{1, 1, 2, 1, {{1, 2, 60}}}}, t0, t0, 0)};
    // Both positions lie outside the one-job list; each is expected to produce one box.
    Steps(u_).JobStartStopRecalc(1);
    Steps(u_).JobStartStopRecalc(-1);
    ASSERT_EQ(sink_->boxes.size(), 2u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("JobStartStopRecalc.jobi"));
    // An id that is not in the job list makes the call return -1.
    EXPECT_EQ(Steps(u_).SimpleAddJobFromStart(kJob + 1, t0, 0, false, false, 1, -1), -1);
}

class SourceJobTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Every test starts from empty job and operation tables.
        db_->exec(QStringLiteral("delete from tjob; delete from toperation"));
        u_.setDatabase(db_->db());
        TJobUnitTestAccess::State(u_).fServer = 2;
    }

    // The window of job `id`; the server formats the date-times, so no local
    // zone of the test comes between.
    QString row(int id) {
        QSqlQuery q(db_->db());
        // coalesce turns NULL columns into the text 'null' so that a whole row compares as one
        // string.
        q.exec(QStringLiteral("select coalesce(date_format(job_start, '%Y-%m-%d %H:%i'), 'null'), "
                              "coalesce(date_format(job_stop, '%Y-%m-%d %H:%i'), 'null'), "
                              "coalesce(date_format(job_orig_start, '%Y-%m-%d %H:%i'), 'null'), "
                              "coalesce(date_format(job_orig_stop, '%Y-%m-%d %H:%i'), 'null'), "
                              "job_enabled_days from tjob where job_id=%1")
                   .arg(id));
        // A job id with no row yields "missing" rather than failing.
        if (!q.next()) return QStringLiteral("missing");
        return q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
               q.value(2).toString() + QLatin1Char('|') + q.value(3).toString() + QLatin1Char('|') +
               QString::number(q.value(4).toDouble());
    }

    TF_JobUnit u_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(SourceJobTest, UpdateJobStartCutsTheStartToItsDateAndKeepsTheFirstWindow) {
    // One year ahead, so job 3 neither starts nor is due before today during the first call.
    const QString future = QDate::currentDate().addYears(1).toString(QStringLiteral("yyyy-MM-dd"));
    db_->exec(
        QStringLiteral("insert into tjob (job_id, job_start, job_stop, job_orig_start, job_orig_stop) values "
                       "(1, '2024-01-08 10:30', '2024-01-12 15:00', null, null),"
                       "(2, '2024-01-08 10:30', '2024-01-08 18:00', '2023-12-01 00:00', '2023-12-02 00:00'),"
                       "(3, '%1 09:00', '%1 12:00', null, null),"
                       "(4, '2024-01-08 10:30', null, null, null),"
                       "(5, null, '2024-01-12 15:00', null, null)")
            .arg(future));
    u_.UpdateJobStart(false, 0);  // only jobs that start or are due before today
    // Without a stop: a day from its start. Without a start: no window to cut.
    EXPECT_EQ(row(4), QStringLiteral("2024-01-08 00:00|2024-01-09 00:00|2024-01-08 00:00|null|1"));
    EXPECT_EQ(row(5), QStringLiteral("null|2024-01-12 15:00|null|null|0"));
    EXPECT_EQ(row(1),
              QStringLiteral("2024-01-08 00:00|2024-01-12 15:00|2024-01-08 00:00|2024-01-12 15:00|4.625"));
    // Due less than a day after its start: a whole day; the first window stays.
    EXPECT_EQ(row(2),
              QStringLiteral("2024-01-08 00:00|2024-01-09 00:00|2023-12-01 00:00|2023-12-02 00:00|1"));
    // Job 3 is untouched by the first call.
    EXPECT_EQ(row(3), future + QStringLiteral(" 09:00|") + future + QStringLiteral(" 12:00|null|null|0"));

    // The row 3 expectation after this call shows the start cut to its date, the stop a day later,
    // and its first window recorded.
    u_.UpdateJobStart(false, 3);
    EXPECT_EQ(
        row(3),
        QStringLiteral("%1 00:00|%2 00:00|%1 00:00|%1 12:00|1")
            .arg(future, QDate::currentDate().addYears(1).addDays(1).toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_TRUE(sink_->boxes.empty());
}

// Date-times are wall-clock values: an hour that the local clock skips in
// spring or repeats in autumn is read and written like any other.
TEST_F(SourceJobTest, UpdateJobStartKeepsTimesInADaylightSavingChange) {
    // Holds a local time zone with daylight-saving changes for this test only.
    test::ScopedTimeZone berlin;
    db_->exec(QStringLiteral(
        "insert into tjob (job_id, job_start, job_stop, job_orig_start, job_orig_stop) values "
        "(1, '2024-03-29 10:00', '2024-03-31 02:30', null, null),"
        "(2, '2024-03-31 02:30', '2024-04-05 06:00', null, null),"
        "(3, '2024-10-27 02:30', '2024-10-27 02:30', null, null),"
        "(4, '2024-10-25 08:00', '2024-10-27 02:30', '2024-03-31 02:30', '2024-03-31 02:45')"));
    u_.UpdateJobStart(true, 0);
    // 2024-03-29 00:00 to 2024-03-31 02:30 is 2 days 2.5 hours, which prints as 2.10417.
    EXPECT_EQ(row(1),
              QStringLiteral("2024-03-29 00:00|2024-03-31 02:30|2024-03-29 00:00|2024-03-31 02:30|2.10417"));
    EXPECT_EQ(row(2),
              QStringLiteral("2024-03-31 00:00|2024-04-05 06:00|2024-03-31 00:00|2024-04-05 06:00|5.25"));
    // Start equal to stop is treated like job 2 of the previous test: the window becomes a whole
    // day.
    EXPECT_EQ(row(3), QStringLiteral("2024-10-27 00:00|2024-10-28 00:00|2024-10-27 00:00|2024-10-27 02:30|1"));
    EXPECT_EQ(row(4),
              QStringLiteral("2024-10-25 00:00|2024-10-27 02:30|2024-03-31 02:30|2024-03-31 02:45|2.10417"));
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(SourceJobTest, SetStartedTaskListsTheStartedOperationsBetweenCommas) {
    Steps(u_).SetStartedTask();
    // With no operations the list is empty, not just two commas.
    EXPECT_EQ(u_.plan().aStartedTasks, QString());
    db_->exec(QStringLiteral(
        "insert into toperation (opr_id, opr_started) values (12, 1), (13, 0), (14, -1), (15, 2)"));
    Steps(u_).SetStartedTask();
    // Only opr_started values 1 and 2 are listed; 0 and -1 are left out, and the list both starts
    // and ends with a comma.
    EXPECT_EQ(u_.plan().aStartedTasks, QStringLiteral(",12,15,"));
}

}  // namespace
}  // namespace merota
