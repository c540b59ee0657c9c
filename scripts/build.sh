#!/usr/bin/env bash
# Configures and builds one build folder: scripts/build.sh [folder] [cmake options...]
# BEVRA_BUILD_TARGET limits the build to one target.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
# ccache, where installed, with paths taken relative to the clone: a build in a
# fresh clone in another folder finds what an earlier one compiled.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$dir" --parallel "$(nproc)" ${BEVRA_BUILD_TARGET:+--target "$BEVRA_BUILD_TARGET"}
