#!/usr/bin/env bash
# Builds the Debian package: dist/bevra-manager_<version>_<arch>.deb, and the
# Windows forms through scripts/build-windows.sh: the installer
# dist/bevra-manager-<version>-setup.exe and the portable zip.
#   scripts/package.sh            from build/ (the folder the tests use)
#   scripts/package.sh FOLDER     from another build folder
# BEVRA_PACKAGE_WINDOWS=0 leaves the Windows forms out. The last line printed
# names the Debian package.
# The programs install below /usr; the package is made by CPack from the
# install rules, its dependencies found by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh
scripts/build.sh "$build" -DCMAKE_INSTALL_PREFIX=/usr
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p dist
deb=$(find "$build/package" -maxdepth 1 -name 'bevra-manager_*.deb' -print -quit)
[ -n "$deb" ] || { echo "package.sh: CPack made no package" >&2; exit 1; }
cp "$deb" dist/
if [ "${BEVRA_PACKAGE_WINDOWS:-1}" != 0 ]; then
    scripts/build-windows.sh >&2
fi
echo "dist/$(basename "$deb")"
