#!/usr/bin/env python3
"""Time from starting a program to its main window being mapped on the X display.

    bench/startup/startup_time.py [--runs N] [--title PREFIX] [--sigterm]
        [--baseline COMMAND --baseline-title PREFIX] -- COMMAND [ARG...]

Runs COMMAND N times (default 10), each until a top-level window whose title starts
with PREFIX (default: any title) is mapped, then closes that window as a window
manager would (WM_DELETE_WINDOW) and waits for the program to end: a killed JACK
client would stall the server, and the next start, for the server's time-out.
Prints every run and the median in milliseconds of wall-clock time
(time.monotonic). Needs DISPLAY (an Xvfb without a window manager: a manager
reparents the window) and libX11; the X server tells us of the map, so nothing
polls.

With --sigterm the programs are ended by SIGTERM (which Bevra Manager takes as
File > Exit) instead: for a window that is not the program's last, such as the
MIDI setup dialog that start-up opens (--title "MIDI Interfaces").

With --baseline, each run starts the baseline program (a shell-style command
line, e.g. build/bench/startup/wx_hello) and then COMMAND, one after the other,
and the ratio of the two medians is printed: the machine's load then moves
both alike, so the ratio holds better than either time.
"""
import argparse
import ctypes
import glob
import select
import shlex
import signal
import statistics
import subprocess
import sys
import time

MAP_NOTIFY = 19
CLIENT_MESSAGE = 33
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window may be gone before its title is asked for; that is no reason to stop.
ignore_errors = ERROR_HANDLER(lambda display, error: 0)
x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
x11.XPending.argtypes = [ctypes.c_void_p]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.c_void_p]


def window_title(display, window):
    name = ctypes.c_char_p()
    if not x11.XFetchName(display, window, ctypes.byref(name)) or not name.value:
        return ""
    title = name.value.decode("utf-8", "replace")
    x11.XFree(name)
    return title


def close_window(display, window):
    # XClientMessageEvent: type, serial, send_event, display, window, message_type,
    # format, data.l[0] (the protocol), data.l[1] (the time)
    event = (ctypes.c_long * 24)()
    event[0] = CLIENT_MESSAGE
    event[2] = 1
    event[3] = display
    event[4] = window
    event[5] = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event[6] = 32
    event[7] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, event)
    x11.XFlush(display)


def cpu_time(pid):
    """Seconds on a CPU so far, all threads of the process: unlike the wall clock,
    barely moved by other programs that load the machine."""
    total = 0
    for task in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(task) as stat:
                total += int(stat.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass  # a thread that ended meanwhile
    return total / 1e9


def one_run(display, command, prefix, timeout, sigterm=False):
    fd = x11.XConnectionNumber(display)
    event = (ctypes.c_long * 24)()
    start = time.monotonic()
    child = subprocess.Popen(command)
    window = None
    try:
        while time.monotonic() - start < timeout:
            if not x11.XPending(display):
                select.select([fd], [], [], 0.05)
                continue
            x11.XNextEvent(display, event)
            # XMapEvent: type, serial, send_event, display, event, window, ...
            if event[0] & 0xFFFFFFFF == MAP_NOTIFY:
                mapped = time.monotonic()
                cpu = cpu_time(child.pid)
                if window_title(display, event[5]).startswith(prefix):
                    window = event[5]
                    return mapped - start, cpu
        return None
    finally:
        if window is not None and sigterm:
            child.send_signal(signal.SIGTERM)
        elif window is not None:
            close_window(display, window)
        try:
            child.wait(timeout=10)
        except subprocess.TimeoutExpired:
            child.send_signal(signal.SIGTERM)
            child.wait()


def summary(name, times, cpu_times):
    print(f"{name}: median {statistics.median(times):.0f} ms (min {min(times):.0f},"
          f" max {max(times):.0f}) over {len(times)} runs, wall clock, to the window"
          f" being mapped; median {statistics.median(cpu_times):.0f} ms (min"
          f" {min(cpu_times):.0f}, max {max(cpu_times):.0f}) on a CPU, all threads")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--title", default="")
    parser.add_argument("--baseline", help="a program started before COMMAND in every run")
    parser.add_argument("--baseline-title", default="")
    parser.add_argument("--timeout", type=float, default=20.0)
    parser.add_argument("--sigterm", action="store_true",
                        help="end the program with SIGTERM instead of closing the window")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    x11.XSetErrorHandler(ignore_errors)
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the X display (is DISPLAY set?)")
    x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
    x11.XFlush(display)
    programs = [("program", args.command, args.title, args.sigterm)]
    if args.baseline:
        programs.insert(0, ("baseline", shlex.split(args.baseline), args.baseline_title,
                            args.sigterm))
    times = {name: [] for name, _, _, _ in programs}
    cpu_times = {name: [] for name, _, _, _ in programs}
    for run in range(args.runs):
        for name, command, title, sigterm in programs:
            took = one_run(display, command, title, args.timeout, sigterm)
            if took is None:
                sys.exit(f"run {run + 1}: no window titled '{title}...' within {args.timeout} s")
            times[name].append(took[0] * 1e3)
            cpu_times[name].append(took[1] * 1e3)
            print(f"run {run + 1}, {name}: {times[name][-1]:.0f} ms,"
                  f" {cpu_times[name][-1]:.0f} ms on a CPU")
            time.sleep(0.3)
    for name, _, _, _ in programs:
        summary(name, times[name], cpu_times[name])
    if args.baseline:
        wall = statistics.median(times["program"]) / statistics.median(times["baseline"])
        cpu = statistics.median(cpu_times["program"]) / statistics.median(cpu_times["baseline"])
        print(f"ratio of the medians, program to baseline: {wall:.2f} wall clock,"
              f" {cpu:.2f} on a CPU")


if __name__ == "__main__":
    main()
