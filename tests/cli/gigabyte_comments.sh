#!/usr/bin/env bash
# A circuit file of a gigabyte of comments followed by a circuit, streamed
# through a pipe: kiv reads it to its end in constant memory and gives the
# same sweep as the circuit alone.
#
#   bash tests/cli/gigabyte_comments.sh KIV ROOT [BYTES]
set -uo pipefail
kiv=$1
root=$2
bytes=${3:-1073741824}  # 1 GiB of comment lines
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Peak resident memory (kB) and exit status of a command, by GNU time.
measure() { /usr/bin/time -f '%M' -o "$work/rss" "$@"; }

example=$root/examples/lowpass.kiv
measure "$kiv" freq "$example" --csv "$work/alone.csv" || fail "the example alone"
alone_rss=$(cat "$work/rss")

# 64-byte comment lines, 16 Mi of them for a gigabyte.
comment=$(printf '#%062d' 0)
start=$(date +%s)
{ yes "$comment" | head -c "$bytes"; cat "$example"; } |
  measure "$kiv" freq /dev/stdin --csv "$work/streamed.csv"
status=$?
seconds=$(($(date +%s) - start))
streamed_rss=$(cat "$work/rss")

[ "$status" -eq 0 ] || fail "status $status"
cmp -s "$work/alone.csv" "$work/streamed.csv" || fail "the sweep differs from the circuit alone"
# The reader holds one line piece at a time: reading a gigabyte may not
# cost more than a few MB over reading the circuit alone.
[ "$streamed_rss" -le $((alone_rss + 8192)) ] ||
  fail "peak memory ${streamed_rss} kB, the circuit alone ${alone_rss} kB"
echo "$bytes bytes of comments in ${seconds} s, peak ${streamed_rss} kB (circuit alone ${alone_rss} kB)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "gigabyte check passed"
