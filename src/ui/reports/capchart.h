#pragma once
// TF_Chart, "Capacity chart": the summed capacity demand of a group of
// workplaces over time, drawn under the Gantt chart on the chart's own time
// mapping. The profile is computed when the chart is (re)initialised, i.e.
// when it opens and when the plan changes (the redraw event); scrolling and
// painting only map the cached profile. After a command the profile is
// computed again only when the command touched a row of the group.

#include "ui/reports/group.h"

#include <QColor>
#include <QEvent>
#include <QLine>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace merota {

class TF_JobUnit;
class TTimeAxis;
class TChartView;

class TF_Chart : public QWidget {
    Q_OBJECT
public:
    // Posted to the chart when the plan has changed: recompute and redraw.
    static constexpr QEvent::Type kRedrawEvent = static_cast<QEvent::Type>(QEvent::User + 100);
    // Posted after committed changes: recompute only when one of them
    // touched a row of the group (a change elsewhere leaves the profile as it is).
    static constexpr QEvent::Type kRedrawChangedEvent = static_cast<QEvent::Type>(QEvent::User + 101);

    explicit TF_Chart(TF_JobUnit* engine, QWidget* parent = nullptr);

    // The Gantt chart's time mapping; the chart reads it while it paints.
    void setAxis(const TTimeAxis* axis) { axis_ = axis; }
    // Follows the Gantt chart: its time mapping and its horizontal scrolling.
    void Follow(TChartView* view);
    // The first minute the Gantt chart shows (its horizontal scroll position).
    void setViewStart(std::int32_t minute);
    std::int32_t viewStart() const { return viewStart_; }
    // The group to draw (from the groups dialog or the workplace dialog).
    void setRequest(const TChartRequest& request) { request_ = request; }
    const TChartRequest& request() const { return request_; }

    // Recomputes the profile and the caption and redraws; closes the window
    // when no job is in the plan.
    void Init();

    // What a paint draws, in window coordinates.
    struct Picture {
        double top = 0;      // scale top R
        double perUnit = 0;  // pixels per unit S
        std::vector<QLine> axes;                         // black, width 2
        std::vector<std::pair<QLine, QString>> marks;    // value ticks and their texts
        std::vector<QLine> grid;                         // silver
        std::vector<std::pair<int, QString>> days;       // day tick x and date text ("" with the days filter)
        std::vector<QLine> ticks;                        // silver 10-minute and hour ticks
        std::vector<QLine> load;                         // lime, width 2
        std::vector<QLine> human;                        // red
    };
    Picture Layout(QSize client) const;
    // Where the window (its client area; `frame` its border) goes over the
    // Gantt chart whose horizontal scroll bar is `hScrollBar` (global): a band
    // `height` high that ends above that bar and left of the vertical one,
    // its day marks (from x 50) level with the chart's, so both bars stay
    // free to scroll the chart the band follows.
    static QRect PlaceOver(const QRect& hScrollBar, int height, const QMargins& frame = {});
    // The numbers of a human capacity text ("2=day, 4 = night" gives 2 and 4).
    static std::vector<double> HumanCapacityValues(const QString& text);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    int pix(std::int32_t t) const;

    TF_JobUnit* engine_;
    const TTimeAxis* axis_ = nullptr;
    std::int32_t viewStart_ = 0;
    TChartRequest request_;
    bool hasProfile_ = false;
    double profileTop_ = 0;
    std::vector<std::pair<std::int32_t, double>> steps_;
    // A committed change touched a row of the group since the last Init.
    bool rowsChanged_ = false;
};

}  // namespace merota
