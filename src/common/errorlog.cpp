#include "common/errorlog.h"


#include <QDateTime>
#include <QDir>
#include <QFile>

namespace merota {

namespace {
std::function<QString()>& windowNameProvider() {
    static std::function<QString()> provider;
    return provider;
}
}  // namespace

void setActiveWindowNameProvider(std::function<QString()> provider) {
    windowNameProvider() = std::move(provider);
}

QString activeWindowName() {
    const auto& provider = windowNameProvider();
    return provider ? provider() : QString();
}

namespace {

struct LogPlace {
    QString programFolder;  // empty: the working directory at the first entry
    QString logFolder;      // worked out on the first entry, then kept
};

LogPlace& logPlace() {
    static LogPlace place;
    return place;
}

}  // namespace

void setLogProgramFolder(const QString& folder) {
    logPlace().programFolder = folder;
    logPlace().logFolder.clear();
}

void LogError(const QString& text) {
    try {
        QString entry = text.trimmed() + QStringLiteral(" (Form:") + activeWindowName() + QLatin1Char(')');
        // One entry, one line: line breaks of any platform become blanks.
        entry.replace(QLatin1String("\r\n"), QLatin1String(" "));
        entry.replace(u'\r', u' ');
        entry.replace(u'\n', u' ');

        LogPlace& place = logPlace();
        if (place.logFolder.isEmpty()) {
            const QString base = place.programFolder.isEmpty() ? QDir::currentPath() : place.programFolder;
            const QString folder = QDir(base).filePath(QStringLiteral("mlog"));
            QDir().mkpath(folder);  // a failure shows up as a file that cannot be opened
            place.logFolder = folder;
        }

        // One clock reading for the file name and the stamp, so an entry written
        // at midnight lands in the file of its own date.
        const QDateTime now = QDateTime::currentDateTime();
        QFile file(QDir(place.logFolder)
                       .filePath(QStringLiteral("Log") + now.toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral(".txt")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        const QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                             QStringLiteral(" >ERROR(obj):") + entry + QStringLiteral("\r\n");
        file.write(line.toUtf8());
    } catch (...) {
        // Reporting an error must never raise another one.
    }
}

}  // namespace merota
