/*
 * Tests how the job unit applies edits to a scheduled operation: its position in the sequence, its
 * times, its workplace, its comment, and a move to a new start or machine stop. SetUp builds two
 * jobs with fixed workplaces and day types, runs the start stages and schedules every sequence.
 * Looped tests call SetUp again so each case starts from the same plan. Op and Task find an
 * operation in the job list and its live task on the schedule, Order lists job 5's operations by
 * position, and Comment reads opr_comment back from the database. The RecordingSink records
 * message boxes, and its answer field decides how questions are answered.
 */
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace merota {
namespace {

using test::Rows;

const double kPlanStart = 45299.0;  // Monday 2024-01-08 00:00

// Job 5: one sequence of four operations 5101..5104 (ix 1..4) on workplace 1;
// operation 5102 has no setting time, no run-on time and a capacity demand of
// 0.3334. Job 6: a sequence of one operation 6101. Workplaces 1 and 2 work
// around the clock, and so does the cooperation (day type A of the list's
// first entry). Both jobs are in the plan.
class OpEdit : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Clears every table the plan reads and writes, then inserts the two day types, two
        // workplaces and the two jobs. Operation 5102 gets zero setting and run-on times, capacity
        // 0.3334 and the comment "old".
        db_->exec(
            QStringLiteral(
                "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
                "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
                "delete from s_save; delete from tconfig;"
                "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
                "truncate table t_nd; truncate table t_cpm;"
                "insert into tdays (wd_type, wd_intervals) values ('C', '00:00-00:00'), ('A', '00:00-00:00');"
                "insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_days) values "
                "(1, 'Lathe', 'L1', 'CCCCCCCC'), (2, 'Mill', 'M2', 'CCCCCCCC');") +
            test::SequenceJobSql(5, 4) + test::SequenceJobSql(6, 1) +
            QStringLiteral("update toperation set opr_ts=0, opr_tij=0, opr_capacity=0.3334, opr_comment='old' "
                           "where opr_id=5102;"));
        e_ = std::make_unique<TF_JobUnit>();
        e_->setDatabase(db_->db());
        TJobUnitTestAccess::State(*e_).fServer = 2;
        e_->LoadWPListFromStart(kPlanStart - 60);
        test::RunStartStages(*e_, kPlanStart);
        // Stops the test here if the start stages reported a fatal failure.
        ASSERT_FALSE(HasFatalFailure());
        e_->SaveClear();
        Steps(*e_).ClearToSave();
        // Schedules every sequence row marked by MarkJobNTRows(-1); both jobs must end up in the
        // schedule.
        e_->ScheduleSequences(e_->MarkJobNTRows(-1));
        ASSERT_EQ(e_->plan().fSchedule.jobcnt, 2);
        // Boxes shown while building the plan are dropped so each test sees only its own.
        sink_->boxes.clear();
    }

    TOPRec& Op(int id) {
        // An unknown id fails the expectation; the -1 indexes then become huge size_t values and
        // the at calls throw.
        const TIndRec r = e_->FindOpRec(id);
        EXPECT_GE(r.opi, 0) << id;
        return TJobUnitTestAccess::State(*e_)
            .fJobList.at(static_cast<std::size_t>(r.jobi))
            .nt.at(static_cast<std::size_t>(r.nti))
            .op.at(static_cast<std::size_t>(r.opi));
    }
    // The operation ids of job 5's sequence from its first position to its last.
    std::vector<int> Order() {
        const TIndRec r = e_->FindOpRec(5101);
        const std::vector<TOPRec>& ops = e_->plan()
                                             .fJobList.at(static_cast<std::size_t>(r.jobi))
                                             .nt.at(static_cast<std::size_t>(r.nti))
                                             .op;
        std::vector<int> ids;
        // The vector holds the last position first, so it is read backwards to get positions 1 to
        // 4.
        for (auto it = ops.rbegin(); it != ops.rend(); ++it) ids.push_back(it->id);
        return ids;
    }
    // The live task of operation op, nullptr when it has none.
    const TTaskRec* Task(int op, int* wp = nullptr) {
        // Schedule rows in wpp line up by position with fWpList, which gives the workplace id.
        for (std::size_t w = 0; w < e_->plan().fSchedule.wpp.size(); ++w)
            for (const TTaskRec& t : e_->plan().fSchedule.wpp[w].task)
                if (t.op == op && t.active == 1) {
                    if (wp) *wp = e_->plan().fWpList.at(w).id;
                    return &t;
                }
        return nullptr;
    }
    QString Comment(int op) {
        // coalesce turns a null comment into the text NULL so it differs from an empty string.
        return Rows(db_->db(), QStringLiteral("select coalesce(opr_comment, 'NULL') from toperation where opr_id=%1")
                                   .arg(op))
            .value(0);
    }

    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    std::unique_ptr<TF_JobUnit> e_;
};

TEST_F(OpEdit, ChangeIndexMovesTheOperationInsideItsSequence) {
    struct Case {
        // Positions as given to ChangeIndex; 0, negative and equal values make no move.
        int oldIx, newIx;
        // Whether ChangeIndex reports a move.
        bool moves;
        std::vector<int> order;  // by position afterwards
        // The lower of the two positions after clamping, or 0 when nothing moves.
        int lo;                  // the position opRec ends on
    };
    const std::vector<Case> cases{
        {3, 1, true, {5103, 5101, 5102, 5104}, 1},
        {1, 3, true, {5102, 5103, 5101, 5104}, 1},
        {4, 2, true, {5101, 5104, 5102, 5103}, 2},
        {9, 1, true, {5104, 5101, 5102, 5103}, 1},  // clamped to the last position
        {2, 2, false, {5101, 5102, 5103, 5104}, 0},
        {0, 2, false, {5101, 5102, 5103, 5104}, 0},
        {2, -1, false, {5101, 5102, 5103, 5104}, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        const std::vector<int> before = Order();
        // Start of the operation at the lower position before the move, to compare with the
        // operation found there afterwards.
        const std::int32_t startAtLo = c.lo > 0 ? Op(before.at(static_cast<std::size_t>(c.lo - 1))).start : 0;
        TIndRec rec = e_->FindOpRec(5101);
        const TIndRec given = rec;
        // rec is passed by reference and is expected to be rewritten to the moved position.
        EXPECT_EQ(Steps(*e_).ChangeIndex(c.oldIx, c.newIx, rec), c.moves) << c.oldIx << "->" << c.newIx;
        EXPECT_EQ(Order(), c.order) << c.oldIx << "->" << c.newIx;
        for (std::size_t p = 0; p < 4; ++p) {
            const TOPRec& op = Op(c.order[p]);
            EXPECT_EQ(op.ix, static_cast<int>(p) + 1) << c.oldIx << "->" << c.newIx << " " << op.id;
            // Every position is renumbered 1..4 and only position 4 carries lastix 1.
            EXPECT_EQ(op.lastix, p == 3 ? 1 : 0) << op.id;
        }
        if (!c.moves) {
            EXPECT_EQ(rec.opi, given.opi);
            continue;
        }
        // opRec names the operation now at the lower position; it starts where that position started.
        EXPECT_EQ(rec.opi, 4 - c.lo);
        const TOPRec& first = Op(c.order.at(static_cast<std::size_t>(c.lo - 1)));
        EXPECT_EQ(e_->FindOpRec(first.id).opi, rec.opi);  // the index follows
        EXPECT_EQ(first.start, startAtLo);
    }
}

TEST_F(OpEdit, OnlyTheFieldsGivenChange) {
    const TOPRec before = Op(5102);
    const TTaskRec task = *Task(5102);
    TF_JobUnit::TOpEdit edit;
    edit.op = 5102;
    // The comment is stored with surrounding spaces removed.
    edit.comment = QStringLiteral("  check the clamp  ");
    QString error;
    // A comment-only edit leaves times, capacity, workplace and the task's start and stop as they
    // were.
    ASSERT_TRUE(e_->ApplyOpEdit(edit, &error)) << error.toStdString();
    const TOPRec& after = Op(5102);
    EXPECT_EQ(after.ts, before.ts);
    EXPECT_EQ(after.tij, before.tij);
    EXPECT_EQ(after.td, before.td);
    EXPECT_EQ(after.cap, before.cap);
    EXPECT_EQ(after.cap, 0.3334);
    EXPECT_EQ(after.wp, 1);
    ASSERT_NE(Task(5102), nullptr);
    EXPECT_EQ(Task(5102)->start, task.start);
    EXPECT_EQ(Task(5102)->stop, task.stop);
    EXPECT_EQ(Comment(5102), QStringLiteral("check the clamp"));

    // A longer duration: the job is re-placed from the operation's start.
    edit = {};
    edit.op = 5102;
    edit.td = 120;
    edit.tij = 120;
    ASSERT_TRUE(e_->ApplyOpEdit(edit));
    EXPECT_EQ(Op(5102).start, task.start);
    // The machine stop moves to start + 120 on both the operation and its task, and the next
    // operation starts no earlier.
    EXPECT_EQ(Op(5102).stopMa, task.start + 120);
    EXPECT_EQ(Task(5102)->stopMa, task.start + 120);
    EXPECT_GE(Op(5103).start, task.start + 120);
    // An edit that gives no comment leaves the stored one untouched.
    EXPECT_EQ(Comment(5102), QStringLiteral("check the clamp"));
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(OpEdit, TheMemoWritesOnlyARealComment) {
    struct Case {
        const char* memo;
        const char* stored;
    };
    // The placeholder and "  comment " leave "old", an empty memo stores an empty string, and
    // other text is stored trimmed. Quote and dash characters are stored as written, and operation
    // 5101 keeps "old".
    for (const Case& c : std::vector<Case>{{"(no comment)", "old"},
                                           {"  comment ", "old"},
                                           {"", ""},
                                           {" ready on Friday ", "ready on Friday"},
                                           {"x' where opr_id=5101 -- ", "x' where opr_id=5101 --"}}) {
        db_->exec(QStringLiteral("update toperation set opr_comment='old'"));
        TF_JobUnit::TOpEdit edit;
        edit.op = 5102;
        edit.comment = QString::fromUtf8(c.memo);
        edit.commentPlaceholder = QStringLiteral("(no comment)");
        ASSERT_TRUE(e_->ApplyOpEdit(edit));
        EXPECT_EQ(Comment(5102), QString::fromUtf8(c.stored)) << c.memo;
        EXPECT_EQ(Comment(5101), QStringLiteral("old")) << c.memo;
    }
}

TEST_F(OpEdit, AWorkplaceItemGivesItsId) {
    const QStringList items = e_->WorkplaceItems();
    // The cooperation item comes first with id 0.0, then each workplace as name and id.
    EXPECT_EQ(items, (QStringList{QStringLiteral("  --COOPERATION-- [id:0.0]"), QStringLiteral("Lathe [id:1]"),
                                  QStringLiteral("Mill [id:2]")}));
    // WorkplaceOfItem reads the number in "[id:…]"; "0.0" gives 0, and a missing bracket or a
    // non-number gives nullopt.
    EXPECT_EQ(TF_JobUnit::WorkplaceOfItem(items[0]), 0);
    EXPECT_EQ(TF_JobUnit::WorkplaceOfItem(items[2]), 2);
    EXPECT_EQ(TF_JobUnit::WorkplaceOfItem(QStringLiteral("Mill")), std::nullopt);
    EXPECT_EQ(TF_JobUnit::WorkplaceOfItem(QStringLiteral("Mill [id:x]")), std::nullopt);
    // The machine line is name, code and id in brackets.
    EXPECT_EQ(e_->MachineLine(2), QStringLiteral("Mill, M2 [2]"));
}

TEST_F(OpEdit, AnotherWorkplaceMovesTheTask) {
    struct Case {
        int wp;
        int row;  // workplace id of the row the task is on afterwards
    };
    // Moves 5103 from workplace 1 to workplace 2, then to the cooperation, id 0, which has its own
    // schedule row.
    for (const Case& c : std::vector<Case>{{2, 2}, {0, 0}}) {
        SetUp();
        const std::int32_t start = Op(5103).start;
        TF_JobUnit::TOpEdit edit;
        edit.op = 5103;
        edit.wp = c.wp;
        ASSERT_TRUE(e_->ApplyOpEdit(edit));
        EXPECT_EQ(Op(5103).wp, c.wp);
        EXPECT_EQ(Op(5103).ma, c.wp);
        // The start stays, and wp and ma both take the new id.
        EXPECT_EQ(Op(5103).start, start);
        int row = -1;
        ASSERT_NE(Task(5103, &row), nullptr) << c.wp;
        EXPECT_EQ(row, c.row);
        // One task for the operation, none left behind on workplace 1.
        int live = 0;
        for (const TWppRec& w : e_->plan().fSchedule.wpp)
            for (const TTaskRec& t : w.task) live += t.op == 5103 && t.active == 1;
        EXPECT_EQ(live, 1) << c.wp;
        // The job stays marked as scheduled after the move.
        EXPECT_EQ(e_->plan().fJobList.at(static_cast<std::size_t>(e_->FindJob(5))).Scheduled, 1);
    }
}

TEST_F(OpEdit, AChangedPositionCommentsTheEditedOperation) {
    db_->exec(QStringLiteral("update toperation set opr_comment='old'"));
    const std::int32_t firstStart = Op(5101).start;
    TF_JobUnit::TOpEdit edit;
    edit.op = 5101;
    // Moves 5101 from position 1 to position 3 and gives it a comment in the same edit.
    edit.ix = 3;
    edit.comment = QStringLiteral("now third");
    ASSERT_TRUE(e_->ApplyOpEdit(edit));
    EXPECT_EQ(Order(), (std::vector<int>{5102, 5103, 5101, 5104}));
    // Re-placed from the operation now first, at the sequence's old start.
    EXPECT_EQ(Op(5102).start, firstStart);
    EXPECT_GE(Op(5101).start, Op(5103).stop);
    EXPECT_EQ(Comment(5101), QStringLiteral("now third"));
    // Only the edited operation gets the comment; the one that moved with it keeps "old".
    EXPECT_EQ(Comment(5102), QStringLiteral("old"));
}

TEST_F(OpEdit, RefusesWhatIsNotInThePlan) {
    QString error;
    TF_JobUnit::TOpEdit edit;
    edit.op = 999;
    // An unknown operation is refused with an error text.
    EXPECT_FALSE(e_->ApplyOpEdit(edit, &error));
    EXPECT_FALSE(error.isEmpty());
    edit.op = 5101;
    edit.wp = 77;
    edit.td = 5;
    // Workplace 77 does not exist, so the whole edit is refused and td stays 60, although a td was
    // also given.
    EXPECT_FALSE(e_->ApplyOpEdit(edit, &error));
    EXPECT_EQ(Op(5101).td, 60);  // nothing changed
    // After job 6 leaves the schedule, both an edit and a date move of its operation are refused.
    Steps(*e_).DelJobFromSchedule(6, -1);
    edit = {};
    edit.op = 6101;
    edit.td = 5;
    EXPECT_FALSE(e_->ApplyOpEdit(edit, &error));
    EXPECT_FALSE(e_->MoveOpToDate(6101, Op(6101).start + 600, true, &error));
    EXPECT_EQ(Op(6101).td, 60);
}

// A move of the start or of the machine stop. Job 5 runs from the plan start,
// so a move earlier places its first operation before it: the planner is
// asked, and a No leaves the plan as it was.
TEST_F(OpEdit, MoveToDateMovesStartOrMachineStop) {
    const QString planStart = QStringLiteral("1 operation would start before the plan start");
    struct Case {
        const char* what;
        bool toStart;
        // The target is this many minutes after the operation's start or machine stop, depending
        // on toStart.
        int shift;    // target minutes after the operation's start (toStart) or machine stop
        // Job 5's release, applied through db_start.
        int release;  // job 5's release, minutes after the plan start
        // The reply RecordingSink gives to the question.
        bool answer;
        // The expected question text, empty when none is asked.
        QString question;
        // The expected change of 5104's start; 0 means nothing moved.
        int startShift;  // 0: declined, nothing moved
    };
    for (const Case& c : std::vector<Case>{
             {"start later", true, 600, 0, false, QString(), 600},
             {"machine stop later", false, 600, 0, false, QString(), 600},
             {"start earlier, agreed", true, -30, 0, true, planStart + QStringLiteral(". Move anyway?"), -30},
             {"start earlier, declined", true, -30, 0, false, planStart + QStringLiteral(". Move anyway?"), 0},
             {"start earlier, released later", true, -30, 120, true,
              planStart + QStringLiteral(" and 2 more before their job's release. Move anyway?"), -30},
         }) {
        SetUp();
        // Sets job 5's release to fStartAt plus the case's offset before the move.
        TJobUnitTestAccess::State(*e_).fJobList.at(static_cast<std::size_t>(e_->FindJob(5))).db_start =
            e_->plan().fStartAt + c.release;
        sink_->answer = c.answer;
        const std::vector<int> before{Op(5101).start, Op(5102).start, Op(5103).start, Op(5104).start};
        // fActGr is recorded to check that a declined move leaves it as it was.
        const int group = e_->plan().fActGr;
        const TOPRec moving = Op(5104);
        const std::int32_t target = (c.toStart ? moving.start : moving.stopMa) + c.shift;
        QString error;
        // MoveOpToDate reports true only when it moved the operation.
        EXPECT_EQ(e_->MoveOpToDate(5104, target, c.toStart, &error), c.startShift != 0) << c.what;
        // Only the first box is compared, and moves that keep every operation inside the plan ask
        // nothing.
        EXPECT_EQ(sink_->boxes.empty() ? QString() : sink_->boxes.front().text, c.question) << c.what;
        EXPECT_EQ(Op(5104).start, moving.start + c.startShift) << c.what;
        EXPECT_EQ(Task(5104)->start, moving.start + c.startShift) << c.what;
        // A declined move leaves every start, the tasks, the noted jobs and fActGr unchanged and
        // sets an error text.
        if (c.startShift == 0) {
            EXPECT_EQ((std::vector<int>{Op(5101).start, Op(5102).start, Op(5103).start, Op(5104).start}), before)
                << c.what;
            EXPECT_EQ(Task(5101)->start, before[0]) << c.what;
            EXPECT_TRUE(e_->NotedJobs().empty()) << c.what;
            EXPECT_EQ(e_->plan().fActGr, group) << c.what;
            EXPECT_FALSE(error.isEmpty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace merota
