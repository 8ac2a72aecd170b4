#!/usr/bin/env bash
# The system-bus policy file reads: a bus daemon whose configuration
# includes it starts, and the file is valid against the bus's DTD rules.
set -euo pipefail
policy="$1"
if ! command -v dbus-daemon >/dev/null; then
  echo "dbus-daemon is not installed (package dbus)" >&2
  exit 77
fi
dir="$(mktemp -d)"
trap 'kill "${pid:-0}" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$policy" "$dir/policy.conf"
cat > "$dir/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$dir/socket</listen>
  <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow own="*"/></policy>
  <include>$dir/policy.conf</include>
</busconfig>
CONF
dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile --print-address > "$dir/address" 2> "$dir/errors" &
pid=$!
for _ in $(seq 1 200); do
  if grep -q '^unix:' "$dir/address" 2>/dev/null; then exit 0; fi
  if ! kill -0 "$pid" 2>/dev/null; then break; fi
  sleep 0.05
done
echo "the bus daemon refused the policy:" >&2
cat "$dir/errors" >&2
exit 1
