#!/usr/bin/env bash
# kiv freq's opt-in sweep options (--points, --log, --phase): the CSV they
# shape, the default output they leave alone, and their usage errors.
set -uo pipefail
kiv=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
example=$root/examples/butterworth7.kiv
header4=frequency_hz,attenuation_re,attenuation_im,level_db
header6=$header4,phase_deg,group_delay_s

# Without the options the CSV is byte for byte the classic one, kept as a fixture.
"$kiv" freq "$example" >"$work/default.csv" || fail "default run"
cmp -s "$work/default.csv" "$root/tests/data/butterworth7-freq.csv" || fail "default CSV changed"

# shaped NAME ROWS HEADER FIRST_F LAST_F -- ARGS: a run that works, its rows
# (header excluded), header, first and last frequency.
shaped() {
  local name=$1 rows=$2 header=$3 first=$4 last=$5
  shift 6
  "$kiv" freq "$example" "$@" >"$work/$name.csv" 2>"$work/err" || fail "$name: status $?"
  [ ! -s "$work/err" ] || fail "$name: stderr [$(cat "$work/err")]"
  [ "$(head -1 "$work/$name.csv")" = "$header" ] || fail "$name: header $(head -1 "$work/$name.csv")"
  [ "$(($(wc -l <"$work/$name.csv") - 1))" -eq "$rows" ] || fail "$name: $(wc -l <"$work/$name.csv") lines"
  [ "$(sed -n 2p "$work/$name.csv" | cut -d, -f1)" = "$first" ] || fail "$name: first row $(sed -n 2p "$work/$name.csv")"
  [ "$(tail -1 "$work/$name.csv" | cut -d, -f1)" = "$last" ] || fail "$name: last row $(tail -1 "$work/$name.csv")"
  awk -F, -v n="$(head -1 "$work/$name.csv" | tr ',' '\n' | wc -l)" 'NF != n { exit 1 }' "$work/$name.csv" ||
    fail "$name: a row with another column count"
}
shaped points-11 11 "$header4" 10000 5e+06 -- --points 11
shaped points-2 2 "$header4" 10000 5e+06 -- --points=2
shaped points-1001 1001 "$header4" 10000 5e+06 -- --points 1001
shaped log 1001 "$header4" 10000 5e+06 -- --log
shaped log-5 5 "$header4" 10000 5e+06 -- --log --points 5
shaped phase 1001 "$header6" 10000 5e+06 -- --phase
shaped all 301 "$header6" 10000 5e+06 -- --phase --log --points 301 --csv -
shaped options-first 3 "$header4" 10000 5e+06 -- --points 3 --csv -

# 1001 linear points are the classic frequencies and values (the last point
# is f_max itself); --phase only adds columns.
head -1001 "$work/points-1001.csv" | cmp -s - <(head -1001 "$work/default.csv") ||
  fail "--points 1001 differs from the default sweep"
cut -d, -f1-4 "$work/phase.csv" | cmp -s - "$work/points-1001.csv" || fail "--phase changed the first columns"
# Log spacing: equal ratios between neighbours.
awk -F, 'NR > 2 { r = $1 / f; if (NR > 3 && (r / q > 1 + 1e-12 || r / q < 1 - 1e-12)) bad = 1; q = r }
         NR > 1 { f = $1 } END { exit bad }' "$work/log.csv" || fail "--log ratios differ"
# The phase is unwrapped (neighbours within half a turn) and goes past atan2's
# range; the delay is positive and peaks just below the 1 MHz band edge.
awk -F, 'NR > 2 && ($5 - p > 180 || p - $5 > 180) { bad = 1 } NR > 1 { p = $5; if ($5 > top) top = $5;
         if ($6 <= 0) bad = 1; if ($6 > peak) { peak = $6; at = $1 } }
         END { exit bad || top < 360 || at < 8e5 || at > 1e6 }' "$work/all.csv" ||
  fail "phase or delay columns: $(sed -n 2p "$work/all.csv")"

# The CSV follows the options while -o keeps the classic plot beside it.
if "$kiv" freq "$example" --phase --points 7 --csv "$work/beside.csv" -o "$work/beside.svg" 2>"$work/err"; then
  [ "$(wc -l <"$work/beside.csv")" -eq 8 ] || fail "CSV beside -o: $(wc -l <"$work/beside.csv") lines"
  grep -q "<svg" "$work/beside.svg" || fail "plot beside the shaped CSV"
else
  fail "CSV beside -o: status $? [$(cat "$work/err")]"
fi

# Usage errors: status 2 and one line that names the problem.
zero=$work/zero.kiv
printf 'begin element\nR 1 1 2\nC 1e-9 2 0\nend\nbegin freq\nf_min 0\nf_max 1e6\noutput_node 2\nend\n' >"$zero"
while IFS='|' read -r name message args; do
  # shellcheck disable=SC2086
  "$kiv" $args >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" -eq 2 ] || fail "$name: status $status"
  [ "$(cat "$work/err")" = "kiv: $message (see kiv --help)" ] || fail "$name: [$(cat "$work/err")]"
  [ ! -s "$work/out" ] || fail "$name: wrote output"
done <<EOF2
points-1|--points takes a whole number from 2 to 1000000, not '1'|freq $example --points 1
points-0|--points takes a whole number from 2 to 1000000, not '0'|freq $example --points 0
points-word|--points takes a whole number from 2 to 1000000, not 'x'|freq $example --points x
points-fraction|--points takes a whole number from 2 to 1000000, not '5.5'|freq $example --points 5.5
points-negative|--points takes a whole number from 2 to 1000000, not '-3'|freq $example --points=-3
points-too-many|--points takes a whole number from 2 to 1000000, not '1000001'|freq $example --points 1000001
points-overflow|--points takes a whole number from 2 to 1000000, not '99999999999'|freq $example --points 99999999999
points-missing|missing value after '--points'|freq $example --points
log-from-zero|--log needs f_min and f_max above 0; the file has f_min 0, f_max 1e+06|freq $zero --log
wave|--points, --log and --phase belong to kiv freq|wave $example --phase
plot-without-csv|--points, --log and --phase shape the CSV: give --csv PATH with -o|freq $example --log -o $work/p.png
EOF2
[ ! -e "$work/p.png" ] || fail "plot written after a usage error"
# The same file without --log sweeps linearly from 0 Hz: a phase, no delay there.
"$kiv" freq "$zero" --phase --points 3 >"$work/zero.csv" || fail "linear sweep from 0 Hz"
[ "$(sed -n 2p "$work/zero.csv" | cut -d, -f1,6)" = "0,nan" ] || fail "0 Hz row: $(sed -n 2p "$work/zero.csv")"

# --help describes the options.
"$kiv" --help >"$work/help" || fail "help"
for option in "--points N" "--log" "--phase" "1001 linearly spaced points"; do
  grep -qF -- "$option" "$work/help" || fail "help lacks $option"
done

[ "$failures" -eq 0 ] && echo "freq_sweep: all passed"
exit $((failures > 0))
