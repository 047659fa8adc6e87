#pragma once
// TRowLayout: the chart's rows. Rows are numbered from 1 over the shown
// workplaces in the order of the engine's fWppIndex; a workplace takes its
// machine rows (hma + 1) and then its conflict rows (hvma). It also holds the
// vertical window: which rows the chart canvas holds (two pages from
// aStartRow) and where the canvas sits while scrolling. It paints nothing.

#include "engine/core/records.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace merota {

// One row header of the row-header canvas.
struct TRowHeader {
    int row = 0;
    int slot = 0;         // schedule row (workplace index)
    int k = 0;            // machine row 0..hma, or conflict row 1..hvma
    bool conflict = false;
    int colorType = 0;    // position in fWppIndex mod 2
    std::uint32_t background = 0;  // TColor
    int y = 0;
    int height = 0;
    QString text;  // "3. name code", "4.   +", "5.  xxxxxxxxxxxxx"

    bool operator==(const TRowHeader&) const = default;
};

class TRowLayout {
public:
    static constexpr int kMinRowH = 11;
    static constexpr int kMaxRowH = 30;
    static constexpr int kDefaultRowH = 17;
    static constexpr int kTopBarH = 47;
    static constexpr int kScaleH = 60;
    static constexpr int kScrollBarH = 25;
    static constexpr std::uint32_t kEvenColor = 0xFCFAF5;  // header background, even position
    static constexpr std::uint32_t kOddColor = 0xDADADA;

    // aScreenH := the window's client height; aPlanH := the chart's height,
    // a whole number of rows (at least one); aRowPage := rows in it. aRowH
    // is kept within the zoom's range.
    void SetPlanHeight(int clientHeight);
    // Makes pRow the first visible row: aStartRow moves when pRow is outside
    // the rows the canvas holds. Answers the canvases' top.
    int VerticalWindow(int pRow);
    // Row r lies on the chart canvas (aStartRow … aStartRow + 2 aRowPage - 1).
    bool OKRiadok(int r) const { return r >= aStartRow && r < aStartRow + 2 * aRowPage; }
    // Scrolling to row stays inside the drawn rows.
    bool NeedsRebuild(int row) const { return row >= aStartRow + aRowPage || row < aStartRow; }
    // Top of the chart and row-header canvases when row is the first visible one.
    int CanvasTopAt(int row) const { return (aStartRow - row) * aRowH; }
    int CanvasHeight() const { return 2 * aPlanH; }

    // Whether a schedule row gets chart rows: a workplace, and named by the filter when one is set.
    bool Shown(const TWppRec& row) const;
    // Numbers the rows of the schedule in fWppIndex order; sets aRowCount.
    // The layout keeps its own copy of what it needs: build it again after
    // the schedule's rows or the filter changed.
    void Build(const TScheduleRec& schedule, const std::vector<std::int32_t>& wppIndex);
    // First row of schedule row wpi; 0 when it has none.
    int FirstRow(int wpi) const;
    // The row a task of schedule row wpi is drawn on; 0 when the row is not shown.
    int TaskRow(int wpi, const TTaskRec& task) const;
    // The row the job strip gives a task: as on the chart, 0 for a schedule
    // row without a workplace, -1 when the filter hides the row.
    int StripRow(int wpi, const TTaskRec& task) const;
    // The schedule row that row r belongs to; -1 when none.
    int SlotOfRow(int r) const;
    // Maximum of the vertical scroll bar for a schedule of slotCount rows.
    int VerticalMaximum(std::size_t slotCount) const;

    // Headers of the rows on the chart canvas; machine names from wpList
    // (one entry per schedule row).
    std::vector<TRowHeader> Headers(const std::vector<TWPRec>& wpList) const;
    // y of the silver line under each shown workplace whose last row is on the canvas.
    std::vector<int> Lines() const;

    int aRowH = kDefaultRowH;
    int aScreenH = 0;
    int aPlanH = 0;
    int aRowPage = 1;
    int aStartRow = 1;
    int aRowCount = 0;
    QString fFilterWP;  // "[wp]" per workplace to show; empty = all

private:
    struct Block {  // one shown workplace
        int slot = 0;
        int first = 0;
        int hma = 0;
        int hvma = 0;
        int colorType = 0;
        int last() const { return first + hma + hvma; }
    };
    std::vector<Block> blocks_;         // in row order
    std::vector<int> blockOfSlot_;      // index into blocks_ per schedule row, -1 = not shown
    std::vector<std::int32_t> slotWp_;  // workplace id per schedule row
};

}  // namespace merota
