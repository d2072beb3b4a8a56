#!/usr/bin/env bash
# Makes content/reference/ik_reference.json: the world positions of
# every bone of the pose fixtures (content/reference/) as babylon-mmd's MMD
# runtime computes them.  Uses the pinned babylon-mmd that install_runtime.sh
# keeps outside the clone (installing it first when missing); needs node.
# Run it again whenever a fixture model or motion changes (the kit's test
# names the one that did).
#   tools/ik_reference/make_reference.sh [native-build-folder]
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${NIVO_BUILD:-$repo/build}/native}
runtime=$("$repo/tools/ik_reference/install_runtime.sh")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target make_pose_fixtures >/dev/null
"$build/content/make_pose_fixtures" "$work/fixtures"

cp "$repo/tools/ik_reference/reference.mjs" "$repo/tools/ik_reference/extensionless.mjs" "$work/"
ln -s "$runtime/node_modules" "$work/node_modules"
(cd "$work" && node reference.mjs "$work/fixtures" "$work/ik_reference.json")
mv "$work/ik_reference.json" "$repo/content/reference/ik_reference.json"
echo "wrote content/reference/ik_reference.json"
