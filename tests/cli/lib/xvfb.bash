# What the real-window tests share: a private X server (Xvfb, no window
# manager), a work folder, bounded polls, and Qt's own dialogs whatever
# desktop the test runs from. Source it, then call start_xvfb:
#
#   source "$root/tests/cli/lib/xvfb.bash"
#   start_xvfb 1280x1024x24        # exports DISPLAY; cleanup runs on exit
#   poll 15 find_window || fail "..."
#
# Sets work (a fresh folder), and kiv_pid for the caller to fill: the
# cleanup ends that process and the server, and removes the folder.

for tool in Xvfb xdotool import convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (run scripts/install-deps --test)"
    exit 1
  fi
done

work=$(mktemp -d)
xvfb_pid=""
kiv_pid=""
cleanup() {
  [ -n "$kiv_pid" ] && kill "$kiv_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  [ -s "$work/kiv.err" ] && sed 's/^/  kiv: /' "$work/kiv.err"
  exit 1
}

# poll SECONDS COMMAND...: runs the command every 0.2 s until it succeeds.
poll() {
  local tries=$(($1 * 5))
  shift
  for ((i = 0; i < tries; i++)); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}

# start_xvfb SCREEN: an X server on a display number it picks itself.
# -noreset: by default the server resets when its last client leaves, and
# refuses connections meanwhile. The probe below is such a client, and kiv
# connecting just after it was turned away in one start in five.
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  display_ready() { [ -s "$work/display" ]; }
  poll 10 display_ready || fail "Xvfb did not start: $(cat "$work/xvfb.err")"
  export DISPLAY=":$(head -1 "$work/display")"
  # The number comes once the socket listens; the server may still be
  # setting up. A loaded machine (the sanitizer run) once had kiv's first
  # connection refused there, so wait until a client is answered.
  server_answers() { xdotool getmouselocation >/dev/null 2>&1; }
  poll 10 server_answers || fail "Xvfb on $DISPLAY does not answer: $(cat "$work/xvfb.err")"
  # Qt's own dialogs, whatever desktop the test runs from.
  unset QT_QPA_PLATFORMTHEME GNOME_DESKTOP_SESSION_ID XDG_CURRENT_DESKTOP DESKTOP_SESSION \
    WAYLAND_DISPLAY KDE_FULL_SESSION
  export QT_QPA_PLATFORM=xcb
  # Qt keeps histories and the view its settings in the user's
  # configuration: not the tester's. A private runtime directory keeps Qt
  # quiet about a missing one.
  export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
}
