// Export and import of the source tables on a real database.
#include "engine/exchange/dataexchange.h"

#include "db/connection.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace merota {
namespace {

using test::Rows;

// Year given to the generators; the holidays and job dates the export checks expect fall in this
// year or at the start of the next.
constexpr int kYear = 2030;
// Fixed export moment, so file names can be predicted. ExportAfterTheSmallSet expects it rendered
// as year, month, day, hour, minute, second and three-digit milliseconds joined by underscores, so
// 89 ms becomes 089.
const QDateTime kAt(QDate(2026, 12, 13), QTime(5, 6, 7, 89));

// Builds a QStringList from UTF-8 literals, so expected row lists can be written as one brace
// list.
QStringList L(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

// A failed open is recorded as a test failure but does not stop the test; the caller then goes on
// with whatever text was read.
QString ReadFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

// The file at path holds exactly `bytes`.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // An ASSERT in a helper only leaves this function, so callers check HasFatalFailure afterwards
    // to stop their own test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Each test starts with the nine exchanged source tables empty and with an engine attached to the
// test database. The table-driven tests call SetUp again themselves to reset between cases.
class DataExchange : public test::DatabaseSuite {
protected:
    void SetUp() override {
        // Empties all nine source tables, the same ones AllRows reads, so snapshots taken later
        // hold only what the test itself put in.
        db_->exec(QStringLiteral(
            "delete from tconfig; delete from tdays; delete from tholiday; delete from tpause; "
            "delete from tworkplace; delete from tjob; delete from tnetwork; delete from tsequence; "
            "delete from toperation"));
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
    }

    // The seed 7 makes the generated set identical on every run, and so also the exact export text
    // checked below.
    void GenerateSmall() {
        TestDataRandom rnd(7);
        engine_.Gen_Days(kYear);
        engine_.Gen_machines();
        engine_.Gen_Jobs(rnd, kYear);
    }

    // Every exported column of every table, as the export statements read them.
    static QStringList Exported() {
        QStringList all;
        for (const SourceTable& t : SourceTables()) {
            all << t.name;
            QSqlQuery q(db_->db());
            EXPECT_TRUE(q.exec(t.exportSql)) << q.lastError().text().toStdString();
            while (q.next()) {
                QStringList row;
                for (int c = 0; c < q.record().count(); ++c)
                    row << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
                all << row.join(QLatin1Char('|'));
            }
        }
        return all;
    }

    // The table name must be one FindSourceTable knows, because a null result is dereferenced.
    // That lookup ignores letter case, so "tWorkplace" and "tworkplace" both work. By default the
    // table is cleared before the lines go in.
    bool Import(const QString& table, const QString& text, const CsvOptions& options, CsvImportResult* result,
                bool clear = true) {
        QString error;
        const bool ok = ImportCsv(db_->db(), *FindSourceTable(table), text, options, clear, result, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }

    TF_JobUnit engine_;
    // A fresh temporary folder per test; QTemporaryDir removes it with the fixture.
    QTemporaryDir dir_;
};

TEST_F(DataExchange, ExportAfterTheSmallSet) {
    GenerateSmall();
    ExportResult r;
    QString error;
    // The Export subfolder does not exist yet; the export has to create it before writing into it.
    ASSERT_TRUE(ExportAllTables(db_->db(), dir_.filePath(QStringLiteral("Export")), kAt, true, &r, &error))
        << error.toStdString();
    // The stamp rendered from kAt; every file of this export carries it.
    const QString stamp = QStringLiteral("2026_12_13_05_06_07_089");
    EXPECT_EQ(r.script, dir_.filePath(QStringLiteral("Export/Export_") + stamp + QStringLiteral(".sql")));
    QStringList csvNames;
    // Only file names are compared, because the folder part comes from the temporary directory.
    for (const QString& f : r.csvFiles) csvNames << QFileInfo(f).fileName();
    // tConfig and tPause are empty: no file.
    QStringList expected;
    // The CSV files follow the table order of the script. tConfig and tPause are left out because
    // they have no rows.
    for (const char* t : {"tDays", "tHoliday", "tWorkplace", "tJob", "tNetwork", "tSequence", "tOperation"})
        expected << QString::fromLatin1(t) + QLatin1Char('_') + stamp + QStringLiteral(".csv");
    EXPECT_EQ(csvNames, expected);
    // Eight files are the seven CSV files plus the script; nothing else may be written there.
    EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("Export"))).entryList(QDir::Files).size(), 8);

    const QString script = ReadFile(r.script);
    // The script truncates all nine tables, empty ones included, in the same fixed order. A blank
    // line then separates the truncates from the inserts, so an import first empties everything a
    // backup covers.
    EXPECT_TRUE(script.startsWith(QStringLiteral(
        "truncate table tConfig;\ntruncate table tDays;\ntruncate table tHoliday;\ntruncate table tPause;\n"
        "truncate table tWorkplace;\ntruncate table tJob;\ntruncate table tNetwork;\ntruncate table "
        "tSequence;\n"
        "truncate table tOperation;\n\ninsert into tDays ( wd_type, wd_name, wd_intervals ) values \n")))
        << script.left(400).toStdString();
    // Each holiday row sits on its own line, rows are joined by commas, and the statement ends
    // with a semicolon and a line holding one space.
    EXPECT_TRUE(script.contains(
        QStringLiteral("\ninsert into tHoliday ( hd_day ) values \n('2030-01-01'),\n('2031-01-01');\n \n")));
    // An empty table gets its truncate but no insert at all.
    EXPECT_FALSE(script.contains(QStringLiteral("insert into tPause")));
    EXPECT_FALSE(script.contains(QStringLiteral("insert into tConfig")));
    // Every value is written as quoted text, the numbers included.
    EXPECT_TRUE(script.contains(
        QStringLiteral("('1','Job-1','2030-01-01 00:00:00','2030-01-02 00:00:00','0','0','100'),")))
        << script.toStdString();
    // The script keeps the day types' commas, quoted; the unquoted CSV turns them into points.
    EXPECT_TRUE(script.contains(QStringLiteral("('D','16hp','06:00-12:00, 12:30-18:00, 18:30-22:00'),")));
    const QString days =
        ReadFile(dir_.filePath(QStringLiteral("Export/tDays_") + stamp + QStringLiteral(".csv")));
    // The CSV header separates names with a comma and a space, while the values are unquoted and
    // separated by commas only.
    EXPECT_TRUE(days.startsWith(QStringLiteral("wd_type, wd_name, wd_intervals\nA,24h,06:00-06:00\n")));
    EXPECT_TRUE(days.contains(QStringLiteral("\nD,16hp,06:00-12:00. 12:30-18:00. 18:30-22:00\n")));
    const QString jobs =
        ReadFile(dir_.filePath(QStringLiteral("Export/tJob_") + stamp + QStringLiteral(".csv")));
    // In CSV the job dates appear as plain year-month-day and time texts, without quotes.
    EXPECT_TRUE(jobs.contains(QStringLiteral("\n1,Job-1,2030-01-01 00:00:00,2030-01-02 00:00:00,0,0,100\n")));
}

TEST_F(DataExchange, ExportThatCannotWriteLeavesNoScript) {
    GenerateSmall();
    // A file where the folder should be: nothing can be written.
    const QString blocked = dir_.filePath(QStringLiteral("blocked"));
    QFile f(blocked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ExportResult r;
    QString error;
    EXPECT_FALSE(ExportAllTables(db_->db(), blocked, kAt, true, &r, &error));
    EXPECT_FALSE(error.isEmpty());
    // A failed export reports no script path, so a caller cannot pick up a partial script.
    EXPECT_TRUE(r.script.isEmpty());
}

// Every column of the nine tables, row by row in key order: what a backup must
// bring back.
QStringList AllRows(const QSqlDatabase& db) {
    const char* const tables[][2] = {{"tconfig", "cf_code"},   {"tdays", "wd_type"},     {"tholiday", "hd_day"},
                                     {"tpause", "pa_id"},      {"tworkplace", "wkp_id"}, {"tjob", "job_id"},
                                     {"tnetwork", "net_id"},   {"tsequence", "seq_id"},  {"toperation", "opr_id"}};
    QStringList all;
    for (const auto& t : tables) {
        all << QString::fromLatin1(t[0]);
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("select * from %1 order by %2").arg(QLatin1String(t[0]), QLatin1String(t[1]))))
            << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.record().count(); ++c)
                row << q.record().fieldName(c) + QLatin1Char('=') +
                           (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
            all << row.join(QLatin1Char('|'));
        }
    }
    return all;
}

// The generated small set with a value in every column a user sets, awkward
// texts included, survives export → import unchanged.
TEST_F(DataExchange, RoundTripKeepsEveryValueOfTheNineTables) {
    GenerateSmall();
    // The added values hold quotes, backslashes, a trailing backslash, a quote-paren-comma
    // sequence that would end a values tuple, a semicolon, a newline, comment markers, an empty
    // string, fractional numbers and a NULL. The export has to quote and escape each of them so
    // that the import brings them back as they were.
    db_->exec(QStringLiteral(
        "insert into tworkplace (wkp_id, wkp_code, wkp_name, wkp_area, wkp_days, wkp_setting_cap) values "
        "(77, 'x''),(''y', 'O''Brien \\\\ back\\\\', NULL, 'AAAAA000', 0.5);"
        "update tworkplace set wkp_setting_cap = 2, wkp_prefer = 3.25 where wkp_id = 4;"
        "update tjob set job_name = 'ends with \\\\', job_disabled = 1, job_deadline = 1, job_prefer = 40 "
        "where job_id = 3;"
        "update toperation set opr_comment = 'check \"first\";\\nthen -- ship, /* not a comment */', "
        "opr_capacity = 2.5, opr_started = 1 where opr_id = 5;"
        "update toperation set opr_comment = '', opr_capacity = 0.75 where opr_id = 6;"
        "insert into tpause (pa_id, pa_ma, pa_day, pa_daytype) values (1, 77, '2030-02-01', '0');"
        "insert into tconfig (cf_code, cf_name, cf_value, cf_comment, cf_ix) values "
        "(2, 'Plan start', '2030-01-02 06:00', 'it''s kept', 2), (3, 'Visible days', 'AAAAAAAA', NULL, 3)"));
    const QStringList before = AllRows(db_->db());
    ExportResult r;
    QString error;
    ASSERT_TRUE(ExportAllTables(db_->db(), dir_.path(), kAt, true, &r, &error)) << error.toStdString();
    // Deletes rows, overwrites values and adds a holiday that is not in the backup. The import
    // must therefore remove rows as well as add them for the snapshots to match.
    db_->exec(QStringLiteral(
        "delete from tworkplace; delete from tjob; update toperation set opr_comment = null, opr_capacity = 1; "
        "delete from tconfig; insert into tholiday values ('2040-01-01')"));
    ASSERT_TRUE(ImportSqlScript(db_->db(), ReadFile(r.script), &error)) << error.toStdString();
    const QStringList after = AllRows(db_->db());
    EXPECT_EQ(after, before);
    // These are checked on their own because equal snapshots alone would also pass if the updates
    // above had never taken effect.
    for (const char* value : {"opr_capacity=2.5", "wkp_setting_cap=0.5", "opr_comment=check \"first\";\nthen"})
        EXPECT_TRUE(after.join(QLatin1Char('\n')).contains(QString::fromUtf8(value))) << value;
}

// A statement the server refuses half way: nothing of the script stays, the
// deletes before it included.
TEST_F(DataExchange, FailingImportKeepsTheTablesAsTheyWere) {
    GenerateSmall();
    const QStringList before = AllRows(db_->db());
    QString error;
    // Statement 4 repeats the holiday of statement 3 and so hits the duplicate key. The generated
    // toperation rows and the holidays must survive even though the truncates ran before it.
    EXPECT_FALSE(ImportSqlScript(db_->db(),
                                 QStringLiteral("truncate table tholiday;\ntruncate table toperation;\n"
                                                "insert into tholiday (hd_day) values ('2031-01-01');\n"
                                                "insert into tholiday (hd_day) values ('2031-01-01');\n"),
                                 &error));
    // Statements and lines are both counted from 1; here each statement has a line of its own.
    EXPECT_TRUE(error.contains(QStringLiteral("statement 4 (line 4) failed"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("Duplicate"))) << error.toStdString();
    EXPECT_EQ(AllRows(db_->db()), before);
}

// Only what an export writes gets through; everything else is refused before
// the first statement runs, naming the statement and its line.
TEST_F(DataExchange, ImportRefusesWhatAnExportNeverWrites) {
    // Dropped first, so that the check at the end shows the refused "create database" did not run,
    // rather than seeing a database left over from an earlier run.
    db_->exec(QStringLiteral("drop database if exists merota_other"));
    // Rows that the script's leading truncate would remove. Keeping them shows that no statement
    // ran, not even the accepted first one.
    db_->exec(QStringLiteral("insert into tholiday (hd_day) values ('2030-01-01'); "
                             "insert into tjob (job_id, job_name) values (1, 'kept')"));
    const QStringList before = AllRows(db_->db());
    const struct Case {
        const char* what;
        const char* statement;  // the second statement of the script, on lines 2..
    } cases[] = {
        {"create user", "create user 'intruder'@'%' identified by 'x'"},
        {"grant", "grant all on *.* to 'intruder'@'%'"},
        {"select into outfile", "select * from tjob into outfile '/tmp/merota-jobs.txt'"},
        {"load data infile", "load data infile '/etc/hostname' into table tjob"},
        {"create database", "create database merota_other"},
        {"drop table", "drop table tjob"},
        {"release the planning lock", "select release_lock('merota')"},
        {"insert into a table that is not a source table", "insert into tlang (tr_id, tr_val) values (1, 'x')"},
        {"delete from a table that is not a source table", "delete from s_save"},
        {"another database's table", "insert into mysql.user values (1)"},
        {"comment-hidden second statement", "insert into tholiday values ('2031-01-01') /*!; drop table tjob */"},
        {"executable comment of MariaDB", "insert into tholiday values ('2031-01-01') /*M!100000 , ('2032-01-01') */"},
        {"delete of some rows", "delete from tjob where job_id > 0"},
        {"insert from a select", "insert into tjob (job_id) select job_id + 100 from tjob"},
        {"a function as a value", "insert into tjob (job_id, job_name) values (2, load_file('/etc/hostname'))"},
        {"an expression as a value", "insert into tjob (job_id) values (1+1)"},
        {"update on a duplicate", "insert into tjob (job_id) values (1) on duplicate key update job_name = 'x'"},
        {"insert by set", "insert into tjob set job_id = 2"},
        {"a column that is not the table's", "insert into tjob (job_id, nosuch) values (2, 1)"},
        {"update", "update tjob set job_name = 'x'"},
        {"set a variable", "set @a = 1"},
        {"a text that does not end", "insert into tjob (job_id, job_name) values (2, 'open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const QString script = QStringLiteral("TRUNCATE TABLE tJob;\n\n") + QString::fromUtf8(c.statement) +
                               QStringLiteral(";\ninsert into tholiday values ('2033-01-01');\n");
        EXPECT_FALSE(ImportSqlScript(db_->db(), script, &error));
        // The refusal is reported as statement 2 although statement 1 is acceptable, so the whole
        // script is checked before anything is executed.
        EXPECT_TRUE(error.startsWith(QStringLiteral("statement 2 (line 3) refused"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("nothing was imported"))) << error.toStdString();
        EXPECT_EQ(AllRows(db_->db()), before);
    }
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select count(*) from information_schema.schemata where "
                                             "schema_name = 'merota_other'")),
              L({"0"}));
}

TEST_F(DataExchange, ImportReadsValuesAsTheServerWould) {
    struct Case {
        const char* what;
        const char* script;
        // Columns of a row are joined by spaces and rows by "/". Unset job_prefer reads 100, and
        // an unset name leaves an empty field between two spaces.
        const char* rows;  // tjob's job_id, job_name, job_prefer joined by "/"
    } cases[] = {
        {"any letter case, back quotes, no into", "DELETE FROM TJOB; INSERT `tJob` (`JOB_ID`, Job_Name) VALUE (1, 'a')",
         "1 a 100"},
        {"without a column list", "insert into tjob values (2,'b',NULL,NULL,'0','0','-1.5e1',0,0,0,NULL,NULL,NULL)",
         "2 b -15"},
        {"quotes and escapes", "insert into tjob (job_id, job_name) values (3, 'it''s \\'x\\' \\\\ \"q\"'), (4, \"d\"\"q\")",
         "3 it's 'x' \\ \"q\" 100/4 d\"q 100"},
        {"a text holding what looks like SQL", "insert into tjob (job_id, job_name) values (5, '); drop table tjob; --')",
         "5 ); drop table tjob; -- 100"},
        {"comments around", "-- a backup\n/* of jobs */ insert into tjob (job_id) values (6) # done", "6  100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the tables again so each case's rows stand alone; the first case's DELETE runs
        // on an already empty table.
        SetUp();
        QString error;
        ASSERT_TRUE(ImportSqlScript(db_->db(), QString::fromUtf8(c.script), &error)) << error.toStdString();
        EXPECT_EQ(Rows(db_->db(), QStringLiteral("select job_id, job_name, job_prefer from tjob order by job_id"))
                      .join(QLatin1Char('/')),
                  QString::fromUtf8(c.rows));
    }
    QString error;
    // A script holding only a comment has no statement and is refused rather than reported as an
    // empty success.
    EXPECT_FALSE(ImportSqlScript(db_->db(), QStringLiteral("-- nothing\n"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("no statement"))) << error.toStdString();
}

TEST_F(DataExchange, CsvWithHeaderIntoWorkplaces) {
    // Since clear defaults to true, this row is gone afterwards even though no line names id 1.
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name) values (1, 'old')"));
    CsvOptions o;
    o.separator = QStringLiteral(";");
    o.header = true;
    CsvImportResult r;
    // Header names are matched in any letter case, with spaces around them and in any order. 'Saw'
    // loses its single quotes, O'Brien and the tuple-like text are stored literally, and 1,5
    // becomes 1.5.
    ASSERT_TRUE(Import(QStringLiteral("tworkplace"),
                       QStringLiteral("WKP_NAME; wkp_id;wkp_days;wkp_capacity\n"
                                      "'Saw';7;AAAAA000;1,5\n"
                                      "O'Brien;8;AAAAA000;2\n"
                                      "\n"
                                      "x'),('y;9;AAAAA000;1\n"
                                      "Lathe;10;AAAAA000;1;extra\n"),
                       o, &r));
    // The empty line is neither imported nor counted as failed. Only the line with a fifth value
    // fails, because the header names four columns.
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.errors.trimmed(),
              QStringLiteral("5. the line has 5 values, the header names 4 columns (Line: Lathe;10;AAAAA000;1;extra)"));
    EXPECT_EQ(Rows(db_->db(),
                   QStringLiteral("select wkp_id, wkp_name, wkp_capacity from tworkplace order by wkp_id")),
              (L({"7 Saw 1.5", "8 O'Brien 2", "9 x'),('y 1"})));
}

TEST_F(DataExchange, CsvNamesAndNumbers) {
    struct Case {
        const char* name;
        const char* separator;
        bool header;
        const char* text;
        const char* rows;    // tworkplace after the import, rows joined by "/"
        const char* errors;  // start of the error text
    } cases[] = {
        {"unknown header name fails its lines", ",", true, "wkp_id,wkp_name,drop table tjob\n1,A,x\n2,B\n",
         "2 B 1", "1. unknown column drop table tjob (Field:drop table tjob Value:x)"},
        {"comma in a number with tabulator", "\t", false, "3\tcode\tC\t\t2,25\t1,5\tAAAAA000\n", "3 C 1.5",
         ""},
        {"without separator one value per line", "", false, "4\n5\n", "4  1/5  1", ""},
        {"values beyond the columns are ignored without header", ",", false,
         "6,code,F,area,1,3,AAAAA000,more,more\n", "6 F 3", ""},
        {"empty number keeps the default", ";", false, "7;;G;;;;AAAAA000\n", "7 G 1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        CsvOptions o;
        o.separator = QString::fromLatin1(c.separator);
        o.header = c.header;
        o.skipFirst = false;
        CsvImportResult r;
        Import(QStringLiteral("tWorkplace"), QString::fromLatin1(c.text), o, &r);
        EXPECT_EQ(
            Rows(db_->db(),
                 QStringLiteral("select wkp_id, wkp_name, wkp_capacity from tworkplace order by wkp_id"))
                .join(QLatin1Char('/')),
            QString::fromLatin1(c.rows));
        if (*c.errors)
            EXPECT_TRUE(r.errors.startsWith(QString::fromLatin1(c.errors))) << r.errors.toStdString();
        else
            EXPECT_EQ(r.errors, QString());
        // A failed line must appear exactly when an error text is expected.
        EXPECT_EQ(r.failed > 0, *c.errors != 0);
    }
}

TEST_F(DataExchange, CsvIntoJobsWithoutHeader) {
    CsvOptions o;
    o.skipFirst = false;
    const QString path = dir_.filePath(QStringLiteral("jobs.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The first line has an empty stop date. The second line's start day does not exist in its
    // month, so that line fails. The third has a double-quoted name and a start time without
    // seconds.
    f.write(
        "1,A,01.02.2020,,0,0,100\n"
        "2,B,31.02.2020,05.02.2020,0,0,100\n"
        "3,\"C\",2020-03-01 06:30,2020-03-05,0,1,50\n");
    f.close();
    const QString log = dir_.filePath(QString::fromLatin1(kCsvErrorLog));
    CsvImportResult r;
    QString error;
    ASSERT_TRUE(
        ImportCsvFile(db_->db(), *FindSourceTable(QStringLiteral("tJob")), path, o, true, log, &r, &error))
        << error.toStdString();
    EXPECT_EQ(r.imported, 2);
    // The empty stop date reads back as the column's stored default, and the impossible date
    // rejects its whole line.
    EXPECT_EQ(Rows(db_->db(),
                   QStringLiteral("select job_id, job_name, job_start, job_stop, job_deadline, job_prefer "
                                  "from tjob order by job_id")),
              (L({"1 A 2020-02-01T00:00:00.000 1990-01-01T00:00:00.000 0 100",
                  "3 C 2020-03-01T06:30:00.000 2020-03-05T00:00:00.000 1 50"})));
    const QString text = ReadFile(log);
    // The log names the table first, then numbered entries, each naming the field and value that
    // failed.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Import tJob\n1. "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" (Field:job_start Value:31.02.2020)\n"))) << text.toStdString();

    // A clean import leaves no old log behind.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("4,D,01.02.2020,02.02.2020,0,0,100\n");
    f.close();
    ASSERT_TRUE(
        ImportCsvFile(db_->db(), *FindSourceTable(QStringLiteral("tJob")), path, o, true, log, &r, &error));
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select job_id from tjob")), L({"4"}));
}

// A file of which no line can be read leaves the table as it was, whatever
// went wrong with it; the message names the separator.
TEST_F(DataExchange, CsvWithoutAReadableLineKeepsTheTable) {
    const struct Case {
        const char* what;
        QByteArray bytes;
        bool header;
        const char* error;
    } cases[] = {
        {"';' file read with ','", "7;Saw;AAAAA000\n8;Drill;AAAAA000\n", false, "no line could be read with separator ','"},
        {"empty file", "", false, "no line could be read with separator ','"},
        {"header only", "wkp_id,wkp_name\n", true, "no line could be read with separator ','"},
        {"UTF-16 without byte-order mark", QByteArray("7\0,\0S\0a\0w\0\n\0", 12), false, "the file is not text"},
        {"binary garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x01\x02\xff\xfe", 20), false, "the file is not text"},
        {"every line refused", "x,Saw\ny,Drill\n", false, "no line could be read with separator ','"},
    };
    const SourceTable& wp = *FindSourceTable(QStringLiteral("tWorkplace"));
    const QString path = dir_.filePath(QStringLiteral("in.csv"));
    const QString log = dir_.filePath(QString::fromLatin1(kCsvErrorLog));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db_->exec(QStringLiteral("delete from tworkplace; insert into tworkplace (wkp_id, wkp_name) values (1, 'a'), (2, 'b')"));
        WriteBytes(path, c.bytes);
        // Stops the case if WriteBytes could not write the file.
        ASSERT_FALSE(HasFatalFailure());
        CsvOptions o;
        o.skipFirst = false;
        o.header = c.header;
        CsvImportResult r;
        QString error;
        EXPECT_FALSE(ImportCsvFile(db_->db(), wp, path, o, true, log, &r, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        // Nothing readable means no row was replaced and the earlier delete did not happen either:
        // rows 1 and 2 stay.
        EXPECT_EQ(r.replaced, 0);
        EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_id from tworkplace order by wkp_id")), L({"1", "2"}));
    }
}

// What is not a file of a readable size is refused before it is read: a pipe
// without a writer would hold the import for ever, a huge file fill memory.
TEST_F(DataExchange, ImportsReadOnlyFilesOfAReadableSize) {
    const QString fifo = dir_.filePath(QStringLiteral("pipe.csv"));
    // Opening this pipe for reading would wait for a writer that never comes, so the import must
    // refuse it without reading.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString huge = dir_.filePath(QStringLiteral("huge.csv"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte past 1 GiB, just over the 1024 MiB limit named in the expected error.
        ASSERT_TRUE(f.resize((qint64{1} << 30) + 1));  // sparse: no disk taken
    }
    const struct Case {
        const char* what;
        QString path;
        const char* error;
    } cases[] = {
        {"a pipe", fifo, "it is not a regular file"},
        {"a folder", dir_.path(), "it is not a regular file"},
        {"more than 1 GiB", huge, "more than an import takes (1024 MiB)"},
    };
    const SourceTable& wp = *FindSourceTable(QStringLiteral("tWorkplace"));
    const QString log = dir_.filePath(QString::fromLatin1(kCsvErrorLog));
    db_->exec(QStringLiteral("delete from tworkplace; insert into tworkplace (wkp_id, wkp_name) values (1, 'a')"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CsvImportResult r;
        QString error;
        // The CSV and SQL file imports apply the same checks to the path before reading.
        EXPECT_FALSE(ImportCsvFile(db_->db(), wp, c.path, CsvOptions(), true, log, &r, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        error.clear();
        EXPECT_FALSE(ImportSqlFile(db_->db(), c.path, &error));
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << error.toStdString();
        EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_id from tworkplace")), L({"1"}));
    }
}

// Central European names arrive whole from each encoding a user's file may have.
TEST_F(DataExchange, CsvFilesInEachEncodingKeepTheirLetters) {
    // The accented letters all exist in Windows-1250 as well as in Unicode, so each encoding below
    // can carry them.
    const QString name = QStringLiteral("Plze\u0148 \u017D\u010F\u00E1r");
    const QString line = QStringLiteral("9,") + name + QStringLiteral("\n");
    // Confirms that this Qt build knows the code page; without it the Windows-1250 case would test
    // nothing.
    QStringDecoder probe("windows-1250");
    ASSERT_TRUE(probe.isValid());
    QStringEncoder cp1250("windows-1250"), utf16le(QStringEncoder::Utf16LE), utf16be(QStringEncoder::Utf16BE);
    const struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"UTF-8", line.toUtf8()},
        {"UTF-8 with byte-order mark", QByteArray("\xEF\xBB\xBF") + line.toUtf8()},
        {"UTF-16 LE with byte-order mark", QByteArray("\xFF\xFE") + QByteArray(utf16le.encode(line))},
        {"UTF-16 BE with byte-order mark", QByteArray("\xFE\xFF") + QByteArray(utf16be.encode(line))},
        {"Windows-1250", QByteArray(cp1250.encode(line))},
    };
    const QString path = dir_.filePath(QStringLiteral("names.csv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(path, c.bytes);
        ASSERT_FALSE(HasFatalFailure());
        CsvOptions o;
        o.skipFirst = false;
        CsvImportResult r;
        QString error;
        ASSERT_TRUE(ImportCsvFile(db_->db(), *FindSourceTable(QStringLiteral("tWorkplace")), path, o, true,
                                  dir_.filePath(QString::fromLatin1(kCsvErrorLog)), &r, &error))
            << error.toStdString();
        // Without a header the second value lands in wkp_code, as in the tab case above.
        EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_id, wkp_code from tworkplace")),
                  QStringList{QStringLiteral("9 ") + name});
    }
}

// The connection dies half way through the lines: the delete and the lines
// before are rolled back with it.
TEST_F(DataExchange, LostConnectionLeavesTheTableAsItWas) {
    db_->exec(QStringLiteral("insert into tholiday (hd_day) values ('2030-01-01'), ('2030-12-25')"));
    // A second connection, so the kill issued through db_ ends only the importer's session while
    // db_ stays usable for the checks.
    Connection importer(QStringLiteral("importer"));
    QString error;
    ASSERT_TRUE(importer.open(db_->settings(), &error)) << error.toStdString();
    QSqlQuery id(importer.db());
    ASSERT_TRUE(id.exec(QStringLiteral("select connection_id()")) && id.next());
    const QString killer = QStringLiteral("kill ") + id.value(0).toString();

    CsvOptions o;
    o.skipFirst = false;
    CsvImportResult r;
    const bool ok = ImportCsv(importer.db(), *FindSourceTable(QStringLiteral("tHoliday")),
                              QStringLiteral("2031-01-01\n2031-01-02\n2031-01-03\n2031-01-04\n"), o, true, &r,
                              &error, [&](int line, int) {
                                  if (line == 2) db_->exec(killer);
                              });
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    // Read through the surviving connection: both old holidays are back and none of the new lines
    // are there.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select hd_day from tholiday order by hd_day")),
              (L({"2030-01-01", "2030-12-25"})));
}

TEST_F(DataExchange, EditsGoToOwnColumnsByKey) {
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name) values (1, 'a'), (2, 'b')"));
    const SourceTable& wp = *FindSourceTable(QStringLiteral("tworkplace"));
    QString error;
    EXPECT_TRUE(
        UpdateTableValue(db_->db(), wp, 2, QStringLiteral("WKP_NAME"), QStringLiteral("O'B"), &error));
    // A column text carrying SQL is refused because it is no column of the table; row 1 keeps 'a'.
    EXPECT_FALSE(UpdateTableValue(db_->db(), wp, 2, QStringLiteral("wkp_name=1 where 1=1 or wkp_name"),
                                  QStringLiteral("x"), &error));
    EXPECT_FALSE(UpdateTableValue(db_->db(), *FindSourceTable(QStringLiteral("tHoliday")),
                                  QStringLiteral("2030-01-01"), QStringLiteral("hd_day"),
                                  QStringLiteral("2030-01-02"), &error));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_name from tworkplace order by wkp_id")),
              (L({"a", "O'B"})));
    // The prefix differs by table: opr_ for toperation, but empty for tworkplace although its
    // columns begin with wkp_.
    EXPECT_EQ(FindSourceTable(QStringLiteral("toperation"))->prefix(), QStringLiteral("opr_"));
    EXPECT_EQ(wp.prefix(), QString());
    // A name with text appended is not trimmed to a known table; the lookup gives null.
    EXPECT_EQ(FindSourceTable(QStringLiteral("tjob; drop table tjob")), nullptr);
    // A list entry with surrounding spaces and a number in brackets resolves to the same table as
    // the name looked up in any letter case.
    EXPECT_EQ(SourceTableOfEntry(QStringLiteral(" tSequence (9) ")),
              FindSourceTable(QStringLiteral("TSEQUENCE")));
}

}  // namespace
}  // namespace merota
