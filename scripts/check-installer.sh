#!/usr/bin/env bash
# Checks the Windows installer under Wine: a silent install for the user, its
# files, Start-menu entry and registry entries; with the drum inside the MIDI
# driver (scripts/wine-drum.sh) and its ports stored in the settings, the
# command line registered for .vx4_bank starts the program with a bank file
# (its window and the Send dialog mapped) and, while it runs, hands a second
# file to it and ends; a silent uninstall removes all it installed and leaves
# the settings and the bank history.
#   source scripts/wine-env.sh build-windows; scripts/check-installer.sh build-windows
# Runs in the drum's prefix DIR/wine-drum, which the MIDI tests share, so that
# the prefix of wine-env.sh stays without MIDI devices for the window test.
# Needs a display (DISPLAY, e.g. Xvfb) and xwininfo (x11-utils).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
: "${WINE:?source scripts/wine-env.sh first}"
: "${DISPLAY:?a display is needed}"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
setup=$PWD/dist/bevra-manager-$version-setup.exe
[ -f "$setup" ] || { echo "check-installer: no $setup" >&2; exit 1; }
driver=$PWD/$dir/emulator/loop/wineloop.drv
[ -f "$driver" ] || { echo "check-installer: no $driver" >&2; exit 1; }
WINEPREFIX=$(realpath -m "$dir/wine-drum")
export WINEPREFIX
# The driver's options are those kept in the prefix.
unset BEVRA_DRUM

uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Bevra Manager'
settings_key='HKCU\Software\Brunsk\Bevra Manager'
tmp=$(mktemp -d)
program_pid=""
cleanup() {
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "check-installer: $*" >&2
    exit 1
}
wine_quiet() { "$WINE" "$@" 2>/dev/null | tr -d '\r'; }
# reg_value KEY NAME: the value's data ("" for the default value); fails when missing.
reg_value() {
    local out
    if [ -z "$2" ]; then
        out=$(wine_quiet reg query "$1" /ve) || return 1
    else
        out=$(wine_quiet reg query "$1" /v "$2") || return 1
    fi
    echo "$out" | sed -n 's/^ *[^ ].*REG_[A-Z_]* *//p' | head -n 1
}
reg_exists() { wine_quiet reg query "$1" >/dev/null; }
unix_path() { wine_quiet winepath -u "$1"; }
folder_of() { unix_path "$(wine_quiet cmd /c echo "%$1%")"; }
# wait_for SECONDS DESCRIPTION COMMAND...: polls COMMAND until it succeeds.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $end ] ||
            fail "timed out after ${seconds}s waiting for $what; windows: $(viewable_windows | paste -s -d '|')"
        sleep 0.2
    done
}
# Names of the viewable top-level windows on the display.
viewable_windows() {
    local id
    for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
        if xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; then
            xwininfo -id "$id" | sed -n 's/^xwininfo: Window id: [^ ]* "\(.*\)"$/\1/p'
        fi
    done
}
window_count() { viewable_windows | grep -c -x "$1" || true; }
has_window() { [ "$(window_count "$1")" -ge 1 ]; }

echo "--- the drum in the prefix"
BEVRA_WINE_DRIVER=$driver scripts/wine-drum.sh "$WINEPREFIX" >/dev/null || fail "no drum in the prefix"

echo "--- silent install"
# A run that failed half way may have left an earlier install.
if old=$(reg_value "$uninstall_key" InstallLocation 2>/dev/null) && [ -n "$old" ]; then
    wine_quiet "$old\\uninstall.exe" /S _?="$old" || true
fi
"$WINE" "$setup" /S || fail "the installer failed"
instdir_win=$(reg_value "$uninstall_key" InstallLocation) || fail "no uninstall entry"
instdir=$(unix_path "$instdir_win")
local_appdata=$(folder_of LOCALAPPDATA)
[ "$instdir" = "$local_appdata/Programs/Bevra Manager" ] ||
    fail "installed into $instdir, not the user's programs folder"
for f in bevra-manager.exe bevra-bank.exe README.txt bank.ico uninstall.exe; do
    [ -f "$instdir/$f" ] || fail "$f not installed"
done
start_menu=$(folder_of APPDATA)/Microsoft/Windows/Start\ Menu/Programs
[ -f "$start_menu/Bevra Manager.lnk" ] || fail "no Start-menu entry"

echo "--- registry"
[ "$(reg_value 'HKCU\Software\Classes\.vx4_bank' '')" = BevraManager.Bank ] ||
    fail ".vx4_bank is not associated"
[ "$(reg_value 'HKCU\Software\Classes\BevraManager.Bank\DefaultIcon' '')" = "$instdir_win\\bank.ico" ] ||
    fail "the bank file type has not its icon"
command=$(reg_value 'HKCU\Software\Classes\BevraManager.Bank\shell\open\command' '')
[ "$command" = "\"$instdir_win\\bevra-manager.exe\" \"%1\"" ] || fail "open command: $command"
[ "$(reg_value "$uninstall_key" UninstallString)" = "\"$instdir_win\\uninstall.exe\"" ] ||
    fail "uninstaller not registered"
reg_value "$uninstall_key" DisplayVersion | grep -qx "$version" || fail "wrong DisplayVersion"

echo "--- a bank file opened through its type"
# A bank as the drum holds it, fetched by the installed tool.
bank=$tmp/Kit.vx4_bank
bank_win=$(wine_quiet winepath -w "$bank")
timeout 120 "$WINE" "$instdir/bevra-bank.exe" --in "Bevra Drum" --out "Bevra Drum" get 1 "$bank_win" \
    >"$tmp/get.log" 2>&1 || { tr -d '\r' <"$tmp/get.log" >&2; fail "bevra-bank could not get bank 1"; }
[ -s "$bank" ] || fail "bevra-bank wrote no bank file"
# The drum's ports as the MIDI setup stores them.
for direction in In Out; do
    wine_quiet reg add "$settings_key\\MIDI\\$direction" /v Name /d "Bevra Drum" /f >/dev/null ||
        fail "could not store the MIDI $direction port"
done
# The registered command line, with the file for %1, split as Windows would.
exe=${command#\"}
exe=${exe%%\"*}
[ "$exe" = "$instdir_win\\bevra-manager.exe" ] || fail "open command names $exe"
before=$(window_count "Bevra Manager")
"$WINE" "$exe" "$bank_win" >/dev/null 2>&1 &
program_pid=$!
# The main window; once the drum has answered, the Send dialog with the file.
wait_for 120 "the main window" has_window "Bevra Manager"
wait_for 120 "the Send dialog" has_window "Send Bank to Drum"

echo "--- a second start hands its file over"
second_status=0
timeout 60 "$WINE" "$exe" "$bank_win" >/dev/null 2>&1 || second_status=$?
[ $second_status -eq 0 ] || fail "the second start ended with $second_status"
[ "$(window_count "Bevra Manager")" -eq $((before + 1)) ] || fail "a second main window opened"
# The handed file waits until the open dialog is closed.
[ "$(window_count "Send Bank to Drum")" -eq 1 ] || fail "a second Send dialog opened"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""
wait_for 30 "the program's windows to go" bash -c "! xwininfo -root -tree | grep -q '\"Send Bank to Drum\"'"

echo "--- silent uninstall"
# What the user made: it stays.
wine_quiet reg add "$settings_key" /v CheckInstaller /d kept /f >/dev/null
mkdir -p "$local_appdata/Bevra Manager/history"
echo kept >"$local_appdata/Bevra Manager/history/check-installer"
# The uninstaller runs from a copy of itself and returns at once.
"$WINE" "$instdir/uninstall.exe" /S || fail "the uninstaller failed"
wait_for 60 "the uninstaller to remove the folder" bash -c "[ ! -e '$instdir' ]"
[ ! -e "$start_menu/Bevra Manager.lnk" ] || fail "the Start-menu entry stayed"
! reg_exists "$uninstall_key" || fail "the uninstall entry stayed"
! reg_exists 'HKCU\Software\Classes\.vx4_bank' || fail "the .vx4_bank association stayed"
! reg_exists 'HKCU\Software\Classes\BevraManager.Bank' || fail "the bank file type stayed"
[ "$(reg_value "$settings_key" CheckInstaller)" = kept ] || fail "the settings went"
[ -f "$local_appdata/Bevra Manager/history/check-installer" ] || fail "the bank history went"
wine_quiet reg delete "$settings_key" /v CheckInstaller /f >/dev/null
rm -f "$local_appdata/Bevra Manager/history/check-installer"
echo "check-installer: all good"
