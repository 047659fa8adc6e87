#pragma once
// TF_JobSumar, "Job reserve,  start- stop": every job of the plan with its
// start, stop, due date and finish reserve in days; a job that finishes after
// its due date is painted yellow. A double click asks the chart to select the
// job's operation in its lowest critical-path layer.

#include "gridsort/gridquery.h"

#include <QDialog>
#include <QSqlQueryModel>
#include <QTableView>

namespace merota {

class TF_JobUnit;

class TF_JobSumar : public QDialog {
    Q_OBJECT
public:
    explicit TF_JobSumar(TF_JobUnit* engine, QWidget* parent = nullptr);

    // Refills v_jobs from the plan and re-opens the grid; false after the engine's box.
    bool SaveJobsReserve();
    // The operation a double click on grid row `row` selects: (job id, operation
    // id), or (0, 0) when the row has no job in the plan's job list.
    std::pair<int, int> OperationOfRow(int row) const;
    // Whether grid row `row` is painted as late.
    bool RowLate(int row) const;

    QTableView* DBGrid1;
    TGridQuery* Query1;

signals:
    // The chart selects operation `op` of job `job` (SetSelected).
    void selectRequested(int job, int op);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void titleGrid();

    TF_JobUnit* engine_;
    bool first_ = true;
};

}  // namespace merota
