#!/bin/bash
# The Linux program on an X desktop: D and R on the keyboard test screen, and a
# keyboard control file read at start-up, set the X server's key repeat, and
# the setting stays after the program ends. A private Xvfb stands in for the
# desktop; the program runs in tmux; the server is read from outside.
#   typematic.sh TACTIMO XPROBE
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh" "$1" "$2" x11-repeat
trap x11_cleanup EXIT

xvfb_start "$work/display"
display=$xvfb_display

repeat() { DISPLAY=$display "$probe" get; }
found=$(repeat) || fail "cannot read the server's repeat"
restore() { DISPLAY=$display "$probe" set $found; }
trap 'restore || true; x11_cleanup' EXIT
DISPLAY=$display "$probe" set 660 40

expect_repeat() {
  local now; now=$(repeat)
  [ "$now" = "$1" ] || fail "$2: server repeat is '$now', not '$1'"
}

# First run, no control file: start-up leaves the server alone; R (level 11:
# rate code 19, 183 ms) and D (delay 2: 750 ms) reach it at once.
desk="$work/desk"; mkdir "$desk"
start "$desk" "$display"
shows "Tactimo 1.0" || fail "no main menu"
expect_repeat "660 40" "start-up without a control file"
press K "Rate : 10"
press R "Rate : 11"
expect_repeat "500 183" "after R"
press D "Delay: 2"
expect_repeat "750 183" "after D"
leave "$desk"
expect_repeat "750 183" "after the program ended"
grep -qxF "Key repeat: X server $display" "$desk.out" || fail "closing lines: $(cat "$desk.out")"
[ -e "$desk/D2R11.KBS" ] || fail "no D2R11.KBS: $(ls "$desk")"

# Second run, as at login: the control file puts the setting back.
DISPLAY=$display "$probe" set 660 40
start "$desk" "$display"
shows "Tactimo 1.0" || fail "no main menu on the second run"
expect_repeat "750 183" "start-up with D2R11.KBS"
sleep 0.3
tmux -L "$socket" send-keys -t 0 Escape
ends "$desk"

# No X server behind DISPLAY: the program runs as ever and changes nothing.
unused=$(unused_display)
DISPLAY=$display "$probe" set 660 40
start "$desk" "$unused"
shows "Tactimo 1.0" || fail "no main menu without an X server"
press K "Rate : 11"
press R "Rate : 12"
leave "$desk"
grep -qxF "Key repeat: nothing in this session can take it" "$desk.out" || fail "closing lines: $(cat "$desk.out")"
[ -e "$desk/D2R12.KBS" ] || fail "no D2R12.KBS: $(ls "$desk")"
expect_repeat "660 40" "a run without an X server"
echo "ok: the X server's repeat followed D, R and the control file"
