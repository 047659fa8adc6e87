#include "common/enginetime.h"
#include "common/messages.h"
#include "db/query.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/planreport.h"
#include "enginehelpers.h"
#include "gridtoolhelpers.h"
#include "testdb.h"
#include "ui/widgets/dbgridsort.h"
#include "ui/main/graf.h"
#include "ui/chart/jobfromend.h"
#include "ui/scheduling/jobntwindow.h"
#include "ui/scheduling/jobwindow.h"
#include "ui/scheduling/startdialog.h"
#include "ui/scheduling/whylate.h"
#include "ui/reports/wpop.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <functional>
#include <ostream>
#include <vector>

// Readable failure messages for texts.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

// Plan start: Monday 2024-01-08 00:00; the workplace works around the clock.
const double kPlanStart = 45299.0;

// Job 2 with two arcs and job 3 with one, prepared as a Start prepares them:
// the list m_jobnt filled, every arc out of the plan.
class JobWindows : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(
            test::OneWorkplaceSql() +
            test::ChainJobSql(2, 2, 100) + test::ChainJobSql(3, 1, 300) + extraSql_);
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        test::RunStartStages(e_, kPlanStart);
        ASSERT_FALSE(HasFatalFailure());
        e_.SaveClear();
        Steps(e_).ClearToSave();
        sink_->boxes.clear();
    }

    static std::vector<int> Ints(const QString& sql) {
        std::vector<int> values;
        QSqlQuery q(db_->db());
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        while (q.next()) values.push_back(q.value(0).toInt());
        return values;
    }

    // Live tasks of arc nt in the schedule.
    int LiveTasks(int nt) const {
        int n = 0;
        for (const TWppRec& row : e_.plan().fSchedule.wpp)
            for (const TTaskRec& t : row.task) n += t.nt == nt && t.active == 1;
        return n;
    }

    std::vector<int> GridSchedules(const TF_JobNT& w) const {
        std::vector<int> values;
        for (int r = 0; r < w.QJobNT->rowCount(); ++r) values.push_back(w.rowSchedule(r));
        return values;
    }

    static void SelectRows(QTableView* grid, const std::vector<int>& rows) {
        grid->selectionModel()->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 1),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    QString BoxTexts() const {
        QStringList texts;
        for (const RecordingSink::Box& b : sink_->boxes) texts << b.text;
        return texts.join(QLatin1Char('|'));
    }

    // A recording sink that can give the next questions their own answers.
    struct AnsweringSink : RecordingSink {
        std::deque<bool> answers;
        bool show(BoxKind kind, const QString& text) override {
            const bool recorded = RecordingSink::show(kind, text);
            if (kind != BoxKind::Question || answers.empty()) return recorded;
            const bool next = answers.front();
            answers.pop_front();
            return next;
        }
    };

    QString extraSql_;  // run after the jobs are written, before the Start
    TF_JobUnit e_;
    std::shared_ptr<AnsweringSink> sink_ = std::make_shared<AnsweringSink>();
    ScopedMessageSink guard_{sink_};
};

// The planner marks rows and sends them with "OK - Schedule"; a later visit
// sends only what it changed, and "OK - View" takes arcs out again.
TEST_F(JobWindows, MarkedRowsReachThePlan) {
    TF_JobNT w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Jobs sequences for scheduling"));
    ASSERT_EQ(w.QJobNT->rowCount(), 3);
    std::vector<int> arcs;
    for (int r = 0; r < 3; ++r) arcs.push_back(w.rowNT(r));
    EXPECT_EQ(Ints(QStringLiteral("select g_nt from m_jobnt order by g_ix")), arcs);

    SelectRows(w.DBGrid1, {0, 2});
    QTest::mouseClick(w.btAddSelected, Qt::LeftButton);
    EXPECT_EQ(GridSchedules(w), (std::vector<int>{1, 0, 1}));

    QSignalSpy changed(&w, &TF_JobNT::planChanged);
    QTest::mouseClick(w.btOkSchedule, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.fResult, 1);
    EXPECT_EQ(w.fResultSchedule, 1);
    EXPECT_EQ(w.fNT.count(QLatin1Char(',')), 2);
    EXPECT_EQ(LiveTasks(arcs[0]), 1);
    EXPECT_EQ(LiveTasks(arcs[1]), 0);
    EXPECT_EQ(LiveTasks(arcs[2]), 1);
    EXPECT_EQ(w.fLastNT, arcs[2]);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), arcs[2]);
    EXPECT_TRUE(e_.plan().fAddNT.empty());
    // One history step holds both jobs.
    EXPECT_TRUE(e_.plan().fToSave.isEmpty());
    EXPECT_EQ(Ints(QStringLiteral("select distinct s_job from s_save order by s_job")),
              (std::vector<int>{2, 3}));

    // Second visit: only the rows changed now are sent.
    w.show();
    EXPECT_EQ(w.fResult, 0);
    w.DBGrid1->setCurrentIndex(w.QJobNT->index(1, 1));
    QTest::mouseClick(w.btRemoveBelow, Qt::LeftButton);
    EXPECT_EQ(GridSchedules(w), (std::vector<int>{1, 0, 0}));
    QTest::mouseClick(w.btOkView, Qt::LeftButton);
    EXPECT_EQ(w.fResultSchedule, 0);
    EXPECT_EQ(w.fNT, QStringLiteral("0=%1:").arg(arcs[2]) +
                         QString::number(Ints(QStringLiteral("select jo_color from m_job join m_jobnt on "
                                                             "g_job=jo_id where g_nt=%1")
                                                  .arg(arcs[2]))
                                             .at(0)) +
                         QLatin1Char(','));
    EXPECT_EQ(LiveTasks(arcs[0]), 1);
    EXPECT_EQ(LiveTasks(arcs[2]), 0);
    EXPECT_TRUE(sink_->boxes.empty()) << BoxTexts().toStdString();

    // A picture of the window for a look by eye.
    w.show();
    const QString dir = QDir::current().filePath(QStringLiteral("jobwindows_shots"));
    QDir().mkpath(dir);
    w.grab().save(dir + QStringLiteral("/jobnt.png"));
}

// Marking by position in the list: the current row and those above or below it.
TEST_F(JobWindows, RowsAboveAndBelowTheCurrentRow) {
    struct Case {
        const char* what;
        int start;  // every row's g_Schedule before
        int row;
        void (TF_JobNT::*action)();
        std::vector<int> after;
    };
    const std::vector<Case> cases = {
        {"add above the first row", 0, 0, &TF_JobNT::AddAllRowsAbove, {1, 0, 0}},
        {"add above the middle row", 0, 1, &TF_JobNT::AddAllRowsAbove, {1, 1, 0}},
        {"add above the last row", 0, 2, &TF_JobNT::AddAllRowsAbove, {1, 1, 1}},
        {"remove below the first row", 1, 0, &TF_JobNT::RemoveAllRowsBelow, {0, 0, 0}},
        {"remove below the last row", 1, 2, &TF_JobNT::RemoveAllRowsBelow, {1, 1, 0}},
    };
    TF_JobNT w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_->exec(QStringLiteral("update m_jobnt set g_Schedule=%1").arg(c.start));
        w.ReOpen();
        w.DBGrid1->setCurrentIndex(w.QJobNT->index(c.row, 1));
        (w.*c.action)();
        EXPECT_EQ(GridSchedules(w), c.after);
        EXPECT_EQ(Ints(QStringLiteral("select g_Schedule from m_jobnt order by g_ix")), c.after);
        EXPECT_EQ(w.DBGrid1->currentIndex().row(), c.row);
    }
    // A double click toggles the row; -1 counts as not marked.
    db_->exec(QStringLiteral("update m_jobnt set g_Schedule=-1"));
    w.ReOpen();
    const QRect cell = w.DBGrid1->visualRect(w.QJobNT->index(1, 1));
    QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(GridSchedules(w), (std::vector<int>{-1, 1, -1}));
    w.ToggleRow(1);
    EXPECT_EQ(GridSchedules(w), (std::vector<int>{-1, 0, -1}));
}

// The order of the list comes from "Use index" or from the grid's own columns only.
TEST_F(JobWindows, ListOrder) {
    TF_JobNT w(&e_);
    w.show();
    const QString ix = w.order();
    w.ComboBox1->setCurrentIndex(1);
    emit w.ComboBox1->activated(1);
    EXPECT_TRUE(w.order().startsWith(QStringLiteral("g_fix desc, g_deadline desc, g_domination desc")));
    EXPECT_EQ(w.QJobNT->rowCount(), 3);
    w.setOrder(QStringLiteral("g_job desc, g_nt"));
    std::vector<int> jobs;
    for (int r = 0; r < 3; ++r) jobs.push_back(w.QJobNT->data(w.QJobNT->index(r, 8)).toInt());
    EXPECT_EQ(jobs, (std::vector<int>{3, 2, 2}));
    w.setOrder(QStringLiteral("g_nt; delete from m_jobnt"));
    EXPECT_EQ(w.order(), ix);
    EXPECT_EQ(w.QJobNT->rowCount(), 3);
    EXPECT_TRUE(w.gridSql().endsWith(QStringLiteral("order by ") + ix));

    // The lower grid shows the current row's job and edits its g_schedule.
    w.setOrder(QString());
    w.DBGrid1->setCurrentIndex(w.QJobNT->index(0, 1));
    const int job = w.QJobNT->data(w.QJobNT->index(0, 8)).toInt();
    ASSERT_GT(w.QJobNT2->rowCount(), 0);
    for (int r = 0; r < w.QJobNT2->rowCount(); ++r)
        EXPECT_EQ(w.QJobNT2->data(w.QJobNT2->index(r, 8)).toInt(), job);
    EXPECT_TRUE(w.QJobNT2->setData(w.QJobNT2->index(0, 2), 1));
    EXPECT_FALSE(w.QJobNT2->setData(w.QJobNT2->index(0, 5), QStringLiteral("x")));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.rowSchedule(w.DBGrid1->currentIndex().row()), 1);
}

// The coefficient field shows k x 10000 on every opening and after every press.
TEST_F(JobWindows, PreferenceCoefficientRoundTrip) {
    TJobUnitTestAccess::State(e_).fPrefKoef = 0.25;
    TF_Job w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.rsPref->value(), 2500);
    w.rsPref->setValue(7500);
    for (int press = 0; press < 2; ++press) {
        SCOPED_TRACE(press);
        sink_->boxes.clear();
        QTest::mouseClick(w.btReCalc, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(e_.plan().fPrefKoef, 0.75);
        EXPECT_EQ(w.rsPref->value(), 7500);
        EXPECT_EQ(ConfigValue(db_->db(), 1), QStringLiteral("0.7500"));
        EXPECT_EQ(BoxTexts(), QStringLiteral("OK|Do you want to reload sequences of jobs and reschedule?"));
    }
    w.hide();
    w.show();
    EXPECT_EQ(w.rsPref->value(), 7500);

    // Domination: a quarter computational share, three quarters user share (100 : 300).
    const std::vector<int> dom =
        Ints(QStringLiteral("select round(jo_domination*100) from m_job order by jo_id"));
    const std::vector<int> full =
        Ints(QStringLiteral("select round(jo_full_domination*100) from m_job order by jo_id"));
    ASSERT_EQ(dom.size(), 2u);
    EXPECT_NEAR(dom[0], 0.25 * full[0] + 0.75 * 2500, 1);
    EXPECT_NEAR(dom[1], 0.25 * full[1] + 0.75 * 7500, 1);
}

// Colours and the user preference of the selected jobs.
TEST_F(JobWindows, JobColorsAndPreference) {
    TF_Job w(&e_);
    w.show();
    ASSERT_EQ(w.Query1->rowCount(), 2);
    SelectRows(w.DBGrid1, {0, 1});
    const std::vector<int> jobs = w.selectedJobs();
    ASSERT_EQ(jobs.size(), 2u);
    const QString colors =
        QStringLiteral("select jo_color from m_job where jo_id in (%1, %2) order by field(jo_id, %1, %2)")
            .arg(jobs[0])
            .arg(jobs[1]);
    QTest::mouseClick(w.btClearColor, Qt::LeftButton);
    EXPECT_EQ(Ints(colors), (std::vector<int>{0, 0}));
    SelectRows(w.DBGrid1, {0, 1});
    QTest::mouseClick(w.btAddColors, Qt::LeftButton);
    EXPECT_EQ(Ints(colors), (std::vector<int>{static_cast<int>(SequencePaletteColor(0)) + 1,
                                              static_cast<int>(SequencePaletteColor(1)) + 1}));
    SelectRows(w.DBGrid1, {0, 1});
    w.SetColor(QColor(255, 0, 0));
    EXPECT_EQ(Ints(colors), (std::vector<int>{256, 256}));

    w.setCurrentJob(3);
    EXPECT_EQ(w.rPref->value(), 300);
    w.rPref->setFocus();
    w.rPref->setText(QStringLiteral("450"));
    QTest::keyClick(w.rPref, Qt::Key_Return);
    EXPECT_EQ(Ints(QStringLiteral("select job_prefer from tjob where job_id=3")), (std::vector<int>{450}));
    EXPECT_EQ(Ints(QStringLiteral("select jo_prefer from m_job where jo_id=3")), (std::vector<int>{450}));
    EXPECT_EQ(w.currentJob(), 3);
    EXPECT_TRUE(sink_->boxes.empty()) << BoxTexts().toStdString();
}

// The grid shows date-times by their wall-clock fields, also in the hours the
// local clock skips or repeats.
TEST(JobGridDelegate, ShowsEveryHourOfTheLocalClock) {
    test::ScopedTimeZone berlin;
    const TJobGridDelegate delegate(QStringLiteral("jo_color"), 3, nullptr);
    EXPECT_EQ(delegate.displayText(QDateTime(QDate(2024, 3, 31), QTime(2, 30)), QLocale()),
              QStringLiteral("2024.03.31 02:30"));
    EXPECT_EQ(delegate.displayText(QDateTime(QDate(2024, 10, 27), QTime(2, 30)), QLocale()),
              QStringLiteral("2024.10.27 02:30"));
}

// "Reload" claims success only when every step worked.
TEST_F(JobWindows, ReloadReportsItsFailure) {
    TF_Job w(&e_);
    TF_JobNT nt(&e_);
    w.setJobNT(&nt);
    w.show();
    sink_->answer = true;
    struct Case {
        const char* what;
        bool broken;
    };
    for (const Case& c : {Case{"source table missing", true}, Case{"all well", false}}) {
        SCOPED_TRACE(c.what);
        sink_->boxes.clear();
        if (c.broken) db_->exec(QStringLiteral("rename table tjob to tjob_gone"));
        w.Reload();
        if (c.broken) db_->exec(QStringLiteral("rename table tjob_gone to tjob"));
        ASSERT_FALSE(sink_->boxes.empty());
        EXPECT_EQ(sink_->boxes.front().text, QStringLiteral("Reload jobs and reschedule?"));
        const QString last = sink_->boxes.back().text;
        if (c.broken) {
            EXPECT_EQ(sink_->boxes.back().kind, BoxKind::Error) << last.toStdString();
            EXPECT_FALSE(BoxTexts().contains(QStringLiteral("successful")));
        } else {
            EXPECT_EQ(last, QStringLiteral("Reload jobs was successful")) << BoxTexts().toStdString();
            EXPECT_EQ(Ints(QStringLiteral("select count(*) from m_jobnt")), (std::vector<int>{3}));
            EXPECT_EQ(w.Query1->rowCount(), 2);
        }
    }
}

// The colour column shows the colour itself, also on the current row, and
// no number; dates and names are not cut off.
TEST_F(JobWindows, JobGridShowsColoursAndWholeDates) {
    db_->exec(QStringLiteral("update m_job set jo_color=0; update m_job set jo_color=%1 where jo_id=3")
                  .arg(0x00FF0000 + 1));  // blue in 0x00BBGGRR, stored plus 1
    TF_Job w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.Query1->rowCount(), 2);
    const QImage shot = w.DBGrid1->viewport()->grab().toImage();
    const auto* delegate = static_cast<TJobGridDelegate*>(w.DBGrid1->itemDelegate());
    for (int r = 0; r < 2; ++r) {
        const bool coloured = w.Query1->data(w.Query1->index(r, 0)).toInt() == 3;
        SCOPED_TRACE(coloured ? "job 3" : "job 2");
        // The whole inside of the cell is the colour: no digits drawn over it.
        const QRect cell = w.DBGrid1->visualRect(w.Query1->index(r, 2)).adjusted(4, 4, -4, -4);
        int blue = 0;
        for (int x = cell.left(); x <= cell.right(); ++x)
            for (int y = cell.top(); y <= cell.bottom(); ++y) blue += shot.pixelColor(x, y) == QColor(Qt::blue);
        EXPECT_EQ(blue, coloured ? cell.width() * cell.height() : 0);
        for (int c : {1, 6, 7, 8, 9}) {
            const QVariant value = w.Query1->data(w.Query1->index(r, c));
            const QString text = delegate->displayText(value, QLocale());
            EXPECT_GE(w.DBGrid1->columnWidth(c), w.DBGrid1->fontMetrics().horizontalAdvance(text))
                << c << " " << text.toStdString();
        }
    }
}

// A main window over the engine as a Start left it, with its plan windows.
struct MainWindow {
    explicit MainWindow(TF_JobUnit* e) : graf(e), jobNT(e, &graf), jobs(e, &graf) {
        jobs.setJobNT(&jobNT);
        graf.setStartDialog(&start);
        graf.setPlanWindows(&jobNT, &jobs, nullptr, nullptr);
        start.dtDate->setDate(QDate(2024, 1, 8));
        start.ShTime->setTime(QTime(0, 0));
    }
    QString stage() const { return graf.findChild<QLabel*>(QStringLiteral("lbStage"))->text(); }
    bool barShown() const { return !graf.findChild<QProgressBar*>(QStringLiteral("pbProgress"))->isHidden(); }

    TF_Graf graf;
    TF_JobNT jobNT;
    TF_Job jobs;
    TF_Start start;
};

// "Save completed plan": asked first, then the export and a named save called
// PLAN + the time of saving to the second.
TEST_F(JobWindows, SaveCompletedPlan) {
    db_->exec(QStringLiteral("truncate table m_scheduled; delete from x_save_data; delete from x_save_head"));
    MainWindow m(&e_);
    // An empty plan has nothing to save, and says so.
    m.graf.SavePlanClick();
    EXPECT_EQ(BoxTexts(), QStringLiteral("No job is in the plan: there is nothing to save."));

    // Resolved: a plan with tasks in conflict asks about them first (chartedit_test).
    e_.ScheduleSequencesResolved(e_.MarkJobNTRows(-1));
    ASSERT_EQ(e_.plan().fSchedule.jobcnt, 2);
    ASSERT_EQ(test::ConflictTasks(e_), 0);
    sink_->boxes.clear();
    sink_->answer = false;
    m.graf.SavePlanClick();
    EXPECT_EQ(BoxTexts(), QStringLiteral("Save Scheduled jobs?"));
    EXPECT_EQ(Ints(QStringLiteral("select count(*) from m_scheduled")), (std::vector<int>{0}));
    EXPECT_EQ(Ints(QStringLiteral("select count(*) from x_save_head")), (std::vector<int>{0}));

    // Yes to the save, no to the operation plan: the plan window stays closed.
    const QString saved = QStringLiteral("Save Scheduled jobs?|Save Scheduled jobs, OK|"
                                         "Do you want to show the form \"Scheduled data for workplaces\"?");
    sink_->boxes.clear();
    sink_->answers = {true, false};
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    m.graf.SavePlanClick();
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(BoxTexts(), saved);
    EXPECT_FALSE(m.graf.F_WPOP->isVisible());
    EXPECT_EQ(Ints(QStringLiteral("select count(*) from m_scheduled")), (std::vector<int>{3}));
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select sh_id, sh_name from x_save_head")) && q.next());
    const QString name = q.value(1).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^PLAN\\d{14}$")).match(name).hasMatch()) << name.toStdString();
    const QDateTime named = QDateTime::fromString(name.mid(4), QStringLiteral("yyyyMMddHHmmss"));
    EXPECT_TRUE(named >= before.addMSecs(-before.time().msec()) && named <= after) << name.toStdString();
    EXPECT_EQ(Ints(QStringLiteral("select count(*) from x_save_data where s_gr=%1").arg(q.value(0).toInt())),
              (std::vector<int>{2}));
    EXPECT_EQ(TF_Graf::CompletedPlanName(QDateTime(QDate(2026, 1, 5), QTime(6, 0, 7))),
              QStringLiteral("PLAN20260105060007"));
    EXPECT_TRUE(m.stage().isEmpty());
    EXPECT_FALSE(m.barShown());

    // Yes to both: the operation plan opens on every workplace and shows the export.
    sink_->boxes.clear();
    sink_->answer = true;
    m.graf.SavePlanClick();
    EXPECT_EQ(BoxTexts(), saved);
    ASSERT_TRUE(m.graf.F_WPOP->isVisible());
    EXPECT_EQ(m.graf.F_WPOP->ComboBox1->currentText(), QStringLiteral("*"));
    EXPECT_EQ(m.graf.F_WPOP->Query1->rowCount(), 3);
    m.graf.F_WPOP->close();
}

// "Reload jobs data" is the jobs window's reload: the job table is read again
// from the source tables and the plan starts empty; No leaves all as it was.
TEST_F(JobWindows, ReloadJobsDataFromTheMainWindow) {
    MainWindow m(&e_);
    e_.ScheduleSequences(e_.MarkJobNTRows(-1));
    ASSERT_EQ(e_.plan().fSchedule.jobcnt, 2);
    db_->exec(QStringLiteral("update tjob set job_name='renamed' where job_id=2; update m_job set jo_color=0"));
    const QString names = QStringLiteral("select count(*) from m_job where jo_name='renamed'");
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        sink_->boxes.clear();
        sink_->answer = yes;
        m.graf.ReloadJobsdata1Click();
        if (!yes) {
            EXPECT_EQ(BoxTexts(), QStringLiteral("Reload jobs and reschedule?"));
            EXPECT_EQ(Ints(names), (std::vector<int>{0}));
            EXPECT_EQ(e_.plan().fSchedule.jobcnt, 2);
            continue;
        }
        EXPECT_EQ(BoxTexts(), QStringLiteral("Reload jobs and reschedule?|Reload jobs was successful"));
        EXPECT_EQ(Ints(names), (std::vector<int>{1}));
        EXPECT_EQ(Ints(QStringLiteral("select count(*) from m_job where jo_color>0")), (std::vector<int>{2}));
        EXPECT_EQ(LiveTasks(21) + LiveTasks(22) + LiveTasks(31), 0);
        EXPECT_TRUE(m.stage().isEmpty());
        EXPECT_FALSE(m.barShown());
    }
}

// "Reload workplace machines" reads the workplaces again and gives a new one
// its row; the tasks already placed stay.
TEST_F(JobWindows, ReloadWorkplaceMachines) {
    MainWindow m(&e_);
    e_.ScheduleSequences(e_.MarkJobNTRows(-1));
    const std::size_t rows = e_.plan().fSchedule.wpp.size();
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_days) values (5, 'CCCCCCCC')"));
    sink_->answer = true;
    m.graf.meReload1Click();
    EXPECT_EQ(BoxTexts(), QStringLiteral("Do you want to reload workplaces?|Reload was successful, you need to "
                                         "recalculate plan"));
    EXPECT_EQ(e_.plan().fSchedule.wpp.size(), rows + 1);
    EXPECT_EQ(e_.plan().fSchedule.wpp.back().wp, 5);
    EXPECT_EQ(LiveTasks(21) + LiveTasks(22) + LiveTasks(31), 3);
}

// After "OK - Schedule" with conflict resolution the status bar no longer
// shows the resolution's stage and a full bar.
TEST_F(JobWindows, StatusBarClearsWhenTheResolutionEnds) {
    MainWindow m(&e_);
    QString during;
    QTimer::singleShot(0, &m.jobNT, [&] {
        SelectRows(m.jobNT.DBGrid1, {0, 1, 2});
        QTest::mouseClick(m.jobNT.btAddSelected, Qt::LeftButton);
        QTest::mouseClick(m.jobNT.btOkSchedule, Qt::LeftButton);
        during = m.stage();
    });
    m.graf.imJobNTClick();
    EXPECT_EQ(during, QStringLiteral("Resolving conflicts"));
    EXPECT_EQ(LiveTasks(21) + LiveTasks(22) + LiveTasks(31), 3);
    EXPECT_TRUE(m.stage().isEmpty());
    EXPECT_FALSE(m.barShown());
}

// "OK - Schedule" names what its resolution left in conflict: operation 3100
// needs twice the workplace's capacity, so no push clears it.
TEST_F(JobWindows, OkScheduleNamesTheConflictsLeft) {
    MainWindow m(&e_);
    const TIndRec at = e_.FindOpRec(3100);
    ASSERT_GE(at.opi, 0);
    TJobUnitTestAccess::State(e_)
        .fJobList.at(static_cast<std::size_t>(at.jobi))
        .nt.at(static_cast<std::size_t>(at.nti))
        .op.at(static_cast<std::size_t>(at.opi))
        .cap = 2;
    QTimer::singleShot(0, &m.jobNT, [&] {
        SelectRows(m.jobNT.DBGrid1, {0, 1, 2});
        QTest::mouseClick(m.jobNT.btAddSelected, Qt::LeftButton);
        QTest::mouseClick(m.jobNT.btOkSchedule, Qt::LeftButton);
    });
    m.graf.imJobNTClick();
    ASSERT_FALSE(sink_->boxes.empty());
    EXPECT_EQ(sink_->boxes.back().kind, BoxKind::Warning);
    EXPECT_TRUE(sink_->boxes.back().text.startsWith(
        QStringLiteral("1 task is still in conflict: operation 3100 of job 3 on workplace 1 at ")))
        << BoxTexts().toStdString();
}

// Job properties: a new start places the job there; the deadline type needs no question.
TEST_F(JobWindows, JobPropertiesMoveAndDeadline) {
    TF_JobFromEnd d(&e_);
    EXPECT_FALSE(d.Prepare(QString()));
    EXPECT_EQ(BoxTexts(), QStringLiteral("(25) Job is not selected"));
    sink_->boxes.clear();

    e_.ScheduleSequences(QStringLiteral("1=31:256,"));
    QString bar;
    for (std::size_t wpi = 0; wpi < e_.plan().fSchedule.wpp.size(); ++wpi)
        for (std::size_t ti = 0; ti < e_.plan().fSchedule.wpp[wpi].task.size(); ++ti) {
            const TTaskRec& t = e_.plan().fSchedule.wpp[wpi].task[ti];
            if (t.active == 1 && t.nt == 31)
                bar = QStringLiteral("j%1o%2i%3w%4n%5J%6I%7")
                          .arg(t.job)
                          .arg(t.op)
                          .arg(t.op_ix)
                          .arg(e_.plan().fSchedule.wpp[wpi].wp)
                          .arg(t.nt)
                          .arg(ti)
                          .arg(wpi);
        }
    ASSERT_FALSE(bar.isEmpty());
    ASSERT_TRUE(d.Prepare(bar));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Job properties"));
    EXPECT_EQ(d.lbJob->text(), QStringLiteral("J3 (id:3)"));
    EXPECT_TRUE(d.rbStatus->isChecked());
    EXPECT_TRUE(d.pnStatus->isEnabled());
    EXPECT_FALSE(d.pnStart->isEnabled());
    EXPECT_FALSE(d.rbLocked->isVisible());

    d.show();
    d.rbStart->setChecked(true);
    EXPECT_EQ(d.lbExplain->text(), QStringLiteral("Job scheduled from start date"));
    d.dtStart->setDate(QDate(2024, 1, 10));
    d.tmStart->setTime(QTime(6, 0));
    sink_->answer = false;
    QTest::mouseClick(d.btOK, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("New date start: 2024.01.10  06:00? ?"));
    EXPECT_TRUE(d.isVisible());  // No keeps the dialog open

    sink_->answer = true;
    QSignalSpy changed(&d, &TF_JobFromEnd::jobChanged);
    QTest::mouseClick(d.btOK, Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(changed.count(), 1);
    const std::int32_t moved = DtToMin(kPlanStart + 2.25);
    const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(e_.FindJob(3))];
    EXPECT_EQ(job.start, moved);
    int live = 0;
    for (const TWppRec& row : e_.plan().fSchedule.wpp)
        for (const TTaskRec& t : row.task)
            if (t.active == 1 && t.job == 3) {
                ++live;
                EXPECT_EQ(t.start, moved);
            }
    EXPECT_EQ(live, 1);

    // Deadline type: no question; the due date is moved behind the job's stop.
    sink_->boxes.clear();
    ASSERT_TRUE(d.Prepare(bar));
    d.show();
    d.rbDeadline->setChecked(true);
    d.cbDeadline->setChecked(true);
    d.dtInfoEnd->setDate(QDate(2024, 1, 9));
    d.tmInfoEnd->setTime(QTime(0, 0));
    QTest::mouseClick(d.btOK, Qt::LeftButton);
    EXPECT_TRUE(sink_->boxes.empty()) << BoxTexts().toStdString();
    EXPECT_EQ(job.deadline, 1);
    EXPECT_EQ(job.db_stop, job.stop);
    EXPECT_EQ(job.shtyp, 0);
}

void Choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
}

QStringList Column(const QSqlQueryModel* m, const char* name) {
    QStringList values;
    const int c = m->record().indexOf(QString::fromLatin1(name));
    for (int r = 0; r < m->rowCount(); ++r) values << m->data(m->index(r, c)).toString();
    return values;
}

// The jobs list: its popup carries the tool's items; a title click opens the
// sort face on the current order, and the new order survives the window's own refresh.
TEST_F(JobWindows, GridToolSortsTheJobsList) {
    TF_Job w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QStringList items;
    for (QAction* a : w.DBGrid1->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items.join(QLatin1Char('|')),
              QStringLiteral("Why late \u2026|Sorting|Filtering|-|Export to HTML/Excel|-|Record count|View SQL|-|Refresh"));
    EXPECT_FALSE(w.GridSort1->Filtering1->isEnabled());
    EXPECT_EQ(w.DBGrid1->contextMenuPolicy(), Qt::ActionsContextMenu);

    test::OnToolDialog([](TF_DBGridSort* d) {
        EXPECT_TRUE(d->Panel2->isVisible());
        EXPECT_FALSE(d->Panel1->isVisible());
        // "jo_domination desc, jo_calc_pref desc, jo_id": the second key is no grid column.
        EXPECT_EQ(d->ComboBox[0]->currentText(), QStringLiteral("domination"));
        EXPECT_EQ(d->Image[0]->arrowType(), Qt::DownArrow);
        EXPECT_EQ(d->ComboBox[1]->currentText(), QStringLiteral("id"));
        EXPECT_EQ(d->ComboBox[2]->currentText(), QString());
        Choose(d->ComboBox[0], QStringLiteral("job_name"));
        Choose(d->ComboBox[1], QString());
        QTest::mouseClick(d->btOK, Qt::LeftButton);
    });
    QTest::mouseClick(w.DBGrid1->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(w.DBGrid1->horizontalHeader()->sectionViewportPosition(1) + 5, 5));
    EXPECT_TRUE(w.Query1->sql().contains(QLatin1String("ORDER BY JO_NAME desc"))) << w.Query1->sql().toStdString();
    EXPECT_EQ(Column(w.Query1, "jo_name"), (QStringList{QStringLiteral("J3"), QStringLiteral("J2")}));
    EXPECT_EQ(w.Query1->headerData(1, Qt::Horizontal).toString(), QStringLiteral("job_name"));

    // The direction picture turns the row around; the window's refresh keeps the order.
    test::OnToolDialog([](TF_DBGridSort* d) {
        QTest::mouseClick(d->Image[0], Qt::LeftButton);
        EXPECT_EQ(d->Image[0]->arrowType(), Qt::UpArrow);
        QTest::mouseClick(d->btOK, Qt::LeftButton);
    });
    w.GridSort1->Sorting1->trigger();
    QTest::mouseClick(w.btRefresh, Qt::LeftButton);
    EXPECT_EQ(Column(w.Query1, "jo_name"), (QStringList{QStringLiteral("J2"), QStringLiteral("J3")}));

    // OK without a change reopens nothing.
    QSignalSpy reopened(w.Query1, &TGridQuery::reopened);
    test::OnToolDialog([](TF_DBGridSort* d) { QTest::mouseClick(d->btOK, Qt::LeftButton); });
    w.GridSort1->ShowModalSort();
    EXPECT_EQ(reopened.count(), 0);
    EXPECT_TRUE(sink_->boxes.empty()) << BoxTexts().toStdString();
}

// Ctrl keys on the jobs list: count, SQL text, line copy, export.
TEST_F(JobWindows, GridToolKeysOnTheJobsList) {
    TF_Job w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTemporaryDir dir;
    w.GridSort1->fFolder = dir.path();
    w.DBGrid1->setFocus();
    w.DBGrid1->setCurrentIndex(w.Query1->index(0, 1));
    const QString first = w.Query1->data(w.Query1->index(0, 1)).toString();

    struct Case {
        Qt::Key key;
        QString box;
    } cases[] = {
        {Qt::Key_N, QStringLiteral("Record count: 2")},
        {Qt::Key_2, QStringLiteral("Record count: 2")},
        {Qt::Key_S, w.Query1->sql()},
        {Qt::Key_C, QStringLiteral("Save to \"table-html.xls\" file - OK\r\nDo You want show expoted file?")},
        // last: the grid's own Ctrl+C copies its current cell
        {Qt::Key_L, QStringLiteral("Line copy to clipboard - OK")},
    };
    for (const Case& c : cases) {
        sink_->boxes.clear();
        QTest::keyClick(w.DBGrid1, c.key, Qt::ControlModifier);
        ASSERT_EQ(sink_->boxes.size(), 1u) << c.key;
        EXPECT_EQ(sink_->boxes[0].text, c.box) << c.key;
    }
    const QStringList line = QApplication::clipboard()->text().split(QLatin1Char('\t'));
    EXPECT_EQ(line.size(), 13);  // the table's twelve columns and the plan's lateness
    EXPECT_EQ(line.value(1), first);
    QFile html(dir.filePath(QStringLiteral("table-html.html"))), xls(dir.filePath(QStringLiteral("table-html.xls")));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    const QByteArray text = html.readAll();
    EXPECT_EQ(text, xls.readAll());
    EXPECT_TRUE(text.contains("<th>id</th><th>job_name</th>"));
    EXPECT_TRUE(text.contains("</tr><tr><th>jo_id</th><th>jo_name</th>"));
    EXPECT_TRUE(text.contains("<td>J2</td>"));
    EXPECT_TRUE(w.DBGrid1->updatesEnabled());
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 0);
}

// The sequences list: Ctrl+F filters it by the job's name with the value as
// data, and the change list of OK follows the order the tool gave the list.
TEST_F(JobWindows, GridToolFiltersTheSequencesList) {
    TF_JobNT w(&e_);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.QJobNT->rowCount(), 3);
    QStringList items;
    for (QAction* a : w.DBGrid1->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(items.first(), QStringLiteral("View sequence in Gantt chart <F1>"));
    EXPECT_EQ(items.value(1), QStringLiteral("Sorting"));

    struct Case {
        QString value;
        int rows;
    } cases[] = {
        {QStringLiteral("J3"), 1},
        {QStringLiteral("J3' or '1'='1"), 0},
        {QStringLiteral("J2"), 2},
    };
    for (const Case& c : cases) {
        test::OnToolDialog([&c](TF_DBGridSort* d) {
            EXPECT_TRUE(d->Panel1->isVisible());
            // An empty list has nothing to apply.
            EXPECT_EQ(d->btOK->isEnabled(), d->lsFilter->count() > 0);
            QTest::mouseClick(d->BitBtn1, Qt::LeftButton);  // nothing selected: every entry goes
            Choose(d->cbField, QStringLiteral("job_name"));
            Choose(d->cbRelation, QStringLiteral("="));
            d->edValue->setText(c.value);
            QTest::mouseClick(d->bbAdd, Qt::LeftButton);
            ASSERT_EQ(d->lsFilter->count(), 1);
            EXPECT_EQ(d->lsFilter->item(0)->text(),
                      QStringLiteral("job_name") + QChar(0x02D9) + QStringLiteral("= '") + c.value + QLatin1Char('\''));
            QTest::mouseClick(d->btOK, Qt::LeftButton);
        });
        QTest::keyClick(w.DBGrid1, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(w.QJobNT->rowCount(), c.rows) << c.value.toStdString();
        EXPECT_EQ(Ints(QStringLiteral("select count(*) from m_jobnt")), std::vector<int>{3});
    }
    EXPECT_TRUE(sink_->boxes.empty()) << BoxTexts().toStdString();

    // Filter gone, list sorted by arc descending: OK sends the changes in that order.
    test::OnToolDialog([](TF_DBGridSort* d) {
        QTest::mouseClick(d->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(d->btOK, Qt::LeftButton);
    });
    QTest::keyClick(w.DBGrid1, Qt::Key_1, Qt::ControlModifier);
    ASSERT_EQ(w.QJobNT->rowCount(), 3);
    test::OnToolDialog([](TF_DBGridSort* d) {
        Choose(d->ComboBox[0], QStringLiteral("network"));
        QTest::mouseClick(d->Image[0], Qt::LeftButton);
        Choose(d->ComboBox[1], QString());
        QTest::mouseClick(d->btOK, Qt::LeftButton);
    });
    w.GridSort1->ShowModalSort();
    EXPECT_EQ(Column(w.QJobNT, "g_nt"), (QStringList{QStringLiteral("31"), QStringLiteral("22"), QStringLiteral("21")}));
    SelectRows(w.DBGrid1, {0, 1, 2});
    w.AddSelectedRows();
    EXPECT_EQ(Column(w.QJobNT, "g_nt").first(), QStringLiteral("31"));  // the marking kept the order
    w.OkView();
    EXPECT_TRUE(w.fNT.startsWith(QStringLiteral("1=31:"))) << w.fNT.toStdString();
    EXPECT_TRUE(w.fNT.contains(QStringLiteral(",1=22:"))) << w.fNT.toStdString();
    EXPECT_LT(w.fNT.indexOf(QStringLiteral("1=22:")), w.fNT.indexOf(QStringLiteral("1=21:")));
}

// Attaching to something that is not a grid, or to a grid over another kind of model.
TEST_F(JobWindows, GridToolOnWrongComponents) {
    QWidget owner;
    auto* label = new QLabel(&owner);
    TF_DBGridSort* tool = TF_DBGridSort::Attach(&owner, label);
    EXPECT_EQ(BoxTexts(), QStringLiteral("Owner is not TDBGrid"));
    EXPECT_EQ(tool->fDBGrid, nullptr);
    sink_->boxes.clear();
    auto* grid = new QTableView(&owner);
    grid->setObjectName(QStringLiteral("DBGrid9"));
    auto* model = new QSqlQueryModel(&owner);
    grid->setModel(model);
    TF_DBGridSort* other = TF_DBGridSort::Attach(&owner, grid);
    EXPECT_FALSE(other->Init());
    EXPECT_EQ(BoxTexts(), QStringLiteral("DBGrid9:DBrgid.dataSource Query is not assigned"));
    EXPECT_EQ(other->ComboBox[0]->count(), 0);
}

// Both jobs are due on the plan's first day. Job 2's two operations take a
// day each and go first: it ends late without waiting. Job 3 waits behind
// them and ends later still.
class LateJobWindows : public JobWindows {
protected:
    void SetUp() override {
        extraSql_ = QStringLiteral("update tjob set job_stop='2024-01-08' where job_id in (2, 3);"
                                   "update toperation set opr_td=1440, opr_tij=1440 where opr_id in (2100, 2200);");
        JobWindows::SetUp();
        e_.ScheduleSequencesResolved(e_.MarkJobNTRows(-1));
    }
    // A bar name of the live task of operation op.
    QString barOf(int op) const {
        const TScheduleRec& s = e_.plan().fSchedule;
        for (std::size_t wpi = 0; wpi < s.wpp.size(); ++wpi)
            for (std::size_t ti = 0; ti < s.wpp[wpi].task.size(); ++ti)
                if (s.wpp[wpi].task[ti].active == 1 && s.wpp[wpi].task[ti].op == op)
                    return BarName(s, static_cast<int>(wpi), static_cast<int>(ti));
        return {};
    }
};

// The job properties say how late the job ends and what held it up most.
TEST_F(LateJobWindows, JobPropertiesShowTheLatenessAndItsMainCause) {
    TF_JobFromEnd d(&e_);
    const struct {
        int op;
        const char* text;
    } cases[] = {
        {3100, "Late 1d 1h 00m, mostly waiting behind J2 (operation 2100) on workplace 1, 1d 0h 00m"},
        {2200, "Late 1d 0h 00m"},  // no wait to name
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(d.Prepare(barOf(c.op)));
        EXPECT_EQ(d.lbLateness->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(d.lbLateness->styleSheet().contains(QStringLiteral("red")));
    }
    // Moved clear of its due date, job 2 is on time.
    TJobUnitTestAccess::State(e_).fJobList[static_cast<std::size_t>(e_.FindJob(2))].db_stop = test::at(10, 0);
    ASSERT_TRUE(d.Prepare(barOf(2200)));
    EXPECT_EQ(d.lbLateness->text(), QStringLiteral("On time"));
    EXPECT_TRUE(d.lbLateness->styleSheet().isEmpty());
}

// The jobs list has a lateness column after the table's own, kept over a
// reopening; its popup's "Why late …" opens the chain of the current job.
TEST_F(LateJobWindows, JobsListShowsLatenessAndOpensWhyLate) {
    MainWindow m(&e_);
    m.jobs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m.jobs));
    const auto column = [&m] {
        std::map<int, QString> late;
        const int c = m.jobs.Query1->columnCount() - 1;
        EXPECT_EQ(m.jobs.Query1->headerData(c, Qt::Horizontal).toString(), QStringLiteral("lateness"));
        for (int r = 0; r < m.jobs.Query1->rowCount(); ++r)
            late[m.jobs.Query1->index(r, 0).data().toInt()] = m.jobs.Query1->index(r, c).data().toString();
        return late;
    };
    const std::map<int, QString> expected{{2, QStringLiteral("1d 0h 00m")}, {3, QStringLiteral("1d 1h 00m")}};
    EXPECT_EQ(column(), expected);
    QTest::mouseClick(m.jobs.btRefresh, Qt::LeftButton);
    EXPECT_EQ(column(), expected);
    EXPECT_EQ(m.jobs.Query1->columnCount(), 13);

    m.jobs.setCurrentJob(3);
    m.jobs.acWhyLate->trigger();
    auto* why = m.graf.findChild<TF_WhyLate*>();
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->isVisible());
    EXPECT_TRUE(why->lbSummary->text().startsWith(QStringLiteral("Job 3 (J3): 1,500 min late"))) << why->lbSummary->text().toStdString();
    EXPECT_TRUE(sink_->boxes.empty()) << BoxTexts().toStdString();
    why->close();
}

}  // namespace
}  // namespace merota
