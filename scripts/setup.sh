#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine and prepares
# a private Wine prefix.  Safe to run again: it only installs what is missing.
#
#   scripts/setup.sh            packages + Wine prefix in build/wine
#
# Environment: NIVO_BUILD (default build/) decides where the prefix lives;
# NIVO_CACHE (default ~/.cache/nivo-mascot) where third-party sources are kept.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${NIVO_BUILD:-$repo/build}

packages=(
  cmake make g++ pkg-config
  g++-mingw-w64-x86-64-posix
  wine wine64 xvfb xdotool x11-utils imagemagick openbox
  googletest libgtest-dev libbenchmark-dev
  libstb-dev nlohmann-json3-dev
  libboost-dev
  libbullet-dev dpkg-dev
  fonts-ipafont-gothic
  nsis
  locales
  ccache
)

# node and npm run the reference MMD runtime that the kit's pose tests compare
# with (tools/ik_reference/); a node that came from elsewhere is kept.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Bullet's source for the Windows build (the native build links libbullet-dev),
# kept once per version outside the clone so that every clone and CI run on
# this machine shares it.
export NIVO_CACHE=${NIVO_CACHE:-$HOME/.cache/nivo-mascot}
"$repo/scripts/fetch_bullet.sh" "$NIVO_CACHE/bullet-3.24+dfsg-2"
# cgltf, the kit's glTF / VRM reader, kept in the same cache.
"$repo/scripts/fetch_cgltf.sh" "$NIVO_CACHE/sources" >/dev/null

# mingw ships both thread models; the posix one gives std::thread and std::mutex.
if command -v update-alternatives >/dev/null && [ -x /usr/bin/x86_64-w64-mingw32-g++-posix ]; then
  current=$(readlink -f /usr/bin/x86_64-w64-mingw32-g++ 2>/dev/null || true)
  if [ "$current" != /usr/bin/x86_64-w64-mingw32-g++-posix ] && [ "$(id -u)" -eq 0 ]; then
    update-alternatives --set x86_64-w64-mingw32-g++ /usr/bin/x86_64-w64-mingw32-g++-posix >/dev/null
    update-alternatives --set x86_64-w64-mingw32-gcc /usr/bin/x86_64-w64-mingw32-gcc-posix >/dev/null
  fi
fi

# The reference MMD runtime (pinned babylon-mmd from npm), kept outside the
# clone and shared by clones; the real-file pose test skips without it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  "$repo/tools/ik_reference/install_runtime.sh" >/dev/null ||
    echo "setup: could not install the reference MMD runtime; the real-file pose test will skip" >&2
  # three-vrm, the reference for the kit's spring bone, VRMA and expression tests.
  "$repo/tools/vrm_reference/install_runtime.sh" >/dev/null ||
    echo "setup: could not install the reference VRM runtime; the VRM reference tests will skip" >&2
fi

# A private Wine prefix keeps the tests away from the user's own ~/.wine.
export WINEPREFIX=${WINEPREFIX:-$build/wine}
export WINEDEBUG=-all
# No Mono or Gecko download prompts: the machine has no network for them and we need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "setup: creating the Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  "$repo/tools/wine-run" wineboot -i >/dev/null 2>&1 || true
  "$repo/tools/wine-run" --server-wait
fi
# Earlier local API tests left a public test token in the prefix's profile
# (AppData\Roaming\NivoMascot\localapi.ini), which the program would now move
# into its folder and serve with: removed, so a new random token is made.
for residue in "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/NivoMascot/localapi.ini; do
  [ -f "$residue" ] && grep -q '^TOKEN=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef' "$residue" &&
    { rm -f "$residue"; rmdir "$(dirname "$residue")" 2>/dev/null; } || true
done
# Japanese text in Western fonts falls back to IPA Gothic, as Windows links
# its Japanese fonts to its interface fonts (MS Shell Dlg, Tahoma under Wine,
# is the default face of the talk window).  Wine writes its own links for
# Tahoma anew whenever a program runs under another code page (the cp932
# tests do), naming "MS UI Gothic": that name is made IPA Gothic (a font
# replacement, which Wine leaves alone), so the links hold either way.  The
# marker alone is not trusted: Wine's own prefix set-up may still be writing
# the registry when regedit runs, so the settings are checked in the saved
# registry at every run and written again (at most three times) until they
# are there.
font_links_hold() {
  # The saved registry holds the link of the talk window's face and the replacement.
  grep -A200 -F '[Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]' \
    "$WINEPREFIX/system.reg" 2>/dev/null | sed '/^$/q' | grep -q '^"MS Shell Dlg"=.*ipag' &&
  grep -A20 -F '[Software\\Wine\\Fonts\\Replacements]' "$WINEPREFIX/user.reg" 2>/dev/null | sed '/^$/q' |
    grep -q '^"MS UI Gothic"="IPAGothic"'
}
font_links="$WINEPREFIX/.nivo-font-links-4"
if [ ! -f "$font_links" ] || ! font_links_hold; then
  rm -f "$font_links"
  links_file="$WINEPREFIX/nivo-font-links.reg"
  {
    printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for face in Tahoma "MS Sans Serif" "Segoe UI" "MS Shell Dlg" "MS Shell Dlg 2"; do
      # REGEDIT4 takes a multi-string as hex(7) bytes of narrow text: the string, its end, the list's end.
      printf '"%s"=hex(7):%s,00,00\r\n' "$face" "$(printf 'ipag.ttf,IPAGothic' | od -An -tx1 | tr -s ' \n' ',' | sed 's/^,//;s/,$//')"
    done
    printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
    printf '"MS UI Gothic"="IPAGothic"\r\n"MS Gothic"="IPAGothic"\r\n"MS PGothic"="IPAPGothic"\r\n'
  } > "$links_file"
  for attempt in 1 2 3; do
    # Let Wine finish its own set-up first; the server saves the registry when
    # it ends (bounded: a persistent server started by hand never ends).
    timeout 120 "$repo/tools/wine-run" --server-wait
    "$repo/tools/wine-run" regedit /S "$links_file" >/dev/null 2>&1
    timeout 120 "$repo/tools/wine-run" --server-wait
    if font_links_hold; then
      touch "$font_links"
      break
    fi
    echo "setup: the font links did not reach the Wine registry (attempt $attempt)" >&2
  done
fi
