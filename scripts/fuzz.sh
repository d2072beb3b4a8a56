#!/usr/bin/env bash
# Runs libFuzzer targets (clang) for a while each, one at a time, growing
# their committed corpora, then minimizes each corpus (merge into a fresh
# folder) so that only inputs adding coverage are kept.
#   scripts/fuzz.sh [seconds per target, default 120] [target ...]
# Targets are the names given to nivo_add_fuzz_target (the fuzz build's
# fuzz_targets.txt lists them); without names, all run.  Crash, leak, timeout
# and slow inputs are written under build/fuzz/artifacts/<target>/, never into
# the repository: a fault found gets a fix and a reproducer in the target's
# regression folder with a name that says what it shows.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-120}
shift || true
build=${NIVO_BUILD:-$repo/build}/fuzz
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DNIVO_FUZZ=ON -DNIVO_BUILD_TESTS=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
list="$build/fuzz_targets.txt"
wanted=("$@")
[ ${#wanted[@]} -gt 0 ] || mapfile -t wanted < <(cut -d' ' -f1 "$list")
# The readers write a report for every broken input; the fuzzer's own output
# is what matters here.
export NIVO_QUIET_ERROR_LOG=1
status=0
for name in "${wanted[@]}"; do
  read -r _ program corpus regression < <(grep "^$name " "$list") || { echo "no fuzz target $name" >&2; exit 1; }
  cmake --build "$build" --target "fuzz_$name" -j2 >/dev/null
  artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  inputs=("$corpus")
  [ -d "$regression" ] && inputs+=("$regression")
  echo "== fuzz_$name for ${seconds}s"
  # New inputs go into the first folder (the corpus); the regression folder is
  # only read.  512 MB of malloc at once is a fault here: no reader may
  # allocate more than its input can justify.
  # With -jobs the fuzzer writes its job's log (fuzz-0.log) into the working
  # folder: run it in the build's log folder, never in the repository.
  logs="$build/logs/$name"
  mkdir -p "$logs"
  (cd "$logs" && "$program" "${inputs[@]}" -jobs=1 -workers=1 -max_total_time="$seconds" -malloc_limit_mb=512 \
    -rss_limit_mb=2048 -max_len=65536 -timeout=10 -artifact_prefix="$artifacts/" -print_final_stats=1) 2>&1 |
    grep -E 'stat::number_of_executed_units|stat::new_units_added|Done|ERROR|SUMMARY|Test unit written' || true
  if compgen -G "$artifacts/*" >/dev/null; then
    echo "fuzz_$name left artifacts in $artifacts" >&2
    status=1
  fi
  # Minimize: the fuzzer names the inputs it keeps by their SHA-1, and a merge
  # into an empty folder writes those that add coverage under the same names.
  # Found inputs the merge left out are dropped; hand-written seeds (any
  # other name) stay.
  minimized="$build/minimized/$name"
  rm -rf "$minimized" && mkdir -p "$minimized"
  if "$program" -merge=1 -artifact_prefix="$artifacts/" "$minimized" "$corpus" >/dev/null 2>&1; then
    before=$(ls "$corpus" | wc -l)
    for input in "$corpus"/*; do
      base=$(basename "$input")
      [[ $base =~ ^[0-9a-f]{40}$ ]] && [ ! -e "$minimized/$base" ] && rm -f "$input"
    done
    echo "corpus $name: $before -> $(ls "$corpus" | wc -l) inputs"
  fi
done
exit $status
