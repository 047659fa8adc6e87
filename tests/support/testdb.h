#pragma once
// The shared test server: scripts/test starts one MariaDB server for the whole
// run and names its data directory in MEROTA_TEST_DATADIR. Each test program
// works in a database of its own there, created fresh with the install script.

#include "db/connection.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace merota::test {

// Data directory of the shared test server; fails the test run with a clear
// message when the program was not started by the test command.
QString TestServerDatadir();

// The rows of `sql`, each as its values joined by blanks; a failing statement fails the test.
QStringList Rows(const QSqlDatabase& db, const QString& sql);

// A fresh database "mt_<name>" with every table of the install script, and a
// connection to it. Dropped again when the object goes away.
class TestDatabase {
public:
    explicit TestDatabase(const QString& name = QString());
    ~TestDatabase();

    QSqlDatabase db() const { return connection_->db(); }
    Connection& connection() { return *connection_; }
    const QString& name() const { return name_; }

    // Settings that reach this database (for a Merota.ini written by a test).
    DbSettings settings() const;
    // A Merota.ini text for it.
    QString settingsFileText() const;

    // Runs statements (";"-separated script) and fails the test on an error.
    void exec(const QString& script);

private:
    QString name_;
    std::unique_ptr<Connection> connection_;
};

// A test suite whose cases share one fresh database, created before the first
// case and dropped after the last.
class DatabaseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { db_ = new TestDatabase(); }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }
    static inline TestDatabase* db_ = nullptr;
};

}  // namespace merota::test
