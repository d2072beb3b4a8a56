#!/usr/bin/env bash
# Screenshots of the running program under a virtual display: both characters
# at three window sizes (320x240, 800x600, portrait 1080x1920), each run in a
# copy of the built program folder and ended through its normal exit path.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
source "$repo/scripts/environment.sh"
out=$repo/docs/screenshots
export NIVO_SCREEN=1600x2100x24
virtual_display_start || exit 1
wine_server_start
trap 'wine_server_stop; virtual_display_stop' EXIT
for character in corvelle maple; do
  for size in 0:320x240 2:800x600 11:1080x1920; do
    value=${size%%:*}; name=${size#*:}
    folder=$(mktemp -d)
    cp -r "$NIVO_BUILD/windows/program/." "$folder/"
    rm -f "$folder/config.ini"
    printf '[CHARACTER]\r\nCHARACTER=%s\r\n[CONFIG]\r\nMASCOT_SIZE=%s\r\n[STATUS]\r\nCONTROLWINDOW=0\r\nSTATUSWINDOW=0\r\n' \
      "$character" "$value" > "$folder/config.ini"
    (cd "$folder" && "$repo/tools/wine-run" "$folder/mascot.exe") &
    sleep 14
    import -window root -resize 50% "$out/desktop_${character}_${name}.png"
    "$repo/tools/wine-run" wineboot -e >/dev/null 2>&1 || true
    sleep 3
    rm -rf "$folder"
  done
done
echo "pictures in $out"
