#!/usr/bin/env bash
# scripts/install-deps beside another installation (an automatic update on a
# fresh machine): it waits for the package manager's locks instead of
# failing. A stand-in apt-get refuses the first calls as apt does while
# another process holds the package lists' lock, and records how it was
# called; a stand-in dpkg-query says that every package is missing.
#
#   bash tests/cli/install_deps.sh KIV ROOT
set -uo pipefail
root=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_APT_LOG"
refusals=$(cat "$FAKE_APT_REFUSALS")
if [ "$refusals" -gt 0 ]; then
  echo $((refusals - 1)) >"$FAKE_APT_REFUSALS"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
EOF
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*
export FAKE_APT_LOG=$work/apt.log FAKE_APT_REFUSALS=$work/refusals

# The lists' lock held for the first call: install-deps waits and goes on.
echo 1 >"$work/refusals"
PATH=$work/bin:$PATH bash "$root/scripts/install-deps" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "a held lock: status $status [$(cat "$work/err")]"
grep -q 'waiting for it to finish' "$work/out" || fail "a held lock: no word of the wait [$(cat "$work/out")]"
[ "$(grep -c ' update' "$work/apt.log")" -eq 2 ] || fail "update was not tried again: $(cat "$work/apt.log")"
grep -q ' install .*qt6-base-dev' "$work/apt.log" || fail "nothing installed: $(cat "$work/apt.log")"
# dpkg's own locks: every call asks apt to wait for them.
if grep -v -- '-o DPkg::Lock::Timeout=600 ' "$work/apt.log"; then
  fail "apt-get called without waiting for dpkg's lock"
fi

# Any other failure is reported at once, not waited on.
: >"$work/apt.log"
echo 0 >"$work/refusals"
printf '#!/bin/sh\necho "$*" >>"$FAKE_APT_LOG"\necho "E: Unable to locate package x" >&2\nexit 100\n' \
  >"$work/bin/apt-get"
PATH=$work/bin:$PATH timeout 60 bash "$root/scripts/install-deps" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -ne 0 ] || fail "a failed apt-get: status 0"
grep -q 'Unable to locate package' "$work/err" || fail "a failed apt-get: its message is lost"
[ "$(wc -l <"$work/apt.log")" -eq 1 ] || fail "a failed apt-get was tried again: $(cat "$work/apt.log")"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "install-deps waits for the package manager"
