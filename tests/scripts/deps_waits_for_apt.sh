#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/deps as root with packages missing, against a stand-in apt-get that
# reports another install's lock twice: it must wait and then install; a
# failure of another kind must fail at once.
#   deps_waits_for_apt.sh SOURCE_DIR WORK_DIR
set -euo pipefail
src=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
cat > "$work/bin/id" <<'STUB'
#!/bin/sh
echo 0
STUB
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "$*" >> "$APT_LOG"
n=$(wc -l < "$APT_LOG")
if [ "$APT_MODE" = locked ] && [ "$n" -le 2 ]; then
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
if [ "$APT_MODE" = broken ]; then
  echo "E: Unable to locate package cmake" >&2
  exit 100
fi
exit 0
STUB
chmod +x "$work/bin/"*

fail() { echo "FAIL: $*" >&2; exit 1; }

export FINDRECT_APT_RETRY_SECONDS=0
export APT_LOG="$work/locked.log" APT_MODE=locked
PATH="$work/bin:$PATH" "$src/scripts/deps" 2> "$work/locked.err" || fail "deps gave up while the lock was held: $(cat "$work/locked.err")"
grep -q "waiting for it" "$work/locked.err" || fail "no word of the wait: $(cat "$work/locked.err")"
[ "$(grep -c "waiting for it" "$work/locked.err")" -eq 1 ] || fail "the wait is announced more than once"
[ "$(grep -c '^-o DPkg::Lock::Timeout=600 update' "$APT_LOG")" -eq 3 ] || fail "update not tried again: $(cat "$APT_LOG")"
grep -q '^-o DPkg::Lock::Timeout=600 install -y .* cmake' "$APT_LOG" || fail "no install after the wait: $(cat "$APT_LOG")"

export APT_LOG="$work/broken.log" APT_MODE=broken
if PATH="$work/bin:$PATH" "$src/scripts/deps" 2> "$work/broken.err"; then fail "deps succeeded on a broken install"; fi
[ "$(wc -l < "$APT_LOG")" -eq 1 ] || fail "a failure other than the lock was tried again: $(cat "$APT_LOG")"
grep -q "Unable to locate package" "$work/broken.err" || fail "apt-get's reason lost: $(cat "$work/broken.err")"
rm -rf "$work"
echo "ok"
