#!/usr/bin/env bash
# The executable's command line as a user meets it: help and version on
# standard output, one line and the hint to --help with exit code 2 for a bad
# command line, and
# a single line on standard error, with a plain non-zero exit code, when
# there is no display to show the window on. No case needs a display.
# Usage: command_line.sh VANTOREL VERSION
set -u
exe=$1
version=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime"
mkdir -p -m 700 "$HOME" "$XDG_RUNTIME_DIR"
unset VANTOREL_STORE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

failures=0
fail() {
  echo "FAIL ($case): $*"
  echo "  stdout: $(head -c 600 "$tmp/out")"
  echo "  stderr: $(head -c 600 "$tmp/err")"
  failures=$((failures + 1))
}

# run NAME [VAR=VALUE...] -- ARGS...: runs the program, bounded in time, into
# $tmp/out, $tmp/err and $rc.
run() {
  case=$1
  shift
  local vars=()
  while [ "$1" != "--" ]; do vars+=("$1"); shift; done
  shift
  env "${vars[@]}" timeout 30 "$exe" "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
}

lines() { grep -c '' "$1"; }

run help -- --help
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
head -n 1 "$tmp/out" | grep -q '^Usage: vantorel \[--zoom N\] \[--store FILE\] \[--accept-shared-folder\]$' ||
  fail "no usage line first"
grep -q -- '^  or:  vantorel --due \[--days N\] \[--notify\] \[--tell-none\] \[--store FILE\] \[--accept-shared-folder\]$' "$tmp/out" ||
  fail "the form of --due does not list its options"
grep -q -- '^  -h, --help ' "$tmp/out" || fail "-h is not listed"
grep -q '^Exit status:$' "$tmp/out" && grep -q '^  2  the command line is wrong$' "$tmp/out" || fail "no exit status"
[ "$(tail -n 2 "$tmp/out")" = "Report bugs to: <vantorel@example.org>
Vantorel home page: <https://example.org/vantorel>" ] || fail "the help does not end with where to report bugs and the home page"
grep -q -- '--restore DUMP' "$tmp/out" || fail "the options are not explained"
grep -q -- '--days N' "$tmp/out" || fail "the options of --due are not explained"
grep -q -- '^      --export DIR ' "$tmp/out" && grep -q -- '^      --import FILE ' "$tmp/out" || fail "export and import are not explained"
[ -s "$tmp/err" ] && fail "something on standard error"

run version -- --version
[ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
[ "$(head -n 1 "$tmp/out")" = "vantorel $version" ] || fail "expected 'vantorel $version' first"
grep -q '^Copyright (C) [0-9]\{4\} The Vantorel project\.$' "$tmp/out" || fail "no copyright line"
grep -q '^License MIT ' "$tmp/out" || fail "no licence line"
[ -s "$tmp/err" ] && fail "something on standard error"

# Bad command lines: one line says what is wrong, the next where to read more.
while IFS='|' read -r name args first; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  run "$name" -- $args
  [ "$rc" -eq 2 ] || fail "exit code $rc, expected 2"
  [ "$(cat "$tmp/err")" = "$first
Try 'vantorel --help' for more information." ] || fail "standard error, expected: $first, then the hint"
  [ -s "$tmp/out" ] && fail "something on standard output"
done <<'CASES'
unknown option|--bogus|vantorel: unknown option '--bogus'
unknown option with a value|--bogus=1|vantorel: unknown option '--bogus'
unknown option of one dash|-x|vantorel: unknown option '-x'
value for a switch|--dump=all|vantorel: unexpected value after '--dump'
stray argument|cars.db|vantorel: unexpected argument 'cars.db'
argument after the options end|--dump -- --store|vantorel: unexpected argument '--store'
store without file|--store|vantorel: missing value after '--store'
store with an empty file|--store=|vantorel: --store needs a file
zoom out of range|--zoom 33|vantorel: --zoom needs a whole number from 1 to 32
zoom not a number|--zoom two|vantorel: --zoom needs a whole number from 1 to 32
dump and restore|--dump --restore x.jsonl|vantorel: --dump and --restore do not go together
zoom with dump|--dump --zoom 2|vantorel: --zoom does not go with --dump
report and due|--report --due|vantorel: --report and --due do not go together
from not a date|--report --from 2025-13-01|vantorel: --from needs a date as YYYY-MM-DD
to not a date|--report --to=12/31/2025|vantorel: --to needs a date as YYYY-MM-DD
to before from|--report --from 2025-02-01 --to 2025-01-31|vantorel: --to is before --from
out with due|--due --out x.html|vantorel: --out does not go with --due
days not a number|--due --days soon|vantorel: --days needs a whole number from 0 to 36500
days negative|--due --days=-1|vantorel: --days needs a whole number from 0 to 36500
notify alone|--notify|vantorel: --notify does not go with starting the program
vehicle without report|--vehicle 1 --dump|vantorel: --vehicle does not go with --dump
raw bytes without a dump|--raw-damaged|vantorel: --raw-damaged does not go with starting the program
raw bytes with a restore|--restore x.jsonl --raw-damaged|vantorel: --raw-damaged does not go with --restore
export without folder|--export|vantorel: missing value after '--export'
export to an empty name|--export=|vantorel: --export needs a folder
import with an empty name|--import=|vantorel: --import needs a file
export and import|--export out --import in.csv|vantorel: --export and --import do not go together
bad date order|--import in.csv --date-order 2023|vantorel: --date-order needs mdy, dmy or ymd
date order with export|--export out --date-order dmy|vantorel: --date-order does not go with --export
force with import|--import in.csv --force|vantorel: --force does not go with --import
dry run with export|--export out --dry-run|vantorel: --dry-run does not go with --export
vehicle without key|--import in.csv --vehicle=|vantorel: --vehicle needs a vehicle's key
CASES

# The GNU forms of an option's value, and Qt's own options left for Qt: each
# names the same store, whose dump is its header line alone.
echo '{"format":"vantorel-store","version":1}' >"$tmp/empty.jsonl"
"$exe" --restore "$tmp/empty.jsonl" --store "$tmp/forms.db" 2>"$tmp/err" || echo "FAIL (forms): no store made: $(cat "$tmp/err")"
for form in "--store $tmp/forms.db" "--store=$tmp/forms.db" "-platform offscreen --store $tmp/forms.db" \
            "--store=$tmp/forms.db -style fusion"; do
  # shellcheck disable=SC2086  # the arguments are split on purpose
  run "form $form" -- --dump $form
  [ "$rc" -eq 0 ] || fail "exit code $rc, expected 0"
  [ "$(cat "$tmp/out")" = '{"format":"vantorel-store","version":1}' ] || fail "not the header of an empty store"
done

# A file name is used byte for byte, whatever the locale makes of it.
odd=$(printf '%s/caf\351.db' "$tmp")
run "name not in the locale's encoding" LC_ALL=C.UTF-8 -- --restore "$tmp/empty.jsonl" --store "$odd"
[ "$rc" -eq 0 ] && [ -f "$odd" ] || fail "exit code $rc; the store was not made under its exact name"

# No display: one line, a plain exit code (not a signal), whether no display
# is named at all or the named one cannot be reached.
free_display=""
for n in $(seq 70 89); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then free_display=":$n"; break; fi
done
for display in "" "$free_display"; do
  if [ -z "$display" ]; then
    run "no display named" -- --store "$tmp/store.db"
  else
    run "display $display unreachable" DISPLAY="$display" -- --store "$tmp/store.db"
  fi
  [ "$rc" -ne 0 ] && [ "$rc" -lt 124 ] || fail "exit code $rc, expected a plain failure"
  [ "$(lines "$tmp/err")" -eq 1 ] || fail "expected one line on standard error"
  grep -q '^vantorel: .*display' "$tmp/err" || fail "the line does not speak of the display"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
