/*
 * Lays out five coloured regions (info block, row headers, scale band, chart area, separator), two
 * scroll bars and three canvases, and all three canvases paint from one shared TChartScene. Redraw
 * is the central path. It feeds the current size and zoom into the scene's layout, rebuilds the
 * bars of every row or only of the changed ones, sets the scroll ranges, moves the canvases and
 * refreshes the info labels. Scrolling only moves the canvases until the layout reports that a
 * rebuild is needed. Presses, moves and releases on the chart hold a dragged bar in the scene and,
 * once the user confirms, emit shiftRequested. The engine's planChanged signal records the touched
 * rows and drops cached explanations, so the next redraw can limit itself to those rows.
 */
#include "ui/chart/chartview.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "engine/core/barname.h"
#include "gantt/deplines.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/explain.h"
#include "common/messages.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace merota {

// One of the three canvases: paints the part of the scene that is exposed and
// answers hints and clicks by what lies under the pointer.
class TChartCanvas : public QWidget {
public:
    // Scale shows the time band and strip, Chart the bars, and Headers the row headers; the kind
    // picks which scene paint and hit test each handler uses.
    enum class Kind { Scale, Chart, Headers };
    TChartCanvas(TChartView* view, Kind kind, QWidget* parent) : QWidget(parent), view_(view), kind_(kind) {
        // Qt does not erase the background before a paint event, so the scene's paint is relied on
        // to cover the whole exposed rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Mouse tracking is on only for the header canvas, so the work line follows the pointer
        // there without a button held. The chart and scale canvases get move events only while a
        // button is down.
        setMouseTracking(kind == Kind::Headers);
    }

protected:
    // Only the exposed rectangle is passed on, so a canvas much wider than its region paints just
    // the slice that Qt asks for.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        const TChartScene& s = view_->scene_;
        switch (kind_) {
        case Kind::Scale: s.PaintScale(p, event->rect()); break;
        case Kind::Chart: s.PaintChart(p, event->rect()); break;
        // The header paint is also given the canvas width, which placeCanvases sets to the left
        // column width.
        case Kind::Headers: s.PaintHeaders(p, event->rect(), width()); break;
        }
    }
    // Tooltips are computed per position instead of set once, so the hint follows whatever lies
    // under the pointer. Returning true stops the default tooltip handling, and an empty hint
    // closes any tooltip still open.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const QString hint = HintAt(help->pos());
            if (hint.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), hint, this);
            return true;
        }
        return QWidget::event(event);
    }
    // On the chart, a press on a named bar starts selection and a possible drag. On the scale, a
    // badge asks for a path and any other strip selects its operation. On the headers, only a
    // machine row (not a conflict row, k 0, slot above 0) reacts.
    void mousePressEvent(QMouseEvent* event) override {
        const TChartScene& s = view_->scene_;
        const QPoint pos = event->position().toPoint();
        // Copies: the handlers may redraw, which rebuilds the scene's bars.
        if (kind_ == Kind::Chart) {
            // Bars with an empty name are not selectable, so a press on them does nothing.
            if (const TChartBar* bar = s.BarAt(pos); bar && !bar->name.isEmpty()) {
                const TChartBar held = *bar;
                view_->TaskOnMouseDown(held, pos);
            }
        } else if (kind_ == Kind::Scale) {
            if (const TChartBar* bar = s.StripAt(pos)) {
                const TChartBar strip = *bar;
                if (strip.kind == TChartBar::Kind::Badge)
                    Q_EMIT view_->pathRequested(strip.name);
                else
                    view_->TaskViewOnMouseDown(strip);
            }
        } else if (const TRowHeader* h = s.HeaderAt(pos); h && !h->conflict && h->k == 0 && h->slot > 0) {
            // A machine row header: its work line, then the workplace dialog.
            const int slot = h->slot;
            // The work line moves and both canvases repaint only when the clicked row differs from
            // the current work line row.
            if (h->row != s.workLineRow) {
                view_->scene_.SetWorkLineRow(h->row);
                // The chart canvas is repainted along with the header canvas after the work line
                // row changes.
                view_->Pa2->update();
                update();
            }
            emit view_->machineHeaderClicked(slot);
        }
    }
    // Only the chart canvas needs the release, to end a drag; scale and header presses finish on
    // press.
    void mouseReleaseEvent(QMouseEvent*) override {
        if (kind_ == Kind::Chart) view_->TaskOnMouseUp();
    }
    // On the chart, moves with a button held drive the drag. On the headers, the work line jumps
    // to the row under the pointer. Moves over empty space or a conflict header give row -1 and
    // leave the work line where it was.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (kind_ == Kind::Chart) {
            view_->TaskOnMouseMove(event->position().toPoint());
            return;
        }
        if (kind_ != Kind::Headers) return;
        TChartScene& s = view_->scene_;
        const TRowHeader* h = s.HeaderAt(event->position().toPoint());
        const int row = h && !h->conflict ? h->row : -1;
        if (row == s.workLineRow || row < 0) return;
        s.SetWorkLineRow(row);
        view_->Pa2->update();
        update();
    }

private:
    // The scale checks the strip first, then waits, then days, so a strip hint wins over the wait
    // or day beneath it. Chart bars go through the view's BarHint, which can add a "Why:" line for
    // late bars.
    QString HintAt(const QPoint& pos) const {
        const TChartScene& s = view_->scene_;
        switch (kind_) {
        case Kind::Chart:
            if (const TChartBar* bar = s.BarAt(pos)) return view_->BarHint(*bar);
            return {};
        case Kind::Scale:
            if (const TChartBar* bar = s.StripAt(pos)) return view_->BarHint(*bar);
            if (const TStripWait* w = s.WaitAt(pos)) return w->hint;
            if (const TScaleDay* d = s.DayAt(pos)) return d->hint;
            return {};
        case Kind::Headers:
            if (const TRowHeader* h = s.HeaderAt(pos)) return s.HeaderHint(*h);
            return {};
        }
        return {};
    }

    // The owning view; the canvas reads and changes its scene_ directly.
    TChartView* view_;
    Kind kind_;
};

namespace {
// With auto fill on and the Window colour set in the palette, the region paints its own solid
// background behind whatever child it holds.
QWidget* Region(QWidget* parent, const QColor& color, const char* name) {
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    return w;
}

// Each label is 180 by 14 pixels at x 4; callers stack them 14 pixels apart (y 1, 15, 29, 43)
// inside the info block.
QLabel* InfoLabel(QWidget* parent, const char* name, int y) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(4, y, 180, 14);
    QFont f(QStringLiteral("Arial Narrow"));
    f.setPixelSize(12);
    f.setBold(true);
    l->setFont(f);
    return l;
}

// These hints serve as the labels' fixed tooltips and, in ViewStartStop, as the prefix of a
// tooltip that adds the minute value.
const QString kStartHint = QStringLiteral("Start of the selected operation");
const QString kStopMaHint = QStringLiteral("Machine stop of the selected operation: its start plus td");
const QString kStopHint = QStringLiteral("Stop of the selected operation: its start plus tij (with transport)");

// Formats a minute count as zero-padded hours and minutes, e.g. 75 gives "01:15". Hours are not
// capped, so 6000 gives "100:00".
QString TwoDigitHm(std::int32_t m) {
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}
}  // namespace

// This constructor does not set pathEngine_, and MarkPathOf and BarHint skip their engine work
// while it is null.
TChartView::TChartView(const TF_JobUnit& engine, QWidget* parent) : QWidget(parent), e_(engine), scene_(engine) {
    // Font substitutes are installed before anything paints, so the scene's fonts resolve from the
    // first paint event.
    TChartScene::InstallFontSubstitutes();
    setObjectName(QStringLiteral("ChartView"));
    info_ = Region(this, QColor(211, 220, 226), "PanelInfo");
    headerArea_ = Region(this, QColor(198, 209, 217), "PanelRows");
    scaleBand_ = Region(this, QColor(229, 229, 229), "PanelScale");
    chartArea_ = Region(this, QColor(245, 250, 252), "PanelChart");
    separator_ = Region(this, QColor(192, 192, 192), "Separator");
    // Each canvas is a child of its region, so the region clips it. placeCanvases moves the larger
    // canvas inside the region to scroll it.
    Pa1 = new TChartCanvas(this, TChartCanvas::Kind::Scale, scaleBand_);
    Pa1->setObjectName(QStringLiteral("Pa1"));
    Pa2 = new TChartCanvas(this, TChartCanvas::Kind::Chart, chartArea_);
    Pa2->setObjectName(QStringLiteral("Pa2"));
    Pa32 = new TChartCanvas(this, TChartCanvas::Kind::Headers, headerArea_);
    Pa32->setObjectName(QStringLiteral("Pa32"));
    lbStart = InfoLabel(info_, "lbStart", 1);
    lbStopMa = InfoLabel(info_, "lbStopMa", 15);
    lbStop = InfoLabel(info_, "lbStop", 29);
    lbTd = InfoLabel(info_, "lbTd", 43);
    // The four lines carry no caption (the block is narrow): each says what it is on hover.
    lbStart->setToolTip(kStartHint);
    lbStopMa->setToolTip(kStopMaHint);
    lbStop->setToolTip(kStopHint);
    lbTd->setToolTip(QStringLiteral("Selected operation: setting time ts, run time td, run with transport tij (hh:mm)"));
    LCounters = new QLabel(this);
    LCounters->setObjectName(QStringLiteral("LCounters"));
    S_H = new QScrollBar(Qt::Horizontal, this);
    S_H->setObjectName(QStringLiteral("S_H"));
    S_V = new QScrollBar(Qt::Vertical, this);
    S_V->setObjectName(QStringLiteral("S_V"));
    // Rows are counted from 1 on the vertical bar; Redraw later sets the maximum from the scene.
    S_V->setRange(1, 100);
    connect(S_H, &QScrollBar::valueChanged, this, &TChartView::S_HChange);
    connect(S_V, &QScrollBar::valueChanged, this, &TChartView::S_VChange);
    // The rows each committed change touched, for the redraw that follows it.
    connect(&engine, &TF_JobUnit::planChanged, this, [this](const TPlanChange& change) {
        // Rows from several changes add up here until the next Redraw uses and clears them.
        changedRows_.insert(changedRows_.end(), change.rows.begin(), change.rows.end());
        changed_ = true;
        // Cached late causes are dropped on every change, since any move can alter why a job is
        // late.
        causes_.clear();
        // A marked path moves no operation: the kept explanation still holds.
        if (!markingPath_) {
            // An explainedJob_ of 0 means none is kept, so the next explainJob call recomputes.
            explainedJob_ = 0;
            explanation_.reset();
        }
    });
    placeRegions();
}

// The mutable overload delegates for all setup and also keeps a writable engine, which MarkPath
// and ExplainJob need.
TChartView::TChartView(TF_JobUnit& engine, QWidget* parent)
    : TChartView(static_cast<const TF_JobUnit&>(engine), parent) {
    pathEngine_ = &engine;
    // Every redraw lays the strip out again; the job is explained only when
    // it is not the one kept.
    scene_.explainJob = [this](std::int32_t job) -> const JobExplanation* {
        if (job != explainedJob_) {
            explanation_ = ExplainJob(*pathEngine_, job);
            explainedJob_ = job;
        }
        // Null when ExplainJob produced no explanation for the job.
        return explanation_ ? &*explanation_ : nullptr;
    };
}

// Asks the engine to mark the path of the named operation, but only when the selected operation
// changes. A name that fails to parse or has job or op 0 resets markedOp_ to 0, so reselecting the
// same operation after a cleared selection marks again.
void TChartView::MarkPathOf(const QString& name) {
    TTaskDataRec d;
    const bool parsed = !name.isEmpty() && ParseBarName(name, d).ok() && d.job != 0 && d.op != 0;
    // A redraw selects the same operation again: the path marked since
    // (the path dialog, the sequences window) stays as it is.
    const std::int32_t op = parsed ? d.op : 0;
    if (op == markedOp_) return;
    markedOp_ = op;
    if (!pathEngine_ || !parsed) return;
    const TIndRec at = e_.FindOpRec(d.op);
    // A negative job index means the operation is no longer in the plan.
    if (at.jobi < 0) return;
    const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(at.jobi)];
    // A marked arc lies on the path a new mark would give again.
    if (job.nt.size() < 2 || job.nt[static_cast<std::size_t>(at.nti)].selected == 1) return;
    // While markingPath_ is true, the planChanged handler keeps the explanation; the rollback
    // restores false when the scope ends.
    const QScopedValueRollback<bool> marking(markingPath_, true);
    pathEngine_->MarkPath(d.job, d.op);
}

// The left column holds the info block on top and the row headers below it. The separator spans
// the full height. The chart area takes the remaining width minus the vertical bar, clamped at 0
// for tiny windows. The counters label shares the bottom band with the horizontal bar.
void TChartView::placeRegions() {
    const int w = width(), h = height();
    const int left = TTimeAxis::kLeftColumnW, sep = TTimeAxis::kSeparatorW;
    const int chartX = left + sep;
    const int chartW = std::max(0, w - chartX - kScrollW);
    const int chartH = std::max(0, h - kInfoH - kScrollW);
    info_->setGeometry(0, 0, left, kInfoH);
    headerArea_->setGeometry(0, kInfoH, left, chartH);
    LCounters->setGeometry(4, kInfoH + chartH, left - 4, kScrollW);
    separator_->setGeometry(left, 0, sep, h);
    scaleBand_->setGeometry(chartX, 0, chartW, kInfoH);
    chartArea_->setGeometry(chartX, kInfoH, chartW, chartH);
    S_V->setGeometry(w - kScrollW, kInfoH, kScrollW, chartH);
    S_H->setGeometry(chartX, kInfoH + chartH, chartW, kScrollW);
}

void TChartView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRegions();
    // A new size needs a new layout; a drawn chart keeps its view.
    if (drawn_ && (width() != laidW_ || height() != laidH_)) GrafRefresh(0, ViewStart(), ViewRow());
}

// The horizontal value is a minute position, as HorizontalHint formats it. The vertical value is a
// row number starting at 1.
std::int32_t TChartView::ViewStart() const { return S_H->value(); }
int TChartView::ViewRow() const { return S_V->value(); }

// Only stores the clamped zoom; the caller must redraw. It also clears beforeFit_, so ZoomBack no
// longer returns to a view from before this manual zoom.
void TChartView::SetZoom(int dayW, int rowH) {
    dayW_ = std::clamp(dayW, TTimeAxis::kMinDayW, TTimeAxis::kMaxDayW);
    rowH_ = std::clamp(rowH, TRowLayout::kMinRowH, TRowLayout::kMaxRowH);
    beforeFit_.reset();
}

void TChartView::ZoomToFit() {
    if (!drawn_) return;
    // Fitted again (the plan changed): back still leads to the zoom before the first fit.
    const SavedView before = beforeFit_.value_or(SavedView{dayW_, rowH_, ViewStart(), ViewRow()});
    const TScheduleRec& s = e_.plan().fSchedule;
    const std::int32_t start = TTimeAxis::ChartPlanStart(s.pStart, e_.plan().fStartAt);
    // At least a 60 minute span, so an empty or zero-length plan never divides by zero.
    const std::int32_t stop = std::max(s.pStop, start + 60);
    // A little room on both sides, so that the first and last bars do not
    // touch the window's edges.
    const int room = std::max(1, chartArea_->width() * 96 / 100);
    const int margin = std::max(0, (chartArea_->width() - room) / 2);
    // The margin converted to minutes at a given day width. Example: 20 pixels at dayW 480 gives
    // 20*1440/480 = 60 minutes before the plan start.
    auto leftAt = [&](int dayW) {
        return static_cast<std::int32_t>(start - std::lround(margin * 1440.0 / dayW));
    };
    // Rows (counted by the last redraw): smaller only when they do not fit as they are.
    const int rows = scene_.layout.rows.aRowCount;
    if (rows > 0 && rows * rowH_ > chartArea_->height())
        rowH_ = std::clamp(chartArea_->height() / rows, TRowLayout::kMinRowH, rowH_);
    // Pixels per 1440 minutes that fit the span into room. Example: room 960 over a 2-day span of
    // 2880 minutes gives 960*1440/2880 = 480.
    dayW_ = std::clamp(static_cast<int>(std::floor(room * 1440.0 / (stop - start))), TTimeAxis::kMinDayW,
                       TTimeAxis::kMaxDayW);
    // The first layout is needed so the axis can be measured as it is actually drawn.
    GrafRefresh(0, leftAt(dayW_), 1);
    // The compressed axis gives hidden hours no room: measure the plan as
    // drawn and scale again until it fits within 2 %.
    for (int pass = 0; pass < 3; ++pass) {
        const TTimeAxis& ax = scene_.layout.axis;
        const int drawn = ax.getPix(stop) - ax.getPix(start);
        // The loop stops when the drawn width is within 1/50 of room; e.g. with room 960 an error
        // of up to 19 pixels passes. It also stops when nothing is drawn.
        if (drawn <= 0 || std::abs(drawn - room) * 50 <= room) break;
        // The day width is scaled by room over drawn, so a plan drawn 10 % too wide gets a tenth
        // less day width.
        const int dayW = std::clamp(static_cast<int>(std::floor(dayW_ * static_cast<double>(room) / drawn)),
                                    TTimeAxis::kMinDayW, TTimeAxis::kMaxDayW);
        // The clamp or the floor left the width unchanged, so another pass would give the same
        // result.
        if (dayW == dayW_) break;
        dayW_ = dayW;
        GrafRefresh(0, leftAt(dayW_), 1);
    }
    // Stored only after the fit's redraws, so ZoomBack returns to the view from before fitting.
    beforeFit_ = before;
    Q_EMIT zoomChanged(dayW_, rowH_);
}

// Undoes one fit and clears the saved view; it returns false when there is no fit to undo.
bool TChartView::ZoomBack() {
    if (!beforeFit_) return false;
    const SavedView back = *beforeFit_;
    beforeFit_.reset();
    dayW_ = back.dayW;
    rowH_ = back.rowH;
    GrafRefresh(0, back.from, back.row);
    Q_EMIT zoomChanged(dayW_, rowH_);
    return true;
}

void TChartView::Render(QPainter& painter) {
    // The canvases are three plan widths wide and reach far past their
    // regions; a pixmap grab clips them there, a painter on another device
    // (a PDF) does not clip child widgets at all. So the regions are painted
    // without their canvases, and each canvas is painted from the scene with
    // the painter clipped to its region.
    render(&painter, QPoint(), QRegion(rect()), QWidget::DrawWindowBackground);
    // Plain child widgets are painted at their own positions; hidden ones, such as a scroll bar
    // hidden by the owner, are skipped.
    for (QWidget* w : {info_, separator_, static_cast<QWidget*>(LCounters), static_cast<QWidget*>(S_V),
                       static_cast<QWidget*>(S_H)})
        if (!w->isHidden()) w->render(&painter, w->pos(), QRegion(w->rect()));
    // Paints a region's background, clips to the region, and moves the origin to the canvas's top
    // left. The painted rectangle is the region's visible part in canvas coordinates, so a canvas
    // at x -500 in an 800 wide region paints x 500 to 1300.
    const auto canvas = [&](QWidget* region, QWidget* pa, const auto& paint) {
        region->render(&painter, region->pos(), QRegion(region->rect()), QWidget::DrawWindowBackground);
        painter.save();
        painter.setClipRect(region->geometry());
        painter.translate(region->pos() + pa->pos());
        paint(QRect(-pa->pos(), region->size()) & pa->rect());
        painter.restore();
    };
    canvas(scaleBand_, Pa1, [&](const QRect& r) { scene_.PaintScale(painter, r); });
    canvas(headerArea_, Pa32, [&](const QRect& r) { scene_.PaintHeaders(painter, r, Pa32->width()); });
    canvas(chartArea_, Pa2, [&](const QRect& r) { scene_.PaintChart(painter, r); });
}

// At 72 dpi one point is one pixel, so the page is exactly the widget's size. It returns false
// when the painter cannot open the file, otherwise the result of ending the painter.
bool TChartView::SavePdf(const QString& file) {
    QPdfWriter pdf(file);
    // Exactly the view's size: a near standard paper size would cut off the bottom.
    pdf.setPageSize(QPageSize(QSizeF(size()), QPageSize::Point, QString(), QPageSize::ExactMatch));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(72);
    QPainter painter;
    if (!painter.begin(&pdf)) return false;
    Render(painter);
    return painter.end();
}

// Takes effect only at the next redraw. A compressed axis (fPix) also blocks bar dragging in
// TaskOnMouseMove.
void TChartView::SetCompressed(bool on, const QString& screenDays) {
    scene_.layout.axis.fPix = on;
    scene_.layout.axis.fScreenDays = screenDays;
}

// Read by the scene at its next paint; the caller must trigger a repaint.
void TChartView::SetHighlightNonWorking(bool on) { scene_.highlightNonWorking = on; }

// Returns false when already locked, so a nested caller knows it does not own the lock and must
// not unlock; Redraw relies on this.
bool TChartView::LockScreen() {
    if (locked_) return false;
    locked_ = true;
    setUpdatesEnabled(false);
    return true;
}

void TChartView::UnLockScreen() {
    locked_ = false;
    setUpdatesEnabled(true);
}

// Schedules a repaint of all three canvases; Qt merges these into the next paint cycle.
void TChartView::Vycistenie() {
    Pa1->update();
    Pa2->update();
    Pa32->update();
}

// The canvases are bigger than their regions and sit at a negative offset, so the scrolled-to
// minute and row land on the region's left and top edges. The header canvas shares the chart's
// vertical offset, so rows line up.
void TChartView::placeCanvases() {
    const TTimeAxis& ax = scene_.layout.axis;
    const TRowLayout& rl = scene_.layout.rows;
    const int left = ax.CanvasLeftAt(S_H->value());
    const int top = rl.CanvasTopAt(S_V->value());
    Pa1->setGeometry(left, 0, ax.CanvasWidth(), kInfoH);
    Pa2->setGeometry(left, top, ax.CanvasWidth(), rl.CanvasHeight());
    Pa32->setGeometry(0, top, TTimeAxis::kLeftColumnW, rl.CanvasHeight());
}

// A redraw of all laid-out rows; RedrawChanged rebuilds only the rows that changes recorded, when
// that is possible.
void TChartView::GrafRefresh(int pType, std::int32_t pFrom, int pFromRow) {
    Redraw(pType, pFrom, pFromRow, false);
}

void TChartView::RedrawChanged(std::int32_t pFrom, int pFromRow) { Redraw(0, pFrom, pFromRow, true); }

// pType 0 is a full relayout with the current size and zoom. Callers pass 1 after vertical
// scrolling and 2 after horizontal scrolling out of the built area. The scene may adjust pFrom,
// and the adjusted value is used for the scroll bar.
void TChartView::Redraw(int pType, std::int32_t pFrom, int pFromRow, bool changedRowsOnly) {
    const bool lockedHere = LockScreen();
    // aFirst_ makes the scroll handlers ignore the setRange and setValue calls below, so they do
    // not start another redraw.
    aFirst_ = true;
    if (pType == 0) {
        // The layout counts the main window's top bar in the client height.
        scene_.layout.clientWidth = width();
        scene_.layout.clientHeight = height() + kTopBarH;
        scene_.layout.axis.aDayW = dayW_;
        scene_.layout.rows.aRowH = rowH_;
        laidW_ = width();
        laidH_ = height();
    }
    if (pType == 0) {
        // A full relayout drops any held bar and its drag offset.
        scene_.held.clear();
        scene_.heldDx = 0;
    }
    // Every redraw builds the bars of every row it lays out: what changed
    // before it is drawn.
    lastFull_ = true;
    // The changed-rows path needs both a recorded change and an earlier draw; otherwise every row
    // is rebuilt. RefreshRows reports through lastFull_ whether it did a full build.
    if (changedRowsOnly && changed_ && drawn_)
        pFrom = scene_.RefreshRows(changedRows_, pFrom, pFromRow, &lastFull_);
    else
        pFrom = scene_.GrafRefresh(pType, pFrom, pFromRow);
    // Recorded changes count as used either way, so the next partial redraw starts empty.
    changedRows_.clear();
    changed_ = false;
    if (pType == 0) {
        const TTimeAxis::Range r = scene_.layout.hScroll;
        // The maximum is never below the minimum, even when the scene's range is inverted.
        S_H->setRange(r.min, std::max(r.min, r.max));
        // The steps are in minutes: an arrow click moves an hour and a page moves six hours.
        S_H->setSingleStep(60);
        S_H->setPageStep(360);
        S_V->setRange(1, scene_.VerticalMaximum());
        S_V->setToolTip(QString::number(S_V->maximum()));
    }
    S_H->setValue(pFrom);
    S_V->setValue(std::max(1, pFromRow));
    placeCanvases();
    PridajScheduleInfo();
    ViewStartStop();
    S_H->setToolTip(HorizontalHint(S_H->value()));
    S_V->setToolTip(QString::number(S_V->value()) + QLatin1Char('/') + QString::number(S_V->maximum()));
    drawn_ = true;
    aFirst_ = false;
    // Only the call that took the lock releases it; an outer owner keeps updates off until it
    // unlocks.
    if (lockedHere) UnLockScreen();
    Vycistenie();
}

void TChartView::MyRefresh() { MyRefresh(false); }

void TChartView::MyRefreshChanged() { MyRefresh(true); }

// Saves the scroll position and selection, redraws, then restores them. Selection is restored by
// operation through LiveName, since redrawn bars can carry new names.
void TChartView::MyRefresh(bool changedRowsOnly) {
    // A held bar keeps its canvas until it is released.
    if (aTaskMouseDown) return;
    // The first draw starts at the plan start on row 1.
    if (!drawn_) {
        GrafRefresh(0, e_.plan().fStartAt, 1);
        SelectTask(LiveName(scene_.Selected()));
        return;
    }
    // While the screen is locked its owner keeps the status.
    const bool keep = !locked_;
    if (keep) SaveStatus();
    Redraw(0, ViewStart(), ViewRow(), changedRowsOnly);
    if (keep)
        LoadStatus();
    else
        SelectTask(LiveName(scene_.Selected()));
    // Clears the drag flag that LoadStatus or SelectTask may have left set.
    aTaskMouseDown = false;
}

// Ignored during a drag; the current row is kept once the chart has been drawn.
void TChartView::JumpTo(std::int32_t from) {
    if (aTaskMouseDown) return;
    GrafRefresh(0, from, drawn_ ? ViewRow() : 1);
    // The selection stays while its operation is still in the plan.
    SelectTask(LiveName(scene_.Selected()));
}

// Maps a bar name to the current name of the same job and operation. It tries the workplace and
// task index the name carries first, then scans every active task. It returns empty when the name
// does not parse, job or op is 0, or the operation is no longer active.
QString TChartView::LiveName(const QString& name) const {
    TTaskDataRec rec;
    if (name.isEmpty() || !ParseBarName(name, rec).ok()) return {};
    if (rec.job == 0 || rec.op == 0) return {};
    const TScheduleRec& s = e_.plan().fSchedule;
    // The task the name points at, when it still holds that operation.
    if (ParseBarName(name, rec).full() && rec.wpi >= 0 && static_cast<std::size_t>(rec.wpi) < s.wpp.size() &&
        rec.taski >= 0 && static_cast<std::size_t>(rec.taski) < s.wpp[static_cast<std::size_t>(rec.wpi)].task.size()) {
        const TTaskRec& t = s.wpp[static_cast<std::size_t>(rec.wpi)].task[static_cast<std::size_t>(rec.taski)];
        // Example: if the operation moved to another workplace, the task at the old index holds
        // another job or op, so the scan below finds the new position.
        if (t.active != 0 && t.job == rec.job && t.op == rec.op) return BarName(s, rec.wpi, rec.taski);
    }
    for (std::size_t w = 0; w < s.wpp.size(); ++w)
        for (std::size_t j = 0; j < s.wpp[w].task.size(); ++j) {
            const TTaskRec& t = s.wpp[w].task[j];
            if (t.active != 0 && t.job == rec.job && t.op == rec.op)
                return BarName(s, static_cast<int>(w), static_cast<int>(j));
        }
    return {};
}

// Also hands the selected job to the scene; an empty or unparsable selection stores job 0.
void TChartView::SaveStatus() {
    aStatus.v = S_V->value();
    aStatus.h = S_H->value();
    aStatus.selTask = scene_.Selected();
    TTaskDataRec d;
    aStatus.selJob = !aStatus.selTask.isEmpty() && ParseBarName(aStatus.selTask, d).ok() ? d.job : 0;
    scene_.selJob = aStatus.selJob;
}

void TChartView::LoadStatus() {
    // v + 1 first, so that the scroll handler runs even when v is unchanged.
    S_V->setValue(aStatus.v + 1);
    S_V->setValue(aStatus.v);
    S_H->setValue(aStatus.h);
    const QString old = scene_.Selected();
    // Selection is restored by operation, because the old name may point to a task index that no
    // longer holds it.
    ViewSelectedTask(LiveName(aStatus.selTask));
    aOldSelectedTask = old;
}

// Turning on saves the status, which also gives the scene the selected job. Turning off clears any
// arrows drawn and repaints. The signal fires only on a real change.
void TChartView::SetOnlyJob(bool on) {
    const bool changed = aStatus.onlyJob != on;
    aStatus.onlyJob = on;
    scene_.onlyJob = on;
    if (on) {
        SaveStatus();
    } else if (!scene_.arrows.empty()) {
        scene_.arrows.clear();
        Pa2->update();
    }
    if (changed) Q_EMIT onlyJobChanged(on);
}

// Builds dependency arrows for the selected job over the bars currently on the canvas. Without a
// parsable selection, or when the job is not found, the only-job view is turned off instead.
void TChartView::MakeLines() {
    TTaskDataRec d;
    const QString sel = scene_.Selected();
    const int jobi = !sel.isEmpty() && ParseBarName(sel, d).ok() ? e_.FindJob(d.job) : -1;
    if (jobi < 0) {
        SetOnlyJob(false);
        return;
    }
    scene_.arrows = ::merota::MakeLines(e_.plan().fJobList[static_cast<std::size_t>(jobi)], scene_.Bars());
    Pa2->update();
}

void TChartView::MakeLinesEvent() {
    // The flag is cleared first, so a scroll during MakeLines can queue another build.
    linesPosted_ = false;
    if (aStatus.onlyJob) MakeLines();
}

// Ignored while Redraw sets values. Outside the built area, a type 2 rebuild runs at the new
// position; inside it, the canvases are just moved.
void TChartView::S_HChange(int pos) {
    if (aFirst_) return;
    PostMakeLines();
    if (scene_.layout.axis.NeedsRebuild(pos)) {
        GrafRefresh(2, pos, S_V->value());
        return;
    }
    placeCanvases();
    S_H->setToolTip(HorizontalHint(pos));
}

QString TChartView::HorizontalHint(std::int32_t pos) const {
    const TScheduleRec& s = e_.plan().fSchedule;
    const std::int32_t start = TTimeAxis::ChartPlanStart(s.pStart, e_.plan().fStartAt);
    const std::int32_t stop = std::max(s.pStop, start);
    // The plan's span and the range the bar scrolls over.
    return QStringLiteral("position: %1\nstart-stop: %2 - %3\nmin-max: %4 - %5")
        .arg(MinToStr(pos), MinToDateStr(start), MinToDateStr(stop + 1), MinToDateStr(S_H->minimum()),
             MinToDateStr(S_H->maximum()));
}

// Same pattern as the horizontal handler, with a type 1 rebuild when the row leaves the built
// rows.
void TChartView::S_VChange(int row) {
    if (aFirst_) return;
    PostMakeLines();
    if (scene_.layout.rows.NeedsRebuild(row)) {
        GrafRefresh(1, S_H->value(), row);
        return;
    }
    placeCanvases();
    S_V->setToolTip(QString::number(row) + QLatin1Char('/') + QString::number(S_V->maximum()));
}

void TChartView::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 units per notch. Smaller touchpad deltas round to 0 and are swallowed, and
    // vertical and horizontal notches are added together.
    const int notches = event->angleDelta().y() / 120 + event->angleDelta().x() / 120;
    if (notches == 0) {
        event->accept();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        const QPoint at = Pa2->mapFrom(this, event->position().toPoint());
        // Each notch zooms by 1.25: two notches in give 1.5625 times the day width, one notch out
        // gives 0.8.
        ZoomAround(at.x(), std::pow(1.25, notches));
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Shift scrolls a page of 360 minutes per notch, and rolling forward moves earlier in
        // time.
        S_H->setValue(S_H->value() - notches * S_H->pageStep());
    } else {
        // At least one row per notch: the system's lines divided by 11 are 0 at the usual 3.
        const int step = std::max(1, QApplication::wheelScrollLines() / 11);
        S_V->setValue(S_V->value() - notches * step);
    }
    event->accept();
}

// Zooms while keeping the minute under the pointer at the same screen x. Example: the pointer 300
// pixels from the view's left edge at new dayW 600 starts the view 300*1440/600 = 720 minutes
// before that minute.
void TChartView::ZoomAround(int chartX, double factor) {
    if (!drawn_) return;
    const TTimeAxis& ax = scene_.layout.axis;
    const int viewX = chartX - ax.getPix(S_H->value());
    // Read with the old axis, before the day width changes.
    const std::int32_t under = ax.MinuteAtPix(chartX);
    const int dayW = std::clamp(static_cast<int>(std::lround(dayW_ * factor)), TTimeAxis::kMinDayW,
                                TTimeAxis::kMaxDayW);
    // At a zoom limit nothing changes, so no redraw or signal happens.
    if (dayW == dayW_) return;
    dayW_ = dayW;
    beforeFit_.reset();
    const auto from = static_cast<std::int32_t>(under - std::lround(viewX * 1440.0 / dayW));
    GrafRefresh(0, from, ViewRow());
    Q_EMIT zoomChanged(dayW_, rowH_);
}

// Coalesces requests: at most one MakeLinesEvent is queued, so a burst of scroll events builds the
// arrows once, after control returns to the event loop.
void TChartView::PostMakeLines() {
    if (!aStatus.onlyJob || linesPosted_) return;
    linesPosted_ = true;
    QMetaObject::invokeMethod(this, &TChartView::MakeLinesEvent, Qt::QueuedConnection);
}

// Finds the earliest-starting active task that matches the predicate, scrolls to it with an hour
// and three rows of margin, and selects it. Ties keep the first task in workplace and task order,
// and it returns false when nothing matches.
template <typename Pred>
bool TChartView::GoToFirst(Pred pred) {
    const TScheduleRec& s = e_.plan().fSchedule;
    int bestW = -1, bestT = -1;
    for (std::size_t w = 0; w < s.wpp.size(); ++w)
        for (std::size_t j = 0; j < s.wpp[w].task.size(); ++j) {
            const TTaskRec& t = s.wpp[w].task[j];
            if (t.active == 0 || !pred(t)) continue;
            if (bestW < 0 || t.start < s.wpp[static_cast<std::size_t>(bestW)].task[static_cast<std::size_t>(bestT)].start) {
                bestW = static_cast<int>(w);
                bestT = static_cast<int>(j);
            }
        }
    if (bestW < 0) return false;
    const TTaskRec& t = s.wpp[static_cast<std::size_t>(bestW)].task[static_cast<std::size_t>(bestT)];
    const int row = scene_.layout.rows.TaskRow(bestW, t);
    // An hour of room on the left, a few rows above.
    GrafRefresh(0, t.start - 60, std::max(1, row - 3));
    SelectTask(BarName(s, bestW, bestT));
    return true;
}

bool TChartView::GoToJob(std::int32_t job) {
    return GoToFirst([job](const TTaskRec& t) { return t.job == job; });
}

bool TChartView::GoToArc(std::int32_t nt) {
    return GoToFirst([nt](const TTaskRec& t) { return t.nt == nt; });
}

bool TChartView::GoToOp(std::int32_t op) {
    return GoToFirst([op](const TTaskRec& t) { return t.op == op; });
}

// Selecting through here marks the path, selects the name in the scene, refreshes the info labels,
// repaints the scale and chart, and emits taskSelected.
void TChartView::SelectTask(const QString& name) {
    MarkPathOf(name);
    scene_.Select(name);
    ViewStartStop();
    Pa1->update();
    Pa2->update();
    Q_EMIT taskSelected(name);
}

void TChartView::TaskOnMouseDown(const TChartBar& bar, QPoint pos) {
    barPressed_ = true;
    aOldSelectedTask = scene_.Selected();
    // The pointer's offset inside the bar; a drag keeps the pointer at the same spot on the bar.
    aTaskX = pos.x() - bar.rect.left();
    aTaskY = pos.y() - bar.rect.top();
    aTaskLeft = bar.rect.left();
    pressY_ = pos.y();
    TTaskDataRec d;
    const bool parsed = ParseBarName(bar.name, d).ok();
    if (fMoveButton == 1 || fMoveButton == 2) {
        // The marked task: the armed shift runs once this handler has returned.
        aTaskMouseDown = false;
        // A negative offset disables dragging, since TaskOnMouseMove needs aTaskX of 0 or more.
        aTaskX = aTaskY = -10;
        if (parsed) aSelectedJob = d.job;
        scene_.Select(bar.name);
        ViewStartStop();
        Q_EMIT taskSelected(bar.name);
        // Move button 2 asks for a shift to the right, button 1 to the left.
        Q_EMIT shiftRequested(fMoveButton == 2);
        return;
    }
    if (parsed) aSelectedJob = d.job;
    scene_.Select(bar.name);
    TaskOnMouseDownProc(false);
    // The work line follows the bar's row only when the selection survived; a second click on the
    // same job clears it.
    if (!scene_.Selected().isEmpty()) scene_.SetWorkLineRow(bar.row);
    Pa32->update();
}

// Bar names start with 'j' followed by the job, and the key runs up to the first 'o', e.g.
// "j12o3i…" gives "j12". A chart click on the job already selected clears the selection. Strip
// clicks (pTaskView) never clear it and never arm a drag.
void TChartView::TaskOnMouseDownProc(bool pTaskView) {
    aTaskMouseDown = false;
    const QString sel = scene_.Selected().trimmed();
    if (!sel.startsWith(QLatin1Char('j'))) {
        SelectTask(QString());
        return;
    }
    // With no 'o', indexOf returns -1 and left(-1) returns the whole string.
    const QString key = sel.left(sel.indexOf(QLatin1Char('o')));
    // A second click on the highlighted job drops the selection.
    const QString oldKey = aOldSelectedTask.left(aOldSelectedTask.indexOf(QLatin1Char('o')));
    if (!pTaskView && !aOldSelectedTask.isEmpty() && oldKey == key) {
        aOldSelectedTask = sel;
        aSelectedJob = 0;
        SelectTask(QString());
        return;
    }
    bool number = false;
    // "j12" gives job 12; a key that is not a number leaves aSelectedJob as set before.
    const int job = key.mid(1).toInt(&number);
    if (number) aSelectedJob = job;
    // A drag is armed only for chart clicks.
    if (!pTaskView) aTaskMouseDown = true;
    SelectTask(sel);
}

// Converts the strip shape's name to its bar name and selects it without arming a drag. The work
// line moves only when a bar with exactly that name is on the canvas.
void TChartView::TaskViewOnMouseDown(const TChartBar& strip) {
    aOldSelectedTask = scene_.Selected();
    const QString name = BarNameOfShape(strip.name);
    scene_.Select(name);
    TaskOnMouseDownProc(true);
    aTaskMouseDown = false;
    aTaskX = aTaskY = -10;
    if (const TChartBar* bar = scene_.FindBar(name); bar && bar->name == name) {
        scene_.SetWorkLineRow(bar->row);
        Pa2->update();
        Pa32->update();
    }
}

// Selects a name set by code, not by a click; no drag is armed afterwards.
void TChartView::ViewSelectedTask(const QString& pTask) {
    aOldSelectedTask = scene_.Selected();
    TTaskDataRec d;
    aSelectedJob = !pTask.isEmpty() && ParseBarName(pTask, d).ok() ? d.job : 0;
    SelectTask(pTask);
    aTaskMouseDown = false;
    aTaskX = aTaskY = -10;
}

void TChartView::SetSelected(std::int32_t job, std::int32_t op) {
    // Example: job 12 and op 3 give "j12o3i"; the trailing 'i' keeps op 3 from matching op 30.
    const QString prefix = QStringLiteral("j%1o%2i").arg(job).arg(op);
    // Bars on the canvas are searched first, then the schedule, and finally the bare prefix is
    // selected so the selection is at least kept.
    for (const TChartBar& b : scene_.Bars())
        if (b.name.startsWith(prefix)) {
            const QString name = b.name;
            ViewSelectedTask(name);
            return;
        }
    // Not on the canvas: the full name from the schedule, else the bare prefix.
    const TScheduleRec& s = e_.plan().fSchedule;
    for (std::size_t w = 0; w < s.wpp.size(); ++w)
        for (std::size_t j = 0; j < s.wpp[w].task.size(); ++j) {
            const TTaskRec& t = s.wpp[w].task[j];
            if (t.active != 0 && t.job == job && t.op == op) {
                ViewSelectedTask(BarName(s, static_cast<int>(w), static_cast<int>(j)));
                return;
            }
        }
    ViewSelectedTask(prefix);
}

// An index pair that is out of range or inactive clears the selection.
void TChartView::SetSelectedTask(int ix, int j) {
    const TScheduleRec& s = e_.plan().fSchedule;
    const bool live = ix >= 0 && static_cast<std::size_t>(ix) < s.wpp.size() && j >= 0 &&
                      static_cast<std::size_t>(j) < s.wpp[static_cast<std::size_t>(ix)].task.size() &&
                      s.wpp[static_cast<std::size_t>(ix)].task[static_cast<std::size_t>(j)].active != 0;
    ViewSelectedTask(live ? BarName(s, ix, j) : QString());
}

void TChartView::TaskOnMouseMove(QPoint pos) {
    // No dragging on a compressed axis; semaforMove_ stops the handler from running again while it
    // is still busy.
    if (scene_.layout.axis.fPix || semaforMove_) return;
    if (!aTaskMouseDown || aTaskX < 0 || scene_.Selected().isEmpty()) return;
    const TChartBar* bar = scene_.FindBar(scene_.Selected());
    if (!bar || bar->name != scene_.Selected()) return;
    semaforMove_ = true;
    scene_.held = bar->name;
    // The offset follows the pointer only while it stays within one row height of the press point.
    // Example: a press at x 250 on a bar with left 200 gives aTaskX 50, and moving to x 290 sets
    // heldDx to 40.
    if (std::abs(pos.y() - pressY_) <= scene_.layout.rows.aRowH && pos.x() - aTaskX != aTaskLeft + scene_.heldDx)
        scene_.heldDx = pos.x() - aTaskX - aTaskLeft;
    ShowWouldBeTimes();
    Pa2->update();
    semaforMove_ = false;
}

// Converts the moved bar's pixels to minutes using aKoef as pixels per minute from origin aMinM;
// the stop uses the last pixel, width minus 1. Example: aKoef 0.5, aMinM 1000 and left 100 give a
// start of 1200.
void TChartView::ShowWouldBeTimes() {
    if (scene_.heldDx == 0) {
        ViewStartStop();
        QToolTip::hideText();
        return;
    }
    const TChartBar* bar = scene_.FindBar(scene_.held);
    if (!bar) return;
    const TTimeAxis& ax = scene_.layout.axis;
    const int left = bar->rect.left() + scene_.heldDx;
    dragStart = static_cast<std::int32_t>(std::trunc(left / ax.aKoef)) + ax.aMinM;
    dragStop = static_cast<std::int32_t>(std::trunc((left + bar->rect.width() - 1) / ax.aKoef)) + ax.aMinM;
    lbStart->setText(MinToStr(dragStart));
    lbStopMa->setText(MinToStr(dragStop));
    // During a drag, the stop with transport shows the same value as the machine stop.
    lbStop->setText(MinToStr(dragStop));
    QToolTip::showText(QCursor::pos(), MinToStr(dragStart) + QStringLiteral(" - ") + MinToStr(dragStop), Pa2);
}

// Acts only after a press on a bar. A release without movement, without a selection, or while the
// question is already open cancels the drag. Otherwise, once the user confirms, shiftRequested is
// emitted with the direction.
void TChartView::TaskOnMouseUp() {
    if (!barPressed_) return;
    barPressed_ = false;
    if (aTaskMouseDown) {
        aTaskMouseDown = false;
        aTaskX = aTaskY = -10;
        const int dx = scene_.heldDx;
        if (scene_.Selected().isEmpty() || dx == 0 || semaforUp_) {
            CancelDrag();
        } else {
            // The question box runs its own event loop, and semaforUp_ makes a release arriving
            // meanwhile cancel instead of asking again.
            semaforUp_ = true;
            QToolTip::hideText();
            const bool right = dx > 0;
            // A move right asks about the new start; a move left asks about the new stop.
            const QString question = right ? QStringLiteral("Move -> start to ") + lbStart->text() + QLatin1Char('?')
                                           : QStringLiteral("Move <- stop to ") + lbStop->text() + QLatin1Char('?');
            if (QuestionBox(question)) {
                fMoveButton = -1;
                scene_.SetWorkLineRow(-1);
                Q_EMIT shiftRequested(right);
            } else {
                CancelDrag();
            }
            semaforUp_ = false;
        }
    }
    // Any release of a chart bar ends the only-selected-job view.
    if (aStatus.onlyJob) {
        SetOnlyJob(false);
        MyRefresh();
    }
}

// Always disarms the drag; the held bar, tooltip, labels and repaint are touched only when the bar
// had actually moved.
void TChartView::CancelDrag() {
    aTaskMouseDown = false;
    aTaskX = aTaskY = -10;
    if (scene_.heldDx == 0) return;
    scene_.heldDx = 0;
    scene_.held.clear();
    QToolTip::hideText();
    ViewStartStop();
    Pa2->update();
}

// Fills the info labels and job lines from the selected bar, or clears them all when the name is
// not a full bar name or its times cannot be filled. jobLinesChanged is emitted in both cases.
void TChartView::ViewStartStop() {
    TTaskDataRec d;
    const QString sel = scene_.Selected();
    if (sel.isEmpty() || !ParseBarName(sel, d).full() || !FillTaskTimes(e_.plan().fSchedule, d)) {
        lbStart->clear();
        lbStopMa->clear();
        lbStop->clear();
        lbTd->clear();
        dataLine_.clear();
        dataLineOp_ = 0;
        startStop_ = {};
        Q_EMIT jobLinesChanged();
        return;
    }
    if (const int jobi = e_.FindJob(d.job); jobi >= 0) {
        const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(jobi)];
        // The data line is rebuilt only when the operation changes or the line is empty.
        if (d.op != dataLineOp_ || dataLine_.isEmpty()) {
            dataLine_ = merota::JobDataLine(e_.database(), job, d.op, texts_);
            dataLineOp_ = d.op;
        }
        startStop_ = JobStartStopLine(job, texts_);
    } else {
        dataLine_.clear();
        dataLineOp_ = 0;
        startStop_ = {};
    }
    Q_EMIT jobLinesChanged();
    lbStart->setText(MinToStr(d.start));
    lbStart->setToolTip(QStringLiteral("%1 (minute %2)").arg(kStartHint).arg(d.start));
    lbStopMa->setText(MinToStr(d.stopMa));
    lbStopMa->setToolTip(QStringLiteral("%1 (minute %2)").arg(kStopMaHint).arg(d.stopMa));
    lbStop->setText(MinToStr(d.stop));
    lbStop->setToolTip(QStringLiteral("%1 (minute %2)").arg(kStopHint).arg(d.stop));
    const TTaskRec& t =
        e_.plan().fSchedule.wpp[static_cast<std::size_t>(d.wpi)].task[static_cast<std::size_t>(d.taski)];
    // Setting time, run time and run time with transport, each as hours and minutes.
    lbTd->setText(TwoDigitHm(t.ts) + QStringLiteral(", ") + TwoDigitHm(t.td) + QStringLiteral(" , ") +
                  TwoDigitHm(t.tij));
}

// Empty when no full bar name is selected or its job is missing.
QString TChartView::JobLine() const {
    TTaskDataRec d;
    const QString sel = scene_.Selected();
    if (sel.isEmpty() || !ParseBarName(sel, d).full()) return {};
    const int jobi = e_.FindJob(d.job);
    if (jobi < 0) return {};
    return JobStartStopLine(e_.plan().fJobList[static_cast<std::size_t>(jobi)], texts_).text;
}

// For late bars with a writable engine, adds a "Why:" line after the "Late: " line, or at the end
// when there is none. Causes are cached per job, empty ones included, so a job is explained at
// most once until the plan changes.
QString TChartView::BarHint(const TChartBar& bar) const {
    QString hint = scene_.BarHint(bar);
    TTaskDataRec d;
    if (bar.late <= 0 || !pathEngine_ || !ParseBarName(bar.name, d).ok() || d.job == 0) return hint;
    // One job explained when its hint is asked for, kept until the plan changes.
    auto it = causes_.constFind(d.job);
    if (it == causes_.constEnd()) {
        // The selected job's strip has explained it already.
        std::optional<JobExplanation> fresh;
        // Reuses the strip's kept explanation when it belongs to the same job.
        const JobExplanation* x = d.job == explainedJob_ && explanation_ ? &*explanation_ : nullptr;
        if (!x && (fresh = ExplainJob(*pathEngine_, d.job))) x = &*fresh;
        QString cause;
        if (x) cause = MainCauseWords(*pathEngine_, *x);
        it = causes_.insert(d.job, cause);
    }
    if (it->isEmpty()) return hint;
    QStringList lines = hint.split(QLatin1Char('\n'));
    const auto late = std::find_if(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.startsWith(QStringLiteral("Late: ")); });
    lines.insert(late == lines.end() ? lines.end() : late + 1, QStringLiteral("Why: ") + *it);
    return lines.join(QLatin1Char('\n'));
}

// Null when nothing is selected. The start-stop line is red when late, blue when past due and
// black otherwise; the data line is always black.
QJsonValue TChartView::JobLinesJson() const {
    if (scene_.Selected().isEmpty()) return QJsonValue(QJsonValue::Null);
    const QString color = startStop_.tone == JobLineTone::Late      ? QStringLiteral("#ff0000")
                          : startStop_.tone == JobLineTone::PastDue ? QStringLiteral("#0000ff")
                                                                    : QStringLiteral("#000000");
    return QJsonObject{
        {QStringLiteral("data"),
         QJsonObject{{QStringLiteral("text"), dataLine_}, {QStringLiteral("color"), QStringLiteral("#000000")}}},
        {QStringLiteral("start_stop"), QJsonObject{{QStringLiteral("text"), startStop_.text},
                                                   {QStringLiteral("color"), color},
                                                   {QStringLiteral("hint"), startStop_.hint}}}};
}

// With no jobs, only "Jobs: 0" is shown. Otherwise it shows the conflict rows over all rows, in
// red when any row is in conflict.
void TChartView::PridajScheduleInfo() {
    const TScheduleRec& s = e_.plan().fSchedule;
    if (s.jobcnt <= 0) {
        LCounters->setText(QStringLiteral("Jobs: 0"));
        LCounters->setStyleSheet(QString());
        return;
    }
    LCounters->setText(QStringLiteral("Jobs: %1   Rows: %2 / %3").arg(s.jobcnt).arg(s.pKonflikt).arg(s.pRowCnt));
    LCounters->setStyleSheet(s.pKonflikt > 0 ? QStringLiteral("color: red") : QStringLiteral("color: black"));
}

}  // namespace merota
