#pragma once
// The name of a chart bar: "j" job id "o" operation id "i" operation index
// "w" workplace id "n" arc id "J" task index "I" workplace index, for example
// j12o345i2w7n88J4I3. It is the only link from a drawn bar back to the plan,
// so every place that writes or reads one goes through these functions.
//
// The prefix up to and including "o" names the job, the prefix up to and
// including "i" the operation; a caller holding such a cut name completes it
// from the first bar whose name starts with it.

#include "engine/core/records.h"

#include <QString>
#include <QStringView>

#include <cstdint>

namespace merota {

class MessageTable;

// Key and English text of the box shown for a malformed name; the key lives in
// the message table of the window that takes the name apart.
inline constexpr char kBarNameErrorKey[] = "27m";
inline constexpr char kBarNameErrorText[] = "(27) TaskData error";

// Suffix of the transport part of a job-strip bar.
inline constexpr char kBarTransportSuffix[] = "_transport";

QString BarName(std::int32_t job, std::int32_t op, std::int32_t ix, std::int32_t wp, std::int32_t nt,
                std::int32_t taski, std::int32_t wpi);
// The name of task taski of schedule row wpi (the row's workplace id goes in).
QString BarName(const TScheduleRec& schedule, int wpi, int taski);
// "j12o" and "j12o345i": the prefixes that name a job and an operation.
QString BarJobPrefix(std::int32_t job);
QString BarOpPrefix(std::int32_t job, std::int32_t op);
// "j12n88": a job and one of its arcs, the bar name without o…w and J…I
// (the form of the sequence synchronisation and its "Load_out.txt").
QString BarJobArcKey(std::int32_t job, std::int32_t nt);

// The job strip's companions of a bar: kind 's' the sequence colour strip,
// 'a' the input badge, 'b' the output badge replace the leading "j".
QString BarCompanionName(const QString& barName, char kind);
QString BarTransportName(const QString& barName);
// The bar a chart or strip shape belongs to: companions and transport parts
// give their bar's name, a bar name itself; empty for anything else.
QString BarNameOfShape(const QString& shapeName);

// How much of a bar name a text holds.
struct TBarNameParse {
    int fields = -1;  // leading numbers present: 7 a full name, 0..6 a cut one, -1 malformed
    QString error;    // why it is malformed
    bool full() const { return fields == 7; }
    bool ok() const { return fields >= 0; }
};

// Takes a name apart into data's job, op, ix, wp, nt, taski and wpi. A full
// name fills all seven. A name cut after one of its numbers or letters
// ("j12o345", "j12o345i") fills the fields it holds; the others become 0.
// Anything else (another first letter, letters out of order, a missing or
// out-of-range number, text after the workplace index) is malformed: the
// fields become 0 and the answer says why. data.name takes the name in every
// case; the times, colour and geometry are left alone.
TBarNameParse ParseBarName(QStringView name, TTaskDataRec& data);

// Copies start, stop, stopMa and colour of task data.taski of row data.wpi;
// false, leaving them alone, when the schedule has no such task.
bool FillTaskTimes(const TScheduleRec& schedule, TTaskDataRec& data);

// The error box of a malformed name: the "27m" text of `table` (its English
// text when the table is missing or lacks the key) + ": " + the error.
void ShowBarNameError(const QString& error, const MessageTable* table);

}  // namespace merota
