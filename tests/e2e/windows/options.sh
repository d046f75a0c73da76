#!/bin/sh
# tactimo.exe's command line without a console, as on Linux: --help and
# --version, the usage errors and their exit code (the Linux program's
# messages, against it too where tools/test has built it beside), -C with
# --apply.
#   options.sh TACTIMO.EXE [LINUX-TACTIMO]   (TACTIMO_WINE set, as for tools/wine)
set -eu
exe=$1 linux=${2:-}
wine=$(cd "$(dirname "$0")/../../.." && pwd)/tools/wine
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-options.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# run ARGS...: standard output in $work/out, standard error in $work/err
# (without Windows' CRs), the exit code in $code.
run() {
  code=0
  (cd "$work" && "$wine" "$exe" "$@" >"$work/out.crlf" 2>"$work/err.crlf") || code=$?
  tr -d '\r' <"$work/out.crlf" >"$work/out"
  tr -d '\r' <"$work/err.crlf" >"$work/err"
}

run --version
[ "$code" = 0 ] && [ "$(cat "$work/out")" = "tactimo 1.0" ] || fail "--version: $code '$(cat "$work/out")'"
run --help
[ "$code" = 0 ] && head -1 "$work/out" | grep -q '^usage: tactimo \[-C DIR\] \[--apply\]' || fail "--help: $code"
# In Windows' terms: the console, the user's profile, the manual beside the
# program; nothing of Linux's; 80 columns at most.
for word in 'console window' '%USERPROFILE%\tactimo' 'TACTIMO.TXT'; do
  grep -qF "$word" "$work/out" || fail "--help does not say '$word'"
done
! grep -nE 'terminal|~/|tactimo\(1\)|\.config' "$work/out" || fail "--help speaks of Linux"
awk 'length > 80 { exit 1 }' "$work/out" || fail "--help has a line over 80 columns"
# Its table and the lines of the keys are the Linux program's.
if [ -n "$linux" ] && [ -x "$linux" ]; then
  "$linux" --help > "$work/linux"
  for from in '^  K ' '^Delay (D):'; do
    sed -n "/$from/,/^\$/p" "$work/out" > "$work/block"
    sed -n "/$from/,/^\$/p" "$work/linux" > "$work/linux-block"
    [ -s "$work/block" ] && cmp -s "$work/block" "$work/linux-block" ||
      { diff "$work/linux-block" "$work/block" >&2; fail "--help's block from '$from' is not the Linux program's"; }
  done
fi
# Each usage error's one line, the Linux program's word for word (checked
# against it too where it is built), exit code 2.
while IFS='|' read -r arguments message; do
  # shellcheck disable=SC2086 # the arguments are words
  run $arguments
  [ "$code" = 2 ] && [ "$(cat "$work/err")" = "tactimo: $message; try 'tactimo --help'" ] ||
    fail "$arguments: $code '$(cat "$work/err")'"
  if [ -n "$linux" ] && [ -x "$linux" ]; then
    # shellcheck disable=SC2086
    linuxerr=$(cd "$work" && "$linux" $arguments 2>&1 >/dev/null) || true
    [ "$linuxerr" = "$(cat "$work/err")" ] || fail "$arguments: '$(cat "$work/err")', on Linux '$linuxerr'"
  fi
done <<'EOF'
--bogus|unknown option '--bogus'
-x|unknown option '-x'
-C|option '-C' needs a directory
--directory|option '--directory' needs a directory
--apply=yes|option '--apply' takes no value
--help=x|option '--help' takes no value
--version=1|option '--version' takes no value
--a=1|option '--a' takes no value
stray|unexpected argument 'stray'
EOF
# --watch keeps X11's devices: refused here, before anything is applied.
run --apply --watch
[ "$code" = 2 ] && grep -q "^tactimo: option '--watch' is for X11 on Linux" "$work/err" && [ ! -s "$work/out" ] ||
  fail "--apply --watch: $code '$(cat "$work/err")'"
run -C nowhere --apply
[ "$code" = 2 ] && grep -q "^tactimo: cannot enter directory 'nowhere': " "$work/err" || fail "-C nowhere: $code '$(cat "$work/err")'"
# -C into a folder with a non-ASCII name, as Windows passes arguments.
mkdir "$work/réglages"
: > "$work/réglages/D2R12.KBS"
run -C réglages --apply
[ "$code" = 0 ] && head -1 "$work/out" | grep -q "^keyboard: delay 750 ms, 6.0 repeats/s" ||
  fail "-C réglages --apply: $code '$(cat "$work/out" "$work/err")'"
# A file takes the report in the OEM code page, as a console would show it
# (437 here): the scale's multiplication sign, which 437 lacks, becomes x.
mkdir "$work/ratios"
: > "$work/ratios/H016V032.MSS"
run -C ratios --apply
[ "$code" = 0 ] && grep -q "^mouse: horizontal 16, vertical 32: pointer scale 0.50 x 0.50: " "$work/out" ||
  fail "-C ratios --apply: $code '$(od -c "$work/out" | head -20)'"
# No console: the full-screen program says so.
run </dev/null
[ "$code" = 1 ] && grep -q "^tactimo: no console" "$work/err" || fail "no console: $code '$(cat "$work/err")'"
echo "ok: the command line"
