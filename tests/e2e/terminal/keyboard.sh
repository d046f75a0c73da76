#!/bin/bash
# The main menu as text, the keyboard test screen's D, R and test cursor, the
# exit sequence saving both control files in the current directory, and a
# second run restoring what the first saved.
#   keyboard.sh TACTIMO
. "$(dirname "$0")/lib.sh"

dir=$work/desk; mkdir "$dir"
start "$dir"
shows "Tactimo 1.0" || fail "no main menu"
shade=$(printf '\u2592%.0s' $(seq 80))
[ "$(line 1)" = "$shade" ] || fail "row 1 is not 80 shade characters: '$(line 1)'"
[ "$(line 6)" = "${shade:0:16}  Tactimo 1.0                                  ${shade:0:17}" ] ||
  fail "title row: '$(line 6)'"
line 10 | grep -qF "  Press K to test & set Keyboard sensitivity   " || fail "no keyboard choice"
line 14 | grep -qF "    Press M to test & set Mouse sensitivity    " || fail "no mouse choice"
line 18 | grep -qF "           Press <Esc> to exit/save            " || fail "no exit choice"
[ "$(line 25)" = "$shade" ] || fail "row 25 is not 80 shade characters"

# Alt+K is a key of its own, not Esc and K: the menu stays.
tm send-keys -t 0 M-k
sleep 0.3
screen | grep -qF "Press <Esc> to exit/save" || fail "Alt+K left the main menu"
press k 1 " Delay: 1"
[ "$(line 2 | sed 's/ *$//')" = " Rate : 10" ] || fail "rate shown as '$(line 2)'"
[ "$(line 3 | sed 's/ *$//')" = "K" ] || fail "test cursor not at row 3, column 1"
line 25 | grep -qF "D = KB Delay, R = KB Rate  <Esc> = Quit,   Use arrows to test cursor speed" || fail "no help line"
press Right 3 " K"
press Down 4 " K"
[ "$(line 3 | sed 's/ *$//')" = "" ] || fail "test cursor left behind on row 3"
press Left 4 "K"
press Up 4 ""
[ "$(line 24 | sed 's/ *$//')" = "" ] || fail "row 24 touched"
press r 2 " Rate : 11"
press R 2 " Rate : 12"
press d 1 " Delay: 2"
press Escape 6 "${shade:0:16}  Tactimo 1.0                                  ${shade:0:17}"
tm send-keys -t 0 Escape
ended 0
[ "$(line 1)" = "KBSens: D2R12.KBS" ] || fail "line 1 after the exit: '$(line 1)'"
[ "$(line 2)" = "MSSens: H008V016.MSS" ] || fail "line 2 after the exit: '$(line 2)'"
[ "$(line 3)" = "New KB & Mouse sensitivity files created" ] || fail "line 3 after the exit: '$(line 3)'"
[ "$(line 4)" = "Key repeat: nothing in this session can take it" ] || fail "line 4 after the exit: '$(line 4)'"
[ "$(files "$dir")" = "D2R12.KBS H008V016.MSS" ] || fail "files after the exit: $(files "$dir")"
[ ! -s "$dir/D2R12.KBS" ] && [ ! -s "$dir/H008V016.MSS" ] || fail "control files are not empty"
restored "after the exit sequence"

# The second run starts from what the first saved.
start "$dir"
shows "Tactimo 1.0" || fail "no main menu on the second run"
press K 1 " Delay: 2"
[ "$(line 2 | sed 's/ *$//')" = " Rate : 12" ] || fail "second run: rate shown as '$(line 2)'"
press d 1 " Delay: 3"
press Escape 6 "${shade:0:16}  Tactimo 1.0                                  ${shade:0:17}"
tm send-keys -t 0 Escape
ended 0
[ "$(files "$dir")" = "D3R12.KBS H008V016.MSS" ] || fail "files after the second run: $(files "$dir")"
echo "ok: menu, keyboard test screen, saved and restored control files"
