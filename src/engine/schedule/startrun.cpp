/*
 * The start-up shared by both programs, with its helpers: the day filter is normalised and
 * checked, configuration rows 2 to 4 are read and written, and the database is updated. RunStartUp
 * tells each stage through onStage before it begins. It runs the engine's StartUp, then chooses
 * the start and filter (given options win over stored rows), checks the filter against the
 * engine's day types, stores given values and finally runs the first StartGantt.
 */
#include "engine/schedule/startrun.h"

#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "db/connection.h"
#include "db/query.h"
#include "engine/core/jobunit.h"

#include <QDate>

namespace merota {

QString NormalizeDayFilter(const QString& text) {
    // For example, "  12" is trimmed to "12" and becomes "12AAAAAA"; input longer than eight
    // characters is cut.
    return (text.trimmed() + QStringLiteral("AAAAAAAA")).left(8);
}

int FirstInvalidDayFilterChar(const QString& filter, const std::function<bool(QChar)>& isDayType) {
    for (int i = 0; i < filter.size(); ++i) {
        const QChar c = filter[i];
        if (c != QLatin1Char('0') && !isDayType(c)) return i;
    }
    return -1;
}

StoredStart LoadStoredStart(QSqlDatabase db) {
    StoredStart s;
    bool found = false;
    const QString start = ConfigValue(db, 2, &found).trimmed();
    if (found) {
        bool ok = false;
        const qlonglong v = start.toLongLong(&ok, 10);
        // The range is checked before the cast, so an out-of-range value leaves hasStart false
        // instead of wrapping.
        if (ok && v >= INT32_MIN && v <= INT32_MAX) {
            s.hasStart = true;
            s.startMin = static_cast<std::int32_t>(v);
        }
    }
    const QString filter = ConfigValue(db, 3, &found);
    // Without row 3 the struct's default of eight 'A's stays.
    if (found) s.filter = NormalizeDayFilter(filter);
    const QString on = ConfigValue(db, 4, &found);
    s.filterOn = found && on.trimmed() == QLatin1String("1");
    return s;
}

bool StoreStart(QSqlDatabase db, std::int32_t startMin, const QString& filter, bool filterOn, QString* error) {
    // The && chain stops at the first failing row; rows already written stay written, and error
    // reports that failure.
    return UpsertConfig(db, 2, QStringLiteral("Start app"), QString::number(startMin), error) &&
           UpsertConfig(db, 3, QStringLiteral("Visible days"), filter, error) &&
           UpsertConfig(db, 4, QStringLiteral("Days filter"), filterOn ? QStringLiteral("1") : QStringLiteral("0"),
                        error);
}

void UpdateDatabase(Connection& connection, const QString& folder) {
    connection.DBUpdate(folder);
    const QString upgrade = connection.UpgradeSaveTable();
    // A non-empty text is an error; it is shown and start-up goes on.
    if (!upgrade.isEmpty()) ErrorBox(QStringLiteral("Error alter table: ") + upgrade);
}

StartUpResult RunStartUp(TF_JobUnit& e, const StartUpOptions& o) {
    const auto stage = [&o](StartUpStage s) {
        if (o.onStage) o.onStage(s);
    };
    StartUpResult r;
    stage(StartUpStage::Engine);
    e.StartUp();

    stage(StartUpStage::StoredStart);
    const StoredStart stored = LoadStoredStart(e.database());
    // Order of choice: the given day number, else the stored minute converted, else today at
    // 00:00.
    r.start = o.start ? *o.start : stored.hasStart ? MinToDt(stored.startMin) : DateToDt(QDate::currentDate());
    r.filter = o.dayFilter ? NormalizeDayFilter(*o.dayFilter) : stored.filter;
    r.filterOn = o.dayFilter ? true : stored.filterOn;
    if (r.filterOn &&
        FirstInvalidDayFilterChar(r.filter, [&e](QChar c) { return e.FindDaysType(c.unicode()) >= 0; }) >= 0) {
        ErrorBox(QStringLiteral("Days for view content invalid day"));
        r.filterRefused = true;
        r.filterOn = false;
        // A refused given filter returns before anything is stored and before the first Start, so
        // started stays false; a refused stored filter only goes on switched off.
        if (o.dayFilter) return r;
    }
    // When only a start is given, the stored filter is written back, switched off if it was
    // refused.
    if (o.start || o.dayFilter) {
        QString error;
        if (!StoreStart(e.database(), DtToMin(r.start), r.filter, r.filterOn, &error))
            throw CommandAborted(QStringLiteral("cannot store the start: ") + error);
    }

    // The first Start reads the workplace calendars from its plan start.
    stage(StartUpStage::FirstStart);
    e.SetPlanStart(DtToMin(r.start));
    e.StartGantt(DtToMin(r.start));
    r.started = true;
    return r;
}

}  // namespace merota
