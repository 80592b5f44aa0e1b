#!/usr/bin/env bash
# Builds orbalib~ for an ARM board with Debian's cross compiler and checks it
# under qemu-user. For arm64: the in-process tests (GoogleTest built for the
# board once per machine, scripts/googletest.sh), and the help and churn
# patches in Debian's own Pd for arm64. For both: the long runs of
# tests/samples, which must give this machine's samples bit for bit; it
# fails where they do not. The system's sin, cos, pow and log may differ in
# their last bit between processors (armhf's glibc has no fused
# multiply-add): those lines say by how much, and do not fail.
#
# Usage: scripts/cross.sh arm64|armhf [ctest arguments, for arm64 ...]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cache.sh
arch=${1:?usage: scripts/cross.sh arm64|armhf}
shift
case "$arch" in
  arm64) triple=aarch64-linux-gnu qemu=qemu-aarch64-static ;;
  armhf) triple=arm-linux-gnueabihf qemu=qemu-arm-static ;;
  *) echo "cross: unknown architecture $arch" >&2; exit 2 ;;
esac
toolchain=$PWD/cmake/$triple.cmake
build=$PWD/build-$arch
jobs=${ORBALIB_JOBS:-$(nproc)}

gtest=$(scripts/googletest.sh "$toolchain")
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DORBALIB_TESTS=ON -DORBALIB_BENCH=OFF \
  -DORBALIB_REQUIRE_TOOLS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" >/dev/null
# Debian's own packages for the board, unpacked once per machine
# (scripts/cache.sh; apt with a state of its own: this machine's packages
# stay as they are): libmysofa, which orbabin~ opens when it loads a set,
# and for arm64 Pd.
wanted=(libmysofa1)
[ "$arch" = arm64 ] && wanted+=(puredata-core)
unpack() {
  local root=$1 apt
  apt=$(mktemp -d "$root.apt.XXXXXX")
  mkdir -p "$apt/state/lists/partial" "$apt/cache/archives/partial"
  : >"$apt/status"
  local opts=(-o APT::Architecture="$arch" -o APT::Architectures::="$arch" -o Dir::State="$apt/state"
              -o Dir::State::status="$apt/status" -o Dir::Cache="$apt/cache")
  apt-get "${opts[@]}" update -qq >/dev/null
  apt-get "${opts[@]}" install --download-only -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
  for deb in "$apt"/cache/archives/*.deb; do dpkg-deb -x "$deb" "$root"; done
  rm -rf "$apt"
}
root=$cache/board-$arch-$(echo "${wanted[@]}" | tr ' ' '+')
cached "$root" unpack
# What the board's programs run on: the cross toolchain's libraries, and
# from the unpacked root libmysofa and the zlib it needs, nothing else.
guest=$build/guest-libs
mkdir -p "$guest"
cp -P "$root/usr/lib/$triple"/libmysofa.so.1* "$root/lib/$triple"/libz.so.1* "$guest/"
export QEMU_SET_ENV="LD_LIBRARY_PATH=$guest"

if [ "$arch" = arm64 ]; then
  cmake --build "$build" -j "$jobs"
  # All of them, the soaks too, but two measures of orbabin~'s parametric
  # mode, whose arithmetic its long runs below prove the same bit for bit on
  # the board: its figures at every rate from 8 to 384 kHz, and a rotation
  # followed through orbaproc~ (7 of the 26 minutes of processor time all
  # take under emulation).
  (cd "$build" && ctest -j "$jobs" --output-on-failure -L unit \
    -E '^BinSharp(Rates\.EveryRate|Object\.ARotationThroughOrbaproc)' "$@")

  # The help patches and the churn patch in that Pd under qemu-user. The
  # per-object Pd tests stay on this machine: on arm64 Pd's tabwrite~ has no
  # guard against tiny values (PD_BIGORSMALL is 0 there), so a 1e-20 offset
  # is written where those tests expect the 0 that x86's Pd writes.
  for t in test_help test_churn; do
    ORBALIB_PD="$qemu -L $root $root/usr/lib/puredata/bin/pd" ORBALIB_RUN="$qemu -L /usr/$triple" ORBALIB_BUILD="$build" \
      ORBALIB_SOURCE="$PWD" PYTHONDONTWRITEBYTECODE=1 python3 tests/pd/$t.py
  done
else
  cmake --build "$build" -j "$jobs" --target orbalib orbalib_samples
fi

# The same long runs on this machine and on the board's processor.
if [ ! -x build/tests/orbalib_samples ]; then
  cmake -S . -B build -DORBALIB_TESTS=ON >/dev/null
  cmake --build build -j "$jobs" --target orbalib_samples >/dev/null
fi
dumps=$build/samples
rm -rf "$dumps"
mkdir -p "$dumps/native" "$dumps/$arch"
build/tests/orbalib_samples "$dumps/native" >"$dumps/native.txt"
"$qemu" -L "/usr/$triple" "$build/tests/orbalib_samples" "$dumps/$arch" >"$dumps/$arch.txt"
python3 scripts/compare-samples.py "$dumps" "$arch"
