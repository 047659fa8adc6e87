/*
 * Tests TF_JobUnit's calendar in three parts. ParseDaysRow turns a day type's interval text into a
 * TDaysRec. DayTypeOf picks a workplace's day type for a given day from exceptions, holidays and
 * its weekday string. The lookup helpers and the loaders read day types, workplaces, exceptions
 * and holidays from the database. In-memory tests set the plan directly through
 * TJobUnitTestAccess, and database tests start from emptied tables. Days are minutes since
 * 1970-01-01, and any failure is reported as one error box captured by a RecordingSink.
 */
#include "common/convert.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDate>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace merota {
namespace {

using test::dayType;

using Intervals = std::vector<std::pair<int, int>>;

// Counts days through the Julian day difference; 2024-01-08 is 19730 days on, giving 28,411,200.
std::int32_t minuteOf(int y, int mo, int d, int h = 0, int mi = 0) {
    const qint64 days = QDate(y, mo, d).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return static_cast<std::int32_t>(days * 1440 + h * 60 + mi);
}

// Interval slots run from 1 to intcnt, leaving slot 0 unused; each slot's len must equal stop
// minus start.
Intervals intervalsOf(const TDaysRec& d) {
    Intervals out;
    for (int k = 1; k <= d.intcnt; ++k) {
        const TDayInterval& e = d.interval[static_cast<std::size_t>(k)];
        EXPECT_EQ(e.len, e.stop - e.start);
        out.emplace_back(e.start, e.stop);
    }
    return out;
}

// "00:00-00:30,01:00-01:30,…" with n intervals.
QString halfHours(int n) {
    QStringList pieces;
    // With n = 16 this exceeds the 15-interval cap, so the sixteenth piece is "15:00-15:30".
    for (int h = 0; h < n; ++h) pieces << QString::asprintf("%02d:00-%02d:30", h, h);
    return pieces.join(QLatin1Char(','));
}

// Times are minutes from midnight, and anything past midnight keeps counting on, so "22:00-04:00"
// is 1320 to 1680, and equal ends give a whole day (360 to 1800). sumlen adds the lengths, and
// DayLen is the last stop minus the first start: 1740 − 1320 = 420 in the fourth case.
TEST(ParseDaysRowTest, IntervalsSumAndDayLength) {
    struct Case {
        const char* text;
        Intervals intervals;
        int sumlen;
        int dayLen;
    };
    const std::vector<Case> cases = {
        {"06:00-12:00, 12:30-18:00, 18:30-22:00, 22:00-04:00, 04:30-06:00",
         {{360, 720}, {750, 1080}, {1110, 1320}, {1320, 1680}, {1710, 1800}},
         1350,
         1440},
        {"06:00-06:00", {{360, 1800}}, 1440, 1440},
        {"06:00-14:00", {{360, 840}}, 480, 480},
        {"22:00-23:00, 01:00-05:00", {{1320, 1380}, {1500, 1740}}, 300, 420},
        {"06:00-12:00,12:30-18:45", {{360, 720}, {750, 1125}}, 735, 765},
        {"22:00-04:00", {{1320, 1680}}, 360, 360},
        {" 0 6 : 00 - 14:0 0 ,", {{360, 840}}, 480, 0},  // blanks go; a trailing comma leaves DayLen unset
        // A one-digit start hour is no interval; the span is still read from the text.
        {"6:00-14:00", {}, 0, 480},
        {"06:00-14:00, 6:00-8:00, 15:00-16:00", {{360, 840}, {900, 960}}, 540, 600},
        {"", {}, 0, 0},
    };
    for (const Case& c : cases) {
        TDaysRec d;
        // The blank-padded lower-case " a " checks that the type is trimmed and upper-cased.
        ASSERT_EQ(TF_JobUnit::ParseDaysRow(QStringLiteral(" a "), QString::fromLatin1(c.text), d),
                  TF_JobUnit::DaysRowFault::None)
            << c.text;
        EXPECT_EQ(d.typ, u'A') << c.text;
        EXPECT_EQ(intervalsOf(d), c.intervals) << c.text;
        EXPECT_EQ(d.sumlen, c.sumlen) << c.text;
        EXPECT_EQ(d.DayLen, c.dayLen) << c.text;
    }
}

TEST(ParseDaysRowTest, ATypeThatIsEmptyOrStartsWithZeroLeavesTheSlotAlone) {
    // Such types still parse without fault, but leave typ and intcnt at 0.
    for (const char* type : {"", "  ", "0", "0A"}) {
        TDaysRec d;
        EXPECT_EQ(TF_JobUnit::ParseDaysRow(QString::fromLatin1(type), QStringLiteral("06:00-14:00"), d),
                  TF_JobUnit::DaysRowFault::None);
        EXPECT_EQ(d.typ, 0) << type;
        EXPECT_EQ(d.intcnt, 0) << type;
    }
}

TEST(ParseDaysRowTest, RefusedRowsNameTheirPieceAndWriteNothingPastTheTable) {
    struct Case {
        QString text;
        TF_JobUnit::DaysRowFault fault;
        QString piece;
    };
    const std::vector<Case> cases = {
        {halfHours(16), TF_JobUnit::DaysRowFault::TooManyIntervals, QStringLiteral("15:00-15:30")},
        {QStringLiteral("06:00-1x:00"), TF_JobUnit::DaysRowFault::BadInterval, QStringLiteral("06:00-1x:00")},
        {QStringLiteral("06:00-1400"), TF_JobUnit::DaysRowFault::BadInterval, QStringLiteral("06:00-1400")},
        // Over midnight twice: the third interval would run backwards.
        {QStringLiteral("06:00-14:00,01:00-03:00,23:00-02:00"), TF_JobUnit::DaysRowFault::BadInterval,
         QStringLiteral("23:00-02:00")},
    };
    for (const Case& c : cases) {
        TDaysRec d;
        QString piece;
        // The piece names the interval that was refused, and intcnt never goes past the table's
        // capacity even when the row overflows.
        EXPECT_EQ(TF_JobUnit::ParseDaysRow(QStringLiteral("A"), c.text, d, &piece), c.fault)
            << c.text.toStdString();
        EXPECT_EQ(piece, c.piece);
        EXPECT_LE(d.intcnt, TDaysRec::kMaxIntervals);
    }
    // Exactly 15 intervals is accepted; the last one lands in slot 15 and starts at 14:00 (840).
    TDaysRec full;
    EXPECT_EQ(TF_JobUnit::ParseDaysRow(QStringLiteral("A"), halfHours(15), full),
              TF_JobUnit::DaysRowFault::None);
    EXPECT_EQ(full.intcnt, 15);
    EXPECT_EQ(full.interval[15].start, 14 * 60);
}

// Week of 2024-01-08 (a Monday). Workplace 7 works A on weekdays and B on
// holidays; types are looked up case-blind.
class DayTypeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These types sit at indexes 0, 1 and 2, and the cases below compare DayTypeOf's result to
        // these entries by address.
        TJobUnitTestAccess::State(u_).fDays = {dayType("A", "06:00-14:00"), dayType("B", "08:00-12:00"),
                                               dayType("C", "10:00-11:00")};
        TWPRec wp;
        wp.id = 7;
        wp.ma.id = 7;
        // Eight letters give Monday to Sunday and then the holiday type; letters may be
        // lower-case.
        wp.ma.days = "aaaaa00b";
        wp.ma.extra = {{monday_ + 7 * 1440, "0"}, {monday_, "c"}, {tuesday_, "0"}};
        TWPRec sparse;
        sparse.id = 8;
        sparse.ma.id = 8;
        // A two-letter string covers only Monday and Tuesday; later weekdays and holidays read as
        // no work.
        sparse.ma.days = "AB";
        // Index 0 is the sentinel for workplace 0, so ids map to indexes 1 and 2.
        TJobUnitTestAccess::State(u_).fWpList = {WorkplaceSentinel(), wp, sparse};
        TJobUnitTestAccess::State(u_).fHoliList = {monday_, monday_ + 14 * 1440};
    }

    const TDaysRec* typeOf(int wp, std::int32_t day, bool forward = true) {
        const int ix = u_.WpIndexOf(wp);
        return u_.DayTypeOf(u_.plan().fWpList[static_cast<std::size_t>(ix)].ma, u_.ExtraDaysOf(wp), wp, day,
                            forward);
    }

    TF_JobUnit u_;
    const std::int32_t monday_ = minuteOf(2024, 1, 8);
    const std::int32_t tuesday_ = monday_ + 1440;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(DayTypeTest, ExceptionBeatsHolidayBeatsWeekday) {
    const TDaysRec* a = &u_.plan().fDays[0];
    const TDaysRec* b = &u_.plan().fDays[1];
    const TDaysRec* c = &u_.plan().fDays[2];
    struct Case {
        const char* what;
        int wp;
        std::int32_t day;
        bool forward;
        const TDaysRec* type;
    };
    // Monday is both a holiday and an exception day, and the exception's C wins; an exception of
    // "0" means no work even on a weekday. Workplace 0 falls back to AAAAA000 when searching
    // forward.
    const std::vector<Case> cases = {
        {"exception on a holiday", 7, monday_, true, c},
        {"exception without work on a weekday", 7, tuesday_, true, nullptr},
        {"weekday", 7, monday_ + 2 * 1440, true, a},
        {"Saturday", 7, monday_ + 5 * 1440, true, nullptr},
        {"holiday: the eighth letter", 7, monday_ + 14 * 1440, true, b},
        {"exception without work, next Monday", 7, monday_ + 7 * 1440, true, nullptr},
        {"short string: Tuesday", 8, tuesday_, true, b},
        {"short string: Wednesday reads 0", 8, monday_ + 2 * 1440, true, nullptr},
        {"short string: holiday reads 0", 8, monday_ + 14 * 1440, true, nullptr},
        {"workplace 0 forward: AAAAA000", 0, monday_ + 3 * 1440, true, a},
        {"workplace 0 forward: Sunday", 0, monday_ + 6 * 1440, true, nullptr},
    };
    for (const Case& c0 : cases) EXPECT_EQ(typeOf(c0.wp, c0.day, c0.forward), c0.type) << c0.what;
    // Valid data never raises a box.
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(DayTypeTest, BrokenWeekdayStringsAbortTheCommandAfterTheBox) {
    struct Case {
        const char* what;
        int wp;
        const char* days;
        bool forward;
        QString box;
    };
    const std::vector<Case> cases = {
        {"unknown letter", 7, "AAZAA00B", true,
         QStringLiteral("(147) No usable working time in day type Z: tdays has no day type Z (machine id: 7, "
                        "days of week AAZAA00B)")},
        {"empty string", 7, "  ", true, QStringLiteral("Machine id: 7  has empty days of week")},
        {"workplace 0 backward has no default", 0, "", false,
         QStringLiteral("Machine id: 0  has empty days of week")},
    };
    for (const Case& c : cases) {
        sink_->boxes.clear();
        const int ix = u_.WpIndexOf(c.wp);
        // Only the weekday string is replaced, so exceptions and holidays stay as SetUp left them.
        TJobUnitTestAccess::State(u_).fWpList[static_cast<std::size_t>(ix)].ma.days = c.days;
        // Wednesday: no exception and no holiday there.
        EXPECT_THROW(typeOf(c.wp, monday_ + 2 * 1440, c.forward), CommandAborted) << c.what;
        ASSERT_EQ(sink_->boxes.size(), 1u) << c.what;
        EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(sink_->boxes[0].text, c.box) << c.what;
    }
}

// Holiday matches any minute of a holiday and caches the last match in fLast.holiday; an earlier
// holiday is still found after a later one is cached. monday_ − 1 is the last minute of the day
// before, so it is no holiday.
TEST_F(DayTypeTest, HolidayFindsEveryHolidayWhateverTheCacheHolds) {
    const std::int32_t later = monday_ + 14 * 1440;
    EXPECT_TRUE(u_.Holiday(later + 600));  // any minute of the day
    EXPECT_EQ(u_.plan().fLast.holiday, later);
    EXPECT_TRUE(u_.Holiday(monday_));  // before the cached one
    EXPECT_TRUE(u_.Holiday(later));
    EXPECT_FALSE(u_.Holiday(tuesday_));
    EXPECT_FALSE(u_.Holiday(monday_ - 1));
    TJobUnitTestAccess::State(u_).fHoliList.clear();
    EXPECT_FALSE(u_.Holiday(monday_));
}

// Unknown ids give −1 rather than a nearby index. FindExtraDay returns the position in the
// workplace's exception list (tuesday_ is third), and FindDaysType matches only the exact
// character.
TEST_F(DayTypeTest, LookupsStayInsideTheirLists) {
    EXPECT_EQ(u_.WpIndexOf(0), 0);
    EXPECT_EQ(u_.WpIndexOf(8), 2);
    EXPECT_EQ(u_.WpIndexOf(5), -1);
    EXPECT_EQ(u_.WpIndexOf(99), -1);
    EXPECT_EQ(u_.FindExtraDay(7, tuesday_), 2);
    EXPECT_EQ(u_.FindExtraDay(7, monday_ + 3 * 1440), -1);
    EXPECT_EQ(u_.FindExtraDay(99, tuesday_), -1);
    EXPECT_EQ(u_.FindExtraDay(0, tuesday_), -1);
    EXPECT_EQ(u_.FindDaysType(u'c'), -1);  // callers upper-case
    EXPECT_EQ(u_.FindDaysType(u'C'), 2);
    EXPECT_EQ(u_.FindDaysType(0), -1);
    TJobUnitTestAccess::State(u_).fWpList.clear();
    EXPECT_EQ(u_.WpIndexOf(0), -1);
    EXPECT_EQ(u_.ExtraDaysOf(7), nullptr);
}

// ---------------------------------------------------------------------------
// Loading from the database.

class CalendarLoadTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        u_.setDatabase(db_->db());
        // Emptying these tables lets each test see only the rows it inserts.
        db_->exec(
            QStringLiteral("delete from tdays; delete from tholiday; delete from tpause; "
                           "delete from tworkplace; delete from toperation"));
    }

    TF_JobUnit u_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

// Types load in case-blind order (0, A, b, N), and b is stored upper-cased as B. The '0' row keeps
// its slot so later indexes shift by one.
TEST_F(CalendarLoadTest, LoadDaysReadsEveryRowInTypeOrder) {
    db_->exec(
        QStringLiteral("insert into tdays (wd_type, wd_intervals) values ('N', '22:00-04:00'), "
                       "('b', '06:00-12:00, 12:30-18:45'), ('0', '06:00-14:00'), ('A', ' 06:00-14:00 ')"));
    u_.LoadDays();
    ASSERT_EQ(u_.plan().fDays.size(), 4u);
    EXPECT_EQ(u_.plan().fDays[0].typ, 0);  // '0' keeps a slot that is never found
    EXPECT_EQ(u_.FindDaysType(u'0'), -1);
    EXPECT_EQ(u_.FindDaysType(u'A'), 1);
    EXPECT_EQ(u_.FindDaysType(u'B'), 2);
    EXPECT_EQ(u_.FindDaysType(u'N'), 3);
    EXPECT_EQ(u_.plan().fDays[2].DayLen, 765);
    EXPECT_EQ(intervalsOf(u_.plan().fDays[3]), (Intervals{{1320, 1680}}));
    EXPECT_TRUE(sink_->boxes.empty());
}

// A failing load throws after one box and leaves the day types loaded before, here only A.
TEST_F(CalendarLoadTest, BrokenDayTypesAbortTheLoadAndKeepTheOldTypes) {
    db_->exec(QStringLiteral("insert into tdays (wd_type, wd_intervals) values ('A', '06:00-14:00')"));
    u_.LoadDays();
    struct Case {
        QString row;
        QString box;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("('X', '06:00-06:00, 07:00-08:00'), ('Y', '00:00-12:00, 12:00-23:59, 23:59-00:30')"),
         QStringLiteral("(153) Workdays intervals error in types: X,Y")},
        {QStringLiteral("('Q', '") + halfHours(16) + QStringLiteral("')"),
         QStringLiteral("(154) More than 15 working intervals in day type: Q")},
        {QStringLiteral("('R', '06:00-1x:00')"),
         QStringLiteral("(155) Invalid working interval in day type: R \"06:00-1x:00\"")},
    };
    for (const Case& c : cases) {
        sink_->boxes.clear();
        db_->exec(
            QStringLiteral("delete from tdays where wd_type<>'A'; insert into tdays (wd_type, wd_intervals) "
                           "values ") +
            c.row);
        EXPECT_THROW(u_.LoadDays(), CommandAborted) << c.box.toStdString();
        ASSERT_EQ(sink_->boxes.size(), 1u);
        EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
        EXPECT_EQ(sink_->boxes[0].text, c.box);
        ASSERT_EQ(u_.plan().fDays.size(), 1u);
        EXPECT_EQ(u_.plan().fDays[0].typ, u'A');
    }
}

TEST_F(CalendarLoadTest, WorkplacesWithTheirExceptionsAndHolidaysFromTheLoadDate) {
    // The load date is 2024-03-01 14:00: only dates from 2024-03-01 on count.
    QString script = QStringLiteral(
        "insert into tworkplace (wkp_id, wkp_code, wkp_name, wkp_area, wkp_prefer, wkp_capacity, wkp_days, "
        "wkp_setting_cap) values (9, ' C9 ', ' Mill ', 'Hall 2', 1.5, 2, 'AAAAA00B', 3), "
        "(3, 'C3', 'Lathe', 'Hall 1', 1, 1, 'ab', 1), (5, 'C5', 'Drill', '', 1, 1, ' a', 1);"
        "insert into toperation (opr_id, opr_wkp_id, opr_td, opr_started) values (1, 3, 120, 0), (2, 3, 60, "
        "1), "
        "(3, 3, 600, -1);"
        "insert into tholiday (hd_day) values ('2024-02-29'), ('2024-03-01'), ('2024-12-24');"
        "insert into tpause (pa_ma, pa_day, pa_daytype) values (3, '2024-02-29', 'A'), (3, '2024-03-02', "
        "'b'), "
        "(3, '2024-03-05', ' '), (9, '2024-03-04', '0');");
    // More holidays and exceptions than the old fixed tables held.
    QStringList holidays, pauses;
    for (int i = 0; i < 150; ++i) holidays << QStringLiteral("('2025-01-01' + interval %1 day)").arg(i);
    for (int i = 0; i < 600; ++i) pauses << QStringLiteral("(5, '2025-01-01' + interval %1 day, 'A')").arg(i);
    script += QStringLiteral("insert into tholiday (hd_day) values ") + holidays.join(QLatin1Char(',')) +
              QStringLiteral(";insert into tpause (pa_ma, pa_day, pa_daytype) values ") +
              pauses.join(QLatin1Char(','));
    db_->exec(script);

    // Priming the holiday cache with arbitrary values shows that loading resets holiday_ix to −1.
    const double from = EncodeDateTime({2024, 3, 1, 14, 0, 0, 0});
    TJobUnitTestAccess::State(u_).fLast.holiday = 1;
    TJobUnitTestAccess::State(u_).fLast.holiday_ix = 0;
    u_.LoadWPListFromStart(from);
    EXPECT_TRUE(sink_->boxes.empty());
    EXPECT_EQ(u_.plan().fFromDT, from);
    EXPECT_EQ(u_.plan().fLast.holiday_ix, -1);

    // 2024-02-29 falls before the load date and is dropped, while 2024-03-01 counts even though
    // the load starts at 14:00: 2 + 150 = 152.
    ASSERT_EQ(u_.plan().fHoliList.size(), 152u);
    EXPECT_EQ(u_.plan().fHoliList[0], minuteOf(2024, 3, 1));
    EXPECT_EQ(u_.plan().fHoliList[1], minuteOf(2024, 12, 24));
    EXPECT_EQ(u_.plan().fHoliList.back(), minuteOf(2025, 1, 1) + 149 * 1440);

    // After the sentinel, workplaces come in id order: 3, 5, 9.
    ASSERT_EQ(u_.plan().fWpList.size(), 4u);
    const TWPRec& sentinel = u_.plan().fWpList[0];
    EXPECT_EQ(sentinel.id, 0);
    EXPECT_EQ(sentinel.ma.code, "00");
    const TWPRec& lathe = u_.plan().fWpList[1];
    EXPECT_EQ(lathe.id, 3);
    EXPECT_EQ(lathe.ma.id, 3);
    // The weekday string is trimmed and padded with '0' to eight letters.
    EXPECT_EQ(lathe.ma.days, "ab000000");
    // The operations of 120 and 60 minutes add up to 180, which is 3.0 hours; the one marked
    // opr_started −1 is left out.
    EXPECT_DOUBLE_EQ(lathe.sum_td, 3.0);   // the excluded operation does not count
    ASSERT_EQ(lathe.ma.extra.size(), 2u);  // latest first; the day before the load date is left out
    EXPECT_EQ(lathe.ma.extra[0].day, minuteOf(2024, 3, 5));
    EXPECT_EQ(lathe.ma.extra[0].daytype, "0");  // a blank type is no work
    EXPECT_EQ(lathe.ma.extra[1].day, minuteOf(2024, 3, 2));
    EXPECT_EQ(lathe.ma.extra[1].daytype, "b");
    const TWPRec& drill = u_.plan().fWpList[2];
    EXPECT_EQ(drill.ma.days, "a0000000");
    EXPECT_EQ(drill.ma.extra.size(), 600u);
    const TWPRec& mill = u_.plan().fWpList[3];
    EXPECT_EQ(mill.name, "Mill");
    EXPECT_EQ(mill.ma.name, "Mill");
    // The code and name are trimmed of blanks.
    EXPECT_EQ(mill.ma.code, "C9");
    EXPECT_EQ(mill.area, "Hall 2");
    EXPECT_DOUBLE_EQ(mill.prefer, 1.5);
    EXPECT_DOUBLE_EQ(mill.capacity, 2);
    EXPECT_DOUBLE_EQ(mill.set_cap, 3);
    EXPECT_DOUBLE_EQ(mill.sum_td, 0);
    EXPECT_EQ(mill.ma.days, "AAAAA00B");
    ASSERT_EQ(mill.ma.extra.size(), 1u);
    EXPECT_EQ(u_.FindExtraDay(9, minuteOf(2024, 3, 4)), 0);
}

// With ids 1 to 9100 after the sentinel, each workplace's index equals its id.
TEST_F(CalendarLoadTest, EveryWorkplaceIsLoaded) {
    QStringList rows;
    for (int id = 1; id <= 9100; ++id) rows << QStringLiteral("(%1, 'AAAAA000')").arg(id);
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_days) values ") +
              rows.join(QLatin1Char(',')));
    u_.LoadWPListFromStart(EncodeDate(2024, 3, 1));
    ASSERT_EQ(u_.plan().fWpList.size(), 9101u);
    EXPECT_EQ(u_.plan().fWpList.back().id, 9100);
    EXPECT_EQ(u_.WpIndexOf(9100), 9100);
}

}  // namespace
}  // namespace merota
