/*
 * Holds the engine's database helpers. The constructor builds a message table with two keyed
 * texts, and the field readers pass that table to the shared free functions. GetConfig takes the
 * preference coefficient from the configuration row with code 1.
 */
#include "engine/jobunit.h"

#include "db/query.h"

#include <QSqlQuery>

namespace merota {

TF_JobUnit::TF_JobUnit(QObject* parent)
    : QObject(parent),
      messages_(new MessageTable({{"1m", kMsgFieldMissing}, {"2m", kMsgQueryInactive}}, this)) {
    setObjectName(QStringLiteral("F_JobUnit"));
    messages_->setObjectName(QStringLiteral("MsgList"));
}

QString TF_JobUnit::GetMSQL(const QString& aName) const { return merota::GetMSQL(EngineQueryLibrary(), aName); }

int TF_JobUnit::QInt(const QString& fieldName, const QSqlQuery& query) const {
    return merota::QInt(fieldName, query, messages_);
}

QString TF_JobUnit::QIntStr(const QString& fieldName, const QSqlQuery& query) const {
    return merota::QIntStr(fieldName, query, messages_);
}

void TF_JobUnit::GetConfig() {
    fPrefKoef = 0;
    QSqlQuery q(db_);
    // A failed query leaves fPrefKoef at 0.
    if (!q.exec(QStringLiteral("select * from tconfig order by cf_code"))) return;
    while (q.next()) {
        if (q.value(QStringLiteral("cf_code")).toInt() != 1) continue;
        QString value = q.value(QStringLiteral("cf_value")).toString().trimmed();
        value.replace(QLatin1Char(','), QLatin1Char('.'));
        fPrefKoef = value.toDouble();
        // Only the first row with code 1 counts; with none, fPrefKoef stays 0.
        return;
    }
}

}  // namespace merota
