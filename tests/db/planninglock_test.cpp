#include "db/planninglock.h"

#include "common/messages.h"
#include "db/settings.h"
#include "testdb.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::TestDatabase;

TEST(PlanningLockSql, EachServerKindGetsItsOwnForm) {
    struct Case {
        int server;
        const char* takes;
        const char* waitKey;
        int wait;
    };
    for (const Case& c : {Case{kServerMySql, "get_lock(:lock_name, :wait_s)", ":wait_s", 7},
                          Case{kServerUnnamed, "get_lock(:lock_name, :wait_s)", ":wait_s", 7},
                          Case{kServerMsSql, "sp_getapplock @Resource = :lock_name", ":wait_ms", 7000}}) {
        const PlanningLockStatement s = PlanningLockSql(c.server, QStringLiteral("Plan"), 7);
        EXPECT_TRUE(s.sql.contains(QLatin1String(c.takes))) << s.sql.toStdString();
        EXPECT_EQ(s.values.value(QStringLiteral(":lock_name")).toString(), QStringLiteral("merota:plan"));
        EXPECT_EQ(s.values.value(QLatin1String(c.waitKey)).toInt(), c.wait) << c.server;
        EXPECT_EQ(s.values.size(), 2);
    }
    // A session owner: the lock must outlive each statement's own transaction.
    EXPECT_TRUE(PlanningLockSql(kServerMsSql, QStringLiteral("p"), 1).sql.contains(QLatin1String("'Session'")));
}

TEST(PlanningLockName, SameDatabaseSameLockAndWithinTheServersLimit) {
    EXPECT_EQ(PlanningLockName(QStringLiteral("Merota")), PlanningLockName(QStringLiteral("merota")));
    EXPECT_NE(PlanningLockName(QStringLiteral("merota")), PlanningLockName(QStringLiteral("merota2")));
    const QString a = PlanningLockName(QString(64, QLatin1Char('a')));
    const QString b = PlanningLockName(QString(63, QLatin1Char('a')) + QLatin1Char('b'));
    EXPECT_LE(a.size(), 64);
    EXPECT_NE(a, b);
}

// Two connections to one database play two programs.
class PlanningLockTest : public test::DatabaseSuite {
protected:
    Connection& second() {
        if (!other_.isOpen()) {
            QString error;
            EXPECT_TRUE(other_.open(db_->settings(), &error)) << error.toStdString();
        }
        return other_;
    }
    LockOutcome take(Connection& c, int wait, QString* error) {
        return TakePlanningLock(c.db(), kServerMySql, db_->name(), wait, error);
    }
    Connection other_{QStringLiteral("t-lock-second")};
};

TEST_F(PlanningLockTest, SecondProgramIsToldAndGetsTheLockWhenTheFirstEnds) {
    QString error;
    {
        Connection first(QStringLiteral("t-lock-first"));
        ASSERT_TRUE(first.open(db_->settings(), &error));
        ASSERT_EQ(take(first, 0, &error), LockOutcome::Held);
        // Taking it again on the same connection is harmless.
        EXPECT_EQ(take(first, 0, &error), LockOutcome::Held);

        EXPECT_EQ(take(second(), 1, &error), LockOutcome::Busy);
        EXPECT_EQ(error, PlanningLockBusyText(db_->name()));
        EXPECT_TRUE(error.contains(QLatin1String("Another Merota is planning")));
    }
    // The first program's connection closed: its lock went with it. The server
    // drops it a moment after the disconnect, so the second waits as a program does.
    EXPECT_EQ(take(second(), 10, &error), LockOutcome::Held) << error.toStdString();
    other_.close();
}

TEST_F(PlanningLockTest, OtherDatabasesAreNotLocked) {
    QString error;
    Connection first(QStringLiteral("t-lock-other"));
    ASSERT_TRUE(first.open(db_->settings(), &error));
    ASSERT_EQ(take(first, 0, &error), LockOutcome::Held);
    EXPECT_EQ(TakePlanningLock(second().db(), kServerMySql, db_->name() + QStringLiteral("_x"), 0, &error),
              LockOutcome::Held);
    other_.close();
}

TEST_F(PlanningLockTest, WindowAsksUntilThePlannerStopsOrTheLockIsFree) {
    QString error;
    auto first = std::make_unique<Connection>(QStringLiteral("t-lock-window"));
    ASSERT_TRUE(first->open(db_->settings(), &error));
    ASSERT_EQ(take(*first, 0, &error), LockOutcome::Held);

    QStringList asked;
    // No: the program gives up.
    EXPECT_EQ(HoldPlanningLock(second(), 0, [&](const QString& t) { asked << t; return false; }, &error),
              LockOutcome::Busy);
    EXPECT_EQ(asked, QStringList{PlanningLockBusyText(db_->name())});

    // Yes, and meanwhile the other program ended: the retry gets the lock.
    asked.clear();
    EXPECT_EQ(HoldPlanningLock(second(), 0,
                               [&](const QString& t) {
                                   asked << t;
                                   // The server drops a closed connection's lock a moment
                                   // later; releasing it first makes the retry's answer certain.
                                   QSqlQuery release(first->db());
                                   release.prepare(QStringLiteral("select release_lock(:name)"));
                                   release.bindValue(QStringLiteral(":name"), PlanningLockName(db_->name()));
                                   EXPECT_TRUE(release.exec());
                                   first.reset();
                                   return true;
                               },
                               &error),
              LockOutcome::Held);
    EXPECT_EQ(asked.size(), 1);
    other_.close();
}

}  // namespace
}  // namespace merota
