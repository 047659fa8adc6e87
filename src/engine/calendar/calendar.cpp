// Day types, holidays, dated exceptions and the workplace list with its
// calendars; the rule that gives the day type of a date for a machine.

#include "common/convert.h"
#include "common/enginetime.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>

namespace merota {

namespace {

// Shows the text in an error box and then throws CommandAborted; it never returns, which the
// switch in LoadDays relies on, since its cases do not break.
[[noreturn]] void abortWith(const QString& text) {
    ErrorBox(text);
    throw CommandAborted(text);
}

// A query that could not run stops the load: the calendar it fills would be half there.
void execOrAbort(QSqlQuery& q, const char* caller) {
    if (!q.exec()) abortWith(QString::fromLatin1(caller) + QStringLiteral(": ") + q.lastError().text());
}

// A whole decimal number of 1 to 9 digits.
bool readDecimal(QStringView s, int& value) {
    // At most 9 digits keeps the value under 10^9, inside int, without an overflow check.
    if (s.isEmpty() || s.size() > 9) return false;
    int v = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c.unicode() - u'0');
    }
    value = v;
    return true;
}

// "hh:mm": the hours are the text before the colon, the minutes the (at most)
// two characters after it. False when either is not a decimal number.
bool readClock(QStringView s, int& hours, int& minutes) {
    const qsizetype colon = s.indexOf(u':');
    if (colon < 0) return false;
    return readDecimal(s.left(colon), hours) && readDecimal(s.mid(colon + 1, 2), minutes);
}

// Delphi-style trim of a weekday string: everything up to a blank goes.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

// Upper-cases ASCII a–z only; any other byte passes unchanged.
char16_t upperAscii(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<char16_t>(u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u);
}

QString upperDays(const TMachineRec& ma) {
    return ma.days.toQString().toUpper();
}

// A value that cannot be converted aborts with the caller's name and the value as text.
QDate dateOrAbort(double dt, const char* caller) {
    const QDate date = DtToDate(dt);
    if (!date.isValid()) abortWith(QString::fromLatin1(caller) + QStringLiteral(": ") + DtToStr(dt));
    return date;
}

// 00:00 of a date read from the database.
std::int32_t dayMinuteOf(const QDate& date) {
    return DtToMin(DateToDt(date));
}

}  // namespace

// Fills pDay from one tdays row. A type that is blank or starts with '0' leaves pDay as it was;
// otherwise the first upper-cased character becomes typ, and blank intervals stop there. Blanks
// are removed and a closing comma is added so that every interval ends at a comma. A fault also
// hands back the offending text through pPiece when it is given.
TF_JobUnit::DaysRowFault TF_JobUnit::ParseDaysRow(const QString& pType, const QString& pIntervals,
                                                  TDaysRec& pDay, QString* pPiece) {
    const QString type = pType.trimmed().toUpper();
    if (type.isEmpty() || type[0] == u'0') return DaysRowFault::None;
    pDay.typ = type[0].unicode();

    QString text;
    text.reserve(pIntervals.size() + 1);
    for (const QChar c : pIntervals)
        if (!c.isSpace()) text += c;
    if (text.isEmpty()) return DaysRowFault::None;
    const QString whole = text;
    if (!text.endsWith(u',')) text += u',';

    const auto fault = [pPiece](DaysRowFault f, QStringView piece) {
        if (pPiece) *pPiece = piece.toString();
        return f;
    };

    // offset is 0 until an interval has passed midnight, and 1440 from then on for all later ones;
    // max is the latest clock time seen before that. Intervals are stored from index 1.
    int count = 0;
    int offset = 0;
    int max = 0;
    pDay.sumlen = 0;
    qsizetype from = 0;
    for (qsizetype comma = text.indexOf(u','); comma >= 0;
         from = comma + 1, comma = text.indexOf(u',', from)) {
        const QStringView piece = QStringView(text).mid(from, comma - from);
        // The start hour must have two digits: "6:00-14:00" is no interval.
        const qsizetype colon = piece.indexOf(u':');
        const qsizetype hyphen = piece.indexOf(u'-');
        // Such pieces are skipped, not reported as faults.
        if (colon < 1 || hyphen < 5) continue;
        int ha = 0, ma = 0, hb = 0, mb = 0;
        if (!readClock(piece.left(hyphen), ha, ma) || !readClock(piece.mid(hyphen + 1), hb, mb))
            return fault(DaysRowFault::BadInterval, piece);
        int start = offset + ha * 60 + ma;
        int end = offset + hb * 60 + mb;
        // Worked: "22:00-23:00,01:00-03:00" gives 1320–1380, then 01:00 lies before max 1380 and
        // becomes 1500–1620. "22:00-06:00" alone ends at 360, below max 1320, and becomes
        // 1320–1800.
        if (offset == 0 && max > start) {
            // Begins earlier in the day than the intervals before it: it lies after midnight.
            offset = kMinutesPerDay;
            start += kMinutesPerDay;
            end += kMinutesPerDay;
        } else if (offset == 0) {
            max = std::max({max, start, end});
            if (end < max) {  // runs over midnight
                offset = kMinutesPerDay;
                end += kMinutesPerDay;
            }
            if (start == end) {  // a full day, such as 06:00-06:00
                offset = kMinutesPerDay;
                end += kMinutesPerDay;
            }
        }
        // Past midnight a second time: the interval would run backwards.
        if (end < start) return fault(DaysRowFault::BadInterval, piece);
        // Checked before counting: kMaxIntervals intervals fit, and one more is a fault.
        if (count == TDaysRec::kMaxIntervals) return fault(DaysRowFault::TooManyIntervals, piece);
        ++count;
        pDay.sumlen += end - start;
        pDay.intcnt = count;
        pDay.interval[static_cast<std::size_t>(count)] = {start, end, end - start};
    }

    // The span from the first start to the last end, read from the text itself.
    const QStringView first6 = QStringView(whole).left(6);
    // Worked: for "06:00-14:00,14:00-22:00,22:00-06:00", the first six characters "06:00-" and the
    // last six "-06:00" give 06:00 and 06:00. The end is not after the start, so a day is added
    // and DayLen = 1440 + 360 − 360 = 1440, which the cap allows. Only these twelve characters are
    // read, so both ends must be written as hh:mm.
    const QStringView last6 = QStringView(whole).right(6);
    const qsizetype h1 = first6.indexOf(u'-');
    const qsizetype h2 = last6.indexOf(u'-');
    if (h1 < 0 || h2 < 0) return DaysRowFault::None;
    int hs = 0, ms = 0, he = 0, me = 0;
    if (!readClock(first6.left(h1), hs, ms) || !readClock(last6.mid(h2 + 1), he, me))
        return fault(DaysRowFault::BadInterval, whole);
    const int dayOffset = he <= hs ? kMinutesPerDay : 0;
    pDay.DayLen = std::min(dayOffset + (he * 60 + me) - (hs * 60 + ms), kMinutesPerDay);
    return DaysRowFault::None;
}

void TF_JobUnit::LoadDays() {
    QSqlQuery q(database());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select wd_type,wd_intervals from tdays order by wd_type"));
    execOrAbort(q, "LoadDays");

    std::vector<TDaysRec> days;
    days.reserve(64);
    while (q.next()) {
        const QString type = q.value(0).toString();
        QString piece;
        // The record is added before parsing, so a row with type '0' or blank intervals still
        // takes a place in fDays.
        days.emplace_back();
        switch (ParseDaysRow(type, q.value(1).toString(), days.back(), &piece)) {
            case DaysRowFault::None:
                break;
            case DaysRowFault::TooManyIntervals:
                abortWith(msg("54m") + QStringLiteral(": ") + type.trimmed().toUpper());
            case DaysRowFault::BadInterval:
                abortWith(msg("55m") + QStringLiteral(": ") + type.trimmed().toUpper() +
                          QStringLiteral(" \"") + piece + QLatin1Char('"'));
        }
    }

    // Over-long rows are gathered across the whole table so that a single message lists every
    // offending letter, such as "B,C".
    QStringList tooLong;
    for (const TDaysRec& d : days)
        if (d.sumlen > kMinutesPerDay) tooLong << QString(QChar(d.typ));
    if (!tooLong.isEmpty()) abortWith(msg("53m") + QStringLiteral(": ") + tooLong.join(QLatin1Char(',')));

    // Reached only when every row parsed; an abort above leaves the previous fDays.
    fDays = std::move(days);
}

// Linear search in tdays order; if a letter occurs twice, the first record wins.
int TF_JobUnit::FindDaysType(char16_t pC) const {
    if (pC == 0) return -1;  // slots without a letter are never found
    for (std::size_t i = 0; i < fDays.size(); ++i)
        if (fDays[i].typ == pC) return static_cast<int>(i);
    return -1;
}

void TF_JobUnit::LoadWPListFromStart(double pFromDT) {
    // The cache is cleared first, even if a later step aborts, so it never points into lists about
    // to be replaced.
    fLast.wp = 0;
    fLast.wp_ix = -1;
    fLast.ma = 0;
    fLast.ma_ix = -1;
    fLast.holiday = 0;
    fLast.holiday_ix = -1;
    const QDate from = dateOrAbort(pFromDT, "LoadWPListFromStart");

    // Everything is read into locals first: a failed query leaves the old calendar whole.
    std::vector<std::int32_t> holidays;
    {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select hd_day from tholiday where hd_day>=:P_START order by hd_day"));
        q.bindValue(QStringLiteral(":P_START"), from);
        execOrAbort(q, "LoadWPListFromStart");
        while (q.next()) {
            const QDate day = q.value(0).toDate();
            // Rows whose date cannot be read are dropped.
            if (day.isValid()) holidays.push_back(dayMinuteOf(day));
        }
        // The 2100 clamp can bring a late date before an earlier one; Holiday needs them ascending.
        std::sort(holidays.begin(), holidays.end());
    }

    struct Pause {
        int ma;
        TExtraDayRec day;
    };
    std::vector<Pause> pauses;
    {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        // The ascending pa_ma order is what the lower_bound on workplace id below needs.
        q.prepare(
            QStringLiteral("select pa_ma, pa_day, pa_daytype from tPause where pa_day>=:P_START order by "
                           "pa_ma, pa_day desc"));
        q.bindValue(QStringLiteral(":P_START"), from);
        execOrAbort(q, "LoadWPListFromStart");
        while (q.next()) {
            Pause p;
            p.ma = q.value(0).toInt();
            p.day.day = dayMinuteOf(q.value(1).toDate());
            // A blank type means no work, like '0'.
            const QString type = q.value(2).toString().trimmed();
            // Only the first character of a type is kept.
            p.day.daytype = type.isEmpty() ? QStringLiteral("0") : type.left(1);
            pauses.push_back(p);
        }
    }

    std::vector<TWPRec> list;
    {
        QSqlQuery q(database());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral(
            "select sum(opr_td/60) wpksum, max(wkp_name) wpname, max(wkp_capacity) wpCap, "
            "max(wkp_setting_cap) setCap, max(wkp_prefer) wpPrefer, max(wkp_area) area, wkp_id, "
            "max(wkp_code) wkp_code, max(wkp_days) wd  from TWorkplace left join TOperation on "
            "opr_wkp_id=wkp_id and opr_started>=0 group by wkp_id order by wkp_id"));
        execOrAbort(q, "LoadWPListFromStart");
        // Index 0 holds WorkplaceSentinel(); the workplaces follow in id order.
        list.push_back(WorkplaceSentinel());
        while (q.next()) {
            TWPRec& wp = list.emplace_back();
            wp.id = q.value(QStringLiteral("wkp_id")).toInt();
            wp.name = q.value(QStringLiteral("wpname")).toString().trimmed();
            wp.area = q.value(QStringLiteral("area")).toString();
            wp.prefer = q.value(QStringLiteral("wpPrefer")).toDouble();
            wp.sum_td = q.value(QStringLiteral("wpksum")).toDouble();
            wp.capacity = q.value(QStringLiteral("wpCap")).toDouble();
            wp.set_cap = q.value(QStringLiteral("setCap")).toDouble();
            wp.ma.id = wp.id;
            // Cut to 8 characters and padded with eight '0's: "AAAAA" becomes "AAAAA00000000", so
            // positions 0 to 7 always exist.
            wp.ma.days =
                q.value(QStringLiteral("wd")).toString().trimmed().left(8) + QStringLiteral("00000000");
            wp.ma.name = wp.name;
            wp.ma.code = q.value(QStringLiteral("wkp_code")).toString().trimmed();
            // The exceptions come ordered by workplace, latest day first.
            auto at = std::lower_bound(pauses.begin(), pauses.end(), wp.id,
                                       [](const Pause& p, int id) { return p.ma < id; });
            for (; at != pauses.end() && at->ma == wp.id; ++at) wp.ma.extra.push_back(at->day);
        }
    }

    fHoliList = std::move(holidays);
    fWpList = std::move(list);
    // fFromDT changes together with the lists loaded from it.
    fFromDT = pFromDT;
}

// Whether the day of pTime is a holiday. A hit is remembered in fLast, so the next question about
// the same day skips the search, while a miss leaves the cache as it was. With {d1, d2, d2},
// asking for d2 stores index 2.
bool TF_JobUnit::Holiday(std::int32_t pTime) {
    if (fHoliList.empty()) return false;
    const std::int32_t d = DayStartMin(pTime);
    if (fLast.holiday_ix >= 0 && fLast.holiday == d) return true;
    // The list is ascending: the last entry equal to d, as a scan from the end would find it.
    const auto after = std::upper_bound(fHoliList.begin(), fHoliList.end(), d);
    if (after == fHoliList.begin() || *(after - 1) != d) return false;
    fLast.holiday = d;
    fLast.holiday_ix = static_cast<std::int32_t>(after - 1 - fHoliList.begin());
    return true;
}

int TF_JobUnit::WpIndexOf(int pWp) const {
    return FindWp(pWp);
}

const std::vector<TExtraDayRec>* TF_JobUnit::ExtraDaysOf(int pWp) const {
    // Ids of 0 or below, and unknown ids, have no exceptions.
    if (pWp <= 0) return nullptr;
    const int ix = WpIndexOf(pWp);
    return ix < 0 ? nullptr : &fWpList[static_cast<std::size_t>(ix)].ma.extra;
}

int TF_JobUnit::FindExtraDay(int pWp, std::int32_t pDay) const {
    const std::vector<TExtraDayRec>* extra = ExtraDaysOf(pWp);
    if (!extra) return -1;
    // Linear search; -1 when the workplace or the day has no exception.
    for (std::size_t i = 0; i < extra->size(); ++i)
        if ((*extra)[i].day == pDay) return static_cast<int>(i);
    return -1;
}

// Precedence: an exception for the day decides alone, even on a holiday, and a blank exception
// type gives '0'. Otherwise a holiday reads position 7 of the weekday string, and any other day
// reads the weekday number minus one. Forward with workplace 0 uses "AAAAA000": type A on the
// first five positions, no work on the rest or on holidays. '0' means no work.
char16_t TF_JobUnit::DayLetterOf(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra, int pWp,
                                 std::int32_t pDay, bool pForward) {
    char16_t letter = u'0';
    const TExtraDayRec* exception = nullptr;
    if (pExtra) {
        for (const TExtraDayRec& e : *pExtra) {
            if (e.day == pDay) {
                exception = &e;
                break;
            }
        }
    }
    if (exception) {
        if (!exception->daytype.empty()) letter = upperAscii(exception->daytype[0]);
    } else {
        std::string_view days = trimmed(pMa.days.view());
        if (pForward && pWp == 0) days = "AAAAA000";
        // Reached only when the machine's own string is blank, since the replacement above is
        // never empty.
        if (days.empty()) {
            abortWith(msg("42m") + QStringLiteral(": ") + QString::number(pMa.id) + QLatin1Char(' ') +
                      msg("44m"));
        }
        // Characters past the string's end read as '0'.
        const std::size_t pos = Holiday(pDay) ? 7 : static_cast<std::size_t>(WeekdayOfMin(pDay) - 1);
        if (pos < days.size()) letter = upperAscii(days[pos]);
    }
    return letter;
}

const TDaysRec* TF_JobUnit::DayTypeOf(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra,
                                      int pWp, std::int32_t pDay, bool pForward) {
    const char16_t letter = DayLetterOf(pMa, pExtra, pWp, pDay, pForward);
    // No work that day gives nullptr; a letter without a tdays record aborts instead of counting
    // as a day off.
    if (letter == u'0') return nullptr;
    const int k = FindDaysType(letter);
    if (k < 0) {
        abortWith(msg("47m") + QLatin1Char(' ') + QString(QChar(letter)) +
                  QStringLiteral(": tdays has no day type %1 (machine id: %2, days of week %3)")
                      .arg(QChar(letter))
                      .arg(pMa.id)
                      .arg(upperDays(pMa)));
    }
    return &fDays[static_cast<std::size_t>(k)];
}

// Always aborts. It steps pDays days from the start of pDay's day, forward or back, and gathers
// each distinct letter whose tdays record has no interval; letters not in tdays are passed over.
// With any such letter, the message names them; otherwise it says all pDays days were off.
void TF_JobUnit::AbortNoWorkingTime(const TMachineRec& pMa, const std::vector<TExtraDayRec>* pExtra, int pWp,
                                    std::int32_t pDay, bool pForward, int pDays) {
    // The day types met on the way that give no working minute are what the
    // planner has to mend; without any, every day was a day off.
    QString useless;
    std::int32_t d = FloorDayMin(pDay);
    for (int n = 0; n < pDays; ++n, d += pForward ? kMinutesPerDay : -kMinutesPerDay) {
        const char16_t letter = DayLetterOf(pMa, pExtra, pWp, d, pForward);
        if (letter == u'0' || useless.contains(QChar(letter))) continue;
        const int k = FindDaysType(letter);
        if (k >= 0 && fDays[static_cast<std::size_t>(k)].intcnt == 0) useless += QChar(letter);
    }
    const QString where = QStringLiteral("machine id: %1, days of week %2").arg(pMa.id).arg(upperDays(pMa));
    if (!useless.isEmpty()) {
        QStringList letters;
        for (const QChar c : useless) letters << QString(c);
        abortWith(msg("47m") + QLatin1Char(' ') + letters.join(QStringLiteral(", ")) +
                  QStringLiteral(": no working interval in tdays (") + where + QLatin1Char(')'));
    }
    abortWith(msg("48m") + QStringLiteral(" %1 %2 %3: every day is a day off (%4, holidays and exceptions)")
                               .arg(pDays)
                               .arg(pForward ? QStringLiteral("days from") : QStringLiteral("days before"))
                               .arg(DtToDate(MinToDt(pDay)).toString(QStringLiteral("yyyy-MM-dd")))
                               .arg(where));
}

}  // namespace merota
