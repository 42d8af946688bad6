# Shared by scripts/run, scripts/test and scripts/bench: installs what is
# missing from Debian's packages, then configures and builds incrementally.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

PACKAGES=(
  cmake ninja-build g++ pkg-config locales
  qt6-base-dev qt6-base-dev-tools libgl-dev libegl-dev
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libsqlite3-dev libgtest-dev
  xvfb xauth xdotool
  chromium dbus-daemon python3-dbus python3-gi systemd
  fonts-liberation fonts-dejavu-core fonts-comic-neue
)

missing_packages() {
  local pkg
  for pkg in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || echo "$pkg"
  done
}

install_packages() {
  local missing
  missing=$(missing_packages)
  [ -z "$missing" ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: $missing"
  $sudo apt-get update -q
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

# The number conversions are tested under a German and a French locale, so
# that a locale's decimal comma can never leak into them.
ensure_test_locales() {
  command -v localedef >/dev/null || return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  local name
  for name in de_DE fr_FR; do
    locale -a 2>/dev/null | grep -qi "^${name}\.utf-\?8$" && continue
    $sudo localedef -i "$name" -c -f UTF-8 "$name.UTF-8" || echo "note: could not make the $name.UTF-8 locale"
  done
}

# build DIR [extra cmake args...]
build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
  cmake --build "$dir" -j "$(nproc)"
}
