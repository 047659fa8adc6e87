#pragma once
// Cells of the read-only result grids (Verify plan, Why late).

#include "common/enginetime.h"

#include <QHeaderView>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVariant>

#include <cstdint>

namespace merota {

// A plan minute as a date-time text that sorts in time order.
inline QString SortableStamp(std::int32_t minute) {
    return WallClockOfMin(minute).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A cell that can be selected but not edited; numbers stay numbers, so that
// a column of ids sorts by value.
inline QTableWidgetItem* ReadOnlyItem(const QVariant& value) {
    auto* item = new QTableWidgetItem;
    item->setData(Qt::DisplayRole, value);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// A grid of results: whole rows selected, nothing edited, no row numbers.
// A click on a column's header sorts by it, a second one the other way;
// until then the rows keep the order they were put in.
inline void SetUpResultGrid(QTableWidget* grid, const QStringList& headers) {
    grid->setHorizontalHeaderLabels(headers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    QHeaderView* header = grid->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, grid, [grid](int column, Qt::SortOrder order) {
        if (column >= 0) grid->sortItems(column, order);
    });
}

}  // namespace merota
