#!/usr/bin/env bash
# Writes the reference runtime's bone world positions and axes for every
# step-th frame of a model posed with a motion (real_reference.mjs), unless the
# output is already there for the same files, scripts and runtime.  Run by
# the kit's real-file pose test at test time; it never installs anything.
#   tools/ik_reference/real_reference.sh <model.pmd|.pmx> <motion.vmd> <step> <output.json>
# Exit status 0: the output is current; 77: no node or no installed reference
# runtime (the reason on standard output); anything else: failure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
model=$1 motion=$2 step=$3 output=$4

if ! command -v node >/dev/null; then
  echo "node is not installed"
  exit 77
fi
if [ "$(node -p 'process.versions.node.split(".")[0]')" -lt 18 ]; then
  echo "node 18 or later is needed (found $(node --version))"
  exit 77
fi
if ! runtime=$("$here/install_runtime.sh" --check 2>&1); then
  echo "$runtime"
  exit 77
fi

stamp=$( (sha256sum "$model" "$motion" "$here/real_reference.mjs" "$here/extensionless.mjs" | cut -d' ' -f1
          echo "$step $runtime") | sha256sum | cut -d' ' -f1)
if [ -f "$output" ] && [ "$(cat "$output.stamp" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/real_reference.mjs" "$here/extensionless.mjs" "$work/"
ln -s "$runtime/node_modules" "$work/node_modules"
mkdir -p "$(dirname "$output")"
(cd "$work" && node real_reference.mjs "$model" "$motion" "$step" "$work/out.json") | grep -v '^BJS - ' || true
[ -s "$work/out.json" ] || { echo "real_reference.mjs wrote nothing for $model" >&2; exit 1; }
mv "$work/out.json" "$output"
echo "$stamp" >"$output.stamp"
