#!/bin/sh
# Usage: validate-desktop-file.sh FILE.desktop
# Fails on the validator's errors and warnings; its hints are advice only.
# Exits 77 (skipped) when the validator is not installed.
set -u
if ! command -v desktop-file-validate >/dev/null 2>&1; then
  echo "desktop-file-validate not found (Debian package desktop-file-utils; scripts/setup installs it): skipped"
  exit 77
fi
report=$(desktop-file-validate "$1" 2>&1)
status=$?
[ -n "$report" ] && echo "$report"
if [ "$status" -ne 0 ]; then exit 1; fi
if echo "$report" | grep -q -e ': error:' -e ': warning:'; then exit 1; fi
echo "valid: $1"
