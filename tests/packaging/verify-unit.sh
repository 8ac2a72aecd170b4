#!/bin/sh
# Usage: verify-unit.sh UNIT
# Runs systemd-analyze verify on UNIT (a copy whose programs exist) and
# fails on any complaint, not only on the ones that make it exit non-zero.
set -eu
command -v systemd-analyze >/dev/null 2>&1 || { echo "systemd-analyze missing"; exit 77; }
out=$(systemd-analyze verify --man=no "$1" 2>&1) || { echo "$out"; exit 1; }
# Complaints about other units on this machine are not ours.
mine=$(printf '%s\n' "$out" | grep -F "$(basename "$1")" || true)
[ -z "$mine" ] || { echo "$mine"; exit 1; }
echo "verified: $1"
