#!/bin/bash
# A control file that cannot be saved: the new name is taken by a directory.
# The fatal report's line on standard output as the DOS program prints it,
# then one line on standard error with the host's reason, exit code 2, and
# the old file where it was.
#   fatal.sh TACTIMO
. "$(dirname "$0")/lib.sh"

dir=$work/desk; mkdir "$dir"
touch "$dir/D2R20.KBS"
mkdir "$dir/D2R21.KBS"
start "$dir" tmux-256color "2>'$work/err'"
shows "Press <Esc> to exit/save" || fail "no main menu"
press k 1 " Delay: 2"
press r 2 " Rate : 21"
press Escape 18 "$(printf '\u2592%.0s' $(seq 16))           Press <Esc> to exit/save            $(printf '\u2592%.0s' $(seq 17))"
tm send-keys -t 0 Escape
ended 2
[ "$(line 1)" = "Error 67 occurred while creating D2R21.KBS" ] || fail "line 1: '$(line 1)'"
[ "$(cat "$work/err")" = "tactimo: D2R21.KBS is a directory" ] || fail "standard error: $(cat "$work/err")"
[ "$(files "$dir")" = "D2R20.KBS D2R21.KBS" ] || fail "files: $(files "$dir")"
[ -f "$dir/D2R20.KBS" ] || fail "D2R20.KBS is no longer a file"
restored "after the fatal report"
echo "ok: the fatal report, the host's reason on standard error, exit code 2, the old file kept"
