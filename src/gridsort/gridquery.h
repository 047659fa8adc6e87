#pragma once
// The data set of a grid the grid tool can rewrite: a query model that keeps
// its SQL text and the owner window's own parameters, so that reopening it
// after a sort or a filter binds those parameters again.

#include <QSqlDatabase>
#include <QSqlQueryModel>
#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace merota {

class TGridQuery : public QSqlQueryModel {
    Q_OBJECT
public:
    explicit TGridQuery(const QSqlDatabase& db, QObject* parent = nullptr);

    QSqlDatabase database() const { return db_; }
    void setDatabase(const QSqlDatabase& db) { db_ = db; }

    QString sql() const { return sql_; }
    // A new text closes the query.
    void setSql(const QString& sql);

    // name without the colon ("p_id"); kept across every reopening.
    void bindValue(const QString& name, const QVariant& value);
    const std::vector<std::pair<QString, QVariant>>& params() const { return params_; }

    // Runs the text with the parameters; every row is fetched, so that walks
    // over the model see all of them. A failure is shown in an error box and
    // leaves the query closed.
    bool open();
    void close();
    bool isOpen() const { return open_; }

signals:
    // The query was opened again (the owner window may follow its rows).
    void reopened();

private:
    QSqlDatabase db_;
    QString sql_;
    std::vector<std::pair<QString, QVariant>> params_;
    bool open_ = false;
};

}  // namespace merota
