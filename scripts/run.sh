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
cmake --build "$NIVO_BUILD/windows" -j"$jobs" --target mascot sorvik program_folder || exit 1

program="$NIVO_BUILD/windows/program"
# The default character and theme ship with the program once they exist;
# until then the plain starter figure and theme stand in for them.
if [ ! -d "$program/character/corvelle" ] && [ ! -d "$program/character/starter" ]; then
  cmake -S "$repo" -B "$NIVO_BUILD/native" >/dev/null && cmake --build "$NIVO_BUILD/native" -j"$jobs" --target make_starter >/dev/null || exit 1
  "$NIVO_BUILD/native/content/make_starter" "$program" starter starter || exit 1
  cp "$NIVO_BUILD/windows/intelligence/sorvik/character.dll" "$program/character/starter/character.dll"
  if [ ! -f "$program/config.ini" ]; then
    printf '[CHARACTER]\r\nCHARACTER=starter\r\n[THEME]\r\nTHEME=starter\r\n[STATUS]\r\nCONTROLWINDOW=0\r\n' > "$program/config.ini"
  fi
  echo "run: no character installed yet; using the starter figure"
fi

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
