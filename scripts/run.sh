#!/usr/bin/env bash
# Builds the Windows program folder and starts the mascot with its default
# character: on the user's display when there is one, otherwise on a virtual
# display, saving a screenshot to build/screenshot.png.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
"$repo/scripts/setup.sh" || exit 1
source "$repo/scripts/environment.sh"

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$repo" -B "$NIVO_BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >/dev/null || exit 1
cmake --build "$NIVO_BUILD/windows" -j"$jobs" --target mascot sorvik program_folder program_content || exit 1

program="$NIVO_BUILD/windows/program"

if [ -z "${DISPLAY:-}" ]; then
  virtual_display_start || exit 1
  trap 'wine_server_stop; virtual_display_stop' EXIT
  wine_server_start
  (cd "$program" && "$repo/tools/wine-run" "$program/mascot.exe") &
  sleep "${NIVO_SCREENSHOT_DELAY:-15}"
  import -window root "$NIVO_BUILD/screenshot.png" && echo "run: screenshot saved to $NIVO_BUILD/screenshot.png"
  # Close it through its own exit path so that its settings are written.
  "$repo/tools/wine-run" wineboot -e >/dev/null 2>&1 || true
else
  cd "$program" && exec "$repo/tools/wine-run" "$program/mascot.exe"
fi
