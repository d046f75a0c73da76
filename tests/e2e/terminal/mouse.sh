#!/bin/bash
# The mouse test screen under a terminal type: motion reporting asked for,
# an arrow stepping a ratio, and a left or a right click (not a middle one),
# sent in the encoding the program asked the terminal for, returning to the
# main menu.
#   mouse.sh TACTIMO TERM
. "$(dirname "$0")/lib.sh"
term=$2

# A mouse report in the terminal's encoding: BUTTON (0 left, 1 middle, 2
# right, 3 release in X10, +32 motion) at COLUMN, ROW counted from 1; SGR ends a
# release with m.
report() {
  local button=$1 column=$2 row=$3 release=${4:-}
  if [ "$(tm display -p -t 0 '#{mouse_sgr_flag}')" = 1 ]; then
    tm send-keys -t 0 -l "$(printf '\033[<%d;%d;%d%s' "$button" "$column" "$row" "${release:-M}")"
  else
    [ -n "$release" ] && button=3
    tm send-keys -t 0 -H 1b 5b 4d $(printf "%x %x %x" $((32 + button)) $((32 + column)) $((32 + row)))
  fi
}

dir=$work/desk; mkdir "$dir"
start "$dir" "$term"
shows "Tactimo 1.0" || fail "no main menu"
shows "Press M to test & set Mouse sensitivity" || fail "no mouse choice under $term"
press m 1 " Horizontal: 8"
[ "$(line 2 | sed 's/ *$//')" = " Vertical  : 16" ] || fail "vertical ratio shown as '$(line 2)'"
line 25 | grep -qF " $(printf '\u2191\u2193') = V-Sens  $(printf '\u2190\u2192') = H-Sens  Click/<Esc> = Quit" ||
  fail "no help line"
[ "$(tm display -p -t 0 '#{mouse_any_flag}')" = 1 ] || fail "no motion reporting asked for: $(flags)"
# The pointer, at the default ratios where the mouse is (pointer_at).
report 35 30 10          # motion, no button
pointer_at 10 30
report 35 20 12          # on to row 12, column 20
pointer_at 12 20
[ "$(pointer_in_row 10)" = 0 ] || fail "the pointer stayed on row 10"
# The arrows step the ratios.
press Up 2 " Vertical  : 17"
press Left 1 " Horizontal: 7"
report 0 30 10           # left button down
sleep 0.2
screen | grep -qF "Horizontal" || fail "left the screen before the button came up"
report 0 30 10 m         # and up
shows "Tactimo 1.0" || fail "the click did not return to the main menu"
sleep 0.2
# A middle click is no click here; a right click is.
press m 1 " Horizontal: 7"
report 1 30 10
report 1 30 10 m
sleep 0.3
screen | grep -qF "Horizontal" || fail "a middle click left the mouse test screen"
report 2 30 10
sleep 0.2
screen | grep -qF "Horizontal" || fail "left the screen before the right button came up"
report 2 30 10 m
shows "Press M to test" || fail "a right click did not return to the main menu"
sleep 0.2
tm send-keys -t 0 Escape
ended 0
[ "$(line 2)" = "MSSens: H007V017.MSS" ] || fail "line 2 after the exit: '$(line 2)'"
restored "after the exit sequence"
echo "ok: mouse test screen under $term"
