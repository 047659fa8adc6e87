#include "db/connection.h"

#include "common/messages.h"
#include "common/messagetable.h"
#include "db/install.h"
#include "db/script.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>

namespace merota {

namespace {
const QString kSettingsFile = QStringLiteral("Merota.ini");
const QString kInstallScript = QStringLiteral("merota_install.sql");
const QString kInstallScriptDone = QStringLiteral("merota_ok_install.sql");
constexpr int kUpdateScriptsNumbered = 11;  // update_db0.sql … update_db10.sql
// How long a closing Merota waits for other connections to leave before it
// leaves the server running for them.
constexpr int kSettleMs = 2000;

QString messageText(const MessageTable* table, const char* key, const char* fallback) {
    const QString text = table ? table->text(QString::fromLatin1(key)) : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool readText(const QString& path, QString* text) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    *text = QString::fromUtf8(f.readAll());
    return true;
}

// FreeTDS as an ODBC driver: by its registered name when unixODBC knows it, else by path.
QString freeTdsDriver() {
    const QString path = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    return QFileInfo::exists(path) ? path : QStringLiteral("{FreeTDS}");
}
// The workplace key of toperation as a Start's workload sum reads it
// (workplace, started, run time): the sum then comes from the key alone, a
// quarter of the time of looking up every operation's row. A database made
// before has the key on the workplace only.
QString WidenWorkplaceKey(QSqlDatabase db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from information_schema.statistics where "
                               "table_schema=database() and table_name='toperation' and "
                               "index_name='ix_toperation_wkp'")))
        return q.lastError().text();
    if (!q.next() || q.value(0).toInt() != 1) return {};
    const ScriptResult r = RunSqlScript(
        db, QStringLiteral("alter table toperation drop key ix_toperation_wkp, "
                           "add key ix_toperation_wkp (opr_wkp_id, opr_started, opr_td)"));
    return r.ok ? QString() : r.error;
}

}  // namespace

QString ScriptDonePrefix(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + QLatin1Char('_');
}

Connection::Connection(QString name) : name_(std::move(name)) {}

Connection::~Connection() { close(); }

QSqlDatabase Connection::db() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const { return QSqlDatabase::contains(name_) && db().isOpen(); }

void Connection::configure(const QString& database) {
    if (QSqlDatabase::contains(name_)) {
        db().close();
        QSqlDatabase::removeDatabase(name_);
    }
    if (settings_.server == kServerMsSql) {
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
        bool ok = false;
        const int port = settings_.portNumber(&ok);
        QString cs = QStringLiteral("DRIVER=%1;SERVER=%2;PORT=%3;UID=%4;PWD=%5;TDS_Version=7.4;ClientCharset=UTF-8")
                         .arg(freeTdsDriver(),
                              settings_.host.isEmpty() ? QStringLiteral("localhost") : settings_.host)
                         .arg(port)
                         .arg(settings_.user, settings_.password);
        if (!database.isEmpty()) cs += QStringLiteral(";DATABASE=") + database;
        d.setDatabaseName(cs);
        return;
    }
    // fServer 0 (no marker in the file) is served as MySQL.
    QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
    d.setUserName(settings_.user.isEmpty() ? QStringLiteral("root") : settings_.user);
    d.setPassword(settings_.password);
    d.setDatabaseName(database);
    // A server that accepts and never answers must not hold the program for
    // ever: the handshake waits kConnectTimeoutSeconds, a statement's answer
    // kReadTimeoutSeconds (room for the longest copy at plant scale).
    const QString timeouts = QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                            "MYSQL_OPT_WRITE_TIMEOUT=%2")
                                 .arg(kConnectTimeoutSeconds)
                                 .arg(kReadTimeoutSeconds);
    if (server_) {
        d.setHostName(QStringLiteral("localhost"));
        d.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + server_->socketPath() + QLatin1Char(';') + timeouts);
    } else {
        d.setHostName(settings_.host.isEmpty() ? QStringLiteral("localhost") : settings_.host);
        bool ok = false;
        d.setPort(settings_.portNumber(&ok));
        d.setConnectOptions(timeouts);
    }
}

bool Connection::startManagedServer(const QString& programFolder, QString* error,
                                    std::unique_ptr<QLockFile>* starting) {
    QString dir = settings_.datadir;
    if (QDir::isRelativePath(dir)) dir = withSlash(programFolder) + dir;
    ManagedServerOptions options;
    options.datadir = dir;
    server_ = std::make_unique<ManagedServer>(options);
    return server_->ensureRunning(error, starting);
}

bool Connection::ConnectDatabase(const QString& programFolder, const MessageTable* messages) {
    const QString failed = messageText(messages, "21m", kMsgConnectFailed);
    if (isOpen()) {
        ErrorBox(messageText(messages, "24m", kMsgConnectionInactive));
        close();
    }
    const QString iniPath = withSlash(programFolder) + kSettingsFile;
    QString text;
    if (!QFileInfo::exists(iniPath)) {
        ErrorBox(iniPath);
        return false;
    }
    if (!readText(iniPath, &text)) {
        ErrorBox(iniPath + QStringLiteral("\r\n") + QStringLiteral("The file cannot be read."));
        return false;
    }
    settings_ = ParseSettingsText(text);
    // Without a server section every default would lead to a local socket
    // that is not there; say what is wrong and where.
    if (settings_.server == kServerUnnamed) {
        ErrorBox(iniPath + QStringLiteral("\r\nThe settings file names no database server: it needs a section with "
                                          "the line MYSQL=1 (or MSSQL=1) followed by its keys (datadir= or "
                                          "server=, database=, user=, pwd=)."));
        return false;
    }

    QString error;
    // The managed server's start lock, held until this connection is open: a
    // Merota closing meanwhile does not find the server idle and shut it down
    // under us, and a second Merota starting at the same moment runs the
    // install script after this one, not at the same time.
    std::unique_ptr<QLockFile> starting;
    if (settings_.usesManagedServer() && !startManagedServer(programFolder, &error, &starting)) {
        ErrorBox(failed + QStringLiteral("\r\n") + error);
        return false;
    }
    bool portOk = false;
    settings_.portNumber(&portOk);
    if (!portOk) {
        ErrorBox(failed + QStringLiteral("\r\nport=") + settings_.port + QStringLiteral(" is not a port number."));
        return false;
    }
    const QString nameProblem = DatabaseNameProblem(settings_.database, settings_.server);
    if (!nameProblem.isEmpty()) {
        ErrorBox(iniPath + QStringLiteral("\r\n") + nameProblem + QLatin1Char('.'));
        return false;
    }
    if (QFileInfo::exists(withSlash(programFolder) + kInstallScript)) RunInstallScript(programFolder);

    configure(settings_.database);
    if (!db().open()) {
        // Which server, and how long it was given: the way to a fix.
        const QString where =
            server_ ? QStringLiteral("the local server at %1").arg(server_->socketPath())
                    : QStringLiteral("server %1, port %2")
                          .arg(settings_.host.isEmpty() ? QStringLiteral("localhost") : settings_.host)
                          .arg(settings_.portNumber(&portOk));
        ErrorBox(failed + QStringLiteral("\r\n") +
                 QStringLiteral("Connecting to %1 (a connection waits at most %2 s for its answer):\r\n")
                     .arg(where)
                     .arg(kConnectTimeoutSeconds) +
                 db().lastError().text());
        starting.reset();  // the close below takes it to stop a server left idle
        close();
        return false;
    }
    warnAboutTableNameCase();
    return true;
}

bool Connection::open(const DbSettings& settings, QString* error) {
    settings_ = settings;
    std::unique_ptr<QLockFile> starting;
    if (settings_.usesManagedServer() && !startManagedServer(QDir::currentPath(), error, &starting)) return false;
    bool portOk = false;
    settings_.portNumber(&portOk);
    if (!portOk) {
        *error = QStringLiteral("port=") + settings_.port + QStringLiteral(" is not a port number.");
        return false;
    }
    configure(settings_.database);
    if (!db().open()) {
        *error = db().lastError().text();
        return false;
    }
    return true;
}

void Connection::warnAboutTableNameCase() {
    // The managed server is started with the setting; an external one may lack it.
    if (server_ || settings_.server == kServerMsSql) return;
    QSqlQuery q(db());
    if (q.exec(QStringLiteral("select @@lower_case_table_names")) && q.next() && q.value(0).toInt() == 0) {
        WarningBox(QStringLiteral(
            "The database server runs with lower_case_table_names=0. Merota's statements write table names "
            "in mixed case (tJob, TJOB, tPause …), which such a server treats as different tables. Set "
            "lower_case_table_names=1 in the server's configuration (before the database is created), or "
            "use the local server that Merota manages itself (datadir= in Merota.ini)."));
    }
}

void Connection::RunInstallScript(const QString& programFolder) {
    const QString path = withSlash(programFolder) + kInstallScript;
    QString script;
    if (!readText(path, &script)) {
        ErrorBox(QStringLiteral("Merota_install.sql file execute:\r\n") + path +
                 QStringLiteral(" cannot be read."));
        return;
    }
    // The script creates the database, so it runs on a connection without one.
    configure(QString());
    if (!db().open()) {
        ErrorBox(QStringLiteral("Merota_install.sql file execute:\r\n") + db().lastError().text());
        db().close();
        return;
    }
    const ScriptResult r = RunSqlScript(db(), script);
    db().close();
    if (!r.ok) {
        ErrorBox(QStringLiteral("Merota_install.sql file execute:\r\n") + r.error);
        return;
    }
    const QString done = withSlash(programFolder) + kInstallScriptDone;
    QFile::remove(done);  // an earlier install's file gives way to this one
    // Another Merota that ran the same script at the same moment (on a server
    // of its own) may have renamed it first: the script ran either way.
    if (!QFile::rename(path, done) && QFileInfo::exists(path)) {
        ErrorBox(QStringLiteral("Merota_install.sql file execute:\r\n") + path +
                 QStringLiteral(" ran, but could not be renamed to ") + done +
                 QStringLiteral("; it will run again at the next start."));
        return;
    }
    if (!quietInstall_) InformationBox(QStringLiteral("File merota_install.sql execute OK"));
}

bool Connection::RunScriptFile(const QString& folder, const QString& fileName) {
    const QString path = withSlash(folder) + fileName;
    if (!QFileInfo::exists(path)) return true;
    QString script;
    if (!readText(path, &script)) {
        ErrorBox(QStringLiteral("File:") + fileName + QStringLiteral("\r\n") + QStringLiteral("cannot be read."));
        return false;
    }
    const ScriptResult r = RunSqlScript(db(), script);
    if (!r.ok) {
        ErrorBox(QStringLiteral("File:") + fileName + QStringLiteral("\r\n") + r.error);
        return false;
    }
    const QString target = withSlash(folder) + ScriptDonePrefix(QDateTime::currentDateTime()) + fileName;
    if (!QFile::rename(path, target)) {
        // Said out loud: a script that keeps its name runs again at every start.
        ErrorBox(QStringLiteral("File:") + fileName + QStringLiteral("\r\n") +
                 QStringLiteral("The script ran, but it could not be renamed to ") + QFileInfo(target).fileName() +
                 QStringLiteral(", so it will run again at the next start. Rename or remove it."));
        return false;
    }
    return true;
}

void Connection::DBUpdate(const QString& folder) {
    RunScriptFile(folder, QStringLiteral("update_db_tlang.sql"));
    RunScriptFile(folder, QStringLiteral("update_db.sql"));
    for (int i = 0; i < kUpdateScriptsNumbered; ++i)
        RunScriptFile(folder, QStringLiteral("update_db%1.sql").arg(i));
}

const QStringList& MemoryWorkTables() {
    static const QStringList tables{QStringLiteral("t_nt"),  QStringLiteral("t_op"),   QStringLiteral("t_nd"),
                                    QStringLiteral("t_cpm"), QStringLiteral("m_job"),  QStringLiteral("m_jobnt"),
                                    QStringLiteral("m_net_tmp")};
    return tables;
}

bool SizeMemoryTables(QSqlDatabase db, QString* error) {
    // 4 GiB: far above what the largest plant needs (S64, 368,000 operations,
    // holds about 0.2 GiB in all of them), far below what would let a runaway
    // statement take the machine's memory.
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("set session max_heap_table_size=4294967296"))) return true;
    *error = q.lastError().text();
    return false;
}

QString Connection::UpgradeSaveTable() {
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("select * from s_save where 1=0"))) return q.lastError().text();
    if (q.record().indexOf(QStringLiteral("s_task")) < 0) {
        const ScriptResult r =
            RunSqlScript(db(), QStringLiteral("alter table s_save add s_task Varchar(80) default ''"));
        if (!r.ok) return r.error;
    }
    const QString names = ExactSaveNames();
    return names.isEmpty() ? UpgradeWorkTables() : names;
}

QString Connection::UpgradeWorkTables() {
    if (fServer() == kServerMsSql) return {};
    if (const QString e = WidenWorkplaceKey(db()); !e.isEmpty()) return e;
    // A table still on another engine, or with a hash key on several columns
    // (what an ALTER to MEMORY gives), is rebuilt from the install script.
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral(
            "select table_name from information_schema.tables t where table_schema=database() and "
            "(engine<>'MEMORY' or exists (select 1 from information_schema.statistics s where "
            "s.table_schema=t.table_schema and s.table_name=t.table_name and seq_in_index>1 and "
            "index_type='HASH'))")))
        return q.lastError().text();
    QStringList rebuild;
    while (q.next()) {
        const QString table = q.value(0).toString().toLower();
        if (MemoryWorkTables().contains(table)) rebuild << table;
    }
    if (rebuild.isEmpty()) return {};
    QString error;
    if (!SizeMemoryTables(db(), &error)) return error;
    const QString script = InstallScriptText();
    for (const QString& table : rebuild) {
        // Their rows are scratch that the next Start writes again.
        const QRegularExpression create(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 \\(.*?\\n\\) ENGINE=MEMORY[^;]*;")
                                            .arg(table),
                                        QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = create.match(script);
        if (!m.hasMatch()) return QStringLiteral("The install script has no MEMORY table %1.").arg(table);
        const ScriptResult r =
            RunSqlScript(db(), QStringLiteral("drop table if exists %1;\n").arg(table) + m.captured(0));
        if (!r.ok) return r.error;
    }
    return {};
}

QString Connection::ExactSaveNames() {
    // Databases made before save names compared exactly: with a case- and
    // accent-blind collation one name could load another save.
    if (fServer() == kServerMsSql) return {};
    QSqlQuery q(db());
    if (!q.exec(QStringLiteral("select collation_name from information_schema.columns where "
                               "table_schema=database() and table_name='x_save_head' and column_name='sh_name'")))
        return q.lastError().text();
    if (!q.next() || q.value(0).toString().endsWith(QLatin1String("_bin"))) return {};
    const ScriptResult r = RunSqlScript(
        db(), QStringLiteral("alter table x_save_head modify sh_name VARCHAR(200) CHARACTER SET utf8mb4 "
                             "COLLATE utf8mb4_bin NULL"));
    return r.ok ? QString() : r.error;
}

void Connection::close() {
    if (QSqlDatabase::contains(name_)) {
        db().close();
        QSqlDatabase::removeDatabase(name_);
    }
    stopIdleManagedServer();
}

void Connection::stopIdleManagedServer() {
    // Only a server that a Merota started is stopped, and only by the last
    // client out: another Merota still working on it keeps it running.
    if (!server_ || !server_->startedByMerota()) return;
    const std::unique_ptr<QLockFile> held = server_->lock();
    if (!held || !server_->isRunning()) return;
    const QString probeName = name_ + QStringLiteral("-stop");
    bool shutDown = false;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), probeName);
        probe.setHostName(QStringLiteral("localhost"));
        probe.setUserName(settings_.user.isEmpty() ? QStringLiteral("root") : settings_.user);
        probe.setPassword(settings_.password);
        probe.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + server_->socketPath());
        if (probe.open()) {
            // A connection closed a moment ago (ours, another Merota's last
            // probe, a socket that only checked the server is up) stays in the
            // process list until the server has finished with it: look again
            // for a short while before deciding that someone else works here.
            QDeadlineTimer settle(kSettleMs);
            bool alone = false;
            for (;;) {
                QSqlQuery q(probe);
                if (!q.exec(QStringLiteral("select count(*) from information_schema.processlist where id <> "
                                           "connection_id() and command not in ('Daemon','Binlog Dump') and user "
                                           "not in ('system user','event_scheduler')")) ||
                    !q.next())
                    break;
                alone = q.value(0).toInt() == 0;
                if (alone || settle.hasExpired()) break;
                QThread::msleep(50);
            }
            if (alone) shutDown = QSqlQuery(probe).exec(QStringLiteral("shutdown"));
            probe.close();
        }
    }
    QSqlDatabase::removeDatabase(probeName);
    if (shutDown && server_->waitStopped(60000)) server_->clearOwnership();
}

}  // namespace merota
