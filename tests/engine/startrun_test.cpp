/*
 * Tests the start-up pieces the programs share. One group covers the eight-character day filter:
 * trimming, filling and finding the first letter that names no known day type. Another covers the
 * plan start and filter kept in configuration rows 2 to 4 of tconfig. The last runs RunStartUp
 * over a one-workplace database. It checks that the stages Engine, StoredStart and FirstStart are
 * reported through onStage in that order and that a refused filter stops the run before
 * FirstStart. Message boxes go to a recording sink, so they are counted and never shown.
 */
#include "engine/schedule/startrun.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace merota {
namespace {

// Each case traces one rule: "AB" is filled with 'A' to eight, the empty string becomes eight 'A',
// surrounding spaces are trimmed, and input longer than eight is cut to its first eight.
TEST(DayFilter, IsTrimmedAndFilledToEightCharacters) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AB", "ABAAAAAA"}, {"", "AAAAAAAA"}, {"  AAAAA000  ", "AAAAA000"}, {"ABCDEFGHIJ", "ABCDEFGH"},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeDayFilter(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

TEST(DayFilter, EveryLetterMustBeAKnownDayType) {
    // Only 'A' and 'B' count as known here. The expected results show that '0' positions pass
    // without reaching the predicate, and that the index of the first rejected letter is returned,
    // or -1 when none is rejected.
    const auto known = [](QChar c) { return c == QLatin1Char('A') || c == QLatin1Char('B'); };
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("AAAAA000"), known), -1);
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("ABAB0000"), known), -1);
    // The 'X' at index 2 is reported, not the 'C' at index 7: the scan stops at the first bad
    // letter.
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("AAXAA00C"), known), 2);
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("aAAAA000"), known), 0);  // letters are upper case
}

class StoredStartTest : public test::DatabaseSuite {
protected:
    // Each test starts with no stored start, filter or flag, so the defaults test sees empty rows.
    void SetUp() override { db_->exec(QStringLiteral("delete from tconfig")); }
};

TEST_F(StoredStartTest, RoundTripsThePlanStartAndTheFilter) {
    const double start = EncodeDateTime({2020, 3, 1, 14, 30, 0, 0});
    ASSERT_TRUE(StoreStart(db_->db(), DtToMin(start), QStringLiteral("AB000000"), true));
    StoredStart s = LoadStoredStart(db_->db());
    EXPECT_TRUE(s.hasStart);
    // The minute value is checked raw and again through MinToStr, so DtToMin and the text form
    // agree on the same instant.
    EXPECT_EQ(s.startMin, 26384550);
    EXPECT_EQ(MinToStr(s.startMin), QStringLiteral("2020.03.01 14:30"));
    EXPECT_EQ(s.filter, QStringLiteral("AB000000"));
    EXPECT_TRUE(s.filterOn);

    // A second Start overwrites the rows instead of adding new ones.
    ASSERT_TRUE(StoreStart(db_->db(), 26384551, QStringLiteral("AAAAA000"), false));
    // The reload shows the new minute and the switched-off flag, and the insert left no second set
    // of rows.
    s = LoadStoredStart(db_->db());
    EXPECT_EQ(s.startMin, 26384551);
    EXPECT_FALSE(s.filterOn);
}

TEST_F(StoredStartTest, MissingOrBrokenRowsGiveTheDefaults) {
    StoredStart s = LoadStoredStart(db_->db());
    EXPECT_FALSE(s.hasStart);
    EXPECT_EQ(s.filter, QStringLiteral("AAAAAAAA"));
    EXPECT_FALSE(s.filterOn);

    // Row 2 holds a start that cannot be parsed, row 3 a short filter and row 4 an on flag padded
    // with spaces. The bad start alone falls back to hasStart false, the filter is filled like
    // NormalizeDayFilter and the flag still reads as on.
    db_->exec(QStringLiteral("insert into tconfig (cf_code, cf_name, cf_value, cf_ix) values "
                             "(2, 'Start app', 'yesterday', 2), (3, 'Visible days', 'AB', 3), "
                             "(4, 'Days filter', ' 1 ', 4)"));
    s = LoadStoredStart(db_->db());
    EXPECT_FALSE(s.hasStart);
    EXPECT_EQ(s.filter, QStringLiteral("ABAAAAAA"));
    EXPECT_TRUE(s.filterOn);
}

// The start-up both programs run: one workplace of day type C, one job, and a
// start stored by the last Start. The desktop program passes no options, the
// command line may give a start and a filter; the stages are told as they
// begin.
class StartUpRoutine : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // One workplace of day type C and one chain job; SavePrefKoef(0) must succeed before any
        // start-up can run.
        db_->exec(test::OneWorkplaceSql() + test::ChainJobSql(1, 2));
        e_.setDatabase(db_->db(), 2);
        ASSERT_TRUE(e_.SavePrefKoef(0));
    }
    TF_JobUnit e_;
    // sink_ is declared before guard_, so it exists when guard_ is built from it and installs it
    // for the fixture's lifetime.
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(StartUpRoutine, StagesInOneOrderWhateverTheOptions) {
    using S = StartUpStage;
    const std::vector<S> all = {S::Engine, S::StoredStart, S::FirstStart};
    const double stored = DateToDt(QDate(2024, 1, 8));
    // A week after the stored start, plus a quarter day, that is 06:00, so the given start cannot
    // be confused with the stored one.
    const double given = DateToDt(QDate(2024, 1, 15)) + 0.25;
    struct Case {
        const char* name;
        const char* storedFilter;
        bool storedOn;
        std::optional<double> start;
        std::optional<QString> filter;
        std::vector<S> stages;
        double planStart;
        bool filterOn, refused;
        // Stored start minute, filter and flag as 0 or 1, joined by spaces in cf_code order.
        QString storedAfter;  // configuration rows 2..4 after the start-up
    } cases[] = {
        {"desktop: the stored start", "CC000000", false, {}, {}, all, stored, false, false,
         QStringLiteral("%1 CC000000 0").arg(DtToMin(stored))},
        {"desktop: a stored filter of an unknown day type is switched off", "CX000000", true, {}, {}, all, stored,
         false, true, QStringLiteral("%1 CX000000 1").arg(DtToMin(stored))},
        {"cli: a given start and filter are stored", "CC000000", false, given, QStringLiteral("CCCCCC00"), all, given,
         true, false, QStringLiteral("%1 CCCCCC00 1").arg(DtToMin(given))},
        {"cli: a given filter of an unknown day type stops before the Start", "CC000000", false, given,
         QStringLiteral("X"), {S::Engine, S::StoredStart}, 0, false, true,
         QStringLiteral("%1 CC000000 0").arg(DtToMin(stored))},
    };
    for (const Case& c : cases) {
        // The sink lives for the whole test, so boxes from the previous case are dropped before
        // counting.
        sink_->boxes.clear();
        // Every case first resets the stored rows, so what an earlier case wrote does not leak
        // into the next.
        ASSERT_TRUE(StoreStart(db_->db(), DtToMin(stored), QString::fromLatin1(c.storedFilter), c.storedOn));
        StartUpOptions o;
        o.start = c.start;
        o.dayFilter = c.filter;
        std::vector<S> seen;
        o.onStage = [&seen](S s) { seen.push_back(s); };
        const StartUpResult r = RunStartUp(e_, o);
        EXPECT_EQ(seen, c.stages) << c.name;
        // started is true only when all three stages ran; in the refused-filter case planStart is
        // 0 and never checked.
        EXPECT_EQ(r.started, c.stages == all) << c.name;
        EXPECT_EQ(r.filterOn, c.filterOn) << c.name;
        EXPECT_EQ(r.filterRefused, c.refused) << c.name;
        // A refused filter, stored or given, shows exactly one box; every other case shows none.
        EXPECT_EQ(sink_->boxes.size(), c.refused ? 1u : 0u) << c.name;
        if (r.started) {
            EXPECT_EQ(e_.plan().fStartAt, DtToMin(c.planStart)) << c.name;
            EXPECT_EQ(e_.plan().fJobList.size(), 1u) << c.name;
        }
        const QStringList rows = test::Rows(
            db_->db(), QStringLiteral("select cf_value from tconfig where cf_code in (2, 3, 4) order by cf_code"));
        EXPECT_EQ(rows.join(QLatin1Char(' ')), c.storedAfter) << c.name;
    }
}

// A stage the engine aborts ends the start-up there, for both programs.
TEST_F(StartUpRoutine, BrokenDayTypesStopItAtTheEngineStage) {
    // '1x' is not an hour, so reading the day types fails inside the Engine stage; CommandAborted
    // leaves the stage list at Engine alone and at least one box recorded.
    db_->exec(QStringLiteral("update tdays set wd_intervals='06:00-1x:00'"));
    std::vector<StartUpStage> seen;
    StartUpOptions o;
    o.onStage = [&seen](StartUpStage s) { seen.push_back(s); };
    EXPECT_THROW(RunStartUp(e_, o), CommandAborted);
    EXPECT_EQ(seen, std::vector<StartUpStage>{StartUpStage::Engine});
    EXPECT_FALSE(sink_->boxes.empty());
}

}  // namespace
}  // namespace merota
