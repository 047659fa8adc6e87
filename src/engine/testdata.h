#pragma once
// The random source of the test-data generators. The generators draw every
// number through it, so a test or a benchmark seeds it and gets the same data on
// every run and every platform (the draw does not depend on the standard
// library's distributions).

#include <QtGlobal>

#include <random>

namespace merota {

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

}  // namespace merota
