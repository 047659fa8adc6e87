#!/usr/bin/env python3
"""Merota's benchmark driver, started by scripts/bench (which builds the
release programs and starts the private database server first).

Speed: for every scale the big generated set (S1: 500 jobs, 300 workplaces;
Sk: k times both) goes through a Start, all sequences brought in with
conflict resolution, and the export, twice; the second run is measured. The
table gives every stage's wall and processor time and the peak memory, and for
the stages that copy rows inside the database the time of a plain INSERT ...
SELECT of the same rows on the same server (the floor the stage can approach).
Then the source tables go out with "export" and come back with "import-sql"
of that script (the same rows, replaced in one transaction): the wall time of
each and the size of the script.

Bottleneck: a job-shop instance with every operation on one workplace,
resolved as "OK - Schedule" does (1,000, 2,000 and 4,000 operations) and by
"Resolve conflicts by tasks start" pressed once (250, 500 and 1,000); the
table gives the resolve stage and its growth against n log n.

Improve: "Improve plan" on the big generated set at S1 (the objective before
and after, plans evaluated a second, one and two threads), and the makespan
gap after it on job-shop instances at each time budget and thread count: the
classic ones named (against the best known makespan) and generated ones of
plant size, 50x15, 50x20 and 100x20 (durations 1-99, random machine orders,
fixed seeds; against the larger of the busiest machine's load and the longest
job, a lower bound, so the gap given is at least the true one). Named
instances (--instances) replace that set: classic ones, Taillard's ta01 ...
ta80 (rebuilt by data/jobshop/taillard.py, against their best known
makespans) and the generated ones by name (g50x15, g50x20, g100x20).

Quality: every classic job-shop instance goes through a Start with all
sequences brought in with resolution, and separately through "Resolve
conflicts by tasks start", and once more through "Improve plan" for ten
seconds after the resolution ("improved"); the makespan is set against the
best known one and the exported plan is checked for overlaps on a machine and
for operations out of order.
"""

import argparse
import datetime
import json
import math
import os
import platform
import re
import shutil
import subprocess
import sys
import time

PLAN_START = "2026-01-05 06:00"
STAGES = ["copy", "layering", "ranking", "calendars", "load", "placement", "priorities", "usage", "resolve",
          "export"]
# Stages that copy rows inside the database, with the plain copy of the same rows.
FLOOR_STAGES = ("copy", "export")
# Database stages whose floor is the server's own time for their statements,
# taken from the server's statement log of one more run: the stage's SQL run
# bare, without the round trips and Merota's work between them.
LOGGED_STAGES = ("layering", "ranking", "load", "priorities")
# Statements that open a stage in the log, in the order a Start runs them
# (the first layering's statements follow the copy's, the load's select opens
# both loads). Matched case-blind at the start of a statement.
STAGE_MARKERS = [
    ("copy", "truncate table t_nt"),
    ("layering", "update t_nt set nt_calc=0"),
    ("calendars", "select hd_day"),
    ("load", "select job_id, job_start"),
    ("priorities", "update toperation set opr_tij"),
    ("layering", "truncate table t_nt"),
    ("ranking", "select aa.cpm_nt_id"),
    ("load", "select job_id, job_start"),
    ("placement", "select * from m_job order by jo_id"),
    ("priorities", "select sum(jo_calc_pref)"),
    ("other", "select g_ix,g_schedule,g_nt"),
]


class Bench:
    def __init__(self, cli, home, socket, database, server_pid_file):
        self.cli = cli
        self.home = home
        self.socket = socket
        self.database = database
        self.server_pid_file = server_pid_file

    def server_cpu_ms(self):
        """Processor time the database server has used so far (user and system)."""
        try:
            with open(self.server_pid_file) as f:
                pid = f.read().strip()
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return 1000.0 * (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, ValueError, IndexError):
            return None

    def run_cli(self, *args, conflicts_left_ok=False):
        cmd = [self.cli, "--dir", self.home, *args]
        done = subprocess.run(cmd, capture_output=True, text=True, cwd=self.home)
        # Exit 3 also says a resolution left conflicts: a figure the quality table reports.
        if done.returncode != 0 and not (conflicts_left_ok and done.returncode == 3):
            sys.exit("bench: %s failed:\n%s%s" % (" ".join(cmd), done.stdout, done.stderr))
        return done.stdout

    def start(self, *extra):
        out = self.run_cli("start", "--at", PLAN_START, "--schedule-sequences", "all", "--resolve", *extra, "--json",
                           conflicts_left_ok=True)
        run = json.loads(out.strip().splitlines()[-1])
        errors = [m["text"] for m in run.get("messages", []) if m.get("kind") == "Error"]
        if errors:
            sys.exit("bench: start %s showed errors:\n%s" % (" ".join(extra), "\n".join(errors)))
        return run

    def client(self, sql, *options):
        """The mariadb client's output for `sql`; the run ends when it fails."""
        done = subprocess.run(
            ["mariadb", "--no-defaults", "--socket=" + self.socket, "-uroot", "--batch", *options,
             self.database],
            input=sql, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit("bench: SQL failed: %s\n%s" % (sql, done.stderr))
        return done.stdout

    def times(self, statements):
        """Runs statements in one client session; answers the server's time
        of each statement in seconds."""
        return [float(m) for m in re.findall(r"\(([\d.]+) sec\)", self.client(statements, "-vvv"))]

    def logged_floors(self, run_start):
        """Runs `run_start` with the server logging every statement and its
        time; answers the summed server time per stage of LOGGED_STAGES in
        milliseconds."""
        path = os.path.join(os.path.dirname(self.server_pid_file), "bench-statements.log")
        if os.path.exists(path):
            os.remove(path)
        self.client("set global slow_query_log_file='%s'; set global long_query_time=0; "
                    "set global slow_query_log=1" % path)
        try:
            run_start()
        finally:
            self.client("set global slow_query_log=0; set global long_query_time=10")
        entries = []
        seconds, text = None, []
        with open(path, errors="replace") as f:
            for line in f:
                if line.startswith("# Query_time:"):
                    if seconds is not None:
                        entries.append((seconds, " ".join(text)))
                    seconds, text = float(line.split()[2]), []
                elif line.startswith("#") or line.startswith("SET timestamp") or line.startswith("use "):
                    continue
                elif seconds is not None:
                    text.append(line.strip())
        if seconds is not None:
            entries.append((seconds, " ".join(text)))
        sums = {}
        stage, marker = None, 0
        for seconds, sql in entries:
            low = sql.lstrip().lower()
            if marker < len(STAGE_MARKERS) and low.startswith(STAGE_MARKERS[marker][1]):
                stage = STAGE_MARKERS[marker][0]
                marker += 1
            if stage in LOGGED_STAGES:
                sums[stage] = sums.get(stage, 0.0) + seconds
        return {k: round(1000 * v) for k, v in sums.items()}

    def usage_floor(self):
        """A plain multi-row insert (500 rows a statement) of the rows of
        v_wpusage into a table like it, in milliseconds."""
        rows = self.rows("select u_wp, coalesce(date_format(u_day, '%Y-%m-%d %H:%i:%s'), ''), u_len, u_td, u_usage, "
                         "u_usage_days, u_end, coalesce(u_domination, 'NULL') from v_wpusage")
        head = ("insert into bench_usage (u_wp, u_day, u_len, u_td, u_usage, u_usage_days, u_end, u_domination) "
                "values ")
        parts = []
        for i in range(0, len(rows), 500):
            values = ",".join("(%s,%s,%s,%s,%s,%s,%s,%s)" % (r[0], "'%s'" % r[1] if r[1] else "NULL", *r[2:])
                              for r in rows[i:i + 500])
            parts.append(head + values + ";")
        t = self.times("drop table if exists bench_usage; create table bench_usage like v_wpusage;" +
                       "".join(parts) + "drop table bench_usage;")
        return round(1000 * sum(t[2:-1]))

    def rows(self, query):
        return [line.split("\t") for line in self.client(query, "-N").splitlines() if line]

    def floors(self):
        """Plain INSERT ... SELECT of the rows the copy stage writes into t_nt
        and t_op, and of the rows the export writes, in milliseconds."""
        t = self.times(
            # The working tables are MEMORY: the copies like them need Merota's own cap.
            "set session max_heap_table_size=4294967296;"
            "drop table if exists bench_nt, bench_op, bench_sched;"
            "create table bench_nt like t_nt; create table bench_op like t_op;"
            "create table bench_sched like m_scheduled;"
            "insert into bench_nt (nt_id, nt_jo_id, nt_a, nt_b) select net_id,net_job_id,net_a_id,net_b_id "
            "from tnetwork inner join TJOB on job_id=net_job_id and job_disabled=0;"
            "insert into bench_op (op_id, op_wp, op_nt_id, op_se_id, op_ix, op_td, op_tij, op_ts, op_fix_org,"
            "op_job, op_capacity) select opr_id,opr_wkp_id,seq_net_id,opr_seq_id,opr_ix,opr_td,opr_tij,opr_ts,"
            "opr_started,job_id, opr_capacity from toperation inner join TSEQUENCE ON seq_id=opr_seq_id "
            "inner join TNETWORK ON net_id=seq_net_id inner join TJOB ON job_id=net_job_id and job_disabled=0;"
            "insert into bench_sched select * from m_scheduled;"
            "drop table bench_nt, bench_op, bench_sched;")
        # set, drop, 3 creates, 3 inserts, drop
        inserts = t[5:8]
        return {"copy": round(1000 * (inserts[0] + inserts[1])), "export": round(1000 * inserts[2])}


CHART_SAVE = "bench-chart"
CHART_DAY_WIDTHS = (500, 50)
CHART_FRAMES = 10


def exchange(bench, k):
    """Wall milliseconds of "export" of the source tables and of "import-sql"
    of the script it wrote, each a whole merota-cli run."""
    folder = os.path.join(bench.home, "bench-exchange-S%d" % k)
    shutil.rmtree(folder, ignore_errors=True)
    t0 = time.time()
    out = bench.run_cli("export", folder)
    export_ms = round(1000 * (time.time() - t0))
    script = out.strip().splitlines()[-1]
    size = os.path.getsize(script)
    operations = int(bench.rows("select count(*) from toperation")[0][0])
    t0 = time.time()
    bench.run_cli("import-sql", script)
    import_ms = round(1000 * (time.time() - t0))
    shutil.rmtree(folder, ignore_errors=True)
    return {"export_ms": export_ms, "import_ms": import_ms, "script_bytes": size, "operations": operations}


def speed(bench, scales, results):
    print("Speed: Start, all sequences brought in with resolution, export (plan start %s)" % PLAN_START,
          file=sys.stderr)
    for k in scales:
        t0 = time.time()
        print("  S%d: generating %d jobs and %d workplaces" % (k, 500 * k, 300 * k), file=sys.stderr)
        bench.run_cli("generate", "big", "--seed", "7", "--scale", str(k))
        # The measured run follows one like it, so it finds what a planner's
        # next run finds: the server warmed up and the last export of this
        # size to replace.
        print("  S%d: warm-up run" % k, file=sys.stderr)
        # It keeps its plan for the chart's figures below.
        bench.start("--export", "--save", CHART_SAVE)
        print("  S%d: measured run" % k, file=sys.stderr)
        db0 = bench.server_cpu_ms()
        run = bench.start("--export")
        db1 = bench.server_cpu_ms()
        run["server_cpu_ms"] = round(db1 - db0) if db0 is not None and db1 is not None else None
        floor = bench.floors()
        # One more run like the measured one, with every statement logged.
        floor.update(bench.logged_floors(lambda: bench.start("--export")))
        print("  S%d: chart" % k, file=sys.stderr)
        chart = {}
        for day_width in CHART_DAY_WIDTHS:
            out = bench.run_cli("chart", "--at", PLAN_START, "--load", CHART_SAVE, "--day-width", str(day_width),
                                "--size", "1920x1080", "--bench", str(CHART_FRAMES))
            chart[str(day_width)] = json.loads(out.strip().splitlines()[-1])
        # A one-job command's redraw: the rows it changed against a full redraw.
        out = bench.run_cli("chart", "--at", PLAN_START, "--load", CHART_SAVE, "--size", "1920x1080",
                            "--bench-change", str(CHART_FRAMES))
        chart["change"] = json.loads(out.strip().splitlines()[-1])
        print("  S%d: workplace usage" % k, file=sys.stderr)
        out = bench.run_cli("usage", "--at", PLAN_START, "--load", CHART_SAVE, "--all-days", "--json")
        usage = json.loads(out.strip().splitlines()[-1])
        usage = {"stage_ms": usage["stage_ms"], "pVyuz": usage["pVyuz"], "days": len(usage["days"]),
                 "floor_ms": bench.usage_floor()}
        print("  S%d: export and import-sql of the source tables" % k, file=sys.stderr)
        data = exchange(bench, k)
        results["speed"].append({"scale": k, "run": run, "floor_ms": floor, "chart": chart, "usage": usage,
                                 "exchange": data})
        print("  S%d: done in %.0f s" % (k, time.time() - t0), file=sys.stderr)


def chart_table(rows):
    """Wall time per frame of the chart: a full redraw (layout, rows, bars,
    scale) and one paint of the visible window, at the default zoom and at a
    zoomed-out day width."""
    out = ["", "%-26s %5s %10s %10s %11s %7s" % ("chart (1920x1080 window)", "scale", "redraw ms", "paint ms",
                                                   "bars drawn", "tasks")]
    out.append("-" * len(out[-1]))
    for day_width in CHART_DAY_WIDTHS:
        for r in rows:
            c = r.get("chart", {}).get(str(day_width))
            if c is None:
                continue
            out.append("%-26s %5s %10.1f %10.1f %11d %7d" % ("day width %d px" % day_width, "S%d" % r["scale"],
                                                             c["rebuild_ms"], c["paint_ms"], c["bars_drawn"],
                                                             c["tasks"]))
    return out


def change_table(rows):
    """A one-job command's redraw (an operation shifted an hour and back, the
    rows its change named built again) against a full redraw of the same
    plan, per change, at the default day width."""
    out = ["", "%-26s %5s %12s %10s %9s %9s" % ("chart after one shift", "scale", "by change ms", "full ms",
                                                "rows", "full fb")]
    out.append("-" * len(out[-1]))
    for r in rows:
        c = r.get("chart", {}).get("change")
        if c is None:
            continue
        out.append("%-26s %5s %12.2f %10.2f %9.1f %9d" % ("day width 500 px", "S%d" % r["scale"],
                                                          c["changed_redraw_ms"], c["full_redraw_ms"],
                                                          c["rows_per_change"], c["full_fallbacks"]))
    return out


def usage_table(rows):
    """The workplace usage against the Start it follows: the working-time
    profile every Start builds, and the usage table the "Workplace usage"
    command fills (used minutes over 30 days, v_wpusage)."""
    out = ["", "%-26s %5s %10s %10s %10s %8s %10s %6s" % ("workplace usage", "scale", "profile ms", "table ms",
                                                            "start ms", "share", "floor ms", "ratio")]
    out.append("-" * len(out[-1]))
    for r in rows:
        u = r.get("usage")
        if u is None:
            continue
        profile = r["run"]["stage_ms"].get("usage", 0)
        table = u["stage_ms"].get("usage-table", 0)
        start = sum(r["run"]["stage_ms"].get(s, 0) for s in ("copy", "layering", "ranking", "calendars", "load",
                                                               "placement", "priorities", "schedule", "usage"))
        floor = u.get("floor_ms")
        out.append("%-26s %5s %10d %10d %10d %7.1f%% %10s %6s" % (
            "%d rows of v_wpusage" % u["days"], "S%d" % r["scale"], profile, table, start,
            100.0 * (profile + table) / start if start else 0, floor if floor is not None else "",
            "%.1f" % (table / floor) if floor else ""))
    return out


def exchange_table(rows):
    """The source tables out and back in: "export" and "import-sql" of its
    script, whole program runs."""
    out = ["", "%-26s %5s %10s %10s %10s %11s" % ("export / import-sql", "scale", "export ms", "import ms",
                                                    "script MiB", "operations")]
    out.append("-" * len(out[-1]))
    for r in rows:
        x = r.get("exchange")
        if x is None:
            continue
        out.append("%-26s %5s %10d %10d %10.1f %11d" % ("source tables", "S%d" % r["scale"], x["export_ms"],
                                                       x["import_ms"], x["script_bytes"] / 1048576.0,
                                                       x["operations"]))
    return out


def speed_table(results):
    rows = results["speed"]
    if not rows:
        return ""
    out = []
    head = "%-11s %5s %9s %9s %9s %9s %7s %9s" % ("stage", "scale", "wall ms", "cpu ms", "peak MiB", "floor ms",
                                                     "ratio", "db cpu ms")
    out.append(head)
    out.append("-" * len(head))
    for stage in STAGES + ["whole run"]:
        for r in rows:
            run = r["run"]
            if stage == "whole run":
                wall, cpu, peak = run["run_ms"], run["run_cpu_ms"], run["peak_kb"]
            else:
                wall = run["stage_ms"].get(stage)
                if wall is None:
                    continue
                cpu = run["stage_cpu_ms"].get(stage, 0)
                peak = run["stage_peak_kb"].get(stage, 0)
            floor = r["floor_ms"].get(stage) if stage in FLOOR_STAGES + LOGGED_STAGES else None
            if stage == "whole run" and all(r["floor_ms"].get(s) for s in FLOOR_STAGES):
                # The whole run against the copy's and the export's floors together.
                floor = sum(r["floor_ms"][s] for s in FLOOR_STAGES)
            floor_text = "%9d" % floor if floor is not None else "%9s" % ""
            ratio = "%7.1f" % (wall / floor) if floor else "%7s" % ""
            db = run.get("server_cpu_ms") if stage == "whole run" else None
            db_text = "%9d" % db if db is not None else ""
            out.append(("%-11s %5s %9d %9d %9.0f %s %s %s" % (stage, "S%d" % r["scale"], wall, cpu, peak / 1024,
                                                              floor_text, ratio, db_text)).rstrip())
        out.append("")
    first = rows[0]
    base_ops = first["run"]["operations"]
    growth = []
    for r in rows[1:]:
        n = r["run"]["operations"] / base_ops
        # n log n against the first scale's operation count
        ref = n * math.log(r["run"]["operations"]) / math.log(base_ops)
        parts = []
        for stage in STAGES:
            a, b = first["run"]["stage_ms"].get(stage), r["run"]["stage_ms"].get(stage)
            if a and b is not None:
                parts.append("%s %.1f" % (stage, b / a))
        parts.append("whole run %.1f" % (r["run"]["run_ms"] / first["run"]["run_ms"]))
        growth.append("S%d/S%d: %.1f x the operations (n log n: %.1f x); time x: %s" % (
            r["scale"], first["scale"], n, ref, ", ".join(parts)))
    out.extend(growth)
    for r in rows:
        run = r["run"]
        cpu = run["stage_cpu_ms"].get("placement", 0)
        rate = run["operations"] / (cpu / 1000) if cpu else float("inf")
        out.append("S%d: %d jobs, %d operations, %d workplaces; placement %s operations per processor second; "
                   "conflicts left %d; plan stop %s" % (
                       r["scale"], run["jobs"], run["operations"], run["workplaces"],
                       "%.2g" % rate if cpu else "> %d" % (run["operations"] * 1000),
                       run["conflicts"], run["plan_stop"]))
    out.extend(chart_table(rows))
    out.extend(change_table(rows))
    out.extend(usage_table(rows))
    out.extend(exchange_table(rows))
    return "\n".join(out)


# Operations on the one workplace per strategy: "by start" on this case leaves
# every task in one stack of conflicts, each move re-arranging the stack it
# leaves, and grows faster than the square, so it runs smaller sizes.
BOTTLENECK_SIZES = {"all": (2000, 4000, 8000, 16000), "by_start": (250, 500, 1000)}
BOTTLENECK_PER_JOB = 10


def bottleneck_instance(path, operations):
    """A job-shop instance whose every operation runs on machine 0: jobs of
    ten operations of 1 to 99 minutes, drawn from a generator seeded with the
    size, so every run plans the same instance."""
    jobs = operations // BOTTLENECK_PER_JOB
    state = operations
    lines = ["%d %d" % (jobs, BOTTLENECK_PER_JOB)]
    for _ in range(jobs):
        ops = []
        for _ in range(BOTTLENECK_PER_JOB):
            state = (state * 1103515245 + 12345) % 2147483648
            ops.append("0 %d" % (1 + state // 65536 % 99))
        lines.append(" ".join(ops))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def parse_bottleneck_sizes(text):
    """"1000,2000:250,500" -> sizes for "OK - Schedule" and for by-start."""
    if not text:
        return dict(BOTTLENECK_SIZES)
    parts = text.split(":")
    if len(parts) != 2:
        raise SystemExit("bench: --bottleneck-sizes needs two lists such as 1000,2000:250,500")
    return {key: tuple(int(n) for n in part.split(",") if n.strip()) for key, part in zip(("all", "by_start"), parts)}


def bottleneck(bench, work, results, sizes=None):
    """One workplace with every operation of the plan: a Start with all
    sequences brought in with resolution ("OK - Schedule"), and one with
    "Resolve conflicts by tasks start" pressed once, at growing sizes."""
    print("Bottleneck: every operation on one workplace", file=sys.stderr)
    for key, extra in (("all", ()), ("by_start", ("--strategy", "by-start"))):
        for n in (sizes or BOTTLENECK_SIZES)[key]:
            path = os.path.join(work, "bottleneck-%d.txt" % n)
            bottleneck_instance(path, n)
            bench.run_cli("import-jobshop", path, "--at", PLAN_START)
            run = bench.start(*extra)
            results["bottleneck"].append({
                "strategy": key, "operations": n, "resolve_ms": run["stage_ms"].get("resolve", 0),
                "resolve_cpu_ms": run["stage_cpu_ms"].get("resolve", 0),
                "peak_kb": run["stage_peak_kb"].get("resolve", 0), "conflict_tasks": run["conflict_tasks"],
                "plan_stop": run["plan_stop"]})
            print("  %s, %d operations: resolve %d ms" % (key, n, run["stage_ms"].get("resolve", 0)),
                  file=sys.stderr)


def bottleneck_table(results):
    entries = results.get("bottleneck") or []
    if not entries:
        return ""
    head = "%-10s %10s %9s %9s %9s %9s  %s" % ("strategy", "operations", "wall ms", "cpu ms", "peak MiB",
                                            "conflicts", "plan stop")
    out = [head, "-" * len(head)]
    for key, name in (("all", "resolved"), ("by_start", "by start")):
        rows = [e for e in entries if e["strategy"] == key]
        if not rows:
            continue
        for e in rows:
            out.append("%-10s %10d %9d %9d %9.0f %9d  %s" % (name, e["operations"], e["resolve_ms"],
                                                          e["resolve_cpu_ms"], e["peak_kb"] / 1024,
                                                          e["conflict_tasks"], e["plan_stop"]))
        growth = []
        for a, b in zip(rows, rows[1:]):
            x = b["operations"] / a["operations"]
            ref = x * math.log(b["operations"]) / math.log(a["operations"])
            growth.append("%d -> %d: cpu x %s (n log n: %.1f x, n^2: %.0f x)" % (
                a["operations"], b["operations"],
                "%.1f" % (b["resolve_cpu_ms"] / a["resolve_cpu_ms"]) if a["resolve_cpu_ms"] else "-", ref, x * x))
        out.append("%s growth: %s" % (name, "; ".join(growth)))
        out.append("")
    return "\n".join(out).rstrip()


def taillard_module(data):
    """data/jobshop/taillard.py, which rebuilds ta01 ... ta80; the run ends
    when it no longer reproduces the published ta01."""
    sys.path.insert(0, data)
    try:
        import taillard
    finally:
        sys.path.pop(0)
    problem = taillard.check()
    if problem:
        sys.exit("bench: Taillard's generator is off: " + problem)
    return taillard


def instance_file(data, work, name):
    """The instance's file: one held in data, or Taillard's rebuilt into work."""
    path = os.path.join(data, name + ".txt")
    if os.path.exists(path):
        return path
    taillard = taillard_module(data)
    if name not in taillard.NAMES:
        sys.exit("bench: no instance %s (neither %s nor one of Taillard's)" % (name, path))
    os.makedirs(work, exist_ok=True)
    return taillard.write(work, name)


def best_known(data):
    best = {}
    with open(os.path.join(data, "best-known.tsv")) as f:
        next(f)
        for line in f:
            name, size, _status, _lower, upper = line.split("\t")[:5]
            best[name] = (size, int(upper))
    return best


def feasible(bench, route_file):
    """Checks the exported plan: no two operations overlap on a machine and
    every job's operations run in their order. Answers a reason or None."""
    rows = bench.rows("select sh_job, sh_ix, sh_wp, timestampdiff(minute, '%s', sh_start), "
                      "timestampdiff(minute, '%s', sh_stop) from m_scheduled" % (PLAN_START, PLAN_START))
    by_machine, by_job = {}, {}
    for job, ix, wp, start, stop in rows:
        by_machine.setdefault(wp, []).append((int(start), int(stop)))
        by_job.setdefault(job, []).append((int(ix), int(start), int(stop)))
    with open(route_file) as f:
        expected = sum(len(line.split()) // 2 for line in f.read().strip().splitlines()[1:])
    if len(rows) != expected:
        return "%d of %d operations exported" % (len(rows), expected)
    for wp, spans in by_machine.items():
        spans.sort()
        for (s1, e1), (s2, e2) in zip(spans, spans[1:]):
            if s2 < e1:
                return "machine %s: %d-%d overlaps %d-%d" % (wp, s1, e1, s2, e2)
    for job, ops in by_job.items():
        ops.sort()
        for (i1, s1, e1), (i2, s2, e2) in zip(ops, ops[1:]):
            if s2 < e1:
                return "job %s: operation %d starts before operation %d ends" % (job, i2, i1)
    return None


def quality(bench, data, work, results, improve_seconds, only=None):
    best = best_known(data)
    names = sorted(best, key=lambda n: (re.sub(r"\d+", "", n), int(re.sub(r"\D", "", n))))
    # Taillard's are rebuilt and long to run: only when named.
    names = [n for n in names if n in only] if only else [
        n for n in names if os.path.exists(os.path.join(data, n + ".txt"))]
    print("Quality: %d classic job-shop instances" % len(names), file=sys.stderr)
    for name in names:
        path = instance_file(data, work, name)
        bench.run_cli("import-jobshop", path, "--at", PLAN_START)
        entry = {"instance": name, "size": best[name][0], "best_known": best[name][1]}
        for key, extra in (("all", ()), ("by_start", ("--strategy", "by-start", "--until-clear")),
                           ("improved", ("--improve", "%g" % improve_seconds))):
            run = bench.start("--export", *extra)
            problem = feasible(bench, path)
            entry[key] = {"makespan": run["makespan_minutes"], "conflicts": run["conflicts"],
                          "conflict_tasks": run["conflict_tasks"], "run_ms": run["run_ms"],
                          "resolve_ms": run["stage_ms"].get("resolve", 0), "infeasible": problem}
            if "improve" in run:
                im = run["improve"]
                entry[key].update({"improve_ms": im["ms"], "iterations": im["iterations"],
                                   "evaluations_per_second": im["evaluations_per_second"],
                                   "seconds": improve_seconds})
        results["quality"].append(entry)
        print("  %s: %d (best %d)" % (name, entry["all"]["makespan"], entry["best_known"]), file=sys.stderr)


def gap(makespan, best):
    return 100.0 * (makespan - best) / best


def quality_table(results):
    rows = results["quality"]
    if not rows:
        return ""
    out = []
    has_improved = all("improved" in r for r in rows)
    head = "%-8s %-6s %6s | %8s %7s %8s | %8s %7s %9s %8s" % (
        "instance", "size", "best", "resolved", "gap %", "time ms", "by start", "gap %", "conflicts", "time ms")
    if has_improved:
        head += " | %8s %7s %8s" % ("improved", "gap %", "evals/s")
    out.append(head)
    out.append("-" * len(head))
    families = {}
    for r in rows:
        a, b = r["all"], r["by_start"]
        ga, gb = gap(a["makespan"], r["best_known"]), gap(b["makespan"], r["best_known"])
        note = ""
        if a["infeasible"]:
            note += "  resolved plan: " + a["infeasible"]
        if b["infeasible"] and b["conflicts"] == 0:
            note += "  by-start plan: " + b["infeasible"]
        line = "%-8s %-6s %6d | %8d %7.1f %8d | %8d %7.1f %9d %8d" % (
            r["instance"], r["size"], r["best_known"], a["makespan"], ga, a["run_ms"], b["makespan"], gb,
            b["conflicts"], b["run_ms"])
        gi = None
        if has_improved:
            c = r["improved"]
            gi = gap(c["makespan"], r["best_known"])
            line += " | %8d %7.1f %8d" % (c["makespan"], gi, c.get("evaluations_per_second", 0))
            if c["infeasible"] or c["conflicts"]:
                note += "  improved plan: " + (c["infeasible"] or "%d conflicts" % c["conflicts"])
        out.append(line + note)
        fam = re.sub(r"\d+", "", r["instance"])
        families.setdefault(fam, []).append((ga, gb, b["conflicts"], gi))
    out.append("")
    for fam, gaps in families.items():
        text = ("mean gap %-3s (%2d instances): resolved %.1f %%, by start %.1f %% with %.1f conflicts left "
                "on average" % (fam, len(gaps), sum(g[0] for g in gaps) / len(gaps),
                                sum(g[1] for g in gaps) / len(gaps), sum(g[2] for g in gaps) / len(gaps)))
        if has_improved:
            text += ", improved %.1f %%" % (sum(g[3] for g in gaps) / len(gaps))
        out.append(text)
    every = [g for gaps in families.values() for g in gaps]
    text = "mean gap all (%2d instances): resolved %.1f %%" % (len(every), sum(g[0] for g in every) / len(every))
    if has_improved:
        text += ", improved %.1f %%" % (sum(g[3] for g in every) / len(every))
        ftla = [g for fam, gaps in families.items() if fam in ("ft", "la") for g in gaps]
        if ftla:
            text += " (ft and la: improved %.1f %%)" % (sum(g[3] for g in ftla) / len(ftla))
    out.append(text)
    bad = [r["instance"] for r in rows if r["all"]["infeasible"]]
    if has_improved:
        bad += [r["instance"] + " (improved)" for r in rows
                if r["improved"]["infeasible"] or r["improved"]["conflicts"]]
    bad += [r["instance"] + " (by start)" for r in rows if r["by_start"]["infeasible"] and r["by_start"]["conflicts"] == 0]
    out.append("plans without conflicts checked (no overlap on a machine, operations in order): %s" % (
        "all sound" if not bad else "NOT sound: " + ", ".join(bad)))
    out.append("resolved: all sequences brought in one by one, each resolved (\"OK - Schedule\"); by start: all "
               "brought in, then \"Resolve conflicts by tasks start\" on the first conflict, again while that "
               "lowers the tasks in conflict; conflicts: those left" +
               ("; improved: \"Improve plan\" for %g s after resolved, evals/s: plans it evaluated a second"
                % rows[0]["improved"].get("seconds", 10) if has_improved else ""))
    return "\n".join(out)


# Plant-size job-shop shapes, generated: (name, jobs, machines, seed).
GENERATED_SHAPES = (("g50x15", 50, 15, 51), ("g50x20", 50, 20, 61), ("g100x20", 100, 20, 71))


def generated_instance(folder, name, jobs, machines, seed):
    """Writes a job-shop instance in the classic text format; answers its
    path and a lower bound of the makespan."""
    import random
    rng = random.Random(seed)
    lines = ["%d %d" % (jobs, machines)]
    load = [0] * machines
    longest = 0
    for _ in range(jobs):
        order = list(range(machines))
        rng.shuffle(order)
        pairs = [(m, rng.randint(1, 99)) for m in order]
        for m, d in pairs:
            load[m] += d
        longest = max(longest, sum(d for _, d in pairs))
        lines.append(" ".join("%d %d" % pair for pair in pairs))
    path = os.path.join(folder, name + ".txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path, max(max(load), longest)


def improve_study(bench, data, work, results, seconds_list, threads_list, s1_seconds, classic):
    if s1_seconds > 0:
        print("Improve: S1 for %g s with %s thread(s)" % (s1_seconds, ",".join(map(str, threads_list))),
              file=sys.stderr)
        bench.run_cli("generate", "big", "--seed", "7", "--scale", "1")
    for t in threads_list if s1_seconds > 0 else ():
        run = bench.start("--improve", "%g" % s1_seconds, "--seed", "1", "--threads", str(t))
        im = run["improve"]
        results["improve_s1"].append({"threads": t, "seconds": s1_seconds, "before": im["before"],
                                      "after": im["after"], "iterations": im["iterations"],
                                      "evaluations": im["evaluations"], "ms": im["ms"],
                                      "evaluations_per_second": im["evaluations_per_second"],
                                      "lateness_floor_minutes": im.get("lateness_floor_minutes"),
                                      "conflict_tasks": run["conflict_tasks"]})
        print("  S1, %d thread(s): lateness %d -> %d" % (t, im["before"]["lateness_minutes"],
                                                         im["after"]["lateness_minutes"]), file=sys.stderr)
    best = best_known(data)
    shapes = {g[0]: g for g in GENERATED_SHAPES}
    os.makedirs(work, exist_ok=True)
    instances = []
    for n in classic:
        if n in shapes:
            path, bound = generated_instance(work, *shapes[n])
            instances.append((n, path, bound, "lower bound"))
        else:
            instances.append((n, instance_file(data, work, n), best[n][1], "best known"))
    for name, path, reference, kind in instances:
        bench.run_cli("import-jobshop", path, "--at", PLAN_START)
        entry = {"instance": name, "reference": reference, "reference_kind": kind, "runs": []}
        resolved = bench.start("--export")
        entry["resolved"] = resolved["makespan_minutes"]
        for seconds in seconds_list:
            for t in threads_list:
                run = bench.start("--export", "--improve", "%g" % seconds, "--seed", "1", "--threads", str(t))
                entry["runs"].append({"seconds": seconds, "threads": t, "makespan": run["makespan_minutes"],
                                      "conflicts": run["conflicts"], "infeasible": feasible(bench, path),
                                      "evaluations_per_second": run["improve"]["evaluations_per_second"]})
        results["improve_gaps"].append(entry)
        print("  %s: %s" % (name, ", ".join("%gs/%dt %d" % (r["seconds"], r["threads"], r["makespan"])
                                            for r in entry["runs"])), file=sys.stderr)


def taillard_number(name):
    m = re.fullmatch(r"ta(\d\d)", name)
    return int(m.group(1)) if m else None


# Groups of the gap table's means: Taillard's two size classes apart, as the
# small ones are held to a tighter gap at a shorter budget.
IMPROVE_GROUPS = (
    ("classic ft/la", lambda r: r["reference_kind"] == "best known" and taillard_number(r["instance"]) is None),
    ("Taillard 15x15-30x20 (goal under 5 % at 10 s)",
     lambda r: (taillard_number(r["instance"]) or 99) <= 50),
    ("Taillard 50x15-100x20 (goal under 10 % at 30 s)",
     lambda r: 50 < (taillard_number(r["instance"]) or 0) <= 80),
    ("generated plant-size", lambda r: r["reference_kind"] != "best known"),
)


def improve_table(results):
    out = []
    for r in results["improve_s1"]:
        b, a = r["before"], r["after"]
        out.append("S1, \"Improve plan\" %g s, %d thread(s): lateness %s -> %s min (%.1f %%), deadline overrun "
                   "%s -> %s, plan stop %s -> %s, %s plans evaluated a second, %d tasks in conflict%s" % (
                       r["seconds"], r["threads"], format(int(b["lateness_minutes"]), ","),
                       format(int(a["lateness_minutes"]), ","),
                       100.0 * (a["lateness_minutes"] - b["lateness_minutes"]) / max(1, b["lateness_minutes"]),
                       format(int(b["deadline_excess_minutes"]), ","), format(int(a["deadline_excess_minutes"]), ","),
                       b["plan_stop"], a["plan_stop"], format(int(r["evaluations_per_second"]), ","),
                       r["conflict_tasks"],
                       # no plan is less late than with no waits for a workplace
                       "; lateness with no machine waits %s min" % format(int(r["lateness_floor_minutes"]), ",")
                       if r.get("lateness_floor_minutes") is not None else ""))
    rows = results["improve_gaps"]
    if rows:
        keys = [(x["seconds"], x["threads"]) for x in rows[0]["runs"]]
        head = "%-8s %9s %9s %7s" % ("instance", "reference", "resolved", "gap %") + "".join(
            " | %2gs %dt gap %%" % k for k in keys)
        out += ["", head, "-" * len(head)]
        bad = []
        for r in rows:
            line = "%-8s %9d %9d %7.1f" % (r["instance"], r["reference"], r["resolved"],
                                           gap(r["resolved"], r["reference"]))
            for x in r["runs"]:
                line += " | %12.1f" % gap(x["makespan"], r["reference"])
                if x["infeasible"] or x["conflicts"]:
                    bad.append("%s %gs %dt" % (r["instance"], x["seconds"], x["threads"]))
            out.append(line)
        for label, pick in IMPROVE_GROUPS:
            group = [r for r in rows if pick(r)]
            if not group:
                continue
            means = []
            for i, k in enumerate(keys):
                means.append("%gs %dt %.1f %%" % (k[0], k[1],
                                                  sum(gap(r["runs"][i]["makespan"], r["reference"]) for r in group)
                                                  / len(group)))
            out.append("mean gap, %s (%d): %s" % (label, len(group), ", ".join(means)))
        out.append("reference: best known makespan (classic and Taillard's; an upper bound where not proven "
                   "optimal) or lower bound (generated: the busiest machine's load "
                   "or the longest job); plans checked (no overlap, operations in order): %s" % (
                       "all sound" if not bad else "NOT sound: " + ", ".join(bad)))
    return "\n".join(out)


def machine_text():
    cpu = ""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = ""
    try:
        with open("/proc/meminfo") as f:
            kb = int(f.readline().split()[1])
            mem = "%.0f GiB" % (kb / 1024 / 1024)
    except (OSError, ValueError, IndexError):
        pass
    return "%s, %d logical processors, %s memory, %s" % (cpu or platform.processor() or "unknown processor",
                                                         os.cpu_count() or 0, mem, platform.platform())


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cli", required=True)
    p.add_argument("--home", required=True)
    p.add_argument("--socket", required=True)
    p.add_argument("--database", default="merota_bench")
    p.add_argument("--server-pid-file", default="")
    p.add_argument("--data", required=True)
    p.add_argument("--results", required=True)
    p.add_argument("--scales", default="1,4,16")
    p.add_argument("--quality", action="store_true")
    p.add_argument("--speed", action="store_true")
    p.add_argument("--bottleneck", action="store_true")
    p.add_argument("--work", default="")
    p.add_argument("--bottleneck-sizes", default="",
                   help='operations per run, "OK - Schedule" then by-start: 1000,2000,4000:250,500,1000')
    p.add_argument("--improve-seconds", type=float, default=10)
    p.add_argument("--instances", default="", help="comma-separated instance names (default: all)")
    p.add_argument("--improve-study", action="store_true")
    p.add_argument("--improve-budgets", default="10,30", help="seconds of each improve run, comma-separated")
    p.add_argument("--improve-threads", default="1,2")
    p.add_argument("--improve-s1-seconds", type=float, default=30, help="0: no run on the big set")
    a = p.parse_args()
    bench = Bench(a.cli, a.home, a.socket, a.database, a.server_pid_file)
    stamp = datetime.datetime.now().strftime("%Y%m%d-%H%M%S")
    results = {"date": stamp, "machine": machine_text(), "plan_start": PLAN_START, "speed": [], "quality": [],
               "bottleneck": [], "improve_s1": [], "improve_gaps": []}
    if a.speed:
        scales = [int(s) for s in a.scales.split(",") if s.strip()]
        speed(bench, scales, results)
    if a.bottleneck:
        bottleneck(bench, a.work or a.home, results, parse_bottleneck_sizes(a.bottleneck_sizes))
    if a.quality:
        quality(bench, a.data, os.path.join(a.work or a.home, "taillard"), results, a.improve_seconds,
                set(n.strip() for n in a.instances.split(",") if n.strip()) or None)
    if a.improve_study:
        classic = [n.strip() for n in a.instances.split(",") if n.strip()] or [
            "ft10", "la21", "la27", "la36"] + [g[0] for g in GENERATED_SHAPES]
        improve_study(bench, a.data, os.path.join(a.work or a.home, "generated"), results,
                      [float(x) for x in a.improve_budgets.split(",")], [int(x) for x in a.improve_threads.split(",")],
                      a.improve_s1_seconds, classic)
    text = "Merota benchmark, %s\nmachine: %s\n\n" % (stamp, results["machine"])
    if results["speed"]:
        text += ("cpu ms: Merota's own processor time; db cpu ms: the database server's over the whole run; "
                 "floor: for copy and export a plain INSERT ... SELECT of the same rows on the same server, for "
                 "layering, ranking, load and priorities the server's own time for the stage's statements (logged "
                 "in one more run)\n\n")
    if results["speed"]:
        text += speed_table(results) + "\n\n"
    if results["bottleneck"]:
        text += "Bottleneck: every operation on one workplace (resolve stage)\n\n" + bottleneck_table(results) + "\n\n"
    if results["quality"]:
        text += quality_table(results) + "\n"
    if results["improve_s1"] or results["improve_gaps"]:
        text += "Improve plan\n\n" + improve_table(results) + "\n"
    results["text"] = text
    os.makedirs(a.results, exist_ok=True)
    kind = "+".join(k for k, on in (("speed", a.speed), ("bottleneck", a.bottleneck), ("quality", a.quality),
                                    ("improve", a.improve_study)) if on)
    path = os.path.join(a.results, "%s-%s.json" % (stamp, kind))
    with open(path, "w") as f:
        json.dump(results, f, indent=1)
    print(text)
    print("figures written to %s" % path)


if __name__ == "__main__":
    main()
