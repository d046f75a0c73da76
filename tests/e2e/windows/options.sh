#!/bin/sh
# tactimo.exe's command line without a console, as on Linux: --help and
# --version (the same text as the Linux program's, where tools/test has
# built it beside), the usage errors and their exit code, -C with --apply.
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
if [ -n "$linux" ] && [ -x "$linux" ]; then
  "$linux" --help > "$work/linux"
  cmp -s "$work/out" "$work/linux" || { diff "$work/linux" "$work/out" >&2; fail "--help is not the Linux program's"; }
fi
run --bogus
[ "$code" = 2 ] && [ "$(cat "$work/err")" = "tactimo: unknown option '--bogus'; try 'tactimo --help'" ] ||
  fail "--bogus: $code '$(cat "$work/err")'"
run -C
[ "$code" = 2 ] && grep -q "^tactimo: option '-C' needs a directory" "$work/err" || fail "-C alone: $code '$(cat "$work/err")'"
run stray
[ "$code" = 2 ] && grep -q "^tactimo: unexpected argument 'stray'" "$work/err" || fail "stray: $code '$(cat "$work/err")'"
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
