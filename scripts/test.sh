#!/usr/bin/env bash
# Builds orbalib~ and runs every test: the in-process tests, the exported
# names, the end-to-end tests in real Pd, and the in-process tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DORBALIB_TESTS=ON -DORBALIB_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest -j "$jobs" --output-on-failure)

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Release -DORBALIB_SANITIZE=ON -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs" --target orbalib_unit
(cd build-sanitize && ctest -j "$jobs" --output-on-failure -L unit)
