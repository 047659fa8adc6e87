/*
 * Edits the source tables behind the job, dependence and machine editors, and carries workplace
 * edits into the plan held in memory. Every statement goes through Run, which throws SqlFailure
 * instead of returning an error; InTransaction and Reading catch it, show it in an error box and
 * return false, so the public methods report only success or failure. The job editor keeps
 * counters of the highest ids it has handed out, and Save advances them only after its transaction
 * commits. The dependence editor edits one job's arcs in the working table m_net_tmp, filled by
 * NetCopy and written back to tnetwork by NetUpdate. Day-type letters read from tdays decide which
 * workplace day texts and extra days are accepted.
 */
#include "engine/exchange/sourceedits.h"

#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

namespace merota {

namespace {

// A statement failed: its error text, and the statement for the box.
struct SqlFailure {
    // The driver's error text, a line break, then the statement itself; Run throws it and
    // InTransaction or Reading shows it.
    QString text;
};

using Binds = std::initializer_list<std::pair<const char*, QVariant>>;

// Prepares, binds every named value (names like ":p_id", Latin-1 literals) and executes, throwing
// SqlFailure when either step fails, so callers chain statements without checking each one.
// Forward-only because every caller walks the rows once, in order.
QSqlQuery Run(QSqlDatabase db, const QString& sql, Binds binds = {}) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw SqlFailure{q.lastError().text() + QStringLiteral("\n") + sql};
    for (const auto& [name, value] : binds) q.bindValue(QString::fromLatin1(name), value);
    if (!q.exec()) throw SqlFailure{q.lastError().text() + QStringLiteral("\n") + sql};
    return q;
}

// The first column of the first row as a number; 0 for no row or NULL (a
// maximum over an empty table).
int IntOf(QSqlDatabase db, const QString& sql, Binds binds = {}) {
    // Run has already thrown on any failure, so a returned 0 means only "no row" or "NULL", never
    // an error.
    QSqlQuery q = Run(db, sql, binds);
    return q.next() ? q.value(0).toInt() : 0;
}

// Runs `work` in one transaction: committed when it ends, rolled back and
// shown in an error box when a statement fails.
bool InTransaction(QSqlDatabase db, const std::function<void()>& work) {
    // Nothing has run yet when the transaction cannot begin, so there is nothing to roll back.
    if (!db.transaction()) {
        ErrorBox(db.lastError().text());
        return false;
    }
    try {
        // Only SqlFailure from Run is caught here; the first failing statement ends `work`, and
        // the rollback undoes every statement before it.
        work();
    } catch (const SqlFailure& f) {
        db.rollback();
        ErrorBox(f.text);
        return false;
    }
    // The error text is taken before the rollback, which runs so the connection does not stay
    // inside the failed transaction.
    if (!db.commit()) {
        const QString text = db.lastError().text();
        db.rollback();
        ErrorBox(text);
        return false;
    }
    return true;
}

// Reads outside a transaction: false after the box.
template <class F>
bool Reading(F&& work) {
    // No transaction is open here, so nothing is rolled back; whatever `work` had stored in its
    // captured variables before the throw stays there, and callers rely on the returned false or
    // on an empty result.
    try {
        work();
        return true;
    } catch (const SqlFailure& f) {
        ErrorBox(f.text);
        return false;
    }
}

// Dates go to the server as the engine's wall-clock form of a Dt, and come back through
// DtOfColumn; a NULL column reads as an invalid QDate, which Check then refuses for start and
// stop.
QVariant DateValue(const QDate& d) { return WallClockOfDt(DateToDt(d)); }
QDate DateOfColumn(const QVariant& v) { return v.isNull() ? QDate() : DtToDate(DtOfColumn(v)); }
// Truncates toward zero: 2.9 gives 2, -2.9 gives -2.
int Whole(double v) { return static_cast<int>(std::trunc(v)); }

// Takes the larger of the counter and the maximum read now, plus one: counter 12 and stored
// maximum 9 give 13, while counter 12 and maximum 15 give 16, so ids stored since the counter was
// read are skipped.
int NextJobId(QSqlDatabase db, int counter) {
    return std::max(counter, IntOf(db, QStringLiteral("select max(job_id) id from tjob"))) + 1;
}
// A sequence and its arc share one id (Save sets s.id = s.netId), so the next one must be above
// both tables: counter 5, sequence maximum 7, arc maximum 8 give 9.
int NextSeqId(QSqlDatabase db, int counter) {
    return std::max({counter, IntOf(db, QStringLiteral("select max(seq_id) id from tSequence")),
                     IntOf(db, QStringLiteral("select max(net_id) id from tnetwork"))}) +
           1;
}
// The highest node at either end of any arc in `table`; callers pass only the literals "tnetwork"
// and "m_net_tmp". An empty table gives NULL maxima, read as 0.
int MaxNode(QSqlDatabase db, const char* table) {
    QSqlQuery q = Run(db, QStringLiteral("select max(net_a_id) Aid, max(net_b_id) Bid from ") +
                              QString::fromLatin1(table));
    return q.next() ? std::max(q.value(0).toInt(), q.value(1).toInt()) : 0;
}
// Same rule as NextJobId, for operation ids.
int NextOpId(QSqlDatabase db, int counter) {
    return std::max(counter, IntOf(db, QStringLiteral("select max(opr_id) id from toperation"))) + 1;
}

}  // namespace

// ---------------------------------------------------------------- job editor

bool TJobSourceEdits::Init() {
    // Seeds the counters Save continues from; the sequence counter covers both tSequence and
    // tnetwork because the two share ids, and fInitA is the highest node of any stored arc.
    return Reading([&] {
        fInitJobId = IntOf(db_, QStringLiteral("select max(job_id) id from tjob"));
        fInitSeqId = std::max(IntOf(db_, QStringLiteral("select max(seq_id) id from tSequence")),
                              IntOf(db_, QStringLiteral("select max(net_id) id from tnetwork")));
        fInitA = MaxNode(db_, "tnetwork");
        fInitOpId = IntOf(db_, QStringLiteral("select max(opr_id) id from toperation"));
    });
}

// The list always starts with COOPERATION under id 0, which Check accepts (only negative workplace
// ids are refused); workplaces follow by name, then id, each shown as "name  id:N". A failed read
// leaves only that first entry.
std::vector<TJobSourceEdits::TWorkplaceEntry> TJobSourceEdits::WorkplaceList() {
    std::vector<TWorkplaceEntry> list{{QStringLiteral("COOPERATION"), 0}};
    Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select * from tWorkplace order by wkp_name,wkp_id"));
        while (q.next()) {
            const int id = q.value(QStringLiteral("wkp_id")).toInt();
            list.push_back({q.value(QStringLiteral("wkp_name")).toString() + QStringLiteral("  id:") +
                                QString::number(id),
                            id});
        }
    });
    return list;
}

// Empty both when no job has this id and when the read fails. Any stored deadline number above 0
// counts as a deadline; Save writes it back as 1 or 0.
std::optional<TSrcJob> TJobSourceEdits::LoadJob(int id) {
    std::optional<TSrcJob> job;
    Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select * from tjob where job_id=:p_id"), {{":p_id", id}});
        if (!q.next()) return;
        TSrcJob j;
        j.id = id;
        j.name = q.value(QStringLiteral("job_name")).toString();
        j.start = DateOfColumn(q.value(QStringLiteral("job_start")));
        j.stop = DateOfColumn(q.value(QStringLiteral("job_stop")));
        j.prefer = q.value(QStringLiteral("job_prefer")).toDouble();
        j.deadline = q.value(QStringLiteral("job_deadline")).toInt() > 0;
        job = j;
    });
    return job;
}

// Empty when the sequence is missing or the read fails; netId is the arc the sequence hangs on.
std::optional<TSrcSequence> TJobSourceEdits::LoadSequence(int id) {
    std::optional<TSrcSequence> seq;
    Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select * from tSequence where seq_id=:p_id"), {{":p_id", id}});
        if (!q.next()) return;
        TSrcSequence s;
        s.id = id;
        s.netId = q.value(QStringLiteral("seq_net_id")).toInt();
        s.name = q.value(QStringLiteral("seq_name")).toString();
        s.product = q.value(QStringLiteral("seq_product")).toString();
        s.pc = q.value(QStringLiteral("seq_pc")).toDouble();
        seq = s;
    });
    return seq;
}

// Empty when the operation is missing or the read fails; Save writes `started` back through
// StatusOf.
std::optional<TSrcOperation> TJobSourceEdits::LoadOperation(int id) {
    std::optional<TSrcOperation> op;
    Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select * from tOperation where opr_id=:p_id"), {{":p_id", id}});
        if (!q.next()) return;
        TSrcOperation o;
        o.id = id;
        o.wkpId = q.value(QStringLiteral("opr_wkp_id")).toInt();
        o.ix = q.value(QStringLiteral("opr_ix")).toInt();
        o.td = q.value(QStringLiteral("opr_td")).toInt();
        o.tij = q.value(QStringLiteral("opr_tij")).toInt();
        o.ts = q.value(QStringLiteral("opr_ts")).toInt();
        o.name = q.value(QStringLiteral("opr_name")).toString();
        o.started = StatusOf(q.value(QStringLiteral("opr_started")).toInt());
        o.pc = q.value(QStringLiteral("opr_pc")).toDouble();
        o.cap = q.value(QStringLiteral("opr_capacity")).toDouble();
        op = o;
    });
    return op;
}

// 0 also when the count cannot be read, which callers cannot tell from a job without arcs.
int TJobSourceEdits::ArcCount(int job) {
    int n = 0;
    Reading([&] {
        n = IntOf(db_, QStringLiteral("select count(*) cnt from tnetwork where  net_job_id=:p_id"), {{":p_id", job}});
    });
    return n;
}

// A sequence without operations gives a NULL maximum, read as 0, so its first index can be taken
// as the result + 1.
int TJobSourceEdits::MaxOprIx(int seq) {
    int n = 0;
    Reading([&] {
        n = IntOf(db_, QStringLiteral("select max(opr_ix) mIX  from  tOperation where opr_seq_id=:p_seq"),
                  {{":p_seq", seq}});
    });
    return n;
}

// Returns the first broken rule in a fixed order: job, then sequence, then operation. A missing
// stop date reports JobStopTooOld before the start is looked at; a stop more than 730 days before
// `now` is refused too. The transport time opr_ts is not checked.
TJobSourceEdits::Fault TJobSourceEdits::Check(const TSrcJob& job, const TSrcSequence& seq, const TSrcOperation& op,
                                              const QDateTime& now) {
    if (job.name.trimmed().isEmpty()) return Fault::JobName;
    if (!job.stop.isValid() || QDateTime(job.stop, QTime(0, 0)) < now.addDays(-730)) return Fault::JobStopTooOld;
    if (!job.start.isValid() || job.stop < job.start) return Fault::JobStopBeforeStart;
    if (seq.name.trimmed().isEmpty()) return Fault::SeqName;
    if (op.wkpId < 0) return Fault::OpWorkplace;
    if (op.ix <= 0) return Fault::OpIndex;
    if (op.td < 1) return Fault::OpDuration;
    if (op.tij < 1) return Fault::OpDurationTransport;
    return Fault::None;
}

// An id of 0 marks a record still to be inserted; the counters are copied along with the records,
// so a rolled-back save leaves both untouched.
bool TJobSourceEdits::Save(TSrcJob& job, TSrcSequence& seq, TSrcOperation& op) {
    // Worked on copies: a rolled-back save leaves the editor's records as they were.
    TSrcJob j = job;
    TSrcSequence s = seq;
    TSrcOperation o = op;
    int initJob = fInitJobId, initSeq = fInitSeqId, initA = fInitA, initOp = fInitOpId;
    const bool ok = InTransaction(db_, [&] {
        // A new job's id comes from the counter, which moves with it, so two new jobs saved in one
        // session never get the same id.
        if (j.id == 0) {
            j.id = initJob = NextJobId(db_, initJob);
            Run(db_,
                QStringLiteral("insert into tjob set job_name=:p_name, job_start=:p_start, job_stop=:p_stop, "
                               "job_deadline=:p_deadline, job_prefer=:p_prefer, job_id=:p_id"),
                {{":p_name", j.name.trimmed()},
                 {":p_start", DateValue(j.start)},
                 {":p_stop", DateValue(j.stop)},
                 {":p_deadline", j.deadline ? 1 : 0},
                 {":p_prefer", j.prefer},
                 {":p_id", j.id}});
        } else {
            Run(db_,
                QStringLiteral("update tjob set job_name=:p_name, job_start=:p_start, job_stop=:p_stop, "
                               "job_deadline=:p_deadline, job_prefer=:p_prefer where job_id=:p_id"),
                {{":p_name", j.name.trimmed()},
                 {":p_start", DateValue(j.start)},
                 {":p_stop", DateValue(j.stop)},
                 {":p_deadline", j.deadline ? 1 : 0},
                 {":p_prefer", j.prefer},
                 {":p_id", j.id}});
        }

        // A new sequence gets a new arc with two fresh nodes above every stored one: counter 40
        // and stored maximum 42 give a = 43, b = 44, and the counter becomes 44.
        int a = 0, b = 0;
        if (s.id == 0) {
            s.id = s.netId = initSeq = NextSeqId(db_, initSeq);
            initA = std::max(initA, MaxNode(db_, "tnetwork"));
            a = initA + 1;
            b = initA + 2;
            initA += 2;
            // The arc goes in before the sequence naming it; both carry the same id.
            Run(db_,
                QStringLiteral("insert into tNetwork set net_job_id=:p_job, net_a_id=:p_a, net_b_id=:p_b, "
                               "net_id=:p_net"),
                {{":p_job", j.id}, {":p_a", a}, {":p_b", b}, {":p_net", s.netId}});
            Run(db_,
                QStringLiteral("insert into tSequence set seq_net_id=:p_net, seq_name=:p_name, seq_product=:p_prod, "
                               "seq_pc=:p_pc, seq_id=:p_id"),
                {{":p_net", s.netId},
                 {":p_name", s.name.trimmed()},
                 {":p_prod", s.product.trimmed()},
                 {":p_pc", s.pc},
                 {":p_id", s.id}});
        } else {
            // The arc's nodes as they are now: the dependence editor may have re-linked it.
            QSqlQuery q = Run(db_, QStringLiteral("select net_a_id, net_b_id from tnetwork where net_id=:p_net"),
                              {{":p_net", s.netId}});
            // When the arc has no row, a and b stay 0 and the update below matches nothing.
            if (q.next()) {
                a = q.value(0).toInt();
                b = q.value(1).toInt();
            }
            // Rewrites the arc's job with the nodes just read, so saving moves the arc to job j.id
            // without undoing links made in the dependence editor.
            Run(db_,
                QStringLiteral("update tNetwork set net_job_id=:p_job, net_a_id=:p_a, net_b_id=:p_b where "
                               "net_id=:p_net"),
                {{":p_job", j.id}, {":p_a", a}, {":p_b", b}, {":p_net", s.netId}});
            Run(db_,
                QStringLiteral("update tSequence set seq_net_id=:p_net, seq_name=:p_name, seq_product=:p_prod, "
                               "seq_pc=:p_pc where seq_id=:p_id"),
                {{":p_net", s.netId},
                 {":p_name", s.name.trimmed()},
                 {":p_prod", s.product.trimmed()},
                 {":p_pc", s.pc},
                 {":p_id", s.id}});
        }

        // The operation is tied to s.id, which is the id just assigned when the sequence was new
        // in this save.
        const bool newOp = o.id == 0;
        if (newOp) o.id = initOp = NextOpId(db_, initOp);
        const QString sql =
            newOp ? QStringLiteral("insert into tOperation set opr_seq_id=:p_seq, opr_wkp_id=:p_wkp, opr_ix=:p_ix, "
                                   "opr_td=:p_td,opr_tij=:p_tij, opr_ts=:p_ts, opr_name=:p_name, "
                                   "opr_started=:p_started, opr_pc=:p_pc, opr_capacity=:p_cap, opr_id=:p_id")
                  : QStringLiteral("update tOperation set opr_seq_id=:p_seq, opr_wkp_id=:p_wkp, opr_ix=:p_ix, "
                                   "opr_td=:p_td,opr_tij=:p_tij, opr_ts=:p_ts, opr_name=:p_name, "
                                   "opr_started=:p_started, opr_pc=:p_pc, opr_capacity=:p_cap where opr_id=:p_id");
        Run(db_, sql,
            {{":p_seq", s.id},
             {":p_wkp", o.wkpId},
             {":p_ix", Whole(o.ix)},
             {":p_td", Whole(o.td)},
             {":p_tij", Whole(o.tij)},
             {":p_ts", Whole(o.ts)},
             {":p_name", o.name.trimmed()},
             {":p_started", StatusOf(o.started)},
             {":p_pc", o.pc},
             {":p_cap", o.cap},
             {":p_id", o.id}});
    });
    // On failure the editor keeps its records with id 0 and the old counters, so a retry picks the
    // same new ids again.
    if (!ok) return false;
    // On success the assigned ids are written back, so the next Save of the same records updates
    // instead of inserting.
    job = j;
    seq = s;
    op = o;
    fInitJobId = initJob;
    fInitSeqId = initSeq;
    fInitA = initA;
    fInitOpId = initOp;
    return true;
}

// Deletes the job, then walks down the chain: arcs whose job is gone, sequences whose arc is gone,
// operations whose sequence is gone. Each step depends on the one before, and each also removes
// rows orphaned earlier, not only this job's.
bool TJobSourceEdits::DeleteJob(int id) {
    return InTransaction(db_, [&] {
        Run(db_, QStringLiteral("delete from tjob where job_id=:p_id"), {{":p_id", id}});
        Run(db_, QStringLiteral("delete from tnetwork where net_job_id not in (select job_id from tJob)"));
        Run(db_, QStringLiteral("delete from tsequence where seq_net_id not in (select net_id from tNetwork)"));
        Run(db_, QStringLiteral("delete from tOperation where opr_seq_id not in (select seq_id from tSequence)"));
    });
}

// Removes the sequence, then every arc that no sequence names any more, then every operation whose
// sequence is gone.
bool TJobSourceEdits::DeleteSequence(int id) {
    return InTransaction(db_, [&] {
        Run(db_, QStringLiteral("delete from tsequence where seq_id=:p_id"), {{":p_id", id}});
        Run(db_, QStringLiteral("delete from tnetwork where net_id not in (select seq_net_id from tSequence)"));
        Run(db_, QStringLiteral("delete from tOperation where opr_seq_id not in (select seq_id from tSequence)"));
    });
}

// Only the operation row; its sequence and arc stay.
bool TJobSourceEdits::DeleteOperation(int id) {
    return InTransaction(db_,
                         [&] { Run(db_, QStringLiteral("delete from tOperation where opr_id=:p_id"), {{":p_id", id}}); });
}

namespace {

// The ids of the first column, NULLs skipped (an arc without a job id can
// never be matched by "in (…)"), at most `per` to a list.
std::vector<QString> IdLists(QSqlDatabase db, std::initializer_list<const char*> queries, int per = 1000) {
    // Ids from every query go into one list, sorted and made unique, so an id found by two queries
    // is deleted once.
    std::vector<int> ids;
    for (const char* sql : queries) {
        QSqlQuery q = Run(db, QString::fromLatin1(sql));
        while (q.next())
            if (!q.value(0).isNull()) ids.push_back(q.value(0).toInt());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<QString> lists;
    QStringList part;
    // Splits the ids into comma-separated runs of `per`: 2500 ids give runs of 1000, 1000 and 500.
    // No ids give no run, so DeleteIn then runs nothing. The runs hold only numbers formatted from
    // ints.
    for (int id : ids) {
        part << QString::number(id);
        if (part.size() == per) {
            lists.push_back(part.join(QLatin1Char(',')));
            part.clear();
        }
    }
    if (!part.isEmpty()) lists.push_back(part.join(QLatin1Char(',')));
    return lists;
}

// Runs `statement` + list + ")" for every list; the rows it removed.
int DeleteIn(QSqlDatabase db, const char* statement, const std::vector<QString>& lists) {
    // numRowsAffected gives -1 when the driver cannot tell; max(0, …) keeps that from lowering the
    // count.
    int removed = 0;
    for (const QString& list : lists) {
        QSqlQuery q = Run(db, QString::fromLatin1(statement) + list + QLatin1Char(')'));
        removed += std::max(0, q.numRowsAffected());
    }
    return removed;
}

}  // namespace

// Each pass removes, in one transaction, jobs without an arc together with arcs whose job is
// missing, and in a second transaction sequences without an arc together with their operations.
// Removing arcs can strand sequences, which the second step of the same pass catches. The first
// transaction stays committed when the second fails.
bool TJobSourceEdits::Konzistencia() {
    // A pass that removes nothing ends the tidy-up: the same ids would come
    // back on every further pass.
    for (;;) {
        int removed = 0;
        const bool ok = InTransaction(db_, [&] {
            // One list serves both deletes: a job id that has no arc is removed from tJob, and a
            // job id named by arcs but missing from tJob has those arcs removed from tNetwork; the
            // other delete finds nothing for either kind.
            const std::vector<QString> jobs = IdLists(
                db_, {"select job_id id from tjob left join tnetwork on job_id=net_job_id where net_id is null",
                      "select net_job_id id from tnetwork left join tjob on job_id=net_job_id where job_id is null"});
            removed += DeleteIn(db_, "delete from tJob where job_id in (", jobs);
            removed += DeleteIn(db_, "delete from tNetwork where net_job_id in (", jobs);
        });
        if (!ok) return false;
        const bool ok2 = InTransaction(db_, [&] {
            const std::vector<QString> seqs = IdLists(
                db_, {"select seq_id from tSequence left join tNetwork on seq_net_id=net_id where net_id is null"});
            removed += DeleteIn(db_, "delete from tSequence where seq_id in (", seqs);
            removed += DeleteIn(db_, "delete from tOperation where opr_seq_id in (", seqs);
        });
        if (!ok2) return false;
        // The count covers both transactions of the pass; only a pass with nothing removed ends
        // the loop.
        if (removed == 0) return true;
    }
}

// ---------------------------------------------------------- dependence editor

bool TNetSourceEdits::NetCopy(int job) {
    // Job 0 is no job. When the copy already holds this job it is kept, so unsaved links in
    // m_net_tmp are not overwritten by reloading.
    if (job == 0 || fCopy == job) return true;
    return InTransaction(db_, [&] {
        // The working table holds one job's arcs at a time; the previous job's copy is dropped
        // here.
        Run(db_, QStringLiteral("delete from m_net_tmp"));
        Run(db_,
            QStringLiteral("INSERT INTO m_net_tmp(net_id, net_job_id, net_a_id, net_b_id) select net_id, net_job_id, "
                           "net_a_id, net_b_id from tnetwork where net_job_id=:p_job"),
            {{":p_job", job}});
        // The highest node of all stored arcs, from which FreshNode counts up.
        fNetMax = MaxNode(db_, "tnetwork");
        fCopy = job;
    });
}

// Keyed by arc id; rows come by sequence id and emplace keeps the first, so for an arc named by
// several sequences the lowest sequence id wins. The text is "name, product", or the name alone
// when the product is blank.
std::map<int, QString> SequenceNamesByArc(QSqlDatabase db, int job) {
    std::map<int, QString> names;
    Reading([&] {
        QSqlQuery q = Run(db,
                          QStringLiteral("select seq_net_id, seq_name, seq_product from tsequence join tnetwork on "
                                         "net_id=seq_net_id where net_job_id=:p_job order by seq_id"),
                          {{":p_job", job}});
        while (q.next()) {
            QString text = q.value(1).toString().trimmed();
            const QString product = q.value(2).toString().trimmed();
            if (!product.isEmpty()) text += QStringLiteral(", ") + product;
            names.emplace(q.value(0).toInt(), text);
        }
    });
    return names;
}

// Classifies the job's sequences around sequence `seq` by the node ids held in the working copy.
// Another arc is a predecessor when its end equals self's start, a successor when its start equals
// self's end: with self 10→11, an arc 7→10 is a predecessor and 11→15 a successor. The predecessor
// test runs first. When `seq` is not among the rows, every row goes to `others`.
std::optional<TNetSourceEdits::TLists> TNetSourceEdits::Lists(int job, int seq) {
    if (!NetCopy(job)) return std::nullopt;
    struct Row {
        TEntry e;
        int a = 0, b = 0;
        bool arc = false;
    };
    std::vector<Row> rows;
    if (!Reading([&] {
            QSqlQuery q = Run(db_,
                              QStringLiteral("select seq_id, seq_net_id, seq_name, seq_product, m_net_tmp.net_id, "
                                             "net_a_id, net_b_id from tsequence left join m_net_tmp on "
                                             "seq_net_id=net_id left join tjob on job_id=net_job_id where "
                                             "job_id=:p_job order by seq_id"),
                              {{":p_job", job}});
            while (q.next()) {
                Row r;
                r.e.seqId = q.value(0).toInt();
                r.e.netId = q.value(1).toInt();
                r.e.text = q.value(2).toString();
                const QString product = q.value(3).toString().trimmed();
                if (!product.isEmpty()) r.e.text += QStringLiteral(", ") + product;
                r.arc = !q.value(4).isNull();
                r.a = q.value(5).toInt();
                r.b = q.value(6).toInt();
                rows.push_back(r);
            }
        }))
        return std::nullopt;
    TLists lists;
    // Self is found before the loop so its nodes are known while each other row is placed.
    const auto self = std::find_if(rows.begin(), rows.end(), [seq](const Row& r) { return r.e.seqId == seq; });
    for (const Row& r : rows) {
        if (r.e.seqId == seq) {
            lists.self = r.e;
        } else if (self != rows.end() && self->arc && r.arc && r.b == self->a) {
            lists.predecessors.push_back(r.e);
        } else if (self != rows.end() && self->arc && r.arc && r.a == self->b) {
            lists.successors.push_back(r.e);
        } else {
            lists.others.push_back(r.e);
        }
    }
    return lists;
}

// Both nodes become -1 when the arc is not in the working copy; false only when the read fails.
bool TNetSourceEdits::NodeOf(const TEntry& e, int* a, int* b) {
    return Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select net_a_id, net_b_id from m_net_tmp where net_id=:p_id"),
                          {{":p_id", e.netId}});
        if (q.next()) {
            *a = q.value(0).toInt();
            *b = q.value(1).toInt();
        } else {
            *a = *b = -1;
        }
    });
}

// The column name is joined into the statement; callers pass only the literals "net_a_id" and
// "net_b_id". This changes only m_net_tmp; tnetwork stays as it is until NetUpdate.
bool TNetSourceEdits::SetNode(const char* column, int node, int netId) {
    return InTransaction(db_, [&] {
        Run(db_,
            QStringLiteral("update m_net_tmp set ") + QString::fromLatin1(column) +
                QStringLiteral("=:p_a where net_id=:p_id"),
            {{":p_a", node}, {":p_id", netId}});
    });
}

int TNetSourceEdits::FreshNode() {
    // Nodes are global: the stored arcs and the working copy may both hold
    // ids above the counter read when the copy was made.
    int top = fNetMax;
    // A failed read keeps the old top and still moves on: fNetMax 50, stored maximum 52 and copy
    // maximum 55 give 56.
    Reading([&] { top = std::max({top, MaxNode(db_, "tnetwork"), MaxNode(db_, "m_net_tmp")}); });
    fNetMax = top + 1;
    return fNetMax;
}

// Sets the other arc's end to self's start, the exact match Lists tests for a predecessor; self's
// end node is not needed.
bool TNetSourceEdits::LinkAsPredecessor(const TEntry& self, const TEntry& other) {
    int a = 0, b = 0;
    if (!NodeOf(self, &a, &b) || a < 0) return false;
    return SetNode("net_b_id", a, other.netId);
}

// Sets the other arc's start to self's end, which Lists then shows as a successor.
bool TNetSourceEdits::LinkAsSuccessor(const TEntry& self, const TEntry& other) {
    int a = 0, b = 0;
    if (!NodeOf(self, &a, &b) || a < 0) return false;
    return SetNode("net_a_id", b, other.netId);
}

// Moves the predecessor's end to a node no arc uses, so it no longer meets self's start.
bool TNetSourceEdits::UnlinkPredecessor(const TEntry& pred) { return SetNode("net_b_id", FreshNode(), pred.netId); }

// Moves self's end to a node no arc uses, so every arc that started at the old end stops being a
// successor at once.
bool TNetSourceEdits::UnlinkSuccessors(const TEntry& self) { return SetNode("net_b_id", FreshNode(), self.netId); }

// Copies the nodes of every arc in the working copy back to tnetwork by arc id, as a MySQL-style
// multi-table update; job ids are not touched.
bool TNetSourceEdits::NetUpdate() {
    return InTransaction(db_, [&] {
        Run(db_, QStringLiteral("UPDATE tnetwork AA, m_net_tmp BB SET AA.net_a_id = BB.net_a_id,AA.net_b_id = "
                                "BB.net_b_id WHERE AA.net_id = BB.net_id"));
    });
}

// ------------------------------------------------------------- machine editor

bool TWorkplaceSourceEdits::Init() {
    // The highest stored workplace id, 0 for an empty table.
    return Reading([&] { fInitID = IntOf(db_, QStringLiteral("select max(wkp_id) ID from tWorkplace")); });
}

// Empty when the workplace is missing or the read fails.
std::optional<TSrcWorkplace> TWorkplaceSourceEdits::Load(int id) {
    std::optional<TSrcWorkplace> wp;
    Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select * from tWorkplace where wkp_id=:p_id"), {{":p_id", id}});
        if (!q.next()) return;
        TSrcWorkplace w;
        w.id = id;
        w.name = q.value(QStringLiteral("wkp_name")).toString();
        w.code = q.value(QStringLiteral("wkp_code")).toString();
        w.area = q.value(QStringLiteral("wkp_area")).toString();
        w.days = q.value(QStringLiteral("wkp_days")).toString();
        w.prefer = q.value(QStringLiteral("wkp_prefer")).toDouble();
        w.capacity = q.value(QStringLiteral("wkp_capacity")).toDouble();
        wp = w;
    });
    return wp;
}

// One letter per tdays row: the first character of the trimmed type, upper-cased; a blank type
// adds nothing. A failed read gives an empty text, after which only '0' passes KnownDayLetter.
QString TWorkplaceSourceEdits::DayLetters() {
    QString letters;
    Reading([&] {
        QSqlQuery q = Run(db_, QStringLiteral("select wd_type from tdays"));
        while (q.next()) letters += q.value(0).toString().trimmed().left(1).toUpper();
    });
    return letters;
}

// The id is the larger of wp.id - 1 and the stored maximum, plus one: wp.id 0 with maximum 7 gives
// 8, while wp.id 20 with maximum 7 keeps 20. wp.id changes only after the commit.
bool TWorkplaceSourceEdits::Insert(TSrcWorkplace& wp) {
    int id = 0;
    const bool ok = InTransaction(db_, [&] {
        id = std::max(wp.id - 1, IntOf(db_, QStringLiteral("select max(wkp_id) ID from tWorkplace"))) + 1;
        Run(db_,
            QStringLiteral("insert into tWorkPlace (wkp_id,wkp_name,wkp_code,wkp_area,wkp_days,wkp_prefer, "
                           "wkp_capacity) values (:p_id, :p_name, :p_code, :p_area, :p_days, :p_pref, :p_cap)"),
            {{":p_id", id},
             {":p_name", wp.name.trimmed()},
             {":p_code", wp.code.trimmed()},
             {":p_area", wp.area.trimmed()},
             {":p_days", wp.days.trimmed()},
             {":p_pref", wp.prefer},
             {":p_cap", wp.capacity}});
    });
    if (ok) wp.id = id;
    return ok;
}

bool TWorkplaceSourceEdits::Update(const TSrcWorkplace& wp) {
    return InTransaction(db_, [&] {
        Run(db_,
            QStringLiteral("update tWorkPlace set wkp_name=:p_name, wkp_code=:p_code, wkp_area=:p_area,  "
                           "wkp_days=:p_days, wkp_prefer=:p_pref, wkp_capacity=:p_cap where wkp_id=:p_id"),
            {{":p_name", wp.name.trimmed()},
             {":p_code", wp.code.trimmed()},
             {":p_area", wp.area.trimmed()},
             {":p_days", wp.days.trimmed()},
             {":p_pref", wp.prefer},
             {":p_cap", wp.capacity},
             {":p_id", wp.id}});
    });
}

// -1 when the count cannot be read, so a failure is not taken for a workplace without operations.
int TWorkplaceSourceEdits::CountOperations(int id) {
    int n = -1;
    Reading([&] {
        n = IntOf(db_, QStringLiteral("select count(*) cnt from tOperation where opr_wkp_id=:p_id"), {{":p_id", id}});
    });
    return n;
}

// Only the workplace row is deleted; operations naming it are left as they are.
bool TWorkplaceSourceEdits::Delete(int id) {
    return InTransaction(db_,
                         [&] { Run(db_, QStringLiteral("delete from tWorkplace where wkp_id=:p_id"), {{":p_id", id}}); });
}

// Only the first non-blank character counts, in any letter case; '0' (no work) is always allowed.
// " b" passes when dayLetters holds "B".
bool KnownDayLetter(const QString& letter, const QString& dayLetters) {
    const QString t = letter.trimmed();
    if (t.isEmpty()) return false;
    const QChar c = t.at(0).toUpper();
    return c == QLatin1Char('0') || dayLetters.contains(c);
}

// The days text, trimmed, must be exactly 8 characters, each '0' or a known day type; an inner
// blank trims to nothing and fails as a letter.
WorkplaceFault CheckWorkplaceFields(const QString& name, const QString& days, const QString& dayLetters) {
    if (name.trimmed().isEmpty()) return WorkplaceFault::Name;
    const QString d = days.trimmed();
    if (d.size() != 8) return WorkplaceFault::DaysLength;
    for (const QChar c : d)
        if (!KnownDayLetter(QString(c), dayLetters)) return WorkplaceFault::DaysLetter;
    return WorkplaceFault::None;
}

namespace {
// Which day a position of the days text stands for.
QString DayOfPosition(qsizetype i) {
    // Positions 0 to 6 are Monday to Sunday, 7 is holidays; any other position gives an empty
    // text.
    static const char* const kDays[] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                        "Friday", "Saturday", "Sunday", "holidays"};
    return i >= 0 && i < 8 ? QString::fromLatin1(kDays[i]) : QString();
}

// "0 (no work) or one of A, B, C", or only "0" while no day type exists.
QString AllowedLetters(const QString& dayLetters) {
    // Letters come out as "A, B, C", in the order DayLetters produced them.
    QStringList letters;
    for (const QChar c : dayLetters) letters << QString(c);
    if (letters.isEmpty()) return QStringLiteral("0 (no work); tDays holds no day type yet");
    return QStringLiteral("0 (no work) or one of ") + letters.join(QStringLiteral(", "));
}
}  // namespace

// For a bad letter the check does not say where, so the loop finds the first one to name it: days
// "AAAAAXA0" with letters "A" names 'X' at position 5, Saturday.
QString WorkplaceFieldsProblem(const QString& name, const QString& days, const QString& dayLetters) {
    const QString d = days.trimmed();
    switch (CheckWorkplaceFields(name, days, dayLetters)) {
    case WorkplaceFault::None: return {};
    case WorkplaceFault::Name: return QStringLiteral("Name: a workplace needs a name.");
    case WorkplaceFault::DaysLength:
        return QStringLiteral("Days: \"%1\" has %2 letters; 8 are needed, a day type for each day from Monday "
                              "to Sunday and one for holidays.")
            .arg(d)
            .arg(d.size());
    case WorkplaceFault::DaysLetter: break;
    }
    // Reached only for DaysLetter; every other result returned above.
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (KnownDayLetter(QString(d.at(i)), dayLetters)) continue;
        const QString letter = d.at(i).isSpace() ? QStringLiteral("a blank") : QStringLiteral("'%1'").arg(d.at(i));
        return QStringLiteral("Days: day type letter %1 is not a day type (the letter for %2); use %3.")
            .arg(letter, DayOfPosition(i), AllowedLetters(dayLetters));
    }
    return {};
}

// ---------------------------------------------------------- workplace dialog

std::optional<std::vector<TExtraDayRow>> TWorkplaceSourceEdits::LoadExtraDays(int wkp, const QDate& from) {
    // Only days strictly after `from`, by day and then id; empty on failure, so a failed read is
    // not taken for a machine without extra days.
    std::vector<TExtraDayRow> rows;
    const bool ok = Reading([&] {
        QSqlQuery q = Run(db_,
                          QStringLiteral("select pa_id, pa_day, pa_daytype from tpause where pa_ma=:p_ma and "
                                         "pa_day>:p_from order by pa_day, pa_id"),
                          {{":p_ma", wkp}, {":p_from", from}});
        while (q.next()) rows.push_back({q.value(0).toInt(), q.value(1).toDate(), q.value(2).toString().trimmed()});
    });
    if (!ok) return std::nullopt;
    return rows;
}

// Checks every row before anything is written: a row with neither day nor type is skipped, and the
// first row with no day, no type, a type other than one known letter, or a day already used is
// refused with a box and its zero-based index in badRow. Nothing runs on the server then.
TExtraDaysSave TWorkplaceSourceEdits::SaveExtraDays(int wkp, const QDate& from, const std::vector<TExtraDayRow>& rows) {
    TExtraDaysSave result;
    const QString letters = DayLetters();
    const auto refuse = [&](int row, const QString& why) {
        result.badRow = row;
        ErrorBox(QStringLiteral("Extra days, row %1: %2").arg(row + 1).arg(why));
        return result;
    };
    std::vector<const TExtraDayRow*> kept;
    std::vector<int> keptRow;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TExtraDayRow& row = rows[static_cast<std::size_t>(r)];
        const QString type = row.daytype.trimmed();
        if (!row.day.isValid() && type.isEmpty()) continue;
        if (!row.day.isValid()) return refuse(r, QStringLiteral("the day is missing."));
        const QString day = row.day.toString(Qt::ISODate);
        if (type.isEmpty())
            return refuse(r, QStringLiteral("%1 has no day type; use %2.").arg(day, AllowedLetters(letters)));
        if (type.size() != 1 || !KnownDayLetter(type, letters))
            return refuse(r, QStringLiteral("\"%1\" on %2 is not a day type; use %3.")
                                 .arg(type, day, AllowedLetters(letters)));
        // Row numbers in the message are one-based, while keptRow holds the zero-based index of
        // the earlier row.
        for (std::size_t k = 0; k < kept.size(); ++k)
            if (kept[k]->day == row.day)
                return refuse(r, QStringLiteral("%1 is already row %2; a day has one exception.")
                                     .arg(day)
                                     .arg(keptRow[k] + 1));
        kept.push_back(&row);
        keptRow.push_back(r);
    }
    // Brings tpause in line with the kept rows for this machine after `from`: stored rows whose id
    // no kept row carries are deleted, kept rows with an id are updated and the rest inserted. The
    // update also matches on pa_ma, so an id of another machine's row changes nothing.
    result.ok = InTransaction(db_, [&] {
        std::vector<int> stored;
        QSqlQuery q = Run(db_, QStringLiteral("select pa_id from tpause where pa_ma=:p_ma and pa_day>:p_from"),
                          {{":p_ma", wkp}, {":p_from", from}});
        while (q.next()) stored.push_back(q.value(0).toInt());
        for (const int id : stored) {
            const bool listed =
                std::any_of(kept.begin(), kept.end(), [id](const TExtraDayRow* r) { return r->id == id; });
            if (!listed) Run(db_, QStringLiteral("delete from tpause where pa_id=:p_id"), {{":p_id", id}});
        }
        for (const TExtraDayRow* r : kept) {
            const QString type = r->daytype.trimmed().toUpper();
            const QString dotted = r->day.toString(QStringLiteral("yyyy.MM.dd"));
            if (r->id > 0)
                Run(db_,
                    QStringLiteral("update tpause set pa_day=:p_day, pa_daytype=:p_type, pa_c_date=:p_c where "
                                   "pa_id=:p_id and pa_ma=:p_ma"),
                    {{":p_day", r->day}, {":p_type", type}, {":p_c", dotted}, {":p_id", r->id}, {":p_ma", wkp}});
            else
                Run(db_,
                    QStringLiteral("insert into tpause (pa_ma, pa_day, pa_daytype, pa_c_date) values "
                                   "(:p_ma, :p_day, :p_type, :p_c)"),
                    {{":p_ma", wkp}, {":p_day", r->day}, {":p_type", type}, {":p_c", dotted}});
        }
    });
    if (!result.ok) return result;
    // After the commit the kept days are returned in the editor's row order as engine minutes with
    // the upper-cased type.
    for (const TExtraDayRow* r : kept) {
        TExtraDayRec rec;
        rec.day = DtToMin(DateToDt(r->day));
        rec.daytype = r->daytype.trimmed().toUpper();
        result.extra.push_back(rec);
    }
    return result;
}

// ------------------------------------------------ workplace dialog, the plan

bool TF_JobUnit::SetWorkplace(int wpi, const TWorkplaceEdit& e) {
    // Index 0 and indexes past the list are refused. Texts are trimmed and cut to 80 characters,
    // the days to 8 upper-cased letters, and the extra days are replaced only when the edit
    // carries them.
    if (wpi <= 0 || wpi >= static_cast<int>(fWpList.size())) return false;
    TWPRec& wp = fWpList[static_cast<std::size_t>(wpi)];
    wp.name = e.name.trimmed().left(80);
    wp.ma.name = wp.name;
    wp.ma.code = e.code.trimmed().left(80);
    wp.area = e.area.trimmed().left(80);
    wp.ma.days = e.days.trimmed().toUpper().left(8);
    wp.capacity = e.capacity;
    wp.prefer = e.prefer;
    if (e.extra) wp.ma.extra = *e.extra;
    // The calendar's one-entry caches may name this machine.
    fLast.wp = 0;
    fLast.wp_ix = -1;
    fLast.ma = 0;
    fLast.ma_ix = -1;
    return true;
}

// The plan's own day-type letters: each record's typ as a character, records with typ 0 skipped.
QString TF_JobUnit::DayLetters() const {
    QString letters;
    for (const TDaysRec& d : fDays)
        if (d.typ != 0) letters += QChar(d.typ);
    return letters;
}

}  // namespace merota
