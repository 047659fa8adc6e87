/*
 * Tests the engine's minute clock: conversions between the double date-time built by
 * EncodeDateTime, whole minutes since 1970, Unix seconds, text, and database column values. The
 * fixture sets TZ to a zone with daylight saving, so each test shows that results follow the plain
 * wall clock and not the local offset. Expected minutes come from minuteOf, which counts calendar
 * days with QDate and does not use the code under test. The cases also pin the edges: times before
 * 1970 give minute 0, times after 2100 fall back to the same day of 2100, and a value that is not
 * a date raises one error box and gives zero.
 */
#include "common/enginetime.h"

#include "common/convert.h"
#include "common/messages.h"

#include <QDate>
#include <QDateTime>
#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <vector>

namespace merota {
namespace {

// The engine minute by plain calendar counting, independent of the code under test.
std::int32_t minuteOf(int y, int mo, int d, int h = 0, int mi = 0) {
    // The Julian day difference is the number of days since 1970-01-01. For example, 1970-01-02
    // 10:05 gives 1 day, so 1440 + 600 + 5 = 2045.
    const qint64 days = QDate(y, mo, d).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return static_cast<std::int32_t>(days * 1440 + h * 60 + mi);
}

double dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// A zone with daylight saving around every case, to show that none of it leaks in.
class EngineTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old value and whether TZ was set at all are kept apart, because TearDown must unset
        // a variable that was absent rather than leave it empty.
        oldTz_ = qgetenv("TZ");
        hadTz_ = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "Europe/Bratislava");
        // tzset makes the C library read TZ again; without it the new zone might not reach
        // local-time calls.
        tzset();
    }
    void TearDown() override {
        if (hadTz_)
            qputenv("TZ", oldTz_);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray oldTz_;
    bool hadTz_ = false;
};

TEST_F(EngineTimeTest, DtToMinRoundsToTheNearestMinuteOnThePlainWallClock) {
    struct Case {
        const char* what;
        double value;
        std::int32_t minute;
    };
    // Seconds are cut before rounding: 30.999 s counts as 30 s and goes down, and only 31 s or
    // more goes up.
    const std::vector<Case> cases = {
        {"epoch", dt(1970, 1, 1), 0},
        {"30 s go down", dt(2020, 3, 1, 14, 30, 30), minuteOf(2020, 3, 1, 14, 30)},
        {"31 s go up", dt(2020, 3, 1, 14, 30, 31), minuteOf(2020, 3, 1, 14, 31)},
        {"30.999 s still down", dt(2020, 3, 1, 14, 30, 30, 999), minuteOf(2020, 3, 1, 14, 30)},
        {"59 s up across the hour", dt(2020, 3, 1, 14, 59, 59), minuteOf(2020, 3, 1, 15, 0)},
        {"spring-forward hour", dt(2021, 3, 28, 2, 30), minuteOf(2021, 3, 28, 2, 30)},
        {"fall-back hour", dt(2021, 10, 31, 2, 30), minuteOf(2021, 10, 31, 2, 30)},
        {"last day kept", dt(2100, 12, 31, 23, 59), minuteOf(2100, 12, 31, 23, 59)},
        {"after 2100: same day of 2100 at 00:00", dt(2150, 6, 15, 10, 0), minuteOf(2100, 6, 15)},
        {"29 February after 2100", dt(2104, 2, 29, 12, 0), minuteOf(2100, 2, 28)},
        {"before 1970", dt(1969, 12, 31, 23, 0), 0},
        {"before 1899", dt(1850, 5, 1, 6, 0), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(DtToMin(c.value), c.minute) << c.what;
}

TEST_F(EngineTimeTest, UnixSecondsGoPastThe32BitRange) {
    // The year 2100 lies past the 32-bit second range, so these checks need a 64-bit result. The
    // 999 ms in the second check are dropped, which leaves 30 seconds.
    EXPECT_EQ(DtToUnixSec(dt(2100, 12, 31, 23, 59, 59)),
              static_cast<std::int64_t>(minuteOf(2100, 12, 31, 23, 59)) * 60 + 59);
    EXPECT_EQ(DtToUnixSec(dt(2020, 3, 1, 14, 30, 30, 999)),
              static_cast<std::int64_t>(minuteOf(2020, 3, 1, 14, 30)) * 60 + 30);
}

TEST_F(EngineTimeTest, EveryMinuteSurvivesTheRoundTripThroughADateTime) {
    // Minutes from 1970 to the end of 2100, a prime step apart so every time of day comes up.
    for (std::int32_t m = 0; m <= minuteOf(2100, 12, 31, 23, 59); m += 9973)
        ASSERT_EQ(DtToMin(MinToDt(m)), m) << m;
    EXPECT_DOUBLE_EQ(MinToDt(minuteOf(2020, 3, 1, 18)), dt(2020, 3, 1, 18));
}

TEST_F(EngineTimeTest, DayStartMinIsMidnightOfTheSameDay) {
    struct Case {
        std::int32_t minute;
        std::int32_t dayStart;
    };
    const std::vector<Case> cases = {
        {0, 0},
        {1439, 0},
        {1440, 1440},
        {minuteOf(2021, 3, 28, 2, 30), minuteOf(2021, 3, 28)},
        {minuteOf(2100, 12, 31, 23, 59), minuteOf(2100, 12, 31)},
        {-1, 0},  // a day before 1970 converts to minute 0
        {minuteOf(2105, 7, 4, 9, 0), minuteOf(2100, 7, 4)},
    };
    // DayStartMin clamps like DtToMin does: minute -1 becomes 0, and 2105-07-04 09:00 gives
    // midnight of 2100-07-04.
    for (const Case& c : cases) EXPECT_EQ(DayStartMin(c.minute), c.dayStart) << c.minute;
}

TEST_F(EngineTimeTest, TextForms) {
    EXPECT_EQ(MinToStr(0), QStringLiteral("1970.01.01 00:00"));
    EXPECT_EQ(MinToStr(minuteOf(2021, 3, 28, 2, 30)), QStringLiteral("2021.03.28 02:30"));
    EXPECT_EQ(MinToDateStr(minuteOf(2021, 3, 28, 23, 59)), QStringLiteral("2021.03.28"));
    // Unlike DtToMin, the text form does not clamp: minute -1 prints as the last minute of 1969.
    EXPECT_EQ(MinToStr(-1), QStringLiteral("1969.12.31 23:59"));
    EXPECT_EQ(DtToStr(dt(2020, 3, 1, 14, 30, 59)), QStringLiteral("2020.03.01 14:30"));  // seconds are cut
}

TEST_F(EngineTimeTest, ANonDateShowsTheErrorBoxAndGivesZero) {
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e9, -1e9}) {
        // The boxes are cleared for each value, so every bad input must raise exactly one error
        // box of its own.
        sink->boxes.clear();
        EXPECT_EQ(DtToUnixSec(bad), 0) << bad;
        ASSERT_EQ(sink->boxes.size(), 1u) << bad;
        EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
    }
    // After the loop, the remaining box belongs to the last value, -1e9, and its text opens with
    // that value.
    EXPECT_TRUE(sink->boxes[0].text.startsWith(QStringLiteral("-1e+09 ")));
}

// Date-times to and from the database. A DATETIME column arrives as a local
// QDateTime, which is invalid in the hour the clock skips and ambiguous in the
// hour it repeats; only its fields count, and values going out carry no zone.
TEST_F(EngineTimeTest, WallClockValuesKeepEveryHourOfTheLocalClock) {
    struct Case {
        const char* what;
        QDate date;
        QTime time;
    };
    const std::vector<Case> cases = {
        {"skipped in spring", QDate(2024, 3, 31), QTime(2, 30)},
        {"repeated in autumn", QDate(2024, 10, 27), QTime(2, 30)},
        {"an ordinary hour", QDate(2024, 1, 8), QTime(6, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In the spring case this local QDateTime is invalid, and in the autumn case it is
        // ambiguous. The conversions must still read its date and time fields.
        const QDateTime local(c.date, c.time);  // as the driver reads the column
        const std::int32_t m = minuteOf(c.date.year(), c.date.month(), c.date.day(), c.time.hour(),
                                        c.time.minute());
        const double d = dt(c.date.year(), c.date.month(), c.date.day(), c.time.hour(), c.time.minute());
        EXPECT_EQ(MinOfColumn(QVariant(local)), m);
        EXPECT_DOUBLE_EQ(DtOfColumn(QVariant(local)), d);
        // All three routes out must give a valid UTC date-time with the same fields, so no zone
        // offset is added on the way to the database.
        for (const QDateTime& out : {WallClock(local), WallClockOfMin(m), WallClockOfDt(d)}) {
            EXPECT_TRUE(out.isValid());
            EXPECT_EQ(out.timeSpec(), Qt::UTC);
            EXPECT_EQ(out.date(), c.date);
            EXPECT_EQ(out.time(), c.time);
        }
        EXPECT_EQ(WallClockOfColumn(QVariant(local)).toDateTime(), WallClock(local));
    }
    // A null QVariant of QDateTime type and an empty QVariant both count as minute or date 0, and
    // a null column stays null.
    const QVariant null(QMetaType::fromType<QDateTime>());
    EXPECT_EQ(MinOfColumn(null), 0);
    EXPECT_EQ(DtOfColumn(QVariant()), 0);
    EXPECT_TRUE(WallClockOfColumn(null).isNull());
    EXPECT_TRUE(WallClock(QDateTime()).isNull());
}

TEST_F(EngineTimeTest, WeekdayOfMinCountsFromMonday) {
    // Weekdays run from 1 for Monday to 7 for Sunday. Minutes before 1970 are not clamped here:
    // minute -1 is Wednesday.
    EXPECT_EQ(WeekdayOfMin(0), 4);  // 1970-01-01, a Thursday
    EXPECT_EQ(WeekdayOfMin(minuteOf(2024, 1, 8, 23, 59)), 1);
    EXPECT_EQ(WeekdayOfMin(minuteOf(2024, 1, 14)), 7);
    EXPECT_EQ(WeekdayOfMin(-1), 3);  // 1969-12-31, a Wednesday
    // FloorDayMin rounds toward minus infinity, so minute -1 gives -1440, while DayStartMin(-1)
    // gives 0.
    EXPECT_EQ(FloorDayMin(-1), -1440);
}

}  // namespace
}  // namespace merota
