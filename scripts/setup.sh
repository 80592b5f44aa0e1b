#!/usr/bin/env bash
# Installs from Debian's packages whatever the build, the tests or the demo need
# and is not there yet. Safe to run again: it only installs what is missing.
# Usage: scripts/setup.sh [extra-package ...]
set -euo pipefail

packages=(cmake g++ make pkg-config puredata-core puredata-dev libgtest-dev libbenchmark-dev python3 valgrind
  # orbabin~: libmysofa reads the SOFA files and brings the default set
  libmysofa-dev libmysofa1
  # orbabin~'s real-Pd tests write silent copies of that set (Debian's python3)
  python3-h5py
  # the layout test: Pd's own GUI, with its default font, on a virtual screen
  puredata-gui fonts-dejavu-core xvfb
  # the ARM builds (scripts/cross.sh, package-deken-all) and arm64's tests
  # under emulation, with GoogleTest built for it from Debian's sources
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest
  # the ambiX file test: libambix reads back what Pd wrote
  libambix-utils
  # orbaspk~'s tests read the decoder presets of Debian's AmbDec, and run
  # AmbDec itself beside it under a JACK server with the dummy backend
  ambdec jackd2
  # oscsend, the OSC client the README's head-tracking lines use
  liblo-tools
  # the Windows build (scripts/windows.sh, package-deken-all): MinGW-w64's
  # cross compiler with POSIX threads (std::thread), zlib for it (libmysofa
  # reads HDF5's compressed data with it), Wine for the in-process tests,
  # and dpkg-dev for `apt-get source libmysofa` (the deb-src lines below)
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev
  "$@")
# Debian's source packages of this suite, in a file of their own: the
# Windows build compiles libmysofa from Debian's own source.
srclist=/etc/apt/sources.list.d/orbalib-deb-src.sources
want_src=0
[ -e "$srclist" ] || want_src=1

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ "$want_src" -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: missing packages (${missing[*]}) or deb-src lines and no root or sudo to install them" >&2
  exit 1
fi

if [ "$want_src" -eq 1 ]; then
  echo "setup: adding Debian's source packages ($srclist)"
  "${sudo[@]}" tee "$srclist" >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
