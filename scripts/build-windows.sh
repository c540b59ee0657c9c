#!/usr/bin/env bash
# Cross-builds Bevra Manager for 64-bit Windows with MinGW-w64 from Debian's
# packages alone:
#   scripts/build-windows.sh [folder]       default build-windows/
# The libraries (wxMSW, RtMidi's WinMM backend, ...) are built once into a cache
# outside the clone (scripts/windows-deps.sh). The result: bevra-manager.exe and
# bevra-bank.exe, statically linked,
# dist/bevra-manager-<version>-windows-x64.zip with both and a short README (the
# portable form), and dist/bevra-manager-<version>-setup.exe, the installer.
# BEVRA_BUILD_TARGET limits the build to one target (and makes no zip).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}

prefix=$(scripts/windows-deps.sh)
echo "libraries: $prefix"

# CMake keeps what it found at the first configure (wx-config, GoogleTest): a
# folder configured against other libraries is configured afresh.
cached=$(sed -n 's/^BEVRA_WINDOWS_PREFIX:[A-Z]*=//p' "$dir/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$cached" ] && [ "$cached" != "$prefix" ]; then
    echo "libraries changed: configuring $dir afresh"
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # As in scripts/build.sh: a fresh clone in another folder shares the cache.
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" \
    -DBEVRA_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBEVRA_BENCH=OFF \
    "${launcher[@]}" >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log" >&2; exit 1; }
grep -i "windows" "$dir.configure.log" | grep -v "^-- Check" || true
rm -f "$dir.configure.log"
cmake --build "$dir" --parallel "$(nproc)" ${BEVRA_BUILD_TARGET:+--target "$BEVRA_BUILD_TARGET"}
[ -z "${BEVRA_BUILD_TARGET:-}" ] || exit 0

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$dir/CMakeCache.txt")
name=bevra-manager-$version-windows-x64
stage=$dir/dist/$name
rm -rf "$stage"
mkdir -p "$stage" dist
cp "$dir/app/bevra-manager.exe" "$dir/cli/bevra-bank.exe" "$stage/"
x86_64-w64-mingw32-strip "$stage"/*.exe
sed "s/@VERSION@/$version/" Resources/windows/README.txt | sed 's/$/\r/' >"$stage/README.txt"
rm -f "dist/$name.zip"
(cd "$dir/dist" && zip -q -r -X "../../dist/$name.zip" "$name")
echo "wrote dist/$name.zip"

# The installer (NSIS): the same programs, installed for the user alone.
make_installer() {
    local setup=dist/bevra-manager-$version-setup.exe
    rm -f "$setup"
    makensis -V2 -DVERSION="$version" -DSTAGE="$PWD/$stage" -DRESOURCES="$PWD/Resources/windows" \
        -DOUTFILE="$PWD/$setup" Resources/windows/installer.nsi
    echo "wrote $setup"
}
make_installer
