/*
 * Turns what a TBarIndex holds after its last redraw into one JSON object for the picture export.
 * The object holds the axis and row geometry, the row headers, every chart and scale rectangle,
 * the strip's operations again with their arcs, the strip's wait marks, the work-line stretches,
 * the dependency arrows and the x of the plan start. It only reads the index, so the object shows
 * the last GrafRefresh or RefreshRows together with the arrows and flags set since.
 */
#include "gantt/chartjson.h"

#include "gantt/barindex.h"

#include "engine/core/barname.h"

#include <QJsonArray>

namespace merota {

namespace {

// A TColor (0x00BBGGRR) as "#rrggbb".
QString Hex(std::uint32_t tcolor) {
    // Each byte is masked and printed as two lowercase hex digits, red from the low byte first:
    // 0x00332211 gives "#112233".
    const auto two = [](std::uint32_t v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')); };
    return QLatin1Char('#') + two(tcolor) + two(tcolor >> 8) + two(tcolor >> 16);
}

// One entry of the "bars" list; canvas names the canvas whose pixels rect is in, "chart" or
// "scale", as the caller passes it.
QJsonObject BarJson(const char* canvas, const TChartBar& b) {
    return QJsonObject{{QStringLiteral("canvas"), QString::fromLatin1(canvas)},
                       {QStringLiteral("name"), b.name},
                       {QStringLiteral("left"), b.rect.left()},
                       {QStringLiteral("top"), b.rect.top()},
                       {QStringLiteral("width"), b.rect.width()},
                       {QStringLiteral("height"), b.rect.height()},
                       {QStringLiteral("fill"), Hex(b.fill)},
                       {QStringLiteral("pen"), Hex(b.pen)},
                       {QStringLiteral("before_plan_start"), b.beforePlanStart},
                       {QStringLiteral("late_minutes"), b.late}};
}

}  // namespace

QJsonObject ChartLayoutJson(const TBarIndex& s) {
    const TTimeAxis& ax = s.layout.axis;
    const TRowLayout& rl = s.layout.rows;
    QJsonArray rows;
    // y is the header's pixel top on the header canvas; row is its chart row number.
    for (const TRowHeader& h : s.Headers())
        rows.append(QJsonObject{{QStringLiteral("row"), h.row}, {QStringLiteral("text"), h.text},
                                {QStringLiteral("y"), h.y}});
    QJsonArray bars;
    for (const TChartBar& b : s.Bars()) bars.append(BarJson("chart", b));
    // Strip bars and their companions go into the same list marked "scale", so every drawn
    // rectangle appears once there.
    for (const TChartBar& b : s.StripBars()) bars.append(BarJson("scale", b));
    QJsonArray arrowList;
    for (const TDepLine& a : s.arrows) {
        QJsonArray points;
        for (const QPoint& pt : a.points) points.append(QJsonArray{pt.x(), pt.y()});
        arrowList.append(QJsonObject{{QStringLiteral("from"), a.from}, {QStringLiteral("to"), a.to},
                                  {QStringLiteral("color"), Hex(a.color)}, {QStringLiteral("points"), points}});
    }
    // The job strip on its own: which operations and arcs of the selected job it repeats.
    QJsonArray strip;
    for (const TChartBar& b : s.StripBars()) {
        // Only the strip's own bars; transports, colour strips and badges beside them are listed
        // under "bars" alone.
        if (b.kind != TChartBar::Kind::Strip) continue;
        TTaskDataRec d;
        // The arc nt is read from the bar's name; a name that does not parse reports 0 instead of
        // dropping the entry.
        const bool parsed = ParseBarName(b.name, d).ok();
        strip.append(QJsonObject{{QStringLiteral("name"), b.name}, {QStringLiteral("op"), b.op},
                                 {QStringLiteral("nt"), parsed ? d.nt : 0},     {QStringLiteral("x"), b.rect.left()},
                                 {QStringLiteral("w"), b.rect.width()}, {QStringLiteral("fill"), Hex(b.fill)}});
    }
    // The waits of the selected job's deciding chain, as the strip marks them.
    QJsonArray waits;
    for (const TStripWait& w : s.StripWaits()) {
        QJsonObject o{{QStringLiteral("op"), w.op},
                      {QStringLiteral("cause"), ExplainCauseName(w.cause)},
                      {QStringLiteral("minutes"), static_cast<double>(w.minutes)},
                      {QStringLiteral("x"), w.rect.left()},
                      {QStringLiteral("w"), w.rect.width()},
                      {QStringLiteral("behind_job"), w.behindJob ? QJsonValue(w.behindJob) : QJsonValue()},
                      {QStringLiteral("behind_op"), w.behindOp ? QJsonValue(w.behindOp) : QJsonValue()}};
        // The day key appears only when the wait carries a calendar day kind.
        if (!w.day.isEmpty()) o.insert(QStringLiteral("day"), w.day);
        waits.append(o);
    }
    // The shaded non-working time: [row, x1, x2] per stretch.
    QJsonArray workLines;
    for (const TWorkLine& w : s.WorkLines()) workLines.append(QJsonArray{w.row, w.x1, w.x2});
    const std::optional<int> nowX = s.NowX();
    // The geometry fields keep their member names, so a reader can match them to TTimeAxis and
    // TRowLayout.
    return QJsonObject{{QStringLiteral("now_x"), nowX ? QJsonValue(*nowX) : QJsonValue(QJsonValue::Null)},
                       {QStringLiteral("aDayW"), ax.aDayW},       {QStringLiteral("aRowH"), rl.aRowH},
                       {QStringLiteral("aPlanW"), ax.aPlanW},     {QStringLiteral("aPlanH"), rl.aPlanH},
                       {QStringLiteral("aKoef"), ax.aKoef},       {QStringLiteral("aMinM"), ax.aMinM},
                       {QStringLiteral("aMaxM"), ax.aMaxM},       {QStringLiteral("aStartRow"), rl.aStartRow},
                       {QStringLiteral("aRowCount"), rl.aRowCount}, {QStringLiteral("rows"), rows},
                       {QStringLiteral("bars"), bars}, {QStringLiteral("strip"), strip},
                       {QStringLiteral("strip_waits"), waits},
                       {QStringLiteral("highlight_non_working"), s.highlightNonWorking},
                       {QStringLiteral("work_lines"), workLines},
                       {QStringLiteral("arrows"), arrowList}};
}

}  // namespace merota
