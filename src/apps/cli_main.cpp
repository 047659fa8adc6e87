// merota-cli: the engine from the shell, for automation and tests.
#include "common/convert.h"
#include "common/enginetime.h"
#include "common/errorlog.h"
#include "common/fatal.h"
#include "common/messages.h"
#include "db/connection.h"
#include "db/install.h"
#include "db/settings.h"
#include "engine/jobunit.h"
#include "engine/stagetimer.h"
#include "engine/startrun.h"
#include "engine/testdata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <optional>

using namespace merota;

namespace {

const char* kUsage =
    "Usage: merota-cli [--dir DIR] [--yes|--no] COMMAND [OPTIONS]\n"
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
    "            m on workplace m + 1 with capacity 1, working around the clock\n"
    "  check     copy the source tables into the working tables and check them;\n"
    "            prints the findings, exit status 1 when there are any, and writes\n"
    "            MerotaDataValidationError.txt into DIR\n"
    "  start [--at \"YYYY-MM-DD hh:mm\"] [--days-filter XXXXXXXX] [--load NAME]\n"
    "        [--schedule-jobs all|ID,ID,...] [--schedule-sequences all|first-N]\n"
    "        [--resolve [--strategy all|by-start [--until-clear]]] [--save NAME]\n"
    "        [--export] [--json]\n"
    "            start-up and one Start (plan start and day filter from the options,\n"
    "            else from the stored configuration); then, in this order: load a\n"
    "            named save, bring jobs or sequences into the plan (conflicts are\n"
    "            detected; with --resolve sequences are resolved as \"OK - Schedule\"\n"
    "            does, or with --strategy by-start afterwards from the first\n"
    "            conflicting task, with --until-clear again while that lowers the\n"
    "            number of tasks in conflict), save the plan under a name, export to\n"
    "            m_Scheduled; then a summary (with --json: figures, and per stage\n"
    "            wall and processor milliseconds and the peak memory in KiB)\n"
    "\n"
    "Options:\n"
    "  --dir DIR   program folder holding Merota.ini (default: the current directory)\n"
    "  --yes/--no  answer to questions the engine asks (default: --no)\n";

int fail(const QString& reason) {
    std::fprintf(stderr, "merota-cli: %s\n", reason.toLocal8Bit().constData());
    return 1;
}

// Wall time since the program began: the whole run of a command.
QElapsedTimer& runTimer() {
    static QElapsedTimer timer;
    return timer;
}

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// Options after the command: "--name value" pairs and bare flags.
class Options {
public:
    explicit Options(QStringList args) : args_(std::move(args)) {}
    std::optional<QString> value(const char* name) {
        const QString key = QString::fromLatin1(name);
        for (qsizetype i = 0; i < args_.size(); ++i) {
            if (args_[i] == key && i + 1 < args_.size()) {
                const QString v = args_[i + 1];
                args_.remove(i, 2);
                return v;
            }
            if (args_[i].startsWith(key + QLatin1Char('='))) {
                const QString v = args_[i].mid(key.size() + 1);
                args_.remove(i);
                return v;
            }
        }
        return std::nullopt;
    }
    bool flag(const char* name) { return args_.removeAll(QString::fromLatin1(name)) > 0; }
    QString positional() { return args_.isEmpty() ? QString() : args_.takeFirst(); }
    // Whatever nobody asked for: a mistake of the caller.
    QStringList rest() const { return args_; }

private:
    QStringList args_;
};

// The program folder with Merota.ini, as the desktop program would find it.
bool prepareFolder(const QString& dir, bool create, QString* error) {
    if (create && !QDir().mkpath(dir)) {
        *error = QStringLiteral("cannot create %1").arg(dir);
        return false;
    }
    if (!QDir(dir).exists()) {
        *error = QStringLiteral("%1 does not exist (run init first)").arg(dir);
        return false;
    }
    const QString ini = QDir(dir).filePath(QStringLiteral("Merota.ini"));
    if (create && !QFile::exists(ini)) {
        QFile f(ini);
        if (!f.open(QIODevice::WriteOnly) || f.write(DefaultSettingsText(QStringLiteral("db")).toUtf8()) < 0) {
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
    explicit Session(QString dir) : dir_(std::move(dir)) {}
    ~Session() { engine.setDatabase(QSqlDatabase()); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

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
        connection.DBUpdate(dir_);
        const QString upgrade = connection.UpgradeSaveTable();
        if (!upgrade.isEmpty()) ErrorBox(QStringLiteral("Error alter table: ") + upgrade);
        engine.setDatabase(connection.db());
        engine.fServer = connection.fServer();
        // One line per stage on standard error, and within a long stage how far
        // it got every few seconds: long work shows where it is.
        engine.setProgress([this](const QString& stage, int done, int total) {
            if (stage != lastStage_) {
                lastStage_ = stage;
                sinceLine_.start();
                std::fprintf(stderr, "merota-cli: %s\n", stage.toLocal8Bit().constData());
                return;
            }
            if (total <= 0 || done <= 0 || done >= total || sinceLine_.elapsed() < 3000) return;
            sinceLine_.start();
            std::fprintf(stderr, "merota-cli: %s %d/%d\n", stage.toLocal8Bit().constData(), done, total);
        });
        return true;
    }

    Connection connection;
    TF_JobUnit engine;

private:
    QString dir_;
    QString lastStage_;
    QElapsedTimer sinceLine_;
};

int cmdInit(const QString& dir) {
    QString error;
    if (!prepareFolder(dir, true, &error)) return fail(error);
    QFile ini(QDir(dir).filePath(QStringLiteral("Merota.ini")));
    if (!ini.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read %1").arg(ini.fileName()));
    const DbSettings settings = ParseSettingsText(QString::fromUtf8(ini.readAll()));
    // The install script is idempotent: laying it down again makes init repair a
    // database whose tables were dropped.
    if (settings.server != kServerMsSql && !WriteInstallScript(dir, settings.database, &error)) return fail(error);

    Session s(dir);
    if (!s.open(&error)) return fail(error);
    QSqlQuery q(s.connection.db());
    if (!q.exec(QStringLiteral("select version()")) || !q.next())
        return fail(QStringLiteral("cannot read the server version: ") + q.lastError().text());
    out() << "server: " << q.value(0).toString() << '\n';
    if (s.connection.managedServer()) out() << "managed server: " << s.connection.managedServer()->datadir() << '\n';
    out() << "database: " << s.connection.db().databaseName() << '\n';
    QStringList tables = s.connection.db().tables(QSql::Tables);
    tables.sort();
    out() << "tables (" << tables.size() << "): " << tables.join(QStringLiteral(", ")) << '\n';
    out().flush();
    return 0;
}

int cmdConfig(const QString& dir) {
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    QSqlQuery q(s.connection.db());
    if (!q.exec(QStringLiteral("select cf_code, cf_name, cf_value from tconfig order by cf_code")))
        return fail(QStringLiteral("cannot read tconfig: ") + q.lastError().text());
    while (q.next())
        out() << q.value(0).toString() << '\t' << q.value(1).toString() << '\t' << q.value(2).toString() << '\n';
    out().flush();
    return 0;
}

int cmdGenerate(const QString& dir, Options& opts) {
    const QString which = opts.positional();
    std::optional<QString> seedText = opts.value("--seed");
    std::optional<QString> scaleText = opts.value("--scale");
    if (!opts.rest().isEmpty()) return fail(QStringLiteral("unknown arguments: ") + opts.rest().join(u' '));
    if (which != QLatin1String("small") && which != QLatin1String("big") && which != QLatin1String("extra"))
        return fail(QStringLiteral("generate needs small, big or extra"));
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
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
        if (!ok || scale < 1 || scale > 1000) return fail(QStringLiteral("--scale needs a number from 1 to 1000"));
        if (which != QLatin1String("big")) return fail(QStringLiteral("--scale applies to the big set only"));
    }
    if (which == QLatin1String("small")) {
        s.engine.Gen_Days();
        s.engine.Gen_machines();
        s.engine.Gen_Jobs(random);
    } else if (which == QLatin1String("big")) {
        s.engine.BigGen_Days();
        s.engine.BigGen_machines(300 * scale);
        s.engine.BigGen_Jobs(random, 500 * scale, 300 * scale);
    } else {
        s.engine.addExtraJob(random);
    }
    QSqlQuery q(s.connection.db());
    for (const char* table : {"tdays", "tholiday", "tworkplace", "tjob", "tnetwork", "tsequence", "toperation"}) {
        if (q.exec(QStringLiteral("select count(*) from ") + QString::fromLatin1(table)) && q.next())
            out() << table << ": " << q.value(0).toInt() << '\n';
    }
    out().flush();
    return 0;
}

int cmdCheck(const QString& dir) {
    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    // The findings come as the engine's error box: keep it and print it as the result.
    auto recorder = std::make_shared<RecordingSink>();
    bool clean = false;
    {
        ScopedMessageSink guard(recorder);
        s.engine.CopyData(0);
        s.engine.InitCPM(0);
        clean = s.engine.ValidData(dir);
    }
    for (const auto& box : recorder->boxes) {
        QString text = box.text;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out() << boxCaption(box.kind) << ": " << text << '\n';
    }
    out().flush();
    return clean && recorder->boxes.empty() ? 0 : 1;
}

// Live tasks marked as exceeding their workplace's capacity.
int ConflictTasks(const TF_JobUnit& e) {
    int n = 0;
    for (const TWppRec& row : e.fSchedule.wpp)
        for (const TTaskRec& task : row.task) n += task.active == 1 && task.konflikt == 1;
    return n;
}

std::optional<QDateTime> parseAt(const QString& text) {
    const QDateTime parsed = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd HH:mm"));
    if (!parsed.isValid()) return std::nullopt;
    return parsed;
}

int cmdImportJobShop(const QString& dir, Options& opts) {
    const QString file = opts.positional();
    const std::optional<QString> at = opts.value("--at");
    if (file.isEmpty()) return fail(QStringLiteral("import-jobshop needs a file"));
    if (!opts.rest().isEmpty()) return fail(QStringLiteral("unknown arguments: ") + opts.rest().join(u' '));
    QDateTime release(QDate::currentDate(), QTime(6, 0));
    if (at) {
        const std::optional<QDateTime> parsed = parseAt(*at);
        if (!parsed) return fail(QStringLiteral("--at needs \"YYYY-MM-DD hh:mm\", not \"%1\"").arg(*at));
        release = *parsed;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
    JobShopInstance instance;
    QString error;
    if (!ParseJobShop(QString::fromUtf8(f.readAll()), &instance, &error))
        return fail(QStringLiteral("%1: %2").arg(file, error));
    Session s(dir);
    if (!s.open(&error)) return fail(error);
    s.engine.ImportJobShop(instance, release);
    std::size_t operations = 0;
    for (const auto& route : instance.route) operations += route.size();
    out() << QFileInfo(file).completeBaseName() << ": " << instance.jobs << " jobs, " << instance.machines
          << " machines, " << operations << " operations, released "
          << release.toString(QStringLiteral("yyyy-MM-dd HH:mm")) << '\n';
    out().flush();
    return 0;
}

int cmdStart(const QString& dir, Options& opts) {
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
    if (untilClear && !(strategy && *strategy == QLatin1String("by-start")))
        return fail(QStringLiteral("--until-clear needs --strategy by-start"));
    if (strategy && *strategy != QLatin1String("by-start") && *strategy != QLatin1String("all"))
        return fail(QStringLiteral("--strategy needs by-start or all"));
    if ((resolve || strategy) && !scheduleSequences)
        return fail(QStringLiteral("--resolve and --strategy need --schedule-sequences"));
    if (!opts.rest().isEmpty()) return fail(QStringLiteral("unknown arguments: ") + opts.rest().join(u' '));
    std::vector<int> jobIds;
    if (scheduleJobs && *scheduleJobs != QLatin1String("all")) {
        for (const QString& part : scheduleJobs->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            jobIds.push_back(part.trimmed().toInt(&ok));
            if (!ok) return fail(QStringLiteral("--schedule-jobs needs all or job ids, not \"%1\"").arg(part));
        }
        if (jobIds.empty()) return fail(QStringLiteral("--schedule-jobs needs all or job ids"));
    }
    int firstSequences = -1;  // all
    if (scheduleSequences && *scheduleSequences != QLatin1String("all")) {
        bool ok = false;
        if (scheduleSequences->startsWith(QLatin1String("first-")))
            firstSequences = scheduleSequences->mid(6).toInt(&ok);
        if (!ok || firstSequences < 0)
            return fail(QStringLiteral("--schedule-sequences needs all or first-N, not \"%1\"").arg(*scheduleSequences));
    }
    double start = 0;
    if (at) {
        const std::optional<QDateTime> parsed = parseAt(*at);
        if (!parsed) return fail(QStringLiteral("--at needs \"YYYY-MM-DD hh:mm\", not \"%1\"").arg(*at));
        start = DateToDt(parsed->date()) + parsed->time().msecsSinceStartOfDay() / 86400000.0;
    }

    Session s(dir);
    QString error;
    if (!s.open(&error)) return fail(error);
    TF_JobUnit& e = s.engine;
    int exportedRows = -1;
    try {
        e.SaveClear();
        e.ClearToSave();
        e.StartClear();
        e.LoadDays();
        e.UpdateJobStart(true, 0);
        const StoredStart stored = LoadStoredStart(s.connection.db());
        if (!at) start = stored.hasStart ? MinToDt(stored.startMin) : DateToDt(QDate::currentDate());
        QString filter = daysFilter ? NormalizeDayFilter(*daysFilter) : stored.filter;
        bool filterOn = daysFilter ? true : stored.filterOn;
        if (filterOn && FirstInvalidDayFilterChar(filter, [&](QChar c) { return e.FindDaysType(c.unicode()) >= 0; }) >= 0) {
            ErrorBox(QStringLiteral("Days for view content invalid day"));
            // A filter given on the command line cancels the Start, as in the
            // Start dialog; a stored one is only switched off, as at start-up.
            if (daysFilter) return fail(QStringLiteral("Days for view content invalid day"));
            filterOn = false;
        }
        if ((at || daysFilter) && !StoreStart(s.connection.db(), DtToMin(start), filter, filterOn, &error))
            return fail(QStringLiteral("cannot store the start: ") + error);
        e.LoadWPListFromStart(std::floor(start) - 60);
        e.StartGantt(DtToMin(start));
        if (loadName) {
            const int id = e.FindSaveByName(*loadName);
            if (id < 0) return fail(QStringLiteral("no saved plan named \"%1\"").arg(*loadName));
            if (e.LoadSavedPlan(id) < 0) return fail(QStringLiteral("cannot load the plan \"%1\"").arg(*loadName));
        }
        if (scheduleJobs) {
            StageTimer stage(e, QStringLiteral("schedule"));
            e.ScheduleJobs(jobIds);
        }
        if (scheduleSequences) {
            const bool byStart = strategy && *strategy == QLatin1String("by-start");
            if (resolve && !byStart) {
                // "OK - Schedule": the arcs enter one by one and each conflict is resolved.
                StageTimer stage(e, QStringLiteral("resolve"));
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
                    for (int left = ConflictTasks(e); e.CapScheduleByStartFirst() && untilClear;) {
                        const int now = ConflictTasks(e);
                        if (now == 0 || now >= left) break;
                        left = now;
                    }
                }
            }
        }
        if (saveName && e.XSaveJobs(*saveName) < 0)
            return fail(QStringLiteral("cannot save the plan as \"%1\"").arg(*saveName));
        if (exportPlan) {
            {
                StageTimer stage(e, QStringLiteral("export"));
                exportedRows = e.SavePlan();
            }
            if (exportedRows < 0) return fail(QStringLiteral("the export failed"));
        }
    } catch (const CommandAborted& a) {
        return fail(a.reason());
    }

    QSqlQuery q(s.connection.db());
    auto count = [&q](const char* sql) {
        return q.exec(QString::fromLatin1(sql)) && q.next() ? q.value(0).toInt() : 0;
    };
    int arcs = 0, operations = 0;
    for (const TJobRec& job : e.fJobList) {
        arcs += static_cast<int>(job.nt.size());
        for (const TNtRec& nt : job.nt) operations += static_cast<int>(nt.op.size());
    }
    QJsonObject stages, stageCpu, stagePeak;
    for (const auto& st : e.fStageMs) {
        stages.insert(st.stage, static_cast<double>(st.ms));
        stageCpu.insert(st.stage, static_cast<double>(st.cpuMs));
        stagePeak.insert(st.stage, static_cast<double>(st.peakKb));
    }
    int tasks = 0;
    for (const TWppRec& row : e.fSchedule.wpp)
        for (const TTaskRec& task : row.task) tasks += task.active == 1;
    const int conflictTasks = ConflictTasks(e);
    QJsonObject summary{
        {QStringLiteral("jobs"), static_cast<int>(e.fJobList.size())},
        {QStringLiteral("arcs"), arcs},
        {QStringLiteral("operations"), operations},
        {QStringLiteral("workplaces"), e.fWpList.empty() ? 0 : static_cast<int>(e.fWpList.size()) - 1},
        {QStringLiteral("source_jobs"), count("select count(*) from tjob where job_disabled=0")},
        {QStringLiteral("working_arcs"), count("select count(*) from t_nt")},
        {QStringLiteral("working_operations"), count("select count(*) from t_op")},
        {QStringLiteral("plan_start"), MinToStr(e.fSchedule.pStart)},
        {QStringLiteral("copy_ok"), e.fCopyOk},
        {QStringLiteral("layering_ok"), e.fLayeringOk},
        {QStringLiteral("stage_ms"), stages},
        {QStringLiteral("placed_ms"), stages.value(QStringLiteral("placement"))},
        {QStringLiteral("sequences"), count("select count(*) from m_jobnt")},
        {QStringLiteral("scheduled_jobs"), e.fSchedule.jobcnt},
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("conflicts"), e.fSchedule.pKonflikt},
        {QStringLiteral("conflict_tasks"), conflictTasks},
        {QStringLiteral("plan_stop"), MinToStr(e.fSchedule.pStop)},
        {QStringLiteral("busy_minutes"), e.fSchedule.pt},
        {QStringLiteral("utilisation"), e.fSchedule.pVyuz},
        // Latest stop of a task after the plan start: the makespan of a job shop.
        {QStringLiteral("makespan_minutes"), tasks > 0 ? e.fSchedule.pStop - e.fStartAt : 0},
        {QStringLiteral("stage_cpu_ms"), stageCpu},
        {QStringLiteral("stage_peak_kb"), stagePeak},
        {QStringLiteral("run_ms"), static_cast<double>(runTimer().elapsed())},
        {QStringLiteral("run_cpu_ms"), static_cast<double>(ProcessCpuMs())},
        {QStringLiteral("peak_kb"), static_cast<double>(PeakMemoryKb())},
    };
    if (exportPlan) summary.insert(QStringLiteral("exported_rows"), exportedRows);
    if (json) {
        out() << QJsonDocument(summary).toJson(QJsonDocument::Compact) << '\n';
    } else {
        for (auto it = summary.begin(); it != summary.end(); ++it) {
            if (it.value().isObject()) continue;
            out() << it.key() << ": " << it.value().toVariant().toString() << '\n';
        }
        for (const auto& st : e.fStageMs) out() << "stage " << st.stage << ": " << st.ms << " ms\n";
    }
    out().flush();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    runTimer().start();
    merota::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("merota-cli"));

    const QStringList args = app.arguments().mid(1);
    QString dir = QDir::currentPath();
    bool answer = false;
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--dir") && i + 1 < args.size()) {
            dir = QDir(args[++i]).absolutePath();
        } else if (a.startsWith(QLatin1String("--dir="))) {
            dir = QDir(a.mid(6)).absolutePath();
        } else if (a == QLatin1String("--yes")) {
            answer = true;
        } else if (a == QLatin1String("--no")) {
            answer = false;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            rest << a;
        }
    }
    setMessageSink(std::make_shared<StderrSink>(answer));
    // The error log belongs to the program folder, wherever the tool is run from.
    setLogProgramFolder(dir);
    if (rest.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = rest.takeFirst();
    Options opts(rest);
    try {
        int rc = 2;
        const bool bare = opts.rest().isEmpty();
        if ((command == QLatin1String("init") || command == QLatin1String("config") ||
             command == QLatin1String("check")) && !bare)
            return fail(QStringLiteral("unknown arguments: ") + opts.rest().join(u' '));
        if (command == QLatin1String("init")) {
            rc = cmdInit(dir);
        } else if (command == QLatin1String("config")) {
            rc = cmdConfig(dir);
        } else if (command == QLatin1String("generate")) {
            rc = cmdGenerate(dir, opts);
        } else if (command == QLatin1String("import-jobshop")) {
            rc = cmdImportJobShop(dir, opts);
        } else if (command == QLatin1String("check")) {
            rc = cmdCheck(dir);
        } else if (command == QLatin1String("start")) {
            rc = cmdStart(dir, opts);
        } else {
            std::fprintf(stderr, "merota-cli: unknown command '%s'\n\n%s", command.toLocal8Bit().constData(), kUsage);
            return 2;
        }
        return rc;
    } catch (const FatalError& e) {
        return fail(e.reason());
    } catch (const CommandAborted& e) {
        return fail(e.reason());
    }
}
