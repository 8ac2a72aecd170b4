#!/bin/sh
# Usage: check-install.sh BUILD_DIR BINDIR DATADIR ICON_SIZE...
# Installs BUILD_DIR into a scratch prefix and checks that the menu entry
# finds what it names there: the program of its Exec line on the path, and
# its Icon in every size of the hicolor theme, each PNG of its own size,
# and the help page.
set -eu
build=$1 bindir=$2 datadir=$3
shift 3

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

entry=$prefix/$datadir/applications/olvek.desktop
[ -f "$entry" ] || { echo "FAIL: no menu entry at $entry"; exit 1; }
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -n "$exec_name" ] || fail "the menu entry has no Exec line"
[ -n "$icon_name" ] || fail "the menu entry has no Icon line"

for program in "$exec_name" olvek-tool; do
  [ -x "$prefix/$bindir/$program" ] || fail "$program is not installed in $bindir"
done
# olvek-tool runs its unkey and ctl in olvek-tool-ctl, which it finds from
# where it is installed: asked to unkey with no settings file, it is that
# program that answers.
unkey_said=$("$prefix/$bindir/olvek-tool" unkey --config "$prefix/no-such.ini" 2>&1 || true)
case $unkey_said in
  *"cannot read the settings file"*) ;;
  *) fail "the installed olvek-tool does not run its unkey: $unkey_said" ;;
esac

# Width and height are the big-endian words at bytes 16 and 20 of a PNG.
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}
for size in "$@"; do
  png=$prefix/$datadir/icons/hicolor/${size}x${size}/apps/$icon_name.png
  if [ ! -f "$png" ]; then
    fail "no icon at $png"
  elif [ "$(png_size "$png")" != "${size}x${size}" ]; then
    fail "$png is $(png_size "$png"), not ${size}x${size}"
  fi
done
# The help page, where the program looks for it from bin/: ../share/doc/olvek.
help=$prefix/$bindir/../$datadir/doc/olvek/olvek.html
if [ ! -f "$help" ]; then
  fail "no help page at $help"
elif ! grep -q "Running a real gateway" "$help"; then
  fail "$help is not the README rendered"
fi
svg=$prefix/$datadir/icons/hicolor/scalable/apps/$icon_name.svg
grep -q '<svg' "$svg" 2>/dev/null || fail "no scalable icon at $svg"
policy=$prefix/$datadir/dbus-1/system.d/org.olvek.Gateway.conf
grep -q 'own="org.olvek.Gateway"' "$policy" 2>/dev/null || fail "no system bus policy at $policy"
# The unit starts the programs where this install put them.
unit=$prefix/lib/systemd/system/olvek.service
if [ ! -f "$unit" ]; then
  fail "no systemd unit at $unit"
else
  grep -q "^ExecStart=$prefix/$bindir/olvek " "$unit" || fail "$unit does not start $prefix/$bindir/olvek"
  grep -q "^ExecStopPost=$prefix/$bindir/olvek-tool unkey " "$unit" || fail "$unit does not unkey with $prefix/$bindir/olvek-tool"
fi

[ "$failures" -eq 0 ] || exit 1
echo "installed: $exec_name in $bindir, $icon_name in $# sizes and scalable"
