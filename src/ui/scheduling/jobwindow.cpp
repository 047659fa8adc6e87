/*
 * Shows the job table with one extra computed column, the lateness of each job in the current
 * plan, and lets the planner set colours and preferences. Each edit goes through an engine call
 * and is followed by ReOpen, which reads the table again and keeps the current job by its id.
 * showEvent loads the preference coefficient in force and reads the table again. ReCalc and Reload
 * can go on to rebuild the scheduling list through jobNT_ when one is attached, and signals ask
 * the chart to select a job, explain a late one or reset itself.
 */
#include "ui/scheduling/jobwindow.h"

#include "common/displayformat.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/network/priorities_sql.h"
#include "engine/core/records.h"
#include "engine/statistics/planreport.h"
#include "ui/widgets/dbgridsort.h"
#include "ui/scheduling/jobntwindow.h"

#include <QAction>
#include <QColorDialog>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

#include <algorithm>

namespace merota {

// ===========================================================================
// TF_Job

namespace {

// The titles follow the query's column order; their count, 12, gives the index of the lateness
// column.
const char* const kJobTitles[] = {"id",         "job_name", "color",   "weight",         "preference",
                                  "domination", "db start", "db stop", "possible_start", "possible_stop",
                                  "nt_cnt",     "op_cnt"};

// The job table with one column the plan adds after the table's own: how
// late each job finishes as it stands in the plan (empty when on time).
class TJobQuery : public TGridQuery {
public:
    TJobQuery(const QSqlDatabase& db, const TF_JobUnit* engine, QObject* parent)
        : TGridQuery(db, parent), engine_(engine) {}
    // 12: the lateness column comes right after the table's 12 columns.
    static constexpr int kLateness = static_cast<int>(std::size(kJobTitles));

    QVariant data(const QModelIndex& index, int role) const override {
        if (index.column() != kLateness) return TGridQuery::data(index, role);
        // The added column gives only text and colour; every other role is empty.
        if (role != Qt::DisplayRole && role != Qt::ForegroundRole) return {};
        // Column 0 holds the job id. A job the plan does not contain counts as 0 late, so its cell
        // stays empty.
        const int jobi = engine_->FindJob(TGridQuery::data(this->index(index.row(), 0)).toInt());
        const std::int32_t late =
            jobi < 0 ? 0 : JobLateness(engine_->plan().fJobList[static_cast<std::size_t>(jobi)]);
        if (role == Qt::ForegroundRole) return late > 0 ? QVariant(QColor(Qt::red)) : QVariant();
        return late > 0 ? LatenessText(late) : QString();
    }

private:
    const TF_JobUnit* engine_;
};

}  // namespace

TF_Job::TF_Job(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_Job"));
    setWindowTitle(QStringLiteral("Jobs"));
    order_ = JobGridOrderBy(QString());

    Query1 = new TJobQuery(engine_->database(), engine_, this);
    Query1->setSql(gridSql());
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(Query1);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setItemDelegate(new TJobGridDelegate(QStringLiteral("jo_color"), 3, DBGrid1));
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);
    // resizeColumnsToContents in titleGrid measures no more than 200 rows.
    DBGrid1->horizontalHeader()->setResizeContentsPrecision(200);
    connect(DBGrid1, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const int job = Query1->data(Query1->index(index.row(), 0)).toInt();
        // A row without a positive job id does nothing.
        if (job > 0) emit selectJobRequested(job);
    });
    // The popup's own item, ahead of the grid tool's.
    acWhyLate = new QAction(QStringLiteral("Why late \u2026"), DBGrid1);
    acWhyLate->setObjectName(QStringLiteral("acWhyLate"));
    acWhyLate->setToolTip(QStringLiteral("Where the current job's time went: its deciding chain and every wait"));
    connect(acWhyLate, &QAction::triggered, this, [this] {
        // No current job, no request.
        if (const int job = currentJob(); job > 0) emit whyLateRequested(job);
    });
    DBGrid1->addAction(acWhyLate);

    auto button = [this](QPushButton*& b, const char* name, const char* text, void (TF_Job::*slot)()) {
        b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(btClearColor, "btClearColor", "Clear colors", &TF_Job::ClearColors);
    button(btAddColors, "btAddColors", "Auto. add colors", &TF_Job::AutoAddColors);
    btSetColor = new QPushButton(QStringLiteral("Set color"), this);
    btSetColor->setObjectName(QStringLiteral("btSetColor"));
    btSetColor->setAutoDefault(false);
    connect(btSetColor, &QPushButton::clicked, this, [this] {
        const int row = rowOfJob(currentJob());
        // Column 2 holds the stored colour; a job without one, or no current row, starts the
        // picker at red.
        QColor start =
            row >= 0 ? TJobGridDelegate::JobColor(Query1->data(Query1->index(row, 2)).toInt()) : QColor();
        if (!start.isValid()) start = Qt::red;
        const QColor chosen = QColorDialog::getColor(start, this);
        // A cancelled picker returns an invalid colour, and then nothing is stored.
        if (chosen.isValid()) SetColor(chosen);
    });
    button(btRefresh, "btRefresh", "Refresh", &TF_Job::ReOpen);
    button(btReCalc, "btReCalc", "Recalculate domination", &TF_Job::ReCalc);
    button(btReload, "btReload", "Reload", &TF_Job::Reload);

    lbPref = new QLabel(QStringLiteral("Preference"), this);
    rPref = new TRealSpinEdit(this);
    rPref->setObjectName(QStringLiteral("rPref"));
    rPref->setPrecision(2);
    lbPref->setBuddy(rPref);
    // The preference is stored only when Enter is pressed.
    connect(rPref, &QLineEdit::returnPressed, this, &TF_Job::StorePreference);

    lbPrefKoef = new QLabel(QStringLiteral("Preference coefficient (x 10000)"), this);
    rsPref = new TRealSpinEdit(this);
    rsPref->setObjectName(QStringLiteral("rsPref"));
    rsPref->setMinValue(0);
    rsPref->setMaxValue(10000);
    // Whole numbers from 0 to 10000 in steps of 1000; 2500 stands for a coefficient of 0.25.
    rsPref->setIncrement(1000);
    rsPref->setPrecision(0);
    lbPrefKoef->setBuddy(rsPref);

    auto* colors = new QHBoxLayout;
    colors->addWidget(btClearColor);
    colors->addWidget(btAddColors);
    colors->addWidget(btSetColor);
    colors->addStretch(1);
    colors->addWidget(btRefresh);
    colors->addWidget(btReload);
    auto* prefs = new QHBoxLayout;
    prefs->addWidget(lbPref);
    prefs->addWidget(rPref);
    prefs->addSpacing(24);
    prefs->addWidget(lbPrefKoef);
    prefs->addWidget(rsPref);
    prefs->addWidget(btReCalc);
    prefs->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(colors);
    layout->addLayout(prefs);
    resize(1000, 560);

    GridSort1 = TF_DBGridSort::Attach(this, DBGrid1);
    // titleGrid runs after every opening of the query.
    connect(Query1, &TGridQuery::reopened, this, &TF_Job::titleGrid);
}

const QStringList& TF_Job::gridColumns() {
    return JobGridColumns();
}

QString TF_Job::gridSql() const {
    return JobGridSql(order_);
}

void TF_Job::setOrder(const QString& requested) {
    order_ = JobGridOrderBy(requested);
    Query1->setSql(gridSql());
    ReOpen();
}

void TF_Job::showEvent(QShowEvent* event) {
    // The coefficient as it is in force now, every time.
    rsPref->setValue(engine_->plan().fPrefKoef * 10000);
    ReOpen();
    QDialog::showEvent(event);
}

void TF_Job::ReOpen() {
    // The job is kept by its id, because the reopened table may order rows differently.
    const int keep = currentJob();
    // The text in force, with the grid tool's order and filter, if any.
    Query1->setDatabase(engine_->database());
    Query1->open();
    const QModelIndex current = DBGrid1->currentIndex();
    // setCurrentJob does nothing when the job is no longer listed.
    if (keep > 0)
        setCurrentJob(keep);
    else if (!current.isValid() && Query1->rowCount() > 0)
        DBGrid1->setCurrentIndex(Query1->index(0, 1));
    showPreference();
    // The preference follows the current row.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TF_Job::showPreference,
            Qt::UniqueConnection);
}

void TF_Job::titleGrid() {
    // Every opening drops the added column: it comes back after the table's own.
    if (Query1->columnCount() == TJobQuery::kLateness) Query1->insertColumns(TJobQuery::kLateness, 1);
    // Only the table's own columns take titles from the list.
    for (int c = 0; c < Query1->columnCount() && c < static_cast<int>(std::size(kJobTitles)); ++c)
        Query1->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(kJobTitles[c]));
    Query1->setHeaderData(TJobQuery::kLateness, Qt::Horizontal, QStringLiteral("lateness"));
    // Dates and names in full (the widths follow the first rows).
    DBGrid1->resizeColumnsToContents();
    // The first row becomes current after every opening.
    if (Query1->rowCount() > 0) DBGrid1->setCurrentIndex(Query1->index(0, 1));
}

int TF_Job::rowOfJob(int job) const {
    // A linear search of column 0; -1 when the job is not listed.
    for (int r = 0; r < Query1->rowCount(); ++r)
        if (Query1->data(Query1->index(r, 0)).toInt() == job) return r;
    return -1;
}

void TF_Job::setCurrentJob(int pJob) {
    const int row = rowOfJob(pJob);
    if (row < 0) return;
    DBGrid1->setCurrentIndex(Query1->index(row, 1));
    DBGrid1->scrollTo(Query1->index(row, 1));
    showPreference();
}

int TF_Job::currentJob() const {
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? Query1->data(Query1->index(current.row(), 0)).toInt() : 0;
}

std::vector<int> TF_Job::selectedJobs() const {
    QModelIndexList rows = DBGrid1->selectionModel()->selectedRows();
    // Selection order follows the clicks; sorting by row makes AutoAddColors give palette colours
    // from the top down.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::vector<int> jobs;
    for (const QModelIndex& index : rows) jobs.push_back(Query1->data(Query1->index(index.row(), 0)).toInt());
    // No selection means the current job alone; with neither, the list is empty and the engine
    // gets empty lists.
    if (jobs.empty() && currentJob() > 0) jobs.push_back(currentJob());
    return jobs;
}

void TF_Job::showPreference() {
    const QModelIndex current = DBGrid1->currentIndex();
    // Column 4 holds the preference.
    if (current.isValid()) rPref->setValue(Query1->data(Query1->index(current.row(), 4)).toDouble());
}

void TF_Job::setColors(const std::vector<int>& jobs, const std::vector<int>& colors) {
    engine_->SetJobColors(jobs, colors);
    ReOpen();
}

void TF_Job::ClearColors() {
    const std::vector<int> jobs = selectedJobs();
    // 0 is distinct from every colour SetColor stores, which are all 1 or more.
    setColors(jobs, std::vector<int>(jobs.size(), 0));
}

void TF_Job::AutoAddColors() {
    const std::vector<int> jobs = selectedJobs();
    std::vector<int> colors;
    for (std::size_t k = 0; k < jobs.size(); ++k)
        colors.push_back(static_cast<int>(SequencePaletteColor(static_cast<int>(k))) + 1);
    setColors(jobs, colors);
}

void TF_Job::SetColor(const QColor& color) {
    // Red in the low byte, then green, then blue, plus 1: RGB(255,128,0) gives 255 + 32768 =
    // 33023, stored as 33024; black is stored as 1.
    const int stored = (color.red() | (color.green() << 8) | (color.blue() << 16)) + 1;
    const std::vector<int> jobs = selectedJobs();
    setColors(jobs, std::vector<int>(jobs.size(), stored));
}

void TF_Job::StorePreference() {
    const int job = currentJob();
    // With no current job the value is not stored.
    if (job <= 0) return;
    engine_->SetJobPreference(job, rPref->value());
    ReOpen();
}

void TF_Job::ReCalc() {
    double k = rsPref->value() / 10000.0;
    const bool ok = engine_->RecalcPreference(k);
    // The field is written back from k after the call, whatever its outcome.
    rsPref->setValue(k * 10000);
    if (!ok) return;
    ReOpen();
    InformationBox(QStringLiteral("OK"));
    // The list is rebuilt only when the planner agrees and a list window is attached.
    if (QuestionBox(QStringLiteral("Do you want to reload sequences of jobs and reschedule?")) && jobNT_)
        jobNT_->ReloadList();
}

void TF_Job::Reload() {
    if (!QuestionBox(QStringLiteral("Reload jobs and reschedule?"))) return;
    emit chartResetRequested();
    // The coefficient field is cleared before the jobs are reloaded.
    rsPref->setValue(0);
    // Each step shows its own error; after one the success is not claimed.
    bool ok = engine_->ReloadJobs();
    // The table is read again even when the reload failed.
    ReOpen();
    if (ok && jobNT_) ok = jobNT_->ReloadList();
    if (ok) InformationBox(QStringLiteral("Reload jobs was successful"));
}

}  // namespace merota
