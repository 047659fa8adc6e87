#pragma once
// Texts of the working-table statements that exist in one form per server kind:
// an update from a join is written "update ... from ... inner join" on SQL
// Server (server 1) and "update A, (...) B set ... where" on MySQL (2, and 0
// which behaves as MySQL). Kept apart from the engine so both forms can be
// checked without a SQL Server at hand.

#include <QString>
#include <QStringList>

namespace merota {

// Marks arcs that start at a node without incoming arc; `section` is the text of
// the query library section StartNT or StartNT2.
QString NetworkStartMarkSql(int server, const QString& section);
// Marks arcs that end at a node without outgoing arc (EndNT or EndNT2).
QString NetworkEndMarkSql(int server, const QString& section);
// Marks the last operation (highest index) of every sequence in t_op.
QString OperationLastIxSql(int server);
// Puts the job id onto every working operation; `opjob` is the section OPJOB.
QString JobToOpSql(int server, const QString& opjob);
// Statements that make the server count the rows of `tables` afresh.
QStringList StatisticsSql(int server, const QStringList& tables);
// Rewrites tpause.pa_c_date from pa_day as yyyy.mm.dd.
QString PauseDateSql(int server);

}  // namespace merota
