# Shared by the scripts: the Wine prefix, the wineserver, the virtual display.
# Source it; it defines functions and exports the environment.
repo=${repo:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
export NIVO_BUILD=${NIVO_BUILD:-$repo/build}
export WINEPREFIX=${WINEPREFIX:-$NIVO_BUILD/wine}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

# Compiled objects are kept outside the clone (keyed by compiler, flags and
# source, so a stale one is never used): a second clone or a CI run on the same
# machine compiles only what changed.  Paths below the clone's parent are made
# relative, so clones side by side share the cache.
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/nivo-mascot/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$repo")}
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  export CCACHE_NOHASHDIR=1
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
fi

nivo_xvfb_pid=
# Starts a private Xvfb on the first free display number from 90 and points
# DISPLAY at it.  NIVO_SCREEN (default 1280x800x24) sets its size.
virtual_display_start() {
  local n
  for n in $(seq 90 130); do
    # A display whose server is gone (killed, machine shared by many runs)
    # leaves its lock and socket behind: take the number back.
    local owner
    owner=$(tr -d ' ' 2>/dev/null < /tmp/.X$n-lock)
    if [ -n "$owner" ] && ! kill -0 "$owner" 2>/dev/null; then
      rm -f /tmp/.X$n-lock /tmp/.X11-unix/X$n
    fi
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
    Xvfb :$n -screen 0 "${NIVO_SCREEN:-1280x800x24}" -nolisten tcp >/dev/null 2>&1 &
    nivo_xvfb_pid=$!
    for _ in $(seq 50); do
      [ -e /tmp/.X11-unix/X$n ] && break
      sleep 0.1
    done
    if kill -0 "$nivo_xvfb_pid" 2>/dev/null; then
      export DISPLAY=:$n
      return 0
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

virtual_display_stop() {
  [ -n "$nivo_xvfb_pid" ] && kill "$nivo_xvfb_pid" 2>/dev/null
  nivo_xvfb_pid=
}

# One persistent wineserver for the whole run: every Wine process start then
# skips the server start-up.
# Wine's own background services (services.exe, winedevice.exe, ...) are started
# here with their output on /dev/null: started by the first test instead, they
# would inherit ctest's output pipe and keep ctest waiting after the test ended.
wine_server_start() {
  wineserver -p >/dev/null 2>&1 || true
  "$repo/tools/wine-run" wineboot >/dev/null 2>&1 </dev/null || true
}
wine_server_stop() { wineserver -k >/dev/null 2>&1 || true; }
