#!/usr/bin/env bash
# Renders the documentation pictures of both characters with modelrender, at
# the three window sizes the settings offer most (320x240, 800x600, portrait
# 1080x1920), resting and in several motions, with each character's own view
# from model.txt.  Run after scripts/test.sh (or any native and Windows build).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${NIVO_BUILD:-$repo/build}
render=$build/native/share/modelkit/modelrender
program=$build/windows/program
out=$repo/docs/screenshots
mkdir -p "$out"
# The view lines of model.txt: camera position and target.
camera=0,8.3,-15.5,0,8.3,0

for character in corvelle maple; do
  model=$program/character/$character/model
  "$render" "$model/model.pmx" --camera $camera --model-pos 0,0,0 --size 320x240 --samples 4 --background 64,72,96 -o "$out/${character}_320x240.png"
  "$render" "$model/model.pmx" --camera $camera --model-pos 0,0,0 --size 800x600 --samples 4 --background 64,72,96 -o "$out/${character}_800x600.png"
  "$render" "$model/model.pmx" --camera $camera --model-pos 0,0,0 --size 1080x1920 --samples 4 --background 64,72,96 -o "$out/${character}_1080x1920.png"
  for motion in 003:proud 004:talk 005:click_face 011:greeting 012:goodbye 015:happy; do
    number=${motion%%:*}; name=${motion#*:}
    "$render" "$model/model.pmx" --motion "$model/model$number.vmd" --frame 20 --camera $camera --model-pos 0,0,0 \
      --size 400x300 --samples 4 --background 64,72,96 -o "$out/${character}_${name}.png"
  done
done
echo "pictures in $out"
