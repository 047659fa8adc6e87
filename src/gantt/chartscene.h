#pragma once
// TChartScene: what the chart shows, as data. A redraw (GrafRefresh) lays out
// the axis and the rows, then collects the row headers, the bars with their
// marks, the job strip of the selected bar, the work lines and the day scale
// from the engine's records, which it only reads. The chart widget and the
// picture export paint from it, each only the rectangle asked for: bars are
// kept per row in order of their left edge, so a paint finds its bars by
// binary search and costs what is visible, not what is planned.

#include "gantt/chartlayout.h"

#include <QFont>
#include <QJsonObject>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QString>

#include <cstdint>
#include <vector>

class QPainter;

namespace merota {

class TF_JobUnit;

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
    QString hint;              // companions of the strip carry their own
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

class TChartScene {
public:
    // Colours (TColor, 0x00BBGGRR).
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

    explicit TChartScene(const TF_JobUnit& engine);

    TChartLayout layout;
    // "Highlight non-working time": work lines of every row as framed stretches.
    bool highlightNonWorking = false;
    // Only the selected job in full colour; the others faded.
    bool onlyJob = false;
    std::int32_t selJob = 0;
    // The bar the pointer drags, painted heldDx pixels off its place (0: not moved).
    QString held;
    int heldDx = 0;
    // The highlighted row (its header green, its work line drawn); -1 none.
    int workLineRow = -1;
    // Dependency arrows of the selected job, painted over the bars. A redraw
    // drops them: they belong to the bars they were laid out on.
    std::vector<TDepLine> arrows;

    // The redraw: pType 0 everything, 1 the vertical window, 2 the horizontal
    // one (the layout keeps what the others left). pFrom is the view's left
    // edge, clamped to the plan; answers it.
    std::int32_t GrafRefresh(int pType, std::int32_t pFrom, int pFromRow);
    // Canvases' top after the last redraw, for the first visible row pFromRow.
    int CanvasTop() const { return canvasTop_; }
    // Maximum of the vertical scroll bar (after the rows are built).
    int VerticalMaximum() const;

    // Highlights row (-1 none) and lays out its work line.
    void SetWorkLineRow(int row);
    // Selects a bar (empty: none) and lays out its job strip on the scale canvas.
    void Select(const QString& barName);
    const QString& Selected() const { return selected_; }

    // Painting, each in its canvas's pixels, only what meets `exposed`.
    void PaintScale(QPainter& p, const QRect& exposed) const;
    void PaintChart(QPainter& p, const QRect& exposed) const;
    void PaintHeaders(QPainter& p, const QRect& exposed, int width) const;

    // The chart bar (or strip bar or companion) under a canvas point; nullptr none.
    const TChartBar* BarAt(const QPoint& chartPos) const;
    const TChartBar* StripAt(const QPoint& scalePos) const;
    const TRowHeader* HeaderAt(const QPoint& headerPos) const;
    const TScaleDay* DayAt(const QPoint& scalePos) const;
    // Hints.
    QString BarHint(const TChartBar& bar) const;
    QString HeaderHint(const TRowHeader& header) const;

    // A bar of the chart canvas by exact name; else the first whose name
    // starts with it. nullptr none.
    const TChartBar* FindBar(const QString& name) const;
    // The bar name taken apart, with the task's times and the bar's geometry.
    // A malformed name answers false and the reason in *error.
    bool TaskData(const QString& name, TTaskDataRec& data, QString* error) const;

    // What is drawn, for the picture export's layout and the tests.
    const std::vector<TChartBar>& Bars() const { return bars_; }
    const std::vector<TChartBar>& StripBars() const { return strip_; }
    const std::vector<TRowHeader>& Headers() const { return headers_; }
    const std::vector<int>& RowLines() const { return lines_; }
    const std::vector<TScaleDay>& Days() const { return days_; }
    const std::vector<TWorkLine>& WorkLines() const { return workLines_; }

    // The layout as the picture export reports it: the window's geometry
    // fields, the row headers and every bar with its canvas, name, place,
    // colours and whether its job begins before the plan start.
    QJsonObject LayoutJson() const;

    // Fonts of the rows and the scale for the current zoom.
    QFont HeaderFont() const;
    std::uint32_t HeaderTextColor() const;
    QFont ScaleFont() const;

    // The engine's colour value as a painter colour.
    static QColor Color(std::uint32_t tcolor);
    // Maps the families the chart asks for to the ones installed.
    static void InstallFontSubstitutes();

private:
    void BuildBars();
    void BuildWorkLines();
    void BuildStrip();
    void AddWorkLines(int row, int slot);
    void PaintBar(QPainter& p, const TChartBar& bar) const;
    QString TaskHint(int wpi, int taski, bool strip, int row) const;

    // The engine's workplace order; the schedule's own order before the
    // engine has built it (a Start's empty plan).
    const std::vector<std::int32_t>& WppOrder();

    const TF_JobUnit& e_;
    std::vector<std::int32_t> naturalOrder_;
    std::vector<TChartBar> bars_;       // by row, then left
    std::vector<std::size_t> rowStart_; // first bar of each canvas row, one past the end last
    std::vector<int> rowMaxWidth_;      // widest bar of each canvas row
    std::vector<TChartBar> strip_;
    std::vector<TRowHeader> headers_;
    std::vector<int> lines_;
    std::vector<TScaleDay> days_;
    std::vector<TWorkLine> workLines_;
    QSet<std::int32_t> earlyJobs_;  // jobs beginning before the plan start, as of the last redraw
    QString selected_;
    int canvasTop_ = 0;
};

}  // namespace merota
