#pragma once
// TF_WhyLate, "Why late": the chain of operations that decides a job's
// finish (engine/statistics/explain.h) in a grid, one row per stretch of
// work or wait, with the job's lateness and its main cause on top. The
// first row takes back the time the job had until its due date, so the
// minutes of the rows add up to the lateness. A double click on a row asks
// the chart to go to its operation.

#include "engine/statistics/explain.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QLabel;
class QTableWidget;

namespace merota {

class TF_JobUnit;

class TF_WhyLate : public QDialog {
    Q_OBJECT
public:
    enum Column { kOp, kWp, kWhat, kBehindJob, kBehindOp, kFrom, kTo, kMinutes, kColumns };

    explicit TF_WhyLate(QWidget* parent = nullptr);

    void ShowExplanation(const JobExplanation& x);
    // "Job 12 (name): 340 min late, mostly machine behind job 7 300 min".
    static QString SummaryText(const JobExplanation& x);

    QLabel* lbSummary;
    QTableWidget* grid;

Q_SIGNALS:
    void operationRequested(std::int32_t op);
};

// The window of `parent` (made on first use) for job `job` of the plan;
// `goToOp` moves the chart to an operation. A job without a task in the plan,
// or none selected, is said in a box.
TF_WhyLate* ShowWhyLate(QWidget* parent, TF_JobUnit& engine, std::int32_t job,
                        std::function<void(std::int32_t op)> goToOp);

}  // namespace merota
