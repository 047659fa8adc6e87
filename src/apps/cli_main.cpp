// merota-cli: the engine from the shell, for automation and tests.
#include "cliargs.h"
#include "chartcommand.h"
#include "common/convert.h"
#include "common/enginetime.h"
#include "common/errorlog.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "db/connection.h"
#include "db/install.h"
#include "db/planninglock.h"
#include "db/settings.h"
#include "engine/exchange/dataexchange.h"
#include "engine/improve/improve.h"
#include "engine/core/jobunit.h"
#include "engine/core/planedit.h"
#include "engine/statistics/explain.h"
#include "engine/statistics/planreport.h"
#include "engine/statistics/verifier.h"
#include "engine/statistics/stagetimer.h"
#include "engine/schedule/startrun.h"
#include "engine/exchange/testdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <tuple>

#include <unistd.h>

using namespace merota;

namespace {

// Also the list of commands and the source of each command's help. CommandHelp reads the part
// after "Commands:" up to its first empty line, taking a line with exactly two leading spaces as a
// command's first line and deeper lines as its continuation. main refuses a command with no entry
// here as unknown.
const char* kUsage =
    "Usage: merota-cli [--dir DIR] [--yes|--no] [--lock-wait SECONDS] COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  init      create DIR with a default Merota.ini (local managed database server)\n"
    "            when it has none, connect, run the install and update scripts, and\n"
    "            print the server version and the tables found\n"
    "  config    print the configuration rows\n"
    "  generate small|big|extra [--seed N] [--scale N]\n"
    "            replace the source tables with generated test data (extra: add one\n"
    "            job with a joining network; big --scale N: N times the 500 jobs\n"
    "            and 300 workplaces)\n"
    "  import-jobshop FILE [--at \"YYYY-MM-DD hh:mm\"]\n"
    "            replace the source tables with a classic job-shop instance (first\n"
    "            line \"jobs machines\", then per job \"machine duration\" pairs):\n"
    "            one job per line released at --at (default today 06:00), machine\n"
    "            m on workplace m + 1 with capacity 1, working around the clock;\n"
    "            at most 8999 machines; the source tables are replaced all at once\n"
    "            or not at all\n"
    "  export [DIR]\n"
    "            every source table into DIR (default: Export under the program\n"
    "            folder): one CSV file per non-empty table and the SQL script\n"
    "            Export_<stamp>.sql that empties the nine tables and fills them again;\n"
    "            prints the files with their full paths, the script last\n"
    "  import-csv TABLE FILE [--sep CHAR] [--header] [--skip-first] [--all-fields]\n"
    "             [--append]\n"
    "            the lines of FILE into TABLE (one of the nine source tables, any\n"
    "            letter case), in one transaction that first deletes its rows\n"
    "            (--append keeps them). --sep: the separator (default \",\"; \"tab\"\n"
    "            for a tabulator, \"\" for one value per line); --header: the first\n"
    "            line names the columns; --skip-first: the first line is ignored;\n"
    "            otherwise the values fill the columns the data dialog shows (every\n"
    "            column with --all-fields). The file is UTF-8 (with or without a\n"
    "            byte-order mark), UTF-16 with a byte-order mark, or Windows-1250.\n"
    "            It prints how many rows were replaced. Refused lines go to\n"
    "            ErrImportCSV.log in the program folder and make the exit status 3;\n"
    "            when no line is imported the table keeps its rows (exit status 1)\n"
    "  import-sql FILE\n"
    "            import a script as export writes it (a relative FILE that is not\n"
    "            in the current directory is looked for in the program folder, where\n"
    "            export writes), all or nothing: only\n"
    "            truncate, delete from and insert of plain values into the nine\n"
    "            source tables (any letter case); any other statement is refused,\n"
    "            with its number and line, before anything runs. The statements\n"
    "            run in one transaction: a failure, or the program ended half way,\n"
    "            leaves the tables as they were\n"
    "  ops [--job ID] [--json]\n"
    "            the operations of the source tables (of one job with --job) in job,\n"
    "            sequence and position order: operation id (what edit-op takes), job,\n"
    "            sequence, position, workplace, ts, td, tij and name\n"
    "  check     copy the source tables into the working tables and check them;\n"
    "            prints the findings (or \"no findings\"), exit status 1 when there\n"
    "            are any, and writes MerotaDataValidationError.txt into DIR\n"
    "  start [--at \"YYYY-MM-DD hh:mm\"] [--days-filter XXXXXXXX] [--load NAME]\n"
    "        [--schedule-jobs all|ID,ID,...] [--schedule-sequences all|first-N]\n"
    "        [--resolve [--strategy all|by-start [--until-clear]]]\n"
    "        [--improve SECONDS [--seed N] [--threads N] [--iterations N]\n"
    "        [--accept-worse]]\n"
    "        [--save NAME] [--export]\n"
    "        [--json]\n"
    "            start-up and one Start (plan start and day filter from the options,\n"
    "            else from the stored configuration); then, in this order: load a\n"
    "            named save, bring jobs or sequences into the plan (conflicts are\n"
    "            detected; with --resolve sequences are resolved as \"OK - Schedule\"\n"
    "            does, or with --strategy by-start afterwards from the first\n"
    "            conflicting task, with --until-clear again while that lowers the\n"
    "            number of tasks in conflict), \"Improve plan\" for at most SECONDS\n"
    "            on --threads search threads (default 2 with two cores or more, else\n"
    "            1; with --threads 1 the same seed, default 1, and the same number\n"
    "            of iterations give the same plan, and --iterations N stops each\n"
    "            thread after N iterations; from a plan with conflicts, a\n"
    "            plan without them that is later on deadlines, lateness or plan\n"
    "            stop is taken only with --accept-worse), save the plan under a\n"
    "            name, export to\n"
    "            m_Scheduled; then a summary (with --json: figures, per stage wall\n"
    "            and processor milliseconds and the peak memory in KiB, and the\n"
    "            messages shown). --schedule-jobs refuses ids that are not jobs of\n"
    "            the Start; --export of an empty plan over an earlier export needs\n"
    "            --yes. A save NAME holds up to 200 characters; blanks around it are\n"
    "            dropped, and --load finds exactly that name (the newest save of\n"
    "            it when there are several). Tasks left in conflict after --resolve\n"
    "            or --improve are named on standard error (exit status 3), and so\n"
    "            are jobs that begin before the plan start (before_plan_start in\n"
    "            the JSON)\n"
    "  usage [start options] [--all-days] [--json]\n"
    "            a Start with the options of start, then the figures of \"Workplace\n"
    "            usage\": the used and working minutes per workplace and day over\n"
    "            the first 30 days (all of them written to v_wpusage; printed are\n"
    "            the days with working minutes, every day with --all-days) and the\n"
    "            plan usage\n"
    "            of the whole plan; nothing is computed while no job is in the plan\n"
    "  chart [start options] [--from \"YYYY-MM-DD hh:mm\"] [--row N] [--day-width N]\n"
    "        [--row-height N] [--size WxH] [--pix] [--no-highlight]\n"
    "        [--select BARNAME [--dependencies]]\n"
    "        (--png FILE | --pdf FILE | --json | --bench N | --bench-change N)\n"
    "            a Start as \"start\" runs it, then the chart as the main window\n"
    "            paints it for a window of client size WxH (default 1600x900), the\n"
    "            non-working time of every row shaded as after a default Start\n"
    "            (--no-highlight: not shaded): a picture, or with --json the layout\n"
    "            (geometry, row headers, every bar with its name, place and colours,\n"
    "            the job strip's bars, the waits it marks before the operations of\n"
    "            the selected job's deciding chain (strip_waits), the shaded\n"
    "            stretches, and the selected job's data and start-stop lines with\n"
    "            their colours), or with --bench N\n"
    "            the wall milliseconds of a full redraw and of one paint, per frame, or with\n"
    "            --bench-change N the operation of the bar in the middle of the view\n"
    "            shifted N times (an hour later, then back) and each shift's redraw\n"
    "            of the rows it changed timed against a full redraw\n"
    "  verify [start options] [--json]\n"
    "            a Start as \"start\" runs it, then the plan checked by the plan\n"
    "            verifier: working time, td/tij timing, precedence within and\n"
    "            between sequences, releases and the plan start, started operations\n"
    "            and locked jobs kept by --improve, capacity over time; deadline\n"
    "            overruns and deadline jobs before the plan start are reported.\n"
    "            Exit status 1 when a rule is broken\n"
    "  explain (JOB | --late) [start options] [--json]\n"
    "            a Start as \"start\" runs it, then why job JOB ends when it does (or\n"
    "            every job that ends after its due date, the latest first): the\n"
    "            chain of its operations that decides its finish, back from the one\n"
    "            that ends last through the predecessor that ends last, and for each\n"
    "            the minutes it worked and waited, and why: machine (behind which\n"
    "            operation), predecessor (its transport), calendar (night, weekend,\n"
    "            holiday, exception), release, fixed (started or locked), idle (the\n"
    "            plan left the workplace free). Work and waits add up to the finish\n"
    "            minus the chain's start; the lateness is the finish minus the due\n"
    "            date\n"
    "  edit-op OP [--ts N] [--td N] [--tij N] [--cap X] [--wp ID] [--comment TEXT]\n"
    "        [--move-to \"YYYY-MM-DD hh:mm\" | --move-stop-to \"YYYY-MM-DD hh:mm\"]\n"
    "        [start options] [--export] [--json]\n"
    "            a Start as \"start\" runs it with the same options, then operation\n"
    "            OP (in the plan) changed as \"Operation modification\" does: only\n"
    "            the fields given change (--wp 0: cooperation; an empty --comment\n"
    "            clears it) and the job is re-placed from the operation; --move-to\n"
    "            moves its start, --move-stop-to its machine stop to that time; one\n"
    "            history step; then the export when asked, and the operation's data\n"
    "\n"
    "Options:\n"
    "  --help      this text; COMMAND --help: the part about that command\n"
    "  --version   the program's version\n"
    "  --dir DIR   program folder holding Merota.ini (default: the current directory)\n"
    "  --yes/--no  answer to questions the engine asks (default: --no)\n"
    "  --lock-wait SECONDS\n"
    "              how long generate, import-jobshop, check and start wait while\n"
    "              another Merota plans on the same database (default: 10)\n"
    "\n"
    "Exit status:\n"
    "  0  the command did its work\n"
    "  1  the command failed or was refused (the reason is on standard error);\n"
    "     check: the data has findings\n"
    "  2  no command, an unknown one, or an option or argument it does not know\n"
    "  3  the command ran to its end, but an error message was shown on the way,\n"
    "     or a resolution or Improve plan left tasks in conflict\n"
    "  4  another Merota is planning on this database (nothing was changed)\n";

// Exit status of a command during which an error box was shown.
constexpr int kExitErrorShown = 3;
// Exit status when another program holds the planning lock.
constexpr int kExitLockBusy = 4;

// How long a command waits for the planning lock (--lock-wait).
int gLockWaitSeconds = kPlanningLockWaitSeconds;

// The fixed operations as they stood before "Improve plan": the verifier
// checks that it kept them.
std::optional<PlanFixedTimes> gFixedBeforeImprove;

// A command asked to resolve conflicts and left some: it ran to its end, but
// not to what was asked of it.
bool gConflictsLeft = false;

// Another Merota plans on the database: the command ends before it changed anything.
class LockBusy : public std::runtime_error {
public:
    // Keeps the text as a QString as well, so main prints it in the local encoding as given rather
    // than through what().
    explicit LockBusy(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

// Every box goes to standard error as before, and is kept: an error box makes
// the exit status non-zero, and --json lists what was shown.
class CliSink : public MessageSink {
public:
    // The --yes or --no answer goes to the standard-error sink, which prints each box and answers
    // questions with it.
    explicit CliSink(bool answer) : stderr_(answer) {}
    bool show(BoxKind kind, const QString& text) override {
        // The box is printed and answered first, then recorded; the answer is handed back
        // unchanged.
        const bool answer = stderr_.show(kind, text);
        shown.push_back({kind, text});
        // Only error boxes count; warnings and the rest are kept for --json but leave the exit
        // status alone.
        errors += kind == BoxKind::Error;
        return answer;
    }
    std::vector<RecordingSink::Box> shown;
    int errors = 0;

private:
    StderrSink stderr_;
};

// Empty until main installs the sink after the global options are read; shownMessages checks for
// that, and main's final status check relies on it being set by then.
std::shared_ptr<CliSink>& cliSink() {
    static std::shared_ptr<CliSink> sink;
    return sink;
}

// Each box shown so far, as its caption and text, for the messages list of --json; empty when no
// sink has been installed.
QJsonArray shownMessages() {
    QJsonArray list;
    if (!cliSink()) return list;
    for (const auto& box : cliSink()->shown)
        list.append(QJsonObject{{QStringLiteral("kind"), boxCaption(box.kind)}, {QStringLiteral("text"), box.text}});
    return list;
}

// Exit status 1 with the reason on standard error: the commands' common way to refuse.
int fail(const QString& reason) {
    std::fprintf(stderr, "merota-cli: %s\n", reason.toLocal8Bit().constData());
    return 1;
}

// The command being run, for the hint after a mistake.
QString gCommand;

// A mistake in how the program was called: one line and where to read more,
// exit status 2 like an unknown command.
int usageError(const QString& reason) {
    // With no command known yet the hint points at the general help, otherwise at the command's
    // own, e.g. "see merota-cli start --help".
    const QString hint = gCommand.isEmpty() ? QStringLiteral("see merota-cli --help")
                                            : QStringLiteral("see merota-cli %1 --help").arg(gCommand);
    std::fprintf(stderr, "merota-cli: %s (%s)\n", reason.toLocal8Bit().constData(), hint.toLocal8Bit().constData());
    return 2;
}

// Whether the first leftover begins with a dash decides the wording; every leftover is listed, so
// {"--foo", "x"} gives "unknown option --foo x".
int unknownArguments(const QStringList& rest) {
    const bool option = !rest.isEmpty() && rest.first().startsWith(QLatin1Char('-'));
    return usageError(QStringLiteral("%1 %2").arg(option ? QStringLiteral("unknown option") : QStringLiteral("unexpected argument"),
                                                  rest.join(u' ')));
}

// The part of the usage text about one command: its lines under "Commands:",
// from its name to the next command.
QString CommandHelp(const QString& command) {
    // Empty when the command is not found; main takes that as an unknown command.
    const QStringList lines = QString::fromLatin1(kUsage).split(u'\n');
    QString help;
    bool commands = false, inside = false;
    for (const QString& line : lines) {
        if (!commands) {
            // Lines before the "Commands:" heading are skipped, the heading included.
            commands = line == QLatin1String("Commands:");
            continue;
        }
        // The blank line before "Options:" ends the commands, so a word that appears only among
        // the options never matches.
        if (line.isEmpty()) break;
        // Exactly two spaces and then a character: a command's first line. Continuation lines have
        // more spaces and never match.
        const bool starts = line.startsWith(QLatin1String("  ")) && line.size() > 2 && line[2] != u' ';
        if (starts) {
            // The next command after the one asked for ends its part.
            if (inside) break;
            // The first word after the indent is the command's name: "  generate small|big|extra
            // ..." gives "generate".
            inside = line.mid(2).section(u' ', 0, 0) == command;
        }
        // Kept without the two-space indent.
        if (inside) help += line.mid(2) + u'\n';
    }
    return help;
}

// Wall time since the program began: the whole run of a command.
QElapsedTimer& runTimer() {
    // Started first thing in main; run_ms in the summary of start reads it.
    static QElapsedTimer timer;
    return timer;
}

QTextStream& out() {
    // One stream for the commands' output. It buffers, so commands flush it before returning,
    // keeping their output whole and in order next to the help that main prints through stdio.
    static QTextStream stream(stdout);
    return stream;
}

// Options after the command: "--name value" pairs and bare flags.
class Options {
public:
    // Each getter removes what it takes, so rest() ends with only what nobody asked for.
    // positional() takes whatever comes first at the moment of the call, options included, so
    // callers take their options first when positionals may stand anywhere.
    explicit Options(QStringList args) : args_(std::move(args)) {}
    std::optional<QString> value(const char* name) { return TakeOption(args_, name); }
    // Removes every copy: a flag given twice is one flag.
    bool flag(const char* name) { return args_.removeAll(QString::fromLatin1(name)) > 0; }
    QString positional() { return args_.isEmpty() ? QString() : args_.takeFirst(); }
    // Whatever nobody asked for: a mistake of the caller.
    QStringList rest() const { return args_; }

private:
    QStringList args_;
};

// The program folder with Merota.ini, as the desktop program would find it.
bool prepareFolder(const QString& dir, bool create, QString* error) {
    // mkpath also succeeds when the folder already exists.
    if (create && !QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    // Both modes look at this file: reading needs it present, and init writes it only when it is
    // missing.
    const QString ini = QDir(dir).filePath(QStringLiteral("Merota.ini"));
    // Without the settings file nothing can connect: say what to do instead
    // of letting the connection fail on a file that is not there.
    if (!create && !QFileInfo(ini).isFile()) {
        *error = QStringLiteral("no Merota.ini in %1: run `merota-cli --dir %1 init` or pass --dir").arg(dir);
        return false;
    }
    // An existing Merota.ini is never overwritten: init on a configured folder keeps its settings.
    if (create && !QFile::exists(ini)) {
        // Written aside and renamed: a second init at the same moment reads
        // the whole file or none, never an empty one.
        QSaveFile f(ini);
        if (!f.open(QIODevice::WriteOnly) || f.write(DefaultSettingsText(QStringLiteral("db")).toUtf8()) < 0 ||
            !f.commit()) {
            *error = QStringLiteral("cannot write %1").arg(ini);
            return false;
        }
    }
    return true;
}

// Connected engine of one command: start-up as far as the desktop program's
// first activation goes before its first Start.
class Session {
public:
    // What may write the working, result or source tables plans: it holds the
    // planning lock for its whole run.
    enum Access { kReads, kPlans };
    // Planning is the default; only commands that pass kReads skip the lock.
    explicit Session(QString dir, Access access = kPlans) : dir_(std::move(dir)), access_(access) {}
    // Runs before any member is destroyed, so the engine lets go of the connection's database
    // while both still exist.
    ~Session() { engine.setDatabase(QSqlDatabase()); }
    // Not copyable: the progress callback set in open captures this.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The order matters: folder, connection, planning lock, database update, then the engine. For
    // a planning session the update runs only after the lock is held, so it changes nothing while
    // another program plans.
    bool open(QString* error) {
        QString e;
        if (!prepareFolder(dir_, false, &e)) {
            *error = e;
            return false;
        }
        if (!connection.ConnectDatabase(dir_)) {
            *error = QStringLiteral("cannot connect to the database");
            return false;
        }
        if (access_ == kPlans) {
            QString lockError;
            switch (TakePlanningLock(connection.db(), connection.fServer(), connection.settings().database,
                                     gLockWaitSeconds, &lockError)) {
                case LockOutcome::Held: break;
                // Busy is thrown rather than answered, so it reaches main from whichever command
                // opened the session and gives exit status 4.
                case LockOutcome::Busy: throw LockBusy(lockError);
                // A lock attempt that failed outright is an ordinary refusal, status 1.
                case LockOutcome::Failed: *error = lockError; return false;
            }
        }
        UpdateDatabase(connection, dir_);
        engine.setDatabase(connection.db(), connection.fServer());
        // One line per stage on standard error, in words, and within a long
        // stage how far it got every few seconds: long work shows where it is.
        // The steps inside a stage stay quiet.
        engine.setProgress([this](const QString& stage, int done, int total) {
            const QString label = StageLabel(stage);
            // Stages without a label stay silent.
            if (label.isEmpty()) return;
            // A new stage restarts the three-second clock; its name is printed once per run.
            if (label != lastStage_) {
                lastStage_ = label;
                sinceLine_.start();
                // A Start returns to some stages (the layering, the loading of
                // the jobs); their line is not written a second time.
                if (!announced_.contains(label)) {
                    announced_.insert(label);
                    std::fprintf(stderr, "merota-cli: %s\n", label.toLocal8Bit().constData());
                }
                return;
            }
            // Within a stage a count line is printed only part way through (0 < done < total) and
            // at most every 3 seconds: 12 of 40 after 3.2 s is printed, the next not before
            // another 3 s.
            if (total <= 0 || done <= 0 || done >= total || sinceLine_.elapsed() < 3000) return;
            sinceLine_.start();
            std::fprintf(stderr, "merota-cli: %s %d/%d\n", label.toLocal8Bit().constData(), done, total);
        });
        return true;
    }

    Connection connection;
    TF_JobUnit engine;

private:
    QString dir_;
    Access access_;
    QString lastStage_;
    QSet<QString> announced_;
    QElapsedTimer sinceLine_;
};

// Creates the folder and Merota.ini when needed and lays down the install script for a MySQL
// server. It then connects without the planning lock and prints what it found; an empty table list
// fails with status 1 even though the connection worked.
int cmdInit(const QString& dir) {
    QString error;
    if (!prepareFolder(dir, true, &error)) return fail(error);
    QFile ini(QDir(dir).filePath(QStringLiteral("Merota.ini")));
    if (!ini.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(ini.fileName()));
    const DbSettings settings = ParseSettingsText(QString::fromUtf8(ini.readAll()));
    // The install script is idempotent: laying it down again makes init repair a
    // database whose tables were dropped. A file without a server section or
    // with a name that cannot be used is reported by the connection.
    if (settings.server == kServerMySql && DatabaseNameProblem(settings.database, settings.server).isEmpty() &&
        !WriteInstallScript(dir, settings.database, &error))
        return fail(error);

    // A reading session: no planning lock.
    Session s(dir, Session::kReads);
    // The table list below says what the install did.
    s.connection.setInstallQuiet(true);
    if (!s.open(&error)) return fail(error);
    QSqlQuery q(s.connection.db());
    // A query that runs but returns no row fails the same way as one that does not run.
    if (!q.exec(QStringLiteral("select version()")) || !q.next())
        return fail(QStringLiteral("cannot read the server version: ") + q.lastError().text());
    out() << "server: " << q.value(0).toString() << '\n';
    // Only with a managed server: its data folder.
    if (s.connection.managedServer()) out() << "managed server: " << s.connection.managedServer()->datadir() << '\n';
    out() << "database: " << s.connection.db().databaseName() << '\n';
    QStringList tables = s.connection.db().tables(QSql::Tables);
    // Sorted, so the output does not depend on the order the server lists tables in.
    tables.sort();
    out() << "tables (" << tables.size() << "): " << tables.join(QStringLiteral(", ")) << '\n';
    out().flush();
    if (tables.isEmpty()) return fail(QStringLiteral("the database %1 has no tables").arg(s.connection.db().databaseName()));
    return 0;
}

int cmdConfig(const QString& dir) {
    Session s(dir, Session::kReads);
    QString error;
    if (!s.open(&error)) return fail(error);
    QSqlQuery q(s.connection.db());
    // Tab-separated code, name and value, ordered by code.
    if (!q.exec(QStringLiteral("select cf_code, cf_name, cf_value from tconfig order by cf_code")))
        return fail(QStringLiteral("cannot read tconfig: ") + q.lastError().text());
    while (q.next())
        out() << q.value(0).toString() << '\t' << q.value(1).toString() << '\t' << q.value(2).toString() << '\n';
    out().flush();
    return 0;
}

// The set's name must be the first argument after the command: it is taken before the options.
int cmdGenerate(const QString& dir, Options& opts) {
    const QString which = opts.positional();
    std::optional<QString> seedText = opts.value("--seed");
    std::optional<QString> scaleText = opts.value("--scale");
    // Leftovers are refused with status 2 before any connection is made.
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    if (which != QLatin1String("small") && which != QLatin1String("big") && which != QLatin1String("extra"))
        return fail(QStringLiteral("generate needs small, big or extra"));
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    // Without --seed the generator keeps its own default seed.
    TestDataRandom random;
    if (seedText) {
        bool ok = false;
        const uint seed = seedText->toUInt(&ok);
        if (!ok) return fail(QStringLiteral("--seed needs a number"));
        random.seed(seed);
    }
    int scale = 1;
    if (scaleText) {
        bool ok = false;
        scale = scaleText->toInt(&ok);
        // The range is checked before the set, so "small --scale 0" reports the range.
        if (!ok || scale < 1 || scale > 1000) return fail(QStringLiteral("--scale needs a number from 1 to 1000"));
        if (which != QLatin1String("big")) return fail(QStringLiteral("--scale applies to the big set only"));
    }
    // One transaction: an export meanwhile reads the old set or the new one.
    if (which == QLatin1String("small")) {
        // Sizes: 300 workplaces and 500 jobs times scale, e.g. --scale 3 gives 900 workplaces and
        // 1500 jobs.
        InOneGeneratorTransaction(s.engine, QStringLiteral("generate small"), [&] {
            s.engine.Gen_Days();
            s.engine.Gen_machines();
            s.engine.Gen_Jobs(random);
        });
    } else if (which == QLatin1String("big")) {
        InOneGeneratorTransaction(s.engine, QStringLiteral("generate big"), [&] {
            s.engine.BigGen_Days();
            s.engine.BigGen_machines(300 * scale);
            s.engine.BigGen_Jobs(random, 500 * scale, 300 * scale);
        });
    } else {
        // extra adds one job to the tables as they are, outside the transaction wrapper used for
        // the full sets.
        s.engine.addExtraJob(random);
    }
    QSqlQuery q(s.connection.db());
    // Counts after the change; a table whose count fails is left out of the output.
    for (const char* table : {"tdays", "tholiday", "tworkplace", "tjob", "tnetwork", "tsequence", "toperation"}) {
        if (q.exec(QStringLiteral("select count(*) from ") + QString::fromLatin1(table)) && q.next())
            out() << table << ": " << q.value(0).toInt() << '\n';
    }
    out().flush();
    return 0;
}

int cmdExport(const QString& dir, Options& opts) {
    QString folder = opts.positional();
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    if (folder.isEmpty()) folder = QDir(dir).filePath(QStringLiteral("Export"));
    // Full paths: the default folder is the program folder's, not the caller's.
    folder = QDir(folder).absolutePath();
    Session s(dir, Session::kReads);
    QString error;
    if (!s.open(&error)) return fail(error);
    ExportResult result;
    if (!ExportAllTables(s.connection.db(), folder, QDateTime::currentDateTime(), s.connection.fServer() != kServerMsSql,
                         &result, &error))
        return fail(QStringLiteral("export failed: ") + error);
    // Each CSV path first, then the script's path last, as the usage promises.
    for (const QString& f : result.csvFiles) out() << f << '\n';
    out() << result.script << '\n';
    out().flush();
    return 0;
}

int cmdImportCsv(const QString& dir, Options& opts) {
    CsvOptions options;
    // Cleared first; the flag below sets it again.
    options.skipFirst = false;
    if (const std::optional<QString> sep = opts.value("--sep")) {
        // "tab" in any case, or the two characters \t, mean a tabulator; a single character or
        // none is taken as it is, and "--sep ';;'" is refused.
        if (sep->compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || *sep == QLatin1String("\\t"))
            options.separator = QStringLiteral("\t");
        else if (sep->size() <= 1)
            options.separator = *sep;
        else
            return fail(QStringLiteral("--sep needs one character, \"tab\" or \"\""));
    }
    options.header = opts.flag("--header");
    options.skipFirst = opts.flag("--skip-first");
    options.allFields = opts.flag("--all-fields");
    const bool append = opts.flag("--append");
    // Taken after every option, so the table and the file may stand before or after them; the
    // table comes first, the file second.
    const QString tableName = opts.positional();
    const QString file = opts.positional();
    // A missing table or file fails with status 1, not the usage status.
    if (tableName.isEmpty() || file.isEmpty()) return fail(QStringLiteral("import-csv needs a table and a file"));
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    const SourceTable* table = FindSourceTable(tableName);
    if (!table) {
        QStringList names;
        for (const SourceTable& t : SourceTables()) names << t.name;
        // The refusal lists the valid table names.
        return fail(QStringLiteral("%1 is not a source table (%2)").arg(tableName, names.join(QStringLiteral(", "))));
    }
    // The file is checked before connecting, so a wrong path never takes the planning lock.
    if (!QFileInfo::exists(file)) return fail(QStringLiteral("File not exists: ") + file);
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    CsvImportResult result;
    const QString log = QDir(dir).filePath(QString::fromLatin1(kCsvErrorLog));
    // Without --append the import deletes the table's rows first; on failure the table stays as it
    // was, as the message says.
    if (!ImportCsvFile(s.connection.db(), *table, file, options, !append, log, &result, &error)) {
        if (result.failed > 0) error += QStringLiteral(" (%1 lines refused, see %2)").arg(result.failed).arg(log);
        return fail(QStringLiteral("import of %1 failed, %2 is unchanged: %3").arg(file, table->name, error));
    }
    if (!append)
        out() << table->name << ": " << result.replaced << " rows replaced by " << result.imported
              << " lines imported, " << result.failed << " refused\n";
    else
        out() << table->name << ": " << result.imported << " lines imported, " << result.failed << " refused\n";
    out().flush();
    // After the counts are printed, refused lines raise an error box, which main turns into exit
    // status 3.
    if (result.failed > 0) ErrorBox(QStringLiteral("Import errors, file: ") + log + QStringLiteral("\n") + result.errors.trimmed());
    return 0;
}

int cmdImportSql(const QString& dir, Options& opts) {
    QString file = opts.positional();
    if (file.isEmpty()) return fail(QStringLiteral("import-sql needs a file"));
    // export writes into the program folder: the name it printed relative to
    // that folder works from anywhere.
    if (QFileInfo(file).isRelative() && !QFileInfo::exists(file) && QFileInfo::exists(QDir(dir).filePath(file)))
        file = QDir(dir).filePath(file);
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    // Checked after the fallback to the program folder, so a relative path found only there is
    // accepted.
    if (!QFileInfo::exists(file)) return fail(QStringLiteral("File not exists: ") + file);
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    // The script's rules and its all-or-nothing transaction belong to ImportSqlFile; here only its
    // failure is reported.
    if (!ImportSqlFile(s.connection.db(), file, &error))
        return fail(QStringLiteral("import-sql of %1 failed: %2").arg(file, error));
    out() << "OK\n";
    out().flush();
    return 0;
}

int cmdOps(const QString& dir, Options& opts) {
    const std::optional<QString> jobText = opts.value("--job");
    const bool json = opts.flag("--json");
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    // 0 stands for every job.
    int job = 0;
    if (jobText) {
        bool ok = false;
        job = jobText->toInt(&ok);
        if (!ok) return fail(QStringLiteral("--job needs a job id, not \"%1\"").arg(*jobText));
    }
    Session s(dir, Session::kReads);
    QString error;
    if (!s.open(&error)) return fail(error);
    QSqlQuery q(s.connection.db());
    // Operations are left-joined to sequence and network, so one without them still appears, with
    // a null job that prints as 0; such rows match only when :job is 0.
    q.prepare(QStringLiteral("select opr_id, net_job_id, opr_seq_id, opr_ix, opr_wkp_id, opr_ts, opr_td, opr_tij, "
                             "coalesce(opr_name, '') from toperation "
                             "left join tsequence on seq_id = opr_seq_id left join tnetwork on net_id = seq_net_id "
                             "where :job = 0 or net_job_id = :job2 order by net_job_id, opr_seq_id, opr_ix, opr_id"));
    // The same value is bound twice, once for each named placeholder in the query.
    q.bindValue(QStringLiteral(":job"), job);
    q.bindValue(QStringLiteral(":job2"), job);
    if (!q.exec()) return fail(QStringLiteral("cannot read the operations: ") + q.lastError().text());
    // Names of the first eight columns in select order; the ninth, the name, is text.
    static const char* const kFields[] = {"op", "job", "seq", "ix", "wp", "ts", "td", "tij"};
    QJsonArray rows;
    int count = 0;
    // The header appears only in the text form.
    if (!json) out() << "op\tjob\tseq\tix\twp\tts\ttd\ttij\tname\n";
    while (q.next()) {
        ++count;
        if (json) {
            QJsonObject row;
            for (int i = 0; i < 8; ++i) row[QLatin1String(kFields[i])] = q.value(i).toInt();
            row[QLatin1String("name")] = q.value(8).toString();
            rows.append(row);
        } else {
            for (int i = 0; i < 8; ++i) out() << q.value(i).toInt() << '\t';
            out() << q.value(8).toString() << '\n';
        }
    }
    // JSON is written in one piece once the query is read, indented; the text form was streamed
    // row by row.
    if (json) out() << QJsonDocument(rows).toJson(QJsonDocument::Indented);
    out().flush();
    // A job asked for that has no rows fails with status 1, after the empty listing is printed.
    if (count == 0 && job != 0) return fail(QStringLiteral("job %1 has no operations").arg(job));
    return 0;
}

// A planning session: the copy writes the working tables, so it takes the lock.
int cmdCheck(const QString& dir) {
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    // The findings come as the engine's error box: keep it and print it as the result.
    auto recorder = std::make_shared<RecordingSink>();
    bool clean = false;
    {
        // Scoped to the three engine calls below: the boxes they show are collected in recorder
        // and printed as the result afterwards.
        ScopedMessageSink guard(recorder);
        s.engine.CopyData(0);
        s.engine.InitCPM(0);
        // Copy, then the CPM set-up, then the validation, in that order.
        clean = s.engine.ValidData(dir);
    }
    // A person reads the words of a finding first, its numbers last.
    for (const auto& box : recorder->boxes) out() << boxCaption(box.kind) << ": " << ReadableFindings(box.text) << '\n';
    // Both are needed: any box counts as a finding even when ValidData answers true, so a warning
    // alone gives status 1.
    const bool passed = clean && recorder->boxes.empty();
    // Silence would leave the caller wondering whether the check ran at all.
    if (passed) out() << "no findings\n";
    out().flush();
    return passed ? 0 : 1;
}

// Live tasks marked as exceeding their workplace's capacity.
int ConflictTasks(const TF_JobUnit& e) {
    // A task counts when both active and konflikt are 1; true adds 1.
    int n = 0;
    for (const TWppRec& row : e.plan().fSchedule.wpp)
        for (const TTaskRec& task : row.task) n += task.active == 1 && task.konflikt == 1;
    return n;
}

// An engine minute as --at takes it.
QString MinuteText(std::int32_t m) {
    // The wall-clock form of the minute, in the "yyyy-MM-dd HH:mm" form that parseAt reads back.
    return WallClockOfMin(m).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// plan_stop appears twice: as text for people and as the engine minute for scripts.
QJsonObject ObjectiveJson(const ImproveObjective& o) {
    return {{QStringLiteral("fixed_overrun_minutes"), static_cast<double>(o.fixedOverrun)},
            {QStringLiteral("deadline_excess_minutes"), static_cast<double>(o.deadlineExcess)},
            {QStringLiteral("lateness_minutes"), static_cast<double>(o.lateness)},
            {QStringLiteral("plan_stop"), MinToStr(o.planStop)},
            {QStringLiteral("plan_stop_minute"), o.planStop},
            {QStringLiteral("sum_finish_minutes"), static_cast<double>(o.sumFinish)}};
}

// The objective in words, for a message.
QString ObjectiveText(const ImproveObjective& o) {
    // English grouping: 12345 minutes prints as "12,345". The deadline part appears only when
    // deadlines were overrun.
    const QLocale en(QLocale::English);
    QString t = QStringLiteral("lateness %1 min, plan stop %2")
                    .arg(en.toString(static_cast<qlonglong>(o.lateness)), MinuteText(o.planStop));
    if (o.deadlineExcess > 0)
        t += QStringLiteral(", deadlines overrun by %1 min").arg(en.toString(static_cast<qlonglong>(o.deadlineExcess)));
    return t;
}

// What "Improve plan" did: the objective before and after, the work done.
QJsonObject ImproveJson(const ImproveResult& r, std::uint64_t seed, int threads) {
    // evaluations_per_second: 50000 evaluations in 2000 ms give 25000, and 0 ms gives 0 instead of
    // a division by zero. The seed goes out as a string, because a 64-bit seed can exceed the
    // integers a JSON number holds exactly (2^53).
    return {{QStringLiteral("before"), ObjectiveJson(r.before)},
            {QStringLiteral("after"), ObjectiveJson(r.after)},
            {QStringLiteral("improved"), r.improved},
            {QStringLiteral("worse_without_conflicts"), r.worseWithoutConflicts},
            {QStringLiteral("taken"), r.takes()},
            {QStringLiteral("start_conflicts"), r.startConflicts},
            {QStringLiteral("cancelled"), r.cancelled},
            {QStringLiteral("operations"), r.operations},
            {QStringLiteral("lateness_floor_minutes"), static_cast<double>(r.latenessFloor)},
            {QStringLiteral("iterations"), static_cast<double>(r.iterations)},
            {QStringLiteral("evaluations"), static_cast<double>(r.evaluations)},
            {QStringLiteral("evaluations_per_second"),
             r.ms > 0 ? std::round(1000.0 * static_cast<double>(r.evaluations) / static_cast<double>(r.ms)) : 0.0},
            {QStringLiteral("ms"), static_cast<double>(r.ms)},
            {QStringLiteral("seed"), QString::number(seed)},
            {QStringLiteral("threads"), threads}};
}

// Jobs that begin before the plan start, for scripts.
QJsonArray EarlyJobsJson(const TF_JobUnit& e) {
    QJsonArray list;
    // One entry per job that begins before the plan start, with its start and how many minutes
    // before it lies.
    for (const EarlyJob& j : JobsBeforePlanStart(e))
        list.append(QJsonObject{{QStringLiteral("job"), j.job},
                                {QStringLiteral("name"), j.name},
                                {QStringLiteral("start"), MinuteText(j.start)},
                                {QStringLiteral("minutes_before"), j.minutes}});
    return list;
}

// The summary of `start` for a person; the JSON form holds the same figures
// for scripts.
QString StartSummaryText(const TF_JobUnit& e, const QJsonObject& s) {
    const QLocale en(QLocale::English);
    // An integer figure of the summary with English grouping; a missing key reads as 0.
    auto n = [&](const char* key) { return en.toString(s.value(QLatin1String(key)).toInteger()); };
    QString t;
    QTextStream o(&t);
    o << "Plan start " << MinuteText(e.plan().fSchedule.pStart) << ", plan stop "
      << MinuteText(e.plan().fSchedule.pStop);
    // The makespan is shown only with tasks in the plan.
    if (s.value(QLatin1String("tasks")).toInt() > 0)
        o << " (" << n("makespan_minutes") << " minutes after the start)";
    o << '\n';
    o << "Jobs: " << n("jobs") << " loaded of " << n("source_jobs") << " in the source tables, "
      << n("scheduled_jobs") << " in the plan\n";
    o << "Network: " << n("arcs") << " sequences with " << n("operations") << " operations on "
      << n("workplaces") << " workplaces; " << n("sequences") << " rows in the scheduling list\n";
    o << "Plan: " << n("tasks") << " tasks, " << n("conflict_tasks") << " of them in conflict";
    if (s.value(QLatin1String("tasks")).toInt() > 0)
        o << "; workplaces busy " << n("busy_minutes") << " minutes, utilisation "
          << en.toString(100 * s.value(QLatin1String("utilisation")).toDouble(), 'f', 1) << " %";
    o << '\n';
    // Present only when --improve ran.
    if (s.contains(QLatin1String("improve"))) {
        const QJsonObject im = s.value(QLatin1String("improve")).toObject();
        const auto fig = [&](const char* which) {
            const QJsonObject x = im.value(QLatin1String(which)).toObject();
            return QStringLiteral("lateness %1 min, plan stop %2, job finishes %3")
                .arg(en.toString(x.value(QLatin1String("lateness_minutes")).toInteger()),
                     x.value(QLatin1String("plan_stop")).toString(),
                     en.toString(x.value(QLatin1String("sum_finish_minutes")).toInteger()));
        };
        const bool worse = im.value(QLatin1String("worse_without_conflicts")).toBool();
        // "improved" comes first; otherwise a later plan without conflicts is reported as taken or
        // not, and anything else as no better plan.
        const char* outcome = im.value(QLatin1String("improved")).toBool() ? "improved"
                              : !worse                                    ? "no better plan found"
                              : im.value(QLatin1String("taken")).toBool()
                                  ? "a plan without conflicts, later than the plan with them, taken as asked"
                                  : "a plan without conflicts, later than the plan with them, not taken";
        o << "Improve plan: " << outcome
          << " in " << en.toString(im.value(QLatin1String("iterations")).toInteger()) << " iterations ("
          << en.toString(im.value(QLatin1String("evaluations_per_second")).toInteger())
          << " plans evaluated a second)\n  before: " << fig("before") << "\n  after:  " << fig("after") << '\n';
    }
    // Present only with --export.
    if (s.contains(QLatin1String("exported_rows")))
        o << "Exported: " << n("exported_rows") << " operations to m_Scheduled\n";
    // A false copy_ok or layering_ok adds a pointer to the messages already shown.
    if (!s.value(QLatin1String("copy_ok")).toBool())
        o << "The copy of the source tables reported errors: see the messages above.\n";
    if (!s.value(QLatin1String("layering_ok")).toBool())
        o << "The ordering of the job networks reported errors: see the messages above.\n";
    QStringList stages;
    // Each stage's wall time, under its readable label when it has one, else under its raw name.
    for (const auto& st : e.plan().fStageMs) {
        const QString label = StageLabel(st.stage);
        stages << QStringLiteral("%1 %2 ms").arg(label.isEmpty() ? st.stage : label).arg(en.toString(st.ms));
    }
    o << "Time: " << en.toString(s.value(QLatin1String("run_ms")).toInteger()) << " ms in all";
    if (!stages.isEmpty()) o << " (" << stages.join(QStringLiteral("; ")) << ')';
    o << '\n';
    return t;
}

// A date outside the calendar's range, for `option`: the refusal; else empty.
QString OutOfRange(const char* option, const QDateTime& at) {
    // An empty answer means accepted; callers test isEmpty.
    if (InPlanDateRange(at.date())) return {};
    return QStringLiteral("%1 %2 lies outside the dates the calendar covers (%3)")
        .arg(QString::fromLatin1(option), at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), PlanDateRangeText());
}

// A wall-clock time, held in UTC: an hour that the local clock skips in spring is still a time.
std::optional<QDateTime> parseAt(const QString& text) {
    // Date and time separated by blanks, extra blanks allowed: " 2024-03-31  02:30 " parses, while
    // "2024-03-31T02:30" is a single part and is refused.
    const QStringList parts = text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2) return std::nullopt;
    const QDate date = QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd"));
    const QTime time = QTime::fromString(parts[1], QStringLiteral("HH:mm"));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

int cmdImportJobShop(const QString& dir, Options& opts) {
    const QString file = opts.positional();
    const std::optional<QString> at = opts.value("--at");
    if (file.isEmpty()) return fail(QStringLiteral("import-jobshop needs a file"));
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    // The default release: today at 06:00, by the local date.
    QDateTime release(QDate::currentDate(), QTime(6, 0));
    if (at) {
        const std::optional<QDateTime> parsed = parseAt(*at);
        if (!parsed) return fail(QStringLiteral("--at needs \"YYYY-MM-DD hh:mm\", not \"%1\"").arg(*at));
        // The range is checked before the file is read.
        if (const QString e = OutOfRange("--at", *parsed); !e.isEmpty()) return fail(e);
        release = *parsed;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
    JobShopInstance instance;
    QString error;
    // The file is parsed before connecting, so a bad file never takes the lock.
    if (!ParseJobShop(QString::fromUtf8(f.readAll()), &instance, &error))
        return fail(QStringLiteral("%1: %2").arg(file, error));
    Session s(dir);
    if (!s.open(&error)) return fail(error);
    // The parsed instance goes to the source tables only after the session holds the lock.
    s.engine.ImportJobShop(instance, release);
    std::size_t operations = 0;
    // The operation count is the sum of every job's route length.
    for (const auto& route : instance.route) operations += route.size();
    out() << QFileInfo(file).completeBaseName() << ": " << instance.jobs << " jobs, " << instance.machines
          << " machines, " << operations << " operations, released "
          << release.toString(QStringLiteral("yyyy-MM-dd HH:mm")) << '\n';
    out().flush();
    return 0;
}

// after, when set, takes over from the summary once the plan stands.
int cmdStart(const QString& dir, Options& opts, const std::function<int(TF_JobUnit&)>& after = {}) {
    // Every option is taken before any check, so the leftover test below sees only what start does
    // not know.
    const std::optional<QString> at = opts.value("--at");
    const std::optional<QString> daysFilter = opts.value("--days-filter");
    const bool json = opts.flag("--json");
    const std::optional<QString> scheduleJobs = opts.value("--schedule-jobs");
    const std::optional<QString> scheduleSequences = opts.value("--schedule-sequences");
    const std::optional<QString> saveName = opts.value("--save");
    const std::optional<QString> loadName = opts.value("--load");
    const bool exportPlan = opts.flag("--export");
    const bool resolve = opts.flag("--resolve");
    const std::optional<QString> strategy = opts.value("--strategy");
    const bool untilClear = opts.flag("--until-clear");
    const std::optional<QString> improveText = opts.value("--improve");
    const std::optional<QString> seedText = opts.value("--seed");
    ImproveOptions improveOptions;
    improveOptions.acceptWorseWithoutConflicts = opts.flag("--accept-worse");
    // The dependency checks follow; each dependent option fails with status 1 when its base option
    // is missing.
    if (improveOptions.acceptWorseWithoutConflicts && !improveText)
        return fail(QStringLiteral("--accept-worse needs --improve"));
    if (improveText) {
        bool ok = false;
        improveOptions.seconds = improveText->toDouble(&ok);
        // !(seconds > 0) also refuses NaN; "0" and "86401" are refused, "0.5" is taken.
        if (!ok || !(improveOptions.seconds > 0) || improveOptions.seconds > 86400)
            return fail(QStringLiteral("--improve needs seconds above 0, at most 86400"));
    }
    if (seedText) {
        bool ok = false;
        improveOptions.seed = seedText->toULongLong(&ok);
        if (!ok) return fail(QStringLiteral("--seed needs a whole number from 0 up"));
        // Parsed before the dependency test, so a bad number is reported even without --improve.
        if (!improveText) return fail(QStringLiteral("--seed needs --improve"));
    }
    // The default is set first, so --threads can override it.
    improveOptions.threads = ImproveThreadsDefault();
    if (const std::optional<QString> threadsText = opts.value("--threads")) {
        bool ok = false;
        improveOptions.threads = threadsText->toInt(&ok);
        if (!ok || improveOptions.threads < 1 || improveOptions.threads > 16)
            return fail(QStringLiteral("--threads needs a number from 1 to 16"));
        if (!improveText) return fail(QStringLiteral("--threads needs --improve"));
    }
    if (const std::optional<QString> iterationsText = opts.value("--iterations")) {
        bool ok = false;
        improveOptions.maxIterations = iterationsText->toLongLong(&ok);
        if (!ok || improveOptions.maxIterations < 1)
            return fail(QStringLiteral("--iterations needs a whole number from 1 up"));
        if (!improveText) return fail(QStringLiteral("--iterations needs --improve"));
    }
    std::optional<ImproveResult> improved;
    // --until-clear is allowed only with --strategy by-start.
    if (untilClear && !(strategy && *strategy == QLatin1String("by-start")))
        return fail(QStringLiteral("--until-clear needs --strategy by-start"));
    if (strategy && *strategy != QLatin1String("by-start") && *strategy != QLatin1String("all"))
        return fail(QStringLiteral("--strategy needs by-start or all"));
    // Resolving works on sequences, so both need --schedule-sequences.
    if ((resolve || strategy) && !scheduleSequences)
        return fail(QStringLiteral("--resolve and --strategy need --schedule-sequences"));
    if (saveName && saveName->trimmed().isEmpty())
        return fail(QStringLiteral("--save needs a name (blanks alone are none)"));
    // Leftovers are tested after the checks above, so a bad value of a known option is reported
    // first, with status 1, even when an unknown option is also there.
    if (!opts.rest().isEmpty()) return unknownArguments(opts.rest());
    std::vector<int> jobIds;
    if (scheduleJobs && *scheduleJobs != QLatin1String("all")) {
        // Blanks and empty parts are dropped: "12, 15,,20" gives 12, 15 and 20; "," alone gives
        // none and is refused below.
        for (const QString& part : scheduleJobs->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            jobIds.push_back(part.trimmed().toInt(&ok));
            if (!ok) return fail(QStringLiteral("--schedule-jobs needs all or job ids, not \"%1\"").arg(part));
        }
        if (jobIds.empty()) return fail(QStringLiteral("--schedule-jobs needs all or job ids"));
    }
    int firstSequences = -1;  // all
    // "first-3" gives 3; "first-" and "last-3" leave ok false, and "first--2" gives -2; each of
    // those is refused.
    if (scheduleSequences && *scheduleSequences != QLatin1String("all")) {
        bool ok = false;
        if (scheduleSequences->startsWith(QLatin1String("first-")))
            firstSequences = scheduleSequences->mid(6).toInt(&ok);
        if (!ok || firstSequences < 0)
            return fail(QStringLiteral("--schedule-sequences needs all or first-N, not \"%1\"").arg(*scheduleSequences));
    }
    // Used only when --at is given: the day plus the fraction of the day, so 12:00 adds 0.5.
    double start = 0;
    if (at) {
        const std::optional<QDateTime> parsed = parseAt(*at);
        if (!parsed) return fail(QStringLiteral("--at needs \"YYYY-MM-DD hh:mm\", not \"%1\"").arg(*at));
        if (const QString e = OutOfRange("--at", *parsed); !e.isEmpty()) return fail(e);
        start = DateToDt(parsed->date()) + parsed->time().msecsSinceStartOfDay() / 86400000.0;
    }

    // The connection and the lock are taken only after every check has passed.
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    TF_JobUnit& e = s.engine;
    // Stays -1 unless an export runs.
    int exportedRows = -1;
    try {
        StartUpOptions options;
        // Without --at the start-up takes the plan start from the stored configuration.
        if (at) options.start = start;
        options.dayFilter = daysFilter;
        const StartUpResult started = RunStartUp(e, options);
        // A filter given on the command line cancels the Start, as in the Start dialog.
        if (!started.started) return fail(QStringLiteral("Days for view content invalid day"));
        if (loadName) {
            const int id = e.FindSaveByName(*loadName);
            if (id < 0) return fail(QStringLiteral("no saved plan named \"%1\"").arg(*loadName));
            // A negative answer from the load is a failure; the name was matched exactly by
            // FindSaveByName.
            if (e.LoadSavedPlan(id) < 0) return fail(QStringLiteral("cannot load the plan \"%1\"").arg(*loadName));
        }
        if (scheduleJobs) {
            // A mistyped id would otherwise give a plan without that job.
            QStringList unknown;
            // Every id is checked first, so one refusal names all the unknown ones.
            for (int id : jobIds)
                if (e.FindJob(id) < 0) unknown << QString::number(id);
            if (!unknown.isEmpty())
                return fail(QStringLiteral("--schedule-jobs: no job %1 among the jobs of this Start")
                                .arg(unknown.join(QStringLiteral(", "))));
            // While it lives, StageTimer records the stage's time in fStageMs for the summary.
            StageTimer stage(e, QStringLiteral("schedule"));
            e.ScheduleJobs(jobIds);
        }
        if (scheduleSequences) {
            const bool byStart = strategy && *strategy == QLatin1String("by-start");
            // --resolve alone, or with --strategy all, takes this branch.
            if (resolve && !byStart) {
                // "OK - Schedule": the arcs enter one by one and each conflict is resolved.
                StageTimer stage(e, QStringLiteral("resolve"));
                // firstSequences -1 marks every sequence row.
                e.ScheduleSequencesResolved(e.MarkJobNTRows(firstSequences));
            } else {
                {
                    StageTimer stage(e, QStringLiteral("schedule"));
                    e.ScheduleSequences(e.MarkJobNTRows(firstSequences));
                }
                if (byStart) {
                    // "Resolve conflicts by tasks start" from the first conflicting
                    // task; with --until-clear pressed again while that lowers the
                    // number of tasks in conflict, as a planner would.
                    StageTimer stage(e, QStringLiteral("resolve"));
                    // CapScheduleByStartFirst runs at least once. It runs again only with
                    // --until-clear, and only while it answers true and the count of conflicting
                    // tasks went down: 10 falling to 6 and then staying at 6 stops after the
                    // second pass; reaching 0 stops at once.
                    for (int left = ConflictTasks(e); e.CapScheduleByStartFirst() && untilClear;) {
                        const int now = ConflictTasks(e);
                        if (now == 0 || now >= left) break;
                        left = now;
                    }
                }
            }
        }
        if (improveText) {
            // Kept in the global for verify, which checks that the improvement left the fixed
            // operations where they were.
            gFixedBeforeImprove = CaptureFixedTimes(e);
            {
                StageTimer stage(e, QStringLiteral("improve"));
                improved = e.ImprovePlan(improveOptions);
            }
            // A warning, not an error box, so on its own it leaves the exit status at 0.
            if (improved->worseWithoutConflicts && !improved->consented)
                WarningBox(QStringLiteral("Improve plan found a plan without conflicts, but it is later (%1) than the "
                                          "plan with conflicts (%2); the plan stays as it was (--accept-worse takes it)")
                               .arg(ObjectiveText(improved->after), ObjectiveText(improved->before)));
        }
        // Nothing a command leaves behind goes unsaid.
        if (resolve || strategy || improveText) {
            const QString left = ConflictsLeftText(e);
            if (!left.isEmpty()) {
                WarningBox(left);
                // Read by main: a run that would end with 0 ends with status 3.
                gConflictsLeft = true;
            }
        }
        // Checked on every Start, not only after resolving or improving.
        const QString early = JobsBeforePlanStartText(e);
        if (!early.isEmpty()) WarningBox(early);
        // Saved after scheduling and improving, so the save holds the final plan; the load above
        // comes before both.
        if (saveName && e.XSaveJobs(*saveName) < 0)
            return fail(QStringLiteral("cannot save the plan as \"%1\"").arg(*saveName));
        if (exportPlan) {
            {
                StageTimer stage(e, QStringLiteral("export"));
                exportedRows = e.SavePlan();
            }
            // A cancelled export (an empty plan over an earlier one, without --yes) is told apart
            // from other failures.
            if (exportedRows == TF_JobUnit::kExportCancelled)
                return fail(QStringLiteral("the export was cancelled: the plan is empty and m_Scheduled holds an earlier "
                                           "export (--yes replaces it)"));
            if (exportedRows < 0) return fail(QStringLiteral("the export failed"));
        }
        // With a continuation the summary below is skipped, and the continuation's status becomes
        // the command's.
        if (after) return after(e);
    } catch (const CommandAborted& a) {
        // An aborted Start ends with status 1, like any refusal.
        return fail(a.reason());
    }

    QSqlQuery q(s.connection.db());
    // A failed count query reads as 0.
    auto count = [&q](const char* sql) {
        return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toInt() : 0;
    };
    int arcs = 0, operations = 0;
    // arcs counts every job's sequences, operations the operations of all of them.
    for (const TJobRec& job : e.plan().fJobList) {
        arcs += static_cast<int>(job.nt.size());
        for (const TNtRec& nt : job.nt) operations += static_cast<int>(nt.op.size());
    }
    // Three figures per stage: wall time, processor time and peak memory.
    QJsonObject stages, stageCpu, stagePeak;
    for (const auto& st : e.plan().fStageMs) {
        stages.insert(st.stage, static_cast<double>(st.ms));
        stageCpu.insert(st.stage, static_cast<double>(st.cpuMs));
        stagePeak.insert(st.stage, static_cast<double>(st.peakKb));
    }
    int tasks = 0;
    for (const TWppRec& row : e.plan().fSchedule.wpp)
        for (const TTaskRec& task : row.task) tasks += task.active == 1;
    const int conflictTasks = ConflictTasks(e);
    // workplaces leaves out slot 0 of fWpList, which holds no workplace (the benchmark fills it
    // with a sentinel); makespan_minutes is 0 while no task is in the plan.
    QJsonObject summary{
        {QStringLiteral("jobs"), static_cast<int>(e.plan().fJobList.size())},
        {QStringLiteral("arcs"), arcs},
        {QStringLiteral("operations"), operations},
        {QStringLiteral("workplaces"),
         e.plan().fWpList.empty() ? 0 : static_cast<int>(e.plan().fWpList.size()) - 1},
        {QStringLiteral("source_jobs"), count("select count(*) from tjob where job_disabled=0")},
        {QStringLiteral("working_arcs"), count("select count(*) from t_nt")},
        {QStringLiteral("working_operations"), count("select count(*) from t_op")},
        {QStringLiteral("plan_start"), MinToStr(e.plan().fSchedule.pStart)},
        {QStringLiteral("copy_ok"), e.plan().fCopyOk},
        {QStringLiteral("layering_ok"), e.plan().fLayeringOk},
        {QStringLiteral("stage_ms"), stages},
        {QStringLiteral("placed_ms"), stages.value(QStringLiteral("placement"))},
        {QStringLiteral("sequences"), count("select count(*) from m_jobnt")},
        {QStringLiteral("scheduled_jobs"), e.plan().fSchedule.jobcnt},
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("conflicts"), e.plan().fSchedule.pKonflikt},
        {QStringLiteral("conflict_tasks"), conflictTasks},
        {QStringLiteral("plan_stop"), MinToStr(e.plan().fSchedule.pStop)},
        {QStringLiteral("busy_minutes"), e.plan().fSchedule.pt},
        {QStringLiteral("utilisation"), e.plan().fSchedule.pVyuz},
        // Latest stop of a task after the plan start: the makespan of a job shop.
        {QStringLiteral("makespan_minutes"), tasks > 0 ? e.plan().fSchedule.pStop - e.plan().fStartAt : 0},
        {QStringLiteral("stage_cpu_ms"), stageCpu},
        {QStringLiteral("stage_peak_kb"), stagePeak},
        {QStringLiteral("run_ms"), static_cast<double>(runTimer().elapsed())},
        {QStringLiteral("run_cpu_ms"), static_cast<double>(ProcessCpuMs())},
        {QStringLiteral("peak_kb"), static_cast<double>(PeakMemoryKb())},
    };
    // Optional parts: exported rows only with --export, the improvement only when it ran.
    if (exportPlan) summary.insert(QStringLiteral("exported_rows"), exportedRows);
    summary.insert(QStringLiteral("before_plan_start"), EarlyJobsJson(e));
    if (improved) summary.insert(QStringLiteral("improve"), ImproveJson(*improved, improveOptions.seed, improveOptions.threads));
    // --json adds the boxes shown; the text form gets the same figures through StartSummaryText.
    if (json) {
        summary.insert(QStringLiteral("messages"), shownMessages());
        out() << QJsonDocument(summary).toJson(QJsonDocument::Compact) << '\n';
    } else {
        out() << StartSummaryText(e, summary);
    }
    out().flush();
    return 0;
}

// The figures of "Workplace usage": a Start with the options of `start`, then
// the used minutes over 30 days, v_wpusage and the plan usage.
int cmdUsage(const QString& dir, Options& opts) {
    // Taken before cmdStart, which refuses whatever it finds left over.
    const bool json = opts.flag("--json");
    const bool allDays = opts.flag("--all-days");
    return cmdStart(dir, opts, [json, allDays](TF_JobUnit& e) {
        // With jobcnt 0 no table is computed or written.
        const bool scheduled = e.plan().fSchedule.jobcnt > 0;
        if (scheduled) {
            StageTimer stage(e, QStringLiteral("usage-table"));
            // 30 days, the span the usage text names.
            e.CreateWPTempoTd(30);
            // A failed write ends the command with status 1.
            if (!e.SaveUsage()) return fail(QStringLiteral("the usage table could not be written"));
        }
        QJsonArray days;
        QString text;
        QTextStream o(&text);
        const QLocale en(QLocale::English);
        if (scheduled) {
            for (const TWPTempoRec& rec : e.plan().fWpTempo) {
                // Slot id 0 and records without days are skipped.
                if (rec.id == 0 || rec.dayscount <= 0) continue;
                // Entries 0 to dayscount inclusive, so dayscount + 1 of them, but never at or
                // beyond kMaxDays.
                for (int j = 0; j <= rec.dayscount && j < TWPTempoRec::kMaxDays; ++j) {
                    const TWPTempoDay& d = rec.days[static_cast<std::size_t>(j)];
                    // A day off has nothing to use: a row of zeros per workplace and day off.
                    if (d.len < 1 && !allDays) continue;
                    // The used share in percent: 450 of 900 minutes gives 50.00; a day of length 0
                    // gives 0 instead of a division by zero.
                    const double usage = d.len < 1 ? 0.0 : d.used * 100.0 / d.len;
                    const QString day = WallClockOfMin(d.daystart).toString(QStringLiteral("yyyy-MM-dd"));
                    days.append(QJsonObject{{QStringLiteral("wp"), rec.id},
                                            {QStringLiteral("day"), day},
                                            {QStringLiteral("used"), d.used},
                                            {QStringLiteral("len"), d.len},
                                            {QStringLiteral("usage"), usage}});
                    o << "workplace " << rec.id << ' ' << day << ": " << d.used << " of " << d.len
                      << " minutes, " << en.toString(usage, 'f', 2) << " %\n";
                }
            }
            // pVyuz is a fraction; times 100 it prints as a percentage.
            o << "Plan usage: " << en.toString(100 * e.plan().fSchedule.pVyuz, 'f', 2) << " %\n";
        } else {
            o << "No job is in the plan: the usage is not computed (bring jobs or sequences in with "
                 "--schedule-jobs or --schedule-sequences).\n";
        }
        QJsonObject stages;
        for (const auto& st : e.plan().fStageMs) stages.insert(st.stage, static_cast<double>(st.ms));
        if (json) {
            const QJsonObject summary{
                {QStringLiteral("scheduled_jobs"), e.plan().fSchedule.jobcnt},
                {QStringLiteral("pVyuz"), e.plan().fSchedule.pVyuz},
                {QStringLiteral("usage_text"), e.plan().fUsageText},
                {QStringLiteral("days"), days},
                {QStringLiteral("stage_ms"), stages},
                {QStringLiteral("messages"), shownMessages()},
            };
            out() << QJsonDocument(summary).toJson(QJsonDocument::Compact) << '\n';
        } else {
            out() << text;
        }
        out().flush();
        return 0;
    });
}

// "Operation modification" and "Move operation to date" from the shell: a
// Start with the options of `start`, then the edit of one operation as the
// dialogs' OK applies it (only the fields given change), one history step,
// then the export when asked.
int cmdEditOp(const QString& dir, Options& opts) {
    bool ok = false;
    // The operation id must be the first argument after the command: it is taken before any
    // option.
    const QString opText = opts.positional();
    const int op = opText.toInt(&ok);
    if (!ok || op <= 0) return fail(QStringLiteral("edit-op needs an operation id, not \"%1\"").arg(opText));
    TF_JobUnit::TOpEdit edit;
    edit.op = op;
    // ts and tij accept 0, td at least 1, all at most kLongestDurationMinutes; each pointer writes
    // into its own field of edit.
    for (const auto& [name, field, min] : {std::tuple{"--ts", &edit.ts, 0}, std::tuple{"--td", &edit.td, 1},
                                           std::tuple{"--tij", &edit.tij, 0}}) {
        const std::optional<QString> text = opts.value(name);
        if (!text) continue;
        const int v = text->trimmed().toInt(&ok);
        if (!ok || v < min || v > TF_JobUnit::kLongestDurationMinutes)
            return fail(QStringLiteral("%1 needs minutes from %2 to %3, not \"%4\"")
                            .arg(QString::fromLatin1(name))
                            .arg(min)
                            .arg(TF_JobUnit::kLongestDurationMinutes)
                            .arg(*text));
        *field = v;
    }
    if (const std::optional<QString> text = opts.value("--cap")) {
        const double v = text->trimmed().toDouble(&ok);
        // isfinite refuses a NaN, which would pass both range comparisons.
        if (!ok || !std::isfinite(v) || v < 0 || v > 1000000)
            return fail(QStringLiteral("--cap needs a number from 0 to 1000000, not \"%1\"").arg(*text));
        edit.cap = v;
    }
    if (const std::optional<QString> text = opts.value("--wp")) {
        const int v = text->trimmed().toInt(&ok);
        // 0 is accepted: cooperation, per the usage.
        if (!ok || v < 0) return fail(QStringLiteral("--wp needs a workplace id, not \"%1\"").arg(*text));
        edit.wp = v;
    }
    // Given at all, even empty, the comment counts as a change; empty clears it.
    if (const std::optional<QString> text = opts.value("--comment")) edit.comment = *text;
    const std::optional<QString> moveTo = opts.value("--move-to");
    const std::optional<QString> moveStopTo = opts.value("--move-stop-to");
    if (moveTo && moveStopTo) return fail(QStringLiteral("give --move-to or --move-stop-to, not both"));
    std::optional<std::int32_t> target;
    if (moveTo || moveStopTo) {
        const QString text = moveTo ? *moveTo : *moveStopTo;
        const std::optional<QDateTime> parsed = parseAt(text);
        if (!parsed)
            return fail(QStringLiteral("%1 needs \"YYYY-MM-DD hh:mm\", not \"%2\"")
                            .arg(moveTo ? QStringLiteral("--move-to") : QStringLiteral("--move-stop-to"), text));
        if (const QString e = OutOfRange(moveTo ? "--move-to" : "--move-stop-to", *parsed); !e.isEmpty())
            return fail(e);
        // The same minute arithmetic as --at in start.
        target = DtToMin(DateToDt(parsed->date()) + parsed->time().msecsSinceStartOfDay() / 86400000.0);
    }
    const bool changes = edit.ts || edit.td || edit.tij || edit.cap || edit.wp || edit.comment;
    // Checked before the Start, so nothing runs for an empty edit.
    if (!changes && !target) return fail(QStringLiteral("edit-op needs something to change"));
    // The export follows the edit, not the Start.
    const bool exportPlan = opts.flag("--export");
    const bool json = opts.flag("--json");
    return cmdStart(dir, opts, [&](TF_JobUnit& e) {
        QString error;
        // The field edit comes before the move, so the move places the operation as already
        // edited.
        if (changes && !e.ApplyOpEdit(edit, &error)) return fail(error);
        // true moves the start, false the machine stop.
        if (target && !e.MoveOpToDate(op, *target, moveTo.has_value(), &error)) return fail(error);
        // Looked up after the edit and the move; the job id is read from the job list.
        const TIndRec at = e.FindOpRec(op);
        const int job = e.plan().fJobList[static_cast<std::size_t>(at.jobi)].id;
        int exportedRows = -1;
        if (exportPlan) {
            {
                StageTimer stage(e, QStringLiteral("export"));
                exportedRows = e.SavePlan();
            }
            if (exportedRows == TF_JobUnit::kExportCancelled) return fail(QStringLiteral("the export was cancelled"));
            if (exportedRows < 0) return fail(QStringLiteral("the export failed"));
        }
        // Read after the export, so the printed times are those of the exported plan.
        const TOPRec& o = e.plan()
                              .fJobList[static_cast<std::size_t>(at.jobi)]
                              .nt[static_cast<std::size_t>(at.nti)]
                              .op[static_cast<std::size_t>(at.opi)];
        const int conflicts = ConflictTasks(e);
        QJsonObject result{
            {QStringLiteral("op"), o.id},
            {QStringLiteral("job"), job},
            {QStringLiteral("wp"), o.wp},
            {QStringLiteral("ix"), o.ix},
            {QStringLiteral("ts"), o.ts},
            {QStringLiteral("td"), o.td},
            {QStringLiteral("tij"), o.tij},
            {QStringLiteral("cap"), o.cap},
            {QStringLiteral("start"), MinuteText(o.start)},
            {QStringLiteral("stop_ma"), MinuteText(o.stopMa)},
            {QStringLiteral("stop"), MinuteText(o.stop)},
            {QStringLiteral("conflict_tasks"), conflicts},
        };
        if (exportPlan) result.insert(QStringLiteral("exported_rows"), exportedRows);
        if (json) {
            result.insert(QStringLiteral("messages"), shownMessages());
            out() << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
        } else {
            out() << "Operation " << o.id << " of job " << job << " on workplace " << o.wp << ", position " << o.ix
                  << ": " << MinuteText(o.start) << " - " << MinuteText(o.stopMa) << " (with transport "
                  << MinuteText(o.stop) << "), ts " << o.ts << ", td " << o.td << ", tij " << o.tij << ", cap "
                  << QLocale(QLocale::English).toString(o.cap, 'g', 6) << '\n'
                  << "Tasks in conflict: " << conflicts << '\n';
            if (exportPlan) out() << "Exported: " << exportedRows << " operations to m_Scheduled\n";
        }
        out().flush();
        return 0;
    });
}

// The plan of a Start checked rule by rule.
int cmdVerify(const QString& dir, Options& opts) {
    const bool json = opts.flag("--json");
    return cmdStart(dir, opts, [json](TF_JobUnit& e) {
        // The fixed times exist only when this run improved the plan; otherwise the verifier gets
        // no such times to check against.
        const std::vector<PlanFinding> findings =
            VerifyPlan(e, gFixedBeforeImprove ? &*gFixedBeforeImprove : nullptr);
        const int broken = BrokenCount(findings);
        // Findings that are only reported, not broken.
        const int reported = static_cast<int>(findings.size()) - broken;
        int tasks = 0;
        for (const TWppRec& row : e.plan().fSchedule.wpp)
            for (const TTaskRec& t : row.task) tasks += t.active == 1;
        if (json) {
            QJsonArray list;
            for (const PlanFinding& f : findings)
                list.append(QJsonObject{{QStringLiteral("rule"), PlanRuleName(f.rule)},
                                        {QStringLiteral("broken"), f.broken},
                                        {QStringLiteral("job"), f.job},
                                        {QStringLiteral("op"), f.op},
                                        {QStringLiteral("other_op"), f.otherOp},
                                        {QStringLiteral("wp"), f.wp},
                                        {QStringLiteral("start"), MinuteText(f.start)},
                                        {QStringLiteral("stop"), MinuteText(f.stop)},
                                        {QStringLiteral("minutes"), static_cast<double>(f.minutes)},
                                        {QStringLiteral("text"), f.text}});
            const QJsonObject result{{QStringLiteral("tasks"), tasks},
                                     {QStringLiteral("broken"), broken},
                                     {QStringLiteral("reported"), reported},
                                     {QStringLiteral("findings"), list},
                                     {QStringLiteral("messages"), shownMessages()}};
            out() << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
        } else {
            for (const PlanFinding& f : findings)
                out() << (f.broken ? "broken   " : "reported ") << PlanRuleName(f.rule) << ": " << f.text << '\n';
            if (findings.empty())
                out() << "The plan keeps every rule (" << tasks << " tasks checked)\n";
            else
                out() << broken << " broken, " << reported << " reported (" << tasks << " tasks checked)\n";
        }
        out().flush();
        // Only broken rules fail; reported findings alone leave the status at 0.
        return broken > 0 ? 1 : 0;
    });
}

QJsonObject ExplanationJson(const JobExplanation& x) {
    QJsonArray chain;
    for (const ExplainLink& link : x.chain) {
        QJsonArray waits;
        for (const ExplainWait& w : link.waits) {
            // behind_job and behind_op are null when their value is 0.
            QJsonObject o{{QStringLiteral("cause"), ExplainCauseName(w.cause)},
                          {QStringLiteral("minutes"), static_cast<double>(w.minutes)},
                          {QStringLiteral("behind_job"), w.behindJob ? QJsonValue(w.behindJob) : QJsonValue()},
                          {QStringLiteral("behind_op"), w.behindOp ? QJsonValue(w.behindOp) : QJsonValue()},
                          {QStringLiteral("from"), MinuteText(w.from)},
                          {QStringLiteral("to"), MinuteText(w.to)}};
            // day appears only when the wait has one.
            if (!w.day.isEmpty()) o.insert(QStringLiteral("day"), w.day);
            waits.append(o);
        }
        chain.append(QJsonObject{{QStringLiteral("op"), link.op},
                                 {QStringLiteral("workplace"), link.wp},
                                 {QStringLiteral("start"), MinuteText(link.start)},
                                 {QStringLiteral("stop"), MinuteText(link.stop)},
                                 {QStringLiteral("work_minutes"), static_cast<double>(link.workMinutes)},
                                 {QStringLiteral("waits"), waits}});
    }
    return {{QStringLiteral("job"), x.job},
            {QStringLiteral("name"), x.name},
            {QStringLiteral("due"), MinuteText(x.due)},
            {QStringLiteral("finish"), MinuteText(x.finish)},
            {QStringLiteral("lateness_minutes"), static_cast<double>(x.lateness)},
            {QStringLiteral("deadline"), x.deadline},
            {QStringLiteral("chain_start"), MinuteText(x.chainStart)},
            {QStringLiteral("chain"), chain}};
}

void PrintExplanation(const JobExplanation& x) {
    out() << "Job " << x.job << " " << x.name << ": finish " << MinuteText(x.finish) << ", due "
          << MinuteText(x.due) << ", lateness " << x.lateness << " min" << (x.deadline ? " (binding deadline)" : "")
          << '\n'
          << "  chain from " << MinuteText(x.chainStart) << '\n';
    for (const ExplainLink& link : x.chain) {
        for (const ExplainWait& w : link.waits) {
            out() << "    wait " << w.minutes << " min " << ExplainCauseName(w.cause);
            if (!w.day.isEmpty()) out() << " (" << w.day << ")";
            // Only machine and predecessor waits stand behind another operation.
            if (w.cause == ExplainCause::Machine || w.cause == ExplainCause::Predecessor)
                out() << " behind operation " << w.behindOp << " of job " << w.behindJob;
            out() << ", " << MinuteText(w.from) << " - " << MinuteText(w.to) << '\n';
        }
        out() << "  operation " << link.op << " on workplace " << link.wp << ": " << MinuteText(link.start) << " - "
              << MinuteText(link.stop) << ", " << link.workMinutes << " working min\n";
    }
}

// Why a job ends when it does, or why the late ones are late.
int cmdExplain(const QString& dir, Options& opts) {
    // Flags come first, then the job id, which is taken only without --late. With --late a
    // positional stays among the options, and cmdStart refuses it as a leftover with status 2.
    const bool json = opts.flag("--json");
    const bool late = opts.flag("--late");
    int job = 0;
    if (!late) {
        bool ok = false;
        const QString text = opts.positional();
        job = text.toInt(&ok);
        if (!ok || job <= 0) return fail(QStringLiteral("explain needs a job id or --late, not \"%1\"").arg(text));
    }
    return cmdStart(dir, opts, [&](TF_JobUnit& e) {
        std::vector<JobExplanation> list;
        if (late) {
            list = ExplainLateJobs(e);
        } else if (std::optional<JobExplanation> x = ExplainJob(e, job)) {
            list.push_back(std::move(*x));
        } else {
            return fail(QStringLiteral("job %1 has no operation in the plan").arg(job));
        }
        if (json) {
            QJsonArray jobs;
            for (const JobExplanation& x : list) jobs.append(ExplanationJson(x));
            out() << QJsonDocument(QJsonObject{{QStringLiteral("jobs"), jobs}}).toJson(QJsonDocument::Compact)
                  << '\n';
        } else {
            // An empty late list is said in words; the JSON form gives an empty jobs array.
            if (late && list.empty()) out() << "No job ends after its due date\n";
            for (const JobExplanation& x : list) PrintExplanation(x);
        }
        out().flush();
        return 0;
    });
}

int cmdChart(const QString& dir, Options& opts) {
    // The chart takes its options from everything left after the command; what remains goes to
    // cmdStart as its options, which then refuses any leftover.
    QStringList args = opts.rest();
    QString error;
    const std::optional<ChartOptions> chart = TakeChartOptions(args, &error);
    if (!chart) return fail(error);
    Options start(args);
    // chart is captured by reference; it outlives the call, since RunChart runs inside cmdStart.
    return cmdStart(dir, start, [&](TF_JobUnit& e) { return RunChart(e, *chart); });
}

}  // namespace

// Without XDG_RUNTIME_DIR (a shell over ssh, a container, cron) Qt warns on
// standard error and picks a folder of its own: give it a private one first,
// so that the output of a command is only what the command says.
static void EnsureRuntimeFolder() {
    // A folder already set is left alone.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    const uint uid = static_cast<uint>(::getuid());
    // Per user: the temporary folder plus "/merota-runtime-" and the user id.
    QString folder = QDir::tempPath() + QStringLiteral("/merota-runtime-%1").arg(uid);
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    // Used only when it is a real folder, not a link, and owned by this user; otherwise mkdtemp
    // makes a fresh one with a random suffix.
    if (!info.isDir() || info.isSymLink() || info.ownerId() != uid) {
        // Someone else's folder under that name: one of our own instead.
        QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/merota-runtime-XXXXXX"));
        // If that fails too, the variable stays unset.
        if (!::mkdtemp(pattern.data())) return;
        folder = QFile::decodeName(pattern);
    }
    // Owner-only access.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

int main(int argc, char** argv) {
    // Started first, so run_ms covers start-up, the connection and the command.
    runTimer().start();
    merota::PinLocalTimeZone();
    EnsureRuntimeFolder();
    const std::unique_ptr<QCoreApplication> app = MakeCliApplication(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merota-cli"));

    // The arguments without the program name.
    const QStringList args = app->arguments().mid(1);
    QString dir = QDir::currentPath();
    bool answer = false;
    QStringList rest;
    // Global options are taken wherever they stand, also after the command, so "start --yes"
    // answers yes. --help and --version count only before a command; after it they stay for the
    // command's own handling.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--dir")) {
            if (i + 1 >= args.size()) return usageError(QStringLiteral("--dir needs a folder"));
            // Relative to the current directory.
            dir = QDir(args[++i]).absolutePath();
        } else if (a.startsWith(QLatin1String("--dir="))) {
            dir = QDir(a.mid(6)).absolutePath();
        } else if (a == QLatin1String("--yes")) {
            answer = true;
        } else if (a == QLatin1String("--no")) {
            answer = false;
        } else if (a == QLatin1String("--lock-wait") || a.startsWith(QLatin1String("--lock-wait="))) {
            // Either "--lock-wait=5" or "--lock-wait 5"; with no value the empty text fails the
            // number test.
            const QString text = a.contains(QLatin1Char('=')) ? a.section(QLatin1Char('='), 1)
                                 : i + 1 < args.size()        ? args[++i]
                                                              : QString();
            bool ok = false;
            gLockWaitSeconds = text.toInt(&ok);
            // Status 1 here, not the usage status 2.
            if (!ok || gLockWaitSeconds < 0 || gLockWaitSeconds > 3600)
                return fail(QStringLiteral("--lock-wait needs seconds from 0 to 3600"));
        } else if ((a == QLatin1String("--help") || a == QLatin1String("-h")) && rest.isEmpty()) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--version") && rest.isEmpty()) {
            std::printf("merota-cli %s\n", MEROTA_VERSION);
            return 0;
        } else {
            rest << a;
        }
    }
    // Installed before any command runs, so every box of the run is counted.
    cliSink() = std::make_shared<CliSink>(answer);
    setMessageSink(cliSink());
    // The error log belongs to the program folder, wherever the tool is run from.
    setLogProgramFolder(dir);
    if (rest.isEmpty()) return usageError(QStringLiteral("no command given"));
    const QString command = rest.takeFirst();
    // An unknown global option ends up here as the first leftover: "--foo start" is refused with
    // status 2.
    if (command.startsWith(QLatin1Char('-'))) return usageError(QStringLiteral("unknown option %1").arg(command));
    const QString help = CommandHelp(command);
    // The usage text serves as the list of commands.
    if (help.isEmpty()) return usageError(QStringLiteral("unknown command '%1'").arg(command));
    // From here on, usage errors point at the command's own help.
    gCommand = command;
    // --help or -h anywhere after the command prints only its part.
    if (rest.contains(QLatin1String("--help")) || rest.contains(QLatin1String("-h"))) {
        std::fputs(help.toLocal8Bit().constData(), stdout);
        return 0;
    }
    Options opts(rest);
    try {
        int rc = 2;
        const bool bare = opts.rest().isEmpty();
        // These three take no arguments at all.
        if ((command == QLatin1String("init") || command == QLatin1String("config") ||
             command == QLatin1String("check")) && !bare)
            return unknownArguments(opts.rest());
        if (command == QLatin1String("init")) {
            rc = cmdInit(dir);
        } else if (command == QLatin1String("config")) {
            rc = cmdConfig(dir);
        } else if (command == QLatin1String("generate")) {
            rc = cmdGenerate(dir, opts);
        } else if (command == QLatin1String("import-jobshop")) {
            rc = cmdImportJobShop(dir, opts);
        } else if (command == QLatin1String("export")) {
            rc = cmdExport(dir, opts);
        } else if (command == QLatin1String("import-csv")) {
            rc = cmdImportCsv(dir, opts);
        } else if (command == QLatin1String("import-sql")) {
            rc = cmdImportSql(dir, opts);
        } else if (command == QLatin1String("check")) {
            rc = cmdCheck(dir);
        } else if (command == QLatin1String("ops")) {
            rc = cmdOps(dir, opts);
        } else if (command == QLatin1String("start")) {
            rc = cmdStart(dir, opts);
        } else if (command == QLatin1String("usage")) {
            rc = cmdUsage(dir, opts);
        } else if (command == QLatin1String("verify")) {
            rc = cmdVerify(dir, opts);
        } else if (command == QLatin1String("explain")) {
            rc = cmdExplain(dir, opts);
        } else if (command == QLatin1String("chart")) {
            rc = cmdChart(dir, opts);
        } else if (command == QLatin1String("edit-op")) {
            rc = cmdEditOp(dir, opts);
        } else {
            return usageError(QStringLiteral("unknown command '%1'").arg(command));
        }
        // An error shown on the way is not a success, whatever the command made of it.
        if (rc == 0 && (cliSink()->errors > 0 || gConflictsLeft)) rc = kExitErrorShown;
        return rc;
    } catch (const FatalError& e) {
        return fail(e.reason());
    } catch (const CommandAborted& e) {
        return fail(e.reason());
    } catch (const LockBusy& e) {
        std::fprintf(stderr, "merota-cli: %s\n", e.text().toLocal8Bit().constData());
        return kExitLockBusy;
    }
}
