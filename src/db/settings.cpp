/*
 * Reads database settings from the text of a settings file, checks them and writes a fresh file.
 * ParseSettingsText picks the server kind from the first MSSQL=1 or MYSQL=1 marker, takes the
 * lines after the marker up to the next "[" and fills the fields by key name. portNumber and
 * DatabaseNameProblem work from those fields; DefaultSettingsText gives the text of a new file for
 * a data directory.
 */
#include "db/settings.h"

#include <QRegularExpression>
#include <QStringList>

namespace merota {

namespace {
// Only this many characters from the marker on are searched, so a longer section is cut short.
constexpr int kSectionLimit = 3000;
// Longer values are cut to this many characters.
constexpr int kValueLimit = 200;

// Key spellings and the slot each one fills.
enum Slot { kHost, kUser, kPassword, kDatabase, kPort, kDatadir };
struct KeyName {
    const char* name;
    Slot slot;
};
// Several spellings fill the same slot; when a key repeats in the section, the later line wins.
constexpr KeyName kKeys[] = {
    {"server", kHost},   {"user", kUser},         {"uid", kUser},   {"pwd", kPassword},
    {"password", kPassword}, {"database", kDatabase}, {"port", kPort}, {"datadir", kDatadir},
};
}  // namespace

int DbSettings::portNumber(bool* ok) const {
    *ok = true;
    // No port means the usual port of the server kind: 1433 for SQL Server, 3306 otherwise.
    if (port.isEmpty()) return server == kServerMsSql ? 1433 : 3306;
    bool isNumber = false;
    const int value = port.toInt(&isNumber, 10);
    *ok = isNumber && value > 0 && value <= 65535;
    return *ok ? value : 0;
}

DbSettings ParseSettingsText(const QString& fileText) {
    DbSettings s;
    // The end sentinel closes the last section even when the file has no further header.
    const QString text = fileText.trimmed() + QStringLiteral("\r\n[]");

    // MSSQL=1 is searched first, so a file holding both markers is read as SQL Server. With
    // neither, the section starts at the start of the text and server keeps its default.
    qsizetype p = text.indexOf(QStringLiteral("MSSQL=1"), 0, Qt::CaseInsensitive);
    if (p >= 0) {
        s.server = kServerMsSql;
    } else {
        p = text.indexOf(QStringLiteral("MYSQL=1"), 0, Qt::CaseInsensitive);
        if (p >= 0) s.server = kServerMySql;
    }
    QString section = text.mid(p < 0 ? 0 : p, kSectionLimit);
    const qsizetype eol = section.indexOf(QLatin1Char('\n'));
    // The marker's line is dropped, then the section ends at the next "[":
    // "MYSQL=1\r\ndatadir=/x\r\n[end]" leaves "datadir=/x\r\n".
    section = eol < 0 ? QString() : section.mid(eol + 1);
    const qsizetype bracket = section.indexOf(QLatin1Char('['));
    if (bracket >= 0) section.truncate(bracket);

    // Lines split on "\n" keep a trailing "\r", which the trimming of key and value removes.
    const QStringList lines = section.trimmed().split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        // Split at the first "=" only: the value may itself hold "=" or a key's name.
        const qsizetype eq = rawLine.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString key = rawLine.left(eq).trimmed();
        // Trimmed again after the cut, so a value cut inside blanks ends without them.
        const QString value = rawLine.mid(eq + 1).trimmed().left(kValueLimit).trimmed();
        for (const KeyName& k : kKeys) {
            if (key.compare(QLatin1String(k.name), Qt::CaseInsensitive) != 0) continue;
            switch (k.slot) {
                case kHost: s.host = value; break;
                case kUser: s.user = value; break;
                case kPassword: s.password = value; break;
                case kDatabase: s.database = value; break;
                case kPort: s.port = value; break;
                case kDatadir: s.datadir = value; break;
            }
            break;
        }
    }
    return s;
}

QString DatabaseNameProblem(const QString& name, int server) {
    // An empty name is accepted for SQL Server and reported for any other kind.
    if (name.isEmpty())
        return server == kServerMsSql ? QString()
                                      : QStringLiteral("the settings file names no database (database= is empty)");
    // Anchored, so the whole name must match: 1 to 64 letters, digits, _ or $; "my-db" is
    // reported.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_$]{1,64}")));
    if (!plain.match(name).hasMatch())
        return QStringLiteral("the database name \"%1\" cannot be used: it may hold only letters, digits, _ and $, "
                              "up to 64 characters")
            .arg(name);
    return {};
}

QString DefaultSettingsText(const QString& datadir) {
    // The directory is put in as given, with MYSQL=1, database merota, user root and an empty
    // password.
    return QStringLiteral(
               "; Merota database settings.\r\n"
               "; datadir= names the data directory of the local database server that Merota\r\n"
               "; starts and stops itself. Remove it and set server=, port=, user= and pwd=\r\n"
               "; to use a MySQL or MariaDB server of your own.\r\n"
               "[MySQL]\r\n"
               "MYSQL=1\r\n"
               "datadir=%1\r\n"
               "database=merota\r\n"
               "user=root\r\n"
               "pwd=\r\n"
               "[end]\r\n")
        .arg(datadir);
}

}  // namespace merota
