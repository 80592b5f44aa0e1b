#!/usr/bin/env bash
# GoogleTest for a cross target, built from Debian's /usr/src/googletest
# with TOOLCHAIN once per machine (scripts/cache.sh), one folder per
# GoogleTest version and toolchain file; prints the folder it is installed
# in, whose GTest_DIR is FOLDER/lib/cmake/GTest.
#
# Usage: scripts/googletest.sh TOOLCHAIN
set -euo pipefail
source "$(dirname "$0")/cache.sh"
toolchain=$1
jobs=${ORBALIB_JOBS:-$(nproc)}

build() {
  local dest=$1 work
  work=$(mktemp -d "$dest.work.XXXXXX")
  cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$dest" >/dev/null
  cmake --build "$work" -j "$jobs" >/dev/null
  cmake --install "$work" >/dev/null
  rm -rf "$work"
}

dest=$cache/googletest-$(dpkg-query -W -f='${Version}' googletest)-$(basename "$toolchain" .cmake)-$(sha256sum "$toolchain" | cut -c1-12)
cached "$dest" build
echo "$dest"
