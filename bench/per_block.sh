#!/usr/bin/env bash
# Instructions each object's perform routine spends per block beyond its
# samples, settled and with no message: callgrind counts the routine (and
# what it calls) over 2000 blocks of 64 and 2000 of 128 samples, after the
# object has settled; the fixed part is 2 × count(64) − count(128), per
# block (it includes the test host's few instructions of calling it).
# orbasrc~ 1 and orbasrc~ 64 part its cost per source: (64 − 1 sources)
# apart, per sample and per block.
# Usage: bench/per_block.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
exe=$build/bench/orbalib_perblock
blocks=2000
count() {  # class arg n
  local out
  out=$(mktemp)
  valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
    --toggle-collect=measuredBlocks "$exe" "$1" "$2" "$3" "$blocks" >/dev/null 2>&1
  callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
  rm -f "$out"
}
printf '%-12s %-4s %12s %12s %10s\n' class arg "Ir/block@64" "Ir/block@128" "fixed"
declare -A at64 at128
while read -r cls arg; do
  a=$(count "$cls" "$arg" 64)
  b=$(count "$cls" "$arg" 128)
  at64["${cls}_$arg"]=$a
  at128["${cls}_$arg"]=$b
  printf '%-12s %-4s %12d %12d %10d\n' "$cls" "$arg" $((a / blocks)) $((b / blocks)) $(((2 * a - b) / blocks))
done <<'LIST'
orbapan~ 0
orbaproc~ 0
orbazoom~ 0
orbaplane~ 0
orbamic~ 0
orba2s~ 0
orbadec~ 0
orbadec~ 1
orbaspk~ 8
orbasrc~ 1
orbasrc~ 64
LIST
# One more settled source of orbasrc~: per sample (the 64 extra samples of
# a 128 block) and per block (what is left at 64), in instructions.
a=$(( ${at64["orbasrc~_64"]} - ${at64["orbasrc~_1"]} ))
b=$(( ${at128["orbasrc~_64"]} - ${at128["orbasrc~_1"]} ))
awk -v a="$a" -v b="$b" -v blocks="$blocks" 'BEGIN {
  per_sample = (b - a) / 63 / blocks / 64
  per_block = (2 * a - b) / 63 / blocks
  printf "orbasrc~: a settled source costs %.2f instructions a sample and %.1f a block\n", per_sample, per_block }'
