#include "ui/chart/chartview.h"
#include "common/convert.h"
#include "common/enginetime.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <ostream>

static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace merota {
namespace {

const std::int32_t kMon = DtToMin(45299.0);  // Monday 2024-01-08 00:00
constexpr std::uint32_t kRedPen = 0x0000FF;

// One workplace (id 7, "Saw S1") working 06:00-14:00 on weekdays, and the
// tasks of jobs 12 and 13 on its one machine row.
struct ChartFixture {
    TF_JobUnit e;

    ChartFixture() {
        TDaysRec a;
        a.typ = u'A';
        a.intcnt = 1;
        a.interval[1] = {360, 840, 480};
        a.sumlen = 480;
        a.DayLen = 480;
        TJobUnitTestAccess::State(e).fDays = {a};
        TWPRec w;
        w.id = 7;
        w.name = "Saw";
        w.ma.id = 7;
        w.ma.days = "AAAAA000";
        w.ma.name = "Saw";
        w.ma.code = "S1";
        TJobUnitTestAccess::State(e).fWpList = {WorkplaceSentinel(), w};
        TJobUnitTestAccess::State(e).fSchedule.wpp.resize(2);
        TJobUnitTestAccess::State(e).fSchedule.wpp[1].wp = 7;
        TJobUnitTestAccess::State(e).fWppIndex = {0, 1};
        TJobUnitTestAccess::State(e).fStartAt = kMon;
        TJobUnitTestAccess::State(e).fSchedule.pStart = kMon;
        TJobUnitTestAccess::State(e).fSchedule.pStop = kMon + 5 * 1440;
        TJobUnitTestAccess::State(e).fSchedule.jobcnt = 2;
        for (int id : {12, 13}) {
            TJobRec job;
            job.id = id;
            job.nt.resize(1);
            job.nt[0].id = id == 12 ? 88 : 89;
            job.nt[0].op.resize(3);
            TJobUnitTestAccess::State(e).fJobList.push_back(job);
        }
        // Monday 08:00, td 1:30, tij 0:30: the mix triangle and the hint's times.
        addTask(12, 345, 0, kMon + 480, 90, 30);
        // A task of no length.
        addTask(12, 346, 1, kMon + 720, 0, 0);
        // Another job's task, Tuesday 08:00.
        addTask(13, 400, 2, kMon + 1440 + 480, 60, 60);
    }

    void addTask(int job, int op, int opi, std::int32_t start, int td, int tij) {
        TTaskRec t;
        t.active = 1;
        t.start = start;
        t.stopMa = start + td;
        t.stop = start + tij;
        t.td = td;
        t.tij = tij;
        t.color = static_cast<std::int32_t>(kRedPen) + 1;
        t.job = job;
        t.jobi = job == 12 ? 0 : 1;
        t.nt = job == 12 ? 88 : 89;
        t.op = op;
        t.op_ix = 2;
        t.opi = opi;
        TJobUnitTestAccess::State(e).fSchedule.wpp[1].task.push_back(t);
    }
};

// The chart of the fixture in a window of 1200 x 500 at the default zoom.
struct ChartViewTest : ::testing::Test {
    ChartFixture f;
    TChartView view{f.e};
    void SetUp() override {
        view.resize(1200, 500);
        view.GrafRefresh(0, kMon, 1);
    }
    const TChartBar& bar(const QString& name) {
        const TChartBar* b = view.scene().FindBar(name);
        EXPECT_NE(b, nullptr) << name.toStdString();
        static const TChartBar none;
        return b ? *b : none;
    }
    QRgb pixel(QWidget* canvas, QPoint at) {
        const QImage image = view.grab().toImage();
        return image.pixel(canvas->mapTo(&view, at));
    }
};

const QString kFirst = QStringLiteral("j12o345i2w7n88J0I1");

TEST_F(ChartViewTest, BarGeometryNameHintAndMarks) {
    const TTimeAxis& ax = view.scene().layout.axis;
    const TChartBar& b = bar(kFirst);
    EXPECT_EQ(b.rect.left(), ax.MPix(kMon + 480));
    EXPECT_EQ(b.rect.top(), 3);
    EXPECT_EQ(b.rect.height(), 12);  // round(17 x 0.7)
    EXPECT_EQ(b.rect.width(), ax.MDix(kMon + 570, kMon + 480) + 1);
    EXPECT_EQ(b.pen, kRedPen);
    EXPECT_EQ(b.fill, 0xFFFFFFu);
    EXPECT_TRUE(b.mix);
    EXPECT_FALSE(b.deadline);
    const QStringList hint = view.scene().BarHint(b).split(QLatin1Char('\n'));
    ASSERT_EQ(hint.size(), 6);
    EXPECT_EQ(hint[0], QStringLiteral("2024.01.08 08:00"));
    EXPECT_EQ(hint[1], QStringLiteral("2024.01.08 09:30"));
    EXPECT_EQ(hint[2], QStringLiteral("2024.01.08 08:30"));
    EXPECT_EQ(hint[5], kFirst + QStringLiteral("(td1:30tij0:30task1:0)"));
    // A task of no length still shows.
    EXPECT_EQ(bar(QStringLiteral("j12o346i2w7n88J1I1")).rect.width(), 2);
}

TEST_F(ChartViewTest, TaskDataOfFullCutAndMalformedNames) {
    struct Case {
        QString name;
        bool ok;
        std::int32_t op, taski, start;
    };
    const Case cases[] = {
        {kFirst, true, 345, 0, kMon + 480},
        {QStringLiteral("j12o346"), true, 346, 1, kMon + 720},  // the first bar it begins
        {QStringLiteral("j13o"), true, 400, 2, kMon + 1440 + 480},
        {QStringLiteral("j12x345"), false, 0, 0, 0},
        {QStringLiteral("j12o345i2w7n88J0I1zz"), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        TTaskDataRec d;
        QString error;
        ASSERT_EQ(view.scene().TaskData(c.name, d, &error), c.ok);
        if (!c.ok) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(d.op, c.op);
        EXPECT_EQ(d.wpi, 1);
        EXPECT_EQ(d.taski, c.taski);
        EXPECT_EQ(d.start, c.start);
        EXPECT_EQ(d.left, view.scene().layout.axis.MPix(c.start));
    }
}

TEST(ChartViewEmptyPlanTest, RowsShowBeforeTheEngineOrderedTheWorkplaces) {
    // A Start's empty plan: workplaces in the schedule, no order built yet.
    ChartFixture f;
    TJobUnitTestAccess::State(f.e).fSchedule.wpp[1].task.clear();
    TJobUnitTestAccess::State(f.e).fWppIndex.clear();
    TChartView view(f.e);
    view.resize(1200, 500);
    view.GrafRefresh(0, kMon, 1);
    ASSERT_EQ(view.scene().Headers().size(), 1u);
    EXPECT_EQ(view.scene().Headers()[0].text, QStringLiteral("1. Saw S1"));
}

TEST_F(ChartViewTest, OtherJobsFadeInTheOnlyJobView) {
    view.scene().onlyJob = true;
    view.scene().selJob = 13;
    view.GrafRefresh(0, kMon, 1);
    EXPECT_EQ(bar(kFirst).pen, BlendColor(kRedPen, 75, 0xFFFFFF));
    EXPECT_EQ(bar(QStringLiteral("j13o400")).pen, kRedPen);
}

TEST_F(ChartViewTest, PaintedPixels) {
    view.SetHighlightNonWorking(true);
    view.GrafRefresh(0, kMon, 1);
    const TChartBar& b = bar(kFirst);
    // Inside the bar its fill, on its left edge its pen.
    EXPECT_EQ(pixel(view.Pa2, b.rect.center()), qRgb(255, 255, 255));
    EXPECT_EQ(pixel(view.Pa2, QPoint(b.rect.left(), b.rect.center().y())), qRgb(255, 0, 0));
    // Its mix triangle in the top left corner, inside the pen.
    EXPECT_EQ(pixel(view.Pa2, b.rect.topLeft() + QPoint(2, 2)), qRgb(128, 128, 128));
    EXPECT_EQ(pixel(view.Pa2, b.rect.topLeft() + QPoint(5, 5)), qRgb(255, 255, 255));
    // Monday 03:00 is outside the working hours: the work line.
    const int x = view.scene().layout.axis.MPix(kMon + 180);
    EXPECT_EQ(pixel(view.Pa2, QPoint(x, 2)), qRgb(182, 165, 126));
    // Monday 07:00 is working time: no line.
    EXPECT_EQ(pixel(view.Pa2, QPoint(view.scene().layout.axis.MPix(kMon + 420), 2)), qRgb(245, 250, 252));
}

TEST_F(ChartViewTest, CompressedAxisDrawsARedLineAfterAHiddenWeekend) {
    view.SetCompressed(true, QStringLiteral("AAAAA000"));
    view.GrafRefresh(0, kMon, 1);
    // The next Monday: the canvas begins at the plan start's weekend, which maps to nothing.
    const TScaleDay* monday = nullptr;
    for (const TScaleDay& d : view.scene().Days())
        if (d.m == kMon + 7 * 1440) monday = &d;
    ASSERT_NE(monday, nullptr);
    EXPECT_TRUE(monday->redLine);
    EXPECT_EQ(pixel(view.Pa1, QPoint(monday->x, 50)), qRgb(255, 0, 0));
    // Friday 14:00 and Monday 06:00 meet.
    const TTimeAxis& ax = view.scene().layout.axis;
    EXPECT_EQ(ax.MPix(kMon - 3 * 1440 + 840), ax.MPix(kMon + 360));
}

TEST_F(ChartViewTest, SelectionDrawsTheJobStripAndThickensTheJobsBars) {
    view.SelectTask(kFirst);
    const std::vector<TChartBar>& strip = view.scene().StripBars();
    ASSERT_EQ(strip.size(), 2u);  // the job's two tasks; the other job's stays out
    EXPECT_EQ(strip[0].name, kFirst);
    EXPECT_EQ(strip[0].fill, TChartScene::kStripSelected);
    EXPECT_EQ(strip[0].rect.top(), 42);
    EXPECT_EQ(strip[1].fill, TChartScene::kStripFill);
    EXPECT_EQ(bar(kFirst).penWidth, 2);
    EXPECT_EQ(bar(QStringLiteral("j13o400")).penWidth, 1);
    EXPECT_EQ(view.lbStart->text(), QStringLiteral("2024.01.08 08:00"));
    EXPECT_EQ(view.lbTd->text(), QStringLiteral("00:00, 01:30 , 00:30"));
    view.SelectTask(QString());
    EXPECT_TRUE(view.scene().StripBars().empty());
    EXPECT_EQ(bar(kFirst).penWidth, 1);
    EXPECT_TRUE(view.lbStart->text().isEmpty());
}

TEST_F(ChartViewTest, ScrollingShiftsInsideTheDrawnRangeAndRedrawsOutsideIt) {
    const TTimeAxis& ax = view.scene().layout.axis;
    const std::int32_t centre = ax.aStartM;
    const int span = ax.Span();
    view.S_H->setValue(centre + span / 2);
    EXPECT_EQ(ax.aStartM, centre);
    EXPECT_EQ(view.Pa2->x(), ax.CanvasLeftAt(centre + span / 2));
    view.S_H->setValue(centre + span + 60);
    EXPECT_EQ(ax.aStartM, centre + span + 60);

    // The bar's hint: where the view is, the plan's span (its stop day
    // included) and the range the bar scrolls over.
    const QStringList hint = view.S_H->toolTip().split(QLatin1Char('\n'));
    ASSERT_EQ(hint.size(), 3);
    EXPECT_EQ(hint[0], QStringLiteral("position: ") + MinToStr(centre + span + 60));
    EXPECT_EQ(hint[1], QStringLiteral("start-stop: 2024.01.08 - 2024.01.13"));
    EXPECT_EQ(hint[2], QStringLiteral("min-max: ") + MinToDateStr(view.S_H->minimum()) + QStringLiteral(" - ") +
                           MinToDateStr(view.S_H->maximum()));
}

TEST_F(ChartViewTest, RedrawAfterACommandKeepsTheView) {
    const std::int32_t at = view.S_H->value() + 600;
    view.S_H->setValue(at);
    for (int i = 0; i < 3; ++i) view.MyRefresh();
    EXPECT_EQ(view.S_H->value(), at);
}

TEST_F(ChartViewTest, TheWheelMovesAtLeastOneRowPerNotch) {
    ASSERT_GT(view.S_V->maximum(), 2);
    const QPoint at(600, 200);
    QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.S_V->value(), 1 + std::max(1, QApplication::wheelScrollLines() / 11));
}

TEST_F(ChartViewTest, LayoutJsonReportsGeometryRowsAndBars) {
    view.SelectTask(kFirst);
    const QJsonObject json = view.scene().LayoutJson();
    EXPECT_EQ(json.value(QStringLiteral("aPlanW")).toInt(), 1200 - 185 - 2 - 1);
    EXPECT_EQ(json.value(QStringLiteral("aRowCount")).toInt(), 1);
    const QJsonArray rows = json.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("1. Saw S1"));
    QJsonObject first, strip;
    for (const QJsonValue& v : json.value(QStringLiteral("bars")).toArray()) {
        const QJsonObject b = v.toObject();
        if (b.value(QStringLiteral("name")).toString() != kFirst) continue;
        (b.value(QStringLiteral("canvas")).toString() == QStringLiteral("chart") ? first : strip) = b;
    }
    EXPECT_EQ(first.value(QStringLiteral("fill")).toString(), QStringLiteral("#404040"));  // the selected bar
    EXPECT_EQ(first.value(QStringLiteral("pen")).toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(first.value(QStringLiteral("top")).toInt(), 3);
    EXPECT_EQ(strip.value(QStringLiteral("fill")).toString(), QStringLiteral("#404040"));
    EXPECT_EQ(strip.value(QStringLiteral("top")).toInt(), 42);
}

// The selected job is found at a glance: the selected bar dark (purple for a
// deadline job), the job's other bars light gray, other jobs as they were;
// a late job's bars report their lateness and carry it in the hint.
TEST_F(ChartViewTest, SelectedJobFillsAndLateMarks) {
    auto& jobs = TJobUnitTestAccess::State(f.e).fJobList;
    jobs[1].stop = kMon + 1440 + 540;
    jobs[1].db_stop = kMon + 1440 + 480;  // job 13 an hour late
    view.GrafRefresh(0, kMon, 1);
    const auto fills = [this] {
        std::map<std::string, std::string> m;
        for (const QJsonValue& v : view.scene().LayoutJson().value(QStringLiteral("bars")).toArray()) {
            const QJsonObject b = v.toObject();
            if (b.value(QStringLiteral("canvas")).toString() == QStringLiteral("chart"))
                m[b.value(QStringLiteral("name")).toString().section(QLatin1Char('i'), 0, 0).toStdString()] =
                    b.value(QStringLiteral("fill")).toString().toStdString();
        }
        return m;
    };
    const struct {
        const char* what;
        bool deadline;
        QString select;
        std::map<std::string, std::string> fills;
    } cases[] = {
        {"selected", false, kFirst, {{"j12o345", "#404040"}, {"j12o346", "#cfcfcf"}, {"j13o400", "#ffffff"}}},
        {"deadline job", true, kFirst, {{"j12o345", "#8000ff"}, {"j12o346", "#cfcfcf"}, {"j13o400", "#ffffff"}}},
        {"cleared", false, QString(), {{"j12o345", "#ffffff"}, {"j12o346", "#ffffff"}, {"j13o400", "#ffffff"}}},
    };
    for (const auto& c : cases) {
        jobs[0].deadline = c.deadline ? 1 : 0;
        view.SelectTask(c.select);
        EXPECT_EQ(fills(), c.fills) << c.what;
    }
    for (const QJsonValue& v : view.scene().LayoutJson().value(QStringLiteral("bars")).toArray()) {
        const QJsonObject b = v.toObject();
        EXPECT_EQ(b.value(QStringLiteral("late_minutes")).toInt(),
                  b.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("j13o")) ? 60 : 0)
            << b.value(QStringLiteral("name")).toString().toStdString();
    }
    EXPECT_TRUE(view.scene().BarHint(bar(QStringLiteral("j13o400"))).contains(QStringLiteral("Late: 1h 00m")));
    EXPECT_FALSE(view.scene().BarHint(bar(kFirst)).contains(QStringLiteral("Late")));
}

// The plan start is drawn as a green "now" line and reported as now_x while
// the drawn window holds it; a window a month later reports null.
TEST_F(ChartViewTest, NowLineAtThePlanStart) {
    struct Case {
        const char* what;
        std::int32_t viewStart;
        bool inView;
    };
    for (const Case& c : {Case{"a day before the start", kMon - 1440, true},
                          Case{"a month after the start", kMon + 30 * 1440, false}}) {
        SCOPED_TRACE(c.what);
        view.GrafRefresh(0, c.viewStart, 1);
        const QJsonValue nowX = view.scene().LayoutJson().value(QStringLiteral("now_x"));
        if (!c.inView) {
            EXPECT_TRUE(nowX.isNull());
            continue;
        }
        ASSERT_TRUE(nowX.isDouble());
        EXPECT_EQ(nowX.toInt(), view.scene().layout.axis.MPix(kMon));
        EXPECT_EQ(pixel(view.Pa2, QPoint(nowX.toInt(), 8)), qRgb(0, 100, 0));
        EXPECT_EQ(pixel(view.Pa2, QPoint(nowX.toInt() + 1, 8)), qRgb(0, 100, 0));
    }
}

// A bar wide enough carries its job's name, in black on a light fill and in
// white on the dark fill of the selected bar; a narrow bar carries none.
TEST(ChartLabelTest, OnlyWideBarsCarryTheirJobName) {
    ChartFixture f;
    TJobUnitTestAccess::State(f.e).fJobList[0].name.assign("Job-12");
    TJobUnitTestAccess::State(f.e).fJobList[1].name.assign("Job-13");
    // Wednesday 07:00 for six hours: over a hundred pixels at the default zoom.
    f.addTask(13, 401, 0, kMon + 2 * 1440 + 420, 360, 360);
    TChartView view{f.e};
    view.resize(1200, 500);
    view.GrafRefresh(0, kMon, 1);
    const TChartScene& scene = view.scene();
    const QString wideName = QStringLiteral("j13o401");
    const TChartBar* wide = scene.FindBar(wideName);
    const TChartBar* narrow = scene.FindBar(kFirst);
    ASSERT_TRUE(wide && narrow);
    ASSERT_GE(wide->rect.width(), 40);
    ASSERT_LT(narrow->rect.width(), 40);
    // Pixels of text colour inside a bar, clear of its outline.
    const auto textPixels = [&](const QString& name, bool white) {
        QImage image(scene.layout.axis.CanvasWidth(), 2 * scene.layout.rows.aRowH, QImage::Format_RGB32);
        QPainter p(&image);
        scene.PaintChart(p, image.rect());
        p.end();
        const QRect r = scene.FindBar(name)->rect.adjusted(2, 2, -2, -2);
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                const int lo = std::min({c.red(), c.green(), c.blue()});
                const int hi = std::max({c.red(), c.green(), c.blue()});
                n += white ? lo > 200 : hi < 100;
            }
        return n;
    };
    EXPECT_GT(textPixels(wideName, false), 0);
    EXPECT_EQ(textPixels(kFirst, false), 0);
    view.SelectTask(scene.FindBar(wideName)->name);
    ASSERT_EQ(scene.FindBar(wideName)->fill, TChartColors::kStripSelected);
    EXPECT_GT(textPixels(wideName, true), 0);
}

// ---- the waits of the selected job, marked in its strip ----

// Workplace 1 works around the clock, 2 from 06:00 to 14:00 on weekdays; the
// plan starts Monday 2024-01-08 06:00. Job 1 holds workplace 2 all Monday.
// Job 9 is done on 1 by 07:00, then waits on 2 behind job 1 until 14:00 and
// through the night until Tuesday 06:00, and ends at 07:00.
struct WaitsFixture {
    TF_JobUnit e;

    WaitsFixture() {
        TPlanState& s = TJobUnitTestAccess::State(e);
        s.fDays = {test::dayType("C", "00:00-00:00"), test::dayType("D", "06:00-14:00")};
        const auto wp = [](int id, const char* days) { return test::Workplace(id, days); };
        s.fWpList = {WorkplaceSentinel(), wp(1, "CCCCCCCC"), wp(2, "DDDDD000")};
        e.SetPlanStart(test::at(0, 6));
        Steps(e).ClearSchedule();
        Steps(e).AddAllWp();
        job(1, {{2, 480, test::at(0, 6)}});
        job(9, {{1, 60, test::at(0, 6)}, {2, 60, test::at(1, 6)}});
        Steps(e).CreateOpIndex();
        Steps(e).CreateNtIndex();
        for (int jobi = 0; jobi < 2; ++jobi) Steps(e).AddNTToSchedule(jobi, 0, 256 + jobi);
        s.fSchedule.pStart = test::at(0, 6);
        s.fSchedule.pStop = test::at(1, 7);
    }

    // Job `id` of one arc; its operations are id*100 + 1, 2, … in order.
    void job(int id, const std::vector<test::TimedOp>& ops) {
        TJobRec j;
        j.id = id;
        j.db_start = test::at(0, 6);
        j.db_stop = test::at(0, 8);
        test::AddTimedJob(e, j, ops);
    }
};

TEST(ChartStripWaits, MarkedWhereTheTimeWentWithTheJobInTheWay) {
    using test::at;
    WaitsFixture f;
    ASSERT_EQ(test::BrokenRules(f.e), "");
    TChartView view(f.e);
    view.resize(1200, 500);
    view.GrafRefresh(0, at(0, 0), 1);
    const TTimeAxis& ax = view.scene().layout.axis;
    const TChartBar* last = view.scene().FindBar(QStringLiteral("j9o902"));
    ASSERT_NE(last, nullptr);
    view.SelectTask(last->name);

    const QJsonArray waits = view.scene().LayoutJson().value(QStringLiteral("strip_waits")).toArray();
    ASSERT_EQ(waits.size(), 2);
    const QJsonObject machine = waits[0].toObject(), night = waits[1].toObject();
    EXPECT_EQ(machine.value(QStringLiteral("op")).toInt(), 902);
    EXPECT_EQ(machine.value(QStringLiteral("cause")).toString(), QStringLiteral("machine"));
    EXPECT_EQ(machine.value(QStringLiteral("minutes")).toInt(), 420);
    EXPECT_EQ(machine.value(QStringLiteral("behind_job")).toInt(), 1);
    EXPECT_EQ(machine.value(QStringLiteral("behind_op")).toInt(), 101);
    const int mx = machine.value(QStringLiteral("x")).toInt(), mw = machine.value(QStringLiteral("w")).toInt();
    EXPECT_EQ(mx, ax.MPix(at(0, 7)));  // where its first operation let go
    EXPECT_EQ(mx + mw, ax.MPix(at(0, 14)));
    EXPECT_EQ(night.value(QStringLiteral("cause")).toString(), QStringLiteral("calendar"));
    EXPECT_EQ(night.value(QStringLiteral("day")).toString(), QStringLiteral("night"));
    EXPECT_TRUE(night.value(QStringLiteral("behind_job")).isNull());
    const auto strip = std::find_if(view.scene().StripBars().begin(), view.scene().StripBars().end(),
                                    [](const TChartBar& b) { return b.op == 902; });
    ASSERT_NE(strip, view.scene().StripBars().end());
    EXPECT_EQ(night.value(QStringLiteral("x")).toInt() + night.value(QStringLiteral("w")).toInt(), strip->rect.left());
    // The waits and the two hours of work cover the chain, plan start to finish.
    const int waited = machine.value(QStringLiteral("minutes")).toInt() + night.value(QStringLiteral("minutes")).toInt();
    EXPECT_EQ(waited + 2 * 60, at(1, 7) - at(0, 6));

    // The hint over the machine mark names the operation in the way; the
    // strip's own bars stay on top of the marks.
    const TStripWait* hovered = view.scene().WaitAt(QPoint(mx + mw / 2, 47));
    ASSERT_NE(hovered, nullptr);
    EXPECT_TRUE(hovered->hint.contains(QStringLiteral("behind job 1, operation 101"))) << hovered->hint.toStdString();
    EXPECT_EQ(view.scene().StripAt(QPoint(strip->rect.left() + 2, 47)), &*strip);

    view.SelectTask(QString());
    EXPECT_TRUE(view.scene().LayoutJson().value(QStringLiteral("strip_waits")).toArray().isEmpty());
}

}  // namespace
}  // namespace merota
