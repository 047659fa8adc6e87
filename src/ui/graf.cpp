#include "ui/graf.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/jobunit.h"
#include "engine/stagetimer.h"
#include "engine/startrun.h"
#include "ui/chartview.h"
#include "ui/jobfromend.h"
#include "ui/jobntwindow.h"
#include "ui/jobwindow.h"
#include "ui/savedialog.h"
#include "ui/startdialog.h"
#include "ui/zoomdialog.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QMenuBar>
#include <QProcess>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>

namespace merota {

namespace {
// Keeps the hourglass for the lifetime of a command.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Shows a command's toolbar button as pressed while the command runs.
class PressedAction {
public:
    explicit PressedAction(QAction* action) : action_(action) {
        if (action_) action_->setChecked(true);
    }
    ~PressedAction() {
        if (action_) action_->setChecked(false);
    }
    PressedAction(const PressedAction&) = delete;
    PressedAction& operator=(const PressedAction&) = delete;

private:
    QAction* action_;
};

double wholeDays(double dt) { return std::floor(dt); }
}  // namespace

TF_Graf::TF_Graf(TF_JobUnit* engine, QWidget* parent)
    : QMainWindow(parent),
      engine_(engine),
      messages_(new MessageTable({{"1t", "Merota ver."},
                                  {"21m", kMsgConnectFailed},
                                  {"24m", kMsgConnectionInactive},
                                  {"31m", "Save Scheduled jobs?"},
                                  {"32m", "Save Scheduled jobs, OK"},
                                  {"33m", "Do you want to show the form \"Scheduled data for workplaces\"?"},
                                  {"34m", "Do you want to reload workplaces?"},
                                  {"35m", "Reload was successful, you need to recalculate plan"},
                                  {"90m", "The data has been modified"}},
                                 this)) {
    setObjectName(QStringLiteral("F_Graf"));
    messages_->setObjectName(QStringLiteral("MsgList"));
    fPath = QDir::currentPath();
    if (!fPath.endsWith(QLatin1Char('/'))) fPath += QLatin1Char('/');
    setWindowTitle(messages_->text(QStringLiteral("1t")) + QLatin1Char(' ') + QStringLiteral(MEROTA_VERSION));

    chart_ = new TChartView(*engine_, this);
    setCentralWidget(chart_);
    jobLine_ = new QLabel(this);
    jobLine_->setObjectName(QStringLiteral("lbStartStop"));
    connect(chart_, &TChartView::taskSelected, this, [this](const QString& name) {
        aSelectedTask = name;
        jobLine_->setText(chart_->JobLine());
    });
    F_zoom_ = new TF_zoom(this);
    connect(F_zoom_, &TF_zoom::refreshRequested, this, [this](int dayW, int rowH) {
        chart_->SetZoom(dayW, rowH);
        MyRefresh();
    });
    stage_ = new QLabel(this);
    stage_->setObjectName(QStringLiteral("lbStage"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbProgress"));
    progress_->setMaximumWidth(240);
    progress_->setVisible(false);
    statusBar()->addWidget(jobLine_, 1);
    statusBar()->addWidget(stage_);
    statusBar()->addPermanentWidget(progress_);
    // The plan usage of the first days with work; its hint lists them day by day.
    auto* usage = new QToolButton(this);
    usage->setObjectName(QStringLiteral("LVyuz"));
    usage->setAutoRaise(true);
    statusBar()->addPermanentWidget(usage);
    connect(engine_, &TF_JobUnit::usageChanged, usage, [this, usage] {
        usage->setText(engine_->fUsageText);
        usage->setToolTip(engine_->fUsageHint);
    });
    connect(usage, &QToolButton::clicked, this, [this] { WorkplaceUsageClick(1); });
    createMenus();
    resize(1200, 800);

    engine_->setProgress([this](const QString& stage, int done, int total) { showProgress(stage, done, total); });
}

TF_Graf::~TF_Graf() {
    engine_->setProgress({});
    // The engine lets go of the connection before it closes.
    engine_->setDatabase(QSqlDatabase());
}

void TF_Graf::setPlanWindows(TF_JobNT* jobNT, TF_Job* job, TF_JobFromEnd* fromEnd, TF_Save* save) {
    F_JobNT = jobNT;
    F_Job = job;
    F_JobFromEnd = fromEnd;
    F_Save = save;
    // The jobs window's reload starts the chart's view afresh.
    auto reset = [this] {
        fFilterWP.clear();
        fLastWorkLine.row = -1;
        chart_->scene().SetWorkLineRow(-1);
    };
    if (F_Job) {
        connect(F_Job, &TF_Job::chartResetRequested, this, reset);
        connect(F_Job, &TF_Job::selectJobRequested, this, [this](int id) { chart_->GoToJob(id); });
    }
    if (F_JobNT) {
        connect(F_JobNT, &TF_JobNT::chartResetRequested, this, reset);
        connect(F_JobNT, &TF_JobNT::selectArcRequested, this, [this](int nt) { chart_->GoToArc(nt); });
    }
    if (F_JobFromEnd) connect(F_JobFromEnd, &TF_JobFromEnd::jobChanged, this, [this](int) { MyRefresh(); });
}

void TF_Graf::createMenus() {
    QMenu* program = menuBar()->addMenu(QStringLiteral("Program"));
    startAction_ = program->addAction(style()->standardIcon(QStyle::SP_MediaPlay), QStringLiteral("Start ..."),
                                      this, &TF_Graf::imStartAppClick);
    startAction_->setObjectName(QStringLiteral("imStartApp"));
    startAction_->setToolTip(QStringLiteral("Initialization"));
    startAction_->setCheckable(true);
    program->addSeparator();
    program->addAction(QStringLiteral("Reload workplace machines"), this, &TF_Graf::meReload1Click)
        ->setObjectName(QStringLiteral("meReload1"));
    program->addAction(QStringLiteral("Reload jobs data"), this, &TF_Graf::ReloadJobsdata1Click)
        ->setObjectName(QStringLiteral("ReloadJobsdata1"));
    QAction* check = program->addAction(style()->standardIcon(QStyle::SP_MessageBoxWarning),
                                        QStringLiteral("Import errors and warnings"), this,
                                        &TF_Graf::ImportErrorsClick);
    check->setObjectName(QStringLiteral("CheckImportedData1"));
    check->setToolTip(QStringLiteral("Checking imported data"));
    program->addAction(QStringLiteral("Save chart as image..."), this, &TF_Graf::SaveChartImageClick)
        ->setObjectName(QStringLiteral("meSaveChartImage"));
    program->addSeparator();
    program->addAction(QStringLiteral("Program Restart"), this, &TF_Graf::RESTART1Click)
        ->setObjectName(QStringLiteral("RESTART1"));
    program->addAction(QStringLiteral("Exit"), this, &QWidget::close);

    QMenu* plan = menuBar()->addMenu(QStringLiteral("Plan"));
    QAction* jobNT = plan->addAction(style()->standardIcon(QStyle::SP_FileDialogListView),
                                     QStringLiteral("Scheduling sequences ..."), this, &TF_Graf::imJobNTClick);
    jobNT->setObjectName(QStringLiteral("imJobNT"));
    jobNT->setToolTip(QStringLiteral("Add or remove sequences of jobs "));
    QAction* jobs = plan->addAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                    QStringLiteral("Jobs ..."), this, &TF_Graf::imJobsClick);
    jobs->setObjectName(QStringLiteral("imJobs"));
    jobs->setToolTip(QStringLiteral("Jobs preferences"));
    plan->addAction(QStringLiteral("Job properties ..."), this, &TF_Graf::btFromEndClick)
        ->setObjectName(QStringLiteral("btFromEnd"));
    plan->addSeparator();
    historyBack_ = plan->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("History back"),
                                   this, [this] { HistoryClick(-1); });
    historyForward_ = plan->addAction(style()->standardIcon(QStyle::SP_ArrowForward),
                                      QStringLiteral("History forward"), this, [this] { HistoryClick(1); });
    historyBack_->setEnabled(false);
    historyForward_->setEnabled(false);
    connect(engine_, &TF_JobUnit::historyButtonsChanged, this, [this](bool back, bool forward) {
        historyBack_->setEnabled(back);
        historyForward_->setEnabled(forward);
    });
    plan->addSeparator();
    plan->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save or Load ..."), this,
                    &TF_Graf::SaveOrLoadClick);
    plan->addAction(QStringLiteral("Save completed plan"), this, &TF_Graf::SavePlanClick);
    connect(engine_, &TF_JobUnit::planRedrawRequested, this, &TF_Graf::MyRefresh);

    createReportMenu();

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    QAction* zoom = view->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    QStringLiteral("Zoom ..."), this, &TF_Graf::imZoomClick);
    zoom->setObjectName(QStringLiteral("imZoom"));
    zoom->setToolTip(QStringLiteral("Zoom"));
    QAction* compressed = view->addAction(QStringLiteral("Days filter (compressed time axis)"));
    compressed->setObjectName(QStringLiteral("cbPixView"));
    compressed->setCheckable(true);
    connect(compressed, &QAction::toggled, this, [this](bool on) {
        fPix = on;
        chart_->SetCompressed(fPix, fScreenDays);
        MyRefresh();
    });
    fPixAction_ = compressed;
    QAction* highlight = view->addAction(QStringLiteral("Highlight non-working time"));
    highlight->setObjectName(QStringLiteral("meHighlight"));
    highlight->setCheckable(true);
    connect(highlight, &QAction::toggled, this, [this](bool on) {
        chart_->SetHighlightNonWorking(on);
        MyRefresh();
    });


    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->addAction(startAction_);
    tools->addAction(check);
    tools->addSeparator();
    tools->addAction(jobNT);
    tools->addAction(jobs);
    tools->addAction(historyBack_);
    tools->addAction(historyForward_);
    tools->addAction(zoom);
}

void TF_Graf::showProgress(const QString& stage, int done, int total) {
    // The stage in words; the steps inside a stage keep its text.
    const QString label = StageLabel(stage);
    if (!label.isEmpty()) stage_->setText(label);
    progress_->setVisible(fStartGanttNow || total > 0);
    progress_->setRange(0, total > 0 ? total : 0);
    if (total > 0) progress_->setValue(done);
    // Repaint and let input through now and then, not on every call.
    if (!progressPaint_.isValid() || progressPaint_.elapsed() > 100) {
        progressPaint_.restart();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TF_Graf::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!fFirst) return;
    // After the window is on screen, so that boxes have a parent to sit over.
    QTimer::singleShot(0, this, [this] {
        try {
            FormActivate();
        } catch (const FatalError&) {
            QCoreApplication::exit(1);
        }
    });
}

double TF_Graf::dialogStart() const {
    const QTime t = F_Start->ShTime->time();
    return DateToDt(F_Start->dtDate->date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

void TF_Graf::FormActivate() {
    if (!fFirst) return;
    fPix = false;
    fLastWorkLine.row = -1;
    fFilterWP.clear();
    fFirst = false;
    F_Start->dtDate->setDate(QDate::currentDate());
    F_Start->ShTime->setTime(QTime(0, 0));
    engine_->fSaveID = 0;
    engine_->ClearToSave();

    fPathLog = fPath + QStringLiteral("mlog/");
    QDir().mkpath(fPathLog);
    QCoreApplication::processEvents();

    if (!connection_.ConnectDatabase(fPath, messages_)) {
        ErrorBox(messages_->text(QStringLiteral("21m")));
        throw FatalError(messages_->text(QStringLiteral("21m")));
    }
    // One Merota plans on a database at a time; the lock lives as long as the connection.
    QString lockError;
    const LockOutcome lock = HoldPlanningLock(
        connection_, fLockWaitSeconds,
        [](const QString& text) { return QuestionBox(text + QStringLiteral("\r\n\r\nTry again? (No quits Merota.)")); },
        &lockError);
    if (lock != LockOutcome::Held) {
        if (lock == LockOutcome::Failed) ErrorBox(lockError);
        connection_.close();
        throw FatalError(lockError);
    }
    engine_->setDatabase(connection_.db());
    engine_->fServer = connection_.fServer();
    connection_.DBUpdate(fPath);

    try {
        engine_->SaveClear();
        engine_->ClearToSave();
        engine_->StartClear();
        engine_->LoadDays();
    } catch (const CommandAborted&) {
        // The box has been shown; the planner can still reach the data to mend it.
    }

    // The dialog's start, rounded to a whole minute.
    const std::int32_t t = DtToMin(dialogStart());
    F_Start->dtDate->setDate(DtToDate(MinToDt(t)));
    F_Start->ShTime->setTime(DtToTime(MinToDt(t)));
    engine_->UpdateJobStart(true, 0);
    engine_->fStartAt = DtToMin(wholeDays(dialogStart()));
    engine_->fSchedule.pStart = engine_->fStartAt;

    const QString upgrade = connection_.UpgradeSaveTable();
    if (!upgrade.isEmpty()) ErrorBox(QStringLiteral("Error alter table: ") + upgrade);

    ReloadWorkplaces();
    SetStartDate(true);
}

void TF_Graf::ReloadWorkplaces() {
    fFilterWP.clear();
    try {
        engine_->LoadWPListFromStart(wholeDays(dialogStart()) - 60);
        // Workplaces new in the list get their rows; placed tasks stay where they are.
        engine_->AddAllWp();
        engine_->CreateWpTempo();
    } catch (const CommandAborted&) {
    }
}

bool TF_Graf::checkDayFilter(const QString& filter) {
    engine_->LoadDays();
    return FirstInvalidDayFilterChar(filter, [this](QChar c) { return engine_->FindDaysType(c.unicode()) >= 0; }) < 0;
}

void TF_Graf::imStartAppClick() {
    if (fStartGanttNow) return;
    engine_->ClearToSave();
    PressedAction pressed(startAction_);
    fStartedGantt = true;
    fStartGanttNow = true;
    fLastWorkLine.row = -1;
    fFilterWP.clear();
    aSelectedTask.clear();
    F_Start->Edit1->setText(fScreenDays);
    F_Start->cbPix->setChecked(fPix);
    F_Start->Edit1->setEnabled(fPix);
    F_Start->lbModify->clear();

    const bool ok = F_Start->exec() == QDialog::Accepted && F_Start->fResult == 1;
    try {
        if (ok) {
            bool filterOk = true;
            fPix = false;
            if (F_Start->cbPix->isChecked()) {
                const QString filter = NormalizeDayFilter(F_Start->Edit1->text());
                if (!checkDayFilter(filter)) {
                    ErrorBox(QStringLiteral("Days for view content invalid day"));
                    filterOk = false;
                } else {
                    fScreenDays = filter;
                    F_Start->Edit1->setText(filter);
                    fPix = true;
                }
            }
            if (filterOk) {
                const double start = dialogStart();
                QString error;
                if (!StoreStart(engine_->database(), DtToMin(start), fScreenDays, F_Start->cbPix->isChecked(),
                                &error))
                    ErrorBox(error);
                SetStartDate(false);
            }
        }
    } catch (const CommandAborted&) {
        // Shown by the engine; the Start ends here and the program goes on.
    }
    fStartGanttNow = false;
    stage_->clear();
    progress_->setVisible(false);
}

void TF_Graf::SetStartDate(bool pLoad) {
    PressedAction pressed(startAction_);
    BusyCursor busy;
    fStartGanttNow = true;
    QCoreApplication::processEvents();
    double start = 0;
    QString filter;
    try {
        if (pLoad) {
            start = wholeDays(DateToDt(QDate::currentDate()));
            const StoredStart stored = LoadStoredStart(engine_->database());
            if (stored.hasStart) start = MinToDt(stored.startMin);
            filter = stored.filter;
            fPix = false;
            if (stored.filterOn) {
                if (!checkDayFilter(filter)) {
                    F_Start->Edit1->setText(filter);
                    ErrorBox(QStringLiteral("Days for view content invalid day"));
                } else {
                    fScreenDays = filter;
                    fPix = true;
                }
            }
            F_Start->dtDate->setDate(DtToDate(start));
            F_Start->ShTime->setTime(DtToTime(start));
            F_Start->Edit1->setText(filter);
            F_Start->cbPix->setChecked(fPix);
        } else {
            start = dialogStart();
            filter = NormalizeDayFilter(F_Start->Edit1->text());
        }
        if (filter.trimmed().isEmpty()) filter = fScreenDays;
        fScreenDays = filter;
        aSelectedTask.clear();
        engine_->fStartAt = DtToMin(start);
        StartGantt();
    } catch (const CommandAborted&) {
        // Shown by the engine; the Start ends here and the program goes on.
    }
    fStartGanttNow = false;
    stage_->clear();
    progress_->setVisible(false);
    QCoreApplication::processEvents();
}

void TF_Graf::StartGantt() {
    fLastWorkLine.row = -1;
    struct Finish {
        TF_Graf* w;
        ~Finish() { w->fStartedGantt = true; }
    } finish{this};
    engine_->StartGantt(DtToMin(dialogStart()));
    if (F_JobNT) F_JobNT->fFolder = fPath;
    // A Start shows the new plan from its beginning.
    chart_->SetCompressed(fPix, fScreenDays);
    if (fPixAction_) {
        const QSignalBlocker block(fPixAction_);
        fPixAction_->setChecked(fPix);
    }
    chart_->GrafRefresh(0, engine_->fStartAt, 1);
    chart_->SelectTask(QString());
}

void TF_Graf::MyRefresh() {
    chart_->SetCompressed(fPix, fScreenDays);
    chart_->MyRefresh();
    jobLine_->setText(chart_->JobLine());
    PostCapacityChartRedraw();
}

void TF_Graf::imZoomClick() {
    if (!F_zoom_) return;
    if (F_zoom_->ResetToApplied()) MyRefresh();
    F_zoom_->show();
    F_zoom_->raise();
}

void TF_Graf::SaveChartImageClick() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart as image"), fPath,
                                                      QStringLiteral("PNG image (*.png);;PDF document (*.pdf)"));
    if (file.isEmpty()) return;
    bool ok = false;
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(file);
        pdf.setPageSize(QPageSize(chart_->size(), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QPainter painter;
        if (painter.begin(&pdf)) {
            chart_->render(&painter);
            ok = painter.end();
        }
    } else {
        ok = chart_->grab().save(file, "PNG");
    }
    if (!ok) ErrorBox(QStringLiteral("The chart could not be written to %1.").arg(file));
}

void TF_Graf::imJobNTClick() {
    if (fStartGanttNow || !F_JobNT) return;
    F_JobNT->Prepare(0);
    F_JobNT->exec();
    // The resolution has ended: its stage and bar go.
    clearProgress();
    MyRefresh();
}

void TF_Graf::imJobsClick() {
    if (F_Job) F_Job->show();
}

void TF_Graf::btFromEndClick() {
    if (F_JobFromEnd && F_JobFromEnd->Prepare(aSelectedTask)) F_JobFromEnd->exec();
    MyRefresh();
}

void TF_Graf::HistoryClick(int pSmer) {
    engine_->LoadGr(pSmer);
    // Until the chart redraws, the schedule and the summary follow the step.
    engine_->AllControlKonflikt(-1);
    engine_->SumarSchedule(1, false);
    engine_->CreateShIndex();
    clearProgress();
    MyRefresh();
}

void TF_Graf::SaveOrLoadClick() {
    if (!F_Save) return;
    F_Save->exec();
    if (F_Save->fResult == TF_Save::Result::Save) {
        engine_->XSaveJobs(F_Save->saveName());
    } else if (F_Save->fResult == TF_Save::Result::Load) {
        const QDateTime start = F_Save->currentSaveStart();
        if (engine_->LoadSavedPlan(F_Save->currentSaveId()) >= 0) {
            if (start.isValid()) {
                F_Start->dtDate->setDate(start.date());
                F_Start->ShTime->setTime(start.time());
            }
            engine_->SynchronJobNT(fPath);
            clearProgress();
            InformationBox(QStringLiteral("Load OK"));
        }
    }
    clearProgress();
    MyRefresh();
}

QString TF_Graf::CompletedPlanName(const QDateTime& at) {
    return QStringLiteral("PLAN") + at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

void TF_Graf::SavePlanClick() {
    if (engine_->fSchedule.jobcnt <= 0) {
        // Said rather than nothing happening at all.
        InformationBox(QStringLiteral("No job is in the plan: there is nothing to save."));
        return;
    }
    if (!QuestionBox(messages_->text(QStringLiteral("31m")))) return;
    bool saved = false;
    {
        BusyCursor busy;
        // Each step shows its own error; after one the success is not claimed.
        saved = engine_->SavePlan() >= 0 &&
                engine_->XSaveJobs(CompletedPlanName(QDateTime::currentDateTime())) > 0;
    }
    clearProgress();
    if (!saved) return;
    InformationBox(messages_->text(QStringLiteral("32m")));
    if (QuestionBox(messages_->text(QStringLiteral("33m")))) PlanOperationsClick();
}

void TF_Graf::meReload1Click() {
    if (!QuestionBox(messages_->text(QStringLiteral("34m")))) return;
    ReloadWorkplaces();
    MyRefresh();
    InformationBox(messages_->text(QStringLiteral("35m")));
}

void TF_Graf::ReloadJobsdata1Click() {
    if (fStartGanttNow || !F_Job) return;
    F_Job->Reload();
    clearProgress();
    MyRefresh();
}

void TF_Graf::clearProgress() {
    stage_->clear();
    progress_->setVisible(false);
}

void TF_Graf::ImportErrorsClick() {
    auto* action = qobject_cast<QAction*>(sender());
    if (action) action->setEnabled(false);
    BusyCursor busy;
    try {
        if (engine_->CheckImportedData(fPath)) InformationBox(QStringLiteral("OK"));
    } catch (const CommandAborted&) {
    }
    if (action) action->setEnabled(true);
    stage_->clear();
    progress_->setVisible(false);
}

void TF_Graf::RESTART1Click() {
    if (QuestionBox(QStringLiteral("RESTART?"))) MyRestart();
}

bool TF_Graf::MyRestart() {
    const QString program = QCoreApplication::applicationFilePath();
    if (!QProcess::startDetached(program, QCoreApplication::arguments().mid(1), QDir::currentPath())) {
        ErrorBox(QStringLiteral("Restart failed: %1 could not be started.").arg(program));
        return false;
    }
    // The new instance takes over the managed database server when this one closes.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

}  // namespace merota
