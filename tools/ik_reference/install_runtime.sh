#!/usr/bin/env bash
# Installs the reference MMD runtime, pinned versions of babylon-mmd and its
# engine package from the npm registry, into a folder outside the clone that
# every clone on this machine shares, and prints that folder (its
# node_modules holds the packages).  scripts/setup.sh runs it when node and
# npm are there; the reference scripts only look for it.
#   tools/ik_reference/install_runtime.sh           install when missing, print the folder
#   tools/ik_reference/install_runtime.sh --check   print the folder, or fail when not installed
# Environment: NIVO_NPM_CACHE (default ~/.cache/nivo-mascot/npm), shared with
# the other reference runtimes (tools/vrm_reference/).
set -euo pipefail

babylon_mmd_version=1.3.0
babylon_core_version=9.15.0
root=${NIVO_NPM_CACHE:-$HOME/.cache/nivo-mascot/npm}
folder=$root/ik-reference-babylon-mmd-$babylon_mmd_version-core-$babylon_core_version

if [ ! -f "$folder/installed" ]; then
  if [ "${1:-}" = --check ]; then
    echo "the reference runtime is not installed in $folder (scripts/setup.sh installs it when node and npm are there)" >&2
    exit 1
  fi
  command -v npm >/dev/null || { echo "install_runtime: npm is not installed" >&2; exit 1; }
  mkdir -p "$root"
  staging=$(mktemp -d "$folder.XXXXXX")
  trap 'rm -rf "$staging"' EXIT
  cat >"$staging/package.json" <<JSON
{ "name": "ik-reference", "version": "1.0.0", "private": true, "type": "module" }
JSON
  (cd "$staging" && npm install --no-audit --no-fund --silent \
      "babylon-mmd@$babylon_mmd_version" "@babylonjs/core@$babylon_core_version")
  touch "$staging/installed"
  # Another clone may have finished first; its copy is as good as this one.
  if [ ! -f "$folder/installed" ]; then
    rm -rf "$folder"
    mv "$staging" "$folder"
  fi
fi
echo "$folder"
