/*
 * Drives the main chart window through its operation dialogs: each test clicks a bar, opens a
 * modal dialog through a window action or slot, acts on it, then reads the result back from the
 * engine's plan and the database. SetUp rebuilds every table, runs the start stages, shows the
 * window and schedules all sequences, so each test begins from the same fresh plan. The fixture's
 * helpers find a bar by job and operation, click it and fetch an operation's TOPRec by id. Dialog
 * actions must go through WithDialog: the command that opens a modal dialog does not return until
 * it closes, so the checks run from a timer inside that wait.
 */
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"
#include "windowhelpers.h"
#include "ui/chart/chartview.h"
#include "ui/main/graf.h"
#include "ui/chart/movedialog.h"
#include "ui/chart/netdialog.h"
#include "ui/chart/opmodify.h"
#include "ui/widgets/realspinedit.h"
#include "ui/scheduling/startdialog.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace merota {
namespace {

const double kPlanStart = 45299.0;  // Monday 2024-01-08 00:00

// Job 2: two sequences in a row (operations 2100 and 2200). Job 5: one
// sequence of four operations 5101..5104; 5102 has no setting time, no run-on
// time and a capacity demand of 0.3334, 5103 a run-on time 30 minutes above
// its duration. Job 7 forks after its first sequence (operation 7100) into
// three (7200, 7300, 7400). Workplaces 1 and 2 work around the clock. The
// main window over a Start with every sequence in the plan.
class OpEditWindow : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Drops any window from an earlier run before the tables it shows are emptied and
        // refilled.
        graf_.reset();
        // The two updates come after the job builders' SQL so that they override the values those
        // builders insert for 5102 and 5103.
        db_->exec(
            QStringLiteral(
                "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
                "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
                "delete from s_save; delete from tconfig;"
                "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
                "truncate table t_nd; truncate table t_cpm;"
                "insert into tdays (wd_type, wd_intervals) values ('C', '00:00-00:00');"
                "insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_days, wkp_capacity) values "
                "(1, 'Lathe', 'L1', 'CCCCCCCC', 10), (2, 'Mill', 'M2', 'CCCCCCCC', 10);") +
            test::ChainJobSql(2, 2) + test::SequenceJobSql(5, 4) + test::ForkJobSql(7, 3) +
            QStringLiteral("update toperation set opr_ts=0, opr_tij=0, opr_capacity=0.3334 where opr_id=5102;"
                           "update toperation set opr_tij=90 where opr_id=5103;"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        e_.LoadWPListFromStart(kPlanStart - 60);
        test::RunStartStages(e_, kPlanStart);
        // A fatal failure inside a helper such as RunStartStages does not end the calling
        // function, so SetUp has to check for one itself before going on.
        ASSERT_FALSE(HasFatalFailure());
        // Clears the saved steps left by the start stages, so the history counted later starts
        // from the setup state.
        e_.SaveClear();
        Steps(e_).ClearToSave();
        graf_ = test::ShowReadyWindow(e_, start_, QDate(2024, 1, 8));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graf_.get()));
        // MarkJobNTRows(-1) marks every sequence row, so all three jobs (2, 5 and 7) are
        // scheduled, as the next line checks.
        e_.ScheduleSequences(e_.MarkJobNTRows(-1));
        ASSERT_EQ(e_.plan().fSchedule.jobcnt, 3);
        graf_->MyRefresh();
        // Messages raised during setup are dropped so that tests counting message boxes see only
        // their own.
        sink_->boxes.clear();
    }
    void TearDown() override { graf_.reset(); }

    TChartView& view() { return *graf_->chart(); }
    TChartBar bar(int job, int op) {
        const TChartBar* b = view().scene().FindBar(BarOpPrefix(job, op));
        EXPECT_NE(b, nullptr) << op;
        // A missing bar yields a default TChartBar so the caller can go on after the failed
        // expectation; clicks on its rect then land nowhere useful.
        return b ? *b : TChartBar();
    }
    void click(int job, int op) {
        // Clicks at the bar's centre in the chart widget; processEvents lets the selection change
        // finish before the caller goes on.
        QTest::mouseClick(view().Pa2, Qt::LeftButton, {}, bar(job, op).rect.center());
        QCoreApplication::processEvents();
    }
    // Returns a reference into the plan's job list; tests that need values from before a change
    // copy the record, as ACommentOnlyEditLeavesEveryValue does with before.
    const TOPRec& Op(int id) {
        const TIndRec r = e_.FindOpRec(id);
        return e_.plan()
            .fJobList.at(static_cast<std::size_t>(r.jobi))
            .nt.at(static_cast<std::size_t>(r.nti))
            .op.at(static_cast<std::size_t>(r.opi));
    }
    // Runs `act` once the modal dialog is on screen; the command that opens it
    // runs meanwhile. A dialog that never shows fails the test.
    void WithDialog(QWidget* dialog, const std::function<void()>& act, const std::function<void()>& command) {
        // The done flag makes act run only once, even though the timer keeps firing while act's
        // own clicks process events.
        bool done = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (done || !dialog->isVisible()) return;
            done = true;
            act();
            // If act left the dialog open, rejecting it lets the blocking command return.
            if (dialog->isVisible()) static_cast<QDialog*>(dialog)->reject();
        });
        poll.start();
        command();
        // With a modal dialog, done is already true when command returns; otherwise this waits up
        // to 200 × 10 ms, about 2 s, for the timer to catch the dialog.
        for (int i = 0; i < 200 && !done; ++i) QTest::qWait(10);
        EXPECT_TRUE(done) << dialog->objectName().toStdString() << " did not open";
    }
    static void Leave(QWidget* w) {
        // Sends a synthetic focus-out straight to the widget, so its leave handling runs without
        // real focus moving.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(w, &out);
    }
    static void Type(QSpinBox* s, int value) {
        s->setFocus();
        // Selecting first makes the typed digits replace the old value: with 60 shown, typing 100
        // gives 100, not 60100.
        s->selectAll();
        QTest::keyClicks(s, QString::number(value));
    }
    // Each saved step writes rows under one s_gr value, so the number of distinct values counts
    // the steps.
    int HistorySteps() { return test::Rows(db_->db(), QStringLiteral("select distinct s_gr from s_save")).size(); }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // Declared after sink_ because it is initialised from it; members are built in declaration
    // order.
    ScopedMessageSink guard_{sink_};
    TF_Start start_;
    std::unique_ptr<TF_Graf> graf_;
};

// 5103 opens with a duration of 60 and a run-on of 90, a distance of 30. Typing 100 as the
// duration and leaving seTd or seTs gives a run-on of 130 (100 + 30); leaving seIx after typing 45
// gives 75 (45 + 30).
TEST_F(OpEditWindow, LeavingATimeFieldKeepsTheRunOnDistance) {
    struct Case {
        const char* field;  // the field left after typing the duration
        int td;
        int tij;  // run-on field afterwards
    };
    for (const Case& c : std::vector<Case>{{"seTd", 100, 130}, {"seTs", 100, 130}, {"seIx", 45, 75}}) {
        // Clearing the selection makes every pass start from the same state before the click.
        view().SelectTask(QString());
        click(5, 5103);
        TF_OpModify& d = *graf_->F_OpModify;
        WithDialog(
            &d,
            [&] {
                EXPECT_EQ(d.seTij->value(), 90);
                EXPECT_EQ(d.fdelta, 30);
                Type(d.seTd, c.td);
                Leave(d.findChild<QSpinBox*>(QString::fromLatin1(c.field)));
                EXPECT_EQ(d.seTij->value(), c.tij) << c.field;
                QTest::mouseClick(d.btCancel, Qt::LeftButton);
            },
            [&] { graf_->findChild<QAction*>(QStringLiteral("btModify"))->trigger(); });
        // Because Cancel writes nothing, every pass starts again from a run-on of 90 and a
        // distance of 30.
        EXPECT_EQ(Op(5103).td, 60) << "Cancel changes nothing";
    }
}

TEST_F(OpEditWindow, ACommentOnlyEditLeavesEveryValue) {
    click(5, 5102);
    const TOPRec before = Op(5102);
    const int steps = HistorySteps();
    TF_OpModify& d = *graf_->F_OpModify;
    WithDialog(
        &d,
        [&] {
            // The placeholder stands for the empty comment; the zeros show as they are.
            EXPECT_EQ(d.meComment->toPlainText(), QStringLiteral("comment"));
            EXPECT_EQ(d.seTs->value(), 0);
            EXPECT_EQ(d.seTij->value(), 0);
            // The capacity of 0.3334 shows rounded to two decimals with a comma separator.
            EXPECT_EQ(d.seCap->text(), QStringLiteral("0,33"));
            EXPECT_EQ(d.cbWorkplace->currentText(), QStringLiteral("Lathe [id:1]"));
            EXPECT_EQ(d.lbMachine->text(), QStringLiteral("Lathe, L1 [1]"));
            d.meComment->setFocus();
            d.meComment->selectAll();
            QTest::keyClicks(d.meComment, QStringLiteral("check the tool"));
            // Leaving an unchanged time field must not rewrite ts, tij or the capacity, which the
            // checks after OK confirm.
            Leave(d.seTs);
            QTest::mouseClick(d.btOK, Qt::LeftButton);
        },
        [&] { graf_->btModifyClick(); });
    const TOPRec& after = Op(5102);
    EXPECT_EQ(after.ts, before.ts);
    EXPECT_EQ(after.tij, before.tij);
    // The exact stored 0.3334 shows that the rounded "0,33" on screen was not written back.
    EXPECT_EQ(after.cap, 0.3334);
    EXPECT_EQ(after.start, before.start);
    EXPECT_EQ(test::Rows(db_->db(), QStringLiteral("select opr_comment from toperation where opr_id=5102")),
              QStringList{QStringLiteral("check the tool")});
    // The comment edit adds exactly one history step.
    EXPECT_EQ(HistorySteps(), steps + 1);
    EXPECT_TRUE(view().scene().Selected().startsWith(BarOpPrefix(5, 5102)));
}

TEST_F(OpEditWindow, OKWritesTheOperationShownAfterNext) {
    click(2, 2100);
    TF_OpModify& d = *graf_->F_OpModify;
    WithDialog(
        &d,
        [&] {
            EXPECT_TRUE(d.lbObject->text().startsWith(BarOpPrefix(2, 2100)));
            QTest::mouseClick(d.btNext, Qt::LeftButton);
            // The next operation lies in the job's second sequence: everything reloads.
            EXPECT_TRUE(d.lbObject->text().startsWith(BarOpPrefix(2, 2200))) << d.lbObject->text().toStdString();
            EXPECT_EQ(d.fOp.id, 2200);
            // On the last operation Next stays put and raises the "No more operations" box checked
            // after the dialog closes.
            QTest::mouseClick(d.btNext, Qt::LeftButton);  // the last one
            EXPECT_EQ(d.fOp.id, 2200);
            Type(d.seTd, 95);
            Leave(d.seTd);
            QTest::mouseClick(d.btOK, Qt::LeftButton);
        },
        [&] { graf_->btModifyClick(); });
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("No more operations"));
    EXPECT_EQ(Op(2200).td, 95);
    // Only the duration changed, so the machine stop moves to start + 95.
    EXPECT_EQ(Op(2200).stopMa, Op(2200).start + 95);
    // 2100 keeps its values: OK writes only the operation shown when it is pressed.
    EXPECT_EQ(Op(2100).td, 60);
    EXPECT_EQ(Op(2100).tij, 60);
    EXPECT_TRUE(view().scene().Selected().startsWith(BarOpPrefix(2, 2200)));
}

TEST_F(OpEditWindow, ANewWorkplaceMovesTheBarToItsRow) {
    click(5, 5104);
    TF_OpModify& d = *graf_->F_OpModify;
    WithDialog(
        &d,
        [&] {
            EXPECT_EQ(d.cbWorkplace->count(), 3);
            d.cbWorkplace->setCurrentText(QStringLiteral("Mill [id:2]"));
            QTest::mouseClick(d.btOK, Qt::LeftButton);
        },
        [&] { graf_->btModifyClick(); });
    EXPECT_EQ(Op(5104).wp, 2);
    const QString selected = view().scene().Selected();
    TTaskDataRec t;
    // The selected bar's name is parsed back into a task record; full() must hold so that op and
    // wp are filled in.
    ASSERT_TRUE(ParseBarName(selected, t).full()) << selected.toStdString();
    EXPECT_EQ(t.op, 5104);
    // Workplace 2 in the name shows that the bar now sits on the Mill's row.
    EXPECT_EQ(t.wp, 2);
}

TEST_F(OpEditWindow, MoveToDateMovesTheOperationTheDialogShowed) {
    struct Case {
        const char* what;
        bool stopRow;
        int hours;
    };
    for (const Case& c : std::vector<Case>{{"start", false, 10}, {"machine stop", true, 10}}) {
        // A click on another job first: the move takes the bar the dialog shows, not that one.
        click(2, 2100);
        click(5, 5104);
        // Values are copied before the dialog, because the move changes the records that Op refers
        // to.
        const std::int32_t start = Op(5104).start, stopMa = Op(5104).stopMa, other = Op(2100).start;
        TF_Move& m = *graf_->F_Move;
        // Ten hours is 600 minutes past the chosen row's time. With the stop row, the target is
        // stopMa + 600, yet start is still expected to grow by exactly 600, so the operation moves
        // as a whole.
        const QDateTime target = WallClockOfMin((c.stopRow ? stopMa : start) + c.hours * 60);
        WithDialog(
            &m,
            [&] {
                EXPECT_TRUE(m.lbTitle->text().startsWith(BarOpPrefix(5, 5104)));
                EXPECT_TRUE(m.rbStart->isChecked());
                // Clicking the stop label switches the time fields to the machine stop, which the
                // next check compares.
                if (c.stopRow) QTest::mouseClick(m.lbStop, Qt::LeftButton);
                EXPECT_EQ(m.dtTime->time(), WallClockOfMin(c.stopRow ? stopMa : start).time()) << c.what;
                m.dtDate->setDate(target.date());
                m.dtTime->setTime(target.time());
                QTest::mouseClick(m.btOK, Qt::LeftButton);
            },
            [&] { graf_->findChild<QAction*>(QStringLiteral("btResult"))->trigger(); });
        QCoreApplication::processEvents();
        EXPECT_EQ(Op(5104).start, start + c.hours * 60) << c.what;
        // The first click's job keeps its start: the move took the bar the dialog showed.
        EXPECT_EQ(Op(2100).start, other) << c.what;
        EXPECT_TRUE(sink_->boxes.empty()) << c.what;
    }
    // To the plan start: an operation moved later comes back.
    click(2, 2100);
    view().aOldSelectedTask.clear();
    graf_->RShift(Op(2100).start + 600);
    // 2100 began at the plan start, so after the shift it lies 600 minutes later.
    ASSERT_EQ(Op(2100).start, DtToMin(kPlanStart) + 600);
    click(5, 5101);
    click(2, 2100);
    graf_->findChild<QAction*>(QStringLiteral("btToStart"))->trigger();
    QCoreApplication::processEvents();
    // btToStart brings 2100 back to the plan start in minutes, undoing the 600-minute shift.
    EXPECT_EQ(Op(2100).start, DtToMin(kPlanStart));
    EXPECT_TRUE(view().scene().Selected().startsWith(BarOpPrefix(2, 2100)));
}

TEST_F(OpEditWindow, ThePathDialogMarksTheChosenSequence) {
    // The product name is added to one branch so that its row label, "S73, gear", can be told
    // apart.
    db_->exec(QStringLiteral("update tsequence set seq_product='gear' where seq_id=73"));
    click(7, 7200);  // a branch: the strip shows the whole job with the fork's badge
    const TChartBar* badge = nullptr;
    for (const TChartBar& b : view().scene().StripBars())
        if (b.kind == TChartBar::Kind::Badge && b.name.startsWith(QLatin1Char('b'))) badge = &b;
    ASSERT_NE(badge, nullptr);
    const QPoint at = badge->rect.center();
    TF_Net& n = *graf_->F_Net;
    int chosen = -1;
    WithDialog(
        &n,
        [&] {
            EXPECT_EQ(n.windowTitle(), QStringLiteral("Select output path"));
            int shown = 0;
            for (std::size_t i = 0; i < n.rb.size(); ++i) shown += n.rb[i]->isVisibleTo(&n);
            EXPECT_EQ(shown, 3);
            // Three rows of kRowH each plus 6 + 3 pixels make the dialog's height.
            EXPECT_EQ(n.height(), 3 * TF_Net::kRowH + 6 + 3);
            // Each row names its sequence.
            QStringList rows;
            for (int i = 0; i < 3; ++i) rows << n.lb[static_cast<std::size_t>(i)]->text();
            // The rows are sorted because the test does not rely on the order in which the dialog
            // lists the branches.
            rows.sort();
            EXPECT_EQ(rows, (QStringList{QStringLiteral("S72  (Number of operations 1)"),
                                         QStringLiteral("S73, gear  (Number of operations 1)"),
                                         QStringLiteral("S74  (Number of operations 1)")}));
            // Clicking a row's label checks that row's radio button; rowNti maps the row to the
            // job's sequence index.
            QTest::mouseClick(n.lb[2], Qt::LeftButton);
            EXPECT_TRUE(n.rb[2]->isChecked());
            chosen = n.rowNti[2];
        },
        [&] { QTest::mouseClick(view().Pa1, Qt::LeftButton, {}, at); });
    ASSERT_GE(chosen, 0);
    const TJobRec& job = e_.plan().fJobList.at(static_cast<std::size_t>(e_.FindJob(7)));
    const int chosenOp = job.nt.at(static_cast<std::size_t>(chosen)).op.at(0).id;
    for (const TNtRec& nt : job.nt) {
        if (nt.a != 2) continue;  // the branches
        // Exactly the chosen branch has selected == 1; the other branches are 0.
        EXPECT_EQ(nt.selected == 1, nt.op.at(0).id == chosenOp) << nt.id;
    }
    // The chart follows the path: the badge's bar is selected, and the job
    // strip shows the first sequence and the chosen branch.
    EXPECT_TRUE(view().scene().Selected().startsWith(BarOpPrefix(7, 7100))) << view().scene().Selected().toStdString();
    QStringList strip;
    for (const TChartBar& b : view().scene().StripBars())
        if (b.kind == TChartBar::Kind::Strip) strip << b.name.left(b.name.indexOf(QLatin1Char('i')) + 1);
    strip.sort();
    QStringList expected{BarOpPrefix(7, 7100), BarOpPrefix(7, chosenOp)};
    expected.sort();
    EXPECT_EQ(strip, expected);

    // Opened again, the dialog shows that choice.
    ASSERT_TRUE(n.Init(BarCompanionName(view().scene().Selected(), 'b')));
    int checked = -1;
    for (std::size_t i = 0; i < n.rb.size(); ++i)
        if (n.rb[i]->isVisibleTo(&n) && n.rb[i]->isChecked()) checked = n.rowNti[i];
    EXPECT_EQ(checked, chosen);
}

TEST_F(OpEditWindow, ManyPathsScroll) {
    // Adds job 8 with fourteen branches, more than the dialog shows without scrolling.
    db_->exec(test::ForkJobSql(8, 14));
    e_.SaveClear();
    TJobUnitTestAccess::State(e_).aCopyData = false;  // the new job's rows are copied again
    test::RunStartStages(e_, kPlanStart);
    e_.ScheduleSequences(e_.MarkJobNTRows(-1));
    graf_->MyRefresh();
    ASSERT_GE(e_.FindOpRec(8100).jobi, 0);
    const TOPRec& first = Op(8100);
    // taski_plus counts from one, so BarName is given taski_plus - 1.
    ASSERT_GT(first.taski_plus, 0);
    const QString name = BarName(e_.plan().fSchedule, e_.FindWp(first.wp), first.taski_plus - 1);
    TF_Net& n = *graf_->F_Net;
    ASSERT_TRUE(n.Init(BarCompanionName(name, 'b')));
    int shown = 0;
    for (QRadioButton* b : n.rb) shown += b->isVisibleTo(&n);
    EXPECT_EQ(shown, 14);
    auto* scroll = n.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The scroll area is capped at kRowsShown rows plus 6 pixels, while its contents ask for more,
    // so the fourteen rows scroll.
    EXPECT_EQ(scroll->height(), TF_Net::kRowsShown * TF_Net::kRowH + 6);
    EXPECT_GT(scroll->widget()->sizeHint().height(), scroll->height());
}

}  // namespace
}  // namespace merota
