#pragma once
// Dependency arrows of one job, as data: which drawn bars take part and the
// polyline of each arrow in chart-canvas pixels. The chart paints them over
// its bars while the only-selected-job view is on; nothing here paints.

#include "engine/core/records.h"
#include "gantt/chartbars.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace merota {

// At most this many chart bars take part in one drawing of the arrows.
inline constexpr int kMaxDepBars = 1000;
// The arrow colour of a sequence without its own.
inline constexpr std::uint32_t kDepDefaultColor = 0x615056;  // RGB(86,80,97)

// The operation key of a bar name: its prefix up to and including the first
// "i" ("j12o345i"); empty when the name is no chart bar's.
QString OperationKey(const QString& barName);

// Collects into pShape the chart bars whose operation key occurs in the text
// s (keys written one after another); at most kMaxDepBars. Answers how many.
int GetOpFromP2(const QString& s, const std::vector<TChartBar>& bars, std::vector<const TChartBar*>& pShape);

// The colour of an arrow of a sequence of colour pNTColor (-1: none): the
// sequence's colour darkened by 15 %.
std::uint32_t DepLineColor(int pNTColor);

// One arrow from the right end of r1 to the left end of r2: a straight line
// with a small closed tick at each end. Both ends sit at half r1's height.
std::vector<QPoint> MakeLine(const QRect& r1, const QRect& r2);

// Every arrow of job among the drawn bars: inside each sequence from one
// operation to the next in time, and from a sequence's last operation to the
// first operation of every sequence that starts where it ends. A sequence
// whose last operation is not in the schedule gives none; an operation
// without a drawn bar (off the canvas) gives none either.
std::vector<TDepLine> MakeLines(const TJobRec& job, const std::vector<TChartBar>& bars);

}  // namespace merota
