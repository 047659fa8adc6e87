#pragma once
// Tolerant text-to-value parsers for typed and imported text, the number-to-text
// conversions, and the colour blend of the chart.
//
// Date-time values are doubles counting days since 1899-12-30 00:00, the fraction
// being the time of day (25569 = 1970-01-01). A day before 1899-12-30 has a
// negative day number and its time of day is counted away from zero (-1.25 is
// 1899-12-29 06:00). All date arithmetic here is plain proleptic Gregorian
// calendar arithmetic: no time zones, no daylight saving.

#include <QString>

#include <stdexcept>

namespace merota {

// A day that does not exist, a negative time field or a value outside the
// years 1..9999. Callers decide what to do with it (the CSV import counts the
// line as an error).
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

struct DateTimeParts {
    int year = 1;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;

    friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// The day number of 00:00 of a date. Throws ConvertError for a day that does not
// exist or a year outside 1..9999.
double EncodeDate(int year, int month, int day);
// The time of day as a fraction of a day. Throws ConvertError for a field outside
// 0..23, 0..59, 0..59, 0..999.
double EncodeTime(int hour, int minute, int second, int msec);
// Date and time combined with the sign rule of the scale. Throws like the two above.
double EncodeDateTime(const DateTimeParts& parts);
// Splits a value, rounded to the nearest millisecond. Throws ConvertError for a
// value that is not finite or lies outside the years 1..9999.
DateTimeParts DecodeDateTime(double value);

// 00:00 of the date in text; 0 when text holds no date. Throws ConvertError.
double TextToDate(const QString& text);
// Time of day in text as a fraction of a day (0 <= result < 1); 0 when text holds
// no time. Throws ConvertError for a negative field.
double TextToTime(const QString& text);
// Date and time of day in text combined. Throws ConvertError.
double TextToDateTime(const QString& text);
// Optional sign, then decimal digits or hex digits after "$", "x", "X", "0x";
// reading stops at the first character that does not belong to the number.
// Never fails: an empty text gives 0, and values beyond the int range saturate.
int TextToInt(const QString& text);
// A decimal number whose separator may be a comma or a point; 0 for text that is
// not a number.
double StrToFloatDot(const QString& text);

// x with n decimals (n 0..9, otherwise the empty text), point separator, no
// thousands separators, whatever the locale.
QString FloatToStrDec(int n, double x);
// text preceded by zeros up to width characters, at most 20 of them.
QString ZeroPad(const QString& text, int width);
// The colour (0x00BBGGRR) p percent of the way from c1 to c2; p is clamped to 0..100.
quint32 BlendColor(quint32 c1, int p, quint32 c2);

}  // namespace merota
