#!/usr/bin/env bash
# kiv under Valgrind's memcheck, which sees what the sanitizer build cannot:
# a decision or an output that depends on memory never written. Both
# commands, every output format, and inputs that take the unusual paths
# (infinite and NaN values, the dense fallback of the solver, an odd
# waveform, a message quoting bytes that are not UTF-8).
#
#   bash tests/cli/memcheck.sh KIV ROOT
set -uo pipefail
kiv=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! command -v valgrind >/dev/null; then
  echo "FAIL: valgrind is missing (run scripts/install-deps --test)"
  exit 1
fi

# memcheck NAME STATUS -- ARGS: kiv must end with STATUS and memcheck must
# find nothing (it ends with 99 when it does).
memcheck() {
  local name=$1 status=$2
  shift 3
  valgrind -q --error-exitcode=99 --track-origins=yes "$kiv" "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" -eq "$status" ] || fail "$name: status $got, expected $status: $(head -c 3000 "$work/err")"
}

put() { printf "$1" >"$work/$2"; echo "$work/$2"; }

example=$root/examples/lowpass.kiv
memcheck freq-png 0 -- freq "$example" -o "$work/f.png" --csv "$work/f.csv"
memcheck freq-svg 0 -- freq "$example" -o "$work/f.svg"
memcheck wave-pdf 0 -- wave "$example" -o "$work/w.pdf" --csv "$work/w.csv"
memcheck infinite-f-min 0 -- freq "$root/tests/data/infinite_f_min.kiv" -o "$work/i.png"
f=$(put 'begin element\nR 0 1 2\nL 0 2 3\nC nan 3 0\nR inf 3 0\nend\nbegin freq\nf_min -1e3\nf_max 1e400\nY_max nan\nY_memori -1\noutput_node 3\nend\nbegin hakei\nsampling_period nan\n1e400\n-0\n0x1p3\nend\n' odd.kiv)
memcheck odd-freq 0 -- freq "$f" -o "$work/o.png" --csv "$work/o.csv"
memcheck odd-wave 0 -- wave "$f" -o "$work/o.svg" --csv "$work/o2.csv"
memcheck odd-phase 0 -- freq "$f" --phase --points 5 --csv "$work/o3.csv"
memcheck phase-log 0 -- freq "$root/examples/bandpass.kiv" --phase --log --points 101
f=$(put 'begin freq\nf_min\xff\x83 1\n' bytes.kiv)
memcheck quoted-bytes 1 -- freq "$f"
memcheck missing 1 -- wave "$work/none.kiv"
# The outputs' own paths: a refused clash, a FIFO written into, a symlink
# followed to the file it replaces, and the notice of a missing plot font.
memcheck output-clash 2 -- freq "$example" --csv "$example"
mkfifo "$work/pipe.png"
cat "$work/pipe.png" >/dev/null &
memcheck fifo 0 -- freq "$example" -o "$work/pipe.png"
wait
ln -s "$work/f.csv" "$work/link.csv"
memcheck through-link 0 -- freq "$example" --csv "$work/link.csv"
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/no-fonts.conf"
FONTCONFIG_FILE=$work/no-fonts.conf memcheck missing-font 0 -- freq "$example" -o "$work/nf.png"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "memcheck found nothing"
