#pragma once
// The new-version check without windows: the [Version] section of Merota.ini,
// the FTP download (libcurl, passive, IPv4, bounded connect and read times),
// the published version on the page and the boxes that report it.

#include <QByteArray>
#include <QString>

#include <functional>

namespace merota {

class MessageTable;

struct VersionSettings {
    QString host;  // empty: no check at all
    int port = 21;
    QString user = QStringLiteral("anonymous");
    QString password;
    QString dir;   // remote directory, "/" separated
    QString file = QStringLiteral("a4en.php");
    QString page;  // download page opened on Yes
    int connectTimeoutMs = 8000;
    int readTimeoutMs = 12000;

    bool enabled() const { return !host.isEmpty(); }
};

// Keys host, port, user, password, dir, page, connecttimeout (ms) of the
// "[Version]" section, matched without regard to case; no section, no host.
VersionSettings ParseVersionSettings(const QString& iniText);

// The program's own version, four dotted numbers from the build.
QString GetAppVersionStr();

struct FtpResult {
    bool connected = false;  // false: the server was not reached or refused the login
    bool ok = false;         // the file was fetched
    QString error;
    QByteArray data;
};

// Fetches settings.dir + settings.file. Blocking; safe off the user-interface thread.
FtpResult FtpFetch(const VersionSettings& settings);

// The version published on the page after one of the "Merota.zip … (ver.:"
// markers; empty when the page has none.
QString PublishedVersion(const QString& page);

// Dotted versions compared part by part as numbers (5.10 is newer than 5.9);
// a part that is no number is compared as text. <0, 0, >0.
int CompareVersions(const QString& a, const QString& b);

// Whether `version` is four dotted numbers, as the program's own is. Only
// such a published version can be newer: "5.8 beta" or "6.0" is not.
bool IsFourPartVersion(const QString& version);

// What the version window says about the check: none configured (no host), or where it looks.
QString VersionCheckDescription(const VersionSettings& settings);

// The boxes for a finished download on the calling thread. pHide 0 shows
// every message, 1 only the question, 2 nothing. `openPage` runs on Yes.
// `messages` holds 91m..93m. A page without a version of four numbers asks
// nothing and, with pHide 0, says what it found.
void ReportVersionCheck(const FtpResult& result, const QString& own, int pHide, const MessageTable& messages,
                        const std::function<void()>& openPage);

}  // namespace merota
