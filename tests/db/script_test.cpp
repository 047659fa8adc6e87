/*
 * Checks that SplitSqlScript cuts a script into statement texts the way the mysql command-line
 * client does: quotes, comments and DELIMITER lines are handled, and text is trimmed.
 * SplitSqlStatements returns the same statements with the line each one starts on. A timing test
 * guards against cost that grows with the number of lines in one statement.
 */
#include "db/script.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace merota {
namespace {

// Each case has its script and the exact statements expected. Block comments stay inside their
// statement, while statements made only of comments or blanks are dropped.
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

TEST(SqlScript, NamesTheLineEachStatementStartsOn) {
    const QList<SqlStatement> s = SplitSqlStatements(QStringLiteral(
        "-- header\n"
        "select 1;  select 'a\nb';\n"
        "/* two\nlines */ select 3\n"
        ";\n\n   insert into t values\n(1);"));
    ASSERT_EQ(s.size(), 4);
    EXPECT_EQ((QList<int>{s[0].line, s[1].line, s[2].line, s[3].line}), (QList<int>{2, 2, 4, 8}));
    EXPECT_EQ(s[3].text, QStringLiteral("insert into t values\n(1)"));
}

// An export writes one row per line: the split must not slow down with the
// number of lines of one statement (it used to look back over the statement
// at every line break).
TEST(SqlScript, SplitTimeDoesNotGrowWithTheLinesOfAStatement) {
    QString rows;
    for (int k = 0; k < 60000; ++k) rows += QStringLiteral("(%1,'op-%1',1.5),\n").arg(k);
    // Removes the last ",\n" so the final row ends the statement without a trailing comma.
    rows.chop(2);
    const QString manyLines = QStringLiteral("insert into toperation values\n") + rows + QStringLiteral(";\n");
    // The same statement with every newline turned into a blank, so only the line breaks differ
    // between the two runs.
    QString oneLine = manyLines;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QElapsedTimer t;
    t.start();
    ASSERT_EQ(SplitSqlScript(oneLine).size(), 1);
    const qint64 flat = t.restart();
    ASSERT_EQ(SplitSqlScript(manyLines).size(), 1);
    const qint64 lined = t.elapsed();
    // Allows five times the single-line time plus 500 ms for timer and machine noise.
    EXPECT_LT(lined, 5 * flat + 500) << "one line: " << flat << " ms, one row per line: " << lined << " ms";
}

}  // namespace
}  // namespace merota
