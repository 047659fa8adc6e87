/*
 * Edits one job, one of its sequences and one operation of that sequence in a single window,
 * reading the current row of a shared TDataRows cursor and writing through TJobSourceEdits. The
 * three panels cascade: clearing or loading the job goes on to the sequence and then to the
 * operation, and the ids kept in fJobId, fSeqId, fNetId and fOpId decide what Save updates, with 0
 * meaning a new record. Save collects all fields, lets Check name the first faulty field, and then
 * stores the records and empties only the operation panel for the next entry. Closing runs a
 * consistency pass and reopens the rows on the same operation. TF_IOseq lists the predecessors,
 * successors and other sequences of one sequence and links or unlinks them through
 * TNetSourceEdits; OpenJobEditor reuses one editor window per parent.
 */
#include "ui/editors/editjob.h"
#include "ui/widgets/busycursor.h"

#include "common/displayformat.h"
#include "common/messages.h"
#include "ui/widgets/realspinedit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QSqlRecord>
#include <QStyle>
#include <QVBoxLayout>

namespace merota {

namespace {

// Number field with step 1, an upper bound of 1000000, the given lower bound and `decimals` digits
// after the point.
TRealSpinEdit* Spin(const char* name, int decimals, double min, QWidget* parent) {
    auto* s = new TRealSpinEdit(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setIncrement(1);
    s->setMinValue(min);
    s->setMaxValue(1000000);
    s->setPrecision(decimals);
    return s;
}

QLineEdit* Line(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// Date field with a popup calendar, shown in the program's current date format.
QDateEdit* DatePicker(const char* name, QWidget* parent) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(CurrentDisplayFormats().date);
    return d;
}

// A field that is missing or null yields an invalid QVariant and so 0, which the editor treats as
// "no record".
int RowInt(const QSqlRecord& r, const char* field) { return r.value(QString::fromLatin1(field)).toInt(); }

}  // namespace

// Txt holds the single prompt "7m" that all three delete actions ask before deleting.
TF_EditJob::TF_EditJob(QSqlDatabase db, std::shared_ptr<TDataRows> rows, std::function<void()> restart,
                       QWidget* parent)
    : QWidget(parent, Qt::Window),
      edits(db),
      Txt(new MessageTable({{"7m", "Do you want delete record? "}}, this)),
      rows_(std::move(rows)),
      restart_(std::move(restart)) {
    setObjectName(QStringLiteral("F_EditJob"));
    setWindowTitle(QStringLiteral("Job edit"));
    auto* outer = new QVBoxLayout(this);

    auto* job = new QGroupBox(this);
    job->setObjectName(QStringLiteral("PanelJob"));
    auto* jf = new QFormLayout(job);
    Edit1 = Line("Edit1", job);
    jf->addRow(QStringLiteral("Job name"), Edit1);
    dtDate = DatePicker("dtDate", job);
    dtDate2 = DatePicker("dtDate2", job);
    auto* dates = new QHBoxLayout;
    dates->addWidget(dtDate);
    dates->addWidget(dtDate2);
    jf->addRow(QStringLiteral("Start and stop date"), dates);
    rsPref = Spin("rsPref", 2, 0, job);
    jf->addRow(QStringLiteral("Preference"), rsPref);
    CheckBox1 = new QCheckBox(QStringLiteral("Deadline"), job);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    jf->addRow(QString(), CheckBox1);
    outer->addWidget(job);

    auto* seq = new QGroupBox(this);
    seq->setObjectName(QStringLiteral("PanelSequence"));
    auto* sl = new QVBoxLayout(seq);
    auto* sbar = new QHBoxLayout;
    // The toolbar buttons are looked up again by object name in `on` below, so these names must
    // match the names used there.
    sbar->addWidget(picture("BitBtn12", QStyle::SP_FileIcon, QStringLiteral("New"), seq));
    sbar->addWidget(picture("BitBtn13", QStyle::SP_TrashIcon, QStringLiteral("Delete"), seq));
    sbar->addWidget(picture("BitBtn14", QStyle::SP_BrowserReload, QStringLiteral("Reload"), seq));
    // Stays hidden until LoadSequence or Save counts more than one arc for the job.
    btDepend = picture("btDepend", QStyle::SP_FileDialogDetailedView, QStringLiteral("edit dependece of sequence"), seq);
    sbar->addWidget(btDepend);
    sbar->addStretch();
    sl->addLayout(sbar);
    auto* sf = new QFormLayout;
    Edit2 = Line("Edit2", seq);
    sf->addRow(QStringLiteral("Sequence name"), Edit2);
    Edit3 = Line("Edit3", seq);
    sf->addRow(QStringLiteral("Product name"), Edit3);
    rsKS = Spin("rsKS", 2, 0, seq);
    sf->addRow(QStringLiteral("Quantity"), rsKS);
    sl->addLayout(sf);
    outer->addWidget(seq);

    auto* op = new QGroupBox(this);
    op->setObjectName(QStringLiteral("PanelOperation"));
    auto* ol = new QVBoxLayout(op);
    auto* obar = new QHBoxLayout;
    obar->addWidget(picture("BitBtn8", QStyle::SP_FileIcon, QStringLiteral("New"), op));
    obar->addWidget(picture("BitBtn9", QStyle::SP_TrashIcon, QStringLiteral("Delete"), op));
    obar->addWidget(picture("BitBtn15", QStyle::SP_BrowserReload, QStringLiteral("Reload"), op));
    obar->addStretch();
    ol->addLayout(obar);
    auto* of = new QGridLayout;
    Edit4 = Line("Edit4", op);
    cbWorkplace = new QComboBox(op);
    cbWorkplace->setObjectName(QStringLiteral("cbWorkplace"));
    cbWorkplace->setMaxVisibleItems(30);
    rsTd = Spin("rsTd", 0, 0, op);
    rsTij = Spin("rsTij", 0, 0, op);
    rsTs = Spin("rsTs", 0, 0, op);
    ComboBox2 = new QComboBox(op);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->addItems({QStringLiteral("free"), QStringLiteral("started"), QStringLiteral("closed")});
    rsPC = Spin("rsPC", 2, 0, op);
    // Capacity is the only field whose lower bound is above 0, so it can never be set to 0.
    rsCap = Spin("rsCap", 2, 0.1, op);
    rsIx = Spin("rsIx", 0, 0, op);
    int r = 0;
    // r is captured by reference, so each call fills the next grid row: caption, widget and an
    // optional unit label.
    const auto add = [&](const QString& caption, QWidget* w, const QString& after = QString()) {
        of->addWidget(new QLabel(caption, op), r, 0);
        of->addWidget(w, r, 1);
        if (!after.isEmpty()) of->addWidget(new QLabel(after, op), r, 2);
        ++r;
    };
    add(QStringLiteral("Operation name"), Edit4);
    add(QStringLiteral("Workplace"), cbWorkplace);
    add(QStringLiteral("Duration time"), rsTd, QStringLiteral("[minutes]"));
    add(QStringLiteral("Duration and transport "), rsTij);
    add(QStringLiteral("Setting time"), rsTs);
    add(QStringLiteral("Status"), ComboBox2);
    add(QStringLiteral("Quantity"), rsPC);
    add(QStringLiteral("Capacity"), rsCap);
    add(QStringLiteral("Realization index"), rsIx);
    ol->addLayout(of);
    outer->addWidget(op);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(picture("BitBtn5", QStyle::SP_FileIcon, QStringLiteral("New"), this));
    bottom->addWidget(picture("BitBtn6", QStyle::SP_TrashIcon, QStringLiteral("Delete"), this));
    bottom->addWidget(picture("BitBtn7", QStyle::SP_BrowserReload, QStringLiteral("Reload"), this));
    bottom->addWidget(picture("BitBtn3", QStyle::SP_ArrowLeft, QStringLiteral("Previous"), this));
    bottom->addWidget(picture("BitBtn4", QStyle::SP_ArrowRight, QStringLiteral("Next"), this));
    // Kept hidden; its text is the one message refuse shows for every rejected field.
    Label7 = new QLabel(QStringLiteral("Data error"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setStyleSheet(QStringLiteral("color: red"));
    Label7->hide();
    bottom->addWidget(Label7);
    bottom->addStretch();
    Button1 = new QPushButton(QStringLiteral("Save"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    bottom->addWidget(Button1);
    outer->addLayout(bottom);

    // Connects a button found by object name, so a renamed button in the picture calls above would
    // lose its handler.
    const auto on = [this](const char* name, auto fn) {
        connect(findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked, this, fn);
    };
    on("BitBtn5", [this] { Clear(); });
    on("BitBtn6", [this] { DeleteJob(); });
    // Full reload clears each level before loading it, so fields whose record is not found show
    // defaults instead of the previous values.
    on("BitBtn7", [this] {
        Clear();
        LoadJob();
        ClearSequence();
        LoadSequence();
        ClearOperation();
        LoadOperation();
    });
    // Previous and Next move the cursor one row and reload all three levels; without a row source
    // they only reload.
    on("BitBtn3", [this] {
        if (rows_) rows_->move(-1);
        Load();
    });
    on("BitBtn4", [this] {
        if (rows_) rows_->move(1);
        Load();
    });
    on("BitBtn12", [this] { ClearSequence(); });
    on("BitBtn13", [this] { DeleteSequence(); });
    on("BitBtn14", [this] {
        ClearSequence();
        LoadSequence();
    });
    on("btDepend", [this] { OpenDependence(); });
    on("BitBtn8", [this] { ClearOperation(); });
    on("BitBtn9", [this] { DeleteOperation(); });
    on("BitBtn15", [this] {
        ClearOperation();
        LoadOperation();
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Save(); });
}

// Icon-only button taken from the style's standard pixmaps, with its caption given as the tooltip.
QPushButton* TF_EditJob::picture(const char* name, QStyle::StandardPixmap icon, const QString& hint,
                                 QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(hint);
    return b;
}

// Each workplace id is stored as item data, so LoadOperation can find it with findData and Save
// can read it back with currentData; index -1 leaves no workplace chosen.
void TF_EditJob::Init() {
    fNetCnt = 0;
    edits.Init();
    cbWorkplace->clear();
    for (const TJobSourceEdits::TWorkplaceEntry& e : edits.WorkplaceList()) cbWorkplace->addItem(e.text, e.id);
    cbWorkplace->setCurrentIndex(-1);
}

// The index proposal follows the highest index of the sequence: with fInitOpIx 3 the new operation
// is offered index 4. fOpId 0 makes Save insert rather than update.
void TF_EditJob::ClearOperation() {
    Edit4->clear();
    cbWorkplace->setCurrentIndex(-1);
    rsTd->setValue(0);
    rsTij->setValue(0);
    rsTs->setValue(0);
    ComboBox2->setCurrentIndex(0);
    rsPC->setValue(1);
    rsCap->setValue(1);
    rsIx->setValue(fInitOpIx + 1);
    fOpId = 0;
}

// Resetting fInitOpIx to 0 before ClearOperation makes the first operation of a new sequence start
// at index 1.
void TF_EditJob::ClearSequence() {
    Edit2->clear();
    Edit3->clear();
    rsKS->setValue(1);
    fSeqId = fNetId = fInitOpIx = fNetCnt = 0;
    btDepend->hide();
    ClearOperation();
}

// A new job defaults to today as start, today plus three days as stop, preference 100 and no
// deadline.
void TF_EditJob::Clear() {
    Edit1->clear();
    const QDate today = QDate::currentDate();
    dtDate->setDate(today);
    dtDate2->setDate(today.addDays(3));
    rsPref->setValue(100);
    CheckBox1->setChecked(false);
    fJobId = 0;
    ClearSequence();
}

// The order matters: LoadSequence counts arcs for the fJobId set by LoadJob, and LoadOperation
// takes the highest index for the fSeqId set by LoadSequence.
void TF_EditJob::Load() {
    LoadJob();
    LoadSequence();
    LoadOperation();
}

void TF_EditJob::LoadJob() {
    // Hidden first, so the button stays hidden when there is no row or no job.
    btDepend->hide();
    if (!rows_) return;
    const QSqlRecord row = rows_->current();
    if (row.isEmpty()) return;
    fJobId = RowInt(row, "job_id");
    const std::optional<TSrcJob> job = edits.LoadJob(fJobId);
    if (!job) return;
    Edit1->setText(job->name);
    dtDate->setDate(job->start);
    dtDate2->setDate(job->stop);
    rsPref->setValue(job->prefer);
    CheckBox1->setChecked(job->deadline);
}

void TF_EditJob::LoadSequence() {
    if (!rows_) return;
    const QSqlRecord row = rows_->current();
    if (row.isEmpty()) return;
    fSeqId = RowInt(row, "seq_id");
    fNetId = RowInt(row, "net_id");
    fNetA = RowInt(row, "net_a_id");
    fNetB = RowInt(row, "net_b_id");
    if (const std::optional<TSrcSequence> seq = edits.LoadSequence(fSeqId)) {
        Edit2->setText(seq->name);
        Edit3->setText(seq->product);
        rsKS->setValue(seq->pc);
        // The arc the sequence lies on, whatever the row's join made of it.
        fNetId = seq->netId;
    }
    // Counted even when the sequence record is not found; the dependency button only makes sense
    // with more than one arc.
    fNetCnt = edits.ArcCount(fJobId);
    btDepend->setVisible(fNetCnt > 1);
}

void TF_EditJob::LoadOperation() {
    if (!rows_) return;
    const QSqlRecord row = rows_->current();
    if (row.isEmpty()) return;
    fOpId = RowInt(row, "opr_id");
    if (const std::optional<TSrcOperation> op = edits.LoadOperation(fOpId)) {
        Edit4->setText(op->name);
        // findData gives -1 for a workplace id not in the list, which leaves the box empty.
        cbWorkplace->setCurrentIndex(cbWorkplace->findData(op->wkpId));
        rsTd->setValue(op->td);
        rsTij->setValue(op->tij);
        rsTs->setValue(op->ts);
        // Status code 1 maps to "started", -1 to "closed", and any other value to "free"; Save
        // maps the three entries back to 1, -1 and 0.
        ComboBox2->setCurrentIndex(op->started == 1 ? 1 : op->started == -1 ? 2 : 0);
        rsPC->setValue(op->pc);
        rsCap->setValue(op->cap);
        rsIx->setValue(op->ix);
    }
    // Highest operation index of the sequence, the base for the next index that ClearOperation
    // proposes.
    fInitOpIx = edits.MaxOprIx(fSeqId);
}

// Puts the cursor on the rejected field and shows the shared error text, so the message itself
// does not say which field failed.
void TF_EditJob::refuse(QWidget* field) {
    field->setFocus();
    ErrorBox(Label7->text());
}

void TF_EditJob::Save() {
    // Called before the checks, so the restart hook runs on every Save attempt, including one that
    // is refused.
    if (restart_) restart_();
    TSrcJob job;
    job.id = fJobId;
    job.name = Edit1->text();
    job.start = dtDate->date();
    job.stop = dtDate2->date();
    job.prefer = rsPref->value();
    job.deadline = CheckBox1->isChecked();
    TSrcSequence seq;
    seq.id = fSeqId;
    seq.netId = fNetId;
    seq.name = Edit2->text();
    seq.product = Edit3->text();
    seq.pc = rsKS->value();
    TSrcOperation op;
    op.id = fOpId;
    // -1 stands for "no workplace" when nothing is selected or the selected entry has empty text.
    op.wkpId = cbWorkplace->currentIndex() >= 0 && !cbWorkplace->currentText().isEmpty()
                   ? cbWorkplace->currentData().toInt()
                   : -1;
    op.ix = rsIx->value();
    op.td = rsTd->value();
    op.tij = rsTij->value();
    op.ts = rsTs->value();
    op.name = Edit4->text();
    op.started = ComboBox2->currentIndex() == 1 ? 1 : ComboBox2->currentIndex() == 2 ? -1 : 0;
    op.pc = rsPC->value();
    op.cap = rsCap->value();

    using F = TJobSourceEdits::Fault;
    // Check gets the current time and reports one fault; each fault moves the focus to its field,
    // and both stop-date faults go to the stop date.
    switch (TJobSourceEdits::Check(job, seq, op, QDateTime::currentDateTime())) {
    case F::None: break;
    case F::JobName: return refuse(Edit1);
    case F::JobStopTooOld:
    case F::JobStopBeforeStart: return refuse(dtDate2);
    case F::SeqName: return refuse(Edit2);
    case F::OpWorkplace: return refuse(cbWorkplace);
    case F::OpIndex: return refuse(rsIx);
    case F::OpDuration: return refuse(rsTd);
    case F::OpDurationTransport: return refuse(rsTij);
    }
    // Tested before Save, because the ids of job and seq are read back from the records after it.
    const bool newOp = op.id == 0;
    if (!edits.Save(job, seq, op)) return;
    fJobId = job.id;
    fSeqId = seq.id;
    fNetId = seq.netId;
    // Only a newly inserted operation raises the base: with fInitOpIx 3 it becomes 4, and
    // ClearOperation then offers index 5. Editing an existing operation leaves it unchanged.
    if (newOp) ++fInitOpIx;
    fNetCnt = edits.ArcCount(fJobId);
    btDepend->setVisible(fNetCnt > 1);
    // Only the operation panel is emptied, so the next operation can be entered under the same job
    // and sequence.
    ClearOperation();
}

// Only a stored job (id above 0) can be deleted, and only after the user confirms; the panels are
// cleared only when the delete succeeds.
void TF_EditJob::DeleteJob() {
    if (fJobId <= 0 || !QuestionBox(Txt->text(QStringLiteral("7m")))) return;
    if (edits.DeleteJob(fJobId)) Clear();
}

void TF_EditJob::DeleteSequence() {
    if (fSeqId <= 0 || !QuestionBox(Txt->text(QStringLiteral("7m")))) return;
    if (edits.DeleteSequence(fSeqId)) ClearSequence();
}

void TF_EditJob::DeleteOperation() {
    if (fOpId <= 0 || !QuestionBox(Txt->text(QStringLiteral("7m")))) return;
    if (edits.DeleteOperation(fOpId)) ClearOperation();
}

void TF_EditJob::Konzistencia() {
    {
        // The busy cursor is scoped to the consistency pass, so it is released before the rows are
        // read again.
        BusyCursor busy;
        edits.Konzistencia();
    }
    RefreshQData();
}

void TF_EditJob::RefreshQData() {
    if (!rows_) return;
    // Reopens the rows on the opr_id of the current row so the cursor returns to the same
    // operation; an empty row gives 0.
    rows_->reopen(QStringLiteral("opr_id"), RowInt(rows_->current(), "opr_id"));
}

void TF_EditJob::OpenDependence() {
    // Created once as a child of this window and reused, so each later call only reinitialises it
    // for the current job and sequence.
    if (!F_IOseq) F_IOseq = new TF_IOseq(edits.database(), this);
    F_IOseq->Init(fJobId, fSeqId);
    F_IOseq->show();
    F_IOseq->raise();
}

void TF_EditJob::closeEvent(QCloseEvent* event) {
    // The consistency pass runs on every close, before the window goes away.
    Konzistencia();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------- TF_IOseq

TF_IOseq::TF_IOseq(QSqlDatabase db, QWidget* parent) : QDialog(parent), edits(db) {
    // Nonmodal, so the job editor stays usable while the dependencies are open.
    setObjectName(QStringLiteral("F_IOseq"));
    setWindowTitle(QStringLiteral("Dependece of sequence"));
    setModal(false);
    // Double-clicking an entry in any of the three lists reopens the dialog on that entry's
    // sequence within the same job.
    const auto list = [this](const char* name) {
        auto* l = new QListWidget(this);
        l->setObjectName(QString::fromLatin1(name));
        connect(l, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem* item) { Init(fJob, entryOf(item).seqId); });
        return l;
    };
    const auto button = [this](const char* name, const QString& text, const QString& hint = QString()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        if (!hint.isEmpty()) b->setToolTip(hint);
        return b;
    };
    ListBox3 = list("ListBox3");
    ListBox1 = list("ListBox1");
    ListBox2 = list("ListBox2");
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setAlignment(Qt::AlignCenter);
    // The two link buttons act on the selection in ListBox3, the other sequences; BitBtn3 unlinks
    // the selected predecessor and BitBtn4 unlinks the successors.
    BitBtn1 = button("BitBtn1", QStringLiteral("v  as predecessor"), QStringLiteral("Link as predecessor"));
    BitBtn2 = button("BitBtn2", QStringLiteral("as successor  v"), QStringLiteral("Link as successor"));
    BitBtn3 = button("BitBtn3", QStringLiteral("Unlink"), QStringLiteral("Unlink the predecessor"));
    BitBtn4 = button("BitBtn4", QStringLiteral("Unlink"), QStringLiteral("Unlink successors"));
    btOK = button("btOK", QStringLiteral("OK"));
    btCancel = button("btCancel", QStringLiteral("Cancel"));
    btRefresh = button("btRefresh", QStringLiteral("Refresh"));

    // ListBox3 is on top, the sequence itself in the middle line, its predecessors at left
    // (ListBox1) and its successors at right (ListBox2).
    auto* grid = new QGridLayout(this);
    grid->addWidget(ListBox3, 0, 0, 1, 3);
    grid->addWidget(BitBtn1, 1, 0);
    grid->addWidget(BitBtn2, 1, 2);
    auto* mid = new QHBoxLayout;
    auto* in = new QLabel(QStringLiteral("\u25CF"), this);
    auto* out = new QLabel(QStringLiteral("\u25CF"), this);
    mid->addWidget(in);
    mid->addWidget(Edit1, 1);
    mid->addWidget(out);
    grid->addLayout(mid, 2, 0, 1, 3);
    grid->addWidget(ListBox1, 3, 0);
    grid->addWidget(ListBox2, 3, 2);
    grid->addWidget(BitBtn3, 4, 0);
    grid->addWidget(BitBtn4, 4, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btRefresh);
    bottom->addStretch();
    bottom->addWidget(btOK);
    bottom->addWidget(btCancel);
    grid->addLayout(bottom, 5, 0, 1, 3);

    // Gives nullopt when the list has no current item, so each button does nothing without a
    // selection.
    const auto selected = [](QListWidget* l) -> std::optional<TNetSourceEdits::TEntry> {
        if (!l->currentItem()) return std::nullopt;
        return entryOf(l->currentItem());
    };
    connect(BitBtn1, &QPushButton::clicked, this, [this, selected] {
        const auto x = selected(ListBox3);
        // After a successful link the lists are rebuilt from the edited arcs.
        if (x && self_ && edits.LinkAsPredecessor(*self_, *x)) Init(fJob, fSeq);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this, selected] {
        const auto x = selected(ListBox3);
        if (x && self_ && edits.LinkAsSuccessor(*self_, *x)) Init(fJob, fSeq);
    });
    connect(BitBtn3, &QPushButton::clicked, this, [this, selected] {
        const auto y = selected(ListBox1);
        if (y && edits.UnlinkPredecessor(*y)) Init(fJob, fSeq);
    });
    connect(BitBtn4, &QPushButton::clicked, this, [this, selected] {
        // Any selected successor is enough: UnlinkSuccessors is called with the sequence itself,
        // not with the selected entry.
        if (selected(ListBox2) && self_ && edits.UnlinkSuccessors(*self_)) Init(fJob, fSeq);
    });
    connect(btRefresh, &QPushButton::clicked, this, [this] { Init(fJob, fSeq); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        // The dialog closes only when NetUpdate succeeds; Cancel closes without it.
        if (edits.NetUpdate()) close();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::close);
}

// Reads the ids from the same roles that fill stores: seqId in Qt::UserRole and netId in
// Qt::UserRole + 1.
TNetSourceEdits::TEntry TF_IOseq::entryOf(const QListWidgetItem* item) {
    TNetSourceEdits::TEntry e;
    e.seqId = item->data(Qt::UserRole).toInt();
    e.netId = item->data(Qt::UserRole + 1).toInt();
    e.text = item->text();
    return e;
}

void TF_IOseq::fill(QListWidget* list, const std::vector<TNetSourceEdits::TEntry>& entries) {
    for (const TNetSourceEdits::TEntry& e : entries) {
        auto* item = new QListWidgetItem(e.text, list);
        item->setData(Qt::UserRole, e.seqId);
        item->setData(Qt::UserRole + 1, e.netId);
    }
}

// Lists and self are emptied first, so when Lists fails the dialog shows nothing and the link
// buttons do nothing.
void TF_IOseq::Init(int pJob, int pSeq) {
    fJob = pJob;
    fSeq = pSeq;
    ListBox1->clear();
    ListBox2->clear();
    ListBox3->clear();
    Edit1->clear();
    self_.reset();
    const std::optional<TNetSourceEdits::TLists> lists = edits.Lists(pJob, pSeq);
    if (!lists) return;
    self_ = lists->self;
    if (self_) Edit1->setText(self_->text);
    fill(ListBox1, lists->predecessors);
    fill(ListBox2, lists->successors);
    fill(ListBox3, lists->others);
}

// OK, Cancel and closing the window all hide the dialog, so each of them ends here.
void TF_IOseq::hideEvent(QHideEvent* event) {
    // The next opening starts from the stored arcs.
    edits.Forget();
    QDialog::hideEvent(event);
}

TF_EditJob* OpenJobEditor(QWidget* parent, QSqlDatabase db, std::shared_ptr<TDataRows> rows,
                          std::function<void()> restart) {
    // Only a direct child named F_EditJob is reused; without a parent a new window is made on
    // every call.
    auto* w = parent ? parent->findChild<TF_EditJob*>(QStringLiteral("F_EditJob"), Qt::FindDirectChildrenOnly)
                     : nullptr;
    if (!w)
        w = new TF_EditJob(db, std::move(rows), std::move(restart), parent);
    else
        w->setSource(std::move(rows), std::move(restart));
    // Init must run before Load so the workplace list exists when LoadOperation selects an entry,
    // and Clear sets the defaults that stay wherever Load finds no record.
    w->Init();
    w->Clear();
    w->show();
    w->raise();
    w->activateWindow();
    w->Edit1->setFocus();
    w->Load();
    return w;
}

}  // namespace merota
