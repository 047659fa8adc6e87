#pragma once
// TF_JobUnit: the engine. It holds the whole plan in memory and carries out
// every scheduling operation; windows call it and read its records. It never
// shows a widget: it reports through the message service, and tells windows
// that the plan changed through signals.
//
// The operations are split into one source file per area; each area declares
// its operations in its own block below.

#include "common/messagetable.h"
#include "engine/core/historystore.h"
#include "engine/core/planchange.h"
#include "engine/core/planstate.h"
#include "engine/core/records.h"

#include <QDateTime>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

class QSqlQuery;

namespace merota {

class TestDataRandom;    // engine/exchange/testdata.h
struct JobShopInstance;  // engine/exchange/testdata.h
struct ImproveOptions;   // engine/improve/improve.h
struct ImproveResult;
class TPlanEdit;

// Progress of long work: stage name, done, total (total 0 = unknown). The
// desktop program shows it in its status bar, merota-cli on standard error.
using ProgressFn = std::function<void(const QString& stage, int done, int total)>;

// Its plan state (engine/core/planstate.h) is private: windows and merota-cli read
// it through plan() and change it through the operations below.
class TF_JobUnit : public QObject, private TPlanState {
    Q_OBJECT
    // Engine helpers that work on the plan state directly: the search of
    // "Improve plan" copies it and runs a timing engine of its own, the stage
    // timer adds to fStageMs, the anonymous helpers of the engine's source
    // files go through TPlanStateAccess (engine/core/planaccess.h).
    friend class PlanImprover;
    friend class StageTimer;
    friend struct TPlanStateAccess;
    // The command frame runs the closing steps, which no caller outside the
    // engine reaches: every change of the plan ends in a frame.
    friend class TPlanEdit;
    // The tests' one door to the state and the steps (tests/support/enginehelpers.h).
    friend struct TJobUnitTestAccess;

public:
    explicit TF_JobUnit(QObject* parent = nullptr);

    // The connection every engine query uses.
    void setDatabase(QSqlDatabase db) { db_ = db; }
    // The same with the server kind of the connection (fServer).
    void setDatabase(QSqlDatabase db, int server) {
        db_ = db;
        fServer = server;
    }
    // The plan start (fStartAt, engine minute); the schedule starts there too.
    void SetPlanStart(std::int32_t startAt) {
        fStartAt = startAt;
        fSchedule.pStart = startAt;
    }
    QSqlDatabase database() const { return db_; }

    // The plan as windows, merota-cli and the tests read it.
    const TPlanState& plan() const { return *this; }

    // The engine's message table (translated with the windows' tables).
    MessageTable& messages() { return *messages_; }
    QString msg(const char* key) const { return messages_->text(QString::fromLatin1(key)); }

    void setProgress(ProgressFn fn) { progress_ = std::move(fn); }
    void progress(const QString& stage, int done = 0, int total = 0) const {
        if (progress_) progress_(stage, done, total);
    }
    // Asked between the steps of work that may stop early and still leave a
    // whole plan (the walk of "Resolve conflicts by tasks start"); none = never.
    void setStopCheck(std::function<bool()> fn) { stopCheck_ = std::move(fn); }
    bool stopRequested() const { return stopCheck_ && stopCheck_(); }

    // ---- database helpers (jobunit.cpp) ----
    // Section `aName` of the engine's query library; empty when there is none.
    QString GetMSQL(const QString& aName) const;
    // fPrefKoef from configuration row 1 (0 when the row is missing).
    void GetConfig();
    int QInt(const QString& fieldName, const QSqlQuery& query) const;
    QString QIntStr(const QString& fieldName, const QSqlQuery& query) const;

    // ---- working tables and data check (worktables.cpp) ----
    // Copies the source tables of the enabled jobs into t_nt, t_op and t_nd
    // (job_id 0: all of them, else only that job), checks the dated exceptions,
    // empties t_cpm and sets fOpCount, fInitCPM := false and aCopyData := true.
    // False when a step failed (the step has shown its box).
    bool CopyData(int job_id = 0);
    // The source tables changed during this program run: the next Start
    // copies them again instead of reusing the working tables.
    void SourceTablesChanged() { aCopyData = false; }
    // Arcs into t_nt with start/end marks over all arcs (node ids are global).
    bool NetwokCopy(int job_id = 0);
    // The same, but only arcs that own rows of t_op get marks; needs t_op filled.
    bool NetworkCopy2(int job_id = 0);
    // Operations into t_op (excluded ones too), last-operation marks, started
    // operations numbered 1, 2, … by op_id, loaded times kept in the op_o_ columns.
    bool OperationCopy(int job_id = 0);
    bool NodeCreate();
    // Rewrites tpause.pa_c_date; false (after a box) when a workplace has two
    // exceptions on one date.
    bool PauseCheck();
    bool JobToOP();
    // "Checking imported data": runs every check over the working tables; with
    // findings writes "MerotaDataValidationError.txt" into `folder` (empty: the
    // working directory), shows the error box and returns false.
    bool ValidData(const QString& folder = QString());
    // Text k (0..12) of the data check, from the message keys "21m".."33m".
    QString ValidationTexts(int k) const;
    // Empties m_job, m_jobnt and v_jobs.
    void StartClear();

    // ---- critical path (cpm.cpp) ----
    // Layers every working arc into t_cpm (cpm_ix); does nothing while fInitCPM is set.
    // Node ids are shared by all jobs, so every arc is layered whatever `job` says.
    void InitCPM(int job = 0);
    // The same over the arcs that carry (or follow an arc that carries) schedulable operations; always runs.
    void InitCPM2(int job = 0);
    // Critical-path rank (cpm_cpm) of every layered arc within its job.
    void CPMAllJobs();
    // Branching marks (inout) of the arcs of fJobList and of their first and last operations.
    void WriteNTInOut();

    // ---- calendar (calendar.cpp) ----
    // Broken calendar data (a day type over 24 hours or with an unreadable or
    // too long interval list, a weekday string that is empty or names an unknown
    // type, no working minute within 200 days) shows its error box and throws
    // CommandAborted: the command stops, the program goes on.

    // Reloads fDays from tdays (the conversions are in common/enginetime.h). The
    // day types are replaced only when every row was taken.
    void LoadDays();
    // Why a tdays row was refused.
    enum class DaysRowFault { None, TooManyIntervals, BadInterval };
    // Parses one tdays row into pDay. A type that is empty or starts with '0'
    // leaves pDay as it is. On a fault pPiece gets the offending text.
    static DaysRowFault ParseDaysRow(const QString& pType, const QString& pIntervals, TDaysRec& pDay,
                                     QString* pPiece = nullptr);
    // Index in fDays of the first day type with letter pC, else -1.
    int FindDaysType(char16_t pC) const;
    // Reloads holidays, exceptions and workplaces (entry 0 the sentinel), taking
    // holiday and exception dates on or after the date of pFromDT; sets fFromDT.
    // Needs nothing loaded before; the day types are looked up only when timing.
    void LoadWPListFromStart(double pFromDT);
    // Whether the day of engine minute pTime is a holiday (one-entry cache in fLast).
    bool Holiday(std::int32_t pTime);
    // Position of workplace pWp in fWpList (id 0: the sentinel), -1 when it is not there.
    int WpIndexOf(int pWp) const;
    // The dated exceptions of workplace pWp; nullptr for pWp <= 0 or an unknown id.
    const std::vector<TExtraDayRec>* ExtraDaysOf(int pWp) const;
    // Index of the exception of workplace pWp on the day starting at engine minute pDay, else -1.
    int FindExtraDay(int pWp, std::int32_t pDay) const;
    // The day type machine pMa follows on the day starting at engine minute pDay:
    // its exception (pExtra = ExtraDaysOf(pWp)), else the holiday letter, else
    // the weekday letter; nullptr for a day without work. The forward search
    // (pForward) reads workplace 0 as "AAAAA000".
    // A letter that tdays does not define stops the command, naming the letter.
    const TDaysRec* DayTypeOf(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra, int pWp,
                              std::int32_t pDay, bool pForward);
    // The letter behind DayTypeOf: '0' for a day without work.
    char16_t DayLetterOf(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra, int pWp,
                         std::int32_t pDay, bool pForward);
    // A search found no working minute in pDays days from pDay on (forward) or
    // back: the box names the day types met on the way that have no working
    // interval, or says that every day was a day off; then CommandAborted.
    [[noreturn]] void AbortNoWorkingTime(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra,
                                         int pWp, std::int32_t pDay, bool pForward, int pDays);

    // ---- operation timing (timing.cpp) ----
    // Needs fDays (LoadDays) and fWpList/fHoliList (LoadWPListFromStart).
    // The names without "Min" take date-time values as the windows hold them;
    // the "Min" forms take engine minutes and skip the conversion. An integer
    // passed where a date-time is expected does not compile.
    //
    // The working stretch of machine ma at or after pStart (forward) or at or
    // before pEnd (backward); pWp selects the dated exceptions, pMa is not used.
    TShiftDayRec ShiftDayFromStart(const TMachineRec& ma, double pStart, int pMa, int pWp);
    TShiftDayRec ShiftDayFromEnd(const TMachineRec& ma, double pEnd, int pMa, int pWp);
    TShiftDayRec ShiftDayFromStartMin(const TMachineRec& ma, std::int32_t pStart, int pMa, int pWp);
    // Whether minute t is a working minute of workplace pWp, i.e. an
    // operation placed from t starts at t. False for an unknown workplace.
    bool IsWorkingMinute(int pWp, std::int32_t t);
    TShiftDayRec ShiftDayFromEndMin(const TMachineRec& ma, std::int32_t pEnd, int pMa, int pWp);
    // Lays td (machine) and tij (successor) working minutes of an operation on
    // workplace pWp from pStart forward or from pEnd backward; the answer's
    // stretch list reuses pTrans.t's capacity. tij 0 (or below) means tij = td;
    // td 0 or below answers the working minute found, with no stretches.
    void TimeToMaFromStart(int pWp, int pMa, double pStart, int pTd, int pTij, int pTs, TTransRec& pTrans);
    void TimeToMaFromEnd(int pWp, int pMa, double pEnd, int pTd, int pTij, int pTs, TTransRec& pTrans);
    void TimeToMaFromStartMin(int pWp, int pMa, std::int32_t pStart, int pTd, int pTij, int pTs,
                              TTransRec& pTrans);
    void TimeToMaFromEndMin(int pWp, int pMa, std::int32_t pEnd, int pTd, int pTij, int pTs, TTransRec& pTrans);
    // An engine minute given where a date-time is expected would be read as a
    // day count; use MinToDt or the "Min" form.
    template <class T>
        requires std::is_integral_v<T>
    TShiftDayRec ShiftDayFromStart(const TMachineRec&, T, int, int) = delete;
    template <class T>
        requires std::is_integral_v<T>
    TShiftDayRec ShiftDayFromEnd(const TMachineRec&, T, int, int) = delete;
    template <class T>
        requires std::is_integral_v<T>
    void TimeToMaFromStart(int, int, T, int, int, int, TTransRec&) = delete;
    template <class T>
        requires std::is_integral_v<T>
    void TimeToMaFromEnd(int, int, T, int, int, int, TTransRec&) = delete;

    // ---- test data (testdata.cpp) ----
    // Generators that fill the source tables with test data: the small and the
    // big set replace the tables they write, addExtraJob adds one job with a
    // joining network. `year` is the year of the generated dates, 0 = this year.
    // The big set's `jobs` and `workplaces` scale it for benchmarks (defaults:
    // the usual 500 and 300). fGen gets the last ids written. Each generator
    // empties its tables first and then writes its rows in one transaction: a
    // failing statement shows an error box, throws CommandAborted and leaves
    // the emptied tables empty, never half filled. addExtraJob takes its arc
    // and sequence ids from max(largest net_id, largest seq_id) + 1.
    void Gen_Days(int year = 0);
    void BigGen_Days(int year = 0);
    void Gen_machines();
    void BigGen_machines(int count = 300);
    void Gen_Jobs(TestDataRandom& rnd, int year = 0);
    void BigGen_Jobs(TestDataRandom& rnd, int jobs = 500, int workplaces = 300, int year = 0);
    void addExtraJob(TestDataRandom& rnd, int year = 0);
    // Replaces the source tables with a classic job-shop instance: one job per
    // instance job released at `release`, one arc and one sequence per job, its
    // operations in order on workplace machine + 1; every workplace has
    // capacity 1 and works around the clock every day (day type A, no
    // holidays, no exceptions). Same failure handling as the generators; the
    // tables are replaced in one transaction, so a failure leaves them whole.
    void ImportJobShop(const JobShopInstance& instance, const QDateTime& release);

private:
    // The start order brought up to date: every key read again (full), or
    // within the walk of "by start" those its log of written slots names.
    void ResortOpStart(bool full);
    void addExtraJobRows(TestDataRandom& rnd, int year);
    void ImportJobShopRows(const JobShopInstance& instance, const QDateTime& release);

public:
    // ---- job network in memory (network.cpp) ----
    // An operation row as the load reads it: t_op with its toperation row's
    // opr_started and opr_capacity.
    struct TLoadOpRow {
        std::int32_t id, nt, wp, ma, job, ix, lastix, ts, td, tij, started;
        double cap;
    };
private:
    // Rebuilds fJobList from the working tables (pStarted: only operations with
    // opr_started >= 0): jobs by id, arcs by layer descending then id, operations
    // by ix descending. False (after its box) when the rows could not be read:
    // the list is then not the whole plan. With `opRows`, the operation rows are
    // taken from it when it holds any, else read and kept there for a later load
    // (the caller answers for t_op, opr_started and opr_capacity not changing).
    bool LoadJobList(bool pStarted, std::vector<TLoadOpRow>* opRows = nullptr);
    // The first load of a Start keeps its operation rows here for the second.
    std::vector<TLoadOpRow> fStartOpRows;
    void NTSuma_td();
public:
    // Whether [t1, t2) and [k1, k2) overlap (a zero-length span at a counts
    // when k1 <= a <= k2 and k1 < k2).
    static bool Overlay(int t1, int t2, int k1, int k2);
    int FindJob(int Val) const;  // position in fJobList, -1 when absent
    int FindWp(int Val) const;   // position in fWpList, -1 when absent
private:
    void CreateOpIndex();
    void CreateNtIndex();
public:
    TIndRec FindOpRec(int Val) const;  // all fields -1 when absent
    TIndRec FindNtRec(int Val) const;  // jobi, nti -1 when absent; opi 0
private:
    int NTSelect(TIndRec pRec, int smer);
    void RightNT(int jobi, int nti);
    void LeftNT(int jobi, int nti);
public:
    TIndRec RightOp(TIndRec pRec) const;
    TIndRec LeftOp(TIndRec pRec) const;
private:
    void SetNT(int job, int op);
    void SetNTi(int jobi, int nti);
public:
    // Marks the path through operation `op` of job `job` (op 0: the job's
    // first arc) as the one the chart and the network show; one plan edit
    // with only its signal. The "At" form takes positions.
    void MarkPath(int job, int op);
    void MarkPathAt(int jobi, int nti);
    int NextOp(int op);
    int PrevOp(int op);

    // ---- job placement (placement.cpp) ----
private:
    // Places job pJob on its workplaces' working time with unlimited capacity
    // and answers its position (-1 when the job is not loaded). Forward: from
    // pStart, each operation as early as its predecessors allow; backward: to
    // pStop, each as late as its successors allow. pOpId 0 places the whole
    // job; an operation id moves that operation to pStart / pStop and re-places
    // what follows (forward) or precedes it (backward). pOne: keep the moved
    // operation where it is and pull only its neighbours tight; pCompact: pull
    // the re-placed operations tight both ways (pOpId 0: every arc starts over
    // at pStart / pStop). pMoveStarted: started operations may move later too.
    // pOnlySelected 1: a compacting or shifting move keeps to the selected
    // path. pOnlyNti >= 0: past the moved operation only that arc is re-placed.
    // A move to the wrong side of the operation's time is refused with a
    // warning and changes nothing. Needs the job list and the calendars.
    int SimpleAddJobFromStart(int pJob, std::int32_t pStart, int pOpId, bool pOne, bool pCompact,
                              int pOnlySelected, int pOnlyNti);
    int SimpleAddJobFromEnd(int pJob, std::int32_t pStop, int pOpId, bool pOne, bool pCompact,
                            bool pMoveStarted, int pOnlySelected, int pOnlyNti);
    // The job's start, stop and tc from its arcs.
    void JobStartStopRecalc(int jobi);
    // Throws away every move: resets job pJobi (a position; below 0: every job,
    // and the schedule is emptied) to the plan start and places it again
    // forwards from max(release, plan start), then backwards to its due date
    // when the deadline binds; a due date not after the plan start stops binding.
    void ReInitJobs(int pJobi);
public:
    // Normalises the job windows in the source table tjob (job_id > 0: that
    // job; else pAll: every job, or only those starting or due before today):
    // job_start cut to its date, job_stop at least a day later, the first
    // values kept in job_orig_start / job_orig_stop, job_enabled_days.
    void UpdateJobStart(bool pAll, int job_id);
private:
    // aStartedTasks := ",id,id,…," of the started operations ("" for none).
    void SetStartedTask();

public:
    // "Reload workplace machines": the workplaces, holidays and exceptions
    // read again from date-time fromDate on, new workplaces given their rows
    // (placed tasks stay), the usage profiles rebuilt; one plan edit with
    // only its signal. Broken calendar data throw CommandAborted.
    void ReloadWorkplaces(double fromDate);
    // The chart's "Refresh": every row checked again, the summary with the row
    // orders rebuilt, planChanged; no history step (nothing was moved).
    void RecheckPlan();

    // ---- workplace schedule and conflicts (schedule.cpp) ----
    // fSchedule has one row per fWpList entry (row 0, the sentinel, is never
    // checked). A task keeps its slot while its job or sequence is out of the
    // plan (active 0, t_order negated), so the operation finds it again.
    //
private:
    // Makes sure there is one row per workplace (rows keep their tasks).
    void AddAllWp();
    // Empties the schedule and its task indexes; pStart = pStop = fStartAt.
    void ClearSchedule();
    // Writes every task of a job (pJobIndex: its position, -1: look `job` up);
    // pColor < 1 takes the job's colour; pAdd gives every operation a new slot.
    void AddJobToSchedule(int job, int pColor, int pJobIndex, bool pAdd);
    // Brings sequence nti of job jobi into the plan with colour pColor (> 0).
    void AddNTToSchedule(int jobi, int nti, int pColor);
    void DelJobFromSchedule(int job, int pJobIndex);
    // Disables (1) or enables (0) a sequence; pJobControl: a job whose every
    // sequence is disabled leaves the plan. The "At" form takes positions.
    void SetNtDisabled(int nt_id, int pDisabled, bool pJobControl);
    void SetNtDisabledAt(int jobi, int nti, int pDisabled, bool pJobControl);
    void SetDisabledAllNT();
    // Takes a task out of its row; overlapping tasks above it move down a row.
    void DeactivateTask(int wpi, int taski);
    // Capacity check of a task: -1 no task, 0 within capacity, k > 0 exceeded
    // and k - 1 is the slot of the task to move past. pAll 0 leaves out the
    // tasks on conflict rows; pAll 1 outside AllControlKonflikt also re-sorts
    // the task indexes.
    int CapKonf(int wpi, int taski, int pAll);
    int CapKonfView(int wpi, int taski) { return CapKonf(wpi, taski, 0); }
    int CapKonfAll(int wpi, int taski) { return CapKonf(wpi, taski, 1); }
    // Gives a live task its machine or conflict row; true = it changed.
    bool AddKonflikt(int wpi, int taski);
    bool CapArangeTask(int wpi, int taski, int pKonflikt);
    // Re-checks row pWpi (-1: every row) until nothing changes; a row still
    // changing after fAllControlMaxCycles is logged and left as it is.
    void AllControlKonflikt(int pWpi);
public:
    // A row's slots by start / by stopMa descending; the non-"All" forms keep
    // only tasks off conflict rows, plus addTaski. Every slot is seen, also
    // one written since the last CreateShIndex.
    void TasksByStart(int wpi, std::vector<std::int32_t>& pTask, int addTaski);
    void TasksByStopMa(int wpi, std::vector<std::int32_t>& pTask, int addTaski);
    void AllTasksByStart(int wpi, std::vector<std::int32_t>& pTask);
    void AllTasksByStopMa(int wpi, std::vector<std::int32_t>& pTask);
private:
    // Rebuilds fShIndList and the three task indexes / sorts them again
    // (ResortStartStop rebuilds when slots were added and skips an index whose
    // keys did not change).
    void CreateShIndex();
    void ResortStartStop();
    // Sorts fShOpStartIndex again when a key changed since its last sort (the
    // other indexes wait for ResortStartStop); rebuilds when slots were added.
    void ResortOpStartIndex();
    // Row and plan figures; pWppIndex also rebuilds the row orders.
    void SumarSchedule(int pWpTempo, bool pWppIndex);
    bool ChangeWppIndex();
public:
    // The chart's row order: by finish dates (pStopIndex 1) or by preferences
    // (0), the latter with busy workplaces first when pCombinated. An order
    // that cannot be built falls back to the preference order (false).
    bool SetWppOrder(int pStopIndex, bool pCombinated);
    // The workplace filter text of job `job`: "[wp]" per live task.
    QString FilterWP(int job) const;
    // Brings the listed jobs (empty: all) into the plan sequence by sequence
    // with their colours, without resolving conflicts, then checks conflicts,
    // sums up the plan and rebuilds the task indexes (one plan edit; the jobs
    // stay noted for the next history step). An id that is not loaded is
    // reported in a warning box and skipped.
    void ScheduleJobs(const std::vector<int>& jobIds);

    // The caches of the schedule code (engine/core/planstate.h).
    using TShKeyRec = TPlanState::TShKeyRec;
    using TShRowOrderRec = TPlanState::TShRowOrderRec;
    using TShOpSlotsRec = TPlanState::TShOpSlotsRec;
    using TShLiveRowRec = TPlanState::TShLiveRowRec;
private:
    // Builds the live index over every row and turns it on / drops it.
    void StartLiveRows();
    void StopLiveRows();
    // The task at (wpi, taski) got new times or was taken in or out of the
    // plan: the live index takes it in.
    void NoteTaskTimes(int wpi, int taski);
    // Row wpi's live index also keeps its tasks by machine end from now on.
    void ChainLiveRow(int wpi);
    static void NoteSlotJob(TShLiveRowRec& row, int taski, int jobi);
public:
    // The live index of row wpi while it is on and the row is indexed; else nullptr.
    const TShLiveRowRec* LiveRow(int wpi) const;

    // ---- job priorities and sequences (priorities.cpp) ----
    // The job table m_job and the scheduling list m_jobnt (grid texts in
    // engine/network/priorities_sql.h). Every step answers false after an error box
    // when a statement fails; the tables keep what was written up to there.
    //
    // Work content of the source jobs into tjob, then m_job filled afresh (m_jobnt emptied).
    bool MJobCreate();
    // m_job filled afresh.
    bool MJobReCreate();
    // Places every job without capacity from max(pDate, release) (backwards
    // to the due date when it binds) and writes the computed columns of m_job:
    // counts, possible start and stop, reserve, computational preference.
    // pDate is a date-time value.
    bool MJobUpdate(double pDate);
    // Computational preference of each job in percent of all jobs.
    bool MJobDomination();
    // Blends in the user preference with weight pPrefKoef (normalised in place).
    bool MJobRecalc(double& pPrefKoef);
    // Automatic colours in domination order.
    bool MJobColors();
    // Rebuilds m_jobnt: one row per layered arc, g_no in priority order,
    // g_ix the list position (a job's arcs in network order within its places).
    bool CreateJobNT();
    // Stores the preference coefficient in configuration row 1 (four decimals).
    bool SavePrefKoef(double pPrefKoef);

    // One item of a change list "schedule=arc:colour,".
    struct TJobNTChange {
        int schedule = 0;
        int nt = 0;
        int color = 0;
    };
    // The items of a change list, split at its separators; malformed items are left out.
    static std::vector<TJobNTChange> ParseJobNTChanges(const QString& pNT);
private:
    // Applies the sequence window's change list to the plan. pNT "all": every
    // job out of the plan, then every row with g_Schedule 1 of a coloured job
    // back in (rows in pOrder, a grid order; empty: g_ix). Otherwise each item
    // with g_Schedule <= 0 disables its arc; one above 0 with a colour is
    // added to the plan (pAdd false) or to fAddNT with the job's colour set
    // (pAdd true, fAddNT emptied first). Unknown arcs are skipped; the jobs
    // changed here are noted for the history (AddToSave). Answers the id of
    // the last arc added, 0 when none. pShow emits planChanged (the jobs
    // noted so far).
    int ReLoadJobNT(const QString& pNT, bool pAdd, bool pShow, const QString& pOrder = QString());
    // Brings the arcs of fAddNT into the plan in list order with their jobs'
    // colours, as they are, and empties it; the tasks get machine or conflict
    // rows. The jobs are noted for the history. Answers the id of the last arc
    // added, 0 when none.
    int ScheduleAddNT();
public:
    // "Reload" of the sequence window: every job placed afresh from the plan
    // start, m_jobnt rebuilt, every sequence out of the plan (as after a
    // Start) and the list opened; one plan edit with only its signal.
    struct TSequenceReload {
        bool listBuilt = false;  // m_jobnt rebuilt (false: it stopped there)
        bool opened = false;     // and marked as opened
    };
    TSequenceReload ReloadSequences();
    // "OK - Schedule" without conflict resolution: ReLoadJobNT(pNT, true) and
    // ScheduleAddNT in one plan edit (every row checked, SumarSchedule(1, true)).
    // Answers the id of the last arc added, 0 when none.
    int ScheduleSequences(const QString& pNT);
    // The sequence window opens or reloads: g_old_Schedule := g_Schedule.
    bool JobNTOpened();
    // The change list of the rows whose g_Schedule changed since JobNTOpened,
    // in grid order pOrder (empty: g_ix).
    QString JobNTChangeList(const QString& pOrder = QString());
    // g_Schedule := value on the rows with these g_no.
    bool SetJobNTSchedule(const std::vector<int>& gNo, int value);
    // What the window sends after marking rows on opening: JobNTOpened, then
    // g_Schedule := 1 on the first `count` rows in grid order pOrder (count < 0:
    // all rows), and the change list.
    QString MarkJobNTRows(int count, const QString& pOrder = QString());
    // g_Schedule := 1 on the rows whose (job, arc) has a bar among barNames
    // (chart bar names), else 0. Pairs without a row are written one per line
    // to "Load_out.txt" in `folder` and reported with a warning. Answers
    // their number, -1 when a statement failed.
    int SynchronJobNT(const QStringList& barNames, const QString& folder);
    // The same over the live tasks of the schedule (the bars the chart draws).
    int SynchronJobNT(const QString& folder);
    // Every committed plan edit (engine/core/planedit.h) and ReLoadJobNT with
    // pShow: which jobs and schedule rows changed. The main window redraws.
    Q_SIGNAL void planChanged(const merota::TPlanChange& change);

    // ---- history, saves and export (history.cpp) ----
    // Plan history: each change of the plan becomes one history group holding
    // a snapshot of every job it touched (engine/history/snapshot.h), kept by the
    // history store (the tables s_save / s_newgr / s_actgr unless a test sets
    // another). The engine's operations note the changed jobs with AddToSave;
    // a plan edit (engine/core/planedit.h) closes the step with SaveGr; the history
    // buttons call LoadGr. The history lives for one program run: start-up
    // calls SaveClear and ClearToSave.
    //
    // Replaces the history store (the engine tests keep the history in memory).
    void setHistoryStore(std::unique_ptr<THistoryStore> store) { history_ = std::move(store); }
    THistoryStore& historyStore() { return *history_; }
    // The jobs noted for the next group, in the order noted.
    const std::vector<int>& NotedJobs();
    //
private:
    // Notes job pJob for the next group (nothing while fDisableToSave). fToSave
    // keeps the tokens "[id]," in order; the lookup is a set, so "[1]" never
    // matches "[12]". Empty fToSave with ClearToSave, not by assigning it.
    void AddToSave(int pJob);
    void ClearToSave();
    // Closes a history step: drops the groups above the current one, writes the
    // noted jobs as a new group (one transaction) and empties fToSave. With
    // nothing noted it does nothing. A failure shows "61m" and keeps the notes.
    void SaveGr();
    // Steps back (pSmer -1) or forward (1) and sets both history buttons
    // (historyButtonsChanged). A forward step may leave the bar saved with the
    // group in fHistorySelTask for the window to select.
    void LoadGr(int pSmer);
public:
    // A history button: LoadGr in a plan edit (every row checked, summary and
    // index, planChanged) that writes no history step of its own.
    void HistoryStep(int pSmer);
    // Deletes this user's history; fActGr 0; both buttons off.
    void SaveClear();
private:
    int ReadGR(int pSmer, int pActGr);  // neighbour group of pActGr, -1 when none
    void WriteActGr();
public:
    // Writes one job snapshot (pToHist: s_save, else x_save_data) and answers
    // the new row id; 0 when jobi < 0, -1 on a failure (its text in *pError).
    int SaveJobData(int jobi, int pGr, bool pToHist, QString* pError = nullptr);
private:
    // Restores one job from a history or x_save_data row and puts it into the
    // schedule. A row whose blobs do not fit their counts is skipped with
    // "62m" naming the row; answers whether the job was restored.
    bool LoadJobData(const THistoryRow& pRow, int pSmer, bool pNewAdd);
public:
    // Named save of every job with Scheduled = 1, all or nothing: the new
    // x_save_head id, or -1 after the box "Save error: …" (also for a trimmed
    // name of more than kSaveNameMaxChars characters).
    static constexpr int kSaveNameMaxChars = 200;
    int XSaveJobs(const QString& pName);
private:
    // Restores every job of named save pID; answers the jobs restored.
    int XLoadJobs(int pID);
public:
    // The engine's part of loading a named save: empty the schedule, take the
    // save's plan start (fStartAt; schedule pStart = fStartAt - 1), take every
    // job out of the plan, XLoadJobs, AllControlKonflikt(-1) and, with jobs in
    // the plan, SumarSchedule(0, true) and CreateShIndex. Answers the jobs
    // restored, -1 (after a box) when the save does not exist.
    int LoadSavedPlan(int pID);
    // Newest named save called exactly pName (trimmed), -1 when there is none.
    int FindSaveByName(const QString& pName);
    // Exports the plan into m_Scheduled in one transaction: the rows written,
    // or -1 after the box "63m" with the previous rows left as they were, or
    // kExportCancelled when the plan is empty, m_Scheduled is not, and the
    // question whether to replace it is answered No.
    static constexpr int kExportCancelled = -2;
    // Ten years of minutes, leap days included: an operation time beyond it is
    // a typing slip, and sums of such times leave the range of an engine minute.
    static constexpr std::int32_t kLongestDurationMinutes = 3653 * 1440;
    int SavePlan();
    bool ConfirmEmptyExport();
    // Where SaveJobData takes s_task from: the bar selected on the chart.
    void setSelectedTaskSource(std::function<QString()> fn) { selectedTask_ = std::move(fn); }

signals:
    void historyButtonsChanged(bool back, bool forward);

private:
    void SyncToSave();
    void SetHistoryButtons(bool back, bool forward);
    std::unordered_set<int> toSaveSet_;
    std::vector<int> toSaveOrder_;
    const QChar* toSaveSeen_ = nullptr;  // fToSave as AddToSave left it
    qsizetype toSaveSeenSize_ = 0;
    std::function<QString()> selectedTask_;
    std::unique_ptr<THistoryStore> history_;

public:
    // ---- conflict resolution (resolution.cpp) ----
    // Moves that take tasks out of capacity conflicts. Every move re-places a
    // job through the placement routines; a job scheduled from its start is
    // only pushed later, one scheduled from its end only earlier. A push that
    // cannot get the task clear (its demand alone exceeds the capacity, or the
    // push does not move it) stops, leaves the task on a conflict row and logs
    // it. Changed jobs are noted with AddToSave.
    //
private:
    // Copies the times of job jobi's operations into their schedule entries.
    void OpToSchedule(int jobi);
    // Pushes the selected entry's job until the entry fits (only that job moves).
    void CapOneSchedule(int wpi, int taski);
    // Brings arc nti of job jobi into the plan and resolves it operation by
    // operation, from array position fromOpi on (< 0: the whole arc).
    void CapSchedule(int jobi, int nti, int fromOpi);
public:
    // "OK - Schedule": the arcs of fAddNT in list order through CapSchedule,
    // then fAddNT emptied, the conflict re-check, summary and indexes, the
    // planChanged signal and the history step (one plan edit, which also closes when an arc
    // fails; the failure goes on to the caller).
    void CapScheduleAll();
    // ReLoadJobNT(pNT, true) and CapScheduleAll: the sequence window's change
    // list resolved. Answers the id of the last arc listed, 0 when none.
    int ScheduleSequencesResolved(const QString& pNT);
    // The sequence window's "OK - Schedule": the jobs of every listed arc
    // noted, then ScheduleSequencesResolved; a list that only takes arcs out
    // is closed as a plan edit of its own. Answers the last arc listed.
    int ResolveSequenceChanges(const QString& pNT);
    // The sequence window's "OK - View": ReLoadJobNT(pNT, false) and the jobs
    // of every listed arc in one plan edit. Answers the last arc added.
    int ViewSequenceChanges(const QString& pNT);
private:
    // One move between the entry and its partner, the later-starting one
    // pushed (ties against the unselected entry). True when a start or a row
    // changed.
    bool CapOneScheduleByStart(int wpi, int taski);
public:
    // The chart's resolve commands, each one plan edit (every row checked,
    // the row order kept, one history step): "Resolve" from the operation
    // on (CapSchedule), "Resolve one" of the task at (wpi, taski)
    // (CapOneSchedule) and "by start one" (CapOneScheduleByStart).
    void ResolveFromOperation(int op);
    void ResolveTask(int wpi, int taski);
    void ResolveTaskByStart(int wpi, int taski);
    // "Resolve conflicts by tasks start": the selected conflict and every
    // conflict downstream of it that was not there before; closes a history step.
    // False when a stop request ended the walk early: the moves made so far
    // stay, as one history step.
    bool CapScheduleByStart(int wpi, int taski);
    // The same from the earliest-starting task on a conflict row (its job's
    // direction decides "downstream"); false when there is none.
    bool CapScheduleByStartFirst();
    // Pull the job's following (Right) / preceding (Left) operations towards
    // the selected one; pOne: only the neighbour. Without conflict: a task the
    // pull puts into a conflict is pushed away from the selected one again
    // (later / earlier) until it is clear; when that fails the plan stays as
    // it was, with a warning. Work placed before the plan start or the
    // release asks first (KeepEarlyWork). One history step, none when nothing
    // is kept.
    void CapCompactRight(const TTaskDataRec& data, bool pOne);
    void CapCompactLeft(const TTaskDataRec& data, bool pOne);
    // Cycles the display rows of the group of tasks overlapping the entry;
    // one plan edit with only its signal (a conflict check would sort them back).
    void Rotation(int wpi, int taski);

private:
    void RotateRows(int wpi, int taski);
    // Notes the job of every arc of the sequence window's change list.
    void NoteListedJobs(const QString& pNT);
    // The job id of the task at (wpi, taski); 0 when there is none.
    int JobOfTask(int wpi, int taski) const;

public:
    // Earliest clear start to the right / latest clear machine stop to the
    // left of operation opid; nothing moves. 0 when the operation is unknown.
    int RShift_Start(int opid, bool onlyInSelfJob);
    int LShift_StopMa(int opid, bool onlyInSelfJob);
    // Appends the live entries of row wpi (other than self_taski; of job
    // KonfliktOnlyWithJob unless it is negative) that overlap [start, stopMA).
    void MathIntervalKonflikt(int start, int stopMA, int wpi, int self_taski, int KonfliktOnlyWithJob,
                              std::vector<T2Rec>& pTasks);

private:
    // The search behind RShift_Start (toRight) and LShift_StopMa: the clear
    // [start, stopMa] found; nothing when the operation is unknown.
    std::optional<std::pair<std::int32_t, std::int32_t>> ShiftSearch(int opid, bool onlyInSelfJob, bool toRight);
    // The push step of entry (wpi, taski) past entry partner; false when the
    // push cannot end the conflict (the entry is then put on a conflict row).
    bool PushTask(int wpi, int taski, int partner);
    // Pushes entry (wpi, taski) until CapKonfAll answers no conflict; false when a push had to stop.
    bool PushUntilFree(int wpi, int taski);
    // Where the pushes of entry (wpi, taski) of a job placed from its start
    // would end: the anchor of the last push, when the series can be played on
    // the row's times alone and needs at least one push; nothing otherwise.
    std::optional<std::int32_t> ForwardLanding(int wpi, int taski, int bound);
    // The end of a compaction of job jobi: tasks of the job that moved since
    // `before` and meet a conflict that was not there are pushed away from
    // the selected operation (earlier or later) until none is left; false
    // when one stays.
    bool ClearCompactionConflicts(int jobi, bool earlier, const TPlanState& before);
    // Closes a compaction: conflicts cleared, early work agreed to, or the
    // plan put back and nothing closed.
    void FinishCompaction(TPlanEdit& edit, TPlanState& before, int jobi, bool earlier);

public:
    // ---- improve plan (improve.cpp) ----
    // "Improve plan": PlanImprover (engine/improve/improve.h) searches a copy of the
    // plan; ApplyImprovedPlan takes a better plan in as the chart's command:
    // one plan edit (every row checked, the row order kept, one history step).
    // Answers the jobs changed (0: nothing to take, nothing closed).
    int ApplyImprovedPlan(const ImproveResult& result);
    // The whole command on this thread: search, take the result in, close
    // the change as one history step.
    ImproveResult ImprovePlan(const ImproveOptions& options);

private:
    // Takes the result in: the operations' times, their arcs' and jobs' times
    // and the schedule entries, every changed job noted. Answers the jobs changed.
    int TakeImprovedPlan(const ImproveResult& result);

public:
    // ---- edits from the job windows (jobedits.cpp) ----
    // What the windows change besides the plan's sequences, so that the CLI
    // and the tests can do it too. Each step reports its own failure in a box
    // and answers false.
    //
    // What the job properties window asks for besides the status fields.
    enum class TJobEditAction { None, FromStart, FromEnd, Deadline };
    struct TJobEdit {
        int job = 0;               // job id
        std::int32_t infoEnd = 0;  // db_stop, engine minute
        int shtyp = 0;             // 0 from start, 1 from end, 2 locked
        TJobEditAction action = TJobEditAction::None;
        std::int32_t at = 0;    // FromStart / FromEnd: the new start / end
        int color = 0;          // FromStart / FromEnd: colour of the re-placed tasks
        bool deadline = false;  // Deadline: whether the due date binds
    };
    // Applies a job properties change as one history step: the job's due date
    // and direction, then a re-placement of the whole job from a new start or
    // to a new end (it is put back into the schedule, the summary and the task
    // indexes follow) or its deadline type. False (nothing changed) when the
    // job is not loaded.
    bool ApplyJobEdit(const TJobEdit& edit);
    // Colours of the jobs grid: jo_color of jobs[i] := colors[i] in m_job.
    bool SetJobColors(const std::vector<int>& jobs, const std::vector<int>& colors);
    // The user preference of a job, in m_job and in the source table tjob.
    bool SetJobPreference(int job, double value);
    // "Recalculate domination": blends the user preference in with weight
    // pPrefKoef (normalised in place), makes it the coefficient in force and
    // stores it in the configuration.
    bool RecalcPreference(double& pPrefKoef);
    // "Reload": m_job filled afresh from the plan start, dominations and
    // colours; stops at the first step that fails.
    bool ReloadJobs();
    // The named saves as the saves window lists them, newest first.
    static QString SaveListSql();
    // Deletes the named saves `ids` with their rows, all or nothing.
    bool DeleteSaves(const std::vector<int>& ids);
    // Deletes every named save of this user (fUserID), all or nothing.
    bool DeleteUserSaves();

public:
    // ---- operation editing (opedits.cpp) ----
    // One operation changed by hand: its times, capacity, workplace, position
    // in its sequence and comment, and a move to a date or a chart shift. The
    // dialogs, the chart and the CLI call the same operations; each is one
    // plan edit (conflict check, summary, index, signal, history step).
    //
    // What "Operation modification" shows of the source row of an operation.
    struct TOpSource {
        bool found = false;
        QString name;
        double pc = 0;
        QString comment;
        int started = 0;
        double capacity = 0;
        int ix = 0;
        QString wpName;
    };
    TOpSource OpSource(int opId) const;
    // The workplace list of the dialog: name + " [id:" id "]" for every
    // workplace, sorted, with one "  --COOPERATION-- [id:0.0]" item for
    // workplace 0.
    QStringList WorkplaceItems() const;
    // The workplace id of such an item; nothing when it has no " [id:".
    static std::optional<int> WorkplaceOfItem(const QString& item);
    // Machine name + ", " + machine code + " [" + workplace id + "]".
    QString MachineLine(int wp) const;
    // The comment a memo asks for: trimmed; nothing when it is the
    // placeholder shown for an empty comment or "comment"; empty clears.
    static std::optional<QString> CommentToWrite(const QString& memo, const QString& placeholder);
    // An edit of operation `op`: only the fields set change.
    struct TOpEdit {
        int op = 0;
        std::optional<int> ts, td, tij;
        std::optional<double> cap;
        std::optional<int> wp;  // workplace id; 0 is the cooperation
        std::optional<int> ix;  // new position in the sequence
        std::optional<QString> comment;  // as typed; see CommentToWrite
        QString commentPlaceholder = QStringLiteral("comment");
        // The bar's times: the anchor of the re-placement (0: the operation's own).
        std::int32_t start = 0, stop = 0, stopMa = 0;
        int color = 0;  // colour of the job's tasks; < 1: the job's
    };
    // Applies the edit and re-places the job forward from the operation (or,
    // after a change of position, from the operation now at the lower one),
    // puts it back into the schedule and writes the comment to toperation;
    // every row checked, the row order kept. False, with nothing changed and
    // nothing closed, when the operation is not in the plan or the workplace
    // is unknown (the reason in *error).
    bool ApplyOpEdit(const TOpEdit& edit, QString* error = nullptr);

    // A shift of one operation on the chart, or its move to a date.
    struct TShiftRequest {
        int op = 0;
        std::int32_t target = 0;      // engine minute
        bool toStart = true;          // target is the new start; else where its machine work ends
        bool onlyNeighbours = false;  // keep the operation, pull only its neighbours tight
        bool compact = false;         // pull the re-placed operations tight both ways
        bool sameJob = false;         // target taken from another operation of the same job: run-on time counts
        int color = 0;                // colour of the re-placed tasks; < 1: the job's
    };
    enum class TShiftOutcome {
        Moved,
        MovedOtherWay,  // the target lay on the other side: the opposite move did it
        NotInPlan,      // the operation is not loaded or not in the plan; nothing changed
        WrongSide,      // not even the opposite move reaches it (said in a box); nothing changed
        Declined,       // work would start early and the planner said No; the plan is as it was
    };
    // The chart's shift as one plan edit: the operation re-placed from the
    // target (ShiftOpTo), its row checked, the row order kept, one history
    // step. A target on the wrong side of the operation is handed to the
    // opposite move, aimed at where the operation would then end (or start).
    TShiftOutcome ShiftOperation(const TShiftRequest& request);
    // "Move operation to date" without a window: ShiftOperation of the
    // operation alone to its start (toStart) or machine stop `target`, every
    // row checked. False (with *error) when the operation is not in the plan
    // or the planner declined the move.
    bool MoveOpToDate(int op, std::int32_t target, bool toStart, QString* error = nullptr);
    // The question of a hand move that starts work early: "2 operations would
    // start before the plan start. Move anyway?" (or "... before their job's
    // release ...", or both counts); empty when both counts are 0.
    static QString EarlyWorkQuestion(int beforePlanStart, int beforeRelease);

private:
    // ApplyOpEdit's work inside its frame.
    bool ChangeOperation(const TOpEdit& edit, QString* error);
    // ShiftOperation with the rows its frame checks.
    TShiftOutcome ShiftClosing(const TShiftRequest& request, int checkRow);
    // Moves the operation at 1-based position oldIx of the sequence given by
    // opRec to position NewIx (positions count from the sequence's first
    // operation, the last element of its op array). Both are clamped to the
    // sequence length; equal positions or one below 1 change nothing (false).
    // The operation now at the lower position gets the start the operation
    // there had, and opRec points at it.
    bool ChangeIndex(int oldIx, int NewIx, TIndRec& opRec);
    // The placement of a shift: operation `op` of the plan moved so that it
    // starts at p (right) or its machine work ends at p, re-placed with pOne /
    // pCompact, and its sequence put back into the schedule. sameJob: the
    // target came from another operation of the same job (the run-on time
    // counts). A move that would start work before the plan start or before
    // its job's release asks first (KeepEarlyWork); on a No the plan is as it
    // was. False when the operation is not in the plan or the move was declined.
    bool ShiftOpTo(int op, std::int32_t p, bool right, bool one, bool compact, bool sameJob, int color);
    // After a hand move: the placed operations that now start before the plan
    // start or before their job's release, and earlier than in `before` (the
    // plan as the command found it), are asked about; on a No the plan is put
    // back to `before` (moved from) and the answer is false.
    bool KeepEarlyWork(TPlanState& before);
    // Puts the whole plan back as `before` holds it (moved from); the jobs
    // noted for the history are those noted then.
    void PutPlanBack(TPlanState& before);

public:
    // ---- workplace dialog (sourceedits.cpp) ----
    // A workplace of the loaded plan as the workplace dialog changes it.
    struct TWorkplaceEdit {
        QString name, code, area, days;
        double capacity = 1, prefer = 1;
        // The dated exceptions; nullopt keeps the ones the plan has.
        std::optional<std::vector<TExtraDayRec>> extra;
    };
    // Writes the fields into workplace wpi of fWpList (texts trimmed and cut
    // to 80 characters, days upper case); false when wpi is not a workplace.
    // The caller refreshes the chart.
    bool SetWorkplace(int wpi, const TWorkplaceEdit& e);
    // The letters of the loaded day types.
    QString DayLetters() const;

public:
    // ---- usage statistics and reports (statistics.cpp) ----
    // fWpTempo holds, per workplace row, its working intervals over the first
    // 29 days of the plan and the minutes its tasks use per day; from it come
    // the plan usage (fSchedule.pVyuz and the header label), the table
    // v_wpusage and the chart of "Workplaces usage". The reports write
    // v_jobs, read m_scheduled and keep the groups of the capacity chart in
    // twpGroup.
    //
    // Rebuilds every row's working-time profile (after the plan start or the
    // workplaces changed). A workplace without a working minute within the
    // calendar's search keeps an empty profile; that is logged, not shown.
    void CreateWpTempo();
    void WPTempo(int wpi);
    // Minutes used per day by row wpi's live tasks that start within
    // pDaysCount (2..30) days of the plan start. Overlapping tasks add up.
    void WPTempoTd(int wpi, int pDaysCount);
    // Used minutes of every row, the plan usage fSchedule.pVyuz over the
    // first days that have work, and the header label's text and hint
    // (usageChanged, when jobs are scheduled). Nothing while fWpTempo is empty.
    void CreateWPTempoTd(int pDaysCount);
    // Refills v_wpusage from fWpTempo in one transaction and sets fUsageChart.
    // False after an error box (the table keeps its previous rows).
    bool SaveUsage();
    // fSchedule.jobcnt := jobs with Scheduled 1 and a colour >= 0.
    void Raiting();

    Q_SIGNAL void usageChanged();
    // One bar of the chart of "Workplaces usage" (engine/core/planstate.h).
    using TUsageChartRec = TPlanState::TUsageChartRec;

    // Capacity demand over time of the tasks on the rows listed in pWPList
    // ("(title)" followed by "[row]" tokens; empty: every row): at each minute
    // where the demand changes, the change. pSetTime counts only the setting
    // time of each task. `top` is the largest demand of one task, of one
    // change and of the running load; `ok` is false (and the profile empty)
    // when a task's operation is not loaded.
    struct TCapProfile {
        bool ok = true;
        double top = 0;
        std::vector<std::pair<std::int32_t, double>> steps;  // minute ascending
    };
    TCapProfile CapProfile(const QString& pWPList, bool pSetTime) const;
    // The same as text: "[" top "]" then "minute=change" lines, the minute
    // with 10 digits, values with 2 decimals; empty when not ok.
    QString CapSuma(const QString& pWPList, bool pSetTime) const;
    // Scale top of the capacity chart for a profile top pM (pHas false: no
    // profile): 7 without a profile, then up to the next multiple of 5 unless
    // its whole part is one already, at least 5.
    static double CapScaleTop(double pM, bool pHas);
    // The row indexes named by "[row]" tokens after the title of pWPList.
    static std::vector<int> ChartRows(const QString& pWPList);

    // "Job reserve": refills v_jobs with every scheduled job in one
    // transaction. False after an error box.
    bool SaveJobsReserve();
    // The job reserve grid over v_jobs and m_job.
    static QString JobsReserveSql();
    // The workplace operation plan over m_scheduled (:p_wp and :p_any the workplace id, 0 = all; :p_start, :p_stop).
    static QString WorkplaceOperationPlanSql();

    // Groups of the capacity chart (twpGroup).
    struct TWpGroup {
        QString name;
        std::vector<int> wp;  // workplace ids
        QString humanCapacity;
    };
    QStringList GroupNames();
    // The group called pName; nullopt when there is none.
    std::optional<TWpGroup> LoadGroup(const QString& pName);
    // Inserts or updates the group (name trimmed, not empty). False after an error box.
    bool SaveGroup(const TWpGroup& pGroup);
    bool DeleteGroup(const QString& pName);

public:
    // ---- scheduling run (run.cpp) ----
    // What the desktop program and merota-cli do once they hold the planning
    // lock, before the first Start: the history and the noted jobs cleared,
    // m_job / m_jobnt / v_jobs emptied, the day types loaded and the job
    // windows of tjob normalised (UpdateJobStart). Broken day types show their
    // box and throw CommandAborted once the job windows are normalised.
    void StartUp();
    // The engine's part of a Start at plan start `startAt`: clear the schedule,
    // JOB1 (copy, layering, calendars, load), JOB2 (schedulable arcs, ranking,
    // reload, derived job data). Broken data abort it with CommandAborted.
    void StartGantt(std::int32_t startAt);
    // "Checking imported data": copies and layers the data when the working
    // tables are empty, then runs the checks; writes the error file to `folder`.
    bool CheckImportedData(const QString& folder);
    // One stage of the last Start (engine/core/planstate.h).
    using StageTime = TPlanState::StageTime;

private:
    void JOB1();
    void JOB2();

    QSqlDatabase db_;
    MessageTable* messages_;
    ProgressFn progress_;
    std::function<bool()> stopCheck_;
    // Called before each closing step of a frame; set only by the tests.
    std::function<void(TCloseStep)> closeProbe_;
};

// A public base would hand every caller the state to write.
static_assert(!std::is_convertible_v<TF_JobUnit*, TPlanState*>, "the plan state is read through plan()");

}  // namespace merota
