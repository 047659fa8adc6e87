/*
 * Tests TRowLayout, which turns schedule slots into numbered chart rows. It lists the slots in
 * wppIndex order and can filter them by workplace id. From those rows it answers which row a task
 * or slot lies in, builds row headers and the lines between workplaces, and tracks the vertical
 * scroll window. Plan supplies a fixed four-slot schedule and builds a layout with 17-pixel rows
 * and a 20-row page. The later tests set the layout's fields directly.
 */
#include "gantt/rowlayout.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace merota {
namespace {

// Schedule rows: 0 the sentinel (no workplace), 1 workplace 7 with two
// machine rows and two conflict rows, 2 workplace 8 with one row, 3
// workplace 9 with a machine and a conflict row. The chart lists them in the
// order 2, 0, 1, 3.
struct Plan {
    // Slot 0 has workplace 0 and gets no rows. Each other slot gets 1 + hma machine rows and hvma
    // conflict rows: 1 for Saw, 4 for Lathe and 2 for Mill, seven in all.
    Plan() {
        schedule.wpp.resize(4);
        wpList.resize(4);
        struct Slot {
            int wp, hma, hvma;
            const char* name;
            const char* code;
        };
        const Slot table[] = {{0, 0, 0, "-", "00"}, {7, 1, 2, "Lathe", "L7"}, {8, 0, 0, "Saw", "S1"},
                              {9, 0, 1, "Mill", "M9"}};
        for (std::size_t i = 0; i < 4; ++i) {
            schedule.wpp[i].wp = table[i].wp;
            schedule.wpp[i].hma = table[i].hma;
            schedule.wpp[i].hvma = table[i].hvma;
            wpList[i].id = table[i].wp;
            wpList[i].ma.name = table[i].name;
            wpList[i].ma.code = table[i].code;
        }
    }
    // Build runs after the row height, page and filter are set, since the filter decides which
    // slots get rows.
    TRowLayout layout(const char* filter = "") const {
        TRowLayout l;
        l.aRowH = 17;
        l.aRowPage = 20;
        l.fFilterWP = QString::fromLatin1(filter);
        l.Build(schedule, wppIndex);
        return l;
    }
    TScheduleRec schedule;
    std::vector<TWPRec> wpList;
    // The chart order of the slots: Saw first, then the sentinel, Lathe and Mill.
    std::vector<std::int32_t> wppIndex = {2, 0, 1, 3};
};

// Only a task's machine index and conflict index are set, which is all TaskRow and StripRow are
// given here.
TTaskRec task(int mai, int vmai) {
    TTaskRec t;
    t.mai = mai;
    t.vmai = vmai;
    return t;
}

TEST(RowLayoutTest, RowsHeadersAndLines) {
    const Plan p;
    const TRowLayout l = p.layout();
    EXPECT_EQ(l.aRowCount, 7);
    struct Row {
        int row, slot, k;
        bool conflict;
        std::uint32_t background;
        int y;
        const char* text;
    };
    const std::vector<Row> expected = {
        {1, 2, 0, false, 0xFCFAF5, 1, "1. Saw S1"},
        {2, 1, 0, false, 0xFCFAF5, 18, "2. Lathe L7"},
        {3, 1, 1, false, 0xFCFAF5, 35, "3.   +"},
        {4, 1, 1, true, 0xFCFAF5, 52, "4.  xxxxxxxxxxxxx"},
        {5, 1, 2, true, 0xFCFAF5, 69, "5.  xxxxxxxxxxxxx"},
        {6, 3, 0, false, 0xDADADA, 86, "6. Mill M9"},
        {7, 3, 1, true, 0xDADADA, 103, "7.  xxxxxxxxxxxxx"},
    };
    // Row n's header starts at y = 1 + (n - 1) * 17 and is 18 pixels high. A workplace's first
    // machine row shows its name and code, further machine rows show '+', and conflict rows show a
    // run of x.
    const std::vector<TRowHeader> headers = l.Headers(p.wpList);
    ASSERT_EQ(headers.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Row& e = expected[i];
        const TRowHeader& h = headers[i];
        EXPECT_EQ(h.row, e.row);
        EXPECT_EQ(h.slot, e.slot) << e.row;
        EXPECT_EQ(h.k, e.k) << e.row;
        EXPECT_EQ(h.conflict, e.conflict) << e.row;
        EXPECT_EQ(h.background, e.background) << e.row;
        EXPECT_EQ(h.y, e.y) << e.row;
        EXPECT_EQ(h.height, 18);
        EXPECT_EQ(h.text, QString::fromLatin1(e.text));
        // SlotOfRow maps each row back to its schedule slot, and returns -1 outside rows 1 to
        // aRowCount, as the next two checks show.
        EXPECT_EQ(l.SlotOfRow(e.row), e.slot) << e.row;
    }
    // A silver line under each workplace's last row.
    EXPECT_EQ(l.Lines(), std::vector<int>({17, 85, 119}));
    // The lines checked above sit at the bottom of each workplace's last row: rows 1, 5 and 7
    // times 17 give 17, 85 and 119.
    EXPECT_EQ(l.SlotOfRow(0), -1);
    EXPECT_EQ(l.SlotOfRow(8), -1);

    // Only the rows on the canvas: here rows 4 and 5.
    TRowLayout part = l;
    // From start row 4 with a one-row page, only rows 4 and 5 are listed. y counts from the start
    // row, so row 4 is at 1 and the line under row 5 is at (5 - 4 + 1) * 17 = 34.
    part.aStartRow = 4;
    part.aRowPage = 1;
    std::vector<int> rows;
    for (const TRowHeader& h : part.Headers(p.wpList)) rows.push_back(h.row);
    EXPECT_EQ(rows, std::vector<int>({4, 5}));
    EXPECT_EQ(part.Headers(p.wpList).front().y, 1);
    EXPECT_EQ(part.Lines(), std::vector<int>({34}));
}

TEST(RowLayoutTest, TaskRowsWithAndWithoutFilter) {
    const Plan p;
    struct Case {
        const char* filter;
        int slot;
        TTaskRec task;
        int row;
        int strip;
    };
    // A task with vmai above 0 goes to a conflict row after the machine rows. Lathe starts at row
    // 2 with two machine rows, so task(1, 2) gives 2 + 2 + (2 - 1) = 5. A negative mai lands on
    // the first machine row.
    const std::vector<Case> cases = {
        {"", 1, task(0, 0), 2, 2},
        {"", 1, task(1, 0), 3, 3},
        {"", 1, task(-1, 0), 2, 2},
        {"", 1, task(0, 1), 4, 4},
        {"", 1, task(1, 2), 5, 5},
        {"", 2, task(0, 0), 1, 1},
        {"", 3, task(0, 1), 7, 7},
        {"", 0, task(0, 0), 0, 0},  // no workplace: no chart row, strip row 0
        // Only workplaces 7 and 9, numbered from 1.
        {"[7][9]", 1, task(0, 0), 1, 1},
        {"[7][9]", 1, task(1, 2), 4, 4},
        {"[7][9]", 3, task(0, 0), 5, 5},
        {"[7][9]", 3, task(0, 1), 6, 6},
        {"[7][9]", 2, task(0, 0), 0, -1},
        {"[7][9]", 0, task(0, 0), 0, -1},
        {"[77]", 1, task(0, 0), 0, -1},
    };
    // Under a filter, rows are numbered from 1 over the shown workplaces only. A hidden slot or
    // the sentinel gets TaskRow 0 and StripRow -1, and the filter [77] does not match workplace 7.
    for (const Case& c : cases) {
        const TRowLayout l = p.layout(c.filter);
        EXPECT_EQ(l.TaskRow(c.slot, c.task), c.row) << c.filter << " slot " << c.slot;
        EXPECT_EQ(l.StripRow(c.slot, c.task), c.strip) << c.filter << " slot " << c.slot;
    }
    const TRowLayout filtered = p.layout("[7][9]");
    // Lathe's four rows and Mill's two rows put lines under rows 4 and 6, at 68 and 102.
    EXPECT_EQ(filtered.aRowCount, 6);
    EXPECT_EQ(filtered.Headers(p.wpList).front().text, QStringLiteral("1. Lathe L7"));
    EXPECT_EQ(filtered.Lines(), std::vector<int>({68, 102}));
}

TEST(RowLayoutTest, VerticalScrollReachesEveryRow) {
    struct Case {
        int workplaces;
        int hma;
        int maximum;
    };
    // The cases fix VerticalMaximum for these sizes: no rows gives 100, three rows give 103, 300
    // one-row workplaces give 400, and 600 rows give 600.
    for (const Case& c : std::vector<Case>{{0, 0, 100}, {3, 0, 103}, {300, 1, 600}, {300, 0, 400}}) {
        TScheduleRec s;
        // Slot 0 keeps workplace 0, so it adds no row, and the row count depends only on the other
        // slots.
        s.wpp.resize(static_cast<std::size_t>(c.workplaces) + 1);
        std::vector<std::int32_t> index;
        for (int i = 1; i <= c.workplaces; ++i) {
            s.wpp[static_cast<std::size_t>(i)].wp = i;
            s.wpp[static_cast<std::size_t>(i)].hma = c.hma;
            index.push_back(i);
        }
        TRowLayout l;
        l.Build(s, index);
        EXPECT_EQ(l.aRowCount, c.workplaces * (c.hma + 1));
        EXPECT_EQ(l.VerticalMaximum(s.wpp.size()), c.maximum) << c.workplaces;
    }
}

TEST(RowLayoutTest, PlanHeightIsWholeRows) {
    struct Case {
        int clientH, rowH;
        int planH, page;
    };
    // The client height less 133 is rounded to whole rows. 345 / 17 is about 20.3, giving 20 rows
    // and 340 pixels, while 349 / 17 is about 20.5, giving 21 rows and 357 pixels. A client too
    // small still keeps one row.
    for (const Case& c : std::vector<Case>{{133 + 345, 17, 340, 20},
                                           {133 + 349, 17, 357, 21},
                                           {133 + 300, 30, 300, 10},
                                           {133 + 300, 50, 300, 10},  // the zoom's largest row
                                           {100, 17, 17, 1}}) {
        TRowLayout l;
        l.aRowH = c.rowH;
        l.SetPlanHeight(c.clientH);
        EXPECT_EQ(l.aPlanH, c.planH) << c.clientH << "/" << c.rowH;
        EXPECT_EQ(l.aRowPage, c.page) << c.clientH << "/" << c.rowH;
        // The canvas is two plan heights tall.
        EXPECT_EQ(l.CanvasHeight(), 2 * c.planH);
    }
}

TEST(RowLayoutTest, VerticalWindowKeepsTheFirstVisibleRowOnTheCanvas) {
    TRowLayout l;
    l.aRowH = 17;
    l.aRowPage = 20;
    struct Step {
        int pRow;
        int startRow;
        int top;
    };
    // The steps run in order on the same layout, each starting from the previous aStartRow, and
    // the returned top is -(pRow - aStartRow) * 17. Going back to row 22 from 25 starts a page
    // above, at row 2, so top is -20 * 17 = -340. Row 5 puts the start at 1, so top is -68.
    for (const Step& s : std::vector<Step>{{1, 1, 0},
                                           {25, 25, 0},
                                           {22, 2, -340},  // back up: a page above
                                           {10, 10, 0},
                                           {5, 1, -68},
                                           {1, 1, 0}}) {
        EXPECT_EQ(l.VerticalWindow(s.pRow), s.top) << s.pRow;
        EXPECT_EQ(l.aStartRow, s.startRow) << s.pRow;
        EXPECT_TRUE(l.OKRiadok(s.pRow));
    }
    // With start row 2, rows 2 to 41 (two pages of 20) are on the canvas and rows outside it need
    // a rebuild. Rows 22 to 41 are on the canvas but in its second page, and they also need a
    // rebuild.
    l.aStartRow = 2;
    struct Scroll {
        int row;
        bool rebuild;
        bool onCanvas;
    };
    for (const Scroll& s : std::vector<Scroll>{
             {1, true, false}, {2, false, true}, {21, false, true}, {22, true, true}, {41, true, true}, {42, true, false}}) {
        EXPECT_EQ(l.NeedsRebuild(s.row), s.rebuild) << s.row;
        EXPECT_EQ(l.OKRiadok(s.row), s.onCanvas) << s.row;
    }
    // The canvas top for row 12 from start row 2 is -(12 - 2) * 17 = -170.
    EXPECT_EQ(l.CanvasTopAt(12), -170);
}

}  // namespace
}  // namespace merota
