#pragma once
// TF_Job, "Jobs": the job table m_job with the jobs' preferences, domination
// and colours. The planner sets colours and user preferences, blends the user
// preference into the domination, or reloads the job table.

#include "gridsort/gridquery.h"
#include "ui/widgets/jobgriddelegate.h"
#include "ui/widgets/realspinedit.h"

#include <QAction>
#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>

#include <functional>
#include <vector>

namespace merota {

class TF_JobUnit;
class TF_JobNT;
class TF_DBGridSort;

class TF_Job : public QDialog {
    Q_OBJECT
public:
    explicit TF_Job(TF_JobUnit* engine, QWidget* parent = nullptr);

    // The sequence window whose list follows the job table.
    void setJobNT(TF_JobNT* window) { jobNT_ = window; }

    QTableView* DBGrid1;
    TGridQuery* Query1;
    QPushButton* btClearColor;
    QPushButton* btAddColors;
    QPushButton* btSetColor;
    QPushButton* btRefresh;
    QLabel* lbPref;
    TRealSpinEdit* rPref;  // the current job's user preference; Enter stores it
    QLabel* lbPrefKoef;
    TRealSpinEdit* rsPref;  // preference coefficient x 10000 (0 … 10000)
    QPushButton* btReCalc;
    QPushButton* btReload;
    TF_DBGridSort* GridSort1;  // sorting, filtering and export of DBGrid1
    QAction* acWhyLate;        // popup: "Why late …" for the current job

    // ---- the grid's query and order (the grid tool reaches them here) ----
    QString order() const { return order_; }
    // Takes an order of the grid's own column names ("jo_name desc"); anything
    // else gives the default order. Reads the table again.
    void setOrder(const QString& requested);
    QString gridSql() const;
    static const QStringList& gridColumns();

    // The row of job pJob becomes current (the job of the selected bar).
    void setCurrentJob(int pJob);
    // Reads the table again, keeping the current job.
    void ReOpen();

    void ClearColors();
    void AutoAddColors();
    // The colour given to every selected row (btSetColor asks for it).
    void SetColor(const QColor& color);
    // rPref into the current job (m_job and the source table).
    void StorePreference();
    void ReCalc();
    void Reload();

    int currentJob() const;
    // Ids of the selected rows in grid order (the current row when none is selected).
    std::vector<int> selectedJobs() const;

signals:
    // Double click: the chart selects the first operation of the job's first arc.
    void selectJobRequested(int job);
    // The popup's "Why late …": the why-late window for that job.
    void whyLateRequested(int job);
    // The capacity chart closes and the chart drops its workplace filter and work line.
    void chartResetRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setColors(const std::vector<int>& jobs, const std::vector<int>& colors);
    void showPreference();
    void titleGrid();
    int rowOfJob(int job) const;

    TF_JobUnit* engine_;
    TF_JobNT* jobNT_ = nullptr;
    QString order_;
};

}  // namespace merota
