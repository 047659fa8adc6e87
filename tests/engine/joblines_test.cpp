// The selected job's two lines: the start-stop line's text, colour and hint
// for late, on-time and past-due jobs, and the data line read from the
// source tables.
#include "common/messagetable.h"
#include "engine/core/records.h"
#include "engine/statistics/joblines.h"
#include "enginehelpers.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::at;

// Each case supplies the deadline flag, the direction (0 from start, 1 from end, 2 locked), the
// planned stop, the due stop, and the expected text and tone.
struct StartStopCase {
    const char* name;
    int deadline, shtyp;
    std::int32_t stop, dbStop;
    const char* text;
    JobLineTone tone;
};

// Reserve is due stop minus planned stop in days. at(2,6) minus at(2,18) gives -0.5 d, which with
// a binding deadline reads Late. With no deadline, the same overrun shows no reserve and reads
// PastDue. Every duration is Monday 06:00 to Wednesday 18:00, which is 2.5d.
TEST(JobStartStopLine, TextAndColourByReserve) {
    // Every job runs from Monday 06:00; the cases differ in stop and due date.
    const StartStopCase cases[] = {
        {"deadline missed by half a day", 1, 0, at(2, 18), at(2, 6),
         " 2024.01.08 06:00 - 2024.01.10 18:00  2.5d  Reserve: -0.5 d Scheduled from start, deadline, db stop:"
         "2024.01.10 06:00",
         JobLineTone::Late},
        {"deadline kept with a day left", 1, 1, at(2, 18), at(3, 18),
         " 2024.01.08 06:00 - 2024.01.10 18:00  2.5d  Reserve: 1.0 d Scheduled from end, deadline, db stop:"
         "2024.01.11 18:00",
         JobLineTone::Plain},
        {"no deadline, stops after its due date", 0, 2, at(2, 18), at(2, 6),
         " 2024.01.08 06:00 - 2024.01.10 18:00  2.5d   Scheduled locked, db stop:2024.01.10 06:00",
         JobLineTone::PastDue},
        {"no deadline, on time", 0, 0, at(2, 18), at(2, 18),
         " 2024.01.08 06:00 - 2024.01.10 18:00  2.5d   Scheduled from start, db stop:2024.01.10 18:00",
         JobLineTone::Plain},
    };
    for (const StartStopCase& c : cases) {
        TJobRec job;
        job.deadline = c.deadline;
        job.shtyp = c.shtyp;
        job.start = at(0, 6);
        job.stop = c.stop;
        job.db_start = at(0, 0);
        job.db_stop = c.dbStop;
        const TStartStopLine line = JobStartStopLine(job);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(line.tone, c.tone) << c.name;
    }
}

// The hint spells out each field on its own line, including both database times, which the short
// text leaves out.
TEST(JobStartStopLine, HintAndTranslatedTexts) {
    TJobRec job;
    job.deadline = 1;
    job.start = at(0, 6);
    job.stop = at(2, 18);
    job.db_start = at(0, 0);
    job.db_stop = at(2, 6);
    EXPECT_EQ(JobStartStopLine(job).hint,
              QStringLiteral("Job start: 2024.01.08 06:00\nJob stop: 2024.01.10 18:00\nDuration: 2.5d\n"
                             "Scheduling: from start, deadline\nReserve: -0.5 d\n"
                             "Release (db start): 2024.01.08 00:00\nDue (db stop): 2024.01.10 06:00"));
    // A window's table wins over the English text, key by key.
    MessageTable texts({{"12c", "Rezerva"}, {"13t", " dni"}});
    // "13t" replaces the day unit in the duration and in the reserve alike. "12c" replaces the
    // reserve label.
    EXPECT_EQ(JobStartStopLine(job, &texts).text,
              QStringLiteral(" 2024.01.08 06:00 - 2024.01.10 18:00  2.5 dni  Rezerva: -0.5  dni Scheduled from "
                             "start, deadline, db stop:2024.01.10 06:00"));
}

class JobDataLineTest : public test::DatabaseSuite {};

TEST_F(JobDataLineTest, ReadFromTheSourceTables) {
    // Builds one workplace and a chain job, then overrides the product, the operation's number,
    // name and comment, and the job's domination in m_job.
    db_->exec(test::OneWorkplaceSql() + test::ChainJobSql(2, 1) +
              QStringLiteral("update tsequence set seq_product='Gear 40' where seq_id=21;"
                             "update toperation set opr_pc=12.5, opr_name='Mill', opr_comment='check\\nthe teeth ' "
                             "where opr_id=2100;"
                             "insert into m_job (jo_id, jo_domination) values (2, 37.126);"));
    TJobRec job;
    job.id = 2;
    job.name = "plan name";
    job.domination = 5;
    // Domination comes from m_job (37.126 shown as 37.13%) and not from the plan's 5. The
    // comment's line break and its trailing space do not survive into the bracket.
    EXPECT_EQ(JobDataLine(db_->db(), job, 2100),
              QStringLiteral(" [Job: J2]  [Domination: 37.13%]  [Product: Gear 40]  [Sequence: S21] "
                             "[Operation: 12.50 Mill]  [check the teeth]"));
    // An operation the tables do not hold, or no database: what the plan knows.
    const QString planOnly = QStringLiteral(" [Job: plan name]  [Domination: 5.00%]");
    // For an unknown operation, only the plan's name and domination appear.
    EXPECT_EQ(JobDataLine(db_->db(), job, 9999), planOnly);
    // A default-constructed QSqlDatabase gives the same fallback.
    EXPECT_EQ(JobDataLine(QSqlDatabase(), job, 2100), planOnly);
}

}  // namespace
}  // namespace merota
