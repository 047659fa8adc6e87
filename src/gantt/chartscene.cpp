#include "gantt/chartscene.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/planreport.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace merota {

namespace {

// English texts of the message keys the chart shows.
QString Text(const char* key) {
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
    return texts.value(QString::fromLatin1(key));
}

// Minutes as hours ":" minutes without padding (1:30, 0:05 as 0:5).
QString HoursMinutes(std::int32_t m) { return QString::number(m / 60) + QLatin1Char(':') + QString::number(m % 60); }

QColor ToQColor(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// A task colour is stored plus one; none is painted black.
std::uint32_t PenOf(std::int32_t color) { return color > 0 ? static_cast<std::uint32_t>(color - 1) : 0u; }

bool Overlaps(const TTaskRec& t, std::int32_t from, std::int32_t to) { return t.start <= to && t.stopMa >= from; }

QSet<std::int32_t> StartedOps(const QString& text) {
    QSet<std::int32_t> ids;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.toInt(&ok);
        if (ok) ids.insert(id);
    }
    return ids;
}

QString Hex(std::uint32_t tcolor) { return ToQColor(tcolor).name(); }

QJsonObject BarJson(const char* canvas, const TChartBar& b) {
    return QJsonObject{{QStringLiteral("canvas"), QString::fromLatin1(canvas)},
                       {QStringLiteral("name"), b.name},
                       {QStringLiteral("left"), b.rect.left()},
                       {QStringLiteral("top"), b.rect.top()},
                       {QStringLiteral("width"), b.rect.width()},
                       {QStringLiteral("height"), b.rect.height()},
                       {QStringLiteral("fill"), Hex(b.fill)},
                       {QStringLiteral("pen"), Hex(b.pen)},
                       {QStringLiteral("before_plan_start"), b.beforePlanStart}};
}

}  // namespace

QJsonObject TChartScene::LayoutJson() const {
    const TChartScene& s = *this;
    const TTimeAxis& ax = s.layout.axis;
    const TRowLayout& rl = s.layout.rows;
    QJsonArray rows;
    for (const TRowHeader& h : s.Headers())
        rows.append(QJsonObject{{QStringLiteral("row"), h.row}, {QStringLiteral("text"), h.text},
                                {QStringLiteral("y"), h.y}});
    QJsonArray bars;
    for (const TChartBar& b : s.Bars()) bars.append(BarJson("chart", b));
    for (const TChartBar& b : s.StripBars()) bars.append(BarJson("scale", b));
    QJsonArray arrowList;
    for (const TDepLine& a : s.arrows) {
        QJsonArray points;
        for (const QPoint& pt : a.points) points.append(QJsonArray{pt.x(), pt.y()});
        arrowList.append(QJsonObject{{QStringLiteral("from"), a.from}, {QStringLiteral("to"), a.to},
                                  {QStringLiteral("color"), Hex(a.color)}, {QStringLiteral("points"), points}});
    }
    return QJsonObject{{QStringLiteral("aDayW"), ax.aDayW},       {QStringLiteral("aRowH"), rl.aRowH},
                       {QStringLiteral("aPlanW"), ax.aPlanW},     {QStringLiteral("aPlanH"), rl.aPlanH},
                       {QStringLiteral("aKoef"), ax.aKoef},       {QStringLiteral("aMinM"), ax.aMinM},
                       {QStringLiteral("aMaxM"), ax.aMaxM},       {QStringLiteral("aStartRow"), rl.aStartRow},
                       {QStringLiteral("aRowCount"), rl.aRowCount}, {QStringLiteral("rows"), rows},
                       {QStringLiteral("bars"), bars}, {QStringLiteral("arrows"), arrowList}};
}


TChartScene::TChartScene(const TF_JobUnit& engine) : e_(engine) {}

QColor TChartScene::Color(std::uint32_t tcolor) { return ToQColor(tcolor); }

void TChartScene::InstallFontSubstitutes() {
    QFont::insertSubstitutions(QStringLiteral("Arial Narrow"),
                               {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
                                QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"),
                                                          QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans")});
    QFont::insertSubstitutions(QStringLiteral("Small Fonts"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
}

QFont TChartScene::HeaderFont() const {
    const int h = layout.rows.aRowH;
    QFont f(h > 11 ? QStringLiteral("Arial Narrow") : QStringLiteral("Small Fonts"));
    f.setPixelSize(h > 23 ? 13 : h >= 17 ? 12 : h >= 12 ? 11 : 8);
    f.setBold(h > 11);
    return f;
}

std::uint32_t TChartScene::HeaderTextColor() const {
    const int h = layout.rows.aRowH;
    if (h > 23) return 0x2C2C2C;
    if (h >= 17) return 0x494949;
    if (h >= 12) return 0x303030;
    return 0x3A3A3A;
}

QFont TChartScene::ScaleFont() const {
    QFont f(QStringLiteral("Arial Narrow"));
    f.setPixelSize(layout.axis.aDayW > 15 ? 12 : 11);
    f.setBold(true);
    return f;
}

int TChartScene::VerticalMaximum() const {
    return layout.rows.VerticalMaximum(e_.plan().fSchedule.wpp.size());
}

std::int32_t TChartScene::GrafRefresh(int pType, std::int32_t pFrom, int pFromRow) {
    const TScheduleRec& s = e_.plan().fSchedule;
    arrows.clear();
    // The chart's own copy of the plan's start; the schedule is left as it is.
    const std::int32_t planStart = TTimeAxis::ChartPlanStart(s.pStart, e_.plan().fStartAt);
    const std::int32_t planStop = std::max(s.pStop, planStart);
    pFrom = TTimeAxis::ClampViewStart(pFrom, e_.plan().fStartAt, planStop);
    layout.axis.SetCalendar(e_.plan().fDays, e_.plan().fHoliList);
    if (pType == 0) layout.rows.Build(s, WppOrder());
    canvasTop_ = layout.Mierky(pType, pFrom, std::max(1, pFromRow), planStart, planStop);
    headers_ = layout.rows.Headers(e_.plan().fWpList);
    lines_ = layout.rows.Lines();
    days_ = layout.axis.PridajDni();
    BuildBars();
    BuildWorkLines();
    BuildStrip();
    return pFrom;
}

const std::vector<std::int32_t>& TChartScene::WppOrder() {
    const std::size_t n = e_.plan().fSchedule.wpp.size();
    if (e_.plan().fWppIndex.size() == n) return e_.plan().fWppIndex;
    naturalOrder_.resize(n);
    for (std::size_t i = 0; i < n; ++i) naturalOrder_[i] = static_cast<std::int32_t>(i);
    return naturalOrder_;
}

void TChartScene::BuildBars() {
    const std::size_t before = bars_.size();
    bars_.clear();
    bars_.reserve(before);
    const TScheduleRec& s = e_.plan().fSchedule;
    const TTimeAxis& ax = layout.axis;
    const TRowLayout& rl = layout.rows;
    const QSet<std::int32_t> started = StartedOps(e_.plan().aStartedTasks);
    earlyJobs_.clear();
    for (const EarlyJob& j : JobsBeforePlanStart(e_)) earlyJobs_.insert(j.job);
    const int rowH = rl.aRowH;
    const int barH = ChartRound(rowH * 0.7);
    int lastSlot = -1;
    for (const TRowHeader& h : headers_) {
        if (h.slot == lastSlot) continue;
        lastSlot = h.slot;
        const std::size_t wpi = static_cast<std::size_t>(h.slot);
        if (wpi >= s.wpp.size()) continue;
        const std::vector<TTaskRec>& tasks = s.wpp[wpi].task;
        for (std::size_t j = 0; j < tasks.size(); ++j) {
            const TTaskRec& t = tasks[j];
            if (t.active == 0 || !Overlaps(t, ax.aMinM, ax.aMaxM)) continue;
            const int r = rl.TaskRow(h.slot, t);
            if (r <= 0 || !rl.OKRiadok(r)) continue;
            TChartBar b;
            b.name = BarName(s, h.slot, static_cast<int>(j));
            b.wpi = h.slot;
            b.taski = static_cast<int>(j);
            b.row = r;
            std::uint32_t pen = PenOf(t.color);
            int mark = t.nt_color;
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
            b.mix = t.tij < t.td;
            b.beforePlanStart = earlyJobs_.contains(t.job);
            if (t.jobi >= 0 && static_cast<std::size_t>(t.jobi) < e_.plan().fJobList.size()) {
                const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(t.jobi)];
                b.deadline = job.deadline == 1;
                b.fromEnd = job.shtyp == 1;
                b.locked = job.shtyp == 2;
                if (t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size()) {
                    const TNtRec& nt = job.nt[static_cast<std::size_t>(t.nti)];
                    if (t.opi >= 0 && static_cast<std::size_t>(t.opi) < nt.op.size())
                        b.started = nt.op[static_cast<std::size_t>(t.opi)].started == 1;
                }
            }
            bars_.push_back(std::move(b));
        }
    }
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

void TChartScene::AddWorkLines(int row, int slot) {
    const TTimeAxis& ax = layout.axis;
    if (slot < 0 || static_cast<std::size_t>(slot) >= e_.plan().fWpList.size()) return;
    const TWPRec& wp = e_.plan().fWpList[static_cast<std::size_t>(slot)];
    const QString letters = wp.ma.days.toQString();
    const std::vector<TExtraDayRec>* extra = e_.ExtraDaysOf(wp.id);
    struct Stretch {
        std::int64_t from, to;
    };
    std::vector<Stretch> work;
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
        const int ix = e_.FindDaysType(letter.toUpper().unicode());
        if (ix < 0) continue;
        const TDaysRec& dt = e_.plan().fDays[static_cast<std::size_t>(ix)];
        for (int k = 1; k <= dt.intcnt && k <= TDaysRec::kMaxIntervals; ++k) {
            const TDayInterval& in = dt.interval[static_cast<std::size_t>(k)];
            if (in.stop > in.start) work.push_back({d + in.start, d + in.stop});
        }
    }
    std::sort(work.begin(), work.end(), [](const Stretch& a, const Stretch& b) { return a.from < b.from; });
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

void TChartScene::BuildWorkLines() {
    workLines_.clear();
    if (highlightNonWorking) {
        for (const TRowHeader& h : headers_) AddWorkLines(h.row, h.slot);
    } else if (workLineRow > 0 && layout.rows.OKRiadok(workLineRow)) {
        AddWorkLines(workLineRow, layout.rows.SlotOfRow(workLineRow));
    }
}

void TChartScene::SetWorkLineRow(int row) {
    workLineRow = row;
    BuildWorkLines();
}

void TChartScene::Select(const QString& barName) {
    selected_ = barName;
    BuildStrip();
}

void TChartScene::BuildStrip() {
    strip_.clear();
    for (TChartBar& b : bars_) b.penWidth = 1;
    if (selected_.isEmpty()) return;
    TTaskDataRec sel;
    if (!ParseBarName(selected_, sel).ok() || sel.job == 0) return;
    const int jobi = e_.FindJob(sel.job);
    if (jobi < 0) return;
    const TJobRec& job = e_.plan().fJobList[static_cast<std::size_t>(jobi)];
    const TScheduleRec& s = e_.plan().fSchedule;
    const TTimeAxis& ax = layout.axis;
    const int top = TTimeAxis::kScaleH - 18;
    const bool manySequences = job.nt.size() >= 2;
    // Once a path through the selected bar's sequence is marked ("Select a
    // path", next/previous operation), the strip follows that path; until
    // then it shows the whole job.
    const bool pathMarked = std::any_of(job.nt.begin(), job.nt.end(),
                                        [&sel](const TNtRec& n) { return n.id == sel.nt && n.selected == 1; });
    QSet<QString> shown;
    for (std::int32_t slot : WppOrder()) {
        if (slot < 0 || static_cast<std::size_t>(slot) >= s.wpp.size()) continue;
        const TWppRec& w = s.wpp[static_cast<std::size_t>(slot)];
        for (std::size_t j = 0; j < w.task.size(); ++j) {
            const TTaskRec& t = w.task[j];
            if (t.active == 0 || t.job != sel.job || !Overlaps(t, ax.aMinM, ax.aMaxM)) continue;
            if (pathMarked && t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size() &&
                job.nt[static_cast<std::size_t>(t.nti)].selected != 1)
                continue;
            const int r = layout.rows.StripRow(slot, t);
            if (r < 0) continue;
            TChartBar b;
            b.kind = TChartBar::Kind::Strip;
            b.name = BarName(s, slot, static_cast<int>(j));
            b.wpi = slot;
            b.taski = static_cast<int>(j);
            b.row = r;
            b.pen = PenOf(t.color);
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
            int inputs = 0, outputs = 0;
            if (t.nti >= 0 && static_cast<std::size_t>(t.nti) < job.nt.size()) {
                const TNtRec& nt = job.nt[static_cast<std::size_t>(t.nti)];
                if (t.opi >= 0 && static_cast<std::size_t>(t.opi) < nt.op.size())
                    b.started = nt.op[static_cast<std::size_t>(t.opi)].started == 1;
                if (manySequences) {
                    if (t.opi == 0)
                        for (const TNtRec& o : job.nt) outputs += o.a == nt.b;
                    if (!nt.op.empty() && static_cast<std::size_t>(t.opi) == nt.op.size() - 1)
                        for (const TNtRec& o : job.nt) inputs += o.b == nt.a;
                }
            }
            b.hint = TaskHint(slot, static_cast<int>(j), true, r);
            const QRect rect = b.rect;
            const std::uint32_t fill = b.fill, pen = b.pen;
            const QString name = b.name;
            const QString hint = b.hint;
            shown.insert(name);
            strip_.push_back(std::move(b));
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
            if (t.nt_color >= 0) {
                TChartBar cs;
                cs.kind = TChartBar::Kind::ColorStrip;
                cs.name = BarCompanionName(name, 's');
                cs.fill = cs.pen = static_cast<std::uint32_t>(t.nt_color);
                cs.penWidth = 2;
                cs.rect = QRect(rect.left(), rect.bottom() + 2, rect.width(), 3);
                strip_.push_back(std::move(cs));
            }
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
            if (inputs > 1) badge('a', inputs, rect.left() - 1, 0x808000, "63h");
            if (outputs > 1) badge('b', outputs, rect.left() + rect.width() - 2, 0x000000, "64h");
        }
    }
    // The job's bars on the chart stand out with a thicker pen.
    for (TChartBar& b : bars_)
        if (shown.contains(b.name)) b.penWidth = 2;
}

QString TChartScene::TaskHint(int wpi, int taski, bool strip, int row) const {
    // A bar drawn before the plan changed (a history step redraws after its event) may point past a row.
    const TScheduleRec& sch = e_.plan().fSchedule;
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

QString TChartScene::BarHint(const TChartBar& bar) const {
    if (bar.kind == TChartBar::Kind::Bar) return TaskHint(bar.wpi, bar.taski, false, bar.row);
    return bar.hint;
}

QString TChartScene::HeaderHint(const TRowHeader& h) const {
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

const TChartBar* TChartScene::BarAt(const QPoint& pos) const {
    const TRowLayout& rl = layout.rows;
    if (pos.y() < 0 || rl.aRowH <= 0) return nullptr;
    const int k = pos.y() / rl.aRowH;
    if (k < 0 || static_cast<std::size_t>(k) + 1 >= rowStart_.size()) return nullptr;
    const auto kk = static_cast<std::size_t>(k);
    // The last bar that begins at or before x and still covers it: later bars are drawn on top.
    auto first = bars_.begin() + static_cast<std::ptrdiff_t>(rowStart_[kk]);
    auto last = bars_.begin() + static_cast<std::ptrdiff_t>(rowStart_[kk + 1]);
    auto it = std::upper_bound(first, last, pos.x(), [](int x, const TChartBar& b) { return x < b.rect.left(); });
    while (it != first) {
        --it;
        if (it->rect.left() + rowMaxWidth_[kk] < pos.x()) break;
        if (it->rect.contains(pos)) return &*it;
    }
    return nullptr;
}

const TChartBar* TChartScene::StripAt(const QPoint& pos) const {
    for (auto it = strip_.rbegin(); it != strip_.rend(); ++it)
        if (it->rect.contains(pos)) return &*it;
    return nullptr;
}

const TRowHeader* TChartScene::HeaderAt(const QPoint& pos) const {
    for (const TRowHeader& h : headers_)
        if (pos.y() >= h.y && pos.y() < h.y + layout.rows.aRowH) return &h;
    return nullptr;
}

const TScaleDay* TChartScene::DayAt(const QPoint& pos) const {
    for (const TScaleDay& d : days_)
        if (pos.x() >= d.x && pos.x() < d.x + std::max(d.w, 1)) return &d;
    return nullptr;
}

const TChartBar* TChartScene::FindBar(const QString& name) const {
    if (name.isEmpty()) return nullptr;
    const TChartBar* prefix = nullptr;
    for (const TChartBar& b : bars_) {
        if (b.name == name) return &b;
        if (!prefix && b.name.startsWith(name)) prefix = &b;
    }
    return prefix;
}

bool TChartScene::TaskData(const QString& name, TTaskDataRec& data, QString* error) const {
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

void TChartScene::PaintBar(QPainter& p, const TChartBar& b) const {
    const QRect r = b.rect;
    const int W = r.width(), H = r.height();
    QPen pen(ToQColor(b.pen), b.penWidth, b.kind == TChartBar::Kind::Transport ? Qt::DotLine : Qt::SolidLine);
    pen.setJoinStyle(Qt::MiterJoin);
    if (b.kind == TChartBar::Kind::Badge) {
        p.setPen(pen);
        p.setBrush(ToQColor(b.fill));
        p.drawEllipse(r.adjusted(0, 0, -1, -1));
        return;
    }
    // The rectangle: its outline inside its bounds, as the window's shapes
    // draw it; filled rectangles are the painter's fastest path.
    const QColor penColor = ToQColor(b.pen);
    const int pw = b.penWidth;
    if (W <= 2 * pw || H <= 2 * pw) {
        p.fillRect(r, penColor);
    } else if (b.kind == TChartBar::Kind::Transport) {
        p.fillRect(r, ToQColor(b.fill));
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
        p.fillRect(r.adjusted(pw, pw, -pw, -pw), ToQColor(b.fill));
        p.fillRect(r.left(), r.top(), W, pw, penColor);
        p.fillRect(r.left(), r.bottom() - pw + 1, W, pw, penColor);
        p.fillRect(r.left(), r.top() + pw, pw, H - 2 * pw, penColor);
        p.fillRect(r.right() - pw + 1, r.top() + pw, pw, H - 2 * pw, penColor);
    }
    if (b.kind == TChartBar::Kind::ColorStrip || b.kind == TChartBar::Kind::Transport) return;
    // The marks, as filled spans: lines and small shapes at whole pixels.
    const int x = r.left(), y = r.top();
    const QColor gray = ToQColor(kMarkGray);
    if (b.width1 > 0 && b.width1 < W - 2) p.fillRect(x + 1, y + 1, b.width1, 2, penColor);
    if (b.width2 > 0 && b.width2 < W - 2 && H > 6) p.fillRect(x + b.width2, y + 3, 1, H - 6, gray);
    if (b.extraColor >= 0 && W >= 8) {
        // A small square in the sequence's colour, drawn with a 2-pixel pen.
        const int my = y + H / 2 - 1;
        const QColor mark = ToQColor(static_cast<std::uint32_t>(b.extraColor));
        p.fillRect(x + 2, my - 2, 5, 2, mark);
        p.fillRect(x + 2, my + 1, 5, 2, mark);
        p.fillRect(x + 2, my, 2, 1, mark);
        p.fillRect(x + 5, my, 2, 1, mark);
    }
    if (b.started && W > 3) p.fillRect(x + 2, y + H - 4, W - 3, 1, ToQColor(kStartedLine));
    // Right-angled triangles with legs of three pixels, one span per row.
    auto corner = [&](int cx, int cy, int dx, int dy) {
        for (int k = 0; k < 4; ++k) {
            const int len = 4 - k;
            p.fillRect(dx > 0 ? x + cx : x + cx - len + 1, y + cy + dy * k, len, 1, gray);
        }
    };
    if (b.deadline) corner(W - 2, H - 2, -1, -1);
    if (b.fromEnd) corner(W - 2, 2, -1, 1);
    if (b.mix) corner(2, 2, 1, 1);
    if (b.beforePlanStart) {
        // Red hatching over the part before the plan start, a red left edge
        // and a dashed base line, so every bar of the job stands out wherever
        // the chart is scrolled to.
        const QColor red = ToQColor(kBeforePlanStart);
        const int planStartX = layout.axis.MPix(e_.plan().fStartAt);
        if (r.left() < planStartX) {
            const QRect early = QRect(r.left(), r.top(), std::min(planStartX, r.right() + 1) - r.left(), H);
            p.fillRect(early.adjusted(0, pw, 0, -pw), QBrush(red, Qt::BDiagPattern));
        }
        p.fillRect(x, y, std::min(3, W), H, red);
        // The base line dashed red and white: it tells also on a red job.
        for (int dx = 0; dx < W; dx += 6) {
            p.fillRect(x + dx, r.bottom() - 1, std::min(4, W - dx), 2, red);
            if (dx + 4 < W) p.fillRect(x + dx + 4, r.bottom() - 1, std::min(2, W - dx - 4), 2, Qt::white);
        }
    }
}

void TChartScene::PaintChart(QPainter& p, const QRect& exposed) const {
    const TRowLayout& rl = layout.rows;
    p.fillRect(exposed, ToQColor(kChartCanvasColor));
    // Day boundary lines.
    p.setPen(ToQColor(kSilver));
    for (const TScaleDay& d : days_)
        if (d.x >= exposed.left() && d.x <= exposed.right()) p.drawLine(d.x, exposed.top(), d.x, exposed.bottom());
    // Silver line under each workplace.
    for (int y : lines_)
        if (y >= exposed.top() && y <= exposed.bottom()) p.drawLine(exposed.left(), y, exposed.right(), y);
    const QColor work = ToQColor(kWorkLineColor);
    if (!highlightNonWorking)
        for (const TWorkLine& w : workLines_)
            p.fillRect(QRect(w.x1, (w.row - rl.aStartRow) * rl.aRowH + 1, w.x2 - w.x1, 2).intersected(exposed), work);
    if (rl.aRowH <= 0 || rowStart_.empty()) return;
    const int k0 = std::max(0, exposed.top() / rl.aRowH);
    const int k1 = std::min(static_cast<int>(rowStart_.size()) - 2, exposed.bottom() / rl.aRowH);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int k = k0; k <= k1; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        auto first = bars_.begin() + static_cast<std::ptrdiff_t>(rowStart_[kk]);
        auto last = bars_.begin() + static_cast<std::ptrdiff_t>(rowStart_[kk + 1]);
        // Bars that may reach into the exposed columns.
        const int from = exposed.left() - rowMaxWidth_[kk];
        auto it = std::lower_bound(first, last, from, [](const TChartBar& b, int x) { return b.rect.left() < x; });
        QRect previous;
        std::uint32_t previousPen = 0;
        for (; it != last && it->rect.left() <= exposed.right(); ++it) {
            if (!it->rect.intersects(exposed)) continue;
            // Bars of a pixel or two on the same columns look the same: paint one.
            if (it->rect.width() <= 2 && it->rect == previous && it->pen == previousPen) continue;
            if (heldDx != 0 && it->name == held) continue;  // painted where the pointer holds it
            PaintBar(p, *it);
            previous = it->rect;
            previousPen = it->pen;
        }
    }
    if (heldDx != 0)
        if (const TChartBar* b = FindBar(held)) {
            TChartBar moved = *b;
            moved.rect.translate(heldDx, 0);
            if (moved.rect.intersects(exposed)) PaintBar(p, moved);
        }
    if (highlightNonWorking)
        for (const TWorkLine& w : workLines_) {
            const QRect r(w.x1, (w.row - rl.aStartRow) * rl.aRowH + 1, w.x2 - w.x1 + 1, 4);
            if (r.intersects(exposed)) p.fillRect(r, work);
        }
    for (const TDepLine& a : arrows) {
        QPen pen(ToQColor(a.color), 2, Qt::SolidLine);
        p.setPen(pen);
        p.setBrush(Qt::white);
        p.drawPolyline(a.points.data(), static_cast<int>(a.points.size()));
    }
}

void TChartScene::PaintScale(QPainter& p, const QRect& exposed) const {
    p.fillRect(exposed, ToQColor(kScaleCanvasColor));
    const QColor bg = ToQColor(kScaleCanvasColor);
    const QFont scaleFont = ScaleFont();
    QFont bigFont(QStringLiteral("Arial"));
    bigFont.setPixelSize(15);
    bigFont.setBold(true);
    QFont hourFont(QStringLiteral("Arial Narrow"));
    hourFont.setPixelSize(11);
    hourFont.setBold(true);
    for (const TScaleDay& d : days_) {
        if (d.x > exposed.right() || d.x + std::max(d.w, 1) < exposed.left()) continue;
        const TScaleLabel& l = d.label;
        const QRect lr(l.x, l.y, std::max(l.width, 0), l.height);
        if (l.width > 0) {
            p.fillRect(lr, bg);
            p.setFont(d.bigFont ? bigFont : scaleFont);
            p.setPen(d.color ? ToQColor(d.color) : ToQColor(0x494949));
            p.drawText(lr, Qt::AlignCenter, l.text);
        }
        p.setFont(hourFont);
        p.setPen(ToQColor(0x808080));
        for (const TScaleLabel& h : d.hours) {
            const QRect hr(h.x, h.y, std::max(h.width, 0), h.height);
            p.fillRect(hr, bg);
            p.drawText(hr, Qt::AlignLeft | Qt::AlignVCenter, h.text);
        }
        p.setPen(ToQColor(d.redLine ? kRed : kSilver));
        p.drawLine(d.x, 0, d.x, TTimeAxis::kScaleH - 1);
    }
    // The scale rule.
    p.setPen(ToQColor(kSilver));
    p.drawLine(exposed.left(), 33, exposed.right(), 33);
    for (const TChartBar& b : strip_)
        if (b.rect.intersects(exposed)) PaintBar(p, b);
}

void TChartScene::PaintHeaders(QPainter& p, const QRect& exposed, int width) const {
    p.fillRect(exposed, ToQColor(kChartCanvasColor));
    p.setFont(HeaderFont());
    const QColor text = ToQColor(HeaderTextColor());
    for (const TRowHeader& h : headers_) {
        const QRect r(0, h.y, width - 1, h.height);
        if (!r.intersects(exposed)) continue;
        std::uint32_t bg = h.background;
        if (h.row == workLineRow) bg = h.background == TRowLayout::kEvenColor ? kHighlightEven : kHighlightOdd;
        p.fillRect(r, ToQColor(bg));
        p.setPen(h.conflict ? ToQColor(kConflictText) : text);
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, h.text);
    }
}

}  // namespace merota
