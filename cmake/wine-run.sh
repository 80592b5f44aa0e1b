#!/bin/sh
# Runs a Windows program under Wine, headless (no display, no Wine messages),
# in the prefix $WINEPREFIX, which it makes the first time (wineboot -i), under
# a lock, so that tests started together wait for one another. The program's
# exit status is this script's; with no program it only makes the prefix.
#
# Now and then (twice in some ten runs of the whole suite at 15 jobs, never
# alone) Wine ends a program at once, in failure, before it has written a
# byte: before its main, since every program run here writes first thing. Such
# a run is tried once more; any run that writes anything stands as it is.
set -eu
: "${WINEPREFIX:?wine-run: WINEPREFIX not set}"
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
wine=/usr/lib/wine/wine64
ready=$WINEPREFIX/.ready
if [ ! -e "$ready" ]; then
  mkdir -p "$WINEPREFIX"
  flock "$WINEPREFIX/.lock" sh -c '
    [ -e "$1" ] && exit 0
    "$2" wineboot -i >/dev/null 2>&1
    /usr/lib/wine/wineserver64 -w
    touch "$1"' sh "$ready" "$wine"
fi
[ $# -eq 0 ] && exit 0
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2; do
  rc=0
  "$wine" "$@" >"$out" 2>"$err" || rc=$?
  if [ "$rc" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -eq 2 ]; then break; fi
  echo "wine-run: $1 ended ($rc) before writing anything; once more" >&2
done
cat "$out"
cat "$err" >&2
exit "$rc"
