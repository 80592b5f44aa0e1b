#!/bin/sh
# Runs a Windows program under Wine, headless (no display, no Wine messages),
# in the prefix $WINEPREFIX, which it makes the first time (wineboot -i), under
# a lock, so that tests started together wait for one another. The program's
# exit status is this script's; with no program it only makes the prefix.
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
exec "$wine" "$@"
