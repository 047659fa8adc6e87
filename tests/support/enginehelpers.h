#pragma once
// Small helpers the engine tests share: engine minutes of a fixed test week,
// day types from their text, and a private folder for the daily error log.

#include "common/enginetime.h"
#include "common/errorlog.h"
#include "engine/jobunit.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace merota::test {

// Minute h:mi of the day `day` days after Monday 2024-01-08.
inline std::int32_t at(int day, int h, int mi = 0) {
    const qint64 days = QDate(2024, 1, 8).toJulianDay() - QDate(1970, 1, 1).toJulianDay() + day;
    return static_cast<std::int32_t>(days * 1440 + h * 60 + mi);
}

// Local time in `zone` (TZ) for its lifetime: for the wall-clock cases around
// a daylight-saving change, 2024-03-31 02:30 (skipped) and 2024-10-27 02:30
// (repeated) in Europe/Berlin.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = "Europe/Berlin")
        : hadTz_(qEnvironmentVariableIsSet("TZ")), oldTz_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (hadTz_)
            qputenv("TZ", oldTz_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool hadTz_;
    QByteArray oldTz_;
};

// A day type read from its text, which must be sound.
inline TDaysRec dayType(const char* type, const char* intervals) {
    TDaysRec d;
    EXPECT_EQ(TF_JobUnit::ParseDaysRow(QString::fromLatin1(type), QString::fromLatin1(intervals), d),
              TF_JobUnit::DaysRowFault::None)
        << intervals;
    return d;
}

// The daily error log, written into a folder of the test's own for its lifetime.
class LogCapture {
public:
    LogCapture() { setLogProgramFolder(dir_.path()); }
    ~LogCapture() { setLogProgramFolder(QString()); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    QString Text() const {
        QFile f(QDir(dir_.path())
                    .filePath(QStringLiteral("mlog/Log") +
                              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                              QStringLiteral(".txt")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir dir_;
};

// The engine's stages of a Start over the source tables, one by one up to
// the sequence list with every sequence out of the plan (the schedule is left
// as it was, unlike a whole Start). A failing stage fails the test.
inline void RunStartStages(TF_JobUnit& e, double planStart, double prefKoef = 0) {
    e.fStartAt = DtToMin(planStart);
    e.LoadDays();
    ASSERT_TRUE(e.CopyData(0));
    e.fInitCPM = false;
    e.InitCPM(0);
    e.LoadWPListFromStart(planStart - 60);
    e.LoadJobList(false);
    ASSERT_TRUE(e.MJobCreate());
    e.NetworkCopy2(0);
    e.InitCPM2(0);
    e.CPMAllJobs();
    e.LoadJobList(true);
    e.NTSuma_td();
    ASSERT_TRUE(e.MJobUpdate(planStart));
    ASSERT_TRUE(e.MJobDomination());
    ASSERT_TRUE(e.MJobRecalc(prefKoef));
    ASSERT_TRUE(e.MJobColors());
    e.CreateOpIndex();
    e.CreateNtIndex();
    ASSERT_TRUE(e.CreateJobNT());
    e.SetDisabledAllNT();
}

}  // namespace merota::test
