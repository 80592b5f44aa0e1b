# Sourced by the scripts that build something of other programs once per
# machine (the Pds, libmysofa.dll, GoogleTest for a cross target, a board's
# packages), into a cache folder outside the checkout.
# ORBALIB_CACHE overrides the cache folder (${XDG_CACHE_HOME:-~/.cache}/orbalib).
cache=${ORBALIB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orbalib}

# cached DEST COMMAND [ARGS ...]: unless DEST is complete, runs COMMAND ARGS
# DEST under a lock (runs at the same time wait for the one making it) into
# an empty DEST. The stamp is written last: a folder without it is one that
# stopped half made.
cached() {
  local dest=$1
  shift
  [ -e "$dest/complete" ] && return 0
  mkdir -p "$(dirname "$dest")"
  (
    flock 9
    if [ ! -e "$dest/complete" ]; then
      rm -rf "$dest"
      mkdir -p "$dest"
      "$@" "$dest"
      touch "$dest/complete"
    fi
  ) 9>"$dest.lock"
}
