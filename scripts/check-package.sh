#!/usr/bin/env bash
# Checks a Debian package of Bevra Manager: lintian and the desktop validators
# on its files, then installs it with dpkg, checks that a bank file gets its
# type and the tool runs, and removes it again (needs root).
#   scripts/check-package.sh dist/bevra-manager_<version>_<arch>.deb
set -euo pipefail
deb=$(realpath "$1")
package=bevra-manager

tmp=$(mktemp -d)
cleanup() {
    # Never leave the package behind, also when a check failed half way.
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q installed; then
        dpkg -r "$package" >/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "check-package: $*" >&2
    exit 1
}

echo "--- lintian"
lintian_status=0
report=$(lintian --fail-on error "$deb" 2>&1) || lintian_status=$?
echo "$report" | grep -v '^running with root privileges' || true
[ $lintian_status -eq 0 ] || fail "lintian reports errors"

dpkg-deb -x "$deb" "$tmp/root"
echo "--- desktop-file-validate"
desktop-file-validate "$tmp/root/usr/share/applications/bevra-manager.desktop" ||
    fail "desktop entry not valid"
echo "--- appstreamcli validate"
appstreamcli validate --no-net "$tmp"/root/usr/share/metainfo/*.metainfo.xml ||
    fail "AppStream metainfo not valid"

echo "--- dpkg -i"
# A package left by an earlier run is replaced.
dpkg -i "$deb" >/dev/null || fail "dpkg -i failed"

echo "--- the bank file type"
(cd "$tmp" && mkdir bank && echo x >"bank/Program 000.vx4p" && zip -q -r Kit.vx4_bank bank)
# gio reads the shared-mime-info database that the package's trigger updated.
type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$tmp/Kit.vx4_bank")
[ "$type" = application/x-bevra-bank ] || fail "xdg-mime gives '$type' for a bank file"
default=$(xdg-mime query default application/x-bevra-bank)
[ "$default" = bevra-manager.desktop ] || fail "bank files open with '$default'"
echo "application/x-bevra-bank, opened by $default"

echo "--- /usr/bin/bevra-bank --version"
/usr/bin/bevra-bank --version || fail "bevra-bank --version failed"
[ -f /usr/share/man/man1/bevra-bank.1.gz ] || fail "no man page"
bash -c 'source /usr/share/bash-completion/completions/bevra-bank && complete -p bevra-bank' >/dev/null ||
    fail "the bash completion does not load"

echo "--- dpkg -r"
files=$(dpkg -L "$package" | while read -r f; do [ -f "$f" ] && echo "$f"; done)
dpkg -r "$package" >/dev/null || fail "dpkg -r failed"
for f in $files; do
    [ ! -e "$f" ] || fail "$f is left after dpkg -r"
done
type=$(XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$tmp/Kit.vx4_bank")
[ "$type" != application/x-bevra-bank ] || fail "the bank file type is left after dpkg -r"
echo "package checked"
