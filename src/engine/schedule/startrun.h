#pragma once
// Pieces of the scheduling run that do not need windows: the day filter rules
// and the configuration rows a Start stores and the next program start reads.

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>

namespace merota {

// The day filter as the program keeps it: trimmed, filled with 'A' and cut to
// eight characters (Monday … Sunday, then holidays).
QString NormalizeDayFilter(const QString& text);

// Index of the first character of `filter` that is neither '0' nor a known
// day type (per `isDayType`), or -1 when every character is valid.
int FirstInvalidDayFilterChar(const QString& filter, const std::function<bool(QChar)>& isDayType);

// What the last Start stored (configuration rows 2, 3 and 4).
struct StoredStart {
    bool hasStart = false;       // row 2 exists and holds a decimal integer
    std::int32_t startMin = 0;   // plan start, engine minute
    QString filter = QStringLiteral("AAAAAAAA");  // row 3, normalised
    bool filterOn = false;       // row 4 is "1"
};
StoredStart LoadStoredStart(QSqlDatabase db);

// Stores rows 2 ("Start app"), 3 ("Visible days") and 4 ("Days filter").
bool StoreStart(QSqlDatabase db, std::int32_t startMin, const QString& filter, bool filterOn,
                QString* error = nullptr);

}  // namespace merota
