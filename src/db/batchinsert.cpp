#include "db/batchinsert.h"

#include "db/settings.h"

#include <QSqlError>

#include <algorithm>
#include <utility>

namespace merota {

BatchInsert::BatchInsert(QSqlDatabase db, QString head, int columns, int rowsPerStatement, qsizetype maxBytes)
    : db_(std::move(db)),
      head_(std::move(head)),
      columns_(columns),
      rowsPerStatement_(rowsPerStatement),
      maxBytes_(maxBytes),
      full_(db_) {
    values_.reserve(static_cast<std::size_t>(rowsPerStatement_ * columns_));
}

int BatchInsert::RowsPerStatement(int server, int columns, int rows) {
    return server == kServerMsSql ? std::max(1, 2000 / std::max(1, columns)) : rows;
}

bool BatchInsert::add(std::initializer_list<QVariant> row, QString* error, qsizetype bytes) {
    if (maxBytes_ > 0 && !values_.empty() && bytes_ + bytes > maxBytes_ && !flush(error)) return false;
    values_.insert(values_.end(), row.begin(), row.end());
    bytes_ += bytes;
    ++written_;
    return values_.size() < static_cast<std::size_t>(rowsPerStatement_ * columns_) || flush(error);
}

QString BatchInsert::text(int rows) const {
    QString one = QStringLiteral("(?");
    for (int c = 1; c < columns_; ++c) one += QStringLiteral(",?");
    one += QLatin1Char(')');
    QString sql = head_;
    sql.reserve(sql.size() + rows * (one.size() + 1));
    for (int r = 0; r < rows; ++r) {
        if (r > 0) sql += QLatin1Char(',');
        sql += one;
    }
    return sql;
}

bool BatchInsert::flush(QString* error) {
    const int rows = static_cast<int>(values_.size()) / columns_;
    QSqlQuery part(db_);
    QSqlQuery* q = &part;
    bool ok = true;
    if (rows == rowsPerStatement_) {
        if (!fullPrepared_) ok = fullPrepared_ = full_.prepare(text(rows));
        q = &full_;
    } else {
        ok = part.prepare(text(rows));
    }
    if (ok) {
        for (std::size_t k = 0; k < values_.size(); ++k) q->bindValue(static_cast<int>(k), values_[k]);
        ok = q->exec();
    }
    values_.clear();
    bytes_ = 0;
    if (!ok) *error = q->lastError().text() + QStringLiteral("\r\n") + head_;
    return ok;
}

}  // namespace merota
