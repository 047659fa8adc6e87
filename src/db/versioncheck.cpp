/*
 * Checks for a newer published build. ParseVersionSettings turns the [Version] keys into an FTP
 * location, and FtpFetch downloads that file with a blocking libcurl call. ReportVersionCheck
 * takes the result, pulls a version out of the page with PublishedVersion, checks it with
 * IsFourPartVersion, compares it with the program's own version through CompareVersions and picks
 * the boxes to show. The only shared state is libcurl's process-wide initialisation, run once on
 * the first fetch.
 */
#include "db/versioncheck.h"

#include "common/messages.h"
#include "common/messagetable.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

namespace merota {

// Each "[Version]" header, in any case, switches reading on and every other header switches it
// off, so a repeated section overwrites earlier keys; lines without "=" are skipped.
VersionSettings ParseVersionSettings(const QString& iniText) {
    VersionSettings s;
    bool inSection = false;
    for (const QString& raw : iniText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[Version]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        // A port that is not a positive number becomes 21, even after a valid one; a connect
        // time-out that is not positive keeps the value it had, 8000 at first.
        if (key == QLatin1String("host")) s.host = value;
        else if (key == QLatin1String("port")) s.port = value.toInt() > 0 ? value.toInt() : 21;
        else if (key == QLatin1String("user")) s.user = value;
        else if (key == QLatin1String("password")) s.password = value;
        else if (key == QLatin1String("dir")) s.dir = value;
        else if (key == QLatin1String("page")) s.page = value;
        else if (key == QLatin1String("connecttimeout") && value.toInt() > 0) s.connectTimeoutMs = value.toInt();
    }
    return s;
}

QString GetAppVersionStr() {
    // Four parts, as a file version has them; 0.0.0.0 when the build gave none.
    QStringList parts = QStringLiteral(MEROTA_VERSION).split(QLatin1Char('.'));
    for (QString& p : parts) p = QString::number(p.toInt());
    while (parts.size() < 4) parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.')).left(50);
}

namespace {
// Appends each chunk to the QByteArray given as write data and reports all of it taken; a smaller
// count would make libcurl end the transfer with an error.
std::size_t Collect(char* data, std::size_t size, std::size_t n, void* user) {
    static_cast<QByteArray*>(user)->append(data, static_cast<qsizetype>(size * n));
    return size * n;
}
}  // namespace

FtpResult FtpFetch(const VersionSettings& s) {
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    FtpResult r;
    CURL* curl = curl_easy_init();
    if (!curl) {
        r.error = QStringLiteral("libcurl could not start");
        return r;
    }
    // Gives the directory one trailing slash and drops a leading one, since a slash is put before
    // it below: dir "/pub" with file "a4en.php" becomes "/pub/a4en.php", and an empty dir gives
    // "/a4en.php".
    QString path = s.dir;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(s.host);
    url.setPort(s.port);
    url.setPath(QLatin1Char('/') + path + s.file);
    const QByteArray urlText = url.toEncoded();
    const QByteArray user = s.user.toUtf8();
    const QByteArray password = s.password.toUtf8();
    char message[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, urlText.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L);  // plain PASV
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.connectTimeoutMs));
    // The read time-out: a reply or data that stalls this long ends the transfer.
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>((s.readTimeoutMs + 999) / 1000));
    // The read time is rounded up to whole seconds, 12000 ms to 12 and 12001 to 13, so a short
    // time never becomes 0; below 1 byte per second for that long, the transfer is cut off.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>((s.readTimeoutMs + 999) / 1000));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &r.data);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    const CURLcode code = curl_easy_perform(curl);
    // For FTP the connect phase ends after the login: a time-out before any
    // transfer command is a connection failure.
    curl_off_t pretransfer = 0;
    // Stays 0 when libcurl never reached the start of the transfer.
    curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
    curl_easy_cleanup(curl);
    r.ok = code == CURLE_OK;
    // An unknown host, a refused connection, a refused login or a reply that is not FTP means the
    // server was not usable; any other failure is shown with libcurl's own text instead of the
    // connection error.
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_LOGIN_DENIED:
        case CURLE_WEIRD_SERVER_REPLY:
            r.connected = false;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            r.connected = pretransfer > 0;
            break;
        default:
            r.connected = true;
    }
    if (!r.ok) r.error = message[0] ? QString::fromUtf8(message) : QString::fromUtf8(curl_easy_strerror(code));
    return r;
}

QString PublishedVersion(const QString& page) {
    // The markers are tried in this order, and the first one present anywhere wins, not the one
    // earliest in the page.
    static const char* const kMarkers[] = {"Merota.zip, (ver.", "Merota.zip,(ver.", "Merota.zip,  (ver.",
                                           "Merota.zip (ver.", "Merota.zip  (ver."};
    qsizetype at = -1;
    for (const char* m : kMarkers) {
        at = page.indexOf(QLatin1String(m));
        if (at >= 0) break;
    }
    if (at < 0) return {};
    QString s = page.mid(at, 300);
    const qsizetype open = s.indexOf(QLatin1Char('('));
    s = s.mid(open + 1, 60);
    const qsizetype ver = s.indexOf(QLatin1String("ver."));
    if (ver >= 0) s.remove(ver, 4);
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    if (colon >= 0) s.remove(colon, 1);
    const qsizetype close = s.indexOf(QLatin1Char(')'));
    if (close >= 0) s.truncate(close);
    return s.trimmed();
}

int CompareVersions(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const QString x = i < pa.size() ? pa[i].trimmed() : QStringLiteral("0");
        const QString y = i < pb.size() ? pb[i].trimmed() : QStringLiteral("0");
        bool okX = false, okY = false;
        const qlonglong nx = x.toLongLong(&okX);
        const qlonglong ny = y.toLongLong(&okY);
        const int c = okX && okY ? (nx < ny ? -1 : nx > ny ? 1 : 0) : x.compare(y);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return 0;
}

bool IsFourPartVersion(const QString& version) {
    static const QRegularExpression four(QStringLiteral("^\\d{1,9}\\.\\d{1,9}\\.\\d{1,9}\\.\\d{1,9}$"));
    return four.match(version).hasMatch();
}

QString VersionCheckDescription(const VersionSettings& s) {
    if (!s.enabled())
        return QStringLiteral("No check for a new version is configured: Merota.ini has no host= in a [Version] "
                              "section.");
    return QStringLiteral("Checks for a new version on %1.").arg(s.host);
}

void ReportVersionCheck(const FtpResult& r, const QString& own, int pHide, const MessageTable& messages,
                        const std::function<void()>& openPage) {
    // Collects both failure paths so that the general error box follows the specific one, both
    // only with pHide 0.
    bool failed = false;
    if (!r.connected) {
        failed = true;
        if (pHide == 0) ErrorBox(QStringLiteral("connection error!"));
    } else if (!r.ok) {
        failed = true;
        if (pHide == 0) ErrorBox(QStringLiteral("FTP:") + r.error);
    } else {
        // Line breaks become blanks first, so "Merota.zip,\n(ver." still matches the marker
        // "Merota.zip, (ver.".
        const QString published = PublishedVersion(QString::fromUtf8(r.data).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        if (!IsFourPartVersion(published)) {
            // Compared as text, "5.x" or "6.0 beta" came out newer and asked to download.
            if (pHide == 0)
                InformationBox(published.isEmpty()
                                   ? QStringLiteral("The download page names no version.")
                                   : QStringLiteral("The download page names the version \"%1\", which is not four "
                                                    "numbers: it cannot be compared with %2.")
                                         .arg(published, own));
        } else {
            if (CompareVersions(published, own) > 0) {
                // Only a strictly newer version asks, unless pHide is 2; openPage runs on Yes and
                // only when a function was given.
                if (pHide != 2 &&
                    QuestionBox(messages.text(QStringLiteral("91m")) + QStringLiteral(" (") + own +
                                QStringLiteral("->") + published + QStringLiteral(")\n") +
                                messages.text(QStringLiteral("93m"))) &&
                    openPage)
                    openPage();
            } else if (pHide == 0) {
                InformationBox(messages.text(QStringLiteral("92m")));
            }
        }
    }
    if (pHide == 0 && failed) ErrorBox(QStringLiteral("Check new version error (FTP connect error)"));
}

}  // namespace merota
