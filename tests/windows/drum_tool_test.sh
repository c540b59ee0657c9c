#!/usr/bin/env bash
# bevra-bank.exe under Wine against the drum inside wineloop.drv, over Wine's
# own winmm: the ports, the handshake, Get Bank (the same programs as the drum's
# memory and, when a Linux build is at hand, as the Linux tool fetches from the
# Linux emulator with the same options), Send Bank with --verify seen by the
# next program, a backup, a link that loses 5 % of the replies, a silent drum.
#   drum_tool_test.sh WINE TOOL DRIVER CASE
# CASE: ports, ping, get, send, backup, lossy, silent. WINEPREFIX names the
# prefix (scripts/wine-env.sh); BEVRA_LINUX_BUILD a Linux build folder with
# bevra-bank and bevra-drum-emulator, whose comparison needs a JACK server.
set -euo pipefail
wine=$1
tool=$2
driver=$3
case=$4
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${WINEPREFIX:?the prefix comes from scripts/wine-env.sh}"
export WINEDEBUG=${WINEDEBUG:--all}
# The tool's timers run on a hidden window, which Wine makes only on a display.
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY: the test needs an X server (Xvfb)" >&2; exit 1; }

BEVRA_WINE_DRIVER=$driver WINE=$wine "$root/scripts/wine-drum.sh" "$WINEPREFIX" >/dev/null

work=$(dirname "$driver")/test-$case
rm -rf "$work"
mkdir -p "$work"
memory=$work/memory
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
winpath() { echo "Z:${1//\//\\}"; }

# bevra-bank with the drum's options; its output in $work/out, $work/err.
bank() {
    local options=$1
    shift
    local status=0 ports=(--in "Bevra Drum" --out "Bevra Drum")
    [ "$1" != ports ] || ports=()
    BEVRA_DRUM="--memory \"$(winpath "$memory")\" $options" \
        "$wine" "$tool" "${ports[@]}" "$@" >"$work/out" 2>"$work/err" || status=$?
    tr -d '\r' <"$work/out" >"$work/out.txt"
    tr -d '\r' <"$work/err" >"$work/err.txt"
    return $status
}
show() { cat "$work/out.txt" "$work/err.txt" >&2; }

# Every program of the archive $1 is the file of the drum's bank $2, byte for byte.
same_as_memory() {
    local unpacked=$work/unpacked-$2
    rm -rf "$unpacked"
    mkdir -p "$unpacked"
    unzip -q "$1" -d "$unpacked"
    local count
    count=$(find "$unpacked" -type f | wc -l)
    [ "$count" -gt 0 ] || fail "the archive of bank $2 holds no programs"
    for file in "$unpacked"/*; do
        cmp -s "$file" "$memory/Bank $2/$(basename "$file")" ||
            fail "$(basename "$file") of bank $2 is not what the drum holds"
    done
    echo "bank $2: $count programs as the drum holds them"
}

# The programs of bevra-bank's Get Bank as the Linux tool fetches them from the
# Linux emulator with the same options.
same_as_linux() {
    local archive=$1 bank=$2
    shift 2
    local linux=${BEVRA_LINUX_BUILD:-}
    if [ -z "$linux" ] || [ ! -x "$linux/cli/bevra-bank" ] || [ ! -x "$linux/emulator/bevra-drum-emulator" ]; then
        echo "no Linux build (BEVRA_LINUX_BUILD): not compared with the Linux tool"
        return 0
    fi
    local log=$work/emulator.log
    mkdir -p "$work/linux"
    "$linux/emulator/bevra-drum-emulator" --api jack --name "Bevra Drum $$" "$@" >"$log" 2>&1 &
    local pid=$!
    for _ in $(seq 300); do
        grep -q '^ready' "$log" && break
        kill -0 $pid 2>/dev/null || break
        sleep 0.1
    done
    grep -q '^ready' "$log" || { cat "$log" >&2; fail "the Linux emulator did not start"; }
    local status=0
    XDG_DATA_HOME=$work/linux XDG_CONFIG_HOME=$work/linux XDG_RUNTIME_DIR=$work/linux BEVRA_MIDI_API=jack \
        "$linux/cli/bevra-bank" --in "Bevra Drum $$:MIDI Out" --out "Bevra Drum $$ In:MIDI In" \
        get "$bank" "$work/linux/bank.vx4_bank" >"$work/linux/out" 2>&1 || status=$?
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    [ $status -eq 0 ] || { cat "$work/linux/out" "$log" >&2; fail "the Linux tool's get failed ($status)"; }
    rm -rf "$work/linux/a" "$work/linux/b"
    unzip -q "$work/linux/bank.vx4_bank" -d "$work/linux/a"
    unzip -q "$archive" -d "$work/linux/b"
    diff -r "$work/linux/a" "$work/linux/b" >&2 || fail "Windows and Linux fetched different programs"
    echo "bank $bank: the same programs as the Linux tool fetches from the Linux emulator"
}

case $case in
ports)
    bank "" ports || { show; fail "ports ended with $?"; }
    # One input and one output, named without an index.
    [ "$(grep -cx '[ *]\{2\}Bevra Drum' "$work/out.txt")" -eq 2 ] || { show; fail "no 'Bevra Drum' in and out"; }
    ;;
ping)
    bank "" ping || { show; fail "ping ended with $?"; }
    grep -qx "Ready to roll" "$work/out.txt" "$work/err.txt" || { show; fail "no 'Ready to roll'"; }
    ;;
get)
    bank "--seed 7 --din" get 3 "$(winpath "$work/bank3.vx4_bank")" || { show; fail "get ended with $?"; }
    same_as_memory "$work/bank3.vx4_bank" 3
    same_as_linux "$work/bank3.vx4_bank" 3 --seed 7 --din
    ;;
send)
    bank "" get 1 "$(winpath "$work/bank1.vx4_bank")" || { show; fail "get ended with $?"; }
    bank "--delay 20" send "$(winpath "$work/bank1.vx4_bank")" 5 --verify || { show; fail "send --verify ended with $?"; }
    # The next program finds bank 5 holding bank 1's programs.
    bank "" get 5 "$(winpath "$work/bank5.vx4_bank")" || { show; fail "get after send ended with $?"; }
    same_as_memory "$work/bank5.vx4_bank" 5
    # Slots, sizes and attributes as sent; --verify compared the data.
    listing() {
        "$wine" "$tool" inspect "$(winpath "$1")" | tr -d '\r' | tail -n +2
    }
    missing=$(comm -23 <(listing "$work/bank1.vx4_bank" | grep '^Program' | sort) \
        <(listing "$work/bank5.vx4_bank" | grep '^Program' | sort))
    [ -z "$missing" ] || fail "bank 5 after the send lacks programs of bank 1: $missing"
    ;;
backup)
    bank "" backup "$(winpath "$work/backup")" || { show; fail "backup ended with $?"; }
    for n in 1 2 3 4 5 6 7 8; do
        same_as_memory "$work/backup/Bank $n.vx4_bank" "$n"
    done
    ;;
lossy)
    bank "--lose-replies 5 --fault-seed 3" get 2 "$(winpath "$work/bank2.vx4_bank")" ||
        { show; fail "get over a lossy link ended with $?"; }
    same_as_memory "$work/bank2.vx4_bank" 2
    ;;
silent)
    start=$(date +%s%N)
    status=0
    bank "--silent" ping || status=$?
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ $status -eq 3 ] || { show; fail "ping of a silent drum ended with $status, not 3"; }
    grep -qx "bevra-bank: No reply from drum. Please check MIDI setup." "$work/err.txt" ||
        { show; fail "no 'No reply from drum' text"; }
    # About 5 s of handshake, plus Wine's start.
    if [ $elapsed -lt 4000 ] || [ $elapsed -gt 30000 ]; then fail "gave up after $elapsed ms"; fi
    echo "a silent drum: exit 3 after $elapsed ms"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "passed: $case"
