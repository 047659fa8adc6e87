/*
 * Key/text pairs live in one list in insertion order. Each lookup and update scans the list from
 * the front and stops at the first match, so a key repeated in the initial lines is shadowed by
 * its first occurrence.
 */
#include "common/messagetable.h"

namespace merota {

MessageTable::MessageTable(std::initializer_list<std::pair<const char*, const char*>> lines, QObject* parent)
    : QObject(parent) {
    lines_.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& [key, value] : lines) lines_.append({QString::fromUtf8(key), QString::fromUtf8(value)});
}

QString MessageTable::text(const QString& key) const {
    for (const auto& [k, v] : lines_)
        if (k == key) return v;
    return {};
}

void MessageTable::setText(const QString& key, const QString& value) {
    for (auto& [k, v] : lines_) {
        if (k == key) {
            v = value;
            return;
        }
    }
    // An unknown key goes at the end, so lines() keeps the earlier order.
    lines_.append({key, value});
}

QStringList MessageTable::lines() const {
    QStringList out;
    out.reserve(lines_.size());
    for (const auto& [k, v] : lines_) out << k + QLatin1Char('=') + v;
    return out;
}

}  // namespace merota
