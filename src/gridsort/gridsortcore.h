#pragma once
// The grid tool without widgets: the parse of a grid's query (clause split,
// field lists, table aliases, the field map), the sort rows, the filter list,
// and the rewrite of the query text (ORDER BY, and the marked part of WHERE).
//
// No text typed by the user reaches the SQL as it was typed: a filter entry
// is kept as (column, relation, value); its column becomes an expression of
// the field map, its relation one of eight fixed operators, and its value a
// literal made by SqlQuote.

#include "gridsort/gridquery.h"
#include "gridsort/sqlclauses.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace merota {

// One column of a grid, in the grid's column order.
struct TGridColumn {
    QString title;
    QString field;  // the result field it shows
    bool visible = true;
};

// "=", ">", "<", ">=", "<=", "is null", "is not null", "like".
const QStringList& FilterRelations();
bool IsNullRelation(const QString& relation);

// A string literal: single quotes doubled, backslashes doubled when the server
// reads them as escapes. A value holding NUL has no literal.
std::optional<QString> SqlQuote(const QString& value, bool backslashEscapes);
// Whether string literals on this connection treat "\" as an escape (MariaDB
// and MySQL unless NO_BACKSLASH_ESCAPES is set).
bool BackslashEscapes(const QSqlDatabase& db);

struct TFilterEntry {
    QString title;     // a column title of the grid
    QString relation;  // one of FilterRelations()
    QString value;     // as typed (after the "like" completion)
    // The entry as the filter list shows it: title˙relation 'value'.
    QString display() const;
};

struct TSortRow {
    int item = 0;  // 0: no field; else a position in fFields
    bool desc = false;
};

class TGridSortCore {
public:
    // ---- parse (Init … Finalize) ----
    // False when there is no query (error box named after `gridName`).
    bool Init(const std::vector<TGridColumn>& columns, TGridQuery* query, const QString& gridName);
    void Finalize();
    bool parsed() const { return parsed_; }

    TGridQuery* query() const { return query_; }
    // Items of the field choices: an empty item, then the column titles.
    QStringList fieldItems() const;

    QStringList fFields, fDBFields, fTableAlias, fInfoFields;
    TSqlClauses clauses;
    QString fWhere, fOrderBy, fEditFilter;
    bool orderChanged = false;
    bool filterChanged = false;
    std::array<TSortRow, 6> rows{};

    // ---- sort ----
    QString GetOrderByFields() const;
    void ResetSortRows();
    void ReadOrderToRows();
    QString BuildOrderFromRows() const;
    void SetOrderBy(const QString& order);
    void ClearOrderBy();

    // ---- filter (the list lives as long as the tool) ----
    std::vector<TFilterEntry> filters;
    bool CanAddFilter(const QString& fieldTitle, const QString& relation, const QString& value) const;
    // Refuses a title that is no column of the grid, a relation outside the
    // table and a value holding NUL (error box). A "like" value without "%"
    // or "?" gets "%" (written back into `value`).
    bool AddFilterEntry(const QString& fieldTitle, const QString& relation, QString& value);
    // -1: every entry.
    void DeleteFilterEntry(int index);
    QString BuildFilterText();
    void AddFilter(const QString& where);
    void RemoveFilter();
    QString GetWhere() const;
    void SetWhere(const QString& where);
    void ClearWhere();

    // ---- field map ----
    QString FieldNameToSQLFieldName(const QString& fieldName) const;
    QString SQLFieldNameToFieldName(const QString& sqlFieldName) const;
    QString GridFieldTitleToSQLFieldName(const QString& field) const;
    bool IsGridFieldTitle(const QString& fieldName) const;

    // Writes the pending order and filter into the query's text (which closes
    // the query). True when the text changed.
    bool CompleteSQL();

    // ---- commands ----
    // The query's text with the parameter values written in.
    static QString SqlWithParams(const TGridQuery& query);
    // The number of rows the query's text gives, counted by the server; when
    // the server refuses, the rows the open query holds (`cached` set).
    int CountRecords(bool* cached);

private:
    void LoadTableAliases();
    QStringList CollectSubqueries() const;
    void getInfoFields();
    int AddInfoField(const QString& alias, bool all);
    int AddInfoAllFields(const QString& alias, QString* failure);

    bool parsed_ = false;
    bool backslash_ = true;
    TGridQuery* query_ = nullptr;
    std::vector<TGridColumn> columns_;
};

// A value as the grid tool writes it (export, copied line).
QString GridValueText(const QVariant& value);
// The values of the visible columns of `row`, joined by TAB.
QString GridLineText(const std::vector<TGridColumn>& columns, const QSqlQueryModel& model, int row);

}  // namespace merota
