#include "db/script.h"

#include <gtest/gtest.h>

namespace merota {
namespace {

TEST(SqlScript, SplitsWhereTheClientWould) {
    struct Case {
        const char* what;
        const char* script;
        QStringList statements;
    } cases[] = {
        {"plain", "select 1; select 2;", {QStringLiteral("select 1"), QStringLiteral("select 2")}},
        {"last statement without delimiter", "select 1;\nselect 2", {QStringLiteral("select 1"), QStringLiteral("select 2")}},
        {"delimiter inside quotes", "insert into t values ('a;b', \"c;d\", `e;f`);",
         {QStringLiteral("insert into t values ('a;b', \"c;d\", `e;f`)")}},
        {"escaped and doubled quotes", "select 'it''s;', 'a\\';b';", {QStringLiteral("select 'it''s;', 'a\\';b'")}},
        {"line comments dropped", "-- intro; with delimiter\nselect 1; # trailing; comment\nselect 2;",
         {QStringLiteral("select 1"), QStringLiteral("select 2")}},
        {"double dash without blank is an operator", "select 5--3;", {QStringLiteral("select 5--3")}},
        {"block comments stay, even with delimiters", "select /* a; b */ 1; /*!40101 SET x=1 */;",
         {QStringLiteral("select /* a; b */ 1"), QStringLiteral("/*!40101 SET x=1 */")}},
        {"comment-only statements vanish", "/* header */;\n;;\nselect 1;", {QStringLiteral("select 1")}},
        {"DELIMITER switches and switches back",
         "DELIMITER $$\ncreate trigger x before insert on t for each row begin set @a=1; set @b=2; end$$\n"
         "DELIMITER ;\nselect 1;",
         {QStringLiteral("create trigger x before insert on t for each row begin set @a=1; set @b=2; end"),
          QStringLiteral("select 1")}},
        {"empty", "  \n ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitSqlScript(QString::fromUtf8(c.script)), c.statements) << c.what;
}

}  // namespace
}  // namespace merota
