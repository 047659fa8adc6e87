#pragma once
// The report windows' queries over the engine's tables, as text with its
// parameters: a window's grid runs them (and the grid tool rewrites their
// ORDER BY and filter), so the windows hold no SQL of their own.

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <optional>
#include <utility>
#include <vector>

namespace merota {

struct TReportQuery {
    QString sql;
    std::vector<std::pair<QString, QVariant>> params;  // names without the colon
};

// "Workplaces usage", the days: each day with work, its usage and the usage
// of the days so far (the per-day summary rows of v_wpusage), by day.
TReportQuery UsageDaysQuery();
// "Workplaces usage", the workplaces per day: every workplace's working and
// used minutes on each day it has work, with its names, by day, preference
// and domination.
TReportQuery UsageWorkplacesQuery();
// "Workplace operation plan": the exported tasks (m_scheduled) of workplace
// `wp` (0: every workplace) that start on or after `from` 00:00 and stop by
// `to` 00:00, by workplace name and start.
TReportQuery WorkplaceOperationPlanQuery(int wp, const QDate& from, const QDate& to);

// A workplace as the operation plan's list names it.
struct TWorkplaceItem {
    int id = 0;
    QString name;
};
// Every workplace of the source table by name; nullopt when the table cannot
// be read (the list is then tried again at the next opening).
std::optional<std::vector<TWorkplaceItem>> WorkplaceItems(QSqlDatabase db);

}  // namespace merota
