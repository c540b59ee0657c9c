# Starts and stops the services the tests need: an X server (Xvfb) and a JACK
# server with its dummy driver (no sound hardware needed), or a PipeWire of
# the tests' own for the JACK programs run through PipeWire's JACK library.
# Sourced by test.sh. Only what was started here is stopped here.

BEVRA_STARTED_PIDS=()
BEVRA_STARTED_DIRS=()
BEVRA_PIPEWIRE_CONFIG=$(cd "$(dirname "${BASH_SOURCE[0]}")/pipewire" && pwd)

start_xvfb() {
    if [ -n "${BEVRA_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then
        return 0
    fi
    local fdfile
    fdfile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
    BEVRA_STARTED_PIDS+=($!)
    for _ in $(seq 100); do
        [ -s "$fdfile" ] && break
        sleep 0.1
    done
    [ -s "$fdfile" ] || { echo "Xvfb did not start" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$fdfile")"
    rm -f "$fdfile"
    echo "Xvfb running on $DISPLAY"
}

# JACK keeps the registrations of at most 8 servers per machine in /dev/shm. A
# server killed without its shutdown (SIGKILL, a killed CI run) leaves its
# entry behind, and only a server of the same name takes a dead entry back. So
# every script names its server from one small fixed set, bevra-test-1 to
# bevra-test-4: the next run reclaims what a killed one left, runs side by
# side take different names, and the project never holds more than 4 entries.
#
#   start_jack [PERIOD]     period in frames, default 1024
start_jack() {
    local period=${1:-1024}
    local dir=${BEVRA_LOG_DIR:-/tmp} name log fd pid reasons="" logs=""
    export JACK_NO_AUDIO_RESERVATION=1
    for name in bevra-test-{1..4}; do
        # A lock beside JACK's registry keeps two runs from starting the same
        # name at once; jackd inherits it and holds it while it runs.
        touch "/dev/shm/$name.lock" 2>/dev/null || true
        exec {fd}<"/dev/shm/$name.lock" || continue
        if ! flock -n "$fd" || jack_running "$name"; then
            exec {fd}>&-
            reasons+="${reasons:+; }$name in use"
            continue
        fi
        log=$dir/jackd-$name.log
        jackd --no-realtime -t 5000 -n "$name" -d dummy -r 48000 -p "$period" >"$log" 2>&1 &
        pid=$!
        exec {fd}>&-
        logs+=" $log"
        for _ in $(seq 150); do
            kill -0 "$pid" 2>/dev/null || break
            jack_running "$name" && break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null && jack_running "$name"; then
            BEVRA_STARTED_PIDS+=("$pid")
            export JACK_DEFAULT_SERVER=$name
            echo "JACK server '$name' running (dummy driver)"
            return 0
        fi
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        reasons+="${reasons:+; }$name: $(jack_log_reason "$log")"
    done
    echo "JACK server did not start ($reasons); stop the JACK servers that are not" \
        "needed (JACK allows 8 per machine) or wait for other test runs, then try again;" \
        "logs:${logs:- none}" >&2
    return 1
}

# jack_wait -c answers on stdout; its status is 0 either way.
jack_running() {
    [ "$(jack_wait -s "$1" -c 2>/dev/null)" = running ]
}

# The line of a jackd log that says why it stopped, without the banner.
jack_log_reason() {
    local line
    line=$(grep -v -E '^(jackdmp |Copyright |jackdmp comes|This is free|under certain|$)' "$1" |
        head -n1) || true
    echo "${line:-no reason in the log}"
}

# PipeWire as a current desktop runs it, headless: its own runtime folder (the
# tests give each test an XDG_RUNTIME_DIR of its own, so PIPEWIRE_RUNTIME_DIR
# names it), the configuration of scripts/pipewire (a dummy driver node; no
# D-Bus, no session manager, no real-time threads). PipeWire's JACK library
# follows PIPEWIRE_RUNTIME_DIR and ignores JACK_DEFAULT_SERVER.
#
#   start_pipewire          exports PIPEWIRE_RUNTIME_DIR and PIPEWIRE_CONFIG_DIR
#   on_pipewire CMD [ARG...]  runs CMD with PipeWire's JACK library
start_pipewire() {
    local dir log pid
    dir=$(mktemp -d "${TMPDIR:-/tmp}/bevra-pipewire.XXXXXX")
    BEVRA_STARTED_DIRS+=("$dir")
    log=${BEVRA_LOG_DIR:-/tmp}/pipewire-${dir##*.}.log
    PIPEWIRE_RUNTIME_DIR=$dir PIPEWIRE_CONFIG_DIR=$BEVRA_PIPEWIRE_CONFIG pipewire >"$log" 2>&1 &
    pid=$!
    BEVRA_STARTED_PIDS+=("$pid")
    for _ in $(seq 500); do
        [ -S "$dir/pipewire-0" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    if ! [ -S "$dir/pipewire-0" ]; then
        echo "PipeWire did not start: $(head -n1 "$log")" >&2
        return 1
    fi
    export PIPEWIRE_RUNTIME_DIR=$dir PIPEWIRE_CONFIG_DIR=$BEVRA_PIPEWIRE_CONFIG
    echo "PipeWire running in $dir (dummy driver)"
}

on_pipewire() {
    pw-jack "$@"
}

stop_services() {
    local pid dir
    for pid in "${BEVRA_STARTED_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${BEVRA_STARTED_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    BEVRA_STARTED_PIDS=()
    for dir in "${BEVRA_STARTED_DIRS[@]}"; do
        rm -rf "$dir"
    done
    BEVRA_STARTED_DIRS=()
}
