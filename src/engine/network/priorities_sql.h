#pragma once
// Texts of the job table m_job and the scheduling list m_jobnt: the grids'
// queries with their orders, and the statements that exist in one form per
// server kind (SQL Server is server 1; 2 and 0 are MySQL). The windows, the
// grid tool and the engine all take them from here, so a grid and the change
// list it sends always agree on the order of the rows.
//
// An order a grid sends ("jo_name desc, jo_id") is accepted only when every
// key is one of that grid's own column names, optionally followed by asc or
// desc; anything else falls back to the grid's default order. A unique column
// closes every order, so equal keys come out the same way on every run.

#include <QString>
#include <QStringList>

namespace merota {

// ---- window "Jobs" ----
// Column names of the grid, in display order (these may be sorted on).
const QStringList& JobGridColumns();
// "jo_domination desc,jo_calc_pref desc,jo_id"
extern const char* const kJobGridDefaultOrder;
// The grid's order for a requested one ("" or not allowed: the default),
// ending with jo_id.
QString JobGridOrderBy(const QString& requested);
// The grid's query in that order.
QString JobGridSql(const QString& requested = QString());

// ---- window "Jobs sequences for scheduling" ----
// Column names of both grids, in display order (these may be sorted on).
const QStringList& JobNTGridColumns();
// Orders of the "Use index" choice: "1 - ix" and "2 - domination".
extern const char* const kJobNTOrderIx;
extern const char* const kJobNTOrderDomination;
// The grids' order for a requested one ("" or not allowed: g_ix), ending with g_no.
QString JobNTOrderBy(const QString& requested);
// The upper grid: every row of the list.
QString JobNTGridSql(const QString& requested = QString());
// The lower grid: the rows of one job (parameter :p_id).
QString JobNTJobGridSql(const QString& requested = QString());
// The rows changed since the window opened (g_ix, g_Schedule, g_nt, jo_color),
// in the grid's order; every grid column may be named in the order.
QString JobNTChangeListSql(const QString& requested = QString());

// ---- statements with a form per server kind ----
// Work content and operation count of every source job with operations.
QString JobWorkContentSql(int server);
// One row per layered arc of every job of m_job, inserted in priority order
// (the database numbers them in g_no).
QString JobNTInsertSql(int server);
// g_ix of every row: a job's places in g_no order, given to its arcs in layer order.
QString JobNTRenumberSql(int server);
// jo_domination := (1 - k) x jo_full_domination + k x user preference share
// (parameters :p_r, :p_k and :p_p, the sum of the user preferences).
QString JobRecalcSql(int server);
// Automatic colours in domination order from the sequence palette.
QString JobColorsSql(int server);
// The computed columns of `rows` jobs of m_job in one statement; twelve
// positional values per row: jo_id, jo_nt_cnt, jo_op_cnt, jo_zm, jo_km, jo_rc,
// jo_tc, jo_ok_start, jo_ok_stop, jo_from_end, jo_deadline, jo_calc_pref.
QString JobUpdateBatchSql(int server, int rows);

}  // namespace merota
