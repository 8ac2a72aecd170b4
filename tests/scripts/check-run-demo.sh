#!/usr/bin/env bash
# Usage: check-run-demo.sh SOURCE_DIR BUILD_DIR
# scripts/run on a built tree, with a user's settings file that names a
# server but no callsign (as older gateways left it): the demo runs, in
# the room DEMO whatever options are given, or in a room given instead,
# and the user's file stays as it was, byte for byte.
set -euo pipefail
source_dir=$1 build=$2

scratch=$(mktemp -d)
group=""
cleanup() {
  if [ -n "$group" ]; then kill -KILL -- "-$group" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$scratch/config HOME=$scratch/home OLVEK_BUILD_DIR=$build OLVEK_DEMO_DIR=$scratch/demo
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME/olvek" "$HOME"
user=$XDG_CONFIG_HOME/olvek/olvek.ini
printf '; mine\n[OLVEK_CLIENT]\nHOST=127.0.0.1\nCALL=\nRECO=1\n' > "$user"
cp "$user" "$scratch/before"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Runs scripts/run with ARGS until its log shows the room joined, then ends
# it as Ctrl-C does.
demo() {
  local room=$1
  local output=$scratch/output-$room
  shift
  setsid bash "$source_dir/scripts/run" "$@" > "$output" 2>&1 &
  group=$!
  local joined=""
  for _ in $(seq 1 600); do
    if grep -q "server version [0-9]*; joining room $room\$" "$output"; then joined=yes; break; fi
    kill -0 "$group" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT -- "-$group" 2>/dev/null || true
  for _ in $(seq 1 200); do kill -0 "$group" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$group" 2>/dev/null || true
  wait "$group" 2>/dev/null || true
  group=""
  [ -n "$joined" ] || { fail "scripts/run $* did not join $room:"; cat "$output"; }
}

demo DEMO --log "$scratch/gateway.log" --bus none
grep -q "joining room DEMO" "$scratch/gateway.log" 2>/dev/null || fail "--log was not passed on"
demo MEETING --bus none MEETING
cmp -s "$user" "$scratch/before" || fail "the user's settings file changed: $(cat "$user")"
[ -f "$OLVEK_DEMO_DIR/olvek.ini" ] || fail "no demo settings in $OLVEK_DEMO_DIR"

[ "$failures" -eq 0 ] || exit 1
echo "the demo joined DEMO and MEETING and left $user as it was"
