#include "db/managedserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace merota {

namespace {
// Written after mariadb-install-db succeeded: a directory without it was never
// fully initialised and must not be started.
const QString kInitialisedMarker = QStringLiteral("merota-initialised");
const QString kLockFile = QStringLiteral("merota-server.lock");
constexpr int kStaleLockMs = 10000;
const QString kSocketFile = QStringLiteral("mariadb.sock");
const QString kErrorLog = QStringLiteral("mariadbd.err");
const QString kPidFile = QStringLiteral("mariadbd.pid");
// The server's own temporary directory: a server starting up deletes every
// temporary table file it finds in its tmpdir, so a shared /tmp lets one
// server (another Merota's, a test's) destroy the tables another is building
// while it initialises. Hidden from the databases the server lists.
const QString kTmpDir = QStringLiteral(".tmp");
const QString kOwnerFile = QStringLiteral("merota-server.owner");

QString currentUserName() {
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

bool processAlive(qint64 pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }
}  // namespace

ManagedServer::ManagedServer(ManagedServerOptions options) : options_(std::move(options)) {
    options_.datadir = QDir::cleanPath(QDir(options_.datadir).absolutePath());
}

QString ManagedServer::socketPath() const { return options_.datadir + QLatin1Char('/') + kSocketFile; }

std::unique_ptr<QLockFile> ManagedServer::lock(QLockFile::LockError* why) const {
    auto file = std::make_unique<QLockFile>(options_.datadir + QLatin1Char('/') + kLockFile);
    // A lock whose process is gone is stale at once (Qt checks the process id
    // written in it). A Merota killed between creating the file and writing
    // its id leaves it empty, with no process to check: such a file goes stale
    // by its age. A living holder keeps its lock past that age, since Qt also
    // holds a file lock on it that only the holder's end releases.
    file->setStaleLockTime(kStaleLockMs);
    if (!file->tryLock(options_.startTimeoutMs)) {
        if (why) *why = file->error();
        return nullptr;
    }
    return file;
}

bool ManagedServer::startedByMerota() const {
    return QFileInfo::exists(options_.datadir + QLatin1Char('/') + kOwnerFile);
}

void ManagedServer::clearOwnership() const { QFile::remove(options_.datadir + QLatin1Char('/') + kOwnerFile); }

bool ManagedServer::isRunning() const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const bool ok = socket.waitForConnected(1000);
    socket.abort();
    return ok;
}

bool ManagedServer::waitStopped(int timeoutMs) const {
    QDeadlineTimer deadline(timeoutMs);
    while (isRunning()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    // The socket stops answering before the server has written its last pages;
    // the pid file goes last.
    const QString pidFile = options_.datadir + QLatin1Char('/') + kPidFile;
    while (QFileInfo::exists(pidFile)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(100);
    }
    return true;
}

QString ManagedServer::findProgram(const QString& configured, const QString& name) const {
    if (!configured.isEmpty()) return QFileInfo(configured).isExecutable() ? configured : QString();
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                      QStringLiteral("/usr/local/sbin")});
    return found;
}

bool ManagedServer::privateTmpDir(QStringList* args, QString* error) const {
    const QString tmp = options_.datadir + QLatin1Char('/') + kTmpDir;
    if (!QDir().mkpath(tmp)) {
        *error = QStringLiteral("The database directory %1 is not writable.").arg(options_.datadir);
        return false;
    }
    *args << QStringLiteral("--tmpdir=") + tmp << QStringLiteral("--ignore-db-dirs=") + kTmpDir;
    return true;
}

QString ManagedServer::errorLogTail() const {
    QFile log(options_.datadir + QLatin1Char('/') + kErrorLog);
    if (!log.open(QIODevice::ReadOnly)) return {};
    const qint64 size = log.size();
    if (size > 4000) log.seek(size - 4000);
    QStringList lines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (lines.size() > 8) lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

bool ManagedServer::ensureRunning(QString* error, std::unique_ptr<QLockFile>* keepLock) {
    const QString dir = options_.datadir;
    if (socketPath().toLocal8Bit().size() > kMaxSocketPath) {
        *error = QStringLiteral("The database directory %1 is too deep: its socket path would be longer than %2 "
                                "characters. Choose a shorter datadir= in Merota.ini.")
                     .arg(dir)
                     .arg(kMaxSocketPath);
        return false;
    }
    if (!QDir().mkpath(dir)) {
        *error = QStringLiteral("Cannot create the database directory %1.").arg(dir);
        return false;
    }
    // One Merota at a time initialises or starts the server; the others wait and
    // then find it running.
    QLockFile::LockError why = QLockFile::NoError;
    std::unique_ptr<QLockFile> held = lock(&why);
    if (!held) {
        *error = why == QLockFile::LockFailedError
                     ? QStringLiteral("Another Merota is still starting the database server in %1.").arg(dir)
                     : QStringLiteral("The database directory %1 is not writable.").arg(dir);
        return false;
    }
    const bool running =
        isRunning() || ((QFileInfo::exists(dir + QLatin1Char('/') + kInitialisedMarker) || initialise(error)) &&
                        start(error));
    if (running && keepLock) *keepLock = std::move(held);
    return running;
}

bool ManagedServer::initialise(QString* error) {
    const QString dir = options_.datadir;
    const QStringList leftovers =
        QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(QStringLiteral("mysql"));
    if (!leftovers.isEmpty()) {
        *error = QStringLiteral("The database directory %1 holds an unfinished or foreign database. Empty it, or "
                                "name another directory in Merota.ini (datadir=).")
                     .arg(dir);
        return false;
    }
    const QString installDb = findProgram(options_.installDb, QStringLiteral("mariadb-install-db"));
    if (installDb.isEmpty()) {
        *error = QStringLiteral("mariadb-install-db was not found, so the database directory %1 cannot be "
                                "initialised. Install the package mariadb-server.")
                     .arg(dir);
        return false;
    }
    QStringList args{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + dir,
                     QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
                     QStringLiteral("--lower-case-table-names=1")};
    if (!privateTmpDir(&args, error)) return false;
    if (::geteuid() == 0) args << QStringLiteral("--user=") + currentUserName();
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(installDb, args);
    if (!proc.waitForFinished(options_.startTimeoutMs) || proc.exitStatus() != QProcess::NormalExit ||
        proc.exitCode() != 0) {
        QString out = QString::fromLocal8Bit(proc.readAll()).trimmed();
        if (proc.state() != QProcess::NotRunning) proc.kill();
        QStringList tail = out.split(QLatin1Char('\n'));
        while (tail.size() > 8) tail.removeFirst();
        *error = QStringLiteral("Initialising the database directory %1 failed:\n%2")
                     .arg(dir, proc.error() == QProcess::FailedToStart ? proc.errorString() : tail.join(u'\n'));
        return false;
    }
    QFile marker(dir + QLatin1Char('/') + kInitialisedMarker);
    if (!marker.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("The database directory %1 is not writable.").arg(dir);
        return false;
    }
    return true;
}

bool ManagedServer::start(QString* error) {
    const QString dir = options_.datadir;
    const QString mariadbd = findProgram(options_.mariadbd, QStringLiteral("mariadbd"));
    if (mariadbd.isEmpty()) {
        *error = QStringLiteral("mariadbd was not found, so the database server for %1 cannot be started. "
                                "Install the package mariadb-server.")
                     .arg(dir);
        return false;
    }
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + dir,
                     QStringLiteral("--socket=") + socketPath(),
                     QStringLiteral("--pid-file=") + dir + QLatin1Char('/') + kPidFile,
                     QStringLiteral("--log-error=") + dir + QLatin1Char('/') + kErrorLog,
                     QStringLiteral("--skip-networking"),
                     QStringLiteral("--lower-case-table-names=1"),
                     QStringLiteral("--character-set-server=utf8mb4"),
                     QStringLiteral("--collation-server=utf8mb4_general_ci"),
                     QStringLiteral("--max-allowed-packet=256M")};
    if (!privateTmpDir(&args, error)) return false;
    if (::geteuid() == 0) args << QStringLiteral("--user=") + currentUserName();
    // Detached: the server outlives a crash of this program, and the next Merota
    // simply connects to it again.
    qint64 pid = 0;
    QProcess launcher;
    launcher.setProgram(mariadbd);
    launcher.setArguments(args);
    launcher.setWorkingDirectory(dir);
    // Its messages belong in its error log, not on the program's terminal.
    launcher.setStandardOutputFile(QProcess::nullDevice());
    launcher.setStandardErrorFile(QProcess::nullDevice());
    if (!launcher.startDetached(&pid)) {
        *error = QStringLiteral("The database server %1 could not be started for %2.").arg(mariadbd, dir);
        return false;
    }
    QDeadlineTimer deadline(options_.startTimeoutMs);
    while (!isRunning()) {
        if (!processAlive(pid)) {
            *error = QStringLiteral("The database server for %1 stopped while starting:\n%2").arg(dir, errorLogTail());
            return false;
        }
        if (deadline.hasExpired()) {
            ::kill(static_cast<pid_t>(pid), SIGTERM);
            *error = QStringLiteral("The database server for %1 did not come up within %2 seconds.\n%3")
                         .arg(dir)
                         .arg(options_.startTimeoutMs / 1000.0)
                         .arg(errorLogTail());
            return false;
        }
        QThread::msleep(50);
    }
    startedHere_ = true;
    QFile owner(dir + QLatin1Char('/') + kOwnerFile);
    if (owner.open(QIODevice::WriteOnly)) owner.write(QByteArray::number(pid));
    return true;
}

}  // namespace merota
