/*
 * Converts between calendar fields, date-time values on the 1899-12-30 day scale, and text.
 * EncodeDate and DecodeDateTime work through day counts relative to 1970-01-01 (daysFromCivil and
 * civilFromDays), shifted by 25569, and any value that cannot be a real date or time ends in a
 * ConvertError. TextToDate and TextToTime first rewrite typed text into one form: "/" between date
 * fields, ":" and "." in times, and signs kept by a placeholder. They then cut it into fields by
 * position and hand those to EncodeDate or EncodeTime. Integers are read by readInt, which
 * saturates at the int range instead of overflowing; the float, padding and colour helpers stand
 * alone.
 */
#include "common/convert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace merota {

namespace {

// Milliseconds in a day: the factor between the fraction of a date-time value and a clock time.
constexpr qint64 kMsPerDay = 86400000;
// Day numbers of 0001-01-01 and 9999-12-31 on the date-time scale.
constexpr qint64 kFirstDay = -693593;
// DecodeDateTime refuses any value at or beyond kFirstDay - 1 and kLastDay + 1, so every value it
// accepts truncates to a day in this range.
constexpr qint64 kLastDay = 2958465;
// Days from 1970-01-01 back to 1899-12-30.
constexpr qint64 kUnixEpochDay = 25569;

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, int m, int d) {
    // Uses a year that starts in March, so January and February count as months of the year before
    // and the leap day falls at the year's end. Trace of 1970-01-01: y becomes 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    // Floors y / 400 for negative years too, since C++ integer division truncates toward zero.
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of daysFromCivil: z counts days since 1970-01-01. Adding 719468 makes 0000-03-01 day 0,
// so the same 400-year eras of 146097 days apply.
void civilFromDays(qint64 z, int& year, int& month, int& day) {
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so mp 10 and 11 are January and February of the following year,
    // hence the extra year for months 1 and 2.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must be 1..12; EncodeDate checks the month before its day check calls this.
int daysInMonth(int y, int m) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

// Returns the digit's value, or -1 for a character that is no digit of base; only bases 10 and 16
// are passed.
int hexOrDecDigit(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

struct IntRead {
    int value = 0;
    bool whole = false;  // the text was one number and nothing else
};

// Reads leading blanks, a sign, a hex prefix and digits from the left. whole is true only when at
// least one digit was read and nothing follows. Examples: "$FF" gives 255 and whole; "12 " gives
// 12, not whole; "x" gives 0 with no digit.
IntRead readInt(QStringView s) {
    qsizetype i = 0;
    const qsizetype n = s.size();
    while (i < n && s[i] == u' ') ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    int base = 10;
    // Either prefix form switches to base 16; a "0" not followed by x or X stays an ordinary
    // decimal digit.
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Saturate rather than wrap: the magnitude stays at most 2^31, so the next
    // step cannot overflow 64 bits either.
    const qint64 limit = negative ? -static_cast<qint64>(std::numeric_limits<int>::min())
                                  : static_cast<qint64>(std::numeric_limits<int>::max());
    qint64 magnitude = 0;
    bool anyDigit = false;
    for (; i < n; ++i) {
        const int digit = hexOrDecDigit(s[i], base);
        if (digit < 0) break;
        anyDigit = true;
        magnitude = std::min(magnitude * base + digit, limit);
    }
    // "-2147483648" reads exactly: its magnitude 2147483648 equals the negative limit and negates
    // back into the int range.
    return {static_cast<int>(negative ? -magnitude : magnitude), anyDigit && i == n};
}

// A field that ends the text: anything but a whole number counts as 0.
int wholeIntOrZero(const QString& s) {
    const IntRead r = readInt(s);
    // Example: "30x" reads 30 but is not whole, so the field becomes 0.
    return r.whole ? r.value : 0;
}

// Removes at most one quote at each end, each side on its own, so a lone quote leaves the empty
// text.
QString stripQuotes(QString s) {
    if (s.startsWith(u'"')) s.remove(0, 1);
    if (s.endsWith(u'"')) s.chop(1);
    return s;
}

// Only the first occurrence changes; later ones stay as they are.
void replaceFirst(QString& s, QChar from, QChar to) {
    const qsizetype at = s.indexOf(from);
    if (at >= 0) s[at] = to;
}

}  // namespace

// Checks every field, including the day against the month's length in leap years, before
// converting. 2100-02-29 throws because 2100 is no leap year. 2000-12-28 is 11319 days after
// 1970-01-01, and 11319 + 25569 gives 36888.
double EncodeDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        throw ConvertError(
            QStringLiteral("Invalid date: year %1, month %2, day %3").arg(year).arg(month).arg(day));
    }
    return static_cast<double>(daysFromCivil(year, month, day) + kUnixEpochDay);
}

double EncodeTime(int hour, int minute, int second, int msec) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999) {
        throw ConvertError(
            QStringLiteral("Invalid time: %1:%2:%3.%4").arg(hour).arg(minute).arg(second).arg(msec));
    }
    // Computed in 64-bit milliseconds and divided once, so 12:00 gives exactly 0.5.
    const qint64 ms = ((hour * 60LL + minute) * 60 + second) * 1000 + msec;
    return static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

double EncodeDateTime(const DateTimeParts& p) {
    const double date = EncodeDate(p.year, p.month, p.day);
    const double time = EncodeTime(p.hour, p.minute, p.second, p.msec);
    // For 1899-12-29 06:00 the date is -1 and the time 0.25, giving -1.25. Adding would give
    // -0.75, which decodes to 1899-12-30 18:00.
    return date >= 0 ? date + time : date - time;
}

DateTimeParts DecodeDateTime(double value) {
    // These bounds exclude exactly the values whose truncated day would fall outside
    // 0001-01-01..9999-12-31.
    if (!std::isfinite(value) || value <= static_cast<double>(kFirstDay - 1) ||
        value >= static_cast<double>(kLastDay + 1)) {
        throw ConvertError(QStringLiteral("Date-time value out of range: %1").arg(value));
    }
    // The day is the integer part toward zero and the time the absolute fraction, undoing the sign
    // rule: -1.25 gives day -1 and 21600000 ms, that is 06:00.
    qint64 day = static_cast<qint64>(std::trunc(value));
    qint64 ms = std::llround(std::fabs(value - static_cast<double>(day)) * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) {  // rounded up to the next midnight
        ms -= kMsPerDay;
        ++day;
    }
    // Rounding up can carry the last half millisecond of 9999-12-31 into the next day, so the
    // range is checked again.
    if (day > kLastDay) throw ConvertError(QStringLiteral("Date-time value out of range: %1").arg(value));
    DateTimeParts p;
    // civilFromDays counts from 1970-01-01, hence the shift by 25569 days.
    civilFromDays(day - kUnixEpochDay, p.year, p.month, p.day);
    p.msec = static_cast<int>(ms % 1000);
    p.second = static_cast<int>(ms / 1000 % 60);
    p.minute = static_cast<int>(ms / 60000 % 60);
    p.hour = static_cast<int>(ms / 3600000);
    return p;
}

// Example: "28-12-2000" becomes "28/12/2000" and gives day 28, month 12, year 2000. "2000.12.28"
// has four characters before its first "/" and is read year first.
double TextToDate(const QString& text) {
    QString s = stripQuotes(text.trimmed());
    // A minus right after a separator is a sign: park it as "*" while the
    // other hyphens become separators.
    s.replace(QLatin1String("/-"), QLatin1String("/*"));
    s.replace(u'-', u'/');
    s.replace(u'.', u'/');
    // Blanks beside a separator are dropped, so "28 - 12 - 2000" splits like "28/12/2000".
    s.replace(QLatin1String(" /"), QLatin1String("/"));
    s.replace(QLatin1String("/ "), QLatin1String("/"));
    s.replace(u'*', u'-');
    // The T of an ISO date-time becomes a blank, so the time part is cut off below.
    replaceFirst(s, u'T', u' ');
    s = s.trimmed();

    // Text that does not start with a digit gives 0 before EncodeDate is reached.
    if (s.isEmpty() || !isAsciiDigit(s[0])) return 0;
    const qsizetype blank = s.indexOf(u' ');
    if (blank >= 1) s.truncate(blank);

    // With no "/" in the text all three fields keep these values; with a single "/" the month
    // stays 1.
    int day = 1;
    int month = 1;
    int year = 1;
    const qsizetype a = s.indexOf(u'/');  // 0-based: "position 2 or later" is a >= 1
    if (a >= 1) {
        // TextToInt reads only the leading number, so characters after it in a field are ignored.
        const int first = TextToInt(s.left(a));
        s.remove(0, a + 1);
        const qsizetype b = s.indexOf(u'/');
        if (b >= 1) {
            month = TextToInt(s.left(b).trimmed());
            s.remove(0, b + 1);
        }
        const int last = TextToInt(s.trimmed());
        if (a >= 4) {  // four or more characters before the first "/": year first
            year = first;
            day = last;
        } else {
            day = first;
            year = last;
        }
        // A short year is taken as 2000 + year, so "5/3/24" gives 2024-03-05. Any year below 1000,
        // a negative one included, is shifted the same way.
        if (year < 1000) year += 2000;
        // A month outside 1..12 gives 1 January of the year instead of an error; a day the month
        // lacks still throws in EncodeDate.
        if (month < 1 || month > 12) {
            month = 1;
            day = 1;
        }
    }
    return EncodeDate(year, month, day);
}

// Normalizes separators like TextToDate and also closes up blanks around ":" and ".". It then
// drops everything up to the first blank as the date and splits the rest into
// hours:minutes:seconds.milliseconds.
double TextToTime(const QString& text) {
    // A hyphen that is a sign is parked as a private-use character while the
    // other hyphens become date separators.
    constexpr QChar kSign(0xE000);
    QString s = stripQuotes(text.trimmed()).trimmed();
    // A leading minus is a sign, not a date separator, so it is protected before hyphens are
    // replaced.
    if (s.startsWith(u'-')) s[0] = kSign;

    replaceFirst(s, u'T', u' ');
    s.replace(QLatin1String(" /"), QLatin1String("/"));
    s.replace(QStringLiteral("/-"), QStringLiteral("/") + kSign);
    const qsizetype blankMinus = s.indexOf(QLatin1String(" -"));
    // A minus after a blank at index 5 or later counts as a sign when the text has no colon or its
    // first colon is at most four characters past that blank. So "2000-12-28 -5:30" keeps -5 as
    // the hour, which EncodeTime then refuses.
    if (blankMinus >= 5 && s.indexOf(u':') <= blankMinus + 4) s[blankMinus + 1] = kSign;
    s.replace(QStringLiteral(":-"), QStringLiteral(":") + kSign);
    s.replace(u'-', u'/');
    // Double blanks are folded first, so the rules below see at most one blank on each side of a
    // separator.
    s.replace(QLatin1String("  "), QLatin1String(" "));
    s.replace(QLatin1String(" /"), QLatin1String("/"));
    s.replace(QLatin1String("/ "), QLatin1String("/"));
    s.replace(QLatin1String(" :"), QLatin1String(":"));
    s.replace(QLatin1String(": "), QLatin1String(":"));
    s.replace(QLatin1String(" ."), QLatin1String("."));
    s.replace(QLatin1String(". "), QLatin1String("."));
    s.replace(kSign, u'-');

    // "2000/12/28 20:58" leaves "20:58"; a text with no blank is taken whole as the time, and at
    // most 255 characters after the blank are kept.
    const qsizetype blank = s.indexOf(u' ');
    if (blank >= 1) s = s.mid(blank + 1, 255).trimmed();  // drop the date part
    if (s.isEmpty() || !(s[0] == u'-' || isAsciiDigit(s[0]))) return 0;

    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int msec = 0;
    const qsizetype c1 = s.indexOf(u':');
    // No colon: the whole text must be a bare number of hours, so "7" gives 07:00 and "7h" gives
    // 0.
    if (c1 < 1) {
        hours = wholeIntOrZero(s.trimmed());
    } else {
        hours = TextToInt(s.left(c1).trimmed());
        s.remove(0, c1 + 1);
        const qsizetype c2 = s.indexOf(u':');
        if (c2 < 1) {
            minutes = wholeIntOrZero(s.trimmed());
        } else {
            minutes = TextToInt(s.left(c2).trimmed());
            s.remove(0, c2 + 1);
            const qsizetype dot = s.indexOf(u'.');
            if (dot < 0) {
                seconds = wholeIntOrZero(s.trimmed());
            } else {
                seconds = TextToInt(s.left(dot).trimmed());
                // The text after the point is a count of milliseconds, not a decimal fraction:
                // "20:58:07.5" gives 5 ms.
                msec = wholeIntOrZero(s.mid(dot + 1).trimmed());
            }
        }
    }
    // No carry between fields: 25:70 is 01:10. A negative field stays negative
    // and is refused by EncodeTime.
    return EncodeTime(hours % 24, minutes % 60, seconds % 60, msec % 1000);
}

// A time is read only when the text holds a colon; date and time are joined by the same sign rule
// as EncodeDateTime.
double TextToDateTime(const QString& text) {
    const QString s = text.trimmed();
    const double date = TextToDate(s);
    if (!s.contains(u':')) return date;
    const double time = TextToTime(s);
    return date >= 0 ? date + time : date - time;
}

int TextToInt(const QString& text) {
    return readInt(text).value;
}

// Example: "3,5" becomes 3.5. "1,234.5" becomes "1.234.5", whose second point stops the scan
// before the end, so it gives 0.
double StrToFloatDot(const QString& text) {
    QString s = text.trimmed();
    replaceFirst(s, u',', u'.');
    // Accept only [sign] digits [. digits] [E [sign] digits]; QString::toDouble
    // alone would also take "inf", "nan" and surrounding blanks.
    qsizetype i = 0;
    const qsizetype n = s.size();
    if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
    qsizetype digits = 0;
    for (; i < n && isAsciiDigit(s[i]); ++i) ++digits;
    if (i < n && s[i] == u'.') {
        for (++i; i < n && isAsciiDigit(s[i]); ++i) ++digits;
    }
    // At least one digit is needed before or after the point: "." and "-" give 0, while ".5" is
    // read.
    if (digits == 0) return 0;
    if (i < n && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        if (i < n && (s[i] == u'+' || s[i] == u'-')) ++i;
        qsizetype expDigits = 0;
        for (; i < n && isAsciiDigit(s[i]); ++i) ++expDigits;
        if (expDigits == 0) return 0;
    }
    if (i != n) return 0;
    bool ok = false;
    const double value = s.toDouble(&ok);
    return ok ? value : 0;
}

QString FloatToStrDec(int n, double x) {
    if (n < 0 || n > 9) return {};
    // Rounds the exact binary value correctly; a tie goes away from zero.
    QString text = QString::number(x, 'f', n);
    // No "-0.00" for a negative value that rounds to zero.
    if (text.startsWith(u'-') &&
        std::all_of(text.cbegin() + 1, text.cend(), [](QChar c) { return c == u'0' || c == u'.'; })) {
        // Example: -0.004 with n 2 prints "-0.00", and dropping the minus gives "0.00".
        text.remove(0, 1);
    }
    return text;
}

QString ZeroPad(const QString& text, int width) {
    if (text.size() >= width) return text;
    // Caps the padding at 20 zeros, so a larger width returns a text shorter than width; "7"
    // padded to width 3 gives "007".
    const qsizetype zeros = std::min<qsizetype>(width - text.size(), 20);
    return QString(zeros, u'0') + text;
}

// Blends the red, green and blue bytes on their own; the top byte of the result is always 0.
// Example: bytes 0 and 255 at p 50 give 12750, that is 127 rest 50, and 127 is odd, so 128.
quint32 BlendColor(quint32 c1, int p, quint32 c2) {
    p = std::clamp(p, 0, 100);
    quint32 result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int b1 = static_cast<int>((c1 >> shift) & 0xFF);
        const int b2 = static_cast<int>((c2 >> shift) & 0xFF);
        const int scaled = p * b2 + (100 - p) * b1;
        int byte = scaled / 100;
        const int rest = scaled % 100;
        if (rest > 50 || (rest == 50 && byte % 2 == 1)) ++byte;  // half to even
        result |= static_cast<quint32>(std::min(byte, 255)) << shift;
    }
    return result;
}

}  // namespace merota
