/*
 * Shows a search budget, a progress bar and the best objective while a PlanImprover, built in the
 * constructor from the engine, runs on a worker thread started by Start. The search's progress
 * callback posts queued updates of the bar and label back to the dialog's thread, and its return
 * value tells the search whether to go on. When Run returns, the worker posts finished(), which
 * joins the thread, keeps the result, sets searched_ and accepts. Cancel while running only raises
 * cancel_, so the dialog closes through finished(). The destructor raises the same flag and joins,
 * so the thread never outlives the dialog.
 */
#include "ui/scheduling/improvedialog.h"

#include "common/enginetime.h"
#include "engine/core/jobunit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace merota {

TF_Improve::TF_Improve(const TF_JobUnit& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setWindowTitle(QStringLiteral("Improve plan"));
    auto* form = new QFormLayout;
    seconds = new QSpinBox(this);
    // The budget runs from 1 second to one hour and starts at 10 seconds.
    seconds->setRange(1, 3600);
    seconds->setValue(10);
    seconds->setSuffix(QStringLiteral(" s"));
    form->addRow(QStringLiteral("Search for"), seconds);
    bar = new QProgressBar(this);
    bar->setRange(0, 100);
    bar->setValue(0);
    form->addRow(QStringLiteral("Progress"), bar);
    bestLabel = new QLabel(this);
    bestLabel->setMinimumWidth(420);
    form->addRow(QStringLiteral("Best so far"), bestLabel);
    auto* buttons = new QDialogButtonBox(this);
    startButton = buttons->addButton(QStringLiteral("Start"), QDialogButtonBox::AcceptRole);
    cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(startButton, &QPushButton::clicked, this, &TF_Improve::startSearch);
    connect(cancelButton, &QPushButton::clicked, this, &TF_Improve::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // The copy is taken here, on the main window's thread, before anything runs.
    improver_ = std::make_unique<PlanImprover>(engine_);
    // The label shows the plan's starting objective before any search has run.
    bestLabel->setText(ObjectiveText(improver_->StartObjective()));
}

TF_Improve::~TF_Improve() {
    // Raising the flag makes the next progress callback return false, so Run can end and the join
    // below returns.
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

// Minutes use English digit grouping, e.g. lateness 12345 reads "lateness 12,345 min, plan stop
// …"; the deadline part is added only when the excess is positive.
QString TF_Improve::ObjectiveText(const ImproveObjective& o) {
    const QLocale en(QLocale::English);
    QString t = QStringLiteral("lateness %1 min, plan stop %2").arg(en.toString(static_cast<qlonglong>(o.lateness)),
                                                                   MinToStr(o.planStop));
    if (o.deadlineExcess > 0)
        t += QStringLiteral(", deadlines overrun by %1 min").arg(en.toString(static_cast<qlonglong>(o.deadlineExcess)));
    return t;
}

void TF_Improve::startSearch() {
    // One search per dialog: a second click while running or after a finished search does nothing.
    if (running_ || searched_) return;
    running_ = true;
    startButton->setEnabled(false);
    seconds->setEnabled(false);
    ImproveOptions options;
    options.seconds = seconds->value();
    options.threads = ImproveThreadsDefault();
    // The guard lets a queued update that arrives after the dialog is gone do nothing.
    QPointer<TF_Improve> self(this);
    // Progress and the end reach the dialog as queued calls on its thread.
    options.progress = [this, self](const ImproveProgress& p) {
        // The callback runs on the worker thread; `this` as context makes the lambda run on the
        // dialog's thread.
        QMetaObject::invokeMethod(
            this,
            [self, p] {
                if (!self) return;
                // Example: 2500 ms of a 10000 ms budget gives 25; overshoot is clamped to 100, and
                // a zero budget skips the division.
                if (p.budgetMs > 0)
                    self->bar->setValue(static_cast<int>(std::min<std::int64_t>(100, 100 * p.elapsedMs / p.budgetMs)));
                self->bestLabel->setText(ObjectiveText(p.best));
            },
            Qt::QueuedConnection);
        // True lets the search continue; false once Cancel was pressed or the dialog is being
        // destroyed.
        return !cancel_.load();
    };
    worker_ = std::thread([this, options] {
        ImproveResult r = improver_->Run(options);
        QMetaObject::invokeMethod(this, [this, r] { finished(r); }, Qt::QueuedConnection);
    });
}

void TF_Improve::finished(const ImproveResult& r) {
    // The worker posts this call as its last step, so the join here returns once its lambda ends.
    if (worker_.joinable()) worker_.join();
    running_ = false;
    searched_ = true;
    result_ = r;
    bar->setValue(100);
    bestLabel->setText(ObjectiveText(r.after));
    // Accepted after a cancel too; the caller reads searched() and result().
    accept();
}

void TF_Improve::reject() {
    // While the search runs the dialog stays open; disabling the button makes Cancel a one-time
    // request.
    if (running_) {
        // The search stops at its next report and answers its best plan.
        cancel_ = true;
        cancelButton->setEnabled(false);
        return;
    }
    QDialog::reject();
}

}  // namespace merota
