#pragma once
// The one text of each kind of date the windows show: every grid (and the
// grid tool's row copy and export with it) and every dialog's date field and
// label. The formats may be set in the [Display] section of Merota.ini
// ("date=", "datetime=", Qt's date format letters); the program reads them at
// start, before its windows are made.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace merota {

struct DisplayFormats {
    QString date = QStringLiteral("yyyy.MM.dd");
    QString dateTime = QStringLiteral("yyyy.MM.dd HH:mm");
};

// The keys date= and datetime= of the "[Display]" section, matched without
// regard to case; a key that is missing, empty or shows no year keeps its default.
DisplayFormats ParseDisplayFormats(const QString& iniText);

void SetDisplayFormats(const DisplayFormats& formats);
const DisplayFormats& CurrentDisplayFormats();

QString DateText(const QDate& date);
// By the value's date and time fields (a wall-clock value: no zone shift).
QString DateTimeText(const QDateTime& dateTime);
// A grid cell's text: dates and date-times by the formats above, null as
// empty, anything else as its own text.
QString DisplayValueText(const QVariant& value);
// Whether a column of this type shows a date or a date-time.
bool IsDateType(int metaTypeId);
// The widest text a date-time column shows, for its width.
QString DateTimeSampleText();

}  // namespace merota
