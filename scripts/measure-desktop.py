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
  the engine made between two of the hook's lines, over the time between those frames' retraces,
  and the retraces it was too late to wait for (a frame that took longer than a refresh);
- presents per second (each new frame shown and each repaint) over the hook's own clock;
- the engine's timing, from the hook: the longest hand-over of a frame (to the window's mailbox
  and, while recording, into the video's queue) and the latest the engine woke after a retrace;
- resident memory at the end (VmRSS) and at its peak (VmHWM), and the number of threads;
- in the recording cases (Ctrl+Shift+F5 pressed once the hook runs, the video written into a
  folder of its own and removed at the end), the video's size a second; the program's CPU time
  then includes the encoder's thread.

The cases run interleaved, --repeat times; the table gives the median and the range of each
figure. Other work on the machine shows in the CPU figures: the program's own CPU time is what
is measured, not the wall clock, but caches and memory bandwidth are shared.
"""
import argparse
import os
import re
import shutil
import tempfile
import threading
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
    "recording": ("1280x1024", [], {}, "record", True),
    "recording-minimised": ("1280x1024", [], {}, "record+minimise", True),
    # As an XScreenSaver hack on the whole screen: the root window, no window manager.
    "hack-root-1080": ("1920x1080", ["-root"], {"XSCREENSAVER_WINDOW": None}, "hack", False),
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


def stats_lines(path):
    """Every line of the hook but the first, as dictionaries of numbers (where they are numbers)."""
    with open(path) as f:
        lines = f.read().splitlines()[1:]
    parsed = []
    for line in lines:
        fields = {}
        for item in line.split(" "):
            key, _, value = item.partition("=")
            try:
                fields[key] = float(value)
            except ValueError:
                fields[key] = value
        parsed.append(fields)
    return parsed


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
    folder = tempfile.mkdtemp(prefix="measure-desktop-")  # the program's current folder, for its video
    try:
        env = dict(session.env, TUNNEL_DESKTOP_STATS=stats, **extra_env)
        env = {name: value for name, value in env.items() if value is not None}
        binary = os.path.abspath(args.binary or os.path.join(args.bindir, args.program))
        program = subprocess.Popen(["taskset", "-c", str(args.core), binary, *options],
                                   env=env, stderr=subprocess.PIPE, text=True, cwd=folder)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(program.stderr), daemon=True)
        reader.start()
        window = []

        def find():
            window[:] = run("xdotool", "search", "--onlyvisible", "--name", f"^{args.program}$",
                            env=session.env).stdout.split()
            return bool(window)
        if action != "hack":  # a hack draws into a window not its own
            wait_until(find, "the window")
        hooked = not args.binary
        if hooked:
            wait_until(lambda: os.path.exists(stats) and stats_line(stats) is not None, "the measuring hook")
        recording = action.startswith("record") if action else False
        if recording:
            # Ctrl+Shift+F5: Ctrl+Alt+F5's twin, which Xvfb's keyboard map does not take for itself.
            run("xdotool", "windowactivate", "--sync", window[0], "key", "ctrl+shift+F5", env=session.env)
            wait_until(lambda: lines and " recording " in lines[0], "the recording to start")
        if action in ("minimise", "record+minimise"):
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
        during = [line for line in stats_lines(stats) if line0["t"] < line["t"] <= line1["t"]] if hooked else []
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
            "missed": line1["missed"] - line0["missed"] if hooked else float("nan"),
            "handover": max((line.get("handover_max_us", float("nan")) for line in during), default=float("nan")),
            "handover_mean": (sum(line.get("handover_mean_us", float("nan")) for line in during) / len(during)
                              if during else float("nan")),
            "waking": max((line.get("waking_max_us", float("nan")) for line in during), default=float("nan")),
            "video": float("nan"),
        }
        if recording:
            # The video's size so far (its temporary) over the time it has recorded.
            partial = [os.path.join(folder, name) for name in os.listdir(folder)]
            first = int(re.search(r"from frame (\d+)", lines[0])[1])
            frames = line1["drawn"] - first + 1
            result["video"] = sum(os.path.getsize(path) for path in partial) / (frames * 1796 / 125875) / 1e6
        program.terminate()  # SDL takes it as closing the window: the program ends as by a key
        program.wait(timeout=10)
        reader.join()
        errors = "".join(lines)
        videos = [name for name in os.listdir(folder) if name.endswith(".mkv")]
        expected = 2 if recording else 0
        if (program.returncode != 0 or len(lines) != expected or len(videos) != (1 if recording else 0)
                or (recording and " saved " not in lines[-1])):
            raise RuntimeError(f"{case}: exit code {program.returncode}, {errors!r}, files {os.listdir(folder)}")
        if recording:
            result["saved"] = lines[-1].strip()
        return result
    finally:
        if os.path.exists(stats):
            os.unlink(stats)
        shutil.rmtree(folder, True)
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
                  f"{result['presents']:.2f}/s, {result['missed']:.0f} retraces missed, X server {result['server']:.1f} %, hand-over "
                  f"{result['handover_mean']:.1f} us on average, {result['handover']:.0f} us at most, woken at most "
                  f"{result['waking']:.0f} us late"
                  + (f"; {result['saved']}" if "saved" in result else ""), flush=True)
    print(f"# load average {os.getloadavg()[0]:.2f} at the end")
    print()
    print("| case | program's CPU, % of one core (utime+stime) | same from schedstat | frames drawn / s | retraces missed | presents / s | X server's CPU, % | "
          "hand-over, µs: mean / longest | latest waking, µs | resident / peak MB | threads | window | video MB/s |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for case, runs in results.items():
        def figure(key, digits):
            values = [run[key] for run in runs]
            if all(value != value for value in values):
                return "–"  # not measured in this case
            median = statistics.median(values)
            if len(values) == 1:
                return f"{median:.{digits}f}"
            return f"{median:.{digits}f} ({min(values):.{digits}f}–{max(values):.{digits}f})"
        print(f"| {case} | {figure('cpu', 2)} | {figure('schedstat', 2)} | {figure('drawn', 3)} | "
              f"{sum(run['missed'] for run in runs):.0f} | {figure('presents', 2)} | {figure('server', 1)} | "
              f"{figure('handover_mean', 1)} / {max(run['handover'] for run in runs):.0f} | "
              f"{max(run['waking'] for run in runs):.0f} | "
              f"{runs[-1]['rss']:.0f} / {max(run['peak'] for run in runs):.0f} | {runs[-1]['threads']} | "
              f"{runs[-1]['window']} | {figure('video', 2)} |")
    print()
    for case, runs in results.items():
        print(f"- {case}: {runs[-1]['way']}")


if __name__ == "__main__":
    sys.exit(main())
