// "Resolve conflicts by tasks start" on generated plans, set against a slow
// walk that reads the start order literally: every pass re-sorts it, then
// reads it position by position as the moves leave it, re-sorting after every
// move. Ties in the order and entries that a move carries across the walk's
// position make any shortcut show here as a different plan.
#include "common/convert.h"
#include "common/enginetime.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "engine/exchange/testdata.h"
#include "testdb.h"

#include <QDate>
#include <QtGlobal>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace merota {
namespace {

struct Case {
    const char* name;
    bool big;
    quint32 seed;
    int presses;  // at most this many presses of the command
};

// Every task slot with its times and rows, in row and slot order.
using Plan = std::vector<std::tuple<int, int, int, int, int, int, int, int, int>>;

Plan PlanOf(const TF_JobUnit& e) {
    Plan p;
    for (int w = 0; w < static_cast<int>(e.plan().fSchedule.wpp.size()); ++w) {
        const auto& tasks = e.plan().fSchedule.wpp[static_cast<std::size_t>(w)].task;
        for (const TTaskRec& t : tasks)
            p.emplace_back(w, t.op, t.active, t.start, t.stopMa, t.stop, t.mai, t.vmai, t.konflikt);
    }
    return p;
}

// The earliest-starting entry on a conflict row, as the command is pressed on it.
std::pair<int, int> FirstConflict(const TF_JobUnit& e) {
    std::pair<int, int> best{-1, -1};
    std::int32_t start = INT_MAX;
    for (int w = 1; w < static_cast<int>(e.plan().fSchedule.wpp.size()); ++w) {
        const TWppRec& row = e.plan().fSchedule.wpp[static_cast<std::size_t>(w)];
        if (row.wp == 0) continue;
        for (int i = 0; i < static_cast<int>(row.task.size()); ++i) {
            const TTaskRec& t = row.task[static_cast<std::size_t>(i)];
            if (t.active != 0 && t.vmai > 0 && t.start < start) {
                start = t.start;
                best = {w, i};
            }
        }
    }
    return best;
}

bool FromEnd(const TF_JobUnit& e, const TTaskRec& t) {
    const TJobRec& job = e.plan().fJobList.at(static_cast<std::size_t>(t.jobi));
    return job.deadline == 1 || job.shtyp == 1;
}

// calls: the walk ends before its call number calls + 1, as a stop request does.
void LiteralByStart(TF_JobUnit& e, int wpi, int taski, int calls = INT_MAX) {
    const TTaskRec sel =
        e.plan().fSchedule.wpp.at(static_cast<std::size_t>(wpi)).task.at(static_cast<std::size_t>(taski));
    const bool fromEnd = FromEnd(e, sel);
    const auto downstream = [&](const TTaskRec& t) { return fromEnd ? t.start <= sel.start : t.start >= sel.start; };
    std::set<std::pair<int, int>> leave;
    for (int w = 0; w < static_cast<int>(e.plan().fSchedule.wpp.size()); ++w) {
        const auto& tasks = e.plan().fSchedule.wpp[static_cast<std::size_t>(w)].task;
        for (int i = 0; i < static_cast<int>(tasks.size()); ++i) {
            const TTaskRec& t = tasks[static_cast<std::size_t>(i)];
            if (t.vmai > 0 && t.job != sel.job && downstream(t)) leave.insert({w, i});
        }
    }
    Steps(e).CapOneScheduleByStart(wpi, taski);
    for (bool moved = true; moved && calls > 0;) {
        moved = false;
        Steps(e).ResortStartStop();
        const int n = static_cast<int>(e.plan().fShOpStartIndex.size());
        for (int s = 0; s < n; ++s) {
            const int pos = e.plan().fShOpStartIndex.at(static_cast<std::size_t>(fromEnd ? n - 1 - s : s));
            const TShIndRec r = e.plan().fShIndList.at(static_cast<std::size_t>(pos));
            const TWppRec& row = e.plan().fSchedule.wpp.at(static_cast<std::size_t>(r.wpi));
            const TTaskRec& t = row.task.at(static_cast<std::size_t>(r.taski));
            if (t.active == 0 || row.wp == 0 || t.vmai < 1 || !downstream(t) || leave.count({r.wpi, r.taski}))
                continue;
            if (calls-- == 0) break;
            if (Steps(e).CapOneScheduleByStart(r.wpi, r.taski)) moved = true;
            Steps(e).ResortOpStartIndex();
        }
    }
    // The command's closing: the re-check, the summary and the indexes built afresh.
    Steps(e).AllControlKonflikt(-1);
    Steps(e).SumarSchedule(0, true);
    Steps(e).CreateShIndex();
}

class ByStartWalk : public test::DatabaseSuite, public ::testing::WithParamInterface<Case> {
protected:
    // A fresh engine over freshly generated data with every sequence brought
    // in unresolved, as a planner has it before pressing the command.
    void Prepare(TF_JobUnit& e) {
        e.setDatabase(db_->db());
        test::GenerateSet(e, GetParam().seed, GetParam().big);
        const double start = DateToDt(QDate(2026, 1, 5)) + 0.25;
        test::StartOverSourceTables(e, start);
        e.ScheduleSequences(e.MarkJobNTRows(-1));
    }
};

// Pressed again while the conflicts get fewer, as with --until-clear.
TEST_P(ByStartWalk, PlansEqualTheLiteralWalk) {
    TF_JobUnit fast, literal;
    Prepare(fast);
    Prepare(literal);
    ASSERT_EQ(PlanOf(fast), PlanOf(literal));
    ASSERT_GT(test::ConflictTasks(fast), 0);
    // MEROTA_BIG_PRESSES=1000 follows the big set to the end (minutes).
    const int presses = GetParam().big ? qEnvironmentVariableIntValue("MEROTA_BIG_PRESSES") : 0;
    for (int press = 1, left = test::ConflictTasks(fast); press <= (presses > 0 ? presses : GetParam().presses);
         ++press) {
        const auto [w, i] = FirstConflict(fast);
        ASSERT_EQ(FirstConflict(literal), std::make_pair(w, i));
        if (w < 0) break;
        fast.CapScheduleByStart(w, i);
        LiteralByStart(literal, w, i);
        ASSERT_EQ(PlanOf(fast), PlanOf(literal)) << "press " << press;
        const int now = test::ConflictTasks(fast);
        if (now == 0 || now >= left) break;
        left = now;
    }
}

// A stop request ends the walk between two calls with the command's closing
// run: the plan is the literal walk's cut at the same call.
TEST_P(ByStartWalk, StopsBetweenCallsWithAWholePlan) {
    if (GetParam().big) GTEST_SKIP() << "the small sets show it";
    for (const int calls : {0, 1, 7, 40}) {
        TF_JobUnit fast, literal;
        Prepare(fast);
        Prepare(literal);
        const auto [w, i] = FirstConflict(fast);
        ASSERT_GE(w, 0);
        int asked = 0;
        fast.setStopCheck([&] { return ++asked > calls; });
        const bool finished = fast.CapScheduleByStart(w, i);
        LiteralByStart(literal, w, i, calls);
        EXPECT_EQ(PlanOf(fast), PlanOf(literal)) << calls << " calls";
        if (!finished) {
            EXPECT_EQ(asked, calls + 1) << "asked again after the stop";
        } else {
            // The walk needed no more calls than that: the whole command ran.
            TF_JobUnit whole;
            Prepare(whole);
            LiteralByStart(whole, w, i);
            EXPECT_EQ(PlanOf(fast), PlanOf(whole)) << calls << " calls";
        }
        // A stopped walk leaves the conflicts for the next press.
        fast.setStopCheck({});
        if (!finished && FirstConflict(fast).first >= 0) {
            const auto [w2, i2] = FirstConflict(fast);
            EXPECT_TRUE(fast.CapScheduleByStart(w2, i2));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, ByStartWalk,
                         ::testing::Values(Case{"small1", false, 1, 1000}, Case{"small2", false, 2, 1000},
                                           Case{"small3", false, 3, 1000}, Case{"small4", false, 4, 1000},
                                           Case{"small5", false, 5, 1000}, Case{"bigS1", true, 7, 3}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace merota
