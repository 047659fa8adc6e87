#include "gantt/timeaxis.h"

#include "gantt/chartlayout.h"

#include "common/enginetime.h"
#include "enginehelpers.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace merota {
namespace {

using test::at;  // at(0, 0) is Monday 2024-01-08 00:00

// Day types of the fixtures: A a morning shift, N a night shift past midnight.
const std::vector<TDaysRec>& dayTypes() {
    static const std::vector<TDaysRec> days = {test::dayType("A", "06:00-14:00"),
                                               test::dayType("N", "22:00-06:00")};
    return days;
}

struct AxisConfig {
    int dayW = 500;
    int planW = 1500;
    bool pix = false;
    const char* pattern = "AAAAA000";
    std::int32_t start = at(0, 0);
    std::vector<std::int32_t> holidays = {};
};

// An axis laid out over its own copy of the holidays.
struct Axis {
    explicit Axis(AxisConfig s) : holidays(std::move(s.holidays)) {
        a.SetCalendar(dayTypes(), holidays);
        a.aDayW = s.dayW;
        a.SetPlanWidth(s.planW + TTimeAxis::kLeftColumnW + TTimeAxis::kSeparatorW + 1);
        a.fPix = s.pix;
        a.fScreenDays = QString::fromLatin1(s.pattern);
        a.HorizontalWindow(s.start);
    }
    Axis(const Axis&) = delete;
    Axis& operator=(const Axis&) = delete;
    std::vector<std::int32_t> holidays;
    TTimeAxis a;
};

const AxisConfig kNormal{};
const AxisConfig kWeekdays{.pix = true};  // "AAAAA000" compressed

TEST(TimeAxisTest, WindowAroundTheViewStart) {
    Axis x(kNormal);
    EXPECT_EQ(x.a.aPlanW, 1500);
    EXPECT_EQ(x.a.Span(), 4320);  // three days in one plan width
    EXPECT_EQ(x.a.aLenM, 9 * 1440);
    EXPECT_DOUBLE_EQ(x.a.aKoef, 4500.0 / 12960.0);
    EXPECT_EQ(x.a.aMinM, at(-3, 0));
    EXPECT_EQ(x.a.aMinMStart, at(-3, 0));
    EXPECT_EQ(x.a.aMaxM, at(0, 0) + 2 * 4320 + 10);
    EXPECT_EQ(x.a.CanvasWidth(), 4500);
    EXPECT_EQ(x.a.CanvasLeft(), -1499);

    // A start inside a day: the canvases begin at the minute, the scale at its day.
    AxisConfig mid = kNormal;
    mid.start = at(0, 10, 30);
    Axis y(mid);
    EXPECT_EQ(y.a.aMinM, at(-3, 10, 30));
    EXPECT_EQ(y.a.aMinMStart, at(-3, 0));

    // A window narrower than the left column still maps.
    AxisConfig tiny = kNormal;
    tiny.planW = -300;
    Axis z(tiny);
    EXPECT_EQ(z.a.aPlanW, 1);
    EXPECT_GT(z.a.aKoef, 0);
}

TEST(TimeAxisTest, MinutesToPixels) {
    struct Case {
        const char* what;
        AxisConfig setup;
        std::int32_t t;
        int pix;
    };
    AxisConfig none = kWeekdays;
    none.pattern = "00000000";
    AxisConfig night = kNormal;
    night.pix = true;
    night.pattern = "NNNNN000";
    const std::vector<Case> cases = {
        {"canvas origin", kNormal, at(-3, 0), 0},
        {"view start one plan width in", kNormal, at(0, 0), 1500},
        {"a day boundary on its line", kNormal, at(1, 0), 2000},
        {"one minute in rounds down", kNormal, at(-3, 0) + 1, 0},
        {"two minutes in round up", kNormal, at(-3, 0) + 2, 1},
        {"left of the canvas rounds toward zero", kNormal, at(-3, 0) - 2, 0},
        {"further left too", kNormal, at(-3, 0) - 5, -1},
        {"compressed: Friday 14:00 ends the week", kWeekdays, at(4, 14), 1000},
        {"compressed: Saturday noon is hidden", kWeekdays, at(5, 12), 1000},
        {"compressed: Monday 06:00 follows at once", kWeekdays, at(7, 6), 1000},
        {"compressed: before the first shift", kWeekdays, at(-3, 5), 0},
        {"compressed: an hour into Monday", kWeekdays, at(7, 7), 1021},
        {"every day hidden: the normal axis", none, at(1, 0), 2000},
        {"night shift: Tuesday 02:00 inside Monday's shift", night, at(1, 2), 250},
    };
    for (const Case& c : cases) {
        Axis x(c.setup);
        EXPECT_EQ(x.a.getPix(c.t), c.pix) << c.what;
        EXPECT_EQ(x.a.MPix(c.t), c.pix) << c.what;
    }
}

TEST(TimeAxisTest, WidthsAndDaysShown) {
    Axis n(kNormal);
    for (std::int32_t t : {at(-3, 0), at(0, 7, 13), at(2, 23, 59), at(-10, 1)})
        EXPECT_EQ(n.a.MDix(t + 1440, t), 500) << t;
    EXPECT_TRUE(n.a.ExistsPix(at(5, 12)));
    EXPECT_EQ(n.a.getPixIndex(at(0, 0)), -1);

    Axis c(kWeekdays);
    ASSERT_TRUE(c.a.Compressed());
    EXPECT_EQ(c.a.MDix(at(7, 6) + 480, at(7, 6)), 167);       // one shift
    EXPECT_EQ(c.a.MDix(at(8, 6), at(4, 6)), 333);             // Friday to Tuesday: two shifts
    EXPECT_EQ(c.a.MDix(at(7, 6), at(4, 14)), 0);              // across the weekend
    EXPECT_FALSE(c.a.ExistsPix(at(5, 12)));
    EXPECT_FALSE(c.a.ExistsPix(at(6, 0)));
    EXPECT_TRUE(c.a.ExistsPix(at(7, 0)));
    EXPECT_TRUE(c.a.ExistsPix(at(4, 23, 59)));
    // Entries: Friday 5th, then Monday 8th … ; a minute maps to the shift at or before it.
    EXPECT_EQ(c.a.getPixIndex(at(-3, 5)), -1);
    EXPECT_EQ(c.a.getPixIndex(at(-3, 6)), 0);
    EXPECT_EQ(c.a.getPixIndex(at(0, 5)), 0);
    EXPECT_EQ(c.a.getPixIndex(at(0, 6)), 1);
    EXPECT_EQ(c.a.getPixIndex(at(5, 12)), 5);
    for (const TScrDaysRec& e : c.a.fScrDays) {
        EXPECT_LT(WeekdayOfMin(e.t), 6);
        EXPECT_EQ(e.len, 480);
        EXPECT_EQ(e.start, e.t + 360);
    }

    // The capacity chart's own origin and scale.
    EXPECT_EQ(n.a.getPix2(at(1, 8), at(0, 6), at(0, 6), 0.5), 780);
    EXPECT_EQ(c.a.getPix2(at(1, 8), at(0, 6), at(0, 6), 0.5), 300);

    // Back from pixels (dragging): truncated toward zero.
    EXPECT_EQ(n.a.MinuteAtPix(101), at(-3, 0) + 290);
    EXPECT_EQ(n.a.MinuteAtPix(-101), at(-3, 0) - 290);
}

// The compressed axis ends: at four plan widths, after 5000 days, or at once
// when the pattern shows no day (the normal axis is then used).
TEST(TimeAxisTest, ShownDaysTable) {
    struct Case {
        const char* what;
        AxisConfig setup;
        bool compressed;
        std::size_t entries;
        std::int32_t maxM;
    };
    AxisConfig none = kWeekdays;
    none.pattern = "00000000";
    AxisConfig holidaysOnly = kWeekdays;
    holidaysOnly.pattern = "0000000A";
    AxisConfig holidayAhead = holidaysOnly;
    holidayAhead.holidays = {at(30, 0)};
    AxisConfig unknown = kWeekdays;
    unknown.pattern = "XXXXXaaa";
    AxisConfig narrow = kWeekdays;
    narrow.dayW = 5;
    const std::int32_t normalMax = at(0, 0) + 2 * 4320 + 10;
    const std::vector<Case> cases = {
        // 36 shifts fill 6000 pixels; the 37th (Monday 26 February) is dropped.
        {"weekdays", kWeekdays, true, 36, at(49, 0)},
        {"no day shown", none, false, 0, normalMax},
        {"holidays shown, none ahead", holidaysOnly, false, 0, normalMax},
        {"letters naming no day type", unknown, false, 0, normalMax},
        {"one holiday ahead", holidayAhead, true, 1, at(-3, 0) + 4999 * 1440},
        {"narrow days stop after 5000 days", narrow, true, 3572, at(-300, 0) + 4999 * 1440},
    };
    for (const Case& c : cases) {
        Axis x(c.setup);
        EXPECT_EQ(x.a.Compressed(), c.compressed) << c.what;
        EXPECT_EQ(x.a.fScrDays.size(), c.entries) << c.what;
        EXPECT_EQ(x.a.aMaxM, c.maxM) << c.what;
        std::int32_t shown = 0;
        for (const TScrDaysRec& e : x.a.fScrDays) shown += e.len;
        EXPECT_LE(ChartTrunc(shown * x.a.aKoef), 4 * 1500) << c.what;
        if (!x.a.fScrDays.empty()) {
            EXPECT_EQ(x.a.fScrDays.back().sumlen, shown) << c.what;
        }
    }
}

TEST(TimeAxisTest, DayScale) {
    Axis c(kWeekdays);
    const std::vector<TScaleDay> days = c.a.PridajDni();
    // Weekdays only; the line after a weekend is red on the scale. (Past the
    // last shown day, beyond the canvas, nothing is hidden any more.)
    for (const TScaleDay& d : days) {
        if (d.x >= c.a.CanvasWidth()) continue;
        EXPECT_LT(WeekdayOfMin(d.m), 6) << d.label.text.toStdString();
        EXPECT_EQ(d.redLine, WeekdayOfMin(d.m) == 1) << d.label.text.toStdString();
        EXPECT_EQ(d.w, 167);
    }
    const auto monday = std::find_if(days.begin(), days.end(), [](const TScaleDay& d) { return d.m == at(7, 0); });
    ASSERT_NE(monday, days.end());
    EXPECT_EQ(monday->x, c.a.getPix(at(4, 14)));
    EXPECT_EQ(monday->label.text, QStringLiteral("2024.01.15"));
    EXPECT_EQ(monday->hint, QStringLiteral("2024.01.15\n1-Monday\n06:00 - 14:00"));
    EXPECT_EQ(monday->w0, 0);

    // A night shift's work after midnight starts the next day's cell: 360
    // minutes; the canvas's first cell has no shift before it to carry.
    AxisConfig nightSetup = kWeekdays;
    nightSetup.pattern = "NNNNN000";
    Axis night(nightSetup);
    const std::vector<TScaleDay> nightDays = night.a.PridajDni();
    for (const TScaleDay& d : nightDays) {
        const int w0 = &d == &nightDays.front() ? 0 : 125;
        EXPECT_EQ(d.w0, w0) << d.label.text.toStdString();
        EXPECT_EQ(d.w1, 42) << d.label.text.toStdString();  // 22:00 to midnight
        EXPECT_EQ(d.w, w0 + 42);
    }
    ASSERT_FALSE(nightDays.empty());
    EXPECT_TRUE(nightDays.front().hint.endsWith(QStringLiteral("22:00 - 06:00")));

    // Normal axis: every day, silver lines, weekend and holiday colours.
    AxisConfig withHoliday = kNormal;
    withHoliday.holidays = {at(-8, 0), at(-2, 0)};
    Axis n(withHoliday);
    const std::vector<TScaleDay> all = n.a.PridajDni();
    ASSERT_EQ(all.size(), 10u);
    struct Expect {
        std::int32_t m;
        std::uint32_t color;
        int x;
    };
    for (const Expect& e : std::vector<Expect>{{at(-3, 0), 0x4E4E4E, 0},
                                               {at(-2, 0), 0x0000FF, 500},  // a holiday on Saturday
                                               {at(-1, 0), 0x008000, 1000},
                                               {at(0, 0), 0x4E4E4E, 1500}}) {
        const TScaleDay& d = all[static_cast<std::size_t>((e.m - at(-3, 0)) / 1440)];
        EXPECT_EQ(d.m, e.m);
        EXPECT_EQ(d.color, e.color) << d.hint.toStdString();
        EXPECT_EQ(d.x, e.x);
        EXPECT_FALSE(d.redLine);
        EXPECT_TRUE(d.bigFont);
        EXPECT_EQ(d.label.x, e.x + 3);
        EXPECT_EQ(d.label.width, 495);
    }
    EXPECT_EQ(all[1].hint, QStringLiteral("2024.01.06\n6-Saturday"));
}

TEST(TimeAxisTest, HourLabelsFollowTheDayWidth) {
    struct Case {
        int dayW;
        std::vector<int> offsets;  // from the day's x
        QStringList texts;
        int width;
    };
    const std::vector<Case> cases = {
        {40, {}, {}, 0},
        {41, {}, {}, 0},
        {69, {}, {}, 0},
        {70, {35}, {QStringLiteral("| 12:00")}, 33},
        {104, {52}, {QStringLiteral("| 12:00")}, 50},
        {105, {35, 70}, {QStringLiteral("| 8:00"), QStringLiteral("| 16:00")}, 33},
        {140, {35, 70, 105}, {QStringLiteral("| 6:00"), QStringLiteral("| 12:00"), QStringLiteral("| 18:00")}, 33},
        {359, {89, 179, 269}, {QStringLiteral("| 6:00"), QStringLiteral("| 12:00"), QStringLiteral("| 18:00")}, 87},
        {360,
         {45, 90, 135, 180, 225, 270, 315},
         {QStringLiteral("| 3:00"), QStringLiteral("| 6:00"), QStringLiteral("| 9:00"), QStringLiteral("| 12:00"),
          QStringLiteral("| 15:00"), QStringLiteral("| 18:00"), QStringLiteral("| 21:00")},
         43},
    };
    for (const Case& c : cases) {
        AxisConfig s = kNormal;
        s.dayW = c.dayW;
        Axis x(s);
        const std::vector<TScaleDay> days = x.a.PridajDni();
        ASSERT_FALSE(days.empty());
        for (const TScaleDay& d : days) {
            std::vector<int> offsets;
            QStringList texts;
            for (const TScaleLabel& l : d.hours) {
                offsets.push_back(l.x - d.x);
                texts << l.text;
                EXPECT_EQ(l.width, c.width) << c.dayW;
                EXPECT_EQ(l.y, 18);
                EXPECT_EQ(l.height, 14);
            }
            EXPECT_EQ(offsets, c.offsets) << c.dayW;
            EXPECT_EQ(texts, c.texts) << c.dayW;
        }
    }

    // Compressed: the shift's hours spread over its cell, the first one set off.
    Axis c(kWeekdays);
    const TScaleDay d = c.a.PridajDni().at(1);
    QStringList texts;
    std::vector<int> offsets;
    for (const TScaleLabel& l : d.hours) {
        texts << l.text;
        offsets.push_back(l.x - d.x);
        EXPECT_EQ(l.width, 38);
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral(" 06:00"), QStringLiteral("| 08:00"), QStringLiteral("| 10:00"),
                                  QStringLiteral("| 12:00")}));
    EXPECT_EQ(offsets, std::vector<int>({2, 42, 84, 125}));

    // A night shift: its two hours before midnight are too narrow for labels;
    // the six hours it carries into the next day are labelled 00:00 to 04:00.
    AxisConfig nightConfig = kWeekdays;
    nightConfig.pattern = "NNNNN000";
    Axis night(nightConfig);
    const TScaleDay n = night.a.PridajDni().at(1);
    texts.clear();
    offsets.clear();
    for (const TScaleLabel& l : n.hours) {
        texts << l.text;
        offsets.push_back(l.x - n.x);
        EXPECT_EQ(l.width, 38);
    }
    EXPECT_EQ(texts, QStringList({QStringLiteral(" 00:00"), QStringLiteral("| 02:00"), QStringLiteral("| 04:00")}));
    EXPECT_EQ(offsets, std::vector<int>({2, 42, 83}));
}

TEST(TimeAxisTest, DateFormatByWidth) {
    struct Case {
        int w;
        const char* format;
    };
    for (const Case& c : std::vector<Case>{
             {65, "yyyy.MM.dd"}, {64, "MM.dd"}, {35, "MM.dd"}, {34, "dd"}, {15, "dd"}, {14, "d"}, {-3, "d"}})
        EXPECT_EQ(TTimeAxis::DayFormat(c.w), QString::fromLatin1(c.format)) << c.w;
}

TEST(TimeAxisTest, ScrollingInsideOnePlanWidthOnlyMovesTheCanvases) {
    Axis x(kNormal);
    struct Case {
        std::int32_t pos;
        bool rebuild;
    };
    for (const Case& c : std::vector<Case>{{at(0, 0), false},
                                           {at(0, 0) + 4320, false},
                                           {at(0, 0) + 4321, true},
                                           {at(0, 0) - 4320, false},
                                           {at(0, 0) - 4321, true}})
        EXPECT_EQ(x.a.NeedsRebuild(c.pos), c.rebuild) << c.pos - at(0, 0);
    EXPECT_EQ(x.a.CanvasLeftAt(at(0, 0)), -1501);
    EXPECT_EQ(x.a.CanvasLeftAt(at(1, 0)), -2001);
    EXPECT_EQ(x.a.CanvasLeftAt(at(-3, 0)), -1);

    // Compressed: hidden days and the hours before the first shift take no
    // room, so a view inside the raw range may begin left of the drawn
    // canvas (a blank strip) or end past its right edge: both redraw.
    AxisConfig monday = kWeekdays;
    monday.start = at(7, 10);
    Axis c(monday);
    for (const Case& k : std::vector<Case>{{at(7, 10), false},
                                           {at(7, 8), false},
                                           {at(4, 12), true},    // Friday noon: left of pixel 0
                                           {at(7, 10) + 4320, false}}) {
        EXPECT_EQ(c.a.NeedsRebuild(k.pos), k.rebuild) << k.pos - at(7, 10);
        if (!k.rebuild) {
            EXPECT_LE(c.a.CanvasLeftAt(k.pos), 0);
            EXPECT_GE(c.a.CanvasLeftAt(k.pos) + c.a.CanvasWidth(), c.a.aPlanW);
        }
    }
}

TEST(TimeAxisTest, ScrollRangeAndViewStart) {
    Axis x(kNormal);
    // Two weeks to spare around the plan, whole days.
    struct RangeCase {
        std::int32_t pStart, pStop;
        std::int32_t min, max;
    };
    for (const RangeCase& c : std::vector<RangeCase>{
             {at(0, 8), at(3, 17), at(-17, 0), at(14, 0) + 1440},        // a short plan
             {at(0, 8), at(-5, 0), at(-17, 0), at(14, 0) + 1440},        // stop before start
             {at(0, 8), at(90, 12), at(-17, 0), at(101, 0) + 1440}}) {  // a long plan
        const TTimeAxis::Range r = x.a.ScrollRange(c.pStart, c.pStop);
        EXPECT_EQ(r.min, c.min);
        EXPECT_EQ(r.max, c.max);
    }

    const std::int32_t s = at(0, 6);
    struct ClampCase {
        std::int32_t from, pStop, expected;
    };
    for (const ClampCase& c : std::vector<ClampCase>{
             {s, s, s},
             {s - 8 * 1440, s, s - 7 * 1440},
             {s + 400 * 1440, s + 30 * 1440, s + 365 * 1440},
             {s + 400 * 1440, s + 500 * 1440, s + 400 * 1440},  // a plan longer than a year
             {s + 600 * 1440, s + 500 * 1440, s + 500 * 1440}})
        EXPECT_EQ(TTimeAxis::ClampViewStart(c.from, s, c.pStop), c.expected) << (c.from - s) / 1440;

    EXPECT_EQ(TTimeAxis::ChartPlanStart(0, s), s);
    EXPECT_EQ(TTimeAxis::ChartPlanStart(s - 10 * 1440, s), s - 7 * 1440);
    EXPECT_EQ(TTimeAxis::ChartPlanStart(s - 3 * 1440, s), s - 3 * 1440);
}

// A full layout sets both windows; a partial one leaves the other alone.
TEST(TimeAxisTest, LayoutByKind) {
    static const std::vector<std::int32_t> noHolidays;
    TChartLayout l;
    l.axis.SetCalendar(dayTypes(), noHolidays);
    l.clientWidth = 1500 + 188;
    l.clientHeight = 133 + 345;
    l.axis.aDayW = 500;
    l.rows.aRowH = 17;
    EXPECT_EQ(l.Mierky(0, at(0, 0), 1, at(0, 8), at(3, 17)), 0);
    EXPECT_EQ(l.axis.aPlanW, 1500);
    EXPECT_EQ(l.axis.aMinM, at(-3, 0));
    EXPECT_EQ(l.rows.aPlanH, 340);
    EXPECT_EQ(l.rows.aRowPage, 20);
    EXPECT_EQ(l.rows.aStartRow, 1);
    EXPECT_EQ(l.hScroll.min, at(-17, 0));
    EXPECT_EQ(l.hScroll.max, at(15, 0));

    EXPECT_EQ(l.Mierky(1, at(5, 0), 30, 0, 0), 0);  // vertical only
    EXPECT_EQ(l.rows.aStartRow, 30);
    EXPECT_EQ(l.axis.aMinM, at(-3, 0));
    EXPECT_EQ(l.hScroll.min, at(-17, 0));

    l.axis.aDayW = 250;  // the zoom changed, the window did not
    EXPECT_EQ(l.Mierky(2, at(5, 0), 33, 0, 0), -51);  // horizontal only
    EXPECT_EQ(l.rows.aStartRow, 30);
    EXPECT_EQ(l.axis.Span(), 8640);
    EXPECT_EQ(l.axis.aMinM, at(-1, 0));
    EXPECT_EQ(l.hScroll.max, at(15, 0));
}


// Every hour label of the compressed scale stands where its clock time is
// drawn: a bar starting at that minute lines up with it, also on the first
// day after a hidden weekend or holiday and for shifts past midnight.
TEST(TimeAxisTest, CompressedHourLabelsSitWhereTheirMinuteIs) {
    static const std::vector<TDaysRec> types = {test::dayType("A", "06:00-14:00"),
                                                test::dayType("N", "22:00-06:00"),
                                                test::dayType("D", "06:00-06:00")};
    struct Case {
        const char* what;
        const char* pattern;
        int dayW;
        std::vector<std::int32_t> holidays;
    };
    const std::vector<Case> cases = {
        {"morning shift, weekend hidden", "AAAAA000", 1500, {}},
        {"a full day from 06:00, weekend hidden", "DDDDD000", 1500, {}},
        {"a full day, weekend and a Wednesday holiday hidden", "DDDDD000", 1500, {at(2, 0)}},
        {"night shift, weekend hidden", "NNNNN000", 1500, {}},
        {"a full day, every day shown", "DDDDDDDD", 1500, {}},
        {"a full day at the default zoom", "DDDDD000", 500, {at(3, 0)}},
    };
    // Views starting on each day of a week, so that the canvases begin on a
    // shown day, on a hidden one and on the day after a holiday.
    for (const Case& c : cases)
    for (int startDay = 0; startDay < 7; ++startDay) {
        std::vector<std::int32_t> holidays = c.holidays;
        TTimeAxis a;
        a.SetCalendar(types, holidays);
        a.aDayW = c.dayW;
        a.SetPlanWidth(1500 + TTimeAxis::kLeftColumnW + TTimeAxis::kSeparatorW + 1);
        a.fPix = true;
        a.fScreenDays = QString::fromLatin1(c.pattern);
        a.HorizontalWindow(at(startDay, 9, 22));
        ASSERT_TRUE(a.Compressed()) << c.what;
        int checked = 0;
        for (const TScaleDay& d : a.PridajDni()) {
            for (const TScaleLabel& l : d.hours) {
                const bool first = l.text.startsWith(QLatin1Char(' '));
                const QString clock = l.text.mid(first ? 1 : 2);
                const int minutes = clock.left(2).toInt() * 60 + clock.mid(3, 2).toInt();
                const int x = first ? l.x - 2 : l.x;
                if (x >= a.CanvasWidth()) continue;  // past the drawn canvas
                // The label's minute: that clock time on the day whose
                // midnight the label follows.
                const bool carried = x < d.x + d.w0;
                std::int32_t t = d.m + minutes;
                if (carried) {
                    // The previous shift's hours after midnight, on the day after it.
                    const int k = a.getPixIndex(d.m + minutes);
                    ASSERT_GE(k, 0) << c.what;
                    t = a.fScrDays[static_cast<std::size_t>(k)].t + 1440 + minutes;
                }
                EXPECT_NEAR(a.getPix(t), x, 2) << c.what << ", view from day " << startDay << ", label " << l.text.toStdString();
                ++checked;
            }
        }
        EXPECT_GT(checked, 0) << c.what;
    }
}

}  // namespace
}  // namespace merota
