/*
 * Builds the Gantt chart's drawable index from the engine's plan. It lays out the time axis and
 * rows and makes one bar for each active task that overlaps the drawn minutes on a valid row. The
 * bars are sorted and indexed per canvas row so hit tests are fast. From that state it derives the
 * non-working-time lines, the selected job's strip (with transport, colour and badge companions
 * and wait marks), and the hint texts. GrafRefresh rebuilds everything, and RefreshRows rebuilds
 * only changed rows when the layout would come out the same. BuildStrip edits the fills and pen
 * widths of bars_, so it must run after the bars are built and indexed.
 */
#include "gantt/barindex.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/planreport.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>

namespace merota {

namespace {

// English texts of the message keys the chart shows.
QString Text(const char* key) {
    // Built once, on the first call. Two keys map to the same "Capacity" text: one serves task
    // hints and the other header hints.
    static const QHash<QString, QString> texts{
        {QStringLiteral("83c"), QStringLiteral("Capacity")},
        {QStringLiteral("6h"), QStringLiteral("Row")},
        {QStringLiteral("5c"), QStringLiteral("workplace without rows")},
        {QStringLiteral("62h"), QStringLiteral("Transport")},
        {QStringLiteral("63h"), QStringLiteral("Input sequences")},
        {QStringLiteral("64h"), QStringLiteral("Output sequences")},
        {QStringLiteral("50h"), QStringLiteral("Virtual machine - conflict")},
        {QStringLiteral("82h"), QStringLiteral("Capacity")},
        {QStringLiteral("51h"), QStringLiteral("Machine id")},
        {QStringLiteral("52h"), QStringLiteral("Machine name")},
        {QStringLiteral("53h"), QStringLiteral("Machine code")},
        {QStringLiteral("54h"), QStringLiteral("Day types")},
        {QStringLiteral("60h"), QStringLiteral("holiday")},
        {QStringLiteral("55h"), QStringLiteral("Workplace")},
        {QStringLiteral("56h"), QStringLiteral("Area")},
        {QStringLiteral("57h"), QStringLiteral("Utilisation / efficiency")},
        {QStringLiteral("58h"), QStringLiteral("Conflicts")},
        {QStringLiteral("59h"), QStringLiteral("Preference")},
        {QStringLiteral("61h"), QStringLiteral("Share of the plan's duration")},
    };
    // A key missing from the table yields an empty QString, so the hint line keeps only its ":
    // value" part.
    return texts.value(QString::fromLatin1(key));
}

// Minutes as hours ":" minutes without padding (1:30, 0:05 as 0:5).
QString HoursMinutes(std::int32_t m) { return QString::number(m / 60) + QLatin1Char(':') + QString::number(m % 60); }

// A task colour is stored plus one; none is painted black.
std::uint32_t PenOf(std::int32_t color) { return color > 0 ? static_cast<std::uint32_t>(color - 1) : 0u; }

// Both ends are inclusive, and stopMa is used, not stop, so a transport tail alone does not count.
// Example: start 100, stopMa 200 against the window 200..300 overlaps, because 200 >= 200.
bool Overlaps(const TTaskRec& t, std::int32_t from, std::int32_t to) { return t.start <= to && t.stopMa >= from; }

// Parses a comma-separated list of operation ids. Empty parts are skipped, parts that are not
// integers are dropped silently, and duplicates collapse in the set. Example: "12,,x,7" gives {12,
// 7}.
QSet<std::int32_t> StartedOps(const QString& text) {
    QSet<std::int32_t> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.toInt(&ok);
        if (ok) ids.insert(id);
    }
    return ids;
}

}  // namespace

// Keeps a reference to the engine, so the engine must outlive this index.
TBarIndex::TBarIndex(const TF_JobUnit& engine) : e_(engine) {}

std::int32_t TBarIndex::PlanStartAt() const { return e_.plan().fStartAt; }

// Converts the plan start to a chart pixel for the "now" line. No value is returned when the start
// lies outside the drawn minutes.
std::optional<int> TBarIndex::NowX() const {
    const TTimeAxis& ax = layout.axis;
    // fStartAt, not the schedule's pStart: a deadline job placed before the
    // start pulls pStart back with it.
    const std::int32_t now = PlanStartAt();
    // Outside the drawn minutes the compressed axis would pin it to an edge.
    if (now < ax.aMinM || now > ax.aMaxM) return std::nullopt;
    return ax.MPix(now);
}

// Delegated to the row layout, which gets the number of workplace slots in the schedule.
int TBarIndex::VerticalMaximum() const {
    return layout.rows.VerticalMaximum(e_.plan().fSchedule.wpp.size());
}

// Lays out the axis and rows into `out` and returns the clamped view start. The view start is
// clamped between fStartAt and planStop, the calendar is set, and rows are built in WppOrder
// before Mierky is called with type 0. The canvas top is written through `canvasTop`. A first row
// below 1 is raised to 1.
std::int32_t TBarIndex::FullLayout(TChartLayout& out, std::int32_t pFrom, int pFromRow, int* canvasTop) {
    const TScheduleRec& s = e_.plan().fSchedule;
    // The chart's own copy of the plan's start; the schedule is left as it is.
    const std::int32_t planStart = TTimeAxis::ChartPlanStart(s.pStart, e_.plan().fStartAt);
    // planStop is never below planStart, so an empty or inverted schedule still gets a span that
    // is not negative.
    const std::int32_t planStop = std::max(s.pStop, planStart);
    pFrom = TTimeAxis::ClampViewStart(pFrom, e_.plan().fStartAt, planStop);
    out.axis.SetCalendar(e_.plan().fDays, e_.plan().fHoliList);
    out.rows.Build(s, WppOrder());
    *canvasTop = out.Mierky(0, pFrom, std::max(1, pFromRow), planStart, planStop);
    return pFrom;
}

// pType 0 builds the rows again through FullLayout. Any other type keeps the current row build and
// redoes only the calendar and Mierky with that type. Afterwards the order matters. Headers, lines
// and days come from the new layout. FollowWorkLineSlot must see the new rows before
// BuildWorkLines runs. BuildBars must come before BuildStrip, which repaints bars_. Arrows are
// cleared on every refresh.
std::int32_t TBarIndex::GrafRefresh(int pType, std::int32_t pFrom, int pFromRow) {
    const TScheduleRec& s = e_.plan().fSchedule;
    arrows.clear();
    if (pType == 0) {
        pFrom = FullLayout(layout, pFrom, pFromRow, &canvasTop_);
    } else {
        const std::int32_t planStart = TTimeAxis::ChartPlanStart(s.pStart, e_.plan().fStartAt);
        const std::int32_t planStop = std::max(s.pStop, planStart);
        pFrom = TTimeAxis::ClampViewStart(pFrom, e_.plan().fStartAt, planStop);
        layout.axis.SetCalendar(e_.plan().fDays, e_.plan().fHoliList);
        canvasTop_ = layout.Mierky(pType, pFrom, std::max(1, pFromRow), planStart, planStop);
    }
    headers_ = layout.rows.Headers(e_.plan().fWpList);
    lines_ = layout.rows.Lines();
    days_ = layout.axis.PridajDni();
    FollowWorkLineSlot();
    BuildBars();
    BuildWorkLines();
    BuildStrip();
    return pFrom;
}

namespace {

// The axis two layouts give the canvases: the same pixels for the same minutes.
bool SameAxis(const TTimeAxis& a, const TTimeAxis& b) {
    // Compares every axis field that maps minutes to pixels, plus span and compression. Any
    // difference makes RefreshRows fall back to a full redraw.
    return a.aDayW == b.aDayW && a.aScreenW == b.aScreenW && a.aPlanW == b.aPlanW && a.aStartM == b.aStartM &&
           a.aMinM == b.aMinM && a.aMaxM == b.aMaxM && a.aMinMStart == b.aMinMStart && a.aLenM == b.aLenM &&
           a.aKoef == b.aKoef && a.fPix == b.fPix && a.fScreenDays == b.fScreenDays && a.Span() == b.Span() &&
           a.Compressed() == b.Compressed();
}

// Covers row height, screen and plan heights, the row page, the start row, the row count and the
// workplace filter. These decide which rows the canvas shows and where they sit.
bool SameRowWindow(const TRowLayout& a, const TRowLayout& b) {
    return a.aRowH == b.aRowH && a.aScreenH == b.aScreenH && a.aPlanH == b.aPlanH && a.aRowPage == b.aRowPage &&
           a.aStartRow == b.aStartRow && a.aRowCount == b.aRowCount && a.fFilterWP == b.fFilterWP;
}

}  // namespace

// Lays out into a copy of the layout and compares it with the current one. If the fade state,
// canvas top, axis, row window and headers all match, it keeps the bars of unchanged rows and
// builds only the changed slots again. Otherwise it does a full GrafRefresh. `changedRows` holds
// workplace slot indices, and out-of-range ones are ignored. `*full`, when given, tells the caller
// which path was taken.
std::int32_t TBarIndex::RefreshRows(const std::vector<int>& changedRows, std::int32_t pFrom, int pFromRow, bool* full) {
    // What a full redraw would lay out now; rows gained or lost (a conflict
    // row, a filter, another order) or another horizontal window change what
    // every bar looks like, and only a full redraw gives that.
    TChartLayout next = layout;
    int top = 0;
    const std::int32_t from = FullLayout(next, pFrom, pFromRow, &top);
    // The faded pens of the only-selected-job view belong to the job they were built for.
    const bool sameFade = onlyJob == builtOnlyJob_ && (!onlyJob || selJob == builtSelJob_);
    // With onlyJob off both times, a change of selJob does not matter, because no pens were faded.
    const bool same = sameFade && top == canvasTop_ && SameAxis(next.axis, layout.axis) && SameRowWindow(next.rows, layout.rows) &&
                      next.rows.Headers(e_.plan().fWpList) == headers_;
    if (full) *full = !same;
    // The full path clamps and returns its own view start.
    if (!same) return GrafRefresh(0, pFrom, pFromRow);
    // The scroll range follows the plan's stop; the row numbers of rows
    // off the canvas may have moved.
    layout = std::move(next);
    arrows.clear();
    const TScheduleRec& s = e_.plan().fSchedule;
    // One flag per slot marks the slots whose bars are built again.
    std::vector<char> changed(s.wpp.size(), 0);
    for (const int slot : changedRows)
        if (slot >= 0 && static_cast<std::size_t>(slot) < changed.size()) changed[static_cast<std::size_t>(slot)] = 1;
    // The bars of the rows left as they were, then the changed rows' bars
    // built again, in the order a full build collects them (rows in header
    // order, tasks in row order): the same input to the same sort gives the
    // same order, even among bars on the same pixels.
    std::vector<int> position(s.wpp.size(), -1);
    int n = 0;
    for (const TRowHeader& h : headers_)
        if (h.slot >= 0 && static_cast<std::size_t>(h.slot) < position.size() &&
            position[static_cast<std::size_t>(h.slot)] < 0)
            position[static_cast<std::size_t>(h.slot)] = n++;
    std::vector<TChartBar> bars;
    bars.reserve(bars_.size());
    for (TChartBar& b : bars_)
        if (static_cast<std::size_t>(b.wpi) >= changed.size() || !changed[static_cast<std::size_t>(b.wpi)])
            bars.push_back(std::move(b));
    // Rebuilt before AddRowBars reads it, because a changed plan may have moved jobs before the
    // plan start.
    earlyJobs_.clear();
    for (const EarlyJob& j : JobsBeforePlanStart(e_)) earlyJobs_.insert(j.job);
    const QSet<std::int32_t> started = StartedOps(e_.plan().aStartedTasks);
    for (std::size_t slot = 0; slot < changed.size(); ++slot)
        if (changed[slot] && position[slot] >= 0) AddRowBars(static_cast<int>(slot), started, bars);
    std::sort(bars.begin(), bars.end(), [&position](const TChartBar& a, const TChartBar& b) {
        const int pa = position[static_cast<std::size_t>(a.wpi)], pb = position[static_cast<std::size_t>(b.wpi)];
        return pa != pb ? pa < pb : a.taski < b.taski;
    });
    bars_ = std::move(bars);
    // IndexBars then sorts again by row and left pixel and rebuilds the per-row offsets, the same
    // way BuildBars ends.
    IndexBars();
    // Calendars do not change with a command, but the highlighting may have since the last redraw.
    FollowWorkLineSlot();
    BuildWorkLines();
    BuildStrip();
    return from;
}

// Uses the plan's fWppIndex only when its size matches the slot count. Otherwise it returns the
// identity order, kept in naturalOrder_ so the returned reference stays valid. Example: 3 slots
// and an empty index give {0, 1, 2}.
const std::vector<std::int32_t>& TBarIndex::WppOrder() {
    const std::size_t n = e_.plan().fSchedule.wpp.size();
    if (e_.plan().fWppIndex.size() == n) return e_.plan().fWppIndex;
    naturalOrder_.resize(n);
    for (std::size_t i = 0; i < n; ++i) naturalOrder_[i] = static_cast<std::int32_t>(i);
    return naturalOrder_;
}

// Reserves the previous count to avoid regrowing. It records the onlyJob and selJob the pens were
// faded for, which RefreshRows checks. Consecutive headers of the same slot (a workplace with
// several machine rows) are skipped. AddRowBars places every task of a slot on its own row, so
// each slot needs only one call.
void TBarIndex::BuildBars() {
    const std::size_t before = bars_.size();
    bars_.clear();
    bars_.reserve(before);
    const QSet<std::int32_t> started = StartedOps(e_.plan().aStartedTasks);
    earlyJobs_.clear();
    for (const EarlyJob& j : JobsBeforePlanStart(e_)) earlyJobs_.insert(j.job);
    builtOnlyJob_ = onlyJob;
    builtSelJob_ = selJob;
    int lastSlot = -1;
    for (const TRowHeader& h : headers_) {
        if (h.slot == lastSlot) continue;
        lastSlot = h.slot;
        AddRowBars(h.slot, started, bars_);
    }
    IndexBars();
}

// Appends one bar for each active task of `slot` that overlaps the drawn minutes and has a row
// above 0 that passes OKRiadok. Out-of-range slots add nothing. The bar spans start..stopMa (+1
// pixel) and is at least 2 px wide. width2 and width1 are the pixel lengths of td and ts from the
// start.
void TBarIndex::AddRowBars(int slot, const QSet<std::int32_t>& started, std::vector<TChartBar>& out) const {
    const TScheduleRec& s = e_.plan().fSchedule;
    const TTimeAxis& ax = layout.axis;
    const TRowLayout& rl = layout.rows;
    const int rowH = rl.aRowH;
    // Bar height is 70% of the row height. Example: rowH 20 gives barH 14, and a bar two rows
    // below aStartRow gets top 20 * 2 + 3 = 43.
    const int barH = ChartRound(rowH * 0.7);
    const std::size_t wpi = static_cast<std::size_t>(slot);
    if (slot < 0 || wpi >= s.wpp.size()) return;
    const std::vector<TTaskRec>& tasks = s.wpp[wpi].task;
    for (std::size_t j = 0; j < tasks.size(); ++j) {
        const TTaskRec& t = tasks[j];
        if (t.active == 0 || !Overlaps(t, ax.aMinM, ax.aMaxM)) continue;
        const int r = rl.TaskRow(slot, t);
        if (r <= 0 || !rl.OKRiadok(r)) continue;
        TChartBar b;
        b.name = BarName(s, slot, static_cast<int>(j));
        b.wpi = slot;
        b.taski = static_cast<int>(j);
        b.row = r;
        std::uint32_t pen = PenOf(t.color);
        int mark = t.nt_color;
        // In the only-selected-job view, other jobs' pens are blended 75% and their marks 70%
        // toward white. A negative mark means none and is left alone.
        if (onlyJob && t.job != selJob) {
            if (mark >= 0) mark = static_cast<int>(BlendColor(static_cast<quint32>(mark), 70, 0xFFFFFF));
            pen = BlendColor(pen, 75, 0xFFFFFF);
        }
        b.pen = pen;
        b.fill = started.contains(t.op) ? kStartedFill : 0xFFFFFF;
        b.extraColor = mark;
        const int left = ax.MPix(t.start);
        b.rect = QRect(left, rowH * (r - rl.aStartRow) + 3, std::max(ax.MDix(t.stopMa, t.start) + 1, 2), barH);
        b.width2 = ax.MDix(t.start + t.td, t.start);
        b.width1 = ax.MDix(t.start + t.ts, t.start);
        // The mix flag is set when tij is shorter than td.
        b.mix = t.tij < t.td;
        b.op = t.op;
        b.beforePlanStart = earlyJobs_.contains(t.job);
        // Job-derived fields are filled only when jobi indexes fJobList. Otherwise they keep their
        // defaults.
        if (t.jobi >= 0 && static_cast<std::size_t>(t.jobi) < e_.plan().fJobList.size()) {
            const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(t.jobi)];
            // deadline == 1 marks a deadline job, and shtyp 1 and 2 become fromEnd and locked.
            b.deadline = job.deadline == 1;
            b.fromEnd = job.shtyp == 1;
            b.locked = job.shtyp == 2;
            b.late = JobLateness(job);
            b.jobName = job.name.toQString();
            // An unnamed job shows its id instead.
            if (b.jobName.isEmpty()) b.jobName = QString::number(job.id);
            if (t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size()) {
                const TNtRec& nt = job.nt[static_cast<std::size_t>(t.nti)];
                if (t.opi >= 0 && static_cast<std::size_t>(t.opi) < nt.op.size())
                    b.started = nt.op[static_cast<std::size_t>(t.opi)].started == 1;
            }
        }
        out.push_back(std::move(b));
    }
}

// Sorts by row, then by left pixel. rowStart_ has 2 * aRowPage + 1 entries, one for each canvas
// row k = row - aStartRow, plus an end entry, all starting at bars_.size(). k is not
// range-checked, so every bar's row must lie within those canvas rows. Walking backwards leaves
// each row's smallest index. rowMaxWidth_ keeps each row's widest bar for RowBars.
void TBarIndex::IndexBars() {
    const TRowLayout& rl = layout.rows;
    std::sort(bars_.begin(), bars_.end(), [](const TChartBar& a, const TChartBar& b) {
        return a.row != b.row ? a.row < b.row : a.rect.left() < b.rect.left();
    });
    const int rowsOnCanvas = 2 * rl.aRowPage;
    rowStart_.assign(static_cast<std::size_t>(rowsOnCanvas) + 1, bars_.size());
    rowMaxWidth_.assign(static_cast<std::size_t>(rowsOnCanvas), 0);
    for (std::size_t i = bars_.size(); i-- > 0;) {
        const auto k = static_cast<std::size_t>(bars_[i].row - rl.aStartRow);
        rowStart_[k] = i;
        rowMaxWidth_[k] = std::max(rowMaxWidth_[k], bars_[i].rect.width());
    }
    // Rows without bars start where the next row starts.
    for (std::size_t k = rowStart_.size() - 1; k-- > 0;) rowStart_[k] = std::min(rowStart_[k], rowStart_[k + 1]);
}

// Reads the workplace calendar straight from the records and adds a line for each stretch of
// non-working time in the drawn window. For each day, the letter comes from the workplace's
// extra-day record if it has one for that day. Otherwise it comes from position 7 of the day
// letters on a holiday, or position WeekdayOfMin - 1 on other days. The letter '0', or a position
// past the string, leaves the whole day non-working.
void TBarIndex::AddWorkLines(int row, int slot) {
    const TTimeAxis& ax = layout.axis;
    if (slot < 0 || static_cast<std::size_t>(slot) >= e_.plan().fWpList.size()) return;
    const TWPRec& wp = e_.plan().fWpList[static_cast<std::size_t>(slot)];
    const QString letters = wp.ma.days.toQString();
    const std::vector<TExtraDayRec>* extra = e_.ExtraDaysOf(wp.id);
    struct Stretch {
        std::int64_t from, to;
    };
    std::vector<Stretch> work;
    // Starts one day before the window so that an interval of the previous day reaching into the
    // window is counted. The loop runs in 64 bits so stepping past aMaxM cannot overflow.
    const std::int64_t firstDay = std::int64_t{FloorDayMin(ax.aMinM)} - kMinutesPerDay;
    for (std::int64_t d = firstDay; d <= std::int64_t{ax.aMaxM}; d += kMinutesPerDay) {
        const auto day = static_cast<std::int32_t>(d);
        QChar letter = QLatin1Char('0');
        const int x = extra ? e_.FindExtraDay(wp.id, day) : -1;
        if (x >= 0) {
            const QString l = (*extra)[static_cast<std::size_t>(x)].daytype.toQString();
            letter = l.isEmpty() ? QLatin1Char('0') : l.at(0);
        } else {
            const bool holiday =
                std::binary_search(e_.plan().fHoliList.begin(), e_.plan().fHoliList.end(), day);
            const int pos = holiday ? 7 : WeekdayOfMin(day) - 1;
            if (pos < letters.size()) letter = letters.at(pos);
        }
        if (letter == QLatin1Char('0')) continue;
        // The upper-cased letter selects the day type, and an unknown letter adds no working time.
        const int ix = e_.FindDaysType(letter.toUpper().unicode());
        if (ix < 0) continue;
        const TDaysRec& dt = e_.plan().fDays[static_cast<std::size_t>(ix)];
        // Intervals are indexed 1..intcnt and capped at kMaxIntervals. Empty or inverted intervals
        // are skipped.
        for (int k = 1; k <= dt.intcnt && k <= TDaysRec::kMaxIntervals; ++k) {
            const TDayInterval& in = dt.interval[static_cast<std::size_t>(k)];
            if (in.stop > in.start) work.push_back({d + in.start, d + in.stop});
        }
    }
    std::sort(work.begin(), work.end(), [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
    // Sweeps the sorted stretches with a cursor t from aMinM. Each gap before a stretch becomes a
    // line clipped at aMaxM, and so does the tail after the last stretch. Gaps under one pixel are
    // dropped. Example: window 0..1440 with stretches [360, 840] and [900, 1320] gives gaps 0–360,
    // 840–900 and 1320–1440.
    std::int64_t t = ax.aMinM;
    auto gap = [&](std::int64_t from, std::int64_t to) {
        const int x1 = ax.MPix(static_cast<std::int32_t>(from));
        const int x2 = ax.MPix(static_cast<std::int32_t>(to));
        if (x2 > x1) workLines_.push_back({row, x1, x2});
    };
    for (const Stretch& w : work) {
        if (t >= ax.aMaxM) break;
        if (w.to <= t) continue;
        if (w.from > t) gap(t, std::min<std::int64_t>(w.from, ax.aMaxM));
        t = std::max(t, w.to);
    }
    if (t < ax.aMaxM) gap(t, ax.aMaxM);
}

// Highlights every header row, or only the chosen row when that row is valid. A workplace with
// several headers is swept once per row.
void TBarIndex::BuildWorkLines() {
    workLines_.clear();
    if (highlightNonWorking) {
        for (const TRowHeader& h : headers_) AddWorkLines(h.row, h.slot);
    } else if (workLineRow > 0 && layout.rows.OKRiadok(workLineRow)) {
        AddWorkLines(workLineRow, layout.rows.SlotOfRow(workLineRow));
    }
}

// Stores the slot and the row's offset within its workplace so FollowWorkLineSlot can find the row
// again after a relayout. A row of 0 or below clears the highlight. Example: the workplace's first
// row 5 and row 7 give offset 2.
void TBarIndex::SetWorkLineRow(int row) {
    workLineRow = row;
    workLineSlot_ = row > 0 ? layout.rows.SlotOfRow(row) : -1;
    workLineOffset_ = workLineSlot_ >= 0 ? row - layout.rows.FirstRow(workLineSlot_) : 0;
    BuildWorkLines();
}

// Example: after a filter the workplace starts at row 3. With offset 2, the highlight moves to row
// 5 if that row still belongs to the slot, and to row 3 otherwise.
void TBarIndex::FollowWorkLineSlot() {
    if (workLineSlot_ < 0) return;
    const int first = layout.rows.FirstRow(workLineSlot_);
    if (first <= 0) {
        // Its workplace is filtered out: nothing stays highlighted.
        workLineRow = -1;
        workLineSlot_ = -1;
        return;
    }
    // The same machine row of the workplace, or its first when that row is gone.
    const int row = first + workLineOffset_;
    workLineRow = layout.rows.SlotOfRow(row) == workLineSlot_ ? row : first;
}

// The name is not checked here. BuildStrip ignores a name that does not parse to a job in the
// plan.
void TBarIndex::Select(const QString& barName) {
    selected_ = barName;
    BuildStrip();
}

// Resets every bar's pen width. It then gives bars repainted by the previous selection their own
// fill back, reading the started list only if such a bar exists. If the selection names a job of
// the plan, that job's chart bars are filled and a strip bar is built for each of its tasks in
// WppOrder, with companions. Finally the wait marks are added.
void TBarIndex::BuildStrip() {
    strip_.clear();
    waits_.clear();
    // The previous selection's bars get their own fill back.
    QSet<std::int32_t> started;
    bool startedRead = false;
    for (TChartBar& b : bars_) {
        b.penWidth = 1;
        if (b.fill != kStripFill && b.fill != kStripSelected && b.fill != kStripSelectedDeadline) continue;
        if (!startedRead) {
            started = StartedOps(e_.plan().aStartedTasks);
            startedRead = true;
        }
        TTaskDataRec d;
        // The started fill is decided by the operation parsed from the bar name, the same test
        // AddRowBars makes on t.op.
        b.fill = ParseBarName(b.name, d).ok() && started.contains(d.op) ? kStartedFill : 0xFFFFFF;
    }
    if (selected_.isEmpty()) return;
    TTaskDataRec sel;
    // Job 0 counts as no selection.
    if (!ParseBarName(selected_, sel).ok() || sel.job == 0) return;
    const int jobi = e_.FindJob(sel.job);
    if (jobi < 0) return;
    const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(jobi)];
    // The selected job found at a glance: its bars filled light gray, the
    // selected one dark (purple for a deadline job).
    const QString jobKey = QStringLiteral("j%1o").arg(sel.job);
    for (TChartBar& b : bars_) {
        if (!b.name.startsWith(jobKey)) continue;
        b.fill = b.name == selected_ ? (job.deadline == 1 ? kStripSelectedDeadline : kStripSelected) : kStripFill;
    }
    const TScheduleRec& s = e_.plan().fSchedule;
    const TTimeAxis& ax = layout.axis;
    // The strip lies in the scale band above the rows. Its bars are 11 px tall, starting 18 px
    // above the scale's bottom.
    const int top = TTimeAxis::kScaleH - 18;
    // In/out badges are counted only for jobs with two or more sequences.
    const bool manySequences = job.nt.size() >= 2;
    // The strip follows the path marked through the selected bar's sequence
    // (selecting the bar marks it, as do "Select a path" and next/previous
    // operation); a view that cannot mark, with the arc unmarked, shows the
    // whole job.
    const bool pathMarked = std::any_of(job.nt.begin(), job.nt.end(),
                                        [&sel](const TNtRec& n) { return n.id == sel.nt && n.selected == 1; });
    QSet<QString> shown;
    for (std::int32_t slot : WppOrder()) {
        if (slot < 0 || static_cast<std::size_t>(slot) >= s.wpp.size()) continue;
        const TWppRec& w = s.wpp[static_cast<std::size_t>(slot)];
        for (std::size_t j = 0; j < w.task.size(); ++j) {
            const TTaskRec& t = w.task[j];
            if (t.active == 0 || t.job != sel.job || !Overlaps(t, ax.aMinM, ax.aMaxM)) continue;
            // With a path marked, tasks of unmarked sequences are left out. A task whose nti is
            // out of range is still shown.
            if (pathMarked && t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size() &&
                job.nt[static_cast<std::size_t>(t.nti)].selected != 1)
                continue;
            // A negative strip row drops the task. Row 0 stands for a workplace without rows,
            // which gets its own fill and hint text.
            const int r = layout.rows.StripRow(slot, t);
            if (r < 0) continue;
            TChartBar b;
            b.kind = TChartBar::Kind::Strip;
            b.name = BarName(s, slot, static_cast<int>(j));
            b.wpi = slot;
            b.taski = static_cast<int>(j);
            b.row = r;
            b.pen = PenOf(t.color);
            b.op = t.op;
            b.fill = r == 0 ? kStripNoRowFill : kStripFill;
            if (b.name == selected_) b.fill = job.deadline == 1 ? kStripSelectedDeadline : kStripSelected;
            const int left = ax.MPix(t.start);
            b.rect = QRect(left, top, std::max(ax.MDix(t.stopMa, t.start) + 1, 2), 11);
            b.width2 = ax.MDix(t.start + t.td, t.start);
            b.width1 = ax.MDix(t.start + t.ts, t.start);
            b.extraColor = t.nt_color;
            b.mix = t.tij < t.td;
            b.deadline = job.deadline == 1;
            b.fromEnd = job.shtyp == 1;
            b.locked = job.shtyp == 2;
            b.beforePlanStart = earlyJobs_.contains(t.job);
            b.late = JobLateness(job);
            int inputs = 0, outputs = 0;
            if (t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size()) {
                const TNtRec& nt = job.nt[static_cast<std::size_t>(t.nti)];
                if (t.opi >= 0 && static_cast<std::size_t>(t.opi) < nt.op.size())
                    b.started = nt.op[static_cast<std::size_t>(t.opi)].started == 1;
                // On a sequence's first operation, outputs counts the sequences whose a equals
                // this sequence's b. On its last operation, inputs counts those whose b equals its
                // a. A one-operation sequence gets both. Example: sequences (a1, b2), (a2, b3) and
                // (a2, b4) give the first one's first operation outputs = 2.
                if (manySequences) {
                    if (t.opi == 0)
                        for (const TNtRec& o : job.nt) outputs += o.a == nt.b;
                    if (!nt.op.empty() && static_cast<std::size_t>(t.opi) == nt.op.size() - 1)
                        for (const TNtRec& o : job.nt) inputs += o.b == nt.a;
                }
            }
            b.hint = TaskHint(slot, static_cast<int>(j), true, r);
            // Copies what the companions need before `b` is moved into strip_.
            const QRect rect = b.rect;
            const std::uint32_t fill = b.fill, pen = b.pen;
            const QString name = b.name;
            const QString hint = b.hint;
            shown.insert(name);
            strip_.push_back(std::move(b));
            // A transport piece is drawn only when stop lies at least one pixel past stopMa, so a
            // transport shorter than a pixel adds nothing.
            const int xStopMa = ax.MPix(t.stopMa);
            if (xStopMa < ax.MPix(t.stop)) {
                TChartBar tr;
                tr.kind = TChartBar::Kind::Transport;
                tr.name = BarTransportName(name);
                tr.fill = fill;
                tr.pen = pen;
                tr.rect = QRect(xStopMa, top, ax.MDix(t.stop, t.stopMa), 11);
                tr.hint = Text("62h") + QLatin1Char('\n') + hint;
                tr.wpi = slot;
                tr.taski = static_cast<int>(j);
                tr.row = r;
                strip_.push_back(std::move(tr));
            }
            // A negative nt_color means no colour strip. Otherwise a 3 px strip in that colour is
            // drawn just under the bar.
            if (t.nt_color >= 0) {
                TChartBar cs;
                cs.kind = TChartBar::Kind::ColorStrip;
                cs.name = BarCompanionName(name, 's');
                cs.fill = cs.pen = static_cast<std::uint32_t>(t.nt_color);
                cs.penWidth = 2;
                cs.rect = QRect(rect.left(), rect.bottom() + 2, rect.width(), 3);
                strip_.push_back(std::move(cs));
            }
            // A 7×7 badge sits above the strip. Its hint gives the count and the bar name.
            auto badge = [&](char kind, int count, int x, std::uint32_t penColor, const char* key) {
                TChartBar bd;
                bd.kind = TChartBar::Kind::Badge;
                bd.name = BarCompanionName(name, kind);
                bd.fill = 0x00FFFF;
                bd.pen = penColor;
                bd.rect = QRect(x, top - 8, 7, 7);
                bd.hint = Text(key) + QStringLiteral(": ") + QString::number(count) + QStringLiteral("\n\n") + name;
                strip_.push_back(std::move(bd));
            };
            // Badges appear only for counts above one. Inputs go at the bar's left edge and
            // outputs at its right edge.
            if (inputs > 1) badge('a', inputs, rect.left() - 1, 0x808000, "63h");
            if (outputs > 1) badge('b', outputs, rect.left() + rect.width() - 2, 0x000000, "64h");
        }
    }
    // The job's bars on the chart stand out with a thicker pen.
    for (TChartBar& b : bars_)
        if (shown.contains(b.name)) b.penWidth = 2;
    // Pushed after the strip bars, and WaitAt searches these marks separately.
    BuildStripWaits(sel.job, top);
}

// explainJob is optional, and with no callback or no explanation the strip gets no wait marks.
// Each wait becomes a mark at least 1 px wide, clipped to the drawn minutes.
void TBarIndex::BuildStripWaits(std::int32_t job, int top) {
    // Every selected job, late or not: what holds an on-time job back is
    // the slack it has left, and the marks cost one explanation a selection.
    const JobExplanation* x = explainJob ? explainJob(job) : nullptr;
    if (!x) return;
    const TTimeAxis& ax = layout.axis;
    for (const ExplainLink& link : x->chain)
        for (const ExplainWait& w : link.waits) {
            // Only the part on the drawn minutes: past them the axis pins a minute to an edge.
            const std::int32_t from = std::max(w.from, ax.aMinM), to = std::min(w.to, ax.aMaxM);
            if (to <= from) continue;
            const int x1 = ax.MPix(from);
            TStripWait m;
            m.rect = QRect(x1, top, std::max(ax.MPix(to) - x1, 1), 11);
            m.cause = w.cause;
            m.minutes = w.minutes;
            m.op = link.op;
            m.behindJob = w.behindJob;
            m.behindOp = w.behindOp;
            m.day = w.day;
            m.hint = WaitHint(m, link);
            waits_.push_back(std::move(m));
        }
}

// Minutes are capped at INT32_MAX before formatting. Each cause adds its own lines, and the last
// line names the operation that waited.
QString TBarIndex::WaitHint(const TStripWait& w, const ExplainLink& link) const {
    const QString time = LatenessText(static_cast<std::int32_t>(std::min<std::int64_t>(w.minutes, INT32_MAX)));
    QStringList lines;
    switch (w.cause) {
    case ExplainCause::Machine: {
        const int jobi = e_.FindJob(w.behindJob);
        QString other = jobi >= 0 ? e_.plan().fJobList[static_cast<std::size_t>(jobi)].name.toQString() : QString();
        // An unknown job or an empty name falls back to "job N". A named job shows its name with
        // its id.
        other = other.isEmpty() ? QStringLiteral("job %1").arg(w.behindJob)
                                : QStringLiteral("%1 (job %2)").arg(other).arg(w.behindJob);
        lines << QStringLiteral("Machine busy %1").arg(time)
              << QStringLiteral("behind %1, operation %2").arg(other).arg(w.behindOp)
              << QStringLiteral("on workplace %1").arg(link.wp);
        break;
    }
    case ExplainCause::Predecessor:
        lines << QStringLiteral("Transport %1").arg(time) << QStringLiteral("after operation %1").arg(w.behindOp);
        break;
    case ExplainCause::Calendar:
        lines << QStringLiteral("Non-working time %1").arg(time)
              << (w.day.isEmpty() ? QStringLiteral("of workplace %1").arg(link.wp)
                                  : QStringLiteral("%1 of workplace %2").arg(w.day).arg(link.wp));
        break;
    case ExplainCause::Release: lines << QStringLiteral("Before its release %1").arg(time); break;
    case ExplainCause::Fixed: lines << QStringLiteral("Started or locked, stands where it is %1").arg(time); break;
    case ExplainCause::Idle: lines << QStringLiteral("Workplace %1 left free %2").arg(link.wp).arg(time); break;
    }
    lines << QStringLiteral("before operation %1").arg(link.op);
    return lines.join(QLatin1Char('\n'));
}

// Builds the hint of a chart or strip bar from the live plan. Capacity is 0 unless jobi, nti and
// opi all index real records. The lines are start, stopMa, stop and capacity, then the early and
// late notes when they apply. Strip bars add the row line and their name. Chart bars add a blank
// line and the name with the workplace:task pair. Example: td 90 and tij 5 show "td1:30tij0:5".
QString TBarIndex::TaskHint(int wpi, int taski, bool strip, int row) const {
    // A bar drawn before the plan changed (a history step redraws after its event) may point past a row.
    const TScheduleRec& sch = e_.plan().fSchedule;
    // Stale indices give an empty hint and are not read.
    if (wpi < 0 || static_cast<std::size_t>(wpi) >= sch.wpp.size() || taski < 0 ||
        static_cast<std::size_t>(taski) >= sch.wpp[static_cast<std::size_t>(wpi)].task.size())
        return {};
    const TTaskRec& t =
        e_.plan().fSchedule.wpp[static_cast<std::size_t>(wpi)].task[static_cast<std::size_t>(taski)];
    double cap = 0;
    if (t.jobi >= 0 && static_cast<std::size_t>(t.jobi) < e_.plan().fJobList.size()) {
        const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(t.jobi)];
        if (t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size()) {
            const TNtRec& nt = job.nt[static_cast<std::size_t>(t.nti)];
            if (t.opi >= 0 && static_cast<std::size_t>(t.opi) < nt.op.size())
                cap = nt.op[static_cast<std::size_t>(t.opi)].cap;
        }
    }
    const QString name = BarName(e_.plan().fSchedule, wpi, taski);
    QStringList lines{MinToStr(t.start), MinToStr(t.stopMa), MinToStr(t.stop),
                      Text("83c") + QStringLiteral(": ") + FloatToStrDec(2, cap)};
    if (earlyJobs_.contains(t.job)) lines << QStringLiteral("Its job begins before the plan start");
    if (t.jobi >= 0 && static_cast<std::size_t>(t.jobi) < e_.plan().fJobList.size()) {
        const std::int32_t late = JobLateness(e_.plan().fJobList[static_cast<std::size_t>(t.jobi)]);
        if (late > 0) lines << QStringLiteral("Late: ") + LatenessText(late);
    }
    if (strip) {
        QString rowLine = Text("6h") + QLatin1Char(' ') + QString::number(row) + QLatin1Char('.');
        if (row == 0) rowLine += QLatin1Char(' ') + Text("5c");
        lines << rowLine
              << name + QStringLiteral(" r") + QString::number(row) + QStringLiteral("(td") + HoursMinutes(t.td) +
                     QStringLiteral("tij") + HoursMinutes(t.tij) + QLatin1Char(')');
    } else {
        lines << QString()
              << name + QStringLiteral("(td") + HoursMinutes(t.td) + QStringLiteral("tij") + HoursMinutes(t.tij) +
                     QStringLiteral("task") + QString::number(wpi) + QLatin1Char(':') + QString::number(taski) +
                     QLatin1Char(')');
    }
    return lines.join(QLatin1Char('\n'));
}

QString TBarIndex::BarHint(const TChartBar& bar) const {
    // A chart bar's hint is built on demand, so it follows the current plan. Strip and companion
    // bars carry the hint built with them.
    if (bar.kind == TChartBar::Kind::Bar) return TaskHint(bar.wpi, bar.taski, false, bar.row);
    return bar.hint;
}

// Needs the slot to index both wpp and fWpList, which share the index. A conflict header gets the
// conflict line and machine index 0. Letters 1–7 of the day types are the weekdays and letter 8 is
// the holiday, as in AddWorkLines. Utilisation and efficiency are shown ×100. The plan share is
// left out when ptd is 0, which avoids a division by zero.
QString TBarIndex::HeaderHint(const TRowHeader& h) const {
    const TScheduleRec& s = e_.plan().fSchedule;
    if (h.slot < 0 || static_cast<std::size_t>(h.slot) >= s.wpp.size() ||
        static_cast<std::size_t>(h.slot) >= e_.plan().fWpList.size())
        return {};
    const TWppRec& w = s.wpp[static_cast<std::size_t>(h.slot)];
    const TWPRec& wp = e_.plan().fWpList[static_cast<std::size_t>(h.slot)];
    const QString days = wp.ma.days.toQString();
    auto item = [](const char* key, const QString& value) { return Text(key) + QStringLiteral(": ") + value; };
    QStringList lines;
    if (h.conflict) lines << Text("50h");
    lines << item("82h", FloatToStrDec(2, wp.capacity))
          << item("51h", QString::number(wp.ma.id) + QLatin1Char('-') + QString::number(h.conflict ? 0 : h.k))
          << item("52h", wp.ma.name.toQString()) << item("53h", wp.ma.code.toQString())
          << item("54h", days.left(7) + QStringLiteral(", ") + Text("60h") + QStringLiteral(": ") + days.mid(7, 1))
          << item("55h", wp.name.toQString() + QStringLiteral(" id: ") + QString::number(wp.id))
          << item("56h", wp.area.toQString())
          << item("57h", FloatToStrDec(2, w.hVyuz * 100) + QStringLiteral("% / ") + FloatToStrDec(2, w.hEf * 100) +
                             QLatin1Char('%'))
          << item("58h", QString::number(w.hKonflikt)) << item("59h", FloatToStrDec(2, w.prefer));
    if (s.ptd > 0) lines << item("61h", FloatToStrDec(3, w.htd * 100.0 / s.ptd) + QLatin1Char('%'));
    return lines.join(QLatin1Char('\n'));
}

// Returns the bars of a canvas row whose left edge lies in [x1 - the row's widest bar, x2]. This
// is a candidate range, and callers still test the rects. It relies on IndexBars' order by left
// pixel. Example: widest bar 50 and x1 = x2 = 300 give the bars starting at 250..300.
std::span<const TChartBar> TBarIndex::RowBars(int row, int x1, int x2) const {
    const int k = row - layout.rows.aStartRow;
    if (k < 0 || static_cast<std::size_t>(k) + 1 >= rowStart_.size() || x2 < x1) return {};
    const auto kk = static_cast<std::size_t>(k);
    auto first = bars_.begin() + static_cast<std::ptrdiff_t>(rowStart_[kk]);
    auto last = bars_.begin() + static_cast<std::ptrdiff_t>(rowStart_[kk + 1]);
    // Bars that begin left of x1 by more than the row's widest bar cannot reach it.
    first = std::lower_bound(first, last, x1 - rowMaxWidth_[kk],
                             [](const TChartBar& b, int x) { return b.rect.left() < x; });
    last = std::upper_bound(first, last, x2, [](int x, const TChartBar& b) { return x < b.rect.left(); });
    return {first, last};
}

const TChartBar* TBarIndex::BarAt(const QPoint& pos) const {
    const TRowLayout& rl = layout.rows;
    if (pos.y() < 0 || rl.aRowH <= 0) return nullptr;
    // A y in [k * aRowH, (k + 1) * aRowH) maps to canvas row k, the band where AddRowBars placed
    // that row's bars.
    const std::span<const TChartBar> bars = RowBars(rl.aStartRow + pos.y() / rl.aRowH, pos.x(), pos.x());
    // The last bar that covers the point: later bars are drawn on top.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        if (it->rect.contains(pos)) return &*it;
    return nullptr;
}

// Searched in reverse push order, so a badge or colour strip pushed after its strip bar is hit
// before that bar.
const TChartBar* TBarIndex::StripAt(const QPoint& pos) const {
    for (auto it = strip_.rbegin(); it != strip_.rend(); ++it)
        if (it->rect.contains(pos)) return &*it;
    return nullptr;
}

// The first mark containing the point wins.
const TStripWait* TBarIndex::WaitAt(const QPoint& pos) const {
    for (const TStripWait& w : waits_)
        if (w.rect.contains(pos)) return &w;
    return nullptr;
}

// Matches by y only, over a band of one row height from each header's y.
const TRowHeader* TBarIndex::HeaderAt(const QPoint& pos) const {
    for (const TRowHeader& h : headers_)
        if (pos.y() >= h.y && pos.y() < h.y + layout.rows.aRowH) return &h;
    return nullptr;
}

const TScaleDay* TBarIndex::DayAt(const QPoint& pos) const {
    for (const TScaleDay& d : days_)
        if (pos.x() >= d.x && pos.x() < d.x + std::max(d.w, 1)) return &d;
    return nullptr;
}

// An exact name match anywhere in bars_ wins. Otherwise the first bar in row-then-left order whose
// name begins with `name` is returned. An empty name returns null.
const TChartBar* TBarIndex::FindBar(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    const TChartBar* prefix = nullptr;
    for (const TChartBar& b : bars_) {
        if (b.name == name) return &b;
        if (!prefix && b.name.startsWith(name)) prefix = &b;
    }
    return prefix;
}

// Resets `data` first. Only names beginning with 'j' are looked up among the bars. Times and the
// bar's rect are filled only when a bar was found. A parse failure copies the parser's error when
// `error` is given and returns false.
bool TBarIndex::TaskData(const QString& name, TTaskDataRec& data, QString* error) const {
    data = TTaskDataRec{};
    const TChartBar* bar = name.startsWith(QLatin1Char('j')) ? FindBar(name) : nullptr;
    // A cut name stands for the first bar it begins.
    const QString full = bar && !name.contains(QLatin1Char('I')) ? bar->name : name;
    const TBarNameParse parse = ParseBarName(full, data);
    if (!parse.ok()) {
        if (error) *error = parse.error;
        return false;
    }
    if (bar) {
        FillTaskTimes(e_.plan().fSchedule, data);
        data.left = bar->rect.left();
        data.top = bar->rect.top();
        data.width = bar->rect.width();
        data.height = bar->rect.height();
    }
    return true;
}

// Returns the strip row of the named operation, or -1 when the name does not parse, its job or
// operation is 0, or no active task holds it. A full name is trusted only if its task really holds
// that job and operation. Otherwise the slots are scanned in fWppIndex order, the same rule as
// WppOrder, computed here without naturalOrder_ because the method is const.
int TBarIndex::OperationRow(const QString& name) const {
    TTaskDataRec d;
    const TBarNameParse parse = ParseBarName(name, d);
    if (!parse.ok() || d.job == 0 || d.op == 0) return -1;
    const TScheduleRec& s = e_.plan().fSchedule;
    auto holdsOp = [&d](const TTaskRec& t) { return t.active != 0 && t.job == d.job && t.op == d.op; };
    if (parse.full() && d.wpi >= 0 && static_cast<std::size_t>(d.wpi) < s.wpp.size() && d.taski >= 0 &&
        static_cast<std::size_t>(d.taski) < s.wpp[static_cast<std::size_t>(d.wpi)].task.size()) {
        const TTaskRec& t = s.wpp[static_cast<std::size_t>(d.wpi)].task[static_cast<std::size_t>(d.taski)];
        if (holdsOp(t)) return layout.rows.StripRow(d.wpi, t);
    }
    // The rows in the order the job strip walks them.
    const std::vector<std::int32_t>& index = e_.plan().fWppIndex;
    const bool indexed = index.size() == s.wpp.size();
    for (std::size_t i = 0; i < s.wpp.size(); ++i) {
        const int slot = indexed ? index[i] : static_cast<int>(i);
        if (slot < 0 || static_cast<std::size_t>(slot) >= s.wpp.size()) continue;
        for (const TTaskRec& t : s.wpp[static_cast<std::size_t>(slot)].task)
            if (holdsOp(t)) return layout.rows.StripRow(slot, t);
    }
    return -1;
}

}  // namespace merota
