// The main window's report commands: workplace usage, job reserves, the
// workplace operation plan and the capacity chart of a group of workplaces.
#include "ui/reports/capchart.h"
#include "ui/chart/chartview.h"
#include "ui/main/graf.h"
#include "ui/reports/group.h"
#include "ui/reports/jobsumar.h"
#include "ui/scheduling/startdialog.h"
#include "ui/reports/tempo.h"
#include "ui/reports/wpop.h"

#include "engine/core/jobunit.h"
#include "gantt/timeaxis.h"

#include <QApplication>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>

namespace merota {

// Each report window is made once and parented to the main window. Follow ties the capacity chart
// to the Gantt chart's time axis and horizontal scrolling, so its days line up with the bars.
void TF_Graf::createReportWindows() {
    F_Tempo = new TF_Tempo(engine_, this);
    F_JobSumar = new TF_JobSumar(engine_, this);
    F_WPOP = new TF_WPOP(engine_, this);
    F_Group = new TF_Group(engine_, this);
    F_Chart = new TF_Chart(engine_, this);
    F_Chart->Follow(chart_);
    // A row picked in the job-reserve list is looked up by its operation number. A negative job or
    // operation index means the operation is not in the plan, and the pick is dropped; otherwise
    // the chart goes to that operation's arc.
    connect(F_JobSumar, &TF_JobSumar::selectRequested, this, [this](int, int op) {
        const TIndRec at = engine_->FindOpRec(op);
        if (at.jobi < 0 || at.nti < 0) return;
        const TNtRec& nt =
            engine_->plan().fJobList[static_cast<std::size_t>(at.jobi)].nt[static_cast<std::size_t>(at.nti)];
        chart_->GoToArc(nt.id);
    });
    connect(F_Group, &TF_Group::chartRequested, this, &TF_Graf::ShowCapacityChart);
}

void TF_Graf::ShowCapacityChart(const TChartRequest& request) {
    // Closing the window first means it is shown anew for every request and comes to the front
    // with the new group.
    F_Chart->close();
    // Over the Gantt chart's lower part, clear of both its scroll bars; the
    // border is known once the window has been shown.
    const QRect bar(chart_->S_H->mapToGlobal(QPoint(0, 0)), chart_->S_H->size());
    const auto place = [this, &bar] {
        const QRect frame = F_Chart->frameGeometry();
        const QRect client = F_Chart->geometry();
        F_Chart->setGeometry(TF_Chart::PlaceOver(
            bar, F_Chart->height(),
            QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                     frame.bottom() - client.bottom())));
    };
    // The first call sizes and places the window before it appears; the second, after show,
    // repeats it with the real frame margins.
    place();
    F_Chart->setRequest(request);
    F_Chart->show();
    place();
    F_Chart->Init();
}

void TF_Graf::WorkplaceUsageClick(int pPage) {
    // With no jobs in the schedule there is nothing to report, so the command does nothing.
    if (engine_->plan().fSchedule.jobcnt <= 0) return;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        engine_->CreateWPTempoTd(30);
        engine_->SaveUsage();
        QApplication::restoreOverrideCursor();
    }
    F_Tempo->Init(pPage);
    F_Tempo->exec();
}

void TF_Graf::JobDeadlinesClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0) return;
    F_JobSumar->SaveJobsReserve();
    F_JobSumar->exec();
}

void TF_Graf::PlanOperationsClick() {
    // Without a Start dialog the operation plan is opened at a null QDate.
    F_WPOP->OpenAt(F_Start ? F_Start->dtDate->date() : QDate());
    F_WPOP->show();
    F_WPOP->raise();
}

void TF_Graf::CapacityChartClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0) return;
    F_Group->Init();
    F_Group->exec();
}

// Posting the event lets the redraw run after the current event has been handled. kRedrawEvent
// always rebuilds the profile, while kRedrawChangedEvent rebuilds it only if a charted row changed
// since the last Init.
void TF_Graf::PostCapacityChartRedraw() {
    if (F_Chart && F_Chart->isVisible()) QCoreApplication::postEvent(F_Chart, new QEvent(TF_Chart::kRedrawEvent));
}

void TF_Graf::PostCapacityChartRedrawChanged() {
    if (F_Chart && F_Chart->isVisible())
        QCoreApplication::postEvent(F_Chart, new QEvent(TF_Chart::kRedrawChangedEvent));
}

}  // namespace merota
