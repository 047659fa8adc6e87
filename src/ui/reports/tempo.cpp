/*
 * Builds the usage window: a chart tab and two grid tabs over queries supplied by the engine. The
 * constructor sets each query text once and relabels the columns on every reopening. Init points
 * both queries at the current connection, opens them, rebuilds the chart from the plan's
 * fUsageChart and shows the chosen tab. fillChart draws each day's usage as bars on a category
 * axis and usageDays as a translucent labelled area. The area sits on a hidden value axis lined up
 * with the bar positions.
 */
#include "ui/reports/tempo.h"

#include "common/displayformat.h"
#include "common/enginetime.h"
#include "engine/core/jobunit.h"
#include "ui/widgets/reportgrid.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QHeaderView>
#include <QLineSeries>
#include <QLocale>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace merota {

TF_Tempo::TF_Tempo(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_Tempo"));
    setWindowTitle(QStringLiteral("Workplaces usage"));
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);

    Chart1 = new QChartView(new QChart(), this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    PageControl1->addTab(Chart1, QStringLiteral("Graf"));

    // The view is returned, while the model and the delegate come back through the reference
    // arguments. This is how Query1 and Query2 are set by the two calls below.
    auto makeGrid = [this](const char* name, TGridQuery*& model, TReportGridDelegate*& delegate) {
        auto* grid = new QTableView(this);
        grid->setObjectName(QString::fromLatin1(name));
        model = new TGridQuery(engine_->database(), this);
        grid->setModel(model);
        delegate = new TReportGridDelegate({2, QStringLiteral("%")}, grid);
        grid->setItemDelegate(delegate);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->setDefaultSectionSize(20);
        return grid;
    };
    TReportGridDelegate* d1 = nullptr;
    TReportGridDelegate* d2 = nullptr;
    DBGrid1 = makeGrid("DBGrid1", Query1, d1);
    DBGrid2 = makeGrid("DBGrid2", Query2, d2);
    // Only wkp_capacity of the workplaces grid gets a format of its own; every other column of
    // both grids keeps the one given in makeGrid.
    d2->setFormat(QStringLiteral("wkp_capacity"), {2, QString()});
    // The texts are set once: a reopening keeps the grid tool's order and filter.
    SetReportQuery(Query1, UsageDaysQuery());
    SetReportQuery(Query2, UsageWorkplacesQuery());
    // A sort or a filter through the grid tool reopens a query: its titles again.
    connect(Query1, &TGridQuery::reopened, this, &TF_Tempo::titleGrids);
    connect(Query2, &TGridQuery::reopened, this, &TF_Tempo::titleGrids);
    PageControl1->addTab(DBGrid1, QStringLiteral("Usage"));
    PageControl1->addTab(DBGrid2, QStringLiteral("Workplaces"));
    resize(900, 600);
}

void TF_Tempo::Init(int pPage) {
    // The window is made before the program connects: the connection of now.
    Query1->setDatabase(engine_->database());
    Query2->setDatabase(engine_->database());
    Query1->open();
    Query2->open();
    fillChart();
    // A page out of range shows the nearest tab; for example, -1 shows "Graf" and 7 shows
    // "Workplaces".
    PageControl1->setCurrentIndex(std::clamp(pPage, 0, PageControl1->count() - 1));
}

void TF_Tempo::titleGrids() {
    LabelColumns(DBGrid1, Query1,
                 {{QStringLiteral("u_day"), QStringLiteral("day")},
                  {QStringLiteral("u_usage"), QStringLiteral("usage")},
                  {QStringLiteral("u_usage_days"), QStringLiteral("global_usage")}});
    LabelColumns(DBGrid2, Query2,
                 {{QStringLiteral("wkp_name"), QStringLiteral("workplace")},
                  {QStringLiteral("wkp_code"), QStringLiteral("code")},
                  {QStringLiteral("wkp_area"), QStringLiteral("area")},
                  {QStringLiteral("wkp_capacity"), QStringLiteral("capacity")},
                  {QStringLiteral("wkp_prefer"), QStringLiteral("preference")},
                  {QStringLiteral("u_day"), QStringLiteral("day")},
                  {QStringLiteral("u_usage"), QStringLiteral("usage")},
                  {QStringLiteral("u_usage_days"), QStringLiteral("global_usage")},
                  {QStringLiteral("u_domination"), QStringLiteral("domination")},
                  {QStringLiteral("u_len"), QStringLiteral("work_time")},
                  {QStringLiteral("u_td"), QStringLiteral("used_time")}});
}

void TF_Tempo::fillChart() {
    QChart* chart = Chart1->chart();
    chart->removeAllSeries();
    // removeAxis only detaches an axis, so each one is deleted here. Without this, every Init
    // would add another set of axes.
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    const QLocale en(QLocale::English);
    auto* upper = new QLineSeries();
    auto* daily = new QBarSet(QStringLiteral("usage"));
    QStringList days;
    double top = 0;
    // k is the category index that the bars and the area share.
    int k = 0;
    for (const TF_JobUnit::TUsageChartRec& r : engine_->plan().fUsageChart) {
        // The point label shows the value as it stands, so it is rounded to two places.
        upper->append(k, std::round(r.usageDays * 100) / 100);
        *daily << r.usage;
        days << DateText(WallClockOfMin(r.day).date());
        // The top is taken over both series, so neither of them is cut off by the y range.
        top = std::max({top, r.usage, r.usageDays});
        ++k;
    }
    auto* area = new QAreaSeries(upper);
    // The area does not own its line; it goes with the area.
    upper->setParent(area);
    area->setName(QStringLiteral("global_usage"));
    area->setOpacity(0.4);
    area->setPointLabelsVisible(true);
    area->setPointLabelsFormat(QStringLiteral("@yPoint%"));
    area->setPointLabelsClipping(false);
    auto* bars = new QBarSeries();
    bars->setName(QStringLiteral("usage"));
    bars->append(daily);
    chart->addSeries(bars);
    chart->addSeries(area);
    auto* x = new QBarCategoryAxis();
    x->append(days);
    x->setLabelsAngle(-90);
    auto* y = new QValueAxis();
    // The range gets 10% headroom (top 80 gives 0 to 88). With no days, or only zeros, the range
    // is 0 to 100.
    y->setRange(0, top > 0 ? top * 1.1 : 100);
    y->setLabelFormat(QStringLiteral("%.0f%%"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    bars->attachAxis(x);
    bars->attachAxis(y);
    // The area runs over the same category positions as the bars.
    auto* xArea = new QValueAxis();
    // The category axis puts day i at position i, over -0.5 to n - 0.5. Example: 5 days give -0.5
    // to 4.5, so each area point sits over its bar. With no days, the range is -0.5 to 0.5.
    xArea->setRange(-0.5, std::max(0, k - 1) + 0.5);
    xArea->setVisible(false);
    chart->addAxis(xArea, Qt::AlignBottom);
    area->attachAxis(xArea);
    area->attachAxis(y);
    chart->legend()->setVisible(true);
    chart->legend()->setAlignment(Qt::AlignBottom);
}

void TF_Tempo::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The grid tools are attached on the first showing only.
    if (!first_) return;
    first_ = false;
    AttachGridTool(this, DBGrid1);
    AttachGridTool(this, DBGrid2);
}

}  // namespace merota
