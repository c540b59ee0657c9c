#!/usr/bin/env bash
# Takes screenshots of the main window and the bank dialogs on a private X
# server (Xvfb, with the openbox window manager for the title bar when it is
# installed):
#   scripts/screenshot.sh [out.png]     default docs/screenshots/main-window.png
# The bank dialogs go beside it as bank-upload.png, bank-download.png and
# bank-history.png, the bank window as bank-view.png and bank-compare.png, the
# preview before a Send and a restore as send-preview.png and restore-preview.png,
# the main window with restores on offer and their list as restore-offers.png and
# restore-offers-dialog.png, and
# the main window during a Get Bank from the drum emulator (over a private
# JACK server) as transfer.png and a bank window compared with the emulator's
# bank as bank-compare-drum.png. The windows are shown by the screenshot cases
# of their tests, the main window in the connected state; ImageMagick's import
# grabs them with frames.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-docs/screenshots/main-window.png}")
build=${BEVRA_BUILD_DIR:-build}
BEVRA_BUILD_TARGET=app_frmmain_test scripts/build.sh "$build"
BEVRA_BUILD_TARGET=dialogs_dialog_bank_test scripts/build.sh "$build"
BEVRA_BUILD_TARGET=dialogs_dialog_history_test scripts/build.sh "$build"
BEVRA_BUILD_TARGET=dialogs_bank_view_test scripts/build.sh "$build"
BEVRA_BUILD_TARGET=dialogs_dialog_send_preview_test scripts/build.sh "$build"
BEVRA_BUILD_TARGET=bank_window_e2e_test scripts/build.sh "$build"

# shellcheck source=services.sh
source scripts/services.sh
trap stop_services EXIT
BEVRA_KEEP_DISPLAY="" start_xvfb
start_jack
if command -v openbox >/dev/null; then
    openbox --sm-disable >/dev/null 2>&1 &
    BEVRA_STARTED_PIDS+=($!)
    for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
fi

mkdir -p "$(dirname "$out")"
home=$(mktemp -d)
HOME=$home XDG_CONFIG_HOME=$home/.config BEVRA_SCREENSHOT="$out" \
    "$build/tests/app/app_frmmain_test" --gtest_filter='Screenshot.*' >/dev/null
HOME=$home XDG_CONFIG_HOME=$home/.config BEVRA_SCREENSHOT_DIR="$(dirname "$out")" \
    "$build/tests/dialogs/dialogs_dialog_bank_test" --gtest_filter='*.Screenshot' >/dev/null
HOME=$home XDG_CONFIG_HOME=$home/.config BEVRA_SCREENSHOT_DIR="$(dirname "$out")" \
    "$build/tests/dialogs/dialogs_dialog_history_test" --gtest_filter='*.Screenshot' >/dev/null
HOME=$home XDG_CONFIG_HOME=$home/.config BEVRA_SCREENSHOT_DIR="$(dirname "$out")" \
    "$build/tests/dialogs/dialogs_bank_view_test" --gtest_filter='*.Screenshot' >/dev/null
HOME=$home XDG_CONFIG_HOME=$home/.config BEVRA_SCREENSHOT_DIR="$(dirname "$out")" \
    "$build/tests/dialogs/dialogs_dialog_send_preview_test" --gtest_filter='*.Screenshot' >/dev/null
HOME=$home XDG_CONFIG_HOME=$home/.config \
    BEVRA_SCREENSHOT_TRANSFER="$(dirname "$out")/transfer.png" \
    "$build/tests/e2e/bank_window_e2e_test" --gtest_filter='*WindowStaysResponsive' >/dev/null
HOME=$home XDG_CONFIG_HOME=$home/.config \
    BEVRA_SCREENSHOT_DRUM_COMPARE="$(dirname "$out")/bank-compare-drum.png" \
    "$build/tests/e2e/bank_window_e2e_test" --gtest_filter='*ReadFromTheDrum*' >/dev/null
rm -rf "$home"
echo "wrote $out, the bank dialogs, the bank window and the transfer beside it"
