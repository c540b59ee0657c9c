#!/usr/bin/env bash
# Starts bevra-manager.exe under Wine on the display in DISPLAY, waits until its
# main window is mapped, optionally grabs the screen, then closes the program
# the way the system's close button would (WM_CLOSE to its windows) and checks
# that it ends by itself.
#   window_test.sh WINE PROGRAM [SCREENSHOT.png]
set -euo pipefail
wine=$1
program=$2
shot=${3:-}
title="Bevra Manager"
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the test needs an X server (Xvfb)" >&2; exit 1; }
export WINEDEBUG=${WINEDEBUG:--all}

"$wine" "$program" >/dev/null 2>&1 &
pid=$!
cleanup() {
    if kill -0 "$pid" 2>/dev/null; then
        "$wine" taskkill /f /im "$(basename "$program")" >/dev/null 2>&1 || true
        kill "$pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# The top-level X window whose name is the title, once it is viewable.
main_window() {
    local id
    for id in $(xwininfo -root -tree 2>/dev/null | awk -v t="\"$title\"" 'index($0, t) {print $1}'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
            echo "$id"
            return 0
        fi
    done
    return 1
}

id=""
for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before its window showed" >&2; exit 1; }
    id=$(main_window) && break
    sleep 0.2
done
[ -n "$id" ] || { echo "no window \"$title\" was mapped within 120 s" >&2; exit 1; }
echo "main window $id mapped"

if [ -n "$shot" ]; then
    # Time to draw, and for the MIDI setup that start-up opens without ports.
    sleep 5
    mkdir -p "$(dirname "$shot")"
    import -window root "$shot"
    echo "screenshot $shot"
fi

# WM_CLOSE to every window of the program: the MIDI setup dialog, if it is
# open, is cancelled first, then the main window closes.
for _ in $(seq 20); do
    "$wine" taskkill /im "$(basename "$program")" >/dev/null 2>&1 || true
    for _ in $(seq 15); do
        kill -0 "$pid" 2>/dev/null || break 2
        sleep 0.2
    done
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not end after its windows were closed" >&2
    exit 1
fi
wait "$pid" || { echo "the program ended with status $?" >&2; exit 1; }
echo "closed"
