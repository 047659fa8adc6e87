#pragma once
// TBarIndex: what the chart shows, as data, and what lies under a point. A
// redraw (GrafRefresh) lays out the axis and the rows, then collects the row
// headers, the bars with their marks, the job strip of the selected bar, the
// work lines and the day scale from the engine's plan, which it only reads.
// Bars are kept per canvas row in order of their left edge, so a paint or a
// hit finds its bars by binary search and costs what is visible, not what is
// planned. After a command, RefreshRows builds again only the bars of the
// schedule rows the command changed, as long as the rows and the axis a full
// redraw would lay out are the ones drawn. It paints nothing.

#include "gantt/chartbars.h"
#include "gantt/chartlayout.h"

#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace merota {

class TF_JobUnit;

class TBarIndex : public TChartColors {
public:
    explicit TBarIndex(const TF_JobUnit& engine);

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
    // The explanation of a job for the wait marks of its strip (nullptr:
    // none). The window answers it from its cache, explaining a job once per
    // selection and plan; unset, the strip marks no waits.
    std::function<const JobExplanation*(std::int32_t job)> explainJob;

    // The redraw: pType 0 everything, 1 the vertical window, 2 the horizontal
    // one (the layout keeps what the others left). pFrom is the view's left
    // edge, clamped to the plan; answers it.
    std::int32_t GrafRefresh(int pType, std::int32_t pFrom, int pFromRow);
    // The redraw after a change of the plan that touched only schedule rows
    // `changedRows` (positions in fSchedule.wpp): when a full redraw at pFrom and
    // pFromRow would lay out the axis and the canvas rows as they are drawn,
    // only the bars of those rows are built again and the job strip with them;
    // otherwise it is the full redraw. Either way the index ends as a full
    // redraw would leave it. Answers the clamped pFrom, and in *full whether
    // it redrew everything.
    std::int32_t RefreshRows(const std::vector<int>& changedRows, std::int32_t pFrom, int pFromRow, bool* full = nullptr);
    // Canvases' top after the last redraw, for the first visible row pFromRow.
    int CanvasTop() const { return canvasTop_; }
    // Maximum of the vertical scroll bar (after the rows are built).
    int VerticalMaximum() const;

    // Highlights row (-1 none) and lays out its work line. The highlight
    // belongs to the row's workplace: a redraw that numbers the rows anew
    // (another row order, a conflict row gained) moves it along.
    void SetWorkLineRow(int row);
    // Selects a bar (empty: none) and lays out its job strip on the scale canvas.
    void Select(const QString& barName);
    const QString& Selected() const { return selected_; }

    // The chart bar (or strip bar or companion) under a canvas point; nullptr none.
    const TChartBar* BarAt(const QPoint& chartPos) const;
    const TChartBar* StripAt(const QPoint& scalePos) const;
    // The wait mark under a point of the scale canvas; the strip's bars lie
    // over the marks, so StripAt is asked first. nullptr none.
    const TStripWait* WaitAt(const QPoint& scalePos) const;
    const TRowHeader* HeaderAt(const QPoint& headerPos) const;
    const TScaleDay* DayAt(const QPoint& scalePos) const;
    // The bars of canvas row `row` (a chart row number) that may reach into
    // the columns x1..x2, in order of their left edge; the first ones may end
    // before x1 (they are as wide as the row's widest bar allows).
    std::span<const TChartBar> RowBars(int row, int x1, int x2) const;
    // Hints.
    QString BarHint(const TChartBar& bar) const;
    QString HeaderHint(const TRowHeader& header) const;

    // A bar of the chart canvas by exact name; else the first whose name
    // starts with it. nullptr none.
    const TChartBar* FindBar(const QString& name) const;
    // The bar name taken apart, with the task's times and the bar's geometry.
    // A malformed name answers false and the reason in *error.
    bool TaskData(const QString& name, TTaskDataRec& data, QString* error) const;
    // The row the operation of bar `name` is drawn on, from the plan: the
    // task the name points at when it still holds that operation, else the
    // operation's first task in row order. 0 for a schedule row without a
    // workplace, -1 when the filter hides it or the operation is not planned.
    int OperationRow(const QString& name) const;

    // What is drawn, for the painter, the picture export's layout and the tests.
    const std::vector<TChartBar>& Bars() const { return bars_; }
    const std::vector<TChartBar>& StripBars() const { return strip_; }
    // The waits of the selected job's deciding chain that the strip marks, in time order.
    const std::vector<TStripWait>& StripWaits() const { return waits_; }
    const std::vector<TRowHeader>& Headers() const { return headers_; }
    const std::vector<int>& RowLines() const { return lines_; }
    const std::vector<TScaleDay>& Days() const { return days_; }
    const std::vector<TWorkLine>& WorkLines() const { return workLines_; }
    // The plan's start minute (the painter hatches what lies before it).
    std::int32_t PlanStartAt() const;
    // Canvas x of the plan start, the chart's "now", when the drawn window
    // holds it.
    std::optional<int> NowX() const;

private:
    void BuildBars();
    void AddRowBars(int slot, const QSet<std::int32_t>& started, std::vector<TChartBar>& out) const;
    void IndexBars();
    void BuildWorkLines();
    void BuildStrip();
    void BuildStripWaits(std::int32_t job, int top);
    QString WaitHint(const TStripWait& w, const ExplainLink& link) const;
    // workLineRow from the highlighted workplace after the rows were laid out.
    void FollowWorkLineSlot();
    void AddWorkLines(int row, int slot);
    QString TaskHint(int wpi, int taski, bool strip, int row) const;
    // The layout a full redraw at pFrom and pFromRow makes; answers the clamped pFrom.
    std::int32_t FullLayout(TChartLayout& out, std::int32_t pFrom, int pFromRow, int* canvasTop);

    // The engine's workplace order; the schedule's own order before the
    // engine has built it (a Start's empty plan).
    const std::vector<std::int32_t>& WppOrder();

    const TF_JobUnit& e_;
    std::vector<std::int32_t> naturalOrder_;
    std::vector<TChartBar> bars_;       // by row, then left
    std::vector<std::size_t> rowStart_; // first bar of each canvas row, one past the end last
    std::vector<int> rowMaxWidth_;      // widest bar of each canvas row
    std::vector<TChartBar> strip_;
    std::vector<TStripWait> waits_;
    std::vector<TRowHeader> headers_;
    std::vector<int> lines_;
    std::vector<TScaleDay> days_;
    std::vector<TWorkLine> workLines_;
    QSet<std::int32_t> earlyJobs_;  // jobs beginning before the plan start, as of the last redraw
    QString selected_;
    int workLineSlot_ = -1;   // schedule row of the highlighted row, -1 none
    int workLineOffset_ = 0;  // its place among the workplace's rows
    int canvasTop_ = 0;
    bool builtOnlyJob_ = false;      // onlyJob and selJob the bars were built with
    std::int32_t builtSelJob_ = 0;
};

}  // namespace merota
