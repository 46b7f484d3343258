#!/usr/bin/env python3
"""Measures a Windows program under Wine, in a real window on X servers of its own (Xvfb, openbox).

  scripts/measure-windows.py [--bindir build-windows/bin] [--prefix build-windows/wine]
                             [--program glowtunnel] [--seconds 10] [--repeat 3] [--core N]
                             [--server-core N] [case ...]

The prefix is the tests' (run `ctest --preset windows -R windows.prefix` first, and no Windows
test at the same time). For each case it starts an X server of the case's screen size, Wine's own
processes (through the test host, as the tests do), and then the program, pinned to one core
(taskset; by default the quietest over two seconds, the X server and Wine's server on the next).
It waits for the program's first frame, lets it settle for two seconds and then, over --seconds,
measures:

- the program's own CPU time (utime + stime of /proc/PID/stat, all its threads: the program and
  Wine's code in its process) as a share of one core; beside it Wine's server (wineserver, a
  process of its own that the program's calls into the system go through) and the X server;
- frames drawn per second, from the program's measuring hook (TUNNEL_DESKTOP_STATS): the frames the
  engine made between two of the hook's lines, over the time between those frames' retraces, and
  the retraces it was too late to wait for;
- presents per second over the hook's own clock;
- resident memory at the end and at its peak, and the number of threads;
- the time to the first frame: from the process's creation to the first frame presented (the
  hook's since_start_ms), and from the command to the hook's line saying so, which adds Wine's
  start of the process.

The cases run interleaved, --repeat times; the table gives the median and the range of each figure.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

from measuring import XServer, add_run_arguments, cpu_seconds, figure, hook_lines, parse_run_arguments, run_interleaved, \
    status, wait_until

CASES = {
    # name: (screen, program options, what is done to the window, run as the .scr, Wine started first)
    "window": ("1280x1024", [], None, False, True),
    "fullscreen-1080": ("1920x1080", ["--fullscreen"], None, False, True),
    "minimised": ("1280x1024", [], "minimise", False, True),
    "saver-1080": ("1920x1080", ["/s"], None, True, True),
    # The program the first of Wine's: its server, services and desktop start with it.
    "cold-window": ("1280x1024", [], None, False, False),
}
DEFAULT_CASES = ["window", "fullscreen-1080", "minimised"]
def latest(path):
    lines = [line for line in hook_lines(path, numbers=True)[1:] if "t" in line and "event" not in line]
    return lines[-1] if lines else None


def wineserver_pid(prefix):
    """The process of Wine's server for the prefix."""
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if not os.readlink(f"/proc/{pid}/exe").endswith(("wineserver", "wineserver64")):
                continue
            with open(f"/proc/{pid}/environ", "rb") as f:
                if f"WINEPREFIX={prefix}".encode() in f.read().split(b"\0"):
                    return int(pid)
        except OSError:
            continue
    return None


class Session:
    """An X server of the case's size with a window manager, and Wine's own processes started."""

    def __init__(self, args, screen, env, warm):
        self.x = XServer(*(int(side) for side in screen.split("x")), core=args.server_core)
        self.server, self.display = self.x.server, self.x.display
        self.env = dict(env, DISPLAY=self.display)
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)
        self.idle = None
        self.wineserver = None
        if warm:
            self.idle = subprocess.Popen(["taskset", "-c", str(args.server_core), "wine",
                                          os.path.join(args.bindir, "windows_test_host.exe"), "idle"], env=self.env,
                                         stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_until(lambda: subprocess.run(["xdotool", "search", "--name", "^idle host$"], env=self.env,
                                              capture_output=True).returncode == 0, "Wine's desktop", 30)
            self.wineserver = wineserver_pid(env["WINEPREFIX"])

    def close(self):
        if self.idle:
            self.idle.stdin.close()
            self.idle.wait()
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True)
        self.x.stop()


def measure(args, case):
    screen, options, action, saver, warm = CASES[case]
    env = dict(os.environ, WINEPREFIX=os.path.abspath(args.prefix), WINEARCH="win64", WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    session = Session(args, screen, env, warm)
    folder = tempfile.mkdtemp(prefix="measure-windows-")
    stats = os.path.join(folder, "stats")
    try:
        program_env = dict(session.env, TUNNEL_DESKTOP_STATS="Z:" + stats.replace("/", "\\"))
        binary = os.path.join(os.path.abspath(args.bindir), args.program + (".scr" if saver else ".exe"))
        started = time.monotonic()
        program = subprocess.Popen(["taskset", "-c", str(args.core), "wine", binary, *options], env=program_env,
                                   cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        first = []

        def first_frame():
            first[:] = [line for line in hook_lines(stats, numbers=True) if line.get("event") == "first-frame"]
            return bool(first)
        wait_until(first_frame, "the first frame", 30, pause=0.005)
        to_first = time.monotonic() - started
        session.wineserver = session.wineserver or wineserver_pid(env["WINEPREFIX"])
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{args.program}$"],
                                env=session.env, capture_output=True, text=True).stdout.split()
        if action == "minimise":
            subprocess.run(["xdotool", "windowminimize", window[0]], env=session.env, check=True)
            wait_until(lambda: (latest(stats) or {}).get("visible") == 0, "the window to be minimised")
        time.sleep(2)

        def sample():
            return (time.monotonic(), cpu_seconds(program.pid), cpu_seconds(session.server.pid),
                    cpu_seconds(session.wineserver) if session.wineserver else float("nan"), latest(stats))
        wall0, cpu0, x0, wine0, line0 = sample()
        time.sleep(args.seconds)
        wall1, cpu1, x1, wine1, line1 = sample()
        result = {
            "cpu": 100 * (cpu1 - cpu0) / (wall1 - wall0),
            "server": 100 * (x1 - x0) / (wall1 - wall0),
            "wineserver": 100 * (wine1 - wine0) / (wall1 - wall0),
            "drawn": (line1["drawn"] - line0["drawn"]) / (line1["drawn_t"] - line0["drawn_t"]),
            "presents": (line1["presents"] - line0["presents"]) / (line1["t"] - line0["t"]),
            "missed": line1["missed"] - line0["missed"],
            "rss": status(program.pid, "VmRSS") / 1024,
            "peak": status(program.pid, "VmHWM") / 1024,
            "threads": status(program.pid, "Threads"),
            "first_in_process": first[0]["since_start_ms"],
            "first_from_command": 1000 * to_first,
            "window": line1["window"],
            "way": " ".join(f"{k}={v}" for k, v in hook_lines(stats)[0].items()),
        }
        if saver:
            subprocess.run(["xdotool", "mousemove_relative", "50", "50"], env=session.env, check=True)
        else:
            subprocess.run(["wmctrl", "-c", args.program], env=session.env, check=True)  # as a key ends it
        program.wait(timeout=20)
        if program.returncode != 0:
            raise RuntimeError(f"{case}: exit code {program.returncode}")
        return result
    finally:
        session.close()
        for name in os.listdir(folder):
            os.unlink(os.path.join(folder, name))
        os.rmdir(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    add_run_arguments(parser, "build-windows/bin",
                      "the core of the X server, the window manager and Wine's own (default: the next)", CASES,
                      DEFAULT_CASES)
    parser.add_argument("--prefix", default="build-windows/wine")
    args = parse_run_arguments(parser, CASES)
    print(f"# {args.program}, {args.seconds:g} s a run, {args.repeat} runs of each case interleaved; program on core "
          f"{args.core}, X server and Wine's server on core {args.server_core}; {os.cpu_count()} cores, load "
          f"average {os.getloadavg()[0]:.2f} at the start", flush=True)
    results = run_interleaved(args, measure, lambda result: (
        f"cpu {result['cpu']:.2f} %, wineserver {result['wineserver']:.2f} %, X server {result['server']:.1f} %, "
        f"drawn {result['drawn']:.3f}/s, presents {result['presents']:.2f}/s, {result['missed']:.0f} retraces "
        f"missed, first frame {result['first_in_process']:.0f} ms after the process's creation, "
        f"{result['first_from_command']:.0f} ms after the command"))
    print("| case | program's CPU, % of one core | wineserver's CPU, % | X server's CPU, % | frames drawn / s | "
          "retraces missed | presents / s | first frame after the process's creation, ms | ... after the command, ms"
          " | resident / peak MB | threads | window |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for case, runs in results.items():
        print(f"| {case} | {figure(runs, 'cpu', 2)} | {figure(runs, 'wineserver', 2)} | {figure(runs, 'server', 1)} | "
              f"{figure(runs, 'drawn', 3)} | {sum(run['missed'] for run in runs):.0f} | {figure(runs, 'presents', 2)} | "
              f"{figure(runs, 'first_in_process', 0)} | {figure(runs, 'first_from_command', 0)} | "
              f"{runs[-1]['rss']:.0f} / {max(run['peak'] for run in runs):.0f} | {runs[-1]['threads']} | "
              f"{runs[-1]['window']} |")
    print()
    for case, runs in results.items():
        print(f"- {case}: {runs[-1]['way']}")


if __name__ == "__main__":
    sys.exit(main())
