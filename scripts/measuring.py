"""What the measuring scripts share: quiet cores, a process's CPU time and memory, and cases run
interleaved with a median and range; and, with the window tests (tests/window_harness.py), the
programs' hook lines, waiting, and X servers of their own."""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from window_harness import XServer, hook_lines, wait_until  # noqa: E402,F401  (for the scripts)

TICKS = os.sysconf("SC_CLK_TCK")


def quietest_cores(count, seconds=2.0):
    """The cores least busy over a few seconds, quietest first."""
    def sample():
        with open("/proc/stat") as f:
            return {line.split()[0]: [int(v) for v in line.split()[1:]] for line in f
                    if line.startswith("cpu") and line[3].isdigit()}
    before = sample()
    time.sleep(seconds)
    after = sample()
    busy = {}
    for cpu, values in after.items():
        delta = [b - a for a, b in zip(before[cpu], values)]
        busy[int(cpu[3:])] = 1 - (delta[3] + delta[4]) / max(sum(delta), 1)
    return sorted(busy, key=busy.get)[:count]


def add_run_arguments(parser, bindir, server_core_help, cases, default_cases):
    """The options every window measurement takes: where the programs are, which, how long, how
    often, on which cores, and the cases."""
    parser.add_argument("--bindir", default=bindir)
    parser.add_argument("--program", default="glowtunnel")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--core", type=int, help="the core the program is pinned to (default: the quietest)")
    parser.add_argument("--server-core", type=int, help=server_core_help)
    parser.add_argument("cases", nargs="*", default=default_cases, help=f"of {', '.join(cases)}")


def parse_run_arguments(parser, cases):
    """The options, with every case checked and the cores chosen where not given."""
    args = parser.parse_args()
    for case in args.cases:
        if case not in cases:
            parser.error(f"no case '{case}' ({', '.join(cases)})")
    choose_cores(args)
    return args


def choose_cores(args):
    """Fills in --core and --server-core where not given: the quietest cores, the program's first."""
    if args.core is None or args.server_core is None:
        quiet = [core for core in quietest_cores(3) if core not in (args.core, args.server_core)]
        if args.core is None:
            args.core = quiet.pop(0)
        if args.server_core is None:
            args.server_core = quiet.pop(0)


def cpu_seconds(pid):
    """utime + stime of all the process's threads."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def status(pid, name):
    """A number of /proc/PID/status (VmRSS, VmHWM in kB; Threads)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def run_interleaved(args, measure, describe):
    """Each of args.cases measured args.repeat times, the cases in turn; a line for each run."""
    results = {case: [] for case in args.cases}
    for repeat in range(args.repeat):
        for case in args.cases:
            result = measure(args, case)
            results[case].append(result)
            print(f"# run {repeat + 1} {case}: {describe(result)}", flush=True)
    print(f"# load average {os.getloadavg()[0]:.2f} at the end")
    print()
    return results


def figure(runs, key, digits):
    """The median of a figure over the runs, and its range; a dash where no run measured it."""
    values = [run[key] for run in runs]
    if all(value != value for value in values):
        return "–"
    median = statistics.median(values)
    if len(values) == 1:
        return f"{median:.{digits}f}"
    return f"{median:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"
