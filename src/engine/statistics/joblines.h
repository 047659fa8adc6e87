#pragma once
// The two lines the chart shows about the selected operation's job: the data
// line (job, domination, product, sequence and operation, read from the
// source tables) and the start-stop line (its span, its reserve to the due
// date and how it is scheduled) with its colour and hint. Texts come from a
// window's message table, so they follow its translation.

#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace merota {

class MessageTable;
struct TJobRec;

// The keys the lines use with their English texts, for the message table of
// the window that shows them.
const std::vector<std::pair<const char*, const char*>>& JobLineTexts();

// Colour of the start-stop line: the data line's own, red when a deadline
// job has no reserve left, blue when a job without deadline stops after its
// due date.
enum class JobLineTone { Plain, Late, PastDue };

struct TStartStopLine {
    QString text;
    QString hint;  // one item a line
    JobLineTone tone = JobLineTone::Plain;
};

// The start-stop line of a job as the plan holds it. `texts` gives the key
// texts (nullptr or a missing key: the English one).
TStartStopLine JobStartStopLine(const TJobRec& job, const MessageTable* texts = nullptr);

// The data line of operation `op`, read from the source tables; `job` fills
// in the job's name and domination when the database has no row for it.
QString JobDataLine(QSqlDatabase db, const TJobRec& job, std::int32_t op, const MessageTable* texts = nullptr);

}  // namespace merota
