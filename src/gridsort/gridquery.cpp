/*
 * A query model that keeps its SQL text and named parameters so that it can be run again. setSql
 * closes the model and stores the text, bindValue replaces or appends a parameter, and open
 * prepares the text, binds the parameters, runs it and fetches all rows. close clears the model.
 */
#include "gridsort/gridquery.h"

#include "common/messages.h"

#include <QSqlError>
#include <QSqlQuery>

namespace merota {

TGridQuery::TGridQuery(const QSqlDatabase& db, QObject* parent) : QSqlQueryModel(parent), db_(db) {}

void TGridQuery::setSql(const QString& sql) {
    close();
    sql_ = sql;
}

void TGridQuery::bindValue(const QString& name, const QVariant& value) {
    for (auto& [n, v] : params_)
        if (n == name) {
            v = value;
            return;
        }
    params_.emplace_back(name, value);
}

bool TGridQuery::open() {
    QSqlQuery q(db_);
    bool ok = false;
    if (params_.empty()) {
        ok = q.exec(sql_);
    } else {
        ok = q.prepare(sql_);
        for (const auto& [name, value] : params_)
            if (ok && sql_.contains(QLatin1Char(':') + name)) q.bindValue(QLatin1Char(':') + name, value);
        ok = ok && q.exec();
    }
    if (!ok) {
        const QString text = q.lastError().text();
        close();
        ErrorBox(text);
        return false;
    }
    setQuery(std::move(q));
    while (canFetchMore()) fetchMore();
    open_ = true;
    emit reopened();
    return true;
}

void TGridQuery::close() {
    if (!open_) return;
    open_ = false;
    clear();
}

}  // namespace merota
