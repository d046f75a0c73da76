#!/bin/bash
# The Linux program on an X desktop: D and R on the keyboard test screen, and a
# keyboard control file read at start-up, set the X server's key repeat, and
# the setting stays after the program ends. A private Xvfb stands in for the
# desktop; the program runs in tmux; the server is read from outside.
#   typematic.sh TACTIMO XKBREPEAT
set -euo pipefail
tactimo=$(realpath "$1") probe=$(realpath "$2")
# Only the private X server: no desktop's own settings.
unset XDG_CURRENT_DESKTOP

work=$(mktemp -d)
socket="tactimo-xkb-$$"
. "$(dirname "${BASH_SOURCE[0]}")/../lib/xvfb.sh"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- screen:" >&2; screen >&2 || true; exit 1; }

xvfb_start "$work/display"
display=$xvfb_display

repeat() { DISPLAY=$display "$probe" get; }
found=$(repeat) || fail "cannot read the server's repeat"
restore() { DISPLAY=$display "$probe" set $found; }
trap 'restore || true; cleanup' EXIT
DISPLAY=$display "$probe" set 660 40

# The program in a detached tmux pane of its own size, in directory $1, with
# DISPLAY $2; its closing lines land in $1.out (the screen is still the
# pane's), its exit code in $1.status.
start() {
  rm -f "$1.status" "$1.out"
  tmux -L "$socket" -f /dev/null new-session -d -x 100 -y 30 -c "$1" \
    "DISPLAY='$2' '$tactimo' > '$1.out'; echo \$? > '$1.status'"
}
screen() { tmux -L "$socket" capture-pane -p -t 0 2>/dev/null; }
# Waits for text on the screen; a guard against a hang, not a timing check.
shows() { for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done; return 1; }
# The program empties the keyboard buffer before each wait for a key, so a key
# sent while it was busy can be thrown away: send again until the screen
# shows what the key leads to.
press() {
  local key=$1 expect=$2
  sleep 0.3
  for _ in 1 2 3 4 5; do
    tmux -L "$socket" send-keys -t 0 "$key"
    shows "$expect" && return 0
  done
  fail "no \"$expect\" after $key"
}
ends() {
  for _ in $(seq 100); do [ -s "$1.status" ] && break; sleep 0.1; done
  [ "$(cat "$1.status" 2>/dev/null)" = 0 ] || fail "exit code '$(cat "$1.status" 2>/dev/null)', not 0"
}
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
press Escape "Tactimo 1.0"
tmux -L "$socket" send-keys -t 0 Escape
ends "$desk"
expect_repeat "750 183" "after the program ended"
grep -qxF "Key repeat: X server $display" "$desk.out" || fail "closing lines: $(cat "$desk.out")"
[ -e "$desk/D2R11.KBS" ] || fail "no D2R11.KBS: $(ls "$desk")"

# Second run, as at login: the control file puts the setting back.
DISPLAY=$display "$probe" set 660 40
start "$desk" "$display"
shows "Tactimo 1.0" || fail "no main menu on the second run"
expect_repeat "750 183" "start-up with D2R11.KBS"
tmux -L "$socket" send-keys -t 0 Escape
ends "$desk"

# No X server behind DISPLAY: the program runs as ever and changes nothing.
unused=5999
while [ -e "/tmp/.X11-unix/X$unused" ]; do unused=$((unused - 1)); done
DISPLAY=$display "$probe" set 660 40
start "$desk" ":$unused"
shows "Tactimo 1.0" || fail "no main menu without an X server"
press K "Rate : 11"
press R "Rate : 12"
press Escape "Tactimo 1.0"
tmux -L "$socket" send-keys -t 0 Escape
ends "$desk"
grep -qxF "Key repeat: nothing in this session can take it" "$desk.out" || fail "closing lines: $(cat "$desk.out")"
[ -e "$desk/D2R12.KBS" ] || fail "no D2R12.KBS: $(ls "$desk")"
expect_repeat "660 40" "a run without an X server"
echo "ok: the X server's repeat followed D, R and the control file"
