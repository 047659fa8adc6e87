/*
 * Builds and runs the job properties dialog for one job. Prepare fills the labels and date editors
 * from the job of a selected bar. The radio buttons choose whether the start, the end, the status
 * or the deadline type is changed, and they enable only that row's panel. OkClick turns the choice
 * into one TJobEdit for the engine and emits jobChanged. OkClick works on the job and colour that
 * the last Prepare left in fJob and fColor. Times pass between the editors and engine minutes
 * through a day-fraction value, in both directions.
 */
#include "ui/chart/jobfromend.h"

#include "common/convert.h"
#include "common/displayformat.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/explain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace merota {

TF_JobFromEnd::TF_JobFromEnd(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_JobFromEnd"));
    setWindowTitle(QStringLiteral("Job properties"));
    setModal(true);

    // Creates a label owned by the dialog and stores it through the reference, so the member
    // pointer itself is set.
    auto label = [this](QLabel*& l, const char* name, const QString& text) {
        l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
    };
    label(lbJob, "lbJob", QString());
    label(lbOrder, "lbOrder", QString());
    label(lbLateness, "lbLateness", QString());
    lbLateness->setWordWrap(true);
    label(lbExplain, "lbExplain", QString());
    label(lbInfoEnd, "lbInfoEnd", QStringLiteral("Info end date (db):"));
    label(lbStart, "lbStart", QStringLiteral("Current start:"));
    label(lbEnd, "lbEnd", QStringLiteral("Current end:"));
    QFont bold = lbJob->font();
    bold.setBold(true);
    lbJob->setFont(bold);

    // Each field gets a date editor with a calendar and a time editor to the minute, and both
    // object names share one suffix, e.g. dtStart and tmStart.
    auto editors = [this](QDateEdit*& d, QTimeEdit*& t, const char* name) {
        d = new QDateEdit(this);
        d->setObjectName(QStringLiteral("dt") + QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(CurrentDisplayFormats().date);
        t = new QTimeEdit(this);
        t->setObjectName(QStringLiteral("tm") + QString::fromLatin1(name));
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    };
    editors(dtInfoEnd, tmInfoEnd, "InfoEnd");
    editors(dtStart, tmStart, "Start");
    editors(dtEnd, tmEnd, "End");

    cbFromEnd = new QCheckBox(QStringLiteral("Scheduled from end"), this);
    cbFromEnd->setObjectName(QStringLiteral("cbFromEnd"));
    cbDeadline = new QCheckBox(QStringLiteral("Binding deadline job"), this);
    cbDeadline->setObjectName(QStringLiteral("cbDeadline"));

    // Only the toggle that turns a button on updates the panels, so a change of choice runs
    // choiceChanged once and not again for the button turned off.
    auto radio = [this](QRadioButton*& r, const char* name, const char* text) {
        r = new QRadioButton(QString::fromLatin1(text), this);
        r->setObjectName(QString::fromLatin1(name));
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) choiceChanged();
        });
    };
    radio(rbStart, "rbStart", "From start date    |--->");
    radio(rbEnd, "rbEnd", "From end date     <---|");
    radio(rbStatus, "rbStatus", "Change job status");
    radio(rbDeadline, "rbDeadline", "Change job deadline type");
    radio(rbLocked, "rbLocked", "Locked for reschedule");
    // rbLocked stays in the layout but hidden, so only code can check it; OkClick and
    // choiceChanged still read it.
    rbLocked->hide();

    // Each group box holds its widgets in one row, pushed to the left by the stretch.
    auto panel = [this](QGroupBox*& p, const char* name, std::initializer_list<QWidget*> widgets) {
        p = new QGroupBox(this);
        p->setObjectName(QString::fromLatin1(name));
        auto* l = new QHBoxLayout(p);
        for (QWidget* w : widgets) l->addWidget(w);
        l->addStretch(1);
    };
    panel(pnStart, "pnStart", {lbStart, dtStart, tmStart});
    panel(pnEnd, "pnEnd", {lbEnd, dtEnd, tmEnd});
    panel(pnStatus, "pnStatus", {cbFromEnd});
    panel(pnDeadline, "pnDeadline", {cbDeadline});

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->setDefault(true);
    connect(btOK, &QPushButton::clicked, this, &TF_JobFromEnd::OkClick);
    btCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    btCancel->setAutoDefault(false);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* info = new QHBoxLayout;
    info->addWidget(lbInfoEnd);
    info->addWidget(dtInfoEnd);
    info->addWidget(tmInfoEnd);
    info->addStretch(1);
    auto* choices = new QGridLayout;
    choices->addWidget(rbStart, 0, 0);
    choices->addWidget(pnStart, 0, 1);
    choices->addWidget(rbEnd, 1, 0);
    choices->addWidget(pnEnd, 1, 1);
    choices->addWidget(rbStatus, 2, 0);
    choices->addWidget(pnStatus, 2, 1);
    choices->addWidget(rbDeadline, 3, 0);
    choices->addWidget(pnDeadline, 3, 1);
    choices->addWidget(rbLocked, 4, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lbExplain, 1);
    buttons->addWidget(btOK);
    buttons->addWidget(btCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbJob);
    layout->addWidget(lbOrder);
    layout->addWidget(lbLateness);
    layout->addLayout(info);
    layout->addLayout(choices);
    layout->addLayout(buttons);
    rbStatus->setChecked(true);
    choiceChanged();
}

// Enables only the panel of the checked choice and names that choice beside the buttons; when none
// of the four visible buttons is checked, the text is the locked one.
void TF_JobFromEnd::choiceChanged() {
    pnStart->setEnabled(rbStart->isChecked());
    pnEnd->setEnabled(rbEnd->isChecked());
    pnStatus->setEnabled(rbStatus->isChecked());
    pnDeadline->setEnabled(rbDeadline->isChecked());
    const char* text = rbStart->isChecked()      ? "Job scheduled from start date"
                       : rbEnd->isChecked()      ? "Job scheduled from end date"
                       : rbStatus->isChecked()   ? "Change job status"
                       : rbDeadline->isChecked() ? "Change job deadline type"
                                                 : "Job locked for reschedule";
    lbExplain->setText(QString::fromLatin1(text));
}

// Joins the date and the time, with seconds and milliseconds zero, into one day-fraction value,
// then converts it to engine minutes.
std::int32_t TF_JobFromEnd::editorMinute(const QDateEdit* date, const QTimeEdit* time) const {
    const QTime t = time->time();
    return DtToMin(DateToDt(date->date()) + EncodeTime(t.hour(), t.minute(), 0, 0));
}

// Inverse of editorMinute: the minute becomes a day-fraction value, which is split into a date and
// a time of day.
void TF_JobFromEnd::setEditors(QDateEdit* date, QTimeEdit* time, std::int32_t minute) {
    const double dt = MinToDt(minute);
    date->setDate(DtToDate(dt));
    time->setTime(DtToTime(dt));
}

bool TF_JobFromEnd::Prepare(const QString& pSelectedTask) {
    TTaskDataRec bar;
    // Only a fully parsed bar name is looked up; a partial name counts as no job, as does an id
    // that FindJob does not find.
    const int jobi = ParseBarName(pSelectedTask, bar).full() ? engine_->FindJob(bar.job) : -1;
    if (jobi < 0) {
        fJob = 0;
        WarningBox(QStringLiteral("(25) Job is not selected"));
        return false;
    }
    const TJobRec& job = engine_->plan().fJobList[static_cast<std::size_t>(jobi)];
    fJob = job.id;
    // The job's colour, replaced below by the task's colour when that is positive.
    fColor = job.color;
    int tOrder = 0;
    const int taski = bar.taski, wpi = bar.wpi;
    const auto& wpp = engine_->plan().fSchedule.wpp;
    // The task order stays 0 when the bar's row or task index is out of range of the schedule.
    if (wpi >= 0 && wpi < static_cast<int>(wpp.size()) && taski >= 0 &&
        taski < static_cast<int>(wpp[static_cast<std::size_t>(wpi)].task.size())) {
        const TTaskRec& task = wpp[static_cast<std::size_t>(wpi)].task[static_cast<std::size_t>(taski)];
        tOrder = task.t_order;
        if (task.color > 0) fColor = task.color;
    }
    // The current start and end are the earliest op start and the latest op stop over all arcs;
    // e.g. ops 100–200 and 150–300 give 100 and 300. Without any op, first stays INT_MAX above
    // last at INT_MIN, and both fall back to the job's start.
    std::int32_t first = INT_MAX, last = INT_MIN;
    for (const TNtRec& arc : job.nt)
        for (const TOPRec& op : arc.op) {
            first = std::min(first, op.start);
            last = std::max(last, op.stop);
        }
    if (first > last) first = last = job.start;

    lbJob->setText(job.name.toQString() + QStringLiteral(" (id:") + QString::number(job.id) +
                   QLatin1Char(')'));
    lbOrder->setText(QString::number(tOrder) + QLatin1Char('/') +
                     QString::number(engine_->plan().fSchedule.sh_order));
    // Explained here, for this one job, when the dialog opens.
    const QString lateness = JobLatenessSummary(*engine_, job.id);
    lbLateness->setText(lateness);
    // Red when the job stops after its database end date; otherwise the style is cleared, so the
    // red of an earlier job does not carry over.
    lbLateness->setStyleSheet(job.stop > job.db_stop ? QStringLiteral("color: red") : QString());
    setEditors(dtInfoEnd, tmInfoEnd, job.db_stop);
    lbStart->setText(QStringLiteral("Current start: ") + DateTimeText(WallClockOfMin(first)));
    lbEnd->setText(QStringLiteral("Current end: ") + DateTimeText(WallClockOfMin(last)));
    setEditors(dtStart, tmStart, first);
    setEditors(dtEnd, tmEnd, last);
    // Only shtyp 1 counts as from end, so any other value shows the box unchecked.
    cbFromEnd->setChecked(job.shtyp == 1);
    cbDeadline->setChecked(job.deadline == 1);
    // Each opening starts at the status choice; setChecked emits no toggled signal when the button
    // was already checked, so choiceChanged is also called directly.
    rbStatus->setChecked(true);
    choiceChanged();
    return true;
}

void TF_JobFromEnd::OkClick() {
    // The job may have left the plan since Prepare; in that case the dialog closes without a
    // change.
    if (engine_->FindJob(fJob) < 0) {
        reject();
        return;
    }
    const bool newStart = rbStart->isChecked(), newEnd = rbEnd->isChecked(), status = rbStatus->isChecked();
    // t comes from the end editors for every choice except start, and it is set as edit.at
    // whatever the action.
    const std::int32_t t = newStart ? editorMinute(dtStart, tmStart) : editorMinute(dtEnd, tmEnd);
    // Only start, end and status changes ask for confirmation; the deadline and the hidden locked
    // choice apply at once.
    if (newStart || newEnd || status) {
        QString question;
        if (status) {
            question = cbFromEnd->isChecked() ? QStringLiteral("Change job schedule from END?")
                                              : QStringLiteral("Change job schedule from START?");
        } else {
            const double dt = MinToDt(t);
            question = (newStart ? QStringLiteral("New date start") : QStringLiteral("New date end")) +
                       QStringLiteral(": ") + DateText(DtToDate(dt)) +
                       QStringLiteral("  ") + DtToTime(dt).toString(QStringLiteral("HH:mm")) +
                       QLatin1Char('?');
        }
        if (!QuestionBox(question + QStringLiteral(" ?"))) return;  // No keeps the dialog open
    }
    // The dialog is accepted before the engine is changed, so jobChanged is emitted when the
    // dialog is already closed.
    accept();

    TF_JobUnit::TJobEdit edit;
    edit.job = fJob;
    edit.infoEnd = editorMinute(dtInfoEnd, tmInfoEnd);
    // The scheduling type is 2 for locked and 0 otherwise; only the status choice takes it from
    // the checkbox, with 1 meaning from end.
    edit.shtyp = rbLocked->isChecked() ? 2 : 0;
    if (status) edit.shtyp = cbFromEnd->isChecked() ? 1 : 0;
    using Action = TF_JobUnit::TJobEditAction;
    // The status and locked choices map to Action::None and carry their change in shtyp.
    edit.action = newStart                  ? Action::FromStart
                  : newEnd                  ? Action::FromEnd
                  : rbDeadline->isChecked() ? Action::Deadline
                                            : Action::None;
    edit.at = t;
    edit.color = fColor;
    // The flag is always sent from the checkbox. Prepare set the checkbox from the job, and the
    // user can edit it only under the deadline choice, because its panel is disabled otherwise.
    edit.deadline = cbDeadline->isChecked();
    engine_->ApplyJobEdit(edit);
    // Emitted after the engine change with the job id, so listeners see the new state.
    emit jobChanged(fJob);
}

}  // namespace merota
