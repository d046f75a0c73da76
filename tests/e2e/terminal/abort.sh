#!/bin/bash
# Two keyboard control files: the program ends before the menu with the
# abort message on the normal screen and exit code 1, touching no file. Run
# again with standard input and output redirected, it still takes the
# terminal, and the message alone goes to the file.
#   abort.sh TACTIMO
. "$(dirname "$0")/lib.sh"

dir=$work/desk; mkdir "$dir"
touch "$dir/D1R10.KBS" "$dir/D2R20.KBS"
start "$dir"
ended 1
[ "$(line 1)" = "More than one control file found: *.KBS" ] || fail "line 1: '$(line 1)'"
[ "$(line 2)" = "" ] || fail "more output: '$(line 2)'"
[ "$(files "$dir")" = "D1R10.KBS D2R20.KBS" ] || fail "files: $(files "$dir")"
restored "after the abort"

start "$dir" tmux-256color "</dev/null >'$work/out'"
ended 1
[ "$(cat "$work/out")" = "More than one control file found: *.KBS" ] ||
  fail "redirected output: $(od -c "$work/out" | head -5)"
restored "after the abort with redirections"
echo "ok: abort message, exit code 1"
