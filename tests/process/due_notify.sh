#!/usr/bin/env bash
# Run by due.sh inside dbus-run-session: starts the notification listener
# when asked, runs the command, and ends the listener again.
# Usage: due_notify.sh listener|none LISTENER TMP COMMAND...
set -u
mode=$1 listener=$2 tmp=$3
shift 3
pid=""
if [ "$mode" = listener ]; then
  /usr/bin/python3 "$listener" "$tmp/sent" "$tmp/ready" &
  pid=$!
  for _ in $(seq 100); do [ -e "$tmp/ready" ] && break; sleep 0.1; done
  [ -e "$tmp/ready" ] || { echo "the listener did not start" >&2; kill "$pid"; exit 99; }
fi
"$@"
rc=$?
[ -n "$pid" ] && kill "$pid" && wait "$pid" 2>/dev/null
exit "$rc"
