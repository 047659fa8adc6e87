#pragma once
// A grid's dates shown and edited in the one format of their kind
// (common/displayformat.h), whatever the desktop's locale.

#include "common/displayformat.h"

#include <QDateTimeEdit>
#include <QStyledItemDelegate>

namespace merota {

class TDateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        return IsDateType(value.typeId()) ? DisplayValueText(value) : QStyledItemDelegate::displayText(value, locale);
    }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
            const bool dateOnly = index.data(Qt::EditRole).typeId() == QMetaType::QDate;
            d->setDisplayFormat(dateOnly ? CurrentDisplayFormats().date : CurrentDisplayFormats().dateTime);
        }
        return w;
    }
};

}  // namespace merota
