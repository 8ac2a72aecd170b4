#!/bin/sh
# Usage: check-package.sh BUILD_DIR
# Packs BUILD_DIR (already built) with CPack into a scratch folder and
# checks what the package holds, what it depends on, its maintainer scripts,
# and what lintian says of it: any error fails.
set -eu
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb missing"; exit 77; }
command -v dpkg-shlibdeps >/dev/null 2>&1 || { echo "dpkg-shlibdeps missing"; exit 77; }
command -v lintian >/dev/null 2>&1 || { echo "lintian missing (scripts/setup installs it)"; exit 77; }
build=$1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$scratch" >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
set -- "$scratch"/olvek_*.deb
[ -f "$1" ] || { echo "FAIL: no olvek_*.deb"; cat "$scratch/cpack.log"; exit 1; }
deb=$1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's#^\./#/#' >"$scratch/contents"
for path in /usr/bin/olvek /usr/bin/olvek-tool /usr/libexec/olvek/olvek-tool-ctl /usr/bin/olvek-monitor /usr/bin/vyra-server \
  /usr/lib/systemd/system/olvek.service /usr/share/dbus-1/system.d/org.olvek.Gateway.conf \
  /usr/share/applications/olvek.desktop /usr/share/icons/hicolor/scalable/apps/olvek.svg \
  /usr/share/icons/hicolor/48x48/apps/olvek.png /usr/share/doc/olvek/olvek.html /usr/share/olvek/olvek.ini \
  /usr/share/doc/olvek/copyright /usr/share/doc/olvek/changelog.gz \
  /usr/share/man/man1/olvek.1.gz /usr/share/man/man1/olvek-tool.1.gz \
  /usr/share/man/man1/vyra-server.1.gz /usr/share/man/man1/olvek-monitor.1.gz; do
  grep -qx "$path" "$scratch/contents" || fail "the package lacks $path"
done
# The settings file is the operator's: postinst makes it, no file of the
# package is there.
grep -q '^/etc/' "$scratch/contents" && fail "the package holds files in /etc: $(grep '^/etc/' "$scratch/contents")"
# Nothing of the build machine's own prefix, nor of the tests.
grep -q '^/usr/local/' "$scratch/contents" && fail "the package holds /usr/local paths"
grep -q 'test' "$scratch/contents" && fail "the package holds tests: $(grep test "$scratch/contents" | head -3)"

# The unit as packed starts the packed programs.
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/olvek.service >"$scratch/unit"
grep -q '^ExecStart=/usr/bin/olvek --headless --bus system --config /etc/olvek/olvek.ini$' "$scratch/unit" ||
  fail "the packed unit does not start /usr/bin/olvek: $(grep ExecStart "$scratch/unit")"

# Dependencies worked out from the programs' libraries, and adduser for postinst.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libqt6core6 libqt6dbus6 libasound2 libsystemd0 adduser; do
  printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$package\( \|$\)" || fail "Depends lacks $package: $depends"
done

dpkg-deb -e "$deb" "$scratch/control"
[ -s "$scratch/control/conffiles" ] && fail "the package has conffiles: $(cat "$scratch/control/conffiles")"
for script in postinst prerm postrm; do
  if [ ! -x "$scratch/control/$script" ]; then
    fail "no executable $script"
  elif ! sh -n "$scratch/control/$script"; then
    fail "$script does not parse"
  fi
done
grep -q 'adduser --system --group' "$scratch/control/postinst" || fail "postinst makes no system user"
grep -q 'deluser' "$scratch/control/postrm" || fail "postrm leaves the user on purge"
grep -q 'rm -f /etc/olvek/olvek.ini' "$scratch/control/postrm" || fail "postrm leaves the settings file on purge"
# The service through the helpers, as debhelper writes it; systemctl only
# to reload.
grep -h 'systemctl' "$scratch/control/postinst" "$scratch/control/prerm" "$scratch/control/postrm" |
  grep -v -e '^ *#' -e 'daemon-reload' && fail "a maintainer script calls systemctl"
grep -q 'deb-systemd-invoke stop' "$scratch/control/prerm" || fail "prerm does not stop the service"
grep -q 'deb-systemd-helper purge' "$scratch/control/postrm" || fail "postrm does not purge the service's links"

# Lintian's errors fail; its warnings are shown.
if ! lintian --fail-on error "$deb" >"$scratch/lintian" 2>&1; then
  fail "lintian reports errors"
fi
cat "$scratch/lintian"

[ "$failures" -eq 0 ] || exit 1
echo "packaged: $(basename "$deb"), depends on $depends"
