// The source tables of the data dialog and the CSV / SQL exchange of their rows.

#include "engine/dataexchange.h"

#include "common/convert.h"
#include "common/enginetime.h"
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
#include <memory>

namespace merota {

namespace {

// Describes each source table of the data dialog once and moves its rows between the database and
// files. Each entry carries an entry number, the table name, two queries, a key column and a help
// text; lookups return pointers into one list built on first use. Row editing resolves a column
// against the table's own record before it goes into SQL text. Export collects every table's rows
// in memory and only then writes the CSV files and one SQL script, removing its own files if a
// write fails. CSV import runs inside one transaction, counts and logs bad lines and goes on, and
// rolls back only when the connection is lost or the commit fails.
const QString kBr = QStringLiteral("\n");

// Builds the list in entry order 1..5 and 7..10; there is no entry 6. A table without joins
// repeats one query in both query slots.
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
    // The key column is left empty, so UpdateTableValue and InsertTableRow refuse this table and
    // prefix() returns nothing for it.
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
             "select wkp_id, wkp_code, wkp_name, wkp_area, wkp_prefer, wkp_capacity, wkp_days from "
             "tWorkplace order by wkp_id")});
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
    t.push_back(
        {9, QStringLiteral("tSequence"),
         QStringLiteral("select seq_id, seq_net_id, seq_name, seq_product, seq_pc, net_job_id, net_a_id, "
                        "net_b_id, job_name from tSequence left join tNetwork on net_id = seq_net_id "
                        "left join tJob on job_id = net_job_id order by seq_id"),
         QStringLiteral("seq_id"),
         QStringLiteral("Sequence data\nseq_net_id: id-number of node from table tNetwork."),
         QStringLiteral("select seq_id,seq_net_id,seq_name,seq_product,seq_pc from tSequence order by "
                        "seq_net_id,seq_id")});
    // The two queries differ in more than the joins: the plain one lists opr_td, opr_tij and
    // opr_ts in another order and sorts by sequence and index rather than by names.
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
                     "opr_name, opr_pc from toperation order by opr_seq_id,opr_ix, opr_id")});
    return t;
}

// Appending " limit 0" makes the server describe the columns without sending rows; the queries
// used here end in an order by or a table name, so the clause stays valid. On failure the record
// is empty and the error text is set when a target is given.
QSqlRecord RecordOf(QSqlDatabase db, const QString& sql, QString* error) {
    QSqlQuery q(db);
    if (!q.exec(sql + QStringLiteral(" limit 0"))) {
        if (error) *error = q.lastError().text();
        return {};
    }
    return q.record();
}

bool IsDate(const QSqlField& f) {
    return f.metaType().id() == QMetaType::QDate;
}

// A time-of-day column is grouped with date-time columns, so export and import put it through the
// wall-clock conversion too.
bool IsDateTime(const QSqlField& f) {
    const int id = f.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QTime;
}

// Bool and Char count as numbers: InsertTableRow then picks a numeric key, and import gives such a
// column the decimal-comma treatment.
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
    // Returning a null text lets the caller write an empty CSV field but NULL in the script.
    if (v.isNull()) return QString();
    if (IsDate(field)) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (IsDateTime(field)) {
        const QVariant wall = WallClockOfColumn(v);
        return wall.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    return v.toString();
}

// Backslashes are doubled first, and only when the server reads them as escapes; quotes are then
// doubled. Example with escapes on: O'Neil\x becomes 'O''Neil\\x'.
QString SqlQuoted(QString text, bool backslashEscapes) {
    if (backslashEscapes) text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

// ImportCsv uses this to abandon the whole import rather than count one more failed line.
bool IsConnectionLost(const QSqlError& e) {
    // Server gone away / lost the connection during the query.
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("2006") || code == QLatin1String("2013");
}

// Matches ignoring case and surrounding spaces and returns the record's own spelling, empty when
// absent, so only a real column name reaches the SQL text.
QString ColumnOf(const QSqlRecord& rec, const QString& name) {
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(name.trimmed(), Qt::CaseInsensitive) == 0) return rec.fieldName(i);
    return {};
}

}  // namespace

// Gives the form "tJob (7)" that SourceTableOfEntry parses back.
QString SourceTable::entryText() const {
    return name + QStringLiteral(" (") + QString::number(entry) + QLatin1Char(')');
}

// Only tables whose query contains a join get a prefix: key "net_id" gives "net_". A key without
// an underscore, or an empty key, gives an empty prefix.
QString SourceTable::prefix() const {
    const int underscore = key.indexOf(QLatin1Char('_'));
    if (!view.contains(QLatin1String("join ")) || underscore < 0) return {};
    return key.left(underscore + 1);
}

// Built once on first call; the returned pointers of the lookups stay valid for the life of the
// program.
const std::vector<SourceTable>& SourceTables() {
    static const std::vector<SourceTable> tables = MakeTables();
    return tables;
}

const SourceTable* FindSourceTable(const QString& name) {
    for (const SourceTable& t : SourceTables())
        if (t.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

// The text before '(' must match a name and the number after it the entry. "tJob (7)" gives tJob;
// "tJob (x)" gives nullptr; "tJob (7" still parses 7, since section returns the whole rest when
// there is no ')'.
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

// Reads the table itself, not its joined query; on failure the list is empty and the error set.
QStringList TableColumns(QSqlDatabase db, const SourceTable& table, QString* error) {
    const QSqlRecord rec = RecordOf(db, QStringLiteral("select * from ") + table.name, error);
    QStringList names;
    for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
    return names;
}

// Returns -1 on failure, so 0 always means an empty table.
int TableRowCount(QSqlDatabase db, const SourceTable& table, QString* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from ") + table.name) || !q.next()) {
        if (error) *error = q.lastError().text();
        return -1;
    }
    return q.value(0).toInt();
}

// Empties the table in one statement outside any transaction the caller might hold.
bool ClearTable(QSqlDatabase db, const SourceTable& table, QString* error) {
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("truncate table ") + table.name)) return true;
    if (error) *error = q.lastError().text();
    return false;
}

// Sets one column of every row whose key equals `key`. A date-time value is turned into wall-clock
// time first, as import does with parsed dates.
bool UpdateTableValue(QSqlDatabase db, const SourceTable& table, const QVariant& key, const QString& column,
                      const QVariant& value, QString* error) {
    if (table.key.isEmpty()) {
        if (error) *error = table.name + QStringLiteral(" has no key field: its rows cannot be changed here");
        return false;
    }
    const QSqlRecord rec = RecordOf(db, QStringLiteral("select * from ") + table.name, error);
    const QString col = ColumnOf(rec, column);
    if (col.isEmpty()) {
        // RecordOf may already have set an error; that text is kept rather than replaced by the
        // not-a-column message.
        if (error && error->isEmpty()) *error = column + QStringLiteral(" is not a column of ") + table.name;
        return false;
    }
    QVariant bound = value;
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

// Reads every key to choose the next one. A numeric key takes the highest + 1 (keys 3 and 7 give
// 8; an empty table gives 1). A letter key takes the first letter A..Z not yet used as a first
// letter (A and C used give B). Only the key column is inserted, so the other columns take their
// defaults. `key` must be non-null and is written only on success.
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
    // The column type is known even when no row comes back, so an empty table still picks the
    // right kind of key.
    const bool letter = !IsNumber(q.record().field(0));
    qint64 next = 1;
    QString used;
    while (q.next()) {
        if (letter)
            used += q.value(0).toString().left(1).toUpper();
        else
            next = std::max(next, q.value(0).toLongLong() + 1);
    }
    QVariant k = next;
    if (letter) {
        k = QVariant();
        for (char c = 'A'; c <= 'Z' && k.isNull(); ++c)
            if (!used.contains(QLatin1Char(c))) k = QString(QLatin1Char(c));
        if (k.isNull()) {
            if (error) *error = QStringLiteral("every letter A..Z is in use");
            return false;
        }
    }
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

// The pattern gives only digits and underscores, down to milliseconds, so two exports within one
// second get different file names.
QString ExportStamp(const QDateTime& at) {
    return at.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss_zzz"));
}

// `result` and `error` must be non-null: they are written without checks. Tables are read in list
// order with their export queries, and nothing is written to disk until every query has succeeded.
bool ExportAllTables(QSqlDatabase db, const QString& folder, const QDateTime& at, bool backslashEscapes,
                     ExportResult* result, QString* error) {
    const QString stamp = ExportStamp(at);
    QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder ") + folder;
        return false;
    }
    QString truncates, inserts;
    std::vector<std::pair<QString, QString>> csv;  // file path, text
    for (const SourceTable& t : SourceTables()) {
        // Every table gets its truncate, even one without rows, so running the script also empties
        // tables that were exported empty.
        truncates += QStringLiteral("truncate table ") + t.name + QLatin1Char(';') + kBr;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(t.exportSql)) {
            *error = t.name + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
        const QSqlRecord rec = q.record();
        QStringList names;
        for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
        QString lines = names.join(QStringLiteral(", ")) + kBr;
        QString rows;
        int count = 0;
        while (q.next()) {
            QStringList csvValues, sqlValues;
            for (int i = 0; i < rec.count(); ++i) {
                const QVariant v = q.value(i);
                const QString text = ExportText(rec.field(i), v);
                // The CSV file is plain text joined by ",": a comma in a value
                // would split it, so it becomes a point there. The script
                // quotes its values and keeps them whole.
                QString plain = text;
                if (!IsDate(rec.field(i)) && !IsDateTime(rec.field(i)))
                    plain.replace(QLatin1Char(','), QLatin1Char('.'));
                csvValues << plain;
                sqlValues << (v.isNull() ? QStringLiteral("NULL") : SqlQuoted(text, backslashEscapes));
            }
            lines += csvValues.join(QLatin1Char(',')) + kBr;
            rows += QLatin1Char('(') + sqlValues.join(QLatin1Char(',')) + QStringLiteral("),") + kBr;
            ++count;
        }
        // next() also returns false on a read error, so the loop end alone does not mean all rows
        // were read.
        if (q.lastError().isValid()) {
            *error = t.name + QStringLiteral(": ") + q.lastError().text();
            return false;
        }
        // An empty table gets neither a CSV file nor an insert statement.
        if (count == 0) continue;
        // Each row ends with ")," plus kBr; with a one-character kBr the chop removes two
        // characters and leaves ")".
        rows.chop(kBr.size() + 1);  // the last row's "," becomes ";"
        inserts += QStringLiteral("insert into ") + t.name + QStringLiteral(" ( ") +
                   names.join(QStringLiteral(", ")) + QStringLiteral(" ) values ") + kBr + rows +
                   QLatin1Char(';') + kBr + QLatin1Char(' ') + kBr;
        csv.emplace_back(dir.filePath(t.name + QLatin1Char('_') + stamp + QStringLiteral(".csv")), lines);
    }
    // The script goes last in the list, so it is written after every CSV file and takeLast below
    // finds it.
    csv.emplace_back(dir.filePath(QStringLiteral("Export_") + stamp + QStringLiteral(".sql")),
                     truncates + kBr + inserts);

    // Each file appears complete or not at all, the script last; on a failure
    // the files already written by this export go again.
    QStringList written;
    for (const auto& [path, text] : csv) {
        QSaveFile file(path);
        const QByteArray bytes = text.toUtf8();
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
            for (const QString& w : written) QFile::remove(w);
            return false;
        }
        written << path;
    }
    // Holds every written path in list order; the last one is the script.
    result->script = written.takeLast();
    result->csvFiles = written;
    return true;
}

// With allFields, every column of the table in table order. Otherwise the columns of the joined
// query that the table itself has, in that query's order, so joined names such as job_name drop
// out. A second RecordOf failure overwrites the first error.
QStringList CsvColumns(QSqlDatabase db, const SourceTable& table, bool allFields, QString* error) {
    const QSqlRecord own = RecordOf(db, QStringLiteral("select * from ") + table.name, error);
    if (allFields) {
        QStringList names;
        for (int i = 0; i < own.count(); ++i) names << own.fieldName(i);
        return names;
    }
    const QSqlRecord view = RecordOf(db, table.view, error);
    QStringList names;
    for (int i = 0; i < view.count(); ++i) {
        const QString col = ColumnOf(own, view.fieldName(i));
        if (!col.isEmpty()) names << col;
    }
    return names;
}

bool ImportCsv(QSqlDatabase db, const SourceTable& table, const QString& text, const CsvOptions& options,
               bool clearFirst, CsvImportResult* result, QString* error,
               const std::function<void(int line, int lines)>& onLine) {
    *result = {};
    QString e;
    const QSqlRecord rec = RecordOf(db, QStringLiteral("select * from ") + table.name, &e);
    // An empty record means either the query failed (error text set) or the table has no columns.
    if (rec.isEmpty()) {
        *error = e.isEmpty() ? table.name + QStringLiteral(" has no columns") : e;
        return false;
    }
    // Without a header line the column order comes from CsvColumns; with one it comes from the
    // file.
    const QStringList plainColumns =
        options.header ? QStringList() : CsvColumns(db, table, options.allFields, &e);
    if (!options.header && plainColumns.isEmpty()) {
        *error = e;
        return false;
    }
    // Only the first character separates; an empty separator makes each whole line a single value.
    const QString sep = options.separator.left(1);
    // Trimming drops blank lines at both ends; the pattern splits on CRLF, LF or CR alike.
    const QStringList lines = text.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));

    // One transaction covers the optional clearing and every insert. A refused line is counted and
    // skipped without undoing the others; only abandon rolls everything back.
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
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
    }

    QStringList header;
    for (int n = 0; n < lines.size(); ++n) {
        // Called for every line, header included, with a 0-based index.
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
        if (line.isEmpty()) continue;

        QStringList values = sep.isEmpty() ? QStringList{line} : line.split(sep);
        const QStringList& names = options.header ? header : plainColumns;
        QString column, value;
        const auto refuse = [&](const QString& why) {
            ++result->failed;
            // Errors are numbered by the 0-based line index: with a header, the first data line is
            // 1.
            result->errors += QString::number(n) + QStringLiteral(". ") + why + QStringLiteral(" (Field:") +
                              column + QStringLiteral(" Value:") + value + QLatin1Char(')') + kBr;
        };
        // With a header, extra values refuse the line; without one, extra values are silently
        // dropped just below. Fewer values simply fill fewer columns.
        if (options.header && values.size() > names.size()) {
            refuse(QStringLiteral("the line has %1 values, the header names %2 columns")
                       .arg(values.size())
                       .arg(names.size()));
            continue;
        }
        if (values.size() > names.size()) values = values.mid(0, names.size());

        QStringList columns, marks;
        std::vector<QVariant> bound;
        QString failure;
        for (int j = 0; j < values.size() && failure.isEmpty(); ++j) {
            value = values[j].trimmed();
            // One character is cut from each end when the value starts with a quote: 'abc' becomes
            // abc.
            if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\'')))
                value = value.mid(1, value.size() - 2);
            column = names[j];
            const QString col = ColumnOf(rec, column);
            if (col.isEmpty()) {
                failure = QStringLiteral("unknown column ") + column;
                break;
            }
            const QSqlField field = rec.field(col);
            QVariant v;
            if (IsDate(field) || IsDateTime(field)) {
                double dt = 0;
                // An empty date is stored as 1990-01-01 rather than left null.
                if (value.isEmpty()) {
                    dt = DateToDt(QDate(1990, 1, 1));
                } else {
                    try {
                        dt = TextToDateTime(value);
                    } catch (const ConvertError& ce) {
                        failure = QString::fromStdString(ce.what());
                        break;
                    }
                    // A parse giving 0 is refused as an invalid date.
                    if (dt == 0) {
                        failure = QStringLiteral("'%1' is not a valid date").arg(value);
                        break;
                    }
                }
                v = IsDate(field) ? QVariant(DtToDate(dt)) : QVariant(WallClockOfDt(dt));
            } else if (IsNumber(field)) {
                QString number = value;
                // Only the first comma becomes a point, then spaces go: "1 234,5" becomes
                // "1234.5". The text is bound as is and the server converts it.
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
            // Placeholders follow the value position, so a skipped empty number leaves a gap (:P1,
            // :P3); columns, marks and bound values stay aligned.
            marks << QStringLiteral(":P") + QString::number(j + 1);
            bound.push_back(v);
        }
        if (!failure.isEmpty()) {
            refuse(failure);
            continue;
        }
        // A line whose values were all empty numbers inserts nothing and counts neither as
        // imported nor as failed.
        if (columns.isEmpty()) continue;
        QSqlQuery q(db);
        const QString sql = QStringLiteral("insert into ") + table.name + QStringLiteral(" (") +
                            columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                            marks.join(QLatin1Char(',')) + QStringLiteral(" )");
        if (!q.prepare(sql)) {
            refuse(q.lastError().text());
            // A lost connection ends the whole import with a rollback; any other prepare or
            // execute error only refuses this line.
            if (IsConnectionLost(q.lastError())) return abandon(q.lastError().text());
            continue;
        }
        for (int k = 0; k < marks.size(); ++k) q.bindValue(marks[k], bound[static_cast<std::size_t>(k)]);
        if (!q.exec()) {
            if (IsConnectionLost(q.lastError())) return abandon(q.lastError().text());
            // The server's own message is preferred when it has one.
            refuse(q.lastError().databaseText().isEmpty() ? q.lastError().text()
                                                          : q.lastError().databaseText());
            continue;
        }
        ++result->imported;
    }
    // Returns true even when lines were refused; the caller reads result->failed.
    if (!db.commit()) return abandon(db.lastError().text());
    return true;
}

namespace {

// Reads the whole file at once and decodes it as UTF-8.
bool ReadText(const QString& path, QString* text, QString* error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read ") + path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    *text = QString::fromUtf8(f.readAll());
    return true;
}

}  // namespace

// Removes any old log first, so a log present afterwards belongs to this import; a new one is
// written only when lines were refused, and a failed log write makes the call return false.
bool ImportCsvFile(QSqlDatabase db, const SourceTable& table, const QString& path, const CsvOptions& options,
                   bool clearFirst, const QString& logPath, CsvImportResult* result, QString* error,
                   const std::function<void(int line, int lines)>& onLine) {
    *result = {};
    QFile::remove(logPath);
    QString text;
    if (!ReadText(path, &text, error)) return false;
    if (!ImportCsv(db, table, text, options, clearFirst, result, error, onLine)) return false;
    if (result->failed > 0) return WriteCsvErrorLog(logPath, table.name, result->errors, error);
    return true;
}

bool ImportSqlFile(QSqlDatabase db, const QString& path, QString* error) {
    QString text;
    return ReadText(path, &text, error) && ImportSqlScript(db, text, error);
}

// The log starts with "Import " and the table name, then the collected error lines.
bool WriteCsvErrorLog(const QString& path, const QString& table, const QString& errors, QString* error) {
    QSaveFile file(path);
    const QByteArray bytes = (QStringLiteral("Import ") + table + kBr + errors).toUtf8();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return true;
    if (error) *error = QStringLiteral("cannot write ") + path + QStringLiteral(": ") + file.errorString();
    return false;
}

// `error` may be null; the result is then reported only by the return value.
bool ImportSqlScript(QSqlDatabase db, const QString& script, QString* error) {
    const ScriptResult r = RunSqlScript(db, script);
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

}  // namespace merota
