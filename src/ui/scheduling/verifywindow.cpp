/*
 * Builds the non-modal "Verify plan" window: a bold summary line, a "Check again" button and an
 * eight-column read-only grid of findings. ShowFindings rebuilds the grid and the summary from a
 * vector of PlanFinding each time it is called, and draws broken findings dark red. A double click
 * reads the job and operation back from that row's own cells, so it still points at the right
 * finding after the planner sorts.
 */
#include "ui/scheduling/verifywindow.h"

#include "common/enginetime.h"
#include "ui/widgets/tableitems.h"

#include <QBrush>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace merota {

TF_Verify::TF_Verify(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Verify"));
    setWindowTitle(QStringLiteral("Verify plan"));
    setModal(false);
    lbSummary = new QLabel(this);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    QFont bold = lbSummary->font();
    bold.setBold(true);
    lbSummary->setFont(bold);
    btAgain = new QPushButton(QStringLiteral("Check again"), this);
    btAgain->setObjectName(QStringLiteral("btAgain"));
    // Signal to signal: the button only re-emits checkRequested, and the window never runs the
    // verifier itself.
    connect(btAgain, &QPushButton::clicked, this, &TF_Verify::checkRequested);
    grid = new QTableWidget(0, kColumns, this);
    grid->setObjectName(QStringLiteral("grFindings"));
    // Until a header is clicked the rows keep the verifier's order (by rule,
    // then time).
    SetUpResultGrid(grid, {QStringLiteral("Rule"), QStringLiteral("Broken / reported"), QStringLiteral("Job"),
                           QStringLiteral("Operation"), QStringLiteral("Workplace"), QStringLiteral("From"),
                           QStringLiteral("To"), QStringLiteral("Finding")});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setToolTip(QStringLiteral("Double click: the operation on the chart"));
    // Nothing is emitted when either cell is missing. Numbers come from the display text, so an
    // empty operation cell gives 0.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        const QTableWidgetItem* job = grid->item(row, kJob);
        const QTableWidgetItem* op = grid->item(row, kOp);
        if (job && op) emit operationRequested(job->data(Qt::DisplayRole).toInt(), op->data(Qt::DisplayRole).toInt());
    });

    auto* top = new QHBoxLayout;
    top->addWidget(lbSummary, 1);
    top->addWidget(btAgain);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grid, 1);
    resize(1000, 420);
}

// Example: five findings with two broken gives "2 broken, 3 reported"; three findings with none
// broken gives "The plan keeps every rule; 3 reported"; no findings gives the bare sentence.
QString TF_Verify::SummaryText(const std::vector<PlanFinding>& findings) {
    const int broken = BrokenCount(findings);
    const int reported = static_cast<int>(findings.size()) - broken;
    if (broken > 0) return QStringLiteral("%1 broken, %2 reported").arg(broken).arg(reported);
    if (reported > 0) return QStringLiteral("The plan keeps every rule; %1 reported").arg(reported);
    return QStringLiteral("The plan keeps every rule");
}

void TF_Verify::ShowFindings(const std::vector<PlanFinding>& findings) {
    lbSummary->setText(SummaryText(findings));
    // The empty style sheet clears the red left over from an earlier check once nothing is broken.
    lbSummary->setStyleSheet(BrokenCount(findings) > 0 ? QStringLiteral("color: #b00000;") : QString());
    // The stale sort arrow is cleared before the refill; rows are then set at the same index as in
    // the vector.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Headers stay. With no findings the row count drops to 0 and the grid is empty.
    grid->clearContents();
    grid->setRowCount(static_cast<int>(findings.size()));
    for (int r = 0; r < static_cast<int>(findings.size()); ++r) {
        const PlanFinding& f = findings[static_cast<std::size_t>(r)];
        QTableWidgetItem* cells[kColumns] = {
            ReadOnlyItem(PlanRuleName(f.rule)),
            ReadOnlyItem(f.broken ? QStringLiteral("broken") : QStringLiteral("reported")),
            ReadOnlyItem(f.job),
            ReadOnlyItem(f.op),
            ReadOnlyItem(f.wp),
            ReadOnlyItem(SortableStamp(f.start)),
            ReadOnlyItem(SortableStamp(f.stop)),
            ReadOnlyItem(f.text),
        };
        for (int c = 0; c < kColumns; ++c) {
            // Every cell of a broken finding is coloured, not just its kind column.
            if (f.broken) cells[c]->setForeground(QBrush(QColor(0xb0, 0, 0)));
            grid->setItem(r, c, cells[c]);
        }
        // The tooltip carries the whole text, because the last column may cut it off.
        grid->item(r, kText)->setToolTip(f.text);
    }
    // The finding's text takes the rest of the width (its hint holds it whole).
    for (int c = 0; c < kText; ++c) grid->resizeColumnToContents(c);
}

}  // namespace merota
