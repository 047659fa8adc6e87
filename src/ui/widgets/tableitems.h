#pragma once
// Cells of the read-only result grids (Verify plan, Why late).

#include "common/enginetime.h"

#include <QString>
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

}  // namespace merota
