/*
 * Shows the engine's job-reserve query in a grid. The query text is set once. SaveJobsReserve has
 * the engine refill the data and then reopens the query on the current connection, and each
 * reopening relabels the columns. Row colouring and double clicks both find their columns by field
 * name, so they keep working whatever column order the grid shows. The grid tool is attached on
 * the first showing only.
 */
#include "ui/reports/jobsumar.h"

#include "engine/core/jobunit.h"
#include "ui/widgets/reportgrid.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace merota {

TF_JobSumar::TF_JobSumar(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_JobSumar"));
    setWindowTitle(QStringLiteral("Job reserve,  start- stop"));
    auto* layout = new QVBoxLayout(this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    Query1 = new TGridQuery(engine_->database(), this);
    // Set once: a reopening keeps the grid tool's order and filter.
    Query1->setSql(TF_JobUnit::JobsReserveSql());
    connect(Query1, &TGridQuery::reopened, this, &TF_JobSumar::titleGrid);
    DBGrid1->setModel(Query1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    auto* delegate = new TReportGridDelegate({4, QString()}, DBGrid1);
    // Rows on time get an invalid colour; late rows get yellow.
    delegate->rowColor = [this](int row) { return RowLate(row) ? QColor(Qt::yellow) : QColor(); };
    DBGrid1->setItemDelegate(delegate);
    layout->addWidget(DBGrid1);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto [job, op] = OperationOfRow(index.row());
        // A row without a plan job gives job 0, so nothing is emitted.
        if (job != 0) emit selectRequested(job, op);
    });
    resize(1000, 600);
}

bool TF_JobSumar::SaveJobsReserve() {
    // The grid reopens even when the save fails; the engine's result is returned afterwards.
    const bool ok = engine_->SaveJobsReserve();
    // The window is made before the program connects: the connection of now.
    Query1->setDatabase(engine_->database());
    Query1->open();
    return ok;
}

void TF_JobSumar::titleGrid() {
    LabelColumns(DBGrid1, Query1,
                 {{QStringLiteral("jo_name"), QStringLiteral("Job")},
                  {QStringLiteral("v_deadline"), QStringLiteral("Deadline")},
                  {QStringLiteral("v_reserve"), QStringLiteral("Reserve days")},
                  {QStringLiteral("jo_prefer"), QStringLiteral("Preference")},
                  {QStringLiteral("jo_domination"), QStringLiteral("Domination")},
                  {QStringLiteral("v_scheduled"), QStringLiteral("Scheduled")},
                  {QStringLiteral("v_start"), QStringLiteral("Start")},
                  {QStringLiteral("v_stop"), QStringLiteral("Stop")},
                  {QStringLiteral("jo_stop"), QStringLiteral("DB_stop")},
                  {QStringLiteral("v_nocomplet_nt"), QStringLiteral("Non-scheduled NT")},
                  {QStringLiteral("jo_op_cnt"), QStringLiteral("Operations")},
                  {QStringLiteral("v_job"), QStringLiteral("Job_Id")}});
}

bool TF_JobSumar::RowLate(int row) const {
    const int c = ColumnOfField(Query1, QStringLiteral("v_reserve"));
    // When the query has no reserve column, no row is painted late.
    if (c < 0) return false;
    const QVariant v = Query1->index(row, c).data();
    // A null reserve is not late. Example: -0.5 days is late, 0 is not.
    return !v.isNull() && v.toDouble() < 0;
}

std::pair<int, int> TF_JobSumar::OperationOfRow(int row) const {
    const int c = ColumnOfField(Query1, QStringLiteral("v_job"));
    // A missing column or a row out of range gives (0, 0), the same result as a job that is not in
    // the plan.
    if (c < 0 || row < 0 || row >= Query1->rowCount()) return {0, 0};
    const QVariant id = Query1->index(row, c).data();
    // A job of m_job that is not in the plan has no v_jobs row.
    if (id.isNull()) return {0, 0};
    const int jobi = engine_->FindJob(id.toInt());
    if (jobi < 0) return {0, 0};
    const TJobRec& job = engine_->plan().fJobList[static_cast<std::size_t>(jobi)];
    // Arcs are kept by descending layer: the last one is in the lowest layer.
    if (job.nt.empty() || job.nt.back().op.empty()) return {0, 0};
    // The first operation of that last arc is the one selected.
    return {job.id, job.nt.back().op.front().id};
}

void TF_JobSumar::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Later showings skip this, so the grid tool is attached once.
    if (!first_) return;
    first_ = false;
    AttachGridTool(this, DBGrid1);
}

}  // namespace merota
