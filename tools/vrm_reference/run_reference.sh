#!/usr/bin/env bash
# Runs one of this folder's scripts under node with the reference VRM runtime
# (three-vrm, installed outside the clone by install_runtime.sh, which
# scripts/setup.sh runs).  The kit's tests call it to make expected values at
# test time; it installs nothing itself.  Exit status 77, with the reason,
# when node is missing or too old or the runtime is not installed: the test
# then skips and says why.
#   tools/vrm_reference/run_reference.sh <script.mjs> [arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=${1:?usage: run_reference.sh <script.mjs> [arguments...]}
shift
command -v node >/dev/null || { echo "run_reference: node is not installed" >&2; exit 77; }
major=$(node -p 'process.versions.node.split(".")[0]')
[ "$major" -ge 18 ] || { echo "run_reference: node 18 or later is needed (found $(node --version))" >&2; exit 77; }
folder=$("$here/install_runtime.sh" --check) || exit 77
# Modules resolve from the script's own folder: it runs from a copy there.
copy=$(mktemp "$folder/run.XXXXXX.mjs")
trap 'rm -f "$copy"' EXIT
cp "$here/$script" "$copy"
node "$copy" "$@"
