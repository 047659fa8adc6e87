#include "engine/schedule/startrun.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace merota {
namespace {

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
    const auto known = [](QChar c) { return c == QLatin1Char('A') || c == QLatin1Char('B'); };
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("AAAAA000"), known), -1);
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("ABAB0000"), known), -1);
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("AAXAA00C"), known), 2);
    EXPECT_EQ(FirstInvalidDayFilterChar(QStringLiteral("aAAAA000"), known), 0);  // letters are upper case
}

class StoredStartTest : public test::DatabaseSuite {
protected:
    void SetUp() override { db_->exec(QStringLiteral("delete from tconfig")); }
};

TEST_F(StoredStartTest, RoundTripsThePlanStartAndTheFilter) {
    const double start = EncodeDateTime({2020, 3, 1, 14, 30, 0, 0});
    ASSERT_TRUE(StoreStart(db_->db(), DtToMin(start), QStringLiteral("AB000000"), true));
    StoredStart s = LoadStoredStart(db_->db());
    EXPECT_TRUE(s.hasStart);
    EXPECT_EQ(s.startMin, 26384550);
    EXPECT_EQ(MinToStr(s.startMin), QStringLiteral("2020.03.01 14:30"));
    EXPECT_EQ(s.filter, QStringLiteral("AB000000"));
    EXPECT_TRUE(s.filterOn);

    // A second Start overwrites the rows instead of adding new ones.
    ASSERT_TRUE(StoreStart(db_->db(), 26384551, QStringLiteral("AAAAA000"), false));
    s = LoadStoredStart(db_->db());
    EXPECT_EQ(s.startMin, 26384551);
    EXPECT_FALSE(s.filterOn);
}

TEST_F(StoredStartTest, MissingOrBrokenRowsGiveTheDefaults) {
    StoredStart s = LoadStoredStart(db_->db());
    EXPECT_FALSE(s.hasStart);
    EXPECT_EQ(s.filter, QStringLiteral("AAAAAAAA"));
    EXPECT_FALSE(s.filterOn);

    db_->exec(QStringLiteral("insert into tconfig (cf_code, cf_name, cf_value, cf_ix) values "
                             "(2, 'Start app', 'yesterday', 2), (3, 'Visible days', 'AB', 3), "
                             "(4, 'Days filter', ' 1 ', 4)"));
    s = LoadStoredStart(db_->db());
    EXPECT_FALSE(s.hasStart);
    EXPECT_EQ(s.filter, QStringLiteral("ABAAAAAA"));
    EXPECT_TRUE(s.filterOn);
}

}  // namespace
}  // namespace merota
