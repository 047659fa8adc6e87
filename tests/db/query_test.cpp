/*
 * Checks two kinds of helpers. The first kind looks up named sections in a query library, through
 * the free GetMSQL and the engine's own copy. The second kind works on a live database from
 * test::DatabaseSuite: QInt and QIntStr read fields and report problems as message boxes, and
 * config rows are written and read back. Boxes are caught by a RecordingSink installed with
 * ScopedMessageSink, so each test can count them and check their kind and text. The engine tests
 * also show its message table overriding the default wording and GetConfig turning a stored value
 * into fPrefKoef.
 */
#include "db/query.h"

#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "testdb.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::TestDatabase;

// A header matches with blanks trimmed and in any case, since "  [Next]  " is found as "next".
// Each kept line is trimmed and followed by one space, so "  select a  " and "from t" give "select
// a from t ". Blank, "--" and "//" lines are skipped without ending the section.
TEST(QueryLibrary, GetMSQLFindsSectionsByName) {
    const QStringList lib = {
        QStringLiteral("[First]"),    QStringLiteral("  select a  "),  QStringLiteral(""),
        QStringLiteral("-- dashes"),  QStringLiteral("// slashes"),    QStringLiteral("from t"),
        QStringLiteral("[opjob]"),    QStringLiteral("select 1"),      QStringLiteral("  [Next]  "),
        QStringLiteral("select 2"),   QStringLiteral("[OPJOB]"),       QStringLiteral("select shadowed"),
        QStringLiteral("[Last]"),
    };
    // One lookup: the section name asked for and the exact text expected, with an empty text
    // meaning no statement.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"First", "select a from t "},  // blank and comment lines skipped, not ending the section
        {"OPJOB", "select 1 "},         // header in another case; the first match wins
        {"next", "select 2 "},
        {"Last", ""},                   // header on the last line
        {"Missing", ""},
    };
    // Once "[opjob]" matches "OPJOB", "[OPJOB]" and its "select shadowed" are never reached. A
    // header on the last line and a missing name both return an empty string.
    for (const Case& c : cases) EXPECT_EQ(GetMSQL(lib, QString::fromLatin1(c.name)), QString::fromLatin1(c.text)) << c.name;
}

// Pins the engine's built-in statements word for word, trailing space included, so any change to
// one of them fails here by name.
TEST(QueryLibrary, EngineSectionsGiveTheExactStatements) {
    TF_JobUnit engine;
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"NTND", "select A.n, nd_id from ( select nt_a as n from t_nt group by nt_a union select nt_b as n from t_nt "
                 "group by nt_b ) A left join t_nd on nd_id=n where nd_id is null "},
        {"OPJOB", "select opr_id, opr_td, net_job_id from toperation inner join tsequence on opr_seq_id=seq_id inner "
                  "join tnetwork on seq_net_id=net_id inner join tjob on job_id=net_job_id "},
        {"StartNT", "select A.nt_a, B.nt_b from t_nt A left join t_nt B on B.nt_b=A.nt_a where B.nt_b is null group "
                    "by A.nt_a, B.nt_b "},
        {"EndNT", "select A.nt_b, B.nt_a from t_nt A left join t_nt B on B.nt_a=A.nt_b where B.nt_a is null group by "
                  "A.nt_b, B.nt_a "},
        {"StartNT2", "select A.nt_a, B.nt_b from t_nt A left join t_nt B on B.nt_b=A.nt_a inner join t_op ON "
                     "op_nt_id=A.nt_id where B.nt_b is null group by A.nt_a, B.nt_b "},
        {"EndNT2", "select A.nt_b, B.nt_a from t_nt A left join t_nt B on B.nt_a=A.nt_b inner join t_op ON "
                   "(op_nt_id=A.nt_id) where B.nt_a is null group by A.nt_b, B.nt_a "},
        {"CreateND", "select n nd_id, Max(n_start) nd_start, MAX(n_end) nd_end, max(nt_jo_id) nd_job from ( select "
                     "nt_a n, nt_start n_start, 0 n_end ,nt_jo_id from t_nt A union select nt_b n, 0 n_start, nt_end "
                     "n_end, nt_jo_id from t_nt B ) ND group by n "},
    };
    for (const Case& c : cases) EXPECT_EQ(engine.GetMSQL(QString::fromLatin1(c.name)), QString::fromLatin1(c.text)) << c.name;
}

// Each test gets a new sink, so box counts start at zero. Only messages raised while a
// ScopedMessageSink guard is alive reach it.
class QueryHelpers : public test::DatabaseSuite {
protected:
    void SetUp() override { sink_ = std::make_shared<RecordingSink>(); }

    std::shared_ptr<RecordingSink> sink_;
};

// A null field reads as 0 with no box. A missing field and the non-numeric 'x7' both give 0
// (QIntStr gives "0") and raise an Error box with code (101), the field name, CRLF and the query's
// SQL text.
TEST_F(QueryHelpers, QIntReadsAndReports) {
    ScopedMessageSink guard(sink_);
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select 42 as n, 'x7' as bad, null as nothing")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(QInt(QStringLiteral("n"), q), 42);
    EXPECT_EQ(QIntStr(QStringLiteral("n"), q), QStringLiteral("42"));
    EXPECT_EQ(QInt(QStringLiteral("nothing"), q), 0);
    EXPECT_TRUE(sink_->boxes.empty());

    EXPECT_EQ(QInt(QStringLiteral("missing"), q), 0);
    EXPECT_EQ(QIntStr(QStringLiteral("bad"), q), QStringLiteral("0"));
    ASSERT_EQ(sink_->boxes.size(), 2u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(sink_->boxes[0].text.contains(QStringLiteral("(101) Field does not exist: missing\r\nselect 42")));
    EXPECT_TRUE(sink_->boxes[1].text.contains(QStringLiteral("(101) Field does not exist: bad")));
}

// A query with no rows yields 0 silently. A query that was never executed yields 0 plus a box that
// starts with the calling function's name and code (102).
TEST_F(QueryHelpers, NoRowsIsSilentAndInactiveQueryIsReported) {
    ScopedMessageSink guard(sink_);
    QSqlQuery empty(db_->db());
    ASSERT_TRUE(empty.exec(QStringLiteral("select cf_code from tconfig where 1=0")));
    empty.next();
    EXPECT_EQ(QInt(QStringLiteral("cf_code"), empty), 0);
    EXPECT_EQ(QIntStr(QStringLiteral("cf_code"), empty), QStringLiteral("0"));
    EXPECT_TRUE(sink_->boxes.empty());

    QSqlQuery inactive(db_->db());
    EXPECT_EQ(QInt(QStringLiteral("f"), inactive), 0);
    EXPECT_EQ(QIntStr(QStringLiteral("f"), inactive), QStringLiteral("0"));
    ASSERT_EQ(sink_->boxes.size(), 2u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("QInt():(102) Query is not active, field: f")));
    EXPECT_TRUE(sink_->boxes[1].text.startsWith(QStringLiteral("QIntStr():(102) Query is not active, field: f")));
}

// Setting key "1m" replaces the wording of error (101), so the engine's QInt reports "Feld fehlt"
// followed by the field name.
TEST_F(QueryHelpers, EngineMessagesComeFromItsTable) {
    ScopedMessageSink guard(sink_);
    TF_JobUnit engine;
    engine.messages().setText(QStringLiteral("1m"), QStringLiteral("(101) Feld fehlt"));
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select 1 as n")) && q.next());
    EXPECT_EQ(engine.QInt(QStringLiteral("x"), q), 0);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.contains(QStringLiteral("(101) Feld fehlt: x")));
}

// With tconfig empty, GetConfig leaves fPrefKoef at 0.0. Two upserts on code 2 leave one row
// holding the later value, and a value with a quote and a semicolon reads back unchanged. For an
// absent code, found is set to false.
TEST_F(QueryHelpers, ConfigUpsertAndPreferenceCoefficient) {
    TF_JobUnit engine;
    engine.setDatabase(db_->db());
    db_->exec(QStringLiteral("delete from tconfig"));
    engine.GetConfig();
    EXPECT_EQ(engine.plan().fPrefKoef, 0.0);

    ASSERT_TRUE(UpsertConfig(db_->db(), 2, QStringLiteral("Start app"), QStringLiteral("26000000")));
    ASSERT_TRUE(UpsertConfig(db_->db(), 2, QStringLiteral("Start app"), QStringLiteral("26000060")));
    ASSERT_TRUE(UpsertConfig(db_->db(), 3, QStringLiteral("Visible days"), QStringLiteral("it's; AAAAA000")));
    bool found = false;
    EXPECT_EQ(ConfigValue(db_->db(), 2, &found), QStringLiteral("26000060"));
    EXPECT_TRUE(found);
    EXPECT_EQ(ConfigValue(db_->db(), 3), QStringLiteral("it's; AAAAA000"));
    ConfigValue(db_->db(), 4, &found);
    EXPECT_FALSE(found);
    QSqlQuery count(db_->db());
    ASSERT_TRUE(count.exec(QStringLiteral("select count(*), max(cf_ix) from tconfig where cf_code=2")) && count.next());
    EXPECT_EQ(count.value(0).toInt(), 1);
    EXPECT_EQ(count.value(1).toInt(), 2);

    // The raw insert stores code 1 as " 1,25 ", with a comma decimal and surrounding blanks.
    // GetConfig still reads it as 1.25.
    db_->exec(QStringLiteral("insert into tconfig (cf_code, cf_name, cf_value, cf_ix) values (1, 'k', ' 1,25 ', 1)"));
    engine.GetConfig();
    EXPECT_DOUBLE_EQ(engine.plan().fPrefKoef, 1.25);
}

}  // namespace
}  // namespace merota
