#pragma once
// The settings file "Merota.ini": which server kind, and how to reach it.

#include <QString>

namespace merota {

// fServer: 0 = not named in the file (treated as MySQL), 1 = SQL Server, 2 = MySQL.
enum ServerKind : int { kServerUnnamed = 0, kServerMsSql = 1, kServerMySql = 2 };

struct DbSettings {
    int server = kServerUnnamed;
    QString host;
    QString user;
    QString password;
    QString database;
    QString port;     // as written; empty = the driver's default
    QString datadir;  // managed local server's data directory; empty = external server

    // The port as a number: the default for the kind when none is written, and
    // false in *ok when the text is not a decimal port number.
    int portNumber(bool* ok) const;
    bool usesManagedServer() const { return !datadir.isEmpty(); }
};

// Reads the connection keys from the text of a settings file: the section that
// follows the "MSSQL=1" (preferred) or "MYSQL=1" marker up to the next line with
// "[", at most 3000 characters from the marker; without a marker the text after
// the first line. Key lines are "key = value"; keys are matched without regard
// to case and blanks, values are trimmed and at most 200 characters long.
DbSettings ParseSettingsText(const QString& text);

// Why the program cannot work in a database of this name, empty when it can.
// The name is written into the install script's statements and into lock
// names, so only names that need no quoting are taken: letters, digits, "_"
// and "$", up to 64 characters. A MySQL database must be named; SQL Server
// without one uses the login's default database.
QString DatabaseNameProblem(const QString& name, int server);

// The settings file written for a new user: the managed local server in
// `datadir`, database "merota".
QString DefaultSettingsText(const QString& datadir);

}  // namespace merota
