#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <utility>
#include <vector>

namespace merota {

// Drawing of the job grids: a job's colour (stored + 1, 0 = none) fills its
// colour cell and frames the other cells of its row; real numbers are shown
// with thousands separators and `decimals` places (per column name);
// `textColor` may choose the text colour of a row.
class TJobGridDelegate : public QStyledItemDelegate {
public:
    TJobGridDelegate(const QString& colorColumn, int decimals, QObject* parent);
    // Another number of places for one column.
    void setDecimals(const QString& column, int decimals) { columnDecimals_.push_back({column, decimals}); }
    std::function<QColor(const QModelIndex&)> textColor;

    // The stored job colour as a colour; invalid for 0.
    static QColor JobColor(int stored);

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    int column(const QModelIndex& index, const QString& name) const;
    QString colorColumn_;
    int decimals_;
    std::vector<std::pair<QString, int>> columnDecimals_;
    mutable int currentDecimals_ = 0;
};

}  // namespace merota
