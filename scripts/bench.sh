#!/usr/bin/env bash
# Builds the native tree and runs the kit's benchmarks: the Google Benchmark
# cases (medians of 5 repetitions) and `modelrender --bench` on the shipped
# characters and the textured 30k-face model at 800x600, 1 and 4 samples, and
# the characters once more drawn only where they moved, as the host does.
#
#   scripts/bench.sh [frames]      (frames per modelrender run, default 200)
#
# The machine is shared: besides the wall clock, modelrender prints the
# processor time of all its threads per frame, which waits for a core do not
# inflate.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${NIVO_BUILD:-$repo/build}/native
frames=${1:-200}
cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target modelkit_bench modelrender make_bench_model make_character >/dev/null
models=$(mktemp -d)
trap 'rm -rf "$models"' EXIT
"$build/bench/make_bench_model" "$models/textured"
for name in corvelle maple; do "$build/content/make_character" "$models/program" "$name"; done
view=(--camera 0,8.3,-15.5,0,8.3,0 --model-pos 0,0,0 --near-far 0.5,200)
for model in "$models/textured/model.pmx" "$models/program/character/corvelle/model/model.pmx" \
             "$models/program/character/maple/model/model.pmx"; do
  for samples in 1 4; do
    "$build/share/modelkit/modelrender" "$model" --samples "$samples" "${view[@]}" --bench "$frames"
  done
done
# The shipped characters' own first motion as the host draws them: each frame
# only where the character moved since the frame before.
for name in corvelle maple; do
  "$build/share/modelkit/modelrender" "$models/program/character/$name/model/model.pmx" --samples 4 "${view[@]}" \
    --bench "$frames" --redraw-moved
done
"$build/bench/modelkit_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_filter='whole_frame|skinning'
