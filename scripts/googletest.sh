#!/usr/bin/env bash
# GoogleTest for a cross target, built from Debian's /usr/src/googletest
# with TOOLCHAIN once per machine, into a cache folder outside the checkout
# (one per GoogleTest version and toolchain file); prints the folder it is
# installed in, whose GTest_DIR is FOLDER/lib/cmake/GTest. Runs at the same
# time wait for the one building.
#
# Usage: scripts/googletest.sh TOOLCHAIN
# ORBALIB_CACHE overrides the cache folder (${XDG_CACHE_HOME:-~/.cache}/orbalib).
set -euo pipefail
toolchain=$1
jobs=${ORBALIB_JOBS:-$(nproc)}
cache=${ORBALIB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orbalib}
version=$(dpkg-query -W -f='${Version}' googletest)
key=$(sha256sum "$toolchain" | cut -c1-12)
dest=$cache/googletest-$version-$(basename "$toolchain" .cmake)-$key
# The stamp is written last: a folder without it is a build that stopped.
if [ ! -e "$dest/complete" ]; then
  mkdir -p "$cache"
  exec 9>"$dest.lock"
  flock 9
  if [ ! -e "$dest/complete" ]; then
    rm -rf "$dest"
    work=$(mktemp -d "$dest.work.XXXXXX")
    cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$dest" >/dev/null
    cmake --build "$work" -j "$jobs" >/dev/null
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$dest/complete"
  fi
fi
echo "$dest"
