/*
 * Keeps the plan history in two interchangeable stores behind THistoryStore. THistoryTables runs
 * each call as SQL on the connection its db_ function returns at that moment, and THistoryMemory
 * does the same over the vector saved, counting group and row ids itself. writeGroup first deletes
 * every group above cut, so a write after stepping back discards the forward groups. It then pulls
 * rows from the caller's next callback until that callback answers false. neighbour, rows and
 * previous read groups back, and HistoryRowOf turns the current record of a query over history or
 * named-save rows into a THistoryRow.
 */
#include "engine/core/historystore.h"

#include "common/enginetime.h"
#include "db/query.h"
#include "db/batchinsert.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace merota {

namespace {

// Joins an error text to the SQL that failed, and in clear separates one failure from the next.
const QString kLineBreak = QStringLiteral("\r\n");

// Snapshot rows per statement, and the blob bytes one statement carries
// (well below the server's default packet limit of 16 MB).
constexpr int kSnapshotRowsPerStatement = 100;
constexpr qsizetype kSnapshotBytesPerStatement = 4 * 1024 * 1024;

// The driver's error text, then the SQL that failed, so a message names both.
QString QueryError(const QSqlQuery& q) {
    return q.lastError().text() + kLineBreak + q.lastQuery();
}

THistoryRow RowOf(const QSqlQuery& q) { return HistoryRowOf(q); }

}  // namespace

THistoryRow HistoryRowOf(const QSqlQuery& q) {
    const QSqlRecord rec = q.record();
    THistoryRow r;
    // A record without an s_task column is read as a named-save row: history is false and task
    // stays empty.
    r.history = rec.indexOf(QStringLiteral("s_task")) >= 0;
    // A query that does not select s_id leaves id 0, the "no row id" value.
    r.id = rec.indexOf(QStringLiteral("s_id")) >= 0 ? QInt(QStringLiteral("s_id"), q) : 0;
    r.gr = QInt(QStringLiteral("s_gr"), q);
    r.job = QInt(QStringLiteral("s_job"), q);
    r.ntcnt = QInt(QStringLiteral("s_ntcnt"), q);
    r.data = q.value(QStringLiteral("s_data")).toByteArray();
    r.head = q.value(QStringLiteral("s_head")).toByteArray();
    if (r.history) r.task = q.value(QStringLiteral("s_task")).toString();
    return r;
}

// ---------------------------------------------------------------------------
// Tables.

bool THistoryTables::clear(int user, QString* error) {
    QSqlQuery q(db_());
    bool ok = true;
    // All three deletes run even after one fails, so as much of the user's history as possible
    // goes.
    for (const QString& sql : {QStringLiteral("delete from s_newgr where n_user=:p_user"),
                               QStringLiteral("delete from s_actgr where a_user=:p_user"),
                               QStringLiteral("delete from s_save where s_user=:p_user")}) {
        q.prepare(sql);
        q.bindValue(QStringLiteral(":p_user"), user);
        if (!q.exec()) {
            // The first failure replaces whatever *error held and later ones are appended after a
            // line break; when all three succeed *error is left as it was.
            if (ok) error->clear();
            else *error += kLineBreak;
            *error += QueryError(q);
            ok = false;
        }
    }
    return ok;
}

int THistoryTables::writeGroup(int user, int cut, const std::function<bool(THistoryRow&)>& next, QString* error) {
    QSqlDatabase db = db_();
    int gr = -1;
    // When the transaction cannot start, no statement runs and the connection's error is reported.
    const bool transaction = db.transaction();
    QSqlQuery q(db);
    // Groups above cut are the forward history left after stepping back; they go first so the new
    // group becomes the newest. Example: groups 1..7 with cut 5 lose 6 and 7.
    q.prepare(QStringLiteral("delete from s_save where s_gr>:p_gr and s_user=:p_user "));
    q.bindValue(QStringLiteral(":p_gr"), cut);
    q.bindValue(QStringLiteral(":p_user"), user);
    error->clear();
    if (!transaction) {
        *error = db.lastError().text();
    } else if (!q.exec()) {
        *error = QueryError(q);
    } else {
        // A new group id.
        q.prepare(QStringLiteral("insert into s_newgr (n_user) values (:p_user)"));
        q.bindValue(QStringLiteral(":p_user"), user);
        if (q.exec()) {
            // last_insert_id() answers the id the insert just generated on this connection; the
            // from/where/limit part only makes the query return exactly one row, since the insert
            // just added a row for this user.
            q.prepare(QStringLiteral("select last_insert_id() id from s_newgr where n_user=:p_user limit 1"));
            q.bindValue(QStringLiteral(":p_user"), user);
            if (q.exec() && q.next()) gr = QInt(QStringLiteral("id"), q);
        }
        // gr stays -1 when the insert, the select or its row is missing.
        if (gr <= 0) {
            *error = QStringLiteral("NewGrID: ") + db.lastError().text();
        } else {
            // A batch at a time: a step may touch every job.
            BatchInsert rows(
                db,
                QStringLiteral("insert into s_save (s_gr,s_job,s_ntcnt,s_user,s_data,s_head,s_task) VALUES "), 7,
                kSnapshotRowsPerStatement, kSnapshotBytesPerStatement);
            THistoryRow r;
            while (next(r)) {
                // A failing add sets *error and ends the loop, so next is not asked for further
                // rows; the data size is handed in against the per-statement byte limit.
                if (!rows.add({gr, r.job, r.ntcnt, user, r.data, r.head, r.task}, error, r.data.size())) break;
            }
            // finish runs only when every add succeeded.
            if (error->isEmpty()) rows.finish(error);
        }
    }
    // A failed commit counts as an error too; any error rolls back an opened transaction and
    // answers -1, so no partial group and no lost forward groups stay behind.
    if (error->isEmpty() && !db.commit()) *error = db.lastError().text();
    if (!error->isEmpty()) {
        if (transaction) db.rollback();
        return -1;
    }
    return gr;
}

bool THistoryTables::setCurrent(int user, int gr, std::int32_t start, QString* error) {
    QSqlQuery q(db_());
    q.prepare(QStringLiteral("update s_actgr SET a_gr=:p_gr  where a_user=:p_user"));
    q.bindValue(QStringLiteral(":p_gr"), gr);
    q.bindValue(QStringLiteral(":p_user"), user);
    if (!q.exec()) {
        *error = QueryError(q);
        return false;
    }
    // A changed row means a_gr now holds gr; a_start keeps the value it had.
    if (q.numRowsAffected() > 0) return true;
    // No row, or the same group again (the server counts only changed rows):
    // write the row afresh either way.
    q.prepare(QStringLiteral("delete from s_actgr where a_user=:p_user"));
    q.bindValue(QStringLiteral(":p_user"), user);
    // The delete's outcome does not decide the answer; only the insert below does, and that insert
    // also stamps a_start.
    q.exec();
    q.prepare(QStringLiteral("insert into s_actgr (a_user, a_start, a_gr) VALUES (:p_user,:p_start,:p_gr)"));
    q.bindValue(QStringLiteral(":p_user"), user);
    q.bindValue(QStringLiteral(":p_start"), WallClockOfMin(start));
    q.bindValue(QStringLiteral(":p_gr"), gr);
    if (!q.exec()) {
        *error = QueryError(q);
        return false;
    }
    return true;
}

// smer <= 0 looks for the largest group below gr, otherwise the smallest above it; -2 on a failed
// query, -1 when no row. Example: groups 3, 5 and 8 with gr 5 give 3 for smer -1 and 8 for smer 1.
int THistoryTables::neighbour(int user, int smer, int gr, QString* error) {
    QSqlQuery q(db_());
    q.prepare(smer <= 0 ? QStringLiteral("select s_id,s_gr from s_save where s_user=:p_user and s_gr<:p_gr "
                                         "order by s_gr desc LIMIT 1")
                        : QStringLiteral("select s_id,s_gr from s_save where s_user=:p_user and s_gr>:p_gr "
                                         "order by s_gr asc LIMIT 1"));
    q.bindValue(QStringLiteral(":p_user"), user);
    q.bindValue(QStringLiteral(":p_gr"), gr);
    if (!q.exec()) {
        *error = QueryError(q);
        return -2;
    }
    return q.next() ? QInt(QStringLiteral("s_gr"), q) : -1;
}

// Rows within a group come back in s_id order; the query is forward-only because it is read once.
bool THistoryTables::rows(int user, int gr, bool ascending, std::vector<THistoryRow>& out, QString* error) {
    out.clear();
    QSqlQuery q(db_());
    q.setForwardOnly(true);
    q.prepare(ascending
                  ? QStringLiteral("select * from s_save where s_gr=:p_gr and s_user=:p_user order by s_id asc")
                  : QStringLiteral("select * from s_save where s_gr=:p_gr and s_user=:p_user order by s_id desc"));
    q.bindValue(QStringLiteral(":p_gr"), gr);
    q.bindValue(QStringLiteral(":p_user"), user);
    if (!q.exec()) {
        *error = QueryError(q);
        return false;
    }
    while (q.next()) out.push_back(RowOf(q));
    return true;
}

// Two queries: the id of the job's row in the nearest lower group, then that whole row by its id
// and user.
std::optional<THistoryRow> THistoryTables::previous(int user, int job, int gr, QString* error) {
    error->clear();
    QSqlQuery q(db_());
    q.prepare(
        QStringLiteral("select s_id from s_save where s_user=:p_user and s_job=:p_job and s_gr<:p_gr "
                       "order by s_gr desc LIMIT 1"));
    q.bindValue(QStringLiteral(":p_user"), user);
    q.bindValue(QStringLiteral(":p_job"), job);
    q.bindValue(QStringLiteral(":p_gr"), gr);
    if (!q.exec()) {
        *error = QueryError(q);
        return std::nullopt;
    }
    if (!q.next()) return std::nullopt;
    const int id = QInt(QStringLiteral("s_id"), q);
    // An id of 0 or below is answered like no row at all.
    if (id <= 0) return std::nullopt;
    QSqlQuery older(db_());
    older.prepare(QStringLiteral("select * from s_save where s_id=:p_id and s_user=:p_user"));
    older.bindValue(QStringLiteral(":p_id"), id);
    older.bindValue(QStringLiteral(":p_user"), user);
    // An unreadable older row is passed over, as a row that is not there.
    if (older.exec() && older.next()) return RowOf(older);
    // Here the caller gets a row with id -1 and *error empty, not nullopt.
    THistoryRow none;
    none.id = -1;
    return none;
}

// ---------------------------------------------------------------------------
// Memory.

bool THistoryMemory::clear(int, QString*) {
    // lastGroup_ and lastRow_ are not reset, so ids written after a clear never repeat earlier
    // ones.
    saved.clear();
    current = 0;
    return true;
}

int THistoryMemory::writeGroup(int, int cut, const std::function<bool(THistoryRow&)>& next, QString*) {
    saved.erase(std::remove_if(saved.begin(), saved.end(), [cut](const THistoryRow& r) { return r.gr > cut; }),
                saved.end());
    // Group ids come from a counter that only grows; groups 1..3 with cut 1 keep group 1 and write
    // group 4.
    const int gr = ++lastGroup_;
    THistoryRow r;
    while (next(r)) {
        // Every row gets a fresh id, the new group and history true, whatever next put in those
        // fields.
        r.id = ++lastRow_;
        r.gr = gr;
        r.history = true;
        saved.push_back(r);
    }
    return gr;
}

bool THistoryMemory::setCurrent(int, int gr, std::int32_t, QString*) {
    current = gr;
    return true;
}

int THistoryMemory::neighbour(int, int smer, int gr, QString*) {
    int best = -1;
    for (const THistoryRow& r : saved) {
        // best -1 means none found, which works because group ids start at 1; below takes the
        // largest group under gr, above takes the first found or any smaller one over gr.
        if (smer <= 0 ? r.gr < gr && r.gr > best : r.gr > gr && (best < 0 || r.gr < best)) best = r.gr;
    }
    return best;
}

bool THistoryMemory::rows(int, int gr, bool ascending, std::vector<THistoryRow>& out, QString*) {
    out.clear();
    for (const THistoryRow& r : saved)
        if (r.gr == gr) out.push_back(r);
    // saved holds rows in the order written, so reversing gives the descending order
    // THistoryTables gets from s_id desc.
    if (!ascending) std::reverse(out.begin(), out.end());
    return true;
}

std::optional<THistoryRow> THistoryMemory::previous(int, int job, int gr, QString* error) {
    error->clear();
    const THistoryRow* best = nullptr;
    for (const THistoryRow& r : saved)
        if (r.job == job && r.gr < gr && (!best || r.gr > best->gr)) best = &r;
    if (!best) return std::nullopt;
    return *best;
}

}  // namespace merota
