#pragma once
// TPlanState: the plan TF_JobUnit holds in memory (records, indexes, caches,
// mode flags, run figures, history and editing state). TF_JobUnit inherits it
// privately: windows and merota-cli read it through TF_JobUnit::plan() (const)
// and change it only through the engine's operations; the engine's helpers
// that write it are friends of TF_JobUnit, the tests reach it through
// TJobUnitTestAccess (tests/support/enginehelpers.h).

#include "engine/core/endchain.h"
#include "engine/core/records.h"

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace merota {

struct TPlanState {
    // ---- workplace schedule: mode flags and caches ----
    // "View machines by preferences only when they have scheduled activities":
    // rows with work come first in the preference order.
    bool aCombinatedIndex = false;
    // Changes one row may make in AllControlKonflikt before it gives up (logged);
    // 0: 1000 + 100 per slot of the row.
    int fAllControlMaxCycles = 0;
    // Off: a task pushed along a row passes its neighbours one push at a time
    // (the tests set the quick series against it).
    bool fPlayPushSeries = true;
    // Off: the capacity and row checks read every task of the row instead of
    // the row indexes, and the start order is sorted whole after every move
    // of "by start" (the tests set the indexed checks against the scans).
    bool fRowIndexes = true;
    // Off: a push series on a packed row never jumps over the ends it passes
    // (the tests set the jumps against the series played push by push).
    bool fJumpSeries = true;

    // Caches of the schedule code; they check themselves against fSchedule
    // (slots are appended only by AddJobToSchedule).
    struct TShKeyRec {  // sort keys of one fShIndList entry at the last sort
        std::int32_t wp = 0, start = 0, stopMa = 0, stop = 0, deadline = 0, cpm = 0, nt = 0;
    };
    struct TShRowOrderRec {  // one row's slots by start and by stopMa, and the keys they were sorted by
        std::vector<std::int32_t> byStart, byStopMa, keyStart, keyStopMa;
    };
    struct TShOpSlotsRec {  // every slot each operation id has had (hash of op ids)
        std::vector<std::int32_t> id, list;
        std::vector<std::vector<TShIndRec>> entries;
        bool built = false;
    };
    std::vector<TShKeyRec> fShKeys;
    // Keys of the start order at its own last sort: the walk of "Resolve
    // conflicts by tasks start" re-sorts that order alone after every move.
    std::vector<TShKeyRec> fShOpKeys;
    // Whether no two keys of the start order were equal at its last sort: its
    // order is then the only sorted one, whatever sort produced it.
    bool fShOpKeysDistinct = false;
    // While the walk of "by start" runs: the slots whose times were written
    // since the start order's last sort (the only keys a move can change,
    // with those of the same jobs), and each job's entries of fShIndList.
    bool fShOpLogOn = false;
    std::vector<TShIndRec> fShOpLog;
    std::vector<std::int32_t> fShJobEntryFirst, fShJobEntries;
    std::vector<std::int32_t> fShRowSizes;  // slots per row when fShIndList was built
    std::vector<TShRowOrderRec> fShRowOrder;
    TShOpSlotsRec fShOpSlots;
    // The live row index of "OK - Schedule": while it resolves, each row's
    // slots by their times, kept current by the writers of task times, so a
    // check reads the tasks near its span instead of the whole row. A row
    // whose entries disagreed with their operations at the start is not
    // indexed and takes the full checks.
    struct TShLiveRowRec {
        bool indexed = false;
        std::set<std::pair<std::int32_t, std::int32_t>> byLow;   // (min(start, stopMa), slot)
        std::multiset<std::int32_t> lengths;                     // |stopMa - start| of the indexed slots
        std::vector<std::pair<std::int32_t, std::int32_t>> key;  // per slot: the (start, stopMa) indexed
        std::vector<char> in;                                    // per slot: indexed
        // The quick series of pushes: the row's tasks by machine end, and per
        // slot what was entered there; rows with a negative demand jump nowhere.
        TEndChain ends;  // kept once `chained` (ChainLiveRow)
        bool chained = false;
        std::vector<TEndChain::Entry> endOf;
        std::vector<char> activeOf;  // per slot: live when noted
        int negatives = 0;
        // Once chained: the slots each job's tasks hold in the row (by job
        // index), for the checks that look at the pushed job's own tasks only.
        std::vector<std::int32_t> jobOf;
        std::unordered_map<std::int32_t, std::vector<std::int32_t>> slotsOfJob;
    };
    std::vector<TShLiveRowRec> fShLive;
    bool fShLiveOn = false;
    // What the row re-check read of each row when it last left the row at
    // rest: the next re-check runs only the calls whose inputs changed since.
    struct TShRestSlotRec {
        std::int32_t start = 0, stopMa = 0, active = 0, mai = 0, vmai = 0, konflikt = 0;
        bool hasOp = false;
        std::int32_t opStart = 0, opStopMa = 0;
        double opCap = 0;
        bool operator==(const TShRestSlotRec&) const = default;
    };
    struct TShRestRec {
        bool valid = false;
        bool hasCapacity = false;
        double capacity = 0;
        // The row's orders were read (capacity checks ran): each slot's
        // position in them, whose ties decide the order of summed demands.
        bool ordered = false;
        std::vector<TShRestSlotRec> slot;
        std::vector<std::int32_t> posStart, posStopMa;
    };
    std::vector<TShRestRec> fShRest;

    // ---- usage statistics ----
    // The header label: T x 100 with two decimals and "%", and its hint.
    QString fUsageText, fUsageHint;
    // One bar of the chart of "Workplaces usage": a day, its usage weighted
    // by the workplaces' shares of all used time (percent), and the same over
    // the days up to it.
    struct TUsageChartRec {
        std::int32_t day = 0;  // engine minute of the day's start
        double usage = 0;
        double usageDays = 0;
    };
    std::vector<TUsageChartRec> fUsageChart;

    // ---- history buttons ----
    bool fHistoryBack = false;  // the history buttons' enabled state
    bool fHistoryForward = false;
    // The plan shows the state before group fActGr: stepped back past the
    // oldest group. A forward step then applies fActGr itself.
    bool fHistoryBottom = false;
    QString fHistorySelTask;  // bar named by the last forward step; empty = none

    // ---- the last Start ----
    // Each stage of the last Start and of the work after it, in run order
    // (StageTimer): wall and processor time, and the process's peak memory
    // when the stage ended.
    struct StageTime {
        QString stage;
        qint64 ms = 0;
        qint64 cpuMs = 0;
        qint64 peakKb = 0;
    };
    std::vector<StageTime> fStageMs;
    bool fCopyOk = false;      // the last copy of the working tables succeeded
    bool fLayeringOk = false;  // the last layering found no circular network

    // ================= state =================
    // Loaded plan.
    std::vector<TJobRec> fJobList;
    std::vector<TWPRec> fWpList;  // entry 0 is the sentinel
    std::vector<TDaysRec> fDays;
    std::vector<std::int32_t> fHoliList;  // holiday day-start minutes, ascending
    TScheduleRec fSchedule;

    // Indexes.
    std::vector<TIndRec> fOpIndList, fNtIndList;
    std::vector<TShIndRec> fShIndList;
    std::vector<std::int32_t> fOpIndex, fNtIndex, fJobPrefIndex, fShOpStartIndex, fShWpStartIndex,
        fShWpStopIndex, fWppStopIndex, fWppPrefIndex, fWppIndex, fNTStopIndex;
    std::vector<TWpOpRec> fWpOpList;
    TLastRec fLast;

    // Critical path.
    std::vector<TCPMRec> fCPM;
    int fCPMHigh = 0;
    int fNDHigh = 0;
    bool fInitCPM = false;  // layering done

    // Run parameters.
    int fServer = 0;            // server kind of the connection (0/2 MySQL, 1 SQL Server)
    std::int32_t fStartAt = 0;  // plan start, engine minute
    double fFromDT = 0;         // date-time of the workplace load
    double fPrefKoef = 0;       // preference coefficient
    TConfigRec fConf;
    int fOpCount = 0;
    int fTotal = 0;
    double fAvgTd = 0;
    bool aCopyData = false;  // working tables filled in this program run
    QString aStartedTasks;

    // Statistics.
    std::vector<TWPTempoRec> fWpTempo;

    // History and saves.
    int fHistoryID = 0, fHistoryPos = 0, fSaveID = 0, fActGr = 0, fLastLoadGroup = 0, fGroup = 0;
    QString fToSave;
    bool fDisableToSave = false;
    int fUserID = 0, fUserRole = 0;

    // Editing state.
    QString fJobModify;
    bool fDisableAddJobModify = false, fCompactChange = false;
    std::vector<std::int32_t> fAddNT;
    int fLastOpid = 0, fLastSmer = 0, aActWppStopIndex = 0, aOldNt = 0;
    bool fAllControl = false;
    int fNTStopCompareJobi = 0;

    // Test data.
    TGenRec fGen;
};

}  // namespace merota
