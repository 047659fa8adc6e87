// merota-cli: the engine from the shell, for automation and tests.
#include "common/fatal.h"
#include "common/messages.h"
#include "db/connection.h"
#include "db/install.h"
#include "db/settings.h"
#include "engine/jobunit.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

using namespace merota;

namespace {

const char* kUsage =
    "Usage: merota-cli [--dir DIR] [--yes|--no] COMMAND\n"
    "\n"
    "Commands:\n"
    "  init     create DIR with a default Merota.ini (local managed database server)\n"
    "           when it has none, connect, run the install and update scripts, and\n"
    "           print the server version and the tables found\n"
    "  config   print the configuration rows\n"
    "\n"
    "Options:\n"
    "  --dir DIR   program folder holding Merota.ini (default: the current directory)\n"
    "  --yes/--no  answer to questions the engine asks (default: --no)\n";

int fail(const QString& reason) {
    std::fprintf(stderr, "merota-cli: %s\n", reason.toLocal8Bit().constData());
    return 1;
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// The program folder with Merota.ini, as the desktop program would find it.
bool prepareFolder(const QString& dir, bool create, QString* error) {
    if (create && !QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    if (!QDir(dir).exists()) {
        *error = QStringLiteral("%1 does not exist (run init first)").arg(dir);
        return false;
    }
    const QString ini = QDir(dir).filePath(QStringLiteral("Merota.ini"));
    if (create && !QFile::exists(ini)) {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly) || f.write(DefaultSettingsText(QStringLiteral("db")).toUtf8()) < 0) {
            *error = QStringLiteral("cannot write %1").arg(ini);
            return false;
        }
    }
    return true;
}

int cmdInit(const QString& dir) {
    QString error;
    if (!prepareFolder(dir, true, &error)) return fail(error);
    QFile ini(QDir(dir).filePath(QStringLiteral("Merota.ini")));
    if (!ini.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(ini.fileName()));
    const DbSettings settings = ParseSettingsText(QString::fromUtf8(ini.readAll()));
    // The install script is idempotent: laying it down again makes init repair a
    // database whose tables were dropped.
    if (settings.server != kServerMsSql && !WriteInstallScript(dir, settings.database, &error)) return fail(error);

    Connection connection;
    if (!connection.ConnectDatabase(dir)) return fail(QStringLiteral("cannot connect to the database"));
    connection.DBUpdate(dir);
    const QString upgrade = connection.UpgradeSaveTable();
    if (!upgrade.isEmpty()) ErrorBox(QStringLiteral("Error alter table: ") + upgrade);

    QSqlQuery q(connection.db());
    if (!q.exec(QStringLiteral("select version()")) || !q.next())
        return fail(QStringLiteral("cannot read the server version: ") + q.lastError().text());
    out() << "server: " << q.value(0).toString() << '\n';
    if (connection.managedServer())
        out() << "managed server: " << connection.managedServer()->datadir() << '\n';
    out() << "database: " << connection.db().databaseName() << '\n';
    QStringList tables = connection.db().tables(QSql::Tables);
    tables.sort();
    out() << "tables (" << tables.size() << "): " << tables.join(QStringLiteral(", ")) << '\n';
    out().flush();
    return 0;
}

int cmdConfig(const QString& dir) {
    QString error;
    if (!prepareFolder(dir, false, &error)) return fail(error);
    Connection connection;
    if (!connection.ConnectDatabase(dir)) return fail(QStringLiteral("cannot connect to the database"));
    QSqlQuery q(connection.db());
    if (!q.exec(QStringLiteral("select cf_code, cf_name, cf_value from tconfig order by cf_code")))
        return fail(QStringLiteral("cannot read tconfig: ") + q.lastError().text());
    while (q.next())
        out() << q.value(0).toString() << '\t' << q.value(1).toString() << '\t' << q.value(2).toString() << '\n';
    out().flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merota-cli"));

    QStringList args = app.arguments().mid(1);
    QString dir = QDir::currentPath();
    bool answer = false;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--dir") && i + 1 < args.size()) {
            dir = QDir(args[++i]).absolutePath();
        } else if (a.startsWith(QLatin1String("--dir="))) {
            dir = QDir(a.mid(6)).absolutePath();
        } else if (a == QLatin1String("--yes")) {
            answer = true;
        } else if (a == QLatin1String("--no")) {
            answer = false;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            rest << a;
        }
    }
    setMessageSink(std::make_shared<StderrSink>(answer));
    if (rest.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    try {
        const QString& command = rest.first();
        if (command == QLatin1String("init")) return cmdInit(dir);
        if (command == QLatin1String("config")) return cmdConfig(dir);
        std::fprintf(stderr, "merota-cli: unknown command '%s'\n\n%s", command.toLocal8Bit().constData(), kUsage);
        return 2;
    } catch (const FatalError& e) {
        return fail(e.reason());
    }
}
