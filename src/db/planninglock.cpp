/*
 * Builds and runs the statement that takes a database-wide named lock on the caller's own
 * connection, for either SQL Server or MySQL/MariaDB. PlanningLockSql picks the dialect and binds
 * the name from PlanningLockName. TakePlanningLock runs it and maps the single result value to
 * Held, Busy or Failed. HoldPlanningLock repeats that while the lock is busy and the callback
 * agrees to retry.
 */
#include "db/planninglock.h"

#include "db/connection.h"
#include "db/settings.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>

namespace merota {

namespace {
// MariaDB refuses lock names longer than this.
constexpr int kLockNameLimit = 64;
}  // namespace

QString PlanningLockName(const QString& database) {
    const QString name = QStringLiteral("merota:") + database.toLower();
    // Longer names are replaced by the 40-digit hex SHA-1 of the lowercased name, so the result is
    // 7 + 40 = 47 characters, within the limit. Lowercasing before hashing keeps spellings that
    // differ only in case on the same lock.
    if (name.size() <= kLockNameLimit) return name;
    return QStringLiteral("merota:") +
           QString::fromLatin1(QCryptographicHash::hash(database.toLower().toUtf8(), QCryptographicHash::Sha1).toHex());
}

PlanningLockStatement PlanningLockSql(int server, const QString& database, int waitSeconds) {
    PlanningLockStatement s;
    s.values.insert(QStringLiteral(":lock_name"), PlanningLockName(database));
    if (server == kServerMsSql) {
        // Owned by the session, not a transaction: statements here commit by themselves.
        s.sql = QStringLiteral(
            "set nocount on; declare @r int; exec @r = sp_getapplock @Resource = :lock_name, "
            "@LockMode = 'Exclusive', @LockOwner = 'Session', @LockTimeout = :wait_ms; "
            "select case when @r >= 0 then 1 else 0 end");
        // sp_getapplock takes its time-out in milliseconds while GET_LOCK takes seconds, so 10
        // seconds binds 10000 here. Its non-negative return codes mean granted and become 1;
        // negative ones become 0.
        s.values.insert(QStringLiteral(":wait_ms"), waitSeconds * 1000);
    } else {
        s.sql = QStringLiteral("select get_lock(:lock_name, :wait_s)");
        s.values.insert(QStringLiteral(":wait_s"), waitSeconds);
    }
    return s;
}

QString PlanningLockBusyText(const QString& database) {
    return QStringLiteral("Another Merota is planning on the database \"%1\". Only one Merota at a time can plan on a "
                          "database; wait until it ends and try again.")
        .arg(database);
}

LockOutcome TakePlanningLock(QSqlDatabase db, int server, const QString& database, int waitSeconds,
                             QString* error) {
    const PlanningLockStatement s = PlanningLockSql(server, database, waitSeconds);
    QSqlQuery q(db);
    q.prepare(s.sql);
    for (auto it = s.values.cbegin(); it != s.values.cend(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec() || !q.next()) {
        *error = QStringLiteral("cannot take the planning lock: ") + q.lastError().text();
        return LockOutcome::Failed;
    }
    // GET_LOCK gives NULL on an error rather than on a time-out, so this is Failed and not Busy.
    if (q.value(0).isNull()) {
        *error = QStringLiteral("cannot take the planning lock");
        return LockOutcome::Failed;
    }
    // A 0 (time-out, or a refused sp_getapplock) is Busy, with the plain sentence shown to a
    // second program.
    if (q.value(0).toInt() != 1) {
        *error = PlanningLockBusyText(database);
        return LockOutcome::Busy;
    }
    return LockOutcome::Held;
}

LockOutcome HoldPlanningLock(Connection& connection, int waitSeconds,
                             const std::function<bool(const QString&)>& askRetry, QString* error) {
    for (;;) {
        const LockOutcome outcome =
            TakePlanningLock(connection.db(), connection.fServer(), connection.settings().database, waitSeconds, error);
        // Held and Failed return at once. Busy loops only while askRetry says yes, and each retry
        // waits up to waitSeconds again. When askRetry declines, the busy text stays in error.
        if (outcome != LockOutcome::Busy || !askRetry(*error)) return outcome;
    }
}

}  // namespace merota
