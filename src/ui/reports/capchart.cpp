/*
 * Draws the load of a workplace group over time as a step line, aligned with the Gantt chart's
 * time axis. Init asks the engine for the profile of the requested group and keeps its peak and
 * steps. Layout turns those, the view start and the axis scale into lines, and paintEvent only
 * draws them. Follow ties the view start to the Gantt chart's scroll bar. planChanged marks the
 * chart stale when a charted row changes, and the posted redraw events decide whether Init runs
 * again.
 */
#include "ui/reports/capchart.h"

#include "common/enginetime.h"
#include "common/convert.h"
#include "engine/core/jobunit.h"
#include "gantt/timeaxis.h"
#include "ui/chart/chartview.h"

#include <QPainter>
#include <QScrollBar>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace merota {

namespace {
constexpr int kX0 = 50;  // left margin: the value axis
constexpr int kY0 = 20;  // top line: the time axis
// The chart's own scale while it has no Gantt chart to follow.
constexpr double kDefaultKoef = TTimeAxis::kDefaultDayW / 1440.0;

// For example, "8 = day,  4 =night" becomes "8=day,4=night".
QString Normalised(QString text) {
    text.replace(QStringLiteral("= "), QStringLiteral("="));
    text.replace(QStringLiteral(" ="), QStringLiteral("="));
    while (text.contains(QStringLiteral("  "))) text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text.replace(QStringLiteral(", "), QStringLiteral(","));
    text.replace(QStringLiteral(" ,"), QStringLiteral(","));
    return text;
}
}  // namespace

TF_Chart::TF_Chart(TF_JobUnit* engine, QWidget* parent) : QWidget(parent, Qt::Window), engine_(engine) {
    setObjectName(QStringLiteral("F_Chart"));
    setWindowTitle(QStringLiteral("Capacity chart"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    resize(1000, 260);
    // The handler only sets a flag; the reload waits for kRedrawChangedEvent. An empty group means
    // all workplaces, so any changed row counts.
    connect(engine_, &TF_JobUnit::planChanged, this, [this](const TPlanChange& change) {
        const std::vector<int> group = TF_JobUnit::ChartRows(request_.fChartWP);
        for (const int row : change.rows)
            // Row 0 holds no workplace and never counts.
            if (row > 0 && (request_.fChartWP.isEmpty() || std::find(group.begin(), group.end(), row) != group.end()))
                rowsChanged_ = true;
    });
}

// The chart is repainted only when the start actually moves.
void TF_Chart::setViewStart(std::int32_t minute) {
    if (minute == viewStart_) return;
    viewStart_ = minute;
    update();
}

// The axis is kept as a pointer into the view's scene layout, so a change of scale is seen at the
// next paint. The view start is copied now and again on every scroll.
void TF_Chart::Follow(TChartView* view) {
    setAxis(&view->scene().layout.axis);
    connect(view->S_H, &QScrollBar::valueChanged, this, [this, view] { setViewStart(view->ViewStart()); });
    setViewStart(view->ViewStart());
}

// Each comma-separated part gives the number before its first '=', and parts that do not parse are
// skipped. For example, "8=day,4=night" gives {8, 4}.
std::vector<double> TF_Chart::HumanCapacityValues(const QString& text) {
    std::vector<double> values;
    for (const QString& part : Normalised(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString number = part.section(QLatin1Char('='), 0, 0).trimmed();
        bool ok = false;
        const double v = QString(number).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (ok) values.push_back(v);
    }
    return values;
}

void TF_Chart::Init() {
    // With no plan there is nothing to chart, and the window closes.
    if (engine_->plan().fSchedule.jobcnt <= 0) {
        close();
        return;
    }
    const QString& wp = request_.fChartWP;
    QString title = QStringLiteral("all workplaces");
    // A group written in brackets, such as "(A,B)", is titled "A,B"; any other group keeps the
    // title "all workplaces".
    if (wp.startsWith(QLatin1Char('('))) title = wp.mid(1, wp.lastIndexOf(QLatin1Char(')')) - 1);
    setWindowTitle(QStringLiteral("Capacity chart - Machines group: [") + title + QStringLiteral("], Human capacity: [") +
                   request_.fChartHumanCapacity + QStringLiteral("]"));
    // The flag is cleared before the profile is read, so only later plan changes can trigger the
    // next changed-redraw.
    rowsChanged_ = false;
    const TF_JobUnit::TCapProfile p = engine_->CapProfile(wp, request_.fChartSettingTime);
    hasProfile_ = p.ok;
    profileTop_ = p.top;
    steps_ = p.steps;
    update();
}

int TF_Chart::pix(std::int32_t t) const {
    if (axis_) return axis_->getPix2(t, viewStart_, viewStart_, axis_->aKoef);
    return ChartRound((static_cast<double>(t) - viewStart_) * kDefaultKoef);
}

TF_Chart::Picture TF_Chart::Layout(QSize client) const {
    Picture pic;
    const int w = client.width();
    const int h = client.height();
    pic.top = TF_JobUnit::CapScaleTop(profileTop_, hasProfile_);
    // 38 pixels are kept for the margins. A 260-pixel-high window with a top of 10 gives 22.2
    // pixels per unit, and values grow downward from the time axis.
    pic.perUnit = (h - 38) / pic.top;
    auto valueY = [&](double v) { return ChartTrunc(v * pic.perUnit + 19); };

    pic.axes = {QLine(kX0, kY0, kX0, h), QLine(kX0, kY0, w, kY0)};
    for (int k = 1; k <= 5; ++k) {
        // There are five marks, at fifths of the top; a top of 10 gives marks at 2, 4, 6, 8 and
        // 10.
        const double v = pic.top * k / 5;
        const int y = valueY(v);
        pic.marks.push_back({QLine(45, y, 55, y), FloatToStrDec(2, v)});
        pic.grid.push_back(QLine(55, y, w, y));
    }

    // Days from the first shown minute on.
    const bool filtered = axis_ && axis_->fPix;
    const int dayW = axis_ ? axis_->aDayW : TTimeAxis::kDefaultDayW;
    // The date format follows the day width: over 64 pixels the full date, from 35 to 64 the month
    // and day, from 15 to 34 a two-digit day, and below 15 the bare day.
    const QString format = dayW > 64   ? QStringLiteral("yyyy.MM.dd")
                           : dayW >= 35 ? QStringLiteral("MM.dd")
                           : dayW >= 15 ? QStringLiteral("dd")
                                        : QStringLiteral("d");
    // With the two longer date formats, a silver tick every 10 minutes, longer on the hour.
    if (!filtered && dayW >= 35) {
        // The modulo is floored, so negative minutes stay in range; for example, floorMod(-3, 10)
        // is 7.
        auto floorMod = [](std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; };
        const std::int64_t v = viewStart_;
        // The first tick falls on the next multiple of 10 at or after the view start, so 1234
        // gives 1240 and 1240 stays 1240. The 64-bit counter cannot overflow before the INT32_MAX
        // bound.
        for (std::int64_t m = v + (10 - floorMod(v, 10)) % 10; m < INT32_MAX; m += 10) {
            const int x = kX0 + pix(static_cast<std::int32_t>(m));
            if (x >= w) break;
            if (x < kX0 || floorMod(m, kMinutesPerDay) == 0) continue;  // a day has its own black tick
            // The tick runs up from 18 to 12 on the hour and to 15 otherwise.
            pic.ticks.push_back(QLine(x, 18, x, floorMod(m, 60) == 0 ? 12 : 15));
        }
    }
    // Day lines start at the first midnight after the day of the view start.
    for (std::int64_t m = std::int64_t{FloorDayMin(viewStart_)} + kMinutesPerDay; m < INT32_MAX; m += kMinutesPerDay) {
        const int x = kX0 + pix(static_cast<std::int32_t>(m));
        if (x >= w) break;
        if (x < kX0) continue;
        // Under a day filter the labels are empty, and only the tick and the grid line are drawn.
        pic.days.push_back({x, filtered ? QString() : WallClockOfMin(static_cast<std::int32_t>(m)).toString(format)});
        pic.grid.push_back(QLine(x, 25, x, h));
    }

    // The load: a step line from the top line down.
    double load = 0;
    int prevX = kX0;
    int prevY = kY0;
    bool drawn = false;
    // Each step adds its change to a running level that never goes below zero.
    for (const auto& [t, change] : steps_) {
        const double old = load;
        load = std::max(0.0, load + change);
        const int x = kX0 + pix(t);
        const int y = ChartTrunc(load * pic.perUnit) + kY0;
        // Steps left of the value axis or beyond twice the width still set the level, so the line
        // entering the view starts at the right height.
        if (x < kX0 || x >= 2 * w) {
            prevY = y;
            continue;
        }
        if (!drawn) {
            prevX = kX0;
            drawn = true;
        }
        // A horizontal run is drawn only while the level before the step was positive, so
        // stretches of zero leave the top line bare.
        if (old > 0) pic.load.push_back(QLine(prevX, prevY, x, prevY));
        pic.load.push_back(QLine(x, prevY, x, y));
        prevX = x;
        prevY = y;
    }
    // A positive final level runs on to the right edge.
    if (drawn && load > 0) pic.load.push_back(QLine(prevX, prevY, w, prevY));

    for (const double v : HumanCapacityValues(request_.fChartHumanCapacity)) {
        // Each human-capacity level is drawn 2 pixels below its value's position, across the whole
        // width.
        const int y = valueY(v) + 2;
        pic.human.push_back(QLine(0, y, w, y));
    }
    return pic;
}

// For a scroll bar spanning x 100 to 900 with its top at 700, 8-pixel frame margins and a height
// of 260, the window covers x 50 to 892 and y 432 to 691.
QRect TF_Chart::PlaceOver(const QRect& hScrollBar, int height, const QMargins& frame) {
    const int left = hScrollBar.left() - 50;
    const int right = hScrollBar.right() - frame.right();
    const int bottom = hScrollBar.top() - 1 - frame.bottom();
    return QRect(QPoint(left, bottom - height + 1), QPoint(right, bottom));
}

// Both custom events are consumed here; neither one reaches QWidget::event.
bool TF_Chart::event(QEvent* e) {
    if (e->type() == kRedrawEvent) {
        Init();
        return true;
    }
    if (e->type() == kRedrawChangedEvent) {
        if (rowsChanged_) Init();
        return true;
    }
    return QWidget::event(e);
}

// The layout is rebuilt from the current size on every paint. The grid and ticks are drawn first
// and the red human-capacity lines last, so those lines lie over everything else.
void TF_Chart::paintEvent(QPaintEvent*) {
    const Picture pic = Layout(size());
    QPainter p(this);
    p.setPen(QPen(QColor(Qt::lightGray), 1));
    for (const QLine& l : pic.grid) p.drawLine(l);
    for (const QLine& l : pic.ticks) p.drawLine(l);
    p.setPen(QPen(Qt::black, 2));
    for (const QLine& l : pic.axes) p.drawLine(l);
    p.setPen(QPen(Qt::black, 1));
    QFont small = font();
    small.setPointSize(7);
    p.setFont(small);
    for (const auto& [l, text] : pic.marks) {
        p.drawLine(l);
        // Each value label is placed with its top 12 pixels above its mark.
        p.drawText(QPoint(3, l.y1() - 12 + p.fontMetrics().ascent()), text);
    }
    for (const auto& [x, text] : pic.days) {
        p.drawLine(x, 25, x, 15);
        if (!text.isEmpty()) p.drawText(QPoint(x + 1, 2 + p.fontMetrics().ascent()), text);
    }
    p.setPen(QPen(QColor(0, 255, 0), 2));
    for (const QLine& l : pic.load) p.drawLine(l);
    p.setPen(QPen(Qt::red, 1));
    for (const QLine& l : pic.human) p.drawLine(l);
}

}  // namespace merota
