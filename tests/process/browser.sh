# Headless Chromium for the tests that open the report, sourced by them.
# Debian's chromium, from PATH; it never fetches anything: every host name
# resolves to nothing, and its background services are off.

# browser PROFILE ARGS...: runs it on a new empty profile folder, bounded in
# time; its log (console messages included) goes to standard error.
browser() {
  local profile=$1
  shift
  rm -rf "$profile" && mkdir -p "$profile"
  local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
               --disable-component-update --disable-sync --user-data-dir="$profile"
               --host-resolver-rules="MAP * ~NOTFOUND" --hide-scrollbars)
  # Chromium's sandbox refuses to run as root.
  [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
  timeout 120 chromium "${flags[@]}" "$@"
}

# console_messages LOG: the page's console messages in a browser log.
console_messages() {
  grep -E ':CONSOLE[:(]' "$1"
}
