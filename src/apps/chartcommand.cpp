/*
 * Implements the chart command. When asked, it makes a widget application, takes the chart's own
 * options out of the argument list, and writes a chart view of the plan the engine holds as a
 * picture, a layout or timings. TakeChartOptions runs on the arguments left after the command and
 * removes what it understands, so what stays can go on to the Start. RunChart needs a finished
 * Start: it sizes and zooms the view, draws it from the chosen minute and row, and may select a
 * bar. It then writes one result, checked in the order bench-change, bench, JSON, PNG, PDF.
 * BenchChange moves one operation back and forth and times a redraw of the changed rows against a
 * full one.
 */
#include "chartcommand.h"

#include "cliargs.h"

#include "common/enginetime.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/schedule/startrun.h"
#include "ui/chart/chartview.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace merota {

// Every argument is compared to "chart" wherever it stands, not only in the command's place; only
// then are widgets made, since the other commands paint nothing.
std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv) {
    bool chart = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "chart") == 0) chart = true;
    if (!chart) return std::make_unique<QCoreApplication>(argc, argv);
    // An unset or empty platform becomes offscreen, so no display is needed; a platform the caller
    // set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}

namespace {


// Leaves value untouched and answers true when the option is absent. A value that is no whole
// number or lies outside lo..hi fills *error and answers false, e.g. "--row 0" with lo 1, or
// "--row x".
bool TakeInt(QStringList& args, const char* name, int lo, int hi, int& value, QString* error) {
    const std::optional<QString> v = TakeOption(args, name);
    if (!v) return true;
    bool ok = false;
    const int n = v->toInt(&ok);
    if (!ok || n < lo || n > hi) {
        *error = QStringLiteral("%1 needs a whole number from %2 to %3, not \"%4\"")
                     .arg(QString::fromLatin1(name))
                     .arg(lo)
                     .arg(hi)
                     .arg(*v);
        return false;
    }
    value = n;
    return true;
}

// Exit status 1, the tool's status for a failed command.
int Fail(const QString& reason) {
    std::fprintf(stderr, "merota-cli: %s\n", reason.toLocal8Bit().constData());
    return 1;
}

// A one-job command's redraw: the operation of the bar in the middle of the
// view shifted an hour later and back, each shift closed as the chart's
// commands close theirs; the redraw of the rows it changed timed against a
// full redraw of the same plan.
int BenchChange(TF_JobUnit& engine, TChartView& view, std::int32_t from, const ChartOptions& o, QTextStream& out) {
    // An operation that ends its sequence, with two free hours after it on
    // its row: the shift then keeps the rows as they are (a conflict would add
    // a row, and a changed row set always redraws everything).
    const std::vector<TChartBar>& bars = view.scene().Bars();
    // Pixels the axis gives 120 minutes at this zoom: the two free hours the comment above asks
    // for.
    const int room = view.scene().layout.axis.MDix(120, 0);
    TTaskDataRec d;
    bool found = false;
    // Stops at the first bar that qualifies. The test looks only at the next bar, so it relies on
    // the bars standing in row order and, within a row, from left to right.
    for (std::size_t i = 0; i < bars.size() && !found; ++i) {
        // There is room for the last bar, for the last bar of its row, or when the next bar on the
        // row begins more than room pixels after this one ends.
        const bool free = i + 1 == bars.size() || bars[i + 1].row != bars[i].row ||
                          bars[i + 1].rect.left() > bars[i].rect.right() + room;
        // The name must parse into a full task identity and the task's times must be found in the
        // schedule; otherwise the bar is skipped.
        if (!free || !ParseBarName(bars[i].name, d).full() || !FillTaskTimes(engine.plan().fSchedule, d)) continue;
        const TIndRec at = engine.FindOpRec(d.op);
        // An operation the engine cannot place in its job list is skipped.
        if (at.jobi < 0) continue;
        const TNtRec& nt = engine.plan().fJobList[static_cast<std::size_t>(at.jobi)].nt[static_cast<std::size_t>(at.nti)];
        // The operation must be the last of its sequence: opi + 1 equals the count of the
        // sequence's operations.
        found = static_cast<std::size_t>(at.opi) + 1 == nt.op.size();
    }
    if (!found) return Fail(QStringLiteral("--bench-change: no operation in the view with room after it"));
    std::size_t rows = 0;
    // Adds up the rows of every planChanged signal during the loop; rows_per_change is that total
    // divided by the number of shifts.
    QObject::connect(&engine, &TF_JobUnit::planChanged, [&rows](const TPlanChange& c) { rows += c.rows.size(); });
    double changed = 0, full = 0;
    int fullFallbacks = 0;
    QElapsedTimer timer;
    // Even rounds move the start 60 minutes later, odd rounds back to d.start: with d.start 1000
    // the targets are 1060, 1000, 1060, and so on.
    for (int i = 0; i < o.benchChange; ++i) {
        QString error;
        // true: the given time is where the operation starts, as edit-op passes it for --move-to.
        if (!engine.MoveOpToDate(d.op, d.start + (i % 2 == 0 ? 60 : 0), true, &error))
            return Fail(QStringLiteral("--bench-change: %1").arg(error));
        {
            // The edit is closed and committed inside its own scope, so it is finished before the
            // timer starts and is not part of the measured redraw.
            TPlanEdit close(engine, {TPlanEdit::kAllRows, true, 1, false, false});
            close.note(d.job);
            close.commit();
        }
        timer.restart();
        // Redraw of the changed rows; LastRedrawFull below counts the rounds in which it still
        // redrew everything.
        view.RedrawChanged(from, o.row);
        changed += static_cast<double>(timer.nsecsElapsed()) / 1e6;
        fullFallbacks += view.LastRedrawFull();
        timer.restart();
        // A full redraw of the same plan and position, timed the same way.
        view.GrafRefresh(0, from, o.row);
        full += static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    // Averages per shift in milliseconds; benchChange is at least 1 here, since RunChart calls
    // this only when it is positive.
    out << QJsonDocument(QJsonObject{{QStringLiteral("changed_redraw_ms"), changed / o.benchChange},
                                     {QStringLiteral("full_redraw_ms"), full / o.benchChange},
                                     {QStringLiteral("rows_per_change"), static_cast<double>(rows) / o.benchChange},
                                     {QStringLiteral("full_fallbacks"), fullFallbacks},
                                     {QStringLiteral("bars_drawn"), static_cast<int>(bars.size())},
                                     {QStringLiteral("changes"), o.benchChange}})
               .toJson(QJsonDocument::Compact)
        << '\n';
    return 0;
}

}  // namespace

std::optional<ChartOptions> TakeChartOptions(QStringList& args, QString* error) {
    ChartOptions o;
    // The text is checked now and stored as given; RunChart parses it again with the same format.
    if (const std::optional<QString> from = TakeOption(args, "--from")) {
        const QDateTime at = QDateTime::fromString(*from, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!at.isValid()) {
            *error = QStringLiteral("--from needs \"YYYY-MM-DD hh:mm\", not \"%1\"").arg(*from);
            return std::nullopt;
        }
        o.from = *from;
    }
    // Checked in this order, and the first bad value stops the rest. --bench and --bench-change
    // accept 1 and up, so 0 means the option was not given.
    if (!TakeInt(args, "--row", 1, 10000000, o.row, error) ||
        !TakeInt(args, "--day-width", TTimeAxis::kMinDayW, TTimeAxis::kMaxDayW, o.dayWidth, error) ||
        !TakeInt(args, "--row-height", TRowLayout::kMinRowH, TRowLayout::kMaxRowH, o.rowHeight, error) ||
        !TakeInt(args, "--bench", 1, 100000, o.bench, error) ||
        !TakeInt(args, "--bench-change", 1, 100000, o.benchChange, error))
        return std::nullopt;
    if (const std::optional<QString> size = TakeOption(args, "--size")) {
        // Lower-case x only: "1600x900" gives 1600 and 900, while "1600X900" or "1600" leave the
        // flags false and are refused.
        const QStringList wh = size->split(QLatin1Char('x'));
        bool okW = false, okH = false;
        const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
        const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
        // Room for the left column, the scroll bars and at least one row.
        if (!okW || !okH || w < 300 || h < 200 || w > 20000 || h > 20000) {
            *error = QStringLiteral("--size needs WxH from 300x200 to 20000x20000, not \"%1\"").arg(*size);
            return std::nullopt;
        }
        o.width = w;
        o.height = h;
    }
    // removeAll drops every copy, so a flag given twice counts once.
    o.pix = args.removeAll(QStringLiteral("--pix")) > 0;
    // On unless --no-highlight appears.
    o.highlight = args.removeAll(QStringLiteral("--no-highlight")) == 0;
    o.json = args.removeAll(QStringLiteral("--json")) > 0;
    o.select = TakeOption(args, "--select").value_or(QString());
    o.dependencies = args.removeAll(QStringLiteral("--dependencies")) > 0;
    if (o.dependencies && o.select.isEmpty()) {
        *error = QStringLiteral("--dependencies needs --select BARNAME");
        return std::nullopt;
    }
    o.png = TakeOption(args, "--png").value_or(QString());
    o.pdf = TakeOption(args, "--pdf").value_or(QString());
    // How many picture or layout outputs were asked for.
    const int outputs = int(!o.png.isEmpty()) + int(!o.pdf.isEmpty()) + int(o.json);
    const bool timed = o.bench > 0 || o.benchChange > 0;
    // A timed run allows none of them, an untimed run exactly one: --png a.png --json gives 2 and
    // is refused. With both --bench and --bench-change, RunChart runs only --bench-change.
    if (timed ? outputs > 0 : outputs != 1) {
        *error = timed ? QStringLiteral("--bench writes no picture: drop --png, --pdf and --json")
                             : QStringLiteral("chart needs one of --png FILE, --pdf FILE or --json");
        return std::nullopt;
    }
    return o;
}

int RunChart(TF_JobUnit& engine, const ChartOptions& o) {
    TChartView view(engine);
    // The option's height includes the window's top bar; the view gets what remains, e.g. 900 -
    // kTopBarH.
    view.resize(o.width, o.height - TChartView::kTopBarH);
    view.SetZoom(o.dayWidth, o.rowHeight);
    view.SetHighlightNonWorking(o.highlight);
    // Compressed view, with the filter stored in the database.
    if (o.pix) {
        const StoredStart stored = LoadStoredStart(engine.database());
        view.SetCompressed(true, stored.filter);
    }
    // The plan start, unless --from was given.
    std::int32_t from = engine.plan().fStartAt;
    if (!o.from.isEmpty()) {
        const QDateTime at = QDateTime::fromString(o.from, QStringLiteral("yyyy-MM-dd HH:mm"));
        // The day plus the fraction of the day elapsed: 06:00 adds 21600000 / 86400000 = 0.25;
        // DtToMin turns the sum into an engine minute.
        from = DtToMin(DateToDt(at.date()) + at.time().msecsSinceStartOfDay() / 86400000.0);
    }
    // The first full draw builds the scene, which the selection below searches by bar name.
    view.GrafRefresh(0, from, o.row);
    if (!o.select.isEmpty()) {
        TTaskDataRec data;
        QString error;
        // TaskData reads the task data for the name, and FindBar checks that a bar of that name is
        // drawn in this view; either failing ends the command with status 1.
        if (!view.scene().TaskData(o.select, data, &error))
            return Fail(QStringLiteral("--select: %1").arg(error));
        if (!view.scene().FindBar(o.select))
            return Fail(QStringLiteral("--select: no bar named \"%1\" in the view").arg(o.select));
        view.SelectTask(data.name.toQString());
        // The view limited to the selected job, refreshed, then with its dependency lines drawn.
        if (o.dependencies) {
            view.SetOnlyJob(true);
            view.MyRefresh();
            view.MakeLines();
        }
    }
    QTextStream out(stdout);
    // The outputs in a fixed order; TakeChartOptions lets only one of them through, apart from the
    // two timings.
    if (o.benchChange > 0) return BenchChange(engine, view, from, o, out);
    if (o.bench > 0) {
        // One image serves every frame, so only painting is timed, not the image's allocation.
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer timer;
        timer.start();
        // Rebuild time: o.bench full redraws, averaged per frame in milliseconds.
        for (int i = 0; i < o.bench; ++i) view.GrafRefresh(0, from, o.row);
        const double rebuild = static_cast<double>(timer.nsecsElapsed()) / 1e6 / o.bench;
        timer.restart();
        for (int i = 0; i < o.bench; ++i) {
            // A painter per frame, ended when it leaves scope, so each frame's painting is
            // finished before the next starts.
            QPainter p(&image);
            view.render(&p);
        }
        const double paint = static_cast<double>(timer.nsecsElapsed()) / 1e6 / o.bench;
        // Only tasks whose active is 1 count.
        int tasks = 0;
        for (const TWppRec& w : engine.plan().fSchedule.wpp)
            for (const TTaskRec& t : w.task) tasks += t.active == 1;
        out << QJsonDocument(QJsonObject{{QStringLiteral("rebuild_ms"), rebuild},
                                         {QStringLiteral("paint_ms"), paint},
                                         {QStringLiteral("tasks"), tasks},
                                         {QStringLiteral("bars_drawn"), static_cast<int>(view.scene().Bars().size())},
                                         {QStringLiteral("frames"), o.bench}})
                   .toJson(QJsonDocument::Compact)
            << '\n';
        return 0;
    }
    if (o.json) {
        // The scene's layout, plus the view's job lines under job_lines.
        QJsonObject layout = view.scene().LayoutJson();
        layout.insert(QStringLiteral("job_lines"), view.JobLinesJson());
        out << QJsonDocument(layout).toJson(QJsonDocument::Compact) << '\n';
        return 0;
    }
    if (!o.png.isEmpty()) {
        // The widget rendered and saved as PNG; a failed save gives status 1.
        if (!view.grab().save(o.png, "PNG")) return Fail(QStringLiteral("cannot write %1").arg(o.png));
        return 0;
    }
    // No other output was asked for, so by the check in TakeChartOptions the PDF was.
    if (!view.SavePdf(o.pdf)) return Fail(QStringLiteral("cannot write %1").arg(o.pdf));
    return 0;
}

}  // namespace merota
