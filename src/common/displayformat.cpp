#include "common/displayformat.h"

#include <QMetaType>
#include <QStringList>
#include <QTime>

namespace merota {

namespace {
DisplayFormats& Formats() {
    static DisplayFormats formats;
    return formats;
}

// A format that writes no year would make every date of the plan ambiguous.
bool Usable(const QString& format) { return format.contains(QLatin1String("yy")); }
}  // namespace

DisplayFormats ParseDisplayFormats(const QString& iniText) {
    DisplayFormats f;
    bool inSection = false;
    for (const QString& raw : iniText.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line.compare(QLatin1String("[Display]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inSection || eq < 0) continue;
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        if (!Usable(value)) continue;
        if (key == QLatin1String("date")) f.date = value;
        else if (key == QLatin1String("datetime")) f.dateTime = value;
    }
    return f;
}

void SetDisplayFormats(const DisplayFormats& formats) { Formats() = formats; }

const DisplayFormats& CurrentDisplayFormats() { return Formats(); }

QString DateText(const QDate& date) { return date.isValid() ? date.toString(Formats().date) : QString(); }

QString DateTimeText(const QDateTime& dateTime) {
    if (!dateTime.date().isValid()) return QString();
    // Built from the fields: a value in the hour the local clock skips is
    // invalid as a local time but still a date and a time of day.
    const QTime time = dateTime.time().isValid() ? dateTime.time() : QTime(0, 0);
    return QDateTime(dateTime.date(), time, Qt::UTC).toString(Formats().dateTime);
}

QString DisplayValueText(const QVariant& value) {
    if (value.isNull()) return QString();
    switch (value.typeId()) {
        case QMetaType::QDate: return DateText(value.toDate());
        case QMetaType::QDateTime: return DateTimeText(value.toDateTime());
        default: return value.toString();
    }
}

bool IsDateType(int metaTypeId) { return metaTypeId == QMetaType::QDate || metaTypeId == QMetaType::QDateTime; }

QString DateTimeSampleText() { return DateTimeText(QDateTime(QDate(2000, 12, 28), QTime(20, 58))); }

}  // namespace merota
