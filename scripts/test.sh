#!/usr/bin/env bash
# Installs what is needed, builds and runs every test:
#   build/       the normal build: unit, gui, midi and e2e tests
#   pipewire     the midi and e2e tests of build/ once more, through PipeWire's
#                JACK library (pw-jack) on a PipeWire of their own
#   package      the Debian package from build/: lintian, the desktop validators,
#                installed with dpkg, checked and removed again (needs root)
#   build-asan/  the same tests under AddressSanitizer + UndefinedBehaviorSanitizer
#   build-fuzz/  the libFuzzer targets (clang), each run briefly
#   build-windows/  the cross-build for Windows (MinGW-w64), its GUI-free tests,
#                bevra-bank over the test archives and the window, under Wine;
#                the installer: install, file type and uninstall under Wine
# Xvfb and a JACK server (dummy driver) are started for the run and stopped after;
# the pipewire stage starts and stops its PipeWire itself.
#
#   scripts/test.sh              everything
#   scripts/test.sh -L unit      one area, normal build only (any ctest arguments)
#   BEVRA_BUILDS="asan" scripts/test.sh -L gui
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -eq 0 ]; then
    builds=${BEVRA_BUILDS:-normal pipewire package asan fuzz windows}
else
    builds=${BEVRA_BUILDS:-normal}
fi

scripts/install-deps.sh

export BEVRA_LOG_DIR=${BEVRA_LOG_DIR:-$PWD/build-logs}
mkdir -p "$BEVRA_LOG_DIR"
# shellcheck source=services.sh
source scripts/services.sh
trap stop_services EXIT
start_xvfb
start_jack

status=0
for b in $builds; do
    echo "=== $b build ==="
    case $b in
    normal)
        scripts/build.sh build
        ctest --test-dir build --output-on-failure "$@" || status=1
        ;;
    pipewire)
        scripts/build.sh build
        # In a subshell of its own: the PipeWire and its environment end with the stage.
        (
            BEVRA_STARTED_PIDS=()
            BEVRA_STARTED_DIRS=()
            trap stop_services EXIT
            start_pipewire || exit 1
            start=$SECONDS
            result=0
            on_pipewire ctest --test-dir build --output-on-failure -L 'e2e|midi' "$@" || result=1
            echo "pipewire stage: $((SECONDS - start)) s"
            exit $result
        ) || status=1
        ;;
    package)
        # The build's output goes to the log (appended: a log file is not cut short);
        # the last line names the package. The Windows installer is made by the
        # Windows build below.
        if deb=$(BEVRA_PACKAGE_WINDOWS=0 scripts/package.sh build | tee -a /dev/stderr | tail -n 1); then
            scripts/check-package.sh "$deb" || status=1
        else
            status=1
        fi
        ;;
    asan)
        # Line tables are all that the sanitizers' reports need (-g1 compiles a fifth faster).
        scripts/build.sh build-asan -DBEVRA_SANITIZE=ON -DBEVRA_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
            -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
        ctest --test-dir build-asan --output-on-failure "$@" || status=1
        ;;
    fuzz)
        CC=clang CXX=clang++ BEVRA_BUILD_TARGET=bevra_fuzzers scripts/build.sh build-fuzz -DBEVRA_FUZZ=ON -DBEVRA_TESTS=OFF \
            -DBEVRA_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
        ctest --test-dir build-fuzz --output-on-failure -L fuzz || status=1
        ;;
    windows)
        scripts/build-windows.sh build-windows
        (
            # shellcheck source=wine-env.sh
            source scripts/wine-env.sh build-windows
            # The drum-in-a-driver tests compare a Get Bank with the Linux tool's.
            export BEVRA_LINUX_BUILD=$PWD/build
            # A program that hangs under Wine fails its test instead of the run.
            ctest --test-dir build-windows --output-on-failure --timeout 600 "$@"
        ) || status=1
        # The installer under Wine: install, the bank file type, uninstall.
        if [ $# -eq 0 ]; then
            (
                # shellcheck source=wine-env.sh
                source scripts/wine-env.sh build-windows
                scripts/check-installer.sh build-windows
            ) || status=1
        fi
        ;;
    *)
        echo "unknown build '$b'" >&2
        status=1
        ;;
    esac
done
exit $status
