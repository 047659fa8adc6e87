#pragma once
// Rows collected into multi-row inserts: one round trip per batch instead of
// per row (about 5,000 rows/s against 100,000 rows/s with 500 rows per
// statement). Numbers, date-times and NULLs go into the statement as
// literals: binding a value costs the driver a placeholder name and a hash
// look-up each, more than the server's work on the row. Text and blobs are
// still bound.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <QStringList>

#include <initializer_list>
#include <vector>

namespace merota {

class BatchInsert {
public:
    // `head` is "insert into t (c1, ..., cn) values "; a batch holds up to
    // `rowsPerStatement` rows and, past the first row, about `maxBytes` of
    // blob data (0: no limit).
    BatchInsert(QSqlDatabase db, QString head, int columns, int rowsPerStatement, qsizetype maxBytes = 0);

    // Adds one row of `columns` values (`bytes` of them blob data); false when
    // a batch it sent failed, with the server's message and the statement's
    // head in *error.
    bool add(std::initializer_list<QVariant> row, QString* error, qsizetype bytes = 0);
    // Sends the rows still collected.
    bool finish(QString* error) { return values_.empty() || flush(error); }
    int written() const { return written_; }

    // Rows per statement that keep within SQL Server's 2,100 parameters,
    // else `rows`.
    static int RowsPerStatement(int server, int columns, int rows);
    // `v` as an SQL literal both kinds of server read back as the same value
    // (a double's shortest text that parses back to it, with an exponent so
    // it is read as a double; a date-time as written, without a time zone);
    // empty for a value that has to be bound.
    static QString Literal(const QVariant& v);

private:
    bool flush(QString* error);

    QSqlDatabase db_;
    QString head_;
    int columns_;
    int rowsPerStatement_;
    qsizetype maxBytes_;
    std::vector<QVariant> values_;
    qsizetype bytes_ = 0;
    int written_ = 0;
};

// A table written afresh beside the one in use (`<table>_new`, an empty copy
// with the keys, defaults and row counter of the old) and put in its place by
// one atomic rename, which the server's DDL log keeps whole across a crash:
// the rows go into an empty table, for which InnoDB logs one undo record for
// the whole insert instead of one per row, and the old rows need no delete. The
// secondary keys are left out until the rows are in: built once from sorted
// rows they cost a third of keeping them up to date row by row. A Merota
// killed while writing leaves the new table behind; the next write starts it
// afresh.
class AsideTable {
public:
    AsideTable(QSqlDatabase db, QString table);

    // Whether `table` may be written aside: a MySQL server, and no trigger on
    // the table (a trigger belongs to its table and expects to see every row
    // arrive in it).
    static bool Possible(QSqlDatabase db, int server, const QString& table);
    // The table the rows go into.
    const QString& name() const { return new_; }
    // Creates the empty copy; false with the error in *error.
    bool prepare(QString* error);
    // Adds the keys left out and puts the table in place of the old one.
    bool swap(QString* error);
    // Drops the copy after a failure; the old table stays as it was.
    void discard();

private:
    QSqlDatabase db_;
    QString table_, new_, old_;
    QStringList deferredKeys_;
};

}  // namespace merota
