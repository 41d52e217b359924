#!/usr/bin/env bash
# Where the analysis view keeps its settings (recent files, last folder),
# by the XDG rules: $XDG_CONFIG_HOME, else $HOME/.config, each only when it is
# an absolute path; with neither, nowhere. Never /.config, which is where an
# unset or empty HOME would lead. The view opens a file (which it
# remembers at once) on Qt's offscreen platform; strace makes every access
# to /.config fail and records it, so that nothing lands there even when
# the test fails.
#
#   bash tests/cli/settings_folder.sh KIV ROOT
set -uo pipefail
kiv=$(realpath "$1")
root=$(realpath "$2")
work=$(mktemp -d)
view_pid=""
cleanup() {
  [ -z "$view_pid" ] || kill "$view_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v strace >/dev/null; then
  echo "FAIL: strace is missing (run scripts/install-deps --test)"
  exit 1
elif ! strace -o /dev/null true 2>/dev/null; then
  echo "skipped: strace may not trace here (no ptrace permission)"
  exit 0
fi
cp "$root/examples/lowpass.kiv" "$work/lowpass.kiv"
mkdir -m 700 "$work/runtime"

# view NAME SECONDS ENV...: the view on lowpass.kiv in the work folder for
# SECONDS (or until a settings file appears under $work), then ended.
view() {
  local name=$1 seconds=$2
  shift 2
  (cd "$work" && exec env -u HOME -u XDG_CONFIG_HOME QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$work/runtime" "$@" \
    strace -f -qqq -e signal=none -o "$work/$name.trace" -P /.config -e inject=all:error=EACCES \
    "$kiv" lowpass.kiv) 2>"$work/$name.err" &
  view_pid=$!
  for _ in $(seq $((seconds * 10))); do
    [ -n "$(find "$work" -name analysis-view.conf)" ] && break
    sleep 0.1
  done
  pkill -P "$view_pid" 2>/dev/null  # the view; strace ends with it
  wait "$view_pid" 2>/dev/null
  view_pid=""
  [ ! -s "$work/$name.trace" ] || fail "$name: /.config was reached: $(head -3 "$work/$name.trace")"
}

# settings_in FOLDER: the view's settings file lies in FOLDER and names the file.
settings_in() {
  local found
  found=$(find "$work" -name analysis-view.conf)
  [ -n "$found" ] && [ "$(dirname "$(dirname "$found")")" = "$1" ] &&
    grep -q 'lowpass.kiv' "$found"
}

start=$SECONDS
view xdg 20 XDG_CONFIG_HOME="$work/config"
settings_in "$work/config" || fail "xdg: the settings are not in XDG_CONFIG_HOME: $(find "$work" -name '*.conf')"
! grep -q 'settings' "$work/xdg.err" || fail "xdg: stderr [$(head -c 300 "$work/xdg.err")]"
# Long enough for the view to have written its settings, had it a place.
wait_seconds=$((2 * (SECONDS - start) + 3))
rm -rf "$work/config"

view home 20 HOME="$work/home"
settings_in "$work/home/.config" || fail "home: the settings are not in HOME/.config: $(find "$work" -name '*.conf')"
rm -rf "$work/home"

# A relative XDG_CONFIG_HOME is ignored, as the rules say.
view relative 20 XDG_CONFIG_HOME=relative HOME="$work/home"
settings_in "$work/home/.config" || fail "relative: the settings are not in HOME/.config: $(find "$work" -name '*.conf')"
rm -rf "$work/home" "$work/relative"

# Neither: nothing is written anywhere, and a sentence says so.
for case in "unset" "empty HOME=" "relative-both HOME=home XDG_CONFIG_HOME=config"; do
  name=${case%% *}
  # shellcheck disable=SC2086  # the assignments are words
  view "$name" "$wait_seconds" ${case#"$name"}
  [ -z "$(find "$work" -name '*.conf')" ] || fail "$name: settings written: $(find "$work" -name '*.conf')"
  rm -rf "$work/home" "$work/config"
  grep -qx 'kiv: neither XDG_CONFIG_HOME nor HOME names a folder: settings are not kept' "$work/$name.err" ||
    fail "$name: stderr [$(head -c 300 "$work/$name.err")]"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "settings follow the XDG rules"
