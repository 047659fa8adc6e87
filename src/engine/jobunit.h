#pragma once
// TF_JobUnit: the engine. It holds the whole plan in memory and carries out
// every scheduling operation; windows call it and read its records. It never
// shows a widget: it reports through the message service.

#include "common/messagetable.h"
#include "engine/records.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace merota {

class TF_JobUnit : public QObject {
    Q_OBJECT
public:
    explicit TF_JobUnit(QObject* parent = nullptr);

    // The connection every engine query uses.
    void setDatabase(QSqlDatabase db) { db_ = db; }
    QSqlDatabase database() const { return db_; }

    // The engine's message table (translated with the windows' tables).
    MessageTable& messages() { return *messages_; }

    // Section `aName` of the engine's query library; empty when there is none.
    QString GetMSQL(const QString& aName) const;

    // fPrefKoef from configuration row 1 (0 when the row is missing).
    void GetConfig();

    int QInt(const QString& fieldName, const class QSqlQuery& query) const;
    QString QIntStr(const QString& fieldName, const class QSqlQuery& query) const;

    // --- state ---
    double fPrefKoef = 0;
    int fServer = 0;

private:
    QSqlDatabase db_;
    MessageTable* messages_;
};

}  // namespace merota
