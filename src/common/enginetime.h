#pragma once
// The engine minute: whole minutes since 1970-01-01 00:00 of the local wall
// clock, a signed 32-bit integer. A day starts at a multiple of 1440.
//
// Everything here is integer calendar arithmetic on wall-clock values: no time
// zone and no daylight-saving shift ever enters, so 02:30 on the Sunday the
// clocks go forward is an ordinary minute like any other.
//
// Date-time values are the doubles of common/convert.h: days since 1899-12-30
// 00:00 with the time of day as the fraction (25569 = 1970-01-01).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cstdint>

namespace merota {

inline constexpr std::int32_t kMinutesPerDay = 1440;

// Names the system's own zone file in TZ when TZ is not set, before anything
// reads a local time. The zone stays the same; without it the C library looks
// the zone file up again for every local time it converts, which is what most
// of the time of reading thousands of date-time columns goes into.
void PinLocalTimeZone();
// Date-time value of 1970-01-01 00:00.
inline constexpr double kUnixEpochDt = 25569.0;

// Seconds since 1970-01-01 00:00 of d, the fraction of a second cut off. A
// date after the year 2100 first becomes the same month and day of 2100 at
// 00:00 (29 February becomes 28 February). A value before 1970 gives 0; a
// value that is no date at all shows an error box and gives 0.
std::int64_t DtToUnixSec(double d);
// The nearest minute of d: 30 seconds or less past a minute go down, 31 or
// more go up.
std::int32_t DtToMin(double d);
double MinToDt(std::int32_t m);
// 00:00 of the day of m (0 for a minute before 1970; clamped like DtToUnixSec after 2100).
std::int32_t DayStartMin(std::int32_t m);
// "yyyy.mm.dd hh:nn" and "yyyy.mm.dd".
QString MinToStr(std::int32_t m);

// The dates a planner may give (a plan start, a move's target): the engine
// counts minutes from 1970 and clamps years after 2100, and a plan needs its
// calendar some weeks before its start and the room its work takes after it.
inline constexpr int kFirstPlanYear = 1971;
inline constexpr int kLastPlanYear = 2099;
bool InPlanDateRange(const QDate& d);
// "from 1971-01-01 to 2099-12-31", for a message that refuses a date.
QString PlanDateRangeText();
QString MinToDateStr(std::int32_t m);
QString DtToStr(double d);

// The date and the time of day of a date-time value for date and time
// editors; an invalid QDate / QTime when d is no date.
QDate DtToDate(double d);
QTime DtToTime(double d);
// 00:00 of a date; 0 for an invalid date.
double DateToDt(const QDate& date);

// Date-times to and from the database, as plain wall-clock values.
//
// A DATETIME column read through Qt SQL arrives as a local QDateTime. Inside
// a spring-forward gap of the local zone it is invalid (it prints as empty
// text and binds as NULL), in the autumn overlap it is ambiguous; only its
// date and time fields are sound, so those are all that is read. Values going
// to the database are QDateTimes in UTC, where no zone rule shifts or voids
// an hour.
//
// The same date and time fields in UTC; a value without a date stays null.
QDateTime WallClock(const QDateTime& t);
QDateTime WallClockOfDt(double d);
QDateTime WallClockOfMin(std::int32_t m);
// The current local time as a wall-clock value.
QDateTime WallClockNow();
// Date-time value of the fields of t; 0 when t has no date.
double DtOfWallClock(const QDateTime& t);
// A date-time column (or a bound value read back): NULL or no date reads as 0.
double DtOfColumn(const QVariant& v);
std::int32_t MinOfColumn(const QVariant& v);
// A date-time column as a wall-clock value for display or binding; NULL stays null.
QVariant WallClockOfColumn(const QVariant& v);

// Plain day arithmetic on engine minutes, without the clamps of the
// conversions above: the engine's calendar searches step through days with
// these.
constexpr std::int32_t FloorDayMin(std::int32_t m) {
    const std::int32_t r = m % kMinutesPerDay;
    return r < 0 ? m - r - kMinutesPerDay : m - r;
}
// Weekday of the day holding minute m: Monday = 1 … Sunday = 7 (1970-01-01 was a Thursday).
constexpr int WeekdayOfMin(std::int32_t m) {
    const std::int32_t day = FloorDayMin(m) / kMinutesPerDay;
    const std::int32_t r = (day + 3) % 7;
    return static_cast<int>(r < 0 ? r + 7 : r) + 1;
}

}  // namespace merota
