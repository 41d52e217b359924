#!/usr/bin/env bash
# kiv freq --summary [--at F,...] against a 50-digit reference, its output's
# shape and usage errors, and the phase column of coarse sweeps.
set -uo pipefail
kiv=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The values, against mpmath's (tests/cli/lib/summary_reference.py).
if /usr/bin/python3 -c 'import mpmath' 2>/dev/null; then
  for name in butterworth7 bandpass; do
    "$kiv" freq "$root/examples/$name.kiv" --summary --at 2MHz,3meg,150k >"$work/$name.txt" ||
      fail "$name: status $?"
    /usr/bin/python3 "$root/tests/cli/lib/summary_reference.py" "$root/examples/$name.kiv" \
      "$work/$name.txt" || fail "$name: the summary differs from the reference"
  done
else
  echo "SKIP: the 50-digit reference needs python3-mpmath (scripts/install-deps)"
  "$kiv" freq "$root/examples/bandpass.kiv" --summary --at 2MHz,3meg,150k >"$work/bandpass.txt"
fi

# One quantity a line, plain numbers; the levels asked for in the order given.
summary=$work/bandpass.txt
awk '$1 == "attenuation_db_at_hz" { if (NF != 3) exit 1; next } NF != 2 { exit 1 }' "$summary" ||
  fail "a line with another field count: $(cat "$summary")"
grep -q '[kMGµ]Hz\|[0-9][kMGmunp] \|[0-9][kMGmunp]$' "$summary" && fail "an SI prefix: $(cat "$summary")"
[ "$(awk '$1 == "attenuation_db_at_hz" { printf "%s ", $2 }' "$summary")" = "2e+06 3e+06 150000 " ] ||
  fail "the levels' frequencies: $(grep attenuation_db_at_hz "$summary")"
for name in pass_band_low_hz pass_band_high_hz centre_hz bandwidth_hz q ripple_db minimum_db \
  minimum_hz group_delay_peak_s group_delay_peak_hz crossings crossings_complete; do
  grep -q "^$name " "$summary" || fail "no $name line"
done

# --csv PATH writes the CSV beside the summary; usage errors are status 2.
"$kiv" freq "$root/examples/bandpass.kiv" --summary --csv "$work/both.csv" >"$work/both.txt" ||
  fail "summary with --csv: status $?"
cmp -s "$work/both.txt" <(grep -v attenuation_db_at_hz "$summary") || fail "summary with --csv differs"
[ "$(head -1 "$work/both.csv")" = "frequency_hz,attenuation_re,attenuation_im,level_db" ] ||
  fail "the CSV beside the summary"
usage() {
  "$kiv" freq "$root/examples/bandpass.kiv" "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq 2 ] || fail "$*: status $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$*: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$*: wrote to standard output"
}
usage --at 2MHz
usage --summary --at 2mhz
usage --summary --at 2MHz,-1k
usage --summary --at ''
usage --summary --csv -
usage --summary -o - --format png
grep -q "milli" <("$kiv" freq "$root/examples/bandpass.kiv" --summary --at 2m 2>&1) ||
  fail "a lower-case m is refused without the sentence"

# The phase of coarse sweeps: the 999-node ladder (bench/ladder_circuit.h)
# turns thousands of times; 5 and 21 points must agree with 1001 on the
# whole turns, and the phase must never fall (every pole adds delay).
ladder=$work/ladder999.kiv
{
  echo "begin element"
  echo "R 50 1 3"
  for ((node = 3; node <= 999; node += 2)); do
    echo "C 1e-9 $node 0"
    ((node < 999)) && echo "L 2.5e-6 $node $((node + 2))"
  done
  echo "R 50 999 0"
  echo "end"
  echo "begin freq"
  printf '  f_min 1000\n  f_max 10000000\n  Y_max 100\n  Y_memori 10\n  gain_hosei 6.02\n  output_node 999\nend\n'
} >"$ladder"
for points in 5 21 1001; do
  "$kiv" freq "$ladder" --phase --log --points $points --quiet >"$work/phase$points.csv" ||
    fail "ladder --points $points: status $?"
done
awk -F, 'NR > 1 && $5 != "nan" { if ($5 + 0 < last - 1e-6) { print "falls at " $1; exit 1 } last = $5 + 0 }' \
  "$work/phase1001.csv" || fail "the 1001-point phase falls"
for points in 5 21; do
  awk -F, 'NR == FNR { if (FNR > 1) phase[sprintf("%.9g", $1)] = $5; next }
           FNR > 1 { key = sprintf("%.9g", $1)
                     if (!(key in phase)) { print "no row at " $1; bad = 1; next }
                     if ($5 == "nan" && phase[key] == "nan") next
                     d = $5 - phase[key]; if (d < 0) d = -d
                     if (!(d < 1)) { print $1 ": " $5 " against " phase[key]; bad = 1 } }
           END { exit bad }' "$work/phase1001.csv" "$work/phase$points.csv" ||
    fail "$points points: turns differ from 1001 points"
done
awk -F, '$1 + 0 > 3.56e6 && $1 + 0 < 3.575e6 && ($5 < 33900 || $5 > 34100) { exit 1 }' "$work/phase1001.csv" ||
  fail "the phase near 3.567 MHz is not about 33980 degrees"

exit $((failures > 0))
