/*
 * Converts date-time values to engine minutes, and both to text, Qt date types and wall-clock
 * QDateTimes. DtToUnixSec is the one way into the minute scale, and DtToMin and DayStartMin build
 * on it. Values from 1970 up to 2101 go straight through unixSecOf. All others are decoded first,
 * so later years are clamped to 2100, earlier values give 0 and non-dates show an error box. The
 * text, QDate and QTime conversions decode through DecodeDateTime and fall back to a bare number
 * or an invalid value when it throws. The wall-clock functions carry only date and time fields
 * into UTC QDateTimes, so no local zone rule moves a value.
 */
#include "common/enginetime.h"

#include "common/convert.h"
#include "common/messages.h"

#include <QFileInfo>

#include <cmath>
#include <cstdlib>

namespace merota {

namespace {

// Date-time values of 2101-01-01 00:00: from there on a value is clamped to 2100.
constexpr double kFirstDt2101 = 73416.0;
// Engine minute of 2101-01-01 00:00: minutes before it need no clamp.
constexpr std::int32_t kFirstMin2101 =
    static_cast<std::int32_t>((kFirstDt2101 - kUnixEpochDt) * kMinutesPerDay);

constexpr std::int64_t kMsPerDay = 86400000;

// Seconds of a value in [1970, 2101): rounded to the millisecond first, so a
// value meant as a whole second never lands a hair below it and loses the
// second to floating-point noise.
std::int64_t unixSecOf(double d) {
    const double ms = std::round((d - kUnixEpochDt) * static_cast<double>(kMsPerDay));
    // Integer division truncates; values reaching here are at or after 1970, so this is a floor.
    return static_cast<std::int64_t>(ms) / 1000;
}

QString formatMinute(std::int32_t m, bool withTime) {
    // FloorDayMin floors negative minutes too: m = -1 gives day start -1440 and 1439 minutes into
    // the day, printed as 1969.12.31 23:59.
    const std::int32_t dayStart = FloorDayMin(m);
    const std::int32_t ofDay = m - dayStart;
    try {
        // A whole day number: DecodeDateTime's sign rule for values before 1899 does not come in.
        const DateTimeParts p = DecodeDateTime(static_cast<double>(dayStart / kMinutesPerDay) + kUnixEpochDt);
        if (!withTime) return QString::asprintf("%04d.%02d.%02d", p.year, p.month, p.day);
        return QString::asprintf("%04d.%02d.%02d %02d:%02d", p.year, p.month, p.day, ofDay / 60, ofDay % 60);
    } catch (const ConvertError&) {
        // A minute whose day DecodeDateTime refuses is printed as its bare number.
        return QString::number(m);
    }
}

}  // namespace

std::int64_t DtToUnixSec(double d) {
    if (d >= kUnixEpochDt && d < kFirstDt2101) return unixSecOf(d);  // the common case: no decoding
    DateTimeParts p;
    try {
        p = DecodeDateTime(d);
    } catch (const ConvertError& e) {
        ErrorBox(DtToStr(d) + QLatin1Char(' ') + QString::fromStdString(e.what()));
        return 0;
    }
    // Checked only after decoding, so a value that is no date at all still shows its error box.
    if (d < kUnixEpochDt) return 0;
    // The clamp keeps month and day but drops the time of day: 2104-02-29 15:00 becomes 2100-02-28
    // 00:00.
    if (p.year > 2100) {
        // 29 February does not exist in 2100.
        const int day = p.month == 2 && p.day == 29 ? 28 : p.day;
        d = EncodeDate(2100, p.month, day);
    }
    return unixSecOf(d);
}

std::int32_t DtToMin(double d) {
    // 30 s gives (30 + 29) / 60 = 0 and 31 s gives 60 / 60 = 1. DtToUnixSec never returns a
    // negative count, so truncation here rounds as described.
    return static_cast<std::int32_t>((DtToUnixSec(d) + 29) / 60);
}

// No clamp: this undoes DtToMin exactly only for minutes before 2101.
double MinToDt(std::int32_t m) {
    return static_cast<double>(m) / kMinutesPerDay + kUnixEpochDt;
}

std::int32_t DayStartMin(std::int32_t m) {
    if (m < 0) return 0;  // a day before 1970 converts to minute 0
    // Fast path below 2101. Later minutes go through DtToMin and land on 00:00 of the same month
    // and day of 2100.
    if (m < kFirstMin2101) return m - m % kMinutesPerDay;
    return DtToMin(std::floor(MinToDt(m)));
}

QString MinToStr(std::int32_t m) {
    return formatMinute(m, true);
}

QString MinToDateStr(std::int32_t m) {
    return formatMinute(m, false);
}

QString DtToStr(double d) {
    try {
        const DateTimeParts p = DecodeDateTime(d);
        return QString::asprintf("%04d.%02d.%02d %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
    } catch (const ConvertError&) {
        return QString::number(d);
    }
}

QDate DtToDate(double d) {
    try {
        const DateTimeParts p = DecodeDateTime(d);
        return QDate(p.year, p.month, p.day);
    } catch (const ConvertError&) {
        return QDate();
    }
}

QTime DtToTime(double d) {
    try {
        const DateTimeParts p = DecodeDateTime(d);
        return QTime(p.hour, p.minute, p.second, p.msec);
    } catch (const ConvertError&) {
        return QTime();
    }
}

double DateToDt(const QDate& date) {
    if (!date.isValid()) return 0;
    try {
        return EncodeDate(date.year(), date.month(), date.day());
    } catch (const ConvertError&) {
        return 0;
    }
}

QDateTime WallClock(const QDateTime& t) {
    if (!t.date().isValid()) return {};
    return {t.date(), t.time().isValid() ? t.time() : QTime(0, 0), Qt::UTC};
}

QDateTime WallClockOfDt(double d) {
    try {
        const DateTimeParts p = DecodeDateTime(d);
        return {QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second, p.msec), Qt::UTC};
    } catch (const ConvertError&) {
        return {};
    }
}

// FloorDayMin keeps the time part within 0..1439 minutes, so minutes before 1970 still give a date
// and a valid time.
QDateTime WallClockOfMin(std::int32_t m) {
    const std::int32_t day = FloorDayMin(m);
    return {QDate(1970, 1, 1).addDays(day / kMinutesPerDay), QTime(0, 0).addSecs((m - day) * 60), Qt::UTC};
}

QDateTime WallClockNow() {
    return WallClock(QDateTime::currentDateTime());
}

double DtOfWallClock(const QDateTime& t) {
    const QDate d = t.date();
    if (!d.isValid()) return 0;
    const QTime time = t.time().isValid() ? t.time() : QTime(0, 0);
    return DateToDt(d) + time.msecsSinceStartOfDay() / 86400000.0;
}

double DtOfColumn(const QVariant& v) {
    if (v.isNull()) return 0;
    return DtOfWallClock(v.toDateTime());
}

std::int32_t MinOfColumn(const QVariant& v) {
    const double d = DtOfColumn(v);
    // NULL and no-date columns skip the conversion and give minute 0 directly.
    return d == 0 ? 0 : DtToMin(d);
}

QVariant WallClockOfColumn(const QVariant& v) {
    // A null QVariant typed as QDateTime rather than an invalid one, so the null keeps its type.
    if (v.isNull()) return QVariant(QMetaType::fromType<QDateTime>());
    const QDateTime t = WallClock(v.toDateTime());
    return t.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : QVariant(t);
}

void PinLocalTimeZone() {
    const char* tz = std::getenv("TZ");
    // A TZ that is already set is never replaced, and nothing is set when the zone file is absent;
    // the leading colon in the value names a zone file.
    if (tz != nullptr || !QFileInfo::exists(QStringLiteral("/etc/localtime"))) return;
    setenv("TZ", ":/etc/localtime", 0);
}

bool InPlanDateRange(const QDate& d) {
    return d.isValid() && d.year() >= kFirstPlanYear && d.year() <= kLastPlanYear;
}

QString PlanDateRangeText() {
    return QStringLiteral("from %1-01-01 to %2-12-31").arg(kFirstPlanYear).arg(kLastPlanYear);
}

}  // namespace merota
