#!/usr/bin/env bash
# The real window on a real X server (Xvfb, no window manager): start kiv,
# press Enter (the "周波数特性" button), type the path of the bundled example
# into Qt's own file dialog, find the plot on a screenshot of the window,
# then close the window with Esc and expect a normal end.
#
# Usage: window_e2e.sh KIV_BINARY SOURCE_DIR
# Needs Xvfb, xdotool and ImageMagick (scripts/install-deps --test installs them).
# Every wait is a bounded poll; the whole test takes a few seconds.
set -uo pipefail
kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # kiv runs in another directory
root=$2

source "$root/tests/cli/lib/xvfb.bash"
start_xvfb 1280x1024x24

# The example under a plain ASCII path that xdotool can type.
cp "$root/examples/lowpass.kiv" "$work/lowpass.kiv"
(cd "$work" && exec "$kiv") 2>"$work/kiv.err" &
kiv_pid=$!

find_window() { window=$(xdotool search --onlyvisible --name '^Kiv$' 2>/dev/null | head -1) && [ -n "$window" ]; }
poll 60 find_window || fail "the window 'Kiv' did not appear"
focus() { timeout 5 xdotool windowfocus --sync "$1" 2>/dev/null; }
poll 5 focus "$window" || fail "could not focus the window"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
width=${geometry%x*}
height=${geometry#*x}
[ "$width" -ge 1051 ] && [ "$height" -ge 800 ] || fail "client area ${geometry} too small for the plot"

# Enter: the default button opens the file dialog.
timeout 5 xdotool key Return
find_dialog() {
  dialog=$(xdotool search --onlyvisible --pid "$kiv_pid" 2>/dev/null | grep -vx "$window" | head -1) &&
    [ -n "$dialog" ]
}
poll 10 find_dialog || fail "Enter did not open the file dialog"
poll 5 focus "$dialog" || fail "could not focus the file dialog"
timeout 15 xdotool type --delay 20 "$work/lowpass.kiv"
timeout 5 xdotool key Return
dialog_gone() { ! xdotool search --onlyvisible --pid "$kiv_pid" 2>/dev/null | grep -qvx "$window"; }
poll 10 dialog_gone || fail "the file dialog did not close"

# pixel X Y: the colour of one pixel of the screenshot as rrggbb.
pixel() { convert "$work/shot.png" -crop "1x1+$1+$2" +repage -depth 8 -format '%[hex:p{0,0}]' info:; }
# black_pixels X Y W H: how many pixels of that area are pure black.
black_pixels() {
  convert "$work/shot.png" -crop "${3}x${4}+$1+$2" +repage -fill white +opaque black \
    -format '%[fx:round(w*h*(1-mean))]' info:
}
plot_shown() {
  import -window "$window" "$work/shot.png" 2>/dev/null || return 1
  # The grid: grey at the left edge of the plot area and on inner columns,
  # where the curve of this example does not pass.
  for point in "50 400" "150 600" "550 700" "1050 400"; do
    [ "$(pixel $point)" = "C0C0C0" ] || return 1
  done
  [ "$(pixel 1060 400)" = "FFFFFF" ] || return 1
  # The attenuation curve crosses the plot area from x = 51 to 1049.
  [ "$(black_pixels 51 45 999 711)" -ge 999 ] || return 1
  # The caption below the plot.
  [ "$(black_pixels 455 785 300 30)" -gt 50 ] || return 1
}
poll 60 plot_shown || fail "no plot on the screenshot (last pixel at 50,400: $(pixel 50 400))"

# Below the buttons the window shows exactly the plot the command line renders.
QT_QPA_PLATFORM=offscreen "$kiv" freq "$work/lowpass.kiv" -o "$work/expected.png" 2>/dev/null
[ -s "$work/expected.png" ] || fail "kiv freq -o did not render the example"
below_buttons="${width}x$((height - 50))+0+50"
convert "$work/shot.png" -crop "$below_buttons" +repage "$work/shown.png"
convert "$work/expected.png" -crop "$below_buttons" +repage "$work/expected-part.png"
differing=$(compare -metric AE "$work/shown.png" "$work/expected-part.png" null: 2>&1)
[ "$differing" = "0" ] || fail "$differing pixels differ from the rendered plot"

# Esc closes the window and kiv ends normally.
poll 5 focus "$window" || fail "could not focus the window again"
timeout 5 xdotool key Escape
kiv_ended() { ! kill -0 "$kiv_pid" 2>/dev/null; }
poll 10 kiv_ended || fail "Esc did not close kiv"
wait "$kiv_pid"
status=$?
kiv_pid=""
[ "$status" -eq 0 ] || fail "kiv ended with status $status"
echo "window test passed (${geometry})"
