# Wine for the Windows build's tests, sourced: `source scripts/wine-env.sh DIR`
# sets WINE and a Wine prefix of its own in DIR/wine, made without questions
# (no display, no Mono or Gecko installers) on first use.
_bevra_wine_dir=$(realpath -m "${1:-build-windows}")
WINE=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINE
export WINEPREFIX=$_bevra_wine_dir/wine
export WINEDEBUG=-all
# A crash ends the program at once instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "making the Wine prefix $WINEPREFIX"
    mkdir -p "$_bevra_wine_dir"
    rm -rf "$WINEPREFIX"
    env -u DISPLAY "$WINE" wineboot -i >/dev/null 2>&1
    # The prefix is complete once its server has written it out and ended.
    "$(dirname "$(realpath "$WINE")")/wineserver" -w 2>/dev/null || true
fi
# One server for the whole run, rather than one started and stopped around each
# test program; it ends by itself half a minute after the last program.
"$(dirname "$(realpath "$WINE")")/wineserver" -p30 </dev/null >/dev/null 2>&1 || true
unset _bevra_wine_dir
