/*
 * BatchInsert collects row values flat in one vector. When a batch fills, by row count or by blob
 * bytes, flush builds one multi-row insert. Numbers, date-times and NULLs go in as literals and
 * the rest as positional placeholders. AsideTable writes through an empty copy: prepare creates it
 * with the old row counter and without its plain and unique keys, the caller inserts into name(),
 * then swap adds those keys back and renames the copy into place, or discard drops it. swap uses
 * the keys that prepare saved.
 */
#include "db/batchinsert.h"

#include "db/settings.h"

#include <QDateTime>
#include <QSqlError>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace merota {

BatchInsert::BatchInsert(QSqlDatabase db, QString head, int columns, int rowsPerStatement, qsizetype maxBytes)
    : db_(std::move(db)),
      head_(std::move(head)),
      columns_(columns),
      rowsPerStatement_(rowsPerStatement),
      maxBytes_(maxBytes) {
    // Room for one full statement; for example, 500 rows of 4 columns reserve 2,000 values.
    values_.reserve(static_cast<std::size_t>(rowsPerStatement_ * columns_));
}

int BatchInsert::RowsPerStatement(int server, int columns, int rows) {
    // For SQL Server the result is 2,000 divided by the column count, at least 1; for example, 7
    // columns give 285 rows, which is 1,995 values.
    return server == kServerMsSql ? std::max(1, 2000 / std::max(1, columns)) : rows;
}

bool BatchInsert::add(std::initializer_list<QVariant> row, QString* error, qsizetype bytes) {
    // The byte limit is checked before the row joins. A batch that already holds rows is sent
    // first if this row would pass maxBytes, so an oversized row still travels alone.
    if (maxBytes_ > 0 && !values_.empty() && bytes_ + bytes > maxBytes_ && !flush(error)) return false;
    values_.insert(values_.end(), row.begin(), row.end());
    bytes_ += bytes;
    ++written_;
    // Once the values reach rowsPerStatement × columns the batch is sent; until then the call
    // returns true without a round trip.
    return values_.size() < static_cast<std::size_t>(rowsPerStatement_ * columns_) || flush(error);
}

QString BatchInsert::Literal(const QVariant& v) {
    if (v.isNull()) return QStringLiteral("NULL");
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // NaN and infinity have no literal, so the empty text makes them bound values.
        if (!std::isfinite(d)) return QString();
        char text[40];
        // The shortest digits that round-trip, in scientific form; for example, 1.5 becomes
        // "1.5e+00", which the server reads as a double.
        const auto end = std::to_chars(text, text + sizeof text, d, std::chars_format::scientific).ptr;
        return QString::fromLatin1(text, end - text);
    }
    case QMetaType::QDateTime: {
        // The date and clock the value holds, as the drivers pass a bound one.
        const QDateTime t = v.toDateTime();
        if (!t.isValid()) return QString();
        const QDate d = t.date();
        const QTime c = t.time();
        char text[40];
        // The fraction appears only when there are milliseconds: 10:30:00.250 keeps ".250", while
        // a whole second has none.
        if (c.msec() != 0)
            std::snprintf(text, sizeof text, "'%04d-%02d-%02dT%02d:%02d:%02d.%03d'", d.year(), d.month(), d.day(),
                          c.hour(), c.minute(), c.second(), c.msec());
        else
            std::snprintf(text, sizeof text, "'%04d-%02d-%02dT%02d:%02d:%02d'", d.year(), d.month(), d.day(),
                          c.hour(), c.minute(), c.second());
        return QString::fromLatin1(text);
    }
    default:
        // Text, blobs and any other type give the empty text, which means bind.
        return QString();
    }
}

bool BatchInsert::flush(QString* error) {
    QString sql = head_;
    sql.reserve(sql.size() + static_cast<qsizetype>(values_.size()) * 12);
    std::vector<const QVariant*> bound;
    for (std::size_t k = 0; k < values_.size(); ++k) {
        // A new row starts every columns_ values; with 3 columns that is k = 0, 3, 6, giving
        // "(a,b,c),(d,e,f)".
        const bool first = k % static_cast<std::size_t>(columns_) == 0;
        if (first) sql += k == 0 ? QStringLiteral("(") : QStringLiteral("),(");
        else sql += QLatin1Char(',');
        const QString literal = Literal(values_[k]);
        if (literal.isEmpty()) {
            sql += QLatin1Char('?');
            bound.push_back(&values_[k]);
        } else {
            sql += literal;
        }
    }
    sql += QLatin1Char(')');
    QSqlQuery q(db_);
    bool ok = true;
    // With nothing to bind, the text runs directly without a prepare step.
    if (bound.empty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        // Placeholders are positional and are bound in the order they appear in the text.
        for (std::size_t k = 0; ok && k < bound.size(); ++k) q.bindValue(static_cast<int>(k), *bound[k]);
        ok = ok && q.exec();
    }
    // The batch is cleared on failure too, so its rows are never sent again.
    values_.clear();
    bytes_ = 0;
    // The error names head_ rather than the whole statement, which can be very long.
    if (!ok) *error = q.lastError().text() + QStringLiteral("\r\n") + head_;
    return ok;
}

// ---------------------------------------------------------------------------

namespace {

QString QueryError(const QSqlQuery& q) {
    return q.lastError().text() + QStringLiteral("\r\n") + q.lastQuery();
}

// Takes the first backquoted name with its quotes; for example, "KEY `ix_a` (`c`)" gives "`ix_a`".
QString KeyName(const QString& key) {
    const qsizetype open = key.indexOf(QLatin1Char('`'));
    return key.mid(open, key.indexOf(QLatin1Char('`'), open + 1) - open + 1);
}

}  // namespace

AsideTable::AsideTable(QSqlDatabase db, QString table)
    : db_(std::move(db)),
      table_(std::move(table)),
      new_(table_.toLower() + QStringLiteral("_new")),
      old_(table_.toLower() + QStringLiteral("_old")) {}

bool AsideTable::Possible(QSqlDatabase db, int server, const QString& table) {
    if (server == kServerMsSql) return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) from information_schema.triggers where "
                             "event_object_schema=database() and event_object_table=:p_table"));
    q.bindValue(QStringLiteral(":p_table"), table.toLower());
    // Allowed only when the count query succeeds and finds no trigger.
    return q.exec() && q.next() && q.value(0).toInt() == 0;
}

bool AsideTable::prepare(QString* error) {
    QSqlQuery q(db_);
    const auto run = [&](const QString& sql) {
        if (q.exec(sql)) return true;
        *error = QueryError(q);
        return false;
    };
    if (!run(QStringLiteral("drop table if exists ") + new_) ||
        !run(QStringLiteral("create table %1 like %2").arg(new_, table_)) ||
        !run(QStringLiteral("select auto_increment from information_schema.tables where table_schema=database() "
                            "and table_name='%1'")
                 .arg(table_.toLower())))
        return false;
    // The original table's next auto-increment value, or 0 when no row came back.
    const qlonglong next = q.next() ? q.value(0).toLongLong() : 0;
    // The plain and unique keys as the definition writes them ("KEY `name`
    // (`col`,...)"); none when a foreign key might lean on one of them.
    deferredKeys_.clear();
    if (!run(QStringLiteral("show create table ") + new_) || !q.next()) return false;
    for (QString line : q.value(1).toString().split(QLatin1Char('\n'))) {
        line = line.trimmed();
        // A foreign key clears the list and stops the scan, so every key stays on the copy.
        if (line.contains(QLatin1String("FOREIGN KEY"))) {
            deferredKeys_.clear();
            break;
        }
        if (line.endsWith(QLatin1Char(','))) line.chop(1);
        if (line.startsWith(QLatin1String("KEY `")) || line.startsWith(QLatin1String("UNIQUE KEY `")))
            deferredKeys_ << line;
    }
    QStringList changes;
    // Carries the counter over so new rows continue the old numbering; a value of 1 or less needs
    // no change.
    if (next > 1) changes << QStringLiteral("auto_increment=%1").arg(next);
    for (const QString& key : deferredKeys_) changes << QStringLiteral("drop key ") + KeyName(key);
    return changes.isEmpty() || run(QStringLiteral("alter table %1 %2").arg(new_, changes.join(QStringLiteral(", "))));
}

bool AsideTable::swap(QString* error) {
    QSqlQuery q(db_);
    // The deferred keys are added in one alter now that the rows are in, as "add KEY …, add UNIQUE
    // KEY …".
    if (!deferredKeys_.isEmpty() &&
        !q.exec(QStringLiteral("alter table %1 add %2").arg(new_, deferredKeys_.join(QStringLiteral(", add "))))) {
        *error = QueryError(q);
        return false;
    }
    if (!q.exec(QStringLiteral("drop table if exists ") + old_) ||
        !q.exec(QStringLiteral("rename table %1 to %2, %3 to %1").arg(table_, old_, new_))) {
        *error = QueryError(q);
        return false;
    }
    // The rows are in place; a leftover old table goes with the next write.
    q.exec(QStringLiteral("drop table if exists ") + old_);
    return true;
}

void AsideTable::discard() {
    // Errors are ignored here; the original table is untouched either way.
    QSqlQuery(db_).exec(QStringLiteral("drop table if exists ") + new_);
}

}  // namespace merota
