// Export and import of the source tables on a real database.
#include "engine/dataexchange.h"

#include "db/connection.h"
#include "engine/jobunit.h"
#include "engine/testdata.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::Rows;

constexpr int kYear = 2030;
const QDateTime kAt(QDate(2026, 12, 13), QTime(5, 6, 7, 89));

QStringList L(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* t : texts) list << QString::fromUtf8(t);
    return list;
}

QString ReadFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(f.readAll());
}

class DataExchange : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from tconfig; delete from tdays; delete from tholiday; delete from tpause; "
            "delete from tworkplace; delete from tjob; delete from tnetwork; delete from tsequence; "
            "delete from toperation"));
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
    }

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

    bool Import(const QString& table, const QString& text, const CsvOptions& options, CsvImportResult* result,
                bool clear = true) {
        QString error;
        const bool ok = ImportCsv(db_->db(), *FindSourceTable(table), text, options, clear, result, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    }

    TF_JobUnit engine_;
    QTemporaryDir dir_;
};

TEST_F(DataExchange, ExportAfterTheSmallSet) {
    GenerateSmall();
    ExportResult r;
    QString error;
    ASSERT_TRUE(ExportAllTables(db_->db(), dir_.filePath(QStringLiteral("Export")), kAt, true, &r, &error))
        << error.toStdString();
    const QString stamp = QStringLiteral("2026_12_13_05_06_07_089");
    EXPECT_EQ(r.script, dir_.filePath(QStringLiteral("Export/Export_") + stamp + QStringLiteral(".sql")));
    QStringList csvNames;
    for (const QString& f : r.csvFiles) csvNames << QFileInfo(f).fileName();
    // tConfig and tPause are empty: no file.
    QStringList expected;
    for (const char* t : {"tDays", "tHoliday", "tWorkplace", "tJob", "tNetwork", "tSequence", "tOperation"})
        expected << QString::fromLatin1(t) + QLatin1Char('_') + stamp + QStringLiteral(".csv");
    EXPECT_EQ(csvNames, expected);
    EXPECT_EQ(QDir(dir_.filePath(QStringLiteral("Export"))).entryList(QDir::Files).size(), 8);

    const QString script = ReadFile(r.script);
    EXPECT_TRUE(script.startsWith(QStringLiteral(
        "truncate table tConfig;\ntruncate table tDays;\ntruncate table tHoliday;\ntruncate table tPause;\n"
        "truncate table tWorkplace;\ntruncate table tJob;\ntruncate table tNetwork;\ntruncate table "
        "tSequence;\n"
        "truncate table tOperation;\n\ninsert into tDays ( wd_type, wd_name, wd_intervals ) values \n")))
        << script.left(400).toStdString();
    EXPECT_TRUE(script.contains(
        QStringLiteral("\ninsert into tHoliday ( hd_day ) values \n('2030-01-01'),\n('2031-01-01');\n \n")));
    EXPECT_FALSE(script.contains(QStringLiteral("insert into tPause")));
    EXPECT_FALSE(script.contains(QStringLiteral("insert into tConfig")));
    EXPECT_TRUE(script.contains(
        QStringLiteral("('1','Job-1','2030-01-01 00:00:00','2030-01-02 00:00:00','0','0','100'),")))
        << script.toStdString();
    // The script keeps the day types' commas, quoted; the unquoted CSV turns them into points.
    EXPECT_TRUE(script.contains(QStringLiteral("('D','16hp','06:00-12:00, 12:30-18:00, 18:30-22:00'),")));
    const QString days =
        ReadFile(dir_.filePath(QStringLiteral("Export/tDays_") + stamp + QStringLiteral(".csv")));
    EXPECT_TRUE(days.startsWith(QStringLiteral("wd_type, wd_name, wd_intervals\nA,24h,06:00-06:00\n")));
    EXPECT_TRUE(days.contains(QStringLiteral("\nD,16hp,06:00-12:00. 12:30-18:00. 18:30-22:00\n")));
    const QString jobs =
        ReadFile(dir_.filePath(QStringLiteral("Export/tJob_") + stamp + QStringLiteral(".csv")));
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
    EXPECT_TRUE(r.script.isEmpty());
}

TEST_F(DataExchange, RoundTripKeepsEveryExportedValue) {
    GenerateSmall();
    db_->exec(QStringLiteral(
        "insert into tworkplace (wkp_id, wkp_code, wkp_name, wkp_area, wkp_days) values "
        "(77, 'x''),(''y', 'O''Brien \\\\ back\\\\', NULL, 'AAAAA000');"
        "update tjob set job_name = 'ends with \\\\' where job_id = 3;"
        "insert into tpause (pa_id, pa_ma, pa_day, pa_daytype) values (1, 77, '2030-02-01', '0');"
        "insert into tconfig (cf_code, cf_name, cf_value, cf_ix) values (3, 'Visible days', 'AAAAAAAA', 3)"));
    const QStringList before = Exported();
    ASSERT_TRUE(before.contains(QStringLiteral("77|x'),('y|O'Brien \\ back\\|<null>|1|1|AAAAA000")))
        << before.join(QLatin1Char('\n')).toStdString();

    ExportResult r;
    QString error;
    ASSERT_TRUE(ExportAllTables(db_->db(), dir_.path(), kAt, true, &r, &error)) << error.toStdString();
    db_->exec(QStringLiteral(
        "delete from tworkplace; delete from tjob; delete from toperation; delete from tconfig"));
    ASSERT_TRUE(ImportSqlScript(db_->db(), ReadFile(r.script), &error)) << error.toStdString();
    EXPECT_EQ(Exported(), before);
}

TEST_F(DataExchange, FailingScriptStopsAtItsStatement) {
    db_->exec(QStringLiteral("insert into tholiday (hd_day) values ('2030-01-01')"));
    QString error;
    EXPECT_FALSE(ImportSqlScript(db_->db(),
                                 QStringLiteral("delete from tholiday; insert into tholiday (hd_day) values "
                                                "('2031-01-01'); insert into nosuchtable values (1); "
                                                "insert into tholiday (hd_day) values ('2032-01-01');"),
                                 &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nosuchtable"))) << error.toStdString();
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select hd_day from tholiday")), L({"2031-01-01"}));
}

TEST_F(DataExchange, CsvWithHeaderIntoWorkplaces) {
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name) values (1, 'old')"));
    CsvOptions o;
    o.separator = QStringLiteral(";");
    o.header = true;
    CsvImportResult r;
    ASSERT_TRUE(Import(QStringLiteral("tworkplace"),
                       QStringLiteral("WKP_NAME; wkp_id;wkp_days;wkp_capacity\n"
                                      "'Saw';7;AAAAA000;1,5\n"
                                      "O'Brien;8;AAAAA000;2\n"
                                      "\n"
                                      "x'),('y;9;AAAAA000;1\n"
                                      "Lathe;10;AAAAA000;1;extra\n"),
                       o, &r));
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(r.failed, 1);
    EXPECT_TRUE(r.errors.startsWith(QStringLiteral("5. "))) << r.errors.toStdString();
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
        EXPECT_EQ(r.failed > 0, *c.errors != 0);
    }
}

TEST_F(DataExchange, CsvIntoJobsWithoutHeader) {
    CsvOptions o;
    o.skipFirst = false;
    const QString path = dir_.filePath(QStringLiteral("jobs.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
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
    EXPECT_EQ(Rows(db_->db(),
                   QStringLiteral("select job_id, job_name, job_start, job_stop, job_deadline, job_prefer "
                                  "from tjob order by job_id")),
              (L({"1 A 2020-02-01T00:00:00.000 1990-01-01T00:00:00.000 0 100",
                  "3 C 2020-03-01T06:30:00.000 2020-03-05T00:00:00.000 1 50"})));
    const QString text = ReadFile(log);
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

// The connection dies half way through the lines: the delete and the lines
// before are rolled back with it.
TEST_F(DataExchange, LostConnectionLeavesTheTableAsItWas) {
    db_->exec(QStringLiteral("insert into tholiday (hd_day) values ('2030-01-01'), ('2030-12-25')"));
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
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select hd_day from tholiday order by hd_day")),
              (L({"2030-01-01", "2030-12-25"})));
}

TEST_F(DataExchange, EditsGoToOwnColumnsByKey) {
    db_->exec(QStringLiteral("insert into tworkplace (wkp_id, wkp_name) values (1, 'a'), (2, 'b')"));
    const SourceTable& wp = *FindSourceTable(QStringLiteral("tworkplace"));
    QString error;
    EXPECT_TRUE(
        UpdateTableValue(db_->db(), wp, 2, QStringLiteral("WKP_NAME"), QStringLiteral("O'B"), &error));
    EXPECT_FALSE(UpdateTableValue(db_->db(), wp, 2, QStringLiteral("wkp_name=1 where 1=1 or wkp_name"),
                                  QStringLiteral("x"), &error));
    EXPECT_FALSE(UpdateTableValue(db_->db(), *FindSourceTable(QStringLiteral("tHoliday")),
                                  QStringLiteral("2030-01-01"), QStringLiteral("hd_day"),
                                  QStringLiteral("2030-01-02"), &error));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_name from tworkplace order by wkp_id")),
              (L({"a", "O'B"})));
    EXPECT_EQ(FindSourceTable(QStringLiteral("toperation"))->prefix(), QStringLiteral("opr_"));
    EXPECT_EQ(wp.prefix(), QString());
    EXPECT_EQ(FindSourceTable(QStringLiteral("tjob; drop table tjob")), nullptr);
    EXPECT_EQ(SourceTableOfEntry(QStringLiteral(" tSequence (9) ")),
              FindSourceTable(QStringLiteral("TSEQUENCE")));
}

}  // namespace
}  // namespace merota
