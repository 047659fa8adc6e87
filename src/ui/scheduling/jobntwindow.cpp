/*
 * Lets the planner mark the rows of the scheduling list m_jobnt and send the changed rows to the
 * engine. The upper grid shows the whole list through a TGridQuery built from
 * JobNTGridSql(order_); the lower grid shows the current row's job through a prepared query bound
 * to that job. Every change, whether from the mark buttons, a double-click or an in-place edit of
 * g_schedule in the lower grid, goes through SetJobNTSchedule and is followed by ReOpen, which
 * reads the list again, keeps the current row by its g_no and refreshes the lower grid. showEvent
 * clears the result fields and sets a new starting point with JobNTOpened. The OK buttons take
 * JobNTChangeList in the shown order, close the window, have the engine view or schedule the
 * changes and emit planChanged.
 */
#include "ui/scheduling/jobntwindow.h"

#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/network/priorities_sql.h"
#include "ui/widgets/dbgridsort.h"
#include "ui/widgets/jobgriddelegate.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVBoxLayout>

#include <algorithm>

namespace merota {

namespace {

// Titles of the list's columns, in the order they are shown; g_no stays hidden.
const std::pair<const char*, const char*> kShownColumns[] = {
    {"g_ix", "ix"},
    {"g_schedule", "schedule"},
    {"jo_color", "color"},
    {"g_fix", "fixed"},
    {"g_deadline_screen", "deadline"},
    {"job_name", "job_name"},
    {"seq_name", "sequence"},
    {"seq_product", "product"},
    {"g_job", "job_id"},
    {"g_nt", "network"},
    {"g_op_cnt", "count"},
    {"g_nt_cnt", "nt_cnt"},
    {"g_cpm_ix", "level"},
    {"g_cpm_cpm", "CP"},
    {"g_tc", "duration"},
    {"g_domination", "domination"},
    {"g_c0", "g_c0"},
    {"g_c1", "g_c1"},
    {"g_c2", "g_c2"},
    {"g_c3", "g_c3"},
    {"g_c4", "g_c4"},
    {"g_c5", "g_c5"},
    {"g_c6", "g_c6"},
    {"g_deadline", "g_deadline"},
};

// Looked up by name on every call, so the order of columns in the SQL does not matter; -1 when the
// query has no such column.
int Column(const QSqlQueryModel* model, const char* name) {
    return model->record().indexOf(QString::fromLatin1(name));
}

// Olive for fixed arcs, grey for rows not wanted in the plan or of jobs
// without a colour, black otherwise.
QColor RowTextColor(const QModelIndex& index) {
    const auto* model = qobject_cast<const QSqlQueryModel*>(index.model());
    // An invalid QColor when the model is not a SQL query model.
    if (!model) return QColor();
    auto value = [&](const char* name) {
        return index.sibling(index.row(), Column(model, name)).data().toInt();
    };
    // Fixed is tested first, so a fixed row with g_schedule 0 is still olive.
    if (value("g_fix") == 1) return QColor(128, 128, 0);
    // A missing column gives an invalid sibling whose value reads as 0, so the row turns grey.
    if (value("g_schedule") <= 0 || value("jo_color") <= 0) return QColor(128, 128, 128);
    return QColor(Qt::black);
}

}  // namespace

// ===========================================================================
// TJobNTJobModel

Qt::ItemFlags TJobNTJobModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QSqlQueryModel::flags(index);
    // Only the g_schedule column is editable; every other cell keeps the query model's flags.
    if (index.isValid() && index.column() == Column(this, "g_schedule")) f |= Qt::ItemIsEditable;
    return f;
}

bool TJobNTJobModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() != Column(this, "g_schedule"))
        return false;
    bool ok = false;
    const int schedule = value.toInt(&ok);
    // Text that is not a number is refused and the cell keeps its old value.
    if (!ok) return false;
    // The row's g_no tells the engine which list row to change.
    const int gNo = data(this->index(index.row(), Column(this, "g_no"))).toInt();
    // On failure the view keeps the old value and rowChanged is not emitted.
    if (!engine_->SetJobNTSchedule({gNo}, schedule)) return false;
    emit rowChanged();
    return true;
}

// ===========================================================================
// TF_JobNT

TF_JobNT::TF_JobNT(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_JobNT"));
    setWindowTitle(QStringLiteral("Jobs sequences for scheduling"));
    order_ = JobNTOrderBy(QString());

    Label1 = new QLabel(QStringLiteral("Use index"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems({QStringLiteral("1 - ix"), QStringLiteral("2 - domination")});
    Label1->setBuddy(ComboBox1);
    connect(ComboBox1, &QComboBox::activated, this,
            [this](int i) { setOrder(QString::fromLatin1(i == 1 ? kJobNTOrderDomination : kJobNTOrderIx)); });

    QJobNT = new TGridQuery(engine_->database(), this);
    QJobNT->setSql(gridSql());
    QJobNT2 = new TJobNTJobModel(engine_, this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid2 = new QTableView(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    setupGrid(DBGrid1, QJobNT);
    setupGrid(DBGrid2, QJobNT2);
    // The upper grid is never edited in place: a double-click toggles the row instead.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    connect(DBGrid1, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { ToggleRow(index.row()); });
    // The lower grid follows the upper grid's current row.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TF_JobNT::openJobRows);
    // The lower grid's edit is finished before the list is read again.
    connect(QJobNT2, &TJobNTJobModel::rowChanged, this, &TF_JobNT::ReOpen, Qt::QueuedConnection);

    ViewSequence1 = new QAction(QStringLiteral("View sequence in Gantt chart <F1>"), this);
    ViewSequence1->setObjectName(QStringLiteral("ViewSequence1"));
    ViewSequence1->setShortcut(Qt::Key_F1);
    // A window-wide F1, added to the dialog itself, works whichever grid has the focus.
    ViewSequence1->setShortcutContext(Qt::WindowShortcut);
    connect(ViewSequence1, &QAction::triggered, this, &TF_JobNT::ViewSequence);
    addAction(ViewSequence1);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addAction(ViewSequence1);
    // The list's popup: its own item, then the grid tool's.
    DBGrid1->addAction(ViewSequence1);
    GridSort1 = TF_DBGridSort::Attach(this, DBGrid1);
    // Each reopening sets the titles and column order again.
    connect(QJobNT, &TGridQuery::reopened, this, [this] {
        titleColumns(QJobNT, DBGrid1);
        // The lower grid follows the first row of the new list.
        if (QJobNT->rowCount() > 0)
            DBGrid1->setCurrentIndex(QJobNT->index(0, Column(QJobNT, "g_ix")));
        else
            openJobRows();
    });
    DBGrid2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid2, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The focus moves first because ViewSequence acts on the grid that has the focus.
        DBGrid2->setFocus();
        PopupMenu1->popup(DBGrid2->viewport()->mapToGlobal(pos));
    });

    auto button = [this](QPushButton*& b, const char* name, const char* text, void (TF_JobNT::*slot)()) {
        b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Not auto-default, so Enter in a grid or field does not press one of these buttons.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(btAddSelected, "btAddSelected", "Add selected rows", &TF_JobNT::AddSelectedRows);
    button(btRemoveSelected, "btRemoveSelected", "Remove selected rows", &TF_JobNT::RemoveSelectedRows);
    button(btAddAbove, "btAddAbove", "Add all rows above", &TF_JobNT::AddAllRowsAbove);
    button(btRemoveBelow, "btRemoveBelow", "Remove all rows below", &TF_JobNT::RemoveAllRowsBelow);
    button(btSynchron, "btSynchron", "Synchronization rows with Gantt chart", &TF_JobNT::Synchronization);
    button(btReload, "btReload", "Reload dates", &TF_JobNT::ReloadDates);
    button(btOkView, "btOkView", "OK - View", &TF_JobNT::OkView);
    button(btOkSchedule, "btOkSchedule", "OK - Schedule", &TF_JobNT::OkSchedule);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(ComboBox1);
    top->addStretch(1);
    top->addWidget(btSynchron);
    top->addWidget(btReload);
    auto* marks = new QHBoxLayout;
    marks->addWidget(btAddSelected);
    marks->addWidget(btRemoveSelected);
    marks->addWidget(btAddAbove);
    marks->addWidget(btRemoveBelow);
    marks->addStretch(1);
    marks->addWidget(btOkView);
    marks->addWidget(btOkSchedule);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // The list gets three parts of the height, the job's rows one.
    layout->addWidget(DBGrid1, 3);
    layout->addLayout(marks);
    layout->addWidget(DBGrid2, 1);
    resize(1100, 640);
}

void TF_JobNT::setupGrid(QTableView* grid, QSqlQueryModel* model) {
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* delegate = new TJobGridDelegate(QStringLiteral("jo_color"), 2, grid);
    delegate->setDecimals(QStringLiteral("g_ix"), 4);
    delegate->textColor = RowTextColor;
    grid->setItemDelegate(delegate);
    grid->verticalHeader()->hide();
    // Rows are the font height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
}

void TF_JobNT::titleColumns(QSqlQueryModel* model, QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    int visual = 0;
    // Listed columns are packed from the left in table order. Example: g_ix at logical 5 moves to
    // visual 0 and g_schedule to 1. A column the query lacks takes no slot, and unlisted columns
    // follow after them.
    for (const auto& [name, title] : kShownColumns) {
        const int c = Column(model, name);
        if (c < 0) continue;
        model->setHeaderData(c, Qt::Horizontal, QString::fromLatin1(title));
        header->moveSection(header->visualIndex(c), visual++);
    }
    const int no = Column(model, "g_no");
    // g_no stays in the model, hidden, because rowNo and setData read it.
    if (no >= 0) grid->setColumnHidden(no, true);
}

const QStringList& TF_JobNT::gridColumns() {
    return JobNTGridColumns();
}

QString TF_JobNT::gridSql() const {
    return JobNTGridSql(order_);
}

void TF_JobNT::setOrder(const QString& requested) {
    order_ = JobNTOrderBy(requested);
    QJobNT->setSql(gridSql());
    ReOpen();
}

void TF_JobNT::showEvent(QShowEvent* event) {
    // Only the rows changed during this visit reach the plan.
    fResult = 0;
    fResultSchedule = 0;
    fNT.clear();
    // The same call Synchronization uses to start counting changes afresh.
    engine_->JobNTOpened();
    ReOpen();
    QDialog::showEvent(event);
}

int TF_JobNT::currentRow() const {
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Row -1 (no current row) gives 0, the "none" value used by the callers.
int TF_JobNT::rowNo(int row) const {
    return row < 0 ? 0 : QJobNT->data(QJobNT->index(row, Column(QJobNT, "g_no"))).toInt();
}

int TF_JobNT::rowNT(int row) const {
    return row < 0 ? 0 : QJobNT->data(QJobNT->index(row, Column(QJobNT, "g_nt"))).toInt();
}

int TF_JobNT::rowSchedule(int row) const {
    return row < 0 ? 0 : QJobNT->data(QJobNT->index(row, Column(QJobNT, "g_schedule"))).toInt();
}

void TF_JobNT::ReOpen() {
    // The row is kept by its g_no, not its index, because a mark or a new order can move it.
    const int keep = rowNo(currentRow());
    // The text in force, with the grid tool's order and filter, if any;
    // every row is fetched, as marking and finding rows walk the whole list.
    QJobNT->setDatabase(engine_->database());
    // If the query fails, the grids are left as they were.
    if (!QJobNT->open()) return;
    int row = 0;
    // Example: g_no 42 now at row 7 gives row 7; with no current row or 42 gone, row 0 is used.
    for (int r = 0; keep > 0 && r < QJobNT->rowCount(); ++r)
        if (rowNo(r) == keep) row = r;
    if (QJobNT->rowCount() > 0) {
        const QModelIndex index = QJobNT->index(row, Column(QJobNT, "g_ix"));
        DBGrid1->setCurrentIndex(index);
        DBGrid1->scrollTo(index);
    }
    // Called even when the current index did not change, so the lower grid shows the new data.
    openJobRows();
}

void TF_JobNT::openJobRows() {
    const int row = currentRow();
    // No current row binds job 0.
    const int job = row < 0 ? 0 : QJobNT->data(QJobNT->index(row, Column(QJobNT, "g_job"))).toInt();
    QSqlQuery q(engine_->database());
    q.prepare(JobNTJobGridSql(order_));
    q.bindValue(QStringLiteral(":p_id"), job);
    q.exec();
    QJobNT2->setQuery(std::move(q));
    // The exec result is not tested; any error shows once the model has taken the query.
    if (QJobNT2->lastError().isValid()) FormErrorBox(QJobNT2->lastError().text());
    // Each new query needs its titles and column order again.
    titleColumns(QJobNT2, DBGrid2);
}

void TF_JobNT::Prepare(int pNT) {
    ReOpen();
    // With pNT 0 or an arc not in the list, the row ReOpen chose stays current; otherwise the
    // first row of the arc is centred.
    for (int r = 0; pNT > 0 && r < QJobNT->rowCount(); ++r)
        if (rowNT(r) == pNT) {
            const QModelIndex index = QJobNT->index(r, Column(QJobNT, "g_ix"));
            DBGrid1->setCurrentIndex(index);
            DBGrid1->scrollTo(index, QAbstractItemView::PositionAtCenter);
            break;
        }
}

bool TF_JobNT::ReloadList() {
    const TF_JobUnit::TSequenceReload done = engine_->ReloadSequences();
    // When the engine could not build the list, the grid is not read again and no signal is sent.
    if (!done.listBuilt) return false;
    ReOpen();
    emit listReloaded();
    // The result is the engine's opened flag, even though the list was shown again.
    return done.opened;
}

std::vector<int> TF_JobNT::rowsInOrder(int from, int to) const {
    std::vector<int> rows;
    if (from < 0) return rows;
    // Example with 10 rows: from 3 and to -1 gives rows 3 to 9, to 20 is clamped to 9, and from -1
    // (no current row) gives none.
    const int last = to < 0 ? QJobNT->rowCount() - 1 : std::min(to, QJobNT->rowCount() - 1);
    for (int r = from; r <= last; ++r) rows.push_back(rowNo(r));
    return rows;
}

void TF_JobNT::mark(const std::vector<int>& gNo, int value) {
    // An empty list calls neither the engine nor ReOpen.
    if (gNo.empty()) return;
    // The engine's result is not checked; ReOpen shows whatever was stored.
    engine_->SetJobNTSchedule(gNo, value);
    ReOpen();
}

void TF_JobNT::markSelected(int value) {
    std::vector<int> rows;
    // Order does not matter here, as every row gets the same value.
    for (const QModelIndex& index : DBGrid1->selectionModel()->selectedRows())
        rows.push_back(rowNo(index.row()));
    mark(rows, value);
}

void TF_JobNT::AddAllRowsAbove() {
    // The current row is included.
    mark(rowsInOrder(0, currentRow()), 1);
}

void TF_JobNT::RemoveAllRowsBelow() {
    // From the current row, included, to the end; with no current row nothing is marked.
    mark(rowsInOrder(currentRow(), -1), 0);
}

void TF_JobNT::ToggleRow(int row) {
    if (row < 0) return;
    // Zero or negative becomes 1 and any positive value becomes 0, e.g. g_schedule 2 becomes 0.
    mark({rowNo(row)}, rowSchedule(row) <= 0 ? 1 : 0);
}

void TF_JobNT::ViewSequence() {
    // The lower grid when it has the focus, the list otherwise.
    const bool lower = DBGrid2->hasFocus();
    const QSqlQueryModel* model = lower ? static_cast<QSqlQueryModel*>(QJobNT2) : QJobNT;
    const QModelIndex current = (lower ? DBGrid2 : DBGrid1)->currentIndex();
    if (!current.isValid()) return;
    const int row = current.row();
    // Only rows with g_schedule exactly 1 can be shown in the chart.
    if (model->data(model->index(row, Column(model, "g_schedule"))).toInt() != 1) {
        TopInformationBox(QStringLiteral("Sequence is not Scheduled (1)"));
        return;
    }
    emit selectArcRequested(model->data(model->index(row, Column(model, "g_nt"))).toInt());
}

void TF_JobNT::Synchronization() {
    // A negative result leaves the list and the baseline as they were.
    if (engine_->SynchronJobNT(fFolder) < 0) return;
    // The list now mirrors the plan: OK must not send these rows again.
    engine_->JobNTOpened();
    ReOpen();
    TopInformationBox(QStringLiteral("Ok - Synchronization"));
}

void TF_JobNT::ReloadDates() {
    // Answering no changes nothing.
    if (!TopQuestionBox(QStringLiteral("Reload sequences of jobs and reschedule?"))) return;
    // The chart is reset before the list is rebuilt.
    emit chartResetRequested();
    if (ReloadList()) TopInformationBox(QStringLiteral("Reload sequences of jobs was successful"));
}

void TF_JobNT::finishOk(int schedule) {
    // The rows go in the order the list shows (the grid tool's sort included).
    QString order = order_;
    // Finalize runs whether or not Init succeeded.
    if (GridSort1->Init()) order = GridSort1->GetOrderByFields();
    GridSort1->Finalize();
    fNT = engine_->JobNTChangeList(order);
    fResult = 1;
    fResultSchedule = schedule;
    // fLastNT stays 0 until OkView or OkSchedule fills it in.
    fLastNT = 0;
    // The window closes before the engine places the rows.
    accept();
}

void TF_JobNT::OkView() {
    finishOk(0);
    // Added arcs appear where they were placed, removed ones disappear.
    fLastNT = engine_->ViewSequenceChanges(fNT);
    emit planChanged(fLastNT);
}

void TF_JobNT::OkSchedule() {
    finishOk(1);
    fLastNT = engine_->ResolveSequenceChanges(fNT);
    emit planChanged(fLastNT);
}

}  // namespace merota
