// merota-cli as a user and a script meet it: real processes against the test
// server, exit codes, what they print, and what they leave in the database.
#include "testdb.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <tuple>

#include <signal.h>
#include <unistd.h>

#include <functional>

namespace merota {
namespace {

// Outcome of one CLI run. The code is -1 unless the process exited normally, for example when it
// was killed or timed out. Standard output and standard error are decoded from UTF-8.
struct Result {
    int code = -1;
    QString out, err;
};

// Replaces the file's contents. ASSERT_TRUE in a void helper returns only from the helper, so a
// failed open marks the test failed but does not stop the caller.
void writeFile(const QString& path, const QString& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(text.toUtf8());
}

// One program folder whose Merota.ini points at the suite's database, filled once with the small
// generated set and one exported plan. Every case compares m_scheduled's row count with fullPlan_.
// So a case that changes the data or the plan must put it back, or the following cases fail too.
class CliTest : public test::DatabaseSuite {
protected:
    // The order of these steps matters. The base suite must provide db_ before its settings text
    // is written. Merota.ini must exist before any run. The data must be generated before the
    // first planning run records fullPlan_.
    static void SetUpTestSuite() {
        test::DatabaseSuite::SetUpTestSuite();
        dir_ = new QTemporaryDir();
        writeFile(dir_->filePath(QStringLiteral("Merota.ini")), db_->settingsFileText());
        const Result g = run({QStringLiteral("generate"), QStringLiteral("small"), QStringLiteral("--seed"),
                              QStringLiteral("7")});
        ASSERT_EQ(g.code, 0) << g.err.toStdString();
        // The plan every good run of kPlanRun exports.
        const Result first = run(planRun());
        ASSERT_EQ(first.code, 0) << first.err.toStdString();
        // FullPlan_ becomes the reference count for the whole suite. The assertion that it is
        // positive also guarantees that scheduledRows' failure value of -1 can never equal it.
        fullPlan_ = scheduledRows();
        ASSERT_GT(fullPlan_, 0);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        test::DatabaseSuite::TearDownTestSuite();
    }

    // The standard planning call: a fixed start, every sequence, conflict resolution, an export to
    // m_scheduled, and a JSON summary. The cases read exported_rows from that summary.
    static QStringList planRun() {
        return {QStringLiteral("start"), QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                QStringLiteral("--export"), QStringLiteral("--json")};
    }

    // Starts the CLI without waiting, so two runs can overlap. The global --dir goes before the
    // command and defaults to the suite's folder. The caller owns the process and must hand it to
    // finish, which deletes it.
    static QProcess* launch(const QStringList& args, const QString& folder = QString()) {
        auto* p = new QProcess();
        p->setProgram(QStringLiteral(MEROTA_CLI));
        p->setArguments(QStringList{QStringLiteral("--dir"), folder.isEmpty() ? dir_->path() : folder} + args);
        p->start();
        return p;
    }
    // Waits at most 300000 ms, that is five minutes. A timeout only adds a failed expectation, and
    // the code then reads as -1. Output is collected after the process has ended.
    static Result finish(QProcess* p) {
        Result r;
        EXPECT_TRUE(p->waitForFinished(300000)) << p->arguments().join(u' ').toStdString();
        r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err = QString::fromUtf8(p->readAllStandardError());
        delete p;
        return r;
    }
    static Result run(const QStringList& args, const QString& folder = QString()) {
        return finish(launch(args, folder));
    }
    // Returns -1 when the query fails, for example while m_scheduled has been dropped. That value
    // never equals fullPlan_.
    static int scheduledRows() {
        QSqlQuery q(db_->db());
        return q.exec(QStringLiteral("select count(*) from m_scheduled")) && q.next() ? q.value(0).toInt() : -1;
    }
    // Only the last non-empty line of standard output is parsed, so text printed before the JSON
    // summary is ignored. No output gives an empty object, whose values read as 0, null or empty.
    static QJsonObject json(const Result& r) {
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last().toUtf8()).object();
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite. Deleting the QTemporaryDir
    // removes the folder together with its Merota.ini.
    static inline QTemporaryDir* dir_ = nullptr;
    static inline int fullPlan_ = 0;
};

// Wait values of "0" run twice so that the overlap has two chances to happen. With "60" the later
// run waits for the lock instead of giving up.
TEST_F(CliTest, TwoProgramsAtOnceNeverLeaveAPartialPlan) {
    // --lock-wait 0: the later one gives up at once when they overlap;
    // the default wait: it plans after the first one.
    for (const char* wait : {"0", "0", "60"}) {
        // Both processes start before either is awaited, so their planning overlaps.
        QProcess* a = launch(QStringList{QStringLiteral("--lock-wait"), QString::fromLatin1(wait)} + planRun());
        QProcess* b = launch(QStringList{QStringLiteral("--lock-wait"), QString::fromLatin1(wait)} + planRun());
        const Result ra = finish(a), rb = finish(b);
        int succeeded = 0;
        // Each run either exports the complete plan or is refused with code 4 and the lock
        // message. Any other exit code fails the case.
        for (const Result& r : {ra, rb}) {
            if (r.code == 0) {
                ++succeeded;
                EXPECT_EQ(json(r).value(QStringLiteral("exported_rows")).toInt(), fullPlan_) << r.err.toStdString();
            } else {
                EXPECT_EQ(r.code, 4) << r.err.toStdString();
                EXPECT_TRUE(r.err.contains(QLatin1String("Another Merota is planning"))) << r.err.toStdString();
            }
        }
        EXPECT_GE(succeeded, 1) << wait;
        // Only the long wait guarantees that both succeed. With 0 the second run may still succeed
        // when the first has already released the lock.
        if (QLatin1String(wait) == QLatin1String("60")) {
            EXPECT_EQ(succeeded, 2);
        }
        // Whatever the overlap did, the table ends holding one whole plan, never a partial or
        // doubled one.
        EXPECT_EQ(scheduledRows(), fullPlan_) << wait;
    }
}

// Each case breaks the data, runs a Start, and mends the data before any expectation is checked.
// This way a failing check cannot leave the shared database broken for later cases.
TEST_F(CliTest, FailingStageStopsTheStartAndKeepsTheLastPlan) {
    QSqlQuery q(db_->db());
    ASSERT_TRUE(q.exec(QStringLiteral("select opr_id, opr_td, opr_tij from toperation order by opr_id limit 1")) &&
                q.next());
    // The operation's original values, kept so that each change below can be undone exactly.
    const int id = q.value(0).toInt(), td = q.value(1).toInt(), tij = q.value(2).toInt();
    // A case holds a label for failure messages, a way to break the database, a way to mend it,
    // and a fragment that standard error must contain.
    const struct {
        const char* what;
        std::function<void()> breakIt, mend;
        const char* says;
    } cases[] = {
        {"a duration that overflows every sum",
         [&] { db_->exec(QStringLiteral("update toperation set opr_td=2147483647 where opr_id=%1").arg(id)); },
         [&] { db_->exec(QStringLiteral("update toperation set opr_td=%1 where opr_id=%2").arg(td).arg(id)); },
         "takes longer than ten years"},
        {"the job rows cannot be written", [&] { db_->exec(QStringLiteral("drop table m_jobnt")); },
         [&] { EXPECT_EQ(run({QStringLiteral("init")}).code, 0); }, "MJobCreate"},
        {"the jobs cannot be read", [&] { db_->exec(QStringLiteral("drop table t_cpm")); },
         [&] { EXPECT_EQ(run({QStringLiteral("init")}).code, 0); }, "LoadJobList"},
    };
    // The dropped tables are mended by running init, which must then exit 0. The overflowing
    // duration is mended by writing the saved opr_td back.
    for (const auto& c : cases) {
        c.breakIt();
        const Result start = run(planRun());
        c.mend();
        // Code 1 with "the Start stops" shows that the failing stage ended the run. A row count
        // still equal to fullPlan_ shows that the previous export stayed in place.
        EXPECT_EQ(start.code, 1) << c.what << "\n" << start.err.toStdString();
        EXPECT_TRUE(start.err.contains(QLatin1String(c.says))) << start.err.toStdString();
        EXPECT_TRUE(start.err.contains(QLatin1String("the Start stops"))) << start.err.toStdString();
        EXPECT_EQ(scheduledRows(), fullPlan_) << c.what;
    }

    // The data check names such an operation after its other findings; each
    // finding in words first, the numbers of the check and its message last.
    ASSERT_TRUE(q.exec(QStringLiteral("select wkp_id, wkp_capacity from toperation join tworkplace on "
                                      "wkp_id=opr_wkp_id where opr_id=%1")
                           .arg(id)) &&
                q.next());
    // The workplace and its capacity are saved so that the second broken condition can be undone
    // too.
    const int wp = q.value(0).toInt();
    const QString capacity = q.value(1).toString();
    // Opr_tij becomes 3653 × 1440 + 1 = 5260321 minutes, one more than the 5260320 minutes named
    // in the expected message. The workplace capacity becomes 0, so the check has two findings to
    // report.
    db_->exec(QStringLiteral("update toperation set opr_tij=%1 where opr_id=%2; update tworkplace set wkp_capacity=0 "
                             "where wkp_id=%3")
                  .arg(3653 * 1440 + 1)
                  .arg(id)
                  .arg(wp));
    // The check runs before the restore, and the restore comes before the expectations, again so
    // that a failure leaves the data intact.
    const Result check = run({QStringLiteral("check")});
    db_->exec(QStringLiteral("update toperation set opr_tij=%1 where opr_id=%2; update tworkplace set wkp_capacity=%3 "
                             "where wkp_id=%4")
                  .arg(tij)
                  .arg(id)
                  .arg(capacity)
                  .arg(wp));
    // Check exits 1 when it has findings. The exact text fixes the order of the findings, the
    // workplace one first, and the form of each line.
    EXPECT_EQ(check.code, 1);
    EXPECT_TRUE(check.out.contains(
        QStringLiteral("\nWorkplace capacity is 0 or less wkp_id:%1 (check 17, 157)\nOperation time longer than ten "
                       "years (5260320 minutes) op_id:%2 (check 20)\n")
            .arg(wp)
            .arg(id)))
        << check.out.toStdString();
}

// Each call here is refused before anything is planned, so m_scheduled keeps the full plan. In
// these cases an unknown option or command gives code 2, and a value the command cannot use gives
// code 1.
TEST_F(CliTest, MistakesOnTheCommandLineChangeNothing) {
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{QStringLiteral("start"), QStringLiteral("--export"), QStringLiteral("--bogus")},
         2,
         "unknown option --bogus (see merota-cli start --help)"},
        {{QStringLiteral("start"), QStringLiteral("--schedule-jobs"), QStringLiteral("999999"), QStringLiteral("--export"),
          QStringLiteral("--yes")},
         1,
         "no job 999999"},
        {{QStringLiteral("--yes"), QStringLiteral("start"), QStringLiteral("--schedule-jobs"), QStringLiteral("1,999998"),
          QStringLiteral("--export")},
         1,
         "999998"},
        {{QStringLiteral("--lock-wait"), QStringLiteral("soon"), QStringLiteral("start")}, 1, "--lock-wait"},
        {{QStringLiteral("start"), QStringLiteral("--improve"), QStringLiteral("0"), QStringLiteral("--export")},
         1,
         "--improve needs seconds"},
        {{QStringLiteral("start"), QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--export")},
         1,
         "--seed needs --improve"},
        {{QStringLiteral("start"), QStringLiteral("--accept-worse"), QStringLiteral("--export")},
         1,
         "--accept-worse needs --improve"},
        {{QStringLiteral("start"), QStringLiteral("--threads"), QStringLiteral("2"), QStringLiteral("--export")},
         1,
         "--threads needs --improve"},
        {{QStringLiteral("start"), QStringLiteral("--improve"), QStringLiteral("1"), QStringLiteral("--threads"),
          QStringLiteral("0")},
         1,
         "--threads needs a number from 1 to 16"},
        {{QStringLiteral("start"), QStringLiteral("--improve"), QStringLiteral("1"), QStringLiteral("--iterations"),
          QStringLiteral("-5")},
         1,
         "--iterations needs a whole number from 1 up"},
        {{QStringLiteral("start"), QStringLiteral("--save"), QStringLiteral("   "), QStringLiteral("--export")},
         1,
         "--save needs a name"},
        // Dates the calendar cannot hold are refused, not clamped.
        {{QStringLiteral("start"), QStringLiteral("--at"), QStringLiteral("9999-12-31 23:59"), QStringLiteral("--export")},
         1,
         "--at 9999-12-31 23:59 lies outside the dates the calendar covers (from 1971-01-01 to 2099-12-31)"},
        {{QStringLiteral("start"), QStringLiteral("--at"), QStringLiteral("1900-01-01 00:00"), QStringLiteral("--export")},
         1,
         "outside the dates the calendar covers"},
        {{QStringLiteral("edit-op"), QStringLiteral("1"), QStringLiteral("--move-to"), QStringLiteral("1900-01-01 00:00"),
          QStringLiteral("--export")},
         1,
         "--move-to 1900-01-01 00:00 lies outside"},
        {{QStringLiteral("frobnicate")}, 2, "unknown command 'frobnicate' (see merota-cli --help)"},
        {{QStringLiteral("--bogus"), QStringLiteral("start"), QStringLiteral("--export")},
         2,
         "unknown option --bogus (see merota-cli --help)"},
    };
    // The arguments are repeated in every message, so a failure names the call that went wrong.
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(u' ').toStdString() << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_EQ(scheduledRows(), fullPlan_) << c.args.join(u' ').toStdString();
    }
}

// What the program says about itself goes to standard output with exit
// status 0; a mistake in the call is one line on standard error, status 2.
TEST_F(CliTest, HelpVersionAndMistakesReadLikeAUnixTool) {
    const struct {
        QStringList args;
        int code;
        const char* out;  // standard output starts with it
        const char* err;  // the one line on standard error
    } cases[] = {
        {{QStringLiteral("--version")}, 0, "merota-cli " MEROTA_VERSION "\n", ""},
        {{QStringLiteral("--help")}, 0, "Usage: merota-cli", ""},
        {{QStringLiteral("start"), QStringLiteral("--help")}, 0, "start [--at", ""},
        {{QStringLiteral("usage"), QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"), QStringLiteral("-h")},
         0,
         "usage [start options]",
         ""},
        {{QStringLiteral("init"), QStringLiteral("--help")}, 0, "init      create DIR", ""},
        {{QStringLiteral("frobnicate"), QStringLiteral("--help")},
         2,
         "",
         "merota-cli: unknown command 'frobnicate' (see merota-cli --help)\n"},
        {{QStringLiteral("--frobnicate")}, 2, "", "merota-cli: unknown option --frobnicate (see merota-cli --help)\n"},
        {{QStringLiteral("check"), QStringLiteral("--fast")},
         2,
         "",
         "merota-cli: unknown option --fast (see merota-cli check --help)\n"},
        {{}, 2, "", "merota-cli: no command given (see merota-cli --help)\n"},
        {{QStringLiteral("config"), QStringLiteral("--dir")}, 2, "", "merota-cli: --dir needs a folder (see merota-cli --help)\n"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        const std::string call = c.args.join(u' ').toStdString();
        EXPECT_EQ(r.code, c.code) << call << "\n" << r.err.toStdString();
        // An empty expected text means standard output must stay empty. Otherwise the output only
        // has to begin with that text.
        EXPECT_TRUE(*c.out ? r.out.startsWith(QLatin1String(c.out)) : r.out.isEmpty())
            << call << "\n" << r.out.toStdString();
        // Standard error is compared whole, so any extra line fails the case, a Qt warning
        // included.
        EXPECT_EQ(r.err.toStdString(), std::string(c.err)) << call;
    }
    // A command's help is its own part of the usage, not the whole of it.
    const Result help = run({QStringLiteral("start"), QStringLiteral("--help")});
    // Import-csv appears in the general usage. Its absence shows that start --help prints only
    // start's own section.
    EXPECT_FALSE(help.out.contains(QLatin1String("import-csv"))) << help.out.toStdString();
    EXPECT_EQ(scheduledRows(), fullPlan_);
}

// A folder that is not a program folder gets the way out, not a failed connection.
TEST_F(CliTest, AFolderWithoutSettingsSaysHowToMakeOne) {
    // Two folders: one that exists but is empty, and a path inside it that does not exist.
    QTemporaryDir parent;
    const QString empty = parent.path(), missing = parent.filePath(QStringLiteral("none"));
    for (const QString& folder : {empty, missing}) {
        for (const QStringList& args : {QStringList{QStringLiteral("config")},
                                        QStringList{QStringLiteral("start"), QStringLiteral("--json")},
                                        QStringList{QStringLiteral("export")}}) {
            const Result r = run(args, folder);
            // Every command that needs the settings fails the same way: code 1, the exact hint
            // with %1 replaced by the folder, and nothing on standard output.
            EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
            EXPECT_EQ(r.err.toStdString(),
                      QStringLiteral("merota-cli: no Merota.ini in %1: run `merota-cli --dir %1 init` or pass --dir\n")
                          .arg(folder)
                          .toStdString());
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
    }
    // None of the runs creates the missing folder as a side effect.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Standard error carries what the tool says, not Qt's complaints about the
// session it runs in: no runtime folder (ssh, cron, a container) is the usual case.
TEST_F(CliTest, StandardErrorHoldsOnlyWhatTheToolSays) {
    QTemporaryDir out;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removing XDG_RUNTIME_DIR reproduces a session without a runtime folder, such as one reached
    // over ssh or from cron.
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    for (const QStringList& args :
         {QStringList{QStringLiteral("config")},
          QStringList{QStringLiteral("chart"), QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                      QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                      QStringLiteral("--png"), out.filePath(QStringLiteral("plan.png"))}}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(MEROTA_CLI), QStringList{QStringLiteral("--dir"), dir_->path()} + args);
        ASSERT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitCode(), 0);
        // Every line of standard error must begin with the tool's prefix, so any message printed
        // by Qt itself fails the case.
        for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts))
            EXPECT_TRUE(line.startsWith(QLatin1String("merota-cli: "))) << args.first().toStdString() << ": "
                                                                         << line.toStdString();
    }
}

// The PDF of a chart whose view starts in the middle of the plan: what lies
// left of the view (the earlier hours' scale labels and bars) and the rows
// below it stay in their regions, off the info block, the row headers and
// the counters. Looked at as pdftoppm draws it.
TEST_F(CliTest, ChartPdfKeepsEachRegionToItself) {
    // The PDF is rasterised at 72 dpi, so one pixel stands for one point. The image can then be
    // checked region by region in the chart's own coordinates.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm is missing: scripts/deps installs poppler-utils";
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("plan.pdf"));
    // --from starts the view hours after the plan start. Scale labels and bars therefore exist to
    // the left of the view and must stay clipped to their region.
    const Result r = run({QStringLiteral("chart"), QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                          QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                          QStringLiteral("--from"), QStringLiteral("2026-01-05 14:00"), QStringLiteral("--size"),
                          QStringLiteral("900x400"), QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QProcess raster;
    raster.start(pdftoppm, {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                            QStringLiteral("-singlefile"), pdf, out.filePath(QStringLiteral("page"))});
    ASSERT_TRUE(raster.waitForFinished(60000));
    ASSERT_EQ(raster.exitCode(), 0) << raster.readAllStandardError().toStdString();
    const QImage page(out.filePath(QStringLiteral("page.png")));
    // The chart is the window's client area below the menu and the toolbar.
    ASSERT_EQ(page.size(), QSize(900, 400 - 47));
    // The left column: the info block above (60 px, one colour here: nothing
    // is selected), the row headers, the counters at the bottom.
    const int left = 184, infoH = 60;
    // The top-left pixel sets the info block's colour. Every pixel in the 184-pixel-wide column
    // must match it exactly on rows 0 to 58, since the loop stops at infoH - 1 = 59.
    const QRgb info = page.pixel(2, 2);
    int foreign = 0;
    for (int y = 0; y < infoH - 1; ++y)
        for (int x = 0; x < left; ++x) foreign += page.pixel(x, y) != info;
    EXPECT_EQ(foreign, 0) << "pixels of another colour on the info block";
    // Headers and counters are greys and black; the bars' outlines and late
    // marks are colours.
    int coloured = 0;
    // Below the info block, a pixel counts as coloured when its largest and smallest channels
    // differ by more than 80. For example, (200, 60, 60) differs by 140 and counts, while the grey
    // (128, 128, 128) differs by 0 and does not.
    for (int y = infoH; y < page.height(); ++y)
        for (int x = 0; x < left; ++x) {
            const QColor c = page.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
        }
    EXPECT_EQ(coloured, 0) << "bar colours on the row headers or the counters";
}

// "scripts/run --help" explains the script: it neither installs, builds nor
// prepares a data folder. With nothing but cat on its PATH, any of those fails.
TEST(RunScript, HelpExplainsAndDoesNothingElse) {
    // The sandbox's bin holds only a link to cat. HOME and MEROTA_HOME point into the sandbox, so
    // no install, build or data folder can be made outside it.
    QTemporaryDir sandbox;
    const QString bin = sandbox.filePath(QStringLiteral("bin")), home = sandbox.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/cat"), bin + QStringLiteral("/cat")));
    for (const char* option : {"--help", "-h"}) {
        QProcess p;
        // A fresh QProcessEnvironment starts empty, so PATH is exactly the sandbox's bin and
        // nothing is inherited from the test's environment.
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), bin);
        env.insert(QStringLiteral("HOME"), sandbox.path());
        env.insert(QStringLiteral("MEROTA_HOME"), home);
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral(MEROTA_RUN_SCRIPT), QString::fromLatin1(option)});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), 0) << option;
        EXPECT_TRUE(out.startsWith(QLatin1String("Usage: scripts/run"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String("MEROTA_HOME"))) << out.toStdString();
        EXPECT_EQ(p.readAllStandardError().toStdString(), "") << option;
        // The data folder named by MEROTA_HOME must not have been created.
        EXPECT_FALSE(QFileInfo::exists(home)) << option;
    }
}

// Without a runtime folder the script gives the program a private one, so
// that Qt has nothing to warn about. The script runs from a copy of the tree
// whose installer, build and program only report what they were given.
TEST(RunScript, TheProgramGetsAPrivateRuntimeFolder) {
    QTemporaryDir sandbox;
    // Writes a file under the sandbox, creating its folders, and makes it readable, writable and
    // executable by the owner, so the stub scripts can run.
    const auto put = [&](const QString& path, const QString& text) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(sandbox.filePath(path)).path()));
        writeFile(sandbox.filePath(path), text);
        QFile::setPermissions(sandbox.filePath(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                          QFileDevice::ExeOwner);
    };
    QFile script(QStringLiteral(MEROTA_RUN_SCRIPT));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    // The real script is copied to tree/scripts/run. The stub installer, the stub build output and
    // the stub program are laid out in the same copied tree around it.
    put(QStringLiteral("tree/scripts/run"), QString::fromUtf8(script.readAll()));
    put(QStringLiteral("tree/scripts/deps"), QStringLiteral("#!/bin/sh\n"));
    put(QStringLiteral("bin/cmake"), QStringLiteral("#!/bin/sh\n"));
    // The stub program prints the permission mode and the owner of whatever folder it receives in
    // XDG_RUNTIME_DIR.
    put(QStringLiteral("tree/build/release/src/apps/merota"),
        QStringLiteral("#!/bin/sh\nstat -c '%a %U' \"$XDG_RUNTIME_DIR\"\n"));
    put(QStringLiteral("home/Merota.ini"), QStringLiteral("[MySQL]\n"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    // The sandbox's bin comes first on PATH, so its cmake stub is found before any real cmake.
    env.insert(QStringLiteral("PATH"), sandbox.filePath(QStringLiteral("bin")) + u':' + env.value(QStringLiteral("PATH")));
    env.insert(QStringLiteral("MEROTA_HOME"), sandbox.filePath(QStringLiteral("home")));
    // TMPDIR points at the sandbox, which is where the folder merota-runtime-<uid> must appear.
    env.insert(QStringLiteral("TMPDIR"), sandbox.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("/bin/bash"), {sandbox.filePath(QStringLiteral("tree/scripts/run"))});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The first word of the stub's output is the mode. 700 means only the owner may read, write or
    // enter the folder.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed().section(u' ', 0, 0), QStringLiteral("700"));
    EXPECT_TRUE(QFileInfo(sandbox.filePath(QStringLiteral("merota-runtime-%1").arg(::getuid()))).isDir());
}

// This call plans nothing. Without --yes the empty plan is refused with code 1 and the full plan
// stays; with --yes it is exported and m_scheduled ends empty.
TEST_F(CliTest, AnEmptyPlanReplacesAnExportOnlyWhenConfirmed) {
    const QStringList empty{QStringLiteral("start"), QStringLiteral("--export")};
    const Result refused = run(empty);
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("--yes replaces it"))) << refused.err.toStdString();
    EXPECT_EQ(scheduledRows(), fullPlan_);

    const Result confirmed = run(QStringList{QStringLiteral("--yes")} + empty);
    EXPECT_EQ(confirmed.code, 0) << confirmed.err.toStdString();
    EXPECT_EQ(scheduledRows(), 0);

    const Result again = run(planRun());  // the other cases expect the full plan
    ASSERT_EQ(again.code, 0);
    EXPECT_EQ(scheduledRows(), fullPlan_);
}

TEST_F(CliTest, AnErrorShownOnTheWayIsNotASuccess) {
    // A failing update_db.sql placed in the program folder makes the Start report an Error message
    // and exit 3 rather than 0.
    const QString script = dir_->filePath(QStringLiteral("update_db.sql"));
    writeFile(script, QStringLiteral("select * from no_such_table_here;"));
    const Result r = run({QStringLiteral("start"), QStringLiteral("--json")});
    // The script is removed before any expectation is checked, so no later run, the clean one
    // below included, meets it again.
    QFile::remove(script);

    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    const QJsonArray messages = json(r).value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 1) << r.out.toStdString();
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("kind")).toString(), QStringLiteral("Error"));
    EXPECT_TRUE(messages[0].toObject().value(QStringLiteral("text")).toString().contains(QLatin1String("update_db.sql")));

    // The same call without the script exits 0 with no messages. This shows that the code 3 above
    // came from the script.
    const Result clean = run({QStringLiteral("start"), QStringLiteral("--json")});
    EXPECT_EQ(clean.code, 0) << clean.err.toStdString();
    EXPECT_EQ(json(clean).value(QStringLiteral("messages")).toArray().size(), 0);
}

// One line per stage on standard error, however often a Start comes back to
// a stage (the layering and the loading of the jobs run twice).
TEST_F(CliTest, EachStageIsAnnouncedOnce) {
    const Result r = run(planRun());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QStringList stages;
    // Only lines with the tool's prefix are stage names. A line ending in counts such as " 3/10"
    // is progress and may repeat.
    for (const QString& line : r.err.split(u'\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith(QLatin1String("merota-cli: "))) continue;
        // 12 is the length of "merota-cli: ", so stage is the text after the prefix.
        const QString stage = line.mid(12);
        if (stage.contains(QRegularExpression(QStringLiteral(" \\d+/\\d+$")))) continue;  // progress
        EXPECT_FALSE(stages.contains(stage)) << "twice: " << stage.toStdString() << "\n" << r.err.toStdString();
        stages << stage;
    }
    for (const char* expected : {"Ordering the job networks into layers", "Loading the jobs", "Building the plan",
                                 "Resolving conflicts", "Exporting the plan to m_Scheduled"})
        EXPECT_TRUE(stages.contains(QLatin1String(expected))) << expected << "\n" << r.err.toStdString();
}

// --improve runs "Improve plan" after the resolution: the JSON gives the
// objective before and after, and the plan exported has no conflicts.
TEST_F(CliTest, ImproveReportsTheObjectiveBeforeAndAfter) {
    // A one-second improvement with seed 5, added after the standard planning run.
    QStringList args = planRun();
    args << QStringLiteral("--improve") << QStringLiteral("1") << QStringLiteral("--seed") << QStringLiteral("5");
    const Result r = run(args);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QJsonObject j = json(r);
    EXPECT_EQ(j.value(QStringLiteral("conflict_tasks")).toInt(), 0);
    EXPECT_EQ(j.value(QStringLiteral("exported_rows")).toInt(), fullPlan_);
    const QJsonObject im = j.value(QStringLiteral("improve")).toObject();
    const QJsonObject before = im.value(QStringLiteral("before")).toObject();
    const QJsonObject after = im.value(QStringLiteral("after")).toObject();
    EXPECT_EQ(im.value(QStringLiteral("seed")).toString(), QStringLiteral("5"));
    EXPECT_GT(im.value(QStringLiteral("iterations")).toInteger(), 0);
    EXPECT_GT(im.value(QStringLiteral("evaluations_per_second")).toInteger(), 0);
    // The objective as a tuple, compared field by field: deadline excess, then lateness, then the
    // plan stop, then the sum of finish minutes. For example, (0, 10, 500, 900) is less than (0,
    // 12, 400, 800) because the lateness decides.
    const auto key = [](const QJsonObject& o) {
        return std::tuple(o.value(QStringLiteral("deadline_excess_minutes")).toInteger(),
                          o.value(QStringLiteral("lateness_minutes")).toInteger(),
                          o.value(QStringLiteral("plan_stop_minute")).toInteger(),
                          o.value(QStringLiteral("sum_finish_minutes")).toInteger());
    };
    // The plan stop must not grow, even though the tuple order alone would allow a later stop if
    // an earlier field improved.
    EXPECT_LE(std::get<2>(key(after)), std::get<2>(key(before)));
    // An improved result must be strictly better in tuple order. An unimproved one must have
    // exactly the same objective as before.
    if (im.value(QStringLiteral("improved")).toBool())
        EXPECT_LT(key(after), key(before));
    else
        EXPECT_EQ(key(after), key(before));
    // The plan stop in the improvement's result must equal the one the summary reports for the
    // whole run.
    EXPECT_EQ(after.value(QStringLiteral("plan_stop")).toString(), j.value(QStringLiteral("plan_stop")).toString());
}

// One thread with a seed and an iteration count repeats itself run for run;
// two threads return a plan that keeps every rule.
TEST_F(CliTest, ImproveRepeatsItselfOnOneThreadAndVerifiesOnTwo) {
    // Each run uses seed 9, at most 150 iterations per thread, and a generous time limit. The
    // iteration count is what the repeatability check below depends on.
    const auto improve = [&](const char* threads) {
        QStringList args = planRun();
        args << QStringLiteral("--improve") << QStringLiteral("600") << QStringLiteral("--seed") << QStringLiteral("9")
             << QStringLiteral("--iterations") << QStringLiteral("150") << QStringLiteral("--threads")
             << QString::fromLatin1(threads);
        const Result r = run(args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return json(r).value(QStringLiteral("improve")).toObject();
    };
    const QJsonObject a = improve("1"), b = improve("1");
    EXPECT_EQ(a.value(QStringLiteral("threads")).toInt(), 1);
    EXPECT_EQ(a.value(QStringLiteral("iterations")).toInteger(), 150);
    // Two single-thread runs must agree on the resulting objective and on the number of
    // evaluations.
    EXPECT_EQ(a.value(QStringLiteral("after")), b.value(QStringLiteral("after")));
    EXPECT_EQ(a.value(QStringLiteral("evaluations")), b.value(QStringLiteral("evaluations")));

    const QJsonObject two = improve("2");
    EXPECT_EQ(two.value(QStringLiteral("threads")).toInt(), 2);
    // The iteration count is reported as a total: 2 threads × 150 each gives 300.
    EXPECT_EQ(two.value(QStringLiteral("iterations")).toInteger(), 300);
    QStringList verify = planRun();
    // The same call turned into verify. The first word becomes the command and --export is
    // dropped, so the improved plan is checked rule by rule without being written.
    verify[0] = QStringLiteral("verify");
    verify.removeAll(QStringLiteral("--export"));
    verify << QStringLiteral("--improve") << QStringLiteral("600") << QStringLiteral("--iterations")
           << QStringLiteral("150") << QStringLiteral("--threads") << QStringLiteral("2");
    const Result v = run(verify);
    EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
    // Broken counts the rules the plan breaks. 0 means the two-thread result keeps every rule.
    EXPECT_EQ(json(v).value(QStringLiteral("broken")).toInt(), 0) << v.out.toStdString();
}

// verify checks the plan of a Start rule by rule: a resolved plan keeps every
// rule, a plan left with its conflicts breaks the capacity rule (exit 1), and
// a resolution that cannot clear a conflict says which and exits 3.
TEST_F(CliTest, VerifyAndResolveSayWhatThePlanLeavesOpen) {
    const QStringList at{QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                         QStringLiteral("--schedule-sequences"), QStringLiteral("all")};
    // Collects the rule names of the findings marked broken, as a set, so their order does not
    // matter.
    const auto rules = [](const QJsonObject& j) {
        QSet<QString> names;
        for (const QJsonValue& f : j.value(QStringLiteral("findings")).toArray())
            if (f.toObject().value(QStringLiteral("broken")).toBool())
                names << f.toObject().value(QStringLiteral("rule")).toString();
        return names;
    };
    const Result resolved = run(QStringList{QStringLiteral("verify")} + at +
                                QStringList{QStringLiteral("--resolve"), QStringLiteral("--json")});
    EXPECT_EQ(resolved.code, 0) << resolved.err.toStdString() << resolved.out.toStdString();
    EXPECT_EQ(json(resolved).value(QStringLiteral("broken")).toInt(), 0) << resolved.out.toStdString();
    EXPECT_GT(json(resolved).value(QStringLiteral("tasks")).toInt(), 0);

    // Without --resolve the plan keeps its conflicts. Capacity must then be the only broken rule.
    const Result unresolved = run(QStringList{QStringLiteral("verify")} + at + QStringList{QStringLiteral("--json")});
    EXPECT_EQ(unresolved.code, 1) << unresolved.err.toStdString();
    EXPECT_EQ(rules(json(unresolved)), QSet<QString>{QStringLiteral("capacity")}) << unresolved.out.toStdString();

    // One operation asks more than its workplace has: no push can clear it.
    QSqlQuery q(db_->db());
    // The lowest-numbered operation not yet started is made to need a capacity of 1000.
    ASSERT_TRUE(q.exec(QStringLiteral("select min(opr_id) from toperation where opr_started=0")) && q.next());
    const int op = q.value(0).toInt();
    db_->exec(QStringLiteral("update toperation set opr_capacity=1000 where opr_id=%1").arg(op));
    // Start and verify both run before the capacity is reset, and the reset comes before any
    // expectation.
    const Result left = run(QStringList{QStringLiteral("start")} + at + QStringList{QStringLiteral("--resolve")});
    const Result leftVerified = run(QStringList{QStringLiteral("verify")} + at + QStringList{QStringLiteral("--resolve")});
    db_->exec(QStringLiteral("update toperation set opr_capacity=1 where opr_id=%1").arg(op));
    // Start exits 3 and names the operation still in conflict. Verify of the same plan exits 1 and
    // prints capacity as broken.
    EXPECT_EQ(left.code, 3) << left.err.toStdString();
    EXPECT_TRUE(left.err.contains(QStringLiteral("1 task is still in conflict: operation %1 ").arg(op)))
        << left.err.toStdString();
    EXPECT_EQ(leftVerified.code, 1) << leftVerified.err.toStdString();
    EXPECT_TRUE(leftVerified.out.contains(QStringLiteral("broken   capacity"))) << leftVerified.out.toStdString();
}

// explain --late lists the late jobs worst first in the documented shape,
// each chain adding up to finish - chain start; one job is explained on its
// own the same way; a job that is not there is refused.
// The chart shades non-working time as a default Start asks for, unless
// told not to; with a bar selected it reports the job strip and the job lines.
TEST_F(CliTest, ChartShadesNonWorkingTimeAndReportsTheSelectedJob) {
    // Chart with --json prints the layout of the planned chart as JSON. The checks below read its
    // fields.
    const QStringList chart{QStringLiteral("chart"), QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                            QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                            QStringLiteral("--json")};
    // One run with the default shading and one with --no-highlight. Neither selects a bar, so
    // job_lines is null and the strip is empty in both.
    for (const bool shaded : {true, false}) {
        const Result r = run(shaded ? chart : chart + QStringList{QStringLiteral("--no-highlight")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QJsonObject layout = json(r);
        EXPECT_EQ(layout.value(QStringLiteral("highlight_non_working")).toBool(), shaded);
        // Nights and the weekend of every drawn row; none without a highlighted row.
        EXPECT_EQ(layout.value(QStringLiteral("work_lines")).toArray().isEmpty(), !shaded);
        EXPECT_TRUE(layout.value(QStringLiteral("job_lines")).isNull());
        EXPECT_TRUE(layout.value(QStringLiteral("strip")).toArray().isEmpty());
    }
    const Result plain = run(chart);
    // The first bar's name from a plain run is passed to --select in a second run of the same
    // call.
    const QString first =
        json(plain).value(QStringLiteral("bars")).toArray().first().toObject().value(QStringLiteral("name")).toString();
    const Result selected = run(chart + QStringList{QStringLiteral("--select"), first});
    ASSERT_EQ(selected.code, 0) << selected.err.toStdString();
    const QJsonObject layout = json(selected);
    const QJsonObject lines = layout.value(QStringLiteral("job_lines")).toObject();
    EXPECT_TRUE(lines.value(QStringLiteral("data")).toObject().value(QStringLiteral("text")).toString().startsWith(
        QStringLiteral(" [Job: ")));
    const QJsonObject line = lines.value(QStringLiteral("start_stop")).toObject();
    EXPECT_TRUE(line.value(QStringLiteral("text")).toString().contains(QStringLiteral(", db stop:")));
    // The start/stop line's colour must be one of three fixed colours.
    EXPECT_TRUE(QStringList({QStringLiteral("#000000"), QStringLiteral("#ff0000"), QStringLiteral("#0000ff")})
                    .contains(line.value(QStringLiteral("color")).toString()));
    // The strip must hold the selected bar among its entries.
    bool holdsSelected = false;
    for (const QJsonValue v : layout.value(QStringLiteral("strip")).toArray())
        holdsSelected |= v.toObject().value(QStringLiteral("name")).toString() == first;
    EXPECT_TRUE(holdsSelected);
}

TEST_F(CliTest, ExplainSaysWhereTheTimeOfEachLateJobWent) {
    const QStringList plan{QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                           QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                           QStringLiteral("--json")};
    // Wall-clock minutes, as the engine counts them.
    const auto minute = [](const QJsonValue& v) {
        const QDateTime local = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm"));
        // The parsed date and time are rebuilt as UTC. Each difference is then a plain count of
        // wall-clock minutes that no daylight-saving change can shift.
        return QDateTime(local.date(), local.time(), Qt::UTC).toSecsSinceEpoch() / 60;
    };
    const Result late = run(QStringList{QStringLiteral("explain"), QStringLiteral("--late")} + plan);
    ASSERT_EQ(late.code, 0) << late.err.toStdString();
    const QJsonArray jobs = json(late).value(QStringLiteral("jobs")).toArray();
    ASSERT_FALSE(jobs.isEmpty()) << late.out.toStdString();
    // Starts above any possible lateness, so the first job always passes the worst-first check.
    double previous = 1e18;
    for (const QJsonValue& jv : jobs) {
        const QJsonObject j = jv.toObject();
        const double lateness = j.value(QStringLiteral("lateness_minutes")).toDouble();
        EXPECT_GT(lateness, 0);
        EXPECT_LE(lateness, previous);
        previous = lateness;
        // Lateness is finish minus due, both in wall-clock minutes.
        EXPECT_EQ(lateness, minute(j.value(QStringLiteral("finish"))) - minute(j.value(QStringLiteral("due"))));
        // The work and waits of every link are added up and must equal finish minus chain start.
        // For example, work 120 plus waits of 30 and 50 matches a chain from minute 1000 to 1200.
        double parts = 0;
        for (const QJsonValue& lv : j.value(QStringLiteral("chain")).toArray()) {
            const QJsonObject link = lv.toObject();
            for (const char* key : {"op", "workplace", "start", "stop", "work_minutes", "waits"})
                EXPECT_TRUE(link.contains(QLatin1String(key))) << key;
            parts += link.value(QStringLiteral("work_minutes")).toDouble();
            for (const QJsonValue& wv : link.value(QStringLiteral("waits")).toArray()) {
                const QJsonObject w = wv.toObject();
                const QString cause = w.value(QStringLiteral("cause")).toString();
                EXPECT_TRUE(QStringList({QStringLiteral("machine"), QStringLiteral("predecessor"),
                                         QStringLiteral("calendar"), QStringLiteral("release"),
                                         QStringLiteral("fixed"), QStringLiteral("idle")})
                                .contains(cause))
                    << cause.toStdString();
                // Only machine and predecessor waits name the operation they wait behind. For
                // every other cause behind_op is null.
                EXPECT_EQ(w.value(QStringLiteral("behind_op")).isNull(),
                          cause != QLatin1String("machine") && cause != QLatin1String("predecessor"));
                parts += w.value(QStringLiteral("minutes")).toDouble();
            }
        }
        EXPECT_EQ(parts, minute(j.value(QStringLiteral("finish"))) - minute(j.value(QStringLiteral("chain_start"))))
            << j.value(QStringLiteral("job")).toInt();
    }
    // The worst job, explained alone, must give exactly the object it has in the list.
    const QJsonObject worst = jobs.first().toObject();
    const Result one = run(QStringList{QStringLiteral("explain"),
                                       QString::number(worst.value(QStringLiteral("job")).toInt())} + plan);
    ASSERT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_EQ(json(one).value(QStringLiteral("jobs")).toArray(), QJsonArray{worst});

    const Result missing = run(QStringList{QStringLiteral("explain"), QStringLiteral("999999")} + plan);
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("job 999999 has no operation in the plan"))) << missing.err.toStdString();
    // Explain with neither a job number nor --late is refused with code 1.
    EXPECT_EQ(run({QStringLiteral("explain"), QStringLiteral("--json")}).code, 1);
}

// "usage" plans as "start" does with the same options, then writes and prints
// the usage per workplace and day; an empty plan computes nothing.
TEST_F(CliTest, UsageFollowsTheStartItRuns) {
    const QStringList plan{QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                           QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                           QStringLiteral("--json")};
    // A plain start first, so that usage's scheduled_jobs can be compared with the same planning.
    const Result started = run(QStringList{QStringLiteral("start")} + plan);
    ASSERT_EQ(started.code, 0) << started.err.toStdString();
    const Result usage = run(QStringList{QStringLiteral("usage"), QStringLiteral("--all-days")} + plan);
    ASSERT_EQ(usage.code, 0) << usage.err.toStdString();
    const QJsonObject u = json(usage);
    EXPECT_EQ(u.value(QStringLiteral("scheduled_jobs")).toInt(), json(started).value(QStringLiteral("scheduled_jobs")).toInt());
    EXPECT_GT(u.value(QStringLiteral("pVyuz")).toDouble(), 0);
    const QJsonArray days = u.value(QStringLiteral("days")).toArray();
    ASSERT_FALSE(days.isEmpty());
    // The same figures in v_wpusage, one row per workplace and day; no day before the plan's.
    QSqlQuery q(db_->db());
    // The v_wpusage rows chosen by the u_end filter must be one per reported day. Their u_td must
    // sum to the used minutes of those days, and the earliest must be the day before the --at day.
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*), sum(u_td), min(u_day) from v_wpusage where u_end in (0, 1)")) &&
                q.next());
    EXPECT_EQ(q.value(0).toInt(), days.size());
    int used = 0;
    for (const QJsonValue& d : days) used += d.toObject().value(QStringLiteral("used")).toInt();
    EXPECT_EQ(q.value(1).toInt(), used);
    EXPECT_GT(used, 0);
    EXPECT_EQ(q.value(2).toDate(), QDate(2026, 1, 4));

    // By default only the days with working minutes, in words a person reads.
    const Result working = run(QStringList{QStringLiteral("usage")} + plan);
    ASSERT_EQ(working.code, 0) << working.err.toStdString();
    const QJsonArray workingDays = json(working).value(QStringLiteral("days")).toArray();
    EXPECT_FALSE(workingDays.isEmpty());
    EXPECT_LT(workingDays.size(), days.size());  // the generated calendar has days off
    for (const QJsonValue& d : workingDays) EXPECT_GT(d.toObject().value(QStringLiteral("len")).toInt(), 0);
    // Mid(0, size - 1) drops the trailing --json, so the same call prints text. That is one line
    // per working day plus the final usage line, hence workingDays.size() + 1 line breaks.
    const Result words = run(QStringList{QStringLiteral("usage")} + plan.mid(0, plan.size() - 1));
    ASSERT_EQ(words.code, 0) << words.err.toStdString();
    EXPECT_TRUE(words.out.contains(QRegularExpression(QStringLiteral("\nPlan usage: \\d+\\.\\d\\d %\n$"))))
        << words.out.toStdString();
    // A day without working minutes would read " of 0 minutes". The default list must have none.
    EXPECT_FALSE(words.out.contains(QLatin1String(" of 0 minutes"))) << words.out.toStdString();
    EXPECT_EQ(words.out.count(u'\n'), workingDays.size() + 1);

    // Without --schedule-sequences nothing is planned, and usage must say so instead of printing
    // figures.
    const Result text = run({QStringLiteral("usage"), QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00")});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    EXPECT_TRUE(text.out.startsWith(QStringLiteral("No job is in the plan"))) << text.out.toStdString();
}

TEST_F(CliTest, InitSaysWhatIsWrongWithTheSettingsAndFailsOnIt) {
    // Each settings file is wrong in one way. Init must fail, name the problem and the path of the
    // Merota.ini, and create no database.
    const QString server = test::TestServerDatadir();
    const struct {
        QString ini;
        const char* says;
    } cases[] = {
        {QStringLiteral("[MySQL]\ndatadir=%1\ndatabase=x\n").arg(server), "names no database server"},
        {QStringLiteral("[MySQL]\nMYSQL=1\ndatadir=%1\ndatabase=\n").arg(server), "names no database"},
        {QStringLiteral("[MySQL]\nMYSQL=1\ndatadir=%1\ndatabase=mt_cli`x\n").arg(server), "cannot be used"},
    };
    for (const auto& c : cases) {
        QTemporaryDir folder;
        writeFile(folder.filePath(QStringLiteral("Merota.ini")), c.ini);
        const Result r = run({QStringLiteral("init")}, folder.path());
        EXPECT_NE(r.code, 0) << c.ini.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(folder.filePath(QStringLiteral("Merota.ini")))) << r.err.toStdString();
    }
    QSqlQuery q(db_->db());
    // The pattern escapes the underscore so that like matches it literally. No schema beginning
    // with the refused name may exist afterwards.
    ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from information_schema.schemata where schema_name like "
                                      "'mt\\_cli`%'")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);

    // A good init lists the tables and keeps quiet about the script it ran.
    for (int i = 0; i < 2; ++i) {
        const Result r = run({QStringLiteral("init")});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QLatin1String("m_scheduled"))) << r.out.toStdString();
        EXPECT_FALSE(r.err.contains(QLatin1String("execute OK"))) << r.err.toStdString();
    }
    EXPECT_EQ(scheduledRows(), fullPlan_);
}

// export, import-sql and import-csv on a database of their own.
class CliData : public ::testing::Test {
protected:
    // A database of its own, so these cases can replace whole tables without touching CliTest's
    // plan.
    static void SetUpTestSuite() {
        db_ = new test::TestDatabase(QStringLiteral("cli_data"));
        dir_ = new QTemporaryDir();
        writeFile(dir_->filePath(QStringLiteral("Merota.ini")), db_->settingsFileText());
    }
    static void TearDownTestSuite() {
        delete dir_;
        delete db_;
    }
    static QProcess* launch(const QStringList& args) {
        auto* p = new QProcess();
        p->start(QStringLiteral(MEROTA_CLI), QStringList{QStringLiteral("--dir"), dir_->path()} + args);
        return p;
    }
    static Result finish(QProcess* p) {
        Result r;
        EXPECT_TRUE(p->waitForFinished(300000));
        r.code = p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
        r.out = QString::fromUtf8(p->readAllStandardOutput());
        r.err = QString::fromUtf8(p->readAllStandardError());
        delete p;
        return r;
    }
    static Result run(const QStringList& args) { return finish(launch(args)); }
    // Rows of a query on this suite's database as texts. The expectations below read them as
    // space-separated values.
    static QStringList rows(const char* sql) { return test::Rows(db_->db(), QString::fromLatin1(sql)); }
    // The row count of each source table and a checksum of its rows: one
    // state of the nine tables.
    static QString state() {
        QStringList parts;
        for (const char* t : {"tconfig", "tdays", "tholiday", "tpause", "tworkplace", "tjob", "tnetwork", "tsequence",
                              "toperation"}) {
            // Both the row count and the checksum of each table go into the text, so two states
            // can be compared with one equality.
            parts << test::Rows(db_->db(), QStringLiteral("select count(*) from %1").arg(QLatin1String(t))).join(u' ');
            parts << test::Rows(db_->db(), QStringLiteral("checksum table %1").arg(QLatin1String(t))).join(u' ');
        }
        return parts.join(u';');
    }
    // Replaces the data with a generated set and returns the state it left, to compare later
    // states with.
    static QString generate(int seed, const char* set = "small") {
        const Result g = run({QStringLiteral("generate"), QString::fromLatin1(set), QStringLiteral("--seed"),
                              QString::number(seed)});
        EXPECT_EQ(g.code, 0) << g.err.toStdString();
        return state();
    }
    // Export prints one path per file written, and the last is the SQL script. The result is empty
    // when nothing was printed.
    static QString exportScript(const QString& folder) {
        const Result r = run({QStringLiteral("export"), folder});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QStringList written = r.out.split(u'\n', Qt::SkipEmptyParts);
        return written.isEmpty() ? QString() : written.last();
    }

    static inline test::TestDatabase* db_ = nullptr;
    static inline QTemporaryDir* dir_ = nullptr;
};

TEST_F(CliData, ExportThenImportTheScript) {
    ASSERT_EQ(run({QStringLiteral("generate"), QStringLiteral("small"), QStringLiteral("--seed"),
                   QStringLiteral("3")})
                  .code,
              0);
    const QStringList before = rows("select * from toperation order by opr_id");
    Result r = run({QStringLiteral("export")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Export prints one path per file it writes.
    const QStringList written = r.out.split(u'\n', Qt::SkipEmptyParts);
    // Every table but the empty tPause, and the script.
    ASSERT_EQ(written.size(), 9) << r.out.toStdString();
    const QString script = written.last();
    EXPECT_EQ(QFileInfo(script).dir().absolutePath(),
              QDir(dir_->filePath(QStringLiteral("Export"))).absolutePath());
    // The script's name carries the time of the export down to milliseconds.
    EXPECT_TRUE(QFileInfo(script).fileName().contains(QRegularExpression(
        QStringLiteral("^Export_\\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d{3}\\.sql$"))))
        << script.toStdString();
    // An explicit folder receives the same nine files.
    const QString other = dir_->filePath(QStringLiteral("elsewhere"));
    r = run({QStringLiteral("export"), other});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(QDir(other).entryList(QDir::Files).size(), 9);

    // Two tables are emptied, so their returning rows prove that the script restores them.
    db_->exec(QStringLiteral("delete from toperation; delete from tworkplace"));
    // The name as it lies in the program folder, from a caller elsewhere.
    r = run({QStringLiteral("import-sql"), QStringLiteral("Export/") + QFileInfo(script).fileName()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rows("select * from toperation order by opr_id"), before);
    // The small set's 30 workplaces are back.
    EXPECT_EQ(rows("select count(*) from tworkplace"), QStringList{QStringLiteral("30")});

    r = run({QStringLiteral("import-sql"), dir_->filePath(QStringLiteral("missing.sql"))});
    EXPECT_EQ(r.code, 1);
    // A missing file is refused with code 1 and the program's own message.
    EXPECT_TRUE(r.err.contains(QLatin1String("File not exists"))) << r.err.toStdString();
}

// ops lists what edit-op takes: every operation id, of one job with --job.
TEST_F(CliData, OpsListsTheOperationIdsOfTheSourceTables) {
    generate(5);
    const QStringList ids = rows("select opr_id from toperation order by opr_id");
    const QString job = rows("select min(net_job_id) from tnetwork").value(0);
    // The operations of that one job, reached through sequence and network.
    const QStringList jobIds = test::Rows(
        db_->db(), QStringLiteral("select opr_id from toperation join tsequence on seq_id = opr_seq_id join tnetwork "
                                  "on net_id = seq_net_id where net_job_id = %1 order by opr_id").arg(job));
    ASSERT_FALSE(jobIds.isEmpty());
    // Takes the first tab-separated column of each line after the titles and sorts it, so the
    // order of the output does not matter.
    const auto listed = [](const Result& r) {
        QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        if (!lines.isEmpty()) lines.removeFirst();  // the column titles
        QStringList found;
        for (const QString& l : lines) found << l.section(u'\t', 0, 0);
        found.sort();
        return found;
    };
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    Result r = run({QStringLiteral("ops")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(listed(r), sorted(ids));
    r = run({QStringLiteral("ops"), QStringLiteral("--job"), job});
    EXPECT_EQ(listed(r), sorted(jobIds));

    r = run({QStringLiteral("ops"), QStringLiteral("--job"), job, QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // With --json the whole output is one JSON array with an object per operation.
    const QJsonArray ops = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(ops.size(), jobIds.size());
    EXPECT_EQ(QString::number(ops[0].toObject()[QLatin1String("job")].toInt()), job);

    const struct {
        QStringList args;
        int code;
    } refused[] = {{{QStringLiteral("--job"), QStringLiteral("x")}, 1},
                   {{QStringLiteral("--job"), QStringLiteral("999999")}, 1},
                   {{QStringLiteral("--jobs")}, 2}};
    // A job that is not a number, or an unknown job, is a refused value with code 1. An unknown
    // option is a usage error with code 2.
    for (const auto& c : refused)
        EXPECT_EQ(run(QStringList{QStringLiteral("ops")} + c.args).code, c.code) << c.args.join(u' ').toStdString();
}

TEST_F(CliData, ImportCsvIntoATableOfAnyCase) {
    const QString file = dir_->filePath(QStringLiteral("wp.csv"));
    writeFile(file,
              QStringLiteral(
                  "wkp_name;wkp_id;wkp_days;wkp_capacity\n'Saw';7;AAAAA000;1,5\nO'Brien;8;AAAAA000;2\n"));
    // The table name in capitals still finds tworkplace. The ';' separator and the header row map
    // values to columns by name.
    Result r = run({QStringLiteral("import-csv"), QStringLiteral("TWORKPLACE"), file, QStringLiteral("--sep"),
                    QStringLiteral(";"), QStringLiteral("--header")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Quotes around 'Saw' are stripped, the apostrophe inside O'Brien stays, and "1,5" is read as
    // 1.5.
    EXPECT_EQ(rows("select wkp_id, wkp_name, wkp_capacity from tworkplace order by wkp_id"),
              (QStringList{QStringLiteral("7 Saw 1.5"), QStringLiteral("8 O'Brien 2")}));

    // Without a header the values fill the grid's columns; a refused line is logged.
    writeFile(file, QStringLiteral("id,name\n9,Drill\nten,Press\n"));
    r = run({QStringLiteral("import-csv"), QStringLiteral("tworkplace"), file, QStringLiteral("--skip-first"),
             QStringLiteral("--append")});
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    EXPECT_EQ(rows("select wkp_id from tworkplace order by wkp_id"),
              (QStringList{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")}));
    QFile log(dir_->filePath(QStringLiteral("ErrImportCSV.log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).startsWith(QStringLiteral("Import tWorkplace\n2. ")));

    // M_job is not a source table, so the import is refused with code 1.
    r = run({QStringLiteral("import-csv"), QStringLiteral("m_job"), file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("is not a source table"))) << r.err.toStdString();
}

// A file of which no line can be read is refused and the table keeps its
// rows, the stored plan start of tconfig included; an import that replaces a
// table says how many rows it replaced.
TEST_F(CliData, ImportCsvWithoutAReadableLineKeepsTheTable) {
    generate(3);
    // Tconfig gets one known row holding the plan start, so the case can show that a refused
    // import keeps it.
    db_->exec(QStringLiteral("delete from tconfig; insert into tconfig (cf_code, cf_name, cf_value, cf_ix) values "
                             "(2, 'Plan start', '2026-01-05 06:00', 2)"));
    const QString before = state();
    const QString file = dir_->filePath(QStringLiteral("in.csv"));
    const struct Case {
        const char* table;
        QByteArray bytes;
        QStringList options;
        const char* error;
    } cases[] = {
        {"tworkplace", "7;Saw;AAAAA000\n8;Drill;AAAAA000\n", {}, "no line could be read with separator ','"},
        {"tworkplace", "7,Saw,AAAAA000\n", {QStringLiteral("--sep"), QStringLiteral("tab")},
         "no line could be read with separator tab"},
        {"tconfig", "cf_code,cf_name,cf_value\n", {QStringLiteral("--header")}, "no line could be read with separator ','"},
        {"tconfig", "", {}, "no line could be read with separator ','"},
        {"tjob", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01", 12), {}, "the file is not text"},
        {"tjob", QByteArray("1\0,\0J\0o\0b\0\n\0", 12), {}, "the file is not text"},
    };
    // Each case writes raw bytes, so it can produce files that are not text. Every case must exit
    // 1, name its reason, say the table is unchanged, and leave all nine tables as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        const Result r = run(QStringList{QStringLiteral("import-csv"), QString::fromLatin1(c.table), file} + c.options);
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.error))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String("is unchanged"))) << r.err.toStdString();
        EXPECT_EQ(state(), before);
    }

    // A readable file with --all-fields replaces the small set's 30 workplaces with 2 rows. The
    // summary must say exactly that.
    writeFile(file, QStringLiteral("1,Saw,AAAAA000\n2,Drill,AAAAA000\n"));
    const Result r = run({QStringLiteral("import-csv"), QStringLiteral("tworkplace"), file, QStringLiteral("--all-fields")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("tWorkplace: 30 rows replaced by 2 lines imported, 0 refused\n"));
}

// Anything but what an export writes is refused before the first statement
// runs, with its number and line; the tables stay as they were.
TEST_F(CliData, ImportSqlRunsOnlyWhatAnImportMeans) {
    // The user is dropped first, so the later count of 0 means the refused script created no user.
    db_->exec(QStringLiteral("drop user if exists 'x'@'localhost'"));
    const QString before = generate(3);
    const QString file = dir_->filePath(QStringLiteral("bad.sql"));
    // Three statements of the kind an export writes are followed by a fourth that is not. The
    // whole script is refused, so the truncates never run either.
    writeFile(file, QStringLiteral("truncate table tjob;\ntruncate table toperation;\n"
                                   "insert into tjob (job_id) values (1);\n"
                                   "select release_lock('merota');\n"));
    Result r = run({QStringLiteral("import-sql"), file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("statement 4 (line 4) refused"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("release_lock"))) << r.err.toStdString();
    EXPECT_EQ(state(), before);

    // The first statement here already creates a user, so the refusal names statement 1.
    writeFile(file, QStringLiteral("create user 'x'@'localhost' identified by 'y';\ngrant all on *.* to 'x'@'localhost';\n"));
    r = run({QStringLiteral("import-sql"), file});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("statement 1 (line 1) refused"))) << r.err.toStdString();
    EXPECT_EQ(rows("select count(*) from mysql.user where user = 'x'"), QStringList{QStringLiteral("0")});
}

// Waits until another connection runs a statement on the test database that
// writes a source table; false after `ms` milliseconds.
bool WaitForAWrite(const QSqlDatabase& db, int ms) {
    QElapsedTimer t;
    t.start();
    QSqlQuery q(db);
    while (t.elapsed() < ms) {
        // Another connection on this database must be running an insert, delete or truncate. The
        // query is repeated about every millisecond until the time is up.
        if (q.exec(QStringLiteral(
                "select count(*) from information_schema.processlist where id <> connection_id() and "
                "db = database() and (info like 'insert%' or info like 'delete%' or info like 'truncate%')")) &&
            q.next() && q.value(0).toInt() > 0)
            return true;
        QThread::msleep(1);
    }
    return false;
}

// kill -9 while an import of the big set over the small one writes the
// tables, at several moments into its writing: the tables hold the one set or
// the other, never a mix.
TEST_F(CliData, KilledImportLeavesTheOldOrTheNewTables) {
    // The big set's export is the new state and the small set the old one. Each run below starts
    // from the small set again.
    const QString big = generate(5, "big");
    const QString script = exportScript(dir_->filePath(QStringLiteral("big")));
    ASSERT_FALSE(script.isEmpty());
    const QString small = generate(3);
    int killed = 0;
    const int runs = 8;
    for (int k = 0; k < runs; ++k) {
        generate(3);
        QProcess* p = launch({QStringLiteral("import-sql"), script});
        ASSERT_TRUE(p->waitForStarted());
        // The kill comes 25 × k ms after the first write is seen, with k from 0 to 7. That is 0 to
        // 175 ms, so different points of the import are hit.
        ASSERT_TRUE(WaitForAWrite(db_->db(), 120000)) << "the import never wrote";
        QThread::msleep(static_cast<unsigned long>(25 * k));
        // A run that has already ended is not killed and is not counted. The state must be one of
        // the two either way.
        if (p->state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
            ++killed;
        }
        finish(p);
        // The server rolls back what the dropped connection left open; the
        // planning lock goes with the connection.
        const QString now = state();
        EXPECT_TRUE(now == small || now == big) << "killed " << 25 * k << " ms into the writing";
    }
    // At least one run must really have been killed, or nothing about interruption was shown.
    EXPECT_GT(killed, 0);
    std::printf("import-sql killed while writing: %d of %d runs\n", killed, runs);
    // A full import afterwards must still succeed and give the big set, so a killed run leaves
    // nothing behind that blocks the next one.
    const Result r = run({QStringLiteral("import-sql"), script});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(state(), big);
}

// kill -9 while a Start exports its plan over the plan of another start, at
// several moments into the export (the rows, the keys, the rename): m_Scheduled
// holds the one plan or the other, whole, and the next export goes through.
TEST_F(CliData, KilledPlanExportLeavesTheOldOrTheNewPlan) {
    generate(5, "big");
    const auto exportAt = [](const char* at) {
        return QStringList{QStringLiteral("start"), QStringLiteral("--at"), QString::fromLatin1(at),
                           QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve"),
                           QStringLiteral("--export")};
    };
    // The row count and the sum of one CRC32 per row over the plan's columns identify the plan's
    // content.
    const auto plan = [] {
        return rows("select count(*), sum(crc32(concat_ws(',', sh_op, sh_wp, sh_ma, sh_start, sh_stopMa, sh_stop))) "
                    "from m_Scheduled")
            .join(u' ');
    };
    const auto exported = [&](const char* at) {
        const Result r = run(exportAt(at));
        EXPECT_TRUE(r.code == 0 || r.code == 3) << r.err.toStdString();  // 3: conflicts left
        return plan();
    };
    // Two plans from different start times. They must differ, or the checks below could not tell
    // them apart.
    const QString later = exported("2026-01-12 06:00");
    const QString first = exported("2026-01-05 06:00");
    ASSERT_NE(first, later);
    int killed = 0;
    const int runs = 6;
    for (int k = 0; k < runs; ++k) {
        QProcess* p = launch(exportAt("2026-01-12 06:00"));
        ASSERT_TRUE(p->waitForStarted());
        QElapsedTimer t;
        t.start();
        bool exporting = false;
        QSqlQuery q(db_->db());
        // Polls until a statement mentions m_scheduled_new, the sign that the export has begun. It
        // also stops when the process ends or after two minutes.
        while (!exporting && t.elapsed() < 120000 && p->state() == QProcess::Running) {
            exporting = q.exec(QStringLiteral("select count(*) from information_schema.processlist where "
                                              "info like '%m_scheduled_new%'")) &&
                        q.next() && q.value(0).toInt() > 0;
            if (!exporting) QThread::msleep(1);
        }
        // The kill comes 15 × k ms later, with k from 0 to 5, that is 0 to 75 ms into the export.
        QThread::msleep(static_cast<unsigned long>(15 * k));
        if (p->state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(p->processId()), SIGKILL);
            ++killed;
        }
        finish(p);
        const QString now = plan();
        EXPECT_TRUE(now == first || now == later) << "killed " << 15 * k << " ms into the export: " << now.toStdString();
    }
    EXPECT_GT(killed, 0);
    std::printf("plan export killed: %d of %d runs\n", killed, runs);
    // Exporting the first plan again must work and give the same content. Neither m_scheduled_new
    // nor m_scheduled_old may remain.
    EXPECT_EQ(exported("2026-01-05 06:00"), first);
    EXPECT_EQ(rows("select count(*) from information_schema.tables where table_schema=database() and "
                   "table_name in ('m_scheduled_new','m_scheduled_old')"),
              QStringList{QStringLiteral("0")});
}

// export started while generate or import-sql replaces the big set: every
// export holds every table, as the writer found or left them.
TEST_F(CliData, ExportRacedByGenerateAndImportIsWhole) {
    generate(5, "big");
    const QString script = exportScript(dir_->filePath(QStringLiteral("base")));
    const int rounds = 12;
    int whole = 0;
    for (int k = 0; k < rounds; ++k) {
        // Even rounds regenerate the big set with a fresh seed, and odd rounds import the saved
        // script.
        QProcess* writer = k % 2 == 0 ? launch({QStringLiteral("generate"), QStringLiteral("big"),
                                                QStringLiteral("--seed"), QString::number(10 + k)})
                                      : launch({QStringLiteral("import-sql"), script});
        // The export starts only once the writer is writing, so the two runs overlap.
        EXPECT_TRUE(WaitForAWrite(db_->db(), 120000)) << "round " << k << ": the writer never wrote";
        const Result e = run({QStringLiteral("export"), dir_->filePath(QStringLiteral("race%1").arg(k))});
        const Result w = finish(writer);
        EXPECT_EQ(w.code, 0) << w.err.toStdString();
        ASSERT_EQ(e.code, 0) << e.err.toStdString();
        // The last printed line is the path of the export's script.
        QFile f(e.out.split(u'\n', Qt::SkipEmptyParts).last());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        bool all = true;
        // Each of these tables must have insert statements in the script. Missing ones would mean
        // the export caught the writer between tables.
        for (const char* t : {"tDays", "tHoliday", "tWorkplace", "tJob", "tNetwork", "tSequence", "tOperation"}) {
            const bool has = text.contains(QStringLiteral("insert into %1 (").arg(QLatin1String(t)));
            EXPECT_TRUE(has) << "round " << k << ": the export has no rows of " << t;
            all = all && has;
        }
        whole += all;
    }
    // The count is printed for the log. The expectations above already fail on any partial export.
    std::printf("export raced by generate / import-sql: %d of %d exports whole\n", whole, rounds);
}

TEST_F(CliTest, EditOpChangesOnlyWhatIsGivenAndExportsAfterTheEdit) {
    QSqlQuery q(db_->db());
    // An operation with a run-on time apart from its duration, so that a
    // duration of its own is told from one that follows.
    ASSERT_TRUE(q.exec(QStringLiteral("select opr_id, opr_ts, opr_td, opr_tij from toperation where opr_started=0 "
                                      "order by opr_id limit 1")) &&
                q.next());
    const int op = q.value(0).toInt();
    const int ts = q.value(1).toInt(), td = q.value(2).toInt(), tij = q.value(3).toInt();
    const QString id = QString::number(op);
    const QStringList start{QStringLiteral("--at"), QStringLiteral("2026-01-05 06:00"),
                            QStringLiteral("--schedule-sequences"), QStringLiteral("all"), QStringLiteral("--resolve")};

    // --td sets td + 45, and the comment is given with spaces around it. The start options with
    // --export make the same call plan and export after the edit.
    Result r = run(QStringList{QStringLiteral("edit-op"), id, QStringLiteral("--td"), QString::number(td + 45),
                               QStringLiteral("--comment"), QStringLiteral(" from the shell ")} +
                   start + QStringList{QStringLiteral("--export"), QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QJsonObject o = json(r);
    EXPECT_EQ(o.value(QStringLiteral("op")).toInt(), op);
    // Only td changed: ts and tij come back as they were.
    EXPECT_EQ(o.value(QStringLiteral("td")).toInt(), td + 45);
    EXPECT_EQ(o.value(QStringLiteral("ts")).toInt(), ts);
    EXPECT_EQ(o.value(QStringLiteral("tij")).toInt(), tij);
    EXPECT_EQ(o.value(QStringLiteral("exported_rows")).toInt(), fullPlan_);
    ASSERT_TRUE(q.exec(QStringLiteral("select sh_td, sh_ts from m_scheduled where sh_op=%1").arg(op)) && q.next());
    EXPECT_EQ(q.value(0).toInt(), td + 45);  // the export holds the edit
    EXPECT_EQ(q.value(1).toInt(), ts);
    // The comment is stored trimmed, while opr_td keeps its old value, because the duration edit
    // goes only into the plan.
    ASSERT_TRUE(q.exec(QStringLiteral("select opr_comment, opr_td from toperation where opr_id=%1").arg(op)) &&
                q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("from the shell"));
    EXPECT_EQ(q.value(1).toInt(), td);  // the source keeps its duration

    // A move of the start a day later.
    const QDateTime was = QDateTime::fromString(o.value(QStringLiteral("start")).toString(),
                                                QStringLiteral("yyyy-MM-dd HH:mm"));
    // One day after the start that the first edit's summary reported.
    const QString later = was.addDays(1).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    r = run(QStringList{QStringLiteral("edit-op"), id, QStringLiteral("--move-to"), later} + start +
            QStringList{QStringLiteral("--json")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(json(r).value(QStringLiteral("start")).toString(), later);
    // The move is a separate run without --td, so td is the source's own value again.
    EXPECT_EQ(json(r).value(QStringLiteral("td")).toInt(), td);

    // Refusals: nothing to change, both moves, an operation that is not there, a bad value.
    for (const QStringList& args :
         {QStringList{QStringLiteral("edit-op"), id},
          QStringList{QStringLiteral("edit-op"), id, QStringLiteral("--move-to"), later,
                      QStringLiteral("--move-stop-to"), later},
          QStringList{QStringLiteral("edit-op"), QStringLiteral("999999"), QStringLiteral("--td"), QStringLiteral("5")} +
              start,
          QStringList{QStringLiteral("edit-op"), id, QStringLiteral("--cap"), QStringLiteral("-1")},
          QStringList{QStringLiteral("edit-op"), QStringLiteral("--td"), QStringLiteral("5")}}) {
        // Each refused call exits 1 and says why on standard error.
        r = run(args);
        EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString() << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

}  // namespace
}  // namespace merota
