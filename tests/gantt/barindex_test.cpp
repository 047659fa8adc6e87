/*
 * Checks TBarIndex, which places a schedule's bars on the chart canvas and finds them again by
 * point, by row and column range, by name and by operation row. Each test builds the same Fixture.
 * The Fixture sets the job unit's state directly through TJobUnitTestAccess and then runs a full
 * GrafRefresh. The last test also rebuilds only the changed rows with RefreshRows and compares the
 * result with a fresh index built over the same layout.
 */
#include "gantt/barindex.h"

#include "common/enginetime.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

// Lets gtest print QString values in failure messages as quoted text. gtest finds PrintTo by
// argument-dependent lookup, so it sits in QString's global namespace and not in merota.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace merota {
namespace {

// Every task time below is kMon plus minutes, with 1440 minutes to a day, so kMon + 1440 + 480 is
// Tuesday 08:00.
const std::int32_t kMon = DtToMin(45299.0);  // Monday 2024-01-08 00:00

// Two workplaces: "Saw" (row 1) with job 12's 08:00-09:30 task, job 13's
// 08:20-08:50 task over it and job 12's task of no length at 12:00, and on
// Tuesday job 13's 08:00 task; "Mill" (row 2) with nothing planned.
struct Fixture {
    TF_JobUnit e;
    // Declared after e because members are built in declaration order and the index is constructed
    // over the job unit.
    TBarIndex index{e};

    Fixture() {
        auto& st = TJobUnitTestAccess::State(e);
        // One day type 'A' with a single working interval, whose length 480 is also stored in
        // sumlen and DayLen.
        TDaysRec a;
        a.typ = u'A';
        a.intcnt = 1;
        a.interval[1] = {360, 840, 480};
        a.sumlen = 480;
        a.DayLen = 480;
        st.fDays = {a};
        TWPRec saw, mill;
        saw.id = saw.ma.id = 7;
        saw.name = saw.ma.name = "Saw";
        mill.id = mill.ma.id = 8;
        mill.name = mill.ma.name = "Mill";
        saw.ma.days = mill.ma.days = "AAAAA000";
        // Slot 0 of the workplace list holds the sentinel, so Saw and Mill sit at slots 1 and 2,
        // matching wpp[1], wpp[2] and the identity fWppIndex.
        st.fWpList = {WorkplaceSentinel(), saw, mill};
        st.fSchedule.wpp.resize(3);
        st.fSchedule.wpp[1].wp = 7;
        st.fSchedule.wpp[2].wp = 8;
        st.fWppIndex = {0, 1, 2};
        st.fStartAt = st.fSchedule.pStart = kMon;
        // The plan spans five days from kMon.
        st.fSchedule.pStop = kMon + 5 * 1440;
        st.fSchedule.jobcnt = 2;
        // Jobs 12 and 13 each get one arc with id job * 10 and two operation entries, which the nt
        // and opi fields set in addTask refer to.
        for (int id : {12, 13}) {
            TJobRec job;
            job.id = id;
            job.nt.resize(1);
            job.nt[0].id = id * 10;
            job.nt[0].op.resize(2);
            st.fJobList.push_back(job);
        }
        // All four tasks go into wpp[1], which is Saw. Job 12's first task starts at minute 480
        // and runs 90 minutes, so stop is 570, and job 13's task from 500 to 530 lies inside it.
        addTask(12, 345, 0, kMon + 480, 90);
        addTask(13, 401, 0, kMon + 500, 30);
        addTask(12, 346, 1, kMon + 720, 0);
        addTask(13, 400, 1, kMon + 1440 + 480, 60);
        // The canvas size is set before GrafRefresh so that the bars' rectangles are computed for
        // it.
        index.layout.clientWidth = 1200;
        index.layout.clientHeight = 547;
        index.GrafRefresh(0, kMon, 1);
    }

    void addTask(int job, int op, int opi, std::int32_t start, int td) {
        TTaskRec t;
        t.active = 1;
        t.start = start;
        t.stopMa = t.stop = start + td;
        t.td = t.tij = td;
        t.job = job;
        t.jobi = job == 12 ? 0 : 1;
        t.nt = job * 10;
        t.op = op;
        t.opi = opi;
        TJobUnitTestAccess::State(e).fSchedule.wpp[1].task.push_back(t);
    }
    // Gives the pixel column of a minute on the chart's time axis, used to aim points and column
    // ranges at known times.
    int x(std::int32_t minute) const { return index.layout.axis.MPix(minute); }
    // The operation of a bar name, or "-" for none.
    static QString Op(const TChartBar* b) {
        if (!b) return QStringLiteral("-");
        // Returns the text between the first 'o' and the next 'i', so "j12o345i..." gives "345".
        return b->name.section(QLatin1Char('o'), 1).section(QLatin1Char('i'), 0, 0);
    }
};

TEST(BarIndex, BarUnderAPoint) {
    Fixture f;
    // A prefix of the bar's name is enough for FindBar, which returns the bar with its full name.
    const TChartBar* saw = f.index.FindBar(QStringLiteral("j12o345i"));
    ASSERT_NE(saw, nullptr);
    const QRect r = saw->rect;
    const int y = r.center().y();
    struct Case {
        const char* what;
        QPoint at;
        const char* op;
    } cases[] = {
        {"inside job 12's bar only", {r.left() + 2, y}, "345"},
        {"its left edge", {r.left(), y}, "345"},
        {"a pixel left of it", {r.left() - 1, y}, "-"},
        {"its right edge", {r.right(), y}, "345"},
        {"a pixel right of it", {r.right() + 1, y}, "-"},
        {"its top edge", {r.left() + 2, r.top()}, "345"},
        {"above it, in the same row", {r.left() + 2, r.top() - 1}, "-"},
        {"where job 13's bar lies over it", {f.x(kMon + 510), y}, "401"},
        {"the bar of no length", {f.x(kMon + 720), y}, "346"},
        {"the empty Mill row", {f.x(kMon + 480), y + f.index.layout.rows.aRowH}, "-"},
        {"above the canvas", {r.left() + 2, -1}, "-"},
        {"below every row", {r.left() + 2, 100000}, "-"},
    };
    // Edges are inclusive: a point on the left, right or top edge hits the bar, and one pixel past
    // it misses. Where job 13's bar overlaps job 12's, BarAt returns job 13's bar. Adding aRowH
    // lands in the Mill row, which has no bars.
    for (const Case& c : cases) EXPECT_EQ(Fixture::Op(f.index.BarAt(c.at)), QString::fromLatin1(c.op)) << c.what;
}

TEST(BarIndex, BarsOfARowInAColumnRange) {
    Fixture f;
    struct Case {
        const char* what;
        int row;
        std::int32_t from, to;
        const char* ops;  // bars meeting the columns, in order of their left edge
    } cases[] = {
        {"Monday morning", 1, kMon + 420, kMon + 780, "345 401 346"},
        {"from inside the long bar", 1, kMon + 560, kMon + 600, "345"},
        {"between two bars", 1, kMon + 600, kMon + 700, ""},
        {"Tuesday", 1, kMon + 1440, kMon + 2 * 1440, "400"},
        {"the empty row", 2, kMon, kMon + 3 * 1440, ""},
        {"a row off the canvas", 1000, kMon, kMon + 3 * 1440, ""},
    };
    for (const Case& c : cases) {
        const int x1 = f.x(c.from), x2 = f.x(c.to);
        QStringList ops;
        // RowBars may return bars that end before x1, so the loop keeps only those with right >=
        // x1, but no returned bar may start after x2. From kMon + 560 to kMon + 600 only 345
        // remains, since 401 ends at minute 530.
        for (const TChartBar& b : f.index.RowBars(c.row, x1, x2)) {
            EXPECT_LE(b.rect.left(), x2) << c.what;
            if (b.rect.right() >= x1) ops << Fixture::Op(&b);
        }
        EXPECT_EQ(ops.join(QLatin1Char(' ')), QString::fromLatin1(c.ops)) << c.what;
    }
}

TEST(BarIndex, BarByNameAndTheRowOfItsOperation) {
    Fixture f;
    // Takes the full name of job 13's Tuesday bar from the index, so the checks after the loop use
    // an exact name.
    const QString full = f.index.FindBar(QStringLiteral("j13o400i"))->name;
    struct Case {
        const char* name;
        const char* op;  // FindBar
        int row;         // OperationRow
    } cases[] = {
        {"", "-", -1},
        {"j12o345i", "345", 1},  // a cut name: the first bar it begins
        {"j12o", "345", -1},     // a job's prefix names no operation
        {"j99o9i", "-", -1},     // not planned
        {"x12", "-", -1},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(Fixture::Op(f.index.FindBar(name)), QString::fromLatin1(c.op)) << c.name;
        // OperationRow gives the chart row of a named operation, or -1 when the name is empty, is
        // only a job prefix, is unplanned or is malformed.
        EXPECT_EQ(f.index.OperationRow(name), c.row) << c.name;
    }
    EXPECT_EQ(f.index.FindBar(full)->name, full);
    EXPECT_EQ(f.index.OperationRow(full), 1);
    // A name left over from before a change (its task now holds another
    // operation) still finds its operation's row.
    EXPECT_EQ(f.index.OperationRow(BarName(13, 400, 0, 7, 130, 0, 1)), 1);
    // Hidden by the filter: nowhere to go.
    f.index.layout.rows.fFilterWP = QStringLiteral("[8]");
    // The filter takes effect only when the index is rebuilt. With only workplace 8 shown, Saw's
    // operations have no row.
    f.index.GrafRefresh(0, kMon, 1);
    EXPECT_EQ(f.index.OperationRow(full), -1);
}

// Rebuilding the changed rows leaves the index as a full redraw does; a
// change that adds a row (a conflict) redraws everything.
TEST(BarIndex, ChangedRowsAgreeWithAFullRedraw) {
    Fixture f;
    // The cases change these tasks in turn without resetting them, so each case starts from the
    // state the one before left.
    auto& tasks = TJobUnitTestAccess::State(f.e).fSchedule.wpp[1].task;
    struct Case {
        const char* what;
        void (*change)(std::vector<TTaskRec>&);
        bool full;
    } cases[] = {
        {"a task moved later", [](std::vector<TTaskRec>& t) { t[0].start += 60, t[0].stopMa += 60, t[0].stop += 60; },
         false},
        {"a task out of the plan", [](std::vector<TTaskRec>& t) { t[2].active = 0; }, false},
        {"a task into a conflict row", [](std::vector<TTaskRec>& t) { t[1].vmai = 1; }, true},
    };
    for (const Case& c : cases) {
        c.change(tasks);
        // A task with vmai 1 needs a conflict row, so Saw's hvma is raised to 1, and RefreshRows
        // must then report a full redraw.
        if (c.full) TJobUnitTestAccess::State(f.e).fSchedule.wpp[1].hvma = 1;
        bool full = false;
        // Only row 1 is rebuilt, and full reports whether the whole index had to be redrawn
        // instead.
        f.index.RefreshRows({1}, kMon, 1, &full);
        EXPECT_EQ(full, c.full) << c.what;
        TBarIndex fresh(f.e);
        // The fresh index copies the layout, including its filter and sizes, so both indexes are
        // built for the same canvas.
        fresh.layout = f.index.layout;
        fresh.GrafRefresh(0, kMon, 1);
        EXPECT_EQ(f.index.Bars(), fresh.Bars()) << c.what;
        EXPECT_EQ(f.index.Headers(), fresh.Headers()) << c.what;
    }
}

}  // namespace
}  // namespace merota
