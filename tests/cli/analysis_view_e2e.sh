#!/usr/bin/env bash
# The analysis view on a real X server (Xvfb, no window manager): `kiv FILE`
# opens it with the file's name in the title, and a screenshot shows the
# trace's curves with tick labels under the frequency axis. Without a
# display, `kiv FILE` says so and ends with status 1.
#
# Usage: analysis_view_e2e.sh KIV_BINARY SOURCE_DIR
# Needs Xvfb, xdotool and ImageMagick (scripts/install-deps installs them).
set -uo pipefail
kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
root=$2

source "$root/tests/cli/lib/xvfb.bash"

cp "$root/examples/butterworth7.kiv" "$work/butterworth7.kiv"

# No display: a sentence and status 1, not a usage error or a crash.
(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kiv" butterworth7.kiv) \
  >"$work/nodisplay.out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "without a display kiv FILE ended with $status"
grep -q "no display" "$work/nodisplay.out" || fail "without a display: $(cat "$work/nodisplay.out")"

start_xvfb 1600x1200x24
export LANG=C.UTF-8 LC_ALL=C.UTF-8

(cd "$work" && exec "$kiv" butterworth7.kiv) 2>"$work/kiv.err" &
kiv_pid=$!

find_window() {
  window=$(xdotool search --onlyvisible --name 'butterworth7\.kiv' 2>/dev/null | head -1) && [ -n "$window" ]
}
poll 60 find_window || fail "no window names butterworth7.kiv"
title=$(xdotool getwindowname "$window")
[ "$title" = "butterworth7.kiv — Kiv analysis" ] || fail "window title '$title'"

# The trace's colour (the first trace is #0072B2) and the dark text of the
# frequency axis's tick labels just below the lowest curve's panel.
TRACE_COLOR='#0072B2'
curve_pixels() {
  convert "$work/shot.png" -fuzz 12% -fill '#FF00FF' -opaque "$TRACE_COLOR" \
    -fuzz 0 -fill white +opaque '#FF00FF' -fill black -opaque '#FF00FF' \
    -format '%[fx:round(w*h*(1-mean))]' info:
}
curve_box() {
  convert "$work/shot.png" -fuzz 12% -fill '#FF00FF' -opaque "$TRACE_COLOR" \
    -fuzz 0 -fill white +opaque '#FF00FF' -fill black -opaque '#FF00FF' \
    -trim -format '%w %h %X %Y' info:
}
dark_pixels() {  # X Y W H
  convert "$work/shot.png" -crop "${3}x${4}+$1+$2" +repage -threshold 40% -negate \
    -format '%[fx:round(w*h*mean)]' info:
}
view_shown() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  [ "$(curve_pixels)" -ge 1500 ] || return 1
}
poll 60 view_shown || fail "no curve in the trace's colour on the screenshot ($(curve_pixels) pixels)"
read -r box_w box_h box_x box_y <<<"$(curve_box)"
box_x=${box_x#+}
box_y=${box_y#+}
[ "$box_w" -ge 500 ] || fail "the curves span only $box_w pixels across"
[ "$box_h" -ge 400 ] || fail "the curves span only $box_h pixels down: not three panels"
labels=$(dark_pixels "$box_x" $((box_y + box_h + 2)) "$box_w" 30)
[ "$labels" -ge 150 ] || fail "no tick labels below the frequency axis ($labels dark pixels)"

echo "analysis view test passed ($title; curves ${box_w}x${box_h}; $labels label pixels)"
