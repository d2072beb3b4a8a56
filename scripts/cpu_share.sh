#!/usr/bin/env bash
# Measures how much of a processor core the running mascot uses under Wine,
# against a yardstick: a trivial program that shows an 800 x 600 colour-keyed
# layered window at 60 frames a second the same way (built here from
# scripts/cpu_share/layered_baseline.cpp).  The two run in alternating rounds,
# one at a time, so that the machine's other load falls on both alike.
#
#   scripts/cpu_share.sh [--rounds N] [--seconds S] [--warmup S] [--set SECTION/KEY=VALUE]...
#
# The mascot runs from a copy of the built program folder with its default
# settings (800 x 600, the shipped character); --set changes a config.ini key
# of that copy, e.g. --set CONFIG/FRAMERATE=30.  Needs the Windows build
# (build/windows).  Prints each round and the medians; the share counts the
# program's own processor time (user + system) over the measured seconds, and
# "with servers" adds what the wineserver and the X server spent meanwhile.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
source "$repo/scripts/environment.sh"

rounds=3
seconds=20
warmup=8
settings=()
while (($#)); do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --set) settings+=("$2"); shift 2 ;;
    *) echo "cpu_share: unknown argument $1" >&2; exit 2 ;;
  esac
done

program="$NIVO_BUILD/windows/program"
[ -x "$program/mascot.exe" ] || { echo "cpu_share: no $program/mascot.exe; build the Windows tree first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cpu_share.XXXXXX")
started_display=
started_server=
cleanup() {
  [ -n "${running_pid:-}" ] && kill "$running_pid" 2>/dev/null
  [ -n "$started_server" ] && wine_server_stop
  [ -n "$started_display" ] && virtual_display_stop
  rm -rf "$work"
}
trap cleanup EXIT

echo "cpu_share: building the yardstick"
x86_64-w64-mingw32-g++ -std=c++20 -O2 -mwindows -static -o "$work/layered_baseline.exe" \
  "$repo/scripts/cpu_share/layered_baseline.cpp" || exit 1

cp -r "$program" "$work/program"
for s in "${settings[@]}"; do
  key=${s%%=*} value=${s#*=}
  section=${key%%/*} name=${key#*/}
  # config.ini is an ordinary profile file: a section header, then KEY=VALUE lines.
  ini="$work/program/config.ini"
  touch "$ini"
  if ! grep -q "^\[$section\]" "$ini"; then printf '[%s]\r\n' "$section" >>"$ini"; fi
  sed -i "/^\[$section\]/a $name=$value\r" "$ini"
done

# Its own virtual display; this prefix's wineserver is started here only
# when none runs (and then stopped at the end).  Run it while no test uses
# the prefix: mascot.exe is single-instance across the prefix.
virtual_display_start || exit 1
started_display=1

ticks=$(getconf CLK_TCK)
# Processor time (user + system, in clock ticks) of one process.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }
# The processes that serve the measured program: this prefix's wineserver
# (other prefixes have their own) and the X server when started here.
server_pids() {
  local p
  for p in $(pgrep -u "$(id -u)" -x wineserver); do
    tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "$p"
  done
  [ -n "${nivo_xvfb_pid:-}" ] && echo "$nivo_xvfb_pid"
}
server_ticks() {
  local total=0 p
  for p in $(server_pids); do total=$((total + $(cpu_ticks "$p"))); done
  echo "$total"
}
if [ -z "$(server_pids | head -n1)" ] || [ "$(server_pids | head -n1)" = "${nivo_xvfb_pid:-}" ]; then
  wine_server_start
  started_server=1
fi

# The pid of the Linux process running the given Windows executable (Wine
# shows it by its Windows path, so the unique work folder's name tells it apart).
find_pid() {
  local exe=$1 p
  for p in $(pgrep -u "$(id -u)" -f "$(basename "$exe")"); do
    if tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null | grep -qF "$(basename "$work")"; then echo "$p"; return 0; fi
  done
  return 1
}

# Runs one program for warmup + seconds and prints "own% with_servers%".
measure() {
  local exe=$1 folder=$2
  (cd "$folder" && exec "$repo/tools/wine-run" "$exe") >/dev/null 2>&1 &
  running_pid=$!
  sleep "$warmup"
  local pid
  pid=$(find_pid "$exe") || { echo "cpu_share: $exe did not start" >&2; kill "$running_pid" 2>/dev/null; running_pid=; return 1; }
  local own0 serv0 own1 serv1
  own0=$(cpu_ticks "$pid") serv0=$(server_ticks)
  sleep "$seconds"
  own1=$(cpu_ticks "$pid") serv1=$(server_ticks)
  kill "$pid" 2>/dev/null
  wait "$running_pid" 2>/dev/null
  running_pid=
  # A closed mascot window must be gone before the next start (single instance).
  sleep 2
  awk -v o=$((own1 - own0)) -v s=$((serv1 - serv0)) -v t="$ticks" -v d="$seconds" \
    'BEGIN { printf "%.1f %.1f\n", 100 * o / t / d, 100 * (o + s) / t / d }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else printf "%.1f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "cpu_share: $rounds rounds of $seconds s each (after $warmup s to settle), $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)"
base_own=() base_all=() mascot_own=() mascot_all=()
for ((r = 1; r <= rounds; r++)); do
  read -r bo ba < <(measure "$work/layered_baseline.exe" "$work") || exit 1
  read -r mo ma < <(measure "$work/program/mascot.exe" "$work/program") || exit 1
  base_own+=("$bo") base_all+=("$ba") mascot_own+=("$mo") mascot_all+=("$ma")
  printf 'round %d: yardstick %5.1f%% (with servers %5.1f%%)   mascot %5.1f%% (with servers %5.1f%%)\n' "$r" "$bo" "$ba" "$mo" "$ma"
done
bo=$(printf '%s\n' "${base_own[@]}" | median)
ba=$(printf '%s\n' "${base_all[@]}" | median)
mo=$(printf '%s\n' "${mascot_own[@]}" | median)
ma=$(printf '%s\n' "${mascot_all[@]}" | median)
printf 'median: yardstick %.1f%% (with servers %.1f%%)   mascot %.1f%% (with servers %.1f%%)\n' "$bo" "$ba" "$mo" "$ma"
awk -v m="$mo" -v b="$bo" -v M="$ma" -v B="$ba" \
  'BEGIN { printf "ratio mascot / yardstick: %.2f (with servers %.2f)\n", (b > 0 ? m / b : 0), (B > 0 ? M / B : 0) }'
