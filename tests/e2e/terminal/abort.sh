#!/bin/bash
# Two keyboard control files: the program ends before the menu with the
# abort message on the normal screen, the files' own names on standard
# error, and exit code 1, touching no file. Run
# again with standard input and output redirected, it still takes the
# terminal, and the message alone goes to the file.
#   abort.sh TACTIMO
. "$(dirname "$0")/lib.sh"

dir=$work/desk; mkdir "$dir"
touch "$dir/D1R10.KBS" "$dir/d2r20.kbs"
start "$dir" tmux-256color "2>'$work/err'"
ended 1
[ "$(line 1)" = "More than one control file found: *.KBS" ] || fail "line 1: '$(line 1)'"
[ "$(line 2)" = "" ] || fail "more output: '$(line 2)'"
[ "$(cat "$work/err")" = "tactimo: the files are D1R10.KBS and d2r20.kbs; remove all but one" ] ||
  fail "standard error: $(cat "$work/err")"
[ "$(files "$dir")" = "D1R10.KBS d2r20.kbs" ] || fail "files: $(files "$dir")"
restored "after the abort"

start "$dir" tmux-256color "</dev/null >'$work/out' 2>/dev/null"
ended 1
[ "$(cat "$work/out")" = "More than one control file found: *.KBS" ] ||
  fail "redirected output: $(od -c "$work/out" | head -5)"
restored "after the abort with redirections"
echo "ok: abort message, exit code 1"
