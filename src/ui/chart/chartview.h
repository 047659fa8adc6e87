#pragma once
// TChartView: the Gantt chart of the main window. The left column holds the
// info block and the row headers, the scale band and the chart area hold
// canvases three plan widths wide that slide while scrolling; a scroll past
// the drawn range redraws around the new view. Everything drawn comes from a
// TChartScene, which reads the engine and never changes it.

#include "engine/statistics/explain.h"
#include "engine/statistics/joblines.h"
#include "gantt/chartscene.h"

#include <QHash>
#include <QJsonValue>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QPainter;
class QScrollBar;

namespace merota {

class TF_JobUnit;
class MessageTable;

class TChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInfoH = 60;
    static constexpr int kScrollW = 25;
    static constexpr int kTopBarH = 47;  // the main window's menu and toolbar, above this widget

    explicit TChartView(const TF_JobUnit& engine, QWidget* parent = nullptr);
    // A view that may mark paths: selecting a bar of a branching job marks
    // the path through its operation in the engine, and the strip shows it.
    explicit TChartView(TF_JobUnit& engine, QWidget* parent = nullptr);

    TChartScene& scene() { return scene_; }
    const TChartScene& scene() const { return scene_; }

    // The redraw (pType as Mierky's). Lays out for the current size and zoom.
    void GrafRefresh(int pType, std::int32_t pFrom, int pFromRow);
    // The redraw after committed changes of the plan: only the bars of the
    // rows their planChanged signals named since the last redraw, unless the
    // rows, their order or the view's window changed too (then everything,
    // as GrafRefresh(0) does). Without such a change since the last redraw it
    // redraws everything.
    void RedrawChanged(std::int32_t pFrom, int pFromRow);
    // The last redraw built every bar (not only those of changed rows).
    bool LastRedrawFull() const { return lastFull_; }
    // Redraw everything at the view the planner had (the plan start when
    // nothing was drawn yet), with the selection kept when its bar still exists.
    void MyRefresh();
    // MyRefresh after committed changes: only the rows they named (RedrawChanged).
    void MyRefreshChanged();
    // The same redraw with the view's left edge at minute `from`.
    void JumpTo(std::int32_t from);
    // Suspends repainting; false when it was already suspended.
    bool LockScreen();
    void UnLockScreen();
    bool Locked() const { return locked_; }
    // Empties the canvases.
    void Vycistenie();

    // Zoom: day width and row height, applied by the next full redraw. A
    // zoom set from outside (the zoom dialog) ends a fitted view.
    void SetZoom(int dayW, int rowH);
    int DayW() const { return dayW_; }
    int RowH() const { return rowH_; }
    // The whole plan (its start to its stop) across the chart window, and
    // every row when they fit at the smallest row height; the zoom and view
    // before it are kept for ZoomBack.
    void ZoomToFit();
    // Back to the zoom and view before ZoomToFit; false when not fitted.
    bool ZoomBack();
    bool Fitted() const { return beforeFit_.has_value(); }
    void SetCompressed(bool on, const QString& screenDays);
    // Paints the whole view at the painter's origin for a vector export (PDF):
    // each region of the window clipped to its own area, as on the screen.
    void Render(QPainter& painter);
    // The view as a one-page PDF of its size in points; false when the file
    // cannot be written.
    bool SavePdf(const QString& file);
    void SetHighlightNonWorking(bool on);

    // Selects a bar (empty: none): job strip, info block, thick pens.
    void SelectTask(const QString& name);
    // Brings the earliest task of a job (or of an arc, or of one operation)
    // into view and selects it; false when none is in the plan.
    bool GoToJob(std::int32_t job);
    bool GoToArc(std::int32_t nt);
    bool GoToOp(std::int32_t op);
    // The info texts of the selection, for the main window's status line:
    // the start-stop line's text.
    QString JobLine() const;
    // The selected operation's job lines (empty without a selection), as the
    // last showing of the selection left them; the data line is read from
    // the database again when another operation is selected.
    const QString& JobDataLine() const { return dataLine_; }
    const TStartStopLine& StartStopLine() const { return startStop_; }
    // Both lines with their colours ("#rrggbb") and the start-stop line's
    // hint, as merota-cli chart --json reports them; null without a selection.
    QJsonValue JobLinesJson() const;
    // A bar's hint; a late job's adds the main cause of its lateness (its
    // explanation is worked out on the first hint of the job after a change).
    QString BarHint(const TChartBar& bar) const;
    // The message table the job lines take their texts from (nullptr: English).
    void SetTexts(const MessageTable* texts) { texts_ = texts; }
    // True while a selection marks its path: the plan's signal it sends
    // changes no bar.
    bool MarkingPath() const { return markingPath_; }

    // The view's left edge and first row.
    std::int32_t ViewStart() const;
    int ViewRow() const;

    QScrollBar* S_H = nullptr;
    QScrollBar* S_V = nullptr;
    QWidget* Pa1 = nullptr;   // scale canvas
    QWidget* Pa2 = nullptr;   // chart canvas
    QWidget* Pa32 = nullptr;  // row-header canvas
    QLabel* lbStart = nullptr;
    QLabel* lbStopMa = nullptr;
    QLabel* lbStop = nullptr;
    QLabel* lbTd = nullptr;
    QLabel* LCounters = nullptr;

    bool drawn() const { return drawn_; }
    // The info block above the row headers (the main window adds its buttons).
    QWidget* InfoBlock() const { return info_; }

    // Selection and the bar held by the mouse.
    QString aOldSelectedTask;     // the selection before the last change
    std::int32_t aSelectedJob = 0;
    bool aTaskMouseDown = false;  // a selected chart bar is held
    int aTaskX = -10;             // pointer inside the held bar; -10: no drag possible
    int aTaskY = -10;
    int aTaskLeft = 0;            // the held bar's left when it was pressed
    // Armed command: 0 none, 1 in front of / 2 behind the marked task, 3..6
    // the gap modes while they run, -1 a confirmed drag being applied.
    int fMoveButton = 0;
    // The would-be start and stop of the dragged bar, shown in the info block.
    std::int32_t dragStart = 0;
    std::int32_t dragStop = 0;

    // Mouse handlers of a chart bar and of a job strip bar (canvas positions).
    void TaskOnMouseDown(const TChartBar& bar, QPoint pos);
    void TaskOnMouseMove(QPoint pos);
    void TaskOnMouseUp();
    void TaskViewOnMouseDown(const TChartBar& strip);
    // Selects pTask and highlights its job without allowing a drag; an empty
    // name clears the selection.
    void ViewSelectedTask(const QString& pTask);
    // Selects the first bar of operation op of job (its strip bar or the bare
    // prefix when it is not on the canvas).
    void SetSelected(std::int32_t job, std::int32_t op);
    // Selects task j of schedule row ix (nothing selected when it is no live task).
    void SetSelectedTask(int ix, int j);
    // Drops a drag in progress: the bar goes back (Esc).
    void CancelDrag();

    // The view kept across a command: SaveStatus notes the first row, the
    // left edge and the selection (onlyJob stays); LoadStatus scrolls back
    // and selects that operation again, under the name its bar has now.
    TStatusRec aStatus;
    void SaveStatus();
    void LoadStatus();
    // The only-selected-job view: other jobs faded, the dependency arrows shown.
    void SetOnlyJob(bool on);
    bool OnlyJob() const { return aStatus.onlyJob; }
    // Lays out the arrows of the selected job over the drawn bars; without a
    // selection the only-selected-job view ends.
    void MakeLines();
    // After a scroll: the arrows again while the view is on (runs queued,
    // once for a burst of scroll steps).
    void MakeLinesEvent();
    // The live name of the selected operation's bar: the same name when it is
    // still in the plan, else the bar of the same operation, else empty.
    QString LiveName(const QString& name) const;

Q_SIGNALS:
    void taskSelected(const QString& name);
    // The job lines were worked out again (the selection or its job changed).
    void jobLinesChanged();
    void onlyJobChanged(bool on);
    // A confirmed drag or an armed move wants its shift: a new start (right)
    // or a new stop. Connected queued, so it runs after the mouse handler.
    void shiftRequested(bool right);
    // A sequence badge of the job strip was pressed: the path dialog for it.
    void pathRequested(const QString& badgeName);
    // A click on the header of machine row `slot` (a workplace index).
    void machineHeaderClicked(int slot);
    // The chart changed its own zoom (Ctrl+wheel, zoom to fit and back).
    void zoomChanged(int dayW, int rowH);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TChartCanvas;
    void placeRegions();
    void placeCanvases();
    void S_HChange(int pos);
    // The horizontal bar's hint: the view's left edge, the plan's span and the bar's range.
    QString HorizontalHint(std::int32_t pos) const;
    void S_VChange(int row);
    void ViewStartStop();
    void PridajScheduleInfo();
    void ZoomAround(int chartX, double factor);
    template <typename Pred> bool GoToFirst(Pred pred);
    void TaskOnMouseDownProc(bool pTaskView);
    void ShowWouldBeTimes();
    void PostMakeLines();
    void Redraw(int pType, std::int32_t pFrom, int pFromRow, bool changedRowsOnly);
    void MyRefresh(bool changedRowsOnly);

    // Marks the path through the operation of bar `name` when another
    // operation than the last one is selected and its arc is not on the
    // marked path.
    void MarkPathOf(const QString& name);

    const TF_JobUnit& e_;
    TF_JobUnit* pathEngine_ = nullptr;
    const MessageTable* texts_ = nullptr;
    QString dataLine_;
    std::int32_t dataLineOp_ = 0;
    TStartStopLine startStop_;
    mutable QHash<std::int32_t, QString> causes_;  // job -> main cause of its lateness
    // The selected job's explanation for the strip's wait marks, kept until
    // another job is selected or the plan changes (0: none kept).
    std::int32_t explainedJob_ = 0;
    std::optional<JobExplanation> explanation_;
    bool markingPath_ = false;
    std::int32_t markedOp_ = 0;  // the operation whose selection last marked its path (0 none)
    TChartScene scene_;
    QWidget* info_ = nullptr;
    QWidget* headerArea_ = nullptr;
    QWidget* scaleBand_ = nullptr;
    QWidget* chartArea_ = nullptr;
    QWidget* separator_ = nullptr;
    bool aFirst_ = false;
    bool locked_ = false;
    bool drawn_ = false;
    int dayW_ = TTimeAxis::kDefaultDayW;
    int rowH_ = TRowLayout::kDefaultRowH;
    struct SavedView {
        int dayW = 0;
        int rowH = 0;
        std::int32_t from = 0;
        int row = 1;
    };
    std::optional<SavedView> beforeFit_;
    int laidW_ = 0;
    int laidH_ = 0;
    int pressY_ = 0;
    bool semaforMove_ = false;
    bool semaforUp_ = false;
    bool barPressed_ = false;     // the press went to a chart bar: its release ends the only-job view
    bool linesPosted_ = false;
    // Schedule rows named by the plan's changes since the last redraw.
    std::vector<int> changedRows_;
    bool changed_ = false;
    bool lastFull_ = true;
};

}  // namespace merota
