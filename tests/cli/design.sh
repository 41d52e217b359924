#!/usr/bin/env bash
# kiv design end to end: the file it writes reads clean and has the response
# asked for; every wrong or impossible request is one sentence, status 2,
# and writes nothing.
set -uo pipefail
kiv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")  # the test works in its own folder
root=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd "$work" || exit 1

# --- the seventh-order Chebyshev: clean, and 10 log10(1 + eps^2 T7^2(f/fc)) ---
"$kiv" design lowpass --response chebyshev --ripple 0.1 --order 7 --cutoff 1MHz -o c7.kiv \
  >out 2>err || fail "c7: status $?: $(cat err)"
[ -s out ] || [ -s err ] && fail "c7: printed [$(cat out err)]"
"$kiv" check c7.kiv >out 2>err
status=$?
[ "$status" -eq 0 ] && [ ! -s err ] || fail "c7: kiv check status $status: $(cat err)"
# The sweep the file holds, widened to 50 kHz ... 20 MHz on a log axis.
sed -e 's/^  f_min .*/  f_min 50e3/' -e 's/^  f_max .*/  f_max 20e6/' c7.kiv >c7wide.kiv
"$kiv" freq c7wide.kiv --points 2001 --log --csv c7.csv 2>err || fail "c7: kiv freq: $(cat err)"
python3 - c7.csv <<'PY' || fail "c7: the level departs from the Chebyshev loss"
import csv, math, sys
eps2 = 10 ** (0.1 / 10) - 1
def t7(x):
    return math.cos(7 * math.acos(x)) if x <= 1 else math.cosh(7 * math.acosh(x))
worst = 0.0
rows = list(csv.DictReader(open(sys.argv[1])))
assert len(rows) == 2001, len(rows)
for row in rows:
    f = float(row["frequency_hz"])
    expected = 10 * math.log10(1 + eps2 * t7(f / 1e6) ** 2)
    worst = max(worst, abs(float(row["level_db"]) - expected))
print("c7: largest departure %.3g dB" % worst)
sys.exit(0 if worst <= 1e-6 else 1)
PY

# --- the file: read back, header, sections ---
grep -q '^# response: Chebyshev, order 7, ripple 0.1 dB$' c7.kiv || fail "c7: header"
grep -q '^  output_node ' c7.kiv || fail "c7: no output_node"
grep -q '^  gain_hosei  6.020599913279624$' c7.kiv || fail "c7: gain_hosei $(grep gain_hosei c7.kiv)"
# Standard output takes the same bytes as a file.
"$kiv" design lowpass --response chebyshev --ripple 0.1 --order 7 --cutoff 1e6 -o - >c7-stdout.kiv ||
  fail "-o -: status $?"
cmp -s c7.kiv c7-stdout.kiv || fail "-o - differs from the file"
"$kiv" design lowpass --response chebyshev --ripple 0.1 --order 7 --cutoff 1meg >c7-default.kiv ||
  fail "no -o: status $?"
cmp -s c7.kiv c7-default.kiv || fail "without -o the file differs (1meg against 1MHz)"

# The README's first filter is examples/lowpass3.kiv, byte for byte.
"$kiv" design lowpass --response butterworth --order 3 --cutoff 1MHz -o lowpass3.kiv ||
  fail "lowpass3: status $?"
cmp -s lowpass3.kiv "$root/examples/lowpass3.kiv" || fail "examples/lowpass3.kiv is not what kiv design writes"

# Outputs go through the shared writer: a device is written into, a file
# that cannot be made is status 1 with the writer's message.
"$kiv" design lowpass --response butterworth --order 20 --cutoff 1MHz -o /dev/null >out 2>err ||
  fail "-o /dev/null: status $?: $(cat err)"
"$kiv" design lowpass --response butterworth --order 3 --cutoff 1MHz -o no/such/dir.kiv >out 2>err
status=$?
[ "$status" -eq 1 ] && grep -q '^kiv: cannot write no/such/dir.kiv' err ||
  fail "unwritable -o: status $status, [$(cat err)]"

# --- stock values: every L and C in the series, the report beside ---
"$kiv" design lowpass --response butterworth --order 5 --cutoff 1MHz --values E24 -o e24.kiv \
  >report 2>err || fail "E24: status $?: $(cat err)"
"$kiv" check e24.kiv || fail "E24: kiv check"
python3 - e24.kiv report <<'PY' || fail "E24: values off the series or report incomplete"
import sys
e24 = [1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
       3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1]
text = open(sys.argv[1]).read().split("begin element\n")[1].split("end\n")[0]
values = [line.split() for line in text.splitlines()]
lc = [v for v in values if v[0] in "LC"]
assert len(lc) == 5, values
for kind, value, a, b in lc:
    mantissa, exponent = ("%.3e" % float(value)).split("e")
    assert float(mantissa) in e24, value
    assert len(value) <= 8, value  # written as the series value, not a long double
report = open(sys.argv[2]).read()
assert sum(1 for l in report.splitlines() if l[:2] in ("L ", "C ") and " -> " in l) == 5, report
assert "in the pass band" in report, report
PY

# --- least order: an even Chebyshev least order between equal terminations ---
"$kiv" design lowpass --response chebyshev --ripple 0.1 --cutoff 1MHz --stopband 2MHz \
  --attenuation 60 -o least.kiv >out 2>err || fail "least: status $?: $(cat err)"
grep -q '^kiv: note: ' err || fail "least: no note on standard error: [$(cat err)]"
grep -q '^# note: ' least.kiv || fail "least: no note in the header"
grep -q '^# asked: at least 60 dB at 2 MHz; least order 8$' least.kiv || fail "least: header"
grep -q '^# response: Chebyshev, order 9' least.kiv || fail "least: not the next odd order"
"$kiv" design lowpass --cutoff 1MHz --stopband 2MHz --attenuation 60 --ripple 0.1 \
  --least-orders >table 2>err || fail "least-orders: status $?"
grep -q '^Butterworth  10 ' table || fail "least-orders: Butterworth row [$(cat table)]"

# --- refusals: status 2, one sentence, nothing written ---
# refuse SENTENCE -- ARGS...   (SENTENCE "*": any one line beginning "kiv: ")
refuse() {
  local sentence=$1
  shift 2
  printf 'old\n' >kept.kiv
  "$kiv" design "$@" -o kept.kiv >out 2>err
  local status=$?
  [ "$status" -eq 2 ] || fail "[$*]: status $status"
  [ -s out ] && fail "[$*]: wrote to standard output"
  [ "$(cat kept.kiv)" = old ] || fail "[$*]: the output file changed"
  [ "$(wc -l <err)" -eq 1 ] || fail "[$*]: not one line: [$(cat err)]"
  if [ "$sentence" = "*" ]; then
    grep -q '^kiv: ' err || fail "[$*]: [$(cat err)]"
  else
    [ "$(cat err)" = "kiv: $sentence" ] || fail "[$*]: [$(cat err)]"
  fi
  # Without -o too: nothing on standard output.
  "$kiv" design "$@" >out 2>/dev/null
  [ -s out ] && fail "[$*] without -o: wrote to standard output"
  ls | grep -q '^\.kiv_' && fail "[$*]: a temporary file was left"
}
lp="lowpass --response butterworth --order 3 --cutoff 1MHz"
refuse "bandpass needs its band: --center F and --bandwidth F" -- \
  bandpass --response butterworth --order 3
refuse "bandstop needs its band: --center F and --bandwidth F" -- \
  bandstop --response butterworth --order 3 --center 1MHz
refuse "lowpass needs --cutoff F" -- lowpass --response butterworth --order 3
refuse "--cutoff belongs to lowpass and highpass; bandpass takes --center and --bandwidth" -- \
  bandpass --response butterworth --order 3 --cutoff 1MHz --center 1MHz --bandwidth 100k
refuse "--center and --bandwidth belong to bandpass and bandstop; highpass takes --cutoff" -- \
  highpass --response butterworth --order 3 --cutoff 1MHz --bandwidth 100k
refuse "--ripple: '0': a ripple must be above zero (see kiv design --help)" -- \
  lowpass --response chebyshev --ripple 0 --order 3 --cutoff 1MHz
refuse "--ripple: '-0.5': a ripple must be above zero (see kiv design --help)" -- \
  lowpass --response chebyshev --ripple -0.5 --order 3 --cutoff 1MHz
refuse "a Chebyshev response needs --ripple DB, the pass band's ripple, above 0" -- \
  lowpass --response chebyshev --order 3 --cutoff 1MHz
refuse "--ripple belongs to chebyshev and elliptic; a Butterworth response has none" -- \
  $lp --ripple 0.5
refuse "--order takes a whole number from 1 to 20, not '0' (see kiv design --help)" -- \
  lowpass --response butterworth --order 0 --cutoff 1MHz
refuse "--order takes a whole number from 1 to 20, not '21' (see kiv design --help)" -- \
  lowpass --response butterworth --order 21 --cutoff 1MHz
refuse "--order takes a whole number from 1 to 20, not '3.5' (see kiv design --help)" -- \
  lowpass --response butterworth --order 3.5 --cutoff 1MHz
refuse "the stop-band edge 500 kHz lies in the pass band of this lowpass filter" -- \
  lowpass --response butterworth --cutoff 1MHz --stopband 500k --attenuation 40
refuse "the stop-band edge 2 MHz lies in the pass band of this highpass filter" -- \
  highpass --response butterworth --cutoff 1MHz --stopband 2MHz --attenuation 40
refuse "the stop-band edge 10.2 MHz lies in the pass band of this bandpass filter" -- \
  bandpass --response butterworth --center 10MHz --bandwidth 1MHz --stopband 10.2MHz --attenuation 40
refuse "the stop-band edge 12 MHz lies in the pass band of this bandstop filter" -- \
  bandstop --response butterworth --center 10MHz --bandwidth 1MHz --stopband 12MHz --attenuation 40
refuse "give either --order N or --stopband F with --attenuation DB, not both" -- \
  $lp --stopband 2MHz --attenuation 40
refuse "give --order N, or --stopband F with --attenuation DB for the least order" -- \
  lowpass --response butterworth --cutoff 1MHz
refuse "--stopband needs --attenuation DB, the least attenuation there" -- \
  lowpass --response butterworth --cutoff 1MHz --stopband 2MHz
refuse "--attenuation with --order belongs to elliptic; a Butterworth response takes it with --stopband" -- \
  $lp --attenuation 40
refuse "an elliptic response needs --attenuation DB, the stop band's least attenuation, above the ripple (0.5 dB)" -- \
  lowpass --response elliptic --ripple 0.5 --order 5 --cutoff 1MHz
refuse "no Bessel order up to 20 gives 100 dB at 1.1 MHz" -- \
  lowpass --response bessel --cutoff 1MHz --stopband 1.1MHz --attenuation 100
refuse "these frequencies and terminations would need an L of 0, out of the range of a number in the file" -- \
  bandpass --response butterworth --order 3 --center 1e200 --bandwidth 1
refuse "--cutoff: '1mhz': a lower-case m would mean milli, which makes no sense for a frequency; write M or meg for mega (see kiv design --help)" -- \
  lowpass --response butterworth --order 3 --cutoff 1mhz
refuse "*" -- lowpass --response butterworth --order 3 --cutoff 1MHzz
refuse "*" -- lowpass --response butterworth --order 3 --cutoff 1,5MHz
refuse "--rs: '0': a resistance must be above zero (see kiv design --help)" -- $lp --rs 0
refuse "--rl: '-50': a resistance must be above zero (see kiv design --help)" -- $lp --rl -50
refuse "--values takes E6, E12, E24, E48, E96 or E192, not 'E25' (see kiv design --help)" -- \
  $lp --values E25
refuse "--first takes shunt or series, not 'middle' (see kiv design --help)" -- $lp --first middle
refuse "--response takes butterworth, chebyshev, bessel, elliptic or legendre, not 'gauss' (see kiv design --help)" -- \
  lowpass --response gauss --order 3 --cutoff 1MHz
refuse "kiv design needs --response butterworth, chebyshev, bessel, elliptic or legendre (see kiv design --help)" -- \
  lowpass --order 3 --cutoff 1MHz
refuse "the type must be lowpass, highpass, bandpass or bandstop, not 'notch' (see kiv design --help)" -- \
  notch --response butterworth --order 3 --cutoff 1MHz
refuse "'--cutoff' is given twice (see kiv design --help)" -- $lp --cutoff 2MHz
refuse "unknown option '--quiet' for kiv design (see kiv design --help)" -- $lp --quiet
refuse "--form belongs to elliptic" -- $lp --form c
refuse "--keep belongs to the least order (--stopband) (see kiv design --help)" -- $lp --keep edge
# Terminations an even-order Chebyshev cannot join: the synthesis's sentence.
refuse "*" -- lowpass --response chebyshev --ripple 0.1 --order 4 --cutoff 1MHz
# A least order of 20 the terminations cannot join: no other order is offered
# (19 misses the requirement, 21 is past the limit).
refuse "*" -- lowpass --response chebyshev --ripple 0.1 --cutoff 1MHz --stopband 1.05MHz \
  --attenuation 31
grep -q "order 19" err && fail "least order 20: offers order 19: $(cat err)"
# --least-orders writes no file.
printf 'old\n' >kept.kiv
"$kiv" design lowpass --cutoff 1MHz --stopband 2MHz --attenuation 60 --least-orders -o kept.kiv \
  >out 2>err
[ $? -eq 2 ] && [ ! -s out ] && [ "$(cat kept.kiv)" = old ] || fail "--least-orders with -o"

# --- help documents every option ---
"$kiv" design --help >help || fail "help: status $?"
for option in --response --order --stopband --attenuation --cutoff --center --bandwidth --ripple \
  --rs --rl --first --values --form --keep --least-orders -o; do
  grep -q -- "  $option" help || fail "help: $option undocumented"
done
grep -q -- "-3.01 dB" help || fail "help: the cut-off's meaning"
"$kiv" --help | grep -q "kiv design" || fail "kiv --help does not name kiv design"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "design: all passed"
