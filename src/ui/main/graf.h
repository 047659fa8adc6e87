#pragma once
// TF_Graf: the main window. It owns the database connection, starts the
// program's work on its first activation, and runs the Start.

#include "common/messagetable.h"
#include "db/connection.h"
#include "db/planninglock.h"
#include "db/versioncheck.h"
#include "engine/core/records.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QDateTime;

namespace merota {

class TF_JobUnit;
class TF_Start;
class TFindBar;
class THelpPage;
class TF_JobNT;
class TF_Job;
class TF_JobFromEnd;
class TF_Save;
class TF_Tempo;
class TF_JobSumar;
class TF_WPOP;
class TF_Group;
class TF_Chart;
class TChartView;
class TF_zoom;
class TF_Edit;
class TF_OpModify;
class TF_Move;
class TF_Net;
class TF_Machine;
struct TChartRequest;
class TF_Anchors;
class TF_Lang;
class TF_Verify;
class TF_Version;
class TTranslation;
class TStartPanel;

class TF_Graf : public QMainWindow {
    Q_OBJECT
public:
    TF_Graf(TF_JobUnit* engine, QWidget* parent = nullptr);
    ~TF_Graf() override;

    // The other windows, created before the first activation.
    void setStartDialog(TF_Start* dialog) { F_Start = dialog; }
    void setPlanWindows(TF_JobNT* jobNT, TF_Job* job, TF_JobFromEnd* fromEnd, TF_Save* save);
    // The data dialog ("Imported data ..."); its fRestart makes the next Start restart the program.
    void setDataDialog(TF_Edit* dialog) { F_Edit = dialog; }
    TF_Edit* F_Edit = nullptr;
    void imImportClick();
    // "Machines ..." / "Jobs ...": the data dialog with its machine or job editor.
    void DataEditorClick(bool jobs);

    // Plan commands.
    void imJobNTClick();
    void imJobsClick();
    void btFromEndClick();
    void SaveOrLoadClick();
    void HistoryClick(int pSmer);
    // The moved task gets a new start (RShift) or stop (LShift). pDate: an
    // explicit target minute; 0 takes it from the drag or the armed command.
    void RShift(std::int32_t pDate) { Shift(true, pDate); }
    void LShift(std::int32_t pDate) { Shift(false, pDate); }
    // Arming: the next bar clicked is the marked task; the selection moves in
    // front of it (btPrev) or behind it (btNext).
    void btPrevClick();
    void btNextClick();
    // Gap commands: the job's neighbours of the selected operation pulled up
    // to it (mode 3 one from the right, 4 all from the right, 5 one from the
    // left, 6 all from the left).
    void GapClick(int mode);
    // "Operation modification" of the selected operation, its move to a date
    // and to the plan start, and the path dialog of a sequence badge.
    void btModifyClick();
    void btResultClick();
    void btToStartClick();
    void NtOnMouseDown(const QString& badgeName);
    TF_OpModify* F_OpModify = nullptr;
    TF_Move* F_Move = nullptr;
    TF_Net* F_Net = nullptr;
    // Conflict resolution of the selected operation.
    void btPlan1Click();
    void btOnePlan1Click();
    void btPlan2Click();
    void btOnePlan2Click();
    // "Improve plan…": the search in TF_Improve, its better plan taken in as one change.
    void ImprovePlanClick();
    // "Verify plan": the plan verifier's findings in TF_Verify, which does not
    // block the chart; a double click on a finding goes to its operation.
    void VerifyPlanClick();
    TF_Verify* F_Verify = nullptr;
    void imRotateClick();
    // Compacting without conflict; pOne: only the neighbour.
    void btToLeftClick(bool pOne);
    void btToRightClick(bool pOne);
    void imRefreshClick();
    // The only-selected-job view with the dependency arrows, on and off.
    void imMakeLinesClick();
    // Next / previous operation of the selected job; "Go to" scrolls to the
    // selected operation's row.
    void imNextOpClick();
    void imPrevOpClick();
    void imGotoClick();
    void GotoNextOp();
    void GotoPrevOp();
    bool NextOp(std::int32_t pJob, std::int32_t pOp);
    bool PrevOp(std::int32_t pJob, std::int32_t pOp);
    // After a history step (queued): the Refresh command, the sequences list
    // brought in line with the chart, the capacity chart told.
    void MustRefreshAndSynchronEvent();
    // Row order: by finish dates (1) or preferences (0); the option that
    // puts workplaces with work first in the preference order.
    void WppOrderClick(int pStopIndex);
    void meCombinatedIndex1Click();
    void ShowActiveWppIndex();
    QAction* command(const QString& name) const { return commands_.value(name); }
    QMenu* popupMenu() const { return popup_; }
    // Workplace filter of the selected job; a set filter is cleared.
    void btFilterClick();
    void ClearWorkplaceFilter1Click();
    // A command whose window comes later says so.
    void NotAvailable(const QString& what);

    // Translation of every window (ui/language/translation.h) and the language dialog.
    TTranslation* translation() { return translation_; }
    TF_Lang* F_Lang = nullptr;
    void UseOriginalLanguage();
    // The new-version check: the download runs off this thread, the boxes
    // (pHide 0 all, 1 only the question, 2 none) come back here. Skipped
    // without a host in the [Version] section of Merota.ini.
    VersionSettings fVersion;
    TF_Version* F_Version = nullptr;
    void FtpDownload(int pHide);
    bool VersionCheckRunning() const { return versionThread_ != nullptr; }
    void imVersionClick();
signals:
    void versionCheckDone();

public:
    // Esc: an armed move or a drag in progress is dropped.
    void CancelMove();
    QAction* historyBackAction() { return historyBack_; }
    QAction* historyForwardAction() { return historyForward_; }
    // "Save completed plan": with tasks in conflict asks first whether to save
    // anyway, then asks "31m", exports the plan, keeps it as the named save
    // CompletedPlanName(now), says "32m" and on a yes to "33m" opens the
    // workplace operation plan.
    void SavePlanClick();
    static QString CompletedPlanName(const QDateTime& at);
    // Redraws the chart at the planner's view after a command (MyRefresh).
    void MyRefresh();
    // The same after committed changes of the plan: only the rows they named.
    void MyRefreshChanged();
    // A click on a machine row header: the workplace dialog of that row's
    // workplace; after OK its changes go into the plan and the chart refreshes.
    void WpOnClick(int slot);
    // "Time anchors": the anchors window, without blocking.
    void imAnchorsClick();
    TF_Machine* F_Machine = nullptr;
    TF_Anchors* F_Anchors = nullptr;
    // Zoom dialog: shows it; moved sliders without "Refresh" go back and the chart redraws.
    void imZoomClick();
    // Zoom to fit, or back to the zoom before it.
    void ZoomFitClick();
    // "Save chart as image…": PNG or PDF of the chart area.
    void SaveChartImageClick();
    TChartView* chart() { return chart_; }
    TFindBar* findBar() { return findBar_; }

    // Reports (grafreports.cpp). Except the operation plan, they do nothing
    // while no job is in the plan.
    void WorkplaceUsageClick(int pPage);  // "Workplace usage  ..." (0) and the usage label (1)
    void JobDeadlinesClick();              // "Job deadlines ..."
    void PlanOperationsClick();            // "Plan operations list ..."
    void CapacityChartClick();             // "Capacity chart"
    // The capacity chart, when shown, recomputes after the current event.
    void PostCapacityChartRedraw();
    // The capacity chart computed again only when a change since it was drawn touched its rows.
    void PostCapacityChartRedrawChanged();
    // The capacity chart, closed and opened again on `request` under the Gantt chart.
    void ShowCapacityChart(const TChartRequest& request);
    TF_Tempo* F_Tempo = nullptr;
    TF_JobSumar* F_JobSumar = nullptr;
    TF_WPOP* F_WPOP = nullptr;
    TF_Group* F_Group = nullptr;
    TF_Chart* F_Chart = nullptr;

    MessageTable& messages() { return *messages_; }
    Connection& connection() { return connection_; }

    // Commands (menu items and toolbar buttons).
    void imStartAppClick();
    void meReload1Click();
    void ReloadJobsdata1Click();
    void RESTART1Click();
    void ImportErrorsClick();

    // A Start at the dialog's date; pLoad: the program's start-up (the
    // engine's RunStartUp, from the stored start and filter) instead.
    void SetStartDate(bool pLoad);
    // After a Start with "Schedule all sequences and resolve conflicts": every
    // sequence into the plan with its conflicts resolved, one history step.
    void ScheduleAllSequences();
    void StartGantt();
    // The chart after a Start, from the plan's beginning.
    void ShowStartedPlan();
    void ReloadWorkplaces();
    // The start panel over an empty plan (startpanel.h): shown while no job is
    // in the plan, with the counts of the source data.
    void UpdateStartPanel();
    TStartPanel* startPanel() { return startPanel_; }
    // "Generate test data" of the start panel: the big set replaces the source
    // data, which are read again at once, and the panel says what was made.
    void GenerateTestDataClick();
    // Reads what start-up reads from the source tables again, so that changed
    // source data reach the next Start without a restart; false when the day
    // types are broken (their box has been shown).
    bool ReloadSourceData();
    // While alive, the error boxes of the start-up are held back; release()
    // gives them and shows boxes again.
    class HeldStartupErrors;
    class StartupErrorGuard {
    public:
        StartupErrorGuard();
        ~StartupErrorGuard();
        StartupErrorGuard(const StartupErrorGuard&) = delete;
        StartupErrorGuard& operator=(const StartupErrorGuard&) = delete;
        QStringList release();

    private:
        std::shared_ptr<HeldStartupErrors> sink_;
    };
    // A start-up that ended in errors: the data check's findings first, the
    // errors after them, and the offer to open the data dialog.
    void ExplainStartupErrors(const QStringList& errors);
    // Re-executes this program; false (with a box) when that fails.
    bool MyRestart();

    // Runs the first activation now (tests; the window runs it when first shown).
    void FormActivate();

    // How long the first activation waits for another Merota on the database
    // before it asks whether to try again.
    int fLockWaitSeconds = kPlanningLockWaitSeconds;
    QString fPath;      // program folder, with a trailing "/"
    QString fPathLog;   // fPath + "mlog/"
    bool fFirst = true;
    QString fScreenDays = QStringLiteral("AAAAA000");
    bool fPix = false;
    bool fStartedGantt = false;
    bool fStartGanttNow = false;  // a Start runs: the chart ignores input
    TWorkLineRec fLastWorkLine;
    QString fFilterWP;
    QString aSelectedTask;

protected:
    void showEvent(QShowEvent* event) override;
    // While stoppable work runs: input reaches only the Stop button (Esc
    // presses it) and the boxes the work shows.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createMenus();
    void createReportWindows();
    void createStartPanel();
    TStartPanel* startPanel_ = nullptr;
    void showProgress(const QString& stage, int done, int total);
    // The status bar once a command has ended: no stage, no bar.
    void clearProgress();
    // Runs work that the engine may end early at a whole plan, with the Stop
    // button shown beside the progress; false when the planner stopped it.
    bool RunStoppable(const std::function<bool()>& work);
    // Start dialog's date + time of day as a date-time value.
    double dialogStart() const;
    bool checkDayFilter(const QString& filter);
    // The armed shift or drag of the selected operation, to pDate when given
    // (else to the target the armed command and the marked bar name).
    void Shift(bool right, std::int32_t pDate);
    // Runs a chart command, one engine call that closes its own plan edit,
    // then redraws at the view the planner had with operation `op` of job
    // `job` selected again; also when the engine stopped the command.
    void RunChartCommand(std::int32_t job, std::int32_t op, const std::function<void()>& engineCall);
    // The redraw at the end of a chart command, at the view saved before it
    // (SaveStatus), with operation `op` of job `job` selected again.
    void RedrawAfterChange(std::int32_t job, std::int32_t op);
    // While one is alive, planChanged does not redraw: the command redraws
    // itself when it ends.
    struct OwnRedraw {
        explicit OwnRedraw(int& depth) : depth_(depth) { ++depth_; }
        ~OwnRedraw() { --depth_; }
        OwnRedraw(const OwnRedraw&) = delete;
        OwnRedraw& operator=(const OwnRedraw&) = delete;
        int& depth_;
    };
    int ownRedraw_ = 0;
    bool NeedsSelection();
    // The selected operation's data; false (after "25m" when none) otherwise.
    bool SelectedTask(TTaskDataRec& d);
    // A command: its menu caption (the text), its toolbar hint and what it
    // runs. A plain command's image shows pressed while it runs; a toggle's
    // command sets its state itself.
    enum class CommandKind { Plain, Toggle };
    QAction* AddCommand(const char* name, const QString& caption, const QString& hint, std::function<void()> run,
                        CommandKind kind = CommandKind::Plain);
    void ShowArmed();
    // After a resolving command: the tasks still in conflict in a warning box
    // (ConflictsLeftText); nothing when there are none.
    void WarnConflictsLeft();
    // After a command: the jobs that begin before the plan start and did not
    // before it (a deadline that cannot be met places them there) are named in
    // the status bar; after a Start (afterStart) every such job, also in an
    // information box. The list is kept for the next command.
    void SayNewEarlyJobs(bool afterStart);
    std::vector<std::int32_t> earlyJobs_;  // job ids, ascending
    bool earlyCheckPosted_ = false;

    TF_JobUnit* engine_;
    TF_Start* F_Start = nullptr;
    TF_JobNT* F_JobNT = nullptr;
    TF_Job* F_Job = nullptr;
    TF_JobFromEnd* F_JobFromEnd = nullptr;
    TF_Save* F_Save = nullptr;
    QAction* historyBack_ = nullptr;
    QAction* historyForward_ = nullptr;
    MessageTable* messages_;
    Connection connection_;
    TChartView* chart_;
    TF_zoom* F_zoom_ = nullptr;
    TTranslation* translation_ = nullptr;
    QThread* versionThread_ = nullptr;
    QLabel* jobLine_;
    QLabel* stage_;
    QProgressBar* progress_;
    QElapsedTimer progressPaint_;
    QString progressLabel_;  // the stage text the progress last showed
    QToolButton* stopButton_;
    bool stoppable_ = false;
    bool stopRequested_ = false;
    QAction* startAction_ = nullptr;
    QAction* fPixAction_ = nullptr;
    QAction* highlightAction_ = nullptr;  // View: "Highlight non-working time"
    TFindBar* findBar_ = nullptr;         // Ctrl+F
    THelpPage* F_Help = nullptr;          // the built-in help page
    QAction* btPrev_ = nullptr;
    QAction* btNext_ = nullptr;
    QAction* btFilter_ = nullptr;
    QAction* imMakeLines_ = nullptr;
    QToolBar* tools_ = nullptr;
    QMenu* popup_ = nullptr;
    QWidget* shStopIndex_ = nullptr;
    QWidget* shPrefIndex_ = nullptr;
    QHash<QString, QAction*> commands_;
};

}  // namespace merota
