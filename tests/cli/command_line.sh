#!/usr/bin/env bash
# Whole circuit files through the kiv command line: outputs, messages on
# standard error and exit statuses.
set -uo pipefail
kiv=$(realpath -- "$1")
root=$(realpath -- "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME STATUS STDERR -- ARGS...: runs kiv, checks status and the exact stderr.
expect() {
  local name=$1 status=$2 stderr=$3
  shift 4
  "$kiv" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, expected $status"
  if [ "$stderr" != "*" ]; then
    if [ -n "$stderr" ]; then printf '%s\n' "$stderr" >"$work/expected"; else : >"$work/expected"; fi
    cmp -s "$work/err" "$work/expected" || fail "$name: stderr was [$(cat "$work/err")]"
  fi
}

circuit() { printf "$1" >"$work/$2"; echo "$work/$2"; }

# The sweep of the bundled example.
expect freq-example 0 "" -- freq "$root/examples/lowpass.kiv" --csv -
[ "$(head -1 "$work/out")" = "frequency_hz,attenuation_re,attenuation_im,level_db" ] || fail "freq header"
[ "$(wc -l <"$work/out")" -eq 1002 ] || fail "freq row count $(wc -l <"$work/out")"
[ "$(sed -n 2p "$work/out" | cut -d, -f1)" = "1000" ] || fail "first frequency $(sed -n 2p "$work/out")"
[ "$(tail -1 "$work/out" | cut -d, -f1)" = "1e+07" ] || fail "last frequency $(tail -1 "$work/out")"

# Without --csv or -o the CSV goes to standard output; --csv PATH writes a file.
expect freq-default 0 "" -- freq "$root/examples/lowpass.kiv"
cp "$work/out" "$work/default.csv"
expect freq-file 0 "" -- freq "$root/examples/lowpass.kiv" --csv "$work/sweep.csv"
cmp -s "$work/sweep.csv" "$work/default.csv" || fail "--csv PATH differs from standard output"

# A disconnected output node: NaN everywhere, written as nan.
f=$(circuit 'begin element\nR 1 1 2\nR 1 3 0\nend\nbegin freq\nf_min 1\nf_max 2\noutput_node 3\nend\n' open.kiv)
expect freq-nan 0 "$f:8: warning: no chain of elements joins output node 3 to node 1 (other than through ground): no voltage reaches it" -- freq "$f" --csv -
[ "$(sed -n 2p "$work/out")" = "1,nan,nan,nan" ] || fail "nan row: $(sed -n 2p "$work/out")"

# Reader failures: where, the exact message, status 1.
expect missing-file 1 "$work/none.kiv: file open error" -- freq "$work/none.kiv"
expect directory 1 "$work: file read error" -- freq "$work"
f=$(circuit 'begin element\nR 1 1 1000\n' node.kiv)
expect node-error 1 "$f:2: *** node number error"$'\nR 1 1 1000\n'"$f:2: note: node '1000' is outside 0 to 999" -- freq "$f"
f=$(circuit 'stray\n' stray.kiv)
expect stray-line 1 "$f:1: error : stray"$'\n'"$f:1: note: outside a section a line must be 'begin element', 'begin freq' or 'begin hakei' (or a comment, with '#' in the first column)" -- wave "$f"

# Waveform checks, in order.
f=$(circuit 'begin element\nR 1 1 2\nR 1 2 0\nend\nbegin freq\noutput_node 2\nend\n' nowave.kiv)
expect no-samples 1 "$f: 波形データが有りません" -- wave "$f"
f=$(circuit 'begin hakei\n1\n2\n3\nend\n' noperiod.kiv)
expect odd-and-no-period 1 "$f: 波形データが奇数個です、偶数にしてください"$'\n'"$f: サンプル周期が有りません" -- wave "$f" --quiet
f=$(circuit 'begin element\nR 1 1 2\nR 1 2 0\nend\nbegin freq\noutput_node 2\nend\nbegin hakei\nsampling_period 2\n1\n0\n-1\nend\n' odd.kiv)
expect odd-goes-on 0 "$f: 波形データが奇数個です、偶数にしてください" -- wave "$f" --csv -
[ "$(head -1 "$work/out")" = "index,time_us,input,output_re,output_im" ] || fail "wave header"
[ "$(sed -n 3p "$work/out" | cut -d, -f1-3)" = "1,2,0" ] || fail "wave row: $(sed -n 3p "$work/out")"
[ "$(wc -l <"$work/out")" -eq 4 ] || fail "wave rows"
# An odd count is transformed with the lines it has: the divider halves 1, 0, -1.
awk -F, 'NR > 1 { d = $4 - $3 / 2; if (d < -1e-11 || d > 1e-11 || $5 < -1e-11 || $5 > 1e-11) bad = 1 }
         END { exit bad }' "$work/out" || fail "odd count through the divider: $(cat "$work/out")"

# An output panel without a drawable point is explained, and the run succeeds.
f=$(circuit 'begin element
R 1 1 2
R 1 2 0
end
begin freq
output_node 3
end
begin hakei
sampling_period 2
1
0
-1
0
end
' unjoined.kiv)
expect wave-notice 0 "$f:6: warning: no element touches output node 3: every value is nan
kiv: no point of the output can be drawn: the output is not a number at every sample (is output_node joined to the source? are the samples and sampling_period numbers?)" \
  -- wave "$f" -o "$work/unjoined.png"
[ -s "$work/unjoined.png" ] || fail "wave-notice: no picture"

# The command line itself.
expect help 0 "" -- --help
grep -q "kiv freq FILE" "$work/out" || fail "help text"
expect version 0 "" -- --version
grep -q "^kiv 1.0" "$work/out" || fail "version: $(cat "$work/out")"
expect no-command 2 "*" -- --csv -
# From an empty directory: a file of the command's name would be opened instead.
pushd "$work" >/dev/null || exit 1
expect unknown-command 2 "*" -- plot "$root/examples/lowpass.kiv"
popd >/dev/null || exit 1
expect missing-file-arg 2 "*" -- freq
expect unknown-option 2 "*" -- freq "$root/examples/lowpass.kiv" --bogus
expect unwritable-csv 1 "*" -- freq "$root/examples/lowpass.kiv" --csv "$work/no/such/dir.csv"
expect missing-option-value 2 "*" -- freq "$root/examples/lowpass.kiv" --csv
grep -q "missing value after '--csv'" "$work/err" || fail "missing value: $(cat "$work/err")"
expect options-first 0 "" -- --csv "$work/first.csv" freq "$root/examples/lowpass.kiv"
cmp -s "$work/first.csv" "$work/default.csv" || fail "options before the command"
expect twice 2 "*" -- freq "$root/examples/lowpass.kiv" --csv - --csv -

# The outputs of one command succeed or fail together: a picture that
# cannot be written leaves the CSV beside it unwritten, and an old CSV as it
# was; a CSV that cannot be written, the picture.
expect wave-csv 0 "" -- wave "$root/examples/square_wave.kiv" --csv "$work/wave.csv"
expect wave-bad-picture 1 "kiv: cannot write $work/no/such/dir.png: No such file or directory" \
  -- wave "$root/examples/square_wave.kiv" --csv "$work/wave2.csv" -o "$work/no/such/dir.png"
[ ! -e "$work/wave2.csv" ] || fail "wave-bad-picture: the CSV was written beside a failed picture"
printf 'old\n' >"$work/keep.csv"
expect freq-bad-picture 1 "kiv: cannot write /nonexistent/d/x.png: No such file or directory" \
  -- freq "$root/examples/lowpass.kiv" --csv "$work/keep.csv" -o /nonexistent/d/x.png
[ "$(cat "$work/keep.csv")" = old ] || fail "freq-bad-picture: the old CSV was replaced"
printf 'old\n' >"$work/keep.png"
expect freq-bad-csv 1 "kiv: cannot write $work/no/such.csv: No such file or directory" \
  -- freq "$root/examples/lowpass.kiv" -o "$work/keep.png" --csv "$work/no/such.csv"
[ "$(cat "$work/keep.png")" = old ] || fail "freq-bad-csv: the old picture was replaced"
# A stream is written only once every file waits complete in its temporary
# file: a CSV into a closed pipe leaves the picture's old file whole.
"$kiv" freq "$root/examples/lowpass.kiv" -o "$work/keep.png" --csv - 2>"$work/err" | true
[ "$(cat "$work/keep.png")" = old ] || fail "closed pipe: the old picture was replaced"
[ -z "$(find "$work" -name '.kiv-*')" ] || fail "closed pipe: a temporary file was left"

# The window on a machine without a reachable display: a sentence, not a crash.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$kiv" 2>"$work/err"
[ $? -eq 1 ] && grep -q "no display to open the window on" "$work/err" || fail "no display: $(cat "$work/err")"
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:1997 "$kiv" 2>"$work/err"
[ $? -eq 1 ] && grep -q "cannot open the window" "$work/err" || fail "unreachable display: $(cat "$work/err")"
# The window says which display did not answer, or that the descriptors ran
# out: never Qt's advice to reinstall. (runs ARGS... with only 0, 1 and 2 open,
# under a limit of LIMIT descriptors: run_limited LIMIT ARGS...)
run_limited() {
  /usr/bin/python3 -c 'import resource, subprocess, sys
n = int(sys.argv[1])
sys.exit(subprocess.run(sys.argv[2:], preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (n, n))).returncode)' "$@"
}
for display in "DISPLAY=:1997" "DISPLAY=localhost:1997" "WAYLAND_DISPLAY=wayland-1997"; do
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work" "$display" \
    "$kiv" "$root/examples/lowpass.kiv" 2>"$work/err"
  [ $? -eq 1 ] && grep -q "^kiv: cannot open the window: the display $display cannot be reached: " "$work/err" &&
    ! grep -q 'Reinstalling' "$work/err" || fail "unreachable $display: $(cat "$work/err")"
done
run_limited 12 env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:1997 "$kiv" 2>"$work/err"
[ $? -eq 1 ] && grep -qx "kiv: cannot open the window: only 9 file descriptors are free (ulimit -n 12); 32 are needed" \
  "$work/err" || fail "window without descriptors: $(cat "$work/err")"
# (A sanitized kiv's runtime wants descriptors of its own at the end.)
# (grep reads all of nm's output: with -q it would stop early, and under
# pipefail nm's broken pipe would count as "not found".)
if ! nm -D "$kiv" 2>/dev/null | grep __asan_init >/dev/null; then
  run_limited 4 "$kiv" freq "$root/examples/lowpass.kiv" -o "$work/few.png" 2>"$work/err"
  [ $? -eq 1 ] && grep -qx "kiv: cannot write $work/few.png: only 1 file descriptor is free (ulimit -n 4); 2 are needed" \
    "$work/err" || fail "picture without descriptors: $(cat "$work/err")"
  run_limited 5 "$kiv" freq "$root/examples/lowpass.kiv" -o "$work/few.png" 2>"$work/err" ||
    fail "picture with two descriptors: $(cat "$work/err")"
fi

# A name holding a line feed stays on its message's one line.
expect newline-name 1 "kiv: cannot write $work/no^Jsuch/x.csv: No such file or directory" \
  -- freq "$root/examples/lowpass.kiv" --csv "$work/no"$'\n'"such/x.csv"
expect newline-circuit 1 "$work/a^Jb^I.kiv: file open error" -- freq "$work/a"$'\n'"b"$'\t'".kiv"
expect newline-clash 2 "kiv: --csv $work/c^Jd.png and -o $work/c^Jd.png are the same file: one output would overwrite the other" \
  -- freq "$root/examples/lowpass.kiv" --csv "$work/c"$'\n'"d.png" -o "$work/c"$'\n'"d.png"
expect newline-option 2 "kiv: unknown option '--a^Jb' (see kiv --help)" -- freq "$root/examples/lowpass.kiv" --a$'\n'b

# Qt loads only for pictures and the window: a copy of the program without
# its window library still writes CSV, and says why it cannot draw.
cp "$kiv" "$work/kiv-alone"
"$work/kiv-alone" freq "$root/examples/lowpass.kiv" --csv "$work/alone.csv" 2>"$work/err" ||
  fail "CSV without the window library: $(cat "$work/err")"
cmp -s "$work/alone.csv" "$work/default.csv" || fail "CSV without the window library differs"
"$work/kiv-alone" freq "$root/examples/lowpass.kiv" -o "$work/alone.png" 2>"$work/err"
[ $? -eq 1 ] || fail "picture without the window library: status"
grep -q "cannot load the window library" "$work/err" || fail "no reason given: $(cat "$work/err")"
[ ! -e "$work/alone.png" ] || fail "picture written without the window library"
"$work/kiv-alone" 2>"$work/err"
[ $? -eq 1 ] && grep -q "cannot load the window library" "$work/err" || fail "window without its library"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all command-line checks passed"
