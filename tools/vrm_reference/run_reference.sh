#!/usr/bin/env bash
# Runs one of this folder's scripts under node with three-vrm's packages,
# pinned, installed once from the npm registry into a cache outside the clone
# (keyed by the versions).  The kit's tests call it to make expected values
# at test time.  Exit status 77 when node or npm is missing or the packages
# cannot be installed (the test then skips and says why).
#   tools/vrm_reference/run_reference.sh <script.mjs> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
three_vrm_version=3.5.5
three_version=0.180.0
cache=${NIVO_NPM_CACHE:-$HOME/.cache/nivo-mascot/npm}/vrm-reference-$three_vrm_version-three-$three_version
script=${1:?usage: run_reference.sh <script.mjs> [arguments...]}
shift
command -v node >/dev/null && command -v npm >/dev/null || { echo "run_reference: node and npm are needed" >&2; exit 77; }
major=$(node -p 'process.versions.node.split(".")[0]')
[ "$major" -ge 18 ] || { echo "run_reference: node 18 or later is needed (found $(node --version))" >&2; exit 77; }
if [ ! -f "$cache/node_modules/@pixiv/three-vrm-animation/package.json" ]; then
  # Installed beside the final place and moved there whole, so that tests
  # running at once never see half an installation.
  mkdir -p "$(dirname "$cache")"
  work=$(mktemp -d "$cache.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  printf '{ "name": "vrm-reference", "version": "1.0.0", "private": true, "type": "module" }\n' >"$work/package.json"
  if ! (cd "$work" && npm install --no-audit --no-fund --silent "@pixiv/three-vrm@$three_vrm_version" \
        "@pixiv/three-vrm-animation@$three_vrm_version" "three@$three_version" >/dev/null 2>&1); then
    echo "run_reference: npm could not install three-vrm $three_vrm_version" >&2
    exit 77
  fi
  rm -rf "$cache" && mv "$work" "$cache" || [ -f "$cache/node_modules/@pixiv/three-vrm-animation/package.json" ]
fi
# Modules resolve from the script's own folder: it runs from a copy in the cache.
copy=$(mktemp "$cache/run.XXXXXX.mjs")
trap 'rm -f "$copy"' EXIT
cp "$here/$script" "$copy"
node "$copy" "$@"
