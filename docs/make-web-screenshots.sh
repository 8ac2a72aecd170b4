#!/usr/bin/env bash
# Renders the web page's screenshots for the README (docs/web-phone.png and
# docs/web-desktop.png) with headless Chromium: a local vyra-server with its
# ECHO station, and a headless gateway on the simulated radio whose
# receiver sends a Morse call, so that the page shows a room, a talker and
# a keyed transmitter. Usage: docs/make-web-screenshots.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build/test}" && pwd)"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

chromium=""
for candidate in /usr/bin/chromium /usr/bin/chromium-browser; do
  [ -x "$candidate" ] && chromium="$candidate" && break
done
[ -n "$chromium" ] || { echo "chromium is not installed (scripts/setup installs it)" >&2; exit 1; }

"$build/tools/olvek-tool" morse "CQ CQ DE QA1BC/L" -o "$work/cq.wav" --wpm 22 --volume 12000 >/dev/null
sox -q "$work/cq.wav" "$work/receiver.wav" pad 0 4

"$build/tools/vyra-server" --port 0 --echo > "$work/server.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port="$(sed -n 's/^listening on .* port \([0-9]*\)$/\1/p' "$work/server.log")"
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/server.log" >&2; exit 1; }

web=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat > "$work/olvek.ini" <<INI
[OLVEK_CLIENT]
HOST=127.0.0.1
PORT=$port
CALL=QA1BC-L
COMM=Gateway Berlin 145.500
[WEB]
Port=$web
INI
"$build/src/app/olvek" --headless --bus none --config "$work/olvek.ini" --log "$work/olvek.log" \
  --rx-wav "$work/receiver.wav" --rx-loop --tx-wav "$work/tx.wav" DEMO > /dev/null 2>&1 &
pids+=($!)

# Until the echo of the first call plays: the transmitter is keyed then.
for _ in $(seq 1 300); do
  grep -q "transmitter keyed" "$work/olvek.log" 2>/dev/null && break
  sleep 0.1
done
grep -q "transmitter keyed" "$work/olvek.log" || { cat "$work/olvek.log" >&2; exit 1; }

shoot() {  # width height file
  # Without the sandbox: it cannot start as root or in most containers, and
  # the browser loads only the gateway's own page on loopback.
  "$chromium" --headless=new --no-sandbox --disable-gpu --no-first-run --hide-scrollbars \
    --user-data-dir="$work/profile-$1" --window-size="$1,$2" --timeout=3000 \
    --screenshot="$root/docs/$3" "http://127.0.0.1:$web/" > "$work/chromium.log" 2>&1 ||
    { cat "$work/chromium.log" >&2; return 1; }
}
shoot 400 1400 web-phone.png
shoot 1280 900 web-desktop.png
echo "docs/web-phone.png and docs/web-desktop.png written"
