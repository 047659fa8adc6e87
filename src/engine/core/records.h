#pragma once
// The plan as the engine keeps it in memory: plain value records in growable
// arrays. Copying a record copies all of it, lists included.
//
// Widths: Integer = int32_t, Word = uint16_t, Double = double, Boolean = bool,
// Char = char16_t, colour = uint32_t laid out as 0x00BBGGRR (red lowest).
// Every time is an engine minute (whole minutes since 1970-01-01 00:00 local
// wall clock); every duration is in minutes.

#include <QString>

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace merota {

// A text of at most N bytes stored inside the record, so a job snapshot can
// write it as a length byte followed by N bytes. Longer input is cut to N bytes.
//
// The bytes are UTF-8, cut only between characters: names in any language keep
// every character (a name of plain letters holds N of them; accented letters
// take two bytes each), and a cut never leaves half a character behind. Bytes
// past the length are kept zero, so two equal texts are equal byte for byte.
template <std::size_t N>
class FixedText {
    static_assert(N >= 1 && N <= 255, "the length is kept in one byte");

public:
    static constexpr std::size_t kCapacity = N;

    constexpr FixedText() = default;
    // Implicit on purpose: a record's text field takes a QString or a literal
    // the way a string field would; the cut is the only difference.
    FixedText(const QString& text) { assign(text); }
    constexpr FixedText(std::string_view utf8) { assign(utf8); }
    constexpr FixedText(const char* utf8) { assign(utf8); }

    FixedText& operator=(const QString& text) {
        assign(text);
        return *this;
    }
    constexpr FixedText& operator=(std::string_view utf8) {
        assign(utf8);
        return *this;
    }
    constexpr FixedText& operator=(const char* utf8) {
        assign(utf8);
        return *this;
    }

    void assign(const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        assign(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    }
    constexpr void assign(std::string_view utf8) {
        std::size_t n = std::min(utf8.size(), N);
        // Back off over continuation bytes (10xxxxxx) so the cut falls between characters.
        if (n < utf8.size())
            while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80) --n;
        for (std::size_t i = 0; i < n; ++i) data_[i] = utf8[i];
        setLength(n);
    }
    constexpr void assign(const char* utf8) {
        assign(utf8 != nullptr ? std::string_view(utf8) : std::string_view());
    }
    constexpr void clear() { setLength(0); }

    QString toQString() const { return QString::fromUtf8(data_.data(), static_cast<qsizetype>(length_)); }
    constexpr std::string_view view() const { return std::string_view(data_.data(), length_); }

    constexpr std::size_t size() const { return length_; }
    constexpr bool empty() const { return length_ == 0; }
    static constexpr std::size_t capacity() { return N; }
    // Byte i (0-based) of the text; i must be below size().
    constexpr char operator[](std::size_t i) const { return data_[i]; }
    // All N bytes, the unused tail zero: what a snapshot writes after the length byte.
    constexpr const std::array<char, N>& bytes() const { return data_; }

    friend constexpr bool operator==(const FixedText& a, const FixedText& b) { return a.view() == b.view(); }
    friend constexpr bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }
    friend constexpr bool operator==(const FixedText& a, const char* b) {
        return a.view() == (b != nullptr ? std::string_view(b) : std::string_view());
    }
    // Compares with the whole QString: a text that was cut is not equal to its source.
    friend bool operator==(const FixedText& a, const QString& b) { return a.toQString() == b; }
    // Byte order (for UTF-8 the code point order), shorter first on a common prefix.
    friend constexpr std::strong_ordering operator<=>(const FixedText& a, const FixedText& b) {
        return a.view() <=> b.view();
    }

private:
    constexpr void setLength(std::size_t n) {
        for (std::size_t i = n; i < N; ++i) data_[i] = '\0';
        length_ = static_cast<std::uint8_t>(n);
    }

    std::array<char, N> data_{};
    std::uint8_t length_ = 0;
};

// Sequence colours: entry 0 is never given to a sequence; a job's sequences
// take entries 1..11 in load order and then start again at 1.
inline constexpr std::array<std::uint32_t, 12> kSequencePalette = {
    0x404040, 0x0000FF, 0xFF0000, 0x00FF00, 0xFF00FF, 0x008000,
    0x4080FF, 0xFF8000, 0x09C1D0, 0xFFFF00, 0x404080, 0xFF0683,
};

// Colour of the sequence at 0-based position `positionInJob` within its job.
// A negative position wraps the same way instead of reading before the table.
constexpr std::uint32_t SequencePaletteColor(int positionInJob) {
    const int cycle = static_cast<int>(kSequencePalette.size()) - 1;
    const int k = ((positionInJob % cycle) + cycle) % cycle;
    return kSequencePalette[static_cast<std::size_t>(k) + 1];
}

// ---------------------------------------------------------------------------
// Jobs, sequences and operations. TOPRec, TNtRec and TJobRec keep this field
// order and these widths: job snapshots are written field by field in it.

// One operation of a job, as loaded into memory.
struct TOPRec {
    std::int32_t id = 0;
    std::int32_t wp = 0;  // workplace it runs on; operation editing may change it
    std::int32_t ma = 0;  // machine id
    std::int32_t job = 0;
    std::int32_t nt = 0;        // id of its sequence (network arc)
    std::int32_t ix = 0;        // 1-based position within its sequence
    std::int32_t lastix = 0;    // 1 = last operation of its sequence
    std::int32_t ts = 0;        // setting time
    std::int32_t td = 0;        // duration on the machine
    std::int32_t tij = 0;       // duration plus transport: a successor waits this long
    std::int32_t ts_orign = 0;  // ts, td, tij and wp as loaded, kept while the working values are edited
    std::int32_t td_orign = 0;
    std::int32_t tij_orign = 0;
    std::int32_t wp_orign = 0;
    std::int32_t nt_color = 0;  // palette colour of its sequence
    std::int32_t start = 0;     // 0 = not placed
    std::int32_t stopMa = 0;    // machine released (start + td in working time)
    std::int32_t setMa = 0;     // end of set-up on the machine
    std::int32_t stop = 0;      // earliest successor start (start + tij in working time)
    std::int32_t o_order = 0;   // sh_order when last added to the schedule
    std::int32_t started = 0;   // < 0 excluded from scheduling, 0 free, > 0 started (fixed)
    std::uint16_t tag = 0;      // scratch mark of placement and editing
    // Branching mark: 1 = the sequence starts where several end (set on its last operation),
    // 2 = it ends where several start (set on its first); a one-operation sequence gets the sum.
    std::uint16_t inout = 0;
    std::uint16_t disabled = 0;   // copy of its sequence's mark
    double cap = 0.0;             // capacity demand
    std::int32_t taski_plus = 0;  // its task's slot in the workplace's task list + 1; 0 = not in the schedule
};

// One network arc of a job: a sequence of operations.
struct TNtRec {
    std::int32_t Scheduled = 0;  // 1 = placed in the schedule
    std::int32_t selected = 0;   // 1 = on the job's selected path; 2 only while a path is being chosen
    std::int32_t id = 0;
    std::int32_t cpm_ix = 0;  // critical-path layer
    std::int32_t a = 0;       // start node id
    std::int32_t b = 0;       // end node id
    std::int32_t first = 0;   // 1 = node a starts the job's network
    std::int32_t last = 0;    // 1 = node b ends the job's network
    std::int32_t nt_color = 0;
    std::int32_t cpm_cpm = 0;  // critical-path weight
    std::int32_t start = 0;    // start of the first operation
    std::int32_t stop = 0;     // stop of the last operation
    std::int32_t sum_td = 0;
    std::uint16_t inout = 0;     // bit 1: two or more arcs end at a; bit 2: two or more arcs start at b
    std::uint16_t disabled = 0;  // 1 = left out of the current plan
    std::vector<TOPRec> op;      // ordered by ix descending
};

// One job.
struct TJobRec {
    std::int32_t id = 0;
    std::int32_t db_start = 0;  // release
    std::int32_t db_stop = 0;   // due
    std::int32_t db_rc = 0;     // db_stop - db_start: the allowed window
    std::int32_t shtyp = 0;     // 0 from its start, 1 from its end (backward), 2 locked for rescheduling
    std::int32_t deadline = 0;  // 1 = the due minute binds
    std::int32_t start = 0;
    std::int32_t stop = 0;
    std::int32_t rc = 0;     // reserve: time between stop and the due minute
    std::int32_t tc = 0;     // span: stop - start
    std::int32_t color = 0;  // drawing colour + 1; 0 = none
    std::int32_t Scheduled = 0;
    double pref = 0.0;  // preference (priority)
    double domination = 0.0;
    FixedText<80> name;
    bool vma = false;  // reserved; only kept for the snapshot layout
    std::vector<TNtRec> nt;
};

// ---------------------------------------------------------------------------
// The schedule.

// One placed task: the scheduled image of one operation.
struct TTaskRec {
    // 1 live; 0 a free slot, or a task taken out of the plan whose slot stays bound to its operation.
    std::int32_t active = 0;
    std::int32_t start = 0;
    std::int32_t stop = 0;
    std::int32_t stopMa = 0;
    std::int32_t setMa = 0;
    std::int32_t color = 0;      // job colour + 1, like TJobRec.color
    std::int32_t nt_color = -1;  // sequence colour; -1 when the job has a single sequence
    std::int32_t job = 0;        // job, arc and operation ids
    std::int32_t nt = 0;
    std::int32_t op = 0;
    std::int32_t op_ix = 0;
    std::int32_t td = 0;
    std::int32_t tij = 0;
    std::int32_t ts = 0;
    std::int32_t jobstop = 0;  // the job's stop and start when the task was added
    std::int32_t jobstart = 0;
    std::int32_t jobi = 0;  // the operation's position in the job list
    std::int32_t nti = 0;
    std::int32_t opi = 0;
    std::int32_t op_ma = 0;
    std::int32_t mai = 0;       // machine row 0..100 within the workplace (-1 is read as 0)
    std::int32_t vmai = 0;      // conflict row 1..100; 0 = not on a conflict row
    std::int32_t konflikt = 0;  // 1 = put on a conflict row because the capacity is exceeded
    std::int32_t space = 0;     // free time in front of the task
    std::int32_t t_order = 0;   // running number when added; negated while its sequence is disabled
};

// The schedule of one workplace with its summary.
struct TWppRec {
    std::int32_t wp = 0;               // 0 = unused slot
    std::int32_t hma = 0;              // highest machine row used
    std::int32_t maCnt = 0;            // hma + 1
    std::int32_t hvma = 0;             // highest conflict row used
    std::int32_t hstart = 2147483647;  // earliest start of the live tasks; this value when there is none
    std::int32_t hstop = 0;
    std::int32_t ht = 0;         // busy time: sum of stopMa - start
    std::int32_t htd = 0;        // sum of td
    std::int32_t hcnt = 0;       // live tasks
    std::int32_t hKonflikt = 0;  // rises of the highest conflict row over the slots, not conflicting tasks
    double hEf = 0.0;            // efficiency: ht / (hstop - hstart)
    double hVyuz = 0.0;          // utilisation: ht / (hstop - pStart)
    double prefer = 0.0;         // copies of the workplace's prefer and sum_td
    double sum_td = 0.0;
    std::vector<TTaskRec> task;
};

// The whole schedule.
struct TScheduleRec {
    std::int32_t jobcnt = 0;
    std::int32_t hgroup = 0;     // group filter of the capacity view; 0 = none
    std::int32_t pWpCnt = 0;     // workplaces with busy time
    std::int32_t pRowCnt = 0;    // machine plus conflict rows over those workplaces
    std::int32_t pt = 0;         // sum of ht
    std::int32_t ptd = 0;        // sum of htd
    std::int32_t pStart = 0;     // earliest task start (the plan start after clearing)
    std::int32_t pStop = 0;      // latest task stop (the plan start after clearing)
    std::int32_t pKonflikt = 0;  // sum of hKonflikt
    double pEf = 0.0;            // averages weighted by htd / ptd
    double pVyuz = 0.0;
    std::int32_t sh_order = 0;         // running counter of added tasks
    std::int32_t FirstKonfliktOp = 0;  // operation id of the earliest-starting task on a conflict row
    std::int32_t LastKonfliktOp = 0;   // operation id of the latest-stopping task on a conflict row
    std::vector<TWppRec> wpp;          // one per workplace, in workplace-list order
};

// ---------------------------------------------------------------------------
// Workplaces and calendars.

// Element of the reserved machine-variant list; nothing fills it.
struct TVMaRec {
    std::int32_t ma = 0;
    std::int32_t last = 0;
    std::int32_t konf = 0;
};

// A dated exception: on this day the machine follows another day type.
struct TExtraDayRec {
    std::int32_t day = 0;  // 00:00 of the day
    FixedText<1> daytype;  // replacing day-type letter; '0' = no work
};

// A machine and its calendar.
struct TMachineRec {
    std::int32_t id = 0;  // the workplace id
    // Day-type letters: [0]..[6] Monday..Sunday, [7] a holiday; '0' = no work.
    FixedText<8> days;
    std::vector<TExtraDayRec> extra;
    FixedText<80> name;
    FixedText<80> code;
};

// One workplace with its calendar. Entry 0 of the workplace list is the
// sentinel of WorkplaceSentinel(); real workplaces start at 1.
struct TWPRec {
    std::int32_t id = 0;
    std::int32_t sumaKonf = 0;  // reserved
    double prefer = 0.0;
    double sum_td = 0.0;  // hours of the not-excluded operations on it
    FixedText<80> name;
    FixedText<80> area;
    double capacity = 0.0;
    double set_cap = 0.0;  // setting capacity
    TMachineRec ma;
    std::vector<TVMaRec> vma;  // reserved
};

// Entry 0 of the workplace list, so that a lookup of workplace id 0 lands somewhere harmless.
inline TWPRec WorkplaceSentinel() {
    TWPRec wp;
    wp.name = "-";
    wp.area = "-";
    wp.ma.name = "-";
    wp.ma.code = "00";
    return wp;
}

// One working interval of a day type, in minutes after the day's 00:00
// (beyond 1440 for work after midnight).
struct TDayInterval {
    std::int32_t start = 0;
    std::int32_t stop = 0;
    std::int32_t len = 0;  // stop - start
};

// One day type.
struct TDaysRec {
    static constexpr int kMaxIntervals = 15;

    char16_t typ = 0;  // the day-type letter, upper case
    std::int32_t intcnt = 0;
    std::int32_t sumlen = 0;  // sum of the interval lengths
    std::int32_t DayLen = 0;  // first start to last stop, at most 1440
    // Numbered 1..intcnt: element 0 is unused so interval[k] is interval k.
    std::array<TDayInterval, kMaxIntervals + 1> interval{};
};

// One worked stretch [t1, t2).
struct TIntervalRec {
    std::int32_t t1 = 0;
    std::int32_t t2 = 0;
};

// Answer of the day-shift search.
struct TShiftDayRec {
    std::int32_t realStart = 0;  // first usable minute (forward search)
    std::int32_t realStop = 0;   // last usable minute (backward search)
    std::int32_t shiftDay = 0;   // 00:00 of the day whose day type gave the stretch
    std::int32_t Len = 0;        // usable minutes
    std::int32_t t1 = 0;
    std::int32_t t2 = 0;
};

// Answer of operation timing.
struct TTransRec {
    std::int32_t Start = 0;  // first working minute
    std::int32_t Stop = 0;   // after the duration plus transport: earliest successor start
    std::int32_t Holi = 0;
    std::int32_t Work = 0;
    std::int32_t CntFirst = 0;
    std::int32_t StopMa = 0;      // after the duration: machine free
    std::int32_t setMa = 0;       // after the setting time
    std::vector<TIntervalRec> t;  // the worked stretches
};

// ---------------------------------------------------------------------------
// Indexes.

// Position of an operation (or, opi unused, of an arc) in the job list; -1 = not found.
struct TIndRec {
    std::int32_t jobi = -1;
    std::int32_t nti = -1;
    std::int32_t opi = -1;
};

// Position of a task in the schedule; -1 = none.
struct TShIndRec {
    std::int32_t wpi = -1;
    std::int32_t taski = -1;
};

// Last hit of each lookup: the id asked for and where it was found; an _ix of -1 = empty.
struct TLastRec {
    std::int32_t wp = 0;
    std::int32_t wp_ix = -1;
    std::int32_t ma = 0;
    std::int32_t ma_ix = -1;
    std::int32_t job = 0;
    std::int32_t job_ix = -1;
    std::int32_t net = 0;
    std::int32_t net_ix = -1;
    std::int32_t op = 0;
    std::int32_t op_ix = -1;
    std::int32_t op_job = 0;
    std::int32_t op_net = 0;
    std::int32_t holiday = 0;
    std::int32_t holiday_ix = -1;
};

// Operation ids of one workplace.
struct TWpOpRec {
    std::int32_t p = 0;
    std::vector<std::int32_t> op;
};

// Shape of a saved job: its sequence count and the operation count of each sequence.
struct TSaveHeadRec {
    std::int32_t ntCnt = 0;
    std::vector<std::int32_t> opCnt;
};

// ---------------------------------------------------------------------------
// Working records of the engine's algorithms and of the chart.

// One arc of the job being ranked into critical-path layers.
struct TCPMRec {
    std::int32_t nt = 0;  // arc id
    std::int32_t a = 0;   // start and end node ids
    std::int32_t b = 0;
    std::int32_t ix = 0;   // layer
    std::int32_t cpm = 0;  // rank; 0 = not yet ranked
    double sum_td = 0.0;
    std::int32_t ya = 0;  // positions of nodes a and b in the node work list
    std::int32_t yb = 0;
};

// One pair of conflicting tasks: A the span being checked, B a task that overlaps it.
struct T2Rec {
    std::int32_t a = 0;  // task slots of A and B
    std::int32_t b = 0;
    std::int32_t wpi = 0;
    std::int32_t ok = 0;
    std::int32_t startA = 0;
    std::int32_t stopMaA = 0;
    std::int32_t startB = 0;
    std::int32_t stopMaB = 0;
    std::int32_t opA = 0;  // operation ids
    std::int32_t opB = 0;
    std::int32_t cpmA = 0;  // critical-path weights of their sequences
    std::int32_t cpmB = 0;
    std::int32_t KonfCount = 0;
    std::int32_t orderA = 0;
    std::int32_t orderB = 0;
};

// The timing of one operation: start, machine free, successor may start.
struct TTimeRec {
    std::int32_t start = 0;
    std::int32_t stopMa = 0;
    std::int32_t Stop = 0;
};

// A job's position with its schedule mark and colour.
struct TJobOrderRec {
    std::int32_t jobi = 0;
    std::int32_t Scheduled = 0;
    std::int32_t color = 0;
};

// A chart bar taken apart from its name, with the times of its task and its place on the canvas.
struct TTaskDataRec {
    FixedText<250> name;  // the bar name
    std::int32_t job = 0;
    std::int32_t op = 0;
    std::int32_t wp = 0;
    std::int32_t nt = 0;
    std::int32_t ix = 0;  // operation index
    std::int32_t taski = 0;
    std::int32_t wpi = 0;
    std::int32_t start = 0;
    std::int32_t stop = 0;
    std::int32_t stopMa = 0;
    std::int32_t color = 0;
    std::int32_t left = 0;  // bar rectangle on the canvas; 0 when the bar is not on it
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t top = 0;
};

// A saved view of the chart.
struct TStatusRec {
    std::int32_t v = 0;  // first visible row
    std::int32_t h = 0;  // first visible minute
    QString selTask;     // selected bar name
    std::int32_t selJob = 0;
    bool onlyJob = false;  // only the selected job shown in full
};

// The highlighted row header and what it looked like before.
struct TWorkLineRec {
    std::int32_t row = -1;  // -1 = none
    std::int32_t wpi = 0;
    std::int32_t taski = 0;
    std::uint32_t color = 0;
    QString cap;
};

// One shown day of the compressed time axis.
struct TScrDaysRec {
    std::int32_t ix = 0;
    std::int32_t t = 0;
    std::int32_t start = 0;
    std::int32_t sumlen = 0;
    std::int32_t len = 0;
    std::int32_t startAt = 0;
    std::int32_t w = 0;
    double startDT = 0.0;  // days since 1899-12-30, time of day as the fraction
};

// One line of the report of a named load.
struct TLoadJobRec {
    std::int32_t id = 0;
    std::int32_t job = 0;
    std::int32_t color = 0;
    std::int32_t statusId = 0;
    std::int32_t error = 0;
    std::int32_t jobi = 0;
    QString operation;
    QString time;
};

// Last ids given by the test-data generator.
struct TGenRec {
    std::int32_t job_id = 0;
    std::int32_t net_id = 0;
    std::int32_t seq_id = 0;
    std::int32_t opr_id = 0;
};

// A stored working interval of a workplace's usage profile.
struct TWPTempoInterval {
    std::int32_t start = 0;
    std::int32_t stop = 0;
    std::int32_t day = 0;  // day index it belongs to
};

// One day of a workplace's usage profile.
struct TWPTempoDay {
    std::int32_t used = 0;  // minutes used by tasks
    std::int32_t len = 0;   // working minutes
    std::int32_t daystart = 0;
};

// Working-time profile of one workplace over the first weeks of the plan.
struct TWPTempoRec {
    // The profile covers the working intervals that begin within this many
    // minutes (29 days) of the plan start.
    static constexpr std::int32_t kWindowMinutes = 41760;
    // Day indexes a profile can reach: day 0 may lie before the start's day
    // and a window of 29 days touches 31 calendar days; 33 leaves room.
    static constexpr int kMaxDays = 33;

    std::int32_t id = 0;         // workplace id
    std::int32_t count = 0;      // intervals stored
    std::int32_t dayscount = 0;  // highest day index filled
    std::int32_t max_day = 0;
    // Both 0-based: interval k is the (k+1)-th stored, day 0 is the day of the
    // instant 12 hours before the plan start. The list grows: many short
    // breaks a day over 29 days give more intervals than any fixed table.
    std::vector<TWPTempoInterval> interval;
    std::array<TWPTempoDay, kMaxDays> days{};
};

// The stored configuration the engine reads.
struct TConfigRec {
    std::int32_t days = 0;
};

}  // namespace merota
