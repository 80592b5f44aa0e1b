#!/bin/sh
# Pd for Windows under Wine with Pd's own command line, as the real-Pd tests'
# harness calls `pd` (ORBALIB_PD): every absolute path under ORBALIB_WINPD_ROOT,
# the folder that the prefix's only drive besides C: maps (T:), is given to
# Pd as T:/...; any other absolute path is refused, since Pd could not reach
# it. The console version (pd.com) from T:/pd/bin, no GUI.
set -eu
: "${ORBALIB_WINPD_ROOT:?pd-wine: ORBALIB_WINPD_ROOT not set}"
root=${ORBALIB_WINPD_ROOT%/}
n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  n=$((n - 1))
  case $arg in
    "$root") arg=T:/ ;;
    "$root"/*) arg=T:/${arg#"$root"/} ;;
    /*) echo "pd-wine: $arg is outside the folder Pd for Windows sees ($root)" >&2; exit 2 ;;
  esac
  set -- "$@" "$arg"
done
exec "$(dirname "$0")/../../cmake/wine-run.sh" T:/pd/bin/pd.com -nogui "$@"
