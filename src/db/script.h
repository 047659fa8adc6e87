#pragma once
// Running SQL scripts: a text of several statements, split the way the mariadb
// client splits them, executed one by one on a connection.

#include <QSqlDatabase>
#include <QString>
#include <QList>
#include <QStringList>

namespace merota {

// Splits a script into statements. Statements end at the delimiter (";" unless a
// "DELIMITER xx" line changes it) outside quotes ('…', "…", `…`) and comments
// ("-- " and "#" to the end of the line, "/* … */"). Line comments are dropped;
// block comments stay in the statement (the server reads "/*!…*/" ones).
// Statements that hold nothing but blanks and comments are left out.
// Splits in one pass: the time grows with the length of the script.
QStringList SplitSqlScript(const QString& script);

// A statement of a script and the line (from 1) of its first character.
struct SqlStatement {
    QString text;
    int line = 0;
};
QList<SqlStatement> SplitSqlStatements(const QString& script);

struct ScriptResult {
    bool ok = true;
    int failedStatement = -1;  // 0-based index of the statement that failed
    QString error;             // the server's message
};

// Executes the statements in order and stops at the first failure.
ScriptResult RunSqlScript(QSqlDatabase db, const QString& script);

}  // namespace merota
