// The row indexes of conflict resolution set against the plain scans of a
// row: the interval index against a literal overlap test, and whole plans
// resolved with the indexes against the same plans resolved with every
// check reading the whole row (a missed task, a stale entry or a different
// partner shows as a different plan).
#include "common/convert.h"
#include "common/enginetime.h"
#include "engine/core/intervalindex.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "engine/exchange/testdata.h"
#include "testdb.h"

#include <QDate>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace merota {
namespace {

TEST(IntervalIndex, ReportsEveryIntervalThatMeetsTheQuery) {
    struct Case {
        unsigned seed;
        int count, span, longest;
    };
    // Short tasks on a long row, crowded rows, and a few long tasks among short ones.
    for (const Case c : {Case{1, 500, 100000, 100}, Case{2, 300, 1000, 400}, Case{3, 50, 200, 5},
                         Case{4, 1000, 50000, 20000}, Case{5, 1, 10, 10}}) {
        SCOPED_TRACE(c.seed);
        std::mt19937 random(c.seed);
        std::vector<std::pair<std::int32_t, std::int32_t>> spans;
        TIntervalIndex index;
        for (int i = 0; i < c.count; ++i) {
            const std::int32_t a = static_cast<std::int32_t>(random() % c.span);
            // Zero-length spans and spans given end first come too.
            const std::int32_t b = a + static_cast<std::int32_t>(random() % (c.longest + 1));
            spans.emplace_back(i % 7 == 0 ? b : a, i % 7 == 0 ? a : b);
            index.add(spans.back().first, spans.back().second, i);
        }
        index.build();
        for (int q = 0; q < 300; ++q) {
            const std::int32_t k1 = static_cast<std::int32_t>(random() % (c.span + 200)) - 100;
            const std::int32_t k2 = k1 + static_cast<std::int32_t>(random() % 300);
            std::vector<int> found;
            index.query(k1, k2, [&](std::int32_t id) { found.push_back(id); });
            std::sort(found.begin(), found.end());
            std::vector<int> want;
            for (int i = 0; i < c.count; ++i) {
                const auto [a, b] = spans[static_cast<std::size_t>(i)];
                if (std::min(a, b) <= k2 && std::max(a, b) >= k1) want.push_back(i);
            }
            ASSERT_EQ(found, want) << "query " << k1 << ".." << k2;
            // Every overlap the checks test is among them.
            for (int i = 0; i < c.count; ++i) {
                const auto [a, b] = spans[static_cast<std::size_t>(i)];
                if (TF_JobUnit::Overlay(a, b, k1, k2)) {
                    ASSERT_TRUE(std::binary_search(found.begin(), found.end(), i));
                }
            }
        }
    }
}

struct PlanCase {
    const char* name;
    bool big;
    quint32 seed;
    bool oneWorkplace;  // every operation on the first workplace
    // Demands such as 0.3 and 0.7 on a workplace of capacity 1.5: sums of
    // tasks with equal times then round by their order.
    bool fractional = false;
};

using Plan = std::vector<std::tuple<int, int, int, int, int, int, int, int, int>>;

Plan PlanOf(const TF_JobUnit& e) {
    Plan p;
    for (int w = 0; w < static_cast<int>(e.plan().fSchedule.wpp.size()); ++w)
        for (const TTaskRec& t : e.plan().fSchedule.wpp[static_cast<std::size_t>(w)].task)
            p.emplace_back(w, t.op, t.active, t.start, t.stopMa, t.stop, t.mai, t.vmai, t.konflikt);
    return p;
}

class RowIndexPlans : public test::DatabaseSuite, public ::testing::WithParamInterface<PlanCase> {
protected:
    void Generate() {
        TF_JobUnit e;
        e.setDatabase(db_->db());
        test::GenerateSet(e, GetParam().seed, GetParam().big);
        if (GetParam().oneWorkplace) {
            QSqlQuery q(db_->db());
            ASSERT_TRUE(q.exec(QStringLiteral(
                "update toperation set opr_wkp_id = (select min(wkp_id) from tworkplace where wkp_id > 0)")));
        }
        if (GetParam().fractional) {
            QSqlQuery q(db_->db());
            ASSERT_TRUE(q.exec(QStringLiteral("update toperation set opr_capacity = 0.3 + (opr_id % 5) * 0.1")));
            ASSERT_TRUE(q.exec(QStringLiteral("update tworkplace set wkp_capacity = 1.5")));
        }
    }
    // A fresh engine over the generated data, every sequence brought in:
    // resolved one by one ("OK - Schedule"), or unresolved.
    void Prepare(TF_JobUnit& e, bool indexes, bool resolved) {
        e.setDatabase(db_->db());
        TJobUnitTestAccess::State(e).fRowIndexes = indexes;
        const double start = DateToDt(QDate(2026, 1, 5)) + 0.25;
        test::StartOverSourceTables(e, start);
        if (resolved)
            e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));
        else
            e.ScheduleSequences(e.MarkJobNTRows(-1));
    }
};

class PackedRowJumps : public test::DatabaseSuite {};

TEST_P(RowIndexPlans, ResolvedPlansEqualThoseOfTheScans) {
    Generate();
    TF_JobUnit indexed, scanned;
    Prepare(indexed, true, true);
    Prepare(scanned, false, true);
    ASSERT_EQ(PlanOf(indexed), PlanOf(scanned));
    // Then "Resolve conflicts by tasks start" on what is left after bringing
    // every sequence in unresolved: its row re-checks read the indexes too.
    TF_JobUnit indexedByStart, scannedByStart;
    Prepare(indexedByStart, true, false);
    Prepare(scannedByStart, false, false);
    ASSERT_EQ(PlanOf(indexedByStart), PlanOf(scannedByStart));
    for (int press = 0; press < 2; ++press) {
        indexedByStart.CapScheduleByStartFirst();
        scannedByStart.CapScheduleByStartFirst();
        ASSERT_EQ(PlanOf(indexedByStart), PlanOf(scannedByStart)) << "press " << press;
    }
}

// A push series over a row packed with thousands of tasks jumps over the ends
// it passes: the big set with every operation on one workplace (real shift
// calendars, so tasks also end where a shift ends) plans the same with the
// jumps as played push by push.
TEST_F(PackedRowJumps, JumpsOverPackedRowsKeepThePlan) {
    TF_JobUnit e0;
    e0.setDatabase(db_->db());
    test::GenerateSet(e0, 7, true);
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "update toperation set opr_wkp_id = (select min(wkp_id) from tworkplace where wkp_id > 0)")));
    const auto resolved = [&](bool jumps) {
        TF_JobUnit e;
        e.setDatabase(db_->db());
        TJobUnitTestAccess::State(e).fJumpSeries = jumps;
        const double start = DateToDt(QDate(2026, 1, 5)) + 0.25;
        test::StartOverSourceTables(e, start);
        e.ScheduleSequencesResolved(e.MarkJobNTRows(-1));
        return PlanOf(e);
    };
    const Plan jumped = resolved(true);
    ASSERT_EQ(jumped, resolved(false));
    EXPECT_GT(jumped.size(), 5000u);
}

INSTANTIATE_TEST_SUITE_P(Generated, RowIndexPlans,
                         ::testing::Values(PlanCase{"small1", false, 1, false}, PlanCase{"small2", false, 2, false},
                                           PlanCase{"small3", false, 3, false},
                                           PlanCase{"small4OneWorkplace", false, 4, true},
                                           PlanCase{"small5OneWorkplace", false, 5, true},
                                           PlanCase{"small6FractionalOneWorkplace", false, 6, true, true},
                                           PlanCase{"bigS1", true, 7, false}),
                         [](const ::testing::TestParamInfo<PlanCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace merota
