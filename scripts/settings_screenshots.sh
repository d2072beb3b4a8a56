#!/usr/bin/env bash
# Pictures of every settings page in English and Japanese into docs/settings/:
# builds the picture program if needed and runs it under Wine on a private
# virtual display.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
source "$repo/scripts/environment.sh"
cmake --build "$NIVO_BUILD/windows" --target settings_pictures >/dev/null
virtual_display_start
wine_server_start
trap 'wine_server_stop; virtual_display_stop' EXIT
mkdir -p "$repo/docs/settings"
"$repo/tools/wine-run" "$NIVO_BUILD/windows/mascot/tests/settings_pictures.exe" "$(winepath -w "$repo/docs/settings")"
