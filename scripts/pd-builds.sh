#!/usr/bin/env bash
# Builds Pd 0.55.2 from Debian 13's source package, once per machine, into a
# cache outside the checkout: the Pd with 32-bit floats (pd32/bin/pd) and the
# one with 64-bit floats (pd64/bin/pd64). Later runs find the cache and only
# print where the Pds are; runs at the same time wait for the one building.
# Debian 13's sources are reached through an apt list and state of this
# script's own, in the cache: the machine's own apt sources are only read
# (for the archive's address and keyring), never changed. The build tools
# come from the machine's own Debian (scripts/setup.sh).
#
# Usage: scripts/pd-builds.sh        prints the two programs, pd then pd64
#        scripts/pd-builds.sh pd     prints the 32-bit-float Pd
#        scripts/pd-builds.sh pd64   prints the 64-bit-float Pd
# The cache folder is scripts/cache.sh's; ORBALIB_PD_JOBS sets the build's jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/cache.sh

want=${1:-both}
case "$want" in pd|pd64|both) ;; *) echo "usage: $0 [pd|pd64]" >&2; exit 2 ;; esac

package=puredata
debversion=0.55.2+ds-2
suite=trixie
dest=$cache/pd-$debversion
jobs=${ORBALIB_PD_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}

report() {
  case "$want" in
    pd) echo "$dest/pd32/bin/pd" ;;
    pd64) echo "$dest/pd64/bin/pd64" ;;
    both) echo "$dest/pd32/bin/pd"; echo "$dest/pd64/bin/pd64" ;;
  esac
}

build() {
  local dest=$1
  scripts/setup.sh autoconf automake libtool libjack-jackd2-dev >&2

  # The archive's address and keyring: the machine's own Debian stanza (the
  # one whose suites are not the security ones).
  local uri keyring
  read -r uri keyring < <(awk '
    function flush() { if (uri != "" && suites !~ /-security/) { print uri, key; found = 1; exit } uri = ""; key = ""; suites = "" }
    /^[[:space:]]*$/ { flush(); next }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { suites = $0 }
    /^Signed-By:/ { key = $2 }
    END { if (!found) flush() }' /etc/apt/sources.list.d/debian.sources)
  if [ -z "${uri:-}" ] || [ -z "${keyring:-}" ]; then
    echo "pd-builds: no Debian archive and keyring in /etc/apt/sources.list.d/debian.sources" >&2
    exit 1
  fi

  work=$(mktemp -d "$dest.work.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  # What the build said, kept beside the cache for when it fails.
  local log=$dest.log
  : >"$log"
  fail() { echo "pd-builds: $1 failed; the end of $log:" >&2; tail -n 30 "$log" >&2; exit 1; }
  mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/src"
  echo "deb-src [signed-by=$keyring] $uri $suite main" >"$work/apt/sources.list"
  local apt_own=(-o Dir::Etc::sourcelist="$work/apt/sources.list" -o Dir::Etc::sourceparts=/nonexistent
    -o Dir::State::Lists="$work/apt/lists" -o Dir::Cache="$work/apt/cache")
  echo "pd-builds: building Pd $debversion (Debian $suite's source package) into $dest" >&2
  apt-get "${apt_own[@]}" -q update >>"$log" 2>&1 || fail "apt-get update"
  (cd "$work/src" && apt-get "${apt_own[@]}" -q source --download-only "$package=$debversion") >>"$log" 2>&1 ||
    fail "apt-get source"
  dpkg-source --no-check -x "$work/src/${package}_$debversion.dsc" "$work/pd" >>"$log" 2>&1 || fail "dpkg-source"
  (cd "$work/pd" && ./autogen.sh) >>"$log" 2>&1 || fail "autogen.sh"

  local floats extra
  for floats in 32 64; do
    extra=()
    [ "$floats" = 64 ] && extra=(--with-floatsize=64)
    mkdir -p "$work/build$floats"
    (cd "$work/build$floats" &&
      "$work/pd/configure" --prefix="$dest/pd$floats" --disable-portaudio --disable-portmidi \
        --disable-alsa --enable-jack --disable-locales "${extra[@]}" &&
      make -j "$jobs" && make install) >>"$log" 2>&1 || fail "the $floats-bit-float build"
  done
  [ -x "$dest/pd32/bin/pd" ] && [ -x "$dest/pd64/bin/pd64" ] || {
    echo "pd-builds: the build made no bin/pd or bin/pd64" >&2; exit 1; }
}

cached "$dest" build
report
