#pragma once
// TF_Verify, "Verify plan": the findings of the plan verifier (engine/statistics/verifier.h)
// in a grid the planner can sort by any column, the counts on top. A double
// click on a finding asks the chart to go to its operation. The window does
// not block the chart; "Check again" verifies the plan as it is then.

#include "engine/statistics/verifier.h"

#include <QDialog>

#include <cstdint>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

namespace merota {

class TF_Verify : public QDialog {
    Q_OBJECT
public:
    enum Column { kRule, kKind, kJob, kOp, kWp, kFrom, kTo, kText, kColumns };

    explicit TF_Verify(QWidget* parent = nullptr);

    // Fills the grid (in the verifier's order until the planner sorts) and
    // the line on top: "N broken, M reported" or "The plan keeps every rule".
    void ShowFindings(const std::vector<PlanFinding>& findings);
    static QString SummaryText(const std::vector<PlanFinding>& findings);

    QLabel* lbSummary;
    QTableWidget* grid;
    QPushButton* btAgain;

Q_SIGNALS:
    // A finding was double-clicked: its operation (0 when it names none).
    void operationRequested(std::int32_t job, std::int32_t op);
    void checkRequested();
};

}  // namespace merota
