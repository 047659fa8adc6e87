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

    // ---- critical path (cpm.cpp) ----

    // ---- calendar (calendar.cpp) ----

    // ---- operation timing (timing.cpp) ----

    // ---- test data (testdata.cpp) ----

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
