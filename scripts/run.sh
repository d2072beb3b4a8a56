#!/usr/bin/env bash
# Builds the Windows program folder and starts the mascot with its default
# character: on the user's display when there is one, otherwise on a virtual
# display, saving a screenshot to build/screenshot.png.
set -uo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
"$repo/scripts/setup.sh" || exit 1
source "$repo/scripts/environment.sh"

cmake -S "$repo" -B "$NIVO_BUILD/windows" -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" >/dev/null || exit 1
cmake --build "$NIVO_BUILD/windows" -j"$(nproc 2>/dev/null || echo 2)" || exit 1

program="$NIVO_BUILD/windows/program"
if [ ! -f "$program/mascot.exe" ]; then
  echo "run: the host program mascot.exe is not part of this build yet; only the utility library and its tests exist." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ]; then
  virtual_display_start || exit 1
  trap 'wine_server_stop; virtual_display_stop' EXIT
  "$repo/tools/wine-run" "$program/mascot.exe" &
  sleep "${NIVO_SCREENSHOT_DELAY:-15}"
  import -window root "$NIVO_BUILD/screenshot.png" && echo "run: screenshot saved to $NIVO_BUILD/screenshot.png"
else
  exec "$repo/tools/wine-run" "$program/mascot.exe"
fi
