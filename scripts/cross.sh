#!/usr/bin/env bash
# Builds orbalib~ for an ARM board with Debian's cross compiler and, for
# arm64, runs the in-process tests under qemu-user. GoogleTest is built for
# the board from Debian's googletest sources (/usr/src/googletest) once, into
# the build folder.
#
# Usage: scripts/cross.sh arm64|armhf [ctest arguments ...]
#   arm64: build, then run the in-process tests (the soaks left out for time)
#   armhf: build the library only
set -euo pipefail
cd "$(dirname "$0")/.."
arch=${1:?usage: scripts/cross.sh arm64|armhf}
shift
case "$arch" in
  arm64) triple=aarch64-linux-gnu ;;
  armhf) triple=arm-linux-gnueabihf ;;
  *) echo "cross: unknown architecture $arch" >&2; exit 2 ;;
esac
toolchain=$PWD/cmake/$triple.cmake
build=$PWD/build-$arch
jobs=${ORBALIB_JOBS:-$(nproc)}

if [ "$arch" = armhf ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORBALIB_TESTS=OFF -DORBALIB_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target orbalib
  exit 0
fi

gtest=$build/googletest
if [ ! -f "$gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$build/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  cmake --build "$build/googletest-build" -j "$jobs" >/dev/null
  cmake --install "$build/googletest-build" >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF \
  -DORBALIB_REQUIRE_TOOLS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
cmake --build "$build" -j "$jobs"
# The soaks run for minutes under emulation; everything else runs here.
(cd "$build" && ctest -j "$jobs" --output-on-failure -L unit -E Soak "$@")
