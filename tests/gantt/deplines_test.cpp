#include "gantt/deplines.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace merota {
namespace {

// A job of id 7 built from arcs (a, b, operation ids in time order); an
// operation listed in `unscheduled` is not in the schedule, one listed in
// `offCanvas` has no drawn bar. Each drawn bar lies in its own row, 30 pixels
// wide, one after another in time.
struct Net {
    struct Arc {
        int a, b;
        std::vector<int> ops;
        int color;
    };
    std::vector<Arc> arcs;
    std::vector<int> unscheduled;
    std::vector<int> offCanvas;
};

TJobRec BuildJob(const Net& net) {
    TJobRec job;
    job.id = 7;
    int id = 0;
    for (const Net::Arc& a : net.arcs) {
        TNtRec arc;
        arc.id = ++id;
        arc.a = a.a;
        arc.b = a.b;
        arc.nt_color = a.color;
        // Stored in reverse time order.
        for (auto it = a.ops.rbegin(); it != a.ops.rend(); ++it) {
            TOPRec op;
            op.id = *it;
            op.taski_plus =
                std::find(net.unscheduled.begin(), net.unscheduled.end(), *it) == net.unscheduled.end();
            arc.op.push_back(op);
        }
        job.nt.push_back(arc);
    }
    return job;
}

std::vector<TChartBar> BuildBars(const Net& net) {
    std::vector<TChartBar> bars;
    // A bar of another job whose key ends like one of ours must not take part.
    TChartBar other;
    other.name = QStringLiteral("j17o1i1w1n1J0I0");
    other.rect = QRect(0, 0, 10, 12);
    bars.push_back(other);
    int x = 0;
    for (const Net::Arc& a : net.arcs)
        for (int op : a.ops) {
            if (std::find(net.offCanvas.begin(), net.offCanvas.end(), op) != net.offCanvas.end()) continue;
            TChartBar b;
            b.name = QStringLiteral("j7o%1i1w1n1J%1I0").arg(op);
            b.rect = QRect(x, 3 + 17 * static_cast<int>(bars.size()), 30, 12);
            x += 40;
            bars.push_back(b);
        }
    return bars;
}

struct ArrowCase {
    const char* name;
    Net net;
    std::vector<std::pair<int, int>> arrows;  // operation ids, in drawing order
};

void PrintTo(const ArrowCase& c, std::ostream* os) {
    *os << c.name;
}

class DependencyArrows : public ::testing::TestWithParam<ArrowCase> {};

TEST_P(DependencyArrows, WhichBarsAreJoined) {
    const ArrowCase& c = GetParam();
    const std::vector<TChartBar> bars = BuildBars(c.net);
    const std::vector<TDepLine> lines = MakeLines(BuildJob(c.net), bars);
    std::vector<std::pair<int, int>> got;
    for (const TDepLine& l : lines) {
        got.emplace_back(l.from.section(QLatin1Char('o'), 1).section(QLatin1Char('i'), 0, 0).toInt(),
                         l.to.section(QLatin1Char('o'), 1).section(QLatin1Char('i'), 0, 0).toInt());
    }
    EXPECT_EQ(got, c.arrows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DependencyArrows,
    ::testing::Values(
        ArrowCase{"ThreeOperationsInOneSequence", {{{1, 2, {1, 2, 3}, 5}}, {}, {}}, {{1, 2}, {2, 3}}},
        // Arcs are walked from the last listed to the first.
        ArrowCase{"ANodeWithTwoSuccessors",
                  {{{1, 5, {10, 11}, 1}, {5, 6, {20}, 2}, {5, 7, {30, 31}, 3}}, {}, {}},
                  {{30, 31}, {10, 11}, {11, 20}, {11, 30}}},
        ArrowCase{"ASingleOperationSequenceFollowedByAnother",
                  {{{1, 2, {1}, 1}, {2, 3, {4}, 2}}, {}, {}},
                  {{1, 4}}},
        ArrowCase{"AnOperationOffTheCanvas", {{{1, 2, {1, 2, 3}, 1}}, {}, {3}}, {{1, 2}}},
        ArrowCase{"ASequenceWhoseLastOperationIsNotScheduled",
                  {{{1, 2, {1, 2}, 1}, {2, 3, {3, 4}, 2}}, {2}, {}},
                  {{3, 4}}},
        ArrowCase{"TheFirstOperationOfASuccessorNeedNotBeScheduled",
                  {{{1, 2, {1}, 1}, {2, 3, {3, 4}, 2}}, {4}, {}},
                  {{1, 3}}},
        ArrowCase{"NoneOnCanvas", {{{1, 2, {1, 2}, 1}}, {}, {1, 2}}, {}}),
    [](const ::testing::TestParamInfo<ArrowCase>& i) { return std::string(i.param.name); });

TEST(DependencyArrow, PolylineAndColour) {
    // From the right end of the first bar to the left end of the second, at
    // half the first bar's height on both.
    const std::vector<QPoint> p = MakeLine(QRect(10, 3, 20, 12), QRect(50, 20, 8, 8));
    const std::vector<QPoint> expected{{30, 9},  {30, 8},  {28, 7},  {28, 11}, {30, 10}, {30, 9},  {29, 9},
                                       {51, 26}, {50, 26}, {50, 25}, {52, 24}, {52, 28}, {50, 27}, {50, 26}};
    EXPECT_EQ(p, expected);
    EXPECT_EQ(DepLineColor(-1), 0x615056u);
    // 85 % of each channel, rounded: 0xFF → 217 (0xD9), 0x80 → 109 (0x6D), 0x01 → 1.
    EXPECT_EQ(DepLineColor(0x0180FF), 0x016DD9u);
}

TEST(DependencyArrow, AtMostAThousandBarsTakePart) {
    std::vector<TChartBar> bars(1200);
    QString s;
    for (int i = 0; i < 1200; ++i) {
        bars[static_cast<std::size_t>(i)].name = QStringLiteral("j1o%1i1w1n1J0I0").arg(i + 1);
        s += QStringLiteral("j1o%1i").arg(i + 1);
    }
    std::vector<const TChartBar*> shapes;
    EXPECT_EQ(GetOpFromP2(s, bars, shapes), kMaxDepBars);
    EXPECT_EQ(GetOpFromP2(QStringLiteral("j1o5ij1o7i"), bars, shapes), 2);
    EXPECT_EQ(shapes[0]->name, QStringLiteral("j1o5i1w1n1J0I0"));
}

}  // namespace
}  // namespace merota
