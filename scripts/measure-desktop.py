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
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from product_constants import REFRESH_RATE  # noqa: E402
from measuring import XServer, add_run_arguments, cpu_seconds, figure, hook_lines, parse_run_arguments, run_interleaved, \
    status, wait_until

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
def run(*args, env=None):
    return subprocess.run(args, capture_output=True, text=True, env=env)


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


def stats_lines(path):
    """Every line of the hook but the first, parsed."""
    return hook_lines(path, numbers=True)[1:]


def stats_line(path):
    """The hook's latest line, parsed; none before its first."""
    lines = stats_lines(path)
    return lines[-1] if lines else None


def stats_head(path):
    with open(path) as f:
        return f.readline().strip()


class Session:
    def __init__(self, screen, window_manager_wanted, server_core):
        self.x = XServer(*(int(side) for side in screen.split("x")), window_manager_wanted, core=server_core)
        self.server, self.display, self.env = self.x.server, self.x.display, self.x.env

    def close(self):
        self.x.stop()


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
            wait_until(find, "the window", 30)
        hooked = not args.binary
        if hooked:
            wait_until(lambda: os.path.exists(stats) and stats_line(stats) is not None, "the measuring hook", 30)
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
            result["video"] = sum(os.path.getsize(path) for path in partial) / float(frames / REFRESH_RATE) / 1e6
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
    add_run_arguments(parser, "build/bin", "the core of the X server and window manager (default: the next quietest)",
                      CASES, DEFAULT_CASES)
    parser.add_argument("--binary", help="a build of the program without the measuring hook (an older one, to "
                                         "compare): its CPU share and memory only")
    args = parse_run_arguments(parser, CASES)
    print(f"# {args.program}, {args.seconds:g} s a run, {args.repeat} runs of each case interleaved; program on core "
          f"{args.core}, X server on core {args.server_core}; {os.cpu_count()} cores, load average "
          f"{os.getloadavg()[0]:.2f} at the start", flush=True)
    results = run_interleaved(args, measure, lambda result: (
        f"cpu {result['cpu']:.2f} % (schedstat {result['schedstat']:.2f} %), drawn {result['drawn']:.3f}/s, "
        f"presents {result['presents']:.2f}/s, {result['missed']:.0f} retraces missed, X server "
        f"{result['server']:.1f} %, hand-over {result['handover_mean']:.1f} us on average, {result['handover']:.0f} us "
        f"at most, woken at most {result['waking']:.0f} us late" + (f"; {result['saved']}" if "saved" in result else "")))
    print("| case | program's CPU, % of one core (utime+stime) | same from schedstat | frames drawn / s | retraces missed | presents / s | X server's CPU, % | "
          "hand-over, µs: mean / longest | latest waking, µs | resident / peak MB | threads | window | video MB/s |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for case, runs in results.items():
        print(f"| {case} | {figure(runs, 'cpu', 2)} | {figure(runs, 'schedstat', 2)} | {figure(runs, 'drawn', 3)} | "
              f"{sum(run['missed'] for run in runs):.0f} | {figure(runs, 'presents', 2)} | {figure(runs, 'server', 1)} | "
              f"{figure(runs, 'handover_mean', 1)} / {max(run['handover'] for run in runs):.0f} | "
              f"{max(run['waking'] for run in runs):.0f} | "
              f"{runs[-1]['rss']:.0f} / {max(run['peak'] for run in runs):.0f} | {runs[-1]['threads']} | "
              f"{runs[-1]['window']} | {figure(runs, 'video', 2)} |")
    print()
    for case, runs in results.items():
        print(f"- {case}: {runs[-1]['way']}")


if __name__ == "__main__":
    sys.exit(main())
