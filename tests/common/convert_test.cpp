/*
 * Checks the day-number date scale, the text parsers for dates, times, integers and decimals,
 * fixed-decimal formatting, zero padding, colour blending and reading display formats from INI
 * text. Most tests loop over tables of inputs and expected results, and print the failing input
 * when a check fails. Rows either expect an exact value or expect ConvertError to be thrown. On
 * the day scale, 1899-12-30 is day 0 and the time of day is the fractional part. The FloatToStrDec
 * test switches the default QLocale to German and restores it when the loop ends.
 */
#include "common/convert.h"
#include "common/displayformat.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace merota {
namespace {

// Turns UTF-8 literals into QString, so the tables can hold plain char strings.
QString q(const char* text) {
    return QString::fromUtf8(text);
}

TEST(DateTimeScale, KnownDaysAndSignRule) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // 1970-01-01 lies 25569 days after day 0; 0001-01-01 and 9999-12-31 are the ends of the
    // accepted range.
    EXPECT_EQ(EncodeDate(1970, 1, 1), 25569);
    EXPECT_EQ(EncodeDate(2020, 3, 1), 43891);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465);
    // Before 1899-12-30 the time of day counts away from zero.
    EXPECT_EQ(EncodeDateTime({1899, 12, 29, 6, 0, 0, 0}), -1.25);
    // Decoding undoes the sign rule: -1.25 is day -1 (1899-12-29) with 0.25 of a day, which is
    // 06:00.
    EXPECT_EQ(DecodeDateTime(-1.25), (DateTimeParts{1899, 12, 29, 6, 0, 0, 0}));
    EXPECT_EQ(DecodeDateTime(43891 + 0.5), (DateTimeParts{2020, 3, 1, 12, 0, 0, 0}));
    // A round trip on a leap day keeps every field down to the millisecond.
    EXPECT_EQ(DecodeDateTime(EncodeDateTime({2024, 2, 29, 23, 59, 59, 999})),
              (DateTimeParts{2024, 2, 29, 23, 59, 59, 999}));
    // A value a hair below midnight rounds into the next day, not to 24:00.
    EXPECT_EQ(DecodeDateTime(43891.9999999999), (DateTimeParts{2020, 3, 2, 0, 0, 0, 0}));
}

TEST(DateTimeScale, InvalidPartsAndValuesThrow) {
    EXPECT_THROW(EncodeDate(2021, 2, 29), ConvertError);
    EXPECT_THROW(EncodeDate(2020, 4, 31), ConvertError);
    EXPECT_THROW(EncodeDate(0, 1, 1), ConvertError);
    EXPECT_THROW(EncodeDate(10000, 1, 1), ConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), ConvertError);
    EXPECT_THROW(EncodeTime(0, -1, 0, 0), ConvertError);
    EXPECT_THROW(DecodeDateTime(std::numeric_limits<double>::quiet_NaN()), ConvertError);
    EXPECT_THROW(DecodeDateTime(1e300), ConvertError);
    // -693594.5 falls before day -693593 (0001-01-01), so it is outside the scale.
    EXPECT_THROW(DecodeDateTime(-693594.5), ConvertError);
}

// Selects which of the three text parsers a table row calls.
enum class Op { Date, Time, DateTime };

struct ConversionCase {
    Op op;
    const char* input;
    std::optional<double> expected;  // none: ConvertError
};

// Expected values are built through the encoders, so the table holds no raw day numbers.
double day(int y, int m, int d) {
    return EncodeDate(y, m, d);
}
double tod(int h, int m, int s = 0, int ms = 0) {
    return EncodeTime(h, m, s, ms);
}

// The rows show what the parsers tolerate: quotes, spaces around separators, any of '-', '.', '/'
// as a separator, and trailing time text after a date. Unreadable text gives 0.0 instead of
// throwing. Fields that read as numbers but name an impossible day throw. "25:70" wraps to 01:10,
// and "01.01.1899 06:00" is day -363 with the time counted away from zero, giving -363.25.
TEST(TextConversion, Table) {
    const std::vector<ConversionCase> cases = {
        {Op::Date, "2020-03-01", day(2020, 3, 1)},
        {Op::Date, "01.03.2020", day(2020, 3, 1)},
        {Op::Date, "1.3.20", day(2020, 3, 1)},
        {Op::Date, "2020/3/1 14:30", day(2020, 3, 1)},
        {Op::Date, "2020-03-01T14:30:00", day(2020, 3, 1)},
        {Op::Date, "\"01.03.2020\"", day(2020, 3, 1)},
        {Op::Date, "  01 . 03 . 2020  ", day(2020, 3, 1)},
        {Op::Date, "2020.13.05", day(2020, 1, 1)},
        {Op::Date, "abc", 0.0},
        {Op::Date, "", 0.0},
        {Op::Date, "2020", day(1, 1, 1)},
        {Op::Date, "31.02.2020", std::nullopt},
        {Op::Date, "31.04.2020", std::nullopt},
        {Op::Date, "00.03.2020", std::nullopt},

        {Op::Time, "14:30", tod(14, 30)},
        {Op::Time, "7", tod(7, 0)},
        {Op::Time, "25:70", tod(1, 10)},
        {Op::Time, "14:30:15.250", tod(14, 30, 15, 250)},
        {Op::Time, "2020-03-01 14:30", tod(14, 30)},
        {Op::Time, "\"14 : 30\"", tod(14, 30)},
        {Op::Time, "14:30x", tod(14, 0)},  // a bad last field counts as 0
        {Op::Time, "abc", 0.0},
        {Op::Time, "-1:00", std::nullopt},
        {Op::Time, "2020-03-01 -1:00", std::nullopt},  // the hyphen after the date is a sign

        {Op::DateTime, "2020.03.01 14:30", day(2020, 3, 1) + tod(14, 30)},
        {Op::DateTime, "01.03.2020", day(2020, 3, 1)},
        {Op::DateTime, "01.01.1899 06:00", -363.25},
        {Op::DateTime, "31.02.2020 10:00", std::nullopt},
        {Op::DateTime, "01.03.2020 -1:00", std::nullopt},
    };
    // SCOPED_TRACE adds the op and input to every failure reported in this iteration.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "op " << static_cast<int>(c.op) << " input [" << c.input << "]");
        const QString input = q(c.input);
        auto convert = [&] {
            switch (c.op) {
                case Op::Date:
                    return TextToDate(input);
                case Op::Time:
                    return TextToTime(input);
                case Op::DateTime:
                    return TextToDateTime(input);
            }
            // Reached only for an Op value outside the three enumerators; it gives the lambda a
            // double return on every path.
            return std::nan("");
        };
        if (c.expected) {
            // Starting from NaN makes EXPECT_NEAR fail as well if convert throws.
            double result = std::nan("");
            EXPECT_NO_THROW(result = convert());
            EXPECT_NEAR(result, *c.expected, 1e-9);
        } else {
            EXPECT_THROW(convert(), ConvertError);
        }
    }
}

// Hex is marked by '$', 'x', 'X' or '0x'. Reading stops at the first character that is not a
// digit. Values out of range clamp instead of wrapping: "$FFFFFFFF" is 4294967295, which saturates
// to INT_MAX rather than becoming -1.
TEST(TextToInt, SignsHexStopsAndSaturation) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"", 0},
        {"   42", 42},
        {"+7", 7},
        {"-7", -7},
        {"$1F", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x1F", 31},
        {"-$10", -16},
        {"12ab", 12},
        {"-12ab", -12},  // the sign is kept when reading stops early
        {"12 34", 12},
        {"abc", 0},
        {"0x", 0},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"$7FFFFFFF", INT_MAX},
        {"$FFFFFFFF", INT_MAX},
        {"-$80000000", INT_MIN},
        {"-0xFFFFFFFFFFFFFFFFFFFF", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToInt(q(c.text)), c.expected) << "[" << c.text << "]";
    }
}

// Comma and point both work as the decimal separator. Text that is not wholly a finite number
// gives 0.0; the rows cover two separators, "inf", an exponent with no digits and the overflow of
// 1e999.
TEST(StrToFloatDot, CommaOrPoint) {
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"1,5", 1.5}, {"1.5", 1.5}, {" -2,25 ", -2.25}, {"1E3", 1000.0}, {"1,5e-2", 0.015}, {".5", 0.5},
        {"abc", 0.0}, {"", 0.0},    {"1,5,5", 0.0},     {"inf", 0.0},    {"1e", 0.0},       {"1e999", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(StrToFloatDot(q(c.text)), c.expected) << "[" << c.text << "]";
    }
}

TEST(FloatToStrDec, FixedDecimalsWithPoint) {
    // Saves the default locale for restoring afterwards. The German locale uses a decimal comma,
    // so the rows check that a point is written regardless.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        int n;
        double x;
        const char* expected;
    } cases[] = {
        {2, 1.5, "1.50"},        {0, 2.4, "2"},
        {0, 2.5, "3"},           {0, -2.5, "-3"},
        {2, -1.005, "-1.00"},  // the double lies just above -1.005
        {2, -0.001, "0.00"},     {3, 1234567.891, "1234567.891"},
        {9, 0.1, "0.100000000"}, {10, 1.0, ""},
        {-1, 1.0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToStrDec(c.n, c.x), q(c.expected)) << c.n << ", " << c.x;
    }
    // Restoring keeps the German locale from leaking into later tests.
    QLocale::setDefault(previous);
}

// Pads on the left up to the width and never truncates. At most 20 zeros are added, and a negative
// width leaves the text as it is.
TEST(ZeroPad, PadsUpToTwentyZeros) {
    EXPECT_EQ(ZeroPad(q("7"), 3), q("007"));
    EXPECT_EQ(ZeroPad(q("1234"), 3), q("1234"));
    EXPECT_EQ(ZeroPad(q(""), 2), q("00"));
    EXPECT_EQ(ZeroPad(q("7"), 30), QString(20, u'0') + q("7"));
    EXPECT_EQ(ZeroPad(q("7"), -1), q("7"));
}

// Each byte moves p percent from c1 toward c2, with p clamped to 0..100. For example, at 25 the
// byte 0x10 toward 0x50 is 16 + 0.25 × 64 = 32, which is 0x20.
TEST(BlendColor, HalfToEvenAndClamping) {
    const struct {
        quint32 c1;
        int p;
        quint32 c2;
        quint32 expected;
    } cases[] = {
        {0x000000, 50, 0xFFFFFF, 0x808080},  // 127.5 goes to the even 128
        {0x000000, 50, 0x030301, 0x020200},  // 0.5 goes to 0, 1.5 to 2
        {0x0000FF, 50, 0xFF0000, 0x800080},  // each byte on its own
        {0x102030, 25, 0x506070, 0x203040},
        {0x123456, 150, 0xABCDEF, 0xABCDEF},
        {0x123456, -5, 0xABCDEF, 0x123456},
        {0xFF123456, 0, 0xFFABCDEF, 0x123456},  // the highest byte is always 0
        {0xFFFFFFFF, 100, 0xFFFFFFFF, 0xFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BlendColor(c.c1, c.p, c.c2), c.expected) << std::hex << c.c1 << " " << std::dec << c.p;
    }
}

// The date formats come from the [Display] section only; a format without a
// year would make dates ambiguous and keeps the default.
TEST(DisplayFormatsFile, OnlyTheDisplaySectionAndFormatsWithAYear) {
    // The defaults yyyy.MM.dd and yyyy.MM.dd HH:mm appear whenever no usable key is found.
    struct Case {
        const char* ini;
        const char* date;
        const char* dateTime;
    } cases[] = {
        {"[MySQL]\nMYSQL=1\n", "yyyy.MM.dd", "yyyy.MM.dd HH:mm"},
        {"[Display]\r\nDate = dd/MM/yyyy\r\nDATETIME=dd/MM/yyyy HH:mm\r\n", "dd/MM/yyyy", "dd/MM/yyyy HH:mm"},
        {"[Other]\ndate=dd/MM/yyyy\n[Display]\ndatetime=yy-MM-dd HH:mm\n", "yyyy.MM.dd", "yy-MM-dd HH:mm"},
        {"[Display]\ndate=dd.MM\ndatetime=\n", "yyyy.MM.dd", "yyyy.MM.dd HH:mm"},
    };
    // The rows show that key names ignore case, CRLF line ends and spaces around '=' are accepted,
    // keys in other sections are ignored, and an empty datetime value keeps the default.
    for (const Case& c : cases) {
        const DisplayFormats f = ParseDisplayFormats(QString::fromLatin1(c.ini));
        EXPECT_EQ(f.date, QString::fromLatin1(c.date)) << c.ini;
        EXPECT_EQ(f.dateTime, QString::fromLatin1(c.dateTime)) << c.ini;
    }
    // A date-time in the hour a local clock skips is still shown by its fields.
    EXPECT_EQ(DisplayValueText(QDateTime(QDate(2024, 3, 31), QTime(2, 30))), QStringLiteral("2024.03.31 02:30"));
    // A QDate value is shown with the default date format.
    EXPECT_EQ(DisplayValueText(QVariant(QDate(2024, 1, 8))), QStringLiteral("2024.01.08"));
    // A null QDateTime inside a QVariant gives empty text.
    EXPECT_TRUE(DisplayValueText(QVariant(QMetaType(QMetaType::QDateTime))).isEmpty());
}

}  // namespace
}  // namespace merota
