#!/usr/bin/env bash
# Installs from Debian's packages what one use of orbalib~ needs and is not
# there yet. Safe to run again: it only installs what is missing.
#
#   scripts/setup.sh [--profile library|demo|tests] [extra-package ...]
#
#   library  build the library and run it in Pd (headless Pd, libmysofa)
#   demo     the library's, and what scripts/demo.sh uses besides (gnuplot)
#   tests    everything scripts/test.sh runs (the default: the test tools,
#            the cross compilers, Wine, and Debian's source packages)
set -euo pipefail

profile=tests
if [ "${1:-}" = "--profile" ]; then
  [ $# -ge 2 ] || { echo "setup: --profile needs library, demo or tests" >&2; exit 2; }
  profile=$2
  shift 2
elif [[ "${1:-}" == --profile=* ]]; then
  profile=${1#--profile=}
  shift
fi

library=(cmake g++ make puredata-core puredata-dev
  # orbabin~: libmysofa reads the SOFA files and brings the default set
  libmysofa-dev libmysofa1)
demo=("${library[@]}" python3 gnuplot-nox)
tests=("${library[@]}" pkg-config libgtest-dev libbenchmark-dev python3 valgrind
  # orbabin~'s real-Pd tests write silent copies of that set (Debian's python3)
  python3-h5py
  # the layout test: Pd's own GUI, with its default font, on a virtual screen
  puredata-gui fonts-dejavu-core xvfb
  # the ARM builds (scripts/cross.sh, package-deken-all) and arm64's tests
  # under emulation, with GoogleTest built for it from Debian's sources
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static googletest
  # the ambiX file test: libambix reads back what Pd wrote
  libambix-utils
  # orbaspk~'s tests read the decoder presets of Debian's AmbDec, and run
  # AmbDec itself beside it under a JACK server with the dummy backend
  ambdec jackd2
  # oscsend, the OSC client the head-tracking recipe uses
  liblo-tools
  # the Windows build (scripts/windows.sh, package-deken-all): MinGW-w64's
  # cross compiler with POSIX threads (std::thread), zlib for it (libmysofa
  # reads HDF5's compressed data with it), Wine for the in-process tests,
  # and dpkg-dev for `apt-get source libmysofa` (the deb-src lines below)
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 dpkg-dev)

case "$profile" in
  library) packages=("${library[@]}") ;;
  demo) packages=("${demo[@]}") ;;
  tests) packages=("${tests[@]}") ;;
  *) echo "setup: unknown profile '$profile' (library, demo or tests)" >&2; exit 2 ;;
esac
packages+=("$@")

# Debian's source packages (the tests' Windows build compiles libmysofa from
# them): a deb-src line for each of the machine's own Debian sources that
# has none, with the same URIs, suites, components and keyring, so that a
# mirror, a proxy or a local cache keeps serving. Prints the deb822 stanzas
# to add, nothing when every source has its deb-src already.
missing_deb_src() {
  local codename apt=${ORBALIB_APT_DIR:-/etc/apt}
  codename=$(. "${ORBALIB_OS_RELEASE:-/etc/os-release}" 2>/dev/null && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 0
  {
    # deb822 files: one stanza a paragraph
    for f in "$apt"/sources.list.d/*.sources; do
      [ -e "$f" ] && { cat "$f"; echo; }
    done
    # one-line files, turned into the same fields
    for f in "$apt"/sources.list "$apt"/sources.list.d/*.list; do
      [ -e "$f" ] || continue
      sed -e 's/#.*//' "$f" | awk '
        $1 == "deb" || $1 == "deb-src" {
          type = $1; i = 2; signed = ""
          if ($i ~ /^\[/) {
            while (i <= NF) {
              o = $i; gsub(/[][]/, "", o)
              if (o ~ /^signed-by=/) signed = substr(o, 11)
              if ($i ~ /\]$/) { i++; break }
              i++
            }
          }
          uri = $i; suite = $(i + 1); comps = ""
          for (k = i + 2; k <= NF; k++) comps = comps (comps == "" ? "" : " ") $k
          print "Types: " type; print "URIs: " uri; print "Suites: " suite
          print "Components: " comps
          if (signed != "") print "Signed-By: " signed
          print ""
        }'
    done
  } | awk -v codename="$codename" '
    function flush(   n, u, s, us, ss, k, j, t, has_deb, has_src, key) {
      if (types == "" || enabled ~ /^[Nn]o/) { reset(); return }
      has_deb = (" " types " ") ~ / deb /; has_src = (" " types " ") ~ / deb-src /
      nu = split(uris, us, " "); ns = split(suites, ss, " ")
      for (u = 1; u <= nu; u++) for (s = 1; s <= ns; s++) {
        # the distribution itself, its updates and its security suite;
        # other vendors name their suites otherwise
        if (ss[s] != codename && index(ss[s], codename "-") != 1 &&
            index(ss[s], codename "/") != 1) continue
        key = us[u] SUBSEP ss[s]
        if (has_src) src[key] = 1
        if (has_deb && !(key in want)) { want[key] = 1; order[++count] = key
          comp[key] = comps; keyring[key] = signedby; uri[key] = us[u]; suite[key] = ss[s] }
      }
      reset()
    }
    function reset() { types = uris = suites = comps = signedby = enabled = "" }
    BEGIN { reset(); count = 0 }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { flush(); next }
    # a continued field: only a keyring written into Signed-By is kept
    /^[ \t]/ { if (field == "signed-by") signedby = signedby "\n" $0; next }
    { field = tolower($1); sub(/:$/, "", field); $1 = ""; sub(/^ +/, "")
      if (field == "types") types = $0; else if (field == "uris") uris = $0
      else if (field == "suites") suites = $0; else if (field == "components") comps = $0
      else if (field == "signed-by") signedby = $0; else if (field == "enabled") enabled = $0 }
    END {
      flush()
      for (k = 1; k <= count; k++) {
        key = order[k]
        if (key in src) continue
        print "Types: deb-src"; print "URIs: " uri[key]; print "Suites: " suite[key]
        print "Components: " comp[key]
        if (keyring[key] != "") print "Signed-By: " keyring[key]
        print ""
      }
    }'
}

srclist=${ORBALIB_APT_DIR:-/etc/apt}/sources.list.d/orbalib-deb-src.sources
add_src=""
# Nothing to add when apt finds the one source package the tests build
# already (the lines are there, in whatever form).
if [ "$profile" = tests ] && { [ -n "${ORBALIB_APT_DIR:-}" ] ||
     ! apt-cache showsrc libmysofa 2>/dev/null | grep -q '^Package: libmysofa$'; }; then
  add_src=$(missing_deb_src)
fi
if [ "${ORBALIB_SETUP_PRINT_DEB_SRC:-}" = 1 ]; then
  # what would be added (ORBALIB_APT_DIR and ORBALIB_OS_RELEASE point it at
  # another machine's files): nothing is changed
  [ -z "$add_src" ] || printf '%s\n' "$add_src"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ -z "$add_src" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "setup: missing packages (${missing[*]}) or deb-src lines and no root or sudo to install them" >&2
  exit 1
fi

if [ -n "$add_src" ]; then
  echo "setup: adding deb-src lines for the machine's own Debian sources ($srclist)"
  printf '\n%s\n' "$add_src" | "${sudo[@]}" tee -a "$srclist" >/dev/null
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
