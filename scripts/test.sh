#!/usr/bin/env bash
# Builds orbalib~ and runs every test: the in-process tests, the exported
# names, the end-to-end tests in real Pd, in Debian's and again in Pd 0.55.2
# built once per machine, with 32-bit floats and with 64-bit floats on the
# library built for it (the help patches' layout in Pd's GUI, the install
# without the test tools and the deken archives among them),
# the in-process tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, those of the worker threads under
# ThreadSanitizer, once more built for arm64, under qemu-user, and
# for Windows, under Wine; long runs of every object compared bit for bit on
# arm64, armhf, Windows and here.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step says how long it took and what processor time it used (about
# what it takes on one core), for whoever keeps the whole within its time.
step() {
  local TIMEFORMAT="test.sh: $* took %0R s, %0U+%0S s of processor time"
  time "$@"
}
jobs=$(nproc)

pd_builds() {
  pd055=$(scripts/pd-builds.sh pd)
  pd055_64=$(scripts/pd-builds.sh pd64)
}

# With the library for Pd with 64-bit floats beside the 32-bit one: its
# in-process tests (label unit64) and the real-Pd suite in that Pd (pd64).
main_tests() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORBALIB_TESTS=ON -DORBALIB_BENCH=ON \
    -DORBALIB_REQUIRE_TOOLS=ON -DORBALIB_PD055="$pd055" -DORBALIB_PD64=ON -DORBALIB_PD055_64="$pd055_64" >/dev/null
  cmake --build build -j "$jobs"
  (cd build && ctest -j "$jobs" --output-on-failure)
}

sanitized_tests() {
  cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DORBALIB_SANITIZE=ON -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF \
    -DORBALIB_REQUIRE_TOOLS=ON >/dev/null
  cmake --build build-sanitize -j "$jobs" --target orbalib_unit
  (cd build-sanitize && ctest -j "$jobs" --output-on-failure -L unit)
}

thread_tests() {
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DORBALIB_THREAD_SANITIZE=ON -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF \
    -DORBALIB_REQUIRE_TOOLS=ON >/dev/null
  cmake --build build-tsan -j "$jobs" --target orbalib_unit
  (cd build-tsan && ctest -j "$jobs" --output-on-failure -L threads)
}

step scripts/setup.sh
step pd_builds
step main_tests
step sanitized_tests
step thread_tests
step scripts/cross.sh arm64
step scripts/cross.sh armhf
step scripts/windows.sh
step scripts/windows-pd.sh
