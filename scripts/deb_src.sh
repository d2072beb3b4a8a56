# Shared by the fetch scripts (source it): deb_src_ensure adds a deb-src entry
# for the same Debian archive as the machine's deb822 sources when there is
# none, so that `apt-get source` can fetch pinned source packages.
deb_src_ensure() {
  local sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  local list=/etc/apt/sources.list.d/nivo-deb-src.sources
  grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources && return 0
  # The same archive, suites and key as the binary packages come from.
  local base suites key
  base=$(grep -hs -m1 '^URIs:' /etc/apt/sources.list.d/debian.sources | awk '{print $2}')
  suites=$(grep -hs -m1 '^Suites:' /etc/apt/sources.list.d/debian.sources | cut -d' ' -f2-)
  key=$(grep -hs -m1 '^Signed-By:' /etc/apt/sources.list.d/debian.sources | awk '{print $2}')
  printf 'Types: deb-src\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "${base:-http://deb.debian.org/debian}" "${suites:-bookworm bookworm-updates}" \
    "${key:-/usr/share/keyrings/debian-archive-keyring.gpg}" | "${sudo_cmd[@]}" tee "$list" >/dev/null
  "${sudo_cmd[@]}" apt-get update -qq
}
