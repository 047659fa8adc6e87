#pragma once
// TChartView: the Gantt chart of the main window. The left column holds the
// info block and the row headers, the scale band and the chart area hold
// canvases three plan widths wide that slide while scrolling; a scroll past
// the drawn range redraws around the new view. Everything drawn comes from a
// TChartScene, which reads the engine and never changes it.

#include "gantt/chartscene.h"

#include <QWidget>

#include <cstdint>

class QLabel;
class QScrollBar;

namespace merota {

class TF_JobUnit;

class TChartView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kInfoH = 60;
    static constexpr int kScrollW = 25;
    static constexpr int kTopBarH = 47;  // the main window's menu and toolbar, above this widget

    explicit TChartView(const TF_JobUnit& engine, QWidget* parent = nullptr);

    TChartScene& scene() { return scene_; }
    const TChartScene& scene() const { return scene_; }

    // The redraw (pType as Mierky's). Lays out for the current size and zoom.
    void GrafRefresh(int pType, std::int32_t pFrom, int pFromRow);
    // Redraw everything at the view the planner had (the plan start when
    // nothing was drawn yet), with the selection kept when its bar still exists.
    void MyRefresh();
    // Suspends repainting; false when it was already suspended.
    bool LockScreen();
    void UnLockScreen();
    bool Locked() const { return locked_; }
    // Empties the canvases.
    void Vycistenie();

    // Zoom: day width and row height, applied by the next full redraw.
    void SetZoom(int dayW, int rowH);
    void SetCompressed(bool on, const QString& screenDays);
    void SetHighlightNonWorking(bool on);

    // Selects a bar (empty: none): job strip, info block, thick pens.
    void SelectTask(const QString& name);
    // Brings the earliest task of a job (or of an arc) into view and selects
    // it; false when none is in the plan.
    bool GoToJob(std::int32_t job);
    bool GoToArc(std::int32_t nt);
    // The info texts of the selection, for the main window's status line.
    QString JobLine() const;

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

Q_SIGNALS:
    void taskSelected(const QString& name);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    friend class TChartCanvas;
    void placeRegions();
    void placeCanvases();
    void S_HChange(int pos);
    void S_VChange(int row);
    void ViewStartStop();
    void PridajScheduleInfo();
    void ZoomAround(int chartX, double factor);
    template <typename Pred> bool GoToFirst(Pred pred);

    const TF_JobUnit& e_;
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
    int laidW_ = 0;
    int laidH_ = 0;
};

}  // namespace merota
