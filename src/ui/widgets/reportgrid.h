#pragma once
// What the report windows' grids share: numbers shown with thousands
// separators, a fixed number of places and an optional suffix per column, a
// row colour chosen by the window, and the one place where the grid tool
// (sorting, filtering, export) attaches to a grid on its first activation.

#include "engine/statistics/reportqueries.h"
#include "gridsort/gridquery.h"

#include <QColor>
#include <QSqlQueryModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <map>

namespace merota {

class TReportGridDelegate : public QStyledItemDelegate {
public:
    struct Format {
        int decimals = 2;
        QString suffix;  // "%" for the percentage columns
    };
    TReportGridDelegate(Format realFormat, QObject* parent);
    // Another format for the column whose query field is `field`.
    void setFormat(const QString& field, Format format) { columns_[field] = std::move(format); }
    // The background of a row; an invalid colour leaves the grid's own.
    std::function<QColor(int row)> rowColor;
    // The text of a cell as the grid shows it.
    QString cellText(const QModelIndex& index) const;

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Format real_;
    std::map<QString, Format> columns_;
};

// The query field shown in column `column` of the model.
QString FieldOfColumn(const QSqlQueryModel* model, int column);
// Column of query field `field`, -1 when it is not there.
int ColumnOfField(const QSqlQueryModel* model, const QString& field);
// Header texts for the fields (others keep their names) and the hidden
// fields; date and date-time columns are made wide enough for their text.
void LabelColumns(QTableView* grid, QSqlQueryModel* model, const std::map<QString, QString>& labels,
                  const QStringList& hidden = {});

// The engine's query for a report grid, set once: its text and its
// parameters, bound again at every reopening.
void SetReportQuery(TGridQuery* model, const TReportQuery& query);
// New values of the query's parameters only: the text in force, with the
// grid tool's order and filter, stays.
void BindReportParams(TGridQuery* model, const TReportQuery& query);

class TF_DBGridSort;
// The grid tool's attachment point: each report window calls it once, on its
// first activation, for each of its grids (their models are TGridQuery).
TF_DBGridSort* AttachGridTool(QWidget* owner, QTableView* grid);

}  // namespace merota
