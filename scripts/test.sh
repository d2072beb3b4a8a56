#!/usr/bin/env bash
# Builds everything and runs the whole test suite:
#   - first the native Linux build of the portable code (the kit, and the
#     utility library's, engine's and host's portable modules) and its tests,
#     under the sanitizers, with the fuzz corpora replayed: fast, and a fault
#     there shows before the slow part starts;
#   - then the Windows build (cross-compiled), its tests under Wine, GUI tests
#     on a private virtual X display.
# Ends with ctest's summary; exits non-zero when anything fails.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
"$repo/scripts/setup.sh" || exit 1
source "$repo/scripts/environment.sh"

jobs=$(nproc 2>/dev/null || echo 2)
status=0

cmake -S "$repo" -B "$NIVO_BUILD/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
cmake --build "$NIVO_BUILD/native" -j"$jobs" || exit 1
echo "== native tests"
(cd "$NIVO_BUILD/native" && ctest --output-on-failure --no-tests=ignore -j"$jobs") || status=1

cmake -S "$repo" -B "$NIVO_BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >/dev/null || exit 1
cmake --build "$NIVO_BUILD/windows" -j"$jobs" || exit 1

virtual_display_start
wine_server_start
trap 'wine_server_stop; virtual_display_stop' EXIT

echo "== Windows tests (Wine)"
(cd "$NIVO_BUILD/windows" && ctest --output-on-failure -j"$jobs") || status=1
exit $status
