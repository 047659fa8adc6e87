/*
 * Checks ParseSettingsText, which reads an ini-style text into DbSettings: the marker key picks
 * the server kind and the section to read, and keys may have aliases and any case. Values are
 * trimmed and kept as written, and length limits apply both per value and from the marker on. Also
 * checks portNumber, which supplies a default port for each server kind and rejects bad text.
 * DefaultSettingsText is checked for a managed-server MySQL setup, and DatabaseNameProblem for
 * refusing unusable database names with a quoted message.
 */
#include "db/settings.h"

#include <gtest/gtest.h>

namespace merota {
namespace {

// One expected parse; an empty string stands for a field the text leaves unset.
struct SettingsCase {
    const char* what;
    const char* text;
    int server;
    const char* host;
    const char* user;
    const char* password;
    const char* database;
    const char* port;
};

class SettingsFile : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsFile, ReadsTheSectionOfTheMarker) {
    const SettingsCase& c = GetParam();
    const DbSettings s = ParseSettingsText(QString::fromUtf8(c.text));
    EXPECT_EQ(s.server, c.server);
    EXPECT_EQ(s.host, QString::fromUtf8(c.host));
    EXPECT_EQ(s.user, QString::fromUtf8(c.user));
    EXPECT_EQ(s.password, QString::fromUtf8(c.password));
    EXPECT_EQ(s.database, QString::fromUtf8(c.database));
    EXPECT_EQ(s.port, QString::fromUtf8(c.port));
}

// An MSSQL=1 marker wins over MYSQL=1 and its own section is read. Reading stops at the next "["
// line. A value keeps everything after the first "=". With no marker the kind is kServerUnnamed
// and the first line is skipped. Test names are built from the index because the descriptions
// contain spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFile,
    ::testing::Values(
        SettingsCase{"mysql", "[MySQL]\r\nMYSQL=1\r\nserver=db1\r\nuser=u\r\npwd=p\r\ndatabase=plan\r\nport=3307\r\n",
                     kServerMySql, "db1", "u", "p", "plan", "3307"},
        SettingsCase{"both markers: SQL Server wins, its own section is read",
                     "[My]\nMYSQL=1\nserver=my\n[Ms]\nMSSQL=1\nserver=ms\n", kServerMsSql, "ms", "", "", "", ""},
        SettingsCase{"marker and keys in any case", "[x]\nmysql=1\nSERVER=Host\nUid=me\nPassWord=pw\n",
                     kServerMySql, "Host", "me", "pw", "", ""},
        SettingsCase{"blank before '=', blanks around the value", "MYSQL=1\nserver = h1 \nuser =  u1\nport = 3308\n",
                     kServerMySql, "h1", "u1", "", "", "3308"},
        SettingsCase{"aliases uid and password", "MYSQL=1\nuid=a\npassword=b\n", kServerMySql, "", "a", "b", "", ""},
        SettingsCase{"a password holding key names keeps them",
                     "MYSQL=1\npwd=port=1;server=x\nserver=real\n", kServerMySql, "real", "", "port=1;server=x", "",
                     ""},
        SettingsCase{"keys end at the next '[' line", "MYSQL=1\nserver=a\n[other]\nuser=late\n", kServerMySql, "a",
                     "", "", "", ""},
        SettingsCase{"unknown keys and lines without '=' are ignored",
                     "MYSQL=1\nmyserver=x\njust text\nhost=y\ndatabase=d\n", kServerMySql, "", "", "", "d", ""},
        SettingsCase{"no marker: the first line is skipped, the rest read",
                     "server=skipped\nserver=taken\nuser=u\n", kServerUnnamed, "taken", "u", "", "", ""},
        SettingsCase{"non-numeric port is kept as written", "MYSQL=1\nport=33o6\n", kServerMySql, "", "", "", "",
                     "33o6"}),
    [](const ::testing::TestParamInfo<SettingsCase>& param) { return "case" + std::to_string(param.index); });

// A 250-character host is cut to its first 200 characters.
TEST(SettingsFile, ValuesAreCutAt200Characters) {
    const QString longValue(250, QLatin1Char('h'));
    const DbSettings s = ParseSettingsText(QStringLiteral("MYSQL=1\nserver=") + longValue);
    EXPECT_EQ(s.host, QString(200, QLatin1Char('h')));
}

// The marker line and the user line take 19 characters and the filler adds 3000, so "server=late"
// starts past the 3000-character window and is not read.
TEST(SettingsFile, OnlyTheFirst3000CharactersFromTheMarkerCount) {
    const QString filler = QStringLiteral("; comment\n").repeated(300);  // 3000 characters
    const DbSettings s = ParseSettingsText(QStringLiteral("MYSQL=1\nuser=early\n") + filler + QStringLiteral("server=late\n"));
    EXPECT_EQ(s.user, QStringLiteral("early"));
    EXPECT_TRUE(s.host.isEmpty());
}

// An empty port gives 3306 for MySQL and unnamed servers and 1433 for SQL Server. Non-numeric
// text, a negative number and 70000 each give 0 with ok set to false.
TEST(SettingsFile, PortNumber) {
    struct Case {
        int server;
        const char* port;
        bool ok;
        int value;
    } cases[] = {
        {kServerMySql, "", true, 3306}, {kServerUnnamed, "", true, 3306}, {kServerMsSql, "", true, 1433},
        {kServerMySql, "3310", true, 3310}, {kServerMySql, "33o6", false, 0}, {kServerMySql, "-1", false, 0},
        {kServerMySql, "70000", false, 0},
    };
    for (const Case& c : cases) {
        DbSettings s;
        s.server = c.server;
        s.port = QString::fromLatin1(c.port);
        bool ok = false;
        EXPECT_EQ(s.portNumber(&ok), c.value) << c.port;
        EXPECT_EQ(ok, c.ok) << c.port;
    }
}

TEST(SettingsFile, DefaultFileUsesTheManagedServer) {
    const DbSettings s = ParseSettingsText(DefaultSettingsText(QStringLiteral("db")));
    EXPECT_EQ(s.server, kServerMySql);
    EXPECT_EQ(s.datadir, QStringLiteral("db"));
    EXPECT_EQ(s.database, QStringLiteral("merota"));
    EXPECT_EQ(s.user, QStringLiteral("root"));
}

// An empty name is refused for MySQL but accepted for SQL Server. A backtick is refused for both
// kinds, and blanks, semicolons, newlines and non-ASCII letters are refused for MySQL.
TEST(SettingsFile, DatabaseNamesThatCannotBeUsedAreRefused) {
    struct Case {
        const char* name;
        int server;
        bool usable;
    };
    const Case cases[] = {
        {"merota", kServerMySql, true},
        {"Plan_2026$a", kServerMySql, true},
        {"", kServerMySql, false},  // "No database selected" at every statement
        {"", kServerMsSql, true},   // the login's default database
        {"a`b", kServerMySql, false},
        {"a`b", kServerMsSql, false},
        {"plan one", kServerMySql, false},
        {"plan;drop", kServerMySql, false},
        {"plan\n", kServerMySql, false},
        {"pl\u00e1n", kServerMySql, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DatabaseNameProblem(QString::fromUtf8(c.name), c.server).isEmpty(), c.usable) << c.name;
    // For MySQL, 64 characters are accepted and 65 refused. The message shows the name in double
    // quotes.
    EXPECT_TRUE(DatabaseNameProblem(QString(64, QLatin1Char('a')), kServerMySql).isEmpty());
    EXPECT_FALSE(DatabaseNameProblem(QString(65, QLatin1Char('a')), kServerMySql).isEmpty());
    EXPECT_TRUE(DatabaseNameProblem(QStringLiteral("a`b"), kServerMySql).contains(QLatin1String("\"a`b\"")));
}

}  // namespace
}  // namespace merota
