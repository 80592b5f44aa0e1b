#!/usr/bin/env bash
# The demo: builds orbalib~ and plays the whole chain in real Pd, headless;
# writes out/*.wav, prints the levels of every feed, draws out/*.png (gnuplot).
# Installs only what it uses (scripts/setup.sh --profile demo) and builds the
# library alone, on every core.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --profile demo
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DORBALIB_TESTS=OFF -DORBALIB_BENCH=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" --target orbalib >/dev/null
ORBALIB_BUILD="$PWD/build-demo" python3 demo/demo.py
