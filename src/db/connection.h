#pragma once
// The one database connection every query of the program shares, opened from
// the settings file "Merota.ini" in the program folder, and the install and
// update scripts that run when it opens.

#include "db/managedserver.h"
#include "db/settings.h"

#include <QDateTime>
#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

namespace merota {

class MessageTable;

// Texts of the main window's message table that the connection shows.
inline constexpr const char* kMsgConnectionInactive = "(24) Connection is inactive, error before start";
inline constexpr const char* kMsgConnectFailed = "(21) Error  connect to database - Exit";

// How long a connection waits for a server's handshake, and for the answer
// to one statement (or to send one), before it gives up.
inline constexpr int kConnectTimeoutSeconds = 10;
inline constexpr int kReadTimeoutSeconds = 900;

// The working tables kept in MEMORY: scratch rebuilt by every Start, nothing
// a user keeps.
const QStringList& MemoryWorkTables();
// Raises this session's cap on a MEMORY table (16 MiB by default, fixed when a
// table is created or truncated) so a plant-sized plan fits; the rows are
// allocated as they come, the cap reserves nothing. Run it on the connection
// before it truncates and refills the working tables.
bool SizeMemoryTables(QSqlDatabase db, QString* error);

class Connection {
public:
    // `name` is the Qt connection name; tests open several side by side.
    explicit Connection(QString name = QStringLiteral("merota"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reads "Merota.ini" in `programFolder`, starts or finds the managed server
    // when the file names one, runs "merota_install.sql" when present, and opens
    // the connection. Boxes: the missing file's path, "24m" when already open,
    // "21m" when the connection does not open. `messages` supplies 21m and 24m
    // (translated texts); without it the English ones are used.
    bool ConnectDatabase(const QString& programFolder, const MessageTable* messages = nullptr);

    // Opens the connection with settings given directly (tests, tools).
    bool open(const DbSettings& settings, QString* error);

    // Runs "merota_install.sql" from `programFolder` on a server-level
    // connection; renamed to "merota_ok_install.sql" after success.
    void RunInstallScript(const QString& programFolder);

    // A caller that reports the installed tables itself (merota-cli init) does
    // without the box that says the install script ran.
    void setInstallQuiet(bool quiet) { quietInstall_ = quiet; }

    // Runs the update scripts found in `folder`, each once: a script that ran is
    // renamed with a time-stamp prefix.
    void DBUpdate(const QString& folder);
    bool RunScriptFile(const QString& folder, const QString& fileName);

    // Brings the save tables of an older database up to date: adds s_task to
    // s_save when it lacks it and gives x_save_head.sh_name its binary
    // collation (names compare exactly). Returns the server's message on
    // failure, empty on success.
    QString UpgradeSaveTable();
    // Moves the working tables of an older database (InnoDB) to MEMORY, the
    // engine a fresh install gives them, and widens the workplace key of
    // toperation as a fresh install makes it; part of UpgradeSaveTable.
    QString UpgradeWorkTables();

    QSqlDatabase db() const;
    bool isOpen() const;
    int fServer() const { return settings_.server; }
    const DbSettings& settings() const { return settings_; }
    ManagedServer* managedServer() const { return server_.get(); }

    // Closes the connection; a managed server with no other client left is shut
    // down (also after a failed ConnectDatabase, so no server is left behind).
    void close();

private:
    QString ExactSaveNames();
    // Starts or finds the managed server; its start lock stays in `starting`.
    bool startManagedServer(const QString& programFolder, QString* error, std::unique_ptr<QLockFile>* starting);
    void configure(const QString& database);
    void warnAboutTableNameCase();
    void stopIdleManagedServer();

    QString name_;
    DbSettings settings_;
    std::unique_ptr<ManagedServer> server_;
    bool quietInstall_ = false;
};

// The time-stamp prefix an update script gets after it ran: "yyyy_mm_dd_hh_nn_ss_".
QString ScriptDonePrefix(const QDateTime& when);

}  // namespace merota
