/*
 * Tests a job engine's edits against a plan held in memory and backed by a test database. The
 * JobEdit fixture sets engine state through the test-access hook and then runs the setup steps in
 * a fixed order: clear the to-save list and the schedule, add the workplaces, re-initialise the
 * job, build the operation and arc indexes, and place both arcs. Each case applies one TJobEdit
 * and checks four things: operation starts in both the job list and the schedule, the due date and
 * direction, one stored snapshot, and no message box. JobTables seeds the jobs grid and the
 * named-save tables in SQL and checks that each call writes only the rows it targets.
 */
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace merota {
namespace {

using test::at;
using test::Rows;
using test::dayType;

// Reference point: each minute offset in the cases below is added to it.
const std::int32_t t0 = at(0, 0);

// Builds a QStringList from Latin-1 literals, so expected rows compare directly with the output of
// Rows.
QStringList Q(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) list << QString::fromLatin1(item);
    return list;
}


// ---- job properties: direction, due date and a re-placement ----

// Job 1: arc 10 with operation 101 on workplace 1, then arc 11 with 102 on
// workplace 4, 60 minutes each, released at t0 + 500 and in the plan. Both
// workplaces work around the clock. Two arcs, because an arc after the first
// keeps its start from the last placement unless the job starts over.
class JobEdit : public test::DatabaseSuite {
protected:
    // Empties the snapshot tables, so Snapshots counts only what the test itself writes. A test
    // that calls SetUp again also gets a fresh engine, because assigning to e_ destroys the old
    // one.
    void SetUp() override {
        db_->exec(QStringLiteral("delete from s_save; delete from s_newgr; delete from s_actgr"));
        e_ = std::make_unique<TF_JobUnit>();
        e_->setDatabase(db_->db());
        TJobUnitTestAccess::State(*e_).fServer = 2;
        // One day type, "C", working 00:00-00:00. The workplaces below refer to it in every slot
        // of their day string.
        TJobUnitTestAccess::State(*e_).fDays = {dayType("C", "00:00-00:00")};
        // Makes a workplace whose id and machine id are equal, with type C on each day and a
        // capacity of 1.
        const auto wp = [](int id) {
            TWPRec w;
            w.id = w.ma.id = id;
            w.ma.days = "CCCCCCCC";
            w.capacity = 1;
            return w;
        };
        // The sentinel comes first, and workplaces 1 and 4 follow it.
        TJobUnitTestAccess::State(*e_).fWpList = {WorkplaceSentinel(), wp(1), wp(4)};
        TJobUnitTestAccess::State(*e_).fStartAt = t0;
        // The to-save list, the schedule and the workplace rows must exist before any arc is
        // placed.
        Steps(*e_).ClearToSave();
        Steps(*e_).ClearSchedule();
        Steps(*e_).AddAllWp();

        TJobRec job;
        job.id = 1;
        job.db_start = t0 + 500;
        job.db_stop = at(60, 0);
        // Colour 257 is the value passed to AddNTToSchedule below.
        job.color = 257;
        // Placement walks the arcs from the back of the list: the first arc goes last.
        for (int k = 2; k >= 1; --k) {
            TNtRec arc;
            // Pass k=1 gives arc 10 from node 10 to 11, marked first. Pass k=2 gives arc 11 from
            // node 11 to 12, marked last.
            arc.id = arc.a = 9 + k;
            arc.b = 10 + k;
            arc.first = k == 1 ? 1 : 0;
            arc.last = k == 2 ? 1 : 0;
            arc.selected = 1;
            arc.cpm_cpm = 1;
            TOPRec op;
            op.id = 100 + k;
            // Operation 101 (k=1) runs on workplace 1, and operation 102 (k=2) runs on workplace
            // 4.
            op.wp = op.wp_orign = k == 1 ? 1 : 4;
            op.job = 1;
            op.nt = arc.id;
            op.ix = 1;
            op.td = op.td_orign = op.tij = op.tij_orign = 60;
            op.cap = 1;
            arc.op.push_back(op);
            job.nt.push_back(arc);
        }
        // The loop pushed k=2 first, so arc index 0 is arc 11 and arc index 1 is arc 10.
        TJobUnitTestAccess::State(*e_).fJobList.push_back(job);
        Steps(*e_).ReInitJobs(0);
        // Both indexes must be built before FindOpRec, which Op relies on, can resolve an id.
        Steps(*e_).CreateOpIndex();
        Steps(*e_).CreateNtIndex();
        Steps(*e_).AddNTToSchedule(0, 0, 257);
        Steps(*e_).AddNTToSchedule(0, 1, 257);
    }

    // Maps an operation id to its job, arc and operation positions through the index. at() throws
    // if any position is out of range.
    const TOPRec& Op(int id) {
        const TIndRec r = e_->FindOpRec(id);
        return e_->plan()
            .fJobList.at(static_cast<std::size_t>(r.jobi))
            .nt.at(static_cast<std::size_t>(r.nti))
            .op.at(static_cast<std::size_t>(r.opi));
    }
    // Finds the schedule row of the operation's workplace. taski_plus is a one-based position in
    // that row's task list, hence the minus one.
    const TTaskRec& Entry(int id) {
        const TOPRec& op = Op(id);
        return e_->plan()
            .fSchedule.wpp.at(static_cast<std::size_t>(e_->FindWp(op.wp)))
            .task.at(static_cast<std::size_t>(op.taski_plus - 1));
    }
    // Counts the rows in s_save. Each applied edit must add exactly one.
    int Snapshots() {
        return static_cast<int>(Rows(db_->db(), QStringLiteral("select s_id from s_save")).size());
    }

    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // Declared after sink_, so the sink already exists when the guard installs it.
    ScopedMessageSink guard_{sink_};
    std::unique_ptr<TF_JobUnit> e_;
};

TEST_F(JobEdit, AppliesTheChosenChangeAsOneHistoryStep) {
    using Action = TF_JobUnit::TJobEditAction;
    // Each row gives the due-date flag before the edit, the edit itself, and the expected outcome.
    // For example, FromEnd at 1000 ends operation 102 at 1000, so 102 starts at 940 and 101 at
    // 880. With a binding deadline, an infoEnd of 300 lies before the job's end at 620 (560+60),
    // so db_stop becomes 620; an infoEnd of 2000 is kept.
    struct Case {
        const char* what;
        int deadlineBefore;
        Action action;
        int at;                  // after t0
        bool deadline;           // asked for with Action::Deadline
        int infoEnd;             // after t0
        int start101, start102;  // after t0
        int deadlineAfter;
        int dbStop;  // after t0
        int shtyp;
    };
    // The status asked for is "from end"; placing the whole job sets its own direction.
    const Case cases[] = {
        {"a new later start re-places the whole job", 0, Action::FromStart, 800, false, 2000, 800, 860, 0,
         2000, 0},
        {"a new start before the old one too", 0, Action::FromStart, 100, false, 2000, 100, 160, 0, 2000, 0},
        {"a new end places the job back from it", 0, Action::FromEnd, 1000, false, 2000, 880, 940, 0, 2000,
         1},
        {"a binding deadline moves the due date to the job's end", 0, Action::Deadline, 0, true, 300, 500,
         560, 1, 620, 1},
        {"a binding deadline keeps a later due date", 0, Action::Deadline, 0, true, 2000, 500, 560, 1, 2000,
         1},
        {"a binding deadline that was binding keeps the due date asked for", 1, Action::Deadline, 0, true,
         300, 500, 560, 1, 300, 1},
        {"the deadline stops binding", 1, Action::Deadline, 0, false, 300, 500, 560, 0, 300, 1},
        {"only the status fields", 0, Action::None, 0, false, 300, 500, 560, 0, 300, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The prior deadline flag goes onto the freshly built job before the edit is made.
        TJobUnitTestAccess::State(*e_).fJobList[0].deadline = c.deadlineBefore;
        TF_JobUnit::TJobEdit edit;
        edit.job = 1;
        edit.infoEnd = t0 + c.infoEnd;
        // Direction 1 is requested every time. The table shows that re-placing from start still
        // ends with shtyp 0.
        edit.shtyp = 1;
        edit.action = c.action;
        edit.at = t0 + c.at;
        edit.color = 300;
        edit.deadline = c.deadline;
        ASSERT_TRUE(e_->ApplyJobEdit(edit));
        const TJobRec& job = e_->plan().fJobList[0];
        EXPECT_EQ(Op(101).start - t0, c.start101);
        EXPECT_EQ(Op(102).start - t0, c.start102);
        // The operation record and its schedule entry must agree after the edit.
        EXPECT_EQ(Entry(101).start - t0, c.start101);
        EXPECT_EQ(Entry(102).start - t0, c.start102);
        EXPECT_EQ(job.deadline, c.deadlineAfter);
        EXPECT_EQ(job.db_stop - t0, c.dbStop);
        EXPECT_EQ(job.shtyp, c.shtyp);
        EXPECT_EQ(Snapshots(), 1);
        // Nothing may remain queued for saving, because the edit writes its snapshot itself.
        EXPECT_TRUE(e_->plan().fToSave.isEmpty());
        EXPECT_TRUE(sink_->boxes.empty());
    }
}

// Job 2 was never loaded, so the edit returns false. Operation 101 keeps its release start of 500,
// and no snapshot is written.
TEST_F(JobEdit, AJobThatIsNotLoadedChangesNothing) {
    TF_JobUnit::TJobEdit edit;
    edit.job = 2;
    edit.action = TF_JobUnit::TJobEditAction::FromStart;
    edit.at = t0 + 800;
    EXPECT_FALSE(e_->ApplyJobEdit(edit));
    EXPECT_EQ(Op(101).start - t0, 500);
    EXPECT_EQ(Snapshots(), 0);
}

// ---- the jobs grid and the named saves ----

class JobTables : public test::DatabaseSuite {
protected:
    // tjob and m_job start with equal preferences. Saves 1 and 2 belong to user 7, and save 3 to
    // user 8.
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from tjob; truncate table m_job; delete from tconfig;"
            "delete from x_save_data; delete from x_save_head;"
            "insert into tjob (job_id, job_prefer) values (1, 10), (2, 20), (3, 30);"
            "insert into m_job (jo_id, jo_prefer, jo_color) values (1, 10, 5), (2, 20, 6), (3, 30, 7);"
            // Saves 1 and 2 of user 7, save 3 of user 8, each with one job.
            "insert into x_save_head (sh_id, sh_user, sh_name) values (1, 7, 'a'), (2, 7, 'b'), (3, 8, 'c');"
            "insert into x_save_data (s_gr, s_job, s_user) values (1, 1, 7), (2, 1, 7), (3, 1, 8)"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        // The engine acts as user 7, which decides what DeleteUserSaves removes.
        TJobUnitTestAccess::State(e_).fUserID = 7;
    }
    // Runs sql on the fixture's database and returns the shared helper's row strings.
    QStringList Rows(const char* sql) { return merota::Rows(db_->db(), QString::fromLatin1(sql)); }

    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_JobUnit e_;
};

TEST_F(JobTables, ColoursAndPreferenceGoToTheirJobsOnly) {
    // Ids and colours pair by position: job 3 gets 70 and job 1 gets 0. Job 2 is not listed and
    // keeps 6.
    EXPECT_TRUE(e_.SetJobColors({3, 1}, {70, 0}));
    EXPECT_EQ(Rows("select jo_id, jo_color from m_job order by jo_id"), Q({"1 0", "2 6", "3 70"}));
    // Both tables: the grid's and the one the next Start reads.
    EXPECT_TRUE(e_.SetJobPreference(2, 42.5));
    EXPECT_EQ(Rows("select jo_id, jo_prefer from m_job order by jo_id"), Q({"1 10", "2 42.5", "3 30"}));
    EXPECT_EQ(Rows("select job_id, job_prefer from tjob order by job_id"), Q({"1 10", "2 42.5", "3 30"}));
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(JobTables, RecalculatedCoefficientIsInForceAndStored) {
    // k is passed by reference. The call must leave it at 0.75 and also put it into the plan.
    double k = 0.75;
    EXPECT_TRUE(e_.RecalcPreference(k));
    EXPECT_DOUBLE_EQ(k, 0.75);
    EXPECT_DOUBLE_EQ(e_.plan().fPrefKoef, 0.75);
    // Stored as config code 1 with four decimals.
    EXPECT_EQ(Rows("select cf_value from tconfig where cf_code=1"), Q({"0.7500"}));
    // The next Start reads the same value back.
    TJobUnitTestAccess::State(e_).fPrefKoef = 0;
    e_.GetConfig();
    EXPECT_DOUBLE_EQ(e_.plan().fPrefKoef, 0.75);
}

TEST_F(JobTables, SavesAreDeletedWithTheirJobs) {
    struct Case {
        const char* what;
        std::function<bool(TF_JobUnit&)> run;
        std::initializer_list<const char*> heads, data;  // sh_id, and s_gr of the rows left
    };
    const Case cases[] = {
        {"the listed saves, whoever made them",
         [](TF_JobUnit& e) {
             return e.DeleteSaves({1, 3});
         },
         {"2"},
         {"2"}},
        {"an id without a save deletes nothing",
         [](TF_JobUnit& e) { return e.DeleteSaves({9}); },
         {"1", "2", "3"},
         {"1", "2", "3"}},
        {"every save of this user and no other",
         [](TF_JobUnit& e) { return e.DeleteUserSaves(); },
         {"3"},
         {"3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Re-seeding before each case keeps one deletion from affecting the next case's
        // expectations.
        SetUp();
        EXPECT_TRUE(c.run(e_));
        EXPECT_EQ(Rows("select sh_id from x_save_head order by sh_id"), Q(c.heads));
        EXPECT_EQ(Rows("select s_gr from x_save_data order by s_gr"), Q(c.data));
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

}  // namespace
}  // namespace merota
