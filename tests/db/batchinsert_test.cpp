#include "db/batchinsert.h"

#include "testdb.h"

#include <QDateTime>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <limits>

namespace merota {
namespace {

class BatchInsertTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral(
            "drop table if exists batch_probe;"
            "create table batch_probe (k int primary key, i bigint null, d double null, t datetime(3) null, "
            "s varchar(40) null, b mediumblob null) engine=InnoDB"));
    }
    void TearDown() override { db_->exec(QStringLiteral("drop table if exists batch_probe")); }
};

// What goes in as a literal comes back as the same value: every bit of a
// double, the date and clock of a date-time whatever its time zone, NULLs of
// any type; text and blobs (bound) alongside them in one statement. Three
// rows a statement, so a full batch and a short last one are both sent.
TEST_F(BatchInsertTest, ValuesComeBackUnchanged) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const QDateTime utc(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC);
    const QDateTime local(QDate(2024, 1, 8), QTime(6, 0, 59, 250));
    const struct {
        QVariant i, d, t, s, b;
    } rows[] = {
        {qlonglong(-9007199254740993LL), 0.1, utc, QStringLiteral("it's \\ \"q\""), QByteArray("\0\x01'\\", 4)},
        {0, 1.0 / 3, local, QStringLiteral("plain"), QByteArray("b")},
        {std::numeric_limits<int>::max(), -2.5e-300, QVariant(), QStringLiteral("ö"), QByteArray(70000, 'x')},
        {QVariant(QMetaType::fromType<int>()), tiny, QVariant(QMetaType::fromType<QDateTime>()),
         QVariant(QMetaType::fromType<QString>()), QVariant(QMetaType::fromType<QByteArray>())},
        {true, 1.7976931348623157e308, utc, QStringLiteral(""), QByteArray("z")},
        {7u, QVariant(float(0.1f)), local, QStringLiteral("x"), QByteArray("y")},
        {-1, -4.9406564584124654e-320, utc, QStringLiteral("y"), QByteArray("z")},
    };
    BatchInsert ins(db_->db(), QStringLiteral("insert into batch_probe (k, i, d, t, s, b) values "), 6, 3);
    QString error;
    int k = 0;
    for (const auto& r : rows) ASSERT_TRUE(ins.add({++k, r.i, r.d, r.t, r.s, r.b}, &error)) << error.toStdString();
    ASSERT_TRUE(ins.finish(&error)) << error.toStdString();
    EXPECT_EQ(ins.written(), k);

    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select i, d, t, s, b from batch_probe order by k")));
    for (const auto& r : rows) {
        ASSERT_TRUE(q.next());
        SCOPED_TRACE(q.at());
        EXPECT_EQ(q.isNull(0), r.i.isNull());
        if (!r.i.isNull()) {
            EXPECT_EQ(q.value(0).toLongLong(), r.i.toLongLong());
        }
        const double d = r.d.toDouble();
        EXPECT_EQ(q.value(1).toDouble(), d);
        EXPECT_EQ(q.isNull(2), r.t.isNull());
        if (!r.t.isNull()) {
            const QDateTime t = q.value(2).toDateTime();
            EXPECT_EQ(t.date(), r.t.toDateTime().date());
            EXPECT_EQ(t.time(), r.t.toDateTime().time());
        }
        EXPECT_EQ(q.isNull(3), r.s.isNull());
        EXPECT_EQ(q.value(3).toString(), r.s.toString());
        EXPECT_EQ(q.isNull(4), r.b.isNull());
        EXPECT_EQ(q.value(4).toByteArray(), r.b.toByteArray());
    }
    EXPECT_FALSE(q.next());
}

// A refused batch says so with the server's message and the statement's head.
TEST_F(BatchInsertTest, ARefusedBatchFails) {
    BatchInsert ins(db_->db(), QStringLiteral("insert into batch_probe (k, d) values "), 2, 2);
    QString error;
    EXPECT_TRUE(ins.add({1, 1.5}, &error));
    EXPECT_FALSE(ins.add({1, 2.5}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Duplicate"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("insert into batch_probe"))) << error.toStdString();
}

}  // namespace
}  // namespace merota
