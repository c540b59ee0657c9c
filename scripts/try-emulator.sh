#!/usr/bin/env bash
# Tries Bevra Manager without a drum: builds both programs, starts the drum
# emulator on virtual MIDI ports and then the manager. In the manager choose
# MIDI > Setup..., "Bevra Drum:MIDI Out" as MIDI in and "Bevra Drum In:MIDI In"
# as MIDI out; the status line then shows "Ready to roll" and "Connected".
#
#   scripts/try-emulator.sh                  a well-behaved drum
#   scripts/try-emulator.sh --dump-version 2 emulator options (see --help)
#
# Without an ALSA sequencer (containers, CI) a JACK server with its dummy
# driver is started for the session. Everything started here stops on exit.
# BEVRA_BUILD_DIR picks the build folder (default build-release).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BEVRA_BUILD_DIR:-build-release}
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DBEVRA_TESTS=OFF -DBEVRA_BENCH=OFF

# shellcheck source=services.sh
source scripts/services.sh
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    stop_services
}
trap cleanup EXIT

if [ -z "${BEVRA_MIDI_API:-}" ] && [ ! -e /dev/snd/seq ]; then
    start_jack 256
fi

"$build/emulator/bevra-drum-emulator" "$@" &
pids+=($!)
sleep 1
"$build/app/bevra-manager"
