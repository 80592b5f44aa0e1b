#!/usr/bin/env bash
# Runs the Windows archive in a real Pd for Windows under Wine, headless:
# Pd built from Debian's own puredata source (the version this machine's Pd
# is) with MinGW-w64, once, into a cache folder (scripts/windows-deps.sh);
# a Wine prefix of its own whose only drive besides C: is T:, a folder that
# holds that Pd, the archive unpacked and the tests' patches: no drive maps
# this machine's root, as on a Windows machine nothing of it is there. The
# tests (tests/windows/test_windows_pd.py) compare what Pd renders there with
# this machine's Pd.
#
# Usage: scripts/windows-pd.sh [unittest arguments ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$PWD/build-windows
jobs=${ORBALIB_JOBS:-$(nproc)}

# This machine's library, to compare with.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DORBALIB_TESTS=ON >/dev/null
fi
cmake --build build -j "$jobs" --target orbalib >/dev/null

# The archive (scripts/windows.sh's build folder, or one of the library alone).
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/x86_64-w64-mingw32.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DORBALIB_TESTS=OFF -DORBALIB_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target package-deken >/dev/null
version=$(sed -n 's/^project([a-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
dek="$build/orbalib~[v$version](Windows-amd64-32).dek"

pd=$(scripts/windows-deps.sh pd)

root=$build/pd-run
rm -rf "$root"
mkdir -p "$root/ext" "$root/tmp" "$root/pd"
cp -R "$pd/bin" "$root/pd/bin"
(cd "$root/ext" && cmake -E tar xf "$dek")

prefix=$build/wine-pd
server() { WINEPREFIX="$prefix" /usr/lib/wine/wineserver64 "$@"; }
run() { (cd "$root" && WINEPREFIX="$prefix" "$OLDPWD/cmake/wine-run.sh" "$@"); }
run
rm -f "$prefix/dosdevices/z:"
ln -sfn "$root" "$prefix/dosdevices/t:"
# No sound driver (Pd runs with -nosound; ALSA's complaints about the missing
# card would reach Pd's console), saved before any program starts.
if ! grep -q '^"Audio"=""' "$prefix/user.reg"; then
  run reg add 'HKCU\Software\Wine\Drivers' /v Audio /d '' /f >/dev/null
  server -w
fi
# One Wine server for the whole run (see scripts/windows.sh).
server -p || true
trap 'server -k 2>/dev/null || true' EXIT
run cmd /c exit </dev/null >/dev/null 2>&1

WINEPREFIX="$prefix" ORBALIB_WINPD_ROOT="$root" ORBALIB_PD="$PWD/tests/windows/pd-wine.sh" \
  ORBALIB_BUILD="$root/ext/orbalib~" ORBALIB_LINUX_BUILD="$PWD/build" ORBALIB_SOURCE="$PWD" \
  TMPDIR="$root/tmp" PYTHONDONTWRITEBYTECODE=1 \
  python3 tests/windows/test_windows_pd.py "$@"
