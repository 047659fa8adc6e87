/*
 * Shows the non-modal "Why late" window for one job: a bold summary and a grid of the job's chain.
 * ShowWhyLate is the entry point. It checks the job, asks ExplainJob, and either reuses the
 * parent's direct child named F_WhyLate or creates one and connects its operationRequested to
 * goToOp. It then fills the window and brings it to the front. ShowExplanation adds a negative
 * due-date row, then for each link its waits followed by its work row, so the Minutes column
 * totals the lateness.
 */
#include "ui/scheduling/whylate.h"

#include "common/enginetime.h"
#include "common/messages.h"
#include "ui/widgets/tableitems.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableWidget>
#include <QVBoxLayout>

namespace merota {

namespace {

// The cause name, with the day in parentheses when the wait carries one.
QString WaitText(const ExplainWait& w) {
    QString t = ExplainCauseName(w.cause);
    if (!w.day.isEmpty()) t += QStringLiteral(" (%1)").arg(w.day);
    return t;
}

}  // namespace

TF_WhyLate::TF_WhyLate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_WhyLate"));
    setWindowTitle(QStringLiteral("Why late"));
    setModal(false);
    lbSummary = new QLabel(this);
    lbSummary->setObjectName(QStringLiteral("lbSummary"));
    QFont bold = lbSummary->font();
    bold.setBold(true);
    lbSummary->setFont(bold);
    grid = new QTableWidget(0, kColumns, this);
    grid->setObjectName(QStringLiteral("grChain"));
    // Sorted by a click on a header (the longest waits first, say); until
    // then the rows run in time order along the chain.
    SetUpResultGrid(grid, {QStringLiteral("Operation"), QStringLiteral("Workplace"), QStringLiteral("What"),
                           QStringLiteral("Behind job"), QStringLiteral("Behind operation"), QStringLiteral("From"),
                           QStringLiteral("To"), QStringLiteral("Minutes")});
    grid->setToolTip(QStringLiteral("Double click: the operation on the chart (behind: the one in the way)"));
    // A click in either "Behind" column goes to the operation in the way, and any other column to
    // the row's own operation. Empty cells give 0, so the due-date row and waits with nothing
    // behind them emit nothing.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        const QTableWidgetItem* behind = grid->item(row, kBehindOp);
        const QTableWidgetItem* own = grid->item(row, kOp);
        const QTableWidgetItem* item = column == kBehindOp || column == kBehindJob ? behind : own;
        const int op = item ? item->data(Qt::DisplayRole).toInt() : 0;
        if (op > 0) emit operationRequested(op);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbSummary);
    layout->addWidget(grid, 1);
    resize(900, 400);
}

// The English locale groups digits, so 1500 shows as "1,500". A lateness of 0 or less reads as on
// time, with its negation as spare minutes; 0 gives "0 min to spare".
QString TF_WhyLate::SummaryText(const JobExplanation& x) {
    const QLocale en(QLocale::English);
    QString t = QStringLiteral("Job %1").arg(x.job);
    if (!x.name.isEmpty()) t += QStringLiteral(" (%1)").arg(x.name);
    if (x.lateness > 0)
        t += QStringLiteral(": %1 min late").arg(en.toString(static_cast<qlonglong>(x.lateness)));
    else
        t += QStringLiteral(": on time, %1 min to spare").arg(en.toString(static_cast<qlonglong>(-x.lateness)));
    const QString cause = MainCauseText(x);
    if (!cause.isEmpty()) t += QStringLiteral(", longest wait: %1").arg(cause);
    return t;
}

void TF_WhyLate::ShowExplanation(const JobExplanation& x) {
    lbSummary->setText(SummaryText(x));
    // Sorting is off while rows are appended, so each new row keeps the items placed in it. Row
    // count 0 drops the previous job's rows.
    grid->setSortingEnabled(false);
    grid->setRowCount(0);
    // Appends one row at the end. Times go in as sortable stamps and minutes as a number, so a
    // header click sorts them by value.
    const auto add = [this](const QVariant& op, const QVariant& wp, const QString& what, const QVariant& behindJob,
                            const QVariant& behindOp, std::int32_t from, std::int32_t to, std::int64_t minutes) {
        const int r = grid->rowCount();
        grid->insertRow(r);
        grid->setItem(r, kOp, ReadOnlyItem(op));
        grid->setItem(r, kWp, ReadOnlyItem(wp));
        grid->setItem(r, kWhat, ReadOnlyItem(what));
        grid->setItem(r, kBehindJob, ReadOnlyItem(behindJob));
        grid->setItem(r, kBehindOp, ReadOnlyItem(behindOp));
        grid->setItem(r, kFrom, ReadOnlyItem(SortableStamp(from)));
        grid->setItem(r, kTo, ReadOnlyItem(SortableStamp(to)));
        grid->setItem(r, kMinutes, ReadOnlyItem(static_cast<qlonglong>(minutes)));
    };
    // What the job had until its due date, taken back: the rows then add up
    // to the lateness (finish - due) rather than to the chain's length.
    add(QVariant(), QVariant(), QStringLiteral("until the due date"), QVariant(), QVariant(), x.chainStart, x.due,
        -(static_cast<std::int64_t>(x.due) - x.chainStart));
    for (const ExplainLink& link : x.chain) {
        for (const ExplainWait& w : link.waits)
            add(link.op, link.wp, WaitText(w), w.behindJob > 0 ? QVariant(w.behindJob) : QVariant(),
                w.behindOp > 0 ? QVariant(w.behindOp) : QVariant(), w.from, w.to, w.minutes);
        // Each link's work row comes after its waits, keeping time order along the chain.
        add(link.op, link.wp, QStringLiteral("work"), QVariant(), QVariant(), link.start, link.stop, link.workMinutes);
    }
    grid->resizeColumnsToContents();
}

TF_WhyLate* ShowWhyLate(QWidget* parent, TF_JobUnit& engine, std::int32_t job,
                        std::function<void(std::int32_t op)> goToOp) {
    // A job of 0 or less means no task was selected. A message is shown, no window opens, and
    // nullptr is returned.
    if (job <= 0) {
        InformationBox(QStringLiteral("Select a task of the job first."));
        return nullptr;
    }
    const std::optional<JobExplanation> x = ExplainJob(engine, job);
    if (!x) {
        InformationBox(QStringLiteral("Job %1 has no task in the plan.").arg(job));
        return nullptr;
    }
    // Only direct children are searched, so each parent has at most one such window. The
    // connection is made only when the window is created; for a reused window, the goToOp passed
    // now is not connected.
    auto* w = parent->findChild<TF_WhyLate*>(QStringLiteral("F_WhyLate"), Qt::FindDirectChildrenOnly);
    if (!w) {
        w = new TF_WhyLate(parent);
        // Queued: the chart moves after the double click has been handled.
        QObject::connect(w, &TF_WhyLate::operationRequested, parent, std::move(goToOp), Qt::QueuedConnection);
    }
    // Refilled every time; raise and activate bring an already open window to the front.
    w->ShowExplanation(*x);
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

}  // namespace merota
