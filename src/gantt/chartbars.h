#pragma once
// What the chart draws, as plain data: the bars of the chart and of the job
// strip, the waits marked in the strip, the dependency arrows, the stretches
// of non-working time, and the colours they are drawn in. Nothing here paints.

#include "engine/statistics/explain.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace merota {

// One rectangle of the chart or the scale canvas: a bar, a strip bar or one
// of its companions.
struct TChartBar {
    enum class Kind { Bar, Strip, Transport, ColorStrip, Badge };
    Kind kind = Kind::Bar;
    QString name;
    QRect rect;                // canvas pixels
    std::uint32_t fill = 0;    // TColor
    std::uint32_t pen = 0;     // TColor
    int penWidth = 1;
    int extraColor = -1;       // sequence mark, -1 none
    int width1 = 0;            // end of the setting time, from the left edge
    int width2 = 0;            // end of the duration
    int wpi = 0;
    int taski = 0;
    int row = 0;
    bool started = false;
    bool deadline = false;
    bool fromEnd = false;
    bool mix = false;
    bool locked = false;
    // Its job begins before the plan start (a deadline that cannot be met
    // placed it there): painted with a red left edge and a dashed red base
    // line, hatched before the start.
    bool beforePlanStart = false;
    // Minutes its job finishes after its due date (0 on time): a red right edge.
    int late = 0;
    // What a wide enough bar writes inside it: its job's name and operation.
    QString jobName;
    std::int32_t op = 0;
    QString hint;              // companions of the strip carry their own

    bool operator==(const TChartBar&) const = default;
};

// One wait of the selected job's deciding chain, marked in the job strip over
// the minutes it took, before the operation it held back.
struct TStripWait {
    QRect rect;  // scale-canvas pixels: the part of the wait the canvas draws
    ExplainCause cause = ExplainCause::Idle;
    std::int64_t minutes = 0;  // the whole wait, drawn or not
    std::int32_t op = 0;       // the operation it held back
    std::int32_t behindJob = 0, behindOp = 0;
    QString day;  // calendar: night, weekend, holiday or exception
    QString hint;
};

// One dependency arrow (deplines.h): a polyline in chart-canvas pixels.
struct TDepLine {
    std::vector<QPoint> points;
    std::uint32_t color = 0;  // TColor
    QString from, to;         // names of the two bars
};

// A stretch of non-working time of one row, in canvas pixels.
struct TWorkLine {
    int row = 0;
    int x1 = 0;
    int x2 = 0;
};

// Colours of the chart (TColor, 0x00BBGGRR).
struct TChartColors {
    static constexpr std::uint32_t kScaleCanvasColor = 0xEFEAE7;   // RGB(231,234,239)
    static constexpr std::uint32_t kChartCanvasColor = 0xFCFAF5;   // RGB(245,250,252)
    static constexpr std::uint32_t kWorkLineColor = 0x7EA5B6;
    static constexpr std::uint32_t kStartedFill = 0xA9D6D8;
    static constexpr std::uint32_t kStartedLine = 0xFE8DD1;
    static constexpr std::uint32_t kMarkGray = 0x808080;
    static constexpr std::uint32_t kSilver = 0xC0C0C0;
    static constexpr std::uint32_t kRed = 0x0000FF;
    static constexpr std::uint32_t kConflictText = 0x525EB1;
    static constexpr std::uint32_t kStripFill = 0xCFCFCF;
    static constexpr std::uint32_t kStripNoRowFill = 0xFFFFEC;
    static constexpr std::uint32_t kStripSelected = 0x404040;
    static constexpr std::uint32_t kStripSelectedDeadline = 0xFF0080;
    static constexpr std::uint32_t kHighlightEven = 0x71FF71;
    static constexpr std::uint32_t kHighlightOdd = 0x46FF46;
    static constexpr std::uint32_t kBeforePlanStart = 0x1414D2;  // RGB(210,20,20)
    static constexpr std::uint32_t kLate = 0x0000E0;             // RGB(224,0,0)
    static constexpr std::uint32_t kNowLine = 0x006400;          // RGB(0,100,0)
    // Wait marks of the job strip, one colour a cause; the machine's is
    // hatched and the calendar's stippled, so they read apart from the bars.
    static constexpr std::uint32_t kWaitMachine = 0x008CFF;      // RGB(255,140,0)
    static constexpr std::uint32_t kWaitMachineBack = 0xB2E0FF;  // RGB(255,224,178)
    static constexpr std::uint32_t kWaitCalendar = 0x707070;
    static constexpr std::uint32_t kWaitPredecessor = 0xDC8246;  // RGB(70,130,220)
    static constexpr std::uint32_t kWaitRelease = 0x46A028;      // RGB(40,160,70)
    static constexpr std::uint32_t kWaitFixed = 0xB43C96;        // RGB(150,60,180)
    static constexpr std::uint32_t kWaitIdle = 0xA0DCF0;         // RGB(240,220,160)
};

}  // namespace merota
