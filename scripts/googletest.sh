#!/usr/bin/env bash
# GoogleTest for a cross target, built once from Debian's /usr/src/googletest
# with TOOLCHAIN and installed into BUILD/googletest (its GTest_DIR then is
# BUILD/googletest/lib/cmake/GTest).
#
# Usage: scripts/googletest.sh TOOLCHAIN BUILD
set -euo pipefail
toolchain=$1
build=$2
jobs=${ORBALIB_JOBS:-$(nproc)}
gtest=$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$build/googletest-build" >/dev/null
fi
