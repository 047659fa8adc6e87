// The source tables of the data dialog and the CSV / SQL exchange of their rows.

#include "engine/exchange/dataexchange.h"

#include "common/convert.h"
#include "common/enginetime.h"
#include "db/language.h"
#include "db/script.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

namespace merota {

namespace {

// Lists the nine tables the data dialog works on, each with its grid query, key column and export
// query, and moves their rows between the database and files. Single-row edits and inserts go
// through the key column. A full export reads every table inside one read transaction and writes a
// CSV file per non-empty table, plus one SQL script that empties every table and refills the
// non-empty ones. The CSV import turns each line into its own insert inside one transaction. The
// script import tokenizes every statement, accepts only truncate, delete and insert of plain
// values into the source tables, rebuilds them and runs them in one transaction; kBr is the line
// break of every written text.
const QString kBr = QStringLiteral("\n");

// Builds the list for SourceTables, and its order is the order of the export, of its row counts
// and of the truncates in the script. Each entry holds the dialog number, the table name, the grid
// query (which may join other tables for readable names), the key column or an empty one, a
// descriptive text and the export query, which reads only the table's own columns.
std::vector<SourceTable> MakeTables() {
    std::vector<SourceTable> t;
    t.push_back(
        {1, QStringLiteral("tConfig"),
         QStringLiteral(
             "select cf_code, cf_name, cf_value, cf_comment,cf_ix from tConfig order by cf_code,cf_ix"),
         QStringLiteral("cf_code"), QStringLiteral("Configurations data"),
         QStringLiteral(
             "select cf_code, cf_name, cf_value, cf_comment,cf_ix from tConfig order by cf_code,cf_ix")});
    // The day type's key is its letter: the table has no other key.
    t.push_back({2, QStringLiteral("tDays"),
                 QStringLiteral("select wd_type, wd_name, wd_intervals\n from tDays order by wd_type"),
                 QStringLiteral("wd_type"),
                 QStringLiteral("Types of workig days\n \nwd_type: a capital letter from A..Z"),
                 QStringLiteral("select wd_type, wd_name, wd_intervals from tDays order by wd_type")});
    // tHoliday gets an empty key, so UpdateTableValue and InsertTableRow refuse it and its rows
    // come only from imports.
    t.push_back({3, QStringLiteral("tHoliday"), QStringLiteral("select hd_day from tHoliday order by hd_day"),
                 QString(), QStringLiteral("List of holiday dates."),
                 QStringLiteral("select hd_day from tHoliday order by hd_day")});
    t.push_back(
        {4, QStringLiteral("tPause"),
         QStringLiteral("select pa_id, pa_ma, pa_day, pa_daytype from tPause order by pa_id"),
         QStringLiteral("pa_id"),
         QStringLiteral("Irregular work time of workplace (machine).\npa_id: id-number\npa_ma: workplace id "
                        "from tWorkplace\npa_day: date (widouth time)\npa_dayType: character by tDays or 0 "
                        "(zero)"),
         QStringLiteral("select pa_id, pa_ma, pa_day, pa_daytype from tPause order by pa_id")});
    t.push_back(
        {5, QStringLiteral("tWorkplace"),
         QStringLiteral("select wkp_id, wkp_code, wkp_name, wkp_area, wkp_prefer, wkp_capacity, wkp_days\n "
                        "from tWorkplace order by wkp_id"),
         QStringLiteral("wkp_id"), QStringLiteral("Workplace data"),
         QStringLiteral(
             "select wkp_id, wkp_code, wkp_name, wkp_area, wkp_prefer, wkp_capacity, wkp_days, wkp_setting_cap "
             "from tWorkplace order by wkp_id")});
    t.push_back(
        {7, QStringLiteral("tJob"),
         QStringLiteral(
             "select job_id, job_name, job_start, job_stop, job_disabled, job_deadline, job_prefer "
             "from tJob order by job_id"),
         QStringLiteral("job_id"), QStringLiteral("Job data"),
         QStringLiteral("select job_id,job_name,job_start,job_stop, job_disabled, job_deadline, job_prefer "
                        "from tJob order by job_id")});
    // Joined columns keep their own names (the prefixes differ per table), so
    // the grid tool can sort and filter by them without table aliases.
    t.push_back(
        {8, QStringLiteral("tNetwork"),
         QStringLiteral("select net_id, net_job_id, net_a_id, net_b_id, job_name, job_start, job_stop "
                        "from tNetwork left join tJob on job_id = net_job_id order by net_job_id, net_id"),
         QStringLiteral("net_id"), QStringLiteral("Network node data"),
         QStringLiteral(
             "select net_id,net_job_id,net_a_id, net_b_id from tNetwork order by net_job_id,net_id")});
    // The grid query joins up to the job so each sequence shows its node's job, while the export
    // query keeps to tSequence's own columns.
    t.push_back(
        {9, QStringLiteral("tSequence"),
         QStringLiteral("select seq_id, seq_net_id, seq_name, seq_product, seq_pc, net_job_id, net_a_id, "
                        "net_b_id, job_name from tSequence left join tNetwork on net_id = seq_net_id "
                        "left join tJob on job_id = net_job_id order by seq_id"),
         QStringLiteral("seq_id"),
         QStringLiteral("Sequence data\nseq_net_id: id-number of node from table tNetwork."),
         QStringLiteral("select seq_id,seq_net_id,seq_name,seq_product,seq_pc from tSequence order by "
                        "seq_net_id,seq_id")});
    // The grid orders by job, sequence and technology index so the operations of one sequence
    // stand together; the export orders by sequence and index instead.
    t.push_back({10, QStringLiteral("tOperation"),
                 QStringLiteral(
                     "select opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_ts, opr_td, opr_tij, opr_started, "
                     "opr_name, opr_pc, opr_capacity, opr_comment, wkp_name, seq_name, seq_product, "
                     "job_name, seq_id, net_id, net_a_id, net_b_id, job_id "
                     "from tOperation left join tWorkplace on wkp_id = opr_wkp_id "
                     "left join tSequence on seq_id = opr_seq_id left join tNetwork on net_id = seq_net_id "
                     "left join tJob on job_id = net_job_id "
                     "order by job_name, seq_name, seq_product, opr_ix, opr_id"),
                 QStringLiteral("opr_id"),
                 QStringLiteral(
                     "Operations by references,  Job Name and Sequence Name\n\nOperations data:\nopr_id: id "
                     "of operation\nopr_se_id: id from table tSequence\nopr_wp_id: id by tWorkplace "
                     "table\nopr_ix: index of technology order\nopr_ts: setting time [mimutes]\nopr_td: "
                     "duration time [minutes]\nopr_tij: duration and transport minutes\nopr_ts: setting "
                     "time in minutes"),
                 QStringLiteral(
                     "select opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij, opr_ts, opr_started, "
                     "opr_name, opr_pc, opr_comment, opr_capacity from toperation "
                     "order by opr_seq_id,opr_ix, opr_id")});
    return t;
}

// Runs the query with " limit 0" appended to learn its columns without fetching rows. On failure
// it writes the driver's message to error, if given, and returns an empty record, which callers
// read as no columns.
QSqlRecord RecordOf(QSqlDatabase db, const QString& sql, QString* error) {
    QSqlQuery q(db);
    if (!q.exec(sql + QStringLiteral(" limit 0"))) {
        if (error) *error = q.lastError().text();
        return {};
    }
    return q.record();
}

// The type tests read the driver's reported type of a field, so they work on any query's record,
// not only on a table's.
bool IsDate(const QSqlField& f) {
    return f.metaType().id() == QMetaType::QDate;
}

// QTime columns count as date-times here, so they export and import through the same wall-clock
// helpers as QDateTime.
bool IsDateTime(const QSqlField& f) {
    const int id = f.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QTime;
}

// Every integer, floating and bool type counts as a number: InsertTableRow picks counting keys
// over letter keys by it, and ImportCsv normalizes decimal commas only for these columns.
bool IsNumber(const QSqlField& f) {
    switch (f.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}

// A value's text in the export; a null value has none.
QString ExportText(const QSqlField& field, const QVariant& v) {
    if (v.isNull()) return QString();
    // Dates and date-times get fixed formats without commas, which is why ReadSnapshot leaves them
    // out of its comma replacement; any other type uses QVariant's own text.
    if (IsDate(field)) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (IsDateTime(field)) {
        // Date-time values pass through WallClockOfColumn before formatting, and ImportCsv stores
        // them back through WallClockOfDt, so both directions use the wall-clock helpers.
        const QVariant wall = WallClockOfColumn(v);
        return wall.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return v.toString();
}

// Quotes a text as an SQL literal: backslashes are doubled only where the server reads them as
// escapes, and single quotes are always doubled. With escapes on, a'b\c becomes 'a''b\\c'.
QString SqlQuoted(QString text, bool backslashEscapes) {
    if (backslashEscapes) text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

bool IsConnectionLost(const QSqlError& e) {
    // Server gone away / lost the connection during the query.
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("2006") || code == QLatin1String("2013");
}

// Finds a record column by case-insensitive name after trimming the request, and returns the
// record's own spelling so SQL built from it names the column as the table does. An empty result
// means no such column; " WKP_NAME" on tWorkplace yields wkp_name.
QString ColumnOf(const QSqlRecord& rec, const QString& name) {
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(name.trimmed(), Qt::CaseInsensitive) == 0) return rec.fieldName(i);
    return {};
}

// Describes the separator in the message of an import that read no line. ImportCsv passes only the
// first character, so an empty string here means each line was read as one value.
QString SeparatorText(const QString& sep) {
    if (sep.isEmpty()) return QStringLiteral("one value per line");
    if (sep == QLatin1String("\t")) return QStringLiteral("separator tab");
    return QStringLiteral("separator '") + sep + QLatin1Char('\'');
}

}  // namespace

// Builds the entry text that SourceTableOfEntry parses back; name tJob and entry 7 give "tJob
// (7)".
QString SourceTable::entryText() const {
    return name + QStringLiteral(" (") + QString::number(entry) + QLatin1Char(')');
}

// Gives the key's prefix up to and including its first underscore, but only for a grid query that
// joins other tables. tNetwork with key net_id yields "net_", while tConfig (no join) and tHoliday
// (no key) yield empty.
QString SourceTable::prefix() const {
    const int underscore = key.indexOf(QLatin1Char('_'));
    if (!view.contains(QLatin1String("join ")) || underscore < 0) return {};
    return key.left(underscore + 1);
}

// The list is built on first call and kept for the program's life, so returned pointers and
// references stay valid; C++ makes that first initialization thread-safe.
const std::vector<SourceTable>& SourceTables() {
    static const std::vector<SourceTable> tables = MakeTables();
    return tables;
}

// Matches the trimmed name case-insensitively and returns a pointer into the static list, or null
// when no table has that name.
const SourceTable* FindSourceTable(const QString& name) {
    for (const SourceTable& t : SourceTables())
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// Reverses entryText: the number between the first "(" and the next ")" and the trimmed text
// before "(" must both match one table. For " tJob (7) " the text is trimmed, open is 5, the
// number reads 7 and the name tJob, so the tJob entry is returned; "tJob (8)" gives null because
// entry 8 is tNetwork.
const SourceTable* SourceTableOfEntry(const QString& entryText) {
    const QString text = entryText.trimmed();
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0) return nullptr;
    bool ok = false;
    const int n = text.mid(open + 1).section(QLatin1Char(')'), 0, 0).toInt(&ok);
    if (!ok) return nullptr;
    for (const SourceTable& t : SourceTables())
        if (t.entry == n && t.name.compare(text.left(open).trimmed(), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// Gives the table's column names in its own order, read from an empty select; an empty list with
// error set means the query failed.
QStringList TableColumns(QSqlDatabase db, const SourceTable& table, QString* error) {
    const QSqlRecord rec = RecordOf(db, QStringLiteral("select * from ") + table.name, error);
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    return names;
}

// Counts all rows. -1 signals failure, either a query error or no result row, with the driver's
// text in error when given.
int TableRowCount(QSqlDatabase db, const SourceTable& table, QString* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from ") + table.name) || !q.next()) {
        if (error) *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

bool ClearTable(QSqlDatabase db, const SourceTable& table, QString* error) {
    QSqlQuery q(db);
    // A delete, not truncate: an export reading its snapshot meanwhile sees
    // the rows as they were, not a table recreated under it.
    if (q.exec(QStringLiteral("delete from ") + table.name)) return true;
    if (error) *error = q.lastError().text();
    return false;
}

// Sets one column of the row whose key equals key. The column must be a real column of the table,
// matched case-insensitively, so only the table's own spelling of a name is built into the
// statement text, while value and key are bound. A table without a key column is refused before
// any query.
bool UpdateTableValue(QSqlDatabase db, const SourceTable& table, const QVariant& key, const QString& column,
                      const QVariant& value, QString* error) {
    if (table.key.isEmpty()) {
        if (error) *error = table.name + QStringLiteral(" has no key field: its rows cannot be changed here");
        return false;
    }
    const QSqlRecord rec = RecordOf(db, QStringLiteral("select * from ") + table.name, error);
    const QString col = ColumnOf(rec, column);
    if (col.isEmpty()) {
        // A failed RecordOf has already left its message in error, so this text is written only
        // when the column is simply absent.
        if (error && error->isEmpty()) *error = column + QStringLiteral(" is not a column of ") + table.name;
        return false;
    }
    QVariant bound = value;
    // Date-time values pass through WallClock before binding; other types are bound as given.
    if (bound.metaType().id() == QMetaType::QDateTime) bound = WallClock(bound.toDateTime());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update ") + table.name + QStringLiteral(" set ") + col +
              QStringLiteral("=:v where ") + table.key + QStringLiteral("=:k"));
    q.bindValue(QStringLiteral(":v"), bound);
    q.bindValue(QStringLiteral(":k"), key);
    if (q.exec()) return true;
    if (error) *error = q.lastError().text();
    return false;
}

// Adds a row holding only a new key and hands that key back through key; every other column takes
// the table's default. The key's kind comes from the first field of the key query: a number gets
// one more than the largest key, anything else the first free capital letter.
bool InsertTableRow(QSqlDatabase db, const SourceTable& table, QVariant* key, QString* error) {
    if (table.key.isEmpty()) {
        if (error) *error = table.name + QStringLiteral(" has no key field: add its rows by an import");
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select ") + table.key + QStringLiteral(" from ") + table.name)) {
        if (error) *error = q.lastError().text();
        return false;
    }
    // A non-numeric key column, such as tDays' letter key, is treated as a one-letter key.
    const bool letter = !IsNumber(q.record().field(0));
    qint64 next = 1;
    QString used;
    // For numbers, keys 1, 4 and 2 give next 5, and an empty table gives 1. For letters, only the
    // first character of each key counts, upper-cased, so keys A, b and D mark A, B and D as used.
    while (q.next()) {
        if (letter)
            used += q.value(0).toString().left(1).toUpper();
        else
            next = std::max(next, q.value(0).toLongLong() + 1);
    }
    QVariant k = next;
    if (letter) {
        k = QVariant();
        // The first letter not in used wins; with A, B and D used, the new key is C.
        for (char c = 'A'; c <= 'Z' && k.isNull(); ++c)
            if (!used.contains(QLatin1Char(c))) k = QString(QLatin1Char(c));
        if (k.isNull()) {
            if (error) *error = QStringLiteral("every letter A..Z is in use");
            return false;
        }
    }
    // The insert names only the key column, and key is written only once the insert has succeeded,
    // so any failure leaves the caller's value as it was.
    q.prepare(QStringLiteral("insert into ") + table.name + QStringLiteral(" (") + table.key +
              QStringLiteral(") values (:k)"));
    q.bindValue(QStringLiteral(":k"), k);
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return false;
    }
    *key = k;
    return true;
}

// Uses fixed-width, underscore-separated fields down to milliseconds, so the stamp fits in file
// names and names in one folder sort in time order.
QString ExportStamp(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss_zzz"));
}

namespace {

// QODBC is taken to mean SQL Server: it reads serializable in ReadSnapshot and gets no backslash
// escapes in the script import. Every other driver takes the MariaDB path.
bool IsMsSql(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QODBC");
}

// One table as the export writes it.
struct ExportedTable {
    QString columns;  // "c1, c2"
    QString csv;      // header line and rows
    QString rows;     // "(v,...),\n" per row
    // Counts the rows read; zero makes ExportAllTables skip the table's CSV file and its insert,
    // while the script still truncates it.
    int count = 0;
};

// The rows of every table as they stand now, outside any transaction.
bool CountRows(QSqlDatabase db, std::vector<int>* counts, QString* error) {
    // Fills counts in SourceTables order so its index matches the snapshot's tables; the first
    // failing table stops the count and its name is put before the error.
    counts->clear();
    for (const SourceTable& t : SourceTables()) {
        const int n = TableRowCount(db, t, error);
        if (n < 0) {
            *error = t.name + QStringLiteral(": ") + *error;
            return false;
        }
        counts->push_back(n);
    }
    return true;
}

// Reads every table inside one read transaction: with MariaDB a consistent
// snapshot (repeatable read) taken before the first table is read, so the
// nine tables are what one moment's commits made them, whatever a generate or
// an import commits meanwhile; nobody waits for the export and it waits for
// nobody. SQL Server reads them serializable instead (its snapshot isolation
// needs a database option).
bool ReadSnapshot(QSqlDatabase db, bool backslashEscapes, std::vector<ExportedTable>* tables, QString* error) {
    // Clears tables, then fills it in SourceTables order with one ExportedTable per source, so
    // index k matches CountRows and the sources list.
    tables->clear();
    QSqlQuery tx(db);
    const bool msSql = IsMsSql(db);
    // The isolation level is set on the same connection before the transaction begins, so every
    // read inside it runs at that level.
    const bool begun =
        msSql ? tx.exec(QStringLiteral("set transaction isolation level serializable")) && db.transaction()
              : tx.exec(QStringLiteral("set transaction isolation level repeatable read")) &&
                    tx.exec(QStringLiteral("start transaction with consistent snapshot"));
    if (!begun) {
        *error = QStringLiteral("cannot begin the export's read transaction: ") +
                 (tx.lastError().isValid() ? tx.lastError().text() : db.lastError().text());
        return false;
    }
    // Ends the read transaction on every path, success or not; it only read, so a commit ends it
    // and the outcome is ignored.
    const auto end = [&] {
        if (msSql)
            db.commit();
        else
            QSqlQuery(db).exec(QStringLiteral("commit"));
    };
    for (const SourceTable& t : SourceTables()) {
        ExportedTable out;
        QSqlQuery q(db);
        // Forward-only reading lets the driver drop rows already read while a large table is
        // walked.
        q.setForwardOnly(true);
        if (!q.exec(t.exportSql)) {
            *error = t.name + QStringLiteral(": ") + q.lastError().text();
            end();
            return false;
        }
        const QSqlRecord rec = q.record();
        QStringList names;
        for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
        out.columns = names.join(QStringLiteral(", "));
        // The CSV header line repeats the export query's column names, separated by a comma and a
        // blank.
        out.csv = out.columns + kBr;
        while (q.next()) {
            QStringList csvValues, sqlValues;
            for (int i = 0; i < rec.count(); ++i) {
                const QVariant v = q.value(i);
                const QString text = ExportText(rec.field(i), v);
                // The CSV file is plain text joined by ",", a line per row: a
                // comma in a value would split it, so it becomes a point there,
                // and a line break a blank. The script quotes its values and
                // keeps them whole.
                QString plain = text;
                // Date texts are left as written, since their formats hold no comma or line break.
                if (!IsDate(rec.field(i)) && !IsDateTime(rec.field(i))) {
                    plain.replace(QLatin1Char(','), QLatin1Char('.'));
                    plain.replace(QLatin1Char('\r'), QLatin1Char(' '));
                    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
                }
                csvValues << plain;
                // A null becomes the bare word NULL and any other value a quoted literal, numbers
                // included, so the script keeps nulls apart from empty texts.
                sqlValues << (v.isNull() ? QStringLiteral("NULL") : SqlQuoted(text, backslashEscapes));
            }
            out.csv += csvValues.join(QLatin1Char(',')) + kBr;
            // Each row ends with ")," and a line break; ExportAllTables later cuts the comma off
            // the final row.
            out.rows += QLatin1Char('(') + sqlValues.join(QLatin1Char(',')) + QStringLiteral("),") + kBr;
            ++out.count;
        }
        // A fetch error ends the loop just as the last row does, so checking here keeps a
        // half-read table from passing as complete.
        if (q.lastError().isValid()) {
            *error = t.name + QStringLiteral(": ") + q.lastError().text();
            end();
            return false;
        }
        tables->push_back(std::move(out));
    }
    end();
    return true;
}

}  // namespace

// Writes one CSV file per non-empty table and one SQL script into folder, creating it if needed,
// all named with the ExportStamp of at. result gets the script path and the CSV paths in table
// order. Nothing is written until a snapshot has passed the emptied-table check below.
bool ExportAllTables(QSqlDatabase db, const QString& folder, const QDateTime& at, bool backslashEscapes,
                     ExportResult* result, QString* error) {
    const QString stamp = ExportStamp(at);
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    const std::vector<SourceTable>& sources = SourceTables();
    // A table that held rows just before the snapshot and none in it was
    // emptied in between: by the user (then it is empty again when counted
    // after) or by a writer that empties and refills outside one transaction.
    // Such an export would wipe the table when imported, so it is read again,
    // and after a few tries refused.
    std::vector<ExportedTable> tables;
    std::vector<int> seen, now;  // seen: the most rows counted so far
    // seen starts as the counts taken just before the first snapshot and only ever grows.
    if (!CountRows(db, &seen, error)) return false;
    QString emptied;
    // Suppose tJob counts 12 rows before, the snapshot reads 0 and the count after is 0: seen
    // stays 12, so the attempt is refused and the tables are read again. If a later snapshot reads
    // rows, the loop ends with that attempt's tables. Only the first such table in list order is
    // named in the message.
    for (int attempt = 0; attempt < kExportAttempts; ++attempt) {
        if (!ReadSnapshot(db, backslashEscapes, &tables, error)) return false;
        if (!CountRows(db, &now, error)) return false;
        emptied.clear();
        for (std::size_t k = 0; k < sources.size(); ++k) {
            seen[k] = std::max(seen[k], now[k]);
            if (tables[k].count == 0 && seen[k] > 0 && emptied.isEmpty())
                emptied = QStringLiteral("%1 was empty in the export's reading but held %2 rows around it")
                              .arg(sources[k].name)
                              .arg(seen[k]);
        }
        if (emptied.isEmpty()) break;
    }
    // Every attempt up to kExportAttempts found an emptied table, so the export stops before
    // writing any file.
    if (!emptied.isEmpty()) {
        *error = emptied + QStringLiteral(": the source tables were being replaced; nothing was exported");
        return false;
    }

    QString truncates, inserts;
    std::vector<std::pair<QString, QString>> files;  // file path, text
    for (std::size_t k = 0; k < sources.size(); ++k) {
        const SourceTable& t = sources[k];
        ExportedTable& out = tables[k];
        // Every table is truncated in the script, even one exported empty, so importing the script
        // leaves exactly the exported rows.
        truncates += QStringLiteral("truncate table ") + t.name + QLatin1Char(';') + kBr;
        if (out.count == 0) continue;
        // rows ends with ")," and a line break; chopping those two characters leaves the final
        // ")", and the ";" added below closes the insert. Two rows "(1,'a')," and "(2,'b')," end
        // up as "(1,'a')," then "(2,'b');".
        out.rows.chop(kBr.size() + 1);  // the last row's "," becomes ";"
        inserts += QStringLiteral("insert into ") + t.name + QStringLiteral(" ( ") + out.columns +
                   QStringLiteral(" ) values ") + kBr + out.rows + QLatin1Char(';') + kBr + QLatin1Char(' ') + kBr;
        // Each CSV file is named with the table name, an underscore and the stamp; empty tables
        // get no file.
        files.emplace_back(dir.filePath(t.name + QLatin1Char('_') + stamp + QStringLiteral(".csv")), out.csv);
    }
    // The script goes last in files, so it is written after every CSV file and takeLast below
    // picks it out of written.
    files.emplace_back(dir.filePath(QStringLiteral("Export_") + stamp + QStringLiteral(".sql")),
                       truncates + kBr + inserts);

    // Each file appears complete or not at all, the script last; on a failure
    // the files already written by this export go again.
    QStringList written;
    for (const auto& [path, text] : files) {
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves no partial file under path.
        QSaveFile file(path);
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
            for (const QString& w : written) QFile::remove(w);
            return false;
        }
        written << path;
    }
    // written now holds every path in files order: the last is the script, the rest are the CSV
    // files.
    result->script = written.takeLast();
    result->csvFiles = written;
    return true;
}

// Gives the columns that an import without a header fills, in order. With allFields these are the
// table's own columns in table order; otherwise the grid query's columns that belong to the table,
// in grid order, so joined columns drop out. For tNetwork that gives net_id, net_job_id, net_a_id
// and net_b_id, leaving out job_name, job_start and job_stop.
QStringList CsvColumns(QSqlDatabase db, const SourceTable& table, bool allFields, QString* error) {
    const QSqlRecord own = RecordOf(db, QStringLiteral("select * from ") + table.name, error);
    if (allFields) {
        QStringList names;
        for (int i = 0; i < own.count(); ++i) names << own.fieldName(i);
        return names;
    }
    // An empty list with error set means one of the two queries failed; the second RecordOf may
    // overwrite the first one's message.
    const QSqlRecord view = RecordOf(db, table.view, error);
    QStringList names;
    for (int i = 0; i < view.count(); ++i) {
        const QString col = ColumnOf(own, view.fieldName(i));
        if (!col.isEmpty()) names << col;
    }
    return names;
}

// Imports CSV text into table inside one transaction: each data line becomes its own insert of the
// columns it fills, and a refused line is counted and described in result->errors while the others
// go on. The whole import is rolled back when clearing fails, the connection is lost, no line was
// imported or the commit fails; onLine, if given, hears each line's index and the line count.
bool ImportCsv(QSqlDatabase db, const SourceTable& table, const QString& text, const CsvOptions& options,
               bool clearFirst, CsvImportResult* result, QString* error,
               const std::function<void(int line, int lines)>& onLine) {
    *result = {};
    QString e;
    const QSqlRecord rec = RecordOf(db, QStringLiteral("select * from ") + table.name, &e);
    if (rec.isEmpty()) {
        *error = e.isEmpty() ? table.name + QStringLiteral(" has no columns") : e;
        return false;
    }
    const QStringList plainColumns =
        options.header ? QStringList() : CsvColumns(db, table, options.allFields, &e);
    if (!options.header && plainColumns.isEmpty()) {
        *error = e;
        return false;
    }
    // Only the first character of the separator counts; an empty one makes each line a single
    // value.
    const QString sep = options.separator.left(1);
    // The text is trimmed first, so blank lines at its start and end give no lines; CR LF, LF and
    // CR each end a line.
    const QStringList lines = text.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));

    // Everything from the clearing delete to the last insert runs in one transaction, so a failed
    // import leaves the table as it was.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    // Sets error, rolls back and yields false, so every fatal path ends the same way through
    // return abandon(...).
    const auto abandon = [&](const QString& why) {
        *error = why;
        db.rollback();
        return false;
    };
    if (clearFirst) {
        // Not truncate: it would commit at once, and a failed import would
        // leave the table empty.
        QSqlQuery del(db);
        if (!del.exec(QStringLiteral("delete from ") + table.name)) return abandon(del.lastError().text());
        // replaced is the driver's count of deleted rows; it is set back to 0 when no line was
        // imported or the commit fails.
        result->replaced = del.numRowsAffected();
    }

    QStringList header;
    for (int n = 0; n < lines.size(); ++n) {
        // Progress is reported before each line, header and blank lines included, with the index
        // counted from 0.
        if (onLine) onLine(n, static_cast<int>(lines.size()));
        const QString line = lines[n].trimmed();
        if (n == 0) {
            if (options.header) {
                header = sep.isEmpty() ? QStringList{line} : line.split(sep);
                for (QString& h : header) h = h.trimmed();
                continue;
            }
            if (options.skipFirst) continue;
        }
        // Blank lines are skipped silently but keep their index, so error numbers stay the line's
        // index in the trimmed text, the first line being 0.
        if (line.isEmpty()) continue;

        QStringList values = sep.isEmpty() ? QStringList{line} : line.split(sep);
        const QStringList& names = options.header ? header : plainColumns;
        QString column, value;
        // refuse reports the column and value last looked at, which it captures by reference; for
        // a failed insert that is the line's last value.
        const auto refuse = [&](const QString& why) {
            ++result->failed;
            result->errors += QString::number(n) + QStringLiteral(". ") + why + QStringLiteral(" (Field:") +
                              column + QStringLiteral(" Value:") + value + QLatin1Char(')') + kBr;
        };
        // With a header, a line with more values than header names is refused whole; without a
        // header, extra values are dropped at the next step.
        if (options.header && values.size() > names.size()) {
            // No field is to blame: the line itself says what is wrong.
            ++result->failed;
            result->errors += QString::number(n) +
                              QStringLiteral(". the line has %1 values, the header names %2 columns (Line: %3)")
                                  .arg(values.size())
                                  .arg(names.size())
                                  .arg(line) +
                              kBr;
            continue;
        }
        // With the four tNetwork columns and a line of six values, only the first four are used; a
        // line with fewer values than names fills only the first columns.
        if (values.size() > names.size()) values = values.mid(0, names.size());

        QStringList columns, marks;
        std::vector<QVariant> bound;
        QString failure;
        for (int j = 0; j < values.size() && failure.isEmpty(); ++j) {
            value = values[j].trimmed();
            // A value starting with either quote loses its first and last character, so "abc" and
            // 'abc' both give abc.
            if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
                value = value.mid(1, value.size() - 2);
            column = names[j];
            // The name must be a column of the table itself; an unknown name refuses the whole
            // line.
            const QString col = ColumnOf(rec, column);
            if (col.isEmpty()) {
                failure = QStringLiteral("unknown column ") + column;
                break;
            }
            const QSqlField field = rec.field(col);
            QVariant v;
            if (IsDate(field) || IsDateTime(field)) {
                double dt = 0;
                // An empty date stores 1 January 1990. A text that TextToDateTime cannot read
                // either throws ConvertError or gives 0, and both refuse the line.
                if (value.isEmpty()) {
                    dt = DateToDt(QDate(1990, 1, 1));
                } else {
                    try {
                        dt = TextToDateTime(value);
                    } catch (const ConvertError& ce) {
                        failure = QString::fromStdString(ce.what());
                        break;
                    }
                    if (dt == 0) {
                        failure = QStringLiteral("'%1' is not a valid date").arg(value);
                        break;
                    }
                }
                // Date columns keep only the date, while date-time and time columns get
                // WallClockOfDt of the value.
                v = IsDate(field) ? QVariant(DtToDate(dt)) : QVariant(WallClockOfDt(dt));
            } else if (IsNumber(field)) {
                // Only the first comma becomes a point and every blank is removed, so "1 234,5"
                // gives "1234.5". The text is bound as it is, and the server converts it.
                QString number = value;
                const int comma = number.indexOf(QLatin1Char(','));
                if (comma >= 0) number[comma] = QLatin1Char('.');
                number.remove(QLatin1Char(' '));
                // An empty number leaves the column to its default.
                if (number.isEmpty()) continue;
                v = number;
            } else {
                v = value;
            }
            columns << col;
            // Placeholders are numbered by the value's position, so a skipped empty number leaves
            // a gap such as :P1, :P3; binding by name below makes the gap harmless.
            marks << QStringLiteral(":P") + QString::number(j + 1);
            bound.push_back(v);
        }
        if (!failure.isEmpty()) {
            refuse(failure);
            continue;
        }
        // A line whose every value was an empty number inserts nothing and counts as neither
        // imported nor failed.
        if (columns.isEmpty()) continue;
        QSqlQuery q(db);
        const QString sql = QStringLiteral("insert into ") + table.name + QStringLiteral(" (") +
                            columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                            marks.join(QLatin1Char(',')) + QStringLiteral(" )");
        if (!q.prepare(sql)) {
            refuse(q.lastError().text());
            // A prepare error refuses only the line, but a lost connection ends the whole import,
            // since no later statement could run.
            if (IsConnectionLost(q.lastError())) return abandon(q.lastError().text());
            continue;
        }
        for (int k = 0; k < marks.size(); ++k) q.bindValue(marks[k], bound[static_cast<std::size_t>(k)]);
        if (!q.exec()) {
            if (IsConnectionLost(q.lastError())) return abandon(q.lastError().text());
            // The server's own message is used when it has one, and the driver's text otherwise.
            refuse(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                          : q.lastError().databaseText());
            continue;
        }
        ++result->imported;
    }
    // A file read with the wrong separator, in another encoding or not a
    // table at all gives no line: the delete is taken back with it, and the
    // table keeps its rows.
    if (result->imported == 0) {
        result->replaced = 0;
        return abandon(QStringLiteral("no line could be read with ") + SeparatorText(sep) +
                       QStringLiteral(": nothing was imported"));
    }
    // A failed commit also rolls back, so the delete and every insert are undone and replaced goes
    // back to 0.
    if (!db.commit()) {
        result->replaced = 0;
        return abandon(db.lastError().text());
    }
    return true;
}

namespace {

// The largest file an import reads.
constexpr std::uintmax_t kLargestImportBytes = std::uintmax_t{1} << 30;

// Reads a whole import file and decodes it. It refuses anything but a regular file, and any file
// above kLargestImportBytes, which is 1 << 30 bytes and reported as 1024 MiB.
bool ReadText(const QString& path, QString* text, QString* error) {
    // A pipe without a writer would hold the import for ever, and an import
    // reads the whole file into memory: only files, of a size that fits.
    std::error_code ec;
    const std::filesystem::path file(path.toStdString());
    if (!std::filesystem::is_regular_file(file, ec)) {
        *error = QStringLiteral("cannot read %1: it is not a regular file").arg(path);
        return false;
    }
    // If the size cannot be read, ec is set and the check is skipped; the read below then reports
    // its own error.
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (!ec && size > kLargestImportBytes) {
        *error = QStringLiteral("cannot read %1: it holds %2 MiB, more than an import takes (%3 MiB); split it")
                     .arg(path)
                     .arg(size >> 20)
                     .arg(kLargestImportBytes >> 20);
        return false;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    // readAll gives no error flag of its own, so the device's error is checked after it.
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return DecodeImportText(bytes, text, error);
}

}  // namespace

// Imports a CSV file and logs refused lines to logPath. The old log is removed first, so any log
// present afterwards belongs to this import.
bool ImportCsvFile(QSqlDatabase db, const SourceTable& table, const QString& path, const CsvOptions& options,
                   bool clearFirst, const QString& logPath, CsvImportResult* result, QString* error,
                   const std::function<void(int line, int lines)>& onLine) {
    *result = {};
    QFile::remove(logPath);
    QString text;
    if (!ReadText(path, &text, error)) return false;
    const bool ok = ImportCsv(db, table, text, options, clearFirst, result, error, onLine);
    // The refused lines are logged also when none was imported: they say why.
    if (result->failed > 0) {
        QString e;
        // A failed log write turns a successful import into a failure with the log's error, while
        // a failed import keeps its own error.
        if (!WriteCsvErrorLog(logPath, table.name, result->errors, &e) && ok) {
            *error = e;
            return false;
        }
    }
    return ok;
}

// A byte-order mark of either UTF-16 byte order lets zero bytes through; otherwise any zero byte
// refuses the file. Decoding itself is left to DecodeTextFile.
bool DecodeImportText(const QByteArray& bytes, QString* text, QString* error) {
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    // Without its byte-order mark UTF-16 (and anything else holding zero
    // bytes) is no text a line could be read from.
    if (!utf16 && bytes.contains('\0')) {
        *error = QStringLiteral("the file is not text (it holds zero bytes; UTF-16 needs its byte-order mark)");
        return false;
    }
    *text = DecodeTextFile(bytes);
    return true;
}

// Reading and the script import are chained, so an unreadable file never reaches ImportSqlScript
// and error holds whichever step failed.
bool ImportSqlFile(QSqlDatabase db, const QString& path, QString* error) {
    QString text;
    return ReadText(path, &text, error) && ImportSqlScript(db, text, error);
}

// Writes the line "Import" with the table name, then the error lines as ImportCsv gathered them;
// QSaveFile keeps an old file intact until the new one commits.
bool WriteCsvErrorLog(const QString& path, const QString& table, const QString& errors, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = (QStringLiteral("Import ") + table + kBr + errors).toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    if (error) *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    return false;
}

namespace {

// A piece of an import statement.
struct Token {
    // Word is a bare identifier or keyword, Name a back-quoted one, Text a quoted literal, Number
    // a plain numeric literal and Punct one of ( ) , - +. Other is any other character, or a
    // number run into letters, and no StatementReader step accepts it.
    enum Kind { Word, Name, Text, Number, Punct, Other } kind = Other;
    // Word: as written; Name: without its back quotes; Text: the value;
    // Punct: the character. A view into the statement, or `owned` where an
    // escape made the value differ from what is written.
    QStringView view;
    // owned holds the decoded text when escapes or doubled quotes changed it, and isOwned makes
    // text() return it instead of view.
    QString owned;
    bool isOwned = false;
    // view points into the statement string, so tokens must not outlive it; ReadImportStatement
    // keeps both within one call.
    QStringView text() const { return isOwned ? QStringView(owned) : view; }
};

// Reads a statement into tokens the way the server reads it. False with
// `why` for what an import never needs: an executable comment ("/*!…*/",
// "/*M!…*/"), a text that does not end.
bool Tokenize(const QString& sql, bool backslashEscapes, std::vector<Token>* tokens, QString* why) {
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            if (sql.mid(i, 3) == QLatin1String("/*!") || sql.mid(i, 4).compare(QLatin1String("/*m!"), Qt::CaseInsensitive) == 0) {
                *why = QStringLiteral("a comment the server would run");
                return false;
            }
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0) {
                *why = QStringLiteral("a comment that does not end");
                return false;
            }
            i = end + 2;
            continue;
        }
        Token t;
        // Both quote kinds open a text; 'abc', for example, is taken by the fast path below as a
        // view of abc.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            t.kind = Token::Text;
            // Most texts hold neither an escape nor a doubled quote: taken whole.
            qsizetype j = i + 1;
            while (j < n && sql[j] != c && sql[j] != QLatin1Char('\\')) ++j;
            // The fast path applies when the scan stopped at the closing quote and the next
            // character does not double it. A backslash or a doubled quote sends the text to the
            // slow path, which starts from the part already scanned.
            if (j < n && sql[j] == c && (j + 1 >= n || sql[j + 1] != c)) {
                t.view = QStringView(sql).mid(i + 1, j - i - 1);
                tokens->push_back(std::move(t));
                i = j + 1;
                continue;
            }
            t.isOwned = true;
            t.owned = sql.mid(i + 1, j - i - 1);
            bool closed = false;
            // For 'it''s', the slow path starts with "it", the doubled quote adds one quote, then
            // s follows, and the last quote closes the text as it's.
            while (j < n) {
                const QChar d = sql[j];
                // Without backslash escapes, a backslash falls through to the plain case and stays
                // in the text as written.
                if (d == QLatin1Char('\\') && backslashEscapes && j + 1 < n) {
                    const QChar e = sql[j + 1];
                    switch (e.unicode()) {
                        case '0': t.owned += QChar(0); break;
                        case 'b': t.owned += QLatin1Char('\b'); break;
                        case 'n': t.owned += QLatin1Char('\n'); break;
                        case 'r': t.owned += QLatin1Char('\r'); break;
                        case 't': t.owned += QLatin1Char('\t'); break;
                        case 'Z': t.owned += QChar(26); break;
                        // The server keeps the backslash of these two (patterns of LIKE).
                        case '%':
                        case '_': t.owned += QLatin1Char('\\'); t.owned += e; break;
                        // Any other escaped character stands for itself, so an escaped quote gives
                        // a quote.
                        default: t.owned += e; break;
                    }
                    j += 2;
                    continue;
                }
                if (d == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        t.owned += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                t.owned += d;
                ++j;
            }
            // A text that reaches the end of the statement without its closing quote refuses the
            // statement.
            if (!closed) {
                *why = QStringLiteral("a text that does not end");
                return false;
            }
            i = j;
        } else if (c == QLatin1Char('`')) {
            // A back-quoted name ends at the next back quote, and its content becomes a Name token
            // without the quotes.
            const qsizetype end = sql.indexOf(QLatin1Char('`'), i + 1);
            if (end < 0) {
                *why = QStringLiteral("a name that does not end");
                return false;
            }
            t.kind = Token::Name;
            t.view = QStringView(sql).mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            // digits [. digits] [e [sign] digits], or . digits …
            qsizetype j = i;
            const auto digits = [&] {
                const qsizetype from = j;
                while (j < n && sql[j].isDigit()) ++j;
                return j > from;
            };
            // "12.5e-3" is read whole and ".5" as a point and digits; for "1e" the e is given
            // back, and it then makes the token Other.
            digits();
            if (j < n && sql[j] == QLatin1Char('.')) {
                ++j;
                digits();
            }
            if (j < n && (sql[j] == QLatin1Char('e') || sql[j] == QLatin1Char('E'))) {
                const qsizetype mark = j;
                ++j;
                if (j < n && (sql[j] == QLatin1Char('+') || sql[j] == QLatin1Char('-'))) ++j;
                if (!digits()) j = mark;  // "1e" is no exponent: left for the check below
            }
            t.kind = Token::Number;
            t.view = QStringView(sql).mid(i, j - i);
            i = j;
            // A number run into letters ("1e", "0x1F", "12abc") is no plain number.
            if (i < n && (sql[i].isLetterOrNumber() || sql[i] == QLatin1Char('_'))) t.kind = Token::Other;
        } else if (c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('$')) {
            // After the first character, words take letters, digits, underscores and dollar signs.
            qsizetype j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_') || sql[j] == QLatin1Char('$'))) ++j;
            t.kind = Token::Word;
            t.view = QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            // Only the five characters that lists and signs need are Punct; anything else, such as
            // ; or =, is a one-character Other.
            t.kind = (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') ||
                      c == QLatin1Char('-') || c == QLatin1Char('+'))
                         ? Token::Punct
                         : Token::Other;
            t.view = QStringView(sql).mid(i, 1);
            ++i;
        }
        tokens->push_back(std::move(t));
    }
    return true;
}

// A statement of the import as it will run, made from what was read: the
// table and column names from the table's own list, the values quoted anew.
struct ImportStep {
    // Holds one SQL text to run, with the number and the line of the script statement it came
    // from, for error messages.
    QString sql;
    int number = 0;  // from 1
    int line = 0;
};

// Rows of one insert per statement the import sends: a file's one insert of
// a whole table stays below the server's packet limit.
constexpr int kImportRowsPerStatement = 1000;

// Walks the token list with a cursor, and each method consumes a token only when it matches, so a
// failed test leaves the position for the next test. It keeps a reference to the tokens, which
// must outlive it.
class StatementReader {
public:
    StatementReader(const std::vector<Token>& tokens) : t_(tokens) {}

    bool atEnd() const { return k_ >= t_.size(); }
    // Matches a keyword case-insensitively against a Word token; a back-quoted Name never matches
    // a keyword.
    bool word(const char* w) {
        if (atEnd() || t_[k_].kind != Token::Word || t_[k_].text().compare(QLatin1String(w), Qt::CaseInsensitive) != 0)
            return false;
        ++k_;
        return true;
    }
    bool punct(char p) {
        if (atEnd() || t_[k_].kind != Token::Punct || t_[k_].text() != QLatin1Char(p)) return false;
        ++k_;
        return true;
    }
    // A plain or back-quoted name.
    bool name(QString* out) {
        if (atEnd() || (t_[k_].kind != Token::Word && t_[k_].kind != Token::Name)) return false;
        *out = t_[k_++].text().toString();
        return true;
    }
    // A value as the import sends it, appended to `row`: a text quoted anew,
    // a number, NULL.
    bool value(bool backslashEscapes, QString* row) {
        if (atEnd()) return false;
        const Token& tok = t_[k_];
        // Texts without a quote or backslash are wrapped in quotes as they are, and others go
        // through SqlQuoted, so the server reads the value the token was decoded to.
        if (tok.kind == Token::Text) {
            const QStringView text = tok.text();
            if (text.contains(QLatin1Char('\'')) || text.contains(QLatin1Char('\\'))) {
                *row += SqlQuoted(text.toString(), backslashEscapes);
            } else {
                *row += QLatin1Char('\'');
                *row += text;
                *row += QLatin1Char('\'');
            }
            ++k_;
            return true;
        }
        if (tok.kind == Token::Word && tok.text().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0) {
            *row += QLatin1String("NULL");
            ++k_;
            return true;
        }
        // A sign is taken only when a number follows, giving for example -5; a sign before
        // anything else fails the value.
        if (tok.kind == Token::Punct && (tok.text() == QLatin1String("-") || tok.text() == QLatin1String("+"))) {
            if (k_ + 1 >= t_.size() || t_[k_ + 1].kind != Token::Number) return false;
            *row += tok.text();
            ++k_;
        }
        // Number tokens are copied as written; Other tokens such as 0x1F, and words other than
        // NULL, fail.
        if (t_[k_].kind != Token::Number) return false;
        *row += t_[k_++].text();
        return true;
    }

private:
    const std::vector<Token>& t_;
    std::size_t k_ = 0;
};

// What an import runs: "truncate [table] T", "delete from T" and
// "insert [into] T [(columns)] values (…), …" with plain values, T one of the
// nine source tables and the columns its own. False with `why` for anything
// else.
bool ReadImportStatement(QSqlDatabase db, const QString& sql, bool backslashEscapes,
                         std::map<QString, QStringList>* columnsOf, QStringList* out, QString* why) {
    // Tokenizes with the same escape rule that the rebuilt statement will run under.
    std::vector<Token> tokens;
    if (!Tokenize(sql, backslashEscapes, &tokens, why)) return false;
    StatementReader r(tokens);
    QString tableName;
    const SourceTable* table = nullptr;
    // Reads a name and looks it up among the source tables; why is set only when a name was read
    // but is not one of them.
    const auto readTable = [&]() {
        if (!r.name(&tableName)) return false;
        table = FindSourceTable(tableName);
        if (!table) *why = tableName + QStringLiteral(" is not one of the nine source tables");
        return table != nullptr;
    };
    const QString refused = QStringLiteral("not a statement an import runs");
    // "delete" without "from" consumes the delete and falls through to the insert test, which then
    // refuses the statement.
    if (r.word("truncate") || (r.word("delete") && r.word("from"))) {
        // "table" is optional after truncate and after delete from alike.
        r.word("table");
        if (!readTable()) {
            if (why->isEmpty()) *why = refused;
            return false;
        }
        if (!r.atEnd()) {
            *why = QStringLiteral("only the whole table is emptied by an import");
            return false;
        }
        // Inside the import's transaction: truncate would commit it.
        *out = {QStringLiteral("delete from ") + table->name};
        return true;
    }
    if (!r.word("insert")) {
        *why = refused;
        return false;
    }
    r.word("into");
    if (!readTable()) {
        if (why->isEmpty()) *why = refused;
        return false;
    }
    // Column names are fetched once per table and kept in columnsOf across all statements of the
    // script.
    auto known = columnsOf->find(table->name);
    if (known == columnsOf->end()) {
        QString e;
        const QStringList cols = TableColumns(db, *table, &e);
        if (cols.isEmpty()) {
            *why = table->name + QStringLiteral(": ") + e;
            return false;
        }
        known = columnsOf->emplace(table->name, cols).first;
    }
    QStringList columns;
    // The column list is optional; each name must match a table column case-insensitively and is
    // replaced by the table's own spelling.
    if (r.punct('(')) {
        do {
            QString c;
            if (!r.name(&c)) {
                *why = QStringLiteral("a column list of names only");
                return false;
            }
            const auto hit = std::find_if(known->second.cbegin(), known->second.cend(), [&](const QString& k) {
                return k.compare(c, Qt::CaseInsensitive) == 0;
            });
            if (hit == known->second.cend()) {
                *why = c + QStringLiteral(" is not a column of ") + table->name;
                return false;
            }
            columns << *hit;
        } while (r.punct(','));
        if (!r.punct(')')) {
            *why = QStringLiteral("a column list of names only");
            return false;
        }
    }
    if (!r.word("values") && !r.word("value")) {
        *why = QStringLiteral("an insert of values only");
        return false;
    }
    // The statement is rebuilt from the table's listed name, the checked columns and the re-quoted
    // values, so only names and values read from the original reach the server.
    const QString head = QStringLiteral("insert into ") + table->name +
                         (columns.isEmpty() ? QString() : QStringLiteral(" (") + columns.join(QLatin1Char(',')) + QLatin1Char(')')) +
                         QStringLiteral(" values ");
    QStringList rows;
    do {
        if (!r.punct('(')) {
            *why = QStringLiteral("rows of plain values (texts, numbers, NULL)");
            return false;
        }
        QString row = QStringLiteral("(");
        do {
            if (row.size() > 1) row += QLatin1Char(',');
            if (!r.value(backslashEscapes, &row)) {
                *why = QStringLiteral("rows of plain values (texts, numbers, NULL)");
                return false;
            }
        } while (r.punct(','));
        if (!r.punct(')')) {
            *why = QStringLiteral("rows of plain values (texts, numbers, NULL)");
            return false;
        }
        row += QLatin1Char(')');
        rows << row;
    } while (r.punct(','));
    if (!r.atEnd()) {
        *why = QStringLiteral("nothing after the rows of an insert");
        return false;
    }
    out->clear();
    // Each insert sends at most kImportRowsPerStatement rows, so 2500 rows give three inserts of
    // 1000, 1000 and 500 under the same head.
    for (qsizetype k = 0; k < rows.size(); k += kImportRowsPerStatement)
        out->append(head + rows.mid(k, kImportRowsPerStatement).join(QLatin1Char(',')));
    return true;
}

// Collapses whitespace and cuts the text to 80 characters, 77 kept plus "...", for quoting a
// statement in a message.
QString Shortened(QString text) {
    text = text.simplified();
    return text.size() > 80 ? text.left(77) + QStringLiteral("...") : text;
}

}  // namespace

// Runs an SQL script as an import. SplitSqlStatements cuts it, ReadImportStatement checks and
// rebuilds each statement, and only then do the rebuilt steps run in one transaction. A refused
// statement is reported with its number, its line and a shortened copy; a failing one rolls
// everything back.
bool ImportSqlScript(QSqlDatabase db, const QString& script, QString* error) {
    // SQL Server literals are read without backslash escapes, and every other driver's with them.
    const bool backslashEscapes = !IsMsSql(db);
    QString e;
    const auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    // Every statement is read and checked before the first one runs.
    const QList<SqlStatement> statements = SplitSqlStatements(script);
    if (statements.isEmpty()) return fail(QStringLiteral("the script holds no statement: nothing was imported"));
    // Checking may run one column query per table named, before the transaction starts.
    std::map<QString, QStringList> columnsOf;
    std::vector<ImportStep> steps;
    for (int k = 0; k < statements.size(); ++k) {
        const SqlStatement& st = statements[k];
        QStringList sql;
        QString why;
        if (!ReadImportStatement(db, st.text, backslashEscapes, &columnsOf, &sql, &why))
            return fail(QStringLiteral("statement %1 (line %2) refused, %3: \"%4\"; an import runs only truncate, "
                                       "delete from and insert into the nine source tables: nothing was imported")
                            .arg(k + 1)
                            .arg(st.line)
                            .arg(why, Shortened(st.text)));
        // One statement can give several steps, one per row chunk, and each step keeps its
        // statement's number and line.
        for (const QString& s : sql) steps.push_back({s, k + 1, st.line});
    }
    // One transaction: the tables hold the old rows or the new ones, also
    // when the program is killed half way (the server rolls back).
    if (!db.transaction()) return fail(db.lastError().text());
    for (const ImportStep& step : steps) {
        QSqlQuery q(db);
        if (!q.exec(step.sql)) {
            const QString why = q.lastError().text();
            db.rollback();
            return fail(QStringLiteral("statement %1 (line %2) failed: %3; nothing was imported")
                            .arg(step.number)
                            .arg(step.line)
                            .arg(why));
        }
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        // A rollback is still sent after a failed commit, so the connection is not left inside the
        // transaction.
        db.rollback();
        return fail(why + QStringLiteral("; nothing was imported"));
    }
    return true;
}

}  // namespace merota
