#pragma once
// Where the plan history keeps its groups: the tables s_save / s_newgr /
// s_actgr in the program (THistoryTables), a list in memory for engine tests
// that only step back and forward (THistoryMemory). The engine decides what a
// step holds and when; a store only keeps the rows.

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QSqlQuery;

namespace merota {

// One job snapshot of a history group (or of a named save: `history` false).
struct THistoryRow {
    int id = 0;  // row id, 0 when the store has none
    int gr = 0;
    int job = 0;
    int ntcnt = 0;
    QByteArray data, head;
    QString task;  // the bar selected when the step was written
    bool history = true;
};

// The row a query over s_save or x_save_data stands on.
THistoryRow HistoryRowOf(const QSqlQuery& q);

class THistoryStore {
public:
    virtual ~THistoryStore() = default;
    // Deletes the user's history; false (the text in *error) for each failure.
    virtual bool clear(int user, QString* error) = 0;
    // Drops the groups above `cut`, then writes a new group of the rows `next`
    // hands out (false from it: no more rows), all or nothing. Answers the new
    // group id, -1 with the text in *error.
    virtual int writeGroup(int user, int cut, const std::function<bool(THistoryRow&)>& next, QString* error) = 0;
    // Notes group `gr` as the current one (start: the plan start, engine minute).
    virtual bool setCurrent(int user, int gr, std::int32_t start, QString* error) = 0;
    // The next group below (smer <= 0) or above `gr`; -1 when there is none,
    // -2 with the text in *error.
    virtual int neighbour(int user, int smer, int gr, QString* error) = 0;
    // The rows of group `gr` in the order written (or the reverse).
    virtual bool rows(int user, int gr, bool ascending, std::vector<THistoryRow>& out, QString* error) = 0;
    // The snapshot of job `job` in the nearest group below `gr`; nothing when
    // there is none (and *error empty) or the read failed (*error set).
    virtual std::optional<THistoryRow> previous(int user, int job, int gr, QString* error) = 0;
};

// The history in s_save / s_newgr / s_actgr, each step in one transaction.
class THistoryTables : public THistoryStore {
public:
    explicit THistoryTables(std::function<QSqlDatabase()> db) : db_(std::move(db)) {}
    bool clear(int user, QString* error) override;
    int writeGroup(int user, int cut, const std::function<bool(THistoryRow&)>& next, QString* error) override;
    bool setCurrent(int user, int gr, std::int32_t start, QString* error) override;
    int neighbour(int user, int smer, int gr, QString* error) override;
    bool rows(int user, int gr, bool ascending, std::vector<THistoryRow>& out, QString* error) override;
    std::optional<THistoryRow> previous(int user, int job, int gr, QString* error) override;

private:
    std::function<QSqlDatabase()> db_;
};

// The history in memory; it never fails.
class THistoryMemory : public THistoryStore {
public:
    bool clear(int user, QString* error) override;
    int writeGroup(int user, int cut, const std::function<bool(THistoryRow&)>& next, QString* error) override;
    bool setCurrent(int user, int gr, std::int32_t start, QString* error) override;
    int neighbour(int user, int smer, int gr, QString* error) override;
    bool rows(int user, int gr, bool ascending, std::vector<THistoryRow>& out, QString* error) override;
    std::optional<THistoryRow> previous(int user, int job, int gr, QString* error) override;

    int current = 0;  // the group noted by setCurrent
    std::vector<THistoryRow> saved;  // in the order written

private:
    int lastGroup_ = 0;
    int lastRow_ = 0;
};

}  // namespace merota
