#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "engine/statistics/planreport.h"
#include "engine/statistics/verifier.h"
#include "common/convert.h"
#include "enginehelpers.h"
#include "testdb.h"
#include "windowhelpers.h"
#include "ui/chart/anchors.h"
#include "ui/chart/chartview.h"
#include "ui/chart/zoomdialog.h"
#include "gantt/deplines.h"
#include "ui/main/graf.h"
#include "ui/main/findbar.h"
#include "ui/editors/machine.h"
#include "ui/widgets/realspinedit.h"
#include "ui/scheduling/improvedialog.h"
#include "ui/scheduling/startdialog.h"
#include "ui/scheduling/verifywindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QToolBar>
#include <QToolButton>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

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
        db_->exec(test::OneWorkplaceSql() + jobsSql_ + extraSql_);
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        test::RunStartStages(e_, kPlanStart);
        ASSERT_FALSE(HasFatalFailure());
        e_.SaveClear();
        Steps(e_).ClearToSave();
        graf_ = test::ShowReadyWindow(e_, start_, QDate(2024, 1, 8));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graf_.get()));
        // An empty plan: no step either way.
        EXPECT_FALSE(graf_->historyBackAction()->isEnabled());
        EXPECT_FALSE(graf_->historyForwardAction()->isEnabled());
        e_.ScheduleSequences(e_.MarkJobNTRows(-1));
        ASSERT_EQ(e_.plan().fSchedule.jobcnt, jobs_);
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
        for (const TWppRec& w : e_.plan().fSchedule.wpp)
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

    QString jobsSql_ = test::ChainJobSql(2, 2) + test::ChainJobSql(3, 1);
    int jobs_ = 2;      // jobs of jobsSql_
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

// Each compaction is one step of the history: one Back restores every bar.
TEST_F(ChartEdit, CompactionIsOneHistoryStep) {
    sink_->answer = true;
    drag(2, 2200, 200, 0);  // a gap between the two operations of job 2
    sink_->boxes.clear();
    const auto starts = [this] {
        std::vector<std::int32_t> v;
        for (const int op : {2100, 2200, 3100}) v.push_back(task(op).start);
        return v;
    };
    int changed = 0;
    for (const auto& [job, op] : {std::pair{2, 2100}, std::pair{2, 2200}, std::pair{3, 3100}})
        for (const char* name : {"btToLeft", "btToLeftOnlyOne", "btToRight", "btToRightOnlyOne"}) {
            const std::vector<std::int32_t> before = starts();
            view().SetSelected(job, op);
            graf_->command(QString::fromLatin1(name))->trigger();
            QCoreApplication::processEvents();
            if (starts() == before) continue;
            ++changed;
            graf_->HistoryClick(-1);
            EXPECT_EQ(starts(), before) << name << " on " << op;
        }
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// A command that moves nothing writes no history step (Back would then undo
// nothing); one that moves writes exactly one.
TEST_F(ChartEdit, OnlyACommandThatMovesWritesAHistoryStep) {
    auto times = [this] {
        std::vector<std::int32_t> v;
        for (const int op : {2100, 2200, 3100}) v.insert(v.end(), {task(op).start, task(op).stop});
        return v;
    };
    auto groups = [this] {
        return test::Rows(db_->db(), QStringLiteral("select count(distinct s_gr) from s_save")).value(0).toInt();
    };
    auto run = [this](const char* command, int job, int op) {
        view().SetSelected(job, op);
        view().aOldSelectedTask.clear();
        graf_->command(QString::fromLatin1(command))->trigger();
        QCoreApplication::processEvents();
    };
    // Resolved first: the resolutions below find no conflict.
    const std::vector<ConflictLeft> conflicts = ConflictsLeft(e_);
    ASSERT_FALSE(conflicts.empty());
    run("btPlan1", conflicts.front().job, conflicts.front().op);
    ASSERT_TRUE(ConflictsLeft(e_).empty());
    // Job 2's operations close up to each other and to job 3 on the one workplace.
    run("btToLeft", 2, 2200);
    run("btToRight", 3, 3100);

    const struct {
        const char* command;
        int job, op;
    } still[] = {
        {"imgOneLGaps", 2, 2200}, {"btLGaps", 2, 2200},   {"imgOneRGaps", 2, 2100},
        {"btToLeftOnlyOne", 2, 2200}, {"btToLeft", 2, 2200}, {"btPlan1", 2, 2100},
        {"btOnePlan1", 2, 2200}, {"btPlan2", 3, 3100},   {"btOnePlan2", 2, 2100},
    };
    const int act = e_.plan().fActGr, count = groups();
    ASSERT_GT(count, 0);
    for (const auto& c : still) {
        const std::vector<std::int32_t> before = times();
        run(c.command, c.job, c.op);
        ASSERT_EQ(times(), before) << c.command << " on " << c.op << " moved: not a case for this table";
        EXPECT_EQ(e_.plan().fActGr, act) << c.command << " on " << c.op;
        EXPECT_EQ(groups(), count) << c.command << " on " << c.op;
    }
    // A gap in front of 2200, closed by the one-task gap from the left: one step each.
    view().SetSelected(2, 2200);
    view().aOldSelectedTask.clear();
    graf_->RShift(task(2200).start + 120);
    ASSERT_EQ(groups(), count + 1);
    const std::vector<std::int32_t> open = times();
    run("imgOneLGaps", 2, 2200);
    ASSERT_NE(times(), open);
    EXPECT_EQ(groups(), count + 2);
    graf_->HistoryClick(-1);
    EXPECT_EQ(times(), open);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// The one-task gap commands walk the job: afterwards the next (from the
// right) or previous (from the left) operation is selected; at the job's end
// the selection stays.
TEST_F(ChartEdit, OneTaskGapsSelectTheNeighbourAfterwards) {
    const struct {
        const char* command;
        int from, to;
    } cases[] = {
        {"imgOneRGaps", 2100, 2200},
        {"imgOneRGaps", 2200, 2200},
        {"imgOneLGaps", 2200, 2100},
        {"imgOneLGaps", 2100, 2100},
    };
    for (const auto& c : cases) {
        view().SetSelected(2, c.from);
        graf_->command(QString::fromLatin1(c.command))->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o%1i").arg(c.to)))
            << c.command << " from " << c.from << ": " << view().scene().Selected().toStdString();
    }
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// Ctrl+F opens the find bar; Enter and F3 go from match to match, round
// again after the last; a text that names no job in the plan changes nothing.
TEST_F(ChartEdit, FindGoesToTheJobsThatMatch) {
    graf_->command(QStringLiteral("meFind"))->trigger();
    TFindBar* bar = graf_->findBar();
    ASSERT_TRUE(bar->isVisible());
    const struct {
        const char* text;
        std::vector<int> jobs;  // selected by the first search and each F3
    } cases[] = {
        {"J3", {3, 3}},
        {"2", {2}},        // a number
        {"j", {2, 3, 2}},  // part of the name, letter case ignored
    };
    for (const auto& c : cases) {
        bar->edit()->setText(QString::fromLatin1(c.text));
        QTest::keyClick(bar->edit(), Qt::Key_Return);
        for (std::size_t k = 0; k < c.jobs.size(); ++k) {
            if (k > 0) graf_->command(QStringLiteral("meFindNext"))->trigger();
            EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j%1o").arg(c.jobs[k])))
                << c.text << " #" << k << ": " << view().scene().Selected().toStdString();
        }
    }
    const QString before = view().scene().Selected();
    bar->edit()->setText(QStringLiteral("no such job"));
    EXPECT_FALSE(bar->FindNext());
    EXPECT_EQ(view().scene().Selected(), before);
    EXPECT_EQ(bar->Result(), QStringLiteral(" not in the plan"));
    EXPECT_EQ(FindJobMatches(e_, QStringLiteral("  ")), std::vector<std::int32_t>());
}

TEST_F(ChartEdit, HelpOpensTheBuiltInPage) {
    graf_->command(QStringLiteral("imHelp"))->trigger();
    auto* help = graf_->findChild<QDialog*>(QStringLiteral("F_Help"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_FALSE(help->isModal());
    auto* text = help->findChild<QTextBrowser*>(QStringLiteral("HelpText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Ctrl+F"))) << text->toPlainText().toStdString();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// Every toolbar button shows an image of its own and names its command in
// words: with the icon theme (a bare X server names none, so the window picks
// one) and with a theme that is not installed (the images are drawn).
TEST_F(ChartEdit, ToolbarImagesAndHintsInWords) {
    const QString before = QIcon::themeName();
    EXPECT_FALSE(before.isEmpty() || before == QLatin1String("hicolor")) << before.toStdString();
    const bool installed = QIcon::hasThemeIcon(QStringLiteral("view-refresh-symbolic"));
    for (const char* theme : {"", "no-such-theme"}) {
        SCOPED_TRACE(theme);
        std::unique_ptr<TF_Graf> own;
        TF_Graf* graf = graf_.get();
        if (*theme) {
            QIcon::setThemeName(QString::fromLatin1(theme));
            own = std::make_unique<TF_Graf>(&e_);
            graf = own.get();
        }
        auto* tools = graf->findChild<QToolBar*>(QStringLiteral("ToolBar"));
        ASSERT_NE(tools, nullptr);
        std::map<QByteArray, QString> images;  // image bytes -> command
        const QRegularExpression word(QStringLiteral("[A-Za-z]{4,}"));
        for (QAction* a : tools->actions()) {
            if (a->isSeparator()) continue;
            const std::string name = a->objectName().toStdString();
            EXPECT_TRUE(word.match(a->toolTip()).hasMatch()) << name << ": " << a->toolTip().toStdString();
            const QImage image = a->icon().pixmap(24, 24).toImage();
            ASSERT_FALSE(image.isNull()) << name;
            const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            const auto [it, fresh] = images.emplace(bytes, a->objectName());
            EXPECT_TRUE(fresh) << name << " looks like " << it->second.toStdString();
        }
        const QIcon refresh = graf->command(QStringLiteral("imRefresh"))->icon();
        if (*theme || !installed)
            EXPECT_TRUE(refresh.name().isEmpty()) << refresh.name().toStdString();
        else
            EXPECT_EQ(refresh.name(), QStringLiteral("view-refresh-symbolic"));
    }
    QIcon::setThemeName(before);
}

// Zoom to fit puts the plan's start and stop inside the chart window and back
// restores the zoom and view; the wheel, the fit and the zoom dialog keep one zoom.
TEST_F(ChartEdit, ZoomToFitAndBackShareOneZoomWithTheWheelAndTheDialog) {
    // Job 3 three days later: the plan is wider than the window at the default zoom.
    ASSERT_TRUE(e_.MoveOpToDate(3100, task(3100).start + 3 * 1440, true));
    graf_->MyRefresh();
    TChartView& v = view();
    QAction* fit = graf_->command(QStringLiteral("imZoomFit"));
    ASSERT_NE(fit, nullptr);
    auto* dialog = graf_->findChild<TF_zoom*>(QStringLiteral("F_zoom"));
    ASSERT_NE(dialog, nullptr);
    const QWidget* area = v.Pa2->parentWidget();
    const TScheduleRec& s = e_.plan().fSchedule;
    const int dayW = v.DayW(), rowH = v.RowH();
    const std::int32_t from = v.ViewStart();
    // On the window: x of minute t from the view's left edge.
    auto x = [&](std::int32_t t) { return v.scene().layout.axis.getPix(t) - v.scene().layout.axis.getPix(v.ViewStart()); };
    ASSERT_GT(x(s.pStop), area->width()) << "the plan must not fit at the default zoom";

    fit->trigger();
    EXPECT_TRUE(fit->isChecked());
    EXPECT_GE(x(s.pStart), 0);
    EXPECT_LE(x(s.pStop), area->width());
    EXPECT_GE(x(s.pStop) - x(s.pStart), area->width() * 9 / 10);
    EXPECT_EQ(dialog->appliedDayW(), v.DayW());

    fit->trigger();
    EXPECT_FALSE(fit->isChecked());
    EXPECT_EQ(std::tuple(v.DayW(), v.RowH(), v.ViewStart()), std::tuple(dayW, rowH, from));
    EXPECT_EQ(dialog->appliedDayW(), dayW);

    // Ctrl+wheel after a fit: the fit ends, the dialog shows the wheel's zoom
    // and opening it leaves the chart as it is.
    fit->trigger();
    const int fitted = v.DayW();
    const QPointF at(area->geometry().center());
    QWheelEvent wheel(at, v.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &wheel);
    EXPECT_GT(v.DayW(), fitted);
    EXPECT_FALSE(fit->isChecked());
    EXPECT_EQ(dialog->appliedDayW(), v.DayW());
    const int wheeled = v.DayW();
    graf_->command(QStringLiteral("imZoom"))->trigger();
    EXPECT_EQ(dialog->SpinEdit1->value(), wheeled);
    EXPECT_EQ(v.DayW(), wheeled);
    // The dialog's Refresh sets the zoom everyone sees.
    dialog->TrackBar1->setValue(300);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btRefresh")), Qt::LeftButton);
    EXPECT_EQ(v.DayW(), 300);
    dialog->close();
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

// The command table: every image with its hint and every menu item with its
// caption, whether it needs a selection, and whether its window is still to come.
const struct CommandCase {
    const char* name;
    const char* text;  // hint, or the caption of a menu-only item
    bool needsSelection;
    bool notYet;
} kCommands[] = {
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
    {"btResult", "Move this task to date  ...", true, false},
    {"btToStart", "Move task to start date", true, false},
    {"Image5", "Move all operations from left to selected", true, false},
    {"imMakeLines", "Dependencies", true, false},
    {"imGoto", "Go to the selected operation ", true, false},
    {"imPrevOp", "Previous operation", true, false},
    {"imNextOp", "Next operation", true, false},
    {"imAnchors", "Time anchors", false, false},
    {"btModify", "Operation modification", true, false},
    {"imStartApp", "Start ...", false, false},
    {"imJobs", "Jobs preferences", false, false},
    {"imJobNT", "Add or remove sequences of jobs ", false, false},
    {"imZoom", "Zoom", false, false},
    {"btFromEnd", "Job properties", false, false},
    {"EditJobProperty1", "Edit job property ... ", false, false},
    {"imSave", "Save or Load", false, false},
    {"btSavePlan", "Save plan to database", false, false},
    {"btVerifyPlan", "Check the plan against the planning rules", false, false},
    {"btPrint", "Table of scheduled plan", false, false},
    {"imWorkplace", "Workplace usage", false, false},
    {"imCapacity", "Capacity chart for workplace goups", false, false},
    {"imReserve", "Job deadlines", false, false},
    {"Workplaceoperation1", "Plan operations list ...", false, false},
    {"imImport", "Imported data", false, true},
    {"imImportErrors", "Import errors and warnings", false, false},
    {"Machines2", "Machines ...", false, true},
    {"Jobs2", "Jobs ...", false, true},
    {"meReload1", "Reload machine data", false, false},
    {"meReload2", "Reload workplace machines", false, false},
    {"ReloadJobsdata1", "Reload jobs data", false, false},
    {"RESTART1", "Program Restart", false, false},
    {"meCombinatedIndex1", "View machines by preferences only when they have scheduled activities", false, false},
    {"meCombinatedIndex2", "View machines by preferences only when they have scheduled activities", false, false},
    {"imHelp", "Help, homepage", false, false},
    {"meFind", "Find a job by its name or number", false, false},
    {"meFindNext", "Find the next job that matches", false, false},
    {"imVersion", "Version ", false, false},
    {"Image7", "Language ", false, false},
};


// Runs every command without a selection and with one (select() makes it):
// those that need one say so, the others run (commands of windows still to
// come say that they are not available yet). after(name) runs after each.
void WalkCommandTable(TF_Graf& graf, RecordingSink& sink, const std::function<void()>& select,
                      const std::function<void(const char*)>& after = {}) {
    auto texts = [&sink] {
        QStringList t;
        for (const RecordingSink::Box& b : sink.boxes) t << b.text;
        return t.join(QLatin1Char('|'));
    };
    for (const bool selected : {false, true}) {
        for (const auto& c : kCommands) {
            auto* action = graf.findChild<QAction*>(QString::fromLatin1(c.name));
            ASSERT_NE(action, nullptr) << c.name;
            EXPECT_TRUE(action->toolTip() == QString::fromLatin1(c.text) ||
                        action->text() == QString::fromLatin1(c.text))
                << c.name << ": " << action->toolTip().toStdString();
            graf.chart()->CancelDrag();
            if (selected) {
                select();
                ASSERT_FALSE(graf.chart()->scene().Selected().isEmpty()) << c.name;
            } else {
                graf.chart()->SelectTask(QString());
            }
            sink.boxes.clear();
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
                if (w != &graf && w->isVisible() && w->isWindow() && !qobject_cast<QMenu*>(w)) w->close();
            graf.CancelMove();
            if (after) after(c.name);
            const QString boxes = texts();
            if (!c.notYet) {
                EXPECT_FALSE(boxes.contains(QStringLiteral("not available yet"))) << c.name << boxes.toStdString();
            }
            if (c.notYet)
                EXPECT_TRUE(boxes.endsWith(QStringLiteral("not available yet."))) << c.name << boxes.toStdString();
            else if (c.needsSelection && !selected)
                EXPECT_EQ(boxes, QStringLiteral("(25) Job is not selected")) << c.name;
            else
                EXPECT_FALSE(boxes.contains(QStringLiteral("(25)"))) << c.name << boxes.toStdString();
        }
    }
}

TEST_F(ChartEdit, CommandTableWalk) {
    WalkCommandTable(*graf_, *sink_, [this] { view().SetSelected(3, 3100); });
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

// ---- what a plan leaves open ----

// Every live task's start, by operation.
std::map<int, std::int32_t> Starts(const TF_JobUnit& e) {
    std::map<int, std::int32_t> v;
    for (const TWppRec& w : e.plan().fSchedule.wpp)
        for (const TTaskRec& t : w.task)
            if (t.active == 1) v[t.op] = t.start;
    return v;
}

// Job 2 runs 2100 then 2200 from the plan start, job 3's 3100 beside 2100. A
// hand move that starts work before the plan start or before the job's
// release asks first: No leaves every task where it was and writes no history
// step, Yes moves, and the status bar names the job that now begins early.
struct EarlyMoveCase {
    const char* name;
    const char* sql;      // before the Start
    const char* command;  // on 2200; "" a move of its start to day 0, 12:00
    bool yes;
    const char* question;
};

void PrintTo(const EarlyMoveCase& c, std::ostream* os) { *os << c.name; }

class ChartEarlyMove : public ChartEdit, public ::testing::WithParamInterface<EarlyMoveCase> {
protected:
    ChartEarlyMove() { extraSql_ = QString::fromLatin1(GetParam().sql); }
};

TEST_P(ChartEarlyMove, AsksFirst) {
    const EarlyMoveCase& c = GetParam();
    const std::map<int, std::int32_t> before = Starts(e_);
    const int group = e_.plan().fActGr;
    view().SetSelected(2, 2200);
    sink_->answer = c.yes;
    if (*c.command)
        graf_->command(QString::fromLatin1(c.command))->trigger();
    else
        graf_->RShift(test::at(0, 12));
    QCoreApplication::processEvents();
    EXPECT_EQ(BoxTexts(), QString::fromLatin1(c.question));
    if (!c.yes) {
        EXPECT_EQ(Starts(e_), before);
        EXPECT_EQ(e_.plan().fActGr, group);
        EXPECT_TRUE(e_.NotedJobs().empty());
        return;
    }
    EXPECT_NE(e_.plan().fActGr, group);
    EXPECT_LT(Starts(e_).at(2100), before.at(2100));
    // Pulled up without conflict: 2100 went in front of 3100.
    if (c.command == std::string("btToLeftOnlyOne")) {
        EXPECT_EQ(test::ConflictTasks(e_), 0);
    }
    // Work before the plan start puts the job on the list of early ones.
    const QString early = JobsBeforePlanStartText(e_);
    EXPECT_EQ(early.isEmpty(), Starts(e_).at(2100) >= e_.plan().fStartAt);
    if (!early.isEmpty()) {
        EXPECT_TRUE(early.endsWith(QStringLiteral(", moved there by hand"))) << early.toStdString();
    }
    EXPECT_EQ(graf_->statusBar()->currentMessage(), early);
}

constexpr const char* kBeforePlanStart = "1 operation would start before the plan start. Move anyway?";
constexpr const char* kReleasedLater = "update tjob set job_start='2024-01-09' where job_id=2;";
constexpr const char* kBeforeRelease = "2 operations would start before their job's release. Move anyway?";

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartEarlyMove,
    ::testing::Values(EarlyMoveCase{"ToStartNo", "", "btToStart", false, kBeforePlanStart},
                      EarlyMoveCase{"ToStartYes", "", "btToStart", true, kBeforePlanStart},
                      EarlyMoveCase{"OneFromLeftNo", "", "btToLeftOnlyOne", false, kBeforePlanStart},
                      EarlyMoveCase{"OneFromLeftYes", "", "btToLeftOnlyOne", true, kBeforePlanStart},
                      EarlyMoveCase{"BeforeReleaseNo", kReleasedLater, "", false, kBeforeRelease},
                      EarlyMoveCase{"BeforeReleaseYes", kReleasedLater, "", true, kBeforeRelease}),
    [](const ::testing::TestParamInfo<EarlyMoveCase>& i) { return std::string(i.param.name); });

// Job 4 runs 4100, 4200, 4300; 5100 takes three hours. Laid out: 3100 at
// 05:00, 4100 at 06:00, 4200 at 07:00 beside 5100 (07:00-10:00), 4300 at
// 10:00. "Only one from the left, without conflict" on 4300 pulls 4200 up
// to it, where 5100 is, and pushes it back in front of 5100: that takes 4100
// along into 3100, which must be pushed clear as well.
class ChartEditThreeJobs : public ChartEdit {
protected:
    ChartEditThreeJobs() {
        jobsSql_ = test::ChainJobSql(3, 1) + test::ChainJobSql(4, 3) + test::ChainJobSql(5, 1);
        jobs_ = 3;
        extraSql_ = QStringLiteral("update toperation set opr_td=180, opr_tij=180 where opr_id=5100;");
    }
};

TEST_F(ChartEditThreeJobs, CompactionWithoutConflictClearsWhatItPushes) {
    for (const auto& [job, op, hour] : {std::tuple{4, 4300, 10}, std::tuple{4, 4100, 6}, std::tuple{3, 3100, 5},
                                        std::tuple{5, 5100, 7}}) {
        view().SetSelected(job, op);
        view().aOldSelectedTask.clear();
        graf_->RShift(test::at(0, hour));
        ASSERT_EQ(task(op).start, test::at(0, hour)) << op;
    }
    ASSERT_EQ(task(4200).start, test::at(0, 7));
    std::set<int> before;
    for (const ConflictLeft& c : ConflictsLeft(e_)) before.insert(c.op);
    ASSERT_FALSE(before.empty());  // 4200 and 5100
    sink_->boxes.clear();
    view().SetSelected(4, 4300);
    graf_->command(QStringLiteral("btToLeftOnlyOne"))->trigger();
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
    EXPECT_EQ(task(4300).start, test::at(0, 10));
    EXPECT_EQ(task(4200).start, test::at(0, 6));
    EXPECT_EQ(task(4100).start, test::at(0, 4));
    for (const ConflictLeft& c : ConflictsLeft(e_)) EXPECT_TRUE(before.count(c.op)) << c.op;
    for (const PlanFinding& f : VerifyPlan(e_)) EXPECT_FALSE(f.broken) << f.text.toStdString();
}

// "Save completed plan" with a task in conflict asks first; No writes nothing
// and asks nothing more, Yes goes on to the usual questions.
TEST_F(ChartEdit, SavingAPlanWithConflictsAsksFirst) {
    db_->exec(QStringLiteral("truncate table m_scheduled; delete from x_save_data; delete from x_save_head"));
    const QString conflicts = ConflictsLeftText(e_);
    ASSERT_TRUE(conflicts.startsWith(QStringLiteral("1 task is still in conflict: operation "))) << conflicts.toStdString();
    const QString question = conflicts + QStringLiteral(".\n\nSave the plan anyway?");
    graf_->command(QStringLiteral("btSavePlan"))->trigger();
    EXPECT_EQ(BoxTexts(), question);
    EXPECT_EQ(test::Rows(db_->db(), QStringLiteral("select count(*) from m_scheduled")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(test::Rows(db_->db(), QStringLiteral("select count(*) from x_save_head")), QStringList{QStringLiteral("0")});

    sink_->boxes.clear();
    sink_->answer = true;
    graf_->command(QStringLiteral("btSavePlan"))->trigger();
    ASSERT_GE(sink_->boxes.size(), 3u) << BoxTexts().toStdString();
    EXPECT_EQ(sink_->boxes[0].text, question);
    EXPECT_EQ(sink_->boxes[1].text, QStringLiteral("Save Scheduled jobs?"));
    EXPECT_EQ(sink_->boxes[2].text, QStringLiteral("Save Scheduled jobs, OK"));
    EXPECT_EQ(test::Rows(db_->db(), QStringLiteral("select count(*) from m_scheduled")), QStringList{QStringLiteral("3")});
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != graf_.get() && w->isVisible()) w->close();
}

// The resolving commands say which tasks are still in conflict; with 3100
// needing twice the workplace's capacity no push can clear it. (The walk by
// start says so too; see ResolutionStopsAtStopOrEsc.)
struct ResolveCase {
    const char* name;
    const char* command;
    bool overload;
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.name; }

class ChartResolve : public ChartEdit, public ::testing::WithParamInterface<ResolveCase> {
protected:
    ChartResolve() {
        if (GetParam().overload) extraSql_ = QStringLiteral("update toperation set opr_capacity=2 where opr_id=3100;");
    }
};

TEST_P(ChartResolve, NamesTheConflictsLeft) {
    const ResolveCase& c = GetParam();
    view().SetSelected(3, 3100);
    graf_->command(QString::fromLatin1(c.command))->trigger();
    QCoreApplication::processEvents();
    if (!c.overload) {
        EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
        return;
    }
    ASSERT_EQ(sink_->boxes.size(), 1u) << BoxTexts().toStdString();
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Warning);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(
        QStringLiteral("1 task is still in conflict: operation 3100 of job 3 on workplace 1 at ")))
        << sink_->boxes[0].text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartResolve,
                         ::testing::Values(ResolveCase{"SimpleResolved", "btPlan1", false},
                                           ResolveCase{"SimpleLeft", "btPlan1", true},
                                           ResolveCase{"ByStartResolved", "btPlan2", false}),
                         [](const ::testing::TestParamInfo<ResolveCase>& i) { return std::string(i.param.name); });

// Job 4 forks after its first arc: 41 (op 4100) leads to 42 (op 4200) and to
// 43 (op 4300).
class ChartEditFork : public ChartEdit {
protected:
    ChartEditFork() {
        jobsSql_ = test::ForkJobSql(4, 2);
        jobs_ = 1;
    }
};

// Selecting a bar of a branching job marks the path through its operation,
// and the job strip repeats that path only; an operation on every path keeps
// the path marked before.
TEST_F(ChartEditFork, TheStripShowsThePathThroughTheSelectedOperation) {
    const auto stripArcs = [this] {
        std::set<int> arcs;
        for (const QJsonValue v : view().scene().LayoutJson().value(QStringLiteral("strip")).toArray())
            arcs.insert(v.toObject().value(QStringLiteral("nt")).toInt());
        return arcs;
    };
    const std::vector<std::pair<int, std::set<int>>> cases{
        {4300, {41, 43}}, {4200, {41, 42}}, {4100, {41, 42}}, {4300, {41, 43}}};
    for (const auto& [op, path] : cases) {
        view().SelectTask(QString());
        click(4, op);
        ASSERT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j4o%1i").arg(op))) << op;
        EXPECT_EQ(stripArcs(), path) << op;
        const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(e_.FindJob(4))];
        for (const TNtRec& arc : job.nt) EXPECT_EQ(arc.selected == 1, path.count(arc.id) == 1) << op << " arc " << arc.id;
    }
}

// Job 3 is due on the plan's first day, takes 25 hours and has no deadline:
// it stops after its due date.
class ChartEditPastDue : public ChartEdit {
protected:
    ChartEditPastDue() {
        extraSql_ = QStringLiteral("update tjob set job_stop='2024-01-08' where job_id=3;"
                                   "update toperation set opr_td=1500, opr_tij=1500 where opr_id=3100;");
    }
};

// The status bar shows the selected operation's job lines: the data line from
// the source tables, the start-stop line blue for a job past its due date.
TEST_F(ChartEditPastDue, TheStatusBarShowsTheSelectedJobsLines) {
    auto* data = graf_->findChild<QLabel*>(QStringLiteral("lbJobName"));
    auto* startStop = graf_->findChild<QLabel*>(QStringLiteral("lbStartStop"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(startStop, nullptr);
    const struct {
        int job, op;
        const char* sequence;
        const char* color;
    } cases[] = {{3, 3100, "S31", "#0000ff"}, {2, 2200, "S22", "#000000"}};
    for (const auto& c : cases) {
        view().SelectTask(QString());
        click(c.job, c.op);
        const QJsonObject lines = view().JobLinesJson().toObject();
        const QJsonObject line = lines.value(QStringLiteral("start_stop")).toObject();
        EXPECT_EQ(line.value(QStringLiteral("color")).toString(), QString::fromLatin1(c.color)) << startStop->text().toStdString();
        EXPECT_EQ(startStop->text(), line.value(QStringLiteral("text")).toString());
        EXPECT_TRUE(startStop->text().endsWith(QStringLiteral(", db stop:") + MinToStr(e_.plan().fJobList[static_cast<std::size_t>(e_.FindJob(c.job))].db_stop)))
            << startStop->text().toStdString();
        EXPECT_EQ(startStop->styleSheet().contains(QStringLiteral("blue")), c.job == 3);
        EXPECT_TRUE(startStop->toolTip().startsWith(QStringLiteral("Job start: "))) << startStop->toolTip().toStdString();
        EXPECT_EQ(data->text(), lines.value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString());
        EXPECT_TRUE(data->text().startsWith(QStringLiteral(" [Job: J%1]  [Domination: ").arg(c.job)))
            << data->text().toStdString();
        EXPECT_TRUE(data->text().contains(QStringLiteral("[Sequence: %1] [Operation: 1.00 ]").arg(QString::fromLatin1(c.sequence))))
            << data->text().toStdString();
    }
    view().SelectTask(QString());
    EXPECT_TRUE(view().JobLinesJson().isNull());
    EXPECT_TRUE(data->text().isEmpty());
    EXPECT_TRUE(startStop->text().isEmpty());
}

// A late job's hint names what held it up most, under its lateness; a job
// that did not wait has nothing to name.
TEST_F(ChartEditPastDue, TheHintOfALateJobNamesItsMainCause) {
    const auto why = [this] {
        const QStringList lines = view().BarHint(bar(3, 3100)).split(QLatin1Char('\n'));
        const auto late = std::find_if(lines.begin(), lines.end(),
                                       [](const QString& l) { return l.startsWith(QStringLiteral("Late: ")); });
        EXPECT_NE(late, lines.end());
        return late == lines.end() || late + 1 == lines.end() ? QString() : *(late + 1);
    };
    EXPECT_EQ(why(), QString());
    // Resolved, job 3 goes behind job 2.
    view().SetSelected(3, 3100);
    graf_->command(QStringLiteral("btPlan1"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(why(), QStringLiteral("Why: mostly waiting behind J2 (operation 2100) on workplace 1, 1h 00m"));
}

// The strip's wait marks follow the plan: a command's change explains the
// selected job again rather than keeping the marks of the plan before it.
TEST_F(ChartEditPastDue, TheStripsWaitMarksFollowTheResolve) {
    const auto waits = [this] {
        QStringList found;
        for (const QJsonValue& v : view().scene().LayoutJson().value(QStringLiteral("strip_waits")).toArray()) {
            const QJsonObject w = v.toObject();
            found << QStringLiteral("%1 %2@%3 %4")
                         .arg(w.value(QStringLiteral("op")).toInt())
                         .arg(w.value(QStringLiteral("cause")).toString())
                         .arg(w.value(QStringLiteral("behind_op")).toInt())
                         .arg(w.value(QStringLiteral("minutes")).toInt());
        }
        return found.join(QLatin1Char('|'));
    };
    view().SetSelected(3, 3100);
    EXPECT_EQ(waits(), QString());  // in conflict beside job 2: nothing held it back
    graf_->command(QStringLiteral("btPlan1"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100"))) << view().scene().Selected().toStdString();
    EXPECT_EQ(waits(), QStringLiteral("3100 machine@2100 60|3100 machine@2200 60"));
}

// "Highlight non-working time" is one setting of the Start dialog and the
// View menu: checked from the beginning, and what a Start was given is what
// the chart draws.
TEST_F(ChartEdit, HighlightNonWorkingTimeFollowsTheStartDialog) {
    QAction* item = graf_->findChild<QAction*>(QStringLiteral("meHighlight"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isChecked());
    EXPECT_TRUE(view().scene().highlightNonWorking);
    for (const bool on : {false, true}) {
        start_.cbNonWorking->setChecked(on);
        graf_->SetStartDate(false);
        EXPECT_EQ(view().scene().highlightNonWorking, on);
        EXPECT_EQ(item->isChecked(), on);
    }
    item->setChecked(false);
    EXPECT_FALSE(start_.cbNonWorking->isChecked());
    EXPECT_FALSE(view().scene().highlightNonWorking);
}

// Job 2 must be done by 01:00 on the plan's first day: placed back from
// there, it begins the evening before. A Start says so once, in a box and in
// the status bar; the chart marks the job's bars and its layout reports them.
class ChartEditLateDeadline : public ChartEdit {
protected:
    ChartEditLateDeadline() {
        extraSql_ = QStringLiteral(
            "update tjob set job_start='2024-01-07', job_stop='2024-01-08 01:00', job_deadline=1 where job_id=2;");
    }
};

TEST_F(ChartEditLateDeadline, JobsBeforeThePlanStartAreToldAndMarked) {
    graf_->statusBar()->clearMessage();
    graf_->SetStartDate(false);
    const QString early = JobsBeforePlanStartText(e_);
    EXPECT_EQ(early, QStringLiteral("1 job begins before the plan start 2024-01-08 00:00: J2 (job 2) from "
                                    "2024-01-07 23:00, its deadline cannot be met"));
    ASSERT_EQ(sink_->boxes.size(), 1u) << BoxTexts().toStdString();
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(sink_->boxes[0].text, early);
    EXPECT_EQ(graf_->statusBar()->currentMessage(), early);

    // A command that adds no early job says nothing.
    e_.ScheduleSequences(e_.MarkJobNTRows(-1));
    graf_->statusBar()->clearMessage();
    sink_->boxes.clear();
    graf_->command(QStringLiteral("imRefresh"))->trigger();
    EXPECT_TRUE(graf_->statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();

    view().JumpTo(test::at(-1, 20));
    for (const auto& [job, op] : {std::pair{2, 2100}, std::pair{2, 2200}, std::pair{3, 3100}})
        EXPECT_EQ(bar(job, op).beforePlanStart, job == 2) << op;
    int marked = 0;
    for (const QJsonValue b : view().scene().LayoutJson().value(QStringLiteral("bars")).toArray()) {
        const QJsonObject o = b.toObject();
        ASSERT_TRUE(o.contains(QStringLiteral("before_plan_start")));
        EXPECT_EQ(o.value(QStringLiteral("before_plan_start")).toBool(),
                  o.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("j2o")));
        marked += o.value(QStringLiteral("before_plan_start")).toBool();
    }
    EXPECT_EQ(marked, 2);
    // The bar before the plan start is drawn hatched in red from its left edge.
    const TChartBar first = bar(2, 2100);
    const QImage shot = view().Pa2->grab().toImage();
    EXPECT_EQ(shot.pixelColor(first.rect.left() + 1, first.rect.center().y()),
              TChartScene::Color(TChartScene::kBeforePlanStart));
}

// "Verify plan": the findings in a grid with the counts on top, sortable by
// any column; a double click goes to the finding's operation on the chart.
TEST_F(ChartEdit, VerifyPlanWindow) {
    // 3100 resolved out of the way: the plan keeps every rule.
    view().SetSelected(3, 3100);
    graf_->command(QStringLiteral("btPlan1"))->trigger();
    graf_->command(QStringLiteral("btVerifyPlan"))->trigger();
    TF_Verify* w = graf_->F_Verify;
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    EXPECT_EQ(w->lbSummary->text(), QStringLiteral("The plan keeps every rule"));
    EXPECT_EQ(w->grid->rowCount(), 0);

    // 2200 to the start date (2100 before it, agreed) and 3100 back beside
    // it: a release and a capacity finding.
    sink_->answer = true;
    view().SetSelected(2, 2200);
    graf_->command(QStringLiteral("btToStart"))->trigger();
    view().SetSelected(3, 3100);
    graf_->command(QStringLiteral("btToStart"))->trigger();
    QTest::mouseClick(w->btAgain, Qt::LeftButton);
    EXPECT_EQ(w->lbSummary->text(), QStringLiteral("2 broken, 0 reported"));
    ASSERT_EQ(w->grid->rowCount(), 2);
    const auto column = [w](int c) {
        QStringList v;
        for (int r = 0; r < w->grid->rowCount(); ++r) v << w->grid->item(r, c)->text();
        return v;
    };
    // In the verifier's order until a header is clicked.
    EXPECT_EQ(column(TF_Verify::kRule), (QStringList{QStringLiteral("release"), QStringLiteral("capacity")}));
    EXPECT_EQ(column(TF_Verify::kKind), (QStringList{QStringLiteral("broken"), QStringLiteral("broken")}));
    EXPECT_EQ(column(TF_Verify::kOp), (QStringList{QStringLiteral("2100"), QStringLiteral("2200")}));
    EXPECT_EQ(column(TF_Verify::kJob), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    EXPECT_EQ(column(TF_Verify::kFrom),
              (QStringList{QStringLiteral("2024-01-07 23:00"), QStringLiteral("2024-01-08 00:00")}));
    QHeaderView* header = w->grid->horizontalHeader();
    const auto clickHeader = [header](int c) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + header->sectionSize(c) / 2, header->height() / 2));
    };
    clickHeader(TF_Verify::kRule);
    EXPECT_EQ(column(TF_Verify::kRule), (QStringList{QStringLiteral("capacity"), QStringLiteral("release")}));
    clickHeader(TF_Verify::kRule);
    EXPECT_EQ(column(TF_Verify::kRule), (QStringList{QStringLiteral("release"), QStringLiteral("capacity")}));
    clickHeader(TF_Verify::kFrom);
    EXPECT_EQ(column(TF_Verify::kOp), (QStringList{QStringLiteral("2100"), QStringLiteral("2200")}));

    // A double click on the release finding selects 2100 and scrolls it into view.
    view().SelectTask(QString());
    view().JumpTo(test::at(3, 0));
    const int row = column(TF_Verify::kOp).indexOf(QStringLiteral("2100"));
    const QRect cell = w->grid->visualItemRect(w->grid->item(row, TF_Verify::kText));
    QTest::mouseClick(w->grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w->grid->viewport(), Qt::LeftButton, {}, cell.center());
    QCoreApplication::processEvents();  // the queued jump
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2100i"))) << view().scene().Selected().toStdString();
    EXPECT_LE(view().ViewStart(), task(2100).start);
    EXPECT_GE(view().ViewStart(), task(2100).start - 120);
    EXPECT_LE(view().ViewRow(), bar(2, 2100).row);
    w->close();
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

// Job 2 runs 2100 then 2200 (two arcs in a row). Next and previous walk them
// and say so at either end, keeping the selection; Left / Right do the same.
TEST_F(ChartEdit, NextAndPreviousOperation) {
    click(2, 2100);
    QAction* next = graf_->command(QStringLiteral("imNextOp"));
    QAction* prev = graf_->command(QStringLiteral("imPrevOp"));
    next->trigger();
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2200i")));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
    next->trigger();
    EXPECT_EQ(BoxTexts(), QStringLiteral("No more next"));
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2200i")));
    sink_->boxes.clear();
    QTest::keyClick(graf_.get(), Qt::Key_Left);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2100i")));
    prev->trigger();
    EXPECT_EQ(BoxTexts(), QStringLiteral("No more previous"));
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2100i")));
    sink_->boxes.clear();
    QTest::keyClick(graf_.get(), Qt::Key_Right);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j2o2200i")));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// "Go to" makes the selected operation's row the first visible one, from
// above and from below; on the first visible row nothing moves. The left
// edge stays.
TEST_F(ChartEdit, GoToTheOperationsRow) {
    QAction* go = graf_->command(QStringLiteral("imGoto"));
    const std::int32_t left = view().ViewStart();
    for (const auto& [job, op] : {std::pair{2, 2100}, std::pair{2, 2200}, std::pair{3, 3100}}) {
        const int row = bar(job, op).row;
        ASSERT_GE(row, 1);
        for (const int from : {5, row}) {
            view().S_V->setValue(from);
            view().SetSelected(job, op);
            go->trigger();
            EXPECT_EQ(view().ViewRow(), row) << op << " from " << from;
        }
    }
    EXPECT_EQ(view().ViewStart(), left);
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// The dependency view: job 2's two one-operation arcs give one arrow, the
// other job is faded, and the image is pressed exactly while the view is on.
// A click on a bar ends it, and so does Refresh.
TEST_F(ChartEdit, DependencyView) {
    QAction* deps = graf_->command(QStringLiteral("imMakeLines"));
    click(2, 2100);
    deps->trigger();
    ASSERT_TRUE(view().OnlyJob());
    EXPECT_TRUE(deps->isChecked());
    ASSERT_EQ(view().scene().arrows.size(), 1u);
    const TDepLine& arrow = view().scene().arrows.front();
    EXPECT_TRUE(arrow.from.startsWith(QStringLiteral("j2o2100i")));
    EXPECT_TRUE(arrow.to.startsWith(QStringLiteral("j2o2200i")));
    const QRect from = bar(2, 2100).rect;
    EXPECT_EQ(arrow.points.front(), QPoint(from.left() + from.width(), from.top() + from.height() / 2));
    EXPECT_NE(bar(3, 3100).pen, bar(2, 2100).pen);  // faded

    // Scrolling keeps them: the queued redraw lays them out on the new bars.
    view().S_H->setValue(view().S_H->value() + 24 * 60);
    QCoreApplication::processEvents();
    EXPECT_TRUE(view().OnlyJob());

    click(3, 3100);
    EXPECT_FALSE(view().OnlyJob());
    EXPECT_FALSE(deps->isChecked());
    EXPECT_TRUE(view().scene().arrows.empty());

    deps->trigger();
    ASSERT_TRUE(view().OnlyJob());
    graf_->command(QStringLiteral("imRefresh"))->trigger();
    EXPECT_FALSE(view().OnlyJob());
    EXPECT_FALSE(deps->isChecked());
    EXPECT_TRUE(view().scene().arrows.empty());
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();

    // Without a selection it says so and stays off.
    view().SelectTask(QString());
    deps->trigger();
    EXPECT_EQ(BoxTexts(), QStringLiteral("(25) Job is not selected"));
    EXPECT_FALSE(deps->isChecked());
}

// A command and a history step keep the planner's view: the first row, the
// left edge and the selected operation; the history step redraws after the
// key has been handled.
TEST_F(ChartEdit, ViewStatusAroundCommands) {
    click(3, 3100);
    ASSERT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100i")));
    view().S_V->setValue(2);
    view().S_H->setValue(view().ViewStart() + 180);
    const std::int32_t left = view().ViewStart();
    const std::int32_t before = task(3100).start;
    graf_->RShift(before + 120);
    ASSERT_EQ(task(3100).start, before + 120);
    EXPECT_EQ(view().ViewRow(), 2);
    EXPECT_EQ(view().ViewStart(), left);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100i")));

    QTest::keyClick(graf_.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(task(3100).start, before);
    QCoreApplication::processEvents();  // the posted refresh
    EXPECT_EQ(view().ViewRow(), 2);
    EXPECT_EQ(view().ViewStart(), left);
    EXPECT_TRUE(view().scene().Selected().startsWith(QStringLiteral("j3o3100i")));
    const TChartBar* b = view().scene().FindBar(view().scene().Selected());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->rect.left(), view().scene().layout.axis.MPix(before));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// The row order shapes and the option that puts workplaces with work first:
// the option asks with its own caption, and both of its items follow the answer.
TEST_F(ChartEdit, RowOrder) {
    auto* byFinish = graf_->findChild<QWidget*>(QStringLiteral("shStopIndex"));
    auto* byPref = graf_->findChild<QWidget*>(QStringLiteral("shPrefIndex"));
    ASSERT_NE(byFinish, nullptr);
    ASSERT_NE(byPref, nullptr);
    EXPECT_EQ(byFinish->toolTip(), QStringLiteral("Workplaces sort by FINISH DATES"));
    EXPECT_EQ(byPref->toolTip(), QStringLiteral("Workplaces sort by PREFERENCES"));
    QTest::mouseClick(byFinish, Qt::LeftButton);
    EXPECT_EQ(e_.plan().aActWppStopIndex, 1);
    EXPECT_TRUE(byFinish->styleSheet().contains(QStringLiteral("#fffff0")));
    EXPECT_TRUE(byPref->styleSheet().contains(QStringLiteral("#ebebeb")));
    QTest::mouseClick(byPref, Qt::LeftButton);
    EXPECT_EQ(e_.plan().aActWppStopIndex, 0);
    EXPECT_TRUE(byPref->styleSheet().contains(QStringLiteral("#fffff0")));

    const QString caption = QStringLiteral("View machines by preferences only when they have scheduled activities");
    for (const bool answer : {true, false}) {
        sink_->boxes.clear();
        sink_->answer = answer;
        graf_->command(QStringLiteral("meCombinatedIndex2"))->trigger();
        EXPECT_EQ(BoxTexts(), caption);
        EXPECT_EQ(graf_->command(QStringLiteral("meCombinatedIndex1"))->isChecked(), answer);
        EXPECT_EQ(graf_->command(QStringLiteral("meCombinatedIndex2"))->isChecked(), answer);
        EXPECT_EQ(e_.plan().aCombinatedIndex, answer);
    }
}

// Job 3 works on a second workplace, preferred but finishing first: by
// preference its row comes first, by finish second.
class ChartEditTwoWorkplaces : public ChartEdit {
protected:
    ChartEditTwoWorkplaces() {
        extraSql_ = QStringLiteral("insert into tworkplace (wkp_id, wkp_days, wkp_prefer) values (2, 'CCCCCCCC', 5);"
                                   "update toperation set opr_wkp_id=2 where opr_id=3100;");
    }
};

// The highlighted row stays on its workplace when the rows are ordered anew.
TEST_F(ChartEditTwoWorkplaces, TheHighlightFollowsItsWorkplace) {
    const int slot = e_.FindWp(2);
    ASSERT_GE(slot, 0);
    click(3, 3100);
    ASSERT_EQ(view().scene().workLineRow, view().scene().layout.rows.FirstRow(slot));
    std::set<int> rows;
    for (const char* square : {"shStopIndex", "shPrefIndex", "shStopIndex"}) {
        QTest::mouseClick(graf_->findChild<QWidget*>(QString::fromLatin1(square)), Qt::LeftButton);
        QCoreApplication::processEvents();
        const int row = view().scene().layout.rows.FirstRow(slot);
        rows.insert(row);
        EXPECT_EQ(view().scene().workLineRow, row) << square;
        // The header of that row is the workplace's.
        const auto& headers = view().scene().Headers();
        const auto h = std::find_if(headers.begin(), headers.end(), [row](const TRowHeader& x) { return x.row == row; });
        ASSERT_NE(h, headers.end()) << square;
        EXPECT_EQ(h->slot, slot) << square;
    }
    EXPECT_EQ(rows.size(), 2u);  // the orders differ, or the case shows nothing
}

// The menus list their items in the order of the command table.
TEST_F(ChartEdit, MenuOrder) {
    const struct {
        const char* menu;
        std::vector<const char*> items;
    } menus[] = {
        {"File", {"Save or Load unfinished plan ...", "Imported data ...", "Checking imported data",
                  "Reload machine data", "Reload jobs data"}},
        {"Edit", {"Job property ...", "Operation property ...", "Machines ...", "Jobs ..."}},
        {"Jobs", {"Jobs list ...", "Edit job property ... "}},
        {"Scheduling",
         {"Start ...", "Scheduling sequences ...", "Save completed plan", "Plan operations list ...", "Verify plan"}},
        {"Move operations",
         {"Move this task to date ...", "Move this  task to start date", "Move this task in front of the marked task",
          "Move this task behind the marked task",
          "Move all tasks from left to as close to the selected task one as possible",
          "Move only one tasks from left to as close to the selected task one as possible",
          "Move all tasks from right to as close to the selected task one as possible",
          "Move only one task from right to as close to the selected task one as possible",
          "Move all tasks from left to as close to the selected task one as possible, without conflict",
          "Move all tasks from right to as close to the selected task one as possible, without conflict"}},
        {"Rescheduled", {"1. Simple resolve selected conflicts", "2. Simple resolve only selected conflict",
                         "3. Resolve conflicts by tasks start", "4. Resolve only selected conflict by tasks start"}},
        {"View", {"Zoom ...", "Refresh", "View dependencies", "Job filter", "Go to oparation machine line",
                  "Go to previous operation", "Go to next operation",
                  "View machines by preferences only when they have scheduled activities"}},
        {"Statistics", {"Workplace usage  ...", "Capacity chart", "Job deadlines ..."}},
        {"About", {"Help ...", "Program version ..."}},
    };
    for (const auto& m : menus) {
        QMenu* menu = nullptr;
        for (QAction* a : graf_->menuBar()->actions())
            if (a->text() == QString::fromLatin1(m.menu)) menu = a->menu();
        ASSERT_NE(menu, nullptr) << m.menu;
        QStringList items, expected;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) items << a->text();
        for (const char* item : m.items) expected << QString::fromLatin1(item);
        // The table's items come first and in its order; the window's own may follow.
        EXPECT_EQ(items.mid(0, expected.size()), expected) << m.menu << ": " << items.join(QLatin1Char('|')).toStdString();
    }
    QStringList popup;
    for (QAction* a : graf_->popupMenu()->actions()) popup << a->text();
    EXPECT_EQ(popup, (QStringList{QStringLiteral("Clear Workplace Filter "), QStringLiteral("Reload workplace machines"),
                                  QStringLiteral("View machines by preferences only when they have scheduled activities")}));
}

// The big generated set, every job brought into the plan with its conflicts
// resolved, in the shown window: the command table walked over it.
class ChartBigSet : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from s_save; delete from tconfig; truncate table m_job; truncate table m_jobnt;"
            "truncate table t_nt; truncate table t_op; truncate table t_nd; truncate table t_cpm;"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        TestDataRandom rnd(7);
        e_.BigGen_Days(2024);
        e_.BigGen_machines();
        e_.BigGen_Jobs(rnd, 500, 300, 2024);
        test::RunStartStages(e_, EncodeDate(2024, 1, 8));
        ASSERT_FALSE(HasFatalFailure());
        e_.SaveClear();
        Steps(e_).ClearToSave();
        graf_ = test::ShowReadyWindow(e_, start_, QDate(2024, 1, 8));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(graf_.get()));
        e_.ScheduleSequences(e_.MarkJobNTRows(-1));
        ASSERT_GT(e_.plan().fSchedule.jobcnt, 400);
        graf_->MyRefresh();
        sink_->boxes.clear();
    }
    void TearDown() override { graf_.reset(); }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    TF_Start start_;
    std::unique_ptr<TF_Graf> graf_;
};

TEST_F(ChartBigSet, CommandTableWalk) {
    TChartView& v = *graf_->chart();
    ASSERT_FALSE(v.scene().Bars().empty());
    // The last bar of the first job on the canvas, placed forward, with more
    // than two operations drawn: the moves to its left have work to move.
    QString name;
    for (const TChartBar& b : v.scene().Bars()) {
        const QString job = b.name.left(b.name.indexOf(QLatin1Char('o')) + 1);
        if (b.fromEnd || b.deadline ||
            std::count_if(v.scene().Bars().begin(), v.scene().Bars().end(),
                          [&job](const TChartBar& o) { return o.name.startsWith(job); }) <= 2)
            continue;
        for (const TChartBar& o : v.scene().Bars())
            if (o.name.startsWith(job) && (name.isEmpty() || o.rect.left() > v.scene().FindBar(name)->rect.left()))
                name = o.name;
        break;
    }
    ASSERT_FALSE(name.isEmpty());
    TTaskDataRec d;
    ASSERT_TRUE(ParseBarName(name, d).full());
    // Whatever a command does, the plan keeps the rules; an overload is
    // allowed only where the engine shows a task in conflict. The release
    // rule covers work of forward jobs before their release or the plan start.
    const auto engineMarks = [this](const PlanFinding& f) {
        for (const TWppRec& row : e_.plan().fSchedule.wpp) {
            if (row.wp != f.wp) continue;
            for (const TTaskRec& t : row.task)
                if (t.active == 1 && t.konflikt == 1 && t.start < f.stop && t.stopMa > f.start) return true;
        }
        return false;
    };
    // The commands "without conflict" may leave conflicts that were there, never new ones.
    const auto inConflict = [this] {
        std::set<int> ops;
        for (const ConflictLeft& c : ConflictsLeft(e_)) ops.insert(c.op);
        return ops;
    };
    std::set<int> conflicts = inConflict();
    const auto keepsRules = [&](const char* command) {
        for (const PlanFinding& f : VerifyPlan(e_)) {
            if (!f.broken || (f.rule == PlanRule::Capacity && engineMarks(f))) continue;
            ADD_FAILURE() << "after " << command << ": " << PlanRuleName(f.rule).toStdString() << ": "
                          << f.text.toStdString();
        }
        const std::set<int> now = inConflict();
        if (QByteArray(command).startsWith("btTo") && command != std::string("btToStart")) {
            for (const int op : now)
                EXPECT_TRUE(conflicts.count(op)) << command << " put operation " << op << " in conflict";
        }
        conflicts = now;
    };
    keepsRules("the set-up");
    WalkCommandTable(*graf_, *sink_, [&v, d] { v.SetSelected(d.job, d.op); }, keepsRules);
}

// Every task's times.
std::vector<std::array<int, 3>> TaskStarts(const TF_JobUnit& e) {
    std::vector<std::array<int, 3>> v;
    for (const TWppRec& w : e.plan().fSchedule.wpp)
        for (const TTaskRec& t : w.task) v.push_back({t.op, t.start, t.stop});
    return v;
}

// A long resolution ends at the Stop button or at Esc, between two moves.
// Meanwhile the window takes no other input and does not close; the moves
// made stay as one step that Back takes back.
TEST_F(ChartBigSet, ResolutionStopsAtStopOrEsc) {
    auto* stop = graf_->statusBar()->findChild<QToolButton*>(QStringLiteral("btStopWork"));
    ASSERT_NE(stop, nullptr);
    const TTaskRec* first = nullptr;
    for (const TWppRec& w : e_.plan().fSchedule.wpp)
        for (const TTaskRec& t : w.task)
            if (w.wp != 0 && t.active == 1 && t.vmai > 0 && (!first || t.start < first->start)) first = &t;
    ASSERT_NE(first, nullptr);
    const int job = first->job, op = first->op;
    const auto before = TaskStarts(e_);
    const int conflictsBefore = test::ConflictTasks(e_);

    int unstopped = -1;
    for (const char* how : {"none", "button", "esc"}) {
        const std::string way = how;
        EXPECT_FALSE(stop->isVisible()) << how;
        bool shown = false, closed = true;
        graf_->chart()->SetSelected(job, op);
        ASSERT_FALSE(graf_->chart()->scene().Selected().isEmpty());
        // The window lets events in between the work's steps; the first time
        // it does, the Stop button is up.
        test::WhenReady running([&] { return stop->isVisible(); }, [&] {
            shown = true;
            graf_->close();
            closed = !graf_->isVisible();
            // A click on another command is held back: it would run inside the work.
            for (QToolButton* b : graf_->findChildren<QToolButton*>())
                if (b->defaultAction() == graf_->historyBackAction() && b->isVisible())
                    QTest::mouseClick(b, Qt::LeftButton);
            if (way == "button") QTest::mouseClick(stop, Qt::LeftButton);
            if (way == "esc") QTest::keyClick(graf_->chart()->Pa2, Qt::Key_Escape);
        });
        graf_->command(QStringLiteral("btPlan2"))->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(shown) << how;
        EXPECT_FALSE(closed) << how;
        EXPECT_TRUE(graf_->isVisible()) << how;
        EXPECT_FALSE(stop->isVisible()) << how;
        EXPECT_FALSE(graf_->findChild<QProgressBar*>(QStringLiteral("pbProgress"))->isVisible()) << how;
        EXPECT_TRUE(graf_->findChild<QLabel*>(QStringLiteral("lbStage"))->text().isEmpty()) << how;
        const int left = test::ConflictTasks(e_);
        // What the walk left in conflict is named.
        ASSERT_FALSE(ConflictsLeftText(e_).isEmpty()) << how;
        ASSERT_FALSE(sink_->boxes.empty()) << how;
        EXPECT_EQ(sink_->boxes.back().kind, BoxKind::Warning) << how;
        EXPECT_EQ(sink_->boxes.back().text, ConflictsLeftText(e_)) << how;
        sink_->boxes.clear();
        if (way == "none") {
            unstopped = left;
            EXPECT_LT(left, conflictsBefore);
            EXPECT_TRUE(graf_->statusBar()->currentMessage().isEmpty());
        } else {
            EXPECT_GT(left, unstopped) << how << ": stopped before the walk";
            EXPECT_EQ(graf_->statusBar()->currentMessage(),
                      QStringLiteral("Resolution stopped: the plan keeps the moves made so far (Back undoes them)"))
                << how;
        }
        graf_->historyBackAction()->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(TaskStarts(e_), before) << how;
        graf_->statusBar()->clearMessage();
    }
}

// The workplace dialog from a machine row header: a day type that does not
// exist keeps it open; after OK the plan's workplace and its header change.
TEST_F(ChartEdit, WorkplaceDialogFromTheRowHeader) {
    const auto header = [this]() -> TRowHeader {
        for (const TRowHeader& h : view().scene().Headers())
            if (!h.conflict && h.k == 0 && h.slot == 1) return h;
        ADD_FAILURE() << "no header of workplace 1";
        return {};
    };
    bool stayedOpen = false;
    // Works the dialog once it is open (the click opens it after the mouse handler).
    QTimer fill;
    QObject::connect(&fill, &QTimer::timeout, [&] {
        TF_Machine* m = graf_->F_Machine;
        if (!m || !m->isVisible()) return;
        fill.stop();
        EXPECT_EQ(m->Edit5->text(), QStringLiteral("CCCCCCCC"));
        m->Edit1->setText(QStringLiteral("Lathe"));
        m->Edit5->setText(QStringLiteral("ccccccxc"));
        QTest::mouseClick(m->btOK, Qt::LeftButton);
        stayedOpen = m->isVisible() && m->fResult == 2;
        m->Edit5->setText(QStringLiteral("cccccc0c"));
        m->rsCap->setValue(2);
        QTest::mouseClick(m->btOK, Qt::LeftButton);
    });
    fill.start(10);
    const TRowHeader h = header();
    QTest::mouseClick(view().Pa32, Qt::LeftButton, {}, QPoint(20, h.y + h.height / 2));
    QCoreApplication::processEvents();  // the queued dialog
    ASSERT_NE(graf_->F_Machine, nullptr);
    EXPECT_FALSE(graf_->F_Machine->isVisible());
    EXPECT_TRUE(stayedOpen);
    const TWPRec& wp = e_.plan().fWpList[1];
    EXPECT_EQ(wp.ma.days, "CCCCCC0C");
    EXPECT_EQ(wp.capacity, 2.0);
    EXPECT_TRUE(header().text.contains(QStringLiteral("Lathe"))) << header().text.toStdString();
    EXPECT_TRUE(view().scene().HeaderHint(header()).contains(QStringLiteral("2.00")));
    // The refused OK said why; nothing else was shown.
    EXPECT_TRUE(BoxTexts().startsWith(QStringLiteral("Days: day type letter 'X' is not a day type")) &&
                !BoxTexts().contains(QLatin1Char('|')))
        << BoxTexts().toStdString();
}

// "Time anchors": the chart jumps to a typed moment, and to a listed one on a
// double click; a moment outside 2010 .. 2030 is refused.
TEST_F(ChartEdit, AnchorsJumpTheChart) {
    graf_->findChild<QAction*>(QStringLiteral("imAnchors"))->trigger();
    TF_Anchors* a = graf_->F_Anchors;
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(a));
    ASSERT_GE(a->ListBox1->count(), 1);
    EXPECT_EQ(a->ListBox1->item(0)->text(), QStringLiteral("2024.01.08 00:00"));

    a->Edit1->setText(QStringLiteral("2024-01-09 06:00"));
    QTest::mouseClick(a->btShow, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(view().ViewStart(), test::at(1, 6));

    struct Case {
        const char* text;
        bool added;
    } cases[] = {{"2030-01-01", true}, {"2030-01-02", false}, {"2009-12-31 23:00", false}, {"no date", false}};
    for (const Case& c : cases) {
        const int before = a->ListBox1->count();
        a->Edit1->setText(QString::fromLatin1(c.text));
        QTest::mouseClick(a->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(a->ListBox1->count(), before + (c.added ? 1 : 0)) << c.text;
        EXPECT_EQ(a->Edit1->palette().color(QPalette::Text) == Qt::red, !c.added) << c.text;
    }
    EXPECT_EQ(a->ListBox1->item(a->ListBox1->count() - 1)->text(), QStringLiteral("2030.01.01 00:00"));

    const QRect first = a->ListBox1->visualItemRect(a->ListBox1->item(0));
    QTest::mouseClick(a->ListBox1->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(a->Edit1->text(), QStringLiteral("2024.01.08 00:00"));
    QTest::mouseDClick(a->ListBox1->viewport(), Qt::LeftButton, {}, first.center());
    QCoreApplication::processEvents();  // the posted jump
    EXPECT_EQ(view().ViewStart(), test::at(0, 0));
    EXPECT_TRUE(BoxTexts().isEmpty()) << BoxTexts().toStdString();
}

// "Improve plan…" runs its search behind the dialog and, once the planner
// agrees to a plan without conflicts that ends later, takes it in as one
// history step.
TEST_F(ChartEdit, ImprovePlanTakesABetterPlanInAsOneStep) {
    const auto conflicts = [&] {
        int n = 0;
        for (const TWppRec& w : e_.plan().fSchedule.wpp)
            for (const TTaskRec& t : w.task) n += t.active == 1 && (t.konflikt == 1 || t.vmai >= 1);
        return n;
    };
    ASSERT_GT(conflicts(), 0);
    const std::int32_t before = task(3100).start;
    bool shown = false;
    const auto runOneSecond = [&] {
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TF_Improve*>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            shown = true;
            d->seconds->setValue(1);
            QTest::mouseClick(d->startButton, Qt::LeftButton);
            EXPECT_FALSE(d->startButton->isEnabled());
        });
    };
    QAction* improve = graf_->findChild<QAction*>(QStringLiteral("btImprove"));
    ASSERT_NE(improve, nullptr);
    EXPECT_EQ(improve->text(), QStringLiteral("Improve plan\u2026"));
    // No: the plan stays as it is, conflicts and all.
    runOneSecond();
    improve->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(task(3100).start, before);
    EXPECT_GT(conflicts(), 0);
    EXPECT_TRUE(graf_->statusBar()->currentMessage().contains(QStringLiteral("stays as it was")));
    sink_->boxes.clear();
    shown = false;
    sink_->answer = true;
    runOneSecond();
    improve->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(conflicts(), 0);
    ASSERT_EQ(sink_->boxes.size(), 1u) << BoxTexts().toStdString();
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Question);
    EXPECT_TRUE(sink_->boxes[0].text.contains(QStringLiteral("Take the plan without conflicts?")))
        << BoxTexts().toStdString();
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
        // Cancel once the search runs on its thread (Start is disabled meanwhile).
        auto* cancel = new test::WhenReady([d] { return d->isVisible() && !d->startButton->isEnabled(); },
                                           [d] { QTest::mouseClick(d->cancelButton, Qt::LeftButton); });
        QObject::connect(d, &QDialog::finished, [cancel] { QTimer::singleShot(0, [cancel] { delete cancel; }); });
    });
    improve->trigger();
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(conflicts(), 0);
}

}  // namespace
}  // namespace merota
