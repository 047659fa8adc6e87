#include "common/messages.h"
#include "gridsort/gridhtml.h"
#include "gridsort/gridquery.h"
#include "gridsort/gridsortcore.h"
#include "gridsort/sqlclauses.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Lets gtest print a QString in a failed expectation as quoted text instead of as the object's
// bytes.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace merota {
namespace {

// The core and the HTML export break lines with CR LF, so the expected texts are built with it.
const QString kCrLf = QStringLiteral("\r\n");

// Turns title/field pairs into grid columns, each with its third member set to true.
std::vector<TGridColumn> Columns(std::initializer_list<std::pair<const char*, const char*>> titleField) {
    std::vector<TGridColumn> columns;
    for (const auto& [title, field] : titleField)
        columns.push_back({QString::fromLatin1(title), QString::fromLatin1(field), true});
    return columns;
}

// Titles equal the lower-case field names; Apply always parses with these columns, so a test
// opened with other columns reopens by hand.
const std::vector<TGridColumn> kJobColumns = Columns({{"job_id", "job_id"}, {"job_name", "job_name"}});

// Five jobs, among them names with a quote and a backslash.
class GridSort : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Rows are deleted first so every test starts from the same five jobs. The C++ literal
        // leaves the SQL text 'a\\b', the form SqlQuote gives a\b when it doubles backslashes, so
        // a filter on a\b finds this row.
        db_->exec(QStringLiteral(
            "delete from tjob;"
            "insert into tjob (job_id, job_name) values (1, 'Smith'), (2, 'O''Brien'), (3, 'a\\\\b'),"
            " (4, 'Job-1'), (5, 'Job-10');"));
        sink_ = std::make_shared<RecordingSink>();
        // The guard is made after the sink it installs; tests read sink_->boxes to count the
        // message boxes shown for refused entries.
        guard_ = std::make_unique<ScopedMessageSink>(sink_);
    }
    // Dropping the guard removes the sink before the next test installs a fresh one.
    void TearDown() override { guard_.reset(); }

    // Opens `sql` on q and parses it for the two job columns.
    void Open(TGridQuery& q, const QString& sql, const std::vector<TGridColumn>& columns = kJobColumns) {
        q.setSql(sql);
        // An ASSERT in this helper ends only the helper, not the calling test, so the test goes on
        // and fails on its own checks.
        ASSERT_TRUE(q.open()) << sql.toStdString();
        // Init is given the opened query; ReadOrderToRows then fills core_.rows from its ORDER BY,
        // as the sort tests check.
        ASSERT_TRUE(core_.Init(columns, &q, QStringLiteral("DBGrid1")));
        core_.ReadOrderToRows();
    }
    // Writes the pending changes, reopens and parses again.
    void Apply(TGridQuery& q) {
        // CompleteSQL writes the pending order and filter into the query's text; the query is then
        // reopened and parsed again so rows and clauses match the new text.
        core_.CompleteSQL();
        ASSERT_TRUE(q.open()) << q.sql().toStdString();
        ASSERT_TRUE(core_.Init(kJobColumns, &q, QStringLiteral("DBGrid1")));
        core_.ReadOrderToRows();
    }
    static QStringList Names(const QSqlQueryModel& q) {
        QStringList names;
        // Column 1 is job_name in every statement these tests read names from.
        for (int r = 0; r < q.rowCount(); ++r) names << q.data(q.index(r, 1)).toString();
        return names;
    }
    int Jobs() const {
        QSqlQuery q(db_->db());
        q.exec(QStringLiteral("select count(*) from tjob"));
        // Counts through a separate query on the same connection, so it sees the table itself
        // rather than the grid's filtered rows; -1 if no row comes back.
        return q.next() ? q.value(0).toInt() : -1;
    }

    TGridSortCore core_;
    std::shared_ptr<RecordingSink> sink_;
    std::unique_ptr<ScopedMessageSink> guard_;
};

TEST(SqlClauses, LiteralsCommentsAndParenthesesNeverSplit) {
    // The select list holds a string, a subquery with its own WHERE and ORDER BY, and a window
    // call. The FROM holds a block comment, and the WHERE holds a string and a line comment with
    // clause words. None of these may start a clause.
    const TSqlClauses c = SplitClauses(QStringLiteral(
        "select a, 'x from y where z' b, (select max(q) from t2 where t2.k=t.k order by 1) c,"
        " count(*) over() n from t /* where */ where a=',order by' -- group by\r\n group by a order by 2 desc"));
    // Only the start is checked; the select list runs up to the outer FROM.
    EXPECT_EQ(c.text[kSelect].left(7), QStringLiteral("select "));
    EXPECT_EQ(c.text[kFrom], QStringLiteral("from t /* where */"));
    EXPECT_EQ(c.text[kWhere], QStringLiteral("where a=',order by' -- group by"));
    EXPECT_EQ(c.text[kGroupBy], QStringLiteral("group by a"));
    EXPECT_FALSE(c.has(kHaving));
    EXPECT_EQ(c.text[kOrderBy], QStringLiteral("order by 2 desc"));
    // A comment glued to code gets blanks around it; positions stay equal in all three texts.
    const TSqlClauses g = SplitClauses(QStringLiteral("select a/*x*/from t"));
    EXPECT_EQ(g.sql, QStringLiteral(" select a /*x*/ from t "));
    EXPECT_EQ(g.sql.size(), g.m.size());
    EXPECT_EQ(g.text[kFrom], QStringLiteral("from t"));
}

TEST(SqlQuoteTest, QuotesBackslashesAndNul) {
    struct Case {
        const char* value;
        bool backslash;
        const char* literal;
    } cases[] = {
        {"Smith", true, "'Smith'"},
        {"O'Brien", true, "'O''Brien'"},
        {"a\\b", true, "'a\\\\b'"},
        {"a\\b", false, "'a\\b'"},
        {"x' or '1'='1", true, "'x'' or ''1''=''1'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SqlQuote(QString::fromLatin1(c.value), c.backslash), QString::fromLatin1(c.literal)) << c.value;
    // A NUL character gives no literal at all.
    EXPECT_FALSE(SqlQuote(QStringLiteral("a") + QChar(0) + QStringLiteral("b"), true).has_value());
}

TEST_F(GridSort, SortRowsFromTheOrderAndBackIntoIt) {
    TGridQuery q(db_->db());
    Open(q, QStringLiteral("select job_id, job_name from tjob order by job_name desc"));
    // Item 2 is the second grid column, job_name; rows 1 to 5 stay empty (item 0), six rows in
    // all.
    EXPECT_EQ(core_.rows[0].item, 2);
    EXPECT_TRUE(core_.rows[0].desc);
    for (int r = 1; r < 6; ++r) EXPECT_EQ(core_.rows[static_cast<std::size_t>(r)].item, 0);

    // Adds job_id ascending as a second key; orderChanged makes CompleteSQL write the ORDER BY
    // anew.
    core_.rows[1] = {1, false};
    core_.orderChanged = true;
    Apply(q);
    // The old ORDER BY is taken out of the padded text, and the new clause, with upper-case field
    // names, stands on its own CR LF line.
    EXPECT_EQ(q.sql(), QStringLiteral(" select job_id, job_name from tjob") + kCrLf +
                           QStringLiteral("ORDER BY JOB_NAME desc,JOB_ID") + kCrLf + QStringLiteral(" "));
    // Descending by name puts Smith first.
    EXPECT_EQ(Names(q).first(), QStringLiteral("Smith"));
    EXPECT_EQ(core_.rows[1].item, 1);

    // Every row emptied: no ORDER BY at all.
    core_.ResetSortRows();
    core_.orderChanged = true;
    Apply(q);
    // With every row empty no ORDER BY is written and all five rows come back.
    EXPECT_FALSE(q.sql().contains(QLatin1String("order"), Qt::CaseInsensitive)) << q.sql().toStdString();
    EXPECT_EQ(q.rowCount(), 5);
}

TEST_F(GridSort, OrderItemsByPositionUnknownOrTooMany) {
    TGridQuery q(db_->db());
    Open(q,
         QStringLiteral("select job_id, job_name, job_prefer from tjob order by 2 desc, job_prefer, 3, "
                        "job_id, job_name, job_id, job_name, job_id"));
    // job_prefer (also as position 3) is no grid column; six rows at most.
    const int want[] = {2, 1, 2, 1, 2, 1};
    // Trace: "2 desc" gives job_name (2); job_prefer and position 3 are skipped. Then job_id,
    // job_name, job_id, job_name, job_id give 1, 2, 1, 2, and the last job_id finds no seventh
    // row. Duplicates are kept.
    for (std::size_t r = 0; r < 6; ++r) EXPECT_EQ(core_.rows[r].item, want[r]) << r;
    EXPECT_TRUE(core_.rows[0].desc);
    EXPECT_FALSE(core_.rows[1].desc);
}

// The field map: which SQL expression sorts or filters a grid column.
TEST_F(GridSort, FieldMapFromTheSelectList) {
    struct Case {
        const char* sql;
        const char* field;
        const char* expression;
    } cases[] = {
        {"select * from tjob", "job_name", "JOB_NAME"},
        {"select t.* from tjob t", "job_name", "t.job_name"},
        {"select j.job_id, j.job_name from tjob j", "job_name", "j.JOB_NAME"},
        {"select x.* from (select job_id, job_name from tjob where job_name <> 'a, b') x", "job_name", "x.job_name"},
    };
    for (const Case& c : cases) {
        TGridQuery q(db_->db());
        const std::vector<TGridColumn> columns = Columns({{"name", c.field}});
        Open(q, QString::fromLatin1(c.sql), columns);
        // select * gives the upper-case field name, t.* keeps the alias with the lower-case name,
        // and an aliased column list gives the alias plus the upper-case name. The comma inside
        // the derived table's string does not split its list.
        EXPECT_EQ(core_.FieldNameToSQLFieldName(QString::fromLatin1(c.field)), QString::fromLatin1(c.expression))
            << c.sql;
        // The reverse map returns the field upper-cased in every case.
        EXPECT_EQ(core_.SQLFieldNameToFieldName(QString::fromLatin1(c.expression)),
                  QString::fromLatin1(c.field).toUpper())
            << c.sql;
        // A filter on the column works through that expression.
        core_.DeleteFilterEntry(-1);
        QString value = QStringLiteral("O'Brien");
        ASSERT_TRUE(core_.AddFilterEntry(QStringLiteral("name"), QStringLiteral("like"), value)) << c.sql;
        // Reopened by hand, since Apply would parse again with kJobColumns rather than this case's
        // column.
        core_.CompleteSQL();
        EXPECT_TRUE(q.open()) << q.sql().toStdString();
        // "like" completes the value to O'Brien%, which only O'Brien matches.
        EXPECT_EQ(q.rowCount(), 1) << c.sql;
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(GridSort, FilterWrittenBetweenMarkersAndRemoved) {
    TGridQuery q(db_->db());
    const QString base = QStringLiteral("select job_id, job_name from tjob order by job_id");
    Open(q, base);
    QString value = QStringLiteral("Smith");
    ASSERT_TRUE(core_.AddFilterEntry(QStringLiteral("job_name"), QStringLiteral("="), value));
    EXPECT_EQ(core_.filters.back().display(), QString(QStringLiteral("job_name") + QChar(0x02D9) +
                                                      QStringLiteral("= 'Smith'")));
    core_.filterChanged = true;
    Apply(q);
    EXPECT_EQ(q.sql(), QStringLiteral(" select job_id, job_name from tjob") + kCrLf +
                           QStringLiteral("WHERE /*1*/  JOB_NAME = 'Smith' /*2*/") + kCrLf +
                           QStringLiteral(" order by job_id "));
    EXPECT_EQ(Names(q), QStringList{QStringLiteral("Smith")});

    // Filtering again replaces the marked part; "like" completes the value.
    core_.DeleteFilterEntry(-1);
    value = QStringLiteral("Job-1");
    ASSERT_TRUE(core_.AddFilterEntry(QStringLiteral("job_name"), QStringLiteral("like"), value));
    // AddFilterEntry changes the value in place: "like" appends %.
    EXPECT_EQ(value, QStringLiteral("Job-1%"));
    Apply(q);
    EXPECT_TRUE(q.sql().contains(QLatin1String("/*1*/  JOB_NAME like 'Job-1%' /*2*/")));
    // The marked part is replaced, not added a second time.
    EXPECT_EQ(q.sql().count(QLatin1String("/*1*/")), 1);
    // Job-1% matches both Job-1 and Job-10.
    EXPECT_EQ(Names(q), (QStringList{QStringLiteral("Job-1"), QStringLiteral("Job-10")}));

    core_.DeleteFilterEntry(-1);
    Apply(q);
    EXPECT_FALSE(q.sql().contains(QLatin1String("where"), Qt::CaseInsensitive));
    // Removing the last filter drops the WHERE line; only whitespace differs from the original
    // text.
    EXPECT_EQ(q.sql().simplified(), base.simplified());
    EXPECT_EQ(q.rowCount(), 5);
}

// Filtering and sorting over and over leaves the text as it was after the
// first time: the SQL view never gains a blank line. The table: the grid's
// statement, with and without a condition of its own.
TEST_F(GridSort, RepeatedFiltersAndSortsAddNoBlankLines) {
    // The third text breaks lines with LF alone, while the core writes CR LF.
    for (const char* sql : {"select job_id, job_name from tjob order by job_id",
                            "select job_id, job_name from tjob where job_id > 1 order by job_id",
                            "select job_id, job_name\nfrom tjob\nwhere job_id > 1\norder by job_id"}) {
        TGridQuery q(db_->db());
        Open(q, QString::fromLatin1(sql));
        core_.DeleteFilterEntry(-1);
        QStringList texts;
        for (int round = 0; round < 4; ++round) {
            QString value = QStringLiteral("Job-1");
            ASSERT_TRUE(core_.AddFilterEntry(QStringLiteral("job_name"), QStringLiteral("like"), value));
            core_.filterChanged = true;
            Apply(q);
            // Flipping desc each round means even rounds share one order and odd rounds the other:
            // false becomes true in round 0, false in round 1, true in round 2.
            core_.rows[0].desc = !core_.rows[0].desc;
            core_.orderChanged = true;
            Apply(q);
            core_.DeleteFilterEntry(-1);
            core_.filterChanged = true;
            Apply(q);
            texts << q.sql();
            // A lone CR shows as a line break too.
            const QStringList lines = q.sql().trimmed().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
            for (const QString& line : lines) EXPECT_FALSE(line.trimmed().isEmpty()) << sql << " round " << round;
        }
        // Every second round has the same order: the same text.
        EXPECT_EQ(texts[2], texts[0]) << sql;
        EXPECT_EQ(texts[3], texts[1]) << sql;
    }
}

TEST_F(GridSort, FilterJoinsAnExistingCondition) {
    struct Case {
        const char* sql;
        QStringList names;
    } cases[] = {
        // appended as "and" on a line of its own
        {"select job_id, job_name from tjob where job_id > 1 order by job_id", {QStringLiteral("O'Brien")}},
        // a top-level OR must not let job 1 through
        {"select job_id, job_name from tjob where job_id = 1 or job_id = 2 order by job_id",
         {QStringLiteral("O'Brien")}},
        // an OR inside parentheses or a string is no reason for more
        {"select job_id, job_name from tjob where (job_id = 1 or job_id = 2) and job_name <> ' or ' "
         "order by job_id",
         {QStringLiteral("O'Brien")}},
    };
    for (const Case& c : cases) {
        TGridQuery q(db_->db());
        const QString sql = QString::fromLatin1(c.sql);
        Open(q, sql);
        core_.DeleteFilterEntry(-1);
        QString value = QStringLiteral("O'Brien");
        ASSERT_TRUE(core_.AddFilterEntry(QStringLiteral("job_name"), QStringLiteral("="), value));
        Apply(q);
        // For the OR case, only O'Brien means the existing condition is kept as one group, so the
        // OR cannot let job 1 through.
        EXPECT_EQ(Names(q), c.names) << c.sql;
        // With a WHERE of its own, the filter goes on a new CR LF line joined by "and", its quote
        // doubled.
        EXPECT_TRUE(q.sql().contains(kCrLf + QStringLiteral("/*1*/ and JOB_NAME = 'O''Brien' /*2*/"))) << c.sql;
        // Removing it leaves the original condition.
        core_.DeleteFilterEntry(-1);
        Apply(q);
        EXPECT_FALSE(q.sql().contains(QLatin1String("/*1*/"))) << c.sql;
        // Removal restores the original rows: four for job_id > 1, two for the other conditions.
        EXPECT_EQ(q.rowCount(), QString::fromLatin1(c.sql).contains(QLatin1String("> 1")) ? 4 : 2) << c.sql;
    }
}

TEST_F(GridSort, UserValuesNeverBecomeSql) {
    struct Case {
        QString value;
        int rows;
    } cases[] = {
        {QStringLiteral("Smith"), 1},
        {QStringLiteral("O'Brien"), 1},
        {QStringLiteral("a\\b"), 1},
        {QStringLiteral("x' or '1'='1"), 0},
        {QStringLiteral("'; drop table tjob; --"), 0},
        {QStringLiteral("/*2*/ x"), 0},
        {QStringLiteral("x'/*2*/ or 1=1 -- "), 0},
    };
    const QString base = QStringLiteral("select job_id, job_name from tjob order by job_id");
    for (const Case& c : cases) {
        TGridQuery q(db_->db());
        Open(q, base);
        core_.DeleteFilterEntry(-1);
        QString value = c.value;
        ASSERT_TRUE(core_.AddFilterEntry(QStringLiteral("job_name"), QStringLiteral("="), value));
        Apply(q);
        // Each value is matched as one whole string, so only names present in the table give a
        // row.
        EXPECT_EQ(q.rowCount(), c.rows) << c.value.toStdString();
        // The table still holds five jobs, so no part of a value ran as a statement of its own.
        EXPECT_EQ(Jobs(), 5) << c.value.toStdString();
        core_.DeleteFilterEntry(-1);
        Apply(q);
        EXPECT_EQ(q.sql().simplified(), base.simplified()) << c.value.toStdString();
        EXPECT_EQ(q.rowCount(), 5);
    }
    EXPECT_TRUE(sink_->boxes.empty());
}

TEST_F(GridSort, EntriesOutsideTheListsAreRefused) {
    TGridQuery q(db_->db());
    Open(q, QStringLiteral("select job_id, job_name from tjob"));
    struct Case {
        const char* field;
        QString relation;
        QString value;
    } cases[] = {
        {"job_name", QStringLiteral("= 1 or 1=1"), QStringLiteral("x")},
        {"job_name", QStringLiteral("in"), QStringLiteral("x")},
        {"job_name or 1=1", QStringLiteral("="), QStringLiteral("x")},
        {"nosuch", QStringLiteral("="), QStringLiteral("x")},
        {"job_name", QStringLiteral("="), QStringLiteral("a") + QChar(0)},
    };
    for (const Case& c : cases) {
        QString value = c.value;
        sink_->boxes.clear();
        // A relation outside the known list, a field that is no grid column, or a value holding
        // NUL is refused, each with exactly one message box.
        EXPECT_FALSE(core_.AddFilterEntry(QString::fromLatin1(c.field), c.relation, value)) << c.field;
        EXPECT_EQ(sink_->boxes.size(), 1u) << c.field;
    }
    EXPECT_TRUE(core_.filters.empty());
    QString none;
    // "is null" takes no value; "=" with an empty value is refused.
    EXPECT_TRUE(core_.CanAddFilter(QStringLiteral("job_name"), QStringLiteral("is null"), none));
    EXPECT_FALSE(core_.CanAddFilter(QStringLiteral("job_name"), QStringLiteral("="), none));
    EXPECT_TRUE(core_.AddFilterEntry(QStringLiteral("job_name"), QStringLiteral("is null"), none));
    // BuildFilterText gives the condition alone, without markers or connective.
    EXPECT_EQ(core_.BuildFilterText(), QStringLiteral("JOB_NAME is null"));
}

TEST_F(GridSort, ParametersStayBoundAndAreWrittenIntoTheText) {
    TGridQuery q(db_->db());
    q.bindValue(QStringLiteral("p_id"), 4);
    Open(q, QStringLiteral("select job_id, job_name from tjob where job_id >= :p_id order by job_id"));
    // The bound :p_id of 4 leaves jobs 4 and 5.
    EXPECT_EQ(q.rowCount(), 2);
    core_.rows[0] = {2, true};
    core_.orderChanged = true;
    // The binding survives the rewrite: the reordered text still returns only these two jobs,
    // Job-10 before Job-1 by descending name.
    Apply(q);
    EXPECT_EQ(Names(q), (QStringList{QStringLiteral("Job-10"), QStringLiteral("Job-1")}));
    bool cached = true;
    EXPECT_EQ(core_.CountRecords(&cached), 2);
    // cached stays false because the count came from a count query, not from the rows at hand.
    EXPECT_FALSE(cached);

    TGridQuery p(db_->db());
    p.setSql(QStringLiteral("select 1 from tjob where job_id in (:p_id,:p_id2) and job_name<>:p_name and "
                            "job_name<>:p_null and job_prefer<:p_x"));
    p.bindValue(QStringLiteral("p_id"), 1);
    p.bindValue(QStringLiteral("p_id2"), 2);
    p.bindValue(QStringLiteral("p_name"), QStringLiteral("O'Brien"));
    p.bindValue(QStringLiteral("p_null"), QVariant(QMetaType(QMetaType::QString)));
    p.bindValue(QStringLiteral("p_x"), 2.5);
    EXPECT_EQ(TGridSortCore::SqlWithParams(p),
              QStringLiteral("select 1 from tjob where job_id in ( 1 /*p_id*/ , 2 /*p_id2*/ ) and job_name<> "
                             "'O''Brien' /*p_name*/  and job_name<> NULL /*p_null*/  and job_prefer< 2.5 /*p_x*/ "));
}

TEST_F(GridSort, CountFallsBackToTheRowsAtHand) {
    TGridQuery q(db_->db());
    Open(q, QStringLiteral("select job_id, job_name from tjob where job_id < 4 order by job_id"));
    bool cached = true;
    EXPECT_EQ(core_.CountRecords(&cached), 3);
    EXPECT_FALSE(cached);
    // A text the count cannot be made of: the rows the open query holds.
    core_.clauses.sql = QStringLiteral(" select nonsense from nowhere ");
    // The count text fails, so the three rows the open query already holds are returned and cached
    // is set.
    EXPECT_EQ(core_.CountRecords(&cached), 3);
    EXPECT_TRUE(cached);
}

TEST_F(GridSort, HtmlExportLinesEscapingAndFiles) {
    db_->exec(QStringLiteral("insert into tjob (job_id, job_name) values (6, '<b>&\"x\"</b>');"));
    QSqlQueryModel m;
    m.setQuery(QStringLiteral("select job_id, job_name from tjob where job_id in (1, 2, 6) order by job_id"),
               db_->db());
    // The titles differ from the lower-case field names, so a second header row of lower-cased
    // field names follows the titles. <, >, & and " are escaped; a single quote is not.
    const QString html = GridHtml(Columns({{"id", "job_id"}, {"a<b", "JOB_NAME"}}), m);
    const QStringList want = {
        QStringLiteral("<html>"), QStringLiteral("<head>"), QStringLiteral("</head>"), QStringLiteral("<body>"),
        QStringLiteral("<table style=\"width:100%;\" border=\"1\" cellspacing=\"0\">"), QStringLiteral("<tr>"),
        QStringLiteral("<th>id</th><th>a&lt;b</th>"),
        QStringLiteral("</tr><tr><th>job_id</th><th>job_name</th>"), QStringLiteral("</tr>"),
        QStringLiteral("<tr>"), QStringLiteral("<td>1</td><td>Smith</td>"), QStringLiteral("</tr>"),
        QStringLiteral("<tr>"), QStringLiteral("<td>2</td><td>O'Brien</td>"), QStringLiteral("</tr>"),
        QStringLiteral("<tr>"), QStringLiteral("<td>6</td><td>&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;</td>"),
        QStringLiteral("</tr>"), QStringLiteral("</table>"), QStringLiteral("</body>"), QStringLiteral("</html>")};
    // Lines are joined with CR LF, and the text ends with one.
    EXPECT_EQ(html, want.join(kCrLf) + kCrLf);

    // Titles equal to the lower-case field names: one header row.
    const QString single = GridHtml(kJobColumns, m);
    EXPECT_TRUE(single.contains(QStringLiteral("<th>job_id</th><th>job_name</th>\r\n</tr>\r\n")));
    EXPECT_FALSE(single.contains(QLatin1String("</tr><tr>")));

    QTemporaryDir dir;
    QString error;
    // SaveGridHtml writes the same text under both file names.
    ASSERT_TRUE(SaveGridHtml(html, dir.path(), &error)) << error.toStdString();
    for (const char* name : {kHtmlFileName, kXlsFileName}) {
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        // Each file starts with the UTF-8 byte order mark before the UTF-8 text.
        EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + html.toUtf8()) << name;
    }
    // A directory that does not exist gives false, an error text and no file.
    EXPECT_FALSE(SaveGridHtml(html, dir.filePath(QStringLiteral("missing")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("missing/table-html.html"))));
}

// More rows than a model fetches in its first batch.
TEST_F(GridSort, HtmlExportTakesEveryRow) {
    QSqlQueryModel m;
    // The recursive query yields the numbers 1 to 300, more than the model holds after its first
    // fetch, so GridHtml has to fetch the rest.
    m.setQuery(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
                              "select i from n"),
               db_->db());
    // An empty column list still gives each row a cell for the model's one field.
    const QString html = GridHtml({}, m);
    EXPECT_EQ(html.count(QLatin1String("<tr>\r\n<td>")), 300);
    EXPECT_TRUE(html.contains(QLatin1String("<td>300</td>")));
}

}  // namespace
}  // namespace merota
