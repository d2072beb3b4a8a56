#!/usr/bin/env bash
# Fetches Debian's Bullet source package (pinned) for the Windows build, which
# compiles Bullet's collision, dynamics and linear-math libraries itself (the
# native build uses the system's libbullet-dev).  Adds a deb-src entry for the
# same Debian archive as the machine's deb822 sources when there is none.
# Run by scripts/setup.sh and, when the source is missing, by CMake.
#   scripts/fetch_bullet.sh <folder>   (unpacks into <folder>/bullet-3.24+dfsg)
set -euo pipefail

version=3.24+dfsg-2
folder=${1:?usage: fetch_bullet.sh <folder>}
source_dir="$folder/bullet-3.24+dfsg"
[ -f "$source_dir/src/btBulletDynamicsAll.cpp" ] && exit 0

source "$(dirname "$0")/deb_src.sh"
deb_src_ensure
# Unpacked beside the folder and moved in whole: clones set up at the same time
# share the folder, and none may see a half-unpacked source.
mkdir -p "$(dirname "$folder")"
unpack=$(mktemp -d "$folder.partial.XXXXXX")
trap 'rm -rf "$unpack"' EXIT
(cd "$unpack" && apt-get source -qq "bullet=$version" >/dev/null)
mkdir -p "$folder"
[ -f "$source_dir/src/btBulletDynamicsAll.cpp" ] || mv "$unpack/bullet-3.24+dfsg" "$source_dir" 2>/dev/null || true
[ -f "$source_dir/src/btBulletDynamicsAll.cpp" ] || { echo "fetch_bullet: no Bullet source in $source_dir" >&2; exit 1; }
