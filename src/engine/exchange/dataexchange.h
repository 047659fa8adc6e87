#pragma once
// The nine source tables as the data dialog lists them, and the exchange of
// their rows with files: the CSV import into one table, the SQL script import,
// and the export of every table to CSV files plus one SQL script. The window,
// merota-cli and the tests run this same code.
//
// Names never come from outside: a table is one of the nine fixed ones, a
// column name read from a file is used only when it is a column of that table,
// and every value goes to the server as a bound parameter.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

namespace merota {

struct SourceTable {
    int entry = 0;      // the number in brackets of the table list; selects the view
    QString name;       // "tOperation"
    QString view;       // statement of the browser's grid
    QString key;        // key field of the view; empty: rows cannot be edited in place
    QString help;       // help text shown beside the list
    QString exportSql;  // statement of the export
    bool clearable() const { return entry > 2; }  // configuration and day types are not emptied here
    QString entryText() const;                    // "tOperation (10)"
    // The key field up to and including its first "_" when the view joins
    // other tables (the table's own columns carry it), else empty.
    QString prefix() const;
};

// The list in its order: tConfig (1) … tOperation (10), no entry 6.
const std::vector<SourceTable>& SourceTables();
// By table name, letter case ignored; nullptr for anything else.
const SourceTable* FindSourceTable(const QString& name);
// By the text of a list entry ("tJob (7)", blanks around it ignored).
const SourceTable* SourceTableOfEntry(const QString& entryText);

// The columns of a source table as the server names them, in table order.
QStringList TableColumns(QSqlDatabase db, const SourceTable& table, QString* error);
// Rows in the table; -1 with error when it cannot be counted.
int TableRowCount(QSqlDatabase db, const SourceTable& table, QString* error);
// Empties the table (a delete, committed at once).
bool ClearTable(QSqlDatabase db, const SourceTable& table, QString* error);
// Writes one value of the row with key value `key` into `column`, which must be
// one of the table's columns (letter case ignored).
bool UpdateTableValue(QSqlDatabase db, const SourceTable& table, const QVariant& key, const QString& column,
                      const QVariant& value, QString* error);

// Adds an empty row (the columns' defaults) under the next free key: the
// largest number + 1, for day types the first free letter A..Z; the key in
// `key`. Fails for a table without a key field.
bool InsertTableRow(QSqlDatabase db, const SourceTable& table, QVariant* key, QString* error);

// "yyyy_mm_dd_hh_nn_ss_zzz".
QString ExportStamp(const QDateTime& at);

struct ExportResult {
    QString script;        // path of the SQL script
    QStringList csvFiles;  // paths of the CSV files, one per non-empty table
};

// Exports every table into `folder` (created when missing): the CSV file
// table + "_" + stamp + ".csv" per non-empty table and the script "Export_" +
// stamp + ".sql", which first empties the nine tables and then inserts the rows.
// The nine tables are read in one read transaction (a consistent snapshot), so
// they are as one moment's commits left them. A table found empty that held
// rows just before or after is read again, up to kExportAttempts times, then
// the export fails. Every file is written under a temporary name and renamed
// when complete; on a failure no file of this export is left.
// `backslashEscapes`: the server reads "\" in quoted text as an escape
// (MariaDB/MySQL).
bool ExportAllTables(QSqlDatabase db, const QString& folder, const QDateTime& at, bool backslashEscapes,
                     ExportResult* result, QString* error);
inline constexpr int kExportAttempts = 3;

// Options of the CSV import, as the dialog offers them.
struct CsvOptions {
    QString separator = QStringLiteral(",");  // one character; empty: every line is one value
    bool header = false;                      // the first line names the columns
    bool skipFirst = true;                    // the first line is ignored (without header)
    bool allFields = false;                   // without header: every column of the table, in table order
};

struct CsvImportResult {
    int replaced = 0;  // rows the import deleted first (0 when it failed)
    int imported = 0;  // lines inserted
    int failed = 0;    // lines refused, each with a line in `errors`
    QString errors;    // "<line>. <message> (Field:<column> Value:<value>)" per refused line
};

// The columns the values of a line go to without a header: the table's own
// columns of the browser's view, or every column with `allFields`.
QStringList CsvColumns(QSqlDatabase db, const SourceTable& table, bool allFields, QString* error);

// Imports the CSV text into the table. With `clearFirst` the table's rows are
// deleted first. The delete and every insert run in one transaction: lines that
// the server refuses, or whose values cannot be read, are skipped and listed in
// the result; when no line is imported, or the transaction cannot be finished
// (a lost connection), the table is left as it was and the call fails. Lines
// are numbered from 0.
// `onLine` (optional) is called before each line with its number and the count.
bool ImportCsv(QSqlDatabase db, const SourceTable& table, const QString& text, const CsvOptions& options,
               bool clearFirst, CsvImportResult* result, QString* error,
               const std::function<void(int line, int lines)>& onLine = {});

// ImportCsv on a file, as the dialog and merota-cli run it: the file decoded
// by DecodeImportText; the log `logPath` is deleted first and, when lines
// were refused, written with them (also when none was imported). False when
// the file cannot be read or the import could not be finished.
bool ImportCsvFile(QSqlDatabase db, const SourceTable& table, const QString& path, const CsvOptions& options,
                   bool clearFirst, const QString& logPath, CsvImportResult* result, QString* error,
                   const std::function<void(int line, int lines)>& onLine = {});

// Writes "Import " + table + line break + errors into `path` (replacing it).
bool WriteCsvErrorLog(const QString& path, const QString& table, const QString& errors, QString* error);

// The bytes of an imported file as text (DecodeTextFile: UTF-16 with its
// byte-order mark, UTF-8 with or without one, else Windows-1250); false for
// bytes holding zeros otherwise, which are no text.
bool DecodeImportText(const QByteArray& bytes, QString* text, QString* error);

// Imports a script as an export writes it, all or nothing. Every statement is
// checked before the first runs: only "truncate [table] T", "delete from T"
// and "insert [into] T [(columns)] values (…), …" of plain values (texts,
// numbers, NULL), T one of the nine source tables (any letter case) and the
// columns its own; anything else is refused, naming the statement and its
// line, and nothing runs. The statements then run in one transaction, the
// truncates as deletes and rebuilt from what was read (names from the table
// list, values quoted anew); a failure rolls everything back.
bool ImportSqlScript(QSqlDatabase db, const QString& script, QString* error);

// ImportSqlScript on the text of a file.
bool ImportSqlFile(QSqlDatabase db, const QString& path, QString* error);

// The file name of the CSV error log, in the working folder.
inline constexpr const char* kCsvErrorLog = "ErrImportCSV.log";

}  // namespace merota
