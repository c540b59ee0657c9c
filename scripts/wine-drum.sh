#!/usr/bin/env bash
# Makes or updates a Wine prefix in which a Bevra drum is there: the MIDI
# driver wineloop.drv of the Windows build, with the drum emulator inside, as
# the prefix's one MIDI input and output "Bevra Drum".
#   scripts/wine-drum.sh PREFIX [emulator options]
# The options are those of bevra-drum-emulator (--delay, --din, --lose-replies,
# ...) plus --memory DIR, the Windows folder that keeps the drum's memory from
# one program to the next (default C:\bevra-drum), and --loopback, which sends
# every frame back unchanged instead. They are kept in the prefix; a program
# run with BEVRA_DRUM set takes that variable's options instead.
#
# The driver is build-windows/emulator/loop/wineloop.drv, or BEVRA_WINE_DRIVER.
# Wine's audio devices are gone from the prefix while the driver is its audio
# driver; `wine reg delete 'HKCU\Software\Wine\Drivers' /v Audio` brings them back.
set -euo pipefail
[ $# -ge 1 ] || { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX
WINEPREFIX=$(realpath -m "$1")
shift
driver=${BEVRA_WINE_DRIVER:-$root/build-windows/emulator/loop/wineloop.drv}
[ -f "$driver" ] || { echo "wine-drum: no driver $driver: build it with BEVRA_BUILD_TARGET=wineloop scripts/build-windows.sh" >&2; exit 1; }
wine=${WINE:-$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)}
wineserver=$(dirname "$(realpath "$wine")")/wineserver
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    env -u DISPLAY "$wine" wineboot -i >/dev/null 2>&1
    "$wineserver" -w 2>/dev/null || true
fi

# The options as one line, words with blanks in double quotes.
options=""
memory=""
for arg in "$@"; do
    case $arg in --memory | --memory=*) memory=1 ;; esac
    case $arg in *[[:space:]]*) arg="\"$arg\"" ;; esac
    options+="${options:+ }$arg"
done
[ -n "$memory" ] || options+="${options:+ }--memory C:\\bevra-drum"

install -m 644 "$driver" "$WINEPREFIX/drive_c/windows/system32/wineloop.drv"
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
escaped=$(printf '%s' "$options" | sed 's/\\/\\\\/g; s/"/\\"/g')
cat >"$reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Drivers]
"Audio"="loop"

[HKEY_CURRENT_USER\\Software\\Bevra\\Drum]
"Options"="$escaped"
REG
"$wine" regedit /S "Z:${reg//\//\\}" >/dev/null 2>&1
# One server for the programs that follow; it ends half a minute after the last.
"$wineserver" -p30 </dev/null >/dev/null 2>&1 || true
echo "drum in $WINEPREFIX: $options"
