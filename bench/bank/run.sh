#!/usr/bin/env bash
# Runs the bank benchmark on a private JACK server (dummy driver):
#   bench/bank/run.sh [bank_bench options]
# BEVRA_BUILD_DIR picks the build folder (default build); BEVRA_JACK_PERIOD the
# server's period in frames at 48 kHz (default 64, 1.3 ms; the test server
# uses 1024, 21 ms, which adds up to a period to every hop).
# The server comes from scripts/services.sh, so it takes one of the tests'
# fixed names and a killed run leaves no new entry in JACK's registry.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BEVRA_BUILD_DIR:-build}
period=${BEVRA_JACK_PERIOD:-64}
BEVRA_BUILD_TARGET=bank_bench scripts/build.sh "$build"

# shellcheck source=scripts/services.sh
source scripts/services.sh
trap stop_services EXIT
start_jack "$period"
echo "JACK server with a period of $period frames at 48 kHz"
"$build/bench/bank/bank_bench" "$@"
