#!/usr/bin/env python3
"""Measures a desktop program in a real window on X servers of its own (Xvfb, with openbox).

  scripts/measure-desktop.py [--bindir build/bin] [--program glowtunnel] [--seconds 10]
                             [--repeat 3] [--core 2] [--server-core 3] [case ...]

For each case it starts an X server of the case's screen size, runs the program on it pinned to
one core (taskset; by default the quietest core over two seconds, the X server on the next), lets it settle for two seconds and then, over --seconds, measures:

- the program's own CPU time (utime + stime of /proc/PID/stat, all its threads) as a share of one
  core, the same from the scheduler's nanosecond count (/proc/PID/task/*/schedstat) as a check of
  the clock ticks' resolution, and the X server's beside it;
- frames drawn per second, from the program's measuring hook (TUNNEL_DESKTOP_STATS): the frames
  the engine made between two of the hook's lines, over the time between those frames' retraces;
- presents per second (each new frame shown and each repaint) over the hook's own clock;
- resident memory at the end (VmRSS) and at its peak (VmHWM), and the number of threads.

The cases run interleaved, --repeat times; the table gives the median and the range of each
figure. Other work on the machine shows in the CPU figures: the program's own CPU time is what
is measured, not the wall clock, but caches and memory bandwidth are shared.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

CASES = {
    # name: (screen, program options, environment, what is done to the window, window manager)
    "window": ("1280x1024", [], {}, None, True),
    "fullscreen-1080": ("1920x1080", ["--fullscreen"], {}, None, True),
    "minimised": ("1280x1024", [], {}, "minimise", True),
    "vsync-on": ("1280x1024", ["--vsync", "on"], {}, None, True),
    "vsync-on-fullscreen-1080": ("1920x1080", ["--fullscreen", "--vsync", "on"], {}, None, True),
    "vsync-on-minimised": ("1280x1024", ["--vsync", "on"], {}, "minimise", True),
    "renderer-opengl": ("1280x1024", [], {"SDL_RENDER_DRIVER": "opengl"}, None, True),
    "resized-16000": ("1280x1024", [], {}, "resize-16000", False),
}
DEFAULT_CASES = ["window", "fullscreen-1080", "minimised", "vsync-on", "vsync-on-minimised"]
TICKS = os.sysconf("SC_CLK_TCK")


def quietest_cores(count, seconds=2.0):
    """The cores least busy over a few seconds, quietest first."""
    def sample():
        with open("/proc/stat") as f:
            return {line.split()[0]: [int(v) for v in line.split()[1:]] for line in f if line.startswith("cpu") and line[3].isdigit()}
    before = sample()
    time.sleep(seconds)
    after = sample()
    busy = {}
    for cpu, values in after.items():
        delta = [b - a for a, b in zip(before[cpu], values)]
        busy[int(cpu[3:])] = 1 - (delta[3] + delta[4]) / max(sum(delta), 1)
    return sorted(busy, key=busy.get)[:count]


def run(*args, env=None):
    return subprocess.run(args, capture_output=True, text=True, env=env)


def wait_until(condition, what, timeout=15):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out waiting for {what}")
        time.sleep(0.05)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def cpu_nanoseconds(pid):
    """The time the program's threads have run, from the scheduler's own count (nanoseconds)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:
            pass  # a thread that has just ended
    return total


def status(pid, name):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0


def stats_line(path):
    """The hook's latest line as a dictionary of numbers (where they are numbers)."""
    with open(path) as f:
        lines = f.read().splitlines()
    if len(lines) < 2:
        return None
    fields = {}
    for item in lines[-1].split(" "):
        key, _, value = item.partition("=")
        try:
            fields[key] = float(value)
        except ValueError:
            fields[key] = value
    return fields


def stats_head(path):
    with open(path) as f:
        return f.readline().strip()


class Session:
    def __init__(self, screen, window_manager, server_core):
        read, write = os.pipe()
        width, height = screen.split("x")
        self.server = subprocess.Popen(["taskset", "-c", str(server_core), "Xvfb", "-displayfd", str(write), "-screen",
                                        "0", f"{width}x{height}x24", "-nolisten", "tcp"], pass_fds=(write,),
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as number:
            self.display = ":" + number.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self.window_manager = None
        if window_manager:
            self.window_manager = subprocess.Popen(["taskset", "-c", str(server_core), "openbox"], env=self.env,
                                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: run("wmctrl", "-m", env=self.env).returncode == 0, "the window manager")

    def close(self):
        for process in (self.window_manager, self.server):
            if process and process.poll() is None:
                process.terminate()
                process.wait()


def measure(args, case):
    screen, options, extra_env, action, window_manager = CASES[case]
    session = Session(screen, window_manager, args.server_core)
    stats = f"/tmp/measure-desktop-{os.getpid()}.stats"
    try:
        env = dict(session.env, TUNNEL_DESKTOP_STATS=stats, **extra_env)
        binary = args.binary or os.path.join(args.bindir, args.program)
        program = subprocess.Popen(["taskset", "-c", str(args.core), binary, *options],
                                   env=env, stderr=subprocess.PIPE, text=True)
        window = []

        def find():
            window[:] = run("xdotool", "search", "--onlyvisible", "--name", f"^{args.program}$",
                            env=session.env).stdout.split()
            return bool(window)
        wait_until(find, "the window")
        hooked = not args.binary
        if hooked:
            wait_until(lambda: os.path.exists(stats) and stats_line(stats) is not None, "the measuring hook")
        if action == "minimise":
            run("xdotool", "windowminimize", window[0], env=session.env)
            if hooked:
                wait_until(lambda: stats_line(stats).get("visible") == 0, "the window to be minimised")
        elif action == "resize-16000":
            run("xdotool", "windowsize", window[0], "16000", "16000", env=session.env)
        time.sleep(2)

        def sample():
            return (time.monotonic(), cpu_seconds(program.pid), cpu_nanoseconds(program.pid),
                    cpu_seconds(session.server.pid), stats_line(stats) if hooked else None)
        wall0, cpu0, ns0, server0, line0 = sample()
        time.sleep(args.seconds)
        wall1, cpu1, ns1, server1, line1 = sample()
        result = {
            "cpu": 100 * (cpu1 - cpu0) / (wall1 - wall0),
            "schedstat": 100 * (ns1 - ns0) * 1e-9 / (wall1 - wall0),
            "server": 100 * (server1 - server0) / (wall1 - wall0),
            "drawn": (line1["drawn"] - line0["drawn"]) / (line1["drawn_t"] - line0["drawn_t"]) if hooked else float("nan"),
            "presents": (line1["presents"] - line0["presents"]) / (line1["t"] - line0["t"]) if hooked else float("nan"),
            "rss": status(program.pid, "VmRSS") / 1024,
            "peak": status(program.pid, "VmHWM") / 1024,
            "threads": status(program.pid, "Threads"),
            "window": line1["window"] if hooked else "?",
            "way": stats_head(stats) if hooked else "no measuring hook",
        }
        program.terminate()  # SDL takes it as closing the window: the program ends as by a key
        program.wait(timeout=10)
        errors = program.stderr.read()
        if program.returncode != 0 or errors:
            raise RuntimeError(f"{case}: exit code {program.returncode}, {errors!r}")
        return result
    finally:
        if os.path.exists(stats):
            os.unlink(stats)
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bindir", default="build/bin")
    parser.add_argument("--program", default="glowtunnel")
    parser.add_argument("--binary", help="a build of the program without the measuring hook (an older one, to "
                                         "compare): its CPU share and memory only")
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--core", type=int, help="the core the program is pinned to (default: the quietest)")
    parser.add_argument("--server-core", type=int,
                        help="the core of the X server and window manager (default: the next quietest)")
    parser.add_argument("cases", nargs="*", default=DEFAULT_CASES, help=f"of {', '.join(CASES)}")
    args = parser.parse_args()
    for case in args.cases:
        if case not in CASES:
            parser.error(f"no case '{case}' ({', '.join(CASES)})")

    if args.core is None or args.server_core is None:
        quiet = [core for core in quietest_cores(3) if core not in (args.core, args.server_core)]
        if args.core is None:
            args.core = quiet.pop(0)
        if args.server_core is None:
            args.server_core = quiet.pop(0)
    print(f"# {args.program}, {args.seconds:g} s a run, {args.repeat} runs of each case interleaved; program on core "
          f"{args.core}, X server on core {args.server_core}; {os.cpu_count()} cores, load average "
          f"{os.getloadavg()[0]:.2f} at the start", flush=True)
    results = {case: [] for case in args.cases}
    for repeat in range(args.repeat):
        for case in args.cases:
            result = measure(args, case)
            results[case].append(result)
            print(f"# run {repeat + 1} {case}: cpu {result['cpu']:.2f} % (schedstat {result['schedstat']:.2f} %), drawn {result['drawn']:.3f}/s, presents "
                  f"{result['presents']:.2f}/s, X server {result['server']:.1f} %", flush=True)
    print(f"# load average {os.getloadavg()[0]:.2f} at the end")
    print()
    print("| case | program's CPU, % of one core (utime+stime) | same from schedstat | frames drawn / s | presents / s | X server's CPU, % | "
          "resident / peak MB | threads | window |")
    print("|---|---|---|---|---|---|---|---|---|")
    for case, runs in results.items():
        def figure(key, digits):
            values = [run[key] for run in runs]
            median = statistics.median(values)
            if len(values) == 1:
                return f"{median:.{digits}f}"
            return f"{median:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"
        print(f"| {case} | {figure('cpu', 2)} | {figure('schedstat', 2)} | {figure('drawn', 3)} | {figure('presents', 2)} | {figure('server', 1)} | "
              f"{runs[-1]['rss']:.0f} / {max(run['peak'] for run in runs):.0f} | {runs[-1]['threads']} | "
              f"{runs[-1]['window']} |")
    print()
    for case, runs in results.items():
        print(f"- {case}: {runs[-1]['way']}")


if __name__ == "__main__":
    sys.exit(main())
