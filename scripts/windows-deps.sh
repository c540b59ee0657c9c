#!/usr/bin/env bash
# Builds the libraries the Windows build links (wxMSW, RtMidi's WinMM backend,
# expat, libpng, libjpeg-turbo, SQLite), static, for 64-bit MinGW, from Debian's source
# packages, and GoogleTest for the tests. They go into a cache folder outside
# the clone, one folder per set of versions, reused while the versions match.
# A library that was built stays built when a later one fails.
#
#   scripts/windows-deps.sh      prints the prefix of the built libraries
#
# BEVRA_WINDOWS_CACHE chooses the cache folder.
set -euo pipefail
cd "$(dirname "$0")/.."

host=x86_64-w64-mingw32
# Bumped when the way the libraries are built changes.
recipe=3

if [ "$(id -u)" -eq 0 ]; then
    cache=${BEVRA_WINDOWS_CACHE:-/var/cache/bevra-windows}
    SUDO=""
else
    cache=${BEVRA_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/bevra-windows}
    SUDO="sudo"
fi

log() { echo "windows-deps: $*" >&2; }

# The cross compiler and Wine, from Debian's packages.
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
    wine64 dpkg-dev cmake ninja-build pkg-config make zip unzip xvfb x11-utils imagemagick)
# SQLite's one-file source is generated from its sources by Tcl scripts.
packages+=(tcl)
# The installer is made with NSIS.
packages+=(nsis)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# Source packages come from the release suite: the security suite publishes
# no sources on this mirror.
srclist=/etc/apt/sources.list.d/bevra-deb-src.sources
need_update=""
if [ ! -f "$srclist" ]; then
    log "adding $srclist"
    $SUDO tee "$srclist" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    need_update=1
fi
if [ -n "$need_update" ] || [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    log "installing ${missing[*]}"
    $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

# Source package name -> version in the release suite.
sources=(wxwidgets3.2 rtmidi expat libpng1.6 libjpeg-turbo googletest sqlite3)
src_version() {
    apt-cache showsrc --only-source "$1" 2>/dev/null |
        awk '/^Version:/ {print $2}' | sort -V | tail -n1
}
key="r$recipe-$($host-g++-posix -dumpversion)"
for s in "${sources[@]}"; do
    v=$(src_version "$s")
    [ -n "$v" ] || { log "no source package $s (is $srclist read?)"; exit 1; }
    key+="_$s-$v"
done
key=${key//[:~+]/-}
prefix=$cache/$key
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

$SUDO mkdir -p "$cache"
[ -z "$SUDO" ] || $SUDO chown "$(id -u):$(id -g)" "$cache"
# One build at a time per cache; whoever waited finds the libraries built.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi
log "building the libraries into $prefix"
work=$cache/work-$key
mkdir -p "$work" "$prefix"
cd "$work"
for s in "${sources[@]}"; do
    ls "${s}"_*.dsc >/dev/null 2>&1 && continue
    apt-get source -qq --only-source "$s/bookworm" >&2
done
jobs=${BEVRA_JOBS:-$(nproc)}

toolchain=$work/toolchain.cmake
cat >"$toolchain" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$host $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
EOF
# Runs a step with its output in a log, shown only when the step fails.
quiet() {
    local name=$1
    shift
    "$@" >"$work/$name.log" 2>&1 || { tail -n 40 "$work/$name.log" >&2; log "$name failed"; exit 1; }
}
cmake_configure() {
    local src=$1
    shift
    quiet "$(basename "$src")-configure" cmake -S "$src" -B "$src/build-mingw" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@"
}
cmake_build() {
    quiet "$(basename "$1")-build" cmake --build "$1/build-mingw" --parallel "$jobs"
    quiet "$(basename "$1")-install" cmake --install "$1/build-mingw"
}
cmake_lib() {
    cmake_configure "$@"
    cmake_build "$1"
}

# step <name> <function>: runs the function once per cache folder.
step() {
    [ -f "$prefix/.done-$1" ] && return 0
    log "$1 (at ${SECONDS}s)"
    rm -rf "$(source_dir "$1")/build-mingw"
    "$2" "$(source_dir "$1")"
    touch "$prefix/.done-$1"
}
source_dir() {
    local d
    d=$(ls -d "$1"-*/ | head -n1)
    echo "${d%/}"
}

build_expat() {
    # Debian's tree keeps the library one folder down.
    local src=$1/expat
    cmake_configure "$src" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
    # The security fixes test "#if XML_DTD == 1", but the CMake build defines it empty.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$src/build-mingw/expat_config.h"
    cmake_build "$src"
}
build_libpng() {
    cmake_lib "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DSKIP_INSTALL_PROGRAMS=ON
}
build_libjpeg() {
    cmake_lib "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JAVA=OFF
}
build_rtmidi() {
    # The WinMM backend only.
    cmake_lib "$1" -DBUILD_SHARED_LIBS=OFF -DRTMIDI_API_WINMM=ON -DRTMIDI_API_JACK=OFF \
        -DRTMIDI_API_ALSA=OFF -DRTMIDI_BUILD_TESTING=OFF -DBUILD_TESTING=OFF
}
# The source package holds SQLite's sources, from which its build makes the one
# file "sqlite3.c" with tools that run here (lemon, Tcl scripts); its own cross
# build stumbles over those tools' names. So the file is made by a build for
# this machine, and compiled alone for Windows: the least there is to go wrong.
build_sqlite() {
    local native=$1/build-native out=$1/build-mingw
    rm -rf "$native"
    mkdir -p "$native" "$out" "$prefix/lib/pkgconfig" "$prefix/include"
    quiet sqlite3-configure sh -c "cd '$native' && ../configure --disable-tcl --disable-readline --disable-editline"
    quiet sqlite3-amalgamation make -C "$native" sqlite3.c sqlite3.h
    quiet sqlite3-build $host-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
        -c "$native/sqlite3.c" -o "$out/sqlite3.o"
    rm -f "$prefix/lib/libsqlite3.a"
    quiet sqlite3-archive $host-ar rcs "$prefix/lib/libsqlite3.a" "$out/sqlite3.o"
    install -m 0644 "$native/sqlite3.h" "$1/src/sqlite3ext.h" "$prefix/include/"
    local version
    version=$(cat "$1/VERSION")
    cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
}
build_googletest() {
    cmake_lib "$1" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}
# Only what the programs and tests use of wxMSW is built: its base, core, adv, net,
# xml, html and xrc libraries (xrc needs html) without the controls, dialogs and
# services that no code of ours names. Most of the build's time goes here. The
# sockets, IPC and their protocols stay: a later start hands its files over
# through them.
wx_unused=(--disable-webview --disable-mediactrl --disable-stc --disable-richtext --disable-propgrid
    --disable-ribbon --disable-aui --disable-webrequest
    --disable-debugreport --disable-sound --disable-joystick
    --disable-grid --disable-dataviewctrl --disable-treelist --disable-calendar --disable-datepick
    --disable-timepick --disable-printarch --disable-postscript --disable-svg --disable-help
    --disable-mshtmlhelp --disable-htmlhelp --disable-docview --disable-mdi --disable-mdidoc
    --disable-wizarddlg --disable-tipdlg --disable-splash --disable-taskbaricon --disable-notifmsg
    --disable-richtooltip --disable-hyperlink --disable-animatectrl --disable-bannerwindow
    --disable-commandlinkbutton --disable-editablebox --disable-addremovectrl --disable-rearrangectrl
    --disable-prefseditor --disable-infobar --disable-secretstore --disable-creddlg --disable-finddlg
    --disable-colourpicker --disable-fontpicker --disable-dialupman --disable-fswatcher
    --disable-uiactionsim --disable-graphics_d2d)
# No debug information, and -O1: the library is compiled far more often (on
# every fresh machine) than its speed matters to a window of dialogs.
wx_opt="-O1"
build_wx() {
    mkdir -p "$1/build-mingw"
    (
        cd "$1/build-mingw"
        ../configure --host=$host --build="$(dpkg-architecture -qDEB_BUILD_GNU_TYPE)" \
            CC=$host-gcc-posix CXX=$host-g++-posix \
            CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib" \
            --prefix="$prefix" --with-msw --disable-shared --enable-unicode \
            --with-zlib=sys --with-expat=sys --with-libpng=sys --with-libjpeg=sys --without-libtiff \
            CFLAGS="$wx_opt" CXXFLAGS="$wx_opt" \
            --without-opengl --without-regex "${wx_unused[@]}" \
            >"$work/wx-configure.log" 2>&1 ||
            { tail -n 30 "$work/wx-configure.log" >&2; exit 1; }
        make -j"$jobs" >"$work/wx-build.log" 2>&1 || { tail -n 40 "$work/wx-build.log" >&2; exit 1; }
        make install >"$work/wx-install.log" 2>&1
    ) || { log "wxWidgets failed"; exit 1; }
}

step expat build_expat
step libpng1.6 build_libpng
step libjpeg-turbo build_libjpeg
step rtmidi build_rtmidi
step googletest build_googletest
step sqlite3 build_sqlite
# wxWidgets last: it needs the image and XML libraries; takes minutes.
step wxwidgets3.2 build_wx

touch "$prefix/.complete"
cd "$cache"
rm -rf "$work"
log "done in ${SECONDS}s"
echo "$prefix"
