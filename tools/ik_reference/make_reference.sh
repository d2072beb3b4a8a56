#!/usr/bin/env bash
# Makes content/reference/ik_reference.json: the world positions of
# every bone of the pose fixtures (content/reference/) as babylon-mmd's MMD
# runtime computes them.  Installs pinned versions of babylon-mmd and its
# engine package from the npm registry into a temporary folder; needs node.
# Run it again whenever a fixture model or motion changes (the kit's test
# names the one that did).
#   tools/ik_reference/make_reference.sh [native-build-folder]
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${NIVO_BUILD:-$repo/build}/native}
babylon_mmd_version=1.3.0
babylon_core_version=9.15.0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target make_pose_fixtures >/dev/null
"$build/content/make_pose_fixtures" "$work/fixtures"

cp "$repo/tools/ik_reference/reference.mjs" "$repo/tools/ik_reference/extensionless.mjs" "$work/"
cat >"$work/package.json" <<JSON
{ "name": "ik-reference", "version": "1.0.0", "private": true, "type": "module" }
JSON
(cd "$work" && npm install --no-audit --no-fund --silent \
    "babylon-mmd@$babylon_mmd_version" "@babylonjs/core@$babylon_core_version")
(cd "$work" && node reference.mjs "$work/fixtures" "$work/ik_reference.json")
mv "$work/ik_reference.json" "$repo/content/reference/ik_reference.json"
echo "wrote content/reference/ik_reference.json"
