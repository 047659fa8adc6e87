/*
 * Reads integer fields with an error box on failure, pulls named sections out of a query library
 * held as lines, loads the engine's library once from a resource, and reads and writes rows of the
 * tconfig table. QInt and QIntStr share readInt, which tells a closed query (reported) from a
 * query with no current row (silent) and from a missing or non-integer field (reported).
 */
#include "db/query.h"

#include "common/messages.h"
#include "common/messagetable.h"
#include "db/install.h"

#include <QFile>
#include <QSqlError>
#include <QSqlRecord>

namespace merota {

namespace {
// A null table, or a key it has no text for, falls back to the built-in English text.
QString messageText(const MessageTable* table, const char* key, const char* fallback) {
    const QString text = table ? table->text(QString::fromLatin1(key)) : QString();
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

// The shared reading of QInt and QIntStr: false after reporting a failure, or
// silently when there is no current row.
bool readInt(const char* caller, const QString& fieldName, const QSqlQuery& query, const MessageTable* messages,
             int* value) {
    // Checked before isValid: an inactive query has no row either, but it is reported while an
    // empty result is not.
    if (!query.isActive()) {
        ErrorBox(QString::fromLatin1(caller) + messageText(messages, "2m", kMsgQueryInactive) +
                 QStringLiteral(": ") + fieldName + QStringLiteral("\r\n") + query.lastQuery());
        return false;
    }
    if (!query.isValid()) return false;
    const int column = query.record().indexOf(fieldName);
    QString failure;
    if (column < 0) {
        failure = QStringLiteral("Field '%1' not found").arg(fieldName);
    } else {
        const QVariant v = query.value(column);
        // A NULL field counts as 0 and is not reported.
        if (v.isNull()) {
            *value = 0;
            return true;
        }
        bool ok = false;
        const qlonglong wide = v.toLongLong(&ok);
        // Read as a 64-bit value first so that a number outside int, e.g. 3000000000, is reported
        // instead of being cut down to an int.
        if (ok && wide >= INT_MIN && wide <= INT_MAX) {
            *value = static_cast<int>(wide);
            return true;
        }
        failure = QStringLiteral("'%1' is not a valid integer value").arg(v.toString());
    }
    ErrorBox(failure + QStringLiteral("\r\n") + messageText(messages, "1m", kMsgFieldMissing) +
             QStringLiteral(": ") + fieldName + QStringLiteral("\r\n") + query.lastQuery());
    return false;
}
}  // namespace

int QInt(const QString& fieldName, const QSqlQuery& query, const MessageTable* messages) {
    int value = 0;
    return readInt("QInt():", fieldName, query, messages, &value) ? value : 0;
}

QString QIntStr(const QString& fieldName, const QSqlQuery& query, const MessageTable* messages) {
    int value = 0;
    return readInt("QIntStr():", fieldName, query, messages, &value) ? QString::number(value)
                                                                     : QStringLiteral("0");
}

QString GetMSQL(const QStringList& library, const QString& name) {
    QString result;
    const QString wanted = name.toUpper();
    for (qsizetype i = 0; i < library.size(); ++i) {
        const QString header = library[i].trimmed();
        // The header's first and last characters are dropped as the brackets, so "[Load]" gives
        // "Load"; names compare without regard to case.
        if (!header.startsWith(QLatin1Char('['))) continue;
        if (header.mid(1, header.size() - 2).toUpper() != wanted) continue;
        for (qsizetype j = i + 1; j < library.size(); ++j) {
            const QString line = library[j].trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("//")))
                continue;
            if (line.startsWith(QLatin1Char('['))) break;
            // Each kept line gets one trailing blank, so "select *" and "from t" join to "select *
            // from t ".
            result += line + QLatin1Char(' ');
        }
        // Only the first section with the name is read; later ones with the same name are ignored.
        break;
    }
    return result;
}

const QStringList& EngineQueryLibrary() {
    // Filled once on first call (a function-local static); the resources are registered before the
    // file is opened. If the file cannot be read, the library is one empty line and every GetMSQL
    // lookup is empty.
    static const QStringList lines = [] {
        EnsureDbResources();
        QFile f(QStringLiteral(":/merota/queries.sql"));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    }();
    return lines;
}

bool UpsertConfig(QSqlDatabase db, int code, const QString& name, const QString& value, QString* error) {
    // The code is a number of the program's own (2, 3, 4 …), never user text.
    const QString c = QString::number(code);
    QSqlQuery q(db);
    // Only the program's numeric code is put into the text; name and value are bound. The MySQL
    // upsert turns a second insert for the same key into an update.
    q.prepare(QStringLiteral("INSERT INTO tconfig (cf_code,cf_name,cf_value,cf_ix) VALUES (%1,:n,:v,%1) "
                             "ON DUPLICATE KEY UPDATE  cf_code=%1, cf_value=:v, cf_name=:n, cf_ix=%1")
                  .arg(c));
    q.bindValue(QStringLiteral(":n"), name);
    q.bindValue(QStringLiteral(":v"), value);
    if (q.exec()) return true;
    if (error) *error = q.lastError().text();
    return false;
}

QString ConfigValue(QSqlDatabase db, int code, bool* found) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select cf_value from tconfig where cf_code=:p_code"));
    q.bindValue(QStringLiteral(":p_code"), code);
    // A failed query and a missing row both give found false and an empty string; if several rows
    // share the code, the first returned is used.
    const bool ok = q.exec() && q.next();
    if (found) *found = ok;
    return ok ? q.value(0).toString() : QString();
}

}  // namespace merota
