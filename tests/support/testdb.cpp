/*
 * Creates a fresh MariaDB database on the shared test server for each test program, drops it again
 * afterwards, and lets tests read query results as text. The constructor connects with no database
 * selected, drops any leftover database of the derived name and runs the install script to create
 * it. It then opens the test's own connection, which settings() points at that database. The
 * destructor drops the database through that connection. settings() and settingsFileText() read
 * the data directory from the environment on every call.
 */
#include "testdb.h"

#include "db/install.h"
#include "db/script.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace merota::test {

// Each row becomes its column values in column order, joined by single spaces; a failing statement
// records a non-fatal failure and gives an empty list.
QStringList Rows(const QSqlDatabase& db, const QString& sql) {
    QStringList rows;
    QSqlQuery q(db);
    EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
        rows << row.join(QLatin1Char(' '));
    }
    return rows;
}

QString TestServerDatadir() {
    const QString dir = qEnvironmentVariable("MEROTA_TEST_DATADIR");
    if (dir.isEmpty()) {
        std::fprintf(stderr,
                     "MEROTA_TEST_DATADIR is not set: run the tests with scripts/test, which starts the test "
                     "database server.\n");
        std::abort();
    }
    return dir;
}

namespace {
// name_ goes into SQL unquoted, so anything but letters, digits and underscores becomes "_":
// "Chart Edit-1" gives "mt_chart_edit_1".
QString databaseNameFor(const QString& name) {
    QString base = name;
    if (base.isEmpty()) base = qEnvironmentVariable("MEROTA_TEST_NAME", QStringLiteral("tests"));
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return QStringLiteral("mt_") + base.toLower();
}
}  // namespace

TestDatabase::TestDatabase(const QString& name) : name_(databaseNameFor(name)) {
    DbSettings server = settings();
    // The admin connection must not select the database it is about to drop and create.
    server.database.clear();
    {
        Connection admin(QStringLiteral("testdb-admin-") + name_);
        QString error;
        if (!admin.open(server, &error)) {
            ADD_FAILURE() << "cannot reach the test server: " << error.toStdString();
            return;
        }
        // Dropping first makes a database left by an earlier run harmless.
        QSqlQuery(admin.db()).exec(QStringLiteral("drop database if exists ") + name_);
        const ScriptResult r = RunSqlScript(admin.db(), InstallScriptText(name_));
        if (!r.ok) ADD_FAILURE() << "install script failed: " << r.error.toStdString();
    }
    connection_ = std::make_unique<Connection>(QStringLiteral("testdb-") + name_);
    QString error;
    if (!connection_->open(settings(), &error)) ADD_FAILURE() << "cannot open " << name_.toStdString() << ": "
                                                              << error.toStdString();
}

TestDatabase::~TestDatabase() {
    // A constructor whose connection never opened leaves nothing here to drop.
    if (connection_ && connection_->isOpen())
        QSqlQuery(connection_->db()).exec(QStringLiteral("drop database if exists ") + name_);
}

DbSettings TestDatabase::settings() const {
    DbSettings s;
    s.server = kServerMySql;
    s.datadir = TestServerDatadir();
    s.user = QStringLiteral("root");
    s.database = name_;
    return s;
}

QString TestDatabase::settingsFileText() const {
    return QStringLiteral("[MySQL]\nMYSQL=1\ndatadir=%1\ndatabase=%2\nuser=root\n").arg(TestServerDatadir(), name_);
}

void TestDatabase::exec(const QString& script) {
    const ScriptResult r = RunSqlScript(db(), script);
    // ASSERT_TRUE returns only from exec, so the calling test goes on after a failed script.
    ASSERT_TRUE(r.ok) << r.error.toStdString() << "\nin statement " << r.failedStatement;
}

}  // namespace merota::test
