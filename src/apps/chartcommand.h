#pragma once
// merota-cli chart: the chart of a Start painted offscreen by the window's own
// widget, written as PNG or PDF, or its layout as JSON, or timed.

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCoreApplication;

namespace merota {

class TF_JobUnit;

// The application object of the tool: widgets (on the offscreen platform
// unless another is chosen) when the command paints the chart.
std::unique_ptr<QCoreApplication> MakeCliApplication(int& argc, char** argv);

// The chart's own options, taken out of args; what is left belongs to the
// Start. On a mistake *error says what is wrong and the answer is empty.
struct ChartOptions {
    QString from;  // "YYYY-MM-DD hh:mm"; empty: the plan start
    int row = 1;
    int dayWidth = 500;
    int rowHeight = 17;
    int width = 1600;
    int height = 900;
    bool pix = false;
    // "Highlight non-working time", on as the Start dialog has it; --no-highlight turns it off.
    bool highlight = true;
    QString select;
    bool dependencies = false;  // the only-selected-job view with the arrows (needs select)
    QString png;
    QString pdf;
    bool json = false;
    int bench = 0;  // frames to time; 0: no timing
    // One operation shifted this many times (an hour later, then back), each
    // shift's redraw timed by what changed and as a full redraw; 0: none.
    int benchChange = 0;
};
std::optional<ChartOptions> TakeChartOptions(QStringList& args, QString* error);

// Paints the chart of the Start the engine holds and writes what the options
// ask for; answers the exit status.
int RunChart(TF_JobUnit& engine, const ChartOptions& options);

}  // namespace merota
