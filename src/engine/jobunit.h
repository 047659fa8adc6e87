#pragma once
// TF_JobUnit: the engine. It holds the whole plan in memory and carries out
// every scheduling operation; windows call it and read its records. It never
// shows a widget: it reports through the message service, and tells windows
// that the plan changed through signals.
//
// The operations are split into one source file per area; each area declares
// its operations in its own block below.

#include "common/messagetable.h"
#include "engine/records.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QSqlQuery;

namespace merota {

class TestDataRandom;  // engine/testdata.h

// Progress of long work: stage name, done, total (total 0 = unknown). The
// desktop program shows it in its status bar, merota-cli on standard error.
using ProgressFn = std::function<void(const QString& stage, int done, int total)>;

class TF_JobUnit : public QObject {
    Q_OBJECT
public:
    explicit TF_JobUnit(QObject* parent = nullptr);

    // The connection every engine query uses.
    void setDatabase(QSqlDatabase db) { db_ = db; }
    QSqlDatabase database() const { return db_; }

    // The engine's message table (translated with the windows' tables).
    MessageTable& messages() { return *messages_; }
    QString msg(const char* key) const { return messages_->text(QString::fromLatin1(key)); }

    void setProgress(ProgressFn fn) { progress_ = std::move(fn); }
    void progress(const QString& stage, int done = 0, int total = 0) const {
        if (progress_) progress_(stage, done, total);
    }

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
    const TDaysRec* DayTypeOf(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra, int pWp,
                              std::int32_t pDay, bool pForward);
    // The "invalid days of week" box for pMa, then CommandAborted.
    [[noreturn]] void AbortInvalidDays(const TMachineRec& pMa) const;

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
    // the usual 500 and 300). fGen gets the last ids written. A failing
    // statement shows an error box and throws CommandAborted; the tables keep
    // what was written until then.
    void Gen_Days(int year = 0);
    void BigGen_Days(int year = 0);
    void Gen_machines();
    void BigGen_machines(int count = 300);
    void Gen_Jobs(TestDataRandom& rnd, int year = 0);
    void BigGen_Jobs(TestDataRandom& rnd, int jobs = 500, int workplaces = 300, int year = 0);
    void addExtraJob(TestDataRandom& rnd, int year = 0);

    // ---- scheduling run (run.cpp) ----
    // The engine's part of a Start at plan start `startAt`: clear the schedule,
    // JOB1 (copy, layering, calendars, load), JOB2 (schedulable arcs, ranking,
    // reload, derived job data). Broken data abort it with CommandAborted.
    void StartGantt(std::int32_t startAt);
    void JOB1();
    void JOB2();
    // "Checking imported data": copies and layers the data when the working
    // tables are empty, then runs the checks; writes the error file to `folder`.
    bool CheckImportedData(const QString& folder);
    // Wall time of each stage of the last Start, in run order.
    struct StageTime {
        QString stage;
        qint64 ms = 0;
    };
    std::vector<StageTime> fStageMs;
    bool fCopyOk = false;      // the last copy of the working tables succeeded
    bool fLayeringOk = false;  // the last layering found no circular network

    // ================= state =================
    // Loaded plan.
    std::vector<TJobRec> fJobList;
    std::vector<TWPRec> fWpList;  // entry 0 is the sentinel
    std::vector<TDaysRec> fDays;
    std::vector<std::int32_t> fHoliList;  // holiday day-start minutes, ascending
    TScheduleRec fSchedule;

    // Indexes.
    std::vector<TIndRec> fOpIndList, fNtIndList;
    std::vector<TShIndRec> fShIndList;
    std::vector<std::int32_t> fOpIndex, fNtIndex, fJobPrefIndex, fShOpStartIndex, fShWpStartIndex, fShWpStopIndex,
        fWppStopIndex, fWppPrefIndex, fWppIndex, fNTStopIndex;
    std::vector<TWpOpRec> fWpOpList;
    TLastRec fLast;

    // Critical path.
    std::vector<TCPMRec> fCPM;
    int fCPMHigh = 0;
    int fNDHigh = 0;
    bool fInitCPM = false;  // layering done

    // Run parameters.
    int fServer = 0;           // server kind of the connection (0/2 MySQL, 1 SQL Server)
    std::int32_t fStartAt = 0;  // plan start, engine minute
    double fFromDT = 0;         // date-time of the workplace load
    double fPrefKoef = 0;       // preference coefficient
    TConfigRec fConf;
    int fOpCount = 0;
    int fTotal = 0;
    double fAvgTd = 0;
    bool aCopyData = false;  // working tables filled in this program run
    QString aStartedTasks;

    // Statistics.
    std::vector<TWPTempoRec> fWpTempo;

    // History and saves.
    int fHistoryID = 0, fHistoryPos = 0, fSaveID = 0, fActGr = 0, fLastLoadGroup = 0, fGroup = 0;
    QString fToSave;
    bool fDisableToSave = false;
    int fUserID = 0, fUserRole = 0;

    // Editing state.
    QString fJobModify;
    bool fDisableAddJobModify = false, fCompactChange = false;
    std::vector<std::int32_t> fAddNT;
    int fLastOpid = 0, fLastSmer = 0, aActWppStopIndex = 0, aOldNt = 0;
    bool fAllControl = false;
    int fNTStopCompareJobi = 0;

    // Test data.
    TGenRec fGen;

private:
    QSqlDatabase db_;
    MessageTable* messages_;
    ProgressFn progress_;
};

}  // namespace merota
