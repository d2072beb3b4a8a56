#!/usr/bin/env bash
# Lip sync on the running program: Corvelle says a line of あ-row kana, and her
# face is taken twice from the virtual display, once while the line is revealed
# (mouth open on "か") and once while it is held after the reveal (mouth
# closed).  The moments come from the frame trace of the test build of the host
# (mascot_traced.exe, which writes each frame's mouth weights); the shipped
# program has no such trace.  Run after the Windows build.
set -uo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
source "$repo/scripts/environment.sh"
out=$repo/docs/screenshots
traced=$NIVO_BUILD/windows/mascot/tests/mascot_traced.exe
[ -f "$traced" ] || { echo "no $traced: build the Windows tree first" >&2; exit 1; }
export NIVO_SCREEN=1280x900x24
virtual_display_start || exit 1
wine_server_start
folder=$(mktemp -d)
trap '"$repo/tools/wine-run" wineboot -e >/dev/null 2>&1; wine_server_stop; virtual_display_stop; rm -rf "$folder"' EXIT

cp -r "$NIVO_BUILD/windows/program/." "$folder/"
cp "$traced" "$folder/mascot.exe"
rm -f "$folder/config.ini"
# A greeting of one vowel (long, so the reveal lasts seconds), cursor following
# off so that both pictures show the same pose of the eyes.
printf '[CHARACTER]\r\nCHARACTER=corvelle\r\n[CONFIG]\r\nMASCOT_SIZE=2\r\nDMTIME=1\r\nGAZE=0\r\nLIPSYNC=1\r\n[STATUS]\r\nCONTROLWINDOW=0\r\nSTATUSWINDOW=0\r\n' \
  > "$folder/config.ini"
scripts=$folder/character/corvelle/scripts
rm -f "$scripts"/*
printf '%s' '<?xml version="1.0" encoding="UTF-8"?>
<sorvik><event><information>NOTICE</information><parameter>START</parameter></event><items>
<item no="1"><attribute>NORMAL</attribute><script>かかかかかかかかかかかかかかかかかかかかかかかかかかかかかか</script></item>
</items></sorvik>' > "$scripts/script000.xml"

(cd "$folder" && "$repo/tools/wine-run" "$folder/mascot.exe") &
trace=$folder/frame_trace.txt

# The mascot window: the largest window of the program.
window_geometry() {
  local best="" area=0 id
  for id in $(xdotool search --classname mascot.exe 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
    if [ $((WIDTH * HEIGHT)) -gt $area ]; then
      area=$((WIDTH * HEIGHT)); best="$WIDTH $HEIGHT $X $Y"
    fi
  done
  echo "$best"
}

# The face: the middle third of the window's width, from 8% to 38% of its height.
shoot() {
  local name=$1 w h x y
  read -r w h x y <<< "$(window_geometry)"
  [ -n "${w:-}" ] || { echo "no mascot window" >&2; return 1; }
  import -window root -crop "$((w / 3))x$((h * 30 / 100))+$((x + w / 3))+$((y + h * 8 / 100))" +repage \
    "$out/$name"
  echo "took $out/$name"
}

# Last mouth line of the trace: "mouth target=T weights=a,i,u,e,o driving=D".
last_mouth() { grep '^mouth ' "$trace" 2>/dev/null | tail -1; }

opened=0
for _ in $(seq 600); do
  line=$(last_mouth)
  if [ $opened = 0 ] && [[ $line =~ target=0\ weights=(0\.9[0-9]*|1\.0*), ]]; then
    sleep 0.3   # a frame or two later the same open mouth is on the screen
    shoot corvelle_lipsync_open.png || exit 1
    opened=1
  elif [ $opened = 1 ] && [[ $line =~ driving=0 ]]; then
    sleep 0.5
    shoot corvelle_lipsync_closed.png || exit 1
    opened=2
    break
  fi
  sleep 0.05
done
[ $opened = 2 ] || { echo "the trace never showed the mouth open and then closed" >&2; exit 1; }
echo "pictures in $out; differing pixels: $(compare -metric AE "$out/corvelle_lipsync_open.png" \
  "$out/corvelle_lipsync_closed.png" null: 2>&1)"
