#!/bin/bash
# The command line as a table: each argument list, the exit status it gives
# and the first line it prints (on standard output for 0, standard error
# otherwise; a usage error is that one line and nothing else); and --apply
# with an output that takes nothing. Runs with no terminal and no X
# server, so the full-screen program never starts and no real keyboard is
# touched.
#   options.sh TACTIMO
set -euo pipefail
tactimo=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-options.XXXXXX")
trap 'rm -rf "$work"' EXIT
# No X server, desktop or session bus: a home of its own and nothing else
# (lib/private.sh).
. "$(dirname "${BASH_SOURCE[0]}")/../lib/private.sh"
private_env "$work/env"

# here/: no control files. desk/: D1R10.KBS, and desk/inner/: D2R20.KBS.
# desk/shut/ can be entered but not read, desk/barred/ not even entered.
mkdir -p "$work/here" "$work/desk/inner" "$work/desk/shut" "$work/desk/barred"
touch "$work/desk/D1R10.KBS" "$work/desk/inner/D2R20.KBS"
chmod 300 "$work/desk/shut"
chmod 600 "$work/desk/barred"
trap 'chmod 700 "$work/desk/shut" "$work/desk/barred"; rm -rf "$work"' EXIT
cd "$work/here"
# Root reads and enters any folder: the program then runs without the
# capabilities that let it.
unprivileged=()
[ "$(id -u)" != 0 ] || unprivileged=(setpriv --bounding-set -dac_override,-dac_read_search)

usage="usage: tactimo [-C DIR] [--apply]"
none="keyboard: no *.KBS control file found; nothing changed"
desk="keyboard: D1R10.KBS: nothing in this session can take it"
inner="keyboard: D2R20.KBS: nothing in this session can take it"
try="; try 'tactimo --help'"

failed=0
# row STATUS "FIRST LINE" ARGUMENT...
row() {
  local want=$1 first=$2; shift 2
  local status=0
  in_private setsid -w ${unprivileged[@]+"${unprivileged[@]}"} "$tactimo" "$@" </dev/null >"$work/out" 2>"$work/err" || status=$?
  local stream=$work/out
  [ "$want" = 0 ] || stream=$work/err
  local got; got=$(head -n1 "$stream")
  if [ "$status" != "$want" ] || [ "$got" != "$first" ]; then
    echo "FAIL: tactimo $*: exit $status, first line '$got'; wanted $want, '$first'" >&2
    failed=1
  elif [ "$want" = 2 ] && { [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" != 1 ]; }; then
    echo "FAIL: tactimo $*: a usage error is one line on standard error, got:" >&2
    cat "$work/out" "$work/err" >&2
    failed=1
  fi
}

row 0 "$usage"  --help
row 0 "$usage"  --apply --help
row 0 "tactimo 1.0"  --version
row 0 "$none"   --apply
row 0 "$none"   --app
row 0 "$desk"   --apply -C ../desk
row 0 "$desk"   -C ../desk --apply
row 0 "$desk"   -C../desk --apply
row 0 "$desk"   --directory=../desk --apply
row 0 "$desk"   --directory ../desk --apply
row 0 "$desk"   --dir=../desk --apply
row 0 "$desk"   -C "$work/desk" --apply
row 0 "$inner"  -C ../desk -C inner --apply
row 2 "tactimo: cannot enter directory 'missing': No such file or directory"  --apply -C missing
row 2 "tactimo: cannot enter directory 'missing': No such file or directory"  -C missing
row 2 "tactimo: cannot enter directory '../desk/D1R10.KBS': Not a directory"  -C ../desk/D1R10.KBS --apply
row 2 "tactimo: cannot enter directory '': No such file or directory"  -C "" --apply
row 2 "tactimo: cannot enter directory '../desk/barred': Permission denied"  -C ../desk/barred --apply
row 2 "tactimo: cannot enter directory 'barred': Permission denied"  -C ../desk -C barred
# Entered, but not read: the message names the folder as written.
row 1 "tactimo: cannot read directory '../desk/shut': Permission denied"  -C ../desk/shut --apply
row 1 "tactimo: cannot read directory '../desk/shut': Permission denied"  -C ../desk -C shut
row 1 "tactimo: cannot read directory '$work/desk/shut': Permission denied"  -C ../desk -C "$work/desk/shut"
row 2 "tactimo: unknown option '--bogus'$try"  --bogus
row 2 "tactimo: unknown option '--bogus'$try"  --help --bogus
row 2 "tactimo: unknown option '-x'$try"  -x
row 2 "tactimo: option '-C' needs a directory$try"  --apply -C
row 2 "tactimo: option '--directory' needs a directory$try"  --directory
row 2 "tactimo: option '--apply' takes no value$try"  --apply=yes
row 2 "tactimo: unexpected argument 'extra'$try"  --apply extra
row 2 "tactimo: unexpected argument '--apply'$try"  -- --apply
row 2 "tactimo: option '--watch' goes with '--apply'$try"  --watch
row 2 "tactimo: option '--watch' goes with '--apply'$try"  -C ../desk --watch
row 2 "tactimo: option '--watch' takes no value$try"  --apply --watch=yes
# No X server to watch: said before anything is applied.
row 1 "tactimo: --watch keeps an X server's devices, and DISPLAY names none"  --apply --watch -C ../desk


# A report that cannot be written is a failure too.
status=0
in_private setsid -w "$tactimo" --apply </dev/null >/dev/full 2>"$work/err" || status=$?
[ "$status" = 1 ] && [ "$(cat "$work/err")" = "tactimo: cannot write to standard output: No space left on device" ] ||
  { echo "FAIL: --apply >/dev/full: exit $status, $(cat "$work/err")" >&2; failed=1; }

# --help and --version that cannot be written: a failure, said in one line,
# as other command-line tools do.
for option in --help --version; do
  status=0
  in_private setsid -w "$tactimo" $option </dev/null >/dev/full 2>"$work/err" || status=$?
  [ "$status" = 74 ] && [ "$(cat "$work/err")" = "tactimo: cannot write to standard output: No space left on device" ] ||
    { echo "FAIL: $option >/dev/full: exit $status, $(cat "$work/err")" >&2; failed=1; }
done

# A pipe whose reader has gone: the program dies of SIGPIPE (141) as any
# writer to a pipe does; where SIGPIPE is ignored the write fails as on a
# full disk. The reading end is closed before the program starts.
closed_pipe() {   # closed_pipe DEFAULT|IGNORE PROGRAM ARGUMENTS...
  perl -e '$SIG{PIPE} = shift; pipe(my $r, my $w) or die; close $r; open(STDOUT, ">&", $w) or die; exec @ARGV or die' "$@"
}
for option in --help --version --apply; do
  for disposition in DEFAULT IGNORE; do
    status=0
    expected=141 message=
    if [ $disposition = IGNORE ]; then
      expected=74 message="tactimo: cannot write to standard output: Broken pipe"
      [ $option != --apply ] || expected=1
    fi
    closed_pipe $disposition env -i "${private[@]}" setsid -w "$tactimo" $option </dev/null 2>"$work/err" || status=$?
    [ "$status" = $expected ] && [ "$(cat "$work/err")" = "$message" ] ||
      { echo "FAIL: $option into a closed pipe, SIGPIPE $disposition: exit $status, $(cat "$work/err")" >&2; failed=1; }
  done
done

[ "$failed" = 0 ] || exit 1
[ "$(ls -A "$work/here")" = "" ] || { echo "FAIL: files appeared: $(ls -A "$work/here")" >&2; exit 1; }
echo "ok: every argument list gave its exit status and first line"
