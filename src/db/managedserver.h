#pragma once
// The private MariaDB server that Merota starts and owns when the settings file
// names a data directory (datadir=). The server listens only on a unix socket
// inside that directory, so it never clashes with a system server or another
// user's, and a second Merota on the same directory simply connects to it.

#include <QLockFile>
#include <QStringList>
#include <QString>

#include <memory>

namespace merota {

struct ManagedServerOptions {
    QString datadir;
    // Programs to run; empty = look them up on PATH and in /usr/sbin, /usr/bin.
    QString mariadbd;
    QString installDb;
    int startTimeoutMs = 60000;
    int stopTimeoutMs = 60000;
};

class ManagedServer {
public:
    explicit ManagedServer(ManagedServerOptions options);

    // Initialises the directory on first use and starts the server, or finds the
    // one already running on it. On failure returns false with a message that
    // names the cause and the directory. With `keepLock` the start lock (see
    // lock()) is handed over on success instead of released: a caller holds it
    // until its own connection is open, so a Merota closing meanwhile cannot
    // take the server for idle and shut it down in between.
    bool ensureRunning(QString* error, std::unique_ptr<QLockFile>* keepLock = nullptr);

    QString datadir() const { return options_.datadir; }
    QString socketPath() const;
    bool startedHere() const { return startedHere_; }

    // Serialises starting and stopping between Merotas on the same directory:
    // held while a server is started, and while an idle one is shut down, so a
    // Merota starting meanwhile never connects to a server about to go away.
    // Null (with the reason in `why`) when it could not be taken within the
    // start time-out.
    std::unique_ptr<QLockFile> lock(QLockFile::LockError* why = nullptr) const;

    // True when the server running on the directory was started by a Merota
    // (not, say, by the test harness): only such a server is stopped by Merota.
    bool startedByMerota() const;
    // Forgets that a Merota started the server (after it was shut down).
    void clearOwnership() const;

    // True when a server answers on the socket.
    bool isRunning() const;

    // Waits until no server answers on the socket any more (after a SHUTDOWN).
    bool waitStopped(int timeoutMs) const;

    // The longest socket path the platform accepts (sun_path, less the NUL).
    static constexpr int kMaxSocketPath = 107;

private:
    bool initialise(QString* error);
    bool start(QString* error);
    QString errorLogTail() const;
    // Adds the server's own temporary directory (made here) to its arguments.
    bool privateTmpDir(QStringList* args, QString* error) const;
    QString findProgram(const QString& configured, const QString& name) const;

    ManagedServerOptions options_;
    bool startedHere_ = false;
};

}  // namespace merota
