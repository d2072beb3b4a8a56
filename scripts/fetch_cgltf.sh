#!/usr/bin/env bash
# Fetches cgltf (the glTF reader the kit reads VRM avatars with) from Debian's
# meshoptimizer source package, pinned, which carries it as extern/cgltf.h.
# The unpacked package is kept outside the clone, keyed by its version, so
# clones and build folders share one copy.  Prints the header's path.
# Run by scripts/setup.sh and, when the header is missing, by CMake.
#   scripts/fetch_cgltf.sh [cache-folder]
#     (default $NIVO_CACHE/sources, NIVO_CACHE being ~/.cache/nivo-mascot)
set -euo pipefail

version=0.18+dfsg-2
cache=${1:-${NIVO_CACHE:-$HOME/.cache/nivo-mascot}/sources}
folder="$cache/meshoptimizer-$version"
header="$folder/meshoptimizer-0.18+dfsg/extern/cgltf.h"
if [ ! -f "$header" ]; then
  source "$(dirname "$0")/deb_src.sh"
  deb_src_ensure
  # Unpacked beside the final place and moved there whole: a second fetch
  # running at the same time never sees half a package.
  mkdir -p "$cache"
  work=$(mktemp -d "$cache/.meshoptimizer.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  (cd "$work" && apt-get source -qq "meshoptimizer=$version" >/dev/null 2>&1)
  [ -f "$work/meshoptimizer-0.18+dfsg/extern/cgltf.h" ] || { echo "fetch_cgltf: no extern/cgltf.h in meshoptimizer $version" >&2; exit 1; }
  mkdir -p "$folder"
  mv "$work/meshoptimizer-0.18+dfsg" "$folder/" 2>/dev/null || [ -f "$header" ]
fi
echo "$header"
