#pragma once
// Edits of the source tables outside the data dialog's grid: one job, one of
// its sequences and one operation (the job editor), the links of a job's
// network (the dependence editor) and the workplaces (the machine editor).
// The windows collect the input and call these; every write runs here, each
// command in one transaction, and reports its failure in an error box.
//
// New rows get the highest id plus 1. The counters the editors read when they
// open are only a floor: at every insert the table's current maximum is read
// again, so a row written meanwhile (another editor, an import) never gets its
// id handed out twice. Node ids are shared by all job networks.

#include "engine/core/records.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace merota {

struct TSrcJob {
    int id = 0;  // 0: a new job
    QString name;
    QDate start, stop;
    double prefer = 100;
    bool deadline = false;
};

struct TSrcSequence {
    int id = 0;     // 0: a new sequence on a new arc
    int netId = 0;  // the arc it lies on
    QString name, product;
    double pc = 1;
};

struct TSrcOperation {
    int id = 0;      // 0: a new operation
    int wkpId = -1;  // -1: no workplace chosen; 0 is "COOPERATION"
    double ix = 1;   // whole numbers are written, the fraction cut off
    double td = 0, tij = 0, ts = 0;
    QString name;
    int started = 0;  // 0 free, 1 started, -1 closed
    double pc = 1, cap = 1;
};

// The job editor's part: loads, checks and writes of tjob, tnetwork,
// tsequence and toperation.
class TJobSourceEdits {
public:
    explicit TJobSourceEdits(QSqlDatabase db) : db_(db) {}

    // The id counters (a maximum over an empty table counts as 0).
    int fInitJobId = 0, fInitSeqId = 0, fInitA = 0, fInitOpId = 0;
    // Reads the counters; false after an error box.
    bool Init();

    // The workplace list: "COOPERATION" (id 0), then every workplace as
    // name + "  id:" + id, by name and id.
    struct TWorkplaceEntry {
        QString text;
        int id = 0;
    };
    std::vector<TWorkplaceEntry> WorkplaceList();

    std::optional<TSrcJob> LoadJob(int id);
    std::optional<TSrcSequence> LoadSequence(int id);
    std::optional<TSrcOperation> LoadOperation(int id);
    int ArcCount(int job);     // arcs of the job
    int MaxOprIx(int seq);     // highest realization index of the sequence, 0 for none
    // Status shown for a stored opr_started: 1 started, -1 closed, else free (0).
    static int StatusOf(int stored) { return stored == 1 || stored == -1 ? stored : 0; }

    enum class Fault { None, JobName, JobStopTooOld, JobStopBeforeStart, SeqName, OpWorkplace, OpIndex,
                       OpDuration, OpDurationTransport };
    // The checks of Save in order; the first fault found. `now` is the moment
    // the stop date is measured against (730 days back at most).
    static Fault Check(const TSrcJob& job, const TSrcSequence& seq, const TSrcOperation& op, const QDateTime& now);

    // Writes the job, the sequence with its arc (on `job`) and the operation
    // (on the sequence) in one transaction; a new row gets its id written back
    // into its record, nothing changes on a failure (after the box). An
    // existing sequence keeps the nodes its arc has in tnetwork now, so a
    // re-link made in the dependence editor meanwhile stays.
    bool Save(TSrcJob& job, TSrcSequence& seq, TSrcOperation& op);

    // Each in one transaction, with the rows below; false after an error box.
    bool DeleteJob(int id);
    bool DeleteSequence(int id);
    bool DeleteOperation(int id);

    // The tidy-up on closing: jobs without arcs, arcs of missing jobs and
    // sequences without an arc go, with their operations; repeated while a
    // pass removed rows. Each pass runs in one transaction. False after an
    // error box (the failed pass is rolled back).
    bool Konzistencia();

    QSqlDatabase database() const { return db_; }

private:
    QSqlDatabase db_;
};

// The dependence editor's part: links of one job's arcs, made on a working
// copy (m_net_tmp) and written back by NetUpdate. A sequence's arc is always
// addressed by its seq_net_id, which in imported data need not be its id.
class TNetSourceEdits {
public:
    explicit TNetSourceEdits(QSqlDatabase db) : db_(db) {}

    int fCopy = 0;    // the job the working copy holds; 0 = none
    int fNetMax = 0;  // highest node id handed out

    struct TEntry {
        int seqId = 0;
        int netId = 0;
        QString text;  // name, then ", " + product when there is one
    };
    struct TLists {
        std::optional<TEntry> self;
        std::vector<TEntry> predecessors, successors, others;
    };
    // Copies the job's arcs into the working copy unless it holds them
    // already; false after an error box.
    bool NetCopy(int job);
    // The job's sequences around `seq`, over the working copy.
    std::optional<TLists> Lists(int job, int seq);

    // `other` now ends where `self` starts / starts where `self` ends.
    bool LinkAsPredecessor(const TEntry& self, const TEntry& other);
    bool LinkAsSuccessor(const TEntry& self, const TEntry& other);
    // `pred` ends at a fresh node; `self` ends at a fresh node (it loses every successor).
    bool UnlinkPredecessor(const TEntry& pred);
    bool UnlinkSuccessors(const TEntry& self);
    // Writes the working copy back into tnetwork.
    bool NetUpdate();
    // Forgets the working copy (the window closed).
    void Forget() { fCopy = 0; }

private:
    bool SetNode(const char* column, int node, int netId);
    bool NodeOf(const TEntry& e, int* a, int* b);
    int FreshNode();
    QSqlDatabase db_;
};

// The sequences of job `job` by their arc (seq_net_id), each as its name,
// then ", " + product when there is one (as the dependence editor lists
// them); empty after an error box.
std::map<int, QString> SequenceNamesByArc(QSqlDatabase db, int job);

// One dated exception of a workplace as the workplace dialog edits it.
struct TExtraDayRow {
    int id = 0;  // pa_id; 0: a row new in the dialog
    QDate day;
    QString daytype;  // one letter: "0" (no work) or a day type
};

// What SaveExtraDays did: whether the rows were written, and when they were
// refused the row at fault (its place in the list given), -1 otherwise.
struct TExtraDaysSave {
    bool ok = false;
    int badRow = -1;
    std::vector<TExtraDayRec> extra;  // the exceptions written, in list order, for the plan
};

struct TSrcWorkplace {
    int id = 0;
    QString name, code, area, days;
    double prefer = 1, capacity = 1;
};

// The machine editor's part: tworkplace.
class TWorkplaceSourceEdits {
public:
    explicit TWorkplaceSourceEdits(QSqlDatabase db) : db_(db) {}

    int fInitID = 0;
    bool Init();  // fInitID := the highest workplace id
    std::optional<TSrcWorkplace> Load(int id);
    // The letters of the day types in tdays (upper case).
    QString DayLetters();
    // Inserts with the id max(wp.id - 1, the table's maximum) + 1, written
    // back into wp.id; or updates. False after an error box.
    bool Insert(TSrcWorkplace& wp);
    bool Update(const TSrcWorkplace& wp);
    int CountOperations(int id);  // -1 after an error box
    bool Delete(int id);

    // The dated exceptions of workplace `wkp` after day `from`, by day;
    // nullopt after an error box.
    std::optional<std::vector<TExtraDayRow>> LoadExtraDays(int wkp, const QDate& from);
    // Makes `rows` the exceptions of workplace `wkp` after day `from`, in one
    // transaction: a row with an id is updated, a row without one inserted,
    // and a stored row after `from` that the list no longer holds deleted.
    // A row with neither day nor type (a new row left empty) is passed over.
    // Refused, with a box naming the row and nothing written: a row without a
    // day or without a type, a type that is neither "0" nor a day type of
    // tdays (a Start could not read that calendar), two rows on one day.
    TExtraDaysSave SaveExtraDays(int wkp, const QDate& from, const std::vector<TExtraDayRow>& rows);

private:
    QSqlDatabase db_;
};

// The checks of a workplace's fields, shared by the machine editor and the
// workplace dialog. Days must be 8 letters, each "0" or a letter of
// `dayLetters`: an unknown letter would stop every later Start on the calendar.
enum class WorkplaceFault { None, Name, DaysLength, DaysLetter };
WorkplaceFault CheckWorkplaceFields(const QString& name, const QString& days, const QString& dayLetters);
// The same checks in words for the box: the field, what is wrong and what
// would be right ("Days: day type letter 'Z' is not a day type ..."); empty
// when the fields are fine.
QString WorkplaceFieldsProblem(const QString& name, const QString& days, const QString& dayLetters);
// Whether `letter` (trimmed, first character) names a day: "0" or one of `dayLetters`.
bool KnownDayLetter(const QString& letter, const QString& dayLetters);

}  // namespace merota
