#!/bin/bash
# The mouse test screen on the Linux console: a gpm daemon of the test's own
# reads a FIFO as a bus mouse, and the program, run by an interactive shell
# on a free virtual console, gets gpm's events on a connection of its own.
# Motion puts the drawn pointer on gpm's cell, the connection is closed
# while the program is stopped and opened again when it continues, a click
# ends the screen, and at the end every connection is closed. Keys are typed
# into the VT's input (TIOCSTI), the screen is read from /dev/vcsaN.
#
# gpm has one socket and one pid file for the whole machine (/dev/gpmctl,
# /var/run/gpm.pid), needs the console (/dev/tty0), and sends its events
# only to the clients of the VT in front, so this runs only as root, with no
# other gpm running, the console in front in text mode and switching by
# itself, one run at a time (a lock in /tmp), and ends with 77 otherwise.
# The test's VT is in front only while the test runs: the one that was is
# put back on every way out, and the test's VT is given back; keys typed on
# the machine's own keyboard meanwhile reach the test's shell. The mouse
# moves only while the program holds the connection, so gpm never draws on
# any console.
#   gpm.sh TACTIMO
set -euo pipefail

tactimo=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
vt() { perl "$here/vt.pl" "$@"; }

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "gpm needs root"
command -v gpm >/dev/null || skip "gpm is not installed (Debian package gpm)"
command -v setsid >/dev/null || skip "setsid is not installed (Debian package util-linux)"
standin="gpm's records through libgpm are read from a stand-in socket by the unit test ConsoleMouse.ReadsGpmsRecordsFromItsSocket"
[ -e /dev/tty0 ] || skip "this machine has no virtual console (no /dev/tty0); $standin"
vt check 2>/dev/null || skip "no virtual console in text mode in front, switching by itself (/dev/tty0); $standin"
exec 9>/tmp/tactimo-gpm-test.lock
flock -w 300 9 || { echo "FAIL: another run has held /tmp/tactimo-gpm-test.lock for 5 minutes" >&2; exit 1; }
if [ -e /dev/gpmctl ] || [ -e /var/run/gpm.pid ] || pgrep -x gpm >/dev/null; then
  skip "a gpm is running (or left /dev/gpmctl or /var/run/gpm.pid behind)"
fi

export LANG=C.UTF-8 LC_ALL=C.UTF-8
work=$(mktemp -d "${TMPDIR:-/tmp}/tactimo-gpm.XXXXXX")
# The program and its shells see only a home of their own (lib/private.sh).
. "$here/../lib/private.sh"
private_env "$work/env"
failed=0
gpm_pid=
tty=
previous=
shell_pid=
socket=

screen() { [ -n "$tty" ] && vt screen "$tty"; }
fail() {
  failed=1
  echo "FAIL: $*" >&2
  echo "--- screen:" >&2
  screen | tr -c "\n -~" "#" >&2 || true
  exit 1
}

cleanup() {
  # The VT that was in front, before anything else.
  [ -n "$previous" ] && { vt activate "$previous" || echo "could not switch back to VT $previous" >&2; }
  if [ -n "$shell_pid" ]; then
    local program; program=$(pgrep -P "$shell_pid" || true)
    [ -n "$program" ] && kill -CONT $program 2>/dev/null && kill $program 2>/dev/null
    kill -HUP "$shell_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$shell_pid" 2>/dev/null || break; sleep 0.05; done
    kill -KILL "$shell_pid" 2>/dev/null || true
  fi
  [ -n "$socket" ] && { tmux -L "$socket" kill-server 2>/dev/null || true; }
  if [ -n "$gpm_pid" ]; then
    kill "$gpm_pid" 2>/dev/null || true
    wait "$gpm_pid" 2>/dev/null || true
    # Neither was there before it started.
    rm -f /dev/gpmctl /var/run/gpm.pid
  fi
  exec 8>&- 2>/dev/null || true
  [ -n "$tty" ] && { vt release "$tty" 2>/dev/null || true; }
  if [ "$failed" = 0 ]; then rm -rf "$work"; else echo "kept for inspection: $work" >&2; fi
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# keys TEXT: keys on the test's VT.
keys() { vt type "$tty" "$1"; }
# shows TEXT: the text appears on the VT; the loop guards against a hang, it
# is no timing check.
shows() {
  for _ in $(seq 100); do screen | grep -aqF -- "$1" && return 0; sleep 0.05; done
  return 1
}
pointer_at() {   # ROW COLUMN
  for _ in $(seq 100); do [ "$(vt pointer "$tty" "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "no pointer at row $1, column $2 (column $(vt pointer "$tty" "$1") there)"
}

# A shell on a VT no one has open, the VT its controlling terminal (setsid -c),
# so Ctrl-Z really stops the program and fg brings it back.
tty=$(vt free 2>/dev/null) || skip "no free virtual console"
[ -c "/dev/tty$tty" ] || { tty=; skip "no device for the free virtual console"; }
dir=$work/desk; mkdir "$dir"
# The lock is not the shell's to keep: a run cut short must not leave it held.
(cd "$dir" && exec setsid -c env -i "${private[@]}" TERM=linux \
  bash --norc --noprofile -i <"/dev/tty$tty" >"/dev/tty$tty" 2>&1 9>&-) &
shell_pid=$!   # setsid execs in place here (not a group leader): the shell itself
keys "echo \$\$ > '$work/shell'"$'\n' 2>/dev/null || skip "no keys can be typed into VT $tty (TIOCSTI)"
for _ in $(seq 100); do [ -s "$work/shell" ] && break; sleep 0.05; done
[ -s "$work/shell" ] || fail "no shell on VT $tty"
shell_pid=$(cat "$work/shell")
[ "$(vt size "$tty")" = "25 80" ] || skip "the console is $(vt size "$tty" | tr ' ' x), not the PC's 25x80"
repeat=$(vt repeat)

mkfifo "$work/mouse"
exec 8<>"$work/mouse"
gpm -D -m "$work/mouse" -t bm >"$work/gpm.log" 2>&1 &
gpm_pid=$!
for _ in $(seq 100); do [ -S /dev/gpmctl ] && break; sleep 0.05; done
[ -S /dev/gpmctl ] || fail "gpm did not start: $(cat "$work/gpm.log")"

connections() { grep -c "Connecting at" "$work/gpm.log" || true; }
closings() { grep -c "Closing" "$work/gpm.log" || true; }
# becomes_count FUNCTION N: the log's count reaches N.
becomes_count() {
  for _ in $(seq 100); do [ "$($1)" = "$2" ] && return 0; sleep 0.05; done
  fail "$1: $($1), not $2"
}
# move DX DY: a bus-mouse packet with no button held (DY up); then the cell
# gpm says the mouse is on, and the VT it sent the event to, as "ROW COLUMN VT".
moves() { grep -c "processmouse" "$work/gpm.log" || true; }
move() {
  local before; before=$(moves)
  printf "\\x87\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($2 & 255)))" >&8
  for _ in $(seq 100); do [ "$(moves)" -gt "$before" ] && break; sleep 0.05; done
  grep "processmouse" "$work/gpm.log" | tail -1 | sed 's/.* x: *\([0-9]*\) y: *\([0-9]*\) .* vc: *\([0-9]*\).*/\2 \1 \3/'
}
button() { printf "\\x$1\\x00\\x00" >&8; }   # 83: left down, 87: all up

# TERM=linux on a terminal that is no VT (ssh from a console passes it on):
# gpm is left alone.
command -v tmux >/dev/null || fail "tmux is needed (Debian package tmux)"
socket="tactimo-gpm-$$"
mkdir "$work/pty"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$work/pty" \
  "$(printf '%q ' env -i "${private[@]}" TERM=linux "$tactimo") 2>'$work/pty-err'; echo \$? > '$work/pty-status'"
for _ in $(seq 100); do tmux -L "$socket" capture-pane -p -t 0 | grep -qF "Press M to test" && break; sleep 0.05; done
tmux -L "$socket" send-keys -t 0 Escape
for _ in $(seq 100); do [ -s "$work/pty-status" ] && break; sleep 0.05; done
tmux -L "$socket" kill-server 2>/dev/null || true
socket=
[ "$(cat "$work/pty-status" 2>/dev/null)" = 0 ] || fail "TERM=linux in tmux: exit code '$(cat "$work/pty-status" 2>/dev/null)'"
[ ! -s "$work/pty-err" ] || fail "TERM=linux in tmux: the program wrote: $(cat "$work/pty-err")"

keys "'$tactimo' 2>'$work/err'"$'\n'
shows "Press M to test & set Mouse sensitivity" || fail "no mouse choice on the console"
becomes_count connections 1
grep -q "ev FFFF, def 00" "$work/gpm.log" || fail "not every event asked for: $(grep 'ev ' "$work/gpm.log")"
keys m
shows " Horizontal: 8" || fail "no mouse screen"
sleep 0.3

# gpm sends its events to the VT in front only: the test's, from here on.
previous=$(vt active)
vt activate "$tty"
[ "$(vt reporting)" != 0 ] || fail "the program did not turn the console's mouse reporting on"

read -r row column to < <(move -30 20)     # left and up
[ "$to" = "$tty" ] || fail "gpm sent the motion to VT $to, not $tty"
pointer_at "$row" "$column"
read -r row2 column2 _ < <(move 20 -10)   # right and down
pointer_at "$row2" "$column2"
[ "$row2" = "$row" ] || [ "$(vt pointer "$tty" "$row")" = 0 ] || fail "the pointer stayed on row $row"

# Stopped: gpm has the mouse back; on again: the program has it.
keys $'\x1a'
becomes_count closings 1
# Stopped with the console's mouse reporting off.
shows "Stopped" || fail "not stopped"
[ "$(vt reporting)" = 0 ] || fail "the console's mouse reporting was left on at the stop"
keys "fg"$'\n'
becomes_count connections 2
shows "Horizontal: 8" || fail "the mouse screen did not come back"
read -r row column _ < <(move -20 -10)
pointer_at "$row" "$column"

button 83
sleep 0.2
screen | grep -aqF "Horizontal" || fail "left the screen before the button came up"
button 87
shows "Press M to test" || fail "the click did not return to the main menu"
sleep 0.2
keys $'\e'
shows "MSSens: H008V016.MSS" || fail "no closing lines"
keys "echo \$? > '$work/status'"$'\n'
for _ in $(seq 100); do [ -s "$work/status" ] && break; sleep 0.05; done
[ "$(cat "$work/status" 2>/dev/null)" = 0 ] || fail "exit code '$(cat "$work/status" 2>/dev/null)', not 0"
becomes_count closings 2
# Only ever the program on the VT, and not the one in tmux, however late gpm logged it.
[ "$(connections)" = 2 ] || fail "$(connections) connections, not 2"
! grep "ev FFFF" "$work/gpm.log" | grep -v ", vc $tty, " ||
  fail "a connection from another terminal than VT $tty"
[ "$(vt reporting)" = 0 ] || fail "the console's mouse reporting was left on"
[ ! -s "$work/err" ] || fail "the program wrote: $(cat "$work/err")"
[ "$(vt repeat)" = "$repeat" ] || fail "the console keyboard's repeat became $(vt repeat), was $repeat"
echo "ok: the console's mouse through gpm"
