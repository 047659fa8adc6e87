/*
 * Builds the engine object and its database helpers. The constructor fills the message table that
 * msg() reads and points the history at the database tables through a function that reads db_.
 * QInt, QIntStr and GetMSQL call the merota functions of the same names with the engine's message
 * table or query library. GetConfig loads the preference coefficient from the configuration table.
 */
#include "engine/core/jobunit.h"

#include "db/query.h"

#include <QSqlQuery>

namespace merota {

// Each key such as "61m" is what msg() looks up; the first two texts come from named constants
// instead of literals.
TF_JobUnit::TF_JobUnit(QObject* parent)
    : QObject(parent),
      messages_(new MessageTable({{"1m", kMsgFieldMissing},
                                  {"2m", kMsgQueryInactive},
                                  {"5m", "(105) Circular references of nodes"},
                                  {"6m", "(106) More start time for machine"},
                                  {"21m", "(121) Job independent error (start & stop)"},
                                  {"22m", "(122) Job independent error count"},
                                  {"23m", "(123) Operation network references"},
                                  {"24m", "(124) Node does not exist"},
                                  {"25m", "(125) Node start error"},
                                  {"26m", "(126) Node end error"},
                                  {"27m", "(127) Warning: Start index error in sequence"},
                                  {"28m", "(128) Warning: Operation index error in sequence"},
                                  {"29m", "(129) Time value error of operation"},
                                  {"30m", "(130) Job value error in network table"},
                                  {"31m", "(131) Sequence value error in operation, table"},
                                  {"32m", "(132) Invalid last operation index in sequence"},
                                  {"33m", "(133) More than one independent (parallel) sequences in jobs"},
                                  {"42m", "Machine id"},
                                  {"43m", " has invalid days of week"},
                                  {"44m", " has empty days of week"},
                                  {"45m", "(145) TimeToMaFromEnd datum parameter is wrong"},
                                  {"46m", "(146) TimeToMaFromStart datum parameter is wrong"},
                                  {"47m", "(147) No usable working time in day type"},
                                  {"48m", "(148) No working minute within"},
                                  {"53m", "(153) Workdays intervals error in types"},
                                  {"54m", "(154) More than 15 working intervals in day type"},
                                  {"55m", "(155) Invalid working interval in day type"},
                                  {"56m", "(30) Move is not allowed to this position"},
                                  {"57m", "(157) Workplace capacity is 0 or less"},
                                  {"58m", "(158) Operation on a workplace that does not exist"},
                                  {"59m", "(159) Sequence network of a job that does not exist"},
                                  {"61m", "(161) History step not saved"},
                                  {"62m", "(162) Saved job data cannot be read"},
                                  {"63m", "(163) Plan export failed, m_Scheduled is unchanged"},
                                  {"64m", "(164) History step failed"},
                                  {"71m", "PrefKoef + ActDominKoef < 0.1"},
                                  {"72m", "MJobRecal 1"},
                                  {"73m", "MJobRecal 3"},
                                  {"74m", "Some sequences of jobs are not found in imported datas, count:"}},
                                 this)) {
    setObjectName(QStringLiteral("F_JobUnit"));
    fCompactChange = true;
    messages_->setObjectName(QStringLiteral("MsgList"));
    // The lambda reads db_ on every call, so a later setDatabase reaches the store without
    // rebuilding it; setHistoryStore can replace the store entirely.
    history_ = std::make_unique<THistoryTables>([this] { return db_; });
}

QString TF_JobUnit::GetMSQL(const QString& aName) const { return merota::GetMSQL(EngineQueryLibrary(), aName); }

// The same as merota::QInt, with messages_ passed as its message table.
int TF_JobUnit::QInt(const QString& fieldName, const QSqlQuery& query) const {
    return merota::QInt(fieldName, query, messages_);
}

QString TF_JobUnit::QIntStr(const QString& fieldName, const QSqlQuery& query) const {
    return merota::QIntStr(fieldName, query, messages_);
}

// fPrefKoef is set to 0 first, so a failed query or a missing row with cf_code 1 leaves it at 0.
void TF_JobUnit::GetConfig() {
    fPrefKoef = 0;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("select * from tconfig order by cf_code"))) return;
    while (q.next()) {
        // Rows come in cf_code order, and the first row with code 1 ends the loop.
        if (q.value(QStringLiteral("cf_code")).toInt() != 1) continue;
        QString value = q.value(QStringLiteral("cf_value")).toString().trimmed();
        value.replace(QLatin1Char(','), QLatin1Char('.'));
        fPrefKoef = value.toDouble();
        return;
    }
}

}  // namespace merota
