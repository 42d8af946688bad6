#!/usr/bin/env bash
# Makes docs/report.png: the report of the tests' fixture store as headless
# Chromium shows it, its first vehicle.
# Usage: docs/report-screenshot.sh [VANTOREL]   (default: build/app/vantorel)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-$root/build/app/vantorel}
source "$root/tests/process/browser.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$exe" --restore "$root/tests/report/fixtures/two_years.jsonl" --store "$tmp/store.db"
VANTOREL_TODAY=2025-12-20 "$exe" --report --vehicle 1 --store "$tmp/store.db" --out "$tmp/report.html" >/dev/null
browser "$tmp/profile" --window-size=900,1800 --screenshot="$root/docs/report.png" "file://$tmp/report.html" 2>/dev/null
