#!/usr/bin/env bash
# Where kiv's outputs land, and what is left of every file afterwards: an
# output is never the input, a regular file is replaced only by a complete
# one (no temporary file survives), a FIFO or device is written into and
# never replaced, a path is used byte for byte, and the environment (a
# display that does not answer, a file-size limit, a full disk, missing
# fonts, an interrupt) never ends kiv with a signal or a half-written file.
#
#   bash tests/cli/outputs.sh KIV ROOT
#
# With KIV_OUTPUTS_TABLE=PATH the cases are also written to PATH as the
# rows of a Markdown table (case, exit status, standard error).
set -uo pipefail
kiv=$(realpath "$1")
root=$(realpath "$2")
work=$(mktemp -d)
mounted=""
cleanup() {
  [ -z "$mounted" ] || umount "$mounted" 2>/dev/null
  chmod -R u+rwx "$work"
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
failures=0
table=${KIV_OUTPUTS_TABLE:-/dev/null}
: >"$table"
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cp "$root/examples/lowpass.kiv" in.kiv
cp in.kiv pristine.kiv
"$kiv" freq in.kiv --csv expected.csv || fail "setup: the example does not run"
printf 'old contents\n' >old.txt

# run NAME DESCRIPTION STATUS REGEX -- ARGS...: runs kiv and checks its
# exit status and standard error (empty for "", else an extended regular
# expression to match). Every case must leave the circuit file as it was
# and no temporary file in the folders it wrote to.
run() {
  local name=$1 description=$2 status=$3 expected=$4
  shift 5
  "$kiv" "$@" >stdout 2>stderr
  local got=$?
  check "$name" "$description" "$status" "$expected" "$got"
}

check() {
  local name=$1 description=$2 status=$3 expected=$4 got=$5
  [ "$got" -eq "$status" ] || fail "$name: status $got, expected $status [$(head -c 300 stderr)]"
  if [ -z "$expected" ]; then
    [ ! -s stderr ] || fail "$name: stderr [$(head -c 300 stderr)]"
  else
    grep -Eq -- "$expected" stderr || fail "$name: stderr [$(head -c 300 stderr)]"
  fi
  cmp -s in.kiv pristine.kiv || fail "$name: the circuit file changed"
  leftovers=$(find . -name '.kiv-*' | head -3)
  [ -z "$leftovers" ] || fail "$name: temporary files left: $leftovers"
  rm -f .kiv-*
  local shown
  shown=$(head -c 160 stderr | tr '\n' ' ' | sed 's/|/\\|/g; s/ *$//')
  printf '| %s | %s | %s |\n' "$description" "$got" "${shown:-(nothing)}" >>"$table"
}

is_png() { [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = '211PNG' ]; }

# --- No output names the input --------------------------------------------
ln -s in.kiv link.kiv
ln in.kiv hard.kiv
mkdir sub
cp in.kiv circuit.png
clash='is the circuit file'
run csv-input "\`--csv\` is the circuit file" 2 "$clash" -- freq in.kiv --csv in.kiv
run csv-input-spelled "\`--csv\` is the circuit file by another spelling (\`sub/../in.kiv\`)" 2 "$clash" \
  -- freq in.kiv --csv sub/../in.kiv
run csv-symlink "\`--csv\` is a symlink to the circuit file" 2 "$clash" -- freq in.kiv --csv link.kiv
run input-symlink "the circuit file is read through a symlink, \`--csv\` is its target" 2 "$clash" \
  -- wave link.kiv --csv in.kiv
run csv-hard-link "\`--csv\` is a hard link to the circuit file" 2 "$clash" -- freq in.kiv --csv hard.kiv
run plot-input "\`-o\` is the circuit file (\`circuit.png\`)" 2 "$clash" -- freq circuit.png -o ./circuit.png
cmp -s circuit.png in.kiv || fail "plot-input: the circuit file changed"
"$kiv" freq in.kiv >>in.kiv 2>stderr
check stdout-input "the standard output is appended to the circuit file" 2 "$clash" $?
"$kiv" freq - --csv in.kiv <in.kiv >stdout 2>stderr
check stdin-input "\`-\` reads the circuit file redirected in, \`--csv\` names that file" 2 "$clash" $?
"$kiv" freq in.kiv -o - --format png --csv picture.png >picture.png 2>stderr
check stdout-plot-is-csv "\`-o -\` redirected to the file \`--csv\` names" 2 'are the same file' $?
run csv-is-plot "\`--csv\` and \`-o\` name one new file" 2 'are the same file' \
  -- freq in.kiv --csv same.png -o ./sub/../same.png
[ ! -e same.png ] || fail "csv-is-plot: an output was written"
cp old.txt same.png
ln -s same.png same-link.png
run csv-is-plot-link "\`--csv\` and \`-o\` name one file through a symlink" 2 'are the same file' \
  -- freq in.kiv --csv same.png -o same-link.png
cmp -s same.png old.txt || fail "csv-is-plot-link: the file changed"
# Two outputs into one pipe would reach its reader run together.
"$kiv" freq in.kiv --csv /dev/stdout -o - --format png 2>stderr | cat >mixed.out
check pipe-twice "\`--csv /dev/stdout -o - --format png\` into a pipe" 2 'are the same pipe' "${PIPESTATUS[0]}"
[ ! -s mixed.out ] || fail "pipe-twice: the pipe's reader got $(wc -c <mixed.out) bytes"
ln -s /dev/stdout stdout-link.png
"$kiv" freq in.kiv --csv - -o stdout-link.png 2>stderr | cat >mixed.out
check pipe-link "\`--csv - -o\` a symlink to \`/dev/stdout\`, into a pipe" 2 'are the same pipe' "${PIPESTATUS[0]}"
[ ! -s mixed.out ] || fail "pipe-link: the pipe's reader got $(wc -c <mixed.out) bytes"
mkfifo both.fifo
ln -s both.fifo both-fifo.png
# (A kiv that took them would wait for a reader: the timeout ends it.)
timeout 20 "$kiv" freq in.kiv --csv both.fifo -o both-fifo.png >stdout 2>stderr
check fifo-twice "\`--csv\` a FIFO, \`-o\` a symlink to it" 2 'are the same pipe' $?
[ -p both.fifo ] || fail "fifo-twice: the FIFO was replaced"
ln -s /dev/null same-null.png
run both-null "\`--csv /dev/null -o\` a symlink to it (no file to lose)" 0 "" \
  -- freq in.kiv --csv /dev/null -o same-null.png
[ -c /dev/null ] || fail "both-null: /dev/null is no longer a device"

# --- Regular files are replaced whole --------------------------------------
cp old.txt kept.csv
chmod 640 kept.csv
run replace-csv "\`--csv\` over an existing file" 0 "" -- freq in.kiv --csv kept.csv
cmp -s kept.csv expected.csv || fail "replace-csv: wrong contents"
[ "$(stat -c %a kept.csv)" = 640 ] || fail "replace-csv: mode $(stat -c %a kept.csv), expected 640"
(umask 027 && "$kiv" freq in.kiv --csv new.csv)
[ "$(stat -c %a new.csv)" = 640 ] || fail "new-csv: mode $(stat -c %a new.csv) under umask 027"
cp old.txt target.csv
ln -s target.csv via-link.csv
run replace-through-link "\`--csv\` is a symlink to a regular file" 0 "" -- freq in.kiv --csv via-link.csv
[ -L via-link.csv ] || fail "replace-through-link: the symlink was replaced"
cmp -s target.csv expected.csv || fail "replace-through-link: the target was not written"
name=$'bad\xff.png'
run non-utf8 "\`-o\` a name that is not UTF-8 (\`bad\\\\xff.png\`)" 0 "" -- freq in.kiv -o "$name" --csv $'bad\xfe.csv'
is_png "$name" || fail "non-utf8: no picture under the exact name"
cmp -s $'bad\xfe.csv' expected.csv || fail "non-utf8: no CSV under the exact name"
[ ! -e $'bad\xef\xbf\xbd.png' ] || fail "non-utf8: the name was changed"

# --- FIFOs and devices are written into ------------------------------------
mkfifo pipe.png
timeout 60 cat pipe.png >from-pipe.png &
reader=$!
run fifo "\`-o\` an existing FIFO with a reader" 0 "" -- freq in.kiv -o pipe.png
wait "$reader"
[ -p pipe.png ] || fail "fifo: the FIFO was replaced"
is_png from-pipe.png || fail "fifo: the reader got no picture"
ln -s /dev/null null-link.png
run device-link "\`-o\` a symlink to \`/dev/null\`" 0 "" -- freq in.kiv -o null-link.png --csv /dev/null
[ -L null-link.png ] && [ -c /dev/null ] || fail "device-link: a device node or its link was replaced"
"$kiv" freq in.kiv --csv /dev/stdout >through-stdout.csv 2>stderr
check dev-stdout "\`--csv /dev/stdout\`, redirected to a file" 0 "" $?
cmp -s through-stdout.csv expected.csv || fail "dev-stdout: wrong contents"

# --- Failed writes leave the old file whole --------------------------------
cp old.txt limited.csv
(ulimit -f 16 && exec "$kiv" freq in.kiv --csv limited.csv >stdout 2>stderr)
check file-size-limit "\`--csv\` under a file-size limit (\`ulimit -f 16\`)" 1 'File too large' $?
cmp -s limited.csv old.txt || fail "file-size-limit: the old file changed"
(ulimit -f 16 && exec "$kiv" freq in.kiv >stdout 2>stderr)
check stdout-size-limit "the CSV on a standard output under a file-size limit" 1 'File too large' $?
mkdir full
if mount -t tmpfs -o size=16k tmpfs full 2>/dev/null; then
  mounted=$work/full
  cp old.txt full/kept.csv
  run full-disk "\`--csv\` on a full filesystem (16 KiB tmpfs)" 1 'No space left on device' \
    -- freq in.kiv --csv full/kept.csv
  cmp -s full/kept.csv old.txt || fail "full-disk: the old file changed"
  [ -z "$(find full -name '.kiv-*')" ] || fail "full-disk: a temporary file was left"
  cp old.txt together.png
  run full-disk-together "\`-o\` an existing file, \`--csv\` on a full filesystem" 1 \
    'No space left on device' -- freq in.kiv -o together.png --csv full/kept.csv
  cmp -s together.png old.txt || fail "full-disk-together: the picture was replaced"
  [ -z "$(find full -name '.kiv-*')" ] || fail "full-disk-together: a temporary file was left"
  umount full && mounted=""
  # No inode left for the temporary file: the old file must not be
  # rewritten in place instead (it would be cut short).
  mount -t tmpfs -o size=1m,nr_inodes=2 tmpfs full && mounted=$work/full
  cp old.txt full/kept.csv
  run no-inodes "\`--csv\` on a filesystem without a free inode" 1 'No space left on device' \
    -- freq in.kiv --csv full/kept.csv
  cmp -s full/kept.csv old.txt || fail "no-inodes: the old file changed"
  umount full && mounted=""
else
  echo "skipped full-disk: cannot mount a tmpfs here (needs root)"
fi
# Several outputs succeed or fail together: the one that cannot be written
# leaves the other's old file whole.
cp old.txt together.csv
run together-picture "\`--csv\` an existing file, \`-o\` into a missing folder" 1 \
  'cannot write /nonexistent/d/x.png: No such file or directory' \
  -- freq in.kiv --csv together.csv -o /nonexistent/d/x.png
cmp -s together.csv old.txt || fail "together-picture: the CSV was replaced"
cp old.txt together.png
"$kiv" freq in.kiv -o together.png --csv - >/dev/full 2>stderr
check together-stdout "\`-o\` an existing file, the CSV on a full standard output" 1 \
  'cannot write the standard output: No space left on device' $?
cmp -s together.png old.txt || fail "together-stdout: the picture was replaced"
"$kiv" --help >/dev/full 2>stderr
check help-full "\`--help\` to \`/dev/full\`" 1 'cannot write the standard output' $?
"$kiv" --version >/dev/full 2>stderr
check version-full "\`--version\` to \`/dev/full\`" 1 'cannot write the standard output' $?

# A folder that takes no new file: a writable file in it is written in place.
# The runs are another user's, nobody's, who may not be able to enter the
# checkout (a clone in /root, a mktemp -d folder): it runs a copy of kiv and
# its window library in the work folder, if it can reach that.
nobody_reaches_work() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$work/bin/kiv" 2>/dev/null
}
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null; then
  echo "skipped locked-folder: needs root and setpriv"
elif ! { mkdir bin && cp "$kiv" "$(dirname "$kiv")/libkiv_gui.so" bin/ && chmod 755 "$work" bin &&
  nobody_reaches_work; }; then
  echo "skipped locked-folder: the user nobody cannot reach $work (a folder above it is closed)"
else
  mkdir locked
  cp old.txt locked/open.png
  cp old.txt locked/closed.csv
  chmod 666 locked/open.png
  chmod 644 locked/closed.csv
  chmod 555 locked
  chmod 644 in.kiv
  as_nobody() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$work/bin/kiv" "$@"; }
  as_nobody freq in.kiv -o locked/open.png >stdout 2>stderr
  check locked-folder "\`-o\` a writable file in a folder without write permission" 0 "" $?
  is_png locked/open.png || fail "locked-folder: the picture was not written in place"
  as_nobody freq in.kiv --csv locked/closed.csv >stdout 2>stderr
  check locked-file "\`--csv\` a read-only file in a folder without write permission" 1 \
    'in place: Permission denied' $?
  cmp -s locked/closed.csv old.txt || fail "locked-file: the file changed"
  # A window library the user may not reach: the loader gives the reason.
  chmod 700 bin
  as_nobody freq in.kiv -o nobody.png >stdout 2>stderr
  check unreachable-library "\`-o\` by a user who may not enter the folder of kiv's window library" 1 \
    "^kiv: cannot load the window library $work/bin/libkiv_gui.so: Permission denied\$" $?
  chmod 755 bin
fi

# --- Standard output makes no file ----------------------------------------
# `-o -` hands the rendered bytes straight to standard output: nothing is
# made in the temporary folder (an interrupt could leave it there), and a
# temporary folder that is missing does not matter. (Qt makes its runtime
# folder in TMPDIR when a session names none; a desktop session does.)
"$kiv" freq in.kiv -o plot-file.png 2>/dev/null || fail "setup: -o plot-file.png"
mkdir empty-tmp runtime
chmod 700 runtime
for tmp in empty-tmp missing-tmp; do
  TMPDIR=$PWD/$tmp XDG_RUNTIME_DIR=$PWD/runtime "$kiv" freq in.kiv -o - --format png >stdout 2>stderr
  check "stdout-plot-$tmp" "\`-o -\` with TMPDIR $tmp" 0 "" $?
  cmp -s stdout plot-file.png || fail "stdout-plot-$tmp: the picture differs from -o plot-file.png"
done
[ -z "$(ls -A empty-tmp)" ] || fail "stdout-plot: files left in TMPDIR: $(ls -A empty-tmp)"
[ ! -e missing-tmp ] || fail "stdout-plot: the missing TMPDIR was made"

# --- Concurrent writers and interrupts -------------------------------------
sed 's/^R 50 3 0$/R 75 3 0/' in.kiv >other.kiv
"$kiv" freq other.kiv --csv other.csv
cmp -s other.csv expected.csv && fail "setup: the two circuits give the same CSV"
mixed=0
for try in $(seq 20); do
  "$kiv" freq in.kiv --csv race.csv 2>/dev/null &
  first=$!
  "$kiv" freq other.kiv --csv race.csv 2>/dev/null
  wait "$first"
  cmp -s race.csv expected.csv || cmp -s race.csv other.csv || mixed=$((mixed + 1))
done
[ "$mixed" -eq 0 ] || fail "concurrent: $mixed of 20 runs left a file that is neither output"
printf '| two runs writing one `--csv` at once, 20 times | 0 | (nothing); the file is always one complete output |\n' >>"$table"

# An interrupt while the output is being written (held there by strace,
# which delays the flush to disk): the run ends by the signal, the old file
# stays whole and the temporary file is gone. A background job starts with
# SIGINT ignored; env gives it back its default, as a terminal would.
if ! command -v strace >/dev/null; then
  fail "strace is missing (run scripts/install-deps)"
elif ! strace -o /dev/null true 2>/dev/null; then
  echo "skipped interrupts: strace may not trace here (no ptrace permission)"
else
  for signal in INT TERM HUP QUIT PIPE USR1; do
    for output in --csv -o; do
      cp old.txt interrupted.png
      # (SIGQUIT dumps no core here.)
      (ulimit -c 0 && exec env --default-signal=INT strace -f -o /dev/null -e trace=fsync \
        -e inject=fsync:delay_enter=2000000 "$kiv" freq in.kiv "$output" interrupted.png 2>/dev/null) &
      tracer=$!
      for _ in $(seq 100); do
        [ -n "$(find . -name '.kiv-*')" ] && break
        sleep 0.05
      done
      [ -n "$(find . -name '.kiv-*')" ] || fail "interrupt $signal $output: no temporary file to interrupt"
      kill -"$signal" "$(pgrep -P "$tracer")"
      wait "$tracer"
      cmp -s interrupted.png old.txt || fail "interrupt $signal $output: the old file changed"
      [ -z "$(find . -name '.kiv-*')" ] || fail "interrupt $signal $output: a temporary file was left"
      rm -f .kiv-*
    done
  done
  printf '| SIG%s while `--csv` or `-o` is being written | killed by the signal | (nothing); the old file whole, no temporary file |\n' "INT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1" >>"$table"
fi

# --- The environment of a picture export -----------------------------------
# Every one gives the same picture as a clean environment.
env -u DISPLAY -u WAYLAND_DISPLAY "$kiv" freq in.kiv -o reference.png
for environment in DISPLAY=:99 WAYLAND_DISPLAY=wayland-99 QT_QPA_PLATFORM=xcb \
  "QT_QPA_PLATFORM=wayland DISPLAY=:99" "QT_SCALE_FACTOR=1000 QT_FONT_DPI=100000" \
  "QT_FATAL_WARNINGS=1 QT_QPA_PLATFORMTHEME=gtk3"; do
  rm -f display.png
  # shellcheck disable=SC2086  # the assignments are words
  env -u DISPLAY -u WAYLAND_DISPLAY $environment "$kiv" freq in.kiv -o display.png >stdout 2>stderr
  check "environment $environment" "\`-o\` with \`$environment\`" 0 "" $?
  cmp -s display.png reference.png || fail "environment $environment: not the same picture"
done
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >no-fonts.conf
FONTCONFIG_FILE=$work/no-fonts.conf "$kiv" freq in.kiv -o fonts.png >stdout 2>stderr
check missing-font "\`-o\` without the plot font (an empty fontconfig)" 0 \
  'Noto Sans CJK JP.*fonts-noto-cjk' $?
is_png fonts.png || fail "missing-font: no picture"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "every output case holds"
