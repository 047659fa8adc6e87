#include "engine/schedule/startrun.h"

#include "db/query.h"

namespace merota {

QString NormalizeDayFilter(const QString& text) {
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
        if (ok && v >= INT32_MIN && v <= INT32_MAX) {
            s.hasStart = true;
            s.startMin = static_cast<std::int32_t>(v);
        }
    }
    const QString filter = ConfigValue(db, 3, &found);
    if (found) s.filter = NormalizeDayFilter(filter);
    const QString on = ConfigValue(db, 4, &found);
    s.filterOn = found && on.trimmed() == QLatin1String("1");
    return s;
}

bool StoreStart(QSqlDatabase db, std::int32_t startMin, const QString& filter, bool filterOn, QString* error) {
    return UpsertConfig(db, 2, QStringLiteral("Start app"), QString::number(startMin), error) &&
           UpsertConfig(db, 3, QStringLiteral("Visible days"), filter, error) &&
           UpsertConfig(db, 4, QStringLiteral("Days filter"), filterOn ? QStringLiteral("1") : QStringLiteral("0"),
                        error);
}

}  // namespace merota
