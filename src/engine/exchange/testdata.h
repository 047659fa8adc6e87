#pragma once
// The random source of the test-data generators. The generators draw every
// number through it, so a test or a benchmark seeds it and gets the same data on
// every run and every platform (the draw does not depend on the standard
// library's distributions).

#include <QtGlobal>

#include <QString>

#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace merota {

class TF_JobUnit;

// Runs generator calls (Gen_Days, Gen_machines, Gen_Jobs …) as one
// transaction: a reader of the source tables sees the old set or the new one,
// never a table emptied in between. `operation` names it in an error box.
void InOneGeneratorTransaction(TF_JobUnit& engine, const QString& operation, const std::function<void()>& work);

class TestDataRandom {
public:
    // Seeded from the clock: every run gives other data.
    TestDataRandom();
    explicit TestDataRandom(quint32 seed) : gen_(seed) {}
    virtual ~TestDataRandom() = default;

    void seed(quint32 value) { gen_.seed(value); }

    // A uniformly drawn integer 0 .. n - 1; 0 when n <= 1. Virtual so a test
    // can script the draws that make a rule visible (a redraw, a collision).
    virtual int Random(int n);

private:
    std::mt19937 gen_;
};

// The year the generated dates fall in: `year` when it is given (> 0), else the
// current year.
int TestDataYear(int year);

// A classic job-shop instance: for every job its operations in processing
// order as (machine, duration), machines numbered from 0.
// The largest header ParseJobShop takes: job j uses the node ids 2j - 1 and 2j
// of a signed 32-bit column, and the planner loads at most 8999 workplaces.
inline constexpr int kJobShopMaxJobs = 1073741823;
inline constexpr int kJobShopMaxMachines = 8999;

struct JobShopInstance {
    int jobs = 0;
    int machines = 0;
    std::vector<std::vector<std::pair<int, int>>> route;
};

// Reads the text form: a line "jobs machines", then one line per job of
// "machine duration" pairs. False with a message naming the line for anything
// else (a missing or extra job line, an odd count of numbers, a machine out of
// range, a negative duration, a job without operations, a header beyond
// kJobShopMaxJobs or kJobShopMaxMachines).
bool ParseJobShop(const QString& text, JobShopInstance* instance, QString* error);

}  // namespace merota
