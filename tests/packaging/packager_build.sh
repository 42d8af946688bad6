#!/usr/bin/env bash
# The program as a packager builds it and a user installs it: a build of the
# program alone with BUILD_TESTING=OFF and no build type, on a machine where
# CMake is kept from finding GoogleTest and Qt Test; `cmake --install` into a
# staging folder, whose files are the expected ones and pass the desktop's own
# validators; the Debian package made with `cpack -G DEB`, which lintian finds
# free of errors, which apt can install, and whose unpacked program has every
# library it needs and runs; and a second build of the same sources in other
# folders gives the same program and package, byte for byte.
# Usage: packager_build.sh SOURCE BUILD_DIR
# BUILD_DIR is kept between runs, so that a second run builds incrementally.
set -u
src=$(cd "$1" && pwd)
mkdir -p "$2"
dir=$(cd "$2" && pwd)
stage="$dir/stage"
root="$dir/root"

passed=0
failed=0
# check NAME COMMAND...: runs COMMAND, its output kept in $dir/NAME.log and
# its end shown when it fails; fails as COMMAND does.
check() {
  local name=$1
  shift
  if "$@" >"$dir/$name.log" 2>&1; then
    passed=$((passed + 1))
    echo "ok: $name"
  else
    failed=$((failed + 1))
    echo "FAIL: $name"
    tail -n 40 "$dir/$name.log" | sed "s/^/  /"
    return 1
  fi
}
finish() {
  echo "Packaging: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# ---- The packager's build --------------------------------------------------------

# A fresh cache each time, so that the defaults are what a first configure
# gets; the objects stay, and an unchanged program is not compiled again.
configure() {
  rm -f "$dir/CMakeCache.txt"
  cmake -S "$src" -B "$dir" -G Ninja --no-warn-unused-cli -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON
}
check configure configure || finish
check build cmake --build "$dir" -j "$(nproc)" || finish

release_by_default() {
  grep -x 'CMAKE_BUILD_TYPE:STRING=Release' "$dir/CMakeCache.txt"
}
check release-by-default release_by_default

# Nothing of the tests is configured: no test, no runner, no bench.
nothing_of_the_tests() {
  local tests
  tests=$(ctest --test-dir "$dir" -N | sed -n 's/^Total Tests: //p')
  echo "tests registered: ${tests:-?}"
  [ "$tests" = 0 ] || return 1
  ! find "$dir" -maxdepth 2 -type d \( -name tests -o -name bench \) | grep .
}
check nothing-of-the-tests nothing_of_the_tests

version=$("$dir/app/vantorel" --version | sed -n 's/^vantorel //p')

# ---- What cmake --install puts in ------------------------------------------------

expected_files() {
  local size
  cat <<'FILES'
usr/bin/vantorel
usr/lib/systemd/user/vantorel-due.service
usr/lib/systemd/user/vantorel-due.timer
usr/share/applications/vantorel.desktop
usr/share/doc/vantorel/README.html
usr/share/doc/vantorel/changelog.gz
usr/share/doc/vantorel/copyright
usr/share/doc/vantorel/data-exchange.md
usr/share/doc/vantorel/docs/main-screen.png
usr/share/doc/vantorel/vantorel.1.html
usr/share/icons/hicolor/scalable/apps/vantorel.svg
usr/share/man/man1/vantorel.1.gz
usr/share/metainfo/org.example.Vantorel.metainfo.xml
FILES
  for size in 16 22 24 32 48 64 128 256; do
    echo "usr/share/icons/hicolor/${size}x${size}/apps/vantorel.png"
  done
}

# The files under DIR, one path a line, sorted.
files_under() {
  (cd "$1" && find . \( -type f -o -type l \) -printf '%P\n') | LC_ALL=C sort
}

install_staged() {
  rm -rf "$stage"
  DESTDIR="$stage" cmake --install "$dir" || return 1
  diff -u <(expected_files | LC_ALL=C sort) <(files_under "$stage")
}
check install install_staged || finish

desktop_file="$stage/usr/share/applications/vantorel.desktop"
check desktop-file-validate desktop-file-validate "$desktop_file"
check appstream-validate appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml
# The tree as a software centre reads it: metainfo, and the desktop entry it launches.
check appstream-validate-tree appstreamcli validate-tree --no-net "$stage"

# The desktop entry's program and icon are installed, the icon at each size
# it is named for.
desktop_targets() {
  local exec icon png size
  exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop_file" | sort -u)
  icon=$(sed -n 's/^Icon=//p' "$desktop_file")
  echo "Exec: $exec; Icon: $icon"
  [ "$exec" = vantorel ] && [ -x "$stage/usr/bin/$exec" ] || return 1
  # Every option an action starts the program with is one it knows.
  local help option
  help=$("$stage/usr/bin/vantorel" --help) || return 1
  for option in $(sed -n 's/^Exec=vantorel //p' "$desktop_file" | tr ' ' '\n' | sort -u); do
    grep -qE -- "^ +(-h, )?$option\b" <<<"$help" || { echo "unknown option in an action: $option"; return 1; }
  done
  [ -f "$stage/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || return 1
  for png in "$stage"/usr/share/icons/hicolor/*x*/apps/"$icon".png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    file "$png" | grep -q "PNG image data, ${size%x*} x ${size#*x}," || { file "$png"; return 1; }
  done
}
check desktop-targets desktop_targets

# The man page: groff has nothing to say of it, and man renders it with every
# option and every form of the command line that --help shows.
man_page="$stage/usr/share/man/man1/vantorel.1.gz"
groff_quiet() {
  local warnings
  warnings=$(zcat "$man_page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
}
check man-groff groff_quiet
man_covers_help() {
  local help page option form missing=0
  help=$("$stage/usr/bin/vantorel" --help) || return 1
  page=$(MANWIDTH=200 man -l "$man_page" 2>&1 | col -b) || return 1
  grep -q '^SYNOPSIS' <<<"$page" || { echo "no SYNOPSIS"; return 1; }
  for option in $(grep -o -- '--[a-z][a-z-]*' <<<"$help" | sort -u); do
    grep -q -- "$option" <<<"$page" || { echo "the man page lacks $option"; missing=1; }
  done
  # The forms are the lines of the usage block that name the program.
  while read -r form; do
    sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' <<<"$page" | grep -qF -- "$form" \
      || { echo "the synopsis lacks: $form"; missing=1; }
  done < <(sed -n '/^Usage:/,/^$/p' <<<"$help" | grep -o 'vantorel .*')
  return $missing
}
check man-covers-help man_covers_help
# The sections --help leaves to the page: the exit status of every action,
# every variable and file the program reads or writes.
man_sections() {
  local page missing=0 code name
  page=$(MANWIDTH=200 man -l "$man_page" 2>&1 | col -b) || return 1
  section() { sed -n "/^$1\$/,/^[A-Z]/p" <<<"$page"; }
  for code in 0 1 2 3; do
    section "EXIT STATUS" | grep -qE "^ +$code\b" || { echo "EXIT STATUS lacks $code"; missing=1; }
  done
  for name in VANTOREL_STORE XDG_DATA_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR QT_SCALE_FACTOR; do
    section ENVIRONMENT | grep -qE "^ +$name\b" || { echo "ENVIRONMENT lacks $name"; missing=1; }
  done
  for name in store.db-lock vantorel/report.html vantorel-due.service vantorel-due.timer; do
    section FILES | grep -qF -- "$name" || { echo "FILES lacks $name"; missing=1; }
  done
  # No paragraph left empty by a blank line in the source.
  ! zcat "$man_page" | grep -n '^$' || { echo "blank lines in the page's source"; missing=1; }
  return $missing
}
check man-sections man_sections

# ---- The Debian package ----------------------------------------------------------

deb="$dir/vantorel_${version}_$(dpkg --print-architecture).deb"
make_package() {
  rm -f "$deb"
  (cd "$dir" && cpack -G DEB) && [ -f "$deb" ]
}
check cpack make_package || finish

# The README's package build names every package building needs, as the
# scripts know them (the fonts are for running only), in a command that works
# as root (no sudo in it: a minimal system or a container has none).
readme_names_build_packages() {
  local packages missing=0 pkg
  packages=$(bash -c 'source "$1/scripts/lib.sh"; printf "%s\n" "${RUN_PACKAGES[@]}"' _ "$src")
  local named
  named=$(sed -n '/^    apt-get install /,/[^\\]$/p' "$src/README.md" | tr -s ' \\' '\n\n')
  for pkg in $packages; do
    case "$pkg" in fonts-*) continue ;; esac
    grep -qxF -- "$pkg" <<<"$named" || { echo "the README's install line lacks $pkg"; missing=1; }
  done
  ! grep -nE '^ {4}sudo ' "$src/README.md" || { echo "the README's commands above start with sudo"; missing=1; }
  return "$missing"
}
check readme-install readme_names_build_packages

# lintian's warnings are shown; its errors fail, and so does any tag of the
# hardening, the pedantic ones included.
lintian_clean() {
  local said
  said=$(lintian --pedantic -I --fail-on error "$deb") || { echo "$said"; return 1; }
  echo "$said"
  ! grep -E '\bhardening-' <<<"$said"
}
check lintian lintian_clean && sed -n '/^[WIP]: /p' "$dir/lintian.log"
# The copyright file is machine-readable, with the licence's whole text.
copyright_dep5() {
  local file="$stage/usr/share/doc/vantorel/copyright"
  head -n 1 "$file" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' || return 1
  grep -qx 'License: MIT' "$file" && grep -qF ' THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR' "$file"
}
check copyright-dep5 copyright_dep5
# Every document a message of the program names is installed.
named_documents() {
  local doc missing=0
  for doc in $(grep -rhoE 'docs/[a-z-]+\.md' "$src"/*/*.cpp | sort -u); do
    [ -f "$stage/usr/share/doc/vantorel/${doc#docs/}" ] || { echo "not installed: $doc"; missing=1; }
  done
  return $missing
}
check named-documents named_documents

# Depends: names the screens' font, the libraries and (from the private Qt
# symbols the device's zoom uses) the very Qt it was built with, and apt can
# install it on this machine.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depends_has() {
  local names package
  names=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
  for package in "$@"; do
    grep -qxF "$package" <<<"$names" || { echo "no $package"; return 1; }
  done
}
check depends depends_has fonts-liberation libqt6widgets6 libsqlite3-0 qt6-base-abi
check apt-install-simulated apt-get install --simulate --no-install-recommends "$deb"

package_files_as_installed() {
  diff -u <(files_under "$stage") <(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | LC_ALL=C sort)
}
check package-files package_files_as_installed

# Unpacked into a throwaway root: every library the program needs is found,
# each it links directly comes from a package that Depends: names, and the
# packaged program runs.
# owner FILE: the package that holds FILE, under any of its names (with
# merged /usr, dpkg may know a library under /lib while ldd names /usr/lib).
owner() {
  local name real
  real=$(realpath "$1")
  for name in "$1" "$real" "${1#/usr}" "${real#/usr}" "/usr$1" "/usr$real"; do
    dpkg -S "$name" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
  done
  return 1
}
libraries_resolved() {
  local exe="$root/usr/bin/vantorel" needed path package missing=0
  rm -rf "$root"
  dpkg -x "$deb" "$root" || return 1
  ldd "$exe" >"$dir/ldd.txt" || { cat "$dir/ldd.txt"; return 1; }
  echo "$(grep -c '=>' "$dir/ldd.txt") libraries, all in $dir/ldd.txt"
  ! grep 'not found' "$dir/ldd.txt" || return 1
  for needed in $(objdump -p "$exe" | awk '$1 == "NEEDED" { print $2 }'); do
    path=$(ldd "$exe" | awk -v lib="$needed" '$1 == lib { print $3 }')
    package=$(owner "$path")
    echo "$needed: $path from ${package:-no package}"
    [ -n "$package" ] && depends_has "$package" || missing=1
  done
  [ "$("$exe" --version | head -n 1)" = "vantorel $version" ] || { echo "the packaged program does not run"; return 1; }
  return $missing
}
check libraries-resolved libraries_resolved

# ---- Reproducible ----------------------------------------------------------------

# The same sources copied into another folder and built as above into another
# build folder give the same program and the same package, byte for byte;
# where they differ, diffoscope (when installed) names what.
again="$dir-again"
build_again() {
  rm -rf "$again/src"
  mkdir -p "$again/src"
  if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$src" && git ls-files -z --cached --others --exclude-standard |
      tar --null -T - --ignore-failed-read -cf - 2>/dev/null) | tar -x -C "$again/src" || return 1
  else
    cp -a "$src/." "$again/src" || return 1
  fi
  rm -f "$again/build/CMakeCache.txt"
  cmake -S "$again/src" -B "$again/build" -G Ninja --no-warn-unused-cli -DBUILD_TESTING=OFF \
        -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON &&
    cmake --build "$again/build" -j "$(nproc)" &&
    rm -f "$again"/build/*.deb && (cd "$again/build" && cpack -G DEB)
}
# same NAME FILE FILE: the two files are equal, or diffoscope says how not.
same() {
  cmp -s "$2" "$3" && return 0
  echo "$1 differs between the two builds"
  if command -v diffoscope >/dev/null; then
    timeout 300 diffoscope --no-progress "$2" "$3" | head -n 80
  else
    cmp "$2" "$3"
  fi
  return 1
}
builds_agree() {
  local other="$again/build/$(basename "$deb")"
  same "the program" "$dir/app/vantorel" "$again/build/app/vantorel" &&
    same "the package" "$deb" "$other"
}
check build-again build_again && check reproducible builds_agree

finish
