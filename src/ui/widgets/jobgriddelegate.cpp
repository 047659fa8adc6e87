/*
 * Draws the cells of job grids. `initStyleOption` sets the text: real numbers are formatted with
 * English grouping, using a default or per-column number of places and right alignment, and
 * integers are right-aligned. An optional `textColor` callback sets the text colour, and the
 * colour column's own text is blanked. `paint` draws the normal cell and then either a colour
 * swatch or a row-colour frame. Columns are found by field name in the QSqlQueryModel record on
 * every call.
 */
#include "ui/widgets/jobgriddelegate.h"

#include "common/displayformat.h"

#include <QLocale>
#include <QPainter>
#include <QSqlQueryModel>
#include <QSqlRecord>

namespace merota {

TJobGridDelegate::TJobGridDelegate(const QString& colorColumn, int decimals, QObject* parent)
    : QStyledItemDelegate(parent), colorColumn_(colorColumn), decimals_(decimals) {}

// The stored value is the colour number plus one: stored 256 gives 255 = 0x0000FF, which is red
// 255, green 0, blue 0. Zero or negative gives an invalid colour.
QColor TJobGridDelegate::JobColor(int stored) {
    if (stored <= 0) return QColor();
    const auto c = static_cast<quint32>(stored - 1);  // 0x00BBGGRR
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

// Returns -1 when the model is not a QSqlQueryModel or has no such field.
int TJobGridDelegate::column(const QModelIndex& index, const QString& name) const {
    const auto* model = qobject_cast<const QSqlQueryModel*>(index.model());
    return model ? model->record().indexOf(name) : -1;
}

QString TJobGridDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    if (IsDateType(value.typeId())) return DisplayValueText(value);
    return QStyledItemDelegate::displayText(value, locale);
}

void TJobGridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant value = index.data();
    if (value.typeId() == QMetaType::Double) {
        int places = decimals_;
        const auto* model = qobject_cast<const QSqlQueryModel*>(index.model());
        const QString name = model ? model->record().fieldName(index.column()) : QString();
        // Names match case-insensitively and the last match wins, so a later `setDecimals` for the
        // same column overrides an earlier one.
        for (const auto& [col, n] : columnDecimals_)
            if (col.compare(name, Qt::CaseInsensitive) == 0) places = n;
        // "#,##0.00" whatever the desktop's locale.
        option->text = QLocale(QLocale::English).toString(value.toDouble(), 'f', places);
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }
    if (textColor) {
        const QColor c = textColor(index);
        if (c.isValid()) option->palette.setColor(QPalette::Text, c);
    }
    const int colorCol = column(index, colorColumn_);
    // A missing colour column gives -1, which never equals a cell's column.
    if (colorCol == index.column()) {
        // The colour is shown, not its stored number (paint draws the swatch).
        option->text.clear();
    }
}

void TJobGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const int colorCol = column(index, colorColumn_);
    if (colorCol < 0) return;
    if (colorCol == index.column()) {
        // A swatch inside the cell, so that it stays visible on a selected row.
        const QColor c = JobColor(index.data().toInt());
        if (c.isValid()) painter->fillRect(option.rect.adjusted(3, 3, -3, -3), c);
        return;
    }
    // Other cells take the row's colour from the colour column; the -1 adjust keeps the frame's
    // right and bottom edges inside the cell.
    const QColor c = JobColor(index.sibling(index.row(), colorCol).data().toInt());
    if (!c.isValid()) return;
    // Saving and restoring keeps this pen and brush from carrying over to later drawing.
    painter->save();
    painter->setPen(c);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

}  // namespace merota
