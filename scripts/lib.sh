# Shared by scripts/run, scripts/test and scripts/bench: installs what is
# missing from Debian's packages, then configures and builds incrementally.

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# What building and running the program needs: the compiler and CMake, Qt
# (its private headers too, for the zoom) and SQLite, the tools that draw
# the icons and make the man page, and the fonts of the screens.
RUN_PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libgl-dev libegl-dev
  qt6-charts-dev libqt6opengl6-dev qt6-svg-dev
  libsqlite3-dev
  librsvg2-bin help2man groff
  # Liberation Sans Narrow for the screens (fonts-liberation: Debian's
  # fonts-liberation2 has no Narrow face), condensed DejaVu Sans where it is
  # missing, Comic Neue for the banner.
  fonts-liberation fonts-dejavu-core fonts-dejavu-extra fonts-comic-neue
)

# What the tests need besides: GoogleTest, a virtual X server and input, the
# locales and Python of the tests, a browser and a session bus for the report
# and the reminders, an iCalendar reader for the calendar file, and the checks
# of the desktop files, the man page and the Debian package, and the file
# sync that carries a sync folder between two machines.
TEST_PACKAGES=(
  libgtest-dev
  xvfb xauth xdotool x11-utils x11-apps openbox
  locales python3
  desktop-file-utils appstream groff-base man-db bsdextrautils
  dpkg-dev file lintian diffoscope-minimal
  # the sqlite3 shell, which the import bench sets beside the import
  sqlite3
  chromium dbus-daemon python3-dbus python3-gi systemd
  python3-icalendar
  poppler-utils
  syncthing
)

# What install_packages installs; scripts/run asks only for RUN_PACKAGES.
PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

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

# build DIR [cmake args...]: configures DIR when it is new, and again when
# ARGS are given (so that they hold), then builds it.
build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  elif [ $# -gt 0 ]; then
    cmake -S "$ROOT" -B "$dir" "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$(nproc)"
}
