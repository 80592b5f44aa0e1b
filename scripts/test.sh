#!/usr/bin/env bash
# Builds orbalib~ and runs every test: the in-process tests, the exported
# names, the end-to-end tests in real Pd, in Debian's and again in Pd 0.55.2
# built once per machine (the help patches' layout in Pd's GUI, the install
# without the test tools and the deken archives among them),
# the in-process tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, those of the worker threads under
# ThreadSanitizer, once more built for arm64, under qemu-user, and
# for Windows, under Wine; long runs of every object compared bit for bit on
# arm64, armhf, Windows and here.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
pd055=$(scripts/pd-builds.sh pd)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORBALIB_TESTS=ON -DORBALIB_BENCH=ON \
  -DORBALIB_REQUIRE_TOOLS=ON -DORBALIB_PD055="$pd055" >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DORBALIB_SANITIZE=ON -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF \
  -DORBALIB_REQUIRE_TOOLS=ON >/dev/null
cmake --build build-sanitize -j "$jobs" --target orbalib_unit
(cd build-sanitize && ctest -j "$jobs" --output-on-failure -L unit)

cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Release -DORBALIB_THREAD_SANITIZE=ON -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF \
  -DORBALIB_REQUIRE_TOOLS=ON >/dev/null
cmake --build build-tsan -j "$jobs" --target orbalib_unit
(cd build-tsan && ctest --output-on-failure -L threads)

scripts/cross.sh arm64
scripts/cross.sh armhf
scripts/windows.sh
scripts/windows-pd.sh
