#!/usr/bin/env python3
"""Taillard's job-shop instances ta01 ... ta80, rebuilt from his generator
and seeds (E. Taillard, "Benchmarks for basic scheduling problems", European
Journal of Operational Research 64 (1993) 278-285) instead of being stored.

    taillard.py --check           the generator against ta01 as published
    taillard.py FOLDER [NAMES]    writes NAME.txt (all 80 when none are named)

The files are in the format of the other instances here: "jobs machines",
then per job "machine duration" pairs in processing order, machines from 0.
"""

import os
import sys

# (jobs, machines, [(time seed, machine seed), ...]) for ta01-ta10, ta11-ta20, ...
SEEDS = (
    (15, 15, [(840612802, 398197754), (1314640371, 386720536), (1227221349, 316176388),
              (342269428, 1806358582), (1603221416, 1501949241), (1357584978, 1734077082),
              (44531661, 1374316395), (302545136, 2092186050), (1153780144, 1393392374),
              (73896786, 1544979948)]),
    (20, 15, [(533484900, 317419073), (1894307698, 1474268163), (874340513, 509669280),
              (1124986343, 1209573668), (1463788335, 529048107), (1056908795, 25321885),
              (195672285, 1717580117), (961965583, 1353003786), (1610169733, 1734469503),
              (532794656, 998486810)]),
    (20, 20, [(1035939303, 773961798), (5997802, 1872541150), (1357503601, 722225039),
              (806159563, 1166962073), (1902815253, 1879990068), (1503184031, 1850351876),
              (1032645967, 99711329), (229894219, 1158117804), (823349822, 108033225),
              (1297900341, 489486403)]),
    (30, 15, [(98640593, 1981283465), (1839268120, 248890888), (573875290, 2081512253),
              (1670898570, 788294565), (1118914567, 1074349202), (178750207, 294279708),
              (1549372605, 596993084), (798174738, 151685779), (553410952, 1329272528),
              (1661531649, 1173386294)]),
    (30, 20, [(1841414609, 1357882888), (2116959593, 1546338557), (796392706, 1230864158),
              (532496463, 254174057), (2020525633, 978943053), (524444252, 185526083),
              (1569394691, 487269855), (1460267840, 1631446539), (198324822, 1937476577),
              (38071822, 1541985579)]),
    (50, 15, [(17271, 718939), (660481279, 449650254), (352229765, 949737911),
              (1197518780, 166840558), (1376020303, 483922052), (2106639239, 955932362),
              (1765352082, 1209982549), (1105092880, 1349003108), (907248070, 919544535),
              (2011630757, 1845447001)]),
    (50, 20, [(8493988, 2738939), (1991925010, 709517751), (342093237, 786960785),
              (1634043183, 973178279), (341706507, 286513148), (320167954, 1411193018),
              (1089696753, 298068750), (433032965, 1589656152), (615974477, 331205412),
              (236150141, 592292984)]),
    (100, 20, [(302034063, 1203569070), (1437643198, 1692025209), (1792475497, 1039908559),
               (1647273132, 1012841433), (696480901, 1689682358), (1785569423, 1092647459),
               (117806902, 739059626), (1639154709, 1319962509), (2007423389, 749368241),
               (682761130, 262763021)]),
)

NAMES = ["ta%02d" % (i + 1) for i in range(10 * len(SEEDS))]

# ta01 as published: the first job's durations and machines (numbered from 1).
TA01_FIRST_TIMES = [94, 66, 10, 53, 26, 15, 65, 82, 10, 27, 93, 92, 96, 70, 83]
TA01_FIRST_MACHINES = [7, 13, 5, 8, 4, 3, 11, 12, 9, 15, 10, 14, 6, 1, 2]
# ta51's optimum equals its busiest machine's load: a check on every number
# of a whole instance, and on the seed stream running on from job to job.
TA51_OPTIMUM = 2760


class Lehmer:
    """Park and Miller's minimal standard generator, stepped by Schrage's
    method so that no product exceeds 31 bits, as the published generator
    does; the instances depend on its exact sequence."""
    M, A, Q, R = 2147483647, 16807, 127773, 2836

    def __init__(self, seed):
        self.seed = seed

    def unif(self, low, high):
        k = self.seed // self.Q
        self.seed = self.A * (self.seed % self.Q) - k * self.R
        if self.seed < 0:
            self.seed += self.M
        return low + int(self.seed / self.M * (high - low + 1))


def shape(name):
    """(jobs, machines, time seed, machine seed) of ta01 ... ta80."""
    if name not in NAMES:
        raise KeyError("%s: not one of ta01 ... ta%02d" % (name, len(NAMES)))
    i = NAMES.index(name)
    jobs, machines, seeds = SEEDS[i // 10]
    return (jobs, machines) + seeds[i % 10]


def generate(name):
    """Answers (times, machines): per job its durations in processing order
    and the machines (from 1) they run on."""
    jobs, machines, time_seed, machine_seed = shape(name)
    times_rng, machines_rng = Lehmer(time_seed), Lehmer(machine_seed)
    times = [[times_rng.unif(1, 99) for _ in range(machines)] for _ in range(jobs)]
    orders = []
    for _ in range(jobs):
        order = list(range(1, machines + 1))
        for j in range(machines):
            k = machines_rng.unif(j + 1, machines) - 1
            order[j], order[k] = order[k], order[j]
        orders.append(order)
    return times, orders


def text(name):
    times, orders = generate(name)
    lines = ["%d %d" % (len(times), len(times[0]))]
    for durations, order in zip(times, orders):
        lines.append(" ".join("%d %d" % (m - 1, d) for m, d in zip(order, durations)))
    return "\n".join(lines) + "\n"


def write(folder, name):
    """Writes NAME.txt into folder; answers its path."""
    path = os.path.join(folder, name + ".txt")
    with open(path, "w") as f:
        f.write(text(name))
    return path


def check():
    """Answers None when ta01 comes out as published, else what differs; a
    generator that drifts would make every gap figure meaningless."""
    times, orders = generate("ta01")
    if times[0] != TA01_FIRST_TIMES:
        return "ta01 first job's times %s, published %s" % (times[0], TA01_FIRST_TIMES)
    if orders[0] != TA01_FIRST_MACHINES:
        return "ta01 first job's machines %s, published %s" % (orders[0], TA01_FIRST_MACHINES)
    times, orders = generate("ta51")
    load = {}
    for durations, order in zip(times, orders):
        for m, d in zip(order, durations):
            load[m] = load.get(m, 0) + d
    if max(load.values()) != TA51_OPTIMUM:
        return "ta51 busiest machine's load %d, published optimum %d" % (max(load.values()), TA51_OPTIMUM)
    return None


def main(argv):
    if argv == ["--check"]:
        problem = check()
        print(problem or "ta01 and ta51 as published")
        return 1 if problem else 0
    if not argv or argv[0].startswith("-"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder, names = argv[0], argv[1:] or NAMES
    os.makedirs(folder, exist_ok=True)
    for name in names:
        print(write(folder, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
