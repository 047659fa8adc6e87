/*
 * The main planning window: it builds the chart, the status bar, every command, the menus and the
 * toolbar, and routes the planner's commands to the engine. AddCommand registers each QAction
 * under its object name in commands_, and the menus, the toolbar and the shortcuts then fetch the
 * actions by those names. Most engine commands go through RunChartCommand: it saves the chart's
 * view, raises ownRedraw_ so the planChanged handler skips its own redraw, and then redraws only
 * what changed and selects the operation again. The first show posts FormActivate, which connects
 * the database, takes the planning lock, records and applies the texts, and runs the engine's
 * start-up. Long resolutions run under RunStoppable, whose application event filter holds back
 * input except for the Stop button.
 */
#include "ui/main/graf.h"
#include "ui/main/findbar.h"
#include "ui/main/helppage.h"
#include "ui/widgets/busycursor.h"
#include "ui/language/langdialog.h"
#include "ui/language/translation.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/statistics/joblines.h"
#include "engine/statistics/planreport.h"
#include "engine/statistics/stagetimer.h"
#include "engine/statistics/verifier.h"
#include "engine/schedule/startrun.h"
#include "engine/improve/improve.h"
#include "gantt/deplines.h"
#include "ui/chart/anchors.h"
#include "ui/chart/chartview.h"
#include "ui/editors/editdialog.h"
#include "ui/scheduling/improvedialog.h"
#include "ui/chart/jobfromend.h"
#include "ui/scheduling/jobntwindow.h"
#include "ui/scheduling/jobwindow.h"
#include "ui/chart/movedialog.h"
#include "ui/chart/netdialog.h"
#include "ui/chart/opmodify.h"
#include "ui/editors/machine.h"
#include "ui/scheduling/savedialog.h"
#include "ui/scheduling/startdialog.h"
#include "ui/scheduling/verifywindow.h"
#include "ui/scheduling/whylate.h"
#include "ui/chart/zoomdialog.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QUrl>
#include <memory>
#include <QDir>
#include <QHash>
#include <QKeyEvent>
#include <QIcon>
#include <QPixmap>
#include <QFileDialog>
#include <QPainter>
#include <QMenuBar>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace merota {

namespace {
// Shows a command's toolbar button as pressed while the command runs.
class PressedAction {
public:
    // Checks the action for the lifetime of this object and unchecks it on every way out,
    // exceptions included. A null action is ignored.
    explicit PressedAction(QAction* action) : action_(action) {
        if (action_) action_->setChecked(true);
    }
    ~PressedAction() {
        if (action_) action_->setChecked(false);
    }
    // Copying is deleted, so only one object ever unchecks the action.
    PressedAction(const PressedAction&) = delete;
    PressedAction& operator=(const PressedAction&) = delete;

private:
    QAction* action_;
};

// Rounds down to a whole day, also below zero: 3.75 gives 3 and -0.5 gives -1.
double wholeDays(double dt) { return std::floor(dt); }

// The drawn image of a command: its short mark, so that the toolbar shows
// images, not long captions, also where no icon theme is installed.
QIcon MarkIcon(const QString& mark) {
    // Paints a 32×32 transparent pixmap with a framed rounded square and the mark centred in it.
    // Marks longer than two characters use 12-pixel text, others 15: "run" gets 12, "jl" gets 15.
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 80, 110), 2));
    p.setBrush(QColor(235, 240, 248));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont f(QStringLiteral("Liberation Sans Narrow"));
    f.setPixelSize(mark.size() > 2 ? 12 : 15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(30, 40, 60));
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, mark);
    return QIcon(pm);
}

// The toolbar, left to right ("-" a separator): each command's icon in the
// freedesktop naming, its drawn mark for a system without the icon, and a
// badge for commands that share an icon and differ in how much they move
// ("*" all tasks, "1" only one) or in their number in the menu. The tooltip
// is the command's hint from createMenus.
struct ToolbarCommand {
    const char* name;
    const char* icon;
    const char* mark;
    const char* badge;
};
// Each name must already be a key in commands_ when the toolbar loop in createMenus reads this
// table, because the action found is used without a null check. An entry named "-" becomes a
// separator.
constexpr ToolbarCommand kToolbar[] = {
    {"imStartApp", "media-playback-start", "run", ""},
    {"imJobs", "view-list", "jl", ""},
    {"imJobNT", "view-list-ordered", "seq", ""},
    {"imZoom", "zoom-in", "zm", ""},
    {"imZoomFit", "zoom-fit-best", "fit", ""},
    {"imAnchors", "view-pin", "anc", ""},
    {"-", "", "", ""},
    {"imRefresh", "view-refresh", "ref", ""},
    {"imMakeLines", "insert-link", "dep", ""},
    {"btFilter", "view-conceal", "F", ""},
    {"-", "", "", ""},
    {"btFromEnd", "document-properties", "job", ""},
    {"btModify", "document-edit", "op", ""},
    {"btResult", "x-office-calendar", "->d", ""},
    {"btToStart", "media-skip-backward", "->s", ""},
    {"-", "", "", ""},
    {"btPrev", "media-seek-backward", "<m", ""},
    {"btNext", "media-seek-forward", "m>", ""},
    {"btLGaps", "pan-end", "L*", "*"},
    {"Image5", "selection-end", "L<", ""},
    {"imgOneLGaps", "pan-end", "L1", "1"},
    {"btRGaps", "pan-start", "R*", "*"},
    {"imgOneRGaps", "pan-start", "R1", "1"},
    {"btToLeft", "go-first", "|<*", "*"},
    {"btToLeftOnlyOne", "go-first", "|<1", "1"},
    {"btToRight", "go-last", ">|*", "*"},
    {"btToRightOnlyOne", "go-last", ">|1", "1"},
    {"-", "", "", ""},
    {"btPlan1", "system-run", "1", "1"},
    {"btOnePlan1", "system-run", "2", "2"},
    {"btPlan2", "system-run", "3", "3"},
    {"btOnePlan2", "system-run", "4", "4"},
    {"imRotate", "object-rotate-right", "rot", ""},
    {"-", "", "", ""},
    {"imGoto", "go-jump", "go", ""},
    {"imPrevOp", "go-previous", "<op", ""},
    {"imNextOp", "go-next", "op>", ""},
    {"-", "", "", ""},
    {"imSave", "document-save", "sv", ""},
    {"btSavePlan", "drive-harddisk", "DB", ""},
    {"btPrint", "x-office-spreadsheet", "tab", ""},
    {"imWorkplace", "view-continuous", "%", ""},
    {"imCapacity", "x-office-presentation", "cap", ""},
    {"imReserve", "alarm", "dl", ""},
    {"-", "", "", ""},
    {"imImport", "document-open", "imp", ""},
    {"imImportErrors", "dialog-warning", "err", ""},
    {"-", "", "", ""},
    {"imHelp", "help-contents", "?", ""},
    {"imVersion", "help-about", "ver", ""},
    {"Image7", "preferences-desktop-locale", "lng", ""},
};

// A desktop names its icon theme; under a bare X server (or none) Qt knows
// none, or only the "hicolor" base that holds no command icons.
void UseIconTheme() {
    // A theme the desktop names is kept. Only an empty name, or the bare "hicolor" base, is
    // replaced before any command icon is looked up.
    const QString current = QIcon::themeName();
    if (current.isEmpty() || current == QLatin1String("hicolor")) QIcon::setThemeName(QStringLiteral("Adwaita"));
}

// The theme's monochrome variant of the icon, else its plain one: a theme
// that has both (Adwaita keeps a few old coloured icons) then gives the
// toolbar one look. A null icon when the theme has neither.
QIcon ThemeIcon(const QString& name) {
    // Example: "view-refresh" looks for "view-refresh-symbolic" first, then for "view-refresh"
    // itself.
    for (const QString& n : {name + QStringLiteral("-symbolic"), name})
        if (QIcon::hasThemeIcon(n)) return QIcon::fromTheme(n);
    return QIcon();
}

// The badge in the image's lower right corner.
QIcon WithBadge(const QIcon& icon, const QString& badge) {
    // An empty badge returns the icon unchanged. Otherwise the icon is drawn at 16, 24 and 32
    // pixels with a filled dot over its lower-right quarter. At 24 pixels d is 12, so the dot is
    // 12×12 at (12,12). A digit gets 9-pixel text (12 × 0.8). The star gets 15-pixel text (12 ×
    // 1.3) and is moved down about 2.6 pixels.
    if (badge.isEmpty()) return icon;
    QIcon out;
    for (const int side : {16, 24, 32}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        icon.paint(&p, QRect(0, 0, side, side));
        const qreal d = side * 0.5;
        const QRectF dot(side - d, side - d, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 160));
        p.drawEllipse(dot);
        // The star sits high and small in its cell: larger and lower, it reads as one.
        const bool star = badge == QLatin1String("*");
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(static_cast<int>(d * (star ? 1.3 : 0.8)));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(star ? dot.translated(0, d * 0.22) : dot, Qt::AlignCenter, badge);
        out.addPixmap(pm);
    }
    return out;
}

// With no theme icon the drawn mark is used instead, and no badge is added; the marks in kToolbar
// already carry the "*" or "1" in their text.
QIcon CommandIcon(const ToolbarCommand& c) {
    const QIcon themed = ThemeIcon(QString::fromLatin1(c.icon));
    if (themed.isNull()) return MarkIcon(QString::fromLatin1(c.mark));
    return WithBadge(themed, QString::fromLatin1(c.badge));
}
}  // namespace

// The message table is a child of this window and holds the texts that the boxes and the language
// import and export read by key.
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
                                  {"37m", "No more next"},
                                  {"38m", "No more previous"},
                                  {"78m", "file not exists"},
                                  {"79m", "file was created (for translate)"},
                                  {"80m", "Imported line count"},
                                  {"81m", "import language was successful"},
                                  {"82m", "import language failed, the language in use is kept"},
                                  {"83m", "file was not created"},
                                  {"90m", "The data has been modified"},
                                  {"91m", "New version is available"},
                                  {"92m", "New version not available"},
                                  {"93m", "Open web page for download?"},
                                  {"19t", "comment"}},
                                 this)) {
    setObjectName(QStringLiteral("F_Graf"));
    messages_->setObjectName(QStringLiteral("MsgList"));
    // fPath always ends in '/', so fPath + "mlog/" and fPath + "Merota.ini" name entries inside
    // the working folder.
    fPath = QDir::currentPath();
    if (!fPath.endsWith(QLatin1Char('/'))) fPath += QLatin1Char('/');
    setWindowTitle(messages_->text(QStringLiteral("1t")) + QLatin1Char(' ') + QStringLiteral(MEROTA_VERSION));

    chart_ = new TChartView(*engine_, this);
    setCentralWidget(chart_);
    jobLine_ = new QLabel(this);
    jobLine_->setObjectName(QStringLiteral("lbStartStop"));
    // The job lines' texts in this window's table, so a translation reaches them.
    for (const auto& [key, text] : JobLineTexts()) messages_->setText(QString::fromLatin1(key), QString::fromUtf8(text));
    chart_->SetTexts(messages_);
    auto* jobName = new QLabel(this);
    jobName->setObjectName(QStringLiteral("lbJobName"));
    // Each change refills the job name, the job line, its tooltip and its colour from the chart's
    // current start/stop line.
    connect(chart_, &TChartView::jobLinesChanged, this, [this, jobName] {
        const TStartStopLine& line = chart_->StartStopLine();
        jobName->setText(chart_->JobDataLine());
        jobLine_->setText(line.text);
        jobLine_->setToolTip(line.hint);
        // A late deadline job red, one past its due date without a deadline blue.
        jobLine_->setStyleSheet(line.tone == JobLineTone::Late      ? QStringLiteral("color: red")
                                : line.tone == JobLineTone::PastDue ? QStringLiteral("color: blue")
                                                                    : QString());
    });
    connect(chart_, &TChartView::taskSelected, this, [this](const QString& name) {
        // aSelectedTask is the name btFromEndClick hands to the job properties window.
        aSelectedTask = name;
        jobLine_->setText(chart_->JobLine());
    });
    // Queued: the shift runs after the mouse handler that asked for it has returned.
    // Queued: the workplace dialog is modal and must not run inside the mouse handler.
    connect(chart_, &TChartView::machineHeaderClicked, this, &TF_Graf::WpOnClick, Qt::QueuedConnection);
    // Called with date 0, Shift takes its target from the bars. SayNewEarlyJobs runs here because
    // this path bypasses the AddCommand wrapper, which otherwise reports new early jobs.
    connect(chart_, &TChartView::shiftRequested, this,
            [this](bool right) {
                Shift(right, 0);
                SayNewEarlyJobs(false);
            },
            Qt::QueuedConnection);
    // Queued as well: the dialog waits after the mouse handler has returned.
    connect(chart_, &TChartView::pathRequested, this, &TF_Graf::NtOnMouseDown, Qt::QueuedConnection);
    F_OpModify = new TF_OpModify(engine_, chart_, this);
    // The operation dialog's placeholder comes from the "19t" text, so it follows the language in
    // use.
    F_OpModify->fPlaceholder = messages_->text(QStringLiteral("19t"));
    F_Move = new TF_Move(this);
    F_Net = new TF_Net(engine_, this);
    connect(F_Net, &TF_Net::pathChosen, this, [this] {
        // The chart follows the path now marked: the badge's bar is selected
        // and the job strip shows that path.
        chart_->ViewSelectedTask(F_Net->fBarName);
        jobLine_->setText(chart_->JobLine());
    });
    // The engine reads the selected bar from the chart through this callback; the destructor
    // clears it again.
    engine_->setSelectedTaskSource([this] { return chart_->scene().Selected(); });
    // The engine object is handed over as an extra form, so its texts are recorded and translated
    // along with the windows.
    translation_ = new TTranslation({engine_}, this);
    F_Lang = new TF_Lang(this);
    // Import and export use the program folder and this window's message table; their results are
    // reported by TTranslation itself.
    connect(F_Lang, &TF_Lang::importRequested, this,
            [this](const QString& code) { translation_->LoadLang(fPath, code, *messages_); });
    connect(F_Lang, &TF_Lang::exportRequested, this,
            [this](bool current) { translation_->CreateLanguageFile(fPath, current, *messages_); });
    connect(F_Lang, &TF_Lang::originalRequested, this, &TF_Graf::UseOriginalLanguage);
    F_Version = new TF_Version(this);
    // The lambda reads fVersion each time it is called, so settings loaded later in FormActivate
    // are the ones described.
    F_Version->checkDescription = [this] { return VersionCheckDescription(fVersion); };
    // Pass 0 makes FtpDownload show the wait cursor, as for a check the planner asked for.
    connect(F_Version, &TF_Version::checkRequested, this, [this] { FtpDownload(0); });
    F_zoom_ = new TF_zoom(this);
    // The dialog's zoom is applied and the whole chart is redrawn with it.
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
    statusBar()->addWidget(jobName);
    statusBar()->addWidget(jobLine_, 1);
    statusBar()->addWidget(stage_);
    statusBar()->addPermanentWidget(progress_);
    stopButton_ = new QToolButton(this);
    stopButton_->setObjectName(QStringLiteral("btStopWork"));
    stopButton_->setText(QStringLiteral("Stop"));
    stopButton_->setToolTip(
        QStringLiteral("Stop the resolution (Esc): the plan keeps the moves made so far, and Back undoes them"));
    stopButton_->setVisible(false);
    statusBar()->addPermanentWidget(stopButton_);
    // The stop button only raises a flag. The engine's stop check below reads it together with
    // stoppable_, and disabling the button makes a second press do nothing. progressLabel_ is set
    // to the shown text so that the AddCommand wrapper clears it when the command ends.
    connect(stopButton_, &QToolButton::clicked, this, [this] {
        stopRequested_ = true;
        stopButton_->setEnabled(false);
        progressLabel_ = QStringLiteral("Stopping after the current move");
        stage_->setText(progressLabel_);
    });
    // The plan usage of the first days with work; its hint lists them day by day.
    auto* usage = new QToolButton(this);
    usage->setObjectName(QStringLiteral("LVyuz"));
    usage->setAutoRaise(true);
    statusBar()->addPermanentWidget(usage);
    // The button is refreshed whenever the engine reports new usage; a click opens the usage
    // window with 1 instead of the 0 the menu command passes.
    connect(engine_, &TF_JobUnit::usageChanged, usage, [this, usage] {
        usage->setText(engine_->plan().fUsageText);
        usage->setToolTip(engine_->plan().fUsageHint);
    });
    connect(usage, &QToolButton::clicked, this, [this] { WorkplaceUsageClick(1); });
    // The theme has to be set before createMenus, because CommandIcon looks up theme icons while
    // it fills the toolbar.
    UseIconTheme();
    createMenus();
    createStartPanel();
    resize(1200, 800);

    // The progress callback paints and may process events during engine work; the stop check is
    // true only while RunStoppable's gate is open and Stop was pressed.
    engine_->setProgress([this](const QString& stage, int done, int total) { showProgress(stage, done, total); });
    engine_->setStopCheck([this] { return stoppable_ && stopRequested_; });
}

TF_Graf::~TF_Graf() {
    // The download ends within its time-outs; its result is no longer shown.
    if (versionThread_) {
        // Disconnecting first keeps the finished handler, which touches this window's members,
        // from running once the wait ends; wait() then blocks until FtpFetch returns.
        versionThread_->disconnect(this);
        versionThread_->wait();
        delete versionThread_;
    }
    // The engine keeps no callback into this window, whose chart is deleted with its children
    // after this body.
    engine_->setProgress({});
    engine_->setStopCheck({});
    engine_->setSelectedTaskSource({});
    // The engine and the translation let go of the connection before it
    // closes (the translation, a child, would go only after it).
    engine_->setDatabase(QSqlDatabase());
    delete translation_;
    translation_ = nullptr;
}

// Any of the four windows may be null; only the windows given get their connections.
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
        connect(F_Job, &TF_Job::whyLateRequested, this, [this](int id) {
            // A chosen operation of the chain is shown on the chart; a false return from GoToOp is
            // ignored here.
            ShowWhyLate(this, *engine_, id, [this](std::int32_t op) { chart_->GoToOp(op); });
        });
    }
    if (F_JobNT) {
        connect(F_JobNT, &TF_JobNT::chartResetRequested, this, reset);
        connect(F_JobNT, &TF_JobNT::selectArcRequested, this, [this](int nt) { chart_->GoToArc(nt); });
    }
    // A changed job from the properties window redraws the whole chart.
    if (F_JobFromEnd) connect(F_JobFromEnd, &TF_JobFromEnd::jobChanged, this, [this](int) { MyRefresh(); });
}

// Every AddCommand call comes before the menus, the toolbar and the shortcut actions, because
// those look commands up by name in commands_.
void TF_Graf::createMenus() {
    using K = CommandKind;
    // Every command once, with its menu caption and its toolbar hint; the
    // menus and the toolbar below list them in their order.
    startAction_ = AddCommand("imStartApp", QStringLiteral("Start ..."), QStringLiteral("Start ..."),
                              [this] { imStartAppClick(); }, K::Toggle);
    AddCommand("imJobs", QStringLiteral("Jobs list ..."), QStringLiteral("Jobs preferences"), [this] { imJobsClick(); });
    AddCommand("imJobNT", QStringLiteral("Scheduling sequences ..."), QStringLiteral("Add or remove sequences of jobs "),
               [this] { imJobNTClick(); });
    AddCommand("imZoom", QStringLiteral("Zoom ..."), QStringLiteral("Zoom"), [this] { imZoomClick(); });
    // The fit command is a toggle whose check mirrors chart_->Fitted() after every zoom change,
    // and any zoom applied from the dialog unchecks it.
    QAction* zoomFit = AddCommand("imZoomFit", QStringLiteral("Zoom to fit"),
                                  QStringLiteral("Zoom to fit the whole plan into the window; again: the zoom before"),
                                  [this] { ZoomFitClick(); }, K::Toggle);
    // One zoom: what the wheel or the fit sets is what the dialog shows and applies.
    connect(chart_, &TChartView::zoomChanged, this, [this, zoomFit](int dayW, int rowH) {
        F_zoom_->SetApplied(dayW, rowH);
        zoomFit->setChecked(chart_->Fitted());
    });
    connect(F_zoom_, &TF_zoom::refreshRequested, zoomFit, [zoomFit] { zoomFit->setChecked(false); });
    // An empty caption makes AddCommand use the hint as the action's text.
    AddCommand("imAnchors", QString(), QStringLiteral("Time anchors"),
               [this] { imAnchorsClick(); });
    AddCommand("imRefresh", QStringLiteral("Refresh"), QStringLiteral("Refresh"), [this] { imRefreshClick(); });
    imMakeLines_ = AddCommand("imMakeLines", QStringLiteral("View dependencies"), QStringLiteral("Dependencies"),
                              [this] { imMakeLinesClick(); }, K::Toggle);
    btFilter_ = AddCommand("btFilter", QStringLiteral("Job filter"), QStringLiteral("Workplace Filter"),
                           [this] { btFilterClick(); }, K::Toggle);
    AddCommand("ClearWorkplaceFilter1", QStringLiteral("Clear Workplace Filter "), QString(),
               [this] { ClearWorkplaceFilter1Click(); });
    AddCommand("btFromEnd", QStringLiteral("Job property ..."), QStringLiteral("Job properties"),
               [this] { btFromEndClick(); });
    AddCommand("EditJobProperty1", QStringLiteral("Edit job property ... "), QString(), [this] { btFromEndClick(); });
    AddCommand("btModify", QStringLiteral("Operation property ..."), QStringLiteral("Operation modification"),
               [this] { btModifyClick(); });
    AddCommand("btResult", QStringLiteral("Move this task to date ..."), QStringLiteral("Move this task to date  ..."),
               [this] { btResultClick(); });
    AddCommand("btToStart", QStringLiteral("Move this  task to start date"), QStringLiteral("Move task to start date"),
               [this] { btToStartClick(); });
    const QString inFront = QStringLiteral("Move this task in front of the marked task");
    // The two move commands are toggles: their check shows the armed state that ShowArmed sets
    // from fMoveButton.
    btPrev_ = AddCommand("btPrev", inFront, inFront, [this] { btPrevClick(); }, K::Toggle);
    const QString behind = QStringLiteral("Move this task behind the marked task");
    btNext_ = AddCommand("btNext", behind, behind, [this] { btNextClick(); }, K::Toggle);
    // GapClick's modes: 6 all from the left, 5 only one from the left, 4 all from the right, 3
    // only one from the right; "Image5" repeats mode 6.
    AddCommand("btLGaps", QStringLiteral("Move all tasks from left to as close to the selected task one as possible"),
               QStringLiteral("Move all operations from left to as close to the selected task one as possible"),
               [this] { GapClick(6); });
    AddCommand("Image5", QString(), QStringLiteral("Move all operations from left to selected"),
               [this] { GapClick(6); });
    AddCommand("imgOneLGaps",
               QStringLiteral("Move only one tasks from left to as close to the selected task one as possible"),
               QStringLiteral("Move only one tasks from left to as close to the selected task"), [this] { GapClick(5); });
    AddCommand("btRGaps", QStringLiteral("Move all tasks from right to as close to the selected task one as possible"),
               QStringLiteral("Move all operations from right to as close to the selected task one as possible"),
               [this] { GapClick(4); });
    AddCommand("imgOneRGaps",
               QStringLiteral("Move only one task from right to as close to the selected task one as possible"),
               QStringLiteral("Move only one tasks from right to as close to the selected task"), [this] { GapClick(3); });
    const QString toLeft =
        QStringLiteral("Move all tasks from left to as close to the selected task one as possible, without conflict");
    AddCommand("btToLeft", toLeft, toLeft, [this] { btToLeftClick(false); });
    AddCommand("btToLeftOnlyOne", QString(),
               QStringLiteral("Move only one task from left to as close to the selected task one as possible, without "
                              "conflict"),
               [this] { btToLeftClick(true); });
    const QString toRight =
        QStringLiteral("Move all tasks from right to as close to the selected task one as possible, without conflict");
    AddCommand("btToRight", toRight, toRight, [this] { btToRightClick(false); });
    AddCommand("btToRightOnlyOne", QString(),
               QStringLiteral("Move only one task from right to as close to the selected task one as possible, without "
                              "conflict"),
               [this] { btToRightClick(true); });
    AddCommand("btPlan1", QStringLiteral("1. Simple resolve selected conflicts"),
               QStringLiteral("Simple resolve selected conflicts"), [this] { btPlan1Click(); });
    AddCommand("btOnePlan1", QStringLiteral("2. Simple resolve only selected conflict"),
               QStringLiteral("Simple resolve only selected conflict"), [this] { btOnePlan1Click(); });
    AddCommand("btPlan2", QStringLiteral("3. Resolve conflicts by tasks start"),
               QStringLiteral("Resolve conflicts by tasks start"), [this] { btPlan2Click(); });
    AddCommand("btOnePlan2", QStringLiteral("4. Resolve only selected conflict by tasks start"),
               QStringLiteral("Resolve only selected conflict by tasks start"), [this] { btOnePlan2Click(); });
    AddCommand("btImprove", QStringLiteral("Improve plan\u2026"),
               QStringLiteral("Search for a plan with less lateness and an earlier plan stop"),
               [this] { ImprovePlanClick(); });
    AddCommand("imRotate", QString(), QStringLiteral("Rotation paralel tasks"), [this] { imRotateClick(); });
    AddCommand("imGoto", QStringLiteral("Go to oparation machine line"), QStringLiteral("Go to the selected operation "),
               [this] { imGotoClick(); });
    AddCommand("imPrevOp", QStringLiteral("Go to previous operation"), QStringLiteral("Previous operation"),
               [this] { imPrevOpClick(); });
    AddCommand("imNextOp", QStringLiteral("Go to next operation"), QStringLiteral("Next operation"),
               [this] { imNextOpClick(); });
    // The callback's false answer, for a job the chart cannot go to, lets FindNext try the next
    // match.
    findBar_ = new TFindBar(
        *engine_,
        [this](std::int32_t job) {
            if (!chart_->GoToJob(job)) return false;
            jobLine_->setText(chart_->JobLine());
            return true;
        },
        this);
    AddCommand("meFind", QStringLiteral("Find job ..."), QStringLiteral("Find a job by its name or number"),
               [this] { findBar_->Open(); })
        ->setShortcut(QKeySequence::Find);
    // F3 with a blank field opens the bar for typing instead of searching for nothing.
    AddCommand("meFindNext", QStringLiteral("Find next job"), QStringLiteral("Find the next job that matches"),
               [this] {
                   if (findBar_->edit()->text().trimmed().isEmpty())
                       findBar_->Open();
                   else
                       findBar_->FindNext();
               })
        ->setShortcut(QKeySequence(Qt::Key_F3));
    AddCommand("imSave", QStringLiteral("Save or Load unfinished plan ..."), QStringLiteral("Save or Load"),
               [this] { SaveOrLoadClick(); });
    AddCommand("btSavePlan", QStringLiteral("Save completed plan"), QStringLiteral("Save plan to database"),
               [this] { SavePlanClick(); });
    AddCommand("btWhyLate", QStringLiteral("Why late \u2026"),
               QStringLiteral("Where the selected job's time went: its deciding chain and every wait"), [this] {
                   // The job is the chart's aSelectedJob; clicking an operation in the chain moves
                   // the chart there and updates the job line.
                   ShowWhyLate(this, *engine_, chart_->aSelectedJob, [this](std::int32_t op) {
                       if (chart_->GoToOp(op)) jobLine_->setText(chart_->JobLine());
                   });
               });
    AddCommand("btVerifyPlan", QStringLiteral("Verify plan"),
               QStringLiteral("Check the plan against the planning rules"), [this] { VerifyPlanClick(); });
    AddCommand("btPrint", QString(), QStringLiteral("Table of scheduled plan"), [this] { PlanOperationsClick(); });
    AddCommand("imWorkplace", QStringLiteral("Workplace usage  ..."), QStringLiteral("Workplace usage"),
               [this] { WorkplaceUsageClick(0); });
    AddCommand("imCapacity", QStringLiteral("Capacity chart"), QStringLiteral("Capacity chart for workplace goups"),
               [this] { CapacityChartClick(); });
    AddCommand("imReserve", QStringLiteral("Job deadlines ..."), QStringLiteral("Job deadlines"),
               [this] { JobDeadlinesClick(); });
    AddCommand("Workplaceoperation1", QStringLiteral("Plan operations list ..."), QString(),
               [this] { PlanOperationsClick(); });
    AddCommand("imImport", QStringLiteral("Imported data ..."), QStringLiteral("Imported data"),
               [this] { imImportClick(); });
    AddCommand("imImportErrors", QStringLiteral("Checking imported data"), QStringLiteral("Import errors and warnings"),
               [this] { ImportErrorsClick(); });
    AddCommand("Machines2", QStringLiteral("Machines ..."), QString(), [this] { DataEditorClick(false); });
    AddCommand("Jobs2", QStringLiteral("Jobs ..."), QString(), [this] { DataEditorClick(true); });
    AddCommand("meReload1", QStringLiteral("Reload machine data"), QString(), [this] { meReload1Click(); });
    AddCommand("meReload2", QStringLiteral("Reload workplace machines"), QString(), [this] { meReload1Click(); });
    AddCommand("ReloadJobsdata1", QStringLiteral("Reload jobs data"), QString(), [this] { ReloadJobsdata1Click(); });
    AddCommand("RESTART1", QStringLiteral("Program Restart"), QString(), [this] { RESTART1Click(); });
    AddCommand("imHelp", QStringLiteral("Help ..."), QStringLiteral("Help, homepage"),
               [this] {
                   if (!F_Help) F_Help = new THelpPage(this);
                   F_Help->show();
                   F_Help->raise();
               });
    AddCommand("imVersion", QStringLiteral("Program version ..."), QStringLiteral("Version "),
               [this] { imVersionClick(); });
    AddCommand("Image7", QStringLiteral("Language "), QStringLiteral("Language "),
               [this] {
                   F_Lang->show();
                   F_Lang->raise();
                   F_Lang->activateWindow();
               });
    const QString combinated =
        QStringLiteral("View machines by preferences only when they have scheduled activities");
    // Two actions, one in the View menu and one in the popup, share this caption and handler;
    // meCombinatedIndex1Click keeps both checks equal.
    for (const char* name : {"meCombinatedIndex1", "meCombinatedIndex2"})
        AddCommand(name, combinated, QString(), [this] { meCombinatedIndex1Click(); }, K::Toggle);
    AddCommand("meSaveChartImage", QStringLiteral("Save chart as image..."), QString(),
               [this] { SaveChartImageClick(); });
    AddCommand("meExit", QStringLiteral("Exit"), QString(), [this] { close(); });
    // The history buttons start disabled; only the engine's historyButtonsChanged signal enables
    // them.
    historyBack_ = AddCommand("btPrevHistory", QString(), QStringLiteral("Move back to previous state"),
                              [this] { HistoryClick(-1); });
    historyForward_ = AddCommand("btNextHistory", QString(), QStringLiteral("Move forward to next state"),
                                 [this] { HistoryClick(1); });
    historyBack_->setEnabled(false);
    historyForward_->setEnabled(false);
    connect(engine_, &TF_JobUnit::historyButtonsChanged, this, [this](bool back, bool forward) {
        historyBack_->setEnabled(back);
        historyForward_->setEnabled(forward);
    });
    // A command of this window redraws at its end (CloseChartChange keeps
    // the view and the selection); an engine command from elsewhere (the
    // sequence list, the job properties) is redrawn here.
    connect(engine_, &TF_JobUnit::planChanged, this, [this](const TPlanChange&) {
        // The redraw is skipped while this window's own command runs (ownRedraw_ above 0), since
        // RunChartCommand redraws afterwards. It is also skipped while the chart marks a path.
        if (ownRedraw_ == 0 && !chart_->MarkingPath()) MyRefreshChanged();
        // Changes from other windows (the jobs list) are told too, once the change is over.
        if (!earlyCheckPosted_) {
            // Several planChanged signals in one pass of the event loop post only one check: the
            // flag stays set until the posted call runs.
            earlyCheckPosted_ = true;
            QTimer::singleShot(0, this, [this] {
                earlyCheckPosted_ = false;
                SayNewEarlyJobs(false);
            });
        }
    });
    createReportWindows();
    // The dependency-lines toggle follows the chart whenever its only-job mode changes.
    connect(chart_, &TChartView::onlyJobChanged, imMakeLines_, &QAction::setChecked);

    // The menus, each in the order of the command table; "-" a separator.
    auto fill = [this](QMenu* menu, std::initializer_list<const char*> names) {
        for (const char* n : names) {
            if (!std::strcmp(n, "-"))
                menu->addSeparator();
            else
                menu->addAction(commands_.value(QString::fromLatin1(n)));
        }
    };
    fill(menuBar()->addMenu(QStringLiteral("File")),
         {"imSave", "imImport", "imImportErrors", "meReload1", "ReloadJobsdata1", "-", "meSaveChartImage", "-",
          "RESTART1", "meExit"});
    fill(menuBar()->addMenu(QStringLiteral("Edit")), {"btFromEnd", "btModify", "-", "Machines2", "Jobs2"});
    fill(menuBar()->addMenu(QStringLiteral("Jobs")), {"imJobs", "EditJobProperty1", "btWhyLate"});
    fill(menuBar()->addMenu(QStringLiteral("Scheduling")),
         {"imStartApp", "imJobNT", "-", "btSavePlan", "Workplaceoperation1", "-", "btVerifyPlan"});
    fill(menuBar()->addMenu(QStringLiteral("Move operations")),
         {"btResult", "btToStart", "-", "btPrev", "btNext", "-", "btLGaps", "imgOneLGaps", "btRGaps", "imgOneRGaps",
          "-", "btToLeft", "btToRight"});
    fill(menuBar()->addMenu(QStringLiteral("Rescheduled")), {"btPlan1", "btOnePlan1", "btPlan2", "btOnePlan2", "-", "btImprove"});
    QMenu* view = menuBar()->addMenu(QStringLiteral("View"));
    fill(view, {"imZoom", "imRefresh", "imMakeLines", "btFilter", "-", "imGoto", "imPrevOp", "imNextOp", "-",
                "meCombinatedIndex1"});
    // This action is not a registered command: toggling it switches the compressed axis and
    // redraws. ShowStartedPlan sets it through fPixAction_ with its signals blocked.
    QAction* compressed = view->addAction(QStringLiteral("Days filter (compressed time axis)"));
    compressed->setObjectName(QStringLiteral("cbPixView"));
    compressed->setCheckable(true);
    connect(compressed, &QAction::toggled, this, [this](bool on) {
        fPix = on;
        chart_->SetCompressed(fPix, fScreenDays);
        MyRefresh();
    });
    fPixAction_ = compressed;
    // The chart's highlighting is switched on here to match the checked action, and each toggle is
    // copied to the Start dialog's box while that dialog exists.
    QAction* highlight = view->addAction(QStringLiteral("Highlight non-working time"));
    highlight->setObjectName(QStringLiteral("meHighlight"));
    highlight->setCheckable(true);
    // One setting with the Start dialog's box, which is checked by default.
    highlight->setChecked(true);
    chart_->SetHighlightNonWorking(true);
    connect(highlight, &QAction::toggled, this, [this](bool on) {
        if (F_Start) F_Start->cbNonWorking->setChecked(on);
        chart_->SetHighlightNonWorking(on);
        MyRefresh();
    });
    highlightAction_ = highlight;
    fill(view, {"-", "imZoomFit", "-", "meFind", "meFindNext"});
    fill(menuBar()->addMenu(QStringLiteral("Statistics")), {"imWorkplace", "imCapacity", "imReserve"});
    // The menu bar shows its item as text; the toolbar image is the same command.
    QAction* language = menuBar()->addAction(QStringLiteral("Language "));
    language->setObjectName(QStringLiteral("Language1"));
    connect(language, &QAction::triggered, commands_.value(QStringLiteral("Image7")), &QAction::trigger);
    fill(menuBar()->addMenu(QStringLiteral("About")), {"imHelp", "imVersion"});
    // The top-level menus get names ("Moveoperations1"), so their titles are
    // recorded in tlang and translated like every other text of the window.
    for (QAction* a : menuBar()->actions())
        if (QMenu* m = a->menu()) m->setObjectName(m->title().remove(QLatin1Char(' ')) + QLatin1Char('1'));

    // The popup of the small "..." button in the info block.
    popup_ = new QMenu(this);
    popup_->setObjectName(QStringLiteral("PopupMenu1"));
    // The popup reuses the same QAction objects as the menus, so checks and captions stay alike in
    // both.
    fill(popup_, {"ClearWorkplaceFilter1", "meReload2", "meCombinatedIndex2"});

    // tools_ is set before any command can run, so the AddCommand wrapper can find a command's
    // toolbar button.
    QToolBar* tools = addToolBar(QStringLiteral("Tools"));
    tools->setObjectName(QStringLiteral("ToolBar"));
    tools->setIconSize(QSize(24, 24));
    tools_ = tools;
    // The toolbar shares the menus' actions and gives each one its icon from the table, themed or
    // drawn.
    for (const ToolbarCommand& c : kToolbar) {
        if (!std::strcmp(c.name, "-")) {
            tools->addSeparator();
            continue;
        }
        QAction* a = commands_.value(QString::fromLatin1(c.name));
        a->setIcon(CommandIcon(c));
        tools->addAction(a);
    }

    // The break puts the find bar on its own row below the tool bar.
    addToolBarBreak();
    addToolBar(findBar_);

    // The info block: the history buttons, the row order shapes and the popup's button.
    QWidget* info = chart_->InfoBlock();
    // x starts at the left column's width minus 4 and each button first moves it 20 pixels left.
    // The forward button therefore lands at width - 24 and the back button at width - 44, right to
    // left.
    int x = TTimeAxis::kLeftColumnW - 4;
    auto infoButton = [&](QAction* action, const QIcon& icon) {
        auto* b = new QToolButton(info);
        // The button takes its image from the action whenever the action changes.
        action->setIcon(icon);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setAutoRaise(true);
        b->setIconSize(QSize(14, 14));
        x -= 20;
        b->setGeometry(x, 2, 20, 20);
    };
    infoButton(historyForward_, MarkIcon(QStringLiteral(">")));
    infoButton(historyBack_, MarkIcon(QStringLiteral("<")));
    auto* more = new QToolButton(info);
    more->setObjectName(QStringLiteral("Button1"));
    more->setText(QStringLiteral("..."));
    more->setGeometry(TTimeAxis::kLeftColumnW - 24, 38, 20, 18);
    connect(more, &QToolButton::clicked, this, [this, more] {
        // 12 pixels left of the button's right edge, 8 above its bottom.
        popup_->popup(more->mapToGlobal(QPoint(more->width() - 12, more->height() - 8)));
    });
    // Each shape button calls WppOrderClick with its order index: 1 for the finish-date order, 0
    // for the preferences order.
    auto shape = [&](const char* name, const QString& hint, int left, int pStopIndex) {
        auto* s = new QToolButton(info);
        s->setObjectName(QString::fromLatin1(name));
        s->setToolTip(hint);
        s->setGeometry(left, 26, 14, 10);
        s->setAutoFillBackground(true);
        connect(s, &QToolButton::clicked, this, [this, pStopIndex] { WppOrderClick(pStopIndex); });
        return s;
    };
    shStopIndex_ = shape("shStopIndex", QStringLiteral("Workplaces sort by FINISH DATES"),
                         TTimeAxis::kLeftColumnW - 40, 1);
    shPrefIndex_ = shape("shPrefIndex", QStringLiteral("Workplaces sort by PREFERENCES"),
                         TTimeAxis::kLeftColumnW - 24, 0);
    // The shapes are painted for the order the engine uses at start.
    ShowActiveWppIndex();

    historyBack_->setShortcut(QKeySequence::Undo);
    historyForward_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Left / Right walk the selected job's operations.
    auto* prevKey = new QAction(this);
    prevKey->setShortcut(Qt::Key_Left);
    // Triggering the command rather than calling the handler runs it through the AddCommand
    // wrapper, with its pressed button and end-of-command work.
    connect(prevKey, &QAction::triggered, this, [this] { commands_.value(QStringLiteral("imPrevOp"))->trigger(); });
    addAction(prevKey);
    auto* nextKey = new QAction(this);
    nextKey->setShortcut(Qt::Key_Right);
    connect(nextKey, &QAction::triggered, this, [this] { commands_.value(QStringLiteral("imNextOp"))->trigger(); });
    addAction(nextKey);
    // Page Up / Page Down move the chart by the rows it shows.
    for (const auto& [key, sign] : {std::pair{Qt::Key_PageUp, -1}, std::pair{Qt::Key_PageDown, 1}}) {
        auto* page = new QAction(this);
        page->setShortcut(key);
        connect(page, &QAction::triggered, this, [this, sign] {
            QScrollBar* v = chart_->S_V;
            // The step is at least one row, so a layout reporting 0 rows per page still scrolls.
            v->setValue(v->value() + sign * std::max(1, chart_->scene().layout.rows.aRowPage));
        });
        addAction(page);
    }
    auto* esc = new QAction(this);
    esc->setShortcut(Qt::Key_Escape);
    // Esc cancels an armed move or a drag. While RunStoppable runs, the event filter turns Esc
    // into a press of Stop instead.
    connect(esc, &QAction::triggered, this, &TF_Graf::CancelMove);
    addAction(esc);
}

// The action's text is the caption, or the hint when the caption is empty. The action is stored
// under its object name, so a second command with the same name replaces the first in commands_.
QAction* TF_Graf::AddCommand(const char* name, const QString& caption, const QString& hint, std::function<void()> run,
                             CommandKind kind) {
    auto* action = new QAction(caption.isEmpty() ? hint : caption, this);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) action->setToolTip(hint);
    if (kind == CommandKind::Toggle) action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, action, kind, run = std::move(run)] {
        // The image shows pressed while the command runs; a toggle keeps the state its command leaves.
        QToolButton* button = nullptr;
        // Only plain commands press their button by hand; a toggle's button shows its check. The
        // button is found at trigger time, so commands created before the toolbar still get it.
        if (kind == CommandKind::Plain && tools_) button = qobject_cast<QToolButton*>(tools_->widgetForAction(action));
        if (button) {
            button->setDown(true);
            // repaint() draws the pressed state at once, because run() blocks the event loop until
            // it returns.
            button->repaint();
        }
        try {
            run();
        } catch (const CommandAborted&) {
            // Shown by the engine; the command ends here.
        }
        if (button) button->setDown(false);
        SayNewEarlyJobs(false);
        // The progress of its work ends with it; a text of its own (an armed
        // move's hint) stays.
        progress_->setVisible(false);
        // The stage text is cleared only while it still shows the progress label; a different
        // text, such as an armed move's hint, stays.
        if (!progressLabel_.isEmpty() && stage_->text() == progressLabel_) stage_->clear();
        // The arrows follow the bars the command redrew.
        if (chart_->OnlyJob()) chart_->MakeLines();
    });
    commands_.insert(action->objectName(), action);
    return action;
}

void TF_Graf::NotAvailable(const QString& what) {
    InformationBox(QStringLiteral("%1: this window is not available yet.").arg(what));
}

// NeedsSelection already warns when nothing is selected. A bar name that does not parse fully, or
// whose times are not found in the schedule, fails without a box.
bool TF_Graf::SelectedTask(TTaskDataRec& d) {
    if (!NeedsSelection()) return false;
    return ParseBarName(chart_->scene().Selected(), d).full() && FillTaskTimes(engine_->plan().fSchedule, d);
}

// fMoveButton carries the mode into Shift, which reads it as a compact (3 to 6) and as "one" for 3
// and 5. Modes 3 and 4 call Shift with right true.
void TF_Graf::GapClick(int mode) {
    if (!NeedsSelection()) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    chart_->fMoveButton = mode;
    Shift(mode == 3 || mode == 4, 0);
    // The one-task gaps walk the job: the next (from the right) or previous
    // (from the left) operation is selected, so pressing again goes on.
    if (mode != 3 && mode != 5) return;
    TTaskDataRec d;
    // The walk only continues from a bar naming an operation; op 0 ends it.
    if (!ParseBarName(chart_->scene().Selected(), d).ok() || d.op == 0) return;
    if (mode == 3 ? NextOp(d.job, d.op) : PrevOp(d.job, d.op)) jobLine_->setText(chart_->JobLine());
}

void TF_Graf::btPlan1Click() {
    BusyCursor busy;
    // While fAddNT holds entries, the command schedules everything with CapScheduleAll instead of
    // resolving from the selection.
    if (!engine_->plan().fAddNT.empty()) {
        engine_->CapScheduleAll();
        MyRefresh();
        WarnConflictsLeft();
        return;
    }
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    // An operation the engine cannot find in the plan (jobi < 0) is left alone.
    if (engine_->FindOpRec(d.op).jobi < 0) return;
    RunChartCommand(d.job, d.op, [&] { engine_->ResolveFromOperation(d.op); });
    WarnConflictsLeft();
}

void TF_Graf::btOnePlan1Click() {
    TTaskDataRec d;
    if (engine_->plan().fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    RunChartCommand(d.job, d.op, [&] { engine_->ResolveTask(d.wpi, d.taski); });
}

void TF_Graf::btPlan2Click() {
    TTaskDataRec d;
    if (engine_->plan().fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    BusyCursor busy;
    // Closes its own history step, also when stopped early.
    const bool finished = RunStoppable([&] { return engine_->CapScheduleByStart(d.wpi, d.taski); });
    MyRefresh();
    if (!finished)
        statusBar()->showMessage(
            QStringLiteral("Resolution stopped: the plan keeps the moves made so far (Back undoes them)"), 15000);
    WarnConflictsLeft();
}

void TF_Graf::btOnePlan2Click() {
    TTaskDataRec d;
    if (engine_->plan().fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    BusyCursor busy;
    RunChartCommand(d.job, d.op, [&] { engine_->ResolveTaskByStart(d.wpi, d.taski); });
}

void TF_Graf::ImprovePlanClick() {
    // Nothing happens on an empty plan; the dialog's result decides among three cases. A
    // conflict-free but later plan needs the planner's consent. Nothing better found ends with a
    // message. An improvement is applied.
    if (engine_->plan().fSchedule.jobcnt <= 0) return;
    TF_Improve dialog(*engine_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    ImproveResult r = dialog.result();
    if (r.worseWithoutConflicts) {
        // A plan without conflicts that costs time: the planner decides.
        r.consented = QuestionBox(
            QStringLiteral("Improve plan found a plan without conflicts, but it is later than the plan on the "
                           "chart:\n\nnow: %1\nwithout conflicts: %2\n\nTake the plan without conflicts?")
                .arg(TF_Improve::ObjectiveText(r.before), TF_Improve::ObjectiveText(r.after)));
        if (!r.consented) {
            statusBar()->showMessage(QStringLiteral("Improve plan: the plan stays as it was, with its conflicts"), 10000);
            return;
        }
    } else if (!r.improved) {
        statusBar()->showMessage(QStringLiteral("Improve plan: no better plan found"), 10000);
        WarnConflictsLeft();
        return;
    }
    // The selected bar stays selected; without one the first job moved is noted.
    TTaskDataRec d;
    std::int32_t job = 0, op = 0;
    // The selection kept is the fully parsed selected bar. Without one, the first changed job is
    // used if its index lies inside the job list, else job 0 and op 0.
    if (ParseBarName(chart_->scene().Selected(), d).full()) {
        job = d.job;
        op = d.op;
    } else if (!r.times.empty() && r.times.front().jobi < static_cast<int>(engine_->plan().fJobList.size())) {
        job = engine_->plan().fJobList[static_cast<std::size_t>(r.times.front().jobi)].id;
    }
    BusyCursor busy;
    int taken = 0;
    RunChartCommand(job, op, [&] { taken = engine_->ApplyImprovedPlan(r); });
    // When ApplyImprovedPlan took nothing, no result message is shown.
    if (taken == 0) return;
    statusBar()->showMessage(QStringLiteral("Improve plan: %1 -> %2").arg(TF_Improve::ObjectiveText(r.before),
                                                                        TF_Improve::ObjectiveText(r.after)),
                             20000);
    WarnConflictsLeft();
}

void TF_Graf::VerifyPlanClick() {
    // The window and its two connections are made once; later calls only refresh its findings and
    // raise it.
    if (!F_Verify) {
        F_Verify = new TF_Verify(this);
        // Queued: the chart moves after the double click has been handled.
        connect(F_Verify, &TF_Verify::operationRequested, this,
                [this](std::int32_t, std::int32_t op) {
                    // Findings without an operation (op <= 0), or with one the chart cannot go to,
                    // do nothing.
                    if (op <= 0 || !chart_->GoToOp(op)) return;
                    jobLine_->setText(chart_->JobLine());
                    PostCapacityChartRedraw();
                },
                Qt::QueuedConnection);
        connect(F_Verify, &TF_Verify::checkRequested, this,
                [this] { F_Verify->ShowFindings(VerifyPlan(*engine_)); });
    }
    {
        BusyCursor busy;
        F_Verify->ShowFindings(VerifyPlan(*engine_));
    }
    F_Verify->show();
    F_Verify->raise();
    F_Verify->activateWindow();
}

void TF_Graf::WarnConflictsLeft() {
    const QString text = ConflictsLeftText(*engine_);
    if (!text.isEmpty()) WarningBox(text);
}

void TF_Graf::SayNewEarlyJobs(bool afterStart) {
    std::vector<std::int32_t> now;
    // The ids are sorted so that std::includes can compare them with the sorted earlyJobs_ of the
    // previous call.
    for (const EarlyJob& j : JobsBeforePlanStart(*engine_)) now.push_back(j.job);
    std::sort(now.begin(), now.end());
    // added is true when some job now early was not early before. Example: {3,7} then {3,7,9} is
    // added; {3,7} then {3} is not.
    const bool added = !std::includes(earlyJobs_.begin(), earlyJobs_.end(), now.begin(), now.end());
    earlyJobs_ = std::move(now);
    // Without any early job the list is just stored. Otherwise, outside a Start, only a newly
    // added job is reported.
    if (earlyJobs_.empty() || (!afterStart && !added)) return;
    const QString text = JobsBeforePlanStartText(*engine_);
    // A command's own message stays in front.
    const QString was = statusBar()->currentMessage();
    // A current message that already contains the text is replaced rather than extended, so
    // repeated calls do not stack the same text.
    const bool alone = afterStart || was.isEmpty() || was.contains(text);
    statusBar()->showMessage(alone ? text : was + QStringLiteral("  |  ") + text, 30000);
    if (afterStart) InformationBox(text);
}

void TF_Graf::imRotateClick() {
    TTaskDataRec d;
    if (engine_->plan().fSchedule.jobcnt <= 0 || !SelectedTask(d)) return;
    {
        // The engine change is marked as this window's own, and the whole chart is then redrawn
        // once.
        const OwnRedraw own(ownRedraw_);
        engine_->Rotation(d.wpi, d.taski);
    }
    MyRefresh();
}

void TF_Graf::btToLeftClick(bool pOne) {
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    BusyCursor busy;
    // Clearing the marked task makes Shift, if it is called, work from the selected bar alone.
    chart_->aOldSelectedTask.clear();
    RunChartCommand(d.job, d.op, [&] { engine_->CapCompactLeft(d, pOne); });
}

void TF_Graf::btToRightClick(bool pOne) {
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    BusyCursor busy;
    chart_->aOldSelectedTask.clear();
    RunChartCommand(d.job, d.op, [&] { engine_->CapCompactRight(d, pOne); });
}

void TF_Graf::imRefreshClick() {
    {
        const OwnRedraw own(ownRedraw_);
        engine_->RecheckPlan();
    }
    // A refresh leaves only-job mode, and the dependency-lines toggle is unchecked to match.
    chart_->SetOnlyJob(false);
    MyRefresh();
    imMakeLines_->setChecked(false);
}

void TF_Graf::imMakeLinesClick() {
    // Three cases: on an empty plan the mode is switched off. If it is on, it is switched off with
    // a redraw. Otherwise, with a selection, the other jobs are faded and the selected job's lines
    // are drawn. The final setChecked resets whatever check the trigger left.
    if (engine_->plan().fSchedule.jobcnt <= 0) {
        chart_->SetOnlyJob(false);
    } else if (chart_->OnlyJob()) {
        chart_->SetOnlyJob(false);
        MyRefresh();
    } else if (NeedsSelection()) {
        imMakeLines_->setChecked(true);
        chart_->SetOnlyJob(true);
        MyRefresh();  // the other jobs faded
        chart_->MakeLines();
    }
    imMakeLines_->setChecked(chart_->OnlyJob());
}

bool TF_Graf::NextOp(std::int32_t pJob, std::int32_t pOp) {
    const int a = engine_->NextOp(pOp);
    // At the end of the path the engine answers the operation itself.
    if (a < 1 || a == pOp) return false;
    chart_->SetSelected(pJob, a);
    return true;
}

bool TF_Graf::PrevOp(std::int32_t pJob, std::int32_t pOp) {
    const int a = engine_->PrevOp(pOp);
    if (a < 1 || a == pOp) return false;
    chart_->SetSelected(pJob, a);
    return true;
}

void TF_Graf::GotoNextOp() {
    if (!NeedsSelection()) return;
    TTaskDataRec d;
    // A bar that does not parse, or names operation 0, ends without a box.
    if (!ParseBarName(chart_->scene().Selected(), d).ok() || d.op == 0) return;
    if (!NextOp(d.job, d.op)) WarningBox(messages_->text(QStringLiteral("37m")));
    jobLine_->setText(chart_->JobLine());
}

void TF_Graf::GotoPrevOp() {
    if (!NeedsSelection()) return;
    TTaskDataRec d;
    if (!ParseBarName(chart_->scene().Selected(), d).ok() || d.op == 0) return;
    if (!PrevOp(d.job, d.op)) WarningBox(messages_->text(QStringLiteral("38m")));
    jobLine_->setText(chart_->JobLine());
}

void TF_Graf::imNextOpClick() {
    if (engine_->plan().fSchedule.jobcnt > 0) GotoNextOp();
}

void TF_Graf::imPrevOpClick() {
    if (engine_->plan().fSchedule.jobcnt > 0) GotoPrevOp();
}

void TF_Graf::imGotoClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0 || !NeedsSelection()) return;
    const int row = chart_->scene().OperationRow(chart_->scene().Selected());
    // Row 0 (a workplace without rows) has nowhere to go. Row 1 counts too:
    // from further down the chart it must come back to the top.
    QScrollBar* v = chart_->S_V;
    // The value is set past the row and then back, so the scroll bar changes its value and signals
    // it even when it already stood at the row. A row at the maximum or beyond is not scrolled to.
    if (row >= 1 && row < v->maximum()) {
        v->setValue(row + 1);
        v->setValue(row);
    }
}

void TF_Graf::WppOrderClick(int pStopIndex) {
    // Choosing the order already in use does nothing.
    if (engine_->plan().aActWppStopIndex == pStopIndex) return;
    engine_->SetWppOrder(pStopIndex, engine_->plan().aCombinatedIndex);
    ShowActiveWppIndex();
    imRefreshClick();
}

void TF_Graf::meCombinatedIndex1Click() {
    // The menu caption, without its '&' mnemonic marks, is the question; the answer sets both
    // copies of the toggle and the engine's order.
    const QString caption = commands_.value(QStringLiteral("meCombinatedIndex1"))->text().remove(QLatin1Char('&'));
    const bool yes = QuestionBox(caption);
    for (const char* name : {"meCombinatedIndex1", "meCombinatedIndex2"})
        commands_.value(QString::fromLatin1(name))->setChecked(yes);
    engine_->SetWppOrder(engine_->plan().aActWppStopIndex, yes);
    imRefreshClick();
}

void TF_Graf::ShowActiveWppIndex() {
    // An index above 0 is the finish-date order; both shapes are repainted so exactly one looks
    // active.
    const bool byFinish = engine_->plan().aActWppStopIndex > 0;
    auto paint = [](QWidget* w, bool active) {
        // 0xF0FFFF active, 0xEBEBEB the other (TColor).
        w->setStyleSheet(active ? QStringLiteral("background-color: #fffff0; border: 1px solid #808080;")
                                : QStringLiteral("background-color: #ebebeb; border: 1px solid #b0b0b0;"));
    };
    paint(shStopIndex_, byFinish);
    paint(shPrefIndex_, !byFinish);
}

void TF_Graf::btFilterClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0) {
        btFilter_->setChecked(false);
        return;
    }
    // A filter already set makes the button clear it, so the button works as a toggle.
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
    chart_->scene().layout.rows.fFilterWP = fFilterWP;
    MyRefresh();
    chart_->scene().SetWorkLineRow(-1);
    // The button shows as checked only when the job yielded a non-empty filter.
    btFilter_->setChecked(!fFilterWP.isEmpty());
}

void TF_Graf::ClearWorkplaceFilter1Click() {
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

void TF_Graf::ShowArmed() {
    // Only 1 (in front of) and 2 (behind) show as armed; any other value, such as a gap mode or
    // -1, shows as disarmed with an arrow cursor.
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
    // Without a selection the warning is shown and the command is disarmed.
    chart_->fMoveButton = NeedsSelection() ? 1 : 0;
    ShowArmed();
}

void TF_Graf::btNextClick() {
    chart_->fMoveButton = NeedsSelection() ? 2 : 0;
    ShowArmed();
}

void TF_Graf::CancelMove() {
    // Only an armed front or behind move is disarmed here; a gap mode stays. Any drag is cancelled
    // either way.
    if (chart_->fMoveButton == 1 || chart_->fMoveButton == 2) chart_->fMoveButton = 0;
    chart_->CancelDrag();
    ShowArmed();
}

// Works out the target minute for the operation to move and hands one shift request to the engine.
// In a drag (button -1) the target is the drag's start or stop. Without a marked task, or for a
// compact, it is taken from the selected bar itself. Otherwise the marked task moves against the
// selected one.
void TF_Graf::Shift(bool right, std::int32_t pDate) {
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
    const bool compact = button >= 3 && button <= 6;
    const bool one = button == 3 || button == 5;
    const TScheduleRec& s = engine_->plan().fSchedule;
    auto taskData = [&s](const QString& name, TTaskDataRec& d) {
        return ParseBarName(name, d).full() && FillTaskTimes(s, d);
    };
    TTaskDataRec T, M;
    bool haveM = false;
    std::int32_t p = 0;
    const QString old = v.aOldSelectedTask;
    if (button == -1) {
        // A drag: the selection moves to the shown time.
        v.aOldSelectedTask.clear();
        if (!taskData(selected, T)) return;
        p = right ? v.dragStart : v.dragStop;
    } else if (old.isEmpty() || compact) {
        if (!taskData(selected, T)) return;
        // From the selected bar: right with one gives stopMa, right gives start, left with one
        // gives start, left gives stop.
        p = right ? (one ? T.stopMa : T.start) : (one ? T.start : T.stop);
    } else {
        // T is the earlier marked bar that moves; M is the selected bar it is placed against. A
        // failing parse of either ends the shift.
        if (!taskData(old, T) || !taskData(selected, M)) return;
        haveM = true;
        if (right) {
            p = M.stopMa;
            if (T.job == M.job) {
                const TTaskRec& mt = s.wpp[static_cast<std::size_t>(M.wpi)].task[static_cast<std::size_t>(M.taski)];
                // Right of an operation of the same job, the target is the earlier of stop and
                // stopMa when that task's tij is below its td, else its stop.
                p = mt.tij < mt.td ? std::min(M.stop, M.stopMa) : M.stop;
            }
        } else {
            p = M.start;
        }
    }
    // A date from the caller overrides every target above.
    if (pDate > 0) p = pDate;
    // Marking the selected bar again (old equals selected) without a date or a drag asks the
    // engine for the target instead.
    if (pDate == 0 && !old.isEmpty() && old == selected && button != -1)
        p = right ? engine_->RShift_Start(T.op, false) : engine_->LShift_StopMa(T.op, false);
    const int jobi = engine_->FindJob(T.job);
    if (jobi < 0) return;
    int color = T.color;
    // The task's own colour is used unless it has no workplace (wp 0) or no colour (< 1); then the
    // job's colour from the job list is used.
    if (T.wp == 0 || color < 1) color = engine_->plan().fJobList[static_cast<std::size_t>(jobi)].color;
    TF_JobUnit::TShiftRequest request;
    request.op = T.op;
    request.target = p;
    request.toStart = right;
    // onlyNeighbours and compact follow the gap mode read at the start; toStart carries the
    // direction.
    request.onlyNeighbours = one;
    request.compact = compact;
    // Without a marked task (a drag, a compact, a date) it counts as another job.
    request.sameJob = haveM && T.job == M.job;
    request.color = color;
    BusyCursor busy;
    TF_JobUnit::TShiftOutcome outcome = TF_JobUnit::TShiftOutcome::NotInPlan;
    RunChartCommand(T.job, T.op, [&] { outcome = engine_->ShiftOperation(request); });
    // Turned over, the operation itself moved: no marked task is left.
    if (outcome == TF_JobUnit::TShiftOutcome::MovedOtherWay) v.aOldSelectedTask.clear();
}

void TF_Graf::btModifyClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0) return;
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    // A failed Init ends the command before the dialog opens.
    if (!F_OpModify->Init()) return;
    // Cancel keeps what the previous / next buttons selected.
    if (F_OpModify->exec() != QDialog::Accepted || F_OpModify->fResult != 1) return;
    const TF_JobUnit::TOpEdit edit = F_OpModify->Edit();
    const std::int32_t job = F_OpModify->fData.job;
    chart_->aOldSelectedTask.clear();
    chart_->scene().SetWorkLineRow(-1);
    BusyCursor busy;
    QString error;
    bool applied = false;
    // The edit is applied as one chart command on the dialog's job; the engine's error text is
    // shown when it is not applied.
    RunChartCommand(job, edit.op, [&] { applied = engine_->ApplyOpEdit(edit, &error); });
    if (!applied) WarningBox(error);
}

void TF_Graf::btResultClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0) return;
    TTaskDataRec d;
    if (!SelectedTask(d)) return;
    // The dialog shows the operation's name with its start and stopMa; only an accept with result
    // 1 moves anything.
    F_Move->Init(d.name.toQString(), d.start, d.stopMa);
    if (F_Move->exec() != QDialog::Accepted || F_Move->fResult != 1) return;
    // The operation the dialog showed moves, not one marked by an earlier click.
    chart_->aOldSelectedTask.clear();
    if (F_Move->ToStart())
        RShift(F_Move->Target());
    else
        LShift(F_Move->Target());
}

void TF_Graf::btToStartClick() {
    if (!NeedsSelection()) return;
    chart_->aOldSelectedTask.clear();
    // The selected operation moves to the plan's start minute, fStartAt.
    RShift(engine_->plan().fStartAt);
}

void TF_Graf::NtOnMouseDown(const QString& badgeName) {
    // The dialog opens only when Init accepts the badge name.
    if (!F_Net->Init(badgeName)) return;
    F_Net->exec();
}

void TF_Graf::RunChartCommand(std::int32_t job, std::int32_t op, const std::function<void()>& engineCall) {
    // The view is saved before the engine call, so the redraw can restore the scroll position and
    // selection.
    chart_->SaveStatus();
    try {
        // OwnRedraw is scoped to the engine call alone, so the planChanged handler skips it while
        // the redraw below still runs.
        const OwnRedraw own(ownRedraw_);
        engineCall();
    } catch (const CommandAborted&) {
        // The engine closed what it changed up to there: it is shown as well.
        RedrawAfterChange(job, op);
        // After the partial change is drawn, the abort goes on to the caller, where the AddCommand
        // wrapper catches it.
        throw;
    }
    RedrawAfterChange(job, op);
}

void TF_Graf::RedrawAfterChange(std::int32_t job, std::int32_t op) {
    // The order matters: the compression is set before the changed parts are drawn at the saved
    // scroll positions. Then the view is restored and the job and operation selected. The job
    // line, the lines and the capacity chart follow the new selection.
    chart_->SetCompressed(fPix, fScreenDays);
    chart_->RedrawChanged(chart_->aStatus.h, chart_->aStatus.v);
    chart_->LoadStatus();
    chart_->SetSelected(job, op);
    jobLine_->setText(chart_->JobLine());
    clearProgress();
    if (chart_->OnlyJob()) chart_->MakeLines();
    PostCapacityChartRedrawChanged();
}

void TF_Graf::showProgress(const QString& stage, int done, int total) {
    // The stage in words; the steps inside a stage keep its text.
    const QString label = StageLabel(stage);
    if (!label.isEmpty()) {
        stage_->setText(label);
        progressLabel_ = label;
    }
    // The bar shows during a Start even without a count. With total 0 its range is 0 to 0, which
    // Qt draws as a busy indicator.
    progress_->setVisible(fStartGanttNow || total > 0);
    progress_->setRange(0, total > 0 ? total : 0);
    if (total > 0) progress_->setValue(done);
    // Repaint now and then, not on every call; input waits, but for the Stop
    // button of stoppable work (the event filter holds back the rest).
    if (!progressPaint_.isValid() || progressPaint_.elapsed() > 100) {
        progressPaint_.restart();
        QCoreApplication::processEvents(stoppable_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    }
}

bool TF_Graf::RunStoppable(const std::function<bool()>& work) {
    struct Gate {
        TF_Graf& w;
        explicit Gate(TF_Graf& window) : w(window) {
            // Each stoppable run starts with the stop flag cleared and the button enabled and
            // shown.
            w.stopRequested_ = false;
            w.stoppable_ = true;
            w.stopButton_->setEnabled(true);
            w.stopButton_->setVisible(true);
            qApp->installEventFilter(&w);
            // The pointer may still be used: for the Stop button.
            if (QApplication::overrideCursor()) QApplication::changeOverrideCursor(Qt::BusyCursor);
        }
        // The gate closes on every way out of work(), exceptions included: the filter is removed,
        // stoppable_ cleared and the button hidden.
        ~Gate() {
            if (QApplication::overrideCursor()) QApplication::changeOverrideCursor(Qt::WaitCursor);
            qApp->removeEventFilter(&w);
            w.stoppable_ = false;
            w.stopButton_->setVisible(false);
        }
    } const gate(*this);
    return work();
}

bool TF_Graf::eventFilter(QObject* watched, QEvent* event) {
    // While no stoppable work runs, the filter passes everything on.
    if (!stoppable_) return QMainWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // Shortcuts go to actions, which are no widgets: none fires meanwhile.
    if (type == QEvent::Shortcut) return true;
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A box the work shows is answered as usual.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && (modal == widget || modal->isAncestorOf(widget)))
        return false;
    switch (type) {
    case QEvent::ShortcutOverride:
        // Taken here, so that Esc arrives as a key press and no shortcut runs.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Every key press is swallowed; Esc additionally clicks Stop while the button is still
        // enabled.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && stopButton_->isEnabled()) stopButton_->click();
        return true;
    case QEvent::Close:
        // No window closes under the work.
        if (!widget->isWindow()) return false;
        event->ignore();
        return true;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::ToolTip:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::HoverLeave:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        // Pointer, hover and touch input is held back everywhere except on the Stop button itself.
        return widget != stopButton_;
    default:
        return false;
    }
}

void TF_Graf::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show, while fFirst is set, posts the start-up.
    if (!fFirst) return;
    // After the window is on screen, so that boxes have a parent to sit over.
    QTimer::singleShot(0, this, [this] {
        try {
            FormActivate();
        } catch (const FatalError&) {
            // A fatal start-up error, such as no connection or no lock, ends the program with exit
            // code 1.
            QCoreApplication::exit(1);
        }
    });
}

double TF_Graf::dialogStart() const {
    const QTime t = F_Start->ShTime->time();
    // The day number plus the time as a fraction of a day: 06:00 adds 21600000 / 86400000 = 0.25.
    return DateToDt(F_Start->dtDate->date()) + (t.msecsSinceStartOfDay() / 86400000.0);
}

void TF_Graf::FormActivate() {
    if (!fFirst) return;
    fPix = false;
    fLastWorkLine.row = -1;
    fFilterWP.clear();
    // fFirst is cleared before anything can fail, so a later show never runs the start-up again.
    fFirst = false;
    F_Start->dtDate->setDate(QDate::currentDate());
    F_Start->ShTime->setTime(QTime(0, 0));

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
    // A failed lock shows its error; a wait the planner declined leaves quietly. Either way the
    // connection is closed and the program ends through FatalError.
    if (lock != LockOutcome::Held) {
        if (lock == LockOutcome::Failed) ErrorBox(lockError);
        connection_.close();
        throw FatalError(lockError);
    }
    // The engine gets the connection and the server before UpdateDatabase and the translation use
    // it.
    engine_->setDatabase(connection_.db(), connection_.fServer());
    UpdateDatabase(connection_, fPath);
    // Every window's texts into tlang, stale rows out, the imported language applied.
    translation_->setDatabase(connection_.db());
    // In order: every window's texts are written into tlang, rows that are no longer used go, and
    // the imported translation is applied.
    translation_->WriteTRObj();
    translation_->DeleteOldTR();
    translation_->Translate(false);

    // The engine's start-up and the first Start, in the order merota-cli runs
    // them; a start-up that fails on the data says why once the window is up.
    StartupErrorGuard startupErrors;
    SetStartDate(true);
    ExplainStartupErrors(startupErrors.release());
    UpdateStartPanel();

    QFile ini(fPath + QStringLiteral("Merota.ini"));
    // Without the ini file fVersion keeps its value. FtpDownload(1) returns at once unless the
    // settings enable a check.
    if (ini.open(QIODevice::ReadOnly)) fVersion = ParseVersionSettings(QString::fromUtf8(ini.readAll()));
    FtpDownload(1);
}

void TF_Graf::UseOriginalLanguage() {
    // The base texts go back on every window; pending events run before the chart is redrawn with
    // them.
    translation_->Translate(true);
    QCoreApplication::processEvents();
    MyRefresh();
}

void TF_Graf::imVersionClick() {
    // The version text is set each time; a dialog already open is only raised.
    F_Version->lbVersion->setText(QStringLiteral("Version ") + GetAppVersionStr());
    if (F_Version->isVisible()) {
        F_Version->raise();
        return;
    }
    F_Version->show();
}

void TF_Graf::FtpDownload(int pHide) {
    // Only one check runs at a time: while versionThread_ exists, or the settings are disabled,
    // nothing starts.
    if (!fVersion.enabled() || versionThread_) return;
    if (pHide == 0) QApplication::setOverrideCursor(Qt::WaitCursor);
    // The result is shared by the thread's work and the finished handler, so it lives until both
    // are done.
    auto result = std::make_shared<FtpResult>();
    versionThread_ = QThread::create([settings = fVersion, result] { *result = FtpFetch(settings); });
    // The finished handler runs in this window's thread. It drops the thread, restores the cursor
    // set for pHide 0, and reports the result.
    connect(versionThread_, &QThread::finished, this, [this, pHide, result] {
        versionThread_->deleteLater();
        versionThread_ = nullptr;
        if (pHide == 0) QApplication::restoreOverrideCursor();
        const QString page = fVersion.page;
        ReportVersionCheck(*result, GetAppVersionStr(), pHide, *messages_,
                           [page] { QDesktopServices::openUrl(QUrl(page)); });
        emit versionCheckDone();
    });
    versionThread_->start();
}

void TF_Graf::ReloadWorkplaces() {
    fFilterWP.clear();
    try {
        // The callers redraw when they are ready for it.
        const OwnRedraw own(ownRedraw_);
        // Workplaces are reloaded from 60 days before the start day: a start of day 45000.75 gives
        // 45000 - 60 = 44940.
        engine_->ReloadWorkplaces(wholeDays(dialogStart()) - 60);
    } catch (const CommandAborted&) {
    }
}

bool TF_Graf::checkDayFilter(const QString& filter) {
    // The day types are loaded first, so each character of the filter is checked against the
    // current types; the filter is valid when no invalid character is found.
    engine_->LoadDays();
    return FirstInvalidDayFilterChar(filter, [this](QChar c) { return engine_->FindDaysType(c.unicode()) >= 0; }) < 0;
}

void TF_Graf::imStartAppClick() {
    // A Start already running ignores the command.
    if (fStartGanttNow) return;
    PressedAction pressed(startAction_);
    fStartedGantt = true;
    fStartGanttNow = true;
    fLastWorkLine.row = -1;
    fFilterWP.clear();
    aSelectedTask.clear();
    F_Start->Edit1->setText(fScreenDays);
    F_Start->cbPix->setChecked(fPix);
    F_Start->Edit1->setEnabled(fPix);
    F_Start->lbModify->setText(F_Edit && F_Edit->fRestart ? messages_->text(QStringLiteral("90m")) : QString());
    F_Start->setScheduleAllDefault(engine_->plan().fSchedule.jobcnt <= 0);

    const bool ok = F_Start->exec() == QDialog::Accepted && F_Start->fResult == 1;
    try {
        if (ok) {
            bool filterOk = true;
            // The compressed axis is switched off unless the dialog asks for it and the filter
            // passes the check.
            fPix = false;
            if (F_Start->cbPix->isChecked()) {
                const QString filter = NormalizeDayFilter(F_Start->Edit1->text());
                // An invalid filter shows the error, and nothing is stored or started.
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
                // A failed StoreStart shows its error, but the Start still runs.
                if (!StoreStart(engine_->database(), DtToMin(start), fScreenDays, F_Start->cbPix->isChecked(),
                                &error))
                    ErrorBox(error);
                // Start-up reads the day types, job windows and workplaces of
                // the source tables once: changed source data are read again first.
                if (F_Edit && F_Edit->fRestart) ReloadSourceData();
                SetStartDate(false);
                if (F_Start->scheduleAll()) ScheduleAllSequences();
            }
        }
    } catch (const CommandAborted&) {
        // Shown by the engine; the Start ends here and the program goes on.
    }
    fStartGanttNow = false;
    stage_->clear();
    progress_->setVisible(false);
    // The start panel shows the state after every Start, cancelled ones too.
    UpdateStartPanel();
}

void TF_Graf::ScheduleAllSequences() {
    const TPlanState& plan = engine_->plan();
    // A Start that stopped on broken data has no sequences to bring in.
    if (!plan.fCopyOk || !plan.fLayeringOk) return;
    {
        BusyCursor busy;
        try {
            // What the sequence list's "OK - Schedule" does with every row marked.
            engine_->ResolveSequenceChanges(engine_->MarkJobNTRows(-1));
        } catch (const CommandAborted&) {
        }
    }
    clearProgress();
    MyRefresh();
    WarnConflictsLeft();
}

void TF_Graf::SetStartDate(bool pLoad) {
    PressedAction pressed(startAction_);
    BusyCursor busy;
    fStartGanttNow = true;
    QCoreApplication::processEvents();
    // With pLoad the stored start and filter are loaded and shown in the Start dialog; otherwise
    // the dialog's date, time and filter start the plan.
    double start = 0;
    QString filter;
    bool started = false;
    try {
        if (pLoad) {
            // The stored start and filter; the dialog shows what the first Start used.
            fLastWorkLine.row = -1;
            aSelectedTask.clear();
            const StartUpResult r = [this] {
                struct Finish {
                    TF_Graf* w;
                    // fStartedGantt is set on every way out, including an aborted start-up.
                    ~Finish() { w->fStartedGantt = true; }
                } finish{this};
                return RunStartUp(*engine_, {});
            }();
            fPix = r.filterOn;
            fScreenDays = r.filter;
            F_Start->dtDate->setDate(DtToDate(r.start));
            F_Start->ShTime->setTime(DtToTime(r.start));
            F_Start->Edit1->setText(r.filter);
            F_Start->cbPix->setChecked(fPix);
            ShowStartedPlan();
        } else {
            start = dialogStart();
            filter = NormalizeDayFilter(F_Start->Edit1->text());
            // An empty filter keeps the one in use.
            if (filter.trimmed().isEmpty()) filter = fScreenDays;
            fScreenDays = filter;
            aSelectedTask.clear();
            engine_->SetPlanStart(DtToMin(start));
            StartGantt();
        }
        started = true;
    } catch (const CommandAborted&) {
        // Shown by the engine; the Start ends here and the program goes on
        // (at start-up the planner can still reach the data to mend it).
    }
    fStartGanttNow = false;
    stage_->clear();
    progress_->setVisible(false);
    QCoreApplication::processEvents();
    // Once the Start's progress is gone.
    if (started) SayNewEarlyJobs(true);
}

void TF_Graf::StartGantt() {
    fLastWorkLine.row = -1;
    // fStartedGantt is set even when the engine's StartGantt throws.
    struct Finish {
        TF_Graf* w;
        ~Finish() { w->fStartedGantt = true; }
    } finish{this};
    engine_->StartGantt(DtToMin(dialogStart()));
    ShowStartedPlan();
}

void TF_Graf::ShowStartedPlan() {
    if (F_JobNT) F_JobNT->fFolder = fPath;
    // A Start shows the new plan from its beginning.
    chart_->SetCompressed(fPix, fScreenDays);
    if (fPixAction_) {
        // The signal blockers set the checks without running their toggled handlers, which would
        // redraw again and write back to the Start dialog.
        const QSignalBlocker block(fPixAction_);
        fPixAction_->setChecked(fPix);
    }
    const bool highlight = F_Start->highlightNonWorking();
    chart_->SetHighlightNonWorking(highlight);
    if (highlightAction_) {
        const QSignalBlocker block(highlightAction_);
        highlightAction_->setChecked(highlight);
    }
    // The chart is drawn from the plan's start minute.
    chart_->GrafRefresh(0, engine_->plan().fStartAt, 1);
    chart_->SelectTask(QString());
}

void TF_Graf::MyRefresh() {
    // MyRefresh redraws the whole chart and the capacity chart and updates the start panel.
    // MyRefreshChanged redraws only the changed parts and leaves the start panel alone.
    chart_->SetCompressed(fPix, fScreenDays);
    chart_->MyRefresh();
    jobLine_->setText(chart_->JobLine());
    PostCapacityChartRedraw();
    UpdateStartPanel();
}

void TF_Graf::MyRefreshChanged() {
    chart_->SetCompressed(fPix, fScreenDays);
    chart_->MyRefreshChanged();
    jobLine_->setText(chart_->JobLine());
    PostCapacityChartRedrawChanged();
}

void TF_Graf::WpOnClick(int slot) {
    // Slot 0 and slots outside the workplace list are ignored, as is every click during a Start.
    if (fStartGanttNow || slot <= 0 || slot >= static_cast<int>(engine_->plan().fWpList.size())) return;
    if (!F_Machine) {
        // The dialog is made once, with its capacity request wired to the capacity chart.
        F_Machine = new TF_Machine(engine_, this);
        connect(F_Machine, &TF_Machine::capacityRequested, this, &TF_Graf::ShowCapacityChart);
    }
    F_Machine->fix = slot;
    // fResult is preset to 2, so only a dialog that sets 1 is saved; any other close leaves the
    // workplace unchanged.
    F_Machine->fResult = 2;
    F_Machine->Load();
    F_Machine->exec();
    if (F_Machine->fResult != 1) return;
    F_Machine->Save();
    imRefreshClick();
}

void TF_Graf::imAnchorsClick() {
    // The anchors window is made once, with callbacks for the view start, the plan start, a jump
    // to a minute and a capacity chart redraw.
    if (!F_Anchors) {
        F_Anchors = new TF_Anchors([this] { return chart_->ViewStart(); },
                                   [this] { return engine_->plan().fStartAt; },
                                   [this](std::int32_t minute) {
                                       chart_->JumpTo(minute);
                                       jobLine_->setText(chart_->JobLine());
                                       PostCapacityChartRedraw();
                                   },
                                   [this] { PostCapacityChartRedraw(); }, this);
    }
    F_Anchors->show();
    F_Anchors->raise();
    F_Anchors->Activate();
}

void TF_Graf::imZoomClick() {
    if (!F_zoom_) return;
    // The chart is redrawn only when the dialog had to return to the applied zoom.
    if (F_zoom_->ResetToApplied()) MyRefresh();
    F_zoom_->show();
    F_zoom_->raise();
}

void TF_Graf::ZoomFitClick() {
    // ZoomBack is tried first; only when it returns false is the chart fitted. The check then
    // follows chart_->Fitted().
    if (!chart_->ZoomBack()) chart_->ZoomToFit();
    commands_.value(QStringLiteral("imZoomFit"))->setChecked(chart_->Fitted());
}

void TF_Graf::SaveChartImageClick() {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save chart as image"), fPath,
                                                      QStringLiteral("PNG image (*.png);;PDF document (*.pdf)"));
    if (file.isEmpty()) return;
    bool ok = false;
    // A ".pdf" name in any letter case becomes a PDF; any other name is saved as PNG, also without
    // a suffix.
    if (file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        ok = chart_->SavePdf(file);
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
    // The conflict warning appears only after the sequence dialog was confirmed with scheduling
    // (both results 1).
    if (F_JobNT->fResult == 1 && F_JobNT->fResultSchedule == 1) WarnConflictsLeft();
}

void TF_Graf::imJobsClick() {
    if (F_Job) F_Job->show();
}

void TF_Graf::btFromEndClick() {
    {
        const OwnRedraw own(ownRedraw_);
        // The job properties dialog opens for aSelectedTask only when Prepare accepts it. Its
        // engine changes are marked as this window's own, and one full refresh follows.
        if (F_JobFromEnd && F_JobFromEnd->Prepare(aSelectedTask)) F_JobFromEnd->exec();
    }
    MyRefresh();
}

void TF_Graf::HistoryClick(int pSmer) {
    {
        BusyCursor busy;
        // The screen is unlocked only when this call locked it.
        const bool locked = chart_->LockScreen();
        chart_->SaveStatus();
        {
            const OwnRedraw own(ownRedraw_);
            // pSmer -1 steps back and 1 forward.
            engine_->HistoryStep(pSmer);
        }
        chart_->LoadStatus();
        const QString sel = chart_->scene().Selected();
        TTaskDataRec d;
        // A selected bar that still parses gets its operation's path marked again, as the step
        // left it.
        if (!sel.isEmpty() && ParseBarName(sel, d).ok()) {
            // The path through the selected operation, as the step left the job.
            const OwnRedraw own(ownRedraw_);
            engine_->MarkPath(d.job, d.op);
            chart_->ViewSelectedTask(sel);
        }
        if (locked) chart_->UnLockScreen();
    }
    clearProgress();
    // The redraw runs once the key or click that asked for the step has been handled.
    QMetaObject::invokeMethod(this, &TF_Graf::MustRefreshAndSynchronEvent, Qt::QueuedConnection);
}

// Runs queued from HistoryClick: a full refresh, then the sequence list is synchronised when a
// folder is known and the database is open. Lines are drawn again while the toggle is checked.
void TF_Graf::MustRefreshAndSynchronEvent() {
    imRefreshClick();
    if (fPath.isEmpty() || !engine_->database().isOpen()) return;
    engine_->SynchronJobNT(fPath);
    if (imMakeLines_->isChecked()) chart_->MakeLines();
}

void TF_Graf::SaveOrLoadClick() {
    if (!F_Save) return;
    F_Save->exec();
    // Save stores the plan under the dialog's name. Load takes the chosen plan and, when it has a
    // valid start, copies it into the Start dialog. Every result ends with a refresh.
    if (F_Save->fResult == TF_Save::Result::Save) {
        engine_->XSaveJobs(F_Save->saveName());
    } else if (F_Save->fResult == TF_Save::Result::Load) {
        const QDateTime start = F_Save->currentSaveStart();
        int loaded = -1;
        {
            const OwnRedraw own(ownRedraw_);
            loaded = engine_->LoadSavedPlan(F_Save->currentSaveId());
        }
        // A negative result from LoadSavedPlan counts as a failed load: no sync and no "Load OK".
        if (loaded >= 0) {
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
    // "PLAN" plus year, month, day, hour, minute and second as 14 digits, so the names sort by the
    // time they were made.
    return QStringLiteral("PLAN") + at.toString(QStringLiteral("yyyyMMddHHmmss"));
}

void TF_Graf::SavePlanClick() {
    if (engine_->plan().fSchedule.jobcnt <= 0) {
        // Said rather than nothing happening at all.
        InformationBox(QStringLiteral("No job is in the plan: there is nothing to save."));
        return;
    }
    // Conflicts first: the export would hand on a plan the machines cannot run.
    if (const QString conflicts = ConflictsLeftText(*engine_);
        !conflicts.isEmpty() && !QuestionBox(conflicts + QStringLiteral(".\n\nSave the plan anyway?")))
        return;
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
    // After the reload the chart is redrawn and the planner is told to recalculate.
    ReloadWorkplaces();
    MyRefresh();
    InformationBox(messages_->text(QStringLiteral("35m")));
}

void TF_Graf::ReloadJobsdata1Click() {
    if (fStartGanttNow || !F_Job) return;
    // The jobs window does the reload; this window only clears the progress and redraws.
    F_Job->Reload();
    clearProgress();
    MyRefresh();
}

void TF_Graf::clearProgress() {
    stage_->clear();
    progress_->setVisible(false);
}

void TF_Graf::ImportErrorsClick() {
    // sender() is the menu or toolbar action only when a signal called this; otherwise the enable
    // and disable steps are skipped.
    auto* action = qobject_cast<QAction*>(sender());
    // The action stays disabled during the check, so it cannot start again.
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

void TF_Graf::imImportClick() {
    if (!F_Edit) {
        NotAvailable(QStringLiteral("Imported data"));
        return;
    }
    F_Edit->exec();
}

void TF_Graf::DataEditorClick(bool jobs) {
    if (!F_Edit) {
        NotAvailable(jobs ? QStringLiteral("Jobs") : QStringLiteral("Machines"));
        return;
    }
    // The data dialog first, then its editor over it once it is on screen.
    QTimer::singleShot(0, F_Edit, [edit = F_Edit, jobs] {
        if (jobs)
            edit->btJobEditClick();
        else
            edit->btMachineEditClick();
    });
    F_Edit->exec();
}

void TF_Graf::RESTART1Click() {
    if (QuestionBox(QStringLiteral("RESTART?"))) MyRestart();
}

bool TF_Graf::MyRestart() {
    const QString program = QCoreApplication::applicationFilePath();
    // The same program starts again with this run's arguments, program name left out, in the
    // current folder; a failure keeps this instance running.
    if (!QProcess::startDetached(program, QCoreApplication::arguments().mid(1), QDir::currentPath())) {
        ErrorBox(QStringLiteral("Restart failed: %1 could not be started.").arg(program));
        return false;
    }
    // The new instance takes over the managed database server when this one closes.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    return true;
}

}  // namespace merota
