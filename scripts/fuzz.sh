#!/usr/bin/env bash
# Runs the kit's libFuzzer targets (clang) for a while each, growing the
# corpus in share/modelkit/fuzz/corpus/<loader>.
#   scripts/fuzz.sh [seconds per target, default 120] [loader ...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
shift || true
loaders=("$@")
[ ${#loaders[@]} -gt 0 ] || loaders=(pmx pmd vmd picture dds)
build=${NIVO_BUILD:-$repo/build}/fuzz
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DNIVO_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
for loader in "${loaders[@]}"; do
  cmake --build "$build" --target "fuzz_$loader" -j"$(nproc)" >/dev/null
  corpus="$repo/share/modelkit/fuzz/corpus/$loader"
  echo "== fuzz_$loader for ${seconds}s"
  # 512 MB of malloc at once is a fault here: no loader may allocate more than
  # its input can justify.
  # Findings land in the build folder, never in the working directory.
  artifacts="$build/artifacts/$loader/"
  mkdir -p "$artifacts"
  "$build/share/modelkit/fuzz/fuzz_$loader" "$corpus" -artifact_prefix="$artifacts" -max_total_time="$seconds" -malloc_limit_mb=512 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 2>&1 | grep -E 'stat::|Done|ERROR|SUMMARY' || true
done
