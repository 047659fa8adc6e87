/*
 * Builds the operation-modification form and moves data between it and the engine. Init reads the
 * chart's selected bar, finds its operation in the plan, fills read-only labels from the
 * operation's source record and the editors from its current values, then snapshots every editor.
 * Edit compares the editors with that snapshot, so the TOpEdit it returns sets only the fields the
 * planner touched. An event filter keeps the run-on time at its loaded distance from the duration
 * while the planner edits. Step moves the chart's selection and calls Init again, which refills
 * the form and drops any changes not yet applied.
 */
#include "ui/chart/opmodify.h"

#include "common/convert.h"
#include "common/messages.h"
#include "common/messagetable.h"
#include "engine/core/barname.h"
#include "ui/chart/chartview.h"
#include "ui/widgets/realspinedit.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace merota {

namespace {
QSpinBox* Spin(QWidget* parent, const char* name, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    // 0 is a value of the data (no setting time, run-on time as the duration):
    // a range from 1 would change it without anybody asking.
    s->setRange(0, max);
    return s;
}
// A framed label for a value that is shown but not edited.
QLabel* Value(QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}
}  // namespace

TF_OpModify::TF_OpModify(TF_JobUnit* engine, TChartView* chart, QWidget* parent)
    : QDialog(parent),
      engine_(engine),
      chart_(chart),
      messages_(new MessageTable({{"2m", "No more operations"}}, this)) {
    setObjectName(QStringLiteral("F_OpModify"));
    setWindowTitle(QStringLiteral("Operation modification"));
    messages_->setObjectName(QStringLiteral("MsgList"));

    lbObject = Value(this, "lbObject");
    lbTdOrign = Value(this, "lbTdOrign");
    lbTijOrign = Value(this, "lbTijOrign");
    lbName = Value(this, "lbName");
    lbPc = Value(this, "lbPc");
    lbCapacity = Value(this, "lbCapacity");
    lbIx = Value(this, "lbIx");
    lbWorkplace = Value(this, "lbWorkplace");
    lbMachine = Value(this, "lbMachine");
    seTs = Spin(this, "seTs", 999999);
    seTd = Spin(this, "seTd", 999999);
    // The duration is raised to a minimum of 1 after Spin set 0: a duration of 0 cannot be
    // entered, and a loaded 0 shows as 1.
    seTd->setMinimum(1);
    seTij = Spin(this, "seTij", 9999999);
    seCap = new TRealSpinEdit(this);
    seCap->setObjectName(QStringLiteral("seCap"));
    seCap->setPrecision(2);
    seCap->setMinValue(0);
    seCap->setMaxValue(1000000);
    seCap->setIncrement(0.1);
    cbWorkplace = new QComboBox(this);
    cbWorkplace->setObjectName(QStringLiteral("cbWorkplace"));
    seIx = Spin(this, "seIx", 999999);
    seIx->setReadOnly(true);
    meComment = new QPlainTextEdit(this);
    meComment->setObjectName(QStringLiteral("meComment"));
    meComment->setFixedHeight(60);
    btPrev = new QPushButton(QStringLiteral("Select previous operation"), this);
    btPrev->setObjectName(QStringLiteral("btPrev"));
    btNext = new QPushButton(QStringLiteral("Select next operation"), this);
    btNext->setObjectName(QStringLiteral("btNext"));
    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));

    auto* grid = new QGridLayout;
    int row = 0;
    // The caption goes in column col and the widget in col+1 on the current row. The caller
    // advances row, so two calls with columns 0 and 2 share one row.
    auto add = [&](const char* caption, QWidget* w, int col) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), this), row, col);
        grid->addWidget(w, row, col + 1);
    };
    grid->addWidget(new QLabel(QStringLiteral("Selected object"), this), row, 0);
    grid->addWidget(lbObject, row++, 1, 1, 3);
    add("Operation", lbName, 0);
    add("Quantity (PC)", lbPc, 2);
    ++row;
    add("Duration time [min]", lbTdOrign, 0);
    add("Duration with transport [min]", lbTijOrign, 2);
    ++row;
    add("Capacity", lbCapacity, 0);
    add("Technology index", lbIx, 2);
    ++row;
    add("Workplace", lbWorkplace, 0);
    // The machine line takes the right half of the workplace row, next to the workplace caption
    // and label.
    grid->addWidget(lbMachine, row++, 2, 1, 2);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, row++, 0, 1, 4);
    add("Setting time [min]", seTs, 0);
    add("Technology index", seIx, 2);
    ++row;
    add("Duration time [min]", seTd, 0);
    add("Duration with transport [min]", seTij, 2);
    ++row;
    add("Capacity", seCap, 0);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Workplace"), this), row, 0);
    grid->addWidget(cbWorkplace, row++, 1, 1, 3);
    grid->addWidget(meComment, row++, 0, 1, 4);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btPrev);
    buttons->addWidget(btNext);
    buttons->addStretch(1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);
    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);

    // Leaving any of these fields makes the filter recompute the run-on time.
    for (QWidget* w : {static_cast<QWidget*>(seTs), static_cast<QWidget*>(seTd), static_cast<QWidget*>(seIx)})
        w->installEventFilter(this);
    connect(btPrev, &QPushButton::clicked, this, [this] { Step(-1); });
    connect(btNext, &QPushButton::clicked, this, [this] { Step(1); });
    connect(btOK, &QPushButton::clicked, this, [this] {
        // Set before accept(); showEvent puts it back to 2 on every show, so a later close without
        // OK reads 2 again.
        fResult = 1;
        accept();
    });
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog stays above the main window, so the chart selection that Step moves stays in
    // reach behind it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
}

void TF_OpModify::showEvent(QShowEvent* event) {
    // Reset on each show, so an OK from an earlier opening does not count for this one.
    fResult = 2;
    QDialog::showEvent(event);
}

bool TF_OpModify::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && (watched == seTs || watched == seTd || watched == seIx)) {
        // The run-on time keeps its distance to the duration. A run-on time
        // of 0 means "as the duration" and stays so.
        if (fOp.tij != 0) seTij->setValue(seTd->value() + fdelta);
    }
    // The event is passed on, so the spin box still sees its focus change.
    return QDialog::eventFilter(watched, event);
}

bool TF_OpModify::Init() {
    TTaskDataRec d;
    const QString name = chart_->scene().Selected();
    // A name that does not parse, or names no operation (op 0 or less), leaves the form untouched.
    if (!ParseBarName(name, d).ok() || d.op <= 0) return false;
    const TIndRec rec = engine_->FindOpRec(d.op);
    // A negative operation index means the operation is not in the loaded plan.
    if (rec.opi < 0) return false;
    const TOPRec& op = engine_->plan()
                           .fJobList[static_cast<std::size_t>(rec.jobi)]
                           .nt[static_cast<std::size_t>(rec.nti)]
                           .op[static_cast<std::size_t>(rec.opi)];
    // Times from the schedule win when the bar is there with a non-zero start; otherwise the
    // operation record's own start, stop and machine stop are used.
    if (!FillTaskTimes(engine_->plan().fSchedule, d) || d.start == 0) {
        // Without a bar in the schedule the operation's own times anchor it.
        d.start = op.start;
        d.stop = op.stop;
        d.stopMa = op.stopMa;
    }
    fData = d;
    fRec = rec;
    fOp = op;
    // Computed from the loaded values, so it stays fixed while the planner edits.
    fdelta = op.tij - op.td;

    const TF_JobUnit::TOpSource src = engine_->OpSource(op.id);
    lbObject->setText(name);
    // The object name shows in red when the source reports the operation started (started > 0) and
    // in grey otherwise.
    lbObject->setStyleSheet(src.started > 0 ? QStringLiteral("color: red") : QStringLiteral("color: grey"));
    lbTdOrign->setText(QString::number(op.td_orign));
    lbTijOrign->setText(QString::number(op.tij_orign));
    lbName->setText(src.name);
    lbPc->setText(FloatToStrDec(2, src.pc));
    lbCapacity->setText(FloatToStrDec(2, src.capacity));
    lbIx->setText(QString::number(src.ix));
    lbWorkplace->setText(src.wpName);
    lbMachine->setText(engine_->MachineLine(op.wp_orign));
    seTs->setValue(op.ts);
    seTd->setValue(op.td);
    seTij->setValue(op.tij);
    seCap->setValue(op.cap);
    seIx->setValue(op.ix);
    cbWorkplace->clear();
    cbWorkplace->addItems(engine_->WorkplaceItems());
    // Workplace items carry " [id:N]"; the closing bracket keeps wp 7 from matching " [id:70]".
    // When nothing matches, the first item is shown, and the snapshot below takes it as the
    // starting value, so Edit does not report it as a change.
    const int item = cbWorkplace->findText(QStringLiteral(" [id:") + QString::number(op.wp) + QLatin1Char(']'),
                                           Qt::MatchContains);
    cbWorkplace->setCurrentIndex(item >= 0 ? item : 0);
    // An empty comment shows the placeholder. The snapshot then holds the placeholder, so leaving
    // it alone is not a change.
    meComment->setPlainText(src.comment.isEmpty() ? fPlaceholder : src.comment);

    // The snapshot is read from the widgets, not from the operation, so values the widgets clamped
    // (a duration of 0 shown as 1) count as unchanged.
    ts0_ = seTs->value();
    td0_ = seTd->value();
    tij0_ = seTij->value();
    ix0_ = seIx->value();
    // Capacity is compared in the widget's fixed-point form (valueFixed), while the value sent in
    // Edit is value().
    cap0_ = seCap->valueFixed();
    wpItem0_ = cbWorkplace->currentText();
    comment0_ = meComment->toPlainText();
    return true;
}

TF_JobUnit::TOpEdit TF_OpModify::Edit() const {
    TF_JobUnit::TOpEdit e;
    // The operation id, the bar's times and the placeholder are set in every edit; each other
    // field is set only when its editor differs from the snapshot Init took.
    e.op = fOp.id;
    e.start = fData.start;
    e.stop = fData.stop;
    e.stopMa = fData.stopMa;
    e.commentPlaceholder = fPlaceholder;
    if (seTs->value() != ts0_) e.ts = seTs->value();
    if (seTd->value() != td0_) e.td = seTd->value();
    if (seTij->value() != tij0_) e.tij = seTij->value();
    if (seCap->valueFixed() != cap0_) e.cap = seCap->value();
    if (seIx->value() != ix0_) e.ix = seIx->value();
    // The workplace id is read back from the item text only when the chosen item changed.
    if (cbWorkplace->currentText() != wpItem0_) e.wp = TF_JobUnit::WorkplaceOfItem(cbWorkplace->currentText());
    if (meComment->toPlainText() != comment0_) e.comment = meComment->toPlainText();
    return e;
}

void TF_OpModify::Step(int dir) {
    // NextOp and PrevOp report the neighbour in the engine's order. A result below 1, or the same
    // id, means there is none that way: a warning is shown and the selection stays.
    const int next = dir > 0 ? engine_->NextOp(fOp.id) : engine_->PrevOp(fOp.id);
    if (next < 1 || next == fOp.id) {
        WarningBox(messages_->text(QStringLiteral("2m")));
        return;
    }
    // The chart's selection moves first, because Init reads the bar from the chart. If Init then
    // fails, the warning shows and the form keeps the previous operation's values.
    chart_->SetSelected(fData.job, next);
    if (!Init()) WarningBox(messages_->text(QStringLiteral("2m")));
}

}  // namespace merota
