#!/usr/bin/env bash
# Installs the reference VRM runtime, pinned versions of three-vrm, its
# animation package and three from the npm registry, into a folder outside
# the clone that every clone on this machine shares, and prints that folder.
# scripts/setup.sh runs it when node and npm are there; the tests only look
# for it (run_reference.sh), so they never reach the network.
#   tools/vrm_reference/install_runtime.sh           install when missing, print the folder
#   tools/vrm_reference/install_runtime.sh --check   print the folder, or fail when not installed
# Environment: NIVO_NPM_CACHE (default ~/.cache/nivo-mascot/npm), shared with
# the other reference runtimes (tools/ik_reference/).
set -euo pipefail

three_vrm_version=3.5.5
three_version=0.180.0
root=${NIVO_NPM_CACHE:-$HOME/.cache/nivo-mascot/npm}
folder=$root/vrm-reference-three-vrm-$three_vrm_version-three-$three_version

if [ ! -f "$folder/installed" ]; then
  if [ "${1:-}" = --check ]; then
    echo "the reference VRM runtime is not installed in $folder (scripts/setup.sh installs it when node and npm are there)" >&2
    exit 1
  fi
  command -v npm >/dev/null || { echo "install_runtime: npm is not installed" >&2; exit 1; }
  mkdir -p "$root"
  staging=$(mktemp -d "$folder.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  cat >"$staging/package.json" <<JSON
{ "name": "vrm-reference", "version": "1.0.0", "private": true, "type": "module" }
JSON
  (cd "$staging" && npm install --no-audit --no-fund --silent "@pixiv/three-vrm@$three_vrm_version" \
      "@pixiv/three-vrm-animation@$three_vrm_version" "three@$three_version")
  touch "$staging/installed"
  # Another clone may have finished first; its copy is as good as this one.
  if [ ! -f "$folder/installed" ]; then
    rm -rf "$folder"
    mv "$staging" "$folder"
  fi
fi
echo "$folder"
