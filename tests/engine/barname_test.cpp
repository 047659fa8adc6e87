/*
 * Tests how bar names are parsed, built and mapped back to their bars. ParseBarName fills a
 * TTaskDataRec from a name of letter-tagged integers and reports how many fields it read. BarName
 * and the prefix builders write such names, and FillTaskTimes uses a parsed name's row and slot to
 * copy times out of a schedule. Companion and transport shapes lead back to their bar through
 * BarNameOfShape. ShowBarNameError turns a parse error into a message box, which a RecordingSink
 * captures.
 */
#include "engine/core/barname.h"

#include "common/messages.h"
#include "common/messagetable.h"

#include <gtest/gtest.h>

#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace merota {
namespace {

using Fields = std::array<std::int32_t, 7>;  // job, op, ix, wp, nt, taski, wpi

// Packs the seven parsed fields in the Fields order, so a whole record is checked with one
// EXPECT_EQ.
Fields fieldsOf(const TTaskDataRec& d) { return {d.job, d.op, d.ix, d.wp, d.nt, d.taski, d.wpi}; }

// A field counts only once its digits are read, so "j12o345i" reports 2 (i has no number) and "j"
// reports 0.
TEST(BarNameTest, ParsesFullCutAndMalformedNames) {
    struct Case {
        const char* name;
        int fields;  // -1 malformed
        Fields values;
    };
    const std::vector<Case> cases = {
        {"j12o345i2w7n88J4I3", 7, {12, 345, 2, 7, 88, 4, 3}},
        {"j1o2i0w0n5J0I0", 7, {1, 2, 0, 0, 5, 0, 0}},
        {"j-4o2i1w7n-9J4I3", 7, {-4, 2, 1, 7, -9, 4, 3}},
        {"j2147483647o1i1w1n1J1I1", 7, {2147483647, 1, 1, 1, 1, 1, 1}},
        // A workplace index longer than six digits is still the whole number.
        {"j1o2i3w4n5J6I1234567", 7, {1, 2, 3, 4, 5, 6, 1234567}},
        // Cut names: the job ("j12o") and operation ("j12o345i") prefixes and the like.
        {"j12o345", 2, {12, 345, 0, 0, 0, 0, 0}},
        {"j12o345i", 2, {12, 345, 0, 0, 0, 0, 0}},
        {"j12o", 1, {12, 0, 0, 0, 0, 0, 0}},
        {"j12o345i2", 3, {12, 345, 2, 0, 0, 0, 0}},
        {"j12o345i2w7n88J4I", 6, {12, 345, 2, 7, 88, 4, 0}},
        {"j", 0, {0, 0, 0, 0, 0, 0, 0}},
        // Malformed: the fields end up 0, never half filled.
        {"", -1, {}},
        {"s12o345i2w7n88J4I3", -1, {}},
        {"j12o345i2w7n88J4I3_transport", -1, {}},
        {"j12i345o2w7n88J4I3", -1, {}},
        {"j12oi2w7n88J4I3", -1, {}},
        {"jxo345", -1, {}},
        {"j12o-", -1, {}},
        {"j12o 345", -1, {}},
        {"j12o345i2w7n88J4I3I9", -1, {}},
        {"j2147483648o1", -1, {}},
    };
    for (const Case& c : cases) {
        TTaskDataRec d;
        // Seeding 99 shows the parser writes all seven fields, zero for missing ones, rather than
        // leaving stale values.
        d.job = d.op = d.ix = d.wp = d.nt = d.taski = d.wpi = 99;
        d.start = 1000;
        const TBarNameParse r = ParseBarName(QString::fromLatin1(c.name), d);
        EXPECT_EQ(r.fields, c.fields) << c.name;
        EXPECT_EQ(fieldsOf(d), c.values) << c.name;
        EXPECT_EQ(r.error.isEmpty(), c.fields >= 0) << c.name;
        // The name is stored as given, malformed or not.
        EXPECT_EQ(d.name.toQString(), QString::fromLatin1(c.name));
        EXPECT_EQ(d.start, 1000) << "times are not the parser's: " << c.name;
    }
}

// A small schedule: row 0 the sentinel, row 2 workplace 7 with two tasks.
TScheduleRec smallSchedule() {
    // Row 2 holds a default task at slot 0 and the real one at slot 1, so the name reads J1I2
    // (slot 1, row 2).
    TScheduleRec s;
    s.wpp.resize(3);
    s.wpp[2].wp = 7;
    TTaskRec t;
    t.job = 12;
    t.op = 345;
    t.op_ix = 2;
    t.nt = 88;
    t.start = 100;
    t.stop = 250;
    t.stopMa = 200;
    t.color = 5;
    s.wpp[2].task = {TTaskRec{}, t};
    return s;
}

TEST(BarNameTest, NameOfAScheduledTaskReadsBack) {
    const TScheduleRec s = smallSchedule();
    const QString name = BarName(s, 2, 1);
    EXPECT_EQ(name, QStringLiteral("j12o345i2w7n88J1I2"));
    EXPECT_TRUE(name.startsWith(BarJobPrefix(12)));
    EXPECT_TRUE(name.startsWith(BarOpPrefix(12, 345)));
    // Op 3450's name starts with "j12o345" as text, so the op prefix must close the op number for
    // this to be false.
    EXPECT_FALSE(BarName(12, 3450, 2, 7, 88, 1, 2).startsWith(BarOpPrefix(12, 345)));

    TTaskDataRec d;
    ASSERT_TRUE(ParseBarName(name, d).full());
    ASSERT_TRUE(FillTaskTimes(s, d));
    EXPECT_EQ(d.start, 100);
    EXPECT_EQ(d.stop, 250);
    EXPECT_EQ(d.stopMa, 200);
    EXPECT_EQ(d.color, 5);

    // A name whose task is not (or no longer) in the schedule leaves the times alone.
    for (const char* stale : {"j12o345i2w7n88J2I2", "j12o345i2w7n88J0I3", "j12o345i2w7n88J-1I2"}) {
        TTaskDataRec old;
        ASSERT_TRUE(ParseBarName(QString::fromLatin1(stale), old).full());
        old.start = 7;
        EXPECT_FALSE(FillTaskTimes(s, old)) << stale;
        EXPECT_EQ(old.start, 7) << stale;
    }
}

TEST(BarNameTest, CompanionShapesLeadBackToTheirBar) {
    const QString bar = QStringLiteral("j12o345i2w7n88J4I3");
    struct Case {
        QString shape;
        QString bar;
    };
    const std::vector<Case> cases = {
        {bar, bar},
        {BarCompanionName(bar, 's'), bar},
        {BarCompanionName(bar, 'a'), bar},
        {BarCompanionName(bar, 'b'), bar},
        {BarTransportName(bar), bar},
        {QStringLiteral("wpst12"), QString()},
        {QStringLiteral("s12o345"), QString()},
        {QStringLiteral("_transport"), QString()},
    };
    EXPECT_EQ(BarCompanionName(bar, 's'), QStringLiteral("s12o345i2w7n88J4I3"));
    EXPECT_EQ(BarTransportName(bar), QStringLiteral("j12o345i2w7n88J4I3_transport"));
    // A companion swaps the leading j for its letter, and a transport shape adds "_transport";
    // shapes not built from a bar give an empty string.
    for (const Case& c : cases) EXPECT_EQ(BarNameOfShape(c.shape), c.bar) << c.shape.toStdString();
}

TEST(BarNameTest, MalformedNameShowsTheWindowsErrorText) {
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink scoped(sink);
    TTaskDataRec d;
    const TBarNameParse r = ParseBarName(u"j12ox", d);
    ASSERT_FALSE(r.ok());

    // The "27m" entry replaces the built-in "(27) TaskData error" heading; a table without it, or
    // none, keeps the built-in text.
    MessageTable translated({{"27m", "(27) Chyba TaskData"}});
    MessageTable without({{"26m", "other"}});
    ShowBarNameError(r.error, &translated);
    ShowBarNameError(r.error, &without);
    ShowBarNameError(r.error, nullptr);
    ASSERT_EQ(sink->boxes.size(), 3u);
    EXPECT_EQ(sink->boxes[0].kind, BoxKind::Error);
    EXPECT_EQ(sink->boxes[0].text, QStringLiteral("(27) Chyba TaskData: ") + r.error);
    EXPECT_EQ(sink->boxes[1].text, QStringLiteral("(27) TaskData error: ") + r.error);
    EXPECT_EQ(sink->boxes[2].text, sink->boxes[1].text);
    EXPECT_TRUE(r.error.contains(QStringLiteral("j12ox")));
}

}  // namespace
}  // namespace merota
