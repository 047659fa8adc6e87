#pragma once
// TF_Tempo, "Workplaces usage": the daily usage of the plan as a chart (area
// of the usage over the days so far, bars of each day's usage, both weighted
// by the workplaces' shares of the used time) and two grids over v_wpusage,
// the days and the workplaces per day. The engine fills the table and the
// chart's figures (CreateWPTempoTd, SaveUsage) and gives the grids' queries
// (engine/statistics/reportqueries.h); this window lays them out.

#include "gridsort/gridquery.h"

#include <QChartView>
#include <QDialog>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTableView>

namespace merota {

class TF_JobUnit;
class TReportGridDelegate;

class TF_Tempo : public QDialog {
    Q_OBJECT
public:
    explicit TF_Tempo(TF_JobUnit* engine, QWidget* parent = nullptr);

    // Re-opens both grids and the chart and shows tab pPage (0 "Graf", 1 "Usage", 2 "Workplaces").
    void Init(int pPage);

    QTabWidget* PageControl1;
    QChartView* Chart1;
    QTableView* DBGrid1;  // days
    TGridQuery* Query1;
    QTableView* DBGrid2;  // workplaces per day
    TGridQuery* Query2;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillChart();
    void titleGrids();

    TF_JobUnit* engine_;
    bool first_ = true;
};

}  // namespace merota
