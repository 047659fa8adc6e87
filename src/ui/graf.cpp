/*
 * Main planning window: builds the menus and toolbar, hosts the chart view, and turns each command
 * into engine calls on the bar selected in the chart, followed by a redraw. Most plan-changing
 * commands end in CloseChartChange, which commits a TPlanEdit while an OwnRedraw holds ownRedraw_;
 * the planChanged handler redraws only when ownRedraw_ is 0, so changes made from other windows
 * still appear. FormActivate runs once after the first show: it connects the database, takes the
 * planning lock and starts the engine, and SetStartDate then builds the chart. fStartGanttNow
 * marks a running Start and blocks some commands; fPix and fScreenDays carry the compressed time
 * axis into every redraw.
 */
#include "ui/graf.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/barname.h"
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
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace merota {

namespace {
// Keeps the hourglass for the lifetime of a command.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each constructor pairs with exactly one restore in
    // the destructor. Nested guards, such as GapClick's guard around the one inside Shift, unwind
    // in the right order.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that the destructor can never restore the cursor twice for a single
    // set.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Shows a command's toolbar button as pressed while the command runs.
class PressedAction {
public:
    // A null action is accepted and does nothing. The button stays down from construction until
    // the guard leaves scope.
    explicit PressedAction(QAction* action) : action_(action) {
        if (action_) action_->setChecked(true);
    }
    // This also runs when a CommandAborted unwinds the command, so the button never stays pressed
    // after a failed Start.
    ~PressedAction() {
        if (action_) action_->setChecked(false);
    }
    PressedAction(const PressedAction&) = delete;
    PressedAction& operator=(const PressedAction&) = delete;

private:
    QAction* action_;
};

// Times here are days as a double; the fraction is the time of day. For example, a day value D
// plus 18:00 is D + 0.75, and floor gives D, which is midnight of that day.
double wholeDays(double dt) { return std::floor(dt); }

// A toolbar image for a command without one of the style's: its short mark,
// so that the toolbar shows images, not long captions.
QIcon MarkIcon(const QString& mark) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 80, 110), 2));
    p.setBrush(QColor(235, 240, 248));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont f(QStringLiteral("Liberation Sans Narrow"));
    // Marks of three characters, such as "|<*" or "rot", get 12 px; one- or two-character marks
    // get 15 px. Either way the text fits the 32 px square.
    f.setPixelSize(mark.size() > 2 ? 12 : 15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 40, 60));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, mark);
    return QIcon(pm);
}

// Looked up by the action's object name. A name missing from the table falls back to its first two
// characters, so an unlisted "abc" would show "ab". AddCommand calls this only for actions that go
// on the toolbar.
QString CommandMark(const QString& name) {
    static const QHash<QString, QString> marks{
        {QStringLiteral("btLGaps"), QStringLiteral("L*")},      {QStringLiteral("imgOneLGaps"), QStringLiteral("L1")},
        {QStringLiteral("btRGaps"), QStringLiteral("R*")},      {QStringLiteral("imgOneRGaps"), QStringLiteral("R1")},
        {QStringLiteral("btToLeft"), QStringLiteral("|<*")},    {QStringLiteral("btToLeftOnlyOne"), QStringLiteral("|<1")},
        {QStringLiteral("btToRight"), QStringLiteral(">|*")},   {QStringLiteral("btToRightOnlyOne"), QStringLiteral(">|1")},
        {QStringLiteral("btResult"), QStringLiteral("->d")},    {QStringLiteral("btToStart"), QStringLiteral("->s")},
        {QStringLiteral("btPlan1"), QStringLiteral("1")},       {QStringLiteral("btOnePlan1"), QStringLiteral("2")},
        {QStringLiteral("btPlan2"), QStringLiteral("3")},       {QStringLiteral("btOnePlan2"), QStringLiteral("4")},
        {QStringLiteral("imRotate"), QStringLiteral("rot")},    {QStringLiteral("imRefresh"), QStringLiteral("ref")},
        {QStringLiteral("imMakeLines"), QStringLiteral("dep")}, {QStringLiteral("btFilter"), QStringLiteral("F")},
        {QStringLiteral("imGoto"), QStringLiteral("go")},       {QStringLiteral("imPrevOp"), QStringLiteral("<op")},
        {QStringLiteral("imNextOp"), QStringLiteral("op>")},    {QStringLiteral("imAnchors"), QStringLiteral("anc")},
        {QStringLiteral("btModify"), QStringLiteral("op")},     {QStringLiteral("imWorkplace"), QStringLiteral("%")},
        {QStringLiteral("imCapacity"), QStringLiteral("cap")},  {QStringLiteral("imReserve"), QStringLiteral("dl")},
        {QStringLiteral("btPrint"), QStringLiteral("tab")},     {QStringLiteral("imImport"), QStringLiteral("imp")},
    };
    return marks.value(name, name.left(2));
}
}  // namespace

// Message ids such as "25m" are resolved later through messages_->text; the table is parented to
// the window, so it is deleted along with it.
TF_Graf::TF_Graf(TF_JobUnit* engine, QWidget* parent)
    : QMainWindow(parent),
      engine_(engine),
      messages_(new MessageTable({{"1t", "Merota ver."},
                                  {"21m", kMsgConnectFailed},
                                  {"24m", kMsgConnectionInactive},
                                  {"25m", "(25) Job is not selected"},
                                  {"28m", "Move <- stop to"},
                                  {"29m", "Move -> start to"},
                                  {"30m", "(30) Move is not allowed to this position"},
                                  {"31m", "Save Scheduled jobs?"},
                                  {"32m", "Save Scheduled jobs, OK"},
                                  {"33m", "Do you want to show the form \"Scheduled data for workplaces\"?"},
                                  {"34m", "Do you want to reload workplaces?"},
                                  {"35m", "Reload was successful, you need to recalculate plan"},
                                  {"90m", "The data has been modified"}},
                                 this)) {
    setObjectName(QStringLiteral("F_Graf"));
    messages_->setObjectName(QStringLiteral("MsgList"));
    // The trailing slash lets later code append names directly, as in fPath + "mlog/".
    fPath = QDir::currentPath();
    if (!fPath.endsWith(QLatin1Char('/'))) fPath += QLatin1Char('/');
    // The title joins the "1t" text and the build's version macro.
    setWindowTitle(messages_->text(QStringLiteral("1t")) + QLatin1Char(' ') + QStringLiteral(MEROTA_VERSION));

    chart_ = new TChartView(*engine_, this);
    setCentralWidget(chart_);
    jobLine_ = new QLabel(this);
    jobLine_->setObjectName(QStringLiteral("lbStartStop"));
    // aSelectedTask keeps the last name the chart reported; btFromEndClick hands it to the job
    // properties dialog.
    connect(chart_, &TChartView::taskSelected, this, [this](const QString& name) {
        aSelectedTask = name;
        jobLine_->setText(chart_->JobLine());
    });
    // Queued: the shift runs after the mouse handler that asked for it has returned.
    connect(chart_, &TChartView::shiftRequested, this, [this](bool right) { Shift(right, 0, 0); },
            Qt::QueuedConnection);
    // The engine reads the selection through this callback. It captures this, so the destructor
    // clears it before the window goes away.
    engine_->setSelectedTaskSource([this] { return chart_->scene().Selected(); });
    F_zoom_ = new TF_zoom(this);
    // The zoom dialog sends a day width and row height in pixels; they are applied to the chart
    // before the redraw uses them.
    connect(F_zoom_, &TF_zoom::refreshRequested, this, [this](int dayW, int rowH) {
        chart_->SetZoom(dayW, rowH);
        MyRefresh();
    });
    stage_ = new QLabel(this);
    stage_->setObjectName(QStringLiteral("lbStage"));
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("pbProgress"));
    progress_->setMaximumWidth(240);
    // Hidden until showProgress has work to show; clearProgress hides it again after each command.
    progress_->setVisible(false);
    statusBar()->addWidget(jobLine_, 1);
    statusBar()->addWidget(stage_);
    statusBar()->addPermanentWidget(progress_);
    // The plan usage of the first days with work; its hint lists them day by day.
    auto* usage = new QToolButton(this);
    usage->setObjectName(QStringLiteral("LVyuz"));
    usage->setAutoRaise(true);
    statusBar()->addPermanentWidget(usage);
    // The button is the context object, so the connection ends when the button is destroyed. The
    // texts come ready-made from the engine fields.
    connect(engine_, &TF_JobUnit::usageChanged, usage, [this, usage] {
        usage->setText(engine_->fUsageText);
        usage->setToolTip(engine_->fUsageHint);
    });
    // The status-bar button passes 1; the Statistics menu entry passes 0 to the same handler.
    connect(usage, &QToolButton::clicked, this, [this] { WorkplaceUsageClick(1); });
    // Must come after engine_ and chart_ are set: the menus connect to engine signals and their
    // lambdas use the chart.
    createMenus();
    resize(1200, 800);

    // Installed last, after the status-bar widgets that showProgress writes to exist.
    engine_->setProgress([this](const QString& stage, int done, int total) { showProgress(stage, done, total); });
}

// Both callbacks capture this; empty functions stop the engine from calling into a destroyed
// window.
TF_Graf::~TF_Graf() {
    engine_->setProgress({});
    engine_->setSelectedTaskSource({});
    // The engine lets go of the connection before it closes.
    engine_->setDatabase(QSqlDatabase());
}

// Any of the four windows may be null; each connection below is made only for a non-null window,
// and commands that need a window check it again.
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
    // A changed job from the properties window is redrawn at once, whichever job it was.
    if (F_JobFromEnd) connect(F_JobFromEnd, &TF_JobFromEnd::jobChanged, this, [this](int) { MyRefresh(); });
}

void TF_Graf::createMenus() {
    QMenu* program = menuBar()->addMenu(QStringLiteral("Program"));
    // Checkable so that PressedAction can show it pressed for the length of a Start.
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
    // Both history actions start disabled; only the engine's historyButtonsChanged signal enables
    // them.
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
    QMenu* move = menuBar()->addMenu(QStringLiteral("Move operations"));
    btPrev_ = move->addAction(style()->standardIcon(QStyle::SP_MediaSeekBackward),
                              QStringLiteral("Move this task in front of the marked task"), this,
                              &TF_Graf::btPrevClick);
    btPrev_->setObjectName(QStringLiteral("btPrev"));
    btPrev_->setToolTip(btPrev_->text());
    // Checkable; ShowArmed sets both move buttons from fMoveButton, so the checked state always
    // follows the armed mode and not just the last click.
    btPrev_->setCheckable(true);
    btNext_ = move->addAction(style()->standardIcon(QStyle::SP_MediaSeekForward),
                              QStringLiteral("Move this task behind the marked task"), this, &TF_Graf::btNextClick);
    btNext_->setObjectName(QStringLiteral("btNext"));
    btNext_->setToolTip(btNext_->text());
    btNext_->setCheckable(true);
    plan->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Save or Load ..."), this,
                    &TF_Graf::SaveOrLoadClick);
    plan->addAction(QStringLiteral("Save completed plan"), this, &TF_Graf::SavePlanClick);
    // A command of this window redraws at its end (CloseChartChange keeps
    // the view and the selection); an engine command from elsewhere (the
    // sequence list, the job properties) is redrawn here.
    connect(engine_, &TF_JobUnit::planChanged, this, [this](const TPlanChange&) {
        if (ownRedraw_ == 0) MyRefresh();
    });

    createReportWindows();

    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    QAction* zoom = view->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    QStringLiteral("Zoom ..."), this, &TF_Graf::imZoomClick);
    zoom->setObjectName(QStringLiteral("imZoom"));
    zoom->setToolTip(QStringLiteral("Zoom"));
    QAction* compressed = view->addAction(QStringLiteral("Days filter (compressed time axis)"));
    compressed->setObjectName(QStringLiteral("cbPixView"));
    compressed->setCheckable(true);
    // Turning the compressed axis on uses the current fScreenDays; the day set itself is only
    // changed through the Start dialog.
    connect(compressed, &QAction::toggled, this, [this](bool on) {
        fPix = on;
        chart_->SetCompressed(fPix, fScreenDays);
        MyRefresh();
    });
    // Kept so that StartGantt can set the check under a QSignalBlocker without running the toggled
    // handler and its redraw.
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
    tools->addSeparator();
    tools->addAction(btPrev_);
    tools->addAction(btNext_);
    tools_ = tools;
    // GapClick modes: 6 is left all, 5 is left one, 4 is right all, 3 is right one. Shift reads 3
    // and 4 as rightward and 3 and 5 as a single task.
    const QString kGapLAll = QStringLiteral("Move all tasks from left to as close to the selected task one as possible");
    AddCommand(move, tools, "btLGaps", kGapLAll,
               QStringLiteral("Move all operations from left to as close to the selected task one as possible"),
               [this] { GapClick(6); });
    AddCommand(move, tools, "imgOneLGaps",
               QStringLiteral("Move only one tasks from left to as close to the selected task one as possible"),
               QStringLiteral("Move only one tasks from left to as close to the selected task"), [this] { GapClick(5); });
    AddCommand(move, tools, "btRGaps",
               QStringLiteral("Move all tasks from right to as close to the selected task one as possible"),
               QStringLiteral("Move all operations from right to as close to the selected task one as possible"),
               [this] { GapClick(4); });
    AddCommand(move, tools, "imgOneRGaps",
               QStringLiteral("Move only one task from right to as close to the selected task one as possible"),
               QStringLiteral("Move only one tasks from right to as close to the selected task"), [this] { GapClick(3); });
    const QString toLeft =
        QStringLiteral("Move all tasks from left to as close to the selected task one as possible, without conflict");
    AddCommand(move, tools, "btToLeft", toLeft, toLeft, [this] { btToLeftClick(false); });
    // With no menu and an empty caption the action is toolbar-only, and AddCommand uses the hint
    // as its text.
    AddCommand(nullptr, tools, "btToLeftOnlyOne", QString(),
               QStringLiteral("Move only one task from left to as close to the selected task one as possible, without "
                              "conflict"),
               [this] { btToLeftClick(true); });
    const QString toRight =
        QStringLiteral("Move all tasks from right to as close to the selected task one as possible, without conflict");
    AddCommand(move, tools, "btToRight", toRight, toRight, [this] { btToRightClick(false); });
    AddCommand(nullptr, tools, "btToRightOnlyOne", QString(),
               QStringLiteral("Move only one task from right to as close to the selected task one as possible, without "
                              "conflict"),
               [this] { btToRightClick(true); });
    AddCommand(move, tools, "btResult", QStringLiteral("Move this task to date ..."),
               QStringLiteral("Move this task to date  ..."), [this] { NotAvailable(QStringLiteral("Move this task to date")); });
    AddCommand(move, tools, "btToStart", QStringLiteral("Move this  task to start date"),
               QStringLiteral("Move task to start date"), [this] { NotAvailable(QStringLiteral("Move task to start date")); });

    QMenu* resolve = menuBar()->addMenu(QStringLiteral("Rescheduled"));
    tools->addSeparator();
    AddCommand(resolve, tools, "btPlan1", QStringLiteral("1. Simple resolve selected conflicts"),
               QStringLiteral("Simple resolve selected conflicts"), [this] { btPlan1Click(); });
    AddCommand(resolve, tools, "btOnePlan1", QStringLiteral("2. Simple resolve only selected conflict"),
               QStringLiteral("Simple resolve only selected conflict"), [this] { btOnePlan1Click(); });
    AddCommand(resolve, tools, "btPlan2", QStringLiteral("3. Resolve conflicts by tasks start"),
               QStringLiteral("Resolve conflicts by tasks start"), [this] { btPlan2Click(); });
    AddCommand(resolve, tools, "btOnePlan2", QStringLiteral("4. Resolve only selected conflict by tasks start"),
               QStringLiteral("Resolve only selected conflict by tasks start"), [this] { btOnePlan2Click(); });
    AddCommand(nullptr, tools, "imRotate", QString(), QStringLiteral("Rotation paralel tasks"),
               [this] { imRotateClick(); });

    tools->addSeparator();
    AddCommand(view, tools, "imRefresh", QStringLiteral("Refresh"), QStringLiteral("Refresh"),
               [this] { imRefreshClick(); });
    AddCommand(view, tools, "imMakeLines", QStringLiteral("View dependencies"), QStringLiteral("Dependencies"),
               [this] { NotAvailable(QStringLiteral("Dependencies")); });
    // Checkable, but btFilterClick and ClearWorkplaceFilter1Click set the check themselves, so it
    // shows whether a filter is active rather than the auto-toggle.
    btFilter_ = AddCommand(view, tools, "btFilter", QStringLiteral("Job filter"), QStringLiteral("Workplace Filter"),
                           [this] { btFilterClick(); });
    btFilter_->setCheckable(true);
    // No toolbar and an empty hint: reachable from the View menu only.
    AddCommand(view, nullptr, "ClearWorkplaceFilter1", QStringLiteral("Clear Workplace Filter "), QString(),
               [this] { ClearWorkplaceFilter1Click(); });
    for (const auto& [name, caption, hint] : {
             std::tuple{"imGoto", "Go to oparation machine line", "Go to the selected operation "},
             std::tuple{"imPrevOp", "Go to previous operation", "Previous operation"},
             std::tuple{"imNextOp", "Go to next operation", "Next operation"},
         }) {
        // The trimmed hint names the command in the "not available" box, so "Go to the selected
        // operation " appears without its trailing space.
        const QString what = QString::fromLatin1(hint).trimmed();
        AddCommand(view, tools, name, QString::fromLatin1(caption), QString::fromLatin1(hint),
                   [this, what] { NotAvailable(what); });
    }
    AddCommand(nullptr, tools, "imAnchors", QString(), QStringLiteral("Time anchors"),
               [this] { NotAvailable(QStringLiteral("Time anchors")); });
    AddCommand(nullptr, tools, "btModify", QString(), QStringLiteral("Operation modification"),
               [this] { NotAvailable(QStringLiteral("Operation modification")); });

    QMenu* stats = menuBar()->addMenu(QStringLiteral("Statistics"));
    for (const auto& [name, caption, hint] : {
             std::tuple{"imWorkplace", "Workplace usage  ...", "Workplace usage"},
             std::tuple{"imCapacity", "Capacity chart", "Capacity chart for workplace goups"},
             std::tuple{"imReserve", "Job deadlines ...", "Job deadlines"},
             std::tuple{"Workplaceoperation1", "Plan operations list ...", ""},
             std::tuple{"btPrint", "", "Table of scheduled plan"},
             std::tuple{"imImport", "Imported data ...", "Imported data"},
         }) {
        // Uses the hint, or the caption when the hint is empty, with "..." removed; for example
        // "Plan operations list ..." becomes "Plan operations list".
        const QString what = QString::fromLatin1(*hint ? hint : caption).remove(QStringLiteral("...")).trimmed();
        // Every entry defaults to the "not available" box; the four names matched below replace it
        // with their real handlers.
        std::function<void()> run = [this, what] { NotAvailable(what); };
        if (!std::strcmp(name, "imWorkplace")) run = [this] { WorkplaceUsageClick(0); };
        if (!std::strcmp(name, "imCapacity")) run = [this] { CapacityChartClick(); };
        if (!std::strcmp(name, "imReserve")) run = [this] { JobDeadlinesClick(); };
        if (!std::strcmp(name, "Workplaceoperation1")) run = [this] { PlanOperationsClick(); };
        // An empty caption keeps the entry off the menu (btPrint), and an empty hint keeps it off
        // the toolbar (Workplaceoperation1).
        AddCommand(*caption ? stats : nullptr, *hint ? tools : nullptr, name, QString::fromLatin1(caption),
                   QString::fromLatin1(hint), std::move(run));
    }
    QMenu* about = menuBar()->addMenu(QStringLiteral("About"));
    for (const auto& [name, caption, hint] : {
             std::tuple{"imHelp", "Help ...", "Help, homepage"},
             std::tuple{"imVersion", "Program version ...", "Version "},
             std::tuple{"Image7", "Language ", "Language "},
         }) {
        const QString what = QString::fromLatin1(hint).trimmed();
        AddCommand(about, nullptr, name, QString::fromLatin1(caption), QString::fromLatin1(hint),
                   [this, what] { NotAvailable(what); });
    }
    historyBack_->setObjectName(QStringLiteral("btPrevHistory"));
    historyBack_->setToolTip(QStringLiteral("Move back to previous state"));
    // The standard Undo key steps back; Ctrl+Shift+Z and Ctrl+Y both step forward.
    historyBack_->setShortcut(QKeySequence::Undo);
    historyForward_->setObjectName(QStringLiteral("btNextHistory"));
    historyForward_->setToolTip(QStringLiteral("Move forward to next state"));
    historyForward_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Page Up / Page Down move the chart by the rows it shows.
    for (const auto& [key, sign] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
        auto* page = new QAction(this);
        page->setShortcut(key);
        connect(page, &QAction::triggered, this, [this, sign] {
            QScrollBar* v = chart_->S_V;
            // Moves by the rows the chart reports per page. std::max keeps the step at 1 or more,
            // so a page size of 0 still scrolls one row.
            v->setValue(v->value() + sign * std::max(1, chart_->scene().layout.rows.aRowPage));
        });
        addAction(page);
    }
    // Escape disarms a pending move-in-front or move-behind and cancels a drag in the chart.
    auto* esc = new QAction(this);
    esc->setShortcut(Qt::Key_Escape);
    connect(esc, &QAction::triggered, this, &TF_Graf::CancelMove);
    addAction(esc);
}

// Creates the action, names it, and puts it on the menu when a caption is given and on the toolbar
// when a hint is given. The action is returned so callers can keep it, as btFilter_ is.
QAction* TF_Graf::AddCommand(QMenu* menu, QToolBar* bar, const char* name, const QString& caption,
                             const QString& hint, std::function<void()> run) {
    // A toolbar-only command has no caption, so its hint also serves as the action's text.
    auto* action = new QAction(caption.isEmpty() ? hint : caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) action->setToolTip(hint);
    // CommandAborted is caught inside the slot so it never unwinds through Qt's signal dispatch;
    // the engine has already shown its message. Other exceptions are not caught here.
    connect(action, &QAction::triggered, this, [run = std::move(run)] {
        try {
            run();
        } catch (const CommandAborted&) {
            // Shown by the engine; the command ends here.
        }
    });
    if (menu && !caption.isEmpty()) menu->addAction(action);
    if (bar && !hint.isEmpty()) {
        // Toolbar entries get a drawn mark icon, so the toolbar never falls back to long text
        // captions.
        action->setIcon(MarkIcon(CommandMark(action->objectName())));
        bar->addAction(action);
    }
    return action;
}

void TF_Graf::NotAvailable(const QString& what) {
    InformationBox(QStringLiteral("%1: this window is not available yet.").arg(what));
}

// False, with a warning box, when nothing is selected; also false when the bar name does not parse
// into a full record or its times are not found in the schedule. d may be partly filled on false.
bool TF_Graf::SelectedTask(TTaskDataRec& d) {
    if (!NeedsSelection()) return false;
    return ParseBarName(chart_->scene().Selected(), d).full() && FillTaskTimes(engine_->fSchedule, d);
}

// The mode travels to Shift in chart_->fMoveButton. Clearing aOldSelectedTask makes Shift use the
// selection alone and skips its same-task rule.
void TF_Graf::GapClick(int mode) {
    if (!NeedsSelection()) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    chart_->fMoveButton = mode;
    Shift(mode == 3 || mode == 4, 0, 0);
}

void TF_Graf::btPlan1Click() {
    BusyCursor busy;
    // Pending sequences in fAddNT take priority: the whole plan is scheduled and the selection is
    // ignored, and nothing needs to be selected.
    if (!engine_->fAddNT.empty()) {
        engine_->CapScheduleAll();
        MyRefresh();
        return;
    }
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    const TIndRec at = engine_->FindOpRec(d.op);
    // A negative job index means the selected operation is not in the engine's records; nothing
    // changes and nothing is shown.
    if (at.jobi < 0) return;
    engine_->CapSchedule(at.jobi, at.nti, at.opi);
    CloseChartChange(-1, d.job, d.op);
}

void TF_Graf::btOnePlan1Click() {
    TTaskDataRec d;
    // The empty-plan test runs first, so with no jobs the command ends silently, without the
    // no-selection warning.
    if (engine_->fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    engine_->CapOneSchedule(d.wpi, d.taski);
    CloseChartChange(-1, d.job, d.op);
}

void TF_Graf::btPlan2Click() {
    TTaskDataRec d;
    if (engine_->fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    BusyCursor busy;
    // Closes its own history step.
    engine_->CapScheduleByStart(d.wpi, d.taski);
    // A plain redraw instead of CloseChartChange, because the engine has already closed the
    // history step.
    MyRefresh();
}

void TF_Graf::btOnePlan2Click() {
    TTaskDataRec d;
    if (engine_->fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    BusyCursor busy;
    engine_->CapOneScheduleByStart(d.wpi, d.taski);
    CloseChartChange(-1, d.job, d.op);
}

void TF_Graf::imRotateClick() {
    TTaskDataRec d;
    if (engine_->fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    // Only the display rows change: no conflict check, which would sort them back.
    engine_->Rotation(d.wpi, d.taski);
    MyRefresh();
}

void TF_Graf::btToLeftClick(bool pOne) {
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    // pOne picks a single task instead of all tasks on the left; the engine does the moving, and
    // CloseChartChange records and redraws it.
    engine_->CapCompactLeft(d, pOne);
    CloseChartChange(-1, d.job, d.op);
}

void TF_Graf::btToRightClick(bool pOne) {
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    engine_->CapCompactRight(d, pOne);
    CloseChartChange(-1, d.job, d.op);
}

// Re-runs the engine's check over every row without a history entry. The block ends the edit and
// the OwnRedraw before the redraw, so the chart is drawn exactly once.
void TF_Graf::imRefreshClick() {
    {
        // A re-check: rows may change, nothing goes into the history.
        const OwnRedraw own(ownRedraw_);
        TPlanEdit edit(*engine_, {TPlanEdit::kAllRows, false, 1, false, false});
        edit.commit();
    }
    // Shows every job again even if the chart was limited to one.
    chart_->scene().onlyJob = false;
    MyRefresh();
}

// Acts as a toggle: an active filter is cleared; otherwise the chart is limited to the workplaces
// the engine lists for the selected task's job.
void TF_Graf::btFilterClick() {
    // Qt has already toggled the check on click, so every early return sets it back explicitly.
    if (engine_->fSchedule.jobcnt <= 0) {
        btFilter_->setChecked(false);
        return;
    }
    if (!chart_->scene().layout.rows.fFilterWP.isEmpty()) {
        ClearWorkplaceFilter1Click();
        return;
    }
    TTaskDataRec d;
    if (!SelectedTask(d)) {
        btFilter_->setChecked(false);
        return;
    }
    fFilterWP = engine_->FilterWP(d.job);
    // The window's copy and the scene's copy are kept equal; the scene's copy is what the chart
    // draws and what the toggle test above reads.
    chart_->scene().layout.rows.fFilterWP = fFilterWP;
    MyRefresh();
    chart_->scene().SetWorkLineRow(-1);
    // If the job touches no workplace the engine reports, the filter stays empty and the button is
    // shown unchecked.
    btFilter_->setChecked(!fFilterWP.isEmpty());
}

void TF_Graf::ClearWorkplaceFilter1Click() {
    // Redraws only when a filter was active; the button is unchecked either way.
    if (!chart_->scene().layout.rows.fFilterWP.isEmpty()) {
        fFilterWP.clear();
        chart_->scene().layout.rows.fFilterWP.clear();
        chart_->scene().SetWorkLineRow(-1);
        MyRefresh();
    }
    btFilter_->setChecked(false);
}

bool TF_Graf::NeedsSelection() {
    if (!chart_->scene().Selected().isEmpty()) return true;
    WarningBox(messages_->text(QStringLiteral("25m")));
    return false;
}

// Only modes 1 (in front) and 2 (behind) show as armed: they check their button, give the chart a
// cross cursor, and put a hint in the status bar. Gap modes 3 to 6 and the drag value -1 show as
// unarmed.
void TF_Graf::ShowArmed() {
    const int armed = chart_->fMoveButton;
    btPrev_->setChecked(armed == 1);
    btNext_->setChecked(armed == 2);
    chart_->Pa2->setCursor(armed == 1 || armed == 2 ? Qt::CrossCursor : Qt::ArrowCursor);
    if (armed == 1)
        stage_->setText(QStringLiteral("Click the task to move the selected one in front of (Esc cancels)"));
    else if (armed == 2)
        stage_->setText(QStringLiteral("Click the task to move the selected one behind (Esc cancels)"));
    else
        stage_->clear();
}

void TF_Graf::btPrevClick() {
    // Arms only with a selection. Otherwise the mode becomes 0 and ShowArmed unchecks the button
    // that Qt has just checked.
    chart_->fMoveButton = NeedsSelection() ? 1 : 0;
    ShowArmed();
}

void TF_Graf::btNextClick() {
    chart_->fMoveButton = NeedsSelection() ? 2 : 0;
    ShowArmed();
}

void TF_Graf::CancelMove() {
    // Only the two armed modes are reset; other values in fMoveButton are left as they are, while
    // any drag in progress is always cancelled.
    if (chart_->fMoveButton == 1 || chart_->fMoveButton == 2) chart_->fMoveButton = 0;
    chart_->CancelDrag();
    ShowArmed();
}

// Moves task T to target minute p. pDate > 0 forces the target, and pTurned counts how many times
// the direction has been turned over, so the call recurses at most once. The target is found in
// one of three ways: from the drag positions, from the selected task alone (compact or no marked
// task), or from a task M that the moved task is placed against.
void TF_Graf::Shift(bool right, std::int32_t pDate, int pTurned) {
    TChartView& v = *chart_;
    const int button = v.fMoveButton;
    // Whatever happens below, the armed command is used up.
    struct Disarm {
        TF_Graf* w;
        ~Disarm() {
            w->chart_->fMoveButton = 0;
            w->ShowArmed();
        }
    } disarm{this};
    const QString selected = v.scene().Selected();
    if (selected.isEmpty()) {
        WarningBox(messages_->text(QStringLiteral("25m")));
        return;
    }
    // Gap modes 3 to 6 come from GapClick; 3 and 5 move a single task.
    const bool compact = button >= 3 && button <= 6;
    const bool one = button == 3 || button == 5;
    const TScheduleRec& s = engine_->fSchedule;
    auto taskData = [&s](const QString& name, TTaskDataRec& d) {
        return ParseBarName(name, d).full() && FillTaskTimes(s, d);
    };
    TTaskDataRec T, M;
    bool haveM = false;
    std::int32_t p = 0;
    const QString old = v.aOldSelectedTask;
    // A drag (button -1) or the second pass of a turned shift takes its target from dragStart for
    // a rightward shift or dragStop for a leftward one, which the first pass set just before
    // recursing.
    if (pTurned > 0 || button == -1) {
        // A drag (or the turned-over half of a shift): the selection moves to the shown time.
        v.aOldSelectedTask.clear();
        if (!taskData(selected, T)) return;
        p = right ? v.dragStart : v.dragStop;
    } else if (old.isEmpty() || compact) {
        if (!taskData(selected, T)) return;
        // Targets from the task's own times. Right-all (4) targets T.start and right-one (3)
        // T.stopMa; left-all (6) targets T.stop and left-one (5) T.start.
        p = right ? (one ? T.stopMa : T.start) : (one ? T.start : T.stop);
    } else {
        // Here T is the earlier-marked task that moves and M is the task now selected. Rightward,
        // T starts at M.stopMa; leftward, T must end at M.start.
        if (!taskData(old, T) || !taskData(selected, M)) return;
        haveM = true;
        if (right) {
            p = M.stopMa;
            if (T.job == M.job) {
                const TTaskRec& mt = s.wpp[static_cast<std::size_t>(M.wpi)].task[static_cast<std::size_t>(M.taski)];
                // Within one job, when M's tij is below its td, the earlier of M.stop and M.stopMa
                // is used; otherwise it is M.stop.
                p = mt.tij < mt.td ? std::min(M.stop, M.stopMa) : M.stop;
            }
        } else {
            p = M.start;
        }
    }
    if (pDate > 0) p = pDate;
    // Marking a task and then selecting that same task again, with no date, drag or turn, asks the
    // engine for the target of shifting that operation by itself.
    if (pTurned == 0 && pDate == 0 && !old.isEmpty() && old == selected && button != -1)
        p = right ? engine_->RShift_Start(T.op, false) : engine_->LShift_StopMa(T.op, false);
    // Without a marked task (a drag, a compact, a date) it counts as another job.
    const bool sameJob = haveM && T.job == M.job;
    // A copy taken by value, so the engine calls below cannot change the values read from it.
    const TTaskRec task = s.wpp[static_cast<std::size_t>(T.wpi)].task[static_cast<std::size_t>(T.taski)];
    const bool found = engine_->FindOpRec(T.op).opi >= 0;
    const std::int32_t end = std::max(T.stop, T.stopMa);
    // Rightward the target may not lie before T.start; leftward it may not lie after T's later
    // end. For example, with T.start at 1000 a rightward target of 900 is on the wrong side.
    const bool wrongSide = right ? p < T.start : end < p;
    // Only on the first pass, and only for an operation the engine knows. The target is converted
    // into the opposite shift's drag field, T's bar is selected again, and the shift is redone the
    // other way with pTurned 1, which reads that field.
    if (wrongSide && found && pTurned == 0) {
        // The wish lies on the other side: the opposite shift does the work.
        TTransRec tr;
        if (right) {
            engine_->TimeToMaFromStartMin(T.wp, 0, p, task.td, task.td, task.ts, tr);
            // Within one job the drag target is the machine stop; for another job it is the stop
            // including transport.
            v.dragStop = sameJob ? tr.Stop : tr.StopMa;
        } else {
            // Within one job the conversion gets the smaller and larger of td and tij; otherwise
            // td is passed for both.
            const int d1 = sameJob ? std::min(task.td, task.tij) : task.td;
            const int d2 = sameJob ? std::max(task.td, task.tij) : task.td;
            engine_->TimeToMaFromEndMin(T.wp, 0, p, d1, d2, task.ts, tr);
            v.dragStart = tr.Start;
        }
        v.scene().Select(BarName(s, T.wpi, T.taski));
        Shift(!right, 0, pTurned + 1);
        return;
    }
    // Either the turned-over pass is still on the wrong side or the operation was not found: the
    // move is refused with message 30 and the chart redrawn.
    if (wrongSide) {
        WarningBox(messages_->text(QStringLiteral("30m")));
        MyRefresh();
        return;
    }
    const int jobi = engine_->FindJob(T.job);
    const TIndRec at = engine_->FindOpRec(T.op);
    // A job or sequence that cannot be found ends the command silently; the guard still disarms.
    if (jobi < 0 || at.nti < 0) return;
    BusyCursor busy;
    int color = T.color;
    // The task's own colour is used unless its workplace is 0 or the colour is below 1; then the
    // job's colour is used.
    if (T.wp == 0 || color < 1) color = engine_->fJobList[static_cast<std::size_t>(jobi)].color;
    if (right) {
        engine_->SimpleAddJobFromStart(T.job, p, T.op, one, compact, 1, -1);
    } else {
        std::int32_t stop = p;
        TTransRec tr;
        // Within one job, with differing tij and td, the stop is converted to a start and back
        // with td and tij, so that stop becomes the converted Stop.
        if (sameJob && task.tij != task.td) {
            engine_->TimeToMaFromEndMin(T.wp, 0, stop, task.td, task.tij, task.ts, tr);
            engine_->TimeToMaFromStartMin(T.wp, 0, tr.Start, task.td, task.tij, task.ts, tr);
            stop = tr.Stop;
        }
        if (task.tij != task.td) {
            // The target is where the machine's work ends; the engine wants the stop with transport.
            engine_->TimeToMaFromEndMin(T.wp, 0, stop, task.td, task.td, task.ts, tr);
            engine_->TimeToMaFromStartMin(T.wp, 0, tr.Start, task.td, task.tij, task.ts, tr);
            stop = tr.Stop;
        }
        engine_->SimpleAddJobFromEnd(T.job, stop, T.op, one, compact, true, 1, -1);
    }
    // The job's sequence is put back into the schedule with the chosen colour after the engine has
    // placed it.
    engine_->AddNTToSchedule(jobi, at.nti, color);
    CloseChartChange(T.wpi, T.job, T.op);
}

// The view's start time and top row are read before the edit, so that after the commit GrafRefresh
// can redraw at the same place, with job and op selected again.
void TF_Graf::CloseChartChange(int wpi, std::int32_t job, std::int32_t op) {
    const std::int32_t h = chart_->ViewStart();
    const int row = chart_->ViewRow();
    {
        const OwnRedraw own(ownRedraw_);
        // wpi, and -1 from most callers, go into the edit; note(job) hands the moved job to the
        // edit before the commit.
        TPlanEdit edit(*engine_, {wpi, true, 1, false});
        edit.note(job);
        edit.commit();
    }
    // Compressed-axis settings are reapplied before every redraw because a Start may have changed
    // fScreenDays.
    chart_->SetCompressed(fPix, fScreenDays);
    chart_->GrafRefresh(0, h, row);
    chart_->SetSelected(job, op);
    jobLine_->setText(chart_->JobLine());
    clearProgress();
}

void TF_Graf::showProgress(const QString& stage, int done, int total) {
    // The stage in words; the steps inside a stage keep its text.
    const QString label = StageLabel(stage);
    if (!label.isEmpty()) stage_->setText(label);
    // During a Start the bar stays visible even without a count. A total of 0 gives the range 0 to
    // 0, which QProgressBar shows as a busy bar.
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
    // Only the first show starts the program; FormActivate clears fFirst, so later shows do
    // nothing.
    if (!fFirst) return;
    // After the window is on screen, so that boxes have a parent to sit over.
    QTimer::singleShot(0, this, [this] {
        // A FatalError from startup ends the event loop with exit code 1 instead of leaving a
        // window with no database.
        try {
            FormActivate();
        } catch (const FatalError&) {
            QCoreApplication::exit(1);
        }
    });
}

// The dialog's date as a day value plus the time as a fraction of 86400000 ms; for example, 06:00
// adds 0.25.
double TF_Graf::dialogStart() const {
    const QTime t = F_Start->ShTime->time();
    return DateToDt(F_Start->dtDate->date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

// Order matters: connect, take the lock, give the connection to the engine, update the database,
// start the engine, then set the plan start, reload workplaces and load the stored start. A failed
// connection or lock throws FatalError, which showEvent turns into an exit.
void TF_Graf::FormActivate() {
    if (!fFirst) return;
    fPix = false;
    fLastWorkLine.row = -1;
    fFilterWP.clear();
    fFirst = false;
    F_Start->dtDate->setDate(QDate::currentDate());
    F_Start->ShTime->setTime(QTime(0, 0));
    // Clears what the engine would save before anything is loaded.
    engine_->ClearToSave();

    fPathLog = fPath + QStringLiteral("mlog/");
    QDir().mkpath(fPathLog);
    // Lets the window paint before the connection, which can take time.
    QCoreApplication::processEvents();

    if (!connection_.ConnectDatabase(fPath, messages_)) {
        ErrorBox(messages_->text(QStringLiteral("21m")));
        throw FatalError(messages_->text(QStringLiteral("21m")));
    }
    // One Merota plans on a database at a time; the lock lives as long as the connection.
    QString lockError;
    // The question box lets the planner retry while another holder keeps the lock. A false answer
    // gives up.
    const LockOutcome lock = HoldPlanningLock(
        connection_, fLockWaitSeconds,
        [](const QString& text) { return QuestionBox(text + QStringLiteral("\r\n\r\nTry again? (No quits Merota.)")); },
        &lockError);
    // Every outcome other than Held ends the program; only Failed shows lockError first. The
    // connection is closed before the throw.
    if (lock != LockOutcome::Held) {
        if (lock == LockOutcome::Failed) ErrorBox(lockError);
        connection_.close();
        throw FatalError(lockError);
    }
    engine_->setDatabase(connection_.db(), connection_.fServer());
    connection_.DBUpdate(fPath);

    try {
        engine_->StartUp();
    } catch (const CommandAborted&) {
        // The box has been shown; the planner can still reach the data to mend it.
    }

    // The dialog's start, rounded to a whole minute.
    const std::int32_t t = DtToMin(dialogStart());
    // Converting to whole minutes and back puts a whole-minute time in the dialog.
    F_Start->dtDate->setDate(DtToDate(MinToDt(t)));
    F_Start->ShTime->setTime(DtToTime(MinToDt(t)));
    // The engine gets midnight of the dialog's day, not the dialog's exact time.
    engine_->SetPlanStart(DtToMin(wholeDays(dialogStart())));

    const QString upgrade = connection_.UpgradeSaveTable();
    // A failed upgrade of the save table is reported but does not stop startup.
    if (!upgrade.isEmpty()) ErrorBox(QStringLiteral("Error alter table: ") + upgrade);

    ReloadWorkplaces();
    SetStartDate(true);
}

void TF_Graf::ReloadWorkplaces() {
    fFilterWP.clear();
    try {
        // The list is loaded from 60 days before the start day; for example, a start day D loads
        // from D - 60.
        engine_->LoadWPListFromStart(wholeDays(dialogStart()) - 60);
        // Workplaces new in the list get their rows; placed tasks stay where they are.
        engine_->AddAllWp();
        engine_->CreateWpTempo();
    } catch (const CommandAborted&) {
    }
}

bool TF_Graf::checkDayFilter(const QString& filter) {
    // Day types are loaded first, so the check sees the current ones. The filter passes when
    // FirstInvalidDayFilterChar reports a negative position, that is, every character is a known
    // day type.
    engine_->LoadDays();
    return FirstInvalidDayFilterChar(filter, [this](QChar c) { return engine_->FindDaysType(c.unicode()) >= 0; }) < 0;
}

void TF_Graf::imStartAppClick() {
    // Re-entry guard: a Start already running, including one from startup, ignores the click.
    if (fStartGanttNow) return;
    engine_->ClearToSave();
    PressedAction pressed(startAction_);
    fStartedGantt = true;
    fStartGanttNow = true;
    fLastWorkLine.row = -1;
    fFilterWP.clear();
    aSelectedTask.clear();
    // The dialog is filled from the current state; the days field can only be edited while the
    // compressed axis is on.
    F_Start->Edit1->setText(fScreenDays);
    F_Start->cbPix->setChecked(fPix);
    F_Start->Edit1->setEnabled(fPix);
    F_Start->lbModify->clear();

    // Only OK with fResult 1 runs the Start; any other close leaves the plan unchanged.
    const bool ok = F_Start->exec() == QDialog::Accepted && F_Start->fResult == 1;
    try {
        if (ok) {
            bool filterOk = true;
            // fPix becomes true again only if the box is checked and the day filter checks out.
            fPix = false;
            if (F_Start->cbPix->isChecked()) {
                const QString filter = NormalizeDayFilter(F_Start->Edit1->text());
                // An invalid filter stops the Start: nothing is stored and the chart is not
                // rebuilt.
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
                // The start and day filter are stored in the database. A storing error is shown,
                // but the Start still goes on.
                if (!StoreStart(engine_->database(), DtToMin(start), fScreenDays, F_Start->cbPix->isChecked(),
                                &error))
                    ErrorBox(error);
                SetStartDate(false);
            }
        }
    } catch (const CommandAborted&) {
        // Shown by the engine; the Start ends here and the program goes on.
    }
    // Reset here as well as inside SetStartDate, so a cancelled dialog or a refused filter also
    // clears the flag and hides the bar.
    fStartGanttNow = false;
    stage_->clear();
    progress_->setVisible(false);
}

// With pLoad, the start and day filter come from what StoreStart saved, or today when none is
// stored; otherwise they come from the dialog. In both cases the engine's plan start is set and
// StartGantt rebuilds the chart.
void TF_Graf::SetStartDate(bool pLoad) {
    PressedAction pressed(startAction_);
    BusyCursor busy;
    fStartGanttNow = true;
    // Lets the pressed Start button and the busy cursor paint before the long work begins.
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
            // A stored filter that fails the check is shown in the dialog with an error box, and
            // the axis stays uncompressed.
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
        // An empty filter keeps the previous fScreenDays.
        if (filter.trimmed().isEmpty()) filter = fScreenDays;
        fScreenDays = filter;
        aSelectedTask.clear();
        engine_->SetPlanStart(DtToMin(start));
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
    // fStartedGantt is set even if the engine throws on the way out.
    struct Finish {
        TF_Graf* w;
        ~Finish() { w->fStartedGantt = true; }
    } finish{this};
    // Reads the dialog, which SetStartDate has already filled, so the Start runs from the start it
    // has just chosen.
    engine_->StartGantt(DtToMin(dialogStart()));
    if (F_JobNT) F_JobNT->fFolder = fPath;
    // A Start shows the new plan from its beginning.
    chart_->SetCompressed(fPix, fScreenDays);
    if (fPixAction_) {
        // The blocker keeps the toggled handler, and its extra redraw, from running while the
        // action is synced with fPix.
        const QSignalBlocker block(fPixAction_);
        fPixAction_->setChecked(fPix);
    }
    // Drawn from the plan's fStartAt on row 1, with no task selected.
    chart_->GrafRefresh(0, engine_->fStartAt, 1);
    chart_->SelectTask(QString());
}

void TF_Graf::MyRefresh() {
    chart_->SetCompressed(fPix, fScreenDays);
    chart_->MyRefresh();
    jobLine_->setText(chart_->JobLine());
    // A redraw also queues a redraw of the capacity chart, so it follows the plan.
    PostCapacityChartRedraw();
}

void TF_Graf::imZoomClick() {
    if (!F_zoom_) return;
    // Resetting the dialog to the applied zoom redraws only when ResetToApplied reports true; the
    // dialog is shown without blocking.
    if (F_zoom_->ResetToApplied()) MyRefresh();
    F_zoom_->show();
    F_zoom_->raise();
}

void TF_Graf::SaveChartImageClick() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart as image"), fPath,
                                                      QStringLiteral("PNG image (*.png);;PDF document (*.pdf)"));
    if (file.isEmpty()) return;
    bool ok = false;
    // Only a .pdf ending, in any case, writes PDF; every other name is written as PNG data.
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(file);
        // Page size equal to the widget size in points, with no margins and a resolution of 72
        // dpi, so one point is one pixel of the widget.
        pdf.setPageSize(QPageSize(chart_->size(), QPageSize::Point));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setResolution(72);
        QPainter painter;
        if (painter.begin(&pdf)) {
            chart_->render(&painter);
            // Success is taken from painter.end(), which reports whether the PDF was written.
            ok = painter.end();
        }
    } else {
        ok = chart_->grab().save(file, "PNG");
    }
    if (!ok) ErrorBox(QStringLiteral("The chart could not be written to %1.").arg(file));
}

void TF_Graf::imJobNTClick() {
    // Not available during a Start or without the sequences window; the window is shown modally.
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
    {
        const OwnRedraw own(ownRedraw_);
        // The dialog opens only when Prepare accepts the selected task name; the guard holds
        // ownRedraw_ while it is open, and one redraw follows.
        if (F_JobFromEnd && F_JobFromEnd->Prepare(aSelectedTask)) F_JobFromEnd->exec();
    }
    MyRefresh();
}

// pSmer is -1 for back and 1 for forward, as the two history actions pass.
void TF_Graf::HistoryClick(int pSmer) {
    {
        const OwnRedraw own(ownRedraw_);
        engine_->HistoryStep(pSmer);
    }
    clearProgress();
    MyRefresh();
}

void TF_Graf::SaveOrLoadClick() {
    if (!F_Save) return;
    F_Save->exec();
    // fResult says what the dialog chose; Save writes the jobs under the name given there.
    if (F_Save->fResult == TF_Save::Result::Save) {
        engine_->XSaveJobs(F_Save->saveName());
    } else if (F_Save->fResult == TF_Save::Result::Load) {
        const QDateTime start = F_Save->currentSaveStart();
        int loaded = -1;
        {
            const OwnRedraw own(ownRedraw_);
            loaded = engine_->LoadSavedPlan(F_Save->currentSaveId());
        }
        // A negative result means the load failed; the dialog's start and the success box are
        // applied only when it succeeds.
        if (loaded >= 0) {
            // The saved start reaches the dialog only when the save has one.
            if (start.isValid()) {
                F_Start->dtDate->setDate(start.date());
                F_Start->ShTime->setTime(start.time());
            }
            engine_->SynchronJobNT(fPath);
            clearProgress();
            InformationBox(QStringLiteral("Load OK"));
        }
    }
    // Runs whatever the dialog chose, even on cancel.
    clearProgress();
    MyRefresh();
}

QString TF_Graf::CompletedPlanName(const QDateTime& at) {
    // "PLAN" followed by 14 digits, year through seconds, so names made at least a second apart
    // differ.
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
        // The busy cursor ends with this block, before the message boxes appear.
        BusyCursor busy;
        // Each step shows its own error; after one the success is not claimed.
        saved = engine_->SavePlan() >= 0 &&
                engine_->XSaveJobs(CompletedPlanName(QDateTime::currentDateTime())) > 0;
    }
    clearProgress();
    if (!saved) return;
    InformationBox(messages_->text(QStringLiteral("32m")));
    // On success, the planner may open the plan operations list at once.
    if (QuestionBox(messages_->text(QStringLiteral("33m")))) PlanOperationsClick();
}

void TF_Graf::meReload1Click() {
    if (!QuestionBox(messages_->text(QStringLiteral("34m")))) return;
    // Clears the window's workplace filter and reloads; placed tasks are not rescheduled, which is
    // why message 35 asks for a recalculation.
    ReloadWorkplaces();
    MyRefresh();
    InformationBox(messages_->text(QStringLiteral("35m")));
}

void TF_Graf::ReloadJobsdata1Click() {
    // Not available during a Start or without the jobs window.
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
    // sender() is the triggering action; disabling it blocks a second click while the check runs.
    // It is null if the slot is called without a QAction.
    auto* action = qobject_cast<QAction*>(sender());
    if (action) action->setEnabled(false);
    BusyCursor busy;
    try {
        // The "OK" box appears only when the check returns true.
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
    // Starts the same program with the same arguments, minus the program name, in the current
    // directory; on failure this instance keeps running.
    if (!QProcess::startDetached(program, QCoreApplication::arguments().mid(1), QDir::currentPath())) {
        ErrorBox(QStringLiteral("Restart failed: %1 could not be started.").arg(program));
        return false;
    }
    // The new instance takes over the managed database server when this one closes.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

}  // namespace merota
