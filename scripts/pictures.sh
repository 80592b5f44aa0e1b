#!/usr/bin/env bash
# Draws each recipe's patch as Pd draws it into docs/pictures/NAME.png, with
# pd-look (Pd's own GUI on a virtual screen, which also lists anything drawn
# over anything else), and records the digest of every patch drawn in
# docs/pictures/patches.sha256: tests/pd/test_recipes.py fails when a patch
# has changed since its picture was made. Run it after changing a recipe.
#   PD_LOOK=/path/to/pd-look scripts/pictures.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
look=${PD_LOOK:-pd-look}
build=$(readlink -f "${1:-build}")
[ -e "$build/orbalib~.pd_linux" ] || { echo "pictures: no library in $build (build it first)" >&2; exit 1; }
recipes=(first headphones 5.1 ambix-file uhj)
mkdir -p docs/pictures
: >docs/pictures/patches.sha256
for name in "${recipes[@]}"; do
  patch=examples/orbalib~-$name.pd
  # a patch drawn with anything over anything else is not a picture to show
  "$look" "$patch" "docs/pictures/orbalib~-$name.png" -- -path "$build" -lib orbalib~
  sha256sum "$patch" >>docs/pictures/patches.sha256
done
