#!/bin/bash
# What the session around the program can get wrong. With no controlling
# terminal (setsid -w), the terminal's Ctrl-C and resizes never reach the
# program as signals: the size message asks for a key after enlarging, the
# key brings the screen back, and Ctrl-C ends the program as SIGINT would.
# With DISPLAY naming an X server nobody serves, the program runs and says so
# on standard error after its closing lines.
#   session.sh TACTIMO
. "$(dirname "$0")/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
dir=$work/desk; mkdir "$dir"

# ---- No controlling terminal.
through=(setsid -w)
pane_rows=24 start "$dir" tmux-256color
shows "the terminal is 80x24" || fail "setsid: no size message"
shows "Enlarge the window and press a key, or press Esc" || fail "setsid: the message does not ask for a key"
tm resize-window -t 0 -x 80 -y 25
# Nothing comes back until a key: the size is looked up at the next input.
tm send-keys -t 0 x
shows "exit/save" || fail "setsid: no main menu after enlarging and a key"
tm send-keys -t 0 k
shows "Use arrows" || fail "setsid: the key after enlarging was not dropped, or K did nothing"
tm send-keys -t 0 C-c
ended 130
restored "setsid: after Ctrl-C"
[ -z "$(files "$dir")" ] || fail "setsid: Ctrl-C left files: $(files "$dir")"

# Shrinking while the menu is up: the next key finds the new size.
start "$dir" tmux-256color
shows "exit/save" || fail "setsid: no main menu"
tm resize-window -t 0 -x 80 -y 24
tm send-keys -t 0 x
shows "the terminal is 80x24" || fail "setsid: no size message after shrinking and a key"
tm send-keys -t 0 Escape
ended 75
restored "setsid: Esc on the size message"
unset through

# ---- DISPLAY with nobody behind it.
touch "$dir/D0R30.KBS"
unused=$(unused_display)
extra=(DISPLAY="$unused")
start "$dir" tmux-256color "2>'$work/err'"
shows "exit/save" || fail "DISPLAY=$unused: no main menu"
tm send-keys -t 0 Escape
ended 0
[ "$(cat "$work/err")" = "X server $unused cannot be reached (DISPLAY)" ] ||
  fail "DISPLAY=$unused: standard error is: $(cat "$work/err")"
restored "DISPLAY=$unused: the exit"
echo "ok: no controlling terminal, and a DISPLAY nobody serves"
