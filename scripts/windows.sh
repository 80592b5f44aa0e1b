#!/usr/bin/env bash
# Builds orbalib~ for 64-bit Windows with Debian's MinGW-w64
# (cmake/x86_64-w64-mingw32.cmake) and checks it under Wine, headless, in a
# prefix of the build folder's own: the in-process tests (GoogleTest built
# for Windows once per machine, scripts/googletest.sh) and the
# exported names against this machine's library; then the digests and the
# long runs of tests/samples, built with correctly rounded elementary
# functions on both sides (tests/host/rounded_math.cpp), which must equal
# this machine's bit for bit. What MinGW's own libm changes, against glibc's,
# is reported and does not fail.
#
# The tests that read SOFA files skip themselves (no libmysofa.dll beside
# the test programs); the archive, with the libmysofa.dll it brings, runs in
# a real Pd for Windows in scripts/windows-pd.sh.
#
# Usage: scripts/windows.sh [ctest arguments ...]
set -euo pipefail
cd "$(dirname "$0")/.."
toolchain=$PWD/cmake/x86_64-w64-mingw32.cmake
build=$PWD/build-windows
jobs=${ORBALIB_JOBS:-$(nproc)}
run() { WINEPREFIX="$build/wine" cmake/wine-run.sh "$@"; }

# This machine's library and programs, to compare with.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DORBALIB_TESTS=ON >/dev/null
fi
cmake --build build -j "$jobs" --target orbalib orbalib_samples orbalib_samples_rounded orbalib_digests >/dev/null

# One Wine server for the whole run, rather than one started and stopped
# around every test (it quits 3 s after its last program). Wine's own
# services start with the server's first program and outlive it: that
# program's output goes nowhere, so that none of them holds a test's output
# open.
run
WINEPREFIX="$build/wine" /usr/lib/wine/wineserver64 -p || true  # (fails if one runs already)
run cmd /c exit </dev/null >/dev/null 2>&1
trap 'WINEPREFIX="$build/wine" /usr/lib/wine/wineserver64 -k 2>/dev/null || true' EXIT

gtest=$(scripts/googletest.sh "$toolchain")
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DORBALIB_TESTS=ON \
  -DORBALIB_BENCH=OFF -DORBALIB_REQUIRE_TOOLS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" \
  -DORBALIB_LINUX_LIBRARY="$PWD/build/orbalib~.pd_linux" >/dev/null
cmake --build "$build" -j "$jobs"
# orbaspk~'s tests name Debian's AmbDec presets, which on Windows are looked
# for last in the library's own ambdec folder (the archive brings the
# first-order ones there): here the test programs', where every one goes.
mkdir -p "$build/tests/ambdec"
cp /usr/share/ambdec/presets/*.ambdec "$build/tests/ambdec/"
(cd "$build" && ctest -j "$jobs" --output-on-failure "$@")

# The digests: the same on both sides with the same elementary functions.
build/tests/orbalib_digests >"$build/digests-native.txt" || true
run "$build/tests/orbalib_digests.exe" >"$build/digests-windows.txt" || true
python3 - "$build" <<'PY'
import re, sys
build = sys.argv[1]
def read(side):
    with open("%s/digests-%s.txt" % (build, side), newline="") as f:
        text = f.read().replace("\r\n", "\n")
    lines = re.findall(r'^    \{"(.*)\n', text, re.M)
    # the classes whose figures, taken with glibc's functions, differ
    against = re.findall(r"^(\S+ \S+) \(portable\)$", text, re.M)
    return lines, against
here, glibc = read("native")
there, _ = read("windows")
if not here or here != there:
    sys.exit("windows: digests differ from this machine's with the same functions:\n  "
             + "\n  ".join(sorted(set(here) ^ set(there))))
print("windows: all %d digests the same bit for bit as here, with correctly rounded functions"
      % len(here))
if glibc:
    print("  (with them, and on either side, %s differ from the figures taken with glibc's)"
          % ", ".join(glibc))
PY

# The long runs: with correctly rounded functions the same bit for bit;
# with each system's own libm, what differs, reported.
dumps=$build/samples
rm -rf "$dumps"
for kind in rounded plain; do
  program=orbalib_samples
  [ $kind = rounded ] && program=orbalib_samples_rounded
  mkdir -p "$dumps/$kind/native" "$dumps/$kind/windows"
  "build/tests/$program" "$dumps/$kind/native" >"$dumps/$kind/native.txt"
  run "$build/tests/$program.exe" "$dumps/$kind/windows" >"$dumps/$kind/windows.txt"
done
echo "windows: with correctly rounded elementary functions on both sides"
python3 scripts/compare-samples.py "$dumps/rounded" windows --skip orbabin~
echo "windows: with MinGW's libm there and glibc's here (reported, not failed)"
python3 scripts/compare-samples.py "$dumps/plain" windows --skip orbabin~ --report
