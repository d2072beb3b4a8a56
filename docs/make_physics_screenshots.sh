#!/usr/bin/env bash
# Renders both characters and the textured test model of the benchmarks in
# mid-motion with their hair and skirt simulated (modelrender runs the physics
# from frame 0): a quick half turn and a high step from the pose fixtures.
# Run after a native build.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${NIVO_BUILD:-$repo/build}
render=$build/native/share/modelkit/modelrender
out=$repo/docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
"$build/native/content/make_pose_fixtures" "$work/fixtures"
camera=0,8,-24,0,8,0
"$build/native/bench/make_bench_model" "$work/test_model" >/dev/null
for character in corvelle maple test_model; do
  if [ "$character" = test_model ]; then
    model=$work/test_model/model.pmx
  else
    "$build/native/content/make_character" "$work/program" "$character"
    model=$work/program/character/$character/model/model.pmx
  fi
  "$render" "$model" --motion "$work/fixtures/spin.vmd" --frame 15 --camera $camera --model-pos 0,0,0 \
    --size 360x480 --samples 4 --background 64,72,96 -o "$out/${character}_physics_turn.png"
  "$render" "$model" --motion "$work/fixtures/high_step.vmd" --frame 32 --camera $camera --model-pos 0,0,0 \
    --size 360x480 --samples 4 --background 64,72,96 -o "$out/${character}_physics_step.png"
done
echo "pictures in $out"
