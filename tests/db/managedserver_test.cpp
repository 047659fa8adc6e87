#include "db/managedserver.h"

#include "common/messages.h"
#include "db/connection.h"
#include "db/install.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QLockFile>
#include <QDateTime>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merota {
namespace {

void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// One real server's life: the first Merota initialises and starts it, a second
// one on the same directory connects to it, and the last one out stops it.
TEST(ManagedServer, StartsIsSharedAndStopsWithTheLastClient) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    writeFile(tmp.filePath(QStringLiteral("Merota.ini")), DefaultSettingsText(QStringLiteral("db")));
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    ManagedServerOptions probeOptions;
    probeOptions.datadir = tmp.filePath(QStringLiteral("db"));
    ManagedServer probe(probeOptions);

    // Without the install script the database is missing: the connection fails
    // and the server it started is not left behind.
    {
        Connection failing(QStringLiteral("failing"));
        EXPECT_FALSE(failing.ConnectDatabase(tmp.path()));
        ASSERT_EQ(sink->boxes.size(), 1u);
        EXPECT_TRUE(sink->boxes[0].text.contains(QStringLiteral("Unknown database 'merota'")))
            << sink->boxes[0].text.toStdString();
        EXPECT_FALSE(probe.isRunning());
        sink->boxes.clear();
    }

    writeFile(tmp.filePath(QStringLiteral("merota_install.sql")), InstallScriptText());

    auto first = std::make_unique<Connection>(QStringLiteral("first"));
    ASSERT_TRUE(first->ConnectDatabase(tmp.path())) << (sink->boxes.empty() ? "" : sink->boxes[0].text.toStdString());
    ASSERT_NE(first->managedServer(), nullptr);
    EXPECT_TRUE(first->managedServer()->startedHere());
    const QString socket = first->managedServer()->socketPath();
    EXPECT_EQ(socket, tmp.filePath(QStringLiteral("db/mariadb.sock")));

    QSqlQuery q(first->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select @@lower_case_table_names, @@skip_networking")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    EXPECT_EQ(q.value(1).toInt(), 1);
    // Its temporary files stay its own (a server starting elsewhere clears the
    // shared /tmp), and that directory is not listed as a database.
    ASSERT_TRUE(q.exec(QStringLiteral("select @@tmpdir, (select count(*) from information_schema.schemata where "
                                      "schema_name like '%tmp%')")) &&
                q.next());
    EXPECT_EQ(q.value(0).toString(), tmp.filePath(QStringLiteral("db/.tmp")));
    EXPECT_EQ(q.value(1).toInt(), 0);
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from tjob")) && q.next());

    auto second = std::make_unique<Connection>(QStringLiteral("second"));
    ASSERT_TRUE(second->ConnectDatabase(tmp.path()));
    EXPECT_FALSE(second->managedServer()->startedHere());

    // The first one leaves while the second still works: the server stays.
    first.reset();
    ASSERT_TRUE(QSqlQuery(second->db()).exec(QStringLiteral("select 1")));

    EXPECT_TRUE(probe.isRunning());
    second.reset();
    EXPECT_FALSE(probe.isRunning());
    EXPECT_FALSE(probe.startedByMerota());
    ASSERT_EQ(sink->boxes.size(), 1u);
    EXPECT_EQ(sink->boxes[0].text, QStringLiteral("File merota_install.sql execute OK"));
}

TEST(ManagedServer, FailuresNameTheCauseAndTheDirectory) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Stands in for a server that never opens its socket.
    const QString sleeper = tmp.filePath(QStringLiteral("fake-mariadbd"));
    writeFile(sleeper, QStringLiteral("#!/bin/sh\nsleep 30\n"));
    QFile::setPermissions(sleeper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString quitter = tmp.filePath(QStringLiteral("fake-quitter"));
    writeFile(quitter, QStringLiteral("#!/bin/sh\nexit 1\n"));
    QFile::setPermissions(quitter, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    writeFile(tmp.filePath(QStringLiteral("a-file")), QString());

    const QString initialised = tmp.filePath(QStringLiteral("ready"));
    QDir().mkpath(initialised);
    writeFile(initialised + QStringLiteral("/merota-initialised"), QString());

    struct Case {
        const char* what;
        ManagedServerOptions options;
        const char* expected;
    } cases[] = {
        {"no server program", {initialised, tmp.filePath(QStringLiteral("missing/mariadbd")), {}, 2000, 2000},
         "mariadbd was not found"},
        {"no install program", {tmp.filePath(QStringLiteral("fresh")), {}, tmp.filePath(QStringLiteral("none")), 2000, 2000},
         "mariadb-install-db was not found"},
        {"directory cannot be made", {tmp.filePath(QStringLiteral("a-file/db")), {}, {}, 2000, 2000},
         "Cannot create the database directory"},
        {"server never comes up", {initialised, sleeper, {}, 1500, 2000}, "did not come up within 1.5 seconds"},
        {"server stops at once", {initialised, quitter, {}, 5000, 2000}, "stopped while starting"},
        {"socket path too long",
         {tmp.filePath(QString(120, QLatin1Char('d'))), {}, {}, 2000, 2000}, "too deep"},
    };
    for (const Case& c : cases) {
        ManagedServer server(c.options);
        QString error;
        EXPECT_FALSE(server.ensureRunning(&error)) << c.what;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.expected))) << c.what << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(server.datadir())) << c.what << ": " << error.toStdString();
    }
}

TEST(ManagedServer, RefusesADirectoryWithAnUnfinishedDatabase) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("db"));
    QDir().mkpath(dir + QStringLiteral("/mysql"));
    ManagedServerOptions options;
    options.datadir = dir;
    ManagedServer server(options);
    QString error;
    EXPECT_FALSE(server.ensureRunning(&error));
    EXPECT_TRUE(error.contains(QStringLiteral("unfinished"))) << error.toStdString();
    EXPECT_TRUE(QDir(dir + QStringLiteral("/mysql")).exists());  // nothing was deleted
}

// What "merota-cli init" does on the folder named in MEROTA_INIT_CHILD: lay
// the install script down, connect (starting the server), read a table and
// close. Run as a child process by the case below; skipped on its own. The
// script ends with a pause (MEROTA_INIT_PAUSE seconds), so that the other
// init comes while it still runs, as it does on a slow disk.
TEST(ManagedServer, InitChild) {
    const QString dir = qEnvironmentVariable("MEROTA_INIT_CHILD");
    if (dir.isEmpty()) GTEST_SKIP() << "run by TwoInitsAtOnceOnAFreshFolder";
    auto sink = std::make_shared<RecordingSink>();
    ScopedMessageSink guard(sink);
    QString error;
    ASSERT_TRUE(WriteInstallScript(dir, QStringLiteral("merota"), &error)) << error.toStdString();
    {
        QSaveFile script(QDir(dir).filePath(QStringLiteral("merota_install.sql")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write((InstallScriptText() + QStringLiteral("\nselect sleep(%1);\n")
                                                .arg(qEnvironmentVariableIntValue("MEROTA_INIT_PAUSE")))
                         .toUtf8());
        ASSERT_TRUE(script.commit());
    }
    {
        Connection c(QStringLiteral("init"));
        if (c.ConnectDatabase(dir)) {
            EXPECT_TRUE(QSqlQuery(c.db()).exec(QStringLiteral("select count(*) from tjob")));
        }
    }
    for (const RecordingSink::Box& b : sink->boxes) {
        if (b.kind != BoxKind::Information) ADD_FAILURE() << "box: " << b.text.toStdString();
    }
}

// A Merota killed as it created the start lock leaves the file empty, with
// no process id to check: once old, it must not block every later start.
TEST(ManagedServer, AnEmptyLockFileLeftByAKilledMerotaGoesStale) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ManagedServerOptions options;
    options.datadir = tmp.path();
    options.startTimeoutMs = 15000;
    const QString path = tmp.filePath(QStringLiteral("merota-server.lock"));
    QFile empty(path);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    ASSERT_TRUE(empty.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60), QFileDevice::FileModificationTime));
    empty.close();
    QLockFile::LockError why = QLockFile::NoError;
    EXPECT_NE(ManagedServer(options).lock(&why), nullptr) << "lock error " << why;
}

// Two inits at the same moment on a folder without a database: the second
// waits for the first's server, the install script runs once at a time, and
// neither is told that the script "could not be renamed" or that the server
// cannot be reached (the first one's closing must not stop the server the
// second is about to connect to). The race is timing: a pause longer than the
// start lock's polling, and pairs with and without it.
TEST(ManagedServer, TwoInitsAtOnceOnAFreshFolder) {
    for (const int pause : {7, 0, 0, 0}) {
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        writeFile(tmp.filePath(QStringLiteral("Merota.ini")), DefaultSettingsText(QStringLiteral("db")));
        QProcess children[2];
        for (QProcess& child : children) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MEROTA_INIT_CHILD"), tmp.path());
            env.insert(QStringLiteral("MEROTA_INIT_PAUSE"), QString::number(pause));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=ManagedServer.InitChild")});
        }
        for (QProcess& child : children) {
            ASSERT_TRUE(child.waitForFinished(120000)) << "pause " << pause;
            const QString out = QString::fromLocal8Bit(child.readAll());
            EXPECT_EQ(child.exitCode(), 0) << "pause " << pause << ":\n" << out.toStdString();
        }
        ManagedServerOptions options;
        options.datadir = tmp.filePath(QStringLiteral("db"));
        EXPECT_FALSE(ManagedServer(options).isRunning()) << "pause " << pause << ": the last one out stops it";
    }
}

}  // namespace
}  // namespace merota
