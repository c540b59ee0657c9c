#!/usr/bin/env bash
# Builds the Debian package: dist/bevra-manager_<version>_<arch>.deb.
#   scripts/package.sh            from build/ (the folder the tests use)
#   scripts/package.sh FOLDER     from another build folder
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
echo "dist/$(basename "$deb")"
