#pragma once
// Pieces of the scheduling run that do not need windows: the day filter rules,
// the configuration rows a Start stores and the next program start reads, and
// the program's start-up, one routine for the desktop program and merota-cli.

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace merota {

class Connection;
class TF_JobUnit;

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

// The database brought up to date once connected and locked: the schema
// scripts of `folder`, then the save tables (a failure there is shown in a
// box; the program goes on).
void UpdateDatabase(Connection& connection, const QString& folder);

// The stages of the start-up, in their order.
enum class StartUpStage {
    Engine,       // TF_JobUnit::StartUp: history cleared, day types loaded, job windows normalised
    StoredStart,  // the plan start and the visible-days filter chosen; given ones stored
    FirstStart,   // TF_JobUnit::StartGantt at the plan start, the workplace calendars with it
};

struct StartUpOptions {
    // A plan start given (day number, as the Start dialog keeps it); else the
    // one the last Start stored, else today 00:00.
    std::optional<double> start;
    // A visible-days filter given: switched on. Else the stored one, on or off
    // as stored.
    std::optional<QString> dayFilter;
    // Told as each stage begins.
    std::function<void(StartUpStage)> onStage;
};

struct StartUpResult {
    double start = 0;      // the plan start chosen
    QString filter;        // the visible-days filter, normalised
    bool filterOn = false;
    // The filter named a letter that is no day type (its box shown). A given
    // filter stops the start-up before the first Start, as the Start dialog
    // refuses it; a stored one is only switched off.
    bool filterRefused = false;
    bool started = false;  // the first Start ran
};

// The program's start-up once the database is up to date, for both programs
// in one order: the engine's StartUp, the plan start and filter (stored when
// given) and the first Start. A stage the engine aborts (its
// box shown) throws CommandAborted, as does a given start that cannot be
// stored; the caller decides whether the program goes on.
StartUpResult RunStartUp(TF_JobUnit& engine, const StartUpOptions& options);

}  // namespace merota
