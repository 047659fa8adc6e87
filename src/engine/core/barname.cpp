/*
 * Builds and parses chart bar names made of seven signed numbers, each after a fixed letter in the
 * order j o i w n J I. ParseBarName walks kLetters in that order and writes each number through
 * fieldOf into the matching TTaskDataRec field. A name may stop after any number or letter, and
 * the fields it did not reach become 0. Any other error goes through malformed, which zeroes all
 * seven fields and keeps fields at -1. BarNameOfShape maps companion and transport shapes back to
 * their bar and accepts only a full name.
 */
#include "engine/core/barname.h"

#include "common/messages.h"
#include "common/messagetable.h"

#include <array>
#include <limits>

namespace merota {

namespace {

// The letters in front of the seven numbers, in order.
constexpr std::array<char16_t, 7> kLetters = {u'j', u'o', u'i', u'w', u'n', u'J', u'I'};

// Index k selects the field whose letter is kLetters[k], so callers keep k below seven, the size
// of the array.
std::int32_t* fieldOf(TTaskDataRec& data, std::size_t k) {
    std::int32_t* const fields[] = {&data.job, &data.op, &data.ix, &data.wp, &data.nt, &data.taski, &data.wpi};
    return fields[k];
}

// Leaves result.fields at its default of -1, so ok() and full() are both false, and the error
// quotes the name in full.
TBarNameParse malformed(TTaskDataRec& data, QStringView name, const QString& why) {
    for (std::size_t k = 0; k < kLetters.size(); ++k) *fieldOf(data, k) = 0;
    TBarNameParse result;
    result.error = QLatin1Char('"') + name.toString() + QStringLiteral("\": ") + why;
    return result;
}

}  // namespace

QString BarName(std::int32_t job, std::int32_t op, std::int32_t ix, std::int32_t wp, std::int32_t nt,
                std::int32_t taski, std::int32_t wpi) {
    return QLatin1Char('j') + QString::number(job) + QLatin1Char('o') + QString::number(op) + QLatin1Char('i') +
           QString::number(ix) + QLatin1Char('w') + QString::number(wp) + QLatin1Char('n') + QString::number(nt) +
           QLatin1Char('J') + QString::number(taski) + QLatin1Char('I') + QString::number(wpi);
}

QString BarName(const TScheduleRec& schedule, int wpi, int taski) {
    const TWppRec& row = schedule.wpp[static_cast<std::size_t>(wpi)];
    const TTaskRec& task = row.task[static_cast<std::size_t>(taski)];
    return BarName(task.job, task.op, task.op_ix, row.wp, task.nt, taski, wpi);
}

QString BarJobPrefix(std::int32_t job) { return QLatin1Char('j') + QString::number(job) + QLatin1Char('o'); }

QString BarOpPrefix(std::int32_t job, std::int32_t op) {
    return BarJobPrefix(job) + QString::number(op) + QLatin1Char('i');
}

QString BarJobArcKey(std::int32_t job, std::int32_t nt) {
    return QLatin1Char('j') + QString::number(job) + QLatin1Char('n') + QString::number(nt);
}

// Only the first character is replaced: kind 's' turns "j12o3i0w7n8J4I3" into "s12o3i0w7n8J4I3".
QString BarCompanionName(const QString& barName, char kind) { return QLatin1Char(kind) + barName.mid(1); }

QString BarTransportName(const QString& barName) { return barName + QLatin1String(kBarTransportSuffix); }

// For example, "b12o3i0w7n8J4I3_transport" loses its suffix, then its 'b' becomes 'j', and the
// result is returned only because it parses as full.
QString BarNameOfShape(const QString& shapeName) {
    QString name = shapeName;
    const QLatin1String suffix(kBarTransportSuffix);
    if (name.endsWith(suffix)) name.chop(suffix.size());
    if (name.isEmpty()) return QString();
    const QChar first = name.front();
    if (first == QLatin1Char('s') || first == QLatin1Char('a') || first == QLatin1Char('b'))
        name[0] = QLatin1Char('j');
    TTaskDataRec data;
    return ParseBarName(name, data).full() ? name : QString();
}

TBarNameParse ParseBarName(QStringView name, TTaskDataRec& data) {
    data.name = name.toString();
    if (name.isEmpty()) return malformed(data, name, QStringLiteral("empty name"));
    qsizetype pos = 0;
    std::size_t k = 0;
    for (; k < kLetters.size(); ++k) {
        // k counts the numbers read so far: for "j12o345" the loop ends here with k = 2.
        if (pos == name.size()) break;  // cut after a number
        if (name[pos] != QChar(kLetters[k])) {
            return malformed(data, name,
                             QStringLiteral("\"") + QChar(kLetters[k]) + QStringLiteral("\" expected at ") +
                                 QString::number(pos + 1));
        }
        ++pos;
        // The letter is consumed but k is not advanced, so "j12o345i" also gives fields 2 and
        // leaves ix at 0.
        if (pos == name.size()) break;  // cut after a letter
        const qsizetype begin = pos;
        // Accepts one optional minus sign and ASCII digits only. A letter followed by no digits,
        // or by a lone "-", leaves text that toLongLong rejects.
        if (name[pos] == QLatin1Char('-')) ++pos;
        while (pos < name.size() && name[pos].isDigit() && name[pos].unicode() < 128) ++pos;
        bool ok = false;
        const qint64 value = name.mid(begin, pos - begin).toLongLong(&ok);
        if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
            value > std::numeric_limits<std::int32_t>::max()) {
            return malformed(data, name,
                             QStringLiteral("no valid number after \"") + QChar(kLetters[k]) + QLatin1Char('"'));
        }
        *fieldOf(data, k) = static_cast<std::int32_t>(value);
    }
    // Only reached with text left over after all seven numbers, such as an unstripped
    // "_transport".
    if (pos < name.size())
        return malformed(data, name, QStringLiteral("unexpected text at ") + QString::number(pos + 1));
    // The fields the name did not reach.
    for (std::size_t rest = k; rest < kLetters.size(); ++rest) *fieldOf(data, rest) = 0;
    TBarNameParse result;
    result.fields = static_cast<int>(k);
    return result;
}

bool FillTaskTimes(const TScheduleRec& schedule, TTaskDataRec& data) {
    // The indices come from a parsed name and may be negative or stale, so both are bounds-checked
    // before the schedule is read.
    if (data.wpi < 0 || static_cast<std::size_t>(data.wpi) >= schedule.wpp.size()) return false;
    const std::vector<TTaskRec>& tasks = schedule.wpp[static_cast<std::size_t>(data.wpi)].task;
    if (data.taski < 0 || static_cast<std::size_t>(data.taski) >= tasks.size()) return false;
    const TTaskRec& task = tasks[static_cast<std::size_t>(data.taski)];
    data.start = task.start;
    data.stop = task.stop;
    data.stopMa = task.stopMa;
    data.color = task.color;
    return true;
}

void ShowBarNameError(const QString& error, const MessageTable* table) {
    QString text = table ? table->text(QLatin1String(kBarNameErrorKey)) : QString();
    if (text.isEmpty()) text = QLatin1String(kBarNameErrorText);
    ErrorBox(text + QStringLiteral(": ") + error);
}

}  // namespace merota
