#!/usr/bin/env bash
# Bad input through the kiv command line: every case ends with a clear
# message and a clean exit status, shows quoted bytes as valid UTF-8, and
# leaves no half-written output behind. The window runs the same load and
# check steps, so it shows the same messages.
#
#   bash tests/cli/bad_inputs.sh KIV ROOT
#
# With KIV_BAD_INPUTS_TABLE=PATH the cases are also written to PATH as the
# rows of a Markdown table (input, exit status, standard error).
set -uo pipefail
kiv=$1
root=$2
work=$(mktemp -d)
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
failures=0
table=${KIV_BAD_INPUTS_TABLE:-/dev/null}
: >"$table"

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Standard error must be valid UTF-8 without control characters other than
# LF and TAB: nothing of a quoted line reaches the terminal raw.
check_display_text() {
  local name=$1 file=$2
  iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || fail "$name: stderr is not valid UTF-8"
  if LC_ALL=C grep -q $'[\x01-\x08\x0b-\x1f\x7f]' "$file"; then
    fail "$name: stderr holds control characters: $(od -c "$file" | head -3)"
  fi
}

drop_trailing_empty_lines() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

# run NAME DESCRIPTION STATUS STDERR -- ARGS...
#   Runs kiv with ARGS (a CSV to $work/out.csv and a PNG to $work/out.png
#   where the case asks for them) and checks the exit status and standard
#   error: exactly STDERR; or "~REGEX", a match of the extended regular
#   expression; or "?REGEX", nothing or a match. A failing run must not
#   leave an output file. The cases are about the messages themselves:
#   warnings are left out (--quiet; tests/cli/diagnostics.sh has them), and
#   so is what a message begins with: "FILE:LINE: " (or "FILE: ") before a
#   message about the file, "kiv: " before any other, one or the other
#   always; and so is the note that says what is wrong with the line
#   (diagnostics.sh has those too; it takes the place of the empty line after
#   a quoted line, so empty lines at the end are not compared): what remains
#   is the window's text.
run() {
  local name=$1 description=$2 status=$3 expected=$4
  shift 5
  rm -f "$work/out.csv" "$work/out.png"
  "$kiv" --quiet "$@" >"$work/stdout" 2>"$work/located"
  local got=$?
  if [ -s "$work/located" ] && ! head -1 "$work/located" | grep -Eq '^(kiv: |/[^:]*(:[0-9]+)?: )'; then
    fail "$name: the message begins with neither FILE:LINE: nor kiv: [$(head -c 300 "$work/located")]"
  fi
  sed -E '1s#^/[^:]*(:[0-9]+)?: ##; s#^kiv: ##; \#^/[^:]*(:[0-9]+)?: note: #d' "$work/located" |
    drop_trailing_empty_lines >"$work/stderr"
  [ "$got" -eq "$status" ] || fail "$name: status $got, expected $status [$(head -c 300 "$work/stderr")]"
  case $expected in
    '~'*) grep -Eq -- "${expected#\~}" "$work/stderr" || fail "$name: stderr [$(head -c 300 "$work/stderr")]" ;;
    '?'*)
      [ ! -s "$work/stderr" ] || grep -Eq -- "${expected#\?}" "$work/stderr" ||
        fail "$name: stderr [$(head -c 300 "$work/stderr")]"
      ;;
    '') [ ! -s "$work/stderr" ] || fail "$name: stderr [$(head -c 300 "$work/stderr")]" ;;
    *)
      printf '%s\n' "$expected" | drop_trailing_empty_lines >"$work/expected"
      cmp -s "$work/stderr" "$work/expected" || fail "$name: stderr [$(head -c 300 "$work/stderr")]"
      ;;
  esac
  check_display_text "$name" "$work/stderr"
  if [ "$got" -ne 0 ]; then
    [ ! -e "$work/out.csv" ] && [ ! -e "$work/out.png" ] || fail "$name: output left after a failure"
  fi
  local shown
  shown=$(head -c 120 "$work/stderr" | tr '\n' ' ' | sed 's/|/\\|/g; s/ *$//')
  printf '| %s | %s | %s |\n' "$description" "$got" "${shown:-(nothing)}" >>"$table"
}

# The output of a run that worked: the CSV has its header and one row per
# point, and the plot was written.
expect_outputs() {
  local name=$1 rows=$2 lines
  lines=$(cat "$work/out.csv" 2>/dev/null | wc -l)
  [ "$lines" -eq $((rows + 1)) ] || fail "$name: $lines CSV lines"
  [ -s "$work/out.png" ] || fail "$name: no plot written"
}

put() { printf "$1" >"$work/$2"; echo "$work/$2"; }

good_circuit='begin element\nR 50 1 2\nC 1e-9 2 0\nL 2.5e-6 2 3\nC 1e-9 3 0\nR 50 3 0\nend\n'
good_settings='begin freq\nf_min 1000\nf_max 1e7\nY_max 60\nY_memori 10\noutput_node 3\nend\n'
good_wave='begin hakei\nsampling_period 0.1\n0\n1\n-1\n0\nend\n'
outputs=(--csv "$work/out.csv" -o "$work/out.png")

# --- Files that are no circuit file ------------------------------------
run directory "a directory" 1 "file read error" -- freq "$work" "${outputs[@]}"
run missing "a file that does not exist" 1 "file open error" -- freq "$work/none.kiv" "${outputs[@]}"
f=$(put "$good_circuit" plain.kiv)
run not-a-directory "a path through a file (\`x.kiv/y\`)" 1 "file open error" -- wave "$f/y" "${outputs[@]}"
if [ "$(id -u)" -ne 0 ]; then
  f=$(put "$good_circuit" locked.kiv)
  chmod 000 "$f"
  run unreadable "a file without read permission" 1 "file open error" -- freq "$f" "${outputs[@]}"
fi
run read-error "a read that fails (\`/proc/self/mem\`)" 1 "file read error" -- freq /proc/self/mem "${outputs[@]}"
run binary "a binary file (the kiv program itself)" 1 "~^error : \^\?ELF" -- freq "$kiv" "${outputs[@]}"
# A blank, then every byte value from 255 down to 1 but LF and Ctrl-Z.
printf ' ' >"$work/bytes.bin"
for b in $(seq 255 -1 1); do
  [ "$b" -eq 10 ] || [ "$b" -eq 26 ] || printf "\\$(printf %o "$b")" >>"$work/bytes.bin"
done
run every-byte "a line of every byte value" 1 "~^error :  " -- wave "$work/bytes.bin" "${outputs[@]}"
f=$(put '' empty.kiv)
run empty-wave "an empty file, waveform" 1 "波形データが有りません" -- wave "$f" "${outputs[@]}"

# --- Text that is not UTF-8 --------------------------------------------
# " #ローパス" in Shift-JIS: indented, so not a comment.
f=$(put ' #\x83\x8D\x81\x5B\x83\x70\x83\x58\n' sjis.kiv)
run shift-jis "an indented Shift-JIS comment" 1 $'error :  #ローパス\n' -- freq "$f" "${outputs[@]}"
f=$(put 'begin freq\nf_min\xff\xfe\x80 1\n' latin.kiv)
run invalid-utf8 "bytes that are neither UTF-8 nor Shift-JIS" 1 \
  $'*** syntax error\nf_min\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd 1\n' -- freq "$f" "${outputs[@]}"
f=$(put 'begin element\nR 1 1 1\r\x1b[31m\n' escape.kiv)
run control-bytes "a CR and a terminal escape in a quoted line" 1 \
  $'*** node number error\nR 1 1 1^M^[[31m\n' -- freq "$f" "${outputs[@]}"
f=$(put '\xef\xbb\xbfbegin element\n' bom.kiv)
run byte-order-mark "a UTF-8 byte-order mark" 1 $'error : \xef\xbf\xbdbegin element\n' -- freq "$f" "${outputs[@]}"

# --- Sizes ----------------------------------------------------------------
# A 1 MiB comment line is one comment, up to its LF: its tail is no line
# of its own. Any other long line is judged in pieces of 1023 bytes, the
# first of which is quoted whole.
{ printf '#'; head -c 1048576 /dev/zero | tr '\0' x; printf ' R 1 1 2\n'
  printf "$good_circuit$good_settings"; } >"$work/long.kiv"
run long-comment "a comment line of 1 MiB" 0 "" -- freq "$work/long.kiv" "${outputs[@]}"
expect_outputs long-comment 1001
{ printf 'x'; head -c 1048576 /dev/zero | tr '\0' x; printf '\n'; } >"$work/long.kiv"
run long-line "a line of 1 MiB" 1 "error : $(head -c 1023 /dev/zero | tr '\0' x)" \
  -- freq "$work/long.kiv" "${outputs[@]}"
{ printf 'begin element\n'; yes 'R 1 1 2' | head -n 1000000; } >"$work/elements.kiv"
run million-elements "a million element lines" 1 "*** number of element over 1000" \
  -- freq "$work/elements.kiv" "${outputs[@]}"
# A ladder of 998 resistors over nodes 1..999, loaded at both ends.
{ printf "$good_settings"'begin element\n'; seq 1 998 | awk '{ print "R 1 " $1 " " $1 + 1 }'
  printf 'R 50 999 0\nR 50 3 0\nend\n'; } >"$work/thousand.kiv"
run thousand-elements "exactly 1000 elements" 0 "" -- freq "$work/thousand.kiv" "${outputs[@]}"
expect_outputs thousand-elements 1001
{ printf "$good_circuit$good_settings"'begin hakei\nsampling_period 1\n'; yes 0.5 | head -n 1000000; } \
  >"$work/samples.kiv"
run million-samples "a million samples" 1 "*** number of sample over 100000" \
  -- wave "$work/samples.kiv" "${outputs[@]}"
{ printf "$good_circuit$good_settings"'begin hakei\nsampling_period 1\n'; yes $'1\n-1' | head -n 100000; } \
  >"$work/limit.kiv"
run hundred-thousand-samples "exactly 100000 samples" 0 "" -- wave "$work/limit.kiv" "${outputs[@]}"
expect_outputs hundred-thousand-samples 100000

# --- Numbers in every field ---------------------------------------------
# Real fields read like atof (1e400 is inf, 0x1p3 is 8); integer fields
# like atol (1e400 is 1, nan is 0). Nothing is refused but node numbers out
# of range; every run must finish with its 1001 or 4 rows and a plot.
for value in 1e400 -1e400 -0 nan inf 0x1p3 1e-400; do
  for field in R L C; do
    f=$(put "begin element\nR 50 1 2\n$field $value 2 3\nR 50 3 0\nend\n$good_settings$good_wave" v.kiv)
    run "value-$field-$value" "\`$field $value 2 3\`" 0 '?^no point of the curve' \
      -- freq "$f" "${outputs[@]}"
    expect_outputs "value-$field-$value" 1001
  done
  for setting in f_min f_max Y_max Y_memori gain_hosei; do
    f=$(put "$good_circuit$good_settings""begin freq\n$setting $value\nend\n$good_wave" s.kiv)
    run "setting-$setting-$value" "\`$setting $value\`" 0 '?^no point of the curve' \
      -- freq "$f" "${outputs[@]}"
    expect_outputs "setting-$setting-$value" 1001
    run "wave-$setting-$value" "\`$setting $value\`, waveform" 0 '?^no point of the output' \
      -- wave "$f" "${outputs[@]}"
    expect_outputs "wave-$setting-$value" 4
  done
  f=$(put "$good_circuit$good_settings""begin hakei\nsampling_period $value\n0\n1\n-1\n0\nend\n" w.kiv)
  if [ "$value" = -0 ] || [ "$value" = 1e-400 ]; then  # both read as zero
    run "period-$value" "\`sampling_period $value\`" 1 "サンプル周期が有りません" -- wave "$f" "${outputs[@]}"
  else
    run "period-$value" "\`sampling_period $value\`" 0 '?^no point of the output' \
      -- wave "$f" "${outputs[@]}"
    expect_outputs "period-$value" 4
  fi
  # A sample line must start with a digit or '-'.
  f=$(put "$good_circuit$good_settings""begin hakei\nsampling_period 0.1\n0\n$value\n1\n0\nend\n" w.kiv)
  case $value in
    [0-9-]*)
      run "sample-$value" "a sample \`$value\`" 0 '?^no point of the output' \
        -- wave "$f" "${outputs[@]}"
      expect_outputs "sample-$value" 4
      ;;
    *) run "sample-$value" "a sample \`$value\`" 1 $'*** syntax error\n'"$value"$'\n' -- wave "$f" "${outputs[@]}" ;;
  esac
  # In an integer field these read as 1 (1e400, 1e-400), -1 (-1e400) or 0.
  for line in "R 50 $value 3" "R 50 2 $value"; do
    f=$(put "begin element\nR 50 1 2\nC 1e-9 2 3\n$line\nend\n$good_settings" n.kiv)
    if [ "$value" = -1e400 ]; then
      run "node-$value" "\`$line\`" 1 $'*** node number error\n'"$line"$'\n' -- freq "$f" "${outputs[@]}"
    else
      run "node-$value" "\`$line\`" 0 '?^no point of the curve' -- freq "$f" "${outputs[@]}"
      expect_outputs "node-$value" 1001
    fi
  done
  f=$(put "$good_circuit$good_settings""begin freq\noutput_node $value\nend\n" o.kiv)
  run "output-node-$value" "\`output_node $value\`" 0 '?^no point of the curve' \
    -- freq "$f" "${outputs[@]}"
  expect_outputs "output-node-$value" 1001
done

# --- Node numbers at and past every limit --------------------------------
for node in 999 0; do
  f=$(put "begin element\nR 1 1 $node\nend\n" node.kiv)
  run "node-$node" "node number $node" 0 '?^no point of the curve' -- freq "$f" "${outputs[@]}"
done
for node in 1000 -1 2147483647 2147483648 -2147483648 -2147483649 9223372036854775807 \
  9223372036854775808 -9223372036854775809 123456789012345678901234567890; do
  for line in "R 1 1 $node" "R 1 $node 1"; do
    f=$(put "begin element\n$line\nend\n" node.kiv)
    run "node-$node" "\`$line\`" 1 $'*** node number error\n'"$line"$'\n' -- freq "$f" "${outputs[@]}"
  done
done
for node in -1 4 999 1000 2147483648 -9223372036854775809 123456789012345678901234567890; do
  f=$(put "$good_circuit$good_settings""begin freq\noutput_node $node\nend\n" o.kiv)
  run "output-node-$node" "\`output_node $node\`" 0 \
    '~^no point of the curve can be drawn: the attenuation is not a number at every frequency' \
    -- freq "$f" "${outputs[@]}"
  expect_outputs "output-node-$node" 1001
  grep -q '^1000,nan,nan,nan$' "$work/out.csv" || fail "output-node-$node: $(sed -n 2p "$work/out.csv")"
done

# --- Settings that make a plot degenerate -------------------------------
degenerate() {
  local name=$1 description=$2 settings=$3 expected=$4
  local f
  f=$(put "$good_circuit$good_settings""begin freq\n$settings\nend\n" d.kiv)
  run "$name" "$description" 0 "$expected" -- freq "$f" "${outputs[@]}"
  expect_outputs "$name" 1001
}
degenerate y-max-zero "\`Y_max 0\`" 'Y_max 0' 'no point of the curve can be drawn: Y_max is 0'
degenerate y-max-negative "\`Y_max -60\` (the plot turns upside down)" 'Y_max -60' ''
degenerate y-max-nan "\`Y_max nan\`" 'Y_max nan' 'no point of the curve can be drawn: Y_max is not a number'
degenerate y-memori-zero "\`Y_memori 0\`" 'Y_memori 0' ''
degenerate y-memori-negative "\`Y_memori -10\`" 'Y_memori -10' ''
degenerate y-memori-tiny "\`Y_memori 1e-300\`" 'Y_memori 1e-300' ''
degenerate f-equal "\`f_min\` = \`f_max\`" 'f_min 5e5\nf_max 5e5' ''
degenerate f-reversed "\`f_min\` > \`f_max\`" 'f_min 1e7\nf_max 1000' ''
degenerate f-nan "\`f_min nan\` and \`f_max nan\`" 'f_min nan\nf_max nan' \
  '~^no point of the curve can be drawn: the attenuation is not a number at every frequency'
f=$(put "$good_circuit$good_settings""begin hakei\nsampling_period -0.1\n0\n1\n-1\n0\nend\n" p.kiv)
run period-negative "\`sampling_period -0.1\`" 0 "" -- wave "$f" "${outputs[@]}"
expect_outputs period-negative 4
f=$(put "$good_circuit$good_settings""begin hakei\nsampling_period 0\n0\n1\nend\n" p.kiv)
run period-zero "\`sampling_period 0\`" 1 "サンプル周期が有りません" -- wave "$f" "${outputs[@]}"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all bad-input checks passed"
