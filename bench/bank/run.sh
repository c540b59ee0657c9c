#!/usr/bin/env bash
# Runs the bank benchmark on a private JACK server (dummy driver):
#   bench/bank/run.sh [bank_bench options]
# BEVRA_BUILD_DIR picks the build folder (default build); BEVRA_JACK_PERIOD the
# server's period in frames at 48 kHz (default 64, 1.3 ms; the test server
# uses 1024, 21 ms, which adds up to a period to every hop).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BEVRA_BUILD_DIR:-build}
period=${BEVRA_JACK_PERIOD:-64}
BEVRA_BUILD_TARGET=bank_bench scripts/build.sh "$build"

export JACK_DEFAULT_SERVER="bevra-bench-$$"
export JACK_NO_AUDIO_RESERVATION=1
log=$(mktemp)
jackd --no-realtime -t 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$period" >"$log" 2>&1 &
jack=$!
trap 'kill "$jack" 2>/dev/null; wait "$jack" 2>/dev/null; rm -f "$log"' EXIT
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 15 >/dev/null || { cat "$log" >&2; exit 1; }
echo "JACK server with a period of $period frames at 48 kHz"
"$build/bench/bank/bank_bench" "$@"
