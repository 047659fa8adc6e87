/*
 * Tests Connection against the test database. ConnectDatabase reads Merota.ini from the given
 * folder and refuses settings that name no server or an unusable database, reporting every failure
 * as a message box. On success it runs a merota_install.sql found there and renames it once it
 * succeeds. DBUpdate and RunScriptFile run update scripts and rename each finished one with a
 * ScriptDonePrefix time stamp. UpgradeSaveTable brings an older schema up to date and must be safe
 * to repeat. Each test gets an empty temporary folder and a recording sink, so the boxes can be
 * counted and read.
 */
#include "db/connection.h"

#include "common/messages.h"
#include "db/install.h"
#include "testdb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace merota {
namespace {

using test::TestDatabase;

// Truncates, so a loop can rewrite the same settings file. A failing ASSERT ends only this helper,
// not the calling test.
void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
}

class ConnectionTest : public test::DatabaseSuite {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // folder_ keeps a trailing slash because path() and the stamped script names are built by
        // appending straight onto it.
        folder_ = dir_.path() + QLatin1Char('/');
    }
    QString path(const char* name) const { return folder_ + QString::fromLatin1(name); }
    QStringList files() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir dir_;
    QString folder_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
};

TEST_F(ConnectionTest, MissingSettingsFileNamesItsPath) {
    Connection c(QStringLiteral("t-missing"));
    EXPECT_FALSE(c.ConnectDatabase(folder_));
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    // The whole box text is the full path of the missing file.
    EXPECT_EQ(sink_->boxes[0].text, path("Merota.ini"));
    EXPECT_FALSE(c.isOpen());
}

TEST_F(ConnectionTest, BadServerValuesFailWithMessage21) {
    const char* files[] = {
        "[MySQL]\nMYSQL=1\nserver=127.0.0.1\ndatabase=merota\nport=33o6\n",  // not a number: no fallback to 3306
        "[MySQL]\nMYSQL=1\nserver=127.0.0.1\ndatabase=merota\nport=1\n",  // nobody listens there
    };
    // Each settings file must make ConnectDatabase fail with exactly one box that starts with
    // message 21.
    for (const char* text : files) {
        sink_->boxes.clear();
        writeFile(path("Merota.ini"), QString::fromLatin1(text));
        Connection c(QStringLiteral("t-bad"));
        EXPECT_FALSE(c.ConnectDatabase(folder_)) << text;
        ASSERT_EQ(sink_->boxes.size(), 1u) << text;
        EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("(21) Error  connect to database - Exit"))) << text;
    }
}

// A listener that takes the connection and never says a word: the program
// gives up after the handshake's wait and says where it tried and how long.
TEST_F(ConnectionTest, AServerThatNeverAnswersIsGivenUpNamingItAndTheWait) {
    // The listener is bound to loopback with port 0, so the system picks a free port, which
    // getsockname reads back. The kernel completes the client's connection into the backlog, but
    // no byte is ever sent on it.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int port = ntohs(addr.sin_port);
    writeFile(path("Merota.ini"),
              QStringLiteral("[MySQL]\nMYSQL=1\nserver=127.0.0.1\ndatabase=merota\nport=%1\n").arg(port));
    Connection c(QStringLiteral("t-silent"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.ConnectDatabase(folder_));
    // The bound is three times kConnectTimeoutSeconds, in milliseconds. With a 10 s timeout, for
    // example, the call must fail within 30000 ms, so a connect that waits out its timeout passes
    // and one that hangs does not.
    EXPECT_LT(clock.elapsed(), 3000 * kConnectTimeoutSeconds);
    ::close(listener);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    // The box must name the server, the port and the wait, so the user can tell where and how long
    // it tried.
    EXPECT_TRUE(sink_->boxes[0].text.contains(
        QStringLiteral("server 127.0.0.1, port %1 (a connection waits at most %2 s").arg(port).arg(kConnectTimeoutSeconds)))
        << sink_->boxes[0].text.toStdString();
}

TEST_F(ConnectionTest, SettingsWithoutAServerOrAUsableDatabaseAreRefusedBeforeConnecting) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"[MySQL]\ndatabase=merota\nuser=root\n", "names no database server"},
        {"", "names no database server"},
        {"[MySQL]\nMYSQL=1\nserver=127.0.0.1\ndatabase=\n", "names no database"},
        {"[MySQL]\nMYSQL=1\nserver=127.0.0.1\ndatabase=a`b\n", "\"a`b\" cannot be used"},
    };
    // Each case, including an empty file and a database name holding a backtick, must fail with
    // one error box. The box starts with the settings path and a CRLF and then says what is wrong,
    // and the connection stays closed.
    for (const auto& c : cases) {
        sink_->boxes.clear();
        writeFile(path("Merota.ini"), QString::fromLatin1(c.text));
        Connection conn(QStringLiteral("t-unusable"));
        EXPECT_FALSE(conn.ConnectDatabase(folder_)) << c.text;
        ASSERT_EQ(sink_->boxes.size(), 1u) << c.text;
        EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
        // Where the file is, and what is wrong with it.
        EXPECT_TRUE(sink_->boxes[0].text.startsWith(path("Merota.ini") + QStringLiteral("\r\n"))) << c.text;
        EXPECT_TRUE(sink_->boxes[0].text.contains(QLatin1String(c.says))) << sink_->boxes[0].text.toStdString();
        EXPECT_FALSE(conn.isOpen());
    }
}

TEST_F(ConnectionTest, ConnectsAndRunsTheInstallScriptOnce) {
    // settingsFileText points at the suite's database, and the install script is generated for
    // that same database name.
    writeFile(path("Merota.ini"), db_->settingsFileText());
    writeFile(path("merota_install.sql"), InstallScriptText(db_->name()));
    Connection c(QStringLiteral("t-ok"));
    ASSERT_TRUE(c.ConnectDatabase(folder_));
    EXPECT_TRUE(c.isOpen());
    EXPECT_EQ(c.fServer(), kServerMySql);
    EXPECT_EQ(c.db().databaseName(), db_->name());
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Information);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("File merota_install.sql execute OK"));
    // After a successful run the install script is renamed to merota_ok_install.sql, so the folder
    // holds only these two files and the script does not run again.
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Merota.ini"), QStringLiteral("merota_ok_install.sql")}));

    // Connecting again while open reports 24m, then reconnects.
    sink_->boxes.clear();
    // A second call on an open connection still returns true but shows message 24. No install box
    // follows, because the script was renamed.
    EXPECT_TRUE(c.ConnectDatabase(folder_));
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].text, QStringLiteral("(24) Connection is inactive, error before start"));
}

TEST_F(ConnectionTest, FailingInstallScriptIsReportedAndTheConnectionStillOpens) {
    writeFile(path("Merota.ini"), db_->settingsFileText());
    // The second statement fails, so the box starts with the install-script heading, the
    // connection still opens, and the script keeps its original name.
    writeFile(path("merota_install.sql"), QStringLiteral("select 1;\nselect * from no_such_db.no_such_table;"));
    Connection c(QStringLiteral("t-badinstall"));
    EXPECT_TRUE(c.ConnectDatabase(folder_));
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("Merota_install.sql file execute:\r\n")));
    EXPECT_TRUE(QFile::exists(path("merota_install.sql")));
}

TEST_F(ConnectionTest, UpdateScriptsRunOnceAndKeepTheirNameOnFailure) {
    writeFile(path("Merota.ini"), db_->settingsFileText());
    Connection c(QStringLiteral("t-update"));
    ASSERT_TRUE(c.ConnectDatabase(folder_));
    // Codes 90 and 91 are cleared so that the count below sees only the rows the scripts insert.
    db_->exec(QStringLiteral("delete from tconfig where cf_code in (90, 91)"));
    writeFile(path("update_db_tlang.sql"), QStringLiteral("insert into no_such_table values (1);"));
    writeFile(path("update_db3.sql"),
              QStringLiteral("-- third; update\ninsert into tconfig (cf_code, cf_value, cf_ix) values (90, 'a;b', 90);"));
    writeFile(path("update_db10.sql"), QStringLiteral("insert into tconfig (cf_code, cf_ix) values (91, 91);"));
    const QDateTime before = QDateTime::currentDateTime();
    // update_db_tlang.sql fails, while update_db3.sql and update_db10.sql succeed. Only the
    // failure gets a box, and both successes are renamed with a stamp.
    c.DBUpdate(folder_);

    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("File:update_db_tlang.sql\r\n")));
    QSqlQuery q(c.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from tconfig where cf_code in (90, 91)")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);

    const QStringList after = files();
    EXPECT_TRUE(after.contains(QStringLiteral("update_db_tlang.sql")));
    EXPECT_FALSE(after.contains(QStringLiteral("update_db3.sql")));
    EXPECT_EQ(after.filter(QStringLiteral("_update_db3.sql")).size(), 1);
    EXPECT_EQ(after.filter(QStringLiteral("_update_db10.sql")).size(), 1);
    const QString renamed = after.filter(QStringLiteral("_update_db3.sql")).first();
    // The stamp is the first 19 characters, in yyyy_MM_dd_hh_mm_ss. It must not lie after the
    // current time and may lie at most one second after the moment before DBUpdate began.
    const QDateTime stamp =
        QDateTime::fromString(renamed.left(19), QStringLiteral("yyyy_MM_dd_hh_mm_ss"));
    EXPECT_GE(stamp.secsTo(QDateTime::currentDateTime()), 0);
    EXPECT_LE(before.secsTo(stamp), 1);

    // A second run finds nothing new to do but the failing script.
    sink_->boxes.clear();
    // The renamed scripts no longer match, so only update_db_tlang.sql runs again and fails with a
    // single box.
    c.DBUpdate(folder_);
    EXPECT_EQ(sink_->boxes.size(), 1u);
}

TEST_F(ConnectionTest, UpdateScriptThatCannotBeRenamedIsReported) {
    writeFile(path("Merota.ini"), db_->settingsFileText());
    Connection c(QStringLiteral("t-rename"));
    ASSERT_TRUE(c.ConnectDatabase(folder_));
    writeFile(path("update_db.sql"), QStringLiteral("select 1;"));
    // Occupy every name the script could get in the next seconds.
    const QDateTime now = QDateTime::currentDateTime();
    // Stamped names are filled from one second before now to 29 seconds after, so whichever second
    // the rename falls in, its target already exists.
    for (int s = -1; s < 30; ++s)
        writeFile(folder_ + ScriptDonePrefix(now.addSecs(s)) + QStringLiteral("update_db.sql"), QString());
    // RunScriptFile reports failure, and its box starts with the file name and mentions running
    // again.
    EXPECT_FALSE(c.RunScriptFile(folder_, QStringLiteral("update_db.sql")));
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("File:update_db.sql\r\n")));
    EXPECT_TRUE(sink_->boxes[0].text.contains(QStringLiteral("run again")));
}

TEST(ScriptDonePrefix, IsTheLocalTimeStamp) {
    // The prefix is the local date and time, zero-padded, with each part followed by an
    // underscore. For example, 2020-04-14 09:30:00 gives 2020_04_14_09_30_00_.
    EXPECT_EQ(ScriptDonePrefix(QDateTime(QDate(2020, 4, 14), QTime(9, 30, 0))) + QStringLiteral("update_db3.sql"),
              QStringLiteral("2020_04_14_09_30_00_update_db3.sql"));
}

TEST_F(ConnectionTest, UpgradeSaveTableAddsTheTaskColumnOnce) {
    // This test uses a database of its own, so dropping s_task does not disturb the shared suite
    // database.
    TestDatabase own(QStringLiteral("upgrade"));
    own.exec(QStringLiteral("alter table s_save drop column s_task"));
    // An empty string means success, and the second call must also succeed once the column exists.
    EXPECT_EQ(own.connection().UpgradeSaveTable(), QString());
    EXPECT_EQ(own.connection().UpgradeSaveTable(), QString());
    QSqlQuery q(own.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select * from s_save")));
    EXPECT_GE(q.record().indexOf(QStringLiteral("s_task")), 0);
}

TEST_F(ConnectionTest, UpgradeMovesTheWorkingTablesOfAnOlderDatabaseIntoMemory) {
    TestDatabase own(QStringLiteral("upgrade_engines"));
    // An older database: working tables on InnoDB, one moved by a plain ALTER
    // (hash keys, useless for a prefix), a row of a source table to keep.
    for (const QString& table : MemoryWorkTables())
        own.exec(QStringLiteral("alter table %1 engine=InnoDB").arg(table));
    own.exec(QStringLiteral("alter table t_cpm engine=MEMORY"));
    // ix_toperation_wkp is cut down to its first column, so the upgrade has to rebuild it with all
    // three.
    own.exec(QStringLiteral("alter table toperation drop key ix_toperation_wkp, add key ix_toperation_wkp (opr_wkp_id)"));
    own.exec(QStringLiteral("insert into tjob (job_id, job_name) values (7, 'kept')"));
    // The tjob row must survive the upgrade, while the t_nt row sits in a working table.
    own.exec(QStringLiteral("insert into t_nt (nt_id) values (1)"));

    // The upgrade runs twice to show that a second pass over an upgraded database also succeeds.
    EXPECT_EQ(own.connection().UpgradeSaveTable(), QString());
    EXPECT_EQ(own.connection().UpgradeSaveTable(), QString());

    auto engines = [&] {
        QStringList rows;
        QSqlQuery q(own.db());
        EXPECT_TRUE(q.exec(QStringLiteral("select lower(table_name), engine from information_schema.tables where "
                                          "table_schema=database() and lower(table_name) in ('t_nt','t_op','t_nd',"
                                          "'t_cpm','m_job','m_jobnt','m_net_tmp','m_scheduled','tjob','s_save') "
                                          "order by 1")));
        while (q.next()) rows << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
        return rows;
    };
    // The working tables must end up MEMORY, while m_scheduled, s_save and tjob stay InnoDB.
    const QString want = QStringLiteral(
        "m_job MEMORY|m_jobnt MEMORY|m_net_tmp MEMORY|m_scheduled InnoDB|s_save InnoDB|tjob InnoDB|t_cpm MEMORY|"
        "t_nd MEMORY|t_nt MEMORY|t_op MEMORY");
    EXPECT_EQ(engines().join(QLatin1Char('|')).toStdString(), want.toStdString());
    QSqlQuery q(own.db());
    ASSERT_TRUE(q.exec(QStringLiteral("select index_type from information_schema.statistics where "
                                      "table_schema=database() and table_name='t_cpm' and index_name='ix_t_cpm_job' "
                                      "and seq_in_index=1")) &&
                q.next());
    // t_cpm's job index must now be a BTREE index.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("BTREE"));
    ASSERT_TRUE(q.exec(QStringLiteral("select job_name from tjob where job_id=7")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("kept"));
    ASSERT_TRUE(q.exec(QStringLiteral("select group_concat(column_name order by seq_in_index) from "
                                      "information_schema.statistics where table_schema=database() and "
                                      "table_name='toperation' and index_name='ix_toperation_wkp'")) &&
                q.next());
    // The toperation index gets back all three columns in their order.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("opr_wkp_id,opr_started,opr_td"));
}

TEST_F(ConnectionTest, InstallScriptIsIdempotentAndNamesTheDatabase) {
    const QString script = InstallScriptText(QStringLiteral("other_db"));
    // The script creates and selects the database named in its argument, quoting that name in
    // backticks.
    EXPECT_TRUE(script.contains(QStringLiteral("CREATE DATABASE IF NOT EXISTS `other_db`")));
    EXPECT_TRUE(script.contains(QStringLiteral("USE `other_db`;")));
    // Running it again over a filled database changes and loses nothing.
    db_->exec(QStringLiteral("delete from tdays; insert into tdays (wd_type, wd_name, wd_intervals) values "
                             "('A', 'work', '06:00-14:00')"));
    // Running the script for the suite's own database over existing rows must keep the single
    // tdays row inserted above.
    db_->exec(InstallScriptText(db_->name()));
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from tdays")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
}

}  // namespace
}  // namespace merota
