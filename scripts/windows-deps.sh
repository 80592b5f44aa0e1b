#!/usr/bin/env bash
# Builds, once per version, what the Windows archive and its tests take from
# Debian's own source packages, with MinGW-w64, into a cache folder outside
# the checkout that later runs reuse:
#   mysofa  libmysofa.dll (the version of this machine's libmysofa1), zlib
#           linked in (Wine's own zlib1.dll would answer before one placed
#           beside it), stripped, with libmysofa's and zlib's copyright files
#   pd      Pd for Windows (the version of this machine's puredata-core):
#           pd.com, pd.exe, pd.dll and MinGW's libwinpthread-1.dll in bin/
# and prints the folder that holds the result; given a folder after the
# kind, it copies the result's files there too.
#
# The sources come through apt, from the archive this machine's own apt
# sources name (/etc/apt/sources.list.d/debian.sources, read here and turned
# into deb-src lines in a list and state of the cache's own: the machine's
# sources are left as they are).
#
# Usage: scripts/windows-deps.sh mysofa|pd [FOLDER]
# The cache folder is scripts/cache.sh's.
set -euo pipefail
source "$(dirname "$0")/cache.sh"
what=${1:?usage: windows-deps.sh mysofa|pd}
jobs=${ORBALIB_JOBS:-$(nproc)}
triple=x86_64-w64-mingw32
mkdir -p "$cache"

version_of() { dpkg-query -W -f='${Version}' "$1"; }

# apt-get with the cache's own list of Debian's source packages, made from
# the machine's sources (deb822 or one-line) with their types turned to
# deb-src; `update` refreshes the cache's lists.
apt_src() {
  local apt=$cache/apt
  local opts=(-o Dir::Etc::sourcelist="$apt/sources.list" -o Dir::Etc::sourceparts="$apt/sources.list.d"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache")
  # as root, apt hands downloads to its own user, who cannot write here
  [ "$(id -u)" -eq 0 ] && opts+=(-o APT::Sandbox::User=root)
  if [ ! -d "$apt/lists" ]; then
    mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial"
    touch "$apt/sources.list"
    if [ -r /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$apt/sources.list.d/debian.sources"
    elif [ -r /etc/apt/sources.list ]; then
      sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt/sources.list"
    else
      echo "windows-deps: no apt sources on this machine to take Debian's archive from" >&2
      exit 1
    fi
  fi
  apt-get "${opts[@]}" "$@"
}

# The unpacked source of PACKAGE=VERSION in DIR (no Debian patches: they are
# for Linux), fetched once.
unpacked() {
  local package=$1 version=$2 dir=$3
  [ -d "$dir" ] && return
  local fetch=$cache/sources/$package-$version
  if ! ls "$fetch"/*.orig.tar.* >/dev/null 2>&1; then
    mkdir -p "$fetch"
    # With the lists as they are, else refreshed (a first run, or a version
    # newer than they know).
    if ! (cd "$fetch" && apt_src source --download-only -qq "$package=$version" >/dev/null 2>&1); then
      apt_src update -qq
      (cd "$fetch" && apt_src source --download-only -qq "$package=$version" >/dev/null)
    fi
  fi
  local tmp=$dir.tmp
  rm -rf "$tmp" && mkdir -p "$tmp"
  tar -xf "$(ls "$fetch"/*.orig.tar.*)" -C "$tmp" --strip-components=1
  # Debian's copyright file of the source, for the archive.
  mkdir -p "$tmp/debian-files"
  tar -xf "$(ls "$fetch"/*.debian.tar.*)" -C "$tmp/debian-files" debian/copyright
  mv "$tmp" "$dir"
}

make_mysofa() {
  local version=$1 out=$2
  local src=$cache/work/libmysofa-$version
  unpacked libmysofa "$version" "$src"
  local build=$src/build-windows
  rm -rf "$build"
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_SYSTEM_PROCESSOR=AMD64 -DCMAKE_C_COMPILER=$triple-gcc-posix -DCMAKE_CXX_COMPILER=$triple-g++-posix \
    -DCMAKE_RC_COMPILER=$triple-windres -DCMAKE_FIND_ROOT_PATH=/usr/$triple \
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY \
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
    -DBUILD_TESTS=OFF -DBUILD_STATIC_LIBS=OFF -DBUILD_SHARED_LIBS=ON \
    -DZLIB_LIBRARY_RELEASE=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  local dll
  dll=$(find "$build" -name 'libmysofa.dll' | head -n 1)
  [ -n "$dll" ] || { echo "windows-deps: libmysofa's build made no libmysofa.dll" >&2; exit 1; }
  if $triple-objdump -p "$dll" | grep -qi 'DLL Name: zlib1.dll'; then
    echo "windows-deps: libmysofa.dll wants zlib1.dll: zlib is not linked in" >&2
    exit 1
  fi
  $triple-strip -o "$out/libmysofa.dll" "$dll"
  cp "$src/debian-files/debian/copyright" "$out/libmysofa.dll-copyright.txt"
  cp /usr/share/doc/libz-mingw-w64-dev/copyright "$out/zlib-copyright.txt"
  rm -rf "$src" "$cache/sources/libmysofa-$version"
}

make_pd() {
  local version=$1 out=$2
  # Pd's source comes without its configure script.
  "$(dirname "$0")/setup.sh" autoconf automake libtool
  local src=$cache/work/puredata-$version
  unpacked puredata "$version" "$src"
  (
    cd "$src"
    [ -x configure ] || ./autogen.sh >/dev/null 2>&1
    ./configure --host=$triple CC=$triple-gcc-posix CXX=$triple-g++-posix --disable-portaudio \
      --disable-portmidi --disable-asio --disable-locales --enable-mmio \
      CPPFLAGS='-DWINVER=0x0600 -D_WIN32_WINNT=0x0600' >/dev/null
    make -j "$jobs" >/dev/null 2>&1 || make >/dev/null
  )
  mkdir -p "$out/bin"
  # src/pd.exe is libtool's wrapper; the program itself is in .libs.
  cp "$src/src/.libs/pd.exe" "$src/src/pd.dll" "$src/src/pd.com" "$out/bin/"
  cp "$($triple-gcc-posix -print-file-name=libwinpthread-1.dll)" "$out/bin/"
  cp "$src/debian-files/debian/copyright" "$out/copyright"
  rm -rf "$src" "$cache/sources/puredata-$version"
}

# Each made once per version (scripts/cache.sh), its build's own output
# kept off the line that names the folder.
case $what in
  mysofa) version=$(version_of libmysofa1); made=$cache/mysofa-windows-$version ;;
  pd) version=$(version_of puredata-core); made=$cache/pd-windows-$version ;;
  *) echo "usage: windows-deps.sh mysofa|pd [FOLDER]" >&2; exit 2 ;;
esac
cached "$made" "make_$what" "$version" >&2
if [ $# -ge 2 ]; then
  mkdir -p "$2"
  cp -R "$made"/. "$2"/
fi
echo "$made"
