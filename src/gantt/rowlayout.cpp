/*
 * Numbers chart rows over the shown workplaces and keeps the vertical window over them. Build
 * walks fWppIndex once and gives each shown slot that has no block yet one Block of consecutive
 * rows. It also records that block's index per slot, which the row lookups read. SetPlanHeight
 * should run before the window and header methods, since aRowPage sets how many rows the canvas
 * holds.
 */
#include "gantt/rowlayout.h"

#include "gantt/timeaxis.h"

#include <algorithm>

namespace merota {

void TRowLayout::SetPlanHeight(int clientHeight) {
    // Clamped first because both the plan height and the page count divide by it.
    aRowH = std::clamp(aRowH, kMinRowH, kMaxRowH);
    aScreenH = clientHeight;
    // E.g. client height 500 with row height 17: plan = 367, and 367/17 = 21.6 rounds to 22. This
    // gives aPlanH 374 and aRowPage 22, so rounding can make the plan taller than the space.
    const int plan = clientHeight - kTopBarH - kScaleH - kScrollBarH - 1;
    aPlanH = std::max(1, ChartRound(static_cast<double>(plan) / aRowH)) * aRowH;
    // The 0.001 stops truncation from losing a row when the quotient lands just below a whole
    // number.
    aRowPage = ChartTrunc(static_cast<double>(aPlanH) / aRowH + 0.001);
}

int TRowLayout::VerticalWindow(int pRow) {
    // Row 1 always resets the window to the top, with the canvases at 0.
    if (pRow == 1) {
        aStartRow = 1;
        return 0;
    }
    // Moving down puts pRow at the top of the held rows, and moving up puts it a page in, so the
    // page above is held too. E.g. with aRowPage 22, going from start 50 to row 30 gives aStartRow
    // 8.
    if (pRow != aStartRow) aStartRow = std::max(1, pRow > aStartRow ? pRow : pRow - aRowPage);
    return CanvasTopAt(pRow);
}

bool TRowLayout::Shown(const TWppRec& row) const {
    if (row.wp <= 0) return false;
    return fFilterWP.isEmpty() ||
           fFilterWP.contains(QLatin1Char('[') + QString::number(row.wp) + QLatin1Char(']'));
}

void TRowLayout::Build(const TScheduleRec& schedule, const std::vector<std::int32_t>& wppIndex) {
    blocks_.clear();
    // Sized to the whole schedule so any slot can be looked up; -1 marks slots without rows.
    blockOfSlot_.assign(schedule.wpp.size(), -1);
    slotWp_.assign(schedule.wpp.size(), 0);
    for (std::size_t i = 0; i < schedule.wpp.size(); ++i) slotWp_[i] = schedule.wpp[i].wp;
    int rows = 0;
    for (std::size_t i = 0; i < wppIndex.size(); ++i) {
        const std::int32_t slot = wppIndex[i];
        if (slot < 0 || static_cast<std::size_t>(slot) >= schedule.wpp.size()) continue;
        const TWppRec& row = schedule.wpp[static_cast<std::size_t>(slot)];
        // A slot listed twice in fWppIndex keeps only its first block.
        if (!Shown(row) || blockOfSlot_[static_cast<std::size_t>(slot)] >= 0) continue;
        Block b;
        b.slot = slot;
        // Blocks lie end to end: a workplace with hma 1 and hvma 2 takes rows 1 to 4, and the next
        // starts at 5.
        b.first = rows + 1;
        b.hma = std::max(0, row.hma);
        b.hvma = std::max(0, row.hvma);
        // The stripe follows the position in fWppIndex, not the shown order, so hidden entries can
        // leave two neighbours the same colour.
        b.colorType = static_cast<int>(i % 2);
        rows = b.last();
        blockOfSlot_[static_cast<std::size_t>(slot)] = static_cast<int>(blocks_.size());
        blocks_.push_back(b);
    }
    aRowCount = rows;
}

int TRowLayout::FirstRow(int wpi) const {
    if (wpi < 0 || static_cast<std::size_t>(wpi) >= blockOfSlot_.size()) return 0;
    const int b = blockOfSlot_[static_cast<std::size_t>(wpi)];
    return b < 0 ? 0 : blocks_[static_cast<std::size_t>(b)].first;
}

int TRowLayout::TaskRow(int wpi, const TTaskRec& task) const {
    const int first = FirstRow(wpi);
    if (first == 0) return 0;
    const Block& b = blocks_[static_cast<std::size_t>(blockOfSlot_[static_cast<std::size_t>(wpi)])];
    // Tasks with vmai > 0 go on the conflict rows below the machine rows; the others go on machine
    // row mai, with a negative mai counted as 0.
    return task.vmai > 0 ? first + b.hma + task.vmai : first + std::max(task.mai, 0);
}

int TRowLayout::StripRow(int wpi, const TTaskRec& task) const {
    if (wpi < 0 || static_cast<std::size_t>(wpi) >= slotWp_.size()) return -1;
    const std::int32_t wp = slotWp_[static_cast<std::size_t>(wpi)];
    if (!fFilterWP.isEmpty() && !fFilterWP.contains(QLatin1Char('[') + QString::number(wp) + QLatin1Char(']')))
        return -1;
    // A slot whose workplace id is below 1 gives 0 unless a set filter has already excluded it.
    return wp < 1 ? 0 : TaskRow(wpi, task);
}

int TRowLayout::SlotOfRow(int r) const {
    // The block just before the first one starting after r is the only candidate, and r past its
    // last row lies in none.
    const auto it = std::upper_bound(blocks_.begin(), blocks_.end(), r,
                                     [](int v, const Block& b) { return v < b.first; });
    if (it == blocks_.begin()) return -1;
    const Block& b = *(it - 1);
    return r <= b.last() ? b.slot : -1;
}

int TRowLayout::VerticalMaximum(std::size_t slotCount) const {
    // The slot count is capped before the int cast, and the result is never below 100.
    const int bySlots = static_cast<int>(std::min(slotCount, std::size_t{1000000})) + 99;
    return std::max(std::max(bySlots, aRowCount), 100);
}

std::vector<TRowHeader> TRowLayout::Headers(const std::vector<TWPRec>& wpList) const {
    std::vector<TRowHeader> headers;
    // Only rows on the canvas get headers: two pages starting at aStartRow.
    const int lastOnCanvas = aStartRow + 2 * aRowPage - 1;
    // The first workplace that reaches the canvas.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), aStartRow,
                               [](const Block& b, int v) { return b.last() < v; });
    for (; it != blocks_.end() && it->first <= lastOnCanvas; ++it) {
        const Block& b = *it;
        QString name;
        if (static_cast<std::size_t>(b.slot) < wpList.size()) {
            const TMachineRec& ma = wpList[static_cast<std::size_t>(b.slot)].ma;
            name = ma.name.toQString() + QLatin1Char(' ') + ma.code.toQString();
        }
        for (int k = 0; k <= b.hma + b.hvma; ++k) {
            const int r = b.first + k;
            if (!OKRiadok(r)) continue;
            TRowHeader h;
            h.row = r;
            h.slot = b.slot;
            h.conflict = k > b.hma;
            h.k = h.conflict ? k - b.hma : k;
            h.colorType = b.colorType;
            h.background = b.colorType == 0 ? kEvenColor : kOddColor;
            // Conflict rows take a smaller top offset within the same stride; e.g. with aRowH 30
            // the offset is 2 instead of 3.
            h.y = aRowH / (h.conflict ? 11 : 10) + aRowH * (r - aStartRow);
            h.height = aRowH + 1;
            h.text = QString::number(r) + (h.conflict ? QStringLiteral(".  xxxxxxxxxxxxx")
                                           : k == 0   ? QStringLiteral(". ") + name
                                                      : QStringLiteral(".   +"));
            headers.push_back(std::move(h));
        }
    }
    return headers;
}

std::vector<int> TRowLayout::Lines() const {
    std::vector<int> ys;
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), aStartRow,
                               [](const Block& b, int v) { return b.last() < v; });
    // Stops at the first block whose last row is off the canvas; each y is the bottom of that
    // block's last row, measured from aStartRow.
    for (; it != blocks_.end() && OKRiadok(it->last()); ++it) ys.push_back((it->last() + 1 - aStartRow) * aRowH);
    return ys;
}

}  // namespace merota
