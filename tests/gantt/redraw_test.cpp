// The chart redrawn by what changed, against a full redraw, after the
// commands of a planner on a generated plan in the test database.

#include "gantt/barindex.h"
#include "gantt/chartjson.h"

#include "common/enginetime.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QJsonDocument>

#include <functional>

namespace merota {
namespace {

class RedrawByChange : public test::DatabaseSuite {
protected:
    static void Lay(TBarIndex& index, const TBarIndex* like) {
        index.layout.clientWidth = 1600;
        index.layout.clientHeight = 900;
        if (like) {
            index.layout.rows.fFilterWP = like->layout.rows.fFilterWP;
            index.Select(like->Selected());
        }
    }
};

TEST_F(RedrawByChange, CommandsRedrawTheRowsTheyChangedAsAFullRedrawWould) {
    TF_JobUnit e;
    e.setDatabase(db_->db());
    test::GenerateSet(e, 7, false);
    test::StartOverSourceTables(e, DateToDt(QDate(2026, 1, 5)) + 0.25);
    e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));
    const std::int32_t from = e.plan().fStartAt;

    TBarIndex shown(e);
    Lay(shown, nullptr);
    shown.GrafRefresh(0, from, 1);
    std::vector<int> rows;
    QObject::connect(&e, &TF_JobUnit::planChanged,
                     [&rows](const TPlanChange& c) { rows.insert(rows.end(), c.rows.begin(), c.rows.end()); });
    // A task on the canvas, with room after it, as the planner would pick it.
    ASSERT_GT(shown.Bars().size(), 10u);
    const TChartBar picked = shown.Bars()[shown.Bars().size() / 2];
    shown.Select(picked.name);
    TTaskDataRec d;
    ASSERT_TRUE(ParseBarName(picked.name, d).full() && FillTaskTimes(e.plan().fSchedule, d));

    // A command closed as the chart closes its commands: the noted job, every row checked.
    auto closed = [&e](int job, const std::function<void()>& change) {
        change();
        TPlanEdit edit(e, {TPlanEdit::kAllRows, true, 1, false});
        edit.note(job);
        edit.commit();
    };
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {
        {"shift", [&] { closed(d.job, [&] { ASSERT_TRUE(e.MoveOpToDate(d.op, d.start + 240, true)); }); }},
        {"resolve one",
         [&] {
             TTaskDataRec t;
             ASSERT_TRUE(ParseBarName(shown.Selected(), t).full());
             closed(d.job, [&] { Steps(e).CapOneSchedule(t.wpi, t.taski); });
         }},
        {"compact",
         [&] {
             TTaskDataRec t;
             ASSERT_TRUE(ParseBarName(shown.Selected(), t).full() && FillTaskTimes(e.plan().fSchedule, t));
             e.CapCompactLeft(t, false);
         }},
        {"undo", [&] { e.HistoryStep(-1); }},
    };
    int incremental = 0;
    for (const Step& s : steps) {
        rows.clear();
        s.run();
        if (HasFatalFailure()) return;
        // The selection follows its operation, as the window's LoadStatus does.
        bool full = true;
        shown.RefreshRows(rows, from, 1, &full);
        incremental += !full;
        TTaskDataRec now;
        for (const TChartBar& b : shown.Bars())
            if (ParseBarName(b.name, now).full() && now.op == d.op) shown.Select(b.name);
        TBarIndex fresh(e);
        Lay(fresh, &shown);
        fresh.GrafRefresh(0, from, 1);
        fresh.Select(shown.Selected());
        EXPECT_EQ(shown.Bars(), fresh.Bars()) << s.what;
        EXPECT_EQ(shown.StripBars(), fresh.StripBars()) << s.what;
        EXPECT_EQ(QJsonDocument(ChartLayoutJson(shown)).toJson(), QJsonDocument(ChartLayoutJson(fresh)).toJson())
            << s.what;
    }
    // Not every command needs the full redraw.
    EXPECT_GT(incremental, 0);
}

}  // namespace
}  // namespace merota
