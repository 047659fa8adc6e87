#pragma once
// One Merota plans on one database at a time. A program that works on the
// working and result tables holds a database-wide lock for as long as it may
// write them: a named lock of the server (MariaDB GET_LOCK, SQL Server
// sp_getapplock with a session owner) taken on the program's own connection,
// so it is released when that connection closes, also when the program dies.

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace merota {

class Connection;

// Seconds a second program waits for the lock before it gives up.
inline constexpr int kPlanningLockWaitSeconds = 10;

// The lock's name for a database: the same for every spelling of the name the
// server treats as the same database (table names are case-insensitive here).
QString PlanningLockName(const QString& database);

// The statement that takes the lock on a server of kind `server` (kServerMsSql
// or MySQL), and its bound values. Its one result row is 1 when the lock is held.
struct PlanningLockStatement {
    QString sql;
    QVariantMap values;
};
PlanningLockStatement PlanningLockSql(int server, const QString& database, int waitSeconds);

// The plain sentence a second program shows.
QString PlanningLockBusyText(const QString& database);

enum class LockOutcome { Held, Busy, Failed };

// Takes the lock on the connection, waiting up to `waitSeconds`. On Busy and
// Failed `error` says why (Busy: PlanningLockBusyText).
LockOutcome TakePlanningLock(QSqlDatabase db, int server, const QString& database, int waitSeconds,
                             QString* error);

// The desktop program's way: while the lock is busy, `askRetry` is asked with
// the text (a question box: Yes retries, No gives up: Busy).
LockOutcome HoldPlanningLock(Connection& connection, int waitSeconds, const std::function<bool(const QString&)>& askRetry,
                      QString* error);

}  // namespace merota
