#include "common/displayformat.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "gridtoolhelpers.h"
#include "testdb.h"
#include "windowhelpers.h"
#include "gantt/timeaxis.h"
#include "ui/reports/capchart.h"
#include "ui/chart/chartview.h"
#include "ui/widgets/dbgridsort.h"
#include "ui/main/graf.h"
#include "ui/reports/group.h"
#include "ui/reports/jobsumar.h"
#include "ui/widgets/reportgrid.h"
#include "ui/scheduling/startdialog.h"
#include "ui/reports/tempo.h"
#include "ui/reports/wpop.h"

#include <QApplication>
#include <QChart>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

using test::at;
using test::dayType;

constexpr int kColor = 256;

// Workplaces 1 "Saw" (machine "Saw S1") and 2 "Drill" work 06:00-14:00 on
// weekdays; each job is one operation, brought into the plan. Boxes are recorded.
class Reports : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral("delete from v_wpusage; delete from v_jobs; delete from twpgroup; delete from "
                                 "m_job; delete from m_scheduled; delete from tworkplace"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        TJobUnitTestAccess::State(e_).fDays = {dayType("A", "06:00-14:00")};
        auto wp = [](int id, const char* name, const char* machine) {
            TWPRec w;
            w.id = id;
            w.name = name;
            w.capacity = 1;
            w.ma.id = id;
            w.ma.days = "AAAAA000";
            w.ma.name = machine;
            return w;
        };
        TJobUnitTestAccess::State(e_).fWpList = {WorkplaceSentinel(), wp(1, "Saw", "Saw S1"),
                                                 wp(2, "Drill", "Drill")};
        TJobUnitTestAccess::State(e_).fStartAt = at(0, 6);
        Steps(e_).ClearSchedule();
        Steps(e_).AddAllWp();
    }
    // Job `id` with one operation (id * 100) on wp over [start, stop), due at dbStop.
    void Job(int id, int wp, std::int32_t start, std::int32_t stop, int deadline = 0, std::int32_t dbStop = 0,
             double cap = 1) {
        TJobRec job;
        job.id = id;
        job.deadline = deadline;
        job.db_stop = dbStop;
        TNtRec arc;
        arc.id = id * 10;
        TOPRec op;
        op.id = id * 100;
        op.wp = wp;
        op.job = id;
        op.nt = arc.id;
        op.ix = 1;
        op.start = op.setMa = start;
        op.stopMa = op.stop = stop;
        op.td = stop - start;
        op.cap = cap;
        job.start = start;
        job.stop = stop;
        arc.op.push_back(op);
        job.nt.push_back(arc);
        TJobUnitTestAccess::State(e_).fJobList.push_back(job);
        Steps(e_).AddJobToSchedule(id, kColor, -1, false);
        QSqlQuery q(db_->db());
        q.prepare(QStringLiteral("insert into m_job (jo_id, jo_name, jo_stop, jo_op_cnt) values (:id, :name, :stop, 1)"));
        q.bindValue(QStringLiteral(":id"), id);
        q.bindValue(QStringLiteral(":name"), QStringLiteral("job %1").arg(id));
        q.bindValue(QStringLiteral(":stop"), WallClockOfMin(dbStop));
        ASSERT_TRUE(q.exec());
    }
    void Summarise() {
        Steps(e_).CreateShIndex();
        Steps(e_).SumarSchedule(0, true);
    }

    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

// The grid text of (row, field).
QString Cell(QTableView* grid, QSqlQueryModel* model, int row, const char* field) {
    const QModelIndex index = model->index(row, ColumnOfField(model, QString::fromLatin1(field)));
    return static_cast<TReportGridDelegate*>(grid->itemDelegate())->cellText(index);
}

TEST_F(Reports, JobReserveRowsAndDoubleClick) {
    Job(1, 1, at(0, 6), at(0, 14), 1, at(2, 14));  // two days early
    Job(2, 1, at(1, 6), at(1, 14), 1, at(1, 2));   // half a day late
    Job(3, 2, at(0, 6), at(0, 10));                // no deadline
    Steps(e_).DelJobFromSchedule(3, -1);                  // in m_job, not in the plan
    Summarise();
    TF_JobSumar w(&e_);
    ASSERT_TRUE(w.SaveJobsReserve());
    w.show();
    ASSERT_EQ(w.Query1->rowCount(), 3);
    // Deadline jobs first, the late one before the early one; reserves with four places.
    EXPECT_EQ(Cell(w.DBGrid1, w.Query1, 0, "v_job"), QStringLiteral("2"));
    EXPECT_EQ(Cell(w.DBGrid1, w.Query1, 0, "v_reserve"), QStringLiteral("-0.5000"));
    EXPECT_EQ(Cell(w.DBGrid1, w.Query1, 1, "v_reserve"), QStringLiteral("2.0000"));
    EXPECT_TRUE(w.RowLate(0));
    EXPECT_FALSE(w.RowLate(1));
    EXPECT_EQ(w.Query1->headerData(ColumnOfField(w.Query1, QStringLiteral("v_reserve")), Qt::Horizontal),
              QStringLiteral("Reserve days"));
    // The late row is painted yellow.
    const QRect cell = w.DBGrid1->visualRect(w.Query1->index(0, 0));
    const QImage picture = w.DBGrid1->viewport()->grab().toImage();
    EXPECT_EQ(picture.pixelColor(cell.center().x(), cell.top() + 2), QColor(Qt::yellow));

    QSignalSpy select(&w, &TF_JobSumar::selectRequested);
    auto doubleClick = [&](int row) {
        const QRect r = w.DBGrid1->visualRect(w.Query1->index(row, 0));
        QTest::mouseClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(w.DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
    };
    doubleClick(0);
    ASSERT_EQ(select.count(), 1);
    EXPECT_EQ(select.at(0).at(0).toInt(), 2);
    EXPECT_EQ(select.at(0).at(1).toInt(), 200);
    // The job that is not in the plan has no reserve row: nothing to select.
    doubleClick(2);
    EXPECT_EQ(select.count(), 1);
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(Reports, UsageWindowShowsTheTableAndTheChart) {
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_capacity) values (1, 'Saw', "
                             "'S1', 2.5), (2, 'Drill', 'D1', 1)"));
    e_.CreateWpTempo();
    Job(1, 1, at(0, 6), at(0, 14));
    Job(2, 2, at(1, 6), at(1, 10));
    Summarise();
    e_.CreateWPTempoTd(30);
    ASSERT_TRUE(e_.SaveUsage());
    TF_Tempo w(&e_);
    w.Init(1);
    w.show();
    EXPECT_EQ(w.PageControl1->currentIndex(), 1);
    EXPECT_EQ(w.PageControl1->tabText(0), QStringLiteral("Graf"));
    // Days with usage: Monday and Tuesday, weighted by the shares of used time (480 : 240).
    ASSERT_EQ(w.Query1->rowCount(), 2);
    EXPECT_EQ(Cell(w.DBGrid1, w.Query1, 0, "u_usage"), QStringLiteral("66.67%"));
    EXPECT_EQ(Cell(w.DBGrid1, w.Query1, 1, "u_usage"), QStringLiteral("16.67%"));
    // One row per workplace and day with work and use; capacity without "%".
    ASSERT_EQ(w.Query2->rowCount(), 2);
    EXPECT_EQ(Cell(w.DBGrid2, w.Query2, 0, "wkp_name"), QStringLiteral("Saw"));
    EXPECT_EQ(Cell(w.DBGrid2, w.Query2, 0, "wkp_capacity"), QStringLiteral("2.50"));
    EXPECT_EQ(Cell(w.DBGrid2, w.Query2, 0, "u_usage"), QStringLiteral("100.00%"));
    // The chart: a bar and an area point per day of the table.
    const QList<QAbstractSeries*> series = w.Chart1->chart()->series();
    ASSERT_EQ(series.size(), 2);
    EXPECT_EQ(static_cast<std::size_t>(w.Query1->rowCount()) <= e_.plan().fUsageChart.size(), true);
    // Opening again refills, it does not add series.
    w.Init(0);
    EXPECT_EQ(w.Chart1->chart()->series().size(), 2);
    EXPECT_EQ(w.PageControl1->currentIndex(), 0);
}

TEST_F(Reports, OperationPlanFiltersByWorkplaceAndDates) {
    db_->exec(QStringLiteral(
        "insert into tworkplace (wkp_id, wkp_name) values (1, 'Saw'), (2, 'Drill');"
        "insert into m_scheduled (sh_wp, sh_op, sh_job, sh_start, sh_stop) values "
        "(1, 100, 1, '2024-01-08 06:00', '2024-01-08 14:00'), (2, 200, 2, '2024-01-09 06:00', '2024-01-09 10:00'),"
        "(2, 300, 3, '2024-03-01 06:00', '2024-03-01 10:00')"));
    TF_WPOP w(&e_);
    w.show();
    // Opening moves an end date in the past to 670 days from today.
    EXPECT_EQ(w.DateTimePicker2->date(), QDate::currentDate().addDays(670));
    w.DateTimePicker1->setDate(QDate(2024, 1, 1));
    w.DateTimePicker2->setDate(QDate(2024, 2, 1));
    EXPECT_EQ(w.ComboBox1->itemText(0), QStringLiteral("*"));
    EXPECT_EQ(w.ComboBox1->itemText(1), QStringLiteral("Drill  /2"));
    w.ComboBox1->setCurrentIndex(1);
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    ASSERT_EQ(w.Query1->rowCount(), 1);
    EXPECT_EQ(w.Query1->index(0, ColumnOfField(w.Query1, QStringLiteral("sh_op"))).data().toInt(), 200);
    EXPECT_TRUE(w.lbEmpty->isHidden());
    QTest::mouseClick(w.Label1, Qt::LeftButton);
    EXPECT_EQ(w.Query1->rowCount(), 2);
    // Nothing exported in the window: the red note.
    w.DateTimePicker1->setDate(QDate(2025, 1, 1));
    w.DateTimePicker2->setDate(QDate(2025, 2, 1));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    EXPECT_EQ(w.Query1->rowCount(), 0);
    EXPECT_FALSE(w.lbEmpty->isHidden());
    EXPECT_EQ(TF_WPOP::WorkplaceOfItem(QStringLiteral("a  /b  /17")), 17);
    EXPECT_EQ(TF_WPOP::WorkplaceOfItem(QStringLiteral("*")), 0);
}

// The date-time columns of the operation plan, the job reserve and both
// usage tabs show the whole date-time in the one format of the settings; the
// default width cut it after the date ("2024.01.08 ...").
TEST_F(Reports, DateTimeColumnsShowTheWholeTextInTheOneFormat) {
    db_->exec(QStringLiteral(
        "insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_capacity) values (1, 'Saw', 'S1', 1), "
        "(2, 'Drill', 'D1', 1);"
        "insert into m_scheduled (sh_wp, sh_op, sh_job, sh_start, sh_stopma, sh_stop) values "
        "(1, 100, 1, '2024-01-08 06:00', '2024-01-08 14:00', '2024-01-08 14:00')"));
    e_.CreateWpTempo();
    Job(1, 1, at(0, 6), at(0, 14), 1, at(2, 14));
    Summarise();
    e_.CreateWPTempoTd(30);
    ASSERT_TRUE(e_.SaveUsage());
    struct Format {
        DisplayFormats formats;
        const char* start;  // 2024-01-08 06:00
        const char* day;    // 2024-01-08 00:00
    };
    const DisplayFormats dotted;
    const Format formats[] = {
        {dotted, "2024.01.08 06:00", "2024.01.08 00:00"},
        {{QStringLiteral("dd/MM/yyyy"), QStringLiteral("dd/MM/yyyy hh:mm")}, "08/01/2024 06:00",
         "08/01/2024 00:00"},
    };
    for (const Format& f : formats) {
        SetDisplayFormats(f.formats);
        TF_WPOP plan(&e_);
        plan.show();
        plan.DateTimePicker1->setDate(QDate(2024, 1, 1));
        plan.DateTimePicker2->setDate(QDate(2024, 2, 1));
        QTest::mouseClick(plan.Button1, Qt::LeftButton);
        TF_JobSumar reserve(&e_);
        ASSERT_TRUE(reserve.SaveJobsReserve());
        reserve.show();
        TF_Tempo usage(&e_);
        usage.Init(1);
        usage.show();
        struct Column {
            QTableView* grid;
            QSqlQueryModel* model;
            const char* field;
            const char* text;
        } columns[] = {
            {plan.DBGrid1, plan.Query1, "sh_start", f.start},
            {plan.DBGrid1, plan.Query1, "sh_stop", nullptr},
            {reserve.DBGrid1, reserve.Query1, "v_start", f.start},
            {reserve.DBGrid1, reserve.Query1, "jo_stop", nullptr},
            {usage.DBGrid1, usage.Query1, "u_day", f.day},
            {usage.DBGrid2, usage.Query2, "u_day", f.day},
        };
        for (const Column& c : columns) {
            SCOPED_TRACE(std::string(c.field) + " " + f.start);
            ASSERT_GT(c.model->rowCount(), 0);
            const int col = ColumnOfField(c.model, QString::fromLatin1(c.field));
            ASSERT_GE(col, 0);
            const QString text = Cell(c.grid, c.model, 0, c.field);
            if (c.text) {
                EXPECT_EQ(text, QString::fromLatin1(c.text));
            }
            EXPECT_GE(c.grid->columnWidth(col), c.grid->fontMetrics().horizontalAdvance(text) + 8);
        }
    }
    SetDisplayFormats({});
}

QList<int> Ops(const QSqlQueryModel* m) {
    QList<int> ops;
    for (int r = 0; r < m->rowCount(); ++r)
        ops << m->index(r, ColumnOfField(m, QStringLiteral("sh_op"))).data().toInt();
    return ops;
}

// Each report grid gets one tool on the window's first showing: the popup
// offers its items, and a reopening through the tool keeps the grid's titles.
TEST_F(Reports, EveryReportGridCarriesTheGridTool) {
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name, wkp_code, wkp_capacity) values (1, 'Saw', "
                             "'S1', 1), (2, 'Drill', 'D1', 1)"));
    e_.CreateWpTempo();
    Job(1, 1, at(0, 6), at(0, 14), 1, at(2, 14));
    Summarise();
    e_.CreateWPTempoTd(30);
    ASSERT_TRUE(e_.SaveUsage());
    TF_Tempo tempo(&e_);
    tempo.Init(1);
    TF_JobSumar sumar(&e_);
    ASSERT_TRUE(sumar.SaveJobsReserve());
    TF_WPOP wpop(&e_);
    wpop.Label1Click();
    struct Case {
        const char* name;
        QDialog* window;
        QTableView* grid;
        const char* field;
        const char* title;
    };
    const Case cases[] = {
        {"usage per day", &tempo, tempo.DBGrid1, "u_usage", "usage"},
        {"usage per workplace", &tempo, tempo.DBGrid2, "wkp_name", "workplace"},
        {"job reserve", &sumar, sumar.DBGrid1, "v_reserve", "Reserve days"},
        {"operation plan", &wpop, wpop.DBGrid1, "sh_start", "Start"},
    };
    for (const Case& c : cases) EXPECT_TRUE(c.grid->actions().isEmpty()) << c.name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->show();
        c.window->hide();
        c.window->show();  // a second showing adds no second tool
        auto* model = qobject_cast<TGridQuery*>(c.grid->model());
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->isOpen());
        TF_DBGridSort* tool = nullptr;
        for (TF_DBGridSort* t : c.window->findChildren<TF_DBGridSort*>())
            if (t->fDBGrid == c.grid) {
                EXPECT_EQ(tool, nullptr);
                tool = t;
            }
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(c.grid->contextMenuPolicy(), Qt::ActionsContextMenu);
        QStringList items;
        for (QAction* a : c.grid->actions())
            if (!a->isSeparator()) items << a->text();
        EXPECT_EQ(items, (QStringList{QStringLiteral("Sorting"), QStringLiteral("Filtering"),
                                      QStringLiteral("Export to HTML/Excel"), QStringLiteral("Record count"),
                                      QStringLiteral("View SQL"), QStringLiteral("Refresh")}));
        tool->Refresh1->trigger();
        ASSERT_TRUE(model->isOpen());
        const int column = ColumnOfField(model, QString::fromLatin1(c.field));
        ASSERT_GE(column, 0);
        EXPECT_EQ(model->headerData(column, Qt::Horizontal).toString(), QString::fromLatin1(c.title));
        c.window->hide();
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

// A sort through the tool reopens the operation plan with the window's four
// parameters still bound, and the window's own refreshes keep that order.
TEST_F(Reports, OperationPlanSortedThroughTheToolKeepsItsParameters) {
    db_->exec(QStringLiteral(
        "insert into tworkplace (wkp_id, wkp_name) values (1, 'Saw'), (2, 'Drill');"
        "insert into m_scheduled (sh_wp, sh_op, sh_job, sh_start, sh_stop) values "
        "(1, 100, 1, '2024-01-08 06:00', '2024-01-08 14:00'), (2, 200, 2, '2024-01-09 06:00', '2024-01-09 10:00'),"
        "(2, 300, 3, '2024-03-01 06:00', '2024-03-01 10:00'), (2, 400, 4, '2025-03-01 06:00', '2025-03-01 10:00')"));
    TF_WPOP w(&e_);
    w.show();
    w.DateTimePicker1->setDate(QDate(2024, 1, 1));
    w.DateTimePicker2->setDate(QDate(2024, 12, 31));
    w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("Drill  /2")));
    QTest::mouseClick(w.Button1, Qt::LeftButton);
    ASSERT_EQ(Ops(w.Query1), (QList<int>{200, 300}));
    auto* tool = w.findChild<TF_DBGridSort*>();
    ASSERT_NE(tool, nullptr);

    // Latest start first: still only the drill, still only 2024.
    test::OnToolDialog([](TF_DBGridSort* d) {
        const int start = d->ComboBox[0]->findText(QStringLiteral("Start"));
        ASSERT_GE(start, 0);
        d->ComboBox[0]->setCurrentIndex(start);
        emit d->ComboBox[0]->activated(start);
        for (std::size_t r = 1; r < d->ComboBox.size(); ++r) {
            d->ComboBox[r]->setCurrentIndex(0);
            emit d->ComboBox[r]->activated(0);
        }
        if (!d->core.rows[0].desc) QTest::mouseClick(d->Image[0], Qt::LeftButton);
        QTest::mouseClick(d->btOK, Qt::LeftButton);
    });
    tool->Sorting1->trigger();
    EXPECT_EQ(Ops(w.Query1), (QList<int>{300, 200}));
    EXPECT_TRUE(w.DBGrid1->isColumnHidden(ColumnOfField(w.Query1, QStringLiteral("sh_op"))));
    EXPECT_TRUE(w.lbEmpty->isHidden());

    // The window's "*" binds its parameters anew and keeps the tool's order.
    QTest::mouseClick(w.Label1, Qt::LeftButton);
    EXPECT_EQ(Ops(w.Query1), (QList<int>{300, 200, 100}));
    EXPECT_TRUE(sink_->boxes.empty());
}

// The main window makes the report windows before it connects: each opens its
// grid on the connection in force when it opens.
TEST_F(Reports, ReportWindowsMadeBeforeTheConnection) {
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name) values (1, 'Saw');"
                             "insert into m_scheduled (sh_wp, sh_op, sh_job, sh_start, sh_stop) values "
                             "(1, 100, 1, '2024-01-08 06:00', '2024-01-08 14:00')"));
    TF_JobUnit e;
    TF_Tempo tempo(&e);
    TF_JobSumar sumar(&e);
    TF_WPOP wpop(&e);
    e.setDatabase(db_->db());
    tempo.Init(1);
    EXPECT_TRUE(tempo.Query1->isOpen() && tempo.Query2->isOpen());
    sumar.SaveJobsReserve();
    EXPECT_TRUE(sumar.Query1->isOpen());
    wpop.OpenAt(QDate(2024, 1, 1));
    wpop.DateTimePicker1->setDate(QDate(2024, 1, 1));
    wpop.Label1Click();
    EXPECT_EQ(wpop.Query1->rowCount(), 1);
    EXPECT_TRUE(sink_->boxes.empty()) << sink_->boxes.front().text.toStdString();
}

TEST_F(Reports, GroupDialog) {
    // A group that still names workplace 9, deleted since.
    db_->exec(QStringLiteral("insert into twpgroup (gr_name, gr_wp, gr_human_capacity) values ('cutting', '9,1,', '2')"));
    TF_Group w(&e_);
    w.Init();
    w.show();
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("cutting"));
    ASSERT_EQ(w.ListBox2->count(), 1);
    EXPECT_EQ(w.ListBox2->item(0)->text(), QStringLiteral("Saw(Saw S1) [1:1]"));
    ASSERT_EQ(w.ListBox1->count(), 1);
    EXPECT_EQ(w.ListBox1->item(0)->text(), QStringLiteral("Drill [2:2]"));
    EXPECT_EQ(w.edHumanCapacity->text(), QStringLiteral("2"));

    QSignalSpy asked(&w, &TF_Group::chartRequested);
    // No name: OK only puts the focus on the name.
    w.ComboBox1->setEditText(QStringLiteral("  "));
    QTest::mouseClick(w.btOK, Qt::LeftButton);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_TRUE(w.isVisible());

    w.ListBox1->setCurrentRow(0);
    QTest::mouseClick(w.btAdd, Qt::LeftButton);
    EXPECT_EQ(w.ListBox2->count(), 2);
    w.ComboBox1->setEditText(QStringLiteral("all of it"));
    w.cbSetTime->setChecked(false);
    QTest::mouseClick(w.btOK, Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(w.fRequest.fChartWP, QStringLiteral("(all of it)[1][2]"));
    EXPECT_FALSE(w.fRequest.fChartSettingTime);
    EXPECT_EQ(w.fRequest.fChartHumanCapacity, QStringLiteral("2"));
    const auto saved = e_.LoadGroup(QStringLiteral("all of it"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->wp, (std::vector<int>{1, 2}));
    EXPECT_GE(w.ComboBox1->findText(QStringLiteral("all of it")), 0);
    // Moving everything out leaves nothing to save.
    w.Load(QStringLiteral("all of it"));
    QTest::mouseClick(w.btRemoveAll, Qt::LeftButton);
    EXPECT_EQ(w.ListBox1->count(), 2);
    EXPECT_FALSE(w.Save());
}

TEST_F(Reports, CapacityChartFollowsTheGanttChart) {
    Job(1, 1, at(0, 8), at(0, 12), 0, 0, 2);
    Job(2, 2, at(0, 10), at(0, 14), 0, 0, 1);
    Summarise();
    TChartView view(e_);
    view.resize(1200, 600);
    view.show();
    view.MyRefresh();
    TF_Chart chart(&e_);
    chart.resize(1000, 238);  // 200 pixels for the scale
    chart.setRequest({QStringLiteral("(saws)[1]"), false, QStringLiteral("1 = day, x, 3")});
    chart.Follow(&view);
    chart.Init();
    EXPECT_EQ(chart.windowTitle(), QStringLiteral("Capacity chart - Machines group: [saws], Human capacity: [1 = day, x, 3]"));
    TF_Chart::Picture pic = chart.Layout(chart.size());
    // Only the saw: demand 2 gives the scale 5 and 40 pixels per unit.
    EXPECT_DOUBLE_EQ(pic.top, 5);
    EXPECT_DOUBLE_EQ(pic.perUnit, 40);
    ASSERT_EQ(pic.human.size(), 2u);  // "x" is no number
    EXPECT_EQ(pic.human[0].y1(), 1 * 40 + 19 + 2);
    ASSERT_FALSE(pic.load.empty());
    // The load rises to 2 (y 100) and falls back to the top line.
    int deepest = 0;
    for (const QLine& l : pic.load) deepest = std::max({deepest, l.y1(), l.y2()});
    EXPECT_EQ(deepest, 2 * 40 + 20);
    const int riseX = pic.load.front().x1();

    // Scrolling the Gantt chart an hour back moves the load line right by an hour's pixels.
    const TTimeAxis& axis = view.scene().layout.axis;
    view.S_H->setValue(view.S_H->value() - 60);
    EXPECT_EQ(chart.viewStart(), view.ViewStart());
    pic = chart.Layout(chart.size());
    ASSERT_FALSE(pic.load.empty());
    EXPECT_NEAR(pic.load.front().x1(), riseX + 60 * axis.aKoef, 1.0);

    // A change of the plan is taken in only on the redraw event.
    Job(3, 1, at(0, 9), at(0, 11), 0, 0, 2);
    Summarise();
    auto deepestNow = [&] {
        int y = 0;
        for (const QLine& l : chart.Layout(chart.size()).load) y = std::max({y, l.y1(), l.y2()});
        return y;
    };
    EXPECT_EQ(deepestNow(), 2 * 40 + 20);
    QCoreApplication::postEvent(&chart, new QEvent(TF_Chart::kRedrawEvent));
    QCoreApplication::processEvents();
    EXPECT_EQ(deepestNow(), 4 * 40 + 20);
}

// Opened from the main window, the capacity chart lies over the Gantt chart
// and leaves both its scroll bars free.
TEST_F(Reports, CapacityChartLeavesTheScrollBarsFree) {
    Job(1, 1, at(0, 8), at(0, 12));
    Summarise();
    TF_Start start;
    const auto graf = test::ShowReadyWindow(e_, start, QDate(2024, 1, 8));
    graf->resize(1200, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(graf.get()));
    QCoreApplication::processEvents();
    graf->ShowCapacityChart({QStringLiteral("(Saw)[1]"), false, QString()});
    ASSERT_TRUE(graf->F_Chart->isVisible());
    const auto global = [](QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    const QRect chart = graf->F_Chart->frameGeometry();
    EXPECT_FALSE(chart.intersects(global(graf->chart()->S_H))) << chart.bottom();
    EXPECT_FALSE(chart.intersects(global(graf->chart()->S_V))) << chart.right();
    // Level with the chart area: its day marks start 50 pixels in.
    EXPECT_EQ(graf->F_Chart->geometry().left() + 50, global(graf->chart()->S_H).left());
    graf->F_Chart->close();
}

// Under the dates: a silver tick every 10 minutes, longer on the hour, only
// while the days are wide enough for the two longer date formats.
TEST(CapacityChart, TenMinuteTicks) {
    TF_JobUnit e;
    TF_Chart chart(&e);
    chart.setViewStart(at(0, 0));
    struct Case {
        int dayW;
        bool daysFilter;
        bool ticks;
    };
    for (const Case c : {Case{500, false, true}, Case{40, false, true}, Case{34, false, false}, Case{500, true, false}}) {
        SCOPED_TRACE(testing::Message() << "day width " << c.dayW << (c.daysFilter ? ", days filter" : ""));
        TTimeAxis axis;
        axis.aDayW = c.dayW;
        axis.aKoef = c.dayW / 1440.0;
        axis.fPix = c.daysFilter;
        chart.setAxis(&axis);
        const TF_Chart::Picture pic = chart.Layout(QSize(1000, 238));
        if (!c.ticks) {
            EXPECT_TRUE(pic.ticks.empty());
            continue;
        }
        ASSERT_GE(pic.days.size(), 1u);
        const int day = pic.days.front().first;
        int before = 0;
        int hours = 0;
        for (const QLine& l : pic.ticks) {
            EXPECT_EQ(l.y1(), 18);
            EXPECT_TRUE(l.y2() == 15 || l.y2() == 12);
            EXPECT_TRUE(l.x1() >= 50 && l.x1() < 1000);
            before += l.x1() < day;
            hours += l.x1() < day && l.y2() == 12;
        }
        // The first day: 143 ticks after midnight, 23 of them on the hour
        // (on narrow days some share a pixel with the next day's own tick).
        if (c.dayW >= 144)
            EXPECT_EQ(before, 143);
        else
            EXPECT_GE(before, 142);
        EXPECT_EQ(hours, 23);
    }
}

TEST(CapacityChart, PlacedOverTheGanttChartClearOfItsScrollBars) {
    struct Case {
        QRect bar;
        QMargins frame;
        QRect expected;
    };
    const Case cases[] = {
        {QRect(187, 900, 1700, 25), {}, QRect(137, 640, 1750, 260)},
        {QRect(287, 700, 900, 25), QMargins(4, 28, 4, 4), QRect(237, 436, 946, 260)},
    };
    for (const Case& c : cases) {
        const QRect r = TF_Chart::PlaceOver(c.bar, 260, c.frame);
        EXPECT_EQ(r, c.expected);
        EXPECT_FALSE(r.marginsAdded(c.frame).intersects(c.bar)) << c.bar.y();
    }
}

TEST(CapacityChart, HumanCapacityTexts) {
    struct Case {
        const char* text;
        std::vector<double> values;
    };
    const std::vector<Case> cases = {
        {"2=day, 4 = night", {2, 4}}, {"3", {3}}, {"a=1, 2.5 ,x", {2.5}}, {"", {}}, {"1,5", {1, 5}}};
    for (const Case& c : cases)
        EXPECT_EQ(TF_Chart::HumanCapacityValues(QString::fromLatin1(c.text)), c.values) << c.text;
}

}  // namespace
}  // namespace merota
