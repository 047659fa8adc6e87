#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/barname.h"
#include "engine/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"
#include "ui/chartview.h"
#include "ui/graf.h"
#include "ui/improvedialog.h"
#include "ui/startdialog.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace merota {
namespace {

const double kPlanStart = 45299.0;  // Monday 2024-01-08 00:00

// Job 2: two arcs in a row (operations 2100 and 2200, 60 minutes each);
// job 3: one arc (operation 3100). One workplace working around the clock.
// The main window over a Start of the two jobs, both sent to the plan with
// "OK - Schedule", the chart drawn and shown.
class ChartEdit : public test::DatabaseSuite {
protected:
    void SetUp() override {
        graf_.reset();
        db_->exec(
            QStringLiteral(
                "delete from tjob; delete from tnetwork; delete from tsequence; delete from toperation;"
                "delete from tworkplace; delete from tdays; delete from tholiday; delete from tpause;"
                "delete from s_save; delete from tconfig;"
                "truncate table m_job; truncate table m_jobnt; truncate table t_nt; truncate table t_op;"
                "truncate table t_nd; truncate table t_cpm;"
                "insert into tdays (wd_type, wd_intervals) values ('C', '00:00-00:00');"
                "insert into tworkplace (wkp_id, wkp_days) values (1, 'CCCCCCCC');") +
            test::ChainJobSql(2, 2) + test::ChainJobSql(3, 1) + extraSql_);
        e_.setDatabase(db_->db());
        e_.fServer = 2;
        test::RunStartStages(e_, kPlanStart);
        ASSERT_FALSE(HasFatalFailure());
        e_.SaveClear();
        e_.ClearToSave();
        graf_ = std::make_unique<TF_Graf>(&e_);
        graf_->fFirst = false;  // no start-up: the engine is ready
        graf_->setStartDialog(&start_);
        start_.dtDate->setDate(QDate(2024, 1, 8));
        start_.ShTime->setTime(QTime(0, 0));
        graf_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graf_.get()));
        // An empty plan: no step either way.
        EXPECT_FALSE(graf_->historyBackAction()->isEnabled());
        EXPECT_FALSE(graf_->historyForwardAction()->isEnabled());
        e_.ScheduleSequences(e_.MarkJobNTRows(-1));
        ASSERT_EQ(e_.fSchedule.jobcnt, 2);
        graf_->MyRefresh();
        sink_->boxes.clear();
    }
    void TearDown() override { graf_.reset(); }

    TChartView& view() { return *graf_->chart(); }
    // The drawn bar of operation op (a copy: redraws rebuild the bars).
    TChartBar bar(int job, int op) {
        const TChartBar* b = view().scene().FindBar(QStringLiteral("j%1o%2i").arg(job).arg(op));
        EXPECT_NE(b, nullptr) << op;
        return b ? *b : TChartBar();
    }
    const TTaskRec& task(int op) {
        for (const TWppRec& w : e_.fSchedule.wpp)
            for (const TTaskRec& t : w.task)
                if (t.op == op && t.active == 1) return t;
        static const TTaskRec none;
        ADD_FAILURE() << "no task of " << op;
        return none;
    }
    void click(int job, int op) {
        QTest::mouseClick(view().Pa2, Qt::LeftButton, {}, bar(job, op).rect.center());
        QCoreApplication::processEvents();
    }
    // Presses the bar, moves the pointer by (dx, dy) and releases it there;
    // answers what the start label showed before the release.
    QString drag(int job, int op, int dx, int dy) {
        const QPoint from = bar(job, op).rect.center();
        QTest::mousePress(view().Pa2, Qt::LeftButton, {}, from);
        QTest::mouseMove(view().Pa2, from + QPoint(dx / 2, dy / 2));
        QTest::mouseMove(view().Pa2, from + QPoint(dx, dy));
        const QString shown = view().lbStart->text();
        QTest::mouseRelease(view().Pa2, Qt::LeftButton, {}, from + QPoint(dx, dy));
        QCoreApplication::processEvents();  // the posted shift
        return shown;
    }
    QString BoxTexts() const {
        QStringList texts;
        for (const RecordingSink::Box& b : sink_->boxes) texts << b.text;
        return texts.join(QLatin1Char('|'));
    }

    QString extraSql_;  // run after the jobs are written, before the Start
    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_Start start_;
    std::unique_ptr<TF_Graf> graf_;
};

TEST_F(ChartEdit, ClickSelectsTheJobAndASecondClickOnItClears) {
    // The first change of the plan (the "OK - Schedule") can be undone.
    EXPECT_TRUE(graf_->historyBackAction()->isEnabled());
    EXPECT_FALSE(graf_->historyForwardAction()->isEnabled());

    click(2, 2100);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2100i")));
    EXPECT_EQ(view().aSelectedJob, 2);
    EXPECT_FALSE(view().scene().StripBars().empty());  // the job strip
    click(2, 2200);  // the same job
    EXPECT_TRUE(view().scene().Selected().isEmpty());
    EXPECT_EQ(view().aSelectedJob, 0);
    click(2, 2200);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2200i")));
    click(3, 3100);  // another job
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100i")));
    EXPECT_EQ(view().aSelectedJob, 3);
}

struct DragCase {
    const char* name;
    bool answer;
    bool daysFilter;
    int dx, dy;
    bool asked, moved;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.name; }

class ChartDrag : public ChartEdit, public ::testing::WithParamInterface<DragCase> {};

TEST_P(ChartDrag, DraggingABar) {
    const DragCase& c = GetParam();
    if (c.daysFilter) {
        graf_->fPix = true;
        graf_->fScreenDays = QStringLiteral("CCCCCCCC");
        graf_->MyRefresh();
    }
    sink_->answer = c.answer;
    const int op = 3100;
    const std::int32_t before = task(op).start;
    // The press selects the bar and holds it.
    const QString shown = drag(3, op, c.dx, c.dy);
    EXPECT_EQ(BoxTexts(), c.asked ? QStringLiteral("Move -> start to ") + shown + QLatin1Char('?') : QString());
    if (c.moved) {
        EXPECT_EQ(MinToStr(task(op).start), shown);
        EXPECT_GT(task(op).start, before);
        EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100i")));
        EXPECT_TRUE(graf_->historyBackAction()->isEnabled());
    } else {
        EXPECT_EQ(task(op).start, before);
        EXPECT_EQ(view().scene().heldDx, 0);
    }
    EXPECT_EQ(view().fMoveButton, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartDrag,
                         ::testing::Values(DragCase{"RightAnsweredNo", false, false, 40, 0, true, false},
                                           DragCase{"RightAnsweredYes", true, false, 40, 0, true, true},
                                           DragCase{"MoreThanARowOff", true, false, 40, 40, false, false},
                                           DragCase{"DaysFilterOn", true, true, 40, 0, false, false}),
                         [](const ::testing::TestParamInfo<DragCase>& i) { return std::string(i.param.name); });

TEST_F(ChartEdit, StepBackAfterADragRestoresTheBar) {
    sink_->answer = true;
    const std::int32_t before = task(3100).start;
    drag(3, 3100, 60, 0);
    ASSERT_GT(task(3100).start, before);
    graf_->HistoryClick(-1);
    EXPECT_EQ(task(3100).start, before);
    EXPECT_TRUE(graf_->historyForwardAction()->isEnabled());
}

TEST_F(ChartEdit, CommandsThatNeedASelectionSayItIsMissing) {
    const struct {
        const char* name;
        void (TF_Graf::*command)();
    } commands[] = {
        {"in front of the marked task", &TF_Graf::btPrevClick},
        {"behind the marked task", &TF_Graf::btNextClick},
    };
    for (const auto& c : commands) {
        sink_->boxes.clear();
        (graf_.get()->*c.command)();
        EXPECT_EQ(BoxTexts(), QStringLiteral("(25) Job is not selected")) << c.name;
        EXPECT_EQ(view().fMoveButton, 0) << c.name;
    }
    sink_->boxes.clear();
    graf_->RShift(0);
    graf_->LShift(0);
    EXPECT_EQ(BoxTexts(), QStringLiteral("(25) Job is not selected|(25) Job is not selected"));
}

// Armed "behind": the selected task goes behind the bar clicked next; armed
// "in front of": it ends where that bar starts. Esc drops an armed move.
TEST_F(ChartEdit, ArmedMovesAndEsc) {
    click(3, 3100);
    graf_->btNextClick();
    EXPECT_EQ(view().fMoveButton, 2);
    graf_->CancelMove();
    EXPECT_EQ(view().fMoveButton, 0);

    graf_->btNextClick();
    click(2, 2200);
    QCoreApplication::processEvents();
    EXPECT_EQ(view().fMoveButton, 0);
    EXPECT_EQ(task(3100).start, task(2200).stopMa);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100i")));

    click(3, 3100);
    if (view().scene().Selected().isEmpty()) click(3, 3100);
    graf_->btPrevClick();
    click(2, 2200);
    QCoreApplication::processEvents();
    EXPECT_EQ(task(3100).stopMa, task(2200).start);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// Every chart command, with its hint (toolbar) or caption (menu), run without a
// selection and with one: those that need one say so, the others run (commands
// of windows still to come say that they are not available yet).
TEST_F(ChartEdit, CommandTableWalk) {
    const struct {
        const char* name;
        const char* text;  // hint, or the caption of a menu-only item
        bool needsSelection;
        bool notYet;
    } commands[] = {
        {"btPrev", "Move this task in front of the marked task", true, false},
        {"btNext", "Move this task behind the marked task", true, false},
        {"btLGaps", "Move all operations from left to as close to the selected task one as possible", true, false},
        {"imgOneLGaps", "Move only one tasks from left to as close to the selected task", true, false},
        {"btRGaps", "Move all operations from right to as close to the selected task one as possible", true, false},
        {"imgOneRGaps", "Move only one tasks from right to as close to the selected task", true, false},
        {"btToLeft", "Move all tasks from left to as close to the selected task one as possible, without conflict",
         true, false},
        {"btToLeftOnlyOne",
         "Move only one task from left to as close to the selected task one as possible, without conflict", true,
         false},
        {"btToRight", "Move all tasks from right to as close to the selected task one as possible, without conflict",
         true, false},
        {"btToRightOnlyOne",
         "Move only one task from right to as close to the selected task one as possible, without conflict", true,
         false},
        {"btPlan1", "Simple resolve selected conflicts", true, false},
        {"btOnePlan1", "Simple resolve only selected conflict", true, false},
        {"btPlan2", "Resolve conflicts by tasks start", true, false},
        {"btOnePlan2", "Resolve only selected conflict by tasks start", true, false},
        {"imRotate", "Rotation paralel tasks", true, false},
        {"imRefresh", "Refresh", false, false},
        {"btFilter", "Workplace Filter", true, false},
        {"ClearWorkplaceFilter1", "Clear Workplace Filter ", false, false},
        {"btPrevHistory", "Move back to previous state", false, false},
        {"btNextHistory", "Move forward to next state", false, false},
        {"btResult", "Move this task to date  ...", false, true},
        {"btToStart", "Move task to start date", false, true},
        {"imMakeLines", "Dependencies", false, true},
        {"imGoto", "Go to the selected operation ", false, true},
        {"imPrevOp", "Previous operation", false, true},
        {"imNextOp", "Next operation", false, true},
        {"imAnchors", "Time anchors", false, true},
        {"btModify", "Operation modification", false, true},
        {"imWorkplace", "Workplace usage", false, false},
        {"imCapacity", "Capacity chart for workplace goups", false, false},
        {"imReserve", "Job deadlines", false, false},
        {"Workplaceoperation1", "Plan operations list ...", false, false},
        {"btPrint", "Table of scheduled plan", false, true},
        {"imImport", "Imported data", false, true},
        {"imHelp", "Help, homepage", false, true},
        {"imVersion", "Version ", false, true},
        {"Image7", "Language ", false, true},
    };
    for (const bool selected : {false, true}) {
        for (const auto& c : commands) {
            auto* action = graf_->findChild<QAction*>(QString::fromLatin1(c.name));
            ASSERT_NE(action, nullptr) << c.name;
            EXPECT_TRUE(action->toolTip() == QString::fromLatin1(c.text) ||
                        action->text() == QString::fromLatin1(c.text))
                << c.name << ": " << action->toolTip().toStdString();
            if (selected) {
                view().CancelDrag();
                view().SetSelected(3, 3100);
                ASSERT_FALSE(view().scene().Selected().isEmpty()) << c.name;
            } else {
                view().SelectTask(QString());
            }
            sink_->boxes.clear();
            action->setEnabled(true);
            // The report commands open their windows: close a modal one as it opens.
            QTimer closeModal;
            QObject::connect(&closeModal, &QTimer::timeout, [] {
                if (QWidget* w = QApplication::activeModalWidget()) w->close();
            });
            closeModal.start(10);
            action->trigger();
            QCoreApplication::processEvents();
            closeModal.stop();
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != graf_.get() && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) w->close();
            graf_->CancelMove();
            const QString boxes = BoxTexts();
            if (c.notYet)
                EXPECT_TRUE(boxes.endsWith(QStringLiteral("not available yet."))) << c.name << boxes.toStdString();
            else if (c.needsSelection && !selected)
                EXPECT_EQ(boxes, QStringLiteral("(25) Job is not selected")) << c.name;
            else
                EXPECT_FALSE(boxes.contains(QStringLiteral("(25)"))) << c.name << boxes.toStdString();
        }
    }
}

// Marking the moved bar itself: behind it means its earliest clear start to
// the right, in front of it its latest clear machine stop to the left.
TEST_F(ChartEdit, TheSameBarMarkedTwiceUsesTheClearTimes) {
    click(3, 3100);
    const std::int32_t clearStart = e_.RShift_Start(3100, false);
    graf_->btNextClick();
    click(3, 3100);
    QCoreApplication::processEvents();
    EXPECT_EQ(task(3100).start, clearStart);

    const std::int32_t clearStop = e_.LShift_StopMa(3100, false);
    ASSERT_FALSE(view().scene().Selected().isEmpty());
    graf_->btPrevClick();
    click(3, 3100);
    QCoreApplication::processEvents();
    EXPECT_EQ(task(3100).stopMa, clearStop);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// The first operation of job 2 works 90 minutes and lets its successor start
// after 30.
class ChartEditTransport : public ChartEdit {
protected:
    ChartEditTransport() {
        extraSql_ = QStringLiteral("update toperation set opr_td=90, opr_tij=30 where opr_id=2100;");
    }
};

// Behind a marked task of the same job whose successor may start before the
// machine is free: the moved task starts at the earlier of the two stops. It
// lies later, so the shift is handed to the shift of its stop, once.
TEST_F(ChartEditTransport, BehindTheMarkedTaskOfTheSameJob) {
    view().SetSelected(2, 2200);
    view().aOldSelectedTask.clear();
    graf_->RShift(task(2200).start + 300);
    const TTaskRec& m = task(2100);
    const std::int32_t expected = std::min(m.stop, m.stopMa);
    ASSERT_EQ(expected, m.start + 30);
    ASSERT_GT(task(2200).start, expected);

    if (!view().scene().Selected().startsWith(QStringLiteral("j2o2200i"))) view().SetSelected(2, 2200);
    graf_->btNextClick();
    click(2, 2100);
    QCoreApplication::processEvents();
    EXPECT_EQ(task(2200).start, expected);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2200i")));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// Keys: Ctrl+Z and Ctrl+Y step through the history, Page Down / Page Up move
// by the rows the chart shows, Esc puts a dragged bar back.
TEST_F(ChartEdit, Keys) {
    sink_->answer = true;
    const std::int32_t before = task(3100).start;
    drag(3, 3100, 60, 0);
    const std::int32_t moved = task(3100).start;
    ASSERT_GT(moved, before);
    QTest::keyClick(graf_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(task(3100).start, before);
    QTest::keyClick(graf_.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(task(3100).start, moved);

    const int page = view().scene().layout.rows.aRowPage;
    ASSERT_GT(page, 1);
    EXPECT_EQ(view().ViewRow(), 1);
    QTest::keyClick(graf_.get(), Qt::Key_PageDown);
    EXPECT_EQ(view().ViewRow(), 1 + page);
    QTest::keyClick(graf_.get(), Qt::Key_PageUp);
    EXPECT_EQ(view().ViewRow(), 1);

    view().SelectTask(QString());
    const QPoint from = bar(3, 3100).rect.center();
    QTest::mousePress(view().Pa2, Qt::LeftButton, {}, from);
    QTest::mouseMove(view().Pa2, from + QPoint(30, 0));
    ASSERT_NE(view().scene().heldDx, 0);
    QTest::keyClick(graf_.get(), Qt::Key_Escape);
    EXPECT_EQ(view().scene().heldDx, 0);
    sink_->boxes.clear();
    QTest::mouseRelease(view().Pa2, Qt::LeftButton, {}, from + QPoint(30, 0));
    QCoreApplication::processEvents();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
    EXPECT_EQ(task(3100).start, moved);
}

// "Improve plan…" runs its search behind the dialog and takes the plan without
// conflicts in as one history step.
TEST_F(ChartEdit, ImprovePlanTakesABetterPlanInAsOneStep) {
    const auto conflicts = [&] {
        int n = 0;
        for (const TWppRec& w : e_.fSchedule.wpp)
            for (const TTaskRec& t : w.task) n += t.active == 1 && (t.konflikt == 1 || t.vmai >= 1);
        return n;
    };
    ASSERT_GT(conflicts(), 0);
    const std::int32_t before = task(3100).start;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TF_Improve*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        shown = true;
        d->seconds->setValue(1);
        QTest::mouseClick(d->startButton, Qt::LeftButton);
        EXPECT_FALSE(d->startButton->isEnabled());
    });
    QAction* improve = graf_->findChild<QAction*>(QStringLiteral("btImprove"));
    ASSERT_NE(improve, nullptr);
    EXPECT_EQ(improve->text(), QStringLiteral("Improve plan\u2026"));
    improve->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(conflicts(), 0);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
    EXPECT_TRUE(graf_->statusBar()->currentMessage().startsWith(QStringLiteral("Improve plan: "))) <<
        graf_->statusBar()->currentMessage().toStdString();

    graf_->historyBackAction()->trigger();
    EXPECT_EQ(task(3100).start, before);
    EXPECT_GT(conflicts(), 0);

    // Cancel during a long search takes the best plan found so far.
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TF_Improve*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->seconds->setValue(600);
        QTest::mouseClick(d->startButton, Qt::LeftButton);
        QTimer::singleShot(300, d, [d] { QTest::mouseClick(d->cancelButton, Qt::LeftButton); });
    });
    improve->trigger();
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(conflicts(), 0);
}

}  // namespace
}  // namespace merota
