#!/usr/bin/env bash
# The demo: builds orbalib~ and plays B-format through it in real Pd, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DORBALIB_TESTS=OFF -DORBALIB_BENCH=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target orbalib >/dev/null
ORBALIB_BUILD="$PWD/build-demo" python3 demo/demo.py
