#!/usr/bin/env bash
# A long run of the command line: on a terminal it shows a progress line
# with the time left (never in the CSV, nothing when standard error is not
# a terminal), and an interrupt or a termination ends it at once, by the
# signal, leaving no output behind and the old file whole.
#
#   bash tests/cli/long_runs.sh KIV ROOT
set -uo pipefail
kiv=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A star of 300 leaves around node 2: every row fills in, so that each
# solution takes milliseconds; with 100000 samples the waveform needs 50001
# of them, minutes of work reported in small steps.
{
  printf 'begin element\nR 50 1 2\nC 1e-9 2 0\n'
  for ((leaf = 3; leaf <= 302; leaf++)); do printf 'L 1e-6 2 %d\n' "$leaf"; done
  printf 'R 75 302 0\nend\nbegin freq\noutput_node 302\nend\n'
  printf 'begin hakei\nsampling_period 0.01\n'
  yes 1 | head -n 100000
  printf 'end\n'
} >star.kiv

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, polled.
wait_for() {
  local limit=$(($1 * 20))
  shift
  for ((i = 0; i < limit; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# --- SIGINT and SIGTERM during the sweep ----------------------------------

# A background job of a script starts with SIGINT ignored; env gives it
# back its default, as a terminal would.
for signal in INT TERM; do
  printf 'old contents\n' >old.csv
  env --default-signal=INT "$kiv" wave star.kiv --csv old.csv 2>stderr.txt &
  pid=$!
  sleep 1  # well inside the sweep
  sent=$EPOCHREALTIME
  kill -"$signal" "$pid"
  wait "$pid"
  status=$?
  ended=$EPOCHREALTIME
  expected=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$expected" ] || fail "SIG$signal: status $status, not $expected"
  # At once: the second thread must not hold the process up.
  awk -v s="$sent" -v e="$ended" 'BEGIN { exit !(e - s < 1.0) }' ||
    fail "SIG$signal: ended $(awk -v s="$sent" -v e="$ended" 'BEGIN { print e - s }') s after the signal"
  [ "$(cat old.csv)" = "old contents" ] || fail "SIG$signal: the old file changed"
  left=$(ls -A | grep -v -x -e star.kiv -e old.csv -e stderr.txt)
  [ -z "$left" ] || fail "SIG$signal: left behind: $left"
  if grep -q 'done' stderr.txt; then
    fail "SIG$signal: a progress line with standard error not a terminal: $(cat stderr.txt)"
  fi
done

# --- the progress line on a terminal ----------------------------------------

if command -v script >/dev/null; then
  # script gives kiv a terminal; the CSV goes to a file.
  script -qfec "$kiv wave star.kiv --csv progress.csv" /dev/null >typescript.txt 2>&1 &
  pid=$!
  wait_for 30 grep -q 'left' typescript.txt || fail "no progress line within 30 s"
  kill -TERM "$pid"  # script ends kiv too
  wait "$pid"
  line=$(tr '\r' '\n' <typescript.txt | grep -m1 'left')
  [[ "$line" =~ ^kiv:\ [0-9]+%\ done,\ about\ [0-9].*\ left$ ]] ||
    fail "progress line reads '$line'"
  [ ! -e progress.csv ] || fail "the stopped run left progress.csv"

  # A quick run on a terminal shows nothing, and the CSV never has the line.
  script -qfec "$kiv freq $2/examples/lowpass.kiv --csv quick.csv" /dev/null >quick.txt 2>&1 ||
    fail "quick run on a terminal"
  [ ! -s quick.txt ] || fail "a quick run printed '$(cat quick.txt)'"
  grep -q 'done' quick.csv && fail "the CSV holds a progress line"
else
  echo "script (util-linux) is missing: the terminal is not checked"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "long runs: interrupted at once, progress line on a terminal only"
