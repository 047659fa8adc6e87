/*
 * Tests how TF_JobUnit lays operations onto workplace working time, forward from a start and
 * backward from an end, using the minute and date-time forms of TimeToMaFromStart/End and the
 * ShiftDay searches. The TimingTest fixture fills the unit's day types, workplace list and
 * holidays through TJobUnitTestAccess. It also routes every message box to a RecordingSink so each
 * test can check what would have been shown. A table-driven test compares Start, StopMa, Stop,
 * setMa, CntFirst, Work and the non-empty stretches of the returned TTransRec. Further tests cover
 * the date-time wrappers, the 200-day search limit, unknown workplaces, out-of-range dates and
 * reuse of the answer's stretch storage.
 */
#include "common/convert.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include "enginehelpers.h"

#include <QDate>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace merota {
namespace {

using test::at;
using test::dayType;

// An engine minute given where a date-time is expected must not compile.
template <class T>
concept TimedFromStart = requires(TF_JobUnit& u, T at, TTransRec& t) {
    // The call mirrors a real TimeToMaFromStart call with the time argument of type T, so the
    // concept holds only if such a call compiles.
    u.TimeToMaFromStart(1, 0, at, 1, 1, 0, t);
};
template <class T>
concept TimedFromEnd = requires(TF_JobUnit& u, T at, TTransRec& t) {
    u.TimeToMaFromEnd(1, 0, at, 1, 1, 0, t);
};
// The date-time forms take a day-based double, as MinToDt yields.
static_assert(TimedFromStart<double> && TimedFromEnd<double>);
// An integer minute, whether std::int32_t or long, must fail to compile rather than be silently
// converted to a date-time.
static_assert(!TimedFromStart<std::int32_t> && !TimedFromEnd<std::int32_t> && !TimedFromStart<long>);

using Stretches = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Workplace 1 works A (06:00-14:00) Monday to Friday, nothing on holidays,
// and B (10:00-12:00) on its exception day Friday 19th; Wednesday 17th is a
// holiday. Workplace 2 works the night 22:00-04:00 from Monday to Tuesday.
// Workplace 3 never works.
class TimingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Day types are appended in this order; the NoWorkingMinute test pushes a fourth type, E,
        // after N.
        TJobUnitTestAccess::State(u_).fDays = {dayType("A", "06:00-14:00"), dayType("B", "10:00-12:00"),
                                               dayType("N", "22:00-04:00")};
        auto workplace = [](int id, const char* days) {
            TWPRec wp;
            wp.id = id;
            wp.ma.id = id;
            wp.ma.days = days;
            return wp;
        };
        // The sentinel fills index 0, so each workplace's id equals its position in fWpList. The
        // fixture comment and the empty-day-type cases show that the eighth letter of days is the
        // holidays' day type.
        TJobUnitTestAccess::State(u_).fWpList = {WorkplaceSentinel(), workplace(1, "AAAAA000"),
                                                 workplace(2, "N0000000"), workplace(3, "00000000")};
        // Day 11, Friday, runs B (10:00-12:00) in place of A on workplace 1 only.
        TJobUnitTestAccess::State(u_).fWpList[1].ma.extra = {{at(11, 0), "B"}};
        // Day 9, Wednesday, is a holiday, so workplace 1's "0" holiday letter gives it no work.
        TJobUnitTestAccess::State(u_).fHoliList = {at(9, 0)};
    }

    TF_JobUnit u_;
    // A shared_ptr lets the guard and the tests hold the same recorder.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    // Members initialise in declaration order, so sink_ already exists when the guard installs it.
    // The guard keeps it installed for the whole test.
    ScopedMessageSink guard_{sink_};
};

TEST_F(TimingTest, OperationsLaidForwardAndBackward) {
    struct Case {
        const char* what;
        bool forward;
        int wp;
        std::int32_t from;  // start (forward) or end (backward)
        int td, tij, ts;
        // start, stopMa, stop and setMa are engine minutes compared as strings, so a failure
        // prints a readable time.
        std::int32_t start, stopMa, stop, setMa;
        // In the forward rows, cntFirst is 1 exactly where td runs past the end of the first
        // stretch. For example, 240 from Friday noon needs Monday too, but 240 from Monday 10:00
        // ends with its stretch at 14:00. Every backward row expects 0.
        int cntFirst, work;
        Stretches stretches;  // in list order; empty stretches are not listed
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"forward 600/660", true, 1, at(0, 10), 600, 660, 30,
         at(0, 10), at(1, 12), at(1, 13), at(0, 10, 30), 1, 660,
         {{at(0, 10), at(0, 14)}, {at(1, 6), at(1, 12)}, {at(1, 12), at(1, 13)}}},
        {"forward from an interval's stop", true, 1, at(0, 14), 60, 60, 0,
         at(1, 6), at(1, 7), at(1, 7), at(1, 6), 0, 60, {{at(1, 6), at(1, 7)}}},
        {"forward over the weekend", true, 1, at(5, 9), 60, 60, 0,
         at(7, 6), at(7, 7), at(7, 7), at(7, 6), 0, 60, {{at(7, 6), at(7, 7)}}},
        {"forward from Friday noon", true, 1, at(4, 12), 240, 240, 0,
         at(4, 12), at(7, 8), at(7, 8), at(4, 12), 1, 240, {{at(4, 12), at(4, 14)}, {at(7, 6), at(7, 8)}}},
        {"forward: holiday, then the exception day", true, 1, at(9, 8), 600, 600, 0,
         at(10, 6), at(11, 12), at(11, 12), at(10, 6), 1, 600,
         {{at(10, 6), at(10, 14)}, {at(11, 10), at(11, 12)}}},
        {"forward, td > tij", true, 1, at(0, 10), 600, 300, 30,
         at(0, 10), at(1, 12), at(1, 7), at(0, 10, 30), 1, 600,
         {{at(0, 10), at(0, 14)}, {at(1, 6), at(1, 7)}, {at(1, 7), at(1, 12)}}},
        {"forward, tij 0 is td", true, 1, at(0, 10), 600, 0, 30,
         at(0, 10), at(1, 12), at(1, 12), at(0, 10, 30), 1, 600,
         {{at(0, 10), at(0, 14)}, {at(1, 6), at(1, 12)}}},
        {"forward, first phase ends with its stretch", true, 1, at(0, 10), 240, 300, 0,
         at(0, 10), at(0, 14), at(1, 7), at(0, 10), 0, 300, {{at(0, 10), at(0, 14)}, {at(1, 6), at(1, 7)}}},
        {"forward, set-up not shorter than td", true, 1, at(0, 10), 60, 60, 90,
         at(0, 10), at(0, 11), at(0, 11), at(0, 10), 0, 60, {{at(0, 10), at(0, 11)}}},
        {"forward, set-up across stretches", true, 1, at(0, 13), 300, 300, 90,
         at(0, 13), at(1, 10), at(1, 10), at(1, 6, 30), 1, 300,
         {{at(0, 13), at(0, 14)}, {at(1, 6), at(1, 10)}}},
        {"forward night shift", true, 2, at(1, 2), 180, 180, 0,
         at(1, 2), at(7, 23), at(7, 23), at(1, 2), 1, 180, {{at(1, 2), at(1, 4)}, {at(7, 22), at(7, 23)}}},
        {"forward on workplace 0 (weekdays A)", true, 0, at(5, 9), 60, 60, 0,
         at(7, 6), at(7, 7), at(7, 7), at(7, 6), 0, 60, {{at(7, 6), at(7, 7)}}},
        {"forward, td 0", true, 1, at(5, 9), 0, 60, 0, at(7, 6), at(7, 6), at(7, 6), at(7, 6), 0, 0, {}},
        {"forward, negative tij is td", true, 1, at(0, 10), 60, -5, 0,
         at(0, 10), at(0, 11), at(0, 11), at(0, 10), 0, 60, {{at(0, 10), at(0, 11)}}},
        {"backward 600/660", false, 1, at(1, 13), 600, 660, 30,
         at(0, 10), at(1, 12), at(1, 13), at(0, 10, 30), 0, 660,
         {{at(1, 12), at(1, 13)}, {at(1, 6), at(1, 12)}, {at(0, 10), at(0, 14)}}},
        {"backward to an interval's start", false, 1, at(1, 6), 60, 60, 0,
         at(0, 13), at(0, 14), at(0, 14), at(0, 13), 0, 60, {{at(0, 13), at(0, 14)}}},
        {"backward, td > tij", false, 1, at(1, 12), 600, 300, 30,
         at(0, 10), at(1, 12), at(1, 7), at(0, 10, 30), 0, 600,
         {{at(1, 7), at(1, 12)}, {at(1, 6), at(1, 7)}, {at(0, 10), at(0, 14)}}},
        {"backward, tij 0 is td", false, 1, at(1, 12), 600, 0, 0,
         at(0, 10), at(1, 12), at(1, 12), at(0, 10), 0, 600, {{at(1, 6), at(1, 12)}, {at(0, 10), at(0, 14)}}},
        {"backward over the exception day", false, 1, at(12, 15), 180, 180, 0,
         at(10, 13), at(11, 12), at(11, 12), at(10, 13), 0, 180,
         {{at(11, 10), at(11, 12)}, {at(10, 13), at(10, 14)}}},
        {"backward over the weekend", false, 1, at(7, 7), 120, 120, 60,
         at(4, 13), at(7, 7), at(7, 7), at(4, 14), 0, 120, {{at(7, 6), at(7, 7)}, {at(4, 13), at(4, 14)}}},
        {"backward, td 0", false, 1, at(5, 9), 0, 60, 0,
         at(4, 14), at(4, 14), at(4, 14), at(4, 14), 0, 0, {}},
    };
    // clang-format on
    TTransRec trans;
    // Worked row "forward 600/660": Monday 10:00-14:00 gives 240 and Tuesday 06:00-12:00 gives
    // 360, so td 600 ends (StopMa) Tuesday 12:00. The extra 60 of tij ends Stop at 13:00, and
    // setMa is start plus ts 30 working minutes.
    for (const Case& c : cases) {
        if (c.forward)
            u_.TimeToMaFromStartMin(c.wp, 0, c.from, c.td, c.tij, c.ts, trans);
        else
            u_.TimeToMaFromEndMin(c.wp, 0, c.from, c.td, c.tij, c.ts, trans);
        // Backward rows take from as the later of Stop and StopMa: with td 600 > tij 300, from
        // Tuesday 12:00 is StopMa while Stop falls at 07:00.
        EXPECT_EQ(MinToStr(trans.Start), MinToStr(c.start)) << c.what;
        EXPECT_EQ(MinToStr(trans.StopMa), MinToStr(c.stopMa)) << c.what;
        EXPECT_EQ(MinToStr(trans.Stop), MinToStr(c.stop)) << c.what;
        EXPECT_EQ(MinToStr(trans.setMa), MinToStr(c.setMa)) << c.what;
        EXPECT_EQ(trans.CntFirst, c.cntFirst) << c.what;
        EXPECT_EQ(trans.Work, c.work) << c.what;
        // No row starts or ends in a holiday stretch, so Holi stays 0 throughout.
        EXPECT_EQ(trans.Holi, 0) << c.what;
        // trans is reused across rows, so only the current call's stretches may be compared.
        Stretches worked;
        // Zero-length stretches are dropped, which is why the td 0 rows expect an empty list.
        for (const TIntervalRec& s : trans.t)
            if (s.t2 > s.t1) worked.emplace_back(s.t1, s.t2);
        EXPECT_EQ(worked, c.stretches) << c.what;
    }
    // One check after the loop asserts that no row raised any message box.
    EXPECT_TRUE(sink_->boxes.empty());
}

// Both forms must lay the same operation identically when given the same instant.
TEST_F(TimingTest, DateTimeFormsMatchTheMinuteForms) {
    TTransRec byMinute, byDt;
    u_.TimeToMaFromStartMin(1, 0, at(0, 10), 600, 660, 30, byMinute);
    u_.TimeToMaFromStart(1, 0, MinToDt(at(0, 10)), 600, 660, 30, byDt);
    EXPECT_EQ(byDt.Stop, byMinute.Stop);
    EXPECT_EQ(byDt.t.size(), byMinute.t.size());
    // 20.0 / 86400 is 20 seconds as a fraction of a day. The backward start is unchanged because
    // the seconds are dropped before the minute search.
    u_.TimeToMaFromEnd(1, 0, MinToDt(at(1, 13)) + 20.0 / 86400, 600, 660, 30, byDt);  // 20 s round down
    EXPECT_EQ(byDt.Start, at(0, 10));
}

TEST_F(TimingTest, TheSearchesReturnTheStretchAroundAMinute) {
    // Workplace 2 works only Monday night 22:00 to Tuesday 04:00.
    const TMachineRec& night = u_.plan().fWpList[2].ma;
    // A night starting Monday: Tuesday 02:00 still belongs to Monday's interval.
    const TShiftDayRec f = u_.ShiftDayFromStart(night, MinToDt(at(1, 2)), 0, 2);
    // The forward search clips the stretch's start to the given minute, so Len counts only
    // 02:00-04:00 = 120.
    EXPECT_EQ(f.realStart, at(1, 2));
    EXPECT_EQ(f.t1, at(1, 2));
    EXPECT_EQ(f.t2, at(1, 4));
    EXPECT_EQ(f.Len, 120);
    // The stretch belongs to Monday's shift day even though the minute lies on Tuesday.
    EXPECT_EQ(f.shiftDay, at(0, 0));
    // A forward search leaves realStop at 0; the backward search below mirrors this with
    // realStart.
    EXPECT_EQ(f.realStop, 0);
    // Backward clips the stretch's end to the minute instead: 22:00 to 02:00 gives Len 240.
    const TShiftDayRec b = u_.ShiftDayFromEndMin(night, at(1, 2), 0, 2);
    EXPECT_EQ(b.realStop, at(1, 2));
    EXPECT_EQ(b.t1, at(0, 22));
    EXPECT_EQ(b.t2, at(1, 2));
    EXPECT_EQ(b.Len, 240);
    EXPECT_EQ(b.shiftDay, at(0, 0));
    EXPECT_EQ(b.realStart, 0);
    // The exceptions come from pWp: workplace 1's machine with workplace 0 ignores them.
    EXPECT_EQ(u_.ShiftDayFromStartMin(u_.plan().fWpList[1].ma, at(11, 0), 0, 1).realStart, at(11, 10));
    // With workplace 0, the same machine falls back to its weekday letter A and opens at 06:00.
    EXPECT_EQ(u_.ShiftDayFromStartMin(u_.plan().fWpList[1].ma, at(11, 0), 0, 0).realStart, at(11, 6));
}

// The box names what the planner has to mend: the day type letter without
// working time, or that every day on the way is a day off.
TEST_F(TimingTest, NoWorkingMinuteWithin200DaysAbortsTheCommand) {
    // Index 3 in fDays, after A, B and N.
    TJobUnitTestAccess::State(u_).fDays.push_back(
        dayType("E", ""));               // a tdays row whose intervals were left empty
    std::vector<std::int32_t> holidays;  // 201 holidays in a row from Monday on
    for (int d = 0; d <= 200; ++d) holidays.push_back(at(d, 0));
    // Builds the expected error 148, naming the search direction, a date and the machine's days
    // string.
    const auto dayOff = [](const char* way, const char* day, const char* days) {
        return QStringLiteral(
                   "(148) No working minute within 200 days %1 %2: every day is a day off (machine id: 3, days of "
                   "week %3, holidays and exceptions)")
            .arg(QLatin1String(way), QLatin1String(day), QLatin1String(days));
    };
    // Builds the expected error 147, naming the day type that has no interval.
    const auto noInterval = [](const char* type, const char* days) {
        return QStringLiteral(
                   "(147) No usable working time in day type %1: no working interval in tdays (machine id: 3, days "
                   "of week %2)")
            .arg(QLatin1String(type), QLatin1String(days));
    };
    struct Case {
        const char* what;
        const char* days;
        bool backToBackHolidays;
        bool forward;
        QString box;
    };
    // "AAEAAEE0" still finds Monday's A, so an empty type that the search never has to use raises
    // nothing.
    const std::vector<Case> cases = {
        {"never works, forward", "00000000", false, true, dayOff("from", "2024-01-07", "00000000")},
        {"never works, backward", "00000000", false, false, dayOff("before", "2024-01-08", "00000000")},
        {"empty day type", "EEEEE000", false, true, noInterval("E", "EEEEE000")},
        {"empty day type among good ones", "AAEAAEE0", false, true, QString()},
        {"back-to-back holidays of an empty type", "AAAAAAAE", true, true, noInterval("E", "AAAAAAAE")},
        {"back-to-back holidays without work", "AAAAAAA0", true, false,
         dayOff("before", "2024-01-08", "AAAAAAA0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case must see only its own boxes.
        sink_->boxes.clear();
        TJobUnitTestAccess::State(u_).fWpList[3].ma.days = c.days;
        // With all 201 days holidays, the eighth letter decides. E gives error 147, and 0 gives
        // error 148 because every day is a day off.
        TJobUnitTestAccess::State(u_).fHoliList =
            c.backToBackHolidays ? holidays : std::vector<std::int32_t>{};
        // Backward from a minute in the holidays: the search runs into them only.
        const std::int32_t from = c.backToBackHolidays && !c.forward ? at(200, 10) : at(0, 10);
        TTransRec trans;
        // An empty expected box marks a case that must succeed and stay silent.
        if (c.box.isEmpty()) {
            u_.TimeToMaFromStartMin(3, 0, from, 60, 60, 0, trans);
            EXPECT_EQ(trans.Start, at(0, 10));
            EXPECT_TRUE(sink_->boxes.empty());
            continue;
        }
        if (c.forward)
            EXPECT_THROW(u_.TimeToMaFromStartMin(3, 0, from, 60, 60, 0, trans), CommandAborted);
        else
            EXPECT_THROW(u_.TimeToMaFromEndMin(3, 0, from, 60, 60, 0, trans), CommandAborted);
        // Exactly one error box comes with the abort; a second box would show a repeated report.
        ASSERT_EQ(sink_->boxes.size(), 1u);
        EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
        QString expected = c.box;
        // The backward holiday case searches back from day 200, so its message names that day's
        // date instead of the one in the shared text.
        if (c.backToBackHolidays && !c.forward) expected.replace(QStringLiteral("2024-01-08"), QStringLiteral("2024-07-26"));
        EXPECT_EQ(sink_->boxes[0].text, expected);
    }

    // Work 201 days ahead is out of reach; 190 days ahead is found.
    sink_->boxes.clear();
    // Holidays are cleared so that only the exception days can supply work.
    TJobUnitTestAccess::State(u_).fHoliList.clear();
    TJobUnitTestAccess::State(u_).fWpList[3].ma.days = "00000000";
    // Day 201 lies just past the 200-day search window, so the search must abort.
    TJobUnitTestAccess::State(u_).fWpList[3].ma.extra = {{at(201, 0), "A"}};
    EXPECT_THROW(u_.ShiftDayFromStartMin(u_.plan().fWpList[3].ma, at(0, 10), 0, 3), CommandAborted);
    TJobUnitTestAccess::State(u_).fWpList[3].ma.extra = {{at(190, 0), "A"}};
    // Day 190 is inside the window; its A starts at 06:00.
    EXPECT_EQ(u_.ShiftDayFromStartMin(u_.plan().fWpList[3].ma, at(0, 10), 0, 3).realStart, at(190, 6));
    // The successful search adds no box, so the only one is from the abort at day 201.
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, dayOff("from", "2024-01-07", "00000000"));
}

TEST_F(TimingTest, AnUnknownWorkplaceAbortsTheCommandNamingItAndItsOperation) {
    TTransRec trans;
    // Workplace 42 is not in fWpList, so the lookup aborts with a box.
    EXPECT_THROW(u_.TimeToMaFromStartMin(42, 0, at(0, 10), 60, 60, 0, trans), CommandAborted);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("Workplace 42 does not exist (it is not in tWorkplace). ")))
        << sink_->boxes[0].text.toStdString();
    // An operation loaded on it is named.
    TJobRec job;
    job.id = 7;
    job.nt.emplace_back().op.emplace_back();
    job.nt[0].op[0].id = 701;
    job.nt[0].op[0].job = 7;
    job.nt[0].op[0].wp = 42;
    TJobUnitTestAccess::State(u_).fJobList = {job};
    EXPECT_THROW(u_.TimeToMaFromStartMin(42, 0, at(0, 10), 60, 60, 0, trans), CommandAborted);
    ASSERT_EQ(sink_->boxes.size(), 2u);
    EXPECT_TRUE(sink_->boxes[1].text.startsWith(
        QStringLiteral("Workplace 42 does not exist (it is not in tWorkplace): operation 701 of job 7 runs on it.")))
        << sink_->boxes[1].text.toStdString();
    // The job is removed so it cannot affect later steps.
    TJobUnitTestAccess::State(u_).fJobList.clear();
    // Before any load only workplace 0 can be timed.
    TJobUnitTestAccess::State(u_).fWpList.clear();
    // With an empty fWpList, workplace 0 still uses weekday A: Monday 10:00 plus 60 ends at 11:00.
    u_.TimeToMaFromStartMin(0, 0, at(0, 10), 60, 60, 0, trans);
    EXPECT_EQ(trans.Stop, at(0, 11));
}

TEST_F(TimingTest, ADateAfter2150WarnsAndTheTimingStillRuns) {
    TTransRec trans;
    // A date past the 2150 limit triggers warning 146, and timing still runs on a clamped date.
    u_.TimeToMaFromStart(1, 0, EncodeDateTime({2160, 1, 13, 10, 0, 0, 0}), 60, 60, 0, trans);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("(146) TimeToMaFromStart datum parameter is wrong"));
    // The clamped start keeps the day and month but moves to year 2100.
    EXPECT_EQ(MinToDateStr(trans.Start),
              QStringLiteral("2100.01.13"));  // clamped; 13 Jan 2100 is a Wednesday
    sink_->boxes.clear();
    // The backward form checks its date too, reporting 145.
    u_.TimeToMaFromEnd(1, 0, EncodeDate(2151, 1, 1), 60, 60, 0, trans);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("(145) TimeToMaFromEnd datum parameter is wrong"));
}

TEST_F(TimingTest, AReusedAnswerKeepsItsStretchStorage) {
    TTransRec trans;
    // A large first call grows trans.t so that later, shorter layouts fit in it.
    u_.TimeToMaFromStartMin(1, 0, at(0, 10), 2400, 2400, 0, trans);  // a week of work
    const TIntervalRec* storage = trans.t.data();
    const std::size_t capacity = trans.t.capacity();
    // The calls alternate forward and backward with shifting start minutes. Each one clears and
    // refills the same stretch vector.
    for (int i = 0; i < 20; ++i) {
        u_.TimeToMaFromStartMin(1, 0, at(0, 10 + i % 4), 600, 660, 30, trans);
        u_.TimeToMaFromEndMin(1, 0, at(7, 10 + i % 4), 900, 900, 30, trans);
    }
    // Same buffer and capacity: filling an answer neither reallocates nor shrinks trans.t.
    EXPECT_EQ(trans.t.data(), storage);
    EXPECT_EQ(trans.t.capacity(), capacity);
}

}  // namespace
}  // namespace merota
