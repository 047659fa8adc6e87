/*
 * Formats the cells of the report grids and prepares their columns. The delegate chooses the text
 * of each cell. A null value shows as empty text. A column with its own Format, or any
 * floating-point value, is written with a fixed number of decimals and a suffix. Anything else
 * goes through DisplayValueText. The delegate also right-aligns numbers and paints an optional
 * per-row background. The free helpers map columns to lower-cased query field names, label, hide
 * and widen the columns, attach the grid tool, and set or rebind a report query on a TGridQuery.
 */
#include "ui/widgets/reportgrid.h"

#include "common/displayformat.h"
#include "ui/widgets/dbgridsort.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

namespace merota {

TReportGridDelegate::TReportGridDelegate(Format realFormat, QObject* parent)
    : QStyledItemDelegate(parent), real_(std::move(realFormat)) {}

// A column's own Format wins whatever the value's type. Without one, only doubles and floats are
// formatted, with the default Format. For example, 0.5 with decimals 2 and suffix "%" gives
// "0.50%".
QString TReportGridDelegate::cellText(const QModelIndex& index) const {
    const QVariant v = index.data(Qt::DisplayRole);
    if (v.isNull()) return QString();
    const auto* model = qobject_cast<const QSqlQueryModel*>(index.model());
    // Columns_ is keyed by lower-case field names, because FieldOfColumn lowers them. A model that
    // is not a QSqlQueryModel gives an empty field name and so uses only the type-based choice.
    const QString field = model ? FieldOfColumn(model, index.column()) : QString();
    const auto it = columns_.find(field);
    const bool real = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
    if (it == columns_.end() && !real) return DisplayValueText(v);
    const Format& f = it != columns_.end() ? it->second : real_;
    // The English locale fixes '.' as the decimal point, whatever the user's locale is.
    const QLocale en(QLocale::English);
    return en.toString(v.toDouble(), 'f', f.decimals) + f.suffix;
}

void TReportGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text = cellText(index);
    // Right-aligns double values and every column that has its own Format. Cast failures reach
    // FieldOfColumn as a null model, and it answers with an empty name.
    if (index.data(Qt::DisplayRole).typeId() == QMetaType::Double || columns_.count(FieldOfColumn(
            qobject_cast<const QSqlQueryModel*>(index.model()), index.column())))
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    if (rowColor) {
        const QColor c = rowColor(index.row());
        if (c.isValid()) option->backgroundBrush = c;
    }
}

// Returns an empty name for a null model or a column outside the record. Because the name is
// lower-cased, keys passed to setFormat and to LabelColumns' labels must be lower case to match.
QString FieldOfColumn(const QSqlQueryModel* model, int column) {
    if (!model || column < 0 || column >= model->record().count()) return QString();
    return model->record().fieldName(column).toLower();
}

int ColumnOfField(const QSqlQueryModel* model, const QString& field) {
    if (!model) return -1;
    return model->record().indexOf(field);
}

void LabelColumns(QTableView* grid, QSqlQueryModel* model, const std::map<QString, QString>& labels,
                  const QStringList& hidden) {
    // Hidden fields are matched case-insensitively. Labels are matched only against the
    // lower-cased field name.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString field = FieldOfColumn(model, c);
        const auto it = labels.find(field);
        if (it != labels.end()) model->setHeaderData(c, Qt::Horizontal, it->second);
        grid->setColumnHidden(c, hidden.contains(field, Qt::CaseInsensitive));
        // The default width cut a date-time after its date ("2026.12.14 ...").
        if (IsDateType(model->record().field(c).metaType().id()))
            grid->setColumnWidth(c, std::max({grid->columnWidth(c),
                                              grid->fontMetrics().horizontalAdvance(DateTimeSampleText()) + 16,
                                              grid->horizontalHeader()->sectionSizeHint(c)}));
    }
}

TF_DBGridSort* AttachGridTool(QWidget* owner, QTableView* grid) {
    return TF_DBGridSort::Attach(owner, grid);
}

void SetReportQuery(TGridQuery* model, const TReportQuery& query) {
    model->setSql(query.sql);
    BindReportParams(model, query);
}

// Only the values are bound again, by name. The SQL text in force, including whatever the grid
// tool added to it, stays as it was.
void BindReportParams(TGridQuery* model, const TReportQuery& query) {
    for (const auto& [name, value] : query.params) model->bindValue(name, value);
}

}  // namespace merota
