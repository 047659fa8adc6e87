/*
 * Builds the report windows' queries as SQL text paired with named parameters and leaves running
 * them to the caller; only the workplace list is read here. The usage queries take no parameters.
 * The operation plan query borrows its SQL from TF_JobUnit and binds the workplace id twice, once
 * for each placeholder, with both dates turned into wall-clock values at midnight.
 */
#include "engine/statistics/reportqueries.h"

#include "common/enginetime.h"
#include "engine/core/jobunit.h"

#include <QSqlQuery>

namespace merota {

TReportQuery UsageDaysQuery() {
    // u_end < 0 keeps only the per-day summary rows, which SaveUsage numbers -1, -2, … in day
    // order.
    return {QStringLiteral(
                "select u_day, u_usage, u_usage_days from v_wpusage where u_usage > 0 and u_end < 0 order by u_day"),
            {}};
}

TReportQuery UsageWorkplacesQuery() {
    return {QStringLiteral(
                "select wkp_name, wkp_code, wkp_area, wkp_capacity, wkp_prefer, u_day, u_usage, u_usage_days, "
                "u_domination, u_len, u_td from v_wpusage left join tworkplace on wkp_id=u_wp "
                "where u_len > 0 and u_td > 0 and u_end in (0, 1) "
                "order by u_day, wkp_prefer desc, u_domination desc, wkp_name"),
            {}};
}

TReportQuery WorkplaceOperationPlanQuery(int wp, const QDate& from, const QDate& to) {
    return {TF_JobUnit::WorkplaceOperationPlanSql(),
            {{QStringLiteral("p_wp"), wp},
             {QStringLiteral("p_any"), wp},
             {QStringLiteral("p_start"), WallClockOfDt(DateToDt(from))},
             {QStringLiteral("p_stop"), WallClockOfDt(DateToDt(to))}}};
}

std::optional<std::vector<TWorkplaceItem>> WorkplaceItems(QSqlDatabase db) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select wkp_id, wkp_name from TWorkplace order by wkp_name"))) return std::nullopt;
    std::vector<TWorkplaceItem> items;
    while (q.next()) items.push_back({q.value(0).toInt(), q.value(1).toString()});
    return items;
}

}  // namespace merota
