#!/usr/bin/env bash
# Memcheck on the library twice: the in-process tests (host layer, fuzzed
# streams, shared buffers; the soak is left out for time), and real Pd
# loading orbalib~ and running the churn patch of tests/pd/test_churn.py.
# Fails on any invalid access or use of uninitialised memory, on any leak in
# the in-process run, and on any leak in Pd whose allocation stack passes
# through the library. Prints both summaries; logs stay in BUILD/valgrind.
#
# Usage: scripts/valgrind.sh [BUILD]   (default: build, with ORBALIB_TESTS=ON)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
memcheck=(valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --track-origins=yes)
status=0

echo "== in-process tests under memcheck"
# Left out for time, as they only repeat the same memory's arithmetic: the
# soaks, orbaspk~'s numeric checks of every Debian preset, of its crossover
# and of its near-field compensation, and orbabin~'s design comparison, its
# cues over the whole set and its diffuse-field spectrum, and its parametric
# mode's cues, its scenes, its rates and fuzzing (ASan's run has them; orbabin~'s loads, swaps,
# deletions, the design of sets without a level and the parametric mode's
# object tests and shared buffers stay in).
skip='*Soak*:Debian/PresetResponse.*:Spk.CrossoverWithTheSameMatrixInBothBandsSumsFlat'
skip+=':Spk.NoGainIsNaNOrInfiniteForAnyAcceptedLayout:BinDesign.*:BinCues.*:BinTest.DiffuseSound*'
skip+=':Spk.NearFieldCompensationHighPassesTheFirstOrderParts:Spk.NearFieldStatesStayFiniteAndOffDenormals'
skip+=':BinSharp.*:BinSharpScenes.*:BinSharpRates.*'
skip+=':Registered/Fuzz.NothingSticksAfterArbitraryMessagesAndBlocks/orbabin__sharp'
# The in-process tests in shards (gtest's own sharding, one memcheck each),
# and Pd beside them: memcheck runs one thread, so on a machine with several
# cores this takes the time of the longest shard.
shards=${ORBALIB_MEMCHECK_SHARDS:-$(nproc)}
[ "$shards" -gt 4 ] && shards=4
unit=()
for ((k = 0; k < shards; k++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$k ORBALIB_FUZZ_RUNS=3 "${memcheck[@]}" \
        --errors-for-leak-kinds=definite,indirect,possible --log-file="$logs/unit-$k.log" \
        "$build/tests/orbalib_unit" --gtest_filter="-$skip" >"$logs/unit-$k.out" 2>&1 &
    unit+=($!)
done

# the churn patch of the classes this build registers (its tests/orbalib_classes)
patch=$(ORBALIB_BUILD="$build" python3 tests/pd/test_churn.py --write "$logs")
read -ra pd_program <<<"${ORBALIB_PD:-pd}"  # the Pd of the real-Pd tests
(cd "$logs" && timeout 900 "${memcheck[@]}" --errors-for-leak-kinds=none \
    --show-leak-kinds=definite,indirect,possible --log-file="$logs/pd.log" \
    "${pd_program[@]}" -batch -nrt -noprefs -nosound -path "$build" -lib orbalib~ -open "$patch" >"$logs/pd.out" 2>&1) &
pd=$!

for ((k = 0; k < shards; k++)); do
    if ! wait "${unit[$k]}"; then
        echo "FAILED: see $logs/unit-$k.log and $logs/unit-$k.out"
        status=1
    fi
    grep -E "ERROR SUMMARY|in use at exit|definitely lost|indirectly lost|possibly lost|no leaks are possible" \
        "$logs/unit-$k.log" | sed "s/^==[0-9]*== */  shard $k: /"
    tail -n 1 "$logs/unit-$k.out" | sed "s/^/  shard $k: /"
done

echo "== Pd running the churn patch under memcheck"
if ! wait "$pd"; then
    echo "FAILED: Pd under memcheck; see $logs/pd.log and $logs/pd.out"
    status=1
fi
grep -E "ERROR SUMMARY|definitely lost|indirectly lost|possibly lost|still reachable" "$logs/pd.log" |
    sed 's/^==[0-9]*== */  /'
if ! grep -q "churn: churned" "$logs/pd.out"; then
    echo "FAILED: the churn patch did not run to its end"
    status=1
fi
# Leak records are the lines from "... are definitely/indirectly/possibly
# lost ..." to the next empty log line; count those that name the library.
ours=$(awk '/ lost in loss record /{rec=1; hit=0} rec && /orbalib/{hit=1}
            rec && /^==[0-9]+== *$/{if (hit) n++; rec=0}
            END{print n+0}' "$logs/pd.log")
echo "  leak records from the library: $ours"
if [ "$ours" != 0 ]; then status=1; fi

exit $status
